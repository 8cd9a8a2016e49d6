#pragma once

// One robot's connection to the MQTT broker (libmosquitto), on a thread of its
// own. Each robot has its own connection so that its last will can say
// `<prefix>/online` = false for exactly that robot, and so that one robot's
// traffic never waits behind another's.
//
// The publish calls never block on the broker: they queue (bounded, see
// PublishQueue) and wake the connection's thread. Retained topics (online,
// state) are kept apart: only the newest value of each is sent, and all of
// them are sent again after every (re)connection. A lost or refused broker is
// retried with doubling back-off between the configured minimum and maximum.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>

#include "GatewayConfig.h"
#include "PublishQueue.h"

struct mosquitto;
struct mosquitto_message;

namespace gateway {

struct BrokerLinkOptions {
    BrokerConfig broker;
    std::string clientId;
    std::string topicPrefix;  // vv7/<cell>/<robot>
    bool acceptStop = false;  // subscribe <prefix>/cmd/stop/+
    std::string logSource;    // e.g. "robot=cell1/arm1"
};

class BrokerLink {
public:
    // Called on the connection's thread with the user name the stop topic carries.
    using StopHandler = std::function<void(const std::string& user)>;

    explicit BrokerLink(BrokerLinkOptions options);
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    // Before start(): who receives the stops (none: a stop is logged and ignored).
    void setStopHandler(StopHandler onStop) { m_onStop = std::move(onStop); }
    void start();
    // Sends what is waiting (at most `flush` long while connected), disconnects
    // cleanly (so the broker does not send the last will) and joins the thread;
    // what could not be sent is counted as dropped. Safe to call twice.
    void stop(std::chrono::milliseconds flush);

    // Non-blocking, from any thread.
    void publishTelemetry(const std::string& subtopic, std::string payload);  // QoS 0
    void publishEvent(const std::string& subtopic, std::string payload);      // QoS 1
    void setRetained(const std::string& subtopic, std::string payload);       // QoS 1, retained

    bool connected() const { return m_connected.load(); }
    uint64_t connections() const { return m_connections.load(); }
    QueueCounters counters() const;
    // One log record: "sent joints N, events M; dropped joints X, events Y" since the start.
    void logCounters() const;

private:
    void run();
    void serveConnection(struct mosquitto* mosq);
    void publishPending(struct mosquitto* mosq);
    void waitFor(std::chrono::milliseconds delay);
    void wake();
    void logDropsIfChanged();

    static void onConnect(struct mosquitto* mosq, void* self, int rc);
    static void onDisconnect(struct mosquitto* mosq, void* self, int rc);
    static void onPublish(struct mosquitto* mosq, void* self, int mid);
    static void onMessage(struct mosquitto* mosq, void* self, const struct mosquitto_message* message);

    static constexpr size_t kMaxInFlight = 100;  // QoS 1 messages not yet acknowledged

    const BrokerLinkOptions m_options;
    StopHandler m_onStop;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_connected{false};
    std::atomic<uint64_t> m_connections{0};
    std::chrono::milliseconds m_flush{0};

    mutable std::mutex m_mutex;  // the queue and the retained topics
    PublishQueue m_queue;
    uint64_t m_telemetryWhileOffline = 0;  // dropped at once: it would be stale on arrival
    std::map<std::string, std::string> m_retained;
    std::set<std::string> m_retainedDirty;
    uint64_t m_retainedSuperseded = 0;

    // Only on the connection's thread.
    bool m_refused = false;
    std::unordered_set<int> m_inFlight;
    std::atomic<uint64_t> m_sentTelemetry{0};  // handed to the connection (QoS 0 needs no acknowledgement)
    std::atomic<uint64_t> m_sentEvents{0};
    QueueCounters m_loggedDrops;
};

}  // namespace gateway
