#pragma once

// Optional equipment of the simulated controller: conveyor tracking, seam
// tracking, recognition parameters and a force/torque sensor with force
// control. Settings are stored and read back; the sensor's wrench, the
// calibration result and the encoder are driven from tests or the control port.

#include <array>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace robot_sim {

class RobotSimulator;

struct SimConveyorObject {
    std::array<double, 3> position{};     // m
    std::array<double, 4> orientation{};  // w, x, y, z
    int32_t number = 0;
};

struct SimConveyorState {
    std::optional<int32_t> encoderValue = 0;  // nullopt: the encoder answers with an empty list
    bool running = false;
    bool trackingEnabled = false;
    int32_t direction = 0;
    int32_t encoderValPerMeter = 0;
    double velocity = 0;  // m/s
    double startWindowUpstream = 0;
    double startWindowDownstream = 0;
    double trackDownstream = 0;
    double trackMaxVelc = 0;
    double trackMaxAcc = 0;
    double systemDelay = 0;
    std::array<double, 7> cameraCalib{};  // position x, y, z, then orientation w, x, y, z
    std::array<double, 7> robotTool{};
    std::vector<SimConveyorObject> queue;
};

struct SimForceState {
    std::array<double, 6> wrench{};  // force x, y, z (N), torque x, y, z (N m), as the sensor reports
    bool planEnabled = false;
    std::map<int, std::vector<double>> attributes;  // kind 1-5 -> six values
    int zeroCalibrations = 0;
    int toolCalibrations = 0;
    // Reported by a tool and sensor calibration.
    std::array<double, 6> calibratedWrench{};
    double calibratedMass = 0;                 // kg
    std::array<double, 3> calibratedCentroid{};  // m
    std::array<double, 2> calibratedAngle{};     // rad
};

class SimPeripherals {
public:
    // Puts the conveyor (93-109), recognition (112, 113), seam-tracking (116, 117)
    // and force (128-132) commands into the simulator's table.
    void registerCommands(RobotSimulator& sim);

    SimConveyorState conveyor() const;
    SimForceState force() const;
    // Raw list a recognition query of `kind` answers with (element 0 is normally the kind).
    std::vector<int32_t> recognitionParam(int32_t kind) const;

    void setConveyorEncoder(std::optional<int32_t> value);
    void setForceSensorWrench(const std::array<double, 6>& wrench);
    void setCalibrationResult(const std::array<double, 6>& wrench, double mass, const std::array<double, 3>& centroid,
                              const std::array<double, 2>& angle);
    void setRecognitionParam(int32_t kind, std::vector<int32_t> list);

    // One line of the control protocol; nullopt when the verb is not a peripheral verb.
    std::optional<std::string> executeControlLine(const std::string& verb, std::istream& args);
    static const char* controlHelp();

private:
    mutable std::mutex m_mutex;
    SimConveyorState m_conveyor;
    SimForceState m_force;
    std::map<int32_t, std::vector<int32_t>> m_recognition;
    std::string m_seamTracking;  // encoded parameters as last set; empty until then
};

}  // namespace robot_sim
