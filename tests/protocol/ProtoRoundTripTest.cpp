// Round trips: records through a request builder and back through the matching
// decoder (or the message and its conversion where no decoder reads that payload).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ProtoTestSupport.h"
#include "kinematics/RobotUtilService.h"
#include "protocol/ProtoCodecSupport.h"

using namespace verivovarov7::detail;

namespace {

using namespace proto_test;
using E = ProtoEncodeDecode;

// Parses a builder's bytes back into the generated message type Message. A parse failure is
// recorded as a non-fatal expectation, and the message is still returned, so the remaining checks
// in the calling test keep running.
template <class Message>
Message parsed(const ProtoBuffer& buffer) {
    Message msg;
    EXPECT_TRUE(msg.ParseFromArray(buffer.data(), static_cast<int>(buffer.size())));
    return msg;
}

// Builds a deterministic waypoint from one seed, so different seeds give different records. For
// example, seed 0.5 gives cartPos {0.5, -0.5, 1.0}, orientation {cos 0.5, sin 0.5, 0, 0}, and
// joints seed*(i+1)-1, that is -0.5, 0, 0.5, 1.0, 1.5, 2.0. Because cos²+sin² is 1, the quaternion
// always has unit length.
mvr::wayPoint_S makeWaypoint(double seed) {
    mvr::wayPoint_S w;
    w.cartPos = {seed, -seed, 2 * seed};
    w.orientation = {std::cos(seed), std::sin(seed), 0.0, 0.0};
    for (int i = 0; i < 6; ++i) w.jointpos[i] = seed * (i + 1) - 1.0;
    return w;
}

// Compares raw bytes rather than values, so every round trip must be bit-exact. Unlike EXPECT_EQ
// on doubles, this treats 0.0 and -0.0 as different.
void expectSameWaypoint(const mvr::wayPoint_S& a, const mvr::wayPoint_S& b) {
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a)));
}

// Fills every field of a move profile so that a field dropped by the encoder or decoder shows up
// as a mismatch. The seed also drives the flags: seed > 0 sets enableIterIk, seed < 0 sets
// toolTrack, and seed 0 leaves both false. With seed -1.5, for example, maxAcc becomes -1.5, -0.5,
// 0.5, 1.5, 2.5, 3.5.
RobotMoveProfile makeProfile(move_mode mode, mvr::move_track track, mvr::teach_mode teach, double seed) {
    // Value-initialisation zeroes the whole record, which the byte-wise comparisons in
    // expectSameProfile depend on.
    RobotMoveProfile p{};
    p.moveMode = mode;
    p.subMoveMode = track;
    p.teachMode = teach;
    p.enableIterIk = seed > 0;
    p.toolTrack = seed < 0;
    p.toolInEndPosition = {seed, 0.01, -0.02};
    p.toolInEndOrientation = {0.0, 0.0, 1.0, 0.0};
    p.relativeMove.ena = true;
    p.relativeMove.relativePosition[0] = 0.1f;
    p.relativeMove.relativePosition[1] = -0.2f;
    // relativePosition holds floats, so the seed is narrowed here; the comparison later is made
    // against this narrowed value.
    p.relativeMove.relativePosition[2] = static_cast<float>(seed);
    p.relativeMove.relativeOri = {0.5, 0.5, 0.5, 0.5};
    for (int i = 0; i < 6; ++i) {
        p.maxVelc.jointPara[i] = 0.1 * (i + 1);
        p.maxAcc.jointPara[i] = seed + i;
    }
    p.arrivalAhead = {2, 0.125};
    p.blendRadius = 0.03f;
    // The loop count is negative, so the round trip must keep the sign of this field.
    p.circularLoopTimes = -3;
    return p;
}

