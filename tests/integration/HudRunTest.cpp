// The real game headless on level_01 (tools/gen_levels.py) on fast 0.05 s
// frames (the waits below are the HUD's seconds: longer frames play them in
// fewer), the HUD read back from screenshots at the places the virtual
// 1024 x 768 screen gives (sx = width / 1024, sy = height / 768), at
// 640 x 480: the texts' probes need their letters a few pixels high.
//   - at the level's start the task panel slides open with ">G24" and the
//     task's text, and is gone ten seconds later; the list command (H)
//     shows the objective list's box from 570 sy;
//   - walking out of the guard hut past its door turns the radio on: its
//     line's box is darkened to 0xA0 black between the outline's rows;
//     twelve seconds later the same view shows no box;
//   - the guard's call shows in white over his head, one line above where
//     the head projects;
//   - the lookout zone brings the soft letterbox's bars, growing at 8 per
//     second to 96 sy, and the second zone takes them away at the same pace;
//   - the camera cut comes out of black, the cut fade falling by the frame
//     time each frame.
// The picture the screenshot key takes on a frame shows the frames before
// it: k frames after the frame that started a change, k steps of it.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"

namespace hud_run_test {

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 0.05f;
// Level frames. F8 (66) takes a picture, H (35) is the list command, S (31)
// walks back.
constexpr int kLookoutOn = 525, kLookoutOff = 540, kCut = 570;
constexpr const char* kScript = "240 key 66 down\n241 key 66 up\n"
                                "440 key 66 down\n441 key 66 up\n"
                                "445 key 35 down\n446 key 35 up\n"
                                "450 key 66 down\n451 key 66 up\n"
                                "455 key 35 down\n456 key 35 up\n"
                                "460 console Teleport guard_hut\n"
                                "470 key 31 down\n490 key 31 up\n"
                                "495 key 66 down\n496 key 66 up\n"
                                "500 console Teleport guard_view\n"
                                "510 key 66 down\n511 key 66 up\n"
                                "512 console Action guard_call\n"
                                "516 key 66 down\n517 key 66 up\n"
                                "520 console Teleport game_start_point\n"
                                "525 console Teleport lookout_on\n"
                                "526 key 66 down\n527 key 66 up\n"
                                "535 key 66 down\n536 key 66 up\n"
                                "540 console Teleport lookout_off\n"
                                "541 key 66 down\n542 key 66 up\n"
                                "560 key 66 down\n561 key 66 up\n"
                                "570 console Teleport camera_cut\n"
                                "571 key 66 down\n572 key 66 up\n"
                                "580 key 66 down\n581 key 66 up\n"
                                "600 key 66 down\n601 key 66 up\n"
                                "730 console Teleport guard_hut\n"
                                "740 key 31 down\n760 key 31 up\n"
                                "765 key 66 down\n766 key 66 up\n"
                                "770 console Hud_done\n";
enum Shot {
    kTaskOpen,
    kTaskClosed,
    kListShown,
    kRadio,
    kBeforeCall,
    kCall,
    kBarsGrowing,
    kBarsFull,
    kBarsGoing,
    kBarsGone,
    kCutStart,
    kCutHalf,
    kCutOver,
    kRadioOver
};
// The frames of the shots that follow a change.
constexpr int kBarsGrowingFrame = 526, kBarsFullFrame = 535, kBarsGoingFrame = 541;
constexpr int kCutStartFrame = 571, kCutHalfFrame = 580;

// The guard (tools/gen_levels.py) and the view 450 south of him; his head
// node stands 160 over his feet (tools/gen_character.py), the bubble's
// point 8 over it.
constexpr glm::vec3 kGuardView{-150.0f, 82.0f, 350.0f};
constexpr glm::vec3 kGuardHead{-150.0f, 168.0f, 800.0f};
constexpr float kFov = 1.1f * 0.7853982f;

constexpr uint32_t kOutline = 0x2F3C3D, kSubtitleText = 0xD1CCB1, kHudText = 0x9AEAFB;
// 0xA0 black over the scene keeps (255 - 160) / 255 of it.
constexpr float kBoxKeeps = 95.0f / 255.0f;

const gamerun::SharedRun& Level01() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_hud_run_", "HudRun",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 640\nscreenheight 480\nSimpleRender 1\nDrawShadows "
                   "0\nDrawPostprocess 0\n"
                   "runworld worlds\\level_01.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            // The hero's words at the level's start leave their subtitle up
            // over the list box's lower edge until after the list's pictures.
            fs::remove(dir / "scripts" / "hero_dialogues" / "level_01.txt");
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.05"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Hud_done") != std::string::npos; }, 300);
    return run;
}

Bmp Picture(int n) {
    Bmp b;
    EXPECT_TRUE(ReadScreenshot(Level01().dir, n, &b)) << "screenshot " << n;
    return b;
}

