/*
 * Moves single numbers over time in two ways: a damped spring that can be given a new target in
 * mid-flight, and an ease of fixed duration between two values. The spring's clock passes its
 * running time through tick and advance to stepSpring, which returns the new value and velocity,
 * and a rest test then decides when to land on the target and stop. The eased value leaves the
 * interpolation to a QVariantAnimation and republishes each result. Both look at one process-wide
 * switch when a target is set and jump straight to it when the switch is off.
 */
#include "kit/KitMotion.h"

#include <QPointF>

#include <cmath>

namespace fernwake {

QEasingCurve kitEaseOut()
{
    // The platform's ease-out timing curve, control points (0, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts implicitly at (0, 0), so only the two control points and the end are
    // passed; a spline easing curve has to end at (1, 1).
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve kitEaseInOut()
{
    // Control points (0.42, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

double SpringParameters::stiffness() const
{
    const double omega = 2 * M_PI / response;
    return omega * omega;
}

double SpringParameters::damping() const
{
    return 4 * M_PI * dampingFraction / response;
}

SpringState stepSpring(SpringState state, double target, SpringParameters spring, double seconds)
{
    // The closed-form motion of a damped spring on unit mass: exact for any step, so a stalled animation
    // clock cannot make it blow up.
    if (seconds <= 0 || spring.response <= 0)
        return state;
    const double omega = 2 * M_PI / spring.response;
    const double zeta = std::max(0.0, spring.dampingFraction);
    // Solved for the displacement from the target, which is added back on return.
    const double x0 = state.value - target;
    const double v0 = state.velocity;
    const double t = seconds;
    double x = 0;
    double v = 0;
    // Below critical damping the value oscillates inside a decaying envelope. Response 0.5 with
    // fraction 0.825 gives omega about 12.57, sigma about 10.37 and omegaD about 7.10.
    if (zeta < 1) {
        const double sigma = zeta * omega;
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double a = x0;
        // Makes the slope at t = 0, which is omegaD·b - sigma·a, equal the incoming velocity, so
        // chained steps join smoothly.
        const double b = (v0 + sigma * x0) / omegaD;
        const double envelope = std::exp(-sigma * t);
        const double cosine = std::cos(omegaD * t);
        const double sine = std::sin(omegaD * t);
        x = envelope * (a * cosine + b * sine);
        v = envelope * ((-sigma * a + omegaD * b) * cosine + (-sigma * b - omegaD * a) * sine);
    } else if (zeta == 1) {
        // Critical damping needs its own form because omegaD would be 0 and b above would divide
        // by it.
        const double a = x0;
        const double b = v0 + omega * x0;
        const double envelope = std::exp(-omega * t);
        x = (a + b * t) * envelope;
        v = (b - omega * (a + b * t)) * envelope;
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        // c1 and c2 solve c1 + c2 = x0 and r1·c1 + r2·c2 = v0, again to match the incoming state.
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        v = r1 * c1 * std::exp(r1 * t) + r2 * c2 * std::exp(r2 * t);
    }
    return {target + x, v};
}

namespace {

// Needs both a small distance and a small velocity, since a spring crossing its target at speed is
// not at rest. Dividing the velocity by omega turns it into a distance, so one limit serves both;
// the floor on travel keeps that limit above zero.
bool atRest(SpringState state, double target, double travel, SpringParameters spring)
{
    const double omega = 2 * M_PI / spring.response;
    const double limit = springRestTolerance * std::max(travel, 1e-6);
    return std::abs(state.value - target) < limit && std::abs(state.velocity) / omega < limit;
}

bool& animationsEnabledFlag()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

double springSettlingTime(SpringParameters spring, double from, double to, double tolerance)
{
    const double travel = std::abs(to - from);
    if (travel == 0)
        return 0;
    const double omega = 2 * M_PI / spring.response;
    SpringState state{from, 0};
    const double step = 0.001;
    // Returns the first millisecond step at which distance and speed are both within tolerance.
    // The 60 s cap ends the loop for a spring that never settles, such as one with no damping.
    for (double t = 0; t < 60; t += step) {
        const double limit = tolerance * travel;
        if (std::abs(state.value - to) < limit && std::abs(state.velocity) / omega < limit)
            return t;
        state = stepSpring(state, to, spring, step);
    }
    return 60;
}

bool KitAnimations::enabled()
{
    return animationsEnabledFlag();
}

void KitAnimations::setEnabled(bool enabled)
{
    animationsEnabledFlag() = enabled;
}

class SpringAnimator::Clock : public QAbstractAnimation {
public:
    explicit Clock(SpringAnimator* owner)
        : QAbstractAnimation(owner)
        , m_owner(owner)
    { }
    // -1 means no defined length, so the clock runs until it is stopped.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int currentTime) override { m_owner->tick(currentTime); }

private:
    SpringAnimator* m_owner;
};

SpringAnimator::SpringAnimator(double value, QObject* parent)
    : QObject(parent)
    , m_state{value, 0}
    , m_target(value)
    , m_clock(new Clock(this))
{ }

SpringAnimator::~SpringAnimator() = default;

bool SpringAnimator::isRunning() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

void SpringAnimator::animateTo(double target, SpringParameters spring)
{
    if (!KitAnimations::enabled()) {
        m_clock->stop();
        m_target = target;
        setValue(target);
        return;
    }
    m_target = target;
    m_spring = spring;
    // A fast spring sent to a target close by still swings far, so its speed counts as travel too.
    // With no distance left, velocity 4 and response 0.5 the travel is 2, and rest begins below
    // 0.002.
    m_travel = std::max(std::abs(target - m_state.value), std::abs(m_state.velocity) * spring.response);
    if (atRest(m_state, m_target, m_travel, m_spring)) {
        setValue(target);
        return;
    }
    // The restarted clock counts from 0 again; a stale time here would make the first elapsed step
    // negative and tick would drop it.
    m_lastMilliseconds = 0;
    m_clock->stop();
    m_clock->start();
}

void SpringAnimator::setValue(double value)
{
    m_clock->stop();
    const bool changed = value != m_state.value;
    m_state = {value, 0};
    m_target = value;
    if (changed)
        emit valueChanged(value);
}

void SpringAnimator::advance(double seconds)
{
    if (m_state.value == m_target && m_state.velocity == 0)
        return;
    m_state = stepSpring(m_state, m_target, m_spring, seconds);
    if (atRest(m_state, m_target, m_travel, m_spring)) {
        // The clock is stopped and the state put exactly on target before the signals go out, so
        // slots see the final value.
        m_clock->stop();
        m_state = {m_target, 0};
        emit valueChanged(m_state.value);
        emit settled();
        return;
    }
    emit valueChanged(m_state.value);
}

void SpringAnimator::tick(int milliseconds)
{
    const int elapsed = milliseconds - m_lastMilliseconds;
    m_lastMilliseconds = milliseconds;
    if (elapsed > 0)
        advance(elapsed / 1000.0);
}

EasedValue::EasedValue(double value, int durationMs, QEasingCurve curve, QObject* parent)
    : QObject(parent)
    , m_value(value)
    , m_target(value)
{
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(curve);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& current) {
        m_value = current.toDouble();
        emit valueChanged(m_value);
    });
}

void EasedValue::animateTo(double target)
{
    // Repeating the target of a running ease must not restart it, or repeated calls would keep
    // putting off its end.
    if (target == m_target && (m_animation.state() == QAbstractAnimation::Running || m_value == target))
        return;
    m_target = target;
    if (!KitAnimations::enabled()) {
        setValue(target);
        return;
    }
    // A change of direction starts from the value now shown and takes the full duration again,
    // however short the way back.
    m_animation.stop();
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.start();
}

void EasedValue::setValue(double value)
{
    m_animation.stop();
    m_target = value;
    if (value != m_value) {
        m_value = value;
        emit valueChanged(value);
    }
}

} // namespace fernwake
