// Control commands whose outcome arrives after the response: start-up and
// shut-down (robot events 20 and 21), stop, pause and continue (events 6, 44,
// 45, 46), and the collision class, which is read back until it shows.
//
// Every waiter takes its rendezvous ticket before the request goes out, so a
// completion event that arrives while the response is still on its way (or
// even before it) is counted and seen; a receive thread only ever takes the
// rendezvous lock for a moment.

#include <chrono>
#include <thread>

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

using Code = CommunicationMateType;
using Clock = CompletionRendezvous::Clock;

}  // namespace

// Sends one request and waits on the given rendezvous for its completion. The return code reports
// only send trouble or a lost connection. `completed` tells whether the event came in time, so a
// timeout still returns RcSuccess with `completed` false, and each caller picks its own error for
// that case.
int RobotControlServices::requestAndAwaitCompletion(CommandType code, ProtoBuffer payload,
                                                    CompletionRendezvous& done,
                                                    std::chrono::milliseconds timeout, bool& completed,
                                                    int32_t* value) {
    // The deadline is fixed before the ticket is taken and before the send, so time spent sending
    // counts against the timeout.
    const Clock::time_point deadline = Clock::now() + timeout;
    const CompletionRendezvous::Ticket ticket = done.arm();
    // Cleared before anything can fail, so every early return leaves `completed` false.
    completed = false;
    const int result = requestServiceOnlyCheckSendResultMode(code, std::move(payload));
    if (result != RcSuccess) {
        return result;
    }
    // `value` is handed to await as it is, null included; robotStartupService reads its value only
    // after `completed` is true.
    const CompletionRendezvous::Outcome outcome = done.await(ticket, deadline, value);
    // A lost connection is the one wait outcome turned into an error here: RcSocketDisconnected,
    // even though the send itself succeeded.
    if (outcome == CompletionRendezvous::Outcome::Interrupted) {
        robotLog(RobotLogError, "sdk log: Connection lost while waiting for the completion of %s.",
                 CommunicationMateType::instance()->getCommandDescByType(code).c_str());
        return RcSocketDisconnected;
    }
    completed = outcome == CompletionRendezvous::Outcome::Completed;
    return result;
}

// Without waitDone the call returns once the request is sent, and state is left untouched. With
// it, state is set from the startup completion's value. No completion within
// completionTimeouts().startup gives RcInternalVariableError.
int RobotControlServices::robotStartupService(const RobotTcpParam& tcpParam, uint8_t collisionClass,
                                              bool readPose, bool staticCollisionDetect, int maxAcc,
                                              ROBOT_SERVICE_STATE& state, bool waitDone) {
    ProtoBuffer payload;
    if (!ProtoEncodeDecode::getRequest_robotStartup(payload, tcpParam, collisionClass, readPose,
                                                    staticCollisionDetect, maxAcc)) {
        robotLog(RobotLogError, "sdk log: Make robotStartup protobuf content failed.");
        return RcCreateRequestFailed;
    }
    if (!waitDone) {
        return requestServiceOnlyCheckSendResultMode(Code::CommunicationType_RobotStartup,
                                                     std::move(payload));
    }
    bool completed = false;
    // Zero only seeds the value; it reaches state only when the completion arrived.
    int32_t serviceState = 0;
    const int result =
        requestAndAwaitCompletion(Code::CommunicationType_RobotStartup, std::move(payload), startupDone,
                                  completionTimeouts().startup, completed, &serviceState);
    if (result != RcSuccess) {
        return result;
    }
    if (!completed) {
        robotLog(RobotLogError, "sdk log: Wait StartupDone signal timeout.");
        return RcInternalVariableError;
    }
    state = static_cast<ROBOT_SERVICE_STATE>(serviceState);
    return RcSuccess;
}

// Shutdown sends an empty payload. A timed-out wait gives RcFailed, while send errors and a lost
// connection pass through with their own codes.
int RobotControlServices::robotShutdownService(bool waitDone) {
    if (!waitDone) {
        return requestServiceOnlyCheckSendResultMode(Code::CommunicationType_RobotShutdown);
    }
    bool completed = false;
    const int result =
        requestAndAwaitCompletion(Code::CommunicationType_RobotShutdown, ProtoBuffer(), shutdownDone,
                                  completionTimeouts().shutdown, completed, nullptr);
    // Checked only on RcSuccess, since a failed send or a lost connection already carries its own
    // code.
    if (result == RcSuccess && !completed) {
        robotLog(RobotLogError, "sdk log: Wait shutDown Done signal timeout.");
        return RcFailed;
    }
    return result;
}

