#pragma once

#include "python/PyCApi.h"

namespace vv7py {

// Adds the status reads of `_native_results` (device information, diagnosis,
// the arm's model) to the module; -1 with an exception set on failure.
int addStatusReads(PyObject* module);

}  // namespace vv7py
