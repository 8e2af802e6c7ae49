// The yard's effects as a player meets them, in the real program played by
// an input script on a fixed clock: the MP's rounds on the concrete throw
// no toy cube, and an effect file whose repeated child never ends (its life
// is not a number) still leaves room for the rocket and its blast, with the
// file and key named in the log. One round of the MP breaks a window pane,
// in the yard and in the arena.
//
// ZT_YARD_EFFECTS_PICTURE=DIR copies the screenshots there, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/ScriptedShots.h"

namespace yard_effects_run_test {

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
Rgb Channels(uint32_t c) {
    return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
}

// A colour of the demo crate's checkers (255, 130, 0) and (132, 65, 0),
// lit: orange to brown, green about half the red, next to no blue.
bool CrateColoured(uint32_t c) {
    const Rgb p = Channels(c);
    return p.r > 60 && p.g * 10 > p.r * 3 && p.g * 10 < p.r * 7 && p.b * 5 < p.r;
}
// Off the held weapon (its wood is of the same hues), in the bottom right.
int CrateColouredPixels(const Bmp& shot) {
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if ((x < shot.width * 3 / 5 || y < shot.height * 3 / 5) && CrateColoured(shot.At(x, y))) ++n;
    return n;
}

void Keep(const fs::path& dir, const std::vector<std::string>& names) {
    const char* out = std::getenv("ZT_YARD_EFFECTS_PICTURE");
    if (!out) return;
    for (size_t i = 0; i < names.size(); ++i) {
        char shot[32];
        std::snprintf(shot, sizeof shot, "zt_screen%04u.bmp", unsigned(i));
        fs::copy_file(dir / shot, fs::path(out) / (names[i] + ".bmp"), fs::copy_options::overwrite_existing);
    }
}

// The yard's grass is two fifths of its frames' cost. Neither test reads
// it: the concrete shows no crate colour and the blast lights the wall as
// much with it as without (0 crate pixels either way; 2,908 lit pixels with
// the grass, 2,990 without).
constexpr const char* kNoGrass = "DrawGrass 0\r\n";

class YardEffectsRun : public gamerun::FreshDataRun<> {
  protected:
    YardEffectsRun() : FreshDataRun("zt_yard_effects_") {}
};

// From the start, the MP drawn and the view turned down to the concrete a
// few steps ahead: a burst, then a screenshot as its last rounds hit (the
// muzzle's flash gone) and one a second later. Neither shows the crate's
// colours: no chip is a crate-textured cube, none lies on the ground.
TEST_F(YardEffectsRun, MpRoundsOnTheConcreteLeaveNoCube) {
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir_, "worlds\\yard.w",
                                                          "230 console Gimme MP\n"
                                                          "232 console God 1\n"
                                                          "300 mouse 0 131\n"
                                                          "320 button 0 down\n"
                                                          "330 button 0 up\n"
                                                          "336 key 66 down\n"
                                                          "337 key 66 up\n"
                                                          "366 key 66 down\n"
                                                          "367 key 66 up\n",
                                                          2, "0.033333", kNoGrass);
    ASSERT_EQ(shots.size(), 2u);
    Keep(dir_, {"mp_concrete_hit", "mp_concrete_later"});
    for (size_t i = 0; i < shots.size(); ++i)
        EXPECT_LT(CrateColouredPixels(shots[i]), 4) << "screenshot " << i;
}

// The yard's fountain (in view from the start) throws eight sparks a step
// whose life is not a number, enough to fill every instance slot before the
// shot: the reader refuses the value, names the file and the key, and the
// sparks end. The rocket fired at the wall ahead flies and its blast lights
// the view (far enough not to hurt the player much).
TEST_F(YardEffectsRun, ANanLifeEffectLeavesRoomForTheRocketsBlast) {
    {
        std::ofstream spark(dir_ / "afx" / "yard_spark.afx", std::ios::app);
        spark << "Life_Time nan\r\n";
        std::ofstream fountain(dir_ / "afx" / "yard_fountain.afx", std::ios::app);
        for (int i = 0; i < 7; ++i)
            fountain << "Every 0.02 yard_spark 0\r\n";
    }
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir_, "worlds\\yard.w",
                                                          "230 console Gimme rlauncher\n"
                                                          "232 console God 1\n"
                                                          "520 key 66 down\n"
                                                          "521 key 66 up\n"
                                                          "530 button 0 down\n"
                                                          "531 button 0 up\n"
                                                          "556 key 66 down\n"
                                                          "557 key 66 up\n",
                                                          2, "0.033333", kNoGrass);
    ASSERT_EQ(shots.size(), 2u);
    Keep(dir_, {"nan_life_before", "nan_life_blast"});
    const std::string log = Log();
    EXPECT_NE(log.find("afx\\yard_spark.afx: line "), std::string::npos) << log;
    EXPECT_NE(log.find(": Life_Time nan is not a finite number"), std::string::npos) << log;
    // The blast: a warm glow where the view was not lit before the shot.
    int lit = 0;
    for (size_t i = 0; i < shots[0].px.size(); ++i) {
        const Rgb a = Channels(shots[0].px[i]), b = Channels(shots[1].px[i]);
        lit += b.r > 200 && b.g > 120 && b.r > b.b + 60 && b.r + b.g + b.b > a.r + a.g + a.b + 150 ? 1 : 0;
    }
    EXPECT_GT(lit, 200) << "no blast in view";
}

