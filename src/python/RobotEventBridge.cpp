#include "python/RobotEventBridge.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include "python/ModuleCallScope.h"
#include "python/PyResultBuilders.h"

namespace vv7py {

namespace {

constexpr int kEventThreadFailed = 1004;  // RS_ERR_EVENT_THREAD
// Motion-ending events are the library's own business, never a caller's.
constexpr int kArrivalEvent = 22;
constexpr int kHiddenEvent = 25;
constexpr std::chrono::seconds kIdleSlice{2};
// Log lines alone wait this long for company, well within the 10 ms in which a
// line should reach Python after the call that caused it.
constexpr std::chrono::milliseconds kLogBatchDelay{3};

// `logging` levels of the library's levels 0 (progress), 2 (warning), 3 (error), 4 (notice).
// Progress lines (a dozen per start-up or move) are DEBUG.
int pythonLogLevel(int level) {
    switch (level) {
        case 2:
        case 4:
            return 30;  // WARNING
        case 3:
            return 40;  // ERROR
        default:
            return 10;  // DEBUG
    }
}

// Events that end a motion or complete something the library waits for.
bool isKeptEvent(int type) {
    return rs_is_essential_event(type) != 0;
}

}  // namespace

RobotEventBridge& RobotEventBridge::instance() {
    // Never destroyed: library threads may still report while the process exits.
    static RobotEventBridge* bridge = new RobotEventBridge();
    return *bridge;
}

int RobotEventBridge::start() {
    if (m_thread.joinable()) {
        return 0;
    }
    if (m_logger == nullptr) {
        PyObject* logging = PyImport_ImportModule("logging");
        m_logger = logging != nullptr ? PyObject_CallMethod(logging, "getLogger", "s", "verivovarov7") : nullptr;
        Py_XDECREF(logging);
        if (m_logger == nullptr) {
            PyErr_WriteUnraisable(nullptr);  // events still flow; only log lines are lost
        }
    }
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        m_logLines.clear();
        m_running = true;
        generation = ++m_generation;
    }
    try {
        m_thread = std::thread(&RobotEventBridge::run, this, generation);
    } catch (const std::system_error& error) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
        }
        const std::string line = "create event thread failed! " + error.code().message();
        rs_log_print(RS_LOG_ERROR, "%s", line.c_str());
        emitLogLines({{RS_LOG_ERROR, line, nullptr, -1}});  // no thread to carry it
        return kEventThreadFailed;
    }
    rs_register_log_callback(&RobotEventBridge::onLogLine, this);
    return 0;
}

void RobotEventBridge::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    std::thread thread = std::move(m_thread);  // a second stop meanwhile finds nothing to join
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
        m_running = false;
    }
    m_wake.notify_all();
    // The thread may be waiting for the interpreter lock or inside a callback.
    Py_BEGIN_ALLOW_THREADS
    thread.join();
    Py_END_ALLOW_THREADS
    if (m_thread.joinable()) {
        return;  // initialize ran meanwhile: the new thread owns the queues and the log sink
    }
    rs_register_log_callback(nullptr, nullptr);
    std::deque<LogLine> lines;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        lines.swap(m_logLines);
    }
    emitLogLines(lines);
}

int RobotEventBridge::setCallback(RSHD handle, PyObject* callable) {
    Py_INCREF(callable);
    PyObject* previous = nullptr;
    auto found = m_callables.find(handle);
    if (found != m_callables.end()) {
        previous = found->second;
        found->second = callable;
    } else {
        m_callables.emplace(handle, callable);
    }
    RSHD* cell = handleCell(handle);
    // Released last: its finaliser may run Python code that registers again.
    Py_XDECREF(previous);
    return rs_setcallback_robot_event(handle, &RobotEventBridge::onRobotEvent, cell);
}

void RobotEventBridge::forgetCallbacks() {
    std::map<RSHD, PyObject*> dropped;
    dropped.swap(m_callables);
    for (auto& entry : dropped) {
        Py_DECREF(entry.second);
    }
}

