// The control core against the in-process simulator: login and the arm's
// model, result mapping in both request modes, response deadlines, pushes,
// robot events, handshake and a lost connection.

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "CoreTestSupport.h"
#include "net/RobotSimulator.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/KinematicsModel.h"
#include "kinematics/RobotUtilService.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "support/SimulatorFixture.h"

using namespace verivovarov7::detail;

using namespace core_test;
using namespace movri_robot_namespace;
using robot_sim::RobotSimulator;
using robot_sim::SimEvent;
using robot_sim::SimOptions;
using robot_sim::SimScript;
using Mate = CommunicationMateType;

namespace {

// Simulator options with a robot type and a push rate in hertz; the logged-in fixture uses type 0
// at 200 Hz so pushes come quickly.
SimOptions simOptions(int robotType, double pushRateHz = 10) {
    SimOptions options;
    options.robotType = robotType;
    options.pushRateHz = pushRateHz;
    return options;
}

// Logs in to sim on the loopback address and copies the reported type and DH parameters to
// whichever outputs are non-null; the service result is returned either way.
int login(RobotControlServices& core, const RobotSimulator& sim, RobotType* typeOut = nullptr,
          RobotDhPara* dhOut = nullptr) {
    RobotType type{};
    RobotDhPara dh{};
    const int result = core.loginService("127.0.0.1", sim.port(), "user", "password", type, dh);
    if (typeOut != nullptr) {
        *typeOut = type;
    }
    if (dhOut != nullptr) {
        *dhOut = dh;
    }
    return result;
}

// Builds the exact info line the core logs when it takes over a model's DH parameters, printing
// the simulator's link lengths for type with %f, so it matches only when the core formats them the
// same way.
std::string dhParamLogLine(int type) {
    const robot_sim::SimLinkLengths l = robot_sim::simLinkLengths(type);
    char text[256];
    std::snprintf(text, sizeof(text), "sdk log: set dhparam success. type:%d, DhParam:%f,%f,%f,%f,%f,%f", type, l.A3,
                  l.A4, l.D1, l.D2, l.D5, l.D6);
    return text;
}

// A logged-in core against its own simulator.
class ControlSessionSimTest : public test_support::SimulatorFixture {
protected:
    ControlSessionSimTest() : SimulatorFixture(simOptions(0, 200)) {}

    void SetUp() override {
        // Logs in once per test, then clears the recorded requests so each test's request counts
        // exclude the login traffic.
        SimulatorFixture::SetUp();
        ASSERT_EQ(login(core, sim), RcSuccess);
        sim.clearRequests();
    }

