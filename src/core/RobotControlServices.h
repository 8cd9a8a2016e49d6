#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CompletionRendezvous.h"
#include "core/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "protocol/ProtoBuffer.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"
#include "transport/CommunicationMateType.h"
#include "transport/RobotCommunicationClient.h"

// How long a caller waits for the robot event that completes its command.
struct RobotCompletionTimeouts {
    std::chrono::milliseconds handshake{30000};
    std::chrono::milliseconds startup{60000};
    std::chrono::milliseconds shutdown{30000};
    std::chrono::milliseconds moveControl{4000};  // stop, pause, continue
};

// The control core of one robot connection: matches responses to requests by
// command code, waits for them with a fixed deadline, maps the controller's
// status codes onto RobotErrorCode, routes pushes to the owner's callbacks,
// reacts to robot events and runs the session (login, logout, handshake).
//
// Threads: requests run on the caller's thread; responseProcess, the push
// handlers and the event processing on the receive thread; the robot-event
// callback on the core's own event delivery thread, started at construction and
// stopped and joined by the destructor. A core must not be destroyed from
// inside its own robot-event callback.
class RobotControlServices : public RobotCommunicationClient {
public:
    using CommandType = CommunicationMateType::CommunicationCommandType;

    using RobotEventCallback = void (*)(const movri_robot_namespace::RobotEventInfo* event, void* userData);
    using RealTimeEndSpeedCallback = void (*)(double speed, void* userData);
    using MovepProgressCallback = void (*)(int trackPointIndex, void* userData);
    using RealTimeJointStatusCallback = void (*)(const movri_robot_namespace::JointStatus* status, int count,
                                                 void* userData);
    using RealTimeRoadPointCallback = void (*)(const movri_robot_namespace::wayPoint_S* waypoint, void* userData);

    static constexpr int kCommandSlotCount = CommunicationMateType::kCommandTypeCount;
    // Every response must arrive within this time (10007 otherwise).
    static constexpr std::chrono::milliseconds kResponseTimeout{1500};
    // How long the receive thread tries to deliver a pause-done event.
    static constexpr std::chrono::milliseconds kPauseDoneLockTimeout{450};

    using CompletionTimeouts = RobotCompletionTimeouts;
    static constexpr CompletionTimeouts kCompletionTimeouts{};

    RobotControlServices();
    ~RobotControlServices() override;

    // ---- Request engine ----

    // Maps a controller status code: 0 -> 0, 4 -> 10024, any other -> 10023.
    static int getErrCodeByServerResponse(int serverCode);

    // Sends one request and waits up to 1.5 s for the frame with the same code.
    // 0 with `response` holding the frame (its text may be null), 10004 when not
    // connected, 10002 for a code that cannot be requested (outside 0..137 or a
    // push code), 10008 when the frame could not be written, 10007 on time-out.
    int sendRequestWaitResponse(const CommunicationRequest& request, CommunicationResponse& response);

    // For commands whose reply is a common result record: sends `code` with
    // `payload` (consumed) and returns the mapped controller status, or the
    // exchange's failure, 10009 for a reply without payload, 10010 for a reply
    // that cannot be decoded.
    int requestServiceOnlyCheckSendResultMode(CommandType code, ProtoBuffer payload = ProtoBuffer());

    // For commands whose reply carries content: sends `code` with `payload`
    // (consumed). On 0 `response.text` holds the reply payload for the caller to
    // decode; otherwise the exchange's failure or 10009 for a reply without payload.
    int requestServiceGetResponseContentMode(CommandType code, ProtoBuffer payload, CommunicationResponse& response);
    int requestServiceGetResponseContentMode(CommandType code, CommunicationResponse& response);

    // ---- One-call helpers for commands ----
    //
    //   int RobotControlServices::setTcpParamService(const RobotTcpParam& param) {
    //       return requestStatus(CommunicationMateType::CommunicationType_SetRobotTcpParam,
    //                            "sdk log: Make setTcpParam protobuf content failed.",
    //                            [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_tcpParam(out, param); });
    //   }
    //   int RobotControlServices::getTcpParamService(RobotTcpParam& param) {
    //       return requestContent(CommunicationMateType::CommunicationType_GetRobotTcpParam,
    //                             {"sdk log: Resolve tcpParam response failed.", RcCreateRequestFailed},
    //                             [&](const void* data, size_t length, int& serverCode) {
    //                                 return ProtoEncodeDecode::resolveResponse_tcpParam(data, length, param, serverCode);
    //                             });
    //   }

    // What to log (level 3) and return when a reply cannot be decoded.
    struct ResolveFailure {
        const char* log;
        int result;
    };

