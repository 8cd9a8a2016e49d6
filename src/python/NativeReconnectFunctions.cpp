/*
 * Python entry points for the library's reconnecting controls. Each parses a short handle, calls
 * the matching rs_ function and hands back its code, either alone or as (code, value) with None in
 * place of the value for a nonzero code. Only wait_connected releases the interpreter lock around
 * its call, because it blocks until the connection is up or the timeout runs out.
 */
#include "python/NativeReconnectFunctions.h"

#include <vector>

namespace vv7py {

namespace {

// The attempts buffer is this long, and rs_get_reconnect_attempts is told that length and writes
// the real count into `count`.
constexpr int kAttemptsRead = 256;  // as many as the library keeps

}  // namespace

PyObject* set_reconnect(PyObject*, PyObject* args) {
    short handle = 0;
    int enable = 0;
    int firstDelayMs = 0;
    double growth = 0;
    int maxDelayMs = 0;
    // "p" takes the truth value of any object as `enable`; `growth` is parsed as a double, the two
    // delays as ints.
    if (!PyArg_ParseTuple(args, "hpidi", &handle, &enable, &firstDelayMs, &growth, &maxDelayMs)) return nullptr;
    return PyLong_FromLong(rs_set_reconnect(static_cast<RSHD>(handle), enable, firstDelayMs, growth, maxDelayMs));
}

PyObject* connection_state(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) return nullptr;
    int state = RS_CONNECTION_DOWN;
    const int code = rs_get_connection_state(static_cast<RSHD>(handle), &state);
    // `state` starts as RS_CONNECTION_DOWN, but it is returned only when the code is 0.
    return code == 0 ? Py_BuildValue("(ii)", code, state) : Py_BuildValue("(iO)", code, Py_None);
}

PyObject* wait_connected(PyObject*, PyObject* args) {
    short handle = 0;
    int timeoutMs = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &timeoutMs)) return nullptr;
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = rs_wait_connected(static_cast<RSHD>(handle), timeoutMs);
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(code);
}

PyObject* reconnect_attempts(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) return nullptr;
    std::vector<RS_RECONNECT_ATTEMPT> attempts(kAttemptsRead);
    int count = 0;
    const int code = rs_get_reconnect_attempts(static_cast<RSHD>(handle), attempts.data(), kAttemptsRead, &count);
    if (code != 0) return Py_BuildValue("(iO)", code, Py_None);
    // The list is sized by the count the library reported, so no recorded attempts gives an empty
    // list.
    PyObject* list = PyList_New(count);
    if (list == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        PyObject* entry = Py_BuildValue("(iii)", attempts[i].number, attempts[i].delay_ms, attempts[i].result);
        if (entry == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, entry);
    }
    return Py_BuildValue("(iN)", code, list);
}

}  // namespace vv7py
