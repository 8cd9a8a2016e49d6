#pragma once

// The simulator's own frame writer and reader, independent of the library's
// connection client so that each checks the other.
//
// Frame: EE CC FF FF, int32 length (payload + 12), int32 command code, payload,
// 4-byte check field, FF FF FF FF. Integers little-endian.

#include <cstddef>
#include <cstdint>
#include <string>

namespace robot_sim {

constexpr int32_t kSimMaxLengthField = 4194304;  // the library's receive buffer

// A whole frame with a zero check field.
std::string encodeFrame(int32_t code, const std::string& payload);
// Start marker and a length field only: what a misbehaving controller writes.
std::string encodeHeader(int32_t lengthField);
std::string int32LittleEndian(int32_t value);

struct SimFrame {
    int32_t code = 0;
    std::string payload;
};

// Cuts a byte stream into frames. Bytes before a start marker are skipped.
class SimFrameParser {
public:
    enum class Status { NeedMore, Frame, BadLength };

    void append(const char* data, size_t size);
    // Frame: `out` holds the next frame. BadLength: a length field outside
    // 12..kSimMaxLengthField was read; the stream cannot be trusted any more.
    Status next(SimFrame& out);

    size_t skippedBytes() const { return m_skipped; }
    int32_t lastBadLength() const { return m_badLength; }

private:
    std::string m_buffer;
    size_t m_pos = 0;
    size_t m_skipped = 0;
    int32_t m_badLength = 0;
};

}  // namespace robot_sim
