/*
 * Holds events in two first-in-first-out lanes, ordinary and kept, stamped from one shared
 * sequence so that pop() can merge them back into arrival order. push() makes room by discarding
 * the oldest ordinary events and counts every drop.
 */
#include "core/RobotEventQueue.h"

#include <utility>

namespace verivovarov7::detail {

using movri_robot_namespace::RobotEventInfo;

RobotEventQueue::RobotEventQueue(Limits limits, Limits lossReserve) : m_limits(limits), m_lossReserve(lossReserve) {}

size_t RobotEventQueue::eventBytes(const RobotEventInfo& event) { return sizeof(Entry) + event.eventContent.size(); }

bool RobotEventQueue::fits(size_t eventSize, const Limits& limits) const {
    // Example: with limits.count 4 and 4 events queued, count()+1 is 5 and the event does not fit.
    return count() + 1 <= limits.count && m_bytes + eventSize <= limits.bytes;
}

void RobotEventQueue::dropOldestOrdinary() {
    m_bytes -= eventBytes(m_ordinary.front().event);
    m_ordinary.pop_front();
    ++m_dropped;
}

RobotEventQueue::PushResult RobotEventQueue::push(RobotEventInfo event, bool kept) {
    const size_t size = eventBytes(event);
    // Each drop frees room, and a push drops at most what it needs: amortised constant.
    while (!fits(size, m_limits) && !m_ordinary.empty()) {
        dropOldestOrdinary();
    }
    // Only kept events remain here, so only a connection-loss event may still go in, using the
    // reserve above the limits; limits of 4 and a reserve of 1 let it join 4 kept events.
    if (!fits(size, m_limits)) {
        const bool lossEvent = event.eventType == movri_robot_namespace::RobotEventSocketDisconnected;
        const Limits withReserve{m_limits.count + m_lossReserve.count, m_limits.bytes + m_lossReserve.bytes};
        if (!(lossEvent && fits(size, withReserve))) {
            ++m_dropped;
            return kept ? PushResult::Overflow : PushResult::DroppedOrdinary;
        }
    }
    m_bytes += size;
    (kept ? m_kept : m_ordinary).push_back(Entry{m_nextSequence++, std::move(event)});
    return PushResult::Queued;
}

bool RobotEventQueue::pop(RobotEventInfo& event) {
    std::deque<Entry>* lane = nullptr;
    if (m_kept.empty()) {
        lane = &m_ordinary;
    } else if (m_ordinary.empty()) {
        lane = &m_kept;
    } else {
        // The smaller sequence arrived first, whichever lane holds it.
        lane = m_kept.front().sequence < m_ordinary.front().sequence ? &m_kept : &m_ordinary;
    }
    if (lane->empty()) {
        return false;
    }
    m_bytes -= eventBytes(lane->front().event);
    event = std::move(lane->front().event);
    lane->pop_front();
    return true;
}

}  // namespace verivovarov7::detail
