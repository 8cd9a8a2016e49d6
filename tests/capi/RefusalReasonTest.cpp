// The controller's own reason for a refusal reaches the caller, in C
// (rs_get_last_refusal_text) and in C++ (ServiceInterface), next to the
// unchanged result code.

#include <cstring>
#include <functional>
#include <string>

#include "capi/CapiTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"

using namespace verivovarov7::detail;

namespace {

using namespace capi_test;
namespace mvr = movri_robot_namespace;

constexpr double kFarOutside = 3.5;  // rad, beyond every joint's hard limit

mvr::MoveProfile_t profileWithJointSpeed(double speed) {
    mvr::MoveProfile_t profile{};
    for (int i = 0; i < 6; ++i) {
        profile.jointMaxVelc[i] = speed;
        profile.jointMaxAcc[i] = 1.0;
    }
    profile.relativeMove.relativeOri = {1.0, 0.0, 0.0, 0.0};
    profile.toolInEndDesc.toolInEndOrientation = {1.0, 0.0, 0.0, 0.0};
    return profile;
}

struct RefusalCase {
    const char* name;
    std::function<void(robot_sim::RobotSimulator&)> arm;  // the arm's state before the move
    double joint1Delta;                                   // target: home, joint 1 moved by this
    double jointSpeed;                                    // 0: the shared profile; else this one, per move
    bool offsetOutOfReach;                                // the shared relative offset puts the target 5 m up
    int expectedCode;
    const char* expectedReason;
};

const RefusalCase kCases[] = {
    {"not started up", [](robot_sim::RobotSimulator& sim) {
         sim.updateState([](robot_sim::SimRobotState& s) { s.arm.started = false; });
     }, 0.1, 0.0, false, mvr::RcServerReportedError, "arm not powered and started up"},
    {"outside the joint range", nullptr, kFarOutside, 0.0, false, mvr::RcServerReportedError,
     "point 1: joint 1 at"},
    {"out of reach", nullptr, 0.1, 0.0, true, mvr::RcServerReportedError, "offset target out of reach"},
    {"too fast", nullptr, 0.1, 20.0, false, mvr::RcServerReportedError,
     "joint 1 speed 20 rad/s or acceleration 1 rad/s^2 outside the arm's maxima"},
};

class RefusalReasonTest : public CapiSimTest {
protected:
    // One refused move through `move`, then the reason read through `reason`.
    void expectRefusal(const RefusalCase& c, const std::function<int(double*, mvr::MoveProfile_t*)>& move,
                       const std::function<std::string()>& reason) {
        if (c.arm) c.arm(sim);
        mvr::MoveRelative offset{};
        offset.ena = c.offsetOutOfReach;
        offset.relativePosition[2] = c.offsetOutOfReach ? 5.0f : 0.0f;
        offset.relativeOri = {1.0, 0.0, 0.0, 0.0};
        ASSERT_EQ(rs_set_relative_offset_on_base(rshd, &offset), 0);
        double target[6];
        std::copy(kHomeJoints, kHomeJoints + 6, target);
        target[0] += c.joint1Delta;
        mvr::MoveProfile_t profile = profileWithJointSpeed(c.jointSpeed);
        EXPECT_EQ(move(target, c.jointSpeed > 0.0 ? &profile : nullptr), c.expectedCode);
        const std::string text = reason();
        EXPECT_NE(text.find(c.expectedReason), std::string::npos) << text;
        sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });
    }
};

TEST_F(RefusalReasonTest, CarriesTheControllersReasonThroughTheCInterface) {
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        expectRefusal(
            c,
            [&](double* target, mvr::MoveProfile_t* profile) {
                return profile != nullptr ? rs_move_joint_ex(rshd, profile, target, true)
                                          : rs_move_joint(rshd, target, true);
            },
            [&] {
                char text[256];
                std::memset(text, 'x', sizeof text);
                EXPECT_EQ(rs_get_last_refusal_text(rshd, text, sizeof text), 0);
                return std::string(text);
            });
    }
}

TEST_F(RefusalReasonTest, CarriesTheControllersReasonThroughTheFacade) {
    ServiceInterface robot;
    ASSERT_EQ(robot.robotServiceLogin("127.0.0.1", sim.port(), "user", "password"), 0);
    EXPECT_EQ(robot.robotServiceGetLastRefusalText(), "");  // nothing refused yet
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        expectRefusal(
            c,
            [&](double* target, mvr::MoveProfile_t* profile) {
                return profile != nullptr ? robot.robotServiceJointMove(*profile, target, true)
                                          : robot.robotServiceJointMove(target, true);
            },
            [&] { return robot.robotServiceGetLastRefusalText(); });
    }
    robot.robotServiceLogout();
}

TEST_F(RefusalReasonTest, TextIsCutToTheCallersBufferAndBadArgumentsAreRefused) {
    sim.updateState([](robot_sim::SimRobotState& s) { s.arm.started = false; });
    double target[6];
    std::copy(kHomeJoints, kHomeJoints + 6, target);
    target[0] += 0.1;
    ASSERT_EQ(rs_move_joint(rshd, target, true), mvr::RcServerReportedError);

    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(rs_get_last_refusal_text(rshd, small, sizeof small), 0);
    EXPECT_STREQ(small, "arm not");  // seven characters and the terminator

    EXPECT_EQ(rs_get_last_refusal_text(rshd, nullptr, 8), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_get_last_refusal_text(rshd, small, 0), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_get_last_refusal_text(static_cast<RSHD>(rshd + 100), small, sizeof small), RS_ERR_NO_CONTEXT);
    // Another refusal without a text replaces the old reason.
    sim.addScript(robot_sim::SimScript::answerWithCode(22, 1));
    sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });
    ASSERT_EQ(rs_move_joint(rshd, target, true), mvr::RcServerReportedError);
    char text[64];
    EXPECT_EQ(rs_get_last_refusal_text(rshd, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

}  // namespace
