// Response decoders of the payload codec: parse a reply, report the
// controller's status code and convert the content into SDK records.

#include <algorithm>

#include "protocol/ProtoCodecSupport.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "sensor.pb.h"

namespace mvr = movri_robot_namespace;
namespace pbc = movri::robot::common;
namespace pbm = movri::robot::communication;

using proto_codec::Failure;
using proto_codec::MessageArena;
using proto_codec::Sink;

namespace {

// The parsed message, or null after reporting `failure`.
template <class Message>
const Message* parseOrReport(MessageArena& arena, const void* data, size_t length, const Failure& failure) {
    Message* msg = arena.create<Message>();
    if (proto_codec::parseFromBytes(data, length, *msg)) {
        return msg;
    }
    proto_codec::report(failure);
    return nullptr;
}

// Replies with a required status envelope and the content in entry 0 of a list:
// the status is always reported; the content is converted only for status 0, and
// a status-0 reply without an entry cannot be used.
template <class List, class Convert>
bool resolveEnvelopeEntry(const pbc::RobotCommonResponse& status, const List& list, int& errorCode,
                          Convert&& convert) {
    errorCode = status.errorcode();
    if (errorCode != 0) {
        return true;
    }
    if (list.empty()) {
        return false;
    }
    return convert(list.Get(0));
}

// General-data replies: the first entry of the chosen sequence, false when it is empty.
template <class T>
bool firstEntry(const std::vector<T>& values, T& out) {
    if (values.empty()) {
        return false;
    }
    out = values.front();
    return true;
}

bool parseGeneralData(MessageArena& arena, const void* data, size_t length, std::vector<int>& ints,
                      std::vector<bool>& bools, int& errorCode) {
    auto* msg = arena.create<pbm::ProtoCommunicationGeneralData>();
    if (!ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(data, length, *msg)) {
        return false;
    }
    ProtoEncodeDecode::resolveProtoCommunicationGeneralData(*msg, ints, bools, errorCode);
    return true;
}

// Digital and analog I/O replies share one shape: a status list and the points.
// Without a status the reply says nothing about whether the values are valid.
template <class Message, class Record, class Convert>
bool resolveIoPoints(const void* data, size_t length, const Failure& failure, std::vector<Record>& io,
                     int& errorCode, Convert&& convert) {
    MessageArena arena;
    auto* msg = parseOrReport<Message>(arena, data, length, failure);
    if (msg == nullptr || msg->errorinfo_size() == 0) {
        return false;
    }
    io.clear();
    for (const auto& desc : msg->iodesc()) {
        Record record{};
        convert(desc, record);
        io.push_back(record);
    }
    errorCode = msg->errorinfo(0).errorcode();
    return true;
}

}  // namespace

