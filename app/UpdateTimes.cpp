#include "app/UpdateTimes.h"

#include <cstdio>
#include <cstdlib>

#include "app/Profiler.h"

namespace {

std::FILE* OpenTimesFile() {
    const char* name = std::getenv("ZT_UPDATE_TIMES");
    if (!name || !*name) return nullptr;
    return std::fopen(name, "w");
}

std::FILE* const g_TimesFile = OpenTimesFile();

} // namespace

void RecordUpdateTimes(int32_t levelFrame) {
    if (!g_TimesFile) return;
    std::fprintf(g_TimesFile, "%d %.3f %.3f\n", int(levelFrame),
                 g_Profiler.m_Entries[prof::EngineUpdate].seconds * 1e6,
                 g_Profiler.m_Entries[prof::MainGameUpdate].seconds * 1e6);
    std::fflush(g_TimesFile);
}
