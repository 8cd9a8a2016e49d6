// A robot with reconnecting on, against a simulator that drops its connection
// or goes away and comes back as a new controller on the same port.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/CoreTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"
#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"
#include "support/PollUntil.h"
#include "transport/CommunicationMateType.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::RobotEventInfo;
using movri_robot_namespace::RobotEventReconnectAttemptFailed;
using movri_robot_namespace::RobotEventReconnected;
using movri_robot_namespace::RobotEventSocketDisconnected;
using Ms = std::chrono::milliseconds;
using Mate = CommunicationMateType;
using test_support::pollUntil;

// The robot events the facade delivered and the joint-status pushes it received.
class Deliveries {
public:
    // Both callbacks get this object as their user data, so it has to stay alive until they are
    // registered as null or the facade is gone; the first test therefore clears them at the end of
    // each case before its local Deliveries goes out of scope.
    void attach(ServiceInterface& facade) {
        facade.robotServiceRegisterRobotEventInfoCallback(&Deliveries::onEvent, this);
        facade.robotServiceRegisterRealTimeJointStatusCallback(&Deliveries::onJointStatus, this);
    }
    // Waits until `count` events of `type` arrived.
    bool waitForEvents(int type, size_t count, Ms timeout = Ms(5000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate overload returns the predicate's last value, so false means `count` was
        // not reached before the timeout. Events are never removed, so `count` is a total since
        // attach, not a count of new events.
        return m_changed.wait_for(lock, timeout, [&] { return countLocked(type) >= count; });
    }
    // Waits until `count` more joint-status pushes than `since` arrived.
    bool waitForPushes(uint64_t since, uint64_t count, Ms timeout = Ms(5000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The target is absolute: with `since` = 40 and `count` = 3 this waits until the 43rd push
        // since attach.
        return m_changed.wait_for(lock, timeout, [&] { return m_pushes >= since + count; });
    }
    uint64_t pushes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pushes;
    }
    // Returns a copy made under the lock, so a caller can search it while callbacks keep
    // appending.
    std::vector<RobotEventInfo> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    // Needs m_mutex held; its only caller is the wait predicate, which runs with the lock taken.
    size_t countLocked(int type) const {
        return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(),
                                                 [&](const RobotEventInfo& e) { return e.eventType == type; }));
    }
    // The event is copied into the vector, so no stored record relies on the pointer once the
    // callback returns. notify_all wakes both kinds of waiter, because they share one condition
    // variable.
    static void onEvent(const RobotEventInfo* event, void* self) {
        auto* d = static_cast<Deliveries*>(self);
        std::lock_guard<std::mutex> lock(d->m_mutex);
        d->m_events.push_back(*event);
        d->m_changed.notify_all();
    }
    // The joint data and its count are ignored; only the number of pushes matters to the tests.
    static void onJointStatus(const movri_robot_namespace::JointStatus*, int, void* self) {
        auto* d = static_cast<Deliveries*>(self);
        std::lock_guard<std::mutex> lock(d->m_mutex);
        ++d->m_pushes;
        d->m_changed.notify_all();
    }

    // Guards m_events and m_pushes; m_changed is signalled after every change to either of them.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RobotEventInfo> m_events;
    uint64_t m_pushes = 0;
};

// Builds enabled settings with times in milliseconds. For example reconnecting(10, 3.0, 100) gives
// attempt delays of 0, 10, 30, 90, then 100 and 100 because of the cap, as the back-off test
// checks.
ServiceInterface::ReconnectSettings reconnecting(int firstMs, double growth, int maxMs) {
    ServiceInterface::ReconnectSettings settings;
    settings.enabled = true;
    settings.firstDelay = Ms(firstMs);
    settings.growth = growth;
    settings.maxDelay = Ms(maxMs);
    return settings;
}

class ReconnectConcurrencyTest : public ::testing::Test {
protected:
    // Every test starts with one running controller; startController is called again with an
    // earlier port to model a restarted controller on the same port.
    void SetUp() override { ASSERT_TRUE(startController(0)); }
    void TearDown() override { facade.robotServiceLogout(); }

