/*
 * Wraps the kinematics library Ikfunc for the SDK's records. Joint angles go through robotFk to a
 * flange pose, and poses go through robotIk back to joints. Quaternions and waypoints are copied
 * between the SDK's records and the library's ::Ori and ::wayPoint_S. The model both directions
 * use is static state in Ikfunc, set by setRobotDhParam and the two full-turn flags, so those
 * calls shape every later result. The waypoint initialiser and jointStringToWaypoint also fill
 * their waypoints through robotFk, so they carry the pose of the model current at the call.
 */
#include "kinematics/RobotUtilService.h"

#include <cmath>
#include <sstream>

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/KinematicsModel.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using movri_robot_namespace::RcBadParameter;
using movri_robot_namespace::RcFailed;
using movri_robot_namespace::RcInverseKinematicsFailed;
using movri_robot_namespace::RcSuccess;

namespace {

// Used only to turn the library's degrees into radians in quaternionToRPY.
constexpr double kPi = 3.14159265358979323846;

// Both helpers copy the four quaternion components in w, x, y, z order between the SDK record and
// the library's record, without normalising.
void toIkOri(const movri_robot_namespace::Ori& in, ::Ori& out) { out = {in.w, in.x, in.y, in.z}; }
void fromIkOri(const ::Ori& in, movri_robot_namespace::Ori& out) { out = {in.w, in.x, in.y, in.z}; }

}  // namespace

void RobotUtilService::setRobotDhParam(int type, const RobotDhPara& dh) {
    // Unknown types select row 0 as type 0; checked here so that no
    // out-of-range value is ever held in the enumeration.
    const movri_robot_type robotType =
        type >= 0 && type <= 9 ? static_cast<movri_robot_type>(type) : movri_robot_type_0;
    // The six link lengths go in a fixed order (A3, A4, D1, D2, D5, D6); swapping any of them
    // changes the model that later forward and inverse solutions use.
    Ikfunc::setDhParameters(robotType, dh.A3, dh.A4, dh.D1, dh.D2, dh.D5, dh.D6);
}

int RobotUtilService::setJoint1Rot360(bool enable) {
    // The store cannot fail, so the call always returns 0 after logging.
    Ikfunc::joint1Rot360.store(enable);
    robotLog(RobotLogInfo, enable ? "sdk log: enable joint1 360." : "sdk log: disenable joint1 360.");
    return RcSuccess;
}

int RobotUtilService::setJoint6Rot360(bool enable) {
    Ikfunc::joint6Rot360.store(enable);
    robotLog(RobotLogInfo, enable ? "sdk log: enable joint6 360." : "sdk log: disenable joint6 360.");
    return RcSuccess;
}

int RobotUtilService::robotFk(const double* q, int count, wayPoint_S& out) {
    // Checked before anything is written, so on 10002 out is unchanged.
    if (count != 6 || q == nullptr) {
        return RcBadParameter;
    }
    // Local copy, so the validated angles survive while out is written even when q aliases
    // out.jointpos.
    double joints[6];
    for (int k = 0; k < 6; ++k) {
        // A pose of non-finite angles would be reported as success with NaNs in it.
        if (!std::isfinite(q[k])) {
            return RcBadParameter;
        }
        joints[k] = q[k];  // q may be out.jointpos itself
    }
    ::Ori ori;
    // The position lands directly in out.cartPos; the orientation comes back in the library's
    // record and is converted afterwards.
    Ikfunc::ArmFk(out.cartPos, ori, joints);
    fromIkOri(ori, out.orientation);
    for (int k = 0; k < 6; ++k) {
        out.jointpos[k] = joints[k];
    }
    return RcSuccess;
}

int RobotUtilService::robotIk(const double* ref, const Pos& pos, const Ori& ori, wayPoint_S& out) {
    // Only null is checked here; six reference values are then read, so ref must point to at least
    // six doubles.
    if (ref == nullptr) {
        return RcBadParameter;
    }
    ::wayPoint_S target;
    target.cartPos = {pos.x, pos.y, pos.z};
    toIkOri(ori, target.orientation);
    for (int k = 0; k < 6; ++k) {
        // The reference joints seed target.jointpos; on success the solution is read back from the
        // same array.
        target.jointpos[k] = ref[k];
    }
    // out is written only after a successful solve, so a failure leaves it unchanged.
    if (!Ikfunc::ArmIk(target, ref)) {
        robotLog(RobotLogError, "sdk log: call robotIk error.");
        return RcInverseKinematicsFailed;
    }
    // The requested pose is echoed rather than recomputed from the solution.
    out.cartPos = pos;
    out.orientation = ori;
    for (int k = 0; k < 6; ++k) {
        out.jointpos[k] = target.jointpos[k];
    }
    return RcSuccess;
}

int RobotUtilService::robotIk(const Pos& pos, const Ori& ori, std::vector<wayPoint_S>& out) {
    // Cleared first, so an unreachable pose returns an empty list rather than earlier contents.
    out.clear();
    ::wayPoint_S target{};
    target.cartPos = {pos.x, pos.y, pos.z};
    toIkOri(ori, target.orientation);
    double solutions[6][8];
    // Solutions are stored column-wise: solutions[k][j] is joint k of solution j, and n tells how
    // many columns are filled.
    const int n = Ikfunc::ComputeIk_new(target, solutions);
    for (int j = 0; j < n; ++j) {
        double q[6];
        for (int k = 0; k < 6; ++k) {
            q[k] = solutions[k][j];
        }
        wayPoint_S waypoint;
        // Each candidate passes through robotFk, which drops one with a non-finite angle and gives
        // the waypoint the pose recomputed from its joints rather than the requested pose.
        if (robotFk(q, 6, waypoint) == RcSuccess) {
            out.push_back(waypoint);
        }
    }
    return RcSuccess;
}

