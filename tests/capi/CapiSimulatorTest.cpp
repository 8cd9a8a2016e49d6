// The C interface end to end against the simulated controller: one call per
// family, the functions with logic of their own and every range boundary.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capi/CapiTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace {

using namespace capi_test;
namespace mvr = movri_robot_namespace;

// Request codes as the simulator records them, used to count or wait for requests of one kind.
constexpr int32_t kLoginCode = 0;
constexpr int32_t kRobotMoveCode = 22;
constexpr int32_t kGetDiagnosisCode = 15;
constexpr int32_t kSetOrpeStopCode = 65;
constexpr int32_t kOfflineAppendCode = 71;
constexpr int32_t kCanbusDataCode = 77;
constexpr int32_t kEnterReduceModeCode = 126;

// Copies the first six values, so the caller must pass at least six.
mvr::JointParam jointParam(const double* joints) {
    mvr::JointParam param{};
    std::copy(joints, joints + 6, param.jointPos);
    return param;
}

// Each point moves joint 1 up and joint 3 down by 0.0001 per step. For example, point 2 has joint
// 1 at 0.2002 and joint 3 at 1.3998.
std::vector<mvr::JointParam> trackPoints(int count) {
    std::vector<mvr::JointParam> points;
    for (int i = 0; i < count; ++i) {
        const double t = 0.0001 * i;
        const double joints[6] = {0.2 + t, -0.3, 1.4 - t, 0.2, 1.5, 0.1};
        points.push_back(jointParam(joints));
    }
    return points;
}

// ---- Session ----

TEST_F(CapiSimTest, LoginUsesTheFixedAccountAndStatusFollowsTheConnection) {
    // A second context that is created but never logged in reports not connected.
    RSHD second = 0;
    ASSERT_EQ(rs_create_context(&second), 0);
    // Starts true so that the read has to overwrite it.
    bool connected = true;
    EXPECT_EQ(rs_get_login_status(second, &connected), 0);
    EXPECT_FALSE(connected);

    ASSERT_EQ(rs_login(second, "127.0.0.1", sim.port()), 0);
    // Login writes exactly one level-0 log line naming the handle, address and port.
    EXPECT_EQ(log.count(0, "rshd:" + std::to_string(second) +
                               "---addr:127.0.0.1---port:" + std::to_string(sim.port())),
              1);
    const auto login = sim.waitForRequest(kLoginCode);
    ASSERT_TRUE(login.has_value());
    // The login request carries the fixed account string that the test name refers to.
    EXPECT_NE(login->decoded.find("TQXBW3"), std::string::npos) << login->decoded;
    EXPECT_EQ(rs_get_login_status(second, &connected), 0);
    EXPECT_TRUE(connected);

    EXPECT_EQ(rs_logout(second), 0);
    EXPECT_EQ(rs_get_login_status(second, &connected), 0);
    EXPECT_FALSE(connected);
}

TEST_F(CapiSimTest, LoginToAClosedPortReportsTheConnectFailure) {
    RSHD second = 0;
    ASSERT_EQ(rs_create_context(&second), 0);
    // Port 1 on loopback is expected to be closed, and the connect failure code passes through the
    // C call unchanged.
    EXPECT_EQ(rs_login(second, "127.0.0.1", 1), mvr::RcSocketConnectFailed);
    EXPECT_EQ(rs_login(second, nullptr, sim.port()), RS_ERR_INVALID_PARAM);
}

TEST_F(CapiSimTest, DestroyingALoggedInContextLogsItOutFirst) {
    // The fixture's context is logged in, so the simulator starts with one client.
    ASSERT_EQ(sim.connectedClients(), 1u);
    ASSERT_EQ(rs_destory_context(rshd), 0);
    // Logging out joined the receive thread; the simulator sees the close.
    test_support::pollUntil([&] { return sim.connectedClients() == 0; }, std::chrono::seconds(1),
                            std::chrono::milliseconds(10));
    EXPECT_EQ(sim.connectedClients(), 0u);
}

// ---- Shared motion profile ----