    // Assigning to `sim` destroys the previous simulator, so any old controller is gone before the
    // new one is used.
    bool startController(int port) {
        sim = std::make_unique<robot_sim::RobotSimulator>(robot_sim::SimOptions{port, -1, 0, 200.0});
        if (!sim->start()) {
            return false;
        }
        sim->updateState([](robot_sim::SimRobotState& s) {
            std::copy(motion_test::kHomeJoints, motion_test::kHomeJoints + 6, s.jointAngles);
            s.arm.startUp();
        });
        return true;
    }
    int logIn() { return facade.robotServiceLogin("127.0.0.1", sim->port(), "tester", "secret"); }
    std::vector<int> attemptResults() {
        std::vector<int> results;
        for (const auto& a : facade.robotServiceGetReconnectAttempts()) results.push_back(a.result);
        return results;
    }

    core_test::LogCapture log;
    // Members are destroyed in reverse order, so the facade goes first, before the Deliveries it
    // calls back and before the simulator it talks to.
    std::unique_ptr<robot_sim::RobotSimulator> sim;
    Deliveries deliveries;  // outlives the facade whose callbacks it holds
    ServiceInterface facade;
};

TEST_F(ReconnectConcurrencyTest, LostRobotComesBackWithPushesCallbacksAndHandshake) {
    struct Case {
        const char* name;
        bool restart;  // the controller goes away and a new one starts on the port
    };
    for (const Case& c : {Case{"connection dropped", false}, Case{"controller restarted", true}}) {
        SCOPED_TRACE(c.name);
        // Shadows the fixture's member, so each case counts events and pushes from zero and the
        // searches below see only this case's events.
        Deliveries deliveries;
        ASSERT_EQ(facade.robotServiceSetReconnect(reconnecting(5, 2.0, 40)), 0);
        ASSERT_EQ(logIn(), 0);
        deliveries.attach(facade);
        ASSERT_EQ(facade.robotServiceRobotHandShake(true), 0);
        ASSERT_TRUE(deliveries.waitForPushes(0, 3)) << "pushes never flowed";
        // Attempts from the earlier case stay recorded, so only a count above this one proves that
        // a new attempt was made.
        const size_t failedBefore = facade.robotServiceGetReconnectAttempts().size();

        if (c.restart) {
            const int port = sim->port();
            sim->stop();
            // The controller stays away for a few failed attempts.
            ASSERT_TRUE(deliveries.waitForEvents(RobotEventReconnectAttemptFailed, 3));
            EXPECT_EQ(facade.robotServiceGetConnectionState(), RS_CONNECTION_RESTORING);
            ASSERT_TRUE(startController(port));
        } else {
            // Clearing the request log lets the checks below see only requests sent after the
            // drop; a restarted controller starts with an empty log anyway.
            sim->clearRequests();
            sim->closeClients();
        }
        ASSERT_TRUE(deliveries.waitForEvents(RobotEventReconnected, 1)) << "the robot never came back";
        EXPECT_EQ(facade.robotServiceGetConnectionState(), RS_CONNECTION_UP) << "back but not yet said so";
        // Pushes counted before the return are excluded, so only new pushes can satisfy the wait
        // that follows.
        const uint64_t pushesBack = deliveries.pushes();
        EXPECT_TRUE(deliveries.waitForPushes(pushesBack, 3)) << "no pushes after reconnecting";

        // The controller was asked again for what the program had asked of it.
        EXPECT_TRUE(sim->waitForRequest(Mate::CommunicationType_Login).has_value());
        EXPECT_TRUE(sim->waitForRequest(Mate::CommunicationType_EnableRealTimeJointStatusPush).has_value());
        EXPECT_TRUE(sim->waitForRequest(Mate::CommunicationType_RobotHandShake).has_value());
        // Loss first, then the failed attempts, then the return, reported with the attempt's number.
        const auto events = deliveries.events();
        // find_if returns the first match, which is enough to order the loss before the return.
        const auto lost = std::find_if(events.begin(), events.end(), [](const RobotEventInfo& e) {
            return e.eventType == RobotEventSocketDisconnected;
        });
        const auto back = std::find_if(events.begin(), events.end(),
                                       [](const RobotEventInfo& e) { return e.eventType == RobotEventReconnected; });
        ASSERT_NE(lost, events.end());
        ASSERT_NE(back, events.end());
        EXPECT_LT(lost - events.begin(), back - events.begin());
        EXPECT_EQ(back->eventContent, "Server reconnected.");
        const auto attempts = facade.robotServiceGetReconnectAttempts();
        ASSERT_GT(attempts.size(), failedBefore);
        // The Reconnected event carries, as its code, the number of the attempt that succeeded.
        EXPECT_EQ(back->eventCode, attempts.back().number);
        EXPECT_EQ(attempts.back().result, 0);

        // Logging out first means no reconnect is still running when the callbacks are set to null
        // and the local Deliveries is destroyed.
        facade.robotServiceLogout();
        facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
        facade.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
    }
}

