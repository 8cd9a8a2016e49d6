/*
 * Implements the per-code reply slots. A Pending holds the code's request lock for its whole life;
 * under the slot's mutex it empties the slot and marks the code as awaited, and on destruction it
 * unmarks the code and empties the slot again. The receive side copies a reply and stores it only
 * while the code is still awaited, and it wakes the request through the slot's condition variable.
 * take moves the reply out to the request. wakeAll and heldBytes visit every slot, locking one at
 * a time.
 */
#include "core/ReplySlots.h"

#include <cstring>
#include <memory>

namespace verivovarov7::detail {

// m_requestLock is declared first, so it is constructed first: the request lock is taken before
// the slot's mutex, as the class requires.
ReplySlots::Pending::Pending(ReplySlots& slots, CommandType code)
    : m_requestLock(slots.m_requestLocks[code]), m_slot(slots.m_slots[code]), m_awaited(slots.m_awaited[code]) {
    std::lock_guard<std::mutex> lock(m_slot.mutex);
    // A late response to an earlier, timed-out request must not answer this one.
    m_slot.clear();
    m_awaited = true;
}

ReplySlots::Pending::~Pending() {
    std::lock_guard<std::mutex> lock(m_slot.mutex);
    m_awaited = false;
    // Frees a reply that arrived but was never taken, for example after a timeout.
    m_slot.clear();
}

bool ReplySlots::Pending::take(CommunicationResponse& response) {
    std::lock_guard<std::mutex> lock(m_slot.mutex);
    if (m_slot.empty()) {
        return false;
    }
    // The other fields are copied and only the text is moved, so the slot gives up its buffer to
    // the request.
    response.socketFd = m_slot.socketFd;
    response.commandType = m_slot.commandType;
    response.textLength = m_slot.textLength;
    response.text = std::move(m_slot.text);
    return true;
}

bool ReplySlots::awaits(CommandType code) {
    std::lock_guard<std::mutex> lock(m_slots[code].mutex);
    return m_awaited[code];
}

void ReplySlots::store(int socketFd, CommandType code, const char* payload, int payloadLength) {
    // The copy is made before locking, so the waiter's mutex is held only for the assign.
    std::unique_ptr<char[]> text;
    if (payloadLength > 0) {
        // With a length of zero or less, text stays null and the slot gets no buffer.
        text.reset(new char[payloadLength]);
        std::memcpy(text.get(), payload, static_cast<size_t>(payloadLength));
    }
    CommunicationResponse& slot = m_slots[code];
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        // Checked under the slot's mutex, so a Pending that is ending at the same moment either
        // receives this reply or has it dropped. A dropped copy is freed when `text` goes out of
        // scope.
        if (!m_awaited[code]) {
            return;
        }
        slot.assign(socketFd, code, std::move(text), payloadLength);
    }
    // Notified after unlocking, so a woken waiter does not block at once on the mutex.
    slot.cond.notify_all();
}

void ReplySlots::wakeAll() {
    for (CommunicationResponse& slot : m_slots) {
        // Taking the mutex orders the caller's change before a waiter's next check.
        { std::lock_guard<std::mutex> lock(slot.mutex); }
        slot.cond.notify_all();
    }
}

size_t ReplySlots::heldBytes() {
    size_t held = 0;
    for (CommunicationResponse& slot : m_slots) {
        std::lock_guard<std::mutex> lock(slot.mutex);
        // Sums textLength over every slot, each slot under its own mutex, so the total is not one
        // atomic snapshot.
        held += static_cast<size_t>(slot.textLength);
    }
    return held;
}

}  // namespace verivovarov7::detail
