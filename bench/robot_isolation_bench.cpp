// Robots in one process with one of them (or two) hostile: the others' request
// latencies (p50/p99/max), failed requests, robots declared lost and failed moves.
// Each robot has an in-process simulator pushing joint status at 50 Hz, a
// blocking mover going back and forth and a requester asking every 50 ms.
// Target: p99 at most 5 ms and no failure in every case.
//
//   robot_isolation_bench [--robots N[,N...]] [--seconds S]
// Benchmark-runner flags (--benchmark_*) are ignored.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "facade/ServiceInterfaceInternal.h"
#include "log/RobotLogPrint.h"
#include "motion/RobotMoveService.h"

using namespace verivovarov7::detail;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using movri_robot_namespace::JointStatus;
using movri_robot_namespace::RobotEventInfo;

const double kHome[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

struct Robot {
    // The simulator is built first because the arm motion is handed a reference to it. The members
    // are declared with sim before motion, and that order is what makes this initialisation valid.
    Robot() : sim(robot_sim::SimOptions{0, -1, 0, 50.0, false}), motion(sim, robot_sim::SimMotionOptions{20.0, 2ms}) {}

    // Returns false if the simulator won't start, or if the login or the push switch-on returns
    // non-zero. The joint state is set before login, so the first status the facade sees is the
    // home pose with the arm powered, brakes released and started.
    bool start() {
        if (!sim.start()) return false;
        sim.updateState([](robot_sim::SimRobotState& s) {
            std::copy(kHome, kHome + 6, s.jointAngles);
            s.arm.powerOn = s.arm.brakeReleased = s.arm.started = true;
        });
        // Registered before login so that a disconnect at any later point reaches onEvent and
        // marks the robot lost.
        facade.robotServiceRegisterRobotEventInfoCallback(&Robot::onEvent, this);
        return facade.robotServiceLogin("127.0.0.1", sim.port(), "bench", "bench") == 0 &&
               facade.robotServiceSetRealTimeJointStatusPush(true) == 0;
    }
    // Static trampoline for the facade's C-style callback; self is the Robot passed in start.
    static void onEvent(const RobotEventInfo* event, void* self) {
        auto* robot = static_cast<Robot*>(self);
        if (event->eventType == movri_robot_namespace::RobotEventSocketDisconnected) robot->lost = true;
        // The hook is copied under the lock and called outside it. A slow hook, such as the 1 ms
        // sleep in one case, then never holds hookMutex against setEventHook, and runCase can
        // clear the hook while a copy is still running.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(robot->hookMutex);
            hook = robot->eventHook;
        }
        if (hook) hook();
    }
    void setEventHook(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(hookMutex);
        eventHook = std::move(hook);
    }

    robot_sim::RobotSimulator sim;
    robot_sim::SimArmMotion motion;
    ServiceInterface facade;
    // Written on the event thread, cleared by runCase for each measured robot before a case, and
    // read only after the workers have joined.
    std::atomic<bool> lost{false};
    std::mutex hookMutex;
    std::function<void()> eventHook;  // guarded by hookMutex
};

// Shared by both workers of every measured robot. Each worker counts locally and merges once under
// the mutex at the end, so the lock never falls inside a timed request.
struct Figures {
    std::mutex mutex;
    std::vector<double> latenciesMs;
    int failures = 0;
    int movesFailed = 0;
    int moves = 0;
};

void noPushWork(const JointStatus*, int, void*) {}

// start gets robots[0] as the hostile robot, all robots, the stop flag and a thread list. Any
// thread it adds must loop until stop is set, because runCase joins those threads only after the
// measurement.
struct Case {
    const char* name;
    std::function<void(Robot& hostile, std::vector<std::unique_ptr<Robot>>& robots, std::atomic<bool>& stop,
                       std::vector<std::thread>& threads)>
        start;
    size_t hostiles = 1;  // robots 0 .. hostiles-1 are made hostile; the rest are measured
};

// Set by the "sends a request" case before its callback is registered; requestFromCallback reads
// both.
std::atomic<int> g_hostileRequestsLeft{0};
ServiceInterface* g_requestTarget = nullptr;

