// ServiceInterface: shared move profile, motion and local kinematics.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "facade/FacadeDebugOutput.h"
#include "facade/ServiceInterfaceInternal.h"
#include "facade/ServiceInterfaceImpl.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

// Waypoint of six joint angles by forward kinematics; its code.
int waypointFromJoints(const double* jointAngles, movri_robot_namespace::wayPoint_S& waypoint) {
    // Each waypoint starts from initWayPointDataType's defaults before robotFk fills it, so fields
    // that forward kinematics does not write are not left uninitialised. The count is always six,
    // so `jointAngles` must point to at least six doubles.
    RobotUtilService::initWayPointDataType(waypoint);
    return RobotUtilService::robotFk(jointAngles, 6, waypoint);
}

}  // namespace

// ---- Shared move profile and waypoint list ----

int ServiceInterface::robotServiceInitGlobalMoveProfile() {
    // The shared profile calls go to the RobotMoveService class, not to this facade's
    // m_robotMoveService. They need no Impl and touch no per-facade state. initMoveProfile's
    // outcome is not checked, so this always reports RcSuccess.
    RobotMoveService::initMoveProfile();
    return RcSuccess;
}
// The profile setters and getters return RobotMoveService's result code unchanged. The facade adds
// no range checks of its own.
int ServiceInterface::robotServiceSetGlobalMoveJointMaxAcc(const JointVelcAccParam& acc) {
    return RobotMoveService::setMoveJointMaxAcc(acc);
}
int ServiceInterface::robotServiceSetGlobalMoveJointMaxVelc(const JointVelcAccParam& velc) {
    return RobotMoveService::setMoveJointMaxVelc(velc);
}
int ServiceInterface::robotServiceGetGlobalMoveJointMaxAcc(JointVelcAccParam& acc) {
    return RobotMoveService::getMoveJointMaxAcc(acc);
}
int ServiceInterface::robotServiceGetGlobalMoveJointMaxVelc(JointVelcAccParam& velc) {
    return RobotMoveService::getMoveJointMaxVelc(velc);
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxLineAcc(double acc) {
    return RobotMoveService::setMoveEndMaxLineAcc(acc);
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxLineVelc(double velc) {
    return RobotMoveService::setMoveEndMaxLineVelc(velc);
}
int ServiceInterface::robotServiceGetGlobalMoveEndMaxLineAcc(double& acc) {
    return RobotMoveService::getMoveEndMaxLineAcc(acc);
}
int ServiceInterface::robotServiceGetGlobalMoveEndMaxLineVelc(double& velc) {
    return RobotMoveService::getMoveEndMaxLineVelc(velc);
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleAcc(double acc) {
    return RobotMoveService::setMoveEndMaxAngleAcc(acc);
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleVelc(double velc) {
    return RobotMoveService::setMoveEndMaxAngleVelc(velc);
}
int ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleAcc(double& acc) {
    return RobotMoveService::getMoveEndMaxAngleAcc(acc);
}
int ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleVelc(double& velc) {
    return RobotMoveService::getMoveEndMaxAngleVelc(velc);
}
// The jerk ratio goes through unchanged. Any check of its range is left to RobotMoveService.
int ServiceInterface::robotServiceSetJerkAccRatio(double ratio) { return RobotMoveService::setJerkAccRatio(ratio); }
int ServiceInterface::robotServiceGetJerkAccRatio(double& ratio) { return RobotMoveService::getJerkAccRatio(ratio); }
// Clearing is not checked for an error, so this always reports RcSuccess, even when the list is
// already empty.
int ServiceInterface::robotServiceClearGlobalWayPointVector() {
    RobotMoveService::clearWayPointVector();
    return RcSuccess;
}
// The waypoint is added exactly as given. Its pose is not recomputed from its joint angles here,
// unlike robotServiceLineMove.
int ServiceInterface::robotServiceAddGlobalWayPoint(const wayPoint_S& waypoint) {
    return RobotMoveService::addWayPoint(waypoint);
}
// The joint angles become a waypoint by forward kinematics first. When that fails, its code is
// returned and nothing is added to the shared list.
int ServiceInterface::robotServiceAddGlobalWayPoint(const double* jointAngles) {
    wayPoint_S waypoint;
    const int result = waypointFromJoints(jointAngles, waypoint);
    return result != RcSuccess ? result : RobotMoveService::addWayPoint(waypoint);
}
// `waypoints` receives the shared list. No error is reported, so this always returns RcSuccess.
int ServiceInterface::robotServiceGetGlobalWayPointVector(std::vector<wayPoint_S>& waypoints) {
    RobotMoveService::getWayPointVector(waypoints);
    return RcSuccess;
}
// The blend radius comes back as a bare float, with no result code. The caller cannot tell a
// failed read from a real value.
float ServiceInterface::robotServiceGetGlobalBlendRadius() { return RobotMoveService::getBlendRadius(); }
int ServiceInterface::robotServiceSetGlobalBlendRadius(float radius) { return RobotMoveService::setBlendRadius(radius); }
double ServiceInterface::robotServiceGetTrackPlaybackCycle() { return RobotMoveService::getTrackPlaybackCycle(); }
// setTrackPlaybackCycle's outcome is not checked, so any cycle value is reported as RcSuccess.
int ServiceInterface::robotServiceSetTrackPlaybackCycle(double cycle) {
    RobotMoveService::setTrackPlaybackCycle(cycle);
    return RcSuccess;
}
// The loop count is returned directly as an int, not through an out parameter.
int ServiceInterface::robotServiceGetGlobalCircularLoopTimes() { return RobotMoveService::getCircularLoopTimes(); }
int ServiceInterface::robotServiceSetGlobalCircularLoopTimes(int times) {
    return RobotMoveService::setCircularLoopTimes(times);
}
// The offset is stored in the shared profile without a frame. The overload below also passes a
// calibrated frame for the offset.
int ServiceInterface::robotServiceSetMoveRelativeParam(const MoveRelative& offset) {
    return RobotMoveService::setMoveProfileRelativeParam(offset);
}
int ServiceInterface::robotServiceSetMoveRelativeParam(const MoveRelative& offset,
                                                       const CoordCalibrateByJointAngleAndTool& frame) {
    return RobotMoveService::setMoveProfileRelativeParam(offset, frame);
}
// Turning arrival-ahead off, and the three ways of setting it (distance, time and blend distance),
// are separate calls into the shared profile.
int ServiceInterface::robotServiceSetNoArrivalAhead() { return RobotMoveService::setNoArrivalAhead(); }
int ServiceInterface::robotServiceSetArrivalAheadDistanceMode(double distance) {
    return RobotMoveService::setArrivalAheadDistanceMode(distance);
}
int ServiceInterface::robotServiceSetArrivalAheadTimeMode(double time) {
    return RobotMoveService::setArrivalAheadTimeMode(time);
}
int ServiceInterface::robotServiceSetArrivalAheadBlendDistanceMode(double distance) {
    return RobotMoveService::setArrivalAheadBlendDistanceMode(distance);
}
int ServiceInterface::robotServiceSetTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame) {
    return RobotMoveService::setTeachCoordinateSystem(frame);
}
// Clears the shared profile's tool so that moves use no tool. robotServiceSetToolKinematicsParam
// sets one instead.
int ServiceInterface::robotServiceSetNoneToolKinematicsParam() {
    return RobotMoveService::setMoveProfileToolParamIsNone();
}
int ServiceInterface::robotServiceSetToolKinematicsParam(const ToolInEndDesc& tool) {
    return RobotMoveService::setMoveProfileToolParam(tool);
}
int ServiceInterface::robotServiceGetToolKinematicsParam(ToolInEndDesc& tool) {
    return RobotMoveService::getMoveProfileToolParam(tool);
}

// ---- Motion ----

int ServiceInterface::robotServiceJointMove(wayPoint_S& target, bool block) {
    // Moves go through this facade's own m_robotMoveService, unlike the profile calls above. The
    // waypoint is forwarded as given, with no forward-kinematics refresh.
    return m_impl->m_robotMoveService->robotJointMove(target, block);
}

// Forward kinematics turns the six angles into a full waypoint. A failure returns its code before
// any move request is made.
int ServiceInterface::robotServiceJointMove(double* jointAngles, bool block) {
    wayPoint_S target;
    const int result = waypointFromJoints(jointAngles, target);
    return result != RcSuccess ? result : m_impl->m_robotMoveService->robotJointMove(target, block);
}

// The caller's MoveProfile_t goes to robotJointMove in place of the shared profile.
int ServiceInterface::robotServiceJointMove(MoveProfile_t& profile, double* jointAngles, bool block) {
    wayPoint_S target;
    const int result = waypointFromJoints(jointAngles, target);
    return result != RcSuccess ? result : m_impl->m_robotMoveService->robotJointMove(profile, target, block);
}

// Follow-mode joint moves take no `block` flag. The waypoint comes from forward kinematics, the
// same way as in the other joint-angle overloads.
int ServiceInterface::robotServiceFollowModeJointMove(double* jointAngles) {
    wayPoint_S target;
    const int result = waypointFromJoints(jointAngles, target);
    return result != RcSuccess ? result : m_impl->m_robotMoveService->robotFollowModeJointMove(target);
}

// The pose in `target` is always recomputed from its joint angles, so any cartPos or orientation
// the caller set is replaced. The joints are copied to a local array first, so robotFk does not
// read its input from the same struct it writes.
int ServiceInterface::robotServiceLineMove(wayPoint_S& target, bool block) {
    // Forward kinematics writes only on success, so a failure leaves the caller's pose.
    // Joint angles without a pose (non-finite) are refused rather than sent with a stale pose.
    double joints[6];
    std::copy(target.jointpos, target.jointpos + 6, joints);
    const int fkResult = RobotUtilService::robotFk(joints, 6, target);
    if (fkResult != RcSuccess) return fkResult;
    return m_impl->m_robotMoveService->robotLineMove(target, block);
}

// The waypoint is sent back through the wayPoint_S overload, so forward kinematics runs twice:
// once here and once there.
int ServiceInterface::robotServiceLineMove(double* jointAngles, bool block) {
    wayPoint_S target;
    const int result = waypointFromJoints(jointAngles, target);
    return result != RcSuccess ? result : robotServiceLineMove(target, block);
}

// The profile overload calls robotLineMove directly after one forward-kinematics pass. It skips
// the second pass that the overload above makes.
int ServiceInterface::robotServiceLineMove(MoveProfile_t& profile, double* jointAngles, bool block) {
    wayPoint_S target;
    const int result = waypointFromJoints(jointAngles, target);
    return result != RcSuccess ? result : m_impl->m_robotMoveService->robotLineMove(profile, target, block);
}

// Rotation about `axis` by `angle` in `frame` is forwarded unchanged. The axis values are read
// only by the move service.
int ServiceInterface::robotServiceRotateMove(const CoordCalibrateByJointAngleAndTool& frame, const double* axis,
                                             double angle, bool block) {
    return m_impl->m_robotMoveService->robotLineRotateMove(frame, axis, angle, block);
}
int ServiceInterface::robotServiceTrackMove(move_track track, bool block) {
    return m_impl->m_robotMoveService->robotTrackMove(track, block);
}
// A count of zero or less gives an empty list, which is still passed on. Otherwise `jointAngles`
// must hold 6×count doubles. For example, count 3 reads indices 0–17, and waypoint i starts at
// index 6·i. The first failed forward kinematics returns at once, and no move is requested.
int ServiceInterface::robotServiceTrackMove(MoveProfile_t& profile, const double* jointAngles, int count,
                                            move_track track, double blendRadius, bool block) {
    std::vector<wayPoint_S> waypoints(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        const int result = waypointFromJoints(jointAngles + 6 * i, waypoints[i]);
        if (result != RcSuccess) return result;
    }
    return m_impl->m_robotMoveService->robotTrackMove(profile, waypoints, track, blendRadius, block);
}
// The teach mode and its direction go straight to the move service. robotServiceTeachStop ends a
// teach move.
int ServiceInterface::robotServiceTeachStart(teach_mode mode, bool direction) {
    return m_impl->m_robotMoveService->robotTeachStart(mode, direction);
}
int ServiceInterface::robotServiceTeachStop() {
    return m_impl->m_robotMoveService->robotTeachStop();
}

// The command is logged as its integer value before it is forwarded.
int ServiceInterface::rootServiceRobotMoveControl(RobotMoveControlCommand command) {
    FacadeDebugOutput::line("rootServiceRobotMoveControl called.cmd:" + std::to_string(static_cast<int>(command)));
    return m_impl->m_robotMoveService->robotMoveControl(command);
}

// robotMoveFastStop and robotMoveStop map to different service calls. robotMoveStop always uses
// robotMoveSlowStop with the argument true.
int ServiceInterface::robotMoveFastStop() {
    return m_impl->m_robotMoveService->robotMoveFastStop();
}
int ServiceInterface::robotMoveStop() {
    return m_impl->m_robotMoveService->robotMoveSlowStop(true);
}

// The relative move is made in line mode (MODEL) with a value-initialised ToolInEndDesc. Only the
// frame and the offset come from the caller.
int ServiceInterface::robotMoveLineToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                                              const MoveRelative& offset, bool block) {
    return m_impl->m_robotMoveService->robotMoveToTargetPositionByRelative(MODEL, frame, ToolInEndDesc{},
                                                                           offset, block);
}

// This is the same as the line variant above, except that MODEJ selects a joint move.
int ServiceInterface::robotMoveJointToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                                               const MoveRelative& offset, bool block) {
    return m_impl->m_robotMoveService->robotMoveToTargetPositionByRelative(MODEJ, frame, ToolInEndDesc{},
                                                                           offset, block);
}

// `target` is value-initialised, and six joint angles are copied out only on success. A null
// `jointAngles` is accepted: the solve still runs and only its result code is returned.
int ServiceInterface::getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                                  const Pos& position, const ToolInEndDesc& tool,
                                                                  double* jointAngles) {
    wayPoint_S target{};
    const int result = m_impl->m_robotMoveService->getJointAngleByTargetPositionKeepCurrentOri(
        frame, position, tool, target);
    if (result == RcSuccess && jointAngles != nullptr) {
        std::copy(target.jointpos, target.jointpos + 6, jointAngles);
    }
    return result;
}

