// The player's arena run in this process, frame by frame on the stepped clock
// (30 frames a second): he starts at "game_start_point", walks and runs at
// his speeds and stops by friction, climbs the 16-unit stairs but not the
// 20-unit ones, rides the platform, the switch opens the door, the zones, a
// world teleport and the console's rows reach him. Then a script played in
// this process and by the real game headless: each of its screenshots shows
// its pillar where GLM projects it from the in-process eye and look.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/InputScript.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "platform/input/Input.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "sound/SoundMgr.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterProbes.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/KeyTableSink.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/ScriptListening.h"
#include "tests/integration/ScriptedShots.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace arena_run_test {

namespace {

constexpr int32_t CMD_RUN = 1, CMD_FORWARD = 3, CMD_JUMP = 8, CMD_FIRE = 19;
constexpr float kFeet = 36.0f; // the standing body's feet below his position
constexpr float kFrame = 1.0f / 30.0f;
// A grenade's blast is the mortar effect's (afx\\z_wybuch_mozdzierz_*.afx).
constexpr float kMortarPower = 0.5f;

class ArenaRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        mucha = false;
        g_CommandMgr.SetDefaults();
        ReleaseKeys();
        // A new game: nothing carried over from another test's world.
        g_WeaponMgr.Reset();
        g_WeaponMgr.ClearWeaponSlots();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        // Movement input counts from level frame 220.
        RunFrames(225);
        armedbots::TakeOut();
    }
    void TearDown() override {
        ReleaseKeys();
        g_Mouse.m_State = {};
        InProcessWorld::TearDown();
    }

    static void Hold(int32_t command, bool down = true) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(uint32_t(command), 0)] = down ? 1 : 0;
    }
    static void ReleaseKeys() {
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
    }
    static float Across(const math::Vec3& a, const math::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    static float Feet() { return g_Player.m_vPosition.y - kFeet; }
    // Placed standing at (x, z) looking along +z, at rest.
    static void PutAt(float x, float z, float feet = 0.0f) {
        g_Mouse.m_State.yaw = 0;
        g_Mouse.m_State.pitch = 0;
        g_Player.TeleportTo(math::Vec3(x, feet + kFeet + 0.5f, z));
        RunFrames(10);
    }
    static math::Vec3 ObjectAt(const char* name) {
        math::Vec3 p;
        ObjectRecord* h = g_Engine.FindObjectByName(name);
        EXPECT_NE(h, nullptr) << name;
        if (h) GetObjectPosition(h, &p);
        return p;
    }
};

TEST_F(ArenaRun, HeStartsAtTheStartPointWalksAndRunsAtTheirSpeedsAndFrictionStopsHim) {
    EXPECT_NEAR(g_Player.m_vPosition.x, 0.0f, 0.5f);
    EXPECT_NEAR(g_Player.m_vPosition.z, -600.0f, 0.5f);
    EXPECT_NEAR(Feet(), 0.0f, 3.0f) << "on the floor";
    EXPECT_NEAR(g_Mouse.m_State.yaw, 0.0, 1e-6) << "facing the start point's way";

    const struct {
        const char* name;
        int32_t extra;
        float speed;
    } cases[] = {{"walk", 0, 180.0f}, {"run", CMD_RUN, 420.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const math::Vec3 start = g_Player.m_vPosition;
        Hold(CMD_FORWARD);
        if (c.extra) Hold(c.extra);
        RunFrames(30);
        EXPECT_NEAR(Across(g_Player.m_vPosition, start), c.speed, c.speed * 0.05f);
        // The stride's yaw drift swings him by a few units at most.
        EXPECT_NEAR(g_Player.m_vPosition.x, start.x, c.speed * 0.025f) << "straight ahead";
        ReleaseKeys();
        const math::Vec3 released = g_Player.m_vPosition;
        RunFrames(15);
        // Each frame on ground without input keeps (0.95 - dt) x 0.45 of the speed.
        EXPECT_LT(Across(g_Player.m_vPosition, released), c.speed * kFrame * 1.2f);
        EXPECT_EQ(std::hypot(g_Player.m_vVelocity.x, g_Player.m_vVelocity.z), 0.0f);
    }
}

TEST_F(ArenaRun, SixteenUnitStairsAreClimbedTwentyUnitOnesAreNot) {
    const struct {
        const char* stairs;
        bool climbed;
    } cases[] = {{"arena_stairs16", true}, {"arena_stairs20", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stairs);
        const math::Vec3 foot = ObjectAt(c.stairs);
        PutAt(foot.x, foot.z - 60.0f);
        Hold(CMD_FORWARD);
        // Five steps of 32 from the foot: on the top step after 1.4 s.
        RunFrames(42);
        ReleaseKeys();
        if (c.climbed) {
            EXPECT_NEAR(Feet(), 80.0f, 3.0f) << "on the top step";
        } else {
            EXPECT_LT(Feet(), 4.0f) << "still on the floor";
            EXPECT_LT(g_Player.m_vPosition.z, foot.z);
        }
    }
}

TEST_F(ArenaRun, ThePlatformCarriesHim) {
    // Onto the platform in the middle of its way (it rides 600 .. 1100 and
    // back at 120 a second), so that it keeps going one way meanwhile.
    for (int i = 0; i < 300 && std::fabs(ObjectAt("arena_platform").x - 850.0f) > 20.0f; ++i)
        RunFrames(1);
    const math::Vec3 platform = ObjectAt("arena_platform");
    ASSERT_NEAR(platform.x, 850.0f, 20.0f);
    PutAt(platform.x, platform.z, 16.0f);
    ASSERT_NEAR(Feet(), 16.0f, 3.0f) << "standing on the platform";
    const math::Vec3 before = g_Player.m_vPosition, platformBefore = ObjectAt("arena_platform");
    RunFrames(20);
    const math::Vec3 moved = ObjectAt("arena_platform") - platformBefore;
    ASSERT_NEAR(std::fabs(moved.x), 80.0f, 8.0f) << "the platform rides its path";
    EXPECT_NEAR(g_Player.m_vPosition.x - before.x, moved.x, 4.0f);
    EXPECT_NEAR(g_Player.m_vPosition.z, before.z, 1.0f);
    EXPECT_NEAR(Feet(), 16.0f, 3.0f) << "still on it";
}

TEST_F(ArenaRun, TheConsolesRowsReachHim) {
    g_Console.ExecLine("Teleport arena_floor");
    EXPECT_NEAR(g_Player.m_vPosition.x, 0.0f, 1e-3f);
    EXPECT_NEAR(g_Player.m_vPosition.z, 0.0f, 1e-3f);
    EXPECT_NEAR(g_Player.m_vPosition.y, 64.0f, 1e-3f) << "64 above the named object";
    RunFrames(30);
    EXPECT_NEAR(Feet(), 0.0f, 3.0f) << "he falls to the floor";
    g_Console.ExecLine("Health 40");
    EXPECT_FLOAT_EQ(PlayerHealth, 40.0f);
    g_Console.ExecLine("CombatMode 0");
    EXPECT_EQ(WeaponsEnabled, 0);
    g_Console.ExecLine("CombatMode 1");
    EXPECT_EQ(WeaponsEnabled, 1);
    g_Player.SetHealth(PlayerMaxHealth);
}

// The level start read the committed path file: a path for each generator,
// which are gone, with nodes on the 32 block and the terrace but none on the
// 40 block, over the terrace's slit or on the enemy blocker's patch; the
// markers found their objects; the start action ran and the probe went. A
// search over it goes round a wall.
TEST_F(ArenaRun, TheLevelStartReadsThePathsAndClearsItsGeneratorsAndProbe) {
    EXPECT_FALSE(g_Engine.FindObjectByName("generator_sciezek_a"));
    EXPECT_FALSE(g_Engine.FindObjectByName("generator_sciezek_b"));
    EXPECT_FALSE(g_PathMgr.ProbeObject());
    EXPECT_EQ(gamerun::Count(Log(), "postac.x deleted!"), 1u);
    EXPECT_EQ(gamerun::Count(Log(), "Arena level start"), 1u);
    EXPECT_EQ(Log().find("Nie ma sciezek!"), std::string::npos);

    const auto nearest = [](const math::Vec3& at) {
        strPath* path = nullptr;
        strPlace* place = nullptr;
        g_PathMgr.FindNearestPlaceInAllPaths(at, &path, &place, 1);
        EXPECT_TRUE(place);
        return std::make_pair(path, place ? place->vPosition : math::Vec3(1e9f, 1e9f, 1e9f));
    };
    const auto [arena, generatorNode] = nearest({480, 56, -480});
    EXPECT_EQ(generatorNode, math::Vec3(480, 56, -480));
    const auto [far, farNode] = nearest({40000, 56, 0});
    EXPECT_EQ(farNode, math::Vec3(40000, 56, 0));
    ASSERT_TRUE(arena && far && arena != far);
    EXPECT_EQ(nearest({576, 88, -576}).second, math::Vec3(576, 88, -576)) << "on the block of 32";
    EXPECT_EQ(nearest({672, 120, -672}).second, math::Vec3(672, 120, -672)) << "on the terrace";
    for (const math::Vec3 none :
         {math::Vec3(480, 96, -864), math::Vec3(768, 120, -624), math::Vec3(384, 56, -576)}) {
        const math::Vec3 at = nearest(none).second;
        EXPECT_GT(std::hypot(at.x - none.x, at.z - none.z), 24.0f) << none.x << " " << none.z;
    }
    // The two low walls' markers, the estimates' stick beside the bot and
    // the cover area's two.
    ASSERT_EQ(arena->dwNumPathSM, 5u);
    for (uint32_t i = 0; i < arena->dwNumPathSM; ++i) {
        const strPathStickMarker& m = arena->StickMarkers[i];
        EXPECT_EQ(m.pObject, g_Engine.FindObjectByName(m.szName)) << m.szName;
        EXPECT_TRUE(m.pObject && (m.pLeft || m.pRight)) << m.szName;
    }

    // The graph as read serves a search: from north of the low wall at
    // (240, -800) (x 192 .. 288, z -808 .. -792) to south of it, the chain
    // walks the graph's links round the wall.
    strpostac who;
    who.vPosition = {240, 0, -700};
    g_PathMgr.FindNearestPlace(&who);
    ASSERT_EQ(who.pPath, arena);
    ASSERT_TRUE(who.pPlace);
    g_PathMgr.FillPathTo(who.pPlace, {240, 0, -900}, &who, 128);
    ASSERT_GE(who.dwNumPathPlaces, 2u);
    EXPECT_EQ(who.pPathPlaces[0], who.pPlace);
    EXPECT_EQ(who.pPathPlaces[who.dwNumPathPlaces - 1], who.pGoalPlace);
    EXPECT_LT(who.pGoalPlace->vRealPosition.z, -808.0f);
    EXPECT_GT(who.pPlace->vRealPosition.z, -792.0f);
    for (uint32_t i = 1; i < who.dwNumPathPlaces; ++i) {
        const strPlace* a = who.pPathPlaces[i - 1];
        const strPlace* b = who.pPathPlaces[i];
        EXPECT_NE(std::find(std::begin(a->pNeighbours), std::end(a->pNeighbours), b),
                  std::end(a->pNeighbours))
            << "link " << i;
        for (int k = 0; k <= 32; ++k) {
            const math::Vec3 p =
                a->vRealPosition + (b->vRealPosition - a->vRealPosition) * (float(k) / 32.0f);
            EXPECT_FALSE(p.x > 192 && p.x < 288 && p.z > -808 && p.z < -792)
                << "through the wall at link " << i;
        }
    }
    EXPECT_GT(who.dwNumPathPoints, who.dwNumPathPlaces);
}

TEST_F(ArenaRun, ItsZonesStartTheCountdownTheDriveAndTheRestriction) {
    const struct {
        const char* zone;
        bool (*started)();
        const char* logged;
    } cases[] = {
        {"arena_countdown_zone", [] { return g_Player.m_bCountdown; }, "Arena countdown started"},
        {"arena_drive_zone", [] { return g_Player.m_bBezier; }, "Arena drive started"},
        {"arena_restriction_zone",
         [] { return g_Player.m_bRestricted && g_Player.m_fRestrictRadius == 200.0f; }, "Arena restriction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const math::Vec3 zone = ObjectAt(c.zone);
        PutAt(zone.x, zone.z);
        EXPECT_TRUE(c.started());
        EXPECT_NE(Log().find(c.logged), std::string::npos);
        g_Player.StopCountdown();
        g_Player.StopBezier();
        g_Player.EndRestriction();
    }
}

// The zone passes its action to a marker whose action takes the player to it,
// facing the marker's way (-x); the world's move is his next step, and from
// there he falls to the floor.
TEST_F(ArenaRun, AWorldActionTeleportsHimToItsObjectFacingItsWay) {
    const math::Vec3 zone = ObjectAt("arena_teleport_zone"), target = ObjectAt("arena_teleport_target");
    PutAt(zone.x, zone.z);
    const std::string log = Log();
    size_t printed = 0;
    for (size_t at = log.find("Arena teleport"); at != std::string::npos;
         at = log.find("Arena teleport", at + 1))
        ++printed;
    EXPECT_EQ(printed, 2u) << "the zone's line and the marker's:\n" << log;
    EXPECT_NEAR(Across(g_Player.m_vPosition, target), 0.0f, 1.0f);
    EXPECT_NEAR(g_Mouse.m_State.yaw, -M_PI / 2, 1e-4) << "facing -x";
    RunFrames(30);
    EXPECT_NEAR(Across(g_Player.m_vPosition, target), 0.0f, 1.0f) << "no slide from where he was";
    EXPECT_NEAR(Feet(), 0.0f, 3.0f) << "fallen to the floor";
    EXPECT_LT(g_Camera.Orientation().forward.x, -0.99f) << "the view follows the yaw";
}

TEST_F(ArenaRun, TheCountdownRunsItsTargetsActionAtItsEnd) {
    const math::Vec3 zone = ObjectAt("arena_countdown_zone");
    PutAt(zone.x, zone.z);
    ASSERT_TRUE(g_Player.m_bCountdown);
    PutAt(0, -600);
    // Three seconds from the zone: the action runs with one second left.
    RunFrames(20);
    EXPECT_TRUE(g_Player.m_bCountdown) << "more than a second left";
    RunFrames(40);
    EXPECT_FALSE(g_Player.m_bCountdown);
    EXPECT_NE(Log().find("Arena countdown over"), std::string::npos);
}

TEST_F(ArenaRun, TheSwitchOpensTheDoor) {
    const math::Vec3 use = ObjectAt("arena_switch");
    // Before the switch, looking at it.
    PutAt(use.x, use.z - 100.0f);
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 d = math::Vec3Normalize(math::Vec3(use.x, use.y + 8.0f, use.z) - eye);
    g_Mouse.m_State.pitch = -std::asin(d.y);
    RunFrames(2);
    ASSERT_NE(g_Player.m_hUseTarget, nullptr) << "the switch under the crosshair";
    EXPECT_STREQ(g_Player.m_hUseTarget->szName, "arena_switch");
    Hold(18);
    RunFrames(2);
    ReleaseKeys();
    RunFrames(30);
    EXPECT_NE(Log().find("Arena switch used"), std::string::npos);
    EXPECT_NE(Log().find("Arena door swings"), std::string::npos);
}

// The arena's placed pickups are items from the world's start; a falling
// item comes to rest on the floor; the start kit put the MP in his hands
// with its skinned held model, whose animations and sockets are there; the
// console's "Gimme Shotgun" gives a carried shotgun beside it.
TEST_F(ArenaRun, ItsPickupsAreItemsAFallingOneRestsAndTheStartKitIsCarried) {
    EXPECT_EQ(g_Engine.FindObjectByName("arena_pickup_shotgun"), nullptr) << "the placed model is gone";
    int lying = 0;
    ItemSlot* shotgun = nullptr;
    for (ItemSlot& s : g_ItemMgr.m_Items) {
        if (!s.bUsed || s.dwState != 0) continue;
        ++lying;
        if (StrCmpNoCase(s.pDescription->szKeyName, "Shotgun") == 0) shotgun = &s;
        if (StrCmpNoCase(s.pDescription->szKeyName, "Glock") == 0) {
            EXPECT_STREQ(s.szPickupAction, "arena_pickup_chime");
        }
    }
    EXPECT_EQ(lying, 6) << "shotgun, Glock, two grenades, grenade launcher and MP";
    ASSERT_NE(shotgun, nullptr);
    EXPECT_NEAR(shotgun->hObject->vPosition.z, -400.0f, 1e-3f);

    const math::Vec3 high(200, 300, 0);
    ItemSlot* box = g_ItemMgr.AddItemByName("ammo_box", &high, nullptr);
    ASSERT_NE(box, nullptr);
    box->bFalling = 1;
    RunFrames(90);
    EXPECT_FALSE(box->bFalling);
    EXPECT_NEAR(box->hObject->vPosition.y, 4.0f, 1e-3f) << "4 above the floor at y = 0";

    // The start kit, given at the world's open (its first update leaves it
    // so): every reserve capped at its limit, the MP in hand.
    ItemSlot* mp = g_ItemMgr.FindCarriedById(1);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, mp);
    EXPECT_EQ(g_WeaponMgr.m_dwCurrentWeaponId, 1u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], 240u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[0], 120u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[4], 15u) << "given once";
    EXPECT_EQ(g_WeaponMgr.m_dwGrenades, 3u);
    ObjectRecord* held = mp->hHeldModel;
    ASSERT_NE(held, nullptr) << Log();
    EXPECT_EQ(held->dwType, uint32_t(OT_SKINMESH));
    EXPECT_NE(held->SkinMesh(), nullptr);
    EXPECT_EQ(mp->bStaticHeldModel, 0);
    EXPECT_EQ(held->dwFlags & 1u, 1u) << "shown in his hands";
    EXPECT_TRUE(ObjectHasAnimation(held, "strzal"));
    EXPECT_TRUE(ObjectHasAnimation(held, "przeladowanie"));
    math::Vec3 muzzle;
    EXPECT_TRUE(ReadObjectSocket(held, "muzzle", &muzzle, nullptr));
    EXPECT_EQ(Log().find("held model FAILED"), std::string::npos) << Log();

    g_Console.ExecLine("Gimme Shotgun");
    ItemSlot* carried = g_ItemMgr.FindCarriedById(2);
    ASSERT_NE(carried, nullptr);
    EXPECT_NE(carried, shotgun) << "given, not the one lying";
    EXPECT_EQ(g_WeaponMgr.m_pCarried[2], carried);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[2], 1u);
    ASSERT_NE(carried->hHeldModel, nullptr);
    RunFrames(2);
    EXPECT_EQ(carried->hHeldModel->dwFlags & 1u, 0u) << "out of his hands: hidden";
}

