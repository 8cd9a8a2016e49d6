#include "motion/MoveFinishWait.h"

#include "core/RobotControlServices.h"
#include "motion/MoveWaitObserver.h"
#include "motion/MoveWaitTurns.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

MoveFinishWait::MoveFinishWait(RobotControlServices& core, MoveWaitTurns& turns) : m_core(core), m_turns(turns) {
    {
        MoveFinishQueue::Hold queue(m_core.moveFinishQueue());
        // With another wait open the queued events may be its own end: they stay.
        if (m_turns.open == 0) queue.clear();
        ++m_turns.open;
        m_turn = ++m_turns.issued;
        m_epoch = m_core.connectionEpoch();
    }
    m_core.beginHeartbeatWatch();
}

MoveFinishWait::~MoveFinishWait() {
    {
        MoveFinishQueue::Hold queue(m_core.moveFinishQueue());
        --m_turns.open;
        if (m_turns.owner == m_turn) m_turns.owner = 0;
        m_turns.ended.erase(m_turn);
    }
    m_core.endHeartbeatWatch();
}

void MoveFinishWait::endOwnerLocked(MoveFinishQueue::Hold& queue, MoveWaitTurns& turns) {
    if (turns.owner == 0) return;
    // The controller reports the end of a replaced motion before it answers the
    // move replacing it, so a queued event is the owner's.
    const int queued = queue.front();
    if (queued != RobotEventNone) {
        queue.popFront();
        turns.ended[turns.owner] = queued;
    } else {
        turns.ended[turns.owner] = MoveWaitTurns::kSupersededEvent;
    }
    turns.owner = 0;
    queue.wakeWaiters();
}

void MoveFinishWait::supersedeWaiting(RobotControlServices& core, MoveWaitTurns& turns) {
    MoveFinishQueue::Hold queue(core.moveFinishQueue());
    endOwnerLocked(queue, turns);
}

int MoveFinishWait::accepted() {
    MoveFinishQueue::Hold queue(m_core.moveFinishQueue());
    endOwnerLocked(queue, m_turns);
    m_turns.owner = m_turn;
    if (queue.front() == RobotEventAtTrackTargetPos) {
        queue.popFront();
        m_turns.owner = 0;
        return RobotEventAtTrackTargetPos;
    }
    return RobotEventNone;
}

int MoveFinishWait::waitForEvent() {
    MoveFinishQueue::Hold queue(m_core.moveFinishQueue());
    // No deadline: a motion takes as long as it takes. Every motion-ending event,
    // every newer move of this robot and every loss of the connection wake it.
    const auto finished = [&] {
        return m_turns.ended.count(m_turn) != 0 ||
               (m_turns.owner == m_turn && queue.front() != RobotEventNone) ||
               m_core.connectionEpoch() != m_epoch;
    };
    if (MoveWaitObserver* observer = MoveWaitObserver::current()) {
        // Events queued while the observer runs stay queued: nothing is missed.
        while (!queue.waitFor(observer->slice(), finished)) {
            queue.release();
            observer->onSlice();
            queue.retake();
        }
    } else {
        queue.waitUntil(finished);
    }
    const auto handed = m_turns.ended.find(m_turn);
    if (handed != m_turns.ended.end()) {
        const int event = handed->second;
        m_turns.ended.erase(handed);
        return event;
    }
    if (m_turns.owner == m_turn) {
        m_turns.owner = 0;
        const int event = queue.front();
        if (event != RobotEventNone) {
            queue.popFront();
            return event;
        }
    }
    return RobotEventSocketDisconnected;
}

}  // namespace verivovarov7::detail
