#include "screens/transfers/TransfersWidgets.h"

#include "kit/KitIcons.h"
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
    setTextFormat(Qt::PlainText);
}

void KitText::setColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void KitText::setElided(bool elided)
{
    m_elided = elided;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QSize KitText::minimumSizeHint() const
{
    if (!m_elided || wordWrap())
        return QLabel::minimumSizeHint();
    return QSize(qCeil(textWidth(font(), QStringLiteral("…"))) + 4, QLabel::minimumSizeHint().height());
}

void KitText::paintEvent(QPaintEvent* event)
{
    if (!m_elided || wordWrap() || textWidth(font(), text()) <= contentsRect().width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextLine(painter, QRectF(contentsRect()), text(), font(), palette().color(QPalette::WindowText), true);
}

CapsuleMenuButton::CapsuleMenuButton(
    const QString& systemName, qreal symbolSize, const QString& text, qreal horizontalPadding, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_symbolSize(symbolSize)
    , m_text(text)
    , m_padding(horizontalPadding)
{
    setFont(kitFont(11.5, FontWeight::Medium, FontDesign::Default));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &CapsuleMenuButton::openMenu);
}

void CapsuleMenuButton::setLabelText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void CapsuleMenuButton::fillMenu(QMenu& menu) const
{
    if (m_builder)
        m_builder(menu);
}

void CapsuleMenuButton::openMenu()
{
    QMenu menu(this);
    fillMenu(menu);
    if (menu.isEmpty())
        return;
    menu.exec(mapToGlobal(QPoint(0, height() + 4)));
}

QSize CapsuleMenuButton::sizeHint() const
{
    const qreal symbol = KitIcons::symbolBoxSize(m_symbolSize);
    qreal width = m_padding * 2 + symbol;
    if (!m_text.isEmpty())
        width += 4 + textWidth(font(), m_text);
    const qreal height = 8 * 2 + std::max(symbol, lineHeight(font()));
    return QSize(qCeil(width), qCeil(height));
}

void CapsuleMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    painter.fillPath(continuousCapsule(shape), MetallicTheme::subtlePillFill());
    strokeRimInside(painter, shape, shape.height() / 2, MetallicTheme::chromeStroke().brush(shape), 0.8);
    if (isDown())
        painter.setOpacity(0.7);
    const qreal symbol = KitIcons::symbolBoxSize(m_symbolSize);
    const QRectF symbolRect(m_padding, (shape.height() - symbol) / 2, symbol, symbol);
    KitIcons::paintSymbol(
        painter, symbolRect, m_systemName, m_symbolSize, FontWeight::Semibold, MetallicTheme::secondaryText());
    if (!m_text.isEmpty()) {
        const QRectF textRect(
            symbolRect.right() + 4, 0, shape.width() - symbolRect.right() - 4 - m_padding, shape.height());
        paintTextLine(painter, textRect, m_text, font(), MetallicTheme::secondaryText(), true);
    }
}

SymbolCapsuleButton::SymbolCapsuleButton(
    const QString& systemName, const QString& title, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_color(color)
{
    setText(title);
    setFont(kitFont(12.5, FontWeight::Medium, FontDesign::Rounded));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolCapsuleButton::sizeHint() const
{
    const qreal symbol = KitIcons::symbolBoxSize(12.5);
    return QSize(qCeil(14 + symbol + 6 + textWidth(font(), text()) + 14), qCeil(lineHeight(font()) + 16));
}

void SymbolCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    if (isDown())
        painter.setOpacity(0.75);
    painter.fillPath(continuousCapsule(shape), withOpacity(QColor(Qt::white), 0.06));
    strokeRimInside(painter, shape, shape.height() / 2, MetallicTheme::chromeStroke().brush(shape), 0.8);
    const qreal symbol = KitIcons::symbolBoxSize(12.5);
    const QRectF symbolRect(14, (shape.height() - symbol) / 2, symbol, symbol);
    KitIcons::paintSymbol(painter, symbolRect, m_systemName, 12.5, FontWeight::Medium, m_color);
    paintTextLine(painter,
        QRectF(symbolRect.right() + 6, 0, shape.width() - symbolRect.right() - 6 - 14, shape.height()), text(), font(),
        m_color, true);
}

PlainTextButton::PlainTextButton(
    const QString& title, qreal size, FontWeight weight, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_font(kitFont(size, weight, FontDesign::Default))
    , m_color(color)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlainTextButton::sizeHint() const
{
    return QSize(qCeil(textWidth(m_font, text())) + 2, qCeil(lineHeight(m_font)) + 2);
}

void PlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTextLine(painter, QRectF(rect()).adjusted(1, 0, 0, 0), text(), m_font,
        isDown() ? withOpacity(m_color, 0.6) : m_color, true);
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
    if (m_caption == caption && m_value == value && m_highlighted == highlighted)
        return;
    m_caption = caption;
    m_value = value;
    m_highlighted = highlighted;
    update();
}

QSize MetricTileView::sizeHint() const
{
    const QFont captionFont = kitFont(9.5, FontWeight::Bold, FontDesign::Monospaced);
    const QFont valueFont = kitFont(12.5, FontWeight::Semibold, FontDesign::Monospaced);
    return QSize(qCeil(std::max(textWidth(captionFont, m_caption), textWidth(valueFont, m_value)) + 20),
        qCeil(10 + lineHeight(captionFont) + 3 + lineHeight(valueFont) + 10));
}

QSize MetricTileView::minimumSizeHint() const
{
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
    const QFont captionFont = kitFont(9.5, FontWeight::Bold, FontDesign::Monospaced);
    const QFont valueFont = kitFont(12.5, FontWeight::Semibold, FontDesign::Monospaced);
    const qreal captionHeight = lineHeight(captionFont);
    paintTextLine(painter, QRectF(10, 10, shape.width() - 20, captionHeight), m_caption, captionFont,
        MetallicTheme::mutedText(), true);
    paintTextLine(painter, QRectF(10, 10 + captionHeight + 3, shape.width() - 20, lineHeight(valueFont)), m_value,
        valueFont, m_highlighted ? MetallicTheme::accentMint() : MetallicTheme::primaryText(), true);
}

RoundedBox::RoundedBox(qreal cornerRadius, const QColor& fill, bool rimmed, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_fill(fill)
    , m_rimmed(rimmed)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillContinuousRect(painter, QRectF(rect()), m_cornerRadius, m_fill);
    if (m_rimmed)
        strokeRimInside(painter, QRectF(rect()), m_cornerRadius, MetallicTheme::subtleBorder(), 0.7);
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
    painter.fillRect(rect(), withOpacity(QColor(Qt::white), 0.09));
}

} // namespace fernwake
