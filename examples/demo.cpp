// Demo: one session with a robot controller (the simulator under `make demo`):
// log in, read the arm's model, watch a few real-time pushes, handshake, log out.
//
//   demo [host port]      default 127.0.0.1 8899

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/RobotControlServices.h"
#include "log/RobotLogPrint.h"

namespace {

using namespace movri_robot_namespace;

// Pushes arrive on the library's receive thread; main waits until it has seen enough.
struct PushPrinter {
    std::mutex mutex;
    std::condition_variable cond;
    int jointStatus = 0;
    int waypoints = 0;
    int speeds = 0;
    static constexpr int kEach = 3;

    bool enough() const { return jointStatus >= kEach && waypoints >= kEach && speeds >= kEach; }
    void seen(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        ++counter;
        cond.notify_all();
    }

    static void onJointStatus(const JointStatus* status, int count, void* self) {
        auto* printer = static_cast<PushPrinter*>(self);
        if (printer->jointStatus < kEach && count > 0) {
            std::printf("  joint status: joint 1 at %.3f rad, %.1f V, %.1f C (%d joints)\n", status[0].jointPosJ,
                        status[0].jointCurVol, status[0].jointCurTemp, count);
        }
        printer->seen(printer->jointStatus);
    }
    static void onWaypoint(const movri_robot_namespace::wayPoint_S* waypoint, void* self) {
        auto* printer = static_cast<PushPrinter*>(self);
        if (printer->waypoints < kEach) {
            std::printf("  waypoint: flange at (%.4f, %.4f, %.4f) m\n", waypoint->cartPos.x, waypoint->cartPos.y,
                        waypoint->cartPos.z);
        }
        printer->seen(printer->waypoints);
    }
    static void onEndSpeed(double speed, void* self) {
        auto* printer = static_cast<PushPrinter*>(self);
        if (printer->speeds < kEach) {
            std::printf("  end speed: %.3f m/s\n", speed);
        }
        printer->seen(printer->speeds);
    }
};

void printErrors(int level, const char* text, void*) {
    if (level == RobotLogError) {
        std::fprintf(stderr, "library: %s\n", text);
    }
}

int runSession(const std::string& host, int port) {
    RobotLogPrint::createInstance()->registerRobotLogPrintCallback(&printErrors, nullptr);
    PushPrinter printer;
    RobotControlServices robot;

    RobotType type{};
    RobotDhPara dh{};
    int result = robot.loginService(host, port, "demo", "demo", type, dh);
    std::printf("login %s:%d -> %d\n", host.c_str(), port, result);
    if (result != RcSuccess) {
        return 1;
    }
    std::printf("arm model: type %d, A3 %.4f A4 %.4f D1 %.4f D2 %.4f D5 %.4f D6 %.4f (m)\n", static_cast<int>(type),
                dh.A3, dh.A4, dh.D1, dh.D2, dh.D5, dh.D6);

    robot.robotServiceRegisterRealTimeJointStatusCallbackService(&PushPrinter::onJointStatus, &printer);
    robot.robotServiceRegisterRealTimeRoadPointCallbackService(&PushPrinter::onWaypoint, &printer);
    robot.robotServiceRegisterRealTimeEndSpeedCallbackService(&PushPrinter::onEndSpeed, &printer);
    std::printf("pushes on: joint status %d, joint angles %d, end speed %d\n", robot.setRealTimeJointStatusPush(true),
                robot.setRealTimeJointAnglePush(true), robot.setRealTimeEndSpeedPush(true));
    {
        std::unique_lock<std::mutex> lock(printer.mutex);
        if (!printer.cond.wait_for(lock, std::chrono::seconds(5), [&] { return printer.enough(); })) {
            std::printf("fewer pushes than expected\n");
            result = 1;
        }
    }
    std::printf("pushes off: %d %d %d\n", robot.setRealTimeJointStatusPush(false),
                robot.setRealTimeJointAnglePush(false), robot.setRealTimeEndSpeedPush(false));

    const int handshake = robot.robotHandShakeService(true);
    std::printf("handshake -> %d\n", handshake);
    std::printf("logout -> %d\n", robot.logoutService());
    RobotLogPrint::createInstance()->registerRobotLogPrintCallback(nullptr, nullptr);
    return (result == RcSuccess && handshake == RcSuccess) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("demo: kinematics coming up\n");

    const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
    const int port = argc > 2 ? std::atoi(argv[2]) : 8899;
    return runSession(host, port);
}
