/*
 * Paints a two-line figure tile and a one-pixel divider. setContent stores the strings and asks
 * for a repaint. sizeHint and paintEvent work from the same fonts and the same distances of 10 and
 * 3, so a change to one must be made in the other or the text no longer fits the height.
 */
#include "kit/KitFigureTile.h"

#include "kit/KitFonts.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

KitFigureTile::KitFigureTile(qreal cornerRadius, qreal fillOpacity, bool rimmed, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_fillOpacity(fillOpacity)
    , m_rimmed(rimmed)
{
    // The fixed vertical policy holds the tile at the height of sizeHint, while its width
    // stretches with the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KitFigureTile::setContent(const QString& caption, const QString& value, bool highlighted)
{
    if (m_caption == caption && m_value == value && m_highlighted == highlighted)
        return;
    m_caption = caption;
    m_value = value;
    m_highlighted = highlighted;
    update();
}

QSize KitFigureTile::sizeHint() const
{
    const QFont captionFont = kitFont(KitFontRole::FigureCaption);
    const QFont valueFont = kitFont(KitFontRole::FigureValue);
    // Text widths of 40 and 62.3 give 62.3 + 20, rounded up to 83; line heights of 12.4 and 16.2
    // give 51.6, rounded up to 52.
    return QSize(qCeil(std::max(textWidth(captionFont, m_caption), textWidth(valueFont, m_value)) + 20),
        qCeil(10 + lineHeight(captionFont) + 3 + lineHeight(valueFont) + 10));
}

QSize KitFigureTile::minimumSizeHint() const
{
    // The tile may shrink to 40, which leaves 20 for text between the side margins, but it never
    // gives up height.
    return QSize(40, sizeHint().height());
}

void KitFigureTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    // The fill goes first so that it does not cover the rim.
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

KitDivider::KitDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KitDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(QColor(Qt::white), 0.09));
}

} // namespace fernwake
