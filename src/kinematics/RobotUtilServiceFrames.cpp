// RobotUtilService: frame descriptions, conversions between base, user and end
// frames, relative motions and tool calibration on the SDK's records.

#include <cmath>
#include <cstring>

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/CoordinateCalibration.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using movri_robot_namespace::Pos;
using movri_robot_namespace::ToolInEndDesc;
using SdkOri = movri_robot_namespace::Ori;
using movri_robot_namespace::RcBadParameter;
using movri_robot_namespace::RcBaseToUserFailed;
using movri_robot_namespace::RcFrameCalibrationFailed;
using movri_robot_namespace::RcSuccess;
using movri_robot_namespace::RcToolCalibrationFailed;
using movri_robot_namespace::RcToolCalibrationParamError;
using movri_robot_namespace::RcUserToBaseFailed;
using Frame = MoveConditionClass::coordinate_refer;

namespace {

// Frame types as the SDK encodes them; the user frame is the enumeration's WorldCoordinate, type 2
// in the header's numbering.
constexpr int kBaseFrame = MoveConditionClass::BaseCoordinate;
constexpr int kEndFrame = MoveConditionClass::EndCoordinate;
constexpr int kUserFrame = MoveConditionClass::WorldCoordinate;

// The frame's method travels as an 8-bit value; a value that does not fit in
// one byte is no method at all rather than its low byte.
char methodByte(int32_t method) {
    // Example: 7 stays 7; 300 becomes 255 instead of its low byte 44, and any negative value also
    // becomes 255.
    return static_cast<char>(method >= 0 && method <= 255 ? method : 255);
}

::Ori toKinematics(const SdkOri& q) {
    // Component-wise copies between the SDK's and the library's quaternion and position records,
    // without normalising.
    return ::Ori{q.w, q.x, q.y, q.z};
}
SdkOri toSdk(const ::Ori& q) {
    return SdkOri{q.w, q.x, q.y, q.z};
}
Pos toSdk(const cartesianPos_U& p) {
    return Pos{p.x, p.y, p.z};
}

// Packs an SDK position and orientation into the library's pose record.
Pose_S toPose(const Pos& position, const SdkOri& orientation) {
    return Pose_S{cartesianPos_U{position.x, position.y, position.z}, toKinematics(orientation)};
}

// Takes only the tool's offset; callers handle its orientation separately.
void toolPositionArray(const ToolInEndDesc& tool, double* out) {
    out[0] = tool.toolInEndPosition.x;
    out[1] = tool.toolInEndPosition.y;
    out[2] = tool.toolInEndPosition.z;
}

void toolPoses(const CoordCalibrateByToolEndPoint& frame, Pose_S* poses) {
    for (int i = 0; i < 3; ++i) {
        // The three waypoints of a converted frame are the tool poses in base at the teaching
        // configurations; their joints are not used.
        poses[i] = Pose_S{frame.wayPointArray[i].cartPos, frame.wayPointArray[i].orientation};
    }
}

// Composition (R1, t1) o (R2, t2).
void compose(const double* R1, const double* t1, const double* R2, const double* t2, double* R, double* t) {
    // R = R1 R2 and t = R1 t2 + t1: the second transform is applied first, in the first one's
    // coordinates.
    frame_math::multiply(R1, R2, R);
    frame_math::rotate(R1, t2, t);
    for (int k = 0; k < 3; ++k) {
        t[k] += t1[k];
    }
}

void poseToTransform(const Pos& position, const SdkOri& orientation, double* R, double* t) {
    // The rotation matrix is filled from the quaternion and the translation from the position.
    Ikfunc::QuaternionToOriMatrix(toKinematics(orientation), R);
    t[0] = position.x;
    t[1] = position.y;
    t[2] = position.z;
}

// Writes the transform as a pose; false (nothing written) when not finite.
bool transformToPose(const double* R, const double* t, Pos& outPosition, SdkOri& outOrientation) {
    ::Ori q{1.0, 0.0, 0.0, 0.0};
    // q starts as identity; a matrix the library rejects returns false before anything is written.
    if (!Ikfunc::OriMatrixToQuaternion(R, q)) {
        return false;
    }
    const Pose_S pose{cartesianPos_U{t[0], t[1], t[2]}, q};
    // Position and quaternion are checked together, so a NaN anywhere leaves both outputs
    // untouched.
    if (!frame_math::isFinite(pose)) {
        return false;
    }
    outPosition = toSdk(pose.position);
    outOrientation = toSdk(q);
    return true;
}

}  // namespace

