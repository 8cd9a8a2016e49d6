/*
 * Writes and reads the simulator's wire frames. encodeFrame lays out the header, code, payload, a
 * zeroed check field and the end marker. SimFrameParser keeps received bytes in one buffer with a
 * read position. next() scans for the start marker, checks the length field and hands out whole
 * frames one at a time. The length field covers the code, the payload and the 8 trailing bytes.
 */
#include "net/SimFrame.h"

#include <cstring>

namespace robot_sim {

namespace {

const char kStartMarker[4] = {'\xEE', '\xCC', '\xFF', '\xFF'};
const char kCheckAndEnd[8] = {0, 0, 0, 0, '\xFF', '\xFF', '\xFF', '\xFF'};

// Bytes are assembled little-endian, with byte 0 as the lowest.
int32_t readInt32(const char* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

}  // namespace

std::string int32LittleEndian(int32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string encodeHeader(int32_t lengthField) {
    return std::string(kStartMarker, 4) + int32LittleEndian(lengthField);
}

std::string encodeFrame(int32_t code, const std::string& payload) {
    std::string out;
    out.reserve(payload.size() + 20);
    // For example, a 10-byte payload gives a length field of 22 and a 30-byte frame: 8 header
    // bytes plus 22.
    out += encodeHeader(static_cast<int32_t>(payload.size()) + 12);
    out += int32LittleEndian(code);
    out += payload;
    out.append(kCheckAndEnd, 8);
    return out;
}

void SimFrameParser::append(const char* data, size_t size) {
    // Once everything has been consumed, the buffer is emptied. Otherwise the consumed prefix is
    // erased only after it passes 64 KiB, which keeps memory bounded without erasing on every
    // append.
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos > (1u << 16)) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
}

SimFrameParser::Status SimFrameParser::next(SimFrame& out) {
    for (;;) {
        const size_t available = m_buffer.size() - m_pos;
        // Eight bytes, the marker and the length field, are needed before anything can be checked.
        if (available < 8) {
            return Status::NeedMore;
        }
        const char* at = m_buffer.data() + m_pos;
        if (std::memcmp(at, kStartMarker, 4) != 0) {
            // Resynchronisation moves one byte at a time, and each skipped byte is counted.
            ++m_pos;
            ++m_skipped;
            continue;
        }
        const int32_t length = readInt32(at + 4);
        if (length < 12 || length > kSimMaxLengthField) {
            // m_pos does not advance here, so every later call returns BadLength again for the
            // same bytes.
            m_badLength = length;
            return Status::BadLength;
        }
        if (available < 8 + static_cast<size_t>(length)) {
            return Status::NeedMore;
        }
        out.code = readInt32(at + 8);
        // The payload excludes the code and the 8 trailing bytes, which are not checked.
        out.payload.assign(at + 12, static_cast<size_t>(length) - 12);
        m_pos += 8 + static_cast<size_t>(length);
        return Status::Frame;
    }
}

}  // namespace robot_sim
