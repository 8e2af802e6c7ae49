// A world change heard through OpenAL Soft's loopback device: the demo world
// runs in this process, frame by frame on a stepped clock at 30 frames a
// second (the engine frame, the game frame, the camera's placement and the
// main loop's start of a pending world), each frame's time of sound mixed
// after it, until the music director has chosen its loop for the guard the
// camera ride brings and played it a while; then the world is started again.
// The director's action music stops with the change and the new world is
// silent until its own director chooses again (not before its level frame
// 280). OpenAL reads its configuration once per process, so the run is a
// child copy of this executable (tests/platform/AudioChild.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "game/frame/MainGame.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "render/MeshSocketsMgr.h"
#include "sound/MusicDirector.h"
#include "sound/SoundMgr.h"
#include "tests/integration/StepClock.h"
#include "tests/platform/AudioChild.h"
#include "tests/sound/MusicCatchUp.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"

namespace hear_world_change_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 10;
constexpr double kMusicHz = 74.0;   // the dark loop's drone
constexpr double kLoadingHz = 98.0; // the loading loop's root

constexpr uint32_t kFrameSamples = kRate / 30;

// The sound mixed so far, frame after frame.
std::vector<int16_t> g_Mixed;

double Seconds() {
    return double(g_Mixed.size() / 2) / kRate;
}

// One pass of the main loop without drawing, one frame later on the clock,
// and that frame's time of sound.
void IdleFrame() {
    stepclock::StepFrame();
    if (g_Engine.EngineFrameTiming()) {
        g_Engine.EngineFrame();
        g_MainGame.Update();
        g_Engine.PrepareCamera();
        if (g_Engine.m_WorldToStart[0]) {
            const std::string name = g_Engine.m_WorldToStart;
            g_Engine.StartWorld(name.c_str());
        }
    }
    const size_t at = g_Mixed.size();
    g_Mixed.resize(at + 2 * kFrameSamples);
    {
        // Under the sound lock, so that no refill runs half-way through it.
        CSoundLock::Scoped lock(g_SoundMgr.Lock());
        ASSERT_EQ(audio::RenderLoopback(g_Mixed.data() + at, kFrameSamples), audio::Result::Ok);
    }
    // The music thread sees each new position before the next frame's mix.
    ASSERT_TRUE(musictest::MusicThreadCaughtUp());
}

} // namespace

// Child: plays the demo world on the loopback device and writes the sound
// and, beside it, the second of the sound at which the world changed.
TEST(HearWorldChangeChild, DISABLED_ChangeTheWorldWhileTheDirectorsMusicPlays) {
    ASSERT_TRUE(audiotest::InChild());
    const fs::path dir = std::getenv("ZT_SOUND_DIR");
    os::SetStartDirectory(dir.string());
    std::optional<support::EngineWithoutDevice> engine(std::in_place, audio::Backend::OpenAlLoopback);
    ASSERT_TRUE(g_SoundMgr.Device());
    stepclock::Install();
    g_Engine.m_fLastTime = DXUtilTimer(TIMER_GETABSOLUTETIME);
    g_FocusMgr.m_bOnFocus = true;
    g_MainGame.m_bGameStarted = true;
    sound = true;
    g_Player.m_vPosition = {};
    ASSERT_EQ(g_MeshSocketsMgr.NumFiles(), support::SocketFilesIn(dir));
    // The respawners' guard, whom the director's music waits for, is made
    // from the character scripts the game reads at start-up.
    g_PostacMgr.LoadPostacie();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));

    // The bounds only keep a broken run from hanging the test.
    while (!(g_MusicDirector.m_bActionLoop && g_SoundMgr.Music_IsPlaying()) && Seconds() < 60)
        ASSERT_NO_FATAL_FAILURE(IdleFrame());
    ASSERT_TRUE(g_MusicDirector.m_bActionLoop && g_SoundMgr.Music_IsPlaying());
    const double chosen = Seconds();
    while (Seconds() < chosen + 3)
        ASSERT_NO_FATAL_FAILURE(IdleFrame());
    const double change = Seconds();
    g_Engine.SetWorldToStart("worlds\\test.w");
    while (g_Engine.m_WorldToStart[0])
        ASSERT_NO_FATAL_FAILURE(IdleFrame());
    while (Seconds() < change + 3)
        ASSERT_NO_FATAL_FAILURE(IdleFrame());
    ASSERT_LT(g_MainGame.m_iLevelFrame, 280) << "the new world's director may have chosen again";

    engine.reset();
    g_PostacMgr.FreeDescriptions();
    g_SoundMgr.m_pDS.reset();
    DXUtilTimerSetClock(nullptr);
    std::ofstream(std::getenv("ZT_LOOPBACK_OUT"), std::ios::binary)
        .write(reinterpret_cast<const char*>(g_Mixed.data()), std::streamsize(g_Mixed.size() * 2));
    std::ofstream(dir / "change.txt") << change << '\n';
}

TEST(HearWorldChange, TheDirectorsMusicStopsWithTheWorld) {
    const fs::path dir = fs::temp_directory_path() / ("zt_hear_change_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(ZT_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
    const fs::path out = dir / "out.raw";
    auto env = audiotest::LoopbackEnv(dir, out);
    env.push_back("ZT_SOUND_DIR=" + dir.string());
    ASSERT_EQ(
        audiotest::RunChild("HearWorldChangeChild.DISABLED_ChangeTheWorldWhileTheDirectorsMusicPlays", env),
        0);
    double change = 0;
    std::ifstream(dir / "change.txt") >> change;
    const audiotest::WaveOutput w = audiotest::ReadLoopbackOutput(out);
    fs::remove_all(dir);
    ASSERT_EQ(w.channels, 2);
    ASSERT_GT(change, 2.0);
    const std::vector<double> music = audiotest::BandLevels(w, kMusicHz, kRate, kBlock);
    const std::vector<double> loading = audiotest::BandLevels(w, kLoadingHz, kRate, kBlock);
    const size_t at = size_t(change * 10);
    ASSERT_GE(music.size(), at + 25);

    std::ostringstream table;
    for (size_t b = at - 20; b < music.size(); ++b)
        table << double(b) / 10 << " s: " << music[b] << " dB (loading loop " << loading[b] << " dB)\n";
    // Playing up to the change, silent from half a second after it (a margin
    // over the frames that start the new world) to the end. The new world's
    // loading screen plays its own loop meanwhile, whose spill reaches the
    // drone's band: the drone is heard where its band stands over the
    // loop's root, as it does wherever it plays.
    size_t quietBefore = 0, loudAfter = 0;
    for (size_t b = at - 20; b < at - 3; ++b)
        quietBefore += music[b] <= -35.0 || music[b] <= loading[b];
    for (size_t b = at + 5; b < music.size(); ++b)
        loudAfter += music[b] >= -60.0 && music[b] > loading[b];
    EXPECT_EQ(quietBefore, 0u) << "change at " << change << " s\n" << table.str();
    EXPECT_EQ(loudAfter, 0u) << "change at " << change << " s\n" << table.str();
}

} // namespace hear_world_change_test
