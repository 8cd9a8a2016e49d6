#pragma once

#include "python/PyCApi.h"

namespace vv7py {

// Adds the push subscriptions of `_native_results` (push_subscribe, push_take,
// push_unsubscribe) to the module; -1 with an exception set on failure.
int addPushQueue(PyObject* module);

}  // namespace vv7py
