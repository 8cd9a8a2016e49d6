// The robot-gateway program against a real Mosquitto (password file and ACL
// generated here) and simulated robots: the topics and payloads, retained
// state, the last will, the joints rate limit, robots and the broker lost and
// back, and stop commands from authorised and unauthorised accounts.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>

#include "GatewayFixture.h"
#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "sim/SimViewerTestSupport.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace {

using namespace gateway_test;
using viewer_test::numberAfter;
using viewer_test::numbersAfter;

// Requests that stop, pause or continue the arm.
size_t moveControlRequests(const robot_sim::RobotSimulator& sim) {
    // Counts over every request the simulator has recorded so far, with the codes as they stand.
    size_t count = 0;
    for (const auto& request : sim.requests()) {
        if (request.code == 25 || (request.code >= 88 && request.code <= 92) || request.code == 134) ++count;
    }
    return count;
}

class RobotGatewayTest : public GatewayFixture {};

TEST_F(RobotGatewayTest, PublishesEachRobotsStateJointsAndEventsOnItsOwnTopics) {
    // `first`'s angles and events are expected on arm1's topics. Each startGateway entry gives a
    // robot name, its cell and an extra configuration line, and the topics follow
    // vv7/<cell>/<name>.
    auto& first = addRobot();
    addRobot();
    startGateway({{"arm1", "cellA", "joints_rate_hz = 10"}, {"arm2", "cellB", "joints_rate_hz = 4"}});
    auto reader = connectClient("reader", "dashboard");
    waitOnline(*reader, {"vv7/cellA/arm1", "vv7/cellB/arm2"});

    // State: retained JSON with the connection, the arm's state and its model.
    for (const std::string prefix : {"vv7/cellA/arm1", "vv7/cellB/arm2"}) {
        // Waits for a state that already shows the controller connected with robot_state 0, rather
        // than taking whatever state message came first.
        const auto state = reader->waitFor(prefix + "/state", [](const std::string& p) {
            return contains(p, "\"connected\":true") && contains(p, "\"robot_state\":0");
        });
        ASSERT_TRUE(state) << prefix;
        EXPECT_TRUE(contains(state->payload, "\"collision\":false")) << state->payload;
        EXPECT_TRUE(contains(state->payload, "\"power\":false")) << state->payload;
        EXPECT_TRUE(contains(state->payload, "\"last_event\":null")) << state->payload;
        EXPECT_EQ(numbersAfter(state->payload, "\"dh\":").size(), 6u) << state->payload;
    }

    // Joints: the angles the arm reports, the flange pose of them and the end speed.
    ASSERT_EQ(first.executeControlLine("joint-angles 0.1 -0.2 0.3 0.4 0.5 -0.6").rfind("ok", 0), 0u);
    const double angles[6] = {0.1, -0.2, 0.3, 0.4, 0.5, -0.6};
    const auto joints = reader->waitFor("vv7/cellA/arm1/joints", [](const std::string& p) {
        // The end speed is null only until the controller's first end-speed push.
        return contains(p, "\"joints\":[0.1,-0.2,0.3,0.4,0.5,-0.6]") && !contains(p, "\"speed\":null");
    });
    ASSERT_TRUE(joints) << "no joints message with the arm's angles and its end speed";
    movri_robot_namespace::wayPoint_S pose{};
    // The expected flange pose comes from the same forward kinematics on the same angles, so the
    // published pos must agree to within 1e-5.
    ASSERT_EQ(RobotUtilService::robotFk(angles, 6, pose), 0);
    const std::vector<double> position = numbersAfter(joints->payload, "\"pos\":");
    const std::vector<double> orientation = numbersAfter(joints->payload, "\"ori\":");
    ASSERT_EQ(position.size(), 3u) << joints->payload;
    ASSERT_EQ(orientation.size(), 4u) << joints->payload;
    EXPECT_NEAR(position[0], pose.cartPos.x, 1e-5);
    EXPECT_NEAR(position[1], pose.cartPos.y, 1e-5);
    EXPECT_NEAR(position[2], pose.cartPos.z, 1e-5);
    // Only w is compared, and by magnitude, because a quaternion and its negation describe the
    // same rotation.
    EXPECT_NEAR(std::fabs(orientation[0]), std::fabs(pose.orientation.w), 1e-5);
    EXPECT_EQ(numberAfter(joints->payload, "\"speed\":"), 0.0) << joints->payload;  // a standing arm

    // Events: each one on the robot's own events topic, and in its state.
    first.sendEvent({1001, 7, "collision on joint 2"});
    const auto event = reader->waitFor("vv7/cellA/arm1/events",
                                       [](const std::string& p) { return contains(p, "\"type\":1001"); });
    ASSERT_TRUE(event);
    EXPECT_TRUE(contains(event->payload, "\"code\":7,\"text\":\"collision on joint 2\"")) << event->payload;
    EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/state", [](const std::string& p) {
        return contains(p, "\"collision\":true") && contains(p, "\"last_event\":{\"type\":1001,\"code\":7");
    }));
    // Whatever arm2's events topic has carried so far must not mention the code.
    for (const auto& other : reader->on("vv7/cellB/arm2/events")) {
        EXPECT_FALSE(contains(other.payload, "1001")) << "the other robot's topic carried it: " << other.payload;
    }

    // The rate limit: pushes come at 100 Hz; each robot publishes at its own
    // rate on an absolute schedule, so n messages span at least n-1 periods
    // (less one push interval of jitter).
    reader->clear();
    // Collects 2.5 s of joints after clear(), so the counts below start from nothing.
    std::this_thread::sleep_for(2500ms);
    for (const auto& [topic, rate] : std::map<std::string, double>{{"vv7/cellA/arm1/joints", 10.0},
                                                                   {"vv7/cellB/arm2/joints", 4.0}}) {
        const auto messages = reader->on(topic);
        // Requires at least one second's worth: 10 messages for arm1 and 4 for arm2.
        ASSERT_GE(messages.size(), static_cast<size_t>(rate)) << topic << ": the joints did not flow";
        // "t" is in milliseconds. The broker restart test compares it with wall-clock epoch
        // milliseconds.
        const double span = numberAfter(messages.back().payload, "\"t\":") -
                            numberAfter(messages.front().payload, "\"t\":");
        // For arm1 at 10 Hz with 25 messages, the span must be at least 24 × 100 − 12 = 2388 ms.
        // Publishing faster than the limit would pack the messages closer than that.
        EXPECT_GE(span, (messages.size() - 1) * 1000.0 / rate - 12.0)
            << topic << ": " << messages.size() << " messages in " << span << " ms";
    }

    // Retained: a dashboard that comes later gets every robot's online flag and state at once.
    auto late = connectClient("late", "dashboard");
    for (const std::string prefix : {"vv7/cellA/arm1", "vv7/cellB/arm2"}) {
        const auto online = late->waitForPayload(prefix + "/online", "true", 5s);
        ASSERT_TRUE(online) << prefix;
        EXPECT_TRUE(online->retained);
        const auto state = late->waitFor(prefix + "/state", [](const std::string&) { return true; }, 5s);
        ASSERT_TRUE(state) << prefix;
        EXPECT_TRUE(state->retained);
        EXPECT_TRUE(contains(state->payload, "\"connected\":true")) << state->payload;
    }
}

