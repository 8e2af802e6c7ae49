// The real program headless on level_01 at 320 x 240 on a fixed frame time,
// by main-loop frames ("@" lines: a load sends the level frames back):
//   - the player is put into the gate's checkpoint zone, which writes
//     "checkpoint0000.sav"; a screenshot there, another after he is put
//     before the gate's view;
//   - the load command (F9) loads the checkpoint and the game waits on its
//     black screen (a screenshot); fire, once the level's restart is whole,
//     puts him back at the gate: the picture is the checkpoint's again;
//   - "SaveGame a", "LoadGame a" and "SaveGame b" during the wait that load
//     starts give the same blocks but the fields the load sets.
// A second run on a fresh copy holding "a" cut in half: "LoadGame half"
// shows the damaged-save subtitle and the game goes on (another checkpoint
// is written).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/save/SaveFile.h"
#include "tests/game/SaveFiles.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/LoadedBlocks.h"
#include "tests/integration/ScriptedShots.h"

namespace save_game_run_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFrameTime = "0.033333";
// Its pictures are only compared with one another: the simple pipeline
// (no point lights, no shadow maps) draws them for far less.
constexpr const char* kConfig = "SimpleRender 1\r\n";

// F8 (66) takes a picture, F9 (67) loads the last checkpoint, the left
// button (fire) ends the wait. The load at 341 restarts the level frames at
// 99, so the restart is whole from about main-loop frame 446.
constexpr const char* kScript = "@260 console Teleport level_01_gate_checkpoint\n"
                                "@300 key 66 down\n@301 key 66 up\n"
                                "@310 console Teleport gate_view\n"
                                "@330 key 66 down\n@331 key 66 up\n"
                                "@340 key 67 down\n@341 key 67 up\n"
                                "@360 key 66 down\n@361 key 66 up\n"
                                "@470 button 0 down\n@471 button 0 up\n"
                                "@520 key 66 down\n@521 key 66 up\n"
                                "@540 console SaveGame a\n"
                                "@550 console LoadGame a\n"
                                "@560 console SaveGame b\n"
                                "@580 key 66 down\n@581 key 66 up\n";
enum Shot { kAtCheckpoint, kGateView, kWaiting, kContinued, kAfterSaves, kShots };

// The second run: pictures before and after the damaged load, and the
// checkpoint zone again.
constexpr const char* kDamagedScript = "@258 key 66 down\n@259 key 66 up\n"
                                       "@260 console LoadGame half\n"
                                       "@262 key 66 down\n@263 key 66 up\n"
                                       "@280 console Teleport level_01_gate_checkpoint\n"
                                       "@320 key 66 down\n@321 key 66 up\n";

// The share of pixels brighter than `level` in any channel, in rows
// y0 .. y1 - 1.
double Lit(const Bmp& b, int level, int y0, int y1) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.At(x, y);
            n += int((p >> 16) & 0xFF) > level || int((p >> 8) & 0xFF) > level || int(p & 0xFF) > level;
        }
    return y1 > y0 ? double(n) / double(size_t(y1 - y0) * size_t(b.width)) : 0.0;
}

savefiles::Parts Parts(const fs::path& file) {
    savefiles::Parts parts;
    const std::string bytes = gamerun::ReadFile(file);
    EXPECT_TRUE(savefiles::Split(savefiles::Bytes(bytes.begin(), bytes.end()), &parts)) << file;
    return parts;
}

