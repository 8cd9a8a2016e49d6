#pragma once

// The module's functions for forward and inverse kinematics, frame conversions, orientation forms.

#include "python/PyCApi.h"

namespace vv7py {

PyObject* py_forward_kin(PyObject* self, PyObject* args);
PyObject* py_inverse_kin(PyObject* self, PyObject* args);
PyObject* py_rpy_to_quaternion(PyObject* self, PyObject* args);
PyObject* py_quaternion_to_rpy(PyObject* self, PyObject* args);
PyObject* py_base_to_user(PyObject* self, PyObject* args);
PyObject* py_user_to_base(PyObject* self, PyObject* args);
PyObject* py_base_to_base_additional_tool(PyObject* self, PyObject* args);

}  // namespace vv7py
