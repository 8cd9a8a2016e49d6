// The joint-status reply read straight off the wire must give exactly what the
// message classes give: the same records, status code, success and report, on
// the plain encoding it reads itself and on every other byte string, which it
// must leave to the message classes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ProtoTestSupport.h"
#include "protocol/JointStatusWireDecoder.h"

namespace {

using namespace proto_test;
using E = ProtoEncodeDecode;

// Checks JointStatusWireDecoder::decode and ProtoEncodeDecode::resolveResponse_jointStatus against
// the generated message classes, using wire bytes built by hand. The helpers below write protobuf
// fields byte by byte, so a case can hold encodings a serializer would never emit.
// byMessageClasses and byCodec run the same bytes through each path into sentinel-filled Outcome
// records. expectSame then compares every slot, the status code and the report text. A case table,
// an over-capacity check and a seeded mutation loop all drive this comparison, and slots beyond
// any capacity must stay untouched.
constexpr int kSlots = 24;  // room for every capacity tried

// ---- Wire bytes by hand ----

std::string varint(uint64_t value) {
    std::string out;
    // Base-128 varint, low seven bits first, with the high bit set on every byte but the last: 300
    // gives 0xAC then 0x02. The do-while runs once for 0, giving the single byte 0x00.
    do {
        const auto low = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
        out.push_back(static_cast<char>(value != 0 ? (low | 0x80) : low));
    } while (value != 0);
    return out;
}
// A key is the field number shifted left three bits with the wire type below it: key(2, 2) is 18,
// one byte. The wire types used here are 0 varint, 2 length-delimited, 3 and 4 group start and
// end, and 5 fixed 32-bit.
std::string key(unsigned field, unsigned wireType) { return varint(field << 3 | wireType); }
std::string varintField(unsigned field, uint64_t value) { return key(field, 0) + varint(value); }
std::string floatField(unsigned field, float value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);  // little-endian host, as on the wire
    return key(field, 5) + bytes;
}
std::string bytesField(unsigned field, const std::string& bytes) {
    // The length prefix is itself a varint, so payloads of 128 bytes or more get a two-byte
    // length.
    return key(field, 2) + varint(bytes.size()) + bytes;
}
// An int32 as encoders write it: negative values sign-extended to ten bytes.
uint64_t int32Wire(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// The fields of one joint entry in declaration order (index 0 is field 1).
std::vector<std::string> entryFields(int32_t current, float position, uint32_t errorNum = 0) {
    // Each value is derived from current so a misplaced field shows. For current 100, field 2
    // holds ~100 = -101 (a ten-byte varint), field 6 holds 100 ^ 1 = 101, and field 8 is twice the
    // position.
    return {varintField(1, int32Wire(current)), varintField(2, int32Wire(~current)), floatField(3, position),
            floatField(4, 48.5f), floatField(5, 35.25f), varintField(6, int32Wire(current ^ 1)),
            floatField(7, -0.5f), floatField(8, position * 2), varintField(9, errorNum)};
}
std::string entry(int32_t current, float position, uint32_t errorNum = 0) {
    std::string out;
    for (const std::string& field : entryFields(current, position, errorNum)) out += field;
    return out;
}
// An entry whose field `field` is replaced by `replacement`.
std::string entryWith(unsigned field, const std::string& replacement) {
    // The chosen field is replaced whole: an empty replacement drops it, and a replacement with
    // another key changes its wire type. field must be 1 to 9.
    std::vector<std::string> fields = entryFields(1, 1.0f);
    fields[field - 1] = replacement;
    std::string out;
    for (const std::string& f : fields) out += f;
    return out;
}
std::string status(int32_t code, const std::string& text = "") {
    // The text field is written even when empty, as a key and a zero length. The "a status without
    // its text" case leaves it out entirely, which the message classes reject.
    return varintField(1, int32Wire(code)) + bytesField(2, text);
}
// A reply as the controller sends it: the count, `joints` entries, one status.
std::string reply(int joints = 6, int32_t code = 0) {
    // Joint i gets current 100 + i and position 0.25 * i, so the sixth joint has current 105 and
    // position 1.25. The status has the given code and empty text.
    std::string out = varintField(1, static_cast<uint64_t>(joints));
    for (int i = 0; i < joints; ++i) out += bytesField(2, entry(100 + i, 0.25f * static_cast<float>(i)));
    return out + bytesField(3, status(code));
}

// ---- The two sides ----

struct Outcome {
    bool ok = false;
    // -77 marks a code never written; both paths must leave it when the reply has no status entry
    // or fails.
    int errorCode = -77;
    mvr::JointStatus status[kSlots];
    // Failure text plus non-debug log lines; both paths must give the same string, empty when
    // nothing is printed.
    std::string report;
};

void fillSentinel(mvr::JointStatus (&status)[kSlots]) {
    // Every member gets a distinct value, so a written slot differs from an untouched one in any
    // field.
    for (mvr::JointStatus& s : status) s = mvr::JointStatus{-1, -2, -3.0f, -4.0f, -5.0f, -6, -7.0f, -8.0f, 9};
}

// What the message classes make of the bytes (the decoder's behaviour before
// the direct reading existed).
Outcome byMessageClasses(const std::string& bytes, int capacity, bool withRecords = true) {
    Outcome out;
    fillSentinel(out.status);
    pbc::ProtoRobotAllJointStatusResponse msg;
    // The verdict is ParsePartial plus IsInitialized, so bytes that parse but lack a required
    // field still count as a failure.
    out.ok = msg.ParsePartialFromString(bytes) && msg.IsInitialized();
    if (out.ok) {
        // At most capacity records are converted, in order. With withRecords false none are,
        // matching the codec's null output array.
        const int count = withRecords ? std::min(capacity, msg.jointstatus_size()) : 0;
        for (int i = 0; i < count; ++i) E::jointStatusTypeConversion(msg.jointstatus(i), out.status[i]);
        // Only the first status entry's code is taken; with none, errorCode keeps -77.
        if (msg.errorinfo_size() > 0) out.errorCode = msg.errorinfo(0).errorcode();
    } else {
        // This is the exact text the codec must print on failure, newline included.
        out.report = "resolveResponse_jointStatus Parse fail.\n";
    }
    return out;
}

Outcome byCodec(const std::string& bytes, int capacity, bool withRecords = true) {
    Outcome out;
    fillSentinel(out.status);
    // Stderr, stdout and log lines during the call are all gathered, so any stray output makes the
    // report differ.
    const Output output = capture([&] {
        // With withRecords false the codec gets a null array but still the same capacity.
        out.ok = E::resolveResponse_jointStatus(bytes.data(), bytes.size(), withRecords ? out.status : nullptr,
                                                capacity, out.errorCode);
    });
    out.report = output.err + output.out;
    for (const auto& line : output.log) {
        // Debug lines are left out of the comparison; any other level is kept, prefixed with its
        // numeric value.
        if (line.first != RobotLogDebug) out.report += std::to_string(line.first) + ":" + line.second;
    }
    return out;
}

// Floats are compared as integers so a NaN equals the same NaN and -0 differs from +0, which == on
// floats would not give.
uint32_t bits(float value) {
    uint32_t out;
    std::memcpy(&out, &value, 4);
    return out;
}

// Field by field, floats by their bits (NaN payloads and -0 included).
void expectSame(const Outcome& expected, const Outcome& actual) {
    EXPECT_EQ(actual.ok, expected.ok);
    EXPECT_EQ(actual.errorCode, expected.errorCode);
    EXPECT_EQ(actual.report, expected.report);
    // All kSlots slots are compared, including those past the converted records, which must keep
    // their sentinels on both sides.
    for (int i = 0; i < kSlots; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const mvr::JointStatus& e = expected.status[i];
        const mvr::JointStatus& a = actual.status[i];
        EXPECT_EQ(a.jointCurrentI, e.jointCurrentI);
        EXPECT_EQ(a.jointSpeedMoto, e.jointSpeedMoto);
        EXPECT_EQ(bits(a.jointPosJ), bits(e.jointPosJ));
        EXPECT_EQ(bits(a.jointCurVol), bits(e.jointCurVol));
        EXPECT_EQ(bits(a.jointCurTemp), bits(e.jointCurTemp));
        EXPECT_EQ(a.jointTagCurrentI, e.jointTagCurrentI);
        EXPECT_EQ(bits(a.jointTagSpeedMoto), bits(e.jointTagSpeedMoto));
        EXPECT_EQ(bits(a.jointTagPosJ), bits(e.jointTagPosJ));
        EXPECT_EQ(a.jointErrorNum, e.jointErrorNum);
    }
}

struct Case {
    const char* name;
    std::string bytes;
    bool plain;  // read directly, not left to the message classes
    bool valid;  // what the message classes say
};

// decode must succeed exactly when a case is both plain and valid and the records to keep fit in
// kMaxKept.
std::vector<Case> cases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string six = reply();
    // Three entries: INT32_MIN with NaN, -1 with -0.0f and the largest error number, and INT32_MAX
    // with infinity. The negative currents make ten-byte varints, and of the two statuses only the
    // first code is reported.
    std::string extremes = varintField(1, 3);
    extremes += bytesField(2, entry(std::numeric_limits<int32_t>::min(), nan, 70000));  // errorNum keeps 4464
    extremes += bytesField(2, entry(-1, -0.0f, 0xffffffffu));
    extremes += bytesField(2, entry(std::numeric_limits<int32_t>::max(), inf));
    extremes += bytesField(3, status(-5, "busy")) + bytesField(3, status(7, "second"));
    // One entry whose nine fields come in reverse order, 9 down to 1; every value is small, so
    // each varint is one byte.
    std::string reversed = varintField(1, 1);
    {
        std::string e;
        e += varintField(9, 3) + floatField(8, 1.5f) + floatField(7, 2.5f) + varintField(6, 4) + floatField(5, 5.5f) +
             floatField(4, 6.5f) + floatField(3, 7.5f) + varintField(2, 8) + varintField(1, 9);
        reversed += bytesField(2, e);
    }
    // firstEntry is 42 bytes: 2 for field 1, 11 for ~100 in field 2, 25 for the five float fields,
    // and 2 each for fields 6 and 9. Being under 128 lets the two-byte-length case write 0x80 |
    // size and then a zero byte, an overlong varint the message classes accept.
    const std::string firstEntry = entry(100, 0.0f);
    // Cases with plain false and valid true are ones decode must decline while the message classes
    // accept them, such as unknown fields, wire-type mismatches, multi-byte tags, non-ASCII text
    // and groups. The last nine are rejected by the message classes.
    return {
        {"as the controller sends it", six, true, true},
        {"extreme values, ten-byte varints, two statuses", extremes, true, true},
        {"no status entry", varintField(1, 6) + bytesField(2, entry(1, 1.0f)), true, true},
        {"status first, count last", bytesField(3, status(4, "x")) + bytesField(2, entry(2, 2.0f)) + varintField(1, 9),
         true, true},
        {"fields of an entry in reverse order", reversed, true, true},
        {"a field given twice: the last counts",
         varintField(1, 1) + bytesField(2, entry(5, 5.0f) + varintField(1, int32Wire(-42)) + floatField(3, 9.0f)),
         true, true},
        {"a status code given twice: the last counts",
         varintField(1, 0) + bytesField(3, status(1) + varintField(1, 2)), true, true},
        {"a length in two bytes", varintField(1, 1) + key(2, 2) + std::string{static_cast<char>(0x80 | firstEntry.size()), '\0'} + firstEntry,
         true, true},
        {"eighteen entries", reply(18), true, true},
        {"no entries", varintField(1, 0), true, true},
        {"an unknown field in the reply", six + varintField(4, 1), false, true},
        {"an unknown field in an entry", varintField(1, 1) + bytesField(2, entry(1, 1.0f) + varintField(10, 1)), false,
         true},
        {"a known field with another wire type, and the field",
         varintField(1, 1) + bytesField(2, entry(1, 1.0f) + varintField(3, 1)), false, true},
        {"a known field only with another wire type", varintField(1, 1) + bytesField(2, entryWith(3, varintField(3, 1))),
         false, false},
        {"an int32 in two bytes", varintField(1, 1) + bytesField(2, entryWith(1, key(1, 0) + std::string("\x81\x00", 2))),
         true, true},
        {"a tag in two bytes", std::string("\x88\x00\x01", 3) + bytesField(2, firstEntry), false, true},
        {"a non-ASCII status text", varintField(1, 0) + bytesField(3, status(0, "d\xc3\xa9j\xc3\xa0")), false, true},
        {"a status text that is not UTF-8", varintField(1, 0) + bytesField(3, status(0, "\xff")), false, true},
        {"a group in the reply", six + key(5, 3) + key(5, 4), false, true},
        {"no count", bytesField(2, firstEntry), false, false},
        {"an entry without its error number", varintField(1, 1) + bytesField(2, entryWith(9, "")), false, false},
        {"a float cut short", varintField(1, 1) + bytesField(2, entryWith(8, key(8, 5) + "ab")), false, false},
        {"a status without its text", varintField(1, 1) + bytesField(3, varintField(1, 0)), false, false},
        {"an eleven-byte varint", key(1, 0) + std::string(10, '\x80') + std::string("\x01", 1), false, false},
        {"a length past the end", varintField(1, 1) + key(2, 2) + varint(200) + firstEntry, false, false},
        {"an empty payload", "", false, false},
        {"tag zero", six + std::string("\x00\x00", 2), false, false},
        {"an end-group tag", six + key(1, 4), false, false},
    };
}

