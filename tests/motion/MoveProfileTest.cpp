// The shared move profile: defaults, setter limits, the waypoint list and the
// assembly of a move's profile from the shared state or an explicit profile.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "verivovarov7/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace motion_test {
namespace {

// Exercises RobotMoveService's process-wide move profile through its static setters and getters. A
// global environment records the shared state before and after the first construction, and a
// fixture resets the state around every other test. Table-driven tests cover each setter's
// accepted range, the waypoint list's capacity and order, and how
// getCurrentMoveProfileRemoveOffset builds a RobotMoveProfile for each mode and track.
// modifyOffsetProfileByWaypointAndGlobalOffset and MoveProfileConvert are checked for offsets in
// base and user frames, and MoveProfileConvert for how an explicit MoveProfile_t overrides the
// shared settings.
constexpr double kDefaultJoint = 0.4363323129985824;
constexpr double kDefaultAngle = 1.7453292519943295;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the getters report before and right after the first construction.
struct ProfileReadback {
    JointVelcAccParam jointAcc{};
    JointVelcAccParam jointVelc{};
    // The -1 starting values differ from every value a getter is expected to report, so a getter
    // that writes nothing fails the comparison.
    double lineAcc = -1, lineVelc = -1, angleAcc = -1, angleVelc = -1, jerk = -1, cycle = -1;
    float blend = -1;
    int loops = -1;
    ToolInEndDesc tool{};
    // 99 is not a size the tests expect, so a missed getWayPointVector call is noticed.
    size_t waypoints = 99;
};

// Uses only static getters, so it can read the shared state before any service exists.
ProfileReadback readProfile() {
    ProfileReadback r;
    RobotMoveService::getMoveJointMaxAcc(r.jointAcc);
    RobotMoveService::getMoveJointMaxVelc(r.jointVelc);
    RobotMoveService::getMoveEndMaxLineAcc(r.lineAcc);
    RobotMoveService::getMoveEndMaxLineVelc(r.lineVelc);
    RobotMoveService::getMoveEndMaxAngleAcc(r.angleAcc);
    RobotMoveService::getMoveEndMaxAngleVelc(r.angleVelc);
    RobotMoveService::getJerkAccRatio(r.jerk);
    r.cycle = RobotMoveService::getTrackPlaybackCycle();
    r.blend = RobotMoveService::getBlendRadius();
    r.loops = RobotMoveService::getCircularLoopTimes();
    RobotMoveService::getMoveProfileToolParam(r.tool);
    std::vector<wayPoint_S> list;
    RobotMoveService::getWayPointVector(list);
    r.waypoints = list.size();
    return r;
}

// Both are filled once, by FirstConstructionEnvironment::SetUp, before any test runs.
ProfileReadback g_atLoad;
ProfileReadback g_afterFirstConstruction;

// Runs before any test, so it sees the process's untouched shared state.
class FirstConstructionEnvironment : public ::testing::Environment {
public:
    // The order matters: reading, constructing, then reading again isolates what the first
    // construction changes. The service object is destroyed at the end of SetUp, but the shared
    // values it set remain.
    void SetUp() override {
        g_atLoad = readProfile();
        RobotMoveService first(nullptr);
        g_afterFirstConstruction = readProfile();
    }
};

// Registering during static initialisation makes the environment run before the first test. Google
// Test takes ownership of the object, and the pointer itself is never read.
[[maybe_unused]] ::testing::Environment* const g_firstConstruction =
    ::testing::AddGlobalTestEnvironment(new FirstConstructionEnvironment);

class MoveProfileTest : public ::testing::Test {
protected:
    void SetUp() override { resetSharedProfile(); }
    void TearDown() override { resetSharedProfile(); }

    // initMoveProfile leaves the jerk ratio and the tool unchanged, so those two are reset
    // explicitly. Running the reset in both SetUp and TearDown keeps one test's settings from
    // reaching the next.
    static void resetSharedProfile() {
        RobotMoveService::initMoveProfile();
        RobotMoveService::setJerkAccRatio(0.5);
        RobotMoveService::setMoveProfileToolParamIsNone();
    }

