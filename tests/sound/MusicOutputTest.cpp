// Music through OpenAL: the demo gong streamed by the music thread comes out
// sample for sample, and looping goes on past the file's end without a gap.
// OpenAL reads its configuration once per process, so the playing runs in a
// child copy of this executable (tests/platform/AudioChild.h), mixed on the
// test's clock; how often the real-time output drops out is measured by the
// music benchmark, not here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/audio/Capture.h"
#include "platform/os/Os.h"
#include "sound/MusicStream.h"
#include "sound/MusicThread.h"
#include "sound/SoundMgr.h"
#include "tests/platform/AudioChild.h"
#include "tests/sound/MusicCatchUp.h"
#include "tests/sound/MusicTestUtil.h"
#include "world/Engine.h"

using namespace soundtest;

namespace {

constexpr const char* kDemo = "music\\gong_02.ogg";
constexpr size_t kHalfFrames = 44100 / 4; // one half of the stream, stereo 16-bit
constexpr uint32_t kStepFrames = 1000;    // mixed at a time: several steps a half

// Frames of the output equal to the reference from `at` on, within a sample
// tolerance; stops at the first frame that differs.
size_t MatchingFrames(const std::vector<int16_t>& out, size_t at, const std::vector<int16_t>& ref,
                      size_t maxFrames) {
    size_t n = 0;
    while (n < maxFrames && (at + n) * 2 + 1 < out.size() && n * 2 + 1 < ref.size()) {
        const size_t o = (at + n) * 2, r = n * 2;
        if (std::abs(out[o] - ref[r]) > 2 || std::abs(out[o + 1] - ref[r + 1]) > 2) break;
        ++n;
    }
    return n;
}

} // namespace

// Child: the demo gong looping through the sound manager's music thread,
// mixed step by step; after each step the music thread has looked at the new
// play position (and refilled the half it left) before the next is mixed, so
// the output is the same however late the thread runs.
TEST(MusicOutputChild, DISABLED_LoopDemoMusic) {
    ASSERT_TRUE(audiotest::InChild());
    sound = true;
    g_Engine.m_bFastForward = 0;
    os::SetStartDirectory(std::getenv("ZT_SOUND_DIR"));
    g_SoundMgr.SetBackend(audio::Backend::OpenAlLoopback);
    ASSERT_TRUE(g_SoundMgr.Init());
    g_SoundMgr.Music_SetVolume(1.0f); // full setting: stream volume 0 dB
    g_SoundMgr.Music_Play(kDemo, true);
    CMusicThread* thread = g_SoundMgr.m_pMusicThread;
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->IsThreadRunning());
    const uint32_t frames = uint32_t(std::atoi(std::getenv("ZT_MUSIC_FRAMES")));
    // Mixed under the sound lock, so that no refill runs half-way through a step.
    const bool rendered = audiotest::RenderLoopbackToFile(frames, kStepFrames, [&](int16_t* out, uint32_t n) {
        {
            CSoundLock::Scoped lock(g_SoundMgr.Lock());
            if (audio::RenderLoopback(out, n) != audio::Result::Ok) return false;
        }
        return musictest::MusicThreadCaughtUp();
    });
    ASSERT_TRUE(rendered);
    ASSERT_TRUE(g_SoundMgr.Music_IsPlaying());
    g_SoundMgr.Release();
    g_SoundMgr.m_pDS.reset();
}

