// The characters' save block on the arena: an entry's fields at their
// offsets (worked out by hand from the field list), the markers and the end
// byte, who is never written, and a load that re-creates the characters,
// skips an entry whose description is gone by its skinned state's length,
// brings the dead back dead and takes nothing from a cut block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/FileHelpers.h"
#include "game/save/SaveMgr.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "tests/actors/PostacArena.h"
#include "tests/game/SaveFiles.h"

namespace {

using savefiles::Bytes;
using savefiles::F32At;
using savefiles::TextAt;
using savefiles::U32At;

constexpr const char* kModelFile = "models\\manekin\\manekin.x"; // 24 characters

class PostacSave : public support::PostacArena {
  protected:
    static void SetUpTestSuite() { support::PostacArena::SetUpTestSuite(); }
    void TearDown() override {
        if (marker_) g_Engine.DeleteObject(marker_);
        marker_ = nullptr;
        support::PostacArena::TearDown();
    }

    static Bytes Block() {
        return savefiles::Written([](std::FILE* f) { g_PostacMgr.SavePostacie(f); });
    }
    static size_t Characters() {
        size_t n = 0;
        for (const strpostac& p : g_PostacMgr.m_Postacie)
            n += p.bUsed && !p.bFakeHero;
        return n;
    }
    // The load as the save manager makes it: every character goes first.
    static bool Load(const Bytes& b, long* end = nullptr) {
        g_PostacMgr.DeleteAllCharacters();
        os::File in = savefiles::Stream(b);
        const bool whole = g_PostacMgr.LoadPostacieSave(in.get());
        if (end) *end = std::ftell(in.get());
        return whole;
    }
    // A guard with distinct values in the fields the tests look at.
    strpostac* Guard() {
        strpostac* p = Make("ramowy", "guard_1", {64, 0, 256});
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        std::snprintf(p->szAnimation, sizeof p->szAnimation, "stoi");
        p->szFloorName[0] = 0;
        std::snprintf(p->szBezier, sizeof p->szBezier, "rail");
        p->szRunTarget[0] = p->szRunPhases[0][0] = p->szRunPhases[1][0] = p->szRunBezier[0] = 0;
        p->fHealth = 37.5f;
        p->bFlagH = 1;
        p->fBezierDistance = 2.5f;
        p->vPathPoints[1] = {7, 8, 9};
        p->dwNumPathPoints = 2;
        marker_ = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0);
        p->hStickMarker = marker_;
        return p;
    }

    ObjectRecord* marker_ = nullptr;
};

TEST_F(PostacSave, AWorldWithoutCharactersIsOneByteAndItsLoadRemakesTheHeroDouble) {
    g_PostacMgr.DeleteAllCharacters();
    g_BytesWritten = 0;
    ASSERT_EQ(Block(), Bytes{0});
    EXPECT_EQ(g_BytesWritten, 0u) << "the end byte is not counted";
    g_PostacMgr.m_Events[3].bUsed = 1;
    long end = 0;
    ASSERT_TRUE(Load(Bytes{0}, &end));
    EXPECT_EQ(end, 1);
    EXPECT_EQ(g_PostacMgr.m_Events[3].bUsed, 0);
    EXPECT_EQ(Characters(), 0u);
    ASSERT_NE(g_PostacMgr.m_pFakeHero, nullptr);
    EXPECT_EQ(g_PostacMgr.m_pFakeHero->bFakeHero, 1);
    EXPECT_STREQ(g_PostacMgr.m_pFakeHero->szName, "fake_hero");
    // The hero double and a removed character are never written.
    strpostac* p = Guard();
    ASSERT_NE(p, nullptr);
    p->bRemoved = 1;
    EXPECT_EQ(Block(), Bytes{0});
}

