// Status reads of `_native_results`: device information, diagnosis and the arm's
// model (type and link lengths), each as (result code, dict), the dict None
// unless the code is 0. Texts of the controller's records are cut at their
// field size and decoded with replacement, since the controller is not trusted.

#include "python/NativeStatusReads.h"

#include <cstring>
#include <string>

#include "python/NativeOutcome.h"
#include "verivovarov7/ServiceInterface.h"

namespace vv7py {
namespace {

using movri_robot_namespace::RobotDevInfo;
using movri_robot_namespace::RobotDhPara;
using movri_robot_namespace::RobotDiagnosis;
using movri_robot_namespace::RobotType;

// The account rs_login uses, so the model session looks like any other log-in.
constexpr const char* kLoginAccount = "TQXBW3";

template <size_t N>
PyObject* text(const char (&field)[N]) {
    return PyUnicode_DecodeUTF8(field, static_cast<Py_ssize_t>(strnlen(field, N)), "replace");
}

PyObject* buildDeviceInfo(const RobotDevInfo& info) {
    // The record holds eight joint entries; the arm has six.
    PyObject* joints = PyList_New(6);
    if (joints == nullptr) return nullptr;
    for (Py_ssize_t i = 0; i < 6; ++i) {
        PyObject* joint = Py_BuildValue("{s:N,s:N,s:N}", "hwVersion", text(info.jointVer[i].hwVersion),
                                        "swVersion", text(info.jointVer[i].swVersion), "productID",
                                        text(info.jointProductID[i]));
        if (joint == nullptr) {
            Py_DECREF(joints);
            return nullptr;
        }
        PyList_SET_ITEM(joints, i, joint);  // steals the reference
    }
    return Py_BuildValue("{s:i,s:N,s:N,s:N,s:N,s:N,s:N,s:N}", "type", static_cast<int>(info.type), "revision",
                         text(info.revision), "manuID", text(info.manuID), "jointType", text(info.jointType),
                         "desc", text(info.desc), "slaveDevVersion", text(info.slaveDevVersion),
                         "extendIoBoardVersion", text(info.extendIoBoardVersion), "joints", joints);
}

PyObject* flag(bool value) { return PyBool_FromLong(value ? 1 : 0); }

PyObject* buildDiagnosis(const RobotDiagnosis& d) {
    return Py_BuildValue(
        "{s:i,s:d,s:d,s:N,s:i,s:i,s:N,s:N,s:N,s:N,s:N,s:N,s:d,s:i,s:N,s:N,s:N,s:N,s:N,s:i,s:N,s:N,s:N,s:N,s:i,s:N,"
        "s:i,s:i,s:i}",
        "armCanbusStatus", static_cast<int>(d.armCanbusStatus), "armPowerCurrent",
        static_cast<double>(d.armPowerCurrent), "armPowerVoltage", static_cast<double>(d.armPowerVoltage),
        "armPowerStatus", flag(d.armPowerStatus), "contorllerTemp", static_cast<int>(d.contorllerTemp),
        "contorllerHumidity", static_cast<int>(d.contorllerHumidity), "remoteHalt", flag(d.remoteHalt),
        "softEmergency", flag(d.softEmergency), "remoteEmergency", flag(d.remoteEmergency), "robotCollision",
        flag(d.robotCollision), "forceControlMode", flag(d.forceControlMode), "brakeStuats", flag(d.brakeStuats),
        "robotEndSpeed", static_cast<double>(d.robotEndSpeed), "robotMaxAcc", static_cast<int>(d.robotMaxAcc),
        "orpeStatus", flag(d.orpeStatus), "enableReadPose", flag(d.enableReadPose), "robotMountingPoseChanged",
        flag(d.robotMountingPoseChanged), "encoderErrorStatus", flag(d.encoderErrorStatus),
        "staticCollisionDetect", flag(d.staticCollisionDetect), "jointCollisionDetect",
        static_cast<int>(d.jointCollisionDetect), "encoderLinesError", flag(d.encoderLinesError),
        "jointErrorStatus", flag(d.jointErrorStatus), "singularityOverSpeedAlarm", flag(d.singularityOverSpeedAlarm),
        "robotCurrentAlarm", flag(d.robotCurrentAlarm), "toolIoError", static_cast<int>(d.toolIoError),
        "robotMountingPoseWarning", flag(d.robotMountingPoseWarning), "macTargetPosBufferSize",
        static_cast<int>(d.macTargetPosBufferSize), "macTargetPosDataSize", static_cast<int>(d.macTargetPosDataSize),
        "macDataInterruptWarning", static_cast<int>(d.macDataInterruptWarning));
}

// Reads a record of the robot `handle` without the interpreter lock.
template <typename T, int (*Get)(RSHD, T*), PyObject* (*Build)(const T&)>
PyObject* recordRead(PyObject*, PyObject* args) {
    short value = 0;
    if (!PyArg_ParseTuple(args, "h", &value)) return nullptr;
    T record{};
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = Get(static_cast<RSHD>(value), &record);
    Py_END_ALLOW_THREADS
    return outcome(code, code == 0 ? Build(record) : nullptr);
}

// The model is in the log-in reply only, so it takes a short session of its own
// (the robot's handle keeps its connection untouched).
PyObject* robot_model(PyObject*, PyObject* args) {
    const char* address = nullptr;
    int port = 0;
    if (!PyArg_ParseTuple(args, "si", &address, &port)) return nullptr;
    const std::string host = address;
    RobotType type{};
    RobotDhPara dh{};
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    {  // the session ends before the lock is taken back
        ServiceInterface session;
        code = session.robotServiceLogin(host.c_str(), port, kLoginAccount, kLoginAccount, type, dh);
        session.robotServiceLogout();
    }
    Py_END_ALLOW_THREADS
    PyObject* model = code == 0 ? Py_BuildValue("{s:i,s:{s:d,s:d,s:d,s:d,s:d,s:d}}", "robotType",
                                                static_cast<int>(type), "dhPara", "A3", dh.A3, "A4", dh.A4, "D1",
                                                dh.D1, "D2", dh.D2, "D5", dh.D5, "D6", dh.D6)
                                : nullptr;
    return outcome(code, model);
}

PyMethodDef kStatusReads[] = {
    {"device_info", recordRead<RobotDevInfo, rs_get_device_info, buildDeviceInfo>, METH_VARARGS,
     "device_info(handle) -> (code, dict of the controller's device information)."},
    {"diagnosis", recordRead<RobotDiagnosis, rs_get_diagnosis_info, buildDiagnosis>, METH_VARARGS,
     "diagnosis(handle) -> (code, dict of the controller's diagnosis record)."},
    {"robot_model", robot_model, METH_VARARGS,
     "robot_model(address, port) -> (code, {robotType, dhPara}) from a log-in of its own."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int addStatusReads(PyObject* module) { return PyModule_AddFunctions(module, kStatusReads); }

}  // namespace vv7py
