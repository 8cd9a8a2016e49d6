#pragma once

// The common shape of an rs_* function: find the context, refuse null
// arguments, call the facade, hand its result back.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "capi/RsContextTable.h"
#include "facade/ServiceInterfaceInternal.h"

namespace verivovarov7::detail {

namespace rs_call {

inline bool anyNull(std::initializer_list<const void*> pointers) {
    for (const void* pointer : pointers) {
        if (pointer == nullptr) {
            return true;
        }
    }
    return false;
}

// `call(facade)` on the context of `rshd`. RS_ERR_NO_CONTEXT (with the
// unknown-handle log line) for a handle without a context; RS_ERR_INVALID_PARAM
// when one of the `required` pointers is null. The context stays alive for the
// whole call even if another thread destroys it meanwhile.
template <typename Call>
int withService(RSHD rshd, std::initializer_list<const void*> required, Call&& call) {
    std::shared_ptr<RsContext> context = rsLookupContext(rshd);
    if (context == nullptr) {
        return RS_ERR_NO_CONTEXT;
    }
    if (anyNull(required)) {
        return RS_ERR_INVALID_PARAM;
    }
    return call(*context->service);
}

template <typename Call>
int withService(RSHD rshd, Call&& call) {
    return withService(rshd, {}, std::forward<Call>(call));
}

// `call()` when `rshd` has a context, for the computations that use nothing
// of it (kinematics, frames): the handle is only checked, so the call costs
// no lock and no reference. Refusals as withService.
template <typename Call>
int withHandle(RSHD rshd, std::initializer_list<const void*> required, Call&& call) {
    if (!RsContextTable::instance().contains(rshd)) {
        rsLogUnknownHandle(rshd);
        return RS_ERR_NO_CONTEXT;
    }
    if (anyNull(required)) {
        return RS_ERR_INVALID_PARAM;
    }
    return call();
}

// `(facade.*method)(args...)` on the context of `rshd`, for the calls that
// take nothing to check.
template <typename Method, typename... Args>
int forward(RSHD rshd, Method method, Args... args) {
    return withService(rshd, [&](ServiceInterface& s) { return (s.*method)(args...); });
}

// Reads one value into `out` and returns 0 whatever the facade reported (the
// profile getters).
template <typename T>
int readAlwaysZero(RSHD rshd, T* out, int (ServiceInterface::*getter)(T&)) {
    return withService(rshd, {out}, [&](ServiceInterface& s) {
        (s.*getter)(*out);
        return 0;
    });
}

// The "failed" flag of the bool-returning functions: true for an unknown
// handle, a null argument or a non-zero result.
template <typename Call>
bool failed(RSHD rshd, std::initializer_list<const void*> required, Call&& call) {
    return withService(rshd, required, std::forward<Call>(call)) != 0;
}

template <typename Call>
bool failed(RSHD rshd, Call&& call) {
    return failed(rshd, {}, std::forward<Call>(call));
}

// The C form of a list result: `items` into the caller's buffer of `capacity`
// entries, their number into *count. RS_ERR_INVALID_PARAM, with *count set and
// nothing copied, when they do not fit.
template <typename T>
int copyToBuffer(const std::vector<T>& items, T* buffer, int capacity, int* count) {
    *count = static_cast<int>(items.size());
    if (items.size() > static_cast<size_t>(capacity)) {
        return RS_ERR_INVALID_PARAM;
    }
    std::copy(items.begin(), items.end(), buffer);
    return 0;
}

// Whether a caller's buffer can take `capacity` entries (null only when empty).
inline bool validBuffer(const void* buffer, int capacity, const int* count) {
    return count != nullptr && capacity >= 0 && (buffer != nullptr || capacity == 0);
}

}  // namespace rs_call

}  // namespace verivovarov7::detail
