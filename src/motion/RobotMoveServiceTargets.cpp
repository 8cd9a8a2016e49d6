// Moves that start from where the arm is now, and the settings that the
// controller keeps (joint ranges, speed regulation, weaving).

#include <iostream>

#include "core/RobotControlServices.h"
#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"
#include "motion/RobotMoveService.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

using Pos = RobotMoveService::Pos;
using Ori = RobotMoveService::Ori;
using wayPoint_S = RobotMoveService::wayPoint_S;
using Mate = CommunicationMateType;

constexpr size_t kJointRangeValues = 13;
constexpr size_t kRegulateSpeedValues = 14;

// Adds the first three entries of d to p, one per axis. With p = (0.4, 0, 0.3) and d = (0, 0,
// 0.05) the result is (0.4, 0, 0.35). d must hold at least three values.
Pos translated(const Pos& p, const double* d) { return Pos{p.x + d[0], p.y + d[1], p.z + d[2]}; }

}  // namespace

// Reads the six joint angles, either from the controller or through getCurrentJointAngle, then
// runs forward kinematics on them so the waypoint carries joints, position and orientation
// together. out is written only when both steps succeed; otherwise it keeps its old contents and
// the first failing code is returned.
int RobotMoveService::readCurrentWaypoint(bool fromController, wayPoint_S& out) {
    JointParam joints{};
    const int result =
        fromController ? m_core->getJointAngleFromController(joints) : m_core->getCurrentJointAngle(joints);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: getCurrentJointAngle error.");
        return result;
    }
    wayPoint_S current;
    const int fk = RobotUtilService::robotFk(joints.jointPos, 6, current);
    if (fk != RcSuccess) {
        return fk;
    }
    out = current;
    return RcSuccess;
}

// The two public readers differ only in where the joint angles come from.
int RobotMoveService::getCurrnetRoadPoint(wayPoint_S& out) { return readCurrentWaypoint(false, out); }

int RobotMoveService::getRoadPointFromController(wayPoint_S& out) { return readCurrentWaypoint(true, out); }

int RobotMoveService::getTargetWaypointByRelative(const wayPoint_S& current,
                                                  const CoordCalibrateByJointAngleAndTool& frame,
                                                  const ToolInEndDesc& /*tool*/, const MoveRelative& offset,
                                                  wayPoint_S& target) {
    // The offset moves the flange whether or not it is marked enabled; its
    // orientation part is not used: the flange keeps its orientation.
    const double d[3] = {offset.relativePosition[0], offset.relativePosition[1], offset.relativePosition[2]};
    Pos position;
    // The frame decides only how the offset becomes a base-frame shift. Any coordinate type other
    // than base, end or world returns RcBadParameter before any kinematics runs.
    switch (frame.coordType) {
        case MoveConditionClass::BaseCoordinate:
            position = translated(current.cartPos, d);
            break;
        case MoveConditionClass::EndCoordinate:
            // Here the offset is read in the end frame. endPosition2BasePosition receives it with
            // the tool's orientation in the flange and writes the resulting base-frame position.
            RobotUtilService::endPosition2BasePosition(current, Pos{d[0], d[1], d[2]}, position,
                                                       frame.toolDesc.toolInEndOrientation);
            break;
        case MoveConditionClass::WorldCoordinate: {
            // A world-frame offset needs the frame's calibration to pass its check; otherwise the
            // move is refused with that check's code.
            const int calibration = RobotUtilService::checkCoordinateSystemCalibration(frame);
            if (calibration != RcSuccess) {
                robotLog(RobotLogError, "sdk log: robotMoveToTargetPosition PlaneCalibrate return false.");
                return calibration;
            }
            double inBase[3];
            // Only the direction of the offset is turned into the base frame. The converted vector
            // is then added to the current position just like a base offset.
            const int turned = RobotUtilService::offsetVectorUserCoord2Base(d, frame, inBase);
            if (turned != RcSuccess) {
                return turned;
            }
            position = translated(current.cartPos, inBase);
            break;
        }
        default:
            return RcBadParameter;
    }
    // Inverse kinematics gets the current joint angles with the new position and the unchanged
    // orientation, and its code is returned as is.
    return RobotUtilService::robotIk(current.jointpos, position, current.orientation, target);
}

