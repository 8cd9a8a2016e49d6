// The control core's one-request commands when they do not succeed: the
// controller's status codes, undecodable replies, and arguments the records
// cannot carry.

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

// Every command in the table is run against every status in the second table, 28 exchanges in all.
// The seven commands are one per kind of reply named in `name`, so the status mapping is checked
// for each way the core reads a reply, not only for one decoder.
TEST_F(ControlCommandsTest, ServerStatusCodesMapToResults) {
    // `code` is the command code the simulator scripts an answer for and the only request the
    // exchange may produce; `call` runs the command on the core and returns its result.
    struct Command {
        const char* name;
        int32_t code;
        CoreCall call;
    };
    // The output variables live inside each lambda, so a call starts from fresh storage on every
    // pass through the loops.
    const std::vector<Command> commands = {
        {"common result", 33,
         [](RobotControlServices& c) { return c.setRobotWorkModeService(static_cast<RobotWorkMode>(1)); }},
        {"status envelope", 28,
         [](RobotControlServices& c) {
             RobotTcpParam p{};
             return c.getTcpParamService(p);
         }},
        {"status list", 41,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             return c.getInterfaceBoardAllDIStatusService(io);
         }},
        {"general data", 26,
         [](RobotControlServices& c) {
             RobotState s{};
             return c.getRobotCurrentStateService(s);
         }},
        {"text reply", 124,
         [](RobotControlServices& c) {
             std::string v;
             return c.getServerVersionInfoService(v);
         }},
        {"joint records", 121,
         [](RobotControlServices& c) {
             // The array has room for six records and passes six as the count, so the count never
             // asks for more than the buffer holds.
             JointCommonData d[6];
             return c.getJointCommonData(d, 6);
         }},
        {"single point", 48,
         [](RobotControlServices& c) {
             double v = 0;
             return c.getInterfaceBoardAIStatusService(0, v);
         }},
    };
    // Each pair holds a status the controller reports and the result the core must give for it.
    // Statuses 1 to 3 share RcServerReportedError, and 4 is the one that maps to
    // RcRealRobotAbsent.
    const std::vector<std::pair<int32_t, int>> statuses = {{1, RcServerReportedError},
                                                           {2, RcServerReportedError},
                                                           {3, RcServerReportedError},
                                                           {4, RcRealRobotAbsent}};
    for (const Command& command : commands) {
        for (const auto& status : statuses) {
            SCOPED_TRACE(testing::Message() << command.name << ", status " << status.first);
            // Clearing before each exchange keeps expectOnlyRequest from counting the requests of
            // earlier passes.
            sim.clearRequests();
            // The script makes the simulator answer the next request of this code with the chosen
            // status instead of running the registered handler.
            sim.addScript(SimScript::answerWithCode(command.code, status.first));
            EXPECT_EQ(command.call(core), status.second);
            // Exactly one request of the command's code, so a failing status does not make the
            // core send the command again or send a second query.
            expectOnlyRequest(command.code);
        }
    }
    // A refused setting leaves the arm as it was.
    EXPECT_EQ(arm().workMode, 0);
}

