// The module's functions for lifecycle, contexts, log-in and the robot-event callback.

#include "python/ModuleSessionFunctions.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "python/ModuleCallShapes.h"
#include "python/ModuleParameterAdapters.h"
#include "python/RobotEventBridge.h"

namespace vv7py {

// ---- Lifecycle and session -------------------------------------------------------

PyObject* py_initialize(PyObject*, PyObject*) {
    // Runs with the interpreter lock held. The event bridge starts only after the library has
    // initialized, so a nonzero library result is returned as is and the bridge stays stopped.
    const int result = rs_initialize();
    if (result != 0) {
        return intResult(result);
    }
    return intResult(RobotEventBridge::instance().start());
}

PyObject* py_uninitialize(PyObject*, PyObject*) {
    // Helper threads still waiting on the controller are logged out and joined before the library
    // shuts down. The bridge is stopped and its callbacks dropped only after that.
    InterruptibleCall::endAllAbandoned();
    const int result = callLibrary<Wait::Controller>([] { return rs_uninitialize(); });
    RobotEventBridge::instance().stop();
    RobotEventBridge::instance().forgetCallbacks();
    return intResult(result);
}

PyObject* py_create_context(PyObject*, PyObject*) {
    RSHD handle = 0;
    // A failed creation yields None rather than the library's code.
    if (callLibrary<Wait::Controller>([&] { return rs_create_context(&handle); }) != 0) {
        Py_RETURN_NONE;
    }
    return intResult(handle);
}

PyObject* py_destory_context(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    // Any call still left running on this handle after a signal is ended and joined before its
    // context goes away. The destroy result is not passed on: the caller always gets 0.
    InterruptibleCall::endAbandoned(toHandle(handle));
    callLibrary<Wait::Controller>([&] { return rs_destory_context(toHandle(handle)); });
    return intResult(0);
}

PyObject* py_login(PyObject*, PyObject* args) {
    short handle = 0;
    const char* address = nullptr;
    int port = 0;
    if (!PyArg_ParseTuple(args, "hsi", &handle, &address, &port)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>([&] { return rs_login(toHandle(handle), address, port); }));
}

PyObject* py_set_robot_event_callback(PyObject*, PyObject* args) {
    int handle = 0;
    PyObject* callable = nullptr;
    // The handle is parsed as a full int and cut to its low 16 bits, as the "h" functions see it:
    // 65537 becomes 1. A malformed tuple returns 0 with no exception, but a non-callable second
    // argument raises TypeError.
    if (!PyArg_ParseTuple(args, "iO:setcallback_robot_event", &handle, &callable)) {
        PyErr_Clear();
        return intResult(0);
    }
    if (!PyCallable_Check(callable)) {
        PyErr_SetString(PyExc_TypeError, "parameter must be callable");
        return nullptr;
    }
    return intResult(RobotEventBridge::instance().setCallback(static_cast<RSHD>(handle & 0xFFFF), callable));
}

}  // namespace vv7py
