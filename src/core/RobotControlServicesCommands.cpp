// Control and status commands of the control core that are one request each:
// settings sent in the check-send-result mode, queries decoded from the reply,
// and the single-point I/O queries.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

using Code = CommunicationMateType;
using ResolveFailure = RobotControlServices::ResolveFailure;

// Signature every reply decoder here must match: it returns true when the bytes parse into `out`,
// and it reports the controller's status through `errorCode`, which requestContent passes in as
// the server code.
template <typename T>
using Decoder = bool (*)(const void* data, size_t length, T& out, int& errorCode);

// Sends `code` without payload and decodes the reply with `decode`. The
// caller's record changes only when the reply decodes; decoders that fill part
// of their output before failing therefore never leave a half-written record.
template <typename T>
int requestDecoded(RobotControlServices& core, Code::CommunicationCommandType code, ResolveFailure onFailure,
                   Decoder<T> decode, T& out) {
    // Starting from a copy of the caller's record means a decoder that fills only some members
    // still sees the caller's values in the rest. If decoding fails, `out` is left exactly as it
    // was.
    T decoded = out;
    // No payload builder is given, so the request carries only the command code. A false return
    // from the lambda means the reply could not be decoded, and requestContent then handles the
    // failure with the message and code in `onFailure`.
    return core.requestContent(code, onFailure, [&](const void* data, size_t length, int& serverCode) {
        if (!decode(data, length, decoded, serverCode)) {
            return false;
        }
        // This is the only write to the caller's record, and it runs after a successful decode.
        // Moving is fine because `decoded` is not used again.
        out = std::move(decoded);
        return true;
    });
}

// Tool lines, digital levels and directions have only these values; a record
// member is 8 bits wide, so anything else would silently address another point.
bool isByte(int value) {
    // The range is 0 to 255, exactly what fits in a uint8_t member. For example, 256 would pass
    // through static_cast<uint8_t> as 0, so it is rejected here instead.
    return value >= 0 && value <= 0xFF;
}
// The four tool lines from TOOL_DIGITAL_IO_0 to TOOL_DIGITAL_IO_3 are the only addresses a tool
// digital request accepts. This check assumes their enum values are contiguous.
bool isToolLine(int addr) {
    return addr >= TOOL_DIGITAL_IO_0 && addr <= TOOL_DIGITAL_IO_3;
}
// Only the low and high levels are accepted. Any other IO_STATUS value is refused before a record
// is built.
bool isLevel(int status) {
    return status == IoStatusLow || status == IoStatusHigh;
}
// A tool line's direction must be either input or output. Any other ToolIOType is refused here.
bool isDirection(int type) {
    return type == ToolIoInput || type == ToolIoOutput;
}

// Each range check in this file ends here. The error is logged, no request is made, and
// RcBadParameter goes back to the caller.
int rejectParameter(const char* operation) {
    robotLog(RobotLogError, "sdk log: %s: parameter out of range, nothing sent.", operation);
    return RcBadParameter;
}

// The record type member of the single-record I/O requests. Always 0, as in the
// tool-power request, so the controller never sees an undefined value there.
constexpr uint8_t kSingleRecordIoType = 0;

