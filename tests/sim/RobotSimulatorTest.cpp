/*
 * Exercises the in-process robot simulator from outside, over raw framed TCP, and also the
 * standalone simulator program. SimulatorTest starts a RobotSimulator on a port the simulator
 * reports back. A RawClient sends coded frames with protobuf payloads and reads the answers, and
 * the tests compare them with the simulator's own record of requests, its scripts, pushes, events
 * and text control port. TearDown fails a test that leaves a script unused unless the test opts
 * out. Program spawns the built executable with its standard output piped back, so a test can read
 * the printed port, signal the process and collect its exit status.
 */
#include "net/RobotSimulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "SimTestClient.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

// Declared for posix_spawn, which takes the environment explicitly; passing it gives the child the
// test's own environment.
extern char** environ;

namespace {

using namespace robot_sim;
using sim_test::RawClient;
namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

// Decodes the common result reply carried by most answers and returns its error code, 0 meaning
// success in these tests; a payload that fails to parse is reported as a test failure naming the
// frame's code, and the function still returns whatever the reply holds.
int32_t commonStatus(const SimFrame& frame) {
    comm::ProtoRobotCommonResponse reply;
    EXPECT_TRUE(reply.ParseFromString(frame.payload)) << "code " << frame.code;
    return reply.errorcode();
}

// Serialized login request with a fixed password, sent as the payload of code 0.
std::string loginPayload(const std::string& user) {
    comm::ProtoRequestLogin login;
    login.set_username(user);
    login.set_passwd("secret");
    return login.SerializeAsString();
}

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(SimOptions()); }
    // Runs after every test, so a script that was added but never triggered by a request fails
    // that test with the script's description.
    void TearDown() override {
        if (expectScriptsConsumed) {
            for (const auto& s : sim->pendingScripts()) ADD_FAILURE() << "script never ran: " << s.describe();
        }
    }
    // Replaces any previous simulator, which the unique_ptr destroys first; the port check proves
    // it is listening before any client connects.
    void startWith(SimOptions options) {
        sim = std::make_unique<RobotSimulator>(options);
        ASSERT_TRUE(sim->start());
        ASSERT_GT(sim->port(), 0);
    }

    std::unique_ptr<RobotSimulator> sim;
    // Cleared by tests that leave scripts pending on purpose.
    bool expectScriptsConsumed = true;
};

TEST_F(SimulatorTest, LoginReportsTheConfiguredRobotTypeAndRecordsTheDecodedRequest) {
    // Robot types with the DH values the login answer must carry; type 42 is expected to come back
    // as itself but with the same values as type 0.
    const struct {
        int32_t robotType;
        double A3, D2, D6;
    } cases[] = {{0, 0.408, 0.1215, 0.094}, {3, 0.229, 0.11055, 0.09055}, {9, 0.753, 0.1935, 0.1063},
                 {42, 0.408, 0.1215, 0.094}};
    for (const auto& c : cases) {
        SimOptions options;
        options.robotType = c.robotType;
        startWith(options);
        RawClient client(sim->port());
        ASSERT_TRUE(client.send(0, loginPayload("operator")));
        auto frame = client.nextWithCode(0);
        ASSERT_TRUE(frame) << c.robotType;
        common::ProtoResponseRobotDhParam reply;
        ASSERT_TRUE(reply.ParseFromString(frame->payload));
        EXPECT_EQ(reply.robottype(), c.robotType);
        EXPECT_DOUBLE_EQ(reply.dhparam().a3(), c.A3);
        EXPECT_DOUBLE_EQ(reply.dhparam().d2(), c.D2);
        EXPECT_DOUBLE_EQ(reply.dhparam().d6(), c.D6);
        EXPECT_EQ(reply.errorinfo().errorcode(), 0);

        auto recorded = sim->waitForRequest(0);
        ASSERT_TRUE(recorded);
        // Every case starts a fresh simulator, so the one client of each case is expected to be
        // numbered 1.
        EXPECT_EQ(recorded->client, 1);
        EXPECT_FALSE(recorded->decodeFailed);
        comm::ProtoRequestLogin login;
        ASSERT_TRUE(login.ParseFromString(recorded->payload));
        EXPECT_EQ(login.username(), "operator");
        // The recorded text form of the request must show the user name, so the simulator decodes
        // what it records.
        EXPECT_NE(recorded->decoded.find("operator"), std::string::npos);
    }
}

