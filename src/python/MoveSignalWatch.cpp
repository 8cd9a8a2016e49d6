#include "python/MoveSignalWatch.h"

#include "python/InterruptibleCall.h"

namespace vv7py {

std::optional<int> MoveSignalWatch::run(RSHD handle, const std::function<int()>& move) {
    int result = 0;
    if (!InterruptibleCall::onMainThread()) {
        // No signal handler runs elsewhere: nothing to watch for.
        Py_BEGIN_ALLOW_THREADS
        result = move();
        Py_END_ALLOW_THREADS
        return result;
    }
    MoveSignalWatch watch(handle);
    watch.m_saved = PyEval_SaveThread();
    rs_set_move_wait_hook(&MoveSignalWatch::onSlice, &watch, kSliceMs);
    result = move();
    rs_set_move_wait_hook(nullptr, nullptr, 0);
    PyEval_RestoreThread(watch.m_saved);
    if (watch.m_raised) {
        return std::nullopt;
    }
    return result;
}

void MoveSignalWatch::onSlice(void* self) {
    auto& watch = *static_cast<MoveSignalWatch*>(self);
    if (watch.m_raised) {
        return;  // stopped already; the move's end is on its way
    }
    PyEval_RestoreThread(watch.m_saved);
    watch.m_raised = PyErr_CheckSignals() != 0;  // the exception stays set while the move winds down
    watch.m_saved = PyEval_SaveThread();
    if (watch.m_raised) {
        rs_move_stop(watch.m_handle);
    }
}

}  // namespace vv7py
