/*
 * Passes recognition parameters and seam-tracking parameters between callers and the controller
 * through the shared control core, whose pointer is the only state held and which every operation
 * dereferences. Recognition parameters travel as flat integer lists, built and unpacked here with
 * the list helpers. Seam-tracking parameters go through the core's requestStatus and
 * requestContent with ProtoEncodeDecode encoders and decoders.
 */
#include "services/robotOtherService.h"

#include <cstring>

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"
#include "services/PeripheralRequests.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;
using namespace peripheral_requests;
using Mate = CommunicationMateType;

namespace {

// Positions of a recognition parameter list: [kind, length, data...].
constexpr size_t kKindPosition = 0;
constexpr size_t kLengthPosition = 1;
constexpr size_t kFirstDataPosition = 2;

}  // namespace

robotOtherService::robotOtherService(RobotControlServices* robotControlServices)
    : m_robotControlServices(robotControlServices) {}

int robotOtherService::setRobotRecognitionParam(const RobotRecongnitionParam& param) {
    // Appends exactly param.length entries of data, so kind 2 with length 3 sends [2, 3, d0, d1,
    // d2].
    std::vector<int> values = {param.kind, param.length};
    values.insert(values.end(), param.data, param.data + param.length);
    return sendIntList(*m_robotControlServices, Mate::CommunicationType_setRobotRecognitionParam, values,
                       "sdk log: Make CommunicationType_setRobotRecognitionParam protobuf content failed.");
}

int robotOtherService::getRobotRecognitionParam(int kind, RobotRecongnitionParam& param) {
    // Zeroing first means a failed or short reply leaves an all-zero record rather than stale
    // fields.
    std::memset(&param, 0, sizeof(param));
    ProtoBuffer payload;
    // The request is a one-element list holding kind; on encode failure nothing is sent.
    if (!ProtoEncodeDecode::getRequest_intTypeValueVector(payload, {kind})) {
        robotLog(RobotLogError, "sdk log: Make CommunicationType_getRobotRecognitionParam protobuf content failed.");
        return RcCreateRequestFailed;
    }
    std::vector<int> values;
    const int result =
        queryIntList(*m_robotControlServices, Mate::CommunicationType_getRobotRecognitionParam, std::move(payload),
                     values, "sdk log: Resolve getRobotRecognitionParam response failed.");
    // Requires at least three numbers. A reply [4, 5, 9, 8] gives kind 4, length 5, data[0] 9,
    // data[1] 8, and the rest stays zero because the loop stops at the list end.
    if (values.size() > kFirstDataPosition) {
        param.kind = static_cast<uint8_t>(values[kKindPosition]);
        param.length = static_cast<uint8_t>(values[kLengthPosition]);
        // length is a byte, so it never runs past data[255].
        for (size_t i = 0; i < param.length && kFirstDataPosition + i < values.size(); ++i) {
            param.data[i] = static_cast<uint8_t>(values[kFirstDataPosition + i]);
        }
    }
    // The list is unpacked whatever the result, so a partly filled record can come back with a
    // failure code.
    return result;
}

int robotOtherService::setSeamTrackingParameters(const SeamTracking& seamTracking) {
    return m_robotControlServices->requestStatus(
        Mate::CommunicationType_setSeamTrackingParameters,
        "sdk log: Make CommunicationType_setSeamTrackingParameters protobuf content failed.",
        [&](ProtoBuffer& out) { return ProtoEncodeDecode::getRequest_SeamTracking(out, seamTracking); });
}

int robotOtherService::getSeamTrackingParameters(SeamTracking& seamTracking) {
    return m_robotControlServices->requestContent(
        Mate::CommunicationType_getSeamTrackingParameters,
        {"sdk log: Resolve getSeamTrackingParameters response failed.", RcResolveResponseFailed},
        [&](const void* data, size_t length, int& serverCode) {
            return ProtoEncodeDecode::resolveResponse_SeamTracking(data, length, seamTracking, serverCode);
        });
}

}  // namespace verivovarov7::detail
