#pragma once

#include <functional>
#include <optional>

#include "python/PyCApi.h"

namespace vv7py {

// Runs a blocking move on the calling (main) thread with the interpreter lock
// released, and every 50 ms of the move's wait takes the lock back just long
// enough to run Python's signal handlers. When one raises (Ctrl-C by default)
// the move is stopped on the controller as move_stop does; the move then ends
// with its stopped result and the caller gets the handler's exception.
class MoveSignalWatch {
public:
    // Interpreter lock held. The move's result, or nothing with the exception set.
    static std::optional<int> run(RSHD handle, const std::function<int()>& move);

private:
    static constexpr int kSliceMs = 50;
    static void onSlice(void* watch);

    explicit MoveSignalWatch(RSHD handle) : m_handle(handle) {}

    RSHD m_handle;
    PyThreadState* m_saved = nullptr;
    bool m_raised = false;
};

}  // namespace vv7py