// For each query the simulator answers with bytes that do not decode. The test pins three things:
// the query's own result code, one more error log line with that query's exact text, and a single
// request.
TEST_F(ControlCommandsTest, UndecodableRepliesGiveEachQuerysFailure) {
    struct Case {
        const char* name;
        int32_t code;
        CoreCall call;
        // The failure code is not the same for every query. Some give RcCreateRequestFailed and
        // others RcResolveResponseFailed, and each case records which one its query returns.
        int expected;
        // The exact text of the error line the core logs for this query. Several texts name a
        // response other than the query's own, and the test matches them as written.
        const char* log;
    };
    const std::vector<Case> cases = {
        {"tcp parameters", 28,
         [](RobotControlServices& c) {
             RobotTcpParam p{};
             return c.getTcpParamService(p);
         },
         RcCreateRequestFailed, "sdk log: Resolve tcpParam response failed."},
        {"tool dynamics", 30,
         [](RobotControlServices& c) {
             ToolDynamicsParam p{};
             return c.getToolDynamicsParamService(p);
         },
         RcCreateRequestFailed, "sdk log: Resolve toolDynamicsParam response failed."},
        {"collision class", 36,
         [](RobotControlServices& c) {
             RobotCollisionCurrent p{};
             return c.getRobotCollisionCurrentService(p);
         },
         RcResolveResponseFailed, "sdk log: Resolve devInfo RobotCollisionCurrent failed."},
        {"work mode", 34,
         [](RobotControlServices& c) {
             RobotWorkMode m{};
             return c.getRobotWorkModeService(m);
         },
         RcResolveResponseFailed, "sdk log: Resolve robotWorkMode response failed."},
        {"device information", 38,
         [](RobotControlServices& c) {
             RobotDevInfo d{};
             return c.getRobotDevInfoService(d);
         },
         RcResolveResponseFailed, "sdk log: Resolve devInfo response failed."},
        {"gravity", 35,
         [](RobotControlServices& c) {
             RobotGravityComponent g{};
             return c.getRobotGravityComponent(g);
         },
         RcResolveResponseFailed, "sdk log: Resolve gravityComponent response failed."},
        {"joint status", 6,
         [](RobotControlServices& c) {
             JointStatus j[6];
             return c.getRobotJointStatus(j, 6);
         },
         RcResolveResponseFailed, "sdk log: Resolve jointStatus response failed."},
        {"joint angles", 10,
         [](RobotControlServices& c) {
             JointParam j{};
             return c.getCurrentJointAngle(j);
         },
         RcCreateRequestFailed, "sdk log: Resolve jointAngle response failed."},
        {"joint angles from the controller", 114,
         [](RobotControlServices& c) {
             JointParam j{};
             return c.getJointAngleFromController(j);
         },
         RcCreateRequestFailed, "sdk log: Resolve jointAngle response failed."},
        {"corrected waypoint", 118,
         [](RobotControlServices& c) {
             movri_robot_namespace::wayPoint_S w{};
             // The same record is passed as both input and output. The reply never decodes, so
             // nothing is written to it.
             return c.getCorrectedWaypoint(w, w);
         },
         RcResolveResponseFailed, "sdk log: Resolve waypoint response failed."},
        {"real arm present", 37,
         [](RobotControlServices& c) {
             bool b = false;
             return c.getIsRealRobotExist(b);
         },
         RcCreateRequestFailed, "sdk log: Resolve isRobotExist response failed."},
        {"diagnosis", 15,
         [](RobotControlServices& c) {
             RobotDiagnosis d{};
             return c.getRobotDiagnosisInfo(d);
         },
         RcCreateRequestFailed, "sdk log: Resolve DiagnosisInfo response failed."},
        {"robot state", 26,
         [](RobotControlServices& c) {
             RobotState s{};
             return c.getRobotCurrentStateService(s);
         },
         RcCreateRequestFailed, "sdk log: Resolve RobotCurrentState response failed."},
        {"safety configuration", 61,
         [](RobotControlServices& c) {
             RobotSafetyConfig s{};
             return c.getRobotSafetyConfig(s);
         },
         RcCreateRequestFailed, "sdk log: Resolve SafetyConfig response failed."},
        {"ORPE status", 63,
         [](RobotControlServices& c) {
             OrpeSafetyStatus s{};
             return c.getOrpeSafetyStatus(s);
         },
         RcCreateRequestFailed, "sdk log: Resolve SafetyStatus response failed."},
        {"board digital inputs", 41,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             return c.getInterfaceBoardAllDIStatusService(io);
         },
         RcCreateRequestFailed, "sdk log: Resolve BoardAllDIStatus response failed."},
        {"board digital outputs", 42,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             return c.getInterfaceBoardAllDOStatusService(io);
         },
         RcCreateRequestFailed, "sdk log: Resolve BoardAllDOStatus response failed."},
        {"board analog inputs", 43,
         [](RobotControlServices& c) {
             std::vector<RobotAnalogIODesc> io;
             return c.getInterfaceBoardAllAIStatusService(io);
         },
         RcCreateRequestFailed, "sdk log: Resolve BoardAllAIStatus response failed."},
        {"board analog outputs", 44,
         [](RobotControlServices& c) {
             std::vector<RobotAnalogIODesc> io;
             return c.getInterfaceBoardAllAOStatusService(io);
         },
         RcCreateRequestFailed, "sdk log: Send get BoardAllAOStatus and wait response failed."},
        {"tool digital lines", 57,
         [](RobotControlServices& c) {
             std::vector<RobotDiagnosisIODesc> io;
             return c.getToolAllDigitalIOStatusService(io);
         },
         RcCreateRequestFailed, "sdk log: Resolve ToolAllDigitalIOStatus response failed."},
        {"tool analog inputs", 58,
         [](RobotControlServices& c) {
             std::vector<RobotAnalogIODesc> io;
             return c.getToolAllAIStatusService(io);
         },
         RcCreateRequestFailed, "sdk log: Resolve ToolAllAIStatus response failed."},
        {"tool I/O status", 81,
         [](RobotControlServices& c) {
             RobotToolAllIOStatus s{};
             return c.getToolAllIOStatusService(s);
         },
         RcCreateRequestFailed, "sdk log: Resolve toolAllIOStatus response failed."},
        {"firmware update result", 83,
         [](RobotControlServices& c) {
             bool b = false;
             return c.getBoardFirmwareUpdateResultService(b);
         },
         RcCreateRequestFailed, "sdk log: Resolve BoardFirmwareUpdateResult response failed."},
        {"ethernet device", 84,
         [](RobotControlServices& c) {
             std::string s;
             return c.getRobotEthernetDeviceNameService(s);
         },
         RcCreateRequestFailed, "sdk log: Resolve EthernetDeviceName response failed."},
        {"server version", 124,
         [](RobotControlServices& c) {
             std::string s;
             return c.getServerVersionInfoService(s);
         },
         RcCreateRequestFailed, "sdk log: Resolve ServerVersionInfo response failed."},
        {"dynamics identification", 79,
         [](RobotControlServices& c) {
             std::vector<int> v;
             return c.getDynIdentifyResultsService(v);
         },
         RcCreateRequestFailed, "sdk log: Resolve DynIdentify response failed."},
        {"joint common data", 121,
         [](RobotControlServices& c) {
             JointCommonData d[6];
             return c.getJointCommonData(d, 6);
         },
         RcCreateRequestFailed, "sdk log: Resolve jointCommonData response failed."},
        {"single digital point", 46,
         [](RobotControlServices& c) {
             IO_STATUS s{};
             return c.getInterfaceBoardDIStatusService(0, s);
         },
         RcCreateRequestFailed, "sdk log: Resolve DiagnosisIO response failed."},
        {"single analog point", 48,
         [](RobotControlServices& c) {
             double v = 0;
             return c.getInterfaceBoardAIStatusService(0, v);
         },
         RcCreateRequestFailed, "sdk log: Resolve AnalogIO response failed."},
    };
    // The length constructor takes exactly these five bytes as the reply payload, whatever they
    // contain.
    const std::string garbage("\x0a\xff\xff\xff\xff", 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The override swaps in the garbage handler for this code only. It is destroyed at the end
        // of each pass, which puts the registered command back, so the next case and later tests
        // meet the normal handler.
        const HandlerOverride undecodable(
            sim, c.code, [&garbage](robot_sim::SimCommandContext& ctx) { ctx.replyRaw(garbage); });
        sim.clearRequests();
        // The count is taken before the call and compared after it. Two queries log the same
        // jointAngle text, so an absolute count would include the earlier case.
        const int logged = log.count(RobotLogError, c.log);
        EXPECT_EQ(c.call(core), c.expected);
        // One more line exactly: the failure is logged once per call, not once per decoding
        // attempt.
        EXPECT_EQ(log.count(RobotLogError, c.log), logged + 1);
        expectOnlyRequest(c.code);
    }
}

