// Ikfunc: user frames, tool attach/remove, conversions between frames and
// tool calibration.

#include <cmath>
#include <limits>
#include <vector>

#include "kinematics/CoordinateCalibration.h"
#include "kinematics/Ikfunc.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using Frame = MoveConditionClass::coordinate_refer;

namespace {

struct UserFrame {
    double baseOrigin[3];
    double axes[9];
    double origin[3];
};

const Ori kIdentity{1.0, 0.0, 0.0, 0.0};

void toArray(const cartesianPos_U& p, double* out) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

cartesianPos_U toPosition(const double* v) {
    return cartesianPos_U{v[0], v[1], v[2]};
}

// R(q) * v
cartesianPos_U rotateByQuaternion(const Ori& q, const double* v) {
    double R[9];
    Ikfunc::QuaternionToOriMatrix(q, R);
    double out[3];
    frame_math::rotate(R, v, out);
    return toPosition(out);
}

// Pose of a tool in base, from the flange pose in base.
Pose_S attachTool(const Pose_S& flange, const double* toolPosition, const Ori& toolOrientation) {
    // The tool position is the flange position plus the tool offset turned by the flange
    // orientation. For example, a flange at (1, 0, 0) with identity orientation and an offset of
    // (0, 0, 0.1) gives (1, 0, 0.1). The orientation is composed by
    // endOrientation2ToolOrientation.
    Pose_S tool = flange;
    const cartesianPos_U offset = rotateByQuaternion(flange.orientation, toolPosition);
    tool.position = {flange.position.x + offset.x, flange.position.y + offset.y,
                     flange.position.z + offset.z};
    Ikfunc::endOrientation2ToolOrientation(toolOrientation, flange.orientation, tool.orientation);
    return tool;
}

// Pose of the flange from the pose of its tool.
Pose_S removeTool(const Pose_S& tool, const double* toolPosition, const Ori& toolOrientation) {
    // The orientation must be undone first. toolPosition2EndPosition turns the offset by the
    // orientation of the pose it receives, and that has to be the flange's, not the tool's.
    Pose_S flange = tool;
    Ikfunc::toolOrientation2EndOrientation(toolOrientation, tool.orientation, flange.orientation);
    // The callee takes a non-const pointer, but the code shown for it only reads the offset.
    Ikfunc::toolPosition2EndPosition(flange, flange.position, const_cast<double*>(toolPosition));
    return flange;
}

// Applies (rotation, translation) to a pose: position = M p + t, orientation =
// the quaternion of M R(pose). False when the result is not finite.
bool transformPose(const double* rotation, const double* translation, Pose_S& pose) {
    double position[3];
    toArray(pose.position, position);
    double moved[3];
    frame_math::rotate(rotation, position, moved);
    double poseRotation[9];
    Ikfunc::QuaternionToOriMatrix(pose.orientation, poseRotation);
    double turned[9];
    frame_math::multiply(rotation, poseRotation, turned);
    Pose_S result;
    result.position = {moved[0] + translation[0], moved[1] + translation[1], moved[2] + translation[2]};
    // The result is copied back only on success, so a failed conversion or a non-finite value
    // leaves the caller's pose untouched.
    if (!Ikfunc::OriMatrixToQuaternion(turned, result.orientation) || !frame_math::isFinite(result)) {
        return false;
    }
    pose = result;
    return true;
}

// Going from base to user turns by the calibrated axes, then adds baseOrigin.
bool baseToUser(const UserFrame& frame, Pose_S& pose) {
    return transformPose(frame.axes, frame.baseOrigin, pose);
}

bool userToBase(const UserFrame& frame, Pose_S& pose) {
    // This builds the transpose of the axes. For a rotation matrix the transpose is its inverse.
    // Entry (0, 1) of the transpose is axes[3], which is entry (1, 0).
    double axesTransposed[9];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            axesTransposed[row * 3 + column] = frame.axes[column * 3 + row];
        }
    }
    return transformPose(axesTransposed, frame.origin, pose);
}

// Fills all three fields through userCoordinateCalib. When it returns false, the frame's contents
// must not be used.
bool calibrate(Pose_S* points, char method, UserFrame& frame) {
    return Ikfunc::userCoordinateCalib(points, method, frame.baseOrigin, frame.axes, frame.origin);
}

bool normalise(Ori& q) {
    const double norm = Ikfunc::NORM(q.w, q.x, q.y, q.z);
    // The test !(norm > 0) also rejects NaN, and the finiteness check rejects infinity. So the
    // zero and broken quaternions are refused before any division.
    if (!(norm > 0.0) || !std::isfinite(norm)) {
        return false;
    }
    // For example, {2, 0, 0, 0} has norm 2 and becomes {1, 0, 0, 0}.
    q = {q.w / norm, q.x / norm, q.y / norm, q.z / norm};
    return true;
}

}  // namespace

