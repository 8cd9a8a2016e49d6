// The simulated arm's own kinematics against the library's: forward
// kinematics over a grid of joint vectors, the joints inverse kinematics
// chooses and every solution it finds, and which poses are out of reach. The
// simulator judges reach and follows lines with its own, so a fault in either
// shows here instead of being mirrored on both sides of every motion test.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "arm/SimKinematics.h"
#include "kinematics/KinematicsModel.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::wayPoint_S;
using robot_sim::SimKinematics;
using robot_sim::SimWaypoint;

// Each joint takes these values; 6^6 joint vectors in all.
constexpr double kGridValues[] = {-2.6, -1.3, -0.35, 0.45, 1.2, 2.5};
constexpr int kGridSize = 6;

std::vector<std::array<double, 6>> jointGrid(int stride) {
    std::vector<std::array<double, 6>> grid;
    int index = 0;
    for (int a = 0; a < kGridSize; ++a)
        for (int b = 0; b < kGridSize; ++b)
            for (int c = 0; c < kGridSize; ++c)
                for (int d = 0; d < kGridSize; ++d)
                    for (int e = 0; e < kGridSize; ++e)
                        for (int f = 0; f < kGridSize; ++f) {
                            if (index++ % stride != 0) continue;
                            grid.push_back({kGridValues[a], kGridValues[b], kGridValues[c], kGridValues[d],
                                            kGridValues[e], kGridValues[(f + a) % kGridSize]});
                        }
    return grid;
}

// The same rotation: q and -q are one.
double orientationGap(const SimWaypoint& sim, const wayPoint_S& lib) {
    const double dot = sim.orientation.w * lib.orientation.w + sim.orientation.x * lib.orientation.x +
                       sim.orientation.y * lib.orientation.y + sim.orientation.z * lib.orientation.z;
    return 1.0 - std::fabs(dot);
}