// Finds joint angles for an absolute tool position given in frame. It first learns the tool
// orientation as seen in that frame, then turns position and orientation into a base-frame flange
// pose, then solves inverse kinematics.
int RobotMoveService::getTargetWaypointByPosition(const wayPoint_S& current,
                                                  const CoordCalibrateByJointAngleAndTool& frame,
                                                  const Pos& position, const ToolInEndDesc& tool,
                                                  wayPoint_S& target) {
    Ori toolOrientation;
    // Only base and world frames are accepted here. Unlike in the relative case, the end frame
    // returns RcBadParameter.
    switch (frame.coordType) {
        case MoveConditionClass::BaseCoordinate:
            // In the base frame the current flange orientation is taken directly as the tool
            // orientation.
            toolOrientation = current.orientation;
            break;
        case MoveConditionClass::WorldCoordinate: {
            Pos inFrame;
            // The current pose is expressed in the user frame only to learn the tool orientation
            // there; the position written to inFrame is not used.
            const int converted = RobotUtilService::base2UserCoordinate(current.cartPos, current.orientation, frame,
                                                                        tool, inFrame, toolOrientation);
            if (converted != RcSuccess) {
                return converted;
            }
            break;
        }
        default:
            return RcBadParameter;
    }
    Pos flangePosition;
    Ori flangeOrientation;
    // Turns the requested position and the tool orientation into a flange pose in the base frame,
    // using the tool description.
    const int converted =
        RobotUtilService::user2BaseCoordinate(position, toolOrientation, frame, tool, flangePosition, flangeOrientation);
    if (converted != RcSuccess) {
        return converted;
    }
    return RobotUtilService::robotIk(current.jointpos, flangePosition, current.orientation, target);
}

int RobotMoveService::getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                                  const Pos& position, const ToolInEndDesc& tool,
                                                                  wayPoint_S& target) {
    wayPoint_S current;
    // A failure to read the current joints is returned before any kinematics runs.
    const int result = getCurrnetRoadPoint(current);
    if (result != RcSuccess) {
        return result;
    }
    return getTargetWaypointByPosition(current, frame, position, tool, target);
}

int RobotMoveService::moveToComputedTarget(move_mode mode, wayPoint_S& target, bool blocking) {
    // MODEJ hands the solved waypoint to a joint move and MODEL hands it to a line move.
    switch (mode) {
        case MODEJ:
            return robotJointMove(target, blocking);
        case MODEL:
            return robotLineMove(target, blocking);
        default:
            robotLog(RobotLogError, "sdk log: robotMoveToTargetPosition move mode error.");
            return RcSuccess;
    }
}

int RobotMoveService::robotMoveToTargetPositionByRelative(move_mode mode,
                                                          const CoordCalibrateByJointAngleAndTool& frame,
                                                          const ToolInEndDesc& tool, const MoveRelative& offset,
                                                          bool blocking) {
    wayPoint_S current;
    // The starting pose comes from the controller. Each step's failure ends the chain and its code
    // is returned.
    int result = getRoadPointFromController(current);
    if (result != RcSuccess) {
        return result;
    }
    wayPoint_S target;
    result = getTargetWaypointByRelative(current, frame, tool, offset, target);
    if (result != RcSuccess) {
        return result;
    }
    return moveToComputedTarget(mode, target, blocking);
}

int RobotMoveService::robotMoveToTargetPositionByPosition(move_mode mode,
                                                          const CoordCalibrateByJointAngleAndTool& frame,
                                                          const Pos& position, const ToolInEndDesc& tool,
                                                          bool blocking) {
    wayPoint_S current;
    // Unlike the relative form, the starting pose comes from getCurrnetRoadPoint rather than from
    // the controller.
    int result = getCurrnetRoadPoint(current);
    if (result != RcSuccess) {
        return result;
    }
    wayPoint_S target;
    result = getTargetWaypointByPosition(current, frame, position, tool, target);
    if (result != RcSuccess) {
        return result;
    }
    return moveToComputedTarget(mode, target, blocking);
}

