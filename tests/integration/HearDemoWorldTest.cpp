// Runs the real game headless on the demo world, its sound mixed on the
// game's clock (SoundCapture.h), and listens to what it played. Each sound of the demo keeps to frequencies
// of its own (tools/gen_sounds.sh, tools/gen_music.sh), so the capture is
// split into bands, measured in blocks of 0.1 s and read as per-second peak
// levels from the camera ride's start, which the chime marks:
//   - under the loading screen its loop and the world's spoken briefing,
//     ending with the screen: the screen lasts its 200 frames of game time
//     however fast they are drawn, long enough for the briefing, which
//     begins a second into the screen;
//   - the chime, rung by the ride's node a few seconds in, is heard once and
//     then never again;
//   - the machine's looping hum grows as the riding camera comes near it,
//     and fades as it leaves, peaking when the path passes the machine;
//   - the radio the ride switches on plays its first track, then its looping
//     second one;
//   - the music the director chose for the guard that appeared loops on;
//   - a world change, which a trigger zone of the test's own asks for some
//     seconds after the ride starts, stops all of it, the director's action
//     music too: the empty world after it is silent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/story/LoadScreen.h"
#include "platform/math/Math.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"
#include "world/BezierMgr.h"

namespace hear_demo_world_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 10; // frames in one measured block
constexpr int kListenSeconds = 24; // heard after the ride starts
// The game's clock: 20 frames a second.
constexpr double kFrameTime = 0.05;
// The test's own trigger zone, beside the ride's, leaves for an empty world
// this long after it fired at the level's frame 203, with the ride's start.
// The empty world's zone says so this long after it fired.
constexpr int kChangeSeconds = 27;
constexpr int kQuietSeconds = 6;
// The director's music may start a second after the level's frame 280.
constexpr double kMusicAfter = (280 - 203) * kFrameTime + 1.0;
constexpr double kSilent = -200.0;

// The bands of the demo's sounds (Hz).
constexpr double kMusicHz = 74.0; // the dark loop's drone
constexpr double kHumHz = 120.0;  // the machine
constexpr double kChimeHz = 1000.0;
constexpr double kCallHz[] = {700.0, 950.0}; // the radio's first track, two tones
constexpr double kTuneHz = 1500.0;           // its second track
constexpr double kLoadingHz = 98.0;          // the loading loop's root
constexpr double kVoiceHz = 250.0;           // within the briefing's spoken pitch

// The machine as the demo world places it (worlds\test.w).
const math::Vec3 kMachine = {-295, 216, -268};

// The camera ride as the demo data lay it out (worlds\test.bzr), ridden from
// camera_0 as the mover rides it: each node's samples at a speed blended from
// its own towards the next node's.
struct Ride {
    double chime = -1;                  // seconds from the start to the node ringing the chime
    std::vector<double> machineByTenth; // the camera's distance from the machine, every 0.1 s
};

Ride ReadRide(const fs::path& file, double seconds) {
    BezierMgr paths;
    Ride ride;
    EXPECT_TRUE(paths.LoadFile(file.string().c_str())) << file;
    double t = 0;
    for (const BezierNode* node = paths.FindNode("camera_0"); node && t < seconds; node = node->pNextInPath) {
        if (ride.chime < 0 && std::string(node->szGiveActionToMesh) == "ride_chime") ride.chime = t;
        const double own = node->fValues[0];
        const double next = node->pNextInPath ? node->pNextInPath->fValues[0] : own;
        double covered = 0;
        for (uint32_t i = 0; i + 1 < node->dwNumPoints; ++i) {
            while (double(ride.machineByTenth.size()) * 0.1 <= t)
                ride.machineByTenth.push_back(math::Vec3Length(node->vPoints[i] - kMachine));
            const double step = math::Vec3Length(node->vPoints[i + 1] - node->vPoints[i]);
            const double speed = own + (next - own) * covered / node->dLength;
            if (!(speed > 0)) return ride;
            t += step / speed;
            covered += step;
        }
    }
    return ride;
}

// The nearest the camera comes to the machine in each second.
std::vector<double> NearestBySecond(const std::vector<double>& byTenth) {
    std::vector<double> seconds;
    for (size_t s = 0; s + 10 <= byTenth.size(); s += 10)
        seconds.push_back(*std::min_element(byTenth.begin() + long(s), byTenth.begin() + long(s) + 10));
    return seconds;
}

