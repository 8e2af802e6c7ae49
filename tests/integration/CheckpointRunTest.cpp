// The real program headless on the arena with a script: the player turns
// toward the cast, steps into the zone that asks for a checkpoint
// (tools/gen_arena.py), and a screenshot is taken when he has settled; he
// turns away, goes on to the killing floor and dies, and fire two seconds
// after his death loads the checkpoint back. The screenshot as long after
// the load shows what the one after the checkpoint showed (his view, the
// items and the cast back in place), the one of his death shows something
// else, and the log holds no load error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptedShots.h"

namespace {

// At 30 frames a second: the armed bots sent away, a quarter turn left
// toward the cast, into the zone (its checkpoint is written on the next
// frame, before he falls the 64 the teleport lifts him), a screenshot 50
// frames on; an eighth turn back, which the checkpoint must not keep; to the
// killing floor (he dies 7 frames later), a screenshot of the death; fire
// 2.4 s after it loads the checkpoint in that frame, and the loaded game
// holds him still for two frames more than the zone's entry did: the last
// screenshot 52 frames after the load.
const std::string kScript = armedbots::OutLines() + std::string("250 mouse -524 0\n"
                                                                "280 console Teleport arena_checkpoint_zone\n"
                                                                "330 key 66 down\n"
                                                                "331 key 66 up\n"
                                                                "335 mouse 262 0\n"
                                                                "340 console Teleport arena_kill\n"
                                                                "390 key 66 down\n"
                                                                "391 key 66 up\n"
                                                                "420 button 0 down\n"
                                                                "421 button 0 up\n"
                                                                "472 key 66 down\n"
                                                                "473 key 66 up\n");

// The share of pixels whose channels differ by more than `by` in any one.
double Differing(const Bmp& a, const Bmp& b, int by) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((a.px[i] >> shift) & 0xFF) - int((b.px[i] >> shift) & 0xFF));
            if (d > by) {
                ++n;
                break;
            }
        }
    return double(n) / double(a.px.size());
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
    std::filesystem::remove_all(dir);
}

} // namespace
