/*
 * Sends force/torque sensor requests to the controller through RobotControlServices and keeps no
 * state but that pointer. Reading the sensor and calibrating go through requestContent with a
 * decode lambda that fills the caller's output and sets the server code. Switching the plan,
 * setting attributes and zeroing go through requestServiceOnlyCheckSendResultMode, with no decode
 * step. ProtoEncodeDecode builds each payload first; a failed calibration payload stops the call,
 * while the others are logged and sent anyway.
 */
#include "services/ForceControl.h"

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;
using Mate = CommunicationMateType;

ForceControl::ForceControl(RobotControlServices* robotControlServices)
    : m_robotControlServices(robotControlServices) {}

int ForceControl::getForceSensorData(WrenchParam& wrench) {
    // The lambda writes straight into the caller's wrench; the message and code pair is what an
    // undecodable reply yields (10010).
    return m_robotControlServices->requestContent(
        Mate::CommunicationType_getForceSensorData,
        {"sdk log: Resolve getForceSensorData response failed.", RcResolveResponseFailed},
        [&](const void* data, size_t length, int& serverCode) {
            return ProtoEncodeDecode::resolveResponse_Wrench(data, length, wrench, serverCode);
        });
}

int ForceControl::CalibToolAndSensor(JointParam* jointParams, WrenchParam* wrenches, FtSensorCalResult& result) {
    ProtoBuffer payload;
    // Unlike the setters below, a payload that fails to build returns 10020 before anything is
    // sent, so a null array never reaches the controller.
    if (!ProtoEncodeDecode::getRequest_FtSensorCalibParam(payload, jointParams, wrenches)) {
        robotLog(RobotLogError, "sdk log: Make CalibToolAndSensor protobuf content failed.");
        return RcMotionCreateRequestFailed;
    }
    return m_robotControlServices->requestContent(
        Mate::CommunicationType_calibToolAndSensor, std::move(payload),
        {"sdk log: Resolve CalibToolAndSensor response failed.", RcResolveResponseFailed},
        [&](const void* data, size_t length, int& serverCode) {
            return ProtoEncodeDecode::resolveResponse_FtSensorCalibResult(data, length, result, serverCode);
        });
}

int ForceControl::EnableForceControlPlan(bool enable) {
    ProtoBuffer payload;
    if (!ProtoEncodeDecode::getRequest_intTypeValueVector(payload, {enable ? 1 : 0})) {
        // The controller is still told; it answers a request without payload itself.
        robotLog(RobotLogError, "sdk log: Make EnableForceControlPlan protobuf content failed.");
    }
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_enableForceControlPlan,
                                                                         std::move(payload));
}

int ForceControl::SetForceControlAttributes(int kind, const double* values) {
    if (values == nullptr) {
        robotLog(RobotLogError, "sdk log: SetForceControlAttributes values missing.");
        return RcBadParameter;
    }
    // The kind leads as a double, then six values: kind 3 with {1,2,3,4,5,6} sends
    // [3,1,2,3,4,5,6]. Only null is checked; values must hold at least kForceAttributeValues
    // doubles.
    std::vector<double> attributes = {static_cast<double>(kind)};
    attributes.insert(attributes.end(), values, values + kForceAttributeValues);
    ProtoBuffer payload;
    if (!ProtoEncodeDecode::getRequest_doubleTypeValueVector(payload, attributes)) {
        robotLog(RobotLogError, "sdk log: Make SetForceControlAttributes protobuf content failed.");
    }
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(
        Mate::CommunicationType_setForceControlAttributes, std::move(payload));
}

// These setters differ only in the kind they pass (1 to 5), so each one's results are those of
// SetForceControlAttributes.
int ForceControl::SetForceDeviation(const double* values) { return SetForceControlAttributes(ForceDeviation, values); }

int ForceControl::SetForceMaxValue(const double* values) { return SetForceControlAttributes(ForceMaxValue, values); }

int ForceControl::SetForceControlStiffness(const double* values) {
    return SetForceControlAttributes(ForceControlStiffness, values);
}

int ForceControl::SetForceControlDamp(const double* values) { return SetForceControlAttributes(ForceControlDamp, values); }

int ForceControl::SetForceControlMass(const double* values) { return SetForceControlAttributes(ForceControlMass, values); }

int ForceControl::forceControlCalibrationZero() {
    // The request carries only its type, with no payload.
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(
        Mate::CommunicationType_forceControlCalibrationZero);
}

}  // namespace verivovarov7::detail
