// The I/O service: its catalogue listing without a controller, and every
// access against the simulated controller (what goes on the wire, what comes
// back, what is refused before anything is sent).

#include "services/RobotIoService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;
using namespace services_test;

namespace {

// These are the levels as LogCapture records them: refusals are checked at 3, and read-back
// mismatch reports at 2.
constexpr int kLevelError = 3;
constexpr int kLevelWarning = 2;

// Linear search by name. The pointer refers into entries and is null when no entry matches.
const RobotIoDesc* findEntry(const std::vector<RobotIoDesc>& entries, const std::string& name) {
    for (const RobotIoDesc& entry : entries) {
        if (name == entry.ioName) return &entry;
    }
    return nullptr;
}

// Keeps capture order, so tests can compare whole sequences of warnings across attempts.
std::vector<std::string> linesAtLevel(core_test::LogCapture& log, int level) {
    std::vector<std::string> texts;
    for (const auto& line : log.lines()) {
        if (line.first == level) texts.push_back(line.second);
    }
    return texts;
}

// ---- Catalogue listing: no controller involved ----

TEST(RobotIoServiceConfigTest, OneTypeIsListedInByteOrderWithoutValues) {
    // No core is given, yet the listing succeeds, so it comes from the catalogue alone.
    RobotIoService io(nullptr);
    std::vector<RobotIoDesc> config;
    ASSERT_EQ(io.getBoardIOConfig({BoardControllerDI}, config), RcSuccess);
    // 30 entries, listed by name: the first, CI00, has address 16, and the last, SI17, has 15.
    ASSERT_EQ(config.size(), 30u);
    EXPECT_STREQ(config.front().ioName, "CI00");
    EXPECT_EQ(config.front().ioAddr, 16);
    EXPECT_STREQ(config.back().ioName, "SI17");
    EXPECT_EQ(config.back().ioAddr, 15);
    for (size_t i = 0; i < config.size(); ++i) {
        SCOPED_TRACE(config[i].ioName);
        EXPECT_STREQ(config[i].ioId, config[i].ioName);
        EXPECT_EQ(config[i].ioType, BoardControllerDI);
        // -1 marks that no value is read when only the configuration is listed.
        EXPECT_EQ(config[i].ioValue, -1);
        if (i > 0) {
            // Each name comparing below its successor proves strict byte order, which also rules
            // out duplicates.
            EXPECT_LT(std::strcmp(config[i - 1].ioName, config[i].ioName), 0);
        }
    }
}

// Types are appended in the order requested, each block sorted by name. BoardControllerAI adds
// nothing, so index 4 is already the first user input.
TEST(RobotIoServiceConfigTest, SeveralTypesFollowTheRequestedOrder) {
    RobotIoService io(nullptr);
    std::vector<RobotIoDesc> config;
    ASSERT_EQ(io.getBoardIOConfig({BoardUserAO, BoardControllerAI, BoardUserDI}, config), RcSuccess);
    ASSERT_EQ(config.size(), 4u + 0u + 22u);
    const char* expectedAo[] = {"CO0", "CO1", "VO0", "VO1"};
    // CO0 and CO1 sort before VO0 and VO1, which gives addresses 2, 3, 0, 1.
    const int expectedAoAddr[] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(config[i].ioName, expectedAo[i]);
        EXPECT_EQ(config[i].ioAddr, expectedAoAddr[i]);
        EXPECT_EQ(config[i].ioType, BoardUserAO);
    }
    EXPECT_STREQ(config[4].ioName, "F1");
    EXPECT_EQ(config[4].ioAddr, 30);
    EXPECT_STREQ(config.back().ioName, "U_DI_17");
    EXPECT_EQ(config.back().ioAddr, 51);
}

