// The whole demo game in one run, under the label "chain": the real game
// headless from the bundled zt.cfg's start menu (drawn small and simply, as
// the stages are), its sound captured on the game's clock at 0.05 s a
// frame, the loading screens' wait kept, driven by the stages' own scripts
// one after another (each world's lines after its world line, its frames
// counted from that world's start, each world seeded as at its own start):
//   - new game at ">MS3" from the menu; the intro plays itself out;
//   - level_01 as the landing's stage plays it, level_02 as the harbour's
//     (with what the landing left the player, no weapon given), level_10
//     as the helipad's fight (no rounds given), its final cut, the outro
//     and the credits; the menu command opens the menu again.
// At each stage's landmark a screenshot shows what the game draws there,
// and the stage's landmark voice stands in the capture. The log tells of no
// missing part, and no sanitizer reports. Some 10 minutes of game time; its
// wall time and frame count go to the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/HarbourPlay.h"
#include "tests/integration/HelipadFight.h"
#include "tests/integration/IntroScenes.h"
#include "tests/integration/LandingRoad.h"
#include "tests/integration/LandmarkProbes.h"
#include "tests/integration/MissingParts.h"
#include "tests/integration/StagePlay.h"

namespace chain_test {

namespace {

namespace fs = std::filesystem;
namespace key = stageplay::key;
namespace fight = helipadfight;
using stageplay::kFrame;
using stageplay::Script;

// Main-loop frames of the start menu: its page faded in, then taking the mouse.
constexpr int kMenuPicture = 300, kMenuFrom = 362;
// The intro's mark on its scene clock, and a picture during scene 1's
// second line ("IT02", 7.5 s on).
constexpr const char* kIntroMark = "Chain_intro";
constexpr int kIntroPicture = introscenes::kSceneStart + 160;
// Level_01's pictures through the contact's talk (the player stands before
// him from about frame 274 on, the talk is over by about 620).
constexpr int kTalkFrom = 300, kTalkTo = 640, kTalkStep = 20;
// The harbour's and the helipad's loading screens while their briefings'
// lines show: the harbour's (some 18 s) in main-loop frames from its start,
// before its late release; the helipad's three short lines (over by about
// level frame 110) in level frames.
constexpr int kHarbourBriefingPicture = 150, kHelipadBriefingPicture = 50;
// The menu the credits' command opens, after it has faded in: main-loop
// frames from the helipad's start.
constexpr int kEndMenuPicture = fight::kMenuKey + 200;
constexpr const char* kMenuOpened = "Odpalam menu";

enum class Stage { StartMenu, Intro, Talk, HarbourBriefing, HelipadBriefing, Finale, EndMenu };

struct Picture {
    Stage stage;
    int frame; // the level's (the menus' and the harbour's briefing: the main loop's)
};

// The road's script, and the pictures it takes in their order.
struct Road {
    std::string script;
    std::vector<Picture> pictures;
};

Road Chain() {
    Road r;
    const auto picture = [&](Script& s, Stage stage, int frame) {
        s.At(frame).Picture();
        r.pictures.push_back({stage, frame});
    };
    r.script = "@" + std::to_string(kMenuPicture) + " key 66 down\n@" + std::to_string(kMenuPicture + 1) +
               " key 66 up\n";
    r.pictures.push_back({Stage::StartMenu, kMenuPicture});
    r.script += stageplay::NewGameAtNormal(kMenuFrom);

    Script intro(introscenes::kSceneStart);
    intro.OfWorld(introscenes::kWorld);
    intro.Mark(kIntroMark);
    picture(intro, Stage::Intro, kIntroPicture);
    r.script += intro.Text();

    Script landing = landingroad::Play();
    landing.OfWorld(landingroad::kWorld);
    for (int f = kTalkFrom; f < kTalkTo; f += kTalkStep)
        picture(landing, Stage::Talk, f);
    r.script += landing.Text();

    Script harbour = harbourplay::Harbour(stageplay::kNormal, false);
    harbour.OfWorld(harbourplay::kWorld).LiftOnEntry(key::W);
    harbour.PictureWhileLoading(kHarbourBriefingPicture);
    r.pictures.push_back({Stage::HarbourBriefing, kHarbourBriefingPicture});
    r.script += harbour.Text();

    Script helipad(0);
    helipad.OfWorld(fight::kWorld).LiftOnEntry(key::W);
    fight::Arm(helipad, false);
    fight::Fight(helipad, stageplay::kNormal);
    // Any key's release ends a loading screen: the picture key's alone would
    // start the level 150 frames early, its world running under the screen
    // (the helicopter's downwash shaking the view, drawing random numbers
    // the fight's start then lacks). The loading key goes down first and
    // comes up on the level's hold, as it does without the picture.
    helipad.At(kHelipadBriefingPicture - 1).Down(key::Space);
    picture(helipad, Stage::HelipadBriefing, kHelipadBriefingPicture);
    for (int f : fight::Pictures())
        picture(helipad, Stage::Finale, f);
    helipad.At(fight::kMenuKey).Tap(1);
    r.script += helipad.Text() + "+" + std::to_string(kEndMenuPicture) + " key 66 down\n+" +
                std::to_string(kEndMenuPicture + 1) + " key 66 up\n";
    r.pictures.push_back({Stage::EndMenu, kEndMenuPicture});
    return r;
}

const Road& TheRoad() {
    static const Road road = Chain();
    return road;
}

// The sanitizers' reports, if any, go to files beside the log.
std::string SanitizerOptions(const char* name, const fs::path& dir) {
    const char* given = std::getenv(name);
    return std::string(given ? given : "") + (given && *given ? ":" : "") +
           "log_path=" + (dir / "sanitizer").string();
}

const stageplay::StageRun& TheChain() {
    static const stageplay::StageRun run = [] {
        stageplay::StageRun r;
        const double cpu = stageplay::ChildrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const size_t lastPicture = TheRoad().pictures.size() - 1;
        char last[32];
        std::snprintf(last, sizeof last, "zt_screen%04u.bmp", unsigned(lastPicture));
        fs::path runDir; // the run's own until RunShared hands it back
        r.run = gamerun::RunShared(
            "zt_chain_", "Chain",
            [&](const fs::path& dir) {
                runDir = dir;
                // The bundled zt.cfg (the start menu), drawn small and simply;
                // the characters' lines (phases, deaths) logged.
                std::ofstream(dir / "zt.cfg", std::ios::app)
                    << "\r\nscreenwidth 320\r\nscreenheight 240\r\nSimpleRender 1\r\nDrawShadows 0\r\n"
                       "DrawPostprocess 0\r\nBackupConsole 0\r\nDebug 1\r\n";
                std::ofstream(dir / "script.txt") << TheRoad().script;
                return gamerun::CaptureEnvironment(
                    dir, dir / "capture.wav",
                    {{"ZT_FRAME_TIME", "0.05"},
                     {"ZT_SAME_SEEDS", "1"},
                     {"ZT_LOADING_WAIT", "1"},
                     {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()},
                     {"ASAN_OPTIONS", SanitizerOptions("ASAN_OPTIONS", dir)},
                     {"UBSAN_OPTIONS", SanitizerOptions("UBSAN_OPTIONS", dir)}});
            },
            [&](const std::string& log) {
                return log.find(kMenuOpened) != std::string::npos && ScreenshotWhole(runDir / last, 320, 240);
            },
            1700);
        r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.cpuSeconds = stageplay::ChildrenCpuSeconds() - cpu;
        r.frames = size_t(double(gamerun::CapturedFrames(r.Capture())) / 44100.0 / kFrame + 0.5);
        std::printf("Chain: %.1f s wall, %.1f CPU s, %zu frames\n", r.wallSeconds, r.cpuSeconds, r.frames);
        return r;
    }();
    return run;
}

class Chain : public stageplay::SharedStage<TheChain> {
  protected:
    // The level frame in whose course the log's first line holding `text`
    // after `from` was printed, from where the line `mark` of level frame
    // `markFrame` stands on the main loop's count.
    static int LevelFrameOf(const std::string& text, const std::string& mark, int markFrame) {
        const int at = TheChain().FrameOf(text), m = TheChain().FrameOf(mark);
        return at < 0 || m < 0 ? -1 : at - m + markFrame;
    }
    static Bmp PictureNumber(size_t n) {
        Bmp b;
        EXPECT_TRUE(ReadScreenshot(TheChain().run.dir, int(n), &b)) << "picture " << n;
        return b;
    }
    // The first picture of `stage` taken at or after level frame `frame`.
    static Bmp PictureAt(Stage stage, int frame, int* taken = nullptr) {
        const std::vector<Picture>& at = TheRoad().pictures;
        for (size_t n = 0; n < at.size(); ++n)
            if (at[n].stage == stage && at[n].frame >= frame) {
                if (taken) *taken = at[n].frame;
                return PictureNumber(n);
            }
        ADD_FAILURE() << "no picture after frame " << frame;
        return {};
    }
    // Where the log's first line holding `text` stands in the capture, in
    // seconds; -1 when nowhere.
    static double SecondsOf(const std::string& text) {
        const std::string log = TheChain().Log();
        const size_t at = gamerun::CaptureMarks(TheChain().Capture()).FrameOf(log, log.find(text));
        return at == gamerun::CaptureMarks::kNever ? -1.0 : double(at) / 44100.0;
    }
};
GAMERUN_SHARED_SUITE(Chain);

// ---- The road ----------------------------------------------------------------------------------

// Each stage's landmarks in turn, each stage after the one before, from the
// new game to the menu again; the cursor found every entry.
TEST_F(Chain, EveryStagesLandmarksComeInTurnFromTheNewGameToTheMenu) {
    const std::string log = TheChain().Log();
    std::vector<std::string> marks = {"Intro.OnEnterWorld", kIntroMark};
    marks.insert(marks.end(), landingroad::kLandmarks.begin(), landingroad::kLandmarks.end() - 1);
    marks.insert(marks.end(), harbourplay::Landmarks().begin(), harbourplay::Landmarks().end());
    marks.insert(marks.end(), {"level_10 lamp lit", "level_10 fight", "level_10_pad_checkpoint checkpoint",
                               "generalspawn umiera!", "level_10 tp_hero", "level_10 finale done",
                               "level_10 credits", kMenuOpened});
    EXPECT_TRUE(stageplay::InOrder(log, marks)) << log;
    EXPECT_EQ(log.find("not reached"), std::string::npos) << log;
    // The player's death has a line of its own ("Debug 1" names each
    // object's death too, as the harbour's tanks').
    EXPECT_EQ(gamerun::Count(log, "\nHandleDeath\n"), 0u) << log;
    EXPECT_EQ(gamerun::Count(log, kMenuOpened), 1u) << log;
}

TEST_F(Chain, NoLineTellsOfAMissingPartAndNoSanitizerReports) {
    EXPECT_EQ(gamerun::MissingPartsIn(TheChain().run.dir), std::vector<std::string>{});
    for (const auto& entry : fs::directory_iterator(TheChain().run.dir))
        EXPECT_NE(entry.path().filename().string().rfind("sanitizer", 0), 0u)
            << entry.path() << ":\n"
            << gamerun::ReadFile(entry.path());
    EXPECT_EQ(TheChain().run.exitCode, 0) << "the game ended by SIGTERM reports nothing on its way out";
}

// ---- The pictures at the landmarks --------------------------------------------------------------

// The start menu and the menu the credits open: the page's title in the
// label colour.
TEST_F(Chain, BothMenusShowTheirTitle) {
    for (const Stage stage : {Stage::StartMenu, Stage::EndMenu}) {
        const Bmp b = PictureAt(stage, 0);
        ASSERT_EQ(b.width, 320);
        EXPECT_GT(landmarks::MenuTitlePixels(b), 4) << (stage == Stage::StartMenu ? "start" : "end");
    }
}

// The intro's first scene opens on the dark, its lines subtitled under it
// (the picture is taken while "IT02" is spoken).
TEST_F(Chain, TheIntroSpeaksOverTheDarkWithItsSubtitles) {
    const Bmp b = PictureAt(Stage::Intro, 0);
    ASSERT_EQ(b.width, 320);
    EXPECT_GT(landmarks::SubtitlePixels(b), 60);
    Bmp top = b;
    top.px.resize(size_t(b.width) * size_t(b.height / 2));
    EXPECT_LT(landmarks::Brightness(top), 4.0);
}

// The contact's talk: his lines' subtitles under the view while he speaks.
TEST_F(Chain, TheContactsTalkShowsItsSubtitles) {
    const int speaks = LevelFrameOf("level_01 contact speaks", "Stage_contact", landingroad::kMoves);
    const int done = LevelFrameOf("level_01 contact done", "Stage_contact", landingroad::kMoves);
    ASSERT_GT(speaks, 0);
    ASSERT_LT(speaks + kTalkStep, done);
    int shown = 0;
    for (size_t n = 0; n < TheRoad().pictures.size(); ++n) {
        const Picture& p = TheRoad().pictures[n];
        if (p.stage == Stage::Talk && p.frame > speaks && p.frame < done)
            shown += landmarks::SubtitlePixels(PictureNumber(n)) > 60;
    }
    EXPECT_GT(shown, 0) << "from frame " << speaks << " to " << done;
}

// The harbour's and the helipad's loading screens: their briefing lines at
// the top in the screen's text colour.
TEST_F(Chain, TheLoadingScreensShowTheirBriefings) {
    for (const Stage stage : {Stage::HarbourBriefing, Stage::HelipadBriefing}) {
        const Bmp b = PictureAt(stage, 0);
        EXPECT_GT(landmarks::BriefingPixels(b), 20)
            << (stage == Stage::HarbourBriefing ? "level_02" : "level_10");
    }
}

// The general's death: lit before it, black a second after (the final
// cut's fade); the outro over the empty pad; the credits' roll over the
// world darkened by half.
TEST_F(Chain, TheFinaleFadesTheOutroShowsTheEmptyPadAndTheCreditsRoll) {
    const int quiet = fight::kQuietFrame;
    const std::string mark = "Action level_10_quiet";
    const int death = LevelFrameOf("generalspawn umiera!", mark, quiet);
    ASSERT_GE(death - 2, fight::kDenseFrom);
    ASSERT_LT(death + 24, fight::kDenseTo);
    int taken = 0;
    EXPECT_GT(landmarks::Brightness(PictureAt(Stage::Finale, death - 2, &taken)), 40.0) << "frame " << taken;
    EXPECT_LT(landmarks::Brightness(PictureAt(Stage::Finale, death + 21, &taken)), 2.0) << "frame " << taken;
    const int outro = LevelFrameOf("level_10 finale done", mark, quiet);
    const Bmp pad = PictureAt(Stage::Finale, outro + 60, &taken);
    EXPECT_LT(landmarks::OliveInTheSky(pad), 5) << "frame " << taken;
    EXPECT_GT(landmarks::Brightness(pad), 40.0) << "frame " << taken;
    const int credits = LevelFrameOf("level_10 credits", mark, quiet);
    ASSERT_LT(credits + 200, fight::kSparseTo);
    const Bmp roll = PictureAt(Stage::Finale, credits + 200, &taken);
    EXPECT_GT(landmarks::RollPixels(roll), 30) << "frame " << taken;
    EXPECT_GT(landmarks::BesideTheRoll(roll), 20.0) << "frame " << taken;
    EXPECT_LT(landmarks::BesideTheRoll(roll), 140.0) << "frame " << taken;
}

// ---- The voices at the landmarks ----------------------------------------------------------------

// The intro's first scene: its lines on the scene's clock.
TEST_F(Chain, TheIntrosFirstSceneIsHeardOnItsClock) {
    const double mark = SecondsOf(kIntroMark);
    ASSERT_GT(mark, 0);
    const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(TheChain().Capture());
    const std::vector<double> heard =
        envelope::Envelope(sound, size_t(mark * sound.rate), introscenes::kScene1[7].after + 8.0);
    for (const introscenes::Line& line : introscenes::kScene1) {
        const audiotest::WaveOutput voice = audiotest::ReadWaveOutput(
            TheChain().run.dir / "voices" / "Dialogues" / (std::string(line.key) + ".wav"));
        const envelope::Fit fit = envelope::BestFit(heard, voice, line.after - 1.0, line.after + 1.0);
        EXPECT_GT(fit.r, 0.8) << line.key << " at " << fit.seconds;
        EXPECT_NEAR(fit.seconds, line.after, kFrame + 1.0 / envelope::kBlocksPerSecond) << line.key;
    }
}

// Level_01's talk, level_02's and level_10's briefings, each line after the
// one before, between the marks that bound them.
TEST_F(Chain, EachLevelsLandmarkVoicesAreHeardInTurn) {
    const fs::path& dir = TheChain().run.dir;
    const struct {
        const char* from;
        double before; // seconds heard before the first mark
        const char* to;
        std::vector<fs::path> voices;
    } kHeard[] = {
        {"level_01 contact speaks", 2.0, "level_01 contact done", landingroad::TalkVoices(dir)},
        {"Starting world worlds\\level_02.w", 0.0, "level_02 lamp lit", harbourplay::BriefingVoices(dir)},
        {"Starting world worlds\\level_10.w", 0.0, "level_10 lamp lit",
         stageplay::Voices(dir, "L10T%02d", 18, 20)},
    };
    for (const auto& h : kHeard) {
        SCOPED_TRACE(h.to);
        const double from = SecondsOf(h.from), to = SecondsOf(h.to);
        ASSERT_GT(from, 0) << h.from;
        ASSERT_GT(to, from) << h.to;
        stageplay::ExpectHeardInTurn(TheChain().Capture(), h.voices, from - h.before, to);
    }
}

// The outro's two voices on time after the final cut's closing actions.
TEST_F(Chain, TheOutrosVoicesAreHeardOnTime) {
    const double start = SecondsOf("level_10 finale done");
    ASSERT_GT(start, 0);
    const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(TheChain().Capture());
    const std::vector<double> heard = envelope::Envelope(sound, size_t(start * sound.rate), 9.0);
    for (const auto& [name, due] : {std::pair{"C1001", 0.5}, std::pair{"C1002", 4.5}}) {
        const audiotest::WaveOutput wave = audiotest::ReadWaveOutput(
            TheChain().run.dir / "voices" / "Dialogues" / (std::string(name) + ".wav"));
        ASSERT_GT(wave.rate, 0) << name;
        const envelope::Fit fit = envelope::BestFit(heard, wave, due - 0.3, due + 0.5);
        EXPECT_GE(fit.seconds, due - kFrame) << name << " r " << fit.r;
        EXPECT_LE(fit.seconds, due + 3 * kFrame) << name << " r " << fit.r;
        EXPECT_GT(fit.r, 0.7) << name << " at " << fit.seconds;
    }
}

} // namespace

} // namespace chain_test
