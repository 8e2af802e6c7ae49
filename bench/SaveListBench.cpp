// The load page's list of saves over a folder of 200 saves, against reading
// the same headers with plain fread (one open and one read of each file, in
// the folder's order) in the same run. "list_vs_fread": goal under 2, the
// list then costing one open and one header read a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/save/SaveMgr.h"
#include "platform/os/Os.h"

namespace save_list_bench {

namespace {

namespace fs = std::filesystem;

constexpr int kSaves = 200;
// A save's first bytes: the header and the start of its blocks.
constexpr size_t kFileBytes = 4096;

// A temporary data directory whose save folder holds kSaves files, each a
// header of its own date followed by filler, removed at the run's end.
const std::string& DataDir() {
    struct Removed {
        std::string dir;
        ~Removed() { fs::remove_all(dir); }
    };
    static const Removed dir{[] {
        const fs::path d = fs::temp_directory_path() / ("zt_save_list_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "save");
        for (int i = 0; i < kSaves; ++i) {
            savefile::Header h;
            h.world = "worlds\\level_01.w";
            h.title = "The Gate";
            const uint16_t year = uint16_t(2000 + i % 50), day = uint16_t(1 + i % 28);
            h.time[0] = uint8_t(year);
            h.time[1] = uint8_t(year >> 8);
            h.time[2] = 1;
            h.time[6] = uint8_t(day);
            std::vector<uint8_t> bytes;
            savefile::AppendHeader(bytes, h);
            bytes.resize(kFileBytes, 0x5A);
            std::ofstream(d / "save" / ("slot" + std::to_string(i) + ".sav"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        return d.string();
    }()};
    return dir.dir;
}

template <class F> double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SaveList(benchmark::State& state) {
    const std::string saved = os::StartDirectory();
    os::SetStartDirectory(DataDir());
    std::vector<std::string> paths;
    for (int i = 0; i < kSaves; ++i)
        paths.push_back((fs::path(DataDir()) / "save" / ("slot" + std::to_string(i) + ".sav")).string());
    double list = 0, plain = 0;
    uint8_t header[savefile::HEADER_MAX_BYTES];
    for (auto _ : state) {
        list += Seconds([] { benchmark::DoNotOptimize(g_SaveMgr.BuildList()); });
        plain += Seconds([&] {
            for (const std::string& p : paths) {
                std::FILE* f = std::fopen(p.c_str(), "rb");
                if (!f) continue;
                benchmark::DoNotOptimize(std::fread(header, 1, sizeof header, f));
                std::fclose(f);
            }
        });
    }
    if (g_SaveMgr.List().size() != size_t(kSaves)) state.SkipWithError("not every save was listed");
    state.counters["list_vs_fread"] = list / plain;
    g_SaveMgr = CSaveMgr{};
    os::SetStartDirectory(saved);
}
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace save_list_bench