// Two replies arrive and are parsed, but neither holds everything the query needs. The core must
// fail and leave the caller's record exactly as it was.
TEST_F(ControlCommandsTest, ARecordIsOnlyWrittenFromAReplyThatDecodes) {
    {
        // Joint angles without a status entry do not decode, although the angles are there.
        const HandlerOverride anglesWithoutStatus(sim, 10, [](robot_sim::SimCommandContext& ctx) {
            // All six angles are set to 1, but no error-info entry is added to the reply.
            movri::robot::common::ProtoJointAngleResponse reply;
            auto* j = reply.mutable_jointangle();
            j->set_joint1(1);
            j->set_joint2(1);
            j->set_joint3(1);
            j->set_joint4(1);
            j->set_joint5(1);
            j->set_joint6(1);
            ctx.reply(reply);
        });
        sim.clearRequests();
        // The angles start at 0.5, so any write of the reply's value 1 would show up in the check
        // below.
        JointParam joints{{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}};
        EXPECT_EQ(core.getCurrentJointAngle(joints), RcCreateRequestFailed);
        // Checking the first angle is enough: an overwrite would have put 1 there.
        EXPECT_EQ(joints.jointPos[0], 0.5);
        expectOnlyRequest(10);
    }
    {
        // A single-point reply that reports success but carries no record has no value to give.
        const HandlerOverride pointWithoutRecord(sim, 47, [](robot_sim::SimCommandContext& ctx) {
            // The reply has a type and one error-info entry with code 0, meaning success, but no
            // I/O record to read a level from.
            movri::robot::communication::ProtoCommunicationRobotDiagnosisIOData reply;
            reply.set_type(0);
            auto* status = reply.add_errorinfo();
            status->set_errorcode(0);
            status->set_errormsg("");
            ctx.reply(reply);
        });
        sim.clearRequests();
        // The level starts High, so a write of any default value from the reply would change it.
        IO_STATUS level = IoStatusHigh;
        // Code 47 is the board digital-output query. Address 3 is within range, so the failure
        // comes from the reply, not from the argument.
        EXPECT_EQ(core.getInterfaceBoardDOStatusService(3, level), RcCreateRequestFailed);
        EXPECT_EQ(level, IoStatusHigh);
        // An absolute count works here because this test has logged no other DiagnosisIO failure
        // before this point.
        EXPECT_EQ(log.count(RobotLogError, "sdk log: Resolve DiagnosisIO response failed."), 1);
        expectOnlyRequest(47);
    }
}

