/*
 * Builds session recordings byte for byte, so tests control every field, including broken ones. A
 * file is a 16-byte header followed by records. Each record is a 4-byte little-endian size, a body
 * (8-byte time, direction byte, kind byte, 4-byte code, payload) and a CRC-32 of the body computed
 * by the reader's own function. Payload helpers serialize the protocol-buffer messages the
 * simulator pushes, so replayed frames parse like live ones. Tests concatenate these strings and
 * write them through TempDir, whose folder is removed with its contents on destruction.
 */
#pragma once

// Test support: session recordings laid out as the recorder writes them, with
// payloads built from the wire's protocol-buffer messages (those the simulator
// pushes), and a temporary folder to write them into.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/SimRecordingReader.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace recording_test {

using robot_sim::SimRecordedFrame;
using robot_sim::SimRecordingReader;

// Only time differences matter: timesOf subtracts this base again.
constexpr uint64_t kStartUs = 1765000000000000ull;
constexpr uint8_t kSent = SimRecordedFrame::kSent, kReceived = SimRecordedFrame::kReceived;

// Writes the low byte first: le(0x0102, 4) gives 02 01 00 00.
inline std::string le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return out;
}

// An 8-byte magic, a 4-byte version and 4 zero bytes: 16 bytes in all. Passing another version
// makes a header the reader must refuse.
inline std::string header(uint32_t version = 1) {
    return std::string("VV7REC\0\1", 8) + le(version, 4) + le(0, 4);
}

// A record `timeMs` after kStartUs.
inline std::string record(uint64_t timeMs, uint8_t direction, int32_t code, const std::string& payload,
                          uint8_t kind = 0) {
    // The body is 14 bytes plus the payload. The code goes through uint32_t, so a negative code
    // keeps its two's-complement bytes.
    const std::string body = le(kStartUs + timeMs * 1000, 8) + std::string(1, static_cast<char>(direction)) +
                             std::string(1, static_cast<char>(kind)) + le(static_cast<uint32_t>(code), 4) +
                             payload;
    // The size counts the body and the 4 CRC bytes but not itself. An empty payload gives size 18
    // and a 22-byte record, which is why the reader test's declared size of 17 is too small.
    return le(body.size() + 4, 4) + body + le(SimRecordingReader::crc32(body.data(), body.size()), 4);
}

// Fills the six joints in order and adds one status entry with code 0 and an empty message.
inline std::string jointAngles(const std::array<double, 6>& q) {
    movri::robot::common::ProtoJointAngleResponse message;
    auto* angle = message.mutable_jointangle();
    angle->set_joint1(q[0]);
    angle->set_joint2(q[1]);
    angle->set_joint3(q[2]);
    angle->set_joint4(q[3]);
    angle->set_joint5(q[4]);
    angle->set_joint6(q[5]);
    auto* status = message.add_errorinfo();
    status->set_errorcode(0);
    status->set_errormsg("");
    return message.SerializeAsString();
}

// Currents of 700 + joint: the simulator's own joint status says 100 + joint.
inline std::string jointStatus(const std::array<float, 6>& q) {
    movri::robot::common::ProtoRobotAllJointStatusResponse message;
    message.set_jointcount(6);
    for (int i = 0; i < 6; ++i) {
        auto* joint = message.add_jointstatus();
        // The actual and target currents are both 700 + joint index, which tells recorded status
        // apart from the simulator's own.
        joint->set_jointcurrenti(700 + i);
        joint->set_jointspeedmoto(0);
        joint->set_jointposj(q[static_cast<size_t>(i)]);
        joint->set_jointcurvol(48.0f);
        joint->set_jointcurtemp(30.0f);
        joint->set_jointtagcurrenti(700 + i);
        joint->set_jointtagspeedmoto(0.0f);
        joint->set_jointtagposj(q[static_cast<size_t>(i)]);
        joint->set_jointerrornum(0);
    }
    return message.SerializeAsString();
}

// Type 1 carrying a single property value, the speed; the simulator shows 250 as 0.25.
inline std::string endSpeed(int32_t millimetresPerSecond) {
    movri::robot::communication::ProtoCommunicationGeneralData message;
    message.set_type(1);
    message.add_property1(millimetresPerSecond);
    return message.SerializeAsString();
}

inline std::string event(int32_t type, int32_t code, const std::string& text) {
    movri::robot::communication::ProtoCommunicationRobotEvent message;
    message.set_eventtype(type);
    message.set_eventcode(code);
    message.set_eventcontent(text);
    return message.SerializeAsString();
}

// The folder is made at construction. If mkdtemp fails, path stays empty and the destructor
// removes nothing.
class TempDir {
public:
    TempDir() {
        char dir[] = "/tmp/vv7-replay-XXXXXX";
        // mkdtemp fills the X's in the local buffer in place, and path copies the result before
        // the buffer goes out of scope.
        path = ::mkdtemp(dir) != nullptr ? dir : "";
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string write(const std::string& name, const std::string& content) const {
        const std::string file = path + "/" + name;
        // The temporary stream is closed at the end of the statement, so the file is complete once
        // write returns. Binary mode keeps every byte as given.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    std::string path;
};

}  // namespace recording_test
