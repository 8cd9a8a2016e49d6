#include "motion/MoveFinishWait.h"

#include <condition_variable>
#include <mutex>

#include "core/RobotControlServices.h"
#include "motion/MoveWaitObserver.h"

using namespace movri_robot_namespace;

MoveFinishWait::MoveFinishWait(RobotControlServices& core) : m_core(core) {
    {
        std::lock_guard<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
        m_core.clearMoveFinishEventQueue();
        m_epoch = m_core.connectionEpoch();
    }
    m_core.beginHeartbeatWatch();
}

MoveFinishWait::~MoveFinishWait() { m_core.endHeartbeatWatch(); }

int MoveFinishWait::queuedEvent() {
    std::lock_guard<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
    return m_core.frontToMoveFinishEventQueue();
}

int MoveFinishWait::waitForEvent() {
    std::unique_lock<std::mutex> lock(*m_core.getRobotMoveAtTrackTargetPosMutexPtr());
    // No deadline: a motion takes as long as it takes. Every motion-ending event
    // and every loss of the connection notify this condition.
    std::condition_variable& ended = *m_core.getRobotMoveAtTrackTargetPosConditonPtr();
    const auto finished = [this] {
        return m_core.frontToMoveFinishEventQueue() != RobotEventNone || m_core.connectionEpoch() != m_epoch;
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
    const int event = m_core.frontToMoveFinishEventQueue();
    return event != RobotEventNone ? event : RobotEventSocketDisconnected;
}