// Each call carries an argument that the core refuses with RcBadParameter. The test checks
// afterwards that none of these calls put a request on the wire.
TEST_F(ControlCommandsTest, ArgumentsTheRecordsCannotCarryAreRefusedWithoutSending) {
    struct Case {
        const char* name;
        CoreCall call;
    };
    const std::vector<Case> cases = {
        {"tool line 4",
         [](RobotControlServices& c) {
             return c.setToolDigitalIOTypeService(static_cast<ToolDigitalIOAddr>(4), ToolIoOutput);
         }},
        {"tool direction 2",
         [](RobotControlServices& c) {
             return c.setToolDigitalIOTypeService(TOOL_DIGITAL_IO_0, static_cast<ToolIOType>(2));
         }},
        {"tool level 2",
         [](RobotControlServices& c) {
             return c.setToolDigitalIOStatusService(TOOL_DIGITAL_IO_0, static_cast<IO_STATUS>(2));
         }},
        {"board output 256",
         [](RobotControlServices& c) { return c.setInterfaceBoardDOStatusService(256, IoStatusHigh); }},
        {"board output -1",
         [](RobotControlServices& c) { return c.setInterfaceBoardDOStatusService(-1, IoStatusHigh); }},
        {"board level 257",
         [](RobotControlServices& c) {
             return c.setInterfaceBoardDOStatusService(1, static_cast<IO_STATUS>(257));
         }},
        {"analog output 300",
         [](RobotControlServices& c) { return c.setInterfaceBoardAOStatusService(300, 1.0); }},
        {"tool supply 256",
         [](RobotControlServices& c) {
             return c.setToolPowerVoltageTypeService(static_cast<ToolPowerType>(256));
         }},
        {"fifth direction value 5",
         [](RobotControlServices& c) {
             return c.setToolPowerTypeAndDigitalIOTypeService(static_cast<ToolPowerType>(1), ToolIoInput,
                                                              ToolIoInput, ToolIoInput,
                                                              static_cast<ToolIOType>(5));
         }},
        {"query address 256",
         [](RobotControlServices& c) {
             double v = 0;
             return c.getInterfaceBoardAIStatusService(256, v);
         }},
        {"ORPE errors without bytes",
         [](RobotControlServices& c) { return c.setRobotOrpeError(nullptr, 2); }},
        {"ORPE errors, negative count",
         [](RobotControlServices& c) {
             const uint8_t e = 1;
             return c.setRobotOrpeError(&e, -1);
         }},
        {"no trajectory file",
         [](RobotControlServices& c) {
             return c.startupOfflineExcitTrajService(nullptr, Dyn_identify_traj_robot, 0);
         }},
        {"firmware without bytes",
         [](RobotControlServices& c) {
             return c.updateRobotBoardFirmwareService(static_cast<update_board_firmware_cmd>(1), nullptr, 10);
         }},
        {"joint status without room",
         [](RobotControlServices& c) { return c.getRobotJointStatus(nullptr, 6); }},
        {"joint data without room", [](RobotControlServices& c) { return c.getJointCommonData(nullptr, 6); }},
    };
    // The request list is not cleared inside this loop, so every request from these calls would
    // stay in it for the check below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(core), RcBadParameter);
    }
    // Every refused call was decided before anything went out; this one goes.
    EXPECT_EQ(core.rootReleaseBrake(), RcSuccess);
    const auto seen = sim.requests();
    // The whole list holds one request, the brake release, so all sixteen refused calls returned
    // before sending anything.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 21);
}

