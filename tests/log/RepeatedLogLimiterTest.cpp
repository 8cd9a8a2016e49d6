// Coalescing of repeated log lines: the first line of a key, then at most one
// per interval carrying the count of those left out, keys apart.

#include "log/RepeatedLogLimiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestLogCapture.h"

using namespace verivovarov7::detail;

namespace {

using Clock = RepeatedLogLimiter::Clock;
using Ms = std::chrono::milliseconds;

Clock::time_point at(int ms) { return Clock::time_point(Ms(ms)); }

TEST(RepeatedLogLimiter, FirstLineThenOnePerIntervalWithTheCountLeftOut) {
    struct Step {
        int key;
        int atMs;
        bool logged;
        uint64_t suppressed;  // looked at only when logged
    };
    const Step steps[] = {
        {1, 0, true, 0},       // first of key 1
        {1, 1, false, 0},
        {1, 999, false, 0},    // still inside the interval
        {2, 999, true, 0},     // another key has a state of its own
        {1, 1000, true, 2},    // a full interval after the last line written
        {1, 1500, false, 0},
        {2, 1500, false, 0},
        {1, 1999, false, 0},
        {1, 2000, true, 2},
        {2, 2000, true, 1},
        {1, 9000, true, 0},    // after a quiet spell: nothing was left out
    };
    RepeatedLogLimiter limiter(Ms(1000));
    for (const Step& step : steps) {
        SCOPED_TRACE("key " + std::to_string(step.key) + " at " + std::to_string(step.atMs) + " ms");
        uint64_t suppressed = 12345;
        EXPECT_EQ(limiter.shouldLog(step.key, at(step.atMs), suppressed), step.logged);
        if (step.logged) {
            EXPECT_EQ(suppressed, step.suppressed);
        }
    }
}

TEST(RepeatedLogLimiter, LogWritesTheLineWithTheCountAtItsOwnClock) {
    test_support::LogCapture log;
    int nowMs = 0;
    RepeatedLogLimiter limiter(Ms(1000), [&nowMs] { return at(nowMs); });
    for (int i = 0; i < 500; ++i) {
        limiter.log(7, 3, "sdk log: bad frame %d.", i);
    }
    nowMs = 1000;
    for (int i = 500; i < 600; ++i) {
        limiter.log(7, 3, "sdk log: bad frame %d.", i);
    }
    const std::vector<test_support::LogCapture::Line> expected = {
        {3, "sdk log: bad frame 0."},
        {3, "sdk log: bad frame 500. (499 similar lines left out)"},
    };
    EXPECT_EQ(log.lines(), expected);

    // A line at the length limit still carries its count.
    nowMs = 2000;
    const std::string longText(5000, 'x');
    limiter.log(7, 3, "%s", longText.c_str());
    const std::string last = log.lines().back().second;
    const std::string suffix = " (99 similar lines left out)";
    ASSERT_GT(last.size(), suffix.size());
    EXPECT_EQ(last.substr(last.size() - suffix.size()), suffix);
    EXPECT_LT(last.size(), static_cast<size_t>(RobotLogPrint::kBufferSize));
}

}  // namespace
