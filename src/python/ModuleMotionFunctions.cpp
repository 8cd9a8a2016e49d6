// The module's functions for the motion profile, relative offsets, blocking moves, offline tracks, CAN bus and identification.

#include "python/ModuleMotionFunctions.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "python/ModuleCallShapes.h"
#include "python/ModuleParameterAdapters.h"
#include "python/RobotEventBridge.h"

namespace vv7py {

// ---- Motion profile and moves ---------------------------------------------------

// "h(fff)(dddd)" plus an optional frame dict -> the offset record (and frame).
bool parseRelativeOffset(PyObject* args, bool withFrame, short& handle, MoveRelative& offset,
                         CoordCalibrateByJointAngleAndTool& frame) {
    // The position is parsed as three floats ("f") to match the record's relativePosition array,
    // and the orientation as four doubles. The frame is written only when withFrame is true.
    float position[3] = {0, 0, 0};
    double ori[4] = {0, 0, 0, 0};
    PyObject* frameDict = nullptr;
    const bool parsed =
        withFrame ? PyArg_ParseTuple(args, "h(fff)(dddd)O!", &handle, &position[0], &position[1], &position[2],
                                     &ori[0], &ori[1], &ori[2], &ori[3], &PyDict_Type, &frameDict)
                  : PyArg_ParseTuple(args, "h(fff)(dddd)", &handle, &position[0], &position[1], &position[2],
                                     &ori[0], &ori[1], &ori[2], &ori[3]);
    if (!parsed || (withFrame && !parseCoordCalibrateParam(frameDict, frame))) {
        return false;
    }
    // Marks the offset as enabled; the rest of the record keeps the value-initialized state the
    // caller gave it.
    offset.ena = true;
    std::copy(position, position + 3, offset.relativePosition);
    offset.relativeOri = Ori{ori[0], ori[1], ori[2], ori[3]};
    return true;
}

PyObject* py_set_relative_offset_on_base(PyObject*, PyObject* args) {
    short handle = 0;
    MoveRelative offset{};
    // Needed only to satisfy the shared parser's signature; the base variant never reads it.
    CoordCalibrateByJointAngleAndTool unused{};
    if (!parseRelativeOffset(args, false, handle, offset, unused)) {
        return parametersError();
    }
    return intResult(rs_set_relative_offset_on_base(toHandle(handle), &offset));
}

PyObject* py_set_relative_offset_on_user(PyObject*, PyObject* args) {
    short handle = 0;
    MoveRelative offset{};
    CoordCalibrateByJointAngleAndTool frame{};
    if (!parseRelativeOffset(args, true, handle, offset, frame)) {
        return parametersError();
    }
    return intResult(rs_set_relative_offset_on_user(toHandle(handle), &offset, &frame));
}

// True when the text of the argument tuple ends in ", <letters>)", which is how a
// trailing True or False prints (and an int flag does not). Equivalent to a full
// match of the ECMAScript pattern ".*,\s[A-Za-z]+\)" without its recursion cost.
bool endsWithBareWordArgument(const std::string& text) {
    // At least four characters are needed, as in ", T)" for a one-letter word, with a closing
    // parenthesis last.
    if (text.size() < 4 || text.back() != ')') {
        return false;
    }
    // Walks left from the closing parenthesis over ASCII letters. For "(1, (0.0, ...), True)" it
    // stops at the T. For "(1, (0.0, ...), 1)" it does not move, which the next check rejects.
    size_t wordStart = text.size() - 1;
    while (wordStart > 0 && ((text[wordStart - 1] >= 'A' && text[wordStart - 1] <= 'Z') ||
                             (text[wordStart - 1] >= 'a' && text[wordStart - 1] <= 'z'))) {
        --wordStart;
    }
    // No letters, or too few characters left for the comma and space, means no match. Requiring
    // wordStart >= 2 also keeps the two lookbacks below in range.
    if (wordStart == text.size() - 1 || wordStart < 2) {
        return false;
    }
    // The character before the word must be \s (a space, or tab through carriage return), and the
    // one before that a comma. find_first_of returns npos when there is no line break, which
    // passes; a break is only accepted at or after the comma.
    const char space = text[wordStart - 1];
    if (text[wordStart - 2] != ',' || !(space == ' ' || (space >= '\t' && space <= '\r'))) {
        return false;
    }
    // "." matches anything but a line terminator.
    return text.find_first_of("\n\r") >= wordStart - 2;
}

// Both moves share one shape: an optional trailing flag chooses between a non-blocking call and a
// blocking one that signals can interrupt.
template <int (*Move)(RSHD, double*, bool)>
PyObject* blockingFlagMove(PyObject*, PyObject* args) {
    // The printed text of the tuple decides which parse format applies. If printing or the UTF-8
    // conversion fails, the flag counts as absent.
    PyObject* printed = PyObject_Str(args);
    const char* utf8 = printed != nullptr ? PyUnicode_AsUTF8(printed) : nullptr;
    const bool withFlag = utf8 != nullptr && endsWithBareWordArgument(utf8);
    Py_XDECREF(printed);
    short handle = 0;
    double joints[6];
    int flag = 1;
    // With the flag present, "i" accepts a bool because bool subclasses int: True parses as 1 and
    // False as 0. Without it, flag keeps its default of 1, so a call with only a handle and joints
    // blocks.
    const bool parsed =
        withFlag ? PyArg_ParseTuple(args, "h(dddddd)i", &handle, &joints[0], &joints[1], &joints[2], &joints[3],
                                    &joints[4], &joints[5], &flag)
                 : PyArg_ParseTuple(args, "h(dddddd)", &handle, &joints[0], &joints[1], &joints[2], &joints[3],
                                    &joints[4], &joints[5]);
    if (!parsed) {
        return parametersError();
    }
    // A flag of 0 or less sends the move with blocking false. The interpreter lock is released,
    // but no signal watch runs.
    if (flag <= 0) {
        return intResult(callLibrary<Wait::Controller>([&] { return Move(toHandle(handle), joints, false); }));
    }
    // The blocking path copies the joints into the closure, because the interruptible call must
    // own everything it uses.
    std::array<double, 6> target;
    std::copy(joints, joints + 6, target.begin());
    return intResultOf<Wait::Move>(toHandle(handle),
                                   [h = toHandle(handle), target]() mutable { return Move(h, target.data(), true); });
}

PyObject* py_move_rotate(PyObject*, PyObject* args) {
    short handle = 0;
    PyObject* frameDict = nullptr;
    double axis[3];
    double angle = 0;
    if (!PyArg_ParseTuple(args, "hO!(ddd)d", &handle, &PyDict_Type, &frameDict, &axis[0], &axis[1], &axis[2],
                          &angle)) {
        return parametersError();
    }
    CoordCalibrateByJointAngleAndTool frame{};
    // A frame dict that fails conversion logs a line specific to this function rather than the
    // generic one. Frame, axis and angle are then copied into the closure for the same ownership
    // reason as the blocking moves.
    if (!parseCoordCalibrateParam(frameDict, frame)) {
        return failWith("move rotate parameters error!");
    }
    std::array<double, 3> rotationAxis{axis[0], axis[1], axis[2]};
    return intResultOf<Wait::Move>(toHandle(handle), [h = toHandle(handle), frame, rotationAxis, angle] {
        return rs_move_rotate(h, &frame, rotationAxis.data(), angle, true);
    });
}

// ---- Offline tracks, CAN bus and identification ------------------------------------

PyObject* py_append_offline_track_waypoint(PyObject*, PyObject* args) {
    short handle = 0;
    PyObject* tuple = nullptr;
    std::vector<JointParam> points;
    // The lambda below captures points by reference. That is enough here, because callLibrary
    // returns only after the call has finished.
    if (!PyArg_ParseTuple(args, "hO!", &handle, &PyTuple_Type, &tuple) || !parseOfflineTrackWaypoints(tuple, points)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>([&] {
        return rs_append_offline_track_waypoint(toHandle(handle), points.data(), static_cast<int>(points.size()));
    }));
}

PyObject* py_append_offline_track_file(PyObject*, PyObject* args) {
    short handle = 0;
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "hs", &handle, &path)) {
        return parametersError();
    }
    return intResult(
        callLibrary<Wait::Controller>([&] { return rs_append_offline_track_file(toHandle(handle), path); }));
}