int Channel(uint32_t p, int shift) {
    return int(p >> shift & 0xFF);
}

// Every channel within `tolerance` of `colour`.
bool Near(uint32_t p, uint32_t colour, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(p, shift) - Channel(colour, shift)) > tolerance) return false;
    return true;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) for which `is` holds.
template <class Is> int CountIn(const Bmp& b, int x0, int y0, int x1, int y1, Is is) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(b.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(b.width, x1); ++x)
            n += is(b.At(x, y)) ? 1 : 0;
    return n;
}

// The rows of black bar from the top (or the bottom) along column `x`.
int BarRows(const Bmp& b, int x, bool top) {
    int n = 0;
    while (n < b.height && b.At(x, top ? n : b.height - 1 - n) == 0)
        ++n;
    return n;
}

double Mean(const Bmp& b) {
    double sum = 0;
    for (uint32_t p : b.px)
        sum += Channel(p, 16) + Channel(p, 8) + Channel(p, 0);
    return sum / double(b.px.size());
}

std::string Hex(uint32_t p) {
    char s[16];
    std::snprintf(s, sizeof s, "%06X", p);
    return s;
}

class HudRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(Level01().dir); }
    void SetUp() override { ASSERT_TRUE(Level01().reached) << Level01().Log(); }
};
GAMERUN_SHARED_SUITE(HudRun);

TEST_F(HudRun, TheTaskPanelOpensWithTheNewTaskAndClosesTenSecondsLater) {
    const Bmp open = Picture(kTaskOpen), closed = Picture(kTaskClosed);
    ASSERT_GT(open.width, 0);
    const float sx = float(open.width) / 1024, sy = float(open.height) / 768;
    // The frame's light border along the panel's left edge, (32, 180) and
    // 120 high.
    const int borderX = int(32 * sx) + 1, borderY = int(240 * sy);
    EXPECT_TRUE(Near(open.At(borderX, borderY), kHudText, 16)) << Hex(open.At(borderX, borderY));
    EXPECT_FALSE(Near(closed.At(borderX, borderY), kHudText, 16)) << Hex(closed.At(borderX, borderY));
    // "New task: ..." centred at (512, 320), 18 high, in the HUD's text colour.
    const int x = int(512 * sx), y = int(320 * sy), half = int(300 * sx), high = int(18 * sy) + 2;
    auto text = [](uint32_t p) { return Near(p, kHudText, 24); };
    EXPECT_GT(CountIn(open, x - half, y, x + half, y + high, text), 20);
    EXPECT_EQ(CountIn(closed, x - half, y, x + half, y + high, text), 0);
}

TEST_F(HudRun, TheListCommandShowsTheObjectiveListsBoxFrom570) {
    const Bmp closed = Picture(kTaskClosed), list = Picture(kListShown);
    ASSERT_GT(list.width, 0);
    const float sx = float(list.width) / 1024, sy = float(list.height) / 768;
    const int x = int(512 * sx), top = int(std::ceil(570 * sy)), bottom = int(672 * sy);
    EXPECT_TRUE(Near(list.At(x, top), kHudText, 16)) << Hex(list.At(x, top));
    EXPECT_TRUE(Near(list.At(x, bottom - 1), kHudText, 16)) << Hex(list.At(x, bottom - 1));
    EXPECT_FALSE(Near(list.At(x, top - 3), kHudText, 16)) << Hex(list.At(x, top - 3));
    EXPECT_FALSE(Near(closed.At(x, top), kHudText, 16)) << Hex(closed.At(x, top));
}

