// The simulated arm's paths: time-optimal progress, synchronised joints under
// their own limits, and straight Cartesian lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "arm/SimArmTrajectory.h"
#include "motion/MotionTestSupport.h"

namespace motion_test {
namespace {

using robot_sim::JointSegment;
using robot_sim::LineSegment;
using robot_sim::NormalisedTrapezoid;

// Each case's duration follows from covering unit distance with the profile, for example v=0.5,
// a=1 spends 0.5 s reaching speed over 0.125 on each ramp and cruises the remaining 0.75 in 1.5 s,
// totalling 2.5; v=1, a=1 ramps for exactly 0.5 each way, so it is a triangle of 2 s; v=4, a=1
// never reaches its speed and stays the same 2 s triangle.
TEST(SimArmTrajectory, ProgressIsATrapezoidOrATriangle) {
    struct Case {
        double v, a, duration;
    };
    for (const Case& c : {Case{0.5, 1.0, 2.5}, Case{1.0, 1.0, 2.0}, Case{4.0, 1.0, 2.0}}) {
        const NormalisedTrapezoid p(c.v, c.a);
        EXPECT_NEAR(p.duration(), c.duration, 1e-12);
        EXPECT_EQ(p.position(0.0), 0.0);
        // The profile is symmetric, so half the duration always lands on half the distance.
        EXPECT_NEAR(p.position(c.duration / 2.0), 0.5, 1e-12);
        EXPECT_EQ(p.position(c.duration), 1.0);
        // The midpoint is the peak, which for the v=4 triangle is only 1, still under the limit.
        EXPECT_LE(p.velocity(c.duration / 2.0), c.v + 1e-12);
    }
    // Unbounded speed and acceleration collapse the move to zero duration rather than producing
    // NaN.
    EXPECT_EQ(NormalisedTrapezoid(INFINITY, INFINITY).duration(), 0.0);
}

TEST(SimArmTrajectory, JointsMoveTogetherEachWithinItsLimits) {
    const double from[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const double to[6] = {1.0, -0.5, 0.25, 0.0, 2.0, -0.1};
    const double velocity[6] = {1.0, 1.0, 1.0, 1.0, 0.5, 1.0};
    const double acceleration[6] = {2.0, 2.0, 0.1, 2.0, 2.0, 2.0};
    JointSegment segment(from, to, velocity, acceleration);

    // Speeds and accelerations are estimated by first and second finite differences of the sampled
    // joints at 1 ms steps.
    const double dt = 1e-3;
    double previous[6], previousSpeed[6] = {0, 0, 0, 0, 0, 0}, joints[6];
    segment.sample(0.0, previous);
    double peakSpeed[6] = {0, 0, 0, 0, 0, 0}, peakAcc[6] = {0, 0, 0, 0, 0, 0};
    for (double t = dt; t <= segment.duration(); t += dt) {
        segment.sample(t, joints);
        for (int i = 0; i < 6; ++i) {
            const double speed = (joints[i] - previous[i]) / dt;
            peakSpeed[i] = std::max(peakSpeed[i], std::fabs(speed));
            // previousSpeed starts at zero, so the first step also measures the jump from rest.
            peakAcc[i] = std::max(peakAcc[i], std::fabs(speed - previousSpeed[i]) / dt);
            previousSpeed[i] = speed;
            previous[i] = joints[i];
        }
    }
    for (int i = 0; i < 6; ++i) {
        // The 1% and 5% margins absorb finite-difference error around the ramp corners.
        EXPECT_LE(peakSpeed[i], velocity[i] * 1.01) << i;
        EXPECT_LE(peakAcc[i], acceleration[i] * 1.05 + 1e-9) << i;
    }
    // Joint 3's acceleration and joint 5's speed are the tight ones.
    EXPECT_NEAR(peakAcc[2], acceleration[2], acceleration[2] * 0.05);
    segment.sample(segment.duration() * 0.99, joints);
    // Joint 4 is skipped because it starts and ends at 0; every moving joint must still be short
    // of its target at 99% of the duration, so they all finish together.
    for (int i : {0, 1, 2, 4, 5}) EXPECT_NE(joints[i], to[i]) << "joint " << i << " arrived early";
    segment.sample(segment.duration(), joints);
    // The final sample must hit the targets exactly, not merely within tolerance.
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(joints[i], to[i]);
}

// The end speed a joint move reports is the flange's along the arc it
// travels, not along the chord between its ends (a half turn of joint 1
// ends near where it began).
TEST(SimArmTrajectory, JointMoveReportsTheSpeedTheFlangeReallyHas) {
    // Only joint 1 moves, by 3 rad, so the flange sweeps an arc whose chord is much shorter than
    // its length.
    const double from[6] = {-1.5, -0.3, 1.4, 0.2, 1.5, 0.1};
    const double to[6] = {1.5, -0.3, 1.4, 0.2, 1.5, 0.1};
    const double velocity[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    const double acceleration[6] = {2.0, 2.0, 2.0, 2.0, 2.0, 2.0};
    JointSegment segment(from, to, velocity, acceleration);
    const double dt = 1e-4;
    // Nine interior instants are checked with a central difference of ±0.1 ms, comparing endSpeed
    // with the flange speed measured through forward kinematics.
    for (int k = 1; k < 10; ++k) {
        const double t = segment.duration() * k / 10.0;
        double a[6], b[6];
        segment.sample(t - dt, a);
        segment.sample(t + dt, b);
        movri_robot_namespace::wayPoint_S pa{}, pb{};
        RobotUtilService::robotFk(a, 6, pa);
        RobotUtilService::robotFk(b, 6, pb);
        const double moved = std::hypot(pb.cartPos.x - pa.cartPos.x, pb.cartPos.y - pa.cartPos.y,
                                        pb.cartPos.z - pa.cartPos.z);
        EXPECT_NEAR(segment.endSpeed(t), moved / (2 * dt), 1e-3) << "at " << t << " s";
    }
}

TEST(SimArmTrajectory, LineKeepsTheFlangeOnTheStraightLine) {
    const wayPoint_S start = homeWaypoint();
    wayPoint_S target{};
    target.cartPos = Pos{start.cartPos.x + 0.08, start.cartPos.y - 0.05, start.cartPos.z + 0.03};
    target.orientation = start.orientation;
    // The target's joints come from inverse kinematics seeded at home, so the line has a joint
    // solution to end on.
    ASSERT_EQ(RobotUtilService::robotIk(kHomeJoints, target.cartPos, target.orientation, target), 0);
    robot_sim::SimWaypoint to;
    to.cartPos = {target.cartPos.x, target.cartPos.y, target.cartPos.z};
    to.orientation = {target.orientation.w, target.orientation.x, target.orientation.y, target.orientation.z};
    std::copy(target.jointpos, target.jointpos + 6, to.jointpos);
    LineSegment line(kHomeJoints, to, 0.1, 0.5, 1.0, 1.0);
    ASSERT_GT(line.duration(), 0.0);
    // The straight-line length is sqrt(0.0064 + 0.0025 + 0.0009), about 0.099.
    const double length = std::sqrt(0.08 * 0.08 + 0.05 * 0.05 + 0.03 * 0.03);
    for (int k = 1; k <= 20; ++k) {
        double joints[6];
        // Every sample along the line must succeed; a false return would mean no joint solution at
        // that point.
        ASSERT_TRUE(line.sample(line.duration() * k / 20.0, joints)) << k;
        wayPoint_S at{};
        RobotUtilService::robotFk(joints, 6, at);
        // Distance from the line through start and target.
        const double d[3] = {at.cartPos.x - start.cartPos.x, at.cartPos.y - start.cartPos.y,
                             at.cartPos.z - start.cartPos.z};
        const double u[3] = {0.08 / length, -0.05 / length, 0.03 / length};
        const double along = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
        // Perpendicular distance by Pythagoras; the max with 0 keeps rounding from taking a square
        // root of a tiny negative number.
        const double off = std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along));
        EXPECT_LT(off, 1e-6) << k;
        // The first LineSegment argument caps the reported speed at every sample.
        EXPECT_LE(line.endSpeed(line.duration() * k / 20.0), 0.1 + 1e-9);
    }
    double end[6];
    line.sample(line.duration(), end);
    // The end of the line matches the inverse solution exactly, not just its pose.
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(end[i], target.jointpos[i]);
}

}  // namespace
}  // namespace motion_test
