/*
 * Runs a robot connection's request and reply traffic, and its event handling.
 * sendRequestWaitResponse registers a ReplySlots::Pending and sends the request. It may read
 * replies on the calling thread, then waits until the reply arrives, the connection epoch changes,
 * or the response timeout passes. responseProcess routes each received frame by its leading 32-bit
 * code to the push handler, the event path or the reply slots. robotRealTimeEventProcess feeds
 * motion-ending events to the move-finish queue, signals the completion rendezvous, handles
 * connection loss and queues events for the callback thread. On loss, m_connectionEpoch is bumped
 * and every kind of waiter is woken.
 */
#include "core/RobotControlServices.h"

#include <algorithm>
#include <cstring>

#include "kinematics/RobotUtilService.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommunication.pb.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

// The command's text for log lines.
std::string commandDesc(int code) {
    return CommunicationMateType::instance()->getCommandDescByType(
        static_cast<CommunicationMateType::CommunicationCommandType>(code));
}

// Assembled byte by byte, so the result does not depend on the host's byte order. For example, the
// bytes 03 00 00 00 give code 3.
int32_t readInt32LittleEndian(const char* bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// The controller's status code of a common result reply. A reply that lacks
// only its message text still carries a usable code, so it is read leniently
// when the strict decoding fails.
bool decodeCommonResultCode(const char* data, int length, int& serverCode, std::string& message) {
    CommunicationCommonResultResponse result{};
    if (ProtoEncodeDecode::resolveResponse_commonFormat(data, static_cast<size_t>(length), result)) {
        serverCode = result.errorCode;
        message = result.errorMsg;
        return true;
    }
    // The partial parse accepts a message that lacks required fields, but the code itself must be
    // present.
    movri::robot::communication::ProtoRobotCommonResponse partial;
    if (partial.ParsePartialFromArray(data, length) && partial.has_errorcode()) {
        serverCode = partial.errorcode();
        message = partial.errormsg();
        return true;
    }
    return false;
}

// Microseconds of the wall clock's current second: an id that ties the two log
// lines of one pause-done or continue-done delivery together.
int eventDeliveryId() {
    // Ranges from 0 to 999999 and repeats every second, so it pairs two nearby lines rather than
    // naming a delivery for good.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() % 1000000);
}

// The first at most `limit` bytes of `text`, not ending inside a UTF-8
// sequence (the Python bridge decodes event texts), in storage of their own size.
std::string cutText(const std::string& text, size_t limit) {
    // Requires text.size() > limit, because text[limit] is read; the callers check this. The loop
    // steps back over continuation bytes (10xxxxxx). For example, with limit 5, a continuation
    // byte at 5 and a lead byte at 4, end stops at 4, so the partial sequence starting at byte 4
    // is dropped.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text, 0, end);
}

// Logs (level 0) the line of a motion (22), pause (91) or continue (92)
// exchange step; null lines and other codes log nothing.
void logMotionControlStep(int code, const char* move, const char* pause, const char* resume) {
    const char* line = nullptr;
    if (code == CommunicationMateType::CommunicationType_RobotMove) {
        line = move;
    } else if (code == CommunicationMateType::CommunicationType_RobotMoveControlType_Pause) {
        line = pause;
    } else if (code == CommunicationMateType::CommunicationType_RobotMoveControlType_Continue) {
        line = resume;
    }
    if (line != nullptr) {
        robotLog(RobotLogInfo, "%s", line);
    }
}

CommunicationRequest makeRequest(CommunicationMateType::CommunicationCommandType code, ProtoBuffer& payload) {
    CommunicationRequest request;
    request.socketFd = -1;
    request.commandType = code;
    request.dataLength = static_cast<int32_t>(payload.size());
    // The request points into `payload` rather than owning the bytes, so the payload must outlive
    // the request. The callers keep it as a by-value parameter until they return.
    request.data = reinterpret_cast<char*>(payload.data());
    return request;
}

}  // namespace

// The event-delivery thread starts with the object and calls back into it through `this`.
RobotControlServices::RobotControlServices() { m_eventDelivery.start(&RobotControlServices::robotEventProcessThread, this); }