// The exit zone asks for the second world; there the weapons carried here
// come back with their magazines and reserves, the same one in hand.
TEST_F(ArenaRun, TheSecondWorldStartsWithTheWeaponsCarriedHere) {
    g_WeaponMgr.SelectWeaponNow(0);
    ItemSlot* glock = g_WeaponMgr.m_pCurrentWeapon;
    ASSERT_NE(glock, nullptr);
    glock->dwMagazine = 9;
    g_WeaponMgr.m_dwAmmo[0] = 77;
    g_Engine.FireAction("arena_exit_zone", 1);
    RunFrames(40); // the second's fade to black, then the world is asked for
    ASSERT_STREQ(g_Engine.m_WorldToStart, "worlds\\arena_b.w") << Log();
    ASSERT_TRUE(g_Engine.StartWorld(g_Engine.m_WorldToStart)) << Log();
    auto expectCarried = [](const char* when) {
        ItemSlot* now = g_WeaponMgr.m_pCurrentWeapon;
        ASSERT_NE(now, nullptr) << when;
        EXPECT_STREQ(now->pDescription->szKeyName, "Glock") << when;
        EXPECT_EQ(now->dwMagazine, 9u) << when;
        EXPECT_EQ(g_WeaponMgr.m_dwAmmo[0], 77u) << when;
        EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], 240u) << when;
        EXPECT_NE(g_WeaponMgr.m_pCarried[4], nullptr) << when;
    };
    expectCarried("at the open");
    RunFrames(5);
    expectCarried("after the first frames");
    EXPECT_NE(g_WeaponMgr.m_pCurrentWeapon->hHeldModel, nullptr);
}

// The world's open makes the grenade hand and the knife arm, hidden; shown,
// each follows the eye from its own offset along the camera's axes (the
// hand sunk by its blend); the world's close deletes them.
TEST_F(ArenaRun, TheGrenadeHandAndTheKnifeArmAreMadeHiddenAndFollowTheEyeWhenShown) {
    CWeaponMgr& w = g_WeaponMgr;
    ObjectRecord* hand = w.m_hGrenadeHand;
    ObjectRecord* arm = w.m_hKnifeArm;
    ASSERT_NE(hand, nullptr) << Log();
    ASSERT_NE(arm, nullptr) << Log();
    EXPECT_EQ(g_Engine.FindObjectByName("Player grenade"), hand);
    for (ObjectRecord* h : {hand, arm}) {
        EXPECT_EQ(h->dwType, uint32_t(OT_SKINMESH));
        ASSERT_NE(h->SkinMesh(), nullptr);
        EXPECT_EQ(h->dwFlags & 1u, 0u) << "hidden";
        EXPECT_FLOAT_EQ(h->vScale.x, 0.1f);
        EXPECT_FLOAT_EQ(h->vScale.y, 0.1f);
        EXPECT_FLOAT_EQ(h->vScale.z, 0.1f);
    }
    EXPECT_TRUE(ObjectHasAnimation(hand, "rzut_granat"));
    EXPECT_TRUE(ObjectHasAnimation(arm, "dziabie"));
    const strSkinMeshAnimation* resting = arm->SkinMesh()->ChannelAnimation(0);
    ASSERT_NE(resting, nullptr);
    EXPECT_STREQ(resting->szName, "niesie");
    math::Vec3 tip;
    EXPECT_TRUE(ReadObjectSocket(arm, "dziab", &tip, nullptr));

    PutAt(100.0f, -500.0f);
    g_Mouse.m_State.yaw = 0.6;
    g_Mouse.m_State.pitch = -0.2;
    const struct {
        const char* name;
        uint8_t armVisible;
        float armBlend;
        uint32_t knife;
        bool handShown, armShown;
    } cases[] = {
        {"hand up", 1, 0.0f, CWeaponMgr::KNIFE_NONE, true, false},
        {"hand sinking", 1, 0.4f, CWeaponMgr::KNIFE_NONE, true, false},
        {"knife raised: the arm not yet", 0, 1.0f, CWeaponMgr::KNIFE_RAISING, false, false},
        {"knife stabbing", 0, 1.0f, CWeaponMgr::KNIFE_STABBING, false, true},
        {"knife lowering", 0, 1.0f, CWeaponMgr::KNIFE_LOWERING, false, true},
        {"nothing out", 0, 1.0f, CWeaponMgr::KNIFE_NONE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.m_bArmVisible = c.armVisible;
        w.m_fArmBlend = c.armBlend;
        w.m_dwKnife = c.knife;
        RunFrames(2);
        EXPECT_EQ(hand->dwFlags & 1u, c.handShown ? 1u : 0u);
        EXPECT_EQ(arm->dwFlags & 1u, c.armShown ? 1u : 0u);
        const orientation& view = g_Camera.Orientation();
        const math::Vec3 eye = g_Camera.GetPosition();
        const glm::vec3 e(eye.x, eye.y, eye.z), f(view.forward.x, view.forward.y, view.forward.z),
            r(view.right.x, view.right.y, view.right.z), u(view.up.x, view.up.y, view.up.z);
        auto expectAt = [](ObjectRecord* h, const glm::vec3& at) {
            math::Vec3 p;
            GetObjectPosition(h, &p);
            EXPECT_LT(glm::distance(glm::vec3(p.x, p.y, p.z), at), 1e-3f);
        };
        if (c.handShown) expectAt(hand, e + r * 1.03f + u * (-10.9f - 6.0f * c.armBlend) + f * 0.5f);
        if (c.armShown) expectAt(arm, e + r * 0.1f - u * 10.4f - f * 0.4f);
    }
    w.m_dwKnife = CWeaponMgr::KNIFE_NONE;

    const int objects = g_Engine.NumObjects();
    w.Destroy();
    EXPECT_EQ(g_Engine.NumObjects(), objects - 2);
    EXPECT_EQ(w.m_hGrenadeHand, nullptr);
    EXPECT_EQ(w.m_hKnifeArm, nullptr);
    EXPECT_EQ(g_Engine.FindObjectByName("Player grenade"), nullptr);
}

// ---- The body: ladder, falls, blasts, death -------------------------------------------

// What a run about the player's body leaves behind: he lives again at full
// health, the low-health pulse's red and blur stay off the next tests'
// pictures, and what a death or a cut scene stopped runs again.
void ForgetTheBody() {
    PlayerDead = 0;
    g_Player.SetHealth(PlayerMaxHealth);
    g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0;
    UpdateModels = UpdateBezier = true;
    g_GameAI.ResetVariables();
}

// The arena with the sound manager on its silent back-end: what the player
// plays stays in its list until an update after it ends.
class ArenaBody : public ArenaRun {
  protected:
    audio::Backend SoundBackend() const override { return audio::Backend::Silent; }
    void SetUp() override {
        ArenaRun::SetUp();
        ASSERT_TRUE(g_SoundMgr.Device());
        for (strEvent& e : g_PostacMgr.m_Events)
            e.bUsed = 0;
        PlayerDead = 0;
        g_Player.SetHealth(PlayerMaxHealth);
    }
    void TearDown() override {
        ForgetTheBody();
        ArenaRun::TearDown();
    }
    // From 80 before it, forward until the floor takes his health.
    static void WalkOntoTheKillingFloor() {
        const math::Vec3 floor = ObjectAt("arena_kill");
        PutAt(floor.x, floor.z - 80.0f);
        Hold(CMD_FORWARD);
        Hold(CMD_JUMP); // landing on it presses him onto it
        for (int i = 0; i < 60 && !PlayerDead && PlayerHealth == PlayerMaxHealth; ++i)
            RunFrames(1);
        ReleaseKeys();
    }
    static bool Playing(const char* prefix) {
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::string(s->szName).rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// Walking into the ladder takes hold of it (its box is its trigger), forward
// climbs it, and past its top he steps onto the ledge.
TEST_F(ArenaBody, AClimbEndsOnTheLedge) {
    const math::Vec3 ladder = ObjectAt("arena_ladder");
    PutAt(ladder.x, ladder.z - 100.0f);
    Hold(CMD_FORWARD);
    for (int i = 0; i < 60 && !g_Player.m_bOnLadder; ++i)
        RunFrames(1);
    ASSERT_TRUE(g_Player.m_bOnLadder);
    for (int i = 0; i < 300 && g_Player.m_bOnLadder; ++i)
        RunFrames(1);
    ReleaseKeys();
    EXPECT_FALSE(g_Player.m_bOnLadder);
    RunFrames(30);
    EXPECT_NEAR(Feet(), 192.0f, 4.0f) << "on the ledge";
    EXPECT_GT(g_Player.m_vPosition.z, ladder.z) << "past the ladder";
}

// Walking off the 356-high block: 100 of it past 256 cost 65, with the fall
// voice and the alert to the characters where he landed.
TEST_F(ArenaBody, TheDropOf356Costs65WithTheFallVoiceAndTheAlert) {
    const math::Vec3 block = ObjectAt("arena_drop_block");
    PutAt(block.x, block.z, 356.0f);
    ASSERT_NEAR(Feet(), 356.0f, 3.0f);
    g_Mouse.m_State.yaw = M_PI / 2; // toward +x, the edge 64 away
    Hold(CMD_FORWARD);
    for (int i = 0; i < 150 && PlayerHealth == PlayerMaxHealth; ++i)
        RunFrames(1);
    ReleaseKeys();
    // The fall is counted from where the ground ring lets him go, a few units
    // below the top; the landing's own frame regenerates a little.
    EXPECT_GE(PlayerHealth, 35.0f);
    EXPECT_LT(PlayerHealth, 38.0f);
    EXPECT_TRUE(Playing("voices\\Hero\\hero0fall"));
    EXPECT_TRUE(Playing("sounds\\hero\\spad.wav"));
    // The cast's own steps and shots raise events too: the alert is the one
    // where he landed.
    const strEvent* alert = nullptr;
    for (const strEvent& e : g_PostacMgr.m_Events)
        if (e.bUsed && std::fabs(e.vPosition.x - g_Player.m_vPosition.x) < 20.0f &&
            std::fabs(e.vPosition.z - g_Player.m_vPosition.z) < 20.0f)
            alert = &e;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->fRadiusLine, 640.0f);
}

// Walking up to its zone (a trigger light: it fires within 320) blows the
// barrel up some 500 in front of him: its blast (power 1.5, so a reach of
// 720) costs what his distance leaves of the reach, times 70 and 1.6 at
// difficulty 1, the barrel's own walls around the blast shielding nothing.
TEST_F(ArenaBody, TheBarrelsBlastCostsWhatItsDistanceLeavesOfItsReach) {
    support::Restore<int32_t> difficulty(Difficulty);
    Difficulty = 1;
    const math::Vec3 barrel = ObjectAt("arena_barrel"), zone = ObjectAt("arena_barrel_zone");
    g_MainGame.m_fLastExplosionPower = 0;
    PutAt(zone.x, zone.z - 330.0f);
    ASSERT_EQ(g_MainGame.m_fLastExplosionPower, 0.0f) << "out of the zone's reach";
    // The world's step, the zones with it, comes before his own: the blast
    // finds the eye where the frame before left it.
    math::Vec3 eye;
    Hold(CMD_FORWARD);
    for (int i = 0; i < 30 && g_MainGame.m_fLastExplosionPower == 0; ++i) {
        eye = g_Player.m_vEye;
        RunFrames(1);
    }
    ReleaseKeys();
    ASSERT_EQ(g_MainGame.m_fLastExplosionPower, 1.5f) << Log();
    EXPECT_NE(Log().find("Arena barrel"), std::string::npos);
    const math::Vec3 blast = g_MainGame.m_vLastExplosion;
    EXPECT_NEAR(blast.x, barrel.x, 1e-3f);
    EXPECT_NEAR(blast.y, barrel.y + 32.0f, 1e-3f) << "in the middle of the 64-high barrel";
    EXPECT_NEAR(blast.z, barrel.z, 1e-3f);
    const float d = math::Vec3Distance(eye, blast);
    ASSERT_LT(d, 720.0f);
    const float damage = (1.0f - d / 720.0f) * 70.0f * 1.6f;
    // The blast's own frame regenerates at most 4.8 a second.
    EXPECT_NEAR(PlayerHealth, PlayerMaxHealth - damage, 4.8f * kFrame + 1e-3f)
        << "the blast from " << d << " away";
    EXPECT_LT(PlayerHealth, PlayerMaxHealth - 25.0f);
}

// Walking onto the killing floor he dies: the view falls to the floor, and
// fire after two seconds of death asks for the last checkpoint.
TEST_F(ArenaBody, TheKillingFloorKillsAndFireAfterTwoSecondsLoadsTheCheckpoint) {
    WalkOntoTheKillingFloor();
    ASSERT_EQ(PlayerDead, 1);
    EXPECT_NE(Log().find("HandleDeath"), std::string::npos);
    RunFrames(30);
    EXPECT_NEAR(g_Camera.GetPosition().y, g_Player.m_vGroundHit.y + 24.0f, 0.5f) << "the eye on the floor";
    const uint32_t loads = g_SaveMgr.m_dwCheckpointLoads;
    Hold(CMD_FIRE);
    RunFrames(1);
    EXPECT_GT(g_SaveMgr.m_dwCheckpointLoads, loads);
}

// The zone sets "HandlePlayerDeath": the killing floor's death goes to the
// level's handler, and he lives on at full health.
TEST_F(ArenaBody, ALevelHandlerTakesTheDeathOver) {
    const math::Vec3 zone = ObjectAt("arena_death_zone");
    PutAt(zone.x, zone.z);
    ASSERT_TRUE(g_GameAI.IsSet("HandlePlayerDeath"));
    WalkOntoTheKillingFloor();
    EXPECT_NE(Log().find("Arena death handler"), std::string::npos);
    EXPECT_FALSE(g_GameAI.IsSet("HandlePlayerDeath"));
    EXPECT_EQ(PlayerDead, 0) << "while the floor's first kill is handled";
}

// A grenade's blast (the player's and the characters' alike: a live grenade's
// death) is the mortar effect of its ground, whose power 0.5 leaves him the
// least reach, 480, whatever the grenade's own strength (5, which made it
// 2400): from 200 and 400 it costs what that reach leaves, times 70 and 1.6
// at difficulty 1; from 690 and 1000 nothing.
TEST_F(ArenaBody, AGrenadesBlastReachesAsFarAsItsEffectsPowerGives) {
    support::Restore<int32_t> difficulty(Difficulty);
    Difficulty = 1;
    constexpr float kReach = 480.0f;
    for (float distance : {200.0f, 400.0f, 690.0f, 1000.0f}) {
        SCOPED_TRACE(distance);
        g_Player.SetHealth(PlayerMaxHealth);
        PutAt(0.0f, -600.0f);
        const math::Vec3 eye = g_Player.m_vEye;
        // South of him, lying on the floor: nothing stands between. Its
        // effect rises 24 over it.
        AddObjectParams p;
        p.dwType = OT_MESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "prefabs\\pickup\\m67_low.x");
        const float below = eye.y - (4.0f + 24.0f);
        p.vPosition = {eye.x, 4.0f, eye.z - std::sqrt(distance * distance - below * below)};
        ObjectRecord* grenade = g_Engine.AddObject(p);
        ASSERT_NE(grenade, nullptr);
        DeathParams death;
        death.bOn = 1;
        death.bExplosionDebris = 1;
        death.fExplosionPowerCoef = 5.0f; // a thrown grenade's
        SetObjectDeathParams(grenade, death);
        g_MainGame.m_fLastExplosionPower = 0;
        g_EngineObject.HandleDeath(grenade, nullptr, nullptr);
        ASSERT_EQ(g_MainGame.m_fLastExplosionPower, kMortarPower) << Log();
        const float d = math::Vec3Distance(eye, g_MainGame.m_vLastExplosion);
        EXPECT_NEAR(d, distance, 2.0f);
        const float damage = d < kReach ? (1.0f - d / kReach) * 70.0f * 1.6f : 0.0f;
        // His eye as the blast finds it may stand a unit off this one.
        EXPECT_NEAR(PlayerHealth, PlayerMaxHealth - damage, 0.5f);
        EXPECT_EQ(PlayerDead, 0);
        RunFrames(1);
    }
}

// ---- Scripted play ---------------------------------------------------------------------

// A second's walk toward the first pillar, a screenshot, a quarter turn to
// the right toward the second pillar, a screenshot (F8, a key without a
// name: its DirectInput code). Then back north, on across the cast's three
// trigger boxes (60 apart from z = -380, a third of a second's walk each), a
// screenshot after each, and a second's walk on toward the cast. The armed
// bots but the cast's own are taken out first: once he turns north the
// others shot him dead within a second or two (a run of hit and death
// frames, each many seconds long drawn without a graphics card, that hid
// the cast). The cast's bot goes after the second screenshot, before he
// turns into its sight: its hits would kick his view by its random spread,
// which this process does not share with the real program.
const std::string kScript = armedbots::OutLines(221, "arena_cast_bot") +
                            "// walk, look, turn, look\n"
                            "240 key W down\n"
                            "270 key W up\n"
                            "300 key 66 down\n"
                            "301 key 66 up\n"
                            "310 mouse 524 0\n"
                            "330 key 66 down\n"
                            "331 key 66 up\n" +
                            armedbots::OutLine("arena_cast_bot", 332) +
                            "// north across the cast's triggers, a look after each\n"
                            "340 mouse -524 0\n"
                            "342 key W down\n"
                            "352 key W up\n"
                            "360 key 66 down\n"
                            "361 key 66 up\n"
                            "362 key W down\n"
                            "372 key W up\n"
                            "380 key 66 down\n"
                            "381 key 66 up\n"
                            "382 key W down\n"
                            "392 key W up\n"
                            "400 key 66 down\n"
                            "401 key 66 up\n"
                            "// on toward the cast, within earshot of the civilian's loop\n"
                            "402 key W down\n"
                            "432 key W up\n"
                            "440 key 66 down\n"
                            "441 key 66 up\n";
// The level frames of the script's screenshots.
constexpr std::initializer_list<int32_t> kScriptShots = {300, 330, 360, 380, 400, 440};

struct View {
    math::Vec3 eye, forward, up;
    float fov; // the vertical angle of view, radians
};

// Each screenshot shows the frame before its key's frame: the eye and the
// look of that frame's camera.
class ArenaScript : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        mucha = false;
        // A new game, as the real program's: nothing carried over from
        // another test's world (a walk across the pickups carries the
        // shotgun into the next).
        g_WeaponMgr.Reset();
        g_WeaponMgr.ClearWeaponSlots();
        // The key names of the demo data's text table.
        g_TextMgr.Load();
        g_CommandMgr.SetDefaults();
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = {};
        // The wheel's reference follows the wheel only up to level frame
        // 150, which passes under the loading screen: a reference left by
        // another test's notches would switch the weapon at 201. A fresh
        // program starts it where the wheel stands.
        g_WeaponMgr.m_fWheelReference = 0;
    }
    void TearDown() override {
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = {};
        InProcessWorld::TearDown();
        g_TextMgr.Load();
        g_CommandMgr.SetDefaults();
    }
    // Plays the script in this process up to its last screenshot; the views
    // of its screenshots' frames, in order. Screenshot frames are level
    // frames, taken in turn: one after a world change counts in the new
    // world, which starts as the main loop starts it. `afterFrame` runs after
    // each frame.
    std::vector<View> Play(const char* text, std::initializer_list<int32_t> shots,
                           const std::function<void()>& afterFrame = {}) {
        CInputScript script;
        std::string error;
        EXPECT_TRUE(script.Parse(text, &error)) << error;
        EXPECT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        KeyTableSink sink;
        std::vector<View> views;
        const int32_t* next = shots.begin();
        for (int32_t frame = 1; next != shots.end() && frame < kMaxPlayFrames; ++frame) {
            const int32_t levelFrame = g_MainGame.m_iLevelFrame + 1;
            if (levelFrame == *next) {
                views.push_back(CameraView());
                ++next;
            }
            script.Play(g_Engine.m_szCurrentWorld, levelFrame, sink);
            RunFrames(1);
            if (g_Engine.m_WorldToStart[0]) {
                const std::string world = g_Engine.m_WorldToStart;
                EXPECT_TRUE(g_Engine.StartWorld(world.c_str())) << Log();
            }
            if (afterFrame) afterFrame();
        }
        return views;
    }
    static constexpr int32_t kMaxPlayFrames = 5000;
    static View CameraView() {
        return {g_Camera.GetPosition(), g_Camera.Orientation().forward, g_Camera.Orientation().up,
                CurrentFOV * g_Camera.m_fFovFactor * 0.7853982f};
    }
    static math::Vec3 PillarAt(const char* pillar) {
        math::Vec3 p;
        GetObjectPosition(g_Engine.FindObjectByName(pillar), &p);
        return p;
    }
};

