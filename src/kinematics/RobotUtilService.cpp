#include "kinematics/RobotUtilService.h"

// First-version stubs; replaced by the implementation.
void RobotUtilService::setRobotDhParam(int, const RobotDhPara&) {}
int RobotUtilService::setJoint1Rot360(bool) { return 0; }
int RobotUtilService::setJoint6Rot360(bool) { return 0; }
int RobotUtilService::robotFk(const double*, int, wayPoint_S&) { return 10002; }
int RobotUtilService::robotIk(const double*, const Pos&, const Ori&, wayPoint_S&) { return 10012; }
int RobotUtilService::robotIk(const Pos&, const Ori&, std::vector<wayPoint_S>& out) {
    out.clear();
    return 0;
}
int RobotUtilService::RPYToQuaternion(const Rpy&, Ori&) { return 0; }
int RobotUtilService::quaternionToRPY(const Ori&, Rpy&) { return 0; }
int RobotUtilService::oriMatrixToQuaternion(const double*, Ori&) { return 10001; }
void RobotUtilService::initOrientation(Ori&) {}
void RobotUtilService::ikFunRoadPintToMovriWayPoint(const ::wayPoint_S&, wayPoint_S&) {}
void RobotUtilService::MovriWayPointToikFunRoadPint(const wayPoint_S&, ::wayPoint_S&) {}
bool RobotUtilService::jointStringToWaypoint(const std::string&, wayPoint_S&) { return true; }
void RobotUtilService::initPosDataType(Pos&) {}
void RobotUtilService::initOriDataType(Ori&) {}
void RobotUtilService::initMoveRelativeDataType(MoveRelative&) {}
void RobotUtilService::initWayPointDataType(wayPoint_S&) {}
void RobotUtilService::initToolInEndDescDataType(ToolInEndDesc&) {}
void RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool&) {}
void RobotUtilService::initToolInertiaDataType(ToolInertia&) {}
void RobotUtilService::initToolDynamicsParamDataType(ToolDynamicsParam&) {}
