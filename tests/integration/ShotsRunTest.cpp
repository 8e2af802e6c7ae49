// Shots in the running arena, in this process: where the view meets the
// first pillar the MP's bullet leaves its mark and its impact effect; the
// shotgun's six bullets all hit; the hit handler's choices on the floor
// patches, a crate with a body, the player and beyond the far plane; the
// bullet mark's refusals and its limit. On the shooting range: each plate's
// surface gives its own impact and a mark, the water its splash and none,
// the range's crate is pushed, and the turret's pistol costs the player what
// his bullet-hit rules make of it. The arena's cast is taken out of these
// runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/frame/MainGame.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"

namespace shots_run_test {

namespace {

struct Hit {
    const ItemDescription* weapon;
    SegmentHit hit;
    ObjectRecord* shooter;
};
std::vector<Hit> g_Hits;
// The player's health just before and after each hit the game handled.
std::vector<std::pair<float, float>> g_Health;
actorhooks::Hooks g_GameHooks;

class ShotsRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        mucha = false;
        g_CommandMgr.SetDefaults();
        g_WeaponMgr.Reset();
        g_WeaponMgr.ClearWeaponSlots();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        RunFrames(225);
        // These runs are the weapons' and the world's: the arena's cast,
        // whose bot fires at the player whenever it sees him, leaves first,
        // or its hits would be counted with theirs.
        g_PostacMgr.DeleteAllCharacters();
        // Every hit is recorded on its way to the game's handler.
        g_Hits.clear();
        g_Health.clear();
        g_GameHooks = actorhooks::Installed();
        actorhooks::Hooks hooks = g_GameHooks;
        hooks.OnBulletHit = [](const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter,
                               int32_t a, int32_t b, float damage) {
            g_Hits.push_back({weapon, *hit, shooter});
            const float before = PlayerHealth;
            g_GameHooks.OnBulletHit(weapon, hit, shooter, a, b, damage);
            g_Health.emplace_back(before, PlayerHealth);
        };
        actorhooks::Install(hooks);
        os::Srand(1);
    }
    void TearDown() override {
        actorhooks::Install(g_GameHooks);
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = {};
        PlayerDead = 0;
        g_Player.SetHealth(PlayerMaxHealth);
        InProcessWorld::TearDown();
    }

    // The weapon of the start kit or a given one in the hands, ready, its
    // trigger let go.
    static ItemSlot* Ready(uint32_t id) {
        CWeaponMgr& w = g_WeaponMgr;
        if (!w.m_pCarried[id]) {
            const char* names[] = {"Glock", "MP", "Shotgun", "rlauncher", "Sniper"};
            g_ItemMgr.GiveItem(names[id], 1);
        }
        w.SelectWeaponNow(int32_t(id));
        w.m_bTriggerReleased = true;
        w.m_dwWeaponState = CWeaponMgr::READY;
        return w.m_pCurrentWeapon;
    }
    static std::vector<const FxInstance*> Live(const char* name) {
        std::vector<const FxInstance*> found;
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
            const FxInstance* fx = g_FxMgr.Instance(i);
            if (fx->bInUse && strcasecmp(g_FxMgr.Cold(*fx).szName, name) == 0) found.push_back(fx);
        }
        return found;
    }
    // A real hit on the top of the named floor patch, from above.
    static SegmentHit OnPatch(const char* patch) {
        math::Vec3 p;
        GetObjectPosition(g_Engine.FindObjectByName(patch), &p);
        const math::Vec3 from(p.x + 10.0f, 60.0f, p.z + 10.0f), to(p.x + 10.0f, -10.0f, p.z + 10.0f);
        SegmentQuery q;
        q.pStart = &from;
        q.pEnd = &to;
        q.pFilter = ObjectFilter10;
        q.pFilterArgument = nullptr;
        SegmentHit hit;
        EXPECT_TRUE(g_IntersectSegment.Test(q, &hit)) << patch;
        EXPECT_EQ(hit.hObject, g_Engine.FindObjectByName(patch)) << patch;
        return hit;
    }
    // The demo weapons' impact effects by surface (tools/gen_weapons.py).
    static constexpr const char* kImpacts[] = {"hit_concrete", "hit_metal", "hit_wood",
                                               "hit_sand",     "hit_snow",  "hit_water",
                                               "hit_coal",     "hit_glass", "hit_plastic"};
    static uint32_t Material(const SegmentHit& hit) {
        const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId);
        return t ? t->desc.dwMaterial : ~0u;
    }
    // The impact effects alive, of every surface.
    static size_t Impacts() {
        size_t n = 0;
        for (const char* name : kImpacts)
            n += Live(name).size();
        return n;
    }
    static math::Vec3 ObjectAt(const char* name) {
        math::Vec3 p;
        ObjectRecord* h = g_Engine.FindObjectByName(name);
        EXPECT_NE(h, nullptr) << name;
        if (h) GetObjectPosition(h, &p);
        return p;
    }
    // Standing at (x, z), at rest, looking along the yaw (0 is +z, a
    // quarter turn +x) and the pitch (down when above 0).
    static void PutAt(float x, float z, double yaw = 0, double pitch = 0) {
        g_Mouse.m_State.yaw = yaw;
        g_Mouse.m_State.pitch = pitch;
        g_Player.TeleportTo(math::Vec3(x, kFeet + 0.5f, z));
        RunFrames(10);
    }
    static void Hold(int32_t command, bool down = true) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(uint32_t(command), 0)] = down ? 1 : 0;
    }
    static constexpr float kFeet = 36.0f; // the standing body's feet below his position
    static constexpr int32_t CMD_FORWARD = 3;
};