// The angle between the look and the way to a pillar's middle at eye height.
float OffCentre(const View& v, const math::Vec3& p) {
    const math::Vec3 to = math::Vec3Normalize(math::Vec3(p.x, v.eye.y, p.z) - v.eye);
    return std::acos(std::clamp(math::Vec3Dot(to, math::Vec3Normalize(v.forward)), -1.0f, 1.0f));
}

// ---- The real program plays the same script ------------------------------------------

glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Where a point of the world falls on the screenshot, from the eye and the
// look of the in-process run: the camera's lens spans the vertical angle of
// view up and down and that angle times the aspect across.
glm::vec2 OnScreen(const View& v, const Bmp& shot, const math::Vec3& p) {
    const glm::vec4 c = glm::lookAtLH(G(v.eye), G(v.eye + v.forward), G(v.up)) * glm::vec4(G(p), 1.0f);
    const float aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * v.fov * aspect), c.y / c.z / std::tan(0.5f * v.fov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

using support::Rgb;

Rgb Pixel(const Bmp& bmp, int x, int y) {
    return support::Channels(bmp.At(x, y));
}

// A pillar seen on a screenshot: the box's projected corners bound it (a
// vertical box seen head-on shows its near face), and in a row above the
// wall behind it, where only the sky lies beside it, its colour fills just
// that span.
struct PillarOnScreen {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    float skyRow; // the row probed: between the wall's top and the pillar's (or the picture's)
};

PillarOnScreen Project(const View& v, const Bmp& shot, const math::Vec3& base, const math::Vec3& wallTop) {
    PillarOnScreen s;
    for (int corner = 0; corner < 8; ++corner) {
        const math::Vec3 p = base + math::Vec3(corner & 1 ? 32.0f : -32.0f, corner & 2 ? 256.0f : 0.0f,
                                               corner & 4 ? 32.0f : -32.0f);
        const glm::vec2 q = OnScreen(v, shot, p);
        s.left = std::min(s.left, q.x), s.right = std::max(s.right, q.x);
        s.top = std::min(s.top, q.y), s.bottom = std::max(s.bottom, q.y);
    }
    s.skyRow = (std::max(s.top, 0.0f) + OnScreen(v, shot, wallTop).y) / 2;
    return s;
}

// Whether the pillar's span of the probed row, and only it, has the colour
// of its middle: at least 80 % of its columns (a seam of the material may
// break a few) and at most 10 % of the 16 columns each side past a pixel's
// rounding.
void ExpectPillarSpan(const Bmp& shot, const PillarOnScreen& s, const char* what) {
    SCOPED_TRACE(what);
    const int row = int(s.skyRow);
    ASSERT_GT(s.right - s.left, 10.0f) << "the pillar is not on the screenshot's view";
    ASSERT_GT(s.skyRow, s.top + 4) << "no sky beside the pillar";
    Rgb mean{0, 0, 0};
    int n = 0;
    for (int x = int(s.left) + 3; x <= int(s.right) - 3; ++x, ++n) {
        const Rgb p = Pixel(shot, x, row);
        mean.r += p.r, mean.g += p.g, mean.b += p.b;
    }
    mean = {mean.r / n, mean.g / n, mean.b / n};
    auto like = [&](int x) {
        const Rgb p = Pixel(shot, x, row);
        return std::abs(p.r - mean.r) + std::abs(p.g - mean.g) + std::abs(p.b - mean.b) < 60;
    };
    int inside = 0, outside = 0;
    for (int x = int(s.left) + 2; x <= int(s.right) - 2; ++x)
        inside += like(x);
    for (int d = 2; d < 18; ++d)
        outside += like(int(s.left) - d) + like(int(s.right) + 1 + d);
    const int span = int(s.right) - int(s.left) - 3;
    EXPECT_GE(inside * 10, span * 8) << inside << " of " << span << " columns at row " << row;
    EXPECT_LE(outside * 10, 32) << outside << " of 32 columns beside it at row " << row;
}

// The mean colour of the 5 x 5 pixels in the middle of the pillar's box.
Rgb Middle(const Bmp& bmp, const PillarOnScreen& s) {
    Rgb sum{0, 0, 0};
    const int cx = int((s.left + s.right) / 2),
              cy = int((std::max(s.top, 0.0f) + std::min(s.bottom, float(bmp.height))) / 2);
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            const Rgb p = Pixel(bmp, x, y);
            sum.r += p.r, sum.g += p.g, sum.b += p.b;
        }
    return Rgb{sum.r / 25, sum.g / 25, sum.b / 25};
}

// Warm brown, as the wood planks: red over green over blue, the blue under
// half the red.
void ExpectWood(const Rgb& wood) {
    EXPECT_TRUE(wood.r > wood.g && wood.g > wood.b && wood.b * 2 < wood.r)
        << wood.r << " " << wood.g << " " << wood.b;
}

// The real program plays a script headless on the in-process run's frame
// time, with further lines of zt.cfg; the screenshots it took, in order,
// none unless it took them all.
std::vector<Bmp> ProgramShots(const char* script, size_t count, const char* config = "") {
    const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
    std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\arena.w", script, count, "0.033333", config);
    std::filesystem::remove_all(dir);
    return shots;
}

// The arena's cast (tools/gen_arena.py): each character is named after its
// respawner.
constexpr const char* kGuard = "arena_cast_guard";
constexpr const char* kCivilian = "arena_cast_civilian";
constexpr const char* kBot = "arena_cast_bot";
constexpr const char* kRunner = "arena_cast_runner";
constexpr const char* kCast[] = {kGuard, kCivilian, kBot, kRunner};
// The civilian's loop (tools/gen_sounds.sh).
constexpr double kHumHz = 1750;

// A character as this process saw it: its phase, whether it asked to go,
// its model's place and the world places of the joints the probes lie
// between.
struct CastSeen {
    std::string phase;
    bool going = false;
    math::Vec3 at, forward;
    std::map<std::string, math::Vec3> joints;
};
using CastFrame = std::map<std::string, CastSeen>;

CastFrame SeeTheCast() {
    CastFrame frame;
    for (const char* name : kCast) {
        strpostac* p = g_PostacMgr.FindByName(name, true);
        ObjectRecord* h = p ? p->hObjects[0] : nullptr;
        if (!h) continue;
        CastSeen& c = frame[name];
        c.phase = p->pFaza ? p->pFaza->name : "";
        c.going = p->bDeleteRequested != 0;
        GetObjectPosition(h, &c.at);
        orientation o;
        GetObjectOrientation(h, &o);
        c.forward = o.forward;
        for (const probes::Probe& probe : probes::kProbes)
            for (const char* node : {probe.from, probe.to})
                GetObjectNodePosition(h, node, &c.joints[node]);
    }
    return frame;
}

// The walk-and-turn script played in this process (the views of its
// screenshots' frames, the middles of the arena's graph links, 8 over the
// floor, from the path file the level start read, the cast at each
// screenshot and just after the level start, its respawners, and the log)
// and by the real program with "DrawPaths 1" and "Debug 2" in its zt.cfg
// with its sound captured on the game's clock (its screenshots, its log and
// its sound).
// Played once for the tests that look at it.
struct WalkAndTurnRun {
    std::vector<View> views;
    std::vector<Bmp> shots;
    std::vector<math::Vec3> links;
    std::vector<CastFrame> cast; // at each screenshot
    std::vector<double> yaws;    // the mouse's yaw at each screenshot
    math::Vec3 pillarA, pillarB;
    CastFrame started; // the frame after the level start's
    // Each respawner's place and forward axis.
    std::map<std::string, std::pair<math::Vec3, math::Vec3>> respawners;
    math::Vec3 civilianSpot{1e9f, 1e9f, 1e9f}; // where the civilian's trigger puts it
    std::string log, programLog;
    audiotest::WaveOutput sound;
};

class ArenaWalkAndTurn : public ArenaScript {
  protected:
    const WalkAndTurnRun& Run() {
        static WalkAndTurnRun run;
        static bool played = false;
        if (!played) {
            played = true;
            run.views = Play(kScript.c_str(), kScriptShots, [&] {
                const int32_t frame = g_MainGame.m_iLevelFrame;
                if (frame == 202) run.started = SeeTheCast();
                if (run.cast.size() < kScriptShots.size() &&
                    frame + 1 == kScriptShots.begin()[run.cast.size()]) {
                    run.cast.push_back(SeeTheCast());
                    run.yaws.push_back(g_Mouse.m_State.yaw);
                }
            });
            for (const char* name : kCast) {
                ObjectRecord* h = g_Engine.FindObjectByName(name);
                if (!h || h->dwType != OT_MESH) continue;
                orientation o;
                GetObjectOrientation(h, &o);
                run.respawners[name] = {h->vPosition, o.forward};
            }
            run.pillarA = PillarAt("arena_pillar_a");
            run.pillarB = PillarAt("arena_pillar_b");
            if (ObjectRecord* spot = g_Engine.FindObjectByName("arena_cast_civilian_spot"))
                run.civilianSpot = spot->vPosition;
            run.log = Log();
            for (const strPath* path = g_PathMgr.FirstPath(); path; path = path->pNext)
                for (const strPlace* q = path->pFirst; q; q = q->pNext)
                    for (int slot = 0; slot < 4; ++slot)
                        if (const strPlace* n = q->pNeighbours[slot])
                            run.links.push_back((q->vRealPosition + n->vRealPosition) * 0.5f +
                                                math::Vec3(0, 8, 0));
            const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
            run.shots = gamerun::ScriptedShots(dir, "worlds\\arena.w", kScript.c_str(), kScriptShots.size(),
                                               "0.033333", "DrawPaths 1\r\nDebug 2\r\n",
                                               gamerun::CaptureEnvironment(dir, dir / "out.wav"));
            run.programLog = gamerun::ReadFile(dir / "!console.txt");
            run.sound = audiotest::ReadWaveOutput(dir / "out.wav");
            std::filesystem::remove_all(dir);
        }
        return run;
    }
};
GAMERUN_SHARED_SUITE(ArenaWalkAndTurn);

TEST_F(ArenaWalkAndTurn, TheWalkAndTheTurnPutEachPillarAheadAtItsScreenshot) {
    const WalkAndTurnRun& run = Run();
    ASSERT_GE(run.views.size(), 2u);
    ASSERT_GE(run.yaws.size(), 2u);
    EXPECT_NEAR(run.views[0].eye.z, -420.0f, 15.0f) << "a second's walk from z = -600";
    EXPECT_LT(OffCentre(run.views[0], run.pillarA), 0.02f);
    EXPECT_NEAR(run.yaws[1], M_PI / 2, 0.01) << "a quarter turn";
    EXPECT_LT(OffCentre(run.views[1], run.pillarB), 0.03f);
}

// The real program plays the same script as the in-process run. On its first
// screenshot the first pillar (wood planks, warm brown) stands where GLM
// projects it from the in-process run's eye and look; on its second the
// second (plaster, pale). The graph's lines lie on the floor, below both.
TEST_F(ArenaWalkAndTurn, TheRealProgramsScreenshotsShowEachPillarWhereItProjects) {
    const WalkAndTurnRun& run = Run();
    const std::vector<View>& views = run.views;
    ASSERT_EQ(views.size(), kScriptShots.size());
    const math::Vec3 a = run.pillarA, b = run.pillarB;
    const std::vector<Bmp>& shots = run.shots;
    ASSERT_EQ(shots.size(), kScriptShots.size());

    // The walls behind the pillars: the north one (z = 1536) and the east one
    // (x = 1536), 256 high.
    const PillarOnScreen first = Project(views[0], shots[0], a, math::Vec3(a.x, 256.0f, 1528.0f));
    const PillarOnScreen second = Project(views[1], shots[1], b, math::Vec3(1528.0f, 256.0f, b.z));
    ExpectPillarSpan(shots[0], first, "first");
    ExpectPillarSpan(shots[1], second, "second");

    const Rgb plaster = Middle(shots[1], second);
    ExpectWood(Middle(shots[0], first));
    // Pale: its weakest channel at least 70 % of its strongest (the wood's is
    // under half), and bright.
    EXPECT_GE(std::min({plaster.r, plaster.g, plaster.b}) * 10,
              std::max({plaster.r, plaster.g, plaster.b}) * 7)
        << plaster.r << " " << plaster.g << " " << plaster.b;
    EXPECT_GT(plaster.g, 80);
}

