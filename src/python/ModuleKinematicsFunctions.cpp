// The module's functions for forward and inverse kinematics, frame conversions, orientation forms.

#include "python/ModuleKinematicsFunctions.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "python/ModuleCallShapes.h"
#include "python/ModuleParameterAdapters.h"
#include "python/RobotEventBridge.h"

namespace vv7py {

// ---- Kinematics and frames -------------------------------------------------------

PyObject* py_forward_kin(PyObject*, PyObject* args) {
    short handle = 0;
    JointParam joints{};
    // j aliases the record's jointPos array, so the six parsed doubles land directly in the record
    // passed to rs_forward_kin.
    double* j = joints.jointPos;
    if (!PyArg_ParseTuple(args, "h(dddddd)", &handle, &j[0], &j[1], &j[2], &j[3], &j[4], &j[5])) {
        return parametersError();
    }
    wayPoint_S waypoint{};
    // Runs with the interpreter lock held, since the call only computes. A nonzero library result
    // ends the same way as a bad argument: "parameters error" is logged, any pending exception
    // cleared, and None returned.
    if (rs_forward_kin(toHandle(handle), &joints, &waypoint) != 0) {
        return parametersError();
    }
    return buildWaypointDict(waypoint);
}

// The first six doubles go to rs_inverse_kin as its joint array, next to the target position and
// an orientation read in w, x, y, z order. As in forward kinematics, a library failure is reported
// as a parameters error.
PyObject* py_inverse_kin(PyObject*, PyObject* args) {
    short handle = 0;
    double j[6];
    Pos pos{};
    Ori ori{};
    if (!PyArg_ParseTuple(args, "h(dddddd)(ddd)(dddd)", &handle, &j[0], &j[1], &j[2], &j[3], &j[4], &j[5], &pos.x,
                          &pos.y, &pos.z, &ori.w, &ori.x, &ori.y, &ori.z)) {
        return parametersError();
    }
    wayPoint_S waypoint{};
    if (rs_inverse_kin(toHandle(handle), j, &pos, &ori, &waypoint) != 0) {
        return parametersError();
    }
    return buildWaypointDict(waypoint);
}

// Chooses the library conversion at compile time. Only the two user-frame kinds take a frame dict,
// so their argument tuple has one more dict than the additional-tool kind.
enum class FrameConversion { BaseToUser, UserToBase, BaseToBaseAdditionalTool };

template <FrameConversion Kind>
PyObject* frameConversion(PyObject*, PyObject* args) {
    constexpr bool kWithFrame = Kind != FrameConversion::BaseToBaseAdditionalTool;
    short handle = 0;
    Pos pos{};
    Ori ori{};
    PyObject* frameDict = nullptr;
    PyObject* toolDict = nullptr;
    // In the additional-tool form frameDict stays null and is never read, because the check below
    // skips the frame conversion when kWithFrame is false.
    const bool parsed = kWithFrame ? PyArg_ParseTuple(args, "h(ddd)(dddd)O!O!", &handle, &pos.x, &pos.y, &pos.z,
                                                      &ori.w, &ori.x, &ori.y, &ori.z, &PyDict_Type, &frameDict,
                                                      &PyDict_Type, &toolDict)
                                   : PyArg_ParseTuple(args, "h(ddd)(dddd)O!", &handle, &pos.x, &pos.y, &pos.z,
                                                      &ori.w, &ori.x, &ori.y, &ori.z, &PyDict_Type, &toolDict);
    CoordCalibrateByJointAngleAndTool frame{};
    ToolInEndDesc tool{};
    // The dicts are converted only after a successful parse. A dict the parsers reject is logged
    // as a parameters error, while a failing conversion further down logs its own line.
    if (!parsed || (kWithFrame && !parseCoordCalibrateParam(frameDict, frame)) || !parseToolDescParam(toolDict, tool)) {
        return parametersError();
    }
    Pos outPos{};
    Ori outOri{};
    int result = 0;
    const char* failureLine = nullptr;
    // Only base-to-user forces the frame type over whatever the dict held; user-to-base passes the
    // parsed frame on unchanged.
    if constexpr (Kind == FrameConversion::BaseToUser) {
        frame.coordType = 2;  // WorldCoordinate
        result = rs_base_to_user(toHandle(handle), &pos, &ori, &frame, &tool, &outPos, &outOri);
        failureLine = "base to user failed";
    } else if constexpr (Kind == FrameConversion::UserToBase) {
        result = rs_user_to_base(toHandle(handle), &pos, &ori, &frame, &tool, &outPos, &outOri);
        failureLine = "user to base failed";
    } else {
        result = rs_base_to_base_additional_tool(toHandle(handle), &pos, &ori, &tool, &outPos, &outOri);
        failureLine = "base to base failed!";
    }
    if (result != 0) {
        return failWith(failureLine);
    }
    return buildPoseDict(outPos, outOri);
}

PyObject* py_rpy_to_quaternion(PyObject*, PyObject* args) {
    short handle = 0;
    Rpy rpy{};
    if (!PyArg_ParseTuple(args, "h(ddd)", &handle, &rpy.rx, &rpy.ry, &rpy.rz)) {
        return parametersError();
    }
    Ori ori{};
    if (rs_rpy_to_quaternion(toHandle(handle), &rpy, &ori) != 0) {
        return failWith("rpy to quaternion failed!");
    }
    // Returned as a plain list in w, x, y, z order, the same order in which quaternion tuples are
    // read elsewhere in this file.
    const double values[4] = {ori.w, ori.x, ori.y, ori.z};
    return buildFloatList(values, 4);
}

PyObject* py_quaternion_to_rpy(PyObject*, PyObject* args) {
    short handle = 0;
    Ori ori{};
    if (!PyArg_ParseTuple(args, "h(dddd)", &handle, &ori.w, &ori.x, &ori.y, &ori.z)) {
        return parametersError();
    }
    Rpy rpy{};
    if (rs_quaternion_to_rpy(toHandle(handle), &ori, &rpy) != 0) {
        return failWith("quaternion to rpy failed!");
    }
    const double values[3] = {rpy.rx, rpy.ry, rpy.rz};
    return buildFloatList(values, 3);
}

PyObject* py_base_to_user(PyObject* self, PyObject* args) {
    return frameConversion<FrameConversion::BaseToUser>(self, args);
}
PyObject* py_user_to_base(PyObject* self, PyObject* args) {
    return frameConversion<FrameConversion::UserToBase>(self, args);
}
PyObject* py_base_to_base_additional_tool(PyObject* self, PyObject* args) {
    return frameConversion<FrameConversion::BaseToBaseAdditionalTool>(self, args);
}

}  // namespace vv7py