// Builds one digital I/O record by narrowing all three fields to uint8_t. Callers run isByte,
// isToolLine, isLevel or isDirection first so that the casts never wrap.
RobotDiagnosisIODesc digitalRecord(int addr, int value, int type = kSingleRecordIoType) {
    return RobotDiagnosisIODesc{static_cast<uint8_t>(addr), static_cast<uint8_t>(value),
                                static_cast<uint8_t>(type)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings: one request in the check-send-result mode.
// ---------------------------------------------------------------------------

int RobotControlServices::setTcpParamService(const RobotTcpParam& param) {
    // requestStatus takes the command code, the log line for a failed payload build, and a builder
    // lambda. The lambda captures `param` by reference and fills the outgoing buffer with the
    // encoded TCP parameters.
    return requestStatus(
        Code::CommunicationType_SetRobotTcpParam, "sdk log: Make setTcpParam protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_tcpParam(out, param); });
}

// Sends the tool dynamics parameters. The flow and failure handling are the same as for
// setTcpParamService.
int RobotControlServices::setToolDynamicsParamService(const ToolDynamicsParam& param) {
    return requestStatus(
        Code::CommunicationType_SetToolDynamicsParam,
        "sdk log: Make RobotCmd_setToolDynamicsParam protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_setToolDynamicsParam(out, param); });
}

// The work mode enum is passed unchanged to the encoder, and no range check is made here.
int RobotControlServices::setRobotWorkModeService(RobotWorkMode mode) {
    return requestStatus(
        Code::CommunicationType_SetRobotMode, "sdk log: Make RobotCmd_setRobotMode protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_setRobotWorkMode(out, mode); });
}

// Encodes one control command. The reply only reports a status, so nothing else is returned.
int RobotControlServices::robotControlService(RobotControlCommand command) {
    return requestStatus(
        Code::CommunicationType_RobotControl, "sdk log: Make RobotCmd_robotControl protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_robotControl(out, command); });
}

// A single boolean selects power on or off, and the encoder turns it into the request payload.
int RobotControlServices::armPowerControlService(bool powerOn) {
    return requestStatus(
        Code::CommunicationType_SetRobotPowerStatus, "sdk log: Make armPowerControl request failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_setRobotPowerStatus(out, powerOn); });
}

// This command has no payload, so it uses the check-send-result helper that sends only the code.
int RobotControlServices::rootReleaseBrake() {
    return requestServiceOnlyCheckSendResultMode(Code::CommunicationType_SetRobotReleaseBrake);
}

// An info line is logged before sending, so the call shows up in the log even if the request then
// fails.
int RobotControlServices::collisionRecover() {
    robotLog(RobotLogInfo, "sdk log:user call collisionRecover");
    return requestServiceOnlyCheckSendResultMode(Code::CommunicationType_CollisionRecover);
}

// This request is also payload-free, and its result is the status from the check-send-result
// exchange.
int RobotControlServices::setRobotAtOriginPoseService() {
    return requestServiceOnlyCheckSendResultMode(Code::CommunicationType_SetRobotAtOriginPose);
}

// Joint offsets are encoded as one request. Whatever status the controller returns is passed back
// unchanged.
int RobotControlServices::setRobotJointOffsetService(const RobotJointOffset& offset) {
    return requestStatus(Code::CommunicationType_RobotSetJointOffset,
                         "sdk log: Make setRobotJointOffset protobuf content failed.", [&](ProtoBuffer& out) {
                             return ProtoEncodeDecode::getRequest_robotRobotJointOffsetData(out, offset);
                         });
}

// The whole safety configuration travels in one request. Reading it back uses
// getRobotSafetyConfig.
int RobotControlServices::setRobotSafetyConfig(const RobotSafetyConfig& config) {
    return requestStatus(
        Code::CommunicationType_SetRobotSafetyConfig,
        "sdk log: Make setRobotSafetyConfig protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_setSafetyConfig(out, config); });
}

// This is the shared sender for the safety-I/O commands. `code` picks the operation, and `params`
// is encoded as a list of ints.
int RobotControlServices::safeIoAboutCommunication(CommandType code, const std::vector<int>& params) {
    return requestStatus(
        code, "sdk log: Make safeIoAboutCommunication request failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_safeIoParamAbout(out, params); });
}

int RobotControlServices::setRobotOrpePause(uint8_t value) {
    // The byte is widened to int and sent as a one-element parameter list. The same holds for the
    // other single-value safety-I/O setters.
    return safeIoAboutCommunication(Code::CommunicationType_SafetyIoAbout_setRobotOrpePause, {value});
}

int RobotControlServices::setRobotOrpeStop(uint8_t value) {
    return safeIoAboutCommunication(Code::CommunicationType_SafetyIoAbout_setRobotOrpeStop, {value});
}

int RobotControlServices::setRobotOrpeError(const uint8_t* values, int count) {
    // A negative count is rejected, and so is a null pointer with a positive count. A null pointer
    // with count 0 is allowed and sends an empty list.
    if (count < 0 || (values == nullptr && count > 0)) {
        return rejectParameter("setRobotOrpeError");
    }
    // Copies `count` bytes from `values`, widening each one to int. For example, {1, 0, 2} becomes
    // the int list {1, 0, 2}.
    std::vector<int> params(values, values + count);
    return safeIoAboutCommunication(Code::CommunicationType_SafetyIoAbout_setRobotOrpeError, params);
}

int RobotControlServices::clearSystemEmergencyStop(uint8_t value) {
    return safeIoAboutCommunication(Code::CommunicationType_SafetyIoAbout_clearSystemEmergencyStop, {value});
}

int RobotControlServices::clearReducedModeError(uint8_t value) {
    return safeIoAboutCommunication(Code::CommunicationType_SafetyIoAbout_clearReducedModeError, {value});
}

int RobotControlServices::robotSafetyguardResetSucc(uint8_t value) {
    return safeIoAboutCommunication(Code::CommunicationType_SafetyIoAbout_robotSafetyguardResetSucc, {value});
}

int RobotControlServices::startupOfflineExcitTrajService(const char* trackFile, Robot_Dyn_identify_traj type,
                                                         int subtype) {
    // Only the file pointer is checked. `type` and `subtype` go to the encoder unchecked.
    if (trackFile == nullptr) {
        return rejectParameter("startupOfflineExcitTrajService");
    }
    // The file name, trajectory type and subtype are encoded together in one request.
    return requestStatus(
        Code::CommunicationType_StartupOfflineExcitTraj,
        "sdk log: Make getRequest_startupOfflineExcitTraj request failed.", [&](ProtoBuffer& out) {
            return ProtoEncodeDecode::getRequest_startupOfflineExcitTraj(out, trackFile, type, subtype);
        });
}

int RobotControlServices::updateRobotBoardFirmwareService(update_board_firmware_cmd command,
                                                          const void* content, uint16_t length) {
    // A null `content` is allowed only with length 0. Because `length` is uint16_t, one call
    // carries at most 65535 bytes.
    if (content == nullptr && length > 0) {
        return rejectParameter("updateRobotBoardFirmwareService");
    }
    // The firmware command and the raw content bytes are encoded into a single request. The reply
    // only reports a status.
    return requestStatus(
        Code::CommunicationType_UpdateRobotBoardFirmware,
        "sdk log: Make RobotCmd_updateRobotBoardFirmware request failed.", [&](ProtoBuffer& out) {
            return ProtoEncodeDecode::getRequest_firmwareUpgrade(out, command, content, length);
        });
}

// This is the shared sender for the setters that encode a list of digital I/O records. The caller
// provides the command code and the log line for a failed payload build.
int RobotControlServices::sendDigitalIoRecords(CommandType code,
                                               const std::vector<RobotDiagnosisIODesc>& records,
                                               const char* buildFailedLog) {
    // The records vector is captured by reference, so it must live until requestStatus returns.
    // Every caller here passes a temporary or a local that satisfies this.
    return requestStatus(code, buildFailedLog, [&](ProtoBuffer& out) {
        return ProtoEncodeDecode::getRequest_robotDiagnosisIOData(out, records);
    });
}

int RobotControlServices::setToolDigitalIOTypeService(ToolDigitalIOAddr addr, ToolIOType type) {
    // The address and the direction are both checked before anything is built. For example, an
    // address past TOOL_DIGITAL_IO_3 never reaches the controller.
    if (!isToolLine(addr) || !isDirection(type)) {
        return rejectParameter("setToolDigitalIOTypeService");
    }
    // The direction travels in the record's value member. The type member keeps its default of
    // kSingleRecordIoType.
    return sendDigitalIoRecords(Code::CommunicationType_SetToolDigitalIOType, {digitalRecord(addr, type)},
                                "sdk log: Make RobotCmd_setToolDigitalIOType protobuf content failed.");
}

int RobotControlServices::setToolDigitalIOStatusService(ToolDigitalIOAddr addr, IO_STATUS status) {
    // Both the tool line and the level must be valid, or nothing is sent.
    if (!isToolLine(addr) || !isLevel(status)) {
        return rejectParameter("setToolDigitalIOStatusService");
    }
    // This is one record with the tool line as address and the level as value.
    return sendDigitalIoRecords(Code::CommunicationType_SetToolDigitalIOStatus, {digitalRecord(addr, status)},
                                "sdk log: Make RobotCmd_setToolDigitalIOStatus protobuf content failed.");
}

int RobotControlServices::setInterfaceBoardDOStatusService(int addr, IO_STATUS status) {
    // Interface board outputs are addressed by any byte from 0 to 255. Only the low and high
    // levels are accepted.
    if (!isByte(addr) || !isLevel(status)) {
        return rejectParameter("setInterfaceBoardDOStatusService");
    }
    // One record is sent, with the board output address and the requested level.
    return sendDigitalIoRecords(
        Code::CommunicationType_SetInterfaceBoardOneDOStatus, {digitalRecord(addr, status)},
        "sdk log: Make RobotCmd_setInterfaceBoardOneDOStatus protobuf content failed.");
}

int RobotControlServices::setToolPowerVoltageTypeService(ToolPowerType type) {
    // The power type has to fit the record's 8-bit value member, or it is rejected.
    if (!isByte(type)) {
        return rejectParameter("setToolPowerVoltageTypeService");
    }
    // The power type always travels at address 0, with the type member set explicitly to 0.
    return sendDigitalIoRecords(Code::CommunicationType_SetToolPowerVoltageType, {digitalRecord(0, type, 0)},
                                "sdk log: Make RobotCmd_SetToolPowerVoltageType protobuf content failed.");
}

int RobotControlServices::setToolPowerTypeAndDigitalIOTypeService(ToolPowerType type, ToolIOType io0,
                                                                  ToolIOType io1, ToolIOType io2,
                                                                  ToolIOType io3) {
    // All five arguments are validated before any record is built, so a single bad direction stops
    // the whole request.
    if (!isByte(type) || !isDirection(io0) || !isDirection(io1) || !isDirection(io2) || !isDirection(io3)) {
        return rejectParameter("setToolPowerTypeAndDigitalIOTypeService");
    }
    // The power selector travels first, at address 0, then the four directions;
    // each record carries its number both as value and as type.
    const std::vector<RobotDiagnosisIODesc> records = {
        digitalRecord(0, type, type), digitalRecord(0, io0, io0), digitalRecord(1, io1, io1),
        digitalRecord(2, io2, io2),   digitalRecord(3, io3, io3),
    };
    // The five records go out in one request, in the order built above.
    return sendDigitalIoRecords(Code::CommunicationType_SetToolPowerTypeAndDigitalIOType, records,
                                "sdk log: Make RobotCmd_SetToolPowerVoltageType protobuf content failed.");
}

int RobotControlServices::setInterfaceBoardAOStatusService(int addr, double value) {
    // Only the address is checked. The analog value itself is not range-limited here.
    if (!isByte(addr)) {
        return rejectParameter("setInterfaceBoardAOStatusService");
    }
    // The double value is narrowed to float to fit the analog record. The type member is 0, as in
    // the digital single-record requests.
    const std::vector<RobotAnalogIODesc> records = {
        RobotAnalogIODesc{static_cast<uint8_t>(addr), static_cast<float>(value), kSingleRecordIoType}};
    // The one analog record is encoded with the analog I/O encoder and sent in check-send-result
    // mode.
    return requestStatus(
        Code::CommunicationType_SetInterfaceBoardOneAOStatus,
        "sdk log: Make setInterfaceBoardAOStatus protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_robotAnalogIOData(out, records); });
}

// This is the shared sender for commands whose payload is a plain list of ints, kept in the given
// order.
int RobotControlServices::sendIntValues(CommandType code, const std::vector<int>& values,
                                        const char* buildFailedLog) {
    return requestStatus(code, buildFailedLog, [&](ProtoBuffer& out) {
        return ProtoEncodeDecode::getRequest_intTypeValueVector(out, values);
    });
}

int RobotControlServices::setEnableForceTeachWhenProjectIsRunning(bool enable) {
    // The flag is sent as a one-element int list, with 1 for enable and 0 for disable.
    return sendIntValues(Code::CommunicationType_setEnableForceTeachWhenProjectIsRunning, {enable ? 1 : 0},
                         "sdk log: Make setEnableForceTeachWhenProjectIsRunning protobuf content failed.");
}

// The value is passed through unchecked as a single int.
int RobotControlServices::jointSaveDataFlashService(int value) {
    return sendIntValues(Code::CommunicationType_jointSaveDataFlash, {value},
                         "sdk log: Make jointSaveDataFlashService protobuf content failed.");
}

// The three ints are sent in argument order as one list.
int RobotControlServices::setJointParamService(int first, int second, int third) {
    return sendIntValues(Code::CommunicationType_setJointParam, {first, second, third},
                         "sdk log: Make setJointParamService protobuf content failed.");
}

// ---------------------------------------------------------------------------
// Queries: one request in the get-response-content mode, decoded on return.
// ---------------------------------------------------------------------------

int RobotControlServices::getTcpParamService(RobotTcpParam& param) {
    // This query has no payload. If the reply cannot be decoded, the log line is written,
    // RcCreateRequestFailed is returned, and `param` is left untouched.
    return requestDecoded(*this, Code::CommunicationType_GetRobotTcpParam,
                          {"sdk log: Resolve tcpParam response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_tcpParam, param);
}

// Reads the tool dynamics parameters with the same copy-then-commit decoding as the other record
// queries.
int RobotControlServices::getToolDynamicsParamService(ToolDynamicsParam& param) {
    return requestDecoded(*this, Code::CommunicationType_GetToolDynamicsParam,
                          {"sdk log: Resolve toolDynamicsParam response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_getToolDynamicsParam, param);
}

int RobotControlServices::getRobotCollisionCurrentService(RobotCollisionCurrent& collision) {
    // Unlike the TCP and tool-dynamics queries, a reply that cannot be decoded here is reported as
    // RcResolveResponseFailed.
    return requestDecoded(*this, Code::CommunicationType_GetRobotCollisionCurrent,
                          {"sdk log: Resolve devInfo RobotCollisionCurrent failed.", RcResolveResponseFailed},
                          &ProtoEncodeDecode::resolveResponse_collisionCurrent, collision);
}

// On success the decoded work mode replaces `mode`. On failure `mode` keeps its previous value.
int RobotControlServices::getRobotWorkModeService(RobotWorkMode& mode) {
    return requestDecoded(*this, Code::CommunicationType_GetRobotMode,
                          {"sdk log: Resolve robotWorkMode response failed.", RcResolveResponseFailed},
                          &ProtoEncodeDecode::resolveResponse_robotWorkMode, mode);
}

// The device information record is updated only when the reply decodes.
int RobotControlServices::getRobotDevInfoService(RobotDevInfo& devInfo) {
    return requestDecoded(*this, Code::CommunicationType_GetDeviceInfo,
                          {"sdk log: Resolve devInfo response failed.", RcResolveResponseFailed},
                          &ProtoEncodeDecode::resolveResponse_devInfo, devInfo);
}

// Like the other queries, the gravity component record changes only on a successful decode.
int RobotControlServices::getRobotGravityComponent(RobotGravityComponent& gravity) {
    return requestDecoded(*this, Code::CommunicationType_GetRobotGravityComponent,
                          {"sdk log: Resolve gravityComponent response failed.", RcResolveResponseFailed},
                          &ProtoEncodeDecode::resolveResponse_gravityComponent, gravity);
}

int RobotControlServices::getRobotJointStatus(JointStatus* jointStatus, int count) {
    // A null array is accepted only when count is 0 or negative, since then nothing can be
    // written.
    if (jointStatus == nullptr && count > 0) {
        return rejectParameter("getRobotJointStatus");
    }
    // The decoder writes the records only once the reply has parsed.
    return requestContent(Code::CommunicationType_GetRobotJointStatus,
                          {"sdk log: Resolve jointStatus response failed.", RcResolveResponseFailed},
                          [&](const void* data, size_t length, int& serverCode) {
                              // A negative count is clamped to 0 before it is passed as the
                              // capacity. For example, count -3 gives the decoder room for 0
                              // entries.
                              return ProtoEncodeDecode::resolveResponse_jointStatus(
                                  data, length, jointStatus, std::max(count, 0), serverCode);
                          });
}

// Reads the joint angles as a JointParam record, using copy-then-commit decoding.
int RobotControlServices::getCurrentJointAngle(JointParam& joints) {
    return requestDecoded(*this, Code::CommunicationType_GetRobotJointAngle,
                          {"sdk log: Resolve jointAngle response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_jointAngle, joints);
}

// This uses a different command code from getCurrentJointAngle but the same jointAngle decoder, so
// both replies are read in the same layout.
int RobotControlServices::getJointAngleFromController(JointParam& joints) {
    return requestDecoded(*this, Code::CommunicationType_getJointAngleFromController,
                          {"sdk log: Resolve jointAngle response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_jointAngle, joints);
}

int RobotControlServices::getCorrectedWaypoint(const movri_robot_namespace::wayPoint_S& in,
                                               movri_robot_namespace::wayPoint_S& out) {
    // `decoded` starts as a copy of `out`, so `out` is not touched until the reply decodes. This
    // is the same rule requestDecoded follows, applied here to a query that also carries a
    // payload.
    movri_robot_namespace::wayPoint_S decoded = out;
    // This requestContent overload first builds a payload from the input waypoint. The
    // build-failure log and the decode-failure pair are separate arguments.
    return requestContent(
        Code::CommunicationType_getCorrectedWaypoint, "sdk log: Make waypoint protobuf content failed.",
        [&](ProtoBuffer& payload) { return ProtoEncodeDecode::getRequest_roadpoint(payload, in); },
        {"sdk log: Resolve waypoint response failed.", RcResolveResponseFailed},
        [&](const void* data, size_t length, int& serverCode) {
            if (!ProtoEncodeDecode::resolveResponse_waypoint(data, length, decoded, serverCode)) {
                return false;
            }
            // The corrected waypoint is committed only after the decoder succeeds.
            out = decoded;
            return true;
        });
}

// Reads one boolean from the reply. `exist` keeps its prior value if decoding fails.
int RobotControlServices::getIsRealRobotExist(bool& exist) {
    return requestDecoded(*this, Code::CommunicationType_GetIsRealRobotExist,
                          {"sdk log: Resolve isRobotExist response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_isRealRobotExist, exist);
}

// The diagnosis record is replaced as a whole, and only when the reply decodes.
int RobotControlServices::getRobotDiagnosisInfo(RobotDiagnosis& diagnosis) {
    return requestDecoded(*this, Code::CommunicationType_GetRobotDiagnosis,
                          {"sdk log: Resolve DiagnosisInfo response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo, diagnosis);
}

// Reads the current robot state into `state`, using copy-then-commit decoding.
int RobotControlServices::getRobotCurrentStateService(RobotState& state) {
    return requestDecoded(*this, Code::CommunicationType_GetRobotCurrentState,
                          {"sdk log: Resolve RobotCurrentState response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotState, state);
}

int RobotControlServices::getRobotSafetyConfig(RobotSafetyConfig& config) {
    // This is the read counterpart of setRobotSafetyConfig, decoded into the caller's record on
    // success.
    return requestDecoded(*this, Code::CommunicationType_GetRobotSafetyConfig,
                          {"sdk log: Resolve SafetyConfig response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_safetyConfig, config);
}

int RobotControlServices::getOrpeSafetyStatus(OrpeSafetyStatus& status) {
    // The safety status record is updated only on a successful decode.
    return requestDecoded(*this, Code::CommunicationType_GetOrpeSafetyStatus,
                          {"sdk log: Resolve SafetyStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_safetyStatus, status);
}

int RobotControlServices::getInterfaceBoardAllDIStatusService(std::vector<RobotDiagnosisIODesc>& status) {
    // The caller's vector is copied first. On success it is replaced by the decoded list of all
    // interface board digital inputs.
    return requestDecoded(*this, Code::CommunicationType_GetInterfaceBoardAllDIData,
                          {"sdk log: Resolve BoardAllDIStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData, status);
}

int RobotControlServices::getInterfaceBoardAllDOStatusService(std::vector<RobotDiagnosisIODesc>& status) {
    // The digital output list uses the same record type and decoder as the input list, with a
    // different command code.
    return requestDecoded(*this, Code::CommunicationType_GetInterfaceBoardAllDOData,
                          {"sdk log: Resolve BoardAllDOStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData, status);
}

int RobotControlServices::getInterfaceBoardAllAIStatusService(std::vector<RobotAnalogIODesc>& status) {
    // Analog inputs are decoded into RobotAnalogIODesc records, which hold float values.
    return requestDecoded(*this, Code::CommunicationType_GetInterfaceBoardAllAIData,
                          {"sdk log: Resolve BoardAllAIStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotAnalogIOData, status);
}

int RobotControlServices::getInterfaceBoardAllAOStatusService(std::vector<RobotAnalogIODesc>& status) {
    // Reads all analog outputs with the analog decoder. The vector keeps its old contents if
    // decoding fails.
    return requestDecoded(
        *this, Code::CommunicationType_GetInterfaceBoardAllAOData,
        {"sdk log: Send get BoardAllAOStatus and wait response failed.", RcCreateRequestFailed},
        &ProtoEncodeDecode::resolveResponse_robotAnalogIOData, status);
}

int RobotControlServices::getToolAllDigitalIOStatusService(std::vector<RobotDiagnosisIODesc>& status) {
    // The tool's digital lines come back as diagnosis I/O records, decoded with the same decoder
    // as the board digital lists.
    return requestDecoded(*this, Code::CommunicationType_GetToolAllDigitalIOStatus,
                          {"sdk log: Resolve ToolAllDigitalIOStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData, status);
}

int RobotControlServices::getToolAllAIStatusService(std::vector<RobotAnalogIODesc>& status) {
    // The tool analog inputs use the shared analog record decoder.
    return requestDecoded(*this, Code::CommunicationType_GetToolAllAIStatus,
                          {"sdk log: Resolve ToolAllAIStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotAnalogIOData, status);
}

int RobotControlServices::getToolAllIOStatusService(RobotToolAllIOStatus& status) {
    // The combined tool I/O status has its own decoder and record type.
    return requestDecoded(*this, Code::CommunicationType_GetToolAllIoStatus,
                          {"sdk log: Resolve toolAllIOStatus response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_robotToolIoStatus, status);
}

int RobotControlServices::getBoardFirmwareUpdateResultService(bool& succeeded) {
    // The reply is decoded with the same decoder as getIsRealRobotExist, so it is read as a single
    // boolean.
    return requestDecoded(
        *this, Code::CommunicationType_FirmwareUpdateResult,
        {"sdk log: Resolve BoardFirmwareUpdateResult response failed.", RcCreateRequestFailed},
        &ProtoEncodeDecode::resolveResponse_isRealRobotExist, succeeded);
}

int RobotControlServices::getRobotEthernetDeviceNameService(std::string& name) {
    // The device name is decoded as a string and assigned only when the reply parses.
    return requestDecoded(*this, Code::CommunicationType_GetRobotEthernetDeviceName,
                          {"sdk log: Resolve EthernetDeviceName response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_ethernetDeviceName, name);
}

int RobotControlServices::getServerVersionInfoService(std::string& version) {
    // The version string is read with the same string decoder as the ethernet device name.
    return requestDecoded(*this, Code::CommunicationType_getServerVersionInfo,
                          {"sdk log: Resolve ServerVersionInfo response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_ethernetDeviceName, version);
}

int RobotControlServices::getDynIdentifyResultsService(std::vector<int>& results) {
    // The identification results come back as an int vector, which replaces `results` on success.
    return requestDecoded(*this, Code::CommunicationType_GetDynIdentifyResults,
                          {"sdk log: Resolve DynIdentify response failed.", RcCreateRequestFailed},
                          &ProtoEncodeDecode::resolveResponse_getDynIdentifyResults, results);
}

int RobotControlServices::getJointCommonData(JointCommonData* jointData, int count) {
    // As in getRobotJointStatus, a null array is allowed only when nothing would be written to it.
    if (jointData == nullptr && count > 0) {
        return rejectParameter("getJointCommonData");
    }
    return requestContent(
        Code::CommunicationType_getJointCommonData,
        {"sdk log: Resolve jointCommonData response failed.", RcCreateRequestFailed},
        [&](const void* data, size_t length, int& serverCode) {
            // The reply is decoded into a local vector first, so a failed decode writes nothing to
            // the caller's array.
            std::vector<JointCommonData> decoded;
            if (!ProtoEncodeDecode::resolveResponse_jointCommonData(data, length, decoded, serverCode)) {
                return false;
            }
            // Copies the smaller of the decoded count and the caller's capacity. For example, 6
            // decoded with count 4 copies 4, and count -1 copies 0. Entries past the copied count
            // keep their old contents.
            const size_t copied = std::min(decoded.size(), static_cast<size_t>(std::max(count, 0)));
            // copy_n writes `copied` elements starting at `jointData`. The caller must provide at
            // least `count` entries.
            std::copy_n(decoded.begin(), copied, jointData);
            return true;
        });
}

// ---------------------------------------------------------------------------
// Single-point I/O queries: one record (address, value 0) out, the first
// returned record's value back.
// ---------------------------------------------------------------------------

namespace {

// The request goes out even if its payload cannot be built. The value is
// written only for a reply that reports success; such a reply without any
// record counts as undecodable, since there is no value to hand back.
template <typename Record, typename Value, typename Build, typename Decode>
int requestSinglePoint(RobotControlServices& core, Code::CommunicationCommandType code, int addr,
                       const char* failLog, Build build, Decode decode, Value& value) {
    // The address must fit the record's 8-bit address member, or the query is refused without
    // being sent.
    if (!isByte(addr)) {
        return rejectParameter("single-point I/O query");
    }
    // The payload is built locally, then moved into the request so that requestContent owns it.
    ProtoBuffer payload;
    // The query is a single record with the requested address, value 0 and type
    // kSingleRecordIoType.
    const std::vector<Record> query = {Record{static_cast<uint8_t>(addr), 0, kSingleRecordIoType}};
    build(payload, query);
    // This overload takes a ready payload. Decode failures are logged with `failLog` and reported
    // as RcCreateRequestFailed.
    return core.requestContent(code, std::move(payload), {failLog, RcCreateRequestFailed},
                               [&](const void* data, size_t length, int& serverCode) {
                                   // Records are decoded into a fresh local vector, so each reply
                                   // starts with an empty list.
                                   std::vector<Record> records;
                                   if (!decode(data, length, records, serverCode)) {
                                       return false;
                                   }
                                   // When the controller reports an error, the lambda still
                                   // returns true and leaves `value` unchanged.
                                   if (serverCode != 0) {
                                       return true;  // the mapped status is the result
                                   }
                                   if (records.empty()) {
                                       return false;
                                   }
                                   // Only the first record is used, and its value is converted to
                                   // the caller's type: uint8_t to int for digital queries, float
                                   // to double for analog ones.
                                   value = static_cast<Value>(records.front().value);
                                   return true;
                               });
}

}  // namespace

// A digital single-point query. `code` selects which board or tool point is read, and the value
// arrives as an int.
int RobotControlServices::getRobotDigitalIOStatusService(CommandType code, int addr, int& value) {
    return requestSinglePoint<RobotDiagnosisIODesc>(
        *this, code, addr, "sdk log: Resolve DiagnosisIO response failed.",
        &ProtoEncodeDecode::getRequest_robotDiagnosisIOData,
        &ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData, value);
}

// The analog counterpart of the digital query, returning the first record's float value as a
// double.
int RobotControlServices::getRobotAnalogIOStatusService(CommandType code, int addr, double& value) {
    return requestSinglePoint<RobotAnalogIODesc>(
        *this, code, addr, "sdk log: Resolve AnalogIO response failed.",
        &ProtoEncodeDecode::getRequest_robotAnalogIOData,
        &ProtoEncodeDecode::resolveResponse_robotAnalogIOData, value);
}

namespace {

// Runs a digital query and hands its value on as `T` only on success.
template <typename T, typename Query>
int typedQuery(Query query, T& out) {
    // The local starts at 0 so the query always has a defined int to write into.
    int value = 0;
    const int result = query(value);
    if (result == RcSuccess) {
        // `out` is converted and written only when the query returns RcSuccess. Any other result
        // leaves the caller's value as it was.
        out = static_cast<T>(value);
    }
    return result;
}

}  // namespace

// Reads one board digital input through the digital query and hands its int value back as
// IO_STATUS.
int RobotControlServices::getInterfaceBoardDIStatusService(int addr, IO_STATUS& status) {
    return typedQuery(
        [&](int& v) {
            return getRobotDigitalIOStatusService(Code::CommunicationType_GetInterfaceBoardOneDIStatus, addr,
                                                  v);
        },
        status);
}

// Same path as the input query, but with the single-DO command code.
int RobotControlServices::getInterfaceBoardDOStatusService(int addr, IO_STATUS& status) {
    return typedQuery(
        [&](int& v) {
            return getRobotDigitalIOStatusService(Code::CommunicationType_GetInterfaceBoardOneDOStatus, addr,
                                                  v);
        },
        status);
}

// The tool power type is read from address 0, the same address the setter writes it to.
int RobotControlServices::getToolPowerVoltageTypeService(ToolPowerType& type) {
    return typedQuery(
        [&](int& v) {
            return getRobotDigitalIOStatusService(Code::CommunicationType_GetToolPowerVoltageType, 0, v);
        },
        type);
}

// The reading goes through the digital query, whose value is an int that is then converted to
// double. For example, a returned 24 becomes 24.0, so the result is always a whole number.
int RobotControlServices::getToolPowerVoltageStatusService(double& voltage) {
    return typedQuery(
        [&](int& v) {
            return getRobotDigitalIOStatusService(Code::CommunicationType_GetToolPowerVoltage, 0, v);
        },
        voltage);
}

// Passes straight through to the analog single-point query with the single-AI command code.
int RobotControlServices::getInterfaceBoardAIStatusService(int addr, double& value) {
    return getRobotAnalogIOStatusService(Code::CommunicationType_GetInterfaceBoardOneAIStatus, addr, value);
}

// Same as the AI query, but reading one board analog output.
int RobotControlServices::getInterfaceBoardAOStatusService(int addr, double& value) {
    return getRobotAnalogIOStatusService(Code::CommunicationType_GetInterfaceBoardOneAOStatus, addr, value);
}

}  // namespace verivovarov7::detail