TEST(MusicOutputTest, TheDemoMusicLoopsThroughOpenAlWithoutAGap) {
    const fs::path root = fs::temp_directory_path() / ("zt_music_out_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(fs::path(ZT_SOURCE_DIR) / "data" / "music", root / "music", fs::copy_options::recursive);

    int channels = 0;
    long rate = 0;
    const Bytes pcm = musictest::DecodeOggFile((root / "music" / "gong_02.ogg").string(), &channels, &rate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 44100);
    std::vector<int16_t> ref(pcm.size() / 2);
    std::memcpy(ref.data(), pcm.data(), ref.size() * 2);
    const size_t refFrames = ref.size() / 2;

    // The piece once and four halves of its second time round.
    const fs::path out = root / "out.raw";
    auto env = audiotest::LoopbackEnv(root, out);
    env.push_back("ZT_SOUND_DIR=" + root.string());
    env.push_back("ZT_MUSIC_FRAMES=" + std::to_string(refFrames + 4 * kHalfFrames));
    ASSERT_EQ(audiotest::RunChild("MusicOutputChild.DISABLED_LoopDemoMusic", env), 0);
    const audiotest::WaveOutput w = audiotest::ReadLoopbackOutput(out);
    fs::remove_all(root);
    ASSERT_EQ(w.samples.size(), (refFrames + 4 * kHalfFrames) * 2);

    // The file's samples, as decoded, from the first frame on and all the way through.
    EXPECT_EQ(MatchingFrames(w.samples, 0, ref, refFrames), refFrames);
    // Then round again from sample 0, at once.
    EXPECT_EQ(MatchingFrames(w.samples, refFrames, ref, 4 * kHalfFrames), 4 * kHalfFrames);
}

namespace {

constexpr uint32_t kGameFrame = 44100 / 20; // the scripted runs' 0.05 s frames
constexpr int kFramesEach = 20;             // a second of each piece: four halves of its ring
constexpr const char* kPieces[] = {"music\\first.ogg", "music\\second.ogg"};

} // namespace

// Child: one piece, then another, mixed by the program's own capture a game
// frame at a time, as a scripted run of the game mixes it: the second piece
// has a music thread and a step wait of its own.
TEST(MusicOutputChild, DISABLED_ChangePiecesUnderTheCapture) {
    ASSERT_TRUE(audiotest::InChild());
    sound = true;
    g_Engine.m_bFastForward = 0;
    os::SetStartDirectory(std::getenv("ZT_SOUND_DIR"));
    std::string error;
    ASSERT_TRUE(audio::StartCapture(std::getenv("ZT_LOOPBACK_OUT"), &error)) << error;
    g_SoundMgr.SetBackend(audio::Backend::OpenAlLoopback);
    ASSERT_TRUE(g_SoundMgr.Init());
    g_SoundMgr.Music_SetVolume(1.0f); // full setting: stream volume 0 dB
    uint64_t frames = 0;
    for (const char* piece : kPieces) {
        g_SoundMgr.Music_Play(piece, true);
        ASSERT_TRUE(g_SoundMgr.Music_IsPlaying()) << piece;
        for (int i = 0; i < kFramesEach; ++i) {
            frames += kGameFrame;
            ASSERT_TRUE(audio::CaptureUntil(frames, &error)) << error;
        }
    }
    audio::StopCapture();
    g_SoundMgr.Release();
    g_SoundMgr.m_pDS.reset();
}

// After a change of piece the new one is captured whole, sample for sample
// from its first frame, with no frame of it lost or repeated while its
// music thread refills the ring on the wall clock.
TEST(MusicOutputTest, TheSecondPieceIsCapturedWholeAfterAChange) {
    const fs::path root = fs::temp_directory_path() / ("zt_music_change_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "music");
    std::vector<int16_t> refs[2];
    const double tones[2] = {330.0, 523.0};
    for (int i = 0; i < 2; ++i) {
        const fs::path file = root / (i == 0 ? "music/first.ogg" : "music/second.ogg");
        WriteFile(file, musictest::EncodeOgg(musictest::Tone(2, 3 * 44100, 44100, tones[i]), 2, 44100));
        const Bytes pcm = musictest::DecodeOggFile(file.string());
        refs[i].resize(pcm.size() / 2);
        std::memcpy(refs[i].data(), pcm.data(), refs[i].size() * 2);
        ASSERT_GE(refs[i].size() / 2, size_t(kFramesEach) * kGameFrame);
    }
    const fs::path out = root / "out.wav";
    auto env = audiotest::LoopbackEnv(root, out);
    env.push_back("ZT_SOUND_DIR=" + root.string());
    ASSERT_EQ(audiotest::RunChild("MusicOutputChild.DISABLED_ChangePiecesUnderTheCapture", env), 0);
    const audiotest::WaveOutput w = audiotest::ReadWaveOutput(out);
    fs::remove_all(root);
    const size_t each = size_t(kFramesEach) * kGameFrame;
    ASSERT_EQ(w.samples.size(), 2 * each * 2);
    EXPECT_EQ(MatchingFrames(w.samples, 0, refs[0], each), each) << "the first piece";
    EXPECT_EQ(MatchingFrames(w.samples, each, refs[1], each), each) << "the second piece";
}
