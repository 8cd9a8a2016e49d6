#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>

// Level of a log line: 0 progress and information, 1 debug detail (protobuf's
// own diagnostics), 2 warnings and retries, 3 errors, 4 non-fatal warnings
// after login.
namespace verivovarov7::detail {

enum RobotLogLevel {
    RobotLogInfo = 0,
    RobotLogDebug = 1,
    RobotLogWarning = 2,
    RobotLogError = 3,
    RobotLogNotice = 4
};

using RobotLogPrintCallback = void (*)(int level, const char* text, void* userData);

// Process-wide log sink. Lines are formatted only when a callback is
// registered, so logging costs nothing for callers who do not listen.
class RobotLogPrint {
public:
    static constexpr int kBufferSize = 2048;  // longer texts are cut to 2047 characters

    // The singleton, or null when nobody has created it yet.
    static RobotLogPrint* getRobotLogPrintPtr() { return s_instance.load(std::memory_order_acquire); }
    // Creates the singleton on first use; never released.
    static RobotLogPrint* createInstance();

    void registerRobotLogPrintCallback(RobotLogPrintCallback callback, void* userData);
    void printTrace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void vprintTrace(int level, const char* format, va_list args);

private:
    RobotLogPrint() = default;

    static std::atomic<RobotLogPrint*> s_instance;
    std::mutex m_mutex;
    RobotLogPrintCallback m_callback = nullptr;
    void* m_userData = nullptr;
};

// Logs through the singleton when it exists; a no-op otherwise.
void robotLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace verivovarov7::detail
