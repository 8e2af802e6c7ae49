// The real game headless on level_01 at 320 x 240 on fast 0.05 s frames, its
// sound captured on the game's clock (OpenAL's wave back-end), through the
// level's talks (the level's dialogue and hero-dialogue scripts):
//   - the level's start runs "level_start", and the hero's two lines of
//     "h_landing" are heard one after the other, centred;
//   - the hut's zone starts "contact_talk" between the contact and the hero's
//     double: its six voices are heard in file order, each once the one
//     before has ended (found in the capture by their envelopes); while the
//     contact speaks a bubble stands over his head, while the double speaks
//     there is none;
//   - at its end the contact walks off towards the gate and the task panel
//     opens with ">L1O2";
//   - "SaveGame" in the third line and "LoadGame" of it: the save names the
//     talk and its two actors. The load waits for the player's fire, the
//     world held and silent, where "h_landing" would be heard again if its
//     once-only "level_start" ran again; once released, the talk's first
//     line is heard again.
// Debug 1 from before the talk logs each line's start ("Linia: KEY"), the
// marks in the capture where each voice starts.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/SaveFiles.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace dialogue_run_test {

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kFrame = 0.05;

// Level frames. "level_start" runs at 201. F8 (66) takes a picture. The
// contact's view, 200 south of him, lies within the 320 in which the hut's
// zone fires: it starts the talk (and the level script's "meet" turns the
// contact to the player). The voices last 4.0, 2.7, 4.0, 0.7, 3.1 and 1.9 s:
// the first runs over about frames 291..371, the second to 426, the third
// to 506, the fifth over 521..583, and the talk ends near 622. The level's
// first task panel is gone by 560. The load comes well after the end; the
// action music is held off.
constexpr const char* kScript = "100 console Action level_01_quiet\n"
                                "285 console Debug 1\n"
                                "290 console Teleport contact_view\n"
                                "320 key 66 down\n321 key 66 up\n"
                                "400 key 66 down\n401 key 66 up\n"
                                "470 console SaveGame third\n"
                                "560 key 66 down\n561 key 66 up\n"
                                "680 key 66 down\n681 key 66 up\n"
                                "740 key 66 down\n741 key 66 up\n"
                                "742 console SaveGame after\n"
                                "@800 console LoadGame third\n"
                                "@915 button 0 down\n@916 button 0 up\n";
enum Shot { kContactSpeaks, kDoubleSpeaks, kFifthLine, kTalkOver, kWalkedOff };

// The load (by main-loop frames: it sends the level frame back to 99) at
// about level frame 800; the wait for the player's fire takes it from level
// frame 203 on, and the fire comes some ten frames later. The capture runs
// on past the talk's first two lines after it.
constexpr double kAfterLoadSeconds = 8.0;

constexpr const char* kContactLines[] = {"L1D01", "L1D02", "L1D03", "L1D04", "L1D05", "L1D06"};
constexpr const char* kHeroLines[] = {"L1H01", "L1H02"};

// tools/gen_levels.py: the contact, and his view 200 south looking north;
// the manikin's head node stands 160 over its feet, the bubble's point 8
// over that.
constexpr glm::vec3 kContactView{-330.0f, 82.0f, -260.0f};
constexpr glm::vec3 kContactHead{-330.0f, 168.0f, -60.0f};
constexpr float kFov = 1.1f * 0.7853982f;
constexpr uint32_t kHudText = 0x9AEAFB;

fs::path Capture(const fs::path& dir) {
    return dir / "out.wav";
}

// Where the log says the loaded talk's first line started: the load starts
// the talk, and the game's first frames after the wait speak its line.
size_t LoadedFirstLine(const std::string& log) {
    const size_t load = log.find("LoadGame third\n"), line = log.rfind("Linia: L1D01\n");
    return load == std::string::npos || line == std::string::npos || line < load ? std::string::npos : line;
}