    EventRecorder recorder;  // outlives the core's delivery thread
    RobotControlServices core;
};

// ---- Login ----

TEST(ControlSessionLogin, FirstSuccessfulLoginOfTheProcessSetsTheModelAndEveryLoginReadsTheFlags) {
    // The DH take-over is process-wide and happens once, so it is reset to let this test's first
    // login take the model.
    RobotControlServices::resetDhParamTakeOverForTesting();
    LogCapture log;
    RobotSimulator first(simOptions(3));
    RobotSimulator second(simOptions(5));
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    // Each simulator reports a different rotation flag, so the kinematics flags show which login
    // set them last.
    first.updateState([](robot_sim::SimRobotState& s) { s.joint6Rot360 = true; });
    second.updateState([](robot_sim::SimRobotState& s) { s.joint1Rot360 = true; });

    RobotControlServices coreA;
    RobotControlServices coreB;
    RobotType type{};
    RobotDhPara dh{};
    ASSERT_EQ(login(coreA, first, &type, &dh), RcSuccess);
    EXPECT_EQ(type, 3);
    EXPECT_DOUBLE_EQ(dh.A3, robot_sim::simLinkLengths(3).A3);
    EXPECT_DOUBLE_EQ(dh.D6, robot_sim::simLinkLengths(3).D6);
    // getRobotType and the Ikfunc flags are process-wide state that login updates.
    EXPECT_EQ(getRobotType(), 3);
    EXPECT_TRUE(Ikfunc::joint6Rot360.load());
    EXPECT_FALSE(Ikfunc::joint1Rot360.load());

    // A second robot reports its own model, which the kinematics does not take over.
    ASSERT_EQ(login(coreB, second, &type, &dh), RcSuccess);
    EXPECT_EQ(type, 5);
    // The type stays 3 from the first login while both rotation flags follow the second.
    EXPECT_EQ(getRobotType(), 3);
    EXPECT_FALSE(Ikfunc::joint6Rot360.load());
    EXPECT_TRUE(Ikfunc::joint1Rot360.load());

    EXPECT_EQ(log.count(RobotLogInfo, dhParamLogLine(3)), 1);
    // Only one take-over line in total although two logins succeeded.
    EXPECT_EQ(log.countPrefix("sdk log: set dhparam success."), 1);
    EXPECT_EQ(log.count(RobotLogInfo, "sdk log: Connect robot server success."), 2);
    EXPECT_EQ(log.count(RobotLogInfo, "sdk log: login  success."), 2);
    EXPECT_EQ(log.count(RobotLogInfo,
                        "sdk log: login completed, set joint6 retate 360 falg success. joint6Rot360Enable=1"),
              1);
    EXPECT_EQ(log.count(RobotLogInfo,
                        "sdk log: login completed, set joint1 retate 360 falg success. joint1Rot360Enable=1"),
              1);
    // Each login asks its own server for both rotation flags exactly once.
    for (const RobotSimulator* sim : {&first, &second}) {
        EXPECT_EQ(sim->requests(Mate::CommunicationType_getEnableJoint6Rot360Flag).size(), 1u);
        EXPECT_EQ(sim->requests(Mate::CommunicationType_getEnableJoint1Rot360Flag).size(), 1u);
    }
}

TEST(ControlSessionLogin, RefusedLoginReturnsSuccessWithoutTakingTheModel) {
    RobotControlServices::resetDhParamTakeOverForTesting();
    LogCapture log;
    RobotSimulator sim(simOptions(7));
    ASSERT_TRUE(sim.start());
    // The login is answered with status 3 and the joint-6 flag query with status 1.
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_Login, 3));
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_getEnableJoint6Rot360Flag, 1));
    const int typeBefore = getRobotType();

    RobotControlServices core;
    // A refused login still returns RcSuccess, but the model is not taken and no success line is
    // logged.
    EXPECT_EQ(login(core, sim), RcSuccess);
    EXPECT_EQ(getRobotType(), typeBefore);
    EXPECT_EQ(log.countPrefix("sdk log: set dhparam success."), 0);
    EXPECT_EQ(log.count(RobotLogInfo, "sdk log: login  success."), 0);
    // The flags are still asked for; a refused one is only a warning.
    EXPECT_EQ(log.count(RobotLogNotice, "sdk log: login completed, get joint6 retate 360 falg failed."), 1);
    EXPECT_EQ(sim.requests(Mate::CommunicationType_getEnableJoint1Rot360Flag).size(), 1u);
    // Both scripts were consumed, so both requests were actually made.
    EXPECT_TRUE(sim.pendingScripts().empty());
    // Resets the take-over again so it is not left as this test changed it.
    RobotControlServices::resetDhParamTakeOverForTesting();
}

TEST(ControlSessionLogin, LoginWithoutServerFailsToConnect) {
    LogCapture log;
    int port = 0;
    {
        // The simulator is started and destroyed within this scope, leaving a port with nothing
        // listening on it.
        RobotSimulator closed;
        ASSERT_TRUE(closed.start());
        port = closed.port();
    }
    RobotControlServices core;
    RobotType type{};
    RobotDhPara dh{};
    EXPECT_EQ(core.loginService("127.0.0.1", port, "user", "password", type, dh), RcSocketConnectFailed);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Login service connect server failed."), 1);
}