// Straight ahead from the start the first shot of the MP's burst goes
// exactly along the view: it meets the first pillar's near face on the
// camera's ray; the mark lies 0.3 out along the face's normal (give or take
// 0.1 an axis), facing out of the face, and the impact of the pillar's
// surface starts 8 out.
TEST_F(ShotsRun, TheMpsFirstBulletMarksThePillarWhereTheViewMeetsIt) {
    ItemSlot* mp = Ready(1);
    ASSERT_NE(mp, nullptr);
    const uint32_t magazine = mp->dwMagazine;
    const math::Vec3 eye = g_Camera.GetPosition(), forward = g_Camera.Orientation().forward;
    g_WeaponMgr.Fire();
    EXPECT_EQ(mp->dwMagazine, magazine - 1);
    ASSERT_EQ(g_Hits.size(), 1u);
    const SegmentHit& hit = g_Hits[0].hit;
    EXPECT_EQ(hit.hObject, g_Engine.FindObjectByName("arena_pillar_a"));
    EXPECT_EQ(g_Hits[0].shooter, g_Player.m_hObject);
    const math::Vec3 along = hit.vPoint - eye;
    const float t = math::Vec3Dot(along, forward);
    EXPECT_LT(math::Vec3Length(along - forward * t), 0.05f) << "on the view's ray";
    EXPECT_NEAR(hit.vNormal.z, -1.0f, 1e-3f);

    const std::vector<const FxInstance*> marks = Live("slad_kuli");
    ASSERT_EQ(marks.size(), 1u);
    const math::Vec3 lifted = hit.vPoint + hit.vNormal * 0.3f;
    EXPECT_NEAR(marks[0]->vPosition.x, lifted.x, 0.1f);
    EXPECT_NEAR(marks[0]->vPosition.y, lifted.y, 0.1f);
    EXPECT_NEAR(marks[0]->vPosition.z, lifted.z, 0.1f);
    EXPECT_NEAR(g_FxMgr.Cold(*marks[0]).Orientation.forward.z, -1.0f, 1e-3f);
    EXPECT_NE(marks[0]->dwTextureId, 0u) << "spr_slad_kuli.tga";
    EXPECT_NEAR(marks[0]->fLifeTotal, 22.0f, 1e-4f);

    const std::vector<const FxInstance*> impacts = Live(kImpacts[Material(hit)]);
    ASSERT_EQ(impacts.size(), 1u);
    const math::Vec3 out = hit.vPoint + hit.vNormal * 8.0f;
    EXPECT_LT(math::Vec3Distance(g_FxMgr.Cold(*impacts[0]).vStartPosition, out), 0.01f);
}

// The shotgun fires six bullets with one round: six hits, six marks.
TEST_F(ShotsRun, TheShotgunsSixBulletsAllHitAndMark) {
    ItemSlot* shotgun = Ready(2);
    ASSERT_NE(shotgun, nullptr);
    ASSERT_TRUE(shotgun->bShotgun);
    const uint32_t magazine = shotgun->dwMagazine;
    g_WeaponMgr.Fire();
    EXPECT_EQ(shotgun->dwMagazine, magazine - 1);
    EXPECT_EQ(g_Hits.size(), 6u);
    EXPECT_EQ(Live("slad_kuli").size(), 6u);
}

