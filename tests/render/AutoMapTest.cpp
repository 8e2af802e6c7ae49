// The automap: the floor levels from the feet, the object walk's test, the
// view and projection against GLM, the ceiling probe over written meshes,
// the target's resources and their failures, a missing effect, and what one
// map draws (every slot up to the high-water mark, through the "AutoMap"
// technique, with the levels uploaded).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "app/Orientation.h"
#include "render/AutoMap.h"
#include "render/Mesh.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/render/PassFixture.h"
#include "world/Camera.h"
#include "world/WorldHooks.h"

namespace {

using coltest::Subset;
using math::Vec3;

// A horizontal square at height y over x0..x1, z0..z1, facing both ways.
Subset Ceiling(float y, float x0, float z0, float x1, float z1) {
    // Tests the automap pass through PAutoMap's static helpers and the global g_AutoMap, on the
    // device that PassTest provides. SetUp saves the installed world hooks and the depth-stencil
    // format, then TearDown releases the map and puts both back, so a test may replace hooks such
    // as feet height, crouching, high map or player object freely. Meshes come from files the
    // tests write with Write and are added to the engine with MakeMesh. The rendering tests send
    // drawing through CountingDevice and check its per-draw records, the effect's uploads and
    // techniques, and the map texture's texels after RenderMap.
    const Vec3 a{x0, y, z0}, b{x1, y, z0}, c{x1, y, z1}, d{x0, y, z1};
    // Each square is two triangles in one winding (a, b, c and a, c, d), then the same two
    // reversed, so a ray meets it from above or below.
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}
// An upright square in the plane z = z over x0..x1, y0..y1, facing both ways.
Subset Wall(float z, float x0, float x1, float y0, float y1) {
    const Vec3 a{x0, y0, z}, b{x1, y0, z}, c{x1, y1, z}, d{x0, y1, z};
    // Built like Ceiling, two triangles per winding, so the wall stops a probe coming from either
    // side of z.
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}

class AutoMapTest : public PassTest {
  protected:
    // Every test starts from the same camera: at (0, 100, 0), looking along +z.
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        // Kept so TearDown can reinstall the hooks as they were, whatever FeetAt or a test
        // installed in between.
        hooks_ = worldhooks::Installed();
        savedDepth_ = g_DepthStencilFormat;
        // The target test expects the map's depth-stencil in this format, and the failure test
        // puts this value back after each case.
        g_DepthStencilFormat = gfx::Format::D24X8;
        LookAlong({0, 0, 1}, {0, 100, 0});
    }
    void TearDown() override {
        // The map goes first, while the test's device and format are still in place.
        g_AutoMap.Release();
        worldhooks::Install(hooks_);
        g_DepthStencilFormat = savedDepth_;
        PassTest::TearDown();
    }

    static void LookAlong(const Vec3& direction, const Vec3& eye) {
        // Sets position and orientation, then recomputes the view matrix from them, so readers of
        // g_Camera see the new eye and direction together.
        orientation o;
        o.SetDirection(direction);
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
        g_Camera.UpdateViewMatrix();
    }
    void Write(const char* file, const std::vector<Subset>& subsets) const {
        // Object names use backslashes, as in "models\\ceiling.x", which becomes
        // dir_/models/ceiling.x, the file the engine loads for that name.
        std::string path = file;
        for (char& c : path)
            if (c == '\\') c = '/';
        coltest::WriteMesh(dir_ / path, subsets);
    }
    static ObjectRecord* MakeMesh(const char* file, const Vec3& position = {}, uint32_t flags = 13) {
        // The default flags 13 have bit 0 set, which the object walk's test requires. snprintf
        // truncates a name longer than szFileName. On failure the expectation reports the file and
        // the null record is still returned.
        AddObjectParams p;
        p.dwType = OT_MESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", file);
        p.vPosition = position;
        p.dwFlags = flags;
        ObjectRecord* h = g_Engine.AddObject(p);
        EXPECT_TRUE(h) << file;
        return h;
    }
    // The player's feet at a height of the test's choosing.
    static void FeetAt(float feet) {
        // A captureless lambda reaches the height only through storage with static duration, so
        // each call overwrites it and only the latest height is read.
        static float s_feet;
        s_feet = feet;
        // Starts from the installed set, so hooks the test installed earlier stay as they are.
        worldhooks::Hooks h = worldhooks::Installed();
        h.PlayerFeetHeight = [](float* out) {
            *out = s_feet;
            return true;
        };
        worldhooks::Install(h);
    }

