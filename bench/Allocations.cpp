// The allocation counter of the benchmark process (bench/Allocations.h).
//
// Without a sanitizer, malloc, calloc and realloc are replaced by counting
// forms of the C library's own, so every allocation through the C library's
// allocator is counted: the program's, operator new's (which takes its memory
// from malloc) and the libraries' and the graphics driver's. What a library
// maps for itself (the driver's texture storage, its compiled code) is not an
// allocation the counter can see. Under the sanitizers, which replace malloc
// themselves, only operator new is counted.
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/Allocations.h"

std::atomic<uint64_t> g_Allocations{0};

namespace {

thread_local bool t_tracing = false;

void Count() {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (!t_tracing) return;
    // backtrace allocates nothing once warmed up, and the flag keeps anything
    // it might allocate out of the trace.
    t_tracing = false;
    void* frames[24];
    backtrace_symbols_fd(frames, backtrace(frames, 24), STDERR_FILENO);
    static const char kEnd[] = "--\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kEnd, sizeof kEnd - 1);
    t_tracing = true;
}

} // namespace

bench::TraceAllocations::TraceAllocations() {
    static const bool wanted = std::getenv("ZT_TRACE_ALLOCATIONS") != nullptr;
    if (!wanted) return;
    // The first backtrace loads the unwinder, which allocates.
    void* frame[1];
    backtrace(frame, 1);
    t_tracing = true;
}

bench::TraceAllocations::~TraceAllocations() {
    t_tracing = false;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCountsMalloc = false;
#else
constexpr bool kCountsMalloc = true;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    Count();
    return __libc_realloc(p, size);
}
}
#endif

// operator new counts itself only where malloc does not.
void* operator new(size_t size) {
    if (!kCountsMalloc) Count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The non-throwing form too: otherwise its memory would come from the
// sanitizer's own allocator and be freed by the delete below.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (!kCountsMalloc) Count();
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
