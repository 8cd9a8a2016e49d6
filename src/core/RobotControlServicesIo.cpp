// I/O commands of the control core: the interface board's and the tool's
// digital and analog points, the tool's line directions and supply.

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"

using namespace movri_robot_namespace;

namespace {

using Mate = CommunicationMateType;
using CommandType = RobotControlServices::CommandType;

// Record members are single bytes: addresses and values keep their low byte.
RobotDiagnosisIODesc digitalRecord(int addr, int value, int type) {
    // Each argument is cut to its low byte, so addr 257 becomes 1 and a value of -1 becomes 255.
    return {static_cast<uint8_t>(addr), static_cast<uint8_t>(value), static_cast<uint8_t>(type)};
}

// Wraps a list of digital records into one status-only request. requestStatus gets the lambda that
// encodes the records and the message for a payload that cannot be built.
int sendDigitalRecords(RobotControlServices& core, CommandType code,
                       const std::vector<RobotDiagnosisIODesc>& records, const char* buildFailedLog) {
    return core.requestStatus(code, buildFailedLog, [&](ProtoBuffer& out) {
        return ProtoEncodeDecode::getRequest_robotDiagnosisIOData(out, records);
    });
}

// Requests a whole digital list with no payload. The response decoder fills status and reports the
// server's code through serverCode.
int readDigitalList(RobotControlServices& core, CommandType code, std::vector<RobotDiagnosisIODesc>& status,
                    const char* resolveFailedLog) {
    return core.requestContent(code, {resolveFailedLog, RcCreateRequestFailed},
                               [&](const void* data, size_t length, int& serverCode) {
                                   return ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(data, length, status,
                                                                                                  serverCode);
                               });
}

// Same as readDigitalList for analog points, decoding into analog records instead.
int readAnalogList(RobotControlServices& core, CommandType code, std::vector<RobotAnalogIODesc>& status,
                   const char* resolveFailedLog) {
    return core.requestContent(code, {resolveFailedLog, RcCreateRequestFailed},
                               [&](const void* data, size_t length, int& serverCode) {
                                   return ProtoEncodeDecode::resolveResponse_robotAnalogIOData(data, length, status,
                                                                                               serverCode);
                               });
}

// Asks about one digital point by sending a single record holding the address's low byte with
// value and type 0. The answer is decoded into records, and the callers below use only its first
// entry.
int queryDigitalPoint(RobotControlServices& core, CommandType code, int addr,
                      std::vector<RobotDiagnosisIODesc>& records) {
    // A payload that cannot be built is not fatal: the query then goes out without one.
    ProtoBuffer payload;
    ProtoEncodeDecode::getRequest_robotDiagnosisIOData(payload, {digitalRecord(addr, 0, 0)});
    return core.requestContent(code, std::move(payload),
                               {"sdk log: Resolve DiagnosisIO response failed.", RcCreateRequestFailed},
                               [&](const void* data, size_t length, int& serverCode) {
                                   return ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(data, length,
                                                                                                  records, serverCode);
                               });
}

}  // namespace

// One record: the address's low byte, the status as value, and type 0.
int RobotControlServices::setInterfaceBoardDOStatusService(int addr, IO_STATUS status) {
    return sendDigitalRecords(*this, Mate::CommunicationType_SetInterfaceBoardOneDOStatus,
                              {digitalRecord(addr, status, 0)},
                              "sdk log: Make RobotCmd_setInterfaceBoardOneDOStatus protobuf content failed.");
}

// The analog record carries the address's low byte, the value narrowed from double to float, and 0
// as its third member.
int RobotControlServices::setInterfaceBoardAOStatusService(int addr, double value) {
    const std::vector<RobotAnalogIODesc> records = {
        {static_cast<uint8_t>(addr), static_cast<float>(value), 0}};
    return requestStatus(Mate::CommunicationType_SetInterfaceBoardOneAOStatus,
                         "sdk log: Make setInterfaceBoardAOStatus protobuf content failed.",
                         [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_robotAnalogIOData(out, records); });
}

// Address 0 with the power type as value; the type byte stays 0.
int RobotControlServices::setToolPowerVoltageTypeService(ToolPowerType powerType) {
    return sendDigitalRecords(*this, Mate::CommunicationType_SetToolPowerVoltageType,
                              {digitalRecord(0, powerType, 0)},
                              "sdk log: Make RobotCmd_SetToolPowerVoltageType protobuf content failed.");
}

// Five records go out in this order: the supply at address 0, then lines io0 to io3 at addresses 0
// to 3. Each record repeats its value in the type byte.
int RobotControlServices::setToolPowerTypeAndDigitalIOTypeService(ToolPowerType powerType, ToolIOType io0,
                                                                  ToolIOType io1, ToolIOType io2, ToolIOType io3) {
    return sendDigitalRecords(*this, Mate::CommunicationType_SetToolPowerTypeAndDigitalIOType,
                              {digitalRecord(0, powerType, powerType), digitalRecord(0, io0, io0),
                               digitalRecord(1, io1, io1), digitalRecord(2, io2, io2), digitalRecord(3, io3, io3)},
                              "sdk log: Make RobotCmd_SetToolPowerVoltageType protobuf content failed.");
}

int RobotControlServices::setToolDigitalIOTypeService(ToolDigitalIOAddr addr, ToolIOType type) {
    // The address enum is cut to a byte like any other address.
    return sendDigitalRecords(*this, Mate::CommunicationType_SetToolDigitalIOType, {digitalRecord(addr, type, 0)},
                              "sdk log: Make RobotCmd_SetToolDigitalIOType protobuf content failed.");
}

