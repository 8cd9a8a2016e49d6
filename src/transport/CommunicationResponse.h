#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "transport/CommunicationMateType.h"

// One received frame, and the rendezvous of whoever waits for it. Empty means
// socketFd -1, no text, textLength 0 and commandType kNoCommandType (139).
// The record owns its text; destroying it releases the text.
namespace verivovarov7::detail {

struct CommunicationResponse {
    int32_t socketFd = -1;        // descriptor the frame came in on; -1 for the synthetic disconnect event
    std::unique_ptr<char[]> text;  // heap copy of the payload (after the command code); null while empty
    int32_t textLength = 0;        // length of text in bytes
    std::mutex mutex;              // guards the record while a receiver fills it
    std::condition_variable cond;  // signalled when the record is filled
    CommunicationMateType::CommunicationCommandType commandType = CommunicationMateType::kNoCommandType;

    CommunicationResponse() = default;
    CommunicationResponse(const CommunicationResponse&) = delete;
    CommunicationResponse& operator=(const CommunicationResponse&) = delete;

    // Releases the text and marks the record empty. Does not touch mutex or cond.
    void clear() {
        socketFd = -1;
        text.reset();
        textLength = 0;
        commandType = CommunicationMateType::kNoCommandType;
    }

    // Replaces the content with a copy of `length` bytes at `data`; an empty
    // payload leaves no text (the frame carried no payload).
    void assign(int32_t fd, CommunicationMateType::CommunicationCommandType type, const char* data,
                int32_t length);

    // Replaces the content, taking ownership of an already allocated text.
    void assign(int32_t fd, CommunicationMateType::CommunicationCommandType type, std::unique_ptr<char[]> data,
                int32_t length) {
        socketFd = fd;
        commandType = type;
        text = std::move(data);
        textLength = text ? length : 0;
    }

    bool empty() const { return commandType == CommunicationMateType::kNoCommandType; }
};

}  // namespace verivovarov7::detail
