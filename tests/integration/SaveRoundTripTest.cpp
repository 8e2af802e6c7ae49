// A checkpoint of the running arena, in this process on the fixed clock:
// the save manager writes its blocks in mid-action (the player crouched
// with a weapon reloading, an item thrown and falling, the cast at work, a
// character dying; a bot leaning out of cover; the player crouched on the
// ladder, climbing), the run goes on 120 frames; then the arena is opened
// afresh, the checkpoint is loaded with the generator seeded as at the
// save, the wait for continue is ended once the level plays again, and the
// next 120 frames give the same player, weapon, item and character states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/player/PlayerShared.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "game/save/SaveMgr.h"
#include "physics/RigidBodySimulation.h"
#include "platform/os/Os.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

constexpr uint32_t kSeed = 90;
constexpr int kFrames = 120;

struct CharacterState {
    std::string name, phase;
    math::Vec3 position;
    float health = 0;
    bool dead = false;
    uint32_t nextPathPoint = 0, pathPoints = 0;
    uint32_t stickState = 0;
};

struct State {
    math::Vec3 player, eye;
    bool crouched = false;
    bool onLadder = false;
    int32_t ladderState = 0;
    float grip = 0;
    float health = 0;
    uint32_t weaponState = 0, weaponId = 0, magazine = 0, ammo = 0;
    std::vector<uint32_t> items; // ids in slot order
    math::Vec3 thrown;           // the thrown item's object
    bool thrownMoving = false;   // and its body is awake
    std::vector<CharacterState> characters;
};

class SaveRoundTrip : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        std::filesystem::create_directories(dir_ / "save");
        Open();
    }
    void TearDown() override {
        // The ladder's climb holds keys and turns the view.
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = {};
        InProcessWorld::TearDown();
    }
    void Open() {
        // Seeded before the world opens too, so that the run does not hang on
        // what the tests before it drew.
        os::Srand(kSeed);
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        g_PostacMgr.LoadCharacterHats();
        RunFrames(240);
        ASSERT_NE(g_Player.m_hObject, nullptr);
    }

    static State Take() {
        State s;
        s.player = g_Player.m_vPosition;
        s.eye = g_Player.m_vEye;
        s.crouched = g_Player.m_bCrouched;
        s.onLadder = g_Player.m_bOnLadder;
        s.ladderState = g_Player.m_iLadderState;
        s.grip = g_Player.m_fGripHeight;
        s.health = PlayerHealth;
        const CWeaponMgr& w = g_WeaponMgr;
        s.weaponState = w.m_dwWeaponState;
        const ItemSlot* hand = w.m_pCurrentWeapon ? w.m_pCurrentWeapon : w.m_pPending;
        s.weaponId = hand ? hand->dwWeaponId : 65535;
        s.magazine = hand ? hand->dwMagazine : 0;
        s.ammo = w.m_dwAmmo[0];
        for (const ItemSlot& i : g_ItemMgr.m_Items) {
            if (!i.bUsed || i.dwState >= 2) continue;
            s.items.push_back(i.dwWeaponId);
            if (i.dwWeaponId == 1 && i.dwState == 0) {
                s.thrown = i.hObject->vPosition;
                ERigidBodyPhysics* body = nullptr;
                s.thrownMoving = g_RigidBodySimulation.FindBody(i.hObject, &body) && body->m_bActive;
            }
        }
        for (const strpostac& p : g_PostacMgr.m_Postacie) {
            if (!p.bUsed || p.bFakeHero || !p.pFaza) continue;
            s.characters.push_back({p.szName, p.pFaza->name, p.vPosition, p.fHealth, p.bDead,
                                    p.dwNextPathPoint, p.dwNumPathPoints, p.bStick ? p.dwStickState : 0});
        }
        return s;
    }
    static std::vector<State> Run() {
        std::vector<State> trace;
        for (int i = 0; i < kFrames; ++i) {
            RunFrames(1);
            trace.push_back(Take());
        }
        return trace;
    }
    // The action: crouched, a pistol reloading, the MP thrown, the sentry dying.
    // The armed bots are taken out: their shots and grenades at the player
    // are not what this run is about.
    static void Act() {
        armedbots::TakeOut();
        g_Player.TeleportTo(math::Vec3(0, 40, -300));
        g_Player.SetCrouch(true);
        g_ItemMgr.GiveItem("Glock", 20);
        g_WeaponMgr.SelectWeaponNow(0);
        ASSERT_NE(g_WeaponMgr.m_pCurrentWeapon, nullptr);
        g_WeaponMgr.m_pCurrentWeapon->dwMagazine = 3;
        RunFrames(5);
        g_WeaponMgr.Reload();
        const math::Vec3 high{200, 300, -300};
        ItemSlot* thrown = g_ItemMgr.AddItemByName("MP", &high, nullptr);
        ASSERT_NE(thrown, nullptr);
        g_ItemMgr.DropWithPhysics(thrown);
        RunFrames(10);
        strpostac* dying = g_PostacMgr.FindByName("arena_cast_sentry", true);
        ASSERT_NE(dying, nullptr);
        g_PostacMgr.Zabij(dying, g_Player.m_vPosition);
        RunFrames(3);
    }
};

