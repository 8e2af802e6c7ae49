// The real game headless on level_01 at 320 x 240 on fast frames of 0.033 s,
// playing the gate scene (scripts\cutscenes\level_01.txt, its guide from
// tools/gen_guides.py):
//   - a shot at the gate's switch (level frame 430) starts it: its first
//     phase fades in over a second, its camera rides the guide's "cam"
//     socket (the red marker before the gate where GLM puts it from that
//     socket's pose), the second phase is grey and the third black; then
//     the scene's end runs "after_gate" and the player's view is back;
//   - in the first phase the guard calls out (his voice, heard on the game's
//     clock, has the envelope of its wave from 0.5 s) under his subtitle,
//     shoots (the pistol's sound at 1.9 s) and kills the second test
//     character, who drops out of sight; the inner gate's wings swing open
//     on the guide's hinge sockets and stay there; no event misses its
//     actor or socket;
//   - nobody else fights: the pier's guard does not answer the shot at the
//     switch, so nobody dies outside the scene and the player's view after
//     it is unhurt;
//   - started from the console, the use key before 5 s of the scene changes
//     nothing and after them ends it, as does the menu key.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace cut_scene_run_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig =
    "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 0\nDrawShadows 0\n"
    "DrawPostprocess 1\nrunworld worlds\\level_01.w\n";

// F8 (66) takes a picture; the left button fires. The scene starts in the
// frame of the shot (430): its phases last 3 s, 2 s at half speed (4 s)
// and 0.5 s, so the second runs over frames 521..643 and the third over
// 644..659. In the first the subtitle comes at 0.5 s (frame 446), the
// shot at 1.9 s and the kill at 2.0 s (frames 488 and 491). The action
// music is held off, so that the scene's sounds stand out.
constexpr const char* kSwitchScript = "100 console Action level_01_quiet\n"
                                      "400 console Teleport switch_view\n"
                                      "430 button 0 down\n431 button 0 up\n"
                                      "445 key 66 down\n446 key 66 up\n"
                                      "449 key 66 down\n450 key 66 up\n"
                                      "475 key 66 down\n476 key 66 up\n"
                                      "487 key 66 down\n488 key 66 up\n"
                                      "500 key 66 down\n501 key 66 up\n"
                                      "519 key 66 down\n520 key 66 up\n"
                                      "530 key 66 down\n531 key 66 up\n"
                                      "635 key 66 down\n636 key 66 up\n"
                                      "652 key 66 down\n653 key 66 up\n"
                                      "700 key 66 down\n701 key 66 up\n"
                                      "710 console Run_done\n";
constexpr int kStart = 430;
constexpr float kFrame = 0.033f;
// The pictures in the order of the script's frames.
enum Shots { kAt445, kAt449, kAt475, kAt487, kAt500, kAt519, kAt530, kAt635, kAt652, kAt700 };

// tools/gen_guides.py's camera: from (500, 150, 250) to (500, 330, 420) over
// 6 s, looking north; tools/gen_levels.py's marker, 40 wide, before the gate.
constexpr glm::vec3 kCamFrom{500.0f, 150.0f, 250.0f}, kCamTo{500.0f, 330.0f, 420.0f};
constexpr glm::vec3 kMarker{540.0f, 170.0f, 608.0f};
constexpr float kFov = 1.1f * 0.7853982f;

// The camera on the "cam" socket at a level frame of the first phase.
screenprobe::View CamView(int frame) {
    const float s = float(frame - kStart) * kFrame / 6.0f;
    return {kCamFrom + (kCamTo - kCamFrom) * s, {0, 0, 1}, {0, 1, 0}, kFov};
}

// A data file of the run's copy with every `from` in it made `to`.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = gamerun::ReadFile(file);
    ASSERT_NE(text.find(from), std::string::npos) << file << ": " << from;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// The demo character's outfits are handed out in turn, one a model made, and
// the characters of the level take one of their two models at random: which
// outfit the shot character gets moves with the random sequence. The run's
// copy dresses him alone in the teal one: a model of his own that wears it,
// while the outfits handed out in turn leave it out.
void DressOnlyTheShotCharacterInTeal(const fs::path& dir) {
    const fs::path models = dir / "models" / "manekin";
    fs::copy_file(models / "manekin.x", models / "manekin_shot.x");
    Replace(models / "manekin_shot.x", "\\manekin.tga\"", "\\manekin_b.tga\"");
    Replace(dir / "scripts" / "texture_substitutes.txt", "substitute manekin_b.tga", "");
    Replace(dir / "scripts" / "cutscenes" / "level_01.txt", "actor2 models\\manekin\\manekin.x",
            "actor2 models\\manekin\\manekin_shot.x");
}