int RobotMoveService::robotLineRotateMove(const CoordCalibrateByJointAngleAndTool& frame, const double* axis,
                                          double angle, bool blocking) {
    // axis must point at three values given in frame; a null pointer returns RcBadParameter before
    // the arm is read.
    if (axis == nullptr) {
        return RcBadParameter;
    }
    wayPoint_S current;
    int result = getCurrnetRoadPoint(current);
    if (result != RcSuccess) {
        return result;
    }
    // One snapshot feeds both assembleProfile and applySharedOffset, so both work from the same
    // copy of the settings.
    const ProfileSnapshot shared = takeProfileSnapshot(nullptr);
    RobotMoveProfile profile;
    assembleProfile(shared, MODEL, NO_TRACK, ROT_Y, profile);
    // The move is built as a linear move, with no track, of the ROT_Y kind. The shared relative
    // offset is then applied to the current waypoint.
    result = applySharedOffset(shared, current, profile);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Relative offset cannot be expressed in the base frame, move refused.");
        return result;
    }
    double axisInBase[3];
    // Only the axis direction is converted. Unlike the relative world move, no calibration check
    // comes first.
    result = RobotUtilService::offsetVectorUserCoord2Base(axis, frame, axisInBase);
    if (result != RcSuccess) {
        return result;
    }
    // The controller reads the angle from the w slot and the axis from x, y, z.
    wayPoint_S rotation = current;
    // With angle 0.5 and a base-frame axis (0, 0, 1) the orientation holds {0.5, 0, 0, 1}.
    // Position and joint angles stay those of the current waypoint.
    rotation.orientation = Ori{angle, axisInBase[0], axisInBase[1], axisInBase[2]};
    int eventType;
    // eventType is filled by the call and not read here.
    return moveBaseService(MoveClass_RobotMove, profile, std::vector<wayPoint_S>{rotation}, eventType, blocking);
}

// Encodes values as a double list and sends it, checking only that the send went through. If
// encoding fails, buildFailureText is logged and RcCreateRequestFailed is returned without
// sending.
int RobotMoveService::sendDoubleList(CommandType code, const std::vector<double>& values,
                                     const char* buildFailureText) {
    ProtoBuffer payload;
    if (!ProtoEncodeDecode::getRequest_doubleTypeValueVector(payload, values)) {
        robotLog(RobotLogError, "%s", buildFailureText);
        return RcCreateRequestFailed;
    }
    return m_core->requestServiceOnlyCheckSendResultMode(code, std::move(payload));
}

// Has two error layers. A request failure is returned directly, while the controller's own code
// lands in serverCode for the caller to map. A reply that does not decode gives
// RcCreateRequestFailed.
int RobotMoveService::readDoubleList(CommandType code, std::vector<double>& values, int& serverCode) {
    CommunicationResponse response;
    const int result = m_core->requestServiceGetResponseContentMode(code, response);
    if (result != RcSuccess) {
        return result;
    }
    serverCode = 0;
    if (!ProtoEncodeDecode::resolveResponse_doubleTypeValueVector(response.text.get(), static_cast<size_t>(response.textLength),
                                                                  values, serverCode)) {
        return RcCreateRequestFailed;
    }
    return RcSuccess;
}

int RobotMoveService::setJointRangeOfMotion(const JointRangeOfMotion& range) {
    std::vector<double> values;
    values.reserve(kJointRangeValues);
    // The flag goes first as 1.0 or 0.0, then min before max for each joint in rangeValues order.
    values.push_back(range.enable ? 1.0 : 0.0);
    for (const JointRange& joint : range.rangeValues) {
        values.push_back(joint.minValue);
        values.push_back(joint.maxValue);
    }
    return sendDoubleList(Mate::CommunicationType_setJointRangeOfMotion, values,
                          "sdk log: Make CommunicationType_setJointRangeOfMotion protobuf content failed.");
}

int RobotMoveService::getJointRangeOfMotion(JointRangeOfMotion& range) {
    std::vector<double> values;
    int serverCode = 0;
    int result = readDoubleList(Mate::CommunicationType_getJointRangeOfMotion, values, serverCode);
    if (result != RcSuccess) {
        return result;
    }
    // The controller's code is mapped only after the request itself succeeded. A failure at either
    // stage leaves range untouched.
    result = RobotControlServices::getErrCodeByServerResponse(serverCode);
    if (result != RcSuccess) {
        return result;
    }
    // Extra values beyond 13 are ignored. Fewer are refused, so the pair loop never reads past the
    // end.
    if (values.size() < kJointRangeValues) {
        robotLog(RobotLogError, "sdk log: Joint range of motion response holds %zu values, 13 expected.",
                 values.size());
        return RcResolveResponseFailed;
    }
    // Any positive value counts as enabled: 0.5 gives true, while 0 or a negative value gives
    // false.
    range.enable = values[0] > 0.0;
    for (size_t k = 0; k < 6; ++k) {
        // Joint k takes its pair at 1 + 2k and 2 + 2k, so joint 2 reads values[5] and values[6].
        range.rangeValues[k].minValue = values[1 + 2 * k];
        range.rangeValues[k].maxValue = values[2 + 2 * k];
    }
    return RcSuccess;
}