TEST_F(RobotGatewayTest, EveryRobotGoesOfflineWhenTheGatewayEnds) {
    struct Case {
        int signal;
        const char* what;
    };
    // Both endings run in one test with fresh robots and a fresh gateway each time. The broker and
    // its retained messages carry over between the cases.
    for (const Case& c : {Case{SIGTERM, "clean exit"}, Case{SIGKILL, "last will"}}) {
        SCOPED_TRACE(c.what);
        sims.clear();
        addRobot();
        addRobot();
        startGateway({{"arm1", "cellA", ""}, {"arm2", "cellA", ""}});
        auto reader = connectClient(std::string("reader-") + c.what, "dashboard");
        waitOnline(*reader, {"vv7/cellA/arm1", "vv7/cellA/arm2"});
        reader->clear();  // the first case's retained "false" came first
        // The returned wait status is read with WIFEXITED and WEXITSTATUS.
        const auto status = gateway->kill(c.signal);
        ASSERT_TRUE(status) << "the gateway did not end";
        if (c.signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
            EXPECT_TRUE(contains(gatewayLog(), "stopping on SIGTERM")) << gatewayLog();
        }
        for (const std::string prefix : {"vv7/cellA/arm1", "vv7/cellA/arm2"}) {
            // After SIGKILL the gateway publishes nothing itself, so this "false" can only come
            // from the broker.
            EXPECT_TRUE(reader->waitForPayload(prefix + "/online", "false", 10s)) << prefix;
        }
        // Only the clean exit is expected to publish a final state with connected false.
        if (c.signal == SIGTERM) {
            EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/state",
                                        [](const std::string& p) { return contains(p, "\"connected\":false"); }));
        }
        // Ends the gateway object before the next case starts another.
        gateway.reset();
    }
}