const gamerun::SharedRun& SwitchRun() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_cut_scene_", "CutSceneRun",
        [](const fs::path& dir) {
            DressOnlyTheShotCharacterInTeal(dir);
            std::ofstream(dir / "zt.cfg", std::ios::app) << kConfig;
            std::ofstream(dir / "script.txt") << kSwitchScript;
            return gamerun::CaptureEnvironment(
                dir, dir / "out.wav",
                {{"ZT_FRAME_TIME", "0.033"}, {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        },
        [](const std::string& log) { return log.find("Run_done") != std::string::npos; }, 300);
    return run;
}

// The scene started by the console at frame 210 on 0.1 s frames, which play
// its seconds as 0.033 s ones do (its clock is the frames' time; a line of
// frame n reaches the game at the end of frame n - 1): the first phase's 3 s
// end at frame 240 or 241, the second's 2 s at half speed (40 frames) at 281
// or 282, when the scene passes 5 s, and the third's 0.5 s end the scene at
// 287 or 288. A key held at 241 (3 s in) and over 282..283, and marks
// printed after each, the second before the scene's own end.
gamerun::SharedRun KeyRun(const char* key) {
    const std::string script = std::string("210 console CutScene gate_scene\n") + "241 key " + key +
                               " down\n243 key " + key + " up\n245 console Mark_early\n282 key " + key +
                               " down\n284 key " + key + " up\n284 console Mark_late\n300 console Run_done\n";
    return gamerun::RunShared(
        "zt_cut_scene_key_", "CutSceneSkipRun",
        [&](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 64\nscreenheight 48\nSimpleRender 1\nDrawShadows "
                   "0\nDrawPostprocess 0\n"
                   "runworld worlds\\level_01.w\n";
            std::ofstream(dir / "script.txt") << script;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.1"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Run_done") != std::string::npos; }, 300);
}

Bmp Shot(int n) {
    Bmp b;
    EXPECT_TRUE(ReadScreenshot(SwitchRun().dir, n, &b)) << "screenshot " << n;
    return b;
}

double Brightness(const Bmp& b) {
    double sum = 0;
    for (uint32_t p : b.px)
        sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
    return b.px.empty() ? 0.0 : sum / double(b.px.size());
}

// The largest difference between a pixel's channels over the picture.
int MostColour(const Bmp& b) {
    int most = 0;
    for (uint32_t p : b.px) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), bl = int(p & 0xFF);
        most = std::max({most, std::abs(r - g), std::abs(r - bl), std::abs(g - bl)});
    }
    return most;
}

// The pixels of the second test character: its teal torso, which only he
// wears in this run, blue and green well over red.
struct Spot {
    int count = 0, top = 0;
    double column = 0;
};
Spot TealSpot(const Bmp& b) {
    Spot s{0, b.height, 0};
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.At(x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), bl = int(p & 0xFF);
            if (r >= 60 || g < r + 60 || bl < r + 60) continue;
            ++s.count;
            s.top = std::min(s.top, y);
            s.column += x;
        }
    if (s.count) s.column /= s.count;
    return s;
}

// How far red stands above the other channels over the picture: the yard's
// bricks and sand lift it a little, a hit's blood before the eye a lot.
double Redness(const Bmp& b) {
    double sum = 0;
    for (uint32_t p : b.px)
        sum += double(p >> 16 & 0xFF) - double((p >> 8 & 0xFF) + (p & 0xFF)) / 2.0;
    return b.px.empty() ? 0.0 : sum / double(b.px.size());
}

// The light pixels (text) in the rows of the letterbox's lower bar: how
// many, and the columns they span.
struct Text {
    int count = 0, left = 0, right = -1;
};
Text TextInLowerBar(const Bmp& b) {
    Text t{0, b.width, -1};
    for (int y = b.height * 7 / 8; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.At(x, y);
            if ((p >> 16 & 0xFF) < 120 || (p >> 8 & 0xFF) < 120 || (p & 0xFF) < 120) continue;
            ++t.count;
            t.left = std::min(t.left, x);
            t.right = std::max(t.right, x);
        }
    return t;
}

// The wings' grey metal plates, lit or in shade: channels close together (the
// bricks and the sand are redder, the sky bluer, the bars black).
bool Metal(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 15 && std::abs(r - g) < 14 && std::abs(g - b) < 14 && std::abs(r - b) < 14;
}

