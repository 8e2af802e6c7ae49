// The yard's effects as a player meets them, in the real program played by
// an input script on a fixed clock: the MP's rounds on the concrete throw
// no toy cube, and an effect file whose repeated child never ends (its life
// is not a number) still leaves room for the rocket and its blast, with the
// file and key named in the log.
//
// ZT_YARD_EFFECTS_PICTURE=DIR copies the screenshots there, to be looked at.
#include <gtest/gtest.h>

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
                                                          2, "0.033333");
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
                                                          2, "0.033333");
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

} // namespace

} // namespace yard_effects_run_test
