// The FX manager's projectiles on the real segment test: mortar explosions by
// the ground's material and their grenade sounds, rockets (flag, sway, trail,
// impact), grenades (fixed fall, the no-damage hint), shell casings (bounce,
// rest, floor search) and blood drops (floor blood only on flat, supported
// ground). Meshes are written as .x files into the test's data directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/GameFrame.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace fs = std::filesystem;
using coltest::Subset;
using math::Vec3;

namespace {

// A horizontal square at y = 0 facing up, x and z from -half to half.
Subset Floor(float half) {
    return {{{-half, 0, -half}, {-half, 0, half}, {half, 0, half}},
            {{-half, 0, -half}, {half, 0, half}, {half, 0, -half}}};
}
// An upright quad in the plane z = 0, x from -100 to 100, y from 0 to 400.
Subset Wall() {
    return {{{-100, 0, 0}, {100, 0, 0}, {100, 400, 0}}, {{-100, 0, 0}, {100, 400, 0}, {-100, 400, 0}}};
}
// A 45-degree slope facing up and towards -x: y = x over x, z in -100..100.
Subset Slope() {
    return {{{-100, -100, -100}, {-100, -100, 100}, {100, 100, 100}},
            {{-100, -100, -100}, {100, 100, 100}, {100, 100, -100}}};
}

constexpr const char* kCement = "z_wybuch_mozdzierz_cement_caly";
constexpr const char* kSand = "z_wybuch_mozdzierz_piasek";
constexpr const char* kAir = "z_wybuch_mozdzierz_powietrze";

// The hook installed in SetUp is a captureless lambda, so it reports through these globals: how
// many hints were shown, and how many mortar effects were live when the last one was.
int g_Hints = 0;
int g_BlastsAtHint = -1;

// Builds a data directory of .afx effects, blood-drop lists and .x meshes, then sets the FX
// manager, sound manager, camera and hooks so each frame is 0.1 s. TearDown undoes these steps in
// reverse order.
class FxProjectileTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        fs::create_directories(dir_ / "afx");
        fs::create_directories(dir_ / "scripts");
        fs::create_directories(dir_ / "sounds");
        // The weapon sounds are copied from the source tree so that explosions and casings can
        // find real files, while the Silent backend keeps the tests from needing an audio device.
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data" / "sounds" / "weapons", dir_ / "sounds" / "weapons");
        g_SoundMgr.SetBackend(audio::Backend::Silent);
        ASSERT_TRUE(g_SoundMgr.Init());
        Write("models\\floor.x", {Floor(100)});
        Write("models\\wall.x", {Wall()});
        Write("models\\slope.x", {Slope()});
        Write("models\\rocket.x", {Floor(2)});
        // Every explosion name carries an explosion power, so each one
        // chooses a sound.
        for (const char* name : {kCement, kSand, kAir})
            Effect(name, "Type Spark\nExplosion_Power 1\nLife_Time 1\n");
        for (const char* name : {"rakieta_blik", "rakieta_ogien", "rakieta_dym"})
            Effect(name, "Type Spark\nLife_Time 5\n");
        Effect("krew_na_ziemi", "Type Spark\nLife_Time 60\n");
        Effect("rakieta", "Type Mesh\nFilename models\\rocket.x\nMove true\nLife_Time 10\n");
        // The Gravity 1000 here does not decide the fall;
        // AGrenadeFallsBy296WhateverItsDescriptionSays expects the same drop for any fGravity.
        Effect("granat", "Type Mesh\nFilename models\\rocket.x\nMove true\nGravity 1000\nLife_Time 10\n");
        Effect("bez_modelu", "Type Spark\nMove true\nLife_Time 0.35\n");
        Effect("kropla", "Type BloodDrop\nMove true\nLife_Time 10\n");
        Effect("luska", "Type Spark\nLife_Time 240\n");
        WriteText("scripts/BloodDrops.txt", "textures\\drop.tga\n");
        WriteText("scripts/BloodDropsOF.txt", "textures\\floor_blood.tga\n");
        g_FxMgr.Init();
        // Every worked number below assumes this frame time: a velocity of 100 moves 10 per
        // Update, and a 0.35 s life ends on the fourth frame.
        g_Engine.m_fFrameTime = 0.1f;
        g_Camera.SetPosition({0, 0, 0});
        savedFarZ_ = g_Camera.GetFarZ();
        // A far plane of 100000 keeps distant test points, such as the casing 10240 below its
        // search, inside the camera's range.
        g_Camera.SetFarZ(100000.0f);
        AddFX = DrawFX = UpdateModels = true;
        // Past the level's first 200 frames, when explosions begin.
        savedFrame_ = gameframe::Installed();
        gameframe::Hooks frame = savedFrame_;
        // The level always reports frame 201, just past the first 200 frames, so mortar and
        // grenade explosions are not held back.
        frame.LevelFrame = [] { return int32_t(201); };
        gameframe::Install(frame);
        savedHooks_ = worldhooks::Installed();
        worldhooks::Hooks hooks = savedHooks_;
        hooks.ShowNoDamageHint = [] {
            ++g_Hints;
            // Recording the live mortar effects at the moment of the hint shows whether the hint
            // came before the explosion (0) or after it.
            g_BlastsAtHint = Live(kCement) + Live(kSand) + Live(kAir);
        };
        worldhooks::Install(hooks);
        g_Hints = 0;
        g_BlastsAtHint = -1;
    }
    void TearDown() override {
        // The hooks go back first, so no later teardown step can call the test's hint counter.
        worldhooks::Install(savedHooks_);
        gameframe::Install(savedFrame_);
        g_FxMgr.Destroy();
        g_SoundMgr.Release();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
        for (const char* sub : {"afx", "scripts"})
            fs::remove_all(dir_ / sub);
        // Loading again after the afx directory is gone leaves the effect cache empty, so later
        // suites cannot pick up these definitions.
        g_FxMgr.LoadAll(); // an empty cache for the next suite
        g_Renderer.ReleaseTextures();
        g_Camera.SetFarZ(savedFarZ_);
        CollisionTest::TearDown();
    }

    void WriteText(const std::string& name, const std::string& text) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    void Effect(const std::string& name, const std::string& text) const {
        WriteText("afx/" + name + ".afx", text);
    }

    // A world mesh (the blood drops land only on those).
    static ObjectRecord* Place(const char* file, const Vec3& at) {
        // The 13 is passed through as given. A failed MakeMesh is reported, but it is returned as
        // null rather than stopping the test.
        ObjectRecord* h = MakeMesh(file, at, 13);
        EXPECT_NE(h, nullptr);
        // Blood drops collide only with objects flagged as world objects, so every mesh placed
        // here is flagged. ABloodDropFallsOnUntilItHitsAWorldObject clears the flag again.
        if (h) h->bWorldObject = 1;
        return h;
    }
    // Gives the mesh's only subset a texture of that material.
    static void Texture(ObjectRecord* h, uint32_t material) {
        strtexture* t = g_Renderer.AddTextureRecord("ground.tga");
        ASSERT_NE(t, nullptr);
        // The mortar search reads the material from the hit subset's texture. A floor left
        // untextured gives the air effect, as in the NoTexture case.
        t->desc.dwMaterial = material;
        h->Mesh()->m_dwTextureId[0] = t->id;
    }

    static FxInstance* Spawn(const char* name, const Vec3& at) {
        FxInstance* fx = g_FxMgr.SpawnFxByName(name, &at, nullptr);
        EXPECT_NE(fx, nullptr);
        // A spawn that lands in slot 0 counts as a failure here, and the trail scan below likewise
        // starts at slot 1.
        EXPECT_NE(fx, g_FxMgr.Instance(0));
        return fx;
    }
    // Launched level, along +z, as the weapons give it an orientation.
    static FxInstance* Rocket(const Vec3& at, const Vec3& velocity) {
        // A default orientation stands for a level launch along +z. The sway is applied across it:
        // right along x and up along y.
        const orientation level;
        FxInstance* fx = g_FxMgr.SpawnFxByName("rakieta", &at, &level);
        EXPECT_NE(fx, g_FxMgr.Instance(0));
        // The rocket flag and velocity are set after spawning. Without them, the effect would move
        // only by its generic Move step.
        fx->bRocket = 1;
        fx->vVelocity = velocity;
        return fx;
    }
    static FxInstance* Casing(const Vec3& at, const Vec3& velocity, float gravity) {
        return support::SpawnShellCasing("models\\rocket.x", at, velocity, gravity);
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            g_FxMgr.Update();
    }
    static int Live(const char* name) { return support::LiveFx(name); }
    static FxInstance* First(const char* name) { return support::FirstLiveFx(name); }
    // The sounds made so far whose file name holds the text.
    static std::vector<strSound*> Sounds(const char* text) {
        std::vector<strSound*> out;
        // The manager's whole sound list is walked, so a test that counts sounds re-inits the
        // manager first to drop earlier ones.
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::strstr(s->szName, text)) out.push_back(s);
        return out;
    }

    float savedFarZ_ = 0.0f;
    worldhooks::Hooks savedHooks_;
    gameframe::Hooks savedFrame_;
    // Restores AddFX, DrawFX and UpdateModels when the fixture is destroyed, since SetUp forces
    // all three on.
    support::Restore<bool, bool, bool> saved_{AddFX, DrawFX, UpdateModels};
};

