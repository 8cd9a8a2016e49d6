#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>

#include "transport/CommunicationMateType.h"
#include "transport/CommunicationResponse.h"

// Where replies meet the requests that wait for them: one slot per command
// code, matched by code alone (the controller answers each code in order).
//
// A request of a code runs alone (per-code request lock, taken before the
// slot's mutex), empties its slot before it sends, so a late reply to an
// earlier request that gave up cannot answer it, and a reply is kept only
// while its request waits: one that comes later is discarded at once.
namespace verivovarov7::detail {

class ReplySlots {
public:
    using Clock = std::chrono::steady_clock;
    using CommandType = CommunicationMateType::CommunicationCommandType;
    static constexpr int kCount = CommunicationMateType::kCommandTypeCount;

    // One request waiting for its reply, from before it is sent until it
    // returns. Not held while sending: the waits check the slot before they
    // sleep, so a reply that comes back before the wait starts is still seen.
    class Pending {
    public:
        Pending(ReplySlots& slots, CommandType code);
        ~Pending();  // a reply that comes later is not kept
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;

        // True when the reply came or `stop()` holds (checked under the slot's mutex).
        template <typename Stop>
        bool answered(Stop stop) {
            std::lock_guard<std::mutex> lock(m_slot.mutex);
            return !m_slot.empty() || stop();
        }
        // Waits until the reply came, `stop()` holds or `deadline` passed; false
        // on the deadline. Whoever makes `stop()` true calls ReplySlots::wakeAll.
        template <typename Stop>
        bool waitUntil(Clock::time_point deadline, Stop stop) {
            std::unique_lock<std::mutex> lock(m_slot.mutex);
            return m_slot.cond.wait_until(lock, deadline, [&] { return !m_slot.empty() || stop(); });
        }
        // Moves the reply into `response`; false when none came.
        bool take(CommunicationResponse& response);

    private:
        std::lock_guard<std::mutex> m_requestLock;
        CommunicationResponse& m_slot;
        bool& m_awaited;
    };

    // Receive side: whether a request of `code` waits for its reply now.
    bool awaits(CommandType code);
    // Receive side: stores a copy of the reply (made outside the lock, so the
    // waiter's mutex is held only to swap the record) and wakes its request;
    // nothing when that request gave up meanwhile.
    void store(int socketFd, CommandType code, const char* payload, int payloadLength);
    // Wakes every waiting request to check its stop condition again.
    void wakeAll();
    // Bytes of replies held now (only while their requests wait).
    size_t heldBytes();

private:
    std::array<CommunicationResponse, kCount> m_slots;
    std::array<std::mutex, kCount> m_requestLocks;
    // Per code, whether a request waits for its reply; guarded by the slot's mutex.
    std::array<bool, kCount> m_awaited{};
};

}  // namespace verivovarov7::detail
