/*
 * Keeps each thread's observer in a thread-local pointer. Scope saves the pointer it replaces and
 * restores it on destruction, so nested scopes unwind in reverse order.
 */
#include "motion/MoveWaitObserver.h"

namespace verivovarov7::detail {

namespace {
thread_local MoveWaitObserver* t_observer = nullptr;
}

MoveWaitObserver* MoveWaitObserver::current() { return t_observer; }

MoveWaitObserver* MoveWaitObserver::exchangeCurrent(MoveWaitObserver* observer) {
    MoveWaitObserver* previous = t_observer;
    t_observer = observer;
    return previous;
}

MoveWaitObserver::Scope::Scope(MoveWaitObserver& observer) : m_previous(t_observer) { t_observer = &observer; }

MoveWaitObserver::Scope::~Scope() { t_observer = m_previous; }

}  // namespace verivovarov7::detail