RSHD* RobotEventBridge::handleCell(RSHD handle) {
    std::unique_ptr<RSHD>& cell = m_handleCells[handle];
    if (!cell) {
        cell = std::make_unique<RSHD>(handle);
    }
    return cell.get();
}

void RobotEventBridge::emitRobotEvent(RSHD handle, const RobotEventInfo& event) {
    const int type = static_cast<int>(event.eventType);
    if (type == kArrivalEvent || type == kHiddenEvent) {
        return;
    }
    // Logged before the queue is locked: the log sink calls back into queueLogLine.
    rs_log_print(RS_LOG_INFO, "emit event type:%d code:%d str:%s, rshd=%u", type,
                 static_cast<int>(event.eventCode), event.eventContent.c_str(),
                 static_cast<unsigned>(handle));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            return;  // nobody would ever take it off the queue
        }
        appendDroppingOldest(m_events,
                             QueuedEvent{handle, type, static_cast<int>(event.eventCode), event.eventContent,
                                         isKeptEvent(type), ++m_queued},
                             m_dropped.events);
    }
    m_wake.notify_one();
}

void RobotEventBridge::queueLogLine(int level, const char* text) {
    bool firstOfBatch = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            return;
        }
        firstOfBatch = m_logLines.empty();
        if (m_logLines.size() >= kLogLineCapacity) {
            ++(m_logLines.front().level == RS_LOG_INFO ? m_dropped.progressLines : m_dropped.otherLines);
            m_logLines.pop_front();
        }
        const ModuleCallScope::Call call = ModuleCallScope::current();
        m_logLines.push_back(LogLine{level, text, call.function, call.handle, ++m_queued});
    }
    if (firstOfBatch) {
        m_wake.notify_one();
    }
}

void RobotEventBridge::onRobotEvent(const RobotEventInfo* event, void* handleCell) {
    if (event == nullptr || handleCell == nullptr) {
        return;
    }
    instance().emitRobotEvent(*static_cast<const RSHD*>(handleCell), *event);
}

void RobotEventBridge::onLogLine(int level, const char* text, void* bridge) {
    if (text != nullptr && bridge != nullptr) {
        static_cast<RobotEventBridge*>(bridge)->queueLogLine(level, text);
    }
}

void RobotEventBridge::run(uint64_t generation) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (isCurrent(generation)) {
        // Woken by every event and by the first log line of a batch; the idle
        // slice only bounds how long an exit request could go unseen.
        m_wake.wait_for(lock, kIdleSlice,
                        [&] { return !isCurrent(generation) || !m_events.empty() || !m_logLines.empty(); });
        if (m_events.empty() && !m_logLines.empty()) {
            // Log lines alone wait a little for company: taking the interpreter lock
            // for each one would slow down the very Python threads whose calls log them.
            m_wake.wait_for(lock, kLogBatchDelay, [&] { return !isCurrent(generation) || !m_events.empty(); });
        }
        if (!isCurrent(generation) || (m_events.empty() && m_logLines.empty())) {
            continue;
        }
        std::deque<QueuedEvent> events;
        std::deque<LogLine> lines;
        events.swap(m_events);
        lines.swap(m_logLines);
        const Dropped dropped = m_dropped;
        m_dropped = Dropped{};
        lock.unlock();
        const PyGILState_STATE gil = PyGILState_Ensure();
        deliverInOrder(events, lines, generation);
        reportDropped(dropped);
        PyGILState_Release(gil);
        lock.lock();
    }
}

void RobotEventBridge::deliverInOrder(const std::deque<QueuedEvent>& events, const std::deque<LogLine>& lines,
                                      uint64_t generation) {
    auto event = events.begin();
    auto line = lines.begin();
    while (event != events.end() || line != lines.end()) {
        if (line != lines.end() && (event == events.end() || line->order < event->order)) {
            if (m_logger != nullptr) emitLogLine(*line);
            ++line;
            continue;
        }
        if (!isCurrent(generation)) {
            event = events.end();  // uninitialize discards the events left; the lines still go out
            continue;
        }
        deliverEvent(*event);
        ++event;
    }
}

