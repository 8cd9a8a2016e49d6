// Move control: slow stop, fast stop, pause and continue, each completed by a
// robot event.

#include <chrono>

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"

using namespace movri_robot_namespace;

namespace {

// Selects which of the three rendezvous a command completes on; both stops share Stop.
enum class Rendezvous { Stop, Pause, Continue };

struct MoveControlCommand {
    CommunicationMateType::CommunicationCommandType code;
    const char* name;
    Rendezvous rendezvous;
    int refusal;
};

// Lookup table keyed by command code. The codes are distinct, so the scan below finds at most one
// entry even without a break.
constexpr MoveControlCommand kMoveControlCommands[] = {
    {CommunicationMateType::CommunicationType_RobotMoveControlType_SlowStop, "Motion-Control-SlowStop",
     Rendezvous::Stop, RcSlowStopFailed},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_FastStop, "Motion-Control-FastStop",
     Rendezvous::Stop, RcFastStopFailed},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_Pause, "Motion-Control-Pause", Rendezvous::Pause,
     RcPauseFailed},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_Continue, "Motion-Control-Continue",
     Rendezvous::Continue, RcContinueFailed},
};

// What the controller answers to a move-control command.
enum PeerResult { PeerRefused = 0, PeerWillReport = 1, PeerDone = 2, PeerWillReportLater = 3 };

}  // namespace

int RobotControlServices::robotMoveControlService(CommandType code) {
    const MoveControlCommand* command = nullptr;
    for (const MoveControlCommand& candidate : kMoveControlCommands) {
        if (candidate.code == code) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        robotLog(RobotLogError, "sdk log: Motion-Control command Undefined.");
        return RcFailed;
    }
    // Stop maps to stopDone, Pause to pauseDone, and anything else to continueDone.
    CompletionRendezvous& done = command->rendezvous == Rendezvous::Stop    ? stopDone
                                 : command->rendezvous == Rendezvous::Pause ? pauseDone
                                                                            : continueDone;

    robotLog(RobotLogInfo, "sdk log: user ready call %s.", command->name);
    // Held across the send and the whole wait, so move-control calls on one object run one after
    // another. A later caller may block for a full moveControl timeout.
    std::lock_guard<std::mutex> serialised(moveControlMutex);
    // Taken before the request goes out, so a done event that overtakes the
    // response still counts.
    const CompletionRendezvous::Ticket ticket = done.arm();

    CommunicationResponse response;
    int result = requestServiceGetResponseContentMode(code, response);
    // A failed request skips decoding, and its code is returned as it is.
    if (result == RcSuccess) {
        call_robot_motion_func_result peer{};
        int serverCode = 0;
        if (!ProtoEncodeDecode::resolveResponse_moveControlResule(
                response.text.get(), static_cast<size_t>(response.textLength), peer, serverCode)) {
            robotLog(RobotLogError, "sdk log: Resolve Motion-Control-Response failed.");
            result = RcResolveResponseFailed;
        } else {
            robotLog(RobotLogInfo, "sdk log: Motion-Control peer return result: %d.", peer.ret);
            // A refusal yields the command's own failure code, PeerDone needs no wait, both report
            // kinds wait for the done event, and any other answer gives RcFailed.
            switch (peer.ret) {
                case PeerRefused:
                    result = command->refusal;
                    break;
                case PeerDone:
                    result = RcSuccess;
                    break;
                case PeerWillReport:
                case PeerWillReportLater: {
                    robotLog(RobotLogInfo, "sdk log: Waiting for the Motion-Control-Done of the event");
                    const auto deadline = CompletionRendezvous::Clock::now() + completionTimeouts().moveControl;
                    // waitSince answers only yes or no, so a lost connection and a timeout both
                    // end here as RcFailed and log the timeout message.
                    if (done.waitSince(ticket, deadline)) {
                        result = RcSuccess;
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