TEST_F(ControlSessionSimTest, LogoutClosesTheConnection) {
    EXPECT_EQ(core.logoutService(), RcSuccess);
    // After logout the connection reads as closed, later requests fail with RcSocketDisconnected
    // and nothing reaches the simulator.
    EXPECT_FALSE(core.getCurrentConnectStatus());
    EXPECT_EQ(core.setRealTimeEndSpeedPush(true), RcSocketDisconnected);
    EXPECT_TRUE(sim.requests().empty());
}

// ---- Result mapping in both request modes ----

TEST_F(ControlSessionSimTest, ControllerStatusCodesMapInBothRequestModes) {
    // Status 0 maps to success, 4 to RcRealRobotAbsent, and every other tested status, including
    // -1, to RcServerReportedError.
    const std::vector<std::pair<int, int>> cases = {
        {0, RcSuccess},
        {1, RcServerReportedError},
        {2, RcServerReportedError},
        {3, RcServerReportedError},
        {4, RcRealRobotAbsent},
        {5, RcServerReportedError},
        {-1, RcServerReportedError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The heartbeat returns only a result while the joint-1 flag query also reads a value from
        // its reply; both get the same scripted status and must map it alike.
        sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_communicationHeart, c.first));
        EXPECT_EQ(core.heartbeatService(), c.second);
        sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_getEnableJoint1Rot360Flag, c.first));
        bool flag = true;
        EXPECT_EQ(core.getJoint1Rotate360EnableFlag(flag), c.second);
    }
}

TEST_F(ControlSessionSimTest, ContentModeDeliversTheFlagOfTheReply) {
    // The flag is set both ways so the delivered value cannot be a leftover from the previous
    // call.
    sim.updateState([](robot_sim::SimRobotState& s) { s.joint6Rot360 = true; });
    bool enabled = false;
    EXPECT_EQ(core.getJoint6Rotate360EnableFlag(enabled), RcSuccess);
    EXPECT_TRUE(enabled);
    sim.updateState([](robot_sim::SimRobotState& s) { s.joint6Rot360 = false; });
    EXPECT_EQ(core.getJoint6Rotate360EnableFlag(enabled), RcSuccess);
    EXPECT_FALSE(enabled);
}

// ---- Deadlines and ordering ----

class ControlSessionSimConcurrency : public ControlSessionSimTest {};

TEST_F(ControlSessionSimConcurrency, UnansweredRequestsTimeOutOneAfterAnotherPerCode) {
    // Response time-out shortened to 300 ms for this core only.
    TransportSettings settings = core.transportSettings();
    settings.responseTimeout = Ms(300);
    core.setTransportSettings(settings);
    // The next two heartbeat requests get no answer at all.
    sim.addScript(SimScript::withholdAnswer(Mate::CommunicationType_communicationHeart, 2));
    const auto request = [this] {
        const auto start = Clock::now();
        const int result = core.heartbeatService();
        return std::make_pair(result, Clock::now() - start);
    };
    auto first = std::async(std::launch::async, request);
    // The second heartbeat starts only after the first is seen at the simulator, which fixes their
    // order.
    ASSERT_TRUE(sim.waitForRequest(Mate::CommunicationType_communicationHeart).has_value());
    auto second = std::async(std::launch::async, request);
    // Another code is not held up meanwhile.
    EXPECT_EQ(core.setRealTimeEndSpeedPush(true), RcSuccess);

    const auto firstResult = first.get();
    const auto secondResult = second.get();
    EXPECT_EQ(firstResult.first, RcRequestTimeout);
    EXPECT_GE(firstResult.second, settings.responseTimeout);
    EXPECT_EQ(secondResult.first, RcRequestTimeout);
    const auto sent = sim.requests(Mate::CommunicationType_communicationHeart);
    ASSERT_EQ(sent.size(), 2u);
    // The second request went out only when the first had given up, and then waited its own time-out.
    EXPECT_GE(sent[1].receivedAt - sent[0].receivedAt, settings.responseTimeout - Ms(50));
    EXPECT_GE(secondResult.second, 2 * settings.responseTimeout - Ms(100));
}

