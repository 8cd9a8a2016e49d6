#include "capi/RsContextTable.h"

#include <algorithm>

#include "facade/ServiceInterfaceInternal.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

RsContext::RsContext() : service(std::make_unique<ServiceInterface>()) {}

RsContext::~RsContext() = default;

RsContextTable::~RsContextTable() {
    clear();
}

RsContextTable& RsContextTable::instance() {
    static RsContextTable table;
    return table;
}

bool RsContextTable::heldLocked(RSHD rshd) const {
    return std::any_of(m_instances.begin(), m_instances.end(),
                       [rshd](const ROBOT_SERVICE_INSTANCE& entry) { return entry.rshd == rshd; });
}

void RsContextTable::markLiveLocked(RSHD rshd, bool live) {
    const uint32_t bit = 1u << (rshd % 32);
    if (live) {
        m_live[rshd / 32].fetch_or(bit, std::memory_order_release);
    } else {
        m_live[rshd / 32].fetch_and(~bit, std::memory_order_release);
    }
}

int RsContextTable::create(RSHD& rshd) {
    // Held while the facade is built, so creations are numbered in order.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_instances.size() >= RS_MAX_CONTEXTS) {
        robotLog(RobotLogError, "create rshd failed, because not enough buffer");
        return RS_ERR_NO_FREE_CONTEXT;
    }
    // After the 16-bit counter wraps, a handle still in use is passed over so
    // that two live contexts never share one. At most 31 are held, so this ends.
    RSHD handle = m_nextHandle;
    while (heldLocked(handle)) {
        ++handle;
    }
    auto context = std::make_shared<RsContext>();
    m_instances.push_back({handle, std::move(context)});
    markLiveLocked(handle, true);
    m_nextHandle = static_cast<RSHD>(handle + 1);
    rshd = handle;
    return 0;
}

int RsContextTable::destroy(RSHD rshd) {
    std::shared_ptr<RsContext> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it =
            std::find_if(m_instances.begin(), m_instances.end(), [rshd](const ROBOT_SERVICE_INSTANCE& entry) {
                return entry.rshd == rshd && entry.context != nullptr;
            });
        if (it == m_instances.end()) {
            robotLog(RobotLogWarning, "RSHD %u no found!", static_cast<unsigned>(rshd));
            return RS_ERR_NO_CONTEXT;
        }
        robotLog(RobotLogInfo, "remove client, rshd=%u", static_cast<unsigned>(rshd));
        removed = std::move(it->context);
        m_instances.erase(it);
        markLiveLocked(rshd, false);
    }
    // Outside the table lock: logging out may wait (at most the reply time-out) for the
    // connection's running handler, and other contexts' calls must not wait for that.
    retire(std::move(removed));
    return 0;
}

void RsContextTable::clear() {
    std::vector<ROBOT_SERVICE_INSTANCE> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const ROBOT_SERVICE_INSTANCE& entry : m_instances) {
            robotLog(RobotLogInfo, "remove client, rshd=%u", static_cast<unsigned>(entry.rshd));
            markLiveLocked(entry.rshd, false);
        }
        removed.swap(m_instances);
    }
    for (ROBOT_SERVICE_INSTANCE& entry : removed) {
        retire(std::move(entry.context));
    }
}

void RsContextTable::retire(std::shared_ptr<RsContext> context) {
    if (context == nullptr) {
        return;
    }
    bool connected = false;
    context->service->robotServiceGetConnectStatus(connected);
    if (connected) {
        // Closes the connection; a blocking move on another thread ends. The facade's
        // destruction below sees to it that no callback outlives it.
        context->service->robotServiceLogout();
    }
    // The facade is freed here, or by the last call still holding the context.
    context.reset();
}

std::shared_ptr<RsContext> RsContextTable::find(RSHD rshd) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ROBOT_SERVICE_INSTANCE& entry : m_instances) {
        if (entry.rshd == rshd) {
            return entry.context;
        }
    }
    return nullptr;
}

size_t RsContextTable::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_instances.size();
}

RSHD RsContextTable::nextHandle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextHandle;
}

void RsContextTable::setNextHandle(RSHD next) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextHandle = next;
}

std::shared_ptr<RsContext> rsLookupContext(RSHD rshd) {
    std::shared_ptr<RsContext> context = RsContextTable::instance().find(rshd);
    if (context == nullptr) {
        rsLogUnknownHandle(rshd);
    }
    return context;
}

void rsLogUnknownHandle(RSHD rshd) {
    robotLog(RobotLogWarning, "robot service instance no found! by RSHD %u.", static_cast<unsigned>(rshd));
}

extern "C" ROBOT_USER_PLAN* get_robot_user_plan(RSHD rshd) {
    std::shared_ptr<RsContext> context = RsContextTable::instance().find(rshd);
    return context ? &context->plan : nullptr;
}

}  // namespace verivovarov7::detail

// Declared by the public header in the global scope.
extern "C" ServiceInterface* get_robot_service(RSHD rshd) {
    std::shared_ptr<verivovarov7::detail::RsContext> context =
        verivovarov7::detail::RsContextTable::instance().find(rshd);
    return context ? context->service.get() : nullptr;
}