// With "DrawPaths 1" in its zt.cfg the real program draws the arena's graph:
// on both screenshots the link colour lies where GLM projects the middles
// of the links in view (in front, within 1000 units, off the picture's
// edge). The picture's post-processing leaves the colour (128, 255, 128) as
// about (131, 223, 127): green well above red and blue, which stay alike, a
// colour nothing else in the arena has.
TEST_F(ArenaWalkAndTurn, TheRealProgramWithDrawPathsShowsTheGraphsLinksWhereTheyProject) {
    const WalkAndTurnRun& run = Run();
    ASSERT_EQ(run.views.size(), kScriptShots.size());
    ASSERT_EQ(run.shots.size(), kScriptShots.size());
    ASSERT_GT(run.links.size(), 500u) << "the arena's path file was read";
    const auto isLink = [](const Rgb& c) {
        return c.g >= 200 && c.g > c.r + 60 && c.g > c.b + 60 && std::abs(c.r - c.b) <= 16;
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Bmp& shot = run.shots[i];
        const View& v = run.views[i];
        const auto linkAt = [&](const glm::vec2& q) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = int(q.x) + dx, y = int(q.y) + dy;
                    if (x < 0 || y < 0 || x >= int(shot.width) || y >= int(shot.height)) continue;
                    if (isLink(Pixel(shot, x, y))) return true;
                }
            return false;
        };
        int links = 0, shown = 0;
        for (const math::Vec3& mid : run.links) {
            const math::Vec3 to = mid - v.eye;
            if (math::Vec3Dot(to, v.forward) < 32.0f || math::Vec3Length(to) > 1000.0f) continue;
            const glm::vec2 at = OnScreen(v, shot, mid);
            if (at.x < 4 || at.y < 4 || at.x > float(shot.width) - 4 || at.y > float(shot.height) - 4)
                continue;
            // The start kit's weapon, held at the hip, covers the lower right.
            if (at.x > 0.6f * float(shot.width) && at.y > 0.6f * float(shot.height)) continue;
            ++links;
            shown += linkAt(at);
        }
        ASSERT_GT(links, 20);
        EXPECT_GE(shown * 10, links * 8) << shown << " of " << links << " links in view";
    }
}

// ---- The cast ---------------------------------------------------------------------------

// The probes of a character of the cast, as this process placed its joints
// at that frame, whose colours the screenshot does not show, named.
std::string CastMisses(const View& v, const Bmp& shot, const std::string& name, const CastSeen& c) {
    return screenprobe::ProbeMisses({G(v.eye), G(v.forward), G(v.up), v.fov}, shot, name, c.joints);
}

// The level start brings the cast, and the script's start of the fight at
// the same frame the cast's bot: the frame after it each character stands
// on its respawner, turned its way, in its start phase. On the real
// program's first screenshot the head, hands, calves and feet of each one
// but the bot show their colours where GLM projects them, and its log names
// the switches.
TEST_F(ArenaWalkAndTurn, TheLevelStartBringsTheCastWhereItsRespawnersStand) {
    const WalkAndTurnRun& run = Run();
    const std::map<std::string, std::string> start = {
        {kGuard, "czeka"}, {kCivilian, "nuci"}, {kBot, "bot_czeka"}, {kRunner, "czeka"}};
    for (const char* name : kCast) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run.started.count(name), 1u) << "not brought";
        ASSERT_EQ(run.respawners.count(name), 1u) << "no respawner";
        const CastSeen& c = run.started.at(name);
        const auto& [at, forward] = run.respawners.at(name);
        EXPECT_EQ(c.at, at);
        // The characters' frame runs after the level start's actions, so a
        // bot may already have turned toward its target by one frame's
        // clamped turn (a few degrees).
        EXPECT_GT(math::Vec3Dot(c.forward, forward), 0.99f);
        EXPECT_LT(forward.z, -0.99f) << "facing the start";
        EXPECT_EQ(c.phase, start.at(name));
        EXPECT_NE(run.programLog.find("SetFaza: " + std::string(name) + " " + start.at(name)),
                  std::string::npos);
    }
    ASSERT_EQ(run.shots.size(), kScriptShots.size());
    ASSERT_EQ(run.cast.size(), kScriptShots.size());
    // The bot sees him from its place (a character sees 1000) and is on
    // the move by the first screenshot, where its draws of the frames
    // before have taken it: it is shown at its arrival only.
    std::string misses;
    for (const char* name : kCast)
        if (std::string(name) != kBot)
            misses += CastMisses(run.views[0], run.shots[0], name, run.cast[0].at(name));
    EXPECT_TRUE(misses.empty()) << misses;
}

// Crossing the guard's trigger sets its phase: it takes aim, logged as a
// switch at "Debug 2". On the next screenshot its right hand, raised, shows
// red where GLM projects it, and at that place the screenshot before showed
// no red: the arm hung beside it.
TEST_F(ArenaWalkAndTurn, TheGuardsTriggerRaisesItsArmOnTheNextScreenshot) {
    const WalkAndTurnRun& run = Run();
    ASSERT_EQ(run.cast.size(), kScriptShots.size());
    ASSERT_EQ(run.shots.size(), kScriptShots.size());
    const CastSeen &before = run.cast[0].at(kGuard), &after = run.cast[2].at(kGuard);
    EXPECT_EQ(before.phase, "czeka");
    EXPECT_EQ(after.phase, "mierzy");
    EXPECT_EQ(after.at, before.at) << "it aims where it stood";
    const auto hand = [](const CastSeen& c) {
        return (c.joints.at("Bip01_R_Hand") + c.joints.at("Bip01_R_Finger1")) * 0.5f;
    };
    EXPECT_GT(hand(after).y, hand(before).y + 30.0f) << "raised";
    const size_t aim = run.programLog.find("SetFaza: arena_cast_guard mierzy");
    ASSERT_NE(aim, std::string::npos) << run.programLog;
    EXPECT_LT(run.programLog.find("Arena guard takes aim"), aim);
    EXPECT_EQ(CastMisses(run.views[2], run.shots[2], kGuard, after), "");
    const glm::vec2 was = OnScreen(run.views[0], run.shots[0], hand(after));
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            red = red || charactercolours::kRed.is(
                             charactercolours::Split(run.shots[0].At(int(was.x) + dx, int(was.y) + dy)));
    EXPECT_FALSE(red) << "the raised hand's place at " << was.x << "," << was.y << " before the trigger";
}

// Crossing the civilian's trigger puts the civilian at the trigger's marker:
// on the two screenshots after it the civilian shows there where GLM
// projects it, the runner where it stood. Its loop, a steady 1750 Hz heard
// within 500 of where it started, is in the real program's sound once the
// walk has brought the player near (the weapon script's run, at the start,
// does not hear it).
TEST_F(ArenaWalkAndTurn, TheCiviliansTriggerMovesItAndItsLoopIsHeardNear) {
    const WalkAndTurnRun& run = Run();
    ASSERT_EQ(run.cast.size(), kScriptShots.size());
    ASSERT_EQ(run.shots.size(), kScriptShots.size());
    EXPECT_EQ(run.cast[2].at(kCivilian).at, run.started.at(kCivilian).at) << "not before its trigger";
    for (size_t i : {3u, 4u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.cast[i].at(kCivilian).at, run.civilianSpot);
        EXPECT_EQ(CastMisses(run.views[i], run.shots[i], kCivilian, run.cast[i].at(kCivilian)), "");
    }
    EXPECT_EQ(CastMisses(run.views[3], run.shots[3], kRunner, run.cast[3].at(kRunner)), "");
    EXPECT_NE(run.programLog.find("Postac arena_cast_civilian znaleziona, teleportuje!"), std::string::npos);

    // Tenths of a second where 1750 Hz stands out over its neighbours 100 Hz
    // either side: a steady tone, not a broad sound.
    constexpr int kRate = 44100, kBlock = kRate / 10;
    const audiotest::WaveOutput& out = run.sound;
    ASSERT_EQ(out.channels, 2);
    int heard = 0;
    for (size_t f = 0; f + kBlock <= out.samples.size() / 2; f += kBlock) {
        const double level = audiotest::BlockLevel(out, f, kBlock, kHumHz, kRate);
        const double beside = std::max(audiotest::BlockLevel(out, f, kBlock, kHumHz - 100, kRate),
                                       audiotest::BlockLevel(out, f, kBlock, kHumHz + 100, kRate));
        heard += level > -50.0 && level > beside + 15.0;
    }
    EXPECT_GE(heard, 5);
}

// Crossing the runner's trigger sends it into a phase that asks for its
// removal: the switch ends there, so the phase never becomes its own (no
// "SetFaza: " line for it) and nothing else of the phase runs.
TEST_F(ArenaWalkAndTurn, TheRunnersTriggerSendsItAway) {
    const WalkAndTurnRun& run = Run();
    ASSERT_EQ(run.cast.size(), kScriptShots.size());
    EXPECT_FALSE(run.cast[3].at(kRunner).going) << "not before its trigger";
    // Still in the table until the characters' frame removes it.
    if (run.cast[4].count(kRunner)) {
        EXPECT_TRUE(run.cast[4].at(kRunner).going);
        EXPECT_EQ(run.cast[4].at(kRunner).phase, "czeka");
    }
    EXPECT_NE(run.log.find("Arena runner goes"), std::string::npos);
    EXPECT_NE(run.programLog.find("arena_cast_runner - PostacMgr.SetFaza(odchodzi)"), std::string::npos);
    EXPECT_EQ(run.programLog.find("SetFaza: arena_cast_runner odchodzi"), std::string::npos);
}

// The level start's action sets the music director's switch "zabron_muzyke":
// the real program's log names the object that set it, in the switch's own
// line and, at "Debug 2", after it in the variable's line.
TEST_F(ArenaWalkAndTurn, TheLevelStartsMusicSwitchIsLoggedWithItsSetter) {
    const WalkAndTurnRun& run = Run();
    const size_t music = run.programLog.find("zabron_muzyke SET by level_start\n");
    ASSERT_NE(music, std::string::npos) << run.programLog;
    const size_t variable = run.programLog.find("zmienna zabron_muzyke set by level_start\n");
    ASSERT_NE(variable, std::string::npos);
    EXPECT_LT(music, variable);
}

// ---- Weapons in the hands ----------------------------------------------------------------

// From the start: the MP at the hip, key 1 draws the Glock, R asks a reload
// of its full magazine, key 5 draws the Sniper, two wheel steps up go back
// to the MP, the aim button held aims it, and "Gimme rlauncher" gives the
// rocket launcher, drawn at once, which loads by being drawn (its reload
// sound). A screenshot of each. Key 2 draws the MP, L puts its laser on (a
// screenshot) and off again. At the shooting range, 220 before its concrete
// wall and looking at it, a screenshot of the bare wall, three single shots
// 0.67 s apart (a screenshot of the frame after the first) and a screenshot
// once their dust has gone, the view turned a little so that the marks lie
// off the crosshair. Then into the exit zone: the second world opens with
// the MP in the hands (a screenshot; key 2 for the weapon in hand does
// nothing), the view turns down to the floor, a screenshot, one shot (a
// screenshot of its frame) and a last screenshot once its dust has gone and
// the view turned off the mark. The log is marked on reaching the range and after the last
// screenshot.
const std::string kWeaponScript =
    armedbots::OutLines() + std::string("// keys, reload, wheel, aim, launcher, the MP's laser\n"
                                        "240 key 66 down\n"
                                        "241 key 66 up\n"
                                        "245 key 2 down\n"
                                        "247 key 2 up\n"
                                        "290 key 66 down\n"
                                        "291 key 66 up\n"
                                        "295 key R down\n"
                                        "297 key R up\n"
                                        "300 key 6 down\n"
                                        "302 key 6 up\n"
                                        "340 key 66 down\n"
                                        "341 key 66 up\n"
                                        "345 wheel 2\n"
                                        "385 key 66 down\n"
                                        "386 key 66 up\n"
                                        "390 button 1 down\n"
                                        "420 key 66 down\n"
                                        "421 key 66 up\n"
                                        "425 button 1 up\n"
                                        "440 console Gimme rlauncher\n"
                                        "500 key 66 down\n"
                                        "501 key 66 up\n"
                                        "540 key 3 down\n"
                                        "541 key 3 up\n"
                                        "600 key L down\n"
                                        "601 key L up\n"
                                        "620 key 66 down\n"
                                        "621 key 66 up\n"
                                        "625 key L down\n"
                                        "626 key L up\n"
                                        "630 console Teleport arena_range_stand\n"
                                        "631 console Listen_range\n"
                                        "645 key 66 down\n"
                                        "646 key 66 up\n"
                                        "650 button 0 down\n"
                                        "651 button 0 up\n"
                                        "652 key 66 down\n"
                                        "653 key 66 up\n"
                                        "670 button 0 down\n"
                                        "671 button 0 up\n"
                                        "690 button 0 down\n"
                                        "691 button 0 up\n"
                                        "700 mouse 17 0\n"
                                        "740 key 66 down\n"
                                        "741 key 66 up\n"
                                        "750 console Teleport arena_exit_zone\n"
                                        "1 world worlds\\arena_b.w\n"
                                        "230 key 66 down\n"
                                        "231 key 66 up\n"
                                        "240 key 3 down\n"
                                        "242 key 3 up\n"
                                        "300 mouse 60 170\n"
                                        "305 key 66 down\n"
                                        "306 key 66 up\n"
                                        "310 button 0 down\n"
                                        "311 button 0 up\n"
                                        "311 key 66 down\n"
                                        "312 key 66 up\n"
                                        "350 mouse 17 0\n"
                                        "380 key 66 down\n"
                                        "381 key 66 up\n"
                                        "400 console Listen_end\n");
// Where the capture is cut: the shots at the range and in the second world
// are counted from the range on, away from the start's and the launcher's
// sounds (a landing's thump, the pickup chime's steady 1400 Hz).
const std::vector<std::string> kWeaponMarks = {"Listen_range", "Listen_end"};

// The weapon in the hands at a screenshot: its key name and where the held
// model stood.
struct Held {
    std::string key;
    math::Vec3 position;
    orientation placed;
    float aim = 0;
    bool laser = false;
    math::Vec3 laserStart, laserEnd;
};

// Where each demo weapon shows its colour (tools/gun_shapes.py, model units,
// drawn at a tenth): the middle of the inner (left) side of a part in the
// gun's signature finish, the side the gun turns toward the view's middle.
struct HeldBody {
    const char* key;
    math::Vec3 inner;
    bool (*looks)(const Rgb&);
};
bool Grey(const Rgb& c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 40 && c.g < 150;
}
bool Orange(const Rgb& c) {
    return c.r > c.g && c.g > c.b && c.g * 2 > c.r && c.b * 2 < c.g;
}
bool Green(const Rgb& c) {
    return c.g > c.r && c.g > c.b;
}
// The pistol's steel slide, the MP's tan handguard, the rifle's steel
// receiver, the launcher's olive tube ahead of its front band.
const HeldBody kBodies[] = {{"Glock", {-1.3f, 0.5f, 0.0f}, Grey},
                            {"MP", {-2.4f, 0.3f, 15.75f}, Orange},
                            {"Sniper", {-1.5f, 0.0f, 5.0f}, Grey},
                            {"rlauncher", {-2.4f, 0.0f, 19.0f}, Green}};

// That point in the world: model x, y, z along the placed orientation's
// right, up and forward axes.
math::Vec3 InnerSide(const Held& h, const HeldBody& b) {
    const math::Vec3 p = b.inner * 0.1f;
    return h.position + h.placed.right * p.x + h.placed.up * p.y + h.placed.forward * p.z;
}

Rgb Around(const Bmp& bmp, const glm::vec2& at) {
    Rgb sum{0, 0, 0};
    for (int y = int(at.y) - 1; y <= int(at.y) + 1; ++y)
        for (int x = int(at.x) - 1; x <= int(at.x) + 1; ++x) {
            const Rgb p = Pixel(bmp, x, y);
            sum.r += p.r, sum.g += p.g, sum.b += p.b;
        }
    return Rgb{sum.r / 9, sum.g / 9, sum.b / 9};
}

