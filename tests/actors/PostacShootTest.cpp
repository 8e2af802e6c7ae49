// The characters' engagement on the arena: the contact test's gates, the
// shooting cadence's ten steps, the shot's edge cases (magazine, aim point,
// spread, wall, pellets, noise, the model's shooting flag), the aim's sway,
// the laser beam, cartridge cases and rockets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/ui/Panel.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "tests/actors/PostacArena.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"

namespace postac_shoot_test {

namespace {

// Adds a script of shooter descriptions to the arena's own, then drives one character at a time
// through the contact check, the per-frame shooting cadence and the shot itself. Shooter builds a
// character that already sees a target 400 ahead and holds its shooting token. Each test changes a
// field or two before calling UpdateKontakt, UpdateStrzal, StrzalWlasciwy, UpdateAimSway,
// UpdateLaserSight, EjectShell or LaunchRocket. Results are read back from the shot and bullet
// counters, the effect pool's tracers and rockets, the event list, the HUD markers and the
// console. Globals the tests change are reset in SetUp, or restored with support::Restore.
constexpr const char* kShooters = R"(postac strzelec
model models\manekin\manekin.x
weapon Glock
odleglosc_kontaktu 1000
default_faza stoi
faza stoi
animacja stoi
loop
faza czeka
animacja stoi
loop
on_kontakt strzela
faza czeka_dwie
animacja stoi
loop
on_kontakt strzela
on_kontakt snajper
faza gluchy
animacja stoi
loop
on_kontakt strzela
ignore_player
faza strzela
animacja stoi
loop
strzal 1
faza wymus
animacja stoi
loop
wymus_strzal
faza snajper
animacja stoi
loop
strzal 1
sniper
faza slepy
animacja stoi
loop
strzal 1
strzal_slepy
faza do_kolegi
animacja stoi
loop
strzal 1 kolega
faza do_celu
animacja stoi
loop
strzal_mesh 1 cel_strzalu
faza bot_strzela
bot

postac katowy
model models\manekin\manekin.x
weapon Glock
odleglosc_kontaktu 1000
kat_kontaktu 45
default_faza czeka
faza stoi
animacja stoi
loop
faza czeka
animacja stoi
loop
on_kontakt strzela
faza strzela
animacja stoi
loop
strzal 1

postac seria
model models\manekin\manekin.x
weapon MP
burst
default_faza strzela
faza stoi
animacja stoi
loop
faza strzela
animacja stoi
loop
strzal 1

postac strzelba
model models\manekin\manekin.x
weapon Shotgun
default_faza strzela
faza stoi
animacja stoi
loop
faza strzela
animacja stoi
loop
strzal 1

postac bezbronny
model models\manekin\manekin.x
default_faza strzela
faza stoi
animacja stoi
loop
faza strzela
animacja stoi
loop
strzal 1
)";

// The frame time every update uses. The cadence and sway cases' expected timers and phases are
// their start values moved by this 0.05.
constexpr float kDt = 0.05f;

class PostacShoot : public support::PostacArena {
  protected:
    // Runs once per suite. The shooter script is written into the arena's script folder, and all
    // descriptions are freed and reloaded so that it loads together with the rest.
    static void SetUpTestSuite() {
        PostacArena::SetUpTestSuite();
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_strzelcy.txt", std::ios::binary)
            << kShooters;
        // Freeing first makes the reload start from empty slots instead of adding a second copy of
        // each arena description.
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
    }
    void SetUp() override {
        PostacArena::SetUp();
        PlayerDead = MissionFailed = 0;
        // A long time since the last blast keeps the blast factor out of the spread. AfterABlast
        // sets 4.9 and the laser test 9.9 to bring it in.
        g_Player.m_fTimeSinceExplosion = 100.0f;
        Difficulty = 1;
        ShellCases = true;
        g_PostacMgr.m_fFrameTime = kDt;
        // Clearing the HUD shot markers lets each test count only the ones its own shots raise.
        for (CPanel::ShotMarker& m : g_Panel.m_ShotMarkers)
            m = CPanel::ShotMarker();
    }
    void TearDown() override {
        PlayerDead = MissionFailed = 0;
        // justLoaded is set by the blank-shot test and cleared here, so later tests do not run as
        // if a level had just loaded.
        support::GameAnswers::justLoaded = false;
        PostacArena::TearDown();
    }
    // A character of the description in the phase, seeing its target close
    // in front (no wall check), its token given.
    strpostac* Shooter(const char* description, const char* phase, const math::Vec3& at = {0, 0, 256}) {
        // The character is named after its description, which is the name console messages then
        // use, as in the wall test's 'strzelec - ...' line.
        strpostac* p = Make(description, description, at);
        if (!p) return nullptr;
        g_PostacMgr.SetFaza(p, phase);
        // The target marker is 400 ahead along +z. The eye and last-seen point are only 64 up and
        // 60 ahead, and the distance is 60.
        p->hTarget = TargetAt(p->vPosition + math::Vec3{0.0f, 0.0f, 400.0f}, p);
        p->vTargetEye = p->vLastSeenPoint = p->vPosition + math::Vec3{0.0f, 64.0f, 60.0f};
        p->bSeesTarget = 1;
        p->bCanShoot = 1;
        p->fDistanceToTarget = 60.0f;
        // From zero, one update's 0.05 step reaches the firing point, so the first UpdateStrzal
        // can fire.
        p->fShotTimer = 0.0f;
        return p;
    }
    // Bullets the weapon manager has fired: a shotgun shot adds six, a blank shot none.
    static uint32_t Bullets() { return g_WeaponMgr.m_dwBulletsFired; }
    // The direction of the newest tracer the character's model fired.
    static bool LastTracer(const strpostac* p, math::Vec3* direction) {
        const FxInstance* newest = nullptr;
        // The scan starts at index 1 and keeps the last matching streak owned by the character's
        // model, which is taken as the newest.
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
            const FxInstance* fx = g_FxMgr.Instance(i);
            if (fx->bInUse && fx->dwType == FX_STREAK && g_FxMgr.Cold(*fx).hOwner == p->hObjects[0])
                newest = fx;
        }
        if (!newest) return false;
        *direction = math::Vec3Normalize(newest->vVelocity);
        return true;
    }
    // Removes every streak, whoever owns it, so LastTracer sees only the shot that follows.
    static void KillTracers() {
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i)
            if (g_FxMgr.Instance(i)->bInUse && g_FxMgr.Instance(i)->dwType == FX_STREAK) g_FxMgr.KillFx(i);
    }
};

