#pragma once

// What the session-recording tests share: a temporary directory, a sink whose
// writes can be held up (a disk that does not take data), and the frames of
// a recording.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/SessionRecordFileSink.h"
#include "transport/SessionRecordReader.h"

using namespace verivovarov7::detail;

namespace session_record_test {

// A fresh directory under the system's temporary one, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vv7rec-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes to the file system, but once hold() was called each write waits
// until release() (or 20 s, so a failing test still ends).
class HeldSink : public SessionRecordFileSink {
public:
    struct Control {
        std::mutex mutex;
        std::condition_variable cond;
        bool held = false;
        int heldWrites = 0;  // writes that waited
        void hold() {
            std::lock_guard<std::mutex> lock(mutex);
            held = true;
        }
        void release() {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
            cond.notify_all();
        }
        bool waitForHeldWrite(std::chrono::milliseconds timeout) {
            std::unique_lock<std::mutex> lock(mutex);
            return cond.wait_for(lock, timeout, [this] { return heldWrites > 0; });
        }
    };

    explicit HeldSink(Control& control) : m_control(control) {}

    size_t write(const uint8_t* data, size_t length) override {
        {
            std::unique_lock<std::mutex> lock(m_control.mutex);
            if (m_control.held) {
                ++m_control.heldWrites;
                m_control.cond.notify_all();
                m_control.cond.wait_for(lock, std::chrono::seconds(20), [this] { return !m_control.held; });
            }
        }
        return SessionRecordFileSink::write(data, length);
    }

private:
    Control& m_control;
};

struct Frame {
    int32_t code;
    std::string payload;
    bool operator==(const Frame& other) const { return code == other.code && payload == other.payload; }
};

inline std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    return out << "code " << frame.code << " (" << frame.payload.size() << " bytes)";
}

// The frame records of one direction, in file order.
inline std::vector<Frame> framesOf(const SessionRecording& recording, uint8_t direction) {
    std::vector<Frame> frames;
    for (const SessionRecord& record : recording.records) {
        if (record.kind == 0 && record.direction == direction) {
            frames.push_back({record.code, record.data});
        }
    }
    return frames;
}

inline std::vector<std::string> notesOf(const SessionRecording& recording) {
    std::vector<std::string> notes;
    for (const SessionRecord& record : recording.records) {
        if (record.direction == 2 && record.kind == 2) {
            notes.push_back(record.data);
        }
    }
    return notes;
}

// The sum of the counts of the dropped notes.
inline uint64_t droppedInNotes(const SessionRecording& recording) {
    uint64_t dropped = 0;
    for (const SessionRecord& record : recording.records) {
        if (record.direction == 2 && record.kind == 1) {
            dropped += SessionRecordReader::droppedCount(record);
        }
    }
    return dropped;
}

}  // namespace session_record_test