// The real program plays the weapon script, its sound captured on the game's clock.
// Each screenshot shows the weapon in hand in its colour where GLM puts the
// inner side of its body from the in-process run's placement, low on the
// right; aimed, the lens narrows to half and the first pillar widens by the
// ratio of the lenses; the full magazine's reload asks nothing, and the
// launcher's draw plays its reload sound once. With the MP's laser on, red
// is added along the strip where GLM projects it from the in-process run.
// At the range, the frame after the first shot at the concrete wall is
// brighter about the hit than the bare wall was, and once the dust has gone
// each shot's mark darkens the wall where GLM projects it; each shot is
// heard once, and ricochets whine.
// Through the exit zone (the laser off again), the second world shows the
// MP where it was; the MP's shot at the floor
// flashes at its muzzle, leaves its mark where the in-process bullet met
// the floor and is heard once.
TEST_F(ArenaScript, TheRealProgramsWeaponKeysWheelAimAndLauncherShowAndSoundAsPlaced) {
    std::vector<Held> held;
    const std::initializer_list<int32_t> frames = {240, 290, 340, 385, 420, 500, 620,
                                                   645, 652, 740, 230, 305, 311, 380};
    // The screenshots at the range and in the second world.
    constexpr size_t kBareWall = 7, kWallShot = 8, kWallMarked = 9, kSecond = 10, kBareFloor = 11,
                     kFloorShot = 12, kFloorMarked = 13, kShots = 14;
    std::vector<std::string> worlds;
    math::Vec3 a;                     // the first pillar: the second world has none
    const FxInstance* mark = nullptr; // the bullet mark on the second world's floor
    math::Vec3 markAt, muzzleAt;
    bool muzzleFound = false;
    // The wall's marks once the dust has gone; the first shot's impact puff
    // and its mark in the frame after the shot.
    std::vector<math::Vec3> wallMarks;
    std::vector<math::Vec3> puffs, firstMarks;
    auto live = [](const char* name) {
        std::vector<math::Vec3> found;
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
            const FxInstance* fx = g_FxMgr.Instance(i);
            if (fx->bInUse && std::strcmp(g_FxMgr.Cold(*fx).szName, name) == 0)
                found.push_back(fx->vPosition);
        }
        return found;
    };
    const std::vector<View> views = Play(kWeaponScript.c_str(), frames, [&] {
        if (held.empty()) a = PillarAt("arena_pillar_a");
        const bool second = StrCmpNoCase(g_Engine.m_szCurrentWorld, "worlds\\arena_b.w") == 0;
        for (int i = 1; second && !mark && i < FxMgr::MAX_INSTANCES; ++i) {
            const FxInstance* fx = g_FxMgr.Instance(i);
            if (fx->bInUse && std::strcmp(g_FxMgr.Cold(*fx).szName, "slad_kuli") == 0)
                mark = fx, markAt = fx->vPosition;
        }
        // The muzzle of the frame that fired.
        if (mark && !muzzleFound && g_WeaponMgr.m_pCurrentWeapon) {
            orientation o;
            muzzleFound = ReadObjectSocket(g_WeaponMgr.m_pCurrentWeapon->hHeldModel, "muzzle", &muzzleAt, &o);
        }
        if (held.size() >= frames.size() || g_MainGame.m_iLevelFrame + 1 != frames.begin()[held.size()])
            return;
        if (held.size() == kWallShot) puffs = live("hit_concrete"), firstMarks = live("slad_kuli");
        if (held.size() == kWallMarked) wallMarks = live("slad_kuli");
        const CWeaponMgr& w = g_WeaponMgr;
        const ItemSlot* s = w.m_pCurrentWeapon;
        held.push_back({s && s->pDescription ? s->pDescription->szKeyName : "", w.m_vHeldPosition,
                        w.m_HeldOrientation, w.m_fAimProgress, w.m_hLaserSprites[0] != nullptr,
                        w.m_vLaserStart, w.m_vLaserEnd});
        worlds.push_back(g_Engine.m_szCurrentWorld);
    });
    ASSERT_EQ(views.size(), kShots);
    ASSERT_EQ(held.size(), kShots);
    const char* expected[] = {"MP", "Glock", "Sniper", "MP", "MP", "rlauncher", "MP",
                              "MP", "MP",    "MP",     "MP", "MP", "MP",        "MP"};
    for (size_t i = 0; i < kShots; ++i)
        EXPECT_EQ(held[i].key, expected[i]) << "screenshot " << i;
    EXPECT_EQ(worlds[5], "worlds\\arena.w");
    EXPECT_EQ(worlds[kWallMarked], "worlds\\arena.w");
    EXPECT_EQ(worlds[kSecond], "worlds\\arena_b.w");
    // The range's wall faces south, its front at z = -200 (tools/gen_arena.py):
    // one puff and one mark in the frame after the first shot, a mark a
    // shot on its front once the dust has gone.
    ASSERT_EQ(puffs.size(), 1u);
    ASSERT_EQ(firstMarks.size(), 1u);
    ASSERT_EQ(wallMarks.size(), 3u);
    for (const math::Vec3& m : wallMarks)
        EXPECT_NEAR(m.z, -200.3f, 0.15f) << "on the wall's front";
    ASSERT_NE(mark, nullptr) << "the MP's shot at the floor left a mark";
    EXPECT_EQ(held[4].aim, 1.0f) << "fully aimed";
    EXPECT_FLOAT_EQ(g_Camera.m_fFovFactor, 1.0f) << "the aim let go";

    constexpr int kRate = 44100;
    const gamerun::ListenedRun run =
        // At 640 x 480: the square about the wall's hit must span pixels.
        gamerun::ListenToScript("zt_arena_", "screenwidth 640\r\nscreenheight 480\r\n", kWeaponScript.c_str(),
                                kWeaponMarks, kShots, kRate / 2);
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.log;
    const std::vector<Bmp>& shots = run.shots;
    const audiotest::WaveOutput& out = run.sound;
    ASSERT_EQ(shots.size(), kShots);
    ASSERT_EQ(run.marks.size(), kWeaponMarks.size());
    const size_t atRange = run.marks[0];
    // The MP fired at the second world's floor: the frame of the shot is
    // brighter at the muzzle (its flash and light) than the frame before;
    // two seconds on, the mark darkens the floor where the bullet met it.
    ASSERT_TRUE(muzzleFound);
    auto luma = [](const Rgb& c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; };
    // The flash lights what lies around the muzzle: the most brightened
    // 16-pixel square within 96 pixels of where it projects (the view's
    // kick shifts the floor by a few pixels, which the squares average out).
    const glm::vec2 muzzle = OnScreen(views[kFloorShot], shots[kFloorShot], muzzleAt);
    int brightened = -255;
    for (int y = int(muzzle.y) - 96; y <= int(muzzle.y) + 80; y += 16)
        for (int x = int(muzzle.x) - 96; x <= int(muzzle.x) + 80; x += 16) {
            if (x < 0 || y < 0 || x + 16 > shots[kFloorShot].width || y + 16 > shots[kFloorShot].height)
                continue;
            int sum = 0;
            for (int v = y; v < y + 16; ++v)
                for (int u = x; u < x + 16; ++u)
                    sum += luma(Pixel(shots[kFloorShot], u, v)) - luma(Pixel(shots[kBareFloor], u, v));
            brightened = std::max(brightened, sum / 256);
        }
    EXPECT_GT(brightened, 30) << "around " << muzzle.x << " " << muzzle.y;
    const glm::vec2 floorBefore = OnScreen(views[kBareFloor], shots[kBareFloor], markAt),
                    floorAfter = OnScreen(views[kFloorMarked], shots[kFloorMarked], markAt);
    const Rgb bare = Around(shots[kBareFloor], floorBefore), marked = Around(shots[kFloorMarked], floorAfter);
    EXPECT_GT(luma(bare), 120) << "a light tile";
    EXPECT_LT(luma(marked), luma(bare) - 80);

    // The range's concrete wall, lit by the sky light. In the frame after the
    // first shot the square of 4 units about the hit is brighter than on the
    // bare wall: the MP's flash (a light at the muzzle, 220 before the wall)
    // lights it, and the impact puff (tools/gen_fx.py: about 10 across, of
    // (150, 146, 138) at alpha 200) stands over it; the mark's dark core,
    // small within the square, does not undo that.
    // The hit lies under the crosshair: its bars, a plus about the screen's
    // middle, are left out of both squares.
    auto squareLuma = [&](const Bmp& shot, const glm::vec2& c, int r) {
        const int cx = int(shot.width) / 2, cy = int(shot.height) / 2;
        auto crosshair = [&](int x, int y) {
            return (std::abs(x - cx) <= 3 && std::abs(y - cy) <= 24) ||
                   (std::abs(y - cy) <= 3 && std::abs(x - cx) <= 24);
        };
        int sum = 0, n = 0;
        for (int y = int(c.y) - r; y <= int(c.y) + r; ++y)
            for (int x = int(c.x) - r; x <= int(c.x) + r; ++x)
                if (x >= 0 && y >= 0 && x < int(shot.width) && y < int(shot.height) && !crosshair(x, y))
                    sum += luma(Pixel(shot, x, y)), ++n;
        return n ? sum / n : 0;
    };
    {
        const Bmp &bareWall = shots[kBareWall], &shot = shots[kWallShot];
        const math::Vec3 hit = firstMarks[0];
        const glm::vec2 at = OnScreen(views[kWallShot], shot, hit);
        const glm::vec2 edge = OnScreen(views[kWallShot], shot, hit + math::Vec3(4.0f, 0.0f, 0.0f));
        const int r = int(glm::length(edge - at));
        ASSERT_GE(r, 8) << "4 units 220 away span pixels";
        const int before = squareLuma(bareWall, OnScreen(views[kBareWall], bareWall, hit), r);
        const int after = squareLuma(shot, at, r);
        EXPECT_GT(after, before + 15) << "about the hit at " << at.x << " " << at.y;
    }
    // Once the dust has gone, each mark's core (texels of 18, drawn as they
    // are) lies where GLM projects it, far darker than the sunlit concrete
    // there before the shots.
    for (const math::Vec3& m : wallMarks) {
        const Rgb bareWall = Around(shots[kBareWall], OnScreen(views[kBareWall], shots[kBareWall], m));
        const glm::vec2 at = OnScreen(views[kWallMarked], shots[kWallMarked], m);
        const Rgb marked = Around(shots[kWallMarked], at);
        EXPECT_LT(luma(marked), 45) << "at " << at.x << " " << at.y;
        EXPECT_LT(luma(marked), luma(bareWall) - 25) << "at " << at.x << " " << at.y;
    }

    for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5), kSecond}) {
        SCOPED_TRACE(held[i].key);
        const HeldBody* body = nullptr;
        for (const HeldBody& b : kBodies)
            if (held[i].key == b.key) body = &b;
        ASSERT_NE(body, nullptr);
        const glm::vec2 at = OnScreen(views[i], shots[i], InnerSide(held[i], *body));
        const float w = float(shots[i].width), h = float(shots[i].height);
        EXPECT_GT(at.x, w * 0.5f) << "on the right";
        EXPECT_GT(at.y, h * 0.5f) << "low";
        if (at.x >= w - 2 || at.y >= h - 2) {
            ADD_FAILURE() << "off the picture: " << at.x << " " << at.y << " of " << w << " x " << h;
            continue;
        }
        const Rgb c = Around(shots[i], at);
        EXPECT_TRUE(body->looks(c)) << c.r << " " << c.g << " " << c.b << " at " << at.x << " " << at.y;
    }
    // The MP's place holds the floor while the Glock is in the hands.
    const glm::vec2 mp = OnScreen(views[0], shots[0], InnerSide(held[0], kBodies[1]));
    EXPECT_FALSE(Orange(Around(shots[1], mp)));

    // Aimed, the pillar straight ahead widens by the lenses' ratio.
    const math::Vec3 wall(a.x, 256.0f, 1528.0f);
    const PillarOnScreen hip = Project(views[3], shots[3], a, wall);
    const PillarOnScreen aimed = Project(views[4], shots[4], a, wall);
    ExpectPillarSpan(shots[3], hip, "at the hip");
    ExpectPillarSpan(shots[4], aimed, "aimed");
    EXPECT_NEAR(views[4].fov, views[3].fov * 0.5f, 1e-5f);
    const float aspect = float(shots[3].width) / float(shots[3].height);
    EXPECT_NEAR((aimed.right - aimed.left) / (hip.right - hip.left),
                std::tan(0.5f * views[3].fov * aspect) / std::tan(0.5f * views[4].fov * aspect), 0.02f);

    // The laser's strip from the muzzle to the pillar: against the same view
    // with the laser off (the MP at the hip, screenshot 3), red is added
    // along its far half where GLM projects it from the in-process run (a
    // few pixels either way: near the muzzle a small sway moves it much),
    // and nowhere 40 pixels beside it.
    ASSERT_TRUE(held[6].laser) << "the laser's dust was made";
    EXPECT_FALSE(held[3].laser) << "not before the key";
    {
        const Bmp &lit = shots[6], &dark = shots[3];
        const glm::vec2 a = OnScreen(views[6], lit, held[6].laserStart);
        const glm::vec2 b = OnScreen(views[6], lit, held[6].laserEnd);
        const glm::vec2 across = glm::normalize(glm::vec2(a.y - b.y, b.x - a.x));
        auto added = [&](const glm::vec2& p) {
            if (p.x < 0 || p.y < 0 || p.x >= float(lit.width) || p.y >= float(lit.height)) return false;
            const Rgb on = Pixel(lit, int(p.x), int(p.y)), off = Pixel(dark, int(p.x), int(p.y));
            const int dr = on.r - off.r, dg = on.g - off.g;
            return dr >= 30 && dr >= dg + 20;
        };
        int samples = 0, red = 0, beside = 0;
        for (float t = 0.5f; t <= 0.96f; t += 0.05f) {
            const glm::vec2 p = a + (b - a) * t;
            if (p.x < 10 || p.y < 10 || p.x >= float(lit.width) - 10 || p.y >= float(lit.height) - 10)
                continue;
            ++samples;
            bool found = false;
            for (int k = -8; k <= 8 && !found; ++k)
                found = added(p + across * float(k));
            red += found;
            beside += added(p + across * 40.0f) + added(p - across * 40.0f);
        }
        EXPECT_GE(samples, 8) << "the strip crosses the picture";
        EXPECT_GE(red * 10, samples * 8)
            << red << " of " << samples << " from " << a.x << "," << a.y << " to " << b.x << "," << b.y;
        EXPECT_EQ(beside, 0);
    }

    // The starts of a tone standing out above 650 Hz (and above `quietAt`,
    // where given), a fifth of a second apart at least, from capture frame
    // `from` on.
    constexpr int kBlock = kRate / 50;
    ASSERT_EQ(out.channels, 2);
    auto onsets = [&](size_t from, double hz, double floor, double above, double quietAt = 0) {
        int count = 0;
        size_t last = 0;
        for (size_t f = from; f + kBlock <= out.samples.size() / 2; f += kBlock) {
            const double level = audiotest::BlockLevel(out, f, kBlock, hz, kRate);
            if (level < floor || level < audiotest::BlockLevel(out, f, kBlock, 650.0, kRate) + above ||
                (quietAt > 0 && level < audiotest::BlockLevel(out, f, kBlock, quietAt, kRate) + above))
                continue;
            if (count == 0 || f > last + kRate / 5) ++count;
            last = f;
        }
        return count;
    };
    // The reload sound (tools/gen_sounds.sh: 900 Hz, noise, 1200 Hz) starts
    // once: at the launcher's draw, not at R on a full magazine. The cast's
    // barks at 460 Hz carry an overtone at 920: a 900 Hz square has nothing
    // at 450.
    EXPECT_EQ(onsets(0, 900.0, -40.0, 10.0, 450.0), 1);
    // The MP's shots (noise over a 420 Hz tone), three at the wall and one at
    // the floor, each heard once.
    EXPECT_EQ(onsets(atRange, 420.0, -30.0, 15.0), 4);
    // Ricochets (sounds\\weapons\\ryko0..4.wav: whines falling from 3000..4200
    // to 1200..1800 Hz in 0.3 s) follow three hits in four near the eye, and
    // all four hits were: a whine is a block whose loudest frequency between
    // 1350 and 2550 Hz stands 12 dB over those 400 Hz either side, and falls
    // in the next block. Each starts one count. (A steady tone halfway
    // between two steps, as the launcher's pickup chime at 1400 Hz, may read
    // as one step's fall: the count starts at the range.)
    constexpr double kLow = 1350, kHigh = 2550, kStep = 100, kAside = 400;
    auto whineAt = [&](size_t f) {
        double best = -300, peak = 0;
        for (double hz = kLow; hz <= kHigh; hz += kStep) {
            const double level = audiotest::BlockLevel(out, f, kBlock, hz, kRate);
            if (level > best) best = level, peak = hz;
        }
        if (best < -60 || best < audiotest::BlockLevel(out, f, kBlock, peak - kAside, kRate) + 12 ||
            best < audiotest::BlockLevel(out, f, kBlock, peak + kAside, kRate) + 12)
            return 0.0;
        return peak;
    };
    int ricochets = 0;
    size_t lastWhine = 0;
    double previous = 0;
    for (size_t f = atRange; f + kBlock <= out.samples.size() / 2; f += kBlock) {
        const double peak = whineAt(f);
        if (peak > 0 && previous > 0 && peak < previous) {
            if (ricochets == 0 || f > lastWhine + kRate / 5) ++ricochets;
            lastWhine = f;
        }
        previous = peak;
    }
    EXPECT_GE(ricochets, 1);
    EXPECT_LE(ricochets, 4);
    // The cast's civilian hums out of reach of the start and of the range.
    EXPECT_EQ(onsets(0, kHumHz, -45.0, 15.0), 0);
}