std::vector<double> BandLevels(const audiotest::WaveOutput& out, double hz) {
    return audiotest::BandLevels(out, hz, kRate, kBlock);
}

std::vector<double> Louder(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> m(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        m[i] = std::max(a[i], b[i]);
    return m;
}

// The loudest block of a range of blocks (kSilent for an empty range).
double PeakOf(const std::vector<double>& levels, long from, long to) {
    double peak = kSilent;
    for (long i = std::max(from, 0L); i < std::min<long>(to, long(levels.size())); ++i)
        peak = std::max(peak, levels[i]);
    return peak;
}

// Per-second peaks from block `from` on.
std::vector<double> PerSecond(const std::vector<double>& levels, long from) {
    std::vector<double> seconds;
    for (long s = from; s + 10 <= long(levels.size()); s += 10)
        seconds.push_back(PeakOf(levels, s, s + 10));
    return seconds;
}

std::string Table(const std::vector<std::pair<const char*, std::vector<double>>>& bands) {
    std::ostringstream t;
    t.precision(1);
    t << std::fixed << "second";
    for (const auto& [name, levels] : bands)
        t << '\t' << name;
    for (size_t s = 0; s < bands[0].second.size(); ++s) {
        t << '\n' << s;
        for (const auto& [name, levels] : bands)
            t << '\t' << (s < levels.size() ? levels[s] : kSilent);
    }
    return t.str();
}

class HearDemoWorld : public gamerun::ListeningRun {
  protected:
    HearDemoWorld() : ListeningRun("zt_hear_demo_") {}
    // A zone where the player stands, as the ride's, that hands its action
    // on after `seconds` to an object printing `text` and, when `world` is
    // given, leaving for it.
    static std::string Timer(const std::string& name, int seconds, const std::string& text,
                             const std::string& world = "") {
        std::ostringstream w;
        w << "\nlight\n\tname " << name << "_timer\n\txpos 0\n\typos 32\n\tzpos -48\n\trange 96\n\tflags 0\n"
          << "\taction_general_opt 1 1\n\taction_general_2 1 1\n"
          << "\taction_give_action_to___mesh " << name << "\n\taction_give_action_to___delay " << seconds
          << "\n\nlight\n\tname " << name << "\n\txpos 0\n\typos 32\n\tzpos 2000\n\trange 0\n\tflags 0\n"
          << "\taction_general_opt 1 0\n\taction_console_print " << text << "\n";
        if (!world.empty()) w << "\taction_start_world " << world << "\n";
        return w.str();
    }
    // The test's own objects: a change to an empty world after
    // kChangeSeconds, and in that world a mark after kQuietSeconds.
    void AddTimers() const {
        std::ofstream(dir_ / "worlds" / "test.w", std::ios::app)
            << Timer("exit", kChangeSeconds, "Leaving for the quiet world", "worlds\\quiet.w");
        std::ofstream(dir_ / "worlds" / "quiet.w")
            << Timer("quiet", kQuietSeconds, "The quiet world ran a while");
    }
};

TEST_F(HearDemoWorld, TheRideTheChimeTheRadioAndTheMusicAreHeardWhenTheDataSaysAndEndWithTheWorld) {
    // The fastest pipeline; the sound is mixed on the game's clock, however
    // long the frames take to draw, so a machine that stalls changes nothing
    // of what is heard.
    const Ride ride = ReadRide(dir_ / "worlds" / "test.bzr", kListenSeconds + 1);
    ASSERT_GE(ride.chime, 0.0) << "no node of the ride rings the chime";
    std::ofstream(dir_ / "zt.cfg")
        << "screenwidth 64\r\nscreenheight 48\r\nDebug 1\r\nBackupConsole 0\r\n"
           "mucha 1\r\nSimpleRender 1\r\nDrawShadows 0\r\nDrawPostprocess 0\r\nrunworld worlds\\test.w\r\n";
    AddTimers();
    pid_ = gamerun::StartGame(
        dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"}, {"ZT_FRAME_TIME", std::to_string(kFrameTime)}}));
    ASSERT_TRUE(CaptureUntilAfter("The quiet world ran a while", 300)) << Log();

    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.rate, kRate);
    // Where the capture's marks place the loading screen's end, the world's
    // start again, the new world's opening (the game's world open clears
    // "sniper_view"), its loading screen's end and the quiet world's mark.
    const std::string text = Log();
    const size_t changeLine = text.find("StartWorld worlds\\quiet.w");
    const gamerun::CaptureMarks marks(Capture());
    const size_t atLoaded = marks.FrameOf(text, text.find(LoadScreen::UNATTENDED_LINE)),
                 atChange = marks.FrameOf(text, changeLine),
                 atOpened = marks.FrameOf(text, text.find("zmienna sniper_view unset!", changeLine)),
                 atQuietLoaded = marks.FrameOf(text, text.find(LoadScreen::UNATTENDED_LINE, changeLine)),
                 atQuiet = MarkFrame(text, "The quiet world ran a while");
    for (const size_t at : {atLoaded, atChange, atOpened, atQuietLoaded, atQuiet})
        ASSERT_NE(at, gamerun::CaptureMarks::kNever) << text;
    const auto Block = [&](size_t frame) { return long(frame / kBlock); };
    const long change = Block(atChange), opened = Block(atOpened), loaded = Block(atLoaded);
    const std::vector<double> chime = BandLevels(out, kChimeHz);
    const std::vector<double> hum = BandLevels(out, kHumHz);
    const std::vector<double> call = Louder(BandLevels(out, kCallHz[0]), BandLevels(out, kCallHz[1]));
    const std::vector<double> tune = BandLevels(out, kTuneHz);
    const std::vector<double> music = BandLevels(out, kMusicHz);
    const std::vector<double> loading = BandLevels(out, kLoadingHz);

    // The chime marks the ride: its node is reached seconds after the start
    // (frame 203), well after the 210th frame, from which 3D sounds are heard.
    // Under the loading screen, its 200 frames and the world's loading
    // before them, its loop and the briefing; neither after it.
    ASSERT_GE(atLoaded, size_t(200 * kFrameTime * kRate));
    EXPECT_GT(PeakOf(loading, 0, loaded), -45.0);
    EXPECT_GT(PeakOf(BandLevels(out, kVoiceHz), 0, loaded), -45.0);
    // The chime is looked for after the briefing, whose voice has some of
    // every band.
    const auto heard = std::find_if(chime.begin() + loaded, chime.end(), [](double l) { return l > -40.0; });
    ASSERT_TRUE(heard != chime.end()) << "the ride's chime was never heard; loudest "
                                      << *std::max_element(chime.begin(), chime.end()) << "\n"
                                      << Table({{"chime", PerSecond(chime, 0)}, {"hum", PerSecond(hum, 0)}});
    const long rung = long(heard - chime.begin());
    const long start = rung - std::lround(ride.chime * 10);
    ASSERT_GE(start, 0) << "the chime came sooner than its node";
    // The demo's own timing is read from the seconds before the change.
    ASSERT_GE(change, start + kListenSeconds * 10) << "the world changed before the demo was heard";
    const auto Seconds = [&](const std::vector<double>& levels) {
        std::vector<double> s = PerSecond(levels, start);
        s.resize(std::min(s.size(), size_t(kListenSeconds)));
        return s;
    };
    const std::vector<double> chimeS = Seconds(chime), humS = Seconds(hum), callS = Seconds(call),
                              tuneS = Seconds(tune), musicS = Seconds(music);
    ASSERT_GE(humS.size(), size_t(kListenSeconds - 2));
    const std::string table =
        Table({{"chime", chimeS}, {"hum", humS}, {"radio 1", callS}, {"radio 2", tuneS}, {"music", musicS}});
    SCOPED_TRACE(table);

    // Nothing of the demo's sounds as the ride begins, but the far machine's
    // hum (no voice is heard before the 210th frame), and the music waits
    // for the guard the ride brings and the director's second after frame 280.
    for (const auto* band : {&hum, &call, &tune, &music, &loading})
        EXPECT_LT(PeakOf(*band, loaded + 5, start + 10), -60.0);
    EXPECT_LT(PeakOf(music, loaded + 5, start + std::lround(kMusicAfter * 10) - 8), -60.0);

    // The chime plays once, 1.5 s, in the second its node is reached.
    const size_t chimeSecond = size_t(ride.chime);
    ASSERT_LT(chimeSecond + 3, chimeS.size());
    EXPECT_GT(chimeS[chimeSecond], -30.0);
    for (size_t s = chimeSecond + 3; s < chimeS.size(); ++s)
        EXPECT_LT(chimeS[s], chimeS[chimeSecond] - 30.0) << "second " << s;

    // The hum grows as the ride comes near the machine and fades as it
    // leaves: rising to its peak second by second, falling after it for as
    // long as the ride keeps going away from the machine and it is heard
    // (out of its range only the other sounds' traces are left in its band).
    const std::vector<double> nearest = NearestBySecond(ride.machineByTenth);
    ASSERT_GE(nearest.size(), humS.size());
    const size_t pass =
        size_t(std::min_element(nearest.begin(), nearest.begin() + long(humS.size())) - nearest.begin());
    size_t away = pass + 1;
    while (away + 1 < humS.size() && nearest[away + 1] > nearest[away])
        ++away;
    SCOPED_TRACE("nearest the machine in second " + std::to_string(pass) + ", going away until second " +
                 std::to_string(away));
    ASSERT_LT(away, humS.size());
    const auto top = std::max_element(humS.begin() + 1, humS.begin() + long(away));
    const size_t peak = size_t(top - humS.begin());
    EXPECT_NEAR(double(peak), double(pass), 2.0);
    EXPECT_GT(*top, -30.0);
    EXPECT_GT(*top - humS[0], 20.0);
    EXPECT_GT(*top - humS[away], 20.0);
    for (size_t s = 2; s <= peak; ++s)
        EXPECT_GT(humS[s], humS[s - 1] - 3.0) << "second " << s;
    for (size_t s = peak + 1; s <= away && humS[s - 1] > -60.0; ++s)
        EXPECT_LT(humS[s], humS[s - 1] + 3.0) << "second " << s;

    // The radio: switched on 3 s into the ride (its half-second call), moved
    // to its looping second track 3 s later, which goes on to the end.
    EXPECT_GT(*std::max_element(callS.begin() + 2, callS.begin() + 5), -45.0);
    EXPECT_LT(*std::max_element(tuneS.begin(), tuneS.begin() + 5), -60.0);
    for (size_t s = 8; s < tuneS.size(); ++s)
        EXPECT_GT(tuneS[s], -45.0) << "second " << s;

    // The director's loop for a guard nobody alerted (the dark loop, 4 s
    // long) starts a second after the level's frame 280, and loops on.
    const auto onset = std::find_if(musicS.begin() + 1, musicS.end(), [](double l) { return l > -35.0; });
    ASSERT_TRUE(onset != musicS.end()) << "the director's music was never heard";
    EXPECT_NEAR(double(onset - musicS.begin()), kMusicAfter, 1.0);
    for (auto s = onset; s != musicS.end(); ++s)
        EXPECT_GT(*s, -35.0) << "second " << s - musicS.begin();

    // The world change: the director's loop plays up to it (the loading
    // screen's start stops it by force, which a plain request would not) and
    // nothing of the demo is heard once the new world is open, from half a
    // second after (the output runs a little behind the game) to the end,
    // though the new world's director may choose by then: the guard went
    // with his world. Its loading screen's loop plays until that ends.
    std::ostringstream around;
    for (long b = change - 20; b < long(music.size()); ++b)
        around << double(b - change) / 10 << " s: music " << music[size_t(b)] << " dB, hum " << hum[size_t(b)]
               << " dB\n";
    SCOPED_TRACE(around.str() + "opened at " + std::to_string(double(opened - change) / 10) + " s");
    ASSERT_GE(long(music.size()), Block(atQuiet) + 5);
    for (long b = change - 20; b < change - 3; ++b)
        EXPECT_GT(music[size_t(b)], -35.0) << "block " << b - change << " before the change";
    for (const auto* band : {&call, &tune, &chime})
        EXPECT_LT(PeakOf(*band, opened + 5, long(band->size())), -60.0);
    // Under the quiet world's loading screen only its loop; after it nothing.
    const long quietLoaded = Block(atQuietLoaded);
    EXPECT_GT(PeakOf(loading, opened, quietLoaded), -45.0);
    for (const auto* band : {&music, &hum, &call, &tune, &chime, &loading})
        EXPECT_LT(PeakOf(*band, quietLoaded + 5, long(band->size())), -60.0);
    EXPECT_LT(text.find("Leaving for the quiet world"), changeLine);
}

} // namespace

} // namespace hear_demo_world_test
