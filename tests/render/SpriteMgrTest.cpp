// The sprite manager and the view lines on a real headless device: which
// sprites the culling keeps and for how long, the quads written into the
// buffers, the texture lists and their blend modes, the three passes read
// back as pixels, and the debug arrow's vertices and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "app/Records.h"
#include "platform/gfx/Draw.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "render/ViewLines.h"
#include "tests/EffectDevice.h"
#include "tests/render/CountingDevice.h"
#include "tests/render/GlmView.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/SpriteObject.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace sprite_mgr_test {

namespace {

using namespace spriteflags;

// The sprite handed to Make when a test gives no other values: it is shown, has no second flags,
// sits 400 units ahead of the camera on +z and has scale 2 x 4.
struct Sprite {
    const char* texture = "glow.tga";
    uint32_t flags = kShown;
    uint32_t flags2 = 0;
    math::Vec3 at{0, 0, 400};
    math::Vec3 scale{2, 4, 1};
};

// Each test starts with the headless device as the global interface and sprites enabled. The
// camera sits at the origin with the default orientation and a far distance of 4000. Three
// one-colour textures are registered, the manager is initialised and a console mark is printed.
// TearDown undoes this so the next test starts from the same state.
class SpriteTest : public ::testing::Test {
  protected:
    // Retest times are counted in frames of this length, so 0.25 s is two calls to Update.
    static constexpr float kFrameTime = 0.125f;
    // The culling cases rely on this value: a sprite at z 4100 lies beyond it and is hidden.
    static constexpr float kFar = 4000.0f;

    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        DrawSprites = true;
        g_bSuppressSprites = 0;
        g_Engine.m_fFrameTime = kFrameTime;
        g_Camera.SetPosition({0, 0, 0});
        g_Camera.SetOrientation(orientation{});
        // The old far distance is saved so TearDown can restore it for tests outside this file.
        savedFarZ_ = g_Camera.GetFarZ();
        g_Camera.SetFarZ(kFar);
        // Textures of one colour each, as the registry keeps loaded files.
        Texture("glow.tga", 0xFF808080);
        Texture("smudge.tga", 0xFF4080C0);
        // The 0x80 alpha of this texture is what makes the normal pass blend it about half and
        // half with the background.
        Texture("sign.tga", 0x80FF0000);
        // Init runs after the textures are registered. A sprite whose texture name is not in the
        // registry still gets a list, with texture id 0, as the missing.tga tests show.
        g_SpriteMgr.Init();
        // Printed searches only what comes after this mark, so messages left by earlier tests do
        // not count.
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // The objects are deleted while their lists still exist; ReleaseAll, which frees the lists
        // and their slots, runs after.
        for (ObjectRecord* h : made_)
            g_Engine.DeleteObject(h);
        g_SpriteMgr.ReleaseAll();
        g_ViewLines.Release();
        g_Renderer.ReleaseTextures();
        g_Camera.SetFarZ(savedFarZ_);
        g_Engine.m_bQuit = 0;
        DrawSprites = true;
        g_bTrackAllocations = false;
        // The pointer to this fixture's device is cleared so that nothing after the test reaches
        // it.
        g_pD3DInterface = nullptr;
    }

    // A texture is registered by name and given a one-colour texture made by the device. An ASSERT
    // here ends only this helper, not the calling test.
    void Texture(const char* name, uint32_t argb) {
        strtexture* t = g_Renderer.AddTextureRecord(name);
        ASSERT_NE(t, nullptr);
        t->pTexture = d_.Texture(argb);
        t->pTexture->AddRef(); // the registry releases its own reference
    }

    // A sprite made as code makes one: an object of type 5.
    ObjectRecord* Make(const Sprite& s, const orientation& o = orientation{}) {
        // AddObject returns null when sprites are off, as WithDrawSpritesOffNothingIsMade shows.
        // Only real handles are kept for TearDown.
        ObjectRecord* h =
            g_Engine.AddObject(support::SpriteObject(s.texture, s.flags, s.flags2, s.at, s.scale, o));
        if (h) made_.push_back(h);
        return h;
    }
    // The texture name goes to its registry id, then to the manager's list for that id. After
    // ReleaseAll this lookup gives null.
    static strSprites* ListOf(const char* texture) {
        return g_SpriteMgr.List(g_Renderer.GetTextureIdByName(texture));
    }
    // The vertices written into a buffer.
    static const SpriteVertex* Read(gfx::VertexBuffer* vb) {
        // Offset and size 0 lock the whole buffer read-only. The first six vertices hold the first
        // sprite written.
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, gfx::lock::ReadOnly), gfx::Result::Ok);
        vb->Unlock();
        return static_cast<const SpriteVertex*>(data);
    }
    // This checks only console output printed after kMark in SetUp.
    static bool Printed(const std::string& text) { return support::PrintedStartSince(kMark, text); }

    static constexpr const char* kMark = "--- sprite test ---";
    // SetUp asserts this device exists before it installs it as g_pD3DInterface.
    EffectDevice d_;
    // Every handle Make returned, deleted in TearDown.
    std::vector<ObjectRecord*> made_;
    float savedFarZ_ = 0;
};