RobotControlServices::~RobotControlServices() {
    // The receive and heartbeat threads call into this object: end them while it
    // is whole. Waking the waiters first lets a handler waiting for its own reply
    // and a heartbeat in flight return at once.
    claimConnectionLoss();  // a closing connection is not lost: no event 27
    // Order matters. The connection is shut and waiters are released before disconnecting, the
    // heartbeat stops after its request can return, and event delivery stops last.
    shutdownForLoss();
    wakeWaitersOnConnectionLoss();
    disconnectRobotServer();
    stopHeartbeatThread();
    m_eventDelivery.stop();
}

// ---------------------------------------------------------------------------
// Request engine

int RobotControlServices::getErrCodeByServerResponse(int serverCode) {
    // For example, 0 gives RcSuccess, 4 gives RcRealRobotAbsent, and 7 or -1 gives
    // RcServerReportedError.
    if (serverCode == 0) {
        return RcSuccess;
    }
    if (serverCode == 4) {
        return RcRealRobotAbsent;
    }
    return RcServerReportedError;
}

// The filter that sendThenReadRepliesFor uses for the frames it may consume on the calling thread.
bool RobotControlServices::isReplyCode(int code) { return code >= 0 && code < kCommandSlotCount && !isPushCode(code); }

bool RobotControlServices::isPushCode(int code) {
    RealTimePushHandler::Kind kind;
    return code == CommunicationMateType::CommunicationType_Event || RealTimePushHandler::kindOfCode(code, kind);
}

int RobotControlServices::sendRequestWaitResponse(const CommunicationRequest& request,
                                                  CommunicationResponse& response) {
    const int code = request.commandType;
    // Taken before the status check: a loss after it changes the epoch and ends the wait.
    const uint64_t epoch = m_connectionEpoch.load();
    if (!getCurrentConnectStatus()) {
        robotLog(RobotLogError, "sdk log: Current connect disconnect.");
        return RcSocketDisconnected;
    }
    // Push codes never get a response: their frames go to the push handlers.
    if (code < 0 || code >= kCommandSlotCount || isPushCode(code)) {
        robotLog(RobotLogError, "sdk log: Command type %d cannot be requested.", code);
        return RcBadParameter;
    }

    // Registered before sending, so a reply that arrives before the wait begins is kept rather
    // than discarded.
    ReplySlots::Pending pending(m_replies, request.commandType);
    const auto lost = [&] { return m_connectionEpoch.load() != epoch; };

    logMotionControlStep(code, "sdk log: Ready to send a motion request.",
                         "sdk log: Ready to send a pause request.", nullptr);
    // The reply is read on this thread where nothing else reads the connection
    // now: at once inside this robot's own handler (a request sent from a
    // callback), else for a short while, which saves a hand-over between threads.
    const Clock::duration responseTimeout = transportSettings().responseTimeout;
    // A thread that serves this connection reads for the full timeout. Any other thread reads only
    // up to kSelfReadWindow and then waits for a receive thread to deposit the reply.
    const Clock::duration readFor = thisThreadServesThisConnection()
                                        ? responseTimeout
                                        : std::min<Clock::duration>(responseTimeout, kSelfReadWindow);
    Clock::time_point sentAt;
    const ReplyReadEnd readEnd =
        sendThenReadRepliesFor(request, sentAt, [&] { return pending.answered(lost); }, &isReplyCode, readFor);
    // sentAt is set to max when encoding or sending fails, so no wait is attempted.
    if (sentAt == Clock::time_point::max()) {
        robotLog(RobotLogError, "sdk log: encode and send request failed.");
        return RcSendRequestFailed;
    }
    logMotionControlStep(code, "sdk log: Sending robotMove request was successful, waiting response.",
                         "sdk log: Sending pause request was successful, waiting response.", nullptr);
    // Measured from the send rather than from the start of the wait, so time spent reading counts
    // against the timeout.
    const Clock::time_point deadline = sentAt + responseTimeout;
    // The stream ended under this reader: inside this robot's own handler nobody
    // else could deliver the reply, and a connection already given up never will.
    const bool noReplyCanCome =
        readEnd == ReplyReadEnd::Stopped && (thisThreadServesThisConnection() || !getCurrentConnectStatus());
    // Skips the wait when no reply can come; take below then decides between a reply and a
    // disconnect.
    const bool woken = noReplyCanCome || pending.waitUntil(deadline, lost);
    if (!woken) {
        robotLog(RobotLogError, "sdk log: Wait response timeout. cmd type: %d %s", code, commandDesc(code).c_str());
        return RcRequestTimeout;
    }
    // Woken with no reply, whether by an epoch change or because noReplyCanCome, is reported as a
    // lost connection.
    if (!pending.take(response)) {
        robotLog(RobotLogError, "sdk log: Connection lost while waiting for the response. cmd type: %d %s", code,
                 commandDesc(code).c_str());
        return RcSocketDisconnected;
    }
    // Counted as success with length 0. The request modes turn this into RcResponseEmpty.
    if (!response.text) {
        robotLog(RobotLogError, "recv response text is NULL, command:%d", code);
        response.textLength = 0;
    }

    logMotionControlStep(code, "sdk log: Successfully waited for a robotMove response from the server.",
                         "sdk log: Successfully waited for a move pause response from the server.",
                         "sdk log: Successfully waited for a move continue response from the server.");
    return RcSuccess;
}

