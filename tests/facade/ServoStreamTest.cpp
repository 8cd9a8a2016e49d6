// The paced stream against the simulated arm on a clock the test drives: the
// schedule stays on its grid (late and missed periods counted, never drifting),
// follow targets reach the arm, and the buffered mode keeps the controller's
// buffer near its target fill and reports the gap when it runs dry.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "arm/SimArmStream.h"
#include "facade/FacadeTestSupport.h"
#include "support/PollUntil.h"
#include "verivovarov7/ServoStream.h"

namespace {

using namespace std::chrono_literals;
using motion_test::kHomeJoints;

constexpr auto kPeriod = 4ms;  // 250 Hz, also the simulated bus period

// Time moves only when the stream sleeps: to the deadline, plus the lateness
// the test scripts for that sleep. The simulated bus runs the periods that
// passed, so the controller's buffer drains in step with the stream.
class FakeClock : public ServoClock {
public:
    explicit FakeClock(robot_sim::SimArmStream* bus) : m_bus(bus) {}
    time_point now() override { return m_now; }
    void sleepUntil(time_point deadline) override {
        ++m_sleeps;
        const auto extra = m_lateness.count(m_sleeps) ? m_lateness[m_sleeps] : 0ns;
        m_now = std::max(m_now, deadline) + extra;
        if (m_bus != nullptr) {
            const auto periods = (m_now - m_busTime) / kPeriod;
            m_bus->advance(static_cast<int>(periods));
            m_busTime += kPeriod * periods;
        }
    }
    int sleeps() const { return m_sleeps; }
    // Work that takes time outside a sleep (a slow target source).
    void spend(std::chrono::nanoseconds duration) { m_now += duration; }
    // The `sleep`th sleep (from 1) wakes this much after its deadline.
    void lateOn(int sleep, std::chrono::nanoseconds by) { m_lateness[sleep] = by; }

private:
    robot_sim::SimArmStream* m_bus;
    time_point m_now{};
    time_point m_busTime{};
    int m_sleeps = 0;
    std::map<int, std::chrono::nanoseconds> m_lateness;
};

class ServoStreamTest : public facade_test::SimulatedFacadeTest {
protected:
    void SetUp() override {
        facade_test::SimulatedFacadeTest::SetUp();
        bus = std::make_unique<robot_sim::SimArmStream>(
            sim, motion(), robot_sim::SimStreamOptions{1.0, kPeriod, 64, /*manualClock*/ true});
        clock = std::make_shared<FakeClock>(bus.get());
    }

    // Joint 1 turning at `speed` rad/s from home.
    static bool ramp(double speed, double time, double* q) {
        std::copy(kHomeJoints, kHomeJoints + 6, q);
        q[0] += speed * time;
        return true;
    }

