/*
 * Provides the settings controls that the kit's own widgets do not cover: a scroll area, a ratio
 * stepper, a recessed text field, captioned columns and a button with a symbol. The painted
 * controls draw themselves from kit colours and fonts, and their size hints use the same constants
 * as their painting, so the two must change together. In RatioStepper, mouse and keys both go
 * through step, which asks the rules, stores the value with setValue and then tells the callback.
 */
#include "screens/settings/ScreenControls.h"

#include "kit/KitIcons.h"
#include "kit/KitLabel.h"
#include "kit/KitMenus.h"
#include "kit/KitPainting.h"
#include "kit/KitScrollIndicator.h"
#include "kit/KitTextField.h"
#include "kit/MetallicTheme.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace fernwake {

namespace {

// Disabled controls fade as the kit's buttons do.
constexpr qreal disabledOpacity = 0.42;

} // namespace

// ---- ScreenScrollArea ------------------------------------------------------------------------------------

ScreenScrollArea::ScreenScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    KitScrollIndicator::install(this);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

// The background is switched off after setWidget because QScrollArea turns it on for the widget it
// is given. The scroll area also takes ownership of the content.
void ScreenScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
}

// ---- RatioStepper -------------------------------------------------------------------------------------

namespace {

// Shared by sizeHint, stepperRect and the label's rectangle in paintEvent.
constexpr qreal stepperWidth = 14;
constexpr qreal stepperHeight = 22;
constexpr qreal stepperSpacing = 7;

QFont stepperLabelFont()
{
    return kitFont(12.5, FontWeight::Semibold, FontDesign::Monospaced);
}

} // namespace

// The label, canIncrement and canDecrement rules and the callback may be left empty. increment and
// decrement may not, since step calls them without a check.
RatioStepper::RatioStepper(Rules rules, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_onChange(std::move(onChange))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Does not call the callback, so the owner can push a stored value in without it coming back as a
// user change.
void RatioStepper::setValue(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    setAccessibleName(labelText());
    updateGeometry();
    update();
}

QString RatioStepper::labelText() const
{
    return m_rules.label ? m_rules.label(m_value) : QString::number(m_value);
}

QSize RatioStepper::sizeHint() const
{
    // Room for the widest label the bounds allow, so the row does not shift while stepping.
    const QFont font = stepperLabelFont();
    // A longer current label still wins over the reference text, so it is not cut off.
    const qreal label = std::max(textWidth(font, labelText()), textWidth(font, QStringLiteral("10.0x")));
    return {qCeil(label + stepperSpacing + stepperWidth) + 1, qCeil(std::max(lineHeight(font), stepperHeight))};
}

// Right-aligned and centred vertically. A widget 60 wide and 22 high puts the box from x 45.5 to
// 59.5 and y 0 to 22; upRect then covers y 0 to 11 and downRect 11 to 22.
QRectF RatioStepper::stepperRect() const
{
    return {width() - stepperWidth - 0.5, (height() - stepperHeight) / 2, stepperWidth, stepperHeight};
}

QRectF RatioStepper::upRect() const
{
    QRectF r = stepperRect();
    r.setHeight(r.height() / 2);
    return r;
}

QRectF RatioStepper::downRect() const
{
    QRectF r = stepperRect();
    // setTop moves only the top edge and keeps the bottom, so this halves the height rather than
    // shifting the box.
    r.setTop(r.top() + r.height() / 2);
    return r;
}

void RatioStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    const QFont font = stepperLabelFont();
    paintTextLine(painter, QRectF(0, 0, width() - stepperWidth - stepperSpacing, height()), labelText(), font,
        MetallicTheme::primaryText(), false);
    const QRectF box = stepperRect();
    fillContinuousRect(painter, box, 4.5, withOpacity(Qt::white, 0.085));
    if (m_pressed != 0)
        fillContinuousRect(painter, m_pressed > 0 ? upRect() : downRect(), 4.5, withOpacity(Qt::white, 0.1));
    strokeRimInside(painter, box, 4.5, MetallicTheme::chromeStroke().brush(box), 0.8);
    painter.setPen(QPen(withOpacity(Qt::white, 0.12), 0.8));
    painter.drawLine(QPointF(box.left() + 2.5, box.center().y()), QPointF(box.right() - 2.5, box.center().y()));
    // A missing rule counts as allowed, as it does in step, so the arrow's colour agrees with what
    // a click does.
    const bool up = m_rules.canIncrement ? m_rules.canIncrement(m_value) : true;
    const bool down = m_rules.canDecrement ? m_rules.canDecrement(m_value) : true;
    paintChevron(painter, upRect().center() + QPointF(0, 0.4), true,
        up ? MetallicTheme::primaryText() : MetallicTheme::mutedText());
    paintChevron(painter, downRect().center() - QPointF(0, 0.4), false,
        down ? MetallicTheme::primaryText() : MetallicTheme::mutedText());
    if (hasFocus())
        paintFocusRing(painter, box, 4.5);
}

void RatioStepper::step(bool up)
{
    if (!isEnabled())
        return;
    if (up && m_rules.canIncrement && !m_rules.canIncrement(m_value))
        return;
    if (!up && m_rules.canDecrement && !m_rules.canDecrement(m_value))
        return;
    // The value is stored before the callback runs, so a handler already sees the new one and may
    // call setValue itself to correct it.
    const double next = up ? m_rules.increment(m_value) : m_rules.decrement(m_value);
    setValue(next);
    if (m_onChange)
        m_onChange(next);
}