// ---- Culling ---------------------------------------------------------------------------------

struct CullCase {
    const char* name;
    uint32_t flags2;
    math::Vec3 at;
    bool visible;
};

// Each case makes one sprite, runs one Update and checks the verdict and when the sprite is tested
// next.
class SpriteCulling : public SpriteTest, public ::testing::WithParamInterface<CullCase> {};

// The cases bound the view: 45 degrees aside (400, 0, 400) and 59 degrees above (atan 1664/1000)
// are kept, while 63 degrees aside (atan 400/200) is dropped. kNoDistanceLimit lifts only the far
// distance: a sprite behind or aside stays hidden.
TEST_P(SpriteCulling, TheFirstFrameDecides) {
    const CullCase& c = GetParam();
    ObjectRecord* h = Make({"glow.tga", kShown, c.flags2, c.at});
    ASSERT_NE(h, nullptr);
    g_SpriteMgr.Update();
    EXPECT_EQ(h->pSprite->bVisible, c.visible);
    // The next test after the distance / 5120 seconds; a distance of 0 tests
    // again at once.
    EXPECT_FLOAT_EQ(h->pSprite->fRetestTime, math::Vec3Length(c.at) / 5120.0f);
}

// The camera at the origin looking along +z, the far distance 4000.
INSTANTIATE_TEST_SUITE_P(
    Table, SpriteCulling,
    ::testing::Values(CullCase{"InFront", 0, {0, 0, 400}, true}, CullCase{"Behind", 0, {0, 0, -400}, false},
                      CullCase{"FortyFiveDegreesAside", 0, {400, 0, 400}, true},
                      CullCase{"SixtyThreeDegreesAside", 0, {400, 0, 200}, false},
                      CullCase{"AboveAtFiftyNineDegrees", 0, {0, 1664, 1000}, true},
                      CullCase{"BeyondTheFarDistance", 0, {0, 0, 4100}, false},
                      CullCase{"UnlimitedBeyondTheFarDistance", kNoDistanceLimit, {0, 0, 15000}, true},
                      CullCase{"UnlimitedBehindIsStillOutsideTheView", kNoDistanceLimit, {0, 0, -400}, false},
                      CullCase{"UnlimitedAsideIsStillOutsideTheView", kNoDistanceLimit, {400, 0, 200}, false},
                      CullCase{"AtTheEyeTheDistanceCountsAsOne", 0, {0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<CullCase>& i) { return std::string(i.param.name); });

// The sprite is seen once in front, then moved behind the camera. Without kRetestEveryFrame, the
// first verdict holds until 1280 / 5120 = 0.25 s, that is two more frames, have passed.
TEST_F(SpriteTest, AVerdictIsKeptUntilItsDistanceOver5120SecondsHavePassed) {
    for (uint32_t flags : {kShown, kShown | kRetestEveryFrame}) {
        SCOPED_TRACE(flags);
        // 1280 units away: tested again after 0.25 s, two frames of 0.125 s.
        ObjectRecord* h = Make({"glow.tga", flags, 0, {0, 0, 1280}});
        ASSERT_NE(h, nullptr);
        g_SpriteMgr.Update();
        ASSERT_EQ(h->pSprite->bVisible, 1);
        // Moving it behind the camera is what would turn the verdict to hidden once the sprite is
        // tested again.
        g_SpriteMgr.SetSpritePosition(h, {0, 0, -1280});
        g_SpriteMgr.Update();
        const bool everyFrame = flags & kRetestEveryFrame;
        // Only 0.125 s have passed, so without the every-frame flag the old visible verdict
        // stands.
        EXPECT_EQ(h->pSprite->bVisible, everyFrame ? 0 : 1) << "one frame later";
        g_SpriteMgr.Update();
        EXPECT_EQ(h->pSprite->bVisible, 0) << "after 0.25 s";
        // Each round deletes its sprite, so the second round's list holds only its own sprite.
        g_Engine.DeleteObject(h);
    }
}

// ---- Quads -----------------------------------------------------------------------------------

struct QuadCase {
    const char* name;
    uint32_t flags;
    math::Vec3 at;
    // These are the expected half vectors: the first and last corners are at P + h - w, and u
    // grows along +w.
    math::Vec3 h, w; // the half height and half width vectors
};

class SpriteQuads : public SpriteTest, public ::testing::WithParamInterface<QuadCase> {};

// Each sprite is written as two triangles: (P+H-W, P+H+W, P-H+W) and (P-H+W, P-H-W, P+H-W), with
// texture coordinates running from (0,0) at P+H-W to (1,1) at P-H+W. Every vertex is white.
TEST_P(SpriteQuads, CornersAndTextureCoordinates) {
    const QuadCase& c = GetParam();
    // Its own axes look along +x: forward (1, 0, 0), right (0, 0, -1), up (0, 1, 0).
    orientation alongX;
    alongX.InitDirection(math::Vec3{1, 0, 0});
    // For OwnAxes, H = forward x 4 x 0.5 = (2,0,0) and W = up x 2 x 0.5 = (0,1,0). Facing the
    // camera, H = (0,2,0) and W = (1,0,0).
    ObjectRecord* h = Make({"glow.tga", c.flags, 0, c.at, {2, 4, 1}}, alongX);
    ASSERT_NE(h, nullptr);
    g_SpriteMgr.Update();
    strSprites* list = h->pSprite->pList;
    // Exactly one sprite is written into the normal-mode buffer of its texture's list.
    ASSERT_EQ(list->dwDrawn[SPRITE_NORMAL], 1u);
    const SpriteVertex* v = Read(list->pVB[SPRITE_NORMAL]);
    const math::Vec3 p = c.at;
    const math::Vec3 corners[6] = {p + c.h - c.w, p + c.h + c.w, p - c.h + c.w,
                                   p - c.h + c.w, p - c.h - c.w, p + c.h - c.w};
    const float u[6] = {0, 1, 1, 1, 0, 0}, tv[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].p.x, corners[i].x, 1e-3f);
        EXPECT_NEAR(v[i].p.y, corners[i].y, 1e-3f);
        EXPECT_NEAR(v[i].p.z, corners[i].z, 1e-3f);
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].u, u[i]);
        EXPECT_EQ(v[i].v, tv[i]);
    }
}