// ---- The held weapon over a stride, and one wheel notch ----------------------------------

// From the start, a quarter turn to the left (west, open floor): a screenshot
// standing, then a walk with a screenshot every tenth of a second over one
// whole stride of the bob (a phase of 4 pi at 11.5 a second: 33 frames);
// then, standing, a screenshot, one wheel notch down and a screenshot once
// the rifle is drawn.
constexpr int32_t kStandShot = 240, kStrideFrom = 270, kStrideStep = 3, kStrideShots = 12;
constexpr int32_t kBeforeNotch = 325, kNotch = 330, kNotchShot = 370;

std::string StrideScript() {
    auto shot = [](int32_t f) {
        return std::to_string(f) + " key 66 down\n" + std::to_string(f + 1) + " key 66 up\n";
    };
    std::string s = "221 mouse -524 0\n" + shot(kStandShot) + "245 key W down\n";
    for (int32_t i = 0; i < kStrideShots; ++i)
        s += shot(kStrideFrom + i * kStrideStep);
    s += std::to_string(kStrideFrom + kStrideShots * kStrideStep) + " key W up\n";
    s += shot(kBeforeNotch) + std::to_string(kNotch) + " wheel -1\n" + shot(kNotchShot);
    return s;
}

// The middle of the MP's tan (orange) pixels in the picture's lower right
// quarter, where the weapon is held, and how many there are; the automap's
// box in the corner (its icons hold tan too) left out.
struct OrangeSpot {
    glm::vec2 middle{0.0f, 0.0f};
    int count = 0;
};
OrangeSpot OrangeInLowerRight(const Bmp& shot) {
    OrangeSpot s;
    for (int y = int(shot.height) / 2; y < int(shot.height); ++y)
        for (int x = int(shot.width) / 2; x < int(float(shot.width) * 0.82f); ++x)
            if (Orange(Pixel(shot, x, y))) s.middle += glm::vec2(float(x), float(y)), ++s.count;
    if (s.count) s.middle /= float(s.count);
    return s;
}

// The real program walks the stride: on every screenshot the MP's tan stands
// within 3 % of the view's width and height of where it stood at rest
// (handed the eye's whole bob, it swung some 30 degrees across the view and
// out of the picture). In this process the MP is in hand all the while and
// the bob runs through its whole stride. One wheel notch down draws the
// rifle: in this process its id, in the picture its steel where GLM puts its
// receiver, the MP's tan gone from where it stood a moment before.
TEST_F(ArenaScript, TheRealProgramsHeldWeaponKeepsItsPlaceOverAStrideAndOneNotchDrawsTheRifle) {
    const std::string script = StrideScript();
    std::initializer_list<int32_t> frames = {kStandShot,
                                             kStrideFrom,
                                             kStrideFrom + kStrideStep,
                                             kStrideFrom + 2 * kStrideStep,
                                             kStrideFrom + 3 * kStrideStep,
                                             kStrideFrom + 4 * kStrideStep,
                                             kStrideFrom + 5 * kStrideStep,
                                             kStrideFrom + 6 * kStrideStep,
                                             kStrideFrom + 7 * kStrideStep,
                                             kStrideFrom + 8 * kStrideStep,
                                             kStrideFrom + 9 * kStrideStep,
                                             kStrideFrom + 10 * kStrideStep,
                                             kStrideFrom + 11 * kStrideStep,
                                             kBeforeNotch,
                                             kNotchShot};
    static_assert(kStrideShots == 12);
    const size_t shotsCount = frames.size(), notched = shotsCount - 1, before = notched - 1;
    std::vector<Held> held;
    std::vector<uint32_t> ids;
    float phaseLow = 1e9f, phaseHigh = -1e9f;
    const math::Vec3 start = g_Player.m_vPosition;
    math::Vec3 walkedTo;
    const std::vector<View> views = Play(script.c_str(), frames, [&] {
        const int32_t next = g_MainGame.m_iLevelFrame + 1;
        if (next > kStrideFrom && next <= kStrideFrom + kStrideShots * kStrideStep) {
            phaseLow = std::min(phaseLow, g_Player.m_fBobPhase);
            phaseHigh = std::max(phaseHigh, g_Player.m_fBobPhase);
        }
        if (held.size() >= shotsCount || next != frames.begin()[held.size()]) return;
        const CWeaponMgr& w = g_WeaponMgr;
        const ItemSlot* s = w.m_pCurrentWeapon;
        held.push_back(
            {s && s->pDescription ? s->pDescription->szKeyName : "", w.m_vHeldPosition, w.m_HeldOrientation});
        ids.push_back(w.m_dwCurrentWeaponId);
        walkedTo = g_Player.m_vPosition;
    });
    ASSERT_EQ(views.size(), shotsCount);
    ASSERT_EQ(held.size(), shotsCount);
    for (size_t i = 0; i < notched; ++i)
        EXPECT_EQ(ids[i], 1u) << "the MP at screenshot " << i;
    EXPECT_EQ(ids[notched], 4u) << "one notch down: the rifle";
    EXPECT_EQ(held[notched].key, "Sniper");
    EXPECT_LT(phaseLow, 1.0f) << "the stride's start";
    EXPECT_GT(phaseHigh, 4.0f * float(M_PI) - 1.0f) << "and its end";
    EXPECT_LT(walkedTo.x, start.x - 150.0f) << "walked west";

    const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\arena.w", script.c_str(), shotsCount, "0.033333");
    gamerun::RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    ASSERT_EQ(shots.size(), shotsCount);
    const OrangeSpot rest = OrangeInLowerRight(shots[0]);
    ASSERT_GT(rest.count, 20) << "the MP's tan at rest";
    const float w = float(shots[0].width), h = float(shots[0].height);
    for (size_t i = 1; i < before; ++i) {
        const OrangeSpot s = OrangeInLowerRight(shots[i]);
        EXPECT_GT(s.count, rest.count / 2) << "screenshot " << i;
        EXPECT_LE(std::fabs(s.middle.x - rest.middle.x), 0.03f * w) << "screenshot " << i;
        EXPECT_LE(std::fabs(s.middle.y - rest.middle.y), 0.03f * h) << "screenshot " << i;
    }

    // The MP's tan where it stood before the notch (the view the same, he
    // stands) gives way to the rifle.
    const Bmp& rifle = shots[notched];
    const glm::vec2 mp = OnScreen(views[before], shots[before], InnerSide(held[before], kBodies[1]));
    ASSERT_TRUE(Orange(Around(shots[before], mp))) << "the MP at " << mp.x << " " << mp.y;
    EXPECT_FALSE(Orange(Around(rifle, mp))) << "the MP put away";
    const glm::vec2 at = OnScreen(views[notched], rifle, InnerSide(held[notched], kBodies[2]));
    ASSERT_GT(at.x, w * 0.5f);
    ASSERT_GT(at.y, h * 0.5f);
    ASSERT_LT(at.x, w - 2.0f);
    ASSERT_LT(at.y, h - 2.0f);
    const Rgb c = Around(rifle, at);
    EXPECT_TRUE(Grey(c)) << c.r << " " << c.g << " " << c.b << " at " << at.x << " " << at.y;
}

// ---- Up the ladder, and death ----------------------------------------------------------

// From the ladder's foot up to its top, where a screenshot looks at the
// pillar on the ledge; on past the top onto the ledge; then onto the killing
// floor, and a screenshot once the death view has settled, taken with the
// fly switch on, which draws no HUD: the game-over screen has blacked the
// view by then.
const std::string kLadderScript =
    armedbots::OutLines() + std::string("222 console Teleport arena_ladder_foot\n"
                                        "230 key W down\n"
                                        "330 key 66 down\n"
                                        "331 key 66 up\n"
                                        "346 key W up\n"
                                        "350 console Teleport arena_kill\n"
                                        "399 console mucha 1\n"
                                        "400 key 66 down\n"
                                        "401 key 66 up\n");
constexpr float kDeathTiltCap = 1.0995574f;

// What the ladder's script leaves for its views to be judged by.
struct LadderRun {
    std::vector<View> views; // at the ladder's top, after death
    bool onLadderAtTop = false;
    bool dead = false;
    View alive;       // the camera of the last frame before death
    float ground = 0; // the ground under him, dead
    math::Vec3 ledgeBlock, ledgePillar;
};

class ArenaLadder : public ArenaScript {
  protected:
    void TearDown() override {
        PlayerDead = 0;
        g_Player.SetHealth(PlayerMaxHealth);
        g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0;
        UpdateModels = UpdateBezier = true;
        ArenaScript::TearDown();
    }
    // Played once in this process for the tests that judge it.
    const LadderRun& PlayLadder() {
        static LadderRun run;
        static bool played = false;
        if (played) return run;
        played = true;
        int32_t frame = 0;
        run.views = Play(kLadderScript.c_str(), {330, 400}, [&] {
            if (++frame == 329) run.onLadderAtTop = g_Player.m_bOnLadder;
            if (!PlayerDead) run.alive = CameraView();
        });
        run.dead = PlayerDead == 1;
        run.ground = g_Player.m_vGroundHit.y;
        run.ledgeBlock = PillarAt("arena_ledge_block");
        run.ledgePillar = PillarAt("arena_ledge_pillar");
        return run;
    }
};
GAMERUN_SHARED_SUITE(ArenaLadder);