TEST(SaveGameRun, ACheckpointLoadsBackAndASaveDuringTheWaitKeepsTheBlocks) {
    const fs::path dir = gamerun::CopyDemoData("zt_save_game_run_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\level_01.w", kScript, kShots, kFrameTime, kConfig);
    const std::string log = gamerun::ReadFile(dir / "!console.txt");
    ASSERT_EQ(shots.size(), size_t(kShots)) << log;
    EXPECT_NE(log.find("level_01_gate_checkpoint checkpoint"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "save" / "checkpoint0000.sav")) << log;
    EXPECT_FALSE(fs::exists(dir / "save" / "checkpoint0001.sav")) << "the loaded zone does not fire again";
    EXPECT_EQ(log.find("No checkpoints to load!"), std::string::npos) << log;

    // The wait: black but for its line, 320 of 768 down (row 100 of 240).
    const Bmp& wait = shots[kWaiting];
    const int line0 = wait.height * 85 / 240, line1 = wait.height * 115 / 240;
    EXPECT_GT(Lit(wait, 60, line0, line1), 0.01) << "the wait's line";
    EXPECT_EQ(Lit(wait, 24, 0, line0), 0.0) << "black above the line";
    EXPECT_EQ(Lit(wait, 24, line1, wait.height), 0.0) << "black below the line";
    EXPECT_GT(Differing(shots[kAtCheckpoint], shots[kGateView], 32), 0.10) << "the gate's view is another";
    EXPECT_LT(Differing(shots[kAtCheckpoint], shots[kContinued], 32), 0.03) << "back at the checkpoint";

    const savefiles::Parts a = Parts(dir / "save" / "a.sav"), b = Parts(dir / "save" / "b.sav");
    ASSERT_EQ(a.blocks.size(), b.blocks.size());
    ASSERT_EQ(a.blocks.size(), size_t(savefile::NUM_BLOCKS));
    // The header but its time of writing.
    ASSERT_GT(a.header.size(), savefile::TIME_BYTES);
    EXPECT_EQ(savefiles::Bytes(b.header.begin(), b.header.end() - savefile::TIME_BYTES),
              savefiles::Bytes(a.header.begin(), a.header.end() - savefile::TIME_BYTES));
    using namespace loadedblocks;
    for (size_t i = 0; i < a.blocks.size(); ++i) {
        if (i == savefiles::kObjectBlock || i == savefiles::kWeaponBlock || i == savefiles::kCharacterBlock ||
            i == savefiles::kHudBlock)
            continue;
        EXPECT_EQ(savefiles::FirstDifference(b.blocks[i], a.blocks[i]), SIZE_MAX) << "block " << i + 6;
    }
    ExpectObjectsAsSaved(a.blocks[savefiles::kObjectBlock], b.blocks[savefiles::kObjectBlock]);
    ExpectWeaponDrawnAgain(a.blocks[savefiles::kWeaponBlock], b.blocks[savefiles::kWeaponBlock]);
    ExpectHudAsLoaded(a.blocks[savefiles::kHudBlock], b.blocks[savefiles::kHudBlock]);

    // A copy of "a" cut in half, loaded on a fresh copy of the data.
    const std::string whole = gamerun::ReadFile(dir / "save" / "a.sav");
    const fs::path again = gamerun::CopyDemoData("zt_save_game_run_damaged_");
    std::ofstream(again / "save" / "half.sav", std::ios::binary)
        .write(whole.data(), std::streamsize(whole.size() / 2));
    if (!HasFailure()) fs::remove_all(dir);
    const std::vector<Bmp> damaged =
        gamerun::ScriptedShots(again, "worlds\\level_01.w", kDamagedScript, 3, kFrameTime, kConfig);
    const std::string log2 = gamerun::ReadFile(again / "!console.txt");
    ASSERT_EQ(damaged.size(), 3u) << log2;
    EXPECT_NE(log2.find("half.sav"), std::string::npos) << log2;
    EXPECT_NE(log2.find("the game goes on as it was"), std::string::npos) << log2;
    EXPECT_EQ(log2.find("Load abandoned"), std::string::npos) << log2;
    // The subtitle in the picture's lowest fifth; the view above it as it was.
    const Bmp &before = damaged[0], &after = damaged[1];
    EXPECT_GT(Differing(before, after, 64, before.height * 4 / 5), 0.005) << "the subtitle";
    EXPECT_LT(Differing(before, after, 32, 0, before.height * 3 / 4), 0.03) << "the game as it was";
    EXPECT_TRUE(fs::exists(again / "save" / "checkpoint0000.sav")) << "the game went on\n" << log2;
    if (!HasFailure()) fs::remove_all(again);
}

} // namespace

} // namespace save_game_run_test
