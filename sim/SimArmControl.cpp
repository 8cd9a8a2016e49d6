// The simulated controller's answers to the control and status commands.
// Replies are filled field by field from the schema, independently of the
// library's codec, so a test against the simulator checks the codec too.

#include "SimArmControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "RobotSimulator.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;
namespace mvr = movri_robot_namespace;

// Command codes of this module.
enum : int32_t {
    // Each code is the key that registerArmControlCommands passes to setCommand. moveControl also
    // compares the incoming code with kPause and kContinue to pick the done event it sends by
    // default.
    kGetJointStatus = 6,
    kGetJointAngle = 10,
    kGetDiagnosis = 15,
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
    kGetDevInfo = 38,
    kSetCollisionClass = 40,
    kGetAllDI = 41,
    kGetAllDO = 42,
    kGetAllAI = 43,
    kGetAllAO = 44,
    kGetOneDI = 46,
    kGetOneDO = 47,
    kGetOneAI = 48,
    kGetOneAO = 49,
    kSetOneDO = 50,
    kSetOneAO = 51,
    kGetToolPowerType = 52,
    kSetToolPowerType = 53,
    kSetToolPowerAndDirections = 54,
    kSetToolDirection = 55,
    kGetToolVoltage = 56,
    kGetToolAllDigital = 57,
    kGetToolAllAI = 58,
    kSetToolLevel = 59,
    kSetAtOriginPose = 60,
    kGetSafetyConfig = 61,
    kSetSafetyConfig = 62,
    kGetOrpeStatus = 63,
    kSetOrpePause = 64,
    kSetOrpeStop = 65,
    kSetOrpeError = 66,
    kClearEmergencyStop = 67,
    kClearReducedModeError = 68,
    kSafetyguardResetSucc = 69,
    kStartupExcitTraj = 78,
    kGetDynIdentifyResults = 79,
    kGetToolAllIoStatus = 81,
    kUpdateFirmware = 82,
    kFirmwareUpdateResult = 83,
    kGetEthernetDeviceName = 84,
    kSetJointOffset = 86,
    kSlowStop = 89,
    kFastStop = 90,
    kPause = 91,
    kContinue = 92,
    kGetJointAngleFromController = 114,
    kGetCorrectedWaypoint = 118,
    kSetForceTeach = 120,
    kGetJointCommonData = 121,
    kSetJointParam = 122,
    kJointSaveDataFlash = 123,
    kGetServerVersion = 124,
};

// Event types the arm sends on its own.
enum : int32_t {
    // These are the type field of the SimEvent that sendDone builds. startup and shutdown send the
    // start-up and shut-down types. The other three are the default events moveControl chooses for
    // pause, continue and either stop.
    kEventMoveStopped = 6,
    kEventStartupDone = 20,
    kEventShutdownDone = 21,
    kEventPauseDone = 45,
    kEventContinueDone = 46,
};

// A command is refused (and changes nothing) whenever a script asks for a status.
bool refused(SimCommandContext& c) {
    // A nonzero server code means refusal. Setters check it before touching state but still reply,
    // so the client always gets an answer carrying that code.
    return c.serverCode() != 0;
}

// Returns the arm part of the simulator state by value. The caller works on a snapshot that later
// updates do not alter.
SimArmControlState arm(SimCommandContext& c) {
    return c.simulator().state().arm;
}

// Every mutation goes through the simulator's updateState. The callback is narrowed to the arm
// member, so a change cannot touch the rest of SimRobotState.
void changeArm(SimCommandContext& c, const std::function<void(SimArmControlState&)>& change) {
    c.simulator().updateState([&](SimRobotState& s) { change(s.arm); });
}

// Applies `change` unless the command is refused, then answers with a common result.
void applyAndAcknowledge(SimCommandContext& c, const std::function<void(SimArmControlState&)>& change) {
    // The acknowledgment below is sent on both paths, so a refused command is still answered; only
    // the state change is skipped.
    if (!refused(c)) {
        changeArm(c, change);
    }
    c.replyCommon();
}

// dynamic_cast yields nullptr both when there is no request and when it is a different message
// type. Callers treat either case as undecodable.
template <typename Message>
const Message* requestAs(SimCommandContext& c) {
    return dynamic_cast<const Message*>(c.request());
}

// Sets a request and, unless refused, hands its decoded message to `apply`; an
// undecodable payload is refused with status 1.
template <typename Message>
SimCommandHandler setter(std::function<void(const Message&, SimArmControlState&)> apply) {
    // apply is captured by value, so the returned handler stays usable after setter itself has
    // returned.
    return [apply](SimCommandContext& c) {
        const Message* request = requestAs<Message>(c);
        if (request == nullptr) {
            c.replyCommon(1, "request not decodable");
            return;
        }
        // The decoded request is reached through a pointer captured by reference. It is
        // dereferenced only when changeArm runs the change.
        applyAndAcknowledge(c, [&](SimArmControlState& a) { apply(*request, a); });
    };
}

// A delay of zero or less sends the event through the command context's followUp. A positive delay
// schedules it with sendEventAfter for this client. For example, 0 goes through followUp, while
// 250 becomes a 250 ms timer.
void sendDone(SimCommandContext& c, int32_t type, int32_t code, int delayMs) {
    const SimEvent event{type, code, ""};
    if (delayMs <= 0) {
        c.followUp(event);
    } else {
        c.simulator().sendEventAfter(std::chrono::milliseconds(delayMs), event, c.client());
    }
}

// Works for any message type with errorcode and errormsg setters. Code 0 gives an empty message;
// any other code, for example 3, gets errorcode 3 and the fixed refusal text.
template <typename Status>
void fillStatus(Status* status, int32_t code) {
    status->set_errorcode(code);
    status->set_errormsg(code == 0 ? "" : "refused by the simulated arm");
}

// ---- General-purpose replies ----