    // Builds the payload with `build(ProtoBuffer&) -> bool` and sends it in the
    // check-send-result mode. A failed build logs `buildFailedLog` (level 3) and
    // returns 10005 without sending.
    template <typename Build>
    int requestStatus(CommandType code, const char* buildFailedLog, Build&& build);

    // Sends `code` with `payload` in the get-response-content mode and decodes
    // the reply with `resolve(const void* data, size_t length, int& serverCode) -> bool`.
    // Returns the exchange's failure, onFailure.result (after logging
    // onFailure.log) when decoding fails, else the mapped controller status.
    template <typename Resolve>
    int requestContent(CommandType code, ProtoBuffer payload, ResolveFailure onFailure, Resolve&& resolve);
    template <typename Resolve>
    int requestContent(CommandType code, ResolveFailure onFailure, Resolve&& resolve);
    // As above with the payload built by `build(ProtoBuffer&) -> bool`; a failed
    // build logs `buildFailedLog` (level 3) and returns 10005 without sending.
    template <typename Build, typename Resolve>
    int requestContent(CommandType code, const char* buildFailedLog, Build&& build, ResolveFailure onFailure,
                       Resolve&& resolve);

    // ---- I/O commands of the interface board and the tool (RobotControlServicesIo.cpp) ----
    // Set operations return the mapped controller status, 10005 when the payload
    // cannot be built (nothing is sent), or the exchange's failure. Get operations
    // return the mapped controller status, 10005 when the reply cannot be decoded,
    // or the exchange's failure; outputs are written only from a decoded reply.
    // Every single-record payload carries type 0 unless noted.

    // Board digital output (code 50): one record (addr, level).
    int setInterfaceBoardDOStatusService(int addr, movri_robot_namespace::IO_STATUS status);
    // Board analog output (code 51): one analog record (addr, value as a 32-bit float), volts.
    int setInterfaceBoardAOStatusService(int addr, double value);
    // Tool supply selector (code 53): one record (0, power type).
    int setToolPowerVoltageTypeService(movri_robot_namespace::ToolPowerType powerType);
    // Supply and four line directions at once (code 54): records (0, power, power),
    // (0, io0, io0), (1, io1, io1), (2, io2, io2), (3, io3, io3).
    int setToolPowerTypeAndDigitalIOTypeService(movri_robot_namespace::ToolPowerType powerType,
                                                movri_robot_namespace::ToolIOType io0,
                                                movri_robot_namespace::ToolIOType io1,
                                                movri_robot_namespace::ToolIOType io2,
                                                movri_robot_namespace::ToolIOType io3);
    // Direction of one tool line (code 55): one record (addr, direction).
    int setToolDigitalIOTypeService(movri_robot_namespace::ToolDigitalIOAddr addr,
                                    movri_robot_namespace::ToolIOType type);
    // Level of one tool output (code 59): one record (addr, level).
    int setToolDigitalIOStatusService(movri_robot_namespace::ToolDigitalIOAddr addr,
                                      movri_robot_namespace::IO_STATUS status);

    // Whole board lists (codes 41 to 44), ordered by address.
    int getInterfaceBoardAllDIStatusService(std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& status);
    int getInterfaceBoardAllDOStatusService(std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& status);
    int getInterfaceBoardAllAIStatusService(std::vector<movri_robot_namespace::RobotAnalogIODesc>& status);
    int getInterfaceBoardAllAOStatusService(std::vector<movri_robot_namespace::RobotAnalogIODesc>& status);
    // All tool digital lines (code 57; `type` non-zero for an output) and both
    // tool analog inputs (code 58).
    int getToolAllDigitalIOStatusService(std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& status);
    int getToolAllAIStatusService(std::vector<movri_robot_namespace::RobotAnalogIODesc>& status);

    // One digital point: sends `code` with the record (addr, 0); `value` is the
    // first returned record's value when the mapped status is 0.
    int getRobotDigitalIOStatusService(CommandType code, int addr, int& value);
    // One analog point: as above; `value` is taken from any decoded non-empty reply.
    int getRobotAnalogIOStatusService(CommandType code, int addr, double& value);
    // Single points built on the two above: board DI (46), DO (47), AI (48), AO
    // (49), tool supply selector (52, address 0) and tool supply volts (56, address 0).
    int getInterfaceBoardDIStatusService(int addr, movri_robot_namespace::IO_STATUS& status);
    int getInterfaceBoardDOStatusService(int addr, movri_robot_namespace::IO_STATUS& status);
    int getInterfaceBoardAIStatusService(int addr, double& value);
    int getInterfaceBoardAOStatusService(int addr, double& value);
    int getToolPowerVoltageTypeService(movri_robot_namespace::ToolPowerType& powerType);
    int getToolPowerVoltageStatusService(double& voltage);
    // ---- end of the I/O commands ----

    // ---- Session ----

