#pragma once

// Payload codec: turns the SDK records into the controller's protocol-buffer
// messages and back. Stateless; every operation is static.
//
// Request builders (getRequest_..., getResponse_FtSensorCalibResult,
// getResponse_Wrench) fill a fresh message and serialise it into `out`, a
// buffer of exactly the encoded size; on failure `out` is left empty, the
// failure is reported as a line on stderr/stdout or in the SDK log (level 3),
// and false is returned. Response decoders (resolveResponse_...) only read the
// bytes they are given; they return false when the payload cannot be used and
// report the controller's status code through `errorCode` where the reply has
// one (callers map it with getErrCodeByServerResponse). Decoders that return
// false leave their outputs untouched unless noted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ProtoBuffer.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"

// Generated message classes (robotcommon.pb.h and friends); only the codec's
// sources include the generated headers.
namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google
namespace movri {
namespace robot {
namespace common {
class ProtoRoadPoint;
class joint_cart_U;
class cartesianOri_U;
class RobotMoveProfile;
class RobotMove;
class ProtoJointStatus;
class ProtoRobotSafetyConfig;
class ProtoOrpeSafetyStatus;
class ToolParam;
class ProtoSeamTrack_t;
class RobotCommonResponse;
}  // namespace common
namespace communication {
class RobotTcpParam;
class RobotDiagnosis;
class RobotGravityComponent;
class RobotCollisionCurrent;
class ProtoCommunicationRobotEvent;
class OurRobotDevInfo;
class ProtoRobotDiagnosisIODesc;
class ProtoRobotAnalogIODesc;
class ProtoJointCommonData;
class ProtoCommunicationGeneralData;
}  // namespace communication
}  // namespace robot
}  // namespace movri
namespace peripheral {
class ProtoWrench;
class ProtoFtSensorCalibResult;
class ProtoFtSensorCalibParam;
}  // namespace peripheral

namespace verivovarov7::detail {

class ProtoEncodeDecode {
public:
    ProtoEncodeDecode() = default;

    // ======================= Record <-> message conversions =======================
    // To a message: sets the required fields and appends to the repeated ones of a
    // freshly constructed message. From a message: missing sub-messages read as zeros.

    // Waypoint -> road point; the position travels twice (Pos entry and positionVector).
    static bool roadPointTypeConversion(const movri_robot_namespace::wayPoint_S& from,
                                        movri::robot::common::ProtoRoadPoint& to);
    // Road point -> waypoint. Position from position[0], else from positionVector[0..2],
    // else left unchanged; orientation always copied; joints copied only when exactly six.
    // True when the position was found and there were six joints.
    static bool roadPointTypeConversion(const movri::robot::common::ProtoRoadPoint& from,
                                        movri_robot_namespace::wayPoint_S& to);

    // Six doubles to jointPara (cartPara unused) / zero-fill, then the first min(6, n) entries.
    static bool jointCartUTypeConversion(const joint_cart_U& from, movri::robot::common::joint_cart_U& to);
    static bool jointCartUTypeConversion(const movri::robot::common::joint_cart_U& from, joint_cart_U& to);

    // Quaternion to one orientation entry plus quaternionVector / back, where the
    // first min(4, n) vector entries win over orientation[0].
    static bool cartesianOriUTypeConversion(const cartesian_Ori_U& from,
                                            movri::robot::common::cartesianOri_U& to);
    static bool cartesianOriUTypeConversion(const movri::robot::common::cartesianOri_U& from,
                                            cartesian_Ori_U& to);

    // Whether moveMode, subMoveMode and teachMode are values the wire accepts.
    static bool isMoveProfileEncodable(const RobotMoveProfile& profile);
    // Profile record -> message; jerkAccRatio is not sent. An enum member the wire does
    // not know is left unset, so serialising the message fails instead of sending it.
    static void MovriRobotMoveProfileType2ProtoType(const RobotMoveProfile& from,
                                                    movri::robot::common::RobotMoveProfile& to);
    // Profile message -> record; relativePosition is copied only when it holds three entries.
    static void ProtoRobotMoveProfileType2MovriType(const movri::robot::common::RobotMoveProfile& from,
                                                    RobotMoveProfile& to);