// Scalars, enums and flags are compared with EXPECT_EQ, while position, orientation and the joint
// limit blocks are compared byte by byte. Only the three floats of relativePosition are compared,
// not the whole array object.
void expectSameProfile(const RobotMoveProfile& a, const RobotMoveProfile& b) {
    EXPECT_EQ(a.moveMode, b.moveMode);
    EXPECT_EQ(a.subMoveMode, b.subMoveMode);
    EXPECT_EQ(a.teachMode, b.teachMode);
    EXPECT_EQ(a.enableIterIk, b.enableIterIk);
    EXPECT_EQ(a.toolTrack, b.toolTrack);
    EXPECT_EQ(0, std::memcmp(&a.toolInEndPosition, &b.toolInEndPosition, sizeof(a.toolInEndPosition)));
    EXPECT_EQ(0, std::memcmp(&a.toolInEndOrientation, &b.toolInEndOrientation, sizeof(a.toolInEndOrientation)));
    EXPECT_EQ(a.relativeMove.ena, b.relativeMove.ena);
    EXPECT_EQ(0, std::memcmp(a.relativeMove.relativePosition, b.relativeMove.relativePosition, 3 * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(&a.relativeMove.relativeOri, &b.relativeMove.relativeOri, sizeof(mvr::Ori)));
    EXPECT_EQ(0, std::memcmp(&a.maxVelc, &b.maxVelc, sizeof(a.maxVelc)));
    EXPECT_EQ(0, std::memcmp(&a.maxAcc, &b.maxAcc, sizeof(a.maxAcc)));
    EXPECT_EQ(a.arrivalAhead.arrivalAheadStat, b.arrivalAhead.arrivalAheadStat);
    EXPECT_EQ(a.arrivalAhead.arrivalAheadThr, b.arrivalAhead.arrivalAheadThr);
    EXPECT_EQ(a.blendRadius, b.blendRadius);
    EXPECT_EQ(a.circularLoopTimes, b.circularLoopTimes);
}

// Checks two things: the login builder's output is exactly the size protobuf computes for the
// parsed message, with no trailing bytes, and ProtoBuffer behaves as expected when moved and when
// reused.
TEST(ProtoRoundTrip, BuildersAllocateExactlyTheEncodedSize) {
    ProtoBuffer out;
    ASSERT_TRUE(E::getRequest_login(out, "user", "pw"));
    pbm::ProtoRequestLogin msg = parsed<pbm::ProtoRequestLogin>(out);
    EXPECT_EQ(out.size(), msg.ByteSizeLong());

    ProtoBuffer moved = std::move(out);
    // After the move, the source buffer must be left empty with a null data pointer, not pointing
    // at the moved memory.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.data(), nullptr);
    EXPECT_EQ(moved.size(), msg.ByteSizeLong());
    // A builder reusing a full buffer replaces its content.
    ASSERT_TRUE(E::getRequest_login(moved, "", ""));
    // Empty strings still produce 4 bytes: two fields, each written as a one-byte tag followed by
    // a zero length. So the builder writes both strings even when they are empty, and it replaces
    // the old content instead of appending to it.
    EXPECT_EQ(moved.size(), 4u);
}

TEST(ProtoRoundTrip, Login) {
    // The cases cover an ordinary pair, two empty strings, and a 300-byte name, whose length
    // prefix needs a two-byte varint. They also cover non-ASCII bytes in the password and a name
    // with an embedded NUL, built with an explicit length of 3 so that std::string keeps it.
    const std::pair<std::string, std::string> cases[] = {
        {"admin", "secret"}, {"", ""}, {std::string(300, 'u'), "p\xC3\xA4ss"}, {std::string("a\0b", 3), "x"}};
    for (const auto& c : cases) {
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_login(out, c.first, c.second));
        pbm::ProtoRequestLogin msg = parsed<pbm::ProtoRequestLogin>(out);
        EXPECT_EQ(msg.username(), c.first);
        EXPECT_EQ(msg.passwd(), c.second);
    }
}

// Sends each profile and waypoint list through the move builder and back through
// RobotMovePatamTypeConversion. The cases use 1, 3, 0 and 50 waypoints with different mode, track
// and teach combinations.
TEST(ProtoRoundTrip, MoveProfileAndWaypoints) {
    struct Case {
        RobotMoveProfile profile;
        size_t waypoints;
    };
    const Case cases[] = {
        {makeProfile(MODEJ, mvr::NO_TRACK, mvr::NO_TEACH, 0.5), 1},
        {makeProfile(MODEL, mvr::ARC_CIR, mvr::MOV_Z, -1.5), 3},
        {makeProfile(MODEP, mvr::JOINT_GNUBSPLINEINTP, mvr::ROT_Z, 2.0), 0},
        {makeProfile(NO_MOVEMODE, mvr::CARTESIAN_LOOKAHEAD, mvr::JOINT6, 0.0), 50},
    };
    for (const Case& c : cases) {
        // Labels any failure with the waypoint count, which tells the four cases apart.
        SCOPED_TRACE(c.waypoints);
        std::vector<mvr::wayPoint_S> waypoints;
        // Waypoint i uses seed 0.01*i, so the list runs 0, 0.01, 0.02 and so on; a reordering or a
        // duplicate would fail the per-index comparison.
        for (size_t i = 0; i < c.waypoints; ++i) waypoints.push_back(makeWaypoint(0.01 * i));
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_robotMove(out, c.profile, waypoints));

        pbc::RobotMove msg = parsed<pbc::RobotMove>(out);
        RobotMoveProfile profile{};
        // If the conversion appended instead of replacing, the extra seed-9 entry would fail the
        // size check below.
        std::vector<mvr::wayPoint_S> back = {makeWaypoint(9)};  // emptied by the conversion
        EXPECT_TRUE(E::RobotMovePatamTypeConversion(msg, profile, back));
        expectSameProfile(profile, c.profile);
        ASSERT_EQ(back.size(), waypoints.size());
        for (size_t i = 0; i < back.size(); ++i) expectSameWaypoint(back[i], waypoints[i]);
    }
}

// A tool-end-point calibration frame must arrive with its coordinate type, a single method entry,
// all three waypoints, and the move profile. It must carry no tool description, as the
// toolinenddesc_size check requires.
TEST(ProtoRoundTrip, TeachMoveWithToolEndPoints) {
    CoordCalibrateByToolEndPoint frame{};
    frame.coordType = 2;
    frame.methods = 1;
    mvr::wayPoint_S points[3];
    for (int i = 0; i < 3; ++i) {
        points[i] = makeWaypoint(0.3 * (i + 1));
        std::memcpy(&frame.wayPointArray[i], &points[i], sizeof(points[i]));  // same 13 doubles
    }
    const RobotMoveProfile profile = makeProfile(MODEL, mvr::NO_TRACK, mvr::MOV_X, 1.0);
    ProtoBuffer out;
    ASSERT_TRUE(E::getRequest_robotTeachMove(out, profile, frame));
    pbc::RobotTeachMove msg = parsed<pbc::RobotTeachMove>(out);
    EXPECT_EQ(msg.coordinatesystemtype(), 2);
    ASSERT_EQ(msg.calibratemathod_size(), 1);
    EXPECT_EQ(msg.calibratemathod(0), 1);
    // This frame type carries no tool description, so none is expected in the message.
    EXPECT_EQ(msg.toolinenddesc_size(), 0);
    ASSERT_EQ(msg.calibrateroadpointvector_size(), 3);
    for (int i = 0; i < 3; ++i) {
        mvr::wayPoint_S w{};
        EXPECT_TRUE(E::roadPointTypeConversion(msg.calibrateroadpointvector(i), w));
        expectSameWaypoint(w, points[i]);
    }
    RobotMoveProfile back{};
    // Only this conversion reads the nested profile back, because the message has no dedicated
    // decoder.
    E::ProtoRobotMoveProfileType2MovriType(msg.move_profile(), back);
    expectSameProfile(back, profile);
}