void sleep2sEveryPush(const JointStatus*, int, void*) { std::this_thread::sleep_for(2s); }
std::atomic<bool> g_sleptOnce{false};
std::chrono::milliseconds g_onceDelay{0};
// exchange lets only the first push sleep, across every caller. The case resets the flag before
// registering the callback, so it works again in a later run.
void sleepOnce(const JointStatus*, int, void*) {
    if (!g_sleptOnce.exchange(true)) std::this_thread::sleep_for(g_onceDelay);
}
void requestFromCallback(const JointStatus*, int, void*) {
    // fetch_sub returns the value before the decrement. Starting from 3, calls that see 3, 2 and 1
    // send a request; later calls see 0 or less and do nothing.
    if (g_hostileRequestsLeft.fetch_sub(1) > 0) {
        movri_robot_namespace::RobotState state{};
        g_requestTarget->robotServiceGetRobotCurrentState(state);
    }
}
// Spins instead of sleeping, so each callback holds its thread busy for the whole 20 us.
void busy20us(const JointStatus*, int, void*) {
    const auto end = Clock::now() + 20us;
    while (Clock::now() < end) {
    }
}

// stop is captured by reference; it lives in runCase, which joins this thread before stop goes out
// of scope. send is captured by copy.
std::thread floodThread(std::atomic<bool>& stop, std::function<void()> send) {
    return std::thread([&stop, send] {
        while (!stop.load()) send();
    });
}

// The cases run in this order on the same robots, each relying on runCase having undone the
// previous one's hostility.
std::vector<Case> cases() {
    return {
        {"no hostile robot", [](Robot&, auto&, auto&, auto&) {}},
        {"push callback sleeps 2 s on every push",
         [](Robot& a, auto&, auto&, auto&) { a.facade.robotServiceRegisterRealTimeJointStatusCallback(&sleep2sEveryPush, nullptr); }},
        {"two robots' push callbacks sleep 2 s on every push",
         [](Robot& a, auto& robots, auto&, auto&) {
             a.facade.robotServiceRegisterRealTimeJointStatusCallback(&sleep2sEveryPush, nullptr);
             robots[1]->facade.robotServiceRegisterRealTimeJointStatusCallback(&sleep2sEveryPush, nullptr);
         },
         2},
        {"push callback sleeps 3.5 s once",
         [](Robot& a, auto&, auto&, auto&) {
             g_sleptOnce = false;
             g_onceDelay = 3500ms;
             a.facade.robotServiceRegisterRealTimeJointStatusCallback(&sleepOnce, nullptr);
         }},
        {"push callback sleeps 2 s once",
         [](Robot& a, auto&, auto&, auto&) {
             g_sleptOnce = false;
             g_onceDelay = 2000ms;
             a.facade.robotServiceRegisterRealTimeJointStatusCallback(&sleepOnce, nullptr);
         }},
        {"push callback sends a request, three times",
         [](Robot& a, auto&, auto&, auto&) {
             g_hostileRequestsLeft = 3;
             g_requestTarget = &a.facade;
             a.facade.robotServiceRegisterRealTimeJointStatusCallback(&requestFromCallback, nullptr);
         }},
        {"controller floods motion-ending events, event callback 1 ms",
         [](Robot& a, auto&, std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             a.setEventHook([] { std::this_thread::sleep_for(1ms); });
             // Captures the hostile robot by reference; robots are owned by main's vector and
             // outlive the case.
             threads.push_back(floodThread(stop, [&a] { a.sim.sendEvent(robot_sim::SimEvent{1001, 0, "stop"}); }));
         }},
        {"controller floods 31-byte pushes, callback 20 us",
         [](Robot& a, auto&, std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             a.facade.robotServiceRegisterRealTimeJointStatusCallback(&busy20us, nullptr);
             threads.push_back(floodThread(stop, [&a] { a.sim.sendFrame(11, std::string(11, '\x09')); }));
         }},
        {"controller floods mixed pushes",
         [](Robot& a, auto&, std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             a.facade.robotServiceRegisterRealTimeJointStatusCallback(&noPushWork, nullptr);
             threads.push_back(floodThread(stop, [&a] {
                 a.sim.sendPush(3);
                 a.sim.sendPush(7);
                 a.sim.sendFrame(26, std::string(60000, 'z'));
             }));
         }},
    };
}

