// Response decoders: status handling, partial outputs, capacities and limits,
// and the exact failure reports of decoders and builders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ProtoTestSupport.h"
#include "kinematics/RobotUtilService.h"

namespace {

using namespace proto_test;
using E = ProtoEncodeDecode;

// Starting value for the decoded speed. None of the test's integers divided by 1000 gives it, so
// finding it unchanged shows the decoder did not write the speed.
constexpr double kSentinel = -7.25;

// Every decoder gets each malformed or empty payload and must return false. Its only output must
// be its own parse-failure line, on the sink named in its DecoderCase, and nothing on any other
// sink.
TEST(ProtoDecoder, ParseFailuresReportTheirOwnLineOnTheirSink) {
    const std::vector<std::string> payloads = {std::string(), std::string("\xFF", 1), std::string("\x0A\x05\x01", 3)};
    for (const DecoderCase& decoder : allDecoders()) {
        for (const std::string& payload : payloads) {
            SCOPED_TRACE(std::string(decoder.name) + " on " + std::to_string(payload.size()) + " bytes");
            bool result = true;
            // `result` starts as true, so the EXPECT_FALSE below passes only when the decoder
            // actually returned false.
            Output output = capture([&] { result = decoder.decode(payload.data(), payload.size()); });
            EXPECT_FALSE(result);
            EXPECT_EQ(output.only(), line(decoder.sink, decoder.parseFailure));
        }
    }
}

// Each request builder is given input it must refuse. The output buffer already holds a valid
// login request, so the test can see that a failing builder empties and releases the buffer
// instead of leaving the stale request in place.
TEST(ProtoDecoder, BuilderFailuresLeaveAnEmptyBufferAndReportOnTheirSink) {
    RobotMoveProfile badProfile{};
    badProfile.subMoveMode = mvr::CARTESIAN_MOVEP_CIRCLE;  // internal kind, never on the wire
    // Forward kinematics refuses these angles; a zero waypoint must not go out instead.
    mvr::CoordCalibrateByJointAngleAndTool nanJoints{};
    // Only one joint of one waypoint is NaN and every other value is zero, so a single non-finite
    // angle must be enough to reject the whole request.
    nanJoints.jointPara[1].jointPos[4] = std::nan("");
    mvr::CoordCalibrateByJointAngleAndTool infiniteJoints{};
    // A second non-finite case: negative infinity, in another waypoint and another joint index
    // than the NaN case.
    infiniteJoints.jointPara[2].jointPos[0] = -HUGE_VAL;
    // One builder under test: a trace name, the call that fills the buffer, and the single sink
    // and text its failure must produce.
    struct Case {
        const char* name;
        std::function<bool(ProtoBuffer&)> build;
        Sink sink;
        const char* text;
    };
    // Most failures print to standard output. The force-calibration case reports on the log sink,
    // and its expected text starts with a space.
    const Case cases[] = {
        {"robotMove with an internal track kind",
         [&](ProtoBuffer& b) { return E::getRequest_robotMove(b, badProfile, {mvr::wayPoint_S{}}); }, Sink::Stdout,
         "getRequest_robotMove invalid move profile."},
        {"teach move by tool end points",
         [&](ProtoBuffer& b) { return E::getRequest_robotTeachMove(b, badProfile, CoordCalibrateByToolEndPoint{}); },
         Sink::Stdout, "getRequest_robotTeachMove invalid move profile."},
        {"teach move by joint angles",
         [&](ProtoBuffer& b) {
             // The joint angles here are all zero and finite, so the expected report comes from
             // the profile check alone, not from the finiteness check.
             return E::getRequest_robotTeachMove(b, badProfile, mvr::CoordCalibrateByJointAngleAndTool{},
                                                RobotUtilService::robotFk);
         },
         Sink::Stdout, "getRequest_robotTeachMove invalid move profile."},
        {"teach move by joint angles with a NaN",
         [&](ProtoBuffer& b) { return E::getRequest_robotTeachMove(b, RobotMoveProfile{}, nanJoints, RobotUtilService::robotFk); },
         Sink::Stdout, "getRequest_robotTeachMove joint angles not finite."},
        {"teach move by joint angles with an infinite one",
         [&](ProtoBuffer& b) { return E::getRequest_robotTeachMove(b, RobotMoveProfile{}, infiniteJoints, RobotUtilService::robotFk); },
         Sink::Stdout, "getRequest_robotTeachMove joint angles not finite."},
        {"firmware with a negative length", [](ProtoBuffer& b) { return E::getRequest_firmwareUpgrade(b, 1, "x", -1); },
         Sink::Stdout, "getRequest_firmwareUpgrade Serialize fail."},
        {"firmware without content", [](ProtoBuffer& b) { return E::getRequest_firmwareUpgrade(b, 1, nullptr, 4); },
         Sink::Stdout, "getRequest_firmwareUpgrade Serialize fail."},
        {"force calibration without arrays",
         [](ProtoBuffer& b) { return E::getRequest_FtSensorCalibParam(b, nullptr, nullptr); }, Sink::Log,
         " Serialize fail."},
    };
    // Each case starts from a fresh buffer, so one case's result cannot carry over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtoBuffer out;
        // Filling the buffer first makes the later empty() and null-data checks meaningful;
        // without this step an untouched buffer would pass them too.
        ASSERT_TRUE(E::getRequest_login(out, "stale", "content"));
        bool result = true;
        Output output = capture([&] { result = c.build(out); });
        EXPECT_FALSE(result);
        EXPECT_TRUE(out.empty());
        // Both a size of zero and a null data pointer are required, so the buffer must be released
        // and not only shortened.
        EXPECT_EQ(out.data(), nullptr);
        EXPECT_EQ(output.only(), line(c.sink, c.text));
    }
}

