// Several robots in one process, each logged in to a simulator of its own,
// share the receive threads. One robot is made hostile (a slow or blocking
// callback, a callback sending requests, a flooding or garbage-sending
// controller, two robots overrunning at once); every other robot must go on as
// if it were alone: every request answered quickly, never declared lost, its
// blocking move arriving.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/CoreTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"
#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"
#include "support/Gate.h"
#include "transport/TransportTestSupport.h"

using namespace verivovarov7::detail;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using movri_robot_namespace::JointStatus;
using movri_robot_namespace::RobotEventInfo;

constexpr int kOtherRobots = 3;
constexpr double kTimeScale = 40.0;
// Far below the reply deadline of the tests (10 s) and far above a request's
// round trip on a busy machine: a request that takes longer was held up by the
// hostile robot.
constexpr auto kRequestLatencyBound = 500ms;

struct Robot {
    Robot() : sim(robot_sim::SimOptions{0, -1, 0, 50.0, false}), motion(sim, robot_sim::SimMotionOptions{kTimeScale, 2ms}) {}

    bool start() {
        if (!sim.start()) {
            return false;
        }
        sim.updateState([](robot_sim::SimRobotState& s) {
            std::copy(motion_test::kHomeJoints, motion_test::kHomeJoints + 6, s.jointAngles);
            s.arm.powerOn = true;
            s.arm.brakeReleased = true;
            s.arm.started = true;
        });
        facade.robotServiceRegisterRobotEventInfoCallback(&Robot::onEvent, this);
        return facade.robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret") == 0;
    }

    static void onEvent(const RobotEventInfo* event, void* self) {
        auto* robot = static_cast<Robot*>(self);
        if (event->eventType == movri_robot_namespace::RobotEventSocketDisconnected) {
            robot->declaredLost = true;
        }
        std::function<void(const RobotEventInfo&)> hook;
        {
            std::lock_guard<std::mutex> lock(robot->hookMutex);
            hook = robot->eventHook;
        }
        if (hook) {
            hook(*event);
        }
    }
    void setEventHook(std::function<void(const RobotEventInfo&)> hook) {
        std::lock_guard<std::mutex> lock(hookMutex);
        eventHook = std::move(hook);
    }

    robot_sim::RobotSimulator sim;
    robot_sim::SimArmMotion motion;
    ServiceInterface facade;
    std::atomic<bool> declaredLost{false};
    int moves = 0;  // every move goes somewhere else than the last one ended
    std::mutex hookMutex;
    std::function<void(const RobotEventInfo&)> eventHook;  // guarded by hookMutex
};

// What a well-behaved robot did while the hostile one misbehaved.
struct Traffic {
    std::atomic<int> requests{0};
    std::atomic<int> failures{0};
    std::atomic<int> pushes{0};
    std::atomic<int> moveResult{-1};
    bool moveArrivedInTime = false;
    Clock::duration slowestRequest{};
};

void countPush(const JointStatus*, int, void* traffic) { ++static_cast<Traffic*>(traffic)->pushes; }

// Requests every 20 ms, its pushes counted and one blocking move, for `duration`.
void driveRobot(Robot& robot, Traffic& traffic, Clock::duration duration) {
    ASSERT_EQ(robot.facade.robotServiceRegisterRealTimeJointStatusCallback(&countPush, &traffic), 0);
    std::thread mover([&] {
        double target[6];
        std::copy(motion_test::kHomeJoints, motion_test::kHomeJoints + 6, target);
        // Out and back by turns: each move starts where the last one ended.
        target[0] += robot.moves++ % 2 == 0 ? 0.3 : 0.0;
        traffic.moveResult = robot.facade.robotServiceJointMove(target, true);
    });
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        movri_robot_namespace::RobotState state{};
        const auto sent = Clock::now();
        if (robot.facade.robotServiceGetRobotCurrentState(state) != 0) {
            ++traffic.failures;
        }
        traffic.slowestRequest = std::max(traffic.slowestRequest, Clock::now() - sent);
        ++traffic.requests;
        std::this_thread::sleep_for(20ms);
    }
    // The move is short: its arrival event must have come through by now.
    traffic.moveArrivedInTime = traffic.moveResult.load() != -1;
    mover.join();
    robot.facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
}

using Others = std::vector<std::unique_ptr<Robot>>;

bool connected(Robot& robot) {
    bool status = false;
    return robot.facade.robotServiceGetConnectStatus(status) == 0 && status;
}

