#pragma once

#include "python/PyCApi.h"

namespace vv7py {

// Which module function, on which handle, the current thread is running: stamped
// on every library log line that thread produces meanwhile, so a Python log
// record names its robot and function. Interpreter lock held to open one.
class ModuleCallScope {
public:
    struct Call {
        const char* function = nullptr;  // a string literal, or null outside module calls
        int handle = -1;                 // -1 when the function takes no handle
    };

    ModuleCallScope(const char* function, PyObject* args);
    // Carries a caller's call over to a helper thread running it.
    explicit ModuleCallScope(const Call& call);
    ~ModuleCallScope();
    ModuleCallScope(const ModuleCallScope&) = delete;
    ModuleCallScope& operator=(const ModuleCallScope&) = delete;

    static Call current();

private:
    Call m_previous;
};

}  // namespace vv7py
