#pragma once

// What the module's functions share: calling the library with or without the
// interpreter lock, results and failures, and the argument shapes (method
// templates) that many functions of the method table are instances of.

#include <functional>
#include <optional>

#include "python/InterruptibleCall.h"
#include "python/MoveSignalWatch.h"
#include "python/PyArgumentParsers.h"
#include "python/PyResultBuilders.h"

namespace vv7py {

void moduleLogError(const char* text);

// ---- Shared plumbing -----------------------------------------------------------

// Whether a library call can wait on the controller (and so runs without the
// interpreter lock) or only computes locally (cheaper with the lock kept); a move
// or a start-up/shut-down waits for long and so is interruptible by signals.
enum class Wait { Local, Controller, Move, Completion };

template <Wait W, class Call>
auto callLibrary(Call&& call) -> decltype(call()) {
    if constexpr (W == Wait::Local) {
        return call();
    } else {
        // No Python object may be touched until the lock is taken back.
        PyThreadState* saved = PyEval_SaveThread();
        auto result = call();
        PyEval_RestoreThread(saved);
        return result;
    }
}

inline PyObject* failWith(const char* line) {
    PyErr_Clear();
    moduleLogError(line);
    Py_RETURN_NONE;
}

inline PyObject* parametersError() { return failWith("parameters error"); }

inline PyObject* intResult(long value) { return PyLong_FromLong(value); }

inline RSHD toHandle(short parsed) { return static_cast<RSHD>(parsed); }

// Runs a call that may wait for long; the result, or nothing with the exception of
// a signal handler set (a move is stopped first). The call owns its arguments: a
// start-up left running after Ctrl-C may outlive the caller's frame.
template <Wait W>
std::optional<int> callInterruptible(RSHD handle, std::function<int()> call) {
    static_assert(W == Wait::Move || W == Wait::Completion);
    if constexpr (W == Wait::Move) {
        return MoveSignalWatch::run(handle, call);
    } else {
        return InterruptibleCall::run(handle, std::move(call));
    }
}

// The int result of a call as a Python int (null when a signal handler raised).
template <Wait W, class Call>
PyObject* intResultOf(RSHD handle, Call call) {
    if constexpr (W == Wait::Move || W == Wait::Completion) {
        const std::optional<int> result = callInterruptible<W>(handle, std::move(call));
        return result ? intResult(*result) : nullptr;
    } else {
        return intResult(callLibrary<W>(call));
    }
}

// Result builders for the "value or None" getters.
inline PyObject* buildDouble(const double& value) { return PyFloat_FromDouble(value); }
inline PyObject* buildBool(const bool& value) { return PyLong_FromLong(value ? 1 : 0); }
template <class Enum>
PyObject* buildEnum(const Enum& value) {
    return PyLong_FromLong(static_cast<long>(value));
}
inline PyObject* buildJointValues(const JointVelcAccParam& value) { return buildFloatList(value.jointPara, 6); }
inline PyObject* buildToolPose(const ToolInEndDesc& tool) {
    return buildPoseDict(tool.toolInEndPosition, tool.toolInEndOrientation);
}

// Accepted range of an int argument and the line logged outside it.
struct IntRange {
    long minimum;
    long maximum;
    const char* message;
};

constexpr IntRange kAnyInt{-2147483647L - 1, 2147483647L, nullptr};
constexpr IntRange kTrackTypeRange{1, 2147483647L, "invalid parameters!"};
constexpr IntRange kWorkModeRange{0, 1, "invalid parameter!"};
constexpr IntRange kToolPowerRange{0, 2, "invalid parameters!"};

// ---- Method shapes shared by many functions -------------------------------------

// "h" -> int
template <auto Fn, Wait W>
PyObject* handleCall(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    return intResultOf<W>(toHandle(handle), [h = toHandle(handle)] { return static_cast<int>(Fn(h)); });
}

// "hd" -> int
template <auto Fn, Wait W>
PyObject* handleDoubleCall(PyObject*, PyObject* args) {
    short handle = 0;
    double value = 0;
    if (!PyArg_ParseTuple(args, "hd", &handle, &value)) {
        return parametersError();
    }
    return intResult(callLibrary<W>([&] { return Fn(toHandle(handle), value); }));
}

// "hi" -> int, with the module's own range check where the row has one.
template <auto Fn, Wait W, const IntRange& Range>
PyObject* handleIntCall(PyObject*, PyObject* args) {
    short handle = 0;
    int value = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &value)) {
        return parametersError();
    }
    if (value < Range.minimum || value > Range.maximum) {
        return failWith(Range.message);
    }
    return intResultOf<W>(toHandle(handle), [h = toHandle(handle), value] { return Fn(h, value); });
}

// "h(dddddd)" -> int; `LogParseFailure` false for the one setter whose bad
// arguments give None silently.
template <auto Fn, Wait W, bool LogParseFailure = true>
PyObject* handleJointsCall(PyObject*, PyObject* args) {
    short handle = 0;
    double joints[6];
    if (!PyArg_ParseTuple(args, "h(dddddd)", &handle, &joints[0], &joints[1], &joints[2], &joints[3], &joints[4],
                          &joints[5])) {
        if (!LogParseFailure) {
            PyErr_Clear();
            Py_RETURN_NONE;
        }
        return parametersError();
    }
    return intResult(callLibrary<W>([&] { return Fn(toHandle(handle), joints); }));
}

// "h" -> the value read, or None when the library call fails (after logging
// `FailureLine` where the row has one).
template <auto Fn, class T, PyObject* (*Build)(const T&), Wait W, const char* FailureLine = nullptr>
PyObject* handleGetter(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    T value{};
    if (callLibrary<W>([&] { return Fn(toHandle(handle), &value); }) != 0) {
        if (FailureLine != nullptr) {
            return failWith(FailureLine);
        }
        Py_RETURN_NONE;
    }
    return Build(value);
}

// "h" -> flag read, or `Fallback` when the read fails.
template <auto Fn, int Fallback>
PyObject* handleFlagWithFallback(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    bool flag = false;
    if (callLibrary<Wait::Controller>([&] { return Fn(toHandle(handle), &flag); }) != 0) {
        return intResult(Fallback);
    }
    return intResult(flag ? 1 : 0);
}

// "hO!" handle and dict -> int, the dict converted by `Parse`.
template <auto Fn, class Record, bool (*Parse)(PyObject*, Record&), Wait W>
PyObject* handleRecordCall(PyObject*, PyObject* args) {
    short handle = 0;
    PyObject* dict = nullptr;
    Record record{};
    if (!PyArg_ParseTuple(args, "hO!", &handle, &PyDict_Type, &dict) || !Parse(dict, record)) {
        return parametersError();
    }
    return intResult(callLibrary<W>([&] { return Fn(toHandle(handle), &record); }));
}

}  // namespace vv7py
