#pragma once

// The entry object through which a C++ program drives one robot: it owns the
// robot's control core and the services built on it, offers their operations
// as one flat list of methods, and fans the controller's pushes out to the
// callbacks the program registered.
//
// Results are RobotErrorCode values (0 success) unless a method says otherwise.
// Units: joint angles rad, lengths m, speeds m/s or rad/s, orientations as unit
// quaternions (w, x, y, z), roll-pitch-yaw in rad. Only the pose files read by
// the file-track methods use millimetres and degrees.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "RobotErrorCode.h"
#include "RobotSdkRecords.h"
#include "RobotStatusRecords.h"
#include "verivovarov7.h"

// The library's own classes, behind the facade.
namespace verivovarov7::detail {
class RobotLogPrint;
class RobotControlServices;
}  // namespace verivovarov7::detail

// The nested records below are VV7_LOCAL: a standard-library template made
// over them (std::vector<FlangeAndToolInfo>::emplace_back, say), which a
// build without inlining emits on its own, then stays out of the library's
// exported symbols; the records need no symbol of their own.
class VV7_API ServiceInterface {
public:
    using Pos = movri_robot_namespace::Pos;
    using Ori = movri_robot_namespace::Ori;
    using Rpy = movri_robot_namespace::Rpy;
    using wayPoint_S = movri_robot_namespace::wayPoint_S;
    using JointParam = movri_robot_namespace::JointParam;
    using JointVelcAccParam = movri_robot_namespace::JointVelcAccParam;
    using RobotJointOffset = movri_robot_namespace::RobotJointOffset;
    using RobotDhPara = movri_robot_namespace::RobotDhPara;
    using RobotType = movri_robot_namespace::RobotType;
    using ToolInEndDesc = movri_robot_namespace::ToolInEndDesc;
    using ToolInertia = movri_robot_namespace::ToolInertia;
    using ToolDynamicsParam = movri_robot_namespace::ToolDynamicsParam;
    using CoordCalibrateByJointAngleAndTool = movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
    using MoveRelative = movri_robot_namespace::MoveRelative;
    using MoveProfile_t = movri_robot_namespace::MoveProfile_t;
    using move_track = movri_robot_namespace::move_track;
    using teach_mode = movri_robot_namespace::teach_mode;
    using ToolKinematicsOriCalibrateMathod = movri_robot_namespace::ToolKinematicsOriCalibrateMathod;
    using Robot_Dyn_identify_traj = movri_robot_namespace::Robot_Dyn_identify_traj;
    using JointRangeOfMotion = movri_robot_namespace::JointRangeOfMotion;
    using WeaveMove = movri_robot_namespace::WeaveMove;
    using SeamTracking = movri_robot_namespace::SeamTracking;
    using RobotRecongnitionParam = movri_robot_namespace::RobotRecongnitionParam;
    using RobotErrorCode = movri_robot_namespace::RobotErrorCode;
    using RobotIoType = movri_robot_namespace::RobotIoType;
    using RobotIoDesc = movri_robot_namespace::RobotIoDesc;
    using IO_STATUS = movri_robot_namespace::IO_STATUS;
    using ToolDigitalIOAddr = movri_robot_namespace::ToolDigitalIOAddr;
    using ToolIOType = movri_robot_namespace::ToolIOType;
    using ToolPowerType = movri_robot_namespace::ToolPowerType;
    using RobotMoveControlCommand = movri_robot_namespace::RobotMoveControlCommand;
    using RobotControlCommand = movri_robot_namespace::RobotControlCommand;
    using RobotWorkMode = movri_robot_namespace::RobotWorkMode;
    using RobotState = movri_robot_namespace::RobotState;
    using RobotGravityComponent = movri_robot_namespace::RobotGravityComponent;
    using RobotDevInfo = movri_robot_namespace::RobotDevInfo;
    using RobotDiagnosis = movri_robot_namespace::RobotDiagnosis;
    using RobotSafetyConfig = movri_robot_namespace::RobotSafetyConfig;
    using OrpeSafetyStatus = movri_robot_namespace::OrpeSafetyStatus;
    using JointStatus = movri_robot_namespace::JointStatus;
    using JointCommonData = movri_robot_namespace::JointCommonData;
    using RobotEventInfo = movri_robot_namespace::RobotEventInfo;
    using ROBOT_SERVICE_STATE = movri_robot_namespace::ROBOT_SERVICE_STATE;
    using update_board_firmware_cmd = movri_robot_namespace::update_board_firmware_cmd;

