#pragma once

// Motion service of one robot: the process-wide move profile and waypoint
// list, motion requests with their optional blocking wait for the end of the
// motion, and moves computed from where the arm is now.
//
// Units: joint angles rad, joint speeds rad/s, joint accelerations rad/s^2,
// lengths m, line speeds m/s, line accelerations m/s^2, angular speeds rad/s,
// angular accelerations rad/s^2; orientations are unit quaternions w, x, y, z.
// Operations returning int return a RobotErrorCode value, 0 for success.

#include <string>
#include <vector>

#include "motion/MoveWaitTurns.h"
#include "motion/SharedMoveProfile.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"
#include "transport/CommunicationMateType.h"

namespace verivovarov7::detail {

class RobotControlServices;
class MoveFinishWait;

class RobotMoveService {
public:
    using Pos = movri_robot_namespace::Pos;
    using Ori = movri_robot_namespace::Ori;
    using wayPoint_S = movri_robot_namespace::wayPoint_S;
    using JointVelcAccParam = movri_robot_namespace::JointVelcAccParam;
    using ToolInEndDesc = movri_robot_namespace::ToolInEndDesc;
    using CoordCalibrateByJointAngleAndTool = movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
    using MoveRelative = movri_robot_namespace::MoveRelative;
    using MoveProfile_t = movri_robot_namespace::MoveProfile_t;
    using move_track = movri_robot_namespace::move_track;
    using teach_mode = movri_robot_namespace::teach_mode;
    using Robot_Dyn_identify_traj = movri_robot_namespace::Robot_Dyn_identify_traj;
    using JointRangeOfMotion = movri_robot_namespace::JointRangeOfMotion;
    using RegulateSpeedModeConfig_t = movri_robot_namespace::RegulateSpeedModeConfig_t;
    using WeaveMove = movri_robot_namespace::WeaveMove;
    using RobotMoveControlCommand = movri_robot_namespace::RobotMoveControlCommand;
    using CommandType = CommunicationMateType::CommunicationCommandType;

    // What a motion request starts.
    enum RobotMoveClass {
        MoveClass_RobotMove = 0,     // code 22 with profile and waypoints
        MoveClass_OfflineTrack = 1,  // code 73, the track loaded into the controller
        MoveClass_ExcitTraj = 2,     // code 78, the last stored excitation trajectory
    };

    // Relative offset applied to every move, expressed in a frame.
    using MoveProfileRelativeParam = SharedMoveProfile::RelativeParam;

    static constexpr size_t kMaxGlobalWaypoints = 24000;
    // Event type reported while no motion-ending event has been read.
    static constexpr int kNoMoveFinishEvent = 1000;

    // Stores the core pointer; the first construction in the process also
    // initialises the shared profile and the tool.
    explicit RobotMoveService(RobotControlServices* core);

    // ---- Shared move profile (process-wide, guarded by one mutex) ----

