// The facade's forwarding methods and the methods with logic of their own,
// checked on the wire against the simulated controller.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ErrorInfoService.h"
#include "facade/FacadeTestSupport.h"

using namespace verivovarov7::detail;

namespace facade_test {
namespace {

using namespace movri_robot_namespace;
using Mate = CommunicationMateType;
using Ori = movri_robot_namespace::Ori;

// Adds nothing to the simulated-controller fixture; it only names this group of tests.
class FacadeForwardingTest : public SimulatedFacadeTest {};

// One method call, the request codes it must put on the wire in order, and an optional check of
// the simulated arm afterwards.
struct WireCase {
    const char* name;
    std::function<int(ServiceInterface&)> call;
    std::vector<int32_t> codesOnWire;
    std::function<void(const SimArmControlState&)> checkArm;  // may be empty
};

TEST_F(FacadeForwardingTest, EachServiceIsReachedThroughItsMethod) {
    const std::vector<WireCase> cases = {
        {"control core", [](ServiceInterface& f) { return f.robotServiceSetRobotWorkMode(RobotWorkMode(1)); },
         {Mate::CommunicationType_SetRobotMode},
         [](const SimArmControlState& a) { EXPECT_EQ(a.workMode, 1); }},
        {"control core, project start-up is orpe stop 0",
         [](ServiceInterface& f) { return f.robotServiceSetRobotProjectStartup(); },
         {Mate::CommunicationType_SafetyIoAbout_setRobotOrpeStop},
         [](const SimArmControlState& a) { EXPECT_EQ(a.orpeStatus.orpeStop, 0); }},
        {"control core, project stop is orpe stop 1",
         [](ServiceInterface& f) { return f.robotServiceSetRobotProjectStop(); },
         {Mate::CommunicationType_SafetyIoAbout_setRobotOrpeStop},
         [](const SimArmControlState& a) { EXPECT_EQ(a.orpeStatus.orpeStop, 1); }},
        {"motion", [](ServiceInterface& f) { return f.robotServiceOfflineTrackWaypointClear(); },
         {Mate::CommunicationType_OfflineTrackWaypointClear}, nullptr},
        {"I/O by address",
         [](ServiceInterface& f) { return f.robotServiceSetBoardIOStatus(BoardUserDO, 33, 1.0); },
         {Mate::CommunicationType_SetInterfaceBoardOneDOStatus},
         [](const SimArmControlState& a) { EXPECT_EQ(a.boardDO[33], 1); }},
        {"conveyor", [](ServiceInterface& f) { return f.robotServiceSetConveyorDir(1); },
         {Mate::CommunicationType_setConveyorDir}, nullptr},
        {"seam tracking",
         [](ServiceInterface& f) { return f.robotServiceSetSeamTrackingParameters(SeamTracking{}); },
         {Mate::CommunicationType_setSeamTrackingParameters}, nullptr},
        {"force control", [](ServiceInterface& f) { return f.robotServiceForceControlCalibrationZero(); },
         {Mate::CommunicationType_forceControlCalibrationZero}, nullptr},
        {"force-control plan after its pause",
         [](ServiceInterface& f) { return f.robotServiceEnableForceControlPlan(true); },
         {Mate::CommunicationType_enableForceControlPlan}, nullptr},
    };
    // The preset 7 differs from both 0 and 1, so the start-up case shows that 0 was really
    // written.
    changeArm([](SimArmControlState& a) { a.orpeStatus.orpeStop = 7; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so `requestCodes()` holds only this call's requests.
        sim.clearRequests();
        EXPECT_EQ(c.call(facade), 0);
        EXPECT_EQ(requestCodes(), c.codesOnWire);
        // Cases with a null check only verify the return value and the codes on the wire.
        if (c.checkArm) c.checkArm(arm());
    }
}

// The controller's answer codes map to different results: 1 gives RcServerReportedError and 4
// gives RcRealRobotAbsent, and the facade returns them as they are.
TEST_F(FacadeForwardingTest, ControllerRefusalIsReturnedUnchanged) {
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_SetRobotMode, 1));
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_setConveyorDir, 4));
    EXPECT_EQ(facade.robotServiceSetRobotWorkMode(RobotWorkMode(1)), RcServerReportedError);
    EXPECT_EQ(facade.robotServiceSetConveyorDir(1), RcRealRobotAbsent);
}