// The target joints are solved first. On failure their code is returned and no move starts. MODEL
// picks a line move; any other mode picks a joint move. The solved waypoint goes straight to
// robotLineMove, without the forward-kinematics refresh in robotServiceLineMove.
int ServiceInterface::Impl::moveToTargetPosition(move_mode mode,
                                                 const CoordCalibrateByJointAngleAndTool& frame,
                                                 const Pos& position, const ToolInEndDesc& tool, bool block) {
    wayPoint_S target{};
    const int result = m_robotMoveService->getJointAngleByTargetPositionKeepCurrentOri(frame, position, tool, target);
    if (result != RcSuccess) {
        return result;
    }
    return mode == MODEL ? m_robotMoveService->robotLineMove(target, block)
                         : m_robotMoveService->robotJointMove(target, block);
}

// Shares moveToTargetPosition with the joint variant below. Only the mode differs.
int ServiceInterface::robotMoveLineToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame,
                                                    const Pos& position, const ToolInEndDesc& tool, bool block) {
    return m_impl->moveToTargetPosition(MODEL, frame, position, tool, block);
}

int ServiceInterface::robotMoveJointToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame,
                                                     const Pos& position, const ToolInEndDesc& tool, bool block) {
    return m_impl->moveToTargetPosition(MODEJ, frame, position, tool, block);
}