TEST_F(RobotGatewayTest, RobotLostByItsControllerGoesOfflineAndComesBackAlone) {
    // The port is kept so that a new simulator can take the robot's place at the address the
    // gateway was configured with.
    const int port = addRobot().port();
    addRobot();
    startGateway({{"arm1", "cellA", ""}, {"arm2", "cellA", ""}});
    auto reader = connectClient("reader", "dashboard");
    waitOnline(*reader, {"vv7/cellA/arm1", "vv7/cellA/arm2"});
    reader->clear();

    // Stopping only the first simulator must take only arm1 offline.
    sims[0]->stop();
    ASSERT_TRUE(reader->waitForPayload("vv7/cellA/arm1/online", "false", 10s));
    EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/state",
                                [](const std::string& p) { return contains(p, "\"connected\":false"); }));
    std::this_thread::sleep_for(1s);  // a few failed log-ins

    sims[0] = std::make_unique<robot_sim::RobotSimulator>(robot_sim::SimOptions{port});
    ASSERT_TRUE(sims[0]->start());
    // Cleared again, so the online "true" and connected state awaited next can only be new
    // messages.
    reader->clear();
    EXPECT_TRUE(reader->waitForPayload("vv7/cellA/arm1/online", "true", 10s));
    EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/state",
                                [](const std::string& p) { return contains(p, "\"connected\":true"); }));
    EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/joints", [](const std::string&) { return true; }));

    // The other robot was never affected.
    for (const auto& message : reader->on("vv7/cellA/arm2/online")) EXPECT_EQ(message.payload, "true");
    EXPECT_FALSE(reader->on("vv7/cellA/arm2/joints").empty());
}

TEST_F(RobotGatewayTest, BrokerRestartIsRetriedStateRepublishedAndRobotsKeepTheirPace) {
    addRobot();
    addRobot();
    startGateway({{"arm1", "cellA", ""}, {"arm2", "cellB", ""}});
    {
        // Has a scope of its own, so this reader disconnects before the broker stops.
        auto reader = connectClient("reader", "dashboard");
        waitOnline(*reader, {"vv7/cellA/arm1", "vv7/cellB/arm2"});
    }

    // The gateway stays up; only the broker goes.
    broker->stop();
    const auto outageStart = Clock::now();
    std::this_thread::sleep_for(500ms);
    // An event sent while the broker is down must still reach the robot's retained state later.
    sims[0]->sendEvent({1100, 3, "during the outage"});
    std::this_thread::sleep_for(2s);
    const auto outageEnd = Clock::now();
    // Wall-clock epoch milliseconds taken before the restart. Joints with t at or after this value
    // were made after the broker came back.
    const int64_t restartedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    // Listens on the same port as before, since Broker picks it once; with persistence off, the
    // broker starts empty.
    ASSERT_TRUE(broker->start()) << broker->log();

    // The broker kept nothing (no persistence): what a new subscriber gets was published again.
    auto reader = connectClient("reader-after", "dashboard");
    waitOnline(*reader, {"vv7/cellA/arm1", "vv7/cellB/arm2"});
    // The state must carry the event from the outage. That shows the gateway kept the robot's
    // state while the broker was away and published it again.
    EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/state", [](const std::string& p) {
        return contains(p, "\"connected\":true") &&
               contains(p, "\"last_event\":{\"type\":1100,\"code\":3,\"text\":\"during the outage\"");
    })) << "the state did not follow the robot during the outage";
    EXPECT_TRUE(reader->waitFor("vv7/cellB/arm2/state", [](const std::string& p) { return contains(p, "\"connected\":true"); }));
    EXPECT_TRUE(reader->waitFor("vv7/cellA/arm1/joints", [restartedMs](const std::string& p) {
        return numberAfter(p, "\"t\":") >= static_cast<double>(restartedMs);
    })) << "no fresh joints after the broker came back";

    // Meanwhile each robot's state was read at its pace (every 300 ms): the
    // broker's absence held nothing up on the robots' side.
    for (const auto& sim : sims) {
        std::vector<Clock::time_point> polls;
        // Request 26 is taken as the state read, and only the reads inside the outage window
        // count.
        for (const auto& request : sim->requests(26)) {
            if (request.receivedAt >= outageStart && request.receivedAt <= outageEnd) polls.push_back(request.receivedAt);
        }
        // The window is about 2.5 s, which at a 300 ms pace gives about eight reads; at least six
        // are required.
        ASSERT_GE(polls.size(), 6u) << "state reads during a 2.5 s outage";
        for (size_t i = 1; i < polls.size(); ++i) {
            // Each gap must stay under three 300 ms periods.
            EXPECT_LT(polls[i] - polls[i - 1], 900ms) << "a state read was held up";
        }
    }
    EXPECT_TRUE(contains(gatewayLog(), "lost the broker")) << gatewayLog();
}

