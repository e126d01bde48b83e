/*
 * Measures and paints one text with an optional symbol before it. The size functions and
 * paintEvent share symbolWidth and the same line heights, so the space asked for matches the space
 * painted. Setters that change the measured size call updateGeometry to make the layout ask again,
 * while setColor only repaints.
 */
#include "kit/KitLabel.h"

#include "kit/KitIcons.h"
#include "kit/KitPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace fernwake {

KitLabel::KitLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The text is only painted, so assistive tools learn it from this name; setText must keep the
    // two equal.
    setAccessibleName(text);
}

void KitLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void KitLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void KitLabel::setFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void KitLabel::setSymbol(const QString& systemName, qreal pointSize, FontWeight weight)
{
    m_symbol = systemName;
    m_symbolPointSize = pointSize;
    m_symbolWeight = weight;
    updateGeometry();
    update();
}

void KitLabel::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    // sizePolicy returns a copy, so the changed policy has to be set back.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

qreal KitLabel::symbolWidth() const
{
    // The gap counts only with a symbol: size 10 takes 12 + 6 = 18, and no symbol takes 0.
    return m_symbol.isEmpty() ? 0 : KitIcons::symbolBoxSize(m_symbolPointSize) + symbolSpacing;
}

QSize KitLabel::sizeHint() const
{
    const qreal height =
        std::max(lineHeight(m_font), m_symbol.isEmpty() ? 0 : KitIcons::symbolBoxSize(m_symbolPointSize));
    return {qCeil(symbolWidth() + textWidth(m_font, m_text)), qCeil(height)};
}

QSize KitLabel::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // A single line may shrink to its symbol because the text can be cut; wrapped text keeps 40 to
    // break in.
    return {m_wrap ? qCeil(symbolWidth() + 40) : qCeil(symbolWidth()), hint.height()};
}

int KitLabel::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    // At least 1, so a label narrower than its symbol still gives the wrapping a positive width.
    const qreal textArea = std::max(1.0, width - symbolWidth());
    const QList<KitTextLine> lines = wrapTextLines(m_text, m_font, textArea);
    // The top of the last line plus one line height: tops of 0, 16 and 32 at height 16 make 48.
    const qreal height = lines.isEmpty() ? 0 : lines.last().top + QFontMetricsF(m_font).height();
    // The one-line hint is the lower bound, so an empty text or a tall symbol still gets its room.
    return qCeil(std::max(height, qreal(sizeHint().height())));
}

void KitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(m_font);
    const qreal line = lineHeight(m_font);
    const qreal firstLineTop = m_wrap ? 0 : (height() - line) / 2;
    qreal x = 0;
    if (!m_symbol.isEmpty()) {
        const qreal side = KitIcons::symbolBoxSize(m_symbolPointSize);
        // The symbol centres on the first line: in a height of 30 with a line of 16, that line
        // starts at 7, and a side of 18 starts at 6.
        KitIcons::paintSymbol(painter, QRectF(0, firstLineTop + line / 2 - side / 2, side, side), m_symbol,
            m_symbolPointSize, m_symbolWeight, m_color);
        x = symbolWidth();
    }
    if (m_wrap) {
        // Long words (a path, a release name) break inside rather than run past the edge.
        paintWrappedText(painter, QRectF(x, 0, width() - x, height()), m_text, m_font, m_color);
        return;
    }
    paintTextLine(painter, QRectF(x, 0, width() - x, height()), m_text, m_font, m_color, true);
}

} // namespace fernwake