// This is a static computation from `current`. It uses no connection and no facade state.
int ServiceInterface::getTargetWaypointByPosition(const wayPoint_S& current,
                                                  const CoordCalibrateByJointAngleAndTool& frame, const Pos& position,
                                                  const ToolInEndDesc& tool, wayPoint_S& target) {
    return RobotMoveService::getTargetWaypointByPosition(current, frame, position, tool, target);
}

// The size check runs before anything is sent. A list of exactly kOfflineTrackAppendMaxPoints is
// accepted; one more point returns RcBadParameter. An empty list is passed on.
int ServiceInterface::robotServiceOfflineTrackWaypointAppend(const std::vector<wayPoint_S>& waypoints) {
    if (waypoints.size() > static_cast<size_t>(kOfflineTrackAppendMaxPoints)) {
        return RcBadParameter;
    }
    return m_impl->m_robotMoveService->offlineTrackWaypointAppend(waypoints);
}

int ServiceInterface::robotServiceOfflineTrackWaypointClear() {
    return m_impl->m_robotMoveService->offlineTrackWaypointClear();
}
// The offline-track calls forward to the move service. Startup runs whatever points the earlier
// appends queued.
int ServiceInterface::robotServiceOfflineTrackMoveStartup(bool block) {
    return m_impl->m_robotMoveService->offlineTrackMoveStartupService(block);
}
int ServiceInterface::robotServiceOfflineTrackMoveStop() {
    return m_impl->m_robotMoveService->offlineTrackMoveStop();
}
// Entering and leaving Tcp2Canbus mode are separate requests. The position-data calls below go to
// the same move service.
int ServiceInterface::robotServiceEnterTcp2CanbusMode() {
    return m_impl->m_robotMoveService->enterTcp2CanbusMode();
}
int ServiceInterface::robotServiceLeaveTcp2CanbusMode() {
    return m_impl->m_robotMoveService->leaveTcp2CanbusMode();
}
int ServiceInterface::robotServiceSetRobotPosData2Canbus(const std::vector<wayPoint_S>& waypoints) {
    return m_impl->m_robotMoveService->setRobotPosData2Canbus(waypoints);
}

