#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "protocol/RobotStatusTypes.h"

// Robot events waiting for the owner's callback, bounded in count and in bytes.
// Events come in two kinds: ordinary ones, which may be dropped (oldest first)
// when the callback falls behind, and kept ones (motion-ending events and the
// completions the library waits for), which are never dropped to make room.
// Both kinds leave in arrival order. Every push and pop costs constant time.
// Not locked: the owner guards it.
namespace verivovarov7::detail {

class RobotEventQueue {
public:
    struct Limits {
        size_t count;  // events
        size_t bytes;  // eventBytes() summed
    };
    enum class PushResult {
        Queued,          // possibly after dropping older ordinary events
        DroppedOrdinary, // an ordinary event that found only kept events in a full queue
        Overflow         // a kept event that does not fit beside the kept events queued
    };

    // Events of type 27 (connection lost) may also use `lossReserve` beyond the
    // limits, so that a loss is reported even into a queue full of kept events.
    RobotEventQueue(Limits limits, Limits lossReserve);

    // Queues `event` as kept or ordinary. Dropped events (older ordinary ones, the
    // event itself when it is ordinary or when it overflows) are counted.
    PushResult push(movri_robot_namespace::RobotEventInfo event, bool kept);
    // Takes the oldest event; false when the queue is empty.
    bool pop(movri_robot_namespace::RobotEventInfo& event);

    bool empty() const { return m_ordinary.empty() && m_kept.empty(); }
    size_t count() const { return m_ordinary.size() + m_kept.size(); }
    size_t bytes() const { return m_bytes; }
    uint64_t dropped() const { return m_dropped; }
    const Limits& limits() const { return m_limits; }

    // What one queued event is counted as: its record and its text.
    static size_t eventBytes(const movri_robot_namespace::RobotEventInfo& event);

private:
    struct Entry {
        uint64_t sequence;
        movri_robot_namespace::RobotEventInfo event;
    };

    bool fits(size_t eventSize, const Limits& limits) const;
    void dropOldestOrdinary();

    const Limits m_limits;
    const Limits m_lossReserve;
    std::deque<Entry> m_ordinary;
    std::deque<Entry> m_kept;
    size_t m_bytes = 0;
    uint64_t m_dropped = 0;
    uint64_t m_nextSequence = 0;
};

}  // namespace verivovarov7::detail