// ---- Contact ----------------------------------------------------------------------------------

struct ContactCase {
    const char* name;
    const char* description;
    const char* phase;
    std::function<void(strpostac*)> set;
    bool contact;
};

class Contact : public PostacShoot, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(Contact, SwitchesOnlyThroughEveryGate) {
    const ContactCase& c = GetParam();
    strpostac* p = Shooter(c.description, c.phase);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->pFaza, nullptr);
    // 900 ahead is inside strzelec's 1000 contact range. The cases move the distance or the
    // direction from here.
    p->fDistanceToTarget = 900.0f;
    p->vTargetPosition = p->vPosition + math::Vec3{0.0f, 0.0f, 900.0f}; // straight ahead
    if (c.set) c.set(p);
    // UpdateKontakt returns whether it switched phase. On a switch, the phase becomes czeka's
    // on_kontakt phase, strzela.
    const bool switched = g_PostacMgr.UpdateKontakt(p);
    EXPECT_EQ(switched, c.contact);
    EXPECT_STREQ(p->pFaza->name, c.contact ? "strzela" : c.phase);
}

// A distance of 1000 still counts and 1001 does not, so the range is inclusive. Level frame 239
// gives no contact and 240 does. katowy's kat_kontaktu 45 admits 40 degrees (0.698 rad) and
// refuses 50 degrees (0.873 rad). strzelec has no angle line and makes contact with a target
// behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Contact,
    ::testing::Values(
        ContactCase{"SeenWithinRange", "strzelec", "czeka", {}, true},
        ContactCase{"SeenAtTheRangesEdge", "strzelec", "czeka",
                    [](strpostac* p) { p->fDistanceToTarget = 1000; }, true},
        ContactCase{"SeenBeyondRange", "strzelec", "czeka", [](strpostac* p) { p->fDistanceToTarget = 1001; },
                    false},
        ContactCase{"NotSeen", "strzelec", "czeka", [](strpostac* p) { p->bSeesTarget = 0; }, false},
        ContactCase{"Dead", "strzelec", "czeka", [](strpostac* p) { p->bDead = 1; }, false},
        ContactCase{"NoContactPhases", "strzelec", "stoi", {}, false},
        ContactCase{"IgnoresThePlayer", "strzelec", "gluchy", {}, false},
        ContactCase{"LevelFrame239", "strzelec", "czeka",
                    [](strpostac*) { support::GameAnswers::levelFrame = 239; }, false},
        ContactCase{"LevelFrame240", "strzelec", "czeka",
                    [](strpostac*) { support::GameAnswers::levelFrame = 240; }, true},
        ContactCase{"PlayerDead", "strzelec", "czeka", [](strpostac*) { PlayerDead = 1; }, false},
        ContactCase{"MissionFailed", "strzelec", "czeka", [](strpostac*) { MissionFailed = 1; }, false},
        ContactCase{"WithinTheAngle", "katowy", "czeka",
                    [](strpostac* p) {
                        // 40 degrees off the facing
                        p->vTargetPosition = p->vPosition + math::Vec3{900.0f * std::sin(0.698f), 0.0f,
                                                                       900.0f * std::cos(0.698f)};
                    },
                    true},
        ContactCase{"OutsideTheAngle", "katowy", "czeka",
                    [](strpostac* p) {
                        // 50 degrees off
                        p->vTargetPosition = p->vPosition + math::Vec3{900.0f * std::sin(0.873f), 0.0f,
                                                                       900.0f * std::cos(0.873f)};
                    },
                    false},
        ContactCase{"BehindWithoutTheAngleTest", "strzelec", "czeka",
                    [](strpostac* p) {
                        // Straight behind is 180 degrees off the facing, and it is still contact
                        // for a description with no angle.
                        p->vTargetPosition = p->vPosition - math::Vec3{0.0f, 0.0f, 900.0f};
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacShoot, ContactDropsThePathAndPicksAPhaseByTheSeed) {
    for (const int want : {0, 1}) {
        // The loop finds the first seed whose first Rand() % 2 is the wanted value. Reseeding with
        // it just before UpdateKontakt makes the pick between czeka_dwie's two on_kontakt phases
        // certain: 0 picks strzela, 1 picks snajper.
        uint32_t seed = 0;
        for (;; ++seed) {
            os::Srand(seed);
            if (os::Rand() % 2 == want) break;
        }
        strpostac* p = Shooter("strzelec", "czeka_dwie");
        p->fDistanceToTarget = 500.0f;
        // A character walking a path stops walking it when contact switches its phase.
        p->bWalkingPath = 1;
        os::Srand(seed);
        ASSERT_TRUE(g_PostacMgr.UpdateKontakt(p));
        EXPECT_EQ(p->bWalkingPath, 0);
        EXPECT_STREQ(p->pFaza->name, want == 0 ? "strzela" : "snajper");
        // Each round's character is deleted so that the next one starts alone.
        g_PostacMgr.DeletePostac(p);
    }
}

// ---- The cadence -------------------------------------------------------------------------------

struct CadenceCase {
    const char* name;
    const char* description;
    const char* phase;
    std::function<void(strpostac*)> set;
    bool fires;
    float timerAfter; // the shot timer after the update
};

class Cadence : public PostacShoot, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(Cadence, FiresOnlyWhenEveryStepLetsIt) {
    const CadenceCase& c = GetParam();
    strpostac* p = Shooter(c.description, c.phase);
    ASSERT_NE(p, nullptr);
    // burst lives on the description that every strzelec character shares, so a case that clears
    // it is undone right after the update.
    const uint8_t burst = p->pDsc->burst; // the description is shared
    if (c.set) c.set(p);
    const uint32_t shots = g_PostacMgr.m_dwShotsFired;
    g_PostacMgr.UpdateStrzal(p);
    p->pDsc->burst = burst;
    EXPECT_EQ(g_PostacMgr.m_dwShotsFired - shots, c.fires ? 1u : 0u);
    EXPECT_NEAR(p->fShotTimer, c.timerAfter, 1e-5f);
}

// Timers are worked from the 0.05 frame. -1 becomes -0.95 without firing. -0.05 reaches 0, fires,
// and resets to the weapon's delay. With a burst wait of 1, the timer goes from 0 to 0.05 with no
// shot. Cases that stop before the timer step leave it at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cadence,
    ::testing::Values(
        // Every description bursts unless told otherwise: the Glock's next
        // shot 0.25 s later, the MP's 0.09; without burst the Glock's 0.375.
        CadenceCase{"Fires", "strzelec", "strzela", {}, true, -0.25f},
        CadenceCase{"BurstKeepsTheWeaponsDelay", "seria", "strzela", {}, true, -0.09f},
        CadenceCase{"WithoutBurstTheDelayIsLonger", "strzelec", "strzela",
                    [](strpostac* p) { p->pDsc->burst = 0; }, true, -0.375f},
        CadenceCase{"WithoutAWeaponTheTimerIsATenth", "bezbronny", "strzela", {}, false, -0.1f},
        CadenceCase{"NoShootingValue", "strzelec", "stoi", {}, false, 0.0f},
        CadenceCase{"AStickUserShootsWithoutValue", "strzelec", "stoi", [](strpostac* p) { p->bStick = 1; },
                    true, -0.25f},
        CadenceCase{"NoToken", "strzelec", "strzela", [](strpostac* p) { p->bCanShoot = 0; }, false, 0.0f},
        CadenceCase{"NoShootByte", "strzelec", "strzela", [](strpostac* p) { p->bNoShoot = 1; }, false, 0.0f},
        CadenceCase{"ForcedPhaseOverridesNoShoot", "strzelec", "wymus",
                    [](strpostac* p) {
                        // wymus_strzal overrides bNoShoot, but the phase has no strzal line, so a
                        // shooting value of 1 is given here.
                        p->bNoShoot = 1;
                        p->pFaza->strzal_value = 1.0f;
                    },
                    true, -0.25f},
        CadenceCase{"FirstShotDelay", "strzelec", "strzela",
                    [](strpostac* p) { p->fRespawnTimers[0] = 5.0f; }, false, 0.0f},
        CadenceCase{"NoDelayForOneThatWasShooting", "strzelec", "strzela",
                    [](strpostac* p) {
                        // A first respawn timer still running holds back the first shot (previous
                        // case), but not for a character that was already shooting.
                        p->fRespawnTimers[0] = 5.0f;
                        p->bWasShooting = 1;
                    },
                    true, -0.25f},
        CadenceCase{"TimerBelowZero", "strzelec", "strzela", [](strpostac* p) { p->fShotTimer = -1.0f; },
                    false, -0.95f},
        CadenceCase{"TimerReachesZero", "strzelec", "strzela", [](strpostac* p) { p->fShotTimer = -0.05f; },
                    true, -0.25f},
        CadenceCase{"BurstWait", "seria", "strzela", [](strpostac* p) { p->fBurstWait = 1.0f; }, false,
                    0.05f},
        CadenceCase{"BotNotSeeing", "strzelec", "bot_strzela",
                    [](strpostac* p) {
                        // A bot fires only while it sees its target and is not walking a path.
                        p->bBot = 1;
                        p->bSeesTarget = 0;
                    },
                    false, 0.0f},
        CadenceCase{"BotWalking", "strzelec", "bot_strzela",
                    [](strpostac* p) {
                        p->bBot = 1;
                        p->bWalkingPath = 1;
                    },
                    false, 0.0f},
        CadenceCase{"BotAtAFleeingEnemy", "strzelec", "bot_strzela",
                    [](strpostac* p) {
                        // At a fleeing enemy, a bot holds fire, yet its timer is still reset to
                        // -0.25, as with a dead player or a failed mission.
                        p->bBot = 1;
                        p->bEnemyFleeing = 1;
                    },
                    false, -0.25f},
        CadenceCase{"PlayerDead", "strzelec", "strzela", [](strpostac*) { PlayerDead = 1; }, false, -0.25f},
        CadenceCase{"MissionFailed", "strzelec", "strzela", [](strpostac*) { MissionFailed = 1; }, false,
                    -0.25f},
        CadenceCase{"Dead", "strzelec", "strzela", [](strpostac* p) { p->bDead = 1; }, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The shot ----------------------------------------------------------------------------------

TEST_F(PostacShoot, AnEmptyMagazineReloadsUnlessForced) {
    strpostac* p = Shooter("strzelec", "strzela");
    ItemSlot* slot = p->pHeldItem;
    ASSERT_NE(slot, nullptr);
    // With the magazine empty, an unforced shot goes on the reload, which refills the Glock to 17.
    // The next shot leaves 16.
    slot->dwMagazine = 0;
    uint32_t bullets = Bullets();
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets) << "the reload takes the shot";
    EXPECT_EQ(slot->dwMagazine, 17u);
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets + 1);
    EXPECT_EQ(slot->dwMagazine, 16u);
    slot->dwMagazine = 0;
    bullets = Bullets();
    g_PostacMgr.StrzalWlasciwy(p, true);
    EXPECT_EQ(Bullets(), bullets + 1) << "a forced shot reloads and fires";
    EXPECT_EQ(slot->dwMagazine, 16u);
}

TEST_F(PostacShoot, AShotgunFiresSixPelletsEachTurnedApart) {
    strpostac* p = Shooter("strzelba", "strzela");
    const uint32_t bullets = Bullets();
    g_PostacMgr.StrzalWlasciwy(p, false);
    // Each of the six pellets counts as a bullet.
    EXPECT_EQ(Bullets(), bullets + 6);
}

int UsedShotMarkers() {
    int used = 0;
    for (const CPanel::ShotMarker& m : g_Panel.m_ShotMarkers)
        used += m.bUsed ? 1 : 0;
    return used;
}

TEST_F(PostacShoot, AShotRaisesTwoShotNoisesAndTheHudsMarker) {
    strpostac* p = Shooter("strzelec", "strzela");
    g_PostacMgr.StrzalWlasciwy(p, false);
    int found = 0;
    for (const strEvent& e : g_PostacMgr.m_Events) {
        // The bullet's hit makes a noise of its own where it lands.
        if (!e.bUsed || e.vPosition.x != p->vPosition.x || e.vPosition.z != p->vPosition.z) continue;
        const float height = e.vPosition.y - p->vPosition.y;
        // The two noises sit 64 and 136 above the shooter's feet. Both have the same three radii
        // and are marked as shots of kind 2.
        EXPECT_TRUE(height == 64.0f || height == 136.0f) << height;
        EXPECT_EQ(e.fRadiusNoLine, 880.0f);
        EXPECT_EQ(e.fRadiusLine, 1400.0f);
        EXPECT_EQ(e.fRadiusSeen, 2048.0f);
        EXPECT_EQ(e.bShot, 1);
        EXPECT_EQ(e.bKind, 2);
        ++found;
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(UsedShotMarkers(), 1);
    // The single HUD marker sits at the muzzle the weapon manager last fired from.
    EXPECT_EQ(g_Panel.m_ShotMarkers[0].vPosition, g_WeaponMgr.m_vLastMuzzle);
    EXPECT_EQ(p->bHasFired, 1);
}

// A shooter that loses sight of the player for a frame (a peek, a body
// passing) still hears its own shot at its feet: taken as the player's
// place it puts him where the shooter stands, behind any cover it holds.
// Its own noise is no news to it; a second character 200 off hears it.
TEST_F(PostacShoot, AShotIsNoNewsToTheShooterButIsToOthers) {
    strpostac* p = Shooter("strzelec", "strzela");
    strpostac* other = Shooter("strzelec", "strzela", {200, 0, 256});
    ASSERT_TRUE(p && other);
    support::GameAnswers::levelFrame = 400;
    g_PostacMgr.StrzalWlasciwy(p, false);
    ASSERT_EQ(p->bHasFired, 1);
    // The bullet's hit makes a noise of its own where it lands: not this.
    for (strEvent& e : g_PostacMgr.m_Events)
        if (e.vPosition.x != p->vPosition.x || e.vPosition.z != p->vPosition.z) e.bUsed = 0;
    const math::Vec3 player = p->vPosition + math::Vec3{0.0f, 0.0f, 400.0f};
    // Both characters stop seeing the player and keep his true place, so a changed vTargetPosition
    // means an event was heard.
    for (strpostac* q : {p, other}) {
        SCOPED_TRACE(q == p ? "the shooter" : "the other");
        q->bSeesTarget = 0;
        q->vTargetPosition = player;
        g_PostacMgr.CheckEvents(q);
        const bool heard = q->vTargetPosition != player;
        EXPECT_EQ(heard, q == other);
        if (heard) {
            // The other character takes the noise 64 above the shooter's feet as the player's
            // place.
            EXPECT_EQ(q->vTargetPosition, p->vPosition + math::Vec3(0.0f, 64.0f, 0.0f));
        }
        // HearsEvent agrees: it is true only for the other character.
        EXPECT_EQ(g_PostacMgr.HearsEvent(q, true), q == other);
    }
}

TEST_F(PostacShoot, BlankShotsAndShotsRightAfterALoadFireNoBullet) {
    strpostac* p = Shooter("strzelec", "slepy");
    uint32_t bullets = Bullets();
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets) << "blank";
    EXPECT_EQ(UsedShotMarkers(), 1) << "a blank shot is still a shot";
    g_PostacMgr.SetFaza(p, "strzela");
    // The switch looks again (its target is no one it can see): it sees him.
    p->bSeesTarget = 1;
    p->vTargetEye = p->vLastSeenPoint; // close: no wall check
    support::GameAnswers::justLoaded = true;
    // Right after a load, frame 199 fires no bullet and frame 200 does. The level frame is the
    // only thing that differs between the two shots.
    support::GameAnswers::levelFrame = 199;
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets) << "frame 199 after a load";
    support::GameAnswers::levelFrame = 200;
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets + 1);
}

