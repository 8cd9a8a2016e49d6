// C interface: the library's log lines for the caller, and the caller's lines through the same receiver.

#include <cstdarg>

#include "log/RobotLogPrint.h"
#include "verivovarov7/verivovarov7.h"

using namespace verivovarov7::detail;

extern "C" {

int rs_register_log_callback(RS_LOG_CALLBACK callback, void* arg) {
    // The sink may not exist yet: a caller listens before creating any context.
    RobotLogPrint::createInstance()->registerRobotLogPrintCallback(callback, arg);
    return 0;
}

void rs_log_print(int level, const char* format, ...) {
    RobotLogPrint* log = RobotLogPrint::getRobotLogPrintPtr();
    if (log == nullptr || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    log->vprintTrace(level, format, args);
    va_end(args);
}

}  // extern "C"
