// The render lists of a frame, built from texture records made without files
// and object records that the tests place in view or not: the grouping by
// description keys, translucent textures last, a texture of both kinds of
// mesh, the culling after the occlusion test, the presence flags and the
// free list behind the lookup by name.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "render/Renderer.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectRecord.h"

namespace render_list_test {

namespace {

// The names of a null-terminated list, blank-separated.
std::string Names(strtexture* const* list) {
    // Appends each name in list order and stops at the null terminator, so the list must be
    // null-terminated; the renderer's lists end with a null entry.
    std::string out;
    for (; *list; ++list) {
        // A blank goes only between names, so an empty list gives "", which several tests compare
        // against.
        if (!out.empty()) out += ' ';
        out += (*list)->szName;
    }
    return out;
}

// Counts the entries before the terminating null; it is used where comparing names would be
// unwieldy, as with a full registry or emptied lists.
size_t Count(strtexture* const* list) {
    size_t n = 0;
    while (list[n])
        ++n;
    return n;
}

// The renderer is the global g_Renderer, so each test starts and ends with ReleaseTextures;
// texture records and lists from one test never reach the next.
class RenderLists : public ::testing::Test {
  protected:
    void SetUp() override { g_Renderer.ReleaseTextures(); }
    void TearDown() override {
        g_Renderer.ReleaseTextures();
        // Some culling cases turn on the global DrawPhysics option, so it is switched off again
        // for later tests.
        DrawPhysics = false;
    }

    // An object in view and seen, shown (flags bit 0x1).
    ObjectRecord* Object(bool inView = true, bool seen = true, bool shown = true) {
        // The fixture owns each record through objects_, so a record lives until the fixture is
        // destroyed; the user lists of textures hold only raw pointers to it.
        objects_.push_back(std::make_unique<ObjectRecord>());
        ObjectRecord* h = objects_.back().get();
        h->bUsed = 1;
        h->bVisibleNow = inView;
        h->bSeen = seen;
        // Leaving the shown bit clear models an object that is in view and seen yet not shown;
        // culling removes such a user unless DrawPhysics is on.
        h->dwFlags = shown ? objflags::kFlagVisible : 0;
        return h;
    }
    strtexture* Texture(const char* name) {
        // AddTextureRecord returns null once the registry is full, and the full-registry test
        // loops until it does; a null here fails the test but is still returned.
        strtexture* t = g_Renderer.AddTextureRecord(name);
        EXPECT_NE(t, nullptr);
        return t;
    }
    // Pushes a new user node at the head of the texture's static-mesh user list and links the old
    // head back through prev, so the list stays doubly linked and the last user added comes first.
    static void UsedByMesh(strtexture* t, ObjectRecord* h) {
        auto* n = new strlistameshy();
        n->m_hObject = h;
        n->next = t->pMeshes;
        if (t->pMeshes) t->pMeshes->prev = n;
        t->pMeshes = n;
    }
    // The same push for the skinned-mesh user list, which is separate from the static-mesh one.
    static void UsedBySkinMesh(strtexture* t, ObjectRecord* h) {
        auto* n = new strlistaskinmeshy();
        n->m_hObject = h;
        n->next = t->pSkinMeshes;
        if (t->pSkinMeshes) t->pSkinMeshes->prev = n;
        t->pSkinMeshes = n;
    }