void ExpectNear(const math::Vec3& a, const math::Vec3& b, float within, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, within) << what;
    EXPECT_NEAR(a.y, b.y, within) << what;
    EXPECT_NEAR(a.z, b.z, within) << what;
}

TEST_F(SaveRoundTrip, ALoadedCheckpointRunsOnAsTheRunThatWasNotSaved) {
    Act();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(g_WeaponMgr.m_dwWeaponState, uint32_t(CWeaponMgr::RELOADING));
    os::Srand(kSeed);
    g_SaveMgr.m_bCheckpointRequest = 1;
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    ASSERT_TRUE(std::filesystem::exists(dir_ / "save" / "checkpoint0000.sav"));
    const State saved = Take();
    const std::vector<State> straight = Run();

    Open();
    os::Srand(kSeed);
    g_Console.Print("-- round trip load --");
    ASSERT_TRUE(g_SaveMgr.LoadLastCheckpoint());
    const State loaded = Take();
    ContinueAfterLoad();
    os::Srand(kSeed);
    const std::vector<State> again = Run();
    EXPECT_EQ(Log().find("ends early"), std::string::npos);

    // What the load gives back at once. The item saved falling is thrown
    // again from 16 above where it was.
    ExpectNear(loaded.player, saved.player, 1e-3f, "player");
    ASSERT_TRUE(saved.thrownMoving) << "the item falls when the checkpoint is taken";
    EXPECT_GT(saved.thrown.y, straight.back().thrown.y + 16.0f) << "well above where it comes to rest";
    EXPECT_TRUE(loaded.thrownMoving);
    ExpectNear(loaded.thrown, saved.thrown + math::Vec3(0, 16, 0), 1e-3f, "the item thrown again");
    EXPECT_TRUE(loaded.crouched);
    EXPECT_EQ(loaded.health, saved.health);
    EXPECT_EQ(loaded.items, saved.items);
    ASSERT_EQ(loaded.characters.size(), saved.characters.size());
    for (size_t c = 0; c < saved.characters.size(); ++c) {
        const CharacterState &a = saved.characters[c], &b = loaded.characters[c];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.phase, a.phase) << a.name;
        ExpectNear(b.position, a.position, 1e-3f, a.name);
        EXPECT_EQ(b.health, a.health) << a.name;
        EXPECT_EQ(b.dead, a.dead) << a.name;
        EXPECT_EQ(b.pathPoints, a.pathPoints) << a.name;
    }

    // And over the next frames. The weapon is drawn again after the load
    // (its reload restarts), the thrown item is thrown again from 16 above
    // its place: those lag behind the straight run by the draw and land
    // within a throw of it.
    for (int i = 0; i < kFrames; ++i) {
        const State &a = straight[size_t(i)], &b = again[size_t(i)];
        const std::string at = "frame " + std::to_string(i);
        ExpectNear(b.player, a.player, 0.5f, "player, " + at);
        EXPECT_EQ(b.crouched, a.crouched) << at;
        EXPECT_EQ(b.health, a.health) << at;
        ASSERT_EQ(b.characters.size(), a.characters.size()) << at;
        for (size_t c = 0; c < a.characters.size(); ++c) {
            const CharacterState &x = a.characters[c], &y = b.characters[c];
            EXPECT_EQ(y.phase, x.phase) << x.name << ", " << at;
            ExpectNear(y.position, x.position, 8.0f, x.name + ", " + at);
            EXPECT_EQ(y.dead, x.dead) << x.name << ", " << at;
            EXPECT_EQ(y.health, x.health) << x.name << ", " << at;
        }
    }
    EXPECT_EQ(again.back().weaponId, straight.back().weaponId);
    EXPECT_EQ(again.back().items, straight.back().items);
    ExpectNear(again.back().thrown, straight.back().thrown, 48.0f, "thrown item at rest");
    EXPECT_FALSE(straight.back().thrownMoving);
    EXPECT_FALSE(again.back().thrownMoving) << "the item thrown again comes to rest too";
}