    // Later constructions leave the shared profile as it is, so this member does not undo the
    // reset in SetUp.
    RobotMoveService service{nullptr};
};

JointVelcAccParam allJoints(double value) {
    JointVelcAccParam p;
    // The loop writes all six entries, so the profile can be left uninitialised.
    for (double& v : p.jointPara) v = value;
    return p;
}

// At load the joint limits are still zero and the blend radius is 0, yet the jerk ratio is already
// 0.5. The first construction supplies every other default, leaves the list empty and sets the
// tool to an identity orientation with no offset.
TEST(MoveProfileLifecycle, FirstConstructionInitialisesTheSharedProfile) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g_atLoad.jointAcc.jointPara[i], 0.0);
        EXPECT_EQ(g_afterFirstConstruction.jointAcc.jointPara[i], kDefaultJoint);
        EXPECT_EQ(g_afterFirstConstruction.jointVelc.jointPara[i], kDefaultJoint);
    }
    EXPECT_EQ(g_atLoad.jerk, 0.5);
    EXPECT_EQ(g_atLoad.blend, 0.0f);
    EXPECT_EQ(g_afterFirstConstruction.lineAcc, 0.03);
    EXPECT_EQ(g_afterFirstConstruction.lineVelc, 0.03);
    EXPECT_EQ(g_afterFirstConstruction.angleAcc, kDefaultAngle);
    EXPECT_EQ(g_afterFirstConstruction.angleVelc, kDefaultAngle);
    EXPECT_EQ(g_afterFirstConstruction.blend, 0.02f);
    EXPECT_EQ(g_afterFirstConstruction.cycle, 0.1);
    EXPECT_EQ(g_afterFirstConstruction.jerk, 0.5);
    EXPECT_EQ(g_afterFirstConstruction.loops, 0);
    EXPECT_EQ(g_afterFirstConstruction.waypoints, 0u);
    EXPECT_EQ(g_afterFirstConstruction.tool.toolInEndOrientation.w, 1.0);
    EXPECT_EQ(g_afterFirstConstruction.tool.toolInEndPosition.z, 0.0);
}

// A second construction keeps a blend radius set earlier. initMoveProfile then restores the blend
// radius (0.02) and the line velocity (0.03) but keeps the jerk ratio 0.25 and the tool.
TEST_F(MoveProfileTest, LaterConstructionKeepsAndInitKeepsToolAndJerk) {
    ASSERT_EQ(RobotMoveService::setBlendRadius(0.04f), 0);
    RobotMoveService second(nullptr);
    EXPECT_EQ(RobotMoveService::getBlendRadius(), 0.04f);

    const ToolInEndDesc tool{Pos{0.0, 0.0, 0.1}, Ori{0.0, 1.0, 0.0, 0.0}};
    RobotMoveService::setMoveProfileToolParam(tool);
    RobotMoveService::setJerkAccRatio(0.25);
    RobotMoveService::setMoveEndMaxLineVelc(1.0);
    RobotMoveService::initMoveProfile();

    const ProfileReadback r = readProfile();
    EXPECT_EQ(r.blend, 0.02f);
    EXPECT_EQ(r.lineVelc, 0.03);
    EXPECT_EQ(r.jerk, 0.25);
    EXPECT_EQ(r.tool.toolInEndPosition.z, 0.1);
    EXPECT_EQ(r.tool.toolInEndOrientation.x, 1.0);
}

struct LimitCase {
    const char* setting;
    double value;
    int expected;
};

// Each setting's setter (taking a double) and the value read back.
struct Setting {
    std::function<int(double)> set;
    std::function<double()> get;
};

