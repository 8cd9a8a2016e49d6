// Inverse kinematics: round trips, the solution filter, singular and
// unreachable poses, the nearest-solution choice with full turns, bad references.

#include "KinematicsTestSupport.h"

namespace kintest {
namespace {

using movri_robot_namespace::RcInverseKinematicsFailed;

// Every joint the solvers return must stay strictly below this value in magnitude, as the tests
// below check.
constexpr double kLimit = 3.0508355324860883;

class InverseKinematicsTest : public KinematicsFixture {
protected:
    // Forward kinematics goes through robotFk. A non-zero code is recorded as a non-fatal failure,
    // so the caller still gets the waypoint.
    static SdkWaypoint forward(const double* q) {
        SdkWaypoint wp;
        EXPECT_EQ(RobotUtilService::robotFk(q, 6, wp), 0);
        return wp;
    }

    // Every solution of the all-solutions form is a valid configuration of the pose.
    static void expectAllSolutionsValid(const SdkWaypoint& target, size_t* count) {
        // ASSERTs here return only from this helper. count is written only after the solve
        // succeeds, so a failed solve leaves the caller's 0 and the caller's count check fails
        // too.
        std::vector<SdkWaypoint> all;
        ASSERT_EQ(RobotUtilService::robotIk(target.cartPos, target.orientation, all), 0);
        *count = all.size();
        for (const SdkWaypoint& s : all) {
            // Each solution must keep every joint within kLimit, reach the position within 0.0001
            // and match the orientation within kSingularWristBand.
            for (double q : s.jointpos) ASSERT_LT(std::fabs(q), kLimit);
            ASSERT_LE(distance(s.cartPos, target.cartPos), 0.0001);
            ASSERT_LE(rotationAngle(s.orientation, target.orientation), kSingularWristBand);
            // The equality is exact: the stored pose of each listed solution must be its own
            // forward kinematics, not the target copied in.
            const SdkWaypoint again = forward(s.jointpos);  // the list holds each solution's own pose
            ASSERT_EQ(again.cartPos.x, s.cartPos.x);
        }
    }
};

TEST_F(InverseKinematicsTest, ZeroPoseSolvesBackToZeroJoints) {
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    const SdkWaypoint target = forward(zero);
    // Exact values at zero joints pin the forward model. The solver must then return zeros exactly
    // and copy the target pose into the output.
    EXPECT_NEAR(target.cartPos.y, -0.2155, 1e-15);
    EXPECT_NEAR(target.cartPos.z, 0.985, 1e-15);
    SdkWaypoint out{};
    ASSERT_EQ(RobotUtilService::robotIk(zero, target.cartPos, target.orientation, out), 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out.jointpos[k], 0.0);
    EXPECT_EQ(out.cartPos.z, target.cartPos.z);
    EXPECT_EQ(out.orientation.w, target.orientation.w);
}

TEST_F(InverseKinematicsTest, RandomJointVectorsRoundTripForSeveralRobotTypes) {
    for (int type : {0, 1, 3}) {
        SCOPED_TRACE("robot type " + std::to_string(type));
        // SetDhParaLen switches the robot geometry for the round trips that follow, one robot type
        // at a time.
        Ikfunc::SetDhParaLen(static_cast<movri_robot_type>(type));
        int nearSingular = 0;
        for (const auto& q : randomJointVectors(1000 + type, 2000, 3.0)) {
            const SdkWaypoint target = forward(q.data());
            SdkWaypoint out{};
            ASSERT_EQ(RobotUtilService::robotIk(q.data(), target.cartPos, target.orientation, out), 0)
                << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << " " << q[4] << " " << q[5];
            // Near sin(q5) = 0 the wrist is straight and joints 4 and 6 are not unique, so only
            // the pose is compared there. How often this happens is recorded as a test property
            // per type.
            const bool singularWrist = std::fabs(std::sin(q[4])) < 1e-3;
            nearSingular += singularWrist;
            for (int k = 0; k < 6 && !singularWrist; ++k) {
                ASSERT_NEAR(out.jointpos[k], q[k], 1e-9) << "joint " << k + 1;
            }
            ASSERT_LE(distance(forward(out.jointpos).cartPos, target.cartPos), 0.0001);

            size_t count = 0;
            expectAllSolutionsValid(target, &count);
            // For a pose that forward kinematics produced, the all-solutions form must give
            // between 1 and 8 solutions.
            ASSERT_GE(count, 1u) << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << " " << q[4] << " " << q[5];
            ASSERT_LE(count, 8u);
        }
        RecordProperty("near_singular_" + std::to_string(type), nearSingular);
    }
}

TEST_F(InverseKinematicsTest, SingularWristConfigurationsAreFound) {
    struct Case {
        const char* name;
        double q[6];
        double ref[6];
        double jointTolerance;  // -1: only the pose is checked
    } cases[] = {
        {"wrist straight, reference exact", {0.3, 0.5, -0.7, 0.4, 0.0, 0.2}, {0.3, 0.5, -0.7, 0.4, 0.0, 0.2}, 1e-9},
        {"wrist almost straight", {0.3, 0.5, -0.7, 0.4, 2e-4, 0.2}, {0.3, 0.5, -0.7, 0.4, 2e-4, 0.2}, -1},
        {"stretched up, zero reference", {0.0, 0.0, 0.0, 0.0, 0.0, 0.6}, {0, 0, 0, 0, 0, 0}, 1e-12},
        {"stretched sideways +", {0.2, kPi / 2, 0.0, 0.0, 0.0, 0.3}, {0, 0, 0, 0, 0, 0}, 1e-9},
        {"stretched sideways -", {0.2, -kPi / 2, 0.0, 0.0, 0.0, 0.3}, {0, 0, 0, 0, 0, 0}, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SdkWaypoint target = forward(c.q);
        SdkWaypoint out{};
        ASSERT_EQ(RobotUtilService::robotIk(c.ref, target.cartPos, target.orientation, out), 0);
        // A negative tolerance skips the joint comparison. The pose checks below run for every
        // case.
        if (c.jointTolerance >= 0) {
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(out.jointpos[k], c.q[k], c.jointTolerance) << k;
        }
        const SdkWaypoint reached = forward(out.jointpos);
        EXPECT_LE(distance(reached.cartPos, target.cartPos), 0.0001);
        EXPECT_LE(rotationAngle(reached.orientation, target.orientation), kSingularWristBand);
    }
}

TEST_F(InverseKinematicsTest, StraightWristFollowsALineFromTheCurrentJoints) {
    // Joints 2, 3, 4 and 6 are then parallel: the reference's elbow angle is
    // kept while it can reach the target, and the shoulder is placed so that
    // the pose is met exactly; small steps give small joint changes.
    double current[6] = {0.3, 0.5, -0.7, 0.4, 0.0, 0.2};
    const SdkWaypoint start = forward(current);
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        // Within the plane of the arm (joint 1 stays), so the wrist stays straight.
        SdkPos target = start.cartPos;
        // Each step's offset is measured from start and grows with step, so neighbouring targets
        // differ by 0.002 along the arm's horizontal direction and 0.001 downwards.
        target.x += 0.002 * step * std::cos(current[0]);
        target.y += 0.002 * step * std::sin(current[0]);
        target.z -= 0.001 * step;
        SdkWaypoint out{};
        // current serves both as the reference and as the last answer, so each step is solved from
        // the previous one.
        ASSERT_EQ(RobotUtilService::robotIk(current, target, start.orientation, out), 0);
        const SdkWaypoint reached = forward(out.jointpos);
        EXPECT_LE(distance(reached.cartPos, target), 1e-9);
        EXPECT_LE(rotationAngle(reached.orientation, start.orientation), 1e-7);
        for (int k = 0; k < 6; ++k) {
            // The joint changes must stay below 0.05 on every joint for each small step.
            EXPECT_LT(std::fabs(out.jointpos[k] - current[k]), 0.05) << "joint " << k + 1;
            current[k] = out.jointpos[k];
        }
    }
}

TEST_F(InverseKinematicsTest, UnreachableTargetsFailWithCodeAndLogAndLeaveOutputAlone) {
    const double ref[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const SdkWaypoint reachable = forward(ref);
    const SdkOri down{0.0, 1.0, 0.0, 0.0};
    struct Case {
        const char* name;
        SdkPos pos;
        SdkOri ori;
    } cases[] = {
        {"two metres away", {2.0, 0.0, 0.3}, reachable.orientation},
        // Tool pointing straight down with the wrist centre on the base axis.
        {"wrist centre on the base axis", {0.0, 0.0, 0.6 - 0.094}, down},
        {"not a number", {std::nan(""), 0.0, 0.3}, reachable.orientation},
        {"zero quaternion", reachable.cartPos, {0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        SdkWaypoint out{};
        // The 42s in a joint and in the position show whether a failed solve writes anything to
        // out.
        out.jointpos[2] = 42.0;
        out.cartPos.x = 42.0;
        EXPECT_EQ(RobotUtilService::robotIk(ref, c.pos, c.ori, out), RcInverseKinematicsFailed);
        EXPECT_EQ(out.jointpos[2], 42.0);
        EXPECT_EQ(out.cartPos.x, 42.0);
        EXPECT_TRUE(logged(RobotLogError, "sdk log: call robotIk error."));

        // The all-solutions form still returns 0 for these targets but clears the vector. The
        // vector is given three entries so that the clearing can be seen.
        std::vector<SdkWaypoint> all(3);
        EXPECT_EQ(RobotUtilService::robotIk(c.pos, c.ori, all), 0);
        EXPECT_TRUE(all.empty());
    }
}

TEST_F(InverseKinematicsTest, NonFiniteReferenceIsAFailure) {
    const double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const SdkWaypoint target = forward(q);
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double refs[][6] = {
        {nan, nan, nan, nan, nan, nan}, {0.1, 0.2, 0.3, 0.4, 0.5, nan}, {inf, 0.2, 0.3, 0.4, 0.5, 0.6},
        {0.1, -inf, 0.3, 0.4, 0.5, 0.6}, {0.1, 0.2, 0.3, 0.4, 0.5, 1e300},
    };
    for (const auto& ref : refs) {
        for (bool fullTurn : {false, true}) {
            // Each bad reference must fail with both full-turn flags off and with both on.
            Ikfunc::joint1Rot360 = fullTurn;
            Ikfunc::joint6Rot360 = fullTurn;
            SdkWaypoint out{};
            out.jointpos[0] = 42.0;
            EXPECT_EQ(RobotUtilService::robotIk(ref, target.cartPos, target.orientation, out),
                      RcInverseKinematicsFailed);
            EXPECT_EQ(out.jointpos[0], 42.0);
        }
    }
    SdkWaypoint untouched{};
    untouched.jointpos[0] = 42.0;
    // A null reference gives RcBadParameter rather than the solve-failure code, and it also leaves
    // out alone.
    EXPECT_EQ(RobotUtilService::robotIk(nullptr, target.cartPos, target.orientation, untouched),
              movri_robot_namespace::RcBadParameter);
    EXPECT_EQ(untouched.jointpos[0], 42.0);

    // The same singular pose that a finite reference solves.
    const double straight[6] = {0.3, 0.5, -0.7, 0.4, 0.0, 0.2};
    const SdkWaypoint singular = forward(straight);
    // The same straight-wrist pose solves with a finite reference in
    // SingularWristConfigurationsAreFound. NaN reference joints make it fail here.
    const double nanRef[6] = {0.3, nan, nan, 0.4, 0.0, 0.2};
    SdkWaypoint out{};
    EXPECT_EQ(RobotUtilService::robotIk(nanRef, singular.cartPos, singular.orientation, out),
              RcInverseKinematicsFailed);
}

TEST_F(InverseKinematicsTest, FullTurnFlagsLetJointsOneAndSixFollowTheReference) {
    struct Case {
        const char* name;
        bool joint1, joint6;
        double q[6], ref[6];
        int joint;  // index checked
        double expected;
    } cases[] = {
        {"joint 6 on", false, true, {0.1, 0.2, 0.3, 0.4, 0.5, -3.0}, {0.1, 0.2, 0.3, 0.4, 0.5, 3.0}, 5,
         3.2831853071795867},
        {"joint 6 off", false, false, {0.1, 0.2, 0.3, 0.4, 0.5, -3.0}, {0.1, 0.2, 0.3, 0.4, 0.5, 3.0}, 5, -3.0},
        {"joint 6 on, other way", false, true, {0.1, 0.2, 0.3, 0.4, 0.5, 3.0}, {0.1, 0.2, 0.3, 0.4, 0.5, -3.0},
         5, 3.0 - 2 * kPi},
        {"joint 1 on", true, false, {-3.0, 0.2, 0.3, 0.4, 0.5, 0.6}, {3.0, 0.2, 0.3, 0.4, 0.5, 0.6}, 0,
         -3.0 + 2 * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ikfunc::joint1Rot360 = c.joint1;
        Ikfunc::joint6Rot360 = c.joint6;
        const SdkWaypoint target = forward(c.q);
        SdkWaypoint out{};
        ASSERT_EQ(RobotUtilService::robotIk(c.ref, target.cartPos, target.orientation, out), 0);
        EXPECT_NEAR(out.jointpos[c.joint], c.expected, 1e-9);
        // Joints 2 to 5 must match q in every case; only the flagged joint moves by a full turn.
        for (int k = 1; k < 5; ++k) EXPECT_NEAR(out.jointpos[k], c.q[k], 1e-9);
    }

    // Without the flag joint 1 never leaves the joint range, whatever the reference.
    Ikfunc::joint1Rot360 = false;
    const double q[6] = {-3.0, 0.2, 0.3, 0.4, 0.5, 0.6};
    const double ref[6] = {3.0, 0.2, 0.3, 0.4, 0.5, 0.6};
    const SdkWaypoint target = forward(q);
    SdkWaypoint out{};
    ASSERT_EQ(RobotUtilService::robotIk(ref, target.cartPos, target.orientation, out), 0);
    // With joint1Rot360 off, −3.0 is not turned to 3.28 toward the 3.0 reference, since 3.28 would
    // exceed kLimit.
    EXPECT_LT(std::fabs(out.jointpos[0]), kLimit);
    EXPECT_LE(distance(forward(out.jointpos).cartPos, target.cartPos), 0.0001);
}

TEST_F(InverseKinematicsTest, FlagSettersLogTheirState) {
    struct Case {
        int (*setter)(bool);
        bool enable;
        const char* text;
        const std::atomic<bool>* flag;
    } cases[] = {
        {&RobotUtilService::setJoint1Rot360, true, "sdk log: enable joint1 360.", &Ikfunc::joint1Rot360},
        {&RobotUtilService::setJoint1Rot360, false, "sdk log: disenable joint1 360.", &Ikfunc::joint1Rot360},
        {&RobotUtilService::setJoint6Rot360, true, "sdk log: enable joint6 360.", &Ikfunc::joint6Rot360},
        {&RobotUtilService::setJoint6Rot360, false, "sdk log: disenable joint6 360.", &Ikfunc::joint6Rot360},
    };
    for (const Case& c : cases) {
        logs.clear();
        // Each setter returns 0, stores the flag and logs exactly one info line with the wording
        // shown, including "disenable".
        EXPECT_EQ(c.setter(c.enable), 0);
        EXPECT_EQ(c.flag->load(), c.enable);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].level, RobotLogInfo);
        EXPECT_EQ(logs[0].text, c.text);
    }
}

TEST_F(InverseKinematicsTest, FilterKeepsOnlySolutionsInsideTheJointLimits) {
    // Joint 6 beyond the limit: the configuration itself is never returned.
    const double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 3.1};
    const SdkWaypoint target = forward(q);
    ::wayPoint_S ikTarget;
    RobotUtilService::MovriWayPointToikFunRoadPint(target, ikTarget);
    double solutions[6][8];
    const int n = Ikfunc::ComputeIk_new(ikTarget, solutions);
    ASSERT_GE(n, 1);
    for (int j = 0; j < n; ++j) {
        double sq[6];
        for (int k = 0; k < 6; ++k) {
            // The table is joint-major: solutions[k][j] is joint k of solution j, with up to 8
            // solutions.
            sq[k] = solutions[k][j];
            EXPECT_LT(std::fabs(sq[k]), kLimit);
        }
        // No returned solution may be the target's own configuration with joint 6 at 3.1.
        EXPECT_GT(std::fabs(sq[5] - 3.1), 0.1);
        EXPECT_LE(distance(forward(sq).cartPos, target.cartPos), 0.0001);
    }
    SdkWaypoint out{};
    ASSERT_EQ(RobotUtilService::robotIk(q, target.cartPos, target.orientation, out), 0);
    // robotIk still succeeds by choosing another configuration within the limit.
    EXPECT_LT(std::fabs(out.jointpos[5]), kLimit);
}

TEST_F(InverseKinematicsTest, TargetsJustBeyondReachUseTheLooserElbowTolerance) {
    // Elbow straight; push the target outwards along the arm.
    const double q[6] = {0.3, 0.4, 0.0, 0.5, 0.6, 0.7};
    const SdkWaypoint stretched = forward(q);
    const double t1 = -q[0], t2 = -q[1];
    // This is the unit direction of the stretched arm, built from joints 1 and 2 with the signs
    // this model uses. Pushing along it moves the target beyond full stretch.
    const double along[3] = {std::cos(t1) * std::sin(t2), -std::sin(t1) * std::sin(t2), std::cos(t2)};
    struct Case {
        double push;
        int expected;
    } cases[] = {{0.0, 0}, {5e-5, 0}, {2e-4, RcInverseKinematicsFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.push);
        SdkWaypoint target = stretched;
        target.cartPos.x += c.push * along[0];
        target.cartPos.y += c.push * along[1];
        target.cartPos.z += c.push * along[2];
        SdkWaypoint out{};
        ASSERT_EQ(RobotUtilService::robotIk(q, target.cartPos, target.orientation, out), c.expected);
        if (c.expected == 0) {
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(out.jointpos[k], q[k], 1e-6);
            EXPECT_LE(distance(forward(out.jointpos).cartPos, target.cartPos), 0.0001);
        }
    }
}

TEST_F(InverseKinematicsTest, ChosenSolutionIsTheNearestOfTheFilteredTable) {
    // The choice, written out plainly over the filtered table: the first
    // solution whose summed joint distance (after any full turn) is smallest.
    std::mt19937_64 generator(77);
    // The generator is seeded, so the 1500 samples are the same on every run.
    std::uniform_real_distribution<double> angle(-3.0, 3.0), nudge(-0.5, 0.5);
    for (int i = 0; i < 1500; ++i) {
        double q[6], ref[6];
        for (int k = 0; k < 6; ++k) {
            q[k] = angle(generator);
            // Every third sample gets an unrelated reference; the others stay within ±0.5 of the
            // true joints.
            ref[k] = i % 3 == 0 ? angle(generator) : q[k] + nudge(generator);
        }
        // The flags cycle with i % 4: neither flag, then joint 1 only, then joint 6 only twice.
        Ikfunc::joint1Rot360 = i % 4 == 1;
        Ikfunc::joint6Rot360 = i % 4 >= 2;
        const SdkWaypoint pose = forward(q);
        ::wayPoint_S target;
        RobotUtilService::MovriWayPointToikFunRoadPint(pose, target);
        for (int k = 0; k < 6; ++k) target.jointpos[k] = ref[k];

        double table[6][8];
        ::wayPoint_S forTable = target;
        // ComputeIk_new gets its own copy, so target reaches ArmIk exactly as built, whatever
        // ComputeIk_new does with its argument.
        const int n = Ikfunc::ComputeIk_new(forTable, table);
        double expected[6] = {};
        double bound = 10000.0;
        for (int j = 0; j < n; ++j) {
            // Elbow-up and elbow-down often tie to within rounding, so the
            // distance is formed exactly as the choice forms it.
            double candidate[6], sum = 0.0;
            for (int k = 0; k < 6; ++k) {
                double value = table[k][j];
                double e = value - ref[k];
                // Worked case: value −3.0 with reference 3.0 gives e = −6 < −π, so value becomes
                // 3.283 and e becomes 0.283. A value already on the reference's side is never
                // turned.
                const bool fullTurn = (k == 0 && Ikfunc::joint1Rot360) || (k == 5 && Ikfunc::joint6Rot360);
                if (fullTurn && e < -kPi && value < 0) {
                    value += 2 * kPi;
                    e += 2 * kPi;
                } else if (fullTurn && e > kPi && value > 0) {
                    value -= 2 * kPi;
                    e -= 2 * kPi;
                }
                candidate[k] = value;
                sum += std::fabs(e);
            }
            // Strict less-than means a later solution with an equal sum never replaces an earlier
            // one.
            if (sum < bound) {
                bound = sum;
                std::copy(candidate, candidate + 6, expected);
            }
        }
        // ArmIk succeeds exactly when the table is non-empty, and it must write the chosen joints
        // bit for bit.
        ASSERT_EQ(Ikfunc::ArmIk(target, ref), n > 0);
        for (int k = 0; k < 6 && n > 0; ++k) ASSERT_EQ(target.jointpos[k], expected[k]) << "sample " << i;
    }
}

TEST_F(InverseKinematicsTest, ExactTieGoesToTheEarlierSolutionOfTheFilteredTable) {
    // The reference lies exactly halfway between the first two solutions of
    // the filtered table, and a rejected solution has changed that table's order.
    const double q[6] = {-0.18, 2.81, -1.97, 0.3, 0.31, 2.02};
    const double ref[6] = {1.045682726904517,  0.83823083191473069, 1.8214832455916685,
                           0.57707980700921802, 0.99383740225534356, -1.5812145535950328};
    const SdkWaypoint pose = forward(q);
    ::wayPoint_S target;
    RobotUtilService::MovriWayPointToikFunRoadPint(pose, target);
    for (int k = 0; k < 6; ++k) target.jointpos[k] = ref[k];
    double table[6][8];
    ::wayPoint_S forTable = target;
    const int n = Ikfunc::ComputeIk_new(forTable, table);
    ASSERT_GE(n, 2);
    // These are plain summed distances with no full-turn adjustment.
    double distance[8];
    for (int j = 0; j < n; ++j) {
        distance[j] = 0.0;
        for (int k = 0; k < 6; ++k) distance[j] += std::fabs(table[k][j] - ref[k]);
    }
    ASSERT_EQ(distance[0], distance[1]) << "the case no longer ties; pick another";
    // Every other solution must be strictly farther, so only the two tied solutions are
    // candidates.
    for (int j = 2; j < n; ++j) ASSERT_GT(distance[j], distance[0]);

    ASSERT_TRUE(Ikfunc::ArmIk(target, ref));
    // ArmIk must pick column 0, the earlier of the two tied solutions.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(target.jointpos[k], table[k][0]) << k;
}

TEST_F(InverseKinematicsTest, IkfuncEntryPointsAgreeOnTheNearestSolution) {
    const double q[6] = {-0.4, 0.9, 1.2, -0.3, 1.1, -2.0};
    const SdkWaypoint pose = forward(q);
    ::wayPoint_S target;
    // The converted target carries pose's joints, which are q.
    RobotUtilService::MovriWayPointToikFunRoadPint(pose, target);

    // ArmIk with a null reference uses the target's own joints.
    ::wayPoint_S viaOwnJoints = target;
    // With a null reference the solve measures against target's own joints, q, so it returns q.
    ASSERT_TRUE(Ikfunc::ArmIk(viaOwnJoints, nullptr));
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(viaOwnJoints.jointpos[k], q[k], 1e-9);

    // ArmIkProtect also hands the joints back through the reference.
    double ref[6] = {-0.39, 0.91, 1.19, -0.31, 1.12, -1.99};
    ::wayPoint_S protectedTarget = target;
    // ArmIkProtect writes its answer into both the target and ref.
    ASSERT_TRUE(Ikfunc::ArmIkProtect(protectedTarget, ref));
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(ref[k], q[k], 1e-9);
        EXPECT_EQ(ref[k], protectedTarget.jointpos[k]);
    }

    double seed[6] = {-0.39, 0.91, 1.19, -0.31, 1.12, -1.99};
    // api_arm_ik uses seed as the reference and writes the answer back into it.
    ASSERT_TRUE(Ikfunc::api_arm_ik(pose.cartPos, target.orientation, seed));
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(seed[k], q[k], 1e-9);

    double untouched[6] = {1, 2, 3, 4, 5, 6};
    // A point 3 away cannot be reached, so the call returns false and leaves the array as it was.
    EXPECT_FALSE(Ikfunc::api_arm_ik({3.0, 0.0, 0.0}, target.orientation, untouched));
    EXPECT_EQ(untouched[2], 3.0);
}

}  // namespace
}  // namespace kintest
