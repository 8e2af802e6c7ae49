/*
 * Tests the per-object API on ObjectRecord. This covers masked flag writes, placement, orientation
 * and scale reaching the owned mesh, skin mesh or sprite, and names, ranges and animations. It
 * also covers the attached blocks (death parameters, action, name list, blinking, sounds, physics
 * parameters), pushes and explosions on rigid bodies, hit handling, ties, the forced camera look
 * and object references in binary files. Each test builds objects with Make on the WorldTest
 * fixture, calls the API, then checks the record's fields, the owned objects and global state such
 * as g_IntersectSegment, g_RigidBodySimulation, g_GameAI and g_EngineObject. Parameterised suites
 * run the hit rules and the untie-on-delete rules over tables of cases.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/ui/Panel.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "render/SpriteMgr.h"
#include "skinmesh/SkinMesh.h"
#include "tests/world/WorldFixture.h"
#include "world/DeathParams.h"
#include "world/EngineObject.h"
#include "world/ObjectAction.h"
#include "world/ObjectKeys.h"

namespace {

// The fixture adds nothing to WorldTest.
class ObjectApiTest : public WorldTest {};

// Each setter computes (old & ~mask) | (value & mask). For example, old 0xF0F0, value 0x0F0F and
// mask 0xFF00 give 0x00F0 | 0x0F00 = 0x0FF0.
TEST_F(ObjectApiTest, MaskedFlagWritesOnEveryFlagWord) {
    struct Case {
        uint32_t old, value, mask, expected;
    } cases[] = {
        {0x0000, 0xFFFF, 0x0000, 0x0000}, // mask 0 changes nothing
        {0x00F0, 0x000F, 0x00FF, 0x000F}, // bits under the mask are replaced
        {0xF0F0, 0x0F0F, 0xFF00, 0x0FF0}, // bits outside the mask stay
        {0x0001, 0x0000, 0x0001, 0x0000}, {0x1234, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    using Setter = void (*)(ObjectRecord*, uint32_t, uint32_t);
    // Pairs each setter with a pointer to the member it writes, so the same case table runs on all
    // three flag words.
    struct Word {
        Setter set;
        uint32_t ObjectRecord::*field;
    } words[] = {{SetObjectFlags, &ObjectRecord::dwFlags},
                 {SetObjectFlags2, &ObjectRecord::dwFlags2},
                 {SetObjectKindFlags, &ObjectRecord::dwKindFlags}};
    ObjectRecord* h = Make(OT_LIGHT);
    for (const Word& w : words) {
        for (const Case& c : cases) {
            // The word is reset to the case's old value before each call, so no case depends on
            // the one before it.
            h->*w.field = c.old;
            w.set(h, c.value, c.mask);
            EXPECT_EQ(h->*w.field, c.expected) << std::hex << c.old << " " << c.value << " " << c.mask;
        }
    }
    SetObjectFlags(nullptr, 1, 1); // ignored
}

// A flag setter copies the whole word to the sprite and refreshes the segment entry even when the
// mask is 0. Four setter calls therefore give before + 4. Bit 0 of dwFlags is mirrored into
// bVisible.
TEST_F(ObjectApiTest, FlagSettersMirrorVisibilityAndRefreshEvenWithMaskZero) {
    ObjectRecord* sprite = Make(OT_SPRITE);
    sprite->pSprite->dwFlags = 0;
    const uint32_t before = g_IntersectSegment.RefreshCount();
    SetObjectFlags(sprite, 0xFF, 0);
    EXPECT_EQ(g_IntersectSegment.RefreshCount(), before + 1);
    EXPECT_EQ(sprite->pSprite->dwFlags, sprite->dwFlags); // the sprite got the (unchanged) word
    SetObjectFlags(sprite, 1, 1);
    EXPECT_EQ(sprite->bVisible, 1);
    SetObjectFlags(sprite, 0, 1);
    EXPECT_EQ(sprite->bVisible, 0);
    SetObjectFlags2(sprite, 0x40, 0x40);
    EXPECT_EQ(sprite->pSprite->dwFlags2, sprite->dwFlags2);
    EXPECT_EQ(g_IntersectSegment.RefreshCount(), before + 4);

    // A mesh rebuilds its world matrix when bit 4 becomes set, and only then
    // (the rebuild refreshes the segment entry once more).
    ObjectRecord* mesh = Make(OT_MESH);
    // Clears the bit with value 4 first, so the first step below starts from "not set".
    SetObjectFlags(mesh, 0, 4);
    struct Step {
        uint32_t value;
        uint32_t refreshes;
    } steps[] = {{4, 2}, {4, 1}, {0, 1}, {4, 2}};
    for (const Step& s : steps) {
        const uint32_t start = g_IntersectSegment.RefreshCount();
        SetObjectFlags(mesh, s.value, 4);
        EXPECT_EQ(g_IntersectSegment.RefreshCount() - start, s.refreshes) << s.value;
    }
}

// With true, SetObjectPosition moves only vPosition. With false it also moves vStartPosition. For
// every type, the getter returns the new position.
TEST_F(ObjectApiTest, PlacementReachesTheOwnedObjectOfEachType) {
    ObjectRecord* mesh = Make(OT_MESH);
    ObjectRecord* skin = Make(OT_SKINMESH);
    ObjectRecord* light = Make(OT_LIGHT);
    ObjectRecord* sprite = Make(OT_SPRITE);
    const math::Vec3 p{100, 200, 300};
    for (ObjectRecord* h : {mesh, skin, light, sprite}) {
        h->bCubeMapRendered = 1;
        SetObjectPosition(h, p, true);
        EXPECT_EQ(h->vPosition, p);
        EXPECT_EQ(h->vStartPosition, math::Vec3{}) << h->dwType; // kept
        SetObjectPosition(h, p, false);
        EXPECT_EQ(h->vStartPosition, p);
        math::Vec3 out{-1, -1, -1};
        GetObjectPosition(h, &out);
        EXPECT_EQ(out, p) << h->dwType;
    }
    // The translation sits in row 3 of the mesh's world matrix, so x and z show that the move
    // reached the mesh itself.
    math::Matrix world;
    mesh->Mesh()->GetWorldMatrix(&world);
    EXPECT_FLOAT_EQ(world.m[3][0], 100);
    EXPECT_FLOAT_EQ(world.m[3][2], 300);
    EXPECT_EQ(skin->SkinMesh()->GetPosition(), p);
    EXPECT_EQ(sprite->pSprite->vPosition, p);
    EXPECT_EQ(light->bCubeMapRendered, 0);

    // The getter of a skinned mesh reads the skin mesh and writes the record.
    skin->SkinMesh()->SetPosition({1, 2, 3});
    // For a skinned mesh, GetObjectPosition reads from the skin mesh and also writes that value
    // back into the record.
    math::Vec3 out;
    GetObjectPosition(skin, &out);
    EXPECT_EQ(out, (math::Vec3{1, 2, 3}));
    EXPECT_EQ(skin->vPosition, (math::Vec3{1, 2, 3}));

    // A yaw of pi / 2 turns the forward vector onto +x, checked within 1e-5 for each type that
    // owns an object.
    orientation turned;
    turned.SetYawPitchRoll(math::kPi / 2, 0, 0);
    for (ObjectRecord* h : {mesh, skin, sprite}) {
        SetObjectOrientation(h, turned);
        orientation got;
        GetObjectOrientation(h, &got);
        EXPECT_NEAR(got.forward.x, 1, 1e-5) << h->dwType;
    }
    orientation untouched;
    untouched.quaternion.x = 7;
    GetObjectOrientation(light, &untouched);
    EXPECT_EQ(untouched.quaternion.x, 7); // type 2 has no owned object to ask
}

// iRange becomes the mesh's base radius times the largest scale component, truncated to int. For
// {2, 1, 3} the factor is 3. The lower bound 3 * base - 3 allows for base itself having been
// truncated.
TEST_F(ObjectApiTest, ScaleRescalesTheMeshRangeByItsLargestComponent) {
    ObjectRecord* mesh = Make(OT_MESH);
    const int base = mesh->iRange;
    SetObjectScale(mesh, {2, 1, 3});
    EXPECT_EQ(mesh->iRange, int(mesh->Mesh()->m_fBaseRadius * 3));
    EXPECT_GT(mesh->iRange, 3 * base - 3);
    math::Vec3 scale;
    GetObjectScale(mesh, &scale);
    EXPECT_EQ(scale, (math::Vec3{2, 1, 3}));
    ObjectRecord* light = Make(OT_LIGHT);
    math::Vec3 out{5, 5, 5};
    // A light owns no object to scale, so the getter leaves the caller's {5, 5, 5} as it was.
    SetObjectScale(light, {2, 2, 2});
    GetObjectScale(light, &out);
    EXPECT_EQ(out, (math::Vec3{5, 5, 5})); // nothing to ask for a type-2 object
}

TEST_F(ObjectApiTest, SegmentsAgainstTheMeshBoxFollowItsPlacement) {
    // The 64-unit box stands on the origin; placed at x = 1000, turned a
    // quarter about y and doubled in height.
    ObjectRecord* h = Make(OT_MESH, {1000, 0, 0});
    orientation turned;
    turned.SetYawPitchRoll(math::kPi / 4, 0, 0);
    SetObjectOrientation(h, turned);
    SetObjectScale(h, {1, 2, 1});
    // The box is 32 either side of its centre and 128 high after doubling, so y 120 is inside and
    // y 140 is above it. For the corner case, (30, 30) from the centre turned 45 degrees gives (30
    // + 30) / sqrt 2 = 42.4 along the box axis, which is more than 32, so it is outside.
    struct Case {
        math::Vec3 a, b;
        bool hit;
    } cases[] = {
        {{900, 10, 0}, {1100, 10, 0}, true},    // straight through
        {{900, 120, 0}, {1100, 120, 0}, true},  // within the doubled height
        {{900, 140, 0}, {1100, 140, 0}, false}, // above it
        {{1000, 10, 0}, {1000, 20, 0}, true},   // inside
        {{900, 10, 0}, {950, 10, 0}, false},    // stops short
        // Corner of the unturned box (x 1030, z 30) lies outside the turned one.
        {{1030, 10, 30}, {1031, 10, 31}, false},
        {{1044, 10, 0}, {1046, 10, 0}, true}, // the turned box reaches 32 x sqrt 2 = 45.25 along x
    };
    for (const Case& c : cases)
        EXPECT_EQ(h->Mesh()->IntersectSegmentBox(&c.a, &c.b), c.hit) << c.a.x << "," << c.a.y << "," << c.a.z;
    // A null segment start returns false instead of testing anything.
    EXPECT_FALSE(h->Mesh()->IntersectSegmentBox(nullptr, &cases[0].b));
}

// A longer name keeps its first 63 characters, so 100 'n's are stored as 63.
TEST_F(ObjectApiTest, NamesAreCutAtTheField) {
    ObjectRecord* h = Make(OT_LIGHT);
    const std::string longName(100, 'n');
    SetObjectName(h, longName.c_str());
    EXPECT_EQ(std::string(h->szName), longName.substr(0, 63));
    SetObjectName(h, "Lamp");
    EXPECT_STREQ(h->szName, "Lamp");
}

// For a light, SetObjectRange rounds 99.5 to 100 and clears bCubeMapRendered. A mesh keeps its
// range. The disappear range keeps only the whole part: 1500.4 reads back as 1500.
TEST_F(ObjectApiTest, RangeAndDisappearRange) {
    ObjectRecord* light = Make(OT_LIGHT);
    ObjectRecord* mesh = Make(OT_MESH);
    light->bCubeMapRendered = 1;
    SetObjectRange(light, 99.5f);
    EXPECT_EQ(light->iRange, 100);
    EXPECT_EQ(light->bCubeMapRendered, 0);
    const int meshRange = mesh->iRange;
    SetObjectRange(mesh, 5);
    EXPECT_EQ(mesh->iRange, meshRange); // lights only
    SetObjectDisappearRange(mesh, 1500.4f);
    float range = 0;
    GetObjectDisappearRange(mesh, &range);
    EXPECT_FLOAT_EQ(range, 1500);
}

// SetObjectAnimation drives channel 0 with the given blend time and speed, and
// SetObjectUpperAnimation drives channel 1. Both overwrite szAnimation and bAnimationLoop on the
// record. On a plain mesh, setting an animation stores nothing, ObjectHasAnimation answers true,
// IsObjectAnimationFinished answers true, and there is no node to find. A null object has no
// animation.
TEST_F(ObjectApiTest, AnimationsAreKeptForSkinnedMeshesOnly) {
    ObjectRecord* skin = Make(OT_SKINMESH);
    ObjectRecord* mesh = Make(OT_MESH);
    SetObjectAnimation(skin, "walk", true, 0.25f, 2.0f);
    EXPECT_STREQ(skin->szAnimation, "walk");
    EXPECT_EQ(skin->bAnimationLoop, 1);
    const ESkinMesh& instance = *skin->SkinMesh();
    EXPECT_STREQ(instance.m_Channels[0].szAnimationName, "walk");
    EXPECT_EQ(instance.m_Channels[0].dBlendTime, 0.25);
    EXPECT_EQ(instance.m_Channels[0].dSpeed, 2.0);
    // A newly set animation starts in the blending state, so it is not yet finished.
    EXPECT_EQ(instance.m_dwChannelState[0], ESkinMesh::CHANNEL_BLENDING);
    EXPECT_FALSE(IsObjectAnimationFinished(skin));
    SetObjectUpperAnimation(skin, "aim", false, 0.5f);
    EXPECT_STREQ(skin->szAnimation, "aim");
    EXPECT_EQ(skin->bAnimationLoop, 0);
    EXPECT_STREQ(instance.m_Channels[1].szAnimationName, "aim");
    EXPECT_EQ(instance.m_Channels[1].dBlendTime, 0.5);
    EXPECT_TRUE(ObjectHasAnimation(skin, "PATROL"));
    EXPECT_FALSE(ObjectHasAnimation(skin, "run"));
    SetObjectAnimation(mesh, "walk", true, 0, 1);
    EXPECT_STREQ(mesh->szAnimation, "");
    EXPECT_TRUE(ObjectHasAnimation(mesh, "walk"));
    EXPECT_FALSE(ObjectHasAnimation(nullptr, "walk"));
    EXPECT_TRUE(IsObjectAnimationFinished(mesh));
    math::Vec3 node;
    EXPECT_FALSE(GetObjectNodePosition(mesh, "head", &node));
}

// Each block is copied in whole when its switch field is on and freed when that field is off or
// empty. The fields are bOn for death parameters, dwGeneralOpt1 for the action, an empty name for
// the sound, and a null pointer for the blinking block.
TEST_F(ObjectApiTest, BlocksAreStoredWholeAndFreedByAnEmptyFirstField) {
    ObjectRecord* mesh = Make(OT_MESH);
    ObjectRecord* light = Make(OT_LIGHT);

    auto death = std::make_unique<DeathParams>();
    GetObjectDeathParams(mesh, death.get());
    // With no block attached, the getter fills in a fresh block, whose fHealth is 1.
    EXPECT_FLOAT_EQ(death->fHealth, 1.0f); // a fresh block when there is none
    death->bOn = 1;
    death->fHealth = 55;
    SetObjectDeathParams(mesh, *death);
    ASSERT_NE(mesh->pDeathParams, nullptr);
    // Storing death parameters also copies their fHealth into the record's own fHealth.
    EXPECT_FLOAT_EQ(mesh->fHealth, 55);
    death->bOn = 0;
    SetObjectDeathParams(mesh, *death);
    EXPECT_EQ(mesh->pDeathParams, nullptr);

    auto action = std::make_unique<ObjectAction>();
    action->dwGeneralOpt1 = 1;
    std::strcpy(action->szIfset, "alarm");
    SetObjectAction(mesh, *action);
    auto out = std::make_unique<ObjectAction>();
    GetObjectAction(mesh, out.get());
    EXPECT_STREQ(out->szIfset, "alarm");
    action->dwGeneralOpt1 = 0;
    SetObjectAction(mesh, *action);
    EXPECT_EQ(mesh->pAction, nullptr);

    // A name list is kept for a mesh but not for a light.
    LightControlList list;
    list.bOn = 1;
    std::strcpy(list.szNames[3], "lamp3");
    SetObjectNameList(mesh, list);
    SetObjectNameList(light, list);
    EXPECT_NE(mesh->pLightControl, nullptr);
    EXPECT_EQ(light->pLightControl, nullptr); // lights keep none
    LightControlList got;
    GetObjectNameList(mesh, &got);
    EXPECT_STREQ(got.szNames[3], "lamp3");

    BlinkingBlock blink;
    blink.bOn = 1;
    blink.fValues[5] = 3;
    SetObjectExtraBlock(light, &blink);
    ASSERT_NE(light->pBlinking, nullptr);
    EXPECT_FLOAT_EQ(light->pBlinking->fValues[5], 3);
    // The block is stored whole, so index 2, which the caller never set, holds what the
    // default-constructed BlinkingBlock held.
    EXPECT_FLOAT_EQ(light->pBlinking->fValues[2], 2.0f);
    SetObjectExtraBlock(light, nullptr);
    EXPECT_EQ(light->pBlinking, nullptr);

    SetObjectSound(mesh, "sounds\\hum.wav", 500, "power_on");
    char file[256], condition[64];
    float range = 0;
    GetObjectSound(mesh, file, &range, condition);
    EXPECT_STREQ(file, "sounds\\hum.wav");
    EXPECT_FLOAT_EQ(range, 500);
    EXPECT_STREQ(condition, "power_on");
    SetObjectSound(mesh, "", 1, "x");
    EXPECT_EQ(mesh->pSound, nullptr);
    // With no sound block, the getter writes an empty file name and a range of 0.
    GetObjectSound(mesh, file, &range, condition);
    EXPECT_STREQ(file, "");
    EXPECT_FLOAT_EQ(range, 0);

    SetObjectLoopSound(mesh, "bush.wav", 2.0f);
    EXPECT_STREQ(mesh->szRepeatSound, "bush.wav");
    EXPECT_FLOAT_EQ(mesh->fRepeatSoundInterval, 6.0f);
    SetObjectLoopSound(light, "bush.wav", 8.0f);
    EXPECT_STREQ(light->szRepeatSound, ""); // meshes only
    light->szRepeatSound[0] = 'x';
    SetObjectLoopSound(light, "", 0);
    EXPECT_STREQ(light->szRepeatSound, ""); // an empty name clears any type

    // Reset gives both blocks a known start, so only fMass is checked as travelling through the
    // setter and the getter.
    RigidBodyPhysicsParams params;
    params.Reset();
    params.fMass = 33;
    SetObjectRigidBodyPhysicsParams(mesh, params);
    RigidBodyPhysicsParams back;
    back.Reset();
    GetObjectRigidBodyPhysicsParams(mesh, &back);
    EXPECT_FLOAT_EQ(back.fMass, 33);
}

// At level frame 149 the effect name is stored but no effect object is created. An empty name
// frees the stored text.
TEST_F(ObjectApiTest, FxNameWaitsForTheLevelToRun) {
    ObjectRecord* h = Make(OT_MESH);
    g_MainGame.m_iLevelFrame = 149;
    SetObjectFxName(h, "e_smoke");
    ASSERT_NE(h->pFxName, nullptr);
    EXPECT_STREQ(h->pFxName, "e_smoke");
    EXPECT_EQ(h->pFx, nullptr);
    SetObjectFxName(h, "");
    EXPECT_EQ(h->pFxName, nullptr);
}

TEST_F(ObjectApiTest, PutForceCreatesABodyAndPushesAboveTheCentre) {
    ObjectRecord* h = Make(OT_MESH, {10, 0, 0});
    PutForceToObject(h, {0, 0, 5});
    // A mesh without a body gets one on its first push, and the push then shows as P[2] = 5.
    ASSERT_NE(h->dwRigidBody, 0u);
    ERigidBodyPhysics* body = nullptr;
    ASSERT_TRUE(g_RigidBodySimulation.FindBody(h, &body));
    EXPECT_DOUBLE_EQ(body->m_State.P[2], 5);
    // Pushed 32 above the centre (half the 64-unit box): L = r x J.
    EXPECT_DOUBLE_EQ(body->m_State.L[0], 32 * 5);
    RemoveObjectRigidBody(h);
    EXPECT_EQ(h->dwRigidBody, 0u);

    // A world object keeps the settings the world file gave it: without a
    // shape it gets no body unless the push is forced.
    ObjectRecord* wall = Make(OT_MESH, {}, "wall");
    wall->bWorldObject = 1;
    // With Debug on, the refused push prints its message, which Printed checks below.
    Debug = 1;
    MarkConsole();
    PutForceToObject(wall, {0, 0, 5});
    EXPECT_EQ(wall->dwRigidBody, 0u);
    EXPECT_TRUE(Printed("PutForceToObject: wall nie ma fizyki!"));
    // The third argument forces a body onto the world object even though it has no shape.
    PutForceToObject(wall, {0, 0, 5}, true);
    EXPECT_NE(wall->dwRigidBody, 0u);
}

// The explosion pushes at most 16 bodies, each with momentum 4000, in slot order, so crates 16 to
// 19 get none. Within a reach of 320, health drops by (1 - d / 320) * 600 * power. At d = 160 that
// is 300, leaving -200, and the object is marked killed. At d = 319 it is 600 / 320 = 1.875,
// leaving 98.125, and the object is not killed. At d = 320 nothing happens. An object with
// bPaneCrashOn gets health -1 and is marked killed. The power is stored in g_MainGame.
TEST_F(ObjectApiTest, ExplosionReachPushLimitAndDamage) {
    const math::Vec3 point{0, 0, 0};
    // Twenty physics meshes within 256, in slot order.
    std::vector<ObjectRecord*> crates;
    for (int i = 0; i < 20; ++i) {
        ObjectRecord* h = Make(OT_MESH, {100, 0, float(i)});
        CreateObjectRigidBody(h, true);
        ASSERT_NE(h->dwRigidBody, 0u);
        crates.push_back(h);
    }
    // Lights with death parameters at the edge of the reach.
    auto withDeath = [](ObjectRecord* h, bool doomedPane) {
        DeathParams dp;
        dp.bOn = 1;
        dp.fHealth = 100;
        dp.bPaneCrashOn = doomedPane ? 1 : 0;
        SetObjectDeathParams(h, dp);
        return h;
    };
    ObjectRecord* inside = withDeath(Make(OT_LIGHT, {0, 319, 0}), false);
    ObjectRecord* edge = withDeath(Make(OT_LIGHT, {0, 320, 0}), false);
    ObjectRecord* half = withDeath(Make(OT_LIGHT, {0, 0, 160}), false);
    ObjectRecord* doomed = withDeath(Make(OT_LIGHT, {0, 0, 300}), true);

    g_Engine.ApplyExplosion(point, 1.0f);

    for (size_t i = 0; i < crates.size(); ++i) {
        ERigidBodyPhysics* body = nullptr;
        ASSERT_TRUE(g_RigidBodySimulation.FindBody(crates[i], &body));
        const double* P = body->m_State.P;
        EXPECT_NEAR(std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]), i < 16 ? 4000 : 0, 1e-2) << i;
    }
    EXPECT_FLOAT_EQ(edge->fHealth, 100); // exactly 320 away: untouched
    EXPECT_NEAR(inside->fHealth, 100 - (1 - 319.f / 320) * 600, 1e-3);
    EXPECT_NEAR(half->fHealth, 100 - 0.5f * 600, 1e-3);
    EXPECT_EQ(half->bExplosionKilled, 1);
    EXPECT_NEAR(half->fDeathCountdown, 0.5f + 0.1f, 1e-6);
    EXPECT_EQ(inside->bExplosionKilled, 0);
    EXPECT_FLOAT_EQ(doomed->fHealth, -1);
    EXPECT_EQ(doomed->bExplosionKilled, 1);
    EXPECT_EQ(g_MainGame.m_fLastExplosionPower, 1.0f);
}

// One hit-gate case: its name, whether the hit is secondary, a setup step, the damage, and the
// expected kill result and health.
struct HitCase {
    const char* name;
    bool secondary;
    void (*setup)(DeathParams&, ObjectRecord*);
    float damage;
    bool killed;
    float healthAfter; // -1000: untouched
};

class ActivateOnHitTest : public WorldTest, public ::testing::WithParamInterface<HitCase> {};

// Each case builds a target with 10 health and an extra light named "switch", adjusts the death
// parameters, and attaches them only if bOn is still set. It then hits once and checks the
// returned kill result, bDying and the health.
TEST_P(ActivateOnHitTest, Gates) {
    const HitCase& c = GetParam();
    ObjectRecord* h = Make(OT_MESH, {}, "target");
    Make(OT_LIGHT, {}, "switch");
    auto dp = std::make_unique<DeathParams>();
    dp->bOn = 1;
    dp->fHealth = 10;
    c.setup(*dp, h);
    if (dp->bOn) SetObjectDeathParams(h, *dp);
    g_EngineObject.m_pLastActionObject = nullptr;
    const bool killed = ActivateObjectOnHit(h, {1, 2, 3}, {4, 5, 6}, c.damage, c.secondary);
    EXPECT_EQ(killed, c.killed);
    EXPECT_EQ(h->bDying, c.killed ? 1 : 0);
    if (c.healthAfter != -1000) {
        EXPECT_FLOAT_EQ(h->fHealth, c.healthAfter);
    }
    // GameAI records the hit even in the cases where a gate refuses the damage.
    EXPECT_TRUE(g_GameAI.WasHit("target")); // every hit is recorded first
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivateOnHitTest,
    ::testing::Values(HitCase{"NoDeathParams", false, [](DeathParams& d, ObjectRecord*) { d.bOn = 0; }, 50,
                              false, 0},
                      HitCase{"PrimaryRefused", false,
                              [](DeathParams& d, ObjectRecord*) { d.bPrimaryHits = 0; }, 50, false, 10},
                      HitCase{"SecondaryRefused", true,
                              [](DeathParams& d, ObjectRecord*) { d.bSecondaryHits = 0; }, 50, false, 10},
                      HitCase{"SecondaryAccepted", true,
                              [](DeathParams& d, ObjectRecord*) { d.bPrimaryHits = 0; }, 4, false, 6},
                      HitCase{"IgnoresHits", false,
                              [](DeathParams&, ObjectRecord* h) { h->bIgnoresHits = 1; }, 50, false, 10},
                      HitCase{"RequiredVariableUnset", false,
                              [](DeathParams& d, ObjectRecord*) { std::strcpy(d.szHandleDeathIf, "armed"); },
                              50, false, 10},
                      HitCase{"RequiredVariableSet", false,
                              [](DeathParams& d, ObjectRecord*) {
                                  std::strcpy(d.szHandleDeathIf, "armed");
                                  g_GameAI.SetVariable("armed", nullptr);
                              },
                              50, true, -40},
                      HitCase{"Wounded", false, [](DeathParams&, ObjectRecord*) {}, 9.5f, false, 0.5f},
                      HitCase{"KilledAtZero", false, [](DeathParams&, ObjectRecord*) {}, 10, true, 0}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return info.param.name; });

// A hit sets szSetWhenHit, fires the object named in szActivateObjectOnHit, and kills the other
// object once the hit object's health falls below the threshold. The first hit leaves 100 - 30 =
// 70, which is not below 50. The second leaves 40, so the victim starts dying.
TEST_F(ObjectApiTest, HitSetsItsVariableFiresItsTargetAndKillsBelowTheThreshold) {
    ObjectRecord* h = Make(OT_MESH, {}, "window");
    ObjectRecord* alarm = Make(OT_LIGHT, {}, "alarm_light");
    ObjectRecord* victim = Make(OT_MESH, {}, "victim");
    auto dp = std::make_unique<DeathParams>();
    dp->bOn = 1;
    dp->fHealth = 100;
    std::strcpy(dp->szSetWhenHit, "window_hit");
    std::strcpy(dp->szActivateObjectOnHit, "alarm_light");
    std::strcpy(dp->szKillOtherObjectIfHpLessThanObject, "victim");
    dp->fKillOtherObjectIfHpLessThanHp = 50;
    SetObjectDeathParams(h, *dp);
    dp->fHealth = 1;
    SetObjectDeathParams(victim, *dp);

    EXPECT_FALSE(ActivateObjectOnHit(h, {}, {}, 30, false));
    EXPECT_TRUE(g_GameAI.IsSet("window_hit"));
    EXPECT_EQ(g_EngineObject.m_pLastActionObject, alarm);
    EXPECT_EQ(victim->bDying, 0); // 70 is not below 50
    EXPECT_FALSE(ActivateObjectOnHit(h, {}, {}, 30, false));
    EXPECT_EQ(victim->bDying, 1);
}

// FireAction skips sprites and matches names without regard to case, since "LAMP" finds "lamp". A
// null object passed to RunObjectAction is ignored.
TEST_F(ObjectApiTest, FireActionFindsNoSprites) {
    Make(OT_SPRITE, {}, "flare");
    ObjectRecord* lamp = Make(OT_LIGHT, {}, "lamp");
    g_EngineObject.m_pLastActionObject = nullptr;
    g_Engine.FireAction("flare", 0);
    EXPECT_EQ(g_EngineObject.m_pLastActionObject, nullptr);
    g_Engine.FireAction("LAMP", 0);
    EXPECT_EQ(g_EngineObject.m_pLastActionObject, lamp);
    RunObjectAction(nullptr, true); // ignored
}

// Before a world is loaded, TieObject only stores the target and socket names as pending.
// ApplyPendingTies then ties the object even when no object has that name, leaving pTiedTo null
// and keeping the names. Tying with false and null names unties the object.
TEST_F(ObjectApiTest, TiesArePendingUntilAWorldIsLoaded) {
    ObjectRecord* gun = Make(OT_MESH, {}, "gun");
    ObjectRecord* crate = Make(OT_MESH, {}, "crate");
    g_Engine.TieObject(gun, true, "guard", "hand");
    EXPECT_EQ(gun->bTied, 0);
    ASSERT_NE(gun->pPendingTieObject, nullptr);
    EXPECT_STREQ(gun->pPendingTieObject, "guard");
    EXPECT_STREQ(gun->pPendingTieSocket, "hand");

    g_Engine.m_bWorldLoaded = 1;
    g_Engine.ApplyPendingTies();
    EXPECT_EQ(gun->pPendingTieObject, nullptr);
    EXPECT_EQ(gun->bTied, 1); // no such object yet: tied to none, names kept
    EXPECT_EQ(gun->pTiedTo, nullptr);
    EXPECT_STREQ(gun->szTieObject, "guard");

    // An object found without the socket is reported and not tied.
    ObjectRecord* lamp = Make(OT_LIGHT);
    MarkConsole();
    // "crate" exists but has no socket named "top", so the tie is reported and refused.
    g_Engine.TieObject(lamp, true, "crate", "top");
    EXPECT_TRUE(Printed("Tie: crate nie ma socketa top"));
    EXPECT_EQ(lamp->bTied, 0);
    (void)crate;

    g_Engine.TieObject(gun, false, nullptr, nullptr);
    EXPECT_EQ(gun->bTied, 0);
}

// Object and socket names of 60 characters are accepted, and 61 are refused with a separate
// message for each. Reading a 60-character name back into 32-byte buffers keeps 31 characters and
// prints one message per name that was cut.
TEST_F(ObjectApiTest, TieNamesThatDoNotFitAreRefused) {
    g_Engine.m_bWorldLoaded = 1;
    ObjectRecord* h = Make(OT_LIGHT);
    const std::string fits(60, 'o'), tooLong(61, 'o');
    struct Case {
        const std::string* object;
        const std::string* socket;
        const char* message;
        bool tied;
    } cases[] = {
        {&tooLong, &fits, "!!! 1", false},
        {&fits, &tooLong, "!!! 2", false},
        {&fits, &fits, nullptr, true},
    };
    for (const Case& c : cases) {
        // bTied is cleared before each case so that a case's result does not carry over from the
        // previous one.
        h->bTied = 0;
        MarkConsole();
        g_Engine.TieObject(h, true, c.object->c_str(), c.socket->c_str());
        EXPECT_EQ(h->bTied, c.tied ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(Printed(c.message));
        }
    }
    EXPECT_EQ(std::string(h->szTieObject), fits);

    // Reading the tie back into 32-byte buffers reports and cuts long names.
    char object[32], socket[32];
    uint8_t tied = 0;
    MarkConsole();
    GetObjectTie(h, &tied, object, socket);
    EXPECT_EQ(tied, 1);
    EXPECT_EQ(std::string(object), fits.substr(0, 31));
    EXPECT_TRUE(Printed("!!! 3"));
    EXPECT_TRUE(Printed("!!! 4"));
}

// What hung on a deleted object is untied; a zero push wakes the physics
// of those that have or may make a body, and leaves a world object without
// a shape alone (no body, and no report of its lack).
struct UntieCase {
    // One untie case: whether the gun is a world object, the physics shape it is given, and
    // whether it should end up with a body.
    const char* name;
    bool worldObject;
    int32_t shape;
    bool body;
};

class UntieTest : public WorldTest, public ::testing::WithParamInterface<UntieCase> {};

// Deleting the skinned target unties the gun and pushes it with zero force. The gun gets a body
// unless it is a world object with shape 0, and even then the missing-physics message is not
// printed although Debug is on.
TEST_P(UntieTest, DeletingATargetUntiesItsObjectsAndWakesOnlyThoseWithPhysics) {
    const UntieCase& c = GetParam();
    g_Engine.m_bWorldLoaded = 1;
    Debug = 1;
    ObjectRecord* target = Make(OT_SKINMESH, {}, "guard");
    ObjectRecord* gun = Make(OT_MESH, {}, "gun");
    gun->bWorldObject = c.worldObject;
    RigidBodyPhysicsParams params;
    params.Reset();
    params.iShape = c.shape;
    SetObjectRigidBodyPhysicsParams(gun, params);
    gun->bTied = 1;
    g_Engine.SetTiedTo(gun, target);
    MarkConsole();
    g_Engine.DeleteObject(target);
    EXPECT_EQ(gun->bTied, 0);
    EXPECT_EQ(gun->pTiedTo, nullptr);
    EXPECT_EQ(gun->dwRigidBody != 0, c.body);
    EXPECT_FALSE(Printed("PutForceToObject: gun nie ma fizyki!"));
}

INSTANTIATE_TEST_SUITE_P(Objects, UntieTest,
                         ::testing::Values(UntieCase{"MadeByTheGame", false, 0, true},
                                           UntieCase{"WorldObjectWithAShape", true, 1, true},
                                           UntieCase{"WorldObjectWithoutPhysics", true, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the look is forced, the from-object's flags are replaced by 128. Calling with null objects
// gives back the saved 0x2005 and clears the look. Each call sets the cut fade alpha to 1.
TEST_F(ObjectApiTest, ForcedLookHidesTheFromObjectAndGivesItsFlagsBack) {
    ObjectRecord* from = Make(OT_MESH);
    ObjectRecord* at = Make(OT_MESH);
    from->dwFlags = 0x2005;
    g_Panel.m_fCutFadeTime = 10.0f;
    g_Panel.m_fCutFadeAlpha = 0;
    ForceCameraToLook(from, at);
    EXPECT_EQ(from->dwFlags, 128u);
    EXPECT_EQ(g_Engine.m_hLookFrom, from);
    EXPECT_EQ(g_Engine.m_hLookAt, at);
    EXPECT_EQ(g_Panel.m_fCutFadeAlpha, 1.0f);
    g_Panel.m_fCutFadeTime = 10.0f;
    g_Panel.m_fCutFadeAlpha = 0;
    ForceCameraToLook(nullptr, nullptr);
    EXPECT_EQ(from->dwFlags, 0x2005u);
    EXPECT_EQ(g_Engine.m_hLookFrom, nullptr);
    EXPECT_EQ(g_Panel.m_fCutFadeAlpha, 1.0f); // the cut fade
}

// Each reference takes 12 bytes in the file: a record's Pesel, or 12 zero bytes for null. Reading
// back resolves the first entry to h and the second to null, which overwrites b's old value.
TEST_F(ObjectApiTest, PeselReferencesInBinaryFiles) {
    ObjectRecord* h = Make(OT_MESH);
    const std::string path = (dir_ / "refs.bin").string();
    os::File fOwner(std::fopen(path.c_str(), "wb"));
    std::FILE* f = fOwner.get();
    FileWritePesel(f, h);
    FileWritePesel(f, nullptr);
    fOwner.Close();
    // The write handle was closed first, so the same path can now be reopened for reading.
    fOwner = os::File(std::fopen(path.c_str(), "rb"));
    f = fOwner.get();
    uint8_t bytes[24];
    ASSERT_EQ(std::fread(bytes, 1, 24, f), 24u);
    EXPECT_EQ(std::memcmp(bytes, &h->Pesel, 12), 0);
    for (int i = 12; i < 24; ++i)
        EXPECT_EQ(bytes[i], 0);
    std::rewind(f);
    ObjectRecord* a = nullptr;
    ObjectRecord* b = h;
    FileReadPesel(f, &a);
    FileReadPesel(f, &b);
    fOwner.Close();
    EXPECT_EQ(a, h);
    EXPECT_EQ(b, nullptr);
}

} // namespace