TEST_F(FacadeForwardingTest, JointParameterSettersSendTheirKindNumbers) {
    using Setter = int (ServiceInterface::*)(int, unsigned short);
    const std::vector<std::pair<Setter, int>> setters = {
        {&ServiceInterface::robotServiceSetJointParam_CurrentIP, 0},
        {&ServiceInterface::robotServiceSetJointParam_CurrentII, 1},
        {&ServiceInterface::robotServiceSetJointParam_CurrentID, 2},
        {&ServiceInterface::robotServiceSetJointParam_SpeedP, 3},
        {&ServiceInterface::robotServiceSetJointParam_SpeedI, 4},
        {&ServiceInterface::robotServiceSetJointParam_SpeedD, 5},
        {&ServiceInterface::robotServiceSetJointParam_SpeedDS, 6},
        {&ServiceInterface::robotServiceSetJointParam_PosP, 7},
        {&ServiceInterface::robotServiceSetJointParam_PosI, 8},
        {&ServiceInterface::robotServiceSetJointParam_PosD, 9},
        {&ServiceInterface::robotServiceSetJointParam_PosDS, 10},
    };
    int joint = 1;
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.second);
        // The value is 1000 plus the kind, so each request is distinct; kind 3 sends 1003.
        const unsigned short value = static_cast<unsigned short>(1000 + setter.second);
        EXPECT_EQ((facade.*setter.first)(joint, value), 0);
        // The arm records the last request as kind, joint and value.
        EXPECT_EQ(arm().jointParam, (std::vector<int32_t>{setter.second, joint, value}));
        // Joints cycle 1 to 6 and back: 6 % 6 + 1 = 1.
        joint = joint % 6 + 1;
    }
}

// Forward kinematics, the maximum acceleration and the MAC status are answered without any request
// to the controller.
TEST_F(FacadeForwardingTest, LocalMethodsSendNothing) {
    double joints[6] = {0.1, -0.2, 0.9, 0.3, 1.1, -0.4};
    wayPoint_S viaFacade{};
    wayPoint_S direct{};
    EXPECT_EQ(facade.robotServiceRobotFk(joints, 6, viaFacade), 0);
    EXPECT_EQ(RobotUtilService::robotFk(joints, 6, direct), 0);
    // The facade's result must equal a direct call to the utility exactly, not just closely.
    EXPECT_EQ(viaFacade.cartPos.x, direct.cartPos.x);
    EXPECT_EQ(viaFacade.cartPos.z, direct.cartPos.z);
    EXPECT_EQ(viaFacade.orientation.w, direct.orientation.w);

    EXPECT_EQ(facade.robotServiceSetRobotMaxACC(25), 0);
    bool macStatus = false;
    EXPECT_EQ(facade.robotServiceGetMacCommunicationStatus(macStatus), 0);
    // The status is reported as true even though nothing is asked of the controller.
    EXPECT_TRUE(macStatus);
    EXPECT_TRUE(requestCodes().empty());
}

TEST_F(FacadeForwardingTest, ErrorTextsComeFromTheDescriptionTable) {
    EXPECT_EQ(facade.getErrDescByCode(RcRequestTimeout), ErrorInfoService::getErrDescByCode(RcRequestTimeout));
    EXPECT_FALSE(facade.getErrDescByCode(RcRequestTimeout).empty());
    // A code missing from the table gives an empty text, not an error.
    EXPECT_TRUE(facade.getErrDescByCode(RobotErrorCode(424242)).empty());
}

// A null user or a null password is refused with RcBadParameter before any connection is opened.
TEST_F(FacadeForwardingTest, LoginRefusesMissingCredentialsWithoutConnecting) {
    ServiceInterface other;
    EXPECT_EQ(other.robotServiceLogin("127.0.0.1", sim.port(), nullptr, "secret"), RcBadParameter);
    EXPECT_EQ(other.robotServiceLogin("127.0.0.1", sim.port(), "tester", nullptr), RcBadParameter);
    // Preset to true so the write of false is visible.
    bool connected = true;
    EXPECT_EQ(other.robotServiceGetConnectStatus(connected), 0);
    EXPECT_FALSE(connected);
    // Only the fixture's own facade was ever accepted by the simulator.
    EXPECT_EQ(sim.acceptedClients(), 1u);

    EXPECT_EQ(facade.robotServiceGetConnectStatus(connected), 0);
    EXPECT_TRUE(connected);
    // Logout makes the connect status read false.
    facade.robotServiceLogout();
    EXPECT_EQ(facade.robotServiceGetConnectStatus(connected), 0);
    EXPECT_FALSE(connected);
}

// ---- Tool dynamics as TCP parameters ----

