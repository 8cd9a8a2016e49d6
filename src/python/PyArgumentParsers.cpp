/*
 * Converts the dicts, tuples and lists passed to the module into the library's records. Each
 * public parser looks up keys through DictValue and turns numbers into C values through readInt
 * and readNumberSequence. On the first missing or bad value it logs one message through fail and
 * returns false. The helpers clear any Python error they cause, so no exception is left pending,
 * but a record may already be partly filled when a parser fails.
 */
#include "python/PyArgumentParsers.h"

namespace vv7py {

namespace {

// Lists are accepted as well as tuples: they print and index the same way.
bool isNumberSequence(PyObject* object) { return PyTuple_Check(object) || PyList_Check(object); }

// Takes Python ints only, so a float such as 1.0 fails PyLong_Check, and keeps the value inside
// [minimum, maximum]. For example, calibrate_method 9 with maximum 8 returns false, and out is
// left unchanged on every failure.
bool readInt(PyObject* object, long minimum, long maximum, int32_t& out) {
    if (!PyLong_Check(object)) {
        return false;
    }
    const long value = PyLong_AsLong(object);
    // -1 is also a valid value, so only a pending error, such as an int beyond a C long, marks
    // failure.
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    if (value < minimum || value > maximum) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// A dict value held by its own reference: converting a value may run Python
// code (__float__) that changes the dict and would free a borrowed one.
class DictValue {
public:
    // A missing key gives null, which the callers test through the conversion operator.
    DictValue(PyObject* dict, const char* key) : m_value(PyDict_GetItemString(dict, key)) { Py_XINCREF(m_value); }
    ~DictValue() { Py_XDECREF(m_value); }
    DictValue(const DictValue&) = delete;
    DictValue& operator=(const DictValue&) = delete;
    operator PyObject*() const { return m_value; }

private:
    PyObject* m_value;
};

// Logs the reason and returns false, so a parser can end with return fail(...).
bool fail(const char* message) {
    moduleLogError(message);
    return false;
}

bool readPos(PyObject* sequence, Pos& pos) {
    double values[3];
    if (!readNumberSequence(sequence, values, 3)) {
        return false;
    }
    pos = Pos{values[0], values[1], values[2]};
    return true;
}

bool readOri(PyObject* sequence, Ori& ori) {
    double values[4];
    if (!readNumberSequence(sequence, values, 4)) {
        return false;
    }
    ori = Ori{values[0], values[1], values[2], values[3]};
    return true;
}

}  // namespace

bool readNumberSequence(PyObject* sequence, double* out, Py_ssize_t count) {
    // Null, an object that is neither tuple nor list, or a wrong length fails before any item is
    // read; for example, a 4-item list where count is 3 returns false.
    if (sequence == nullptr || !isNumberSequence(sequence) || PySequence_Size(sequence) != count) {
        return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        // Bounds-checked and owned: an item's __float__ may shrink a list under us.
        PyObject* item = PySequence_GetItem(sequence, i);
        // PyFloat_AsDouble also accepts ints and objects with __float__; -1.0 is a real value too,
        // so an error is confirmed through PyErr_Occurred.
        const double value = item != nullptr ? PyFloat_AsDouble(item) : -1.0;
        Py_XDECREF(item);
        if (value == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        out[i] = value;
    }
    return true;
}

bool parseCoordCalibrateParam(PyObject* dict, CoordCalibrateByJointAngleAndTool& frame) {
    // Set before the lookups, so this is the value left in the record when coord_type is missing.
    frame.coordType = 2;  // WorldCoordinate until the dict says otherwise
    DictValue coordType(dict, "coord_type");
    if (coordType == nullptr) {
        return fail("no found coord_type param!");
    }
    if (!readInt(coordType, 0, 2, frame.coordType)) {
        return fail("user_coord.method invalid");
    }
    DictValue method(dict, "calibrate_method");
    if (method == nullptr) {
        return fail("no found calibrate_method param!");
    }
    if (!readInt(method, 0, 8, frame.methods)) {
        return fail("user_coord.method invalid");
    }
    DictValue points(dict, "calibrate_points");
    if (points == nullptr || !PyDict_Check(points)) {
        return fail("no found calibrate_points param!");
    }
    // The three calibration points are read in order, each as six joint angles, and reading stops
    // at the first bad one.
    static const char* const kPointKeys[3] = {"point1", "point2", "point3"};
    static const char* const kPointErrors[3] = {"calibrate_points.point1 invalid!",
                                                "calibrate_points.point2 invalid!",
                                                "calibrate_points.point3 invalid!"};
    for (int i = 0; i < 3; ++i) {
        DictValue point(points, kPointKeys[i]);
        if (!readNumberSequence(point, frame.jointPara[i].jointPos, 6)) {
            return fail(kPointErrors[i]);
        }
    }
    DictValue toolDesc(dict, "tool_desc");
    if (toolDesc == nullptr || !PyDict_Check(toolDesc)) {
        return fail("no found tool_desc param!");
    }
    // The controller's tooling reports both halves of the tool under the one "pos" text.
    DictValue toolPos(toolDesc, "pos");
    DictValue toolOri(toolDesc, "ori");
    // Position takes three numbers and orientation four; a missing key reaches readNumberSequence
    // as null and fails there.
    if (!readPos(toolPos, frame.toolDesc.toolInEndPosition) || !readOri(toolOri, frame.toolDesc.toolInEndOrientation)) {
        return fail("calibrate_points.tool_desc.pos invalid!");
    }
    return true;
}

bool parseToolDescParam(PyObject* dict, ToolInEndDesc& tool) {
    DictValue pos(dict, "pos");
    if (pos == nullptr) {
        return fail("no found tool desc pos param!");
    }
    if (!readPos(pos, tool.toolInEndPosition)) {
        return fail("tool desc pos parameters invalid!");
    }
    DictValue ori(dict, "ori");
    if (ori == nullptr) {
        return fail("no found tool desc oir param!");
    }
    if (!readOri(ori, tool.toolInEndOrientation)) {
        return fail("tool desc ori parameters invalid!");
    }
    return true;
}

bool parseToolDynamicsParam(PyObject* dict, ToolDynamicsParam& tool) {
    DictValue payload(dict, "payload");
    if (payload == nullptr) {
        return fail("no found payload param!");
    }
    // An int or anything with __float__ is accepted; -1.0 with a pending error marks a non-number.
    tool.payload = PyFloat_AsDouble(payload);
    if (tool.payload == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return fail("payload parameters invalid!");
    }
    DictValue position(dict, "position");
    if (position == nullptr) {
        return fail("no found tool position param!");
    }
    double xyz[3];
    if (!readNumberSequence(position, xyz, 3)) {
        return fail("tool position parameters invalid!");
    }
    // The position is one sequence in the dict but three separate fields in the record.
    tool.positionX = xyz[0];
    tool.positionY = xyz[1];
    tool.positionZ = xyz[2];
    DictValue inertia(dict, "inertia");
    if (inertia == nullptr) {
        return fail("no found tool inertia param!");
    }
    double values[6];
    if (!readNumberSequence(inertia, values, 6)) {
        return fail("tool inertia parameters invalid!");
    }
    tool.toolInertia = ToolInertia{values[0], values[1], values[2], values[3], values[4], values[5]};
    return true;
}

bool parseOfflineTrackWaypoints(PyObject* tuple, std::vector<JointParam>& points) {
    // For a non-tuple, PyTuple_Size gives -1 with a SystemError set. That case and an empty tuple
    // both end here, with the error cleared and no log line.
    const Py_ssize_t count = PyTuple_Size(tuple);
    if (count <= 0) {
        PyErr_Clear();
        return false;
    }
    // Sized first so each waypoint is parsed in place; on a bad waypoint the vector is emptied, so
    // a failed parse leaves none of this tuple's waypoints behind.
    points.assign(static_cast<size_t>(count), JointParam{});
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (!readNumberSequence(PyTuple_GET_ITEM(tuple, i), points[i].jointPos, 6)) {
            points.clear();
            return fail("offline track waypoint parameters invalid!");
        }
    }
    return true;
}

}  // namespace vv7py
