#pragma once

// The module's functions for tool parameters, start-up, robot state and I/O.

#include "python/PyCApi.h"

namespace vv7py {

PyObject* py_robot_startup(PyObject* self, PyObject* args);
PyObject* py_set_collision_class(PyObject* self, PyObject* args);
PyObject* py_get_board_io_config(PyObject* self, PyObject* args);
PyObject* py_set_board_io_status(PyObject* self, PyObject* args);
PyObject* py_get_board_io_status(PyObject* self, PyObject* args);
PyObject* py_set_tool_io_type(PyObject* self, PyObject* args);
PyObject* py_get_tool_io_status(PyObject* self, PyObject* args);
PyObject* py_set_tool_do_status(PyObject* self, PyObject* args);

}  // namespace vv7py
