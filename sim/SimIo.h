#pragma once

// The simulated controller's interface-board and tool I/O: board outputs and
// tool outputs read back as set, inputs driven from tests (in-process) or the
// control port, tool lines reporting their configured direction, the tool
// supply's selector and voltage. Misbehaviour: a tool line or the supply can be
// made to report a fixed value whatever was set.

#include <istream>
#include <mutex>
#include <optional>
#include <string>

namespace robot_sim {

class RobotSimulator;

class SimIo {
public:
    // The board's lists are indexed by address. Digital inputs: controller 0-29,
    // user 30-51. Digital outputs: controller 0-27, user 32-47 (28-31 do not exist).
    static constexpr int kBoardDigitalInputs = 52;
    static constexpr int kBoardDigitalOutputs = 48;
    static constexpr int kBoardAnalogInputs = 4;
    static constexpr int kBoardAnalogOutputs = 4;
    static constexpr int kToolLines = 4;
    static constexpr int kToolAnalogInputs = 2;
    // Supply selectors the simulated tool flange accepts: 0 V, 12 V, 24 V.
    static constexpr int kToolPowerTypes = 3;

    // Puts the I/O commands (41-44, 46-59, 81) into the simulator's table.
    void registerCommands(RobotSimulator& sim);

    // Inputs, as wired devices drive them. False for an address that does not exist.
    bool setBoardDigitalInput(int addr, bool high);
    bool setBoardAnalogInput(int addr, double volts);
    // Level a tool line shows while it is an input.
    bool setToolDigitalInput(int line, bool high);
    bool setToolAnalogInput(int index, double volts);

    // State as the controller holds it (-1 or false for an address that does not exist).
    bool boardDigitalOutput(int addr) const;
    double boardAnalogOutput(int addr) const;
    int toolDirection(int line) const;  // 0 input, 1 output, as last set
    bool toolOutputLevel(int line) const;
    int toolPowerType() const;
    static int toolVoltageOf(int powerType);  // volts

    // Misbehaviour: the line (or the supply) reports this value in every read
    // whatever was set; nullopt makes it honest again.
    void setToolDirectionStuck(int line, std::optional<int> direction);
    void setToolPowerTypeStuck(std::optional<int> powerType);

    // One line of the control protocol; nullopt when the verb is not an I/O verb.
    std::optional<std::string> executeControlLine(const std::string& verb, std::istream& args);
    static const char* controlHelp();

private:
    struct ToolLine {
        int direction = 0;  // 0 input, 1 output
        bool outputLevel = false;
        bool inputLevel = false;
        std::optional<int> stuckDirection;
    };

    // Reported direction and level of a tool line; caller holds m_mutex.
    int reportedDirection(const ToolLine& line) const;
    bool reportedLevel(const ToolLine& line) const;
    int reportedPowerType() const;

    mutable std::mutex m_mutex;
    bool m_digitalInputs[kBoardDigitalInputs] = {};
    bool m_digitalOutputs[kBoardDigitalOutputs] = {};
    double m_analogInputs[kBoardAnalogInputs] = {};
    double m_analogOutputs[kBoardAnalogOutputs] = {};
    ToolLine m_toolLines[kToolLines];
    double m_toolAnalogInputs[kToolAnalogInputs] = {};
    int m_toolPowerType = 0;
    std::optional<int> m_stuckPowerType;
};

}  // namespace robot_sim
