#include "kit/KitMotion.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace fernwake;

namespace {

// Time until an underdamped spring's envelope falls under `tolerance` of its travel.
double envelopeTime(SpringParameters spring, double tolerance)
{
    const double omega = 2 * M_PI / spring.response;
    const double zeta = spring.dampingFraction;
    const double factor = zeta < 1 ? 1 / std::sqrt(1 - zeta * zeta) : 1;
    return std::log(factor / tolerance) / (zeta * omega);
}

TEST(KitMotion, SpringConstantsFollowResponseAndDampingFraction)
{
    const SpringParameters spring{0.26, 0.6};
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * M_PI / 0.26, 2), 1e-9);
    EXPECT_NEAR(spring.damping(), 4 * M_PI * 0.6 / 0.26, 1e-9);
}

TEST(KitMotion, SpringSettlingTimes)
{
    struct Case {
        const char* name;
        SpringParameters spring;
    };
    // The badge's three springs, then a critically damped and an overdamped one.
    const Case cases[] = {
        {"hover", {0.26, 0.6}},
        {"squash", {0.22, 0.42}},
        {"release", {0.34, 0.5}},
        {"critical", {0.3, 1.0}},
        {"overdamped", {0.3, 1.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double settle = springSettlingTime(c.spring, 1, 1.04, springRestTolerance);
        if (c.spring.dampingFraction < 1) {
            const double envelope = envelopeTime(c.spring, springRestTolerance);
            EXPECT_LE(settle, envelope + 0.002);
            EXPECT_GE(settle, envelope * 0.6);
        } else {
            // No overshoot: it settles, and more damping settles more slowly.
            EXPECT_GT(settle, 0.1);
            EXPECT_LT(settle, 3);
        }
        // Settling does not depend on how far the spring travels.
        EXPECT_NEAR(springSettlingTime(c.spring, 0, 100, springRestTolerance), settle, 0.002);
    }
    EXPECT_GT(springSettlingTime({0.3, 1.6}, 0, 1, 0.001), springSettlingTime({0.3, 1.0}, 0, 1, 0.001));
}

TEST(KitMotion, SpringStepsAreExactWhateverTheirLength)
{
    const SpringParameters spring{0.22, 0.42};
    SpringState fine{1, 0};
    for (int i = 0; i < 100; ++i)
        fine = stepSpring(fine, 1.16, spring, 0.001);
    const SpringState coarse = stepSpring({1, 0}, 1.16, spring, 0.1);
    EXPECT_NEAR(fine.value, coarse.value, 1e-9);
    EXPECT_NEAR(fine.velocity, coarse.velocity, 1e-7);
    // An underdamped squash overshoots its target before it settles.
    double peak = 1;
    SpringState state{1, 0};
    for (int i = 0; i < 500; ++i) {
        state = stepSpring(state, 1.16, spring, 0.001);
        peak = std::max(peak, state.value);
    }
    EXPECT_GT(peak, 1.16);
    // A stalled clock (one huge step) lands on the target instead of blowing up.
    EXPECT_NEAR(stepSpring({1, 50}, 2, spring, 30).value, 2, 1e-9);
}

TEST(KitMotion, AnimatorSettlesOnTheAnimationClock)
{
    SpringAnimator animator(1);
    QSignalSpy settled(&animator, &SpringAnimator::settled);
    animator.animateTo(1.04, {0.26, 0.6});
    EXPECT_TRUE(animator.isRunning());
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(animator.value(), 1.04);
    EXPECT_FALSE(animator.isRunning());

    // A new target mid-flight keeps the velocity.
    animator.animateTo(2, {0.3, 0.5});
    animator.advance(0.05);
    const double velocity = animator.velocity();
    EXPECT_GT(velocity, 0);
    animator.animateTo(0, {0.3, 0.5});
    EXPECT_EQ(animator.velocity(), velocity);
    animator.setValue(0.5);
    EXPECT_EQ(animator.velocity(), 0);
    EXPECT_FALSE(animator.isRunning());
}

TEST(KitMotion, AnimationsOffJumpToTheTarget)
{
    KitAnimations::setEnabled(false);
    SpringAnimator spring(0);
    spring.animateTo(3, {0.3, 0.5});
    EXPECT_EQ(spring.value(), 3);
    EasedValue eased(0, 130, kitEaseOut());
    eased.animateTo(1);
    EXPECT_EQ(eased.value(), 1);
    KitAnimations::setEnabled(true);
}

TEST(KitMotion, EasedValueRunsItsCurve)
{
    EasedValue eased(0, 130, kitEaseOut());
    QSignalSpy changed(&eased, &EasedValue::valueChanged);
    eased.animateTo(1);
    EXPECT_EQ(eased.target(), 1);
    // Wait on the value reaching its end, with a generous safety limit.
    for (int i = 0; i < 100 && eased.value() != 1; ++i)
        changed.wait(100);
    EXPECT_EQ(eased.value(), 1);
    EXPECT_GE(changed.count(), 2);
    // Ease-out runs fast first: a quarter of the time covers more than a quarter of the way.
    EXPECT_GT(kitEaseOut().valueForProgress(0.25), 0.3);
    EXPECT_NEAR(kitEaseInOut().valueForProgress(0.5), 0.5, 0.01);
    EXPECT_LT(kitEaseInOut().valueForProgress(0.1), 0.1);
}

} // namespace
