// The characters of an open world, on the program's own device and the demo
// data: the world's open makes the fake hero, a new character gets one of its
// description's models (or the one it is given), its hat and its weapon, the
// failures are named, and the world's close frees every character.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_world_test {

namespace {

constexpr const char* kMark = "-- characters in a world test --";
constexpr const char* kModel = "models\\manekin\\manekin.x";
constexpr const char* kLowModel = "models\\manekin\\manekin_lowpoly.x";

int TextureRecords() {
    int n = 0;
    for (const strtexture* t = g_Renderer.FirstTexture(); t; t = t->next)
        ++n;
    return n;
}

TEST(PostacWorld, TheWorldMakesTheFakeHeroAndNewCharactersTheirModelsHatsAndWeapons) {
    support::Restore<bool> tracking(g_bTrackAllocations);
    support::DataCopy data("postac_world");
    // A kind with three models, and kinds whose model or weapon is missing.
    std::ofstream(data.Dir() / "scripts" / "postacie" / "zz_test.txt", std::ios::binary)
        << "postac three\nmodel " << kModel << "\nmodel " << kLowModel << "\nmodel " << kModel
        << "\nweapon MP\n\npostac broken\nmodel models\\nope.x\nweapon Bazooka\n";
    g_bTrackAllocations = true;
    g_Debug.ClearAllocations();
    g_PostacMgr.FreeDescriptions();
    g_PostacMgr.LoadPostacie();
    {
        support::EngineOnDevice engine("characters", 160, 120);
        ASSERT_TRUE(engine.Started()) << engine.Error();
        g_Console.Print(kMark);
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));

        // The fake hero, made at the world's open.
        strpostac* hero = g_PostacMgr.FindByName("FAKE_HERO", true);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(hero, g_PostacMgr.m_pFakeHero);
        EXPECT_EQ(hero->bFakeHero, 1);
        ASSERT_NE(hero->pDsc, nullptr);
        EXPECT_STREQ(hero->pDsc->name, "_fake_hero");
        EXPECT_EQ(hero->fContactDistance, 0.0f);
        EXPECT_EQ(g_Debug.GetAllocationCount("strpostac"), 1u);
        g_PostacMgr.CreateCharacterModel(hero, false, nullptr);
        ASSERT_NE(hero->hObjects[0], nullptr);
        EXPECT_STREQ(hero->hObjects[0]->szName, "Fake hero");
        EXPECT_EQ(hero->hObjects[0]->dwType, uint32_t(OT_MESH));
        EXPECT_EQ(hero->hWeapon, nullptr);

        // A guard of the arena's cast: the model, its hat and its pistol.
        orientation o;
        o.InitYawPitchRoll(0.5f, 0, 0);
        strpostac* guard = g_PostacMgr.CreatePostac("arena_guard", {64, 0, 128}, o);
        ASSERT_NE(guard, nullptr);
        std::snprintf(guard->szName, sizeof guard->szName, "guard_1");
        g_PostacMgr.FirstUpdate(guard, nullptr);
        ObjectRecord* model = guard->hObjects[0];
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->dwType, uint32_t(OT_SKINMESH));
        EXPECT_STREQ(model->szName, "guard_1");
        EXPECT_EQ(g_PostacMgr.FindByObject(model), guard);
        math::Vec3 at;
        GetObjectPosition(model, &at);
        EXPECT_FLOAT_EQ(at.x, 64.0f);
        EXPECT_FLOAT_EQ(at.z, 128.0f);
        math::Vec3 scale;
        GetObjectScale(model, &scale);
        EXPECT_FLOAT_EQ(scale.x, 1.0f);
        float range = 0;
        GetObjectDisappearRange(model, &range);
        EXPECT_FLOAT_EQ(range, 9999999.0f);
        EXPECT_EQ(model->dwFlags2 & 0x18000000u, 0x18000000u);
        ASSERT_NE(guard->hHat, nullptr);
        EXPECT_STREQ(guard->szHatSocket, "hat");
        const std::string hat = guard->hHat->szFileName;
        EXPECT_TRUE(StrCmpNoCase(hat.c_str(), "prefabs\\hats\\cap.x") == 0 ||
                    StrCmpNoCase(hat.c_str(), "prefabs\\hats\\helmet.x") == 0)
            << hat;
        ASSERT_NE(guard->pHeldItem, nullptr);
        EXPECT_STREQ(guard->pHeldItem->pDescription->szKeyName, "Glock");
        EXPECT_EQ(guard->pHeldItem->dwState, 2u);
        EXPECT_EQ(guard->hWeapon, guard->pHeldItem->hObject);
        EXPECT_EQ(g_PostacMgr.FindByObject(guard->hWeapon), nullptr);
        // Once per character.
        g_PostacMgr.CreateCharacterModel(guard, false, nullptr);
        EXPECT_EQ(guard->hObjects[0], model);

        // One of three models at random; a given name always wins.
        std::set<std::string> chosen;
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            os::Srand(seed);
            strpostac* p = g_PostacMgr.CreatePostac("three", {}, o);
            ASSERT_NE(p, nullptr);
            g_PostacMgr.CreateCharacterModel(p, false, nullptr);
            chosen.insert(p->szModel);
            strpostac* q = g_PostacMgr.CreatePostac("three", {}, o);
            g_PostacMgr.CreateCharacterModel(q, false, kLowModel);
            EXPECT_STREQ(q->szModel, kLowModel);
            ASSERT_NE(q->hObjects[0], nullptr);
        }
        EXPECT_EQ(chosen, (std::set<std::string>{kModel, kLowModel}));

        // What cannot be made is named; the character lives on.
        strpostac* broken = g_PostacMgr.CreatePostac("broken", {}, o);
        ASSERT_NE(broken, nullptr);
        std::snprintf(broken->szName, sizeof broken->szName, "b1");
        g_PostacMgr.CreateCharacterModel(broken, false, nullptr);
        EXPECT_EQ(broken->hObjects[0], nullptr);
        EXPECT_EQ(broken->pHeldItem, nullptr);
        EXPECT_TRUE(
            support::PrintedStartSince(kMark, "Failed creating model \"models\\nope.x\" for character b1"));
        EXPECT_TRUE(support::PrintedStartSince(kMark, "Failed weapon \"Bazooka\" for character b1"));
        EXPECT_TRUE(broken->bUsed);

        // Closing the world frees every character.
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
        EXPECT_EQ(g_Debug.GetAllocationCount("strpostac"), 1u); // the new world's fake hero
        EXPECT_EQ(g_PostacMgr.FindByName("guard_1", false), nullptr);
    }
    EXPECT_EQ(g_Debug.GetAllocationCount("strpostac"), 0u);
    g_PostacMgr.FreeDescriptions();
    EXPECT_EQ(g_Debug.GetAllocationCount("strFaza"), 0u);
}

