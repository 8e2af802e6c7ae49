// The real game headless from the start menu (the bundled zt.cfg's
// StartMenu 1), at 320 x 240 on a fixed clock, driven by "cursor" lines:
//   - the start menu opens at level frame 202: a screenshot shows the
//     background (as its picture, read from the file, gives it) and the
//     title's text;
//   - New game, then the second difficulty: the intro world opens, all
//     black before its level frame 250, then black but for the caption
//     ">IS00" typing low on the left; the console's "Intro 3" plays scene
//     3: its narration "it20" a second in, the hero dialogue "i_start" four
//     seconds later, then level_01 with its briefing (whose first line is
//     "it20" again); the option FOV the run's zt.cfg set stands in
//     level_01, whatever fields of view the intro used; no object, file or
//     animation of the intro is missing;
//   - in the yard the menu command opens the pause menu over the world,
//     which stands still while it is open: the pictures just before and
//     just after it match;
//   - the music-volume slider dragged to its middle is in save\keys.cfg
//     once the menu closes;
//   - the forward row's second key captured as H: save\keys.cfg holds it,
//     and H leaves the binding it had;
//   - the quit page's yes ends the process with exit code 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"
#include "tests/support/PictureRange.h"

namespace menu_run_test {

namespace {

namespace fs = std::filesystem;

// Entries by their hover boxes (virtual 1024 x 768 points). The main page's
// rows stand 36 apart from 230 at x 120; a click is a press, a small move
// (a frame at least) and the release.
std::string Click(const char* frame, int x, int y) {
    const std::string f = frame;
    return f + " cursor " + std::to_string(x) + " " + std::to_string(y) + "\n" + f + " button 0 down\n" + f +
           " cursor " + std::to_string(x + 2) + " " + std::to_string(y) + "\n" + f + " button 0 up\n";
}

std::string Script() {
    // The start menu's page shows once its decoration has settled (about
    // two seconds after it opened) and its entries have faded in.
    std::string s = "@360 key 66 down\n@361 key 66 up\n";
    s += Click("@362", 180, 240); // New game
    s += Click("@370", 440, 276); // the second difficulty
    // The intro: black just before level frame 250, the caption typing
    // 1.6 s into scene 1; then scene 3 and its end, level_01.
    s += "0 world worlds\\intro.w\n"
         "248 key 66 down\n249 key 66 up\n"
         "330 key 66 down\n331 key 66 up\n"
         "332 console Intro 3\n";
    s += "0 world worlds\\level_01.w\n"
         "258 key 66 down\n259 key 66 up\n259 console FOV\n"
         // The menu command; the cursor line waits for the menu to show.
         "260 key 1 down\n260 cursor 500 300\n260 key 1 up\n"
         "260 key 66 down\n260 cursor 502 300\n260 key 66 up\n";
    s += Click("260", 180, 312); // audio options
    s += "260 cursor 488 456\n260 button 0 down\n260 cursor 490 456\n260 cursor 488 456\n260 button 0 up\n";
    s += Click("260", 200, 590); // back
    s += Click("260", 180, 492); // back to the game
    s += "262 key 66 down\n263 key 66 up\n";
    s += "300 key 1 down\n300 cursor 180 384\n300 key 1 up\n"; // the menu again, controls
    s += Click("300", 180, 384);
    s += Click("300", 800, 133); // the forward row's second key
    s += "300 key 35 down\n300 cursor 800 133\n300 key 35 up\n";
    s += Click("300", 400, 572); // OK
    s += Click("300", 180, 456); // quit
    s += Click("300", 512, 390); // yes
    return s;
}

// Points of the start menu where only its background, misc\menu\menu.bmp
// (tools/gen_menu.py), shows: the sky right of the entries' panel and the
// ground below the horizon, clear of the strips, the disc, the scrolling
// texts and the cursor (virtual 1024 x 768 units).
struct Probe {
    int x, y;
};
constexpr Probe kProbes[] = {{950, 250}, {640, 380}, {700, 560}, {960, 600}};

bool Near(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > by) return false;
    return true;
}

uint32_t AtVirtual(const Bmp& b, int x, int y) {
    return b.At(x * b.width / 1024, y * b.height / 768);
}

// Each probe shows the background as scaled to the screen.
void ExpectProbes(const fs::path& data, const Bmp& b, const char* what) {
    const image::Image background = support::ReadPicture(data / "misc" / "menu" / "menu.bmp");
    ASSERT_FALSE(background.Empty());
    for (const Probe& p : kProbes) {
        const uint32_t x = uint32_t(p.x * b.width / 1024), y = uint32_t(p.y * b.height / 768);
        const support::ColourRange r =
            support::ScaledPixel(background, uint32_t(b.width), uint32_t(b.height), x, y);
        EXPECT_TRUE(r.Holds(b.At(int(x), int(y)), 4))
            << what << ": probe at " << p.x << "," << p.y << " is " << support::Channels(b.At(int(x), int(y)))
            << ", not in " << r;
    }
}

float F32At(const std::string& b, size_t at) {
    return support::ValueAt<float>(b, at);
}
uint32_t U32At(const std::string& b, size_t at) {
    return support::ValueAt<uint32_t>(b, at);
}

class MenuRun : public gamerun::ListeningRun {
  protected:
    MenuRun() : ListeningRun("zt_menu_run_") {}

