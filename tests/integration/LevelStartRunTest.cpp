// The real game headless on level_01 (tools/gen_levels.py), on a fixed clock
// at 320 x 240, from a copy without the level's path file:
//   - at level frame 60 it says "Nie ma sciezek!" and writes the path file;
//     a second start on the same copy reads it and says nothing;
//   - a screenshot at level frame 190 shows the loading screen's caption
//     naming the level's title;
//   - a screenshot at level frame 204 shows the loading screen, at 206 the
//     yard (the world is shown from 205) coming out of the cut fade;
//   - "level_start" runs once and lights the lamp straight ahead: its glow
//     where the object stands as the level's camera sees it (the same level
//     played in this process), with the frame rate drawn in yellow at the
//     top right (DrawFPS 1);
//   - after the level start no "self_delete" marker and no path generator
//     is left in the world: a game saved by the second run holds neither;
//   - walking back into an exit zone fades the picture to black over a
//     second (screenshots by main-loop frame, as the level frame stands
//     still during the fade), then level_02 starts. The bundled level is
//     left only at its far end, behind its gate; this copy gains an exit
//     zone behind the start, so that the fade is seen a few steps in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/FileHelpers.h"
#include "app/SaveCheck.h"
#include "game/save/SaveFile.h"
#include "tests/game/SaveFiles.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/ScreenProbe.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace level_start_run_test {

namespace {

namespace fs = std::filesystem;

// Screenshot key (F8) on level frames 190, 204, 206 and 260, then the back key
// (S) held from 270: the exit zone lies 450 behind the start, and a zone
// fires within 320 of the player. From main-loop
// frame 276 a screenshot every second frame, through the fade.
constexpr int kLaterFrame = 260, kFirstFadeShot = 276, kLastFadeShot = 340;
std::string Script() {
    std::string s = "190 key 66 down\n191 key 66 up\n204 key 66 down\n205 key 66 up\n"
                    "206 key 66 down\n207 key 66 up\n" +
                    std::to_string(kLaterFrame) + " key 66 down\n" + std::to_string(kLaterFrame + 1) +
                    " key 66 up\n270 key 31 down\n";
    for (int m = kFirstFadeShot; m <= kLastFadeShot; m += 2)
        s += "@" + std::to_string(m) + " key 66 down\n@" + std::to_string(m + 1) + " key 66 up\n";
    return s + "@" + std::to_string(kLastFadeShot + 2) + " key 31 up\n";
}
// The test's exit: a trigger zone that ends the level into level_02, as a
// level's own exit does.
constexpr const char* kExitZone = "\nlight\n\tname test_exit\n\txpos 0\n\typos 37\n\tzpos -850\n"
                                  "\trange 64\n\tflags 0\n\taction_general_opt 1 1\n\taction_general_2 1 1\n"
                                  "\taction_start_world worlds\\level_02.w\n";
constexpr int kCaptionShot = 0, kLoadingShot = 1, kYardShot = 2, kLaterShot = 3, kLevelShots = 4;

const gamerun::SharedRun& Level01() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_level_start_", "LevelStartRun",
        [](const fs::path& dir) {
            fs::remove(dir / "worlds" / "level_01.w.pth");
            std::ofstream(dir / "worlds" / "level_01.w", std::ios::app) << kExitZone;
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nrunworld worlds\\level_01.w\nDrawFPS 1\n";
            std::ofstream(dir / "script.txt") << Script();
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("level_02 lamp lit") != std::string::npos; }, 300);
    return run;
}

// The first run's log (a second run of the path test writes its own).
std::string FirstLog() {
    const fs::path kept = Level01().dir / "first_console.txt";
    return fs::exists(kept) ? gamerun::ReadFile(kept) : Level01().Log();
}

Bmp Shot(int n) {
    Bmp b;
    EXPECT_TRUE(ReadScreenshot(Level01().dir, n, &b)) << "screenshot " << n;
    return b;
}

int R(uint32_t p) {
    return int(p >> 16 & 0xFF);
}
int G(uint32_t p) {
    return int(p >> 8 & 0xFF);
}
int B(uint32_t p) {
    return int(p & 0xFF);
}

// The lamp's glow: near white, red and green near full.
bool Glows(uint32_t p) {
    return R(p) > 220 && G(p) > 190;
}

// How many pixels glow one after another from (x, y) on, in steps of
// (dx, dy), within the picture.
int GlowRun(const Bmp& b, int x, int y, int dx, int dy) {
    int n = 0;
    for (; x >= 0 && y >= 0 && x < b.width && y < b.height && Glows(b.At(x, y)); x += dx, y += dy)
        ++n;
    return n;
}