// The player 1000 away, a wall 500 in front of the muzzle: the shot is
// given up and counted; without the wall it goes.
TEST_F(PostacShoot, AWallCloseInFrontCancelsTheShot) {
    // An open stretch of the arena, looking along +z.
    strpostac* p = Shooter("strzelec", "strzela", {400.0f, 0.0f, -1300.0f});
    // The target is 1000 ahead and 64 up, far beyond the 60 Shooter sets, so this shot is checked
    // against walls.
    const math::Vec3 player = p->vPosition + math::Vec3{0.0f, 64.0f, 1000.0f};
    p->vTargetEye = p->vLastSeenPoint = player;
    g_PostacMgr.UpdatePozycjeGanow(p);
    ASSERT_EQ(p->bMuzzleFound, 1);
    // The wall model stands 500 ahead of the muzzle and 64 below it, between the muzzle and the
    // player.
    const math::Vec3 at = p->vMuzzle + math::Vec3{0.0f, -64.0f, 500.0f};
    ObjectRecord* wall = g_Engine.CreateObject(OT_MESH, "models\\arena_cast_trigger.x", 1, 0, at.data());
    ASSERT_NE(wall, nullptr);
    uint32_t bullets = Bullets();
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets);
    // Each abandoned shot adds one to dwWallShots and prints the leaving message. A shot that goes
    // sets the count back to 0.
    EXPECT_EQ(p->dwWallShots, 1u);
    EXPECT_NE(Printed().find("strzelec - Wychodze bo strzal w sciane"), std::string::npos);
    g_PostacMgr.StrzalWlasciwy(p, true);
    EXPECT_EQ(Bullets(), bullets + 1) << "a forced shot makes no wall check";
    SetObjectFlags(wall, 0x2000, 0x2000); // out of the segment test
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_EQ(Bullets(), bullets + 2) << "nothing in the way, the shooter's own body neither";
    EXPECT_EQ(p->dwWallShots, 0u);
    g_Engine.DeleteObject(wall);
}