// ---- Mortar explosions ---------------------------------------------------------------------

struct MortarCase {
    const char* name;
    // Only a texture gives a material; with -1 the floor is placed untextured.
    int material; // -1: the hit subset has no texture
    bool ground;  // a floor under the point
    float height; // of the point above the floor
    const char* effect;
};
std::ostream& operator<<(std::ostream& o, const MortarCase& c) {
    return o << c.name;
}
class MortarTest : public FxProjectileTest, public ::testing::WithParamInterface<MortarCase> {};

TEST_P(MortarTest, TheEffectFollowsTheGroundsMaterial) {
    const MortarCase& c = GetParam();
    // The source mesh sits at the blast point. Its own geometry must be skipped by the ground
    // search, or every case would find a surface at distance 0.
    ObjectRecord* source = Place("models\\rocket.x", {0, c.height, 0}); // left out of the test
    if (c.ground) {
        ObjectRecord* floor = Place("models\\floor.x", {0, 0, 0});
        if (c.material >= 0) Texture(floor, uint32_t(c.material));
    }
    const Vec3 point{0, c.height, 0};
    g_FxMgr.SpawnMortarExplosion(source, &point);
    for (const char* name : {kCement, kSand, kAir})
        EXPECT_EQ(Live(name), std::strcmp(name, c.effect) == 0 ? 1 : 0) << name;
    const FxInstance* fx = First(c.effect);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->vPosition, point);
    // The grenade-sound flag must be back to 0 once the mortar has spawned, so later explosions
    // use their normal sound table.
    EXPECT_EQ(g_FxMgr.m_bGrenadeSound, 0);
}

