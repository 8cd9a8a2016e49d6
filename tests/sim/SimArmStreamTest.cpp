// Streamed motion of the simulated arm through the library: the CAN-bus
// position buffer (fill, refusals, running dry, leaving) on a bus clock the
// test advances by hand, and follow mode tracking its newest target within
// the joint limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arm/SimArmStream.h"
#include "viewer/SimViewer.h"
#include "motion/SimulatedArmFixture.h"
#include "support/PollUntil.h"

namespace {

using motion_test::kHomeJoints;
using movri_robot_namespace::RobotDiagnosis;
using movri_robot_namespace::RobotEventInfo;
using movri_robot_namespace::wayPoint_S;
using namespace std::chrono_literals;

constexpr int kRefused = 10023;
constexpr int kCapacity = 8;
constexpr double kStep = 0.01;  // rad per point on joint 1: within the joint speed for a 4 ms bus period
constexpr double kJump = 0.05;  // rad: more than the joint speed allows in one bus period

struct Step {
    enum Op { Points, Jump, OutOfRange, Tick, Leave } op;
    int count = 1;       // points sent in one request, or bus periods
    int expected = 0;    // the library's result (sending and leaving)
};

struct BufferCase {
    const char* name;
    std::vector<Step> steps;
    int fill;                  // macTargetPosDataSize at the end
    int warning;               // macDataInterruptWarning: interruptions so far
    double joint1Offset;       // where joint 1 stands, from home (rad)
    bool stillInMode;
    const char* logged;        // part of the simulator's refusal line; "" when nothing is refused
};

std::ostream& operator<<(std::ostream& out, const BufferCase& c) { return out << c.name; }

class SimArmStreamTest : public motion_test::SimulatedArmTest {
protected:
    virtual robot_sim::SimStreamOptions streamOptions() const {
        return robot_sim::SimStreamOptions{1.0, 4000us, kCapacity, /*manualClock*/ true};
    }

    void SetUp() override {
        motion_test::SimulatedArmTest::SetUp();
        stream = std::make_unique<robot_sim::SimArmStream>(sim, motion(), streamOptions());
        core.robotServiceRegisterRobotEventInfoCallbackService(
            [](const RobotEventInfo* event, void* user) {
                auto* self = static_cast<SimArmStreamTest*>(user);
                std::lock_guard<std::mutex> lock(self->eventsMutex);
                self->events.push_back(*event);
            },
            this);
    }
    void TearDown() override {
        core.robotServiceRegisterRobotEventInfoCallbackService(nullptr, nullptr);
        motion_test::SimulatedArmTest::TearDown();
        // The delivery thread wrote them under the lock: taken here, they are ours to release.
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.clear();
    }

    // Points continuing from the last one sent, `kStep` apart on joint 1.
    int sendPoints(int count, double extra = 0.0) {
        std::vector<wayPoint_S> points;
        for (int i = 0; i < count; ++i) {
            lastOffset += kStep;
            points.push_back(homeWithJoint1(lastOffset + extra));
        }
        const int result = service.setRobotPosData2Canbus(points);
        if (result != 0) lastOffset -= kStep * count;
        return result;
    }

    static wayPoint_S homeWithJoint1(double offset) {
        double q[6];
        std::copy(kHomeJoints, kHomeJoints + 6, q);
        q[0] += offset;
        wayPoint_S wp{};
        RobotUtilService::robotFk(q, 6, wp);
        std::copy(q, q + 6, wp.jointpos);
        return wp;
    }

    int run(const Step& step) {
        switch (step.op) {
            case Step::Points:
                return sendPoints(step.count);
            case Step::Jump:
                return sendPoints(1, kJump);
            case Step::OutOfRange:
                return service.setRobotPosData2Canbus({homeWithJoint1(3.2 - kHomeJoints[0])});
            case Step::Tick:
                stream->advance(step.count);
                return 0;
            case Step::Leave:
                return service.leaveTcp2CanbusMode();
        }
        return -1;
    }

    std::vector<RobotEventInfo> interruptionEvents() {
        // The event travels through the connection and the delivery thread.
        sim.sendEvent({9999, 0, "marker"});
        test_support::pollUntil([&] {
            std::lock_guard<std::mutex> lock(eventsMutex);
            return !events.empty() && events.back().eventType == 9999;
        });
        std::lock_guard<std::mutex> lock(eventsMutex);
        std::vector<RobotEventInfo> out;
        for (const auto& e : events) {
            if (e.eventType == robot_sim::SimArmStream::kDataInterruptEvent) out.push_back(e);
        }
        return out;
    }

    std::unique_ptr<robot_sim::SimArmStream> stream;
    double lastOffset = 0.0;
    std::mutex eventsMutex;
    std::vector<RobotEventInfo> events;
};

class CanbusBufferTest : public SimArmStreamTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(CanbusBufferTest, FillRefusalsAndInterruptions) {
    const BufferCase& c = GetParam();
    ASSERT_EQ(service.enterTcp2CanbusMode(), 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        EXPECT_EQ(run(c.steps[i]), c.steps[i].expected) << "step " << i + 1;
    }