TEST_F(FacadeForwardingTest, ToolLoadTravelsAsTcpParametersOfBothModes) {
    // The TCP parameters hold floats, so the expected values are the doubles cast to float.
    const ToolDynamicsParam tool{0.01, -0.02, 0.125, 2.5, {1, 2, 3, 4, 5, 6}};
    const auto expectLoad = [](const auto& p, const ToolDynamicsParam& t) {
        EXPECT_EQ(p.positionX, static_cast<float>(t.positionX));
        EXPECT_EQ(p.positionY, static_cast<float>(t.positionY));
        EXPECT_EQ(p.positionZ, static_cast<float>(t.positionZ));
        EXPECT_EQ(p.payload, static_cast<float>(t.payload));
    };

    // Preset to -1 so the written state is visible.
    ROBOT_SERVICE_STATE state = ROBOT_SERVICE_STATE(-1);
    // The startup call reads its service state from the arm; 3 is expected back in `state`.
    changeArm([](SimArmControlState& a) { a.startupServiceState = 3; });
    EXPECT_EQ(facade.rootServiceRobotStartup(tool, 7, true, true, 30, state, true), 0);
    EXPECT_EQ(state, 3);
    SimArmControlState a = arm();
    expectLoad(a.tcpParam.paramAutorun, tool);
    expectLoad(a.tcpParam.paramManual, tool);
    EXPECT_TRUE(a.readPose);
    EXPECT_TRUE(a.staticCollisionDetect);
    // The startup call also sets read-pose, static collision detection and the maximum
    // acceleration of 30.
    EXPECT_EQ(a.maxAcc, 30);

    // Both the automatic and the manual parameter sets are overwritten by the new load.
    const ToolDynamicsParam other{0.5, 0.25, -0.75, 1.0, {}};
    EXPECT_EQ(facade.robotServiceSetToolDynamicsParam(other), 0);
    a = arm();
    expectLoad(a.tcpParam.paramAutorun, other);
    expectLoad(a.tcpParam.paramManual, other);

    EXPECT_EQ(facade.robotServiceSetNoneToolDynamicsParam(), 0);
    a = arm();
    // Clearing the tool writes the values of a default ToolDynamicsParam into both sets.
    expectLoad(a.tcpParam.paramAutorun, ToolDynamicsParam{});
    expectLoad(a.tcpParam.paramManual, ToolDynamicsParam{});
}

// Only the automatic set is read; the manual set's 9s never show up, and every inertia entry comes
// back as 0 even though it was preset to 7.
TEST_F(FacadeForwardingTest, ToolLoadReadReportsAutomaticModeAndZeroInertia) {
    changeArm([](SimArmControlState& a) {
        a.tcpParam.paramAutorun = {0.5f, -0.25f, 0.125f, 3.0f};
        a.tcpParam.paramManual = {9.0f, 9.0f, 9.0f, 9.0f};
    });
    ToolDynamicsParam tool{7, 7, 7, 7, {7, 7, 7, 7, 7, 7}};
    EXPECT_EQ(facade.robotServiceGetToolDynamicsParam(tool), 0);
    EXPECT_EQ(tool.positionX, 0.5);
    EXPECT_EQ(tool.positionY, -0.25);
    EXPECT_EQ(tool.positionZ, 0.125);
    EXPECT_EQ(tool.payload, 3.0);
    const double inertia[6] = {tool.toolInertia.xx, tool.toolInertia.xy, tool.toolInertia.xz,
                               tool.toolInertia.yy, tool.toolInertia.yz, tool.toolInertia.zz};
    for (double value : inertia) EXPECT_EQ(value, 0.0);

    // When the read is refused, the caller's struct keeps all its preset 7s.
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_GetRobotTcpParam, 1));
    ToolDynamicsParam untouched{7, 7, 7, 7, {7, 7, 7, 7, 7, 7}};
    EXPECT_EQ(facade.robotServiceGetToolDynamicsParam(untouched), RcServerReportedError);
    EXPECT_EQ(untouched.positionX, 7);
    EXPECT_EQ(untouched.toolInertia.zz, 7);
}

TEST_F(FacadeForwardingTest, CollisionClassReadGivesTheControllersClass) {
    changeArm([](SimArmControlState& a) { a.collisionClass = 9; });
    int collisionClass = -1;
    EXPECT_EQ(facade.robotServiceGetRobotCollisionCurrentService(collisionClass), 0);
    EXPECT_EQ(collisionClass, 9);

    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_GetRobotCollisionCurrent, 1));
    int untouched = -1;
    // On refusal the out value stays -1.
    EXPECT_EQ(facade.robotServiceGetRobotCollisionCurrentService(untouched), RcServerReportedError);
    EXPECT_EQ(untouched, -1);
}

// These return a bool that is false on success and true when the controller refuses.
TEST_F(FacadeForwardingTest, ReducedModeReportsARefusalAsTrue) {
    EXPECT_FALSE(facade.robotServiceEnterRobotReduceMode());
    EXPECT_FALSE(facade.robotServiceExitRobotReduceMode());
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_enterRobotReduceMode, 1));
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_exitRobotReduceMode, 1));
    EXPECT_TRUE(facade.robotServiceEnterRobotReduceMode());
    EXPECT_TRUE(facade.robotServiceExitRobotReduceMode());
}

// ---- Online modes ----