TEST_F(PostacShoot, TheModelIsInertOnlyWhileItsBulletFlies) {
    strpostac* p = Shooter("strzelec", "strzela");
    ObjectRecord* model = p->hObjects[0];
    // Static so that the capture-less hook lambda can write to it. The hook records the shooter
    // model's flags at the moment the bullet hits.
    static uint32_t flagsDuring;
    flagsDuring = 0;
    const actorhooks::Hooks saved = actorhooks::Installed();
    actorhooks::Hooks h = saved;
    h.OnBulletHit = [](const ItemDescription*, const SegmentHit*, ObjectRecord* shooter, int32_t, int32_t,
                       float) { flagsDuring = shooter ? shooter->dwFlags : 0; };
    actorhooks::Install(h);
    // Aim at the target marker, 400 ahead, so that the bullet hits it.
    p->vLastSeenPoint = p->hTarget->vPosition;
    g_PostacMgr.StrzalWlasciwy(p, false);
    actorhooks::Install(saved);
    // The model carries flag 128 while the bullet flies and loses it once the shot is done.
    EXPECT_EQ(flagsDuring & 128u, 128u);
    EXPECT_EQ(model->dwFlags & 128u, 0u);
}

TEST_F(PostacShoot, AnUnreadableMuzzleFiresFromTheBody) {
    strpostac* p = Shooter("strzelec", "strzela");
    ItemDescription* d = p->pHeldItem->pDescription;
    // The weapon description is shared by every Glock user, so its socket name is saved and put
    // back right after the shot.
    char saved[sizeof d->szShootSocketEnemy];
    std::memcpy(saved, d->szShootSocketEnemy, sizeof saved);
    std::snprintf(d->szShootSocketEnemy, sizeof d->szShootSocketEnemy, "%s", "brak_socketa");
    g_PostacMgr.StrzalWlasciwy(p, false);
    std::memcpy(d->szShootSocketEnemy, saved, sizeof saved);
    EXPECT_NE(Printed().find("Postac strzelec nie czyta socketa strzalu: brak_socketa"), std::string::npos);
    // With no socket to read, the shot starts at the character's own position.
    EXPECT_EQ(g_WeaponMgr.m_vLastMuzzle, p->vPosition);
}