// An unknown type anywhere in the request clears the whole list, even the valid type before it.
// The list status read further down instead keeps its earlier entries.
TEST(RobotIoServiceConfigTest, UnknownTypeEmptiesTheListAndIsRefused) {
    core_test::LogCapture log;
    RobotIoService io(nullptr);
    // Pre-filled so the test shows that the output is cleared rather than appended to.
    std::vector<RobotIoDesc> config(3);
    EXPECT_EQ(io.getBoardIOConfig({BoardControllerDO, static_cast<RobotIoType>(12)}, config), RcBadParameter);
    EXPECT_TRUE(config.empty());
    EXPECT_EQ(log.count(kLevelError, "sdk log: Call getBoardIOConfig IO type error."), 1);

    config.resize(2);
    // An empty request, or one with only empty types, succeeds with an empty list.
    EXPECT_EQ(io.getBoardIOConfig({}, config), RcSuccess);
    EXPECT_TRUE(config.empty());
    EXPECT_EQ(io.getBoardIOConfig({BoardControllerAI, BoardControllerAO}, config), RcSuccess);
    EXPECT_TRUE(config.empty());
}

// ---- Against the simulated controller ----

class RobotIoServiceTest : public SimulatedControllerFixture {
protected:
    // The read-back pause after a tool setting is cut to 1 ms here so the verified-setting tests
    // run quickly. ReadBackWaitsThePauseAfterTheSetting builds its own service to keep the default
    // pause.
    void SetUp() override {
        SimulatedControllerFixture::SetUp();
        io.setToolReadBackPauseForTesting(std::chrono::milliseconds(1));
    }

    // Talks to the simulated controller through the fixture's core; sim records each request it
    // receives.
    RobotIoService io{&core};
};

// Every case must return RcBadParameter and log its own error once, with no request reaching the
// controller and the output value untouched. Address 29 sits below the user inputs at 30, 28 lies
// in the gap before the user outputs at 32, and a tool type is not a board type. Writes by name to
// an input type fail on the type before any name check, so an unknown name gives the same message.
TEST_F(RobotIoServiceTest, CatalogueMismatchesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::function<int(RobotIoService&)> call;
        const char* log;
    };
    double value = 7;
    const std::vector<Case> cases = {
        {"user input address 29", [&](RobotIoService& s) { return s.getBoardIOStatus(BoardUserDI, 29, value); },
         "sdk log:  Call getBoardIOStatus, type addr mismatch."},
        {"empty controller analog type", [&](RobotIoService& s) { return s.getBoardIOStatus(BoardControllerAI, 0, value); },
         "sdk log:  Call getBoardIOStatus, type addr mismatch."},
        {"user output gap", [&](RobotIoService& s) { return s.getBoardIOStatus(BoardUserDO, 28, value); },
         "sdk log:  Call getBoardIOStatus, type addr mismatch."},
        {"tool type by address", [&](RobotIoService& s) { return s.getBoardIOStatus(ToolDO, 0, value); },
         "sdk log:  Call getBoardIOStatus, type addr mismatch."},
        {"output name as input", [&](RobotIoService& s) { return s.getBoardIOStatus(BoardControllerDI, "CO00", value); },
         "sdk log: Call getBoardIOStatus, type name mismatch."},
        {"unknown type by name",
         [&](RobotIoService& s) { return s.getBoardIOStatus(static_cast<RobotIoType>(12), "SI00", value); },
         "sdk log: Call getBoardIOStatus, type name mismatch."},
        {"controller analog output by address", [](RobotIoService& s) { return s.setBoardIOStatus(BoardControllerAO, 0, 1.0); },
         "sdk log: Call setBoardIOStatusByaddr AO,  type addr mismatch."},
        {"user output gap write", [](RobotIoService& s) { return s.setBoardIOStatus(BoardUserDO, 31, 1.0); },
         "sdk log: Call setBoardIOStatusByaddr DO, type addr mismatch."},
        {"write to an input by address", [](RobotIoService& s) { return s.setBoardIOStatus(BoardControllerDI, 0, 1.0); },
         "sdk log: Call setBoardIOStatusByaddr, type invalid."},
        {"write to an analog input by address", [](RobotIoService& s) { return s.setBoardIOStatus(BoardUserAI, 0, 1.0); },
         "sdk log: Call setBoardIOStatusByaddr, type invalid."},
        {"write to an input by name", [](RobotIoService& s) { return s.setBoardIOStatus(BoardControllerDI, "SI00", 1.0); },
         "sdk log: Call setBoardIOStatus, type not exist."},
        {"input type checked before the name",
         [](RobotIoService& s) { return s.setBoardIOStatus(BoardControllerDI, "no such name", 1.0); },
         "sdk log: Call setBoardIOStatus, type not exist."},
        {"controller output name as user analog output",
         [](RobotIoService& s) { return s.setBoardIOStatus(BoardUserAO, "CO00", 1.0); },
         "sdk log: Call setBoardIOStatus, type addr mismatch."},
        {"tool line 4", [](RobotIoService& s) { return s.setToolDigitalIOType(static_cast<ToolDigitalIOAddr>(4), ToolIoOutput); },
         "sdk log: setToolDigitalIOType addr error."},
        {"tool output name", [](RobotIoService& s) { return s.setToolDOStatus("T_POWER", IoStatusHigh); },
         "sdk log: setToolDOStatus name not exist."},
        {"tool supply by name", [&](RobotIoService& s) { return s.getToolIoStatusByName("T_POWER", value); },
         "sdk log: Call getToolIoStatus name error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before and after because several cases share the same message.
        const int before = log.count(kLevelError, c.log);
        EXPECT_EQ(c.call(io), RcBadParameter);
        EXPECT_EQ(log.count(kLevelError, c.log), before + 1);
    }
    EXPECT_EQ(value, 7);
    // An empty request record proves that every refusal happened before anything was sent.
    EXPECT_TRUE(sim.requests().empty()) << sim.requests().size() << " requests reached the controller";
}

