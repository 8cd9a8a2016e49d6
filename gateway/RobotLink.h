#pragma once

// One robot's side of the gateway: logs in to the controller through the
// library's ServiceInterface and keeps it logged in (its own back-off),
// reads its state now and then, and hands the controller's pushes and events
// to its BrokerLink without ever waiting for the broker:
//   online  retained "true" after log-in, "false" when the robot is lost
//   state   retained JSON, on every change
//   joints  joints, flange pose and end speed, at most `jointsRateHz` a second
//   events  each robot event
// A stop taken from the broker runs on this robot's own thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GatewayConfig.h"
#include "verivovarov7/ServiceInterface.h"

namespace gateway {

class BrokerLink;

// What the state topic says; unknown fields are null.
struct RobotStatus {
    bool connected = false;
    std::optional<bool> power;
    std::optional<bool> started;         // start-up done (event 20) or shut down (event 21)
    std::optional<int> serviceState;     // the code of the start-up-done event
    std::optional<int> robotState;       // the current-state query
    std::optional<bool> collision;       // diagnosis, or a collision event
    std::optional<movri_robot_namespace::RobotEventInfo> lastEvent;
    int64_t lastEventTime = 0;           // ms since the epoch
    std::optional<int> model;            // robot type reported at log-in
    movri_robot_namespace::RobotDhPara dh{};
};

struct RobotTimings {
    std::chrono::milliseconds statePoll{1000};
    std::chrono::milliseconds retryMin{500};
    std::chrono::milliseconds retryMax{10000};
};

class RobotLink {
public:
    RobotLink(RobotConfig config, RobotTimings timings, BrokerLink& broker);
    ~RobotLink();
    RobotLink(const RobotLink&) = delete;
    RobotLink& operator=(const RobotLink&) = delete;

    void start();
    // Joins the thread, logs out and reports the robot offline. Safe to call twice.
    void stop();

    // From the broker's thread: stop the arm, on this robot's thread. `user` is
    // the broker account the stop topic names.
    void requestStop(const std::string& user);

    // The state topic's JSON for a status.
    static std::string stateJson(const RobotStatus& status, const std::string& address);

private:
    void run();
    bool logIn();
    void lose(const std::string& why);
    void pollState();
    void runStop(const std::string& user);
    void publishState();

    static void onWaypoint(const movri_robot_namespace::wayPoint_S* waypoint, void* self);
    static void onEndSpeed(double speed, void* self);
    static void onEvent(const movri_robot_namespace::RobotEventInfo* event, void* self);

    const RobotConfig m_config;
    const RobotTimings m_timings;
    const std::string m_source;   // "robot=<cell>/<name>" in log records
    const std::string m_address;  // "<address>:<port>"
    const std::chrono::nanoseconds m_jointsPeriod;
    BrokerLink& m_broker;
    std::unique_ptr<ServiceInterface> m_robot;
    std::thread m_thread;
    bool m_loggedIn = false;  // only on the robot's thread

    std::mutex m_mutex;  // the wake-up reasons
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_lostSignal = false;
    std::vector<std::string> m_stopRequests;

    std::mutex m_statusMutex;
    RobotStatus m_status;

    std::mutex m_jointsMutex;  // receive thread only, but the end speed and joints come apart
    double m_endSpeed;
    std::chrono::steady_clock::time_point m_nextJoints{};
};

}  // namespace gateway
