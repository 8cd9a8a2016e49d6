/*
 * Turns recording bytes back into records: readFile and readSet load whole files into memory and
 * hand each to parse, which appends to one SessionRecording, so a set's records come out in file
 * order. parse stops at the first record whose length or CRC does not check and reports the rest
 * as a cut tail rather than as an error.
 */
#include "transport/SessionRecordReader.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "transport/SessionRecordFormat.h"

namespace verivovarov7::detail {

using namespace session_record;

SessionRecording::Status SessionRecordReader::parse(const std::string& bytes, SessionRecording& into) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    // Only a short file, a wrong magic or another version fails; `into` is left untouched then and
    // its file count is not raised.
    if (size < kFileHeaderSize || std::memcmp(data, kMagic, sizeof(kMagic)) != 0 || getU32(data + 8) != kVersion) {
        return SessionRecording::Status::NotARecording;
    }
    size_t at = kFileHeaderSize;
    while (at < size) {
        const size_t left = size - at;
        const uint8_t* record = data + at;
        const uint32_t sizeField = left >= 4 ? getU32(record) : 0;
        // Whole means the size field lies within the format's bounds and that many bytes follow
        // it; e.g. a size field of 22 means 4 data bytes, 26 bytes in all, with the CRC at offset
        // 22.
        const bool whole = left >= 4 && sizeField >= kMinSizeField && sizeField <= kMaxSizeField &&
                           left - 4 >= sizeField;
        const size_t dataLength = whole ? sizeField - 18 : 0;
        // A CRC mismatch is handled like a truncated record: everything from this record to the
        // end of the file is counted as unread.
        if (!whole || getU32(record + 18 + dataLength) != crc32(record + 4, 14 + dataLength)) {
            into.tailCut = true;
            into.bytesLeftUnread += left;
            break;
        }
        SessionRecord out;
        out.timeMicros = getU64(record + 4);
        out.direction = record[12];
        out.kind = record[13];
        out.code = static_cast<int32_t>(getU32(record + 14));
        out.data.assign(reinterpret_cast<const char*>(record + 18), dataLength);
        into.records.push_back(std::move(out));
        at += 4 + sizeField;
    }
    // A file with a cut tail still counts as read, and its status is Ok.
    ++into.files;
    return SessionRecording::Status::Ok;
}

SessionRecording SessionRecordReader::readFile(const std::string& path) {
    SessionRecording recording;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        recording.status = SessionRecording::Status::CannotOpen;
        return recording;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    recording.status = parse(bytes, recording);
    return recording;
}

SessionRecording SessionRecordReader::readSet(const std::string& path, int maxFiles) {
    SessionRecording recording;
    // Oldest first: with maxFiles 3 the order is PATH.2, PATH.1, PATH; a maxFiles below 1 reads
    // nothing and returns Ok with no files.
    for (int index = maxFiles - 1; index >= 0; --index) {
        const std::string name = index == 0 ? path : path + "." + std::to_string(index);
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            // The active file comes last, so a missing one sets CannotOpen after the older files'
            // records are already collected; missing older files are skipped.
            if (index == 0) {
                recording.status = SessionRecording::Status::CannotOpen;
            }
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const SessionRecording::Status status = parse(bytes, recording);
        // A bad header ends the whole read but keeps the records of the older files already
        // parsed.
        if (status != SessionRecording::Status::Ok) {
            recording.status = status;
            return recording;
        }
    }
    return recording;
}

uint32_t SessionRecordReader::droppedCount(const SessionRecord& note) {
    // Any data length other than 4 yields 0.
    return note.data.size() == 4 ? getU32(reinterpret_cast<const uint8_t*>(note.data.data())) : 0;
}

}  // namespace verivovarov7::detail
