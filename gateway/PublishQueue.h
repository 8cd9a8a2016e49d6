#pragma once

// The bounded queue of messages waiting for the broker, for one robot.
// Telemetry (the joints) is lossy: when the queue is full the oldest telemetry
// goes first, and a new telemetry message is dropped when no older one is
// left to drop. Events are dropped only when the queue holds nothing but
// events, oldest first. Every drop is counted. Not thread-safe: the owner locks.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace gateway {

struct OutgoingMessage {
    enum class Kind { Telemetry, Event };
    Kind kind = Kind::Telemetry;
    std::string subtopic;  // below the robot's topic, e.g. "joints"
    std::string payload;
};

struct QueueCounters {
    uint64_t telemetryQueued = 0;
    uint64_t eventsQueued = 0;
    uint64_t telemetryDropped = 0;
    uint64_t eventsDropped = 0;
    uint64_t telemetrySent = 0;  // filled in by the owner, which sends
    uint64_t eventsSent = 0;
};

class PublishQueue {
public:
    explicit PublishQueue(size_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

    void push(OutgoingMessage message);
    // The oldest message of either kind.
    std::optional<OutgoingMessage> pop();
    void dropTelemetry();  // the broker is gone: telemetry would be stale when it returns
    void dropAll();        // nothing more will be sent: what waits is counted as dropped

    size_t size() const { return m_telemetry.size() + m_events.size(); }
    size_t capacity() const { return m_capacity; }
    const QueueCounters& counters() const { return m_counters; }

private:
    struct Entry {
        uint64_t order;
        OutgoingMessage message;
    };

    size_t m_capacity;
    uint64_t m_nextOrder = 0;
    std::deque<Entry> m_telemetry;
    std::deque<Entry> m_events;
    QueueCounters m_counters;
};

}  // namespace gateway
