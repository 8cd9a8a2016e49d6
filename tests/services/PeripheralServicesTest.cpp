// Conveyor tracking, seam tracking and recognition, and force control against
// the simulated controller: each command's code and payload as the controller
// decoded it, and the replies turned back into records.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"
#include "sensor.pb.h"
#include "services/ForceControl.h"
#include "services/RobotIoService.h"
#include "services/RobotConveyorTrack.h"
#include "services/robotOtherService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;
using namespace services_test;

namespace {

constexpr int kLevelError = 3;

class PeripheralServicesTest : public SimulatedControllerFixture {
protected:
    RobotConveyorTrack conveyor{&core};
    robotOtherService other{&core};
    ForceControl force{&core};
};

TEST_F(PeripheralServicesTest, EveryCommandCarriesItsCodeAndPayload) {
    const ToolInEndDesc tool{{0.1, 0.2, 0.3}, {1, 0, 0, 0}};
    const char* toolText = "toolInEndPosition { x: 0.1 y: 0.2 z: 0.3 } toolInEndOrientation { w: 1 x: 0 y: 0 z: 0 }";
    const double six[6] = {10, 20, 30, 1, 2, 3};
    RobotRecongnitionParam recognition{};
    recognition.kind = 7;
    recognition.length = 3;
    recognition.data[0] = 10;
    recognition.data[1] = 20;
    recognition.data[2] = 30;
    recognition.data[3] = 40;  // beyond length: not sent
    RobotRecongnitionParam noData{};
    noData.kind = 9;

    struct Case {
        const char* what;
        std::function<int()> call;
        int32_t code;
        std::string decoded;  // empty: no payload
    };
    const std::vector<Case> cases = {
        {"encoder reset", [&] { return conveyor.setConveyorEncoderReset(); }, 93, ""},
        {"conveyor start", [&] { return conveyor.setConveyorStartup(); }, 94, ""},
        {"conveyor stop", [&] { return conveyor.setConveyorStop(); }, 95, ""},
        {"direction", [&] { return conveyor.setConveyorDir(-1); }, 96, "num: 1 value: -1"},
        {"camera calibration", [&] { return conveyor.setRobotCameraCalib(tool); }, 97, toolText},
        {"conveyor speed", [&] { return conveyor.setConveyorVelc(0.25); }, 98, "num: 1 value: 0.25"},
        {"encoder per metre", [&] { return conveyor.setEncoderValPerMeter(4000); }, 99, "num: 1 value: 4000"},
        {"window upstream", [&] { return conveyor.setStartWindowUpstream(0.5); }, 100, "num: 1 value: 0.5"},
        {"window downstream", [&] { return conveyor.setStartWindowDownstream(0.75); }, 101, "num: 1 value: 0.75"},
        {"track downstream", [&] { return conveyor.setConveyorTrackDownstream(1.5); }, 102, "num: 1 value: 1.5"},
        {"tracking on", [&] { return conveyor.enableConveyorTrack(); }, 103, ""},
        {"queue object",
         [&] { return conveyor.appendObject2ConveyorTrackQueue({0.5, -0.25, 0.125}, {0.5, 0.5, 0.5, 0.5}, 17); }, 105,
         "position { x: 0.5 y: -0.25 z: 0.125 } ori { w: 0.5 x: 0.5 y: 0.5 z: 0.5 } timestamp: 17"},
        {"track max speed", [&] { return conveyor.setRobotConveyorTrackMaxVelc(0.3); }, 106, "num: 1 value: 0.3"},
        {"track max acceleration", [&] { return conveyor.setRobotConveyorTrackMaxAcc(2); }, 107, "num: 1 value: 2"},
        {"system delay", [&] { return conveyor.setRobotConveyorSystemDelay(0.05); }, 108, "num: 1 value: 0.05"},
        {"robot tool", [&] { return conveyor.setRobotTool(tool); }, 109, toolText},
        {"recognition", [&] { return other.setRobotRecognitionParam(recognition); }, 112,
         "num: 5 value: 7 value: 3 value: 10 value: 20 value: 30"},
        {"recognition without data", [&] { return other.setRobotRecognitionParam(noData); }, 112,
         "num: 2 value: 9 value: 0"},
        {"force plan on", [&] { return force.EnableForceControlPlan(true); }, 130, "num: 1 value: 1"},
        {"force plan off", [&] { return force.EnableForceControlPlan(false); }, 130, "num: 1 value: 0"},
        {"deviation", [&] { return force.SetForceDeviation(six); }, 131,
         "num: 7 value: 1 value: 10 value: 20 value: 30 value: 1 value: 2 value: 3"},
        {"max value", [&] { return force.SetForceMaxValue(six); }, 131,
         "num: 7 value: 2 value: 10 value: 20 value: 30 value: 1 value: 2 value: 3"},
        {"stiffness", [&] { return force.SetForceControlStiffness(six); }, 131,
         "num: 7 value: 3 value: 10 value: 20 value: 30 value: 1 value: 2 value: 3"},
        {"damping", [&] { return force.SetForceControlDamp(six); }, 131,
         "num: 7 value: 4 value: 10 value: 20 value: 30 value: 1 value: 2 value: 3"},
        {"mass", [&] { return force.SetForceControlMass(six); }, 131,
         "num: 7 value: 5 value: 10 value: 20 value: 30 value: 1 value: 2 value: 3"},
        {"sensor zero", [&] { return force.forceControlCalibrationZero(); }, 132, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clearRequests();
        EXPECT_EQ(c.call(), RcSuccess);
        const auto seen = sim.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].code, c.code);
        if (c.decoded.empty()) {
            EXPECT_TRUE(seen[0].payload.empty());
        } else {
            EXPECT_FALSE(seen[0].decodeFailed);
            EXPECT_EQ(seen[0].decoded, c.decoded);
        }
    }
    const robot_sim::SimConveyorState state = sim.peripherals().conveyor();
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.trackingEnabled);
    ASSERT_EQ(state.queue.size(), 1u);
    EXPECT_EQ(state.queue[0].number, 17);
    EXPECT_EQ(sim.peripherals().force().attributes.size(), 5u);
}

