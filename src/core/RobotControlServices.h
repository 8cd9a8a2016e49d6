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
#include "core/MoveFinishQueue.h"
#include "core/RealTimePushHandler.h"
#include "core/ReplySlots.h"
#include "verivovarov7/RobotErrorCode.h"
#include "core/RobotEventDelivery.h"
#include "core/RobotEventQueue.h"
#include "log/RepeatedLogLimiter.h"
#include "log/RobotLogPrint.h"
#include "protocol/ProtoBuffer.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"
#include "transport/CommunicationMateType.h"
#include "transport/RobotCommunicationClient.h"

// How long a caller waits for the robot event that completes its command.
namespace verivovarov7::detail {

struct RobotCompletionTimeouts {
    std::chrono::milliseconds handshake{30000};
    std::chrono::milliseconds startup{60000};
    std::chrono::milliseconds shutdown{30000};
    std::chrono::milliseconds moveControl{4000};  // stop, pause, continue
    std::chrono::milliseconds collisionReadBack{150};  // pause before each collision-class read-back
};

// The control core of one robot connection: matches responses to requests by
// command code, waits for them with a fixed deadline, maps the controller's
// status codes onto RobotErrorCode, routes pushes to the owner's callbacks,
// reacts to robot events and runs the session (login, logout, handshake).
// Its parts, one concern each: the reply slots (ReplySlots), the periodic
// pushes (RealTimePushHandler), the delivery of robot events to the owner's
// callback (RobotEventDelivery) and the move-finish queue (MoveFinishQueue).
//
// Threads: requests run on the caller's thread (which may read its own reply);
// responseProcess, the push handlers and the event processing on whichever of
// the receive pool's threads serves the connection, one at a time per robot;
// the robot-event callback on the core's own event delivery thread, started at
// construction and stopped and joined by the destructor. A core must not be
// destroyed from inside its own callbacks nor on a receive thread while its
// handler runs elsewhere: the facade hands such a destruction to a thread of
// its own.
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
    // A caller waits for its reply reading the connection itself for this long
    // at most (while no receive thread serves it), then the receive threads take over.
    static constexpr std::chrono::milliseconds kSelfReadWindow{2};
    // How long the receive thread tries to deliver a pause-done event.
    static constexpr std::chrono::milliseconds kPauseDoneLockTimeout{450};

    using CompletionTimeouts = RobotCompletionTimeouts;
    static constexpr CompletionTimeouts kCompletionTimeouts{};

    RobotControlServices();
    ~RobotControlServices() override;

    // ---- Request engine ----

    // Maps a controller status code: 0 -> 0, 4 -> 10024, any other -> 10023.
    static int getErrCodeByServerResponse(int serverCode);

    // Sends one request and waits up to the response time-out (1.5 s by default) for the frame with the same code.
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

    // ---- Session ----

    // Connects to ip:port, logs in and reads the arm's model into `type` and
    // `dhPara`. The first login in the process whose reply reports success hands
    // the model to the kinematics; every login then reads both full-turn flags.
    // 0 (also when the controller reports an error code), 10003 connect failed,
    // 10005 payload not built, 10010 reply not decodable, or the exchange's failure.
    // A failure after connecting leaves the connection open (log out to close it).
    int loginService(const std::string& ip, int port, const std::string& userName, const std::string& password,
                     movri_robot_namespace::RobotType& type, movri_robot_namespace::RobotDhPara& dhPara);
    // Closes the connection; sends nothing. Always 0. A request waiting on this
    // robot (from a callback too) ends with 10004 at once; a handler of this
    // connection still running is waited for at most the reply time-out, and if
    // it still runs then (a callback that does not return) the socket is shut
    // down now and closed when it returns. Never waits on a receive thread.
    int logoutService();
    // The same with the wait bounded by `waitUntil`; true when no handler of
    // this connection runs any more.
    bool closeWithin(std::chrono::steady_clock::time_point waitUntil);
    // The first step of closing, from any thread and without waiting: no
    // request can start, whoever waits on this robot ends with 10004, the
    // socket is shut down (closing it is left to closeWithin), no event 27.
    void abandonConnection();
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
    // on the receive thread serving the connection, the robot-event callback on
    // the event delivery thread.
    void robotServiceRegisterRealTimeJointStatusCallbackService(RealTimeJointStatusCallback callback, void* userData);
    void robotServiceRegisterRealTimeRoadPointCallbackService(RealTimeRoadPointCallback callback, void* userData);
    void robotServiceRegisterRealTimeEndSpeedCallbackService(RealTimeEndSpeedCallback callback, void* userData);
    void robotServiceRegisterRobotEventInfoCallbackService(RobotEventCallback callback, void* userData);
    void robotServiceRegisterMovepProgressNotifyCallbackService(MovepProgressCallback callback, void* userData);

