// Decoding the controller's frames for readers of recorded sessions
// (rs_decode_received_frame) and the command codes' names (rs_get_command_name).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/SimRecordingTestSupport.h"
#include "verivovarov7/verivovarov7.h"

namespace {

using namespace recording_test;

// The serialized common response the controller sends as a command's reply: an error code and its
// text.
std::string commonReply(int32_t code, const std::string& text) {
    movri::robot::communication::ProtoRobotCommonResponse message;
    message.set_errorcode(code);
    message.set_errormsg(text);
    return message.SerializeAsString();
}

// A general-data message of type 0 whose first property carries the waypoint index.
std::string progress(int32_t waypoint) {
    movri::robot::communication::ProtoCommunicationGeneralData message;
    message.set_type(0);
    message.add_property1(waypoint);
    return message.SerializeAsString();
}

// The command code, not the payload, picks the decoder. The same joint-angles payload decodes
// under code 7 but stays RS_FRAME_UNDECODED under code 10, and garbage or empty payloads still
// return 0.
TEST(FrameDecode, DecodesEachKindOfFrameTheControllerSends) {
    struct Case {
        const char* name;
        int code;
        std::string payload;
        int kind;
        std::string text;
    };
    const Case cases[] = {
        {"event", 2, event(1001, 7, "collision on joint 3"), RS_FRAME_EVENT, "collision on joint 3"},
        {"joint status", 3, jointStatus({0.25f, -0.5f, 1.0f, 0.5f, 1.25f, 0.5f}), RS_FRAME_JOINT_STATUS, ""},
        {"joint angles", 7, jointAngles({0.1, -0.2, 1.2, 0.3, 1.5, 0.0}), RS_FRAME_JOINT_ANGLES, ""},
        {"end speed", 11, endSpeed(250), RS_FRAME_END_SPEED, ""},
        {"move progress", 133, progress(4), RS_FRAME_PROGRESS, ""},
        {"refusing reply", 22, commonReply(3, "arm not started"), RS_FRAME_STATUS, "arm not started"},
        {"reply of another shape", 10, jointAngles({0.1, -0.2, 1.2, 0.3, 1.5, 0.0}), RS_FRAME_UNDECODED, ""},
        {"garbage push", 7, "\xff\xff", RS_FRAME_UNDECODED, ""},
        {"empty reply", 22, "", RS_FRAME_UNDECODED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RS_RECEIVED_FRAME frame;
        // The 0x5a fill makes any field the decoder does not write show up. The default branch
        // expects joints[0] and status to be zero, so even an undecoded frame is cleared.
        std::memset(&frame, 0x5a, sizeof frame);  // what is not decoded must not be left over
        // The text buffer must be overwritten, to empty, for frames that carry no text.
        char text[64] = "left over";
        ASSERT_EQ(
            rs_decode_received_frame(c.code, c.payload.data(), c.payload.size(), &frame, text, sizeof text),
            0);
        EXPECT_EQ(frame.kind, c.kind);
        EXPECT_EQ(std::string(text), c.text);
        switch (c.kind) {
            case RS_FRAME_EVENT:
                EXPECT_EQ(frame.event_type, 1001);
                EXPECT_EQ(frame.event_code, 7);
                break;
            case RS_FRAME_JOINT_STATUS:
                EXPECT_EQ(frame.joints[1], -0.5);
                EXPECT_EQ(frame.joint_status[5].jointCurrentI, 705);
                EXPECT_EQ(frame.joint_status[5].jointPosJ, 0.5f);
                break;
            case RS_FRAME_JOINT_ANGLES:
                EXPECT_EQ(frame.joints[2], 1.2);
                break;
            case RS_FRAME_END_SPEED:
                // The 250 given to endSpeed comes back as 0.25.
                EXPECT_DOUBLE_EQ(frame.end_speed, 0.25);
                break;
            case RS_FRAME_PROGRESS:
                EXPECT_EQ(frame.progress, 4);
                break;
            case RS_FRAME_STATUS:
                EXPECT_EQ(frame.status, 3);
                break;
            default:
                EXPECT_EQ(frame.joints[0], 0.0);
                EXPECT_EQ(frame.status, 0);
        }
    }
}

// A 7-byte buffer holds 6 characters and the terminator, so "a text longer than the buffer" is cut
// to "a text".
TEST(FrameDecode, CutsTheTextToTheBufferAndRefusesBadArguments) {
    const std::string payload = event(6, 1, "a text longer than the buffer");
    RS_RECEIVED_FRAME frame{};
    char text[7];
    ASSERT_EQ(rs_decode_received_frame(2, payload.data(), payload.size(), &frame, text, sizeof text), 0);
    EXPECT_STREQ(text, "a text");

    EXPECT_EQ(rs_decode_received_frame(2, payload.data(), payload.size(), nullptr, text, sizeof text),
              RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_decode_received_frame(2, payload.data(), payload.size(), &frame, nullptr, 8),
              RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_decode_received_frame(2, payload.data(), payload.size(), &frame, text, 0),
              RS_ERR_INVALID_PARAM);
    // A null payload is refused only with a nonzero size. A null payload of size 0 is accepted and
    // decodes as undecoded.
    EXPECT_EQ(rs_decode_received_frame(2, nullptr, 4, &frame, text, sizeof text), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_decode_received_frame(2, nullptr, 0, &frame, text, sizeof text), 0);
    EXPECT_EQ(frame.kind, RS_FRAME_UNDECODED);
}

// Codes 133 and 138 have no name even though 133 decodes as progress. Out-of-range codes such as
// -1 and 1000 give an empty string, not null.
TEST(FrameDecode, NamesTheCommandCodesOfTheTable) {
    EXPECT_STREQ(rs_get_command_name(22), "CommunicationType_RobotMove");
    EXPECT_STREQ(rs_get_command_name(17), "CommunicationType_RobotShutdown");  // trailing blank dropped
    EXPECT_STREQ(rs_get_command_name(0), "CommunicationType_Login");
    for (int code : {133, 138, -1, 1000}) EXPECT_STREQ(rs_get_command_name(code), "") << code;
}

}  // namespace
