// Log-out and destruction of robots from every thread a program may call them
// on: its own callbacks, another robot's callbacks, two callbacks at once, and
// with a callback that never returns. Each case runs through the C interface
// and through the facade; each wait is bounded, so a hang fails the case
// instead of the run, and ASan catches a callback that outlives its robot.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capi/CapiTestSupport.h"
#include "core/RobotControlServices.h"
#include "support/Gate.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace {

using namespace capi_test;
using namespace std::chrono_literals;
namespace mvr = movri_robot_namespace;
using Clock = std::chrono::steady_clock;
using test_support::Gate;
using test_support::pollUntil;

// Far below the process's reply deadline (10 s in the tests) and far above
// what the calls take on a busy machine: a call that needs longer has hung.
constexpr auto kHangBound = 5s;

// One robot as a program drives it, through either interface. The callbacks
// forward to std::functions set by the case; the wrapper outlives the robot.
class Robot {
public:
    virtual ~Robot() = default;
    virtual int login(int port) = 0;
    virtual int logout() = 0;
    virtual void destroy() = 0;
    virtual int query() = 0;  // one request and its reply
    virtual bool connected() = 0;
    virtual void watchPushesAndEvents() = 0;
    virtual RobotControlServices& core() = 0;

    // What the callbacks do; replaced while callbacks may run, hence the mutex.
    void setOnPush(std::function<void()> action) {
        std::lock_guard<std::mutex> lock(m_actionMutex);
        m_onPush = std::move(action);
    }
    void setOnEvent(std::function<void(int eventType)> action) {
        std::lock_guard<std::mutex> lock(m_actionMutex);
        m_onEvent = std::move(action);
    }
    std::atomic<bool> destroyed{false};
    std::atomic<int> lossEvents{0};  // event 27 "Server disconnected."

protected:
    static void pushTrampoline(double, void* self) {
        auto* robot = static_cast<Robot*>(self);
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(robot->m_actionMutex);
            action = robot->m_onPush;
        }
        if (action) {
            action();
        }
    }
    void event(int type) {
        lossEvents += type == movri_robot_namespace::RobotEventSocketDisconnected ? 1 : 0;
        std::function<void(int)> action;
        {
            std::lock_guard<std::mutex> lock(m_actionMutex);
            action = m_onEvent;
        }
        if (action) {
            action(type);
        }
    }

private:
    std::mutex m_actionMutex;
    std::function<void()> m_onPush;
    std::function<void(int eventType)> m_onEvent;
};

class CRobot : public Robot {
public:
    CRobot() { EXPECT_EQ(rs_create_context(&m_rshd), 0); }
    ~CRobot() override {
        if (!destroyed) {
            rs_destory_context(m_rshd);
        }
    }
    int login(int port) override { return rs_login(m_rshd, "127.0.0.1", port); }
    int logout() override { return rs_logout(m_rshd); }
    void destroy() override {
        destroyed = true;
        EXPECT_EQ(rs_destory_context(m_rshd), 0);
    }
    int query() override {
        mvr::RobotState state{};
        return rs_get_robot_state(m_rshd, &state);
    }
    bool connected() override {
        bool status = false;
        return rs_get_login_status(m_rshd, &status) == 0 && status;
    }
    void watchPushesAndEvents() override {
        ASSERT_EQ(rs_setcallback_realtime_end_speed(m_rshd, &pushTrampoline, this), 0);
        ASSERT_EQ(rs_setcallback_robot_event_info(m_rshd, &eventTrampoline, this), 0);
    }
    RobotControlServices& core() override { return get_robot_service(m_rshd)->controlServicesForTesting(); }

private:
    static void eventTrampoline(const RS_ROBOT_EVENT_INFO* info, void* self) {
        static_cast<CRobot*>(self)->event(info->eventType);
    }
    RSHD m_rshd = 0;
};

class FacadeRobot : public Robot {
public:
    FacadeRobot() : m_facade(new ServiceInterface()) {}
    ~FacadeRobot() override {
        if (!destroyed) {
            delete m_facade;
        }
    }
    int login(int port) override { return m_facade->robotServiceLogin("127.0.0.1", port, "TQXBW3", "TQXBW3"); }
    int logout() override { return m_facade->robotServiceLogout(); }
    void destroy() override {
        destroyed = true;
        delete m_facade;
    }
    int query() override {
        mvr::RobotState state{};
        return m_facade->robotServiceGetRobotCurrentState(state);
    }
    bool connected() override {
        bool status = false;
        m_facade->robotServiceGetConnectStatus(status);
        return status;
    }
    void watchPushesAndEvents() override {
        m_facade->robotServiceRegisterRealTimeEndSpeedCallback(&pushTrampoline, this);
        m_facade->robotServiceRegisterRobotEventInfoCallback(&eventTrampoline, this);
    }
    RobotControlServices& core() override { return m_facade->controlServicesForTesting(); }

private:
    static void eventTrampoline(const mvr::RobotEventInfo* info, void* self) {
        static_cast<FacadeRobot*>(self)->event(info->eventType);
    }
    ServiceInterface* m_facade;
};

