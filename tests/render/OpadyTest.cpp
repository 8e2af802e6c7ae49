// The rain over written meshes: no "Rain" object or a refused buffer leaves
// it off; the marks (at most 119, kept by re-placed drops); the ground a
// drop's fall finds or misses; the box and fall from the "Rain" object (a
// fall that does not go down named and straightened); the start spreading
// the drops over their falls; the drops falling and placed again around a
// moving camera; the two batches, no sheet below where its drop's fall met
// the world; and the render from level frame 120 on with its states given
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/GameFrame.h"
#include "app/Orientation.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Opady.h"
#include "render/RenderStateCache.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/render/PassFixture.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace opady_test {

namespace {

using coltest::Subset;
using math::Vec3;

// A horizontal square at height y, `half` wide each way around (x, z),
// facing both ways.
Subset Floor(float y, float half, float x = 0, float z = 0) {
    const Vec3 a{x - half, y, z - half}, b{x + half, y, z - half}, c{x + half, y, z + half},
        d{x - half, y, z + half};
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}

int32_t g_levelFrame = 0;

class OpadyTest : public PassTest {
  protected:
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        hooks_ = gameframe::Installed();
        gameframe::Hooks h = hooks_;
        h.LevelFrame = [] { return g_levelFrame; };
        gameframe::Install(h);
        g_levelFrame = 201;
        g_Opady.Release();
        coltest::WriteMesh(dir_ / "models" / "floor.x", {Floor(0, 4000)});
        coltest::WriteMesh(dir_ / "models" / "marker.x", {Floor(0, 1)});
        LookFrom({0, 100, 0});
        g_Engine.m_fFrameTime = 0.05f;
        os::Srand(11);
    }
    void TearDown() override {
        g_Opady.Release();
        gameframe::Install(hooks_);
        PassTest::TearDown();
    }
    static void LookFrom(const Vec3& eye) {
        orientation o;
        o.SetDirection(Vec3{0, 0, 1});
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
    }
    static ObjectRecord* Mesh(const char* file, const char* name, const Vec3& at = {}) {
        AddObjectParams p;
        p.dwType = OT_MESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", file);
        p.vPosition = at;
        p.dwFlags = 13;
        ObjectRecord* h = g_Engine.AddObject(p);
        EXPECT_TRUE(h) << file;
        if (h && name) SetObjectName(h, name);
        return h;
    }
    static ObjectRecord* RainLight() {
        AddObjectParams p;
        p.dwType = OT_LIGHT;
        ObjectRecord* h = g_Engine.AddObject(p);
        EXPECT_TRUE(h);
        if (h) SetObjectName(h, COpady::OBJECT_NAME);
        return h;
    }
    static uint32_t MarkedCount() {
        uint32_t n = 0;
        for (const COpady::strKropla& k : g_Opady.m_Drops)
            n += k.bMarked;
        return n;
    }

    gameframe::Hooks hooks_;
};

TEST_F(OpadyTest, WithoutARainObjectOrWithARefusedBufferThereIsNoRain) {
    Mesh("models\\floor.x", "ground");
    g_Opady.Init();
    EXPECT_FALSE(g_Opady.m_bReady);
    EXPECT_EQ(g_Opady.m_pDropVB, nullptr);
    EXPECT_EQ(g_Opady.m_pSecondVB, nullptr);

    RainLight();
    DrawThroughCountingDevice();
    device_->failVertexBuffers = true;
    g_Opady.Init();
    EXPECT_FALSE(g_Opady.m_bReady);
    EXPECT_EQ(g_Opady.m_pDropVB, nullptr);
    EXPECT_EQ(g_Opady.m_pSecondVB, nullptr);
    g_Opady.Update();
    device_->Forget();
    g_Opady.Render();
    EXPECT_TRUE(device_->plainDraws.empty());
    EXPECT_TRUE(device_->states.empty()) << "not a state touched";
}