int RobotUtilService::CoordCalibrateTypeConvert(const CoordCalibrateByJointAngleAndTool& frame,
                                                CoordCalibrateByToolEndPoint& out) {
    // Type and method are copied for every frame type, including the base frame, whose waypoints
    // are then left as the caller had them.
    out.coordType = frame.coordType;
    out.methods = frame.methods;
    if (frame.coordType == kBaseFrame) {
        return RcSuccess;
    }
    for (int i = 0; i < 3; ++i) {
        wayPoint_S flange;
        // The first configuration with a non-finite joint returns 10002; waypoints of earlier
        // configurations have already been written to out.
        const int result = robotFk(frame.jointPara[i].jointPos, 6, flange);
        if (result != RcSuccess) {
            return result;
        }
        wayPoint_S tool;
        // Each configuration becomes the tool pose in base with the frame's own tool, so a user
        // frame is taught at the tool tip rather than at the flange.
        base2BaseAdditionalTool(flange, frame.toolDesc, tool);
        MovriWayPointToikFunRoadPint(tool, out.wayPointArray[i]);
    }
    return RcSuccess;
}

int RobotUtilService::coordinateSystemCalibration(const CoordCalibrateByToolEndPoint& frame,
                                                  double* baseOrigin, double* axes, double* origin) {
    // Only a user frame has points to calibrate; base and end frames are rejected with 10002.
    if (frame.coordType != kUserFrame) {
        robotLog(RobotLogError,
                 "sdk log: Coordinate system calibration\u3000param error, coordType!=WorldCoordinate.");
        return RcBadParameter;
    }
    Pose_S points[3];
    toolPoses(frame, points);
    // The method is passed as a byte, so an out-of-range method reaches the library as 255,
    // outside 0 to 8.
    if (!Ikfunc::api_user_coord_calib(points, methodByte(frame.methods), baseOrigin, axes, origin)) {
        robotLog(RobotLogError, "sdk log: call ikFun api_user_coord_calib failed.");
        return RcFrameCalibrationFailed;
    }
    return RcSuccess;
}

int RobotUtilService::coordinateSystemCalibration(const CoordCalibrateByJointAngleAndTool& frame,
                                                  double* baseOrigin, double* axes, double* origin) {
    CoordCalibrateByToolEndPoint converted{};
    // Conversion errors come first: non-finite joints give 10002 even for a user frame, while a
    // base frame converts without error and then fails the type check with 10002.
    const int result = CoordCalibrateTypeConvert(frame, converted);
    if (result != RcSuccess) {
        return result;
    }
    return coordinateSystemCalibration(converted, baseOrigin, axes, origin);
}

int RobotUtilService::checkCoordinateSystemCalibration(const CoordCalibrateByJointAngleAndTool& frame) {
    double baseOrigin[3];
    double axes[9];
    double origin[3];
    // The three outputs are local and discarded; only the result code tells whether the
    // description yields a user frame.
    return coordinateSystemCalibration(frame, baseOrigin, axes, origin);
}

bool RobotUtilService::isNoneTool(const ToolInEndDesc& tool) {
    constexpr double kTolerance = 1e-5;
    const Pos& p = tool.toolInEndPosition;
    const Ori& q = tool.toolInEndOrientation;
    // Each component is compared with its identity value within 1e-5; a NaN fails every
    // comparison, so such a tool counts as a real tool.
    return std::fabs(p.x) < kTolerance && std::fabs(p.y) < kTolerance && std::fabs(p.z) < kTolerance &&
           std::fabs(q.w - 1.0) < kTolerance && std::fabs(q.x) < kTolerance && std::fabs(q.y) < kTolerance &&
           std::fabs(q.z) < kTolerance;
}

int RobotUtilService::endOrientation2ToolOrientation(Ori& toolInFlange, const Ori& flange, Ori& out) {
    ::Ori result;
    // Both inputs are converted into temporaries and out is written last, so out may alias either
    // input.
    Ikfunc::endOrientation2ToolOrientation(toKinematics(toolInFlange), toKinematics(flange), result);
    out = toSdk(result);
    return RcSuccess;
}

int RobotUtilService::toolOrientation2EndOrientation(Ori& toolInFlange, const Ori& tool, Ori& out) {
    ::Ori result;
    // As in the reverse conversion, out is written only after the result is computed, so aliasing
    // an input is harmless.
    Ikfunc::toolOrientation2EndOrientation(toKinematics(toolInFlange), toKinematics(tool), result);
    out = toSdk(result);
    return RcSuccess;
}

