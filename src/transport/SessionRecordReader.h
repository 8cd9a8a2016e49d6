#pragma once

// Reads session recordings (docs/session-recording.md). A file is valid up to
// its first incomplete or damaged record: the records before it are returned
// and the cut tail is reported (a recording ended by a crash reads that way).
// Only a file whose header is wrong is an error.

#include <cstdint>
#include <string>
#include <vector>

namespace verivovarov7::detail {

struct SessionRecord {
    uint64_t timeMicros = 0;  // since the Unix epoch
    uint8_t direction = 0;    // 0 sent, 1 received, 2 a note of the library's own
    uint8_t kind = 0;         // 0 frame, 1 dropped note, 2 text note
    int32_t code = 0;         // command code of a frame, 0 for notes
    std::string data;         // the frame's payload, the note's text, or the dropped count (u32)
};

struct SessionRecording {
    enum class Status { Ok, CannotOpen, NotARecording };
    Status status = Status::Ok;
    std::vector<SessionRecord> records;
    bool tailCut = false;         // some file ended in an incomplete or damaged record
    uint64_t bytesLeftUnread = 0;  // bytes from there to the end of the file(s)
    int files = 0;                // files read
};

class SessionRecordReader {
public:
    // One file alone.
    static SessionRecording readFile(const std::string& path);
    // The whole set of a rotating recording: PATH.(maxFiles-1) .. PATH.1 and
    // PATH, those that exist, oldest first.
    static SessionRecording readSet(const std::string& path, int maxFiles);
    // The bytes of one file (`into` collects the records).
    static SessionRecording::Status parse(const std::string& bytes, SessionRecording& into);
    // The count a dropped note carries.
    static uint32_t droppedCount(const SessionRecord& note);
};

}  // namespace verivovarov7::detail
