#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace fernwake::testing {

// Generous on purpose: the limit only keeps a broken test or scene from hanging, it never paces one.
inline constexpr std::chrono::milliseconds kWaitLimit{60000};

// The one wait of the tests, benchmarks and scene programs: runs the event loop (posted deletions
// included, which a loop nested outside exec() would otherwise hold back) until `condition` holds.
// Fails with what it waited for and how long once `limit` has passed and the condition still does not
// hold; EXPECT_TRUE/ASSERT_TRUE print that message.
::testing::AssertionResult waitUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds limit = kWaitLimit, std::string_view what = "the condition");

} // namespace fernwake::testing