TEST_F(CapiSimTest, JointLimitsRoundTripAndGettersReturnZero) {
    // Each joint has a distinct value, so the memcmp catches any reordering or loss.
    const mvr::JointVelcAccParam limits{{1.1, 1.2, 1.3, 1.4, 1.5, 1.6}};
    ASSERT_EQ(rs_set_global_joint_maxacc(rshd, &limits), 0);
    mvr::JointVelcAccParam read{};
    EXPECT_EQ(rs_get_global_joint_maxacc(rshd, &read), 0);
    // The limits read back byte for byte as they were set.
    EXPECT_EQ(std::memcmp(&read, &limits, sizeof(limits)), 0);
    EXPECT_EQ(rs_get_global_joint_maxacc(rshd, nullptr), RS_ERR_INVALID_PARAM);

    ASSERT_EQ(rs_set_global_end_max_line_velc(rshd, 0.25), 0);
    double velc = 0;
    EXPECT_EQ(rs_get_global_end_max_line_velc(rshd, &velc), 0);
    // 0.25 reads back exactly equal.
    EXPECT_EQ(velc, 0.25);
}

TEST_F(CapiSimTest, BlendRadiusAcceptsOnlyUpToFiveCentimetres) {
    struct Row {
        double radius;
        int result;
    };
    // The accepted range is (0, 0.05]. 0.05 passes and the next double above it fails, and zero,
    // negatives, NaN and infinity are all refused.
    const Row rows[] = {
        {0.05, 0},
        {0.0001, 0},
        {std::nextafter(0.05, 1.0), RS_ERR_INVALID_PARAM},
        {0.0, RS_ERR_INVALID_PARAM},
        {-0.01, RS_ERR_INVALID_PARAM},
        {std::numeric_limits<double>::quiet_NaN(), RS_ERR_INVALID_PARAM},
        {std::numeric_limits<double>::infinity(), RS_ERR_INVALID_PARAM},
    };
    ServiceInterface* service = get_robot_service(rshd);
    for (const Row& row : rows) {
        // Resetting to 0.02 before each row shows that a refused call leaves the radius unchanged.
        service->robotServiceSetGlobalBlendRadius(0.02f);
        EXPECT_EQ(rs_set_blend_radius(rshd, row.radius), row.result) << row.radius;
        // The service keeps a float, so an accepted radius is compared after the same float
        // conversion.
        const float expected = row.result == 0 ? static_cast<float>(row.radius) : 0.02f;
        EXPECT_EQ(service->robotServiceGetGlobalBlendRadius(), expected) << row.radius;
    }
}

TEST_F(CapiSimTest, CircularLoopTimesAcceptsOneToAThousand) {
    struct Row {
        int times;
        int result;
    };
    // 1 and 1000 are the accepted ends; 0, 1001 and -1 fall outside.
    const Row rows[] = {{1, 0},
                        {1000, 0},
                        {0, RS_ERR_INVALID_PARAM},
                        {1001, RS_ERR_INVALID_PARAM},
                        {-1, RS_ERR_INVALID_PARAM}};
    ServiceInterface* service = get_robot_service(rshd);
    for (const Row& row : rows) {
        // Resetting to 7 lets a refused value show up as 7, unchanged.
        service->robotServiceSetGlobalCircularLoopTimes(7);
        EXPECT_EQ(rs_set_circular_loop_times(rshd, row.times), row.result) << row.times;
        EXPECT_EQ(service->robotServiceGetGlobalCircularLoopTimes(), row.result == 0 ? row.times : 7)
            << row.times;
    }
}

TEST_F(CapiSimTest, AddWaypointReportsARefusedPoint) {
    double joints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};
    ASSERT_EQ(rs_remove_all_waypoint(rshd), 0);
    EXPECT_EQ(rs_add_waypoint(rshd, joints), 0);
    std::vector<mvr::wayPoint_S> list;
    // The C call's point lands in the waypoint list kept by RobotMoveService.
    RobotMoveService::getWayPointVector(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].jointpos[2], 1.4);

    mvr::wayPoint_S filler{};
    // Fills the list until the service itself refuses, so the next C call meets a full list.
    while (RobotMoveService::addWayPoint(filler) == 0) {
    }
    // The service's count error reaches the caller unchanged.
    EXPECT_EQ(rs_add_waypoint(rshd, joints), mvr::RcWaypointCountError);
    joints[0] = std::numeric_limits<double>::quiet_NaN();
    // Emptying the list makes the NaN call fail on kinematics rather than on count.
    EXPECT_EQ(rs_remove_all_waypoint(rshd), 0);
    EXPECT_EQ(rs_add_waypoint(rshd, joints), mvr::RcBadParameter) << "forward kinematics refuses NaN angles";
    EXPECT_EQ(rs_add_waypoint(rshd, nullptr), RS_ERR_INVALID_PARAM);
}

