// The real game headless on level_01 (tools/gen_levels.py) at 320 x 240 on
// a fixed clock of 0.05 s, its sound captured, looking at the HUD's map
// corner, waypoint, countdown and typed caption:
//   - put before the gate, the minimap shows its circle in the frame colour
//     and its map inside, which turns when the player turns;
//   - "Action level_01_waypoint_gate" marks the gate where it projects, with
//     its distance ("11 m") above; turned away to the left, the mark becomes
//     the right edge's arrow;
//   - "Action level_01_countdown" (15 s): 5.5 s later it shows 00:09 in red,
//     and the clock clicks (6100 Hz, tools/gen_sounds.sh) come one second
//     apart from 10 s left;
//   - the level's subtitle, set at level frame 220, types itself at (40, 560):
//     two pictures 0.25 s apart differ by five characters.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace hud_elements_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames. F8 (66) takes a picture: 0 before the waypoint, 1 and 2
// with it (the caption typing, 5 frames apart), 3 turned left, 4 with the
// countdown at 9.5 s.
constexpr const char* kScript = "100 console Action level_01_quiet\n"
                                "203 console Teleport gate_view\n"
                                "226 key 66 down\n227 key 66 up\n"
                                "228 console Action level_01_waypoint_gate\n"
                                "232 key 66 down\n233 key 66 up\n"
                                "237 key 66 down\n238 key 66 up\n"
                                "240 mouse -350 0\n"
                                "243 key 66 down\n244 key 66 up\n"
                                "245 console Action level_01_countdown\n"
                                "355 key 66 down\n356 key 66 up\n";
enum Shot { kBefore, kMarked, kMarkedLater, kTurned, kCountdown };

constexpr int kRate = 44100;
constexpr double kClickHz = 6100;
constexpr int kClickBlock = kRate / 100;

// tools/gen_levels.py: the view before the gate, and the gate.
constexpr glm::vec3 kGateView{500.0f, 0.0f, -100.0f}, kGate{500.0f, 0.0f, 616.0f};
constexpr float kStandingEye = 82.0f;
constexpr float kFov = 1.1f * 0.7853982f; // the default view, vertically

const gamerun::SharedRun& Level01() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_hud_elements_", "HudElementsRun",
        [](const fs::path& dir) {
            // At 640 x 480: the caption's letters stand within 3 pixels of their
            // place. The HUD is all it reads: the simple pipeline draws the
            // world behind it for far less.
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 640\nscreenheight 480\nSimpleRender 1\nrunworld "
                   "worlds\\level_01.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::CaptureEnvironment(
                dir, dir / "out.wav",
                {{"ZT_FRAME_TIME", "0.05"}, {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        },
        [](const std::string& log) { return log.find("level_01 countdown over") != std::string::npos; }, 300);
    return run;
}

Bmp Picture(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "zt_screen%04d.bmp", n);
    Bmp b;
    EXPECT_TRUE(ReadBmp(Level01().dir / name, &b)) << name;
    return b;
}

int Ch(uint32_t p, int shift) {
    return int(p >> shift & 0xFF);
}

bool Near(uint32_t p, uint32_t rgb, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(Ch(p, shift) - Ch(rgb, shift)) > tolerance) return false;
    return true;
}

class HudElementsRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(Level01().dir); }
    void SetUp() override {
        ASSERT_TRUE(Level01().reached) << Level01().Log();
        for (int i = kBefore; i <= kCountdown; ++i) {
            shots_.push_back(Picture(i));
            ASSERT_GT(shots_.back().width, 0);
        }
        w_ = float(shots_[0].width);
        h_ = float(shots_[0].height);
    }
    // A virtual 1024 x 768 place in pixels.
    uint32_t At(Shot s, float x, float y) const {
        return shots_[s].At(int(x * w_ / 1024), int(y * h_ / 768));
    }
    // The minimap keeps to the vertical scale on both axes.
    uint32_t MapAt(Shot s, float x, float y) const {
        return shots_[s].At(int(x * h_ / 768), int(y * h_ / 768));
    }
    std::vector<Bmp> shots_;
    float w_ = 0, h_ = 0;
};
GAMERUN_SHARED_SUITE(HudElementsRun);

TEST_F(HudElementsRun, TheMinimapShowsItsCircleAndItsMapTurningWithThePlayer) {
    // The circle's band above the map, in the frame colour at full health.
    for (Shot s : {kMarked, kTurned, kCountdown})
        EXPECT_TRUE(Near(MapAt(s, 102, 590), 0x9AEAFB, 6)) << s << std::hex << " " << MapAt(s, 102, 590);
    // The map inside: of a grid over it, a good share changes when the
    // player turns; standing still, it stays.
    int turned = 0, still = 0, cells = 0;
    for (float y = 620; y <= 712; y += 12)
        for (float x = 56; x <= 148; x += 12) {
            if (std::fabs(x - 102) < 16 && std::fabs(y - 666) < 16) continue; // the heading mark
            if (std::fabs(x - 102) < 26 && y < 660) continue; // the waypoint's mark, shrinking
            ++cells;
            turned += !Near(MapAt(kMarkedLater, x, y), MapAt(kTurned, x, y), 12);
            still += !Near(MapAt(kBefore, x, y), MapAt(kMarkedLater, x, y), 12);
        }
    EXPECT_GT(turned, cells / 4) << turned << " of " << cells;
    EXPECT_LT(still, cells / 10) << still << " of " << cells;
}