    // The hooks installed when the test began.
    worldhooks::Hooks hooks_;
    // The depth-stencil format in force before SetUp, put back by TearDown.
    gfx::Format savedDepth_ = gfx::Format::D24X8;
};

// ---- Floor levels ------------------------------------------------------------------------------

TEST_F(AutoMapTest, TheUpperLevelIsTheNextFloorStepAboveTheFeetCountedTowardZero) {
    const struct Case {
        float feet, poziom0;
    } cases[] = {
        {100.0f, 128.0f},
        {63.9f, 64.0f},
        {64.0f, 128.0f},
        {0.0f, 64.0f},
        {-10.0f, 0.0f},    // -10 + 64 = 54, 54 / 64 = 0
        {-100.0f, 0.0f},   // -36 / 64 truncates to 0
        {-129.0f, -64.0f}, // -65 / 64 = -1
        {std::numeric_limits<float>::quiet_NaN(), 64.0f},
    };
    // Each expected level is (feet + 64) / 64 truncated toward zero, times 64. For example 100
    // gives 164 / 64 = 2, so 128, and 63.9 gives 1, so 64. A NaN height expects the same level as
    // feet at 0.
    for (const Case& c : cases)
        EXPECT_EQ(PAutoMap::Poziom0(c.feet), c.poziom0) << c.feet;
    // Very large or infinite heights must still yield a finite level, not an infinity or NaN.
    EXPECT_TRUE(std::isfinite(PAutoMap::Poziom0(1.0e30f)));
    EXPECT_TRUE(std::isfinite(PAutoMap::Poziom0(-std::numeric_limits<float>::infinity())));
}

TEST_F(AutoMapTest, WithoutAPlayerTheFeetAreTheEyeLessTheHeadStandingOrCrouching) {
    worldhooks::Hooks h = worldhooks::Installed();
    // With no player reading, FeetHeight falls back to the camera's eye.
    h.PlayerFeetHeight = [](float*) { return false; };
    h.PlayerCrouching = [] { return false; };
    worldhooks::Install(h);
    LookAlong({0, 0, 1}, {0, 146, 0});
    // Standing, the eye at 146 gives feet at 100, a head of 46.
    EXPECT_EQ(PAutoMap::FeetHeight(), 100.0f);
    h.PlayerCrouching = [] { return true; };
    worldhooks::Install(h);
    // Crouching, the same eye gives 126, a head of 20.
    EXPECT_EQ(PAutoMap::FeetHeight(), 126.0f);
    // FeetAt installs a hook that returns true, and that reading takes precedence over the eye.
    FeetAt(7.5f);
    EXPECT_EQ(PAutoMap::FeetHeight(), 7.5f) << "the player's own reading";
}

// ---- The object walk's test --------------------------------------------------------------------