// The joint settings write one value to all six joints and read back only joint 5. Any name that
// matches none of the checks falls through to the blend radius, which is narrowed to float on the
// way in and widened on the way out.
Setting settingByName(const std::string& name) {
    if (name == "jointAcc")
        return {[](double v) { return RobotMoveService::setMoveJointMaxAcc(allJoints(v)); },
                [] { JointVelcAccParam p; RobotMoveService::getMoveJointMaxAcc(p); return p.jointPara[5]; }};
    if (name == "jointVelc")
        return {[](double v) { return RobotMoveService::setMoveJointMaxVelc(allJoints(v)); },
                [] { JointVelcAccParam p; RobotMoveService::getMoveJointMaxVelc(p); return p.jointPara[5]; }};
    if (name == "lineAcc")
        return {RobotMoveService::setMoveEndMaxLineAcc,
                [] { double v; RobotMoveService::getMoveEndMaxLineAcc(v); return v; }};
    if (name == "lineVelc")
        return {RobotMoveService::setMoveEndMaxLineVelc,
                [] { double v; RobotMoveService::getMoveEndMaxLineVelc(v); return v; }};
    if (name == "angleAcc")
        return {RobotMoveService::setMoveEndMaxAngleAcc,
                [] { double v; RobotMoveService::getMoveEndMaxAngleAcc(v); return v; }};
    if (name == "angleVelc")
        return {RobotMoveService::setMoveEndMaxAngleVelc,
                [] { double v; RobotMoveService::getMoveEndMaxAngleVelc(v); return v; }};
    if (name == "jerk")
        return {RobotMoveService::setJerkAccRatio, [] { double v; RobotMoveService::getJerkAccRatio(v); return v; }};
    return {[](double v) { return RobotMoveService::setBlendRadius(static_cast<float>(v)); },
            [] { return static_cast<double>(RobotMoveService::getBlendRadius()); }};
}

TEST_F(MoveProfileTest, SettersAcceptExactlyTheirRange) {
    // Each range is bracketed by the largest accepted value and the next rejected one. Zero and
    // NaN are rejected everywhere, except that the jerk ratio accepts both ends, 0.0 and 1.0.
    // Every rejection returns 10002.
    const LimitCase cases[] = {
        {"jointAcc", 167.55178272438084, 0},  {"jointAcc", 167.5517827243809, 10002},
        {"jointAcc", 1e-12, 0},               {"jointAcc", 0.0, 10002},
        {"jointAcc", -1.0, 10002},            {"jointAcc", kNaN, 10002},
        {"jointVelc", 8.726820792896847, 0},  {"jointVelc", 8.73, 10002},
        {"jointVelc", 0.0, 10002},            {"jointVelc", kNaN, 10002},
        {"lineAcc", 80.01, 0},                {"lineAcc", 80.02, 10002},
        {"lineAcc", 0.0, 10002},              {"lineAcc", kNaN, 10002},
        {"lineVelc", 5.01, 0},                {"lineVelc", 5.02, 10002},
        {"lineVelc", 0.0, 10002},             {"lineVelc", -0.1, 10002},
        {"lineVelc", kNaN, 10002},            {"angleAcc", 3.141767186514992, 0},
        {"angleAcc", 3.1418, 10002},          {"angleAcc", 0.0, 10002},
        {"angleAcc", kNaN, 10002},            {"angleVelc", 3.141767186514992, 0},
        {"angleVelc", 3.1418, 10002},         {"angleVelc", 0.0, 10002},
        {"angleVelc", kNaN, 10002},           {"jerk", 0.0, 0},
        {"jerk", 1.0, 0},                     {"jerk", 1.00001, 10002},
        {"jerk", -0.1, 10002},                {"jerk", kNaN, 10002},
        {"blend", 0.05, 0},                   {"blend", static_cast<float>(0.0501), 0},
        {"blend", 0.0502, 10002},             {"blend", 0.0, 10002},
        {"blend", -0.01, 10002},              {"blend", kNaN, 10002},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.value));
        // Resetting per case makes `before` the default rather than a value stored by an earlier
        // case.
        resetSharedProfile();
        const Setting setting = settingByName(c.setting);
        const double before = setting.get();
        EXPECT_EQ(setting.set(c.value), c.expected);
        // A rejected value must leave the stored one unchanged. An accepted blend radius is
        // compared as a float because the getter returns float: for 0.05, the stored value is
        // 0.05f, which differs from the double 0.05.
        const double expectedStored =
            c.expected != 0 ? before
                            : (std::string(c.setting) == "blend" ? static_cast<float>(c.value) : c.value);
        EXPECT_EQ(setting.get(), expectedStored);
    }
}