// Scale 2 x 4: half a unit of scale a side; growing sprites by sqrt(d) / 20.
INSTANTIATE_TEST_SUITE_P(
    Table, SpriteQuads,
    ::testing::Values(
        QuadCase{"FacingTheCamera", kShown, {0, 0, 400}, {0, 2, 0}, {1, 0, 0}},
        QuadCase{"OwnAxes", kShown | kOwnAxes, {0, 0, 400}, {2, 0, 0}, {0, 1, 0}},
        QuadCase{"GrowingAt400", kShown | kGrowWithDistance, {0, 0, 400}, {0, 4, 0}, {2, 0, 0}},
        QuadCase{"GrowingAt2500", kShown | kGrowWithDistance, {0, 0, 2500}, {0, 10, 0}, {5, 0, 0}},
        QuadCase{"GrowingNotWithin100", kShown | kGrowWithDistance, {0, 0, 100}, {0, 2, 0}, {1, 0, 0}},
        QuadCase{"GrowingOwnAxes", kShown | kOwnAxes | kGrowWithDistance, {0, 0, 400}, {4, 0, 0}, {0, 2, 0}}),
    [](const ::testing::TestParamInfo<QuadCase>& i) { return std::string(i.param.name); });

// The sprite is made with the default orientation, so only the later SetSpriteOrientation can give
// its quad the +z axes seen after the next Update.
TEST_F(SpriteTest, SettingTheOrientationRefreshesTheOwnAxes) {
    ObjectRecord* h = Make({"glow.tga", kShown | kOwnAxes, 0, {0, 0, 400}});
    ASSERT_NE(h, nullptr);
    orientation up;
    up.InitDirection(math::Vec3{0, 0, 1}); // forward +z, right +x, up +y
    g_SpriteMgr.SetSpriteOrientation(h, up);
    g_SpriteMgr.Update();
    const SpriteVertex* v = Read(h->pSprite->pList->pVB[SPRITE_NORMAL]);
    // H = forward x 4 x 0.5, W = up x 2 x 0.5: the first corner is P + H - W.
    EXPECT_NEAR(v[0].p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v[0].p.y, -1.0f, 1e-4f);
    EXPECT_NEAR(v[0].p.z, 402.0f, 1e-4f);
    orientation got;
    // GetSpriteOrientation hands back the orientation just set.
    g_SpriteMgr.GetSpriteOrientation(h, &got);
    EXPECT_EQ(got.forward, up.forward);
}

