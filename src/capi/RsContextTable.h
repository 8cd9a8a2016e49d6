#pragma once

// The process-wide table of C interface contexts: handle -> facade and the
// user frame the context keeps between calls.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "verivovarov7/ServiceInterface.h"
#include "verivovarov7/verivovarov7.h"

// The user frame of one context, used by the target-position moves.
namespace verivovarov7::detail {

struct ROBOT_USER_PLAN {
    movri_robot_namespace::CoordCalibrateByJointAngleAndTool userCoord;
    bool userCoordSet;
};

// One live context. Calls hold it through shared ownership, so a context that
// is destroyed while a call on another thread is still running is released
// only when that call returns.
struct RsContext {
    // The C event callback (rs_setcallback_robot_event_info), read by the adapter
    // the facade's event slot then holds. Declared before the facade, which
    // joins the event thread when it goes, so it outlives every delivery.
    struct EventInfoForward {
        std::mutex mutex;  // guards the pair, never held while the callback runs
        RS_ROBOT_EVENT_INFO_CALLBACK callback = nullptr;
        void* arg = nullptr;
    };

    RsContext();
    ~RsContext();
    RsContext(const RsContext&) = delete;
    RsContext& operator=(const RsContext&) = delete;

    EventInfoForward eventInfo;
    std::unique_ptr<ServiceInterface> service;
    std::mutex planMutex;  // callers on several threads may read and set the frame
    ROBOT_USER_PLAN plan{};
};

struct ROBOT_SERVICE_INSTANCE {
    RSHD rshd;
    std::shared_ptr<RsContext> context;
};

class RsContextTable {
public:
    RsContextTable() = default;
    // Logs out and releases whatever contexts are left.
    ~RsContextTable();
    RsContextTable(const RsContextTable&) = delete;
    RsContextTable& operator=(const RsContextTable&) = delete;

    // The table behind the rs_* functions.
    static RsContextTable& instance();

    // 0 with the new handle in `rshd`, or RS_ERR_NO_FREE_CONTEXT (nothing changes).
    int create(RSHD& rshd);
    // 0, or RS_ERR_NO_CONTEXT. A logged-in robot is logged out first.
    int destroy(RSHD rshd);
    // Removes every context, logging each one out first.
    void clear();
    // The context of `rshd`, or null.
    std::shared_ptr<RsContext> find(RSHD rshd) const;
    // Whether `rshd` has a context, without taking the lock or a reference: for
    // calls that compute locally and use nothing of the context.
    bool contains(RSHD rshd) const {
        return (m_live[rshd / 32].load(std::memory_order_acquire) >> (rshd % 32)) & 1u;
    }

    size_t size() const;
    // The handle the next creation starts looking from (handles held by live contexts are skipped).
    RSHD nextHandle() const;
    // Lets tests reach the counter's wrap without 65536 creations.
    void setNextHandle(RSHD next);

private:
    bool heldLocked(RSHD rshd) const;
    void markLiveLocked(RSHD rshd, bool live);
    // Logs the robot out when it is still connected and drops this reference.
    static void retire(std::shared_ptr<RsContext> context);

    mutable std::mutex m_mutex;                       // guards everything below
    std::vector<ROBOT_SERVICE_INSTANCE> m_instances;  // in creation order
    RSHD m_nextHandle = 0;
    // One bit per handle, set while it has a context; written under m_mutex.
    std::array<std::atomic<uint32_t>, 65536 / 32> m_live{};
};

// The context of `rshd` for one call, or null after logging the unknown-handle line.
std::shared_ptr<RsContext> rsLookupContext(RSHD rshd);
// The level-2 line of a handle without a context.
void rsLogUnknownHandle(RSHD rshd);

extern "C" {
// The user frame of a context, or null (get_robot_service, its facade, is
// public). The pointers stay valid only while the context lives; the rs_*
// functions hold the context itself instead.
ROBOT_USER_PLAN* get_robot_user_plan(RSHD rshd);
}

}  // namespace verivovarov7::detail