double largestDifference(const double* a, const double* b) {
    double d = 0.0;
    for (int i = 0; i < 6; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// The library's model is process-wide: each case sets the robot type it
// compares and puts type 0 back.
class SimKinematicsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { useLibraryModel(GetParam()); }
    void TearDown() override { useLibraryModel(0); }

    static void useLibraryModel(int type) {
        const robot_sim::SimLinkLengths l = robot_sim::simLinkLengths(type);
        RobotUtilService::setRobotDhParam(type, {l.A3, l.A4, l.D1, l.D2, l.D5, l.D6});
    }

    const SimKinematics arm = SimKinematics::ofRobotType(GetParam());
};

TEST_P(SimKinematicsTest, ForwardKinematicsAgreeOverAJointGrid) {
    double A3, A4, D1, D2, D5, D6;
    getDhPara(A3, A4, D1, D2, D5, D6, nullptr);
    ASSERT_EQ(A3, arm.links().A3) << "the library's model is not the simulated arm's";
    ASSERT_EQ(D6, arm.links().D6);
    for (const auto& q : jointGrid(1)) {
        wayPoint_S lib{};
        ASSERT_EQ(RobotUtilService::robotFk(q.data(), 6, lib), 0);
        const SimWaypoint sim = arm.forward(q.data());
        ASSERT_NEAR(sim.cartPos.x, lib.cartPos.x, 1e-12);
        ASSERT_NEAR(sim.cartPos.y, lib.cartPos.y, 1e-12);
        ASSERT_NEAR(sim.cartPos.z, lib.cartPos.z, 1e-12);
        ASSERT_LT(orientationGap(sim, lib), 1e-12);
        ASSERT_TRUE(std::equal(q.begin(), q.end(), sim.jointpos));
    }
}

// Away from the singular wrist and the stretched elbow the solutions are
// isolated: both find the same set, and both choose the joints the pose came from.
TEST_P(SimKinematicsTest, InverseKinematicsFindTheSameSolutionsAndChooseTheSameJoints) {
    int compared = 0;
    for (const auto& q : jointGrid(7)) {
        if (std::fabs(std::sin(q[4])) < 0.05 || std::fabs(std::sin(q[2])) < 0.05) continue;
        SCOPED_TRACE(::testing::Message() << "joints " << q[0] << " " << q[1] << " " << q[2] << " " << q[3]
                                          << " " << q[4] << " " << q[5]);
        const SimWaypoint pose = arm.forward(q.data());
        const movri_robot_namespace::Pos position{pose.cartPos.x, pose.cartPos.y, pose.cartPos.z};
        const movri_robot_namespace::Ori orientation{pose.orientation.w, pose.orientation.x, pose.orientation.y,
                                                     pose.orientation.z};

        wayPoint_S libChosen{};
        ASSERT_EQ(RobotUtilService::robotIk(q.data(), position, orientation, libChosen), 0);
        double simChosen[6];
        ASSERT_TRUE(arm.inverse(pose.cartPos, pose.orientation, q.data(), simChosen));
        EXPECT_LT(largestDifference(libChosen.jointpos, q.data()), 1e-9);
        EXPECT_LT(largestDifference(simChosen, q.data()), 1e-9);

        std::vector<wayPoint_S> libAll;
        ASSERT_EQ(RobotUtilService::robotIk(position, orientation, libAll), 0);
        double simAll[SimKinematics::kMaxSolutions][6];
        const double zero[6] = {0, 0, 0, 0, 0, 0};
        const int count = arm.solutions(pose.cartPos, pose.orientation, zero, simAll);
        ASSERT_EQ(static_cast<size_t>(count), libAll.size());
        for (const wayPoint_S& lib : libAll) {
            EXPECT_TRUE(std::any_of(simAll, simAll + count,
                                    [&](const double* s) { return largestDifference(s, lib.jointpos) < 1e-7; }))
                << "a solution of the library's the simulator does not have";
        }
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

// Poses both judge out of reach, and poses of an almost stretched arm both reach.
TEST_P(SimKinematicsTest, BothJudgeTheSamePosesOutOfReach) {
    const robot_sim::SimLinkLengths& l = arm.links();
    const double reach = l.A3 + l.A4 + l.D5 + l.D6;
    const robot_sim::SimOri down{0.0, 1.0, 0.0, 0.0};  // the flange's z axis pointing down
    const double stretched[6] = {0.3, 1.0, 0.02, 0.5, 1.1, 0.2};
    const double folded[6] = {-0.7, -0.4, 2.9, 0.3, -1.2, 0.6};
    struct Case {
        const char* name;
        SimWaypoint pose;
        bool reachable;
    };
    const Case cases[] = {
        {"two metres away", {{2.0, 0.0, 0.3}, down, {}}, false},
        {"straight above, beyond the arm", {{0.0, -l.D2, l.D1 + reach + 0.05}, down, {}}, false},
        {"wrist centre on the base axis", {{0.0, 0.0, 0.4}, down, {}}, false},
        {"almost stretched", arm.forward(stretched), true},
        {"folded", arm.forward(folded), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double zero[6] = {0, 0, 0, 0, 0, 0};
        double joints[6];
        const bool simReaches = arm.inverse(c.pose.cartPos, c.pose.orientation, zero, joints);
        wayPoint_S out{};
        const int libResult = RobotUtilService::robotIk(
            zero, {c.pose.cartPos.x, c.pose.cartPos.y, c.pose.cartPos.z},
            {c.pose.orientation.w, c.pose.orientation.x, c.pose.orientation.y, c.pose.orientation.z}, out);
        EXPECT_EQ(simReaches, c.reachable);
        EXPECT_EQ(libResult == 0, c.reachable) << libResult;
    }
}

INSTANTIATE_TEST_SUITE_P(RobotTypes, SimKinematicsTest, ::testing::Values(0, 3, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// All joints at 0: the arm stands upright with the flange turned a quarter about x.
TEST(SimKinematics, ZeroJointsStandUprightAndSolveBackToZero) {
    const SimKinematics arm = SimKinematics::ofRobotType(0);
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    const SimWaypoint pose = arm.forward(zero);
    EXPECT_NEAR(pose.cartPos.x, 0.0, 1e-15);
    EXPECT_NEAR(pose.cartPos.y, -0.2155, 1e-15);
    EXPECT_NEAR(pose.cartPos.z, 0.985, 1e-15);
    EXPECT_NEAR(pose.orientation.w, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(pose.orientation.x, std::sqrt(0.5), 1e-15);
    double joints[6];
    ASSERT_TRUE(arm.inverse(pose.cartPos, pose.orientation, zero, joints));
    EXPECT_LT(largestDifference(joints, zero), 1e-7);  // the elbow is stretched: acos near 1
}

}  // namespace
