#pragma once

// Helpers shared by the codec tests: wire bytes of hand-made messages, capture of
// the three failure sinks, and one table of every response decoder.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "log/RobotLogPrint.h"
#include "protocol/ProtoCodecSupport.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "sensor.pb.h"

using namespace verivovarov7::detail;

namespace proto_test {

namespace mvr = movri_robot_namespace;
namespace pbc = movri::robot::common;
namespace pbm = movri::robot::communication;

// Bytes of a message as the controller would send it; partial messages allowed so
// tests can leave required fields out on purpose.
inline std::string wire(const google::protobuf::MessageLite& msg) { return msg.SerializePartialAsString(); }

inline std::string text(const ProtoBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

enum class Sink { None, Stderr, Stdout, Log };

// What an operation wrote to stderr, stdout and the SDK log (level, text).
struct Output {
    std::string err;
    std::string out;
    std::vector<std::pair<int, std::string>> log;

    // The single line the operation reported, and where. Debug-level log
    // lines (protobuf's own diagnostics) are detail, not reports.
    std::pair<Sink, std::string> only() const {
        std::vector<std::pair<Sink, std::string>> all;
        if (!err.empty()) all.emplace_back(Sink::Stderr, err);
        if (!out.empty()) all.emplace_back(Sink::Stdout, out);
        for (const auto& line : log) {
            if (line.first != RobotLogDebug) {
                all.emplace_back(Sink::Log, std::to_string(line.first) + ":" + line.second);
            }
        }
        if (all.size() != 1) return {Sink::None, std::to_string(all.size()) + " reports"};
        return all.front();
    }
};

inline void collectLog(int level, const char* text, void* userData) {
    static_cast<Output*>(userData)->log.emplace_back(level, text);
}

template <class F>
Output capture(F&& f) {
    Output output;
    RobotLogPrint* log = RobotLogPrint::createInstance();
    log->registerRobotLogPrintCallback(collectLog, &output);
    proto_codec::forgetStreamReportsForTesting();  // each capture sees its own first line
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    f();
    output.out = testing::internal::GetCapturedStdout();
    output.err = testing::internal::GetCapturedStderr();
    log->registerRobotLogPrintCallback(nullptr, nullptr);
    return output;
}

// Expected report: a line on a stream ("text\n") or a level-3 log entry ("3:text").
inline std::pair<Sink, std::string> line(Sink sink, const std::string& text) {
    if (sink == Sink::Log) return {sink, "3:" + text};
    return {sink, text + "\n"};
}

struct DecoderCase {
    const char* name;
    Sink sink;
    const char* parseFailure;
    std::function<bool(const void*, size_t)> decode;
};

// Every response decoder with its parse-failure report, run with throwaway outputs.
inline const std::vector<DecoderCase>& allDecoders() {
    using E = ProtoEncodeDecode;
    static const std::vector<DecoderCase> cases = {
        {"commonFormat", Sink::Stderr, "ERROR: resolveResponse_commonFormat Parse fail.",
         [](const void* d, size_t n) { CommunicationCommonResultResponse r{}; return E::resolveResponse_commonFormat(d, n, r); }},
        {"jointAngle", Sink::Stderr, "resolveResponse_jointAngle Parse fail.",
         [](const void* d, size_t n) { mvr::JointParam r{}; int c = 0; return E::resolveResponse_jointAngle(d, n, r, c); }},
        {"waypoint", Sink::Stderr, "resolveResponse_waypoint Parse fail.",
         [](const void* d, size_t n) { mvr::wayPoint_S r{}; int c = 0; return E::resolveResponse_waypoint(d, n, r, c); }},
        {"jointStatus", Sink::Stderr, "resolveResponse_jointStatus Parse fail.",
         [](const void* d, size_t n) { mvr::JointStatus r[6]{}; int c = 0; return E::resolveResponse_jointStatus(d, n, r, 6, c); }},
        {"robotDiagnosisInfo", Sink::Stderr, "resolveResponse_robotDiagnosisInfo Parse fail.",
         [](const void* d, size_t n) { mvr::RobotDiagnosis r{}; int c = 0; return E::resolveResponse_robotDiagnosisInfo(d, n, r, c); }},
        {"robotDiagnosis", Sink::Stderr, "resolveResponse_robotDiagnosis Parse fail.",
         [](const void* d, size_t n) { mvr::RobotDiagnosis r{}; return E::resolveResponse_robotDiagnosis(d, n, r); }},
        {"robotDiagnosisIOData", Sink::Stderr, "ERROR:resolveRequest_robotDiagnosisIOData Parse fail.",
         [](const void* d, size_t n) { std::vector<mvr::RobotDiagnosisIODesc> r; int c = 0; return E::resolveResponse_robotDiagnosisIOData(d, n, r, c); }},
        {"robotAnalogIOData", Sink::Stderr, "ERROR:resolveRequest_robotAnalogIOData Parse fail.",
         [](const void* d, size_t n) { std::vector<mvr::RobotAnalogIODesc> r; int c = 0; return E::resolveResponse_robotAnalogIOData(d, n, r, c); }},
        {"getDynIdentifyResults", Sink::Stderr, "resolveResponse_getDynIdentifyResults Parse fail.",
         [](const void* d, size_t n) { std::vector<int> r; int c = 0; return E::resolveResponse_getDynIdentifyResults(d, n, r, c); }},
        {"tcpParam", Sink::Stderr, "resolveResponse_tcpParam Parse fail.",
         [](const void* d, size_t n) { RobotTcpParam r{}; int c = 0; return E::resolveResponse_tcpParam(d, n, r, c); }},
        {"gravityComponent", Sink::Stderr, "resolveResponse_gravityComponent Parse fail.",
         [](const void* d, size_t n) { mvr::RobotGravityComponent r{}; int c = 0; return E::resolveResponse_gravityComponent(d, n, r, c); }},
        {"collisionCurrent", Sink::Stderr, "resolveResponse_collisionCurrent Parse fail.",
         [](const void* d, size_t n) { RobotCollisionCurrent r{}; int c = 0; return E::resolveResponse_collisionCurrent(d, n, r, c); }},
        {"devInfo", Sink::Stderr, "resolveResponse_devInfo Parse fail.",
         [](const void* d, size_t n) { mvr::RobotDevInfo r{}; int c = 0; return E::resolveResponse_devInfo(d, n, r, c); }},
        {"safetyConfig", Sink::Stderr, "resolveResponse_safetyConfig Parse fail.",
         [](const void* d, size_t n) { mvr::RobotSafetyConfig r{}; int c = 0; return E::resolveResponse_safetyConfig(d, n, r, c); }},
        {"safetyStatus", Sink::Stderr, "resolveResponse_safetyStatus Parse fail.",
         [](const void* d, size_t n) { mvr::OrpeSafetyStatus r{}; int c = 0; return E::resolveResponse_safetyStatus(d, n, r, c); }},
        {"getToolDynamicsParam", Sink::Stderr, "resolveResponse_getToolDynamicsParam Parse fail.",
         [](const void* d, size_t n) { mvr::ToolDynamicsParam r{}; int c = 0; return E::resolveResponse_getToolDynamicsParam(d, n, r, c); }},
        {"getToolKinematicsParam", Sink::Stderr, "resolveResponse_getToolKinematicsParam Parse fail.",
         [](const void* d, size_t n) { mvr::ToolInEndDesc r{}; int c = 0; return E::resolveResponse_getToolKinematicsParam(d, n, r, c); }},
        {"DhParam", Sink::Stderr, "resolveResponse_DhParam Parse fail.",
         [](const void* d, size_t n) { mvr::RobotType t{}; mvr::RobotDhPara r{}; int c = 0; return E::resolveResponse_DhParam(d, n, t, r, c); }},
        {"moveControlResule", Sink::Stderr, "resolveResponse_moveControlResule Parse fail.",
         [](const void* d, size_t n) { call_robot_motion_func_result r{}; int c = 0; return E::resolveResponse_moveControlResule(d, n, r, c); }},
        {"FtSensorCalibResult", Sink::Stderr, "ERROR:resolveResponse_FtSensorCalibResult Parse fail.",
         [](const void* d, size_t n) { FtSensorCalResult r{}; int c = 0; return E::resolveResponse_FtSensorCalibResult(d, n, r, c); }},
        {"Wrench", Sink::Stderr, "ERROR:resolveResponse_Wrench Parse fail.",
         [](const void* d, size_t n) { WrenchParam r{}; int c = 0; return E::resolveResponse_Wrench(d, n, r, c); }},
        {"robotToolIoStatus", Sink::Stderr, "resolveResponse_robotToolIoStatus Parse fail.",
         [](const void* d, size_t n) { RobotToolAllIOStatus r{}; int c = 0; return E::resolveResponse_robotToolIoStatus(d, n, r, c); }},
        {"ethernetDeviceName", Sink::Stderr, "ERROR:resolveResponse_ethernetDeviceName Parse fail.",
         [](const void* d, size_t n) { std::string r; int c = 0; return E::resolveResponse_ethernetDeviceName(d, n, r, c); }},
        {"jointCommonData", Sink::Stderr, "ERROR:resolveRequest_jointCommonData Parse fail.",
         [](const void* d, size_t n) { std::vector<mvr::JointCommonData> r; int c = 0; return E::resolveResponse_jointCommonData(d, n, r, c); }},
        {"intTypeValueVector", Sink::Stderr, "resolveRequest_intTypeValueVector Parse fail.",
         [](const void* d, size_t n) { std::vector<int> r; int c = 0; return E::resolveResponse_intTypeValueVector(d, n, r, c); }},
        {"doubleTypeValueVector", Sink::Stderr, "resolveRequest_doubleTypeValueVector Parse fail.",
         [](const void* d, size_t n) { std::vector<double> r; int c = 0; return E::resolveResponse_doubleTypeValueVector(d, n, r, c); }},
        {"SeamTracking", Sink::Stderr, "ERROR:resolveResponse_SeamTracking Parse fail.",
         [](const void* d, size_t n) { mvr::SeamTracking r{}; int c = 0; return E::resolveResponse_SeamTracking(d, n, r, c); }},
        {"robotEvent", Sink::Stderr, "ERROR:resolveResponse_robotEvent Parse fail.",
         [](const void* d, size_t n) { mvr::RobotEventInfo r{}; return E::resolveResponse_robotEvent(d, n, r); }},
        {"robotEndSpeed", Sink::Stderr, "ERROR: ProtoCommunicationGeneralDataMessageParse fail.",
         [](const void* d, size_t n) { double r = 0; return E::resolveResponse_robotEndSpeed(d, n, r); }},
        {"movepProgressNotify", Sink::Stderr, "ERROR: ProtoCommunicationGeneralDataMessageParse fail.",
         [](const void* d, size_t n) { int r = 0; return E::resolveResponse_movepProgressNotify(d, n, r); }},
        {"robotWorkMode", Sink::Stderr, "ERROR: ProtoCommunicationGeneralDataMessageParse fail.",
         [](const void* d, size_t n) { mvr::RobotWorkMode r{}; int c = 0; return E::resolveResponse_robotWorkMode(d, n, r, c); }},
        {"robotState", Sink::Stderr, "ERROR: ProtoCommunicationGeneralDataMessageParse fail.",
         [](const void* d, size_t n) { mvr::RobotState r{}; int c = 0; return E::resolveResponse_robotState(d, n, r, c); }},
        {"isRealRobotExist", Sink::Stderr, "ERROR: ProtoCommunicationGeneralDataMessageParse fail.",
         [](const void* d, size_t n) { bool r = false; int c = 0; return E::resolveResponse_isRealRobotExist(d, n, r, c); }},
    };
    return cases;
}

// Status envelope in the two packages.
inline void setStatus(pbc::RobotCommonResponse* status, int code, const std::string& msg = "") {
    status->set_errorcode(code);
    status->set_errormsg(msg);
}
inline void setStatus(pbm::ProtoRobotCommonResponse* status, int code, const std::string& msg = "") {
    status->set_errorcode(code);
    status->set_errormsg(msg);
}

}  // namespace proto_test
