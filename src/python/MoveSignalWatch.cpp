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
    {
        MoveWaitObserver::Scope observing(watch);
        result = move();
    }
    PyEval_RestoreThread(watch.m_saved);
    if (watch.m_raised) {
        return std::nullopt;
    }
    return result;
}

void MoveSignalWatch::onSlice() {
    if (m_raised) {
        return;  // stopped already; the move's end is on its way
    }
    PyEval_RestoreThread(m_saved);
    m_raised = PyErr_CheckSignals() != 0;  // the exception stays set while the move winds down
    m_saved = PyEval_SaveThread();
    if (m_raised) {
        rs_move_stop(m_handle);
    }
}

}  // namespace vv7py
