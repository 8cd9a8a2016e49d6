// Decoders fed truncated, corrupted or random bytes fail cleanly: no crash, no
// read outside the payload (the sanitizer build checks that), no report when
// they succeed.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "ProtoTestSupport.h"

namespace {

using namespace proto_test;
using E = ProtoEncodeDecode;

const DecoderCase& decoderNamed(const std::string& name) {
    for (const DecoderCase& decoder : allDecoders()) {
        if (name == decoder.name) return decoder;
    }
    throw std::invalid_argument(name);
}

// Valid replies whose last field on the wire is required, so every strict prefix
// of them is incomplete.
std::vector<std::pair<std::string, std::string>> repliesEndingInARequiredField() {
    std::vector<std::pair<std::string, std::string>> replies;

    pbm::ProtoCommunicationRobotEvent event;
    E::robotEventTypeConversion(mvr::RobotEventInfo{mvr::RobotEventMoveEnded, -3, "limit reached"}, event);
    replies.emplace_back("robotEvent", wire(event));

    pbc::ProtoResponseRobotTcpParam tcp;
    E::robotTcpParamTypeConversion(RobotTcpParam{{1, 2, 3, 4}, {5, 6, 7, 8}}, *tcp.add_tcpparam());
    setStatus(tcp.mutable_errorinfo(), 0, "ok");
    replies.emplace_back("tcpParam", wire(tcp));

    ProtoBuffer tool;
    EXPECT_TRUE(E::getRequest_setToolDynamicsParam(tool, mvr::ToolDynamicsParam{1, 2, 3, 4, {5, 6, 7, 8, 9, 10}}));
    replies.emplace_back("getToolDynamicsParam", text(tool));

    pbc::ProtoResponseRobotDhParam dh;
    dh.set_robottype(3);
    for (auto setter : {&pbc::DhParam::set_a3, &pbc::DhParam::set_a4, &pbc::DhParam::set_d1, &pbc::DhParam::set_d2,
                        &pbc::DhParam::set_d5, &pbc::DhParam::set_d6}) {
        (dh.mutable_dhparam()->*setter)(0.1);
    }
    setStatus(dh.mutable_errorinfo(), 0);
    replies.emplace_back("DhParam", wire(dh));

    ProtoBuffer speed;
    EXPECT_TRUE(E::getRequest_setRobotBoardMaxAcc(speed, 1500));  // general data: type is the last field
    replies.emplace_back("robotEndSpeed", text(speed));

    pbc::ProtoResponseRobotDevInfo dev;
    pbm::OurRobotDevInfo* d = dev.add_devinfo();
    d->set_type(1);
    for (auto* s : {d->mutable_revision(), d->mutable_manuid(), d->mutable_jointtype(), d->mutable_desc(),
                    d->mutable_slavedevversion(), d->mutable_extendioboardversion()}) {
        *s = "rev-A";
    }
    d->add_jointver()->set_hwversion("1");
    d->mutable_jointver(0)->set_swversion("2");
    setStatus(dev.mutable_errorinfo(), 0);
    replies.emplace_back("devInfo", wire(dev));
    return replies;
}

TEST(ProtoDecoderRobustness, EveryTruncationOfACompleteReplyFails) {
    for (const auto& reply : repliesEndingInARequiredField()) {
        const DecoderCase& decoder = decoderNamed(reply.first);
        SCOPED_TRACE(reply.first);
        const std::string& bytes = reply.second;
        EXPECT_TRUE(decoder.decode(bytes.data(), bytes.size()));
        for (size_t length = 0; length < bytes.size(); ++length) {
            // A heap copy of exactly the prefix, so reading past it is caught by the sanitizer.
            const ProtoBuffer prefix = ProtoBuffer::copyOf(bytes.data(), length);
            bool result = true;
            Output output = capture([&] { result = decoder.decode(prefix.data(), prefix.size()); });
            EXPECT_FALSE(result) << "prefix of " << length << " bytes";
            EXPECT_EQ(output.only(), line(decoder.sink, decoder.parseFailure)) << length;
        }
    }
}

TEST(ProtoDecoderRobustness, CorruptedAndRandomBytesNeverCrashAndSuccessIsSilent) {
    std::mt19937 random(20240611u);
    std::vector<std::string> inputs;
    for (const auto& reply : repliesEndingInARequiredField()) {
        for (int i = 0; i < 40; ++i) {
            std::string corrupted = reply.second;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f) {
                corrupted[random() % corrupted.size()] = static_cast<char>(random() & 0xFF);
            }
            inputs.push_back(corrupted);
        }
    }
    for (int i = 0; i < 150; ++i) {
        std::string noise(random() % 96, '\0');
        for (char& c : noise) c = static_cast<char>(random() & 0xFF);
        inputs.push_back(noise);
    }
    // Length prefixes claiming far more bytes than present, and a deep nesting chain.
    inputs.push_back(std::string("\x0A\xFF\xFF\xFF\xFF\x0F", 6));
    inputs.push_back(std::string("\x12\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 11));
    std::string nested;
    for (int i = 0; i < 200; ++i) nested = "\x0A" + std::string(1, static_cast<char>(nested.size() < 128 ? nested.size() : 0)) + nested;
    inputs.push_back(nested);

    for (const DecoderCase& decoder : allDecoders()) {
        SCOPED_TRACE(decoder.name);
        for (const std::string& input : inputs) {
            const ProtoBuffer bytes = ProtoBuffer::copyOf(input.data(), input.size());
            bool result = false;
            Output output = capture([&] { result = decoder.decode(bytes.data(), bytes.size()); });
            if (result) {
                EXPECT_EQ(output.only().first, Sink::None);
            } else {
                // A failure reports at most its parse line.
                const auto report = output.only();
                if (report.first != Sink::None) {
                    EXPECT_EQ(report, line(decoder.sink, decoder.parseFailure));
                }
            }
        }
    }
}

TEST(ProtoDecoderRobustness, NullPayloadIsAnEmptyReply) {
    for (const DecoderCase& decoder : allDecoders()) {
        SCOPED_TRACE(decoder.name);
        bool result = true;
        Output output = capture([&] { result = decoder.decode(nullptr, 0); });
        EXPECT_FALSE(result);  // every reply has a required field
        EXPECT_EQ(output.only(), line(decoder.sink, decoder.parseFailure));
        output = capture([&] { result = decoder.decode(nullptr, 16); });
        EXPECT_FALSE(result);
    }
}

// A controller sending undecodable replies at a high rate gets one stream line
// per decoder, not one per reply; the next line, a second later at the
// earliest, tells how many were left out.
TEST(ProtoDecoderRobustness, RepeatedParseFailuresWriteOneStreamLine) {
    for (const DecoderCase& decoder : allDecoders()) {
        if (decoder.sink == Sink::Log) {
            continue;  // limited by the log's own per-connection limiters
        }
        SCOPED_TRACE(decoder.name);
        Output output = capture([&] {
            for (int i = 0; i < 500; ++i) {
                decoder.decode(nullptr, 0);
            }
        });
        EXPECT_EQ(output.only(), line(decoder.sink, decoder.parseFailure));
    }
}

TEST(ProtoDecoderRobustness, ProtobufsOwnDiagnosticsGoToTheDebugLogNotStandardError) {
    // The runtime's logging macro stands in for any line protobuf writes itself.
    Output output = capture([] { GOOGLE_LOG(WARNING) << "runtime diagnostic"; });
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(output.log,
              (std::vector<std::pair<int, std::string>>{{RobotLogDebug, "sdk protobuf log: runtime diagnostic"}}));

    // A text field that is not UTF-8 still decodes; a Debug build's generated
    // parser complains about it, through the same route.
    std::string bytes;
    for (const auto& reply : repliesEndingInARequiredField()) {
        if (reply.first == "devInfo") bytes = reply.second;
    }
    const size_t revision = bytes.find("rev-A");
    ASSERT_NE(revision, std::string::npos);
    bytes.replace(revision, 5, "\xff\xfe\xfd\xfc\xfb");
    bool result = false;
    output = capture([&] { result = decoderNamed("devInfo").decode(bytes.data(), bytes.size()); });
    EXPECT_TRUE(result);
    EXPECT_EQ(output.err, "");
    for (const auto& line : output.log) {
        EXPECT_EQ(line.first, RobotLogDebug) << line.second;
    }
}

}  // namespace