TEST_F(FacadeForwardingTest, OnlineModesReadTheirControlBoxInputs) {
    // Which facade method to call, the control box input it reads, and the flag value it writes
    // when the read is refused.
    struct Case {
        const char* name;
        int (ServiceInterface::*read)(bool&);
        int address;          // of "CI00" / "CI01"
        bool flagOnFailure;
    };
    const Case cases[] = {
        {"online mode, CI00", &ServiceInterface::robotServiceIsOnlineMode, 16, false},
        {"online master mode, CI01", &ServiceInterface::robotServiceIsOnlineMasterMode, 17, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both input levels are tried, so a method that always reports one fixed value fails.
        for (int level : {1, 0}) {
            // Only this case's input carries the level; the other one the opposite.
            changeArm([&](SimArmControlState& a) {
                a.boardDI[16] = static_cast<uint8_t>(1 - level);
                a.boardDI[17] = static_cast<uint8_t>(1 - level);
                a.boardDI[c.address] = static_cast<uint8_t>(level);
            });
            // Preset to the opposite of the expected result, so the method must write the flag.
            bool flag = level == 0;
            EXPECT_EQ((facade.*c.read)(flag), 0);
            EXPECT_EQ(flag, level == 1);
        }
        // A refused read gives RcServerReportedError and writes `flagOnFailure`: false for online
        // mode, true for online master mode.
        sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_GetInterfaceBoardOneDIStatus, 1));
        // Preset to the opposite of `flagOnFailure`, so the write on failure is visible.
        bool flag = !c.flagOnFailure;
        EXPECT_EQ((facade.*c.read)(flag), RcServerReportedError);
        EXPECT_EQ(flag, c.flagOnFailure);
    }
}

// ---- Safety configuration ----

// The simulated arm keeps the configuration in a record of its own.
RobotSafetyConfig asRecord(const robot_sim::SimSafetyConfig& s) {
    // Copies only the fields compared by robotSafetyConfigIsEqual, so the result can be checked
    // against a sent record.
    RobotSafetyConfig config{};
    std::copy(s.robotReducedConfigJointSpeed, s.robotReducedConfigJointSpeed + 6, config.robotReducedConfigJointSpeed);
    config.robotReducedConfigTcpSpeed = s.robotReducedConfigTcpSpeed;
    config.robotReducedConfigTcpForce = s.robotReducedConfigTcpForce;
    config.robotReducedConfigMomentum = s.robotReducedConfigMomentum;
    config.robotReducedConfigPower = s.robotReducedConfigPower;
    config.robotSafeguradResetConfig = s.robotSafeguradResetConfig;
    config.robotOperationalModeConfig = s.robotOperationalModeConfig;
    return config;
}

RobotSafetyConfig sampleSafetyConfig() {
    // Each field gets a distinct non-zero value, and each joint gets its own speed: 100 to 105.
    RobotSafetyConfig config{};
    for (int joint = 0; joint < 6; ++joint) config.robotReducedConfigJointSpeed[joint] = uint16_t(100 + joint);
    config.robotReducedConfigTcpSpeed = 250;
    config.robotReducedConfigTcpForce = 150;
    config.robotReducedConfigMomentum = 30;
    config.robotReducedConfigPower = 80;
    config.robotSafeguradResetConfig = 1;
    config.robotOperationalModeConfig = 2;
    return config;
}

// Changing any single field must make the records unequal, in both argument orders.
TEST(RobotSafetyConfigIsEqual, EveryFieldCounts) {
    const std::vector<std::pair<const char*, std::function<void(RobotSafetyConfig&)>>> changes = {
        {"joint 1 speed", [](RobotSafetyConfig& c) { c.robotReducedConfigJointSpeed[0]++; }},
        {"joint 6 speed", [](RobotSafetyConfig& c) { c.robotReducedConfigJointSpeed[5]++; }},
        {"tcp speed", [](RobotSafetyConfig& c) { c.robotReducedConfigTcpSpeed++; }},
        {"tcp force", [](RobotSafetyConfig& c) { c.robotReducedConfigTcpForce++; }},
        {"momentum", [](RobotSafetyConfig& c) { c.robotReducedConfigMomentum++; }},
        {"power", [](RobotSafetyConfig& c) { c.robotReducedConfigPower++; }},
        {"safeguard reset", [](RobotSafetyConfig& c) { c.robotSafeguradResetConfig++; }},
        {"operational mode", [](RobotSafetyConfig& c) { c.robotOperationalModeConfig++; }},
    };
    const RobotSafetyConfig base = sampleSafetyConfig();
    EXPECT_TRUE(robotSafetyConfigIsEqual(base, sampleSafetyConfig()));
    for (const auto& change : changes) {
        SCOPED_TRACE(change.first);
        RobotSafetyConfig changed = base;
        change.second(changed);
        EXPECT_FALSE(robotSafetyConfigIsEqual(base, changed));
        EXPECT_FALSE(robotSafetyConfigIsEqual(changed, base));
    }
}

