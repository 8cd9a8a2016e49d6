// Response decoders of the payload codec: parse a reply, report the
// controller's status code and convert the content into SDK records.

#include <algorithm>

#include "protocol/JointStatusWireDecoder.h"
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
using proto_codec::Sink;

namespace {

// The parsed message, or null after reporting `failure`.
template <class Message>
const Message* parseOrReport(MessageArena& arena, const void* data, size_t length, const Failure& failure) {
    // The message comes from the caller's arena, and decodeReply uses the pointer only while that
    // arena is in scope.
    Message* msg = arena.create<Message>();
    if (proto_codec::parseFromBytes(data, length, *msg)) {
        return msg;
    }
    // Reporting here means every decoder built on decodeReply emits its text once per unparsable
    // reply, while the caller sees only null.
    proto_codec::report(failure);
    return nullptr;
}

// Parses a reply and hands it to `read`, which returns whether the reply could
// be used. A reply that does not parse is reported with `failureText` on
// standard error and gives false.
template <class Message, class Read>
bool decodeReply(const void* data, size_t length, const char* failureText, Read&& read) {
    // A fresh arena for each call: the parsed message lives only until `read` returns, so `read`
    // must copy everything it keeps into the output records.
    MessageArena arena;
    const Message* msg = parseOrReport<Message>(arena, data, length, {Sink::Stderr, failureText});
    // `read` runs only on a parsed message, so outputs stay untouched when parsing fails.
    return msg != nullptr && read(*msg);
}

// Status from the first entry of a reply's status list; false when the list is empty.
template <class Message>
bool firstStatus(const Message& msg, int& errorCode) {
    // An empty list leaves errorCode as the caller set it; callers differ in whether that is used,
    // ignored or treated as unusable.
    if (msg.errorinfo_size() == 0) {
        return false;
    }
    // Only entry 0 counts; later status entries are ignored.
    errorCode = msg.errorinfo(0).errorcode();
    return true;
}

// Replies of a status envelope and a list of numbers, taken whatever the status.
template <class Message, class T>
bool decodeValueList(const void* data, size_t length, const char* failureText, std::vector<T>& values,
                     int& errorCode) {
    return decodeReply<Message>(data, length, failureText, [&](const Message& msg) {
        // assign replaces earlier contents: a reply with values 3 and 5 leaves exactly {3, 5},
        // each converted to T.
        values.assign(msg.value().begin(), msg.value().end());
        // Here the status is a single envelope, and the result is true once parsed, so callers
        // must check errorCode before trusting the values.
        errorCode = msg.errorinfo().errorcode();
        return true;
    });
}

// Replies with a required status envelope and the content in entry 0 of a list:
// the status is always reported; the content is converted only for status 0, and
// a status-0 reply without an entry cannot be used.
template <class List, class Convert>
bool resolveEnvelopeEntry(const pbc::RobotCommonResponse& status, const List& list, int& errorCode,
                          Convert&& convert) {
    // Example: status 7 gives errorCode 7 and true with the output untouched; status 0 with an
    // empty list gives false; status 0 with entries gives convert's result on entry 0.
    errorCode = status.errorcode();
    if (errorCode != 0) {
        return true;
    }
    if (list.empty()) {
        return false;
    }
    return convert(list.Get(0));
}

// A reply of the resolveEnvelopeEntry shape; `listOf` picks the content list.
template <class Message, class ListOf, class Convert>
bool decodeEnvelopeEntry(const void* data, size_t length, const char* failureText, int& errorCode, ListOf&& listOf,
                         Convert&& convert) {
    return decodeReply<Message>(data, length, failureText, [&](const Message& msg) {
        // listOf returns a reference into msg, so the list is not copied; msg lives for this call
        // in decodeReply's arena.
        return resolveEnvelopeEntry(msg.errorinfo(), listOf(msg), errorCode, convert);
    });
}

// Tool replies: the status envelope, and the tool converted only for status 0.
template <class Tool>
bool decodeToolParam(const void* data, size_t length, const char* failureText, Tool& tool, int& errorCode) {
    return decodeReply<pbc::ToolParam>(data, length, failureText, [&](const pbc::ToolParam& msg) {
        errorCode = msg.errorinfo().errorcode();
        // A nonzero status short-circuits the conversion and returns true with `tool` untouched;
        // for status 0 the conversion's result decides.
        return errorCode != 0 || ProtoEncodeDecode::toolParamTypeConversion(msg, tool);
    });
}

// General-data replies: the first entry of the chosen sequence, false when it is empty.
template <class T>
bool firstEntry(const std::vector<T>& values, T& out) {
    if (values.empty()) {
        return false;
    }
    // For the vector<bool> of flags, front gives a proxy, and assigning it copies the flag's value
    // into `out`.
    out = values.front();
    return true;
}

// The int (property1) and flag (property2) lists of a general-data reply.
struct GeneralData {
    std::vector<int> ints;
    std::vector<bool> bools;
};

// Parsing does not go through parseOrReport, so no failure text of this file is reported here.
bool parseGeneralData(const void* data, size_t length, GeneralData& out, int& errorCode) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoCommunicationGeneralData>();
    if (!ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(data, length, *msg)) {
        return false;
    }
    // Once parsed the result is true even when both lists are empty; callers check the list they
    // need.
    ProtoEncodeDecode::resolveProtoCommunicationGeneralData(*msg, out.ints, out.bools, errorCode);
    return true;
}