// Another shooter's bullet: from its muzzle along its orientation, past the
// shooter itself, to the player standing in the way; the player takes it
// as his own (health) and the world shows nothing of it.
TEST_F(ShotsRun, AnotherShootersBulletHurtsThePlayerAndLeavesNoWorldReaction) {
    ObjectRecord* shooter = g_Engine.FindObjectByName("arena_pillar_a");
    const math::Vec3 target = g_Player.m_vPosition;
    const math::Vec3 muzzle(target.x, target.y, target.z + 300.0f);
    orientation o;
    o.SetDirection(math::Vec3(0, 0, -1));
    const float health = PlayerHealth;
    g_Player.m_fTimeSinceWorldStart = 100.0f;
    g_WeaponMgr.FireBullet(g_ItemMgr.FindDescription("Glock"), muzzle, o, shooter, 0, 1.0f);
    ASSERT_EQ(g_Hits.size(), 1u);
    EXPECT_TRUE(g_Player.IsPlayerObject(g_Hits[0].hit.hObject));
    EXPECT_LT(PlayerHealth, health);
    EXPECT_TRUE(Live("slad_kuli").empty());
    EXPECT_TRUE(Live("hit_concrete").empty());
}

// The impact effect follows the hit texture's surface; an empty list gives
// way to the concrete one; beyond the far plane the crate's body is still
// pushed but nothing is shown.
TEST_F(ShotsRun, TheImpactFollowsTheSurfaceAndEmptyListsFallBackToConcrete) {
    ItemDescription glock = *g_ItemMgr.FindDescription("Glock");
    struct Case {
        const char* patch;
        uint32_t material;
        const char* effect;
    };
    for (const Case& c :
         {Case{"arena_patch_concrete", 0, "hit_concrete"}, Case{"arena_patch_metal_plates", 1, "hit_metal"},
          Case{"arena_patch_wood_planks", 2, "hit_wood"}, Case{"arena_patch_dirt", 3, "hit_sand"},
          Case{"arena_patch_glass", 7, "hit_glass"}}) {
        SCOPED_TRACE(c.patch);
        g_FxMgr.KillAll();
        const SegmentHit hit = OnPatch(c.patch);
        ASSERT_EQ(Material(hit), c.material);
        g_MainGame.OnBulletHit(&glock, &hit, g_Player.m_hObject, 0, 0, 1.0f);
        EXPECT_EQ(Live(c.effect).size(), 1u);
        EXPECT_EQ(Live("slad_kuli").size(), 1u) << "a floor mark";
        if (!Live("slad_kuli").empty()) {
            EXPECT_TRUE(Live("slad_kuli")[0]->bFlatRotation) << "lies flat";
        }
    }
    g_FxMgr.KillAll();
    glock.HitFx[ItemDescription::GLASS].dwCount = 0;
    glock.HitFx[ItemDescription::GLASS].pFx[0] = nullptr;
    const SegmentHit glass = OnPatch("arena_patch_glass");
    g_MainGame.OnBulletHit(&glock, &glass, g_Player.m_hObject, 0, 0, 1.0f);
    EXPECT_EQ(Live("hit_glass").size(), 0u);
    EXPECT_EQ(Live("hit_concrete").size(), 1u);
}