INSTANTIATE_TEST_SUITE_P(Grounds, MortarTest,
                         ::testing::Values(MortarCase{"Sand", MATERIAL_SAND, true, 20, kSand},
                                           MortarCase{"Coal", MATERIAL_COAL, true, 20, kSand},
                                           MortarCase{"Wood", MATERIAL_WOOD, true, 20, kCement},
                                           MortarCase{"Cement", MATERIAL_CEMENT, true, 47, kCement},
                                           MortarCase{"NoTexture", -1, true, 20, kAir},
                                           MortarCase{"NothingWithin48", MATERIAL_SAND, true, 49, kAir},
                                           MortarCase{"HundredUp", MATERIAL_CEMENT, true, 100, kAir},
                                           MortarCase{"NoGround", MATERIAL_SAND, false, 20, kAir}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FxProjectileTest, AMortarNeedsAnObjectAndAPoint) {
    ObjectRecord* source = Place("models\\rocket.x", {0, 20, 0});
    const Vec3 point{0, 20, 0};
    // A null source or a null point spawns nothing at all, not even the air effect.
    g_FxMgr.SpawnMortarExplosion(nullptr, &point);
    g_FxMgr.SpawnMortarExplosion(source, nullptr);
    EXPECT_EQ(Live(kAir) + Live(kSand) + Live(kCement), 0);
}

// Grenade sounds only while the mortar spawns its effect; near and far by
// the distance from the camera, the boundary itself far.
TEST_F(FxProjectileTest, MortarsSoundLikeGrenadesNearAndFarAndOtherExplosionsDoNot) {
    // The source sits 5000 up so that it is nowhere near the points on the x axis.
    ObjectRecord* source = Place("models\\rocket.x", {0, 5000, 0});
    struct Case {
        float x;
        const char* table;
    } cases[] = {{1999.9f, "near"}, {2000.0f, "far"}, {10.0f, "near"}, {5000.0f, "far"}};
    // By the file's own name: the far and normal tables share exp1..exp5.
    auto inTable = [](const char* name, const char* table) {
        std::string n = name;
        // Only the file name after the last slash or backslash is matched. find_last_of returns
        // npos when there is no separator, and npos + 1 wraps to 0, so the whole name is kept.
        n = n.substr(n.find_last_of("\\/") + 1);
        const bool exp = n.rfind("exp", 0) == 0;
        if (std::strcmp(table, "near") == 0) return n.rfind("grenadeexplode_0", 0) == 0;
        if (std::strcmp(table, "far") == 0) return exp || n.rfind("grenadeexplode_far_0", 0) == 0;
        return exp || n.rfind("barrelexplode_0", 0) == 0;
    };
    for (const Case& c : cases) {
        // Re-initialising empties the sound list, so the single sound counted belongs to this
        // case's explosion.
        g_SoundMgr.Release();
        ASSERT_TRUE(g_SoundMgr.Init());
        const Vec3 point{c.x, 0, 0};
        g_FxMgr.SpawnMortarExplosion(source, &point);
        const std::vector<strSound*> made = Sounds("weapons");
        ASSERT_EQ(made.size(), 1u) << c.x;
        EXPECT_TRUE(inTable(made[0]->szName, c.table)) << c.x << " " << made[0]->szName;
        EXPECT_EQ(g_FxMgr.m_bGrenadeSound, 0);
    }
    // The same explosion spawned by itself takes the normal table.
    g_SoundMgr.Release();
    ASSERT_TRUE(g_SoundMgr.Init());
    const Vec3 near{10, 0, 0};
    // The same air effect spawned directly, outside SpawnMortarExplosion, must draw from the
    // normal table, which is exp or barrelexplode_0 by name.
    g_FxMgr.SpawnFxByName(kAir, &near, nullptr);
    const std::vector<strSound*> made = Sounds("weapons");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(inTable(made[0]->szName, "normal")) << made[0]->szName;
}

// ---- Rockets -------------------------------------------------------------------------------

TEST_F(FxProjectileTest, ARocketKeepsItsModelInert) {
    struct Case {
        uint32_t flags, expected;
    } cases[] = {{1, 129}, {0x7F, 0xFF}, {0x300001, 0x300001}, {0x300081, 0x300081}};
    for (const Case& c : cases) {
        FxInstance* fx = Rocket({0, 500, 0}, {0, 0, 10});
        fx->hObject->dwFlags = c.flags;
        Frames(1);
        EXPECT_EQ(fx->hObject->dwFlags, c.expected) << c.flags;
        // Each case ends its rocket so that the next case starts with a fresh instance.
        g_FxMgr.KillFx(fx->dwIndex);
    }
}

TEST_F(FxProjectileTest, TheSwayPhasesWrapAtTwoPi) {
    struct Case {
        float a, b, expectedA, expectedB;
    } cases[] = {
        {0.0f, 0.0f, 1.3f, 1.1f},
        {math::kTwoPi - 0.3f, math::kTwoPi - 0.1f, 1.0f, 1.0f},
        {math::kTwoPi - 1.31f, math::kTwoPi - 1.11f, math::kTwoPi - 0.01f, math::kTwoPi - 0.01f},
    };
    for (const Case& c : cases) {
        FxInstance* fx = Rocket({0, 500, 0}, {0, 0, 10});
        g_FxMgr.Cold(*fx).fWobbleA = c.a;
        g_FxMgr.Cold(*fx).fWobbleB = c.b;
        Frames(1);
        EXPECT_NEAR(g_FxMgr.Cold(*fx).fWobbleA, c.expectedA, 1e-4f) << c.a;
        EXPECT_NEAR(g_FxMgr.Cold(*fx).fWobbleB, c.expectedB, 1e-4f) << c.b;
        g_FxMgr.KillFx(fx->dwIndex);
    }
}

TEST_F(FxProjectileTest, ARocketsFlightSwaysAcrossItsOrientation) {
    FxInstance* fx = Rocket({0, 500, 0}, {0, 0, 100});
    Frames(1);
    // 0.1 s: 10 along the velocity and 0.1 forward, 5 sin 1.3 right and
    // 5 sin 1.1 up.
    EXPECT_NEAR(fx->vPosition.z, 10.1f, 1e-3f);
    EXPECT_NEAR(fx->vPosition.x, 5.0f * std::sin(1.3f), 1e-3f);
    EXPECT_NEAR(fx->vPosition.y, 500.0f + 5.0f * std::sin(1.1f), 1e-3f);
    // The model and the first history entry must follow the swayed position, not the straight-line
    // one.
    EXPECT_EQ(fx->hObject->vPosition, fx->vPosition);
    EXPECT_EQ(fx->vHistory[0], fx->vPosition);
}

TEST_F(FxProjectileTest, AHundredUnitsInOneFrameLeaveTwelveTrailSpawns) {
    // With velocity 999, one frame gives 99.9 plus the 0.1 forward step, so the rocket ends at z =
    // 100.
    FxInstance* fx = Rocket({0, 500, 0}, {0, 0, 999});
    // No sway this frame: both phases land on 2 pi.
    g_FxMgr.Cold(*fx).fWobbleA = math::kTwoPi - 1.3f;
    g_FxMgr.Cold(*fx).fWobbleB = math::kTwoPi - 1.1f;
    Frames(1);
    ASSERT_NEAR(fx->vPosition.z, 100.0f, 1e-3f);
    for (const char* name : {"rakieta_blik", "rakieta_ogien", "rakieta_dym"}) {
        std::vector<float> at;
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
            const FxInstance* t = g_FxMgr.Instance(i);
            if (!t->bInUse || std::strcmp(g_FxMgr.Cold(*t).szName, name) != 0) continue;
            EXPECT_NEAR(t->vPosition.x, 0.0f, 1e-3f);
            EXPECT_NEAR(t->vPosition.y, 500.0f, 1e-3f);
            // The distances are measured back from the rocket's new position. With 100 units
            // crossed, they come out as 0, 32, 64 and 96: four spawns of each of the three trail
            // effects, twelve in all.
            at.push_back(fx->vPosition.z - t->vPosition.z);
        }
        ASSERT_EQ(at.size(), 4u) << name;
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], 32.0f * float(i), 1e-3f) << name;
    }
}