TEST_F(CapiSimTest, JointMotionRangeKeepsTheTwelveValuesInOrder) {
    double ranges[12];
    for (int i = 0; i < 12; ++i) {
        // Signs alternate and sizes grow: -1.0, 1.1, -1.2, 1.3 and so on, so any reordering shows.
        ranges[i] = (i % 2 == 0 ? -1.0 : 1.0) * (1.0 + 0.1 * i);
    }
    ASSERT_EQ(rs_set_robot_joint_motion_range(rshd, ranges, true), 0);
    // The sent settings hold 13 values: a leading 1.0, then the twelve ranges in the given order.
    const std::vector<double> sent = motion().settings().jointRange;
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent[0], 1.0);
    EXPECT_EQ(std::vector<double>(sent.begin() + 1, sent.end()), std::vector<double>(ranges, ranges + 12));
}

// ---- Moves ----

TEST_F(CapiSimTest, BlockingJointMoveArrives) {
    double target[6] = {0.3, -0.2, 1.3, 0.1, 1.4, 0.2};
    ASSERT_EQ(rs_move_joint(rshd, target, true), 0);
    // A blocking move returns only after arrival, so the simulator's joints already match the
    // target.
    const robot_sim::SimRobotState state = sim.state();
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(state.jointAngles[j], target[j], 1e-6) << j;
    }
    EXPECT_EQ(rs_move_joint(rshd, nullptr, true), RS_ERR_INVALID_PARAM);
}

TEST_F(CapiSimTest, TargetMovesUseTheFrameKeptInTheContext) {
    mvr::wayPoint_S home{};
    ASSERT_EQ(RobotUtilService::robotFk(kHomeJoints, 6, home), 0);
    // A target 0.01 further along x than the home pose.
    const mvr::Pos target{home.cartPos.x + 0.01, home.cartPos.y, home.cartPos.z};
    const mvr::ToolInEndDesc tool{{0, 0, 0}, {1, 0, 0, 0}};

    // A user frame of three equal points cannot be calibrated: the move is refused.
    mvr::CoordCalibrateByJointAngleAndTool degenerate{};
    degenerate.coordType = MoveConditionClass::WorldCoordinate;
    for (mvr::JointParam& point : degenerate.jointPara) {
        point = jointParam(kHomeJoints);
    }
    degenerate.toolDesc.toolInEndOrientation = {1, 0, 0, 0};
    ASSERT_EQ(rs_set_user_coord(rshd, &degenerate), 0);
    // The move is refused before any move request is sent.
    EXPECT_NE(rs_move_line_to(rshd, &target, &tool, true), 0);
    EXPECT_EQ(requestsOf(kRobotMoveCode), 0u);

    // Back in the base frame, the same move succeeds and reaches the target within 1e-4.
    ASSERT_EQ(rs_set_base_coord(rshd), 0);
    ASSERT_EQ(rs_move_line_to(rshd, &target, &tool, true), 0);
    mvr::wayPoint_S reached{};
    ASSERT_EQ(rs_get_current_waypoint(rshd, &reached), 0);
    EXPECT_NEAR(reached.cartPos.x, target.x, 1e-4);
    EXPECT_NEAR(reached.cartPos.y, target.y, 1e-4);
    EXPECT_NEAR(reached.cartPos.z, target.z, 1e-4);
    EXPECT_EQ(rs_move_joint_to(rshd, nullptr, &tool, true), RS_ERR_INVALID_PARAM);
}

// ---- Offline tracks and CAN bus ----