    // Connects to ip:port, logs in and reads the arm's model into `type` and
    // `dhPara`. The first login in the process whose reply reports success hands
    // the model to the kinematics; every login then reads both full-turn flags.
    // 0 (also when the controller reports an error code), 10003 connect failed,
    // 10005 payload not built, 10010 reply not decodable, or the exchange's failure.
    // A failure after connecting leaves the connection open (log out to close it).
    int loginService(const std::string& ip, int port, const std::string& userName, const std::string& password,
                     movri_robot_namespace::RobotType& type, movri_robot_namespace::RobotDhPara& dhPara);
    // Closes the connection and joins the receive thread; sends nothing. Always 0.
    int logoutService();
    // Sends the handshake. With `waitResult` also waits up to 30 s for the
    // completion event: 0 on success event 35, 10023 on failure event 36, 10018
    // when none came. Without waiting: the request's result.
    int robotHandShakeService(bool waitResult);
    // Full-turn flags of joints 6 and 1: the mapped controller status, 10005 for
    // an undecodable reply, or the exchange's failure.
    int getJoint6Rotate360EnableFlag(bool& enabled);
    int getJoint1Rotate360EnableFlag(bool& enabled);
    // One heartbeat (code 115); the request's result.
    int heartbeatService() override;

    // ---- Pushes ----

    // Switch the controller's periodic pushes on or off; the request's result.
    int setRealTimeJointStatusPush(bool enable);
    int setRealTimeJointAnglePush(bool enable);
    int setRealTimeEndSpeedPush(bool enable);

    // Register a callback and its user data; null unregisters. Push callbacks run
    // on the receive thread, the robot-event callback on the event delivery thread.
    void robotServiceRegisterRealTimeJointStatusCallbackService(RealTimeJointStatusCallback callback, void* userData);
    void robotServiceRegisterRealTimeRoadPointCallbackService(RealTimeRoadPointCallback callback, void* userData);
    void robotServiceRegisterRealTimeEndSpeedCallbackService(RealTimeEndSpeedCallback callback, void* userData);
    void robotServiceRegisterRobotEventInfoCallbackService(RobotEventCallback callback, void* userData);
    void robotServiceRegisterMovepProgressNotifyCallbackService(MovepProgressCallback callback, void* userData);

    // Push handlers (receive thread): decode the slot's text and hand it on.
    void realTimeJointStatusService(CommunicationResponse& slot);
    void realTimeJointAngleService(CommunicationResponse& slot);
    void realTimeEndSpeedService(CommunicationResponse& slot);
    void realTimeMovepProgressNotifyService(CommunicationResponse& slot);
    void realTimeRobotEventResponseService(CommunicationResponse& slot);

    // Reacts to one robot event: move-finish queue, completion waiters, joint-6
    // flag, and queues it for the robot-event callback when one is registered.
    void robotRealTimeEventProcess(const movri_robot_namespace::RobotEventInfo& event);

    // ---- Move-finish queue (for the motion service) ----
    // None of these locks: call the queue operations while holding the mutex of
    // getRobotMoveAtTrackTargetPosMutexPtr(), as the receive thread does.
    movri_robot_namespace::RobotEventType getMoveFinishEventType() const { return moveFinishEventType; }
    void setMoveFinishEventType(movri_robot_namespace::RobotEventType type) { moveFinishEventType = type; }
    // Front of the queue, or 1000 when it is empty.
    movri_robot_namespace::RobotEventType frontToMoveFinishEventQueue() const;
    void clearMoveFinishEventQueue() { moveFinishEventQueue.clear(); }
    void pushEventToMoveFinishEventQueue(movri_robot_namespace::RobotEventType type) {
        moveFinishEventQueue.push_back(type);
    }
    std::condition_variable* getRobotMoveAtTrackTargetPosConditonPtr() { return atTrackTargetPosCond.get(); }
    std::mutex* getRobotMoveAtTrackTargetPosMutexPtr() { return atTrackTargetPosMutex.get(); }

    // True for the event types that end a motion (22, 26, 27, 1001-1300,
    // 2001-2999 except 2123).
    static bool isMoveFinishEvent(int eventType);

    // Entry of the event delivery thread; the argument is the core.
    static void* robotEventProcessThread(void* core);

    // ---- Test seams ----
    // Shortens the completion waits (tests only).
    void setCompletionTimeoutsForTesting(const CompletionTimeouts& timeouts) { m_completionTimeouts = timeouts; }
    const CompletionTimeouts& completionTimeouts() const { return m_completionTimeouts; }
    // Lets the next successful login in the process take over the arm's model again (tests only).
    static void resetDhParamTakeOverForTesting() { s_dhParamTakenOver.store(false); }

protected:
    // Receive thread: routes one frame (code + payload) to a waiter or a push handler.
    void responseProcess(int socketFd, const char* frame, int length) override;
    // The controller stopped answering heartbeats: event 27 "Server disconnected.".
    void disconnectProcess() override;