    // Push handlers (receive side): decode the slot's text and hand it on.
    void realTimeJointStatusService(CommunicationResponse& slot);
    void realTimeJointAngleService(CommunicationResponse& slot);
    void realTimeEndSpeedService(CommunicationResponse& slot);
    void realTimeMovepProgressNotifyService(CommunicationResponse& slot);
    void realTimeRobotEventResponseService(CommunicationResponse& slot);

    // Reacts to one robot event: move-finish queue, completion waiters, joint-6
    // flag, and queues it for the robot-event callback when one is registered.
    void robotRealTimeEventProcess(const movri_robot_namespace::RobotEventInfo& event);

    // ---- Move-finish queue (for the motion service) ----
    // The queue of motion-ending events; hold it (MoveFinishQueue::Hold) to
    // read, change or wait on it.
    MoveFinishQueue& moveFinishQueue() { return m_moveFinishQueue; }
    movri_robot_namespace::RobotEventType getMoveFinishEventType() const { return moveFinishEventType; }
    void setMoveFinishEventType(movri_robot_namespace::RobotEventType type) { moveFinishEventType = type; }
    // None of these locks: call them while holding the mutex of
    // getRobotMoveAtTrackTargetPosMutexPtr() (or use a MoveFinishQueue::Hold).
    // Front of the queue, or 1000 when it is empty.
    movri_robot_namespace::RobotEventType frontToMoveFinishEventQueue() const { return heldByCaller().front(); }
    void clearMoveFinishEventQueue() { heldByCaller().clear(); }
    // Removes the front event (one blocking move took it as its end); nothing when empty.
    void popFrontMoveFinishEventQueue() { heldByCaller().popFront(); }
    void pushEventToMoveFinishEventQueue(movri_robot_namespace::RobotEventType type) { heldByCaller().push(type); }
    // The queue's lock and condition, for code that waits on the raw pair.
    std::condition_variable* getRobotMoveAtTrackTargetPosConditonPtr() { return &m_moveFinishQueue.changed(); }
    std::mutex* getRobotMoveAtTrackTargetPosMutexPtr() { return &m_moveFinishQueue.mutex(); }

    // True for the event types that end a motion (22, 26, 27, 1001-1300,
    // 2001-2999 except 2123).
    static bool isMoveFinishEvent(int eventType);
    // A blocking move reads only the front of the move-finish queue, so events
    // beyond this many, which no wait can see, are not kept.
    static constexpr size_t kMoveFinishQueueCapacity = MoveFinishQueue::kCapacity;

    // Entry of the event delivery thread; the argument is the core.
    static void* robotEventProcessThread(void* core);

    // ---- Robot-event queue bound ----
    // Events waiting for the robot-event callback are kept up to this many and
    // this many bytes (RobotEventQueue::eventBytes: record plus text). When the
    // callback falls behind, the oldest events that neither end a motion nor
    // complete a command the library waits for are dropped, counted and logged
    // once per burst. Those two kinds are never dropped to make room: when they
    // alone would pass the bound, the controller sends more than any callback can
    // take, so its connection is closed (one level-3 line, event 27).
    static constexpr size_t kRobotEventQueueCapacity = 4096;
    static constexpr size_t kRobotEventQueueBytes = 8u << 20;
    // Event texts longer than this are cut (one warning, coalesced per second).
    static constexpr size_t kMaxEventTextBytes = 64u << 10;
    // Room beyond the bound for connection-loss events (type 27), so a loss is
    // always reported: this many, each with a text of up to kMaxEventTextBytes.
    static constexpr size_t kLossEventReserve = 4;
    // True for the events that are never dropped to make room: motion-ending ones
    // and start-up, shut-down, handshake, stop, pause and continue completions.
    static bool isEssentialEvent(int eventType);
    // Events waiting for delivery now, their bytes, and events dropped (never
    // delivered) since construction.
    size_t pendingRobotEventCount();
    size_t pendingRobotEventBytes();
    uint64_t droppedRobotEventCount();