TEST_F(ReconnectConcurrencyTest, BackOffGrowsFromTheFirstDelayToTheCapWhileCallsFailAtOnce) {
    ASSERT_EQ(facade.robotServiceSetReconnect(reconnecting(10, 3.0, 100)), 0);
    // Attached before log-in, so the loss and every failed attempt are recorded.
    deliveries.attach(facade);
    ASSERT_EQ(logIn(), 0);
    sim->stop();
    ASSERT_TRUE(deliveries.waitForEvents(RobotEventReconnectAttemptFailed, 6));

    const auto attempts = facade.robotServiceGetReconnectAttempts();
    // The first attempt runs at once, then each delay triples from 10 ms until it is capped at 100
    // ms.
    const std::vector<int> expected = {0, 10, 30, 90, 100, 100};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(attempts[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(attempts[i].delay.count(), expected[i]) << "attempt " << attempts[i].number;
        EXPECT_NE(attempts[i].result, 0);
    }
    EXPECT_EQ(facade.robotServiceGetConnectionState(), RS_CONNECTION_RESTORING);
    movri_robot_namespace::JointParam joints{};
    // While restoring, a request fails with RcSocketDisconnected instead of waiting for the robot.
    EXPECT_EQ(facade.robotServiceGetJointAngleInfo(joints), movri_robot_namespace::RcSocketDisconnected);
}

TEST_F(ReconnectConcurrencyTest, WaitConnectedWaitsOnlyWhileReconnectingAndOnlyUntilTheRobotIsBack) {
    // A zero timeout makes the call report the current state without waiting.
    EXPECT_EQ(facade.robotServiceWaitConnected(Ms(0)), movri_robot_namespace::RcSocketDisconnected)
        << "never logged in, yet said to be connected";
    ASSERT_EQ(facade.robotServiceSetReconnect(reconnecting(5, 2.0, 20)), 0);
    deliveries.attach(facade);
    ASSERT_EQ(logIn(), 0);
    EXPECT_EQ(facade.robotServiceWaitConnected(Ms(0)), 0);
    EXPECT_EQ(facade.robotServiceWaitConnected(Ms(-1)), movri_robot_namespace::RcBadParameter);

    const int port = sim->port();
    sim->stop();
    ASSERT_TRUE(deliveries.waitForEvents(RobotEventReconnectAttemptFailed, 2));
    // Returns after the 30 ms timeout, since no controller can accept the attempts.
    EXPECT_EQ(facade.robotServiceWaitConnected(Ms(30)), movri_robot_namespace::RcSocketDisconnected)
        << "no controller to come back to";

    // A waiter started while the controller is away returns once it is back.
    std::future<int> waiter = std::async(std::launch::async, [&] { return facade.robotServiceWaitConnected(Ms(10000)); });
    // Still blocked after 50 ms, which shows it waits while reconnecting rather than failing at
    // once.
    EXPECT_EQ(waiter.wait_for(Ms(50)), std::future_status::timeout) << "returned while still reconnecting";
    ASSERT_TRUE(startController(port));
    ASSERT_EQ(waiter.get(), 0);
    EXPECT_TRUE(deliveries.waitForEvents(RobotEventReconnected, 1));
    movri_robot_namespace::JointParam joints{};
    EXPECT_EQ(facade.robotServiceGetJointAngleInfo(joints), 0) << "back, yet a request failed";

    // Without reconnecting a lost robot is not waited for.
    ASSERT_EQ(facade.robotServiceSetReconnect(ServiceInterface::ReconnectSettings{}), 0);
    sim->closeClients();
    // Two losses, because the stop above already delivered one.
    ASSERT_TRUE(deliveries.waitForEvents(RobotEventSocketDisconnected, 2));
    std::future<int> lost = std::async(std::launch::async, [&] { return facade.robotServiceWaitConnected(Ms(60000)); });
    // Must return well before its 60 s timeout, since nothing will reconnect.
    ASSERT_EQ(lost.wait_for(Ms(5000)), std::future_status::ready) << "waited for a robot nobody brings back";
    EXPECT_EQ(lost.get(), movri_robot_namespace::RcSocketDisconnected);
}

TEST_F(ReconnectConcurrencyTest, SettingsOutsideTheirRangeAreRefusedAndOffIsTheDefault) {
    struct Case {
        const char* name;
        int firstMs;
        double growth;
        int maxMs;
    };
    for (const Case& c : {Case{"negative first delay", -1, 2.0, 100}, Case{"cap below first delay", 50, 2.0, 10},
                          Case{"shrinking", 10, 0.5, 100}, Case{"growth not a number", 10, std::nan(""), 100}}) {
        // Each refused setting must leave the earlier, default settings in force, which the next
        // check confirms.
        EXPECT_EQ(facade.robotServiceSetReconnect(reconnecting(c.firstMs, c.growth, c.maxMs)),
                  movri_robot_namespace::RcBadParameter)
            << c.name;
    }
    EXPECT_FALSE(facade.robotServiceGetReconnect().enabled) << "a refused setting was taken";

    deliveries.attach(facade);
    ASSERT_EQ(logIn(), 0);
    sim->closeClients();
    ASSERT_TRUE(deliveries.waitForEvents(RobotEventSocketDisconnected, 1));
    // A second accepted client would mean an attempt ran.
    EXPECT_FALSE(sim->waitForClients(2, Ms(300))) << "reconnected although reconnecting is off";
    EXPECT_TRUE(facade.robotServiceGetReconnectAttempts().empty());
    EXPECT_EQ(facade.robotServiceGetConnectionState(), RS_CONNECTION_DOWN);
}

TEST_F(ReconnectConcurrencyTest, MoveRunningAtTheLossEndsWithItAndIsNeverSentAgain) {
    RobotMoveService::initMoveProfile();
    // A time scale of 1.0 makes the one-radian move below take seconds, so it is still running
    // when the connection drops.
    robot_sim::SimArmMotion motion(*sim, robot_sim::SimMotionOptions{1.0, Ms(2)});
    ASSERT_EQ(facade.robotServiceSetReconnect(reconnecting(5, 2.0, 40)), 0);
    deliveries.attach(facade);
    ASSERT_EQ(logIn(), 0);
    double target[6];
    std::copy(motion_test::kHomeJoints, motion_test::kHomeJoints + 6, target);
    target[0] += 1.0;  // takes seconds at the arm's own pace
    auto move = std::async(std::launch::async, [&] { return facade.robotServiceJointMove(target, true); });
    ASSERT_TRUE(sim->waitForRequest(Mate::CommunicationType_RobotMove).has_value());
    // The connection drops while the blocking move is in flight.
    sim->closeClients();

    ASSERT_EQ(move.wait_for(Ms(5000)), std::future_status::ready);
    EXPECT_EQ(move.get(), movri_robot_namespace::RcSocketDisconnected);
    ASSERT_TRUE(deliveries.waitForEvents(RobotEventReconnected, 1));
    // The arm may still be moving on the simulator, so the comparison waits until it stops.
    motion.waitUntilIdle(std::chrono::seconds(5));
    // Read fresh from the controller: where the arm really stands.
    movri_robot_namespace::JointParam joints{};
    ASSERT_EQ(facade.robotServiceGetJointAngleInfo(joints), 0);
    EXPECT_NEAR(joints.jointPos[0], sim->state().jointAngles[0], 1e-3);
    // Exactly one RobotMove request proves that reconnecting did not send the lost move again.
    EXPECT_EQ(sim->requests(Mate::CommunicationType_RobotMove).size(), 1u) << "the move was sent again";
}

TEST_F(ReconnectConcurrencyTest, LogOutAndDestructionEndReconnectingPromptly) {
    struct Case {
        const char* name;
        bool withheldLogin;  // an attempt hangs on a log-in the controller never answers
        bool destroy;        // the robot is destroyed instead of logged out
    };
    for (const Case& c : {Case{"log-out while waiting for the next attempt", false, false},
                          Case{"log-out during an attempt", true, false},
                          Case{"destruction while waiting for the next attempt", false, true},
                          Case{"destruction during an attempt", true, true}}) {
        SCOPED_TRACE(c.name);
        Deliveries seen;  // outlives the robot whose callbacks it holds
        auto robot = std::make_unique<ServiceInterface>();
        seen.attach(*robot);
        // The wait before a second attempt is far longer than any bound below.
        ASSERT_EQ(robot->robotServiceSetReconnect(reconnecting(60000, 2.0, 60000)), 0);
        ASSERT_EQ(robot->robotServiceLogin("127.0.0.1", sim->port(), "tester", "secret"), 0);
        const size_t clients = sim->acceptedClients();
        if (c.withheldLogin) {
            // The reconnect attempt's log-in stays unanswered, so the end below arrives while that
            // attempt is running.
            sim->addScript(robot_sim::SimScript::withholdAnswer(Mate::CommunicationType_Login));
            sim->closeClients();
            ASSERT_TRUE(sim->waitForRequest(Mate::CommunicationType_Login, 2).has_value());
        } else {
            sim->stop();
            ASSERT_TRUE(seen.waitForEvents(RobotEventReconnectAttemptFailed, 1));
        }

        // Run on another thread so that a hang shows as a timeout instead of blocking the test.
        auto ending = std::async(std::launch::async, [&] {
            if (c.destroy) {
                robot.reset();
            } else {
                robot->robotServiceLogout();
            }
        });
        ASSERT_EQ(ending.wait_for(Ms(3000)), std::future_status::ready) << "ending the robot waited for reconnecting";
        // Null in the destruction cases, where only the prompt end and the clients can be checked.
        if (robot != nullptr) {
            EXPECT_EQ(robot->robotServiceGetConnectionState(), RS_CONNECTION_DOWN);
            const auto attempts = robot->robotServiceGetReconnectAttempts();
            ASSERT_EQ(attempts.size(), 1u);
            EXPECT_NE(attempts[0].result, 0) << "an attempt cut short reported success";
        }
        if (c.withheldLogin) {
            // The attempt that was cut short left no connection behind, and none followed.
            EXPECT_TRUE(pollUntil([&] { return sim->connectedClients() == 0; }, Ms(3000)))
                << "a connection was left open";
            sim->clearScripts();
            // `clients` counted the first log-in's connection; the cut-short attempt adds one
            // more, so reaching clients + 2 would mean that another attempt connected after the
            // end.
            EXPECT_FALSE(sim->waitForClients(clients + 2, Ms(300))) << "an attempt ran after the end";
        } else {
            // These cases stopped the controller, so the next case needs a new one.
            ASSERT_TRUE(startController(0));
        }
    }
}

}  // namespace