TEST_F(AutoMapTest, OnlyLargeShownMeshesInViewNearTheEyeAreDrawn) {
    ObjectRecord* h = MakeMesh("models\\box.x");
    ASSERT_TRUE(h && h->pD3DXMesh);
    const Vec3 eye{0, 100, 0};
    const struct Case {
        const char* name;
        int radius;
        float distance; // along x from the eye
        std::function<void(ObjectRecord*)> change;
        bool drawn;
    } cases[] = {
        {"radius 128 at the eye", 128, 0, {}, true},
        {"radius 127 at the eye", 127, 0, {}, false},
        {"radius 500 at 2500", 500, 2500, {}, true},
        {"radius 500 at 2548 (2048 beyond)", 500, 2548, {}, true},
        {"radius 500 at 2549", 500, 2549, {}, false},
        {"flags bit 0 clear", 500, 0, [](ObjectRecord* o) { o->dwFlags &= ~1u; }, false},
        {"not in view", 500, 0, [](ObjectRecord* o) { o->bVisibleNow = 0; }, false},
        {"excluded", 500, 0, [](ObjectRecord* o) { o->bNoAmbientPass = 1; }, false},
        {"a free slot", 500, 0, [](ObjectRecord* o) { o->bUsed = 0; }, false},
        {"a skinned mesh's type", 500, 0, [](ObjectRecord* o) { o->dwType = OT_SKINMESH; }, false},
        {"no drawable mesh", 500, 0, [](ObjectRecord* o) { o->pD3DXMesh = nullptr; }, false},
        {"at no place", 500, 0,
         [](ObjectRecord* o) { o->vPosition.x = std::numeric_limits<float>::quiet_NaN(); }, false},
    };
    // A copy of the record, so each case's change can be undone before the next case.
    const ObjectRecord kept = *h;
    for (const Case& c : cases) {
        // Each case starts from its own radius, a place along x from the eye, and shown in view.
        // The fields that changes touch are put back afterwards.
        h->iRange = c.radius;
        h->vPosition = eye + Vec3{c.distance, 0, 0};
        h->bVisibleNow = 1;
        if (c.change) c.change(h);
        // The radius cases read as: a radius of at least 128, and a distance minus radius of at
        // most 2048. So 2548 - 500 = 2048 is drawn, and 2549 is not.
        EXPECT_EQ(PAutoMap::Drawn(h, eye), c.drawn) << c.name;
        h->bUsed = kept.bUsed;
        h->dwFlags = kept.dwFlags;
        h->dwType = kept.dwType;
        h->bNoAmbientPass = kept.bNoAmbientPass;
        h->pD3DXMesh = kept.pD3DXMesh;
    }
    // Position and range were set by every case, so they are restored once, after the loop.
    h->vPosition = kept.vPosition;
    h->iRange = kept.iRange;
}

// ---- View and projection -----------------------------------------------------------------------

math::Matrix FromGlm(const glm::mat4& g) {
    math::Matrix m;
    // glm's g[r] is column r, so this copies each glm column into row r of m, giving glm's matrix
    // transposed.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = g[r][c];
    return m;
}

void ExpectNear(const math::Matrix& a, const math::Matrix& b, const char* what) {
    // The tolerance is 1e-5 scaled by the expected value's size but never below 1e-5 absolute, so
    // an expected 862 allows about 0.00862.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f * std::max(1.0f, std::fabs(b.m[r][c])))
                << what << " [" << r << "][" << c << "]";
}