TEST_F(SimulatorTest, UndecodableLoginIsRefused) {
    RawClient client(sim->port());
    // A payload that cannot be parsed as a login still gets an answer, with a nonzero error code,
    // and its record is marked as a failed decode.
    ASSERT_TRUE(client.send(0, "\xFF\xFF"));
    auto frame = client.nextWithCode(0);
    ASSERT_TRUE(frame);
    common::ProtoResponseRobotDhParam reply;
    ASSERT_TRUE(reply.ParseFromString(frame->payload));
    EXPECT_NE(reply.errorinfo().errorcode(), 0);
    EXPECT_TRUE(sim->waitForRequest(0)->decodeFailed);
}

TEST_F(SimulatorTest, CommonResultCommandsAndUnknownCodesAlwaysGetAnAnswer) {
    // Codes expected to answer with status 0, then codes expected to fail; the failing ones still
    // get a reply on their own code.
    const struct {
        int32_t code;
        bool success;
    } cases[] = {{115, true}, {4, true}, {5, true}, {8, true}, {9, true}, {12, true}, {13, true},
                 {22, false}, {1, false}, {137, false}, {150, false}};
    // One connection serves all cases in turn, each waiting for its own code before the next is
    // sent.
    RawClient client(sim->port());
    for (const auto& c : cases) {
        ASSERT_TRUE(client.send(c.code));
        auto frame = client.nextWithCode(c.code);
        ASSERT_TRUE(frame) << "no answer to " << c.code;
        EXPECT_EQ(commonStatus(*frame) == 0, c.success) << "code " << c.code;
    }
}

TEST_F(SimulatorTest, FullTurnFlagsFollowTheArmState) {
    // Only joint1Rot360 is set, so code 125 is expected to report true while 87 stays false; each
    // answer carries exactly one flag and one error entry.
    sim->updateState([](SimRobotState& s) { s.joint1Rot360 = true; });
    RawClient client(sim->port());
    for (auto [code, expected] : {std::pair<int32_t, bool>{87, false}, {125, true}}) {
        ASSERT_TRUE(client.send(code));
        auto frame = client.nextWithCode(code);
        ASSERT_TRUE(frame);
        comm::ProtoCommunicationGeneralData reply;
        ASSERT_TRUE(reply.ParseFromString(frame->payload));
        ASSERT_EQ(reply.property2_size(), 1);
        EXPECT_EQ(reply.property2(0), expected) << code;
        ASSERT_EQ(reply.errorinfo_size(), 1);
        EXPECT_EQ(reply.errorinfo(0).errorcode(), 0);
    }
}

TEST_F(SimulatorTest, HandshakeAnswersThenReportsSuccessEvent) {
    RawClient client(sim->port());
    ASSERT_TRUE(client.send(80));
    // next() rather than nextWithCode, so the order is checked: the answer to 80 comes first, then
    // an event frame on code 2 with event type 35.
    auto answer = client.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 80);
    EXPECT_EQ(commonStatus(*answer), 0);
    auto event = client.next();
    ASSERT_TRUE(event);
    ASSERT_EQ(event->code, 2);
    comm::ProtoCommunicationRobotEvent decoded;
    ASSERT_TRUE(decoded.ParseFromString(event->payload));
    EXPECT_EQ(decoded.eventtype(), 35);
}

TEST_F(SimulatorTest, PushesFlowOnlyWhileSwitchedOn) {
    sim->setPushRate(200);
    sim->updateState([](SimRobotState& s) {
        s.jointAngles[2] = 1.25;
        s.endSpeed = 0.5;
    });
    RawClient client(sim->port());
    ASSERT_TRUE(sim->waitForClients(1));
    // With the client already accepted, 100 ms of silence shows that nothing is pushed before a
    // switch-on.
    EXPECT_FALSE(client.next(100)) << "pushes before any switch";
    // Codes 4, 8 and 12 are answered and switch pushes on; the pushes read below arrive as codes
    // 3, 7 and 11.
    for (int32_t on : {4, 8, 12}) {
        ASSERT_TRUE(client.send(on));
        ASSERT_TRUE(client.nextWithCode(on));
    }
    EXPECT_TRUE(sim->pushEnabled(3, 1));

    auto status = client.nextWithCode(3);
    ASSERT_TRUE(status);
    common::ProtoRobotAllJointStatusResponse joints;
    ASSERT_TRUE(joints.ParseFromString(status->payload));
    ASSERT_EQ(joints.jointstatus_size(), 6);
    // jointAngles[2] is the third joint, so it appears as jointstatus(2) here and as joint3 in the
    // angle push; the status push carries it as a float, hence the float comparison.
    EXPECT_FLOAT_EQ(joints.jointstatus(2).jointposj(), 1.25f);

    auto angles = client.nextWithCode(7);
    ASSERT_TRUE(angles);
    common::ProtoJointAngleResponse angleReply;
    ASSERT_TRUE(angleReply.ParseFromString(angles->payload));
    EXPECT_DOUBLE_EQ(angleReply.jointangle().joint3(), 1.25);
    EXPECT_EQ(angleReply.errorinfo_size(), 1);

    auto speed = client.nextWithCode(11);
    ASSERT_TRUE(speed);
    comm::ProtoCommunicationGeneralData speedReply;
    ASSERT_TRUE(speedReply.ParseFromString(speed->payload));
    ASSERT_EQ(speedReply.property1_size(), 1);
    // The endSpeed of 0.5 set above arrives as 500, a factor of 1000.
    EXPECT_EQ(speedReply.property1(0), 500);  // mm/s

    // Codes 5, 9 and 13 switch the pushes off; only the answer to 13, the last one sent, is
    // awaited.
    for (int32_t off : {5, 9, 13}) {
        ASSERT_TRUE(client.send(off));
    }
    ASSERT_TRUE(client.nextWithCode(13));
    // Pushes already on the way have arrived once the last switch is answered.
    EXPECT_FALSE(client.next(100)) << "pushes after switching off";
}

