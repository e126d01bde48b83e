/*
 * Small painted pieces for the transfers screen: a text label that can shorten itself, a
 * caption-over-value tile and a hairline divider. Each sets its size policy or size hints so that
 * layouts can squeeze its width, and paints from its stored values. Setters store the new values
 * and request a repaint; the drawing happens later in paintEvent.
 */
#include "screens/transfers/TransfersWidgets.h"

#include "kit/KitIcons.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace fernwake {

KitText::KitText(
    const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color, QWidget* parent)
    : QLabel(text, parent)
{
    setFont(kitFont(size, weight, design));
    setColor(color);
    // Plain text makes a name containing markup such as "<b>" appear literally.
    setTextFormat(Qt::PlainText);
}

void KitText::setColor(const QColor& color)
{
    QPalette palette = this->palette();
    // The shortened line in paintEvent takes its colour from WindowText, so that role must stay
    // set here.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void KitText::setElided(bool elided)
{
    m_elided = elided;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The flag changes minimumSizeHint, so the layout has to be told to ask again; a repaint alone
    // would keep the old minimum width.
    updateGeometry();
    update();
}

QSize KitText::minimumSizeHint() const
{
    // Word wrap takes precedence over eliding, here and in paintEvent; the two tests must match.
    if (!m_elided || wordWrap())
        return QLabel::minimumSizeHint();
    // Lets a layout shrink the label to little more than the ellipsis, while the height stays that
    // of the normal label.
    return QSize(qCeil(textWidth(font(), QStringLiteral("…"))) + 4, QLabel::minimumSizeHint().height());
}

void KitText::paintEvent(QPaintEvent* event)
{
    // Text that fits is left to QLabel, so the custom line is drawn only when the width is really
    // too small.
    if (!m_elided || wordWrap() || textWidth(font(), text()) <= contentsRect().width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextLine(painter, QRectF(contentsRect()), text(), font(), palette().color(QPalette::WindowText), true);
}

MetricTileView::MetricTileView(qreal cornerRadius, qreal fillOpacity, bool rimmed, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_fillOpacity(fillOpacity)
    , m_rimmed(rimmed)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MetricTileView::setContent(const QString& caption, const QString& value, bool highlighted)
{
    // Unchanged content returns early, so frequent refreshes cost no repaint.
    if (m_caption == caption && m_value == value && m_highlighted == highlighted)
        return;
    m_caption = caption;
    m_value = value;
    m_highlighted = highlighted;
    update();
}

QSize MetricTileView::sizeHint() const
{
    const QFont captionFont = kitFont(KitFontRole::FigureCaption);
    const QFont valueFont = kitFont(KitFontRole::FigureValue);
    // The paddings and the gap of 3 are repeated in paintEvent and must change with it. With line
    // heights of 12 and 16 the tile is 10 + 12 + 3 + 16 + 10 = 51 high and the value starts at 25.
    return QSize(qCeil(std::max(textWidth(captionFont, m_caption), textWidth(valueFont, m_value)) + 20),
        qCeil(10 + lineHeight(captionFont) + 3 + lineHeight(valueFont) + 10));
}

QSize MetricTileView::minimumSizeHint() const
{
    // Only the width may give way; at 40, the side paddings leave 20 for text.
    return QSize(40, sizeHint().height());
}

void MetricTileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    fillContinuousRect(painter, shape, m_cornerRadius, withOpacity(QColor(Qt::white), m_fillOpacity));
    if (m_rimmed)
        strokeRimInside(painter, shape, m_cornerRadius, MetallicTheme::subtleBorder(), 0.7);
    const QFont captionFont = kitFont(KitFontRole::FigureCaption);
    const QFont valueFont = kitFont(KitFontRole::FigureValue);
    const qreal captionHeight = lineHeight(captionFont);
    paintTextLine(painter, QRectF(10, 10, shape.width() - 20, captionHeight), m_caption, captionFont,
        MetallicTheme::mutedText(), true);
    paintTextLine(painter, QRectF(10, 10 + captionHeight + 3, shape.width() - 20, lineHeight(valueFont)), m_value,
        valueFont, m_highlighted ? MetallicTheme::accentMint() : MetallicTheme::primaryText(), true);
}

DividerLine::DividerLine(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Nearly transparent white, so the line takes on the tone of whatever lies behind it.
    painter.fillRect(rect(), withOpacity(QColor(Qt::white), 0.09));
}

} // namespace fernwake
