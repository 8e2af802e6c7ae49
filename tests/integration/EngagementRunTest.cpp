// The arena's lookout (tools/gen_arena.py, scripts\postacie\arena.txt) at
// work in this process: the player walks north from its approach, crosses
// its post's trigger box (the lookout is brought, out of his reach) and steps into
// its view. Within the frames its contact test gives it, it switches to its
// attack phase, turns to him and fires at the MP's cadence; each of its
// bullets that hits him costs him the damage of a character's shot and
// points the hit indicator at the lookout; its laser sight's beam runs from
// the MP's muzzle toward him. Its volley launches a rocket at the rocket
// target and fires its three timed shots at him.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/frame/MainGame.h"
#include "game/ui/Panel.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

struct Hit {
    ObjectRecord* shooter;
    const ItemDescription* weapon;
    float before, after; // the player's health around the hit's handling
};
std::vector<Hit> g_Hits;
actorhooks::Hooks g_GameHooks;

constexpr const char* kLookout = "arena_lookout_post";
constexpr float kContactReach = 640.0f;
// A character sees this far; a watcher without a shot value once saw 128.
constexpr float kSight = postac::kDefaultSightRange;
constexpr float kBlindWatch = 128.0f;
constexpr float kContactAngle = 40.0f * float(M_PI) / 180.0f;
// The MP's shot delay of 0.09 s (tools/gen_weapons.py) x 1.0 with `burst`,
// which every description has: reached on the third frame of a 30 a second
// clock.
constexpr int kShotFrames = 3;
// A character's bullet: the MP's Enemy_Hit 8 x 1.5 x 0.5 x 0.85 x its
// damage factor 1, x 1.25 at difficulty 1.
constexpr float kHitCost = 8.0f * 1.5f * 0.5f * 0.85f * 1.25f;

class EngagementRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        mucha = false;
        Difficulty = 1;
        God = false;
        g_CommandMgr.SetDefaults();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        RunFrames(225);
        // Only the lookout fights here: the cast's bot fires at whoever it sees.
        g_PostacMgr.DeleteAllCharacters();
        g_Hits.clear();
        g_GameHooks = actorhooks::Installed();
        actorhooks::Hooks hooks = g_GameHooks;
        hooks.OnBulletHit = [](const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter,
                               int32_t a, int32_t b, float damage) {
            const float before = PlayerHealth;
            g_GameHooks.OnBulletHit(weapon, hit, shooter, a, b, damage);
            if (hit && g_Player.IsPlayerObject(hit->hObject))
                g_Hits.push_back({shooter, weapon, before, PlayerHealth});
        };
        actorhooks::Install(hooks);
        os::Srand(86);
    }
    void TearDown() override {
        actorhooks::Install(g_GameHooks);
        Walk(false);
        g_Mouse.m_State = {};
        PlayerDead = 0;
        g_Player.SetHealth(PlayerMaxHealth);
        InProcessWorld::TearDown();
    }
    static void Walk(bool on) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(3, 0)] = on ? 1 : 0; // forward
    }
    static float Flat(const math::Vec3& a, const math::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    static float Yaw(const math::Vec3& v) { return std::atan2(v.x, v.z); }
    static float YawGap(float a, float b) {
        float d = std::fmod(std::fabs(a - b), 2.0f * float(M_PI));
        return d > float(M_PI) ? 2.0f * float(M_PI) - d : d;
    }
    // At the approach, looking north (the start's view), the lookout not
    // brought yet; then the walk north until it turns up and until it
    // switches. Returns the lookout in its attack phase, the player stopped.
    strpostac* WalkIntoView() {
        g_Mouse.m_State.yaw = 0;
        g_Mouse.m_State.pitch = 0;
        math::Vec3 approach;
        GetObjectPosition(g_Engine.FindObjectByName("arena_lookout_approach"), &approach);
        g_Player.TeleportTo(approach + math::Vec3{0.0f, 36.5f, 0.0f});
        RunFrames(10);
        EXPECT_EQ(g_PostacMgr.FindByName(kLookout, false), nullptr) << "nobody at the post before the box";
        Walk(true);
        strpostac* p = nullptr;
        for (int i = 0; i < 120 && !p; ++i) {
            RunFrames(1);
            p = g_PostacMgr.FindByName(kLookout, true);
        }
        if (!p) {
            ADD_FAILURE() << "the box brought no lookout\n" << Log();
            return nullptr;
        }
        EXPECT_NE(Log().find("Arena lookout at its post"), std::string::npos);
        const float brought = math::Vec3Distance(g_Camera.GetPosition(), p->vEyePosition);
        EXPECT_GT(brought, 2.0f * kBlindWatch) << "brought out of his reach";
        EXPECT_STREQ(p->szPhase, "wartuje");
        EXPECT_NEAR(Yaw(p->oBody.forward), Yaw({-0.174f, 0.0f, -0.985f}), 0.02f) << "facing south by 10 west";

        EXPECT_FALSE(p->bSeesTarget);

        // Its watching phase has no shot value, yet it sees as far as any
        // character (1000): with him within its contact's 640 and 40 degrees
        // (25 off its facing) its first looks find him, a frame or two after
        // it came, long before he is within 128 of its eyes. Then he stops.
        int switched = -1;
        float seenFrom = 0.0f;
        for (int i = 0; i < 150 && switched < 0; ++i) {
            RunFrames(1);
            if (std::string(p->szPhase) == "atak") {
                switched = i;
                seenFrom = math::Vec3Distance(g_Camera.GetPosition(), p->vEyePosition);
            }
        }
        Walk(false);
        EXPECT_GE(switched, 0) << Log();
        EXPECT_LE(switched, 2) << "it saw him at once";
        EXPECT_GT(seenFrom, 2.0f * kBlindWatch) << "seen from afar";
        EXPECT_LT(seenFrom, std::min(kSight, kContactReach));
        EXPECT_LT(YawGap(Yaw(g_Player.m_vPosition - p->vPosition), Yaw(p->oBody.forward)), kContactAngle);
        return p;
    }
};