// Control lines are text commands to the simulator itself, not to the core. Accepted lines change
// the arm's inputs or its answers, and the core's queries afterwards read back what the lines set.
TEST_F(ControlCommandsTest, InputsAndBehaviourCanBeSetThroughControlLines) {
    struct Case {
        const char* line;
        const char* reply;
    };
    // Five lines set values and answer "ok". The rest fail with an error that names the verb:
    // input address 52, digital level 2, tool analog input 2, a non-numeric address, a word that
    // is not a boolean, a malformed list item, or an unknown verb.
    const std::vector<Case> cases = {
        {"arm-di 30 1", "ok"},
        {"arm-ai 3 -2.5", "ok"},
        {"arm-tool-di 1 1", "ok"},
        {"arm-tool-ai 0 0.5", "ok"},
        {"arm-robot-state 4", "ok"},
        {"arm-di 52 1", "error bad arguments for arm-di"},
        {"arm-di 3 2", "error bad arguments for arm-di"},
        {"arm-tool-ai 2 1", "error bad arguments for arm-tool-ai"},
        {"arm-ai x 1", "error bad arguments for arm-ai"},
        {"arm-done-events maybe", "error bad arguments for arm-done-events"},
        {"arm-move-control 1 45,x", "error bad arguments for arm-move-control"},
        {"arm-fly 1", "error unknown command arm-fly"},
    };
    for (const Case& c : cases) {
        // The line is streamed into the failure message so a mismatch shows which command went
        // wrong.
        EXPECT_EQ(sim.executeControlLine(c.line), c.reply) << c.line;
    }
    IO_STATUS level = IoStatusLow;
    // Input 30 was set to 1 by the first line, and the query returns it as IoStatusHigh.
    ASSERT_EQ(core.getInterfaceBoardDIStatusService(30, level), RcSuccess);
    EXPECT_EQ(level, IoStatusHigh);
    double analog = 0;
    ASSERT_EQ(core.getInterfaceBoardAIStatusService(3, analog), RcSuccess);
    EXPECT_EQ(analog, -2.5);
    std::vector<RobotDiagnosisIODesc> lines;
    ASSERT_EQ(core.getToolAllDigitalIOStatusService(lines), RcSuccess);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].value, 1);
    RobotState state{};
    ASSERT_EQ(core.getRobotCurrentStateService(state), RcSuccess);
    // State 4 comes straight from the "arm-robot-state 4" line.
    EXPECT_EQ(state, 4);

    // Behaviour: a pause answered 1 whose done event is a stop event.
    EXPECT_EQ(sim.executeControlLine("arm-move-control 1 44"), "ok");
    EXPECT_EQ(
        core.robotMoveControlService(CommunicationMateType::CommunicationType_RobotMoveControlType_Pause),
        RcSuccess);
    // With the answer switched to 0, the same pause call returns RcPauseFailed, so the core's
    // result follows what the arm answers.
    EXPECT_EQ(sim.executeControlLine("arm-move-control 0"), "ok");
    EXPECT_EQ(
        core.robotMoveControlService(CommunicationMateType::CommunicationType_RobotMoveControlType_Pause),
        RcPauseFailed);
}

}  // namespace
