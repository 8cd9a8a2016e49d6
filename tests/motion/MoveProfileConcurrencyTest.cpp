// A move's profile is assembled from one consistent view of the shared
// profile while other threads change it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace motion_test {
namespace {

// Stresses the shared move profile from two threads: a setter thread flips the relative offset,
// tool and arrival-ahead time between two values and keeps growing and clearing the waypoint list,
// while the test thread repeatedly assembles a profile and checks that each multi-field setting is
// internally consistent. baseOffset builds an enabled base-frame offset whose three position
// components are equal, so a half-written offset would show up as unequal components.
MoveRelative baseOffset(float value) {
    MoveRelative offset{};
    offset.ena = true;
    offset.relativePosition[0] = offset.relativePosition[1] = offset.relativePosition[2] = value;
    offset.relativeOri = Ori{1.0, 0.0, 0.0, 0.0};
    return offset;
}

TEST(MoveProfileConcurrency, AssemblySeesEachSettingWhole) {
    // Constructing a service makes sure the shared profile has been initialised before either
    // thread touches it.
    RobotMoveService service(nullptr);
    RobotMoveService::initMoveProfile();
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 20000; ++i) {
            const float v = (i % 2 == 0) ? 0.25f : 0.5f;
            RobotMoveService::setMoveProfileRelativeParam(baseOffset(v));
            RobotMoveService::setMoveProfileToolParam(ToolInEndDesc{Pos{v, v, v}, Ori{1.0, 0.0, 0.0, 0.0}});
            RobotMoveService::setArrivalAheadTimeMode(v);
            RobotMoveService::addWayPoint(wayPoint_S{});
            if (i % 100 == 0) RobotMoveService::clearWayPointVector();
        }
        done = true;
    });
    int checked = 0;
    // The loop keeps reading until the setter finishes, and it always reads at least once even if
    // the setter finishes first.
    while (!done || checked == 0) {
        RobotMoveProfile p;
        RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEL, NO_TRACK, NO_TEACH, p);
        ASSERT_EQ(RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(wayPoint_S{}, p), 0);
        const float x = p.relativeMove.relativePosition[0];
        EXPECT_EQ(p.relativeMove.relativePosition[1], x);
        EXPECT_EQ(p.relativeMove.relativePosition[2], x);
        EXPECT_EQ(p.toolInEndPosition.x, p.toolInEndPosition.z);
        // After initMoveProfile no arrival-ahead mode is set, so the threshold and the status are
        // both 0; once the setter has run, time mode yields status 2 with a nonzero threshold.
        EXPECT_EQ(p.arrivalAhead.arrivalAheadStat, p.arrivalAhead.arrivalAheadThr == 0.0 ? 0 : 2);
        std::vector<wayPoint_S> list;
        RobotMoveService::getWayPointVector(list);
        EXPECT_LE(list.size(), 100u);
        ++checked;
    }
    setter.join();
    // Restores the defaults, including the tool, which initMoveProfile alone leaves in place, so
    // later tests in the process start clean.
    RobotMoveService::initMoveProfile();
    RobotMoveService::setMoveProfileToolParamIsNone();
}

}  // namespace
}  // namespace motion_test
