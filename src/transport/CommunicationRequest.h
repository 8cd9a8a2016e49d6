#pragma once

#include <cstdint>

#include "transport/CommunicationMateType.h"

// One outgoing request, built on the caller's stack. The payload buffer is not
// owned here: the payload builder allocates it and the request mode releases it
// after the exchange.
namespace verivovarov7::detail {

struct CommunicationRequest {
    int32_t socketFd = -1;  // informational; sending uses the client's own socket
    char* data = nullptr;   // encoded payload, null when there is none
    int32_t dataLength = 0;  // payload length in bytes
    CommunicationMateType::CommunicationCommandType commandType = CommunicationMateType::CommunicationType_Login;
};

}  // namespace verivovarov7::detail