    // ---- Connection loss ----
    // Changes each time the connection is lost or closed by logout; a wait that
    // began under one value ends with 10004 when it changes.
    uint64_t connectionEpoch() const { return m_connectionEpoch.load(); }

    // The text the controller put in the latest reply that refused a request
    // (empty when it gave none, or nothing was refused yet). Thread-safe.
    std::string lastRefusalText() const {
        std::lock_guard<std::mutex> lock(m_refusalMutex);
        return m_lastRefusalText;
    }
    // Bytes of replies held in the response slots (only while their request waits).
    size_t heldReplyBytes();

    // ==== Control and status commands (RobotControlServicesCommands.cpp,
    // ==== RobotControlServicesCompletionCommands.cpp) ====
    //
    // Every operation returns 0 or a RobotErrorCode: the exchange's failure
    // (10004, 10007, 10008, 10009), 10005 when its payload cannot be built
    // (nothing is sent), 10002 for an argument outside what the record can carry
    // (nothing is sent), the decode failure named per query, or the controller's
    // mapped status (10023, 10024). Outputs change only when the reply decodes.

    // -- Settings (check-send-result mode) --
    // TCP parameters (m, kg) for automatic and manual mode.
    int setTcpParamService(const RobotTcpParam& param);
    // Tool dynamics: centre of mass (m), payload (kg), inertia.
    int setToolDynamicsParamService(const movri_robot_namespace::ToolDynamicsParam& param);
    int setRobotWorkModeService(movri_robot_namespace::RobotWorkMode mode);
    int robotControlService(movri_robot_namespace::RobotControlCommand command);
    // Switches the arm's power on or off.
    int armPowerControlService(bool powerOn);
    int rootReleaseBrake();
    int collisionRecover();
    int setRobotAtOriginPoseService();
    // Joint zero offsets in rad.
    int setRobotJointOffsetService(const movri_robot_namespace::RobotJointOffset& offset);
    int setRobotSafetyConfig(const movri_robot_namespace::RobotSafetyConfig& config);
    // The safety I/O commands (64-69): sends `code` with the list of values.
    int safeIoAboutCommunication(CommandType code, const std::vector<int>& params);
    int setRobotOrpePause(uint8_t value);
    int setRobotOrpeStop(uint8_t value);
    // Sends the `count` bytes at `values` (10002 for a negative count or null bytes).
    int setRobotOrpeError(const uint8_t* values, int count);
    int clearSystemEmergencyStop(uint8_t value);
    int clearReducedModeError(uint8_t value);
    int robotSafetyguardResetSucc(uint8_t value);
    // Starts the dynamics identification trajectory stored in the controller's file `trackFile`.
    int startupOfflineExcitTrajService(const char* trackFile, movri_robot_namespace::Robot_Dyn_identify_traj type,
                                       int subtype);
    // Sends `length` bytes of board firmware (NUL bytes included).
    int updateRobotBoardFirmwareService(movri_robot_namespace::update_board_firmware_cmd command, const void* content,
                                        uint16_t length);
    // Tool digital line 0-3: direction, or output level (10002 for other lines or values).
    int setToolDigitalIOTypeService(movri_robot_namespace::ToolDigitalIOAddr addr,
                                    movri_robot_namespace::ToolIOType type);
    int setToolDigitalIOStatusService(movri_robot_namespace::ToolDigitalIOAddr addr,
                                      movri_robot_namespace::IO_STATUS status);
    // Interface-board digital output `addr` (0-255) to a level.
    int setInterfaceBoardDOStatusService(int addr, movri_robot_namespace::IO_STATUS status);
    // Tool supply selector (0-255).
    int setToolPowerVoltageTypeService(movri_robot_namespace::ToolPowerType type);
    // Tool supply selector and the directions of tool lines 0-3 in one request.
    int setToolPowerTypeAndDigitalIOTypeService(movri_robot_namespace::ToolPowerType type,
                                                movri_robot_namespace::ToolIOType io0,
                                                movri_robot_namespace::ToolIOType io1,
                                                movri_robot_namespace::ToolIOType io2,
                                                movri_robot_namespace::ToolIOType io3);
    // Interface-board analog output `addr` (0-255); the value travels as a 32-bit float.
    int setInterfaceBoardAOStatusService(int addr, double value);
    int setEnableForceTeachWhenProjectIsRunning(bool enable);
    int jointSaveDataFlashService(int value);
    int setJointParamService(int first, int second, int third);

