// A save game of level_01 in this process on the fixed clock: after 600
// frames with the level's guards at work, an item falling, a script
// variable set and the objective panel open, the game is saved (A), the run
// goes on 120 frames; then A is loaded into the running level and saved
// again during the wait for continue (B): B's blocks are A's but for the
// fields the loads set (the HUD's, the objects' run-time fields, the falling
// item thrown again, the weapon drawn again); A is loaded again and after
// the continue, pressed once the level's restart is whole, with the
// generator seeded as
// at the save, the next 120 frames give the same player and characters, and
// the level's once-only start is not run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/Objective.h"
#include "platform/os/Os.h"
#include "tests/game/SaveFiles.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/LoadedBlocks.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace save_level_test {

namespace {

constexpr uint32_t kSeed = 125;
constexpr int kFrames = 120;

struct Character {
    std::string name, phase;
    math::Vec3 position;
    bool dead = false;
};

struct State {
    math::Vec3 player;
    std::vector<Character> characters;
};

State Take() {
    State s;
    s.player = g_Player.m_vPosition;
    for (const strpostac& p : g_PostacMgr.m_Postacie) {
        if (!p.bUsed || p.bFakeHero || !p.pFaza) continue;
        s.characters.push_back({p.szName, p.pFaza->name, p.vPosition, p.bDead != 0});
    }
    std::sort(s.characters.begin(), s.characters.end(),
              [](const Character& a, const Character& b) { return a.name < b.name; });
    return s;
}

void ExpectNear(const math::Vec3& a, const math::Vec3& b, float within, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, within) << what;
    EXPECT_NEAR(a.y, b.y, within) << what;
    EXPECT_NEAR(a.z, b.z, within) << what;
}

// Where `n` bytes first stand in `b`; SIZE_MAX when nowhere.
size_t Find(const savefiles::Bytes& b, const void* what, size_t n) {
    const auto* p = static_cast<const uint8_t*>(what);
    const auto at = std::search(b.begin(), b.end(), p, p + n);
    return at == b.end() ? SIZE_MAX : size_t(at - b.begin());
}

// The height an item thrown with physics is lifted by.
constexpr float kThrowLift = 16.0f;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class SaveLevel : public InProcessWorld {};

TEST_F(SaveLevel, ALoadGivesTheSavedBlocksBackAndTheRunGoesOnAsNeverSaved) {
    std::filesystem::create_directories(dir_ / "save");
    os::Srand(kSeed);
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\level_01.w")) << Log();
    g_PostacMgr.LoadCharacterHats();
    g_SaveMgr.m_pfnTime = [](uint8_t out[savefile::TIME_BYTES]) {
        std::fill(out, out + savefile::TIME_BYTES, 1);
    };
    RunFrames(560);
    g_Player.TeleportTo(math::Vec3(0, 100, -300));
    const math::Vec3 high{0, 400, 0};
    ItemSlot* thrown = g_ItemMgr.AddItemByName("MP", &high, nullptr);
    ASSERT_NE(thrown, nullptr);
    g_ItemMgr.DropWithPhysics(thrown);
    g_GameAI.SetVariable("save_level_test", nullptr);
    g_Objective.m_bPanelShown = true;
    RunFrames(40);
    ASSERT_EQ(Count(Log(), "level_01 lamp lit"), 1u) << Log();

    ASSERT_NE(thrown->hObject, nullptr);
    const math::Vec3 fallingAtSave = thrown->hObject->vPosition;
    os::Srand(kSeed);
    ASSERT_TRUE(g_SaveMgr.Save("a", false, nullptr)) << Log();
    const std::vector<State> straight = [&] {
        std::vector<State> trace;
        for (int i = 0; i < kFrames; ++i) {
            RunFrames(1);
            trace.push_back(Take());
        }
        return trace;
    }();

    ASSERT_TRUE(g_SaveMgr.Load("a")) << Log();
    ASSERT_TRUE(g_SaveMgr.m_bWaitForContinue);
    ASSERT_TRUE(g_SaveMgr.Save("b", false, nullptr));
    EXPECT_FALSE(g_SaveMgr.m_bWaitForContinue) << "a save ends the wait";
    savefiles::Parts a, b;
    std::vector<uint8_t> fileA, fileB;
    ASSERT_TRUE(os::ReadWholeFile("save\\a.sav", &fileA));
    ASSERT_TRUE(os::ReadWholeFile("save\\b.sav", &fileB));
    ASSERT_TRUE(savefiles::Split(fileA, &a));
    ASSERT_TRUE(savefiles::Split(fileB, &b));
    EXPECT_EQ(b.header, a.header);
    // Blocks whose loads set fields of their own come back with those
    // fields changed and every other byte as saved; the rest come back whole.
    for (size_t i = 0; i < a.blocks.size(); ++i) {
        if (i == savefiles::kObjectBlock || i == savefiles::kItemBlock || i == savefiles::kWeaponBlock ||
            i == savefiles::kCharacterBlock || i == savefiles::kHudBlock)
            continue;
        EXPECT_EQ(savefiles::FirstDifference(b.blocks[i], a.blocks[i]), SIZE_MAX) << "block " << i + 6;
    }
    using namespace loadedblocks;
    ExpectObjectsAsSaved(a.blocks[savefiles::kObjectBlock], b.blocks[savefiles::kObjectBlock]);
    // The item falling at the save is thrown again by the load, from its
    // saved place lifted by the throw.
    savefiles::Bytes items = a.blocks[savefiles::kItemBlock];
    const size_t fallingAt = Find(items, &fallingAtSave, sizeof fallingAtSave);
    ASSERT_NE(fallingAt, SIZE_MAX) << "the falling item's place in the item block";
    const math::Vec3 lifted = fallingAtSave + math::Vec3(0, kThrowLift, 0);
    std::memcpy(items.data() + fallingAt, &lifted, sizeof lifted);
    EXPECT_EQ(savefiles::FirstDifference(b.blocks[savefiles::kItemBlock], items), SIZE_MAX);
    ExpectWeaponDrawnAgain(a.blocks[savefiles::kWeaponBlock], b.blocks[savefiles::kWeaponBlock]);
    ExpectHudAsLoaded(a.blocks[savefiles::kHudBlock], b.blocks[savefiles::kHudBlock]);
    // The character block is not compared: the load starts each living
    // character's saved animation again (blend 0.2, speed 1.0), which
    // rewrites the skinned state's channels and blend poses.

    ASSERT_TRUE(g_SaveMgr.Load("a")) << Log();
    const State loaded = Take();
    ExpectNear(loaded.player, straight.front().player, 8.0f, "the player at the load");
    ContinueAfterLoad();
    os::Srand(kSeed);
    for (int i = 0; i < kFrames; ++i) {
        RunFrames(1);
        const State again = Take(), &was = straight[size_t(i)];
        const std::string at = "frame " + std::to_string(i);
        ExpectNear(again.player, was.player, 0.001f, "player, " + at);
        ASSERT_EQ(again.characters.size(), was.characters.size()) << at;
        for (size_t c = 0; c < was.characters.size(); ++c) {
            const Character &x = was.characters[c], &y = again.characters[c];
            EXPECT_EQ(y.name, x.name) << at;
            EXPECT_EQ(y.phase, x.phase) << x.name << ", " << at;
            ExpectNear(y.position, x.position, 0.01f, x.name + ", " + at);
            EXPECT_EQ(y.dead, x.dead) << x.name << ", " << at;
        }
    }
    EXPECT_EQ(Count(Log(), "level_01 lamp lit"), 1u) << "the once-only level start is not run again";
}

} // namespace

} // namespace save_level_test
