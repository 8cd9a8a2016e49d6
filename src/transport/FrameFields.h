#pragma once

// Little-endian 32-bit fields of a frame, and the size of its trailer.

#include <cstdint>

namespace verivovarov7::detail {

constexpr int kTrailerSize = 8;  // check field and end marker

inline void putInt32(char* out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

inline int32_t getInt32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(in[i]) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

}  // namespace verivovarov7::detail
