/*
 * Conveyor-tracking calls, each turned into one exchange with the controller through the shared
 * RobotControlServices. Commands without arguments go to the check-send-result call with nothing
 * but their code. Single numbers are wrapped in one-element int or double lists by the
 * peripheral_requests helpers. Poses, tools and queued objects use their own ProtoEncodeDecode
 * builders through requestStatus. The object holds only the pointer given at construction, so
 * calls may come in any order.
 */
#include "services/RobotConveyorTrack.h"

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"
#include "services/PeripheralRequests.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;
using namespace peripheral_requests;
using Mate = CommunicationMateType;

// The pointer is stored unchecked and every method dereferences it, so it must be non-null and
// outlive this object.
RobotConveyorTrack::RobotConveyorTrack(RobotControlServices* robotControlServices)
    : m_robotControlServices(robotControlServices) {}

int RobotConveyorTrack::setConveyorEncoderReset() {
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_setConveyorEncoderReset);
}

int RobotConveyorTrack::setConveyorStartup() {
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_setConveyorStartup);
}

int RobotConveyorTrack::setConveyorStop() {
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_setConveyorStop);
}

int RobotConveyorTrack::setConveyorDir(int direction) {
    // The direction goes out as a one-element int list, e.g. 1 becomes {1}.
    return sendIntList(*m_robotControlServices, Mate::CommunicationType_setConveyorDir, {direction},
                       "sdk log: Make CommunicationType_setConveyorDir protobuf content failed.");
}

int RobotConveyorTrack::setRobotCameraCalib(const ToolInEndDesc& cameraCalib) {
    // Uses the same tool-kinematics builder as setRobotTool; only the command code differs, so
    // both take a pose in the same form.
    return m_robotControlServices->requestStatus(
        Mate::CommunicationType_setRobotCameraCalib, "sdk log: Make setRobotCameraCalib protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_setToolKinematicsParam(out, cameraCalib); });
}

int RobotConveyorTrack::setConveyorVelc(const double& velocity) {
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setConveyorVelc, {velocity},
                          "sdk log: Make CommunicationType_setConveyorVelc protobuf content failed.");
}

// The count is converted to int because the shared helper only carries int lists.
int RobotConveyorTrack::setEncoderValPerMeter(const unsigned int& countsPerMeter) {
    return sendIntList(*m_robotControlServices, Mate::CommunicationType_setEncoderValPerMeter,
                       {static_cast<int>(countsPerMeter)},
                       "sdk log: Make CommunicationType_setEncoderValPerMeter protobuf content failed.");
}

// Each window distance is sent alone in a one-element double list; the three calls differ only in
// command code and log text.
int RobotConveyorTrack::setStartWindowUpstream(double distance) {
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setStartWindowUpstream, {distance},
                          "sdk log: Make CommunicationType_setStartWindowUpstream protobuf content failed.");
}

int RobotConveyorTrack::setStartWindowDownstream(double distance) {
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setStartWindowDownstream, {distance},
                          "sdk log: Make CommunicationType_setStartWindowDownstream protobuf content failed.");
}

int RobotConveyorTrack::setConveyorTrackDownstream(double distance) {
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setConveyorTrackDownstream, {distance},
                          "sdk log: Make CommunicationType_setConveyorTrackDownstream protobuf content failed.");
}

int RobotConveyorTrack::enableConveyorTrack() {
    return m_robotControlServices->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_enableConveyorTrack);
}

int RobotConveyorTrack::getConveyorEncoderVal(int& value) {
    std::vector<int> values;
    // The default-constructed ProtoBuffer is the request's payload, and the reply is decoded as an
    // int list.
    const int result = queryIntList(*m_robotControlServices, Mate::CommunicationType_getConveyorEncoderVal,
                                    ProtoBuffer(), values, "sdk log: Resolve getConveyorEncoderVal response failed.");
    // Only the first decoded value is used and any further ones are ignored. The value is written
    // whenever values came back non-empty, whatever result holds.
    if (!values.empty()) {
        value = values.front();
    }
    return result;
}

int RobotConveyorTrack::appendObject2ConveyorTrackQueue(const Pos& position, const Ori& orientation,
                                                        unsigned int number) {
    return m_robotControlServices->requestStatus(
        Mate::CommunicationType_appendObject2ConveyorTrackQueue,
        "sdk log: Make CommunicationType_appendObject2ConveyorTrackQueue protobuf content failed.",
        [&](ProtoBuffer& out) {
            // number is narrowed to int for the builder; position and orientation are passed as
            // given.
            return ProtoEncodeDecode::getRequest_ConveyorTrackValuePoint(out, position, orientation,
                                                                        static_cast<int>(number));
        });
}

int RobotConveyorTrack::setRobotConveyorTrackMaxVelc(double velocity) {
    // This limit, the acceleration limit and the delay below each go out as a one-element double
    // list.
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setRobotConveyorTrackMaxVelc, {velocity},
                          "sdk log: Make CommunicationType_setRobotConveyorTrackMaxVelc protobuf content failed.");
}

int RobotConveyorTrack::setRobotConveyorTrackMaxAcc(double acceleration) {
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setRobotConveyorTrackMaxAcc, {acceleration},
                          "sdk log: Make CommunicationType_setRobotConveyorTrackMaxAcc protobuf content failed.");
}

int RobotConveyorTrack::setRobotConveyorSystemDelay(double delay) {
    return sendDoubleList(*m_robotControlServices, Mate::CommunicationType_setRobotConveyorSystemDelay, {delay},
                          "sdk log: Make CommunicationType_setRobotConveyorSystemDelay protobuf content failed.");
}

int RobotConveyorTrack::setRobotTool(const ToolInEndDesc& tool) {
    return m_robotControlServices->requestStatus(
        Mate::CommunicationType_setRobotTool, "sdk log: Make robotTool protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_setToolKinematicsParam(out, tool); });
}

}  // namespace verivovarov7::detail