// A robot with a simulator of its own, so pushes and closes reach it alone.
struct Station {
    robot_sim::RobotSimulator sim;
    std::unique_ptr<Robot> robot;
};

enum class Interface { C, Facade };

const char* interfaceName(Interface i) {
    return i == Interface::C ? "CInterface" : "Facade";
}

void PrintTo(Interface i, std::ostream* out) {
    *out << interfaceName(i);
}

class LifecycleConcurrencyTest : public CapiTest, public ::testing::WithParamInterface<Interface> {
protected:
    std::unique_ptr<Station> station() {
        auto s = std::make_unique<Station>();
        EXPECT_TRUE(s->sim.start());
        if (GetParam() == Interface::C) {
            s->robot = std::make_unique<CRobot>();
        } else {
            s->robot = std::make_unique<FacadeRobot>();
        }
        EXPECT_EQ(s->robot->login(s->sim.port()), 0);
        s->robot->watchPushesAndEvents();
        return s;
    }

    // Runs `call` on a thread of its own and waits for it up to `bound`. A call
    // that hangs ends the test program at once with the failure, since nothing
    // could safely wait for the call's thread or the objects it uses.
    static bool returnsWithin(const std::function<void()>& call, std::chrono::milliseconds bound) {
        auto done = std::async(std::launch::async, call);
        if (done.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "hung for longer than " << bound.count() << " ms";
            std::fflush(stdout);
            std::_Exit(1);
        }
        return true;
    }

    // Fails the test program at once when `latch` does not open in time: the
    // threads stuck behind it could not be waited for.
    static void requireOpens(Gate& latch, const char* what) {
        if (!latch.waitOpen()) {
            ADD_FAILURE() << what;
            std::fflush(stdout);
            std::_Exit(1);
        }
    }

    // Pushes to `s` until `latch` opens (a push callback ran) or the bound passes.
    static bool pushUntil(Station& s, Gate& latch) {
        const auto deadline = Clock::now() + kHangBound;
        while (!latch.isOpen() && Clock::now() < deadline) {
            s.sim.sendPush(11);
            latch.waitOpen(20ms);
        }
        return latch.isOpen();
    }
};

// What one case does from inside a callback, and what must hold afterwards.
struct SelfCase {
    const char* name;
    bool fromEvent27;  // else from a push callback
    bool destroy;      // else log out
};

// A robot that ends itself from its own push callback or from the callback of
// its connection-loss event: the call returns, the connection is closed once
// the callback returns, and another robot goes on working.
TEST_P(LifecycleConcurrencyTest, ARobotEndsItselfFromItsOwnCallback) {
    const SelfCase cases[] = {
        {"destroy from a push callback", false, true},
        {"log out from a push callback", false, false},
        {"destroy from the event-27 callback", true, true},
        {"log out from the event-27 callback", true, false},
    };
    std::list<Gate> latches;  // a callback may still be leaving open() when its case ends
    for (const SelfCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto self = station();
        auto other = station();
        Gate& called = latches.emplace_back();
        std::atomic<int> result{-1};
        auto end = [&] {
            if (called.isOpen()) {
                return;  // once
            }
            if (c.destroy) {
                self->robot->destroy();
                result = 0;
            } else {
                result = self->robot->logout();
            }
            called.open();
        };
        if (c.fromEvent27) {
            self->robot->setOnEvent([&](int type) {
                if (type == mvr::RobotEventSocketDisconnected) {
                    end();
                }
            });
            self->sim.closeClients();
            ASSERT_TRUE(called.waitOpen());
        } else {
            self->robot->setOnPush(end);
            ASSERT_TRUE(pushUntil(*self, called));
        }
        EXPECT_EQ(result, 0);
        // The socket is closed soon after the callback returned, not at the next log-in.
        EXPECT_TRUE(pollUntil([&] { return self->sim.connectedClients() == 0; }, kHangBound));
        EXPECT_EQ(other->robot->query(), 0);
        EXPECT_TRUE(returnsWithin([&] { other->robot->logout(); }, kHangBound));
        if (!c.destroy) {
            EXPECT_FALSE(self->robot->connected());
            // A log-out is no loss of the connection.
            EXPECT_EQ(self->robot->lossEvents, c.fromEvent27 ? 1 : 0);
        }
    }
}

