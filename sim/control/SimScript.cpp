// Scripted misbehaviour (SimScript.h): its one-line builders and its text form.

#include "control/SimScript.h"

#include <sstream>

namespace robot_sim {

// Summary used by the pending verb and at exit; e.g. a 2000 ms delay on code 115 for two uses
// reads "code 115 x2: delay 2000ms".
std::string SimScript::describe() const {
    std::ostringstream out;
    out << "code " << code << " x" << times << ":";
    if (withhold) out << " withhold";
    if (closeConnection) out << " close";
    if (delayMs > 0) out << " delay " << delayMs << "ms";
    // Optional fields print whenever they are set, so a server code of 0 still shows.
    if (serverCode) out << " server-code " << *serverCode;
    if (!junkBefore.empty()) out << " junk " << junkBefore.size() << "B";
    if (badLength) out << " bad-length " << *badLength;
    if (!eventsBefore.empty()) out << " events-before " << eventsBefore.size();
    if (eventsAfter) out << " events-after " << eventsAfter->size();
    return out.str();
}

namespace {

// The shared start of every builder: the code and count, with every other field at its default.
SimScript stepFor(int32_t code, int times) {
    SimScript script;
    script.code = code;
    script.times = times;
    return script;
}

}  // namespace

SimScript SimScript::delayAnswer(int32_t code, int delayMs, int times) {
    SimScript script = stepFor(code, times);
    script.delayMs = delayMs;
    return script;
}

SimScript SimScript::withholdAnswer(int32_t code, int times) {
    SimScript script = stepFor(code, times);
    script.withhold = true;
    return script;
}

SimScript SimScript::answerWithCode(int32_t code, int32_t serverCode, int times) {
    SimScript script = stepFor(code, times);
    script.serverCode = serverCode;
    return script;
}

SimScript SimScript::closeOn(int32_t code, int times) {
    SimScript script = stepFor(code, times);
    script.closeConnection = true;
    return script;
}

SimScript SimScript::junkBeforeAnswer(int32_t code, std::string junk, int times) {
    SimScript script = stepFor(code, times);
    script.junkBefore = std::move(junk);
    return script;
}

SimScript SimScript::badLengthInstead(int32_t code, int32_t lengthField, int times) {
    SimScript script = stepFor(code, times);
    script.badLength = lengthField;
    return script;
}

// No times parameter: these steps apply to one request, matching the event-before control line.
SimScript SimScript::eventsBeforeAnswer(int32_t code, std::vector<SimEvent> events) {
    SimScript script = stepFor(code, 1);
    script.eventsBefore = std::move(events);
    return script;
}

SimScript SimScript::replaceEventsAfter(int32_t code, std::vector<SimEvent> events, int times) {
    SimScript script = stepFor(code, times);
    script.eventsAfter = std::move(events);
    return script;
}

}  // namespace robot_sim