// Whether the capture holds kAfterLoadSeconds of sound past the loaded
// talk's first line.
bool HeardPastTheLoad(const fs::path& dir, const std::string& log) {
    const size_t at = LoadedFirstLine(log);
    if (at == std::string::npos) return false;
    const size_t frame = gamerun::CaptureMarks(Capture(dir)).FrameOf(log, at);
    return frame != gamerun::CaptureMarks::kNever &&
           gamerun::CapturedFrames(Capture(dir)) >= frame + size_t(kAfterLoadSeconds * kRate) + kRate;
}

const gamerun::SharedRun& TalkRun() {
    static fs::path dir_;
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_dialogue_run_", "DialogueRun",
        [](const fs::path& dir) {
            dir_ = dir;
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows 0\n"
                   "DrawPostprocess 0\nrunworld worlds\\level_01.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::CaptureEnvironment(
                dir, Capture(dir),
                {{"ZT_FRAME_TIME", "0.05"}, {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        },
        [](const std::string& log) { return HeardPastTheLoad(dir_, log); }, 400);
    return run;
}

class DialogueRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        gamerun::RemoveRunDirectory(TalkRun().dir, suite && suite->Failed());
    }
    void SetUp() override { ASSERT_TRUE(TalkRun().reached) << TalkRun().Log(); }

    static const audiotest::WaveOutput& Sound() {
        static const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(Capture(TalkRun().dir));
        return sound;
    }
    static audiotest::WaveOutput Wave(const std::string& file) {
        return audiotest::ReadWaveOutput(TalkRun().dir / file);
    }
    // The capture frame of the log's line holding `text`, its first after `from`.
    static size_t MarkOf(const std::string& text, size_t from = 0) {
        const std::string log = TalkRun().Log();
        return gamerun::CaptureMarks(Capture(TalkRun().dir)).FrameOf(log, log.find(text, from));
    }
    // Where `wave` fits best in the capture between `from` and `to` seconds
    // past the capture frame `start`.
    static envelope::Fit Find(const audiotest::WaveOutput& wave, size_t start, double from, double to) {
        const std::vector<double> heard =
            envelope::Envelope(Sound(), start, to + envelope::Seconds(wave) + 0.5);
        return envelope::BestFit(heard, wave, from, to);
    }
    static Bmp Picture(int n) {
        Bmp b;
        EXPECT_TRUE(ReadScreenshot(TalkRun().dir, n, &b)) << "screenshot " << n;
        return b;
    }
};
GAMERUN_SHARED_SUITE(DialogueRun);

// ---- The hero's words at the level's start -----------------------------------------------

TEST_F(DialogueRun, TheHerosTwoLinesAreHeardCentredOneAfterTheOther) {
    const size_t start = MarkOf("level_01 lamp lit");
    ASSERT_NE(start, gamerun::CaptureMarks::kNever) << TalkRun().Log();
    double after = 0; // seconds past the start where the next line may begin
    for (const char* key : kHeroLines) {
        SCOPED_TRACE(key);
        const audiotest::WaveOutput wave = Wave(std::string("voices/Hero/") + key + ".wav");
        ASSERT_GT(wave.rate, 0);
        const envelope::Fit fit = Find(wave, start, after, after + 1.0);
        // The level's first task is announced by its chime over them.
        EXPECT_GT(fit.r, 0.6) << "at " << fit.seconds;
        EXPECT_GE(fit.seconds, after);
        EXPECT_LE(fit.seconds, after + 3 * kFrame) << "the next line follows at once";
        // Unpositioned: as loud on the left as on the right.
        const size_t from = start + size_t(fit.seconds * kRate),
                     frames = size_t(envelope::Seconds(wave) * kRate);
        double left = 0, right = 0;
        for (size_t f = from; f < from + frames && 2 * f + 1 < Sound().samples.size(); ++f) {
            left += std::abs(double(Sound().samples[2 * f]));
            right += std::abs(double(Sound().samples[2 * f + 1]));
        }
        ASSERT_GT(left + right, 0.0);
        EXPECT_NEAR(left / (left + right), 0.5, 0.02);
        after = fit.seconds + envelope::Seconds(wave);
    }
}

// ---- The contact's talk ------------------------------------------------------------------

