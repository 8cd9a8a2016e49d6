// Conversions between the SDK records and the generated message classes: tool
// parameters, events, device information and I/O descriptions, seam tracking,
// drive data, the force sensor, and the general-purpose message.

#include "protocol/ProtoEncodeDecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "log/RobotLogPrint.h"
#include "protocol/ProtoCodecSupport.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "robotmovecondition.pb.h"
#include "sensor.pb.h"

namespace verivovarov7::detail {

namespace mvr = movri_robot_namespace;
namespace pbc = movri::robot::common;
namespace pbm = movri::robot::communication;

namespace {

using proto_codec::copyText;
using proto_codec::Failure;
using proto_codec::readOri;
using proto_codec::setOri;
using proto_codec::setPos;
using proto_codec::Sink;

}  // namespace

// ------------------------------------------------------------------ tool parameters

bool ProtoEncodeDecode::toolParamTypeConversion(const pbc::ToolParam& from, mvr::ToolDynamicsParam& to) {
    // Only the first dynamics entry is read and any further entries are ignored. An empty repeated
    // field returns false and leaves `to` exactly as it was.
    if (from.tooldynamicsparam_size() == 0) {
        return false;
    }
    const pbc::ToolDynamicsParam& dyn = from.tooldynamicsparam(0);
    const pbc::ToolInertia& inertia = dyn.toolinertia();
    to.positionX = dyn.positionx();
    to.positionY = dyn.positiony();
    to.positionZ = dyn.positionz();
    to.payload = dyn.payload();
    // The braced list is positional, so its order xx, xy, xz, yy, yz, zz must match the order in
    // which the target inertia type takes its members.
    to.toolInertia = {inertia.xx(), inertia.xy(), inertia.xz(), inertia.yy(), inertia.yz(), inertia.zz()};
    return true;
}

// This mirrors the dynamics decoder: it reads only the first kinematics entry and returns false,
// with `to` untouched, when there is none.
bool ProtoEncodeDecode::toolParamTypeConversion(const pbc::ToolParam& from, mvr::ToolInEndDesc& to) {
    if (from.toolkinematicsparam_size() == 0) {
        return false;
    }
    const pbc::ToolKinematicsParam& kin = from.toolkinematicsparam(0);
    to.toolInEndPosition = {kin.toolposition().x(), kin.toolposition().y(), kin.toolposition().z()};
    // The position is copied component by component, while readOri fills the orientation from the
    // message's orientation submessage.
    readOri(kin.toolori(), to.toolInEndOrientation);
    return true;
}

bool ProtoEncodeDecode::toolParamTypeConversion(const mvr::ToolDynamicsParam& from, pbc::ToolParam& to) {
    // Clear() wipes the whole message, including any kinematics entries and error info already
    // set. This overload must therefore run before the kinematics encoder and before any error
    // info is attached, or that data is lost.
    to.Clear();
    // After the Clear this is always the single dynamics entry, which is the one the decoder reads
    // back.
    pbc::ToolDynamicsParam* dyn = to.add_tooldynamicsparam();
    dyn->set_positionx(from.positionX);
    dyn->set_positiony(from.positionY);
    dyn->set_positionz(from.positionZ);
    dyn->set_payload(from.payload);
    pbc::ToolInertia* inertia = dyn->mutable_toolinertia();
    inertia->set_xx(from.toolInertia.xx);
    inertia->set_xy(from.toolInertia.xy);
    inertia->set_xz(from.toolInertia.xz);
    inertia->set_yy(from.toolInertia.yy);
    inertia->set_yz(from.toolInertia.yz);
    inertia->set_zz(from.toolInertia.zz);
    return true;
}

bool ProtoEncodeDecode::toolParamTypeConversion(const mvr::ToolInEndDesc& from, pbc::ToolParam& to) {
    // Unlike the dynamics encoder, nothing is cleared here. Each call appends one more kinematics
    // entry, and the decoder only ever reads the first of them.
    pbc::ToolKinematicsParam* kin = to.add_toolkinematicsparam();
    const mvr::Pos& pos = from.toolInEndPosition;
    setPos(*kin->mutable_toolposition(), pos.x, pos.y, pos.z);
    setOri(*kin->mutable_toolori(), from.toolInEndOrientation);
    return true;
}

// ------------------------------------------------------------------ events, device info, I/O

void ProtoEncodeDecode::robotEventTypeConversion(const mvr::RobotEventInfo& from,
                                                 pbm::ProtoCommunicationRobotEvent& to) {
    // The enum travels as its raw int32 value in both directions. Whatever integer arrives is cast
    // back into a RobotEventType unchanged.
    to.set_eventtype(static_cast<int32_t>(from.eventType));
    to.set_eventcode(from.eventCode);
    to.set_eventcontent(from.eventContent);
}

void ProtoEncodeDecode::robotEventTypeConversion(const pbm::ProtoCommunicationRobotEvent& from,
                                                 mvr::RobotEventInfo& to) {
    to.eventType = static_cast<mvr::RobotEventType>(from.eventtype());
    to.eventCode = from.eventcode();
    to.eventContent = from.eventcontent();
}

void ProtoEncodeDecode::RobotDevInfoTypeConversion(const pbm::OurRobotDevInfo& from, mvr::RobotDevInfo& to) {
    // Zeroing first leaves every text buffer empty. It also leaves every joint and product slot
    // beyond the received count at zero.
    std::memset(&to, 0, sizeof(to));
    // The type is narrowed to uint8_t, so values above 255 keep only their low eight bits.
    to.type = static_cast<uint8_t>(from.type());
    copyText(to.revision, from.revision(), mvr::kDevInfoTextChars);
    copyText(to.manuID, from.manuid(), mvr::kDevInfoTextChars);
    copyText(to.jointType, from.jointtype(), mvr::kDevInfoTextChars);
    // The joint count is capped at kDevInfoMaxJoints. If the message carries more entries, the
    // surplus is ignored; if it carries fewer, the remaining slots keep the zeros from the memset.
    const int joints = std::min(static_cast<int>(mvr::kDevInfoMaxJoints), from.jointver_size());
    for (int i = 0; i < joints; ++i) {
        // The hardware version has its own length constant, separate from the one used for the
        // software version and the other text fields.
        copyText(to.jointVer[i].hwVersion, from.jointver(i).hwversion(), mvr::kDevInfoHwVersionChars);
        copyText(to.jointVer[i].swVersion, from.jointver(i).swversion(), mvr::kDevInfoTextChars);
    }
    copyText(to.desc, from.desc(), mvr::kDevInfoDescChars);
    // Product IDs use the same kDevInfoMaxJoints cap as the joint versions, and their repeated
    // field is counted independently of jointver.
    const int products = std::min(static_cast<int>(mvr::kDevInfoMaxJoints), from.jointproductid_size());
    for (int i = 0; i < products; ++i) {
        copyText(to.jointProductID[i], from.jointproductid(i), mvr::kDevInfoTextChars);
    }
    copyText(to.slaveDevVersion, from.slavedevversion(), mvr::kDevInfoTextChars);
    copyText(to.extendIoBoardVersion, from.extendioboardversion(), mvr::kDevInfoExtendIoBoardVersionChars);
}

bool ProtoEncodeDecode::RobotDiagnosisIODescTypeConversion(const mvr::RobotDiagnosisIODesc& from,
                                                           pbm::ProtoRobotDiagnosisIODesc& to) {
    to.set_addr(from.addr);
    to.set_type(from.type);
    to.set_value(from.value);
    return true;
}

bool ProtoEncodeDecode::RobotDiagnosisIODescTypeConversion(const pbm::ProtoRobotDiagnosisIODesc& from,
                                                           mvr::RobotDiagnosisIODesc& to) {
    // All three fields are narrowed to uint8_t and keep only their low eight bits. For example, an
    // address of 300 decodes as 44.
    to.addr = static_cast<uint8_t>(from.addr());
    to.type = static_cast<uint8_t>(from.type());
    to.value = static_cast<uint8_t>(from.value());
    return true;
}

bool ProtoEncodeDecode::RobotAnalogIODescTypeConversion(const mvr::RobotAnalogIODesc& from,
                                                        pbm::ProtoRobotAnalogIODesc& to) {
    to.set_addr(from.addr);
    to.set_type(from.type);
    to.set_value(from.value);
    return true;
}

bool ProtoEncodeDecode::RobotAnalogIODescTypeConversion(const pbm::ProtoRobotAnalogIODesc& from,
                                                        mvr::RobotAnalogIODesc& to) {
    to.addr = static_cast<uint8_t>(from.addr());
    to.type = static_cast<uint8_t>(from.type());
    // Address and type are narrowed as in the digital case, but the analog value is assigned
    // without a cast.
    to.value = from.value();
    return true;
}

// ------------------------------------------------------------------ seam tracking, drive data

bool ProtoEncodeDecode::SeamTrackToProtoSeamTrack(const mvr::SeamTracking& from, pbc::ProtoSeamTrack_t& to) {
    // The bools travel as 1 or 0. The decoder treats any positive value as true, so a received -1
    // decodes as false.
    to.set_trackenable(from.trackEnable ? 1 : 0);
    roadPointTypeConversion(from.currentRoadPoint, *to.mutable_currentroadpoint());
    roadPointTypeConversion(from.nextRoadPoint, *to.mutable_nextroadpoint());
    to.set_timeinterval(from.timeInterval);
    // Every element of the source array is appended. Because add_ appends, reusing a message that
    // already holds errors makes the list longer, and the decoder only reads back the first three.
    for (double error : from.currentPosError) {
        to.add_currentposerror(error);
    }
    to.set_maxvel(from.maxVel);
    to.set_maxacc(from.maxAcc);
    to.set_parachanged(from.paraChanged ? 1 : 0);
    return true;
}

bool ProtoEncodeDecode::ProtoSeamTrackToSeamTrack(const pbc::ProtoSeamTrack_t& from, mvr::SeamTracking& to) {
    to.trackEnable = from.trackenable() > 0;
    roadPointTypeConversion(from.currentroadpoint(), to.currentRoadPoint);
    roadPointTypeConversion(from.nextroadpoint(), to.nextRoadPoint);
    to.timeInterval = from.timeinterval();
    // At most three errors are copied. With fewer than three, the remaining elements of
    // to.currentPosError keep their earlier values; with more, the extras are ignored.
    const int count = std::min(3, from.currentposerror_size());
    std::copy(from.currentposerror().begin(), from.currentposerror().begin() + count, to.currentPosError);
    to.maxVel = from.maxvel();
    to.maxAcc = from.maxacc();
    to.paraChanged = from.parachanged() > 0;
    return true;
}

bool ProtoEncodeDecode::ProtoJointCommonDataToRobotStruct(const pbm::ProtoJointCommonData& from,
                                                          mvr::JointCommonData& to) {
    // Most fields are narrowed to int16_t, so values outside -32768..32767 wrap. For example,
    // 40000 becomes -25536. The target values, target speed, target position and the position
    // limits are assigned without a cast.
    to.JointCurVol = static_cast<int16_t>(from.jointcurvol());
    to.JointCurTemp = static_cast<int16_t>(from.jointcurtemp());
    to.JointWorkMode = static_cast<int16_t>(from.jointworkmode());
    to.JointDriEnable = static_cast<int16_t>(from.jointdrienable());
    to.JointOpenPwm = static_cast<int16_t>(from.jointopenpwm());
    to.JointTagCurrent = from.jointtagcurrent();
    to.JointTagSpeed = from.jointtagspeed();
    to.JointTagPos = from.jointtagpos();
    to.JointMaxCur = static_cast<int16_t>(from.jointmaxcur());
    to.JointMaxSpeed = static_cast<int16_t>(from.jointmaxspeed());
    to.JointMaxAcc = static_cast<int16_t>(from.jointmaxacc());
    to.JointMINPos = from.jointminpos();
    to.JointMAXPos = from.jointmaxpos();
    to.JointSEVLock = static_cast<int16_t>(from.jointsevlock());
    to.JointCurP = static_cast<int16_t>(from.jointcurp());
    to.JointCurI = static_cast<int16_t>(from.jointcuri());
    to.JointCurD = static_cast<int16_t>(from.jointcurd());
    to.JointSpeedP = static_cast<int16_t>(from.jointspeedp());
    to.JointSpeedI = static_cast<int16_t>(from.jointspeedi());
    to.JointSpeedD = static_cast<int16_t>(from.jointspeedd());
    to.JointSpeedDS = static_cast<int16_t>(from.jointspeedds());
    to.JointPosP = static_cast<int16_t>(from.jointposp());
    to.JointPosI = static_cast<int16_t>(from.jointposi());
    to.JointPosD = static_cast<int16_t>(from.jointposd());
    to.JointPosDS = static_cast<int16_t>(from.jointposds());
    return true;
}

// ------------------------------------------------------------------ force sensor

bool ProtoEncodeDecode::WrenchToProtoWrench(const WrenchParam& from, peripheral::ProtoWrench& to) {
    // All force components and then all torque components are appended. The decoder requires at
    // least three of each.
    for (double force : from.force) {
        to.add_force(force);
    }
    for (double torque : from.torque) {
        to.add_torque(torque);
    }
    return true;
}

bool ProtoEncodeDecode::ProtoWrenchToWrench(const peripheral::ProtoWrench& from, WrenchParam& to) {
    // A wrench with missing components is not a measurement; reject it rather than invent zeros.
    if (from.force_size() < 3 || from.torque_size() < 3) {
        return false;
    }
    // Exactly three components of each vector are copied, and any extras in the message are
    // ignored.
    std::copy(from.force().begin(), from.force().begin() + 3, to.force);
    std::copy(from.torque().begin(), from.torque().begin() + 3, to.torque);
    return true;
}

bool ProtoEncodeDecode::FtSensorCalResultToProtoType(const FtSensorCalResult& from,
                                                     peripheral::ProtoFtSensorCalibResult& to) {
    // The nested wrench is encoded first. Its return value is not checked because that encoder
    // returns true on every path.
    WrenchToProtoWrench(from.wrench, *to.mutable_wrench());
    to.set_mass(from.mass);
    for (double centroid : from.centroid) {
        to.add_centroid(centroid);
    }
    for (double angle : from.angle) {
        to.add_angle(angle);
    }
    return true;
}

bool ProtoEncodeDecode::ProtoFtSensorCalResultToRobotType(const peripheral::ProtoFtSensorCalibResult& from,
                                                          FtSensorCalResult& to) {
    // The counts are checked before anything is written, so a rejected message leaves `to`
    // untouched. Three centroid values and two angle values are required.
    if (from.centroid_size() < 3 || from.angle_size() < 2) {
        return false;
    }
    // The wrench is decoded into a local first, so a short wrench also fails without partly
    // overwriting `to`.
    WrenchParam wrench;
    if (!ProtoWrenchToWrench(from.wrench(), wrench)) {
        return false;
    }
    to.wrench = wrench;
    to.mass = from.mass();
    std::copy(from.centroid().begin(), from.centroid().begin() + 3, to.centroid);
    std::copy(from.angle().begin(), from.angle().begin() + 2, to.angle);
    return true;
}

bool ProtoEncodeDecode::FtSensorCalibParamToProtoType(const mvr::JointParam* jointParams, const WrenchParam* wrenches,
                                                      peripheral::ProtoFtSensorCalibParam& to) {
    // A null pointer returns false before any entry is appended. Beyond that, the loops read
    // exactly three elements from each array, and six joint values from each jointPos.
    if (jointParams == nullptr || wrenches == nullptr) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const double* q = jointParams[i].jointPos;
        pbc::ProtoJointAngle* angle = to.add_jointangle();
        // Joints 1 to 6 come from jointPos[0] to jointPos[5] in order.
        angle->set_joint1(q[0]);
        angle->set_joint2(q[1]);
        angle->set_joint3(q[2]);
        angle->set_joint4(q[3]);
        angle->set_joint5(q[4]);
        angle->set_joint6(q[5]);
    }
    for (int i = 0; i < 3; ++i) {
        WrenchToProtoWrench(wrenches[i], *to.add_wrenchlist());
    }
    return true;
}

