// The control core's one-request commands against the simulated arm: what the
// settings put on the wire and what the queries hand back.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ControlCommandsFixture.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

using namespace control_test;
using namespace movri_robot_namespace;

namespace {

// Each setting is called once and must succeed with exactly one request of its code. The request
// is then decoded the way the controller would decode it and compared as text with `decoded`.
TEST_F(ControlCommandsTest, SettingsReachTheArmWithTheirPayloads) {
    struct Case {
        const char* name;
        int32_t code;
        CoreCall call;
        std::string decoded;  // the request as the controller decodes it; empty when none is sent
    };
    // The three error bytes travel as repeated param values after paramReserved 0, as in
    // "paramReserved: 0 param: 3 param: 4 param: 5".
    const uint8_t orpeErrors[] = {3, 4, 5};
    // A NUL sits third of the four bytes. The expected text keeps "ab\000c" with size 4, so the
    // core copies the content by the count passed, not by C-string length.
    const char firmware[] = {'a', 'b', '\0', 'c'};
    // Two groups of four floats, autorun then manual. Each group is x, y, z position and payload
    // in the decoded text.
    const RobotTcpParam tcp{{0.5f, 0.25f, 0.125f, 2.0f}, {1.0f, 2.0f, 3.0f, 4.0f}};
    // Position x, y, z, then payload 1.5, then the six inertia terms xx, xy, xz, yy, yz, zz.
    const ToolDynamicsParam tool{0.5, -0.25, 0.125, 1.5, {1, 2, 3, 4, 5, 6}};
    // Six reduced joint speeds, then TCP speed, TCP force, momentum, power, safeguard reset
    // configuration and operational mode configuration, in the order the decoded text lists them.
    const RobotSafetyConfig safety{{10, 20, 30, 40, 50, 60}, 700, 800, 900, 1000, 1, 2};
    const std::vector<Case> cases = {
        {"tcp parameters", 27, [&](RobotControlServices& c) { return c.setTcpParamService(tcp); },
         "paramAutorun { positionX: 0.5 positionY: 0.25 positionZ: 0.125 payload: 2 } "
         "paramManual { positionX: 1 positionY: 2 positionZ: 3 payload: 4 }"},
        {"tool dynamics", 29, [&](RobotControlServices& c) { return c.setToolDynamicsParamService(tool); },
         "toolDynamicsParam { positionX: 0.5 positionY: -0.25 positionZ: 0.125 payload: 1.5 "
         "toolInertia { xx: 1 xy: 2 xz: 3 yy: 4 yz: 5 zz: 6 } } errorInfo { errorCode: 0 errorMsg: \"\" }"},
        {"work mode", 33,
         [](RobotControlServices& c) { return c.setRobotWorkModeService(static_cast<RobotWorkMode>(1)); },
         "property1: 1 type: 1"},
        {"robot control", 18,
         [](RobotControlServices& c) { return c.robotControlService(static_cast<RobotControlCommand>(3)); },
         "property1: 3 type: 1"},
        {"power on", 20, [](RobotControlServices& c) { return c.armPowerControlService(true); },
         "property2: true type: 1"},
        {"brake release", 21, [](RobotControlServices& c) { return c.rootReleaseBrake(); }, ""},
        {"collision recover", 19, [](RobotControlServices& c) { return c.collisionRecover(); }, ""},
        {"origin pose", 60, [](RobotControlServices& c) { return c.setRobotAtOriginPoseService(); }, ""},
        {"joint offsets", 86,
         [](RobotControlServices& c) {
             return c.setRobotJointOffsetService({0.5, -0.5, 0.25, -0.25, 0.125, 1});
         },
         "joint1: 0.5 joint2: -0.5 joint3: 0.25 joint4: -0.25 joint5: 0.125 joint6: 1"},
        {"safety configuration", 62, [&](RobotControlServices& c) { return c.setRobotSafetyConfig(safety); },
         "safetyConfig { robotReducedConfigJointSpeed: 10 robotReducedConfigJointSpeed: 20 "
         "robotReducedConfigJointSpeed: 30 robotReducedConfigJointSpeed: 40 robotReducedConfigJointSpeed: 50 "
         "robotReducedConfigJointSpeed: 60 robotReducedConfigTcpSpeed: 700 robotReducedConfigTcpForce: 800 "
         "robotReducedConfigMomentum: 900 robotReducedConfigPower: 1000 robotSafeguradResetConfig: 1 "
         "robotOperationalModeConfig: 2 } errorInfo { errorCode: 0 errorMsg: \"\" }"},
        {"ORPE pause", 64, [](RobotControlServices& c) { return c.setRobotOrpePause(1); },
         "paramReserved: 0 param: 1"},
        {"ORPE stop", 65, [](RobotControlServices& c) { return c.setRobotOrpeStop(2); },
         "paramReserved: 0 param: 2"},
        {"ORPE errors", 66, [&](RobotControlServices& c) { return c.setRobotOrpeError(orpeErrors, 3); },
         "paramReserved: 0 param: 3 param: 4 param: 5"},
        {"no ORPE errors", 66, [](RobotControlServices& c) { return c.setRobotOrpeError(nullptr, 0); },
         "paramReserved: 0"},
        {"clear emergency stop", 67, [](RobotControlServices& c) { return c.clearSystemEmergencyStop(1); },
         "paramReserved: 0 param: 1"},
        {"clear reduced-mode error", 68, [](RobotControlServices& c) { return c.clearReducedModeError(255); },
         "paramReserved: 0 param: 255"},
        {"safeguard reset", 69, [](RobotControlServices& c) { return c.robotSafetyguardResetSucc(1); },
         "paramReserved: 0 param: 1"},
        {"excitation trajectory", 78,
         [](RobotControlServices& c) {
             // The tool trajectory kind appears as "type: 2" and the last argument as "subtype:
             // 7".
             return c.startupOfflineExcitTrajService("excit.traj", Dyn_identify_traj_tool, 7);
         },
         "trackFile: \"excit.traj\" type: 2 subtype: 7"},
        {"firmware with a NUL byte", 82,
         [&](RobotControlServices& c) {
             return c.updateRobotBoardFirmwareService(static_cast<update_board_firmware_cmd>(3), firmware, 4);
         },
         "command: 3 firmwareContent: \"ab\\000c\" firmwareContentSize: 4"},
        {"tool line direction", 55,
         [](RobotControlServices& c) {
             return c.setToolDigitalIOTypeService(TOOL_DIGITAL_IO_2, ToolIoOutput);
         },
         "type: 0 ioDesc { addr: 2 type: 0 value: 1 }"},
        {"tool line level (the line is an output now)", 59,
         [](RobotControlServices& c) {
             return c.setToolDigitalIOStatusService(TOOL_DIGITAL_IO_2, IoStatusHigh);
         },
         "type: 0 ioDesc { addr: 2 type: 0 value: 1 }"},
        {"board digital output", 50,
         [](RobotControlServices& c) { return c.setInterfaceBoardDOStatusService(33, IoStatusHigh); },
         "type: 0 ioDesc { addr: 33 type: 0 value: 1 }"},
        {"tool supply", 53,
         [](RobotControlServices& c) {
             // The supply type travels as the value of a single record at address 0.
             return c.setToolPowerVoltageTypeService(static_cast<ToolPowerType>(2));
         },
         "type: 0 ioDesc { addr: 0 type: 0 value: 2 }"},
        {"tool supply and four directions", 54,
         [](RobotControlServices& c) {
             return c.setToolPowerTypeAndDigitalIOTypeService(static_cast<ToolPowerType>(2), ToolIoOutput,
                                                              ToolIoInput, ToolIoOutput, ToolIoInput);
         },
         "type: 0 ioDesc { addr: 0 type: 2 value: 2 } ioDesc { addr: 0 type: 1 value: 1 } "
         "ioDesc { addr: 1 type: 0 value: 0 } ioDesc { addr: 2 type: 1 value: 1 } ioDesc { addr: 3 type: 0 "
         "value: 0 }"},
        {"board analog output", 51,
         [](RobotControlServices& c) { return c.setInterfaceBoardAOStatusService(2, 1.5); },
         "ioDesc { addr: 2 type: 0 value: 1.5 } type: 0"},
        {"force teach while running", 120,
         [](RobotControlServices& c) { return c.setEnableForceTeachWhenProjectIsRunning(true); },
         "num: 1 value: 1"},
        {"joint flash save", 123, [](RobotControlServices& c) { return c.jointSaveDataFlashService(7); },
         "num: 1 value: 7"},
        {"joint parameter", 122, [](RobotControlServices& c) { return c.setJointParamService(4, -5, 6); },
         "num: 3 value: 4 value: -5 value: 6"},
    };
    // The cases share the arm, so a setting can depend on the state an earlier case left, as the
    // two tool-line cases do.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        EXPECT_EQ(c.call(core), RcSuccess);
        expectOnlyRequest(c.code);
        EXPECT_EQ(decodedRequest(c.code), c.decoded);
        // An empty decoded text alone cannot show that no bytes went out, so for these cases the
        // raw payload of the recorded request is checked too.
        if (c.decoded.empty()) {
            EXPECT_TRUE(sim.requests(c.code).front().payload.empty());
        }
    }
}