int RobotControlServices::resolveCommonResult(CommandType code, const CommunicationResponse& response) {
    if (!response.text) {
        robotLog(RobotLogError, "sdk log: robot server response text is NULL.");
        return RcResponseEmpty;
    }
    int serverCode = 0;
    std::string message;
    if (!decodeCommonResultCode(response.text.get(), response.textLength, serverCode, message)) {
        robotLog(RobotLogError, "sdk log: Resolve common response failed. cmd Type:%s", commandDesc(code).c_str());
        return RcResolveResponseFailed;
    }
    const int result = getErrCodeByServerResponse(serverCode);
    if (result != RcSuccess) {
        // Every refusal replaces the text, so that it never belongs to an older
        // one; the controller's text is kept no longer than an event's.
        std::string reason = message.size() > kMaxEventTextBytes ? cutText(message, kMaxEventTextBytes) : message;
        {
            std::lock_guard<std::mutex> lock(m_refusalMutex);
            m_lastRefusalText = std::move(reason);
        }
        robotLog(RobotLogError, "sdk log: Response return false. cmd Type:%s  errorCode:%d", commandDesc(code).c_str(),
                 serverCode);
    }
    return result;
}

// The payload is taken by value, so the bytes the request points to live until the reply has been
// resolved.
int RobotControlServices::requestServiceOnlyCheckSendResultMode(CommandType code, ProtoBuffer payload) {
    const CommunicationRequest request = makeRequest(code, payload);
    CommunicationResponse response;
    const int result = sendRequestWaitResponse(request, response);
    if (result != RcSuccess) {
        return result;
    }
    return resolveCommonResult(code, response);
}

int RobotControlServices::requestServiceGetResponseContentMode(CommandType code, ProtoBuffer payload,
                                                               CommunicationResponse& response) {
    // Cleared first, so a failed request leaves no earlier content in the caller's response.
    response.clear();
    response.commandType = code;
    const CommunicationRequest request = makeRequest(code, payload);
    int result = sendRequestWaitResponse(request, response);
    if (result == RcSuccess && !response.text) {
        robotLog(RobotLogError, "sdk log: robot server response text is NULL.");
        result = RcResponseEmpty;
    }
    return result;
}

int RobotControlServices::requestServiceGetResponseContentMode(CommandType code, CommunicationResponse& response) {
    return requestServiceGetResponseContentMode(code, ProtoBuffer(), response);
}

// ---------------------------------------------------------------------------
// Routing of received frames (on whichever thread serves the connection)

void RobotControlServices::responseProcess(int socketFd, const char* frame, int length) {
    // Frames still buffered from a connection already given up (and reported
    // lost) belong to nobody: nothing may follow the loss event.
    if (socketFd != -1 && !getCurrentConnectStatus()) {
        return;
    }
    // A null frame or one shorter than four bytes gets -1 and is logged as an unknown command.
    const int code = (frame != nullptr && length >= 4) ? readInt32LittleEndian(frame) : -1;
    if (code < 0 || code >= kCommandSlotCount) {
        m_repeatedLog.log(LineUnknownCommand, RobotLogError, "sdk log:  Command type not exist.");
        return;
    }
    const auto type = static_cast<CommandType>(code);
    // The payload follows the 4-byte code; its length may be 0.
    const char* payload = frame + 4;
    const int payloadLength = length - 4;

    // Decoded where they lie, by the one thread serving this connection now
    // (the pool serves a connection on one thread at a time): no copy, no lock.
    RealTimePushHandler::Kind kind;
    if (RealTimePushHandler::kindOfCode(code, kind)) {
        m_pushes.receive(kind, socketFd, payload, payloadLength);
        return;
    }
    if (code == CommunicationMateType::CommunicationType_Event) {
        // The one event slot is reused for each event, and the event service decodes it at once on
        // this thread.
        m_eventSlot.assign(socketFd, type, payload, payloadLength);
        realTimeRobotEventResponseService(m_eventSlot);
        return;
    }

    // Every other valid code is treated as a reply.
    depositReply(socketFd, type, payload, payloadLength);
}