    // Resets everything but the jerk ratio, the tool and the excitation data.
    static void initMoveProfile();
    // Joint limits, all six checked before any is stored: 0 < a <= 167.55178272438084
    // rad/s^2, 0 < v <= 8.726820792896847 rad/s. 0 or 10002.
    static int setMoveJointMaxAcc(const JointVelcAccParam& acc);
    static int setMoveJointMaxVelc(const JointVelcAccParam& velc);
    static int getMoveJointMaxAcc(JointVelcAccParam& acc);
    static int getMoveJointMaxVelc(JointVelcAccParam& velc);
    // Cartesian limits: line acc (0, 80.01] m/s^2, line speed (0, 5.01] m/s,
    // angular acc and speed (0, 3.141767186514992]. 0 or 10002.
    static int setMoveEndMaxLineAcc(double acc);
    static int setMoveEndMaxLineVelc(double velc);
    static int setMoveEndMaxAngleAcc(double acc);
    static int setMoveEndMaxAngleVelc(double velc);
    static int getMoveEndMaxLineAcc(double& acc);
    static int getMoveEndMaxLineVelc(double& velc);
    static int getMoveEndMaxAngleAcc(double& acc);
    static int getMoveEndMaxAngleVelc(double& velc);
    // Jerk to acceleration ratio in [0, 1.00001). 0 or 10002.
    static int setJerkAccRatio(double ratio);
    static int getJerkAccRatio(double& ratio);
    // Blend radius in m: > 0 as a float and < 0.0501. 0 or 10002.
    static int setBlendRadius(float radius);
    static float getBlendRadius();
    static int setCircularLoopTimes(int times);
    static int getCircularLoopTimes();
    static int setTrackPlaybackCycle(double cycle);
    static double getTrackPlaybackCycle();
    static int setEnableIterIk(bool enable);
    // Arrival-ahead mode 0 (none), 1 (distance), 2 (time), 3 (blend distance); always 0.
    static int setNoArrivalAhead();
    static int setArrivalAheadDistanceMode(double distance);
    static int setArrivalAheadTimeMode(double time);
    static int setArrivalAheadBlendDistanceMode(double distance);
    // Tool used by tool-tracking moves; always 0.
    static int setMoveProfileToolParam(const ToolInEndDesc& tool);
    static int setMoveProfileToolParamIsNone();
    static int getMoveProfileToolParam(ToolInEndDesc& tool);
    // Offset applied to every move, in `frame` (or the base frame); always 0.
    static int setMoveProfileRelativeParam(const MoveRelative& offset, const CoordCalibrateByJointAngleAndTool& frame);
    static int setMoveProfileRelativeParam(const MoveRelative& offset);
    // Frame sent with teach moves; always 0.
    static int setTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame);

    // ---- Global waypoint list (at most 24000) ----

    // 0, or 10022 when the list is full.
    static int addWayPoint(const wayPoint_S& waypoint);
    static void clearWayPointVector();
    static void getWayPointVector(std::vector<wayPoint_S>& out);

    // ---- Profile assembly ----

    static void initDefaultMoveProfile(RobotMoveProfile& profile);
    // A move's profile from the shared state, offset switched off.
    static void getCurrentMoveProfileRemoveOffset(move_mode mode, move_track track, teach_mode teach,
                                                  RobotMoveProfile& profile);
    // A move's profile from an explicit one. 0, or 10001 when its offset
    // cannot be expressed in the base frame (the profile then carries no offset).
    static int MoveProfileConvert(move_mode mode, wayPoint_S& target, MoveProfile_t& explicitProfile,
                                  RobotMoveProfile& profile);
    // Puts the shared offset, converted to the base frame at `waypoint`, into
    // the profile. 0, or 10001 when the conversion fails (offset switched off).
    static int modifyOffsetProfileByWaypointAndGlobalOffset(wayPoint_S waypoint, RobotMoveProfile& profile);
    // An offset in `frame` as a base-frame offset. 0 or 10001.
    static int userCoordRelativeToBaseCoordRelative(wayPoint_S& target, const MoveRelative& offset,
                                                    const CoordCalibrateByJointAngleAndTool& frame,
                                                    MoveRelative& out);
    static bool checkIsJointTypeTrack(move_mode mode, move_track track);

    // ---- Motion execution ----