TEST_F(MoveProfileTest, JointLimitsAreAllOrNothing) {
    LogCapture log;
    JointVelcAccParam acc = allJoints(1.0);
    // Joints 3 and 4 are invalid and the rest are valid, so a setter that stored joints up to the
    // first bad one would leave partial changes behind.
    acc.jointPara[3] = 0.0;
    acc.jointPara[4] = -2.0;
    EXPECT_EQ(RobotMoveService::setMoveJointMaxAcc(acc), 10002);
    JointVelcAccParam velc = allJoints(1.0);
    velc.jointPara[0] = kNaN;
    EXPECT_EQ(RobotMoveService::setMoveJointMaxVelc(velc), 10002);

    JointVelcAccParam stored;
    RobotMoveService::getMoveJointMaxAcc(stored);
    for (double v : stored.jointPara) EXPECT_EQ(v, kDefaultJoint);
    RobotMoveService::getMoveJointMaxVelc(stored);
    for (double v : stored.jointPara) EXPECT_EQ(v, kDefaultJoint);
    // Only one log line is expected, at level 3, naming the zero at joint 3. Joint 4's -2.0 and
    // the NaN velocity are rejected without a line.
    EXPECT_EQ(log.lines(), (std::vector<LogCapture::Line>{{3, "user moveMaxAcc=0.000000"}}));
}

// The loop count and playback cycle have no range check, so negative values are stored and read
// back as given.
TEST_F(MoveProfileTest, UncheckedSettingsAreStoredAsGiven) {
    EXPECT_EQ(RobotMoveService::setCircularLoopTimes(-5), 0);
    EXPECT_EQ(RobotMoveService::getCircularLoopTimes(), -5);
    EXPECT_EQ(RobotMoveService::setTrackPlaybackCycle(-3.5), 0);
    EXPECT_EQ(RobotMoveService::getTrackPlaybackCycle(), -3.5);
}

TEST_F(MoveProfileTest, WaypointListHolds24000AndKeepsOrder) {
    wayPoint_S wp{};
    for (int i = 0; i < 24000; ++i) {
        wp.jointpos[0] = i;
        // Each waypoint carries its index in joint 0, so the order can be checked at both ends.
        ASSERT_EQ(RobotMoveService::addWayPoint(wp), 0) << i;
    }
    wp.jointpos[0] = -1;
    // The 24001st waypoint is refused with 10022 and is not stored; the size check below stays at
    // 24000.
    EXPECT_EQ(RobotMoveService::addWayPoint(wp), 10022);

    // Starting with three entries shows that getWayPointVector replaces the vector's contents
    // rather than appending to them.
    std::vector<wayPoint_S> list(3);
    RobotMoveService::getWayPointVector(list);
    ASSERT_EQ(list.size(), 24000u);
    EXPECT_EQ(list.front().jointpos[0], 0.0);
    EXPECT_EQ(list.back().jointpos[0], 23999.0);

    RobotMoveService::clearWayPointVector();
    RobotMoveService::getWayPointVector(list);
    EXPECT_TRUE(list.empty());
}

// Distinctive shared values so each assembled field shows where it came from.
void setDistinctiveProfile() {
    // Each value appears in only one setting, so every assembled field shows where it came from:
    // 0.5 to 0.8 for the line and angle limits, 1 to 6 and 10 to 15 for the joint limits.
    RobotMoveService::setBlendRadius(0.03f);
    RobotMoveService::setCircularLoopTimes(7);
    RobotMoveService::setTrackPlaybackCycle(0.25);
    RobotMoveService::setMoveEndMaxLineVelc(0.5);
    RobotMoveService::setMoveEndMaxLineAcc(0.6);
    RobotMoveService::setMoveEndMaxAngleVelc(0.7);
    RobotMoveService::setMoveEndMaxAngleAcc(0.8);
    JointVelcAccParam velc, acc;
    for (int i = 0; i < 6; ++i) {
        velc.jointPara[i] = 1.0 + i;
        acc.jointPara[i] = 10.0 + i;
    }
    RobotMoveService::setMoveJointMaxVelc(velc);
    RobotMoveService::setMoveJointMaxAcc(acc);
    RobotMoveService::setJerkAccRatio(0.3);
    RobotMoveService::setEnableIterIk(true);
    RobotMoveService::setMoveProfileToolParam(ToolInEndDesc{Pos{0.01, 0.02, 0.03}, Ori{0.0, 1.0, 0.0, 0.0}});
}