TEST_F(CapiSimTest, OfflineTrackTakesUpToThreeThousandPoints) {
    const std::vector<mvr::JointParam> points = trackPoints(3001);
    // 3001 is one over the limit. Together with -1 and a null list, it is refused before any
    // append request is sent.
    EXPECT_EQ(rs_append_offline_track_waypoint(rshd, points.data(), 3001), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_append_offline_track_waypoint(rshd, points.data(), -1), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_append_offline_track_waypoint(rshd, nullptr, 5), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(requestsOf(kOfflineAppendCode), 0u);

    ASSERT_EQ(rs_clear_offline_track(rshd), 0);
    // Exactly 3000 points fit. Each is stored as a waypoint whose pose comes from forward
    // kinematics, which the checks on the last point confirm.
    ASSERT_EQ(rs_append_offline_track_waypoint(rshd, points.data(), 3000), 0);
    const auto track = motion().settings().offlineTrack;
    ASSERT_EQ(track.size(), 3000u);
    mvr::wayPoint_S expected{};
    ASSERT_EQ(RobotUtilService::robotFk(points[2999].jointPos, 6, expected), 0);
    EXPECT_NEAR(track.back().cartPos.x, expected.cartPos.x, 1e-9);
    EXPECT_NEAR(track.back().orientation.w, expected.orientation.w, 1e-9);
    EXPECT_EQ(track.back().jointpos[0], points[2999].jointPos[0]);
}

TEST_F(CapiSimTest, ListConversionsStopAtTheFirstForwardKinematicsFailure) {
    std::vector<mvr::JointParam> points = trackPoints(3);
    // Infinity in the middle point makes forward kinematics fail on point 1. The whole call fails
    // and nothing is sent, not even point 0.
    points[1].jointPos[4] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(rs_append_offline_track_waypoint(rshd, points.data(), 3), mvr::RcBadParameter);
    EXPECT_EQ(rs_set_waypoints_to_canbus(rshd, points.data(), 3), mvr::RcBadParameter);
    EXPECT_EQ(requestsOf(kOfflineAppendCode), 0u);
    EXPECT_EQ(requestsOf(kCanbusDataCode), 0u);
}

TEST_F(CapiSimTest, CanbusListSendsEveryPointAndRefusesANegativeCount) {
    const std::vector<mvr::JointParam> points = trackPoints(4);
    // The list is sent in the mode entered here and left at the end.
    ASSERT_EQ(rs_enter_tcp2canbus_mode(rshd), 0);
    EXPECT_EQ(rs_set_waypoints_to_canbus(rshd, points.data(), 4), 0);
    // All four points go in a single request.
    EXPECT_EQ(requestsOf(kCanbusDataCode), 1u);
    // A negative count is refused without sending a second request.
    EXPECT_EQ(rs_set_waypoints_to_canbus(rshd, points.data(), -2), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(requestsOf(kCanbusDataCode), 1u);
    EXPECT_EQ(rs_leave_tcp2canbus_mode(rshd), 0);
}

// ---- Kinematics and frames ----

TEST_F(CapiSimTest, ForwardKinematicsMatchesTheUtilityService) {
    const mvr::JointParam joints = jointParam(kHomeJoints);
    mvr::wayPoint_S viaC{};
    mvr::wayPoint_S direct{};
    ASSERT_EQ(rs_forward_kin(rshd, &joints, &viaC), 0);
    ASSERT_EQ(RobotUtilService::robotFk(kHomeJoints, 6, direct), 0);
    // The result is byte-equal to the utility service's, so the C call adds no conversion of its
    // own.
    EXPECT_EQ(std::memcmp(&viaC, &direct, sizeof(direct)), 0);
    // The sum covers move requests and any request at all.
    EXPECT_EQ(requestsOf(kRobotMoveCode) + sim.requests().size(), 0u) << "kinematics sends nothing";
}

TEST_F(CapiSimTest, ClosedFormInverseKinematicsCountsItsSolutions) {
    mvr::wayPoint_S home{};
    ASSERT_EQ(RobotUtilService::robotFk(kHomeJoints, 6, home), 0);
    std::vector<mvr::wayPoint_S> expected;
    // The expected solutions come from the same utility service that the C call is compared with.
    ASSERT_EQ(RobotUtilService::robotIk(home.cartPos, home.orientation, expected), 0);

    IK_SOLUTIONS result{};
    // -1 is a sentinel, so the call must write the count itself.
    result.count = -1;
    ASSERT_EQ(rs_inverse_kin_closed_form(rshd, &home.cartPos, &home.orientation, &result), 0);
    ASSERT_EQ(result.count, static_cast<int>(expected.size()));
    ASSERT_GT(result.count, 0);
    for (int i = 0; i < result.count; ++i) {
        // Solutions are compared bit for bit, in the service's order.
        EXPECT_EQ(std::memcmp(&result.solutions[i], &expected[i], sizeof(expected[i])), 0) << i;
    }

    // Out of reach: no solution, and the count says so.
    const mvr::Pos far{10.0, 10.0, 10.0};
    result.count = -1;
    ASSERT_EQ(rs_inverse_kin_closed_form(rshd, &far, &home.orientation, &result), 0);
    // The call still returns 0; only the count reports that there is no solution.
    EXPECT_EQ(result.count, 0);
}

TEST_F(CapiSimTest, OrientationConversionsRoundTrip) {
    const mvr::Rpy rpy{0.1, -0.2, 0.3};
    mvr::Ori ori{};
    ASSERT_EQ(rs_rpy_to_quaternion(rshd, &rpy, &ori), 0);
    mvr::Rpy back{};
    ASSERT_EQ(rs_quaternion_to_rpy(rshd, &ori, &back), 0);
    // The conversion works in single precision.
    EXPECT_NEAR(back.rx, rpy.rx, 1e-6);
    EXPECT_NEAR(back.ry, rpy.ry, 1e-6);
    EXPECT_NEAR(back.rz, rpy.rz, 1e-6);
    // A null output is refused.
    EXPECT_EQ(rs_rpy_to_quaternion(rshd, &rpy, nullptr), RS_ERR_INVALID_PARAM);
}

// ---- Tool parameters ----

TEST_F(CapiSimTest, BothToolKinematicsSettersSetTheSameTool) {
    using Setter = int (*)(RSHD, const mvr::ToolInEndDesc*);
    // The two setters write different x offsets (0.01, then 0.02), so the read-back proves that
    // each one replaced the tool.
    const Setter setters[] = {rs_set_tool_end_param, rs_set_tool_kinematics_param};
    double offset = 0.01;
    for (Setter set : setters) {
        const mvr::ToolInEndDesc tool{{offset, 0.02, 0.15}, {1, 0, 0, 0}};
        ASSERT_EQ(set(rshd, &tool), 0);
        mvr::ToolInEndDesc read{};
        ASSERT_EQ(rs_get_tool_kinematics_param(rshd, &read), 0);
        EXPECT_EQ(std::memcmp(&read, &tool, sizeof(tool)), 0);
        offset += 0.01;
    }
    EXPECT_EQ(rs_set_none_tool_kinematics_param(rshd), 0);
}

TEST_F(CapiSimTest, ToolDynamicsReachTheController) {
    // The third value reads back as positionZ and the fourth as payload.
    const mvr::ToolDynamicsParam tool{0.01, 0.02, 0.03, 1.5, {1, 2, 3, 4, 5, 6}};
    ASSERT_EQ(rs_set_tool_dynamics_param(rshd, &tool), 0);
    mvr::ToolDynamicsParam read{};
    ASSERT_EQ(rs_get_tool_dynamics_param(rshd, &read), 0);
    EXPECT_NEAR(read.payload, 1.5, 1e-6);
    EXPECT_NEAR(read.positionZ, 0.03, 1e-6);
    // The inertia given is not what reads back: xx reads as zero.
    EXPECT_EQ(read.toolInertia.xx, 0.0);
}

// ---- Control and status ----

TEST_F(CapiSimTest, StartupPowersTheArmAndShutdownStopsIt) {
    const mvr::ToolDynamicsParam tool{0, 0, 0.05, 1.0, {}};
    mvr::ROBOT_SERVICE_STATE state{};
    // The 6000 passed here reaches the simulated arm as its maxAcc.
    ASSERT_EQ(rs_robot_startup(rshd, &tool, 6, true, false, 6000, &state), 0);
    EXPECT_TRUE(sim.state().arm.started);
    EXPECT_EQ(sim.state().arm.maxAcc, 6000);
    ASSERT_EQ(rs_robot_shutdown(rshd), 0);
    EXPECT_FALSE(sim.state().arm.started);
}

TEST_F(CapiSimTest, EndSpeedComesFromTheDiagnosis) {
    // The simulator's end speed is reported through the diagnosis request.
    sim.updateState([](robot_sim::SimRobotState& s) { s.endSpeed = 0.125; });
    float speed = -1;
    ASSERT_EQ(rs_get_robot_end_speed(rshd, &speed), 0);
    EXPECT_FLOAT_EQ(speed, 0.125f);

    // A scripted error answer to the diagnosis request makes the read fail with the
    // server-reported error code.
    sim.addScript(robot_sim::SimScript::answerWithCode(kGetDiagnosisCode, 1));
    speed = -1;
    EXPECT_EQ(rs_get_robot_end_speed(rshd, &speed), mvr::RcServerReportedError);
    EXPECT_EQ(speed, -1.0f) << "a failed read leaves the speed alone";
}

TEST_F(CapiSimTest, FlagFunctionsReportFailureAsTrue) {
    // These functions return true on failure, so false means success.
    EXPECT_FALSE(rs_enter_reduce_mode(rshd));
    // Entering reduced mode shows in the settings sent to the controller.
    EXPECT_TRUE(motion().settings().reducedMode);
    EXPECT_FALSE(rs_exit_reduce_mode(rshd));
    // A scripted error answer to code 126 turns the result true.
    sim.addScript(robot_sim::SimScript::answerWithCode(kEnterReduceModeCode, 1));
    EXPECT_TRUE(rs_enter_reduce_mode(rshd));

    std::vector<int> results;
    EXPECT_FALSE(rs_get_dynidentify_results(rshd, &results));
    // The simulator answers with the six values 11 through 66.
    EXPECT_EQ(results, (std::vector<int>{11, 22, 33, 44, 55, 66}));
    // A null output vector counts as failure and returns true.
    EXPECT_TRUE(rs_get_dynidentify_results(rshd, nullptr));
}

TEST_F(CapiSimTest, ProjectAndClientStatusCommandsSendTheirValues) {
    struct Row {
        const char* name;
        std::function<int()> call;
        int32_t code;
        const char* value;  // in the decoded request
    };
    // Project startup sends 0 and project stop sends 1; client stop and client run send 1 and 2.
    // All four use code 65. The bool calls are mapped to 0 or 1 so that every row expects 0.
    const Row rows[] = {
        {"project startup", [&] { return rs_project_startup(rshd) ? 1 : 0; }, kSetOrpeStopCode, "0"},
        {"project stop", [&] { return rs_project_stop(rshd) ? 1 : 0; }, kSetOrpeStopCode, "1"},
        {"client stop", [&] { return rs_set_client_status_stop(rshd); }, kSetOrpeStopCode, "1"},
        {"client run", [&] { return rs_set_client_status_run(rshd); }, kSetOrpeStopCode, "2"},
    };
    for (const Row& row : rows) {
        // Clearing first makes the request found belong to this row.
        sim.clearRequests();
        EXPECT_EQ(row.call(), 0) << row.name;
        const auto request = sim.waitForRequest(row.code);
        ASSERT_TRUE(request.has_value()) << row.name;
        // Only the last character of the decoded request is compared, against the value's first
        // character.
        EXPECT_EQ(request->decoded.back(), row.value[0]) << row.name << ": " << request->decoded;
    }
}

// ---- I/O ----

TEST_F(CapiSimTest, BoardOutputByNameReadsBackAndNamesMustNotBeNull) {
    // A named output written as 1.0 reads back as 1.0.
    ASSERT_EQ(rs_set_board_io_status_by_name(rshd, mvr::BoardUserDO, "U_DO_03", 1.0), 0);
    double value = -1;
    ASSERT_EQ(rs_get_board_io_status_by_name(rshd, mvr::BoardUserDO, "U_DO_03", &value), 0);
    EXPECT_EQ(value, 1.0);
    // A null name is refused for the getter, and likewise for the tool output setter.
    EXPECT_EQ(rs_get_board_io_status_by_name(rshd, mvr::BoardUserDO, nullptr, &value), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_set_tool_do_status(rshd, nullptr, mvr::IoStatusHigh), RS_ERR_INVALID_PARAM);
}

TEST_F(CapiSimTest, BoardIoConfigListsOneType) {
    std::vector<mvr::RobotIoDesc> config;
    // Asking for one type lists only entries of that type.
    ASSERT_EQ(rs_get_board_io_config(rshd, mvr::BoardUserAI, &config), 0);
    ASSERT_FALSE(config.empty());
    for (const mvr::RobotIoDesc& io : config) {
        EXPECT_EQ(io.ioType, mvr::BoardUserAI) << io.ioName;
    }
}

// ---- The C forms of the list results ----

TEST_F(CapiSimTest, ListResultsFillTheCallersBufferOrSayHowManyAreNeeded) {
    int results[6] = {};
    int count = -1;
    // A buffer of exactly the needed size is filled, and count is 6.
    ASSERT_EQ(rs_get_dynidentify_results_array(rshd, results, 6, &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::vector<int>(results, results + 6), (std::vector<int>{11, 22, 33, 44, 55, 66}));

    int small[5] = {-1, -1, -1, -1, -1};
    count = -1;
    // A capacity of 5 when 6 are needed is refused, but count is still set to 6 and the buffer is
    // untouched.
    EXPECT_EQ(rs_get_dynidentify_results_array(rshd, small, 5, &count), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(small[0], -1) << "a buffer too small is left alone";
    count = -1;
    // A null buffer with capacity 0 is the size query: it is refused, but count says how many
    // entries are needed.
    EXPECT_EQ(rs_get_dynidentify_results_array(rshd, nullptr, 0, &count), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(count, 6) << "an empty buffer asks for the number";

    std::vector<mvr::RobotIoDesc> expected;
    ASSERT_EQ(rs_get_board_io_config(rshd, mvr::BoardUserAI, &expected), 0);
    // One spare slot shows that a capacity above the need is accepted, with count giving the
    // entries used.
    std::vector<mvr::RobotIoDesc> entries(expected.size() + 1);
    ASSERT_EQ(rs_get_board_io_config_array(rshd, mvr::BoardUserAI, entries.data(), static_cast<int>(entries.size()),
                                           &count),
              0);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(entries[i].ioName, expected[i].ioName);
        EXPECT_EQ(entries[i].ioAddr, expected[i].ioAddr) << expected[i].ioName;
        EXPECT_EQ(entries[i].ioType, mvr::BoardUserAI) << expected[i].ioName;
    }
    // A capacity one short is refused, and count still reports the need.
    EXPECT_EQ(rs_get_board_io_config_array(rshd, mvr::BoardUserAI, entries.data(), count - 1, &count),
              RS_ERR_INVALID_PARAM);
    EXPECT_EQ(count, static_cast<int>(expected.size()));
    // Type 99 is refused with RcBadParameter, not RS_ERR_INVALID_PARAM.
    EXPECT_EQ(rs_get_board_io_config_array(rshd, static_cast<mvr::RobotIoType>(99), entries.data(), 4, &count),
              mvr::RcBadParameter);
}

TEST_F(CapiSimTest, ListBuffersOutsideTheirRangeAreRefusedBeforeAnythingIsSent) {
    int results[4] = {};
    mvr::RobotIoDesc entries[4] = {};
    int count = -1;
    // A negative capacity, a null count, and a null buffer with nonzero capacity are each refused.
    // Unlike the size query, count stays -1.
    const struct {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"negative capacity", [&] { return rs_get_dynidentify_results_array(rshd, results, -1, &count); }},
        {"null count", [&] { return rs_get_dynidentify_results_array(rshd, results, 4, nullptr); }},
        {"null buffer with room", [&] { return rs_get_dynidentify_results_array(rshd, nullptr, 4, &count); }},
        {"I/O negative capacity",
         [&] { return rs_get_board_io_config_array(rshd, mvr::BoardUserDI, entries, -1, &count); }},
        {"I/O null count", [&] { return rs_get_board_io_config_array(rshd, mvr::BoardUserDI, entries, 4, nullptr); }},
        {"I/O null buffer with room",
         [&] { return rs_get_board_io_config_array(rshd, mvr::BoardUserDI, nullptr, 4, &count); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), RS_ERR_INVALID_PARAM) << c.name;
        EXPECT_EQ(count, -1) << c.name;
    }
    // No case sent a request to the simulator.
    EXPECT_TRUE(sim.requests().empty());
}

// ---- Callbacks ----

// The last event a C callback saw, copied out of the record it was given.
struct EventInfoSeen {
    // The callback writes the fields and the test reads them only under this mutex. arrived wakes
    // waitForCalls.
    std::mutex mutex;
    std::condition_variable arrived;
    int calls = 0;
    int type = -1;
    int code = -1;
    std::string text;
    // Whether the byte right after the given length is a NUL.
    bool terminated = false;

    // Returns false if fewer than wanted calls have arrived within 5 seconds.
    bool waitForCalls(int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return calls >= wanted; });
    }
};

void recordEventInfo(const RS_ROBOT_EVENT_INFO* event, void* arg) {
    auto* seen = static_cast<EventInfoSeen*>(arg);
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->calls;
    seen->type = event->eventType;
    seen->code = event->eventCode;
    // Copies by length, so embedded NULs are kept.
    seen->text.assign(event->eventContent, event->eventContentLength);
    // Reads the byte at eventContentLength, which the test expects to be a NUL.
    seen->terminated = event->eventContent[event->eventContentLength] == '\0';
    seen->arrived.notify_all();
}

// The C++ form gives type and text only; the text is taken as a C string.
void recordEvent(const mvr::RobotEventInfo* event, void* arg) {
    auto* seen = static_cast<EventInfoSeen*>(arg);
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->calls;
    seen->type = event->eventType;
    seen->text = event->eventContent;
    seen->arrived.notify_all();
}

TEST_F(CapiSimTest, EventInfoCallbackSeesTypeCodeAndTextWithItsLength) {
    EventInfoSeen seen;
    ASSERT_EQ(rs_setcallback_robot_event_info(rshd, recordEventInfo, &seen), 0);
    // Type 1234, code 7, and nine bytes of text with a NUL after "two".
    sim.sendEvent({1234, 7, std::string("two\0parts", 9)});
    ASSERT_TRUE(seen.waitForCalls(1));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.type, 1234);
        EXPECT_EQ(seen.code, 7);
        EXPECT_EQ(seen.text, std::string("two\0parts", 9)) << "the length, not the first NUL, ends the text";
        EXPECT_TRUE(seen.terminated);
    }

    // The C++ registration takes the context's one event slot over.
    EventInfoSeen cxx;
    ASSERT_EQ(rs_setcallback_robot_event(rshd, recordEvent, &cxx), 0);
    sim.sendEvent({1235, 0, "second"});
    ASSERT_TRUE(cxx.waitForCalls(1));
    std::lock_guard<std::mutex> lock(seen.mutex);
    // The C callback saw only the first event.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(cxx.type, 1235);
}

