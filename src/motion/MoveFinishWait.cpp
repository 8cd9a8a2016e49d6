#include "motion/MoveFinishWait.h"

#include <condition_variable>
#include <mutex>

#include "core/RobotControlServices.h"
#include "motion/MoveWaitObserver.h"
#include "motion/MoveWaitTurns.h"

using namespace movri_robot_namespace;

MoveFinishWait::MoveFinishWait(RobotControlServices& core, MoveWaitTurns& turns) : m_core(core), m_turns(turns) {
    {
        std::lock_guard<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
        // With another wait open the queued events may be its own end: they stay.
        if (m_turns.open == 0) m_core.clearMoveFinishEventQueue();
        ++m_turns.open;
        m_turn = ++m_turns.issued;
        m_epoch = m_core.connectionEpoch();
    }
    m_core.beginHeartbeatWatch();
}

MoveFinishWait::~MoveFinishWait() {
    {
        std::lock_guard<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
        --m_turns.open;
        if (m_turns.owner == m_turn) m_turns.owner = 0;
        m_turns.ended.erase(m_turn);
    }
    m_core.endHeartbeatWatch();
}

void MoveFinishWait::endOwnerLocked(RobotControlServices& core, MoveWaitTurns& turns) {
    if (turns.owner == 0) return;
    // The controller reports the end of a replaced motion before it answers the
    // move replacing it, so a queued event is the owner's.
    const int queued = core.frontToMoveFinishEventQueue();
    if (queued != RobotEventNone) {
        core.popFrontMoveFinishEventQueue();
        turns.ended[turns.owner] = queued;
    } else {
        turns.ended[turns.owner] = MoveWaitTurns::kSupersededEvent;
    }
    turns.owner = 0;
    core.getRobotMoveAtTrackTargetPosConditonPtr()->notify_all();
}

void MoveFinishWait::supersedeWaiting(RobotControlServices& core, MoveWaitTurns& turns) {
    std::lock_guard<std::mutex> lock(*core.getRobotMoveAtTrackTargetPosMutexPtr());
    endOwnerLocked(core, turns);
}

int MoveFinishWait::accepted() {
    std::lock_guard<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
    endOwnerLocked(m_core, m_turns);
    m_turns.owner = m_turn;
    if (m_core.frontToMoveFinishEventQueue() == RobotEventAtTrackTargetPos) {
        m_core.popFrontMoveFinishEventQueue();
        m_turns.owner = 0;
        return RobotEventAtTrackTargetPos;
    }
    return RobotEventNone;
}

int MoveFinishWait::waitForEvent() {
    std::unique_lock<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
    // No deadline: a motion takes as long as it takes. Every motion-ending event,
    // every newer move of this robot and every loss of the connection notify this
    // condition.
    std::condition_variable& ended = *m_core.getRobotMoveAtTrackTargetPosConditonPtr();
    const auto finished = [this] {
        return m_turns.ended.count(m_turn) != 0 ||
               (m_turns.owner == m_turn && m_core.frontToMoveFinishEventQueue() != RobotEventNone) ||
               m_core.connectionEpoch() != m_epoch;
    };
    if (MoveWaitObserver* observer = MoveWaitObserver::current()) {
        // Events queued while the observer runs stay queued: nothing is missed.
        while (!ended.wait_for(lock, observer->slice(), finished)) {
            lock.unlock();
            observer->onSlice();
            lock.lock();
        }
    } else {
        ended.wait(lock, finished);
    }
    const auto handed = m_turns.ended.find(m_turn);
    if (handed != m_turns.ended.end()) {
        const int event = handed->second;
        m_turns.ended.erase(handed);
        return event;
    }
    if (m_turns.owner == m_turn) {
        m_turns.owner = 0;
        const int event = m_core.frontToMoveFinishEventQueue();
        if (event != RobotEventNone) {
            m_core.popFrontMoveFinishEventQueue();
            return event;
        }
    }
    return RobotEventSocketDisconnected;
}