double Mean(const Bmp& b, int y0 = 0, int y1 = -1) {
    if (y1 < 0) y1 = b.height;
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < b.width; ++x)
            sum += R(b.At(x, y)) + G(b.At(x, y)) + B(b.At(x, y));
    return sum / (3.0 * b.width * (y1 - y0));
}

// The names of the objects a saved game holds (each world object in use).
std::vector<std::string> SavedObjectNames(const fs::path& file) {
    const std::string text = gamerun::ReadFile(file);
    savefiles::Parts parts;
    if (!savefiles::Split(savefiles::Bytes(text.begin(), text.end()), &parts) ||
        parts.blocks.size() != size_t(savefile::NUM_BLOCKS)) {
        ADD_FAILURE() << file << " is no whole save";
        return {};
    }
    savefiles::Bytes block = parts.blocks[savefiles::kObjectBlock];
    std::FILE* f = fmemopen(block.data(), block.size(), "rb");
    if (!f) return {};
    savecheck::Walk walk(f);
    const std::vector<size_t> images = EEngine::SavedImageOffsets(walk);
    std::fclose(f);
    EXPECT_TRUE(walk.Sound()) << walk.Problem();
    std::vector<std::string> names;
    auto record = std::make_unique<ObjectRecord>();
    for (size_t image : images) {
        if (image + ObjectRecord::IMAGE_SIZE > block.size()) break;
        ReadObjectImage(block.data() + image, record.get());
        names.emplace_back(record->szName);
    }
    return names;
}

class LevelStartRun : public ScriptedInProcessWorld {
  protected:
    static void TearDownTestSuite() { fs::remove_all(Level01().dir); }
};
GAMERUN_SHARED_SUITE(LevelStartRun);

TEST_F(LevelStartRun, TheFirstRunWritesThePathsAndTheSecondReadsThem) {
    const gamerun::SharedRun& run = Level01();
    ASSERT_TRUE(run.reached) << run.Log();
    EXPECT_EQ(gamerun::Count(run.Log(), "Nie ma sciezek!"), 1u) << run.Log();
    ASSERT_TRUE(fs::exists(run.dir / "worlds" / "level_01.w.pth"));

    // Again on the same copy, until the level has started and a game saved
    // after its last step (the subtitle at 220) is written; the first run's
    // log is kept for the other tests.
    fs::copy_file(run.dir / "!console.txt", run.dir / "first_console.txt",
                  fs::copy_options::overwrite_existing);
    fs::remove(run.dir / "!console.txt");
    std::ofstream(run.dir / "second.txt") << "230 console SaveGame after_start\n";
    const fs::path saved = run.dir / "save" / "after_start.sav";
    pid_t pid = gamerun::StartGame(run.dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                             {"ZT_FRAME_TIME", "0.033"},
                                             {"ZT_INPUT_SCRIPT", (run.dir / "second.txt").string()}});
    const bool started = gamerun::WaitWhileRunning(
        pid, [&] { return run.Log().find("level_01 lamp lit") != std::string::npos && fs::exists(saved); },
        300, [&] { return run.Log(); });
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (gamerun::WaitExit(pid, 120) < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ASSERT_TRUE(started) << run.Log();
    EXPECT_EQ(run.Log().find("Nie ma sciezek!"), std::string::npos) << run.Log();

    // What the level start deleted is not in the world the save holds; the
    // objects beside them are (the names are read where they stand).
    const std::vector<std::string> names = SavedObjectNames(saved);
    auto holds = [&](const char* part) {
        return std::count_if(names.begin(), names.end(),
                             [&](const std::string& n) { return ContainsNoCase(n.c_str(), part); });
    };
    EXPECT_EQ(holds("self_delete"), 0);
    EXPECT_EQ(holds("generator_sciezek"), 0);
    EXPECT_EQ(holds("level_start"), 1);
    EXPECT_EQ(holds("game_start_point"), 1);
}

TEST_F(LevelStartRun, TheLoadingCaptionNamesTheLevel) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const Bmp b = Shot(kCaptionShot);
    ASSERT_EQ(b.width, 320);
    // The caption stands from (80, 698) of the virtual screen: x 25, its
    // letters in rows 216..225 above the bar. The font makes "Loading The
    // Gate" 144 wide at 1024 x 768 and the waiting line without a title 188
    // (DrawConsoleTest measures both); here both scale by 320 / 1024 (the
    // glyphs' whole-pixel widths shorten them a little more).
    int last = -1;
    for (int y = 216; y < 225; ++y)
        for (int x = 25; x < b.width; ++x)
            if (const uint32_t p = b.At(x, y); R(p) > 150 && G(p) > 140 && B(p) > 110)
                last = std::max(last, x);
    const double title = 25 + 144 * 0.3125, waiting = 25 + 188 * 0.3125;
    EXPECT_GT(last, title - 8);
    EXPECT_LT(last, (title + waiting) / 2);
}