    // unique_ptr keeps each record at a fixed address as the vector grows, which matters because
    // user nodes point at the records directly.
    std::vector<std::unique_ptr<ObjectRecord>> objects_;
};

// ---- Grouping by key --------------------------------------------------------------------------

// The textures in the order the build meets them (newest first), each with
// a key class; the list puts a texture before the first one of its class,
// or at the end when there is none.
struct GroupingCase {
    const char* name;
    const char* met; // "name:class ..." in the order met
    // The names of the built list, blank-separated; every texture serves both kinds, so this one
    // order is expected of both lists.
    const char* expected;
};

class Grouping : public RenderLists, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(Grouping, ARecordGoesBeforeTheFirstEntryOfItsKeyElseToTheEnd) {
    // Created in reverse, so that the walk (newest first) meets them in order.
    std::vector<std::pair<std::string, char>> met;
    // Each item is "name:class"; the class is the item's last character and the name is what comes
    // before the colon.
    std::string listed = GetParam().met;
    for (size_t at = 0; at < listed.size();) {
        // npos means this is the last item, which ends at the end of the string.
        const size_t end = listed.find(' ', at) == std::string::npos ? listed.size() : listed.find(' ', at);
        const std::string item = listed.substr(at, end - at);
        met.emplace_back(item.substr(0, item.find(':')), item.back());
        // Steps past the blank; after the last item `at` goes beyond the size and ends the loop.
        at = end + 1;
    }
    ObjectRecord* h = Object();
    for (auto it = met.rbegin(); it != met.rend(); ++it) {
        strtexture* t = Texture(it->first.c_str());
        // Classes differ in different key fields.
        t->desc.bSpecular = it->second == 'B';
        t->desc.bWater = it->second == 'C';
        t->bAnimated = it->second == 'D';
        // Both users are the same object, which is in view, seen and shown, so each texture enters
        // both lists in the same order.
        UsedByMesh(t, h);
        UsedBySkinMesh(t, h);
    }
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Names(g_Renderer.m_pMeshTextures), GetParam().expected);
    EXPECT_EQ(Names(g_Renderer.m_pSkinMeshTextures), GetParam().expected);
}

// A worked case, LaterGroupGrows, met in order a:A b:B c:C d:C e:B f:C: a; b has no class yet, so
// it goes to the end: a b; c likewise: a b c; d goes before c: a b d c; e before b: a e b d c; f
// before d: a e b f d c. AllKeysEqual shows each newcomer going to the front of its group: a, b, c
// gives c b a.
INSTANTIATE_TEST_SUITE_P(
    Keys, Grouping,
    ::testing::Values(GroupingCase{"OneTexture", "a:A", "a"},
                      GroupingCase{"AllKeysDifferent", "a:A b:B c:C d:D", "a b c d"},
                      GroupingCase{"AllKeysEqual", "a:A b:A c:A", "c b a"},
                      GroupingCase{"ReturningKeyJoinsItsGroup", "a:A b:B c:A", "c a b"},
                      GroupingCase{"TwoGroupsInterleaved", "a:A b:B c:A d:B e:C", "c a d b e"},
                      GroupingCase{"LaterGroupGrows", "a:A b:B c:C d:C e:B f:C", "a e b f d c"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two textures differing in one field, with a third equal to the first in
// between: a field of the key splits them, any other field does not.
struct KeyFieldCase {
    const char* name;
    void (*differ)(strtexture*);
    // Whether setting that field separates b from a and c in the static-mesh list, respectively in
    // the skinned-mesh list.
    bool inMeshKey;
    bool inSkinMeshKey;
};

class KeyField : public RenderLists, public ::testing::WithParamInterface<KeyFieldCase> {};

// Trace: when the field is in the key, a comes first; b has its own key and goes to the end: a b;
// c matches a and goes before it: c a b. When it is not, all three share one key and each goes to
// the front: c b a.
TEST_P(KeyField, SplitsTheGroupOnlyWhenItIsPartOfTheListsKey) {
    ObjectRecord* h = Object();
    // Met in the order a, b, c: a and c plain, b differing.
    for (const char* name : {"c", "b", "a"}) {
        strtexture* t = Texture(name);
        if (name[0] == 'b') GetParam().differ(t);
        UsedByMesh(t, h);
        UsedBySkinMesh(t, h);
    }
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Names(g_Renderer.m_pMeshTextures), GetParam().inMeshKey ? "c a b" : "c b a");
    EXPECT_EQ(Names(g_Renderer.m_pSkinMeshTextures), GetParam().inSkinMeshKey ? "c a b" : "c b a");
}

// A companion texture (normal map, detail, lava ...); only its presence counts.
strtexture g_Companion;
strtexture* const kSomeCompanion = &g_Companion;

// Multitexture and TwoSided split only the static-mesh list; Additive, Stain and Lava split
// neither list, so textures differing only there share the plain group.
INSTANTIATE_TEST_SUITE_P(
    Fields, KeyField,
    ::testing::Values(
        KeyFieldCase{"Specular", [](strtexture* t) { t->desc.bSpecular = 1; }, true, true},
        KeyFieldCase{"FullyBright", [](strtexture* t) { t->desc.bFullyBrightInNormalMask = 1; }, true, true},
        KeyFieldCase{"Water", [](strtexture* t) { t->desc.bWater = 1; }, true, true},
        KeyFieldCase{"Animated", [](strtexture* t) { t->bAnimated = 1; }, true, true},
        KeyFieldCase{"Detail", [](strtexture* t) { t->pDetail = kSomeCompanion; }, true, true},
        KeyFieldCase{"EnvironmentCube", [](strtexture* t) { t->pEnvironment = kSomeCompanion; }, true, true},
        KeyFieldCase{"AddWater", [](strtexture* t) { t->pAddWater = kSomeCompanion; }, true, true},
        KeyFieldCase{"Multitexture", [](strtexture* t) { t->bHasMultitexture = 1; }, true, false},
        KeyFieldCase{"Transparent", [](strtexture* t) { t->desc.bTransparent = 1; }, true, true},
        KeyFieldCase{"TwoSided", [](strtexture* t) { t->desc.b2Sided = 1; }, true, false},
        KeyFieldCase{"Additive", [](strtexture* t) { t->desc.bAdditive = 1; }, false, false},
        KeyFieldCase{"Stain", [](strtexture* t) { t->desc.bStain = 1; }, false, false},
        KeyFieldCase{"Lava", [](strtexture* t) { t->pLava = kSomeCompanion; }, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Translucent textures last -----------------------------------------------------------------

// Capital letters are translucent textures.
struct PartitionCase {
    // Each character becomes a one-letter texture, translucent when upper case.
    const char* list;
    const char* expected;
};

class Partition : public RenderLists, public ::testing::WithParamInterface<PartitionCase> {};

// PartitionTranslucentLast works in place on a null-terminated array of texture pointers; the
// names are read back in array order, skipping the terminator.
TEST_P(Partition, MovesEveryTranslucentTextureBehindTheOthers) {
    std::vector<strtexture*> list;
    for (const char* c = GetParam().list; *c; ++c) {
        strtexture* t = Texture(std::string(1, *c).c_str());
        // isupper needs a value that fits in unsigned char, hence the cast.
        t->desc.bTranslucent = std::isupper(static_cast<unsigned char>(*c)) ? 1 : 0;
        list.push_back(t);
    }
    // The terminator bounds the partition; the empty case passes the null alone.
    list.push_back(nullptr);
    PartitionTranslucentLast(list.data());
    std::string out;
    for (strtexture* t : list)
        if (t) out += t->szName;
    EXPECT_EQ(out, GetParam().expected);
}

// The expected orders fit a swap from both ends: the first translucent texture from the front
// trades places with the last opaque one from the back. For AbBcCd, A swaps with d, then B with c,
// giving dbcBCA. Opaque textures therefore do not keep their order.
INSTANTIATE_TEST_SUITE_P(SmallLists, Partition,
                         ::testing::Values(PartitionCase{"", ""}, PartitionCase{"A", "A"},
                                           PartitionCase{"abc", "abc"}, PartitionCase{"ABC", "ABC"},
                                           // The first of otherwise opaque textures ends last.
                                           PartitionCase{"Abc", "cbA"}, PartitionCase{"aBc", "acB"},
                                           PartitionCase{"ABc", "cBA"}, PartitionCase{"AbC", "bAC"},
                                           PartitionCase{"AbcD", "cbAD"}, PartitionCase{"aBcDe", "aecDB"},
                                           PartitionCase{"AbBcCd", "dbcBCA"}));

TEST_F(RenderLists, TheBuiltListsHaveTheirTranslucentTexturesLast) {
    ObjectRecord* h = Object();
    // Met first, with a key of its own: it would lead the list.
    for (const char* name : {"c", "b", "glass"}) {
        strtexture* t = Texture(name);
        t->desc.bTranslucent = name[0] == 'g';
        UsedByMesh(t, h);
    }
    // The walk meets glass, b, c; grouping gives glass c b, since c shares b's key. Partition then
    // swaps the translucent glass with the last opaque texture, b, giving b c glass.
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Names(g_Renderer.m_pMeshTextures), "b c glass");
    EXPECT_EQ(Names(g_Renderer.m_pAllTextures), "b c glass");
}

// ---- Both kinds of mesh, and a full registry ---------------------------------------------------

TEST_F(RenderLists, ATextureOfBothKindsIsInBothListsAndTwiceInTheJoinedOne) {
    // both.dds serves a static mesh and a skinned mesh, mesh.dds only a static mesh.
    strtexture* t = Texture("both.dds");
    UsedByMesh(t, Object());
    UsedBySkinMesh(t, Object());
    strtexture* meshOnly = Texture("mesh.dds");
    UsedByMesh(meshOnly, Object());
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Names(g_Renderer.m_pMeshTextures), "both.dds mesh.dds");
    EXPECT_EQ(Names(g_Renderer.m_pSkinMeshTextures), "both.dds");
    // The joined list is the static-mesh list followed by the skinned-mesh list, so both.dds
    // appears in it twice.
    EXPECT_EQ(Names(g_Renderer.m_pAllTextures), "both.dds mesh.dds both.dds");
    EXPECT_TRUE(t->bListed);
}

// Every record serves both kinds, so the joined list needs 2 × MAX_LISTED entries plus its
// terminator.
TEST_F(RenderLists, AFullRegistryServingBothKindsFillsTheJoinedListWithoutOverrunningIt) {
    ObjectRecord* mesh = Object();
    ObjectRecord* skinned = Object();
    uint32_t made = 0;
    // The loop ends when AddTextureRecord returns null, which happens once MAX_LISTED records
    // exist.
    while (strtexture* t = g_Renderer.AddTextureRecord(("t" + std::to_string(made)).c_str())) {
        UsedByMesh(t, mesh);
        UsedBySkinMesh(t, skinned);
        ++made;
    }
    ASSERT_EQ(made, ERenderer::MAX_LISTED);
    g_Renderer.BuildRenderLists();
    // Culling must stay within the arrays too; every user is in view, seen and shown, so nothing
    // is removed.
    g_Renderer.CullRenderLists();
    EXPECT_EQ(Count(g_Renderer.m_pMeshTextures), made);
    EXPECT_EQ(Count(g_Renderer.m_pSkinMeshTextures), made);
    EXPECT_EQ(Count(g_Renderer.m_pAllTextures), 2 * made);
    // The joined array has exactly one slot beyond the entries, for the terminator, and no spare
    // room.
    EXPECT_EQ(std::size(g_Renderer.m_pAllTextures), 2 * made + 1);
}

// ---- What enters the lists ---------------------------------------------------------------------

TEST_F(RenderLists, OnlyRenderedTexturesWithAUserInViewAreListedAndMarked) {
    // hidden has only an out-of-view user, companion is marked do-not-render, and some has one
    // user out of view and one in view; one user in view is enough.
    strtexture* hidden = Texture("hidden.dds");
    UsedByMesh(hidden, Object(false));
    strtexture* companion = Texture("normal.dds");
    companion->bDoNotRender = 1;
    UsedByMesh(companion, Object());
    strtexture* some = Texture("some.dds");
    UsedBySkinMesh(some, Object(false));
    UsedBySkinMesh(some, Object(true));
    // A mark of the last frame goes.
    hidden->bListed = companion->bListed = 1;
    g_Renderer.BuildRenderLists();
    // hidden and companion are the only static-mesh textures and neither qualifies, so this list
    // is empty.
    EXPECT_EQ(Names(g_Renderer.m_pMeshTextures), "");
    EXPECT_EQ(Names(g_Renderer.m_pSkinMeshTextures), "some.dds");
    EXPECT_FALSE(hidden->bListed);
    EXPECT_FALSE(companion->bListed);
    EXPECT_TRUE(some->bListed);
}

// ---- Culling ---------------------------------------------------------------------------------

// One texture of a class in one list, whose only user is in the given state.
struct CullCase {
    const char* name;
    // Sets the texture's class before the build, as Plain leaves it plain.
    void (*mark)(strtexture*);
    bool skinned;
    bool inView, seen, shown, drawPhysics;
    // Whether t.dds survives CullRenderLists.
    bool kept;
};

class Cull : public RenderLists, public ::testing::WithParamInterface<CullCase> {};

TEST_P(Cull, KeepsWhatTheOcclusionTestSawAndWhatItNeverHides) {
    const CullCase& c = GetParam();
    strtexture* t = Texture("t.dds");
    c.mark(t);
    ObjectRecord* user = Object(c.inView, c.seen, c.shown);
    // A second texture always kept, so that removal moves the rest forward.
    strtexture* next = Texture("next.dds");
    // Being translucent puts next.dds after t.dds in the built list, so removing t.dds has to
    // shift it to the front.
    next->desc.bTranslucent = 1;
    if (c.skinned) {
        UsedBySkinMesh(t, user);
        UsedBySkinMesh(next, Object());
    } else {
        UsedByMesh(t, user);
        UsedByMesh(next, Object());
    }
    // Listed whatever the state, as when the object left view after the build.
    user->bVisibleNow = 1;
    g_Renderer.BuildRenderLists();
    // Puts back the case's view state after the build, so only the culling sees it.
    user->bVisibleNow = c.inView;
    DrawPhysics = c.drawPhysics;
    g_Renderer.CullRenderLists();
    strtexture* const* list = c.skinned ? g_Renderer.m_pSkinMeshTextures : g_Renderer.m_pMeshTextures;
    EXPECT_EQ(Names(list), c.kept ? "t.dds next.dds" : "next.dds");
    // Only one kind of mesh is used, so the joined list must match the culled list exactly.
    EXPECT_EQ(Names(g_Renderer.m_pAllTextures), Names(list));
}

// Leaves the texture plain.
void Plain(strtexture*) {}

// On static meshes, ray of light, transparent, additive and stain textures are kept even out of
// view and unseen, while water is not. On skinned meshes, whose cases keep the user in view,
// transparent and stain are kept unseen but ray of light is not.
INSTANTIATE_TEST_SUITE_P(
    Rules, Cull,
    ::testing::Values(CullCase{"SeenShown", &Plain, false, true, true, true, false, true},
                      CullCase{"NotSeen", &Plain, false, true, false, true, false, false},
                      CullCase{"OutOfView", &Plain, false, false, true, true, false, false},
                      CullCase{"NotShown", &Plain, false, true, true, false, false, false},
                      CullCase{"NotShownDrawPhysics", &Plain, false, true, true, false, true, true},
                      CullCase{"RayOfLightUnseen", [](strtexture* t) { t->desc.bRayOfLight = 1; }, false,
                               false, false, false, false, true},
                      CullCase{"TransparentUnseen", [](strtexture* t) { t->desc.bTransparent = 1; }, false,
                               false, false, false, false, true},
                      CullCase{"AdditiveUnseen", [](strtexture* t) { t->desc.bAdditive = 1; }, false, false,
                               false, false, false, true},
                      CullCase{"StainUnseen", [](strtexture* t) { t->desc.bStain = 1; }, false, false, false,
                               false, false, true},
                      CullCase{"WaterUnseen", [](strtexture* t) { t->desc.bWater = 1; }, false, true, false,
                               true, false, false},
                      CullCase{"SkinnedSeenShown", &Plain, true, true, true, true, false, true},
                      CullCase{"SkinnedNotSeen", &Plain, true, true, false, true, false, false},
                      CullCase{"SkinnedNotShown", &Plain, true, true, true, false, false, false},
                      CullCase{"SkinnedNotShownDrawPhysics", &Plain, true, true, true, false, true, true},
                      CullCase{"SkinnedRayOfLightUnseen", [](strtexture* t) { t->desc.bRayOfLight = 1; },
                               true, true, false, true, false, false},
                      CullCase{"SkinnedTransparentUnseen", [](strtexture* t) { t->desc.bTransparent = 1; },
                               true, true, false, true, false, true},
                      CullCase{"SkinnedStainUnseen", [](strtexture* t) { t->desc.bStain = 1; }, true, true,
                               false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One seen user in view is enough: the first user is in view but unseen, and the third is seen but
// out of view.
TEST_F(RenderLists, ATextureIsKeptWhenAnyOfItsUsersIsSeen) {
    strtexture* t = Texture("t.dds");
    UsedByMesh(t, Object(true, false));
    UsedByMesh(t, Object(true, true));
    UsedByMesh(t, Object(false, true));
    g_Renderer.BuildRenderLists();
    g_Renderer.CullRenderLists();
    EXPECT_EQ(Names(g_Renderer.m_pMeshTextures), "t.dds");
}

// ---- Presence flags --------------------------------------------------------------------------

constexpr uint32_t ANY_WATER = 1, MESH_WATER = 2, LAVA = 4, MESH_ADDITIVE = 8, SKIN_ADDITIVE = 16,
                   MESH_STAIN = 32, SKIN_STAIN = 64, RAY = 128;

// Packs the renderer's eight presence bytes into one bitmask so each case compares them at once;
// any non-zero byte counts as set.
uint32_t Flags() {
    const ERenderer& r = g_Renderer;
    auto on = [](uint8_t set, uint32_t bit) { return set ? bit : 0u; };
    return on(r.m_bAnyWater, ANY_WATER) | on(r.m_bMeshWater, MESH_WATER) | on(r.m_bLava, LAVA) |
           on(r.m_bMeshAdditive, MESH_ADDITIVE) | on(r.m_bSkinMeshAdditive, SKIN_ADDITIVE) |
           on(r.m_bMeshStain, MESH_STAIN) | on(r.m_bSkinMeshStain, SKIN_STAIN) | on(r.m_bRayOfLight, RAY);
}

struct FlagCase {
    const char* name;
    void (*mark)(strtexture*);
    bool skinned;
    // The flags expected after BuildRenderLists, and after CullRenderLists in the next field.
    uint32_t afterBuild;
    uint32_t afterCull;
};

class PresenceFlags : public RenderLists, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PresenceFlags, FollowTheListedTexturesOfEachKind) {
    const FlagCase& c = GetParam();
    // Last frame's flags go.
    g_Renderer.m_bAnyWater = g_Renderer.m_bMeshWater = g_Renderer.m_bLava = g_Renderer.m_bMeshAdditive = 1;
    g_Renderer.m_bSkinMeshAdditive = g_Renderer.m_bMeshStain = g_Renderer.m_bSkinMeshStain = 1;
    // The ray flag starts clear, unlike the others: the build leaves it as it is, and only culling
    // sets it or clears it.
    g_Renderer.m_bRayOfLight = 0;
    strtexture* t = Texture("t.dds");
    c.mark(t);
    if (c.skinned)
        UsedBySkinMesh(t, Object());
    else
        UsedByMesh(t, Object());
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Flags(), c.afterBuild);
    g_Renderer.CullRenderLists();
    EXPECT_EQ(Flags(), c.afterCull);
}

// Water sets the any-water flag for both kinds, but the mesh-water flag only for static meshes;
// lava counts only on static meshes, and additive and stain have a flag for each kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PresenceFlags,
    ::testing::Values(
        FlagCase{"Plain", &Plain, false, 0, 0},
        FlagCase{"MeshWater", [](strtexture* t) { t->desc.bWater = 1; }, false, ANY_WATER | MESH_WATER,
                 ANY_WATER | MESH_WATER},
        FlagCase{"SkinnedWater", [](strtexture* t) { t->desc.bWater = 1; }, true, ANY_WATER, ANY_WATER},
        FlagCase{"MeshLava", [](strtexture* t) { t->pLava = kSomeCompanion; }, false, LAVA, LAVA},
        FlagCase{"SkinnedLava", [](strtexture* t) { t->pLava = kSomeCompanion; }, true, 0, 0},
        FlagCase{"MeshAdditive", [](strtexture* t) { t->desc.bAdditive = 1; }, false, MESH_ADDITIVE,
                 MESH_ADDITIVE},
        FlagCase{"SkinnedAdditive", [](strtexture* t) { t->desc.bAdditive = 1; }, true, SKIN_ADDITIVE,
                 SKIN_ADDITIVE},
        FlagCase{"MeshStain", [](strtexture* t) { t->desc.bStain = 1; }, false, MESH_STAIN, MESH_STAIN},
        FlagCase{"SkinnedStain", [](strtexture* t) { t->desc.bStain = 1; }, true, SKIN_STAIN, SKIN_STAIN},
        // Only the culling finds rays of light.
        FlagCase{"MeshRayOfLight", [](strtexture* t) { t->desc.bRayOfLight = 1; }, false, 0, RAY},
        FlagCase{"SkinnedRayOfLight", [](strtexture* t) { t->desc.bRayOfLight = 1; }, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The only texture is water whose user is in view but unseen. The build sets the water flags and
// leaves the ray flag set beforehand; culling removes the texture and clears all of them.
TEST_F(RenderLists, CullingClearsTheFlagsOfTexturesItRemoves) {
    strtexture* water = Texture("water.dds");
    water->desc.bWater = 1;
    UsedByMesh(water, Object(true, false));
    g_Renderer.m_bRayOfLight = 1;
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Flags(), ANY_WATER | MESH_WATER | RAY);
    g_Renderer.CullRenderLists();
    EXPECT_EQ(Flags(), 0u);
}

// ---- The free list -----------------------------------------------------------------------------

TEST_F(RenderLists, TexturesWithoutUsersMakeTheFreeListThatTheLookupByNameServes) {
    // older, broken and newer have no users. companion has none either but is marked
    // do-not-render, and used.dds has a user that is out of view. The free list holds only the
    // three plain user-less textures, newest first.
    strtexture* older = Texture("older.tga");
    strtexture* hiddenUser = Texture("used.dds");
    UsedByMesh(hiddenUser, Object(false));
    strtexture* companion = Texture("normal.dds");
    companion->bDoNotRender = 1;
    strtexture* broken = Texture("broken.dds");
    broken->bMissing = 1;
    strtexture* newer = Texture("newer.dds");
    g_Renderer.BuildRenderLists();
    EXPECT_EQ(Names(g_Renderer.m_pFreeTextures), "newer.dds broken.dds older.tga");
    // The lookup ignores case: NEWER.DDS finds newer.dds.
    EXPECT_EQ(g_Renderer.GetTextureIdByName("NEWER.DDS"), newer->id);
    EXPECT_EQ(g_Renderer.GetTextureIdByName("older.tga"), older->id);
    // A file that failed to load gives no id, through the free list as
    // through the load.
    EXPECT_EQ(g_Renderer.GetTextureIdByName("broken.dds"), 0u);
    // Textures outside the free list are found by the load's own search.
    EXPECT_EQ(g_Renderer.GetTextureIdByName("used.dds"), hiddenUser->id);
}

// The build fills all four lists, the free list with free.dds; after ReleaseTextures each of them
// starts with its terminator.
TEST_F(RenderLists, ReleasingTheTexturesEmptiesEveryList) {
    strtexture* t = Texture("t.dds");
    UsedByMesh(t, Object());
    UsedBySkinMesh(t, Object());
    Texture("free.dds");
    g_Renderer.BuildRenderLists();
    // Checks that there was something to empty.
    ASSERT_NE(g_Renderer.m_pAllTextures[0], nullptr);
    g_Renderer.ReleaseTextures();
    EXPECT_EQ(Count(g_Renderer.m_pMeshTextures), 0u);
    EXPECT_EQ(Count(g_Renderer.m_pSkinMeshTextures), 0u);
    EXPECT_EQ(Count(g_Renderer.m_pAllTextures), 0u);
    EXPECT_EQ(Count(g_Renderer.m_pFreeTextures), 0u);
}

} // namespace

} // namespace render_list_test