// A crate with a body that reacts to bullets is pushed away from the
// shooter, also beyond the far plane, where no effect and no mark show.
TEST_F(ShotsRun, ACratesBodyIsPushedAwayFromTheShooterEvenBeyondTheFarPlane) {
    for (bool far : {false, true}) {
        SCOPED_TRACE(far ? "beyond the far plane" : "near");
        g_FxMgr.KillAll();
        AddObjectParams p;
        p.dwType = OT_MESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "prefabs\\special\\rigidbody_box.x");
        ObjectRecord* crate = g_Engine.AddObject(p);
        ASSERT_NE(crate, nullptr);
        const math::Vec3 at(150.0f, 24.0f, -450.0f);
        SetObjectScale(crate, {48, 48, 48});
        SetObjectPosition(crate, at);
        RigidBodyPhysicsParams params;
        params.Reset();
        params.iShape = 1;
        params.fMass = 8.0f;
        SetObjectRigidBodyPhysicsParams(crate, params);
        RigidBodySlot* slot = g_RigidBodySimulation.AddBody(crate);
        ASSERT_NE(slot, nullptr);
        crate->dwRigidBody = g_RigidBodySimulation.RefOf(slot);
        RunFrames(40); // settled on the floor
        math::Vec3 before;
        GetObjectPosition(crate, &before);

        SegmentHit hit;
        hit.bHit = 1;
        hit.hObject = crate;
        hit.vPoint = before + math::Vec3(24.0f, 0.0f, 0.0f);
        hit.vNormal = {1, 0, 0};
        const float farZ = g_Camera.GetFarZ();
        if (far) g_Camera.SetFarZ(1.0f);
        ObjectRecord* shooter = g_Engine.FindObjectByName("arena_pillar_b");
        g_MainGame.OnBulletHit(g_ItemMgr.FindDescription("MP"), &hit, shooter, 0, 0, 1.0f);
        g_Camera.SetFarZ(farZ);
        EXPECT_EQ(Live("hit_concrete").size(), far ? 0u : 1u);
        EXPECT_TRUE(Live("slad_kuli").empty()) << "never on a body";
        RunFrames(10);
        math::Vec3 after;
        GetObjectPosition(crate, &after);
        EXPECT_LT(after.x, before.x - 1.0f) << "pushed toward -x, away from the pillar east of it";
        g_Engine.DeleteObject(crate);
        RunFrames(1);
    }
}

// The mark's refusals, each on a real hit on the concrete patch with one
// thing changed; the last case takes it.
struct MarkCase {
    const char* name;
    void (*set)(ObjectRecord*, SegmentHit*);
    bool marked;
};

const MarkCase kMarkCases[] = {
    {"NoObject", [](ObjectRecord*, SegmentHit* h) { h->hObject = nullptr; }, false},
    {"ToBeDeleted", [](ObjectRecord* o, SegmentHit*) { o->bToDelete = 1; }, false},
    {"NotInUse", [](ObjectRecord* o, SegmentHit*) { o->bUsed = 0; }, false},
    {"HasABody", [](ObjectRecord* o, SegmentHit*) { o->dwRigidBody = 1; }, false},
    {"HasASound", [](ObjectRecord* o, SegmentHit*) { o->pSound = reinterpret_cast<ObjectSound*>(o); }, false},
    {"ActionRunning", [](ObjectRecord* o, SegmentHit*) { o->bActionRunning = 1; }, false},
    {"OnAPath", [](ObjectRecord* o, SegmentHit*) { o->Bezier.bActive = 1; }, false},
    {"MovingAlongAPath", [](ObjectRecord* o, SegmentHit*) { o->BezierState.bMoving = 1; }, false},
    {"DeadOrHidden", [](ObjectRecord* o, SegmentHit*) { o->dwFlags |= 0x2000; }, false},
    {"Plain", [](ObjectRecord*, SegmentHit*) {}, true},
};