// Each value is read once by address and once by name; both reads must match and produce the same
// request text. Codes 46, 47, 48 and 49 carry the digital input, digital output, analog input and
// analog output reads in this table. SI00 and U_DO_14 read 0, so neighbouring addresses are not
// confused.
TEST_F(RobotIoServiceTest, BoardReadsAskForTheAddressOfTheName) {
    changeArm([](SimArmControlState& a) {
        a.boardDI[30] = 1;   // F1
        a.boardDI[16] = 1;   // CI00
        a.boardDI[40] = 1;   // U_DI_04
        a.boardDO[16] = 1;   // CO00
        a.boardDO[45] = 1;   // U_DO_15
        a.boardAI[2] = 1.5f;   // VI2
        a.boardAO[2] = 2.25f;  // CO0 (user analog output)
    });
    struct Case {
        RobotIoType type;
        const char* name;
        int addr;
        int32_t code;
        double expected;
    };
    const Case cases[] = {
        {BoardUserDI, "F1", 30, 46, 1},        {BoardControllerDI, "CI00", 16, 46, 1},
        {BoardControllerDI, "SI00", 0, 46, 0}, {BoardUserDI, "U_DI_04", 40, 46, 1},
        {BoardControllerDO, "CO00", 16, 47, 1}, {BoardUserDO, "U_DO_15", 45, 47, 1},
        {BoardUserDO, "U_DO_14", 44, 47, 0},   {BoardUserAI, "VI2", 2, 48, 1.5},
        {BoardUserAO, "CO0", 2, 49, 2.25},     {BoardUserAO, "VO0", 0, 49, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double byAddress = -5;
        double byName = -5;
        ASSERT_EQ(io.getBoardIOStatus(c.type, c.addr, byAddress), RcSuccess);
        EXPECT_EQ(byAddress, c.expected);
        ASSERT_EQ(io.getBoardIOStatus(c.type, std::string(c.name), byName), RcSuccess);
        EXPECT_EQ(byName, c.expected);
        // Analog requests put the ioDesc before the type field and digital ones after it. For CO0,
        // code 49 decodes as "ioDesc { addr: 2 type: 0 value: 0 } type: 0".
        const bool analog = c.code >= 48;
        const std::string addr = "addr: " + std::to_string(c.addr) + " type: 0 value: 0 }";
        EXPECT_EQ(lastDecoded(c.code), analog ? "ioDesc { " + addr + " type: 0" : "type: 0 ioDesc { " + addr);
    }
}

// A digital write sends 1 only above 0.5: 0.51 gives 1, while 0.5 and -3 give 0, on code 50. An
// analog write sends its value unchanged on code 51.
TEST_F(RobotIoServiceTest, BoardWritesSendLevelAboveOneHalfOrTheAnalogValue) {
    struct Case {
        const char* what;
        std::function<int()> write;
        int32_t code;
        const char* decoded;
        std::function<double(const SimArmControlState&)> stored;
        double expected;
    };
    const std::vector<Case> cases = {
        {"0.51 is high", [&] { return io.setBoardIOStatus(BoardUserDO, 32, 0.51); }, 50,
         "type: 0 ioDesc { addr: 32 type: 0 value: 1 }", [](const SimArmControlState& a) { return a.boardDO[32]; }, 1},
        {"0.5 is low", [&] { return io.setBoardIOStatus(BoardUserDO, 32, 0.5); }, 50,
         "type: 0 ioDesc { addr: 32 type: 0 value: 0 }", [](const SimArmControlState& a) { return a.boardDO[32]; }, 0},
        {"controller output by name", [&] { return io.setBoardIOStatus(BoardControllerDO, std::string("CO00"), 1.0); }, 50,
         "type: 0 ioDesc { addr: 16 type: 0 value: 1 }", [](const SimArmControlState& a) { return a.boardDO[16]; }, 1},
        {"negative is low", [&] { return io.setBoardIOStatus(BoardUserDO, std::string("U_DO_17"), -3.0); }, 50,
         "type: 0 ioDesc { addr: 47 type: 0 value: 0 }", [](const SimArmControlState& a) { return a.boardDO[47]; }, 0},
        {"user analog output CO0", [&] { return io.setBoardIOStatus(BoardUserAO, std::string("CO0"), 2.25); }, 51,
         "ioDesc { addr: 2 type: 0 value: 2.25 } type: 0",
         [](const SimArmControlState& a) { return a.boardAO[2]; }, 2.25},
        {"user analog output by address", [&] { return io.setBoardIOStatus(BoardUserAO, 0, -1.5); }, 51,
         "ioDesc { addr: 0 type: 0 value: -1.5 } type: 0", [](const SimArmControlState& a) { return a.boardAO[0]; },
         -1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.write(), RcSuccess);
        EXPECT_EQ(lastDecoded(c.code), c.decoded);
        // Reads the simulated arm after the write to confirm that the controller applied the value
        // at the expected address.
        EXPECT_EQ(c.stored(arm()), c.expected);
    }
}

// Values are taken from the controller at each entry's address, for set and unset entries alike.
// Reading these four types made exactly requests 41 to 44, in that order.
TEST_F(RobotIoServiceTest, StatusOfTypesCarriesTheControllersValues) {
    changeArm([](SimArmControlState& a) {
        a.boardDI[0] = 1;      // SI00
        a.boardDO[40] = 1;     // U_DO_10
        a.boardAI[0] = 0.25f;  // VI0
        a.boardAO[3] = 4.5f;   // CO1
    });
    std::vector<RobotIoDesc> status;
    ASSERT_EQ(io.getBoardIOStatus({BoardUserDO, BoardUserAO, BoardUserAI, BoardControllerDI}, status), RcSuccess);
    EXPECT_EQ(status.size(), 16u + 4u + 4u + 30u);
    EXPECT_EQ(requestCodes(), (std::vector<int32_t>{41, 42, 43, 44}));
    struct Expected {
        const char* name;
        RobotIoType type;
        double value;
    };
    const Expected expected[] = {{"U_DO_10", BoardUserDO, 1}, {"U_DO_00", BoardUserDO, 0}, {"CO1", BoardUserAO, 4.5},
                                 {"VO0", BoardUserAO, 0},     {"VI0", BoardUserAI, 0.25}, {"SI00", BoardControllerDI, 1},
                                 {"CI00", BoardControllerDI, 0}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const RobotIoDesc* entry = findEntry(status, e.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->ioType, e.type);
        EXPECT_EQ(entry->ioValue, e.value);
    }
}

// The 28 controller output entries gathered before the unknown type stay in the list, unlike
// getBoardIOConfig, which clears it.
TEST_F(RobotIoServiceTest, StatusOfTypesStopsAtAnUnknownTypeKeepingEarlierEntries) {
    std::vector<RobotIoDesc> status;
    EXPECT_EQ(io.getBoardIOStatus({BoardControllerDO, static_cast<RobotIoType>(12)}, status), RcBadParameter);
    ASSERT_EQ(status.size(), 28u);
    for (const RobotIoDesc& entry : status) EXPECT_EQ(entry.ioType, BoardControllerDO);
    EXPECT_EQ(log.count(kLevelError, "sdk log: Call getBoardIOStatus RobotIoType not Exist."), 1);
}

// With only 10 controller input values, every entry at address 10 or above reads -1. SI05 at 5
// reads 1, SI12 at 10 reads -1, and all user inputs, at 30–51, read -1.
TEST_F(RobotIoServiceTest, StatusBeyondTheControllersShortListIsMinusOne) {
    changeArm([](SimArmControlState& a) {
        a.boardDI.resize(10);
        a.boardDI[5] = 1;
    });
    std::vector<RobotIoDesc> status;
    ASSERT_EQ(io.getBoardIOStatus({BoardControllerDI, BoardUserDI}, status), RcSuccess);
    ASSERT_EQ(status.size(), 30u + 22u);
    for (const RobotIoDesc& entry : status) {
        SCOPED_TRACE(entry.ioName);
        const double expected = entry.ioAddr >= 10 ? -1 : (entry.ioAddr == 5 ? 1 : 0);
        EXPECT_EQ(entry.ioValue, expected);
    }
}

// Under scripted refusals, result 4 on a read comes back as RcRealRobotAbsent and results 2 and 1
// as RcServerReportedError. A refused read leaves the value as it was, a refused write leaves the
// arm unchanged, and a refused list read empties the pre-filled list. Code 43 is among the
// requests a list read makes, so refusing it fails the whole read.
TEST_F(RobotIoServiceTest, ControllerRefusalsComeBackUnchanged) {
    sim.addScript(SimScript::answerWithCode(46, 4));
    sim.addScript(SimScript::answerWithCode(50, 2));
    sim.addScript(SimScript::answerWithCode(43, 1));
    double value = -5;
    EXPECT_EQ(io.getBoardIOStatus(BoardControllerDI, std::string("SI00"), value), RcRealRobotAbsent);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(io.setBoardIOStatus(BoardControllerDO, std::string("SO00"), 1.0), RcServerReportedError);
    EXPECT_EQ(arm().boardDO[0], 0);
    std::vector<RobotIoDesc> status(2);
    EXPECT_EQ(io.getBoardIOStatus({BoardControllerDI}, status), RcServerReportedError);
    EXPECT_TRUE(status.empty());
}

// ---- Verified tool settings ----

TEST_F(RobotIoServiceTest, ToolLineDirectionIsConfirmedByTheFirstReadBack) {
    ASSERT_EQ(io.setToolDigitalIOType(TOOL_DIGITAL_IO_2, ToolIoOutput), RcSuccess);
    EXPECT_EQ(requestCodes(), (std::vector<int32_t>{55, 57}));
    EXPECT_EQ(lastDecoded(55), "type: 0 ioDesc { addr: 2 type: 0 value: 1 }");
    EXPECT_EQ(arm().toolDirection[2], 1);
    EXPECT_TRUE(linesAtLevel(log, kLevelWarning).empty());
}

TEST_F(RobotIoServiceTest, ToolLineStillReportingInputIsNeverConfirmed) {
    changeArm([](SimArmControlState& a) { a.toolDirectionReported[2] = 0; });
    EXPECT_EQ(io.setToolDigitalIOType(TOOL_DIGITAL_IO_2, ToolIoOutput), RcFailed);
    // One setting is followed by three read-backs, with no fourth after the third mismatch.
    EXPECT_EQ(requestCodes(), (std::vector<int32_t>{55, 57, 57, 57}));
    std::vector<std::string> expected;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        expected.push_back("sdk log: Real-time tool digital io type does not match expectations, number times:" +
                           std::to_string(attempt));
        expected.push_back("sdk log: Current state: io2-0");
        expected.push_back("sdk log: target  state: io2-1");
    }
    EXPECT_EQ(linesAtLevel(log, kLevelWarning), expected);
}

