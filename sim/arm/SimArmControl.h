#pragma once

// The simulated arm's control state and the commands that read and change it:
// power and brake, start-up and shut-down with their done events, work mode,
// collision class, tool and TCP parameters, joint offsets, safety settings,
// device information and diagnosis, joint data, board and tool I/O, firmware
// update, dynamics identification, and stop, pause and continue.
//
// The state is a member of SimRobotState (`arm`); tests read and change it
// through RobotSimulator::state() and updateState(). Every handler answers
// with the status a script asks for (reply-code) and leaves the state as it
// was when that status is not 0, the way a controller refuses a command.

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arm/SimArmRecords.h"

namespace robot_sim {

class RobotSimulator;

struct SimArmControlState {
    static constexpr int kBoardDigitalInputs = 52;   // addresses 0-51
    static constexpr int kBoardDigitalOutputs = 48;  // addresses 0-47
    static constexpr int kBoardAnalogPoints = 4;     // inputs and outputs 0-3
    static constexpr int kToolDigitalLines = 4;
    static constexpr int kToolAnalogInputs = 2;

    // ---- Power, brake, start-up and shut-down ----
    bool powerOn = false;
    bool brakeReleased = false;
    bool started = false;
    int32_t startupServiceState = 0;  // code of the start-up-done event (20)
    bool sendStartupDone = true;      // false: start-up never reports done
    bool sendShutdownDone = true;     // false: shut-down never reports done
    int startupDoneDelayMs = 20;      // after the answer; 0 sends the event right behind it
    int shutdownDoneDelayMs = 20;
    // Start-up profile last received.
    bool readPose = false;
    bool staticCollisionDetect = false;
    int32_t maxAcc = 0;

    // ---- What the arm refuses (SimMotionRules.h) ----
    bool startupGate = true;    // no motion unless powered and started up
    bool motionChecks = true;   // joint ranges, reach, singularities and the arm's maxima
    // An obstacle: a move that takes joint `obstacleJoint` (0-5) across
    // `obstacleAngle` stops there with a collision.
    std::optional<int> obstacleJoint;
    double obstacleAngle = 0.0;

    // ---- Modes and commands ----
    int32_t workMode = 0;
    int32_t robotState = 0;           // answered to the current-state query (26)
    int32_t lastControlCommand = -1;  // robot control (18)
    bool collisionDetected = false;   // cleared by collision recover (19); no motion until then
    bool atOriginPoseRequested = false;
    int32_t collisionClass = 6;
    bool collisionClassApplies = true;  // false: a new class is acknowledged but never shows
    bool realRobotExist = false;

    // ---- Parameters that read back what was set ----
    SimRobotTcpParam tcpParam{};
    SimToolDynamics toolDynamics{};
    SimJointOffset jointOffset{};
    SimSafetyConfig safetyConfig{};
    SimSafetyStatus orpeStatus{};
    SimGravity gravity{0.0f, 0.0f, -9.81f};

    // ---- Device information, diagnosis, joint data ----
    int32_t devType = 1;
    std::string revision = "REV-C2";
    std::string manuID = "VV7";
    std::string jointType = "J-60";
    std::string hwVersion = "HW1.2";
    std::string swVersion = "SW3.4.1";
    std::string devDesc = "six-axis arm";
    std::string slaveDevVersion = "SLV2.0";
    std::string extendIoBoardVersion = "IOB1.1";
    SimDiagnosis diagnosis = defaultDiagnosis();
    SimJointData jointCommon[6] = {};
    int jointCommonRecords = 6;  // records answered to the joint common data query
    std::string serverVersion = "vv7-sim 1.0.0";
    std::string ethernetDeviceName = "eth0";
    double waypointCorrectionZ = 0.0;  // m added to the z of a waypoint sent for correction

    // ---- Firmware, dynamics identification, joint maintenance ----
    int32_t firmwareCommand = -1;
    std::string firmware;  // bytes of the last firmware update
    bool firmwareUpdateSucceeded = true;
    std::string excitTrajFile;
    int32_t excitTrajType = 0;
    int32_t excitTrajSubtype = 0;
    std::vector<int32_t> dynIdentifyResults = {11, 22, 33, 44, 55, 66};
    bool forceTeachWhenProjectRunning = false;
    int32_t jointFlashSaved = -1;
    std::vector<int32_t> jointParam;  // the three values of the last joint parameter command

    // ---- Interface board and tool I/O (index = address) ----
    std::vector<uint8_t> boardDI = std::vector<uint8_t>(kBoardDigitalInputs, 0);
    std::vector<uint8_t> boardDO = std::vector<uint8_t>(kBoardDigitalOutputs, 0);
    std::vector<float> boardAI = std::vector<float>(kBoardAnalogPoints, 0.0f);
    std::vector<float> boardAO = std::vector<float>(kBoardAnalogPoints, 0.0f);
    int32_t toolPowerType = 0;
    uint8_t toolDirection[kToolDigitalLines] = {0, 0, 0, 0};  // 0 input, 1 output
    uint8_t toolLevel[kToolDigitalLines] = {0, 0, 0, 0};
    float toolAI[kToolAnalogInputs] = {0.0f, 0.0f};
    double toolTemperature = 31.5;  // degrees Celsius
    // Misbehaviour: a tool line reports this direction, or the supply this
    // selector, in every read whatever was set; unset reports what was set.
    std::optional<uint8_t> toolDirectionReported[kToolDigitalLines];
    std::optional<int32_t> toolPowerTypeReported;
    uint8_t reportedToolDirection(int line) const {
        return toolDirectionReported[line].value_or(toolDirection[line]);
    }
    int32_t reportedToolPowerType() const { return toolPowerTypeReported.value_or(toolPowerType); }

    // ---- Stop, pause and continue ----
    // The controller's answer: 1 or 3 (done when the event comes), 2 (done at
    // once), 0 (refused; also given whenever a script sets a status).
    int32_t moveControlAnswer = 1;
    // Event types sent for answers 1 and 3; unset: 6 for the stops, 45 for
    // pause, 46 for continue. Empty: no done event at all.
    std::optional<std::vector<int32_t>> moveControlDoneEvents;
    int moveControlDoneDelayMs = 0;
    int32_t lastMoveControl = -1;

    static SimDiagnosis defaultDiagnosis();
    // Powered, brake released and started up: what a completed start-up leaves.
    void startUp() { powerOn = brakeReleased = started = true; }
};

// Tool supply voltage (V) of a supply selector: 0 off, 1 12 V, 2 24 V.
int32_t simToolVoltage(int32_t powerType);

// Registers a handler for every command of the arm's control state.
void registerArmControlCommands(RobotSimulator& sim);

// Control-port lines for the arm's control state (inputs and behaviour):
// returns the reply, or nothing when `verb` is not one of them.
std::optional<std::string> executeArmControlLine(RobotSimulator& sim, const std::string& verb,
                                                 std::istream& args);
extern const char kArmControlHelp[];

}  // namespace robot_sim
