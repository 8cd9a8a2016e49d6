#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Where a caller waits for the robot event that completes its command
// (handshake, start-up, shut-down, stop, pause, continue).
//
// The caller takes a ticket before it sends the command and later waits for a
// completion signalled after that ticket. The receive thread only counts the
// completion under a short lock, so an event that overtakes the response to its
// own command is neither lost nor kept waiting behind the caller's response wait.
class CompletionRendezvous {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = uint64_t;

    // Number of completions seen so far; take it before sending the command.
    Ticket arm();

    // Records one completion carrying `value` and wakes every waiter.
    void signal(int32_t value = 0);
    // As signal, but gives up and returns false when the lock cannot be had
    // within `timeout`.
    bool signalWithin(std::chrono::milliseconds timeout, int32_t value = 0);

    // Waits until a completion newer than `ticket` or until `deadline` (steady
    // clock). True when completed; `value` (if not null) then holds the value of
    // the latest completion. False on time-out.
    bool waitSince(Ticket ticket, Clock::time_point deadline, int32_t* value = nullptr);

private:
    void recordLocked(int32_t value);

    std::timed_mutex m_mutex;
    std::condition_variable_any m_cond;
    Ticket m_completions = 0;
    int32_t m_value = 0;
};