bool Ikfunc::userCoordinateCalib(Pose_S* points, char method, double* baseOrigin, double* axes,
                                 double* origin) {
    // All four pointers are required; the library call is not made with any of them null.
    if (points == nullptr || baseOrigin == nullptr || axes == nullptr || origin == nullptr) {
        return false;
    }
    // The cosine the library reports is computed but not used here.
    double cosine = 0.0;
    if (!userCoordinateCalibLib(points, method, baseOrigin, axes, origin, cosine)) {
        robotLog(RobotLogWarning, "sdk log:User Coordinate Calib: Error Configuration, please re-try!");
        return false;
    }
    return true;
}

bool Ikfunc::api_user_coord_calib(Pose_S* points, char method, double* baseOrigin, double* axes,
                                  double* origin) {
    return userCoordinateCalib(points, method, baseOrigin, axes, origin);
}

// A null toolPosition leaves the flange position unchanged. A null out writes the result back into
// flange.position instead of into an array.
void Ikfunc::endPosition2ToolPosition(Pose_S& flange, double* toolPosition, double* out) {
    double result[3];
    toArray(flange.position, result);
    if (toolPosition != nullptr) {
        const cartesianPos_U offset = rotateByQuaternion(flange.orientation, toolPosition);
        result[0] += offset.x;
        result[1] += offset.y;
        result[2] += offset.z;
    }
    if (out != nullptr) {
        out[0] = result[0];
        out[1] = result[1];
        out[2] = result[2];
    } else {
        flange.position = toPosition(result);
    }
}

// The pose is taken by value. With a null toolPosition, out is simply the pose's own position.
void Ikfunc::toolPosition2EndPosition(Pose_S pose, cartesianPos_U& out, double* toolPosition) {
    out = pose.position;
    if (toolPosition != nullptr) {
        const cartesianPos_U offset = rotateByQuaternion(pose.orientation, toolPosition);
        out = {pose.position.x - offset.x, pose.position.y - offset.y, pose.position.z - offset.z};
    }
}

// Both quaternions arrive as copies, so the product never alters the caller's values.
void Ikfunc::endOrientation2ToolOrientation(Ori toolInFlange, Ori flange, Ori& out) {
    QuaternionMultply(flange, toolInFlange, true);
    out = flange;
}

// Composing with the inverted tool orientation undoes the composition that
// endOrientation2ToolOrientation performs.
void Ikfunc::toolOrientation2EndOrientation(Ori toolInFlange, Ori tool, Ori& out) {
    QuaternionInversion(toolInFlange);
    QuaternionMultply(tool, toolInFlange, true);
    out = tool;
}

bool Ikfunc::coordinateTransform(Pose_S& out, Pose_S flange, double* toolPosition, Ori* toolOrientation,
                                 Frame to, wayPoint_S* points, char method) {
    // Without both tool pointers, out keeps whatever the caller passed in. waypointDisplay
    // therefore sets it to the flange pose first.
    if (toolPosition != nullptr && toolOrientation != nullptr) {
        out = attachTool(flange, toolPosition, *toolOrientation);
    }
    // The base target needs no calibration, so points and method are not checked here.
    if (to == MoveConditionClass::BaseCoordinate) {
        return true;
    }
    // The method is compared as unsigned char, so a char of -1 becomes 255 and is rejected.
    if (points == nullptr || static_cast<unsigned char>(method) >= 9) {
        return false;
    }
    Pose_S teachingPoints[3];
    // Only the first three waypoints are converted; they are the teaching points for the user
    // frame.
    waypoint2Pose(teachingPoints, points, 3);
    UserFrame frame;
    return calibrate(teachingPoints, method, frame) && baseToUser(frame, out);
}

bool Ikfunc::waypointDisplay(Pose_S& out, Pose_S flange, Frame frame, double* toolPosition,
                             Ori* toolOrientation, wayPoint_S* points, char method) {
    out = flange;
    // The end frame shows the tool offset itself. When a tool pointer is null, the missing part is
    // zero position or identity orientation.
    if (frame == MoveConditionClass::EndCoordinate) {
        out.position = toolPosition != nullptr ? toPosition(toolPosition) : cartesianPos_U{0.0, 0.0, 0.0};
        out.orientation = toolOrientation != nullptr ? *toolOrientation : kIdentity;
        return true;
    }
    // Every frame other than base or end is treated as the user (world) frame.
    const Frame target = frame == MoveConditionClass::BaseCoordinate ? MoveConditionClass::BaseCoordinate
                                                                     : MoveConditionClass::WorldCoordinate;
    return coordinateTransform(out, flange, toolPosition, toolOrientation, target, points, method);
}