TEST_F(PeripheralServicesTest, RecognitionReplyListBecomesARecord) {
    struct Case {
        const char* what;
        std::vector<int32_t> reply;
        uint8_t kind;
        uint8_t length;
        std::vector<uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"kind, count and data", {7, 3, 10, 20, 30}, 7, 3, {10, 20, 30}},
        {"two elements only", {7, 3}, 0, 0, {}},
        {"nothing stored", {}, 0, 0, {}},
        {"data shorter than its count", {7, 5, 1, 2}, 7, 5, {1, 2}},
        {"extra numbers ignored", {7, 1, 5, 6, 7}, 7, 1, {5}},
        {"numbers cut to their low byte", {263, 258, 300, 1}, 7, 2, {44, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clearRequests();
        sim.peripherals().setRecognitionParam(7, c.reply);
        RobotRecongnitionParam param;
        std::memset(&param, 0xAB, sizeof(param));
        ASSERT_EQ(other.getRobotRecognitionParam(7, param), RcSuccess);
        EXPECT_EQ(lastDecoded(113), "num: 1 value: 7");
        EXPECT_EQ(param.kind, c.kind);
        EXPECT_EQ(param.length, c.length);
        std::vector<uint8_t> expectedData(sizeof(param.data), 0);
        std::copy(c.data.begin(), c.data.end(), expectedData.begin());
        EXPECT_EQ(std::vector<uint8_t>(param.data, param.data + sizeof(param.data)), expectedData);
    }
}

TEST_F(PeripheralServicesTest, RecognitionParametersReadBackAsSet) {
    RobotRecongnitionParam sent{};
    sent.kind = 5;
    sent.length = 2;
    sent.data[0] = 200;
    sent.data[1] = 100;
    ASSERT_EQ(other.setRobotRecognitionParam(sent), RcSuccess);
    RobotRecongnitionParam read{};
    ASSERT_EQ(other.getRobotRecognitionParam(5, read), RcSuccess);
    EXPECT_EQ(std::memcmp(&read, &sent, sizeof(sent)), 0);
}

TEST_F(PeripheralServicesTest, EncoderValueAndAnEmptyEncoderList) {
    sim.peripherals().setConveyorEncoder(1234);
    int value = 77;
    ASSERT_EQ(conveyor.getConveyorEncoderVal(value), RcSuccess);
    EXPECT_EQ(value, 1234);
    ASSERT_EQ(conveyor.setConveyorEncoderReset(), RcSuccess);
    ASSERT_EQ(conveyor.getConveyorEncoderVal(value), RcSuccess);
    EXPECT_EQ(value, 0);

    sim.peripherals().setConveyorEncoder(std::nullopt);
    value = 77;
    EXPECT_EQ(conveyor.getConveyorEncoderVal(value), RcSuccess);
    EXPECT_EQ(value, 77);

    sim.peripherals().setConveyorEncoder(5);
    sim.addScript(SimScript::answerWithCode(104, 4));
    EXPECT_EQ(conveyor.getConveyorEncoderVal(value), RcRealRobotAbsent);
    EXPECT_EQ(value, 77);
}

TEST_F(PeripheralServicesTest, SeamTrackingParametersReadBackAsSet) {
    SeamTracking before{};
    before.maxVel = 99;
    ASSERT_EQ(other.getSeamTrackingParameters(before), RcSuccess);
    EXPECT_FALSE(before.trackEnable);
    EXPECT_EQ(before.maxVel, 0);

    SeamTracking sent{};
    sent.trackEnable = true;
    sent.currentRoadPoint = {{0.4, 0.1, 0.3}, {1, 0, 0, 0}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}};
    sent.nextRoadPoint = {{0.5, 0.1, 0.3}, {0, 1, 0, 0}, {0.2, 0.3, 0.4, 0.5, 0.6, 0.7}};
    sent.timeInterval = 8;
    sent.currentPosError[0] = 0.001;
    sent.currentPosError[1] = -0.002;
    sent.currentPosError[2] = 0.003;
    sent.maxVel = 0.25;
    sent.maxAcc = 1.5;
    sent.paraChanged = true;
    ASSERT_EQ(other.setSeamTrackingParameters(sent), RcSuccess);
    SeamTracking read{};
    ASSERT_EQ(other.getSeamTrackingParameters(read), RcSuccess);
    EXPECT_EQ(read.trackEnable, sent.trackEnable);
    EXPECT_EQ(read.timeInterval, sent.timeInterval);
    EXPECT_EQ(read.maxVel, sent.maxVel);
    EXPECT_EQ(read.maxAcc, sent.maxAcc);
    EXPECT_EQ(read.paraChanged, sent.paraChanged);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read.currentPosError[i], sent.currentPosError[i]);
    for (const auto& [r, s] : {std::make_pair(read.currentRoadPoint, sent.currentRoadPoint),
                               std::make_pair(read.nextRoadPoint, sent.nextRoadPoint)}) {
        EXPECT_EQ(r.cartPos.x, s.cartPos.x);
        EXPECT_EQ(r.cartPos.y, s.cartPos.y);
        EXPECT_EQ(r.cartPos.z, s.cartPos.z);
        EXPECT_EQ(r.orientation.w, s.orientation.w);
        EXPECT_EQ(r.orientation.x, s.orientation.x);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(r.jointpos[j], s.jointpos[j]);
    }
}

