// Session calls of the C interface: contexts, login, logout.

#include <exception>

#include "capi/RsCall.h"
#include "log/RobotLogPrint.h"

using namespace verivovarov7::detail;

namespace {

// The controller accepts this fixed account from the SDK.
constexpr const char* kLoginAccount = "TQXBW3";

}  // namespace

extern "C" {

int rs_initialize() {
    return 0;
}

int rs_uninitialize() {
    RsContextTable::instance().clear();
    return 0;
}

int rs_create_context(RSHD* rshd) {
    if (rshd == nullptr) {
        return RS_ERR_INVALID_PARAM;
    }
    try {
        return RsContextTable::instance().create(*rshd);
    } catch (const std::exception& error) {
        // A facade that cannot start its threads or allocate: no context.
        robotLog(RobotLogError, "create rshd failed: %s", error.what());
        return RS_ERR_NO_FREE_CONTEXT;
    }
}

int rs_destory_context(RSHD rshd) {
    return RsContextTable::instance().destroy(rshd);
}

int rs_login(RSHD rshd, const char* addr, int port) {
    std::shared_ptr<RsContext> context = RsContextTable::instance().find(rshd);
    robotLog(RobotLogInfo, "rshd:%u---addr:%s---port:%d", static_cast<unsigned>(rshd), addr ? addr : "(null)",
             port);
    if (context == nullptr) {
        rsLogUnknownHandle(rshd);
        return RS_ERR_NO_CONTEXT;
    }
    if (addr == nullptr) {
        return RS_ERR_INVALID_PARAM;
    }
    return context->service->robotServiceLogin(addr, port, kLoginAccount, kLoginAccount);
}

int rs_logout(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceLogout);
}

int rs_get_login_status(RSHD rshd, bool* status) {
    return rs_call::withService(rshd, {status}, [&](ServiceInterface& s) {
        s.robotServiceGetConnectStatus(*status);
        return 0;
    });
}

}  // extern "C"
