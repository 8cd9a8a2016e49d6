// Counts heap allocations while a benchmark program runs, so that a benchmark
// can fail when its measured calls allocate. Include it in exactly one source
// file of a program: it replaces the global operator new and delete.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_support {

inline std::atomic<long> g_allocations{0};

inline void* countedAllocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

inline long allocationsSoFar() { return g_allocations.load(); }

// Fails the benchmark when the timed loop allocated since `before`.
inline void reportAllocations(benchmark::State& state, long before) {
    const long allocated = g_allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0) state.SkipWithError("heap allocation inside the measured calls");
}

}  // namespace bench_support

void* operator new(std::size_t size) { return bench_support::countedAllocate(size); }
void* operator new[](std::size_t size) { return bench_support::countedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
