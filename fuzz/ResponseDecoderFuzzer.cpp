// Every decoder of a controller reply or push, on the same untrusted payload:
// whatever the bytes, a decoder returns true or false and touches nothing
// beyond its outputs.

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ProtoEncodeDecode.h"

using namespace verivovarov7::detail;

namespace sdk = movri_robot_namespace;

// libFuzzer calls this once before the first input, and the argument counts it is given are not
// used here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The protobuf runtime reports every reply it cannot parse on stderr; here
    // that is most inputs, and the reports would only slow the run down.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

// Each input is handed unchanged to every decoder in turn. Every return value is discarded,
// because the run only cares whether a decoder reads or writes memory it should not.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One result code is shared by all decoders that take one. Nothing ever reads it back, so what
    // one decoder leaves there cannot steer the next.
    int code = 0;
    {
        // Each brace block gives its decoders fresh, value-initialized outputs, which are
        // destroyed before the next block begins.
        CommunicationCommonResultResponse common{};
        ProtoEncodeDecode::resolveResponse_commonFormat(data, size, common);
    }
    {
        sdk::JointParam joints{};
        ProtoEncodeDecode::resolveResponse_jointAngle(data, size, joints, code);
    }
    {
        sdk::wayPoint_S waypoint{};
        ProtoEncodeDecode::resolveResponse_waypoint(data, size, waypoint, code);
    }
    {
        // The array and the count of 6 passed with it are the only bound the decoder gets, so a
        // seventh joint status written by it would run past this stack array.
        sdk::JointStatus status[6] = {};
        ProtoEncodeDecode::resolveResponse_jointStatus(data, size, status, 6, code);
    }
    {
        sdk::RobotDiagnosis diagnosis{};
        // Both diagnosis decoders fill the same object, so the second one starts from whatever
        // fields the first left set.
        ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(data, size, diagnosis, code);
        ProtoEncodeDecode::resolveResponse_robotDiagnosis(data, size, diagnosis);
    }
    {
        // Vector outputs start empty, and a decoder may grow them to whatever size the payload
        // describes.
        std::vector<sdk::RobotDiagnosisIODesc> digital;
        ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(data, size, digital, code);
        std::vector<sdk::RobotAnalogIODesc> analog;
        ProtoEncodeDecode::resolveResponse_robotAnalogIOData(data, size, analog, code);
    }
    {
        std::vector<int> ints;
        ProtoEncodeDecode::resolveResponse_getDynIdentifyResults(data, size, ints, code);
        // This decoder gets the vector the previous one filled, so it has to cope with an output
        // that already holds elements.
        ProtoEncodeDecode::resolveResponse_intTypeValueVector(data, size, ints, code);
        std::vector<double> doubles;
        ProtoEncodeDecode::resolveResponse_doubleTypeValueVector(data, size, doubles, code);
    }
    {
        RobotTcpParam tcp{};
        ProtoEncodeDecode::resolveResponse_tcpParam(data, size, tcp, code);
        sdk::RobotGravityComponent gravity{};
        ProtoEncodeDecode::resolveResponse_gravityComponent(data, size, gravity, code);
        RobotCollisionCurrent collision{};
        ProtoEncodeDecode::resolveResponse_collisionCurrent(data, size, collision, code);
        sdk::RobotDevInfo devInfo{};
        ProtoEncodeDecode::resolveResponse_devInfo(data, size, devInfo, code);
    }
    {
        sdk::RobotSafetyConfig config{};
        ProtoEncodeDecode::resolveResponse_safetyConfig(data, size, config, code);
        sdk::OrpeSafetyStatus safety{};
        ProtoEncodeDecode::resolveResponse_safetyStatus(data, size, safety, code);
    }
    {
        sdk::ToolDynamicsParam dynamics{};
        ProtoEncodeDecode::resolveResponse_getToolDynamicsParam(data, size, dynamics, code);
        sdk::ToolInEndDesc kinematics{};
        ProtoEncodeDecode::resolveResponse_getToolKinematicsParam(data, size, kinematics, code);
    }
    {
        sdk::RobotType type{};
        sdk::RobotDhPara dh{};
        // This decoder fills two outputs, the robot type and its parameters, from one payload.
        ProtoEncodeDecode::resolveResponse_DhParam(data, size, type, dh, code);
        call_robot_motion_func_result moveControl{};
        ProtoEncodeDecode::resolveResponse_moveControlResule(data, size, moveControl, code);
    }
    {
        FtSensorCalResult calibration{};
        ProtoEncodeDecode::resolveResponse_FtSensorCalibResult(data, size, calibration, code);
        WrenchParam wrench{};
        ProtoEncodeDecode::resolveResponse_Wrench(data, size, wrench, code);
        RobotToolAllIOStatus toolIo{};
        ProtoEncodeDecode::resolveResponse_robotToolIoStatus(data, size, toolIo, code);
    }
    {
        std::string name;
        ProtoEncodeDecode::resolveResponse_ethernetDeviceName(data, size, name, code);
        std::vector<sdk::JointCommonData> jointData;
        ProtoEncodeDecode::resolveResponse_jointCommonData(data, size, jointData, code);
        sdk::SeamTracking seam{};
        ProtoEncodeDecode::resolveResponse_SeamTracking(data, size, seam, code);
    }
    {
        sdk::RobotEventInfo event{};
        // The push decoders in this block take no result code, only their single output.
        ProtoEncodeDecode::resolveResponse_robotEvent(data, size, event);
        double speed = 0;
        ProtoEncodeDecode::resolveResponse_robotEndSpeed(data, size, speed);
        int progress = 0;
        ProtoEncodeDecode::resolveResponse_movepProgressNotify(data, size, progress);
    }
    {
        sdk::RobotWorkMode mode{};
        ProtoEncodeDecode::resolveResponse_robotWorkMode(data, size, mode, code);
        sdk::RobotState state{};
        ProtoEncodeDecode::resolveResponse_robotState(data, size, state, code);
        bool flag = false;
        ProtoEncodeDecode::resolveResponse_isRealRobotExist(data, size, flag, code);
    }
    // Every input returns 0, whatever the decoders reported.
    return 0;
}
