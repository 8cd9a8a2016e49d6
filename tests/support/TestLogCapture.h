#pragma once

// Captures every line the library logs while the capture is alive. One
// capture at a time: it takes over the process-wide log callback and hands
// it back (unregistered) when it goes.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/RobotLogPrint.h"

using namespace verivovarov7::detail;

namespace test_support {

class LogCapture {
public:
    using Line = std::pair<int, std::string>;  // level, text

    LogCapture() { RobotLogPrint::createInstance()->registerRobotLogPrintCallback(&LogCapture::sink, this); }
    ~LogCapture() { RobotLogPrint::createInstance()->registerRobotLogPrintCallback(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // Lines equal to `text`, at `level` or at any level.
    int count(int level, const std::string& text) const {
        return countWhere([&](const Line& line) { return line.first == level && line.second == text; });
    }
    int count(const std::string& text) const {
        return countWhere([&](const Line& line) { return line.second == text; });
    }
    // Lines starting with `prefix`, at any level.
    int countPrefix(const std::string& prefix) const {
        return countWhere([&](const Line& line) { return startsWith(line.second, prefix); });
    }
    bool contains(int level, const std::string& text) const { return count(level, text) > 0; }
    // A line given as "LEVEL text", e.g. "3 sdk log: getCurrentJointAngle error.".
    bool contains(const std::string& levelAndText) const {
        return countWhere([&](const Line& line) { return std::to_string(line.first) + " " + line.second == levelAndText; }) >
               0;
    }
    // Waits until a line equal to `text` has been logged; false after `timeout`.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_logged.wait_for(lock, timeout, [&] {
            for (const Line& line : m_lines) {
                if (line.second == text) return true;
            }
            return false;
        });
    }
    bool containsPrefix(int level, const std::string& prefix) const {
        return countWhere([&](const Line& line) { return line.first == level && startsWith(line.second, prefix); }) >
               0;
    }

private:
    static bool startsWith(const std::string& text, const std::string& prefix) {
        return text.compare(0, prefix.size(), prefix) == 0;
    }
    template <typename Match>
    int countWhere(Match match) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const Line& line : m_lines) {
            n += match(line) ? 1 : 0;
        }
        return n;
    }
    static void sink(int level, const char* text, void* self) {
        auto* capture = static_cast<LogCapture*>(self);
        {
            std::lock_guard<std::mutex> lock(capture->m_mutex);
            capture->m_lines.emplace_back(level, text);
        }
        capture->m_logged.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logged;
    std::vector<Line> m_lines;
};

}  // namespace test_support