TEST_F(AutoMapTest, TheMapLooksStraightDownOverAnOrthographicSquareTurnedWithTheView) {
    const Vec3 eye{10, 400, -20};
    const float camera = 50.0f;
    const float far = eye.y - (camera - 512.0f); // 862
    // The look target lies straight below the eye, at camera - 512.
    const glm::vec3 from(eye.x, eye.y, eye.z), to(eye.x, camera - 512.0f, eye.z);
    // A 3000-unit square centred on the eye, from near 1 to the far plane at 862.
    const glm::mat4 ortho = glm::orthoLH_ZO(-1500.0f, 1500.0f, -1500.0f, 1500.0f, 1.0f, far);
    const struct Case {
        Vec3 direction;
        glm::vec3 up; // laid flat and normalised by hand
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1}},
        {{3, -4, 0}, {1, 0, 0}},
        {{-1, 0.5f, 1}, {-0.70710678f, 0, 0.70710678f}},
    };
    // Each up vector is the direction with y dropped, then normalised. For example (3, -4, 0)
    // becomes (1, 0, 0), and (-1, 0.5, 1) becomes (-1, 0, 1) / √2.
    for (const Case& c : cases) {
        math::Matrix view, projection;
        PAutoMap::MapMatrices(eye, camera, c.direction, &view, &projection);
        ExpectNear(view, FromGlm(glm::lookAtLH(from, to, c.up)), "view");
        ExpectNear(projection, FromGlm(ortho), "projection");
    }
    // Straight down nothing of the view is left flat: the up vector stays
    // zero (divided by 1), so the view squeezes the map to its centre; it
    // holds no NaN.
    math::Matrix view, projection;
    PAutoMap::MapMatrices(eye, camera, {0, -1, 0}, &view, &projection);
    // The first two columns of every row are zero, so no world point moves the map's x or y.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(view.m[r][0], 0.0f) << r;
        EXPECT_EQ(view.m[r][1], 0.0f) << r;
        for (int c = 0; c < 4; ++c)
            EXPECT_FALSE(std::isnan(view.m[r][c]));
    }
    EXPECT_FLOAT_EQ(view.m[1][2], -1.0f) << "looking down";
    ExpectNear(projection, FromGlm(ortho), "projection");
}

// ---- The ceiling -------------------------------------------------------------------------------

// The point (0, 100, 0) under: a ceiling at 300 over everything, or over
// everything short of the column 128 ahead (+z), a higher patch at 600 over
// that column, a wall between the point and that column, a small ceiling
// just over the point.
class AutoMapCeilingTest : public AutoMapTest {
  protected:
    void SetUp() override {
        AutoMapTest::SetUp();
        // Five meshes: a full ceiling at 300, one stopping at z = 64, a patch at 600 over z
        // 64..192, a wall at z = 64, and a 64-wide ceiling over the point.
        Write("models\\ceiling.x", {Ceiling(300, -1000, -1000, 1000, 1000)});
        Write("models\\near.x", {Ceiling(300, -1000, -1000, 1000, 64)});
        Write("models\\patch.x", {Ceiling(600, -64, 64, 64, 192)});
        Write("models\\wall.x", {Wall(64, -64, 64, 0, 1000)});
        Write("models\\small.x", {Ceiling(300, -32, -32, 32, 32)});
    }
    static float Raised(const std::vector<const char*>& files, ObjectRecord** first = nullptr) {
        // Reset() comes before the meshes are added. The probe starts at (0, 100, 0), and only its
        // raised height is returned, with x and z expected to stay at 0.
        Reset();
        for (const char* file : files) {
            ObjectRecord* h = MakeMesh(file);
            // Only the first mesh made is stored, and only when the caller passes a pointer to a
            // null pointer.
            if (first && !*first) *first = h;
        }
        Vec3 p{0, 100, 0};
        g_AutoMap.FindCeiling(&p);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
        return p.y;
    }
};

TEST_F(AutoMapCeilingTest, TheEyeRisesToTheHighestCeilingAroundItOrByTheWholeProbe) {
    const struct Case {
        const char* name;
        Vec3 look;
        std::vector<const char*> files;
        float height;
    } cases[] = {
        {"open sky: the whole probe, no margin", {0, 0, 1}, {}, 1124},
        {"a ceiling", {0, 0, 1}, {"models\\ceiling.x"}, 308},
        {"a higher one over the column ahead", {0, 0, 1}, {"models\\near.x", "models\\patch.x"}, 608},
        {"that column behind a wall: the point's height",
         {0, 0, 1},
         {"models\\near.x", "models\\patch.x", "models\\wall.x"},
         308},
        {"looking along +x it is the column to the left",
         {1, 0, 0},
         {"models\\near.x", "models\\patch.x"},
         608},
        {"columns under open sky reach the probe's top", {0, 0, 1}, {"models\\small.x"}, 1132},
    };
    // The expected heights read as 100 + 1024 when nothing is hit, otherwise the highest ceiling
    // found plus 8. So 300 gives 308, the patch's 600 gives 608, and with only the small ceiling
    // the open columns around it count at 1124, giving 1132.
    for (const Case& c : cases) {
        LookAlong(c.look, {0, 100, 0});
        EXPECT_FLOAT_EQ(Raised(c.files), c.height) << c.name;
    }
}