int RobotUtilService::base2BaseAdditionalTool(const wayPoint_S& flange, const ToolInEndDesc& tool,
                                              wayPoint_S& out) {
    // The pose is built from flange before out is touched, so out may be flange itself.
    Pose_S pose = toPose(flange.cartPos, flange.orientation);
    double toolPosition[3];
    toolPositionArray(tool, toolPosition);
    double toolCentre[3];
    // The tool offset is applied along the flange's axes from the flange position, giving the tool
    // centre in base.
    Ikfunc::endPosition2ToolPosition(pose, toolPosition, toolCentre);
    ::Ori toolOrientation;
    // Tool orientation in base is the flange orientation composed with the tool-in-flange
    // orientation.
    Ikfunc::endOrientation2ToolOrientation(toKinematics(tool.toolInEndOrientation), pose.orientation,
                                           toolOrientation);
    double joints[6];
    std::memcpy(joints, flange.jointpos, sizeof(joints));  // `out` may be `flange`
    out.cartPos = Pos{toolCentre[0], toolCentre[1], toolCentre[2]};
    out.orientation = toSdk(toolOrientation);
    std::memcpy(out.jointpos, joints, sizeof(joints));
    return RcSuccess;
}

int RobotUtilService::endPosition2BasePosition(const wayPoint_S& waypoint, const Pos& offset, Pos& out,
                                               Ori toolOrientation) {
    Pose_S pose = toPose(waypoint.cartPos, waypoint.orientation);
    // The pose's orientation is replaced in place by flange (x) toolOrientation, so the offset is
    // rotated along the tool's axes.
    Ikfunc::endOrientation2ToolOrientation(toKinematics(toolOrientation), pose.orientation, pose.orientation);
    double offsetArray[3] = {offset.x, offset.y, offset.z};
    double moved[3];
    // Adds the rotated offset to the flange position. Example: with identity orientations, offset
    // (0, 0, 0.1) gives the flange position raised by 0.1 along z.
    Ikfunc::endPosition2ToolPosition(pose, offsetArray, moved);
    out = Pos{moved[0], moved[1], moved[2]};
    return RcSuccess;
}

int RobotUtilService::base2UserCoordinate(const Pos& position, const Ori& orientation,
                                          const CoordCalibrateByJointAngleAndTool& frame,
                                          const ToolInEndDesc& tool, Pos& outPosition, Ori& outOrientation) {
    // The end frame needs no calibration. A frame without a tool reports the tool's own pose in
    // the flange; a frame with a tool reports the origin and identity.
    if (frame.coordType == kEndFrame) {
        if (isNoneTool(frame.toolDesc)) {
            outPosition = tool.toolInEndPosition;
            outOrientation = tool.toolInEndOrientation;
        } else {
            outPosition = Pos{0.0, 0.0, 0.0};
            outOrientation = Ori{1.0, 0.0, 0.0, 0.0};
        }
        return RcSuccess;
    }
    CoordCalibrateByToolEndPoint points{};
    // For the base frame this only copies type and method, so the three waypoints stay zero and
    // are not passed on.
    const int result = CoordCalibrateTypeConvert(frame, points);
    if (result != RcSuccess) {
        return result;
    }
    const bool inBase = frame.coordType == kBaseFrame;
    double toolPosition[3];
    toolPositionArray(tool, toolPosition);
    ::Ori toolOrientation = toKinematics(tool.toolInEndOrientation);
    Pose_S pose;
    // A user frame that cannot be calibrated is reported, not answered in base coordinates.
    if (!Ikfunc::waypointDisplay(
            pose, toPose(position, orientation),
            inBase ? MoveConditionClass::BaseCoordinate : MoveConditionClass::WorldCoordinate, toolPosition,
            &toolOrientation, inBase ? nullptr : points.wayPointArray, methodByte(frame.methods)) ||
        !frame_math::isFinite(pose)) {
        // A library failure or a non-finite pose returns 10016 with both outputs untouched.
        return RcBaseToUserFailed;
    }
    outPosition = toSdk(pose.position);
    outOrientation = toSdk(pose.orientation);
    return RcSuccess;
}