TEST_F(PeripheralServicesTest, ForceSensorWrenchAndToolCalibration) {
    sim.peripherals().setForceSensorWrench({1.5, -2, 3, 0.1, -0.2, 0.3});
    WrenchParam wrench{};
    ASSERT_EQ(force.getForceSensorData(wrench), RcSuccess);
    EXPECT_EQ(std::vector<double>(wrench.force, wrench.force + 3), (std::vector<double>{1.5, -2, 3}));
    EXPECT_EQ(std::vector<double>(wrench.torque, wrench.torque + 3), (std::vector<double>{0.1, -0.2, 0.3}));

    sim.peripherals().setCalibrationResult({0.5, 0.6, 0.7, 0.01, 0.02, 0.03}, 1.25, {0.001, 0.002, 0.05}, {0.1, 0.2});
    JointParam joints[3] = {{{0, 0, 0, 0, 0, 0}}, {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}, {{-0.1, -0.2, -0.3, 0, 0, 0}}};
    WrenchParam wrenches[3] = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {1, 2, 3}}, {{4, 5, 6}, {7, 8, 9}}};
    FtSensorCalResult result{};
    ASSERT_EQ(force.CalibToolAndSensor(joints, wrenches, result), RcSuccess);
    EXPECT_EQ(result.mass, 1.25);
    EXPECT_EQ(result.wrench.force[2], 0.7);
    EXPECT_EQ(result.wrench.torque[0], 0.01);
    EXPECT_EQ(std::vector<double>(result.centroid, result.centroid + 3), (std::vector<double>{0.001, 0.002, 0.05}));
    EXPECT_EQ(std::vector<double>(result.angle, result.angle + 2), (std::vector<double>{0.1, 0.2}));

    peripheral::ProtoFtSensorCalibParam seen;
    ASSERT_TRUE(seen.ParseFromString(sim.requests(129).at(0).payload));
    ASSERT_EQ(seen.jointangle_size(), 3);
    ASSERT_EQ(seen.wrenchlist_size(), 3);
    EXPECT_EQ(seen.jointangle(1).joint6(), 0.6);
    EXPECT_EQ(seen.wrenchlist(2).torque(2), 9);
}