void replyInt(SimCommandContext& c, int32_t value) {
    // Builds a general-data reply of type 1 whose only value is in property1, plus one error-info
    // record that carries the current server code.
    comm::ProtoCommunicationGeneralData reply;
    reply.set_type(1);
    reply.add_property1(value);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

// Same layout as replyInt, but the single value goes into the boolean list property2.
void replyFlag(SimCommandContext& c, bool value) {
    comm::ProtoCommunicationGeneralData reply;
    reply.set_type(1);
    reply.add_property2(value);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

// The ethernet-device-name response is used for any single text answer. It serves the server
// version query as well as the device name.
void replyText(SimCommandContext& c, const std::string& text) {
    comm::ProtoCommunicationEthernetDeviceNameResponse reply;
    reply.set_name(text);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// First int (property1) or flag (property2) of a general-data request.
SimCommandHandler generalIntSetter(std::function<void(int32_t, SimArmControlState&)> apply) {
    // A request whose property1 list is empty still passes through setter and is acknowledged, but
    // apply is never called and the state stays as it was.
    return setter<comm::ProtoCommunicationGeneralData>(
        [apply](const comm::ProtoCommunicationGeneralData& m, SimArmControlState& a) {
            if (m.property1_size() > 0) apply(m.property1(0), a);
        });
}

// ---- Conversions between the arm's records and messages ----

void toMessage(const TcpParam& from, comm::TcpParam* to) {
    // Copies the three position components and the payload one by one.
    to->set_positionx(from.positionX);
    to->set_positiony(from.positionY);
    to->set_positionz(from.positionZ);
    to->set_payload(from.payload);
}

TcpParam fromMessage(const comm::TcpParam& m) {
    // The aggregate is filled in declaration order, so TcpParam's members must stay in the order
    // position x, y, z, then payload for this to line up.
    return TcpParam{m.positionx(), m.positiony(), m.positionz(), m.payload()};
}

void toMessage(const mvr::ToolDynamicsParam& from, common::ToolDynamicsParam* to) {
    to->set_positionx(from.positionX);
    to->set_positiony(from.positionY);
    to->set_positionz(from.positionZ);
    to->set_payload(from.payload);
    // The six inertia components go into the nested inertia message, which mutable_toolinertia
    // creates if absent.
    common::ToolInertia* inertia = to->mutable_toolinertia();
    inertia->set_xx(from.toolInertia.xx);
    inertia->set_xy(from.toolInertia.xy);
    inertia->set_xz(from.toolInertia.xz);
    inertia->set_yy(from.toolInertia.yy);
    inertia->set_yz(from.toolInertia.yz);
    inertia->set_zz(from.toolInertia.zz);
}

mvr::ToolDynamicsParam fromMessage(const common::ToolDynamicsParam& m) {
    // If the request has no inertia sub-message, protobuf returns the default instance, so all six
    // inertia terms come out as zero.
    const common::ToolInertia& i = m.toolinertia();
    return mvr::ToolDynamicsParam{m.positionx(), m.positiony(), m.positionz(), m.payload(),
                                  mvr::ToolInertia{i.xx(), i.xy(), i.xz(), i.yy(), i.yz(), i.zz()}};
}

// ---- Digital and analog record lists ----

template <typename Values>
void replyDigital(SimCommandContext& c, const Values& values, size_t count, int firstAddr = 0) {
    // Addresses run consecutively from firstAddr. With firstAddr 0 and count 3, the records get
    // addresses 0, 1 and 2. values must hold at least count entries, since it is indexed directly.
    comm::ProtoCommunicationRobotDiagnosisIOData reply;
    reply.set_type(0);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    for (size_t i = 0; i < count; ++i) {
        comm::ProtoRobotDiagnosisIODesc* desc = reply.add_iodesc();
        // The sum is formed as int and then cast to the unsigned address field.
        desc->set_addr(static_cast<uint32_t>(firstAddr + static_cast<int>(i)));
        desc->set_type(0);
        desc->set_value(values[i]);
    }
    c.reply(reply);
}

template <typename Values>
void replyAnalog(SimCommandContext& c, const Values& values, size_t count) {
    // Analog records always start at address 0. Each value is written as given, with its record
    // type fixed at 0.
    comm::ProtoCommunicationRobotAnalogIOData reply;
    reply.set_type(0);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    for (size_t i = 0; i < count; ++i) {
        comm::ProtoRobotAnalogIODesc* desc = reply.add_iodesc();
        desc->set_addr(static_cast<uint32_t>(i));
        desc->set_type(0);
        desc->set_value(values[i]);
    }
    c.reply(reply);
}

// One digital point: the address of the first requested record, a refusal
// (status 1) for a point the arm does not have.
SimCommandHandler oneDigital(
    std::function<std::optional<uint32_t>(const SimArmControlState&, uint32_t)> read) {
    // With no decodable request or an empty record list, the address falls back to 0 instead of
    // refusing. A bare query therefore reads the first point.
    return [read](SimCommandContext& c) {
        const auto* request = requestAs<comm::ProtoCommunicationRobotDiagnosisIOData>(c);
        const uint32_t addr =
            request != nullptr && request->iodesc_size() > 0 ? request->iodesc(0).addr() : 0;
        const std::optional<uint32_t> value = read(arm(c), addr);
        comm::ProtoCommunicationRobotDiagnosisIOData reply;
        reply.set_type(0);
        // The scripted server code is reported only when the point exists. A missing point always
        // gets status 1 and no record, whatever the script set.
        fillStatus(reply.add_errorinfo(), value ? c.serverCode() : 1);
        if (value) {
            comm::ProtoRobotDiagnosisIODesc* desc = reply.add_iodesc();
            desc->set_addr(addr);
            desc->set_type(0);
            desc->set_value(*value);
        }
        c.reply(reply);
    };
}

// points is a pointer to member that selects which analog vector to read. For example, with a
// boardAI vector of 4 entries, address 3 returns a record and address 4 is refused with status 1.
SimCommandHandler oneAnalog(const std::vector<float> SimArmControlState::*points) {
    return [points](SimCommandContext& c) {
        const auto* request = requestAs<comm::ProtoCommunicationRobotAnalogIOData>(c);
        const uint32_t addr =
            request != nullptr && request->iodesc_size() > 0 ? request->iodesc(0).addr() : 0;
        const SimArmControlState a = arm(c);
        // Existence is just a bounds check on the selected vector's current size.
        const bool exists = addr < (a.*points).size();
        comm::ProtoCommunicationRobotAnalogIOData reply;
        reply.set_type(0);
        fillStatus(reply.add_errorinfo(), exists ? c.serverCode() : 1);
        if (exists) {
            comm::ProtoRobotAnalogIODesc* desc = reply.add_iodesc();
            desc->set_addr(addr);
            desc->set_type(0);
            desc->set_value((a.*points)[addr]);
        }
        c.reply(reply);
    };
}

// Sets from the records of a digital request; `apply` returns false for a
// record the arm cannot take, which refuses the whole command with status 1.
SimCommandHandler digitalSetter(
    std::function<bool(const comm::ProtoCommunicationRobotDiagnosisIOData&, SimArmControlState&)> apply) {
    return [apply](SimCommandContext& c) {
        const auto* request = requestAs<comm::ProtoCommunicationRobotDiagnosisIOData>(c);
        // The record check comes before the refusal check. An empty request is therefore answered
        // with status 1 even when a script has set a server code.
        if (request == nullptr || request->iodesc_size() == 0) {
            c.replyCommon(1, "no I/O record");
            return;
        }
        if (refused(c)) {
            c.replyCommon();
            return;
        }
        // apply runs on a copy of the arm, and the copy is written back only if apply returns
        // true. If SetToolPowerTypeAndDigitalIOType fails on a later record, the power type it
        // already wrote to the copy is discarded too.
        bool accepted = false;
        changeArm(c, [&](SimArmControlState& a) {
            SimArmControlState changed = a;
            accepted = apply(*request, changed);
            if (accepted) a = changed;
        });
        // The status comes from apply alone, not from the server code, which was already handled
        // above.
        c.replyCommon(accepted ? 0 : 1, accepted ? "" : "no such point");
    };
}

// ---- Handlers with logic of their own ----

void getJointStatus(SimCommandContext& c) {
    // The reply starts from the simulator's stored joint-status payload. Its error info is then
    // cleared and replaced, so exactly one error record with the current server code is sent.
    common::ProtoRobotAllJointStatusResponse reply;
    reply.ParseFromString(c.simulator().jointStatusPayload());
    reply.clear_errorinfo();
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getJointAngle(SimCommandContext& c) {
    // Takes a snapshot of the whole robot state and reports the first six entries of jointAngles.
    // The same handler serves both joint-angle command codes.
    const SimRobotState s = c.simulator().state();
    common::ProtoJointAngleResponse reply;
    common::ProtoJointAngle* joints = reply.mutable_jointangle();
    joints->set_joint1(s.jointAngles[0]);
    joints->set_joint2(s.jointAngles[1]);
    joints->set_joint3(s.jointAngles[2]);
    joints->set_joint4(s.jointAngles[3]);
    joints->set_joint5(s.jointAngles[4]);
    joints->set_joint6(s.jointAngles[5]);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getDiagnosis(SimCommandContext& c) {
    // Most fields are copied from the stored diagnosis record. Power current, voltage and status,
    // collision, brake, pose reading and static collision detection come from the live arm fields
    // instead.
    const SimArmControlState a = arm(c);
    const mvr::RobotDiagnosis& d = a.diagnosis;
    comm::ProtoCommunicationRobotDiagnosisInfo reply;
    // The count matches the single diagnosis record added below.
    reply.set_num(1);
    comm::RobotDiagnosis* m = reply.add_robotdiagnosis();
    m->set_armcanbusstatus(d.armCanbusStatus);
    // When the arm is unpowered, current and voltage are reported as zero. With powerOn false and
    // the default 1.25 A and 48 V, the reply carries 0 and 0.
    m->set_armpowercurrent(a.powerOn ? d.armPowerCurrent : 0.0f);
    m->set_armpowervoltage(a.powerOn ? d.armPowerVoltage : 0.0f);
    m->set_armpowerstatus(a.powerOn);
    m->set_contorllertemp(d.contorllerTemp);
    m->set_contorllerhumidity(d.contorllerHumidity);
    m->set_remotehalt(d.remoteHalt);
    m->set_softemergency(d.softEmergency);
    m->set_remoteemergency(d.remoteEmergency);
    m->set_robotcollision(a.collisionDetected);
    m->set_forcecontrolmode(d.forceControlMode);
    m->set_brakestuats(a.brakeReleased);
    // End speed is read from a second, separate state snapshot, because it lives outside the arm
    // part.
    m->set_robotendspeed(static_cast<float>(c.simulator().state().endSpeed));
    m->set_robotmaxacc(a.maxAcc);
    m->set_orpestatus(d.orpeStatus);
    m->set_enablereadpose(a.readPose);
    m->set_robotmountingposechanged(d.robotMountingPoseChanged);
    m->set_encodererrorstatus(d.encoderErrorStatus);
    m->set_staticcollisiondetect(a.staticCollisionDetect);
    m->set_jointcollisiondetect(d.jointCollisionDetect);
    m->set_encoderlineserror(d.encoderLinesError);
    m->set_jointerrorstatus(d.jointErrorStatus);
    m->set_singularityoverspeedalarm(d.singularityOverSpeedAlarm);
    m->set_robotcurrentalarm(d.robotCurrentAlarm);
    m->set_toolioerror(d.toolIoError);
    m->set_robotmountingposewarning(d.robotMountingPoseWarning);
    m->set_mactargetposbuffersize(d.macTargetPosBufferSize);
    m->set_mactargetposdatasize(d.macTargetPosDataSize);
    m->set_macdatainterruptwarning(d.macDataInterruptWarning);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void startup(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationRobotStartupProfile>(c);
    // An undecodable start-up profile is answered with status 1 and neither changes state nor
    // sends an event.
    if (request == nullptr) {
        c.replyCommon(1, "request not decodable");
        return;
    }
    // The acknowledgment goes out before the state change and before any done event, so the client
    // always sees the reply first. A refused start-up is acknowledged but changes nothing and
    // sends no event.
    c.replyCommon();
    if (refused(c)) {
        return;
    }
    // The post-change state is copied out of the update. The event flag, code and delay are then
    // read from exactly the state the change produced.
    SimArmControlState after;
    changeArm(c, [&](SimArmControlState& a) {
        a.tcpParam = RobotTcpParam{fromMessage(request->tcpparam().paramautorun()),
                                   fromMessage(request->tcpparam().parammanual())};
        a.collisionClass = request->collisionclass();
        a.readPose = request->readpose();
        a.staticCollisionDetect = request->staticcollisiondetect();
        a.maxAcc = request->maxacc();
        // A successful start-up sets power, brake release and started together, whatever they were
        // before.
        a.powerOn = true;
        a.brakeReleased = true;
        a.started = true;
        after = a;
    });
    if (after.sendStartupDone) {
        // The done event's code is the scripted startupServiceState, not a fixed success value. A
        // delay of 0 makes it a direct follow-up.
        sendDone(c, kEventStartupDone, after.startupServiceState, after.startupDoneDelayMs);
    }
}

void shutdown(SimCommandContext& c) {
    // Shut-down takes no request body. It acknowledges first, then clears started, brake and
    // power, and may send a done event whose code is always 0.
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

void moveControl(SimCommandContext& c) {
    // One handler for slow stop, fast stop, pause and continue. Unless refused, it records the
    // incoming code as lastMoveControl, then copies the arm state for the decisions below.
    SimArmControlState a;
    changeArm(c, [&](SimArmControlState& s) {
        if (!refused(c)) s.lastMoveControl = c.code();
        a = s;
    });
    // A refused command answers 0 regardless of the scripted moveControlAnswer, which also
    // guarantees that no done event follows.
    const int32_t answer = refused(c) ? 0 : a.moveControlAnswer;
    common::ProtoRobotMoveFuncResult reply;
    reply.set_ret(answer);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
    // Only answers 1 and 3 lead to done events. For example, a scripted answer of 2 gets its reply
    // and nothing more.
    if (answer != 1 && answer != 3) {
        return;
    }
    // The default event depends on the command: pause gives the pause-done type, continue gives
    // the continue-done type, and both stops give the move-stopped type.
    const int32_t natural = c.code() == kPause      ? kEventPauseDone
                            : c.code() == kContinue ? kEventContinueDone
                                                    : kEventMoveStopped;
    // An unset event list means the single default event. An empty list means no events. A
    // scripted list such as {6, 45} sends both in order, each with code 0 and the same delay.
    for (int32_t type : a.moveControlDoneEvents.value_or(std::vector<int32_t>{natural})) {
        sendDone(c, type, 0, a.moveControlDoneDelayMs);
    }
}

void getDevInfo(SimCommandContext& c) {
    // One device record with six joint-version entries. Every entry carries the same hardware and
    // software version.
    const SimArmControlState a = arm(c);
    common::ProtoResponseRobotDevInfo reply;
    comm::OurRobotDevInfo* info = reply.add_devinfo();
    info->set_type(static_cast<uint32_t>(a.devType));
    info->set_revision(a.revision);
    info->set_manuid(a.manuID);
    info->set_jointtype(a.jointType);
    for (int i = 0; i < 6; ++i) {
        comm::JointVersion* version = info->add_jointver();
        version->set_hwversion(a.hwVersion);
        version->set_swversion(a.swVersion);
        // The product IDs come out as JP-1000 through JP-1005, one per joint index.
        info->add_jointproductid("JP-" + std::to_string(1000 + i));
    }
    info->set_desc(a.devDesc);
    info->set_slavedevversion(a.slaveDevVersion);
    info->set_extendioboardversion(a.extendIoBoardVersion);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void setCollisionClass(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationGeneralData>(c);
    // The class must be in property1. A missing or empty general-data request is refused with
    // status 1 before the refusal check.
    if (request == nullptr || request->property1_size() == 0) {
        c.replyCommon(1, "no collision class");
        return;
    }
    applyAndAcknowledge(c, [&](SimArmControlState& a) {
        // When collisionClassApplies is off, set by the arm-collision-applies control line, the
        // command is acknowledged but the stored class does not change.
        if (a.collisionClassApplies) a.collisionClass = request->property1(0);
    });
}

void getCollision(SimCommandContext& c) {
    // Six joint collision currents are always reported as zero. Only the class reflects state.
    common::ProtoResponseRobotCollisionCurrent reply;
    comm::RobotCollisionCurrent* current = reply.add_collisioncurrent();
    for (int i = 0; i < 6; ++i) current->add_jointcollisioncurrent(0);
    current->set_collisionclass(static_cast<uint32_t>(arm(c).collisionClass));
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getSafetyConfig(SimCommandContext& c) {
    // Every entry of the reduced joint speed array is sent. The unsigned limits are cast to the
    // message's signed fields.
    const mvr::RobotSafetyConfig cfg = arm(c).safetyConfig;
    common::ProtoResponseRobotSafetyConfig reply;
    common::ProtoRobotSafetyConfig* m = reply.add_safetyconfig();
    for (uint16_t speed : cfg.robotReducedConfigJointSpeed) m->add_robotreducedconfigjointspeed(speed);
    m->set_robotreducedconfigtcpspeed(static_cast<int32_t>(cfg.robotReducedConfigTcpSpeed));
    m->set_robotreducedconfigtcpforce(static_cast<int32_t>(cfg.robotReducedConfigTcpForce));
    m->set_robotreducedconfigmomentum(static_cast<int32_t>(cfg.robotReducedConfigMomentum));
    m->set_robotreducedconfigpower(static_cast<int32_t>(cfg.robotReducedConfigPower));
    m->set_robotsafeguradresetconfig(cfg.robotSafeguradResetConfig);
    m->set_robotoperationalmodeconfig(cfg.robotOperationalModeConfig);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// Only the first configuration record is used. With no record, nothing changes, but setter still
// acknowledges the command.
void setSafetyConfig(const common::ProtoResponseRobotSafetyConfig& m, SimArmControlState& a) {
    if (m.safetyconfig_size() == 0) return;
    const common::ProtoRobotSafetyConfig& in = m.safetyconfig(0);
    mvr::RobotSafetyConfig& cfg = a.safetyConfig;
    // At most six joint speeds are taken. If the request supplies four, entries 4 and 5 keep their
    // old values.
    for (int i = 0; i < 6 && i < in.robotreducedconfigjointspeed_size(); ++i) {
        // The narrowing cast keeps the low 16 bits, so 70000 is stored as 4464.
        cfg.robotReducedConfigJointSpeed[i] = static_cast<uint16_t>(in.robotreducedconfigjointspeed(i));
    }
    cfg.robotReducedConfigTcpSpeed = static_cast<uint32_t>(in.robotreducedconfigtcpspeed());
    cfg.robotReducedConfigTcpForce = static_cast<uint32_t>(in.robotreducedconfigtcpforce());
    cfg.robotReducedConfigMomentum = static_cast<uint32_t>(in.robotreducedconfigmomentum());
    cfg.robotReducedConfigPower = static_cast<uint32_t>(in.robotreducedconfigpower());
    // Both mode fields keep only their low 8 bits after the cast.
    cfg.robotSafeguradResetConfig = static_cast<uint8_t>(in.robotsafeguradresetconfig());
    cfg.robotOperationalModeConfig = static_cast<uint8_t>(in.robotoperationalmodeconfig());
}

void getOrpeStatus(SimCommandContext& c) {
    // Reports a copy of the stored ORPE status. Each error byte becomes one list entry.
    const mvr::OrpeSafetyStatus st = arm(c).orpeStatus;
    common::ProtoResponseOrpeSafetyStatus reply;
    common::ProtoOrpeSafetyStatus* m = reply.add_safetystatus();
    m->set_orpepause(st.orpePause);
    m->set_orpestop(st.orpeStop);
    for (uint8_t e : st.orpeError) m->add_orpeerror(e);
    m->set_systememergencystop(st.systemEmergencyStop);
    m->set_reducedmodeerror(st.reducedModeError);
    m->set_safetyguardresetsucc(st.safetyguardResetSucc);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// The safety I/O commands land in the ORPE status that the status query reports.
SimCommandHandler safetyIo(std::function<void(const std::vector<uint32_t>&, mvr::OrpeSafetyStatus&)> apply) {
    // The repeated param field is copied into a plain vector. The per-command logic then works on
    // the ORPE status alone.
    return setter<comm::protoSafeCommunicationParam>(
        [apply](const comm::protoSafeCommunicationParam& m, SimArmControlState& a) {
            apply(std::vector<uint32_t>(m.param().begin(), m.param().end()), a.orpeStatus);
        });
}

// field is a pointer to member naming which ORPE status byte to set. The first param's low 8 bits
// are stored there; an empty param list changes nothing but is still acknowledged.
SimCommandHandler safetyIoByte(uint8_t mvr::OrpeSafetyStatus::*field) {
    return safetyIo([field](const std::vector<uint32_t>& params, mvr::OrpeSafetyStatus& st) {
        if (!params.empty()) st.*field = static_cast<uint8_t>(params[0]);
    });
}

void getToolAllDigital(SimCommandContext& c) {
    // Each line's record type is the direction the arm reports for that line, and its value is the
    // line's current level from toolLevel.
    const SimArmControlState a = arm(c);
    comm::ProtoCommunicationRobotDiagnosisIOData reply;
    reply.set_type(0);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    for (int i = 0; i < SimArmControlState::kToolDigitalLines; ++i) {
        comm::ProtoRobotDiagnosisIODesc* desc = reply.add_iodesc();
        desc->set_addr(static_cast<uint32_t>(i));
        desc->set_type(a.reportedToolDirection(i));
        desc->set_value(a.toolLevel[i]);
    }
    c.reply(reply);
}

void getToolAllIoStatus(SimCommandContext& c) {
    // The power type is the reported one, while the system voltage is derived from the configured
    // type through simToolVoltage. These can differ once arm-tool-power-report is set.
    const SimArmControlState a = arm(c);
    comm::ProtoCommunicationToolAllIOStatusInfoResponse reply;
    comm::toolAllIOStatus* st = reply.mutable_tooliostatus();
    st->set_powertype(static_cast<uint32_t>(a.reportedToolPowerType()));
    st->set_systemvoltage(simToolVoltage(a.toolPowerType));
    st->set_systemtemperature(a.toolTemperature);
    // The error status is always reported as zero.
    st->set_errorstatus(0);
    for (int i = 0; i < SimArmControlState::kToolDigitalLines; ++i) {
        comm::ToolDigitalStatus* line = st->add_digitaliostatus();
        line->set_iotype(a.reportedToolDirection(i));
        line->set_iodata(a.toolLevel[i]);
    }
    // Every element of toolAI is reported, in index order.
    for (float ai : a.toolAI) st->add_aidata(ai);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getDynIdentifyResults(SimCommandContext& c) {
    // The temperature field is fixed at zero. The parameters are the stored identification
    // results, in order.
    comm::ProtoCommunicationDynIdentifyResults reply;
    reply.set_temp(0);
    for (int32_t value : arm(c).dynIdentifyResults) reply.add_param(value);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getCorrectedWaypoint(SimCommandContext& c) {
    // The reply is the request point, copied and shifted along z by waypointCorrectionZ. An
    // undecodable point is refused with status 1.
    const auto* request = requestAs<common::ProtoRoadPoint>(c);
    if (request == nullptr) {
        c.replyCommon(1, "request not decodable");
        return;
    }
    const double dz = arm(c).waypointCorrectionZ;
    common::ProtoRoadPointResponse reply;
    common::ProtoRoadPoint* point = reply.mutable_waypoint();
    *point = *request;
    common::cartesianPos_U* pos = point->mutable_cartpos();
    for (int i = 0; i < pos->position_size(); ++i) {
        // Each position's z is shifted. With a correction of 0.01 and z of 0.30, the reply carries
        // 0.31.
        pos->mutable_position(i)->set_z(pos->position(i).z() + dz);
    }
    // The third element of the position vector is shifted too, but only when there are at least
    // three elements; shorter vectors are left as sent.
    if (pos->positionvector_size() >= 3) {
        pos->set_positionvector(2, pos->positionvector(2) + dz);
    }
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getJointCommonData(SimCommandContext& c) {
    const SimArmControlState a = arm(c);
    comm::ProtoJointCommonDataResponse reply;
    // The record count is clamped to 0 through 6. A scripted 9 yields six records, and -1 yields
    // an empty list.
    for (int i = 0; i < std::clamp(a.jointCommonRecords, 0, 6); ++i) {
        const mvr::JointCommonData& d = a.jointCommon[i];
        comm::ProtoJointCommonData* m = reply.add_jointcommondata();
        m->set_jointcurvol(d.JointCurVol);
        m->set_jointcurtemp(d.JointCurTemp);
        m->set_jointworkmode(d.JointWorkMode);
        m->set_jointdrienable(d.JointDriEnable);
        m->set_jointopenpwm(d.JointOpenPwm);
        m->set_jointtagcurrent(d.JointTagCurrent);
        m->set_jointtagspeed(d.JointTagSpeed);
        m->set_jointtagpos(d.JointTagPos);
        m->set_jointmaxcur(d.JointMaxCur);
        m->set_jointmaxspeed(d.JointMaxSpeed);
        m->set_jointmaxacc(d.JointMaxAcc);
        m->set_jointminpos(d.JointMINPos);
        m->set_jointmaxpos(d.JointMAXPos);
        m->set_jointsevlock(d.JointSEVLock);
        m->set_jointcurp(d.JointCurP);
        m->set_jointcuri(d.JointCurI);
        m->set_jointcurd(d.JointCurD);
        m->set_jointspeedp(d.JointSpeedP);
        m->set_jointspeedi(d.JointSpeedI);
        m->set_jointspeedd(d.JointSpeedD);
        m->set_jointspeedds(d.JointSpeedDS);
        m->set_jointposp(d.JointPosP);
        m->set_jointposi(d.JointPosI);
        m->set_jointposd(d.JointPosD);
        m->set_jointposds(d.JointPosDS);
    }
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

SimCommandHandler intVectorSetter(
    std::function<void(const std::vector<int32_t>&, SimArmControlState&)> apply) {
    return setter<comm::ProtoCommunicationIntVector>(
        [apply](const comm::ProtoCommunicationIntVector& m, SimArmControlState& a) {
            apply(std::vector<int32_t>(m.value().begin(), m.value().end()), a);
        });
}

bool isToolLine(uint32_t addr) {
    // Valid tool lines are addresses 0 up to, but not including, kToolDigitalLines.
    return addr < static_cast<uint32_t>(SimArmControlState::kToolDigitalLines);
}

}  // namespace

mvr::RobotDiagnosis SimArmControlState::defaultDiagnosis() {
    // The record is value-initialized, so every field not set below starts at zero.
    mvr::RobotDiagnosis d{};
    d.armCanbusStatus = 1;
    d.armPowerCurrent = 1.25f;
    d.armPowerVoltage = 48.0f;
    d.contorllerTemp = 38;
    d.contorllerHumidity = 40;
    d.macTargetPosBufferSize = 512;
    return d;
}

int32_t simToolVoltage(int32_t powerType) {
    // Maps power type 1 to 12 and 2 to 24. Every other value, including 0 and negatives, gives 0.
    switch (powerType) {
        case 1:
            return 12;
        case 2:
            return 24;
        default:
            return 0;
    }
}

void registerArmControlCommands(RobotSimulator& sim) {
    // Each setCommand gets a code plus a name, a request prototype and a handler. The handlers
    // registered with nullptr never read a request. These shared prototypes are reused for the
    // commands that decode the same message type.
    const auto& generalData = comm::ProtoCommunicationGeneralData::default_instance();
    const auto& digitalData = comm::ProtoCommunicationRobotDiagnosisIOData::default_instance();
    const auto& analogData = comm::ProtoCommunicationRobotAnalogIOData::default_instance();
    const auto& safeParam = comm::protoSafeCommunicationParam::default_instance();
    const auto& intVector = comm::ProtoCommunicationIntVector::default_instance();
    // Wraps a reader that takes the context and an arm snapshot. The snapshot is taken each time
    // the command runs, not at registration.
    auto read = [](auto field) { return [field](SimCommandContext& c) { field(c, arm(c)); }; };

    // Power, brake, start-up, shut-down, modes.
    sim.setCommand(kStartup, {"RobotStartup",
                              &comm::ProtoCommunicationRobotStartupProfile::default_instance(), startup});
    // Shut-down has no request prototype. Its handler acknowledges and then clears the run state.
    sim.setCommand(kShutdown, {"RobotShutdown", nullptr, shutdown});
    // RobotControl only remembers the last int sent. It has no other effect on the simulated arm.
    sim.setCommand(kRobotControl,
                   {"RobotControl", &generalData,
                    generalIntSetter([](int32_t v, SimArmControlState& a) { a.lastControlCommand = v; })});
    // Collision recovery clears the collision flag that the diagnosis reply reports.
    sim.setCommand(kCollisionRecover, {"CollisionRecover", nullptr, [](SimCommandContext& c) {
                                           applyAndAcknowledge(
                                               c, [](SimArmControlState& a) { a.collisionDetected = false; });
                                       }});
    // The power flag is read from property2, not property1. A request without a flag is
    // acknowledged and leaves power unchanged.
    sim.setCommand(kSetPower, {"SetRobotPowerStatus", &generalData,
                               setter<comm::ProtoCommunicationGeneralData>(
                                   [](const comm::ProtoCommunicationGeneralData& m, SimArmControlState& a) {
                                       if (m.property2_size() > 0) a.powerOn = m.property2(0);
                                   })});
    // Brake release only sets the flag. Shut-down is what clears it again.
    sim.setCommand(kReleaseBrake, {"SetRobotReleaseBrake", nullptr, [](SimCommandContext& c) {
                                       applyAndAcknowledge(
                                           c, [](SimArmControlState& a) { a.brakeReleased = true; });
                                   }});
    // Only a flag is recorded; joint angles are not moved.
    sim.setCommand(kSetAtOriginPose,
                   {"SetRobotAtOriginPose", nullptr, [](SimCommandContext& c) {
                        applyAndAcknowledge(c, [](SimArmControlState& a) { a.atOriginPoseRequested = true; });
                    }});
    // Replies with the script-controlled robotState, which arm-robot-state sets.
    sim.setCommand(
        kGetCurrentState,
        {"GetRobotCurrentState", nullptr,
         read([](SimCommandContext& c, const SimArmControlState& a) { replyInt(c, a.robotState); })});
    // Any int is stored as the work mode without range checking, and GetRobotMode reads it back.
    sim.setCommand(kSetWorkMode,
                   {"SetRobotMode", &generalData,
                    generalIntSetter([](int32_t v, SimArmControlState& a) { a.workMode = v; })});
    sim.setCommand(kGetWorkMode,
                   {"GetRobotMode", nullptr, read([](SimCommandContext& c, const SimArmControlState& a) {
                        replyInt(c, a.workMode);
                    })});
    sim.setCommand(kSetCollisionClass, {"SetRobotCollisionGrade", &generalData, setCollisionClass});
    sim.setCommand(kGetCollision, {"GetRobotCollisionCurrent", nullptr, getCollision});
    sim.setCommand(
        kGetRealRobotExist,
        {"GetIsRealRobotExist", nullptr,
         read([](SimCommandContext& c, const SimArmControlState& a) { replyFlag(c, a.realRobotExist); })});

    // Parameters.
    sim.setCommand(
        kSetTcpParam,
        {"SetRobotTcpParam", &comm::RobotTcpParam::default_instance(),
         setter<comm::RobotTcpParam>([](const comm::RobotTcpParam& m, SimArmControlState& a) {
             // Both the automatic and the manual TCP parameter sets are replaced together.
             a.tcpParam = RobotTcpParam{fromMessage(m.paramautorun()), fromMessage(m.parammanual())};
         })});
    sim.setCommand(kGetTcpParam, {"GetRobotTcpParam", nullptr, [](SimCommandContext& c) {
                                      common::ProtoResponseRobotTcpParam reply;
                                      comm::RobotTcpParam* tcp = reply.add_tcpparam();
                                      const SimArmControlState a = arm(c);
                                      toMessage(a.tcpParam.paramAutorun, tcp->mutable_paramautorun());
                                      toMessage(a.tcpParam.paramManual, tcp->mutable_parammanual());
                                      fillStatus(reply.mutable_errorinfo(), c.serverCode());
                                      c.reply(reply);
                                  }});
    sim.setCommand(kSetToolDynamics,
                   {"SetToolDynamicsParam", &common::ToolParam::default_instance(),
                    setter<common::ToolParam>([](const common::ToolParam& m, SimArmControlState& a) {
                        // Only the first tool dynamics record is used. An empty list leaves the
                        // stored dynamics unchanged.
                        if (m.tooldynamicsparam_size() > 0)
                            a.toolDynamics = fromMessage(m.tooldynamicsparam(0));
                    })});
    sim.setCommand(kGetToolDynamics, {"GetToolDynamicsParam", nullptr, [](SimCommandContext& c) {
                                          common::ToolParam reply;
                                          toMessage(arm(c).toolDynamics, reply.add_tooldynamicsparam());
                                          fillStatus(reply.mutable_errorinfo(), c.serverCode());
                                          c.reply(reply);
                                      }});
    sim.setCommand(
        kSetJointOffset,
        {"RobotSetJointOffset", &common::RobotJointOffset::default_instance(),
         setter<common::RobotJointOffset>([](const common::RobotJointOffset& m, SimArmControlState& a) {
             // All six offsets are replaced at once from the request's joint fields.
             a.jointOffset = {m.joint1(), m.joint2(), m.joint3(), m.joint4(), m.joint5(), m.joint6()};
         })});
    // Reports the stored gravity component as one record.
    sim.setCommand(kGetGravity, {"GetRobotGravityComponent", nullptr, [](SimCommandContext& c) {
                                     const mvr::RobotGravityComponent g = arm(c).gravity;
                                     common::ProtoResponseRobotGravityComponent reply;
                                     comm::RobotGravityComponent* m = reply.add_gravitycomponent();
                                     m->set_x(g.x);
                                     m->set_y(g.y);
                                     m->set_z(g.z);
                                     fillStatus(reply.mutable_errorinfo(), c.serverCode());
                                     c.reply(reply);
                                 }});

    // Safety.
    sim.setCommand(kGetSafetyConfig, {"GetRobotSafetyConfig", nullptr, getSafetyConfig});
    // The request type is the safety-configuration response message, which is the type
    // setSafetyConfig reads.
    sim.setCommand(kSetSafetyConfig,
                   {"SetRobotSafetyConfig", &common::ProtoResponseRobotSafetyConfig::default_instance(),
                    setter<common::ProtoResponseRobotSafetyConfig>(setSafetyConfig)});
    sim.setCommand(kGetOrpeStatus, {"GetOrpeSafetyStatus", nullptr, getOrpeStatus});
    // Each of these safety I/O commands sets a single ORPE status byte that GetOrpeSafetyStatus
    // reports back.
    sim.setCommand(kSetOrpePause, {"SafetyIoAbout_setRobotOrpePause", &safeParam,
                                   safetyIoByte(&mvr::OrpeSafetyStatus::orpePause)});
    sim.setCommand(kSetOrpeStop, {"SafetyIoAbout_setRobotOrpeStop", &safeParam,
                                  safetyIoByte(&mvr::OrpeSafetyStatus::orpeStop)});
    sim.setCommand(kSetOrpeError,
                   {"SafetyIoAbout_setRobotOrpeError", &safeParam,
                    safetyIo([](const std::vector<uint32_t>& params, mvr::OrpeSafetyStatus& st) {
                        // All error bytes are cleared first, then up to 16 params are copied.
                        // Params {3, 5} leave 3 and 5 in the first two slots and zero everywhere
                        // else.
                        std::fill(std::begin(st.orpeError), std::end(st.orpeError), 0);
                        for (size_t i = 0; i < params.size() && i < 16; ++i) {
                            st.orpeError[i] = static_cast<uint8_t>(params[i]);
                        }
                    })});
    sim.setCommand(kClearEmergencyStop, {"SafetyIoAbout_clearSystemEmergencyStop", &safeParam,
                                         safetyIoByte(&mvr::OrpeSafetyStatus::systemEmergencyStop)});
    sim.setCommand(kClearReducedModeError, {"SafetyIoAbout_clearReducedModeError", &safeParam,
                                            safetyIoByte(&mvr::OrpeSafetyStatus::reducedModeError)});
    sim.setCommand(kSafetyguardResetSucc, {"SafetyIoAbout_robotSafetyguardResetSucc", &safeParam,
                                           safetyIoByte(&mvr::OrpeSafetyStatus::safetyguardResetSucc)});

    // Device information, diagnosis, joint data, versions.
    sim.setCommand(kGetJointStatus, {"GetRobotJointStatus", nullptr, getJointStatus});
    sim.setCommand(kGetJointAngle, {"GetRobotJointAngle", nullptr, getJointAngle});
    // The controller variant shares the handler, so both codes report the same angles.
    sim.setCommand(kGetJointAngleFromController, {"getJointAngleFromController", nullptr, getJointAngle});
    sim.setCommand(kGetDiagnosis, {"GetRobotDiagnosis", nullptr, getDiagnosis});
    sim.setCommand(kGetDevInfo, {"GetDeviceInfo", nullptr, getDevInfo});
    sim.setCommand(kGetJointCommonData, {"getJointCommonData", nullptr, getJointCommonData});
    // Uses the road point message as its request, because the handler echoes it back corrected.
    sim.setCommand(
        kGetCorrectedWaypoint,
        {"getCorrectedWaypoint", &common::ProtoRoadPoint::default_instance(), getCorrectedWaypoint});
    // Both the device name and the server version are plain text fields of the arm state.
    sim.setCommand(kGetEthernetDeviceName, {"GetRobotEthernetDeviceName", nullptr,
                                            read([](SimCommandContext& c, const SimArmControlState& a) {
                                                replyText(c, a.ethernetDeviceName);
                                            })});
    sim.setCommand(
        kGetServerVersion,
        {"getServerVersionInfo", nullptr,
         read([](SimCommandContext& c, const SimArmControlState& a) { replyText(c, a.serverVersion); })});

    // Firmware, dynamics identification, joint maintenance.
    sim.setCommand(
        kUpdateFirmware,
        {"UpdateRobotBoardFirmware", &comm::ProtoCommunicationRobotBoardFirmware::default_instance(),
         setter<comm::ProtoCommunicationRobotBoardFirmware>(
             [](const comm::ProtoCommunicationRobotBoardFirmware& m, SimArmControlState& a) {
                 // The command and content are only stored. Whether the update succeeded is a
                 // separate flag that FirmwareUpdateResult reports.
                 a.firmwareCommand = m.command();
                 a.firmware = m.firmwarecontent();
             })});
    sim.setCommand(kFirmwareUpdateResult, {"FirmwareUpdateResult", nullptr,
                                           read([](SimCommandContext& c, const SimArmControlState& a) {
                                               replyFlag(c, a.firmwareUpdateSucceeded);
                                           })});
    sim.setCommand(kStartupExcitTraj,
                   {"StartupOfflineExcitTraj", &comm::ProtoCommunicationOfflineExcitTraj::default_instance(),
                    setter<comm::ProtoCommunicationOfflineExcitTraj>(
                        [](const comm::ProtoCommunicationOfflineExcitTraj& m, SimArmControlState& a) {
                            // The trajectory file, type and subtype are stored as sent.
                            // Identification results come from dynIdentifyResults, not from these
                            // fields.
                            a.excitTrajFile = m.trackfile();
                            a.excitTrajType = m.type();
                            a.excitTrajSubtype = m.subtype();
                        })});
    sim.setCommand(kGetDynIdentifyResults, {"GetDynIdentifyResults", nullptr, getDynIdentifyResults});
    sim.setCommand(kSetForceTeach, {"setEnableForceTeachWhenProjectIsRunning", &intVector,
                                    intVectorSetter([](const std::vector<int32_t>& v, SimArmControlState& a) {
                                        // Only the first value counts, and any nonzero value
                                        // enables it. An empty vector changes nothing.
                                        if (!v.empty()) a.forceTeachWhenProjectRunning = v[0] != 0;
                                    })});
    sim.setCommand(
        kSetJointParam,
        {"setJointParam", &intVector,
         intVectorSetter([](const std::vector<int32_t>& v, SimArmControlState& a) { a.jointParam = v; })});
    sim.setCommand(kJointSaveDataFlash,
                   {"jointSaveDataFlash", &intVector,
                    intVectorSetter([](const std::vector<int32_t>& v, SimArmControlState& a) {
                        // The first value is stored as sent; an empty vector leaves the previous
                        // one.
                        if (!v.empty()) a.jointFlashSaved = v[0];
                    })});

    // Interface board I/O.
    sim.setCommand(kGetAllDI, {"GetInterfaceBoardAllDIData", nullptr,
                               read([](SimCommandContext& c, const SimArmControlState& a) {
                                   // All board inputs are reported from address 0, one record per
                                   // entry.
                                   replyDigital(c, a.boardDI, a.boardDI.size());
                               })});
    sim.setCommand(kGetAllDO, {"GetInterfaceBoardAllDOData", nullptr,
                               read([](SimCommandContext& c, const SimArmControlState& a) {
                                   replyDigital(c, a.boardDO, a.boardDO.size());
                               })});
    sim.setCommand(kGetAllAI, {"GetInterfaceBoardAllAIData", nullptr,
                               read([](SimCommandContext& c, const SimArmControlState& a) {
                                   // Analog inputs and outputs use the analog message, with
                                   // addresses counted from 0.
                                   replyAnalog(c, a.boardAI, a.boardAI.size());
                               })});
    sim.setCommand(kGetAllAO, {"GetInterfaceBoardAllAOData", nullptr,
                               read([](SimCommandContext& c, const SimArmControlState& a) {
                                   replyAnalog(c, a.boardAO, a.boardAO.size());
                               })});
    sim.setCommand(kGetOneDI,
                   {"GetInterfaceBoardOneDIStatus", &digitalData,
                    oneDigital([](const SimArmControlState& a, uint32_t addr) -> std::optional<uint32_t> {
                        // Addresses at or beyond the input count give nullopt, which oneDigital
                        // turns into status 1.
                        if (addr >= a.boardDI.size()) return std::nullopt;
                        return a.boardDI[addr];
                    })});
    sim.setCommand(kGetOneDO,
                   {"GetInterfaceBoardOneDOStatus", &digitalData,
                    oneDigital([](const SimArmControlState& a, uint32_t addr) -> std::optional<uint32_t> {
                        if (addr >= a.boardDO.size()) return std::nullopt;
                        return a.boardDO[addr];
                    })});
    // The analog single-point queries use oneAnalog, which selects the vector by member pointer.
    sim.setCommand(kGetOneAI,
                   {"GetInterfaceBoardOneAIStatus", &analogData, oneAnalog(&SimArmControlState::boardAI)});
    sim.setCommand(kGetOneAO,
                   {"GetInterfaceBoardOneAOStatus", &analogData, oneAnalog(&SimArmControlState::boardAO)});
    sim.setCommand(
        kSetOneDO,
        {"SetInterfaceBoardOneDOStatus", &digitalData,
         digitalSetter([](const comm::ProtoCommunicationRobotDiagnosisIOData& m, SimArmControlState& a) {
             // Only the first record is used. An address beyond boardDO or a value above 1 rejects
             // the command with status 1 and no change.
             const auto& desc = m.iodesc(0);
             if (desc.addr() >= a.boardDO.size() || desc.value() > 1) return false;
             a.boardDO[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })});
    sim.setCommand(kSetOneAO,
                   {"SetInterfaceBoardOneAOStatus", &analogData, [](SimCommandContext& c) {
                        // This setter is written out because the analog records carry float
                        // values. The record check and the address check both come before the
                        // refusal check.
                        const auto* request = requestAs<comm::ProtoCommunicationRobotAnalogIOData>(c);
                        if (request == nullptr || request->iodesc_size() == 0) {
                            c.replyCommon(1, "no I/O record");
                            return;
                        }
                        const uint32_t addr = request->iodesc(0).addr();
                        // The address is checked against kBoardAnalogPoints, the same bound the
                        // arm-ai control line uses.
                        if (addr >= static_cast<uint32_t>(SimArmControlState::kBoardAnalogPoints)) {
                            c.replyCommon(1, "no such point");
                            return;
                        }
                        // The value is stored as the float from the first record.
                        applyAndAcknowledge(
                            c, [&](SimArmControlState& a) { a.boardAO[addr] = request->iodesc(0).value(); });
                    }});

    // Tool I/O and supply.
    sim.setCommand(kGetToolPowerType,
                   {"GetToolPowerVoltageType", &digitalData,
                    oneDigital([](const SimArmControlState& a, uint32_t) -> std::optional<uint32_t> {
                        return static_cast<uint32_t>(a.reportedToolPowerType());
                    })});
    sim.setCommand(kGetToolVoltage,
                   {"GetToolPowerVoltage", &digitalData,
                    oneDigital([](const SimArmControlState& a, uint32_t) -> std::optional<uint32_t> {
                        // The voltage comes from the configured power type. For example, type 2
                        // reports 24 and type 5 reports 0.
                        return static_cast<uint32_t>(simToolVoltage(a.toolPowerType));
                    })});
    sim.setCommand(
        kSetToolPowerType,
        {"SetToolPowerVoltageType", &digitalData,
         digitalSetter([](const comm::ProtoCommunicationRobotDiagnosisIOData& m, SimArmControlState& a) {
             // Any value is accepted as the power type. No range check is made here.
             a.toolPowerType = static_cast<int32_t>(m.iodesc(0).value());
             return true;
         })});
    sim.setCommand(
        kSetToolPowerAndDirections,
        {"SetToolPowerTypeAndDigitalIOType", &digitalData,
         digitalSetter([](const comm::ProtoCommunicationRobotDiagnosisIOData& m, SimArmControlState& a) {
             // The supply first, then one record per line.
             if (m.iodesc_size() != 1 + SimArmControlState::kToolDigitalLines) return false;
             // The first record's address is not checked; only its value is used as the supply
             // type.
             a.toolPowerType = static_cast<int32_t>(m.iodesc(0).value());
             // The lines may arrive in any order, and each one writes the direction slot named by
             // its own address. One bad line rejects the whole command, including the supply
             // change.
             for (int i = 1; i < m.iodesc_size(); ++i) {
                 const auto& desc = m.iodesc(i);
                 if (!isToolLine(desc.addr()) || desc.value() > 1) return false;
                 a.toolDirection[desc.addr()] = static_cast<uint8_t>(desc.value());
             }
             return true;
         })});
    sim.setCommand(
        kSetToolDirection,
        {"SetToolDigitalIOType", &digitalData,
         digitalSetter([](const comm::ProtoCommunicationRobotDiagnosisIOData& m, SimArmControlState& a) {
             // Only the first record is used. Values other than 0 and 1, or a line outside the
             // tool range, are rejected with status 1.
             const auto& desc = m.iodesc(0);
             if (!isToolLine(desc.addr()) || desc.value() > 1) return false;
             a.toolDirection[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })});
    sim.setCommand(
        kSetToolLevel,
        {"SetToolDigitalIOStatus", &digitalData,
         digitalSetter([](const comm::ProtoCommunicationRobotDiagnosisIOData& m, SimArmControlState& a) {
             // Only a line configured as an output can be driven.
             const auto& desc = m.iodesc(0);
             // The direction test means a level write to a line set up as an input is rejected
             // with status 1.
             if (!isToolLine(desc.addr()) || desc.value() > 1 || a.toolDirection[desc.addr()] != 1) {
                 return false;
             }
             a.toolLevel[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })});
    // The all-digital query reports both direction and level for every tool line.
    sim.setCommand(kGetToolAllDigital, {"GetToolAllDigitalIOStatus", nullptr, getToolAllDigital});
    sim.setCommand(kGetToolAllAI, {"GetToolAllAIStatus", nullptr,
                                   read([](SimCommandContext& c, const SimArmControlState& a) {
                                       // The count is the fixed tool analog input count, not the
                                       // size of toolAI.
                                       replyAnalog(c, a.toolAI, SimArmControlState::kToolAnalogInputs);
                                   })});
    // Combines supply, temperature, digital lines and analog inputs in one reply.
    sim.setCommand(kGetToolAllIoStatus, {"GetToolAllIoStatus", nullptr, getToolAllIoStatus});

    // Stop, pause, continue.
    sim.setCommand(kSlowStop, {"RobotMoveControlType_SlowStop", nullptr, moveControl});
    sim.setCommand(kFastStop, {"RobotMoveControlType_FastStop", nullptr, moveControl});
    sim.setCommand(kPause, {"RobotMoveControlType_Pause", nullptr, moveControl});
    sim.setCommand(kContinue, {"RobotMoveControlType_Continue", nullptr, moveControl});
}

// ---- Control-port lines ----

const char kArmControlHelp[] =
    "arm-di ADDR 0|1 | arm-ai ADDR VALUE | arm-tool-di LINE 0|1 | arm-tool-ai INDEX VALUE | "
    "arm-startup-state N | arm-startup-delay MS | arm-shutdown-delay MS | arm-done-events on|off | "
    "arm-move-control ANSWER [none|TYPE,TYPE...] | arm-collision-applies on|off | arm-robot-state N | "
    "arm-tool-direction-report LINE 0|1|off | arm-tool-power-report TYPE|off";

// Handles control-port lines whose verb starts with arm-. Other verbs return nullopt so another
// handler can claim them. The result is "ok" or an error text, and only a successful line changes
// state.
std::optional<std::string> executeArmControlLine(RobotSimulator& sim, const std::string& verb,
                                                 std::istream& args) {
    // A verb shorter than four characters compares as unequal, so it also yields nullopt.
    if (verb.compare(0, 4, "arm-") != 0) {
        return std::nullopt;
    }
    // Every argument error for this verb returns this same text.
    const std::string bad = "error bad arguments for " + verb;
    // Control lines change state through updateState, the same path command handlers use.
    auto change = [&sim](const std::function<void(SimArmControlState&)>& f) {
        sim.updateState([&f](SimRobotState& s) { f(s.arm); });
    };
    // Accepts exactly on or off and fails on anything else, leaving out untouched.
    auto onOff = [](const std::string& word, bool& out) {
        if (word != "on" && word != "off") return false;
        out = word == "on";
        return true;
    };
    std::string first;
    std::string second;
    // Missing words leave the strings empty, and an empty string counts as not parsed.
    args >> first >> second;
    char* end = nullptr;
    // Base 0 follows C prefixes, so 0x1F parses as 31 and 010 as 8.
    const long index = std::strtol(first.c_str(), &end, 0);
    // The end check rejects trailing characters, so 3a is not an index.
    const bool indexOk = !first.empty() && *end == '\0';
    const double value = std::strtod(second.c_str(), &end);
    const bool valueOk = !second.empty() && *end == '\0';
    std::string rest;
    // Any third word makes the whole line bad.
    if (args >> rest) {
        return bad;
    }

    // Sets one digital input level, on the board or on a tool line. The index must be within the
    // matching count.
    if (verb == "arm-di" || verb == "arm-tool-di") {
        const bool tool = verb == "arm-tool-di";
        const long limit =
            tool ? SimArmControlState::kToolDigitalLines : SimArmControlState::kBoardDigitalInputs;
        // The value must equal exactly 0 or 1 after parsing, so 1.0 is accepted but 0.5 is not.
        if (!indexOk || index < 0 || index >= limit || !valueOk || (value != 0 && value != 1)) return bad;
        change([&](SimArmControlState& a) {
            (tool ? a.toolLevel[index] : a.boardDI[static_cast<size_t>(index)]) = static_cast<uint8_t>(value);
        });
        return std::string("ok");
    }
    // Analog inputs take any parseable number, stored as float. Only the index is bounded.
    if (verb == "arm-ai" || verb == "arm-tool-ai") {
        const bool tool = verb == "arm-tool-ai";
        const long limit =
            tool ? SimArmControlState::kToolAnalogInputs : SimArmControlState::kBoardAnalogPoints;
        if (!indexOk || index < 0 || index >= limit || !valueOk) return bad;
        change([&](SimArmControlState& a) {
            (tool ? a.toolAI[index] : a.boardAI[static_cast<size_t>(index)]) = static_cast<float>(value);
        });
        return std::string("ok");
    }
    if (verb == "arm-tool-direction-report") {
        // A line that keeps reporting one direction, e.g. an input after it was set to output.
        const bool off = second == "off";
        // off clears the override. Otherwise the value must be 0 or 1, and the index a valid tool
        // line.
        if (!indexOk || index < 0 || index >= SimArmControlState::kToolDigitalLines ||
            (!off && (!valueOk || (value != 0 && value != 1)))) {
            return bad;
        }
        change([&](SimArmControlState& a) {
            a.toolDirectionReported[index] = off ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(value));
        });
        return std::string("ok");
    }
    if (verb == "arm-tool-power-report") {
        // This verb takes a single word: off clears the override, and any integer sets it.
        if (!second.empty() || (first != "off" && !indexOk)) return bad;
        change([&](SimArmControlState& a) {
            a.toolPowerTypeReported = first == "off" ? std::nullopt : std::optional<int32_t>(static_cast<int32_t>(index));
        });
        return std::string("ok");
    }
    // From here on only arm-move-control may have a second word. Every other remaining verb takes
    // exactly one.
    if (!second.empty() && verb != "arm-move-control") {
        return bad;
    }
    // A single integer, with no range check, sets either the start-up event code or the robot
    // state that GetRobotCurrentState reports.
    if (verb == "arm-startup-state" || verb == "arm-robot-state") {
        if (!indexOk) return bad;
        const bool startupState = verb == "arm-startup-state";
        change([&](SimArmControlState& a) {
            (startupState ? a.startupServiceState : a.robotState) = static_cast<int32_t>(index);
        });
        return std::string("ok");
    }
    // Negative delays are rejected. A delay of 0 makes the done event a direct follow-up.
    if (verb == "arm-startup-delay" || verb == "arm-shutdown-delay") {
        if (!indexOk || index < 0) return bad;
        const bool startupDelay = verb == "arm-startup-delay";
        change([&](SimArmControlState& a) {
            (startupDelay ? a.startupDoneDelayMs : a.shutdownDoneDelayMs) = static_cast<int>(index);
        });
        return std::string("ok");
    }
    // Both verbs take on or off as their only word.
    if (verb == "arm-done-events" || verb == "arm-collision-applies") {
        bool on = false;
        if (!onOff(first, on)) return bad;
        change([&](SimArmControlState& a) {
            if (verb == "arm-done-events") {
                a.sendStartupDone = on;
                a.sendShutdownDone = on;
                // On restores the single default move-control event. Off stores an empty list,
                // which suppresses move-control events as well as the start-up and shut-down ones.
                a.moveControlDoneEvents =
                    on ? std::nullopt : std::optional<std::vector<int32_t>>(std::vector<int32_t>{});
            } else {
                a.collisionClassApplies = on;
            }
        });
        return std::string("ok");
    }
    if (verb == "arm-move-control") {
        // The answer must be an integer. The optional event list follows the same convention as
        // the state field.
        if (!indexOk) return bad;
        std::optional<std::vector<int32_t>> events;
        // No list keeps nullopt, meaning the default event. none stores an empty list. 6,45 stores
        // {6, 45}.
        if (second == "none") {
            events = std::vector<int32_t>{};
        } else if (!second.empty()) {
            std::vector<int32_t> types;
            std::istringstream list(second);
            std::string item;
            while (std::getline(list, item, ',')) {
                const long type = std::strtol(item.c_str(), &end, 0);
                // An empty item, as in 6,,45, or a non-numeric one rejects the line, and nothing
                // is changed.
                if (item.empty() || *end != '\0') return bad;
                types.push_back(static_cast<int32_t>(type));
            }
            events = types;
        }
        change([&](SimArmControlState& a) {
            a.moveControlAnswer = static_cast<int32_t>(index);
            a.moveControlDoneEvents = events;
        });
        return std::string("ok");
    }
    // An unknown verb with the arm- prefix is still claimed here, so it returns an error instead
    // of nullopt.
    return "error unknown command " + verb;
}

}  // namespace robot_sim