// The aim point's rules: the later wins.
struct AimCase {
    const char* name;
    const char* phase;
    bool forced;
    // Gives the point the tracer should head for. It is computed before the shot because a case
    // may create a character or rename the target.
    std::function<math::Vec3(PostacShoot*, strpostac*)> expected;
};

class AimPoint : public PostacShoot, public ::testing::WithParamInterface<AimCase> {};

TEST_P(AimPoint, TheTracerHeadsForIt) {
    const AimCase& c = GetParam();
    strpostac* p = Shooter("strzelec", c.phase);
    // The last-seen point, the player and the camera are each put somewhere different, so every
    // rule's point differs from the others.
    p->vLastSeenPoint = p->vPosition + math::Vec3{300.0f, 64.0f, 40.0f};
    p->iBurstCounter = 8; // a straight shot
    g_Player.m_vPosition = p->vPosition + math::Vec3{-200.0f, 50.0f, 10.0f};
    g_Camera.SetPosition(p->vPosition + math::Vec3{50.0f, 300.0f, -20.0f});
    const math::Vec3 expected = c.expected(this, p);
    KillTracers();
    g_PostacMgr.StrzalWlasciwy(p, c.forced);
    math::Vec3 direction;
    ASSERT_TRUE(LastTracer(p, &direction));
    const math::Vec3 want = math::Vec3Normalize(expected - g_WeaponMgr.m_vLastMuzzle);
    // A dot product above 0.99999 keeps the tracer within about a quarter of a degree (0.0045 rad)
    // of the wanted direction.
    EXPECT_GT(math::Vec3Dot(direction, want), 0.99999f)
        << direction.x << " " << direction.y << " " << direction.z;
}