int RobotUtilService::user2BaseCoordinate(const Pos& position, const Ori& orientation,
                                          const CoordCalibrateByJointAngleAndTool& frame,
                                          const ToolInEndDesc& tool, Pos& outPosition, Ori& outOrientation) {
    // The end frame is refused with 10002 before the general type check, which gives 10017 for any
    // type other than 0 and 2.
    if (frame.coordType == kEndFrame) {
        robotLog(RobotLogError, "sdk log: user2BaseCoordinate() Does not support end coordinate systems.");
        return RcBadParameter;
    }
    if (frame.coordType != kBaseFrame && frame.coordType != kUserFrame) {
        return RcUserToBaseFailed;
    }
    CoordCalibrateByToolEndPoint points{};
    const int result = CoordCalibrateTypeConvert(frame, points);
    if (result != RcSuccess) {
        return result;
    }
    Pose_S teachingPoints[3];
    toolPoses(points, teachingPoints);
    double toolPosition[3];
    toolPositionArray(tool, toolPosition);
    ::Ori toolOrientation = toKinematics(tool.toolInEndOrientation);
    Pose_S flange;
    // The library takes the tool's pose in the given frame type and returns the flange pose in
    // base; for the base frame the teaching points passed are all zero.
    if (!Ikfunc::robotCoordConvert(flange, toPose(position, orientation), teachingPoints,
                                   methodByte(frame.methods), toolPosition, &toolOrientation,
                                   MoveConditionClass::BaseCoordinate, static_cast<Frame>(frame.coordType))) {
        return RcUserToBaseFailed;
    }
    outPosition = toSdk(flange.position);
    outOrientation = toSdk(flange.orientation);
    return RcSuccess;
}

int RobotUtilService::userCoordPoint2BasePoint(const Pos& point,
                                               const CoordCalibrateByJointAngleAndTool& frame, Pos& out) {
    if (frame.coordType == kBaseFrame) {
        out = point;
        return RcSuccess;
    }
    if (frame.coordType != kUserFrame) {
        robotLog(RobotLogError, "sdk log:Does not support end coordinate systems.");
        return RcBadParameter;
    }
    // A point is converted as a pose with identity orientation and the bare flange as tool, so
    // only the frame's translation and rotation act on it.
    ToolInEndDesc noTool;
    initToolInEndDescDataType(noTool);
    Pos position;
    Ori orientation;
    const int result =
        user2BaseCoordinate(point, Ori{1.0, 0.0, 0.0, 0.0}, frame, noTool, position, orientation);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: userCoordPoint2BasePoint call userToBaseCoordinate failed.");
        return result;
    }
    // Only the position is returned; the converted orientation is dropped.
    out = position;
    return RcSuccess;
}

int RobotUtilService::offsetVectorUserCoord2Base(const double* offset,
                                                 const CoordCalibrateByJointAngleAndTool& frame,
                                                 double* out) {
    if (frame.coordType == kBaseFrame) {
        out[0] = offset[0];
        out[1] = offset[1];
        out[2] = offset[2];
        return RcSuccess;
    }
    if (frame.coordType != kUserFrame) {
        return RcBadParameter;
    }
    Pos origin;
    // The vector is the difference between the images of the frame origin and of the offset point,
    // so the frame's translation cancels and only its rotation remains. Example: a user frame
    // whose x axis is base y turns (1, 0, 0) into (0, 1, 0).
    int result = userCoordPoint2BasePoint(Pos{0.0, 0.0, 0.0}, frame, origin);
    if (result != RcSuccess) {
        return result;
    }
    Pos end;
    result = userCoordPoint2BasePoint(Pos{offset[0], offset[1], offset[2]}, frame, end);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: offsetVectorUserCoord2Base call userToBaseCoordinate failed.");
        return result;
    }
    out[0] = end.x - origin.x;
    out[1] = end.y - origin.y;
    out[2] = end.z - origin.z;
    return RcSuccess;
}

