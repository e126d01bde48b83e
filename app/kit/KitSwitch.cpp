/*
 * Paints a checkable button as a capsule track with a round knob, taking its sizes, colours and
 * behaviour from a SwitchLook copied at construction. One number from onFraction, 0 for off and 1
 * for on, drives the fill, the rim's opacity and the knob's place, so they move together. An
 * animated look eases that number after each toggled signal and repaints as it changes; other
 * looks jump with isChecked. The click path is QAbstractButton's own, except that an owner-held
 * look keeps the click from changing the state.
 */
#include "kit/KitSwitch.h"

#include "kit/KitFonts.h"
#include "kit/KitKeyboard.h"
#include "kit/KitMetrics.h"
#include "kit/KitMotion.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace fernwake {

namespace {

// Blends two colours channel by channel, alpha included: alpha 0.2 and 0.8 at amount 0.5 give 0.5.
// Amounts at or beyond the ends return the end colour itself, so no channel is pushed outside its
// range.
QColor mix(const QColor& from, const QColor& to, qreal amount)
{
    if (amount <= 0)
        return from;
    if (amount >= 1)
        return to;
    QColor result = from;
    result.setRedF(from.redF() + (to.redF() - from.redF()) * amount);
    result.setGreenF(from.greenF() + (to.greenF() - from.greenF()) * amount);
    result.setBlueF(from.blueF() + (to.blueF() - from.blueF()) * amount);
    result.setAlphaF(from.alphaF() + (to.alphaF() - from.alphaF()) * amount);
    return result;
}

} // namespace

SwitchLook SwitchLook::settings()
{
    SwitchLook look;
    look.track = {30, 17};
    look.widthPad = 1;
    look.heightPad = 2;
    look.trailingInset = 0.5;
    look.offFill = withOpacity(Qt::white, 0.14);
    look.onFill = withOpacity(MetallicTheme::accentMint(), 0.92);
    look.rim = Qt::white;
    look.rimWidth = 0.8;
    look.rimInside = true;
    look.rimOpacity = 0.1;
    // Added to rimOpacity while off: the rim shows at 0.26 when off and fades to 0.1 when on.
    look.rimOffOpacity = 0.16;
    look.knobInset = 1.5;
    look.knob = themeColor(0.95, 0.96, 0.98);
    look.raisedKnob = true;
    look.animated = true;
    look.keyboard = true;
    return look;
}

SwitchLook SwitchLook::compact()
{
    // rimWidth keeps its default of 0, so this look has no rim, and with no animation its knob
    // jumps between the ends.
    SwitchLook look;
    look.track = {26, 15};
    look.labelSize = 11.5;
    look.labelGap = 6;
    look.offFill = withOpacity(QColor(Qt::white), 0.16);
    look.onFill = MetallicTheme::accentMint();
    return look;
}

SwitchLook SwitchLook::rss(qreal scale)
{
    SwitchLook look;
    // The track is one pixel short of the scaled size and the pads below give it back, leaving
    // half a pixel on each side for a rim centred on the track's edge. At scale 0.8 the track is
    // 29 by 17 and the control 30 by 18.
    look.track = {std::round(38 * scale) - 1, std::round(22 * scale) - 1};
    look.widthPad = 1;
    look.heightPad = 1;
    look.centred = true;
    look.offFill = MetallicTheme::subtlePillFill();
    look.onFill = withOpacity(MetallicTheme::accentMint(), 0.75);
    look.rim = MetallicTheme::subtleBorder();
    look.rimWidth = 0.75;
    look.knobInset = 2;
    look.knob = QColor(238, 242, 244);
    look.ownerHeld = true;
    return look;
}

