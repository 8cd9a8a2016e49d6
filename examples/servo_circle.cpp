// Traces a circle with the flange at 250 Hz: a ServoStream in follow mode whose
// callback turns each point of the circle into joint angles with the inverse
// kinematics (the solution nearest to the last target), while a StateRecorder
// writes the joint-angle pushes to CSV.
//
//   servo_circle [host port [csv file | -]]   default 127.0.0.1 8899 servo_circle_cpp.csv; - records nothing

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "verivovarov7/ServiceInterface.h"
#include "verivovarov7/ServoStream.h"
#include "verivovarov7/StateRecorder.h"

namespace {

// Also the circle's starting point: its forward pose becomes centre, and the circle is offset so
// that it passes through that pose.
const double kStart[6] = {0.0, -0.2, 1.2, 0.3, 1.5, 0.0};
constexpr double kRadius = 0.03;  // m
// One turn in 2 s at 250 Hz is 500 periods.
constexpr double kSeconds = 2.0;  // one turn
constexpr double kRate = 250.0;   // Hz
constexpr double kPi = 3.14159265358979323846;

}  // namespace

int main(int argc, char** argv) {
    // A host is used only when a port is also given; with a host alone, both fall back to the
    // defaults.
    const char* host = argc > 2 ? argv[1] : "127.0.0.1";
    const int port = argc > 2 ? std::atoi(argv[2]) : 8899;
    const std::string csv = argc > 3 ? argv[3] : "servo_circle_cpp.csv";

    ServiceInterface robot;
    int result = robot.robotServiceLogin(host, port, "user", "password");
    if (result != 0) {
        std::printf("login -> %d\n", result);
        return 1;
    }
    ServiceInterface::ToolDynamicsParam tool{};
    ServiceInterface::ROBOT_SERVICE_STATE state{};
    result = robot.rootServiceRobotStartup(tool, 6, true, true, 30000, state, true);
    double start[6];
    std::copy(kStart, kStart + 6, start);
    // The move to the start runs only if start-up succeeded.
    if (result == 0) result = robot.robotServiceJointMove(start, true);
    ServiceInterface::JointVelcAccParam speed{}, acceleration{};
    for (int i = 0; i < 6; ++i) {
        speed.jointPara[i] = 2.0;
        acceleration.jointPara[i] = 20.0;
    }
    robot.robotServiceSetGlobalMoveJointMaxVelc(speed);
    robot.robotServiceSetGlobalMoveJointMaxAcc(acceleration);
    ServiceInterface::wayPoint_S centre{};
    // One check covers start-up, the move to the start and forward kinematics, because each step
    // runs only after the one before it succeeded.
    if (result == 0) result = robot.robotServiceRobotFk(kStart, 6, centre);
    if (result != 0) {
        std::printf("start-up, move to the start or kinematics -> %d\n", result);
        robot.robotServiceLogout();
        return 1;
    }

    StateRecorder recorder(robot);
    // "-" disables recording; stop() and the row counts are still called afterwards.
    if (csv != "-") recorder.start(csv);
    ServoStream stream(robot, {kRate, ServoMode::Follow});
    double last[6];
    std::copy(kStart, kStart + 6, last);
    int unsolved = 0;
    result = stream.run(
        [&](double t, double* joints) {
            // The x offset uses cos − 1, so at t = 0 the point is exactly the start pose. At t = 1
            // s the angle is π and x is 0.06 m less, so the circle's real centre is 0.03 m in −x
            // from centre.
            const double angle = 2.0 * kPi * t / kSeconds;
            ServiceInterface::Pos position{centre.cartPos.x + kRadius * (std::cos(angle) - 1.0),
                                           centre.cartPos.y + kRadius * std::sin(angle), centre.cartPos.z};
            ServiceInterface::wayPoint_S solved{};
            // Solving near the previous target keeps consecutive targets on one solution branch.
            // On failure the previous target is sent again and the miss is counted.
            if (robot.robotServiceRobotIk(last, position, centre.orientation, solved) == 0) {
                std::copy(solved.jointpos, solved.jointpos + 6, last);
            } else {
                ++unsolved;
            }
            std::copy(last, last + 6, joints);
            // Returning false ends the stream. If t advances by 1/250 s per period, t ≤ 2 holds
            // for 501 periods and the 502nd call returns false, which is why the cap below is 500
            // + 2.
            return t <= kSeconds;
        },
        static_cast<uint64_t>(kSeconds * kRate) + 2);
    recorder.stop();
    const ServoStreamStats stats = stream.stats();
    std::printf("streamed %llu targets at %.0f Hz (-> %d): %llu late, %llu missed, %llu refused, %d unsolved, "
                "latest start %.2f ms after its deadline\n",
                static_cast<unsigned long long>(stats.sentPoints), kRate, result,
                static_cast<unsigned long long>(stats.latePeriods),
                static_cast<unsigned long long>(stats.skippedPeriods),
                static_cast<unsigned long long>(stats.refusedPoints), unsolved, stats.maxLateness * 1000.0);
    std::printf("recorded %llu rows to %s (%llu dropped)\n", static_cast<unsigned long long>(recorder.rows()),
                csv.c_str(), static_cast<unsigned long long>(recorder.dropped()));
    robot.robotServiceLogout();
    // Late and missed periods are only reported; the exit code depends only on refused points and
    // unsolved poses.
    return stats.refusedPoints == 0 && unsolved == 0 ? 0 : 1;
}
