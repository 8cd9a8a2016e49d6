/*
 * Fills a response record with its own heap copy of a frame's payload, or leaves it without text
 * when there is none.
 */
#include "transport/CommunicationResponse.h"

#include <cstring>

namespace verivovarov7::detail {

void CommunicationResponse::assign(int32_t fd, CommunicationMateType::CommunicationCommandType type,
                                   const char* data, int32_t length) {
    socketFd = fd;
    commandType = type;
    // A null pointer or a length of zero or less leaves no text, so new char[] never sees a
    // negative size.
    if (data != nullptr && length > 0) {
        text.reset(new char[length]);
        std::memcpy(text.get(), data, static_cast<size_t>(length));
        textLength = length;
    } else {
        text.reset();
        textLength = 0;
    }
}

}  // namespace verivovarov7::detail