    // -- Settings with a completion --
    // Starts the arm up. With `waitDone` also waits (60 s) for the start-up-done
    // event and copies its robot service state into `state`; 10006 when it does
    // not come. Without waiting `state` is untouched.
    int robotStartupService(const RobotTcpParam& tcpParam, uint8_t collisionClass, bool readPose,
                            bool staticCollisionDetect, int maxAcc, movri_robot_namespace::ROBOT_SERVICE_STATE& state,
                            bool waitDone);
    // Shuts the arm down; with `waitDone` also waits (30 s) for the shut-down-done event, 10001 when it does not come.
    int robotShutdownService(bool waitDone);
    // Slow stop (89), fast stop (90), pause (91) or continue (92); other codes
    // give 10001 without sending. The controller answers 0 (refused: 11025-11028),
    // 2 (done) or 1/3 (done when its event comes within 4 s, else 10001).
    int robotMoveControlService(CommandType code);
    // Sets the collision class and confirms it by reading it back up to three
    // times, 150 ms apart; 10001 when it never shows (it may still have been set).
    int setRobotCollisionClassService(int collisionClass);

    // -- Queries (get-response-content mode) --
    int getTcpParamService(RobotTcpParam& param);                                         // 10005 undecodable
    int getToolDynamicsParamService(movri_robot_namespace::ToolDynamicsParam& param);     // 10005
    int getRobotCollisionCurrentService(RobotCollisionCurrent& collision);                // 10010
    int getRobotWorkModeService(movri_robot_namespace::RobotWorkMode& mode);              // 10010
    int getRobotDevInfoService(movri_robot_namespace::RobotDevInfo& devInfo);             // 10010
    int getRobotGravityComponent(movri_robot_namespace::RobotGravityComponent& gravity);  // 10010
    // Fills up to `count` records (10002 for a null array with a positive count); 10010 undecodable.
    int getRobotJointStatus(movri_robot_namespace::JointStatus* jointStatus, int count);
    // Joint angles in rad; 10005 undecodable.
    int getCurrentJointAngle(movri_robot_namespace::JointParam& joints);
    int getJointAngleFromController(movri_robot_namespace::JointParam& joints);
    // The controller's correction of a waypoint; 10005 if `in` cannot be encoded, 10010 undecodable.
    int getCorrectedWaypoint(const movri_robot_namespace::wayPoint_S& in, movri_robot_namespace::wayPoint_S& out);
    int getIsRealRobotExist(bool& exist);                                                      // 10005
    int getRobotDiagnosisInfo(movri_robot_namespace::RobotDiagnosis& diagnosis);               // 10005
    int getRobotCurrentStateService(movri_robot_namespace::RobotState& state);                 // 10005
    int getRobotSafetyConfig(movri_robot_namespace::RobotSafetyConfig& config);                // 10005
    int getOrpeSafetyStatus(movri_robot_namespace::OrpeSafetyStatus& status);                  // 10005
    int getInterfaceBoardAllDIStatusService(std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& status);
    int getInterfaceBoardAllDOStatusService(std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& status);
    int getInterfaceBoardAllAIStatusService(std::vector<movri_robot_namespace::RobotAnalogIODesc>& status);
    int getInterfaceBoardAllAOStatusService(std::vector<movri_robot_namespace::RobotAnalogIODesc>& status);
    int getToolAllDigitalIOStatusService(std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& status);
    int getToolAllAIStatusService(std::vector<movri_robot_namespace::RobotAnalogIODesc>& status);
    int getToolAllIOStatusService(RobotToolAllIOStatus& status);                               // 10005
    int getBoardFirmwareUpdateResultService(bool& succeeded);                                  // 10005
    int getRobotEthernetDeviceNameService(std::string& name);                                  // 10005
    int getServerVersionInfoService(std::string& version);                                     // 10005
    int getDynIdentifyResultsService(std::vector<int>& results);                               // 10005
    // Copies the first min(count, returned) records (10002 for a null array with a positive count); 10005 undecodable.
    int getJointCommonData(movri_robot_namespace::JointCommonData* jointData, int count);