int RobotControlServices::setToolDigitalIOStatusService(ToolDigitalIOAddr addr, IO_STATUS status) {
    return sendDigitalRecords(*this, Mate::CommunicationType_SetToolDigitalIOStatus, {digitalRecord(addr, status, 0)},
                              "sdk log: Make RobotCmd_setToolDigitalIOStatus protobuf content failed.");
}

// Each list read here sends no payload and differs from the others only in command code and
// resolve message.
int RobotControlServices::getInterfaceBoardAllDIStatusService(std::vector<RobotDiagnosisIODesc>& status) {
    return readDigitalList(*this, Mate::CommunicationType_GetInterfaceBoardAllDIData, status,
                           "sdk log: Resolve BoardAllDIStatus response failed.");
}

int RobotControlServices::getInterfaceBoardAllDOStatusService(std::vector<RobotDiagnosisIODesc>& status) {
    return readDigitalList(*this, Mate::CommunicationType_GetInterfaceBoardAllDOData, status,
                           "sdk log: Resolve BoardAllDOStatus response failed.");
}

int RobotControlServices::getInterfaceBoardAllAIStatusService(std::vector<RobotAnalogIODesc>& status) {
    return readAnalogList(*this, Mate::CommunicationType_GetInterfaceBoardAllAIData, status,
                          "sdk log: Resolve BoardAllAIStatus response failed.");
}

int RobotControlServices::getInterfaceBoardAllAOStatusService(std::vector<RobotAnalogIODesc>& status) {
    return readAnalogList(*this, Mate::CommunicationType_GetInterfaceBoardAllAOData, status,
                          "sdk log: Send get BoardAllAOStatus and wait response failed.");
}

int RobotControlServices::getToolAllDigitalIOStatusService(std::vector<RobotDiagnosisIODesc>& status) {
    return readDigitalList(*this, Mate::CommunicationType_GetToolAllDigitalIOStatus, status,
                           "sdk log: Resolve ToolAllDigitalIOStatus response failed.");
}

int RobotControlServices::getToolAllAIStatusService(std::vector<RobotAnalogIODesc>& status) {
    return readAnalogList(*this, Mate::CommunicationType_GetToolAllAIStatus, status,
                          "sdk log: Resolve ToolAllAIStatus response failed.");
}

// value changes only on success and only when the answer holds a record, taking the first record's
// one-byte value. An empty answer still returns RcSuccess with value unchanged.
int RobotControlServices::getRobotDigitalIOStatusService(CommandType code, int addr, int& value) {
    std::vector<RobotDiagnosisIODesc> records;
    const int result = queryDigitalPoint(*this, code, addr, records);
    if (result == RcSuccess && !records.empty()) {
        value = records.front().value;
    }
    return result;
}

int RobotControlServices::getRobotAnalogIOStatusService(CommandType code, int addr, double& value) {
    ProtoBuffer payload;
    // As with the digital query, the build's result is ignored, and only the address's low byte
    // goes into the record.
    ProtoEncodeDecode::getRequest_robotAnalogIOData(payload, {{static_cast<uint8_t>(addr), 0.0f, 0}});
    return requestContent(code, std::move(payload),
                          {"sdk log: Resolve AnalogIO response failed.", RcCreateRequestFailed},
                          [&](const void* data, size_t length, int& serverCode) {
                              // The records live only inside the decode callback; only the first
                              // value is copied out.
                              std::vector<RobotAnalogIODesc> records;
                              if (!ProtoEncodeDecode::resolveResponse_robotAnalogIOData(data, length, records,
                                                                                        serverCode)) {
                                  // A decode failure returns false to requestContent and leaves
                                  // value untouched.
                                  return false;
                              }
                              if (!records.empty()) {
                                  value = records.front().value;
                              }
                              return true;
                          });
}

int RobotControlServices::getInterfaceBoardDIStatusService(int addr, IO_STATUS& status) {
    // Seeded with the current status, so an answer without records hands back the caller's own
    // value.
    int value = status;
    const int result = getRobotDigitalIOStatusService(Mate::CommunicationType_GetInterfaceBoardOneDIStatus, addr, value);
    // The cast runs even on failure, so status then ends as the seeded value.
    status = static_cast<IO_STATUS>(value);
    return result;
}

int RobotControlServices::getInterfaceBoardDOStatusService(int addr, IO_STATUS& status) {
    int value = status;
    const int result = getRobotDigitalIOStatusService(Mate::CommunicationType_GetInterfaceBoardOneDOStatus, addr, value);
    status = static_cast<IO_STATUS>(value);
    return result;
}

int RobotControlServices::getInterfaceBoardAIStatusService(int addr, double& value) {
    return getRobotAnalogIOStatusService(Mate::CommunicationType_GetInterfaceBoardOneAIStatus, addr, value);
}

int RobotControlServices::getInterfaceBoardAOStatusService(int addr, double& value) {
    return getRobotAnalogIOStatusService(Mate::CommunicationType_GetInterfaceBoardOneAOStatus, addr, value);
}

int RobotControlServices::getToolPowerVoltageTypeService(ToolPowerType& powerType) {
    // Address 0, with the same seeding as the interface-board reads, so an empty answer keeps
    // powerType.
    int value = powerType;
    const int result = getRobotDigitalIOStatusService(Mate::CommunicationType_GetToolPowerVoltageType, 0, value);
    powerType = static_cast<ToolPowerType>(value);
    return result;
}

// The voltage is read as a digital record, whose value is a single byte, so it arrives as a whole
// number from 0 to 255. voltage is left as it was on failure or on an empty answer.
int RobotControlServices::getToolPowerVoltageStatusService(double& voltage) {
    std::vector<RobotDiagnosisIODesc> records;
    const int result = queryDigitalPoint(*this, Mate::CommunicationType_GetToolPowerVoltage, 0, records);
    if (result == RcSuccess && !records.empty()) {
        voltage = records.front().value;
    }
    return result;
}