// The single waypoint from forward kinematics is wrapped in a one-element list for the vector form
// of setRobotPosData2Canbus.
int ServiceInterface::robotServiceSetRobotPosData2Canbus(double* jointAngles) {
    wayPoint_S waypoint;
    const int result = waypointFromJoints(jointAngles, waypoint);
    return result != RcSuccess ? result : m_impl->m_robotMoveService->setRobotPosData2Canbus({waypoint});
}

// The trajectory file name, type and subtype are forwarded unchanged. The facade does not check
// whether `trackFile` is null.
int ServiceInterface::startupOfflineExcitTrajService(const char* trackFile, Robot_Dyn_identify_traj type,
                                                     int subtype, bool block) {
    return m_impl->m_robotMoveService->startupOfflineExcitTraj(trackFile, type, subtype, block);
}
// The current waypoint is read through the move service's getCurrnetRoadPoint, and its code is
// returned.
int ServiceInterface::robotServiceGetCurrentWaypointInfo(wayPoint_S& waypoint) {
    return m_impl->m_robotMoveService->getCurrnetRoadPoint(waypoint);
}
// Setting and reading the joint range of motion both go through this facade's move service.
int ServiceInterface::robotServiceSetJointRangeOfMotion(const JointRangeOfMotion& range) {
    return m_impl->m_robotMoveService->setJointRangeOfMotion(range);
}
int ServiceInterface::robotServiceGetJointRangeOfMotion(JointRangeOfMotion& range) {
    return m_impl->m_robotMoveService->getJointRangeOfMotion(range);
}
bool ServiceInterface::robotServiceEnterRobotReduceMode() {
    return m_impl->m_robotMoveService->enterRobotReduceMode() != RcSuccess;
}
bool ServiceInterface::robotServiceExitRobotReduceMode() {
    return m_impl->m_robotMoveService->exitRobotReduceMode() != RcSuccess;
}
// The weave parameters go to the move service unchanged.
int ServiceInterface::robotServiceSetWeaveMoveParameters(const WeaveMove& weave) {
    return m_impl->m_robotMoveService->setWeaveMoveParameters(weave);
}