    // Builds the RobotMove payload and sends it under `code`. 0, 10020 or the request result.
    int moveProfileAndWaypointsFormatCommunication(CommandType code, const RobotMoveProfile& profile,
                                                   const std::vector<wayPoint_S>& waypoints);
    // Starts a motion and, when blocking, waits (no time-out; a lost
    // connection ends it) for the event that ends it. `eventType` gets that
    // event type or 1000. 0 on arrival; 10004, 20000 + event or 21301 when
    // interrupted; the request result when refused; 10001 for an unknown class.
    int moveBaseService(RobotMoveClass moveClass, const RobotMoveProfile& profile,
                        const std::vector<wayPoint_S>& waypoints, int& eventType, bool blocking);
    int robotMoveService(const RobotMoveProfile& profile, const std::vector<wayPoint_S>& waypoints,
                         int& eventType, bool blocking);
    // Single-target moves with the shared profile and offset. The target
    // carries pose and joints. 10001 when the shared offset cannot be
    // converted to the base frame (nothing sent).
    int robotJointMove(wayPoint_S& target, bool blocking);
    int robotLineMove(wayPoint_S& target, bool blocking);
    int robotFollowModeJointMove(wayPoint_S& target);
    // Single-target moves with an explicit profile. 10001 when its offset
    // cannot be converted to the base frame (nothing sent).
    int robotJointMove(MoveProfile_t& explicitProfile, wayPoint_S& target, bool blocking);
    int robotLineMove(MoveProfile_t& explicitProfile, wayPoint_S& target, bool blocking);
    // Track move along the global list. 10022 with fewer than 3 waypoints.
    int robotTrackMove(move_track track, bool blocking);
    // Track move along `waypoints` with an explicit profile and blend radius (m;
    // NaN: the shared one). Limits, tool, offset and blend radius come from the
    // arguments; the shared profile is only read for the rest, and neither it
    // nor the global list is written. 10022 with fewer than 3 waypoints; a given
    // blend radius out of range as with setBlendRadius gives 10002, nothing sent.
    int robotTrackMove(MoveProfile_t& explicitProfile, const std::vector<wayPoint_S>& waypoints, move_track track,
                       double blendRadius, bool blocking);
    // Jog along one joint or Cartesian axis until robotTeachStop. 0, 10005 or the request result.
    int robotTeachStart(teach_mode mode, bool flag);
    int robotTeachMove(const RobotMoveProfile& profile, const CoordCalibrateByJointAngleAndTool& frame);
    int robotTeachStop();
    // Slow stop (0), pause (1), continue (2) through the move-control exchange;
    // other values do nothing and return 0.
    int robotMoveControl(RobotMoveControlCommand command);
    int robotMoveFastStop();
    // Slow stop; with the board event it is carried out as the slow-stop exchange too.
    int robotMoveSlowStop(bool withBoardEvent);

    // Offline track held by the controller.
    int offlineTrackWaypointAppend(const std::vector<wayPoint_S>& waypoints);
    int offlineTrackWaypointClear();
    int offlineTrackStartupBaseService();
    int offlineTrackMoveStartupService(bool blocking);
    int offlineTrackMoveStop();
    // Streaming and reduced modes; none waits for an event.
    int enterTcp2CanbusMode();
    int leaveTcp2CanbusMode();
    int setRobotPosData2Canbus(const std::vector<wayPoint_S>& waypoints);
    int enterRobotReduceMode();
    int exitRobotReduceMode();
    // Stores file, type and subtype, then starts the excitation trajectory. 10002 for a null file.
    int startupOfflineExcitTraj(const char* trackFile, Robot_Dyn_identify_traj type, int subtype, bool blocking);

    // ---- Moves from the current position ----

