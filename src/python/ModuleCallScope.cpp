#include "python/ModuleCallScope.h"

namespace vv7py {

namespace {
thread_local ModuleCallScope::Call t_call;

// The handle the module will parse from the first argument ("h": low 16 bits).
int handleArgument(PyObject* args) {
    if (args == nullptr || !PyTuple_Check(args) || PyTuple_GET_SIZE(args) == 0) {
        return -1;
    }
    PyObject* first = PyTuple_GET_ITEM(args, 0);
    if (!PyLong_Check(first)) {
        return -1;
    }
    const long value = PyLong_AsLong(first);
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();  // the function's own parse reports it
        return -1;
    }
    return static_cast<int>(value & 0xFFFF);
}
}  // namespace

ModuleCallScope::ModuleCallScope(const char* function, PyObject* args) : m_previous(t_call) {
    t_call = Call{function, handleArgument(args)};
}

ModuleCallScope::ModuleCallScope(const Call& call) : m_previous(t_call) { t_call = call; }

ModuleCallScope::~ModuleCallScope() { t_call = m_previous; }

ModuleCallScope::Call ModuleCallScope::current() { return t_call; }

}  // namespace vv7py