// The first int of a general-data reply, as the record type `T`.
template <class T>
bool firstGeneralInt(const void* data, size_t length, T& out, int& errorCode) {
    GeneralData general;
    // errorCode may already have been written by the parse when an empty int list gives false.
    if (!parseGeneralData(data, length, general, errorCode) || general.ints.empty()) {
        return false;
    }
    // The cast lets T be an enumeration such as the work mode or robot state; the int is taken as
    // it stands.
    out = static_cast<T>(general.ints.front());
    return true;
}

// Digital and analog I/O replies share one shape: a status list and the points.
// Without a status the reply says nothing about whether the values are valid.
template <class Message, class Record, class Convert>
bool resolveIoPoints(const void* data, size_t length, const char* failureText, std::vector<Record>& io,
                     int& errorCode, Convert&& convert) {
    return decodeReply<Message>(data, length, failureText, [&](const Message& msg) {
        // Without a status the function returns before touching io, so io keeps its earlier
        // contents.
        if (msg.errorinfo_size() == 0) {
            return false;
        }
        // io is rebuilt to hold exactly the reply's points, in reply order.
        io.clear();
        for (const auto& desc : msg.iodesc()) {
            // Value-initialized so fields the conversion leaves unset are zero.
            Record record{};
            convert(desc, record);
            io.push_back(record);
        }
        // The list was checked above to be non-empty, so this always sets errorCode and gives
        // true.
        return firstStatus(msg, errorCode);
    });
}

}  // namespace

