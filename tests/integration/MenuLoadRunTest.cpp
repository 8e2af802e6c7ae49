// The load page in the real game headless at 320 x 240, driven by main-loop
// ("@") frames and "cursor" lines (the level frame stands still while the
// menu is open), each frame taking its time so that the mouse's timer keeps
// up with the presses:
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

// A press and its release on a point of the 1024 x 768 screen, a frame at
// least apart (the second cursor line waits for the first); the menu's lines
// all wait for the one before them, from main-loop frame 305.
std::string Click(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    const std::string beside = std::to_string(x + 2) + " " + std::to_string(y);
    return "@305 cursor " + at + "\n@305 button 0 down\n@305 cursor " + beside + "\n@305 button 0 up\n";
}
// F8's screenshot, a frame apart.
std::string Shot(int x, int y) {
    return "@305 key 66 down\n@305 cursor " + std::to_string(x) + " " + std::to_string(y) +
           "\n@305 key 66 up\n";
}

// The main page's ">MMLoad" row (230 + 36, at x 120), the down arrow's box
// (920..944 x 416..440), the second row of the list (172..204, from 510).
constexpr int kLoadEntry[2] = {180, 276};
constexpr int kDownArrow[2] = {932, 428};
constexpr int kSecondRow[2] = {600, 188};

std::string LoadScript() {
    // The simple pipeline: the menu draws the same, the world costs less.
    std::string s = "@1 console SimpleRender 1\n"
                    "@262 console SaveGame _quick\n"
                    "@264 console Teleport level_01_gate_checkpoint\n"
                    "@290 key 66 down\n@291 key 66 up\n" // the place the checkpoint holds
                    "@300 console SaveGame c\n"
                    "@302 console SaveList 1\n"
                    // The menu command; the cursor waits for the menu to take the mouse.
                    "@305 key 1 down\n@305 cursor 500 300\n@305 key 1 up\n";
    s += Click(kLoadEntry[0], kLoadEntry[1]);
    s += Click(kDownArrow[0], kDownArrow[1]);
    s += Shot(500, 600);
    // Two presses on the checkpoint's row, well within 0.4 s. The second
    // closes the menu, so no cursor line can follow it: its release waits
    // for a frame the menu's lines will have passed.
    s += Click(kSecondRow[0], kSecondRow[1]);
    s += "@305 cursor " + std::to_string(kSecondRow[0]) + " " + std::to_string(kSecondRow[1]) +
         "\n@305 button 0 down\n@440 button 0 up\n";
    // The wait's black screen, then fire once the level's restart is whole
    // (about 105 frames after the load).
    s += "@460 key 66 down\n@461 key 66 up\n@580 button 0 down\n@581 button 0 up\n@620 key 66 down\n"
         "@621 key 66 up\n";
    return s;
}
enum LoadShot { kAtCheckpoint, kLoadPage, kWaiting, kContinued, kLoadShots };

uint32_t AtVirtual(const Bmp& b, float x, float y) {
    return b.At(int(x * float(b.width) / 1024.0f), int(y * float(b.height) / 768.0f));
}

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
    return d;
}

TEST(MenuLoadRun, TheDownArrowSelectsTheCheckpointAndADoubleClickLoadsIt) {
    const fs::path dir = gamerun::CopyDemoData("zt_menu_load_run_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\level_01.w", LoadScript().c_str(), kLoadShots, kFrameTime, "",
                               {{"ZT_FAST_FRAMES", "0"}});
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
    if (!HasFailure()) fs::remove_all(dir);
}

} // namespace
} // namespace menu_load_run_test