    // Profile and waypoints -> RobotMove.
    static bool RobotMovePatamTypeConversion(const RobotMoveProfile& profile,
                                             const std::vector<movri_robot_namespace::wayPoint_S>& waypoints,
                                             movri::robot::common::RobotMove& to);
    // RobotMove -> profile and waypoints (emptied first; every road point appended
    // whatever its conversion reports). Always true.
    static bool RobotMovePatamTypeConversion(const movri::robot::common::RobotMove& from,
                                             RobotMoveProfile& profile,
                                             std::vector<movri_robot_namespace::wayPoint_S>& waypoints);

    static bool robotTcpParamTypeConversion(const RobotTcpParam& from,
                                            movri::robot::communication::RobotTcpParam& to);
    static bool robotTcpParamTypeConversion(const movri::robot::communication::RobotTcpParam& from,
                                            RobotTcpParam& to);

    static bool jointStatusTypeConversion(const movri_robot_namespace::JointStatus& from,
                                          movri::robot::common::ProtoJointStatus& to);
    // jointErrorNum keeps its low 16 bits.
    static bool jointStatusTypeConversion(const movri::robot::common::ProtoJointStatus& from,
                                          movri_robot_namespace::JointStatus& to);

    static bool robotDiagnosisTypeConversionToProto(const movri_robot_namespace::RobotDiagnosis& from,
                                                    movri::robot::communication::RobotDiagnosis& to);
    static bool robotDiagnosisTypeConversionToStruct(const movri::robot::communication::RobotDiagnosis& from,
                                                     movri_robot_namespace::RobotDiagnosis& to);

    static bool robotGravityComponentTypeConversion(const movri_robot_namespace::RobotGravityComponent& from,
                                                    movri::robot::communication::RobotGravityComponent& to);
    static bool robotGravityComponentTypeConversion(const movri::robot::communication::RobotGravityComponent& from,
                                                    movri_robot_namespace::RobotGravityComponent& to);

    // Only collisionClass travels; jointCollisionCurrent is neither sent nor read.
    static bool robotCollisionCurrentTypeConversion(const RobotCollisionCurrent& from,
                                                    movri::robot::communication::RobotCollisionCurrent& to);
    static bool robotCollisionCurrentTypeConversion(const movri::robot::communication::RobotCollisionCurrent& from,
                                                    RobotCollisionCurrent& to);

    // Six joint speeds always sent; the first min(6, n) read back.
    static bool RobotSafetyConfigTypeConversion(const movri_robot_namespace::RobotSafetyConfig& from,
                                                movri::robot::common::ProtoRobotSafetyConfig& to);
    static bool RobotSafetyConfigTypeConversion(const movri::robot::common::ProtoRobotSafetyConfig& from,
                                                movri_robot_namespace::RobotSafetyConfig& to);

    // All 16 orpeError entries sent; the first min(16, n) read back.
    static bool OrpeSafetyStatusTypeConversion(const movri_robot_namespace::OrpeSafetyStatus& from,
                                               movri::robot::common::ProtoOrpeSafetyStatus& to);
    static bool OrpeSafetyStatusTypeConversion(const movri::robot::common::ProtoOrpeSafetyStatus& from,
                                               movri_robot_namespace::OrpeSafetyStatus& to);

    // Entry 0 of toolDynamicsParam / toolKinematicsParam; false when the list is empty.
    static bool toolParamTypeConversion(const movri::robot::common::ToolParam& from,
                                        movri_robot_namespace::ToolDynamicsParam& to);
    static bool toolParamTypeConversion(const movri::robot::common::ToolParam& from,
                                        movri_robot_namespace::ToolInEndDesc& to);
    // Clears the whole message, then appends one toolDynamicsParam (errorInfo is the caller's).
    static bool toolParamTypeConversion(const movri_robot_namespace::ToolDynamicsParam& from,
                                        movri::robot::common::ToolParam& to);
    // Appends one toolKinematicsParam; touches nothing else.
    static bool toolParamTypeConversion(const movri_robot_namespace::ToolInEndDesc& from,
                                        movri::robot::common::ToolParam& to);