TEST_F(FxProjectileTest, AnImpactExplodesAtThePreviousPositionAndEndsTheRocket) {
    // The rocket starts at z = -5 and crosses this wall's plane at z = 0 on the first frame. Only
    // the owner skip keeps it alive.
    ObjectRecord* shooter = Place("models\\wall.x", {0, 0, 0}); // the owner is never hit
    Place("models\\wall.x", {0, 0, 150});
    FxInstance* fx = Rocket({0, 300, -5}, {0, 0, 1000});
    g_FxMgr.Cold(*fx).hOwner = shooter;
    g_FxMgr.Cold(*fx).fWobbleA = math::kTwoPi - 1.3f;
    g_FxMgr.Cold(*fx).fWobbleB = math::kTwoPi - 1.1f;
    const uint32_t slot = fx->dwIndex;
    Frames(1);
    ASSERT_TRUE(fx->bInUse);
    // After the first frame z is about 95.1. The second frame's step of about 100 passes the wall
    // at 150, and the blast is expected at this position, before the step.
    const Vec3 before = fx->vPosition;
    Frames(1); // flies through z = 150
    // The slot is checked through the manager rather than through fx, although both point at the
    // same instance.
    EXPECT_FALSE(g_FxMgr.Instance(int(slot))->bInUse);
    const FxInstance* blast = First(kAir); // 300 up: no ground within 48
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->vPosition, before);
}