// A callback of one robot destroys or logs out another one: no wait for the
// other's handlers, no use of freed memory, and the first robot goes on.
TEST_P(LifecycleConcurrencyTest, ACallbackEndsAnotherRobot) {
    std::list<Gate> latches;  // outlive the robots, whose callbacks use them
    struct Case {
        const char* name;
        bool fromEventCallback;  // else from a push callback
        bool destroy;            // else log out
    };
    const Case cases[] = {
        {"push callback destroys", false, true},
        {"push callback logs out", false, false},
        {"event callback destroys", true, true},
        {"event callback logs out", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate& called = latches.emplace_back();
        Gate& targetCallbackRunning = latches.emplace_back();
        Gate& releaseTarget = latches.emplace_back();
        auto caller = station();
        auto target = station();
        // The target is inside a push callback of its own while it is ended.
        target->robot->setOnPush([&] {
            targetCallbackRunning.open();
            releaseTarget.waitOpen(30000ms);  // longer than any bound of the case
        });
        ASSERT_TRUE(pushUntil(*target, targetCallbackRunning));
        auto endTarget = [&] {
            if (called.isOpen()) {
                return;
            }
            if (c.destroy) {
                target->robot->destroy();
            } else {
                target->robot->logout();
            }
            called.open();
        };
        if (c.fromEventCallback) {
            caller->robot->setOnEvent([endTarget](int) { endTarget(); });
            caller->sim.sendEvent(robot_sim::SimEvent{100, 0, "end the other robot"});
        } else {
            caller->robot->setOnPush(endTarget);
            caller->sim.sendPush(11);
        }
        requireOpens(called, "ending the other robot waited for its callback");
        releaseTarget.open();
        EXPECT_TRUE(pollUntil([&] { return target->sim.connectedClients() == 0; }, kHangBound));
        EXPECT_EQ(caller->robot->query(), 0);
        caller->robot->setOnPush(nullptr);
        caller->robot->setOnEvent(nullptr);
    }
}

// Two callbacks, each of one robot, log out the other's robot at the same time.
TEST_P(LifecycleConcurrencyTest, TwoCallbacksLogEachOthersRobotOutAtOnce) {
    Gate aEntered, bEntered, aDone, bDone;  // outlive the robots, whose callbacks use them
    auto a = station();
    auto b = station();
    auto crossLogout = [](Gate& mine, Gate& theirs, Robot& other, Gate& done) {
        return [&mine, &theirs, &other, &done] {
            if (mine.isOpen()) {
                return;
            }
            mine.open();
            theirs.waitOpen();  // both callbacks are running now
            other.logout();
            done.open();
        };
    };
    a->robot->setOnPush(crossLogout(aEntered, bEntered, *b->robot, aDone));
    b->robot->setOnPush(crossLogout(bEntered, aEntered, *a->robot, bDone));
    a->sim.sendPush(11);
    b->sim.sendPush(11);
    requireOpens(aDone, "A's callback did not return from logging B out");
    requireOpens(bDone, "B's callback did not return from logging A out");
    EXPECT_TRUE(pollUntil([&] { return a->sim.connectedClients() == 0 && b->sim.connectedClients() == 0; },
                          kHangBound));
    EXPECT_EQ(a->robot->lossEvents + b->robot->lossEvents, 0);
    // Log-outs and log-ins from the program's own thread still work.
    EXPECT_TRUE(returnsWithin([&] { a->robot->logout(); }, kHangBound));
    EXPECT_TRUE(returnsWithin([&] { EXPECT_EQ(b->robot->login(b->sim.port()), 0); }, kHangBound));
    EXPECT_EQ(b->robot->query(), 0);
}

// A push callback that does not return holds up its own robot only: its log-out
// returns within its reply time-out, and the other robots' requests, log-outs,
// log-ins and destruction go on. The stuck handler's thread ends when the
// callback returns, and with it the release of the robot.
TEST_P(LifecycleConcurrencyTest, ACallbackThatNeverReturnsCostsOnlyItsOwnRobot) {
    // Shared with the callback, which may still be leaving its wait when the test ends.
    auto entered = std::make_shared<Gate>();
    auto release = std::make_shared<Gate>();
    auto returned = std::make_shared<Gate>();
    auto stuck = station();
    auto other = station();
    TransportSettings settings = stuck->robot->core().transportSettings();
    settings.responseTimeout = 300ms;
    stuck->robot->core().setTransportSettings(settings);
    stuck->robot->setOnPush([entered, release, returned] {
        if (entered->isOpen()) {
            return;
        }
        entered->open();
        release->waitOpen(60000ms);
        returned->open();
    });
    ASSERT_TRUE(pushUntil(*stuck, *entered));

    EXPECT_TRUE(returnsWithin([&] { EXPECT_EQ(stuck->robot->logout(), 0); }, kHangBound));
    EXPECT_FALSE(stuck->robot->connected());
    EXPECT_EQ(other->robot->query(), 0);
    EXPECT_TRUE(returnsWithin([&] { other->robot->logout(); }, kHangBound))
        << "the last log-out waited for the stuck handler's thread";
    auto third = station();  // a new log-in in the process
    EXPECT_EQ(third->robot->query(), 0);
    EXPECT_TRUE(returnsWithin([&] { stuck->robot->destroy(); }, kHangBound));
    EXPECT_TRUE(returnsWithin([&] { third->robot->destroy(); }, kHangBound));
    EXPECT_FALSE(returned->isOpen());
    release->open();
    // The stuck handler's thread ends on its own once the callback returns.
    EXPECT_TRUE(returned->waitOpen());
}

// A push callback waiting for a reply of its own robot when the program logs
// that robot out: the request ends at once with 10004 and the log-out returns
// long before the reply deadline (10 s here).
TEST_P(LifecycleConcurrencyTest, LogOutEndsTheRequestOfARunningCallbackAtOnce) {
    Gate sent;  // outlives the robot, whose callback uses it
    std::promise<int> requestResult;
    auto s = station();
    constexpr int32_t kGetRobotStateCode = 26;
    s->sim.addScript(robot_sim::SimScript::withholdAnswer(kGetRobotStateCode));
    s->robot->setOnPush([&] {
        if (sent.isOpen()) {
            return;
        }
        sent.open();
        requestResult.set_value(s->robot->query());
    });
    ASSERT_TRUE(pushUntil(*s, sent));
    ASSERT_TRUE(s->sim.waitForRequest(kGetRobotStateCode).has_value());
    const auto started = Clock::now();
    EXPECT_EQ(s->robot->logout(), 0);
    const auto took = Clock::now() - started;
    auto result = requestResult.get_future();
    ASSERT_EQ(result.wait_for(kHangBound), std::future_status::ready);
    EXPECT_EQ(result.get(), mvr::RcSocketDisconnected);
    EXPECT_LT(took, 2s) << "the log-out waited for the callback's request to time out";
}

INSTANTIATE_TEST_SUITE_P(ThroughBothInterfaces, LifecycleConcurrencyTest,
                         ::testing::Values(Interface::C, Interface::Facade),
                         [](const ::testing::TestParamInfo<Interface>& info) {
                             return std::string(interfaceName(info.param));
                         });

// The child of the exit case: contexts alive, one of them inside a push
// callback that never returns, when the program ends.
[[noreturn]] void exitWithAStuckCallback() {
    // An exit that hangs ends with a code of its own instead.
    std::thread([] {
        std::this_thread::sleep_for(30s);
        std::_Exit(6);
    }).detach();
    robot_sim::RobotSimulator sim;
    if (!sim.start()) {
        std::_Exit(3);
    }
    TransportSettings settings = defaultTransportSettings();
    settings.responseTimeout = 300ms;
    setDefaultTransportSettings(settings);
    RSHD stuck = 0;
    RSHD idle = 0;
    rs_create_context(&stuck);
    rs_create_context(&idle);
    if (rs_login(stuck, "127.0.0.1", sim.port()) != 0 || rs_login(idle, "127.0.0.1", sim.port()) != 0) {
        std::_Exit(4);
    }
    static Gate& entered = *new Gate();  // the stuck callback still uses it while the process exits
    rs_setcallback_realtime_end_speed(
        stuck,
        [](double, void*) {
            entered.open();
            Gate never;
            never.waitOpen(std::chrono::hours(1));
        },
        nullptr);
    for (int i = 0; i < 250 && !entered.isOpen(); ++i) {
        sim.sendPush(11);
        entered.waitOpen(20ms);
    }
    const bool callbackStuck = entered.isOpen();
    // The controller goes first (its threads are joined); the stuck robot's
    // handler cannot see that, so its context is still logged in at exit.
    sim.stop();
    std::exit(callbackStuck ? 0 : 5);
}

// The program ends with contexts alive, one of them stuck in a callback: the
// process still exits (the context table's clean-up waits a bounded time).
TEST(LifecycleExitConcurrencyTest, ProcessExitsWithLiveContextsAndAStuckCallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithAStuckCallback(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
