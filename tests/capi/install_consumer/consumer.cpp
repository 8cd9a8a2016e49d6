// Built against an installed copy of the library: uses only the public headers,
// the C interface and the C++ facade ServiceInterface. Without arguments it
// computes locally; with HOST PORT it also logs in to that robot server
// through ServiceInterface. Prints "ok ..." or what failed.
#include <verivovarov7/ServiceInterface.h>
#include <verivovarov7/verivovarov7.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mvr = movri_robot_namespace;

namespace {

int fail(const char* what, int code) {
    std::printf("%s: %d (%s)\n", what, code, rs_str_error(code));
    return 1;
}

// Logs in through the facade, reads the joint angles and logs out.
int session(ServiceInterface& robot, const char* host, int port) {
    mvr::RobotType type{};
    mvr::RobotDhPara dh{};
    int code = robot.robotServiceLogin(host, port, "TQXBW3", "TQXBW3", type, dh);
    if (code != 0) {
        return fail("login through ServiceInterface failed", code);
    }
    bool connected = false;
    mvr::JointParam joints{};
    if ((code = robot.robotServiceGetConnectStatus(connected)) != 0 || !connected) {
        return fail("not connected after login", code);
    }
    if ((code = robot.robotServiceGetJointAngleInfo(joints)) != 0) {
        return fail("joint angles not read", code);
    }
    if ((code = robot.robotServiceLogout()) != 0) {
        return fail("logout failed", code);
    }
    std::printf("logged in: A3 %.4f, joint 2 at %.4f rad\n", dh.A3, joints.jointPos[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RSHD handle = 0;
    if (rs_initialize() != 0 || rs_create_context(&handle) != 0) {
        std::puts("context creation failed");
        return 1;
    }
    mvr::JointParam joints{{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    mvr::wayPoint_S waypoint{};
    const int fk = rs_forward_kin(handle, &joints, &waypoint);
    const double norm = std::sqrt(
        waypoint.orientation.w * waypoint.orientation.w + waypoint.orientation.x * waypoint.orientation.x +
        waypoint.orientation.y * waypoint.orientation.y + waypoint.orientation.z * waypoint.orientation.z);
    if (fk != 0 || std::fabs(norm - 1.0) > 1e-9 || waypoint.jointpos[2] != 1.4) {
        return fail("forward kinematics failed", fk);
    }

    // The context's facade and a facade of the program's own agree.
    ServiceInterface* contextFacade = get_robot_service(handle);
    ServiceInterface robot;
    mvr::wayPoint_S again{};
    mvr::wayPoint_S own{};
    if (contextFacade == nullptr || contextFacade->robotServiceRobotFk(joints.jointPos, 6, again) != 0 ||
        robot.robotServiceRobotFk(joints.jointPos, 6, own) != 0 || again.cartPos.x != waypoint.cartPos.x ||
        own.cartPos.z != waypoint.cartPos.z) {
        return fail("ServiceInterface forward kinematics differ", 0);
    }
    if (robot.getErrDescByCode(mvr::RcRequestTimeout).empty()) {
        return fail("no error description", mvr::RcRequestTimeout);
    }
    if (argc == 3 && session(robot, argv[1], std::atoi(argv[2])) != 0) {
        return 1;
    }

    if (rs_destory_context(handle) != 0 || rs_destory_context(handle) != RS_ERR_NO_CONTEXT ||
        std::strcmp(rs_str_error(RS_ERR_NO_CONTEXT), rs_str_error(0)) == 0) {
        std::puts("context removal failed");
        return 1;
    }
    rs_uninitialize();
    std::printf("ok %.6f %.6f %.6f\n", waypoint.cartPos.x, waypoint.cartPos.y, waypoint.cartPos.z);
    return 0;
}
