// Request builders of the payload codec: one message per command, serialised
// into a new buffer of exactly the encoded size.

#include <cstdio>
#include <cstring>

#include "verivovarov7/RobotErrorCode.h"
#include "protocol/ProtoCodecSupport.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "sensor.pb.h"

namespace verivovarov7::detail {

namespace mvr = movri_robot_namespace;
namespace pbc = movri::robot::common;
namespace pbm = movri::robot::communication;

using proto_codec::Failure;
using proto_codec::MessageArena;
using proto_codec::serializeOrReport;
using proto_codec::setOri;
using proto_codec::setPos;
using proto_codec::Sink;

namespace {

// Builds a general-purpose request; a failed serialisation is reported by the
// serialiser and then by the builder's own line.
bool buildGeneralData(ProtoBuffer& out, const std::vector<int>& ints, const std::vector<bool>& bools,
                      const Failure& failure) {
    MessageArena arena;
    // The message is obtained from the local arena and is not used after this function returns;
    // only the serialised bytes in `out` outlive the call.
    auto* msg = arena.create<pbm::ProtoCommunicationGeneralData>();
    // The result is ignored because the general-data builder returns true on every path.
    ProtoEncodeDecode::makeProtoCommunicationGeneralData(*msg, ints, bools);
    if (ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageSerialize(*msg, out)) {
        return true;
    }
    // This second report carries the caller's own text, which names the command that failed.
    proto_codec::report(failure);
    return false;
}

// The kinematics' waypoint and the SDK's one hold the same 13 doubles.
mvr::wayPoint_S toSdkWaypoint(const ::wayPoint_S& from) {
    mvr::wayPoint_S to;
    to.cartPos = {from.cartPos.x, from.cartPos.y, from.cartPos.z};
    // The orientation list is positional and is read in w, x, y, z order.
    to.orientation = {from.orientation.w, from.orientation.x, from.orientation.y, from.orientation.z};
    // The byte count comes from the destination array, so the source joint array must be at least
    // as large.
    std::memcpy(to.jointpos, from.jointpos, sizeof(to.jointpos));
    return to;
}

// These three descriptors are shared by both teach-move overloads. All of them report to stdout.
const Failure kTeachMoveFailure{Sink::Stdout, "getRequest_robotTeachMove Serialize fail."};
const Failure kTeachMoveProfileFailure{Sink::Stdout, "getRequest_robotTeachMove invalid move profile."};
const Failure kTeachMoveJointsFailure{Sink::Stdout, "getRequest_robotTeachMove joint angles not finite."};

}  // namespace

bool ProtoEncodeDecode::getRequest_login(ProtoBuffer& out, const std::string& userName, const std::string& passwd) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoRequestLogin>();
    // The user name and password are placed into the message exactly as given.
    msg->set_username(userName);
    msg->set_passwd(passwd);
    return serializeOrReport(*msg, out, {Sink::Stderr, "ERROR: getRequest_login Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_roadpoint(ProtoBuffer& out, const mvr::wayPoint_S& waypoint) {
    MessageArena arena;
    auto* msg = arena.create<pbc::ProtoRoadPoint>();
    roadPointTypeConversion(waypoint, *msg);
    return serializeOrReport(*msg, out, {Sink::Stdout, "getResponse_roadpoint Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_tcpParam(ProtoBuffer& out, const RobotTcpParam& tcpParam) {
    MessageArena arena;
    auto* msg = arena.create<pbm::RobotTcpParam>();
    robotTcpParamTypeConversion(tcpParam, *msg);
    return serializeOrReport(*msg, out, {Sink::Stdout, "getRequest_tcpParam Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setToolDynamicsParam(ProtoBuffer& out, const mvr::ToolDynamicsParam& tool) {
    MessageArena arena;
    auto* msg = arena.create<pbc::ToolParam>();
    toolParamTypeConversion(tool, *msg);
    // Error info is set after the conversion because the conversion calls Clear(), which would
    // otherwise erase it. It is filled with code 0 and empty text.
    ProtoRobotCommonResponseInit(msg->mutable_errorinfo(), 0, "");
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_setToolDynamicsParam Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setToolKinematicsParam(ProtoBuffer& out, const mvr::ToolInEndDesc& tool) {
    MessageArena arena;
    auto* msg = arena.create<pbc::ProtoToolInEndDesc>();
    // Position and orientation are written straight into the tool descriptor. The ToolParam
    // conversion is not used here.
    setPos(*msg->mutable_toolinendposition(), tool.toolInEndPosition);
    setOri(*msg->mutable_toolinendorientation(), tool.toolInEndOrientation);
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_setToolKinematicsParam Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_startupOfflineExcitTraj(ProtoBuffer& out, const std::string& trackFile, int type,
                                                           int subtype) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationOfflineExcitTraj>();
    msg->set_trackfile(trackFile);
    msg->set_type(type);
    msg->set_subtype(subtype);
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_startupOfflineExcitTraj Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotControl(ProtoBuffer& out, mvr::RobotControlCommand command) {
    // Each general-data request carries a single value. Here the command enum goes in as its
    // integer, with no bools.
    return buildGeneralData(out, {static_cast<int>(command)}, {},
                            {Sink::Stderr, "ERROR:getRequest_robotControl Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setRobotPowerStatus(ProtoBuffer& out, bool on) {
    // Power status travels as one bool in property2 with no integers. For example, on=true gives
    // property2 = [true].
    return buildGeneralData(out, {}, {on}, {Sink::Stderr, "ERROR:setRobotPowerStatus Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setRobotWorkMode(ProtoBuffer& out, mvr::RobotWorkMode mode) {
    return buildGeneralData(out, {static_cast<int>(mode)}, {}, {Sink::Stderr, "ERROR:setRobotWorkMode Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotMoveControl(ProtoBuffer& out, mvr::RobotMoveControlCommand command) {
    return buildGeneralData(out, {static_cast<int>(command)}, {},
                            {Sink::Stderr, "ERROR:robotMoveControl Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setRobotBoardMaxAcc(ProtoBuffer& out, int maxAcc) {
    return buildGeneralData(out, {maxAcc}, {}, {Sink::Stderr, "ERROR:setRobotBoardMaxAcc Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setRobotCollision(ProtoBuffer& out, int collisionClass) {
    return buildGeneralData(out, {collisionClass}, {}, {Sink::Stderr, "ERROR: setRobotCollision Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotStartup(ProtoBuffer& out, const RobotTcpParam& tcpParam,
                                                uint8_t collisionClass, bool readPose, bool staticCollisionDetect,
                                                int maxAcc) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationRobotStartupProfile>();
    robotTcpParamTypeConversion(tcpParam, *msg->mutable_tcpparam());
    msg->set_readpose(readPose);
    msg->set_staticcollisiondetect(staticCollisionDetect);
    // The uint8_t collision class is widened to the message's integer field, so values 0..255 pass
    // through unchanged.
    msg->set_collisionclass(collisionClass);
    msg->set_maxacc(maxAcc);
    return serializeOrReport(*msg, out, {Sink::Stdout, "getRequest_robotStartup Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_setSafetyConfig(ProtoBuffer& out, const mvr::RobotSafetyConfig& safetyConfig) {
    MessageArena arena;
    auto* msg = arena.create<pbc::ProtoResponseRobotSafetyConfig>();
    // The message holds exactly one safety configuration, followed by error info with code 0 and
    // empty text.
    RobotSafetyConfigTypeConversion(safetyConfig, *msg->add_safetyconfig());
    ProtoRobotCommonResponseInit(msg->mutable_errorinfo(), 0, "");
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_setSafetyConfig Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_safeIoParamAbout(ProtoBuffer& out, const std::vector<int>& params) {
    MessageArena arena;
    auto* msg = arena.create<pbm::protoSafeCommunicationParam>();
    // The reserved field is always 0. Each parameter is cast to uint32_t, so -1 is sent as
    // 4294967295.
    msg->set_paramreserved(0);
    for (int param : params) {
        msg->add_param(static_cast<uint32_t>(param));
    }
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_safeIoParamAbout Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotMove(ProtoBuffer& out, const RobotMoveProfile& profile,
                                             const std::vector<mvr::wayPoint_S>& waypoints) {
    // The profile is checked before anything is built. On rejection `out` is reset before
    // returning false, as in every early rejection in this file that takes a ProtoBuffer.
    if (!isMoveProfileEncodable(profile)) {
        out.reset();
        proto_codec::report({Sink::Stdout, "getRequest_robotMove invalid move profile."});
        return false;
    }
    MessageArena arena;
    auto* msg = arena.create<pbc::RobotMove>();
    RobotMovePatamTypeConversion(profile, waypoints, *msg);
    return serializeOrReport(*msg, out, {Sink::Stdout, "getRequest_robotMove Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotTeachMove(ProtoBuffer& out, const RobotMoveProfile& profile,
                                                  const CoordCalibrateByToolEndPoint& frame) {
    if (!isMoveProfileEncodable(profile)) {
        out.reset();
        proto_codec::report(kTeachMoveProfileFailure);
        return false;
    }
    MessageArena arena;
    auto* msg = arena.create<pbc::RobotTeachMove>();
    // The profile goes into the move_profile submessage. Each tool-end waypoint is first converted
    // to the SDK waypoint and then encoded as a road point.
    MovriRobotMoveProfileType2ProtoType(profile, *msg->mutable_move_profile());
    msg->set_coordinatesystemtype(frame.coordType);
    for (const ::wayPoint_S& point : frame.wayPointArray) {
        roadPointTypeConversion(toSdkWaypoint(point), *msg->add_calibrateroadpointvector());
    }
    // Exactly one calibration method entry is added, holding frame.methods.
    msg->add_calibratemathod(frame.methods);
    return serializeOrReport(*msg, out, kTeachMoveFailure);
}

bool ProtoEncodeDecode::getRequest_robotTeachMove(ProtoBuffer& out, const RobotMoveProfile& profile,
                                                  const mvr::CoordCalibrateByJointAngleAndTool& frame,
                                                  ForwardKinematics fk) {
    if (!isMoveProfileEncodable(profile)) {
        out.reset();
        proto_codec::report(kTeachMoveProfileFailure);
        return false;
    }
    MessageArena arena;
    auto* msg = arena.create<pbc::RobotTeachMove>();
    MovriRobotMoveProfileType2ProtoType(profile, *msg->mutable_move_profile());
    msg->set_coordinatesystemtype(frame.coordType);
    msg->add_calibratemathod(frame.methods);
    // Each joint set is turned into a pose by the supplied forward kinematics, using six joint
    // values. The first failure resets `out` and discards the partly built message.
    for (const mvr::JointParam& joints : frame.jointPara) {
        // Finite angles always give a pose, which the controller judges; others
        // would travel as a zero waypoint, so nothing is sent.
        mvr::wayPoint_S waypoint{};
        if (fk(joints.jointPos, 6, waypoint) != mvr::RcSuccess) {
            out.reset();
            proto_codec::report(kTeachMoveJointsFailure);
            return false;
        }
        roadPointTypeConversion(waypoint, *msg->add_calibrateroadpointvector());
    }
    // Exactly one tool descriptor is added, taken from frame.toolDesc.
    pbc::ProtoToolInEndDesc* tool = msg->add_toolinenddesc();
    setPos(*tool->mutable_toolinendposition(), frame.toolDesc.toolInEndPosition);
    setOri(*tool->mutable_toolinendorientation(), frame.toolDesc.toolInEndOrientation);
    return serializeOrReport(*msg, out, kTeachMoveFailure);
}

bool ProtoEncodeDecode::getRequest_firmwareUpgrade(ProtoBuffer& out, int command, const void* content, int length) {
    const Failure failure{Sink::Stdout, "getRequest_firmwareUpgrade Serialize fail."};
    // A negative length is rejected, and so is a null content pointer with a positive length. A
    // null pointer with length 0 is accepted and sends empty content with size 0.
    if (length < 0 || (content == nullptr && length > 0)) {
        out.reset();
        proto_codec::report(failure);
        return false;
    }
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationRobotBoardFirmware>();
    msg->set_command(command);
    // The pointer and length form of the setter stores exactly `length` bytes, so embedded zero
    // bytes in the firmware image are kept.
    msg->set_firmwarecontent(static_cast<const char*>(content), static_cast<size_t>(length));
    msg->set_firmwarecontentsize(length);
    return serializeOrReport(*msg, out, failure);
}

bool ProtoEncodeDecode::getRequest_robotDiagnosisIOData(ProtoBuffer& out,
                                                        const std::vector<mvr::RobotDiagnosisIODesc>& io) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationRobotDiagnosisIOData>();
    // The request type is fixed at 0. Each descriptor is converted through the digital I/O
    // encoder, in vector order.
    msg->set_type(0);
    for (const mvr::RobotDiagnosisIODesc& desc : io) {
        RobotDiagnosisIODescTypeConversion(desc, *msg->add_iodesc());
    }
    return serializeOrReport(*msg, out, {Sink::Stderr, "ERROR:getResponse_robotDiagnosisIOData Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotAnalogIOData(ProtoBuffer& out, const std::vector<mvr::RobotAnalogIODesc>& io) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationRobotAnalogIOData>();
    // The request type is fixed at 0 here as well. Each analog descriptor is appended in vector
    // order.
    msg->set_type(0);
    for (const mvr::RobotAnalogIODesc& desc : io) {
        RobotAnalogIODescTypeConversion(desc, *msg->add_iodesc());
    }
    return serializeOrReport(*msg, out, {Sink::Stderr, "ERROR:getResponse_robotAnalogIOData Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_robotRobotJointOffsetData(ProtoBuffer& out, const mvr::RobotJointOffset& offset) {
    MessageArena arena;
    auto* msg = arena.create<pbc::RobotJointOffset>();
    msg->set_joint1(offset.joint1);
    msg->set_joint2(offset.joint2);
    msg->set_joint3(offset.joint3);
    msg->set_joint4(offset.joint4);
    msg->set_joint5(offset.joint5);
    msg->set_joint6(offset.joint6);
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_robotRobotJointOffsetData Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_intTypeValueVector(ProtoBuffer& out, const std::vector<int>& values) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationIntVector>();
    // num is the element count narrowed to int32, and value holds every element in order. An empty
    // vector sends num 0 and no values.
    msg->set_num(static_cast<int32_t>(values.size()));
    msg->mutable_value()->Add(values.begin(), values.end());
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_intTypeValueVector Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_doubleTypeValueVector(ProtoBuffer& out, const std::vector<double>& values) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationDoubleVector>();
    msg->set_num(static_cast<int32_t>(values.size()));
    msg->mutable_value()->Add(values.begin(), values.end());
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_doubleValueVector Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_ConveyorTrackValuePoint(ProtoBuffer& out, const mvr::Pos& position,
                                                           const mvr::Ori& ori, int timestamp) {
    MessageArena arena;
    auto* msg = arena.create<pbc::ProtoConveyorTrackValuePoint>();
    setPos(*msg->mutable_position(), position);
    setOri(*msg->mutable_ori(), ori);
    msg->set_timestamp(timestamp);
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_ConveyorTrackValuePoint Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_SeamTracking(ProtoBuffer& out, const mvr::SeamTracking& seamTrack) {
    MessageArena arena;
    auto* msg = arena.create<pbc::ProtoSeamTrack_t>();
    SeamTrackToProtoSeamTrack(seamTrack, *msg);
    return serializeOrReport(*msg, out, {Sink::Log, "getRequest_SeamTracking Serialize fail."});
}

bool ProtoEncodeDecode::getRequest_FtSensorCalibParam(ProtoBuffer& out, const mvr::JointParam* jointParams,
                                                      const WrenchParam* wrenches) {
    MessageArena arena;
    auto* msg = arena.create<peripheral::ProtoFtSensorCalibParam>();
    // The conversion fails only on a null pointer. That failure is reported with a generic line to
    // the log sink.
    if (!FtSensorCalibParamToProtoType(jointParams, wrenches, *msg)) {
        out.reset();
        proto_codec::report({Sink::Log, " Serialize fail."});
        return false;
    }
    // Serialisation failures are reported by ProtobufDataSerializeToArray with its own generic log
    // line.
    return ProtobufDataSerializeToArray(*msg, out);
}

bool ProtoEncodeDecode::getResponse_FtSensorCalibResult(ProtoBuffer& out, const FtSensorCalResult& result, int code,
                                                        const std::string& message) {
    MessageArena arena;
    auto* msg = arena.create<peripheral::ProtoResponseFtSensorCalibResult>();
    // The response holds one result entry. Its error info carries the caller's code and message,
    // with the message cut at its first NUL.
    FtSensorCalResultToProtoType(result, *msg->add_ftsensorcalibresult());
    ProtoRobotCommonResponseInit(msg->mutable_errorinfo(), code, message);
    return ProtobufDataSerializeToArray(*msg, out);
}

bool ProtoEncodeDecode::getResponse_Wrench(ProtoBuffer& out, const WrenchParam& wrench, int code,
                                           const std::string& message) {
    MessageArena arena;
    auto* msg = arena.create<peripheral::ProtoResponseWrench>();
    WrenchToProtoWrench(wrench, *msg->add_wrench());
    ProtoRobotCommonResponseInit(msg->mutable_errorinfo(), code, message);
    return ProtobufDataSerializeToArray(*msg, out);
}

// length is the buffer's capacity on entry and the byte count written on success. If the message
// is too large, the function returns false with length unchanged and no report, so a capacity of
// 10 against a 12-byte event leaves length at 10.
bool ProtoEncodeDecode::getResponse_Event(void* buffer, int& length, const mvr::RobotEventInfo& event) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationRobotEvent>();
    robotEventTypeConversion(event, *msg);
    // ByteSizeLong computes and caches the size. SerializeWithCachedSizesToArray depends on that
    // cached size, so this call must come first.
    const size_t size = msg->ByteSizeLong();
    if (length < 0 || size > static_cast<size_t>(length)) {
        return false;
    }
    if (buffer != nullptr) {
        uint8_t* begin = static_cast<uint8_t*>(buffer);
        // The serialiser returns the pointer just past the last byte written. The distance from
        // begin must equal the computed size for the call to succeed.
        if (static_cast<size_t>(msg->SerializeWithCachedSizesToArray(begin) - begin) == size) {
            length = static_cast<int>(size);
            return true;
        }
    }
    // A null buffer or a size mismatch sets length to 0 and is reported to the log.
    length = 0;
    proto_codec::report({Sink::Log, "getResponse_Event Serialize fail."});
    return false;
}

}  // namespace verivovarov7::detail