PyObject* py_startup_excit_traj_track(PyObject*, PyObject* args) {
    short handle = 0;
    const char* file = nullptr;
    int type = 0;
    int subtype = 0;
    if (!PyArg_ParseTuple(args, "hsii", &handle, &file, &type, &subtype)) {
        return parametersError();
    }
    // Both values are narrowed to char, so values outside its range do not survive: 300 arrives as
    // 44.
    const char type8 = static_cast<char>(type);
    const char subtype8 = static_cast<char>(subtype);
    // The path is copied into a std::string, because file points into the argument tuple's string
    // and the move call must own its data.
    return intResultOf<Wait::Move>(toHandle(handle), [h = toHandle(handle), path = std::string(file), type8, subtype8] {
        return rs_startup_excit_traj_track(h, path.c_str(), type8, subtype8);
    });
}

PyObject* py_get_dynidentify_results(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    std::vector<int> results;
    // Any nonzero library result gives None, with no log line.
    if (callLibrary<Wait::Controller>([&] { return rs_get_dynidentify_results(toHandle(handle), &results); })) {
        Py_RETURN_NONE;
    }
    // If PyList_New fails, the loop is skipped and null is returned with its exception set. If an
    // item fails, the partly filled list is released and null returned. PyList_SET_ITEM takes over
    // each item's reference.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(results.size()));
    for (size_t i = 0; list != nullptr && i < results.size(); ++i) {
        PyObject* item = PyLong_FromLong(results[i]);
        if (item == nullptr) {
            Py_CLEAR(list);
            break;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// Each move is one instance of the shared blocking-flag shape, differing only in the library call.
PyObject* py_move_joint(PyObject* self, PyObject* args) { return blockingFlagMove<rs_move_joint>(self, args); }
PyObject* py_move_line(PyObject* self, PyObject* args) { return blockingFlagMove<rs_move_line>(self, args); }

}  // namespace vv7py