enum class Arrival { None, Distance, Time, Blend };
enum class Limits { Joint, Cartesian };

struct AssemblyCase {
    move_mode mode;
    int track;
    Arrival arrival;
    int expectedSubMode;
    float expectedBlend;
    int expectedLoops;
    Limits limits;
};

TEST_F(MoveProfileTest, AssembledProfileForEachModeAndTrack) {
    // Without a track, only an arrival-ahead mode raises the sub-mode from 0 to 1. For MODEP the
    // track picks the sub-mode. Tracks 11 to 14 and 101 map to sub-mode 2 and override the blend
    // radius and loop count with the values in the table. JOINT_UBSPLINEINTP's blend of 0.25
    // equals the playback cycle set in setDistinctiveProfile, not the shared blend radius of 0.03.
    const AssemblyCase cases[] = {
        {MODEJ, NO_TRACK, Arrival::None, 0, 0.03f, 7, Limits::Joint},
        {MODEL, NO_TRACK, Arrival::None, 0, 0.03f, 7, Limits::Cartesian},
        {NO_MOVEMODE, NO_TRACK, Arrival::None, 0, 0.03f, 7, Limits::Joint},
        {MODEJ, NO_TRACK, Arrival::Distance, 1, 0.03f, 7, Limits::Joint},
        {MODEL, NO_TRACK, Arrival::Time, 1, 0.03f, 7, Limits::Cartesian},
        {MODEL, CARTESIAN_MOVEP, Arrival::Blend, 3, 0.03f, 7, Limits::Cartesian},
        {MODEP, CARTESIAN_MOVEP, Arrival::Time, 3, 0.03f, 7, Limits::Cartesian},
        {MODEP, TRACKING, Arrival::None, 1, 0.03f, 7, Limits::Joint},
        {MODEP, ARC_CIR, Arrival::None, 2, 0.03f, 7, Limits::Cartesian},
        {MODEP, CARTESIAN_CUBICSPLINE, Arrival::None, 4, 0.03f, 7, Limits::Cartesian},
        {MODEP, CARTESIAN_UBSPLINEINTP, Arrival::None, 5, 0.03f, 7, Limits::Cartesian},
        {MODEP, CARTESIAN_GNUBSPLINEINTP, Arrival::None, 6, 0.03f, 7, Limits::Joint},
        {MODEP, CARTESIAN_LOOKAHEAD, Arrival::None, 7, 0.03f, 7, Limits::Joint},
        {MODEP, JIONT_CUBICSPLINE, Arrival::None, 8, 0.03f, 7, Limits::Joint},
        {MODEP, JOINT_UBSPLINEINTP, Arrival::None, 9, 0.25f, 7, Limits::Joint},
        {MODEP, JOINT_GNUBSPLINEINTP, Arrival::None, 10, 0.03f, 7, Limits::Joint},
        {MODEP, 11, Arrival::None, 2, 1.0f, 0, Limits::Cartesian},
        {MODEP, 12, Arrival::None, 2, 1.0f, 7, Limits::Cartesian},
        {MODEP, 13, Arrival::None, 2, -1.0f, 0, Limits::Cartesian},
        {MODEP, 14, Arrival::None, 2, -1.0f, 1, Limits::Cartesian},
        {MODEP, 101, Arrival::None, 2, -1.0f, 1, Limits::Cartesian},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " track " + std::to_string(c.track) + " arrival " +
                     std::to_string(static_cast<int>(c.arrival)));
        resetSharedProfile();
        setDistinctiveProfile();
        switch (c.arrival) {
            case Arrival::None: RobotMoveService::setNoArrivalAhead(); break;
            case Arrival::Distance: RobotMoveService::setArrivalAheadDistanceMode(0.004); break;
            case Arrival::Time: RobotMoveService::setArrivalAheadTimeMode(0.004); break;
            case Arrival::Blend: RobotMoveService::setArrivalAheadBlendDistanceMode(0.004); break;
        }
        RobotMoveProfile p;
        // ROT_X is passed as the teach mode and must come back unchanged in every row.
        RobotMoveService::getCurrentMoveProfileRemoveOffset(c.mode, static_cast<move_track>(c.track), ROT_X, p);

        EXPECT_EQ(p.moveMode, c.mode);
        EXPECT_EQ(p.subMoveMode, c.expectedSubMode);
        EXPECT_EQ(p.teachMode, ROT_X);
        EXPECT_EQ(p.blendRadius, c.expectedBlend);
        EXPECT_EQ(p.circularLoopTimes, c.expectedLoops);
        // Every row expects the shared iterative-IK flag and the shared tool to be carried into
        // the profile, whatever the mode or track.
        EXPECT_TRUE(p.enableIterIk);
        EXPECT_TRUE(p.toolTrack);
        EXPECT_EQ(p.toolInEndPosition.z, 0.03);
        EXPECT_EQ(p.toolInEndOrientation.x, 1.0);
        EXPECT_EQ(p.arrivalAhead.arrivalAheadStat, static_cast<int>(c.arrival));
        EXPECT_EQ(p.arrivalAhead.arrivalAheadThr, c.arrival == Arrival::None ? 0.0 : 0.004);
        EXPECT_EQ(p.jerkAccRatio, 0.3);
        // The reset leaves the offset disabled, so the assembled offset is off and its orientation
        // is the identity.
        EXPECT_FALSE(p.relativeMove.ena);
        EXPECT_EQ(p.relativeMove.relativeOri.w, 1.0);
        // With Cartesian limits, slot 0 holds the line limit and slot 1 the angle limit, and slots
        // 2 to 5 hold kDefaultJoint rather than the shared joint limits. With joint limits, all
        // six slots hold the shared joint limits.
        if (c.limits == Limits::Cartesian) {
            const double velc[6] = {0.5, 0.7, kDefaultJoint, kDefaultJoint, kDefaultJoint, kDefaultJoint};
            const double acc[6] = {0.6, 0.8, kDefaultJoint, kDefaultJoint, kDefaultJoint, kDefaultJoint};
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(p.maxVelc.jointPara[i], velc[i]) << i;
                EXPECT_EQ(p.maxAcc.jointPara[i], acc[i]) << i;
            }
        } else {
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(p.maxVelc.jointPara[i], 1.0 + i) << i;
                EXPECT_EQ(p.maxAcc.jointPara[i], 10.0 + i) << i;
            }
        }
    }
}