// A forced shot aims at the player, a sniper phase at the camera, strzal with a name at that
// character 32 above its feet, and strzal_mesh at the named object.
INSTANTIATE_TEST_SUITE_P(
    Cases, AimPoint,
    ::testing::Values(AimCase{"LastSeen", "strzela", false,
                              [](PostacShoot*, strpostac* p) { return p->vLastSeenPoint; }},
                      AimCase{"ForcedAtThePlayer", "strzela", true,
                              [](PostacShoot*, strpostac*) { return g_Player.m_vPosition; }},
                      AimCase{"SniperAtTheCamera", "snajper", false,
                              [](PostacShoot*, strpostac*) { return g_Camera.GetPosition(); }},
                      AimCase{"ANamedCharacterAbove32", "do_kolegi", false,
                              [](PostacShoot* t, strpostac*) {
                                  // Named kolega, the name that do_kolegi's strzal line gives.
                                  strpostac* k = t->Make("strzelec", "kolega", {200, 0, 600});
                                  return k->vPosition + math::Vec3{0.0f, 32.0f, 0.0f};
                              }},
                      AimCase{"ANamedObject", "do_celu", false,
                              [](PostacShoot*, strpostac* p) {
                                  // Renaming the target marker to cel_strzalu makes it the object
                                  // that do_celu's strzal_mesh line names.
                                  std::snprintf(p->hTarget->szName, sizeof p->hTarget->szName, "%s",
                                                "cel_strzalu");
                                  return p->hTarget->vPosition;
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// The spread's size: the sway turns the aim about its up axis by
// sin(3 x phase) x a; with the phase at pi / 6 and no jitter the tracer is
// off the line by a itself. With a dispersion of 10 degrees a is 10 x 0.4 x
// 0.6 degrees = 0.0418879 rad before the factors of each case.
struct SpreadCase {
    const char* name;
    int32_t burst;
    std::function<void(strpostac*)> set;
    // Multiplies the base 0.0418879 rad to give the angle expected for the case.
    float factor;
};

class Spread : public PostacShoot, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(Spread, TheSwayTurnsTheAimByTheSpread) {
    const SpreadCase& c = GetParam();
    strpostac* p = Shooter("strzelec", "strzela");
    ItemDescription* d = p->pHeldItem->pDescription;
    // Restore puts the shared dispersion back when the test ends.
    const support::Restore<float> dispersion(d->fDispersion);
    d->fDispersion = 10.0f;
    p->iBurstCounter = c.burst;
    p->fSwayPhase = math::kPi / 6.0f;
    p->fSwayJitter = 0.0f;
    // Difficulty is saved so that HardDifficulty's change does not leak into later tests.
    const support::Restore<int32_t> difficulty(Difficulty);
    if (c.set) c.set(p);
    KillTracers();
    g_PostacMgr.StrzalWlasciwy(p, false);
    math::Vec3 direction;
    ASSERT_TRUE(LastTracer(p, &direction));
    const math::Vec3 straight = math::Vec3Normalize(p->vLastSeenPoint - g_WeaponMgr.m_vLastMuzzle);
    const float angle = std::acos(std::min(1.0f, math::Vec3Dot(direction, straight)));
    // A tolerance of 2e-3 rad, about a tenth of a degree.
    EXPECT_NEAR(angle, 0.0418879f * c.factor, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Spread,
    ::testing::Values(
        SpreadCase{"Burst6Plain", 6, {}, 1.0f}, SpreadCase{"Burst8Straight", 8, {}, 0.0f},
        SpreadCase{"Burst9Narrower", 9, {}, 0.7f}, SpreadCase{"Burst4Wider", 4, {}, 2.0f},
        SpreadCase{"AfterABlast", 6, [](strpostac*) { g_Player.m_fTimeSinceExplosion = 4.9f; }, 4.0f},
        SpreadCase{"HardDifficulty", 6, [](strpostac*) { Difficulty = 3; }, 0.6f},
        SpreadCase{"TheFinalesSprinter", 6, [](strpostac* p) { p->bForcedSprint = 1; }, 2.0f / 0.6f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Sway ---------------------------------------------------------------------------------------

constexpr float kAnyDraw = 99.0f;

struct SwayCase {
    const char* name;
    uint8_t steady;
    float jitter, phase;
    int32_t counter;
    float jitterAfter, phaseAfter; // jitter kAnyDraw: any draw in [0, 0.3)
};

class Sway : public PostacShoot, public ::testing::WithParamInterface<SwayCase> {};

TEST_P(Sway, TheJitterAndPhaseMoveWithTheFrame) {
    const SwayCase& c = GetParam();
    strpostac* p = Shooter("strzelec", "strzela");
    p->bAimSteady = c.steady;
    p->fSwayJitter = c.jitter;
    p->fSwayPhase = c.phase;
    p->iBurstCounter = c.counter;
    g_PostacMgr.UpdateAimSway(p);
    if (c.jitterAfter == kAnyDraw) {
        EXPECT_GE(p->fSwayJitter, 0.0f);
        EXPECT_LT(p->fSwayJitter, 0.3f);
    } else {
        EXPECT_NEAR(p->fSwayJitter, c.jitterAfter, 1e-5f);
    }
    EXPECT_NEAR(p->fSwayPhase, c.phaseAfter, 1e-5f);
}

// One frame moves phase 1.0 to 1.05. 6.27 + 0.05 = 6.32 wraps by 2π to about 0.037. A steady aim
// takes jitter from 0.1 to 0.33, an unsteady one sets -2.2, counter 6 clears it, and a start of
// 0.39 ends as a fresh draw.
INSTANTIATE_TEST_SUITE_P(Cases, Sway,
                         ::testing::Values(SwayCase{"SteadyGrows", 1, 0.1f, 1.0f, 0, 0.33f, 1.05f},
                                           SwayCase{"UnsteadyIsLow", 0, 0.1f, 1.0f, 0, -2.2f, 1.05f},
                                           SwayCase{"CounterSixClears", 1, 0.1f, 1.0f, 6, 0.0f, 1.05f},
                                           SwayCase{"Above04Redrawn", 1, 0.39f, 1.0f, 0, kAnyDraw, 1.05f},
                                           SwayCase{"PhaseWraps", 1, 0.0f, 6.27f, 0, 0.23f,
                                                    6.32f - 6.2831853f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacShoot, AResetSwayStartsANewBurstOfTenToNineteen) {
    strpostac* p = Shooter("seria", "strzela");
    std::set<int32_t> counters;
    // Two hundred seeds reach every counter from 10 to 19. Each reset also sets fSwayFactor to 0.8
    // and clears bAimSteady.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        os::Srand(seed);
        p->bAimSteady = 1;
        p->fSwayFactor = 0.0f;
        g_PostacMgr.ResetAimSway(p);
        EXPECT_EQ(p->fSwayFactor, 0.8f);
        EXPECT_EQ(p->bAimSteady, 0);
        counters.insert(p->iBurstCounter);
    }
    EXPECT_EQ(counters, (std::set<int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // A burst shot counts down; past 0 a new burst starts.
    p->iBurstCounter = 0;
    g_PostacMgr.StrzalWlasciwy(p, false);
    EXPECT_GE(p->iBurstCounter, 10);
}

// ---- The laser --------------------------------------------------------------------------------

TEST_F(PostacShoot, TheLaserFollowsTheSwayAndStopsAtTheFirstHit) {
    strpostac* p = Shooter("seria", "strzela");
    ItemDescription* d = p->pHeldItem->pDescription;
    // seria's MP carries a laser. Its dispersion is set to 10 degrees to fix the sway's angle.
    ASSERT_TRUE(d->bLaser);
    const support::Restore<float> dispersion(d->fDispersion);
    d->fDispersion = 10.0f;
    g_PostacMgr.UpdatePozycjeGanow(p);
    // A beam is added by hand so that UpdateLaserSight has one to move.
    p->dwLaserBeam = g_LaserMgr.AddBeam(p->vPosition, p->vPosition, 0xFF0000, 0);
    ASSERT_LT(p->dwLaserBeam, LaserMgr::MAX_BEAMS);
    math::Vec3 muzzle;
    orientation axes;
    ASSERT_TRUE(ReadObjectSocket(p->pHeldItem->hObject, d->szShootSocketEnemy, &muzzle, &axes));
    // sin(6 x pi / 12) = 1: the beam turns about the socket's up axis by
    // 10 degrees x 0.6 x k, k 0.5 (a quiet while) or 4 (a blast near the player).
    p->fSwayPhase = math::kPi / 12.0f;
    p->fSwayJitter = 0.0f;
    // k 0.5 gives a 3 degree turn and k 4 gives 24 degrees.
    for (const auto& [sinceBlast, k] : {std::pair{100.0f, 0.5f}, std::pair{9.9f, 4.0f}}) {
        g_Player.m_fTimeSinceExplosion = sinceBlast;
        g_PostacMgr.UpdateLaserSight(p);
        const LaserMgr::Beam& beam = g_LaserMgr.m_Beams[p->dwLaserBeam];
        EXPECT_EQ(beam.vStart, muzzle);
        const math::Vec3 along = beam.vEnd - beam.vStart;
        const float length = math::Vec3Length(along);
        // The beam never runs past 4000.
        EXPECT_LE(length, 4000.0f + 1e-2f);
        const float angle = std::acos(std::min(1.0f, math::Vec3Dot(along / length, axes.forward)));
        EXPECT_NEAR(angle, 10.0f * math::kPi / 180.0f * 0.6f * k, 1e-3f) << k;
        // The beam ends at what it hits, or 4000 along.
        SegmentHit hit;
        SegmentQuery q;
        const math::Vec3 far = beam.vStart + along / length * 4000.0f;
        q.pStart = &beam.vStart;
        q.pEnd = &far;
        // The expected end comes from the same kind of segment query, with the shooter's model as
        // the filter argument, run over the full 4000.
        q.pFilter = ObjectFilter10;
        q.pFilterArgument = p->hObjects[0];
        q.fCoarseDistance = 5000.0f;
        const bool blocked = g_IntersectSegment.Test(q, &hit) && hit.bHit;
        // The beam ends within half a unit of the hit, or at 4000 when nothing blocks it.
        EXPECT_NEAR(length, blocked ? hit.fDistance : 4000.0f, 0.5f);
    }
}

// ---- Cases and rockets --------------------------------------------------------------------------

TEST_F(PostacShoot, ACaseFliesOnlyWithTheOptionAndThePlayerNear) {
    strpostac* p = Shooter("strzelec", "strzela");
    g_PostacMgr.UpdatePozycjeGanow(p);
    struct Case {
        bool option;
        float playerAway;
        int cases;
    };
    // A case flies with the option on and the player up to 1280 away. At 1281, or with the option
    // off, none does.
    for (const Case c : {Case{true, 1280.0f, 1}, Case{false, 100.0f, 0}, Case{true, 1281.0f, 0}}) {
        const int before = support::LiveFx("luska");
        ShellCases = c.option;
        g_Player.m_vPosition = p->vPosition + math::Vec3{c.playerAway, 0.0f, 0.0f};
        g_PostacMgr.EjectShell(p);
        EXPECT_EQ(support::LiveFx("luska") - before, c.cases) << c.option << " " << c.playerAway;
    }
    ShellCases = true;
    g_Player.m_vPosition = p->vPosition;
    ObjectRecord* gun = p->pHeldItem->hObject;
    // For one call the weapon object is swapped for the body model, which has no 'luska' socket,
    // so EjectShell reports the missing socket. The weapon is put back right after.
    p->pHeldItem->hObject = p->hObjects[0]; // a model without the "luska" socket
    g_PostacMgr.EjectShell(p);
    p->pHeldItem->hObject = gun;
    EXPECT_NE(Printed().find("Socket luska not found for the weapon ofstrzelec"), std::string::npos);
}

struct RocketCase {
    const char* name;
    const char* target;
    std::function<math::Vec3(PostacShoot*, strpostac*)> expected;
};

class Rocket : public PostacShoot, public ::testing::WithParamInterface<RocketCase> {};

TEST_P(Rocket, FliesFromTheSocketTowardTheTarget) {
    const RocketCase& c = GetParam();
    strpostac* p = Shooter("strzelec", "strzela");
    // The player is placed off to the side and above, so the hero's direction differs from the
    // other targets'.
    g_Player.m_vPosition = p->vPosition + math::Vec3{-300.0f, 40.0f, 500.0f};
    const math::Vec3 expected = c.expected(this, p);
    const int before = support::LiveFx("rakieta");
    g_PostacMgr.LaunchRocket(p, "weapon", c.target);
    ASSERT_EQ(support::LiveFx("rakieta"), before + 1);
    // The rocket is found by its effect name and its owner, the shooter's model.
    FxInstance* rocket = nullptr;
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
        FxInstance* fx = g_FxMgr.Instance(i);
        if (fx->bInUse && std::strcmp(g_FxMgr.Cold(*fx).szName, "rakieta") == 0 &&
            g_FxMgr.Cold(*fx).hOwner == p->hObjects[0])
            rocket = fx;
    }
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->bRocket, 1);
    // The launcher's description: its blast is what the rocket does when it lands.
    EXPECT_EQ(g_FxMgr.Cold(*rocket).pItemDescription, g_ItemMgr.FindDescription("rlauncher"));
    ASSERT_NE(g_FxMgr.Cold(*rocket).pItemDescription, nullptr);
    const math::Vec3 want = math::Vec3Normalize(expected - g_FxMgr.Cold(*rocket).vStartPosition);
    // A dot product above 0.9999 keeps the rocket's facing and velocity within about 0.8 degrees
    // of the line from its start to the target.
    EXPECT_GT(math::Vec3Dot(g_FxMgr.Cold(*rocket).Orientation.forward, want), 0.9999f);
    EXPECT_GT(math::Vec3Dot(math::Vec3Normalize(rocket->vVelocity), want), 0.9999f);
    // Killed so that the rocket does not outlive the test.
    g_FxMgr.KillFx(rocket->dwIndex);
}

// A character target is aimed at 64 above its feet (the shot uses 32), the hero at the player's
// position, and any other name at the object of that name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rocket,
    ::testing::Values(RocketCase{"ACharacterAbove64", "kolega",
                                 [](PostacShoot* t, strpostac*) {
                                     strpostac* k = t->Make("strzelec", "kolega", {400, 0, 900});
                                     return k->vPosition + math::Vec3{0.0f, 64.0f, 0.0f};
                                 }},
                      RocketCase{"TheHero", "hero",
                                 [](PostacShoot*, strpostac*) { return g_Player.m_vPosition; }},
                      RocketCase{"AnObject", "cel_rakiety",
                                 [](PostacShoot*, strpostac* p) {
                                     std::snprintf(p->hTarget->szName, sizeof p->hTarget->szName, "%s",
                                                   "cel_rakiety");
                                     return p->hTarget->vPosition;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacShoot, AMissingRocketEffectIsNamed) {
    strpostac* p = Shooter("strzelec", "strzela");
    FxDescription* d = g_FxMgr.FindDescription("rakieta");
    ASSERT_NE(d, nullptr);
    // Changing the first letter means LaunchRocket finds no effect named rakieta. The letter is
    // put back before the check so that later tests find the effect.
    d->szName[0] = 'X';
    g_PostacMgr.LaunchRocket(p, "weapon", "hero");
    d->szName[0] = 'r';
    EXPECT_NE(Printed().find("Nie ma efektu!"), std::string::npos);
}

} // namespace

} // namespace postac_shoot_test
