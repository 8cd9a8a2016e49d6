#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/RobotEventQueue.h"
#include "protocol/RobotStatusTypes.h"

// Hands robot events to the owner's callback on a thread of its own, in
// arrival order, one at a time and outside every lock, so a slow callback
// holds up neither the receive threads nor the waits that events release.
// Events wait in a bounded RobotEventQueue; drops caused by a callback that
// falls behind are logged once per burst.
namespace verivovarov7::detail {

class RobotEventDelivery {
public:
    using Callback = void (*)(const movri_robot_namespace::RobotEventInfo* event, void* userData);

    RobotEventDelivery(RobotEventQueue::Limits limits, RobotEventQueue::Limits lossReserve);
    ~RobotEventDelivery();  // stops and joins the thread
    RobotEventDelivery(const RobotEventDelivery&) = delete;
    RobotEventDelivery& operator=(const RobotEventDelivery&) = delete;

    // Starts the thread, which runs `entry(argument)`; that calls deliverUntilStopped().
    void start(void* (*entry)(void*), void* argument);
    // The thread's loop: delivers queued events until stop(). Woken by every
    // queued event and by stop(), so its wait needs no deadline.
    void deliverUntilStopped();
    // Ends the loop and joins the thread; safe to call twice.
    void stop();

    // Null unregisters; an event queued meanwhile goes to whichever is set when it is delivered.
    void setCallback(Callback callback, void* userData);
    bool hasCallback() const;

    struct Queued {
        RobotEventQueue::PushResult result;
        size_t count;  // events waiting after the push
        size_t bytes;
    };
    // Queues `event`; `essential` ones are never dropped to make room.
    Queued queue(const movri_robot_namespace::RobotEventInfo& event, bool essential);

    size_t pendingCount();
    size_t pendingBytes();
    uint64_t droppedCount();

private:
    mutable std::mutex m_callbackMutex;  // held only to copy or replace the callback
    Callback m_callback = nullptr;
    void* m_userData = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_queued;
    RobotEventQueue m_queue;           // guarded by m_mutex, as are the two below
    bool m_stop = false;
    uint64_t m_droppedBeforeBurst = 0;  // drops already reported
    std::thread m_thread;
};

}  // namespace verivovarov7::detail
