// The interface board's digital and analog points and the tool flange's
// lines, analog inputs and supply.

#include <functional>
#include <optional>

#include "SimArmControlSupport.h"

namespace robot_sim::arm_control {

namespace {

// Simulated command handlers for the interface board's digital and analog points and for the tool
// flange's digital lines, analog inputs and supply. ioCommands maps each command id to a name, a
// request prototype and a handler. Getters read a snapshot of the arm state, through arm(c) or
// readArm, and answer with the server code, or with status 1 when the point does not exist.
// Setters either run through digitalSetter, which edits a copy of the state inside changeArm and
// keeps it only if every record is accepted, or through applyAndAcknowledge.
enum : int32_t {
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
    kGetToolAllIoStatus = 81,
};

// The comparison is unsigned, so every address from kToolDigitalLines upward fails, including any
// value that came from a negative number.
bool isToolLine(uint32_t addr) {
    return addr < static_cast<uint32_t>(SimArmControlState::kToolDigitalLines);
}

template <typename Values>
void replyDigital(SimCommandContext& c, const Values& values, size_t count, int firstAddr = 0) {
    comm::ProtoCommunicationRobotDiagnosisIOData reply;
    reply.set_type(0);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    for (size_t i = 0; i < count; ++i) {
        comm::ProtoRobotDiagnosisIODesc* desc = reply.add_iodesc();
        desc->set_addr(static_cast<uint32_t>(firstAddr + static_cast<int>(i)));
        desc->set_type(0);
        desc->set_value(values[i]);
    }
    c.reply(reply);
}

template <typename Values>
void replyAnalog(SimCommandContext& c, const Values& values, size_t count) {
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
    return [read](SimCommandContext& c) {
        const auto* request = requestAs<comm::ProtoCommunicationRobotDiagnosisIOData>(c);
        // A missing request or one with no records falls back to address 0.
        const uint32_t addr =
            request != nullptr && request->iodesc_size() > 0 ? request->iodesc(0).addr() : 0;
        const std::optional<uint32_t> value = read(arm(c), addr);
        comm::ProtoCommunicationRobotDiagnosisIOData reply;
        reply.set_type(0);
        // A nullopt from read means the point does not exist. The reply then carries status 1 and
        // no record at all.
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

// points selects which analog vector of the state is read, so the same handler serves both boardAI
// and boardAO.
SimCommandHandler oneAnalog(const std::vector<float> SimArmControlState::*points) {
    return [points](SimCommandContext& c) {
        const auto* request = requestAs<comm::ProtoCommunicationRobotAnalogIOData>(c);
        const uint32_t addr =
            request != nullptr && request->iodesc_size() > 0 ? request->iodesc(0).addr() : 0;
        const SimArmControlState a = arm(c);
        // The bounds check uses the selected vector's own size, so an address past its end is
        // refused with status 1 rather than read.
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
        // An absent or empty request is refused with status 1 before refused(c) is consulted.
        if (request == nullptr || request->iodesc_size() == 0) {
            c.replyCommon(1, "no I/O record");
            return;
        }
        // When refused(c) holds, the reply uses replyCommon's defaults and the state is not
        // touched.
        if (refused(c)) {
            c.replyCommon();
            return;
        }
        bool accepted = false;
        // apply works on a copy, so a setter that fails partway leaves the real state unchanged.
        // For example, the power-and-directions setter may already have stored the power type
        // before a later line fails. The copy is committed only when apply returns true.
        changeArm(c, [&](SimArmControlState& a) {
            SimArmControlState changed = a;
            accepted = apply(*request, changed);
            if (accepted) a = changed;
        });
        c.replyCommon(accepted ? 0 : 1, accepted ? "" : "no such point");
    };
}

// Each line reports its reported direction in the type field and its level in the value field.
// Lines run from 0 to kToolDigitalLines minus 1, so toolLevel must hold at least that many
// entries.
void getToolAllDigital(SimCommandContext& c) {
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

// The whole tool status goes out in one reply. The power type comes from reportedToolPowerType(),
// but the voltage is derived from the stored toolPowerType through simToolVoltage. The error
// status is always 0. Every entry of toolAI is added, with no fixed count.
void getToolAllIoStatus(SimCommandContext& c) {
    const SimArmControlState a = arm(c);
    comm::ProtoCommunicationToolAllIOStatusInfoResponse reply;
    comm::toolAllIOStatus* st = reply.mutable_tooliostatus();
    st->set_powertype(static_cast<uint32_t>(a.reportedToolPowerType()));
    st->set_systemvoltage(simToolVoltage(a.toolPowerType));
    st->set_systemtemperature(a.toolTemperature);
    st->set_errorstatus(0);
    for (int i = 0; i < SimArmControlState::kToolDigitalLines; ++i) {
        comm::ToolDigitalStatus* line = st->add_digitaliostatus();
        line->set_iotype(a.reportedToolDirection(i));
        line->set_iodata(a.toolLevel[i]);
    }
    for (float ai : a.toolAI) st->add_aidata(ai);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

void setOneAO(SimCommandContext& c) {
    const auto* request = requestAs<comm::ProtoCommunicationRobotAnalogIOData>(c);
    if (request == nullptr || request->iodesc_size() == 0) {
        c.replyCommon(1, "no I/O record");
        return;
    }
    // Only the first record is used. Its address is bounded by kBoardAnalogPoints rather than by
    // the size of boardAO.
    const uint32_t addr = request->iodesc(0).addr();
    if (addr >= static_cast<uint32_t>(SimArmControlState::kBoardAnalogPoints)) {
        c.replyCommon(1, "no such point");
        return;
    }
    // The value is stored exactly as sent.
    applyAndAcknowledge(c, [&](SimArmControlState& a) { a.boardAO[addr] = request->iodesc(0).value(); });
}

// One board digital point of `points`, refused for an address the board does not have.
SimCommandHandler oneBoardDigital(const std::vector<uint8_t> SimArmControlState::*points) {
    return oneDigital([points](const SimArmControlState& a, uint32_t addr) -> std::optional<uint32_t> {
        // An address past the end of the chosen vector gives nullopt, which makes oneDigital reply
        // with status 1.
        if (addr >= (a.*points).size()) return std::nullopt;
        return (a.*points)[addr];
    });
}

// Sets one tool line's direction from a record; false for a line the tool does not have.
bool setToolDirection(const comm::ProtoRobotDiagnosisIODesc& desc, SimArmControlState& a) {
    // Only 0 or 1 is accepted as a direction. A value of 2 on a valid line returns false, as does
    // any line at or above kToolDigitalLines. kSetToolLevel treats direction 1 as an output.
    if (!isToolLine(desc.addr()) || desc.value() > 1) return false;
    a.toolDirection[desc.addr()] = static_cast<uint8_t>(desc.value());
    return true;
}

}  // namespace

// Entries with a nullptr prototype carry no request message. The others name the default instance
// of the message their handler parses.
CommandTable ioCommands() {
    using IoData = comm::ProtoCommunicationRobotDiagnosisIOData;
    const auto* digitalData = &IoData::default_instance();
    const auto* analogData = &comm::ProtoCommunicationRobotAnalogIOData::default_instance();
    return {
        // Interface board.
        {kGetAllDI, "GetInterfaceBoardAllDIData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             // The count equals the vector's size, so every board point is reported, addressed
             // from 0.
             replyDigital(c, a.boardDI, a.boardDI.size());
         })},
        {kGetAllDO, "GetInterfaceBoardAllDOData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyDigital(c, a.boardDO, a.boardDO.size());
         })},
        {kGetAllAI, "GetInterfaceBoardAllAIData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyAnalog(c, a.boardAI, a.boardAI.size());
         })},
        {kGetAllAO, "GetInterfaceBoardAllAOData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyAnalog(c, a.boardAO, a.boardAO.size());
         })},
        {kGetOneDI, "GetInterfaceBoardOneDIStatus", digitalData, oneBoardDigital(&SimArmControlState::boardDI)},
        {kGetOneDO, "GetInterfaceBoardOneDOStatus", digitalData, oneBoardDigital(&SimArmControlState::boardDO)},
        {kGetOneAI, "GetInterfaceBoardOneAIStatus", analogData, oneAnalog(&SimArmControlState::boardAI)},
        {kGetOneAO, "GetInterfaceBoardOneAOStatus", analogData, oneAnalog(&SimArmControlState::boardAO)},
        {kSetOneDO, "SetInterfaceBoardOneDOStatus", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             const auto& desc = m.iodesc(0);
             // Only the first record is applied. Its address must lie within boardDO and its value
             // must be 0 or 1; otherwise the whole command is refused.
             if (desc.addr() >= a.boardDO.size() || desc.value() > 1) return false;
             a.boardDO[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })},
        {kSetOneAO, "SetInterfaceBoardOneAOStatus", analogData, setOneAO},

        // Tool lines, analog inputs and supply.
        {kGetToolPowerType, "GetToolPowerVoltageType", digitalData,
         oneDigital([](const SimArmControlState& a, uint32_t) -> std::optional<uint32_t> {
             // The requested address is ignored and a value is always present, so this reply
             // always carries the server code.
             return static_cast<uint32_t>(a.reportedToolPowerType());
         })},
        {kGetToolVoltage, "GetToolPowerVoltage", digitalData,
         oneDigital([](const SimArmControlState& a, uint32_t) -> std::optional<uint32_t> {
             // The voltage is derived from the stored toolPowerType, not from the reported type.
             // It is sent as a digital value.
             return static_cast<uint32_t>(simToolVoltage(a.toolPowerType));
         })},
        {kSetToolPowerType, "SetToolPowerVoltageType", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             // The first record's value is stored as the power type without any range check.
             a.toolPowerType = static_cast<int32_t>(m.iodesc(0).value());
             return true;
         })},
        {kSetToolPowerAndDirections, "SetToolPowerTypeAndDigitalIOType", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             // The supply first, then one record per line.
             if (m.iodesc_size() != 1 + SimArmControlState::kToolDigitalLines) return false;
             // A request even one record short, or one record over, is rejected here before
             // anything is changed.
             a.toolPowerType = static_cast<int32_t>(m.iodesc(0).value());
             for (int i = 1; i < m.iodesc_size(); ++i) {
                 // If any line fails, the command is refused. Because digitalSetter then discards
                 // the copy, the power type set just above is not kept either.
                 if (!setToolDirection(m.iodesc(i), a)) return false;
             }
             return true;
         })},
        {kSetToolDirection, "SetToolDigitalIOType", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) { return setToolDirection(m.iodesc(0), a); })},
        {kSetToolLevel, "SetToolDigitalIOStatus", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             // Only a line configured as an output can be driven.
             const auto& desc = m.iodesc(0);
             // A line whose direction is not 1 refuses the level change, even when the address and
             // the value are valid.
             if (!isToolLine(desc.addr()) || desc.value() > 1 || a.toolDirection[desc.addr()] != 1) {
                 return false;
             }
             a.toolLevel[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })},
        {kGetToolAllDigital, "GetToolAllDigitalIOStatus", nullptr, getToolAllDigital},
        {kGetToolAllAI, "GetToolAllAIStatus", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             // The count is the fixed kToolAnalogInputs rather than toolAI.size(), so toolAI must
             // hold at least that many values.
             replyAnalog(c, a.toolAI, SimArmControlState::kToolAnalogInputs);
         })},
        {kGetToolAllIoStatus, "GetToolAllIoStatus", nullptr, getToolAllIoStatus},
    };
}

}  // namespace robot_sim::arm_control