// ---- Kinematics and frames ----

int ServiceInterface::robotServiceRobotFk(const double* jointAngles, int count, wayPoint_S& result) {
    // Unlike waypointFromJoints, `count` is passed through as given, and `result` is not reset
    // first.
    return RobotUtilService::robotFk(jointAngles, count, result);
}
// This overload returns one solution, chosen with the help of `referenceJoints`. The next overload
// fills `solutions` with every solution found.
int ServiceInterface::robotServiceRobotIk(const double* referenceJoints, const Pos& position,
                                          const Ori& orientation, wayPoint_S& result) {
    return RobotUtilService::robotIk(referenceJoints, position, orientation, result);
}
int ServiceInterface::robotServiceRobotIk(const Pos& position, const Ori& orientation,
                                          std::vector<wayPoint_S>& solutions) {
    return RobotUtilService::robotIk(position, orientation, solutions);
}
// The first calibration takes position poses and a method character. The second also takes
// orientation poses and a ToolKinematicsOriCalibrateMathod.
int ServiceInterface::robotServiceToolCalibration(const std::vector<wayPoint_S>& positionPoses, char method,
                                                  ToolInEndDesc& tool) {
    return RobotUtilService::toolCalibration(positionPoses, method, tool);
}
int ServiceInterface::robotServiceToolCalibration(const std::vector<wayPoint_S>& positionPoses,
                                                  const std::vector<wayPoint_S>& orientationPoses,
                                                  ToolKinematicsOriCalibrateMathod method, ToolInEndDesc& tool) {
    return RobotUtilService::toolCalibration(positionPoses, orientationPoses, method, tool);
}
int ServiceInterface::robotServiceCheckUserCoordinate(const CoordCalibrateByJointAngleAndTool& frame) {
    return RobotUtilService::checkCoordinateSystemCalibration(frame);
}
// The calibration writes its results through the three raw pointers. Their required sizes are set
// by RobotUtilService.
int ServiceInterface::robotServiceUserCoordinateCalibration(const CoordCalibrateByJointAngleAndTool& frame,
                                                            double* baseOrigin, double* axes, double* origin) {
    return RobotUtilService::coordinateSystemCalibration(frame, baseOrigin, axes, origin);
}
int ServiceInterface::robotServiceOriMatrixToQuaternion(double* matrix, Ori& orientation) {
    return RobotUtilService::oriMatrixToQuaternion(matrix, orientation);
}
int ServiceInterface::baseToUserCoordinate(const Pos& position, const Ori& orientation,
                                           const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                           Pos& outPosition, Ori& outOrientation) {
    return RobotUtilService::base2UserCoordinate(position, orientation, frame, tool, outPosition, outOrientation);
}
int ServiceInterface::userToBaseCoordinate(const Pos& position, const Ori& orientation,
                                           const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                           Pos& outPosition, Ori& outOrientation) {
    return RobotUtilService::user2BaseCoordinate(position, orientation, frame, tool, outPosition, outOrientation);
}
int ServiceInterface::userCoordPointToBasePoint(const Pos& point, const CoordCalibrateByJointAngleAndTool& frame,
                                                Pos& out) {
    return RobotUtilService::userCoordPoint2BasePoint(point, frame, out);
}
int ServiceInterface::endOrientation2ToolOrientation(Ori& toolInFlange, const Ori& flange, Ori& out) {
    return RobotUtilService::endOrientation2ToolOrientation(toolInFlange, flange, out);
}
int ServiceInterface::toolOrientation2EndOrientation(Ori& toolInFlange, const Ori& tool, Ori& out) {
    return RobotUtilService::toolOrientation2EndOrientation(toolInFlange, tool, out);
}

