/*
 * A process-wide log sink. createInstance makes the one instance under its own mutex and publishes
 * it through an atomic pointer, which getRobotLogPrintPtr and robotLog read. Each line is
 * formatted into a fixed 2048-byte buffer and handed to the registered callback while the instance
 * mutex is held, so a registration never lands in the middle of a line.
 */
#include "log/RobotLogPrint.h"

#include <cstdio>

namespace verivovarov7::detail {

std::atomic<RobotLogPrint*> RobotLogPrint::s_instance{nullptr};

RobotLogPrint* RobotLogPrint::createInstance() {
    static std::mutex createMutex;
    std::lock_guard<std::mutex> lock(createMutex);
    // Checked again under the lock, so two first callers racing here still create only one
    // instance.
    RobotLogPrint* existing = s_instance.load(std::memory_order_acquire);
    if (existing == nullptr) {
        // Never deleted, so a pointer once read from s_instance stays valid.
        existing = new RobotLogPrint();
        s_instance.store(existing, std::memory_order_release);
    }
    return existing;
}

void RobotLogPrint::registerRobotLogPrintCallback(RobotLogPrintCallback callback, void* userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = callback;
    m_userData = userData;
}

void RobotLogPrint::printTrace(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintTrace(level, format, args);
    va_end(args);
}

void RobotLogPrint::vprintTrace(int level, const char* format, va_list args) {
    // Held across the callback, so a registration waits until the line in progress has been
    // delivered.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_callback == nullptr) {
        return;
    }
    char text[kBufferSize];
    // A text longer than the buffer is cut, and vsnprintf always ends it with a terminator.
    vsnprintf(text, sizeof(text), format, args);
    m_callback(level, text, m_userData);
}

void robotLog(int level, const char* format, ...) {
    RobotLogPrint* log = RobotLogPrint::getRobotLogPrintPtr();
    if (log == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    log->vprintTrace(level, format, args);
    va_end(args);
}

}  // namespace verivovarov7::detail