void RobotControlServices::depositReply(int socketFd, CommandType code, const char* payload, int payloadLength) {
    if (!m_replies.awaits(code)) {
        // Kept, it would hold its memory until the next request of this code.
        m_repeatedLog.log(LineUnsolicitedReply, RobotLogWarning,
                          "sdk log: Discarded a reply nobody waits for. cmd type: %d %s length: %d",
                          static_cast<int>(code), commandDesc(code).c_str(), payloadLength);
        return;
    }
    logMotionControlStep(code, "sdk log: Processing the robotMove response from the server..",
                         "sdk log: Processing the pause response from the server..",
                         "sdk log: Processing the continue response from the server..");
    // ReplySlots::store checks again under the slot's lock, because the request may give up
    // between awaits and store.
    m_replies.store(socketFd, code, payload, payloadLength);
}

size_t RobotControlServices::heldReplyBytes() { return m_replies.heldBytes(); }

void RobotControlServices::wakeWaitersOnConnectionLoss() {
    // Bumped before the wakes, so every woken waiter sees the change when it checks its condition.
    m_connectionEpoch.fetch_add(1);
    m_replies.wakeAll();
    // Each completion rendezvous is interrupted, so a caller waiting for startup, shutdown,
    // handshake, stop, pause or continue returns.
    for (CompletionRendezvous* done : {&startupDone, &shutdownDone, &handShakeDone, &stopDone, &pauseDone,
                                       &continueDone}) {
        done->interrupt();
    }
    m_moveFinishQueue.wakeAll();
}

void RobotControlServices::disconnectProcess() {
    // A synthesised loss event, run through the same path as a controller's own event, so loss
    // handling and callback delivery are the same.
    RobotEventInfo event;
    event.eventType = RobotEventSocketDisconnected;
    event.eventCode = 0;
    event.eventContent = "Server disconnected.";
    robotRealTimeEventProcess(event);
}

// The heartbeat is an empty request whose common result is checked like any other.
int RobotControlServices::heartbeatService() {
    return requestServiceOnlyCheckSendResultMode(CommunicationMateType::CommunicationType_communicationHeart);
}

// ---------------------------------------------------------------------------
// Pushes

int RobotControlServices::setRealTimeJointStatusPush(bool enable) {
    // Each switch is a separate command code, and its common-result reply is checked.
    return requestServiceOnlyCheckSendResultMode(enable
                                                     ? CommunicationMateType::CommunicationType_EnableRealTimeJointStatusPush
                                                     : CommunicationMateType::CommunicationType_DisableRealTimeJointStatusPush);
}

int RobotControlServices::setRealTimeJointAnglePush(bool enable) {
    return requestServiceOnlyCheckSendResultMode(enable ? CommunicationMateType::CommunicationType_EnableRealTimeJointAnglePush
                                                        : CommunicationMateType::CommunicationType_DisableRealTimeJointAnglePush);
}

int RobotControlServices::setRealTimeEndSpeedPush(bool enable) {
    return requestServiceOnlyCheckSendResultMode(enable ? CommunicationMateType::CommunicationType_EnableRealTimeEndSpeedPush
                                                        : CommunicationMateType::CommunicationType_DisableRealTimeEndSpeedPush);
}

void RobotControlServices::robotServiceRegisterRealTimeJointStatusCallbackService(RealTimeJointStatusCallback callback,
                                                                                  void* userData) {
    m_pushes.setJointStatusCallback(callback, userData);
}

void RobotControlServices::robotServiceRegisterRealTimeRoadPointCallbackService(RealTimeRoadPointCallback callback,
                                                                                void* userData) {
    m_pushes.setRoadPointCallback(callback, userData);
}

