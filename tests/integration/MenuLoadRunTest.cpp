// The load page in the real game headless at 320 x 240, driven by main-loop
// ("@") frames and "cursor" lines (the level frame stands still while the
// menu is open):
//   - on level_01 a save by the quick save's name, the gate's checkpoint
//     and "SaveGame c" are listed newest first with the quick save last;
//     on the load page the down arrow selects the checkpoint, whose
//     thumbnail shows (a screenshot probed against its picture), and a
//     double click on its row loads it: the wait's black screen, then the
//     place it was saved at;
//   - a second run from the start menu on the same save folder deletes the
//     three through ">SG04" and ">MYes", which leaves the page empty, and
//     back on the main page ">MMLoad" is greyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptedShots.h"

namespace menu_load_run_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFrameTime = "0.033333";

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
    return d;
}

// A press and its release on a point of the 1024 x 768 screen, a frame at
// least apart (the second cursor line waits for the first); the menu's lines
// all wait for the one before them, from main-loop frame `frame` on.
std::string Click(const char* frame, int x, int y) {
    const std::string f = frame, at = std::to_string(x) + " " + std::to_string(y),
                      beside = std::to_string(x + 2) + " " + std::to_string(y);
    return f + " cursor " + at + "\n" + f + " button 0 down\n" + f + " cursor " + beside + "\n" + f +
           " button 0 up\n";
}
// F8's screenshot, a frame apart, once a page a click asked for is built and
// faded in (0.5 s): the cursor stepping to and fro, a frame at least a step.
std::string Shot(const char* frame) {
    const std::string f = frame;
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += f + (i % 2 ? " cursor 500 600\n" : " cursor 504 600\n");
    return s + f + " key 66 down\n" + f + " cursor 500 600\n" + f + " key 66 up\n";
}

// The main page's ">MMLoad" row (230 + 36, at x 120), the down arrow's box
// (920..944 x 416..440), the second row of the list (172..204, from 510).
constexpr int kLoadEntry[2] = {180, 276};
constexpr int kDownArrow[2] = {932, 428};
constexpr int kSecondRow[2] = {600, 188};

std::string LoadScript() {
    const char* from = "@305";
    // The simple pipeline: the menu draws the same, the world costs less.
    std::string s = "@1 console SimpleRender 1\n"
                    "@262 console SaveGame _quick\n"
                    "@264 console Teleport level_01_gate_checkpoint\n"
                    "@290 key 66 down\n@291 key 66 up\n" // the place the checkpoint holds
                    "@300 console SaveGame c\n"
                    "@302 console SaveList 1\n"
                    // The menu command; the cursor waits for the menu to take the mouse.
                    "@305 key 1 down\n@305 cursor 500 300\n@305 key 1 up\n";
    s += Click(from, kLoadEntry[0], kLoadEntry[1]);
    s += Click(from, kDownArrow[0], kDownArrow[1]);
    s += Shot(from);
    // Two presses on the checkpoint's row, well within 0.4 s. The second
    // closes the menu, so no cursor line can follow it: its release waits
    // for a frame the menu's lines will have passed.
    s += Click(from, kSecondRow[0], kSecondRow[1]);
    s += "@305 cursor " + std::to_string(kSecondRow[0]) + " " + std::to_string(kSecondRow[1]) +
         "\n@305 button 0 down\n@440 button 0 up\n";
    // The wait's black screen, then fire once the level's restart is whole
    // (about 105 frames after the load).
    s += "@460 key 66 down\n@461 key 66 up\n@580 button 0 down\n@581 button 0 up\n@620 key 66 down\n"
         "@621 key 66 up\n";
    return s;
}
enum LoadShot { kAtCheckpoint, kLoadPage, kWaiting, kContinued, kLoadShots };

// The second run, from the start menu (the bundled zt.cfg's StartMenu 1):
// the load page, then ">SG04" and ">MYes" three times, the page empty, back
// to the main page, out by the quit page.
std::string DeleteScript() {
    const char* from = "@360";
    std::string s = "@360 cursor 500 300\n";
    s += Click(from, kLoadEntry[0], kLoadEntry[1]);
    s += Shot(from);
    for (int i = 0; i < 3; ++i)
        s += Click(from, 100, 528) + Click(from, 520, 528); // ">SG04", then ">MYes"
    s += Shot(from);
    s += Click(from, 100, 566); // back
    s += Shot(from);
    s += Click(from, 180, 456) + Click(from, 512, 390); // quit, yes
    return s;
}
enum DeleteShot { kListed, kEmptied, kMainPage, kDeleteShots };

// Pixels of a box (units) within `by` of a colour.
int CountNear(const Bmp& b, float x0, float y0, float x1, float y1, uint32_t rgb, int by) {
    int n = 0;
    for (int y = int(y0 * float(b.height) / 768.0f); y < int(y1 * float(b.height) / 768.0f); ++y)
        for (int x = int(x0 * float(b.width) / 1024.0f); x < int(x1 * float(b.width) / 1024.0f); ++x)
            n += Distance(b.At(x, y), rgb) <= by;
    return n;
}

uint32_t AtVirtual(const Bmp& b, float x, float y) {
    return b.At(int(x * float(b.width) / 1024.0f), int(y * float(b.height) / 768.0f));
}