// Both waypoints are initialised, and only the flange pose is set before the call. The outputs are
// copied from toolPose whatever the result, so on failure they hold what toolPose holds after
// initialisation and the call.
int ServiceInterface::baseToBaseAdditionalTool(const Pos& flangePosition, const Ori& flangeOrientation,
                                               const ToolInEndDesc& tool, Pos& toolPosition, Ori& toolOrientation) {
    wayPoint_S flange;
    wayPoint_S toolPose;
    RobotUtilService::initWayPointDataType(flange);
    RobotUtilService::initWayPointDataType(toolPose);
    flange.cartPos = flangePosition;
    flange.orientation = flangeOrientation;
    const int result = RobotUtilService::base2BaseAdditionalTool(flange, tool, toolPose);
    toolPosition = toolPose.cartPos;
    toolOrientation = toolPose.orientation;
    return result;
}

// The quaternion and RPY conversions forward to RobotUtilService and return its code.
int ServiceInterface::quaternionToRPY(const Ori& orientation, Rpy& rpy) {
    return RobotUtilService::quaternionToRPY(orientation, rpy);
}
int ServiceInterface::RPYToQuaternion(const Rpy& rpy, Ori& orientation) {
    return RobotUtilService::RPYToQuaternion(rpy, orientation);
}