class MarkRefusals : public ShotsRun, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkRefusals, LeaveNoMark) {
    g_FxMgr.KillAll();
    SegmentHit hit = OnPatch("arena_patch_concrete");
    ObjectRecord* o = hit.hObject;
    ASSERT_NE(o, nullptr);
    ObjectRecord saved = *o;
    GetParam().set(o, &hit);
    g_WeaponMgr.AddBulletMarkAtHit(g_ItemMgr.FindDescription("MP"), &hit);
    const size_t marks = Live("slad_kuli").size();
    o->bToDelete = saved.bToDelete;
    o->bUsed = saved.bUsed;
    o->dwRigidBody = saved.dwRigidBody;
    o->pSound = saved.pSound;
    o->bActionRunning = saved.bActionRunning;
    o->Bezier.bActive = saved.Bezier.bActive;
    o->BezierState.bMoving = saved.BezierState.bMoving;
    o->dwFlags = saved.dwFlags;
    EXPECT_EQ(marks, GetParam().marked ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Shots, MarkRefusals, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Water takes no mark; forty marks live at once and the rest are dropped;
// each sits within 0.1 of 0.3 over the hit on every axis.
TEST_F(ShotsRun, WaterTakesNoMarkAndTheFortyFirstIsDropped) {
    g_FxMgr.KillAll();
    const SegmentHit hit = OnPatch("arena_patch_concrete");
    strtexture* t = const_cast<strtexture*>(g_Renderer.GetTexture(hit.dwTextureId));
    ASSERT_NE(t, nullptr);
    const uint32_t material = t->desc.dwMaterial;
    t->desc.dwMaterial = MATERIAL_WATER;
    g_WeaponMgr.AddBulletMarkAtHit(nullptr, &hit);
    t->desc.dwMaterial = material;
    EXPECT_TRUE(Live("slad_kuli").empty());

    for (int i = 0; i < 45; ++i)
        g_WeaponMgr.AddBulletMarkAtHit(nullptr, &hit);
    const std::vector<const FxInstance*> marks = Live("slad_kuli");
    EXPECT_EQ(marks.size(), 40u);
    const math::Vec3 lifted = hit.vPoint + hit.vNormal * 0.3f;
    float spread = 0;
    for (const FxInstance* m : marks) {
        const math::Vec3 d = m->vPosition - lifted;
        for (float v : {d.x, d.y, d.z}) {
            EXPECT_LE(std::fabs(v), 0.1f);
            spread = std::max(spread, std::fabs(v));
        }
    }
    EXPECT_GT(spread, 0.08f) << "the jitter is used";
    // One ends: one more may be made.
    g_FxMgr.KillFx(marks[0]->dwIndex);
    g_WeaponMgr.AddBulletMarkAtHit(nullptr, &hit);
    EXPECT_EQ(Live("slad_kuli").size(), 40u);
}

// ---- The shooting range ----------------------------------------------------------------

// The range's plates and wall face south (-z), their fronts at z = -200
// (tools/gen_arena.py). Standing 70 before each, looking north at rest, the
// MP's first shot meets the front at eye height: the hit texture's surface
// is the plate's, its impact (and no other) starts 8 out, and the mark lies
// 0.3 out facing south.
struct RangeCase {
    const char* object;
    uint32_t material;
    const char* effect;
};

const RangeCase kRangeCases[] = {
    {"arena_range_wall", 0, "hit_concrete"},      {"arena_range_metal_plates", 1, "hit_metal"},
    {"arena_range_wood_planks", 2, "hit_wood"},   {"arena_range_sand", 3, "hit_sand"},
    {"arena_range_window_glass", 7, "hit_glass"},
};

class RangeShots : public ShotsRun, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeShots, GiveTheSurfacesImpactAndAMark) {
    const RangeCase& c = GetParam();
    const math::Vec3 plate = ObjectAt(c.object);
    PutAt(plate.x, plate.z - 70.0f);
    g_FxMgr.KillAll();
    ASSERT_NE(Ready(1), nullptr);
    g_WeaponMgr.Fire();
    ASSERT_EQ(g_Hits.size(), 1u);
    const SegmentHit& hit = g_Hits[0].hit;
    EXPECT_EQ(hit.hObject, g_Engine.FindObjectByName(c.object));
    EXPECT_NEAR(hit.vPoint.z, -200.0f, 0.01f);
    EXPECT_NEAR(hit.vPoint.x, plate.x, 0.01f) << "straight ahead";
    EXPECT_NEAR(hit.vNormal.z, -1.0f, 1e-3f);
    EXPECT_EQ(Material(hit), c.material);

    const std::vector<const FxInstance*> impacts = Live(c.effect);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(Impacts(), 1u) << "no other surface's";
    EXPECT_LT(math::Vec3Distance(g_FxMgr.Cold(*impacts[0]).vStartPosition, hit.vPoint + hit.vNormal * 8.0f),
              0.01f);
    const std::vector<const FxInstance*> marks = Live("slad_kuli");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_LT(math::Vec3Distance(marks[0]->vPosition, hit.vPoint + hit.vNormal * 0.3f), 0.18f);
    EXPECT_NEAR(g_FxMgr.Cold(*marks[0]).Orientation.forward.z, -1.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Shots, RangeShots, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.object + 12); });

// The pool: from its east side, looking down at its middle, the bullet meets
// the water, which splashes and takes no mark.
TEST_F(ShotsRun, TheRangesWaterSplashesAndTakesNoMark) {
    const math::Vec3 pool = ObjectAt("arena_range_pool");
    PutAt(pool.x + 140.0f, pool.z, -M_PI / 2);
    const math::Vec3 eye = g_Camera.GetPosition();
    g_Mouse.m_State.pitch = std::atan2(eye.y - pool.y, eye.x - pool.x);
    RunFrames(2);
    g_FxMgr.KillAll();
    ASSERT_NE(Ready(1), nullptr);
    g_WeaponMgr.Fire();
    ASSERT_EQ(g_Hits.size(), 1u);
    const SegmentHit& hit = g_Hits[0].hit;
    EXPECT_EQ(hit.hObject, g_Engine.FindObjectByName("arena_range_pool"));
    EXPECT_NEAR(hit.vPoint.y, pool.y, 0.01f);
    EXPECT_NEAR(hit.vPoint.x, pool.x, 4.0f);
    EXPECT_EQ(Material(hit), uint32_t(MATERIAL_WATER));
    EXPECT_EQ(Live("hit_water").size(), 1u);
    EXPECT_EQ(Impacts(), 1u);
    EXPECT_TRUE(Live("slad_kuli").empty());
}