TEST_F(ControlSessionSimConcurrency, LateReplyIsNotTakenForTheNextRequestOfItsCode) {
    // An event written right behind the late refusal tells when the refusal has been taken in.
    constexpr int kBehindTheRefusal = 1000;
    recorder.attach(core);
    // The refusal comes after the request gave up, however slow the machine: the
    // controller holds it back for longer than the request waits.
    const TransportSettings generous = core.transportSettings();
    TransportSettings quick = generous;
    quick.responseTimeout = Ms(300);
    core.setTransportSettings(quick);
    SimScript late = SimScript::answerWithCode(Mate::CommunicationType_communicationHeart, 2);
    // A 600 ms delay against the 300 ms time-out puts the refusal well after the request gave up.
    late.delayMs = 600;
    late.eventsAfter = std::vector<SimEvent>{{kBehindTheRefusal, 0, "behind the late refusal"}};
    sim.addScript(late);
    EXPECT_EQ(core.heartbeatService(), RcRequestTimeout);
    // The refusal arrives meanwhile and waits in the slot.
    ASSERT_TRUE(recorder.waitForType(kBehindTheRefusal));

    core.setTransportSettings(generous);
    // The next heartbeat is answered only after 200 ms; success with at least that elapsed shows
    // the stored late refusal was not taken as its answer.
    sim.addScript(SimScript::delayAnswer(Mate::CommunicationType_communicationHeart, 200));
    const auto start = Clock::now();
    EXPECT_EQ(core.heartbeatService(), RcSuccess);
    EXPECT_GE(Clock::now() - start, Ms(200));
}

// ---- Pushes ----

struct PushSink {
    // Guards all four lists, which callbacks fill from another thread while the test reads them.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::vector<JointStatus>> jointStatus;
    std::vector<movri_robot_namespace::wayPoint_S> waypoints;
    std::vector<double> speeds;
    std::vector<int> progress;

    // Appends under the lock and notifies after releasing it, so a waiter wakes to find the new
    // entry.
    template <typename T>
    void add(std::vector<T>& list, const T& value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back(value);
        }
        cond.notify_all();
    }
    // Waits up to timeout, 3 s by default, for enough, which is checked under the lock; returns
    // false if it never became true.
    bool waitFor(const std::function<bool()>& enough, Ms timeout = Ms(3000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, timeout, enough);
    }
    // Count of every push received of any kind, used to see whether pushes still arrive.
    size_t total() {
        std::lock_guard<std::mutex> lock(mutex);
        return jointStatus.size() + waypoints.size() + speeds.size() + progress.size();
    }

    // Each static callback takes the sink back from self; the joint statuses are copied because
    // the pointer is only read during the call.
    static void onJointStatus(const JointStatus* status, int count, void* self) {
        auto* sink = static_cast<PushSink*>(self);
        sink->add(sink->jointStatus, std::vector<JointStatus>(status, status + count));
    }
    static void onWaypoint(const movri_robot_namespace::wayPoint_S* waypoint, void* self) {
        auto* sink = static_cast<PushSink*>(self);
        sink->add(sink->waypoints, *waypoint);
    }
    static void onSpeed(double speed, void* self) {
        auto* sink = static_cast<PushSink*>(self);
        sink->add(sink->speeds, speed);
    }
    static void onProgress(int value, void* self) {
        auto* sink = static_cast<PushSink*>(self);
        sink->add(sink->progress, value);
    }
};