    // Caller callbacks: plain function pointers with a trailing user-data pointer.
    using RealTimeJointStatusCallback = void (*)(const JointStatus* status, int count, void* userData);
    using RealTimeRoadPointCallback = void (*)(const wayPoint_S* waypoint, void* userData);
    using RobotEventCallback = void (*)(const RobotEventInfo* event, void* userData);
    using RealTimeEndSpeedCallback = void (*)(double speed, void* userData);
    using MovepProgressCallback = void (*)(int trackPointIndex, void* userData);
    // Log lines: level (RS_LOG_*), text, user data.
    using LogPrintCallback = void (*)(int level, const char* text, void* userData);

    // One point of a pose track: the flange waypoint (pose and the joint angles
    // that reach it) and the tool pose read from the file.
    struct VV7_LOCAL FlangeAndToolInfo {
        wayPoint_S flangeWaypoint;
        Pos toolPosition;  // m
        Ori toolOrientation;
    };

    // Process-wide logging singleton; set by the first facade, never released.
    static verivovarov7::detail::RobotLogPrint* S_RobotLogPrintPtr;

    // Creates the control core and the services and registers the push
    // receivers; does not connect.
    ServiceInterface();
    // Closes the connection (requests and blocking moves on it end with 10004)
    // and releases the services and the core; no callback starts once it
    // returns. Safe while logged in, from any thread, at any time:
    //  - from another thread it waits for a callback still running, at most the
    //    reply time-out;
    //  - from inside one of this facade's own callbacks (the robot-event
    //    callback on event 27 "Server disconnected." is the usual place), or
    //    when a callback has not returned in that time, it returns at once and
    //    the release completes on a thread of its own once that callback returns.
    ~ServiceInterface();
    ServiceInterface(const ServiceInterface&) = delete;
    ServiceInterface& operator=(const ServiceInterface&) = delete;

    // ---- Login and push control ----
    // Connects to host:port and logs in (user name and password must not be null).
    int robotServiceLogin(const char* host, int port, const char* userName, const char* password);
    // The same, filling the arm's type and link lengths.
    int robotServiceLogin(const char* host, int port, const char* userName, const char* password,
                          RobotType& robotType, RobotDhPara& dhPara);
    // Closes the connection; always 0. Requests and blocking moves waiting on
    // this robot (a callback's own request included) end with 10004 at once. It
    // waits for a push callback of this robot still running at most the reply
    // time-out, and never when called from a callback: a callback that has not
    // returned keeps only the socket, which is closed when it returns.
    //
    // What a callback may call: any facade call on any robot, its own included
    // (requests, registration, log-in, log-out, destruction of any facade);
    // nothing it calls waits for another robot's callback. A callback that
    // never returns holds up only its own robot.
    int robotServiceLogout();
    int robotServiceRobotHandShake(bool waitResult);
    // The connection status; always 0.
    int robotServiceGetConnectStatus(bool& connected);
    int robotServiceSetRealTimeJointStatusPush(bool enable);
    int robotServiceSetRealTimeRoadPointPush(bool enable);
    int robotServiceSetRealTimeEndSpeedPush(bool enable);