using envelope::BestFit;
using envelope::Envelope;
using envelope::Fit;

class CutSceneRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(SwitchRun().dir); }
};
GAMERUN_SHARED_SUITE(CutSceneRun);

TEST_F(CutSceneRun, TheFirstPhaseFadesInOnTheGuidesCamera) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    const Bmp half = Shot(kAt445), full = Shot(kAt475);
    ASSERT_GT(full.width, 0);
    const double dark = Brightness(half), bright = Brightness(full);
    EXPECT_GT(dark, bright * 0.2) << dark << " " << bright;
    EXPECT_LT(dark, bright * 0.7) << dark << " " << bright;
    // The camera on the "cam" socket at 1.5 s of the scene.
    const glm::vec2 q = screenprobe::OnScreen(CamView(475), full, kMarker);
    const int x = int(q.x), y = int(q.y);
    ASSERT_TRUE(x > 2 && y > 2 && x + 2 < full.width && y + 2 < full.height) << q.x << "," << q.y;
    const uint32_t p = full.At(x, y);
    EXPECT_GT(int(p >> 16 & 0xFF) - int(p & 0xFF), 80) << x << "," << y << " " << std::hex << p;
}

TEST_F(CutSceneRun, TheSecondPhaseIsGreyAndTheThirdBlackThenThePlayersView) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    // The grey phase keeps a tenth of the colour: the marker's red spreads
    // its channels by 200 and more before, nothing by more than 30 in it.
    EXPECT_GT(MostColour(Shot(kAt475)), 200);
    EXPECT_LT(MostColour(Shot(kAt530)), 30);
    EXPECT_LT(MostColour(Shot(kAt635)), 30);
    const Bmp black = Shot(kAt652);
    EXPECT_LT(Brightness(black), 2.0);
    const Bmp after = Shot(kAt700);
    EXPECT_GT(Brightness(after), 20.0);
    const std::string log = SwitchRun().Log();
    EXPECT_EQ(gamerun::Count(log, "level_01 after gate"), 1u) << log;
    EXPECT_EQ(gamerun::Count(log, "Nie odczytano socketa kamery z prowadnicy!"), 0u) << log;
}

// The shot at the switch, in the open yard, reaches the pier's guard: he
// must not take it for contact, or his fire kills a guard by the fire
// during the scene (his death cry in the log) and, after it, hits the
// player, whose view the blood turns red.
TEST_F(CutSceneRun, TheShotAtTheSwitchStartsNoFight) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    const std::string log = SwitchRun().Log();
    EXPECT_EQ(gamerun::Count(log, "voices\\Deaths\\"), 0u) << log;
    EXPECT_LT(Redness(Shot(kAt700)), 60.0);
}

TEST_F(CutSceneRun, TheGuardsVoiceAndThePistolShotAreHeardOnTime) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    const std::string log = SwitchRun().Log();
    const fs::path capture = SwitchRun().dir / "out.wav";
    // The scene starts in the frame the gate's action is logged in.
    const size_t start = gamerun::CaptureMarks(capture).FrameOf(log, log.find("level_01 gate opens"));
    ASSERT_NE(start, gamerun::CaptureMarks::kNever) << log;
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(capture);
    ASSERT_EQ(out.rate, 44100);
    const std::vector<double> heard = Envelope(out, start, 3.0);
    struct Case {
        const char* wave;
        double due, from, to, fits;
    };
    // An event falls due in the first frame whose phase time reaches its
    // time; the shot's sound is short, the kill's fall comes just after it.
    for (const Case& c : {Case{"voices/Dialogues/C101.wav", 0.5, 0.3, 0.9, 0.7},
                          Case{"sounds/weapons/glock_strzal.wav", 1.9, 1.7, 2.1, 0.8}}) {
        const audiotest::WaveOutput wave = audiotest::ReadWaveOutput(SwitchRun().dir / c.wave);
        ASSERT_GT(wave.rate, 0) << c.wave;
        const Fit fit = BestFit(heard, wave, c.from, c.to);
        EXPECT_GE(fit.seconds, c.due) << c.wave << " r " << fit.r;
        EXPECT_LE(fit.seconds, c.due + 2 * kFrame) << c.wave << " r " << fit.r;
        EXPECT_GT(fit.r, c.fits) << c.wave << " at " << fit.seconds;
    }
}

