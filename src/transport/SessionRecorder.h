#pragma once

// Records what one controller connection sends and receives into a session
// recording (format: docs/session-recording.md). The connection's send and
// receive paths only copy each frame into a bounded in-memory queue under a
// short lock; a writer thread of the recorder writes whole records to the
// file, so a slow disk never holds the robot up. A full queue drops frames and
// counts them; a "dropped" note with the count follows once there is room.
// A process killed while recording leaves a file readable up to its last
// complete record.
//
// Files: PATH is the active file. When the next record would take it over
// maxFileBytes, it becomes PATH.1 (PATH.1 becomes PATH.2 and so on, the
// oldest, PATH.(maxFiles-1), is removed) and a new PATH begins: at most
// maxFiles files of at most maxFileBytes each (a single record larger than
// that gets a file of its own).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/SessionRecordSink.h"

namespace verivovarov7::detail {

struct SessionRecorderSettings {
    static constexpr uint64_t kDefaultMaxFileBytes = 64ull * 1024 * 1024;
    static constexpr int kDefaultMaxFiles = 4;
    static constexpr uint64_t kMinFileBytes = 4096;
    static constexpr int kMaxFiles = 1000;
    static constexpr size_t kDefaultQueueBytes = 8 * 1024 * 1024;

    std::string path;
    uint64_t maxFileBytes = kDefaultMaxFileBytes;  // at least kMinFileBytes
    int maxFiles = kDefaultMaxFiles;               // 1 to kMaxFiles
    // Bytes of records waiting for the writer, besides the batch being written.
    size_t queueBytes = kDefaultQueueBytes;
    // Longest time a record waits in the queue before the writer takes it;
    // the writer takes the queue sooner once it holds a quarter of queueBytes.
    std::chrono::milliseconds flushInterval{100};

    // True when the settings can be recorded with (path not empty, bounds above).
    bool valid() const;
};

struct SessionRecorderStats {
    bool recording = false;
    uint64_t frames = 0;         // frame records written to the files
    uint64_t bytes = 0;          // bytes written to the files, file headers included
    uint64_t dropped = 0;        // frames and notes not recorded because the queue was full
    uint64_t filesRotated = 0;   // times PATH was moved aside for a new one
    uint64_t writeFailures = 0;  // frames lost because the disk refused a write (all bytes of it)
};

class SessionRecorder {
public:
    enum class StartResult { Started, BadSettings, CannotOpen, AlreadyStarted };

    // `sink` null: the local file system.
    explicit SessionRecorder(SessionRecorderSettings settings, std::unique_ptr<SessionRecordSink> sink = nullptr);
    // stop().
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Removes the files of an earlier recording at the same path (PATH and
    // PATH.1 ..), creates PATH with its header, writes the note "recording
    // started" and starts the writer thread.
    StartResult start();
    // Writes the note "recording stopped", waits for the writer to write what
    // is queued (on a disk that does not take it, as long as the disk takes),
    // and closes the file. Safe to call twice.
    void stop();

    // A frame as on the wire: command code and payload. `direction`: 0 sent,
    // 1 received. Never waits for the disk.
    void recordFrame(uint8_t direction, int32_t code, const uint8_t* payload, size_t length);
    // A text note of the library's own ("connected 127.0.0.1:8899", "connection lost").
    void recordNote(const std::string& text);

    SessionRecorderStats stats() const;
    const SessionRecorderSettings& settings() const { return m_settings; }

private:
    // Appends one record to the queue; false when it did not fit (counted).
    bool append(uint8_t direction, uint8_t kind, int32_t code, const uint8_t* data, size_t length);
    void appendLocked(uint8_t direction, uint8_t kind, int32_t code, const uint8_t* data, size_t length);
    void writerLoop();
    // Writes the records of one batch, rotating where the size bound says so.
    void writeBatch(std::vector<uint8_t>& batch);
    // Writes bytes [begin, end) of the batch holding `frames` frame records.
    void writeRun(const uint8_t* begin, const uint8_t* end, uint64_t frames);
    // Frame records that lie whole in [begin, end), from a record start on.
    static uint64_t frameRecordsIn(const uint8_t* begin, const uint8_t* end);
    // Closes PATH, shifts the older files and opens a new PATH with its header.
    bool rotate();
    bool openActiveFile();
    std::string rotatedPath(int index) const;

    const SessionRecorderSettings m_settings;
    std::unique_ptr<SessionRecordSink> m_sink;  // the writer thread's while it runs

    mutable std::mutex m_mutex;  // the queue and the flags below
    std::condition_variable m_cond;
    std::vector<uint8_t> m_pending;  // whole records, CRC still to be filled in by the writer
    uint64_t m_droppedSinceNote = 0;
    bool m_stopping = false;
    bool m_started = false;
    bool m_stopped = false;

    // Writer thread's own.
    std::vector<uint8_t> m_batch;
    uint64_t m_fileBytes = 0;  // size of PATH
    bool m_fileBroken = false;  // a write failed: the next batch starts a new PATH

    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_filesRotated{0};
    std::atomic<uint64_t> m_writeFailures{0};
    std::atomic<bool> m_recording{false};
    std::thread m_writer;
};

}  // namespace verivovarov7::detail