// MODEJ counts as joint-type even with ARC_CIR, and so does NO_MOVEMODE; for MODEP the answer
// depends only on the track number.
TEST(MoveProfileTrackKind, JointTypeTracks) {
    EXPECT_FALSE(RobotMoveService::checkIsJointTypeTrack(MODEL, NO_TRACK));
    EXPECT_TRUE(RobotMoveService::checkIsJointTypeTrack(MODEJ, ARC_CIR));
    EXPECT_TRUE(RobotMoveService::checkIsJointTypeTrack(NO_MOVEMODE, NO_TRACK));
    for (int track : {2, 3, 4, 5, 101}) {
        EXPECT_FALSE(RobotMoveService::checkIsJointTypeTrack(MODEP, static_cast<move_track>(track))) << track;
    }
    for (int track : {0, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        EXPECT_TRUE(RobotMoveService::checkIsJointTypeTrack(MODEP, static_cast<move_track>(track))) << track;
    }
}

// The orientation is given as w, x, y, z, as the checks on .w and .x elsewhere show; the default
// is the identity.
MoveRelative offsetOf(bool enable, float x, float y, float z, Ori ori = Ori{1.0, 0.0, 0.0, 0.0}) {
    MoveRelative offset{};
    offset.ena = enable;
    offset.relativePosition[0] = x;
    offset.relativePosition[1] = y;
    offset.relativePosition[2] = z;
    offset.relativeOri = ori;
    return offset;
}

// In the base frame an enabled offset reaches the profile unchanged, whatever the waypoint's
// Cartesian position.
TEST_F(MoveProfileTest, BaseFrameOffsetTravelsUnchangedAtAnyWaypoint) {
    const Ori rot{0.7071067811865476, 0.0, 0.0, 0.7071067811865476};
    RobotMoveService::setMoveProfileRelativeParam(offsetOf(true, 0.1f, -0.2f, 0.3f, rot));
    wayPoint_S anywhere{};
    anywhere.cartPos = Pos{5.0, 6.0, 7.0};
    RobotMoveProfile p;
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEL, NO_TRACK, NO_TEACH, p);
    ASSERT_EQ(RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(anywhere, p), 0);
    EXPECT_TRUE(p.relativeMove.ena);
    EXPECT_EQ(p.relativeMove.relativePosition[0], 0.1f);
    EXPECT_EQ(p.relativeMove.relativePosition[1], -0.2f);
    EXPECT_EQ(p.relativeMove.relativePosition[2], 0.3f);
    EXPECT_EQ(p.relativeMove.relativeOri.z, rot.z);

    // When the offset is disabled, its position and rotation are not carried over: the profile
    // gets a zero position and the identity orientation.
    RobotMoveService::setMoveProfileRelativeParam(offsetOf(false, 0.1f, -0.2f, 0.3f, rot));
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEL, NO_TRACK, NO_TEACH, p);
    ASSERT_EQ(RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(anywhere, p), 0);
    EXPECT_FALSE(p.relativeMove.ena);
    EXPECT_EQ(p.relativeMove.relativePosition[0], 0.0f);
    EXPECT_EQ(p.relativeMove.relativeOri.w, 1.0);
    EXPECT_EQ(p.relativeMove.relativeOri.z, 0.0);
}