TEST_F(PeripheralServicesTest, BadArgumentsAreRefusedUnsent) {
    FtSensorCalResult result{};
    WrenchParam wrenches[3] = {};
    EXPECT_EQ(force.CalibToolAndSensor(nullptr, wrenches, result), RcMotionCreateRequestFailed);
    EXPECT_EQ(log.count(kLevelError, "sdk log: Make CalibToolAndSensor protobuf content failed."), 1);
    EXPECT_EQ(force.SetForceControlStiffness(nullptr), RcBadParameter);
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(PeripheralServicesTest, UndecodableRepliesAreReported) {
    struct Case {
        int32_t code;
        std::function<int()> call;
        const char* log;
    };
    int encoder = 0;
    RobotRecongnitionParam recognition{};
    SeamTracking seam{};
    WrenchParam wrench{};
    const std::vector<Case> cases = {
        {104, [&] { return conveyor.getConveyorEncoderVal(encoder); },
         "sdk log: Resolve getConveyorEncoderVal response failed."},
        {113, [&] { return other.getRobotRecognitionParam(1, recognition); },
         "sdk log: Resolve getRobotRecognitionParam response failed."},
        {117, [&] { return other.getSeamTrackingParameters(seam); },
         "sdk log: Resolve getSeamTrackingParameters response failed."},
        {128, [&] { return force.getForceSensorData(wrench); }, "sdk log: Resolve getForceSensorData response failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sim.setHandler(c.code, [](robot_sim::SimCommandContext& context) { context.replyRaw(std::string("\xff\xff", 2)); });
        EXPECT_EQ(c.call(), RcResolveResponseFailed);
        EXPECT_EQ(log.count(kLevelError, c.log), 1);
    }
}

TEST_F(PeripheralServicesTest, ControllerRefusalsMapToResultCodes) {
    sim.addScript(SimScript::answerWithCode(96, 4));
    EXPECT_EQ(conveyor.setConveyorDir(1), RcRealRobotAbsent);
    const double six[6] = {1, 2, 3, 4, 5, 6};
    // The simulated controller knows attribute kinds 1 to 5 only.
    EXPECT_EQ(force.SetForceControlAttributes(9, six), RcServerReportedError);
    EXPECT_EQ(lastDecoded(131), "num: 7 value: 9 value: 1 value: 2 value: 3 value: 4 value: 5 value: 6");
}

TEST_F(PeripheralServicesTest, ControlLinesDriveTheEquipmentAndTheToolFaults) {
    const char* good[] = {"force-wrench 1 2 3 4 5 6", "recognition 7 7 1 9", "conveyor-encoder none",
                          "arm-tool-direction-report 1 0", "arm-tool-power-report 2"};
    for (const char* line : good) EXPECT_EQ(sim.executeControlLine(line), "ok") << line;
    const char* bad[] = {"force-wrench 1 2", "conveyor-encoder x", "recognition", "arm-tool-direction-report 4 0",
                         "arm-tool-direction-report 1 2", "arm-tool-power-report"};
    for (const char* line : bad) EXPECT_EQ(sim.executeControlLine(line).rfind("error", 0), 0u) << line;

    WrenchParam wrench{};
    ASSERT_EQ(force.getForceSensorData(wrench), RcSuccess);
    EXPECT_EQ(wrench.torque[2], 6);
    RobotRecongnitionParam recognition{};
    ASSERT_EQ(other.getRobotRecognitionParam(7, recognition), RcSuccess);
    EXPECT_EQ(recognition.length, 1);
    EXPECT_EQ(recognition.data[0], 9);
    int encoder = 3;
    ASSERT_EQ(conveyor.getConveyorEncoderVal(encoder), RcSuccess);
    EXPECT_EQ(encoder, 3);

    RobotIoService io(&core);
    io.setToolReadBackPauseForTesting(std::chrono::milliseconds(1));
    changeArm([](SimArmControlState& a) { a.toolDirection[1] = 1; });
    std::vector<RobotIoDesc> lines;
    ASSERT_EQ(io.getAllToolDigitalIOStatus(lines), RcSuccess);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].ioType, ToolDI);
    ToolPowerType powerType = OUT_0V;
    ASSERT_EQ(io.getToolPowerVoltageType(powerType), RcSuccess);
    EXPECT_EQ(powerType, 2);

    EXPECT_EQ(sim.executeControlLine("arm-tool-direction-report 1 off"), "ok");
    EXPECT_EQ(sim.executeControlLine("arm-tool-power-report off"), "ok");
    ASSERT_EQ(io.getAllToolDigitalIOStatus(lines), RcSuccess);
    EXPECT_EQ(lines[1].ioType, ToolDO);
    ASSERT_EQ(io.getToolPowerVoltageType(powerType), RcSuccess);
    EXPECT_EQ(powerType, 0);
}

}  // namespace
