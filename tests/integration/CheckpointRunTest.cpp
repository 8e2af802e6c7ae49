// The real program headless on the arena with a script: the player turns
// toward the cast, steps into the zone that asks for a checkpoint
// (tools/gen_arena.py), and a screenshot is taken when he has settled; he
// turns away, goes on to the killing floor and dies, and fire two seconds
// after his death loads the checkpoint back; fire again ends the wait for
// continue. The screenshot as long after that shows what the one after the
// checkpoint showed (his view, the
// items and the cast back in place, probed where GLM projects them), the
// one of his death shows something else, and the log holds no load error.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptedShots.h"

namespace checkpoint_run_test {

namespace {

// At 30 frames a second: the armed bots sent away, a turn left (687 counts
// of 0.003 radians: from +z past -x, between the cast and the pickups), into
// the zone (its checkpoint is written on the next frame, before he falls
// the 64 the teleport lifts him), a screenshot 50 frames on; an eighth turn
// back, which the checkpoint must not keep; to the killing floor (he dies 7
// frames later), a screenshot of the death; fire 2.4 s after it loads the
// checkpoint at the next frame, which restarts the level frames at 99; the
// game waits on its black screen while they count up again, and fire at
// frame 430 of the second count ends the wait. The loaded game holds him
// still for two frames more than the zone's entry did: the last screenshot
// 52 frames after the continue.
const std::string kScript = armedbots::OutLines() + std::string("250 mouse -687 0\n"
                                                                "280 console Teleport arena_checkpoint_zone\n"
                                                                "330 key 66 down\n"
                                                                "331 key 66 up\n"
                                                                "335 mouse 262 0\n"
                                                                "340 console Teleport arena_kill\n"
                                                                "390 key 66 down\n"
                                                                "391 key 66 up\n"
                                                                "420 button 0 down\n"
                                                                "421 button 0 up\n"
                                                                "430 button 0 down\n"
                                                                "431 button 0 up\n"
                                                                "482 key 66 down\n"
                                                                "483 key 66 up\n");

// The eye at the checkpoint: the zone's place (tools/gen_arena.py), the
// body's middle 36 over the floor once he has fallen the 64 the teleport
// lifts him, the eye 46 above that; the yaw of the script's turn.
const glm::vec3 kEye(700.0f, 82.3f, 200.0f);
const float kYaw = -687 * 0.003f;

// Where a point falls on the picture: the lens spans the vertical angle of
// view (CurrentFOV 1.1 x 45 degrees) up and down and that angle times the
// aspect across.
glm::ivec2 OnScreen(const Bmp& shot, const glm::vec3& p) {
    const glm::vec3 forward(std::sin(kYaw), 0.0f, std::cos(kYaw));
    const glm::vec4 c = glm::lookAtLH(kEye, kEye + forward, glm::vec3(0, 1, 0)) * glm::vec4(p, 1);
    const float fov = 1.1f * 0.7853982f, aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * fov * aspect), c.y / c.z / std::tan(0.5f * fov));
    return {int((ndc.x + 1.0f) * 0.5f * float(shot.width)), int((1.0f - ndc.y) * 0.5f * float(shot.height))};
}

// Pixels of a colour within 3 of the point where `p` projects.
template <class Colour> int Around(const Bmp& shot, const glm::vec3& p, Colour is) {
    const glm::ivec2 at = OnScreen(shot, p);
    int n = 0;
    for (int y = at.y - 3; y <= at.y + 3; ++y)
        for (int x = at.x - 3; x <= at.x + 3; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const uint32_t px = shot.At(x, y);
            n += is(int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF));
        }
    return n;
}

// The cast's runner (its respawner at (200, 0, 200)) by its dark green
// shirt, 100 over the floor; the shotgun pickup at (0, 0, -400), an item
// the load removes and makes again, by its blued steel: its barrel 4.5 over
// the floor (tools/gun_shapes.py's shape made 44 long), 900 away a line of
// one row across the seven columns about its middle, of which the wooden
// fore-end and the gaps between its parts leave at least three blue. No
// wall or floor of the arena is either.
const glm::vec3 kRunnerShirt(200.0f, 100.0f, 200.0f), kShotgun(0.0f, 4.5f, -400.0f);
constexpr int kSteelPixels = 3;
bool Shirt(int r, int g, int b) {
    return g >= r + 12 && g >= b + 12 && r < 48;
}
bool Blue(int r, int g, int b) {
    return b >= 2 * r && b >= g + 25;
}

TEST(CheckpointRun, FireAfterDeathLoadsTheCheckpointAsItWasTaken) {
    const std::filesystem::path dir = gamerun::CopyDemoData("zt_checkpoint_run_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\arena.w", kScript.c_str(), 3, "0.033333", "Debug 1\r\n");
    const std::string log = gamerun::ReadFile(dir / "!console.txt");
    ASSERT_EQ(shots.size(), 3u) << log;
    EXPECT_TRUE(std::filesystem::exists(dir / "save" / "checkpoint0000.sav")) << log;
    EXPECT_NE(log.find("Arena checkpoint"), std::string::npos) << log;
    EXPECT_EQ(log.find("No checkpoints to load!"), std::string::npos) << log;
    EXPECT_EQ(log.find("ends early"), std::string::npos) << log;
    EXPECT_EQ(log.find("runs past the file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Nie ma description"), std::string::npos) << log;
    const Bmp &taken = shots[0], &dead = shots[1], &loaded = shots[2];
    EXPECT_GT(Differing(taken, dead, 32), 0.10) << "the death's view is another";
    EXPECT_LT(Differing(taken, loaded, 32), 0.03) << "the loaded checkpoint shows what was saved";
    const struct {
        const char* name;
        const Bmp* shot;
        bool shown;
    } probes[] = {
        {"at the checkpoint", &taken, true}, {"at his death", &dead, false}, {"loaded", &loaded, true}};
    for (const auto& p : probes) {
        const int shirt = Around(*p.shot, kRunnerShirt, Shirt), blue = Around(*p.shot, kShotgun, Blue);
        if (p.shown) {
            EXPECT_GE(shirt, 25) << "the runner where GLM puts it, " << p.name;
            EXPECT_GE(blue, kSteelPixels) << "the shotgun where GLM puts it, " << p.name;
        } else {
            EXPECT_EQ(shirt, 0) << p.name;
            EXPECT_EQ(blue, 0) << p.name;
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace

} // namespace checkpoint_run_test
