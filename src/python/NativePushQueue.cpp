// Push subscriptions of `_native_results`: the waypoint, joint-status and
// end-speed pushes of one robot go into a bounded queue that Python drains.
//
// The library's receive thread only copies a push into the queue under the
// queue's mutex (never the interpreter lock), so Python being busy never holds
// it up; a full queue drops the oldest push and counts it. The queues live in a
// fixed table for the life of the process, so a callback can never reach freed
// memory; unsubscribing unregisters the callbacks (which waits for a running
// one) before the slot is used again.

#include "python/NativePushQueue.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "python/NativeOutcome.h"

namespace vv7py {
namespace {

enum PushKind { kWaypoint = 0, kJointStatus = 1, kEndSpeed = 2 };

struct Push {
    int kind;
    double time;            // s, steady clock (time.monotonic())
    std::array<double, 13> values;  // waypoint: joints, x y z, w x y z; joint status: currents; end speed: m/s
    int count;
};

struct PushSlot {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Push> pushes;
    size_t capacity = 0;
    unsigned long long dropped = 0;
    unsigned long long received = 0;
    bool used = false;
    RSHD handle = 0;
};

std::array<PushSlot, RS_MAX_CONTEXTS> g_slots;
std::mutex g_slotsMutex;  // taking and giving back slots

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void deliver(void* arg, Push push) {
    auto* slot = static_cast<PushSlot*>(arg);
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        if (!slot->used) return;
        if (slot->pushes.size() >= slot->capacity) {
            slot->pushes.pop_front();
            ++slot->dropped;
        }
        ++slot->received;
        slot->pushes.push_back(push);
    }
    slot->arrived.notify_one();
}

void onWaypoint(const wayPoint_S* waypoint, void* arg) {
    if (waypoint == nullptr) return;
    Push push{kWaypoint, now(), {}, 13};
    for (int i = 0; i < 6; ++i) push.values[i] = waypoint->jointpos[i];
    push.values[6] = waypoint->cartPos.x;
    push.values[7] = waypoint->cartPos.y;
    push.values[8] = waypoint->cartPos.z;
    push.values[9] = waypoint->orientation.w;
    push.values[10] = waypoint->orientation.x;
    push.values[11] = waypoint->orientation.y;
    push.values[12] = waypoint->orientation.z;
    deliver(arg, push);
}

void onJointStatus(const JointStatus* joints, int count, void* arg) {
    if (joints == nullptr || count < 6) return;
    Push push{kJointStatus, now(), {}, 6};
    for (int i = 0; i < 6; ++i) push.values[i] = joints[i].jointCurrentI;
    deliver(arg, push);
}

void onEndSpeed(double speed, void* arg) {
    Push push{kEndSpeed, now(), {}, 1};
    push.values[0] = speed;
    deliver(arg, push);
}

int registerCallbacks(RSHD handle, PushSlot* slot, bool on) {
    int result = rs_setcallback_realtime_roadpoint(handle, on ? onWaypoint : nullptr, on ? slot : nullptr);
    const int status = rs_setcallback_realtime_joint_status(handle, on ? onJointStatus : nullptr, on ? slot : nullptr);
    const int speed = rs_setcallback_realtime_end_speed(handle, on ? onEndSpeed : nullptr, on ? slot : nullptr);
    if (result == 0) result = status;
    if (result == 0) result = speed;
    return result;
}

PushSlot* slotAt(int index) {
    if (index < 0 || index >= static_cast<int>(g_slots.size())) {
        PyErr_SetString(PyExc_ValueError, "no such push subscription");
        return nullptr;
    }
    return &g_slots[static_cast<size_t>(index)];
}

void release(PushSlot& slot) {
    std::lock_guard<std::mutex> slots(g_slotsMutex);
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.used = false;
    slot.pushes.clear();
}

// push_subscribe(handle, capacity) -> (code, subscription number)
PyObject* push_subscribe(PyObject*, PyObject* args) {
    short value = 0;
    Py_ssize_t capacity = 0;
    if (!PyArg_ParseTuple(args, "hn", &value, &capacity)) return nullptr;
    if (capacity < 1) return outcome(RS_ERR_INVALID_PARAM, nullptr);
    const RSHD handle = static_cast<RSHD>(value);
    PushSlot* slot = nullptr;
    {
        std::lock_guard<std::mutex> slots(g_slotsMutex);
        for (PushSlot& candidate : g_slots) {
            std::lock_guard<std::mutex> lock(candidate.mutex);
            if (candidate.used && candidate.handle == handle) return outcome(RS_ERR_INVALID_PARAM, nullptr);
            if (!candidate.used && slot == nullptr) slot = &candidate;
        }
        if (slot == nullptr) return outcome(RS_ERR_INVALID_PARAM, nullptr);
        std::lock_guard<std::mutex> lock(slot->mutex);
        slot->used = true;
        slot->handle = handle;
        slot->capacity = static_cast<size_t>(capacity);
        slot->dropped = slot->received = 0;
        slot->pushes.clear();
    }
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = registerCallbacks(handle, slot, true);
    if (code != 0) registerCallbacks(handle, slot, false);
    Py_END_ALLOW_THREADS
    if (code != 0) {
        release(*slot);
        return outcome(code, nullptr);
    }
    return outcome(0, PyLong_FromLong(static_cast<long>(slot - g_slots.data())));
}

PyObject* buildPush(const Push& push) {
    PyObject* values = PyTuple_New(push.count);
    if (values == nullptr) return nullptr;
    for (int i = 0; i < push.count; ++i) {
        PyObject* number = PyFloat_FromDouble(push.values[static_cast<size_t>(i)]);
        if (number == nullptr) {
            Py_DECREF(values);
            return nullptr;
        }
        PyTuple_SET_ITEM(values, i, number);  // steals the reference
    }
    return Py_BuildValue("(idN)", push.kind, push.time, values);
}

// push_take(subscription, timeout s) -> (list of (kind, time, values), received, dropped):
// what is queued, after waiting at most `timeout` for the first push.
PyObject* push_take(PyObject*, PyObject* args) {
    int index = 0;
    double timeout = 0.0;
    if (!PyArg_ParseTuple(args, "id", &index, &timeout)) return nullptr;
    PushSlot* slot = slotAt(index);
    if (slot == nullptr) return nullptr;
    std::deque<Push> taken;
    unsigned long long received = 0;
    unsigned long long dropped = 0;
    Py_BEGIN_ALLOW_THREADS
    {
        std::unique_lock<std::mutex> lock(slot->mutex);
        const auto wait = std::chrono::duration<double>(timeout > 0.0 ? timeout : 0.0);
        slot->arrived.wait_for(lock, wait, [slot] { return !slot->pushes.empty() || !slot->used; });
        taken.swap(slot->pushes);
        received = slot->received;
        dropped = slot->dropped;
    }
    Py_END_ALLOW_THREADS
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(taken.size()));
    if (list == nullptr) return nullptr;
    Py_ssize_t i = 0;
    for (const Push& push : taken) {
        PyObject* item = buildPush(push);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i++, item);  // steals the reference
    }
    return Py_BuildValue("(NKK)", list, received, dropped);
}

// push_unsubscribe(subscription) -> code of unregistering the callbacks (the
// slot is free again whatever it is: a closed robot has none left).
PyObject* push_unsubscribe(PyObject*, PyObject* args) {
    int index = 0;
    if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
    PushSlot* slot = slotAt(index);
    if (slot == nullptr) return nullptr;
    RSHD handle = 0;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        if (!slot->used) return PyLong_FromLong(0);
        handle = slot->handle;
    }
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = registerCallbacks(handle, slot, false);
    Py_END_ALLOW_THREADS
    release(*slot);
    slot->arrived.notify_all();
    return PyLong_FromLong(code);
}

PyMethodDef kPushQueue[] = {
    {"push_subscribe", push_subscribe, METH_VARARGS,
     "push_subscribe(handle, capacity) -> (code, subscription): waypoint, joint-status and end-speed pushes."},
    {"push_take", push_take, METH_VARARGS,
     "push_take(subscription, timeout) -> ([(kind, time, values)], received, dropped)."},
    {"push_unsubscribe", push_unsubscribe, METH_VARARGS, "push_unsubscribe(subscription) -> code."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int addPushQueue(PyObject* module) { return PyModule_AddFunctions(module, kPushQueue); }

}  // namespace vv7py
