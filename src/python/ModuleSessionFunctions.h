#pragma once

// The module's functions for lifecycle, contexts, log-in and the robot-event callback.

#include "python/PyCApi.h"

namespace vv7py {

PyObject* py_initialize(PyObject* self, PyObject* args);
PyObject* py_uninitialize(PyObject* self, PyObject* args);
PyObject* py_create_context(PyObject* self, PyObject* args);
PyObject* py_destory_context(PyObject* self, PyObject* args);
PyObject* py_login(PyObject* self, PyObject* args);
PyObject* py_set_robot_event_callback(PyObject* self, PyObject* args);

}  // namespace vv7py
