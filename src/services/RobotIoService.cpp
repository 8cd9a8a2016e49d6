/*
 * Turns board and tool I/O requests into RobotControlServices calls, using the member catalogue to
 * check types, names and addresses before anything is sent. Single board reads go through
 * readBoardValue, which picks the digital, analog-input or analog-output service by type. The bulk
 * read fetches all four controller lists once and fills one entry per catalogue name. Tool
 * settings are sent and then confirmed by confirmToolSetting. It sleeps and re-reads until the
 * controller reports the requested power type or line directions, or the attempts run out.
 */
#include "services/RobotIoService.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/RobotControlServices.h"
#include "verivovarov7/RobotErrorCode.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

// Number of tool digital lines a read-back must report before their directions count as matching;
// it equals the four catalogue addresses.
constexpr int kToolLineCount = 4;

bool isDigitalInputType(RobotIoType type) { return type == BoardControllerDI || type == BoardUserDI; }
bool isDigitalOutputType(RobotIoType type) { return type == BoardControllerDO || type == BoardUserDO; }
// There is no analog-input test; valueAt treats every type not matched by these as an analog
// input.
bool isAnalogOutputType(RobotIoType type) { return type == BoardControllerAO || type == BoardUserAO; }

// Direction of a tool line as reported in a catalogue entry (type 8 or 9), or
// -1 when the controller's list has no entry at that position.
int reportedDirection(const std::vector<RobotIoDesc>& lines, size_t position) {
    // The type is measured from ToolDI, so a ToolDI entry gives 0, and the result is compared with
    // ToolIOType values. The entry is taken at the list position equal to the line's address.
    return position < lines.size() ? static_cast<int>(lines[position].ioType) - ToolDI : -1;
}

void copyName(char* target, size_t capacity, const std::string& source) {
    // Copies at most capacity - 1 bytes and then terminates, so a longer name is cut: with
    // capacity 4, "SI00" becomes "SI0".
    const size_t length = std::min(source.size(), capacity - 1);
    std::memcpy(target, source.data(), length);
    target[length] = '\0';
}

}  // namespace

RobotIoService::RobotIoService(RobotControlServices* robotControlServices)
    : m_robotControlServices(robotControlServices) {}

void RobotIoService::initRobotIoDesc(RobotIoDesc& desc, const std::string& ioId, RobotIoType ioType,
                                     const std::string& ioName, int ioAddr, double ioValue) {
    // Zeroing first leaves no uninitialised bytes in fields this function does not set or in the
    // tails of the name buffers.
    std::memset(&desc, 0, sizeof(desc));
    copyName(desc.ioId, sizeof(desc.ioId), ioId);
    copyName(desc.ioName, sizeof(desc.ioName), ioName);
    desc.ioType = ioType;
    desc.ioAddr = ioAddr;
    desc.ioValue = ioValue;
}

int RobotIoService::getBoardIOConfig(const std::vector<RobotIoType>& ioTypes,
                                     std::vector<RobotIoDesc>& ioConfig) {
    // ioConfig ends either complete or empty: it is cleared up front and again when any requested
    // type is unknown.
    ioConfig.clear();
    for (RobotIoType type : ioTypes) {
        const RobotIoCatalogue::NameToAddress* entries = m_catalogue.boardEntries(type);
        if (entries == nullptr) {
            ioConfig.clear();
            robotLog(RobotLogError, "sdk log: Call getBoardIOConfig IO type error.");
            return RcBadParameter;
        }
        // Entries come in name order, not address order, and every value is -1. An empty type
        // list, or a known type with no entries, adds nothing and still succeeds; repeating a type
        // repeats its entries.
        for (const auto& entry : *entries) {
            RobotIoDesc desc;
            initRobotIoDesc(desc, entry.first, type, entry.first, entry.second, -1);
            ioConfig.push_back(desc);
        }
    }
    return RcSuccess;
}

