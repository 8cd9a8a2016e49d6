// The simulator reads move requests itself: what the library's codec puts on
// the wire, the simulator must read back member by member.

#include <gtest/gtest.h>

#include "arm/SimMoveRequest.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::wayPoint_S;
using robot_sim::SimMoveRequest;

// Gives the profile's members distinct values, so a member that is dropped, swapped or defaulted
// on the way through the codec shows up as a mismatch below.
RobotMoveProfile sampleProfile() {
    RobotMoveProfile p{};
    p.moveMode = MODEP;
    p.subMoveMode = movri_robot_namespace::CARTESIAN_MOVEP;
    p.teachMode = movri_robot_namespace::MOV_Z;
    p.toolInEndPosition = {0.01, -0.02, 0.03};
    p.toolInEndOrientation = {0.5, 0.5, -0.5, 0.5};
    p.relativeMove.ena = true;
    p.relativeMove.relativePosition[0] = 0.25f;
    p.relativeMove.relativePosition[1] = -0.5f;
    p.relativeMove.relativePosition[2] = 0.125f;
    p.relativeMove.relativeOri = {0.0, 0.0, 1.0, 0.0};
    for (int i = 0; i < 6; ++i) {
        p.maxVelc.jointPara[i] = 0.1 * (i + 1);
        p.maxAcc.jointPara[i] = 1.5 + i;
    }
    p.blendRadius = 0.02f;
    p.circularLoopTimes = 3;
    return p;
}

TEST(SimMoveRequest, ReadsBackWhatTheLibraryEncodes) {
    const RobotMoveProfile profile = sampleProfile();
    // There are two waypoints, offset by k, so a decoder that repeats the first point or swaps the
    // points is caught.
    std::vector<wayPoint_S> points(2);
    for (int k = 0; k < 2; ++k) {
        // For k = 1 this gives cartPos (1.1, 0.2, -0.7).
        points[k].cartPos = {0.1 + k, 0.2, 0.3 - k};
        points[k].orientation = {0.0, 1.0, 0.0, 0.0};
        // The joints run 0, 0.05, …, 0.25 for k = 0 and -1, -0.95, …, -0.75 for k = 1.
        for (int i = 0; i < 6; ++i) points[k].jointpos[i] = 0.05 * i - k;
    }
    movri::robot::common::RobotMove message;
    // ASSERT is used rather than EXPECT: if encoding fails, every check below would only report
    // noise.
    ASSERT_TRUE(ProtoEncodeDecode::RobotMovePatamTypeConversion(profile, points, message));
    // Through the wire bytes, as the simulator gets it.
    movri::robot::common::RobotMove received;
    // The message is serialized and parsed again, so decode sees only what survived the wire and
    // not members kept in the sender's object.
    ASSERT_TRUE(received.ParseFromString(message.SerializeAsString()));

    const SimMoveRequest r = SimMoveRequest::decode(received);
    // The library's MODEP comes out as the simulator's own track mode, and its sub-mode is carried
    // as a plain int in trackMode.
    EXPECT_EQ(r.profile.moveMode, robot_sim::kMoveTrack);
    EXPECT_EQ(r.profile.trackMode, static_cast<int>(movri_robot_namespace::CARTESIAN_MOVEP));
    EXPECT_TRUE(r.profile.cartesianTrack());
    EXPECT_EQ(r.profile.teachMode, static_cast<int>(movri_robot_namespace::MOV_Z));
    EXPECT_EQ(r.profile.toolPosition.y, -0.02);
    // The four-value orientations are listed w, x, y, z: {0.5, 0.5, -0.5, 0.5} yields z = 0.5,
    // where an x, y, z, w order would yield -0.5; the relative and waypoint orientations below
    // follow the same order.
    EXPECT_EQ(r.profile.toolOrientation.z, 0.5);
    // The relative position was set from floats; -0.5 is exact in binary, so an exact comparison
    // holds after widening.
    EXPECT_TRUE(r.profile.relative.enabled);
    EXPECT_EQ(r.profile.relative.position[1], -0.5);
    EXPECT_EQ(r.profile.relative.orientation.y, 1.0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.profile.maxVelocity[i], profile.maxVelc.jointPara[i]) << i;
        EXPECT_EQ(r.profile.maxAcceleration[i], profile.maxAcc.jointPara[i]) << i;
    }
    // 0.02f is not exact in binary, so the decoded value is narrowed back to float and compared
    // within float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(r.profile.blendRadius), 0.02f);
    EXPECT_EQ(r.profile.loopTimes, 3);
    ASSERT_EQ(r.waypoints.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(r.waypoints[k].cartPos.x, points[k].cartPos.x);
        EXPECT_EQ(r.waypoints[k].cartPos.z, points[k].cartPos.z);
        EXPECT_EQ(r.waypoints[k].orientation.x, 1.0);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(r.waypoints[k].jointpos[i], points[k].jointpos[i]);
    }
}

// A position only as a vector, a quaternion twice (the vector wins), five
// joints (read as none) and two limits (the rest are 0).
TEST(SimMoveRequest, ReadsTheWireFormsTheSchemaAllows) {
    // The message is built by hand, using wire forms the library's encoder does not produce but
    // the schema allows.
    movri::robot::common::RobotMove message;
    auto* profile = message.mutable_move_profile();
    // Only two velocity limits are given: index 1 reads 0.8 and index 2 falls back to 0.
    profile->mutable_maxvelc()->add_jointpara(0.7);
    profile->mutable_maxvelc()->add_jointpara(0.8);
    auto* relative = profile->mutable_relativemove()->mutable_relativeorientation();
    // Both a listed orientation (w = 1) and a quaternion vector {0, 1, 0, 0} are set. Expecting w
    // = 0 and x = 1 proves the vector is taken.
    auto* listed = relative->add_orientation();
    listed->set_w(1.0);
    for (double v : {0.0, 1.0, 0.0, 0.0}) relative->add_quaternionvector(v);
    auto* point = message.add_roadpointvector();
    // The position exists only as a three-value vector, read as x, y, z.
    for (double v : {0.1, 0.2, 0.3}) point->mutable_cartpos()->add_positionvector(v);
    // Five joints, one short of six: the decoder must reject the list as a whole instead of
    // filling part of the array.
    for (int i = 0; i < 5; ++i) point->add_jointpos(1.0);

    const SimMoveRequest r = SimMoveRequest::decode(message);
    EXPECT_EQ(r.profile.maxVelocity[1], 0.8);
    EXPECT_EQ(r.profile.maxVelocity[2], 0.0);
    EXPECT_EQ(r.profile.relative.orientation.w, 0.0);
    EXPECT_EQ(r.profile.relative.orientation.x, 1.0);
    ASSERT_EQ(r.waypoints.size(), 1u);
    EXPECT_EQ(r.waypoints[0].cartPos.y, 0.2);
    // All six entries are checked, so one stray 1.0 from the five sent joints fails.
    for (double joint : r.waypoints[0].jointpos) EXPECT_EQ(joint, 0.0);
}

}  // namespace
