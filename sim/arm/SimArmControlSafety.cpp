// Safety configuration and ORPE status, device information, diagnosis and
// joint data, firmware, dynamics identification and joint maintenance.

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

#include "arm/SimArmControlSupport.h"

namespace robot_sim::arm_control {

namespace {

// Answers with one of the simulator's push payloads, its status replaced by the one asked for.
template <typename Message>
void replyPushPayload(SimCommandContext& c, const std::string& payload) {
    Message reply;
    // The payload is parsed into the reply type, so the query answers with the same data the push
    // carries.
    reply.ParseFromString(payload);
    // Every status the payload held is dropped, so the reply carries exactly one, from
    // serverCode().
    reply.clear_errorinfo();
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getJointStatus(SimCommandContext& c) {
    replyPushPayload<common::ProtoRobotAllJointStatusResponse>(c, c.simulator().jointStatusPayload());
}

// Shared by codes 10 and 114, which answer the same payload.
void getJointAngle(SimCommandContext& c) {
    replyPushPayload<common::ProtoJointAngleResponse>(c, c.simulator().jointAnglePayload());
}

void getDiagnosis(SimCommandContext& c) {
    const SimArmControlState a = arm(c);
    const SimDiagnosis& d = a.diagnosis;
    comm::ProtoCommunicationRobotDiagnosisInfo reply;
    reply.set_num(1);
    comm::RobotDiagnosis* m = reply.add_robotdiagnosis();
    m->set_armcanbusstatus(d.armCanbusStatus);
    // Current and voltage read 0 while the arm is off; the power, brake and collision flags come
    // from the live control state, not from the diagnosis record.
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
    // The end speed is read from the simulator's state rather than the arm's control state.
    m->set_robotendspeed(static_cast<float>(c.simulator().state().endSpeed));
    // Maximum acceleration, read-pose and static collision detection echo the start-up profile
    // last received.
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

void getDevInfo(SimCommandContext& c) {
    const SimArmControlState a = arm(c);
    common::ProtoResponseRobotDevInfo reply;
    comm::OurRobotDevInfo* info = reply.add_devinfo();
    info->set_type(static_cast<uint32_t>(a.devType));
    info->set_revision(a.revision);
    info->set_manuid(a.manuID);
    info->set_jointtype(a.jointType);
    // Six joints, all with the same hardware and software version strings; product ids count up
    // from JP-1000 to JP-1005.
    for (int i = 0; i < 6; ++i) {
        comm::JointVersion* version = info->add_jointver();
        version->set_hwversion(a.hwVersion);
        version->set_swversion(a.swVersion);
        info->add_jointproductid("JP-" + std::to_string(1000 + i));
    }
    info->set_desc(a.devDesc);
    info->set_slavedevversion(a.slaveDevVersion);
    info->set_extendioboardversion(a.extendIoBoardVersion);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getSafetyConfig(SimCommandContext& c) {
    const SimSafetyConfig cfg = arm(c).safetyConfig;
    common::ProtoResponseRobotSafetyConfig reply;
    common::ProtoRobotSafetyConfig* m = reply.add_safetyconfig();
    // Every stored joint speed is sent; the setter writes at most six.
    for (uint16_t speed : cfg.robotReducedConfigJointSpeed) m->add_robotreducedconfigjointspeed(speed);
    // Stored as uint32_t and sent as int32_t, so a negative value set through code 62 reads back
    // unchanged, e.g. -1.
    m->set_robotreducedconfigtcpspeed(static_cast<int32_t>(cfg.robotReducedConfigTcpSpeed));
    m->set_robotreducedconfigtcpforce(static_cast<int32_t>(cfg.robotReducedConfigTcpForce));
    m->set_robotreducedconfigmomentum(static_cast<int32_t>(cfg.robotReducedConfigMomentum));
    m->set_robotreducedconfigpower(static_cast<int32_t>(cfg.robotReducedConfigPower));
    m->set_robotsafeguradresetconfig(cfg.robotSafeguradResetConfig);
    m->set_robotoperationalmodeconfig(cfg.robotOperationalModeConfig);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void setSafetyConfig(const common::ProtoResponseRobotSafetyConfig& m, SimArmControlState& a) {
    // A request without a config entry changes nothing; only the first entry is ever read.
    if (m.safetyconfig_size() == 0) return;
    const common::ProtoRobotSafetyConfig& in = m.safetyconfig(0);
    SimSafetyConfig& cfg = a.safetyConfig;
    // At most six joint speeds; a shorter list keeps the remaining ones, and each value keeps only
    // its low 16 bits, so 70000 is stored as 4464.
    for (int i = 0; i < 6 && i < in.robotreducedconfigjointspeed_size(); ++i) {
        cfg.robotReducedConfigJointSpeed[i] = static_cast<uint16_t>(in.robotreducedconfigjointspeed(i));
    }
    cfg.robotReducedConfigTcpSpeed = static_cast<uint32_t>(in.robotreducedconfigtcpspeed());
    cfg.robotReducedConfigTcpForce = static_cast<uint32_t>(in.robotreducedconfigtcpforce());
    cfg.robotReducedConfigMomentum = static_cast<uint32_t>(in.robotreducedconfigmomentum());
    cfg.robotReducedConfigPower = static_cast<uint32_t>(in.robotreducedconfigpower());
    // Both mode bytes keep only the low 8 bits of what was sent, so 256 becomes 0.
    cfg.robotSafeguradResetConfig = static_cast<uint8_t>(in.robotsafeguradresetconfig());
    cfg.robotOperationalModeConfig = static_cast<uint8_t>(in.robotoperationalmodeconfig());
}

void getOrpeStatus(SimCommandContext& c) {
    const SimSafetyStatus st = arm(c).orpeStatus;
    common::ProtoResponseOrpeSafetyStatus reply;
    common::ProtoOrpeSafetyStatus* m = reply.add_safetystatus();
    m->set_orpepause(st.orpePause);
    m->set_orpestop(st.orpeStop);
    // All stored ORPE error bytes are listed.
    for (uint8_t e : st.orpeError) m->add_orpeerror(e);
    m->set_systememergencystop(st.systemEmergencyStop);
    m->set_reducedmodeerror(st.reducedModeError);
    m->set_safetyguardresetsucc(st.safetyguardResetSucc);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// The safety I/O commands land in the ORPE status that the status query reports.
SimCommandHandler safetyIo(std::function<void(const std::vector<uint32_t>&, SimSafetyStatus&)> apply) {
    // setter decodes the request; its parameter list is copied into a vector and applied to
    // orpeStatus.
    return setter<comm::protoSafeCommunicationParam>(
        [apply](const comm::protoSafeCommunicationParam& m, SimArmControlState& a) {
            apply(std::vector<uint32_t>(m.param().begin(), m.param().end()), a.orpeStatus);
        });
}

SimCommandHandler safetyIoByte(uint8_t SimSafetyStatus::*field) {
    return safetyIo([field](const std::vector<uint32_t>& params, SimSafetyStatus& st) {
        // Only the first parameter counts, cut to 8 bits; an empty list leaves the byte as it was.
        if (!params.empty()) st.*field = static_cast<uint8_t>(params[0]);
    });
}

void getDynIdentifyResults(SimCommandContext& c) {
    comm::ProtoCommunicationDynIdentifyResults reply;
    // The temperature field is always 0.
    reply.set_temp(0);
    // Answers whatever list is stored, by default the six values 11 to 66.
    for (int32_t value : arm(c).dynIdentifyResults) reply.add_param(value);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getCorrectedWaypoint(SimCommandContext& c) {
    const auto* request = requestAs<common::ProtoRoadPoint>(c);
    // A missing or undecodable request answers status 1 and no waypoint.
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
        // Every position's z is raised by waypointCorrectionZ, e.g. 0.30 m with a correction of
        // 0.05 comes back as 0.35 m.
        pos->mutable_position(i)->set_z(pos->position(i).z() + dz);
    }
    // The third entry of positionvector is treated as z as well; with fewer than three entries the
    // vector is left alone.
    if (pos->positionvector_size() >= 3) {
        pos->set_positionvector(2, pos->positionvector(2) + dz);
    }
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

void getJointCommonData(SimCommandContext& c) {
    const SimArmControlState a = arm(c);
    comm::ProtoJointCommonDataResponse reply;
    // Clamped to 0 to 6, so jointCommonRecords of 9 sends six records and -1 sends none, never
    // reading past jointCommon.
    for (int i = 0; i < std::clamp(a.jointCommonRecords, 0, 6); ++i) {
        const SimJointData& d = a.jointCommon[i];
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

}  // namespace

CommandTable safetyAndDeviceCommands() {
    const auto* safeParam = &comm::protoSafeCommunicationParam::default_instance();
    const auto* intVector = &comm::ProtoCommunicationIntVector::default_instance();
    return {
        // Safety.
        {61, "GetRobotSafetyConfig", nullptr, getSafetyConfig},
        {62, "SetRobotSafetyConfig", &common::ProtoResponseRobotSafetyConfig::default_instance(),
         setter<common::ProtoResponseRobotSafetyConfig>(setSafetyConfig)},
        {63, "GetOrpeSafetyStatus", nullptr, getOrpeStatus},
        {64, "SafetyIoAbout_setRobotOrpePause", safeParam, safetyIoByte(&SimSafetyStatus::orpePause)},
        {65, "SafetyIoAbout_setRobotOrpeStop", safeParam, safetyIoByte(&SimSafetyStatus::orpeStop)},
        {66, "SafetyIoAbout_setRobotOrpeError", safeParam,
         safetyIo([](const std::vector<uint32_t>& params, SimSafetyStatus& st) {
             // Cleared first, so a list shorter than before zeroes the rest; at most 16 parameters
             // are copied, each cut to 8 bits.
             std::fill(std::begin(st.orpeError), std::end(st.orpeError), 0);
             for (size_t i = 0; i < params.size() && i < 16; ++i) {
                 st.orpeError[i] = static_cast<uint8_t>(params[i]);
             }
         })},
        {67, "SafetyIoAbout_clearSystemEmergencyStop", safeParam,
         safetyIoByte(&SimSafetyStatus::systemEmergencyStop)},
        {68, "SafetyIoAbout_clearReducedModeError", safeParam,
         safetyIoByte(&SimSafetyStatus::reducedModeError)},
        {69, "SafetyIoAbout_robotSafetyguardResetSucc", safeParam,
         safetyIoByte(&SimSafetyStatus::safetyguardResetSucc)},

        // Device information, diagnosis, joint data, versions.
        {6, "GetRobotJointStatus", nullptr, getJointStatus},
        {10, "GetRobotJointAngle", nullptr, getJointAngle},
        {114, "getJointAngleFromController", nullptr, getJointAngle},
        {15, "GetRobotDiagnosis", nullptr, getDiagnosis},
        {38, "GetDeviceInfo", nullptr, getDevInfo},
        {121, "getJointCommonData", nullptr, getJointCommonData},
        {118, "getCorrectedWaypoint", &common::ProtoRoadPoint::default_instance(),
         getCorrectedWaypoint},
        {84, "GetRobotEthernetDeviceName", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyText(c, a.ethernetDeviceName); })},
        {124, "getServerVersionInfo", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyText(c, a.serverVersion); })},

        // Firmware, dynamics identification, joint maintenance.
        {82, "UpdateRobotBoardFirmware", &comm::ProtoCommunicationRobotBoardFirmware::default_instance(),
         setter<comm::ProtoCommunicationRobotBoardFirmware>(
             [](const comm::ProtoCommunicationRobotBoardFirmware& m, SimArmControlState& a) {
                 // Only stored; the result that code 83 reports comes from
                 // firmwareUpdateSucceeded, not from these bytes.
                 a.firmwareCommand = m.command();
                 a.firmware = m.firmwarecontent();
             })},
        {83, "FirmwareUpdateResult", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) { replyFlag(c, a.firmwareUpdateSucceeded); })},
        {78, "StartupOfflineExcitTraj", &comm::ProtoCommunicationOfflineExcitTraj::default_instance(),
         setter<comm::ProtoCommunicationOfflineExcitTraj>(
             [](const comm::ProtoCommunicationOfflineExcitTraj& m, SimArmControlState& a) {
                 // The trajectory is only recorded; the results of code 79 do not depend on it.
                 a.excitTrajFile = m.trackfile();
                 a.excitTrajType = m.type();
                 a.excitTrajSubtype = m.subtype();
             })},
        {79, "GetDynIdentifyResults", nullptr, getDynIdentifyResults},
        {120, "setEnableForceTeachWhenProjectIsRunning", intVector,
         intVectorSetter([](const std::vector<int32_t>& v, SimArmControlState& a) {
             // Any nonzero first value enables, 0 disables, and an empty list keeps the setting.
             if (!v.empty()) a.forceTeachWhenProjectRunning = v[0] != 0;
         })},
        {122, "setJointParam", intVector,
         intVectorSetter([](const std::vector<int32_t>& v, SimArmControlState& a) { a.jointParam = v; })},
        {123, "jointSaveDataFlash", intVector,
         intVectorSetter([](const std::vector<int32_t>& v, SimArmControlState& a) {
             // Records the first value; an empty list keeps the previous one, initially -1.
             if (!v.empty()) a.jointFlashSaved = v[0];
         })},
    };
}

}  // namespace robot_sim::arm_control
