#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "python/PyCApi.h"

namespace vv7py {

// Runs a library call that can wait on the controller for long (a blocking move,
// start-up, shut-down) so that Python signal handlers still run meanwhile.
//
// On the main thread the call runs on a helper thread while the caller waits in
// slices of 50 ms without the interpreter lock and checks for signals between
// them. When a handler raises (Ctrl-C by default), `onInterrupt` runs (a move
// sends its stop there) and the caller gets the exception at once; a call that
// has not ended by then is left to finish on its own and is joined later. Off
// the main thread no handler can run, so the call runs directly.
class InterruptibleCall {
public:
    // Python thread, interpreter lock held. The call must own everything it uses:
    // it may outlive the caller's frame. Returns the call's result, or nothing
    // with the handler's exception set.
    static std::optional<int> run(RSHD handle, std::function<int()> call, std::function<void()> onInterrupt = {});

    // Before a context (or every context) is removed: logs out each context that
    // still has a call left running, which ends its wait, and joins the helper
    // threads. Interpreter lock held; released while waiting.
    static void endAbandoned(RSHD handle);
    static void endAllAbandoned();

    // Records which thread is the interpreter's main thread (module import).
    static void noteMainThread();

private:
    static bool onMainThread();
    struct Abandoned {
        RSHD handle;
        std::thread thread;
    };
    static void abandon(RSHD handle, std::thread thread);
    static void end(bool allHandles, RSHD handle);

    static std::mutex s_abandonedMutex;
    static std::vector<Abandoned>* s_abandoned;  // never destroyed: may outlive static destruction
};

}  // namespace vv7py