    RobotDiagnosis diagnosis{};
    ASSERT_EQ(core.getRobotDiagnosisInfo(diagnosis), 0);
    EXPECT_EQ(diagnosis.macTargetPosBufferSize, kCapacity);
    EXPECT_EQ(diagnosis.macTargetPosDataSize, c.fill);
    EXPECT_EQ(diagnosis.macDataInterruptWarning, c.warning);
    const std::vector<RobotEventInfo> reported = interruptionEvents();
    ASSERT_EQ(reported.size(), static_cast<size_t>(c.warning)) << "one event per interruption";
    for (size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(reported[i].eventCode, static_cast<int>(i + 1));
    EXPECT_NEAR(armJoints()[0], kHomeJoints[0] + c.joint1Offset, 1e-9);
    for (int j = 1; j < 6; ++j) EXPECT_NEAR(armJoints()[j], kHomeJoints[j], 1e-12);
    EXPECT_EQ(stream->state().canbusMode, c.stillInMode);

    const std::vector<std::string> log = sim.logLines();
    if (c.logged[0] == '\0') {
        EXPECT_TRUE(log.empty()) << log.back();
    } else {
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(c.logged), std::string::npos) << log.back();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanbusBufferTest,
    ::testing::Values(
        // One point sent per bus period on top of two ahead: the fill stays at two.
        BufferCase{"SteadyStream",
                   {{Step::Points, 2}, {Step::Points}, {Step::Tick}, {Step::Points}, {Step::Tick},
                    {Step::Points}, {Step::Tick}, {Step::Points}, {Step::Tick}},
                   2, 0, 4 * kStep, true, ""},
        BufferCase{"BurstFillsTheBuffer",
                   {{Step::Points, kCapacity}, {Step::Points, 1, kRefused}, {Step::Tick, 3}},
                   kCapacity - 3, 0, 3 * kStep, true, "position buffer full (8 of 8)"},
        // Two gaps: the arm holds the last point each time, one interruption each.
        BufferCase{"GapEmptiesTheBuffer",
                   {{Step::Points, 3}, {Step::Tick, 6}, {Step::Points, 2}, {Step::Tick, 1}, {Step::Tick, 4}},
                   0, 2, 5 * kStep, true, ""},
        BufferCase{"TooFastPointIsRefused",
                   {{Step::Points, 1}, {Step::Jump, 1, kRefused}, {Step::Points, 1}, {Step::Tick, 1}},
                   1, 0, kStep, true, "more than the joint speed allows"},
        BufferCase{"OutOfRangePointIsRefused",
                   {{Step::Points, 2}, {Step::OutOfRange, 1, kRefused}, {Step::Tick, 1}},
                   1, 0, kStep, true, "outside"},
        // Leaving lets the arm take what is buffered, refuses more, then ends the mode quietly.
        BufferCase{"LeavingMidStreamDrainsTheBuffer",
                   {{Step::Points, 5}, {Step::Tick, 2}, {Step::Leave}, {Step::Points, 1, kRefused}, {Step::Tick, 3},
                    {Step::Tick, 5}},
                   0, 0, 5 * kStep, false, "not in Tcp2Canbus mode"}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

TEST_F(SimArmStreamTest, StopDiscardsTheBufferAndTheArmHolds) {
    ASSERT_EQ(service.enterTcp2CanbusMode(), 0);
    ASSERT_EQ(sendPoints(5), 0);
    stream->advance(2);
    EXPECT_NE(robot_sim::simViewerSnapshot(sim, &motion(), stream.get()).find(R"("kind":"CAN bus")"),
              std::string::npos);
    EXPECT_EQ(endingWithin([&] { return service.robotMoveFastStop(); }), 0);
    stream->advance(5);
    EXPECT_EQ(stream->state().bufferFill, 0);
    EXPECT_EQ(stream->state().interruptions, 0);
    EXPECT_NEAR(armJoints()[0], kHomeJoints[0] + 2 * kStep, 1e-9);
    EXPECT_TRUE(stream->state().canbusMode) << "a stop keeps the mode";
}

TEST_F(SimArmStreamTest, BusSettingsComeFromTheControlPort) {
    EXPECT_EQ(sim.executeControlLine("stream-buffer-capacity 32"), "ok");
    EXPECT_EQ(sim.executeControlLine("stream-bus-period 2.5"), "ok");
    EXPECT_EQ(sim.executeControlLine("stream-buffer-capacity 0"), "error bad arguments for stream-buffer-capacity");
    EXPECT_EQ(sim.executeControlLine("stream-bus-period x"), "error bad arguments for stream-bus-period");
    EXPECT_EQ(sim.executeControlLine("stream-state"),
              "ok following 0 canbus 0 leaving 0 fill 0 capacity 32 interruptions 0 bus-period-us 2500");
    RobotDiagnosis diagnosis{};
    ASSERT_EQ(core.getRobotDiagnosisInfo(diagnosis), 0);
    EXPECT_EQ(diagnosis.macTargetPosBufferSize, 32);
}

// Follow mode: the arm moves toward the newest target no faster than the
// move's joint speed, and a new target mid-way turns it without a stop.
TEST_F(SimArmStreamTest, FollowModeTracksTheNewestTargetWithinTheJointLimits) {
    constexpr double kSpeed = 0.5;           // rad/s
    constexpr double kAcceleration = 5.0;    // rad/s^2
    constexpr double kPeriod = 0.004;        // s
    movri_robot_namespace::JointVelcAccParam velocity{}, acceleration{};
    std::fill(velocity.jointPara, velocity.jointPara + 6, kSpeed);
    std::fill(acceleration.jointPara, acceleration.jointPara + 6, kAcceleration);
    ASSERT_EQ(RobotMoveService::setMoveJointMaxVelc(velocity), 0);
    ASSERT_EQ(RobotMoveService::setMoveJointMaxAcc(acceleration), 0);

    wayPoint_S far = homeWithJoint1(0.3);
    ASSERT_EQ(service.robotFollowModeJointMove(far), 0);
    EXPECT_TRUE(stream->state().following);
    double previous = armJoints()[0], previousSpeed = 0.0, fastest = 0.0, harshest = 0.0;
    auto stepAndMeasure = [&](int periods) {
        for (int i = 0; i < periods; ++i) {
            stream->advance(1);
            const double now = armJoints()[0];
            const double speed = (now - previous) / kPeriod;
            fastest = std::max(fastest, std::abs(speed));
            harshest = std::max(harshest, std::abs(speed - previousSpeed) / kPeriod);
            previous = now;
            previousSpeed = speed;
        }
    };
    stepAndMeasure(100);  // 0.4 s: up to speed, well short of the target
    EXPECT_GT(armJoints()[0], kHomeJoints[0] + 0.1);
    EXPECT_LT(armJoints()[0], kHomeJoints[0] + 0.3);
    const double speedBeforeTurn = previousSpeed;
    EXPECT_NEAR(speedBeforeTurn, kSpeed, 1e-6);

    // Back behind the arm: it slows down and turns, never stopping at once.
    wayPoint_S home = homeWithJoint1(0.0);
    ASSERT_EQ(service.robotFollowModeJointMove(home), 0);
    stepAndMeasure(1);
    EXPECT_GT(previousSpeed, speedBeforeTurn - kAcceleration * kPeriod - 1e-9) << "no stop on replacement";
    stepAndMeasure(600);
    EXPECT_NEAR(armJoints()[0], kHomeJoints[0], 1e-9) << "arrived at the newest target";
    EXPECT_NE(robot_sim::simViewerSnapshot(sim, &motion(), stream.get()).find(R"("kind":"follow")"),
              std::string::npos)
        << "the browser view shows the following";
    EXPECT_LE(fastest, kSpeed + 1e-9);
    EXPECT_LE(harshest, kAcceleration * 1.0001 + 1e-9);
    EXPECT_TRUE(stream->state().following) << "holds the target until stopped";

    // Outside the range: refused, the target stays.
    wayPoint_S outside = homeWithJoint1(3.2 - kHomeJoints[0]);
    EXPECT_EQ(service.robotFollowModeJointMove(outside), kRefused);
    EXPECT_NEAR(stream->state().followTarget->at(0), kHomeJoints[0], 1e-12);
    EXPECT_EQ(endingWithin([&] { return service.robotMoveFastStop(); }), 0);
    EXPECT_FALSE(stream->state().following);
    EXPECT_NE(robot_sim::simViewerSnapshot(sim, &motion(), stream.get()).find(R"("kind":"")"),
              std::string::npos);
}

// The bus clock of the running simulator: the buffer drains one point per
// period on its own and the arm holds the last point when it runs dry.
class LiveBusTest : public SimArmStreamTest {
protected:
    robot_sim::SimStreamOptions streamOptions() const override {
        return robot_sim::SimStreamOptions{1.0, 4000us, kCapacity, /*manualClock*/ false};
    }
};

TEST_F(LiveBusTest, TheBusTakesTheBufferedPointsThenReportsTheGap) {
    ASSERT_EQ(service.enterTcp2CanbusMode(), 0);
    ASSERT_EQ(sendPoints(6), 0);
    test_support::pollUntil([&] { return stream->state().interruptions != 0; });
    EXPECT_EQ(stream->state().bufferFill, 0);
    EXPECT_EQ(stream->state().interruptions, 1);
    EXPECT_NEAR(armJoints()[0], kHomeJoints[0] + 6 * kStep, 1e-9);
    ASSERT_EQ(interruptionEvents().size(), 1u);
}

}  // namespace
