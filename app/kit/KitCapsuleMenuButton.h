#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class QMenu;

namespace fernwake {

// A borderless menu button: a capsule in subtlePillFill with a chrome rim, holding a symbol
// and an optional text; a click opens the menu under it.
class KitCapsuleMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    KitCapsuleMenuButton(const QString& systemName, qreal symbolSize, const QString& text, qreal horizontalPadding,
        QWidget* parent = nullptr);
    void setLabelText(const QString& text);
    const QString& labelText() const { return m_text; }
    // Called each time before the menu opens, so its entries follow the current state.
    void setMenuBuilder(std::function<void(QMenu&)> builder) { m_builder = std::move(builder); }
    // Builds the menu the button would open (tests read its actions).
    void fillMenu(QMenu& menu) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QString m_systemName;
    qreal m_symbolSize;
    QString m_text;
    qreal m_padding;
    std::function<void(QMenu&)> m_builder;
};

} // namespace fernwake