TEST_F(RobotGatewayTest, StopTopicStopsTheArmOnlyForItsOwnAccountAndNothingElseIsTaken) {
    auto& arm = addRobot();
    auto& other = addRobot();
    // The simulated arm is started up and SimArmMotion moves it, so a stop has motion to
    // interrupt.
    arm.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });
    motions.push_back(std::make_unique<robot_sim::SimArmMotion>(arm));
    startGateway({{"arm1", "cellA", "allow_stop = true"}, {"arm2", "cellA", ""}});
    auto reader = connectClient("reader", "dashboard");
    waitOnline(*reader, {"vv7/cellA/arm1", "vv7/cellA/arm2"});

    // A slow move of about 6 s, from a client of the test's own.
    RobotControlServices core;
    RobotMoveService mover{&core};
    // The test's own control client logs in to arm1 directly, not through the gateway.
    ASSERT_EQ(viewer_test::loginWithJointLimits(core, arm.port(), 0.2, 2.0), 0);
    const double target[6] = {1.2, 0, 0, 0, 0, 0};
    movri_robot_namespace::wayPoint_S waypoint{};
    ASSERT_EQ(RobotUtilService::robotFk(target, 6, waypoint), 0);
    // Joint 1 heads for 1.2, so after a stop it must be short of that.
    ASSERT_EQ(mover.robotJointMove(waypoint, false), 0);
    ASSERT_TRUE(motions[0]->isMoving());

    struct Refused {
        const char* user;
        const char* topic;
    };
    const Refused refused[] = {
        {"dashboard", "vv7/cellA/arm1/cmd/stop/dashboard"},   // the broker lets it read only
        {"operator", "vv7/cellA/arm1/cmd/stop/dashboard"},    // not its own name
        {"operator", "vv7/cellA/arm2/cmd/stop/operator"},     // that robot takes no stops
        {"integrator", "vv7/cellA/arm1/cmd/stop"},            // no account named
        {"integrator", "vv7/cellA/arm1/cmd/move"},            // nothing but stop is ever taken
        {"integrator", "vv7/cellA/arm1/cmd/startup"},
        {"integrator", "vv7/cellA/arm1/cmd/stop/a/b"},
    };
    std::vector<std::unique_ptr<Client>> senders;
    for (const Refused& r : refused) {
        // Opens a separate connection with its own client id for each attempt.
        senders.push_back(connectClient(std::string("sender-") + std::to_string(senders.size()), r.user, ""));
        // A successful publish() only means the message left this client. The refusal shows in
        // what the robots were asked to do.
        EXPECT_TRUE(senders.back()->publish(r.topic, "{}")) << r.topic;
    }
    // Gives any refused message time to reach the gateway. None may have led to a stop, pause or
    // continue request, or to a stop log line.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(moveControlRequests(arm), 0u) << gatewayLog();
    EXPECT_EQ(moveControlRequests(other), 0u);
    EXPECT_TRUE(motions[0]->isMoving());
    EXPECT_FALSE(contains(gatewayLog(), "command stop")) << gatewayLog();

    auto operatorClient = connectClient("operator-console", "operator", "");
    // The accepted form: arm1 takes stops, and the last topic level names the publishing account.
    ASSERT_TRUE(operatorClient->publish("vv7/cellA/arm1/cmd/stop/operator", "{}"));
    EXPECT_TRUE(motions[0]->waitUntilIdle(4s)) << "the arm did not stop";
    EXPECT_GE(moveControlRequests(arm), 1u);
    EXPECT_EQ(moveControlRequests(other), 0u);
    const auto stopped = arm.state();
    // Joint 1 short of its 1.2 target shows that the move was cut off rather than finished.
    EXPECT_LT(stopped.jointAngles[0], 1.1) << "the arm reached its target instead of stopping";
    // The log line may come after the arm stops, so it is polled for up to 5 s before the check.
    test_support::pollUntil(
        [&] { return contains(gatewayLog(), "command stop from broker user operator: stopped"); }, 5s, 50ms);
    EXPECT_TRUE(contains(gatewayLog(), "command stop from broker user operator: stopped")) << gatewayLog();
    // Logs the test's client out. initMoveProfile is called on the class, so state kept by
    // RobotMoveService itself is reset, not only mover's.
    core.logoutService();
    RobotMoveService::initMoveProfile();
}

}  // namespace
