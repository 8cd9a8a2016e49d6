/*
 * Records a session's frames and notes to a rotating set of files without making callers wait on
 * the disk. append encodes each record into m_pending under m_mutex, and one writer thread swaps
 * that buffer out, fills in the CRCs and writes it through the sink, rotating files when one would
 * exceed maxFileBytes. A full queue drops records and later queues a note with their count.
 * start() must succeed before anything is queued; stop() queues closing notes, lets the writer
 * drain them and joins it. The statistics are atomics, so stats() takes no lock.
 */
#include "transport/SessionRecorder.h"

#include <cstring>
#include <exception>
#include <utility>

#include "log/RobotLogPrint.h"
#include "transport/SessionRecordFileSink.h"
#include "transport/SessionRecordFormat.h"

namespace verivovarov7::detail {

using namespace session_record;

namespace {

// Wall-clock time, so record times follow system clock adjustments and need not increase.
uint64_t microsecondsSinceEpoch() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace

bool SessionRecorderSettings::valid() const {
    // The kMaxFiles bound matches start(), which clears rotated names only up to kMaxFiles - 1.
    return !path.empty() && maxFileBytes >= kMinFileBytes && maxFiles >= 1 && maxFiles <= kMaxFiles &&
           queueBytes > 0;
}

SessionRecorder::SessionRecorder(SessionRecorderSettings settings, std::unique_ptr<SessionRecordSink> sink)
    : m_settings(std::move(settings)), m_sink(sink ? std::move(sink) : std::make_unique<SessionRecordFileSink>()) {}

SessionRecorder::~SessionRecorder() { stop(); }

std::string SessionRecorder::rotatedPath(int index) const {
    return index == 0 ? m_settings.path : m_settings.path + "." + std::to_string(index);
}

bool SessionRecorder::openActiveFile() {
    uint8_t header[kFileHeaderSize];
    writeFileHeader(header);
    // A file stays open only if its header went out whole; m_fileBytes then starts at the header's
    // 16 bytes, which also count toward the stats' bytes.
    if (!m_sink->openFresh(m_settings.path) || m_sink->write(header, sizeof(header)) != sizeof(header)) {
        m_sink->close();
        return false;
    }
    m_fileBytes = sizeof(header);
    m_bytes.fetch_add(sizeof(header));
    return true;
}

SessionRecorder::StartResult SessionRecorder::start() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once set, even by a start whose writer then failed, every later start() is refused.
        if (m_started) {
            return StartResult::AlreadyStarted;
        }
    }
    if (!m_settings.valid()) {
        return StartResult::BadSettings;
    }
    // A set of files is one recording: older files left at this path would read as part of it.
    for (int index = 1; index < SessionRecorderSettings::kMaxFiles; ++index) {
        // Every rotated name up to kMaxFiles - 1 goes, not only this setting's, so files from an
        // earlier run with more files go too; the active file is emptied by openFresh.
        m_sink->remove(rotatedPath(index));
    }
    if (!openActiveFile()) {
        return StartResult::CannotOpen;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
        m_pending.reserve(64 * 1024);
    }
    m_recording.store(true);
    // Queued before the writer exists; append accepts it because m_started is already set, and the
    // writer finds it at its first wait.
    recordNote("recording started");
    try {
        m_writer = std::thread(&SessionRecorder::writerLoop, this);
    } catch (const std::exception& error) {
        robotLog(RobotLogError, "sdk communication log: The session recorder cannot start its writer: %s",
                 error.what());
        // m_stopped makes stop() and the destructor do nothing more; m_started stays set, so this
        // recorder cannot start again, and the queued start note is never written.
        m_recording.store(false);
        m_sink->close();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        return StartResult::CannotOpen;
    }
    return StartResult::Started;
}

void SessionRecorder::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns at once when never started, already stopped, or when the writer failed to start.
        if (!m_started || m_stopped) {
            return;
        }
        m_stopped = true;
        // The last notes go in whatever the queue holds: they are small and say how the recording ended.
        if (m_droppedSinceNote > 0) {
            uint8_t count[4];
            putU32(count, static_cast<uint32_t>(m_droppedSinceNote));
            // appendLocked skips the queueBytes check, so these notes go in even when the queue is
            // full.
            appendLocked(DirectionNote, KindDropped, 0, count, sizeof(count));
            m_droppedSinceNote = 0;
        }
        static const char kStopped[] = "recording stopped";
        appendLocked(DirectionNote, KindText, 0, reinterpret_cast<const uint8_t*>(kStopped), sizeof(kStopped) - 1);
        // Set in the same locked step as the notes, so append() refuses anything after them and
        // the writer's next batch ends with them.
        m_stopping = true;
    }
    // The join runs without the lock, which the writer needs to take its last batch; the sink is
    // closed only after it, since the writer uses the sink unlocked.
    m_cond.notify_all();
    if (m_writer.joinable()) {
        m_writer.join();
    }
    m_sink->close();
    m_recording.store(false);
}

