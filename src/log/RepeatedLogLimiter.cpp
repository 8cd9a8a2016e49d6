/*
 * Rate-limits log lines per key. shouldLog keeps, for each key, when a line was last written and
 * how many were left out since then. log formats a line and writes it through robotLog only when
 * shouldLog allows it, adding that count. forget and setClock change state guarded by the same
 * mutex as the per-key table.
 */
#include "log/RepeatedLogLimiter.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

RepeatedLogLimiter::RepeatedLogLimiter(Clock::duration interval, ClockFunction clock)
    : m_interval(interval), m_clock(std::move(clock)) {}

bool RepeatedLogLimiter::shouldLog(int key, Clock::time_point now, uint64_t& suppressedSinceLast) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_keys.find(key);
    if (found == m_keys.end()) {
        // The first line of a key is always written, and its interval starts at `now`.
        m_keys.emplace(key, KeyState{now, 0});
        suppressedSinceLast = 0;
        return true;
    }
    KeyState& state = found->second;
    if (now - state.lastWritten < m_interval) {
        ++state.suppressed;
        return false;
    }
    suppressedSinceLast = state.suppressed;
    state.suppressed = 0;
    state.lastWritten = now;
    return true;
}

bool RepeatedLogLimiter::shouldLog(int key, uint64_t& suppressedSinceLast) {
    Clock::time_point now;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock is released before the call below, which takes the same non-recursive mutex
        // again.
        now = m_clock();
    }
    return shouldLog(key, now, suppressedSinceLast);
}

void RepeatedLogLimiter::log(int key, int level, const char* format, ...) {
    uint64_t suppressed = 0;
    // With no sink, shouldLog is not reached at all, so the line is neither formatted nor counted
    // as left out.
    if (RobotLogPrint::getRobotLogPrintPtr() == nullptr || !shouldLog(key, suppressed)) {
        return;
    }
    // Room is kept for the count, which a long line must not push out.
    constexpr size_t kCountRoom = 48;
    // 2000 bytes for the text leaves 48 of vprintTrace's 2048 for the suffix, so cutting falls on
    // the text and not on the count.
    char text[RobotLogPrint::kBufferSize - kCountRoom];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (suppressed == 0) {
        robotLog(level, "%s", text);
    } else {
        // The cast matches %llu, since uint64_t need not be unsigned long long.
        robotLog(level, "%s (%llu similar lines left out)", text, static_cast<unsigned long long>(suppressed));
    }
}

void RepeatedLogLimiter::forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keys.clear();
}

void RepeatedLogLimiter::setClock(ClockFunction clock) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

}  // namespace verivovarov7::detail