// For a joint-angle frame, the builder is given a forward kinematics function and sends poses
// rather than joint angles. The test runs robotFk again on the same joints and requires the poses
// to match byte for byte.
TEST(ProtoRoundTrip, TeachMoveWithJointAnglesSendsForwardKinematicsPoses) {
    mvr::CoordCalibrateByJointAngleAndTool frame{};
    frame.coordType = 1;
    frame.methods = 4;
    const double joints[3][6] = {{0, 0, 0, 0, 0, 0}, {0.1, -0.2, 0.3, -0.4, 0.5, -0.6}, {1, 1, 1, 1, 1, 1}};
    // Each row of six angles is copied into jointPara[i]. The rows are all zeros, a signed mix,
    // and all ones.
    for (int i = 0; i < 3; ++i) std::copy(joints[i], joints[i] + 6, frame.jointPara[i].jointPos);
    frame.toolDesc = {{0.01, 0.02, 0.3}, {0, 0, 0, 1}};
    ProtoBuffer out;
    ASSERT_TRUE(E::getRequest_robotTeachMove(out, makeProfile(MODEJ, mvr::NO_TRACK, mvr::JOINT3, 0.2), frame,
                                            RobotUtilService::robotFk));
    pbc::RobotTeachMove msg = parsed<pbc::RobotTeachMove>(out);
    EXPECT_EQ(msg.coordinatesystemtype(), 1);
    EXPECT_EQ(msg.calibratemathod(0), 4);
    ASSERT_EQ(msg.calibrateroadpointvector_size(), 3);
    for (int i = 0; i < 3; ++i) {
        mvr::wayPoint_S expected{};
        // The expected pose is only used after robotFk has returned 0 for that joint set.
        ASSERT_EQ(RobotUtilService::robotFk(joints[i], 6, expected), 0);
        mvr::wayPoint_S sent{};
        EXPECT_TRUE(E::roadPointTypeConversion(msg.calibrateroadpointvector(i), sent));
        expectSameWaypoint(sent, expected);
    }
    ASSERT_EQ(msg.toolinenddesc_size(), 1);
    // The exact floating-point comparison holds because 0.3 and 1.0 are passed through unchanged,
    // not recomputed.
    EXPECT_EQ(msg.toolinenddesc(0).toolinendposition().z(), 0.3);
    EXPECT_EQ(msg.toolinenddesc(0).toolinendorientation().z(), 1.0);
}

// No decoder reads the road point or seam request messages themselves. So each parsed request is
// wrapped into its reply message, given a status, serialised with wire and then decoded. The seeds
// 0, 0.7 and -2.5 cover zero, positive and negative coordinates.
TEST(ProtoRoundTrip, RoadPointAndSeamTracking) {
    for (double seed : {0.0, 0.7, -2.5}) {
        const mvr::wayPoint_S point = makeWaypoint(seed);
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_roadpoint(out, point));
        pbc::ProtoRoadPointResponse reply;
        *reply.mutable_waypoint() = parsed<pbc::ProtoRoadPoint>(out);
        // In this reply the error info is a repeated field, so it is added; the seam reply below
        // uses a single nested status instead.
        setStatus(reply.add_errorinfo(), 0);
        const std::string bytes = wire(reply);
        mvr::wayPoint_S back{};
        int errorCode = -1;
        EXPECT_TRUE(E::resolveResponse_waypoint(bytes.data(), bytes.size(), back, errorCode));
        EXPECT_EQ(errorCode, 0);
        expectSameWaypoint(back, point);

        // The values checked below imply this order: enable flag, current point, next point,
        // interval 12, position error, maxVel 0.5, maxAcc 1.5, and the changed flag.
        mvr::SeamTracking track{true, makeWaypoint(seed), makeWaypoint(seed + 1), 12, {0.1, -0.2, seed}, 0.5, 1.5,
                                true};
        // Reuses out, relying on the builder to replace the earlier road point bytes.
        ASSERT_TRUE(E::getRequest_SeamTracking(out, track));
        pbc::ProtoSeamTrackResponse_t seamReply;
        *seamReply.mutable_seamtrack() = parsed<pbc::ProtoSeamTrack_t>(out);
        setStatus(seamReply.mutable_errorinfo(), 3);
        const std::string seamBytes = wire(seamReply);
        mvr::SeamTracking seamBack{};
        EXPECT_TRUE(E::resolveResponse_SeamTracking(seamBytes.data(), seamBytes.size(), seamBack, errorCode));
        EXPECT_EQ(errorCode, 3);  // content converted whatever the status
        EXPECT_TRUE(seamBack.trackEnable);
        EXPECT_TRUE(seamBack.paraChanged);
        expectSameWaypoint(seamBack.currentRoadPoint, track.currentRoadPoint);
        expectSameWaypoint(seamBack.nextRoadPoint, track.nextRoadPoint);
        EXPECT_EQ(seamBack.timeInterval, 12);
        EXPECT_EQ(seamBack.currentPosError[2], seed);
        EXPECT_EQ(seamBack.maxVel, 0.5);
        EXPECT_EQ(seamBack.maxAcc, 1.5);
    }
}