bool ProtoEncodeDecode::resolveResponse_commonFormat(const void* data, size_t length,
                                                     CommunicationCommonResultResponse& result) {
    return decodeReply<pbm::ProtoRobotCommonResponse>(
        data, length, "ERROR: resolveResponse_commonFormat Parse fail.", [&](const pbm::ProtoRobotCommonResponse& msg) {
            // Result fields are written only after a successful parse.
            result.errorCode = msg.errorcode();
            result.errorMsg = msg.errormsg();
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_commonFormatQuietly(const void* data, size_t length,
                                                            CommunicationCommonResultResponse& result) {
    MessageArena arena;
    auto* msg = arena.create<pbm::ProtoRobotCommonResponse>();
    // Unlike resolveResponse_commonFormat this bypasses decodeReply, so an unparsable reply
    // returns false without any report.
    if (!proto_codec::parseFromBytes(data, length, *msg)) {
        return false;
    }
    result.errorCode = msg->errorcode();
    result.errorMsg = msg->errormsg();
    return true;
}

bool ProtoEncodeDecode::resolveResponse_jointAngle(const void* data, size_t length, mvr::JointParam& joints,
                                                   int& errorCode) {
    return decodeReply<pbc::ProtoJointAngleResponse>(
        data, length, "resolveResponse_jointAngle Parse fail.", [&](const pbc::ProtoJointAngleResponse& msg) {
            const pbc::ProtoJointAngle& angle = msg.jointangle();
            // Exactly six joints; jointPos must hold at least six doubles, and it is written even
            // when a missing status then makes the result false.
            const double values[6] = {angle.joint1(), angle.joint2(), angle.joint3(),
                                      angle.joint4(), angle.joint5(), angle.joint6()};
            std::copy(std::begin(values), std::end(values), joints.jointPos);
            return firstStatus(msg, errorCode);
        });
}

bool ProtoEncodeDecode::resolveResponse_waypoint(const void* data, size_t length, mvr::wayPoint_S& waypoint,
                                                 int& errorCode) {
    return decodeReply<pbc::ProtoRoadPointResponse>(
        data, length, "resolveResponse_waypoint Parse fail.", [&](const pbc::ProtoRoadPointResponse& msg) {
            // The waypoint is converted before the status check, so a false result still leaves it
            // overwritten.
            roadPointTypeConversion(msg.waypoint(), waypoint);
            return firstStatus(msg, errorCode);
        });
}

bool ProtoEncodeDecode::resolveResponse_jointStatus(const void* data, size_t length, mvr::JointStatus* jointStatus,
                                                    int capacity, int& errorCode) {
    // The controller's plain encoding (every push of code 3) is read off the
    // wire; anything else is parsed by the message classes, as are all failures.
    JointStatusWireDecoder::Reply plain;
    // A null array passes capacity 0, so the decoder keeps no joints; copy_n relies on `kept`
    // staying within the capacity it was given.
    if (JointStatusWireDecoder::decode(data, length, jointStatus == nullptr ? 0 : capacity, plain)) {
        std::copy_n(plain.status, plain.kept, jointStatus);
        // Without a status in the plain encoding, errorCode keeps the caller's value.
        if (plain.hasStatus) {
            errorCode = plain.errorCode;
        }
        return true;
    }
    // Only replies the wire decoder rejects reach the message classes, so parse failures are
    // reported only on this path.
    return decodeReply<pbc::ProtoRobotAllJointStatusResponse>(
        data, length, "resolveResponse_jointStatus Parse fail.", [&](const pbc::ProtoRobotAllJointStatusResponse& msg) {
            // Example: capacity 6 with 8 joints in the reply converts 6; capacity 10 with 8
            // converts 8 and leaves the rest of the array as it was.
            const int count = jointStatus == nullptr ? 0 : std::min(capacity, msg.jointstatus_size());
            for (int i = 0; i < count; ++i) {
                jointStatusTypeConversion(msg.jointstatus(i), jointStatus[i]);
            }
            firstStatus(msg, errorCode);  // a reply without a status still carries the joints
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(const void* data, size_t length,
                                                           mvr::RobotDiagnosis& diagnosis, int& errorCode) {
    return decodeReply<pbm::ProtoCommunicationRobotDiagnosisInfo>(
        data, length, "resolveResponse_robotDiagnosisInfo Parse fail.",
        [&](const pbm::ProtoCommunicationRobotDiagnosisInfo& msg) {
            // Presetting 0 makes a reply without a status read as success.
            errorCode = 0;
            firstStatus(msg, errorCode);
            // With no diagnosis entry the record is left unchanged and the result is still true.
            if (msg.robotdiagnosis_size() > 0) {
                robotDiagnosisTypeConversionToStruct(msg.robotdiagnosis(0), diagnosis);
            }
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_robotDiagnosis(const void* data, size_t length,
                                                       mvr::RobotDiagnosis& diagnosis) {
    return decodeReply<pbm::RobotDiagnosis>(
        data, length, "resolveResponse_robotDiagnosis Parse fail.",
        [&](const pbm::RobotDiagnosis& msg) { return robotDiagnosisTypeConversionToStruct(msg, diagnosis); });
}

bool ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(const void* data, size_t length,
                                                             std::vector<mvr::RobotDiagnosisIODesc>& io,
                                                             int& errorCode) {
    return resolveIoPoints<pbm::ProtoCommunicationRobotDiagnosisIOData>(
        data, length, "ERROR:resolveRequest_robotDiagnosisIOData Parse fail.", io, errorCode,
        [](const pbm::ProtoRobotDiagnosisIODesc& desc, mvr::RobotDiagnosisIODesc& record) {
            RobotDiagnosisIODescTypeConversion(desc, record);
        });
}

bool ProtoEncodeDecode::resolveResponse_robotAnalogIOData(const void* data, size_t length,
                                                          std::vector<mvr::RobotAnalogIODesc>& io, int& errorCode) {
    return resolveIoPoints<pbm::ProtoCommunicationRobotAnalogIOData>(
        data, length, "ERROR:resolveRequest_robotAnalogIOData Parse fail.", io, errorCode,
        [](const pbm::ProtoRobotAnalogIODesc& desc, mvr::RobotAnalogIODesc& record) {
            RobotAnalogIODescTypeConversion(desc, record);
        });
}

bool ProtoEncodeDecode::resolveResponse_getDynIdentifyResults(const void* data, size_t length,
                                                              std::vector<int>& params, int& errorCode) {
    return decodeReply<pbm::ProtoCommunicationDynIdentifyResults>(
        data, length, "resolveResponse_getDynIdentifyResults Parse fail.",
        [&](const pbm::ProtoCommunicationDynIdentifyResults& msg) {
            // No status gives false with params untouched; a nonzero status gives true but still
            // leaves params untouched.
            if (!firstStatus(msg, errorCode)) {
                return false;
            }
            if (errorCode == 0) {
                // Only status 0 replaces params, whose earlier contents are discarded.
                params.assign(msg.param().begin(), msg.param().end());
            }
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_tcpParam(const void* data, size_t length, RobotTcpParam& tcpParam,
                                                 int& errorCode) {
    return decodeEnvelopeEntry<pbc::ProtoResponseRobotTcpParam>(
        data, length, "resolveResponse_tcpParam Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.tcpparam(); },
        [&](const pbm::RobotTcpParam& e) { return robotTcpParamTypeConversion(e, tcpParam); });
}

bool ProtoEncodeDecode::resolveResponse_gravityComponent(const void* data, size_t length,
                                                         mvr::RobotGravityComponent& gravity, int& errorCode) {
    return decodeEnvelopeEntry<pbc::ProtoResponseRobotGravityComponent>(
        data, length, "resolveResponse_gravityComponent Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.gravitycomponent(); },
        [&](const pbm::RobotGravityComponent& e) { return robotGravityComponentTypeConversion(e, gravity); });
}

bool ProtoEncodeDecode::resolveResponse_collisionCurrent(const void* data, size_t length,
                                                         RobotCollisionCurrent& collision, int& errorCode) {
    return decodeEnvelopeEntry<pbc::ProtoResponseRobotCollisionCurrent>(
        data, length, "resolveResponse_collisionCurrent Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.collisioncurrent(); },
        [&](const pbm::RobotCollisionCurrent& e) { return robotCollisionCurrentTypeConversion(e, collision); });
}

bool ProtoEncodeDecode::resolveResponse_devInfo(const void* data, size_t length, mvr::RobotDevInfo& devInfo,
                                                int& errorCode) {
    return decodeEnvelopeEntry<pbc::ProtoResponseRobotDevInfo>(
        data, length, "resolveResponse_devInfo Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.devinfo(); },
        [&](const pbm::OurRobotDevInfo& e) {
            // This conversion returns nothing, so status 0 with an entry always succeeds.
            RobotDevInfoTypeConversion(e, devInfo);
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_safetyConfig(const void* data, size_t length,
                                                     mvr::RobotSafetyConfig& safetyConfig, int& errorCode) {
    return decodeEnvelopeEntry<pbc::ProtoResponseRobotSafetyConfig>(
        data, length, "resolveResponse_safetyConfig Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.safetyconfig(); },
        [&](const pbc::ProtoRobotSafetyConfig& e) { return RobotSafetyConfigTypeConversion(e, safetyConfig); });
}

bool ProtoEncodeDecode::resolveResponse_safetyStatus(const void* data, size_t length,
                                                     mvr::OrpeSafetyStatus& safetyStatus, int& errorCode) {
    return decodeEnvelopeEntry<pbc::ProtoResponseOrpeSafetyStatus>(
        data, length, "resolveResponse_safetyStatus Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.safetystatus(); },
        [&](const pbc::ProtoOrpeSafetyStatus& e) { return OrpeSafetyStatusTypeConversion(e, safetyStatus); });
}

bool ProtoEncodeDecode::resolveResponse_getToolDynamicsParam(const void* data, size_t length,
                                                             mvr::ToolDynamicsParam& tool, int& errorCode) {
    return decodeToolParam(data, length, "resolveResponse_getToolDynamicsParam Parse fail.", tool, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_getToolKinematicsParam(const void* data, size_t length,
                                                               mvr::ToolInEndDesc& tool, int& errorCode) {
    return decodeToolParam(data, length, "resolveResponse_getToolKinematicsParam Parse fail.", tool, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_DhParam(const void* data, size_t length, mvr::RobotType& robotType,
                                                mvr::RobotDhPara& dhPara, int& errorCode) {
    return decodeReply<pbc::ProtoResponseRobotDhParam>(
        data, length, "resolveResponse_DhParam Parse fail.", [&](const pbc::ProtoResponseRobotDhParam& msg) {
            errorCode = msg.errorinfo().errorcode();
            // robotType and dhPara change only for status 0; any other status leaves them as they
            // were.
            if (errorCode == 0) {
                const pbc::DhParam& dh = msg.dhparam();
                robotType = static_cast<mvr::RobotType>(msg.robottype());
                // Aggregate initialization is positional, so a3, a4, d1, d2, d5, d6 must follow
                // RobotDhPara's member order.
                dhPara = {dh.a3(), dh.a4(), dh.d1(), dh.d2(), dh.d5(), dh.d6()};
            }
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_moveControlResule(const void* data, size_t length,
                                                          call_robot_motion_func_result& result, int& errorCode) {
    return decodeReply<pbc::ProtoRobotMoveFuncResult>(
        data, length, "resolveResponse_moveControlResule Parse fail.", [&](const pbc::ProtoRobotMoveFuncResult& msg) {
            errorCode = msg.errorinfo().errorcode();
            if (errorCode == 0) {
                // ret is written only for status 0; the result is true for every parsed reply.
                result.ret = msg.ret();
            }
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_FtSensorCalibResult(const void* data, size_t length, FtSensorCalResult& result,
                                                            int& errorCode) {
    return decodeEnvelopeEntry<peripheral::ProtoResponseFtSensorCalibResult>(
        data, length, "ERROR:resolveResponse_FtSensorCalibResult Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.ftsensorcalibresult(); },
        [&](const peripheral::ProtoFtSensorCalibResult& e) { return ProtoFtSensorCalResultToRobotType(e, result); });
}

bool ProtoEncodeDecode::resolveResponse_Wrench(const void* data, size_t length, WrenchParam& wrench, int& errorCode) {
    return decodeEnvelopeEntry<peripheral::ProtoResponseWrench>(
        data, length, "ERROR:resolveResponse_Wrench Parse fail.", errorCode,
        [](const auto& msg) -> const auto& { return msg.wrench(); },
        [&](const peripheral::ProtoWrench& e) { return ProtoWrenchToWrench(e, wrench); });
}

bool ProtoEncodeDecode::resolveResponse_robotToolIoStatus(const void* data, size_t length,
                                                          RobotToolAllIOStatus& status, int& errorCode) {
    return decodeReply<pbm::ProtoCommunicationToolAllIOStatusInfoResponse>(
        data, length, "resolveResponse_robotToolIoStatus Parse fail.",
        [&](const pbm::ProtoCommunicationToolAllIOStatusInfoResponse& msg) {
            const pbm::toolAllIOStatus& io = msg.tooliostatus();
            // Tool fields are filled before the status is read, so they change whatever the
            // status.
            status.powerType = io.powertype();
            status.systemVoltage = static_cast<float>(io.systemvoltage());
            status.systemTemperature = static_cast<float>(io.systemtemperature());
            // The record holds 4 digital and 2 analog slots; a reply with 6 digital entries fills
            // 4, one with 3 fills 3 and leaves slot 3 as it was.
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
            errorCode = msg.errorinfo().errorcode();
            // The status is narrowed to 8 bits: status 300 becomes 44.
            status.errorStatus = static_cast<uint8_t>(errorCode);
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_ethernetDeviceName(const void* data, size_t length, std::string& name,
                                                           int& errorCode) {
    return decodeReply<pbm::ProtoCommunicationEthernetDeviceNameResponse>(
        data, length, "ERROR:resolveResponse_ethernetDeviceName Parse fail.",
        [&](const pbm::ProtoCommunicationEthernetDeviceNameResponse& msg) {
            // Name and status are copied whatever the status.
            name = msg.name();
            errorCode = msg.errorinfo().errorcode();
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_jointCommonData(const void* data, size_t length,
                                                        std::vector<mvr::JointCommonData>& jointData, int& errorCode) {
    return decodeReply<pbm::ProtoJointCommonDataResponse>(
        data, length, "ERROR:resolveRequest_jointCommonData Parse fail.",
        [&](const pbm::ProtoJointCommonDataResponse& msg) {
            // Entries are appended, so anything already in jointData stays in front of them.
            for (const pbm::ProtoJointCommonData& entry : msg.jointcommondata()) {
                mvr::JointCommonData record{};
                ProtoJointCommonDataToRobotStruct(entry, record);
                jointData.push_back(record);
            }
            errorCode = msg.errorinfo().errorcode();
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_intTypeValueVector(const void* data, size_t length, std::vector<int>& values,
                                                           int& errorCode) {
    return decodeValueList<pbm::ProtoCommunicationIntVectorResponse>(
        data, length, "resolveRequest_intTypeValueVector Parse fail.", values, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_doubleTypeValueVector(const void* data, size_t length,
                                                              std::vector<double>& values, int& errorCode) {
    return decodeValueList<pbm::ProtoCommunicationDoubleVectorResponse>(
        data, length, "resolveRequest_doubleTypeValueVector Parse fail.", values, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_SeamTracking(const void* data, size_t length, mvr::SeamTracking& seamTrack,
                                                     int& errorCode) {
    return decodeReply<pbc::ProtoSeamTrackResponse_t>(
        data, length, "ERROR:resolveResponse_SeamTracking Parse fail.", [&](const pbc::ProtoSeamTrackResponse_t& msg) {
            // The seam record is converted whatever the status.
            ProtoSeamTrackToSeamTrack(msg.seamtrack(), seamTrack);
            errorCode = msg.errorinfo().errorcode();
            return true;
        });
}

bool ProtoEncodeDecode::resolveResponse_robotEvent(const void* data, size_t length, mvr::RobotEventInfo& event) {
    return decodeReply<pbm::ProtoCommunicationRobotEvent>(data, length, "ERROR:resolveResponse_robotEvent Parse fail.",
                                                          [&](const pbm::ProtoCommunicationRobotEvent& msg) {
                                                              // Event replies carry no status; every parsed reply
                                                              // gives true.
                                                              robotEventTypeConversion(msg, event);
                                                              return true;
                                                          });
}

bool ProtoEncodeDecode::resolveResponse_robotEndSpeed(const void* data, size_t length, double& endSpeed) {
    int millimetresPerSecond = 0;  // the controller reports mm/s
    int errorCode = 0;
    // The status is read into a local and dropped; only the speed is returned.
    if (!firstGeneralInt(data, length, millimetresPerSecond, errorCode)) {
        return false;
    }
    // Example: 250 mm/s becomes 0.25 m/s.
    endSpeed = millimetresPerSecond / 1000.0;
    return true;
}

bool ProtoEncodeDecode::resolveResponse_movepProgressNotify(const void* data, size_t length, int& progress) {
    int errorCode = 0;
    // progress is the first int as sent, and the status is dropped.
    return firstGeneralInt(data, length, progress, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_robotWorkMode(const void* data, size_t length, mvr::RobotWorkMode& mode,
                                                      int& errorCode) {
    return firstGeneralInt(data, length, mode, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_robotState(const void* data, size_t length, mvr::RobotState& state,
                                                   int& errorCode) {
    return firstGeneralInt(data, length, state, errorCode);
}

bool ProtoEncodeDecode::resolveResponse_isRealRobotExist(const void* data, size_t length, bool& exist,
                                                         int& errorCode) {
    GeneralData general;
    // The flag list (property2) supplies the answer; false when the reply does not parse or
    // carries no flag.
    return parseGeneralData(data, length, general, errorCode) && firstEntry(general.bools, exist);
}

}  // namespace verivovarov7::detail
