/*
 * Lowers the calling thread's timer slack to 1 ns and its fair-scheduler slice to kSliceNs while
 * the object lives. It remembers each previous value so the destructor can put it back; outside
 * Linux it does nothing.
 */
#include "facade/PacedThreadTiming.h"

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace verivovarov7::detail {

#ifdef __linux__
namespace {

constexpr uint64_t kSliceNs = 100000;  // the shortest slice the kernel grants

// The kernel's struct sched_attr in its first version (48 bytes).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

bool getAttr(SchedAttr& attr) {
    attr = SchedAttr{};
    // Pid 0 means the calling thread, so the constructor and destructor must run on the same
    // thread.
    return syscall(SYS_sched_getattr, 0, &attr, sizeof(attr), 0) == 0;
}

bool setAttr(SchedAttr& attr) {
    attr.size = sizeof(attr);
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

}  // namespace
#endif

PacedThreadTiming::PacedThreadTiming() {
#ifdef __linux__
    m_previousSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    // A slack of 1 or less, or a failed read returning -1, is left alone and is not restored
    // later.
    if (m_previousSlack > 1) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    SchedAttr attr{};
    if (getAttr(attr) && attr.policy == SCHED_OTHER && attr.runtime > kSliceNs) {
        m_previousSlice = attr.runtime;
        attr.runtime = kSliceNs;
        // A refused change leaves m_previousSlice at 0, so the destructor does not touch the
        // slice.
        if (!setAttr(attr)) m_previousSlice = 0;
    }
#endif
}

PacedThreadTiming::~PacedThreadTiming() {
#ifdef __linux__
    if (m_previousSlack > 1) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_previousSlack), 0, 0, 0);
    SchedAttr attr{};
    if (m_previousSlice != 0 && getAttr(attr) && attr.policy == SCHED_OTHER) {
        attr.runtime = m_previousSlice;
        setAttr(attr);
    }
#endif
}

}  // namespace verivovarov7::detail
