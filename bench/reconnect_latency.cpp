// Time from a controller coming back to a reconnecting robot's pushes flowing
// again, against the in-process simulator (joint-status pushes at 200 Hz).
//
//     reconnect_latency [--rounds 20] [--first-delay-ms 50] [--max-delay-ms 400]
//
// Two cases per round:
//  - dropped: the controller closes the connection but stays up; measured from
//    the close to the first push after it;
//  - restarted: the controller goes away until two attempts failed, and a new
//    one starts on the same port; measured from its start (listening) to the
//    first push, split at the "Server reconnected." event.
// Prints median, 90th percentile and maximum in ms. Not part of the test suite.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/RobotSimulator.h"
#include "facade/ServiceInterfaceInternal.h"

using namespace verivovarov7::detail;

namespace {

using Clock = std::chrono::steady_clock;
using movri_robot_namespace::RobotEventInfo;

struct Options {
    int rounds = 20;
    int firstDelayMs = 50;
    int maxDelayMs = 400;
};

// When the robot's events and pushes arrived.
class Arrivals {
public:
    void reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = 0;
        m_reconnectedAt.reset();
        m_pushAfter = Clock::time_point::max();
        m_pushAt.reset();
    }
    // The first push at or after `since` is noted from now on.
    void notePushesFrom(Clock::time_point since) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pushAfter = since;
        m_pushAt.reset();
    }
    bool waitFailed(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_failed >= count; });
    }
    bool waitPush(Clock::time_point& at, Clock::time_point& reconnectedAt) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_pushAt && m_reconnectedAt; })) {
            return false;
        }
        at = *m_pushAt;
        reconnectedAt = *m_reconnectedAt;
        return true;
    }
    static void onEvent(const RobotEventInfo* event, void* self) {
        auto* a = static_cast<Arrivals*>(self);
        std::lock_guard<std::mutex> lock(a->m_mutex);
        if (event->eventType == movri_robot_namespace::RobotEventReconnectAttemptFailed) ++a->m_failed;
        if (event->eventType == movri_robot_namespace::RobotEventReconnected) a->m_reconnectedAt = Clock::now();
        a->m_changed.notify_all();
    }
    static void onPush(const movri_robot_namespace::JointStatus*, int, void* self) {
        auto* a = static_cast<Arrivals*>(self);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(a->m_mutex);
        // Only a push of the restored connection counts: after the robot was back.
        if (!a->m_pushAt && a->m_reconnectedAt && now >= a->m_pushAfter) {
            a->m_pushAt = now;
            a->m_changed.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_failed = 0;
    std::optional<Clock::time_point> m_reconnectedAt;
    std::optional<Clock::time_point> m_pushAt;
    Clock::time_point m_pushAfter = Clock::time_point::max();
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* name, std::vector<double> values) {
    if (values.empty()) {
        std::printf("%-40s no round completed\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
    std::printf("%-40s median %7.1f  p90 %7.1f  max %7.1f ms  (%zu rounds)\n", name, at(0.5), at(0.9),
                values.back(), values.size());
}

std::unique_ptr<robot_sim::RobotSimulator> startController(int port) {
    auto sim = std::make_unique<robot_sim::RobotSimulator>(robot_sim::SimOptions{port, -1, 0, 200.0});
    if (!sim->start()) {
        std::fprintf(stderr, "the simulator cannot listen on port %d\n", port);
        std::exit(1);
    }
    return sim;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--rounds") options.rounds = value;
        else if (name == "--first-delay-ms") options.firstDelayMs = value;
        else if (name == "--max-delay-ms") options.maxDelayMs = value;
        else {
            std::fprintf(stderr, "usage: reconnect_latency [--rounds N] [--first-delay-ms MS] [--max-delay-ms MS]\n");
            return 2;
        }
    }
    std::unique_ptr<robot_sim::RobotSimulator> sim = startController(0);
    const int port = sim->port();
    Arrivals arrivals;
    ServiceInterface robot;
    ServiceInterface::ReconnectSettings settings;
    settings.enabled = true;
    settings.firstDelay = std::chrono::milliseconds(options.firstDelayMs);
    settings.maxDelay = std::chrono::milliseconds(options.maxDelayMs);
    if (robot.robotServiceSetReconnect(settings) != 0 || robot.robotServiceLogin("127.0.0.1", port, "bench", "bench") != 0) {
        std::fprintf(stderr, "cannot set up the robot\n");
        return 1;
    }
    robot.robotServiceRegisterRobotEventInfoCallback(&Arrivals::onEvent, &arrivals);
    robot.robotServiceRegisterRealTimeJointStatusCallback(&Arrivals::onPush, &arrivals);

    std::vector<double> dropped;
    std::vector<double> restartedTotal;
    std::vector<double> restartedToEvent;
    std::vector<double> eventToPush;
    for (int round = 0; round < options.rounds; ++round) {
        arrivals.reset();
        const Clock::time_point closedAt = Clock::now();
        arrivals.notePushesFrom(closedAt);
        sim->closeClients();
        Clock::time_point pushAt;
        Clock::time_point backAt;
        if (arrivals.waitPush(pushAt, backAt)) dropped.push_back(ms(pushAt - closedAt));

        arrivals.reset();
        sim->stop();
        sim.reset();
        if (!arrivals.waitFailed(2)) break;
        sim = startController(port);
        const Clock::time_point startedAt = Clock::now();
        arrivals.notePushesFrom(startedAt);
        if (arrivals.waitPush(pushAt, backAt)) {
            restartedTotal.push_back(ms(pushAt - startedAt));
            restartedToEvent.push_back(ms(backAt - startedAt));
            eventToPush.push_back(ms(pushAt - backAt));
        }
    }
    std::printf("reconnecting: first delay %d ms, growth 2, cap %d ms; pushes at 200 Hz\n", options.firstDelayMs,
                options.maxDelayMs);
    report("dropped: close -> first push", dropped);
    report("restarted: listening -> first push", restartedTotal);
    report("restarted: listening -> reconnected event", restartedToEvent);
    report("restarted: reconnected event -> first push", eventToPush);
    robot.robotServiceLogout();
    return 0;
}