int RobotIoService::readBoardValue(RobotIoType ioType, int ioAddr, double& ioValue) {
    // RcBadParameter stays the result for types no branch handles, such as BoardControllerAO.
    int ret = RcBadParameter;
    if (isDigitalInputType(ioType) || isDigitalOutputType(ioType)) {
        IO_STATUS level = IoStatusLow;
        ret = isDigitalInputType(ioType) ? m_robotControlServices->getInterfaceBoardDIStatusService(ioAddr, level)
                                         : m_robotControlServices->getInterfaceBoardDOStatusService(ioAddr, level);
        if (ret == RcSuccess) {
            // A digital level is reported as its IO_STATUS value converted to double, and only on
            // success; analog values are written by the service call itself.
            ioValue = static_cast<double>(level);
        }
    } else if (ioType == BoardUserAI) {
        ret = m_robotControlServices->getInterfaceBoardAIStatusService(ioAddr, ioValue);
    } else if (ioType == BoardUserAO) {
        ret = m_robotControlServices->getInterfaceBoardAOStatusService(ioAddr, ioValue);
    }
    return ret;
}

int RobotIoService::getBoardIOStatus(RobotIoType ioType, int ioAddr, double& ioValue) {
    // The address must belong to the type: BoardUserDO accepts 32 to 47 and rejects 28.
    if (!m_catalogue.boardHasAddress(ioType, ioAddr)) {
        robotLog(RobotLogError, "sdk log:  Call getBoardIOStatus, type addr mismatch.");
        return RcBadParameter;
    }
    return readBoardValue(ioType, ioAddr, ioValue);
}

int RobotIoService::getBoardIOStatus(RobotIoType ioType, const std::string& ioName, double& ioValue) {
    int ioAddr = 0;
    // The name is resolved within the given type only: "CO0" is found under BoardUserAO but not
    // under BoardControllerDO, whose names are CO00..CO03 and CO10..CO13.
    if (!m_catalogue.boardAddressOf(ioType, ioName, ioAddr)) {
        robotLog(RobotLogError, "sdk log: Call getBoardIOStatus, type name mismatch.");
        return RcBadParameter;
    }
    return readBoardValue(ioType, ioAddr, ioValue);
}

int RobotIoService::getBoardIOStatus(const std::vector<RobotIoType>& ioTypes, std::vector<RobotIoDesc>& ioStatus) {
    ioStatus.clear();
    std::vector<RobotDiagnosisIODesc> digitalInputs;
    std::vector<RobotDiagnosisIODesc> digitalOutputs;
    std::vector<RobotAnalogIODesc> analogInputs;
    std::vector<RobotAnalogIODesc> analogOutputs;
    // All four lists are fetched whatever types were asked for; the first failing call ends the
    // chain, and its code is returned with ioStatus empty.
    int ret = m_robotControlServices->getInterfaceBoardAllDIStatusService(digitalInputs);
    if (ret == RcSuccess) {
        ret = m_robotControlServices->getInterfaceBoardAllDOStatusService(digitalOutputs);
    }
    if (ret == RcSuccess) {
        ret = m_robotControlServices->getInterfaceBoardAllAIStatusService(analogInputs);
    }
    if (ret == RcSuccess) {
        ret = m_robotControlServices->getInterfaceBoardAllAOStatusService(analogOutputs);
    }
    if (ret != RcSuccess) {
        return ret;
    }

    // The controller's lists are indexed by address.
    auto valueAt = [&](RobotIoType type, int address) -> double {
        const size_t position = static_cast<size_t>(address);
        if (isDigitalInputType(type)) {
            return position < digitalInputs.size() ? digitalInputs[position].value : -1;
        }
        if (isDigitalOutputType(type)) {
            return position < digitalOutputs.size() ? digitalOutputs[position].value : -1;
        }
        if (isAnalogOutputType(type)) {
            return position < analogOutputs.size() ? analogOutputs[position].value : -1;
        }
        return position < analogInputs.size() ? analogInputs[position].value : -1;
    };

    for (RobotIoType type : ioTypes) {
        const RobotIoCatalogue::NameToAddress* entries = m_catalogue.boardEntries(type);
        // Unlike getBoardIOConfig, entries already added for earlier types stay in ioStatus when a
        // later type is unknown.
        if (entries == nullptr) {
            robotLog(RobotLogError, "sdk log: Call getBoardIOStatus RobotIoType not Exist.");
            return RcBadParameter;
        }
        for (const auto& entry : *entries) {
            RobotIoDesc desc;
            initRobotIoDesc(desc, entry.first, type, entry.first, entry.second, valueAt(type, entry.second));
            ioStatus.push_back(desc);
        }
    }
    return RcSuccess;
}