// Culling and writing are decided apart. Every case here is judged visible, but only shown sprites
// are written, and an unlimited sprite is still written only within 16000 units. Culling accepts
// an unlimited sprite at 15000.
TEST_F(SpriteTest, OnlyShownSpritesWithinTheirLimitAreWritten) {
    struct Case {
        const char* what;
        Sprite sprite;
        bool written;
    };
    const Case cases[] = {
        {"shown", {"glow.tga", kShown, 0, {0, 0, 400}}, true},
        {"not shown", {"glow.tga", 0, 0, {0, 0, 400}}, false},
        {"unlimited within 16000", {"glow.tga", kShown, kNoDistanceLimit, {0, 0, 15999}}, true},
        {"unlimited beyond 16000", {"glow.tga", kShown, kNoDistanceLimit, {0, 0, 16001}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* h = Make(c.sprite);
        ASSERT_NE(h, nullptr);
        g_SpriteMgr.Update();
        EXPECT_EQ(h->pSprite->bVisible, 1);
        EXPECT_EQ(h->pSprite->pList->dwDrawn[SPRITE_NORMAL], c.written ? 1u : 0u);
        // Each sprite is deleted so the next case's list holds only its own sprite.
        g_Engine.DeleteObject(h);
    }
}

// ---- Lists -----------------------------------------------------------------------------------

TEST_F(SpriteTest, TheFirstSpriteFixesTheListsBlendMode) {
    // Two sprites share one texture with different blend flags. The list takes the mode of the
    // first one added.
    struct Case {
        const char* texture;
        uint32_t first, second;
        SpriteBlend mode;
    };
    const Case cases[] = {
        {"glow.tga", kAdditive, 0, SPRITE_ADDITIVE},
        {"smudge.tga", kMultiply, kAdditive, SPRITE_MULTIPLY},
        {"sign.tga", 0, kMultiply, SPRITE_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        ObjectRecord* first = Make({c.texture, kShown, c.first, {0, 0, 400}});
        ObjectRecord* second = Make({c.texture, kShown, c.second, {0, 0, 500}});
        ASSERT_TRUE(first && second);
        strSprites* list = ListOf(c.texture);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(first->pSprite->pList, list);
        EXPECT_EQ(second->pSprite->pList, list);
        // Slots are counted when sprites are added, before any Update.
        EXPECT_EQ(list->dwUsed, 2u);
        g_SpriteMgr.Update();
        for (uint32_t mode = 0; mode < SPRITE_BLENDS; ++mode) {
            // Only the list's mode gets a buffer, and only the first sprite is written. The second
            // sprite's own mode has no buffer.
            EXPECT_EQ(list->pVB[mode] != nullptr, mode == c.mode) << mode;
            // The second sprite's mode has no buffer: it is never written.
            EXPECT_EQ(list->dwDrawn[mode], mode == c.mode ? 1u : 0u) << mode;
        }
    }
}

// A texture's list has 128 slots, handed out in order. The 129th sprite of that texture is
// refused, another texture gets a new list at the head, and a freed slot is handed out again.
TEST_F(SpriteTest, TheHundredAndTwentyNinthSpriteOfATextureGetsNoSlot) {
    // More than the object table's sprite range: handed to the manager directly.
    auto records = std::make_unique<ObjectRecord[]>(130);
    AddObjectParams p;
    p.dwType = OT_SPRITE;
    std::snprintf(p.szFileName, sizeof p.szFileName, "glow.tga");
    p.dwFlags = kShown;
    p.vPosition = {0, 0, 400};
    for (int i = 0; i < 129; ++i)
        g_SpriteMgr.AddSprite(&records[i], p);
    strSprites* list = ListOf("glow.tga");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->dwUsed, 128u);
    EXPECT_EQ(records[127].pSprite, &list->Sprites[127]);
    // The refused record is left with neither a sprite nor an object pointer.
    EXPECT_EQ(records[128].pSprite, nullptr);
    EXPECT_EQ(records[128].pObject, nullptr);
    g_SpriteMgr.Update();
    EXPECT_EQ(list->dwDrawn[SPRITE_NORMAL], 128u);
    // Another texture has a list of its own.
    std::snprintf(p.szFileName, sizeof p.szFileName, "sign.tga");
    g_SpriteMgr.AddSprite(&records[129], p);
    EXPECT_EQ(records[129].pSprite->pList, ListOf("sign.tga"));
    EXPECT_EQ(g_SpriteMgr.FirstList(), ListOf("sign.tga")) << "a new list goes to the head";
    EXPECT_EQ(g_SpriteMgr.FirstList()->pNext, list);
    // A freed slot is taken again.
    g_SpriteMgr.RemoveSprite(&records[5]);
    std::snprintf(p.szFileName, sizeof p.szFileName, "glow.tga");
    g_SpriteMgr.AddSprite(&records[128], p);
    EXPECT_EQ(records[128].pSprite, &list->Sprites[5]);
    // These records are not in made_, so TearDown would not delete them. ReleaseAll frees their
    // slots here, while the array still exists.
    g_SpriteMgr.ReleaseAll();
}

// Deleting a list's only sprite clears the slot and the count but keeps the list and its normal
// buffer. The buffer was already there before any Update.
TEST_F(SpriteTest, RemovingASpriteKeepsItsListAndBuffer) {
    ObjectRecord* h = Make({"sign.tga", kShown, 0, {0, 0, 400}});
    ASSERT_NE(h, nullptr);
    strSprites* list = ListOf("sign.tga");
    gfx::VertexBuffer* vb = list->pVB[SPRITE_NORMAL];
    const int before = g_SpriteMgr.NumSprites();
    g_Engine.DeleteObject(h);
    EXPECT_EQ(g_SpriteMgr.NumSprites(), before - 1);
    EXPECT_EQ(ListOf("sign.tga"), list);
    EXPECT_EQ(list->dwUsed, 0u);
    EXPECT_EQ(list->pVB[SPRITE_NORMAL], vb);
    // The slot is marked unused, which is what lets a later AddSprite take it again.
    EXPECT_EQ(list->Sprites[0].bUsed, 0);
    // Removing it again, or an object without a sprite, does nothing.
    g_SpriteMgr.RemoveSprite(h);
    g_SpriteMgr.RemoveSprite(nullptr);
    EXPECT_EQ(g_SpriteMgr.NumSprites(), before - 1);
}

// With DrawSprites off, AddObject makes no object at all, not just an undrawn one.
TEST_F(SpriteTest, WithDrawSpritesOffNothingIsMade) {
    DrawSprites = false;
    EXPECT_EQ(Make({"glow.tga"}), nullptr);
    EXPECT_EQ(g_SpriteMgr.FirstList(), nullptr);
    EXPECT_EQ(g_Engine.NumObjects(), 0);
}

TEST_F(SpriteTest, ReleaseAllFreesEveryListAndBufferItCounted) {
    g_Debug.ClearAllocations();
    g_bTrackAllocations = true;
    ASSERT_NE(Make({"glow.tga", kShown, kAdditive}), nullptr);
    ASSERT_NE(Make({"smudge.tga", kShown, kMultiply}), nullptr);
    ASSERT_NE(Make({"sign.tga"}), nullptr);
    ASSERT_NE(Make({"sign.tga"}), nullptr);
    EXPECT_EQ(g_Debug.GetAllocationCount("strSprites"), 3u);
    EXPECT_EQ(g_Debug.GetAllocationCount("::strSprites"), 3u);
    // Each of the 3 lists holds 128 slots, so 384 slots are counted.
    EXPECT_EQ(g_Debug.GetAllocationCount("::strSingleSprite"), 3u * 128u);
    for (const char* tag : {"AdditiveVB", "MultiplyVB", "NormalVB"})
        EXPECT_EQ(g_Debug.GetAllocationCount(tag), 1u) << tag;
    g_SpriteMgr.ReleaseAll();
    for (const char* tag :
         {"strSprites", "::strSprites", "::strSingleSprite", "AdditiveVB", "MultiplyVB", "NormalVB"})
        EXPECT_EQ(g_Debug.GetAllocationCount(tag), 0u) << tag;
    EXPECT_EQ(g_SpriteMgr.FirstList(), nullptr);
    EXPECT_EQ(ListOf("glow.tga"), nullptr);
    EXPECT_FALSE(g_SpriteMgr.Active());
    EXPECT_EQ(g_SpriteMgr.NumSprites(), 0);
    // Inactive, the frame does nothing.
    g_SpriteMgr.Update();
    g_SpriteMgr.Render();
    g_Debug.ClearAllocations();
    // The slots went with the lists, so the pointers are cleared to keep TearDown's DeleteObject
    // from reaching freed slots.
    for (ObjectRecord* h : made_)
        h->pSprite = nullptr, h->pObject = nullptr; // their slots went with the lists
}

// The counting device refuses vertex buffers only while this one sprite is made. The real device
// is put back before the wrapper is released.
TEST_F(SpriteTest, ABufferTheDeviceRefusesLeavesTheListUndrawn) {
    auto* counting = new CountingDevice(d_.dev);
    counting->failVertexBuffers = true;
    g_pD3DInterface = counting;
    ObjectRecord* h = Make({"glow.tga"});
    g_pD3DInterface = d_.dev;
    counting->Release();
    ASSERT_NE(h, nullptr) << "the sprite is made all the same";
    strSprites* list = h->pSprite->pList;
    for (uint32_t mode = 0; mode < SPRITE_BLENDS; ++mode)
        EXPECT_EQ(list->pVB[mode], nullptr);
    g_SpriteMgr.Update();
    // With no buffer in any mode, Update writes nothing for this list.
    EXPECT_EQ(list->dwDrawn[SPRITE_NORMAL], 0u);
}

// ---- Drawing ---------------------------------------------------------------------------------

// Sprites drawn on the device, seen through the GLM view.
class SpriteRenderTest : public SeenThroughGlm<SpriteTest> {
  protected:
    // The target is cleared, with the depth buffer set to depth, between Update and Render. A
    // depth of 0 makes every depth-tested sprite fail.
    void Draw(float depth = 1.0f) {
        g_SpriteMgr.Update();
        Clear(depth);
        g_SpriteMgr.Render();
    }
    // Each channel may differ by the given tolerance of 2.
    static void ExpectNear(uint32_t got, uint32_t want) { ExpectNearColour(got, want, 2); }
};

// The quad is 40 x 40 at z 50, so it spans ±20 around the centre. A point at 45 lies outside it.
TEST_F(SpriteRenderTest, EachPassMixesItsTextureWithWhatIsBehind) {
    struct Case {
        const char* what;
        Sprite sprite;
        uint32_t expected;
    };
    // Background 0x20 0x40 0x60; white vertices.
    const Case cases[] = {
        // 0x80 x 0x80 / 255 = 0x40 added.
        {"additive: the texture's square added",
         {"glow.tga", kShown, kAdditive, {0, 0, 50}, {40, 40, 1}},
         0x6080A0},
        {"multiply: background x texture",
         {"smudge.tga", kShown, kMultiply, {0, 0, 50}, {40, 40, 1}},
         0x082048},
        // Alpha 0x80: about half of red and half of the background.
        {"normal: blended by the alpha", {"sign.tga", kShown, 0, {0, 0, 50}, {40, 40, 1}}, 0x902030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* h = Make(c.sprite);
        ASSERT_NE(h, nullptr);
        Draw();
        ExpectNear(PixelAt({0, 0, 50}), c.expected);
        EXPECT_EQ(PixelAt({45, 45, 50}), kBackground) << "outside the quad";
        g_Engine.DeleteObject(h);
    }
}

// The additive sprite is added first, so the multiply pass darkens the sum. Done the other way
// round, 0x082048 + 0x404040 = 0x486088 would appear instead.
TEST_F(SpriteRenderTest, TheAdditivePassComesBeforeTheMultiplyPass) {
    // Made in the other order: the multiplied sprite's list is at the head.
    ASSERT_NE(Make({"glow.tga", kShown, kAdditive, {0, 0, 60}, {40, 40, 1}}), nullptr);
    ASSERT_NE(Make({"smudge.tga", kShown, kMultiply, {0, 0, 50}, {40, 40, 1}}), nullptr);
    Draw();
    // (background + 0x404040) x (0x40, 0x80, 0xC0) / 255.
    ExpectNear(PixelAt({0, 0, 50}), 0x184078);
}

TEST_F(SpriteRenderTest, AListWithoutItsTextureFileDrawsWithStage0Empty) {
    ObjectRecord* h = Make({"missing.tga", kShown, 0, {0, 0, 50}, {40, 40, 1}});
    ASSERT_NE(h, nullptr);
    // The texture name is not in the registry, so the list's texture id is 0.
    EXPECT_EQ(h->pSprite->pList->dwTextureId, 0u);
    Draw();
    // The black texture left on the stage would make the quad black.
    EXPECT_EQ(PixelAt({0, 0, 50}), 0xFFFFFFu);
}

// With depth cleared to 0, only a sprite flagged kNoDepthTest reaches the target. It shows as
// plain white because its texture is missing.
TEST_F(SpriteRenderTest, OnlySpritesWithoutTheDepthTestShowBehindWhatIsNearer) {
    for (uint32_t flags : {kShown, kShown | kNoDepthTest}) {
        SCOPED_TRACE(flags);
        ObjectRecord* h = Make({"missing.tga", flags, 0, {0, 0, 50}, {40, 40, 1}});
        ASSERT_NE(h, nullptr);
        Draw(0.0f); // everything nearer than the sprite
        EXPECT_EQ(PixelAt({0, 0, 50}) == 0xFFFFFF, (flags & kNoDepthTest) != 0);
        g_Engine.DeleteObject(h);
    }
}

// Three ways to draw nothing: the list flag kSkipList, g_bSuppressSprites, and DrawSprites off.
// The flags are restored each round so the next case starts drawable.
TEST_F(SpriteRenderTest, NothingIsDrawnForASkippedListOrWhileSuppressedOrOff) {
    struct Case {
        const char* what;
        uint32_t flags2;
        uint8_t suppressed;
        bool drawSprites;
    };
    const Case cases[] = {
        {"skipped list", kSkipList, 0, true},
        {"suppressed", 0, 1, true},
        {"DrawSprites off", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* h = Make({"missing.tga", kShown, c.flags2, {0, 0, 50}, {40, 40, 1}});
        ASSERT_NE(h, nullptr);
        g_bSuppressSprites = c.suppressed;
        DrawSprites = c.drawSprites;
        Draw();
        EXPECT_EQ(PixelAt({0, 0, 50}), kBackground);
        g_bSuppressSprites = 0;
        DrawSprites = true;
        g_Engine.DeleteObject(h);
    }
}

// The device states are set to values other than what sprites use. After Render each must read
// back as set, and the state cache must report culling on.
TEST_F(SpriteRenderTest, SpritesWriteNoDepthAndGiveTheStatesBack) {
    gfx::Device* d = d_.dev;
    const std::pair<gfx::RenderState, uint32_t> before[] = {
        {gfx::RenderState::AlphaBlendEnable, 0},
        {gfx::RenderState::SrcBlend, gfx::StateValue(gfx::Blend::One)},
        {gfx::RenderState::DestBlend, gfx::StateValue(gfx::Blend::Zero)},
        {gfx::RenderState::AlphaTestEnable, 1},
        {gfx::RenderState::AlphaRef, 128},
        {gfx::RenderState::ZEnable, 1},
        {gfx::RenderState::ZWriteEnable, 1},
    };
    for (const auto& [state, value] : before)
        d->SetRenderState(state, value);
    ASSERT_NE(Make({"missing.tga", kShown | kNoDepthTest, 0, {0, 0, 50}, {40, 40, 1}}), nullptr);
    Draw();
    for (const auto& [state, value] : before) {
        uint32_t now = 0;
        d->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << int(state);
    }
    // The cache's cull flag must be on after Render.
    EXPECT_TRUE(g_RenderStateCache.m_bCullOn);
    // Had the sprite written its depth, this farther one would not show.
    ASSERT_NE(Make({"glow.tga", kShown, kAdditive, {0, 0, 100}, {80, 80, 1}}), nullptr);
    g_SpriteMgr.Update();
    // Only the target is cleared. The depth buffer still holds what the first Draw left, which is
    // what the far sprite is tested against.
    d->Clear(0, nullptr, gfx::clear::Target, kBackground, 1.0f, 0);
    g_SpriteMgr.Render();
    EXPECT_EQ(PixelAt({0, 0, 50}), 0xFFFFFFu);
}

// ---- View lines --------------------------------------------------------------------------------

class ViewLinesTest : public SpriteTest {
  protected:
    // The same read-back as Read, on the view lines' buffer. Each arrow is written from its start,
    // so vertices 0 to 5 are the latest arrow.
    const ViewLines::Vertex* Vertices() {
        void* data = nullptr;
        EXPECT_EQ(g_ViewLines.Buffer()->Lock(0, 0, &data, gfx::lock::ReadOnly), gfx::Result::Ok);
        g_ViewLines.Buffer()->Unlock();
        return static_cast<const ViewLines::Vertex*>(data);
    }
};

// Each arrow is six vertices: the shaft, then two barbs from its tip. For these 100-long arrows
// each barb ends 12 back along the arrow and 8 aside, for example (±8, 0, 88) for an arrow from
// the origin to z 100.
TEST_F(ViewLinesTest, TheArrowsShaftAndBarbs) {
    struct Case {
        const char* what;
        bool oriented;
        math::Vec3 from, to;
        math::Vec3 barbs[2];
    };
    // Without an orientation the one looking along the arrow: along +z its
    // second axis is +x, along +x it is -z; given one looking along +x, the
    // barbs of an arrow along +z spread along -z, its own line.
    const Case cases[] = {
        {"along +z", false, {0, 0, 0}, {0, 0, 100}, {{8, 0, 88}, {-8, 0, 88}}},
        {"along +z, oriented along +x", true, {0, 0, 0}, {0, 0, 100}, {{0, 0, 80}, {0, 0, 96}}},
        {"along +x from afar", false, {10, 50, 20}, {110, 50, 20}, {{98, 50, 12}, {98, 50, 28}}},
    };
    g_ViewLines.Create();
    ASSERT_NE(g_ViewLines.Buffer(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orientation alongX;
        alongX.InitDirection(math::Vec3{1, 0, 0});
        // All six vertices take the colour passed in.
        g_ViewLines.Strzalka(&c.from, &c.to, 0xFF00FF00, c.oriented ? &alongX : nullptr);
        const ViewLines::Vertex* v = Vertices();
        const math::Vec3 expected[6] = {c.from, c.to, c.to, c.barbs[0], c.to, c.barbs[1]};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(v[i].p.x, expected[i].x, 1e-4f);
            EXPECT_NEAR(v[i].p.y, expected[i].y, 1e-4f);
            EXPECT_NEAR(v[i].p.z, expected[i].z, 1e-4f);
            EXPECT_EQ(v[i].color, 0xFF00FF00u);
        }
    }
}

TEST_F(ViewLinesTest, PointsLessThanOneApartOrMissingDrawNothing) {
    g_ViewLines.Create();
    const math::Vec3 a{0, 0, 0}, b{0, 0, 100};
    g_ViewLines.Strzalka(&a, &b, 0xFF0000FF, nullptr);
    // These points are 0.5 apart, less than one, and one point has a NaN coordinate. Each of the
    // next four calls leaves the buffer untouched, as do the null ends.
    const math::Vec3 c{5, 5, 5}, near{5, 5, 5.5f}, nan{std::nanf(""), 0, 0};
    g_ViewLines.Strzalka(&c, &near, 0xFFFF0000, nullptr);
    g_ViewLines.Strzalka(&c, nullptr, 0xFFFF0000, nullptr);
    g_ViewLines.Strzalka(nullptr, &c, 0xFFFF0000, nullptr);
    g_ViewLines.Strzalka(&c, &nan, 0xFFFF0000, nullptr);
    // The buffer still holds the first arrow.
    EXPECT_EQ(Vertices()[1].p.z, 100.0f);
    EXPECT_EQ(Vertices()[1].color, 0xFF0000FFu);
}

// The arrow draws in its vertex colour, whatever an earlier pass left on
// the first texture stage, and gives the stage back as it found it.
TEST_F(ViewLinesTest, TheFirstTextureStageIsGivenBackAsItWasFound) {
    g_ViewLines.Create();
    gfx::Device* d = d_.dev;
    // This is a stage that selects the texture colour and modulates alpha by the texture, as a
    // sprite pass might leave it. The arrow must draw in vertex colour regardless and restore
    // exactly these values.
    const std::pair<gfx::TextureStageState, uint32_t> left[] = {
        {gfx::TextureStageState::ColorOp, uint32_t(gfx::TextureOp::SelectArg1)},
        {gfx::TextureStageState::ColorArg1, gfx::texarg::Texture},
        {gfx::TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::Modulate)},
        {gfx::TextureStageState::AlphaArg1, gfx::texarg::Texture},
    };
    for (const auto& [state, value] : left)
        d->SetTextureStageState(0, state, value);
    const math::Vec3 a{0, 0, 0}, b{0, 0, 100};
    g_ViewLines.Strzalka(&a, &b, 0xFF0000FF, nullptr);
    for (const auto& [state, value] : left) {
        uint32_t now = 0;
        d->GetTextureStageState(0, state, &now);
        EXPECT_EQ(now, value) << int(state);
    }
}

TEST_F(ViewLinesTest, FailuresAreLogged) {
    // The first Create runs on a device that refuses buffers. It must log and leave no buffer, and
    // a later arrow must then draw nothing.
    auto* counting = new CountingDevice(d_.dev);
    counting->failVertexBuffers = true;
    g_pD3DInterface = counting;
    g_ViewLines.Create();
    g_pD3DInterface = d_.dev;
    counting->Release();
    EXPECT_TRUE(Printed("Failed to create VB for View Lines"));
    EXPECT_EQ(g_ViewLines.Buffer(), nullptr);
    const math::Vec3 a{0, 0, 0}, b{0, 0, 100};
    g_ViewLines.Strzalka(&a, &b, 0xFF0000FF, nullptr); // nothing to draw into

    // On the real device Create succeeds and makes a buffer.
    g_ViewLines.Create();
    ASSERT_NE(g_ViewLines.Buffer(), nullptr);
    void* data = nullptr;
    // A write lock taken here is still held when Strzalka runs, so its own lock fails.
    ASSERT_EQ(g_ViewLines.Buffer()->Lock(0, 0, &data, 0), gfx::Result::Ok); // held by someone else
    // The message must be absent before the call, so it can only come from the Strzalka below.
    EXPECT_FALSE(Printed("Strzalka failed to lock VB for Line"));
    g_ViewLines.Strzalka(&a, &b, 0xFF0000FF, nullptr);
    EXPECT_TRUE(Printed("Strzalka failed to lock VB for Line"));
    // The lock taken here is given back before TearDown releases the buffer.
    g_ViewLines.Buffer()->Unlock();
}

} // namespace

} // namespace sprite_mgr_test