void RobotEventBridge::deliverEvent(const QueuedEvent& event) {
    auto found = m_callables.find(event.handle);
    if (found == m_callables.end()) {
        return;
    }
    // Held across the call: the callable may register a replacement for itself.
    PyObject* callable = found->second;
    Py_INCREF(callable);
    PyObject* dict = buildEventDict(event.type, event.code, event.content);
    rs_log_print(RS_LOG_INFO, "call event_callback, type:%d code:%d str:%s", event.type, event.code,
                 event.content.c_str());
    PyObject* result = dict != nullptr ? PyObject_CallOneArg(callable, dict) : nullptr;
    if (result == nullptr) {
        PyErr_WriteUnraisable(callable);
    }
    Py_XDECREF(result);
    Py_XDECREF(dict);
    Py_DECREF(callable);
}

void RobotEventBridge::appendDroppingOldest(std::deque<QueuedEvent>& events, QueuedEvent event,
                                            uint64_t& dropped) {
    if (events.size() >= kEventCapacity) {
        auto oldestOrdinary = std::find_if(events.begin(), events.end(), [](const QueuedEvent& e) { return !e.keep; });
        if (oldestOrdinary != events.end()) {
            events.erase(oldestOrdinary);
        } else if (!event.keep) {
            ++dropped;  // the queue holds only events that must stay
            return;
        }
        if (oldestOrdinary != events.end()) {
            ++dropped;
        }
    }
    events.push_back(std::move(event));
}

void RobotEventBridge::reportDropped(const Dropped& dropped) {
    uint64_t lines = dropped.otherLines;
    if (m_logger != nullptr && dropped.progressLines != 0) {
        PyObject* shown = PyObject_CallMethod(m_logger, "isEnabledFor", "i", pythonLogLevel(RS_LOG_INFO));
        if (shown != nullptr && PyObject_IsTrue(shown) == 1) {
            lines += dropped.progressLines;
        }
        Py_XDECREF(shown);
        PyErr_Clear();
    }
    if (dropped.events == 0 && lines == 0) {
        return;
    }
    const std::string text = "python event bridge: queue full, dropped " + std::to_string(dropped.events) +
                             " robot events and " + std::to_string(lines) + " log lines";
    emitLogLine(LogLine{RS_LOG_WARNING, text, nullptr, -1});
}

void RobotEventBridge::emitLogLines(const std::deque<LogLine>& lines) {
    if (m_logger == nullptr) {
        return;
    }
    for (const LogLine& line : lines) {
        emitLogLine(line);
    }
}

// logger.log(level, text, extra={"vv7_function": name or None, "vv7_handle": handle or None})
void RobotEventBridge::emitLogLine(const LogLine& line) {
    PyObject* text = PyUnicode_DecodeUTF8(line.text.data(), static_cast<Py_ssize_t>(line.text.size()), "replace");
    PyObject* args = text != nullptr ? Py_BuildValue("(iO)", pythonLogLevel(line.level), text) : nullptr;
    PyObject* function = line.function != nullptr ? PyUnicode_FromString(line.function) : Py_NewRef(Py_None);
    PyObject* handle = line.handle >= 0 ? PyLong_FromLong(line.handle) : Py_NewRef(Py_None);
    PyObject* kwargs = function != nullptr && handle != nullptr
                           ? Py_BuildValue("{s{sOsO}}", "extra", "vv7_function", function, "vv7_handle", handle)
                           : nullptr;
    PyObject* log = PyObject_GetAttrString(m_logger, "log");
    PyObject* result = args != nullptr && kwargs != nullptr && log != nullptr ? PyObject_Call(log, args, kwargs) : nullptr;
    if (result == nullptr) {
        PyErr_WriteUnraisable(m_logger);
    }
    Py_XDECREF(result);
    Py_XDECREF(log);
    Py_XDECREF(kwargs);
    Py_XDECREF(handle);
    Py_XDECREF(function);
    Py_XDECREF(args);
    Py_XDECREF(text);
}

}  // namespace vv7py