    static void robotEventTypeConversion(const movri_robot_namespace::RobotEventInfo& from,
                                         movri::robot::communication::ProtoCommunicationRobotEvent& to);
    static void robotEventTypeConversion(const movri::robot::communication::ProtoCommunicationRobotEvent& from,
                                         movri_robot_namespace::RobotEventInfo& to);

    // Zero-fills the record, then copies type and the texts cut to their limits,
    // and at most 8 joint versions and 8 product ids.
    static void RobotDevInfoTypeConversion(const movri::robot::communication::OurRobotDevInfo& from,
                                           movri_robot_namespace::RobotDevInfo& to);

    static bool RobotDiagnosisIODescTypeConversion(const movri_robot_namespace::RobotDiagnosisIODesc& from,
                                                   movri::robot::communication::ProtoRobotDiagnosisIODesc& to);
    static bool RobotDiagnosisIODescTypeConversion(const movri::robot::communication::ProtoRobotDiagnosisIODesc& from,
                                                   movri_robot_namespace::RobotDiagnosisIODesc& to);
    static bool RobotAnalogIODescTypeConversion(const movri_robot_namespace::RobotAnalogIODesc& from,
                                                movri::robot::communication::ProtoRobotAnalogIODesc& to);
    static bool RobotAnalogIODescTypeConversion(const movri::robot::communication::ProtoRobotAnalogIODesc& from,
                                                movri_robot_namespace::RobotAnalogIODesc& to);

    // Flags travel as 1/0 and read back as "greater than 0"; waypoints through the
    // road point conversion (its result ignored when reading).
    static bool SeamTrackToProtoSeamTrack(const movri_robot_namespace::SeamTracking& from,
                                          movri::robot::common::ProtoSeamTrack_t& to);
    static bool ProtoSeamTrackToSeamTrack(const movri::robot::common::ProtoSeamTrack_t& from,
                                          movri_robot_namespace::SeamTracking& to);

    static bool ProtoJointCommonDataToRobotStruct(const movri::robot::communication::ProtoJointCommonData& from,
                                                  movri_robot_namespace::JointCommonData& to);

    // Reading needs three force and three torque entries; a shorter wrench is
    // rejected (false, record untouched).
    static bool WrenchToProtoWrench(const WrenchParam& from, peripheral::ProtoWrench& to);
    static bool ProtoWrenchToWrench(const peripheral::ProtoWrench& from, WrenchParam& to);

    // Reading needs a complete wrench, three centroid and two angle entries;
    // anything shorter is rejected (false, record untouched).
    static bool FtSensorCalResultToProtoType(const FtSensorCalResult& from,
                                             peripheral::ProtoFtSensorCalibResult& to);
    static bool ProtoFtSensorCalResultToRobotType(const peripheral::ProtoFtSensorCalibResult& from,
                                                  FtSensorCalResult& to);

    // Three joint sets then three wrenches, from arrays of three; false for a null array.
    static bool FtSensorCalibParamToProtoType(const movri_robot_namespace::JointParam* jointParams,
                                              const WrenchParam* wrenches,
                                              peripheral::ProtoFtSensorCalibParam& to);

    // General-purpose message: type 1, property1 = ints, property2 = bools.
    static bool makeProtoCommunicationGeneralData(movri::robot::communication::ProtoCommunicationGeneralData& msg,
                                                  const std::vector<int>& ints, const std::vector<bool>& bools);
    // Fills both sequences (emptied first); errorCode from errorInfo[0] when present,
    // otherwise left as the caller preset it.
    static void resolveProtoCommunicationGeneralData(
        const movri::robot::communication::ProtoCommunicationGeneralData& msg, std::vector<int>& ints,
        std::vector<bool>& bools, int& errorCode);

    // Status envelope: errorCode = code, errorMsg = text up to its first NUL. Null: no-op.
    static void ProtoRobotCommonResponseInit(movri::robot::common::RobotCommonResponse* response, int code,
                                             const std::string& text);