TEST_F(SimulatorTest, ScriptedMisbehaviourChangesTheNextAnswers) {
    RawClient client(sim->port());

    // Status override applies to `times` requests, then answers are normal again.
    sim->addScript(SimScript::answerWithCode(115, 4, 2));
    for (int32_t expected : {4, 4, 0}) {
        ASSERT_TRUE(client.send(115));
        auto frame = client.nextWithCode(115);
        ASSERT_TRUE(frame);
        EXPECT_EQ(commonStatus(*frame), expected);
    }

    // A delayed answer does not hold up another code.
    sim->addScript(SimScript::delayAnswer(87, 300));
    // Timed from before the send, so at least 300 ms must pass before the answer to 87, while the
    // 115 sent after it is answered first.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.send(87));
    ASSERT_TRUE(client.send(115));
    auto first = client.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, 115);
    auto delayed = client.nextWithCode(87);
    ASSERT_TRUE(delayed);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));

    // A withheld answer never comes; the request is still recorded.
    sim->addScript(SimScript::withholdAnswer(5));
    ASSERT_TRUE(client.send(5));
    // 300 ms without an answer stands in the test for never.
    EXPECT_FALSE(client.nextWithCode(5, 300));
    EXPECT_EQ(sim->requests(5).size(), 1u);

    // Events scripted before the answer overtake it; an empty list suppresses the handler's.
    SimScript overtaking = SimScript::eventsBeforeAnswer(80, {{20, 3, "started"}});
    overtaking.eventsAfter = std::vector<SimEvent>{};
    sim->addScript(overtaking);
    ASSERT_TRUE(client.send(80));
    auto event = client.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 2);
    auto answer = client.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 80);
    // 200 ms of silence after the answer shows the handler's own handshake event was suppressed by
    // the empty list.
    auto extra = client.next(200);
    EXPECT_FALSE(extra) << "handshake event despite the script: code " << (extra ? extra->code : -1);

    // Junk before the answer is skipped by the reader.
    sim->addScript(SimScript::junkBeforeAnswer(115, "\x01\x02\x03"));
    ASSERT_TRUE(client.send(115));
    ASSERT_TRUE(client.nextWithCode(115));
    // The parser's skipped-byte count equals the three junk bytes, and the reader still finds the
    // frame after them.
    EXPECT_EQ(client.parser().skippedBytes(), 3u);
}

TEST_F(SimulatorTest, ScriptedBadLengthAndCloseBreakTheConnection) {
    {
        // The inner scope destroys this client before the second connection is opened.
        RawClient client(sim->port());
        // Instead of the answer to 115 the simulator sends a frame with a bad length (0 here),
        // which the parser rejects, so next() yields nothing and reports BadLength.
        sim->addScript(SimScript::badLengthInstead(115, 0));
        ASSERT_TRUE(client.send(115));
        EXPECT_FALSE(client.next());
        EXPECT_EQ(client.lastStatus(), SimFrameParser::Status::BadLength);
    }
    RawClient client(sim->port());
    // closeOn makes the simulator close the connection instead of answering, which the client sees
    // as a close by the peer.
    sim->addScript(SimScript::closeOn(115));
    ASSERT_TRUE(client.send(115));
    EXPECT_FALSE(client.next());
    EXPECT_TRUE(client.closedByPeer());
}