// The range's crate, shot by the player from its east side, is pushed west,
// away from him, and leaves no mark (it has a body).
TEST_F(ShotsRun, TheRangesCrateIsPushedAwayFromThePlayer) {
    ObjectRecord* crate = g_Engine.FindObjectByName("arena_range_crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->dwRigidBody, 0u);
    math::Vec3 before;
    GetObjectPosition(crate, &before);
    PutAt(before.x + 150.0f, before.z, -M_PI / 2);
    const math::Vec3 eye = g_Camera.GetPosition();
    g_Mouse.m_State.pitch = std::atan2(eye.y - before.y, eye.x - before.x);
    RunFrames(2);
    g_FxMgr.KillAll();
    ASSERT_NE(Ready(1), nullptr);
    g_WeaponMgr.Fire();
    ASSERT_EQ(g_Hits.size(), 1u);
    EXPECT_EQ(g_Hits[0].hit.hObject, crate);
    EXPECT_TRUE(Live("slad_kuli").empty());
    RunFrames(15);
    math::Vec3 after;
    GetObjectPosition(crate, &after);
    EXPECT_LT(after.x, before.x - 1.0f) << "pushed west";
}

// Walking west onto the turret's floor plate sets it off: its three pistol
// bullets come down from the mast's head onto him. Each costs the pistol's
// "Enemy_Hit" 8 x 1.5 x 0.5 x 0.85 x the factor 1, times 1.25 at difficulty
// 1: 6.375, less what the hit's own frame regenerates (4 a second at most
// while he stands or walks). The world shows nothing of them.
TEST_F(ShotsRun, TheTurretsPistolCostsThePlayerItsBulletDamage) {
    support::Restore<int32_t> difficulty(Difficulty);
    Difficulty = 1;
    ObjectRecord* turret = g_Engine.FindObjectByName("arena_range_turret");
    ASSERT_NE(turret, nullptr);
    const math::Vec3 mast = ObjectAt("arena_range_turret");
    PutAt(mast.x + 150.0f, mast.z, -M_PI / 2);
    // Past the first seconds of the world, which take no damage (his clock
    // runs from the loading screen's end, at level frame 201).
    for (int i = 0; i < 400 && g_Player.m_fTimeSinceWorldStart <= 5.0f; ++i)
        RunFrames(1);
    ASSERT_FALSE(turret->bShooting);
    g_FxMgr.KillAll();
    Hold(CMD_FORWARD);
    for (int i = 0; i < 60 && !turret->bShooting; ++i)
        RunFrames(1);
    Hold(CMD_FORWARD, false);
    ASSERT_TRUE(turret->bShooting) << "the plate set it off";
    EXPECT_NE(Log().find("Arena turret fires"), std::string::npos);
    for (int i = 0; i < 60 && turret->bShooting; ++i)
        RunFrames(1);
    EXPECT_FALSE(turret->bShooting) << "three shots, then it stops";

    ASSERT_EQ(g_Hits.size(), 3u);
    const float damage = 8.0f * 1.5f * 0.5f * 0.85f * 1.25f;
    for (size_t i = 0; i < g_Hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_Hits[i].shooter, turret);
        EXPECT_EQ(g_Hits[i].weapon, g_ItemMgr.FindDescription("Glock"));
        EXPECT_TRUE(g_Player.IsPlayerObject(g_Hits[i].hit.hObject));
        const float cost = g_Health[i].first - g_Health[i].second;
        EXPECT_LE(cost, damage + 1e-3f);
        EXPECT_GE(cost, damage - 4.0f * g_Player.m_fDt - 1e-3f);
    }
    EXPECT_LT(PlayerHealth, PlayerMaxHealth - 2.0f * damage);
    EXPECT_TRUE(Live("slad_kuli").empty());
    EXPECT_EQ(Impacts(), 0u);
}

} // namespace

} // namespace shots_run_test
