// The skinned models in the engine's life, on the program's own device and
// the demo data: the start collects the common animation names, the arena's
// character loads its model and twin once each, and the engine's release
// leaves no record of the subsystem, no pose record and no cached file; the
// demo world's three characters share one base and each has its ragdoll, and
// a world change frees every instance, their ragdolls and the base. The
// game's start of a world loads its held weapon models and arms among them,
// so these run with the game.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

// The weapons of the demo items (tools/gen_weapons.py): each held model is
// preloaded as a skinned object at every world start.
constexpr uint32_t kHeldModels = 6;
// The start kit's weapons (MP, Sniper, Glock) are carried from the world's
// open, each with a held model of its own.
constexpr uint32_t kCarriedHeldModels = 3;
// The weapon manager's grenade hand and knife arm, made at every world's
// open, each of a model of its own.
constexpr uint32_t kArms = 2;

int CachedEntries() {
    int n = 0;
    for (const FileCacheManager::Entry& e : g_FileCache.m_Cache)
        n += e.used ? 1 : 0;
    return n;
}

TEST(SkinMeshEngine, TheArenaCharacterLoadsThroughTheManagerAndTheReleaseFreesAll) {
    support::Restore<bool> tracking(g_bTrackAllocations);
    support::DataCopy data("skinmesh_engine");
    const int cachedBefore = CachedEntries();
    g_bTrackAllocations = true;
    g_Debug.ClearAllocations();
    {
        support::EngineOnDevice engine("skinned models", 160, 120);
        ASSERT_TRUE(engine.Started()) << engine.Error();
        ASSERT_EQ(g_SkinMeshMgr.m_iNumCommonNames, 1);
        EXPECT_STREQ(g_SkinMeshMgr.m_szCommonNames[0], "machanie");

        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
        const ObjectRecord* h = g_Engine.FindObjectByName("arena_manekin");
        ASSERT_NE(h, nullptr);
        const ESkinMesh* character = h->SkinMesh();
        ASSERT_NE(character, nullptr);
        const ESkinMeshBase* base = character->m_pSkinMeshBase;
        const ESkinMeshBase* twin = character->m_pSkinMeshBaseLowPoly;
        ASSERT_TRUE(base && twin);
        EXPECT_STREQ(base->m_szFullPath, "models\\manekin\\manekin.x");
        EXPECT_STREQ(twin->m_szFullPath, "models\\manekin\\manekin_lowpoly.x");
        EXPECT_EQ(base->m_iReferenceCount, 1);
        EXPECT_EQ(twin->m_iReferenceCount, 1);
        // With the five weapons' held models the items preload at world start,
        // and the arms.
        EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMeshBase"), 2u + kHeldModels + kArms);
        EXPECT_GT(base->m_iNumFrames, 1);
        EXPECT_STREQ(base->m_szDefaultAnimationName, "stoi");
        EXPECT_TRUE(character->m_bHasLowPoly);
        EXPECT_NE(character->m_pRagDoll, nullptr);

        std::ifstream log(data.Dir() / "!console.txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        EXPECT_EQ(text.find("skinmesh"), std::string::npos) << text;
    }
    for (const char* label : {"ESkinMeshBase", "strSkinMeshSocket", "strSkinMeshAnimation",
                              "AnimationDescEntry", "m_szAnimationNames", "strLinkField", "D3DXFRAME_DERIVED",
                              "D3DXMESHCONTAINER_DERIVED", "tBonesIndexes", "ECharacterRagDoll", "ZParticle",
                              "strDistanceConstraint", "m_SDCTable", "m_pCharacterCollisionTrojkaty"})
        EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
    EXPECT_EQ(g_LinkFieldList.Head(), nullptr);
    for (int i = 0; i < ESkinMeshMgr::MAX_BASES; ++i)
        EXPECT_EQ(g_SkinMeshMgr.Base(i), nullptr) << i;
    EXPECT_EQ(CachedEntries(), cachedBefore);
}

TEST(SkinMeshEngine, TheDemoWorldsCharactersShareABaseThatAWorldChangeFrees) {
    support::Restore<bool> tracking(g_bTrackAllocations);
    support::DataCopy data("skinmesh_world_change");
    g_bTrackAllocations = true;
    g_Debug.ClearAllocations();
    support::EngineOnDevice engine("skinned world change", 160, 120);
    ASSERT_TRUE(engine.Started()) << engine.Error();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    const ESkinMesh* skins[3] = {};
    int k = 0;
    for (const char* name : {"manekin_left", "manekin_right", "manekin_far"}) {
        const ObjectRecord* h = g_Engine.FindObjectByName(name);
        ASSERT_TRUE(h && h->SkinMesh()) << name;
        skins[k++] = h->SkinMesh();
    }
    const ESkinMesh* a = skins[0];
    for (const ESkinMesh* s : skins) {
        EXPECT_TRUE(s->IsLoaded());
        EXPECT_EQ(s->m_pSkinMeshBase, a->m_pSkinMeshBase);
        EXPECT_EQ(s->m_pSkinMeshBaseLowPoly, a->m_pSkinMeshBaseLowPoly);
        EXPECT_TRUE(s->m_pRagDoll);
    }
    EXPECT_EQ(a->m_pSkinMeshBase->m_iReferenceCount, 3);
    ASSERT_TRUE(a->m_pSkinMeshBaseLowPoly);
    EXPECT_EQ(a->m_pSkinMeshBaseLowPoly->m_iReferenceCount, 3);
    EXPECT_EQ(a->m_iNumNodes, uint32_t(a->m_pSkinMeshBase->m_iNumFrames));
    EXPECT_GT(a->m_iNumMeshes, 0u);
    EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMesh"), 3u + kHeldModels + kCarriedHeldModels + kArms);
    EXPECT_EQ(g_Debug.GetAllocationCount("m_pNodes"), 3u + kHeldModels + kCarriedHeldModels + kArms);
    EXPECT_EQ(g_Debug.GetAllocationCount("ECharacterRagDoll"), 3u);
    {
        std::ifstream log(data.Dir() / "!console.txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
        EXPECT_EQ(text.find("ESkinMesh"), std::string::npos) << text;
        EXPECT_EQ(text.find("SkinMesh:"), std::string::npos) << text;
        EXPECT_EQ(text.find("RagDoll"), std::string::npos) << text;
    }

    ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
    // The yard's own skinned objects are the items' preloaded held models
    // and the weapon manager's arms: without them (closed in the world
    // close's order) nothing of the demo world's characters may stay.
    g_WeaponMgr.Destroy();
    g_ItemMgr.Destroy();
    for (const char* label : {"ESkinMesh", "ESkinMeshBase", "m_pNodes", "m_pMeshes", "pBoneMatrices[iAttrib]",
                              "pTextureIDs", "D3DXFRAME_DERIVED", "D3DXMESHCONTAINER_DERIVED",
                              "ECharacterRagDoll", "ZParticle", "strSelfCollisionConstraint", "m_SSCDCTable"})
        EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
    for (int i = 0; i < ESkinMeshMgr::MAX_BASES; ++i)
        EXPECT_EQ(g_SkinMeshMgr.Base(i), nullptr) << i;
}

} // namespace