TEST_F(SimulatorTest, PendingScriptsRevealStepsThatNeverRan) {
    // This test leaves scripts pending on purpose, so TearDown must not fail it.
    expectScriptsConsumed = false;
    sim->addScript(SimScript::withholdAnswer(22));
    sim->addScript(SimScript::delayAnswer(115, 10, 2));
    RawClient client(sim->port());
    // One request on 115 uses one of the delay script's two turns; the withhold script on 22 never
    // meets a request.
    ASSERT_TRUE(client.send(115));
    ASSERT_TRUE(client.nextWithCode(115));
    const auto pending = sim->pendingScripts();
    // Pending scripts are listed in the order they were added, the used one with its remaining
    // count, 2 − 1 = 1.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].code, 22);
    EXPECT_EQ(pending[1].code, 115);
    EXPECT_EQ(pending[1].times, 1);
}

TEST_F(SimulatorTest, ServesSeveralClientsAndAddressesEventsToOneOrAll) {
    RawClient first(sim->port());
    RawClient second(sim->port());
    // Waits until the simulator has accepted both connections, so the count is not read while an
    // accept is still under way.
    ASSERT_TRUE(sim->waitForClients(2));
    EXPECT_EQ(sim->connectedClients(), 2u);
    ASSERT_TRUE(first.send(115));
    ASSERT_TRUE(second.send(0, loginPayload("b")));
    EXPECT_TRUE(first.nextWithCode(115));
    EXPECT_TRUE(second.nextWithCode(0));

    // An event without a client number goes to every client, as an event frame on code 2.
    sim->sendEvent({22, 0, "arrived"});
    EXPECT_TRUE(first.nextWithCode(2));
    EXPECT_TRUE(second.nextWithCode(2));
    // The second argument addresses client 2, expected here to be the second connection; the first
    // gets nothing within 150 ms.
    sim->sendEvent({1001, 0, "collision"}, 2);
    EXPECT_TRUE(second.nextWithCode(2));
    EXPECT_FALSE(first.next(150));

    // Closing client 1 ends only the first connection; the second still gets answers.
    sim->closeClients(1);
    EXPECT_FALSE(first.next());
    EXPECT_TRUE(first.closedByPeer());
    ASSERT_TRUE(second.send(115));
    EXPECT_TRUE(second.nextWithCode(115));
}

TEST_F(SimulatorTest, ImmediateJunkAndBadLengthReachTheClient) {
    RawClient client(sim->port());
    ASSERT_TRUE(sim->waitForClients(1));
    // Raw bytes go out with no frame around them; the push sent after them is found past the two
    // skipped bytes.
    sim->sendRaw("\x10\x20");
    sim->sendPush(11);
    ASSERT_TRUE(client.nextWithCode(11));
    EXPECT_EQ(client.parser().skippedBytes(), 2u);
    // A frame with length -1 makes the client's parser stop with BadLength.
    sim->sendBadLength(-1);
    EXPECT_FALSE(client.next());
    EXPECT_EQ(client.lastStatus(), SimFrameParser::Status::BadLength);
}

TEST_F(SimulatorTest, ControlPortTakesTextCommands) {
    SimOptions options;
    // Port 0 asks for a control port chosen at start, read back through controlPort().
    options.controlPort = 0;
    startWith(options);
    ASSERT_GT(sim->controlPort(), 0);
    RawClient client(sim->port());
    int control = sim_test::connectLoopback(sim->controlPort());
    ASSERT_GE(control, 0);
    // Sends one text line and reads the reply a byte at a time up to the newline; each wait is
    // bounded by 2 s, so a silent server yields a partial or empty reply instead of a hang, and
    // MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE.
    auto ask = [control](const std::string& line) {
        std::string text = line + "\n";
        ::send(control, text.data(), text.size(), MSG_NOSIGNAL);
        std::string reply;
        char c;
        pollfd p{control, POLLIN, 0};
        while (::poll(&p, 1, 2000) == 1 && ::recv(control, &c, 1, 0) == 1 && c != '\n') reply.push_back(c);
        return reply;
    };
    // reply-code adds a status override like answerWithCode; pending lists it in its first line
    // before a request uses it and shows none after.
    EXPECT_EQ(ask("reply-code 115 4"), "ok");
    // rfind with position 0 returning 0 means the reply starts with this text.
    EXPECT_EQ(ask("pending").rfind("ok 1 | code 115 x1: server-code 4", 0), 0u);
    ASSERT_TRUE(client.send(115));
    auto answer = client.nextWithCode(115);
    ASSERT_TRUE(answer);
    EXPECT_EQ(commonStatus(*answer), 4);
    EXPECT_EQ(ask("requests 115"), "ok 1");
    EXPECT_EQ(ask("pending"), "ok 0");
    EXPECT_EQ(ask("clients"), "ok 1");
    EXPECT_EQ(ask("event 22 0 arrived at target"), "ok");
    auto event = client.nextWithCode(2);
    ASSERT_TRUE(event);
    comm::ProtoCommunicationRobotEvent decoded;
    ASSERT_TRUE(decoded.ParseFromString(event->payload));
    EXPECT_EQ(decoded.eventtype(), 22);
    EXPECT_EQ(decoded.eventcontent(), "arrived at target");
    // Errors come back as text lines naming the command, and the control connection stays usable.
    EXPECT_EQ(ask("delay 115"), "error bad arguments for delay");
    EXPECT_EQ(ask("fly away"), "error unknown command fly");
    // close drops the robot clients, which the raw client sees as a close by the peer.
    EXPECT_EQ(ask("close"), "ok");
    EXPECT_FALSE(client.next());
    EXPECT_TRUE(client.closedByPeer());
    ::close(control);
}