struct Hostility {
    const char* name;
    // Makes `hostile` (and, in one case, `second` too) hostile; returns the
    // thread that floods it until `stop`, if any.
    std::function<std::thread(Robot& hostile, Robot& second, Others& others, std::atomic<bool>& stop)> start;
};

// Sleeps on every push until its case is over, so that the backlog of pushes
// it built up (and a request's reply behind them) is worked off at once then.
struct SleepingCallback {
    std::chrono::milliseconds delay;
    const std::atomic<bool>* caseOver = nullptr;
};

void sleepingJointStatus(const JointStatus*, int, void* self) {
    const auto* callback = static_cast<SleepingCallback*>(self);
    if (callback->caseOver == nullptr || !callback->caseOver->load()) {
        std::this_thread::sleep_for(callback->delay);
    }
}

// Opened when the other robots are done, so the first callback waiting at it blocks for the whole case.
struct BlockOnce {
    test_support::Gate gate;
    std::atomic<bool> entered{false};
};

void blockingOnce(const JointStatus*, int, void* self) {
    auto* block = static_cast<BlockOnce*>(self);
    if (!block->entered.exchange(true)) {
        block->gate.waitOpen(10s);
    }
}

struct RequestingCallback {
    ServiceInterface* target;
    std::atomic<int> sent{0};
    std::atomic<int> failed{0};
};

void requestingJointStatus(const JointStatus*, int, void* self) {
    auto* callback = static_cast<RequestingCallback*>(self);
    if (callback->sent.load() >= 3) {
        return;
    }
    movri_robot_namespace::RobotState state{};
    ++callback->sent;
    if (callback->target->robotServiceGetRobotCurrentState(state) != 0) {
        ++callback->failed;
    }
}

// Pushes first, the callback after: a controller may send its first push
// ahead of the reply that switches pushes on, and a blocking callback on that
// push would hold the reply up behind it on its own connection.
void enableJointStatus(Robot& robot, ServiceInterface::RealTimeJointStatusCallback callback, void* userData) {
    ASSERT_EQ(robot.facade.robotServiceSetRealTimeJointStatusPush(true), 0);
    ASSERT_EQ(robot.facade.robotServiceRegisterRealTimeJointStatusCallback(callback, userData), 0);
}

// A thread that floods robot 0's connection until `stop`.
std::thread flood(std::atomic<bool>& stop, std::function<void()> send) {
    return std::thread([&stop, send] {
        while (!stop.load()) {
            send();
            std::this_thread::yield();
        }
    });
}

class RobotIsolationConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        RobotMoveService::initMoveProfile();
        RobotMoveService::clearWayPointVector();
        for (int i = 0; i < kOtherRobots + 2; ++i) {
            robots.push_back(std::make_unique<Robot>());
            ASSERT_TRUE(robots.back()->start()) << "robot " << i;
        }
        for (auto& robot : robots) {
            ASSERT_EQ(robot->facade.robotServiceSetRealTimeJointStatusPush(true), 0);
        }
    }
    void TearDown() override {
        for (auto& robot : robots) {
            robot->facade.robotServiceLogout();
        }
    }

    std::vector<std::unique_ptr<Robot>> robots;
    core_test::LogCapture log;
};