TEST_F(EngagementRun, TheLookoutSwitchesTurnsAndFiresAtItsCadenceEachHitCostingItsDamage) {
    strpostac* p = WalkIntoView();
    ASSERT_NE(p, nullptr);
    RunFrames(6); // he comes to a stop
    const math::Vec3 standing = g_Player.m_vPosition;
    const float toPlayer = Yaw(standing - p->vPosition);
    const float offAtFirst = YawGap(Yaw(p->oBody.forward), toPlayer);
    EXPECT_LT(offAtFirst, kContactAngle);

    // Brought by a respawner, it holds its fire for its first 10 s; its
    // first shot comes on the frame they run out.
    const uint32_t shotsAtFirst = g_PostacMgr.m_dwShotsFired;
    int delayOver = -1, firstShot = -1;
    for (int frame = 0; frame < 330 && firstShot < 0; ++frame) {
        RunFrames(1);
        if (delayOver < 0 && p->fRespawnTimers[0] <= 0.0f) delayOver = frame;
        if (g_PostacMgr.m_dwShotsFired > shotsAtFirst) firstShot = frame;
    }
    EXPECT_GE(delayOver, 0);
    EXPECT_EQ(firstShot, delayOver);
    EXPECT_LT(YawGap(Yaw(p->oBody.forward), toPlayer), 0.03f)
        << "turned from " << offAtFirst << " rad off toward him";

    const uint32_t shotsBefore = g_PostacMgr.m_dwShotsFired;
    const uint32_t shownBefore = g_Panel.m_dwHitDirections;
    g_Hits.clear();
    std::vector<int> shotFrames;
    for (int frame = 0; frame < 30; ++frame) {
        const uint32_t shots = g_PostacMgr.m_dwShotsFired;
        RunFrames(1);
        ASSERT_LE(g_PostacMgr.m_dwShotsFired, shots + 1) << "one shot a frame at most";
        if (g_PostacMgr.m_dwShotsFired > shots) shotFrames.push_back(frame);
    }
    EXPECT_FALSE(PlayerDead);

    // The cadence: a shot every third frame, ten in a second.
    ASSERT_GE(shotFrames.size(), 9u) << Log();
    for (size_t i = 1; i < shotFrames.size(); ++i)
        EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], kShotFrames)
            << "between shots " << i - 1 << " and " << i;
    EXPECT_EQ(g_PostacMgr.m_dwShotsFired - shotsBefore, shotFrames.size());

    // Each hit: the lookout's MP, its damage (less what the frame gives back:
    // 4 a second at most), the indicator toward the lookout.
    ASSERT_FALSE(g_Hits.empty()) << "none of " << shotFrames.size() << " shots hit him";
    EXPECT_LE(g_Hits.size(), shotFrames.size());
    for (size_t i = 0; i < g_Hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_Hits[i].shooter, p->hObjects[0]);
        EXPECT_EQ(g_Hits[i].weapon, g_ItemMgr.FindDescription("MP"));
        const float cost = g_Hits[i].before - g_Hits[i].after;
        EXPECT_LE(cost, kHitCost + 1e-3f);
        EXPECT_GE(cost, kHitCost - 4.0f * g_Player.m_fDt - 1e-3f);
    }
    EXPECT_EQ(g_Panel.m_dwHitDirections - shownBefore, g_Hits.size());
    math::Vec3 at;
    GetObjectPosition(p->hObjects[0], &at);
    EXPECT_LT(math::Vec3Distance(g_Panel.m_vHitSource, at), 1.0f) << "the indicator points at the lookout";
}