TEST_F(DialogueRun, TheTalksSixVoicesAreHeardInOrderEachAfterTheOneBefore) {
    size_t at = 0;
    size_t previousEnd = 0; // the capture frame where the voice before ended
    for (const char* key : kContactLines) {
        SCOPED_TRACE(key);
        const std::string line = std::string("Linia: ") + key + "\n";
        at = TalkRun().Log().find(line, at);
        ASSERT_NE(at, std::string::npos) << TalkRun().Log();
        const size_t mark = MarkOf(line, at);
        ASSERT_NE(mark, gamerun::CaptureMarks::kNever);
        const audiotest::WaveOutput wave = Wave(std::string("voices/Dialogues/") + key + ".wav");
        ASSERT_GT(wave.rate, 0);
        // The voice starts in the frame its line is logged in.
        const envelope::Fit fit = Find(wave, mark, 0.0, 2 * kFrame);
        EXPECT_GT(fit.r, 0.8) << "at " << fit.seconds;
        const size_t heard = mark + size_t(fit.seconds * kRate);
        if (previousEnd) {
            EXPECT_GE(heard, previousEnd) << "the voice before had not ended";
            EXPECT_LE(heard, previousEnd + size_t(3 * kFrame * kRate))
                << "the next line waits for no more than the frame its voice ended in";
        }
        previousEnd = heard + size_t(envelope::Seconds(wave) * kRate);
    }
}

TEST_F(DialogueRun, ABubbleStandsOverTheContactsHeadWhileHeSpeaksOnly) {
    const Bmp speaks = Picture(kContactSpeaks), other = Picture(kDoubleSpeaks);
    ASSERT_GT(speaks.width, 0);
    const float sx = float(speaks.width) / 1024, sy = float(speaks.height) / 768;
    const screenprobe::View view{kContactView, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};
    const glm::vec2 head = screenprobe::OnScreen(view, speaks, kContactHead);
    // The bubble's lines stand over the head's point, in white.
    const int x0 = int(head.x - 300 * sx), x1 = int(head.x + 300 * sx);
    const int y0 = int(head.y - 60 * sy), y1 = int(head.y) + 2;
    const auto white = [](uint32_t p) {
        return (p >> 16 & 0xFF) > 230 && (p >> 8 & 0xFF) > 230 && (p & 0xFF) > 230;
    };
    const auto count = [&](const Bmp& b) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(b.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(b.width, x1); ++x)
                n += white(b.At(x, y));
        return n;
    };
    EXPECT_GT(count(speaks), 10) << head.x << "," << head.y;
    EXPECT_EQ(count(other), 0) << "the hero's double speaks without a bubble";
}

TEST_F(DialogueRun, AtTheEndTheContactWalksOffAndTheTaskPanelShowsTheNextTask) {
    const std::string log = TalkRun().Log();
    EXPECT_TRUE(gamerun::Before(log, "Linia: L1D06", "level_01 contact done")) << log;
    EXPECT_EQ(gamerun::Count(log, "level_01 contact done"), 1u) << log;
    // The save after the end: the contact's phase is his end phase, the task
    // the text of ">L1O2" with its panel shown.
    savefiles::Parts parts;
    const std::string bytes = TalkRun().Read("save/after.sav");
    ASSERT_TRUE(savefiles::Split(savefiles::Bytes(bytes.begin(), bytes.end()), &parts)) << log;
    const savefiles::Bytes& characters = parts.blocks[savefiles::kCharacterBlock];
    EXPECT_NE(std::string(characters.begin(), characters.end()).find("kontakt_idzie"), std::string::npos);
    const savefiles::Bytes& task = parts.blocks[savefiles::kObjectiveBlock];
    const std::string text = "Get into the compound behind the gate.";
    EXPECT_EQ(savefiles::TextAt(task, 0, text.size() + 1), text + "\n");
    // In the picture: the panel's light border along its left edge.
    const Bmp over = Picture(kTalkOver), fifth = Picture(kFifthLine), speaks = Picture(kContactSpeaks),
              gone = Picture(kWalkedOff);
    ASSERT_GT(over.width, 0);
    const float sx = float(over.width) / 1024, sy = float(over.height) / 768;
    const auto hudText = [](uint32_t p) {
        for (int shift : {16, 8, 0})
            if (std::abs(int(p >> shift & 0xFF) - int(kHudText >> shift & 0xFF)) > 16) return false;
        return true;
    };
    EXPECT_TRUE(hudText(over.At(int(32 * sx) + 1, int(240 * sy))));
    EXPECT_FALSE(hudText(fifth.At(int(32 * sx) + 1, int(240 * sy))));
    // Where he stood, under his head's point, the view is no longer his.
    const screenprobe::View view{kContactView, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};
    const glm::vec2 body = screenprobe::OnScreen(view, speaks, {-330.0f, 100.0f, -60.0f});
    int changed = 0, all = 0;
    for (int y = int(body.y) - 4; y <= int(body.y) + 4; ++y)
        for (int x = int(body.x) - 2; x <= int(body.x) + 2; ++x, ++all) {
            const uint32_t a = speaks.At(x, y), b = gone.At(x, y);
            int d = 0;
            for (int shift : {16, 8, 0})
                d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
            changed += d > 24;
        }
    EXPECT_GT(changed, all / 2) << body.x << "," << body.y;
}

