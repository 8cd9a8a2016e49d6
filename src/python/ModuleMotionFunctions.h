#pragma once

// The module's functions for the motion profile, relative offsets, blocking moves, offline tracks, CAN bus and identification.

#include "python/PyCApi.h"

namespace vv7py {

PyObject* py_set_relative_offset_on_base(PyObject* self, PyObject* args);
PyObject* py_set_relative_offset_on_user(PyObject* self, PyObject* args);
PyObject* py_move_rotate(PyObject* self, PyObject* args);
PyObject* py_append_offline_track_waypoint(PyObject* self, PyObject* args);
PyObject* py_append_offline_track_file(PyObject* self, PyObject* args);
PyObject* py_startup_excit_traj_track(PyObject* self, PyObject* args);
PyObject* py_get_dynidentify_results(PyObject* self, PyObject* args);
PyObject* py_move_joint(PyObject* self, PyObject* args);
PyObject* py_move_line(PyObject* self, PyObject* args);

}  // namespace vv7py