    // Where the voice fits best in the capture between `from` and `to`
    // seconds after the log line `mark` (the voice found in one of the
    // folders).
    envelope::Fit Heard(const audiotest::WaveOutput& out, const std::string& mark, const char* voice,
                        double from, double to) const {
        audiotest::WaveOutput wave;
        for (const char* folder : {"voices/Dialogues/", "voices/Hero/"})
            if (wave.rate <= 0)
                wave = audiotest::ReadWaveOutput(dir_ / (std::string(folder) + voice + ".wav"));
        EXPECT_GT(wave.rate, 0) << voice;
        const size_t at = MarkFrame(Log(), mark);
        if (at == gamerun::CaptureMarks::kNever || wave.rate <= 0) return {};
        return envelope::BestFit(envelope::Envelope(out, at, to + envelope::Seconds(wave)), wave, from, to);
    }
};

TEST_F(MenuRun, FromTheStartMenuToTheYardAndOutByTheQuitPage) {
    // The bundled zt.cfg as it is, but for the size.
    // A field of view none of the intro's scenes uses.
    std::ofstream(dir_ / "zt.cfg", std::ios::app)
        << "screenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\nFOV 0.9\r\n";
    std::ofstream(dir_ / "script.txt") << Script();
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_FRAME_TIME", "0.033333"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "script.txt").string()}}));
    const int code = gamerun::WaitExit(pid_, 300);
    if (code >= 0) pid_ = -1;
    ASSERT_EQ(code, 0) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("not reached"), std::string::npos) << log;
    EXPECT_NE(log.find("Intro.OnEnterWorld"), std::string::npos) << log;
    EXPECT_EQ(log.find("Intro: no "), std::string::npos)
        << "the intro world lacks an object or a file: " << log;
    EXPECT_EQ(log.find(": no animation "), std::string::npos) << log;
    EXPECT_TRUE(gamerun::Before(log, "Intro 3\n", "level_01 lamp lit")) << log;
    EXPECT_TRUE(gamerun::Before(log, "level_01 lamp lit", "FOV == 0.900000")) << log;

    // Scene 3 from the console line's frame: "it20" after 1.0 s, the hero's
    // "i_start" ("INH01", then "INH02") 4.0 s after that, each a frame or
    // two late at most (the line's frame, the stage's first); then level_01's
    // briefing, "it20" once more.
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    const double frame = 0.033333, late = 2 * frame + 1.0 / envelope::kBlocksPerSecond;
    const envelope::Fit it20 = Heard(out, "Intro 3\n", "it20", 0.5, 2.0);
    EXPECT_GT(it20.r, 0.8) << "it20 at " << it20.seconds;
    EXPECT_NEAR(it20.seconds, 1.0 + late / 2, late / 2 + 0.011) << "it20";
    const envelope::Fit hero = Heard(out, "Intro 3\n", "INH01", it20.seconds + 3.5, it20.seconds + 5.0);
    EXPECT_GT(hero.r, 0.8) << "INH01 at " << hero.seconds;
    EXPECT_NEAR(hero.seconds - it20.seconds, 4.0 + late / 2, late / 2 + 0.011) << "INH01 after it20";
    const double said =
        hero.seconds + envelope::Seconds(audiotest::ReadWaveOutput(dir_ / "voices/Hero/INH01.wav"));
    const envelope::Fit second = Heard(out, "Intro 3\n", "INH02", said - 0.1, said + 1.0);
    EXPECT_GT(second.r, 0.8) << "INH02 at " << second.seconds;
    const envelope::Fit briefing =
        Heard(out, "Intro 3\n", "it20", second.seconds + 1.0, second.seconds + 12.0);
    EXPECT_GT(briefing.r, 0.8) << "level_01's briefing at " << briefing.seconds;

