#pragma once

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

class RobotControlServices;

// Seam-tracking parameters and recognition parameters of the controller.
// Keeps no state. Set operations return the mapped controller status, 10005
// when the payload cannot be built (nothing is sent) or the exchange's failure;
// get operations return the mapped controller status, 10010 when the reply
// cannot be decoded, or the exchange's failure.
class robotOtherService {
public:
    using SeamTracking = movri_robot_namespace::SeamTracking;
    using RobotRecongnitionParam = movri_robot_namespace::RobotRecongnitionParam;

    explicit robotOtherService(RobotControlServices* robotControlServices);

    // Sends [kind, length, data[0] .. data[length-1]] (code 112).
    int setRobotRecognitionParam(const RobotRecongnitionParam& param);
    // Asks for the parameters of `kind` (code 113). The record is zeroed first;
    // a reply list of at least three numbers fills kind, length and up to
    // length data entries (each cut to its low byte).
    int getRobotRecognitionParam(int kind, RobotRecongnitionParam& param);
    // Seam-tracking parameters (codes 116 and 117).
    int setSeamTrackingParameters(const SeamTracking& seamTracking);
    int getSeamTrackingParameters(SeamTracking& seamTracking);

private:
    RobotControlServices* m_robotControlServices;
};

}  // namespace verivovarov7::detail