// Where the lookout's MP muzzle stands while it aims, by hand from the
// generators: the right shoulder 20 to its right and 135 up
// (tools/gen_character.py), the arm along its facing to the hand 52 ahead,
// the "weapon" socket 8 further right, the MP's muzzle at the middle of the
// gun's front end, 15 ahead and 9.07 up (tools/gen_weapons.py: the shape,
// 46.3 from butt to muzzle and its bore 14 over the magazine's foot, made
// 30 long and stood on that foot). The arm's sway of 1.5 degrees about the
// shoulder moves it by under 2.
math::Vec3 AimingMuzzle(const math::Vec3& feet, const math::Vec3& facing) {
    const math::Vec3 f = math::Vec3Normalize(math::Vec3{facing.x, 0.0f, facing.z});
    const math::Vec3 right{f.z, 0.0f, -f.x};
    return feet + right * 28.0f + f * 67.0f + math::Vec3{0.0f, 144.07f, 0.0f};
}

// Its laser sight: a beam of the lookout's from the MP's muzzle, moved every
// frame, along the gun it aims at him (over his shoulder: the gun is held at
// the right hand's place), ending at the first thing it meets within 4000.
// The gun is drawn: the item manager leaves a character's gun to it.
TEST_F(EngagementRun, TheLookoutsLaserRunsFromItsMuzzleTowardThePlayer) {
    strpostac* p = WalkIntoView();
    ASSERT_NE(p, nullptr);
    RunFrames(30);
    ASSERT_TRUE(p->bLaserOn);
    ASSERT_LT(p->dwLaserBeam, LaserMgr::MAX_BEAMS);
    const LaserMgr::Beam& beam = g_LaserMgr.m_Beams[p->dwLaserBeam];
    ASSERT_TRUE(beam.bActive);
    EXPECT_EQ(beam.dwColor & 0xFFFFFF, 0xFF0000u) << "red";
    // Over a second of its sway: always from the muzzle, where the aiming
    // arm holds it, and along its facing (the arm's sway and the laser's
    // own, a few thousandths at most, within 3 degrees), never to the floor.
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        RunFrames(1);
        math::Vec3 muzzle;
        orientation axes;
        ASSERT_TRUE(ReadObjectSocket(p->pHeldItem->hObject, p->pHeldItem->pDescription->szShootSocketEnemy,
                                     &muzzle, &axes));
        EXPECT_LT(math::Vec3Distance(beam.vStart, muzzle), 0.5f);
        EXPECT_LT(math::Vec3Distance(beam.vStart, AimingMuzzle(p->vPosition, p->oBody.forward)), 2.5f);
        EXPECT_EQ(p->pHeldItem->hObject->bVisibleNow, 1) << "the MP drawn in its hand";
        const math::Vec3 along = beam.vEnd - beam.vStart;
        EXPECT_GT(math::Vec3Dot(math::Vec3Normalize(along), p->oBody.forward), std::cos(0.0524f));
        EXPECT_LE(math::Vec3Length(along), 4000.0f + 1e-2f);
        EXPECT_GT(math::Vec3Length(along), 400.0f) << "past him, to the far wall";
    }
    // Turned to him, it aims the beam past him: seen from above it passes
    // him by the hand's place beside the lookout's middle.
    const math::Vec3 flat =
        math::Vec3Normalize(math::Vec3{beam.vEnd.x - beam.vStart.x, 0.0f, beam.vEnd.z - beam.vStart.z});
    const math::Vec3 to = g_Player.m_vPosition - beam.vStart;
    EXPECT_NEAR(std::fabs(to.x * flat.z - to.z * flat.x), 28.0f, 6.0f) << "toward him";
    EXPECT_GT(to.x * flat.x + to.z * flat.z, 0.0f) << "he is ahead of the muzzle";

    // Moved, he is followed: the beam keeps to the muzzle as it turns.
    const math::Vec3 start = beam.vStart;
    g_Player.TeleportTo(g_Player.m_vPosition + math::Vec3{150.0f, 0.0f, 0.0f});
    RunFrames(20);
    math::Vec3 muzzle;
    orientation axes;
    ASSERT_TRUE(ReadObjectSocket(p->pHeldItem->hObject, p->pHeldItem->pDescription->szShootSocketEnemy,
                                 &muzzle, &axes));
    EXPECT_GT(math::Vec3Distance(start, muzzle), 0.5f) << "it turned after him";
    EXPECT_LT(math::Vec3Distance(beam.vStart, muzzle), 0.5f);
}