// ---- Saved in the third line, loaded --------------------------------------------------------

TEST_F(DialogueRun, TheSaveInTheThirdLineNamesTheTalkAndItsActors) {
    savefiles::Parts parts;
    const std::string bytes = TalkRun().Read("save/third.sav");
    ASSERT_TRUE(savefiles::Split(savefiles::Bytes(bytes.begin(), bytes.end()), &parts)) << TalkRun().Log();
    EXPECT_TRUE(gamerun::Before(TalkRun().Log(), "Linia: L1D03", "SaveGame third"));
    EXPECT_TRUE(gamerun::Before(TalkRun().Log(), "SaveGame third", "Linia: L1D04"));
    savefiles::Bytes want = {1};
    const auto name = [&want](const std::string& s) {
        for (int i = 0; i < 4; ++i)
            want.push_back(uint8_t(s.size() >> (8 * i)));
        want.insert(want.end(), s.begin(), s.end());
    };
    name("contact_talk");
    want.push_back(1);
    name("kontakt");
    want.push_back(1);
    name("fake_hero");
    want.insert(want.end(), {0, 0});             // no third actor, no object
    want.insert(want.end(), {0, 0, 0, 0, 0, 0}); // slots 1..5, no hero dialogue
    EXPECT_EQ(parts.blocks[savefiles::kDialogueBlock], want);
}

TEST_F(DialogueRun, TheLoadStartsTheTalkAgainAtItsFirstLineAndNotTheHerosWords) {
    const std::string log = TalkRun().Log();
    const size_t load = log.find("LoadGame third\n"), line = LoadedFirstLine(log);
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find("Linia: ", load), log.find("Linia: L1D01\n", load))
        << "the first line first, not the third";
    // "level_start" runs once: its has-run byte came back with the load.
    EXPECT_EQ(gamerun::Count(log, "level_01 lamp lit"), 1u) << log;

    // Heard: the first line, where the log has it after the wait.
    const size_t mark = MarkOf("Linia: L1D01\n", line);
    ASSERT_NE(mark, gamerun::CaptureMarks::kNever);
    const audiotest::WaveOutput first = Wave("voices/Dialogues/L1D01.wav");
    ASSERT_GT(first.rate, 0);
    const envelope::Fit fit = Find(first, mark, 0.0, 2 * kFrame);
    EXPECT_GT(fit.r, 0.8) << "at " << fit.seconds;
    // Not heard: anything while the load waited, when "level_start" would
    // have run again at level frame 201 and "h_landing" spoken over it.
    const size_t loaded = MarkOf("LoadGame third\n");
    ASSERT_LT(loaded + kRate, mark) << "the wait lasts some seconds";
    double level = 0;
    for (size_t f = loaded; f < mark && 2 * f + 1 < Sound().samples.size(); ++f)
        level += std::abs(double(Sound().samples[2 * f])) + std::abs(double(Sound().samples[2 * f + 1]));
    EXPECT_LT(level / double(mark - loaded), 1.0) << "silent while the load waits";
}

} // namespace

} // namespace dialogue_run_test