// ------------------------------------------------------------------ general-purpose message

bool ProtoEncodeDecode::makeProtoCommunicationGeneralData(pbm::ProtoCommunicationGeneralData& msg,
                                                          const std::vector<int>& ints,
                                                          const std::vector<bool>& bools) {
    // The type is always 1. Integers go into property1 and bools into property2, each appended in
    // vector order.
    msg.set_type(1);
    for (int value : ints) {
        msg.add_property1(value);
    }
    for (bool value : bools) {
        msg.add_property2(value);
    }
    return true;
}

void ProtoEncodeDecode::resolveProtoCommunicationGeneralData(const pbm::ProtoCommunicationGeneralData& msg,
                                                             std::vector<int>& ints, std::vector<bool>& bools,
                                                             int& errorCode) {
    // Both vectors are replaced, not appended to. errorCode is written only when the message
    // carries error info, so the caller's own value survives otherwise and should be set
    // beforehand.
    ints.assign(msg.property1().begin(), msg.property1().end());
    bools.assign(msg.property2().begin(), msg.property2().end());
    if (msg.errorinfo_size() > 0) {
        errorCode = msg.errorinfo(0).errorcode();
    }
}

void ProtoEncodeDecode::ProtoRobotCommonResponseInit(pbc::RobotCommonResponse* response, int code,
                                                     const std::string& text) {
    // A null response is silently ignored, and no code or message is set.
    if (response == nullptr) {
        return;
    }
    response->set_errorcode(code);
    response->set_errormsg(text.c_str());  // up to the first NUL
}

bool ProtoEncodeDecode::ProtobufDataSerializeToArray(const google::protobuf::MessageLite& msg, ProtoBuffer& out) {
    // Failures go to the log sink with a generic line that does not name the calling request.
    return proto_codec::serializeOrReport(msg, out, Failure{Sink::Log, " Serialize fail."});
}

bool ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageSerialize(const pbm::ProtoCommunicationGeneralData& msg,
                                                                      ProtoBuffer& out) {
    // This is the same serialiser as above, but a failure is reported on stderr with this
    // function's own text.
    return proto_codec::serializeOrReport(
        msg, out, Failure{Sink::Stderr, "ERROR:ProtoCommunicationGeneralDataMessageSerialize Serialize fail."});
}

bool ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(const void* data, size_t length,
                                                                  pbm::ProtoCommunicationGeneralData& msg) {
    // Success returns without any report. Only a failed parse prints the stderr line.
    if (proto_codec::parseFromBytes(data, length, msg)) {
        return true;
    }
    proto_codec::report(Failure{Sink::Stderr, "ERROR: ProtoCommunicationGeneralDataMessageParse fail."});
    return false;
}

}  // namespace verivovarov7::detail