void SessionRecorder::recordFrame(uint8_t direction, int32_t code, const uint8_t* payload, size_t length) {
    append(direction, KindFrame, code, payload, length);
}

void SessionRecorder::recordNote(const std::string& text) {
    append(DirectionNote, KindText, 0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void SessionRecorder::appendLocked(uint8_t direction, uint8_t kind, int32_t code, const uint8_t* data,
                                   size_t length) {
    const size_t at = m_pending.size();
    // The resize may move the buffer, so `out` is taken after it; e.g. 10 data bytes give a size
    // field of 28 and 32 bytes queued.
    m_pending.resize(at + kRecordOverhead + length);
    uint8_t* out = m_pending.data() + at;
    putU32(out, static_cast<uint32_t>(kRecordOverhead - 4 + length));
    putU64(out + 4, microsecondsSinceEpoch());
    out[12] = direction;
    out[13] = kind;
    putU32(out + 14, static_cast<uint32_t>(code));
    if (length > 0) {
        std::memcpy(out + 18, data, length);
    }
    putU32(out + 18 + length, 0);  // CRC: the writer's work, off the robot's threads
}

bool SessionRecorder::append(uint8_t direction, uint8_t kind, int32_t code, const uint8_t* data, size_t length) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Refuses before start() and from stop() on.
        if (!m_started || m_stopping) {
            return false;
        }
        // Room is reserved for a pending dropped note (22 + 4 bytes), so it and the record are
        // queued together or not at all; a record larger than queueBytes, or with data over
        // kMaxDataLength, which the reader would reject, is always dropped.
        const size_t noteBytes = m_droppedSinceNote > 0 ? kRecordOverhead + 4 : 0;
        const size_t needed = noteBytes + kRecordOverhead + length;
        if (length > kMaxDataLength || m_pending.size() + needed > m_settings.queueBytes) {
            ++m_droppedSinceNote;
            m_dropped.fetch_add(1);
            return false;
        }
        const size_t before = m_pending.size();
        if (noteBytes > 0) {
            uint8_t count[4];
            putU32(count, static_cast<uint32_t>(m_droppedSinceNote));
            appendLocked(DirectionNote, KindDropped, 0, count, sizeof(count));
            m_droppedSinceNote = 0;
        }
        appendLocked(direction, kind, code, data, length);
        // The writer waits without deadline only for an empty queue, and takes
        // a large one before its interval is up.
        const size_t eager = m_settings.queueBytes / 4;
        // Notifies only when the writer may be waiting: for the first record into an empty queue,
        // or for the one crossing a quarter of queueBytes; e.g. with 1 MiB, the record taking the
        // queue from 200 KiB to 260 KiB wakes it, later ones do not.
        wake = before == 0 || (before < eager && m_pending.size() >= eager);
    }
    if (wake) {
        m_cond.notify_one();
    }
    return true;
}

void SessionRecorder::writerLoop() {
    for (;;) {
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // No deadline: the first record queued and stop() both notify.
            m_cond.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (!m_stopping) {
                // Lets a batch gather, so the file sees a few writes a second rather than one per frame.
                const size_t eager = m_settings.queueBytes / 4;
                m_cond.wait_for(lock, m_settings.flushInterval,
                                [this, eager] { return m_stopping || m_pending.size() >= eager; });
            }
            // The swap gives m_pending the old batch's emptied buffer with its capacity; writing
            // then happens without the lock, so callers keep appending.
            m_batch.swap(m_pending);
            // Read under the same lock as the swap: stop() set the flag together with its notes,
            // so a last batch holds them.
            last = m_stopping;
        }
        writeBatch(m_batch);
        m_batch.clear();
        if (last) {
            // stop() queued its notes before it set the flag: everything is written.
            return;
        }
    }
}