// ---- Log lines ----

void recordLogLine(int level, const char* text, void* arg) {
    // Appends level and text without a lock, because the test makes every logging call on its own
    // thread.
    static_cast<std::vector<std::pair<int, std::string>>*>(arg)->emplace_back(level, text);
}

// No simulator: this fixture needs no logged-in context.
TEST_F(CapiTest, LogCallbackReceivesTheLibrarysLinesAndTheCallersOwn) {
    std::vector<std::pair<int, std::string>> lines;  // all logged on this thread
    ASSERT_EQ(rs_register_log_callback(recordLogLine, &lines), 0);
    rs_log_print(RS_LOG_NOTICE, "caller %d %s", 42, "text");
    // Destroying an unknown handle logs a warning through the registered callback.
    EXPECT_EQ(rs_destory_context(777), RS_ERR_NO_CONTEXT);
    const std::string longText(3000, 'x');
    // The 3000 characters arrive cut to 2047.
    rs_log_print(RS_LOG_INFO, "%s", longText.c_str());
    // Unregistering with null stops delivery, so the "after" line is never recorded.
    ASSERT_EQ(rs_register_log_callback(nullptr, nullptr), 0);
    rs_log_print(RS_LOG_ERROR, "after");

    const std::vector<std::pair<int, std::string>> expected = {
        {RS_LOG_NOTICE, "caller 42 text"},
        {RS_LOG_WARNING, "RSHD 777 no found!"},
        {RS_LOG_INFO, std::string(2047, 'x')},
    };
    EXPECT_EQ(lines, expected);
}