int RobotMoveService::setRegulateSpeedModeConfigService(const RegulateSpeedModeConfig_t& config) {
    // Layout: jointParam1 at indices 0 to 5, jointParam2 at 6 to 11, scalarParam1 at 12 and
    // scalarParam2 at 13, matching the getter's reads.
    std::vector<double> values(config.jointParam1, config.jointParam1 + 6);
    values.insert(values.end(), config.jointParam2, config.jointParam2 + 6);
    values.push_back(config.scalarParam1);
    values.push_back(config.scalarParam2);
    return sendDoubleList(Mate::CommunicationType_setRegulateSpeedModeConfig, values,
                          "sdk log: Make CommunicationType_setRegulateSpeedModeConfig protobuf content failed.");
}

int RobotMoveService::getRegulateSpeedModeConfigService(RegulateSpeedModeConfig_t& config) {
    std::vector<double> values;
    int serverCode = 0;
    int result = readDoubleList(Mate::CommunicationType_getRegulateSpeedModeConfig, values, serverCode);
    // This code also stands for a reply that would not decode, hence the extra log before
    // returning.
    if (result == RcCreateRequestFailed) {
        robotLog(RobotLogError, "sdk log: Resolve RegulateSpeedModeConfig response failed.");
    }
    if (result != RcSuccess) {
        return result;
    }
    result = RobotControlServices::getErrCodeByServerResponse(serverCode);
    // config is filled only when the controller reported success and sent exactly fourteen values.
    // Otherwise config keeps its contents and the mapped code is returned.
    if (result == RcSuccess && values.size() == kRegulateSpeedValues) {
        for (int i = 0; i < 6; ++i) {
            config.jointParam1[i] = values[i];
            config.jointParam2[i] = values[6 + i];
        }
        config.scalarParam1 = values[12];
        config.scalarParam2 = values[13];
    }
    return result;
}

int RobotMoveService::enableRegulateSpeedModeService(bool enable) {
    ProtoBuffer payload;
    // The enable flag goes as a single int, 1 or 0, not as a double list.
    if (!ProtoEncodeDecode::getRequest_intTypeValueVector(payload, std::vector<int>{enable ? 1 : 0})) {
        robotLog(RobotLogError, "sdk log: Make CommunicationType_enableRegulateSpeedMode protobuf content failed.");
        return RcCreateRequestFailed;
    }
    return m_core->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_enableRegulateSpeedMode, std::move(payload));
}

int RobotMoveService::setWeaveMoveParameters(const WeaveMove& weave) {
    // Six values in all: the enable flag, the mode as a double, then the four weave parameters.
    std::vector<double> values{weave.weaveEnable ? 1.0 : 0.0, static_cast<double>(weave.weaveMode)};
    values.insert(values.end(), weave.weaveParam, weave.weaveParam + 4);
    return sendDoubleList(Mate::CommunicationType_setWeaveMoveParameters, values,
                          "sdk log: Make CommunicationType_setWeaveMoveParameters protobuf content failed.");
}

// Writes position, then orientation in w, x, y, z order, then the joint angles to standard output.
void RobotMoveService::printWaypoint(wayPoint_S& waypoint) {
    std::cout << "waypoint info:-------------------------" << std::endl;
    std::cout << "x:" << waypoint.cartPos.x << ", " << "y:" << waypoint.cartPos.y << ", " << "z:"
              << waypoint.cartPos.z << std::endl;
    std::cout << "w:" << waypoint.orientation.w << ", " << "x:" << waypoint.orientation.x << ", " << "y:"
              << waypoint.orientation.y << ", " << "z:" << waypoint.orientation.z << std::endl;
    for (double joint : waypoint.jointpos) {
        std::cout << "joint:" << joint << ", ";
    }
    std::cout << "----------------------------------" << std::endl;
}

}  // namespace verivovarov7::detail
