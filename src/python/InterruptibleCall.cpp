/*
 * Runs a blocking call with the interpreter lock released; on the main thread the call moves to a
 * helper thread so pending signals are checked every slice. When a signal handler raises, the
 * helper is left running and recorded with its handle, and endAbandoned or endAllAbandoned later
 * log those handles out and join the threads. Until noteMainThread stores the main thread's
 * identity, onMainThread compares against 0.
 */
#include "python/InterruptibleCall.h"

#include <chrono>
#include <condition_variable>
#include <memory>

#include <pythread.h>

#include "python/ModuleCallScope.h"

namespace vv7py {

namespace {

// Bounds how long a pending signal waits before PyErr_CheckSignals sees it.
constexpr std::chrono::milliseconds kSignalCheckSlice{50};

unsigned long g_mainThread = 0;

// What the helper thread hands back.
struct CallState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int result = 0;
};

// Waits up to `timeout` for the call to end; interpreter lock released by the caller.
bool waitForEnd(CallState& state, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.ended.wait_for(lock, timeout, [&] { return state.done; });
}

}  // namespace

std::mutex InterruptibleCall::s_abandonedMutex;
std::vector<InterruptibleCall::Abandoned>* InterruptibleCall::s_abandoned = new std::vector<Abandoned>();

void InterruptibleCall::noteMainThread() {
    // Needs the interpreter lock; any failed step falls back to the calling thread's identity, and
    // PyErr_Clear drops the error it left.
    PyObject* threading = PyImport_ImportModule("threading");
    PyObject* main = threading != nullptr ? PyObject_CallMethod(threading, "main_thread", nullptr) : nullptr;
    PyObject* ident = main != nullptr ? PyObject_GetAttrString(main, "ident") : nullptr;
    g_mainThread = ident != nullptr ? PyLong_AsUnsignedLong(ident) : PyThread_get_thread_ident();
    Py_XDECREF(ident);
    Py_XDECREF(main);
    Py_XDECREF(threading);
    PyErr_Clear();
}

bool InterruptibleCall::onMainThread() { return PyThread_get_thread_ident() == g_mainThread; }

std::optional<int> InterruptibleCall::run(RSHD handle, std::function<int()> call) {
    // Only the main thread runs Python signal handlers, so other threads just call with the lock
    // released.
    if (!onMainThread()) {
        int result = 0;
        Py_BEGIN_ALLOW_THREADS
        result = call();
        Py_END_ALLOW_THREADS
        return result;
    }
    auto state = std::make_shared<CallState>();
    // The shared state outlives run when the call is abandoned, so the helper can still write its
    // result.
    std::thread helper([state, call = std::move(call), scope = ModuleCallScope::current()] {
        ModuleCallScope carried(scope);
        const int result = call();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = result;
        state->done = true;
        state->ended.notify_all();
    });
    for (;;) {
        bool done = false;
        Py_BEGIN_ALLOW_THREADS
        done = waitForEnd(*state, kSignalCheckSlice);
        if (done) {
            helper.join();
        }
        Py_END_ALLOW_THREADS
        if (done) {
            return state->result;
        }
        if (PyErr_CheckSignals() != 0) {
            break;
        }
    }
    // A handler raised: its exception stays set; the call finishes on its own.
    abandon(handle, std::move(helper));
    return std::nullopt;
}

void InterruptibleCall::abandon(RSHD handle, std::thread thread) {
    std::lock_guard<std::mutex> lock(s_abandonedMutex);
    s_abandoned->push_back(Abandoned{handle, std::move(thread)});
}

void InterruptibleCall::endAbandoned(RSHD handle) { end(false, handle); }

void InterruptibleCall::endAllAbandoned() { end(true, 0); }

// Entries move out under the lock, then logout and join run without it and with the interpreter
// released.
void InterruptibleCall::end(bool allHandles, RSHD handle) {
    std::vector<Abandoned> ending;
    {
        std::lock_guard<std::mutex> lock(s_abandonedMutex);
        std::vector<Abandoned> kept;
        for (Abandoned& call : *s_abandoned) {
            (allHandles || call.handle == handle ? ending : kept).push_back(std::move(call));
        }
        s_abandoned->swap(kept);
    }
    if (ending.empty()) {
        return;
    }
    Py_BEGIN_ALLOW_THREADS
    for (Abandoned& call : ending) {
        rs_logout(call.handle);  // a lost connection ends every wait on it
    }
    // All handles are logged out before any join, so one slow call does not delay the others'
    // logout.
    for (Abandoned& call : ending) {
        call.thread.join();
    }
    Py_END_ALLOW_THREADS
}

}  // namespace vv7py
