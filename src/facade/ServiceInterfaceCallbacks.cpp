// The facade's callback slots: registration, the receivers the control core
// calls, and the marks that tell a callback's own thread it is inside one.

#include "facade/ServiceInterfaceInternal.h"

#include "facade/ServiceInterfaceImpl.h"
#include "facade/filetrack/TrackProgressMap.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

// The facade callbacks the current thread is inside, innermost first. A
// registration made from inside one never waits: the running callback may be
// its own, and another thread's callback might itself be waiting for the slot
// this thread is running. A facade destroyed from inside one of its own
// callbacks finishes its destruction on another thread once the callback returns.
struct CallbackFrame {
    const void* impl;
    const CallbackFrame* outer;
};
thread_local const CallbackFrame* t_callbackFrames = nullptr;

}  // namespace

bool ServiceInterface::Impl::insideCallbackOf(const void* impl) {
    for (const CallbackFrame* frame = t_callbackFrames; frame != nullptr; frame = frame->outer) {
        if (frame->impl == impl) {
            return true;
        }
    }
    return false;
}

bool ServiceInterface::Impl::insideAnyCallback() { return t_callbackFrames != nullptr; }

void ServiceInterface::Impl::clearSlots() {
    clearSlot(m_jointStatusSlot);
    clearSlot(m_roadPointSlot);
    clearSlot(m_robotEventSlot);
    clearSlot(m_endSpeedSlot);
    clearSlot(m_movepProgressSlot);
}

bool ServiceInterface::Impl::callbacksEndedBy(std::chrono::steady_clock::time_point deadline) {
    return slotIdleBy(m_jointStatusSlot, deadline) && slotIdleBy(m_roadPointSlot, deadline) &&
           slotIdleBy(m_robotEventSlot, deadline) && slotIdleBy(m_endSpeedSlot, deadline) &&
           slotIdleBy(m_movepProgressSlot, deadline);
}

void ServiceInterface::Impl::resetSlots() {
    Impl::storeCallback(m_jointStatusSlot, RealTimeJointStatusCallback(nullptr), nullptr);
    Impl::storeCallback(m_roadPointSlot, RealTimeRoadPointCallback(nullptr), nullptr);
    Impl::storeCallback(m_robotEventSlot, RobotEventCallback(nullptr), nullptr);
    Impl::storeCallback(m_endSpeedSlot, RealTimeEndSpeedCallback(nullptr), nullptr);
    Impl::storeCallback(m_movepProgressSlot, MovepProgressCallback(nullptr), nullptr);
}

// ---- Callback slots ----

template <typename Fn>
void ServiceInterface::Impl::storeCallback(CallbackSlot<Fn>& slot, Fn callback, void* userData) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.callback = callback;
    slot.userData = userData;
    if (t_callbackFrames != nullptr || !slot.running) {
        return;
    }
    // The next call already sees the new pair; wait for the call in progress.
    // No deadline: it ends when the caller's callback returns.
    const uint64_t inProgress = slot.invocations;
    slot.finished.wait(lock, [&] { return !slot.running || slot.invocations != inProgress; });
}

template <typename Fn>
void ServiceInterface::Impl::clearSlot(CallbackSlot<Fn>& slot) {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.callback = nullptr;
    slot.userData = nullptr;
}

template <typename Fn>
bool ServiceInterface::Impl::slotIdleBy(CallbackSlot<Fn>& slot, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    return slot.finished.wait_until(lock, deadline, [&] { return !slot.running; });
}

template <typename Fn, typename... Args>
void ServiceInterface::Impl::invokeCallback(CallbackSlot<Fn>& slot, Args... args) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    const Fn callback = slot.callback;
    if (callback == nullptr) {
        return;
    }
    void* const userData = slot.userData;
    slot.running = true;
    ++slot.invocations;
    lock.unlock();

    // Ends the call's marks also when the callback throws (the connection then ends).
    struct Running {
        CallbackSlot<Fn>& slot;
        std::unique_lock<std::mutex>& lock;
        CallbackFrame frame;
        ~Running() {
            t_callbackFrames = frame.outer;
            lock.lock();
            slot.running = false;
            slot.finished.notify_all();
        }
    } running{slot, lock, {this, t_callbackFrames}};
    t_callbackFrames = &running.frame;
    callback(args..., userData);
}

void ServiceInterface::Impl::realTimeJointStatusReceiver(const JointStatus* status, int count, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    self->invokeCallback(self->m_jointStatusSlot, status, count);
}

void ServiceInterface::Impl::realTimeRoadPointReceiver(const wayPoint_S* waypoint, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    self->invokeCallback(self->m_roadPointSlot, waypoint);
}

void ServiceInterface::Impl::robotEventReceiver(const RobotEventInfo* event, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    // The callback gets a copy of its own that lives until it returns.
    const RobotEventInfo copy = *event;
    if (copy.eventType == RobotEventSocketDisconnected) {
        self->m_reconnector->connectionLost();
    }
    self->invokeCallback(self->m_robotEventSlot, &copy);
}

void ServiceInterface::Impl::realTimeEndSpeedReceiver(double speed, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    self->invokeCallback(self->m_endSpeedSlot, speed);
}

void ServiceInterface::Impl::movepProgressReceiver(int step, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    const int trackPointIndex = TrackProgressMap::shared().translateStep(step);
    self->invokeCallback(self->m_movepProgressSlot, trackPointIndex);
}

int ServiceInterface::robotServiceRegisterRealTimeJointStatusCallback(RealTimeJointStatusCallback callback,
                                                                      void* userData) {
    robotServiceSetRealTimeJointStatusPush(callback != nullptr);
    Impl::storeCallback(m_impl->m_jointStatusSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback callback,
                                                                    void* userData) {
    robotServiceSetRealTimeRoadPointPush(callback != nullptr);
    Impl::storeCallback(m_impl->m_roadPointSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback callback,
                                                                   void* userData) {
    robotServiceSetRealTimeEndSpeedPush(callback != nullptr);
    Impl::storeCallback(m_impl->m_endSpeedSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRobotEventInfoCallback(RobotEventCallback callback, void* userData) {
    Impl::storeCallback(m_impl->m_robotEventSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterMovepStepNumNotifyCallback(MovepProgressCallback callback,
                                                                     void* userData) {
    Impl::storeCallback(m_impl->m_movepProgressSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterLogPrintCallback(LogPrintCallback callback, void* userData) {
    if (S_RobotLogPrintPtr != nullptr) {
        S_RobotLogPrintPtr->registerRobotLogPrintCallback(callback, userData);
    }
    return RcSuccess;
}
