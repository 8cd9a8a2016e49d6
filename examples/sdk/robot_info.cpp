// The C++ interface: one ServiceInterface per robot. Forward kinematics
// computed locally, then (given HOST PORT) a session that reads the arm's
// model and joint angles. Prints what it found; exits with 1 on the first failure.
//
//   robot_info [HOST PORT]
#include <cstdio>
#include <cstdlib>

#include <verivovarov7/ServiceInterface.h>

namespace {

int failed(const char* what, int code) {
    std::fprintf(stderr, "%s: %d (%s)\n", what, code, rs_str_error(code));
    return 1;
}

int session(ServiceInterface& robot, const char* host, int port) {
    ServiceInterface::RobotType type{};
    ServiceInterface::RobotDhPara model{};
    int code = robot.robotServiceLogin(host, port, "user", "password", type, model);
    if (code != 0) {
        return failed("login", code);
    }
    ServiceInterface::JointParam joints{};
    code = robot.robotServiceGetJointAngleInfo(joints);
    if (code == 0) {
        std::printf("logged in to robot type %d (A3 %.4f m); joint 1 at %.4f rad\n", static_cast<int>(type), model.A3,
                    joints.jointPos[0]);
    }
    robot.robotServiceLogout();
    return code == 0 ? 0 : failed("joint angles", code);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("verivovarov7 %s (headers %s)\n", ServiceInterface::robotServiceGetLibraryVersion(), VV7_VERSION_STRING);
    ServiceInterface robot;
    const double joints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};
    ServiceInterface::wayPoint_S pose{};
    const int code = robot.robotServiceRobotFk(joints, 6, pose);
    if (code != 0) {
        return failed("forward kinematics", code);
    }
    std::printf("forward kinematics: position (%.4f %.4f %.4f) m, orientation (%.4f %.4f %.4f %.4f)\n",
                pose.cartPos.x, pose.cartPos.y, pose.cartPos.z, pose.orientation.w, pose.orientation.x,
                pose.orientation.y, pose.orientation.z);
    return argc == 3 ? session(robot, argv[1], std::atoi(argv[2])) : 0;
}