TEST(JointStatusWireDecoder, GivesWhatTheMessageClassesGiveAndReadsOnlyThePlainEncoding) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        pbc::ProtoRobotAllJointStatusResponse msg;
        // The table's valid flag is checked against the message classes first, so a wrong flag
        // fails here rather than inside the comparison.
        EXPECT_EQ(msg.ParsePartialFromString(c.bytes) && msg.IsInitialized(), c.valid);
        // Capacities 0, 3, 6 and 20 cover keeping nothing, fewer than six, exactly six, and more
        // than the eighteen-entry case holds.
        for (int capacity : {0, 3, 6, 20}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity));
            // Plain replies are read directly unless more records must be kept than it holds.
            const bool fits = std::min(capacity, msg.jointstatus_size()) <= JointStatusWireDecoder::kMaxKept;
            JointStatusWireDecoder::Reply direct;
            EXPECT_EQ(JointStatusWireDecoder::decode(c.bytes.data(), c.bytes.size(), capacity, direct),
                      c.plain && c.valid && fits);
            // Whatever decode returned, the codec must match the message classes at this capacity.
            expectSame(byMessageClasses(c.bytes, capacity), byCodec(c.bytes, capacity));
        }
        // With a null array no records may be written, yet ok, the code and the report must still
        // match.
        expectSame(byMessageClasses(c.bytes, 6, false), byCodec(c.bytes, 6, false));
    }
}