TEST_F(HudElementsRun, TheWaypointMarksTheGateWithItsDistanceAndTurnsIntoTheRightEdgesArrow) {
    // Where the gate's foot projects from the standing eye, looking north.
    const glm::vec3 toGate = kGate - (kGateView + glm::vec3(0, kStandingEye, 0));
    const float cot = 1.0f / std::tan(kFov / 2);
    const float px = w_ / 2 + w_ / 2 * (toGate.x / toGate.z) * cot / (w_ / h_);
    const float py = h_ / 2 - h_ / 2 * (toGate.y / toGate.z) * cot;
    // The mark: the label colour at alpha 0xC0 over the picture before it.
    const uint32_t before = shots_[kBefore].At(int(px), int(py)),
                   marked = shots_[kMarked].At(int(px), int(py));
    for (int shift : {16, 8, 0}) {
        const int want = (Ch(0xB5B296, shift) * 0xC0 + Ch(before, shift) * 0x3F) / 255;
        EXPECT_NEAR(Ch(marked, shift), want, 10) << std::hex << before << " " << marked;
    }
    // "11 m" 36 units above: its pixels changed from the picture before.
    const float textY = py - 36 * h_ / 768;
    int text = 0;
    for (int y = int(textY); y < int(textY + 24 * h_ / 768); ++y)
        for (int x = int(px) - 20; x <= int(px) + 20; ++x)
            text += !Near(shots_[kBefore].At(x, y), shots_[kMarked].At(x, y), 24);
    EXPECT_GT(text, 4);
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 waypoint on the gate"), 1u);

    // Turned left: the arrow (hud_waypoint_prawo.tga, flat green) at the
    // right edge, none before the turn.
    auto greenAtRight = [&](Shot s) {
        int n = 0;
        for (int y = 0; y < int(h_); ++y)
            for (int x = int(w_ * 975 / 1024); x < int(w_); ++x) {
                const uint32_t p = shots_[s].At(x, y);
                n += Ch(p, 8) > Ch(p, 16) + 60 && Ch(p, 8) > Ch(p, 0) + 60;
            }
        return n;
    };
    EXPECT_EQ(greenAtRight(kMarkedLater), 0);
    EXPECT_GT(greenAtRight(kTurned), 20);
}

TEST_F(HudElementsRun, TheCountdownShows0009InRedAndTheClockClicksOneSecondApart) {
    // The time's digits centred at (512, 64), 34 units high.
    int red = 0, green = 0;
    for (float y = 66; y < 96; y += 768 / h_)
        for (float x = 452; x < 572; x += 1024 / w_) {
            const uint32_t p = At(kCountdown, x, y);
            red += Ch(p, 16) > 150 && Ch(p, 8) < 80 && Ch(p, 0) < 80;
            green += Ch(p, 8) > 150 && Ch(p, 16) < 80 && Ch(p, 0) < 80;
        }
    EXPECT_GT(red, 5);
    EXPECT_EQ(green, 0);

    const std::string log = Level01().Log();
    const fs::path capture = Level01().dir / "out.wav";
    const size_t started =
        gamerun::CaptureMarks(capture).FrameOf(log, log.find("level_01 countdown started"));
    ASSERT_NE(started, gamerun::CaptureMarks::kNever);
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(capture);
    std::vector<size_t> clicks;
    bool on = false;
    for (size_t f = started; f + kClickBlock * 4 <= out.samples.size() / 2; f += kClickBlock) {
        const bool loud = audiotest::BlockLevel(out, f, kClickBlock * 4, kClickHz, kRate) > -40.0;
        if (loud && !on) clicks.push_back(f);
        on = loud;
    }
    // From 10 s left (4 s in) down to 1 s left, when the countdown ends.
    ASSERT_GE(clicks.size(), 9u);
    ASSERT_LE(clicks.size(), 11u);
    EXPECT_NEAR(double(clicks[0] - started) / kRate, 4.0, 0.15);
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(double(clicks[i] - clicks[i - 1]) / kRate, 1.0, 0.06) << i;
}

TEST_F(HudElementsRun, TheLevelSubtitleTypesAtItsPlaceFiveCharactersInAQuarterSecond) {
    // The caption's columns: its pale yellow (0xFFFFB0) in its rows.
    auto columns = [&](Shot s, int* left, int* right) {
        *left = int(w_);
        *right = -1;
        for (int y = int(556 * h_ / 768); y < int(582 * h_ / 768); ++y)
            for (int x = 0; x < int(w_ / 2); ++x) {
                const uint32_t p = shots_[s].At(x, y);
                // Red and green equal, blue some 0.69 of them: not the sand.
                const int r = Ch(p, 16), b = Ch(p, 0);
                if (r > 200 && std::abs(r - Ch(p, 8)) <= 3 && b > r * 6 / 10 && b < r * 8 / 10) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                }
            }
    };
    int left1 = 0, right1 = 0, left2 = 0, right2 = 0;
    columns(kMarked, &left1, &right1);
    columns(kMarkedLater, &left2, &right2);
    ASSERT_GE(right1, 0);
    EXPECT_NEAR(left1, 40 * w_ / 1024, 3.0);
    EXPECT_EQ(left1, left2);
    // Five characters of the 18-unit font: some 4 to 14 units each.
    const float size = 18 * h_ / 768;
    EXPECT_GT(right2 - right1, int(5 * 0.22f * size)) << right1 << " " << right2;
    EXPECT_LT(right2 - right1, int(5 * 0.8f * size) + 1) << right1 << " " << right2;
}

} // namespace

} // namespace hud_elements_run_test