TEST_F(MoveProfileTest, UserFrameOffsetIsTurnedIntoBaseAxes) {
    // User x axis along base y, user y along base -x.
    const CoordCalibrateByJointAngleAndTool frame = motion_test::userFrameRotatedAboutZ();
    // Worked example: user x maps to base y, so the offset (0.1, 0, 0.05) becomes (0, 0.1, 0.05),
    // and the orientation stays the identity.
    RobotMoveService::setMoveProfileRelativeParam(offsetOf(true, 0.1f, 0.0f, 0.05f), frame);
    wayPoint_S waypoint{};
    RobotMoveProfile p;
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEJ, NO_TRACK, NO_TEACH, p);
    ASSERT_EQ(RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(waypoint, p), 0);
    EXPECT_TRUE(p.relativeMove.ena);
    EXPECT_NEAR(p.relativeMove.relativePosition[0], 0.0, 1e-6);
    EXPECT_NEAR(p.relativeMove.relativePosition[1], 0.1, 1e-6);
    EXPECT_NEAR(p.relativeMove.relativePosition[2], 0.05, 1e-6);
    EXPECT_NEAR(p.relativeMove.relativeOri.w, 1.0, 1e-9);
}

TEST_F(MoveProfileTest, OffsetInAFrameThatCannotBeCalibratedIsSwitchedOff) {
    CoordCalibrateByJointAngleAndTool frame = motion_test::userFrameRotatedAboutZ();
    // With methods set to 9 the frame cannot be calibrated. The call reports 10001 and the offset
    // ends up disabled with a zero position.
    frame.methods = 9;
    RobotMoveService::setMoveProfileRelativeParam(offsetOf(true, 0.1f, 0.0f, 0.0f), frame);
    wayPoint_S waypoint{};
    RobotMoveProfile p;
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEJ, NO_TRACK, NO_TEACH, p);
    EXPECT_EQ(RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(waypoint, p), 10001);
    EXPECT_FALSE(p.relativeMove.ena);
    EXPECT_EQ(p.relativeMove.relativePosition[0], 0.0f);
}

MoveProfile_t explicitProfile() {
    // Value-initialised, so every field not set here, including the angle limits, starts at zero.
    MoveProfile_t e{};
    for (int i = 0; i < 6; ++i) {
        e.jointMaxAcc[i] = 2.0 + i;
        e.jointMaxVelc[i] = 0.5 + i;
    }
    e.endMaxLineAcc = 0.9;
    e.endMaxLineVelc = 0.4;
    e.relativeMove = offsetOf(true, 0.01f, 0.02f, 0.03f);
    e.userCoord.coordType = MoveConditionClass::BaseCoordinate;
    e.toolInEndDesc = ToolInEndDesc{Pos{0.0, 0.0, 0.2}, Ori{0.0, 0.0, 1.0, 0.0}};
    return e;
}