TEST(MenuLoadRun, ThreeSavesListedOneLoadedThenAllDeleted) {
    const fs::path dir = gamerun::CopyDemoData("zt_menu_load_run_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\level_01.w", LoadScript().c_str(), kLoadShots, kFrameTime);
    const std::string log = gamerun::ReadFile(dir / "!console.txt");
    ASSERT_EQ(shots.size(), size_t(kLoadShots)) << log;
    // Newest first, the quick save last.
    const size_t c = log.find("SaveList: c | "), checkpoint = log.find("SaveList: checkpoint0000 | "),
                 quick = log.find("SaveList: _quick | ");
    ASSERT_NE(quick, std::string::npos) << log;
    EXPECT_LT(c, checkpoint) << log;
    EXPECT_LT(checkpoint, quick) << log;

    // The checkpoint's picture scaled into (80, 140)-(480, 440): a grid of
    // points of the picture against the same points of the thumbnail.
    Bmp picture;
    ASSERT_TRUE(ReadBmp(dir / "save" / "checkpoint0000.bmp", &picture));
    const Bmp& page = shots[kLoadPage];
    int far = 0, points = 0;
    for (float u = 0.1f; u < 1.0f; u += 0.2f)
        for (float v = 0.1f; v < 1.0f; v += 0.2f) {
            const uint32_t want = picture.At(int(u * float(picture.width)), int(v * float(picture.height)));
            far += Distance(AtVirtual(page, 80 + 400 * u, 140 + 300 * v), want) > 60;
            ++points;
        }
    EXPECT_LE(far, points / 5) << "the thumbnail is not the checkpoint's picture";

    // The wait: black above and below its line; then the saved place again.
    const Bmp& wait = shots[kWaiting];
    int lit = 0;
    for (int y = 0; y < wait.height * 80 / 240; ++y)
        for (int x = 0; x < wait.width; ++x)
            lit += Distance(wait.At(x, y), 0) > 72;
    EXPECT_EQ(lit, 0) << "the wait's black screen";
    EXPECT_LT(Differing(shots[kAtCheckpoint], shots[kContinued], 32), 0.03) << "back at the checkpoint\n"
                                                                            << log;
    EXPECT_EQ(log.find("Load abandoned"), std::string::npos) << log;

    // The same three saves, from the start menu.
    const fs::path again = gamerun::CopyDemoData("zt_menu_load_run_delete_");
    for (const char* file : {"c.sav", "checkpoint0000.sav", "checkpoint0000.bmp", "_quick.sav"})
        fs::copy_file(dir / "save" / file, again / "save" / file);
    if (!HasFailure()) fs::remove_all(dir);
    std::ofstream(again / "zt.cfg", std::ios::app)
        << "screenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n";
    std::ofstream(again / "play.txt") << DeleteScript();
    const pid_t game = gamerun::StartGame(again, {{"SDL_VIDEODRIVER", "offscreen"},
                                                  {"ZT_FRAME_TIME", kFrameTime},
                                                  {"ZT_INPUT_SCRIPT", (again / "play.txt").string()}});
    const int code = gamerun::WaitExit(game, 600);
    const std::string log2 = gamerun::ReadFile(again / "!console.txt");
    ASSERT_EQ(code, 0) << log2;
    for (const char* file : {"c.sav", "checkpoint0000.sav", "checkpoint0000.bmp", "_quick.sav"})
        EXPECT_FALSE(fs::exists(again / "save" / file)) << file;
    Bmp shots2[kDeleteShots];
    for (int i = 0; i < kDeleteShots; ++i)
        ASSERT_TRUE(ReadScreenshot(again, i, &shots2[i])) << i << "\n" << log2;
    // Listed: the first row in gold, the two below in grey, none beyond.
    constexpr uint32_t kGold = 0xE9BF4D, kGrey = 0x808080;
    const Bmp& listed = shots2[kListed];
    EXPECT_GT(CountNear(listed, 510, 140, 830, 166, kGold, 60), 0) << "row 0";
    for (float top : {172.0f, 204.0f})
        EXPECT_GT(CountNear(listed, 510, top, 830, top + 26, kGrey, 30), 0) << "row at " << top;
    EXPECT_EQ(CountNear(listed, 510, 236, 830, 440, kGrey, 30), 0) << "no fourth row";
    // Emptied: no row, no selection.
    const Bmp& emptied = shots2[kEmptied];
    EXPECT_EQ(CountNear(emptied, 510, 144, 830, 440, kGold, 60), 0);
    EXPECT_EQ(CountNear(emptied, 510, 144, 830, 440, kGrey, 30), 0);
    // The main page: ">MMLoad" greyed, ">MMNewGame" above it a button (the
    // rows' texts, 48 high, overlap: the bands keep to each one's own part).
    constexpr uint32_t kButton = 0x40FF40;
    const Bmp& main = shots2[kMainPage];
    EXPECT_GT(CountNear(main, 120, 232, 400, 262, kButton, 60), 0) << "new game";
    EXPECT_EQ(CountNear(main, 120, 282, 400, 300, kButton, 60), 0) << "load";
    EXPECT_GT(CountNear(main, 120, 282, 400, 300, kGrey, 30), 0) << "load";
    if (!HasFailure()) fs::remove_all(again);
}

} // namespace
} // namespace menu_load_run_test