    // ---- Reconnecting (off by default) ----
    // With reconnecting on, a connection of a logged-in robot that is lost
    // (event 27) is brought back by a thread of this robot: it logs in again
    // with the last log-in's address and account, switches the pushes on that
    // were on (registered push callbacks stay registered) and repeats a
    // handshake that succeeded. The first attempt runs at once, the next after
    // firstDelay, each later one after the delay before it times growth, at
    // most maxDelay. Each attempt is logged and reported to the robot-event
    // callback: event 3001 for a failed one (code: its number, content: its
    // result), event 3000 "Server reconnected." when the robot is back (code:
    // the attempt's number). A motion is never resumed or re-sent: a move
    // running at the loss ends as the loss ends it, and state read afterwards
    // is fresh. While reconnecting, requests end at once with 10004. Log-out,
    // a new log-in and destruction end the reconnecting, cutting an attempt in
    // progress short and waiting for it at most the reply time-out (inside a
    // callback not at all: a log-in there then returns 10001).
    struct VV7_LOCAL ReconnectSettings {
        bool enabled = false;
        std::chrono::milliseconds firstDelay{250};
        double growth = 2.0;
        std::chrono::milliseconds maxDelay{8000};
    };
    struct VV7_LOCAL ReconnectAttempt {
        int number;                       // 1 for the first attempt after a loss
        std::chrono::milliseconds delay;  // waited before it
        int result;                       // 0 when the robot came back
    };
    // 10002 for a negative delay, a cap below the first delay or a growth below 1.
    int robotServiceSetReconnect(const ReconnectSettings& settings);
    ReconnectSettings robotServiceGetReconnect() const;
    // RS_CONNECTION_DOWN, RS_CONNECTION_UP or RS_CONNECTION_RESTORING (verivovarov7.h).
    int robotServiceGetConnectionState() const;
    // The latest attempts (at most 256), oldest first.
    std::vector<ReconnectAttempt> robotServiceGetReconnectAttempts() const;
    // Waits while reconnecting, at most `timeout`: 0 once connected, 10004 when
    // still not connected at the deadline or not reconnecting at all, 10002 for
    // a negative time-out. For a caller that would rather wait for the robot
    // than fail fast; nothing is sent, so nothing is repeated.
    int robotServiceWaitConnected(std::chrono::milliseconds timeout);

    // ---- Session recording (off by default) ----
    // Records every frame this robot's connection sends and receives (with its
    // receive time, direction and command code) and notes of the library's own
    // (connected, connection lost, disconnected) into `path`, in the format of
    // docs/session-recording.md. It runs until stopped, across log-outs and
    // reconnects. Frames are copied into a bounded queue (8 MiB) that a writer
    // thread of the recording empties, so a slow disk never delays the robot:
    // a full queue drops frames and counts them. A process that dies while
    // recording leaves a file readable up to its last complete record.
    // When the file would grow past maxFileBytes it becomes path.1 (path.1
    // becomes path.2 and so on; at most maxFiles files, the oldest removed) and
    // a new one begins. 0 for either bound: its default (64 MiB, 4 files).
    // A recording started at `path` replaces the files of an earlier one there.
    // With the environment variable VV7_SESSION_RECORD=DIR set, every log-in
    // of a robot that is not recording starts a recording into
    // DIR/<host>-<port>-<UTC yyyymmddThhmmss>-<n>.vv7rec (16 MiB, 4 files),
    // which its log-out stops.
    struct SessionRecordStats {
        bool recording = false;
        uint64_t frames = 0;         // frame records written
        uint64_t bytes = 0;          // bytes written, file headers included
        uint64_t dropped = 0;        // frames not recorded: the queue was full
        uint64_t filesRotated = 0;   // times the file was moved aside for a new one
        uint64_t writeFailures = 0;  // frames lost because the disk refused a write
    };
    // 0; 10002 for a null or empty path, maxFileBytes below 4096 or maxFiles
    // outside 1..1000; 10001 while a recording runs; RS_ERR_FILE (verivovarov7.h)
    // when the file cannot be created.
    int robotServiceStartSessionRecording(const char* path, uint64_t maxFileBytes, int maxFiles);
    // Writes what is queued and closes the file; always 0 (also with none running).
    int robotServiceStopSessionRecording();
    // Counters of the running recording, else of the last one (zeros for none).
    SessionRecordStats robotServiceGetSessionRecordStats() const;