TEST_F(PostacSave, AnEntryHoldsItsFieldsInOrderAndItsSkinnedStateBehindItsLength) {
    strpostac* p = Guard();
    ASSERT_NE(p, nullptr);
    g_BytesWritten = 0;
    const Bytes b = Block();
    savefiles::Seed("character_block", "guard.bin", b);
    EXPECT_EQ(g_BytesWritten, b.size() - 2) << "all but the marker and the end byte are counted";
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(TextAt(b, 1, 64), std::string("ramowy") + std::string(58, '\0'));
    EXPECT_EQ(F32At(b, 65), 64.0f);
    EXPECT_EQ(F32At(b, 73), 256.0f);
    EXPECT_EQ(F32At(b, 77 + 12), 1.0f); // the start orientation: the identity's w
    EXPECT_EQ(U32At(b, 193), 24u);
    EXPECT_EQ(TextAt(b, 197, 24), kModelFile);
    EXPECT_EQ(TextAt(b, 221, 64), std::string("guard_1") + std::string(57, '\0'));
    EXPECT_EQ(TextAt(b, 285, 64), std::string("stoi") + std::string(60, '\0'));
    EXPECT_EQ(U32At(b, 349), p->hObjects[0]->dwFlags);
    EXPECT_EQ(b[365], 0);                     // dead
    EXPECT_EQ(U32At(b, 379 + 16), 2u);        // path point count
    EXPECT_EQ(F32At(b, 403 + 11 * 4), 37.5f); // health
    EXPECT_EQ(F32At(b, 931 + 12), 7.0f);      // path point 1
    EXPECT_EQ(F32At(b, 931 + 12 + 8), 9.0f);
    // After the model text (24) and the animation name "stoi": x = 5674.
    EXPECT_EQ(U32At(b, 5638), 24u);
    EXPECT_EQ(TextAt(b, 5670, 4), "stoi");
    // The stick marker as its PESEL at y + 41 (y = x + 33 with no floor name).
    const PESEL& pesel = marker_->Pesel;
    EXPECT_EQ(U32At(b, 5748), pesel.dwTime);
    EXPECT_EQ(U32At(b, 5752), pesel.dwRand);
    EXPECT_EQ(U32At(b, 5756), pesel.dwSlot);
    EXPECT_EQ(b[357 + 17], 1);   // flag H
    EXPECT_EQ(b[5707 + 171], 1); // flag H again
    EXPECT_EQ(U32At(b, 5899 - 8), 4u);
    EXPECT_EQ(TextAt(b, 5895, 4), "rail");
    EXPECT_EQ(F32At(b, 5900), 2.5f); // the distance along the Bezier curve
    // The skinned state fills its length exactly; the textures the model
    // wears follow behind theirs (a count, then each texture's name and
    // variant), then the block's end byte.
    const uint32_t length = U32At(b, 5983);
    EXPECT_GT(length, 0u);
    const size_t worn = 5983u + 4u + length;
    const ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->m_dwNumTextureSubstitutions, 1u) << "the dummy's texture has substitutes";
    const std::string name = skin->m_szTextureNames[0], variant = skin->m_szTextureVariants[0];
    EXPECT_EQ(U32At(b, worn + 4), 1u);
    EXPECT_EQ(U32At(b, worn + 8), name.size());
    EXPECT_EQ(TextAt(b, worn + 12, name.size()), name);
    EXPECT_EQ(U32At(b, worn + 12 + name.size()), variant.size());
    EXPECT_EQ(TextAt(b, worn + 16 + name.size(), variant.size()), variant);
    EXPECT_EQ(U32At(b, worn), 12u + name.size() + variant.size());
    EXPECT_EQ(b.size(), worn + 4u + U32At(b, worn) + 1u);
    EXPECT_EQ(b.back(), 0);
}

// Models are handed their texture's variants in turn: a character made
// again on loading comes back in the variant it was saved in, not the next.
TEST_F(PostacSave, ACharacterComesBackInTheTextureVariantItWore) {
    strpostac* p = Guard();
    ASSERT_NE(p, nullptr);
    const ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->m_dwNumTextureSubstitutions, 1u);
    const std::string wore = skin->m_szTextureVariants[0];
    const Bytes b = Block();
    ASSERT_TRUE(Load(b));
    strpostac* back = g_PostacMgr.FindByName("guard_1", true);
    ASSERT_NE(back, nullptr);
    const ESkinMesh* again = back->hObjects[0]->SkinMesh();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->m_szTextureVariants[0]), wore);
    const std::span<const uint32_t> ids = again->FirstTextureIds();
    ASSERT_FALSE(ids.empty());
    const strtexture* t = g_Renderer.GetTexture(ids[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->szName), wore);
}

