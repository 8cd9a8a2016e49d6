#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

// Thins out a log line that one peer's bad input repeats at a high rate (every
// frame of a flood would otherwise cost a line through the user's callback).
// Per key: the first line is written, then at most one per interval, and that
// one tells how many lines of the key were left out since the last one written.
// Give each connection its own limiter, so one noisy peer cannot hide another's
// lines. Thread-safe.
namespace verivovarov7::detail {

class RepeatedLogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using ClockFunction = std::function<Clock::time_point()>;
    static constexpr std::chrono::milliseconds kDefaultInterval{1000};

    explicit RepeatedLogLimiter(Clock::duration interval = kDefaultInterval, ClockFunction clock = &Clock::now);

    // True when the line of `key` is to be written at `now`; `suppressedSinceLast`
    // then holds how many lines of `key` were left out since the last one written
    // (0 for the first). False when it is to be left out (and is counted).
    bool shouldLog(int key, Clock::time_point now, uint64_t& suppressedSinceLast);
    // The same at the limiter's own clock.
    bool shouldLog(int key, uint64_t& suppressedSinceLast);

    // Writes the formatted line at `level` through robotLog when shouldLog allows
    // it, with " (N similar lines left out)" appended when N > 0.
    void log(int key, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // Replaces the clock used by the overloads without a time (tests).
    void setClock(ClockFunction clock);
    // Forgets every key, so each next line is a first one again (tests).
    void forget();

private:
    struct KeyState {
        Clock::time_point lastWritten;
        uint64_t suppressed = 0;
    };

    const Clock::duration m_interval;
    std::mutex m_mutex;
    ClockFunction m_clock;  // guarded by m_mutex
    std::unordered_map<int, KeyState> m_keys;  // guarded by m_mutex
};

}  // namespace verivovarov7::detail
