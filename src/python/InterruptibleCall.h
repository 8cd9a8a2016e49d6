#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "python/PyCApi.h"

namespace vv7py {

// Runs a library call that can wait on the controller for long (start-up,
// shut-down) so that Python signal handlers still run meanwhile. (Blocking moves
// use MoveSignalWatch, which needs no helper thread.)
//
// On the main thread the call runs on a helper thread while the caller waits in
// slices of 50 ms without the interpreter lock and checks for signals between
// them. When a handler raises (Ctrl-C by default) the caller gets the exception
// at once and nothing more is sent; the call is left to finish on its own and is
// joined later. Off the main thread no handler can run, so the call runs directly.
class InterruptibleCall {
public:
    // Python thread, interpreter lock held. The call must own everything it uses:
    // it may outlive the caller's frame. Returns the call's result, or nothing
    // with the handler's exception set.
    static std::optional<int> run(RSHD handle, std::function<int()> call);

    // Before a context (or every context) is removed: logs out each context that
    // still has a call left running, which ends its wait, and joins the helper
    // threads. Interpreter lock held; released while waiting.
    static void endAbandoned(RSHD handle);
    static void endAllAbandoned();

    // Records which thread is the interpreter's main thread (module import).
    static void noteMainThread();
    // Whether the calling thread is it (only there do signal handlers run).
    static bool onMainThread();

private:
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
