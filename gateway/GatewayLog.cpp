/*
 * Formats each record as one line holding a UTC timestamp with milliseconds, the level, the source
 * and the text. It writes the line to standard error under a single mutex, so lines from different
 * threads never interleave, and flushes it at once.
 */
#include "GatewayLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace gateway {

namespace {

std::mutex g_logMutex;

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

// Only line feeds and carriage returns are escaped; other control characters are copied as they
// are.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void GatewayLog::write(LogLevel level, const std::string& source, const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%S", &utc);
    // Pads the milliseconds to three digits: 7 becomes "007" and 45 becomes "045".
    const std::string line = std::string(stamp) + "." + (millis < 100 ? (millis < 10 ? "00" : "0") : "") +
                             std::to_string(millis) + "Z " + levelName(level) + " " + source + " " +
                             oneLine(text) + "\n";
    // The line is built before locking, so the mutex covers only the write and the flush.
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace gateway