void RobotControlServices::robotServiceRegisterRealTimeEndSpeedCallbackService(RealTimeEndSpeedCallback callback,
                                                                               void* userData) {
    m_pushes.setEndSpeedCallback(callback, userData);
}

void RobotControlServices::robotServiceRegisterRobotEventInfoCallbackService(RobotEventCallback callback,
                                                                             void* userData) {
    m_eventDelivery.setCallback(callback, userData);
}

void RobotControlServices::robotServiceRegisterMovepProgressNotifyCallbackService(MovepProgressCallback callback,
                                                                                  void* userData) {
    m_pushes.setMovepProgressCallback(callback, userData);
}

// These are for pushes held in a response slot; the slot is emptied after handling.
void RobotControlServices::realTimeJointStatusService(CommunicationResponse& slot) {
    m_pushes.handle(RealTimePushHandler::Kind::JointStatus, slot);
}

void RobotControlServices::realTimeJointAngleService(CommunicationResponse& slot) {
    m_pushes.handle(RealTimePushHandler::Kind::JointAngle, slot);
}

void RobotControlServices::realTimeEndSpeedService(CommunicationResponse& slot) {
    m_pushes.handle(RealTimePushHandler::Kind::EndSpeed, slot);
}

void RobotControlServices::realTimeMovepProgressNotifyService(CommunicationResponse& slot) {
    m_pushes.handle(RealTimePushHandler::Kind::MovepProgress, slot);
}

void RobotControlServices::realTimeRobotEventResponseService(CommunicationResponse& slot) {
    RobotEventInfo event{};
    // The text stays in the slot until the next event replaces it.
    if (!ProtoEncodeDecode::resolveResponse_robotEvent(slot.text.get(), static_cast<size_t>(slot.textLength), event)) {
        m_repeatedLog.log(LineBadEvent, RobotLogError, "sdk log: Resolve realtime robot event failed.");
        return;
    }
    if (event.eventContent.size() > kMaxEventTextBytes) {
        m_repeatedLog.log(LineEventTextCut, RobotLogWarning,
                          "sdk log: Robot event text of %zu bytes cut to %zu. type:%d", event.eventContent.size(),
                          kMaxEventTextBytes, event.eventType);
        // Cut to kMaxEventTextBytes at a UTF-8 boundary.
        event.eventContent = cutText(event.eventContent, kMaxEventTextBytes);
    }
    robotRealTimeEventProcess(event);
}

// ---------------------------------------------------------------------------
// Robot events

bool RobotControlServices::isEssentialEvent(int eventType) {
    // Passed to the delivery queue as the essential flag; an overflow of essential events closes
    // the connection.
    switch (eventType) {
        case RobotEventStartupDone:
        case RobotEventShutdownDone:
        case RobotEventHandShakeSucceeded:
        case RobotEventHandShakeFailed:
        case RobotEventMoveStopped:
        case RobotEventMoveStoppedByBoard:
        case RobotEventPauseDone:
        case RobotEventContinueDone:
            return true;
        default:
            return isMoveFinishEvent(eventType);
    }
}

bool RobotControlServices::isMoveFinishEvent(int eventType) {
    // Besides the named types, codes from 1001 to 1300 and from 2001 to 2999 count, except 2123.
    // For example, 1150 and 2500 end a move, while 1000 and 2123 do not.
    return eventType == RobotEventAtTrackTargetPos || eventType == RobotEventMoveEnded ||
           eventType == RobotEventSocketDisconnected || (eventType >= 1001 && eventType <= 1300) ||
           (eventType >= 2001 && eventType <= 2999 && eventType != 2123);
}