TEST_F(OpadyTest, TheBoxAndFallComeFromTheRainObject) {
    struct Case {
        const char* what;
        bool light;
        Vec3 scale;
        Vec3 box; // x extent, height, z extent
    };
    const Case cases[] = {
        {"a light has no scale", true, {}, {1024, 768, 1024}},
        {"a mesh's scale", false, {2000, 500, 3000}, {2000, 500, 3000}},
        {"a unit scale", false, {1, 1, 1}, {1024, 768, 1024}},
        {"each component alone", false, {0.5f, 2000, 1.0f}, {1024, 2000, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* rain = c.light ? RainLight() : Mesh("models\\marker.x", COpady::OBJECT_NAME);
        ASSERT_TRUE(rain);
        orientation o;
        o.SetDirection(math::Vec3Normalize(Vec3{1, 0, 1}));
        if (!c.light) {
            SetObjectScale(rain, c.scale);
            SetObjectOrientation(rain, o);
        }
        g_Opady.ReadRainObject(rain);
        EXPECT_EQ(g_Opady.m_fExtentX, c.box.x);
        EXPECT_EQ(g_Opady.m_fHeight, c.box.y);
        EXPECT_EQ(g_Opady.m_fExtentZ, c.box.z);
        const Vec3 down = -rain->Orientation.up;
        EXPECT_NEAR(math::Vec3Distance(g_Opady.m_vFall, down), 0.0f, 1e-5f);
        if (c.light) {
            EXPECT_EQ(g_Opady.m_vFall, (Vec3{0, -1, 0}));
        }
        g_Engine.DeleteObject(rain);
    }
}

TEST_F(OpadyTest, DropsFindTheirGroundAndTheMarksStayWithTheirDrops) {
    Mesh("models\\floor.x", "ground", {0, 0, 0});
    RainLight();
    g_Opady.Init();
    ASSERT_TRUE(g_Opady.m_bReady);
    // The first 119 placed take the marks.
    EXPECT_EQ(g_Opady.m_dwMarked, COpady::MAX_MARKED);
    EXPECT_EQ(MarkedCount(), COpady::MAX_MARKED);
    for (int i = 0; i < COpady::NUM_DROPS; ++i)
        EXPECT_EQ(g_Opady.m_Drops[i].bMarked, i < int(COpady::MAX_MARKED) ? 1 : 0) << i;

    struct Case {
        const char* what;
        int drop;
        Vec3 camera;
        bool hits;
        float ground; // relative to the camera's height for a miss
    };
    const Case cases[] = {
        {"a marked drop over the floor", 5, {0, 100, 0}, true, -620.0f},
        {"an unmarked one", 300, {0, 100, 0}, true, 0.0f},
        {"a drop beside the floor", 300, {10000, 100, 0}, false, 100.0f - 340.0f},
        {"a marked one there", 5, {10000, 100, 0}, false, 100.0f - 340.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Opady.m_vCameraPosition = c.camera;
        const uint8_t marked = g_Opady.m_Drops[c.drop].bMarked;
        EXPECT_EQ(g_Opady.PlaceDrop(c.drop, false), c.hits);
        EXPECT_EQ(g_Opady.m_Drops[c.drop].bMarked, marked) << "a re-placed drop keeps its mark";
        EXPECT_EQ(g_Opady.m_dwMarked, COpady::MAX_MARKED);
        EXPECT_NEAR(g_Opady.m_fGround[c.drop], c.ground, 1e-3f);
        // In the box above the camera: half its height up to its top.
        const Vec3 p = g_Opady.m_Drops[c.drop].vPosition - c.camera;
        EXPECT_LT(std::fabs(p.x), 512.0f);
        EXPECT_LT(std::fabs(p.z), 512.0f);
        EXPECT_GT(p.y, 384.0f);
        EXPECT_LE(p.y, 768.0f);
    }
    // A mark given up (as by a drop that no longer exists) goes to the next
    // drop placed.
    g_Opady.m_Drops[7].bMarked = 0;
    --g_Opady.m_dwMarked;
    g_Opady.PlaceDrop(400, false);
    EXPECT_EQ(g_Opady.m_Drops[400].bMarked, 1);
    EXPECT_EQ(g_Opady.m_dwMarked, COpady::MAX_MARKED);
    g_Opady.PlaceDrop(401, false);
    EXPECT_EQ(g_Opady.m_Drops[401].bMarked, 0);
    // Out of range.
    EXPECT_FALSE(g_Opady.PlaceDrop(-1, false));
    EXPECT_FALSE(g_Opady.PlaceDrop(COpady::NUM_DROPS, false));
}

TEST_F(OpadyTest, AFirstPlacementReachesUpToHalfAgainTheBoxsHeight) {
    RainLight();
    g_Opady.Init();
    ASSERT_TRUE(g_Opady.m_bReady);
    float highest = 0, lowest = 1e9f;
    for (int i = 0; i < COpady::NUM_DROPS; ++i) {
        g_Opady.PlaceDrop(i, true);
        const float y = g_Opady.m_Drops[i].vPosition.y - 100.0f;
        highest = std::max(highest, y);
        lowest = std::min(lowest, y);
    }
    EXPECT_GT(lowest, 384.0f);
    EXPECT_LT(highest, 768.0f * 1.5f);
    EXPECT_GT(highest, 900.0f) << "the first placement reaches above the box";
}

// At the start the drops stand all along their falls, from their ground up
// to the top of the first placement: they reach the ground and come back
// spread over time, and the rain's density stays steady.
TEST_F(OpadyTest, TheStartSpreadsTheDropsOverTheirWholeFall) {
    Mesh("models\\floor.x", "ground", {0, 0, 0});
    RainLight();
    g_Opady.Init();
    ASSERT_TRUE(g_Opady.m_bReady);
    // Heights above each drop's ground, as a part of the longest fall.
    int bands[4] = {};
    for (int i = 0; i < COpady::NUM_DROPS; ++i) {
        const float above = g_Opady.m_Drops[i].vPosition.y - g_Opady.m_fGround[i];
        ASSERT_GE(above, 0.0f) << i;
        ASSERT_LT(above, 100.0f + 768.0f * 1.5f + 620.0f) << i;
        ++bands[std::min(3, int(above / 400.0f))];
    }
    // Each of the three lowest 400-unit bands holds drops (none would below
    // the box, with every drop placed in it).
    for (int b = 0; b < 3; ++b)
        EXPECT_GT(bands[b], COpady::NUM_DROPS / 10) << "band " << b;
}

// A marked drop falls on 620 units past where its fall met the world, and
// its sheet hangs up from it: only the part above that point is drawn.
TEST_F(OpadyTest, NoSheetIsDrawnBelowWhereItsDropsFallMetTheWorld) {
    coltest::WriteMesh(dir_ / "models" / "roof.x", {Floor(300, 4000)});
    Mesh("models\\floor.x", "ground", {0, 0, 0});
    Mesh("models\\roof.x", "roof", {0, 0, 0});
    RainLight();
    g_Opady.Init();
    ASSERT_TRUE(g_Opady.m_bReady);
    g_Engine.m_fFrameTime = 0.0f;
    struct Case {
        const char* what;
        float y;      // the drop's height
        bool drawn;   // any of its sheet
        float lowest; // the sheet's lowest point
    };
    const Case cases[] = {
        {"above the roof", 400.0f, true, 400.0f},
        {"just under it", 250.0f, true, 300.0f},
        {"its sheet all under it", 300.0f - COpady::SHEET_LENGTH - 1.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < COpady::NUM_DROPS; ++i) {
            g_Opady.m_Drops[i].vPosition.y = c.y;
            // Away from the camera, and never placed again.
            g_Opady.m_Drops[i].vPosition.x = COpady::NEAR_SHEET + 600.0f;
            g_Opady.m_fGround[i] = -1000.0f;
            EXPECT_NEAR(g_Opady.m_fHitY[i], 300.0f, 1e-3f) << i;
        }
        g_Opady.Update();
        EXPECT_EQ(g_Opady.m_dwDropQuads, uint32_t(COpady::NUM_DROPS) - COpady::MAX_MARKED);
        ASSERT_EQ(g_Opady.m_dwSecondQuads, c.drawn ? COpady::MAX_MARKED : 0u);
        if (!c.drawn) continue;
        void* data = nullptr;
        ASSERT_EQ(g_Opady.m_pSecondVB->Lock(0, 0, &data, gfx::lock::ReadOnly), gfx::Result::Ok);
        const auto* v = static_cast<const COpady::Vertex*>(data);
        float lowest = 1e9f, highest = -1e9f;
        for (uint32_t j = 0; j < g_Opady.m_dwSecondQuads * 6; ++j) {
            lowest = std::min(lowest, v[j].vPosition.y);
            highest = std::max(highest, v[j].vPosition.y);
        }
        g_Opady.m_pSecondVB->Unlock();
        EXPECT_NEAR(lowest, c.lowest, 1e-3f);
        EXPECT_NEAR(highest, c.y + COpady::SHEET_LENGTH, 1e-3f) << "the sheet's top stays";
    }
}

// A Rain object turned so that its fall does not go down would never bring
// a drop to its ground: such a fall is named and taken as straight down.
TEST_F(OpadyTest, AFallThatDoesNotGoDownIsNamedAndTakenStraightDown) {
    struct Case {
        const char* what;
        Vec3 direction; // the object's forward axis; its down axis is the fall
        bool straightened;
    };
    const Case cases[] = {
        {"forward along z: falls straight down", {0, 0, 1}, false},
        {"forward down: falls along z, horizontal", {0, -1, 0}, true},
        {"forward up: falls along -z", {0, 1, 0}, true},
        {"forward 45 degrees down: falls 45 degrees down", math::Vec3Normalize(Vec3{0, -1, 1}), false},
        {"forward 70 degrees down: falls 20 degrees down", math::Vec3Normalize(Vec3{0, -2.75f, 1}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* rain = Mesh("models\\marker.x", COpady::OBJECT_NAME);
        ASSERT_TRUE(rain);
        orientation o;
        o.SetDirection(c.direction);
        SetObjectOrientation(rain, o);
        g_Console.Print("--- rain test mark ---");
        g_Opady.ReadRainObject(rain);
        const bool named = support::PrintedStartSince("--- rain test mark ---", "Rain: its fall (");
        EXPECT_EQ(named, c.straightened);
        if (c.straightened)
            EXPECT_EQ(g_Opady.m_vFall, (Vec3{0, -1, 0}));
        else
            EXPECT_NEAR(math::Vec3Distance(g_Opady.m_vFall, -rain->Orientation.up), 0.0f, 1e-5f);
        g_Engine.DeleteObject(rain);
    }
}

TEST_F(OpadyTest, DropsFallAndArePlacedAgainAroundAMovingCamera) {
    Mesh("models\\floor.x", "ground", {0, 0, 0});
    RainLight();
    g_Opady.Init();
    ASSERT_TRUE(g_Opady.m_bReady);
    std::vector<Vec3> before;
    for (const COpady::strKropla& k : g_Opady.m_Drops)
        before.push_back(k.vPosition);
    g_Opady.Update();
    const float step = COpady::FALL_SPEED * 0.05f;
    for (int i = 0; i < COpady::NUM_DROPS; ++i) {
        SCOPED_TRACE(i);
        const Vec3& p = g_Opady.m_Drops[i].vPosition;
        if (before[size_t(i)].y - step >= g_Opady.m_fGround[i]) {
            EXPECT_NEAR(math::Vec3Distance(p, before[size_t(i)] + Vec3{0, -step, 0}), 0.0f, 1e-3f);
        }
    }

    // Far off the floor: within two seconds every drop has fallen past its
    // ground and been placed again over the camera's new place.
    LookFrom({20000, 300, 0});
    for (int i = 0; i < 40; ++i)
        g_Opady.Update();
    EXPECT_EQ(g_Opady.m_vCameraPosition, (Vec3{20000, 300, 0}));
    for (int i = 0; i < COpady::NUM_DROPS; ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = g_Opady.m_Drops[i].vPosition - g_Opady.m_vCameraPosition;
        EXPECT_LT(std::fabs(p.x), 512.0f);
        EXPECT_LT(std::fabs(p.z), 512.0f);
        EXPECT_GT(p.y, -340.0f);
        EXPECT_EQ(g_Opady.m_fGround[i], 300.0f - 340.0f);
    }
}

// Beside the camera (across the ground) a marked drop has no sheet.
bool NearTheCamera(const COpady::strKropla& k) {
    const Vec3 c = g_Opady.m_vCameraPosition;
    return std::hypot(k.vPosition.x - c.x, k.vPosition.z - c.z) < COpady::NEAR_SHEET;
}

TEST_F(OpadyTest, TheBatchesHoldAStreakPerDropAndASheetPerMarkAwayFromTheCamera) {
    RainLight();
    LookFrom({0, 100, 0});
    g_Opady.Init();
    g_Engine.m_fFrameTime = 0.0f; // nothing moves: the quads stand where the drops are
    g_Opady.Update();
    EXPECT_EQ(g_Opady.m_dwDropQuads, uint32_t(COpady::NUM_DROPS) - COpady::MAX_MARKED);
    uint32_t near = 0;
    for (const COpady::strKropla& k : g_Opady.m_Drops)
        near += k.bMarked && NearTheCamera(k) ? 1 : 0;
    ASSERT_GT(near, 0u) << "the seeded placement puts marks beside the camera";
    EXPECT_EQ(g_Opady.m_dwSecondQuads, COpady::MAX_MARKED - near);

    const Vec3 right = g_Camera.Orientation().right;
    const Vec3 up{0, 1, 0};
    auto check = [&](gfx::VertexBuffer* vb, bool marked, float width, float length) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, gfx::lock::ReadOnly), gfx::Result::Ok);
        const auto* v = static_cast<const COpady::Vertex*>(data);
        int quad = 0;
        for (const COpady::strKropla& k : g_Opady.m_Drops) {
            if (k.bMarked != marked || (marked && NearTheCamera(k))) continue;
            SCOPED_TRACE(testing::Message() << (marked ? "sheet " : "streak ") << quad);
            const COpady::Vertex* q = v + quad * 6;
            // Two triangles over the four corners: head at the drop, tail
            // `length` up against the fall, `width` across the camera's right.
            const Vec3 corners[4] = {k.vPosition - right * (width / 2), k.vPosition + right * (width / 2),
                                     k.vPosition + up * length + right * (width / 2),
                                     k.vPosition + up * length - right * (width / 2)};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            const int order[6] = {2, 1, 0, 0, 3, 2};
            for (int j = 0; j < 6; ++j) {
                EXPECT_NEAR(math::Vec3Distance(q[j].vPosition, corners[order[j]]), 0.0f, 1e-3f);
                EXPECT_EQ(q[j].dwColor, 0xFFFFFFFFu);
                EXPECT_EQ(q[j].u, uv[order[j]][0]);
                EXPECT_EQ(q[j].v, uv[order[j]][1]);
            }
            ++quad;
        }
        vb->Unlock();
    };
    check(g_Opady.m_pDropVB, false, COpady::DROP_WIDTH, COpady::DROP_LENGTH);
    check(g_Opady.m_pSecondVB, true, COpady::SHEET_WIDTH, COpady::SHEET_LENGTH);
}

TEST_F(OpadyTest, TheRainIsDrawnFromLevelFrame120AndGivesItsStatesBack) {
    RainLight();
    g_Opady.Init();
    g_Opady.Update();
    DrawThroughCountingDevice();
    using gfx::RenderState;
    const KeptState kept[] = {{RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Subtract)},
                              {RenderState::AlphaBlendEnable, 0},
                              {RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha)},
                              {RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha)},
                              {RenderState::Lighting, 1}};
    SetStates(device_, kept);
    // A texture the rain must not draw with: its two are missing here.
    device_->SetTexture(0, d_.Texture(0xFF00FF00));

    for (int32_t frame : {0, 119}) {
        g_levelFrame = frame;
        device_->Forget();
        g_Opady.Render();
        EXPECT_TRUE(device_->plainDraws.empty()) << frame;
    }
    g_levelFrame = 120;
    device_->Forget();
    g_Opady.Render();
    ASSERT_EQ(device_->plainDraws.size(), 2u);
    EXPECT_EQ(device_->plainDraws[0].primitives, g_Opady.m_dwDropQuads * 2);
    EXPECT_EQ(device_->plainDraws[1].primitives, g_Opady.m_dwSecondQuads * 2);
    for (const CountingDevice::PlainDraw& draw : device_->plainDraws) {
        EXPECT_EQ(draw.stage0, nullptr) << "a missing texture empties stage 0";
        EXPECT_EQ(draw.blend, 1u);
        EXPECT_EQ(draw.zWrite, 0u);
    }
    EXPECT_EQ(StatesNotKept(device_, kept), "");
    uint32_t cull = 0, zWrite = 1;
    device_->GetRenderState(RenderState::CullMode, &cull);
    device_->GetRenderState(RenderState::ZWriteEnable, &zWrite);
    EXPECT_EQ(cull, gfx::StateValue(gfx::Cull::Ccw));
    EXPECT_EQ(zWrite, 0u) << "depth writing stays off";
}

} // namespace

} // namespace opady_test