TEST_F(AutoMapCeilingTest, TheHighMapProbesFartherAndThePlayerIsNoCeiling) {
    worldhooks::Hooks h = worldhooks::Installed();
    h.HighAutoMap = [] { return true; };
    worldhooks::Install(h);
    // The high map's probe reaches 100 + 4096 = 4196 with nothing hit, and 4196 + 8 = 4204 beside
    // the small ceiling.
    EXPECT_FLOAT_EQ(Raised({}), 4196.0f);
    EXPECT_FLOAT_EQ(Raised({"models\\small.x"}), 4204.0f);
    // The original hooks go back first, so the player check below runs without the high map.
    worldhooks::Install(hooks_);

    // Static for the same reason as in FeetAt: the captureless lambda must reach it. Raised fills
    // it with the first mesh it makes.
    static ObjectRecord* s_player;
    s_player = nullptr;
    h = worldhooks::Installed();
    h.PlayerObject = [] { return s_player; };
    worldhooks::Install(h);
    // The full ceiling is the player's own object, so it is passed over and the probe reaches open
    // sky.
    EXPECT_FLOAT_EQ(Raised({"models\\ceiling.x"}, &s_player), 1124.0f) << "the player's own object";
}

// ---- The target ----------------------------------------------------------------------------------

TEST_F(AutoMapTest, TheTargetIsA256SquareWithItsOwnDepthAndGoesWithRelease) {
    // Init creates the three resources. The depth-stencil takes g_DepthStencilFormat, which SetUp
    // set to D24X8.
    g_AutoMap.Init();
    ASSERT_TRUE(g_AutoMap.IsCreated());
    EXPECT_EQ(g_AutoMap.Texture()->Width(), 256u);
    EXPECT_EQ(g_AutoMap.Texture()->Height(), 256u);
    EXPECT_EQ(g_AutoMap.Texture()->LevelCount(), 1u);
    EXPECT_EQ(g_AutoMap.Texture()->GetFormat(), gfx::Format::A8R8G8B8);
    EXPECT_EQ(g_AutoMap.Surface()->Width(), 256u);
    EXPECT_EQ(g_AutoMap.DepthStencil()->GetFormat(), gfx::Format::D24X8);
    EXPECT_EQ(g_AutoMap.DepthStencil()->Width(), 256u);
    g_AutoMap.Release();
    // After Release none of the three remains.
    EXPECT_FALSE(g_AutoMap.Texture() || g_AutoMap.Surface() || g_AutoMap.DepthStencil());
}

// The map's own surface cleared to a colour, to see whether a map touched it.
void Paint(gfx::Surface* s, uint32_t argb) {
    gfx::Device* d = g_pD3DInterface;
    // GetRenderTarget adds a reference to the current target, released after it is restored.
    gfx::Surface* kept = nullptr;
    d->GetRenderTarget(0, &kept);
    d->SetRenderTarget(0, s);
    // Clears only the colour, so the depth and stencil values passed are ignored.
    d->Clear(0, nullptr, gfx::clear::Target, argb, 1.0f, 0);
    d->SetRenderTarget(0, kept);
    kept->Release();
}
uint32_t TexelOf(gfx::Texture* t, uint32_t x, uint32_t y) {
    // Reads all of level 0 into a row-major buffer whose rows are exactly Width() texels, then
    // picks row y, column x.
    std::vector<uint32_t> px(size_t(t->Width()) * t->Height());
    EXPECT_EQ(t->ReadBack(0, 0, px.data()), gfx::Result::Ok);
    return px[size_t(y) * t->Width() + x];
}

