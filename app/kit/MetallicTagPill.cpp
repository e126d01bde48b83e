/*
 * Draws a tag as a capsule around one line of small monospaced text, as a passive widget or as a
 * button. Both size themselves from sizeFor() and paint through the static paint(), which caches
 * the picture by text and live flag and has paintDirect() draw it. Font and horizontal padding are
 * shared by measuring and drawing, so a change to them reaches both.
 */
#include "kit/MetallicTagPill.h"

#include "kit/KitFonts.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

namespace {

constexpr qreal horizontalPadding = 7.5;
constexpr qreal verticalPadding = 2.5;
constexpr qreal rimWidth = 0.75;

QFont tagFont()
{
    return kitFont(10, FontWeight::Semibold, FontDesign::Monospaced);
}

} // namespace

MetallicTagPill::MetallicTagPill(const QString& text, bool isLive, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_isLive(isLive)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void MetallicTagPill::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The new text must be stored before this, as the layout answers by asking sizeHint() again
    // for the fixed size.
    updateGeometry();
    update();
}

void MetallicTagPill::setLive(bool isLive)
{
    if (isLive == m_isLive)
        return;
    m_isLive = isLive;
    // Both looks have the same size, so a repaint is enough.
    update();
}

QColor MetallicTagPill::liveTextColor()
{
    return themeColor(0.89, 0.93, 0.92);
}

QSizeF MetallicTagPill::sizeFor(const QString& text)
{
    const QFont font = tagFont();
    // A text 30 wide with a line height of 12 gives 45 by 17.
    return {textWidth(font, text) + 2 * horizontalPadding, lineHeight(font) + 2 * verticalPadding};
}

QSize MetallicTagPill::sizeHint() const
{
    const QSizeF size = sizeFor(m_text);
    return {qCeil(size.width()), qCeil(size.height())};
}

void MetallicTagPill::paint(QPainter& painter, const QRectF& rect, const QString& text, bool isLive)
{
    paintCached(painter, rect, QStringLiteral("tag|%1|%2").arg(text).arg(isLive),
        [&](QPainter& p, const QRectF& r) { paintDirect(p, r, text, isLive); });
}

void MetallicTagPill::paintDirect(QPainter& painter, const QRectF& rect, const QString& text, bool isLive)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = rect.height() / 2;
    if (isLive) {
        fillContinuousRect(painter, rect, radius, MetallicTheme::glassGlareFill().brush(rect));
        const ThemeGradient rim{ThemeGradient::Direction::Diagonal,
            {withOpacity(Qt::white, 0.28), withOpacity(MetallicTheme::accentMint(), 0.36)}};
        strokeRimInside(painter, rect, radius, rim.brush(rect), rimWidth);
    } else {
        fillContinuousRect(painter, rect, radius, MetallicTheme::subtlePillFill());
        strokeRimInside(painter, rect, radius, MetallicTheme::subtleBorder(), rimWidth);
    }
    // The right padding is cut by 1 to leave slack: in a capsule 45 wide, a text measured at 30
    // gets 31, from 7.5 to 38.5.
    const QRectF textRect = rect.adjusted(horizontalPadding, 0, -horizontalPadding + 1, 0);
    paintTextLine(painter, textRect, text, tagFont(), isLive ? liveTextColor() : MetallicTheme::secondaryText(), false);
    painter.restore();
}

void MetallicTagPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_text, m_isLive);
}

MetallicTagPillButton::MetallicTagPillButton(const QString& text, bool isLive, QWidget* parent)
    : QAbstractButton(parent)
    , m_isLive(isLive)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MetallicTagPillButton::sizeHint() const
{
    // toSize() rounds to the nearest whole number, so the extra 1 makes the widget cover the whole
    // capsule: 45.4 becomes 46, and 45.6 becomes 47.
    return MetallicTagPill::sizeFor(text()).toSize() + QSize(1, 1);
}

void MetallicTagPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fade goes on the painter, because paint() is not told of the held state and keys its
    // cache on text and live flag alone.
    if (isDown())
        painter.setOpacity(0.7);
    MetallicTagPill::paint(painter, QRectF(QPointF(0, 0), MetallicTagPill::sizeFor(text())), text(), m_isLive);
}

} // namespace fernwake