bool RobotUtilService::relativeMoveAndRot(wayPoint_S& waypoint,
                                          const CoordCalibrateByJointAngleAndTool& frame, ToolInEndDesc tool,
                                          const Pos& offsetPosition, const Ori& offsetOrientation,
                                          Pos& outPosition, Ori& outOrientation) {
    if (frame.coordType == kBaseFrame) {
        // A base-frame offset is already the form the controller takes, so it passes through
        // unchanged.
        outPosition = offsetPosition;
        outOrientation = offsetOrientation;
        return true;
    }
    double offsetRotation[9];
    double offsetTranslation[3];
    // The offset as a rotation matrix and a translation, used by all remaining cases.
    poseToTransform(offsetPosition, offsetOrientation, offsetRotation, offsetTranslation);

    if (frame.coordType == kUserFrame) {
        double frameToolPosition[3];
        toolPositionArray(frame.toolDesc, frameToolPosition);
        Pose_S teachingPoints[3];
        // Teaching poses come from the three configurations under the current model and the
        // frame's tool offset; the first non-finite joint set returns false with the outputs
        // untouched.
        for (int i = 0; i < 3; ++i) {
            wayPoint_S flange;
            if (robotFk(frame.jointPara[i].jointPos, 6, flange) != RcSuccess) {
                return false;
            }
            teachingPoints[i] = toPose(flange.cartPos, flange.orientation);
            Ikfunc::endPosition2ToolPosition(teachingPoints[i], frameToolPosition, nullptr);
        }
        double baseOrigin[3];
        double axes[9];
        double origin[3];
        // Coincident or collinear points, or a method outside the library's range, return false
        // with the outputs untouched.
        if (!Ikfunc::userCoordinateCalib(teachingPoints, methodByte(frame.methods), baseOrigin, axes,
                                         origin)) {
            return false;
        }
        // Base offset = T_ub o T_off o T_bu.
        double rotated[3];
        // Translation of the conjugated offset: the offset applied to baseOrigin, turned by the
        // transpose of axes, then shifted by origin.
        frame_math::rotate(offsetRotation, baseOrigin, rotated);
        for (int k = 0; k < 3; ++k) {
            rotated[k] += offsetTranslation[k];
        }
        double translation[3];
        frame_math::rotateTransposed(axes, rotated, translation);
        for (int k = 0; k < 3; ++k) {
            translation[k] += origin[k];
        }
        double turned[9];
        // Rotation of the conjugated offset: the offset rotation placed between axes and its
        // transpose, taking it from the user frame's axes into base axes.
        frame_math::multiply(offsetRotation, axes, turned);
        double rotation[9];
        frame_math::multiplyTransposed(axes, turned, rotation);
        // A result that cannot be converted or is not finite returns false with the outputs
        // untouched.
        return transformToPose(rotation, translation, outPosition, outOrientation);
    }

    // The end frame.
    if (!isNoneTool(frame.toolDesc) || isNoneTool(tool)) {
        // Base offset = T_C o T_off o T_C^-1 with T_C the frame's tool at the waypoint.
        double flangeRotation[9];
        double flangeTranslation[3];
        // T_C is the waypoint's flange pose composed with the frame's tool; the waypoint itself is
        // only read.
        poseToTransform(waypoint.cartPos, waypoint.orientation, flangeRotation, flangeTranslation);
        double toolRotation[9];
        double toolTranslation[3];
        poseToTransform(frame.toolDesc.toolInEndPosition, frame.toolDesc.toolInEndOrientation, toolRotation,
                        toolTranslation);
        double currentRotation[9];
        double currentTranslation[3];
        compose(flangeRotation, flangeTranslation, toolRotation, toolTranslation, currentRotation,
                currentTranslation);
        // Inverse of a rigid transform: the rotation transposed, and the translation -R^T t.
        double inverseRotation[9];
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                inverseRotation[row * 3 + column] = currentRotation[column * 3 + row];
            }
        }
        double inverseTranslation[3];
        frame_math::rotate(inverseRotation, currentTranslation, inverseTranslation);
        for (double& value : inverseTranslation) {
            value = -value;
        }
        double partRotation[9];
        double partTranslation[3];
        // The offset, given in the tool frame, is conjugated into base. Example: when T_C is a
        // pure translation to c, a pure rotation offset becomes that rotation about c.
        compose(offsetRotation, offsetTranslation, inverseRotation, inverseTranslation, partRotation,
                partTranslation);
        double rotation[9];
        double translation[3];
        compose(currentRotation, currentTranslation, partRotation, partTranslation, rotation, translation);
        return transformToPose(rotation, translation, outPosition, outOrientation);
    }

    // The frame has no tool but the motion has one: the controller gets an
    // absolute flange target, marked by w lying outside [-1, 1].
    Pose_S flange = toPose(waypoint.cartPos, waypoint.orientation);
    double toolPosition[3];
    toolPositionArray(tool, toolPosition);
    double toolCentre[3];
    // Tool centre in base at the current waypoint.
    Ikfunc::endPosition2ToolPosition(flange, toolPosition, toolCentre);
    double step[3];
    Ikfunc::endPosition2ToolPosition(flange, offsetTranslation, step);  // flange position + R * offset
    ::Ori target = flange.orientation;
    // Target orientation: the flange orientation combined with the offset rotation by the
    // library's quaternion product.
    Ikfunc::QuaternionMultply(target, toKinematics(offsetOrientation), true);
    // The tool centre moved by the offset along the flange's axes; the flange position is
    // subtracted because step already includes it.
    Pose_S moved{cartesianPos_U{toolCentre[0] + step[0] - flange.position.x,
                                toolCentre[1] + step[1] - flange.position.y,
                                toolCentre[2] + step[2] - flange.position.z},
                 target};
    cartesianPos_U targetFlange;
    // Goes back from the moved tool centre to the flange position that places it there with the
    // target orientation.
    Ikfunc::toolPosition2EndPosition(moved, targetFlange, toolPosition);
    // A unit quaternion's w lies in [-1, 1], so w + 6 lies in [5, 7]. Example: w = 1 travels as 7,
    // which sets the absolute target apart from a relative offset.
    const Pose_S result{targetFlange, ::Ori{target.w + 6.0, target.x, target.y, target.z}};
    if (!frame_math::isFinite(result)) {
        return false;
    }
    outPosition = toSdk(result.position);
    outOrientation = toSdk(result.orientation);
    return true;
}

