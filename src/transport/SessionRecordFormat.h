#pragma once

// The byte layout of a session recording (docs/session-recording.md): a
// 16-byte file header, then records of
//   u32 size | u64 time (us since the epoch) | u8 direction | u8 kind |
//   u32 command code | data | u32 CRC-32 over time..data
// all little-endian. Shared by the recorder and the reader.

#include <cstddef>
#include <cstdint>

namespace verivovarov7::detail {

namespace session_record {

constexpr uint8_t kMagic[8] = {0x56, 0x56, 0x37, 0x52, 0x45, 0x43, 0x00, 0x01};  // "VV7REC\0\1"
constexpr uint32_t kVersion = 1;
constexpr size_t kFileHeaderSize = 16;
// Bytes of a record besides its data: size field, time, direction, kind, code, CRC.
constexpr size_t kRecordOverhead = 4 + 8 + 1 + 1 + 4 + 4;
// Smallest and largest value of a record's size field (data of 0 and of 4 MiB).
constexpr uint32_t kMinSizeField = 18;
constexpr uint32_t kMaxDataLength = 4194304;
constexpr uint32_t kMaxSizeField = kMaxDataLength + 18;

enum Direction : uint8_t { DirectionSent = 0, DirectionReceived = 1, DirectionNote = 2 };
enum Kind : uint8_t { KindFrame = 0, KindDropped = 1, KindText = 2 };

// CRC-32 of IEEE 802.3 (the value zlib.crc32 gives), continuing from `crc`.
uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

void putU32(uint8_t* out, uint32_t value);
void putU64(uint8_t* out, uint64_t value);
uint32_t getU32(const uint8_t* in);
uint64_t getU64(const uint8_t* in);

// Writes the 16-byte file header to `out`.
void writeFileHeader(uint8_t* out);

}  // namespace session_record

}  // namespace verivovarov7::detail