TEST_F(CutSceneRun, TheGuardsSubtitleShowsFromHalfASecond) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    const Text before = TextInLowerBar(Shot(kAt445)), shown = TextInLowerBar(Shot(kAt449));
    const int width = Shot(kAt449).width;
    EXPECT_EQ(before.count, 0);
    // ">C101": "Open the gate!", one short line in the middle.
    EXPECT_GT(shown.count, 20);
    EXPECT_NEAR((shown.left + shown.right) / 2, width / 2, width / 20) << shown.left << ".." << shown.right;
    EXPECT_GT(shown.right - shown.left, width / 16);
    EXPECT_LT(shown.right - shown.left, width / 3);
}

TEST_F(CutSceneRun, TheShotCharacterFallsOutOfHisPlace) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    // Standing on the guide's "a2" before the shot; 0.3 s and 0.9 s after
    // the kill lower, then gone below the picture's edge.
    const Bmp standingShot = Shot(kAt487);
    const Spot standing = TealSpot(standingShot), falling = TealSpot(Shot(kAt500)),
               fallen = TealSpot(Shot(kAt519));
    ASSERT_GT(standing.count, 40);
    const glm::vec2 a2 = screenprobe::OnScreen(CamView(487), standingShot, {580.0f, 100.0f, 660.0f});
    EXPECT_NEAR(standing.column, a2.x, standingShot.width / 16.0) << a2.x;
    EXPECT_TRUE(falling.count == 0 || falling.top > standing.top + 5) << standing.top << " " << falling.top;
    EXPECT_TRUE(fallen.count == 0 || fallen.top > std::max(falling.top, standing.top + 5))
        << standing.top << " " << fallen.top;
}

TEST_F(CutSceneRun, TheInnerGatesWingsStandOpenOnTheGuidesHinges) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    // Past 2.5 s the hinge sockets have turned a quarter: the wings, 100
    // long and 200 high on hinges at x 400 and 600, z 632, reach north
    // along the gap's sides, and where they stood closed the view goes on.
    // The wings are probed in their upper half: the shot character's fall
    // takes a random push and may leave his head and its blood before the
    // lower half of the right one.
    const Bmp open = Shot(kAt519);
    struct Probe {
        glm::vec3 at;
        bool metal;
    };
    for (const Probe& p :
         {Probe{{403, 175, 660}, true}, Probe{{403, 175, 700}, true}, Probe{{597, 175, 660}, true},
          Probe{{597, 175, 700}, true}, Probe{{455, 197, 640}, false}, Probe{{545, 197, 640}, false}}) {
        const glm::vec2 q = screenprobe::OnScreen(CamView(519), open, p.at);
        const int x = int(q.x), y = int(q.y);
        ASSERT_TRUE(x > 0 && y > 0 && x + 1 < open.width && y + 1 < open.height) << q.x << "," << q.y;
        EXPECT_EQ(Metal(open.At(x, y)), p.metal) << p.at.x << "," << p.at.y << "," << p.at.z << " at " << x
                                                 << "," << y << " " << std::hex << open.At(x, y);
    }
}

// What a phase's events print when their actor, socket, object or effect is
// missing.
TEST_F(CutSceneRun, NoEventOfTheSceneMissesWhatItNeeds) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    const std::string log = SwitchRun().Log();
    for (const char* line :
         {"Brak aktora", "Brak broni", "Nie czytam socketa strzalu", "Nie ma zabitego aktora",
          "Zabijany obiekt jest nieprawidlowy", "FX nie czyta socketa", "Nie ma FXCreate",
          "Socket voice failed", "No socket", "Failed to create voice", "No free voice",
          "missing from the text table", "Faza chce mesha", "Dla mesha", "do podpiecia",
          "Nie znaleziono aktora", "Nie odczytano socketu"})
        EXPECT_EQ(gamerun::Count(log, line), 0u) << line << "\n" << log;
}

class CutSceneSkipRun : public ::testing::Test {};

// The use key (E, 18) and the menu key (Escape, 1).
TEST_F(CutSceneSkipRun, OnlyAKeyPastFiveSecondsEndsTheScene) {
    for (const char* key : {"18", "1"}) {
        const gamerun::SharedRun run = KeyRun(key);
        ASSERT_TRUE(run.reached) << key << run.Log();
        const std::string log = run.Log();
        EXPECT_TRUE(gamerun::Before(log, "Mark_early", "level_01 after gate")) << key << log;
        EXPECT_TRUE(gamerun::Before(log, "level_01 after gate", "Mark_late")) << key << log;
        EXPECT_EQ(gamerun::Count(log, "level_01 after gate"), 1u) << key << log;
        fs::remove_all(run.dir);
    }
}

} // namespace

} // namespace cut_scene_run_test