// Steps on the press, not the release, and once per press. Qt's default double-click handling
// calls this again, so quick clicks each count. At a limit the half still lights up although step
// changes nothing.
void RatioStepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    // QRectF::contains includes the edges, so a click exactly on the dividing line counts as up,
    // which is tested first.
    if (upRect().contains(at)) {
        m_pressed = 1;
    } else if (downRect().contains(at)) {
        m_pressed = -1;
    } else {
        m_pressed = 0;
    }
    if (m_pressed != 0)
        step(m_pressed > 0);
    update();
}

void RatioStepper::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = 0;
    update();
    QWidget::mouseReleaseEvent(event);
}

void RatioStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        // The key is consumed even at a limit, so it does not travel on to a surrounding scroll
        // area.
        step(true);
        return;
    }
    if (event->key() == Qt::Key_Down) {
        step(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RatioStepper::changeEvent(QEvent* event)
{
    // The fade is chosen while painting, so a change of the enabled state needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// ---- RecessedLineEdit ------------------------------------------------------------------------------------

RecessedLineEdit::RecessedLineEdit(const QFont& font, const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    applyKitTextFieldLook(m_edit, font);
    m_edit->setPlaceholderText(placeholder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the frame goes to the inner edit, which is also the one paintEvent asks
    // before drawing the rim.
    setFocusProxy(m_edit);
}

void RecessedLineEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    fillContinuousRect(painter, box, 8, MetallicTheme::recessedFill());
    if (m_edit->hasFocus())
        strokeRimInside(painter, box, 8, withOpacity(MetallicTheme::accentSilverIce(), 0.45), 1);
}

namespace {

// Keeps a wrapping label's minimum height equal to what its text needs at its current width, so a
// layout cannot squeeze lines away. If 200 wide needs 48 the minimum is 48; widened until 24 is
// enough, it drops to 24.
class WrappedHeightKeeper : public QObject {
public:
    explicit WrappedHeightKeeper(QWidget* label)
        : QObject(label)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* label = static_cast<QWidget*>(watched);
            const int needed = label->heightForWidth(label->width());
            // heightForWidth gives -1 for a widget without such a height, which is skipped.
            // Setting the minimum can resize the label and bring the filter back here; the
            // comparison ends that loop.
            if (needed > 0 && label->minimumHeight() != needed)
                label->setMinimumHeight(needed);
        }
        // The event is only observed, so the label still handles it.
        return false;
    }
};

} // namespace

void keepWrappedHeight(QWidget* wrappingLabel)
{
    // Not stored because the label is its parent and deletes it.
    new WrappedHeightKeeper(wrappingLabel);
}

QWidget* transparentContainer(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    return widget;
}

QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* column = transparentContainer(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new KitLabel(caption, kitFont(11, FontWeight::Medium, FontDesign::Default),
                          MetallicTheme::secondaryText(), column),
        0, Qt::AlignLeft);
    // Adding the field to the layout makes the column its parent, so the column then owns it.
    layout->addWidget(field);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return column;
}

// ---- SymbolTextButton ------------------------------------------------------------------------------------

namespace {

constexpr qreal symbolGap = 5;

} // namespace

SymbolTextButton::SymbolTextButton(MetallicButtonStyle style, const QString& symbol, const QString& title,
    std::function<void()> action, QWidget* parent)
    : MetallicTextButton(style, title, std::move(action), parent)
    , m_symbol(symbol)
{ }

void SymbolTextButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize SymbolTextButton::sizeHint() const
{
    const QFont font = titleFont(buttonStyle());
    const qreal symbol = KitIcons::symbolBoxSize(12.5);
    // Must add up the same symbol, gap and text widths as contentWidth in paintEvent, with the
    // padding on both sides.
    const qreal width = symbol + symbolGap + textWidth(font, text()) + 2 * horizontalPadding(buttonStyle());
    return {qCeil(width), qCeil(lineHeight(font) + 2 * verticalPadding)};
}

void SymbolTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = centredToHeight(rect(), sizeHint().height());
    const KitControlState state{pressAmount(), isEnabled(), hasFocus()};
    // The capsule from the kit, then the symbol and title drawn with the same press and fade.
    MetallicTextButton::paint(painter, area, buttonStyle(), QString(), state);
    const qreal press = std::clamp(state.pressAmount, qreal(0), qreal(1));
    qreal opacity = state.enabled ? 1.0 : disabledOpacity;
    // A full press on an enabled primary button gives opacity 0.84, together with a scale of 0.98
    // below.
    if (buttonStyle() == MetallicButtonStyle::Primary)
        opacity *= 1 - 0.16 * press;
    // Set after the capsule is painted, so this fade reaches only the symbol and title; the
    // capsule gets its own from the state passed to the kit.
    painter.setOpacity(opacity);
    const qreal scale = 1 - 0.02 * press;
    const QPointF centre = area.center();
    // Moving the origin to the centre and back makes the content shrink towards the middle instead
    // of the widget's top-left corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QFont font = titleFont(buttonStyle());
    const QColor ink =
        buttonStyle() == MetallicButtonStyle::Primary ? MetallicTheme::inkOnSilver() : MetallicTheme::primaryText();
    const qreal symbolSide = KitIcons::symbolBoxSize(12.5);
    const qreal contentWidth = symbolSide + symbolGap + textWidth(font, text());
    const qreal left = area.center().x() - contentWidth / 2;
    const FontWeight weight = buttonStyle() == MetallicButtonStyle::Primary ? FontWeight::Semibold : FontWeight::Medium;
    KitIcons::paintSymbol(
        painter, QRectF(left, area.center().y() - symbolSide / 2, symbolSide, symbolSide), m_symbol, 12.5, weight, ink);
    paintTextLine(painter,
        QRectF(left + symbolSide + symbolGap, area.top(), textWidth(font, text()) + 1, area.height()), text(), font,
        ink, false);
}

} // namespace fernwake
