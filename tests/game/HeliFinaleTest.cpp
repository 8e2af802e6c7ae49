// The level-10 finale on the characters' arena: the helicopter, its ladder
// and guns as named objects, the general as a character named
// "generalspawn", at a fixed frame time and a seeded generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/story/HeliFinale.h"
#include "game/story/Objective.h"
#include "game/ui/HudScale.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/actors/PostacArena.h"
#include "tests/support/PanelShown.h"
#include "world/Camera.h"

namespace heli_finale_test {
namespace {

using support::kArenaDt;
using support::PostacArena;

// Every update in these tests runs at this one frame time, so the expected distances are written
// as a rate times kDt; for example, a rise at 16 a second becomes 16 * kDt.
constexpr float kDt = kArenaDt;
// Where the general stands and the helicopter hovers, the arena's floor.
const math::Vec3 kGeneralAt{1192, 0, -700};
// Its height of 1240 is the cruising height that the flight and hover cases expect the
// helicopter's base to hold.
const math::Vec3 kHeliAt{1192, 1240, -700};

// The finale's objects stand in as small crates.
constexpr const char* kCrate = "prefabs\\props\\crate_offset.x";

// One object that the finale finds by name: the name goes into szName, and the type and model file
// go to CreateObject.
struct Named {
    const char* name;
    uint32_t type;
    const char* file;
};
// SetUp creates all four of these at kHeliAt before Init; FinaleOpen renames one of them to check
// that Init refuses to start without it.
const Named kObjects[] = {
    {"heli", OT_MESH, kCrate},
    {"drabinka", OT_SKINMESH, "models\\drabinka\\manekin.x"},
    {"minigun", OT_MESH, kCrate},
    {"minigun_l", OT_MESH, kCrate},
};

class HeliFinaleArena : public PostacArena {
  protected:
    // Runs once per suite, after the arena's own set-up, so the ladder model exists before any
    // test creates "drabinka".
    static void SetUpTestSuite() {
        PostacArena::SetUpTestSuite();
        // The ladder: the characters' model with the grip socket.
        namespace fs = std::filesystem;
        const fs::path from = data_->Dir() / "models" / "manekin", to = data_->Dir() / "models" / "drabinka";
        // overwrite_existing lets the copy succeed again when an earlier suite already made the
        // directory.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The stream truncates the file, so a sockets.txt copied from the source directory is
        // replaced by this single socket line.
        std::ofstream(to / "sockets.txt", std::ios::binary) << "chwytak Bip01 0.0 0.0 0.0 0 0 0\n";
    }
    // The order matters: the world name, clock and flags are set first, then the objects are
    // created, and only then does Init run, because FinaleOpen shows that Init looks the objects
    // up and deactivates when one is absent.
    void SetUp() override {
        PostacArena::SetUp();
        // The current world name is kept in world_ so TearDown can put it back byte for byte.
        std::memcpy(world_, g_Engine.m_szCurrentWorld, sizeof world_);
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", HeliFinale::WORLD);
        g_Engine.m_fFrameTime = kDt;
        g_PostacMgr.m_fFrameTime = kDt;
        g_PostacMgr.m_dwLadderLandings = 0;
        g_SaveMgr.m_bJustLoaded = false;
        g_SaveMgr.m_bLoadInProgress = false;
        g_SaveMgr.m_bCheckpointRequest = 0;
        g_Objective.m_szPendingKey[0] = 0;
        PlayerDead = MissionFailed = 0;
        MissionFailedReason = 0;
        support::ClearPanelText();
        g_Panel.m_bFadingIn = g_Panel.m_bFadingOut = false;
        // A fixed seed makes every random draw in a test repeat from run to run.
        os::Srand(1234);
        for (const Named& n : kObjects)
            MakeObject(n, kHeliAt);
        // m_bGeneralReady is cleared before Init so that the first Update performs the one-time
        // set-up that TheGeneralIsArmed... checks.
        g_HeliFinale.m_bGeneralReady = false;
        g_HeliFinale.m_vPos = kHeliAt;
        g_HeliFinale.Init();
    }
    void TearDown() override {
        // Back to the finale of a program that never saw the helipad: the
        // saved block of other suites' games is all zero.
        HeliFinale& f = g_HeliFinale;
        // After Destroy, every saved field is zeroed by hand, so the next test's Init starts from
        // the same state whatever Destroy leaves.
        f.Destroy();
        f.m_bFinalCut = f.m_bFinalTeleport = f.m_bFlying = f.m_bBurst = f.m_bGeneralReady = false;
        f.m_fLift = f.m_fTargetTilt = f.m_fTilt = f.m_fSwayPhase = f.m_fSpeed = f.m_fFinalCutTime = 0;
        f.m_vPos = {};
        // Only objects made through MakeObject are deleted. Objects the arena owns are left for
        // PostacArena::TearDown.
        for (ObjectRecord* h : objects_)
            if (h) g_Engine.DeleteObject(h);
        objects_.clear();
        // Restores the world name that SetUp saved.
        std::memcpy(g_Engine.m_szCurrentWorld, world_, sizeof world_);
        g_SaveMgr.m_bCheckpointRequest = 0;
        // The final-cut test sets Debug to 1, so it is reset here for the tests that follow.
        Debug = 0;
        PostacArena::TearDown();
    }
    // Flags 13: shown and solid, as a wall.
    ObjectRecord* MakeObject(const Named& n, const math::Vec3& at, uint32_t flags = 0) {
        // The name is written after creation because every lookup goes through szName. A failed
        // creation returns null and is not recorded for deletion.
        ObjectRecord* h = g_Engine.CreateObject(n.type, n.file, flags, 0, at.data());
        if (!h) return nullptr;
        std::snprintf(h->szName, sizeof h->szName, "%s", n.name);
        objects_.push_back(h);
        return h;
    }
    // Looks objects up by their current name, so an object renamed to "gone" is no longer found.
    ObjectRecord* Object(const char* name) { return g_Engine.FindObjectByName(name); }
    // Health 500 puts the bar at half its width, which HealthBar checks against BarFill(500) =
    // 0.5.
    static strpostac* General(const math::Vec3& at = kGeneralAt) {
        strpostac* g = Make("ramowy", HeliFinale::GENERAL, at);
        if (g) g->fHealth = 500;
        return g;
    }
    // Reads the drawn object, not m_vPos. The two differ by the sway, the lift and the drop that
    // grows with speed, as the sway and hover tests show.
    static math::Vec3 HeliShown() {
        math::Vec3 p;
        GetObjectPosition(g_HeliFinale.m_hHeli, &p);
        return p;
    }
    // The search resumes one character past each match, so overlapping matches count; for example,
    // Count("aaa", "aa") is 2.
    static int Count(const std::string& text, const std::string& line) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }

    support::TextTableLoaded texts_;
    // world_ has the engine buffer's size, so both memcpy calls copy the whole buffer.
    char world_[sizeof g_Engine.m_szCurrentWorld] = {};
    // Every object MakeObject created in this test, deleted in TearDown.
    std::vector<ObjectRecord*> objects_;
};

// ---- Opening a world ------------------------------------------------------------------------------------

struct WorldCase {
    // Used as the test-name suffix, so it must be a unique identifier.
    const char* name;
    const char* world;
    // The name of the kObjects entry renamed away before Init.
    const char* missing; // the object left out, or null
    // Whether Init is expected to turn the finale on.
    bool active;
    // The one console line Init is expected to print, or null when it should print none of the
    // four.
    const char* line;
};

class FinaleOpen : public HeliFinaleArena, public ::testing::WithParamInterface<WorldCase> {};

// Destroy comes first so that the following Init sees this case's world and object names.
TEST_P(FinaleOpen, RunsOnlyInTheHelipadWithAllItsObjects) {
    const WorldCase& c = GetParam();
    g_HeliFinale.Destroy();
    // The rename hides the object from FindObjectByName for this Init only; TearDown still deletes
    // it through objects_.
    if (c.missing) std::snprintf(Object(c.missing)->szName, 64, "gone");
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", c.world);
    g_Console.Print(support::kMark);
    g_HeliFinale.Init();
    EXPECT_EQ(g_HeliFinale.m_bActive, c.active);
    const std::string printed = Printed();
    // Each of the four lines must appear exactly as often as the case asks. For NoLadder,
    // "!m_hDrabinka" appears once and the other three never.
    for (const char* line : {"!m_hHeli", "!m_hDrabinka", "!m_hMinigun", "!m_hMinigunL"})
        EXPECT_EQ(Count(printed, std::string(line) + "\n"), c.line && std::strcmp(c.line, line) == 0 ? 1 : 0)
            << line;
    // An inactive finale neither moves nor draws.
    General();
    const math::Vec3 before = HeliShown();
    g_HeliFinale.Update();
    // Active cases stop here. Only the inactive ones go on to check that Update left the
    // helicopter where it was and that no bar is computed.
    if (c.active) return;
    HeliFinale::Bar bar;
    EXPECT_FALSE(g_HeliFinale.ComputeBar(&bar));
    EXPECT_EQ(HeliShown(), before);
}

// The world name is expected to match regardless of letter case. Any one missing object turns the
// finale off and prints that object's line.
const WorldCase kWorlds[] = {
    {"Helipad", "worlds\\level_10.w", nullptr, true, nullptr},
    {"AnyLetterCase", "WORLDS\\Level_10.W", nullptr, true, nullptr},
    {"AnotherWorld", "worlds\\level_01.w", nullptr, false, nullptr},
    {"NoHeli", "worlds\\level_10.w", "heli", false, "!m_hHeli"},
    {"NoLadder", "worlds\\level_10.w", "drabinka", false, "!m_hDrabinka"},
    {"NoRightGun", "worlds\\level_10.w", "minigun", false, "!m_hMinigun"},
    {"NoLeftGun", "worlds\\level_10.w", "minigun_l", false, "!m_hMinigunL"},
};
// The name generator turns each case's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Heli, FinaleOpen, ::testing::ValuesIn(kWorlds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The general and the first frames --------------------------------------------------------------

TEST_F(HeliFinaleArena, NothingMovesBeforeLevelFrame230) {
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    // At level frame 229, twenty updates change nothing. This shows the start depends on the frame
    // number, not on how many updates have run.
    g_MainGame.m_iLevelFrame = 229;
    const math::Vec3 before = HeliShown();
    for (int i = 0; i < 20; ++i)
        g_HeliFinale.Update();
    EXPECT_EQ(HeliShown(), before);
    EXPECT_EQ(g->bLadderJumpArmed, 0);
    EXPECT_FALSE(g_HeliFinale.m_bGeneralReady);
    // No checkpoint is requested before the start either, because the one-time set-up has not run.
    EXPECT_EQ(g_SaveMgr.m_bCheckpointRequest, 0);
    g_MainGame.m_iLevelFrame = 230;
    g_HeliFinale.Update();
    // The first update at frame 230 moves the shown helicopter.
    EXPECT_NE(HeliShown(), before);
}

TEST_F(HeliFinaleArena, TheGeneralIsArmedEveryFrameAndSetUpOnceWithTheCheckpoint) {
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    // The first update finds the general by name and performs the whole one-time set-up in a
    // single frame.
    g_HeliFinale.Update();
    EXPECT_EQ(g_HeliFinale.m_pGeneral, g);
    EXPECT_EQ(g->bLadderJumpArmed, 1);
    EXPECT_EQ(g->bForcedSprint, 1);
    EXPECT_EQ(g->hLadder, g_HeliFinale.m_hHeli);
    // The one-time set-up is expected to force the general's phase to bot_stoi.
    EXPECT_STREQ(g->szPhase, "bot_stoi");
    EXPECT_STREQ(g_Objective.m_szPendingKey, "L10O1");
    EXPECT_EQ(g_SaveMgr.m_bCheckpointRequest, 1);
    EXPECT_EQ(g_HeliFinale.m_iBurstShots, 30);
    // The set-up starts a 10-second pause, and the same update already counts one frame off it,
    // leaving 10 - kDt.
    EXPECT_NEAR(g_HeliFinale.m_fBurstPause, 10.0f - kDt, 1e-5f);
    // Once: the next frame neither sets him up nor asks again.
    g_PostacMgr.SetFaza(g, "stoi");
    g_Objective.m_szPendingKey[0] = 0;
    g_SaveMgr.m_bCheckpointRequest = 0;
    g->bLadderJumpArmed = 0;
    g_HeliFinale.Update();
    EXPECT_STREQ(g->szPhase, "stoi");
    EXPECT_STREQ(g_Objective.m_szPendingKey, "");
    EXPECT_EQ(g_SaveMgr.m_bCheckpointRequest, 0);
    // Arming the ladder jump is repeated every frame, while the phase, objective key and
    // checkpoint are not.
    EXPECT_EQ(g->bLadderJumpArmed, 1);
}

TEST_F(HeliFinaleArena, AWorldEnteredFromALoadWritesNoCheckpoint) {
    ASSERT_NE(General(), nullptr);
    // Two updates with m_bJustLoaded set must both skip the checkpoint request.
    g_SaveMgr.m_bJustLoaded = true;
    g_HeliFinale.Update();
    g_HeliFinale.Update();
    EXPECT_EQ(g_SaveMgr.m_bCheckpointRequest, 0);
    g_SaveMgr.m_bJustLoaded = false;
}

struct ReopenCase {
    const char* name;
    // Whether m_bLoadInProgress is set during Init.
    bool loading;
    // Whether the one-time set-up is expected to run again after that Init.
    bool setUpAgain;
};

class FinaleReopen : public HeliFinaleArena, public ::testing::WithParamInterface<ReopenCase> {};

// Playing the helipad again in one run sets the general up again; a load
// keeps the saved game's own state.
TEST_P(FinaleReopen, SetsTheGeneralUpPerWorldButNotOnALoad) {
    const ReopenCase& c = GetParam();
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    g_HeliFinale.Update();
    ASSERT_TRUE(g_HeliFinale.m_bGeneralReady);
    // The value 3 is a marker. A repeated set-up replaces it with 30, while a load leaves it at 3.
    g_HeliFinale.m_iBurstShots = 3;
    g_HeliFinale.Destroy();
    // The load flag is set only around Init, so Init is the call that must read it.
    g_SaveMgr.m_bLoadInProgress = c.loading;
    g_HeliFinale.Init();
    g_SaveMgr.m_bLoadInProgress = false;
    // The phase and pending key are reset so the next update shows whether the set-up ran again.
    g_PostacMgr.SetFaza(g, "stoi");
    g_Objective.m_szPendingKey[0] = 0;
    g_HeliFinale.Update();
    EXPECT_EQ(std::string(g->szPhase) == "bot_stoi", c.setUpAgain);
    EXPECT_EQ(std::string(g_Objective.m_szPendingKey) == "L10O1", c.setUpAgain);
    EXPECT_EQ(g_HeliFinale.m_iBurstShots, c.setUpAgain ? 30 : 3);
}

// NewPlay expects the set-up to rerun and Load expects it not to. FinaleStartPosition reuses these
// cases, reading setUpAgain as "takes the object's position".
const ReopenCase kReopens[] = {{"NewPlay", false, true}, {"Load", true, false}};
INSTANTIATE_TEST_SUITE_P(Heli, FinaleReopen, ::testing::ValuesIn(kReopens),
                         [](const auto& info) { return std::string(info.param.name); });

class FinaleStartPosition : public HeliFinaleArena, public ::testing::WithParamInterface<ReopenCase> {};

// A fresh helipad starts the helicopter where the world put it, not at a
// base left from an earlier world (which carried it off across the map at
// the first update); a load keeps the saved base of block 16.
TEST_P(FinaleStartPosition, AFreshWorldTakesTheObjectsPlaceALoadTheSavedOne) {
    const ReopenCase& c = GetParam();
    // The helicopter object is placed away from the saved base, so the two outcomes can be told
    // apart.
    const math::Vec3 placed{900, 1100, -400}, saved{0, 0, 0};
    g_HeliFinale.Destroy();
    // The object is moved while the finale is destroyed, before Init reads its position.
    SetObjectPosition(Object("heli"), placed);
    g_HeliFinale.m_vPos = saved;
    g_SaveMgr.m_bLoadInProgress = c.loading;
    g_HeliFinale.Init();
    g_SaveMgr.m_bLoadInProgress = false;
    ASSERT_TRUE(g_HeliFinale.m_bActive);
    // A fresh world takes m_vPos from the object, while a load keeps the value already in m_vPos.
    EXPECT_EQ(g_HeliFinale.m_vPos, c.setUpAgain ? placed : saved);
}

INSTANTIATE_TEST_SUITE_P(Heli, FinaleStartPosition, ::testing::ValuesIn(kReopens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeliFinaleArena, WithoutTheGeneralTheFinaleIsOffForTheWorld) {
    g_Console.Print(support::kMark);
    // Without a general in the world, the first update prints "!m_pGeneral" once and switches the
    // finale off.
    g_HeliFinale.Update();
    EXPECT_FALSE(g_HeliFinale.m_bActive);
    EXPECT_EQ(Count(Printed(), "!m_pGeneral\n"), 1);
    // A general made after that is never picked up, because an inactive finale no longer searches
    // for one.
    General();
    g_HeliFinale.Update();
    EXPECT_EQ(g_HeliFinale.m_pGeneral, nullptr);
}

// ---- Flight, sway and hover ----------------------------------------------------------------------------

struct SpeedCase {
    const char* name;
    // fromStart is the distance already flown from m_vFlightStart, and toTarget is the distance
    // still left.
    float fromStart, toTarget; // along +x
    // The speed UpdateFlight is expected to set for this case.
    float speed;
};

class FlightSpeed : public HeliFinaleArena, public ::testing::WithParamInterface<SpeedCase> {};

// The cases fit 48 plus the smaller of the two distances, capped at 200. For example, 150 from the
// start gives 198, and 200 from the start with 1000 to go gives 248. Tilt is speed / 1200.
TEST_P(FlightSpeed, EasesInAndOutWithin200AndTiltsBySpeed) {
    const SpeedCase& c = GetParam();
    HeliFinale& f = g_HeliFinale;
    f.m_vFlightStart = {0, 1240, 0};
    f.m_vPos = {c.fromStart, 1240, 0};
    f.m_vFlightTarget = {c.fromStart + c.toTarget, 1240, 0};
    f.m_bFlying = true;
    // UpdateFlight reads its frame time from m_fDt, so it is set directly when the method is
    // called without Update.
    f.m_fDt = kDt;
    f.UpdateFlight();
    EXPECT_NEAR(f.m_fSpeed, c.speed, 1e-3f);
    EXPECT_NEAR(f.m_fTargetTilt, c.speed / 1200.0f, 1e-6f);
    // The position advances by this frame's speed times kDt along +x.
    EXPECT_NEAR(f.m_vPos.x, c.fromStart + c.speed * kDt, 1e-2f);
    EXPECT_TRUE(f.m_bFlying);
}

const SpeedCase kSpeeds[] = {
    {"AtTheStart", 0, 1000, 48},    {"NearTheStart", 150, 1000, 198},    {"Cruising", 200, 1000, 248},
    {"NearTheEnd", 1000, 150, 198}, {"StartWinsOverEnd", 100, 100, 148},
};
INSTANTIATE_TEST_SUITE_P(Heli, FlightSpeed, ::testing::ValuesIn(kSpeeds),
                         [](const auto& info) { return std::string(info.param.name); });

// Only 1 unit remains, so the step is expected to finish exactly on the target, end the flight,
// and zero the speed and the tilt.
TEST_F(HeliFinaleArena, AFlightArrivesExactlyAndStops) {
    HeliFinale& f = g_HeliFinale;
    f.m_vFlightStart = {0, 1240, 0};
    f.m_vPos = {1000, 1240, 0};
    f.m_vFlightTarget = {1001, 1240, 0};
    f.m_bFlying = true;
    f.m_fDt = kDt;
    f.UpdateFlight();
    EXPECT_EQ(f.m_vPos, f.m_vFlightTarget);
    EXPECT_FALSE(f.m_bFlying);
    EXPECT_EQ(f.m_fSpeed, 0.0f);
    EXPECT_EQ(f.m_fTargetTilt, 0.0f);
}

struct FollowCase {
    const char* name;
    // The general's offset along +z from the helicopter, which hovers straight above kGeneralAt.
    float apart;
    uint8_t walkingPath, stick, hanging;
    // Whether UpdateFlight is expected to start a flight.
    bool flies;
};

class FlightFollow : public HeliFinaleArena, public ::testing::WithParamInterface<FollowCase> {};

// The flight target is the general's x at cruising height 1240, stopping 200 short along z. For
// 800 apart, that is kGeneralAt.z + 600.
TEST_P(FlightFollow, FollowsTheGeneralTo200ShortOfHimAtCruisingHeight) {
    const FollowCase& c = GetParam();
    strpostac* g = General(kGeneralAt + math::Vec3{0, 0, c.apart});
    ASSERT_NE(g, nullptr);
    g->bWalkingPath = c.walkingPath;
    g->bStick = c.stick;
    g->bHanging = c.hanging;
    HeliFinale& f = g_HeliFinale;
    f.m_pGeneral = g;
    // The helicopter starts at 900, below cruising height, to show the target's height is 1240 and
    // not the current height.
    f.m_vPos = {kGeneralAt.x, 900, kGeneralAt.z};
    f.UpdateFlight();
    EXPECT_EQ(f.m_bFlying, c.flies);
    if (!c.flies) return;
    EXPECT_NEAR(f.m_vFlightTarget.x, kGeneralAt.x, 1e-3f);
    EXPECT_NEAR(f.m_vFlightTarget.y, 1240.0f, 1e-3f);
    EXPECT_NEAR(f.m_vFlightTarget.z, kGeneralAt.z + c.apart - 200.0f, 1e-2f);
    // The new flight starts from wherever the helicopter is now.
    EXPECT_EQ(f.m_vFlightStart, f.m_vPos);
}

// At 500 apart there is no flight. A general walking a path is not followed unless bStick is also
// set. A hanging general is not followed at all.
const FollowCase kFollows[] = {
    {"StandingFar", 800, 0, 0, 0, true},         {"At500", 500, 0, 0, 0, false},
    {"WalkingAPath", 800, 1, 0, 0, false},       {"WalkingIntoCover", 800, 1, 1, 0, true},
    {"HangingOnTheLadder", 800, 0, 0, 1, false},
};
INSTANTIATE_TEST_SUITE_P(Heli, FlightFollow, ::testing::ValuesIn(kFollows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeliFinaleArena, SwayAndRollMoveTheShownHelicopterNotItsBase) {
    HeliFinale& f = g_HeliFinale;
    f.m_vPos = kHeliAt;
    f.m_fDt = kDt;
    // The phase starts just short of a quarter turn, so UpdateHover's advance of 0.4 * kDt lands
    // exactly on pi / 2.
    f.m_fSwayPhase = std::numbers::pi_v<float> / 2 - kDt * 0.4f;
    f.UpdateSway();
    f.UpdateHover();
    // A quarter turn of the phase: the full sway along the right axis and
    // the full roll.
    const math::Vec3 shown = HeliShown();
    // The sway moves only the drawn object, by 64 times the sine of the phase along the
    // helicopter's right axis, while m_vPos stays put.
    EXPECT_NEAR(shown.x, kHeliAt.x + 64.0f * std::sin(f.m_fSwayPhase), 1e-2f);
    EXPECT_NEAR(shown.y, kHeliAt.y, 1e-3f);
    EXPECT_EQ(f.m_vPos, kHeliAt);
    orientation o;
    GetObjectOrientation(f.m_hHeli, &o);
    // UpdateSway ran before the phase advanced, so the roll uses the earlier phase. The roll angle
    // is 0.2 times the sine of that phase.
    EXPECT_NEAR(std::fabs(o.right.y), std::sin(0.2f * std::sin(f.m_fSwayPhase - kDt * 0.4f)), 2e-3f);
    // The roll is applied to the drawn object only, so the finale's own orientation keeps right =
    // {1, 0, 0}.
    EXPECT_EQ(f.m_Orientation.right, (math::Vec3{1, 0, 0}));
    // The phase wraps past two pi.
    f.m_fSwayPhase = 2 * std::numbers::pi_v<float> - 0.001f;
    f.UpdateHover();
    // The phase wraps past two pi: 2pi - 0.001 plus 0.4 * kDt becomes 0.4 * kDt - 0.001.
    EXPECT_NEAR(f.m_fSwayPhase, kDt * 0.4f - 0.001f, 1e-5f);
}

struct HoverCase {
    const char* name;
    float y;
    float lift;
    uint8_t hanging;
    // The general's ladder state. States 0 and 1 raise the lift and state 2 lowers it.
    uint32_t ladderState;
    bool finalCut;
    // The expected base height and lift after a single UpdateHover.
    float yAfter, liftAfter;
};

class Hover : public HeliFinaleArena, public ::testing::WithParamInterface<HoverCase> {};

// The base moves toward 1240 at 16 a second without passing it. The lift rises at 24 while he
// climbs or hangs, falls at 64 otherwise but not below 0, and rises at 320 during the final cut.
TEST_P(Hover, HeightAt16LiftAt24SinkAt64ClimbOutAt320) {
    const HoverCase& c = GetParam();
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    g->bHanging = c.hanging;
    g->dwLadderState = c.ladderState;
    HeliFinale& f = g_HeliFinale;
    f.m_pGeneral = g;
    f.m_fDt = kDt;
    f.m_vPos = {0, c.y, 0};
    f.m_fLift = c.lift;
    f.m_bFinalCut = c.finalCut;
    f.m_fSwayPhase = 0;
    // A speed of 100 lowers the drawn object by a tenth of that, 10, which the last check
    // subtracts.
    f.m_fSpeed = 100;
    f.UpdateHover();
    EXPECT_NEAR(f.m_vPos.y, c.yAfter, 1e-3f);
    EXPECT_NEAR(f.m_fLift, c.liftAfter, 1e-3f);
    // Shown: the base, lowered by a tenth of the speed, raised by the lift.
    EXPECT_NEAR(HeliShown().y, c.yAfter - 10.0f + c.liftAfter, 1e-2f);
}

// In NotPastIt, a step at 16 a second would pass 1240 from 1240.5, so the base stops at 1240. In
// SinksNotBelow0, a lift of 1 falls to the floor of 0.
const HoverCase kHovers[] = {
    {"RisesTo1240", 1000, 0, 0, 0, false, 1000 + 16 * kDt, 0},
    {"SinksTo1240", 1500, 0, 0, 0, false, 1500 - 16 * kDt, 0},
    {"NotPastIt", 1240.5f, 0, 0, 0, false, 1240, 0},
    {"LiftsWhileHeClimbs", 1240, 10, 1, 0, false, 1240, 10 + 24 * kDt},
    {"LiftsWhileHeHangs", 1240, 10, 1, 1, false, 1240, 10 + 24 * kDt},
    {"SinksWhenHeFalls", 1240, 10, 1, 2, false, 1240, 10 - 64 * kDt},
    {"SinksNotBelow0", 1240, 1, 0, 0, false, 1240, 0},
    {"ClimbsOutInTheFinalCut", 1240, 10, 0, 0, true, 1240, 10 + 320 * kDt},
};
INSTANTIATE_TEST_SUITE_P(Heli, Hover, ::testing::ValuesIn(kHovers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeliFinaleArena, HangingFor13Point3SecondsFailsTheMissionWithReason1) {
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    HeliFinale& f = g_HeliFinale;
    f.m_pGeneral = g;
    f.m_fDt = kDt;
    int frames = 0;
    // The loop is capped at 400 frames, so a finale that never fails still ends the test.
    for (; frames < 400 && !MissionFailed; ++frames) {
        // Both flags are set again every frame, so he is hanging for the whole run.
        g->bHanging = 1;
        g->dwLadderState = 1;
        const math::Vec3 before = HeliShown();
        f.UpdateHover();
        if (MissionFailed) {
            EXPECT_EQ(HeliShown(), before) << "the failing frame places nothing";
        }
    }
    EXPECT_EQ(MissionFailed, 1);
    EXPECT_EQ(MissionFailedReason, 1u);
    // The lift climbs at 24 a second up to 320, so the mission fails after 320 / 24 ≈ 13.3 s, give
    // or take one frame.
    EXPECT_NEAR(frames * kDt, 320.0f / 24.0f, kDt);
}

TEST_F(HeliFinaleArena, ADeadGeneralOnTheLadderLiftsNothing) {
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    g->bHanging = 1;
    g->dwLadderState = 1;
    // A general who is dead while hanging is not counted as hanging on the ladder.
    g->bDead = true;
    HeliFinale& f = g_HeliFinale;
    f.m_pGeneral = g;
    f.m_fDt = kDt;
    // With a lift of 319 and the final cut running, one step passes 320. No failure may follow,
    // and the lift keeps the final-cut rate.
    f.m_fLift = 319;
    f.m_bFinalCut = true;
    f.UpdateHover();
    EXPECT_EQ(MissionFailed, 0);
    EXPECT_NEAR(f.m_fLift, 319 + 320 * kDt, 1e-3f);
}

// ---- The guns ------------------------------------------------------------------------------------------

// While one lives, the data's "MiniGun" description goes by another key.
struct GunDescriptionHidden {
    // Found once when the guard is created. If no "MiniGun" description exists, the guard does
    // nothing either way.
    ItemDescription* d = g_ItemMgr.FindDescription("MiniGun");
    GunDescriptionHidden() {
        if (d) std::snprintf(d->szKeyName, sizeof d->szKeyName, "zz_hidden_minigun");
    }
    ~GunDescriptionHidden() {
        if (d) std::snprintf(d->szKeyName, sizeof d->szKeyName, "MiniGun");
    }
    // Copying is deleted so that only one guard restores the key.
    GunDescriptionHidden(const GunDescriptionHidden&) = delete;
    GunDescriptionHidden& operator=(const GunDescriptionHidden&) = delete;
};

TEST_F(HeliFinaleArena, BurstsOf30Then10To29AtATenthWithSeededPauses) {
    HeliFinale& f = g_HeliFinale;
    // This is the state the one-time set-up leaves: 30 shots after a 10-second pause with no burst
    // running.
    f.m_fBurstPause = 10.0f;
    f.m_fShotTimer = 0;
    f.m_bBurst = false;
    f.m_iBurstShots = 30;
    f.m_fDt = kDt;
    // No description: every shot is a console line and draws nothing.
    const GunDescriptionHidden hidden;
    ASSERT_EQ(g_ItemMgr.FindDescription("MiniGun"), nullptr);
    // The generator is reseeded after the guard is built, so the draws UpdateMinigun makes match
    // the oracle's draws from the same seed.
    os::Srand(77);
    // The shots' frames, grouped into bursts.
    std::vector<std::vector<int>> bursts;
    int last = -100;
    for (int frame = 1; frame <= 3000; ++frame) {
        const int32_t before = f.m_iBurstShots;
        const bool burst = f.m_bBurst;
        f.UpdateMinigun();
        // A frame is recorded if it fired a shot, shown by a changed count, or if it ended a
        // burst.
        if (f.m_iBurstShots == before && !(burst && !f.m_bBurst)) continue;
        // A gap of more than 2 frames starts a new burst. Within one burst, shots are 2 frames
        // apart.
        if (frame - last > 2) bursts.emplace_back();
        bursts.back().push_back(frame);
        last = frame;
    }
    ASSERT_GE(bursts.size(), 4u);
    // The first 10 s after the set-up, 30 shots; each burst a shot a tenth.
    EXPECT_EQ(bursts[0].front(), 200);
    EXPECT_EQ(bursts[0].size(), 30u);
    // The oracle: the same generator drawn as each burst ends.
    os::Srand(77);
    // The first burst has the fixed 30 shots checked above. The last burst is skipped because
    // frame 3000 may cut it short.
    for (size_t i = 1; i + 1 < bursts.size(); ++i) {
        // Each burst draws its shot count first and then its pause, matching the order of these
        // two lines: a count of 10 to 29, then a pause in [4, 9).
        const size_t shots = size_t(os::Rand() % 20 + 10);
        const float pause = RandomFloat(5.0f) + 4.0f;
        EXPECT_EQ(bursts[i].size(), shots) << i;
        EXPECT_GE(pause, 4.0f);
        EXPECT_LT(pause, 9.0f);
        // The gap is counted from the previous burst's last recorded frame. It may exceed the
        // drawn pause by up to one shot interval of 0.1 s.
        const float gap = (bursts[i].front() - bursts[i - 1].back()) * kDt;
        EXPECT_GE(gap, pause) << i;
        EXPECT_LE(gap, pause + 0.1f + 1e-3f) << i;
        for (size_t s = 1; s < bursts[i].size(); ++s)
            EXPECT_EQ(bursts[i][s] - bursts[i][s - 1], 2) << i;
    }
}

struct GunCase {
    const char* name;
    // Distances from the camera along +x for the right gun and along -x for the left gun.
    float rightDistance, leftDistance;
    const char* fires;
};

class GunChoice : public HeliFinaleArena, public ::testing::WithParamInterface<GunCase> {};

// Both guns face -z, so the muzzle is expected 24 above the chosen gun and 64 toward -z from it.
TEST_P(GunChoice, TheGunNearerTheCameraFiresTheLeftOneOnATie) {
    const GunCase& c = GetParam();
    const math::Vec3 eye{0, 100, 0};
    g_Camera.SetPosition(eye);
    ObjectRecord* right = Object("minigun");
    ObjectRecord* left = Object("minigun_l");
    SetObjectPosition(right, eye + math::Vec3{c.rightDistance, 0, 0});
    SetObjectPosition(left, eye + math::Vec3{-c.leftDistance, 0, 0});
    orientation o;
    o.InitDirection(math::Vec3{0, 0, -1});
    SetObjectOrientation(right, o);
    SetObjectOrientation(left, o);
    // GetMinigunMuzzle also records which gun it chose in m_hActiveMinigun.
    const math::Vec3 muzzle = g_HeliFinale.GetMinigunMuzzle();
    EXPECT_EQ(g_HeliFinale.m_hActiveMinigun, Object(c.fires));
    math::Vec3 at;
    GetObjectPosition(Object(c.fires), &at);
    EXPECT_NEAR(muzzle.x, at.x, 1e-3f);
    EXPECT_NEAR(muzzle.y, at.y + 24.0f, 1e-3f);
    EXPECT_NEAR(muzzle.z, at.z - 64.0f, 1e-3f);
}

// At equal distances, the left gun is the one expected to fire.
const GunCase kGuns[] = {
    {"RightNearer", 300, 400, "minigun"},
    {"LeftNearer", 400, 300, "minigun_l"},
    {"TieGoesLeft", 350, 350, "minigun_l"},
};
INSTANTIATE_TEST_SUITE_P(Heli, GunChoice, ::testing::ValuesIn(kGuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeliFinaleArena, AShotWithoutDescriptionOrPlayerIsALineAndTheBurstCountsOn) {
    g_HeliFinale.m_fDt = kDt;
    g_HeliFinale.m_bBurst = true;
    g_HeliFinale.m_iBurstShots = 5;
    // A zero shot timer makes this call fire at once.
    g_HeliFinale.m_fShotTimer = 0;
    g_Console.Print(support::kMark);
    {
        const GunDescriptionHidden hidden;
        // Without a description, the shot still counts: the burst goes from 5 to 4 and the
        // missing-description line is printed once.
        g_HeliFinale.UpdateMinigun();
    }
    EXPECT_EQ(g_HeliFinale.m_iBurstShots, 4);
    EXPECT_EQ(Count(Printed(), "Can't find idsc for MiniGun!\n"), 1);

    // Renamed afterwards: the list keeps it, and no later case finds it.
    const GunDescriptionHidden data;
    // The guard has renamed the original description, so this new one is what a lookup of
    // "MiniGun" now finds.
    ItemDescription* gun = g_ItemMgr.NewDescription("MiniGun");
    ObjectRecord* player = g_Player.m_hObject;
    // The player's handle is cleared around this single update and put back straight after it.
    g_Player.m_hObject = nullptr;
    g_Console.Print(support::kMark);
    g_HeliFinale.m_fShotTimer = 0;
    g_HeliFinale.UpdateMinigun();
    g_Player.m_hObject = player;
    // The new description is renamed away, so once the guard restores the original, later lookups
    // find the original again.
    std::snprintf(gun->szKeyName, sizeof gun->szKeyName, "zz_no_minigun");
    EXPECT_EQ(g_HeliFinale.m_iBurstShots, 3);
    // With a description but no player object, the shot is still counted and only the player line
    // is printed.
    EXPECT_EQ(Count(Printed(), "Can't find Player.m_hObject!\n"), 1);
    EXPECT_EQ(Count(Printed(), "Can't find idsc"), 0);
}

// ---- The final cut -------------------------------------------------------------------------------------

TEST_F(HeliFinaleArena, TheFinalCutRemovesHimClimbsThenClosesOnceAndParksTheHelicopter) {
    // The three action objects are placed below the floor at y = -500.
    for (const char* name : {"tp_hero", "tp_general", "camtarget_final"})
        MakeObject({name, OT_MESH, kCrate}, {0, -500, 0});
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    // The first update performs the one-time set-up before the cut begins.
    g_HeliFinale.Update();
    PlayerHealth = 10;
    // TearDown sets Debug back to 0.
    Debug = 1;
    g_Console.Print(support::kMark);
    g_HeliFinale.BeginFinalCut();
    // Starting the cut restores the player's health to the maximum and starts the panel's
    // fade-out.
    EXPECT_EQ(PlayerHealth, PlayerMaxHealth);
    EXPECT_TRUE(g_Panel.m_bFadingOut);
    // He goes once the cut's time passes 1.0 s; the helicopter climbs until
    // 4.0 s, then the closing runs.
    float lastY = HeliShown().y;
    int frame = 0;
    // The loop runs until the general is flagged for deletion, capped at 40 frames.
    while (frame < 40 && !g->bDeleteRequested) {
        g_HeliFinale.Update();
        ++frame;
    }
    EXPECT_NEAR(frame * kDt, 1.0f, kDt + 1e-4f);
    EXPECT_GT(g_HeliFinale.m_fFinalCutTime, 1.0f);
    // Once he is removed, the finale no longer holds him.
    EXPECT_EQ(g_HeliFinale.m_pGeneral, nullptr);
    // The loop stops before the frame that would reach 4.0 s. Every frame up to then must raise
    // the drawn helicopter.
    while (frame < 120 && g_HeliFinale.m_fFinalCutTime + kDt < 4.0f) {
        g_HeliFinale.Update();
        ++frame;
        EXPECT_GT(HeliShown().y, lastY) << frame;
        lastY = HeliShown().y;
    }
    // No action has fired during the climb.
    EXPECT_EQ(Count(Printed(), "Odpalam akcje"), 0);
    for (int i = 0; i < 40; ++i)
        g_HeliFinale.Update();
    const std::string printed = Printed();
    for (const char* name : {"tp_hero", "tp_general", "camtarget_final"})
        EXPECT_EQ(Count(printed, std::string("EEngine: Odpalam akcje na ") + name), 1) << name;
    // The actions fire in order: tp_hero, then tp_general, then camtarget_final.
    EXPECT_LT(printed.find("na tp_hero"), printed.find("na tp_general"));
    EXPECT_LT(printed.find("na tp_general"), printed.find("na camtarget_final"));
    EXPECT_TRUE(g_Panel.m_bFadingIn);
    // The closing parks the drawn helicopter exactly at FINAL_POSITION.
    EXPECT_EQ(HeliShown(), HeliFinale::FINAL_POSITION);
    // A second start does not run the closing again.
    g_HeliFinale.BeginFinalCut();
    EXPECT_TRUE(g_HeliFinale.m_bFinalTeleport);
}

TEST_F(HeliFinaleArena, AtExactlyFourSecondsNeitherClimbNorClose) {
    ASSERT_NE(General(), nullptr);
    g_HeliFinale.Update();
    g_HeliFinale.BeginFinalCut();
    // The general is dropped so that his removal plays no part in this frame.
    g_HeliFinale.m_pGeneral = nullptr;
    // Update takes its step from the engine's frame time. 3.75 plus 0.25 is exactly 4.0 in float.
    g_Engine.m_fFrameTime = 0.25f;
    g_HeliFinale.m_fFinalCutTime = 3.75f;
    const math::Vec3 before = HeliShown();
    const float lift = g_HeliFinale.m_fLift;
    g_HeliFinale.Update();
    // At exactly 4.0 s, the climb, which runs before 4 s, and the closing, which runs after it,
    // must both hold back.
    EXPECT_EQ(g_HeliFinale.m_fFinalCutTime, 4.0f);
    EXPECT_EQ(HeliShown(), before);
    EXPECT_EQ(g_HeliFinale.m_fLift, lift);
    EXPECT_FALSE(g_HeliFinale.m_bFinalTeleport);
}

TEST_F(HeliFinaleArena, NoFinalCutWithoutTheFinale) {
    g_HeliFinale.Destroy();
    // After Destroy, the finale is inactive, so BeginFinalCut neither starts the cut nor fades the
    // panel.
    g_HeliFinale.BeginFinalCut();
    EXPECT_FALSE(g_HeliFinale.m_bFinalCut);
    EXPECT_FALSE(g_Panel.m_bFadingOut);
}

// ---- The hand-over to the ladder --------------------------------------------------------------------

TEST_F(HeliFinaleArena, HeJumpsWithin128After20SecondsAndClimbsToTheGrip) {
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    // The helicopter is placed 100 to the side at hover height, inside the 128 horizontal range.
    SetObjectPosition(g_HeliFinale.m_hHeli, kGeneralAt + math::Vec3{100, 1240, 0});
    g_HeliFinale.Update();
    ASSERT_EQ(g->hLadder, g_HeliFinale.m_hHeli);
    // At 19.9 s on his jump timer he does not jump, even within range.
    g->fLadderJumpTimer = 19.9f;
    g_PostacMgr.UpdateLadderJump(g);
    EXPECT_EQ(g->bHanging, 0);
    g->fLadderJumpTimer = 20.0f;
    // An update between the two calls refreshes the finale before the jump is tried at 20.0 s.
    g_HeliFinale.Update();
    g_PostacMgr.UpdateLadderJump(g);
    const math::Vec3 shown = HeliShown();
    // The range is horizontal only: the height difference of 1240 is ignored.
    ASSERT_LT(std::hypot(shown.x - g->vPosition.x, shown.z - g->vPosition.z), 128.0f);
    EXPECT_EQ(g->bHanging, 1);
    // The jump onto the ladder queues the second objective key.
    EXPECT_STREQ(g_Objective.m_szPendingKey, "L10O2");
    // The climb goes toward the finale's grip at 240 a second.
    const math::Vec3 grip = g_HeliFinale.m_vGrabPos;
    const float before = math::Vec3Distance(g->vPosition, grip);
    g_PostacMgr.LadderUpdatePostac(g);
    // One climb step closes 240 * kDt of the distance to m_vGrabPos.
    EXPECT_NEAR(math::Vec3Distance(g->vPosition, grip), before - 240 * kDt, 1e-2f);
}

struct EndCase {
    const char* name;
    bool byDeath;
};

class FightEnd : public HeliFinaleArena, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FightEnd, HisFortiethLandingOrHisDeathStartsTheFinalCut) {
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    // The first update sets up the general and arms him, so the ladder and death paths reach the
    // finale.
    g_HeliFinale.Update();
    if (GetParam().byDeath) {
        // Killing him through Zabij must start the cut just as his last landing does.
        g_PostacMgr.Zabij(g, nullptr, nullptr, nullptr, true, false);
    } else {
        g->bHanging = 1;
        g->dwLadderState = 3;
        // The ladder state, the landing count of 39 and the channel state together let a single
        // LadderUpdatePostac make the fortieth landing.
        g_PostacMgr.m_dwLadderLandings = 39;
        g->hObjects[0]->SkinMesh()->m_dwChannelState[0] = ESkinMesh::CHANNEL_NEVER_STARTED;
        g_PostacMgr.LadderUpdatePostac(g);
    }
    EXPECT_TRUE(g_HeliFinale.m_bFinalCut);
    EXPECT_TRUE(g_Panel.m_bFadingOut);
    // Either ending also shows a subtitle.
    EXPECT_NE(support::SubtitleShown(), "");
}

const EndCase kEnds[] = {{"Landing", false}, {"Death", true}};
INSTANTIATE_TEST_SUITE_P(Heli, FightEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The health bar ------------------------------------------------------------------------------------

struct FillCase {
    float health, fill;
};

class BarFill : public ::testing::TestWithParam<FillCase> {};

// The fill is health / 1000 clamped to [0, 1]: 500 gives 0.5, while 2500 gives 1 and -40 gives 0.
// It needs no fixture.
TEST_P(BarFill, IsHealthOver1000WithinTheFrame) {
    EXPECT_FLOAT_EQ(HeliFinale::BarFill(GetParam().health), GetParam().fill);
}

INSTANTIATE_TEST_SUITE_P(Heli, BarFill,
                         ::testing::Values(FillCase{500, 0.5f}, FillCase{1000, 1}, FillCase{2500, 1},
                                           FillCase{0, 0}, FillCase{-40, 0}));

struct BarCase {
    const char* name;
    // The camera sits at the head point plus eyeOffset.
    math::Vec3 eyeOffset;  // from the head point
    math::Vec3 lookOffset; // the camera looks at head + this
    bool wall;
    // Whether ComputeBar is expected to return true.
    bool shown;
};

class HealthBar : public HeliFinaleArena, public ::testing::WithParamInterface<BarCase> {};

// The head point is the Bip01_HeadNub node raised by 32. In BehindTheCamera, the camera sits 400
// along +z and looks further along +z, away from him.
TEST_P(HealthBar, FloatsOverHisHeadUnlessBehindAWallOrTheCamera) {
    const BarCase& c = GetParam();
    strpostac* g = General();
    ASSERT_NE(g, nullptr);
    g_HeliFinale.Update();
    ObjectRecord* model = g->hObjects[0];
    // The node matrices are refreshed so that the head node's position matches the current pose.
    model->SkinMesh()->UpdateNodeMatrices();
    math::Vec3 head;
    ASSERT_TRUE(model->SkinMesh()->GetNodePosition("Bip01_HeadNub", &head));
    head.y += 32;
    const math::Vec3 eye = head + c.eyeOffset;
    g_Camera.SetPosition(eye);
    orientation look;
    look.InitDirection(math::Vec3Normalize(head + c.lookOffset - eye));
    g_Camera.SetOrientation(look);
    // The view and projection are rebuilt after the camera moves, so ComputeBar projects with this
    // camera.
    g_Camera.UpdateViewMatrix();
    g_Camera.SetProjection();
    if (c.wall) {
        // The wall stands at the head's x, from the floor, halfway along z between the camera and
        // the head. Flags 13 make it block the sight line.
        ASSERT_NE(MakeObject({"sciana", OT_MESH, "models\\arena_ledge_block.x"},
                             {head.x, 0, (eye.z + head.z) / 2}, 13),
                  nullptr);
    }
    HeliFinale::Bar bar;
    ASSERT_EQ(g_HeliFinale.ComputeBar(&bar), c.shown);
    if (!c.shown) return;
    const float sx = hudscale::Sx(), sy = hudscale::Sy();
    // Looked at straight: the bar sits at the screen's centre.
    EXPECT_NEAR((bar.fill[0] + 64 * sx), 512 * sx, 0.5f);
    EXPECT_NEAR((bar.fill[1] + bar.fill[3]) / 2, 384 * sy, 0.5f);
    // The frame extends 2 units beyond the fill on the left and at the bottom.
    EXPECT_NEAR(bar.frame[0], bar.fill[0] - 2, 1e-3f);
    EXPECT_NEAR(bar.frame[3], bar.fill[3] + 2, 1e-3f);
    EXPECT_NEAR(bar.fill[3] - bar.fill[1], 10 * sy, 1e-3f);
    // The fill's width is the full width times BarFill(500).
    EXPECT_NEAR(bar.fill[2] - bar.fill[0], 128 * sx * 0.5f, 1e-2f) << "500 of 1000";
}

const BarCase kBars[] = {
    {"InSight", {0, 0, 400}, {0, 0, 0}, false, true},
    {"BehindTheCamera", {0, 0, 400}, {0, 0, 800}, false, false},
    {"BehindAWall", {0, 0, 400}, {0, 0, 0}, true, false},
};
INSTANTIATE_TEST_SUITE_P(Heli, HealthBar, ::testing::ValuesIn(kBars),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Block 16 ------------------------------------------------------------------------------------------

std::vector<uint8_t> Written() {
    // Save writes at the file's start, so the position ftell reports afterwards is the number of
    // bytes written.
    std::FILE* f = std::tmpfile();
    g_HeliFinale.Save(f);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// memcpy reads the 4 bytes as a float at any offset, with no alignment requirement.
float At(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The layout is two flag bytes followed by seven floats: 2 + 7 * 4 = 30 bytes. The floats are the
// lift at 2, the position at 6, 10 and 14, the target tilt at 18, the tilt at 22 and the sway
// phase at 26.
TEST_F(HeliFinaleArena, Block16Is30BytesAtItsOffsetsAndReadsBack) {
    HeliFinale& f = g_HeliFinale;
    f.m_bFinalCut = true;
    f.m_bFinalTeleport = false;
    f.m_fLift = 12.5f;
    f.m_vPos = {1, 2, 3};
    f.m_fTargetTilt = 0.25f;
    f.m_fTilt = 0.125f;
    f.m_fSwayPhase = 1.5f;
    const std::vector<uint8_t> b = Written();
    ASSERT_EQ(b.size(), HeliFinale::SAVE_BYTES);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(At(b, 2), 12.5f);
    EXPECT_EQ(At(b, 6), 1.0f);
    EXPECT_EQ(At(b, 10), 2.0f);
    EXPECT_EQ(At(b, 14), 3.0f);
    EXPECT_EQ(At(b, 18), 0.25f);
    EXPECT_EQ(At(b, 22), 0.125f);
    EXPECT_EQ(At(b, 26), 1.5f);

    f.m_bFinalCut = false;
    f.m_fLift = 0;
    f.m_vPos = {};
    f.m_fTargetTilt = f.m_fTilt = f.m_fSwayPhase = 0;
    // A general is set before Load so the check below can show that Load clears him.
    f.m_pGeneral = General();
    std::FILE* in = std::tmpfile();
    std::fwrite(b.data(), 1, b.size(), in);
    std::rewind(in);
    EXPECT_TRUE(f.Load(in));
    std::fclose(in);
    EXPECT_TRUE(f.m_bFinalCut);
    EXPECT_EQ(f.m_fLift, 12.5f);
    EXPECT_EQ(f.m_vPos, (math::Vec3{1, 2, 3}));
    EXPECT_EQ(f.m_fTargetTilt, 0.25f);
    EXPECT_EQ(f.m_fTilt, 0.125f);
    EXPECT_EQ(f.m_fSwayPhase, 1.5f);
    EXPECT_EQ(f.m_pGeneral, nullptr) << "found again by name";
    // A null file writes and reads nothing.
    f.Save(nullptr);
    // A null file makes Save write nothing, and Load still returns true.
    EXPECT_TRUE(f.Load(nullptr));
}

class Block16Refused : public HeliFinaleArena, public ::testing::WithParamInterface<size_t> {};

// A value that is no number is refused by the walk before the reset and by
// the reader; the finale keeps what it had.
TEST_P(Block16Refused, WhenAValueIsNoNumber) {
    // The position is set before writing so the block carries known values.
    g_HeliFinale.m_vPos = {5, 6, 7};
    std::vector<uint8_t> b = Written();
    const float nan = std::nanf("");
    // One float, at the offset given by the parameter, is replaced with NaN.
    std::memcpy(b.data() + GetParam(), &nan, 4);
    std::FILE* f = std::tmpfile();
    std::fwrite(b.data(), 1, b.size(), f);
    std::rewind(f);
    // The walk checks the block without touching the finale's state.
    savecheck::Walk walk(f);
    HeliFinale::CheckSave(walk);
    EXPECT_FALSE(walk.Sound());
    // The file is rewound so Load reads from the start after the walk.
    std::rewind(f);
    g_HeliFinale.m_vPos = {8, 9, 10};
    EXPECT_FALSE(g_HeliFinale.Load(f));
    std::fclose(f);
    // The refused Load leaves m_vPos as it was, so no field is assigned before the check.
    EXPECT_EQ(g_HeliFinale.m_vPos, (math::Vec3{8, 9, 10}));
}

// These are the offsets of the seven floats in block 16.
INSTANTIATE_TEST_SUITE_P(Heli, Block16Refused, ::testing::Values(2, 6, 10, 14, 18, 22, 26));

TEST_F(HeliFinaleArena, Block16WithAFlagThatIsNoBoolIsRefused) {
    std::vector<uint8_t> b = Written();
    // Byte 1 holds the final-teleport flag, and 7 is neither 0 nor 1.
    b[1] = 7;
    std::FILE* f = std::tmpfile();
    std::fwrite(b.data(), 1, b.size(), f);
    std::rewind(f);
    savecheck::Walk walk(f);
    HeliFinale::CheckSave(walk);
    EXPECT_FALSE(walk.Sound());
    std::fclose(f);
}

} // namespace
} // namespace heli_finale_test