void runCase(const Case& c, std::vector<std::unique_ptr<Robot>>& robots, double seconds) {
    Robot& hostile = *robots[0];
    std::atomic<bool> stop{false};
    std::vector<std::thread> hostileThreads;
    // Hostility is set up before the deadline below is taken, so the measured window already runs
    // under it.
    c.start(hostile, robots, stop, hostileThreads);
    Figures figures;
    std::vector<std::thread> workers;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Only robots hostiles..size-1 get workers: a requester and a mover each, both stopping at the
    // shared deadline end.
    for (size_t i = c.hostiles; i < robots.size(); ++i) {
        Robot& robot = *robots[i];
        robot.lost = false;
        workers.emplace_back([&robot, &figures, end] {
            std::vector<double> mine;
            int failures = 0;
            while (Clock::now() < end) {
                movri_robot_namespace::RobotState state{};
                const auto start = Clock::now();
                // A failed request is counted and its latency is still recorded.
                if (robot.facade.robotServiceGetRobotCurrentState(state) != 0) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                // The sleep comes after the timing, so it stays out of the latency. At 5 s each
                // robot sends about 100 requests; 7 measured robots give about 700.
                std::this_thread::sleep_for(50ms);
            }
            std::lock_guard<std::mutex> lock(figures.mutex);
            figures.latenciesMs.insert(figures.latenciesMs.end(), mine.begin(), mine.end());
            figures.failures += failures;
        });
        workers.emplace_back([&robot, &figures, end] {
            int moves = 0, failed = 0;
            // Even n raises the first joint by 0.2; odd n returns home. Each move blocks until it
            // finishes, so the last one can end after the deadline.
            for (int n = 0; Clock::now() < end; ++n) {
                double target[6];
                std::copy(kHome, kHome + 6, target);
                target[0] += n % 2 == 0 ? 0.2 : 0.0;
                ++moves;
                if (robot.facade.robotServiceJointMove(target, true) != 0) ++failed;
            }
            std::lock_guard<std::mutex> lock(figures.mutex);
            figures.moves += moves;
            figures.movesFailed += failed;
        });
    }
    // Workers are joined before stop is set, so flood threads keep running through the whole
    // measurement.
    for (auto& w : workers) w.join();
    stop = true;
    for (auto& t : hostileThreads) t.join();
    int lost = 0;
    for (size_t i = c.hostiles; i < robots.size(); ++i) lost += robots[i]->lost ? 1 : 0;
    std::sort(figures.latenciesMs.begin(), figures.latenciesMs.end());
    // Index is floor(q*size), clamped to size-1. With 700 latencies, p50 is index 350 and p99 is
    // index 693. An empty set gives 0.
    const auto at = [&](double q) {
        return figures.latenciesMs.empty()
                   ? 0.0
                   : figures.latenciesMs[std::min(figures.latenciesMs.size() - 1,
                                                  static_cast<size_t>(q * static_cast<double>(figures.latenciesMs.size())))];
    };
    const double maxMs = figures.latenciesMs.empty() ? 0.0 : figures.latenciesMs.back();
    std::printf("%-62s requests %5zu  p50 %7.2f ms  p99 %8.2f ms  max %8.2f ms  failed %d  lost %d  moves %d failed %d\n",
                c.name, figures.latenciesMs.size(), at(0.5), at(0.99), maxMs, figures.failures, lost, figures.moves,
                figures.movesFailed);
    std::fflush(stdout);
    // Undo the hostility before the next case; a dropped hostile robot logs in again.
    for (size_t i = 1; i < c.hostiles; ++i) {
        robots[i]->facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
        robots[i]->facade.robotServiceSetRealTimeJointStatusPush(true);
    }
    hostile.facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
    hostile.facade.robotServiceSetRealTimeJointStatusPush(true);
    hostile.setEventHook(nullptr);
    bool connected = false;
    // If the hostile connection is gone, the robot logs out and in again and turns its pushes back
    // on, so the next case starts from a logged-in robot.
    hostile.facade.robotServiceGetConnectStatus(connected);
    if (!connected) {
        hostile.facade.robotServiceLogout();
        hostile.facade.robotServiceLogin("127.0.0.1", hostile.sim.port(), "bench", "bench");
        hostile.facade.robotServiceSetRealTimeJointStatusPush(true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --robots replaces this list; atoi turns a non-numeric item into 0. Arguments not recognised
    // here are skipped.
    std::vector<int> sizes = {8, 32};
    double seconds = 5.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--robots" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::atoi(item.c_str()));
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        }
    }
    // Done once, before any robot is created.
    RobotMoveService::initMoveProfile();
    for (int size : sizes) {
        std::printf("== %d robots, robot 0 hostile (0 and 1 where two are), figures of the others\n", size);
        std::vector<std::unique_ptr<Robot>> robots;
        for (int i = 0; i < size; ++i) {
            robots.push_back(std::make_unique<Robot>());
            // Any robot failing to start ends the program with 1, skipping the remaining sizes.
            if (!robots.back()->start()) {
                std::fprintf(stderr, "robot %d could not log in\n", i);
                return 1;
            }
        }
        for (const Case& c : cases()) runCase(c, robots, seconds);
        // Every robot logs out after the last case. The vector then goes out of scope, destroying
        // the robots before the next size builds new ones.
        for (auto& robot : robots) robot->facade.robotServiceLogout();
    }
    return 0;
}