// A bot fighting from cover: only the cover bot at the south wall stays and
// the player hangs in its view; once it peeks out shooting at him the
// checkpoint is taken, then loaded into a fresh arena, and the bot (its
// phase, its cover state, its place and health) goes on as in the run that
// was not saved. (Where its shots land is not compared: its weapon is made
// anew with the character, full, as the entry carries no magazine.)
TEST_F(SaveRoundTrip, ABotLeaningOutOfCoverFightsOnAsTheRunThatWasNotSaved) {
    constexpr const char* kCoverBot = "arena_cover_bot_b";
    constexpr uint32_t kPeeking = 1;
    // The player of an earlier test may still crouch: the arena is opened
    // again with him standing, as in a run of this test alone.
    g_Player.SetCrouch(false);
    Open();
    armedbots::StartFight();
    for (const char* name : armedbots::kNames)
        if (strpostac* bot = g_PostacMgr.FindByName(name, true); bot && std::strcmp(name, kCoverBot) != 0)
            g_PostacMgr.DeletePostac(bot);
    // Flying well above the marker: in view, yet too high for a grenade.
    g_Player.TeleportTo(math::Vec3(0, 400, -900));
    strpostac* bot = g_PostacMgr.FindByName(kCoverBot, true);
    ASSERT_NE(bot, nullptr);
    // A grenade the cover bots threw at the player's start may still be on
    // its way: the save waits until it went off.
    auto grenadeLive = [] {
        constexpr uint32_t kLiveGrenade = 4096;
        for (int slot : g_Engine.SlotsBelowHighWater())
            if (const ObjectRecord* h = g_Engine.Object(slot);
                h && h->bUsed && !h->bDying && (h->dwKindFlags & kLiveGrenade))
                return true;
        return false;
    };
    int frames = 0;
    for (; frames < 600 && !(bot->bStick && bot->dwStickState == kPeeking && bot->bSeesTarget &&
                             bot->bHasFired && !grenadeLive());
         ++frames)
        RunFrames(1);
    ASSERT_LT(frames, 600) << "the bot never leaned out: stick " << int(bot->bStick) << ", state "
                           << bot->dwStickState << "\n"
                           << Log();
    os::Srand(kSeed);
    g_SaveMgr.m_bCheckpointRequest = 1;
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const State saved = Take();
    const std::vector<State> straight = Run();

    Open();
    os::Srand(kSeed);
    ASSERT_TRUE(g_SaveMgr.LoadLastCheckpoint());
    const State loaded = Take();
    ContinueAfterLoad();
    os::Srand(kSeed);
    const std::vector<State> again = Run();

    auto find = [](const State& s) -> const CharacterState* {
        for (const CharacterState& c : s.characters)
            if (c.name == kCoverBot) return &c;
        return nullptr;
    };
    const CharacterState *before = find(saved), *after = find(loaded);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->phase, "_Stick");
    EXPECT_EQ(after->stickState, before->stickState);
    ExpectNear(after->position, before->position, 1e-3f, "the bot at the load");
    for (int i = 0; i < kFrames; ++i) {
        const std::string at = "frame " + std::to_string(i);
        const CharacterState *x = find(straight[size_t(i)]), *y = find(again[size_t(i)]);
        ASSERT_EQ(y != nullptr, x != nullptr) << at;
        if (!x) continue;
        EXPECT_EQ(y->phase, x->phase) << at;
        EXPECT_EQ(y->stickState, x->stickState) << at;
        ExpectNear(y->position, x->position, 8.0f, "the bot, " + at);
        EXPECT_EQ(y->health, x->health) << at;
    }
}

