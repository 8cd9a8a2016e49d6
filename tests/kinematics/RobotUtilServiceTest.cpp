// Record initialisers, waypoint conversions, joint strings, and that forward
// and inverse kinematics allocate nothing.

#include <cstdlib>
#include <cstring>
#include <new>

#include "KinematicsTestSupport.h"

// Counts operator new on the calling thread while a test asks for it.
namespace {
// Being thread_local, this flag and the count below see only allocations made on the thread that
// sets the flag. Allocations by other threads running at the same time cannot break the
// zero-allocation check.
thread_local bool t_countAllocations = false;
thread_local long t_allocations = 0;

// All four replaced operator new forms share this function. A zero-byte request is raised to one
// byte so that malloc returns a real pointer. A null from malloc therefore always means failure,
// and it throws bad_alloc as the throwing forms must.
void* countedAllocate(std::size_t size) {
    if (t_countAllocations) ++t_allocations;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
// The nothrow forms reuse the throwing path and turn bad_alloc into nullptr, so they are counted
// exactly like the throwing forms.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
// Every replaced new takes its memory from malloc, so every delete form, sized and nothrow
// included, releases it with free to match.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kintest {
namespace {

class RobotUtilServiceTest : public KinematicsFixture {
protected:
    // Fills every byte with a non-zero pattern. A field that an initialiser forgets keeps that
    // pattern and fails its expectation, instead of passing by chance on memory that happened to
    // be zero.
    template <typename T>
    static void scribble(T& record) {
        std::memset(static_cast<void*>(&record), 0x5a, sizeof(record));
    }
    // The comparisons are exact: the initialisers must store these literal values, so no tolerance
    // is allowed.
    static void expectIdentity(const SdkOri& q) {
        EXPECT_EQ(q.w, 1.0);
        EXPECT_EQ(q.x, 0.0);
        EXPECT_EQ(q.y, 0.0);
        EXPECT_EQ(q.z, 0.0);
    }
    static void expectZero(const SdkPos& p) {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(p.z, 0.0);
    }
};

TEST_F(RobotUtilServiceTest, InitialisersOverwriteEveryField) {
    SdkPos pos;
    scribble(pos);
    RobotUtilService::initPosDataType(pos);
    expectZero(pos);

    SdkOri ori;
    scribble(ori);
    RobotUtilService::initOriDataType(ori);
    expectIdentity(ori);
    // Scribbled again so that initOrientation is checked on its own, not on what initOriDataType
    // left behind.
    scribble(ori);
    RobotUtilService::initOrientation(ori);
    expectIdentity(ori);

    movri_robot_namespace::MoveRelative relative;
    scribble(relative);
    RobotUtilService::initMoveRelativeDataType(relative);
    EXPECT_FALSE(relative.ena);
    for (float v : relative.relativePosition) EXPECT_EQ(v, 0.0f);
    expectIdentity(relative.relativeOri);

    movri_robot_namespace::ToolInEndDesc tool;
    scribble(tool);
    RobotUtilService::initToolInEndDescDataType(tool);
    expectZero(tool.toolInEndPosition);
    expectIdentity(tool.toolInEndOrientation);

    movri_robot_namespace::ToolInertia inertia;
    scribble(inertia);
    RobotUtilService::initToolInertiaDataType(inertia);
    for (double v : {inertia.xx, inertia.xy, inertia.xz, inertia.yy, inertia.yz, inertia.zz}) EXPECT_EQ(v, 0.0);

    movri_robot_namespace::ToolDynamicsParam dynamics;
    scribble(dynamics);
    RobotUtilService::initToolDynamicsParamDataType(dynamics);
    // Of the nested inertia, only xx and zz are sampled, next to the four scalar fields.
    for (double v : {dynamics.positionX, dynamics.positionY, dynamics.positionZ, dynamics.payload,
                     dynamics.toolInertia.xx, dynamics.toolInertia.zz}) {
        EXPECT_EQ(v, 0.0);
    }

    movri_robot_namespace::CoordCalibrateByJointAngleAndTool frame;
    scribble(frame);
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(frame);
    EXPECT_EQ(frame.coordType, 0);
    EXPECT_EQ(frame.methods, 0);
    // Every joint value of every calibration entry must be zero.
    for (const auto& joints : frame.jointPara)
        for (double v : joints.jointPos) EXPECT_EQ(v, 0.0);
    expectZero(frame.toolDesc.toolInEndPosition);
    expectIdentity(frame.toolDesc.toolInEndOrientation);
}

// With the default model, all-zero joints must give y = -0.2155, z = 0.985 and orientation w = x =
// sqrt(0.5).
TEST_F(RobotUtilServiceTest, InitialWaypointIsTheZeroPoseOfTheCurrentModel) {
    SdkWaypoint wp;
    scribble(wp);
    RobotUtilService::initWayPointDataType(wp);
    for (double v : wp.jointpos) EXPECT_EQ(v, 0.0);
    EXPECT_NEAR(wp.cartPos.x, 0.0, 1e-15);
    EXPECT_NEAR(wp.cartPos.y, -0.2155, 1e-15);
    EXPECT_NEAR(wp.cartPos.z, 0.985, 1e-15);
    EXPECT_NEAR(wp.orientation.w, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(wp.orientation.x, std::sqrt(0.5), 1e-15);

    // After the model changes, the same zero joints must give the sums written below: y = -0.2998
    // and z = 1.7955. This shows that initWayPointDataType reads the model in force rather than
    // fixed numbers.
    Ikfunc::SetDhParaLen(movri_robot_type_9);
    RobotUtilService::initWayPointDataType(wp);
    EXPECT_NEAR(wp.cartPos.y, -(0.1935 + 0.1063), 1e-15);
    EXPECT_NEAR(wp.cartPos.z, 0.1955 + 0.753 + 0.72 + 0.127, 1e-15);
}

// Separators may be commas, spaces or semicolons, and exponents are read. Parsing stops at the
// first token that is not a number: "0.1,0.2,x,..." keeps 0.1 and 0.2 and zeroes the rest. Values
// past the sixth are ignored, and empty or non-numeric text gives all zeros.
TEST_F(RobotUtilServiceTest, JointStringsGiveJointsAndTheirPose) {
    struct Case {
        const char* text;
        double joints[6];
    } cases[] = {
        {"0.1,0.2,0.3,0.4,0.5,0.6", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
        {"-1 2 -3e-1 4 0.5 -0.6", {-1, 2, -0.3, 4, 0.5, -0.6}},
        {"0.1, 0.2; 0.3", {0.1, 0.2, 0.3, 0, 0, 0}},
        {"0.1,0.2,x,0.4,0.5,0.6", {0.1, 0.2, 0, 0, 0, 0}},
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6}},
        {"", {0, 0, 0, 0, 0, 0}},
        {"abc", {0, 0, 0, 0, 0, 0}},
        {"0.7", {0.7, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SdkWaypoint wp;
        scribble(wp);
        // The call reports success for every case, even for empty or unparsable text.
        EXPECT_TRUE(RobotUtilService::jointStringToWaypoint(c.text, wp));
        for (int k = 0; k < 6; ++k) EXPECT_EQ(wp.jointpos[k], c.joints[k]) << k;
        // The pose must equal forward kinematics of the joints the string gave. Position x and z
        // and orientation w and y are compared exactly.
        SdkWaypoint expected;
        ASSERT_EQ(RobotUtilService::robotFk(c.joints, 6, expected), 0);
        EXPECT_EQ(wp.cartPos.x, expected.cartPos.x);
        EXPECT_EQ(wp.cartPos.z, expected.cartPos.z);
        EXPECT_EQ(wp.orientation.w, expected.orientation.w);
        EXPECT_EQ(wp.orientation.y, expected.orientation.y);
    }
}

TEST_F(RobotUtilServiceTest, WaypointFormsConvertWithAllThirteenValues) {
    // The braces fill, in order, the position (3 values), the orientation (4 values) and the
    // joints (6 values): thirteen distinct numbers, so a shifted or swapped field shows up.
    SdkWaypoint sdk{{1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11, 12, 13}};
    ::wayPoint_S ik;
    std::memset(static_cast<void*>(&ik), 0x5a, sizeof(ik));
    RobotUtilService::MovriWayPointToikFunRoadPint(sdk, ik);
    SdkWaypoint back;
    scribble(back);
    RobotUtilService::ikFunRoadPintToMovriWayPoint(ik, back);
    // A byte comparison requires all thirteen values to survive both conversions unchanged.
    EXPECT_EQ(std::memcmp(&back, &sdk, sizeof(sdk)), 0);
    // Spot checks on the intermediate record: the fourth orientation value and the last joint
    // landed where they belong.
    EXPECT_EQ(ik.orientation.z, 7.0);
    EXPECT_EQ(ik.jointpos[5], 13.0);

    // Pose records take the first seven values and leave the joints alone.
    ::wayPoint_S waypoints[2] = {ik, ik};
    waypoints[1].cartPos.x = -1.0;
    Pose_S poses[2] = {};
    // A count of 0 converts nothing, so poses[0] keeps its zero value.
    Ikfunc::waypoint2Pose(poses, waypoints, 0);
    EXPECT_EQ(poses[0].position.x, 0.0);
    // A count of 2 converts both entries: x = 1 from ik, -1 from the edited copy, and w = 4 from
    // the orientation.
    Ikfunc::waypoint2Pose(poses, waypoints, 2);
    EXPECT_EQ(poses[0].position.x, 1.0);
    EXPECT_EQ(poses[1].position.x, -1.0);
    EXPECT_EQ(poses[1].orientation.w, 4.0);
    poses[0].orientation.y = 0.25;
    ::wayPoint_S target[1] = {ik};
    // A negative count converts nothing, so the target keeps ik's orientation.y of 6 rather than
    // the 0.25 just set.
    Ikfunc::pose2Waypoint(target, poses, -1);
    EXPECT_EQ(target[0].orientation.y, 6.0);
    // With a count of 1, the pose fields are copied in, but jointpos[0] stays at ik's value of 8.
    Ikfunc::pose2Waypoint(target, poses, 1);
    EXPECT_EQ(target[0].orientation.y, 0.25);
    EXPECT_EQ(target[0].jointpos[0], 8.0);
}

TEST_F(RobotUtilServiceTest, ForwardAndInverseKinematicsAllocateNothing) {
    // The log callback is cleared so that no test callback runs inside the counted section.
    RobotLogPrint::createInstance()->registerRobotLogPrintCallback(nullptr, nullptr);
    const auto samples = randomJointVectors(99, 200, 3.0);
    // The targets and their vector are built before counting starts, so those allocations are not
    // charged to the kinematics calls.
    std::vector<SdkWaypoint> targets(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) RobotUtilService::robotFk(samples[i].data(), 6, targets[i]);

    t_allocations = 0;
    t_countAllocations = true;
    int failures = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SdkWaypoint fk, ik;
        failures += RobotUtilService::robotFk(samples[i].data(), 6, fk) != 0;
        // Each target is forward kinematics of its own seed joints, so inverse kinematics has a
        // known solution. Every nonzero return counts as a failure.
        failures += RobotUtilService::robotIk(samples[i].data(), targets[i].cartPos, targets[i].orientation, ik) != 0;
    }
    t_countAllocations = false;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(t_allocations, 0);

    // The counter does see allocations.
    t_countAllocations = true;
    std::vector<SdkWaypoint> all;
    // The overload that fills a vector has to grow it, so a positive count proves the replaced
    // operator new is really in use. Without this check, the zero above could mean the counter was
    // never reached.
    RobotUtilService::robotIk(targets[0].cartPos, targets[0].orientation, all);
    t_countAllocations = false;
    EXPECT_GT(t_allocations, 0);
}

}  // namespace
}  // namespace kintest