TEST(ProtoRoundTrip, TcpParamAndStartup) {
    // The cases are all zeros; a mix that includes a tiny value, a large one and -0.0f; and the
    // extremes float max and lowest. The byte comparison below requires the sign of -0.0f to
    // survive.
    const RobotTcpParam cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.1f, -0.2f, 0.3f, 5.0f}, {1e-7f, 3e5f, -0.0f, 2.5f}},
        {{std::numeric_limits<float>::max(), 0, 0, 1}, {0, 0, 0, std::numeric_limits<float>::lowest()}},
    };
    for (const RobotTcpParam& tcp : cases) {
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_tcpParam(out, tcp));
        pbc::ProtoResponseRobotTcpParam reply;
        *reply.add_tcpparam() = parsed<pbm::RobotTcpParam>(out);
        setStatus(reply.mutable_errorinfo(), 0);
        const std::string bytes = wire(reply);
        RobotTcpParam back{};
        int errorCode = -1;
        EXPECT_TRUE(E::resolveResponse_tcpParam(bytes.data(), bytes.size(), back, errorCode));
        EXPECT_EQ(errorCode, 0);
        EXPECT_EQ(0, std::memcmp(&back, &tcp, sizeof(tcp)));

        // Reuses the same TCP record inside a startup profile. It adds collision class 200, which
        // is above the signed-byte range, a negative maxAcc of -12, and two flags with opposite
        // values so that swapping them would show.
        ASSERT_TRUE(E::getRequest_robotStartup(out, tcp, 200, true, false, -12));
        auto startup = parsed<pbm::ProtoCommunicationRobotStartupProfile>(out);
        RobotTcpParam startupTcp{};
        // The startup message has no decoder of its own, so only its nested TCP block is converted
        // back and compared.
        E::robotTcpParamTypeConversion(startup.tcpparam(), startupTcp);
        EXPECT_EQ(0, std::memcmp(&startupTcp, &tcp, sizeof(tcp)));
        EXPECT_TRUE(startup.readpose());
        EXPECT_FALSE(startup.staticcollisiondetect());
        EXPECT_EQ(startup.collisionclass(), 200);  // unsigned byte widened, not sign-extended
        EXPECT_EQ(startup.maxacc(), -12);
    }
}

TEST(ProtoRoundTrip, ToolParameters) {
    const mvr::ToolDynamicsParam cases[] = {
        {0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {0.01, -0.02, 0.15, 3.2, {1e-3, -2e-4, 3e-5, 4e-3, 5e-4, 6e-3}},
    };
    for (const mvr::ToolDynamicsParam& tool : cases) {
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_setToolDynamicsParam(out, tool));
        // The request is a complete ToolParam with a zero status, so the reply decoder reads it.
        pbc::ToolParam request = parsed<pbc::ToolParam>(out);
        EXPECT_EQ(request.errorinfo().errorcode(), 0);
        EXPECT_EQ(request.errorinfo().errormsg(), "");
        mvr::ToolDynamicsParam back{};
        int errorCode = -1;
        // The builder's own bytes are fed straight into the reply decoder, which only works
        // because the request already carries a zero status.
        EXPECT_TRUE(E::resolveResponse_getToolDynamicsParam(out.data(), out.size(), back, errorCode));
        EXPECT_EQ(errorCode, 0);
        EXPECT_EQ(0, std::memcmp(&back, &tool, sizeof(tool)));

        // The kinematic description reuses the dynamics case's position and adds a quaternion with
        // alternating signs.
        const mvr::ToolInEndDesc desc{{tool.positionX, tool.positionY, tool.positionZ}, {0.5, -0.5, 0.5, -0.5}};
        ASSERT_TRUE(E::getRequest_setToolKinematicsParam(out, desc));
        auto kin = parsed<pbc::ProtoToolInEndDesc>(out);
        pbc::ToolParam reply;
        E::toolParamTypeConversion(desc, reply);
        setStatus(reply.mutable_errorinfo(), 0);
        // The position encoded by toolParamTypeConversion must match the position in the
        // kinematics request byte for byte, so both paths serialise a position the same way.
        EXPECT_EQ(reply.toolkinematicsparam(0).toolposition().SerializeAsString(),
                  kin.toolinendposition().SerializeAsString());
        const std::string bytes = wire(reply);
        mvr::ToolInEndDesc descBack{};
        EXPECT_TRUE(E::resolveResponse_getToolKinematicsParam(bytes.data(), bytes.size(), descBack, errorCode));
        EXPECT_EQ(0, std::memcmp(&descBack, &desc, sizeof(desc)));
    }
}