// Maps the command to its log name, its rendezvous and its refusal code, sends it while holding
// moveControlMutex, and turns the controller's answer into a result. An unknown code is rejected
// before any lock is taken or anything is sent.
int RobotControlServices::robotMoveControlService(CommandType code) {
    struct MoveControlKind {
        CommandType code;
        const char* name;
        // Pointer to member: slow stop and fast stop both resolve to stopDone, so either stop is
        // completed on the same rendezvous.
        CompletionRendezvous RobotControlServices::*done;
        int refusal;
    };
    static const MoveControlKind kKinds[] = {
        {Code::CommunicationType_RobotMoveControlType_SlowStop, "Motion-Control-SlowStop",
         &RobotControlServices::stopDone, RcSlowStopFailed},
        {Code::CommunicationType_RobotMoveControlType_FastStop, "Motion-Control-FastStop",
         &RobotControlServices::stopDone, RcFastStopFailed},
        {Code::CommunicationType_RobotMoveControlType_Pause, "Motion-Control-Pause",
         &RobotControlServices::pauseDone, RcPauseFailed},
        {Code::CommunicationType_RobotMoveControlType_Continue, "Motion-Control-Continue",
         &RobotControlServices::continueDone, RcContinueFailed},
    };
    const MoveControlKind* kind = nullptr;
    // There is no break, so the loop visits all four entries; the codes are distinct, so at most
    // one matches.
    for (const MoveControlKind& candidate : kKinds) {
        if (candidate.code == code) {
            kind = &candidate;
        }
    }
    if (kind == nullptr) {
        robotLog(RobotLogError, "sdk log: Motion-Control command Undefined.");
        return RcFailed;
    }

    robotLog(RobotLogInfo, "sdk log: user ready call %s.", kind->name);
    // Held across the request and the whole wait, so move-control calls on this object run one at
    // a time. A second caller can block for up to completionTimeouts().moveControl plus the
    // response time.
    std::lock_guard<std::mutex> serialise(moveControlMutex);
    CompletionRendezvous& done = this->*(kind->done);
    // Armed under the lock, so no other move-control call on this object can take a ticket between
    // this arm and this request.
    const CompletionRendezvous::Ticket ticket = done.arm();

    CommunicationResponse response;
    int result = requestServiceGetResponseContentMode(code, response);
    if (result == RcSuccess) {
        call_robot_motion_func_result answer{};
        int serverCode = 0;  // the peer's answer says it all
        if (!ProtoEncodeDecode::resolveResponse_moveControlResule(
                response.text.get(), static_cast<size_t>(response.textLength), answer, serverCode)) {
            robotLog(RobotLogError, "sdk log: Resolve Motion-Control-Response failed.");
            result = RcResolveResponseFailed;
        } else {
            robotLog(RobotLogInfo, "sdk log: Motion-Control peer return result: %d.", answer.ret);
            // Peer answers as handled here: 0 gives the command's own refusal code, 2 means
            // already done, 1 and 3 wait for the done event, and any other value gives RcFailed.
            switch (answer.ret) {
                case 0:
                    result = kind->refusal;
                    break;
                case 2:
                    result = RcSuccess;
                    break;
                case 1:
                case 3: {
                    robotLog(RobotLogInfo, "sdk log: Waiting for the Motion-Control-Done of the event");
                    const CompletionRendezvous::Outcome outcome =
                        done.await(ticket, Clock::now() + completionTimeouts().moveControl);
                    if (outcome == CompletionRendezvous::Outcome::Completed) {
                        result = RcSuccess;
                    } else if (outcome == CompletionRendezvous::Outcome::Interrupted) {
                        robotLog(RobotLogError, "sdk log: Connection lost while waiting for Motion-Control-Done.");
                        result = RcSocketDisconnected;
                    } else {
                        robotLog(RobotLogError, "sdk log: Waiting Motion-Control-Done event has timed out");
                        result = RcFailed;
                    }
                    break;
                }
                default:
                    result = RcFailed;
                    break;
            }
        }
    }
    robotLog(RobotLogInfo, "sdk log: Motion-Control service finish. ret = %d", result);
    return result;
}

// Success needs both the set request to succeed and one read-back to return exactly the requested
// class.
int RobotControlServices::setRobotCollisionClassService(int collisionClass) {
    int result = requestStatus(
        Code::CommunicationType_SetRobotCollisionGrade,
        "sdk log: Make RobotCmd_setRobotCollisionGrade protobuf content failed.", [&](ProtoBuffer& out) {
            return ProtoEncodeDecode::getRequest_setRobotCollision(out, collisionClass);
        });
    if (result == RcSuccess) {
        // The controller applies the class in its own time: confirm it by reading it back.
        for (int attempt = 1; attempt <= kCollisionReadBackAttempts; ++attempt) {
            // Each attempt sleeps first, so even an immediate match costs one collisionReadBack
            // interval. A failed read only logs a warning and moves on to the next attempt.
            std::this_thread::sleep_for(completionTimeouts().collisionReadBack);
            RobotCollisionCurrent current{};
            if (getRobotCollisionCurrentService(current) != RcSuccess) {
                robotLog(RobotLogWarning, "sdk log: get robot collision level failed, number times:%d",
                         attempt);
            } else if (current.collisionClass != collisionClass) {
                robotLog(
                    RobotLogWarning,
                    "sdk log: Real-time robot collision level does not match expectations, number times:%d",
                    attempt);
            } else {
                return RcSuccess;
            }
        }
        // Reached only when no attempt matched, so the request's RcSuccess becomes RcFailed. With
        // N attempts the call has then slept at least N read-back intervals.
        result = RcFailed;
    }
    robotLog(RobotLogError, "sdk log: Setting the robot collision level failed. ret = %d", result);
    return result;
}

}  // namespace verivovarov7::detail