TEST_F(AutoMapTest, AResourceThatCannotBeMadeIsNamedAndNoMapIsDrawnAfterIt) {
    // The effect exists, so any missing draw comes from the failed resource alone.
    AddEffect("SimplestMesh");
    DrawThroughCountingDevice();
    ObjectRecord* floor = Ready(MakeMesh("models\\box.x"));
    // A radius of 500 passes the object walk's size test, so the floor would be drawn if a map
    // were made.
    floor->iRange = 500;
    const struct Case {
        const char* name;
        std::function<void()> fail;
        const char* printed;
        bool texture, surface;
    } cases[] = {
        {"the texture", [this] { d_.dev->FailTextureCreation(1); }, "PAutoMap: Failed creating pTex", false,
         false},
        {"its surface", [this] { device_->surfacelessTextures = true; }, "PAutoMap: Failed creating m_pSurf",
         true, false},
        // A colour format is no depth format.
        {"the depth-stencil", [] { g_DepthStencilFormat = gfx::Format::R32F; },
         "Failed to create AutoMap Depth Stencil", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each failure is set only around Create and undone straight after, so Paint, RenderMap
        // and Release run on a working device.
        c.fail();
        MarkConsole();
        g_AutoMap.Create();
        d_.dev->FailTextureCreation(0);
        device_->surfacelessTextures = false;
        g_DepthStencilFormat = gfx::Format::D24X8;
        EXPECT_TRUE(PrintedLine(c.printed));
        EXPECT_EQ(g_AutoMap.Texture() != nullptr, c.texture);
        EXPECT_EQ(g_AutoMap.Surface() != nullptr, c.surface);
        // In every case no depth-stencil is made, the last step in the order texture, surface,
        // depth.
        EXPECT_EQ(g_AutoMap.DepthStencil(), nullptr);
        // Painted green so the later texel read can tell whether RenderMap cleared the kept
        // texture.
        if (g_AutoMap.Surface()) Paint(g_AutoMap.Surface(), 0xFF00FF00);
        gfx::Surface* before = nullptr;
        device_->GetRenderTarget(0, &before);
        // Clears the recorded draws, so drawCulls holds only what this RenderMap draws.
        device_->Forget();
        g_AutoMap.RenderMap();
        EXPECT_TRUE(device_->drawCulls.empty()) << "nothing drawn";
        gfx::Surface* after = nullptr;
        device_->GetRenderTarget(0, &after);
        EXPECT_EQ(after, before) << "no other target taken";
        before->Release();
        after->Release();
        if (g_AutoMap.Surface()) {
            EXPECT_EQ(TexelOf(g_AutoMap.Texture(), 10, 10), 0xFF00FF00u) << "the kept map is not cleared";
        }
        g_AutoMap.Release();
    }
}

TEST_F(AutoMapTest, WithoutTheEffectTheMapIsClearedAndNothingDrawn) {
    DrawThroughCountingDevice();
    ObjectRecord* floor = Ready(MakeMesh("models\\box.x"));
    floor->iRange = 500;
    const struct Case {
        const char* line;
        bool record;
    } cases[] = {{"No simplest mesh HEFFECT", false}, {"No simplest mesh ID3DXEffect", true}};
    g_AutoMap.Create();
    ASSERT_TRUE(g_AutoMap.IsCreated());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Destroy empties the manager each time, so the second case's record stands alone in the
        // list.
        g_EffectMgr.Destroy();
        if (c.record) {
            auto* record = new EffectRecord;
            std::snprintf(record->name, sizeof record->name, "SimplestMesh");
            // Pushed onto the head of the manager's list.
            record->pNext = g_EffectMgr.m_pEffects;
            g_EffectMgr.m_pEffects = record;
        }
        // Green beforehand, so a zero texel afterwards proves RenderMap cleared the map.
        Paint(g_AutoMap.Surface(), 0xFF00FF00);
        device_->Forget();
        MarkConsole();
        g_AutoMap.RenderMap();
        EXPECT_TRUE(PrintedLine(c.line));
        EXPECT_TRUE(device_->drawCulls.empty());
        EXPECT_EQ(TexelOf(g_AutoMap.Texture(), 10, 10), 0u) << "cleared to transparent black";
    }
}

