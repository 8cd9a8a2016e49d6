#pragma once

#include "python/PyCApi.h"

namespace vv7py {

// Adds the readers' helpers of `_native_results` (decoding a recorded frame the
// controller sent, the command codes' names) to the module; -1 with an exception
// set on failure.
int addFrameDecode(PyObject* module);

}  // namespace vv7py