// The player crouched on the arena's ladder, half-way up, forward held:
// the checkpoint holds his grip, the ladder's place and his state on it, not
// the ladder object. Loaded into a fresh arena with forward held again, he
// climbs on, leaves it at its top and steps onto the ledge frame for frame
// as the run that was not saved.
TEST_F(SaveRoundTrip, APlayerCrouchedOnTheLadderClimbsOnAsTheRunThatWasNotSaved) {
    auto holdForward = [](bool down) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(uint32_t(player::CMD_FORWARD), 0)] = down ? 1 : 0;
    };
    // Walking, not flying: movement input counts from level frame 220, the
    // arena opened again runs 240.
    mucha = false;
    g_CommandMgr.SetDefaults();
    holdForward(false);
    g_Player.SetCrouch(false);
    Open();
    armedbots::TakeOut();
    ObjectRecord* ladder = g_Engine.FindObjectByName("arena_ladder");
    ASSERT_NE(ladder, nullptr);
    math::Vec3 foot;
    GetObjectPosition(ladder, &foot);
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0; // facing +z, toward the ladder's south face
    g_Player.TeleportTo(math::Vec3(foot.x, 36.5f, foot.z - 100.0f));
    RunFrames(10);
    holdForward(true);
    for (int i = 0; i < 60 && !g_Player.m_bOnLadder; ++i)
        RunFrames(1);
    ASSERT_TRUE(g_Player.m_bOnLadder);
    for (int i = 0; i < 60 && g_Player.m_iLadderState != 0; ++i)
        RunFrames(1);
    g_Player.SetCrouch(true);
    RunFrames(30); // 64 a second: some 64 up
    ASSERT_EQ(g_Player.m_iLadderState, 0) << "climbing";
    ASSERT_GT(g_Player.m_fGripHeight, g_Player.m_fLadderBottom + 32.0f);
    ASSERT_LT(g_Player.m_fGripHeight, g_Player.m_fLadderTop - 96.0f) << "two seconds of climb left at least";

    os::Srand(kSeed);
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const State saved = Take();
    const std::vector<State> straight = Run();
    ASSERT_FALSE(straight.back().onLadder) << "the straight run leaves the ladder within the frames";

    holdForward(false);
    g_Player.SetCrouch(false);
    Open();
    ASSERT_FALSE(g_Player.m_bOnLadder);
    os::Srand(kSeed);
    ASSERT_TRUE(g_SaveMgr.LoadLastCheckpoint());
    holdForward(true);
    const State loaded = Take();
    ContinueAfterLoad();
    os::Srand(kSeed);
    const std::vector<State> again = Run();

    EXPECT_TRUE(loaded.onLadder);
    EXPECT_TRUE(loaded.crouched);
    EXPECT_EQ(loaded.ladderState, 0);
    EXPECT_EQ(loaded.grip, saved.grip);
    ExpectNear(loaded.player, saved.player, 1e-3f, "player at the load");
    int leftAt = -1;
    for (int i = 0; i < kFrames; ++i) {
        const State &a = straight[size_t(i)], &b = again[size_t(i)];
        const std::string at = "frame " + std::to_string(i);
        EXPECT_EQ(b.onLadder, a.onLadder) << at;
        EXPECT_EQ(b.ladderState, a.ladderState) << at;
        EXPECT_NEAR(b.grip, a.grip, 1e-3f) << at;
        ExpectNear(b.player, a.player, 1e-2f, "player, " + at);
        ExpectNear(b.eye, a.eye, 1e-2f, "eye, " + at);
        EXPECT_EQ(b.crouched, a.crouched) << at;
        if (leftAt < 0 && !a.onLadder) leftAt = i;
    }
    ASSERT_GE(leftAt, 0);
    // Off the ladder at its top: on the ledge, 192 high, north of the ladder.
    EXPECT_GT(again.back().player.y, 192.0f);
    EXPECT_GT(again.back().player.z, foot.z);
}

} // namespace
