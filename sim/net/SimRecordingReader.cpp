/*
 * Reads session recordings from disk. Each file is loaded whole into memory, its header is
 * checked, and its records are walked by their size prefix and appended to one SimRecording.
 * read() handles one file or a rotated set, oldest first. It stops at the first file that cannot
 * be read or has a wrong header, setting the error but keeping the records read so far.
 */
#include "net/SimRecordingReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace robot_sim {

namespace {

constexpr char kMagic[8] = {'V', 'V', '7', 'R', 'E', 'C', '\0', '\1'};
constexpr size_t kHeaderBytes = 16;
constexpr uint32_t kVersion = 1;
// Within a record, the size is at offset 0, the time at 4, the direction at 12, the kind at 13 and
// the code at 14. The payload starts at 18 and the CRC takes the last 4 bytes. The size field
// counts everything after itself.
constexpr size_t kFixedBytes = 14;  // time, direction, kind, code
constexpr size_t kCrcBytes = 4;
// 18 bytes is the size of a record with an empty payload.
constexpr size_t kMinRecordSize = kFixedBytes + kCrcBytes;

uint32_t u32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    // The value is read little-endian, from the highest byte down.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint64_t u64At(const std::string& bytes, size_t at) {
    return static_cast<uint64_t>(u32At(bytes, at + 4)) << 32 | u32At(bytes, at);
}

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

uint32_t SimRecordingReader::crc32(const char* data, size_t length) {
    // The lookup table is built once, on the first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool SimRecordingReader::parse(const std::string& content, const std::string& path, SimRecording& into) {
    if (content.size() < kHeaderBytes || std::memcmp(content.data(), kMagic, sizeof(kMagic)) != 0 ||
        u32At(content, 8) != kVersion) {
        into.error = path + ": not a session recording";
        return false;
    }
    size_t at = kHeaderBytes;
    while (at < content.size()) {
        const size_t left = content.size() - at;
        // With fewer than 4 bytes left, the size is taken as 0 so that the check below rejects it.
        const uint32_t size = left >= 4 ? u32At(content, at) : 0;
        // Sizes are checked before adding, so that a huge size cannot wrap the end.
        if (left < 4 || size < kMinRecordSize || size > kMaxPayloadBytes + kMinRecordSize ||
            size > left - 4 ||
            crc32(content.data() + at + 4, size - kCrcBytes) != u32At(content, at + 4 + size - kCrcBytes)) {
            // Any failed check treats the rest of the file, including the size field, as unread.
            // The function still returns true, so the next file of a set is read. For example, 30
            // bytes left with a size of 40 adds 30 unread bytes and one cut file.
            into.unreadBytes += left;
            ++into.cutFiles;
            return true;
        }
        SimRecordedFrame frame;
        frame.timeUs = u64At(content, at + 4);
        frame.direction = static_cast<uint8_t>(content[at + 12]);
        frame.kind = static_cast<uint8_t>(content[at + 13]);
        frame.code = static_cast<int32_t>(u32At(content, at + 14));
        // The payload length is the size minus 18, so a size of 25 holds a 7-byte payload.
        frame.payload = content.substr(at + 4 + kFixedBytes, size - kMinRecordSize);
        into.records.push_back(std::move(frame));
        at += 4 + size;
    }
    return true;
}

std::vector<std::string> SimRecordingReader::rotatedSet(const std::string& path) {
    std::vector<std::string> files;
    // Counting goes up from .1 and stops at the first number that is not a regular file, so files
    // after a gap are not found.
    for (int n = 1; isFile(path + "." + std::to_string(n)); ++n)
        files.push_back(path + "." + std::to_string(n));
    // The highest number comes first, as the oldest. The base path goes last even when it does not
    // exist, in which case read() reports it as unreadable.
    std::reverse(files.begin(), files.end());
    files.push_back(path);
    return files;
}

SimRecording SimRecordingReader::read(const std::string& path, bool wholeSet) {
    SimRecording recording;
    for (const std::string& file : wholeSet ? rotatedSet(path) : std::vector<std::string>{path}) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            // Records from files read before this one are kept, but with the error set, start()
            // refuses the recording.
            recording.error = file + ": cannot be read";
            return recording;
        }
        std::ostringstream content;
        content << in.rdbuf();
        recording.files.push_back(file);
        if (!parse(content.str(), file, recording)) return recording;
    }
    return recording;
}

}  // namespace robot_sim