TEST(JointStatusWireDecoder, KeepsNoMoreRecordsThanItHasRoomFor) {
    const std::string bytes = reply(18);
    JointStatusWireDecoder::Reply direct;
    // ASSERT, because the entry counts below mean nothing unless this decode succeeded.
    ASSERT_TRUE(JointStatusWireDecoder::decode(bytes.data(), bytes.size(), JointStatusWireDecoder::kMaxKept, direct));
    // entries counts every entry on the wire, while kept stops at kMaxKept. decode failing at
    // capacity 18 below requires kMaxKept to be under 18.
    EXPECT_EQ(direct.entries, 18);
    EXPECT_EQ(direct.kept, JointStatusWireDecoder::kMaxKept);
    // Keeping all eighteen is left to the message classes, which still give them.
    EXPECT_FALSE(JointStatusWireDecoder::decode(bytes.data(), bytes.size(), 18, direct));
    const Outcome outcome = byCodec(bytes, 20);
    EXPECT_TRUE(outcome.ok);
    // Record 17 is joint 17 of reply(18), with current 100 + 17.
    EXPECT_EQ(outcome.status[17].jointCurrentI, 117);
    EXPECT_EQ(outcome.status[18].jointCurrentI, -1);  // untouched past the entries
}

TEST(JointStatusWireDecoder, MutatedRepliesGiveWhatTheMessageClassesGive) {
    // Deterministic mutants of plain replies: replaced, inserted, removed bytes
    // and cuts, each compared with the message classes' answer.
    std::mt19937 random(20261214u);
    const std::vector<Case> all = cases();
    // The seeds are the controller reply, the extremes case, the status-first case and the
    // reversed-entry case, all plain and valid, so mutants start on the direct path.
    const std::vector<std::string> seeds = {all[0].bytes, all[1].bytes, all[3].bytes, all[4].bytes};
    int plainMutants = 0;
    int failingMutants = 0;
    testing::internal::CaptureStderr();  // the failure reports are thinned out; the table test checks them
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = seeds[static_cast<size_t>(round) % seeds.size()];
        // Each round makes one to three edits: a replaced byte, an inserted byte, a removed byte,
        // or a cut at that position. The loop stops early if a cut empties the string.
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0: bytes[at] = static_cast<char>(random() & 0xff); break;
                case 1: bytes.insert(at, 1, static_cast<char>(random() & 0xff)); break;
                case 2: bytes.erase(at, 1); break;
                default: bytes.resize(at); break;
            }
        }
        pbc::ProtoRobotAllJointStatusResponse msg;
        const bool valid = msg.ParsePartialFromString(bytes) && msg.IsInitialized();
        mvr::JointStatus expected[kSlots];
        fillSentinel(expected);
        int expectedCode = -77;
        // The expected values are built as byMessageClasses does at capacity 6, without the report
        // text.
        if (valid) {
            for (int i = 0; i < std::min(6, msg.jointstatus_size()); ++i) {
                E::jointStatusTypeConversion(msg.jointstatus(i), expected[i]);
            }
            if (msg.errorinfo_size() > 0) expectedCode = msg.errorinfo(0).errorcode();
        }
        mvr::JointStatus actual[kSlots];
        fillSentinel(actual);
        int actualCode = -77;
        const bool ok = E::resolveResponse_jointStatus(bytes.data(), bytes.size(), actual, 6, actualCode);
        JointStatusWireDecoder::Reply direct;
        // decode's answer is only counted, not checked, since the codec must match the message
        // classes on either path.
        plainMutants += JointStatusWireDecoder::decode(bytes.data(), bytes.size(), 6, direct) ? 1 : 0;
        failingMutants += valid ? 0 : 1;
        // ASSERT ends the test at the first differing round, which it reports by number.
        ASSERT_EQ(ok, valid) << "round " << round;
        ASSERT_EQ(actualCode, expectedCode) << "round " << round;
        for (int i = 0; i < kSlots; ++i) {
            // memcmp covers the bytes of every member before jointErrorNum, so floats are compared
            // bitwise as in expectSame; jointErrorNum is compared on its own.
            ASSERT_EQ(std::memcmp(&actual[i], &expected[i], offsetof(mvr::JointStatus, jointErrorNum)), 0)
                << "round " << round << " record " << i;
            ASSERT_EQ(actual[i].jointErrorNum, expected[i].jointErrorNum) << "round " << round << " record " << i;
        }
    }
    // Ends the capture and discards its text.
    testing::internal::GetCapturedStderr();
    // Both sides of the comparison were exercised, not just one.
    EXPECT_GT(plainMutants, 200);
    EXPECT_GT(failingMutants, 200);
}

}  // namespace
