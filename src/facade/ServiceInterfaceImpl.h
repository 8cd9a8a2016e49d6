#pragma once

// What stands behind the public ServiceInterface: the robot's control core,
// the services built on it, the five caller-callback slots and the facade's
// helpers. Only the facade's own sources include this header.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "facade/RobotReconnector.h"
#include "facade/ServiceInterfaceInternal.h"
#include "motion/RobotMoveService.h"
#include "services/ForceControl.h"
#include "services/RobotConveyorTrack.h"
#include "services/RobotIoService.h"
#include "services/robotOtherService.h"

using namespace verivovarov7::detail;

struct VV7_LOCAL ServiceInterface::Impl {
    // One caller-callback slot. The invoking thread runs the callback without
    // holding the mutex but marked as running, so that a registration from
    // another thread can wait for it to return while callbacks themselves may
    // register freely. One thread at a time invokes a slot: a receive thread,
    // or the event delivery thread for robot events.
    template <typename Fn>
    struct CallbackSlot {
        std::mutex mutex;
        std::condition_variable finished;
        Fn callback = nullptr;
        void* userData = nullptr;
        bool running = false;
        uint64_t invocations = 0;
    };

    template <typename Fn>
    static void storeCallback(CallbackSlot<Fn>& slot, Fn callback, void* userData);
    // Empties the slot without waiting for a call in progress.
    template <typename Fn>
    static void clearSlot(CallbackSlot<Fn>& slot);
    // True when no call runs in the slot, waiting until `deadline` at most.
    template <typename Fn>
    static bool slotIdleBy(CallbackSlot<Fn>& slot, std::chrono::steady_clock::time_point deadline);
    template <typename Fn, typename... Args>
    void invokeCallback(CallbackSlot<Fn>& slot, Args... args);

    // Destruction: the slots emptied without waiting; whether every callback
    // has returned by `deadline`; closing and releasing what the facade owns,
    // waiting for whatever still runs; and the same on a thread of its own, for
    // a destruction that must not wait (from inside the facade's own callback,
    // or with a callback that does not return).
    void clearSlots();
    bool callbacksEndedBy(std::chrono::steady_clock::time_point deadline);
    // Empties every slot, waiting for a call in progress (see storeCallback).
    void resetSlots();
    // Whether this thread runs inside a callback of the facade `impl`, or of any facade.
    static bool insideCallbackOf(const void* impl);
    static bool insideAnyCallback();
    void release();
    static void releaseWhenIdle(std::unique_ptr<Impl> impl);

    // Receivers registered with the control core (user data: this Impl).
    static void realTimeJointStatusReceiver(const JointStatus* status, int count, void* impl);
    static void realTimeRoadPointReceiver(const wayPoint_S* waypoint, void* impl);
    static void robotEventReceiver(const RobotEventInfo* event, void* impl);
    static void realTimeEndSpeedReceiver(double speed, void* impl);
    static void movepProgressReceiver(int step, void* impl);

    // What reconnecting restores: the last successful log-in, the handshake
    // that succeeded after it, and which periodic pushes were switched on.
    struct SessionMemory {
        std::string host;
        int port = 0;
        std::string userName;
        std::string password;
        bool handshakeDone = false;
        bool handshakeWaited = false;
    };
    enum PushKind { PushJointStatus, PushRoadPoint, PushEndSpeed, PushKindCount };
    std::mutex m_sessionMutex;
    SessionMemory m_session;  // guarded by m_sessionMutex
    std::atomic<bool> m_pushOn[PushKindCount] = {};
    // Created before the receivers are registered (the event receiver tells it
    // of a loss), joined before the core goes, released after it.
    std::unique_ptr<RobotReconnector> m_reconnector;

    // One reconnecting attempt (the reconnector's thread): log-in, pushes,
    // handshake; leaves nothing connected unless all succeeded.
    int reconnectOnce(const std::atomic<bool>& aborted);
    // Tells the robot-event callback how an attempt ended.
    void reportReconnectAttempt(const ServiceInterface::ReconnectAttempt& attempt);
    void createReconnector();
    // Switches one kind of periodic push on; the request's result.
    int switchPushOn(int kind);
    // Ends a reconnecting before a log-in or log-out: an attempt in progress
    // is cut short and waited for at most the reply time-out (not at all inside
    // a callback). False when it still runs: it then closes what it opened, and
    // the caller must not close or connect beside it.
    bool endReconnecting(bool insideCallback);

    int setJointParam(int kind, int joint, unsigned short value);
    int moveToTargetPosition(move_mode mode, const CoordCalibrateByJointAngleAndTool& frame,
                             const Pos& position, const ToolInEndDesc& tool, bool block);

    // Owned, created in this order. The facade's destructor closes the
    // connection, empties the slots, then releases the core and the services.
    std::unique_ptr<RobotControlServices> m_robotControlServices;
    std::unique_ptr<RobotIoService> m_robotIoService;
    std::unique_ptr<RobotMoveService> m_robotMoveService;
    std::unique_ptr<RobotConveyorTrack> m_robotConveyorTrack;
    std::unique_ptr<robotOtherService> m_robotOtherService;
    std::unique_ptr<ForceControl> m_forceControl;

    CallbackSlot<RealTimeJointStatusCallback> m_jointStatusSlot;
    CallbackSlot<RealTimeRoadPointCallback> m_roadPointSlot;
    CallbackSlot<RobotEventCallback> m_robotEventSlot;
    CallbackSlot<RealTimeEndSpeedCallback> m_endSpeedSlot;
    CallbackSlot<MovepProgressCallback> m_movepProgressSlot;

    std::chrono::milliseconds m_safetyReadBackPause{kSafetyConfigReadBackPause};

    // Session recording switched on by VV7_SESSION_RECORD: started by a log-in
    // of a robot that was not recording, stopped by its log-out.
    void startEnvironmentRecording(const char* host, int port);
    void stopEnvironmentRecording();
    std::atomic<bool> m_environmentRecording{false};
};