int RobotIoService::setBoardIOStatus(RobotIoType ioType, int ioAddr, double ioValue) {
    if (isDigitalOutputType(ioType)) {
        if (!m_catalogue.boardHasAddress(ioType, ioAddr)) {
            robotLog(RobotLogError, "sdk log: Call setBoardIOStatusByaddr DO, type addr mismatch.");
            return RcBadParameter;
        }
        // Any value above 0.5 drives the output high: 1 and 0.7 give IoStatusHigh, while 0.5 and 0
        // give IoStatusLow.
        const IO_STATUS level = ioValue > 0.5 ? IoStatusHigh : IoStatusLow;
        return m_robotControlServices->setInterfaceBoardDOStatusService(ioAddr, level);
    }
    if (isAnalogOutputType(ioType)) {
        if (!m_catalogue.boardHasAddress(ioType, ioAddr)) {
            robotLog(RobotLogError, "sdk log: Call setBoardIOStatusByaddr AO,  type addr mismatch.");
            return RcBadParameter;
        }
        return m_robotControlServices->setInterfaceBoardAOStatusService(ioAddr, ioValue);
    }
    robotLog(RobotLogError, "sdk log: Call setBoardIOStatusByaddr, type invalid.");
    return RcBadParameter;
}

int RobotIoService::setBoardIOStatus(RobotIoType ioType, const std::string& ioName, double ioValue) {
    // Only output types can be written; the type is checked before the name, so an input type
    // fails with its own log line.
    if (!isDigitalOutputType(ioType) && !isAnalogOutputType(ioType)) {
        robotLog(RobotLogError, "sdk log: Call setBoardIOStatus, type not exist.");
        return RcBadParameter;
    }
    int ioAddr = 0;
    if (!m_catalogue.boardAddressOf(ioType, ioName, ioAddr)) {
        robotLog(RobotLogError, "sdk log: Call setBoardIOStatus, type addr mismatch.");
        return RcBadParameter;
    }
    // Goes through the address overload, which checks the address again and chooses the DO or AO
    // service.
    return setBoardIOStatus(ioType, ioAddr, ioValue);
}

int RobotIoService::confirmToolSetting(const std::function<bool(int attempt)>& readBackMatches) {
    // Attempts are numbered from 1 for the logs. The pause comes before every check, including the
    // first, so a setting that never matches returns RcFailed only after kToolReadBackAttempts
    // pauses.
    for (int attempt = 1; attempt <= kToolReadBackAttempts; ++attempt) {
        // The controller applies a tool setting asynchronously; give it time.
        std::this_thread::sleep_for(m_toolReadBackPause);
        if (readBackMatches(attempt)) {
            return RcSuccess;
        }
    }
    return RcFailed;
}

bool RobotIoService::toolPowerTypeMatches(ToolPowerType expected, int attempt) {
    // Starting from expected only gives current a defined value; a failed read returns false
    // before it is compared.
    ToolPowerType current = expected;
    if (m_robotControlServices->getToolPowerVoltageTypeService(current) != RcSuccess) {
        robotLog(RobotLogWarning, "sdk log: get tool voltage type failed, number times:%d", attempt);
        return false;
    }
    if (current != expected) {
        robotLog(RobotLogWarning, "sdk log: Real-time tool voltage type does not match expectations, number times:%d",
                 attempt);
        return false;
    }
    return true;
}

int RobotIoService::readToolDigitalTypes(int attempt, std::vector<RobotIoDesc>& lines) {
    // Reads through getAllToolDigitalIOStatus, so the entries carry the ToolDI or ToolDO types
    // that reportedDirection converts.
    const int ret = getAllToolDigitalIOStatus(lines);
    if (ret != RcSuccess) {
        robotLog(RobotLogWarning, "sdk log: get tool digital io type failed, number times:%d", attempt);
    }
    return ret;
}