TEST_F(RobotIsolationConcurrencyTest, AHostileRobotHoldsUpNoOther) {
    SleepingCallback everyPushDelay{300ms};
    SleepingCallback noDelay{0ms};
    BlockOnce gate, pairFirst, pairSecond;
    RequestingCallback ownRequests, crossRequests;
    std::atomic<int> slowEvents{0};
    const std::string hugeText(1 << 20, 'x');

    const Hostility cases[] = {
        {"push callback blocks until the others are done",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>&) {
             enableJointStatus(a, &blockingOnce, &gate);
             return std::thread();
         }},
        {"two robots' push callbacks block at once",
         [&](Robot& a, Robot& b, Others&, std::atomic<bool>&) {
             enableJointStatus(a, &blockingOnce, &pairFirst);
             enableJointStatus(b, &blockingOnce, &pairSecond);
             return std::thread();
         }},
        {"push callback sleeps 300 ms on every push",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>& stop) {
             everyPushDelay.caseOver = &stop;
             enableJointStatus(a, &sleepingJointStatus, &everyPushDelay);
             return std::thread();
         }},
        {"push callback sends requests to its own robot",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>&) {
             ownRequests.target = &a.facade;
             enableJointStatus(a, &requestingJointStatus, &ownRequests);
             return std::thread();
         }},
        {"push callback sends requests to another robot",
         [&](Robot& a, Robot&, Others& others, std::atomic<bool>&) {
             crossRequests.target = &others[1]->facade;
             enableJointStatus(a, &requestingJointStatus, &crossRequests);
             return std::thread();
         }},
        {"controller floods pushes",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>& stop) {
             enableJointStatus(a, &sleepingJointStatus, &noDelay);
             return flood(stop, [&a] { a.sim.sendPush(3); });
         }},
        {"controller floods garbage frames",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>& stop) {
             return flood(stop, [&a, sent = 0]() mutable {
                 // The codec reports an undecodable push on the standard output: fewer of those.
                 if (++sent % 50 == 0) {
                     a.sim.sendFrame(3, "\xff\xff\xff");
                 }
                 a.sim.sendFrame(26, "unsolicited");  // a reply nobody waits for
                 a.sim.sendFrame(200, "unknown code");
                 a.sim.sendRaw(std::string(64, '\x5a'));
             });
         }},
        {"controller floods motion-ending events, the event callback is slow",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>& stop) {
             a.setEventHook([&](const RobotEventInfo&) {
                 ++slowEvents;
                 std::this_thread::sleep_for(1ms);
             });
             return flood(stop, [&a] { a.sim.sendEvent(robot_sim::SimEvent{1001, 0, "interrupted"}); });
         }},
        {"controller sends huge event texts",
         [&](Robot& a, Robot&, Others&, std::atomic<bool>& stop) {
             return flood(stop, [&a, &hugeText] {
                 a.sim.sendEvent(robot_sim::SimEvent{50, 0, hugeText});
                 std::this_thread::sleep_for(5ms);
             });
         }},
    };
    // Each case runs in the robots' own sessions, one after the other; a case
    // whose hostile robot was disconnected by its misbehaviour logs in again.
    for (const Hostility& c : cases) {
        SCOPED_TRACE(c.name);
        Robot& hostile = *robots[0];
        Robot& second = *robots[kOtherRobots + 1];
        Others others;
        for (int i = 1; i <= kOtherRobots; ++i) {
            others.push_back(std::move(robots[i]));
        }
        std::atomic<bool> stop{false};
        std::thread flooder = c.start(hostile, second, others, stop);

        std::vector<Traffic> traffic(others.size());
        std::vector<std::thread> drivers;
        for (size_t i = 0; i < others.size(); ++i) {
            drivers.emplace_back([&, i] { driveRobot(*others[i], traffic[i], 1500ms); });
        }
        for (auto& driver : drivers) {
            driver.join();
        }
        for (BlockOnce* block : {&gate, &pairFirst, &pairSecond}) {
            block->gate.open();
        }
        stop = true;
        if (flooder.joinable()) {
            flooder.join();
        }
        for (size_t i = 0; i < others.size(); ++i) {
            SCOPED_TRACE("robot " + std::to_string(i + 1));
            EXPECT_GT(traffic[i].requests.load(), 10);
            EXPECT_EQ(traffic[i].failures.load(), 0);
            EXPECT_LT(traffic[i].slowestRequest, kRequestLatencyBound);
            EXPECT_GT(traffic[i].pushes.load(), 10);
            EXPECT_TRUE(traffic[i].moveArrivedInTime);
            EXPECT_EQ(traffic[i].moveResult.load(), 0);
            EXPECT_FALSE(others[i]->declaredLost.load());
            EXPECT_TRUE(connected(*others[i]));
        }
        // Undo the hostility: no callback, no hook, a fresh session if it was dropped.
        hostile.facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
        second.facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
        hostile.setEventHook(nullptr);
        for (int i = 1; i <= kOtherRobots; ++i) {
            robots[i] = std::move(others[i - 1]);
        }
        // What the hostile controller sent is worked off before the next case: the
        // reply to a request comes after it, or the request fails on a connection
        // that it had the library drop (which may happen only now, on a busy machine).
        movri_robot_namespace::RobotState state{};
        if (hostile.facade.robotServiceGetRobotCurrentState(state) != 0 || !connected(hostile)) {
            hostile.facade.robotServiceLogout();
            ASSERT_EQ(hostile.facade.robotServiceLogin("127.0.0.1", hostile.sim.port(), "tester", "secret"), 0);
        }
    }
    // A request sent from a push callback is answered, to its own robot too.
    EXPECT_EQ(ownRequests.sent.load(), 3);
    EXPECT_EQ(ownRequests.failed.load(), 0);
    EXPECT_EQ(crossRequests.sent.load(), 3);
    EXPECT_EQ(crossRequests.failed.load(), 0);
    EXPECT_GT(slowEvents.load(), 0);
}

}  // namespace