void RobotControlServices::robotRealTimeEventProcess(const RobotEventInfo& event) {
    const int type = event.eventType;
    // Only types above RobotEventNone (1000) are logged here.
    if (type > RobotEventNone) {
        robotLog(RobotLogInfo, "sdk log: real time event. type:%d desc:%s", type, event.eventContent.c_str());
    }

    if (isMoveFinishEvent(type)) {
        // Posted before the rendezvous are signalled and before queueing, so a blocking move
        // waiting on the queue sees it at once.
        m_moveFinishQueue.post(event.eventType);
        robotLog(RobotLogInfo, "sdk log: Event caused motion disruption. type:%d desc:%s", type,
                 event.eventContent.c_str());
    }

    switch (type) {
        case RobotEventStartupDone:
            // The startup waiter receives the event's code; the handshake waiter below receives 1
            // for success and 0 for failure.
            startupDone.signal(event.eventCode);
            break;
        case RobotEventShutdownDone:
            shutdownDone.signal();
            break;
        case RobotEventHandShakeSucceeded:
        case RobotEventHandShakeFailed:
            handShakeDone.signal(type == RobotEventHandShakeSucceeded ? 1 : 0);
            break;
        case RobotEventMoveStopped:
        case RobotEventMoveStoppedByBoard:
            // A stop also ends any pending pause or continue wait, so those callers do not wait
            // for a done event that will not follow.
            stopDone.signal();
            pauseDone.signal();
            continueDone.signal();
            break;
        case RobotEventPauseDone: {
            const int id = eventDeliveryId();
            robotLog(RobotLogInfo, "sdk log: Ready to process PauseDone event. id:%d", id);
            // The signal is bounded by kPauseDoneLockTimeout, so the receive thread is not held.
            // On failure the event is only logged and still goes on to delivery.
            if (!pauseDone.signalWithin(kPauseDoneLockTimeout)) {
                robotLog(RobotLogError,
                         "sdk log: The pauseDone mutex could not be locked before the specified timeout expired.");
            }
            robotLog(RobotLogInfo, "sdk log: Process PauseDone event finish. id:%d", id);
            break;
        }
        case RobotEventContinueDone: {
            const int id = eventDeliveryId();
            robotLog(RobotLogInfo, "sdk log: Ready to process ContinueDone event. id:%d", id);
            continueDone.signal();
            robotLog(RobotLogInfo, "sdk log: Process ContinueDone event finish. id:%d", id);
            break;
        }
        case RobotEventSocketDisconnected:
            // Reported by the library or by the controller itself: either way the
            // connection is closed, so that its state agrees with the event, and
            // everyone waiting on it is released.
            claimConnectionLoss();
            shutdownForLoss();
            wakeWaitersOnConnectionLoss();
            break;
        case RobotEventJoint6RotationChanged:
            // A positive event code sets the joint-6 full-rotation flag used by the kinematics,
            // and zero or less clears it.
            RobotUtilService::setJoint6Rot360(event.eventCode > 0);
            robotLog(RobotLogInfo, "sdk log: init ik param success.");
            break;
        default:
            break;
    }

    // With no callback registered, events are not queued at all, so nothing builds up.
    if (m_eventDelivery.hasCallback()) {
        queueForDelivery(event);
    }
}

void RobotControlServices::queueForDelivery(const RobotEventInfo& event) {
    const RobotEventDelivery::Queued queued = m_eventDelivery.queue(event, isEssentialEvent(event.eventType));
    // An overflowing essential event is not queued, and the connection is closed instead.
    if (queued.result == RobotEventQueue::PushResult::Overflow) {
        closeForEventOverflow(event.eventType, queued.count, queued.bytes);
    }
}

void RobotControlServices::closeForEventOverflow(int eventType, size_t queuedCount, size_t queuedBytes) {
    // Later events of the same connection that still overflow are only counted.
    if (!claimConnectionLoss()) {
        return;
    }
    robotLog(RobotLogError,
             "sdk log: Motion-ending and completion events overflow the robot event queue (%zu events, %zu bytes "
             "waiting, event type %d not queued): the controller sends more than the robot event callback takes; "
             "closing the connection.",
             queuedCount, queuedBytes, eventType);
    shutdownForLoss();
    // Sends the loss event through robotRealTimeEventProcess, which wakes the waiters and reports
    // the loss to the callback.
    disconnectProcess();
}

size_t RobotControlServices::pendingRobotEventCount() { return m_eventDelivery.pendingCount(); }

size_t RobotControlServices::pendingRobotEventBytes() { return m_eventDelivery.pendingBytes(); }

uint64_t RobotControlServices::droppedRobotEventCount() { return m_eventDelivery.droppedCount(); }

// Thread entry: it delivers queued events to the callback until m_eventDelivery.stop.
void* RobotControlServices::robotEventProcessThread(void* core) {
    static_cast<RobotControlServices*>(core)->m_eventDelivery.deliverUntilStopped();
    return nullptr;
}

}  // namespace verivovarov7::detail
