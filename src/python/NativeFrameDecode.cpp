// Recorded frames for vv7.session_file: the controller's payloads decoded by the
// library's codec (Python here has no protocol-buffer runtime of its own).

#include "python/NativeFrameDecode.h"

#include <string>
#include <vector>

#include "python/PyResultBuilders.h"

namespace vv7py {
namespace {

// Event texts of a controller are short; longer ones are cut to this.
constexpr size_t kFrameTextBytes = 64u << 10;

// {"position", "current", "voltage", "temperature"} per joint.
PyObject* buildJointStatusList(const JointStatus* joints) {
    // Frames always carry six joints. PyList_SET_ITEM steals each entry, and Py_DECREF on a
    // half-filled list frees the entries already set, since the empty slots are NULL.
    PyObject* list = PyList_New(6);
    if (list == nullptr) return nullptr;
    for (Py_ssize_t i = 0; i < 6; ++i) {
        const JointStatus& joint = joints[i];
        // "current" goes in as an int through s:i; the other three fields are passed as double for
        // s:d.
        PyObject* entry =
            Py_BuildValue("{s:d,s:i,s:d,s:d}", "position", static_cast<double>(joint.jointPosJ), "current",
                          joint.jointCurrentI, "voltage", static_cast<double>(joint.jointCurVol),
                          "temperature", static_cast<double>(joint.jointCurTemp));
        if (entry == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, entry);
    }
    return list;
}

// Builds one dict per frame, tagged by "kind". The N format steals the helper's new reference, and
// when a helper returns null, Py_BuildValue returns null and leaves the helper's exception set.
PyObject* buildFrame(const RS_RECEIVED_FRAME& frame, const std::string& text) {
    switch (frame.kind) {
        case RS_FRAME_EVENT:
            // Decoding with "replace" turns invalid UTF-8, including a multi-byte sequence cut
            // short at the size limit, into U+FFFD instead of failing.
            return Py_BuildValue(
                "{s:s,s:i,s:i,s:N}", "kind", "event", "type", frame.event_type, "code", frame.event_code,
                "text", PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
        case RS_FRAME_JOINT_STATUS:
            return Py_BuildValue("{s:s,s:N,s:N}", "kind", "joint_status", "joints",
                                 buildFloatList(frame.joints, 6), "joint_status",
                                 buildJointStatusList(frame.joint_status));
        case RS_FRAME_JOINT_ANGLES:
            return Py_BuildValue("{s:s,s:N}", "kind", "joint_angles", "joints",
                                 buildFloatList(frame.joints, 6));
        case RS_FRAME_END_SPEED:
            return Py_BuildValue("{s:s,s:d}", "kind", "end_speed", "end_speed", frame.end_speed);
        case RS_FRAME_PROGRESS:
            return Py_BuildValue("{s:s,s:i}", "kind", "progress", "progress", frame.progress);
        case RS_FRAME_STATUS:
            return Py_BuildValue(
                "{s:s,s:i,s:N}", "kind", "status", "status", frame.status, "text",
                PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
        // A frame kind not handled above decodes to None rather than to an error.
        default:
            Py_RETURN_NONE;
    }
}

// decode_received_frame(code, payload) -> dict or None.
PyObject* decode_received_frame(PyObject*, PyObject* args) {
    int code = 0;
    Py_buffer payload{};
    // "y*" accepts any bytes-like object and fills a Py_buffer. That buffer is released right
    // after decoding, before either return path.
    if (!PyArg_ParseTuple(args, "iy*", &code, &payload)) return nullptr;
    RS_RECEIVED_FRAME frame{};
    // The vector starts zero-filled, so a frame for which the codec writes no text reads back as
    // an empty string.
    std::vector<char> text(kFrameTextBytes);
    const int result = rs_decode_received_frame(code, payload.buf, static_cast<size_t>(payload.len), &frame,
                                                text.data(), text.size());
    PyBuffer_Release(&payload);
    if (result != 0) {
        // A nonzero codec result becomes a ValueError carrying that number.
        PyErr_Format(PyExc_ValueError, "rs_decode_received_frame failed: %d", result);
        return nullptr;
    }
    // The text is copied up to its first NUL byte.
    return buildFrame(frame, std::string(text.data()));
}

// command_names() -> {code: name} of every code the library's table names.
PyObject* command_names(PyObject*, PyObject*) {
    PyObject* names = PyDict_New();
    if (names == nullptr) return nullptr;
    // Every code from 0 to 255 is asked for, and codes with an empty name are left out of the
    // dict.
    for (int code = 0; code < 256; ++code) {
        const char* name = rs_get_command_name(code);
        if (name[0] == '\0') continue;
        PyObject* key = PyLong_FromLong(code);
        PyObject* value = PyUnicode_FromString(name);
        // `failed` gathers the three failure points. PyDict_SetItem keeps references of its own,
        // so key and value are dropped in every case; on failure the partly built dict is dropped
        // too.
        const int failed = key == nullptr || value == nullptr || PyDict_SetItem(names, key, value) != 0;
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (failed) {
            Py_DECREF(names);
            return nullptr;
        }
    }
    return names;
}

// The all-null entry ends the table for PyModule_AddFunctions.
PyMethodDef kFrameDecode[] = {
    {"decode_received_frame", decode_received_frame, METH_VARARGS,
     "decode_received_frame(code, payload) -> dict or None: a frame the controller sent, decoded."},
    {"command_names", command_names, METH_NOARGS,
     "command_names() -> {code: name} of the library's command table."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int addFrameDecode(PyObject* module) {
    // This gives 0 when every function is added, else -1 with the exception set.
    return PyModule_AddFunctions(module, kFrameDecode);
}

}  // namespace vv7py
