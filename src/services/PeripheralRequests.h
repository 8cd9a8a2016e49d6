#pragma once

// Requests shared by the peripheral services: commands whose payload is a
// generic int or double list.

#include <vector>

#include "core/RobotControlServices.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

namespace peripheral_requests {

// Sends `code` with the int list in the check-send-result mode; a list that
// cannot be encoded logs `buildFailedLog` (level 3) and gives 10005 unsent.
inline int sendIntList(RobotControlServices& core, RobotControlServices::CommandType code,
                       const std::vector<int>& values, const char* buildFailedLog) {
    return core.requestStatus(code, buildFailedLog, [&](ProtoBuffer& out) {
        return ProtoEncodeDecode::getRequest_intTypeValueVector(out, values);
    });
}

// As sendIntList for a double list.
inline int sendDoubleList(RobotControlServices& core, RobotControlServices::CommandType code,
                          const std::vector<double>& values, const char* buildFailedLog) {
    return core.requestStatus(code, buildFailedLog, [&](ProtoBuffer& out) {
        return ProtoEncodeDecode::getRequest_doubleTypeValueVector(out, values);
    });
}

// Sends `code` with `payload` (possibly empty) in the get-response-content mode
// and decodes the reply as an int list into `values`. Returns the mapped
// controller status, the exchange's failure, or 10010 after logging
// `resolveFailedLog` (level 3) when the reply cannot be decoded.
inline int queryIntList(RobotControlServices& core, RobotControlServices::CommandType code, ProtoBuffer payload,
                        std::vector<int>& values, const char* resolveFailedLog) {
    return core.requestContent(code, std::move(payload),
                               {resolveFailedLog, movri_robot_namespace::RcResolveResponseFailed},
                               [&](const void* data, size_t length, int& serverCode) {
                                   return ProtoEncodeDecode::resolveResponse_intTypeValueVector(data, length, values,
                                                                                                serverCode);
                               });
}

}  // namespace peripheral_requests

}  // namespace verivovarov7::detail
