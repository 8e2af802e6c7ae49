// The real game headless on the helipad (worlds\level_10.w, tools/
// gen_levels.py) at 320 x 240 on fast 0.05 s frames, its sound captured on
// the game's clock (OpenAL's wave back-end), the player standing at the
// start and never shooting, the music held off:
//   - the finale's set-up (the general's "bot_stoi") writes the checkpoint;
//   - the guns' first burst is heard 10 s after the set-up, a shot every
//     0.1 s;
//   - the general runs under the helicopter and jumps onto its ladder: he
//     hangs at its foot, above the pad, and the helicopter over him climbs
//     at 24 units a second (pictures, where this process projects them);
//   - 13.3 s after the jump the mission fails: ">G21" in red over the death
//     screen, not before;
//   - fire loads the checkpoint: the fight starts again (the general's run
//     to the helicopter once more) and no second checkpoint is written;
//   - no line tells of a missing object, socket, animation or effect.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace helipad_run_test {

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 0.05;

// Level frames. The fight's zone brings the general at 204; the finale
// starts at 230 (his set-up and the checkpoint); he stands 10 s, runs under
// the helicopter and waits there for his jump, 20 s after he came: kJump.
// The guns' bursts redden the screen with their hits: F8 (66) takes the
// pictures in their pauses (about 667..778 and 816..941): level, on him
// hanging; looking up (the mouse's 183 counts up) on the
// helicopter, twice; level again, just before and after the 13.3 s of
// hanging (267 frames) run out. F9 (67) loads the checkpoint, which counts
// the level frames again from 99 on its black screen: fire at kResume of
// that count ends the wait, and the fight runs on past the general's second
// run.
constexpr int kJump = 605;
constexpr int kHangShot = kJump + 95, kHeliShots[] = {kJump + 135, kJump + 245};
constexpr int kBeforeFail = kJump + 258, kAfterFail = kJump + 280;
constexpr int kLoad = kJump + 320, kResume = kLoad + 20;
constexpr int kLookUp = 183;

std::string Line(int frame, const std::string& what) {
    return std::to_string(frame) + " " + what + "\n";
}
std::string Press(int frame, const std::string& what) {
    return Line(frame, what + " down") + Line(frame + 1, what + " up");
}
const std::string kScript =
    Line(20, "console Action level_10_quiet") + Press(kHangShot, "key 66") +
    Line(kHangShot + 2, "mouse 0 -" + std::to_string(kLookUp)) + Press(kHeliShots[0], "key 66") +
    Press(kHeliShots[1], "key 66") + Line(kHeliShots[1] + 2, "mouse 0 " + std::to_string(kLookUp)) +
    Press(kBeforeFail, "key 66") + Press(kAfterFail, "key 66") + Press(kLoad, "key 67") +
    Press(kResume, "button 0") + Line(kResume + 400, "console Run_done");
enum Shot { kHanging, kHeliLow, kHeliHigh, kStillHanging, kFailed };

// tools/gen_levels.py: the pad, the helicopter over it, the start 800 south
// looking north, the eye 82 over the ground; the ladder's grip 656 under the
// helicopter (its socket 64 under it, the grip 592 down the ladder).
constexpr glm::vec3 kEye{4440.0f, 607.0f, -1606.0f};
constexpr glm::vec3 kHeli{4440.0f, 1240.0f, -806.0f};
constexpr float kGripBelow = 656.0f;
constexpr float kLift = 24.0f;
constexpr float kFov = 1.1f * 0.7853982f;

fs::path Capture(const fs::path& dir) {
    return dir / "out.wav";
}

const gamerun::SharedRun& FightRun() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_helipad_run_", "HelipadRun",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows 0\n"
                   "DrawPostprocess 0\nGod 1\nDebug 1\nrunworld worlds\\level_10.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::CaptureEnvironment(dir, Capture(dir),
                                               {{"ZT_FRAME_TIME", "0.05"},
                                                {"ZT_FAST_FRAMES", "1"},
                                                {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        },
        [](const std::string& log) { return log.find("Run_done") != std::string::npos; }, 600);
    return run;
}

class HelipadRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        gamerun::RemoveRunDirectory(FightRun().dir, suite && suite->Failed());
    }
    void SetUp() override { ASSERT_TRUE(FightRun().reached) << FightRun().Log(); }

    static const audiotest::WaveOutput& Sound() {
        static const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(Capture(FightRun().dir));
        return sound;
    }
    // The capture frame of the log's first line holding `text` after `from`.
    static size_t MarkOf(const std::string& text, size_t from = 0) {
        const std::string log = FightRun().Log();
        return gamerun::CaptureMarks(Capture(FightRun().dir)).FrameOf(log, log.find(text, from));
    }
    static Bmp Picture(int n) {
        Bmp b;
        EXPECT_TRUE(ReadScreenshot(FightRun().dir, n, &b)) << "screenshot " << n;
        return b;
    }
};
GAMERUN_SHARED_SUITE(HelipadRun);

