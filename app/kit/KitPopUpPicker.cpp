/*
 * Shows one entry of a list and lets a menu change it. setEntries() stores the texts, the tags and
 * a clamped selection. A click runs openMenu(), which shows the result of buildMenu(); the menu's
 * actions call choose(), which stores the index and then tells the callback. Texts and tags are
 * parallel lists matched by index, and the menu is built anew for each click, so it shows the
 * entries of that moment.
 */
#include "kit/KitPopUpPicker.h"

#include "kit/KitFonts.h"
#include "kit/KitMenus.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace fernwake {

namespace {

constexpr qreal pickerHeight = 24;

} // namespace

PopUpPicker::PopUpPicker(std::function<void(int)> onChoose, QWidget* parent)
    : QAbstractButton(parent)
    , m_onChoose(std::move(onChoose))
    , m_font(kitFont(12.5, FontWeight::Regular, FontDesign::Default))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &PopUpPicker::openMenu);
}

// Replaces the entries without calling the callback, so an owner can refresh the picker from
// inside it.
void PopUpPicker::setEntries(const QStringList& texts, int selected, const QStringList& tags)
{
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner max for an
    // empty list. With 3 texts, 5 becomes 2 and -1 becomes 0; with none the result is 0 and
    // currentText() is empty.
    const int clamped = std::clamp(selected, 0, std::max(0, static_cast<int>(texts.size()) - 1));
    if (m_texts == texts && m_selected == clamped && m_tags == tags)
        return;
    m_texts = texts;
    m_tags = tags;
    m_selected = clamped;
    setAccessibleName(currentText());
    // The chosen entry in full, where the picker's width cuts it.
    setToolTip(currentText());
    update();
}

void PopUpPicker::setLabelFont(const QFont& font)
{
    m_font = font;
    update();
}

// An index outside the list is ignored without a callback. Choosing the entry already selected
// does reach the callback.
void PopUpPicker::choose(int index)
{
    if (index < 0 || index >= m_texts.size())
        return;
    // Stored before the callback runs, so selectedIndex() already gives the new entry there.
    m_selected = index;
    update();
    if (m_onChoose)
        m_onChoose(index);
}

QMenu* PopUpPicker::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setFont(m_font);
    // The group is a child of the menu and is deleted with it.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        QAction* action = menu->addAction(widgetLabel(m_texts[i]));
        action->setCheckable(true);
        action->setChecked(i == m_selected);
        group->addAction(action);
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, index] { choose(index); });
    }
    return menu;
}

void PopUpPicker::openMenu()
{
    QMenu* menu = buildMenu();
    menu->setMinimumWidth(width());
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // click would leave one more child on the picker.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

QSize PopUpPicker::sizeHint() const
{
    return {250, qCeil(pickerHeight)};
}

void PopUpPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(KitOpacity::disabled);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = 7;
    fillContinuousRect(painter, box, radius, withOpacity(Qt::white, isDown() ? 0.13 : 0.075));
    strokeRimInside(painter, box, radius, MetallicTheme::chromeStroke().brush(box), 0.85);
    // 10 of padding on the left and 26 kept free on the right for the chevrons, which are centred
    // 13 in from that edge. At the hinted width of 250 the box is 249 wide and the text gets 213.
    const QRectF textRect(box.left() + 10, box.top(), box.width() - 10 - 26, box.height());
    paintTextLine(painter, textRect, currentText(), m_font, MetallicTheme::primaryText(), true);
    const QPointF centre(box.right() - 13, box.center().y());
    paintChevron(painter, centre - QPointF(0, 3.2), true, MetallicTheme::secondaryText());
    paintChevron(painter, centre + QPointF(0, 3.2), false, MetallicTheme::secondaryText());
    if (hasFocus())
        paintFocusRing(painter, box, radius);
}

} // namespace fernwake
