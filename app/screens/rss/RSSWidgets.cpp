#include "screens/rss/RSSWidgets.h"

#include "kit/FernwakeShapes.h"
#include "kit/KitIcons.h"
#include "kit/KitLabel.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fernwake {

namespace {

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    return continuousRoundedRect(rect, radius);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, qreal pointSize, const QColor& color)
{
    KitIcons::paintSymbol(painter, rect, name, pointSize, FontWeight::Semibold, color);
}

// The painted buttons keep no state of their own for a click: it reaches the owner through the action.
void runOnClick(QAbstractButton* button, std::function<void()> action)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace

KitLabel* rssLabel(
    const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color, QWidget* parent)
{
    return new KitLabel(text, kitFont(size, weight, design), color, parent);
}

QHBoxLayout* rssRow(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* rssColumn(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void rssClearLayout(QBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

namespace {
class SideScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        return {QScrollArea::sizeHint().width(), content ? content->sizeHint().height() : 0};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
};
} // namespace

QScrollArea* rssSideScroller(QWidget* content, QWidget* parent)
{
    auto* area = new SideScroller(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    content->setAutoFillBackground(false);
    content->adjustSize();
    return area;
}

// ---- On/off buttons ---------------------------------------------------------------------------------

RSSOnOffButton::RSSOnOffButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    runOnClick(this, std::move(action));
}

void RSSOnOffButton::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

// ---- Pill toggle ------------------------------------------------------------------------------------

RSSPillToggle::RSSPillToggle(const QString& title, std::function<void()> action, QWidget* parent)
    : RSSOnOffButton(std::move(action), parent)
    , m_title(title)
{
    setAccessibleName(title);
}

QSize RSSPillToggle::sizeHint() const
{
    const QFontMetricsF fm(kitFont(11.5, FontWeight::Semibold, FontDesign::Default));
    return QSize(static_cast<int>(std::ceil(10 + 10.5 + 4 + fm.horizontalAdvance(m_title) + 10)),
        static_cast<int>(std::ceil(5 + std::max(fm.height(), 10.5) + 5)));
}

void RSSPillToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    const QColor mint = MetallicTheme::accentMint();
    p.fillPath(roundedPath(r, radius), isOn() ? withAlpha(mint, 0.13) : MetallicTheme::subtlePillFill());
    p.setPen(QPen(isOn() ? withAlpha(mint, 0.35) : MetallicTheme::subtleBorder(), 0.75));
    p.drawPath(roundedPath(r, radius));
    const QColor ink = isOn() ? mint : MetallicTheme::secondaryText();
    if (isDown())
        p.setOpacity(0.7);
    const QRectF symbol(10, (height() - 10.5) / 2, 10.5, 10.5);
    drawSymbol(p, isOn() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), symbol, 10.5, ink);
    p.setFont(kitFont(11.5, FontWeight::Semibold, FontDesign::Default));
    p.setPen(ink);
    p.drawText(QRectF(symbol.right() + 4, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

// ---- Rounded box -------------------------------------------------------------------------------------

RSSRoundedBox::RSSRoundedBox(qreal radius, const QColor& fill, const QColor& border, qreal borderWidth, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_border(border)
    , m_borderWidth(borderWidth)
{ }

void RSSRoundedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_borderWidth / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.fillPath(roundedPath(r, m_radius), m_fill);
    if (m_borderWidth > 0) {
        p.setPen(m_chromeBorder ? QPen(MetallicTheme::chromeStroke().brush(r), m_borderWidth)
                                : QPen(m_border, m_borderWidth));
        p.drawPath(roundedPath(r, m_radius));
    }
}

} // namespace fernwake
