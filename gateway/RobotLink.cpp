/*
 * Keeps one robot controller session alive and turns what it reports into broker messages. A
 * background thread in run() logs in with growing delays, then wakes for each state poll, for
 * queued stop requests or for a suspected lost connection. The controller library's callbacks
 * publish joints telemetry, end speed and events at any time. m_mutex guards the thread's control
 * flags, m_statusMutex the status snapshot that becomes the retained state message, and
 * m_jointsMutex the joints schedule and the last end speed. start() comes before stop(), and
 * stop() joins the thread before logging out and destroying the library object.
 */
#include "RobotLink.h"

#include <cmath>
#include <limits>

#include "BrokerLink.h"
#include "GatewayLog.h"
#include "JsonText.h"

namespace gateway {

namespace {

using Clock = std::chrono::steady_clock;
using movri_robot_namespace::RobotEventInfo;
using movri_robot_namespace::wayPoint_S;

// The event types the status tracks; any other type is only published and stored as the last
// event.
constexpr int kEventStartupDone = 20;
constexpr int kEventShutdownDone = 21;
constexpr int kEventDisconnected = 27;
constexpr int kEventCollision = 1001;

// Wall-clock milliseconds since the Unix epoch, used for message timestamps; schedules use the
// steady Clock instead.
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An unset optional becomes JSON null, which is how fields not yet read from the controller appear
// in the state message.
template <typename T>
std::string jsonOf(const std::optional<T>& value) {
    if (!value) return "null";
    if constexpr (std::is_same_v<T, bool>) {
        return *value ? "true" : "false";
    } else {
        return std::to_string(*value);
    }
}

std::string eventJson(const RobotEventInfo& event, int64_t time) {
    return JsonText()
        .field("type", static_cast<int>(event.eventType))
        .field("code", static_cast<int>(event.eventCode))
        .field("text", event.eventContent)
        .field("t", time)
        .text();
}

}  // namespace

// The joints period is the inverse of the rate in nanoseconds: 10 Hz gives 100000000 ns, one
// joints message per 100 ms. m_endSpeed starts as NaN, which JsonText writes as null until the
// first end-speed push.
RobotLink::RobotLink(RobotConfig config, RobotTimings timings, BrokerLink& broker)
    : m_config(std::move(config)),
      m_timings(timings),
      m_source("robot=" + m_config.cell + "/" + m_config.name),
      m_address(m_config.address + ":" + std::to_string(m_config.port)),
      m_jointsPeriod(std::chrono::nanoseconds(static_cast<int64_t>(1e9 / m_config.jointsRateHz))),
      m_broker(broker),
      m_robot(std::make_unique<ServiceInterface>()),
      m_endSpeed(std::numeric_limits<double>::quiet_NaN()) {
    // The event callback is registered once for the object's lifetime; the joints and end-speed
    // callbacks are registered at each log-in.
    m_robot->robotServiceRegisterRobotEventInfoCallback(&RobotLink::onEvent, this);
}

RobotLink::~RobotLink() {
    stop();
}

// Publishes the current state and online=false as retained messages before the thread starts, so
// the robot shows as offline until the first log-in succeeds. A second call does nothing while the
// thread exists.
void RobotLink::start() {
    if (m_thread.joinable()) return;
    publishState();
    m_broker.setRetained("online", "false");
    m_thread = std::thread([this] { run(); });
}

void RobotLink::stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so a waiting thread cannot miss it between testing its predicate and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Read without the lock after the join, when the thread can no longer change it.
    if (m_loggedIn) lose("the gateway is stopping");
    // No push or event may reach this object once it is gone.
    m_robot.reset();
}

// Called from the broker link's thread. It only queues the user and wakes run(), which sends the
// stop outside the lock.
void RobotLink::requestStop(const std::string& user) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequests.push_back(user);
    }
    m_wake.notify_all();
}