    // Current flange waypoint from the joints of code 10 / code 114.
    int getCurrnetRoadPoint(wayPoint_S& out);
    int getRoadPointFromController(wayPoint_S& out);
    // Target after translating the flange by `offset` (frame type 0, 1 or 2);
    // orientation kept. 0, 10002, the frame conversion's code, or 10012.
    static int getTargetWaypointByRelative(const wayPoint_S& current, const CoordCalibrateByJointAngleAndTool& frame,
                                           const ToolInEndDesc& tool, const MoveRelative& offset, wayPoint_S& target);
    // Target that brings the tip of `tool` to `position` in frame type 0 or 2,
    // flange orientation kept. 0, 10002, 10017 or 10012.
    static int getTargetWaypointByPosition(const wayPoint_S& current, const CoordCalibrateByJointAngleAndTool& frame,
                                           const Pos& position, const ToolInEndDesc& tool, wayPoint_S& target);
    int getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                    const Pos& position, const ToolInEndDesc& tool,
                                                    wayPoint_S& target);
    // Computes the target and moves there with MODEJ or MODEL; another mode moves nothing and returns 0.
    int robotMoveToTargetPositionByRelative(move_mode mode, const CoordCalibrateByJointAngleAndTool& frame,
                                            const ToolInEndDesc& tool, const MoveRelative& offset, bool blocking);
    int robotMoveToTargetPositionByPosition(move_mode mode, const CoordCalibrateByJointAngleAndTool& frame,
                                            const Pos& position, const ToolInEndDesc& tool, bool blocking);
    // Rotates the tool by `angle` (rad) about `axis` (3 doubles, in `frame`) as one line-mode motion.
    int robotLineRotateMove(const CoordCalibrateByJointAngleAndTool& frame, const double* axis, double angle,
                            bool blocking);

    // ---- Settings held by the controller ----

    int setJointRangeOfMotion(const JointRangeOfMotion& range);
    // 0; the request result; 10005 when undecodable; the mapped server code;
    // 10010 when the list holds fewer than 13 values. The range changes only on 0.
    int getJointRangeOfMotion(JointRangeOfMotion& range);
    int setRegulateSpeedModeConfigService(const RegulateSpeedModeConfig_t& config);
    // The config changes only when the server code is 0 and the list holds 14 values.
    int getRegulateSpeedModeConfigService(RegulateSpeedModeConfig_t& config);
    int enableRegulateSpeedModeService(bool enable);
    int setWeaveMoveParameters(const WeaveMove& weave);

    // Writes a waypoint as four lines to standard output.
    static void printWaypoint(wayPoint_S& waypoint);

private:
    // One consistent copy of the shared profile, taken once per move.
    using ProfileSnapshot = SharedMoveProfile::Values;

    // The one shared profile of the process.
    static SharedMoveProfile& sharedProfile();
    // 0 < radius < the upper bound of setBlendRadius.
    static bool blendRadiusInRange(float radius);
    // Also copies the waypoint list under the same lock when `waypoints` is given.
    static ProfileSnapshot takeProfileSnapshot(std::vector<wayPoint_S>* waypoints);
    static void assembleProfile(const ProfileSnapshot& shared, move_mode mode, move_track track, teach_mode teach,
                                RobotMoveProfile& profile);
    static int applySharedOffset(const ProfileSnapshot& shared, wayPoint_S& waypoint, RobotMoveProfile& profile);
    static int convertOffsetToBase(wayPoint_S& waypoint, const CoordCalibrateByJointAngleAndTool& frame,
                                   const ToolInEndDesc& tool, const float* position, const Ori& orientation,
                                   MoveRelative& out);

    // Assembles with the shared profile and offset, then sends one target.
    int sharedProfileSingleMove(move_mode mode, move_track track, wayPoint_S& target, bool blocking);
    int explicitProfileSingleMove(move_mode mode, MoveProfile_t& explicitProfile, wayPoint_S& target,
                                  bool blocking);
    // Checks, assembles and sends a track move from `values` along `waypoints`.
    int trackMoveWithValues(const ProfileSnapshot& values, std::vector<wayPoint_S> waypoints, move_track track,
                            bool blocking);
    int sendMoveClassRequest(RobotMoveClass moveClass, const RobotMoveProfile& profile,
                             const std::vector<wayPoint_S>& waypoints, bool blocking);
    int waitForMoveFinish(MoveFinishWait& wait, int& eventType);
    int sendWithoutPayload(CommandType code);
    int sendDoubleList(CommandType code, const std::vector<double>& values, const char* buildFailureText);
    int readDoubleList(CommandType code, std::vector<double>& values, int& serverCode);
    int readCurrentWaypoint(bool fromController, wayPoint_S& out);
    int moveToComputedTarget(move_mode mode, wayPoint_S& target, bool blocking);

    RobotControlServices* m_core;
    // Blocking moves of this robot waiting for their end (guarded by the core's move-finish mutex).
    MoveWaitTurns m_waitTurns;
};

}  // namespace verivovarov7::detail