bool ProtoEncodeDecode::resolveResponse_commonFormat(const void* data, size_t length,
                                                     CommunicationCommonResultResponse& result) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoRobotCommonResponse>(
        arena, data, length, {Sink::Stderr, "ERROR: resolveResponse_commonFormat Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    result.errorCode = msg->errorcode();
    result.errorMsg = msg->errormsg();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_jointAngle(const void* data, size_t length, mvr::JointParam& joints,
                                                   int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoJointAngleResponse>(arena, data, length,
                                                            {Sink::Stderr, "resolveResponse_jointAngle Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    const pbc::ProtoJointAngle& angle = msg->jointangle();
    const double values[6] = {angle.joint1(), angle.joint2(), angle.joint3(),
                              angle.joint4(), angle.joint5(), angle.joint6()};
    std::copy(std::begin(values), std::end(values), joints.jointPos);
    if (msg->errorinfo_size() == 0) {
        return false;
    }
    errorCode = msg->errorinfo(0).errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_waypoint(const void* data, size_t length, mvr::wayPoint_S& waypoint,
                                                 int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoRoadPointResponse>(arena, data, length,
                                                           {Sink::Stderr, "resolveResponse_waypoint Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    roadPointTypeConversion(msg->waypoint(), waypoint);
    if (msg->errorinfo_size() == 0) {
        return false;
    }
    errorCode = msg->errorinfo(0).errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_jointStatus(const void* data, size_t length, mvr::JointStatus* jointStatus,
                                                    int capacity, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoRobotAllJointStatusResponse>(
        arena, data, length, {Sink::Stderr, "resolveResponse_jointStatus Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    const int count = jointStatus == nullptr ? 0 : std::min(capacity, msg->jointstatus_size());
    for (int i = 0; i < count; ++i) {
        jointStatusTypeConversion(msg->jointstatus(i), jointStatus[i]);
    }
    if (msg->errorinfo_size() > 0) {
        errorCode = msg->errorinfo(0).errorcode();
    }
    return true;
}

bool ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(const void* data, size_t length,
                                                           mvr::RobotDiagnosis& diagnosis, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationRobotDiagnosisInfo>(
        arena, data, length, {Sink::Stderr, "resolveResponse_robotDiagnosisInfo Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    errorCode = msg->errorinfo_size() > 0 ? msg->errorinfo(0).errorcode() : 0;
    if (msg->robotdiagnosis_size() > 0) {
        robotDiagnosisTypeConversionToStruct(msg->robotdiagnosis(0), diagnosis);
    }
    return true;
}

bool ProtoEncodeDecode::resolveResponse_robotDiagnosis(const void* data, size_t length,
                                                       mvr::RobotDiagnosis& diagnosis) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::RobotDiagnosis>(arena, data, length,
                                                   {Sink::Stderr, "resolveResponse_robotDiagnosis Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    return robotDiagnosisTypeConversionToStruct(*msg, diagnosis);
}

bool ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(const void* data, size_t length,
                                                             std::vector<mvr::RobotDiagnosisIODesc>& io,
                                                             int& errorCode) {
    return resolveIoPoints<pbm::ProtoCommunicationRobotDiagnosisIOData>(
        data, length, {Sink::Stderr, "ERROR:resolveRequest_robotDiagnosisIOData Parse fail."}, io, errorCode,
        [](const pbm::ProtoRobotDiagnosisIODesc& desc, mvr::RobotDiagnosisIODesc& record) {
            RobotDiagnosisIODescTypeConversion(desc, record);
        });
}

bool ProtoEncodeDecode::resolveResponse_robotAnalogIOData(const void* data, size_t length,
                                                          std::vector<mvr::RobotAnalogIODesc>& io, int& errorCode) {
    return resolveIoPoints<pbm::ProtoCommunicationRobotAnalogIOData>(
        data, length, {Sink::Stderr, "ERROR:resolveRequest_robotAnalogIOData Parse fail."}, io, errorCode,
        [](const pbm::ProtoRobotAnalogIODesc& desc, mvr::RobotAnalogIODesc& record) {
            RobotAnalogIODescTypeConversion(desc, record);
        });
}

bool ProtoEncodeDecode::resolveResponse_getDynIdentifyResults(const void* data, size_t length,
                                                              std::vector<int>& params, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationDynIdentifyResults>(
        arena, data, length, {Sink::Stderr, "resolveResponse_getDynIdentifyResults Parse fail."});
    if (msg == nullptr || msg->errorinfo_size() == 0) {
        return false;
    }
    errorCode = msg->errorinfo(0).errorcode();
    if (errorCode == 0) {
        params.assign(msg->param().begin(), msg->param().end());
    }
    return true;
}

bool ProtoEncodeDecode::resolveResponse_tcpParam(const void* data, size_t length, RobotTcpParam& tcpParam,
                                                 int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseRobotTcpParam>(arena, data, length,
                                                               {Sink::Stderr, "resolveResponse_tcpParam Parse fail."});
    return msg != nullptr &&
           resolveEnvelopeEntry(msg->errorinfo(), msg->tcpparam(), errorCode, [&](const pbm::RobotTcpParam& entry) {
               return robotTcpParamTypeConversion(entry, tcpParam);
           });
}

bool ProtoEncodeDecode::resolveResponse_gravityComponent(const void* data, size_t length,
                                                         mvr::RobotGravityComponent& gravity, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseRobotGravityComponent>(
        arena, data, length, {Sink::Stderr, "resolveResponse_gravityComponent Parse fail."});
    return msg != nullptr && resolveEnvelopeEntry(msg->errorinfo(), msg->gravitycomponent(), errorCode,
                                                  [&](const pbm::RobotGravityComponent& entry) {
                                                      return robotGravityComponentTypeConversion(entry, gravity);
                                                  });
}

bool ProtoEncodeDecode::resolveResponse_collisionCurrent(const void* data, size_t length,
                                                         RobotCollisionCurrent& collision, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseRobotCollisionCurrent>(
        arena, data, length, {Sink::Stderr, "resolveResponse_collisionCurrent Parse fail."});
    return msg != nullptr && resolveEnvelopeEntry(msg->errorinfo(), msg->collisioncurrent(), errorCode,
                                                  [&](const pbm::RobotCollisionCurrent& entry) {
                                                      return robotCollisionCurrentTypeConversion(entry, collision);
                                                  });
}

bool ProtoEncodeDecode::resolveResponse_devInfo(const void* data, size_t length, mvr::RobotDevInfo& devInfo,
                                                int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseRobotDevInfo>(arena, data, length,
                                                              {Sink::Stderr, "resolveResponse_devInfo Parse fail."});
    return msg != nullptr &&
           resolveEnvelopeEntry(msg->errorinfo(), msg->devinfo(), errorCode, [&](const pbm::OurRobotDevInfo& entry) {
               RobotDevInfoTypeConversion(entry, devInfo);
               return true;
           });
}

bool ProtoEncodeDecode::resolveResponse_safetyConfig(const void* data, size_t length,
                                                     mvr::RobotSafetyConfig& safetyConfig, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseRobotSafetyConfig>(
        arena, data, length, {Sink::Stderr, "resolveResponse_safetyConfig Parse fail."});
    return msg != nullptr && resolveEnvelopeEntry(msg->errorinfo(), msg->safetyconfig(), errorCode,
                                                  [&](const pbc::ProtoRobotSafetyConfig& entry) {
                                                      return RobotSafetyConfigTypeConversion(entry, safetyConfig);
                                                  });
}

bool ProtoEncodeDecode::resolveResponse_safetyStatus(const void* data, size_t length,
                                                     mvr::OrpeSafetyStatus& safetyStatus, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseOrpeSafetyStatus>(
        arena, data, length, {Sink::Stderr, "resolveResponse_safetyStatus Parse fail."});
    return msg != nullptr && resolveEnvelopeEntry(msg->errorinfo(), msg->safetystatus(), errorCode,
                                                  [&](const pbc::ProtoOrpeSafetyStatus& entry) {
                                                      return OrpeSafetyStatusTypeConversion(entry, safetyStatus);
                                                  });
}

bool ProtoEncodeDecode::resolveResponse_getToolDynamicsParam(const void* data, size_t length,
                                                             mvr::ToolDynamicsParam& tool, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ToolParam>(arena, data, length,
                                              {Sink::Stderr, "resolveResponse_getToolDynamicsParam Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    errorCode = msg->errorinfo().errorcode();
    return errorCode != 0 || toolParamTypeConversion(*msg, tool);
}

bool ProtoEncodeDecode::resolveResponse_getToolKinematicsParam(const void* data, size_t length,
                                                               mvr::ToolInEndDesc& tool, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ToolParam>(arena, data, length,
                                              {Sink::Stderr, "resolveResponse_getToolKinematicsParam Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    errorCode = msg->errorinfo().errorcode();
    return errorCode != 0 || toolParamTypeConversion(*msg, tool);
}

bool ProtoEncodeDecode::resolveResponse_DhParam(const void* data, size_t length, mvr::RobotType& robotType,
                                                mvr::RobotDhPara& dhPara, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoResponseRobotDhParam>(arena, data, length,
                                                              {Sink::Stderr, "resolveResponse_DhParam Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    errorCode = msg->errorinfo().errorcode();
    if (errorCode == 0) {
        const pbc::DhParam& dh = msg->dhparam();
        robotType = static_cast<mvr::RobotType>(msg->robottype());
        dhPara = {dh.a3(), dh.a4(), dh.d1(), dh.d2(), dh.d5(), dh.d6()};
    }
    return true;
}

bool ProtoEncodeDecode::resolveResponse_moveControlResule(const void* data, size_t length,
                                                          call_robot_motion_func_result& result, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoRobotMoveFuncResult>(
        arena, data, length, {Sink::Stderr, "resolveResponse_moveControlResule Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    errorCode = msg->errorinfo().errorcode();
    if (errorCode == 0) {
        result.ret = msg->ret();
    }
    return true;
}

bool ProtoEncodeDecode::resolveResponse_FtSensorCalibResult(const void* data, size_t length, FtSensorCalResult& result,
                                                            int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<peripheral::ProtoResponseFtSensorCalibResult>(
        arena, data, length, {Sink::Stderr, "ERROR:resolveResponse_FtSensorCalibResult Parse fail."});
    return msg != nullptr && resolveEnvelopeEntry(msg->errorinfo(), msg->ftsensorcalibresult(), errorCode,
                                                  [&](const peripheral::ProtoFtSensorCalibResult& entry) {
                                                      return ProtoFtSensorCalResultToRobotType(entry, result);
                                                  });
}

bool ProtoEncodeDecode::resolveResponse_Wrench(const void* data, size_t length, WrenchParam& wrench, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<peripheral::ProtoResponseWrench>(arena, data, length,
                                                               {Sink::Stderr, "ERROR:resolveResponse_Wrench Parse fail."});
    return msg != nullptr &&
           resolveEnvelopeEntry(msg->errorinfo(), msg->wrench(), errorCode, [&](const peripheral::ProtoWrench& entry) {
               return ProtoWrenchToWrench(entry, wrench);
           });
}

bool ProtoEncodeDecode::resolveResponse_robotToolIoStatus(const void* data, size_t length,
                                                          RobotToolAllIOStatus& status, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationToolAllIOStatusInfoResponse>(
        arena, data, length, {Sink::Stderr, "resolveResponse_robotToolIoStatus Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    const pbm::toolAllIOStatus& io = msg->tooliostatus();
    status.powerType = io.powertype();
    status.systemVoltage = static_cast<float>(io.systemvoltage());
    status.systemTemperature = static_cast<float>(io.systemtemperature());
    const int digital = std::min(4, io.digitaliostatus_size());
    for (int i = 0; i < digital; ++i) {
        status.digitalIoStatus[i].ioType = io.digitaliostatus(i).iotype();
        status.digitalIoStatus[i].ioData = static_cast<uint8_t>(io.digitaliostatus(i).iodata());
    }
    const int analog = std::min(2, io.aidata_size());
    for (int i = 0; i < analog; ++i) {
        status.aiData[i] = static_cast<float>(io.aidata(i));
    }
    // The controller reports the tool's error state through the envelope, not the field.
    errorCode = msg->errorinfo().errorcode();
    status.errorStatus = static_cast<uint8_t>(errorCode);
    return true;
}

bool ProtoEncodeDecode::resolveResponse_ethernetDeviceName(const void* data, size_t length, std::string& name,
                                                           int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationEthernetDeviceNameResponse>(
        arena, data, length, {Sink::Stderr, "ERROR:resolveResponse_ethernetDeviceName Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    name = msg->name();
    errorCode = msg->errorinfo().errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_jointCommonData(const void* data, size_t length,
                                                        std::vector<mvr::JointCommonData>& jointData, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoJointCommonDataResponse>(
        arena, data, length, {Sink::Stderr, "ERROR:resolveRequest_jointCommonData Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    for (const pbm::ProtoJointCommonData& entry : msg->jointcommondata()) {
        mvr::JointCommonData record{};
        ProtoJointCommonDataToRobotStruct(entry, record);
        jointData.push_back(record);
    }
    errorCode = msg->errorinfo().errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_intTypeValueVector(const void* data, size_t length, std::vector<int>& values,
                                                           int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationIntVectorResponse>(
        arena, data, length, {Sink::Stderr, "resolveRequest_intTypeValueVector Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    values.assign(msg->value().begin(), msg->value().end());
    errorCode = msg->errorinfo().errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_doubleTypeValueVector(const void* data, size_t length,
                                                              std::vector<double>& values, int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationDoubleVectorResponse>(
        arena, data, length, {Sink::Stderr, "resolveRequest_doubleTypeValueVector Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    values.assign(msg->value().begin(), msg->value().end());
    errorCode = msg->errorinfo().errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_SeamTracking(const void* data, size_t length, mvr::SeamTracking& seamTrack,
                                                     int& errorCode) {
    MessageArena arena;
    auto* msg = parseOrReport<pbc::ProtoSeamTrackResponse_t>(
        arena, data, length, {Sink::Stderr, "ERROR:resolveResponse_SeamTracking Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    ProtoSeamTrackToSeamTrack(msg->seamtrack(), seamTrack);
    errorCode = msg->errorinfo().errorcode();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_robotEvent(const void* data, size_t length, mvr::RobotEventInfo& event) {
    MessageArena arena;
    auto* msg = parseOrReport<pbm::ProtoCommunicationRobotEvent>(
        arena, data, length, {Sink::Stderr, "ERROR:resolveResponse_robotEvent Parse fail."});
    if (msg == nullptr) {
        return false;
    }
    robotEventTypeConversion(*msg, event);
    return true;
}

bool ProtoEncodeDecode::resolveResponse_robotEndSpeed(const void* data, size_t length, double& endSpeed) {
    MessageArena arena;
    std::vector<int> ints;
    std::vector<bool> bools;
    int errorCode = 0;
    if (!parseGeneralData(arena, data, length, ints, bools, errorCode) || ints.empty()) {
        return false;
    }
    endSpeed = ints.front() / 1000.0;  // the controller reports mm/s
    return true;
}

bool ProtoEncodeDecode::resolveResponse_movepProgressNotify(const void* data, size_t length, int& progress) {
    MessageArena arena;
    std::vector<int> ints;
    std::vector<bool> bools;
    int errorCode = 0;
    return parseGeneralData(arena, data, length, ints, bools, errorCode) && firstEntry(ints, progress);
}

bool ProtoEncodeDecode::resolveResponse_robotWorkMode(const void* data, size_t length, mvr::RobotWorkMode& mode,
                                                      int& errorCode) {
    MessageArena arena;
    std::vector<int> ints;
    std::vector<bool> bools;
    if (!parseGeneralData(arena, data, length, ints, bools, errorCode) || ints.empty()) {
        return false;
    }
    mode = static_cast<mvr::RobotWorkMode>(ints.front());
    return true;
}

bool ProtoEncodeDecode::resolveResponse_robotState(const void* data, size_t length, mvr::RobotState& state,
                                                   int& errorCode) {
    MessageArena arena;
    std::vector<int> ints;
    std::vector<bool> bools;
    if (!parseGeneralData(arena, data, length, ints, bools, errorCode) || ints.empty()) {
        return false;
    }
    state = static_cast<mvr::RobotState>(ints.front());
    return true;
}

bool ProtoEncodeDecode::resolveResponse_isRealRobotExist(const void* data, size_t length, bool& exist,
                                                         int& errorCode) {
    MessageArena arena;
    std::vector<int> ints;
    std::vector<bool> bools;
    return parseGeneralData(arena, data, length, ints, bools, errorCode) && firstEntry(bools, exist);
}