// The config is sent only for revisions v3.1, v3.9 and v4.0 among these. v3.0, v2.9, "v3" and the
// empty string send nothing, and the call still returns 0 for them.
TEST_F(FacadeForwardingTest, SafetyConfigIsSentOnlyFromRevisionX3X1On) {
    struct Case {
        const char* revision;
        bool sends;
    };
    const Case cases[] = {
        {"v3.0", false}, {"v3.1", true}, {"v3.9", true}, {"v4.0", true}, {"v2.9", false},
        {"v3", false},   // no fourth character
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.revision);
        changeArm([&](SimArmControlState& a) {
            a.revision = c.revision;
            // The stored config is cleared for each case, so a write by an earlier case cannot
            // satisfy this one.
            a.safetyConfig = {};
        });
        sim.clearRequests();
        EXPECT_EQ(facade.robotServiceSetRobotSafetyConfig(sampleSafetyConfig()), 0);
        EXPECT_EQ(sim.requests(Mate::CommunicationType_SetRobotSafetyConfig).size(), c.sends ? 1u : 0u);
        // The arm's config equals the sample exactly when a request was sent.
        EXPECT_EQ(robotSafetyConfigIsEqual(asRecord(arm().safetyConfig), sampleSafetyConfig()), c.sends);
    }
}

TEST_F(FacadeForwardingTest, SafetyConfigThatNeverReadsBackEqualGives10001) {
    // A short pause between read-backs keeps the six reads quick.
    facade.setSafetyConfigReadBackPauseForTesting(std::chrono::milliseconds(5));
    changeArm([](SimArmControlState& a) { a.revision = "v3.1"; });

    // The controller acknowledges but keeps its old configuration.
    sim.setHandler(Mate::CommunicationType_SetRobotSafetyConfig,
                   [](robot_sim::SimCommandContext& c) { c.replyCommon(); });
    // After six read-backs that never match, the result is RcFailed.
    EXPECT_EQ(facade.robotServiceSetRobotSafetyConfig(sampleSafetyConfig()), RcFailed);
    EXPECT_EQ(sim.requests(Mate::CommunicationType_GetRobotSafetyConfig).size(), 6u);

    // Every read-back fails.
    sim.clearRequests();
    // Six refused reads, one for every read-back, also end in RcFailed after six reads.
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_GetRobotSafetyConfig, 1, 6));
    EXPECT_EQ(facade.robotServiceSetRobotSafetyConfig(RobotSafetyConfig{}), RcFailed);
    EXPECT_EQ(sim.requests(Mate::CommunicationType_GetRobotSafetyConfig).size(), 6u);

    // A refused send is returned at once, without reading back.
    sim.clearRequests();
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_SetRobotSafetyConfig, 1));
    // The controller's refusal of the send is returned without any read-back.
    EXPECT_EQ(facade.robotServiceSetRobotSafetyConfig(sampleSafetyConfig()), RcServerReportedError);
    EXPECT_TRUE(sim.requests(Mate::CommunicationType_GetRobotSafetyConfig).empty());
}

TEST_F(FacadeForwardingTest, SafetyConfigReadBackMayTakeSeveralReads) {
    facade.setSafetyConfigReadBackPauseForTesting(std::chrono::milliseconds(5));
    changeArm([](SimArmControlState& a) { a.revision = "v3.1"; });
    // Five refused reads and then a matching sixth give success after six reads in all.
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_GetRobotSafetyConfig, 1, 5));
    EXPECT_EQ(facade.robotServiceSetRobotSafetyConfig(sampleSafetyConfig()), 0);
    EXPECT_EQ(sim.requests(Mate::CommunicationType_GetRobotSafetyConfig).size(), 6u);
}

// ---- Offline track ----

TEST_F(FacadeForwardingTest, OfflineAppendTakesAtMost5000Points) {
    struct Case {
        size_t points;
        int result;
        size_t requests;
    };
    // 5000 points go out in one request; 5001 are refused with RcBadParameter and nothing is sent.
    const Case cases[] = {{5000, 0, 1}, {5001, RcBadParameter, 0}};
    const wayPoint_S home = motion_test::homeWaypoint();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        sim.clearRequests();
        const std::vector<wayPoint_S> track(c.points, home);
        EXPECT_EQ(facade.robotServiceOfflineTrackWaypointAppend(track), c.result);
        const auto sent = sim.requests(Mate::CommunicationType_OfflineTrackWaypointAppend);
        ASSERT_EQ(sent.size(), c.requests);
        if (!sent.empty()) {
            // The single request carries all 5000 points, not a part of them.
            EXPECT_EQ(decodeMove(sent.back()).waypoints.size(), c.points);
        }
    }
}

// ---- Standard-output lines ----

TEST_F(FacadeForwardingTest, MoveControlPrintsItsLineThenForwards) {
    ::testing::internal::CaptureStdout();
    // MoveControlPause is printed as "cmd:1", and the request sent is the pause request.
    const int result = facade.rootServiceRobotMoveControl(MoveControlPause);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "rootServiceRobotMoveControl called.cmd:1\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(requestCodes(), std::vector<int32_t>{Mate::CommunicationType_RobotMoveControlType_Pause});
}