bool Ikfunc::robotCoordConvert(Pose_S& out, Pose_S in, Pose_S* points, char method, double* toolPosition,
                               Ori* toolOrientation, Frame to, Frame from) {
    const auto isBaseOrUser = [](Frame frame) {
        return frame == MoveConditionClass::BaseCoordinate || frame == MoveConditionClass::WorldCoordinate;
    };
    // Only base and world are accepted, in either direction. The input orientation is normalised
    // before any conversion.
    if (!isBaseOrUser(to) || !isBaseOrUser(from) || !normalise(in.orientation)) {
        return false;
    }
    const bool withTool = toolPosition != nullptr && toolOrientation != nullptr;
    // in is a tool pose, and result is the flange pose once the tool is removed. Without both tool
    // pointers, the pose passes through unchanged.
    const auto withoutTool = [&](const Pose_S& pose) {
        return withTool ? removeTool(pose, toolPosition, *toolOrientation) : pose;
    };
    Pose_S result;
    // With equal frames no calibration is done, so points may be null.
    if (to == from) {
        result = withoutTool(in);
    } else {
        UserFrame frame;
        if (points == nullptr || !calibrate(points, method, frame)) {
            return false;
        }
        if (from == MoveConditionClass::BaseCoordinate) {
            // In both directions the tool is removed while the pose is in base coordinates. Here
            // that happens before going to the user frame.
            result = withoutTool(in);
            if (!baseToUser(frame, result)) {
                return false;
            }
        } else {
            result = in;
            if (!userToBase(frame, result)) {
                return false;
            }
            // Here it happens after the pose has been brought back to base.
            result = withoutTool(result);
        }
    }
    if (!frame_math::isFinite(result)) {
        return false;
    }
    out = result;
    return true;
}

bool Ikfunc::api_tool_coord_calib(Pose_S* poses, unsigned count, Pose_S* orientationPoses, char method,
                                  Pose_S& result) {
    // The upper bound keeps the later cast to int from changing the count. At least four poses are
    // required.
    if (poses == nullptr || count < 4 || count > static_cast<unsigned>(std::numeric_limits<int>::max())) {
        return false;
    }
    // Methods above 5, as unsigned char, or missing orientation poses fall back to position-only
    // calibration. char(-1) and null pointers are passed on in that case.
    const bool positionOnly = static_cast<unsigned char>(method) > 5 || orientationPoses == nullptr;
    double position[3];
    Ori orientation = kIdentity;
    if (!toolCoordinateCalib(poses, static_cast<int>(count), true, position, positionOnly ? char(-1) : method,
                             positionOnly ? nullptr : orientationPoses,
                             positionOnly ? nullptr : &orientation)) {
        return false;
    }
    result.position = toPosition(position);
    // In position-only mode the caller's result.orientation is left as it was.
    if (!positionOnly) {
        result.orientation = orientation;
    }
    return true;
}

bool Ikfunc::toolCoordinateCalib(Pose_S* poses, int count, bool checkCondition, double* position, char method,
                                 Pose_S* orientationPoses, Ori* orientation) {
    if (poses == nullptr || position == nullptr || count < 4) {
        return false;
    }
    // Each pose's rotation goes into 9 consecutive doubles and its position into 3. Pose i starts
    // at offset 9i and 3i respectively.
    std::vector<double> rotations(static_cast<size_t>(count) * 9);
    std::vector<double> positions(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        QuaternionToOriMatrix(poses[i].orientation, &rotations[static_cast<size_t>(i) * 9]);
        toArray(poses[i].position, &positions[static_cast<size_t>(i) * 3]);
    }

    const unsigned methodIndex = static_cast<unsigned char>(method);
    const bool withOrientation = methodIndex <= 5 && orientationPoses != nullptr && orientation != nullptr;
    // Methods 0 to 2 read three orientation poses and methods 3 to 5 read two. For example, method
    // 4 converts orientationPoses[0] and [1] only.
    const int orientationCount = methodIndex <= 2 ? 3 : 2;
    // Zero-initialised, so rows that are not filled still pass as zeros.
    double orientationRotations[3][9] = {};
    double orientationPositions[3][3] = {};
    if (withOrientation) {
        for (int m = 0; m < orientationCount; ++m) {
            QuaternionToOriMatrix(orientationPoses[m].orientation, orientationRotations[m]);
            toArray(orientationPoses[m].position, orientationPositions[m]);
        }
    }
    constexpr double kConditionThreshold = 0.01;
    double toolPosition[3];
    double toolRotation[9];
    // The condition check, when requested, uses the 0.01 threshold.
    if (!toolCoordinateCalibLib(rotations.data(), positions.data(), count,
                                withOrientation ? method : char(-1), orientationRotations,
                                orientationPositions, checkCondition, kConditionThreshold, toolPosition,
                                toolRotation)) {
        return false;
    }
    Ori toolOrientation = kIdentity;
    // A rotation that cannot become a quaternion fails the whole calibration before anything is
    // written.
    if (withOrientation && !OriMatrixToQuaternion(toolRotation, toolOrientation)) {
        return false;
    }
    // position and *orientation are written only after every step has succeeded.
    position[0] = toolPosition[0];
    position[1] = toolPosition[1];
    position[2] = toolPosition[2];
    if (withOrientation) {
        *orientation = toolOrientation;
    }
    return true;
}

}  // namespace verivovarov7::detail
