// The simulated controller's answers to the control and status commands: the
// arm's defaults, the registration of the area tables (SimArmControlState.cpp,
// SimArmControlIo.cpp, SimArmControlSafety.cpp, SimArmControlMoves.cpp), the
// replies they share and the control-port lines that change the arm.
// Replies are filled field by field from the schema and the arm's own records
// (SimArmRecords.h), independently of the library's codec and records, so a
// test against the simulator checks the codec too.

#include "arm/SimArmControl.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "net/RobotSimulator.h"
#include "arm/SimArmControlSupport.h"

namespace robot_sim {

namespace arm_control {

namespace {

// A general-data reply (type 1) carrying what `fill` adds.
template <typename Fill>
void replyGeneralData(SimCommandContext& c, Fill fill) {
    // Type 1 is set before `fill` runs, and the status entry is appended after it, using the
    // server code the context currently holds.
    comm::ProtoCommunicationGeneralData reply;
    reply.set_type(1);
    fill(reply);
    fillStatus(reply.add_errorinfo(), c.serverCode());
    c.reply(reply);
}

}  // namespace

// Carries one integer as the first entry of property1.
void replyInt(SimCommandContext& c, int32_t value) {
    replyGeneralData(c, [value](comm::ProtoCommunicationGeneralData& reply) { reply.add_property1(value); });
}

// Carries one flag as the first entry of property2.
void replyFlag(SimCommandContext& c, bool value) {
    replyGeneralData(c, [value](comm::ProtoCommunicationGeneralData& reply) { reply.add_property2(value); });
}

// The Ethernet device-name response is used as a plain carrier for any single text value plus its
// status.
void replyText(SimCommandContext& c, const std::string& text) {
    comm::ProtoCommunicationEthernetDeviceNameResponse reply;
    reply.set_name(text);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
}

// Only the first property1 entry reaches `apply`; a request with an empty property1 leaves the arm
// unchanged.
SimCommandHandler generalIntSetter(std::function<void(int32_t, SimArmControlState&)> apply) {
    return setter<comm::ProtoCommunicationGeneralData>(
        [apply](const comm::ProtoCommunicationGeneralData& m, SimArmControlState& a) {
            if (m.property1_size() > 0) apply(m.property1(0), a);
        });
}

// The repeated field is copied into a std::vector, so `apply` also runs for an empty request and
// receives an empty vector.
SimCommandHandler intVectorSetter(std::function<void(const std::vector<int32_t>&, SimArmControlState&)> apply) {
    return setter<comm::ProtoCommunicationIntVector>(
        [apply](const comm::ProtoCommunicationIntVector& m, SimArmControlState& a) {
            apply(std::vector<int32_t>(m.value().begin(), m.value().end()), a);
        });
}

}  // namespace arm_control

SimDiagnosis SimArmControlState::defaultDiagnosis() {
    // Value-initialising with {} zeroes every field not set below, so only these six carry
    // non-zero defaults.
    SimDiagnosis d{};
    d.armCanbusStatus = 1;
    d.armPowerCurrent = 1.25f;
    d.armPowerVoltage = 48.0f;
    d.contorllerTemp = 38;
    d.contorllerHumidity = 40;
    d.macTargetPosBufferSize = 512;
    return d;
}

// Selector 1 gives 12 V and 2 gives 24 V; 0 and any unknown selector, negative ones included, give
// 0 V.
int32_t simToolVoltage(int32_t powerType) {
    switch (powerType) {
        case 1:
            return 12;
        case 2:
            return 24;
        default:
            return 0;
    }
}

void registerArmControlCommands(RobotSimulator& sim) {
    using namespace arm_control;
    // The four area tables are registered in this order, each row under its own command code.
    for (const CommandTable& table :
         {stateCommands(), ioCommands(), safetyAndDeviceCommands(), moveControlCommands()}) {
        for (const CommandRow& row : table) {
            sim.setCommand(row.code, {row.name, row.requestType, row.handler});
        }
    }
}

// ---- Control-port lines ----

namespace {

// The words after the verb: "FIRST [SECOND]", each also read as a number.
struct ControlArgs {
    // Empty when the line has no such word.
    std::string first;
    std::string second;
    // Parsed from `first`; meaningful only when indexOk is true.
    long index = 0;
    bool indexOk = false;  // FIRST is a whole integer
    // Parsed from `second` with strtod, so "0.5" is accepted as well as whole values.
    double value = 0;
    bool valueOk = false;  // SECOND is a whole number
};

using ArmChange = std::function<void(SimArmControlState&)>;
// The change a line makes to the arm, or nothing when its arguments are bad.
using ControlLineHandler = std::function<std::optional<ArmChange>(const ControlArgs&)>;

// False when the line holds more than two words after the verb.
bool readControlArgs(std::istream& in, ControlArgs& args) {
    in >> args.first >> args.second;
    // Base 0 lets FIRST be written in hex or octal: "0x10" gives 16 and "010" gives 8.
    char* end = nullptr;
    args.index = std::strtol(args.first.c_str(), &end, 0);
    // The empty check is needed because strtol on "" leaves `end` on the terminator, which would
    // otherwise count as a full parse.
    args.indexOk = !args.first.empty() && *end == '\0';
    args.value = std::strtod(args.second.c_str(), &end);
    args.valueOk = !args.second.empty() && *end == '\0';
    // Any successful read of a third word means the line is too long; running out of input is the
    // accepted case.
    std::string rest;
    return !(in >> rest);
}

// Exact comparison; "1.0" parses to 1 and counts as binary.
bool isBinary(double value) { return value == 0 || value == 1; }

bool indexBelow(const ControlArgs& args, long limit) {
    return args.indexOk && args.index >= 0 && args.index < limit;
}

// On a word other than exactly "on" or "off" (case-sensitive), `out` is left untouched.
bool parseOnOff(const std::string& word, bool& out) {
    if (word != "on" && word != "off") return false;
    out = word == "on";
    return true;
}

// "VERB INDEX VALUE": one input point below `limit`; digital points take 0 or 1.
template <typename Point>
ControlLineHandler inputPoint(long limit, bool digital, Point& (*point)(SimArmControlState&, size_t)) {
    // All checks happen here, while parsing; the returned change only stores the already converted
    // value, so it cannot fail when applied.
    return [=](const ControlArgs& args) -> std::optional<ArmChange> {
        if (!indexBelow(args, limit) || !args.valueOk || (digital && !isBinary(args.value))) return std::nullopt;
        const auto index = static_cast<size_t>(args.index);
        // Digital points have passed isBinary, so a uint8_t point only ever receives 0 or 1;
        // analog values are narrowed to float.
        const auto value = static_cast<Point>(args.value);
        return ArmChange([=](SimArmControlState& a) { point(a, index) = value; });
    };
}

// "VERB N": one integer setting; `nonNegative` refuses N < 0.
template <typename Int>
ControlLineHandler integerSetting(Int SimArmControlState::*field, bool nonNegative) {
    return [=](const ControlArgs& args) -> std::optional<ArmChange> {
        // The setting is read from FIRST, so a second word is refused; "arm-startup-delay 0x20"
        // stores 32.
        if (!args.second.empty() || !args.indexOk || (nonNegative && args.index < 0)) return std::nullopt;
        const auto value = static_cast<Int>(args.index);
        return ArmChange([=](SimArmControlState& a) { a.*field = value; });
    };
}

// "VERB on|off".
ControlLineHandler switchSetting(std::function<void(SimArmControlState&, bool)> apply) {
    // Exactly one word, "on" or "off", is accepted.
    return [=](const ControlArgs& args) -> std::optional<ArmChange> {
        bool on = false;
        if (!args.second.empty() || !parseOnOff(args.first, on)) return std::nullopt;
        return ArmChange([=](SimArmControlState& a) { apply(a, on); });
    };
}

// "arm-tool-direction-report LINE 0|1|off": a line that keeps reporting one
// direction, e.g. an input after it was set to output.
std::optional<ArmChange> toolDirectionReport(const ControlArgs& args) {
    // "off" clears the override; otherwise SECOND must be 0 or 1.
    const bool off = args.second == "off";
    if (!indexBelow(args, SimArmControlState::kToolDigitalLines) ||
        (!off && (!args.valueOk || !isBinary(args.value)))) {
        return std::nullopt;
    }
    // Plain values in the capture: an optional one trips GCC's maybe-uninitialized check.
    const auto line = static_cast<size_t>(args.index);
    const auto direction = static_cast<uint8_t>(off ? 0 : args.value);
    return ArmChange([=](SimArmControlState& a) {
        a.toolDirectionReported[line] = off ? std::nullopt : std::optional<uint8_t>(direction);
    });
}

// "arm-tool-power-report TYPE|off".
std::optional<ArmChange> toolPowerReport(const ControlArgs& args) {
    // Any integer TYPE is accepted without a range check; when FIRST is "off", `index` holds
    // strtol's 0 and is unused.
    if (!args.second.empty() || (args.first != "off" && !args.indexOk)) return std::nullopt;
    const bool off = args.first == "off";
    const auto type = static_cast<int32_t>(args.index);
    return ArmChange([=](SimArmControlState& a) {
        a.toolPowerTypeReported = off ? std::nullopt : std::optional<int32_t>(type);
    });
}

// "arm-move-control ANSWER [none|TYPE,TYPE...]".
std::optional<ArmChange> moveControlAnswer(const ControlArgs& args) {
    // ANSWER is required and may be negative; the optional list sits in SECOND.
    if (!args.indexOk) return std::nullopt;
    // With no list this stays nullopt, the same value "arm-done-events on" stores, so a bare
    // "arm-move-control 2" also resets any earlier list.
    std::optional<std::vector<int32_t>> events;
    if (args.second == "none") {
        events = std::vector<int32_t>{};
    } else if (!args.second.empty()) {
        std::vector<int32_t> types;
        std::istringstream list(args.second);
        std::string item;
        // "3,5" yields {3,5}; an empty item such as the one in "3,,5" or ",3", or a non-integer
        // item, refuses the whole line.
        while (std::getline(list, item, ',')) {
            char* end = nullptr;
            const long type = std::strtol(item.c_str(), &end, 0);
            if (item.empty() || *end != '\0') return std::nullopt;
            types.push_back(static_cast<int32_t>(type));
        }
        events = types;
    }
    const auto answer = static_cast<int32_t>(args.index);
    return ArmChange([=](SimArmControlState& a) {
        a.moveControlAnswer = answer;
        a.moveControlDoneEvents = events;
    });
}

// "arm-obstacle JOINT ANGLE|off": JOINT 1-6, ANGLE in rad.
std::optional<ArmChange> obstacle(const ControlArgs& args) {
    // "off" is accepted only with nothing after it.
    if (args.first == "off" && args.second.empty()) {
        return ArmChange([](SimArmControlState& a) { a.obstacleJoint.reset(); });
    }
    if (!args.indexOk || args.index < 1 || args.index > 6 || !args.valueOk || !std::isfinite(args.value)) {
        return std::nullopt;
    }
    // JOINT counts from 1 on the control line but is stored from 0, so "arm-obstacle 3 0.5" sets
    // joint index 2 at 0.5 rad.
    const int joint = static_cast<int>(args.index) - 1;
    const double angle = args.value;
    return ArmChange([=](SimArmControlState& a) {
        a.obstacleJoint = joint;
        a.obstacleAngle = angle;
    });
}

// "arm-lenient": a bare arm that moves unstarted and unchecked.
std::optional<ArmChange> lenient(const ControlArgs& args) {
    // Any argument refuses the line.
    if (!args.first.empty()) return std::nullopt;
    return ArmChange([](SimArmControlState& a) {
        a.startupGate = false;
        a.motionChecks = false;
    });
}

const std::map<std::string, ControlLineHandler>& controlLines() {
    using S = SimArmControlState;
    // Function-local static: the map is built once, on first use, and then shared by every call.
    static const std::map<std::string, ControlLineHandler> lines = {
        {"arm-di", inputPoint<uint8_t>(S::kBoardDigitalInputs, true,
                                       [](S& a, size_t i) -> uint8_t& { return a.boardDI[i]; })},
        {"arm-tool-di", inputPoint<uint8_t>(S::kToolDigitalLines, true,
                                            [](S& a, size_t i) -> uint8_t& { return a.toolLevel[i]; })},
        {"arm-ai", inputPoint<float>(S::kBoardAnalogPoints, false,
                                     [](S& a, size_t i) -> float& { return a.boardAI[i]; })},
        {"arm-tool-ai", inputPoint<float>(S::kToolAnalogInputs, false,
                                          [](S& a, size_t i) -> float& { return a.toolAI[i]; })},
        {"arm-tool-direction-report", toolDirectionReport},
        {"arm-tool-power-report", toolPowerReport},
        {"arm-startup-state", integerSetting(&S::startupServiceState, false)},
        {"arm-robot-state", integerSetting(&S::robotState, false)},
        {"arm-startup-delay", integerSetting(&S::startupDoneDelayMs, true)},
        {"arm-shutdown-delay", integerSetting(&S::shutdownDoneDelayMs, true)},
        {"arm-done-events", switchSetting([](S& a, bool on) {
             // "on" turns both done events on and clears the move-control list to nullopt; "off"
             // turns them off and stores an empty list.
             a.sendStartupDone = on;
             a.sendShutdownDone = on;
             a.moveControlDoneEvents = on ? std::nullopt : std::optional<std::vector<int32_t>>(std::vector<int32_t>{});
         })},
        {"arm-collision-applies", switchSetting([](S& a, bool on) { a.collisionClassApplies = on; })},
        {"arm-move-control", moveControlAnswer},
        {"arm-startup-gate", switchSetting([](S& a, bool on) { a.startupGate = on; })},
        {"arm-motion-checks", switchSetting([](S& a, bool on) { a.motionChecks = on; })},
        {"arm-lenient", lenient},
        {"arm-obstacle", obstacle},
    };
    return lines;
}

}  // namespace

// The help text lists the verbs of controlLines() by hand, so adding a verb there needs a matching
// entry here.
const char kArmControlHelp[] =
    "arm-di ADDR 0|1 | arm-ai ADDR VALUE | arm-tool-di LINE 0|1 | arm-tool-ai INDEX VALUE | "
    "arm-startup-state N | arm-startup-delay MS | arm-shutdown-delay MS | arm-done-events on|off | "
    "arm-move-control ANSWER [none|TYPE,TYPE...] | arm-collision-applies on|off | arm-robot-state N | "
    "arm-tool-direction-report LINE 0|1|off | arm-tool-power-report TYPE|off | arm-startup-gate on|off | "
    "arm-motion-checks on|off | arm-lenient | arm-obstacle JOINT ANGLE|off";

std::optional<std::string> executeArmControlLine(RobotSimulator& sim, const std::string& verb,
                                                 std::istream& args) {
    // Verbs without the "arm-" prefix return nullopt so that the caller can offer the line to
    // another handler.
    if (verb.compare(0, 4, "arm-") != 0) {
        return std::nullopt;
    }
    const auto& lines = controlLines();
    const auto handler = lines.find(verb);
    // An unknown verb that has the prefix is answered here with an error rather than passed on.
    if (handler == lines.end()) {
        return "error unknown command " + verb;
    }
    ControlArgs parsed;
    std::optional<ArmChange> change;
    // A line with more than two argument words skips the handler, leaving `change` empty, so it
    // gets the same bad-arguments error.
    if (readControlArgs(args, parsed)) {
        change = handler->second(parsed);
    }
    if (!change) {
        return "error bad arguments for " + verb;
    }
    // Parsing and validation are already finished; only the prepared change runs inside
    // updateState, applied to the arm part of the robot state.
    sim.updateState([&change](SimRobotState& s) { (*change)(s.arm); });
    return std::string("ok");
}

}  // namespace robot_sim
