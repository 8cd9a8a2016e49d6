#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "protocol/RobotStatusTypes.h"
#include "services/RobotIoCatalogue.h"

namespace verivovarov7::detail {

class RobotControlServices;

// Named access to the robot's inputs and outputs: the interface board in the
// control cabinet (types 0 to 7) and the tool flange (four digital lines of
// configurable direction, two analog inputs, a selectable supply). Every value
// comes from the controller; the service keeps only the fixed catalogue.
// Results are RobotErrorCode values: 0 success, 10002 for a type, name or
// address the catalogue does not hold (nothing is sent then), otherwise the
// control core's result.
class RobotIoService {
public:
    using RobotIoType = movri_robot_namespace::RobotIoType;
    using RobotIoDesc = movri_robot_namespace::RobotIoDesc;
    using IO_STATUS = movri_robot_namespace::IO_STATUS;
    using ToolDigitalIOAddr = movri_robot_namespace::ToolDigitalIOAddr;
    using ToolIOType = movri_robot_namespace::ToolIOType;
    using ToolPowerType = movri_robot_namespace::ToolPowerType;

    // Pause before each read-back of a verified tool setting.
    static constexpr std::chrono::milliseconds kToolReadBackPause{150};
    // Read-backs before a verified tool setting gives up with 10001.
    static constexpr int kToolReadBackAttempts = 3;

    // Builds the catalogue; the core is only used by the operations that talk
    // to the controller, so a null core suffices for getBoardIOConfig.
    explicit RobotIoService(RobotControlServices* robotControlServices);

    // Zero-fills the entry, copies at most 31 bytes of identifier and name (both
    // stay NUL-terminated), sets type, address and value.
    static void initRobotIoDesc(RobotIoDesc& desc, const std::string& ioId, RobotIoType ioType,
                                const std::string& ioName, int ioAddr, double ioValue);

    // Catalogue entries of the given board types in name order, value -1.
    // An unknown type empties the list and gives 10002.
    int getBoardIOConfig(const std::vector<RobotIoType>& ioTypes, std::vector<RobotIoDesc>& ioConfig);

    // One board value by address: a level 0/1 for digital types, volts for analog.
    int getBoardIOStatus(RobotIoType ioType, int ioAddr, double& ioValue);
    // One board value by name.
    int getBoardIOStatus(RobotIoType ioType, const std::string& ioName, double& ioValue);
    // Every entry of the given types with its current value (-1 where the
    // controller's list is too short). An unknown type gives 10002 and keeps the
    // entries of the types before it.
    int getBoardIOStatus(const std::vector<RobotIoType>& ioTypes, std::vector<RobotIoDesc>& ioStatus);

    // Sets a board output by address: digital types 1 and 5 send level 1 for a
    // value above 0.5, else 0; analog types 3 and 7 send the value.
    int setBoardIOStatus(RobotIoType ioType, int ioAddr, double ioValue);
    // Sets a board output by name (types 1, 3, 5, 7).
    int setBoardIOStatus(RobotIoType ioType, const std::string& ioName, double ioValue);

    // Selects the tool supply and reads it back (up to three times, 150 ms
    // apart); 10001 when the controller never reports the new selector.
    int setToolPowerVoltageType(ToolPowerType powerType);
    int getToolPowerVoltageType(ToolPowerType& powerType);
    // Tool supply voltage in volts.
    int getToolPowerVoltageStatus(double& voltage);
    // Sets one tool line's direction and reads it back; 10002 for an address
    // outside 0 to 3, 10001 when the direction is never confirmed.
    int setToolDigitalIOType(ToolDigitalIOAddr addr, ToolIOType ioType);
    // Sets the supply and all four directions at once, verified like the above.
    int setToolPowerTypeAndDigitalIOType(ToolPowerType powerType, ToolIOType io0, ToolIOType io1,
                                         ToolIOType io2, ToolIOType io3);

    // Sets a tool output by address, forwarded without a catalogue check.
    int setToolDOStatus(ToolDigitalIOAddr addr, IO_STATUS status);
    // Sets a tool output by name ("T_DI/O_00" to "T_DI/O_03").
    int setToolDOStatus(const std::string& name, IO_STATUS status);
    // One tool value by name: a digital line's level or an analog input's volts.
    int getToolIoStatusByName(const std::string& name, double& ioValue);
    // All tool digital lines: type 8 (input) or 9 (output), address and level.
    int getAllToolDigitalIOStatus(std::vector<RobotIoDesc>& ioStatus);
    // Both tool analog inputs, type 10.
    int getAllToolAIStatus(std::vector<RobotIoDesc>& ioStatus);

    // Test seam: shortens the pause before each tool read-back.
    void setToolReadBackPauseForTesting(std::chrono::milliseconds pause) { m_toolReadBackPause = pause; }

private:
    int readBoardValue(RobotIoType ioType, int ioAddr, double& ioValue);
    // Pauses and runs readBackMatches(attempt) up to three times; 0 at the
    // first match, 10001 otherwise. readBackMatches logs its own mismatches.
    int confirmToolSetting(const std::function<bool(int attempt)>& readBackMatches);
    bool toolPowerTypeMatches(ToolPowerType expected, int attempt);
    int readToolDigitalTypes(int attempt, std::vector<RobotIoDesc>& lines);

    RobotControlServices* m_robotControlServices;
    RobotIoCatalogue m_catalogue;
    std::chrono::milliseconds m_toolReadBackPause{kToolReadBackPause};
};

}  // namespace verivovarov7::detail