struct PushCounter {
    // The test loop reads these while the callback writes them.
    std::atomic<int> calls{0};
    std::atomic<int> count{0};
};

// Keeps only the last count and the number of calls.
void countJointStatus(const mvr::JointStatus*, int count, void* arg) {
    auto* counter = static_cast<PushCounter*>(arg);
    counter->count = count;
    ++counter->calls;
}

TEST_F(CapiSimTest, JointStatusCallbackReceivesPushesWithItsArgument) {
    PushCounter counter;
    ASSERT_EQ(rs_setcallback_realtime_joint_status(rshd, countJointStatus, &counter), 0);
    // Registering turns push 3 on at the simulator, and clearing the callback turns it off again.
    EXPECT_TRUE(sim.pushEnabled(3));
    // Sends push 3 every 5 ms, up to 200 times, until two callbacks have arrived.
    for (int i = 0; i < 200 && counter.calls < 2; ++i) {
        sim.sendPush(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(counter.calls, 2);
    // Each push carries six joint entries.
    EXPECT_EQ(counter.count, 6);
    ASSERT_EQ(rs_setcallback_realtime_joint_status(rshd, nullptr, nullptr), 0);
    EXPECT_FALSE(sim.pushEnabled(3));
}

// ---- Joint parameters ----

TEST_F(CapiSimTest, JointParameterSettersSendTheirKinds) {
    using Setter = int (*)(RSHD, int, unsigned short);
    // The array index is the kind that the simulator records, so the order matters.
    const Setter setters[] = {rs_set_current_ip, rs_set_current_ii, rs_set_current_id, rs_set_speed_p,
                              rs_set_speed_i,    rs_set_speed_d,    rs_set_speed_ds,   rs_set_pos_p,
                              rs_set_pos_i,      rs_set_pos_d,      rs_set_pos_ds};
    for (int kind = 0; kind < 11; ++kind) {
        const unsigned short value = static_cast<unsigned short>(100 + kind);
        ASSERT_EQ(setters[kind](rshd, 3, value), 0) << kind;
        // The simulator keeps kind, joint and value of the last set. For example, kind 4
        // (rs_set_speed_i) on joint 3 gives {4, 3, 104}.
        EXPECT_EQ(sim.state().arm.jointParam, (std::vector<int32_t>{kind, 3, value})) << kind;
    }
    ASSERT_EQ(rs_joint_save_data_flash(rshd, 4), 0);
    // The joint number passed to the flash save is what the simulator records.
    EXPECT_EQ(sim.state().arm.jointFlashSaved, 4);

    mvr::JointCommonData data[6] = {};
    // Only the return code is checked.
    EXPECT_EQ(rs_get_joint_common_data(rshd, data), 0);
}

}  // namespace