// The generic move step leaves projectiles alone: a rocket with Move on
// flies once a frame, so every stretch of its path is tested.
TEST_F(FxProjectileTest, ARocketWithMoveOnDoesNotSkipAWall) {
    Place("models\\wall.x", {0, 0, 150});
    FxInstance* fx = Rocket({0, 300, 0}, {0, 0, 1000});
    ASSERT_TRUE(fx->bMove);
    Frames(1);
    // 100.1 is one step of 1000 × 0.1 plus the 0.1 forward. A second, generic Move step would have
    // reached about 200 and jumped the wall unchecked.
    EXPECT_NEAR(fx->vPosition.z, 100.1f, 1e-3f);
    Frames(1);
    EXPECT_FALSE(fx->bInUse);
    EXPECT_EQ(Live(kAir), 1);
}

TEST_F(FxProjectileTest, WithoutItsModelAProjectileStaysAndEndsWithItsLife) {
    Place("models\\wall.x", {0, 0, 50});
    // Runs the same check once as a rocket and once as a grenade, using a pointer to the flag
    // member.
    for (uint8_t FxInstance::*kind : {&FxInstance::bRocket, &FxInstance::bGrenade}) {
        FxInstance* fx = Spawn("bez_modelu", {0, 100, 0});
        ASSERT_EQ(fx->hObject, nullptr);
        fx->*kind = 1;
        fx->vVelocity = {0, 0, 1000};
        Frames(3);
        EXPECT_TRUE(fx->bInUse);
        // Without a model the projectile neither moves nor collides, even with a wall 50 ahead.
        EXPECT_EQ(fx->vPosition, Vec3(0, 100, 0));
        // After three frames (0.3 s) it is still alive; the fourth reaches 0.4 s, past the 0.35 s
        // life, and ends it without an explosion.
        Frames(1); // 0.4 s of a 0.35 s life
        EXPECT_FALSE(fx->bInUse);
        EXPECT_EQ(Live(kAir) + Live(kCement) + Live(kSand), 0);
    }
}

