/*
 * Declares four handlers that are defined elsewhere, plus a macro of their method-table entries,
 * all METH_VARARGS, which a module's table splices in.
 */
#pragma once

// The reconnecting functions of the private module `_native_results`, kept in
// a source of their own; VV7_NATIVE_RECONNECT_METHODS adds them to its table.

#include "python/PyCApi.h"

namespace vv7py {

PyObject* set_reconnect(PyObject* self, PyObject* args);
PyObject* connection_state(PyObject* self, PyObject* args);
PyObject* reconnect_attempts(PyObject* self, PyObject* args);
PyObject* wait_connected(PyObject* self, PyObject* args);

}  // namespace vv7py

// Each of the four entries ends in its own comma, so the macro goes inside an array initializer
// ahead of the sentinel, with no comma after it. The names carry vv7py:: so it expands correctly
// outside the namespace.
#define VV7_NATIVE_RECONNECT_METHODS                                                                        \
    {"set_reconnect", vv7py::set_reconnect, METH_VARARGS,                                                   \
     "set_reconnect(handle, enable, first_delay_ms, growth, max_delay_ms) -> code: reconnecting on or off."}, \
    {"connection_state", vv7py::connection_state, METH_VARARGS,                                             \
     "(code, 0 down / 1 up / 2 reconnecting)."},                                                            \
    {"reconnect_attempts", vv7py::reconnect_attempts, METH_VARARGS,                                         \
     "(code, list of (number, delay_ms, result)) of the latest reconnecting attempts."},                     \
    {"wait_connected", vv7py::wait_connected, METH_VARARGS,                                                 \
     "wait_connected(handle, timeout_ms) -> code: 0 once connected, 10004 if not by the deadline."},