int RobotUtilService::toolCalibration(const std::vector<wayPoint_S>& positionPoses,
                                      const std::vector<wayPoint_S>& orientationPoses,
                                      ToolKinematicsOriCalibrateMathod method, ToolInEndDesc& out) {
    // The method is read as its byte value. Example: method 4 with two orientation poses passes,
    // method 1 with two does not, and no orientation poses passes with any method.
    const unsigned methodIndex = static_cast<unsigned char>(method);
    const bool orientationCountFits =
        orientationPoses.empty() || (orientationPoses.size() == 2 && methodIndex >= 3 && methodIndex <= 5) ||
        (orientationPoses.size() == 3 && methodIndex <= 2);
    // At least four position poses are required before anything reaches the library.
    if (positionPoses.size() < 4 || !orientationCountFits) {
        robotLog(RobotLogError, "sdk log: toolCalibration\u3000error, param error.");
        return RcToolCalibrationParamError;
    }
    std::vector<Pose_S> poses(positionPoses.size());
    for (size_t i = 0; i < positionPoses.size(); ++i) {
        poses[i] = toPose(positionPoses[i].cartPos, positionPoses[i].orientation);
    }
    // Three slots suffice because the count check allows at most three orientation poses.
    Pose_S orientationPoseArray[3];
    for (size_t m = 0; m < orientationPoses.size(); ++m) {
        orientationPoseArray[m] = toPose(orientationPoses[m].cartPos, orientationPoses[m].orientation);
    }
    const bool positionOnly = orientationPoses.empty();
    Pose_S result{cartesianPos_U{0.0, 0.0, 0.0}, ::Ori{1.0, 0.0, 0.0, 0.0}};
    // With no orientation poses the library gets a null array and method byte -1, meaning position
    // only; result starts as the bare flange.
    if (!Ikfunc::api_tool_coord_calib(poses.data(), static_cast<unsigned>(poses.size()),
                                      positionOnly ? nullptr : orientationPoseArray,
                                      positionOnly ? char(-1) : static_cast<char>(methodIndex), result)) {
        robotLog(RobotLogError, "sdk log: Call ikfun api_tool_coord_calib failed.");
        return RcToolCalibrationFailed;
    }
    // out is written only on success; on failure it keeps what the caller passed.
    out.toolInEndPosition = toSdk(result.position);
    out.toolInEndOrientation = toSdk(result.orientation);
    return RcSuccess;
}

int RobotUtilService::toolCalibration(const std::vector<wayPoint_S>& positionPoses, char /*method*/,
                                      ToolInEndDesc& out) {
    ToolInEndDesc found;
    // Delegates with an empty orientation list, so only the position count is checked and the
    // method argument has no effect.
    const int result =
        toolCalibration(positionPoses, {}, ToolKinematicsOriCalibrateMathod::ToolOriCalibrateMethod0, found);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: call toolCalibration error.");
        return result;  // 10014 for too few poses, 10013 otherwise
    }
    out.toolInEndPosition = found.toolInEndPosition;
    // The orientation is reset to identity even though the calibration returned one; other fields
    // of out stay as passed.
    initOriDataType(out.toolInEndOrientation);
    return RcSuccess;
}

}  // namespace verivovarov7::detail