    // Completion rendezvous, released by robot events. The value of startupDone
    // is the robot service state; that of handShakeDone 1 for success, 0 for failure.
    CompletionRendezvous startupDone;
    CompletionRendezvous shutdownDone;
    CompletionRendezvous handShakeDone;
    CompletionRendezvous stopDone;
    CompletionRendezvous pauseDone;
    CompletionRendezvous continueDone;
    std::mutex moveControlMutex;  // serialises stop, pause and continue requests

private:
    template <typename Fn>
    struct CallbackSlot {
        Fn callback = nullptr;
        void* userData = nullptr;
    };

    template <typename Fn>
    void storeCallback(CallbackSlot<Fn>& slot, Fn callback, void* userData) {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        slot.callback = callback;
        slot.userData = userData;
    }
    template <typename Fn>
    CallbackSlot<Fn> loadCallback(const CallbackSlot<Fn>& slot) const {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        return slot;
    }

    static bool isPushCode(int code);
    int resolveCommonResult(CommandType code, const CommunicationResponse& response);
    int queryRotate360Flag(CommandType code, const char* resolveFailedLog, bool& enabled);
    void eventDeliveryLoop();
    void stopEventThread();

    std::array<CommunicationResponse, kCommandSlotCount> responseSlots;
    std::array<std::mutex, kCommandSlotCount> requestLocks;

    mutable std::mutex m_callbackMutex;  // guards the five callback slots (held only to copy them)
    CallbackSlot<RobotEventCallback> robotEvent;
    CallbackSlot<RealTimeEndSpeedCallback> endSpeed;
    CallbackSlot<MovepProgressCallback> movepProgress;
    CallbackSlot<RealTimeJointStatusCallback> jointStatus;
    CallbackSlot<RealTimeRoadPointCallback> roadPoint;

    // Handed out by pointer to the motion service, hence allocated on their own.
    std::unique_ptr<std::condition_variable> atTrackTargetPosCond;
    std::unique_ptr<std::mutex> atTrackTargetPosMutex;
    movri_robot_namespace::RobotEventType moveFinishEventType = movri_robot_namespace::RobotEventNone;
    std::deque<movri_robot_namespace::RobotEventType> moveFinishEventQueue;

    std::mutex eventQueueMutex;
    std::condition_variable eventQueueCond;
    std::deque<movri_robot_namespace::RobotEventInfo> eventQueue;
    bool m_stopEventDelivery = false;  // guarded by eventQueueMutex
    std::thread eventThread;

    CompletionTimeouts m_completionTimeouts = kCompletionTimeouts;

    // Shared by every core of the process: the arm's model comes from the first
    // successful login only.
    static std::atomic<bool> s_dhParamTakenOver;
};

// ---- Template definitions ----

template <typename Build>
int RobotControlServices::requestStatus(CommandType code, const char* buildFailedLog, Build&& build) {
    ProtoBuffer payload;
    if (!build(payload)) {
        robotLog(RobotLogError, "%s", buildFailedLog);
        return movri_robot_namespace::RcCreateRequestFailed;
    }
    return requestServiceOnlyCheckSendResultMode(code, std::move(payload));
}

template <typename Resolve>
int RobotControlServices::requestContent(CommandType code, ProtoBuffer payload, ResolveFailure onFailure,
                                         Resolve&& resolve) {
    CommunicationResponse response;
    const int result = requestServiceGetResponseContentMode(code, std::move(payload), response);
    if (result != movri_robot_namespace::RcSuccess) {
        return result;
    }
    int serverCode = 0;
    if (!resolve(static_cast<const void*>(response.text.get()), static_cast<size_t>(response.textLength),
                 serverCode)) {
        robotLog(RobotLogError, "%s", onFailure.log);
        return onFailure.result;
    }
    return getErrCodeByServerResponse(serverCode);
}

template <typename Resolve>
int RobotControlServices::requestContent(CommandType code, ResolveFailure onFailure, Resolve&& resolve) {
    return requestContent(code, ProtoBuffer(), onFailure, std::forward<Resolve>(resolve));
}

template <typename Build, typename Resolve>
int RobotControlServices::requestContent(CommandType code, const char* buildFailedLog, Build&& build,
                                         ResolveFailure onFailure, Resolve&& resolve) {
    ProtoBuffer payload;
    if (!build(payload)) {
        robotLog(RobotLogError, "%s", buildFailedLog);
        return movri_robot_namespace::RcCreateRequestFailed;
    }
    return requestContent(code, std::move(payload), onFailure, std::forward<Resolve>(resolve));
}