// ---- Grenades ------------------------------------------------------------------------------

TEST_F(FxProjectileTest, AGrenadeFallsBy296WhateverItsDescriptionSays) {
    for (float gravity : {0.0f, 1000.0f, -50.0f}) {
        FxInstance* fx = Spawn("granat", {0, 500, 0});
        fx->bGrenade = 1;
        fx->fGravity = gravity;
        fx->vVelocity = {100, 0, 0};
        Frames(1);
        // -29.6 after 0.1 s means a fixed gravity of 296. The position drops by 2.96 = 29.6 × 0.1,
        // so the velocity is updated before it is applied.
        EXPECT_NEAR(fx->vVelocity.y, -29.6f, 1e-4f) << gravity;
        EXPECT_NEAR(fx->vPosition.y, 500.0f - 2.96f, 1e-3f) << gravity;
        EXPECT_NEAR(fx->vPosition.x, 10.0f, 1e-4f) << gravity;
        EXPECT_EQ(fx->hObject->vPosition, fx->vPosition);
        EXPECT_EQ(fx->vHistory[0], fx->vPosition);
        g_FxMgr.KillFx(fx->dwIndex);
    }
}

TEST_F(FxProjectileTest, AGrenadeOnAnObjectThatTakesNoDamageShowsTheHintFirst) {
    struct Case {
        uint8_t noDamage;
        int hints;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        ObjectRecord* floor = Place("models\\floor.x", {0, 0, 0});
        // Only the case with the flag set expects a hint.
        floor->bNoDamage = c.noDamage;
        FxInstance* fx = Spawn("granat", {0, 10, 0});
        fx->bGrenade = 1;
        // Starting 10 above the floor at -200, the grenade covers 20 in one frame, so it hits
        // within this frame.
        fx->vVelocity = {0, -200, 0};
        g_Hints = 0;
        g_BlastsAtHint = -1;
        Frames(1);
        EXPECT_FALSE(fx->bInUse);
        EXPECT_EQ(g_Hints, c.hints);
        if (c.hints) {
            // Zero mortar effects live at the hint shows that the hint is raised before the
            // explosion is spawned.
            EXPECT_EQ(g_BlastsAtHint, 0);
        }
        EXPECT_EQ(Live(kAir), 1); // the floor has no texture
        g_FxMgr.KillAll();
        // The floor is deleted so the next case places its own floor without a second one under
        // it.
        g_Engine.DeleteObject(floor);
    }
}

// ---- Shell casings -------------------------------------------------------------------------

