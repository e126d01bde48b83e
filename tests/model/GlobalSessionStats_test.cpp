/*
 * Checks the ratio of uploaded to fetched bytes and shows that equality looks into the port and
 * the speed history too.
 */
#include "model/GlobalSessionStats.h"

#include <gtest/gtest.h>

using namespace fernwake;

TEST(GlobalSessionStats, SessionRatio)
{
    // With nothing or a negative amount fetched the ratio is 0.0, so there is no division by zero;
    // otherwise 500 / 1000 gives 0.5.
    struct Case {
        qint64 fetched, uploaded;
        double ratio;
    } cases[] = {{0, 5000, 0.0}, {-10, 5000, 0.0}, {1000, 500, 0.5}, {1000, 3000, 3.0}};
    for (const auto& c : cases) {
        GlobalSessionStats s;
        s.totalFetchedBytes = c.fetched;
        s.totalUploadedBytes = c.uploaded;
        EXPECT_DOUBLE_EQ(s.sessionRatio(), c.ratio) << c.fetched << " " << c.uploaded;
    }
}

TEST(GlobalSessionStats, EqualityCoversPortAndHistory)
{
    EXPECT_EQ(GlobalSessionStats{}, GlobalSessionStats{});

    GlobalSessionStats a{true, 8080, 10, 20, 30, 40, 5, 2, {{1, 2}, {3, 4}}};
    GlobalSessionStats b = a;
    EXPECT_EQ(a, b);
    // First the same length with one other value, then one sample more: both must count as
    // different.
    b.speedHistory.last() = SpeedSample{3, 5};
    EXPECT_NE(a, b);
    b = a;
    b.speedHistory.append({0, 0});
    EXPECT_NE(a, b);

    // A port left unset is not the same as port 0.
    GlobalSessionStats none;
    GlobalSessionStats zero;
    zero.apiPort = 0;
    EXPECT_NE(none, zero);
}