TEST_F(HudRun, TheRadiosLineSitsInADarkenedBoxWithItsOutlineJustOutside) {
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 radio"), 1u);
    const Bmp on = Picture(kRadio), over = Picture(kRadioOver);
    ASSERT_GT(on.width, 0);
    const float sx = float(on.width) / 1024, sy = float(on.height) / 768;
    // One line, no letterbox: the base at 660, the box from 6 above it, one
    // line of 20 and 12 more high, each edge rounded to a whole pixel.
    const float base = 660 * sy;
    const int top = int(std::lround(base - 6 * sy)), bottom = int(std::lround(base - 6 * sy + 32 * sy));
    const int centre = int(512 * sx), middle = (top + bottom) / 2;
    // The box covers the rows top .. bottom - 1; the outline's lines lie at
    // top - 1 and bottom + 1 and in the columns beside it likewise. Its
    // sides, found from the middle outwards along the row half way down.
    int left = centre, right = centre;
    while (left > 0 && !Near(on.At(left, middle), kOutline, 2))
        --left;
    while (right + 1 < on.width && !Near(on.At(right, middle), kOutline, 2))
        ++right;
    ASSERT_GT(left, 0);
    ASSERT_LT(right + 1, on.width);
    // Centred on 512, at least the 40 of margin wide.
    EXPECT_LE(std::abs(left + right - 2 * centre), 2) << left << ".." << right;
    EXPECT_GT(right - left, int(40 * sx));
    for (const int x : {left + 2, centre, right - 2}) {
        SCOPED_TRACE("column " + std::to_string(x));
        EXPECT_TRUE(Near(on.At(x, top - 1), kOutline, 2)) << Hex(on.At(x, top - 1));
        EXPECT_TRUE(Near(on.At(x, bottom + 1), kOutline, 2)) << Hex(on.At(x, bottom + 1));
        EXPECT_FALSE(Near(over.At(x, top - 1), kOutline, 2)) << Hex(over.At(x, top - 1));
    }
    // Inside, away from the text, the scene kept at the box's share.
    for (const int y : {top, top + 1, bottom - 1}) {
        const uint32_t inside = on.At(left + 2, y), scene = over.At(left + 2, y);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(inside, shift), Channel(scene, shift) * kBoxKeeps, 2.5)
                << left + 2 << "," << y << " " << Hex(inside) << " over " << Hex(scene);
    }
    auto text = [](uint32_t p) { return Near(p, kSubtitleText, 12); };
    EXPECT_GT(CountIn(on, left, top, right, bottom, text), 10);
    EXPECT_EQ(CountIn(over, left, top, right, bottom, text), 0);
}

TEST_F(HudRun, TheGuardsCallShowsInWhiteALineAboveWhereHisHeadProjects) {
    const Bmp before = Picture(kBeforeCall), call = Picture(kCall);
    ASSERT_GT(call.width, 0);
    const float sx = float(call.width) / 1024, sy = float(call.height) / 768;
    const screenprobe::View view{kGuardView, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};
    const glm::vec2 head = screenprobe::OnScreen(view, call, kGuardHead);
    // One line of 16 sy, its top 16 sy above the head's point.
    const int x = int(head.x), y0 = int(head.y - 16 * sy) - 1, y1 = int(head.y) + 2;
    auto white = [](uint32_t p) { return Near(p, 0xFFFFFF, 16); };
    const int half = int(200 * sx);
    EXPECT_GT(CountIn(call, x - half, y0, x + half, y1, white), 10) << head.x << "," << head.y;
    EXPECT_EQ(CountIn(before, x - half, y0, x + half, y1, white), 0);
    // Nothing of it further up.
    EXPECT_EQ(CountIn(call, x - half, y0 - int(40 * sy), x + half, y0 - 2, white), 0);
}

// The soft letterbox's fraction, k frames after its zone, at 8 per second.
float Fraction(int frames) {
    return std::min(1.0f, 8.0f * kFrame * float(frames));
}

TEST_F(HudRun, TheLookoutsBarsSlideInAndOutAtEightPerSecond) {
    const std::string log = Level01().Log();
    EXPECT_EQ(gamerun::Count(log, "level_01 lookout on"), 1u);
    EXPECT_EQ(gamerun::Count(log, "level_01 lookout off"), 1u);
    struct Case {
        Shot shot;
        float fraction;
    };
    for (const Case& c :
         {Case{kBarsGrowing, Fraction(kBarsGrowingFrame - kLookoutOn)},
          Case{kBarsFull, Fraction(kBarsFullFrame - kLookoutOn)},
          Case{kBarsGoing, 1.0f - Fraction(kBarsGoingFrame - kLookoutOff)}, Case{kBarsGone, 0.0f}}) {
        SCOPED_TRACE("shot " + std::to_string(c.shot) + ", fraction " + std::to_string(c.fraction));
        const Bmp b = Picture(c.shot);
        ASSERT_GT(b.width, 0);
        const int rows = int(std::lround(c.fraction * 96 * float(b.height) / 768));
        // Along both edges (the subtitle's text may lie over the bottom bar's
        // middle).
        for (const int x : {1, b.width - 2}) {
            EXPECT_EQ(BarRows(b, x, true), rows) << "top, column " << x;
            EXPECT_EQ(BarRows(b, x, false), rows) << "bottom, column " << x;
        }
    }
}

TEST_F(HudRun, TheCameraCutComesOutOfBlackByTheFrameTimeEachFrame) {
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 camera cut"), 1u);
    // The cut's view stands still for two seconds: the frames of the fade
    // differ from the view after it only by the black over it.
    const double clear = Mean(Picture(kCutOver));
    ASSERT_GT(clear, 40);
    for (const auto& [shot, frames] :
         {std::pair{kCutStart, kCutStartFrame - kCut}, {kCutHalf, kCutHalfFrame - kCut}}) {
        const double alpha = std::max(0.0, 1.0 - kFrame * frames);
        EXPECT_NEAR(Mean(Picture(shot)) / clear, 1.0 - alpha, 0.03) << "shot " << shot;
    }
}

} // namespace

} // namespace hud_run_test
