/*
 * Checks the resident-set reading twice: the parser on fixed status texts, then the live figures
 * for this process and for ids that must give no value.
 */
#include "platform/MemoryFootprint.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace fernwake;

TEST(MemoryFootprint, ResidentSizeFromStatusText)
{
    // A zero figure is a value; a missing or wordy VmRSS line is none. 12345 kB must give 12345 *
    // 1024 = 12641280 bytes.
    struct Case {
        const char* text;
        std::optional<qint64> bytes;
    } cases[] = {
        {"Name:\tx\nVmPeak:\t  9000 kB\nVmRSS:\t   12345 kB\nRssAnon:\t 100 kB\n", 12345LL * 1024},
        {"VmRSS:\t0 kB\n", 0},
        {"Name:\tzombie\nState:\tZ (zombie)\n", std::nullopt},
        {"VmRSS:\tlots kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryFootprint::residentBytesFromStatus(c.text), c.bytes) << c.text;
}

TEST(MemoryFootprint, OwnAndOtherProcesses)
{
    const auto self = MemoryFootprint::residentBytesOfSelf();
    ASSERT_TRUE(self);
    EXPECT_GT(*self, 1024 * 1024);
    const auto byPid = MemoryFootprint::residentBytesOfProcess(::getpid());
    ASSERT_TRUE(byPid);
    EXPECT_GT(*byPid, 0);
    EXPECT_EQ(MemoryFootprint::residentBytesOfProcess(0), std::nullopt);
    EXPECT_EQ(MemoryFootprint::residentBytesOfProcess(-1), std::nullopt);
    // This lies above the highest process id Linux hands out.
    EXPECT_EQ(MemoryFootprint::residentBytesOfProcess(0x3fffffff), std::nullopt);
}
