// The interface board's digital and analog points and the tool flange's
// lines, analog inputs and supply.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "arm/SimArmControlSupport.h"

namespace robot_sim::arm_control {

namespace {

// True only for addresses below kToolDigitalLines, so 0 to 3; the address is unsigned, so no lower
// bound is needed and every larger address is rejected.
bool isToolLine(uint32_t addr) {
    return addr < static_cast<uint32_t>(SimArmControlState::kToolDigitalLines);
}

using DigitalData = comm::ProtoCommunicationRobotDiagnosisIOData;
using AnalogData = comm::ProtoCommunicationRobotAnalogIOData;

// Every point of a list, addressed from 0.
template <typename Message, typename Values>
void replyPoints(SimCommandContext& c, const Values& values, size_t count) {
    Message reply;
    reply.set_type(0);
    // The status is whatever serverCode() gives, and the points are listed after it even when that
    // status is not 0.
    fillStatus(reply.add_errorinfo(), c.serverCode());
    // count bounds the loop separately from values, so a plain array such as toolAI works; values
    // must hold at least count elements.
    for (size_t i = 0; i < count; ++i) {
        auto* desc = reply.add_iodesc();
        // The address is the index, so record i always describes point i of the list.
        desc->set_addr(static_cast<uint32_t>(i));
        desc->set_type(0);
        desc->set_value(values[i]);
    }
    c.reply(reply);
}

// One point: the address of the first requested record, a refusal (status 1)
// for a point the arm does not have.
template <typename Message, typename Value>
SimCommandHandler onePoint(std::function<std::optional<Value>(const SimArmControlState&, uint32_t)> read) {
    return [read](SimCommandContext& c) {
        const auto* request = requestAs<Message>(c);
        // A request that is absent, undecodable or has no records reads address 0 rather than
        // being refused.
        const uint32_t addr =
            request != nullptr && request->iodesc_size() > 0 ? request->iodesc(0).addr() : 0;
        // read returns nullopt for a point the arm does not have.
        const std::optional<Value> value = read(arm(c), addr);
        Message reply;
        reply.set_type(0);
        // A missing point answers status 1 with no record; a present one answers serverCode() with
        // one record at the requested address.
        fillStatus(reply.add_errorinfo(), value ? c.serverCode() : 1);
        if (value) {
            auto* desc = reply.add_iodesc();
            desc->set_addr(addr);
            desc->set_type(0);
            desc->set_value(*value);
        }
        c.reply(reply);
    };
}

// Shorthand for digital reads with uint32_t values; the readers passed to it in this table ignore
// the address.
SimCommandHandler oneDigital(std::function<std::optional<uint32_t>(const SimArmControlState&, uint32_t)> read) {
    return onePoint<DigitalData, uint32_t>(std::move(read));
}

// One point of a board list, refused for an address the board does not have.
template <typename Message, typename Value, typename Point>
SimCommandHandler oneBoardPoint(const std::vector<Point> SimArmControlState::*points) {
    // points is a member pointer such as &SimArmControlState::boardDI, so one template serves all
    // four board lists.
    return onePoint<Message, Value>([points](const SimArmControlState& a, uint32_t addr) -> std::optional<Value> {
        // Bounded by the vector's own size: with 52 digital inputs, address 51 is read and address
        // 52 is refused with status 1.
        if (addr >= (a.*points).size()) return std::nullopt;
        // Converts to the wire type: uint8_t levels become uint32_t values, floats stay floats.
        return static_cast<Value>((a.*points)[addr]);
    });
}

// Sets from the records of a digital request; `apply` returns false for a
// record the arm cannot take, which refuses the whole command with status 1.
SimCommandHandler digitalSetter(
    std::function<bool(const comm::ProtoCommunicationRobotDiagnosisIOData&, SimArmControlState&)> apply) {
    return [apply](SimCommandContext& c) {
        const auto* request = requestAs<comm::ProtoCommunicationRobotDiagnosisIOData>(c);
        // This runs before refused(), so an empty or undecodable request answers status 1 even
        // when another status was asked for.
        if (request == nullptr || request->iodesc_size() == 0) {
            c.replyCommon(1, "no I/O record");
            return;
        }
        // A refused command answers without calling apply, so the state stays as it was.
        if (refused(c)) {
            c.replyCommon();
            return;
        }
        bool accepted = false;
        changeArm(c, [&](SimArmControlState& a) {
            // apply works on a copy, which replaces the state only when it returns true; a command
            // that fails partway, such as a bad third line in code 54, leaves every earlier change
            // undone.
            SimArmControlState changed = a;
            accepted = apply(*request, changed);
            if (accepted) a = changed;
        });
        // Status 1 means apply rejected a record; 0 means the copy was stored.
        c.replyCommon(accepted ? 0 : 1, accepted ? "" : "no such point");
    };
}

// Reads a snapshot copy; the type field of each record carries the line's direction as reported,
// so a scripted toolDirectionReported shows here, while the value is the stored level.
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

// The selector is the reported one but the voltage comes from the stored toolPowerType: with 2
// stored and 1 scripted as reported, the reply says selector 1 and 24 V.
void getToolAllIoStatus(SimCommandContext& c) {
    const SimArmControlState a = arm(c);
    comm::ProtoCommunicationToolAllIOStatusInfoResponse reply;
    comm::toolAllIOStatus* st = reply.mutable_tooliostatus();
    st->set_powertype(static_cast<uint32_t>(a.reportedToolPowerType()));
    st->set_systemvoltage(simToolVoltage(a.toolPowerType));
    st->set_systemtemperature(a.toolTemperature);
    // The tool error status is always 0.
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
    const uint32_t addr = request->iodesc(0).addr();
    // Bounded by kBoardAnalogPoints, so only addresses 0 to 3; the value itself is stored as sent,
    // with no range check.
    if (addr >= static_cast<uint32_t>(SimArmControlState::kBoardAnalogPoints)) {
        c.replyCommon(1, "no such point");
        return;
    }
    applyAndAcknowledge(c, [&](SimArmControlState& a) { a.boardAO[addr] = request->iodesc(0).value(); });
}

// Sets one tool line's direction from a record; false for a line the tool does not have.
bool setToolDirection(const comm::ProtoRobotDiagnosisIODesc& desc, SimArmControlState& a) {
    // Only addresses 0 to 3 with value 0 (input) or 1 (output) are taken; anything else returns
    // false and the line keeps its direction.
    if (!isToolLine(desc.addr()) || desc.value() > 1) return false;
    a.toolDirection[desc.addr()] = static_cast<uint8_t>(desc.value());
    return true;
}

}  // namespace

// Each entry gives the code, the name, the default instance of the request message for handlers
// that decode a request (nullptr for the rest) and the handler.
CommandTable ioCommands() {
    using IoData = DigitalData;
    const auto* digitalData = &DigitalData::default_instance();
    const auto* analogData = &AnalogData::default_instance();
    return {
        // Interface board.
        {41, "GetInterfaceBoardAllDIData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyPoints<DigitalData>(c, a.boardDI, a.boardDI.size());
         })},
        {42, "GetInterfaceBoardAllDOData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyPoints<DigitalData>(c, a.boardDO, a.boardDO.size());
         })},
        {43, "GetInterfaceBoardAllAIData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyPoints<AnalogData>(c, a.boardAI, a.boardAI.size());
         })},
        {44, "GetInterfaceBoardAllAOData", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             replyPoints<AnalogData>(c, a.boardAO, a.boardAO.size());
         })},
        {46, "GetInterfaceBoardOneDIStatus", digitalData, oneBoardPoint<DigitalData, uint32_t>(&SimArmControlState::boardDI)},
        {47, "GetInterfaceBoardOneDOStatus", digitalData, oneBoardPoint<DigitalData, uint32_t>(&SimArmControlState::boardDO)},
        {48, "GetInterfaceBoardOneAIStatus", analogData, oneBoardPoint<AnalogData, float>(&SimArmControlState::boardAI)},
        {49, "GetInterfaceBoardOneAOStatus", analogData, oneBoardPoint<AnalogData, float>(&SimArmControlState::boardAO)},
        {50, "SetInterfaceBoardOneDOStatus", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             const auto& desc = m.iodesc(0);
             // Only levels 0 and 1 on an address below the board's 48 outputs; address 48 or value
             // 2 refuses the command with status 1.
             if (desc.addr() >= a.boardDO.size() || desc.value() > 1) return false;
             a.boardDO[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })},
        {51, "SetInterfaceBoardOneAOStatus", analogData, setOneAO},

        // Tool lines, analog inputs and supply.
        {52, "GetToolPowerVoltageType", digitalData,
         oneDigital([](const SimArmControlState& a, uint32_t) -> std::optional<uint32_t> {
             // The address is ignored; a scripted toolPowerTypeReported replaces the stored
             // selector here.
             return static_cast<uint32_t>(a.reportedToolPowerType());
         })},
        {56, "GetToolPowerVoltage", digitalData,
         oneDigital([](const SimArmControlState& a, uint32_t) -> std::optional<uint32_t> {
             // Follows the stored selector, not the reported one, through simToolVoltage (0 off, 1
             // 12 V, 2 24 V).
             return static_cast<uint32_t>(simToolVoltage(a.toolPowerType));
         })},
        {53, "SetToolPowerVoltageType", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             // Any value is stored as the selector; only the record count is checked, by
             // digitalSetter.
             a.toolPowerType = static_cast<int32_t>(m.iodesc(0).value());
             return true;
         })},
        {54, "SetToolPowerTypeAndDigitalIOType", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             // The supply first, then one record per line.
             if (m.iodesc_size() != 1 + SimArmControlState::kToolDigitalLines) return false;
             a.toolPowerType = static_cast<int32_t>(m.iodesc(0).value());
             for (int i = 1; i < m.iodesc_size(); ++i) {
                 if (!setToolDirection(m.iodesc(i), a)) return false;
             }
             return true;
         })},
        {55, "SetToolDigitalIOType", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) { return setToolDirection(m.iodesc(0), a); })},
        {59, "SetToolDigitalIOStatus", digitalData,
         digitalSetter([](const IoData& m, SimArmControlState& a) {
             // Only a line configured as an output can be driven.
             const auto& desc = m.iodesc(0);
             // A line whose stored direction is not 1 (output) is refused; the check uses
             // toolDirection, not toolDirectionReported, so a scripted misreport does not block
             // the write.
             if (!isToolLine(desc.addr()) || desc.value() > 1 || a.toolDirection[desc.addr()] != 1) {
                 return false;
             }
             a.toolLevel[desc.addr()] = static_cast<uint8_t>(desc.value());
             return true;
         })},
        {57, "GetToolAllDigitalIOStatus", nullptr, getToolAllDigital},
        {58, "GetToolAllAIStatus", nullptr,
         readArm([](SimCommandContext& c, const SimArmControlState& a) {
             // toolAI is a plain array, so its length is passed as kToolAnalogInputs.
             replyPoints<AnalogData>(c, a.toolAI, SimArmControlState::kToolAnalogInputs);
         })},
        {81, "GetToolAllIoStatus", nullptr, getToolAllIoStatus},
    };
}

}  // namespace robot_sim::arm_control