    Bmp start, black, caption, before, pause, after;
    ASSERT_TRUE(ReadScreenshot(dir_, 0, &start));
    ASSERT_TRUE(ReadScreenshot(dir_, 1, &black));
    ASSERT_TRUE(ReadScreenshot(dir_, 2, &caption));
    ASSERT_TRUE(ReadScreenshot(dir_, 3, &before));
    ASSERT_TRUE(ReadScreenshot(dir_, 4, &pause));
    ASSERT_TRUE(ReadScreenshot(dir_, 5, &after));
    ExpectProbes(dir_, start, "start menu");
    // The caption's row: the left half, between 65 % and 80 % of the height.
    const auto lit = [](const Bmp& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += !Near(b.At(x, y), 0, 16);
        return n;
    };
    EXPECT_EQ(lit(black, 0, 0, black.width, black.height), 0) << "the intro shows before level frame 250";
    const int captionLit =
        lit(caption, 0, caption.height * 65 / 100, caption.width / 2, caption.height * 80 / 100);
    EXPECT_GT(captionLit, 20) << "no caption typing";
    EXPECT_EQ(lit(caption, 0, 0, caption.width, caption.height), captionLit) << "more than the caption shows";
    ExpectProbes(dir_, pause, "pause menu");
    // The title ">MTMain", centred at 512 on row 130, in the label colour.
    int title = 0;
    for (int y = 128; y < 156; ++y)
        for (int x = 400; x < 624; ++x)
            title += Near(AtVirtual(start, x, y), 0xD9D5BF, 40);
    EXPECT_GT(title, 0) << "no text of the title";
    // The world stood still under the pause menu: four world frames apart.
    EXPECT_LT(Differing(before, after, 24), 0.02);
    EXPECT_GT(Differing(before, pause, 24), 0.5) << "the menu draws in place of the world";

    // save\keys.cfg: the music volume at 2096, the bindings (two keys a
    // command) from 4. H (35) was command 70's.
    const std::string keys = gamerun::ReadFile(dir_ / "save" / "keys.cfg");
    ASSERT_EQ(keys.size(), 2113u);
    EXPECT_NEAR(F32At(keys, 2096), 0.5f, 0.01f);
    EXPECT_EQ(U32At(keys, 4 + 3 * 8 + 4), 35u);
    EXPECT_EQ(U32At(keys, 4 + 70 * 8), 0u);
}

// The bundled data as it is (its zt.cfg too; the run is made small by
// ZT_SCREEN, not by its settings): the game opens the start menu and starts
// no world. A screenshot once the page has faded in shows the title
// ">MTMain" in the label colour where the page puts it, centred at 512 on
// row 130, where the background itself comes nowhere near that colour.
class BundledDataRun : public gamerun::FreshDataRun<> {
  protected:
    BundledDataRun() : FreshDataRun("zt_bundled_") {}
};