    // Serialises any complete message into a new buffer of exactly its size. On
    // failure `out` is empty and " Serialize fail." is logged at level 3.
    static bool ProtobufDataSerializeToArray(const google::protobuf::MessageLite& msg, ProtoBuffer& out);
    // As above for the general-purpose message; failures go to stderr.
    static bool ProtoCommunicationGeneralDataMessageSerialize(
        const movri::robot::communication::ProtoCommunicationGeneralData& msg, ProtoBuffer& out);
    // Decodes the general-purpose message; failures go to stderr.
    static bool ProtoCommunicationGeneralDataMessageParse(
        const void* data, size_t length, movri::robot::communication::ProtoCommunicationGeneralData& msg);

    // =============================== Request builders ===============================
    // Each fills `out` with the encoded payload and returns true, or leaves `out`
    // empty and returns false. "General data" is the general-purpose message with
    // type 1 and the named property1 (int) / property2 (bool) values.

    static bool getRequest_login(ProtoBuffer& out, const std::string& userName, const std::string& passwd);
    static bool getRequest_roadpoint(ProtoBuffer& out, const movri_robot_namespace::wayPoint_S& waypoint);
    static bool getRequest_tcpParam(ProtoBuffer& out, const RobotTcpParam& tcpParam);
    // Carries an errorInfo with code 0 and an empty message.
    static bool getRequest_setToolDynamicsParam(ProtoBuffer& out,
                                                const movri_robot_namespace::ToolDynamicsParam& tool);
    static bool getRequest_setToolKinematicsParam(ProtoBuffer& out,
                                                  const movri_robot_namespace::ToolInEndDesc& tool);
    static bool getRequest_startupOfflineExcitTraj(ProtoBuffer& out, const std::string& trackFile, int type,
                                                   int subtype);
    static bool getRequest_robotControl(ProtoBuffer& out, movri_robot_namespace::RobotControlCommand command);
    static bool getRequest_setRobotPowerStatus(ProtoBuffer& out, bool on);
    static bool getRequest_setRobotWorkMode(ProtoBuffer& out, movri_robot_namespace::RobotWorkMode mode);
    static bool getRequest_robotMoveControl(ProtoBuffer& out, movri_robot_namespace::RobotMoveControlCommand command);
    static bool getRequest_setRobotBoardMaxAcc(ProtoBuffer& out, int maxAcc);
    static bool getRequest_setRobotCollision(ProtoBuffer& out, int collisionClass);
    static bool getRequest_robotStartup(ProtoBuffer& out, const RobotTcpParam& tcpParam, uint8_t collisionClass,
                                       bool readPose, bool staticCollisionDetect, int maxAcc);
    // Carries an errorInfo with code 0 and an empty message.
    static bool getRequest_setSafetyConfig(ProtoBuffer& out,
                                           const movri_robot_namespace::RobotSafetyConfig& safetyConfig);
    static bool getRequest_safeIoParamAbout(ProtoBuffer& out, const std::vector<int>& params);
    // False (nothing encoded) when a profile enum member is not a wire value.
    static bool getRequest_robotMove(ProtoBuffer& out, const RobotMoveProfile& profile,
                                     const std::vector<movri_robot_namespace::wayPoint_S>& waypoints);
    // Teach move with three calibration points given as tool-end waypoints.
    static bool getRequest_robotTeachMove(ProtoBuffer& out, const RobotMoveProfile& profile,
                                          const CoordCalibrateByToolEndPoint& frame);
    // The arm's forward kinematics, handed in by the caller: the codec stands
    // below the kinematics layer, which uses its records.
    using ForwardKinematics = int (*)(const double* q, int count, movri_robot_namespace::wayPoint_S& out);
    // Teach move with three joint sets (turned into waypoints by `fk`) and the
    // tool used for touching; false (nothing encoded) when an angle is not finite.
    static bool getRequest_robotTeachMove(ProtoBuffer& out, const RobotMoveProfile& profile,
                                          const movri_robot_namespace::CoordCalibrateByJointAngleAndTool& frame,
                                          ForwardKinematics fk);
    // Sends exactly `length` bytes of `content` (NUL bytes included); false for a
    // negative length or null content with a positive length.
    static bool getRequest_firmwareUpgrade(ProtoBuffer& out, int command, const void* content, int length);
    static bool getRequest_robotDiagnosisIOData(ProtoBuffer& out,
                                                const std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& io);
    static bool getRequest_robotAnalogIOData(ProtoBuffer& out,
                                             const std::vector<movri_robot_namespace::RobotAnalogIODesc>& io);
    static bool getRequest_robotRobotJointOffsetData(ProtoBuffer& out,
                                                     const movri_robot_namespace::RobotJointOffset& offset);
    static bool getRequest_intTypeValueVector(ProtoBuffer& out, const std::vector<int>& values);
    static bool getRequest_doubleTypeValueVector(ProtoBuffer& out, const std::vector<double>& values);
    static bool getRequest_ConveyorTrackValuePoint(ProtoBuffer& out, const movri_robot_namespace::Pos& position,
                                                   const movri_robot_namespace::Ori& ori, int timestamp);
    static bool getRequest_SeamTracking(ProtoBuffer& out, const movri_robot_namespace::SeamTracking& seamTrack);
    // jointParams and wrenches point to arrays of three.
    static bool getRequest_FtSensorCalibParam(ProtoBuffer& out, const movri_robot_namespace::JointParam* jointParams,
                                              const WrenchParam* wrenches);
    static bool getResponse_FtSensorCalibResult(ProtoBuffer& out, const FtSensorCalResult& result, int code,
                                                const std::string& message);
    static bool getResponse_Wrench(ProtoBuffer& out, const WrenchParam& wrench, int code, const std::string& message);