TEST_F(FxProjectileTest, AFastCasingBouncesOnceWithItsSoundThenRests) {
    Place("models\\floor.x", {0, 0, 0});
    // At -126.1 the casing covers 12.61 in one frame and reaches the floor from 5 up.
    FxInstance* fx = Casing({0, 5, 0}, {0, -126.1f, 0}, 0.0f);
    Frames(1);
    EXPECT_TRUE(g_FxMgr.Cold(*fx).bLanded);
    // The casing rests 1 above the floor it found, at floor y 0.
    EXPECT_FLOAT_EQ(g_FxMgr.Cold(*fx).fFloorHeight, 1.0f);
    // The bounce keeps 0.35 of the speed, upward: 126.1 × 0.35 = 44.135.
    EXPECT_NEAR(fx->vVelocity.y, 126.1f * 0.35f, 1e-4f);
    EXPECT_NEAR(fx->vPosition.y, 6.0f, 1e-5f);
    const std::vector<strSound*> sounds = Sounds("luska1");
    ASSERT_EQ(sounds.size(), 1u);
    // The bounce sound is placed at the frame's start position, not at the hit, and carries a
    // range of 640.
    EXPECT_EQ(sounds[0]->vPosition, Vec3(0, 5, 0));
    EXPECT_FLOAT_EQ(sounds[0]->fRange, 640.0f);

    // With gravity it comes down slower than it went up and rests.
    fx->fGravity = 800.0f;
    Frames(40);
    EXPECT_EQ(Sounds("luska1").size(), 1u);
    EXPECT_FALSE(fx->bMove);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_FLOAT_EQ(fx->vPosition.y, 1.0f);
    EXPECT_EQ(fx->hObject->vPosition, fx->vPosition);
}

TEST_F(FxProjectileTest, ACasingAt125RestsAndLivesOn) {
    Place("models\\floor.x", {0, 0, 0});
    // 125 is below the bounce speed, while 126.1 is above it, so the casing rests at once, without
    // a sound, at y 1 over its x and z.
    FxInstance* fx = Casing({3, 5, 4}, {0, -125.0f, 0}, 0.0f);
    Frames(1);
    EXPECT_FALSE(fx->bMove);
    EXPECT_EQ(fx->vPosition, Vec3(3, 1, 4));
    EXPECT_EQ(fx->hObject->vPosition, fx->vPosition);
    EXPECT_TRUE(Sounds("luska1").empty());
    // A resting casing stays put and lives on for 100 more frames (10 s) of its 240 s life.
    Frames(100);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_EQ(fx->vPosition, Vec3(3, 1, 4));
}

TEST_F(FxProjectileTest, ASteepFallSearchesTheFloorAtOnce) {
    Place("models\\floor.x", {0, 0, 0});
    struct Case {
        const char* name;
        Vec3 at, velocity;
        bool landed;
        float floor;
    } cases[] = {
        {"steep over the floor", {0, 300, 0}, {10, -100, 10}, true, 1.0f},
        {"shallow over the floor", {0, 300, 0}, {50, -100, 10}, false, 0.0f},
        {"rising", {0, 300, 0}, {0, 100, 0}, false, 0.0f},
        // Nothing below: the floor lies 10240 under the search's end.
        {"steep over nothing", {500, 300, 0}, {0, -100, 0}, true, 300.0f - 504.0f - 10240.0f},
    };
    for (const Case& c : cases) {
        FxInstance* fx = Casing(c.at, c.velocity, 0.0f);
        Frames(1);
        EXPECT_EQ(bool(g_FxMgr.Cold(*fx).bLanded), c.landed) << c.name;
        if (c.landed) {
            EXPECT_FLOAT_EQ(g_FxMgr.Cold(*fx).fFloorHeight, c.floor) << c.name;
            EXPECT_FLOAT_EQ(fx->vVelocity.x, 0.0f) << c.name;
            EXPECT_FLOAT_EQ(fx->vVelocity.z, 0.0f) << c.name;
            // On landing the horizontal velocity is cleared and the casing keeps falling by 100 ×
            // 0.1 = 10 toward the floor it found.
            EXPECT_NEAR(fx->vPosition.y, c.at.y - 10.0f, 1e-3f) << c.name; // still falling
        } else {
            EXPECT_NEAR(fx->vPosition.x, c.at.x + c.velocity.x * 0.1f, 1e-3f) << c.name;
            EXPECT_NEAR(fx->vPosition.y, c.at.y + c.velocity.y * 0.1f, 1e-3f) << c.name;
        }
        g_FxMgr.KillFx(fx->dwIndex);
    }
}

