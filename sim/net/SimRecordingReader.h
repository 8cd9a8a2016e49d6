#pragma once

// Reads session recordings (what one robot connection sent and received) for
// the simulator's replay, with code of its own: a 16-byte header ("VV7REC\0\1",
// format version 1), then records of u32 size, u64 time (us since the Unix
// epoch), u8 direction, u8 kind, u32 command code, the payload and a CRC-32 over
// time..payload, all little-endian. Reading stops at the first record that is
// incomplete, of an impossible size or with a wrong CRC: what came before is
// kept and the cut is reported. A wrong header is an error.
//
//     robot_sim::SimRecording recording = robot_sim::SimRecordingReader::read(path, /*wholeSet*/ false);
//     if (!recording.error.empty()) ...;   // "not a session recording", or the file cannot be read

#include <cstdint>
#include <string>
#include <vector>

namespace robot_sim {

struct SimRecordedFrame {
    static constexpr uint8_t kSent = 0, kReceived = 1, kNote = 2;  // direction
    static constexpr uint8_t kFrame = 0;                           // kind (1, 2: notes)

    uint64_t timeUs = 0;
    uint8_t direction = 0;
    uint8_t kind = 0;
    int32_t code = 0;
    std::string payload;
};

struct SimRecording {
    std::vector<std::string> files;  // read, oldest first
    std::vector<SimRecordedFrame> records;
    uint64_t unreadBytes = 0;  // left after cuts, over all files
    int cutFiles = 0;          // files whose tail was cut
    std::string error;         // empty when every file was read
};

class SimRecordingReader {
public:
    static constexpr uint32_t kMaxPayloadBytes = 4194304;

    // The records of one file's content appended to `into`; false (with
    // into.error set) for a wrong header.
    static bool parse(const std::string& content, const std::string& path, SimRecording& into);
    // `path`, or with `wholeSet` the rotated set PATH.N .. PATH.1, PATH oldest first.
    static SimRecording read(const std::string& path, bool wholeSet);
    // PATH.N .. PATH.1 that exist, then PATH.
    static std::vector<std::string> rotatedSet(const std::string& path);
    // CRC-32 of the IEEE 802.3 polynomial (zlib's crc32).
    static uint32_t crc32(const char* data, size_t length);
};

}  // namespace robot_sim
