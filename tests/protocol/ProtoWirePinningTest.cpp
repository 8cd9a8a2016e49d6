// Encoded payloads compared with bytes worked out by hand from the protobuf wire
// format (tag = field number << 3 | wire type; varints little-endian base 128;
// doubles/floats little-endian IEEE 754; proto2 repeated scalars unpacked).
// A changed field number, wire type or field order in the schema breaks these.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/ProtoEncodeDecode.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const ProtoBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.size()); }

// IEEE 754 little-endian images of the few values used below.
#define F64_0 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
#define F64_HALF 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F
#define F64_1 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F
#define F64_2 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40
#define F32_0 0x00, 0x00, 0x00, 0x00
#define F32_HALF 0x00, 0x00, 0x00, 0x3F
#define F32_1 0x00, 0x00, 0x80, 0x3F

TEST(ProtoWirePinning, LoginRequest) {
    ProtoBuffer out;
    ASSERT_TRUE(ProtoEncodeDecode::getRequest_login(out, "ab", "xyz"));
    const Bytes expected = {
        0x0A, 0x02, 'a', 'b',       // 1 userName
        0x12, 0x03, 'x', 'y', 'z',  // 2 passwd
    };
    EXPECT_EQ(bytesOf(out), expected);
}

TEST(ProtoWirePinning, RobotEvents) {
    struct Case {
        mvr::RobotEventInfo event;
        Bytes expected;
    };
    const Case cases[] = {
        {{mvr::RobotEventSocketDisconnected, 0, "Server disconnected."},
         {0x08, 0x1B,  // 1 eventType 27
          0x10, 0x00,  // 2 eventCode 0
          0x1A, 0x14, 'S', 'e', 'r', 'v', 'e', 'r', ' ', 'd', 'i', 's', 'c', 'o', 'n', 'n', 'e', 'c', 't', 'e', 'd',
          '.'}},
        {{static_cast<mvr::RobotEventType>(1001), -1, "ab"},
         {0x08, 0xE9, 0x07,                                                  // 1 eventType 1001
          0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,  // 2 eventCode -1 (ten-byte varint)
          0x1A, 0x02, 'a', 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.eventContent);
        uint8_t buffer[64];
        int length = sizeof(buffer);
        ASSERT_TRUE(ProtoEncodeDecode::getResponse_Event(buffer, length, c.event));
        EXPECT_EQ(Bytes(buffer, buffer + length), c.expected);
    }
}

TEST(ProtoWirePinning, RobotMoveWithOneWaypoint) {
    RobotMoveProfile profile{};
    profile.moveMode = MODEJ;
    profile.subMoveMode = mvr::NO_TRACK;
    profile.teachMode = mvr::NO_TEACH;
    profile.enableIterIk = false;
    profile.toolTrack = true;
    profile.toolInEndPosition = {0.0, 0.0, 0.5};
    profile.toolInEndOrientation = {1.0, 0.0, 0.0, 0.0};
    profile.relativeMove.ena = false;
    profile.relativeMove.relativePosition[0] = 1.0f;
    profile.relativeMove.relativeOri = {1.0, 0.0, 0.0, 0.0};
    profile.maxVelc = {{1.0, 0.5, 0.0, 0.0, 0.0, 0.0}};
    profile.maxAcc = {{2.0, 1.0, 0.0, 0.0, 0.0, 0.0}};
    profile.blendRadius = 0.5f;
    profile.circularLoopTimes = 0;
    profile.arrivalAhead = {0, 0.0};
    profile.jerkAccRatio = 2.0;  // never on the wire

    mvr::wayPoint_S waypoint{};
    waypoint.cartPos = {0.5, 0.0, 1.0};
    waypoint.orientation = {1.0, 0.0, 0.0, 0.0};
    const double joints[6] = {0.0, 0.5, 1.0, 0.0, 0.0, 2.0};
    std::copy(joints, joints + 6, waypoint.jointpos);

    ProtoBuffer out;
    ASSERT_TRUE(ProtoEncodeDecode::getRequest_robotMove(out, profile, {waypoint}));

    const Bytes expected = {
        // 1 move_profile, 304 bytes
        0x0A, 0xB0, 0x02,
        0x08, 0x01,  // 1 moveMode MODEJ
        0x10, 0x00,  // 2 subMoveMode NO_TRACK
        0x18, 0x00,  // 3 teachMode NO_TEACH
        0x20, 0x00,  // 4 enableIterIk
        0x28, 0x01,  // 5 toolTrack
        0x32, 0x1B, 0x09, F64_0, 0x11, F64_0, 0x19, F64_HALF,                    // 6 toolInEndPosition
        0x3A, 0x24, 0x09, F64_1, 0x11, F64_0, 0x19, F64_0, 0x21, F64_0,          // 7 toolInEndOrientation
        0x42, 0x5D,                                                              // 8 relativeMove, 93 bytes
        0x08, 0x00,                                                              //   1 ena
        0x15, F32_1, 0x15, F32_0, 0x15, F32_0,                                   //   2 relativePosition x3
        0x1A, 0x4A,                                                              //   3 relativeOrientation
        0x0A, 0x24, 0x09, F64_1, 0x11, F64_0, 0x19, F64_0, 0x21, F64_0,          //     1 orientation[0]
        0x11, F64_1, 0x11, F64_0, 0x11, F64_0, 0x11, F64_0,                      //     2 quaternionVector x4
        0x4A, 0x36,                                                              // 9 maxVelc
        0x11, F64_1, 0x11, F64_HALF, 0x11, F64_0, 0x11, F64_0, 0x11, F64_0, 0x11, F64_0,  //   2 jointPara x6
        0x52, 0x36,                                                              // 10 maxAcc
        0x11, F64_2, 0x11, F64_1, 0x11, F64_0, 0x11, F64_0, 0x11, F64_0, 0x11, F64_0,
        0x5D, F32_HALF,                                                          // 11 blendRadius
        0x60, 0x00,                                                              // 12 circularLoopTimes
        0x6A, 0x0B, 0x08, 0x00, 0x11, F64_0,                                     // 13 arrivalAhead
        // 2 roadPointVector[0], 150 bytes
        0x12, 0x96, 0x01,
        0x0A, 0x38,                                                              // 1 cartPos
        0x0A, 0x1B, 0x09, F64_HALF, 0x11, F64_0, 0x19, F64_1,                    //   1 position[0]
        0x11, F64_HALF, 0x11, F64_0, 0x11, F64_1,                                //   2 positionVector x3
        0x12, 0x24, 0x09, F64_1, 0x11, F64_0, 0x19, F64_0, 0x21, F64_0,          // 2 orientation
        0x19, F64_0, 0x19, F64_HALF, 0x19, F64_1, 0x19, F64_0, 0x19, F64_0, 0x19, F64_2,  // 3 jointpos x6
    };
    ASSERT_EQ(expected.size(), 460u);
    EXPECT_EQ(bytesOf(out), expected);
}

TEST(ProtoWirePinning, AnalogAndDigitalIoNumberTheirFieldsDifferently) {
    ProtoBuffer analog;
    ASSERT_TRUE(ProtoEncodeDecode::getRequest_robotAnalogIOData(analog, {{3, 0.5f, 1}}));
    const Bytes expectedAnalog = {
        0x0A, 0x09, 0x08, 0x03, 0x10, 0x01, 0x1D, F32_HALF,  // 1 ioDesc {addr 3, type 1, value 0.5}
        0x18, 0x00,                                          // 3 type 0
    };
    EXPECT_EQ(bytesOf(analog), expectedAnalog);

    ProtoBuffer digital;
    ASSERT_TRUE(ProtoEncodeDecode::getRequest_robotDiagnosisIOData(digital, {{3, 1, 1}}));
    const Bytes expectedDigital = {
        0x08, 0x00,                                      // 1 type 0
        0x1A, 0x06, 0x08, 0x03, 0x10, 0x01, 0x18, 0x01,  // 3 ioDesc {addr 3, type 1, value 1}
    };
    EXPECT_EQ(bytesOf(digital), expectedDigital);
}

TEST(ProtoWirePinning, GeneralDataRequests) {
    ProtoBuffer control;
    ASSERT_TRUE(ProtoEncodeDecode::getRequest_robotControl(control, static_cast<mvr::RobotControlCommand>(5)));
    EXPECT_EQ(bytesOf(control), (Bytes{0x08, 0x05, 0x20, 0x01}));  // property1 [5], type 1

    ProtoBuffer power;
    ASSERT_TRUE(ProtoEncodeDecode::getRequest_setRobotPowerStatus(power, true));
    EXPECT_EQ(bytesOf(power), (Bytes{0x10, 0x01, 0x20, 0x01}));  // property2 [true], type 1
}

#undef F64_0
#undef F64_HALF
#undef F64_1
#undef F64_2
#undef F32_0
#undef F32_HALF
#undef F32_1

}  // namespace