// A kind's models are preloaded once a world, far away and hidden, and their
// hats, texture variants and animations loaded: the world's close deletes
// them, and the next world preloads them again.
TEST(PostacWorld, EachWorldPreloadsItsKindsModelsAgain) {
    support::DataCopy data("postac_preload");
    std::ofstream(data.Dir() / "scripts" / "postacie" / "zz_test.txt", std::ios::binary)
        << "postac two\nmodel " << kModel << "\nmodel " << kLowModel << "\nmodel " << kModel << "\n";
    g_PostacMgr.FreeDescriptions();
    g_PostacMgr.LoadPostacie();
    {
        support::EngineOnDevice engine("preload", 160, 120);
        ASSERT_TRUE(engine.Started()) << engine.Error();
        for (int world = 0; world < 2; ++world) {
            SCOPED_TRACE(world);
            ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
            ASSERT_EQ(g_PostacMgr.m_hPreloaded[0], nullptr) << "none at the world's open";
            g_PostacMgr.PreloadCharacterSounds("two");
            g_PostacMgr.PreloadCharacterSounds("two");
            for (int i = 0; i < 2; ++i) {
                ObjectRecord* h = g_PostacMgr.m_hPreloaded[i];
                ASSERT_NE(h, nullptr) << i;
                EXPECT_TRUE(h->bUsed);
                EXPECT_EQ(h->dwType, uint32_t(OT_SKINMESH));
                EXPECT_EQ(h->dwKindFlags & 1024u, 1024u);
                EXPECT_STREQ(g_PostacMgr.m_szPreloaded[i], i == 0 ? kModel : kLowModel);
            }
            EXPECT_EQ(g_PostacMgr.m_hPreloaded[2], nullptr) << "each model once";
            // The model's hats too: a character given one in play reads no file.
            const int meshes = g_MeshMgr.NumMeshes();
            for (const char* hat : {"prefabs\\hats\\cap.x", "prefabs\\hats\\helmet.x"})
                EXPECT_GE(g_MeshMgr.GetMesh(hat), 0) << hat;
            EXPECT_EQ(g_MeshMgr.NumMeshes(), meshes) << "a hat loaded only when asked for";

            // Every variant of their texture with its normal map, and every
            // animation of their folder: characters made in play (respawns)
            // wear the variants in turn and play what they play, reading
            // nothing.
            for (const char* variant : {"manekin_a.tga", "manekin_b.tga", "manekin_c.tga"}) {
                const strtexture* t = g_Renderer.FindTexture(variant);
                ASSERT_NE(t, nullptr) << variant;
                EXPECT_NE(t->pNormal, nullptr) << variant;
            }
            for (int i = 0; i < 2; ++i) {
                const ESkinMeshBase* base = g_PostacMgr.m_hPreloaded[i]->SkinMesh()->m_pSkinMeshBase;
                int loaded = 0;
                for (int a = 0; a < base->m_iNumAnimations; ++a)
                    loaded += base->m_pAnimations[a] && base->m_pAnimations[a]->dwNumTracks != 0 ? 1 : 0;
                EXPECT_GT(base->m_iNumAnimationNames, 0) << base->m_szFileName;
                EXPECT_EQ(loaded, base->m_iNumAnimationNames) << base->m_szFileName;
            }
            const int textures = TextureRecords();
            const uint32_t animations = g_SkinMeshMgr.m_dwNumAnimations;
            orientation o;
            for (int n = 0; n < 4; ++n) {
                strpostac* p = g_PostacMgr.CreatePostac("two", {}, o);
                ASSERT_NE(p, nullptr);
                g_PostacMgr.FirstUpdate(p, nullptr);
                ASSERT_NE(p->hObjects[0], nullptr);
                ESkinMesh* skin = p->hObjects[0]->SkinMesh();
                const ESkinMeshBase* base = skin->m_pSkinMeshBase;
                for (int a = 0; a < base->m_iNumAnimationNames; ++a)
                    EXPECT_GE(skin->FindAnimationAndLoadIfNotPresent(base->m_szAnimationNames[a]), 0);
            }
            EXPECT_EQ(TextureRecords(), textures);
            EXPECT_EQ(g_SkinMeshMgr.m_dwNumAnimations, animations);
        }
    }
    g_PostacMgr.FreeDescriptions();
    g_PostacMgr.LoadPostacie();
}

} // namespace

} // namespace postac_world_test