KitSwitch::KitSwitch(const QString& label, const SwitchLook& look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setText(label);
    if (!label.isEmpty())
        setAccessibleName(label);
    setCheckable(true);
    setFont(kitFont(look.labelSize, FontWeight::Regular, FontDesign::Default));
    setCursor(Qt::PointingHandCursor);
    if (look.keyboard) {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // A centred look keeps the default size policy, so a layout may stretch it; switchRect then
    // holds the track in the middle.
    if (!look.centred)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (look.animated) {
        // The eased value starts at 0, which matches the unchecked state of a new button.
        m_knob = new EasedValue(0, 160, kitEaseInOut(), this);
        connect(m_knob, &EasedValue::valueChanged, this, qOverload<>(&QWidget::update));
        // toggled fires on a real change of state, from a click or from setChecked, so both slide
        // the knob and setting the same state again does nothing.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_knob->animateTo(on ? 1 : 0); });
    }
}

KitSwitch::~KitSwitch() = default;

QSize KitSwitch::sizeHint() const
{
    const qreal trackHeight = m_look.track.height() + m_look.heightPad;
    // A bare centred switch is sized by its track alone. The other looks are at least one text
    // line high, even without a label.
    if (text().isEmpty() && m_look.centred)
        return {qCeil(m_look.track.width() + m_look.widthPad), qCeil(trackHeight)};
    const qreal labelWidth = text().isEmpty() ? 0 : textWidth(font(), text()) + m_look.labelGap;
    return {
        qCeil(labelWidth + m_look.track.width() + m_look.widthPad), qCeil(std::max(lineHeight(font()), trackHeight))};
}

QRectF KitSwitch::switchRect() const
{
    const QSizeF track = m_look.track;
    // At a width of 31, a track of 30 with a trailing inset of 0.5 starts at x 0.5.
    const qreal x = m_look.centred ? (width() - track.width()) / 2 : width() - track.width() - m_look.trailingInset;
    return {x, (height() - track.height()) / 2, track.width(), track.height()};
}

qreal KitSwitch::onFraction() const
{
    if (m_knob)
        return m_knob->value();
    return isChecked() ? 1 : 0;
}

void KitSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look.keyboard && !isEnabled())
        painter.setOpacity(KitOpacity::disabled);
    if (!text().isEmpty()) {
        const QRectF labelRect(0, 0, width() - m_look.track.width() - m_look.labelGap, height());
        paintTextLine(painter, labelRect, text(), font(), MetallicTheme::primaryText(), true);
    }
    const qreal on = onFraction();
    const QRectF track = switchRect();
    const qreal radius = track.height() / 2;
    fillContinuousRect(painter, track, radius, mix(m_look.offFill, m_look.onFill, on));
    if (m_look.rimWidth > 0) {
        // In the plain case the rim colour is used untouched, so the alpha it already carries
        // survives.
        const bool plain = m_look.rimOpacity == 1 && m_look.rimOffOpacity == 0;
        const QColor rim =
            plain ? m_look.rim : withOpacity(m_look.rim, m_look.rimOffOpacity * (1 - on) + m_look.rimOpacity);
        if (m_look.rimInside) {
            strokeRimInside(painter, track, radius, rim, m_look.rimWidth);
        } else {
            painter.setPen(QPen(rim, m_look.rimWidth));
            painter.drawPath(continuousRoundedRect(track, radius));
        }
    }
    const qreal inset = m_look.knobInset;
    const qreal side = track.height() - 2 * inset;
    // The knob keeps the same inset at both ends. For a 30 by 17 track with an inset of 1.5 the
    // side is 14 and the travel 13, so the knob's left edge goes from 1.5 to 14.5 and ends 1.5
    // short of the right edge.
    const qreal travel = track.width() - side - 2 * inset;
    const QRectF knob(track.left() + inset + travel * on, track.top() + inset, side, side);
    if (m_look.raisedKnob) {
        paintShadow(painter, knob, side / 2, 2, QPointF(0, 0.6), withOpacity(Qt::black, 0.35));
        fillContinuousRect(painter, knob, side / 2, m_look.knob);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.knob);
        painter.drawEllipse(knob);
    }
    if (m_look.keyboard && hasFocus())
        paintFocusRing(painter, track, radius);
}

void KitSwitch::keyPressEvent(QKeyEvent* event)
{
    // Return is tried only for keyboard looks. Any key not taken there goes to the base class,
    // which handles Space.
    if (!m_look.keyboard || !clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

// QAbstractButton calls this during a click, before it emits clicked. Doing nothing for an
// owner-held look keeps the old state on show until the owner calls setChecked, while clicked is
// still emitted.
void KitSwitch::nextCheckState()
{
    if (!m_look.ownerHeld)
        QAbstractButton::nextCheckState();
}

} // namespace fernwake