// The angle between two directions.
float Angle(const math::Vec3& a, const math::Vec3& b) {
    const float c = math::Vec3Dot(math::Vec3Normalize(a), math::Vec3Normalize(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// At the top of the ladder he still holds it, his eye above the ledge,
// looking at its pillar. Dead on the killing floor, his eye lies 24 over the
// ground and his view has turned up from where he looked by 1.3 times the
// tilt's cap (a turn about the right axis against the kick's, which lifts the
// view) and rolled by 0.8 times it.
TEST_F(ArenaLadder, TheLaddersTopLooksAtTheLedgePillarAndDeathLooksUpFromTheFloor) {
    const LadderRun& run = PlayLadder();
    ASSERT_EQ(run.views.size(), 2u);
    const View& top = run.views[0];
    EXPECT_TRUE(run.onLadderAtTop);
    EXPECT_GT(top.eye.y, 192.0f + 64.0f) << "well above the ledge";
    EXPECT_LT(top.eye.z, run.ledgeBlock.z - 64.0f) << "before the ledge's face";
    EXPECT_LT(OffCentre(top, run.ledgePillar), 0.02f);

    ASSERT_TRUE(run.dead);
    const View& dead = run.views[1];
    EXPECT_NEAR(dead.eye.y, run.ground + 24.0f, 0.5f);
    EXPECT_NEAR(Angle(dead.forward, run.alive.forward), 1.3f * kDeathTiltCap, 0.01f);
    EXPECT_GT(dead.forward.y, run.alive.forward.y + 0.9f) << "turned up, not down";
    const math::Vec3 aliveRight = math::Vec3Cross(run.alive.up, run.alive.forward);
    const math::Vec3 unrolledUp = math::Vec3Cross(dead.forward, aliveRight);
    EXPECT_NEAR(Angle(dead.up, unrolledUp), 0.8f * kDeathTiltCap, 0.02f);
}

// The direction in the world that a point of the screenshot looks along.
math::Vec3 RayAt(const View& v, const Bmp& shot, float x, float y) {
    const math::Vec3 f = math::Vec3Normalize(v.forward);
    const math::Vec3 right = math::Vec3Normalize(math::Vec3Cross(v.up, f));
    const math::Vec3 up = math::Vec3Cross(f, right);
    const float aspect = float(shot.width) / float(shot.height);
    const float nx = 2.0f * x / float(shot.width) - 1.0f, ny = 1.0f - 2.0f * y / float(shot.height);
    return math::Vec3Normalize(f + right * (nx * std::tan(0.5f * v.fov * aspect)) +
                               up * (ny * std::tan(0.5f * v.fov)));
}

int Sum(const Rgb& p) {
    return p.r + p.g + p.b;
}

// The real program plays the ladder's script. At the ladder's top the
// ledge's pillar stands where GLM projects it, sky beside it. Dead, he looks
// up: every corner of the picture looks above the horizon, so no floor shows
// anywhere; the sky fills it but for the east wall's corner, whose top edge
// crosses the picture where it projects, the smooth sky on its one side and
// the darker bricks on the other.
TEST_F(ArenaLadder, TheRealProgramsShotsShowTheLedgePillarFromTheLadderAndTheSkyAfterDeath) {
    const LadderRun& run = PlayLadder();
    ASSERT_EQ(run.views.size(), 2u);
    const std::vector<Bmp> shots = ProgramShots(kLadderScript.c_str(), 2);
    ASSERT_EQ(shots.size(), 2u);

    // The north wall (z = 1536, 256 high) behind the pillar.
    const math::Vec3 pillar = run.ledgePillar;
    const PillarOnScreen seen =
        Project(run.views[0], shots[0], pillar, math::Vec3(pillar.x, 256.0f, 1528.0f));
    ExpectPillarSpan(shots[0], seen, "the ledge's pillar");
    // The crosshair lies on the pillar's middle: the lower half's middle.
    PillarOnScreen lower = seen;
    lower.top = (seen.top + seen.bottom) / 2;
    ExpectWood(Middle(shots[0], lower));

    const View& dead = run.views[1];
    const Bmp& shot = shots[1];
    for (float x : {0.0f, float(shot.width)})
        for (float y : {0.0f, float(shot.height)})
            EXPECT_GT(RayAt(dead, shot, x, y).y, 0.5f) << "the corner " << x << ", " << y << " looks up";

    // The east wall's inner face is x = 1528; its top edge, projected, and the
    // side of it where the face lies.
    const glm::vec2 a = OnScreen(dead, shot, {1528.0f, 256.0f, 100.0f});
    const glm::vec2 b = OnScreen(dead, shot, {1528.0f, 256.0f, 200.0f});
    const glm::vec2 along = glm::normalize(b - a);
    glm::vec2 toWall(-along.y, along.x);
    const glm::vec2 face = OnScreen(dead, shot, {1528.0f, 200.0f, 150.0f});
    if (glm::dot(face - (a + b) * 0.5f, toWall) < 0) toWall = -toWall;
    auto at = [&](const glm::vec2& p) { return Pixel(shot, int(p.x), int(p.y)); };
    auto inside = [&](const glm::vec2& p) {
        return p.x >= 0 && p.y >= 0 && p.x < shot.width && p.y < shot.height;
    };
    // Offsets in pixels of the 768-line picture, scaled to the shot's.
    const float px = float(shot.height) / 768.0f;
    // The samples along the wall's corner lie 12 pixels of that picture
    // apart, so that the edge gives as many at any size.
    int samples = 0, smoothSky = 0, darkerWall = 0;
    for (float t = -2000; t <= 2000; t += 12.0f * px) {
        const glm::vec2 p = a + along * t;
        const glm::vec2 sky1 = p - toWall * (8.0f * px), sky2 = p - toWall * (14.0f * px);
        const glm::vec2 wall1 = p + toWall * (12.0f * px), wall2 = p + toWall * (18.0f * px);
        if (!inside(sky2) || !inside(wall2) || !inside(sky1) || !inside(wall1)) continue;
        ++samples;
        smoothSky += std::abs(Sum(at(sky1)) - Sum(at(sky2))) <= 12;
        darkerWall += Sum(at(wall1)) + 30 <= Sum(at(sky1)) && Sum(at(wall2)) + 30 <= Sum(at(sky1));
    }
    ASSERT_GE(samples, 20) << "the wall's corner is in view";
    EXPECT_GE(smoothSky * 10, samples * 9) << smoothSky << " of " << samples;
    EXPECT_GE(darkerWall * 4, samples * 3) << darkerWall << " of " << samples;
}

// ---- The grenade and the knife ----------------------------------------------------------

// From the start, half a turn to face south: a screenshot, the grenade key
// (G), a screenshot of the hand's wind-up, screenshots before and after the
// blast 3 s after the throw; then the knife key (Q).
const std::string kGrenadeScript =
    armedbots::OutLines() + std::string("// the grenade facing south, the knife\n"
                                        "225 mouse 1048 0\n"
                                        "238 key 66 down\n"
                                        "239 key 66 up\n"
                                        "240 key G down\n"
                                        "241 key G up\n"
                                        "246 key 66 down\n"
                                        "247 key 66 up\n"
                                        "320 key 66 down\n"
                                        "321 key 66 up\n"
                                        "346 key 66 down\n"
                                        "347 key 66 up\n"
                                        "380 key Q down\n"
                                        "381 key Q up\n"
                                        "420 key 66 down\n"
                                        "421 key 66 up\n");

// The real program plays the grenade script, its sound captured on the game's clock.
// The wind-up's screenshot shows the hand's fist in its tint where GLM puts
// the fist's socket from the in-process run, where the screenshot before
// the key shows the sunlit floor; the blast brightens the floor about it once it
// comes, 3 s after the throw (against the floor beside it); the pin's ping (5300 Hz) and the knife's stab
// (2200 Hz) are each heard once, the pin before the blast.
TEST_F(ArenaScript, TheRealProgramsGrenadeAndKnifeKeysShowAndSoundAsThrown) {
    constexpr size_t kBefore = 0, kWindUp = 1, kNoBlast = 2, kBlast = 3, kShots = 5;
    math::Vec3 fist, blast;
    bool fistRead = false;
    int32_t thrownAt = 0, blastAt = 0;
    const std::initializer_list<int32_t> frames = {238, 246, 320, 346, 420};
    const std::vector<View> views = Play(kGrenadeScript.c_str(), frames, [&] {
        const int32_t next = g_MainGame.m_iLevelFrame + 1;
        if (next == 246) fistRead = ReadObjectSocket(g_WeaponMgr.m_hGrenadeHand, "piesc", &fist, nullptr);
        if (!thrownAt && g_WeaponMgr.m_bGrenadeThrown) thrownAt = g_MainGame.m_iLevelFrame;
        if (!blastAt && g_MainGame.m_fLastExplosionPower == kMortarPower)
            blastAt = g_MainGame.m_iLevelFrame, blast = g_MainGame.m_vLastExplosion;
    });
    ASSERT_EQ(views.size(), kShots);
    ASSERT_TRUE(fistRead) << Log();
    ASSERT_GT(thrownAt, 240);
    ASSERT_GT(blastAt, 320) << Log();
    EXPECT_LT(blastAt, 346);
    EXPECT_NEAR(blastAt - thrownAt, 90, 2) << "3 s after the throw";

    const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\arena.w", kGrenadeScript.c_str(), kShots, "0.033333", "",
                               gamerun::CaptureEnvironment(dir, dir / "out.wav"));
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(dir / "out.wav");
    gamerun::RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    ASSERT_EQ(shots.size(), kShots);

    // The fist (tools/gen_weapons.py: tinted 1.25, 0.95, 0.7) where its
    // socket projects; the floor there before.
    const glm::vec2 at = OnScreen(views[kWindUp], shots[kWindUp], fist);
    ASSERT_GT(at.x, 2.0f);
    ASSERT_GT(at.y, 2.0f);
    ASSERT_LT(at.x, float(shots[kWindUp].width) - 2.0f);
    ASSERT_LT(at.y, float(shots[kWindUp].height) - 2.0f);
    const Rgb hand = Around(shots[kWindUp], at), floor = Around(shots[kBefore], at);
    // Close to the eye and in its own shade the tint shows dark, red over
    // green over blue, far from the sunlit tiles there before.
    EXPECT_GE(hand.r, hand.g) << hand.r << " " << hand.g << " " << hand.b << " at " << at.x << " " << at.y;
    EXPECT_GE(hand.g, hand.b) << hand.r << " " << hand.g << " " << hand.b;
    EXPECT_GT(std::abs(Sum(hand) - Sum(floor)), 90)
        << floor.r << " " << floor.g << " " << floor.b << " before";

    // The blast's glow over the floor where it went off: the mean of a
    // square about it, against the same view 26 frames earlier.
    auto luma = [](const Rgb& c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; };
    // The hit lies under the crosshair: its bars, a plus about the screen's
    // middle, are left out of both squares.
    auto squareLuma = [&](const Bmp& shot, const glm::vec2& c, int r) {
        const int cx = int(shot.width) / 2, cy = int(shot.height) / 2;
        auto crosshair = [&](int x, int y) {
            return (std::abs(x - cx) <= 3 && std::abs(y - cy) <= 24) ||
                   (std::abs(y - cy) <= 3 && std::abs(x - cx) <= 24);
        };
        int sum = 0, n = 0;
        for (int y = int(c.y) - r; y <= int(c.y) + r; ++y)
            for (int x = int(c.x) - r; x <= int(c.x) + r; ++x)
                if (x >= 0 && y >= 0 && x < int(shot.width) && y < int(shot.height) && !crosshair(x, y))
                    sum += luma(Pixel(shot, x, y)), ++n;
        return n ? sum / n : 0;
    };
    // The blast reaches him too, and the hurt tint darkens the whole picture:
    // the glow is measured against the floor 160 pixels to its left, at the
    // same depth, in each picture.
    const glm::vec2 glow = OnScreen(views[kBlast], shots[kBlast], blast);
    const glm::vec2 beside = glow - glm::vec2(160.0f, 0.0f);
    auto lift = [&](const Bmp& shot) {
        return float(squareLuma(shot, glow, 12)) / float(std::max(1, squareLuma(shot, beside, 12)));
    };
    // Both pictures share the view, so without a glow the lift stays (1.0);
    // the glow's soft sprite, averaged over the square, raises it by about a
    // tenth (1.0995 with trilinear floors on llvmpipe, more with sharper ones).
    EXPECT_GT(lift(shots[kBlast]), lift(shots[kNoBlast]) * 1.05f) << "about " << glow.x << " " << glow.y;

    constexpr int kRate = 44100, kBlock = kRate / 50;
    ASSERT_EQ(out.channels, 2);
    auto onsets = [&](double hz, double floorDb, double above, size_t* first) {
        int count = 0;
        size_t last = 0;
        for (size_t f = 0; f + kBlock <= out.samples.size() / 2; f += kBlock) {
            const double level = audiotest::BlockLevel(out, f, kBlock, hz, kRate);
            if (level < floorDb || level < audiotest::BlockLevel(out, f, kBlock, hz * 0.7, kRate) + above)
                continue;
            if (count == 0) *first = f;
            if (count == 0 || f > last + kRate / 5) ++count;
            last = f;
        }
        return count;
    };
    size_t pin = 0, stab = 0;
    EXPECT_EQ(onsets(5300.0, -40.0, 15.0, &pin), 1) << "the pin";
    EXPECT_EQ(onsets(2200.0, -40.0, 10.0, &stab), 1) << "the stab";
    EXPECT_LT(pin, stab);
}

// ---- A grenade far off -------------------------------------------------------------------

// Facing south he throws the grenade and walks backwards, north, while it
// flies and lies; his health is set to 5 just before it goes off, some 690
// behind him.
constexpr int32_t kFarWalkEnd = 300, kFarLowHealth = 318, kFarEnd = 380;
const std::string kFarGrenadeScript =
    "221 mouse 1048 0\n"
    "240 key G down\n"
    "241 key G up\n"
    "262 key S down\n" +
    std::to_string(kFarWalkEnd) + " key S up\n" + std::to_string(kFarLowHealth) + " console Health 5\n" +
    std::to_string(kFarEnd) + " console Far_grenade_end\n" + std::to_string(kFarEnd) + " key 66 down\n" +
    std::to_string(kFarEnd + 1) + " key 66 up\n";

// The blast goes off between 600 and 800 from his eye: in this process it
// costs him nothing (the mortar effect's power 0.5 reaches 480), and the real
// program's log has no death, where the grenade's own strength (a reach of
// 2400) cost some 80 there and killed him.
TEST_F(ArenaScript, TheRealProgramsGrenadeBlastFarBehindHimLeavesHimAlive) {
    int32_t blastAt = 0;
    float distance = 0, healthBefore = 0, healthAfter = 0;
    Play(kFarGrenadeScript.c_str(), {kFarEnd}, [&] {
        if (!blastAt && g_MainGame.m_fLastExplosionPower > 0) {
            blastAt = g_MainGame.m_iLevelFrame;
            EXPECT_EQ(g_MainGame.m_fLastExplosionPower, kMortarPower);
            distance = math::Vec3Distance(g_Player.m_vEye, g_MainGame.m_vLastExplosion);
            healthAfter = PlayerHealth;
        }
        if (!blastAt) healthBefore = PlayerHealth;
    });
    ASSERT_GT(blastAt, kFarLowHealth) << Log();
    EXPECT_GT(distance, 600.0f) << "at frame " << blastAt;
    EXPECT_LT(distance, 800.0f);
    // Regenerating a little until the blast, far under the 75 or more the
    // grenade's own strength cost from 800 or nearer.
    EXPECT_LE(healthBefore, 10.0f) << "set low before the blast at frame " << blastAt;
    EXPECT_GE(healthAfter, healthBefore) << "the blast from " << distance;
    EXPECT_EQ(PlayerDead, 0);

    // The screenshot only marks the script's end: the smallest back buffer
    // serves.
    const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
    const std::vector<Bmp> shots =
        gamerun::ScriptedShots(dir, "worlds\\arena.w", kFarGrenadeScript.c_str(), 1, "0.033333",
                               "screenwidth 64\r\nscreenheight 48\r\n");
    const std::string log = gamerun::ReadFile(dir / "!console.txt");
    gamerun::RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_NE(log.find("Far_grenade_end"), std::string::npos) << log;
    EXPECT_EQ(log.find("HandleDeath"), std::string::npos) << log;
}

// ---- The knife at the civilian --------------------------------------------------------

// From the stand 100 south of the cast's civilian, looking at it: a
// screenshot, the knife key (Q), and two screenshots once the stab is over
// (before the cast's bot, 200 to the east, has hurt him).
const std::string kKnifeScript =
    armedbots::OutLines() + std::string("// the knife at the civilian\n"
                                        "222 console Teleport arena_knife_stand\n"
                                        "250 key 66 down\n"
                                        "251 key 66 up\n"
                                        "252 key Q down\n"
                                        "253 key Q up\n"
                                        "285 key 66 down\n"
                                        "286 key 66 up\n"
                                        "295 key 66 down\n"
                                        "296 key 66 up\n");

// The real program plays the knife's script with "Debug 1". The stab kills
// the civilian (its description leaves no body): on the screenshot before
// the key its torso's colour fills the square where GLM projects the middle
// of its torso (between its Spine1 and Spine2 joints, from the in-process
// run); on the next two, once the stab is over, that colour is gone from
// the square and from around the whole body's place, the scene behind it
// showing instead. The log tells the death.
TEST_F(ArenaScript, TheRealProgramsKnifeKeyKillsTheCivilianInFront) {
    constexpr int32_t kKeyFrame = 252;
    const std::initializer_list<int32_t> frames = {250, 285, 295};
    math::Vec3 spine1, spine2, pelvis, neck;
    bool seen = false;
    int32_t goneAt = 0;
    const std::vector<View> views = Play(kKnifeScript.c_str(), frames, [&] {
        const int32_t frame = g_MainGame.m_iLevelFrame;
        strpostac* p = g_PostacMgr.FindByName(kCivilian, false);
        if (frame + 1 == frames.begin()[0] && p && p->hObjects[0]) {
            ObjectRecord* h = p->hObjects[0];
            seen = GetObjectNodePosition(h, "Bip01_Spine1", &spine1) &&
                   GetObjectNodePosition(h, "Bip01_Spine2", &spine2) &&
                   GetObjectNodePosition(h, "Bip01_Pelvis", &pelvis) &&
                   GetObjectNodePosition(h, "Bip01_Neck", &neck);
        }
        if (seen && !p && !goneAt) goneAt = frame;
    });
    ASSERT_EQ(views.size(), frames.size());
    ASSERT_TRUE(seen) << "the civilian stands before the key";
    ASSERT_GT(goneAt, kKeyFrame) << Log();
    ASSERT_LT(goneAt, frames.begin()[1]) << "gone before the next screenshot";
    EXPECT_GT(PlayerHealth, 50.0f) << "the screenshots' frames are before the bot's hits tell";

    const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir, "worlds\\arena.w", kKnifeScript.c_str(),
                                                          frames.size(), "0.033333", "Debug 1\r\n");
    const std::string log = gamerun::ReadFile(dir / "!console.txt");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(shots.size(), frames.size());
    EXPECT_NE(log.find(std::string(kCivilian) + " umiera!"), std::string::npos) << log;

    const Bmp& before = shots[0];
    const glm::vec2 torso = OnScreen(views[0], before, (spine1 + spine2) * 0.5f);
    ASSERT_GT(torso.x, 8.0f);
    ASSERT_GT(torso.y, 8.0f);
    ASSERT_LT(torso.x, float(before.width) - 8.0f);
    ASSERT_LT(torso.y, float(before.height) - 8.0f);
    // The torso's colour, and the pixels like it within the body's place:
    // from the pelvis to the neck, a torso's width either side.
    const Rgb colour = Around(before, torso);
    const glm::vec2 low = OnScreen(views[0], before, pelvis), high = OnScreen(views[0], before, neck);
    const int half = int(std::max(6.0f, (low.y - high.y) * 0.5f));
    auto like = [&](const Rgb& p) {
        return std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) < 45;
    };
    auto torsoPixels = [&](const Bmp& shot) {
        int n = 0;
        for (int y = std::max(0, int(high.y)); y <= std::min(int(shot.height) - 1, int(low.y)); ++y)
            for (int x = std::max(0, int(torso.x) - half);
                 x <= std::min(int(shot.width) - 1, int(torso.x) + half); ++x)
                n += like(Pixel(shot, x, y));
        return n;
    };
    const int standing = torsoPixels(before);
    ASSERT_GE(standing, 4 * half) << "the torso fills its place: " << colour.r << " " << colour.g << " "
                                  << colour.b;
    for (size_t i = 1; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[i].eye, views[0].eye);
        EXPECT_EQ(views[i].forward, views[0].forward);
        const Rgb now = Around(shots[i], torso);
        EXPECT_FALSE(like(now)) << now.r << " " << now.g << " " << now.b << " where the torso was";
        EXPECT_LE(torsoPixels(shots[i]) * 10, standing) << "of " << standing;
    }
}

// ---- The guard's aimed walk ------------------------------------------------------------

// The armed bots and the cast's runner sent away, he flies unhurt at
// "arena_bot_chase" and turns a quarter west, toward the cast; the hidden
// object sends the guard to its second mark aiming as it walks (its phase
// plays the aim on the upper body, the walk on the lower: its model has no
// whole-body animation for that). A screenshot each sixth of a second over
// the walk's second half, where it walks south across the view, each marked
// in the log by a console line typed with it.
constexpr int32_t kAimOrder = 235;
constexpr std::initializer_list<int32_t> kAimShots = {265, 270, 275, 280, 285, 290};

std::string AimedWalkScript() {
    std::string s = armedbots::OutLines() +
                    "202 console Action arena_cast_runner_out\n"
                    "222 console God 1\n"
                    "222 console mucha 1\n"
                    "223 console Teleport arena_bot_chase\n"
                    "224 mouse -524 0\n" +
                    std::to_string(kAimOrder) + " console Action arena_guard_aimed_patrol\n";
    int k = 0;
    for (const int32_t frame : kAimShots) {
        const std::string at = std::to_string(frame);
        s += at + " key 66 down\n" + at + " console Aim_shot_" + std::to_string(k++) + "\n" +
             std::to_string(frame + 1) + " key 66 up\n";
    }
    return s;
}

// The guard as this process poses it at a screenshot's frame.
struct GuardPose {
    std::string phase, upper, lower; // its phase, the upper and lower layers' animations
    math::Vec3 position, forearm, hand;
    bool joints = false;
};