// ---- The program ------------------------------------------------------------------

struct Program {
    // Stays -1 when spawning fails and is reset to -1 once waitExit has reaped the child.
    pid_t pid = -1;
    FILE* out = nullptr;

    // The child's stdout becomes the write end of a pipe, the read end is closed in the child and
    // stderr goes to /dev/null, with the executable path prepended as argv[0]. The parent then
    // closes its write end, so reading hits end of file once the child exits, and wraps the read
    // end in a FILE for line().
    explicit Program(std::vector<std::string> args) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        args.insert(args.begin(), ROBOT_SIM_EXECUTABLE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, ROBOT_SIM_EXECUTABLE, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out = ::fdopen(pipeFds[0], "r");
    }
    // A child still running is killed and reaped so no process outlives the test.
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out) ::fclose(out);
    }
    // Reads one line of at most 255 characters, newline included; an empty string means end of
    // output.
    std::string line() {
        char buffer[256] = {0};
        return std::fgets(buffer, sizeof(buffer), out) ? std::string(buffer) : std::string();
    }
    // Exit status, or -1 when it did not end within the time-out.
    int waitExit(int timeoutMs) {
        // Polls every 10 ms without blocking. A death by signal is reported as 128 plus the
        // signal, e.g. 137 for SIGKILL (9); reaping clears pid so the destructor does not signal
        // the process again.
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

TEST(RobotSimProgramTest, PrintsItsPortServesClientsAndStopsOnSignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        // --port 0 lets the program choose its port and print it; --script takes a control-port
        // line, here a status of 3 for code 115.
        Program program({"--port", "0", "--robot-type", "2", "--script", "reply-code 115 3"});
        ASSERT_GT(program.pid, 0);
        const std::string first = program.line();
        ASSERT_EQ(first.rfind("listening 127.0.0.1:", 0), 0u) << first;
        const int port = std::stoi(first.substr(std::string("listening 127.0.0.1:").size()));
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(115));
        auto answer = client.nextWithCode(115);
        ASSERT_TRUE(answer);
        EXPECT_EQ(commonStatus(*answer), 3);
        ASSERT_TRUE(client.send(0, loginPayload("x")));
        auto login = client.nextWithCode(0);
        ASSERT_TRUE(login);
        common::ProtoResponseRobotDhParam reply;
        ASSERT_TRUE(reply.ParseFromString(login->payload));
        EXPECT_EQ(reply.robottype(), 2);
        ::kill(program.pid, signal);
        // Both SIGTERM and SIGINT must end the program with status 0 within 3 s.
        EXPECT_EQ(program.waitExit(3000), 0);
    }
}

TEST(RobotSimProgramTest, HelpListsTheOptionsAndBadOptionsAreRejected) {
    {
        Program program({"--help"});
        std::string text;
        // Collects lines until end of output, which the empty string from line() marks.
        for (std::string l = program.line(); !l.empty(); l = program.line()) text += l;
        for (const char* option : {"--port", "--robot-type", "--push-rate", "--control-port", "--script"}) {
            EXPECT_NE(text.find(option), std::string::npos) << option;
        }
        // The page folder this build serves by default (the installed one in packages).
        EXPECT_NE(text.find(std::string("(default: ") + ROBOT_SIM_WEB_ROOT + ")"), std::string::npos) << text;
        EXPECT_EQ(program.waitExit(3000), 0);
    }
    // A non-numeric port, an unknown option and a script line missing its arguments must each make
    // the program exit with status 2.
    for (std::vector<std::string> args : {std::vector<std::string>{"--port", "x"}, {"--bogus", "1"},
                                          {"--script", "withhold"}}) {
        Program program(args);
        EXPECT_EQ(program.waitExit(3000), 2) << args[0];
    }
}

}  // namespace