int RobotUtilService::RPYToQuaternion(const Rpy& rpy, Ori& q) {
    // Narrowed to float because the library takes single precision, so the angles keep about seven
    // significant digits.
    const float angles[3] = {static_cast<float>(rpy.rx), static_cast<float>(rpy.ry), static_cast<float>(rpy.rz)};
    ::Ori ori;
    Ikfunc::RPYToQuaternion(ori, angles);
    fromIkOri(ori, q);
    return RcSuccess;
}

int RobotUtilService::quaternionToRPY(const Ori& q, Rpy& rpy) {
    ::Ori ori;
    toIkOri(q, ori);
    float degrees[3];
    Ikfunc::quaternionToRPY(ori, degrees);
    // The library returns degrees with roll last: index 2 becomes rx and index 0 becomes rz.
    // Example: 90 degrees gives 90 / 180 * pi, about 1.5708 rad.
    rpy.rx = degrees[2] / 180.0 * kPi;
    rpy.ry = degrees[1] / 180.0 * kPi;
    rpy.rz = degrees[0] / 180.0 * kPi;
    return RcSuccess;
}

int RobotUtilService::oriMatrixToQuaternion(const double* R, Ori& q) {
    ::Ori ori;
    // q is written only when the library accepts the matrix; otherwise the call returns 10001 and
    // q is unchanged.
    if (!Ikfunc::OriMatrixToQuaternion(R, ori)) {
        return RcFailed;
    }
    fromIkOri(ori, q);
    return RcSuccess;
}

void RobotUtilService::initOrientation(Ori& q) { q = {1.0, 0.0, 0.0, 0.0}; }

void RobotUtilService::ikFunRoadPintToMovriWayPoint(const ::wayPoint_S& in, wayPoint_S& out) {
    // out is reset first, so fields the conversion does not copy start from their defaults.
    out = wayPoint_S{};
    out.cartPos = {in.cartPos.x, in.cartPos.y, in.cartPos.z};
    fromIkOri(in.orientation, out.orientation);
    for (int k = 0; k < 6; ++k) {
        out.jointpos[k] = in.jointpos[k];
    }
}

void RobotUtilService::MovriWayPointToikFunRoadPint(const wayPoint_S& in, ::wayPoint_S& out) {
    // Same reset as the reverse conversion, applied to the library's record.
    out = ::wayPoint_S{};
    out.cartPos = {in.cartPos.x, in.cartPos.y, in.cartPos.z};
    toIkOri(in.orientation, out.orientation);
    for (int k = 0; k < 6; ++k) {
        out.jointpos[k] = in.jointpos[k];
    }
}

bool RobotUtilService::jointStringToWaypoint(const std::string& text, wayPoint_S& out) {
    out = wayPoint_S{};
    // Joints not read stay 0. Example: "0.1,0.2" gives 0.1, 0.2, 0, 0, 0, 0. Any single character
    // separates values, and parsing stops at the first value that fails.
    double joints[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::istringstream in(text);
    double value;
    if (in >> value) {
        joints[0] = value;
        for (int k = 1; k < 6; ++k) {
            char separator;
            if (!in.get(separator) || !(in >> value)) {
                break;
            }
            joints[k] = value;
        }
    }
    // The forward result is not checked and true is returned in every case; text with no number at
    // all yields the pose of the zero joints.
    robotFk(joints, 6, out);
    return true;
}

void RobotUtilService::initPosDataType(Pos& pos) { pos = {0.0, 0.0, 0.0}; }

void RobotUtilService::initOriDataType(Ori& ori) { initOrientation(ori); }

void RobotUtilService::initMoveRelativeDataType(MoveRelative& relative) {
    relative = MoveRelative{};
    // The record is value-initialised first; then enable is cleared and the relative orientation
    // is set to identity rather than the all-zero quaternion.
    relative.ena = false;
    initOrientation(relative.relativeOri);
}

void RobotUtilService::initWayPointDataType(wayPoint_S& waypoint) {
    const double zero[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // Goes through robotFk, so the cartesian part is the pose of the zero joints under the model
    // current at the call.
    robotFk(zero, 6, waypoint);
}

void RobotUtilService::initToolInEndDescDataType(ToolInEndDesc& tool) {
    initPosDataType(tool.toolInEndPosition);
    initOrientation(tool.toolInEndOrientation);
}

void RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool& frame) {
    // Reset, then given the identity tool, so the tool orientation is (1, 0, 0, 0) rather than
    // zero.
    frame = CoordCalibrateByJointAngleAndTool{};
    initToolInEndDescDataType(frame.toolDesc);
}

void RobotUtilService::initToolInertiaDataType(ToolInertia& inertia) { inertia = ToolInertia{}; }

void RobotUtilService::initToolDynamicsParamDataType(ToolDynamicsParam& dynamics) {
    dynamics = ToolDynamicsParam{};
}

}  // namespace verivovarov7::detail
