#include "app/StartTimes.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* g_TimesFile = nullptr;

long long ClockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The monotonic time, then the CPU time of the whole process (every thread,
// from its start) and of the thread that marks (the main one): a machine
// shared with other work stretches the first, hardly the other two.
void WriteMark(const char* step, long long now) {
    std::fprintf(g_TimesFile, "%s %lld %lld %lld\n", step, now, ClockNs(CLOCK_PROCESS_CPUTIME_ID),
                 ClockNs(CLOCK_THREAD_CPUTIME_ID));
}

// Runs before the other static constructors of the program, so that their
// time is measured from here.
__attribute__((constructor(101))) void OpenTimesFile() {
    const long long now = ClockNs(CLOCK_MONOTONIC);
    const char* name = std::getenv("ZT_START_TIMES");
    if (!name || !*name) return;
    g_TimesFile = std::fopen(name, "w");
    if (g_TimesFile) WriteMark("static_init", now);
}

} // namespace

void MarkStartStep(const char* step) {
    if (!g_TimesFile) return;
    WriteMark(step, ClockNs(CLOCK_MONOTONIC));
    std::fflush(g_TimesFile);
}
