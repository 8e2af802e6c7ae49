// The sound manager's per-frame work: the update that gives every 3D sound its
// distance loudness and commits the listener, and the loudness curve itself.
// Run on the silent back-end (the manager's own cost) and on OpenAL; and the
// update's slowest calls while the music thread streams beside it.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"

namespace sound_bench {

namespace {

namespace fs = std::filesystem;

// A data directory with one short mono wave and the demo music, kept for the
// whole run.
const std::string& DataDir() {
    static const std::string dir = [] {
        fs::path d = fs::temp_directory_path() / ("zt_sound_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "sounds");
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data" / "music", d / "music",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                  ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x44, 0xAC, 0,    0,   0x88, 0x58,
                                  1,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0x10, 0x27, 0,   0};
        b.resize(b.size() + 10000, 0);
        std::ofstream(d / "sounds" / "loop.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return d.string();
    }();
    return dir;
}

void RunUpdate(benchmark::State& state, audio::Backend backend) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string saved = os::StartDirectory();
    os::SetStartDirectory(DataDir());
    sound = true;
    g_MainGame.m_iLevelFrame = 1000;
    g_SoundMgr.SetBackend(backend);
    if (!g_SoundMgr.Init()) {
        state.SkipWithError("no audio device");
        return;
    }
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        const float pos[3] = {float(i * 7 % 900), 0, float(i * 13 % 900)};
        g_SoundMgr.StartSound3D("sounds\\loop.wav", pos, 640.0f, true, true);
    }
    float t = 0;
    for (auto _ : state) {
        const float listener[3] = {t, 0, 0};
        g_SoundMgr.SetListenerPosition(listener);
        g_SoundMgr.Update();
        t = t > 500 ? 0 : t + 1;
    }
    state.SetItemsProcessed(state.iterations() * n);
    g_SoundMgr.Release();
    g_SoundMgr.m_pDS.reset();
    g_SoundMgr.SetBackend(audio::Backend::Auto);
    os::SetStartDirectory(saved);
}

void BM_SoundUpdateSilent(benchmark::State& state) {
    RunUpdate(state, audio::Backend::Silent);
}
BENCHMARK(BM_SoundUpdateSilent)->Arg(16)->Arg(128)->Arg(512);

void BM_SoundUpdateOpenAl(benchmark::State& state) {
    RunUpdate(state, audio::Backend::OpenAl);
}
BENCHMARK(BM_SoundUpdateOpenAl)->Arg(16)->Arg(128)->Arg(512);

void BM_LoudnessCurve(benchmark::State& state) {
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CSoundMgr::LoudnessToHundredthsDb(x));
        x = x >= 1.0f ? 0.0f : x + 0.0007f;
    }
}
BENCHMARK(BM_LoudnessCurve);

// The frame's update of 32 looping 3D voices on OpenAL, called about once a
// millisecond for a second an iteration, with the looping demo piece
// streaming beside it (music 1) or without music (music 0). Four times a
// second the music thread refills a half of its stream; an update that has
// to wait for it shows in the slowest calls: reported are the slowest, the
// 99.9th and 99th percentiles and the median in microseconds, and how many
// calls a second took over 200 us (a refill decodes for about 300 us).
// Compare music 1 with music 0 of the same run. Beside each call's wall time
// its own CPU time is taken: "cpu_of_slowest" is the CPU time of the slowest
// 0.1 % of calls over their wall time, near 1 for a spike of work and near 0
// for a spike of waiting (the thread blocked or not running).
void BM_SoundUpdateBesideMusic(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string saved = os::StartDirectory();
    os::SetStartDirectory(DataDir());
    sound = true;
    g_MainGame.m_iLevelFrame = 1000;
    g_SoundMgr.SetBackend(audio::Backend::OpenAl);
    if (!g_SoundMgr.Init()) {
        state.SkipWithError("no audio device");
        os::SetStartDirectory(saved);
        return;
    }
    for (int i = 0; i < 32; ++i) {
        const float pos[3] = {float(i * 7 % 900), 0, float(i * 13 % 900)};
        g_SoundMgr.StartSound3D("sounds\\loop.wav", pos, 640.0f, true, true);
    }
    if (state.range(0)) {
        g_SoundMgr.Music_SetVolume(1.0f);
        g_SoundMgr.Music_Play("music\\loop\\loopAction03.ogg", true);
        if (!g_SoundMgr.Music_IsPlaying()) state.SkipWithError("the music did not start");
    }
    struct Call {
        double wall, cpu;
        bool operator<(const Call& o) const { return wall < o.wall; }
    };
    std::vector<Call> us;
    us.reserve(size_t(state.max_iterations) * 1100);
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    };
    float t = 0;
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            const float listener[3] = {t, 0, 0};
            const double c0 = cpuNow();
            const auto t0 = std::chrono::steady_clock::now();
            g_SoundMgr.SetListenerPosition(listener);
            g_SoundMgr.Update();
            const double wall =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            us.push_back({wall, cpuNow() - c0});
            t = t > 500 ? 0 : t + 1;
            os::SleepMs(1);
        }
    }
    if (!us.empty()) {
        std::sort(us.begin(), us.end());
        auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))].wall; };
        state.counters["max_us"] = us.back().wall;
        state.counters["p999_us"] = at(0.999);
        state.counters["p99_us"] = at(0.99);
        state.counters["median_us"] = at(0.5);
        const auto over = us.end() - std::upper_bound(us.begin(), us.end(), Call{200.0, 0.0});
        state.counters["over_200us_per_s"] = double(over) / double(state.iterations());
        double wall = 0, cpu = 0;
        for (size_t i = std::min(us.size() - 1, size_t(0.999 * double(us.size()))); i < us.size(); ++i) {
            wall += us[i].wall;
            cpu += us[i].cpu;
        }
        state.counters["cpu_of_slowest"] = wall > 0 ? cpu / wall : 0;
    }
    g_SoundMgr.Release();
    // OpenAL opens one device at a time: the silent back-end takes its place.
    g_SoundMgr.SetBackend(audio::Backend::Silent);
    g_SoundMgr.Init();
    g_SoundMgr.Release();
    g_SoundMgr.m_pDS.reset();
    g_SoundMgr.SetBackend(audio::Backend::Auto);
    os::SetStartDirectory(saved);
}
BENCHMARK(BM_SoundUpdateBesideMusic)->Arg(0)->Arg(1)->ArgName("music")->Iterations(4)->UseRealTime();

} // namespace

} // namespace sound_bench