// The real program plays the script; this process plays it too and poses
// the guard at each screenshot's frame. On each picture, where GLM projects
// its right forearm and hand the red of the right arm shows: held out in
// aim at shoulder height while the legs walk (all pictures but one at most:
// the body may hide the arm as it turns). In this process the hand is held
// that high at every one, the guard moves on between them, and the log of
// the real program has every picture taken within the aimed walk.
TEST_F(ArenaScript, TheRealProgramsGuardAimsWhileItWalks) {
    const std::string script = AimedWalkScript();
    std::vector<GuardPose> poses;
    const std::vector<View> views = Play(script.c_str(), kAimShots, [&] {
        const int32_t next = g_MainGame.m_iLevelFrame + 1;
        if (std::find(kAimShots.begin(), kAimShots.end(), next) == kAimShots.end()) return;
        GuardPose pose;
        if (strpostac* g = g_PostacMgr.FindByName(kGuard, false); g && g->hObjects[0]) {
            pose.phase = g->szPhase;
            pose.position = g->vPosition;
            if (ESkinMesh* skin = g->hObjects[0]->SkinMesh()) {
                pose.upper = skin->m_Channels[1].szAnimationName;
                pose.lower = skin->m_Channels[2].szAnimationName;
            }
            pose.joints = GetObjectNodePosition(g->hObjects[0], "Bip01_R_Forearm", &pose.forearm) &&
                          GetObjectNodePosition(g->hObjects[0], "Bip01_R_Hand", &pose.hand);
        }
        poses.push_back(pose);
    });
    ASSERT_EQ(views.size(), kAimShots.size());
    ASSERT_EQ(poses.size(), kAimShots.size());
    for (size_t k = 0; k < poses.size(); ++k) {
        SCOPED_TRACE(k);
        const GuardPose& p = poses[k];
        ASSERT_TRUE(p.joints) << Log();
        EXPECT_EQ(p.phase, "patrol_celuje");
        EXPECT_EQ(p.upper, "celuje");
        EXPECT_EQ(p.lower, "idzie");
        EXPECT_GT(p.hand.y - p.position.y, 120.0f) << "the hand held up at the shoulder";
        if (k > 0) {
            EXPECT_GT(math::Vec3Distance(p.position, poses[k - 1].position), 10.0f) << "walking on";
        }
    }

    const std::filesystem::path dir = gamerun::CopyDemoData("zt_arena_");
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir, "worlds\\arena.w", script.c_str(),
                                                          kAimShots.size(), "0.033333", "Debug 1\r\n");
    const std::string log = gamerun::ReadFile(dir / "!console.txt");
    gamerun::RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    ASSERT_EQ(shots.size(), kAimShots.size()) << log;
    const size_t walking = log.find(std::string(kGuard) + " - PostacMgr.SetFaza(patrol_celuje)");
    ASSERT_NE(walking, std::string::npos) << log;
    const size_t stood = log.find(std::string(kGuard) + " - PostacMgr.SetFaza(", walking + 1);
    for (size_t k = 0; k < kAimShots.size(); ++k) {
        const size_t mark = log.find("Aim_shot_" + std::to_string(k) + "\n");
        EXPECT_GT(mark, walking) << k;
        EXPECT_LT(mark, stood) << k << ": taken within the aimed walk";
    }
    int shown = 0;
    std::string seen;
    for (size_t k = 0; k < shots.size(); ++k) {
        const GuardPose& p = poses[k];
        int at = 0;
        for (const math::Vec3& point : {(p.forearm + p.hand) * 0.5f, p.hand}) {
            const glm::vec2 q = OnScreen(views[k], shots[k], point);
            bool red = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int x = int(q.x) + dx, y = int(q.y) + dy;
                    if (x >= 0 && y >= 0 && x < shots[k].width && y < shots[k].height)
                        red = red || charactercolours::kRed.is(charactercolours::Split(shots[k].At(x, y)));
                }
            at += red;
            seen += " " + std::to_string(int(q.x)) + "," + std::to_string(int(q.y)) + (red ? "+" : "-");
        }
        shown += at == 2;
        seen += ";";
    }
    EXPECT_GE(shown, int(shots.size()) - 1) << "the red arm at its projected forearm and hand:" << seen;
}

// ---- The arena as a new player meets it ----------------------------------------------

// An untouched arena, nothing taken out: he stands at the start for twenty
// seconds, a wheel notch down draws the next weapon (the sniper rifle), one
// up the MP again; then he walks north toward the cast, into the fight, and
// stands there. Played in this process (the sound device silent, so that
// the heartbeat is a made sound) and by the real program (OpenAL's wave
// back-end), on the same script at 30 frames a second.
constexpr int32_t kStoodUntil = 220 + 20 * 30, kWheelDown = 400, kWheelUp = 460, kWalkEnd = kStoodUntil + 80;
constexpr int32_t kNewPlayerEnd = kWalkEnd + 360;
const std::string kNewPlayerScript =
    std::to_string(kWheelDown) + " wheel -1\n" + std::to_string(kWheelUp) + " wheel 1\n" +
    std::to_string(kStoodUntil) + " console Stood_twenty\n" + std::to_string(kStoodUntil) + " key W down\n" +
    std::to_string(kWalkEnd) + " key W up\n" + std::to_string(kNewPlayerEnd) + " console New_player_end\n";

// What this process saw of him, frame by frame.
struct NewPlayerRun {
    int32_t firstHurt = 0;                 // the level frame his health first fell
    int32_t died = 0;                      // the level frame he died
    int32_t beatsDead = 0;                 // frames after his death with the heartbeat made
    int32_t fightAt = 0;                   // the level frame the fight's line was logged
    float healthStood = 0;                 // at the end of the twenty seconds
    uint32_t weaponDown = 0, weaponUp = 0; // the weapon in hand a second after each notch
};

class ArenaNewPlayer : public ArenaScript {
  protected:
    audio::Backend SoundBackend() const override { return audio::Backend::Silent; }
    void TearDown() override {
        ForgetTheBody();
        ArenaScript::TearDown();
    }
};

TEST_F(ArenaNewPlayer, StandsTwentySecondsSwitchesByTheWheelAndMeetsTheFightOnlyWhenHeWalksIn) {
    NewPlayerRun run;
    const ObjectRecord* zone = nullptr;
    PlayScript(
        kNewPlayerScript.c_str(), "worlds\\arena.w", {kNewPlayerEnd}, [](size_t) {},
        [&] {
            const int32_t frame = g_MainGame.m_iLevelFrame;
            if (frame == kStoodUntil) run.healthStood = PlayerHealth;
            if (frame == kWheelDown + 30) run.weaponDown = g_WeaponMgr.m_dwCurrentWeaponId;
            if (frame == kWheelUp + 30) run.weaponUp = g_WeaponMgr.m_dwCurrentWeaponId;
            if (!run.firstHurt && frame > 220 && PlayerHealth < PlayerMaxHealth) run.firstHurt = frame;
            if (!zone) zone = g_Engine.FindObjectByName("arena_fight_zone");
            if (!run.fightAt && zone && zone->bHasRun) run.fightAt = frame;
            if (!run.died && PlayerDead) run.died = frame;
            if (run.died && g_Player.m_pHeartbeat) ++run.beatsDead;
        });
    EXPECT_EQ(run.healthStood, PlayerMaxHealth) << "untouched for twenty seconds";
    EXPECT_GT(run.fightAt, kStoodUntil) << "the fight starts when he walks in";
    EXPECT_LT(run.fightAt, kWalkEnd);
    EXPECT_GT(run.firstHurt, run.fightAt) << "and there he is fired upon";
    EXPECT_EQ(run.weaponDown, 4u) << "one notch down: the sniper rifle";
    EXPECT_EQ(run.weaponUp, 1u) << "one notch up: the MP";
    ASSERT_GT(run.died, 0) << "the fight kills a player who stands in it";
    EXPECT_EQ(run.beatsDead, 0) << "no heartbeat while dead";
    const std::string log = Log();
    EXPECT_EQ(log.find("\nHandleDeath\n"), log.rfind("\nHandleDeath\n")) << "one death";
    EXPECT_NE(log.find("Arena fight starts"), std::string::npos);
}

// The same walk into the fight, kept alive: the cover bots' grenades go off
// around him and the cast, and none hurts a character farther from its
// blast than the mortar effect's reach (500), where a power of 2 killed
// five of them in one frame, up to some 1700 away, the thrower among them.
TEST_F(ArenaNewPlayer, TheFightsGrenadesHurtNoCharacterBeyondTheirReach) {
    struct Seen {
        const strpostac* who;
        math::Vec3 position;
        float health;
    };
    std::vector<Seen> before;
    int blasts = 0;
    float farthest = 0;
    const std::string script = "221 console God 1\n" + kNewPlayerScript;
    PlayScript(
        script.c_str(), "worlds\\arena.w", {kNewPlayerEnd}, [](size_t) {},
        [&] {
            if (g_MainGame.m_fLastExplosionPower > 0) {
                ++blasts;
                EXPECT_EQ(g_MainGame.m_fLastExplosionPower, kMortarPower);
                for (const Seen& s : before) {
                    if (!s.who->bUsed || (s.who->fHealth >= s.health && !s.who->bDead)) continue;
                    const float d = math::Vec3Distance(g_MainGame.m_vLastExplosion, s.position);
                    farthest = std::max(farthest, d);
                    EXPECT_LT(d, 1000.0f * kMortarPower)
                        << s.who->szName << " at frame " << g_MainGame.m_iLevelFrame;
                }
                g_MainGame.m_fLastExplosionPower = 0;
            }
            before.clear();
            for (const strpostac& c : g_PostacMgr.m_Postacie)
                if (c.bUsed && !c.bDead) before.push_back({&c, c.vPosition, c.fHealth});
        });
    EXPECT_GT(blasts, 0) << "the cover bots throw";
    EXPECT_LE(farthest, 1000.0f * kMortarPower);
}

// ---- Bad weapon data --------------------------------------------------------------------

// The shipped items file with the MP's block spoilt: lines added at its end
// (a keyword given again keeps the last value), or the block cut to its kind
// and id.
struct BadItems {
    const char* name;
    std::string lines;
    std::vector<const char*> keys; // each named in a log line
    bool bare = false;
};

const std::string kNines(45, '9');

const BadItems kBadItems[] = {
    {"HugeNumbers",
     "Carried_Pos " + kNines + " " + kNines + " " + kNines + "\nAim_Pos " + kNines + " 0 " + kNines +
         "\nMovement " + kNines + "\nrotateY " + kNines + "\n",
     {"Carried_Pos", "Aim_Pos", "Movement", "rotateY"}},
    {"NegativeAndZero",
     "reload_anim_coef 0\nAmmo -5\nMax_Ammo_Carried -1\nShoot_Delay -1\n",
     {"reload_anim_coef", "Ammo", "Max_Ammo_Carried", "Shoot_Delay"}},
    {"OnlyKindAndId", "", {"Held_Object", "Ammo"}, true},
};

class ArenaBadItems : public ArenaScript, public ::testing::WithParamInterface<BadItems> {
  protected:
    // The items file as shipped, the MP's block spoilt; empty when the
    // block is not there.
    static std::string Spoilt(const std::string& shipped, const BadItems& c) {
        const size_t begin = shipped.find("\nitem MP") + 1;
        const size_t end = shipped.find("\nitem ", begin) + 1;
        if (begin == 0 || end == 0) return "";
        const std::string block =
            c.bare ? "item MP\nWeapon\nUnique_Id 1\n\n" : shipped.substr(begin, end - begin) + c.lines + "\n";
        return shipped.substr(0, begin) + block + shipped.substr(end);
    }
    static bool Finite(const math::Vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
};

// Whatever the MP's block holds, the game runs: each bad value is named in
// the log with the file, the item and the key, and with the MP in hand, aimed,
// fired, reloaded and walked with, his and its state stay finite and near.
TEST_P(ArenaBadItems, AreNamedAndLeaveHimAndTheWeaponFinite) {
    const BadItems& c = GetParam();
    std::ifstream in(dir_ / "scripts" / "items.txt", std::ios::binary);
    std::stringstream shipped;
    shipped << in.rdbuf();
    in.close();
    const std::string spoilt = Spoilt(shipped.str(), c);
    ASSERT_FALSE(spoilt.empty()) << "the shipped MP's block";
    WriteData("scripts/items.txt", spoilt);
    const std::string script = armedbots::OutLines() + "230 key W down\n"
                                                       "240 button 1 down\n241 button 1 up\n"
                                                       "260 button 0 down\n290 button 0 up\n"
                                                       "292 key R down\n293 key R up\n"
                                                       "330 key W up\n";
    bool finite = true, near = true;
    float rotation = 0;
    uint32_t ammo = 0;
    PlayScript(
        script.c_str(), "worlds\\arena.w", {340}, [](size_t) {},
        [&] {
            if (g_MainGame.m_iLevelFrame < 225) return;
            const math::Vec3 eye = g_Camera.GetPosition();
            finite = finite && Finite(eye) && Finite(g_Player.m_vPosition) &&
                     Finite(g_WeaponMgr.m_vHeldPosition) && std::isfinite(g_WeaponMgr.m_fHeldRotY) &&
                     std::isfinite(g_WeaponMgr.m_fHeldRotX);
            near = near && math::Vec3Distance(g_WeaponMgr.m_vHeldPosition, eye) < 150.0f;
            rotation =
                std::max({rotation, std::fabs(g_WeaponMgr.m_fHeldRotY), std::fabs(g_WeaponMgr.m_fHeldRotX)});
            ammo = std::max(ammo, g_WeaponMgr.m_dwAmmo[1]);
        });
    const std::string log = Log();
    for (const char* key : c.keys)
        EXPECT_NE(log.find(std::string("scripts\\items.txt: item MP: ") + key), std::string::npos) << key;
    ASSERT_NE(g_WeaponMgr.m_pCurrentWeapon, nullptr) << "the MP in hand";
    EXPECT_EQ(g_WeaponMgr.m_dwCurrentWeaponId, 1u);
    EXPECT_TRUE(finite);
    EXPECT_TRUE(near);
    EXPECT_LE(rotation, 3.1416f);
    EXPECT_LE(ammo, 9999u);
    EXPECT_EQ(PlayerDead, 0);
}

// The real program on the same walk at 10 frames a second (a frame lasts
// 0.1 s of its clock), its sound mixed on that clock: alive through the
// twenty seconds, the fight's line only once he walked in, then his death;
// from half a second after it (the beat's loop is 0.5 s long) to the end no
// heartbeat (tools/gen_sounds.sh: a 55 Hz tone) is heard, where in the two
// seconds before it, his health under 40, it was.
TEST_F(ArenaNewPlayer, TheRealProgramKeepsHimAliveUntilTheFightAndHisDeadHeartSilent) {
    constexpr int kRate = 44100, kBlock = kRate / 10;
    constexpr int32_t kStood = 220 + 20 * 10, kWalked = kStood + 27, kEnd = kWalked + 150;
    const std::string script = std::to_string(kStood) + " console Stood_twenty\n" + std::to_string(kStood) +
                               " key W down\n" + std::to_string(kWalked) + " key W up\n" +
                               std::to_string(kEnd) + " console New_player_end\n";
    const std::filesystem::path dir = gamerun::CopyDemoData("zt_new_player_");
    std::ofstream(dir / "zt.cfg") << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
                                     "numconsolelines 0\r\nDifficulty 1\r\nrunworld worlds\\arena.w\r\n";
    std::ofstream(dir / "play.txt") << script;
    const std::filesystem::path capture = dir / "out.wav";
    pid_t pid =
        gamerun::StartGame(dir, gamerun::CaptureEnvironment(dir, capture,
                                                            {{"SDL_VIDEODRIVER", "offscreen"},
                                                             {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                                             {"ZT_FRAME_TIME", "0.1"}}));
    const auto log = [&] { return gamerun::ReadFile(dir / "!console.txt"); };
    // Where in the capture a line of the log was logged.
    const auto frameOf = [&](const std::string& text, const char* line) {
        return gamerun::CaptureMarks(capture).FrameOf(text, text.find(line));
    };
    const bool died = gamerun::WaitWhileRunning(
        pid, [&] { return log().find("\nHandleDeath\n") != std::string::npos; }, 300, log);
    const bool ended = died && gamerun::WaitWhileRunning(
                                   pid,
                                   [&] {
                                       const size_t end = frameOf(log(), "New_player_end\n");
                                       return end != gamerun::CaptureMarks::kNever &&
                                              gamerun::CapturedFrames(capture) >= end;
                                   },
                                   300, log);
    if (pid > 0) {
        kill(pid, SIGTERM);
        EXPECT_EQ(gamerun::WaitExit(pid, 120), 0);
    }
    const std::string text = log();
    const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(capture);
    const size_t death = text.find("\nHandleDeath\n");
    const size_t deathFrame = gamerun::CaptureMarks(capture).FrameOf(
                     text, death == std::string::npos ? death : death + 1),
                 endFrame = frameOf(text, "New_player_end\n");
    gamerun::RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    ASSERT_TRUE(died) << "the fight kills a player who stands in it\n" << text;
    ASSERT_TRUE(ended) << text;
    ASSERT_NE(deathFrame, gamerun::CaptureMarks::kNever) << text;
    ASSERT_NE(endFrame, gamerun::CaptureMarks::kNever) << text;

    const size_t stood = text.find("Stood_twenty"), fight = text.find("Arena fight starts");
    EXPECT_EQ(death, text.rfind("\nHandleDeath\n")) << "one death";
    EXPECT_LT(stood, death) << "alive through the twenty seconds";
    ASSERT_NE(fight, std::string::npos) << text;
    EXPECT_GT(fight, stood) << "the fight waits for him";

    const std::vector<double> levels = audiotest::BandLevels(sound, 55.0, kRate, kBlock);
    const size_t dead = deathFrame / kBlock, end = std::min(levels.size(), endFrame / kBlock);
    ASSERT_GT(dead, 20u);
    ASSERT_LT(dead + 25, end) << "heard long enough after the death";
    double before = -200, after = -200;
    for (size_t b = dead - 20; b < dead; ++b)
        before = std::max(before, levels[b]);
    for (size_t b = dead + 5; b < end; ++b)
        after = std::max(after, levels[b]);
    // The beat stands some 20 dB over what the shots and blasts leave at
    // 55 Hz.
    EXPECT_GT(before, -25.0) << "the heartbeat of his last seconds";
    EXPECT_LT(after, before - 12.0) << "a heartbeat after the death";
}

INSTANTIATE_TEST_SUITE_P(Arena, ArenaBadItems, ::testing::ValuesIn(kBadItems),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace arena_run_test
