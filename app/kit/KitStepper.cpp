/*
 * Shows a number as a label with a two-half stepper box at its right, and turns left clicks on the
 * halves and the Up and Down keys into steps. Both kinds of input end in step, which asks the
 * rules whether the step is offered, gets the next value from them, stores it through setValue and
 * then reports it. setValue alone reports nothing, so an owner can put a value in without hearing
 * it back. Painting and hit testing use the same rectangles, so what is drawn is what reacts.
 */
#include "kit/KitStepper.h"

#include "kit/KitFonts.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace fernwake {

namespace {

constexpr qreal stepperWidth = 14;
constexpr qreal stepperHeight = 22;
constexpr qreal stepperSpacing = 7;

QFont stepperLabelFont()
{
    return kitFont(KitFontRole::FigureValue);
}

} // namespace

KitStepper::KitStepper(Rules rules, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_onChange(std::move(onChange))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitStepper::setValue(double value)
{
    // An unchanged value ends here, before any relayout or repaint.
    if (m_value == value)
        return;
    m_value = value;
    setAccessibleName(labelText());
    updateGeometry();
    update();
}

QString KitStepper::labelText() const
{
    return m_rules.label ? m_rules.label(m_value) : QString::number(m_value);
}

QSize KitStepper::sizeHint() const
{
    // Room for the widest label the bounds allow, so the row does not shift while stepping.
    const QFont font = stepperLabelFont();
    // The current label is measured too, so a missing or too narrow widestLabel still leaves room
    // for the text on show.
    const qreal label = std::max(textWidth(font, labelText()), textWidth(font, m_rules.widestLabel));
    // The extra pixel makes up for the 0.5 that stepperRect leaves at the right. A label 20.3 wide
    // gives 41.3, rounded up to 42, plus 1 is 43: the box then spans 28.5 to 42.5 and the label
    // keeps 22.
    return {qCeil(label + stepperSpacing + stepperWidth) + 1, qCeil(std::max(lineHeight(font), stepperHeight))};
}

QRectF KitStepper::stepperRect() const
{
    return {width() - stepperWidth - 0.5, (height() - stepperHeight) / 2, stepperWidth, stepperHeight};
}

QRectF KitStepper::upRect() const
{
    QRectF r = stepperRect();
    r.setHeight(r.height() / 2);
    return r;
}

QRectF KitStepper::downRect() const
{
    QRectF r = stepperRect();
    // setTop moves only the top edge and keeps the bottom. In a widget 30 high the box runs from 4
    // to 26, so the upper half is 4 to 15 and the lower half 15 to 26.
    r.setTop(r.top() + r.height() / 2);
    return r;
}

void KitStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(KitOpacity::disabled);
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
    // A missing predicate counts as allowed, just as in step, so a chevron is muted exactly when
    // its step would be refused.
    const bool up = m_rules.canIncrement ? m_rules.canIncrement(m_value) : true;
    const bool down = m_rules.canDecrement ? m_rules.canDecrement(m_value) : true;
    paintChevron(painter, upRect().center() + QPointF(0, 0.4), true,
        up ? MetallicTheme::primaryText() : MetallicTheme::mutedText());
    paintChevron(painter, downRect().center() - QPointF(0, 0.4), false,
        down ? MetallicTheme::primaryText() : MetallicTheme::mutedText());
    if (hasFocus())
        paintFocusRing(painter, box, 4.5);
}

void KitStepper::step(bool up)
{
    if (!isEnabled())
        return;
    if (up && m_rules.canIncrement && !m_rules.canIncrement(m_value))
        return;
    if (!up && m_rules.canDecrement && !m_rules.canDecrement(m_value))
        return;
    // Unlike the predicates and the callback, these two are called without a check, so the rules
    // must supply both.
    const double next = up ? m_rules.increment(m_value) : m_rules.decrement(m_value);
    // The value is stored before the callback runs, so a callback that reads value() sees the new
    // one, and one that calls setValue has the last word.
    setValue(next);
    if (m_onChange)
        m_onChange(next);
}

void KitStepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    // QRectF::contains counts the edges as inside, so a click on the line shared by the halves
    // goes to the upper one.
    if (upRect().contains(at)) {
        m_pressed = 1;
    } else if (downRect().contains(at)) {
        m_pressed = -1;
    } else {
        m_pressed = 0;
    }
    // The step happens on the press, not the release. A refused step still leaves its half lit
    // until the button is let go.
    if (m_pressed != 0)
        step(m_pressed > 0);
    update();
}

void KitStepper::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = 0;
    update();
    QWidget::mouseReleaseEvent(event);
}

void KitStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        step(true);
        return;
    }
    if (event->key() == Qt::Key_Down) {
        step(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void KitStepper::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace fernwake