TEST_F(PostacSave, ALoadRemakesTheCharacterWithItsFieldsAndObjectReferences) {
    strpostac* p = Guard();
    ASSERT_NE(p, nullptr);
    const Bytes b = Block();
    long end = 0;
    ASSERT_TRUE(Load(b, &end));
    EXPECT_EQ(end, long(b.size()));
    strpostac* back = g_PostacMgr.FindByName("guard_1", true);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->hObjects[0], nullptr);
    EXPECT_STREQ(back->hObjects[0]->szFileName, kModelFile);
    EXPECT_STREQ(back->pFaza->name, "stoi");
    EXPECT_EQ(back->vPosition, math::Vec3(64, 0, 256));
    EXPECT_EQ(back->hObjects[0]->vPosition, math::Vec3(64, 0, 256));
    EXPECT_EQ(back->fHealth, 37.5f);
    EXPECT_EQ(back->bFlagH, 1);
    EXPECT_EQ(back->fBezierDistance, 2.5f);
    EXPECT_EQ(back->hStickMarker, marker_);
    EXPECT_EQ(back->vPathPoints[1], math::Vec3(7, 8, 9));
    EXPECT_EQ(back->dwNumPathPoints, 2u);
    EXPECT_EQ(back->hObjects[0]->dwKindFlags, 2u);
    // Written again, the entry is the same up to its skinned state (whose
    // animation the load restarted after reading it).
    EXPECT_EQ(savefiles::FirstDifference(savefiles::Cut(Block(), 5983), savefiles::Cut(b, 5983)), SIZE_MAX);
}

// A bot in cover: the cover's own fields sit at their places in the entry
// (offsets from the guard's layout above: x = 5674, y = 5707) and come back
// into the fields the cover's steps read, so that its timers, its marker's
// frame and a throw under way go on after the load.
TEST_F(PostacSave, ABotInCoverComesBackWithItsCoverState) {
    strpostac* p = Guard();
    ASSERT_NE(p, nullptr);
    p->bStick = 1;
    p->dwStickState = 13;
    p->iCoverAggression = -2;
    struct Float {
        const char* what;
        size_t at;
        float strpostac::*field;
        float value;
    };
    const Float floats[] = {
        {"walk timer", 411, &strpostac::fBotTimer, 1.25f},
        {"stick timer (peek time)", 5780, &strpostac::fStickTimer, 0.8125f},
        {"time in cover", 5784, &strpostac::fTimeInCover, 6.5f},
        {"peek timer", 5788, &strpostac::fPeekTimer, 0.375f},
        {"stick radius", 5793, &strpostac::fStickRadius, 40.0f},
        {"reach", 5797, &strpostac::fStickReach, 24.0f},
        {"probe distance", 5801, &strpostac::fStickProbe, 96.0f},
        {"throw timer", 5865, &strpostac::fThrowTimer, 0.5f},
        {"since the last throw", 5869, &strpostac::fSinceThrow, 3.75f},
        {"walk timer again", 5886, &strpostac::fBotTimer, 1.25f},
        {"Bezier length", 5904, &strpostac::fBezierLength, 640.0f},
    };
    struct Vector {
        const char* what;
        size_t at;
        math::Vec3 strpostac::*field;
        math::Vec3 value;
    };
    const Vector vectors[] = {
        {"stick position", 5805, &strpostac::vStickPosition, {10, 20, 30}},
        {"stick facing", 5817, &strpostac::vStickFacing, {0, 0, -1}},
        {"half box", 5829, &strpostac::vStickHalfExtents, {48, 32, 4}},
        {"lowered centre", 5841, &strpostac::vStickCentre, {11, -12, 130}},
        {"side axis", 5853, &strpostac::vStickSide, {-1, 0, 0}},
    };
    for (const Float& f : floats)
        p->*f.field = f.value;
    for (const Vector& v : vectors)
        p->*v.field = v.value;

    const Bytes b = Block();
    savefiles::Seed("character_block", "guard_in_cover.bin", b);
    EXPECT_EQ(U32At(b, 5677), uint32_t(-2)) << "cover aggressiveness";
    EXPECT_EQ(U32At(b, 5773), 13u) << "stick state";
    for (const Float& f : floats)
        EXPECT_EQ(F32At(b, f.at), f.value) << f.what;
    for (const Vector& v : vectors)
        EXPECT_EQ(math::Vec3(F32At(b, v.at), F32At(b, v.at + 4), F32At(b, v.at + 8)), v.value) << v.what;

    ASSERT_TRUE(Load(b));
    strpostac* back = g_PostacMgr.FindByName("guard_1", true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bStick, 1);
    EXPECT_EQ(back->bBot, 1) << "a bot in cover stays a bot: it shoots only at what it sees";
    EXPECT_EQ(back->dwStickState, 13u);
    EXPECT_EQ(back->iCoverAggression, -2);
    EXPECT_EQ(back->hStickMarker, marker_);
    for (const Float& f : floats)
        EXPECT_EQ(back->*f.field, f.value) << f.what;
    for (const Vector& v : vectors)
        EXPECT_EQ(back->*v.field, v.value) << v.what;
}