int RobotIoService::setToolPowerVoltageType(ToolPowerType powerType) {
    // A rejected send returns at once with the controller's code, and no read-back is made.
    const int ret = m_robotControlServices->setToolPowerVoltageTypeService(powerType);
    if (ret != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Setting tool voltage type failed. ret = %d", ret);
        return ret;
    }
    return confirmToolSetting([&](int attempt) { return toolPowerTypeMatches(powerType, attempt); });
}

int RobotIoService::getToolPowerVoltageType(ToolPowerType& powerType) {
    return m_robotControlServices->getToolPowerVoltageTypeService(powerType);
}

int RobotIoService::getToolPowerVoltageStatus(double& voltage) {
    return m_robotControlServices->getToolPowerVoltageStatusService(voltage);
}

int RobotIoService::setToolDigitalIOType(ToolDigitalIOAddr addr, ToolIOType ioType) {
    const int address = static_cast<int>(addr);
    // Only the catalogue addresses 0 to 3 pass; anything else is rejected before a request is
    // sent.
    if (!m_catalogue.isToolDigitalAddress(address)) {
        robotLog(RobotLogError, "sdk log: setToolDigitalIOType addr error.");
        return RcBadParameter;
    }
    const int ret = m_robotControlServices->setToolDigitalIOTypeService(addr, ioType);
    if (ret != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Setting tool digital io type failed. ret = %d", ret);
        return ret;
    }
    const int wanted = static_cast<int>(ioType);
    return confirmToolSetting([&](int attempt) {
        std::vector<RobotIoDesc> lines;
        if (readToolDigitalTypes(attempt, lines) != RcSuccess) {
            return false;
        }
        const int current = reportedDirection(lines, static_cast<size_t>(address));
        // Fewer than kToolLineCount reported lines counts as a mismatch even if the addressed line
        // matches; a line that was not reported is logged as -1.
        if (lines.size() >= kToolLineCount && current == wanted) {
            return true;
        }
        robotLog(RobotLogWarning,
                 "sdk log: Real-time tool digital io type does not match expectations, number times:%d", attempt);
        robotLog(RobotLogWarning, "sdk log: Current state: io%d-%d", address, current);
        robotLog(RobotLogWarning, "sdk log: target  state: io%d-%d", address, wanted);
        return false;
    });
}

int RobotIoService::setToolPowerTypeAndDigitalIOType(ToolPowerType powerType, ToolIOType io0, ToolIOType io1,
                                                     ToolIOType io2, ToolIOType io3) {
    const int ret = m_robotControlServices->setToolPowerTypeAndDigitalIOTypeService(powerType, io0, io1, io2, io3);
    if (ret != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Setting tool voltage type and digital io type failed. ret = %d", ret);
        return ret;
    }
    // The enums are stored as ints so they compare directly with reportedDirection and print with
    // %d in the logs.
    const int wanted[kToolLineCount] = {io0, io1, io2, io3};
    return confirmToolSetting([&](int attempt) {
        // Each attempt checks the power type first and reads the lines only when it matches, so a
        // wrong voltage type is logged without a line comparison.
        if (!toolPowerTypeMatches(powerType, attempt)) {
            return false;
        }
        std::vector<RobotIoDesc> lines;
        if (readToolDigitalTypes(attempt, lines) != RcSuccess) {
            return false;
        }
        int current[kToolLineCount];
        // All four lines are read even after a mismatch so the log can show every current
        // direction, with -1 for any line not reported.
        bool allMatch = lines.size() >= kToolLineCount;
        for (int line = 0; line < kToolLineCount; ++line) {
            current[line] = reportedDirection(lines, static_cast<size_t>(line));
            allMatch = allMatch && current[line] == wanted[line];
        }
        if (allMatch) {
            return true;
        }
        robotLog(RobotLogWarning,
                 "sdk log: Real-time tool digital io type does not match expectations, number times:%d", attempt);
        robotLog(RobotLogWarning, "sdk log: Current state: io0-%d  io1-%d  io2-%d  io3-%d", current[0], current[1],
                 current[2], current[3]);
        robotLog(RobotLogWarning, "sdk log: target  state: io0-%d  io1-%d  io2-%d  io3-%d", wanted[0], wanted[1],
                 wanted[2], wanted[3]);
        return false;
    });
}