TEST_F(FacadeForwardingTest, BoardOutputByNamePrintsItsLineThenForwards) {
    ::testing::internal::CaptureStdout();
    // The output named U_DO_01 ends up as board output 33, the same one the address-based setter
    // writes; the printed value is 1.5 while the arm stores 1.
    const int result = facade.robotServiceSetBoardIOStatus(BoardUserDO, std::string("U_DO_01"), 1.5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "robotServiceSetBoardIOStatus type : 5 name : U_DO_01 value : 1.5\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(arm().boardDO[33], 1);
}

// Switched off, the lines are gone and the calls still forward.
TEST_F(FacadeForwardingTest, DebugLinesCanBeSwitchedOff) {
    // The switch is static, so it affects every facade. It is turned back on right after the
    // capture and before any expectation, so a failing check cannot leave it off for later tests.
    ServiceInterface::robotServiceSetDebugOutput(false);
    ::testing::internal::CaptureStdout();
    const int io = facade.robotServiceSetBoardIOStatus(BoardUserDO, std::string("U_DO_01"), 1.0);
    const int pause = facade.rootServiceRobotMoveControl(MoveControlPause);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ServiceInterface::robotServiceSetDebugOutput(true);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(io, 0);
    EXPECT_EQ(pause, 0);
    EXPECT_EQ(arm().boardDO[33], 1);
}

// ---- Moves and points given as six joint angles ----

struct JointAngleCase {
    // The name of the entry point under test.
    const char* name;
    // Calls that entry point with six joint angles.
    std::function<int(ServiceInterface&, double*)> call;
    int32_t code;  // request carrying the waypoint; -1 for the global waypoint list
};

std::vector<JointAngleCase> jointAngleCases() {
    return {
        {"joint move", [](ServiceInterface& f, double* q) { return f.robotServiceJointMove(q, true); },
         Mate::CommunicationType_RobotMove},
        {"joint move with profile",
         [](ServiceInterface& f, double* q) {
             MoveProfile_t profile = plainProfile();
             return f.robotServiceJointMove(profile, q, true);
         },
         Mate::CommunicationType_RobotMove},
        {"follow-mode joint move", [](ServiceInterface& f, double* q) { return f.robotServiceFollowModeJointMove(q); },
         Mate::CommunicationType_RobotMove},
        {"line move", [](ServiceInterface& f, double* q) { return f.robotServiceLineMove(q, true); },
         Mate::CommunicationType_RobotMove},
        {"line move with profile",
         [](ServiceInterface& f, double* q) {
             MoveProfile_t profile = plainProfile();
             return f.robotServiceLineMove(profile, q, true);
         },
         Mate::CommunicationType_RobotMove},
        {"CAN bus data",
         [](ServiceInterface& f, double* q) {
             // Entering the mode is required before sending; an error from entering is reported
             // ahead of the send's result, and the mode is always left again.
             const int entered = f.robotServiceEnterTcp2CanbusMode();
             const int result = f.robotServiceSetRobotPosData2Canbus(q);
             f.robotServiceLeaveTcp2CanbusMode();
             return entered != 0 ? entered : result;
         },
         Mate::CommunicationType_SetRobotPosData2Canbus},
        {"global waypoint", [](ServiceInterface& f, double* q) { return f.robotServiceAddGlobalWayPoint(q); }, -1},
    };
}

TEST_F(FacadeForwardingTest, JointAngleMethodsSendTheForwardKinematicsPose) {
    for (const auto& c : jointAngleCases()) {
        SCOPED_TRACE(c.name);
        // Waits for an earlier case's move to end, because the target is built from the current
        // angles.
        motion().waitUntilIdle(std::chrono::seconds(5));
        // The global list is emptied so the list case finds exactly its one waypoint.
        RobotMoveService::clearWayPointVector();
        sim.clearRequests();
        double target[6];
        const std::vector<double> now = [&] {
            const auto s = sim.state();
            return std::vector<double>(s.jointAngles, s.jointAngles + 6);
        }();
        // Each joint is 0.05 above its current angle, so the target differs from where the arm
        // stands.
        for (int i = 0; i < 6; ++i) target[i] = now[i] + 0.05;
        const wayPoint_S expected = forwardKinematics(target);

        EXPECT_EQ(c.call(facade, target), 0);
        std::vector<wayPoint_S> carried;
        // The global waypoint case sends nothing, so its waypoint is read from the list instead.
        if (c.code < 0) {
            RobotMoveService::getWayPointVector(carried);
        } else {
            const auto sent = sim.requests(c.code);
            ASSERT_EQ(sent.size(), 1u);
            carried = decodeMove(sent.back()).waypoints;
        }
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_NEAR(carried[0].cartPos.x, expected.cartPos.x, 1e-9);
        EXPECT_NEAR(carried[0].cartPos.y, expected.cartPos.y, 1e-9);
        EXPECT_NEAR(carried[0].cartPos.z, expected.cartPos.z, 1e-9);
        EXPECT_NEAR(carried[0].orientation.w, expected.orientation.w, 1e-9);
        EXPECT_NEAR(carried[0].orientation.z, expected.orientation.z, 1e-9);
        // Joint 6 must also be carried as given, next to the computed pose.
        EXPECT_NEAR(carried[0].jointpos[5], target[5], 1e-9);
    }
}

// A NaN angle makes forward kinematics fail; every case then returns RcBadParameter, sends no
// request and adds nothing to the list.
TEST_F(FacadeForwardingTest, JointAngleMethodsSendNothingWhenForwardKinematicsFails) {
    for (const auto& c : jointAngleCases()) {
        SCOPED_TRACE(c.name);
        RobotMoveService::clearWayPointVector();
        sim.clearRequests();
        double target[6] = {0.1, 0.2, std::numeric_limits<double>::quiet_NaN(), 0.3, 0.4, 0.5};
        EXPECT_EQ(c.call(facade, target), RcBadParameter);
        if (c.code >= 0) {
            EXPECT_TRUE(sim.requests(c.code).empty());
        }
        std::vector<wayPoint_S> list;
        RobotMoveService::getWayPointVector(list);
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(FacadeForwardingTest, GlobalWaypointOfJointAnglesReportsAFullList) {
    double joints[6] = {0.1, -0.2, 0.9, 0.3, 1.1, -0.4};
    const wayPoint_S wp = forwardKinematics(joints);
    // Fills the list up to its limit directly, without the facade.
    for (size_t i = 0; i < RobotMoveService::kMaxGlobalWaypoints; ++i) {
        ASSERT_EQ(RobotMoveService::addWayPoint(wp), 0);
    }
    // One more waypoint past the limit is refused with RcWaypointCountError.
    EXPECT_EQ(facade.robotServiceAddGlobalWayPoint(joints), RcWaypointCountError);
}

// The caller's waypoint is written back: its stale pose (9, 9, 9) is replaced by the pose computed
// from its joints.
TEST_F(FacadeForwardingTest, LineMoveToAWaypointRecomputesTheCallersPose) {
    double target[6];
    for (int i = 0; i < 6; ++i) target[i] = motion_test::kHomeJoints[i] - 0.05;
    const wayPoint_S expected = forwardKinematics(target);
    wayPoint_S waypoint{};
    std::copy(target, target + 6, waypoint.jointpos);
    waypoint.cartPos = Pos{9, 9, 9};  // stale pose the facade must replace
    waypoint.orientation = Ori{1, 0, 0, 0};

    EXPECT_EQ(facade.robotServiceLineMove(waypoint, true), 0);
    EXPECT_NEAR(waypoint.cartPos.x, expected.cartPos.x, 1e-12);
    EXPECT_NEAR(waypoint.cartPos.z, expected.cartPos.z, 1e-12);
    EXPECT_NEAR(waypoint.orientation.x, expected.orientation.x, 1e-12);
    const auto sent = sim.requests(Mate::CommunicationType_RobotMove);
    ASSERT_EQ(sent.size(), 1u);
    const DecodedMove move = decodeMove(sent.back());
    // A line move to a waypoint is sent as a MODEL move carrying that one waypoint.
    EXPECT_EQ(move.profile.moveMode, MODEL);
    ASSERT_EQ(move.waypoints.size(), 1u);
    EXPECT_NEAR(move.waypoints[0].cartPos.y, expected.cartPos.y, 1e-9);
}

// An infinite angle makes the pose uncomputable; the caller's waypoint is left as it was and no
// move is sent.
TEST_F(FacadeForwardingTest, LineMoveToAWaypointWithoutAPoseSendsNothing) {
    wayPoint_S waypoint{};
    for (int i = 0; i < 6; ++i) waypoint.jointpos[i] = motion_test::kHomeJoints[i];
    waypoint.jointpos[1] = std::numeric_limits<double>::infinity();
    waypoint.cartPos = Pos{0.4, 0.1, 0.3};  // the caller's stale pose stays as it was
    waypoint.orientation = Ori{1, 0, 0, 0};

    EXPECT_EQ(facade.robotServiceLineMove(waypoint, true), RcBadParameter);
    EXPECT_EQ(waypoint.cartPos.x, 0.4);
    EXPECT_EQ(waypoint.orientation.w, 1.0);
    EXPECT_TRUE(sim.requests(Mate::CommunicationType_RobotMove).empty());
}

// ---- Target-position moves ----

TEST_F(FacadeForwardingTest, TargetPositionMovesUseTheComputedWaypoint) {
    // Coordinate type 0 with an identity tool, so the goal is given for the flange in the base
    // frame.
    CoordCalibrateByJointAngleAndTool baseFrame{};
    baseFrame.coordType = 0;
    const ToolInEndDesc noTool{{0, 0, 0}, {1, 0, 0, 0}};
    const wayPoint_S home = motion_test::homeWaypoint();
    // The goal is offset from the home pose by 0.02, -0.01 and 0.015 along x, y and z.
    const Pos goal{home.cartPos.x + 0.02, home.cartPos.y - 0.01, home.cartPos.z + 0.015};

    double joints[6] = {};
    // The returned joints, put back through forward kinematics, must reach the goal within 1e-6.
    ASSERT_EQ(facade.getJointAngleByTargetPositionKeepCurrentOri(baseFrame, goal, noTool, joints), 0);
    const wayPoint_S reached = forwardKinematics(joints);
    EXPECT_NEAR(reached.cartPos.x, goal.x, 1e-6);
    EXPECT_NEAR(reached.cartPos.y, goal.y, 1e-6);
    EXPECT_NEAR(reached.cartPos.z, goal.z, 1e-6);

    struct Case {
        const char* name;
        int (ServiceInterface::*move)(const CoordCalibrateByJointAngleAndTool&, const Pos&, const ToolInEndDesc&,
                                      bool);
        move_mode mode;
    };
    // The line variant must send MODEL and the joint variant MODEJ, each with one waypoint at the
    // goal.
    const Case cases[] = {{"line", &ServiceInterface::robotMoveLineToTargetPosition, MODEL},
                          {"joint", &ServiceInterface::robotMoveJointToTargetPosition, MODEJ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        EXPECT_EQ((facade.*c.move)(baseFrame, goal, noTool, true), 0);
        const auto sent = sim.requests(Mate::CommunicationType_RobotMove);
        ASSERT_EQ(sent.size(), 1u);
        const DecodedMove move = decodeMove(sent.back());
        EXPECT_EQ(move.profile.moveMode, c.mode);
        ASSERT_EQ(move.waypoints.size(), 1u);
        EXPECT_NEAR(move.waypoints[0].cartPos.x, goal.x, 1e-6);
        EXPECT_NEAR(move.waypoints[0].cartPos.z, goal.z, 1e-6);
    }
}

TEST_F(FacadeForwardingTest, RelativeTargetMovesUseTheirMoveMode) {
    CoordCalibrateByJointAngleAndTool baseFrame{};
    baseFrame.coordType = 0;
    MoveRelative offset{};
    offset.ena = true;
    // The offset moves only along z, by 0.01.
    offset.relativePosition[2] = 0.01f;
    offset.relativeOri = Ori{1, 0, 0, 0};
    struct Case {
        const char* name;
        int (ServiceInterface::*move)(const CoordCalibrateByJointAngleAndTool&, const MoveRelative&, bool);
        move_mode mode;
    };
    const Case cases[] = {{"line", &ServiceInterface::robotMoveLineToTargetPositionByRelative, MODEL},
                          {"joint", &ServiceInterface::robotMoveJointToTargetPositionByRelative, MODEJ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pose is recomputed before each case, because the previous case may have moved the
        // arm.
        const wayPoint_S before = [&] {
            const auto s = sim.state();
            return forwardKinematics(s.jointAngles);
        }();
        sim.clearRequests();
        EXPECT_EQ((facade.*c.move)(baseFrame, offset, true), 0);
        const auto sent = sim.requests(Mate::CommunicationType_RobotMove);
        ASSERT_EQ(sent.size(), 1u);
        const DecodedMove move = decodeMove(sent.back());
        EXPECT_EQ(move.profile.moveMode, c.mode);
        ASSERT_EQ(move.waypoints.size(), 1u);
        // The single waypoint sent lies 0.01 above the pose the arm had before the move.
        EXPECT_NEAR(move.waypoints[0].cartPos.z, before.cartPos.z + 0.01, 1e-6);
    }
}

TEST(FacadeFrames, ToolPoseOfAFlangePoseIsWrittenOut) {
    // Flange turned 90 degrees about base z; a tool 0.1 m along the flange's x axis.
    const double half = std::sqrt(0.5);
    const Pos flange{0.3, -0.2, 0.5};
    const Ori turned{half, 0, 0, half};
    const ToolInEndDesc tool{{0.1, 0, 0}, {1, 0, 0, 0}};
    Pos toolPosition{};
    Ori toolOrientation{};
    // Rotating the tool offset (0.1, 0, 0) by 90 degrees about z gives (0, 0.1, 0); added to the
    // flange (0.3, -0.2, 0.5), that makes (0.3, -0.1, 0.5).
    EXPECT_EQ(ServiceInterface::baseToBaseAdditionalTool(flange, turned, tool, toolPosition, toolOrientation), 0);
    EXPECT_NEAR(toolPosition.x, 0.3, 1e-9);
    EXPECT_NEAR(toolPosition.y, -0.1, 1e-9);
    EXPECT_NEAR(toolPosition.z, 0.5, 1e-9);
    // The tool adds no rotation, so the flange's orientation is expected. Absolute values are
    // compared because q and -q describe the same rotation.
    EXPECT_NEAR(std::fabs(toolOrientation.w), half, 1e-9);
    EXPECT_NEAR(std::fabs(toolOrientation.z), half, 1e-9);
}

}  // namespace
}  // namespace facade_test