void SessionRecorder::writeBatch(std::vector<uint8_t>& batch) {
    uint8_t* const data = batch.data();
    const size_t size = batch.size();
    size_t runBegin = 0;
    uint64_t runFrames = 0;
    size_t at = 0;
    // A file left broken by a failed write or rotation is replaced first, but only for a batch
    // that has something to write.
    if (m_fileBroken && size > 0) {
        m_fileBroken = !rotate();
    }
    while (at < size) {
        uint8_t* record = data + at;
        const size_t recordSize = 4 + getU32(record);
        const size_t dataLength = recordSize - kRecordOverhead;
        // Fills in, in place, the CRC that appendLocked left as zero.
        putU32(record + 18 + dataLength, crc32(record + 4, 14 + dataLength));
        const uint64_t runBytes = at - runBegin;
        // Before a record that would push the file past maxFileBytes, the run so far is written
        // and the file rotated; the second test keeps a record larger than the limit from rotating
        // away a file holding only its header. E.g. limit 1000, file 900, run 80, record 40: 1020
        // is over, so the 80 bytes go to the old file and the record starts the new one.
        if (!m_fileBroken && m_fileBytes + runBytes + recordSize > m_settings.maxFileBytes &&
            m_fileBytes + runBytes > kFileHeaderSize) {
            writeRun(data + runBegin, record, runFrames);
            runBegin = at;
            runFrames = 0;
            m_fileBroken = !rotate();  // also the way out of a file a failed write left broken
        }
        // Only frame records count toward the frames and writeFailures stats; notes do not.
        runFrames += record[13] == KindFrame ? 1 : 0;
        at += recordSize;
    }
    // The last run may be empty; writeRun ignores a zero length.
    writeRun(data + runBegin, data + size, runFrames);
}

void SessionRecorder::writeRun(const uint8_t* begin, const uint8_t* end, uint64_t frames) {
    const size_t length = static_cast<size_t>(end - begin);
    if (length == 0) {
        return;
    }
    // With a broken file nothing is written and every frame of the run counts as a write failure;
    // the error is logged only for the write that broke the file.
    const size_t written = m_fileBroken ? 0 : m_sink->write(begin, length);
    m_fileBytes += written;
    m_bytes.fetch_add(written);
    if (written == length) {
        m_frames.fetch_add(frames);
        return;
    }
    if (!m_fileBroken) {
        robotLog(RobotLogError, "sdk communication log: Writing the session recording %s failed.",
                 m_settings.path.c_str());
    }
    // The records written whole are in the file; the rest, a part of one
    // perhaps included, is lost, and the next batch starts a new file.
    const uint64_t whole = frameRecordsIn(begin, begin + written);
    // Frames in records cut by the short write count as failures, as do those never written.
    m_frames.fetch_add(whole);
    m_writeFailures.fetch_add(frames - whole);
    m_fileBroken = true;
}

uint64_t SessionRecorder::frameRecordsIn(const uint8_t* begin, const uint8_t* end) {
    uint64_t frames = 0;
    // Stops at the first record that does not fit before `end`, such as one cut by a short write.
    for (const uint8_t* record = begin; end - record >= 4;) {
        const size_t recordSize = 4 + getU32(record);
        if (static_cast<size_t>(end - record) < recordSize) {
            break;
        }
        frames += record[13] == KindFrame ? 1 : 0;
        record += recordSize;
    }
    return frames;
}

bool SessionRecorder::rotate() {
    m_sink->close();
    // Shifts from the highest index down so no rename overwrites a file not yet moved; e.g. with
    // maxFiles 3, PATH.2 is removed, PATH.1 becomes PATH.2 and PATH becomes PATH.1. With maxFiles
    // 1 the reopen just empties the active file.
    if (m_settings.maxFiles > 1) {
        m_sink->remove(rotatedPath(m_settings.maxFiles - 1));
        for (int index = m_settings.maxFiles - 2; index >= 1; --index) {
            m_sink->rename(rotatedPath(index), rotatedPath(index + 1));
        }
        m_sink->rename(m_settings.path, rotatedPath(1));
    }
    // Counted even when the new file then fails to open.
    m_filesRotated.fetch_add(1);
    return openActiveFile();
}

SessionRecorderStats SessionRecorder::stats() const {
    SessionRecorderStats stats;
    // Each counter is loaded on its own, so the values may come from slightly different moments.
    stats.recording = m_recording.load();
    stats.frames = m_frames.load();
    stats.bytes = m_bytes.load();
    stats.dropped = m_dropped.load();
    stats.filesRotated = m_filesRotated.load();
    stats.writeFailures = m_writeFailures.load();
    return stats;
}

}  // namespace verivovarov7::detail
