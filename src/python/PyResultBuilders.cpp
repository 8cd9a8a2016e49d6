/*
 * Builds the Python values the module returns from the library's records. Fixed-size arrays become
 * float lists through buildFloatList, groups of named values become dicts through buildDict, and
 * fixed-size text fields become str through boundedString. Inner values are built inline as
 * arguments, so a failed inner build arrives as null. buildDict then returns null while still
 * releasing every other value.
 */
#include "python/PyResultBuilders.h"

#include <cstring>
#include <string>

namespace vv7py {

namespace {

// One (key, new value) pair for buildDict; the value reference is consumed.
struct DictItem {
    const char* key;
    PyObject* value;
};

// Fills a new dict in the order given. Every value reference is consumed,
// including on failure, so callers can build values inline.
template <size_t N>
PyObject* buildDict(const DictItem (&items)[N]) {
    PyObject* dict = PyDict_New();
    bool ok = dict != nullptr;
    for (const DictItem& item : items) {
        // After the first failure no more items are set, but the loop goes on so every remaining
        // value is still released; a null value from a failed inline build counts as a failure.
        if (ok && (item.value == nullptr || PyDict_SetItemString(dict, item.key, item.value) != 0)) {
            ok = false;
        }
        Py_XDECREF(item.value);
    }
    if (!ok) {
        Py_XDECREF(dict);
        return nullptr;
    }
    return dict;
}

// Text of a fixed-size record field, which may lack its terminator.
PyObject* boundedString(const char* text, size_t capacity) {
    // strnlen stops at capacity, so a 16-byte field with no terminator yields at most 16 bytes of
    // text; invalid UTF-8 becomes U+FFFD instead of raising an error.
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strnlen(text, capacity)), "replace");
}

}  // namespace

PyObject* buildFloatList(const double* values, Py_ssize_t count) {
    // A count of 0 gives an empty list; values must hold at least count doubles.
    PyObject* list = PyList_New(count);
    if (list == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyFloat_FromDouble(values[i]);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, item);  // steals the reference
    }
    return list;
}

PyObject* buildWaypointDict(const wayPoint_S& waypoint) {
    // The orientation goes out as w, x, y, z, whatever the record's field order.
    const double ori[4] = {waypoint.orientation.w, waypoint.orientation.x, waypoint.orientation.y,
                           waypoint.orientation.z};
    const double pos[3] = {waypoint.cartPos.x, waypoint.cartPos.y, waypoint.cartPos.z};
    return buildDict({{"joint", buildFloatList(waypoint.jointpos, 6)},
                      {"ori", buildFloatList(ori, 4)},
                      {"pos", buildFloatList(pos, 3)}});
}

PyObject* buildPoseDict(const Pos& pos, const Ori& ori) {
    const double oriValues[4] = {ori.w, ori.x, ori.y, ori.z};
    const double posValues[3] = {pos.x, pos.y, pos.z};
    return buildDict({{"ori", buildFloatList(oriValues, 4)}, {"pos", buildFloatList(posValues, 3)}});
}

PyObject* buildJointStatusDict(const JointStatus* joints) {
    PyObject* dict = PyDict_New();
    if (dict == nullptr) {
        return nullptr;
    }
    // joints must point to at least six entries; their keys are joint1 to joint6.
    for (int i = 0; i < 6; ++i) {
        PyObject* joint = buildDict({{"current", PyLong_FromLong(joints[i].jointCurrentI)},
                                     {"voltage", PyFloat_FromDouble(joints[i].jointCurVol)},
                                     {"temperature", PyFloat_FromDouble(joints[i].jointCurTemp)}});
        const std::string key = "joint" + std::to_string(i + 1);
        // PyDict_SetItemString does not steal, so the dict takes its own reference and ours is
        // dropped on the next line whether or not storing worked.
        const bool stored = joint != nullptr && PyDict_SetItemString(dict, key.c_str(), joint) == 0;
        Py_XDECREF(joint);
        if (!stored) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

PyObject* buildToolDynamicsDict(const ToolDynamicsParam& tool) {
    const double position[3] = {tool.positionX, tool.positionY, tool.positionZ};
    const ToolInertia& in = tool.toolInertia;
    const double inertia[6] = {in.xx, in.xy, in.xz, in.yy, in.yz, in.zz};
    return buildDict({{"position", buildFloatList(position, 3)},
                      {"payload", PyFloat_FromDouble(tool.payload)},
                      {"inertia", buildFloatList(inertia, 6)}});
}

PyObject* buildIoConfigList(const std::vector<RobotIoDesc>& entries) {
    // An empty vector gives an empty list.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(entries.size()));
    if (list == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const RobotIoDesc& entry = entries[i];
        // Text fields are bounded by their array size through sizeof, so a name that fills its
        // whole array still decodes.
        PyObject* item = buildDict({{"id", boundedString(entry.ioId, sizeof(entry.ioId))},
                                    {"name", boundedString(entry.ioName, sizeof(entry.ioName))},
                                    {"addr", PyLong_FromLong(entry.ioAddr)},
                                    {"type", PyLong_FromLong(entry.ioType)},
                                    {"value", PyFloat_FromDouble(entry.ioValue)}});
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// The content is decoded with its exact length, so embedded NUL bytes are kept and bad UTF-8 is
// replaced.
PyObject* buildEventDict(int type, int code, const std::string& content) {
    return buildDict({{"type", PyLong_FromLong(type)},
                      {"code", PyLong_FromLong(code)},
                      {"content", PyUnicode_DecodeUTF8(content.data(), static_cast<Py_ssize_t>(content.size()),
                                                       "replace")}});
}

}  // namespace vv7py