    // Encodes an event into the caller's buffer. `length` carries the capacity in and
    // the encoded size out. False with `length` unchanged when the event does not fit;
    // false with `length` 0 when encoding fails.
    static bool getResponse_Event(void* buffer, int& length, const movri_robot_namespace::RobotEventInfo& event);

    // =============================== Response decoders ===============================
    // Each decodes `length` bytes at `data`. Replies with a required status envelope
    // always report errorCode and convert their content only when it is 0; such a
    // reply whose content list is then empty is a decode failure.

    static bool resolveResponse_commonFormat(const void* data, size_t length,
                                             CommunicationCommonResultResponse& result);
    // As resolveResponse_commonFormat, but a payload of another shape is no
    // failure worth a line: readers of recorded frames try it on every reply.
    static bool resolveResponse_commonFormatQuietly(const void* data, size_t length,
                                                    CommunicationCommonResultResponse& result);
    // The angles are copied whenever the reply parses; true only when it carries a status.
    static bool resolveResponse_jointAngle(const void* data, size_t length,
                                           movri_robot_namespace::JointParam& joints, int& errorCode);
    // The waypoint is converted whenever the reply parses; true only when it carries a status.
    static bool resolveResponse_waypoint(const void* data, size_t length,
                                         movri_robot_namespace::wayPoint_S& waypoint, int& errorCode);
    // Fills at most `capacity` records of `jointStatus`; errorCode only when a status is present.
    static bool resolveResponse_jointStatus(const void* data, size_t length,
                                            movri_robot_namespace::JointStatus* jointStatus, int capacity,
                                            int& errorCode);
    // errorCode is 0 unless the reply carries a status.
    static bool resolveResponse_robotDiagnosisInfo(const void* data, size_t length,
                                                   movri_robot_namespace::RobotDiagnosis& diagnosis, int& errorCode);
    static bool resolveResponse_robotDiagnosis(const void* data, size_t length,
                                               movri_robot_namespace::RobotDiagnosis& diagnosis);
    // These three need a status entry; a reply without one is a decode failure.
    static bool resolveResponse_robotDiagnosisIOData(const void* data, size_t length,
                                                     std::vector<movri_robot_namespace::RobotDiagnosisIODesc>& io,
                                                     int& errorCode);
    static bool resolveResponse_robotAnalogIOData(const void* data, size_t length,
                                                  std::vector<movri_robot_namespace::RobotAnalogIODesc>& io,
                                                  int& errorCode);
    // The sequence is replaced only when errorCode is 0.
    static bool resolveResponse_getDynIdentifyResults(const void* data, size_t length, std::vector<int>& params,
                                                      int& errorCode);
    static bool resolveResponse_tcpParam(const void* data, size_t length, RobotTcpParam& tcpParam, int& errorCode);
    static bool resolveResponse_gravityComponent(const void* data, size_t length,
                                                 movri_robot_namespace::RobotGravityComponent& gravity,
                                                 int& errorCode);
    static bool resolveResponse_collisionCurrent(const void* data, size_t length, RobotCollisionCurrent& collision,
                                                 int& errorCode);
    static bool resolveResponse_devInfo(const void* data, size_t length, movri_robot_namespace::RobotDevInfo& devInfo,
                                        int& errorCode);
    static bool resolveResponse_safetyConfig(const void* data, size_t length,
                                             movri_robot_namespace::RobotSafetyConfig& safetyConfig, int& errorCode);
    static bool resolveResponse_safetyStatus(const void* data, size_t length,
                                             movri_robot_namespace::OrpeSafetyStatus& safetyStatus, int& errorCode);
    static bool resolveResponse_getToolDynamicsParam(const void* data, size_t length,
                                                     movri_robot_namespace::ToolDynamicsParam& tool, int& errorCode);
    static bool resolveResponse_getToolKinematicsParam(const void* data, size_t length,
                                                       movri_robot_namespace::ToolInEndDesc& tool, int& errorCode);
    static bool resolveResponse_DhParam(const void* data, size_t length, movri_robot_namespace::RobotType& robotType,
                                        movri_robot_namespace::RobotDhPara& dhPara, int& errorCode);
    static bool resolveResponse_moveControlResule(const void* data, size_t length,
                                                  call_robot_motion_func_result& result, int& errorCode);
    // A result with a short wrench, centroid or angle list is a decode failure.
    static bool resolveResponse_FtSensorCalibResult(const void* data, size_t length, FtSensorCalResult& result,
                                                    int& errorCode);
    // A wrench with fewer than three force or torque entries is a decode failure.
    static bool resolveResponse_Wrench(const void* data, size_t length, WrenchParam& wrench, int& errorCode);
    // Converted whatever the status says; errorStatus is the status code's low 8 bits.
    static bool resolveResponse_robotToolIoStatus(const void* data, size_t length, RobotToolAllIOStatus& status,
                                                  int& errorCode);
    static bool resolveResponse_ethernetDeviceName(const void* data, size_t length, std::string& name,
                                                   int& errorCode);
    // Appends one record per entry; the sequence is not emptied first.
    static bool resolveResponse_jointCommonData(const void* data, size_t length,
                                                std::vector<movri_robot_namespace::JointCommonData>& jointData,
                                                int& errorCode);
    static bool resolveResponse_intTypeValueVector(const void* data, size_t length, std::vector<int>& values,
                                                   int& errorCode);
    static bool resolveResponse_doubleTypeValueVector(const void* data, size_t length, std::vector<double>& values,
                                                      int& errorCode);
    static bool resolveResponse_SeamTracking(const void* data, size_t length,
                                             movri_robot_namespace::SeamTracking& seamTrack, int& errorCode);
    static bool resolveResponse_robotEvent(const void* data, size_t length,
                                           movri_robot_namespace::RobotEventInfo& event);

    // General-data replies: false when the named entry is missing.
    // End speed in m/s: property1[0] / 1000.
    static bool resolveResponse_robotEndSpeed(const void* data, size_t length, double& endSpeed);
    static bool resolveResponse_movepProgressNotify(const void* data, size_t length, int& progress);
    static bool resolveResponse_robotWorkMode(const void* data, size_t length, movri_robot_namespace::RobotWorkMode& mode,
                                              int& errorCode);
    static bool resolveResponse_robotState(const void* data, size_t length, movri_robot_namespace::RobotState& state,
                                           int& errorCode);
    // property2[0]; used for every yes/no query.
    static bool resolveResponse_isRealRobotExist(const void* data, size_t length, bool& exist, int& errorCode);
};

}  // namespace verivovarov7::detail
