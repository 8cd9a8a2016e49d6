// The session of the control core: log-in (with the arm's model and the
// joint full-turn flags), closing, and the handshake.

#include <chrono>

#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;
using Clock = std::chrono::steady_clock;

// Shared by every instance in the process. The first login with server code 0 installs its DH
// parameters globally, and later logins leave them as they are.
std::atomic<bool> RobotControlServices::s_dhParamTakenOver{false};

// Connects to the given address, logs in, and then reads the two joint full-turn flags into the
// kinematics settings. Only connect, build, request and decode failures end the call early.
int RobotControlServices::loginService(const std::string& ip, int port, const std::string& userName,
                                       const std::string& password, RobotType& type, RobotDhPara& dhPara) {
    setServerIP(ip);
    setServerPort(port);
    if (connectRobotServer() != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Login service connect server failed.");
        return RcSocketConnectFailed;
    }
    robotLog(RobotLogInfo, "sdk log: Connect robot server success.");

    ProtoBuffer payload;
    if (!ProtoEncodeDecode::getRequest_login(payload, userName, password)) {
        robotLog(RobotLogError, "sdk log: Make login protobuf content failed.");
        return RcCreateRequestFailed;
    }
    CommunicationResponse response;
    const int result =
        requestServiceGetResponseContentMode(CommunicationMateType::CommunicationType_Login, std::move(payload), response);
    if (result != RcSuccess) {
        return result;
    }
    int serverCode = 0;
    if (!ProtoEncodeDecode::resolveResponse_DhParam(response.text.get(), static_cast<size_t>(response.textLength),
                                                    type, dhPara, serverCode)) {
        robotLog(RobotLogError, "sdk log: resolveResponse_DhParam  error.");
        return RcResolveResponseFailed;
    }

    // A nonzero server code skips the DH setup and the success log but does not end the call: the
    // flags are still queried and RcSuccess is returned.
    if (serverCode == 0) {
        // exchange(true) returns the previous value, so exactly one login across all instances and
        // threads sees false and sets the parameters, even when logins run concurrently.
        if (!s_dhParamTakenOver.exchange(true)) {
            RobotUtilService::setRobotDhParam(type, dhPara);
            robotLog(RobotLogInfo, "sdk log: set dhparam success. type:%d, DhParam:%f,%f,%f,%f,%f,%f",
                     static_cast<int>(type), dhPara.A3, dhPara.A4, dhPara.D1, dhPara.D2, dhPara.D5, dhPara.D6);
        }
        robotLog(RobotLogInfo, "sdk log: login  success.");
    }

    bool enabled = false;
    // The flag reads are best effort. A failure logs a notice and leaves that joint's kinematics
    // setting as it was, without failing the login.
    if (getJoint6Rotate360EnableFlag(enabled) == RcSuccess) {
        RobotUtilService::setJoint6Rot360(enabled);
        robotLog(RobotLogInfo, "sdk log: login completed, set joint6 retate 360 falg success. joint6Rot360Enable=%d",
                 enabled ? 1 : 0);
    } else {
        robotLog(RobotLogNotice, "sdk log: login completed, get joint6 retate 360 falg failed.");
    }
    enabled = false;
    if (getJoint1Rotate360EnableFlag(enabled) == RcSuccess) {
        RobotUtilService::setJoint1Rot360(enabled);
        robotLog(RobotLogInfo, "sdk log: login completed, set joint1 retate 360 falg success. joint1Rot360Enable=%d",
                 enabled ? 1 : 0);
    } else {
        robotLog(RobotLogNotice, "sdk log: login completed, get joint1 retate 360 falg failed.");
    }
    return RcSuccess;
}

// Always returns RcSuccess; closeWithin's report of whether a callback was still running is
// discarded.
int RobotControlServices::logoutService() {
    // Gives a still-running handler one response timeout to finish.
    closeWithin(Clock::now() + transportSettings().responseTimeout);
    return RcSuccess;
}

bool RobotControlServices::closeWithin(Clock::time_point waitUntil) {
    // In this order: no request can start, whoever waits on this robot (a
    // callback's own request included) ends with 10004 at once, and only then is
    // a handler still running waited for. Closing is no loss: the receive
    // threads, seeing the socket end, report no event 27.
    abandonConnection();
    // false means a handler of this robot was still running when waitUntil passed.
    const bool idle = disconnectWithin(waitUntil);
    if (!idle) {
        robotLog(RobotLogWarning,
                 "sdk log: A callback of this robot is still running; its connection is closed when it returns.");
    }
    // The heartbeat is stopped last, after the connection has been abandoned and the handler wait
    // has ended.
    stopHeartbeatThread();
    return idle;
}

void RobotControlServices::abandonConnection() {
    claimConnectionLoss();
    shutdownForLoss();
    wakeWaitersOnConnectionLoss();
}

// Both full-turn queries send no payload and decode a single boolean with
// resolveResponse_isRealRobotExist.
int RobotControlServices::queryRotate360Flag(CommandType code, const char* resolveFailedLog, bool& enabled) {
    return requestContent(code, {resolveFailedLog, RcCreateRequestFailed},
                          [&enabled](const void* data, size_t length, int& serverCode) {
                              return ProtoEncodeDecode::resolveResponse_isRealRobotExist(data, length, enabled,
                                                                                        serverCode);
                          });
}

int RobotControlServices::getJoint6Rotate360EnableFlag(bool& enabled) {
    return queryRotate360Flag(CommunicationMateType::CommunicationType_getEnableJoint6Rot360Flag,
                              "sdk log: Resolve getEnableJoint6Rot360Flag response failed.", enabled);
}

int RobotControlServices::getJoint1Rotate360EnableFlag(bool& enabled) {
    return queryRotate360Flag(CommunicationMateType::CommunicationType_getEnableJoint1Rot360Flag,
                              "sdk log: Resolve getEnableJoint1Rot360Flag response failed.", enabled);
}

// Without waitResult, the call returns once the handshake is sent. With it, the deadline is fixed
// before arming and sending, and the event's value decides the result: nonzero gives RcSuccess,
// zero gives RcServerReportedError. A timeout gives RcMotionVariableError and a lost connection
// gives RcSocketDisconnected.
int RobotControlServices::robotHandShakeService(bool waitResult) {
    if (!waitResult) {
        return requestServiceOnlyCheckSendResultMode(CommunicationMateType::CommunicationType_RobotHandShake);
    }
    const Clock::time_point deadline = Clock::now() + m_completionTimeouts.handshake;
    const CompletionRendezvous::Ticket ticket = handShakeDone.arm();
    const int result = requestServiceOnlyCheckSendResultMode(CommunicationMateType::CommunicationType_RobotHandShake);
    if (result != RcSuccess) {
        return result;
    }
    int32_t succeeded = 0;
    const CompletionRendezvous::Outcome outcome = handShakeDone.await(ticket, deadline, &succeeded);
    if (outcome == CompletionRendezvous::Outcome::Interrupted) {
        robotLog(RobotLogError, "sdk log: Connection lost while waiting for the handShake Done signal.");
        return RcSocketDisconnected;
    }
    if (outcome != CompletionRendezvous::Outcome::Completed) {
        robotLog(RobotLogError, "sdk log: Wait handShake Done signal timeout.");
        return RcMotionVariableError;
    }
    return succeeded != 0 ? RcSuccess : RcServerReportedError;
}

}  // namespace verivovarov7::detail
