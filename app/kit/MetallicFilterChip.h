#pragma once

#include "kit/MetallicTextButton.h"

#include <QAbstractButton>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace fernwake {

class EasedValue;

// A selectable capsule of a filter bar. A change of isSelected cross-fades the look over 0.14 s
// ease-in-out; tapping calls the action (the caller decides the selection).
class MetallicFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    MetallicFilterChip(const QString& title, bool isSelected, std::function<void()> action, QWidget* parent = nullptr);
    ~MetallicFilterChip() override;

    const QString& title() const { return m_title; }
    bool isSelected() const { return m_isSelected; }
    void setTitle(const QString& title);
    void setSelected(bool isSelected);
    void setAction(std::function<void()> action);
    // 0 unselected, 1 selected, in between while the change animates.
    qreal selectionAmount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The natural size; the selected (semibold) title decides it, so selecting never resizes the chip.
    static QSizeF sizeFor(const QString& title);
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, qreal selectionAmount,
        const KitControlState& state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static void paintDirect(QPainter& painter, const QRectF& rect, const QString& title, qreal selectionAmount,
        const KitControlState& state);

    QString m_title;
    bool m_isSelected;
    std::function<void()> m_action;
    EasedValue* m_selection;
};

} // namespace fernwake
