// The arm's power, brake, start-up and shut-down, modes and the parameters
// that read back what was set.

#include <functional>

#include "SimArmControlSupport.h"

namespace robot_sim::arm_control {

namespace {

// Command codes for this table. stateCommands pairs each one with a name, a request prototype and
// a handler. Several codes come as a set and a get that touch the same arm field.
enum : int32_t {
    kStartup = 16,
    kShutdown = 17,
    kRobotControl = 18,
    kCollisionRecover = 19,
    kSetPower = 20,
    kReleaseBrake = 21,
    kGetCurrentState = 26,
    kSetTcpParam = 27,
    kGetTcpParam = 28,
    kSetToolDynamics = 29,
    kGetToolDynamics = 30,
    kSetWorkMode = 33,
    kGetWorkMode = 34,
    kGetGravity = 35,
    kGetCollision = 36,
    kGetRealRobotExist = 37,
    kSetCollisionClass = 40,
    kSetAtOriginPose = 60,
    kSetJointOffset = 86,
};

// Event types the arm sends on its own.
enum : int32_t {
    kEventStartupDone = 20,
    kEventShutdownDone = 21,
};

// Copies the four TCP values field by field. fromMessage below is its inverse, so a set followed
// by a get returns the same four numbers.
void toMessage(const TcpParam& from, comm::TcpParam* to) {
    to->set_positionx(from.positionX);
    to->set_positiony(from.positionY);
    to->set_positionz(from.positionZ);
    to->set_payload(from.payload);
}

TcpParam fromMessage(const comm::TcpParam& m) {
    return TcpParam{m.positionx(), m.positiony(), m.positionz(), m.payload()};
}

// mutable_toolinertia creates the nested message, so the reply always carries an inertia block,
// even when every term is zero.
void toMessage(const mvr::ToolDynamicsParam& from, common::ToolDynamicsParam* to) {
    to->set_positionx(from.positionX);
    to->set_positiony(from.positionY);
    to->set_positionz(from.positionZ);
    to->set_payload(from.payload);
    common::ToolInertia* inertia = to->mutable_toolinertia();
    inertia->set_xx(from.toolInertia.xx);
    inertia->set_xy(from.toolInertia.xy);
    inertia->set_xz(from.toolInertia.xz);
    inertia->set_yy(from.toolInertia.yy);
    inertia->set_yz(from.toolInertia.yz);
    inertia->set_zz(from.toolInertia.zz);
}

// When the request has no inertia block, the protobuf accessor gives the default message, so all
// six terms come back as zero.
mvr::ToolDynamicsParam fromMessage(const common::ToolDynamicsParam& m) {
    const common::ToolInertia& i = m.toolinertia();
    return mvr::ToolDynamicsParam{m.positionx(), m.positiony(), m.positionz(), m.payload(),
                                  mvr::ToolInertia{i.xx(), i.xy(), i.xz(), i.yy(), i.yz(), i.zz()}};
}

// Answers first, then changes the arm only if refused(c) does not hold. A refused start-up still
// gets the common answer but changes nothing.
void startup(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationRobotStartupProfile>(c);
    // An undecodable request gets status 1 and leaves the arm untouched.
    if (request == nullptr) {
        c.replyCommon(1, "request not decodable");
        return;
    }
    c.replyCommon();
    if (refused(c)) {
        return;
    }
    // A copy taken inside the change. The done-event check below then reads the state as it was
    // just after this change, not a later one.
    SimArmControlState after;
    changeArm(c, [&](SimArmControlState& a) {
        a.tcpParam = RobotTcpParam{fromMessage(request->tcpparam().paramautorun()),
                                   fromMessage(request->tcpparam().parammanual())};
        a.collisionClass = request->collisionclass();
        a.readPose = request->readpose();
        a.staticCollisionDetect = request->staticcollisiondetect();
        a.maxAcc = request->maxacc();
        // Power, brake and started are set together in one change, so no reader sees a started arm
        // without power.
        a.powerOn = true;
        a.brakeReleased = true;
        a.started = true;
        after = a;
    });
    // The done event goes out only when the stored state asks for it. It carries
    // startupServiceState and is delayed by startupDoneDelayMs.
    if (after.sendStartupDone) {
        sendDone(c, kEventStartupDone, after.startupServiceState, after.startupDoneDelayMs);
    }
}

// Takes no payload. It clears started, brake and power in one change. Like startup, it sends its
// done event only when sendShutdownDone is set, here with status 0.
void shutdown(SimCommandContext& c) {
    c.replyCommon();
    if (refused(c)) {
        return;
    }
    SimArmControlState after;
    changeArm(c, [&](SimArmControlState& a) {
        a.started = false;
        a.brakeReleased = false;
        a.powerOn = false;
        after = a;
    });
    if (after.sendShutdownDone) {
        sendDone(c, kEventShutdownDone, 0, after.shutdownDoneDelayMs);
    }
}

void setCollisionClass(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationGeneralData>(c);
    // An empty property1 list is handled like an undecodable request: status 1 and nothing
    // changed.
    if (request == nullptr || request->property1_size() == 0) {
        c.replyCommon(1, "no collision class");
        return;
    }
    applyAndAcknowledge(c, [&](SimArmControlState& a) {
        // Only the first property1 value is used, and only while collisionClassApplies is set.
        // Otherwise the command is still acknowledged but the class stays as it was.
        if (a.collisionClassApplies) a.collisionClass = request->property1(0);
    });
}

// Replies with a single collisioncurrent entry: six joint currents, all zero, plus the stored
// collision class. The error block carries the server code.
void getCollision(SimCommandContext& c) {
    common::ProtoResponseRobotCollisionCurrent reply;
    comm::RobotCollisionCurrent* current = reply.add_collisioncurrent();
    for (int i = 0; i < 6; ++i) current->add_jointcollisioncurrent(0);
    current->set_collisionclass(static_cast<uint32_t>(arm(c).collisionClass));
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getTcpParam(SimCommandContext& c) {
    common::ProtoResponseRobotTcpParam reply;
    comm::RobotTcpParam* tcp = reply.add_tcpparam();
    // One copy of the state, so the autorun and manual sets come from the same moment.
    const SimArmControlState a = arm(c);
    toMessage(a.tcpParam.paramAutorun, tcp->mutable_paramautorun());
    toMessage(a.tcpParam.paramManual, tcp->mutable_parammanual());
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getToolDynamics(SimCommandContext& c) {
    common::ToolParam reply;
    toMessage(arm(c).toolDynamics, reply.add_tooldynamicsparam());
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getGravity(SimCommandContext& c) {
    const mvr::RobotGravityComponent g = arm(c).gravity;
    common::ProtoResponseRobotGravityComponent reply;
    comm::RobotGravityComponent* m = reply.add_gravitycomponent();
    m->set_x(g.x);
    m->set_y(g.y);
    m->set_z(g.z);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// A command without a payload that sets one thing on the arm.
SimCommandHandler acknowledge(std::function<void(SimArmControlState&)> change) {
    // The change is captured by value, so each handler keeps its own copy after the std::function
    // argument goes away.
    return [change](SimCommandContext& c) { applyAndAcknowledge(c, change); };
}

}  // namespace

CommandTable stateCommands() {
    // Entries with a null prototype take no payload. The general-data commands share this one
    // default instance as their decoding template.
    const auto* generalData = &comm::ProtoCommunicationGeneralData::default_instance();
    return {
        {kStartup, "RobotStartup", &comm::ProtoCommunicationRobotStartupProfile::default_instance(), startup},
        {kShutdown, "RobotShutdown", nullptr, shutdown},
        {kRobotControl, "RobotControl", generalData,
         generalIntSetter([](int32_t v, SimArmControlState& a) { a.lastControlCommand = v; })},
        {kCollisionRecover, "CollisionRecover", nullptr,
         acknowledge([](SimArmControlState& a) { a.collisionDetected = false; })},
        {kSetPower, "SetRobotPowerStatus", generalData,
         setter<comm::ProtoCommunicationGeneralData>(
             [](const comm::ProtoCommunicationGeneralData& m, SimArmControlState& a) {
                 // Only the first property2 value sets power. An empty list leaves power
                 // unchanged, and the command is still answered.
                 if (m.property2_size() > 0) a.powerOn = m.property2(0);
             })},
        {kReleaseBrake, "SetRobotReleaseBrake", nullptr,
         acknowledge([](SimArmControlState& a) { a.brakeReleased = true; })},
        {kSetAtOriginPose, "SetRobotAtOriginPose", nullptr,
         acknowledge([](SimArmControlState& a) { a.atOriginPoseRequested = true; })},
        {kGetCurrentState, "GetRobotCurrentState", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyInt(c, a.robotState); })},
        {kSetWorkMode, "SetRobotMode", generalData,
         generalIntSetter([](int32_t v, SimArmControlState& a) { a.workMode = v; })},
        {kGetWorkMode, "GetRobotMode", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyInt(c, a.workMode); })},
        {kSetCollisionClass, "SetRobotCollisionGrade", generalData, setCollisionClass},
        {kGetCollision, "GetRobotCollisionCurrent", nullptr, getCollision},
        {kGetRealRobotExist, "GetIsRealRobotExist", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyFlag(c, a.realRobotExist); })},
        {kSetTcpParam, "SetRobotTcpParam", &comm::RobotTcpParam::default_instance(),
         setter<comm::RobotTcpParam>([](const comm::RobotTcpParam& m, SimArmControlState& a) {
             // Replaces the autorun and manual sets together. If the message lacks one of them,
             // that set becomes all zeros, from the protobuf defaults.
             a.tcpParam = RobotTcpParam{fromMessage(m.paramautorun()), fromMessage(m.parammanual())};
         })},
        {kGetTcpParam, "GetRobotTcpParam", nullptr, getTcpParam},
        {kSetToolDynamics, "SetToolDynamicsParam", &common::ToolParam::default_instance(),
         setter<common::ToolParam>([](const common::ToolParam& m, SimArmControlState& a) {
             // Only the first tool dynamics entry counts. Later entries are ignored, and an empty
             // list keeps the stored value.
             if (m.tooldynamicsparam_size() > 0) a.toolDynamics = fromMessage(m.tooldynamicsparam(0));
         })},
        {kGetToolDynamics, "GetToolDynamicsParam", nullptr, getToolDynamics},
        {kSetJointOffset, "RobotSetJointOffset", &common::RobotJointOffset::default_instance(),
         setter<common::RobotJointOffset>([](const common::RobotJointOffset& m, SimArmControlState& a) {
             // All six offsets are replaced at once, in joint order 1 to 6.
             a.jointOffset = {m.joint1(), m.joint2(), m.joint3(), m.joint4(), m.joint5(), m.joint6()};
         })},
        {kGetGravity, "GetRobotGravityComponent", nullptr, getGravity},
    };
}

}  // namespace robot_sim::arm_control
