#include "facade/FacadeDebugOutput.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace verivovarov7::detail {

namespace {
std::atomic<bool> g_enabled{true};
std::mutex g_writeMutex;  // one whole line at a time, from any thread
}  // namespace

void FacadeDebugOutput::setEnabled(bool enabled) { g_enabled.store(enabled); }

bool FacadeDebugOutput::enabled() { return g_enabled.load(); }

void FacadeDebugOutput::line(const std::string& text) {
    if (!g_enabled.load()) return;
    std::lock_guard<std::mutex> lock(g_writeMutex);
    std::cout << text << std::endl;  // endl flushes
}

}  // namespace verivovarov7::detail