void RobotLink::run() {
    // The backoff doubles after each failed log-in up to retryMax: with 500 and 10000 ms the waits
    // are 500, 1000, 2000, 4000 and 8000 ms, then 10000 ms each time.
    auto backoff = m_timings.retryMin;
    bool failing = false;
    auto nextPoll = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_loggedIn) {
            // Clears any lost-connection signal left from the previous session before the next one
            // starts.
            m_lostSignal = false;
            // The lock is released around logIn(), so a slow controller does not block
            // requestStop() or the callbacks.
            lock.unlock();
            const bool in = logIn();
            // Warns only at the first failure of a streak; failing stays true until a log-in
            // succeeds.
            if (!in && !failing) {
                GatewayLog::warning(m_source, "cannot log in to " + m_address + "; retrying every " +
                                                  std::to_string(m_timings.retryMin.count()) + " to " +
                                                  std::to_string(m_timings.retryMax.count()) + " ms");
            }
            lock.lock();
            failing = !in;
            if (in) {
                backoff = m_timings.retryMin;
                nextPoll = Clock::now() + m_timings.statePoll;
            } else {
                // Stop requests for an arm we cannot reach are answered in the log, not kept.
                for (const auto& user : m_stopRequests) {
                    GatewayLog::warning(m_source, "stop from broker user " + user +
                                                      " not sent: the robot is not logged in");
                }
                m_stopRequests.clear();
                // Returns early when stop() sets m_stopping.
                m_wake.wait_for(lock, backoff, [this] { return m_stopping; });
                backoff = std::min(backoff * 2, m_timings.retryMax);
            }
            continue;
        }
        // Ends at the next state poll, or earlier for a stop, a lost connection or stopping.
        m_wake.wait_until(lock, nextPoll, [this] { return m_stopping || m_lostSignal || !m_stopRequests.empty(); });
        if (m_stopping) break;
        std::vector<std::string> stops;
        // Takes the whole batch of stop requests so they run without m_mutex held.
        stops.swap(m_stopRequests);
        const bool lost = m_lostSignal;
        lock.unlock();
        for (const auto& user : stops) runStop(user);
        bool connected = true;
        // A disconnection event can be a late one of the previous session: the connection itself decides.
        if (lost) m_robot->robotServiceGetConnectStatus(connected);
        if (!connected) {
            lose("the controller closed the connection");
        } else if (Clock::now() >= nextPoll) {
            pollState();
            nextPoll += m_timings.statePoll;
            // Keeps a fixed schedule, but if a poll overran, e.g. due at 6000 ms with the clock at
            // 7200 ms and a 1000 ms period, the next poll moves to 8200 ms instead of firing at
            // once.
            if (nextPoll < Clock::now()) nextPoll = Clock::now() + m_timings.statePoll;
        }
        lock.lock();
    }
}

// Called without m_mutex held, because the pollState() it ends with takes that lock.
bool RobotLink::logIn() {
    ServiceInterface::RobotType type{};
    ServiceInterface::RobotDhPara dh{};
    const int rc = m_robot->robotServiceLogin(m_config.address.c_str(), m_config.port, m_config.user.c_str(),
                                              m_config.password.c_str(), type, dh);
    if (rc != 0) {
        // Logs out after a failed log-in so that no half-open session is left before the retry.
        m_robot->robotServiceLogout();
        return false;
    }
    m_loggedIn = true;
    // Registering switches the joint-angle and end-speed pushes on at the controller.
    m_robot->robotServiceRegisterRealTimeRoadPointCallback(&RobotLink::onWaypoint, this);
    m_robot->robotServiceRegisterRealTimeEndSpeedCallback(&RobotLink::onEndSpeed, this);
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_status.connected = true;
        m_status.model = static_cast<int>(type);
        m_status.dh = dh;
    }
    // The first poll fills in state and diagnosis before online=true goes out, so the retained
    // state is current when the robot shows as online.
    pollState();
    m_broker.setRetained("online", "true");
    GatewayLog::info(m_source, "logged in to " + m_address + " (robot type " + std::to_string(type) + ")");
    return true;
}

// Called only from run() with the lock released, or from stop() after the join. It publishes the
// state before online=false, the reverse of logIn()'s order.
void RobotLink::lose(const std::string& why) {
    m_robot->robotServiceLogout();
    m_loggedIn = false;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_status.connected = false;
    }
    publishState();
    m_broker.setRetained("online", "false");
    GatewayLog::warning(m_source, "offline: " + why);
}

// A failed read keeps the previous values, so each field stays as last read, or null. It sets
// m_lostSignal without notifying; run() sees the flag at once, when its next wait first tests the
// predicate.
void RobotLink::pollState() {
    ServiceInterface::RobotState state{};
    ServiceInterface::RobotDiagnosis diagnosis{};
    const int stateRc = m_robot->robotServiceGetRobotCurrentState(state);
    const int diagnosisRc = m_robot->robotServiceGetRobotDiagnosisInfo(diagnosis);
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        if (stateRc == 0) m_status.robotState = static_cast<int>(state);
        if (diagnosisRc == 0) {
            m_status.power = diagnosis.armPowerStatus;
            m_status.collision = diagnosis.robotCollision;
        }
    }
    publishState();
    bool connected = true;
    m_robot->robotServiceGetConnectStatus(connected);
    if (!connected) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lostSignal = true;
    }
}