TEST_F(RobotIoServiceTest, ToolSupplyIsConfirmedAndItsVoltageFollows) {
    // Code 53 sets the supply type and 52 reads it back. Afterwards the type reads 2 and the
    // simulator reports a voltage of 24.
    ASSERT_EQ(io.setToolPowerVoltageType(static_cast<ToolPowerType>(2)), RcSuccess);
    EXPECT_EQ(requestCodes(), (std::vector<int32_t>{53, 52}));
    EXPECT_EQ(lastDecoded(53), "type: 0 ioDesc { addr: 0 type: 0 value: 2 }");
    ToolPowerType powerType = OUT_0V;
    EXPECT_EQ(io.getToolPowerVoltageType(powerType), RcSuccess);
    EXPECT_EQ(powerType, 2);
    double voltage = 0;
    EXPECT_EQ(io.getToolPowerVoltageStatus(voltage), RcSuccess);
    EXPECT_EQ(voltage, 24);
}

// The supply can fail to confirm in two ways: the reported type stays 0, or the read-back is
// refused. Either way three read-backs of 52 follow, each logging a numbered warning, and the call
// ends with RcFailed.
TEST_F(RobotIoServiceTest, ToolSupplyNeverConfirmedGivesUpAfterThreeReadBacks) {
    struct Case {
        const char* what;
        std::function<void()> misbehave;
        const char* logPrefix;
    };
    const std::vector<Case> cases = {
        {"selector stuck", [&] { changeArm([](SimArmControlState& a) { a.toolPowerTypeReported = 0; }); },
         "sdk log: Real-time tool voltage type does not match expectations, number times:"},
        {"read-back refused", [&] { sim.addScript(SimScript::answerWithCode(52, 1, 3)); },
         "sdk log: get tool voltage type failed, number times:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A local capture, so only this case's warnings are compared.
        core_test::LogCapture caseLog;
        sim.clearRequests();
        c.misbehave();
        EXPECT_EQ(io.setToolPowerVoltageType(static_cast<ToolPowerType>(1)), RcFailed);
        EXPECT_EQ(requestCodes(), (std::vector<int32_t>{53, 52, 52, 52}));
        const std::string prefix = c.logPrefix;
        EXPECT_EQ(linesAtLevel(caseLog, kLevelWarning),
                  (std::vector<std::string>{prefix + "1", prefix + "2", prefix + "3"}));
        // Drops the reported-type override so the next case starts without it.
        changeArm([](SimArmControlState& a) { a.toolPowerTypeReported.reset(); });
    }
}

// When the controller refuses the setting itself, only the setting request is made, and its error
// is logged once with the returned code.
TEST_F(RobotIoServiceTest, RefusedToolSettingIsNotReadBack) {
    struct Case {
        int32_t code;
        std::function<int()> set;
        const char* log;
    };
    const std::vector<Case> cases = {
        {53, [&] { return io.setToolPowerVoltageType(static_cast<ToolPowerType>(1)); },
         "sdk log: Setting tool voltage type failed. ret = 10023"},
        {55, [&] { return io.setToolDigitalIOType(TOOL_DIGITAL_IO_0, ToolIoOutput); },
         "sdk log: Setting tool digital io type failed. ret = 10023"},
        {54, [&] { return io.setToolPowerTypeAndDigitalIOType(static_cast<ToolPowerType>(1), ToolIoOutput,
                                                              ToolIoOutput, ToolIoOutput, ToolIoOutput); },
         "sdk log: Setting tool voltage type and digital io type failed. ret = 10023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sim.clearRequests();
        sim.addScript(SimScript::answerWithCode(c.code, 1));
        EXPECT_EQ(c.set(), RcServerReportedError);
        // Only the setting appears, so a refused set skips every read-back.
        EXPECT_EQ(requestCodes(), std::vector<int32_t>{c.code});
        EXPECT_EQ(log.count(kLevelError, c.log), 1);
    }
}

TEST_F(RobotIoServiceTest, SupplyAndDirectionsAreSetAndConfirmedTogether) {
    ASSERT_EQ(io.setToolPowerTypeAndDigitalIOType(static_cast<ToolPowerType>(1), ToolIoOutput, ToolIoInput,
                                                  ToolIoOutput, ToolIoInput),
              RcSuccess);
    EXPECT_EQ(requestCodes(), (std::vector<int32_t>{54, 52, 57}));
    EXPECT_EQ(lastDecoded(54),
              "type: 0 ioDesc { addr: 0 type: 1 value: 1 } ioDesc { addr: 0 type: 1 value: 1 } "
              "ioDesc { addr: 1 type: 0 value: 0 } ioDesc { addr: 2 type: 1 value: 1 } "
              "ioDesc { addr: 3 type: 0 value: 0 }");
    const SimArmControlState a = arm();
    EXPECT_EQ(a.toolPowerType, 1);
    // The stored directions follow the requested output, input, output, input as 1, 0, 1, 0.
    EXPECT_EQ(std::vector<int>(a.toolDirection, a.toolDirection + 4), (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(RobotIoServiceTest, SupplyAndDirectionsMismatchIsReportedPerAttempt) {
    struct Case {
        const char* what;
        std::function<void(SimArmControlState&)> misbehave;
        std::vector<int32_t> codes;
        std::vector<std::string> attemptLines;  // "%d" stands for the attempt number
    };
    const std::vector<Case> cases = {
        {"line 3 stuck as input", [](SimArmControlState& a) { a.toolDirectionReported[3] = 0; },
         {54, 52, 57, 52, 57, 52, 57},
         {"sdk log: Real-time tool digital io type does not match expectations, number times:%d",
          "sdk log: Current state: io0-0  io1-1  io2-0  io3-0", "sdk log: target  state: io0-0  io1-1  io2-0  io3-1"}},
        {"supply stuck: lines never read", [](SimArmControlState& a) { a.toolPowerTypeReported = 0; },
         {54, 52, 52, 52},
         {"sdk log: Real-time tool voltage type does not match expectations, number times:%d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core_test::LogCapture caseLog;
        sim.clearRequests();
        changeArm(c.misbehave);
        EXPECT_EQ(io.setToolPowerTypeAndDigitalIOType(static_cast<ToolPowerType>(2), ToolIoInput, ToolIoOutput,
                                                      ToolIoInput, ToolIoOutput),
                  RcFailed);
        EXPECT_EQ(requestCodes(), c.codes);
        std::vector<std::string> expected;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // Each template is copied, so the %d replacement leaves the case's own lines intact
            // for the next attempt.
            for (std::string line : c.attemptLines) {
                const size_t mark = line.find("%d");
                if (mark != std::string::npos) line.replace(mark, 2, std::to_string(attempt));
                expected.push_back(line);
            }
        }
        EXPECT_EQ(linesAtLevel(caseLog, kLevelWarning), expected);
        // Clears both overrides, whichever one the case set, before the next case.
        changeArm([](SimArmControlState& a) {
            a.toolDirectionReported[3].reset();
            a.toolPowerTypeReported.reset();
        });
    }
}

// Built without the 1 ms override, so the gap between the simulator receiving the setting and
// receiving its read-back must reach the default pause.
TEST_F(RobotIoServiceTest, ReadBackWaitsThePauseAfterTheSetting) {
    RobotIoService unhurried(&core);
    ASSERT_EQ(unhurried.setToolPowerVoltageType(static_cast<ToolPowerType>(1)), RcSuccess);
    const auto set = sim.requests(53);
    const auto readBack = sim.requests(52);
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(readBack.size(), 1u);
    EXPECT_GE(readBack[0].receivedAt - set[0].receivedAt, RobotIoService::kToolReadBackPause);
}

// ---- Tool status and outputs ----

TEST_F(RobotIoServiceTest, ToolDigitalStatusReportsDirectionAndLevel) {
    changeArm([](SimArmControlState& a) {
        const uint8_t directions[] = {1, 0, 1, 0};
        const uint8_t levels[] = {1, 1, 0, 0};
        std::copy(directions, directions + 4, a.toolDirection);
        std::copy(levels, levels + 4, a.toolLevel);
    });
    // Pre-sized to 1 and expected to end at 4, so the result replaces the contents.
    std::vector<RobotIoDesc> lines(1);
    ASSERT_EQ(io.getAllToolDigitalIOStatus(lines), RcSuccess);
    ASSERT_EQ(lines.size(), 4u);
    const char* names[] = {"T_DI/O_00", "T_DI/O_01", "T_DI/O_02", "T_DI/O_03"};
    const RobotIoType types[] = {ToolDO, ToolDI, ToolDO, ToolDI};
    const double values[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(lines[i].ioName, names[i]);
        EXPECT_STREQ(lines[i].ioId, names[i]);
        EXPECT_EQ(lines[i].ioType, types[i]);
        EXPECT_EQ(lines[i].ioAddr, i);
        EXPECT_EQ(lines[i].ioValue, values[i]);
    }
}

// Analog inputs come from the arm by index. By name, a digital line takes one request of code 57
// and an analog input one of 58.
TEST_F(RobotIoServiceTest, ToolAnalogStatusAndToolValuesByName) {
    changeArm([](SimArmControlState& a) {
        a.toolAI[0] = 0.75f;
        a.toolAI[1] = 3.5f;
        a.toolLevel[1] = 1;
    });
    std::vector<RobotIoDesc> inputs;
    ASSERT_EQ(io.getAllToolAIStatus(inputs), RcSuccess);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_STREQ(inputs[0].ioName, "T_AI_00");
    EXPECT_EQ(inputs[0].ioType, ToolAI);
    EXPECT_EQ(inputs[0].ioAddr, 0);
    EXPECT_EQ(inputs[0].ioValue, 0.75);
    EXPECT_STREQ(inputs[1].ioName, "T_AI_01");
    EXPECT_EQ(inputs[1].ioAddr, 1);
    EXPECT_EQ(inputs[1].ioValue, 3.5);

    struct Case {
        const char* name;
        int32_t code;
        double expected;
    };
    const Case cases[] = {{"T_DI/O_01", 57, 1}, {"T_DI/O_03", 57, 0}, {"T_AI_01", 58, 3.5}, {"T_AI_00", 58, 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        double value = -5;
        ASSERT_EQ(io.getToolIoStatusByName(c.name, value), RcSuccess);
        EXPECT_EQ(value, c.expected);
        // Clearing the record before each call isolates that call's single request.
        EXPECT_EQ(requestCodes(), std::vector<int32_t>{c.code});
    }
}

TEST_F(RobotIoServiceTest, ToolOutputsByNameAndByAddress) {
    changeArm([](SimArmControlState& a) { a.toolDirection[1] = 1; });
    ASSERT_EQ(io.setToolDOStatus("T_DI/O_01", IoStatusHigh), RcSuccess);
    EXPECT_EQ(lastDecoded(59), "type: 0 ioDesc { addr: 1 type: 0 value: 1 }");
    EXPECT_EQ(arm().toolLevel[1], 1);
    ASSERT_EQ(io.setToolDOStatus(TOOL_DIGITAL_IO_1, IoStatusLow), RcSuccess);
    EXPECT_EQ(arm().toolLevel[1], 0);
    // A line configured as an input is not driven; the controller's refusal comes back.
    EXPECT_EQ(io.setToolDOStatus("T_DI/O_02", IoStatusHigh), RcServerReportedError);
}

}  // namespace