class ControlSessionPushes : public ControlSessionSimTest {
protected:
    void SetUp() override {
        ControlSessionSimTest::SetUp();
        // All four callbacks share one sink so a single total covers every kind of push.
        core.robotServiceRegisterRealTimeJointStatusCallbackService(&PushSink::onJointStatus, &sink);
        core.robotServiceRegisterRealTimeRoadPointCallbackService(&PushSink::onWaypoint, &sink);
        core.robotServiceRegisterRealTimeEndSpeedCallbackService(&PushSink::onSpeed, &sink);
        core.robotServiceRegisterMovepProgressNotifyCallbackService(&PushSink::onProgress, &sink);
    }
    void TearDown() override {
        core.logoutService();  // no push may reach the sink once it is gone
        ControlSessionSimTest::TearDown();
    }
    PushSink sink;
};

TEST_F(ControlSessionPushes, PeriodicPushesReachTheirCallbacksWhileSwitchedOn) {
    const double angles[6] = {0.1, -0.4, 1.2, 0.3, -0.9, 0.5};
    sim.updateState([&](robot_sim::SimRobotState& s) {
        // The simulator's angles and end speed set the content of every following push.
        std::copy(angles, angles + 6, s.jointAngles);
        s.endSpeed = 0.25;
    });
    EXPECT_EQ(core.setRealTimeJointStatusPush(true), RcSuccess);
    EXPECT_EQ(core.setRealTimeJointAnglePush(true), RcSuccess);
    EXPECT_EQ(core.setRealTimeEndSpeedPush(true), RcSuccess);
    // Waits for at least three of each switched-on push before looking at the first ones.
    ASSERT_TRUE(sink.waitFor([&] {
        return sink.jointStatus.size() >= 3 && sink.waypoints.size() >= 3 && sink.speeds.size() >= 3;
    }));

    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        ASSERT_EQ(sink.jointStatus.front().size(), 6u);
        for (int j = 0; j < 6; ++j) {
            // The simulator reports 100 plus the joint index as each joint's current.
            EXPECT_EQ(sink.jointStatus.front()[j].jointCurrentI, 100 + j);
            EXPECT_FLOAT_EQ(sink.jointStatus.front()[j].jointPosJ, static_cast<float>(angles[j]));
        }
        movri_robot_namespace::wayPoint_S expected{};
        // The expected pose comes from the same forward kinematics applied to the pushed angles.
        ASSERT_EQ(RobotUtilService::robotFk(angles, 6, expected), RcSuccess);
        const movri_robot_namespace::wayPoint_S& got = sink.waypoints.front();
        for (int j = 0; j < 6; ++j) {
            EXPECT_DOUBLE_EQ(got.jointpos[j], angles[j]);
        }
        EXPECT_DOUBLE_EQ(got.cartPos.x, expected.cartPos.x);
        EXPECT_DOUBLE_EQ(got.cartPos.z, expected.cartPos.z);
        EXPECT_DOUBLE_EQ(got.orientation.w, expected.orientation.w);
        EXPECT_DOUBLE_EQ(sink.speeds.front(), 0.25);
    }

    EXPECT_EQ(core.setRealTimeJointStatusPush(false), RcSuccess);
    EXPECT_EQ(core.setRealTimeJointAnglePush(false), RcSuccess);
    EXPECT_EQ(core.setRealTimeEndSpeedPush(false), RcSuccess);
    std::this_thread::sleep_for(Ms(100));  // pushes already on the wire
    const size_t afterSwitchOff = sink.total();
    // After the switch-off no further push may arrive during the next 300 ms.
    std::this_thread::sleep_for(Ms(300));
    EXPECT_EQ(sink.total(), afterSwitchOff);
}