void RobotLink::runStop(const std::string& user) {
    GatewayLog::info(m_source, "command stop from broker user " + user + ": stopping the arm");
    const int rc = m_robot->robotMoveStop();
    // A nonzero code is logged together with the library's description of that code.
    const std::string result = rc == 0 ? "stopped" : "failed with " + std::to_string(rc) + " (" +
                                                         m_robot->getErrDescByCode(
                                                             static_cast<ServiceInterface::RobotErrorCode>(rc)) +
                                                         ")";
    GatewayLog::info(m_source, "command stop from broker user " + user + ": " + result);
}

// Every member is always present, and the optional ones are null until known. model stays null
// until a log-in records the type; dh then holds A3, A4, D1, D2, D5 and D6 in that order.
std::string RobotLink::stateJson(const RobotStatus& s, const std::string& address) {
    std::string lastEvent = "null";
    if (s.lastEvent) lastEvent = eventJson(*s.lastEvent, s.lastEventTime);
    std::string model = "null";
    if (s.model) {
        const double dh[6] = {s.dh.A3, s.dh.A4, s.dh.D1, s.dh.D2, s.dh.D5, s.dh.D6};
        model = JsonText().field("type", *s.model).array("dh", dh, 6).text();
    }
    return JsonText()
        .field("connected", s.connected)
        .field("address", address)
        .raw("power", jsonOf(s.power))
        .raw("started", jsonOf(s.started))
        .raw("service_state", jsonOf(s.serviceState))
        .raw("robot_state", jsonOf(s.robotState))
        .raw("collision", jsonOf(s.collision))
        .raw("last_event", lastEvent)
        .raw("model", model)
        .text();
}

// Builds the text under m_statusMutex but hands it to the broker only after releasing that lock.
void RobotLink::publishState() {
    std::string json;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        json = stateJson(m_status, m_address);
    }
    m_broker.setRetained("state", std::move(json));
}

// Drops waypoints that arrive before m_nextJoints, which caps telemetry at the configured rate.
void RobotLink::onWaypoint(const wayPoint_S* waypoint, void* self) {
    auto& link = *static_cast<RobotLink*>(self);
    double speed = 0;
    {
        std::lock_guard<std::mutex> lock(link.m_jointsMutex);
        const auto now = Clock::now();
        if (now < link.m_nextJoints) return;
        // An absolute schedule keeps the rate; after a pause it starts afresh.
        link.m_nextJoints += link.m_jointsPeriod;
        // E.g. with a 100 ms period, due at 300 ms and a push at 750 ms after a pause: adding the
        // period gives 400 ms, still behind, so the next message is due at 850 ms.
        if (link.m_nextJoints <= now) link.m_nextJoints = now + link.m_jointsPeriod;
        // Read under the same lock that onEndSpeed() writes under; NaN until the first end-speed
        // push.
        speed = link.m_endSpeed;
    }
    const double position[3] = {waypoint->cartPos.x, waypoint->cartPos.y, waypoint->cartPos.z};
    const double orientation[4] = {waypoint->orientation.w, waypoint->orientation.x, waypoint->orientation.y,
                                   waypoint->orientation.z};
    link.m_broker.publishTelemetry("joints", JsonText()
                                                 .field("t", nowMillis())
                                                 .array("joints", waypoint->jointpos, 6)
                                                 .array("pos", position, 3)
                                                 .array("ori", orientation, 4)
                                                 .field("speed", speed)
                                                 .text());
}

void RobotLink::onEndSpeed(double speed, void* self) {
    auto& link = *static_cast<RobotLink*>(self);
    std::lock_guard<std::mutex> lock(link.m_jointsMutex);
    link.m_endSpeed = speed;
}

void RobotLink::onEvent(const RobotEventInfo* event, void* self) {
    auto& link = *static_cast<RobotLink*>(self);
    const int64_t time = nowMillis();
    // The event is published before the status is updated; the state message that follows carries
    // it as last_event.
    link.m_broker.publishEvent("events", eventJson(*event, time));
    const int type = static_cast<int>(event->eventType);
    {
        std::lock_guard<std::mutex> lock(link.m_statusMutex);
        link.m_status.lastEvent = *event;
        link.m_status.lastEventTime = time;
        // On kEventStartupDone the event's code becomes service_state.
        if (type == kEventStartupDone) {
            link.m_status.started = true;
            link.m_status.serviceState = event->eventCode;
        } else if (type == kEventShutdownDone) {
            link.m_status.started = false;
        } else if (type == kEventCollision) {
            link.m_status.collision = true;
        }
    }
    link.publishState();
    // kEventDisconnected only raises the signal and wakes run(), which asks the connection itself
    // before going offline.
    if (type == kEventDisconnected) {
        {
            std::lock_guard<std::mutex> lock(link.m_mutex);
            link.m_lostSignal = true;
        }
        link.m_wake.notify_all();
    }
}

}  // namespace gateway