// The general's legs in the simple render's colours (yellow and purple).
bool Legs(uint32_t p) {
    const charactercolours::Rgb c = charactercolours::Split(p);
    return charactercolours::kYellow.is(c) || charactercolours::kPurple.is(c);
}

// The helicopter's olive paint, lit or in shade: green over red, both well
// over blue (the sky is bluer, the dirt and bricks redder).
bool Olive(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return g > 30 && g > r && r > b + 10;
}

// ">G21"'s red on the darkened screen.
bool TextRed(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 150 && g < 60 && b < 60;
}

struct Spot {
    int count = 0;
    glm::vec2 middle{0, 0};
};

// The pixels of a kind (by colour and column) in the picture's rows y0 ..
// y1 - 1, with their middle.
template <class Is> Spot Find(const Bmp& b, Is is, int y0 = 0, int y1 = -1) {
    Spot s;
    for (int y = y0; y < (y1 < 0 ? b.height : y1); ++y)
        for (int x = 0; x < b.width; ++x)
            if (is(b.At(x, y), x)) {
                ++s.count;
                s.middle += glm::vec2(x, y);
            }
    if (s.count) s.middle /= float(s.count);
    return s;
}

auto ByColour(bool (*is)(uint32_t)) {
    return [is](uint32_t p, int) { return is(p); };
}

screenprobe::View Looking(float pitch) {
    return {kEye, {0.0f, std::sin(pitch), std::cos(pitch)}, {0.0f, std::cos(pitch), -std::sin(pitch)}, kFov};
}

// ---- The checkpoint ------------------------------------------------------------------------

TEST_F(HelipadRun, TheSetUpWritesTheCheckpointAndTheLoadNoSecond) {
    const std::string log = FightRun().Log();
    EXPECT_TRUE(fs::exists(FightRun().dir / "save" / "checkpoint0000.sav")) << log;
    EXPECT_FALSE(fs::exists(FightRun().dir / "save" / "checkpoint0001.sav")) << log;
    EXPECT_EQ(gamerun::Count(log, "level_10_pad_checkpoint checkpoint"), 0u)
        << "the player never left the start";
    // The load restarts the fight: the general runs under the helicopter
    // again from the checkpoint's stand.
    const size_t firstRun = log.find("SetFaza(do_heli)");
    ASSERT_NE(firstRun, std::string::npos) << log;
    // The loaded level script's actions, marked as the save had them.
    const size_t load = log.find("Oznaczam akcje title", firstRun);
    ASSERT_NE(load, std::string::npos) << "no load after the fight\n" << log;
    EXPECT_NE(log.find("SetFaza(do_heli)", load), std::string::npos) << log;
}

TEST_F(HelipadRun, NoLineTellsOfAMissingPart) {
    const std::string log = FightRun().Log();
    for (const char* lack : {"!m_hHeli", "!m_hDrabinka", "!m_hMinigun", "!m_hMinigunL", "!m_pGeneral",
                             "Can't find", "No socket to tie", "niby przywiazany", "Nie znaleziono fazy",
                             "Nie ma animacji", "nie znaleziono efektu"})
        EXPECT_EQ(gamerun::Count(log, lack), 0u) << lack << "\n" << log;
}

// ---- The guns ------------------------------------------------------------------------------

// How sharply each block's loudness rises over the one before (0 where it
// falls): the shots stand out as spikes whatever their loudness, and a
// bullet striking close to the player, many times louder and longer than a
// shot, weighs no more than one.
std::vector<double> Rises(const std::vector<double>& heard, size_t from, size_t count) {
    std::vector<double> rises;
    for (size_t i = std::max<size_t>(from, 1); i < from + count && i < heard.size(); ++i)
        rises.push_back(std::max(0.0, std::log((heard[i] + 1.0) / (heard[i - 1] + 1.0))));
    return rises;
}

