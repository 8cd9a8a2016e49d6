// C interface: the controller's reason for its latest refusal, and the
// switch of the facade's debug lines.

#include <algorithm>
#include <cstring>
#include <string>

#include "capi/RsCall.h"
#include "verivovarov7/verivovarov7.h"

using namespace verivovarov7::detail;

extern "C" {

int rs_get_last_refusal_text(RSHD rshd, char* text, size_t size) {
    return rs_call::withService(rshd, {text}, [&](ServiceInterface& service) {
        if (size == 0) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        const std::string reason = service.robotServiceGetLastRefusalText();
        const size_t length = std::min(reason.size(), size - 1);
        std::memcpy(text, reason.data(), length);
        text[length] = '\0';
        return 0;
    });
}

int rs_set_debug_output(bool enable) {
    ServiceInterface::robotServiceSetDebugOutput(enable);
    return 0;
}

}  // extern "C"
