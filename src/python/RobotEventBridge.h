#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "python/PyCApi.h"

namespace vv7py {

// Carries robot events and library log lines from library threads to Python.
//
// Library threads only queue (they never wait for the interpreter); one event
// thread per process takes the interpreter lock and calls the Python callable
// registered for each event's handle, and hands log lines to the `logging`
// logger "verivovarov7". Callables run outside the queue mutex, so a callback
// may call any module function, and an event queued meanwhile is delivered in
// the next round without waiting for another one.
//
// Both queues are bounded, so a flood of events or lines while Python is busy
// costs no more than their capacity: when full, the oldest ordinary event or
// log line is dropped and counted, and one warning line later says how many.
// Motion-ending events and the completions the library waits for are never
// dropped.
class RobotEventBridge {
public:
    static constexpr size_t kEventCapacity = 1024;
    static constexpr size_t kLogLineCapacity = 1024;

    static RobotEventBridge& instance();

    // Python thread, interpreter lock held.
    int start();  // 0, or RS_ERR_EVENT_THREAD (1004) when the thread cannot be made
    void stop();  // releases the interpreter lock while the thread ends
    // Registers `callable` for `handle` and points the context's robot-event slot
    // at the bridge; returns the C API's result (0, or 1002 without context).
    int setCallback(RSHD handle, PyObject* callable);
    void forgetCallbacks();

    // Any thread; never takes the interpreter lock.
    void emitRobotEvent(RSHD handle, const RobotEventInfo& event);
    void queueLogLine(int level, const char* text);

    // Receivers registered with the library.
    static void onRobotEvent(const RobotEventInfo* event, void* handleCell);
    static void onLogLine(int level, const char* text, void* bridge);

private:
    struct QueuedEvent {
        RSHD handle;
        int type;
        int code;
        std::string content;
        bool keep;  // never dropped
        uint64_t order = 0;  // when it was queued, among events and log lines
    };
    struct LogLine {
        int level;
        std::string text;
        const char* function;  // the module function running when it was logged, or null
        int handle;            // its handle, or -1
        uint64_t order = 0;    // when it was queued, among events and log lines
    };
    struct Dropped {
        uint64_t events = 0;
        uint64_t progressLines = 0;  // DEBUG once in Python: not worth a warning unless shown
        uint64_t otherLines = 0;
    };

    RobotEventBridge() = default;
    void run(uint64_t generation);
    bool isCurrent(uint64_t generation) const { return m_generation.load() == generation; }
    // Events and log lines, each in the order the library produced them.
    void deliverInOrder(const std::deque<QueuedEvent>& events, const std::deque<LogLine>& lines,
                        uint64_t generation);
    void deliverEvent(const QueuedEvent& event);
    void emitLogLines(const std::deque<LogLine>& lines);
    void emitLogLine(const LogLine& line);
    static void appendDroppingOldest(std::deque<QueuedEvent>& events, QueuedEvent event, uint64_t& dropped);
    void reportDropped(const Dropped& dropped);
    RSHD* handleCell(RSHD handle);

    std::mutex m_mutex;  // guards the two queues and m_running
    std::condition_variable m_wake;
    std::deque<QueuedEvent> m_events;
    std::deque<LogLine> m_logLines;
    Dropped m_dropped;  // since the last report
    uint64_t m_queued = 0;  // events and log lines queued so far: their order
    bool m_running = false;
    // Bumped by every start and stop; a thread runs while the generation is its own,
    // so an initialize racing an uninitialize never leaves a thread nobody stops.
    std::atomic<uint64_t> m_generation{0};
    std::thread m_thread;  // interpreter lock held to change it

    // Interpreter lock held for all of these.
    std::map<RSHD, PyObject*> m_callables;  // one owned reference each
    // The C API keeps the address of a handle's cell as user data; cells are never
    // freed, so a context still holding one can never call back through a dangling pointer.
    std::map<RSHD, std::unique_ptr<RSHD>> m_handleCells;
    PyObject* m_logger = nullptr;
};

}  // namespace vv7py