    std::unique_ptr<robot_sim::SimArmStream> bus;
    std::shared_ptr<FakeClock> clock;
};

TEST_F(ServoStreamTest, FollowStreamKeepsItsScheduleAndCountsLateAndMissedPeriods) {
    clock->lateOn(3, 3ms);  // late: more than half a period
    clock->lateOn(5, 1ms);  // on time enough
    clock->lateOn(6, 9ms);  // two periods missed
    std::vector<double> times;
    ServoStream stream(facade, {250.0, ServoMode::Follow}, clock);
    ASSERT_EQ(stream.run(
                  [&](double t, double* q) {
                      times.push_back(t);
                      return ramp(0.2, t, q);
                  },
                  10),
              0);
    // Deadlines every 4 ms; after the 9 ms lateness the stream goes on at the
    // deadline it is in (32 ms), not 9 ms behind.
    const std::vector<double> expected = {0.000, 0.004, 0.008, 0.012, 0.016, 0.020, 0.032, 0.036, 0.040, 0.044};
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << "period " << i;
    const ServoStreamStats stats = stream.stats();
    EXPECT_EQ(stats.periods, 10u);
    EXPECT_EQ(stats.latePeriods, 2u);
    EXPECT_EQ(stats.skippedPeriods, 2u);
    EXPECT_NEAR(stats.maxLateness, 0.009, 1e-9);
    EXPECT_EQ(stats.sentPoints, 10u);
    EXPECT_EQ(stats.refusedPoints, 0u);
    ASSERT_TRUE(bus->state().followTarget.has_value());
    EXPECT_NEAR(bus->state().followTarget->at(0), kHomeJoints[0] + 0.2 * 0.044, 1e-9) << "the newest target";
}

// Lateness is taken when the request goes out: a source slower than half a
// period makes its period late, a wake-up on time notwithstanding; the
// schedule stays on its grid.
TEST_F(ServoStreamTest, FollowPeriodIsLateWhenItsTargetGoesOutLate) {
    const std::map<int, std::chrono::nanoseconds> slowSource = {{2, 3ms}, {4, 1ms}, {6, 2500us}};
    std::vector<double> times;
    ServoStream stream(facade, {250.0, ServoMode::Follow}, clock);
    ASSERT_EQ(stream.run(
                  [&](double t, double* q) {
                      const auto slow = slowSource.find(static_cast<int>(times.size()));
                      if (slow != slowSource.end()) clock->spend(slow->second);
                      times.push_back(t);
                      return ramp(0.2, t, q);
                  },
                  8),
              0);
    const std::vector<double> expected = {0.000, 0.004, 0.008, 0.012, 0.016, 0.020, 0.024, 0.028};
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << "period " << i;
    const ServoStreamStats stats = stream.stats();
    EXPECT_EQ(stats.latePeriods, 2u);
    EXPECT_EQ(stats.skippedPeriods, 0u);
    EXPECT_NEAR(stats.maxLateness, 0.003, 1e-9);
    EXPECT_EQ(stats.sentPoints, 8u);
}

TEST_F(ServoStreamTest, FollowTargetsRefusedByTheControllerAreCounted) {
    ServoStream stream(facade, {250.0, ServoMode::Follow}, clock);
    // From the fourth period on the target lies outside the joint range.
    ASSERT_EQ(stream.run([&](double t, double* q) { return ramp(t > 0.010 ? 400.0 : 0.1, t, q); }, 6), 0);
    const ServoStreamStats stats = stream.stats();
    EXPECT_EQ(stats.sentPoints, 3u);
    EXPECT_EQ(stats.refusedPoints, 3u);
    EXPECT_EQ(stats.lastError, 10023);
}

TEST_F(ServoStreamTest, BufferedStreamKeepsTheFillNearTheTargetAndReportsTheGap) {
    constexpr int kTargetFill = 6;
    ServoStreamOptions options{250.0, ServoMode::Buffered, kTargetFill, /*fillCheckPeriods*/ 5};
    ServoStream stream(facade, options, clock);
    std::vector<int> fills;
    ASSERT_EQ(stream.run(
                  [&](double t, double* q) {
                      fills.push_back(bus->state().bufferFill);
                      return ramp(0.5, t, q);
                  },
                  50),
              0);
    ServoStreamStats stats = stream.stats();
    EXPECT_EQ(stats.underruns, 0u);
    EXPECT_EQ(stats.refusedPoints, 0u);
    EXPECT_EQ(stats.bufferCapacity, 64);
    EXPECT_GE(stats.bufferFill, kTargetFill - 1);
    EXPECT_LE(stats.bufferFill, kTargetFill);
    for (size_t i = kTargetFill; i < fills.size(); ++i) {
        EXPECT_GE(fills[i], kTargetFill - 1) << "point " << i;
        EXPECT_LE(fills[i], kTargetFill) << "point " << i;
    }
    EXPECT_EQ(bus->state().interruptions, 0);
    EXPECT_TRUE(bus->state().leaving) << "stop leaves the mode; the bus still holds points to take";

    // A stall of twenty periods: the buffer runs dry, the stream says so and refills.
    bus->advance(kTargetFill);
    const double resume = static_cast<double>(stats.sentPoints) * 0.004;  // where the arm stands
    ServoStream stalled(facade, options, clock);
    clock->lateOn(clock->sleeps() + 21, 80ms);
    ASSERT_EQ(stalled.run([&](double t, double* q) { return ramp(0.5, resume + t, q); }, 60), 0);
    stats = stalled.stats();
    EXPECT_EQ(stats.underruns, 1u);
    EXPECT_EQ(stats.skippedPeriods, 20u);
    EXPECT_EQ(stats.refusedPoints, 0u) << "the stream went on from the point the arm holds";
    EXPECT_EQ(bus->state().interruptions, 1);
}

#ifdef __linux__
// The calling thread's timer slack (ns) and fair-scheduler slice (ns; 0 on a
// kernel without slices of its own).
struct ThreadTiming {
    long slack = 0;
    uint64_t slice = 0;
    bool operator==(const ThreadTiming& other) const { return slack == other.slack && slice == other.slice; }
};

struct SchedAttr {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
};

ThreadTiming threadTiming() {
    SchedAttr attr{};
    ThreadTiming timing;
    timing.slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof(attr), 0) == 0) timing.slice = attr.runtime;
    return timing;
}