TEST_F(BundledDataRun, OpensTheStartMenuAndStartsNoWorld) {
    ASSERT_EQ(gamerun::ReadFile(dir_ / "zt.cfg"),
              gamerun::ReadFile(fs::path(ZT_SOURCE_DIR) / "data" / "zt.cfg"));
    const fs::path script = dir_ / "script.txt"; // not a file the game reads but for the switch
    std::ofstream(script) << "@360 key 66 down\n@361 key 66 up\n";
    pid_ = gamerun::StartGame(dir_, {{"SDL_VIDEODRIVER", "offscreen"},
                                     {"ZT_SCREEN", "320x240"},
                                     {"ZT_FRAME_TIME", "0.033333"},
                                     {"ZT_INPUT_SCRIPT", script.string()}});
    const fs::path shot = dir_ / "zt_screen0000.bmp";
    ASSERT_TRUE(gamerun::WaitWhileRunning(
        pid_, [&] { return ScreenshotWhole(shot, 320, 240); }, 120))
        << Log();
    kill(pid_, SIGTERM);
    const int code = gamerun::WaitExit(pid_, 60);
    if (code >= 0) pid_ = -1;
    EXPECT_EQ(code, 0);

    // Any world's start: its request and start (with Debug on) and, in an
    // unattended run, its loading screen's end.
    const std::string log = Log();
    for (const char* line :
         {"Starting world ", "StartWorld ", "Unattended run: the level starts without waiting for a key"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;

    Bmp b;
    ASSERT_TRUE(ReadScreenshot(dir_, 0, &b));
    ASSERT_EQ(b.width, 320);
    const image::Image background = support::ReadPicture(dir_ / "misc" / "menu" / "menu.bmp");
    ASSERT_FALSE(background.Empty());
    constexpr uint32_t kTitleColour = 0xD9D5BF;
    constexpr int kBy = 32;
    int title = 0;
    for (int y = 128 * 240 / 768; y < 156 * 240 / 768; ++y)
        for (int x = 400 * 320 / 1024; x < 624 * 320 / 1024; ++x) {
            ASSERT_FALSE(
                support::ScaledPixel(background, 320, 240, uint32_t(x), uint32_t(y)).Holds(kTitleColour, kBy))
                << "the background could show the title's colour at " << x << "," << y;
            title += Near(b.At(x, y), kTitleColour, kBy);
        }
    EXPECT_GT(title, 4) << "the title's letters";
    // Its left and right halves both hold letters: the text is centred.
    int left = 0;
    for (int y = 128 * 240 / 768; y < 156 * 240 / 768; ++y)
        for (int x = 400 * 320 / 1024; x < 160; ++x)
            left += Near(b.At(x, y), kTitleColour, kBy);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, title);
}

// The info page's roll from the start menu, at 640 x 480 (24 reference
// units are 15 pixels): two screenshots one second apart, about 14.6 s
// after the page opened, when the roll's first lines stand in the middle of
// the screen. The rows of the roll's text colour in the second picture are
// those of the first, 15 pixels higher.
TEST_F(MenuRun, TheInfoPagesRollRisesTwentyFourUnitsInASecond) {
    std::ofstream(dir_ / "zt.cfg", std::ios::app)
        << "screenwidth 640\r\nscreenheight 480\r\nBackupConsole 0\r\n";
    std::string script = Click("@362", 180, 420); // Info
    script += "@800 key 66 down\n@801 key 66 up\n@830 key 66 down\n@831 key 66 up\n";
    std::ofstream(dir_ / "script.txt") << script;
    pid_ = gamerun::StartGame(dir_, {{"SDL_VIDEODRIVER", "offscreen"},
                                     {"ZT_FRAME_TIME", "0.033333"},
                                     {"ZT_INPUT_SCRIPT", (dir_ / "script.txt").string()}});
    // The second picture whole.
    const fs::path shot = dir_ / "zt_screen0001.bmp";
    ASSERT_TRUE(gamerun::WaitWhileRunning(
        pid_, [&] { return ScreenshotWhole(shot, 640, 480); }, 240))
        << Log();
    kill(pid_, SIGTERM);
    if (gamerun::WaitExit(pid_, 60) >= 0) pid_ = -1;
    EXPECT_EQ(Log().find("not reached"), std::string::npos) << Log();

    Bmp first, later;
    ASSERT_TRUE(ReadScreenshot(dir_, 0, &first));
    ASSERT_TRUE(ReadScreenshot(dir_, 1, &later));
    ASSERT_EQ(first.height, 480);
    // Rows 150..420: below them the page's "back" button at 700 units.
    constexpr int kTop = 150, kBottom = 420, kMaxShift = 40;
    const auto Rows = [](const Bmp& b) {
        std::vector<int> rows(size_t(b.height), 0);
        for (int y = 0; y < b.height; ++y)
            for (int x = 160; x < 480; ++x)
                rows[size_t(y)] += Near(b.At(x, y), 0x9AEAFB, 50);
        return rows;
    };
    const std::vector<int> a = Rows(first), b = Rows(later);
    int text = 0;
    for (int y = kTop; y < kBottom; ++y)
        text += a[size_t(y)];
    ASSERT_GT(text, 200) << "no lines of the roll in the first picture";
    int best = -1;
    long bestCost = 0;
    for (int shift = 0; shift <= kMaxShift; ++shift) {
        long cost = 0;
        for (int y = kTop; y < kBottom; ++y)
            cost += std::abs(b[size_t(y)] - a[size_t(y + shift)]);
        if (best < 0 || cost < bestCost) best = shift, bestCost = cost;
    }
    EXPECT_NEAR(best, 15, 1);
    EXPECT_LT(bestCost, text / 4) << "the lines moved as a whole";
}

} // namespace
} // namespace menu_run_test
