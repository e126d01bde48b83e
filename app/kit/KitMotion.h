#pragma once

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace fernwake {

// The design's named curves: ease-out and ease-in-out as the platform's cubic timing curves.
QEasingCurve kitEaseOut();
QEasingCurve kitEaseInOut();

// A spring given as the design gives it: response (seconds per oscillation of the undamped spring) and
// damping fraction (1 is critical). On unit mass: stiffness (2π / response)², damping 4π · fraction / response.
struct SpringParameters {
    double response = 0.5;
    double dampingFraction = 0.825;

    double stiffness() const;
    double damping() const;
};

struct SpringState {
    double value = 0;
    double velocity = 0;
};

// Advances a damped spring pulling `state` towards `target` by `seconds`, in small fixed substeps so
// large animation-clock steps stay stable.
SpringState stepSpring(SpringState state, double target, SpringParameters spring, double seconds);
// How long a spring released at rest at `from` takes until it stays within `tolerance` of `to` (as a
// fraction of the distance), simulated on the same stepping as the animator.
double springSettlingTime(SpringParameters spring, double from, double to, double tolerance);
// Distance below which a running spring counts as settled, as a fraction of its travel.
inline constexpr double springRestTolerance = 0.001;

// Switches every kit animation off (values jump to their targets) or on. The gallery and the tests
// render final states with it; the application leaves animations on.
struct KitAnimations {
    KitAnimations() = delete;
    static bool enabled();
    static void setEnabled(bool enabled);
};

// One animated value driven by a damped spring, stepped by Qt's animation clock.
class SpringAnimator : public QObject {
    Q_OBJECT
public:
    explicit SpringAnimator(double value, QObject* parent = nullptr);
    ~SpringAnimator() override;

    double value() const { return m_state.value; }
    double velocity() const { return m_state.velocity; }
    double target() const { return m_target; }
    bool isRunning() const;

    // Springs from the current value and velocity towards `target`: a new target mid-flight keeps the
    // velocity, as the platform's springs do.
    void animateTo(double target, SpringParameters spring);
    // Jumps to `value` at rest.
    void setValue(double value);
    // Advances by `seconds` outside the animation clock (tests step the spring by hand).
    void advance(double seconds);

signals:
    void valueChanged(double value);
    void settled();

private:
    class Clock;
    friend class Clock;
    void tick(int milliseconds);

    SpringState m_state;
    double m_target = 0;
    double m_travel = 0;
    SpringParameters m_spring;
    Clock* m_clock = nullptr;
    int m_lastMilliseconds = 0;
};

// A value eased between 0 and 1 over a fixed duration on a named curve: the pressed look of the
// buttons (0.13 s ease-out) and the chip's selection (0.14 s ease-in-out).
class EasedValue : public QObject {
    Q_OBJECT
public:
    EasedValue(double value, int durationMs, QEasingCurve curve, QObject* parent = nullptr);

    double value() const { return m_value; }
    double target() const { return m_target; }
    void animateTo(double target);
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    QVariantAnimation m_animation;
    double m_value = 0;
    double m_target = 0;
};

} // namespace fernwake
