// Record <-> message conversions: the rules for partial or oddly shaped messages.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ProtoTestSupport.h"

namespace {

using namespace proto_test;
using E = ProtoEncodeDecode;

// Tests ProtoEncodeDecode conversions between mvr records and protobuf messages when the input is
// partial, too long or out of range. Each test presets the target with a sentinel or odd value,
// converts, and checks both the members written and those left alone. This exposes the rules each
// conversion keeps: minimum list lengths, which of two sources wins, zero-filling, narrowing to
// low bits, round trips, and clearing versus appending to a message. kSentinel, -7.25, is exact in
// float and double, so untouched members compare equal with EXPECT_EQ.
constexpr double kSentinel = -7.25;

// Every position, orientation and joint member starts at kSentinel, so any member the conversion
// skips stays visible.
mvr::wayPoint_S sentinelWaypoint() {
    mvr::wayPoint_S w;
    w.cartPos = {kSentinel, kSentinel, kSentinel};
    w.orientation = {kSentinel, kSentinel, kSentinel, kSentinel};
    std::fill(std::begin(w.jointpos), std::end(w.jointpos), kSentinel);
    return w;
}

TEST(ProtoConversion, RoadPointDecodeFindsPositionAndChecksJointCount) {
    struct Case {
        const char* name;
        bool withPosition;     // position[0] = (1, 2, 3)
        int vectorEntries;     // positionVector = first n of (0.1, 0.2, 0.3, 0.4)
        int joints;            // jointpos = 0.1 * (i + 1)
        bool expectedResult;
        mvr::Pos expectedPos;  // kSentinel where untouched
        bool jointsCopied;
    };
    // The result is true only with six joints plus a position taken from the entry or from at
    // least three vector values. Position and joints are copied independently: a missing position
    // still copies the joints, and a wrong joint count still copies the position.
    const Case cases[] = {
        {"position wins over vector", true, 3, 6, true, {1, 2, 3}, true},
        {"vector when no position", false, 3, 6, true, {0.1, 0.2, 0.3}, true},
        {"vector longer than three", false, 4, 6, true, {0.1, 0.2, 0.3}, true},
        {"vector too short", false, 2, 6, false, {kSentinel, kSentinel, kSentinel}, true},
        {"no position at all", false, 0, 6, false, {kSentinel, kSentinel, kSentinel}, true},
        {"five joints", true, 0, 5, false, {1, 2, 3}, false},
        {"seven joints", true, 3, 7, false, {1, 2, 3}, false},
        {"no joints", false, 0, 0, false, {kSentinel, kSentinel, kSentinel}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pbc::ProtoRoadPoint msg;
        pbc::cartesianPos_U* cart = msg.mutable_cartpos();
        if (c.withPosition) {
            pbc::Pos* p = cart->add_position();
            p->set_x(1);
            p->set_y(2);
            p->set_z(3);
        }
        const double vec[4] = {0.1, 0.2, 0.3, 0.4};
        // Only the first vectorEntries of the four values are added; a case with four must still
        // yield just the first three.
        for (int i = 0; i < c.vectorEntries; ++i) cart->add_positionvector(vec[i]);
        pbc::Ori* o = msg.mutable_orientation();
        o->set_w(0.5);
        o->set_x(0.5);
        o->set_y(-0.5);
        o->set_z(0.5);
        // Six joints give 0.1 to 0.6. They are computed the same way as the expectation, so an
        // exact copy compares equal.
        for (int i = 0; i < c.joints; ++i) msg.add_jointpos(0.1 * (i + 1));

        mvr::wayPoint_S w = sentinelWaypoint();
        EXPECT_EQ(E::roadPointTypeConversion(msg, w), c.expectedResult);
        EXPECT_EQ(w.cartPos.x, c.expectedPos.x);
        EXPECT_EQ(w.cartPos.y, c.expectedPos.y);
        EXPECT_EQ(w.cartPos.z, c.expectedPos.z);
        // The orientation is taken in every case.
        EXPECT_EQ(w.orientation.w, 0.5);
        EXPECT_EQ(w.orientation.y, -0.5);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(w.jointpos[i], c.jointsCopied ? 0.1 * (i + 1) : kSentinel);
    }
}

TEST(ProtoConversion, QuaternionVectorWinsOverOrientationEntry) {
    struct Case {
        const char* name;
        bool withEntry;  // orientation[0] = (1, 0, 0, 0)
        std::vector<double> vector;
        cartesian_Ori_U expected;
    };
    // The vector is laid over the entry member by member in w, x, y, z order. So entry (1, 0, 0,
    // 0) with vector (0.5, 0.5) gives (0.5, 0.5, 0, 0), and members neither source reaches keep
    // their sentinel.
    const Case cases[] = {
        {"both present", true, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"entry only", true, {}, {1, 0, 0, 0}},
        {"vector only", false, {0, 0, 1, 0}, {0, 0, 1, 0}},
        {"short vector overwrites leading members", true, {0.5, 0.5}, {0.5, 0.5, 0, 0}},
        {"short vector without entry keeps the rest", false, {0.5}, {0.5, kSentinel, kSentinel, kSentinel}},
        {"nothing keeps everything", false, {}, {kSentinel, kSentinel, kSentinel, kSentinel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pbc::cartesianOri_U msg;
        if (c.withEntry) {
            pbc::Ori* o = msg.add_orientation();
            o->set_w(1);
            o->set_x(0);
            o->set_y(0);
            o->set_z(0);
        }
        for (double v : c.vector) msg.add_quaternionvector(v);
        cartesian_Ori_U ori{kSentinel, kSentinel, kSentinel, kSentinel};
        // The conversion returns true even when neither source is present.
        EXPECT_TRUE(E::cartesianOriUTypeConversion(msg, ori));
        EXPECT_EQ(ori.w, c.expected.w);
        EXPECT_EQ(ori.x, c.expected.x);
        EXPECT_EQ(ori.y, c.expected.y);
        EXPECT_EQ(ori.z, c.expected.z);
    }
}

TEST(ProtoConversion, JointCartDecodeZeroFillsMissingEntries) {
    // Empty, two and eight values: missing slots become 0, and values past the sixth are dropped.
    const std::vector<std::vector<double>> inputs = {{}, {1.5, 2.5}, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& input : inputs) {
        pbc::joint_cart_U msg;
        for (double v : input) msg.add_jointpara(v);
        msg.add_cartpara(99);  // never read
        joint_cart_U rec;
        std::fill(std::begin(rec.jointPara), std::end(rec.jointPara), kSentinel);
        EXPECT_TRUE(E::jointCartUTypeConversion(msg, rec));
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(rec.jointPara[i], i < input.size() ? input[i] : 0.0) << i;
    }
}

TEST(ProtoConversion, ProfileDecodeCopiesRelativePositionOnlyWhenItHasThreeEntries) {
    // Only exactly three entries are copied; 0, 2 and 4 all leave the preset 9.0f.
    for (int entries : {0, 2, 3, 4}) {
        SCOPED_TRACE(entries);
        pbc::RobotMoveProfile msg;
        pbc::relativeMove_t* rel = msg.mutable_relativemove();
        for (int i = 0; i < entries; ++i) rel->add_relativeposition(0.25f * (i + 1));
        msg.mutable_maxvelc()->add_jointpara(3.0);
        RobotMoveProfile rec{};
        rec.relativeMove.relativePosition[0] = 9.0f;
        rec.relativeMove.relativePosition[1] = 9.0f;
        rec.relativeMove.relativePosition[2] = 9.0f;
        // jointPara[4] is preset so that reading it back as zero shows the whole list is cleared
        // before the single entry is copied.
        rec.maxVelc.jointPara[4] = kSentinel;
        rec.jerkAccRatio = 0.75;
        E::ProtoRobotMoveProfileType2MovriType(msg, rec);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rec.relativeMove.relativePosition[i], entries == 3 ? 0.25f * (i + 1) : 9.0f);
        }
        EXPECT_EQ(rec.maxVelc.jointPara[0], 3.0);
        EXPECT_EQ(rec.maxVelc.jointPara[4], 0.0);  // zero-filled before copying
        EXPECT_EQ(rec.jerkAccRatio, 0.75);         // not on the wire, so untouched
    }
}

TEST(ProtoConversion, ProfileEnumsOutsideTheWireEnumsAreNotEncodable) {
    struct Case {
        const char* name;
        mvr::move_track subMoveMode;
        mvr::teach_mode teachMode;
        bool encodable;
    };
    // The track kinds and teach mode named in the cases are record enum values outside the wire
    // enums.
    const Case cases[] = {
        {"schema values", mvr::JOINT_GNUBSPLINEINTP, mvr::ROT_Z, true},
        {"internal track kind 11", mvr::ARC, mvr::NO_TEACH, false},
        {"internal track kind 101", mvr::TRACK_ARC_CIR_LIB, mvr::NO_TEACH, false},
        {"teach mode 13", mvr::NO_TRACK, static_cast<mvr::teach_mode>(13), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotMoveProfile profile{};
        profile.moveMode = MODEP;
        profile.subMoveMode = c.subMoveMode;
        profile.teachMode = c.teachMode;
        EXPECT_EQ(E::isMoveProfileEncodable(profile), c.encodable);
        // Even when the conversion is used directly, an unknown value never reaches the wire.
        pbc::RobotMoveProfile msg;
        E::MovriRobotMoveProfileType2ProtoType(profile, msg);
        // IsInitialized is false exactly for the unencodable profiles, and serialization then
        // fails.
        EXPECT_EQ(msg.IsInitialized(), c.encodable);
        ProtoBuffer out;
        Output output = capture([&] { EXPECT_EQ(E::ProtobufDataSerializeToArray(msg, out), c.encodable); });
        // On failure the buffer stays empty, and the only output is the log line with its leading
        // space.
        EXPECT_EQ(out.empty(), !c.encodable);
        if (!c.encodable) {
            EXPECT_EQ(output.only(), line(Sink::Log, " Serialize fail."));
        }
    }
}

TEST(ProtoConversion, SafetyRecordsAlwaysEncodeTheirFullLists) {
    // The record is all zero apart from two members, yet every list entry is still written: six
    // joint speeds and sixteen orpeError entries.
    mvr::RobotSafetyConfig config{};
    config.robotReducedConfigJointSpeed[5] = 65535;
    config.robotReducedConfigTcpSpeed = 4000000000u;  // beyond int32 on the wire, back intact
    pbc::ProtoRobotSafetyConfig configMsg;
    E::RobotSafetyConfigTypeConversion(config, configMsg);
    EXPECT_EQ(configMsg.robotreducedconfigjointspeed_size(), 6);

    mvr::OrpeSafetyStatus status{};
    status.orpeError[15] = 200;
    pbc::ProtoOrpeSafetyStatus statusMsg;
    E::OrpeSafetyStatusTypeConversion(status, statusMsg);
    EXPECT_EQ(statusMsg.orpeerror_size(), 16);

    mvr::RobotSafetyConfig configBack{};
    // Reading back restores the values, including the TCP speed above the int32 range.
    E::RobotSafetyConfigTypeConversion(configMsg, configBack);
    EXPECT_EQ(configBack.robotReducedConfigJointSpeed[5], 65535);
    EXPECT_EQ(configBack.robotReducedConfigTcpSpeed, 4000000000u);
    mvr::OrpeSafetyStatus statusBack{};
    E::OrpeSafetyStatusTypeConversion(statusMsg, statusBack);
    EXPECT_EQ(statusBack.orpeError[15], 200);
}

TEST(ProtoConversion, ShortSafetyListsFillOnlyTheirEntries) {
    pbc::ProtoRobotSafetyConfig configMsg;
    configMsg.add_robotreducedconfigjointspeed(70000);  // low 16 bits: 4464
    configMsg.add_robotreducedconfigjointspeed(2);
    // config is not value-initialized, so every joint speed is set to 7 first; entries beyond the
    // message's two must keep it.
    mvr::RobotSafetyConfig config;
    std::fill(std::begin(config.robotReducedConfigJointSpeed), std::end(config.robotReducedConfigJointSpeed), 7);
    E::RobotSafetyConfigTypeConversion(configMsg, config);
    EXPECT_EQ(config.robotReducedConfigJointSpeed[0], 4464);
    EXPECT_EQ(config.robotReducedConfigJointSpeed[1], 2);
    EXPECT_EQ(config.robotReducedConfigJointSpeed[2], 7);

    pbc::ProtoOrpeSafetyStatus statusMsg;
    // Twenty entries for sixteen slots: slot i gets i + 1, and the rest are dropped.
    for (int i = 0; i < 20; ++i) statusMsg.add_orpeerror(i + 1);
    mvr::OrpeSafetyStatus status{};
    E::OrpeSafetyStatusTypeConversion(statusMsg, status);
    EXPECT_EQ(status.orpeError[15], 16);  // the 17th to 20th entries have no room
}

TEST(ProtoConversion, ShortWrenchAndCalibrationResultsAreRejected) {
    struct Case {
        const char* name;
        int forces, torques, centroids, angles;
        bool accepted;
    };
    // A result needs at least three forces, three torques, three centroid values and two angles;
    // longer lists are read from their first entries.
    const Case cases[] = {
        {"complete", 3, 3, 3, 2, true},
        {"longer lists use the leading entries", 4, 5, 4, 3, true},
        {"two forces", 2, 3, 3, 2, false},
        {"no torque", 3, 0, 3, 2, false},
        {"two centroid values", 3, 3, 2, 2, false},
        {"one angle", 3, 3, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peripheral::ProtoFtSensorCalibResult msg;
        // Forces run 1, 2, 3, torques -1, -2, -3, centroids 0.1, 0.2, 0.3 and angles 0.5, 1.0, so
        // force[2] is 3 and angle[1] is 1.0.
        for (int i = 0; i < c.forces; ++i) msg.mutable_wrench()->add_force(i + 1);
        for (int i = 0; i < c.torques; ++i) msg.mutable_wrench()->add_torque(-(i + 1));
        msg.set_mass(2.5);
        for (int i = 0; i < c.centroids; ++i) msg.add_centroid(0.1 * (i + 1));
        for (int i = 0; i < c.angles; ++i) msg.add_angle(0.5 * (i + 1));

        FtSensorCalResult result;
        std::memset(&result, 0, sizeof(result));
        result.mass = kSentinel;
        EXPECT_EQ(E::ProtoFtSensorCalResultToRobotType(msg, result), c.accepted);
        EXPECT_EQ(result.mass, c.accepted ? 2.5 : kSentinel);  // a rejected result leaves the record alone
        if (c.accepted) {
            EXPECT_EQ(result.wrench.force[2], 3);
            EXPECT_EQ(result.wrench.torque[2], -3);
            // DOUBLE_EQ, because 0.1 * 3 is not exactly 0.3 in double.
            EXPECT_DOUBLE_EQ(result.centroid[2], 0.3);
            EXPECT_EQ(result.angle[1], 1.0);
        }

        WrenchParam wrench{};
        wrench.force[0] = kSentinel;
        // ProtoWrenchToWrench looks only at forces and torques, so the centroid and angle cases
        // still convert their wrench.
        const bool wrenchComplete = c.forces >= 3 && c.torques >= 3;
        EXPECT_EQ(E::ProtoWrenchToWrench(msg.wrench(), wrench), wrenchComplete);
        EXPECT_EQ(wrench.force[0], wrenchComplete ? 1 : kSentinel);
    }
}

TEST(ProtoConversion, ToolParamConversions) {
    pbc::ToolParam msg;
    E::toolParamTypeConversion(mvr::ToolInEndDesc{{1, 2, 3}, {1, 0, 0, 0}}, msg);
    // An error entry is set so the dynamics conversion below can be seen to drop it along with the
    // kinematics entry.
    setStatus(msg.mutable_errorinfo(), 5, "old");
    // The dynamics conversion starts from a clean message.
    mvr::ToolDynamicsParam dyn{0.1, 0.2, 0.3, 4.5, {1, 2, 3, 4, 5, 6}};
    E::toolParamTypeConversion(dyn, msg);
    EXPECT_EQ(msg.toolkinematicsparam_size(), 0);
    EXPECT_FALSE(msg.has_errorinfo());
    ASSERT_EQ(msg.tooldynamicsparam_size(), 1);

    mvr::ToolDynamicsParam back{};
    EXPECT_TRUE(E::toolParamTypeConversion(msg, back));
    // The payload 4.5 and the last inertia value 6, read back as toolInertia.zz, come back from
    // the single dynamics entry.
    EXPECT_EQ(back.payload, 4.5);
    EXPECT_EQ(back.toolInertia.zz, 6);
    mvr::ToolInEndDesc desc{};
    EXPECT_FALSE(E::toolParamTypeConversion(msg, desc));  // no kinematics entry

    // The kinematics conversion only appends.
    E::toolParamTypeConversion(mvr::ToolInEndDesc{{7, 8, 9}, {0, 1, 0, 0}}, msg);
    // The dynamics entry survives the append, and the new kinematics entry (7, 8, 9) with
    // orientation x = 1 is what gets read.
    EXPECT_EQ(msg.tooldynamicsparam_size(), 1);
    EXPECT_TRUE(E::toolParamTypeConversion(msg, desc));
    EXPECT_EQ(desc.toolInEndPosition.z, 9);
    EXPECT_EQ(desc.toolInEndOrientation.x, 1);
}

TEST(ProtoConversion, GeneralDataHelpers) {
    pbm::ProtoCommunicationGeneralData msg;
    E::makeProtoCommunicationGeneralData(msg, {3, -4}, {true, false, true});
    EXPECT_EQ(msg.type(), 1);

    // The preset contents 99 and false must be replaced, not appended to.
    std::vector<int> ints = {99};
    std::vector<bool> bools = {false};
    int errorCode = 0;
    E::resolveProtoCommunicationGeneralData(msg, ints, bools, errorCode);
    EXPECT_EQ(ints, (std::vector<int>{3, -4}));
    EXPECT_EQ(bools, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(errorCode, 0);  // no status: the preset value stays

    // A nonzero preset also survives while the message has no status entry.
    errorCode = 17;
    E::resolveProtoCommunicationGeneralData(msg, ints, bools, errorCode);
    EXPECT_EQ(errorCode, 17);

    setStatus(msg.add_errorinfo(), 4);
    setStatus(msg.add_errorinfo(), 9);
    E::resolveProtoCommunicationGeneralData(msg, ints, bools, errorCode);
    EXPECT_EQ(errorCode, 4);  // the first entry counts
}

TEST(ProtoConversion, StatusEnvelopeTextEndsAtFirstNul) {
    pbc::RobotCommonResponse status;
    // A nine-byte string with a NUL after "ok": only the part before it is stored, with the code
    // as given.
    E::ProtoRobotCommonResponseInit(&status, -3, std::string("ok\0hidden", 9));
    EXPECT_EQ(status.errorcode(), -3);
    EXPECT_EQ(status.errormsg(), "ok");
    E::ProtoRobotCommonResponseInit(nullptr, 1, "ignored");  // no target, no effect
}

TEST(ProtoConversion, SeamTrackingFlagsAndLists) {
    pbc::ProtoSeamTrack_t msg;
    mvr::SeamTracking track{};
    track.trackEnable = true;
    track.paraChanged = false;
    track.currentRoadPoint.orientation.w = 1;
    track.nextRoadPoint.jointpos[5] = 1.25;
    track.currentPosError[2] = -0.5;
    track.timeInterval = 8;
    // The two flags go out as 1 and 0, and the three-value position error goes out as a
    // three-entry list.
    E::SeamTrackToProtoSeamTrack(track, msg);
    EXPECT_EQ(msg.trackenable(), 1);
    EXPECT_EQ(msg.parachanged(), 0);
    EXPECT_EQ(msg.currentposerror_size(), 3);

    msg.set_trackenable(-2);  // only positive values mean "on"
    // 5 turns paraChanged on, while the road points, the error list and the interval must come
    // back unchanged.
    msg.set_parachanged(5);
    mvr::SeamTracking back{};
    EXPECT_TRUE(E::ProtoSeamTrackToSeamTrack(msg, back));
    EXPECT_FALSE(back.trackEnable);
    EXPECT_TRUE(back.paraChanged);
    EXPECT_EQ(back.nextRoadPoint.jointpos[5], 1.25);
    EXPECT_EQ(back.currentPosError[2], -0.5);
    EXPECT_EQ(back.timeInterval, 8);
}

TEST(ProtoConversion, NarrowingKeepsLowBitsAndWideningKeepsSign) {
    pbm::RobotDiagnosis msg;
    msg.set_armcanbusstatus(0x1FF);       // uint8: 0xFF
    msg.set_contorllertemp(-5);           // int8: -5
    msg.set_contorllerhumidity(300);      // uint8: 44
    msg.set_mactargetposbuffersize(70000);  // uint16: 4464
    msg.set_toolioerror(-1);              // uint8: 255
    // The record is value-initialized, so each member checked below can only come from the
    // message.
    mvr::RobotDiagnosis rec{};
    E::robotDiagnosisTypeConversionToStruct(msg, rec);
    EXPECT_EQ(rec.armCanbusStatus, 0xFF);
    EXPECT_EQ(rec.contorllerTemp, -5);
    EXPECT_EQ(rec.contorllerHumidity, 44);
    EXPECT_EQ(rec.macTargetPosBufferSize, 4464);
    EXPECT_EQ(rec.toolIoError, 255);

    pbm::RobotDiagnosis again;
    E::robotDiagnosisTypeConversionToProto(rec, again);
    EXPECT_EQ(again.contorllertemp(), -5);  // sign-extended
    EXPECT_EQ(again.toolioerror(), 255);    // zero-extended
    EXPECT_TRUE(again.IsInitialized());     // all 29 fields set

    pbm::ProtoJointCommonData drive;
    drive.set_jointcurvol(0x12345);  // int16: 0x2345
    drive.set_jointtagpos(-70000);   // int32 member: unchanged
    // -2 fits the member, so it passes through unchanged.
    drive.set_jointposds(-2);
    mvr::JointCommonData data{};
    E::ProtoJointCommonDataToRobotStruct(drive, data);
    EXPECT_EQ(data.JointCurVol, 0x2345);
    EXPECT_EQ(data.JointTagPos, -70000);
    EXPECT_EQ(data.JointPosDS, -2);
}

}  // namespace