// ---- A window pane shot -------------------------------------------------------------------

// The pane's glass as lit: green over red, green and blue close (the sky
// has more blue than green).
bool Glassy(uint32_t c) {
    const Rgb p = Channels(c);
    return p.g > p.r + 25 && std::abs(p.g - p.b) <= 12;
}

struct Box {
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    bool Empty() const { return x1 < x0; }
    Box Grown(int by, const Bmp& shot) const {
        return {std::max(0, x0 - by), std::min(shot.width - 1, x1 + by), std::max(0, y0 - by),
                std::min(shot.height - 1, y1 + by)};
    }
};
int GlassyIn(const Bmp& shot, const Box& b) {
    int n = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x)
            n += Glassy(shot.At(x, y)) ? 1 : 0;
    return n;
}

struct PaneShot {
    const char* name;
    const char* world;
    const char* script; // MP in hand, the crosshair on the pane
};
std::ostream& operator<<(std::ostream& o, const PaneShot& c) {
    return o << c.name;
}

class PaneShotProgram : public gamerun::FreshDataRun<::testing::TestWithParam<PaneShot>> {
  protected:
    PaneShotProgram() : FreshDataRun("zt_pane_shot_") {}
};

// The crosshair on the pane: a screenshot, one round, a screenshot as the
// shards fly (a fifth of a second after) and one two and a half seconds
// later. The glass about the crosshair (the upper two thirds of the view,
// off the HUD's corners) is broken on the second, its shards still there,
// and gone on the third.
TEST_P(PaneShotProgram, OneRoundBreaksThePaneIntoShardsThatGo) {
    const PaneShot& c = GetParam();
    const std::string script = std::string(c.script) + "260 key 66 down\n261 key 66 up\n"
                                                       "270 button 0 down\n271 button 0 up\n"
                                                       "276 key 66 down\n277 key 66 up\n"
                                                       "350 key 66 down\n351 key 66 up\n";
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir_, c.world, script.c_str(), 3, "0.033333");
    ASSERT_EQ(shots.size(), 3u);
    Keep(dir_,
         {std::string(c.name) + "_pane", std::string(c.name) + "_shards", std::string(c.name) + "_gone"});
    const Bmp& whole = shots[0];
    Box pane;
    for (int y = 0; y < whole.height * 2 / 3; ++y)
        for (int x = whole.width / 2 - whole.width / 10; x <= whole.width / 2 + whole.width / 10; ++x)
            if (Glassy(whole.At(x, y)))
                pane = {std::min(pane.x0, x), std::max(pane.x1, x), std::min(pane.y0, y),
                        std::max(pane.y1, y)};
    ASSERT_FALSE(pane.Empty()) << "no glass about the crosshair";
    const int glass = GlassyIn(whole, pane);
    ASSERT_GT(glass, 300) << "the pane in view";
    int changed = 0;
    for (int y = pane.y0; y <= pane.y1; ++y)
        for (int x = pane.x0; x <= pane.x1; ++x) {
            const Rgb a = Channels(whole.At(x, y)), b = Channels(shots[1].At(x, y));
            changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40 ? 1 : 0;
        }
    const int area = (pane.x1 - pane.x0 + 1) * (pane.y1 - pane.y0 + 1);
    EXPECT_GT(changed * 4, area) << "the pane broken: " << changed << " of " << area << " changed";
    EXPECT_GT(GlassyIn(shots[1], pane.Grown(20, whole)) * 5, glass) << "its shards fly";
    EXPECT_LT(GlassyIn(shots[2], pane) * 50, glass) << "and are gone";
}

INSTANTIATE_TEST_SUITE_P(Worlds, PaneShotProgram,
                         ::testing::Values(
                             // From the start, turned right to the first pane, 300 ahead and 400 east.
                             PaneShot{"yard", "worlds\\yard.w",
                                      "230 console Gimme MP\n232 console God 1\n240 mouse 309 0\n"},
                             // From the mark "wp_a", turned left to the pane 850 north and 350 west.
                             PaneShot{"arena", "worlds\\arena.w",
                                      "221 console God 1\n222 console Teleport wp_a\n230 console Gimme MP\n"
                                      "240 mouse -130 0\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace yard_effects_run_test