// Its volley, ordered by the world (the console's "Action" fires it): one rocket from its hand with
// the launcher's description, toward the rocket target; three timed shots at
// him within the phase's two seconds, then back at its post.
TEST_F(EngagementRun, TheLookoutsVolleyLaunchesItsRocketAndFiresItsThreeTimedShots) {
    strpostac* p = WalkIntoView();
    ASSERT_NE(p, nullptr);
    const uint32_t shotsBefore = g_PostacMgr.m_dwShotsFired;
    g_Engine.FireAction("arena_lookout_volley", 0);
    RunFrames(1);
    ASSERT_STREQ(p->szPhase, "salwa") << Log();
    const FxInstance* rocket = nullptr;
    for (int i = 1; i < FxMgr::MAX_INSTANCES && !rocket; ++i) {
        const FxInstance* fx = g_FxMgr.Instance(i);
        if (fx->bInUse && fx->bRocket && g_FxMgr.Cold(*fx).hOwner == p->hObjects[0]) rocket = fx;
    }
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(g_FxMgr.Cold(*rocket).pItemDescription, g_ItemMgr.FindDescription("rlauncher"));
    math::Vec3 target;
    GetObjectPosition(g_Engine.FindObjectByName("arena_rocket_target"), &target);
    EXPECT_GT(math::Vec3Dot(g_FxMgr.Cold(*rocket).Orientation.forward,
                            math::Vec3Normalize(target - g_FxMgr.Cold(*rocket).vStartPosition)),
              0.9999f);

    uint32_t timed = 0;
    for (int frame = 0; frame < 58 && std::string(p->szPhase) == "salwa"; ++frame) {
        RunFrames(1);
        timed = g_PostacMgr.m_dwShotsFired - shotsBefore;
    }
    EXPECT_EQ(timed, 3u) << "0.5, 1.0 and 1.5 s into the volley";
    // Back at its post after two seconds (where it sees him again at once).
    RunFrames(10);
    const std::string log = Log();
    const size_t volley = log.find("arena_lookout_post - PostacMgr.SetFaza(salwa)");
    ASSERT_NE(volley, std::string::npos) << log;
    EXPECT_NE(log.find("arena_lookout_post - PostacMgr.SetFaza(wartuje)", volley), std::string::npos);
}

} // namespace
