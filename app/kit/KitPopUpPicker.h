#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QStringList>

#include <functional>

class QMenu;

namespace fernwake {

// A pop-up picker without a label of its own: the chosen entry's text with the pop-up chevrons; a
// click opens a menu of the entries with the chosen one checked. Each entry may carry a tag (what it
// stands for, apart from the text shown).
class PopUpPicker : public QAbstractButton {
    Q_OBJECT
public:
    PopUpPicker(std::function<void(int)> onChoose, QWidget* parent = nullptr);

    void setEntries(const QStringList& texts, int selected, const QStringList& tags = {});
    const QStringList& entryTexts() const { return m_texts; }
    int selectedIndex() const { return m_selected; }
    QString currentText() const { return m_texts.value(m_selected); }
    QString tag(int index) const { return m_tags.value(index); }
    int indexOfTag(const QString& tag) const { return static_cast<int>(m_tags.indexOf(tag)); }
    // The entries' font (12.5 regular unless set).
    void setLabelFont(const QFont& font);
    // What choosing the menu's entry `index` does.
    void choose(int index);
    // The menu the picker opens, built from the entries now (the caller owns it).
    QMenu* buildMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    std::function<void(int)> m_onChoose;
    QStringList m_texts;
    QStringList m_tags;
    int m_selected = 0;
    QFont m_font;
};

} // namespace fernwake
