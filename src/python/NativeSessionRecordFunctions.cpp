/*
 * Exposes the library's session recording to Python. Each wrapper parses its arguments, calls the
 * matching rs_session_record_* function and returns the library's integer code. Start and stop run
 * outside the interpreter lock, so other Python threads keep going while they wait.
 */
#include "python/NativeSessionRecordFunctions.h"

namespace vv7py {

PyObject* session_record_start(PyObject*, PyObject* args) {
    short handle = 0;
    const char* path = nullptr;
    PyObject* maxFileBytes = nullptr;
    int maxFiles = 0;
    // The handle must fit a C short; a larger int fails here with OverflowError.
    if (!PyArg_ParseTuple(args, "hsOi", &handle, &path, &maxFileBytes, &maxFiles)) return nullptr;
    // Not "K": it would take a negative number modulo 2^64 instead of refusing it.
    const unsigned long long bytes = PyLong_AsUnsignedLongLong(maxFileBytes);
    // Catches both a non-integer (TypeError) and a negative or too-large value (OverflowError).
    if (PyErr_Occurred()) return nullptr;
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = rs_session_record_start(static_cast<RSHD>(handle), path, bytes, maxFiles);
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(code);
}

PyObject* session_record_stop(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) return nullptr;
    int code = 0;
    // Waits for the writer to write what is queued.
    Py_BEGIN_ALLOW_THREADS
    code = rs_session_record_stop(static_cast<RSHD>(handle));
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(code);
}

PyObject* session_record_stats(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) return nullptr;
    RS_SESSION_RECORD_STATS stats{};
    const int code = rs_session_record_get_stats(static_cast<RSHD>(handle), &stats);
    // The stats fields are read only on code 0; otherwise the second item is None.
    if (code != 0) return Py_BuildValue("(iO)", code, Py_None);
    return Py_BuildValue("(i(NKKKKK))", code, PyBool_FromLong(stats.recording), stats.frames, stats.bytes,
                         stats.dropped, stats.files_rotated, stats.write_failures);
}

}  // namespace vv7py
