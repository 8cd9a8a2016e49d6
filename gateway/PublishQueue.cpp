/*
 * Keeps telemetry and events in two lanes that share one running order number. This lets pop()
 * hand out messages in push order while push() drops by kind once the shared capacity is reached.
 */
#include "PublishQueue.h"

namespace gateway {

void PublishQueue::push(OutgoingMessage message) {
    const bool telemetry = message.kind == OutgoingMessage::Kind::Telemetry;
    // At capacity exactly one message goes. With capacity 3 holding two events and one telemetry,
    // a new event evicts the telemetry; with three events held, a new telemetry is dropped itself,
    // and a new event evicts the oldest event.
    if (size() >= m_capacity) {
        if (!m_telemetry.empty()) {
            m_telemetry.pop_front();
            ++m_counters.telemetryDropped;
        } else if (telemetry) {
            ++m_counters.telemetryDropped;
            return;
        } else {
            m_events.pop_front();
            ++m_counters.eventsDropped;
        }
    }
    auto& lane = telemetry ? m_telemetry : m_events;
    lane.push_back(Entry{m_nextOrder++, std::move(message)});
    ++(telemetry ? m_counters.telemetryQueued : m_counters.eventsQueued);
}

std::optional<OutgoingMessage> PublishQueue::pop() {
    std::deque<Entry>* lane = nullptr;
    // Comparing the order numbers at the two lane heads merges the lanes back into push order.
    if (!m_telemetry.empty() && (m_events.empty() || m_telemetry.front().order < m_events.front().order)) {
        lane = &m_telemetry;
    } else if (!m_events.empty()) {
        lane = &m_events;
    } else {
        return std::nullopt;
    }
    OutgoingMessage message = std::move(lane->front().message);
    lane->pop_front();
    return message;
}

void PublishQueue::dropAll() {
    dropTelemetry();
    m_counters.eventsDropped += m_events.size();
    m_events.clear();
}

void PublishQueue::dropTelemetry() {
    m_counters.telemetryDropped += m_telemetry.size();
    m_telemetry.clear();
}

}  // namespace gateway