// Each setting is written and then read back through its matching query on the same arm.
TEST_F(ControlCommandsTest, SettingsReadBackWhatWasSet) {
    const RobotTcpParam tcp{{0.5f, 0.25f, 0.125f, 2.0f}, {1.0f, 2.0f, 3.0f, 4.0f}};
    ASSERT_EQ(core.setTcpParamService(tcp), RcSuccess);
    RobotTcpParam tcpBack{};
    ASSERT_EQ(core.getTcpParamService(tcpBack), RcSuccess);
    // memcmp compares the whole object byte for byte, so every float must come back bit-identical,
    // not merely close.
    EXPECT_EQ(std::memcmp(&tcp, &tcpBack, sizeof tcp), 0);

    const ToolDynamicsParam tool{0.5, -0.25, 0.125, 1.5, {1, 2, 3, 4, 5, 6}};
    ASSERT_EQ(core.setToolDynamicsParamService(tool), RcSuccess);
    ToolDynamicsParam toolBack{};
    ASSERT_EQ(core.getToolDynamicsParamService(toolBack), RcSuccess);
    EXPECT_EQ(std::memcmp(&tool, &toolBack, sizeof tool), 0);

    ASSERT_EQ(core.setRobotWorkModeService(static_cast<RobotWorkMode>(2)), RcSuccess);
    RobotWorkMode mode{};
    ASSERT_EQ(core.getRobotWorkModeService(mode), RcSuccess);
    EXPECT_EQ(mode, 2);

    const RobotSafetyConfig safety{{10, 20, 30, 40, 50, 60}, 700, 800, 900, 1000, 1, 2};
    ASSERT_EQ(core.setRobotSafetyConfig(safety), RcSuccess);
    RobotSafetyConfig safetyBack{};
    ASSERT_EQ(core.getRobotSafetyConfig(safetyBack), RcSuccess);
    EXPECT_EQ(std::memcmp(&safety, &safetyBack, sizeof safety), 0);

    // The ORPE status read below merges three separate settings: pause, the error list and the
    // safeguard reset.
    const uint8_t errors[] = {9, 8};
    ASSERT_EQ(core.setRobotOrpePause(1), RcSuccess);
    ASSERT_EQ(core.setRobotOrpeError(errors, 2), RcSuccess);
    ASSERT_EQ(core.robotSafetyguardResetSucc(1), RcSuccess);
    OrpeSafetyStatus orpe{};
    ASSERT_EQ(core.getOrpeSafetyStatus(orpe), RcSuccess);
    EXPECT_EQ(orpe.orpePause, 1);
    EXPECT_EQ(orpe.orpeError[0], 9);
    EXPECT_EQ(orpe.orpeError[1], 8);
    // Only two errors were set, so the third slot reads 0.
    EXPECT_EQ(orpe.orpeError[2], 0);
    EXPECT_EQ(orpe.safetyguardResetSucc, 1);

    ASSERT_EQ(core.setInterfaceBoardDOStatusService(40, IoStatusHigh), RcSuccess);
    ASSERT_EQ(core.setInterfaceBoardAOStatusService(3, 2.5), RcSuccess);
    IO_STATUS level = IoStatusLow;
    double analog = 0;
    ASSERT_EQ(core.getInterfaceBoardDOStatusService(40, level), RcSuccess);
    EXPECT_EQ(level, IoStatusHigh);
    ASSERT_EQ(core.getInterfaceBoardAOStatusService(3, analog), RcSuccess);
    EXPECT_EQ(analog, 2.5);

    ASSERT_EQ(core.setToolPowerTypeAndDigitalIOTypeService(static_cast<ToolPowerType>(1), ToolIoInput,
                                                           ToolIoOutput, ToolIoInput, ToolIoOutput),
              RcSuccess);
    ASSERT_EQ(core.setToolDigitalIOStatusService(TOOL_DIGITAL_IO_3, IoStatusHigh), RcSuccess);
    std::vector<RobotDiagnosisIODesc> lines;
    ASSERT_EQ(core.getToolAllDigitalIOStatusService(lines), RcSuccess);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].type, 1);
    EXPECT_EQ(lines[2].type, 0);
    EXPECT_EQ(lines[3].value, 1);
    ToolPowerType power{};
    double voltage = 0;
    ASSERT_EQ(core.getToolPowerVoltageTypeService(power), RcSuccess);
    EXPECT_EQ(power, 1);
    ASSERT_EQ(core.getToolPowerVoltageStatusService(voltage), RcSuccess);
    // Supply type 1 reads as 12 volts. In the single-point test, type 2 reads as 24, so the
    // voltage follows the selected supply type.
    EXPECT_EQ(voltage, 12.0);
}