// ---- One map -------------------------------------------------------------------------------------

TEST_F(AutoMapTest, AMapDrawsEveryShownMeshUpToTheHighWaterMarkWithTheLevelsOfTheFeet) {
    // Effects are made on the real device.
    CountingEffect* const fx = AddEffect("SimplestMesh");
    // Further AddEffect calls are made on the real device, so fx records the uploads and
    // techniques RenderMap makes.
    ASSERT_NE(fx, nullptr);
    DrawThroughCountingDevice();
    // Slots 0 and 2 hold meshes, slot 1 is free again: the object count (2)
    // falls short of the highest slot.
    ObjectRecord* first = Ready(MakeMesh("models\\box.x", {100, 0, 0}));
    // Made but never readied, then deleted, so slot 1 ends up free between two drawn meshes.
    ObjectRecord* freed = MakeMesh("models\\box.x");
    ObjectRecord* last = Ready(MakeMesh("models\\box.x", {-100, 0, 200}));
    ASSERT_TRUE(first && freed && last);
    g_Engine.DeleteObject(freed);
    ASSERT_EQ(last->iIndex, 2);
    ASSERT_EQ(g_Engine.m_iMeshHighWater, 3);
    // A radius of 200 meets the walk's 128 minimum.
    first->iRange = last->iRange = 200;
    // Feet at 100 give the level (100 + 64) / 64 = 2, times 64 = 128, the fPoziom0 expected below.
    FeetAt(100.0f);
    g_AutoMap.Create();
    ASSERT_TRUE(g_AutoMap.IsCreated());
    // The viewport and back buffer are kept, to check RenderMap restores both.
    gfx::Viewport keptViewport;
    device_->GetViewport(&keptViewport);
    gfx::Surface* back = nullptr;
    device_->GetRenderTarget(0, &back);
    fx->uploads.clear();
    fx->techniques.clear();
    device_->Forget();

    g_AutoMap.RenderMap();

    EXPECT_EQ(fx->techniques, std::vector<std::string>{"AutoMap"});
    EXPECT_EQ(fx->Of("fPoziom0"), (std::vector<std::vector<float>>{{128.0f}}));
    EXPECT_EQ(fx->Of("fPoziom1"), (std::vector<std::vector<float>>{{-192.0f}}));
    // 3000 is the width of the ±1500 orthographic square.
    EXPECT_EQ(fx->Of("fWorldSize"), (std::vector<std::vector<float>>{{3000.0f}}));
    const size_t subsets = first->Mesh()->m_dwNumSubsets;
    ASSERT_GT(subsets, 0u);
    // Both ready meshes are box.x, so each draws the same number of subsets.
    EXPECT_EQ(device_->drawCulls.size(), 2 * subsets) << "both meshes, the hole passed over";
    for (uint32_t blend : device_->drawBlends)
        EXPECT_EQ(blend, 1u) << "blended over the cleared map";
    gfx::Surface* now = nullptr;
    device_->GetRenderTarget(0, &now);
    EXPECT_EQ(now, back) << "the back buffer is render target 0 again";
    gfx::Viewport viewport;
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, keptViewport.Width);
    EXPECT_EQ(viewport.Height, keptViewport.Height);
    back->Release();
    now->Release();

    // The first one hidden, the one above the object count is still drawn.
    first->dwFlags &= ~1u;
    device_->Forget();
    g_AutoMap.RenderMap();
    EXPECT_EQ(device_->drawCulls.size(), subsets) << "slot 2";
}

} // namespace
