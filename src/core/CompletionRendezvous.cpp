#include "core/CompletionRendezvous.h"

namespace verivovarov7::detail {

CompletionRendezvous::Ticket CompletionRendezvous::arm() {
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    return Ticket{m_completions, m_interruptions};
}

void CompletionRendezvous::interrupt() {
    {
        std::lock_guard<std::timed_mutex> lock(m_mutex);
        ++m_interruptions;
    }
    m_cond.notify_all();
}

void CompletionRendezvous::recordLocked(int32_t value) {
    ++m_completions;
    m_value = value;
}

void CompletionRendezvous::signal(int32_t value) {
    {
        std::lock_guard<std::timed_mutex> lock(m_mutex);
        recordLocked(value);
    }
    m_cond.notify_all();
}

bool CompletionRendezvous::signalWithin(std::chrono::milliseconds timeout, int32_t value) {
    // A wall-clock deadline: the steady-clock variant locks through a call that
    // ThreadSanitizer cannot follow. The lock is only ever held for a few
    // instructions, so a jump of the wall clock cannot stretch this attempt.
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::defer_lock);
    if (!lock.try_lock_until(std::chrono::system_clock::now() + timeout)) {
        return false;
    }
    recordLocked(value);
    lock.unlock();
    m_cond.notify_all();
    return true;
}

CompletionRendezvous::Outcome CompletionRendezvous::await(Ticket ticket, Clock::time_point deadline,
                                                         int32_t* value) {
    std::unique_lock<std::timed_mutex> lock(m_mutex);
    m_cond.wait_until(lock, deadline, [&] {
        return m_completions != ticket.completions || m_interruptions != ticket.interruptions;
    });
    if (m_completions != ticket.completions) {
        if (value != nullptr) {
            *value = m_value;
        }
        return Outcome::Completed;
    }
    return m_interruptions != ticket.interruptions ? Outcome::Interrupted : Outcome::TimedOut;
}

}  // namespace verivovarov7::detail
