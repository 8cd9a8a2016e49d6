// The arm's power, brake, start-up and shut-down, modes and the parameters
// that read back what was set.

#include <functional>

#include "arm/SimArmControlSupport.h"

namespace robot_sim::arm_control {

namespace {

// Event types the arm sends on its own.
enum : int32_t {
    // Event type sent after start-up when the arm state's sendStartupDone is set; its code is
    // startupServiceState. These numbers are event types, not the command codes in the table
    // below.
    kEventStartupDone = 20,
    kEventShutdownDone = 21,
};

// Copies the four TCP fields into a reply message; fromMessage below is its exact inverse, so a
// set followed by a get reads back the same values.
void toMessage(const SimTcpParam& from, comm::TcpParam* to) {
    to->set_positionx(from.positionX);
    to->set_positiony(from.positionY);
    to->set_positionz(from.positionZ);
    to->set_payload(from.payload);
}

SimTcpParam fromMessage(const comm::TcpParam& m) {
    return SimTcpParam{m.positionx(), m.positiony(), m.positionz(), m.payload()};
}

// Besides position and payload, fills the nested inertia through mutable_toolinertia, which
// creates that sub-message in the reply when it is not yet there.
void toMessage(const SimToolDynamics& from, common::ToolDynamicsParam* to) {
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

// A request without inertia yields protobuf's default sub-message, so the six inertia values
// become zero rather than failing.
SimToolDynamics fromMessage(const common::ToolDynamicsParam& m) {
    const common::ToolInertia& i = m.toolinertia();
    return SimToolDynamics{m.positionx(), m.positiony(), m.positionz(), m.payload(),
                           SimToolInertia{i.xx(), i.xy(), i.xz(), i.yy(), i.yz(), i.zz()}};
}

// A payload that is not a start-up profile is answered with status 1 and changes nothing.
// Otherwise the common answer goes out first, and a refused start-up stops there: no state change
// and no done event.
void startup(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationRobotStartupProfile>(c);
    if (request == nullptr) {
        c.replyCommon(1, "request not decodable");
        return;
    }
    c.replyCommon();
    if (refused(c)) {
        return;
    }
    // Receives a copy of the state as it was inside the update, so the event decision below uses
    // exactly the values just applied, with no second read.
    SimArmControlState after;
    changeArm(c, [&](SimArmControlState& a) {
        a.tcpParam = SimRobotTcpParam{fromMessage(request->tcpparam().paramautorun()),
                                   fromMessage(request->tcpparam().parammanual())};
        a.collisionClass = request->collisionclass();
        a.readPose = request->readpose();
        a.staticCollisionDetect = request->staticcollisiondetect();
        a.maxAcc = request->maxacc();
        // Runs after every profile field is stored, so it works on the new parameters.
        a.startUp();
        after = a;
    });
    // Whether the done event is sent, its delay and its code all come from the arm state; a delay
    // of zero or less sends it right behind the answer.
    if (after.sendStartupDone) {
        sendDone(c, kEventStartupDone, after.startupServiceState, after.startupDoneDelayMs);
    }
}

// Takes no payload. A refused shut-down is answered but keeps the arm started. The done event
// always carries code 0.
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

// Needs at least one property1 value and uses only the first. When collisionClassApplies is false,
// the command is still acknowledged but the class stays as it was.
void setCollisionClass(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationGeneralData>(c);
    if (request == nullptr || request->property1_size() == 0) {
        c.replyCommon(1, "no collision class");
        return;
    }
    applyAndAcknowledge(c, [&](SimArmControlState& a) {
        if (a.collisionClassApplies) a.collisionClass = request->property1(0);
    });
}

// The six joint currents are always zero; only the class is real. The status comes from the
// scripted server code, but the data is filled in either way.
void getCollision(SimCommandContext& c) {
    common::ProtoResponseRobotCollisionCurrent reply;
    comm::RobotCollisionCurrent* current = reply.add_collisioncurrent();
    for (int i = 0; i < 6; ++i) current->add_jointcollisioncurrent(0);
    current->set_collisionclass(static_cast<uint32_t>(arm(c).collisionClass));
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// arm(c) returns one copy, so both halves of the answer come from the same state.
void getTcpParam(SimCommandContext& c) {
    common::ProtoResponseRobotTcpParam reply;
    comm::RobotTcpParam* tcp = reply.add_tcpparam();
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

// Reads the gravity from a single state copy and sends it with the scripted status.
void getGravity(SimCommandContext& c) {
    const SimGravity g = arm(c).gravity;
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
    // The handler captures `change` by value, so the function survives after this call returns.
    return [change](SimCommandContext& c) { applyAndAcknowledge(c, change); };
}

}  // namespace

// Each row gives code, name, the prototype a payload is decoded into (null for none) and the
// handler. Rows need not be in code order.
CommandTable stateCommands() {
    // A single general-data prototype is shared by every row that takes one.
    const auto* generalData = &comm::ProtoCommunicationGeneralData::default_instance();
    return {
        {16, "RobotStartup", &comm::ProtoCommunicationRobotStartupProfile::default_instance(), startup},
        {17, "RobotShutdown", nullptr, shutdown},
        {18, "RobotControl", generalData,
         generalIntSetter([](int32_t v, SimArmControlState& a) { a.lastControlCommand = v; })},
        {19, "CollisionRecover", nullptr,
         acknowledge([](SimArmControlState& a) { a.collisionDetected = false; })},
        {20, "SetRobotPowerStatus", generalData,
         setter<comm::ProtoCommunicationGeneralData>(
             [](const comm::ProtoCommunicationGeneralData& m, SimArmControlState& a) {
                 // Only property2 sets the power; an empty property2 is acknowledged without
                 // changing it.
                 if (m.property2_size() > 0) a.powerOn = m.property2(0);
             })},
        {21, "SetRobotReleaseBrake", nullptr,
         acknowledge([](SimArmControlState& a) { a.brakeReleased = true; })},
        {60, "SetRobotAtOriginPose", nullptr,
         acknowledge([](SimArmControlState& a) { a.atOriginPoseRequested = true; })},
        {26, "GetRobotCurrentState", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyInt(c, a.robotState); })},
        {33, "SetRobotMode", generalData,
         generalIntSetter([](int32_t v, SimArmControlState& a) { a.workMode = v; })},
        {34, "GetRobotMode", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyInt(c, a.workMode); })},
        {40, "SetRobotCollisionGrade", generalData, setCollisionClass},
        {36, "GetRobotCollisionCurrent", nullptr, getCollision},
        {37, "GetIsRealRobotExist", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyFlag(c, a.realRobotExist); })},
        {27, "SetRobotTcpParam", &comm::RobotTcpParam::default_instance(),
         setter<comm::RobotTcpParam>([](const comm::RobotTcpParam& m, SimArmControlState& a) {
             // Both halves are replaced together, so a half missing from the message becomes all
             // zeros.
             a.tcpParam = SimRobotTcpParam{fromMessage(m.paramautorun()), fromMessage(m.parammanual())};
         })},
        {28, "GetRobotTcpParam", nullptr, getTcpParam},
        {29, "SetToolDynamicsParam", &common::ToolParam::default_instance(),
         setter<common::ToolParam>([](const common::ToolParam& m, SimArmControlState& a) {
             // Only the first entry is used; an empty list is acknowledged and leaves the tool
             // unchanged.
             if (m.tooldynamicsparam_size() > 0) a.toolDynamics = fromMessage(m.tooldynamicsparam(0));
         })},
        {30, "GetToolDynamicsParam", nullptr, getToolDynamics},
        {86, "RobotSetJointOffset", &common::RobotJointOffset::default_instance(),
         setter<common::RobotJointOffset>([](const common::RobotJointOffset& m, SimArmControlState& a) {
             // The six offsets are stored in joint order, joint1 first.
             a.jointOffset = {m.joint1(), m.joint2(), m.joint3(), m.joint4(), m.joint5(), m.joint6()};
         })},
        {35, "GetRobotGravityComponent", nullptr, getGravity},
    };
}

}  // namespace robot_sim::arm_control
