// The real game headless at 320 x 240 on fast frames, the screenshot key
// pressed every other frame. On level_01 the player walks north from
// before the gate through the gate's checkpoint. The checkpoint
// writes "save\checkpoint0000.sav" and its picture, 640 x 480, which is the
// frame presented just before the save scaled up: one of the screenshots,
// and no other, matches it pixel for pixel within the scaling's blur. A
// save by name "_quick" follows, which takes no picture; the console's
// SaveList then prints the checkpoint first, the quick save last and the
// count of two. On the arena the quick-save command on the ladder writes
// "save\_quick.sav" and its picture, the frame before it likewise.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"

namespace save_thumbnail_run_test {

namespace {

namespace fs = std::filesystem;

// Screenshots from this level frame on, one every other frame: F8 (66) is
// down on one frame and up on the next.
constexpr int kShots = 16;
std::string ShotLines(int first) {
    std::ostringstream s;
    for (int f = first; f < first + 2 * kShots; f += 2)
        s << f << " key 66 down\n" << f + 1 << " key 66 up\n";
    return s.str();
}

// The script's lines in the order of their frames (the script asks for it),
// lines of one frame as given.
std::string InFrameOrder(const std::string& script) {
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        lines.emplace_back(std::atoi(line.c_str()), line);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& l : lines)
        out += l.second + "\n";
    return out;
}

// Runs the game at 320 x 240 on `world` with the script until the log holds
// `last`; the log. The pictures are only compared with one another: the
// simple pipeline (no point lights, no shadow maps) draws them for far less.
std::string RunGame(const fs::path& dir, const char* world, const std::string& script, const char* last) {
    std::ofstream(dir / "zt.cfg", std::ios::app)
        << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nBackupConsole 0\n"
           "numconsolelines 0\nrunworld "
        << world << "\n";
    std::ofstream(dir / "script.txt") << InFrameOrder(script);
    pid_t game = gamerun::StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                          {"ZT_FRAME_TIME", "0.033"},
                                          {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
    gamerun::GrowingFile logFile(dir / "!console.txt");
    const auto log = [&]() -> const std::string& { return logFile.Read(); };
    const bool reached = gamerun::WaitWhileRunning(
        game, [&] { return log().find(last) != std::string::npos; }, 300, log);
    if (game > 0) {
        kill(game, SIGTERM);
        EXPECT_EQ(gamerun::WaitExit(game, 120), 0);
    }
    EXPECT_TRUE(reached) << log();
    return log();
}

// The mean difference of a channel between a screenshot and the picture
// brought back to its size (each screenshot pixel against the average of
// the 2 x 2 picture pixels over it).
double MeanDifference(const Bmp& shot, const Bmp& thumb) {
    double sum = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            for (int shift : {16, 8, 0}) {
                int t = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        t += int((thumb.At(2 * x + dx, 2 * y + dy) >> shift) & 0xFF);
                sum += std::abs(t / 4.0 - double((shot.At(x, y) >> shift) & 0xFF));
            }
    return sum / (3.0 * shot.width * shot.height);
}

// The save's picture is 640 x 480 and one of the run's screenshots, and no
// other, matches it within the scaling's blur.
void ExpectOneScreenshotIsThePicture(const fs::path& dir, const char* picture) {
    Bmp thumb;
    ASSERT_TRUE(ReadBmp(dir / "save" / picture, &thumb)) << picture;
    ASSERT_EQ(thumb.width, 640);
    ASSERT_EQ(thumb.height, 480);
    std::vector<double> differences;
    for (int n = 0; n < kShots; ++n) {
        Bmp shot;
        ASSERT_TRUE(ReadScreenshot(dir, n, &shot)) << n;
        ASSERT_EQ(shot.width, 320);
        differences.push_back(MeanDifference(shot, thumb));
    }
    std::vector<double> sorted = differences;
    std::sort(sorted.begin(), sorted.end());
    std::ostringstream all;
    for (double d : differences)
        all << d << " ";
    EXPECT_LT(sorted[0], 8.0) << picture << ": one frame is the picture: " << all.str();
    EXPECT_GT(sorted[1], 3 * sorted[0]) << picture << ": and only one: " << all.str();
}

// level_01: W (17) walks north from before the gate through its checkpoint.
TEST(SaveThumbnailRun, TheCheckpointsPictureIsTheFrameBeforeItAndTheListOrdersTheSaves) {
    const fs::path dir = gamerun::CopyDemoData("zt_save_thumbnail_run_");
    const std::string log =
        RunGame(dir, "worlds\\level_01.w",
                "210 console Teleport gate_view\n245 key 17 down\n" + ShotLines(280) +
                    "345 key 17 up\n352 console SaveGame _quick\n356 console SaveList 1\n",
                "SaveList: 2 saves");
    // The list: the quick save last, though it is the newer.
    const size_t checkpoint = log.find("SaveList: checkpoint0000 | "),
                 quick = log.find("SaveList: _quick | ");
    ASSERT_NE(checkpoint, std::string::npos) << log;
    ASSERT_NE(quick, std::string::npos) << log;
    EXPECT_LT(checkpoint, quick);
    EXPECT_TRUE(fs::exists(dir / "save" / "checkpoint0000.sav"));
    EXPECT_FALSE(fs::exists(dir / "save" / "_quick.bmp")) << "no picture is taken for a save by name";
    ExpectOneScreenshotIsThePicture(dir, "checkpoint0000.bmp");
    gamerun::RemoveRunDirectory(dir, HasFailure());
}

// The arena: the quick-save command (F5, 63) while climbing its ladder.
TEST(SaveThumbnailRun, TheQuickSaveOnTheLadderWritesItsPicture) {
    const fs::path dir = gamerun::CopyDemoData("zt_quick_save_run_");
    const std::string log = RunGame(
        dir, "worlds\\arena.w",
        armedbots::OutLines() + "222 console Teleport arena_ladder_foot\n230 key W down\n" + ShotLines(280) +
            "300 key 63 down\n302 key 63 up\n346 key W up\n"
            "352 console SaveList 1\n",
        "SaveList: 1 saves");
    EXPECT_NE(log.find("SaveList: _quick | Quick save | "), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "save" / "_quick.sav"));
    ExpectOneScreenshotIsThePicture(dir, "_quick.bmp");
    gamerun::RemoveRunDirectory(dir, HasFailure());
}

} // namespace

} // namespace save_thumbnail_run_test