TEST_F(LevelStartRun, TheWorldIsShownFromFrame205WithTheLampLit) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    EXPECT_EQ(gamerun::Count(FirstLog(), "level_01 lamp lit"), 1u);
    const Bmp loading = Shot(kLoadingShot), yard = Shot(kYardShot), later = Shot(kLaterShot);
    ASSERT_GT(yard.width, 0);
    // The sand of the yard fills the lower third; the loading screen's hills
    // there are dark.
    const int lower = yard.height * 2 / 3;
    EXPECT_GT(Mean(later, lower), Mean(loading, lower) + 40.0);
    // At 206 the same view comes out of the level start's cut fade, full at
    // 201 and falling one per second: five or six frames of 0.033 s leave
    // 0.165 to 0.2 of the picture at 260, where the fade is over.
    const double shown = Mean(yard, lower) / Mean(later, lower);
    EXPECT_GT(shown, 0.165 - 0.03);
    EXPECT_LT(shown, 0.2 + 0.03);
    // The lamp's glow, near white, round the point where the "level_start"
    // object stands as the camera of the same level frame sees it in this
    // process: across it, it reaches as far each way (the lamp post's pole
    // runs up through its middle, a pixel or two), and as far up; below,
    // the wall behind it dims it. Not at the picture's sides in the rows
    // above the wall.
    StartInProcess();
    screenprobe::View view{};
    math::Vec3 lamp{};
    PlayScript("", "worlds\\level_01.w", {kLaterFrame}, [&](size_t) {
        view = screenprobe::CameraView();
        ObjectRecord* start = g_Engine.FindObjectByName("level_start");
        ASSERT_NE(start, nullptr);
        GetObjectPosition(start, &lamp);
    });
    const glm::vec2 q = screenprobe::OnScreen(view, later, screenprobe::G(lamp));
    const int x = int(q.x), y = int(q.y);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < later.width && y < later.height) << q.x << "," << q.y;
    const int left = GlowRun(later, x - 2, y, -1, 0), right = GlowRun(later, x + 2, y, 1, 0),
              up = GlowRun(later, x + 2, y - 2, 0, -1);
    EXPECT_GT(left, 8) << x << "," << y;
    EXPECT_NEAR(left, right, 3) << x << "," << y;
    EXPECT_NEAR(up, (left + right) / 2, 4) << x << "," << y;
    auto glowRows = [&](int column) {
        int n = 0;
        for (int row = later.height / 8; row < later.height / 2; ++row)
            n += Glows(later.At(column, row));
        return n;
    };
    EXPECT_EQ(glowRows(later.width / 8), 0);
    EXPECT_EQ(glowRows(later.width * 7 / 8), 0);
}

TEST_F(LevelStartRun, DrawFPSShowsTheRateInYellowAtTheTopRight) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const Bmp b = Shot(kLaterShot);
    ASSERT_GT(b.width, 0);
    // From x = 944 and y = 4 of the 1024 x 768 layout.
    const int x0 = b.width * 944 / 1024, y0 = b.height * 4 / 768;
    int yellow = 0;
    for (int y = y0; y < y0 + 12 && y < b.height; ++y)
        for (int x = x0; x < b.width; ++x)
            yellow += R(b.At(x, y)) > 180 && G(b.At(x, y)) > 180 && B(b.At(x, y)) < 100;
    EXPECT_GT(yellow, 5);
}

TEST_F(LevelStartRun, TheExitZoneFadesToBlackOverASecondAndStartsTheNextLevel) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    std::vector<double> means;
    for (int m = kFirstFadeShot, n = kLevelShots; m <= kLastFadeShot; m += 2, ++n)
        means.push_back(Mean(Shot(n)));
    // The last picture before the fade, then one every 2 frames of 0.033 s.
    size_t before = 0;
    while (before + 1 < means.size() && means[before + 1] > 0.9 * means[0])
        ++before;
    ASSERT_LT(before + 17, means.size()) << "the fade came too late for the pictures";
    const double bright = means[before];
    ASSERT_GT(bright, 60.0);
    // 0.5 s in: 15 frames, between the 7th and 8th picture.
    const double half = means[before + 8] / bright;
    EXPECT_GT(half, 0.3);
    EXPECT_LT(half, 0.7);
    for (size_t i = before + 1; i <= before + 13; ++i)
        EXPECT_LE(means[i], means[i - 1] + 1.0) << "picture " << i;
    // Black by the second's end (the next level's loading screen may follow).
    double darkest = bright;
    for (size_t i = before + 13; i <= before + 17; ++i)
        darkest = std::min(darkest, means[i]);
    EXPECT_LT(darkest, 0.1 * bright) << "black after the second";
    EXPECT_NE(FirstLog().find("level_02 lamp lit"), std::string::npos);
}

} // namespace

} // namespace level_start_run_test
