#pragma once

#include <cstdint>

namespace verivovarov7::detail {

// While a paced loop runs on a thread, that thread wakes as close to its
// deadlines as the kernel lets it (Linux; the settings before are restored
// when this object ends, on the same thread):
//  - timer slack 1 ns: every thread gets 50 us of slack by default, which each
//    period's wake-up would otherwise add;
//  - a fair-scheduler slice of 100 us (kernels from 6.12; older ones ignore
//    it): a waking thread with a shorter slice than the running one preempts
//    it at once. With the default slice (0.7 ms per core count step) a wake-up
//    on a core busy with a compiler waits until that task's slice runs out,
//    which the kernel notices only at its tick, so on a loaded machine late
//    wake-ups came in steps of the tick (4 ms at HZ=250).
// No privilege is needed; a thread with a real-time policy is left as it is.
class PacedThreadTiming {
public:
    PacedThreadTiming();
    ~PacedThreadTiming();
    PacedThreadTiming(const PacedThreadTiming&) = delete;
    PacedThreadTiming& operator=(const PacedThreadTiming&) = delete;

private:
    uint64_t m_previousSlice = 0;  // 0: left as it was
    long m_previousSlack = -1;
};

}  // namespace verivovarov7::detail
