/*
 * Tests the audio layer at three depths: the pure conversions of volume and pan, the rules for
 * opening devices and creating and controlling voices, and what actually gets mixed. The device
 * and voice rules run once against the silent back-end and once against OpenAL. The mixing checks
 * come in pairs: a DISABLED_ child test plays a scenario, and a parent test starts it through
 * audiotest::RunChild with a back-end's environment, reads the file it left in a per-process
 * temporary directory, and removes that directory. Wave children mix in real time and wait for
 * their voice to end, while loopback and capture children advance the mix themselves by fixed
 * frame counts, so their output can be checked step by step or sample by sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Capture.h"
#include "platform/os/Os.h"
#include "tests/platform/AudioChild.h"

namespace fs = std::filesystem;
using audio::Result;

namespace {

// Builds a PCM format whose derived fields agree with the rest: stereo 16-bit at 44100 Hz gives
// blockAlign 2 * 16 / 8 = 4 and avgBytesPerSec 176400. Tests that want an inconsistent format
// change a field afterwards.
audio::WaveFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate = 44100) {
    audio::WaveFormat f;
    f.formatTag = audio::kFormatPcm;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSec = rate;
    f.blockAlign = uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

audio::VoiceDesc Desc(uint32_t flags, const audio::WaveFormat& f, uint32_t bytes) {
    audio::VoiceDesc d;
    d.flags = flags;
    d.format = f;
    d.bytes = bytes;
    return d;
}

// The 3D set carries the mute-at-maximum-distance flag and no pan flag; a 3D voice that also asks
// for pan is refused in RefusesVoicesItCannotPlay.
constexpr uint32_t k2D = audio::kFlagControlPan | audio::kFlagControlVolume;
constexpr uint32_t k3D = audio::kFlagControl3D | audio::kFlagControlVolume | audio::kFlagMute3DAtMaxDistance;

// Waits (bounded) until the condition holds; the bound only keeps a broken
// build from hanging.
template <typename F> bool WaitFor(F condition, int maxMs = 60000) {
    // Polls every 5 ms, so the default bound is about 12000 polls; the check after the loop still
    // counts a condition that turned true during the last sleep.
    for (int t = 0; t < maxMs; t += 5) {
        if (condition()) return true;
        os::SleepMs(5);
    }
    return condition();
}

// Locks the whole buffer and writes the value into every 16-bit sample, so both channels of a
// stereo voice get it alike. ASSERT_* may only be used in a function returning void, so a failure
// returns from this helper only.
void FillConstant16(audio::Voice& v, int16_t value) {
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(v.Lock(&data, &bytes), Result::Ok);
    auto* s = static_cast<int16_t*>(data);
    for (uint32_t i = 0; i < bytes / 2; ++i)
        s[i] = value;
    ASSERT_EQ(v.Unlock(), Result::Ok);
}

// Writes the same sine into every channel of each frame, starting at phase zero. The sample rate
// is fixed at 44100 whatever the voice's format, so callers pass only 44100 Hz voices.
void FillSine16(audio::Voice& v, int16_t amplitude, double hz, int channels) {
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(v.Lock(&data, &bytes), Result::Ok);
    auto* s = static_cast<int16_t*>(data);
    const uint32_t frames = bytes / (2 * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = int16_t(amplitude * std::sin(2 * M_PI * hz * i / 44100.0));
    ASSERT_EQ(v.Unlock(), Result::Ok);
}

} // namespace

TEST(AudioConversions, VolumeInHundredthsOfDecibelBecomesGain) {
    // Gain follows 10^(mB/2000): -600 gives 10^-0.3 = 0.501 and -2000 gives 0.1. -10000 and
    // anything below it is exactly silent, and positive values clamp to unity.
    struct Case {
        int32_t mB;
        float gain;
    } cases[] = {
        {0, 1.0f},      {-600, 0.501187f}, {-2000, 0.1f}, {-4000, 0.01f}, {-9999, 1.00115e-5f},
        {-10000, 0.0f}, {-20000, 0.0f},    {500, 1.0f},
    };
    // The tolerance is relative (1e-4 of the expected gain) plus 1e-9, so the zero-gain cases must
    // come out as zero, not merely small.
    for (const Case& c : cases)
        EXPECT_NEAR(audio::VolumeToGain(c.mB), c.gain, c.gain * 1e-4f + 1e-9f) << c.mB;
}

TEST(AudioConversions, PanAttenuatesOnlyTheOtherSide) {
    // Pan attenuates only the side away from it, by the same decibel rule as volume: -2000 leaves
    // left at 1 and puts right at 0.1, and -30000 acts like -10000.
    struct Case {
        int32_t pan;
        float left, right;
    } cases[] = {
        {0, 1, 1}, {-10000, 1, 0}, {10000, 0, 1}, {-2000, 1, 0.1f}, {2000, 0.1f, 1}, {-30000, 1, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1, so a side that PanToGains does not write fails the check.
        float l = -1, r = -1;
        audio::PanToGains(c.pan, &l, &r);
        EXPECT_NEAR(l, c.left, 1e-5f) << c.pan;
        EXPECT_NEAR(r, c.right, 1e-5f) << c.pan;
    }
}

// OpenAL allows one device at a time: a second open gives Allocated while the first lives, Auto
// then falls back to the silent back-end, and releasing the first frees the slot again. None never
// yields a device and leaves the pointer empty.
TEST(AudioDevice, NoneGivesNoDriverAndOneOpenAlDeviceAtATime) {
    std::unique_ptr<audio::Device> d;
    EXPECT_EQ(audio::OpenDevice(audio::Backend::None, &d), Result::NoDriver);
    EXPECT_EQ(d, nullptr);

    std::unique_ptr<audio::Device> first, second;
    ASSERT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &first), Result::Ok);
    EXPECT_FALSE(first->IsSilent());
    EXPECT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &second), Result::Allocated);
    // Auto falls back to the silent back-end instead of failing.
    ASSERT_EQ(audio::OpenDevice(audio::Backend::Auto, &second), Result::Ok);
    EXPECT_TRUE(second->IsSilent());
    first.reset();
    EXPECT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &first), Result::Ok);
}

// A device prepared on its thread goes to the next open of its back-end;
// an open of another back-end closes it first, so that no OpenAL device is
// left open behind the one handed out.
struct PreparedCase {
    // Names the instantiated test, so a failure reports its case.
    const char* name;
    // prepared is the back-end handed to PrepareDevice; asked is the one opened afterwards.
    audio::Backend prepared, asked;
    Result result;
    // Checked only when the open succeeds.
    bool silent;
};

class PreparedDeviceTest : public ::testing::TestWithParam<PreparedCase> {};

TEST_P(PreparedDeviceTest, GoesToTheSameBackEndOnlyAndLeavesNoDeviceOpen) {
    const PreparedCase& c = GetParam();
    audio::PrepareDevice(c.prepared);
    std::unique_ptr<audio::Device> d;
    ASSERT_EQ(audio::OpenDevice(c.asked, &d), c.result);
    // A device comes back exactly when the result is Ok.
    ASSERT_EQ(d != nullptr, c.result == Result::Ok);
    if (d) {
        EXPECT_EQ(d->IsSilent(), c.silent);
    }
    // Taken once: the next open of the back-end is a new one.
    std::unique_ptr<audio::Device> other;
    // While d holds an OpenAL device, a second OpenAL open must be refused, which shows the
    // prepared device went to d and was not kept for a later open.
    if (c.asked == audio::Backend::OpenAl && d) {
        EXPECT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &other), Result::Allocated);
    }
    d.reset();
    // Once d is released, an OpenAL open succeeds in every case, including those where a prepared
    // OpenAL device was dropped for another back-end; a device left open behind would make this
    // Allocated.
    EXPECT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &other), Result::Ok);
}

using audio::Backend;
// The lambda names each case after its name field, e.g.
// Cases/PreparedDeviceTest.GoesToTheSameBackEndOnlyAndLeavesNoDeviceOpen/OpenAlTaken.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedDeviceTest,
    ::testing::Values(
        PreparedCase{"OpenAlTaken", Backend::OpenAl, Backend::OpenAl, Result::Ok, false},
        PreparedCase{"AutoTaken", Backend::Auto, Backend::Auto, Result::Ok, false},
        PreparedCase{"OpenAlDroppedForSilent", Backend::OpenAl, Backend::Silent, Result::Ok, true},
        PreparedCase{"OpenAlDroppedForNone", Backend::OpenAl, Backend::None, Result::NoDriver, false},
        PreparedCase{"SilentDroppedForOpenAl", Backend::Silent, Backend::OpenAl, Result::Ok, false},
        PreparedCase{"NoneTaken", Backend::None, Backend::None, Result::NoDriver, false}),
    [](const ::testing::TestParamInfo<PreparedCase>& info) { return std::string(info.param.name); });

class AudioBackendTest : public ::testing::TestWithParam<audio::Backend> {
  protected:
    // Each test opens its own device of the parameter's back-end and releases it at teardown, so
    // one OpenAL test's device is gone before the next one opens.
    void SetUp() override { ASSERT_EQ(audio::OpenDevice(GetParam(), &device_), Result::Ok); }
    // Uses EXPECT rather than ASSERT so that it can return a value; on failure it records the
    // error and returns an empty pointer.
    std::unique_ptr<audio::Voice> Make(const audio::VoiceDesc& d) {
        std::unique_ptr<audio::Voice> v;
        EXPECT_EQ(device_->CreateVoice(d, &v), Result::Ok);
        return v;
    }
    std::unique_ptr<audio::Device> device_;
};

TEST_P(AudioBackendTest, RefusesVoicesItCannotPlay) {
    // A format tag other than kFormatPcm gives BadFormat, and so does a blockAlign of 2 for 16-bit
    // stereo, where Pcm would give 4.
    audio::WaveFormat float32 = Pcm(1, 16);
    float32.formatTag = 3;
    audio::WaveFormat badAlign = Pcm(2, 16);
    badAlign.blockAlign = 2;
    struct Case {
        const char* what;
        audio::VoiceDesc desc;
        Result expected;
    } cases[] = {
        {"2D stereo", Desc(k2D, Pcm(2, 16), 4000), Result::Ok},
        {"2D mono 8-bit", Desc(k2D, Pcm(1, 8, 22050), 4000), Result::Ok},
        {"3D mono", Desc(k3D, Pcm(1, 16), 4000), Result::Ok},
        {"3D stereo", Desc(k3D, Pcm(2, 16), 4000), Result::InvalidParam},
        {"3D with pan", Desc(k3D | audio::kFlagControlPan, Pcm(1, 16), 4000), Result::InvalidParam},
        {"primary", Desc(audio::kFlagPrimary, Pcm(2, 16), 4000), Result::InvalidParam},
        {"not PCM", Desc(k2D, float32, 4000), Result::BadFormat},
        {"24-bit", Desc(k2D, Pcm(1, 24), 3000), Result::BadFormat},
        {"six channels", Desc(k2D, Pcm(6, 16), 1200), Result::BadFormat},
        {"block align", Desc(k2D, badAlign, 4000), Result::BadFormat},
        {"rate 50", Desc(k2D, Pcm(1, 16, 50), 4000), Result::BadFormat},
        {"empty", Desc(k2D, Pcm(1, 16), 0), Result::InvalidParam},
        {"3 bytes", Desc(k2D, Pcm(1, 8), 3), Result::InvalidParam},
        {"odd size", Desc(k2D, Pcm(2, 16), 4001), Result::Ok},
    };
    // For each case a voice exists exactly when the result is Ok, and a Voice3D is there only for
    // voices with kFlagControl3D.
    for (const Case& c : cases) {
        std::unique_ptr<audio::Voice> v;
        EXPECT_EQ(device_->CreateVoice(c.desc, &v), c.expected) << c.what;
        EXPECT_EQ(v != nullptr, c.expected == Result::Ok) << c.what;
        if (v) {
            EXPECT_EQ(v->Get3D() != nullptr, (c.desc.flags & audio::kFlagControl3D) != 0) << c.what;
        }
    }
}

TEST_P(AudioBackendTest, ControlsNeedTheirFlagAndRange) {
    auto flat = Make(Desc(k2D, Pcm(2, 16), 4000));
    auto volumeOnly = Make(Desc(audio::kFlagControlVolume, Pcm(1, 16), 4000));
    auto bare = Make(Desc(0, Pcm(1, 16), 4000));
    struct Case {
        const char* what;
        audio::Voice* v;
        bool pan;
        int32_t value;
        Result expected;
    } cases[] = {
        {"volume -2500", flat.get(), false, -2500, Result::Ok},
        {"volume 1", flat.get(), false, 1, Result::InvalidParam},
        {"volume -10001", flat.get(), false, -10001, Result::InvalidParam},
        {"volume, no control", bare.get(), false, -100, Result::ControlUnavailable},
        {"pan 10000", flat.get(), true, 10000, Result::Ok},
        {"pan 10001", flat.get(), true, 10001, Result::InvalidParam},
        {"pan, no control", volumeOnly.get(), true, 0, Result::ControlUnavailable},
    };
    for (const Case& c : cases) {
        // Volume is valid from -10000 to 0 and pan from -10000 to 10000; one step past either end
        // is InvalidParam, and a voice without the control's flag gives ControlUnavailable
        // whatever the value.
        Result r = c.pan ? c.v->SetPan(c.value) : c.v->SetVolume(c.value);
        EXPECT_EQ(r, c.expected) << c.what;
        if (r != Result::Ok) continue;
        // Starting at 12345, a value the getter did not write cannot match; every accepted value
        // must read back exactly.
        int32_t back = 12345;
        EXPECT_EQ(c.pan ? c.v->GetPan(&back) : c.v->GetVolume(&back), Result::Ok);
        EXPECT_EQ(back, c.value) << c.what;
    }
}

TEST_P(AudioBackendTest, LockIsWholeAndSingle) {
    auto v = Make(Desc(k2D, Pcm(1, 8, 22050), 100));
    void* data = nullptr;
    uint32_t bytes = 0;
    // Unlock with nothing locked is InvalidCall; the lock then spans all 100 bytes, and a second
    // Lock while it is held is refused.
    EXPECT_EQ(v->Unlock(), Result::InvalidCall);
    ASSERT_EQ(v->Lock(&data, &bytes), Result::Ok);
    EXPECT_EQ(bytes, 100u);
    // A new 8-bit voice holds silence, which is 128.
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 128);
    EXPECT_EQ(static_cast<uint8_t*>(data)[99], 128);
    void* again = nullptr;
    EXPECT_EQ(v->Lock(&again, &bytes), Result::InvalidCall);
    EXPECT_EQ(v->Unlock(), Result::Ok);
}

TEST_P(AudioBackendTest, StopKeepsThePositionAndTheEndRewinds) {
    // 44100 frames * 2 bytes * 10 = 882000 bytes. Positions here are in bytes, so a whole mono
    // 16-bit frame is an even count.
    auto longVoice = Make(Desc(k2D, Pcm(1, 16), 44100 * 2 * 10)); // ten seconds
    FillConstant16(*longVoice, 1000);
    uint32_t status = 0, pos = 0, stopped = 0, later = 0;
    ASSERT_EQ(longVoice->Play(false), Result::Ok);
    ASSERT_EQ(longVoice->GetStatus(&status), Result::Ok);
    EXPECT_EQ(status, audio::kStatusPlaying);
    // Waits until mixing has visibly advanced, so that Stop has a position to keep.
    ASSERT_TRUE(WaitFor([&] { return longVoice->GetCurrentPosition(&pos) == Result::Ok && pos > 0; }));
    ASSERT_EQ(longVoice->Stop(), Result::Ok);
    ASSERT_EQ(longVoice->GetCurrentPosition(&stopped), Result::Ok);
    EXPECT_GT(stopped, 0u);
    EXPECT_EQ(stopped % 2, 0u); // whole frames
    // 30 ms later the stopped position must not have moved, and the status holds no flags.
    os::SleepMs(30);
    ASSERT_EQ(longVoice->GetCurrentPosition(&later), Result::Ok);
    EXPECT_EQ(later, stopped);
    ASSERT_EQ(longVoice->GetStatus(&status), Result::Ok);
    EXPECT_EQ(status, 0u);
    // Play resumes where it stopped: no further on than the time since
    // (however long that was), give or take a mixing period.
    const uint64_t resumed = os::PerformanceCounter();
    ASSERT_EQ(longVoice->Play(true), Result::Ok);
    ASSERT_EQ(longVoice->GetStatus(&status), Result::Ok);
    EXPECT_EQ(status, audio::kStatusPlaying | audio::kStatusLooping);
    ASSERT_EQ(longVoice->GetCurrentPosition(&later), Result::Ok);
    const double seconds = double(os::PerformanceCounter() - resumed) / double(os::PerformanceFrequency());
    EXPECT_GE(later, stopped);
    // The bound is 88200 bytes per elapsed second plus 8820 bytes, a tenth of a second, for the
    // period the mixer may already have taken: with 5 ms elapsed, later may be at most stopped +
    // 441 + 8820.
    EXPECT_LE(later, stopped + uint32_t(seconds * 44100 * 2) + 8820u);

    // 882 bytes is 441 frames. Once it plays out by itself, both its status and its position
    // return to 0, unlike after Stop.
    auto shortVoice = Make(Desc(k2D, Pcm(1, 16), 882)); // 10 ms
    ASSERT_EQ(shortVoice->Play(false), Result::Ok);
    ASSERT_TRUE(WaitFor([&] { return shortVoice->GetStatus(&status) == Result::Ok && status == 0; }));
    ASSERT_EQ(shortVoice->GetCurrentPosition(&pos), Result::Ok);
    EXPECT_EQ(pos, 0u);
}

TEST_P(AudioBackendTest, LostVoiceRefusesWorkUntilRestored) {
    auto v = Make(Desc(k2D, Pcm(1, 16), 400));
    FillConstant16(*v, 777);
    ASSERT_EQ(v->Play(true), Result::Ok);
    // The voice is marked lost while playing. As the expectations below show, with 2 the first two
    // Restore calls still report BufferLost and the third succeeds.
    v->SimulateLoss(2);
    uint32_t status = 0;
    ASSERT_EQ(v->GetStatus(&status), Result::Ok);
    // Lost replaces the playing and looping flags instead of adding to them.
    EXPECT_EQ(status, audio::kStatusBufferLost);
    void* data = nullptr;
    uint32_t bytes = 0;
    // While the voice is lost, Play and Lock fail with BufferLost and do not touch the buffer.
    EXPECT_EQ(v->Play(false), Result::BufferLost);
    EXPECT_EQ(v->Lock(&data, &bytes), Result::BufferLost);
    EXPECT_EQ(v->Restore(), Result::BufferLost);
    EXPECT_EQ(v->Restore(), Result::BufferLost);
    EXPECT_EQ(v->Restore(), Result::Ok);
    ASSERT_EQ(v->GetStatus(&status), Result::Ok);
    EXPECT_EQ(status, 0u);
    // The data did not survive the loss.
    ASSERT_EQ(v->Lock(&data, &bytes), Result::Ok);
    // The 777 written before the loss is gone; the restored buffer holds 0.
    EXPECT_EQ(static_cast<int16_t*>(data)[0], 0);
    EXPECT_EQ(v->Unlock(), Result::Ok);
}

TEST_P(AudioBackendTest, DeferredSettingsWaitForTheCommit) {
    auto v = Make(Desc(k3D, Pcm(1, 16), 4000));
    audio::Voice3D* v3 = v->Get3D();
    audio::Listener* listener = device_->GetListener();
    ASSERT_NE(v3, nullptr);
    ASSERT_NE(listener, nullptr);
    // Deferred values stay invisible until CommitDeferredSettings, while Immediate ones take
    // effect at once.
    ASSERT_EQ(v3->SetPosition({10, 20, 30}, audio::Apply::Deferred), Result::Ok);
    ASSERT_EQ(v3->SetMaxDistance(640, audio::Apply::Deferred), Result::Ok);
    ASSERT_EQ(v3->SetMinDistance(5, audio::Apply::Immediate), Result::Ok);
    ASSERT_EQ(listener->SetPosition({1, 2, 3}, audio::Apply::Deferred), Result::Ok);
    EXPECT_EQ(v3->Position(), math::Vec3(0, 0, 0));
    EXPECT_EQ(v3->MinDistance(), 5.0f);
    EXPECT_NE(v3->MaxDistance(), 640.0f);
    EXPECT_EQ(listener->Position(), math::Vec3(0, 0, 0));
    // The commit is made through the listener, yet it also applies the voice's deferred position
    // and maximum distance.
    ASSERT_EQ(listener->CommitDeferredSettings(), Result::Ok);
    EXPECT_EQ(v3->Position(), math::Vec3(10, 20, 30));
    EXPECT_EQ(v3->MaxDistance(), 640.0f);
    EXPECT_EQ(v3->MinDistance(), 5.0f); // the immediate value is not undone
    EXPECT_EQ(listener->Position(), math::Vec3(1, 2, 3));
    // A minimum distance of 0 and a rolloff factor of 11 are out of range and are refused even as
    // immediate changes.
    EXPECT_EQ(v3->SetMinDistance(0, audio::Apply::Immediate), Result::InvalidParam);
    EXPECT_EQ(listener->SetRolloffFactor(11, audio::Apply::Immediate), Result::InvalidParam);
}

TEST_P(AudioBackendTest, PrimaryFormatOnlyBeforeVoices) {
    // The primary format takes 16-bit but not 24-bit, and can change only while no voice exists.
    EXPECT_EQ(device_->SetPrimaryFormat(Pcm(2, 24)), Result::BadFormat);
    EXPECT_EQ(device_->SetPrimaryFormat(Pcm(2, 16, 44100)), Result::Ok);
    auto v = Make(Desc(k2D, Pcm(2, 16), 400));
    EXPECT_EQ(device_->SetPrimaryFormat(Pcm(2, 16, 22050)), Result::InvalidCall);
}

INSTANTIATE_TEST_SUITE_P(Backends, AudioBackendTest,
                         ::testing::Values(audio::Backend::Silent, audio::Backend::OpenAl),
                         [](const auto& info) {
                             // Names the two instantiations Silent and OpenAl, so a failure shows
                             // which back-end it ran on.
                             return info.param == audio::Backend::Silent ? std::string("Silent")
                                                                         : std::string("OpenAl");
                         });

// ---- What reaches the speakers (OpenAL's wave back-end, in a child process) ----

namespace {

fs::path WaveDir(const char* test) {
    // The process id and test name keep apart the directories of concurrent runs and of different
    // scenarios; create_directories also succeeds when the directory is already there.
    fs::path dir = fs::temp_directory_path() / ("zt_audio_" + std::to_string(getpid()) + "_" + test);
    fs::create_directories(dir);
    return dir;
}

// In the child: the device and a flat mono voice holding a quarter second of
// a 441 Hz tone at 8000.
void FlatMonoTone(std::unique_ptr<audio::Device>* d, std::unique_ptr<audio::Voice>* v) {
    // The outputs are pointers because ASSERT_* needs a void function, and callers wrap this in
    // ASSERT_NO_FATAL_FAILURE so that a failure here ends the child test. 44100 * 2 / 4 is 22050
    // bytes: 11025 frames, a quarter second.
    ASSERT_TRUE(audiotest::InChild());
    ASSERT_EQ(audio::OpenDevice(audio::Backend::OpenAl, d), Result::Ok);
    ASSERT_EQ((*d)->CreateVoice(Desc(k2D, Pcm(1, 16), 44100 * 2 / 4), v), Result::Ok);
    FillSine16(**v, 8000, 441.0, 1);
}

// Plays the voice to its end and a little beyond, so the mix holds all of it.
void PlayToEnd(audio::Voice& v) {
    ASSERT_EQ(v.Play(false), Result::Ok);
    uint32_t status = 0;
    // The wave back-end mixes in real time, so the voice ends only once its frames have been
    // played; the extra 60 ms lets the mixed tail reach the file before the child exits.
    ASSERT_TRUE(WaitFor([&] { return v.GetStatus(&status) == Result::Ok && status == 0; }));
    os::SleepMs(60);
}

} // namespace

// Child: a mono flat voice panned fully left, then one fully right.
TEST(AudioWaveChild, DISABLED_PanFlatMono) {
    std::unique_ptr<audio::Device> d;
    std::unique_ptr<audio::Voice> v;
    ASSERT_NO_FATAL_FAILURE(FlatMonoTone(&d, &v));
    // Fully left puts the right gain at 0, which the parent checks as an exact zero.
    ASSERT_EQ(v->SetPan(audio::kPanLeft), Result::Ok);
    PlayToEnd(*v);
}

TEST(AudioWave, PanSilencesTheOtherChannelExactly) {
    const fs::path dir = WaveDir("pan");
    const fs::path out = dir / "out.wav";
    // The child exits with 0 only when all its assertions held, so a failing child shows up here.
    ASSERT_EQ(audiotest::RunChild("AudioWaveChild.DISABLED_PanFlatMono", audiotest::WaveBackendEnv(dir, out)),
              0);
    audiotest::WaveOutput w = audiotest::ReadWaveOutput(out);
    ASSERT_EQ(w.channels, 2);
    // Flat voices reach the speakers unchanged: the left peak is the written one.
    EXPECT_NEAR(w.Peak(0), 8000, 80);
    EXPECT_EQ(w.Peak(1), 0);
    // At amplitude 8000, |sin| > 0.5 for two thirds of the 11025 frames, so about 7350 samples
    // exceed 4000; the bound of 5512 fails if much of the tone is missing.
    EXPECT_GT(w.CountAbove(0, 4000), 44100u / 8);
    fs::remove_all(dir);
}

// Child: a 3D voice to the listener's right (+x, listener facing +z), then one
// beyond its maximum distance with the mute flag.
TEST(AudioWaveChild, DISABLED_PlacedToTheRight) {
    ASSERT_TRUE(audiotest::InChild());
    std::unique_ptr<audio::Device> d;
    ASSERT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &d), Result::Ok);
    audio::Listener* l = d->GetListener();
    // The listener faces +z with +y up, so +x is on its right; rolloff 0 keeps the 100-unit
    // distance from fading the tone.
    ASSERT_EQ(l->SetOrientation({0, 0, 1}, {0, 1, 0}, audio::Apply::Immediate), Result::Ok);
    ASSERT_EQ(l->SetRolloffFactor(0, audio::Apply::Immediate), Result::Ok);
    std::unique_ptr<audio::Voice> v;
    ASSERT_EQ(d->CreateVoice(Desc(k3D, Pcm(1, 16), 44100 * 2 / 4), &v), Result::Ok);
    FillSine16(*v, 8000, 441.0, 1);
    ASSERT_EQ(v->Get3D()->SetPosition({100, 0, 0}, audio::Apply::Immediate), Result::Ok);
    PlayToEnd(*v);
}

TEST(AudioWave, PlacedVoiceComesFromItsSide) {
    const fs::path dir = WaveDir("placed");
    const fs::path out = dir / "out.wav";
    ASSERT_EQ(
        audiotest::RunChild("AudioWaveChild.DISABLED_PlacedToTheRight", audiotest::WaveBackendEnv(dir, out)),
        0);
    audiotest::WaveOutput w = audiotest::ReadWaveOutput(out);
    ASSERT_EQ(w.channels, 2);
    // Requires a clear right side, at least 2000 and more than four times the left, while allowing
    // some spread to the far channel.
    EXPECT_GT(w.Peak(1), 2000);
    EXPECT_GT(w.Peak(1), 4 * w.Peak(0));
    fs::remove_all(dir);
}

TEST(AudioWaveChild, DISABLED_MutedBeyondMaxDistance) {
    ASSERT_TRUE(audiotest::InChild());
    std::unique_ptr<audio::Device> d;
    ASSERT_EQ(audio::OpenDevice(audio::Backend::OpenAl, &d), Result::Ok);
    std::unique_ptr<audio::Voice> v;
    ASSERT_EQ(d->CreateVoice(Desc(k3D, Pcm(1, 16), 44100 * 2 / 4), &v), Result::Ok);
    FillSine16(*v, 8000, 441.0, 1);
    audio::Voice3D* v3 = v->Get3D();
    // All three changes are deferred and the commit applies them together. Minimum and maximum
    // both at 50, with the voice at 60 on z, put it 10 units beyond the maximum, where
    // kFlagMute3DAtMaxDistance in k3D silences it.
    ASSERT_EQ(v3->SetMaxDistance(50, audio::Apply::Deferred), Result::Ok);
    ASSERT_EQ(v3->SetMinDistance(50, audio::Apply::Deferred), Result::Ok);
    ASSERT_EQ(v3->SetPosition({0, 0, 60}, audio::Apply::Deferred), Result::Ok);
    ASSERT_EQ(d->GetListener()->CommitDeferredSettings(), Result::Ok);
    PlayToEnd(*v);
}

TEST(AudioWave, MuteFlagSilencesBeyondMaxDistance) {
    const fs::path dir = WaveDir("muted");
    const fs::path out = dir / "out.wav";
    ASSERT_EQ(audiotest::RunChild("AudioWaveChild.DISABLED_MutedBeyondMaxDistance",
                                  audiotest::WaveBackendEnv(dir, out)),
              0);
    audiotest::WaveOutput w = audiotest::ReadWaveOutput(out);
    ASSERT_EQ(w.channels, 2);
    // More than 11025 samples shows that the child wrote mixed frames, so the zero peaks mean
    // silence and not an empty file.
    EXPECT_GT(w.samples.size(), 44100u / 4);
    EXPECT_EQ(w.Peak(0), 0);
    EXPECT_EQ(w.Peak(1), 0);
    fs::remove_all(dir);
}

// Child: a flat mono voice whose volume is set to each value of ZT_VOLUMES
// (hundredths of a decibel, comma-separated) in turn before it plays.
TEST(AudioWaveChild, DISABLED_VolumesInTurn) {
    std::unique_ptr<audio::Device> d;
    std::unique_ptr<audio::Voice> v;
    ASSERT_NO_FATAL_FAILURE(FlatMonoTone(&d, &v));
    // ZT_VOLUMES must be set. Each comma-separated field goes through std::stoi, so "-600,0" sets
    // -600 and then 0.
    std::istringstream volumes(std::getenv("ZT_VOLUMES"));
    for (std::string value; std::getline(volumes, value, ',');)
        ASSERT_EQ(v->SetVolume(std::stoi(value)), Result::Ok);
    PlayToEnd(*v);
}

// The gain a voice last sent is kept, and a volume equal to it sends nothing:
// what is heard is the last volume set, whatever came before it.
TEST(AudioWave, TheLastVolumeSetIsHeard) {
    // Each expected peak is 8000 scaled by the gain of the last volume set, checked within 80.
    struct Case {
        const char* volumes;
        int peak;
    } cases[] = {
        {"-10000", 0},       // the first volume already differs from a new source's
        {"0", 8000},         // the same as a new source's
        {"-600,-600", 4010}, // 10^(-600/2000) = 0.501
        {"-600,0", 8000},    // back to full
        {"-10000,0,-600", 4010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volumes);
        // Every case reuses the same directory and removes it at the end, so a case never reads
        // the previous case's file.
        const fs::path dir = WaveDir("volumes");
        const fs::path out = dir / "out.wav";
        std::vector<std::string> env = audiotest::WaveBackendEnv(dir, out);
        env.push_back(std::string("ZT_VOLUMES=") + c.volumes);
        ASSERT_EQ(audiotest::RunChild("AudioWaveChild.DISABLED_VolumesInTurn", env), 0);
        audiotest::WaveOutput w = audiotest::ReadWaveOutput(out);
        ASSERT_EQ(w.channels, 2);
        EXPECT_NEAR(w.Peak(0), c.peak, 80);
        EXPECT_NEAR(w.Peak(1), c.peak, 80);
        fs::remove_all(dir);
    }
}

// ---- Every change reaches the mixer (loopback, mixed on the test's clock) -------

namespace {

// One step of the placed-voice scenario: what changes before the step is mixed
// and which side is heard in it.
enum class Side { Right, Left, Centre, Silent };
// The description is used as the trace, and the side picks the checks applied to that step's mix.
struct PlacedStep {
    const char* what;
    Side side;
};

// A 3D voice looping a 441 Hz tone at 8000; the listener faces +z with no
// distance fading. Each change is committed before its step is mixed; several
// go back to a value the voice or the listener had before, which the output
// must send again.
const PlacedStep kPlacedSteps[] = {
    {"at +x", Side::Right},
    {"at -x", Side::Left},
    {"at +x again", Side::Right},
    {"3D off: at the listener", Side::Centre},
    {"3D on at the same +x", Side::Right},
    {"listener turned to face -z", Side::Left},
    {"listener faces +z again", Side::Right},
    {"silent volume", Side::Silent},
    {"full volume", Side::Right},
    {"beyond the maximum distance", Side::Silent},
    {"maximum distance back", Side::Right},
};
// 4410 frames is 0.1 s at 44100 Hz, so the eleven steps make 48510 frames.
constexpr uint32_t kStepFrames = 4410;

} // namespace

TEST(AudioLoopbackChild, DISABLED_PlacedChanges) {
    ASSERT_TRUE(audiotest::InChild());
    std::unique_ptr<audio::Device> d;
    // The loopback back-end mixes only when RenderLoopback is called, so each change lands at a
    // known frame.
    ASSERT_EQ(audio::OpenDevice(audio::Backend::OpenAlLoopback, &d), Result::Ok);
    audio::Listener* l = d->GetListener();
    ASSERT_EQ(l->SetOrientation({0, 0, 1}, {0, 1, 0}, audio::Apply::Immediate), Result::Ok);
    ASSERT_EQ(l->SetRolloffFactor(0, audio::Apply::Immediate), Result::Ok);
    std::unique_ptr<audio::Voice> v;
    ASSERT_EQ(d->CreateVoice(Desc(k3D, Pcm(1, 16), 44100 * 2 / 4), &v), Result::Ok);
    FillSine16(*v, 8000, 441.0, 1);
    audio::Voice3D* v3 = v->Get3D();
    // A maximum distance of 500 keeps the voice, at 100 units, audible until the step that lowers
    // the maximum to 50.
    ASSERT_EQ(v3->SetMaxDistance(500, audio::Apply::Immediate), Result::Ok);
    // Looping keeps the quarter-second tone sounding through all eleven tenth-second steps.
    ASSERT_EQ(v->Play(true), Result::Ok);
    const audio::Apply later = audio::Apply::Deferred;
    // Each entry is the change for the matching kPlacedSteps entry. The volume changes take effect
    // at once; the others wait for the commit in the mix step.
    const std::function<void()> changes[] = {
        [&] {
            v3->SetPosition({100, 0, 0}, later);
        },
        [&] {
            v3->SetPosition({-100, 0, 0}, later);
        },
        [&] {
            v3->SetPosition({100, 0, 0}, later);
        },
        [&] { v3->SetMode(audio::Mode3D::Disabled, later); },
        [&] { v3->SetMode(audio::Mode3D::Normal, later); },
        [&] {
            l->SetOrientation({0, 0, -1}, {0, 1, 0}, later);
        },
        [&] {
            l->SetOrientation({0, 0, 1}, {0, 1, 0}, later);
        },
        [&] { v->SetVolume(audio::kVolumeMin); },
        [&] { v->SetVolume(0); },
        [&] { v3->SetMaxDistance(50, later); },
        [&] { v3->SetMaxDistance(500, later); },
    };
    // Keeps the changes and the expected sides the same length, since step indexes both.
    static_assert(std::size(changes) == std::size(kPlacedSteps));
    size_t step = 0;
    // 11 * 4410 frames in steps of 4410 gives exactly eleven calls, each running the next change,
    // committing it, then mixing its 4410 frames.
    const bool rendered = audiotest::RenderLoopbackToFile(
        uint32_t(std::size(changes)) * kStepFrames, kStepFrames, [&](int16_t* out, uint32_t n) {
            changes[step++]();
            if (l->CommitDeferredSettings() != Result::Ok) return false;
            return audio::RenderLoopback(out, n) == Result::Ok;
        });
    ASSERT_TRUE(rendered);
}

TEST(AudioLoopback, EveryChangeOfAPlacedVoiceAndTheListenerIsHeard) {
    const fs::path dir = WaveDir("placed_changes");
    const fs::path out = dir / "out.raw";
    ASSERT_EQ(
        audiotest::RunChild("AudioLoopbackChild.DISABLED_PlacedChanges", audiotest::LoopbackEnv(dir, out)),
        0);
    // The directory is removed before the checks, so a failed ASSERT leaves no files behind.
    const audiotest::WaveOutput w = audiotest::ReadLoopbackOutput(out);
    fs::remove_all(dir);
    // 11 steps * 4410 frames * 2 channels = 97020 samples.
    ASSERT_EQ(w.samples.size(), std::size(kPlacedSteps) * kStepFrames * 2);
    for (size_t k = 0; k < std::size(kPlacedSteps); ++k) {
        SCOPED_TRACE(kPlacedSteps[k].what);
        // The second half of the step: the mixer's fade to new gains is over.
        audiotest::WaveOutput half;
        half.channels = 2;
        // Step k starts at frame k * 4410. Its second half begins 2205 frames in and holds 2205
        // frames, so step 1 covers frames 6615 to 8819.
        const auto first = w.samples.begin() + std::ptrdiff_t((k * kStepFrames + kStepFrames / 2) * 2);
        half.samples.assign(first, first + std::ptrdiff_t(kStepFrames / 2 * 2));
        const int left = half.Peak(0), right = half.Peak(1);
        switch (kPlacedSteps[k].side) {
        case Side::Right:
            EXPECT_GT(right, 2000);
            EXPECT_GT(right, 4 * left);
            break;
        case Side::Left:
            EXPECT_GT(left, 2000);
            EXPECT_GT(left, 4 * right);
            break;
        case Side::Centre:
            EXPECT_GT(left, 2000);
            // Centre allows the two channels to differ by a tenth of the right peak.
            EXPECT_NEAR(left, right, right / 10);
            break;
        case Side::Silent:
            // Silent steps need exact zeros across the whole second half.
            EXPECT_EQ(left, 0);
            EXPECT_EQ(right, 0);
            break;
        }
    }
}

// ---- A capture on the caller's clock ------------------------------------------------

namespace {

// Frames of the capture child: silence before any device, then a flat voice
// holding kToneFrames of a 441 Hz tone, played once the capture stands at
// kToneAt, and kAfterTone more.
constexpr uint32_t kBeforeDevice = 1000, kToneAt = 5000, kToneFrames = 11025, kAfterTone = 4000;
// The tag the parent expects beside kToneAt in the marks file. With the constants above, the
// capture totals 5000 + 11025 + 4000 = 20025 frames.
constexpr uint64_t kMarkTag = 7;

} // namespace

TEST(AudioCaptureChild, DISABLED_ToneOnTheClock) {
    ASSERT_TRUE(audiotest::InChild());
    std::string error;
    // The capture writes to the file LoopbackEnv named. CaptureUntil takes an absolute frame
    // count, so this mixes the first 1000 frames before any device is open.
    ASSERT_TRUE(audio::StartCapture(std::getenv("ZT_LOOPBACK_OUT"), &error)) << error;
    ASSERT_TRUE(audio::CaptureUntil(kBeforeDevice, &error)) << error;
    std::unique_ptr<audio::Device> d;
    // While a capture runs, Auto must give a device that is not silent, so the voice is mixed into
    // the capture.
    ASSERT_EQ(audio::OpenDevice(audio::Backend::Auto, &d), Result::Ok);
    EXPECT_FALSE(d->IsSilent());
    std::unique_ptr<audio::Voice> v;
    ASSERT_EQ(d->CreateVoice(Desc(k2D, Pcm(1, 16), kToneFrames * 2), &v), Result::Ok);
    FillSine16(*v, 8000, 441.0, 1);
    // Mixed in uneven steps, as frames of a clock that does not divide the
    // rate would ask for it.
    for (uint32_t frames = kBeforeDevice; frames < kToneAt; frames += 1470)
        ASSERT_TRUE(audio::CaptureUntil(frames, &error)) << error;
    // The loop above asked for 1000 again, which mixes nothing, then for 2470 and 3940; this call
    // lands exactly on 5000.
    ASSERT_TRUE(audio::CaptureUntil(kToneAt, &error)) << error;
    // The mark is taken at frame 5000, before Play, which is where the parent expects the first
    // tone frame.
    audio::MarkCapture(kMarkTag);
    ASSERT_EQ(v->Play(false), Result::Ok);
    ASSERT_TRUE(audio::CaptureUntil(kToneAt + kToneFrames + kAfterTone, &error)) << error;
    // Asking for less than is there mixes nothing.
    ASSERT_TRUE(audio::CaptureUntil(kToneAt, &error)) << error;
    // The count stays at 20025 after the smaller request.
    EXPECT_EQ(audio::CapturedFrames(), kToneAt + kToneFrames + kAfterTone);
    audio::StopCapture();
    EXPECT_FALSE(audio::Capturing());
}

TEST(AudioCapture, AToneLandsWhereTheClockPlayedItAndTheMarkSaysWhere) {
    const fs::path dir = WaveDir("capture");
    const fs::path out = dir / "out.wav";
    ASSERT_EQ(
        audiotest::RunChild("AudioCaptureChild.DISABLED_ToneOnTheClock", audiotest::LoopbackEnv(dir, out)),
        0);
    // The raw bytes are read as well, to check the file's length apart from what ReadWaveOutput
    // accepts.
    const std::vector<uint8_t> bytes = support::ReadFileBytes<std::vector<uint8_t>>(out);
    const audiotest::WaveOutput w = audiotest::ReadWaveOutput(out);
    // The marks file sits beside the output, with ".marks" appended to its name, and holds one
    // line per mark: the frame, then the tag.
    std::ifstream marks(out.string() + ".marks");
    std::string mark((std::istreambuf_iterator<char>(marks)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    constexpr uint32_t kFrames = kToneAt + kToneFrames + kAfterTone;
    // The header's sizes were completed: every frame, and nothing beyond.
    ASSERT_EQ(bytes.size(), 44u + kFrames * 4);
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.samples.size(), kFrames * 2u);
    // With these constants the expected line is "5000 7\n".
    EXPECT_EQ(mark, std::to_string(kToneAt) + " " + std::to_string(kMarkTag) + "\n");

    // Silence but for the tone, which is there from the frame the clock
    // played it, sample for sample as written (flat voices are mixed
    // unchanged), in both channels.
    size_t off = 0, unlike = 0;
    // Recomputes FillSine16's samples from the offset to kToneAt, so the tone must start exactly
    // at frame 5000 in both channels; ±2 allows for rounding in the mix. Only the first frame that
    // differs is kept, for the message.
    for (size_t f = 0; f < kFrames; ++f) {
        const bool tone = f >= kToneAt && f < kToneAt + kToneFrames;
        const int expected =
            tone ? int(int16_t(8000 * std::sin(2 * M_PI * 441.0 * double(f - kToneAt) / 44100.0))) : 0;
        for (int c = 0; c < 2; ++c) {
            const bool near = std::abs(w.samples[2 * f + size_t(c)] - expected) <= 2;
            if (!near && unlike++ == 0) off = f;
        }
    }
    EXPECT_EQ(unlike, 0u) << "first at frame " << off << ": " << w.samples[2 * off];
    EXPECT_NEAR(w.Peak(0), 8000, 80);
    EXPECT_NEAR(w.Peak(1), 8000, 80);
}
