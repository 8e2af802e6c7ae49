// The real program, headless, on the demo world: a script takes the player
// (flying) to the radio's switch and turns him toward the second character
// (40 degrees left, 18 down: 524 mouse units are a quarter turn),
// takes two screenshots a quarter of a second apart while both stand idle,
// fires the switch that starts the second one's walk, and takes two more.
// The walk's pair differs where the walking legs are (pixels of the legs'
// colours that changed) many times more than the idle pair does there, and
// nowhere else that the idle pair left unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptedShots.h"

namespace walking_character_run_test {

namespace fs = std::filesystem;
using namespace charactercolours;

namespace {

// At 32 frames a second, eight frames between the shots of a pair.
constexpr const char* kFrameTime = "0.03125";
constexpr const char* kScript = "210 console mucha 1\n"
                                "212 console Teleport radio_switch\n"
                                "214 mouse -236 105\n"
                                "240 key 66 down\n"
                                "241 key 66 up\n"
                                "248 key 66 down\n"
                                "249 key 66 up\n"
                                "260 console Action anim_idzie\n"
                                "280 key 66 down\n"
                                "281 key 66 up\n"
                                "288 key 66 down\n"
                                "289 key 66 up\n";

bool Changed(const Bmp& a, const Bmp& b, size_t i) {
    return Difference(Split(a.px[i]), Split(b.px[i])) > 24;
}

bool Leg(const Bmp& a, size_t i) {
    const Rgb c = Split(a.px[i]);
    return kYellow.is(c) || kPurple.is(c);
}

TEST(WalkingCharacterRun, TheSwitchesWalkChangesTheShotsAroundTheLegsAndNowhereStill) {
    const fs::path dir = gamerun::CopyDemoData("zt_walk_");
    // No camera ride: the script's view stays.
    const fs::path world = dir / "worlds" / "test.w";
    std::string text = gamerun::ReadFile(world);
    for (const char* line :
         {"\taction_camera_look_from_object camera_rider\n", "\taction_camera_look_from_socket top\n",
          "\taction_camera_look_from_time 600\n"}) {
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        text.erase(at, std::string(line).size());
    }
    std::ofstream(world, std::ios::binary) << text;

    // No water or grass is in this view: the four pictures come out byte for
    // byte the same without them, a fifth cheaper.
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir, "worlds\\test.w", kScript, 4, kFrameTime,
                                                          "DrawWater 0\r\nDrawGrass 0\r\n");
    // ZT_WALK_PICTURES=DIR keeps the shots, to be looked at.
    if (const char* keep = std::getenv("ZT_WALK_PICTURES"))
        for (size_t i = 0; i < shots.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "zt_screen%04u.bmp", unsigned(i));
            fs::copy_file(dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
        }
    fs::remove_all(dir);
    ASSERT_EQ(shots.size(), 4u);
    const Bmp &idle0 = shots[0], &idle1 = shots[1], &walk0 = shots[2], &walk1 = shots[3];
    ASSERT_EQ(idle0.px.size(), walk1.px.size());
    const int w = walk0.width, h = walk0.height;

    // The changed leg pixels of each pair, and the box of the walk's.
    int idleLegs = 0, walkLegs = 0;
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            idleLegs += Changed(idle0, idle1, i) && (Leg(idle0, i) || Leg(idle1, i));
            if (Changed(walk0, walk1, i) && (Leg(walk0, i) || Leg(walk1, i))) {
                ++walkLegs;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    EXPECT_GE(walkLegs, w * h / 2000) << "the walking legs moved";
    EXPECT_LE(idleLegs * 4, walkLegs) << "idle legs hardly move";

    // Around the legs (their box, widened by a twentieth of the picture for
    // the body and its shadow), the walk's pair may differ; elsewhere only
    // where the idle pair differed too (the world's own movers).
    const int margin = w / 20;
    int stillChanged = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin) continue;
            const size_t i = size_t(y) * w + x;
            stillChanged += Changed(walk0, walk1, i) && !Changed(idle0, idle1, i);
        }
    EXPECT_LE(stillChanged, w * h / 1000) << "the legs' box " << x0 << "," << y0 << " - " << x1 << "," << y1;
}

} // namespace

} // namespace walking_character_run_test