TEST_F(HelipadRun, TheFirstBurstComesTenSecondsAfterTheSetUpAtTenShotsASecond) {
    const size_t setUp = MarkOf("SetFaza(bot_stoi)");
    ASSERT_NE(setUp, gamerun::CaptureMarks::kNever) << FightRun().Log();
    const std::vector<double> heard = envelope::Envelope(Sound(), setUp, 14.0);
    ASSERT_GE(heard.size(), size_t(14 * envelope::kBlocksPerSecond));
    const auto block = [](double s) { return size_t(s * envelope::kBlocksPerSecond); };
    // A shot begins with a block half as loud again as the one before; the
    // helicopter's hum under it swells by a quarter at most. The first such
    // block after the set-up's own sounds is the burst's first shot.
    constexpr double kShotRise = 1.5;
    size_t first = 0;
    for (size_t i = block(2.0); i < heard.size() && !first; ++i)
        if (heard[i] > kShotRise * heard[i - 1]) first = i;
    ASSERT_NE(first, 0u) << "no burst";
    EXPECT_NEAR(double(first) / envelope::kBlocksPerSecond, 10.0, 2 * kFrame);
    // A shot every 0.1 s: over the burst's first two seconds the rises
    // repeat themselves best a tenth of a second on. A strike close to the
    // player may drown a shot or two; the rhythm of the rest still holds.
    const std::vector<double> rises = Rises(heard, first, block(2.0));
    double best = -2;
    size_t bestLag = 0;
    for (size_t lag = 4; lag <= 15; ++lag) {
        const std::vector<double> on(rises.begin() + lag, rises.end());
        const double r = envelope::Correlation(on, rises, 0);
        if (r > best) best = r, bestLag = lag;
    }
    EXPECT_EQ(bestLag, block(0.1)) << "r " << best;
    EXPECT_GT(best, 0.5);
}

// ---- The ladder ----------------------------------------------------------------------------

TEST_F(HelipadRun, TheGeneralHangsAtTheLaddersFootAboveThePad) {
    const Bmp shot = Picture(kHanging);
    const float lift = kLift * float(kHangShot - kJump) * float(kFrame);
    const glm::vec3 grip = kHeli + glm::vec3(0.0f, lift - kGripBelow, 0.0f);
    const glm::vec2 at = screenprobe::OnScreen(Looking(0.0f), shot, grip);
    // Searched over the pad's ground, a fifth of the width either side of
    // the grip: the walls' bricks stay out.
    const glm::vec2 ground = screenprobe::OnScreen(Looking(0.0f), shot, {kHeli.x, 525.0f, kHeli.z});
    const int x0 = int(at.x - 0.2f * shot.width), x1 = int(at.x + 0.2f * shot.width);
    const Spot legs = Find(
        shot, [&](uint32_t p, int x) { return x >= x0 && x < x1 && Legs(p); }, 0, int(ground.y));
    ASSERT_GT(legs.count, 10) << "no general";
    // His legs over his feet at the grip, well over the pad's ground; across
    // the picture the helicopter's roll swings the ladder's foot 130 either
    // way.
    EXPECT_LT(legs.middle.y, at.y + 0.02f * shot.height);
    EXPECT_LT(legs.middle.y, ground.y - 0.1f * shot.height);
    EXPECT_NEAR(legs.middle.x, at.x, 0.15 * shot.width);
}

TEST_F(HelipadRun, TheHelicopterClimbsWithHimAt24UnitsASecond) {
    const Bmp shot = Picture(kHeliLow);
    const Spot low = Find(shot, ByColour(Olive)), high = Find(Picture(kHeliHigh), ByColour(Olive));
    ASSERT_GT(low.count, 20);
    ASSERT_GT(high.count, 20);
    auto projected = [&](int frame, float pitch) {
        const float lift = kLift * float(frame - kJump) * float(kFrame);
        return screenprobe::OnScreen(Looking(pitch), shot, kHeli + glm::vec3(0.0f, lift, 0.0f)).y;
    };
    // The look up, from where the first picture shows the helicopter: the
    // pitch that puts it there (the mouse's scale is the player's business).
    float pitch = 0, error = 1e9f;
    for (float p = 0.0f; p < 1.4f; p += 0.001f)
        if (const float e = std::abs(projected(kHeliShots[0], p) - low.middle.y); e < error)
            error = e, pitch = p;
    ASSERT_LT(error, 1.0f);
    EXPECT_GT(pitch, 0.3f) << "the picture looks up";
    // Under that look the second picture finds it 24 units a second higher.
    EXPECT_LT(high.middle.y, low.middle.y - 0.05f * shot.height) << "it climbs";
    EXPECT_NEAR(high.middle.y, projected(kHeliShots[1], pitch), 0.03 * shot.height) << "pitch " << pitch;
}

// ---- The failure ---------------------------------------------------------------------------

TEST_F(HelipadRun, HangingFor13Point3SecondsShowsMissionFailedOverTheDeathScreen) {
    const Bmp before = Picture(kStillHanging), after = Picture(kFailed);
    // ">G21" in the middle rows of the picture (360 of 768 down).
    const int y0 = before.height * 40 / 100, y1 = before.height * 55 / 100;
    EXPECT_EQ(Find(before, ByColour(TextRed), y0, y1).count, 0);
    const Spot text = Find(after, ByColour(TextRed), y0, y1);
    EXPECT_GT(text.count, 20);
    EXPECT_NEAR(text.middle.x, after.width / 2.0, 0.1 * after.width);
}

} // namespace

} // namespace helipad_run_test