TEST_F(PostacSave, AnEntryWhoseDescriptionIsGoneIsSkippedByItsLengthAndTheNextLoads) {
    ASSERT_NE(Guard(), nullptr);
    strpostac* second = Make("ramowy_debug", "second", {-64, 0, 512});
    ASSERT_NE(second, nullptr);
    const Bytes b = Block();
    savefiles::Seed("character_block", "two_kinds.bin", b);
    strPostacDsc* dsc = g_PostacMgr.FindDescription("ramowy");
    ASSERT_NE(dsc, nullptr);
    std::snprintf(dsc->name, sizeof dsc->name, "ramowy_gone");
    g_Console.Print(support::kMark);
    long end = 0;
    const bool whole = Load(b, &end);
    std::snprintf(dsc->name, sizeof dsc->name, "ramowy");
    ASSERT_TRUE(whole);
    EXPECT_EQ(end, long(b.size()));
    EXPECT_NE(Printed().find("Nie ma description ramowy\n"), std::string::npos) << Printed();
    EXPECT_EQ(g_PostacMgr.FindByName("guard_1", false), nullptr);
    strpostac* back = g_PostacMgr.FindByName("second", true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->vPosition, math::Vec3(-64, 0, 512));
    EXPECT_EQ(Characters(), 1u);
}

TEST_F(PostacSave, ADeadCharacterIsMarkedTwoAndComesBackDead) {
    // A guard of the arena's own cast.
    strpostac* p = Make("arena_guard", "guard_1", {64, 0, 256});
    ASSERT_NE(p, nullptr);
    p->bDead = true;
    const Bytes b = Block();
    savefiles::Seed("character_block", "dead_arena_guard.bin", b);
    EXPECT_EQ(b[0], 2);
    auto usedItems = [] {
        return std::count_if(std::begin(g_ItemMgr.m_Items), std::end(g_ItemMgr.m_Items),
                             [](const ItemSlot& s) { return s.bUsed; });
    };
    g_PostacMgr.DeleteAllCharacters();
    const auto itemsBefore = usedItems();
    ASSERT_TRUE(Load(b));
    strpostac* back = g_PostacMgr.FindByName("guard_1", false);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->bDead);
    EXPECT_EQ(back->hObjects[0]->dwKindFlags, 16u);
    EXPECT_EQ(g_PostacMgr.FindByName("guard_1", true), nullptr);
    // Its weapon was let go of before the save (it is the items' block's):
    // the body comes back with none in its hands, and no item of its own.
    EXPECT_EQ(back->pHeldItem, nullptr);
    EXPECT_EQ(back->hWeapon, nullptr);
    EXPECT_EQ(usedItems(), itemsBefore);
}

// A body at rest or still falling comes back lying: its ragdoll keeps the
// loaded pose and no saved animation takes it over.
TEST_F(PostacSave, ADeadBodyComesBackInItsRagDollNotStandingUp) {
    strpostac* p = Make("arena_guard", "guard_1", {64, 0, 256});
    ASSERT_NE(p, nullptr);
    ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    skin->StartPhysicsOLD(0, 0, 0, 0);
    ASSERT_EQ(skin->m_dwChannelState[0], ESkinMesh::CHANNEL_RAGDOLL) << "the model has no ragdoll";
    p->bDead = true;
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "stoi");
    const Bytes b = Block();
    ASSERT_TRUE(Load(b));
    strpostac* back = g_PostacMgr.FindByName("guard_1", false);
    ASSERT_NE(back, nullptr);
    ESkinMesh* backSkin = back->hObjects[0]->SkinMesh();
    ASSERT_NE(backSkin, nullptr);
    EXPECT_EQ(backSkin->m_dwChannelState[0], ESkinMesh::CHANNEL_RAGDOLL);
}