TEST(ProtoRoundTrip, GeneralDataRequestsReadBackThroughGeneralDataReplies) {
    struct Case {
        const char* name;
        std::function<bool(ProtoBuffer&)> build;
        std::vector<int> ints;
        std::vector<bool> bools;
    };
    // Each case is a builder call plus the ints expected in property1 and the bools expected in
    // property2. The robotControl and work-mode values are cast from plain integers. The board
    // max-acceleration value is negative and wider than 16 bits, so a narrowing or a dropped sign
    // would change it.
    const Case cases[] = {
        {"robotControl", [](ProtoBuffer& b) { return E::getRequest_robotControl(b, static_cast<mvr::RobotControlCommand>(3)); }, {3}, {}},
        {"setRobotPowerStatus on", [](ProtoBuffer& b) { return E::getRequest_setRobotPowerStatus(b, true); }, {}, {true}},
        {"setRobotPowerStatus off", [](ProtoBuffer& b) { return E::getRequest_setRobotPowerStatus(b, false); }, {}, {false}},
        {"setRobotWorkMode", [](ProtoBuffer& b) { return E::getRequest_setRobotWorkMode(b, static_cast<mvr::RobotWorkMode>(1)); }, {1}, {}},
        {"robotMoveControl", [](ProtoBuffer& b) { return E::getRequest_robotMoveControl(b, mvr::MoveControlContinue); }, {2}, {}},
        {"setRobotBoardMaxAcc", [](ProtoBuffer& b) { return E::getRequest_setRobotBoardMaxAcc(b, -70000); }, {-70000}, {}},
        {"setRobotCollision", [](ProtoBuffer& b) { return E::getRequest_setRobotCollision(b, 10); }, {10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtoBuffer out;
        ASSERT_TRUE(c.build(out));
        auto msg = parsed<pbm::ProtoCommunicationGeneralData>(out);
        // Every builder in this table writes type 1 into the general-data message.
        EXPECT_EQ(msg.type(), 1);
        EXPECT_EQ(std::vector<int>(msg.property1().begin(), msg.property1().end()), c.ints);
        EXPECT_EQ(std::vector<bool>(msg.property2().begin(), msg.property2().end()), c.bools);

        // This starts at 0, unlike the -1 used elsewhere, so the final check only shows that no
        // decoder set a non-zero code.
        int errorCode = 0;
        // Requests that carry an int are read back by three different decoders, each of which is
        // expected to take the first property1 value.
        if (!c.ints.empty()) {
            mvr::RobotState state{};
            mvr::RobotWorkMode mode{};
            int progress = 0;
            EXPECT_TRUE(E::resolveResponse_robotState(out.data(), out.size(), state, errorCode));
            EXPECT_TRUE(E::resolveResponse_robotWorkMode(out.data(), out.size(), mode, errorCode));
            EXPECT_TRUE(E::resolveResponse_movepProgressNotify(out.data(), out.size(), progress));
            EXPECT_EQ(state, c.ints[0]);
            EXPECT_EQ(mode, c.ints[0]);
            EXPECT_EQ(progress, c.ints[0]);
        }
        // The flag starts at the opposite of the expected value. For {true} it starts false, for
        // {false} it starts true, and with no bools it starts true. This shows that the decoder
        // really writes the flag.
        bool flag = !(!c.bools.empty() && c.bools[0]);
        // The decoder must succeed only when property2 has an entry, and it must fail for the
        // int-only requests.
        EXPECT_EQ(E::resolveResponse_isRealRobotExist(out.data(), out.size(), flag, errorCode), !c.bools.empty());
        if (!c.bools.empty()) {
            EXPECT_EQ(flag, c.bools[0]);
        }
        EXPECT_EQ(errorCode, 0);
    }
}

TEST(ProtoRoundTrip, SafetyConfig) {
    // The values sit at type edges: 65535 for a joint speed, 4000000000 (above the signed 32-bit
    // maximum) for power, and 255 for the last byte-sized field.
    mvr::RobotSafetyConfig config{{10, 20, 30, 40, 50, 65535}, 1, 2, 3, 4000000000u, 7, 255};
    ProtoBuffer out;
    ASSERT_TRUE(E::getRequest_setSafetyConfig(out, config));
    mvr::RobotSafetyConfig back{};
    int errorCode = -1;
    // The request reuses the reply message, status 0 included.
    EXPECT_TRUE(E::resolveResponse_safetyConfig(out.data(), out.size(), back, errorCode));
    EXPECT_EQ(errorCode, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back.robotReducedConfigJointSpeed[i], config.robotReducedConfigJointSpeed[i]);
    EXPECT_EQ(back.robotReducedConfigTcpSpeed, 1u);
    EXPECT_EQ(back.robotReducedConfigTcpForce, 2u);
    EXPECT_EQ(back.robotReducedConfigMomentum, 3u);
    EXPECT_EQ(back.robotReducedConfigPower, 4000000000u);
    EXPECT_EQ(back.robotSafeguradResetConfig, 7);
    EXPECT_EQ(back.robotOperationalModeConfig, 255);

    mvr::OrpeSafetyStatus status{1, 0, {}, 1, 0, 1};
    // The error bytes are 0, 16, 32 and so on up to 15*16 = 240, all distinct and all within
    // uint8_t.
    for (int i = 0; i < 16; ++i) status.orpeError[i] = static_cast<uint8_t>(i * 16);
    pbc::ProtoResponseOrpeSafetyStatus reply;
    E::OrpeSafetyStatusTypeConversion(status, *reply.add_safetystatus());
    setStatus(reply.mutable_errorinfo(), 0);
    const std::string bytes = wire(reply);
    mvr::OrpeSafetyStatus statusBack{};
    EXPECT_TRUE(E::resolveResponse_safetyStatus(bytes.data(), bytes.size(), statusBack, errorCode));
    // The whole status record is compared byte by byte, so every field, including all 16 error
    // bytes, must round-trip.
    EXPECT_EQ(0, std::memcmp(&statusBack, &status, sizeof(status)));
}

TEST(ProtoRoundTrip, IntAndDoubleVectorsAndSafeIoParams) {
    // The cases are empty, a single zero, and a list holding INT_MAX and INT_MIN. INT_MIN is
    // written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    const std::vector<std::vector<int>> cases = {{}, {0}, {1, -2, 2147483647, -2147483647 - 1}};
    for (const auto& values : cases) {
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_intTypeValueVector(out, values));
        auto intMsg = parsed<pbm::ProtoCommunicationIntVector>(out);
        EXPECT_EQ(intMsg.num(), static_cast<int>(values.size()));
        pbm::ProtoCommunicationIntVectorResponse intReply;
        intReply.set_num(99);  // not read
        intReply.mutable_value()->CopyFrom(intMsg.value());
        setStatus(intReply.mutable_errorinfo(), 0);
        std::string bytes = wire(intReply);
        // This is prefilled so that a decoder which appended instead of replacing would fail the
        // equality check, including for the empty case.
        std::vector<int> intBack = {42};
        int errorCode = -1;
        EXPECT_TRUE(E::resolveResponse_intTypeValueVector(bytes.data(), bytes.size(), intBack, errorCode));
        EXPECT_EQ(intBack, values);

        // The doubles are the ints plus 0.125, so this list is never empty; for the empty int case
        // it is just {0.125}.
        std::vector<double> doubles(values.begin(), values.end());
        doubles.push_back(0.125);
        ASSERT_TRUE(E::getRequest_doubleTypeValueVector(out, doubles));
        auto doubleMsg = parsed<pbm::ProtoCommunicationDoubleVector>(out);
        EXPECT_EQ(doubleMsg.num(), static_cast<int>(doubles.size()));
        pbm::ProtoCommunicationDoubleVectorResponse doubleReply;
        // num is 0 while values are present, yet the decoded list must equal the full vector, so
        // the decoder goes by the repeated values and not by num.
        doubleReply.set_num(0);
        doubleReply.mutable_value()->CopyFrom(doubleMsg.value());
        // Status 1 is reported, but the values are still decoded.
        setStatus(doubleReply.mutable_errorinfo(), 1);
        bytes = wire(doubleReply);
        std::vector<double> doubleBack;
        EXPECT_TRUE(E::resolveResponse_doubleTypeValueVector(bytes.data(), bytes.size(), doubleBack, errorCode));
        EXPECT_EQ(doubleBack, doubles);
        EXPECT_EQ(errorCode, 1);

        ASSERT_TRUE(E::getRequest_safeIoParamAbout(out, values));
        auto safeIo = parsed<pbm::protoSafeCommunicationParam>(out);
        EXPECT_EQ(safeIo.paramreserved(), 0u);
        ASSERT_EQ(safeIo.param_size(), static_cast<int>(values.size()));
        // The cast back to int requires negative inputs, down to INT_MIN, to keep their bit
        // pattern through the param field.
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(static_cast<int>(safeIo.param(i)), values[i]);
    }
}

TEST(ProtoRoundTrip, IoRecords) {
    // Each record is addr, value, type. The last record of each list uses 255 in its byte fields
    // as an upper edge.
    const std::vector<mvr::RobotDiagnosisIODesc> digital = {{0, 1, 0}, {3, 0, 1}, {255, 255, 255}};
    const std::vector<mvr::RobotAnalogIODesc> analog = {{0, 0.0f, 0}, {2, -10.5f, 1}, {255, 3.25f, 255}};
    ProtoBuffer out;
    ASSERT_TRUE(E::getRequest_robotDiagnosisIOData(out, digital));
    auto digitalMsg = parsed<pbm::ProtoCommunicationRobotDiagnosisIOData>(out);
    // The request carries type 0 and no status. The test adds one so the same message can be
    // decoded as a reply.
    EXPECT_EQ(digitalMsg.type(), 0);
    EXPECT_EQ(digitalMsg.errorinfo_size(), 0);
    setStatus(digitalMsg.add_errorinfo(), 0);
    std::string bytes = wire(digitalMsg);
    // This dummy entry must be replaced, not kept, for the size check to pass.
    std::vector<mvr::RobotDiagnosisIODesc> digitalBack = {{9, 9, 9}};
    int errorCode = -1;
    EXPECT_TRUE(E::resolveResponse_robotDiagnosisIOData(bytes.data(), bytes.size(), digitalBack, errorCode));
    ASSERT_EQ(digitalBack.size(), digital.size());
    for (size_t i = 0; i < digital.size(); ++i) {
        EXPECT_EQ(digitalBack[i].addr, digital[i].addr);
        EXPECT_EQ(digitalBack[i].value, digital[i].value);
        EXPECT_EQ(digitalBack[i].type, digital[i].type);
    }

    ASSERT_TRUE(E::getRequest_robotAnalogIOData(out, analog));
    auto analogMsg = parsed<pbm::ProtoCommunicationRobotAnalogIOData>(out);
    // Status 2 must be reported while the analog records are still converted.
    setStatus(analogMsg.add_errorinfo(), 2);
    bytes = wire(analogMsg);
    std::vector<mvr::RobotAnalogIODesc> analogBack;
    EXPECT_TRUE(E::resolveResponse_robotAnalogIOData(bytes.data(), bytes.size(), analogBack, errorCode));
    EXPECT_EQ(errorCode, 2);
    ASSERT_EQ(analogBack.size(), analog.size());
    for (size_t i = 0; i < analog.size(); ++i) {
        EXPECT_EQ(analogBack[i].addr, analog[i].addr);
        EXPECT_EQ(analogBack[i].value, analog[i].value);
        EXPECT_EQ(analogBack[i].type, analog[i].type);
    }
}

TEST(ProtoRoundTrip, FirmwareJointOffsetConveyorAndExcitationTrajectory) {
    const std::string firmware("\x00\x01\x00\xFF\x00", 5);
    ProtoBuffer out;
    // Command 3 is sent with five content bytes, and the size field must state 5.
    ASSERT_TRUE(E::getRequest_firmwareUpgrade(out, 3, firmware.data(), static_cast<int>(firmware.size())));
    auto fw = parsed<pbm::ProtoCommunicationRobotBoardFirmware>(out);
    EXPECT_EQ(fw.command(), 3);
    EXPECT_EQ(fw.firmwarecontent(), firmware);  // NUL bytes included
    EXPECT_EQ(fw.firmwarecontentsize(), 5);
    // A null pointer with size 0 must still build, giving empty content.
    ASSERT_TRUE(E::getRequest_firmwareUpgrade(out, 0, nullptr, 0));
    EXPECT_EQ(parsed<pbm::ProtoCommunicationRobotBoardFirmware>(out).firmwarecontent(), "");

    // Only the first and last of the six joints are checked, which is enough to catch a reversed
    // order.
    ASSERT_TRUE(E::getRequest_robotRobotJointOffsetData(out, {0.1, -0.2, 0.3, -0.4, 0.5, -0.6}));
    auto offset = parsed<pbc::RobotJointOffset>(out);
    EXPECT_EQ(offset.joint1(), 0.1);
    EXPECT_EQ(offset.joint6(), -0.6);

    // The arguments are a position, an orientation quaternion, and a timestamp of -5; the negative
    // timestamp must keep its sign.
    ASSERT_TRUE(E::getRequest_ConveyorTrackValuePoint(out, {1, 2, 3}, {0, 0, 0, 1}, -5));
    auto conveyor = parsed<pbc::ProtoConveyorTrackValuePoint>(out);
    EXPECT_EQ(conveyor.position().y(), 2);
    EXPECT_EQ(conveyor.ori().z(), 1);
    EXPECT_EQ(conveyor.timestamp(), -5);

    ASSERT_TRUE(E::getRequest_startupOfflineExcitTraj(out, "/tmp/track.txt", 2, 7));
    auto traj = parsed<pbm::ProtoCommunicationOfflineExcitTraj>(out);
    EXPECT_EQ(traj.trackfile(), "/tmp/track.txt");
    EXPECT_EQ(traj.type(), 2);
    EXPECT_EQ(traj.subtype(), 7);
}

// The calibration request must carry three joint sets and three wrenches. Each wrench and
// calibration result must round-trip through the response builders, which write their own status
// and message so their output can be decoded directly.
TEST(ProtoRoundTrip, ForceSensorPayloads) {
    const WrenchParam wrenches[3] = {{{1, 2, 3}, {4, 5, 6}}, {{-1, -2, -3}, {0, 0, 0}}, {{0.5, 0, 0}, {0, 0, 0.25}}};
    const mvr::JointParam joints[3] = {{{0, 0, 0, 0, 0, 0}}, {{1, 2, 3, 4, 5, 6}}, {{-1, -1, -1, -1, -1, -1}}};
    ProtoBuffer out;
    ASSERT_TRUE(E::getRequest_FtSensorCalibParam(out, joints, wrenches));
    auto calib = parsed<peripheral::ProtoFtSensorCalibParam>(out);
    ASSERT_EQ(calib.jointangle_size(), 3);
    ASSERT_EQ(calib.wrenchlist_size(), 3);
    // The second joint set is {1..6}, so its sixth joint reads 6.
    EXPECT_EQ(calib.jointangle(1).joint6(), 6);
    WrenchParam w{};
    EXPECT_TRUE(E::ProtoWrenchToWrench(calib.wrenchlist(2), w));
    EXPECT_EQ(0, std::memcmp(&w, &wrenches[2], sizeof(w)));

    for (const WrenchParam& wrench : wrenches) {
        ASSERT_TRUE(E::getResponse_Wrench(out, wrench, 0, "ok"));
        WrenchParam back{};
        int errorCode = -1;
        EXPECT_TRUE(E::resolveResponse_Wrench(out.data(), out.size(), back, errorCode));
        EXPECT_EQ(errorCode, 0);
        EXPECT_EQ(0, std::memcmp(&back, &wrench, sizeof(wrench)));

        // Mass 1.75 gives a non-zero value that the status-6 case below can tell apart from the
        // zeroed target.
        const FtSensorCalResult result{wrench, 1.75, {0.01, 0.02, 0.03}, {0.5, -0.5}};
        ASSERT_TRUE(E::getResponse_FtSensorCalibResult(out, result, 0, ""));
        FtSensorCalResult resultBack{};
        EXPECT_TRUE(E::resolveResponse_FtSensorCalibResult(out.data(), out.size(), resultBack, errorCode));
        EXPECT_EQ(0, std::memcmp(&resultBack, &result, sizeof(result)));

        // A non-zero status is reported and the record left alone.
        ASSERT_TRUE(E::getResponse_FtSensorCalibResult(out, result, 6, "busy"));
        FtSensorCalResult untouched{};
        EXPECT_TRUE(E::resolveResponse_FtSensorCalibResult(out.data(), out.size(), untouched, errorCode));
        EXPECT_EQ(errorCode, 6);
        // The record was zero-initialised, so a mass of 0 shows the decoder left it untouched.
        EXPECT_EQ(untouched.mass, 0.0);
    }
}

TEST(ProtoRoundTrip, Events) {
    // The cases are a known event type, an integer-cast type, a negative type, INT_MAX as the
    // code, a 1000-character message, and content with an embedded NUL. The test expects each one
    // to fit in the 1100-byte buffer.
    const mvr::RobotEventInfo cases[] = {
        {mvr::RobotEventSocketDisconnected, 0, "Server disconnected."},
        {static_cast<mvr::RobotEventType>(2123), -1, ""},
        {static_cast<mvr::RobotEventType>(-7), 2147483647, std::string(1000, 'e')},
        {mvr::RobotEventStartupDone, 3, std::string("a\0b", 3)},
    };
    for (const mvr::RobotEventInfo& event : cases) {
        std::vector<uint8_t> buffer(1100);
        // This is in/out: it is passed in as the buffer capacity, and the builder sets it to the
        // number of bytes written, which is the length the decoder then reads.
        int length = static_cast<int>(buffer.size());
        ASSERT_TRUE(E::getResponse_Event(buffer.data(), length, event));
        mvr::RobotEventInfo back{};
        EXPECT_TRUE(E::resolveResponse_robotEvent(buffer.data(), static_cast<size_t>(length), back));
        EXPECT_EQ(back.eventType, event.eventType);
        EXPECT_EQ(back.eventCode, event.eventCode);
        EXPECT_EQ(back.eventContent, event.eventContent);
    }
}

}  // namespace

