#pragma once

// Polls a condition that nothing announces (a counter another thread moves, a
// file that grows) until it holds or a deadline passes. Between two looks it
// sleeps a short interval, so a waiting test leaves the cores to the threads
// it waits for.

#include <chrono>
#include <thread>

namespace test_support {

constexpr std::chrono::milliseconds kPollInterval{2};

// True once `done()` holds; false when it still does not at `timeout`.
template <typename Done>
bool pollUntil(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(5),
               std::chrono::milliseconds interval = kPollInterval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace test_support
