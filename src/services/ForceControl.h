#pragma once

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

class RobotControlServices;

// Force/torque sensor and force control: reading the sensor, calibrating tool
// and sensor, switching the force-control plan and setting its attributes.
// Keeps no state. Results: the mapped controller status (0, 10023, 10024), the
// exchange's failure (10004, 10007, 10008, 10009, ...), and the codes noted.
class ForceControl {
public:
    using JointParam = movri_robot_namespace::JointParam;

    // Attribute kinds of SetForceControlAttributes.
    enum ForceAttributeKind {
        ForceDeviation = 1,
        ForceMaxValue = 2,
        ForceControlStiffness = 3,
        ForceControlDamp = 4,
        ForceControlMass = 5,
    };
    static constexpr int kForceAttributeValues = 6;

    explicit ForceControl(RobotControlServices* robotControlServices);

    // Current wrench of the sensor, N and N m (code 128); 10010 for an undecodable reply.
    int getForceSensorData(WrenchParam& wrench);
    // Calibrates tool and sensor from three poses (arrays of three joint sets and
    // three wrenches) (code 129). 10020 when the payload cannot be built (null
    // arrays included), 10010 for an undecodable reply.
    int CalibToolAndSensor(JointParam* jointParams, WrenchParam* wrenches, FtSensorCalResult& result);
    // Switches the force-control plan on or off (code 130). Should the payload
    // fail to build, the request still goes out, without payload.
    int EnableForceControlPlan(bool enable);
    // Sends [kind, values[0] .. values[5]] as seven doubles (code 131); a payload
    // that fails to build is logged and the request goes out without it. 10002
    // without sending when `values` is null.
    int SetForceControlAttributes(int kind, const double* values);
    // SetForceControlAttributes with the kinds 1 to 5; each takes six values.
    int SetForceDeviation(const double* values);
    int SetForceMaxValue(const double* values);
    int SetForceControlStiffness(const double* values);
    int SetForceControlDamp(const double* values);
    int SetForceControlMass(const double* values);
    // Zeroes the sensor (code 132).
    int forceControlCalibrationZero();

private:
    RobotControlServices* m_robotControlServices;
};

}  // namespace verivovarov7::detail