namespace {

// Reused per-thread arena memory: the second and third builds of a long move
// reuse (and outgrow) what the first left behind and must give the same bytes.
TEST(ProtoRoundTrip, LongMovesEncodeTheSameOnEveryCall) {
    // The same profile is encoded four times with 5000, 5000, 10 and 5000 waypoints. Each
    // 5000-point build, including the one after the small build, must equal the first one byte for
    // byte.
    const RobotMoveProfile profile = makeProfile(MODEP, mvr::CARTESIAN_MOVEP, mvr::NO_TEACH, 0.1);
    std::vector<mvr::wayPoint_S> waypoints;
    for (int i = 0; i < 5000; ++i) waypoints.push_back(makeWaypoint(0.001 * i));
    std::string first;
    for (size_t count : {size_t{5000}, size_t{5000}, size_t{10}, size_t{5000}}) {
        const std::vector<mvr::wayPoint_S> part(waypoints.begin(), waypoints.begin() + count);
        ProtoBuffer out;
        ASSERT_TRUE(E::getRequest_robotMove(out, profile, part));
        if (count == 5000) {
            // The reference is captured from the first 5000-point build only, because the 10-point
            // build never reaches this branch.
            if (first.empty()) first = text(out);
            EXPECT_EQ(text(out), first);
        }
        pbc::RobotMove msg = parsed<pbc::RobotMove>(out);
        RobotMoveProfile profileBack{};
        std::vector<mvr::wayPoint_S> back;
        E::RobotMovePatamTypeConversion(msg, profileBack, back);
        ASSERT_EQ(back.size(), count);
        // Checking the last waypoint catches truncation, which a check on the first waypoint alone
        // would miss.
        expectSameWaypoint(back.back(), waypoints[count - 1]);
    }
}

// A codec call made while another one on the same thread still holds its arena
// (a log callback that uses the codec) gets memory of its own.
TEST(ProtoRoundTrip, NestedMessageArenasDoNotShareMemory) {
    // The outer and inner lists use different seeds, so any shared memory would change the outer
    // message's bytes.
    const RobotMoveProfile profile = makeProfile(MODEJ, mvr::NO_TRACK, mvr::NO_TEACH, 1);
    std::vector<mvr::wayPoint_S> outerPoints(300, makeWaypoint(0.5));
    std::vector<mvr::wayPoint_S> innerPoints(300, makeWaypoint(-2.0));
    pbc::RobotMove expected;
    // The reference is built without a MessageArena, so it does not depend on the arena behaviour
    // under test.
    E::RobotMovePatamTypeConversion(profile, outerPoints, expected);
    {
        proto_codec::MessageArena warmUp;  // grows this thread's reusable memory
        E::RobotMovePatamTypeConversion(profile, outerPoints, *warmUp.create<pbc::RobotMove>());
    }
    proto_codec::MessageArena outer;
    auto* outerMove = outer.create<pbc::RobotMove>();
    // The outer message is filled and kept alive while another arena is opened and filled on the
    // same thread.
    E::RobotMovePatamTypeConversion(profile, outerPoints, *outerMove);
    {
        proto_codec::MessageArena inner;
        E::RobotMovePatamTypeConversion(profile, innerPoints, *inner.create<pbc::RobotMove>());
    }
    // The outer message must still serialise exactly like the reference after the inner arena has
    // been used and destroyed.
    EXPECT_EQ(outerMove->SerializeAsString(), expected.SerializeAsString());
}

}  // namespace