// The serialized event is expected to take exactly encodedSize bytes. Capacities of one less,
// exactly that, ten more, zero and negative show that the write happens only when the whole event
// fits.
TEST(ProtoDecoder, EventIsWrittenIntoTheCallersBufferOnlyWhenItFits) {
    const mvr::RobotEventInfo event{mvr::RobotEventSocketDisconnected, 0, "Server disconnected."};
    // Expected serialized size of the event above. The capacity cases are built around this value.
    const int encodedSize = 26;
    struct Case {
        int capacity;
        bool fits;
    };
    for (const Case c : {Case{encodedSize - 1, false}, Case{encodedSize, true}, Case{encodedSize + 10, true},
                         Case{0, false}, Case{-4, false}}) {
        SCOPED_TRACE(c.capacity);
        // The buffer has 16 bytes more than the event needs, all set to 0xAB. Even with a capacity
        // of encodedSize + 10, a write past the event would land inside the vector and be seen.
        std::vector<uint8_t> buffer(encodedSize + 16, 0xAB);
        // In-out argument: it carries the capacity in, and carries back the number of bytes
        // written when the event fits.
        int length = c.capacity;
        // `result` starts as the opposite of the expected outcome, so the check below proves the
        // call assigned it.
        bool result = !c.fits;
        Output output = capture([&] { result = E::getResponse_Event(buffer.data(), length, event); });
        EXPECT_EQ(result, c.fits);
        EXPECT_EQ(length, c.fits ? encodedSize : c.capacity);  // unchanged when it does not fit
        EXPECT_EQ(output.only().first, Sink::None);
        if (!c.fits) {
            EXPECT_EQ(buffer[0], 0xAB);  // nothing written
        }
        // With any capacity, the byte right after the encoded event must keep its fill.
        EXPECT_EQ(buffer[encodedSize], 0xAB);     // never beyond the event
    }
    // A null destination fails differently from a short one. The length is set to 0 instead of
    // being left unchanged, and a serialize-failure line goes to the log.
    int length = 100;
    Output output = capture([&] { EXPECT_FALSE(E::getResponse_Event(nullptr, length, event)); });
    EXPECT_EQ(length, 0);
    EXPECT_EQ(output.only(), line(Sink::Log, "getResponse_Event Serialize fail."));
}

// Replies whose payload sits in entry 0 of a list behind a required status.
struct EnvelopeCase {
    const char* name;
    // Builds the serialized reply with the given status code. When `withEntry` is false, the
    // payload is left out.
    std::function<std::string(int code, bool withEntry)> reply;
    // Decodes into a sentinel-filled record; `written` tells whether the record changed.
    std::function<bool(const std::string& bytes, int& errorCode, bool& written)> decode;
};

// Compares the whole object byte by byte, so a change in any member counts as a write.
template <class Record>
bool changed(const Record& record, const Record& before) {
    return std::memcmp(&record, &before, sizeof(Record)) != 0;
}

