// The count of heap allocations of the benchmark process, for benchmarks
// that show a step allocates nothing: every malloc, calloc and realloc (and
// so every operator new), or only operator new in a sanitizer build. Memory a
// library maps for itself, such as the graphics driver's texture storage, is
// not seen (bench/Allocations.cpp).
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> g_Allocations;

namespace bench {

// While one lives on a thread, and ZT_TRACE_ALLOCATIONS is set, each counted
// allocation of that thread prints its call stack to standard error (link
// with -rdynamic for the program's own names), to find what a step
// allocates.
class TraceAllocations {
  public:
    TraceAllocations();
    ~TraceAllocations();
    TraceAllocations(const TraceAllocations&) = delete;
    TraceAllocations& operator=(const TraceAllocations&) = delete;
};

} // namespace bench