// None of the shared settings reach the result. The flags are off, arrival-ahead is 0 despite the
// shared time mode, the loop count and jerk ratio are 0, and the blend radius is 0.02 rather than
// the shared 0.03. For MODEL, slots 0 and 1 take the explicit line limits and kDefaultAngle, and
// slot 2 takes kDefaultJoint.
TEST_F(MoveProfileTest, ExplicitProfileIgnoresTheSharedOne) {
    setDistinctiveProfile();
    RobotMoveService::setArrivalAheadTimeMode(0.5);
    wayPoint_S target{};
    MoveProfile_t e = explicitProfile();

    RobotMoveProfile line;
    ASSERT_EQ(RobotMoveService::MoveProfileConvert(MODEL, target, e, line), 0);
    EXPECT_EQ(line.moveMode, MODEL);
    EXPECT_EQ(line.subMoveMode, NO_TRACK);
    EXPECT_FALSE(line.toolTrack);
    EXPECT_FALSE(line.enableIterIk);
    EXPECT_EQ(line.toolInEndPosition.z, 0.2);
    EXPECT_EQ(line.toolInEndOrientation.y, 1.0);
    EXPECT_TRUE(line.relativeMove.ena);
    EXPECT_EQ(line.relativeMove.relativePosition[2], 0.03f);
    EXPECT_EQ(line.maxAcc.jointPara[0], 0.9);
    EXPECT_EQ(line.maxVelc.jointPara[0], 0.4);
    EXPECT_EQ(line.maxAcc.jointPara[1], kDefaultAngle);
    EXPECT_EQ(line.maxVelc.jointPara[1], kDefaultAngle);
    EXPECT_EQ(line.maxVelc.jointPara[2], kDefaultJoint);
    EXPECT_EQ(line.arrivalAhead.arrivalAheadStat, 0);
    EXPECT_EQ(line.circularLoopTimes, 0);
    EXPECT_EQ(line.blendRadius, 0.02f);
    EXPECT_EQ(line.jerkAccRatio, 0.0);

    RobotMoveProfile joint;
    e.relativeMove.ena = false;
    // For MODEJ the six joint limits come from the explicit profile, and a disabled offset has its
    // position cleared.
    ASSERT_EQ(RobotMoveService::MoveProfileConvert(MODEJ, target, e, joint), 0);
    EXPECT_FALSE(joint.relativeMove.ena);
    EXPECT_EQ(joint.relativeMove.relativePosition[2], 0.0f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(joint.maxAcc.jointPara[i], 2.0 + i);
        EXPECT_EQ(joint.maxVelc.jointPara[i], 0.5 + i);
    }
}

TEST_F(MoveProfileTest, ExplicitOffsetInAnUncalibratableFrameIsReported) {
    wayPoint_S target{};
    MoveProfile_t e = explicitProfile();
    e.userCoord = motion_test::userFrameRotatedAboutZ();
    RobotMoveProfile p;
    // A calibratable user frame converts first. User x maps to base y and user y maps to base -x,
    // so (0.01, 0.02) becomes (-0.02, 0.01).
    ASSERT_EQ(RobotMoveService::MoveProfileConvert(MODEJ, target, e, p), 0);
    EXPECT_NEAR(p.relativeMove.relativePosition[0], -0.02, 1e-6);
    EXPECT_NEAR(p.relativeMove.relativePosition[1], 0.01, 1e-6);

    e.userCoord.methods = 9;
    // Once the frame cannot be calibrated, MoveProfileConvert returns 10001 and leaves the offset
    // disabled.
    EXPECT_EQ(RobotMoveService::MoveProfileConvert(MODEJ, target, e, p), 10001);
    EXPECT_FALSE(p.relativeMove.ena);
}

}  // namespace
}  // namespace motion_test