// The table is built once, on first use, and shared by every test that reads it.
const std::vector<EnvelopeCase>& envelopeDecoders() {
    static const std::vector<EnvelopeCase> cases = {
        {"tcpParam",
         [](int code, bool entry) {
             pbc::ProtoResponseRobotTcpParam r;
             if (entry) E::robotTcpParamTypeConversion(RobotTcpParam{{1, 2, 3, 4}, {5, 6, 7, 8}}, *r.add_tcpparam());
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             RobotTcpParam rec, before;
             // Every byte is set to 0x5A before decoding. A decoder that writes any field, even a
             // zero, then shows as changed.
             std::memset(&rec, 0x5A, sizeof(rec));
             before = rec;
             const bool ok = E::resolveResponse_tcpParam(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
        {"gravityComponent",
         [](int code, bool entry) {
             pbc::ProtoResponseRobotGravityComponent r;
             if (entry) E::robotGravityComponentTypeConversion(mvr::RobotGravityComponent{1, 2, 3}, *r.add_gravitycomponent());
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             // A sentinel of 9s, which differs from the 1, 2, 3 the entry carries, so a conversion
             // is visible.
             mvr::RobotGravityComponent rec{9, 9, 9}, before = rec;
             const bool ok = E::resolveResponse_gravityComponent(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
        {"collisionCurrent",
         [](int code, bool entry) {
             pbc::ProtoResponseRobotCollisionCurrent r;
             if (entry) r.add_collisioncurrent()->set_collisionclass(6);
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             // Only the collision class is checked: 99 before decoding, and 6 if the entry was
             // converted.
             RobotCollisionCurrent rec{};
             rec.collisionClass = 99;
             const bool ok = E::resolveResponse_collisionCurrent(b.data(), b.size(), rec, code);
             written = rec.collisionClass != 99;
             return ok;
         }},
        {"devInfo",
         [](int code, bool entry) {
             pbc::ProtoResponseRobotDevInfo r;
             if (entry) {
                 pbm::OurRobotDevInfo* d = r.add_devinfo();
                 d->set_type(2);
                 for (auto* s : {d->mutable_revision(), d->mutable_manuid(), d->mutable_jointtype(), d->mutable_desc(),
                                 d->mutable_slavedevversion(), d->mutable_extendioboardversion()}) {
                     *s = "v1";
                 }
             }
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             mvr::RobotDevInfo rec;
             // The record is filled with 'z'. Only `type` is checked for the write: the entry sets
             // it to 2, which differs from the fill.
             std::memset(&rec, 'z', sizeof(rec));
             const bool ok = E::resolveResponse_devInfo(b.data(), b.size(), rec, code);
             written = rec.type != 'z';
             return ok;
         }},
        {"safetyConfig",
         [](int code, bool entry) {
             pbc::ProtoResponseRobotSafetyConfig r;
             if (entry) E::RobotSafetyConfigTypeConversion(mvr::RobotSafetyConfig{{1, 1, 1, 1, 1, 1}, 1, 1, 1, 1, 1, 1}, *r.add_safetyconfig());
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             // The record starts at zero and the entry's values are all 1. A write therefore shows
             // as a non-zero value in the one member that is checked.
             mvr::RobotSafetyConfig rec{};
             const bool ok = E::resolveResponse_safetyConfig(b.data(), b.size(), rec, code);
             written = rec.robotReducedConfigPower != 0;
             return ok;
         }},
        {"safetyStatus",
         [](int code, bool entry) {
             pbc::ProtoResponseOrpeSafetyStatus r;
             if (entry) E::OrpeSafetyStatusTypeConversion(mvr::OrpeSafetyStatus{1, 1, {1}, 1, 1, 1}, *r.add_safetystatus());
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             // Both records are value-initialized alike, so any member written from the entry's
             // non-zero values makes them differ.
             mvr::OrpeSafetyStatus rec{}, before{};
             const bool ok = E::resolveResponse_safetyStatus(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
        {"getToolDynamicsParam",
         [](int code, bool entry) {
             // The tool reply carries its fields on the message itself, not in a list. "Without
             // entry" here means those fields are simply left unset.
             pbc::ToolParam r;
             if (entry) E::toolParamTypeConversion(mvr::ToolDynamicsParam{1, 2, 3, 4, {5, 6, 7, 8, 9, 10}}, r);
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             mvr::ToolDynamicsParam rec{}, before{};
             const bool ok = E::resolveResponse_getToolDynamicsParam(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
        {"getToolKinematicsParam",
         [](int code, bool entry) {
             pbc::ToolParam r;
             // The same message type, filled from a kinematics description instead of dynamics
             // values.
             if (entry) E::toolParamTypeConversion(mvr::ToolInEndDesc{{1, 2, 3}, {1, 0, 0, 0}}, r);
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             mvr::ToolInEndDesc rec{}, before{};
             const bool ok = E::resolveResponse_getToolKinematicsParam(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
        {"FtSensorCalibResult",
         [](int code, bool entry) {
             // This reply is produced by the library's own response builder, which also writes the
             // status code. Parsing it back lets the test drop the result field for the no-entry
             // case.
             ProtoBuffer out;
             EXPECT_TRUE(E::getResponse_FtSensorCalibResult(out, FtSensorCalResult{{{1, 2, 3}, {4, 5, 6}}, 1, {1, 2, 3}, {1, 2}}, code, "m"));
             peripheral::ProtoResponseFtSensorCalibResult r;
             EXPECT_TRUE(r.ParseFromArray(out.data(), static_cast<int>(out.size())));
             if (!entry) r.clear_ftsensorcalibresult();
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             FtSensorCalResult rec{}, before{};
             const bool ok = E::resolveResponse_FtSensorCalibResult(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
        {"Wrench",
         [](int code, bool entry) {
             peripheral::ProtoResponseWrench r;
             if (entry) E::WrenchToProtoWrench(WrenchParam{{1, 2, 3}, {4, 5, 6}}, *r.add_wrench());
             setStatus(r.mutable_errorinfo(), code);
             return wire(r);
         },
         [](const std::string& b, int& code, bool& written) {
             WrenchParam rec{}, before{};
             const bool ok = E::resolveResponse_Wrench(b.data(), b.size(), rec, code);
             written = changed(rec, before);
             return ok;
         }},
    };
    return cases;
}

// With status 0 and an entry, the decoder returns true and converts the entry. A non-zero status
// returns true with the record untouched, whether or not an entry is present. Status 0 with no
// entry is the one failure.
TEST(ProtoDecoder, EnvelopeRepliesConvertOnlyWithStatusZeroAndNeedTheirEntry) {
    struct Case {
        int code;
        bool withEntry;
        bool result;
        bool written;
    };
    const Case cases[] = {
        {0, true, true, true},
        {2, true, true, false},    // reported (the caller maps it to 10023), record untouched
        {-1, true, true, false},
        {0, false, false, false},  // nothing to convert: a decode failure, no absent entry read
        {4, false, true, false},
    };
    for (const EnvelopeCase& decoder : envelopeDecoders()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(decoder.name) + " code " + std::to_string(c.code) +
                         (c.withEntry ? " with entry" : " without entry"));
            const std::string bytes = decoder.reply(c.code, c.withEntry);
            // A sentinel that no case sends, so the later check proves every decode reported the
            // reply's own code.
            int errorCode = 12345;
            bool written = false;
            Output output = capture([&] { EXPECT_EQ(decoder.decode(bytes, errorCode, written), c.result); });
            EXPECT_EQ(errorCode, c.code);  // always reported
            EXPECT_EQ(written, c.written);
            // Even the failing case prints nothing. A missing entry fails silently, unlike a parse
            // failure.
            EXPECT_EQ(output.only().first, Sink::None);
        }
    }
}

// Here the status is a repeated field that may be absent. The return value tells whether a status
// was present, while the content is copied in both cases.
TEST(ProtoDecoder, StatusListRepliesReportWhetherAStatusWasPresent) {
    for (bool withStatus : {false, true}) {
        SCOPED_TRACE(withStatus);
        pbc::ProtoJointAngleResponse angles;
        pbc::ProtoJointAngle* a = angles.mutable_jointangle();
        a->set_joint1(0.1);
        a->set_joint2(0.2);
        a->set_joint3(0.3);
        a->set_joint4(0.4);
        a->set_joint5(0.5);
        a->set_joint6(0.6);
        if (withStatus) setStatus(angles.add_errorinfo(), 3);
        std::string bytes = wire(angles);
        mvr::JointParam joints{};
        // Left unchanged when the reply carries no status entry.
        int errorCode = -9;
        EXPECT_EQ(E::resolveResponse_jointAngle(bytes.data(), bytes.size(), joints, errorCode), withStatus);
        EXPECT_EQ(joints.jointPos[5], 0.6);  // copied either way
        EXPECT_EQ(errorCode, withStatus ? 3 : -9);

        pbc::ProtoRoadPointResponse road;
        E::roadPointTypeConversion(mvr::wayPoint_S{{1, 2, 3}, {1, 0, 0, 0}, {1, 2, 3, 4, 5, 6}}, *road.mutable_waypoint());
        // With only five joints the joint conversion fails, so `jointpos` stays zero. The
        // Cartesian position is still copied, and the return value still depends only on the
        // status.
        road.mutable_waypoint()->mutable_jointpos()->RemoveLast();  // five joints: the conversion fails, ignored
        if (withStatus) setStatus(road.add_errorinfo(), 0);
        bytes = wire(road);
        mvr::wayPoint_S waypoint{};
        EXPECT_EQ(E::resolveResponse_waypoint(bytes.data(), bytes.size(), waypoint, errorCode), withStatus);
        EXPECT_EQ(waypoint.cartPos.z, 3);
        EXPECT_EQ(waypoint.jointpos[0], 0);

        pbm::ProtoCommunicationRobotDiagnosisInfo info;
        info.set_num(1);
        pbm::RobotDiagnosis* diag = info.add_robotdiagnosis();
        E::robotDiagnosisTypeConversionToProto(mvr::RobotDiagnosis{}, *diag);
        diag->set_robotendspeed(0.25f);
        if (withStatus) setStatus(info.add_errorinfo(), 7);
        bytes = wire(info);
        mvr::RobotDiagnosis diagnosis{};
        // Reset to a sentinel because this decoder writes 0 when no status is present. It also
        // returns true in both cases, unlike the two decoders above.
        errorCode = -9;
        EXPECT_TRUE(E::resolveResponse_robotDiagnosisInfo(bytes.data(), bytes.size(), diagnosis, errorCode));
        EXPECT_EQ(errorCode, withStatus ? 7 : 0);
        EXPECT_EQ(diagnosis.robotEndSpeed, 0.25f);
    }
}

// A reply without a status is rejected outright: each decoder returns false, and neither its
// output vector nor the error code changes.
TEST(ProtoDecoder, IoAndIdentificationRepliesWithoutStatusAreRejected) {
    pbm::ProtoCommunicationRobotDiagnosisIOData digital;
    digital.set_type(0);
    E::RobotDiagnosisIODescTypeConversion(mvr::RobotDiagnosisIODesc{1, 1, 0}, *digital.add_iodesc());
    pbm::ProtoCommunicationRobotAnalogIOData analog;
    analog.set_type(0);
    E::RobotAnalogIODescTypeConversion(mvr::RobotAnalogIODesc{1, 2.5f, 0}, *analog.add_iodesc());
    pbm::ProtoCommunicationDynIdentifyResults dyn;
    dyn.set_temp(30);
    dyn.add_param(11);
    dyn.add_param(-12);

    // Outputs are pre-filled with 9s, so any write or resize shows in the checks below.
    std::vector<mvr::RobotDiagnosisIODesc> digitalOut = {{9, 9, 9}};
    std::vector<mvr::RobotAnalogIODesc> analogOut = {{9, 9.0f, 9}};
    std::vector<int> params = {9};
    int errorCode = -9;
    std::string bytes = wire(digital);
    EXPECT_FALSE(E::resolveResponse_robotDiagnosisIOData(bytes.data(), bytes.size(), digitalOut, errorCode));
    bytes = wire(analog);
    EXPECT_FALSE(E::resolveResponse_robotAnalogIOData(bytes.data(), bytes.size(), analogOut, errorCode));
    bytes = wire(dyn);
    EXPECT_FALSE(E::resolveResponse_getDynIdentifyResults(bytes.data(), bytes.size(), params, errorCode));
    EXPECT_EQ(digitalOut.size(), 1u);
    EXPECT_EQ(analogOut[0].value, 9.0f);
    EXPECT_EQ(params, std::vector<int>{9});
    EXPECT_EQ(errorCode, -9);

    // With a non-zero status the identification results are left alone.
    setStatus(dyn.add_errorinfo(), 3);
    bytes = wire(dyn);
    EXPECT_TRUE(E::resolveResponse_getDynIdentifyResults(bytes.data(), bytes.size(), params, errorCode));
    EXPECT_EQ(errorCode, 3);
    EXPECT_EQ(params, std::vector<int>{9});
    // The same status entry is changed to 0 rather than a second one being added. The parameters
    // then replace the caller's single 9 instead of being appended after it.
    dyn.mutable_errorinfo(0)->set_errorcode(0);
    bytes = wire(dyn);
    EXPECT_TRUE(E::resolveResponse_getDynIdentifyResults(bytes.data(), bytes.size(), params, errorCode));
    EXPECT_EQ(params, (std::vector<int>{11, -12}));
}

// Cases cover more entries than room, fewer entries and no status, an exact fit, and zero
// capacity. Filled slots are exactly min(entries, capacity), and the decoder returns true in every
// case.
TEST(ProtoDecoder, JointStatusFillsAtMostTheCallersCapacity) {
    struct Case {
        int entries;
        int capacity;
        bool withStatus;
    };
    const Case cases[] = {{8, 6, true}, {4, 6, false}, {6, 6, true}, {3, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, room for " + std::to_string(c.capacity));
        pbc::ProtoRobotAllJointStatusResponse reply;
        reply.set_jointcount(static_cast<uint32_t>(c.entries));
        for (int i = 0; i < c.entries; ++i) {
            mvr::JointStatus js{i + 1, 2, 0.5f, 48.0f, 30.5f, 4, 0.25f, 0.75f, 3};
            pbc::ProtoJointStatus* entry = reply.add_jointstatus();
            E::jointStatusTypeConversion(js, *entry);
            // 70000 is 65536 + 4464, so only 4464 survives in the 16-bit member.
            entry->set_jointerrornum(70000);  // wider than the 16-bit member
        }
        if (c.withStatus) setStatus(reply.add_errorinfo(), 1);
        const std::string bytes = wire(reply);

        mvr::JointStatus status[8];
        // Slots past the filled count must keep these -1 values and an error number of 1.
        for (mvr::JointStatus& s : status) s = mvr::JointStatus{-1, -1, -1, -1, -1, -1, -1, -1, 1};
        int errorCode = -9;
        EXPECT_TRUE(E::resolveResponse_jointStatus(bytes.data(), bytes.size(), status, c.capacity, errorCode));
        EXPECT_EQ(errorCode, c.withStatus ? 1 : -9);
        const int filled = std::min(c.entries, c.capacity);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(status[i].jointCurrentI, i < filled ? i + 1 : -1) << i;
            EXPECT_EQ(status[i].jointErrorNum, i < filled ? 4464 : 1) << i;  // 70000 keeps its low 16 bits
        }
    }
}

// Each text longer than its field is cut to a prefix, and the rest of the member is zero bytes. In
// this run revision keeps 15 characters, desc keeps 11 and hwVersion keeps 7. Shorter texts are
// copied whole.
TEST(ProtoDecoder, DeviceTextsAreCutAtTheirLimits) {
    const std::string longText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 characters
    pbc::ProtoResponseRobotDevInfo reply;
    setStatus(reply.mutable_errorinfo(), 0);
    pbm::OurRobotDevInfo* d = reply.add_devinfo();
    // 0x1234 is expected to arrive as 0x34, meaning only its low 8 bits are kept.
    d->set_type(0x1234);
    d->set_revision(longText);
    d->set_manuid("short");
    d->set_jointtype(longText.substr(0, 15));
    d->set_desc(longText.substr(0, 20));
    d->set_slavedevversion(longText);
    d->set_extendioboardversion(longText.substr(0, 20));
    // Ten joint entries are sent, but only entries 0 and 7 are checked.
    for (int i = 0; i < 10; ++i) {
        pbm::JointVersion* v = d->add_jointver();
        v->set_hwversion("HW" + std::to_string(i) + "-abcdefgh");
        v->set_swversion(std::to_string(i) + longText);
        d->add_jointproductid(std::to_string(i) + longText);
    }
    const std::string bytes = wire(reply);
    mvr::RobotDevInfo info;
    // Filling with 'z' makes the zero-fill check below fail wherever the decoder left a byte
    // unwritten.
    std::memset(&info, 'z', sizeof(info));
    int errorCode = -1;
    ASSERT_TRUE(E::resolveResponse_devInfo(bytes.data(), bytes.size(), info, errorCode));

    EXPECT_EQ(info.type, 0x34);
    struct Field {
        const char* name;
        const char* member;
        size_t size;
        std::string expected;
    };
    const Field fields[] = {
        {"revision", info.revision, sizeof(info.revision), longText.substr(0, 15)},
        {"manuID", info.manuID, sizeof(info.manuID), "short"},
        {"jointType", info.jointType, sizeof(info.jointType), longText.substr(0, 15)},
        {"desc", info.desc, sizeof(info.desc), longText.substr(0, 11)},
        {"slaveDevVersion", info.slaveDevVersion, sizeof(info.slaveDevVersion), longText.substr(0, 15)},
        {"extendIoBoardVersion", info.extendIoBoardVersion, sizeof(info.extendIoBoardVersion), longText.substr(0, 11)},
        {"hwVersion[7]", info.jointVer[7].hwVersion, sizeof(info.jointVer[7].hwVersion), "HW7-abc"},
        {"swVersion[0]", info.jointVer[0].swVersion, sizeof(info.jointVer[0].swVersion), ("0" + longText).substr(0, 15)},
        {"jointProductID[7]", info.jointProductID[7], sizeof(info.jointProductID[7]), ("7" + longText).substr(0, 15)},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(std::string(f.member), f.expected);
        for (size_t i = f.expected.size(); i < f.size; ++i) EXPECT_EQ(f.member[i], '\0') << i;  // zero-filled
    }
}

// The record's error status comes from the envelope's code 0x1FE, kept to its low 8 bits as 0xFE.
// The payload's own error status of 77 is ignored.
TEST(ProtoDecoder, ToolIoStatusTakesErrorStatusFromTheEnvelope) {
    pbm::ProtoCommunicationToolAllIOStatusInfoResponse reply;
    pbm::toolAllIOStatus* io = reply.mutable_tooliostatus();
    io->set_powertype(2);
    io->set_systemvoltage(24.1);
    io->set_systemtemperature(36.6);
    io->set_errorstatus(77);  // not read
    for (int i = 0; i < 6; ++i) {
        pbm::ToolDigitalStatus* s = io->add_digitaliostatus();
        s->set_iotype(8 + i % 2);
        // 256 + i has low byte i, so ioData equal to i shows the value was cut to 8 bits.
        s->set_iodata(256 + i);  // low 8 bits: i
    }
    io->add_aidata(1.5);
    setStatus(reply.mutable_errorinfo(), 0x1FE);
    const std::string bytes = wire(reply);

    RobotToolAllIOStatus status{};
    // Only one analog value is sent, so this preset must survive.
    status.aiData[1] = 9.0f;
    int errorCode = 0;
    ASSERT_TRUE(E::resolveResponse_robotToolIoStatus(bytes.data(), bytes.size(), status, errorCode));
    EXPECT_EQ(errorCode, 0x1FE);
    EXPECT_EQ(status.errorStatus, 0xFE);
    EXPECT_EQ(status.powerType, 2u);
    EXPECT_EQ(status.systemVoltage, 24.1f);
    EXPECT_EQ(status.systemTemperature, 36.6f);
    // Six digital entries are sent, and the first four are checked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(status.digitalIoStatus[i].ioType, static_cast<uint32_t>(8 + i % 2));
        EXPECT_EQ(status.digitalIoStatus[i].ioData, i);
    }
    EXPECT_EQ(status.aiData[0], 1.5f);
    EXPECT_EQ(status.aiData[1], 9.0f);  // only one value sent
}

TEST(ProtoDecoder, RepliesWithRequiredStatusAndPlainContent) {
    // Device name: copied whatever the status says.
    pbm::ProtoCommunicationEthernetDeviceNameResponse name;
    name.set_name("eth0");
    setStatus(name.mutable_errorinfo(), 5);
    std::string bytes = wire(name);
    std::string nameOut;
    int errorCode = 0;
    EXPECT_TRUE(E::resolveResponse_ethernetDeviceName(bytes.data(), bytes.size(), nameOut, errorCode));
    EXPECT_EQ(nameOut, "eth0");
    EXPECT_EQ(errorCode, 5);

    // Drive data: appended to what the caller already holds.
    pbm::ProtoJointCommonDataResponse drive;
    for (int i = 0; i < 2; ++i) {
        pbm::ProtoJointCommonData* d = drive.add_jointcommondata();
        // Reflection sets field number f of entry i to 100*i + f, in descriptor order. This
        // assumes every field of the message is int32. Example: entry 1's field 24 holds 124,
        // which the checks read back as JointPosDS.
        const google::protobuf::Reflection* reflection = d->GetReflection();
        const google::protobuf::Descriptor* descriptor = d->GetDescriptor();
        for (int f = 0; f < descriptor->field_count(); ++f) {
            reflection->SetInt32(d, descriptor->field(f), 100 * i + f);
        }
    }
    setStatus(drive.mutable_errorinfo(), 0);
    bytes = wire(drive);
    // The caller's vector already holds one element. The two decoded entries must be appended
    // after it, not replace it, giving size 3.
    std::vector<mvr::JointCommonData> jointData(1);
    jointData[0].JointPosDS = -1;
    EXPECT_TRUE(E::resolveResponse_jointCommonData(bytes.data(), bytes.size(), jointData, errorCode));
    ASSERT_EQ(jointData.size(), 3u);
    EXPECT_EQ(jointData[0].JointPosDS, -1);
    EXPECT_EQ(jointData[1].JointCurVol, 0);
    EXPECT_EQ(jointData[2].JointCurVol, 100);
    EXPECT_EQ(jointData[2].JointPosDS, 124);
    EXPECT_EQ(jointData[2].JointMAXPos, 112);

    // DH parameters and motion-function result: content only with status 0.
    for (int code : {0, 6}) {
        pbc::ProtoResponseRobotDhParam dh;
        dh.set_robottype(12);
        pbc::DhParam* p = dh.mutable_dhparam();
        p->set_a3(0.4);
        p->set_a4(0.3);
        p->set_d1(0.1);
        p->set_d2(0.12);
        p->set_d5(0.1);
        p->set_d6(0.09);
        setStatus(dh.mutable_errorinfo(), code);
        bytes = wire(dh);
        mvr::RobotType type = mvr::RobotTypeDefault;
        mvr::RobotDhPara para{};
        EXPECT_TRUE(E::resolveResponse_DhParam(bytes.data(), bytes.size(), type, para, errorCode));
        EXPECT_EQ(errorCode, code);
        // With a non-zero status the expected type is 0, which requires the starting
        // RobotTypeDefault to compare equal to 0.
        EXPECT_EQ(type, code == 0 ? 12 : 0);
        EXPECT_EQ(para.A4, code == 0 ? 0.3 : 0.0);
        EXPECT_EQ(para.D6, code == 0 ? 0.09 : 0.0);

        pbc::ProtoRobotMoveFuncResult func;
        func.set_ret(-4);
        setStatus(func.mutable_errorinfo(), code);
        bytes = wire(func);
        // A sentinel, so the non-zero-status case can show the result was left untouched.
        call_robot_motion_func_result result{99};
        EXPECT_TRUE(E::resolveResponse_moveControlResule(bytes.data(), bytes.size(), result, errorCode));
        EXPECT_EQ(result.ret, code == 0 ? -4 : 99);
    }

    // Common result.
    pbm::ProtoRobotCommonResponse common;
    // The common response is itself the status message, so setStatus is applied to it directly.
    setStatus(&common, 4, "no real robot");
    bytes = wire(common);
    CommunicationCommonResultResponse commonOut{};
    EXPECT_TRUE(E::resolveResponse_commonFormat(bytes.data(), bytes.size(), commonOut));
    EXPECT_EQ(commonOut.errorCode, 4);
    EXPECT_EQ(commonOut.errorMsg, "no real robot");

    // Diagnosis without envelope.
    pbm::RobotDiagnosis diag;
    E::robotDiagnosisTypeConversionToProto(mvr::RobotDiagnosis{}, diag);
    diag.set_brakestuats(true);
    // 0x101 is expected to decode as 1, so only the low 8 bits reach the member.
    diag.set_macdatainterruptwarning(0x101);
    bytes = wire(diag);
    mvr::RobotDiagnosis diagnosis{};
    EXPECT_TRUE(E::resolveResponse_robotDiagnosis(bytes.data(), bytes.size(), diagnosis));
    EXPECT_TRUE(diagnosis.brakeStuats);
    EXPECT_EQ(diagnosis.macDataInterruptWarning, 1);
}

// The cases are: integers without a status, a flag with status 2, both lists with a status, and an
// empty reply. Each decoder succeeds only when its own list has a first element, and leaves its
// output alone otherwise.
TEST(ProtoDecoder, GeneralDataRepliesNeedTheirFirstEntry) {
    struct Case {
        std::vector<int> ints;
        std::vector<bool> bools;
        bool withStatus;
    };
    const Case cases[] = {{{1500}, {}, false}, {{}, {true}, true}, {{-250, 7}, {false, true}, true}, {{}, {}, false}};
    for (const Case& c : cases) {
        pbm::ProtoCommunicationGeneralData reply;
        E::makeProtoCommunicationGeneralData(reply, c.ints, c.bools);
        if (c.withStatus) setStatus(reply.add_errorinfo(), 2);
        const std::string bytes = wire(reply);

        double speed = kSentinel;
        EXPECT_EQ(E::resolveResponse_robotEndSpeed(bytes.data(), bytes.size(), speed), !c.ints.empty());
        // The first integer is read in thousandths: 1500 becomes 1.5 and -250 becomes -0.25.
        EXPECT_EQ(speed, c.ints.empty() ? kSentinel : c.ints[0] / 1000.0);  // 1500 -> 1.5 m/s

        int progress = -1;
        EXPECT_EQ(E::resolveResponse_movepProgressNotify(bytes.data(), bytes.size(), progress), !c.ints.empty());
        EXPECT_EQ(progress, c.ints.empty() ? -1 : c.ints[0]);

        int errorCode = 0;
        bool exists = false;
        EXPECT_EQ(E::resolveResponse_isRealRobotExist(bytes.data(), bytes.size(), exists, errorCode), !c.bools.empty());
        EXPECT_EQ(exists, !c.bools.empty() && c.bools[0]);
        // The code starts at 0, so the no-status cases cannot tell an unchanged code from one
        // written as 0.
        EXPECT_EQ(errorCode, c.withStatus ? 2 : 0);
    }
    // A final check outside the table: 1500 in a reply without a status must still decode to 1.5.
    pbm::ProtoCommunicationGeneralData reply;
    E::makeProtoCommunicationGeneralData(reply, {1500}, {});
    const std::string bytes = wire(reply);
    double speed = 0;
    ASSERT_TRUE(E::resolveResponse_robotEndSpeed(bytes.data(), bytes.size(), speed));
    EXPECT_EQ(speed, 1.5);
}

}  // namespace