TEST_F(FxProjectileTest, ACasingThatHitsAWallLandsAtTheHit) {
    Place("models\\wall.x", {0, 0, 50});
    Place("models\\floor.x", {0, 0, 0});
    // The step moves the casing 10 in z from 45, crossing the wall at z = 50 halfway through.
    FxInstance* fx = Casing({0, 100, 45}, {0, -10, 100}, 0.0f);
    Frames(1);
    EXPECT_TRUE(g_FxMgr.Cold(*fx).bLanded);
    EXPECT_FLOAT_EQ(fx->vVelocity.z, 0.0f);
    // Falls on from the wall's face at z = 50 (the ray's hit).
    EXPECT_NEAR(fx->vPosition.z, 50.0f, 1e-3f);
    // At the halfway hit y is 0.5 lower, and the expected value takes a further 1.0 for the
    // frame's fall, from 100 down to 98.5. The floor it found lies under the wall's face.
    EXPECT_NEAR(fx->vPosition.y, 100.0f - 0.5f - 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(g_FxMgr.Cold(*fx).fFloorHeight, 1.0f);
}

// ---- Blood drops ---------------------------------------------------------------------------

struct BloodCase {
    const char* name;
    const char* mesh;
    Vec3 meshAt;
    Vec3 dropAt;
    bool floorList;
    bool decal;
};
std::ostream& operator<<(std::ostream& o, const BloodCase& c) {
    return o << c.name;
}
class BloodDropTest : public FxProjectileTest, public ::testing::WithParamInterface<BloodCase> {};

TEST_P(BloodDropTest, FloorBloodOnlyOnFlatFullySupportedGround) {
    const BloodCase& c = GetParam();
    if (!c.floorList) {
        // Without the floor-blood list the manager is rebuilt from the directory. The list count
        // must then be 0, so no floor blood can be chosen.
        fs::remove(dir_ / "scripts" / "BloodDropsOF.txt");
        g_FxMgr.Destroy();
        g_FxMgr.Init();
        ASSERT_EQ(g_FxMgr.BloodDropOFCount(), 0u);
    }
    Place(c.mesh, c.meshAt);
    FxInstance* fx = Spawn("kropla", c.dropAt);
    fx->vVelocity = {0, -100, 0};
    Frames(1);
    // Every hit ends the drop, whether or not floor blood is left behind.
    EXPECT_FALSE(fx->bInUse); // every hit ends the drop
    ASSERT_EQ(Live("krew_na_ziemi"), c.decal ? 1 : 0);
    if (c.decal) {
        const FxInstance* decal = First("krew_na_ziemi");
        EXPECT_NEAR(decal->vPosition.x, c.dropAt.x, 1e-4f);
        // The floor blood sits 2 above the surface it lands on, at the drop's own x and z.
        EXPECT_NEAR(decal->vPosition.y, c.meshAt.y + 2.0f, 1e-4f);
        EXPECT_NEAR(decal->vPosition.z, c.dropAt.z, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grounds, BloodDropTest,
    ::testing::Values(BloodCase{"FlatFloor", "models\\floor.x", {0, 0, 0}, {10, 5, -20}, true, true},
                      BloodCase{"RaisedFloor", "models\\floor.x", {0, 64, 0}, {0, 70, 0}, true, true},
                      BloodCase{"Slope", "models\\slope.x", {0, 0, 0}, {0, 5, 0}, true, false},
                      BloodCase{"PastTheEdge", "models\\floor.x", {0, 64, 0}, {90, 70, 0}, true, false},
                      BloodCase{"NoFloorBloodList", "models\\floor.x", {0, 0, 0}, {0, 5, 0}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FxProjectileTest, ABloodDropFallsOnUntilItHitsAWorldObject) {
    ObjectRecord* floor = Place("models\\floor.x", {0, 0, 0});
    // With the flag cleared, the drop passes through this floor as if it were not there.
    floor->bWorldObject = 0; // made while the world ran: not landed on
    FxInstance* fx = Spawn("kropla", {0, 5, 0});
    fx->fGravity = 100.0f;
    fx->vVelocity = {0, -100, 0};
    Frames(1);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_NEAR(fx->vVelocity.y, -110.0f, 1e-4f);
    // The velocity goes from -100 to -110 with 100 gravity, and the position moves by the new -11,
    // down to -6, below the floor's y of 0.
    EXPECT_NEAR(fx->vPosition.y, 5.0f - 11.0f, 1e-4f);
    EXPECT_EQ(Live("krew_na_ziemi"), 0);
}

} // namespace
