/*
 * Declares the three session-recording wrappers, which take positional arguments only
 * (METH_VARARGS), and a macro holding their method-table entries.
 */
#pragma once

// The session-recording functions of the private module `_native_results`;
// VV7_NATIVE_SESSION_RECORD_METHODS adds them to its table.

#include "python/PyCApi.h"

namespace vv7py {

PyObject* session_record_start(PyObject* self, PyObject* args);
PyObject* session_record_stop(PyObject* self, PyObject* args);
PyObject* session_record_stats(PyObject* self, PyObject* args);

}  // namespace vv7py

// Expands to three PyMethodDef initialisers, each with its trailing comma, so it can sit among
// other entries of a method table and must come before that table's null sentinel.
#define VV7_NATIVE_SESSION_RECORD_METHODS                                                                     \
    {"session_record_start", vv7py::session_record_start, METH_VARARGS,                                       \
     "session_record_start(handle, path, max_file_bytes, max_files) -> code: records the robot's connection."}, \
    {"session_record_stop", vv7py::session_record_stop, METH_VARARGS,                                         \
     "session_record_stop(handle) -> code: ends the recording, writing what is queued."},                     \
    {"session_record_stats", vv7py::session_record_stats, METH_VARARGS,                                       \
     "(code, (recording, frames, bytes, dropped, files_rotated, write_failures))."},
