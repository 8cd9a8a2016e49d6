#pragma once

#include "python/PyCApi.h"

namespace vv7py {

// (code, value) of the private native functions: `value` (a new reference or
// null) only for code 0, else None; null when building the value failed.
inline PyObject* outcome(int code, PyObject* value) {
    if (code != 0 || value == nullptr) {
        Py_XDECREF(value);
        if (PyErr_Occurred()) return nullptr;
        return Py_BuildValue("(iO)", code, Py_None);
    }
    return Py_BuildValue("(iN)", code, value);
}

}  // namespace vv7py