TEST_F(ControlSessionPushes, EachJointStatusPushDeliversOnlyItsOwnValues) {
    // A full push with a status, then a shorter one without: the second
    // callback sees the second push's two joints and zeros after them.
    const auto push = [&](int joints, int firstCurrent, bool withStatus) {
        movri::robot::common::ProtoRobotAllJointStatusResponse message;
        message.set_jointcount(static_cast<uint32_t>(joints));
        for (int j = 0; j < joints; ++j) {
            JointStatus js{firstCurrent + j, -3, 0.5f, 48.0f, 30.0f, 4, 0.25f, 0.75f, 9};
            ProtoEncodeDecode::jointStatusTypeConversion(js, *message.add_jointstatus());
        }
        if (withStatus) {
            message.add_errorinfo()->set_errorcode(2);
            message.mutable_errorinfo(0)->set_errormsg("x");
        }
        sim.sendFrame(Mate::CommunicationType_RealTimeJointStatus, message.SerializeAsString());
    };
    push(6, 100, true);
    push(2, 7, false);
    ASSERT_TRUE(sink.waitFor([&] { return sink.jointStatus.size() >= 2; }));
    std::lock_guard<std::mutex> lock(sink.mutex);
    ASSERT_EQ(sink.jointStatus.size(), 2u);
    const std::vector<JointStatus>& first = sink.jointStatus[0];
    const std::vector<JointStatus>& second = sink.jointStatus[1];
    ASSERT_EQ(first.size(), 6u);
    // Both deliveries have six entries although the second push carried only two joints.
    ASSERT_EQ(second.size(), 6u);
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(first[j].jointCurrentI, 100 + j);
        EXPECT_EQ(first[j].jointErrorNum, 9);
        const bool pushed = j < 2;
        // Joints past the second carry zeros rather than values left from the first push.
        EXPECT_EQ(second[j].jointCurrentI, pushed ? 7 + j : 0);
        EXPECT_EQ(second[j].jointSpeedMoto, pushed ? -3 : 0);
        EXPECT_EQ(second[j].jointPosJ, pushed ? 0.5f : 0.0f);
        EXPECT_EQ(second[j].jointTagPosJ, pushed ? 0.75f : 0.0f);
        EXPECT_EQ(second[j].jointErrorNum, pushed ? 9 : 0);
    }
}

TEST_F(ControlSessionPushes, MovepProgressAndUndecodablePushes) {
    LogCapture log;
    movri::robot::communication::ProtoCommunicationGeneralData progress;
    progress.set_type(1);
    // The progress value travels in property1 of a general-data message with type 1.
    progress.add_property1(17);
    sim.sendFrame(Mate::CommunicationType_movepProgressNotify, progress.SerializeAsString());
    ASSERT_TRUE(sink.waitFor([&] { return !sink.progress.empty(); }));
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ(sink.progress.front(), 17);
    }

    // A four-byte body that none of the four push decoders accepts.
    const std::string junk("\x0a\xff\xff\xff", 4);
    sim.sendFrame(Mate::CommunicationType_RealTimeJointStatus, junk);
    sim.sendFrame(Mate::CommunicationType_RealTimeRobotEndSpeed, junk);
    sim.sendFrame(Mate::CommunicationType_movepProgressNotify, junk);
    sim.sendFrame(Mate::CommunicationType_Event, junk);
    // The connection survives them: a request still gets its answer afterwards.
    EXPECT_EQ(core.heartbeatService(), RcSuccess);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Resolve realtime joint status info failed."), 1);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Resolve realtime end speed info failed."), 1);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Resolve realtime movep step num info failed."), 1);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Resolve realtime robot event failed."), 1);
    // Only the progress push reached the sink.
    EXPECT_EQ(sink.total(), 1u);
}

// ---- Robot events ----