int RobotIoService::setToolDOStatus(ToolDigitalIOAddr addr, IO_STATUS status) {
    // Passes addr straight to the controller, without the catalogue check the name overload makes.
    return m_robotControlServices->setToolDigitalIOStatusService(addr, status);
}

int RobotIoService::setToolDOStatus(const std::string& name, IO_STATUS status) {
    int address = 0;
    if (!m_catalogue.toolDigitalAddressOf(name, address)) {
        robotLog(RobotLogError, "sdk log: setToolDOStatus name not exist.");
        return RcBadParameter;
    }
    return m_robotControlServices->setToolDigitalIOStatusService(static_cast<ToolDigitalIOAddr>(address), status);
}

int RobotIoService::getToolIoStatusByName(const std::string& name, double& ioValue) {
    int position = 0;
    // Digital names are tried first, then analog ones. The catalogue address doubles as the list
    // index: "T_DI/O_02" reads lines[2] and "T_AI_01" reads inputs[1].
    if (m_catalogue.toolDigitalAddressOf(name, position)) {
        std::vector<RobotDiagnosisIODesc> lines;
        const int ret = m_robotControlServices->getToolAllDigitalIOStatusService(lines);
        // A list too short for the index leaves ioValue unchanged while the controller's success
        // code is still returned.
        if (ret == RcSuccess && static_cast<size_t>(position) < lines.size()) {
            ioValue = lines[position].value;
        }
        return ret;
    }
    if (m_catalogue.toolAnalogIndexOf(name, position)) {
        std::vector<RobotAnalogIODesc> inputs;
        const int ret = m_robotControlServices->getToolAllAIStatusService(inputs);
        if (ret == RcSuccess && static_cast<size_t>(position) < inputs.size()) {
            ioValue = inputs[position].value;
        }
        return ret;
    }
    robotLog(RobotLogError, "sdk log: Call getToolIoStatus name error.");
    return RcBadParameter;
}

int RobotIoService::getAllToolDigitalIOStatus(std::vector<RobotIoDesc>& ioStatus) {
    ioStatus.clear();
    std::vector<RobotDiagnosisIODesc> lines;
    // The code is not checked before the loop: whatever entries came back are converted, and the
    // service's code is returned as is.
    const int ret = m_robotControlServices->getToolAllDigitalIOStatusService(lines);
    for (const RobotDiagnosisIODesc& line : lines) {
        const std::string* name = m_catalogue.toolDigitalNameOf(line.addr);
        // Lines whose address has no catalogue name are dropped, so positions in ioStatus follow
        // the kept lines only.
        if (name == nullptr) {
            continue;
        }
        RobotIoDesc desc;
        // Any non-zero controller type is reported as ToolDO and zero as ToolDI.
        initRobotIoDesc(desc, *name, line.type != 0 ? ToolDO : ToolDI, *name, line.addr, line.value);
        ioStatus.push_back(desc);
    }
    return ret;
}

int RobotIoService::getAllToolAIStatus(std::vector<RobotIoDesc>& ioStatus) {
    ioStatus.clear();
    std::vector<RobotAnalogIODesc> inputs;
    const int ret = m_robotControlServices->getToolAllAIStatusService(inputs);
    if (ret != RcSuccess) {
        return ret;
    }
    // Walks the catalogue in name order and keeps only inputs the controller reported; the address
    // comes from the controller's entry, not the catalogue index.
    for (const auto& entry : m_catalogue.toolAnalogEntries()) {
        const size_t index = static_cast<size_t>(entry.second);
        if (index < inputs.size()) {
            RobotIoDesc desc;
            initRobotIoDesc(desc, entry.first, ToolAI, entry.first, inputs[index].addr, inputs[index].value);
            ioStatus.push_back(desc);
        }
    }
    return ret;
}

}  // namespace verivovarov7::detail
