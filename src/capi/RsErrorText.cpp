// C interface: result-code descriptions and the diagnostic hooks.

#include <map>
#include <string>

#include "core/ErrorInfoService.h"
#include "verivovarov7/verivovarov7.h"

using namespace verivovarov7::detail;

namespace {

constexpr int kMotionEventBase = 20000;  // a motion ended by robot event t returns 20000 + t
constexpr int kMotionEventEnd = 30000;

// Texts for every code the library returns, built once and never changed, so
// the pointers handed out stay valid for the life of the process.
const std::map<int, std::string>& errorTexts() {
    static const std::map<int, std::string> texts = [] {
        std::map<int, std::string> table;
        table[RS_ERR_NO_FREE_CONTEXT] = "No free context: 32 contexts are in use.";
        table[RS_ERR_NO_CONTEXT] = "No context with this handle.";
        table[RS_ERR_INVALID_PARAM] = "Invalid parameter.";
        table[RS_ERR_EVENT_THREAD] = "The robot event thread cannot be started.";
        table[RS_ERR_FILE] = "The file cannot be created or written.";
        for (int code = movri_robot_namespace::RcSuccess; code <= movri_robot_namespace::RcContinueFailed;
             ++code) {
            std::string text =
                ErrorInfoService::getErrDescByCode(static_cast<movri_robot_namespace::RobotErrorCode>(code));
            if (!text.empty()) {
                table[code] = std::move(text);
            }
        }
        return table;
    }();
    return texts;
}

}  // namespace

extern "C" {

const char* rs_str_error(int code) {
    const std::map<int, std::string>& texts = errorTexts();
    const auto it = texts.find(code);
    if (it != texts.end()) {
        return it->second.c_str();
    }
    if (code > kMotionEventBase && code < kMotionEventEnd) {
        return "The movement was interrupted by a robot event (code minus 20000 is the event type).";
    }
    return "Unknown error code.";
}

void print_plan(const void*) {}
void print_move_relative_offset(const void*) {}
void print_waypoint(const void*) {}
void print_tool_dynamics(const void*) {}

}  // extern "C"
