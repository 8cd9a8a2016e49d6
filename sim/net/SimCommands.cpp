// The commands the simulated controller understands: one handler per command code.

#include "net/RobotSimulator.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

// The reply gives the current robot type and the link lengths for that type. Its status is 1 when
// the request could not be decoded and the server code otherwise. Any nonzero status carries the
// text "login refused".
void login(SimCommandContext& c) {
    // A login request that does not decode is refused, with the model still filled in.
    const int32_t status = c.requestDecodeFailed() ? 1 : c.serverCode();
    const SimRobotState state = c.simulator().state();
    const SimLinkLengths lengths = simLinkLengths(state.robotType);
    common::ProtoResponseRobotDhParam reply;
    reply.set_robottype(state.robotType);
    common::DhParam* dh = reply.mutable_dhparam();
    dh->set_a3(lengths.A3);
    dh->set_a4(lengths.A4);
    dh->set_d1(lengths.D1);
    dh->set_d2(lengths.D2);
    dh->set_d5(lengths.D5);
    dh->set_d6(lengths.D6);
    reply.mutable_errorinfo()->set_errorcode(status);
    reply.mutable_errorinfo()->set_errormsg(status == 0 ? "" : "login refused");
    c.reply(reply);
}

// The code argument is omitted, so the reply carries the context's configured server code.
void commonResult(SimCommandContext& c) { c.replyCommon(); }

void handshake(SimCommandContext& c) {
    c.replyCommon();
    if (c.serverCode() == 0) {
        // The follow-up event has type 35 and code 0. It is sent only when the server code is 0.
        c.followUp({35, 0, "handshake succeeded"});
    }
}

// Yes/no answers travel as general data: property2[0] is the flag.
void flagReply(SimCommandContext& c, bool flag) {
    comm::ProtoCommunicationGeneralData reply;
    reply.set_type(1);
    // The boolean is the only entry in property2, and the error entry carries the server code.
    reply.add_property2(flag);
    comm::ProtoRobotCommonResponse* status = reply.add_errorinfo();
    status->set_errorcode(c.serverCode());
    status->set_errormsg("");
    c.reply(reply);
}

// The handler is bound to one session flag through a pointer to member. The flag changes only when
// the server code is 0, but the reply is always sent with that code. A nonzero code therefore
// leaves the session's pushes as they were.
SimCommandHandler pushSwitch(std::atomic<bool> SimSession::*flag, bool on) {
    return [flag, on](SimCommandContext& c) {
        if (c.serverCode() == 0) {
            (c.session().*flag).store(on);
        }
        c.replyCommon();
    };
}

}  // namespace

void registerDefaultCommands(RobotSimulator& sim) {
    // Only Login names a request message type; every other command passes nullptr.
    sim.setCommand(0, {"Login", &comm::ProtoRequestLogin::default_instance(), login});
    sim.setCommand(4, {"EnableRealTimeJointStatusPush", nullptr, pushSwitch(&SimSession::pushJointStatus, true)});
    sim.setCommand(5, {"DisableRealTimeJointStatusPush", nullptr, pushSwitch(&SimSession::pushJointStatus, false)});
    sim.setCommand(8, {"EnableRealTimeJointAnglePush", nullptr, pushSwitch(&SimSession::pushJointAngle, true)});
    sim.setCommand(9, {"DisableRealTimeJointAnglePush", nullptr, pushSwitch(&SimSession::pushJointAngle, false)});
    sim.setCommand(12, {"EnableRealTimeEndSpeedPush", nullptr, pushSwitch(&SimSession::pushEndSpeed, true)});
    sim.setCommand(13, {"DisableRealTimeEndSpeedPush", nullptr, pushSwitch(&SimSession::pushEndSpeed, false)});
    sim.setCommand(80, {"RobotHandShake", nullptr, handshake});
    sim.setCommand(87, {"getEnableJoint6Rot360Flag", nullptr,
                        [](SimCommandContext& c) { flagReply(c, c.simulator().state().joint6Rot360); }});
    sim.setCommand(115, {"communicationHeart", nullptr, commonResult});
    sim.setCommand(125, {"getEnableJoint1Rot360Flag", nullptr,
                         [](SimCommandContext& c) { flagReply(c, c.simulator().state().joint1Rot360); }});
}

}  // namespace robot_sim
