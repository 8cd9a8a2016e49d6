#pragma once

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

class RobotControlServices;

// Conveyor tracking: the conveyor's encoder, direction and speed, the tracking
// windows and limits, and the queue of objects to pick. Keeps no state; every
// call is one request to the controller. Set operations return the mapped
// controller status (0, 10023, 10024), 10005 when the payload cannot be built
// (nothing is sent), or the exchange's failure (10004, 10007, 10008, 10009, ...).
class RobotConveyorTrack {
public:
    using Pos = movri_robot_namespace::Pos;
    using Ori = movri_robot_namespace::Ori;
    using ToolInEndDesc = movri_robot_namespace::ToolInEndDesc;

    explicit RobotConveyorTrack(RobotControlServices* robotControlServices);

    // Zeroes the conveyor encoder (code 93).
    int setConveyorEncoderReset();
    // Starts (94) and stops (95) the conveyor.
    int setConveyorStartup();
    int setConveyorStop();
    // Conveyor direction as the controller numbers it (96).
    int setConveyorDir(int direction);
    // Camera calibration: the camera's pose in the flange frame, m and quaternion (97).
    int setRobotCameraCalib(const ToolInEndDesc& cameraCalib);
    // Conveyor speed in m/s (98).
    int setConveyorVelc(const double& velocity);
    // Encoder counts per metre of belt (99); sent as a 32-bit int.
    int setEncoderValPerMeter(const unsigned int& countsPerMeter);
    // Start window upstream and downstream, and the end of tracking downstream, m (100-102).
    int setStartWindowUpstream(double distance);
    int setStartWindowDownstream(double distance);
    int setConveyorTrackDownstream(double distance);
    // Switches conveyor tracking on (103).
    int enableConveyorTrack();
    // Current encoder count (104); left unchanged when the controller sends no
    // value. Returns the mapped status, 10010 for an undecodable reply, or the
    // exchange's failure.
    int getConveyorEncoderVal(int& value);
    // Queues an object seen at `position`/`orientation` under `number` (105).
    int appendObject2ConveyorTrackQueue(const Pos& position, const Ori& orientation, unsigned int number);
    // Tracking speed (m/s) and acceleration (m/s^2) limits, system delay (s) (106-108).
    int setRobotConveyorTrackMaxVelc(double velocity);
    int setRobotConveyorTrackMaxAcc(double acceleration);
    int setRobotConveyorSystemDelay(double delay);
    // Tool used while tracking: its pose in the flange frame (109).
    int setRobotTool(const ToolInEndDesc& tool);

private:
    RobotControlServices* m_robotControlServices;
};

}  // namespace verivovarov7::detail