    // Callback registration. The three push callbacks also switch their push on
    // the controller on (callback set) or off (null), ignoring that result.
    // A registration waits until a callback running in the slot on another
    // thread returns, so the old callback has finished when it returns; from
    // inside any of the facade's callbacks it never waits (a callback may
    // register or clear any slot, its own included). Always 0.
    int robotServiceRegisterRealTimeJointStatusCallback(RealTimeJointStatusCallback callback, void* userData);
    int robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback callback, void* userData);
    int robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback callback, void* userData);
    int robotServiceRegisterRobotEventInfoCallback(RobotEventCallback callback, void* userData);
    // The callback receives indices of the points of the file track being played.
    int robotServiceRegisterMovepStepNumNotifyCallback(MovepProgressCallback callback, void* userData);
    // Registers the process-wide log callback (when the logging singleton exists). Always 0.
    int robotServiceRegisterLogPrintCallback(LogPrintCallback callback, void* userData);

    // ---- Record initialisers ----
    static void initPosDataType(Pos& pos);
    static void initOriDataType(Ori& ori);
    static void initMoveRelativeDataType(MoveRelative& relative);
    static void initWayPointDataType(wayPoint_S& waypoint);
    static void initToolInEndDescDataType(ToolInEndDesc& tool);
    static void initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool& frame);
    static void initToolInertiaDataType(ToolInertia& inertia);
    static void initToolDynamicsParamDataType(ToolDynamicsParam& dynamics);

    // ---- Control and status (control core) ----
    int rootServiceRobotControl(RobotControlCommand command);
    int robotServicePowerControl(bool powerOn);
    int robotServiceReleaseBrake();
    // Starts the arm with the tool load (centre of mass in m, payload in kg;
    // inertia is not sent) for both automatic and manual mode.
    int rootServiceRobotStartup(const ToolDynamicsParam& tool, unsigned char collisionClass, bool readPose,
                                bool staticCollisionDetect, int maxAcc, ROBOT_SERVICE_STATE& state,
                                bool block);
    int robotServiceRobotShutdown(bool block);
    int getDynIdentifyResultsService(std::vector<int>& results);
    int robotServiceGetRobotWorkMode(RobotWorkMode& mode);
    int robotServiceSetRobotWorkMode(RobotWorkMode mode);
    int robotServiceSetEnableForceTeachWhenProjectIsRunning(bool enable);
    int robotServiceGetRobotGravityComponent(RobotGravityComponent& gravity);
    int robotServiceSetRobotCollisionClass(int collisionClass);
    // The collision class the controller reports; untouched when the read fails.
    int robotServiceGetRobotCollisionCurrentService(int& collisionClass);
    int robotServiceGetRobotDevInfoService(RobotDevInfo& devInfo);
    int robotServiceCollisionRecover();
    int robotServiceGetRobotCurrentState(RobotState& state);
    int robotServiceGetIsRealRobotExist(bool& exist);
    int robotServiceGetJoint6Rotate360EnableFlag(bool& enabled);
    int robotServiceGetRobotJointStatus(JointStatus* jointStatus, int count);
    int robotServiceGetRobotDiagnosisInfo(RobotDiagnosis& diagnosis);
    int robotServiceGetJointAngleInfo(JointParam& joints);
    int robotServiceGetCorrectedWaypoint(wayPoint_S in, wayPoint_S& out);
    int robotServiceSetRobotAtOriginPose();
    int robotServiceSetRobotOrpePause(unsigned char value);
    int robotServiceSetRobotOrpeStop(unsigned char value);
    int robotServiceSetRobotProjectStartup();
    int robotServiceSetRobotProjectStop();
    int robotServiceSetRobotOrpeError(unsigned char* data, int length);
    int robotServiceClearSystemEmergencyStop(unsigned char value);
    int robotServiceClearReducedModeError(unsigned char value);
    int robotServiceRobotSafetyguardResetSucc(unsigned char value);
    int robotServiceGetRobotSafetyConfig(RobotSafetyConfig& config);
    // Controllers from revision x3x1 on: sends the configuration and reads it
    // back up to six times, 100 ms apart; 10001 when it never reads back equal.
    // Older controllers: 0 without sending.
    int robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& config);
    int robotServiceGetOrpeSafetyStatus(OrpeSafetyStatus& status);
    int robotServiceUpdateRobotBoardFirmware(update_board_firmware_cmd command, const void* data,
                                             unsigned short length);
    int robotServiceGetBoardFirmwareUpdateResultService(bool& succeeded);
    int robotServiceGetRobotEthernetDeviceName(std::string& name);
    int robotServiceGetServerVersionInfo(std::string& version);
    // This library's version, "MAJOR.MINOR.PATCH" (static text; the headers'
    // own is VV7_VERSION_STRING).
    static const char* robotServiceGetLibraryVersion();
    int robotServiceSetRobotJointOffset(RobotJointOffset& offset);
    int robotServiceGetJointCommonData(JointCommonData* jointData, int count);
    int robotServiceJointSaveDataFlash(int value);
    // Sends nothing; always 0.
    int robotServiceSetRobotMaxACC(int maxAcc);
    // Always true and 0.
    int robotServiceGetMacCommunicationStatus(bool& status);

    // Joint servo parameters (joint, value).
    int robotServiceSetJointParam_CurrentIP(int joint, unsigned short value);
    int robotServiceSetJointParam_CurrentII(int joint, unsigned short value);
    int robotServiceSetJointParam_CurrentID(int joint, unsigned short value);
    int robotServiceSetJointParam_SpeedP(int joint, unsigned short value);
    int robotServiceSetJointParam_SpeedI(int joint, unsigned short value);
    int robotServiceSetJointParam_SpeedD(int joint, unsigned short value);
    int robotServiceSetJointParam_SpeedDS(int joint, unsigned short value);
    int robotServiceSetJointParam_PosP(int joint, unsigned short value);
    int robotServiceSetJointParam_PosI(int joint, unsigned short value);
    int robotServiceSetJointParam_PosD(int joint, unsigned short value);
    int robotServiceSetJointParam_PosDS(int joint, unsigned short value);

    // Tool load for the controller's dynamics (inertia is not sent).
    int robotServiceSetToolDynamicsParam(const ToolDynamicsParam& tool);
    int robotServiceSetNoneToolDynamicsParam();
    // The automatic-mode tool load; inertia always 0. Untouched on failure.
    int robotServiceGetToolDynamicsParam(ToolDynamicsParam& tool);

    // Online mode from control-box input "CI00": false when the read fails.
    int robotServiceIsOnlineMode(bool& isOnline);
    // Online master mode from control-box input "CI01": true when the read fails.
    int robotServiceIsOnlineMasterMode(bool& isMaster);

    // Waits one second, then switches the force-control plan.
    int robotServiceEnableForceControlPlan(bool enable);

    // ---- Shared move profile and waypoint list ----
    int robotServiceInitGlobalMoveProfile();
    int robotServiceSetGlobalMoveJointMaxAcc(const JointVelcAccParam& acc);
    int robotServiceSetGlobalMoveJointMaxVelc(const JointVelcAccParam& velc);
    int robotServiceGetGlobalMoveJointMaxAcc(JointVelcAccParam& acc);
    int robotServiceGetGlobalMoveJointMaxVelc(JointVelcAccParam& velc);
    int robotServiceSetGlobalMoveEndMaxLineAcc(double acc);
    int robotServiceSetGlobalMoveEndMaxLineVelc(double velc);
    int robotServiceGetGlobalMoveEndMaxLineAcc(double& acc);
    int robotServiceGetGlobalMoveEndMaxLineVelc(double& velc);
    int robotServiceSetGlobalMoveEndMaxAngleAcc(double acc);
    int robotServiceSetGlobalMoveEndMaxAngleVelc(double velc);
    int robotServiceGetGlobalMoveEndMaxAngleAcc(double& acc);
    int robotServiceGetGlobalMoveEndMaxAngleVelc(double& velc);
    int robotServiceSetJerkAccRatio(double ratio);
    int robotServiceGetJerkAccRatio(double& ratio);
    int robotServiceClearGlobalWayPointVector();
    int robotServiceAddGlobalWayPoint(const wayPoint_S& waypoint);
    // Adds the waypoint of six joint angles (pose by forward kinematics).
    int robotServiceAddGlobalWayPoint(const double* jointAngles);
    int robotServiceGetGlobalWayPointVector(std::vector<wayPoint_S>& waypoints);
    float robotServiceGetGlobalBlendRadius();
    int robotServiceSetGlobalBlendRadius(float radius);
    double robotServiceGetTrackPlaybackCycle();
    // Always 0.
    int robotServiceSetTrackPlaybackCycle(double cycle);
    int robotServiceGetGlobalCircularLoopTimes();
    int robotServiceSetGlobalCircularLoopTimes(int times);
    int robotServiceSetMoveRelativeParam(const MoveRelative& offset);
    int robotServiceSetMoveRelativeParam(const MoveRelative& offset,
                                         const CoordCalibrateByJointAngleAndTool& frame);
    int robotServiceSetNoArrivalAhead();
    int robotServiceSetArrivalAheadDistanceMode(double distance);
    int robotServiceSetArrivalAheadTimeMode(double time);
    int robotServiceSetArrivalAheadBlendDistanceMode(double distance);
    int robotServiceSetTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame);
    int robotServiceSetNoneToolKinematicsParam();
    int robotServiceSetToolKinematicsParam(const ToolInEndDesc& tool);
    int robotServiceGetToolKinematicsParam(ToolInEndDesc& tool);

    // ---- Motion ----
    // Moves given as six joint angles compute the target's pose by forward
    // kinematics first; its failure code is returned before anything is sent.
    int robotServiceJointMove(wayPoint_S& target, bool block);
    int robotServiceJointMove(double* jointAngles, bool block);
    int robotServiceJointMove(MoveProfile_t& profile, double* jointAngles, bool block);
    int robotServiceFollowModeJointMove(double* jointAngles);
    // Recomputes the caller's pose from its joint angles (untouched when that
    // fails), then moves in a line.
    int robotServiceLineMove(wayPoint_S& target, bool block);
    int robotServiceLineMove(double* jointAngles, bool block);
    int robotServiceLineMove(MoveProfile_t& profile, double* jointAngles, bool block);
    // Rotates the tool by `angle` (rad) about `axis` (3 doubles in `frame`).
    int robotServiceRotateMove(const CoordCalibrateByJointAngleAndTool& frame, const double* axis,
                               double angle, bool block);
    int robotServiceTrackMove(move_track track, bool block);
    // Track move through `count` waypoints of six joint angles each (rad, `count`
    // x 6 doubles) with an explicit profile and blend radius (m); the shared
    // profile and waypoint list are not written. 10022 with fewer than 3 waypoints.
    int robotServiceTrackMove(MoveProfile_t& profile, const double* jointAngles, int count, move_track track,
                              double blendRadius, bool block);
    int robotServiceTeachStart(teach_mode mode, bool direction);
    int robotServiceTeachStop();
    // Prints "rootServiceRobotMoveControl called.cmd:<n>" on standard output, then forwards.
    int rootServiceRobotMoveControl(RobotMoveControlCommand command);
    int robotMoveFastStop();
    int robotMoveStop();

    // Moves by an offset (line / joint) in a user frame.
    int robotMoveLineToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                                const MoveRelative& offset, bool block);
    int robotMoveJointToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                                 const MoveRelative& offset, bool block);
    // Joint angles (6 doubles) that bring the tool tip to `position`, keeping the current orientation.
    int getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                    const Pos& position, const ToolInEndDesc& tool,
                                                    double* jointAngles);
    int robotMoveLineToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame, const Pos& position,
                                      const ToolInEndDesc& tool, bool block);
    int robotMoveJointToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame, const Pos& position,
                                       const ToolInEndDesc& tool, bool block);
    static int getTargetWaypointByPosition(const wayPoint_S& current,
                                           const CoordCalibrateByJointAngleAndTool& frame,
                                           const Pos& position, const ToolInEndDesc& tool,
                                           wayPoint_S& target);

    // Offline track held by the controller. At most 5000 points per call (10002 otherwise, nothing sent).
    int robotServiceOfflineTrackWaypointAppend(const std::vector<wayPoint_S>& waypoints);
    // Appends a joint-angle track file (six comma-separated angles per line),
    // sent in batches of 2000 points. 10002 when the file cannot be opened,
    // 10001 for a file without lines, otherwise the last batch's result.
    int robotServiceOfflineTrackWaypointAppend(const char* path);
    int robotServiceOfflineTrackWaypointClear();
    int robotServiceOfflineTrackMoveStartup(bool block);
    int robotServiceOfflineTrackMoveStop();
    int robotServiceEnterTcp2CanbusMode();
    int robotServiceLeaveTcp2CanbusMode();
    int robotServiceSetRobotPosData2Canbus(const std::vector<wayPoint_S>& waypoints);
    int robotServiceSetRobotPosData2Canbus(double* jointAngles);
    int startupOfflineExcitTrajService(const char* trackFile, Robot_Dyn_identify_traj type, int subtype,
                                       bool block);
    int robotServiceGetCurrentWaypointInfo(wayPoint_S& waypoint);
    int robotServiceSetJointRangeOfMotion(const JointRangeOfMotion& range);
    int robotServiceGetJointRangeOfMotion(JointRangeOfMotion& range);
    // Both return true when the controller refused (result code not 0).
    bool robotServiceEnterRobotReduceMode();
    bool robotServiceExitRobotReduceMode();
    int robotServiceSetWeaveMoveParameters(const WeaveMove& weave);

    // ---- Tracks from files ----
    // Reads a pose file (x y z in mm, roll pitch yaw in degrees, blank
    // separated) into flange points of `tool`, each solved by inverse kinematics
    // near its predecessor, the first near `referenceJoints` (6 doubles).
    int HandlePosesFromFile(const char* path, const double* referenceJoints, ToolInEndDesc& tool,
                            std::vector<FlangeAndToolInfo>& points);
    // Reads, smooths the joint angles and cuts the track at direction reversals.
    int quillanRoadPointHandle(const char* path, const double* referenceJoints, ToolInEndDesc& tool,
                               std::vector<FlangeAndToolInfo>& points, std::vector<int>& splitIndices);
    // The same into the process's loaded track; `start` receives its first flange waypoint.
    int quillanRoadPointHandle(const char* path, const double* referenceJoints, ToolInEndDesc& tool,
                               wayPoint_S& start);
    // Reads a pose file, moves to its first point and plays it segment by segment.
    int moveQuillanTrack(const char* path, double* referenceJoints, ToolInEndDesc& tool);
    // Plays the loaded track (the arm must already be at its start) and empties it.
    int moveQuillanTrack();

    // ---- Kinematics and frames (local, no request) ----
    int robotServiceRobotFk(const double* jointAngles, int count, wayPoint_S& result);
    int robotServiceRobotIk(const double* referenceJoints, const Pos& position, const Ori& orientation,
                            wayPoint_S& result);
    int robotServiceRobotIk(const Pos& position, const Ori& orientation, std::vector<wayPoint_S>& solutions);
    int robotServiceToolCalibration(const std::vector<wayPoint_S>& positionPoses, char method,
                                    ToolInEndDesc& tool);
    int robotServiceToolCalibration(const std::vector<wayPoint_S>& positionPoses,
                                    const std::vector<wayPoint_S>& orientationPoses,
                                    ToolKinematicsOriCalibrateMathod method, ToolInEndDesc& tool);
    int robotServiceCheckUserCoordinate(const CoordCalibrateByJointAngleAndTool& frame);
    int robotServiceUserCoordinateCalibration(const CoordCalibrateByJointAngleAndTool& frame,
                                              double* baseOrigin, double* axes, double* origin);
    int robotServiceOriMatrixToQuaternion(double* matrix, Ori& orientation);
    static int baseToUserCoordinate(const Pos& position, const Ori& orientation,
                                    const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                    Pos& outPosition, Ori& outOrientation);
    static int userToBaseCoordinate(const Pos& position, const Ori& orientation,
                                    const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                    Pos& outPosition, Ori& outOrientation);
    static int userCoordPointToBasePoint(const Pos& point, const CoordCalibrateByJointAngleAndTool& frame,
                                         Pos& out);
    static int endOrientation2ToolOrientation(Ori& toolInFlange, const Ori& flange, Ori& out);
    static int toolOrientation2EndOrientation(Ori& toolInFlange, const Ori& tool, Ori& out);
    // Tool pose in base of a flange pose; the outputs are written whatever the result.
    static int baseToBaseAdditionalTool(const Pos& flangePosition, const Ori& flangeOrientation,
                                        const ToolInEndDesc& tool, Pos& toolPosition, Ori& toolOrientation);
    int quaternionToRPY(const Ori& orientation, Rpy& rpy);
    int RPYToQuaternion(const Rpy& rpy, Ori& orientation);

    // ---- I/O ----
    int robotServiceGetBoardIOConfig(const std::vector<RobotIoType>& ioTypes,
                                     std::vector<RobotIoDesc>& ioConfig);
    int robotServiceGetBoardIOStatus(std::vector<RobotIoType> ioTypes, std::vector<RobotIoDesc>& ioStatus);
    int robotServiceSetBoardIOStatus(RobotIoType ioType, int addr, double value);
    int robotServiceGetBoardIOStatus(RobotIoType ioType, int addr, double& value);
    // Prints "robotServiceSetBoardIOStatus type : ..." on standard output, then forwards.
    int robotServiceSetBoardIOStatus(RobotIoType ioType, std::string name, double value);
    int robotServiceGetBoardIOStatus(RobotIoType ioType, std::string name, double& value);
    int robotServiceSetToolPowerVoltageType(ToolPowerType type);
    int robotServiceGetToolPowerVoltageType(ToolPowerType& type);
    int robotServiceSetToolDigitalIOType(ToolDigitalIOAddr addr, ToolIOType type);
    int robotServiceGetToolPowerVoltageStatus(double& voltage);
    int robotServiceSetToolPowerTypeAndDigitalIOType(ToolPowerType type, ToolIOType io0, ToolIOType io1,
                                                     ToolIOType io2, ToolIOType io3);
    int robotServiceGetAllToolDigitalIOStatus(std::vector<RobotIoDesc>& ioStatus);
    int robotServiceGetAllToolAIStatus(std::vector<RobotIoDesc>& ioStatus);
    int robotServiceSetToolDOStatus(ToolDigitalIOAddr addr, IO_STATUS status);
    int robotServiceSetToolDOStatus(std::string name, IO_STATUS status);
    int robotServiceGetToolIoStatus(std::string name, double& value);

    // ---- Peripherals ----
    int robotServiceSetConveyorEncoderReset();
    int robotServiceSetConveyorStartup();
    int robotServiceSetConveyorStop();
    int robotServiceSetConveyorDir(int direction);
    int robotServiceSetRobotCameraCalib(const ToolInEndDesc& cameraCalib);
    int robotServiceSetConveyorVelc(double velocity);
    int robotServiceSetEncoderValPerMeter(const uint32_t& countsPerMeter);
    int robotServiceSetStartWindowUpstream(double distance);
    int robotServiceSetStartWindowDownstream(double distance);
    int robotServiceSetConveyorTrackDownstream(double distance);
    int robotServiceAppendObject2ConveyorTrackQueue(const Pos& position, const Ori& orientation,
                                                    uint32_t number);
    int robotServiceEnableConveyorTrack();
    int robotServiceGetConveyorEncoderVal(int& value);
    int robotServiceSetRobotConveyorTrackMaxVelc(double velocity);
    int robotServiceSetRobotConveyorTrackMaxAcc(double acceleration);
    int robotServiceSetRobotConveyorSystemDelay(double delay);
    int robotServiceSetRobotTool(const ToolInEndDesc& tool);
    int robotServiceSetRobotRecognitionParam(const RobotRecongnitionParam& param);
    int robotServiceGetRobotRecognitionParam(int kind, RobotRecongnitionParam& param);
    int robotServiceSetSeamTrackingParameters(const SeamTracking& seamTracking);
    int robotServiceGetSeamTrackingParameters(SeamTracking& seamTracking);
    int robotServiceSetForceDeviation(double* values);
    int robotServiceSetForceMaxValue(double* values);
    int robotServiceSetForceControlStiffness(double* values);
    int robotServiceSetForceControlDamp(double* values);
    int robotServiceSetForceControlMass(double* values);
    int robotServiceForceControlCalibrationZero();

    // ---- Errors ----
    // Description of a result code; empty for a code without one.
    std::string getErrDescByCode(RobotErrorCode code);
    // The controller's own text in its latest reply that refused a request of
    // this robot (10023, 10024): why it refused. Empty when it gave none or
    // nothing was refused yet. Thread-safe.
    std::string robotServiceGetLastRefusalText() const;
    // Switches the facade's debug lines on standard output (a board output set
    // by name, stop/pause/continue, an unreadable pose-file line) on or off for
    // the whole process; on by default. Each line ends with a newline and is flushed.
    static void robotServiceSetDebugOutput(bool enable);

    // ---- Test seams (not exported: for tests linked with the library's objects) ----
    // The robot's control core (for shortening its completion waits in tests).
    VV7_LOCAL verivovarov7::detail::RobotControlServices& controlServicesForTesting();
    // Shortens the pause between safety-configuration read-backs (tests only).
    VV7_LOCAL void setSafetyConfigReadBackPauseForTesting(std::chrono::milliseconds pause);

    static constexpr int kOfflineTrackAppendMaxPoints = 5000;
    static constexpr int kSafetyConfigReadBackAttempts = 6;
    static constexpr std::chrono::milliseconds kSafetyConfigReadBackPause{100};

private:
    // The services, the callback slots and the helpers behind the methods.
    struct VV7_LOCAL Impl;
    std::unique_ptr<Impl> m_impl;
};

// The facade of a C interface context (rs_create_context), or null. The pointer
// stays valid while the context lives; destroy the context only after every call
// on the facade has returned.
extern "C" VV7_API ServiceInterface* get_robot_service(RSHD rshd);
