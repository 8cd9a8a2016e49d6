// The module's functions for tool parameters, start-up, robot state and I/O.

#include "python/ModuleStateAndIoFunctions.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "python/ModuleCallShapes.h"
#include "python/ModuleParameterAdapters.h"
#include "python/RobotEventBridge.h"

namespace vv7py {

// ---- Tool parameters, start-up and robot state -----------------------------------

PyObject* py_robot_startup(PyObject*, PyObject* args) {
    short handle = 0;
    int collisionClass = 0;
    PyObject* toolDict = nullptr;
    ToolDynamicsParam tool{};
    if (!PyArg_ParseTuple(args, "hiO!", &handle, &collisionClass, &PyDict_Type, &toolDict) ||
        !parseToolDynamicsParam(toolDict, tool)) {
        return parametersError();
    }
    // The collision class is narrowed to unsigned char, so 258 arrives as 2.
    const auto class8 = static_cast<unsigned char>(collisionClass);
    // The tool record and the class are copied into the closure, because a start-up interrupted by
    // a signal keeps running after this frame returns. The service state it fills is local to the
    // call and discarded.
    const std::optional<int> result = callInterruptible<Wait::Completion>(toHandle(handle), [h = toHandle(handle), tool, class8] {
        ROBOT_SERVICE_STATE state{};
        return rs_robot_startup(h, &tool, class8, true /*read pose*/, false /*static collision*/,
                                6000 /*max acceleration*/, &state);
    });
    // There are three outcomes. No value means a signal handler raised, and its exception
    // propagates. A nonzero library result gives None. Success gives 0.
    if (!result) {
        return nullptr;
    }
    if (*result != 0) {
        Py_RETURN_NONE;
    }
    return intResult(0);
}

PyObject* py_set_collision_class(PyObject*, PyObject* args) {
    short handle = 0;
    int collisionClass = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &collisionClass)) {
        return parametersError();
    }
    if (callLibrary<Wait::Controller>([&] { return rs_set_collision_class(toHandle(handle), collisionClass); }) !=
        0) {
        Py_RETURN_NONE;
    }
    // On success the function returns the class that was set, not 0.
    return intResult(collisionClass);
}

// ---- I/O -------------------------------------------------------------------------

PyObject* py_get_board_io_config(PyObject*, PyObject* args) {
    short handle = 0;
    int type = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &type)) {
        return parametersError();
    }
    // The type is checked against 0..7 before the cast to RobotIoType. An out-of-range value logs
    // its own line and gives None.
    if (type < 0 || type > 7) {
        return failWith("io type parameters error!");
    }
    std::vector<RobotIoDesc> entries;
    const int result = callLibrary<Wait::Controller>(
        [&] { return rs_get_board_io_config(toHandle(handle), static_cast<RobotIoType>(type), &entries); });
    // An empty entry list counts as a failure too, even when the library returned 0.
    if (result != 0 || entries.empty()) {
        return failWith("rs_get_board_io_config failed!");
    }
    return buildIoConfigList(entries);
}

PyObject* py_set_board_io_status(PyObject*, PyObject* args) {
    short handle = 0;
    int type = 0;
    const char* name = nullptr;
    double value = 0;
    if (!PyArg_ParseTuple(args, "hisd", &handle, &type, &name, &value)) {
        return parametersError();
    }
    // Capturing by reference is enough here, because callLibrary returns only after the call ends,
    // while the argument tuple still owns name.
    return intResult(callLibrary<Wait::Controller>([&] {
        return rs_set_board_io_status_by_name(toHandle(handle), static_cast<RobotIoType>(type), name, value);
    }));
}

PyObject* py_get_board_io_status(PyObject*, PyObject* args) {
    short handle = 0;
    int type = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "his", &handle, &type, &name)) {
        return parametersError();
    }
    double value = 0;
    // A failed read yields None with no log line, unlike the config getter above.
    if (callLibrary<Wait::Controller>([&] {
            return rs_get_board_io_status_by_name(toHandle(handle), static_cast<RobotIoType>(type), name, &value);
        }) != 0) {
        Py_RETURN_NONE;
    }
    return PyFloat_FromDouble(value);
}

PyObject* py_set_tool_io_type(PyObject*, PyObject* args) {
    short handle = 0;
    int address = 0;
    int type = 0;
    if (!PyArg_ParseTuple(args, "hii", &handle, &address, &type)) {
        return parametersError();
    }
    // Address and type are cast to their enums without a range check; only the library judges
    // them.
    return intResult(callLibrary<Wait::Controller>([&] {
        return rs_set_tool_io_type(toHandle(handle), static_cast<ToolDigitalIOAddr>(address),
                                   static_cast<ToolIOType>(type));
    }));
}

PyObject* py_get_tool_io_status(PyObject*, PyObject* args) {
    short handle = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "hs", &handle, &name)) {
        return parametersError();
    }
    double value = 0;
    if (callLibrary<Wait::Controller>([&] { return rs_get_tool_io_status(toHandle(handle), name, &value); }) != 0) {
        Py_RETURN_NONE;
    }
    return PyFloat_FromDouble(value);
}

PyObject* py_set_tool_do_status(PyObject*, PyObject* args) {
    short handle = 0;
    const char* name = nullptr;
    int status = 0;
    if (!PyArg_ParseTuple(args, "hsi", &handle, &name, &status)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>(
        [&] { return rs_set_tool_do_status(toHandle(handle), name, static_cast<IO_STATUS>(status)); }));
}

}  // namespace vv7py
