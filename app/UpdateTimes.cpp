#include "app/UpdateTimes.h"

#include <cstdio>
#include <cstdlib>

#include "app/Profiler.h"
#include "platform/os/Os.h"

namespace {

os::File OpenTimesFile() {
    const char* name = std::getenv("ZT_UPDATE_TIMES");
    if (!name || !*name) return {};
    // A path of the machine, not of the data: the resolver is not asked.
    return os::File(std::fopen(name, "w"));
}

// Closed with the process's other statics at exit.
os::File g_TimesFile = OpenTimesFile();

} // namespace

void RecordUpdateTimes(int32_t levelFrame) {
    if (!g_TimesFile) return;
    std::fprintf(g_TimesFile.get(), "%d %.3f %.3f", int(levelFrame),
                 g_Profiler.m_Entries[prof::EngineUpdate].seconds * 1e6,
                 g_Profiler.m_Entries[prof::MainGameUpdate].seconds * 1e6);
    // Then every other stage timed in the update, as "id:microseconds".
    for (int id = 1; id < prof::Prerender; ++id) {
        const double seconds = g_Profiler.m_Entries[id].seconds;
        if (id != prof::MainGameUpdate && seconds > 0)
            std::fprintf(g_TimesFile.get(), " %d:%.3f", id, seconds * 1e6);
    }
    std::fputc('\n', g_TimesFile.get());
    std::fflush(g_TimesFile.get());
}
