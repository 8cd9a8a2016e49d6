// rs_servo_*: the C face of the paced stream, against the simulator.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capi/CapiTestSupport.h"
#include "motion/SimulatedArmFixture.h"
#include "support/PollUntil.h"

namespace {

using namespace std::chrono_literals;
// Result code for calls that a valid context refuses in its current state, such as send or stats
// with no stream running, a second start, or send after stop.
constexpr int kFailed = 10001;

// The stream's counters keep advancing after start returns, so tests poll them instead of reading
// them once.
class CapiServoConcurrencyTest : public capi_test::CapiSimTest {
protected:
    // Polls the stream's counters until `done` holds (5 s at most).
    template <typename Done>
    RS_SERVO_STATS statsOnce(Done done) {
        RS_SERVO_STATS stats{};
        test_support::pollUntil([&] {
            // Every read inside the poll must succeed, not only the one that ends it.
            EXPECT_EQ(rs_servo_get_stats(rshd, &stats), 0);
            return done(stats);
        });
        // Returns the last counters read, which may not satisfy done if the poll ran out of time,
        // so callers check the fields again.
        return stats;
    }
};

TEST_F(CapiServoConcurrencyTest, RefusalsBeforeAnyStreamRuns) {
    const double q[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};
    RS_SERVO_STATS stats{};
    // Offset by 7 from the fixture's handle so that it names no context, and every call on it
    // gives RS_ERR_NO_CONTEXT.
    const RSHD unknown = static_cast<RSHD>(rshd + 7);
    EXPECT_EQ(rs_servo_start(unknown, 250.0, 0, 0), RS_ERR_NO_CONTEXT);
    EXPECT_EQ(rs_servo_send(unknown, q), RS_ERR_NO_CONTEXT);
    EXPECT_EQ(rs_servo_stop(unknown, 0), RS_ERR_NO_CONTEXT);
    EXPECT_EQ(rs_servo_get_stats(unknown, &stats), RS_ERR_NO_CONTEXT);
    // Argument checks run even with no stream: a rate of 0.0 is refused, and so is a third
    // argument of 1 with a fourth of 0.
    EXPECT_EQ(rs_servo_start(rshd, 0.0, 0, 0), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_servo_start(rshd, 250.0, 1, 0), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_servo_send(rshd, nullptr), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_servo_get_stats(rshd, nullptr), RS_ERR_INVALID_PARAM);
    // With no stream running, send and stats are refused with kFailed, while stop still returns 0.
    EXPECT_EQ(rs_servo_send(rshd, q), kFailed);
    EXPECT_EQ(rs_servo_get_stats(rshd, &stats), kFailed);
    EXPECT_EQ(rs_servo_stop(rshd, 0), 0);
    // None of these refusals sent anything to the simulator.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(CapiServoConcurrencyTest, FollowStreamSendsTheNewestTargetEachPeriod) {
    double q[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};
    ASSERT_EQ(rs_servo_start(rshd, 250.0, 0, 0), 0);
    EXPECT_EQ(rs_servo_start(rshd, 250.0, 0, 0), kFailed) << "one stream per context";
    q[0] += 0.01;
    ASSERT_EQ(rs_servo_send(rshd, q), 0);
    // Wait until at least three points have gone out, so the changed target has had periods in
    // which to be sent.
    const RS_SERVO_STATS stats = statsOnce([](const RS_SERVO_STATS& s) { return s.sent_points >= 3; });
    EXPECT_EQ(rs_servo_stop(rshd, 1), 0);
    EXPECT_GE(stats.sent_points, 3u);
    EXPECT_EQ(stats.refused_points, 0u);
    // The test expects at least one period for every sent point.
    EXPECT_GE(stats.periods, stats.sent_points);
    // Code 22 requests are the moves: the last one must be in tracking mode and carry the changed
    // first joint, showing that the newest target is what gets sent.
    const auto moves = sim.requests(22);
    ASSERT_GE(moves.size(), 3u);
    const motion_test::DecodedMove last = motion_test::decodeMove(moves.back());
    EXPECT_EQ(last.profile.subMoveMode, movri_robot_namespace::TRACKING);
    EXPECT_NEAR(last.waypoints.at(0).jointpos[0], q[0], 1e-12);
    EXPECT_EQ(rs_servo_send(rshd, q), kFailed) << "stopped";
}

TEST_F(CapiServoConcurrencyTest, BufferedStreamEntersAndLeavesTheCanbusMode) {
    // A third argument of 1 with a fourth argument of 4 starts the buffered form, unlike the
    // follow stream above.
    ASSERT_EQ(rs_servo_start(rshd, 250.0, 1, 4), 0);
    const RS_SERVO_STATS stats = statsOnce([](const RS_SERVO_STATS& s) { return s.periods >= 2; });
    EXPECT_GE(stats.periods, 2u);
    EXPECT_EQ(rs_servo_stop(rshd, 0), 0);
    // Exactly one request each of code 75 and code 76, however many periods ran.
    ASSERT_EQ(sim.requests(75).size(), 1u);
    EXPECT_EQ(sim.requests(76).size(), 1u);
    EXPECT_GE(sim.requests(15).size(), 1u) << "the fill is read from the diagnosis";
}

}  // namespace
