/*
 * Provides the format's building blocks: a table-driven CRC-32, fixed-width little-endian integer
 * packing and the file header, used by both the recorder and the reader so their byte layouts
 * agree.
 */
#include "transport/SessionRecordFormat.h"

#include <array>
#include <cstring>

namespace verivovarov7::detail {

namespace session_record {

namespace {

// Builds the byte-wise table of the reflected CRC-32: each entry is its byte's remainder after
// eight shift-and-xor steps.
std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;  // reflected polynomial 0x04C11DB7
        }
        table[n] = c;
    }
    return table;
}

}  // namespace

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc) {
    // Built once, on first use; a static local's initialisation is thread-safe from C++11 on.
    static const std::array<uint32_t, 256> table = makeCrcTable();
    // Inverting on entry and exit lets a caller pass an earlier result as `crc` to continue over
    // more bytes; the default 0 starts a fresh checksum.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void putU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void putU64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t getU32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(in[i]) << (8 * i);
    }
    return v;
}

uint64_t getU64(const uint8_t* in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return v;
}

void writeFileHeader(uint8_t* out) {
    std::memcpy(out, kMagic, sizeof(kMagic));
    putU32(out + 8, kVersion);
    // Bytes 12 to 15 are written as zero; the reader checks only the magic and the version.
    putU32(out + 12, 0);
}

}  // namespace session_record

}  // namespace verivovarov7::detail