void setThreadTiming(const ThreadTiming& timing) {
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(timing.slack), 0, 0, 0);
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof(attr), 0) != 0) return;
    attr.size = sizeof(attr);
    attr.runtime = timing.slice;
    syscall(SYS_sched_setattr, 0, &attr, 0);
}

// While a stream runs, its thread wakes at the deadline (1 ns timer slack) and
// preempts a busy core's task at once (a 100 us slice); run() hands the
// caller's thread back with its own settings, whatever they were.
TEST_F(ServoStreamTest, RunTightensTheThreadTimingAndRestoresTheCallers) {
    const ThreadTiming original = threadTiming();
    if (original.slice == 0) GTEST_SKIP() << "this kernel gives threads no slices of their own";
    struct Case {
        ThreadTiming caller;
        ThreadTiming whileStreaming;
    };
    const Case cases[] = {
        {{200000, 2000000}, {1, 100000}},  // both looser than the stream's: tightened
        {{1, 100000}, {1, 100000}},        // already as tight: left alone
    };
    for (const Case& c : cases) {
        setThreadTiming(c.caller);
        ASSERT_TRUE(threadTiming() == c.caller) << "the test cannot set up the caller's thread";
        std::vector<ThreadTiming> inside;
        ServoStream stream(facade, {250.0, ServoMode::Follow}, clock);
        ASSERT_EQ(stream.run(
                      [&](double t, double* q) {
                          inside.push_back(threadTiming());
                          return ramp(0.1, t, q);
                      },
                      3),
                  0);
        const ThreadTiming after = threadTiming();
        setThreadTiming(original);
        ASSERT_EQ(inside.size(), 3u);
        for (const ThreadTiming& timing : inside) {
            EXPECT_EQ(timing.slack, c.whileStreaming.slack);
            EXPECT_EQ(timing.slice, c.whileStreaming.slice);
        }
        EXPECT_EQ(after.slack, c.caller.slack) << "the caller's slack is back";
        EXPECT_EQ(after.slice, c.caller.slice) << "the caller's slice is back";
    }
}
#endif

// The stream's own thread beside the caller's sends (also run under ThreadSanitizer).
class ServoStreamConcurrencyTest : public ServoStreamTest {};

TEST_F(ServoStreamConcurrencyTest, SendFeedsTheStreamOnItsOwnThread) {
    ServoStream stream(facade, {250.0, ServoMode::Follow}, ServoClock::steady());
    double q[6];
    ramp(0.0, 0.0, q);
    q[0] += 0.05;
    EXPECT_EQ(stream.send(nullptr), 10002);
    ASSERT_EQ(stream.start(), 0);
    EXPECT_EQ(stream.start(), 10001) << "one stream at a time";
    ASSERT_EQ(stream.send(q), 0);
    test_support::pollUntil([&] { return stream.stats().sentPoints >= 3; });
    EXPECT_EQ(stream.stop(/*halt*/ true), 0);
    EXPECT_FALSE(stream.running());
    EXPECT_GE(stream.stats().sentPoints, 3u);
    EXPECT_FALSE(bus->state().following) << "the halt ended the following";
}

}  // namespace