// Step 11: without a one-shot animation the saved animation starts again;
// with one, the model keeps what its phase switch gave it.
TEST_F(PostacSave, TheSavedAnimationRestartsUnlessAOneShotPlays) {
    for (const uint8_t oneShot : {0, 1}) {
        strpostac* p = Guard();
        ASSERT_NE(p, nullptr);
        std::snprintf(p->szAnimation, sizeof p->szAnimation, "idzie");
        p->bOneShot = oneShot;
        const Bytes b = Block();
        ASSERT_TRUE(Load(b));
        strpostac* back = g_PostacMgr.FindByName("guard_1", true);
        ASSERT_NE(back, nullptr);
        ESkinMesh* skin = back->hObjects[0]->SkinMesh();
        ASSERT_NE(skin, nullptr);
        const strSkinMeshAnimation* playing = skin->ChannelAnimation(0);
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(std::string(playing->szName) == "idzie", oneShot == 0) << playing->szName;
        g_PostacMgr.DeleteAllCharacters();
        g_Engine.DeleteObject(marker_);
        marker_ = nullptr;
    }
}

TEST_F(PostacSave, ACutBlockMakesNoHalfReadCharacter) {
    ASSERT_NE(Guard(), nullptr);
    const Bytes b = Block();
    const uint32_t length = U32At(b, 5983);
    for (size_t n :
         {size_t(0), size_t(1), size_t(300), size_t(5000), size_t(5985), size_t(5990), b.size() - 1}) {
        g_Console.Print(support::kMark);
        EXPECT_FALSE(Load(savefiles::Cut(b, n))) << n;
        // The last cut loses only the end byte: its character is whole.
        EXPECT_EQ(Characters(), n == b.size() - 1 ? 1u : 0u) << n;
        if (n >= 5987 && n < 5987 + length) {
            EXPECT_NE(Printed().find("runs past the file"), std::string::npos) << n;
        }
    }
}

// The save manager's load first clears what the actors' blocks bring back:
// the weapon in hand and the carried ones, the characters and their events,
// the laser beams and the items. (Owners that save nothing here: the reset
// alone shows.)
TEST_F(PostacSave, TheLoadsResetClearsTheActorsFirst) {
    ASSERT_NE(Guard(), nullptr);
    const math::Vec3 at{0, 0, 0};
    ItemSlot* carried = g_ItemMgr.AddItemByName("Glock", &at, nullptr);
    ASSERT_NE(carried, nullptr);
    carried->dwState = 1;
    g_WeaponMgr.m_pCarried[0] = carried;
    g_WeaponMgr.SelectWeaponNow(0);
    ASSERT_EQ(g_WeaponMgr.m_pCurrentWeapon, carried);
    g_PostacMgr.m_Events[0].bUsed = 1;
    ASSERT_LT(g_LaserMgr.AddBeam({0, 0, 0}, {0, 0, 100}, 0xFF0000, 0), LaserMgr::MAX_BEAMS);

    static const SaveBlockOwner kNothing{"nothing", [](std::FILE*) {}, [](std::FILE*) { return true; },
                                         nullptr};
    static const std::vector<SaveBlockOwner> kOwners(savefile::NUM_BLOCKS, kNothing);
    g_SaveMgr.m_Blocks = kOwners;
    const std::vector<uint8_t> file = g_SaveMgr.Compose(false, nullptr);
    const bool loaded = g_SaveMgr.LoadFile("save\\reset.sav", file);
    g_SaveMgr = CSaveMgr{};
    EXPECT_TRUE(loaded);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr);
    EXPECT_EQ(g_WeaponMgr.m_pCarried[0], nullptr);
    EXPECT_EQ(Characters(), 0u);
    EXPECT_EQ(g_PostacMgr.m_Events[0].bUsed, 0);
    EXPECT_EQ(g_LaserMgr.NumActiveBeams(), 0u);
    for (const ItemSlot& s : g_ItemMgr.m_Items)
        EXPECT_FALSE(s.bUsed);
}

} // namespace