// The arm's stored values are written directly, then each query is checked against them with one
// request per query.
TEST_F(ControlCommandsTest, QueriesReturnWhatTheArmHolds) {
    // changeArm edits the simulator's control state. updateState edits the robot state the joint
    // angles come from.
    changeArm([](SimArmControlState& a) {
        a.tcpParam = {{0.125f, 0.5f, 0.75f, 3.0f}, {0.0f, 0.0f, 0.25f, 1.0f}};
        a.toolDynamics = {0.25, 0.5, 0.75, 2.5, {6, 5, 4, 3, 2, 1}};
        a.collisionClass = 8;
        a.workMode = 3;
        a.revision = "REV-Z9";
        a.gravity = {0.5f, -0.5f, -9.5f};
        a.realRobotExist = true;
        a.powerOn = true;
        a.brakeReleased = true;
        a.robotState = 2;
        a.orpeStatus.orpeStop = 1;
        a.orpeStatus.orpeError[15] = 7;
        a.boardDI[51] = 1;
        a.boardDO[0] = 1;
        a.boardAI = {0.5f, 1.5f, 2.5f, 3.5f};
        a.boardAO = {4.5f, 0.0f, 0.0f, 5.5f};
        a.toolAI[1] = 0.75f;
        a.toolPowerType = 2;
        a.toolDirection[0] = 1;
        a.toolLevel[0] = 1;
        a.firmwareUpdateSucceeded = false;
        a.ethernetDeviceName = "enp3s0";
        a.serverVersion = "4.5.21-sim";
        a.dynIdentifyResults = {7, -8, 9};
        a.waypointCorrectionZ = 0.5;
    });
    sim.updateState([](robot_sim::SimRobotState& s) {
        // Joint i gets 0.25 × (i + 1), so the angles run 0.25, 0.5, up to 1.5 for joint 5.
        for (int i = 0; i < 6; ++i) s.jointAngles[i] = 0.25 * (i + 1);
    });

    struct Case {
        const char* name;
        int32_t code;
        std::function<void(RobotControlServices&)> check;
    };
    const std::vector<Case> cases = {
        {"tcp parameters", 28,
         [](RobotControlServices& c) {
             RobotTcpParam p{};
             ASSERT_EQ(c.getTcpParamService(p), RcSuccess);
             EXPECT_EQ(p.paramAutorun.positionX, 0.125f);
             EXPECT_EQ(p.paramAutorun.payload, 3.0f);
             EXPECT_EQ(p.paramManual.positionZ, 0.25f);
         }},
        {"tool dynamics", 30,
         [](RobotControlServices& c) {
             ToolDynamicsParam p{};
             ASSERT_EQ(c.getToolDynamicsParamService(p), RcSuccess);
             EXPECT_EQ(p.payload, 2.5);
             EXPECT_EQ(p.toolInertia.xx, 6);
             EXPECT_EQ(p.toolInertia.zz, 1);
         }},
        {"collision class", 36,
         [](RobotControlServices& c) {
             RobotCollisionCurrent p{};
             ASSERT_EQ(c.getRobotCollisionCurrentService(p), RcSuccess);
             EXPECT_EQ(p.collisionClass, 8);
         }},
        {"work mode", 34,
         [](RobotControlServices& c) {
             RobotWorkMode m{};
             ASSERT_EQ(c.getRobotWorkModeService(m), RcSuccess);
             EXPECT_EQ(m, 3);
         }},
        {"device information", 38,
         [](RobotControlServices& c) {
             RobotDevInfo d{};
             ASSERT_EQ(c.getRobotDevInfoService(d), RcSuccess);
             EXPECT_STREQ(d.revision, "REV-Z9");
             // These joint version and product strings are not set in this test, so they come from
             // the simulator's own device record.
             EXPECT_STREQ(d.jointVer[5].swVersion, "SW3.4.1");
             EXPECT_STREQ(d.jointProductID[0], "JP-1000");
         }},
        {"gravity component", 35,
         [](RobotControlServices& c) {
             RobotGravityComponent g{};
             ASSERT_EQ(c.getRobotGravityComponent(g), RcSuccess);
             EXPECT_EQ(g.y, -0.5f);
             EXPECT_EQ(g.z, -9.5f);
         }},
        {"joint status", 6,
         [](RobotControlServices& c) {
             JointStatus joints[6] = {};
             ASSERT_EQ(c.getRobotJointStatus(joints, 6), RcSuccess);
             EXPECT_EQ(joints[0].jointPosJ, 0.25f);
             EXPECT_EQ(joints[5].jointPosJ, 1.5f);
         }},
        {"joint angles", 10,
         [](RobotControlServices& c) {
             JointParam j{};
             ASSERT_EQ(c.getCurrentJointAngle(j), RcSuccess);
             EXPECT_EQ(j.jointPos[0], 0.25);
             EXPECT_EQ(j.jointPos[5], 1.5);
         }},
        {"joint angles from the controller", 114,
         [](RobotControlServices& c) {
             JointParam j{};
             ASSERT_EQ(c.getJointAngleFromController(j), RcSuccess);
             // Joint 2 reads 0.25 × 3 = 0.75.
             EXPECT_EQ(j.jointPos[2], 0.75);
         }},
        {"corrected waypoint", 118,
         [](RobotControlServices& c) {
             // Position (0.1, 0.2, 0.25), then orientation, then the joint angles. Joint 2 of the
             // input is 1.
             movri_robot_namespace::wayPoint_S in{{0.1, 0.2, 0.25}, {1, 0, 0, 0}, {0, 0.5, 1, 0, 0, 0}};
             movri_robot_namespace::wayPoint_S out{};
             ASSERT_EQ(c.getCorrectedWaypoint(in, out), RcSuccess);
             EXPECT_EQ(out.cartPos.x, 0.1);
             // The z value 0.75 is the input's 0.25 plus the arm's waypointCorrectionZ of 0.5. x
             // is not changed, and the joints are passed through.
             EXPECT_EQ(out.cartPos.z, 0.75);
             EXPECT_EQ(out.jointpos[2], 1.0);
         }},
        {"real arm present", 37,
         [](RobotControlServices& c) {
             bool present = false;
             ASSERT_EQ(c.getIsRealRobotExist(present), RcSuccess);
             EXPECT_TRUE(present);
         }},
        {"diagnosis", 15,
         [](RobotControlServices& c) {
             RobotDiagnosis d{};
             ASSERT_EQ(c.getRobotDiagnosisInfo(d), RcSuccess);
             EXPECT_TRUE(d.armPowerStatus);
             EXPECT_TRUE(d.brakeStuats);
             // The voltage and buffer size are not set in this test, so they are the simulator's
             // own values.
             EXPECT_EQ(d.armPowerVoltage, 48.0f);
             EXPECT_EQ(d.macTargetPosBufferSize, 512);
         }},
        {"robot state", 26,
         [](RobotControlServices& c) {
             RobotState s{};
             ASSERT_EQ(c.getRobotCurrentStateService(s), RcSuccess);
             EXPECT_EQ(s, 2);
         }},
        {"ORPE status", 63,
         [](RobotControlServices& c) {
             OrpeSafetyStatus s{};
             ASSERT_EQ(c.getOrpeSafetyStatus(s), RcSuccess);
             EXPECT_EQ(s.orpeStop, 1);
             EXPECT_EQ(s.orpeError[15], 7);
         }},
        {"all board digital inputs", 41,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             ASSERT_EQ(c.getInterfaceBoardAllDIStatusService(io), RcSuccess);
             // The board reports 52 digital inputs, addresses 0 to 51. Each record's address
             // equals its index, so index 51 holds the input set above.
             ASSERT_EQ(io.size(), 52u);
             EXPECT_EQ(io[51].addr, 51);
             EXPECT_EQ(io[51].value, 1);
             EXPECT_EQ(io[50].value, 0);
         }},
        {"all board digital outputs", 42,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             ASSERT_EQ(c.getInterfaceBoardAllDOStatusService(io), RcSuccess);
             // Outputs are 48, four fewer than the inputs.
             ASSERT_EQ(io.size(), 48u);
             EXPECT_EQ(io[0].value, 1);
         }},
        {"all board analog inputs", 43,
         [](RobotControlServices& c) {
             std::vector<RobotAnalogIODesc> io;
             ASSERT_EQ(c.getInterfaceBoardAllAIStatusService(io), RcSuccess);
             ASSERT_EQ(io.size(), 4u);
             EXPECT_EQ(io[3].value, 3.5f);
         }},
        {"all board analog outputs", 44,
         [](RobotControlServices& c) {
             std::vector<RobotAnalogIODesc> io;
             ASSERT_EQ(c.getInterfaceBoardAllAOStatusService(io), RcSuccess);
             ASSERT_EQ(io.size(), 4u);
             EXPECT_EQ(io[0].value, 4.5f);
             EXPECT_EQ(io[3].value, 5.5f);
         }},
        {"tool digital lines", 57,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             ASSERT_EQ(c.getToolAllDigitalIOStatusService(io), RcSuccess);
             ASSERT_EQ(io.size(), 4u);
             EXPECT_EQ(io[0].type, 1);
             EXPECT_EQ(io[0].value, 1);
             EXPECT_EQ(io[1].type, 0);
         }},
        {"tool analog inputs", 58,
         [](RobotControlServices& c) {
             std::vector<RobotAnalogIODesc> io;
             ASSERT_EQ(c.getToolAllAIStatusService(io), RcSuccess);
             // The tool has two analog inputs, which is why the control line for tool analog input
             // 2 is rejected.
             ASSERT_EQ(io.size(), 2u);
             EXPECT_EQ(io[1].value, 0.75f);
         }},
        {"tool I/O status", 81,
         [](RobotControlServices& c) {
             RobotToolAllIOStatus s{};
             ASSERT_EQ(c.getToolAllIOStatusService(s), RcSuccess);
             EXPECT_EQ(s.powerType, 2u);
             // With supply type 2, the system voltage reads 24.
             EXPECT_EQ(s.systemVoltage, 24.0f);
             EXPECT_EQ(s.digitalIoStatus[0].ioType, 1u);
             EXPECT_EQ(s.digitalIoStatus[0].ioData, 1);
             EXPECT_EQ(s.aiData[1], 0.75f);
         }},
        {"firmware update result", 83,
         [](RobotControlServices& c) {
             // It starts true, so reading false proves the query wrote it.
             bool succeeded = true;
             ASSERT_EQ(c.getBoardFirmwareUpdateResultService(succeeded), RcSuccess);
             EXPECT_FALSE(succeeded);
         }},
        {"ethernet device", 84,
         [](RobotControlServices& c) {
             std::string name;
             ASSERT_EQ(c.getRobotEthernetDeviceNameService(name), RcSuccess);
             EXPECT_EQ(name, "enp3s0");
         }},
        {"server version", 124,
         [](RobotControlServices& c) {
             std::string version;
             ASSERT_EQ(c.getServerVersionInfoService(version), RcSuccess);
             EXPECT_EQ(version, "4.5.21-sim");
         }},
        {"dynamics identification", 79,
         [](RobotControlServices& c) {
             // The vector starts with five entries. After the query it holds exactly the arm's
             // three values, so the core replaces the contents rather than appending or writing
             // over part of them.
             std::vector<int> results = {1, 2, 3, 4, 5};
             ASSERT_EQ(c.getDynIdentifyResultsService(results), RcSuccess);
             EXPECT_EQ(results, (std::vector<int>{7, -8, 9}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        c.check(core);
        expectOnlyRequest(c.code);
    }
}

// getJointCommonData fills as many entries as both the arm's record count and the caller's count
// allow. It leaves the rest alone, and a count of 0 still succeeds.
TEST_F(ControlCommandsTest, JointRecordsFillAtMostTheCallersCount) {
    changeArm([](SimArmControlState& a) {
        // Tag positions 100, 200, up to 600, so each entry shows which arm record it came from.
        for (int i = 0; i < 6; ++i) a.jointCommon[i].JointTagPos = 100 * (i + 1);
    });
    struct Case {
        int armRecords;
        int count;
        int filled;
    };
    // Case {4, 6, 4} means the arm has four records and the caller has room for six, so four
    // entries are filled. Case {6, 2, 2} means the caller's count caps the fill at two.
    for (const Case& c : {Case{4, 6, 4}, Case{6, 2, 2}, Case{6, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.armRecords << " records, room for " << c.count);
        changeArm([&](SimArmControlState& a) { a.jointCommonRecords = c.armRecords; });
        JointCommonData data[6];
        // Every entry starts as -1, so an entry the query did not reach keeps -1.
        for (JointCommonData& d : data) d.JointTagPos = -1;
        ASSERT_EQ(core.getJointCommonData(data, c.count), RcSuccess);
        for (int i = 0; i < 6; ++i) {
            // For case {4, 6, 4}, entries 0 to 3 hold 100 to 400, and entries 4 and 5 stay -1.
            EXPECT_EQ(data[i].JointTagPos, i < c.filled ? 100 * (i + 1) : -1) << "entry " << i;
        }
    }

    // Three slots but a count of 2. Entry 1 is overwritten with the arm's error number 0, and
    // entry 2 must keep its 77.
    JointStatus joints[3];
    for (JointStatus& j : joints) j.jointErrorNum = 77;
    ASSERT_EQ(core.getRobotJointStatus(joints, 2), RcSuccess);
    EXPECT_EQ(joints[1].jointErrorNum, 0);
    EXPECT_EQ(joints[2].jointErrorNum, 77);
}

// Each single-point query sends one request that names the address with value 0 and returns that
// point's value from the arm.
TEST_F(ControlCommandsTest, SinglePointQueriesAskForOneAddressAndReturnItsValue) {
    changeArm([](SimArmControlState& a) {
        a.boardDI[36] = 1;
        a.boardDO[47] = 1;
        a.boardAI[1] = 7.25f;
        a.boardAO[2] = -1.5f;
        a.toolPowerType = 2;
    });
    struct Case {
        const char* name;
        int32_t code;
        // Each query's output is converted into a double, so digital levels, the supply type and
        // analog values fit one table.
        std::function<int(double&)> call;
        double expected;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"board digital input", 46,
         [&](double& v) {
             IO_STATUS s = IoStatusLow;
             const int r = core.getInterfaceBoardDIStatusService(36, s);
             v = s;
             return r;
         },
         1, "type: 0 ioDesc { addr: 36 type: 0 value: 0 }"},
        {"board digital output", 47,
         [&](double& v) {
             IO_STATUS s = IoStatusLow;
             const int r = core.getInterfaceBoardDOStatusService(47, s);
             v = s;
             return r;
         },
         1, "type: 0 ioDesc { addr: 47 type: 0 value: 0 }"},
        {"board analog input", 48, [&](double& v) { return core.getInterfaceBoardAIStatusService(1, v); },
         7.25, "ioDesc { addr: 1 type: 0 value: 0 } type: 0"},
        {"board analog output", 49, [&](double& v) { return core.getInterfaceBoardAOStatusService(2, v); },
         -1.5, "ioDesc { addr: 2 type: 0 value: 0 } type: 0"},
        {"tool supply selector", 52,
         [&](double& v) {
             ToolPowerType t{};
             const int r = core.getToolPowerVoltageTypeService(t);
             v = t;
             return r;
         },
         2, "type: 0 ioDesc { addr: 0 type: 0 value: 0 }"},
        {"tool supply voltage", 56, [&](double& v) { return core.getToolPowerVoltageStatusService(v); }, 24,
         "type: 0 ioDesc { addr: 0 type: 0 value: 0 }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        // -99 matches no expected value, so a query that wrote nothing would fail the check.
        double value = -99;
        EXPECT_EQ(c.call(value), RcSuccess);
        expectOnlyRequest(c.code);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(decodedRequest(c.code), c.decoded);
    }

    // A point the arm does not have: refused, and the caller's value stays.
    IO_STATUS level = IoStatusHigh;
    // Address 52 is sent, since only values like 256 are refused before sending. The arm has only
    // inputs 0 to 51, so it reports an error and the core returns RcServerReportedError.
    EXPECT_EQ(core.getInterfaceBoardDIStatusService(52, level), RcServerReportedError);
    EXPECT_EQ(level, IoStatusHigh);
}

}  // namespace