TEST_F(ControlSessionSimTest, PushedEventsFollowTheEventRules) {
    LogCapture log;
    recorder.attach(core);
    // Cleared first so the queue's front can only come from the events sent here.
    core.clearMoveFinishEventQueue();
    // Types 1000, 2123 and 22 are sent in that order, each with code 5 and the same content.
    for (int type : {1000, 2123, 22}) {
        sim.sendEvent({type, 5, "from the arm"});
    }
    ASSERT_TRUE(recorder.waitForCount(3));
    EXPECT_EQ(recorder.types(), (std::vector<int>{1000, 2123, 22}));
    EXPECT_EQ(recorder.events().back().eventCode, 5);
    EXPECT_EQ(recorder.events().back().eventContent, "from the arm");
    {
        std::lock_guard<std::mutex> lock(*core.getRobotMoveAtTrackTargetPosMutexPtr());
        // Of these events, the one that ends motion leaves RobotEventAtTrackTargetPos at the
        // queue's front; the queue is read under its mutex.
        EXPECT_EQ(core.frontToMoveFinishEventQueue(), RobotEventAtTrackTargetPos);
        core.clearMoveFinishEventQueue();
    }
    // Type 1000 is not logged, 2123 is logged with its content, and one motion-disruption line is
    // logged.
    EXPECT_EQ(log.countPrefix("sdk log: real time event. type:1000"), 0);
    EXPECT_EQ(log.count(RobotLogInfo, "sdk log: real time event. type:2123 desc:from the arm"), 1);
    EXPECT_EQ(log.countPrefix("sdk log: Event caused motion disruption."), 1);
}

TEST_F(ControlSessionSimConcurrency, HandshakeIsReleasedByItsCompletionEvenWhenItOvertakesTheReply) {
    RobotCompletionTimeouts timeouts;
    // Handshake completion wait shortened to 1000 ms.
    timeouts.handshake = Ms(1000);
    core.setCompletionTimeoutsForTesting(timeouts);

    // The simulator follows its answer with event 35.
    EXPECT_EQ(core.robotHandShakeService(true), RcSuccess);

    // This handshake writes event 35 ahead of its answer and no event after it, so only the early
    // event can release the wait.
    SimScript overtaking;
    overtaking.code = Mate::CommunicationType_RobotHandShake;
    overtaking.eventsBefore = {{35, 0, "handshake succeeded"}};
    overtaking.eventsAfter = std::vector<SimEvent>{};
    sim.addScript(overtaking);
    const auto start = Clock::now();
    EXPECT_EQ(core.robotHandShakeService(true), RcSuccess);
    EXPECT_LT(Clock::now() - start, Ms(10000)) << "waited out the 30 s handshake time-out";

}

TEST_F(ControlSessionSimConcurrency, LostConnectionEndsMotionWaitsAndReachesTheEventCallback) {
    recorder.attach(core);
    // The same mutex and condition variable a motion call waits on for its finish event.
    std::mutex& atTarget = *core.getRobotMoveAtTrackTargetPosMutexPtr();
    std::condition_variable& arrived = *core.getRobotMoveAtTrackTargetPosConditonPtr();
    {
        std::lock_guard<std::mutex> lock(atTarget);
        // Emptied under its mutex so the waiter below can only be woken by the disconnect.
        core.clearMoveFinishEventQueue();
    }
    // Waits up to 3 s for any entry in the move-finish queue and returns the front one.
    auto motion = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(atTarget);
        arrived.wait_for(lock, Ms(3000), [&] { return core.frontToMoveFinishEventQueue() != RobotEventNone; });
        return core.frontToMoveFinishEventQueue();
    });
    // Gives the waiter time to start waiting before the connection drops.
    std::this_thread::sleep_for(Ms(100));
    sim.closeClients();

    // The lost connection puts RobotEventSocketDisconnected in the queue and wakes the waiter.
    EXPECT_EQ(motion.get(), RobotEventSocketDisconnected);
    ASSERT_TRUE(recorder.waitForType(RobotEventSocketDisconnected));
    const RobotEventInfo event = recorder.events().back();
    // The disconnect event carries code 0 and a fixed text.
    EXPECT_EQ(event.eventCode, 0);
    EXPECT_EQ(event.eventContent, "Server disconnected.");
    EXPECT_FALSE(core.getCurrentConnectStatus());
    // Once the connection is lost, requests fail with RcSocketDisconnected.
    EXPECT_EQ(core.heartbeatService(), RcSocketDisconnected);
}

}  // namespace
