// The real game headless on level_01 at 320 x 240 on fast frames: the
// player walks north from before the gate through the gate's checkpoint
// while the screenshot key is pressed every other frame. The checkpoint
// writes "save\checkpoint0000.sav" and its picture, 640 x 480, which is the
// frame presented just before the save scaled up: one of the screenshots,
// and no other, matches it pixel for pixel within the scaling's blur. A
// save by name "_quick" follows, which takes no picture; the console's
// SaveList then prints the checkpoint first, the quick save last and the
// count of two.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"

namespace save_thumbnail_run_test {

namespace {

namespace fs = std::filesystem;

constexpr int kFirstShot = 280, kLastShot = 312;

// Level frames. W (17) walks; F8 (66) takes a picture, down on one frame and
// up on the next.
std::string Script() {
    std::ostringstream s;
    s << "210 console Teleport gate_view\n245 key 17 down\n";
    for (int f = kFirstShot; f < kLastShot; f += 2)
        s << f << " key 66 down\n" << f + 1 << " key 66 up\n";
    s << "345 key 17 up\n"
         "352 console SaveGame _quick\n"
         "356 console SaveList 1\n";
    return s.str();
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

TEST(SaveThumbnailRun, TheCheckpointsPictureIsTheFrameBeforeItAndTheListOrdersTheSaves) {
    const fs::path dir = gamerun::CopyDemoData("zt_save_thumbnail_run_");
    std::ofstream(dir / "zt.cfg", std::ios::app) << "screenwidth 320\nscreenheight 240\nBackupConsole 0\n"
                                                    "numconsolelines 0\nrunworld worlds\\level_01.w\n";
    std::ofstream(dir / "script.txt") << Script();
    pid_t game = gamerun::StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                          {"ZT_FRAME_TIME", "0.033"},
                                          {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
    const auto log = [&] { return gamerun::ReadFile(dir / "!console.txt"); };
    const bool listed = gamerun::WaitWhileRunning(
        game, [&] { return log().find("SaveList: 2 saves") != std::string::npos; }, 300, log);
    if (game > 0) {
        kill(game, SIGTERM);
        EXPECT_EQ(gamerun::WaitExit(game, 120), 0);
    }
    ASSERT_TRUE(listed) << log();

    // The list: the quick save last, though it is the newer.
    const std::string text = log();
    const size_t checkpoint = text.find("SaveList: checkpoint0000 | "),
                 quick = text.find("SaveList: _quick | ");
    ASSERT_NE(checkpoint, std::string::npos) << text;
    ASSERT_NE(quick, std::string::npos) << text;
    EXPECT_LT(checkpoint, quick);

    EXPECT_TRUE(fs::exists(dir / "save" / "checkpoint0000.sav"));
    EXPECT_FALSE(fs::exists(dir / "save" / "_quick.bmp")) << "no picture is taken for a save by name";
    Bmp thumb;
    ASSERT_TRUE(ReadBmp(dir / "save" / "checkpoint0000.bmp", &thumb));
    ASSERT_EQ(thumb.width, 640);
    ASSERT_EQ(thumb.height, 480);
    std::vector<double> differences;
    for (int n = 0; n < (kLastShot - kFirstShot) / 2; ++n) {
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
    EXPECT_LT(sorted[0], 8.0) << "one frame is the picture: " << all.str();
    EXPECT_GT(sorted[1], 3 * sorted[0]) << "and only one: " << all.str();
    gamerun::RemoveRunDirectory(dir, HasFailure());
}

} // namespace

} // namespace save_thumbnail_run_test
