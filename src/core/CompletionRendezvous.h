#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Where a caller waits for the robot event that completes its command
// (handshake, start-up, shut-down, stop, pause, continue).
//
// The caller takes a ticket before it sends the command and later waits for a
// completion signalled after that ticket. A receive thread only counts the
// completion under a short lock, so an event that overtakes the response to its
// own command is neither lost nor kept waiting behind the caller's response wait.
namespace verivovarov7::detail {

class CompletionRendezvous {
public:
    using Clock = std::chrono::steady_clock;
    // Completions and interruptions seen so far.
    struct Ticket {
        uint64_t completions = 0;
        uint64_t interruptions = 0;
    };
    enum class Outcome { Completed, TimedOut, Interrupted };

    // Take it before sending the command.
    Ticket arm();

    // Records one completion carrying `value` and wakes every waiter.
    void signal(int32_t value = 0);
    // As signal, but gives up and returns false when the lock cannot be had
    // within `timeout`.
    bool signalWithin(std::chrono::milliseconds timeout, int32_t value = 0);

    // Ends every wait armed before this call with Outcome::Interrupted (the
    // connection is gone, so no completion can come).
    void interrupt();

    // Waits until a completion or an interruption newer than `ticket`, or until
    // `deadline` (steady clock). On Completed `value` (if not null) holds the
    // value of the latest completion; a completion seen before an interruption wins.
    Outcome await(Ticket ticket, Clock::time_point deadline, int32_t* value = nullptr);
    // As await; true only when completed.
    bool waitSince(Ticket ticket, Clock::time_point deadline, int32_t* value = nullptr) {
        return await(ticket, deadline, value) == Outcome::Completed;
    }

private:
    void recordLocked(int32_t value);

    std::timed_mutex m_mutex;
    std::condition_variable_any m_cond;
    uint64_t m_completions = 0;
    uint64_t m_interruptions = 0;
    int32_t m_value = 0;
};

}  // namespace verivovarov7::detail