    // -- Single-point I/O queries: the value of the first returned record --
    // Query `code` for the digital point / analog point at `addr` (0-255); 10005
    // for an undecodable reply or one that reports success without a record.
    int getRobotDigitalIOStatusService(CommandType code, int addr, int& value);
    int getRobotAnalogIOStatusService(CommandType code, int addr, double& value);
    int getInterfaceBoardDIStatusService(int addr, movri_robot_namespace::IO_STATUS& status);
    int getInterfaceBoardDOStatusService(int addr, movri_robot_namespace::IO_STATUS& status);
    int getToolPowerVoltageTypeService(movri_robot_namespace::ToolPowerType& type);
    // Tool supply voltage in V (the controller reports an integer).
    int getToolPowerVoltageStatusService(double& voltage);
    int getInterfaceBoardAIStatusService(int addr, double& value);
    int getInterfaceBoardAOStatusService(int addr, double& value);

    // Collision class read-back: attempts, spaced by completionTimeouts().collisionReadBack.
    static constexpr int kCollisionReadBackAttempts = 3;
    // ==== End of control and status commands ====

    // ---- Test seams ----
    // Shortens the completion waits (tests only).
    void setCompletionTimeoutsForTesting(const CompletionTimeouts& timeouts) { m_completionTimeouts = timeouts; }
    const CompletionTimeouts& completionTimeouts() const { return m_completionTimeouts; }
    // Clock of the coalescing of repeated log lines (tests only).
    void setLogClockForTesting(RepeatedLogLimiter::ClockFunction clock) {
        m_pushes.setLogClockForTesting(clock);
        m_repeatedLog.setClock(std::move(clock));
    }
    // Lets the next successful login in the process take over the arm's model again (tests only).
    static void resetDhParamTakeOverForTesting() { s_dhParamTakenOver.store(false); }

protected:
    // Receive side: routes one frame (code + payload) to a waiter or a push handler.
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
    MoveFinishQueue::Hold heldByCaller() const {
        return MoveFinishQueue::Hold(m_moveFinishQueue, MoveFinishQueue::AlreadyLocked{});
    }

    // ---- Helpers of the control and status commands ----
    int sendDigitalIoRecords(CommandType code, const std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& records,
                             const char* buildFailedLog);
    int sendIntValues(CommandType code, const std::vector<int>& values, const char* buildFailedLog);
    // Takes a ticket of `done`, sends `code` in the check-send-result mode and,
    // when that succeeds, waits for a completion until `timeout` after the call
    // began; `completed` tells whether it came. Returns the request's result,
    // or 10004 when the connection is lost during the wait.
    int requestAndAwaitCompletion(CommandType code, ProtoBuffer payload, CompletionRendezvous& done,
                                  std::chrono::milliseconds timeout, bool& completed, int32_t* value);

    static bool isPushCode(int code);
    static bool isReplyCode(int code);
    int resolveCommonResult(CommandType code, const CommunicationResponse& response);
    int queryRotate360Flag(CommandType code, const char* resolveFailedLog, bool& enabled);
    void queueForDelivery(const movri_robot_namespace::RobotEventInfo& event);
    // Kept events overflow the queue: closes the connection and reports the loss.
    void closeForEventOverflow(int eventType, size_t queuedCount, size_t queuedBytes);
    // Keys of the per-frame lines that a controller's garbage can repeat.
    enum RepeatedLine { LineUnknownCommand, LineUnsolicitedReply, LineBadEvent, LineEventTextCut };
    // Ends every pending request, completion wait and blocking move with 10004.
    void wakeWaitersOnConnectionLoss();
    // Stores a reply for `code` when a request of that code waits for it; otherwise discards it.
    void depositReply(int socketFd, CommandType code, const char* payload, int payloadLength);

    ReplySlots m_replies;
    std::atomic<uint64_t> m_connectionEpoch{0};
    // The controller's reason of the latest refusal, set by resolveCommonResult.
    mutable std::mutex m_refusalMutex;
    std::string m_lastRefusalText;

    RealTimePushHandler m_pushes;
    // The latest robot event push; its text stays until the next one replaces it.
    CommunicationResponse m_eventSlot;

    mutable MoveFinishQueue m_moveFinishQueue;  // mutable: reading the front is a const query
    movri_robot_namespace::RobotEventType moveFinishEventType = movri_robot_namespace::RobotEventNone;

    RobotEventDelivery m_eventDelivery{{kRobotEventQueueCapacity, kRobotEventQueueBytes},
                                       {kLossEventReserve, kLossEventReserve * (kMaxEventTextBytes + 256)}};

    // Per-frame lines caused by this controller's garbage: the first, then one a second.
    RepeatedLogLimiter m_repeatedLog;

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

}  // namespace verivovarov7::detail
