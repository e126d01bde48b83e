/*
 * Checks how taps, the callback, the squash and the hover swell of the badge depend on one
 * another. The target scale changes at once and is read straight after a call, while the drawn
 * scale and the release take time and are awaited with waitUntil. The last test goes through mouse
 * and enter/leave events instead of calling tap() and setHovered().
 */
#include "kit/FernwakeBrandBadge.h"

#include "harness/Wait.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace fernwake;
using fernwake::testing::waitUntil;

namespace {

TEST(FernwakeBrandBadge, EveryFifthTapCallsTheCallback)
{
    struct Case {
        int taps;
        int calls;
        int streak;
    };
    // The streak restarts at each call: 14 taps fire at 5 and 10 and leave 4 counted.
    const Case cases[] = {{1, 0, 1}, {4, 0, 4}, {5, 1, 0}, {6, 1, 1}, {10, 2, 0}, {14, 2, 4}, {15, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.taps << " taps");
        int calls = 0;
        FernwakeBrandBadge badge(28, 8, [&calls] { ++calls; });
        for (int i = 0; i < c.taps; ++i)
            badge.tap();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(badge.tapStreak(), c.streak);
    }
}

TEST(FernwakeBrandBadge, CallbackComesBeforeTheRelease)
{
    bool squishedAtCall = false;
    // The callback is needed to construct the badge, before its address exists, so it captures
    // this pointer by reference; the pointer must be set before the fifth tap.
    FernwakeBrandBadge* pointer = nullptr;
    FernwakeBrandBadge badge(28, 8, [&] { squishedAtCall = pointer->isSquished(); });
    pointer = &badge;
    for (int i = 0; i < 5; ++i)
        badge.tap();
    EXPECT_TRUE(squishedAtCall);
}

TEST(FernwakeBrandBadge, WithoutACallbackTapsAreIgnoredButHoverSwells)
{
    FernwakeBrandBadge badge(28, 8, {});
    // Seven taps pass the threshold of five; had they counted, the streak would read 2.
    for (int i = 0; i < 7; ++i)
        badge.tap();
    EXPECT_FALSE(badge.isSquished());
    EXPECT_EQ(badge.tapStreak(), 0);
    badge.setHovered(true);
    EXPECT_EQ(badge.targetDropletScale(), QPointF(1.04, 1.04));
    ASSERT_TRUE(waitUntil([&] { return badge.dropletScale() == QPointF(1.04, 1.04); }));
}

TEST(FernwakeBrandBadge, SquashReleasesToTheHoverSwell)
{
    FernwakeBrandBadge badge(28, 8, [] {});
    badge.setHovered(true);
    badge.tap();
    EXPECT_TRUE(badge.isSquished());
    // The squash takes precedence over the hover swell while both apply.
    EXPECT_EQ(badge.targetDropletScale(), QPointF(1.16, 0.84));
    // The release comes on its own timer; the pointer is still over the badge.
    ASSERT_TRUE(waitUntil([&] { return !badge.isSquished(); }));
    EXPECT_EQ(badge.targetDropletScale(), QPointF(1.04, 1.04));
    ASSERT_TRUE(waitUntil([&] { return badge.dropletScale() == QPointF(1.04, 1.04); }));
}

TEST(FernwakeBrandBadge, PointerTapsAndHover)
{
    int calls = 0;
    FernwakeBrandBadge badge(44, 12, [&calls] { ++calls; });
    badge.show();
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(&badge, Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(calls, 1);
    // A press that ends outside the badge is no tap.
    QTest::mousePress(&badge, Qt::LeftButton, {}, QPoint(22, 22));
    QTest::mouseRelease(&badge, Qt::LeftButton, {}, QPoint(80, 80));
    // The five clicks left the streak at 0, so a counted sixth tap would show as 1.
    EXPECT_EQ(badge.tapStreak(), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&badge, &enter);
    EXPECT_TRUE(badge.isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&badge, &leave);
    EXPECT_FALSE(badge.isHovered());
}

} // namespace
