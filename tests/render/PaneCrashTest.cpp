// Breaking glass panes: the subdivision (counts, pieces, the cap keeping
// the full subdivision's first shards, huge pass counts), the shards read
// from a real mesh in world space with their extrusion and texture
// coordinates, the throw and spin ranges of a seeded generator, the bounce,
// the engine flags of each kind, the table's limit and Init's failures with
// their lines, and what the render draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/PaneCrashMgr.h"
#include "render/Renderer.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/render/PassFixture.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace {

using math::Vec2;
using math::Vec3;

// Builds a vertex. Its normal defaults to (0, 0, -1), the normal the quad's faces get from their
// winding, and its texture coordinate defaults to zero.
PaneVertex V(const Vec3& p, const Vec2& uv = {}, const Vec3& n = {0, 0, -1}) {
    return {p, n, uv};
}

// The upright quad of the tests: 64 wide, 96 high in the plane z = 0, its
// corners' texture coordinates all different; faces (0, 2, 3) and (0, 3, 1).
constexpr Vec3 kQuad[4] = {{0, 0, 0}, {64, 0, 0}, {0, 96, 0}, {64, 96, 0}};
// No two corners share a coordinate, so a wrong corner shows up in any texture check.
constexpr Vec2 kQuadUv[4] = {{0.125f, 0.875f}, {0.75f, 0.8125f}, {0.25f, 0.0625f}, {0.625f, 0.1875f}};
// Both faces wind the same way. For face (0, 2, 3), (b - a) × (c - a) = (0, 96, 0) × (64, 96, 0) =
// (0, 0, -6144), which points along -z.
constexpr int kQuadFaces[2][3] = {{0, 2, 3}, {0, 3, 1}};

// Writes the quad as a text .x mesh: 4 vertices, the 2 faces of kQuadFaces, the 4 texture
// coordinates and one material. A texture file name is added only when texture is not null. %g
// prints 64 as "64".
std::string QuadText(const char* texture) {
    std::string s = "xof 0303txt 0032\nMesh pane {\n 4;\n";
    char line[128];
    for (int i = 0; i < 4; ++i) {
        // Entries are separated by "," and the last one ends with ";;", which closes the list.
        std::snprintf(line, sizeof line, " %g;%g;%g;%s\n", kQuad[i].x, kQuad[i].y, kQuad[i].z,
                      i == 3 ? ";" : ",");
        s += line;
    }
    s += " 2;\n 3;0,2,3;,\n 3;0,3,1;;\n MeshTextureCoords { 4;\n";
    for (int i = 0; i < 4; ++i) {
        std::snprintf(line, sizeof line, " %g;%g;%s\n", kQuadUv[i].x, kQuadUv[i].y, i == 3 ? ";" : ",");
        s += line;
    }
    // One material, and the face list "2; 0,0" gives it to both faces.
    s += " }\n MeshMaterialList { 1; 2; 0,0;; Material { 1;1;1;1;; 8; 0;0;0;; 0;0;0;; ";
    if (texture) s += std::string("TextureFilename { \"") + texture + "\"; } ";
    s += "} }\n}\n";
    return s;
}

// The two faces of the quad as the subdivision takes them.
std::vector<PaneVertex> QuadFaces() {
    // Three vertices per face, in kQuadFaces order, with each corner's texture coordinate. This is
    // the layout SubdivideFaces takes.
    std::vector<PaneVertex> faces;
    for (const auto& f : kQuadFaces)
        for (int k : f)
            faces.push_back(V(kQuad[k], kQuadUv[k]));
    return faces;
}

// ---- Subdivision -----------------------------------------------------------------------

// The full subdivision, every triangle cut every pass, the pieces of a
// triangle in its place: the oracle of the capped one.
std::vector<PaneVertex> FullSubdivision(std::vector<PaneVertex> faces, int passes) {
    // Each pass turns a triangle into 6, so a two-face quad gives 2 · 6^p triangles: 12, 72, 432,
    // 2592, then 15552 at 5 passes.
    for (int p = 0; p < passes; ++p) {
        std::vector<PaneVertex> next;
        for (size_t t = 0; t < faces.size(); t += 3) {
            const PaneVertex a = faces[t], b = faces[t + 1], c = faces[t + 2];
            auto mid = [](const PaneVertex& x, const PaneVertex& y) {
                return V((x.vPosition + y.vPosition) * 0.5f,
                         {(x.vTexture.x + y.vTexture.x) * 0.5f, (x.vTexture.y + y.vTexture.y) * 0.5f},
                         x.vNormal);
            };
            // The centroid's texture coordinate is the mean of the three corners', the same as its
            // position. The normal is copied from the first corner.
            const PaneVertex g = V((a.vPosition + b.vPosition + c.vPosition) * (1.0f / 3.0f),
                                   {(a.vTexture.x + b.vTexture.x + c.vTexture.x) * (1.0f / 3.0f),
                                    (a.vTexture.y + b.vTexture.y + c.vTexture.y) * (1.0f / 3.0f)},
                                   a.vNormal);
            const PaneVertex ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            // The six pieces go round the centroid, each between a corner and an edge midpoint, in
            // the order ca-a, a-ab, ab-b, b-bc, bc-c, c-ca.
            for (const PaneVertex& v : {ca, a, g, a, ab, g, ab, b, g, b, bc, g, bc, c, g, c, ca, g})
                next.push_back(v);
        }
        // swap makes the pieces the input of the next pass.
        faces.swap(next);
    }
    return faces;
}

// The counts follow 2 · 6^p until 5 passes, where 15552 exceeds the cap. From then on every count
// is the cap, which these cases take as 2999 triangles.
TEST(PaneSubdivision, ShardCountsOfATwoFaceQuad) {
    struct Case {
        uint32_t passes;
        size_t shards;
    };
    const Case cases[] = {
        {0, 2},    {1, 12},      {2, 72},
        {3, 432},  {4, 2592},    {5, 2999},
        {6, 2999}, {1000, 2999}, {0xFFFFFFFFu, 2999}, // a value read from a negative number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        std::vector<PaneVertex> faces = QuadFaces();
        // The third argument is the most triangles kept.
        SubdivideFaces(&faces, c.passes, CPaneCrash::MAX_SHARDS);
        EXPECT_EQ(faces.size(), c.shards * 3);
    }
}

TEST(PaneSubdivision, OnePassCutsATriangleIntoSixAroundItsCentroid) {
    // The corners (0,0), (6,0) and (0,6) give centroid (2,2) and midpoints (3,0), (3,3) and (0,3).
    // Texture coordinates (0,0), (1,0) and (0,1) give centroid (1/3, 1/3).
    const Vec3 a{0, 0, 0}, b{6, 0, 0}, c{0, 6, 0};
    std::vector<PaneVertex> faces = {V(a, {0, 0}), V(b, {1, 0}), V(c, {0, 1})};
    SubdivideFaces(&faces, 1, CPaneCrash::MAX_SHARDS);
    const Vec3 g{2, 2, 0}, ab{3, 0, 0}, bc{3, 3, 0}, ca{0, 3, 0};
    const Vec3 expected[6][3] = {{ca, a, g}, {a, ab, g}, {ab, b, g}, {b, bc, g}, {bc, c, g}, {c, ca, g}};
    const Vec2 gUv{1.0f / 3, 1.0f / 3}, abUv{0.5f, 0}, bcUv{0.5f, 0.5f}, caUv{0, 0.5f};
    const Vec2 expectedUv[6][3] = {{caUv, {0, 0}, gUv}, {{0, 0}, abUv, gUv}, {abUv, {1, 0}, gUv},
                                   {{1, 0}, bcUv, gUv}, {bcUv, {0, 1}, gUv}, {{0, 1}, caUv, gUv}};
    ASSERT_EQ(faces.size(), 18u);
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "piece " << t << " corner " << k);
            const PaneVertex& v = faces[size_t(t * 3 + k)];
            EXPECT_NEAR(math::Vec3Distance(v.vPosition, expected[t][k]), 0.0f, 1e-5f);
            EXPECT_NEAR(v.vTexture.x, expectedUv[t][k].x, 1e-6f);
            EXPECT_NEAR(v.vTexture.y, expectedUv[t][k].y, 1e-6f);
            // Every piece keeps the normal of its source triangle unchanged.
            EXPECT_EQ(v.vNormal, (Vec3{0, 0, -1}));
        }
}

// At 5 and 6 passes the capped result must match the first MAX_SHARDS triangles of the full
// subdivision vertex for vertex. This shows the cap stops in order, and does not pick triangles
// from elsewhere.
TEST(PaneSubdivision, TheCapKeepsTheFullSubdivisionsFirstShards) {
    for (uint32_t passes : {5u, 6u}) {
        SCOPED_TRACE(passes);
        std::vector<PaneVertex> capped = QuadFaces();
        SubdivideFaces(&capped, passes, CPaneCrash::MAX_SHARDS);
        const std::vector<PaneVertex> full = FullSubdivision(QuadFaces(), int(passes));
        ASSERT_EQ(capped.size(), size_t(CPaneCrash::MAX_SHARDS) * 3);
        // The full result must be longer, or the comparison would not test the cap.
        ASSERT_GT(full.size(), capped.size());
        int differing = 0;
        // Positions are allowed 1e-3 and texture coordinates 1e-5, since both runs repeat the same
        // float midpoints in the same order.
        for (size_t i = 0; i < capped.size(); ++i)
            if (math::Vec3Distance(capped[i].vPosition, full[i].vPosition) > 1e-3f ||
                std::fabs(capped[i].vTexture.x - full[i].vTexture.x) > 1e-5f ||
                std::fabs(capped[i].vTexture.y - full[i].vTexture.y) > 1e-5f)
                ++differing;
        EXPECT_EQ(differing, 0);
    }
}

// ---- Crashes of real objects ----------------------------------------------------------------

class PaneCrashTest : public PassTest {
  protected:
    // The manager is global, so it is emptied before and after each test.
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        g_PaneCrashMgr.Release();
        // One pane model with a texture and one without, written under the fixture's directory.
        // The "bare" test relies on both.
        Write("models/pane.x", QuadText("textures\\\\pane.tga"));
        Write("models/bare_pane.x", QuadText(nullptr));
        // Each Update is taken as a frame of 0.1 s. The timing and fall tests count steps of this
        // length.
        g_Engine.m_fFrameTime = 0.1f;
    }
    void TearDown() override {
        g_PaneCrashMgr.Release();
        // The engine flag bytes are zeroed so one test's pane kinds do not show up in the next.
        std::memset(&g_EngineSharedFlags, 0, sizeof g_EngineSharedFlags);
        PassTest::TearDown();
    }
    void Write(const char* file, const std::string& text) const {
        std::filesystem::create_directories((dir_ / file).parent_path());
        std::ofstream(dir_ / file) << text;
    }
    // By these tests, passes sets the subdivision (Crash(2) gives 72 shards) and duration sets how
    // long a crash holds its slot.
    static DeathParams Crash(uint32_t passes, float duration = 1.2f) {
        DeathParams dp;
        dp.bOn = 1;
        dp.bPaneCrashOn = 1;
        dp.iPaneCrashParams1 = int32_t(passes);
        dp.fPaneCrashParams4 = duration;
        return dp;
    }
    // Adds a mesh object with dwFlags 1 at the given place and gives it the death parameters. A
    // missing mesh fails the expectation but still returns the object.
    static ObjectRecord* Pane(const DeathParams& dp, const Vec3& at = {100, 50, 200},
                              const char* file = "models\\pane.x") {
        AddObjectParams p;
        p.dwType = OT_MESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", file);
        p.vPosition = at;
        p.dwFlags = 1;
        ObjectRecord* h = g_Engine.AddObject(p);
        EXPECT_TRUE(h && h->pD3DXMesh) << file;
        if (h) SetObjectDeathParams(h, dp);
        return h;
    }
    // Reads one byte of the shared flags by offset. Each crash kind owns one byte.
    static uint8_t FlagByte(int offset) {
        return reinterpret_cast<const uint8_t*>(&g_EngineSharedFlags)[offset];
    }
};

// With 0 passes each of the two faces is one shard. Each shard is 8 triangles, front, back and
// three walls of two, so 16 in all.
TEST_F(PaneCrashTest, ShardsAreTheMeshsFacesInWorldSpaceExtrudedWithTheirTextureCoordinates) {
    DeathParams dp = Crash(0);
    dp.fPaneCrashParams6 = 2.0f; // thickness
    const Vec3 at{100, 50, 200};
    ObjectRecord* h = Pane(dp, at);
    CPaneCrash* crash = g_PaneCrashMgr.Start(h);
    ASSERT_NE(crash, nullptr);
    ASSERT_EQ(crash->m_Shards.size(), 2u);
    EXPECT_EQ(crash->m_dwTriangleCount, 16u);
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        // The corners in world space are the object's position plus the model's corners, so (100,
        // 50, 200) + (64, 0, 0) gives (164, 50, 200).
        const Vec3 a = at + kQuad[kQuadFaces[f][0]], b = at + kQuad[kQuadFaces[f][1]],
                   c = at + kQuad[kQuadFaces[f][2]];
        const Vec3 n = math::Vec3Normalize(math::Vec3Cross(b - a, c - a));
        // back is (0, 0, -2), so the back corners a - back lie at z = 202, the thickness behind
        // the front on the far side from the normal.
        const Vec3 back = n * 2.0f;
        const Vec3 corners[6] = {a, b, c, a - back, b - back, c - back};
        const Vec2 uv[3] = {kQuadUv[kQuadFaces[f][0]], kQuadUv[kQuadFaces[f][1]], kQuadUv[kQuadFaces[f][2]]};
        // Front, back, then the walls (texture 0).
        const int triangles[8][3] = {{0, 1, 2}, {3, 5, 4}, {0, 2, 5}, {5, 3, 0},
                                     {1, 4, 5}, {5, 2, 1}, {3, 4, 1}, {3, 1, 0}};
        // A copy with its angle zeroed, so WriteVertices gives the unrotated shape to compare
        // with.
        PaneShard s = crash->m_Shards[size_t(f)];
        s.fAngle = 0.0f;
        PaneVertex out[24];
        s.WriteVertices(out);
        for (int t = 0; t < 8; ++t)
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << "triangle " << t << " corner " << k);
                const PaneVertex& v = out[t * 3 + k];
                EXPECT_NEAR(math::Vec3Distance(v.vPosition, corners[triangles[t][k]]), 0.0f, 1e-4f);
                // Front and back corners take the texture coordinate of their front corner, since
                // corner k and k + 3 share k % 3. Wall corners take (0, 0).
                const Vec2 want = t < 2 ? uv[triangles[t][k] % 3] : Vec2{};
                EXPECT_EQ(v.vTexture.x, want.x);
                EXPECT_EQ(v.vTexture.y, want.y);
            }
        // Placed at the middle of its corners' box.
        Vec3 lo = corners[0], hi = corners[0];
        for (const Vec3& p : corners) {
            lo = math::Vec3Minimize(lo, p);
            hi = math::Vec3Maximize(hi, p);
        }
        EXPECT_NEAR(math::Vec3Distance(s.vPosition, (lo + hi) * 0.5f), 0.0f, 1e-4f);
        EXPECT_EQ(s.vNormal, n);
    }
}

TEST_F(PaneCrashTest, ThrowAndSpinStayInTheirRangesForASeededGenerator) {
    struct Case {
        const char* what;
        float speedFactor;
        int32_t spinMin, spinMax;
        float lowest, highest; // spin speed, highest excluded unless equal to lowest
    };
    const Case cases[] = {
        {"defaults", 1.0f, 8, 24, 8.0f, 24.0f},
        {"faster", 2.5f, 8, 24, 8.0f, 24.0f},
        {"one speed", 1.0f, 3, 3, 3.0f, 3.0f},
        {"a range under a tenth's step", 1.0f, 5, 5, 5.0f, 5.0f},
        {"clamped into 0..500", 1.0f, -40, 900, 0.0f, 500.0f},
        {"maximum below minimum", 1.0f, 30, 10, 30.0f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeding before each Init makes every case draw the same sequence, so the ranges are
        // checked on fixed values.
        os::Srand(7);
        // Two passes cut the two faces into 72 shards.
        DeathParams dp = Crash(2);
        dp.fPaneCrashParams7 = c.speedFactor;
        dp.iPaneCrashParameters2_1 = c.spinMin;
        dp.iPaneCrashParameters2_2 = c.spinMax;
        CPaneCrash crash;
        ASSERT_TRUE(crash.Init(Pane(dp)));
        ASSERT_EQ(crash.m_Shards.size(), 72u);
        // No motion component may reach 168 times the speed factor.
        const float fastest = 42.0f * 4.0f * c.speedFactor;
        float seenLow = 1e9f, seenHigh = -1e9f, fastestSeen = 0;
        for (const PaneShard& s : crash.m_Shards) {
            for (float m : {s.vMotion.x, s.vMotion.y, s.vMotion.z})
                EXPECT_LT(std::fabs(m), fastest);
            for (float a : {s.vSpinAxis.x, s.vSpinAxis.y, s.vSpinAxis.z}) {
                EXPECT_GE(a, -1.0f);
                // Every spin axis component must lie in -1 to 0.998.
                EXPECT_LE(a, 0.998f + 1e-6f);
            }
            EXPECT_GE(s.fSpinSpeed, c.lowest);
            if (c.highest > c.lowest) {
                EXPECT_LT(s.fSpinSpeed, c.highest);
            }
            // Tenths of a radian a second.
            EXPECT_NEAR(s.fSpinSpeed * 10.0f, std::round(s.fSpinSpeed * 10.0f), 1e-3f);
            seenLow = std::min(seenLow, s.fSpinSpeed);
            seenHigh = std::max(seenHigh, s.fSpinSpeed);
            fastestSeen = std::max(fastestSeen, math::Vec3Length(s.vMotion));
            EXPECT_EQ(s.fAngle, 0.0f);
            EXPECT_TRUE(s.bAlive);
        }
        // Spread over the range, not one value for all.
        if (c.highest > c.lowest) {
            // The spread must cover over half the range, so the spins are not all one value.
            EXPECT_GT(seenHigh - seenLow, (c.highest - c.lowest) * 0.5f);
        }
        // Some shard must move faster than half the bound, which shows the speed factor is
        // applied.
        EXPECT_GT(fastestSeen, fastest * 0.5f);
        // The crash is local and not in the manager, so the test releases it itself.
        crash.Release();
    }
}

// ---- The bounce -----------------------------------------------------------------------------

// Settings that would make a crash hold its slot all level, or a shard as
// large as the level, are named with the object; spin speeds are held to
// their range and a value that is not finite takes its default.
TEST_F(PaneCrashTest, SettingsOutOfTheirRangesAreNamed) {
    // A duration that is NaN is replaced by 1.2, the default.
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float thickness, duration, speed;
        int32_t spinMin, spinMax;
        const char* printed; // null: no line
        float takenThickness, takenDuration;
        int32_t takenSpinMin;
    };
    // Thickness, duration and speed outside their ranges are printed but kept. A NaN duration
    // takes 1.2. A spin outside 0..500 is printed and clamped, -40 to 0 and 900 to 500.
    // takenSpinMin shows only the minimum's change.
    const Case cases[] = {
        {"the defaults", 1.8f, 1.2f, 1.0f, 8, 24, nullptr, 1.8f, 1.2f, 8},
        {"huge shards", 100000.0f, 1.2f, 1.0f, 8, 24, "glass: pane crash thickness 100000 is beyond 0..64",
         100000.0f, 1.2f, 8},
        {"a life of years", 1.8f, 99999999.0f, 1.0f, 8, 24,
         "glass: pane crash duration 1e+08 is beyond 0..60", 1.8f, 99999999.0f, 8},
        {"a life that is no number", 1.8f, nan, 1.0f, 8, 24,
         "glass: pane crash duration nan is not finite, 1.2 taken", 1.8f, 1.2f, 8},
        {"a speed beyond", 1.8f, 1.2f, 5000.0f, 8, 24, "glass: pane crash speed factor 5000 is beyond 0..100",
         1.8f, 1.2f, 8},
        {"a spin below", 1.8f, 1.2f, 1.0f, -40, 24, "glass: pane crash spin -40 is beyond 0..500, 0 taken",
         1.8f, 1.2f, 0},
        {"a spin above", 1.8f, 1.2f, 1.0f, 8, 900, "glass: pane crash spin 900 is beyond 0..500, 500 taken",
         1.8f, 1.2f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeathParams dp = Crash(0, c.duration);
        dp.fPaneCrashParams6 = c.thickness;
        dp.fPaneCrashParams7 = c.speed;
        dp.iPaneCrashParameters2_1 = c.spinMin;
        dp.iPaneCrashParameters2_2 = c.spinMax;
        ObjectRecord* h = Pane(dp);
        // The name starts every printed line, as in "glass: pane crash ...".
        SetObjectName(h, "glass");
        // Marked after the object is made, so only lines printed by Init are checked.
        MarkConsole();
        CPaneCrash crash;
        ASSERT_TRUE(crash.Init(h));
        if (c.printed)
            EXPECT_TRUE(PrintedLine(c.printed));
        else
            EXPECT_FALSE(Printed("pane crash"));
        EXPECT_EQ(crash.m_Params.fThickness, c.takenThickness);
        EXPECT_EQ(crash.m_Params.fDuration, c.takenDuration);
        EXPECT_EQ(crash.m_Params.iSpinMin, c.takenSpinMin);
        crash.Release();
        // Each case makes its own object, which is deleted again before the next.
        g_Engine.DeleteObject(h);
    }
}

TEST(PaneBounce, AShardBouncesOffAFaceItMovesAgainst) {
    // A floor at y = 0 facing up, far wider than any move.
    CPaneCrash crash;
    // A shard meets the floor only while collision is on. The last check switches it off.
    crash.m_Params.bNoCollision = 0;
    crash.m_pTriangles = std::make_unique<CollisionTriangle[]>(1);
    CollisionTriangle& floor = crash.m_pTriangles[0];
    floor.vVertices[0] = {-1000, 0, -1000};
    floor.vVertices[1] = {0, 0, 1000};
    floor.vVertices[2] = {1000, 0, -1000};
    // The triangle's normal and box are filled in by hand here, as MoveShard reads them.
    floor.vNormal = {0, 1, 0};
    floor.vMin = {-1000, 0, -1000};
    floor.vMax = {1000, 0, 1000};
    crash.m_dwNumTriangles = 1;

    struct Case {
        const char* what;
        Vec3 position, motion;
        bool bounces;
        bool stops;
    };
    // GRAVITY takes 22.4 off the y speed each 0.1 s step, and the move uses the speed after that.
    // From y = 5 at -300, the shard ends at 5 - 32.24 = -27.24.
    const float dt = 0.1f;
    // The rebound keeps 0.15 of the incoming speed: 15 from -100 stops the shard, and 24.15 from
    // -161 does not. From 32.54 the move of 32.24 ends at 0.3, within the half unit the segment is
    // lengthened by. Ending at 0.6 is out of reach.
    const Case cases[] = {
        {"falling through it", {0, 5, 0}, {30, -300, 0}, true, false},
        {"slow: stops for good", {0, 2, 0}, {0, -100, 0}, true, true},
        {"just fast enough to go on", {0, 2, 0}, {0, -161, 0}, true, false},
        {"rising through it from below", {0, -5, 0}, {0, 300, 0}, false, false},
        {"ending 0.3 above it: the segment's half unit reaches it",
         {0, 30.3f + 2.24f, 0},
         {0, -300, 0},
         true,
         false},
        {"ending 0.6 above it", {0, 30.6f + 2.24f, 0}, {0, -300, 0}, false, false},
        {"beside it", {2000, 5, 0}, {0, -300, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaneShard s;
        s.vPosition = c.position;
        s.vMotion = c.motion;
        crash.MoveShard(s, dt);
        const Vec3 gravity{0, -CPaneCrash::GRAVITY * dt, 0};
        EXPECT_EQ(s.vAcceleration, (Vec3{0, -CPaneCrash::GRAVITY, 0}));
        // With no bounce, the shard moves freely: speed plus gravity, then position plus that
        // speed times dt. It stays alive.
        if (!c.bounces) {
            EXPECT_EQ(s.vMotion, c.motion + gravity);
            EXPECT_NEAR(math::Vec3Distance(s.vPosition, c.position + (c.motion + gravity) * dt), 0.0f, 1e-4f);
            EXPECT_TRUE(s.bAlive);
            continue;
        }
        // Reflected about the normal, at 0.15 of the speed it came with.
        const Vec3 reflected{c.motion.x, -c.motion.y, c.motion.z};
        EXPECT_NEAR(math::Vec3Distance(s.vMotion, reflected * 0.15f), 0.0f, 1e-3f);
        // A bounce leaves the shard on the floor plane, y = 0.
        EXPECT_NEAR(s.vPosition.y, 0.0f, 1e-4f) << "on the face";
        EXPECT_EQ(s.bAlive, c.stops ? 0 : 1);
    }

    // Without collision the same shard falls through.
    crash.m_Params.bNoCollision = 1;
    PaneShard s;
    s.vPosition = {0, 5, 0};
    s.vMotion = {0, -300, 0};
    crash.MoveShard(s, dt);
    EXPECT_LT(s.vPosition.y, -20.0f);
}

TEST(PaneBounce, TheCellIndexMeetsWhatTheWholeListMeets) {
    // Triangles of every size and slope over a 400 x 400 patch, and moves of
    // every length through them: the index must answer as the full search.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    CPaneCrash indexed;
    indexed.m_Params.bNoCollision = 0;
    indexed.m_pTriangles = std::make_unique<CollisionTriangle[]>(CPaneCrash::MAX_TRIANGLES);
    for (uint32_t i = 0; i < CPaneCrash::MAX_TRIANGLES; ++i) {
        const Vec3 c{400 * u(rng), 100 * u(rng), 400 * u(rng)};
        // Every tenth triangle is 300 across and the rest are 30, so some span many cells of the
        // index.
        const float size = i % 10 == 0 ? 300.0f : 30.0f;
        Vec3 p[3];
        for (Vec3& v : p)
            v = c + Vec3{size * (u(rng) - 0.5f), size * (u(rng) - 0.5f), size * (u(rng) - 0.5f)};
        CollisionTriangle& t = indexed.m_pTriangles[i];
        for (int k = 0; k < 3; ++k)
            t.vVertices[k] = p[k];
        // Normals follow each triangle's random winding, so both sides of a face are met.
        t.vNormal = math::Vec3Normalize(math::Vec3Cross(p[1] - p[0], p[2] - p[0]));
        t.vMin = math::Vec3Minimize(math::Vec3Minimize(p[0], p[1]), p[2]);
        t.vMax = math::Vec3Maximize(math::Vec3Maximize(p[0], p[1]), p[2]);
    }
    indexed.m_dwNumTriangles = CPaneCrash::MAX_TRIANGLES;
    // Only indexed gets the cell index. whole holds the same triangles without it.
    indexed.IndexTriangles();
    CPaneCrash whole;
    whole.m_Params.bNoCollision = 0;
    whole.m_pTriangles = std::make_unique<CollisionTriangle[]>(CPaneCrash::MAX_TRIANGLES);
    std::copy_n(indexed.m_pTriangles.get(), CPaneCrash::MAX_TRIANGLES, whole.m_pTriangles.get());
    whole.m_dwNumTriangles = CPaneCrash::MAX_TRIANGLES;
    int bounced = 0;
    for (int i = 0; i < 20000; ++i) {
        PaneShard s;
        // Starts reach 50 units past the patch on each side and 20 below it, so some moves begin
        // or end outside.
        s.vPosition = {500 * u(rng) - 50, 140 * u(rng) - 20, 500 * u(rng) - 50};
        // Every fourth move is at up to 1500 per axis, crossing many cells in one 0.1 s step.
        const float speed = i % 4 == 0 ? 3000.0f : 300.0f;
        s.vMotion = {speed * (u(rng) - 0.5f), speed * (u(rng) - 0.5f), speed * (u(rng) - 0.5f)};
        PaneShard a = s, b = s;
        indexed.MoveShard(a, 0.1f);
        whole.MoveShard(b, 0.1f);
        // Both shards must end byte for byte equal: position, motion, spin and alive.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
        // A bounce keeps 0.15 of the speed; a fall changes it by 22.4 at most.
        const float before = math::Vec3Length(s.vMotion);
        // A bounce is counted when a speed over 200 drops below 0.2 of itself. A fall alone can
        // take off 22.4 at most, leaving 177.6 of 200, far above 40.
        bounced += before > 200.0f && math::Vec3Length(a.vMotion) < before * 0.2f ? 1 : 0;
    }
    // More than 500 of the 20000 moves must bounce, so the agreement covers many hits as well as
    // misses.
    EXPECT_GT(bounced, 500) << "moves that meet triangles";
}

TEST(PaneBounce, SpinSlowsTowardZeroWithoutPassingIt) {
    CPaneCrash crash;
    PaneShard s;
    s.fSpinSpeed = 1.0f;
    crash.MoveShard(s, 0.1f);
    // The angle grows by speed times time: 1.0 × 0.1.
    EXPECT_NEAR(s.fAngle, 0.1f, 1e-6f);
    // The spin loses 4.9 a second, 0.49 in this step.
    EXPECT_NEAR(s.fSpinSpeed, 1.0f - 0.49f, 1e-6f);
    crash.MoveShard(s, 0.2f);
    // The next step would take 0.98 off 0.51. The spin stops at zero rather than going below it.
    EXPECT_EQ(s.fSpinSpeed, 0.0f);
}

// ---- The manager ----------------------------------------------------------------------------

TEST_F(PaneCrashTest, EachKindSetsItsEngineFlagWhileItRunsAndEveryUpdateClearsThem) {
    // The first crash lasts 0.15 s and the second 0.35 s, at 0 and 200 on x so they do not share a
    // place.
    ObjectRecord* first = Pane(Crash(0, 0.15f), {0, 0, 0});
    ObjectRecord* second = Pane(Crash(0, 0.35f), {200, 0, 0});
    first->bGlassKind = 1;  // kind 0: byte 18
    second->bGlassKind = 0; // kind 1: byte 19
    ASSERT_TRUE(g_PaneCrashMgr.Start(first));
    ASSERT_TRUE(g_PaneCrashMgr.Start(second));
    struct Step {
        uint8_t kind0, kind1;
        int crashes;
    };
    // Frames of 0.1 s: the first ends in its second update, the second in its fourth.
    const Step steps[] = {{1, 1, 2}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}};
    for (const Step& s : steps) {
        g_PaneCrashMgr.Update();
        EXPECT_EQ(FlagByte(CPaneCrashMgr::FLAG_BYTE_KIND0), s.kind0);
        EXPECT_EQ(FlagByte(CPaneCrashMgr::FLAG_BYTE_KIND1), s.kind1);
        int crashes = 0;
        for (const auto& c : g_PaneCrashMgr.m_pSlots)
            crashes += c ? 1 : 0;
        EXPECT_EQ(crashes, s.crashes);
    }
    // Cleared even when no crash runs.
    reinterpret_cast<uint8_t*>(&g_EngineSharedFlags)[CPaneCrashMgr::FLAG_BYTE_KIND0] = 1;
    g_PaneCrashMgr.Update();
    EXPECT_EQ(FlagByte(CPaneCrashMgr::FLAG_BYTE_KIND0), 0);
}

TEST_F(PaneCrashTest, TheShardsFallAndTheBufferFollowsThem) {
    // One pass gives 12 shards, and 5 s keeps the crash running through all five updates.
    CPaneCrash* crash = g_PaneCrashMgr.Start(Pane(Crash(1, 5.0f)));
    ASSERT_NE(crash, nullptr);
    const std::vector<PaneShard> before = crash->m_Shards;
    for (int i = 0; i < 5; ++i)
        g_PaneCrashMgr.Update();
    // Five steps of 0.1 s in the air: each adds the step's gravity to the
    // speed, then moves by the speed.
    void* data = nullptr;
    // The whole buffer is locked read-only to compare it with what each shard writes.
    ASSERT_EQ(crash->m_pVB->Lock(0, 0, &data, gfx::lock::ReadOnly), gfx::Result::Ok);
    const auto* written = static_cast<const PaneVertex*>(data);
    for (size_t i = 0; i < crash->m_Shards.size(); ++i) {
        const PaneShard &s = crash->m_Shards[i], &b = before[i];
        SCOPED_TRACE(i);
        // The speed gains 22.4 before each of the five moves, so the drop is 0.1 × 22.4 ×
        // (1+2+3+4+5) = 33.6 = 224 × 0.01 × 15.
        const Vec3 fallen = b.vPosition + b.vMotion * 0.5f - Vec3{0, 224.0f * 0.01f * 15.0f, 0};
        EXPECT_NEAR(math::Vec3Distance(s.vPosition, fallen), 0.0f, 1e-2f);
        EXPECT_NEAR(math::Vec3Distance(s.vMotion, b.vMotion - Vec3{0, 224.0f * 0.5f, 0}), 0.0f, 1e-3f);
        EXPECT_GT(s.fAngle, 0.0f);
        PaneVertex expected[24];
        s.WriteVertices(expected);
        for (int k = 0; k < 24; ++k)
            EXPECT_EQ(std::memcmp(&written[i * 24 + size_t(k)], &expected[k], sizeof(PaneVertex)), 0);
    }
    crash->m_pVB->Unlock();
}

// One object is started as many times as there are slots. A start past the limit fails with two
// lines.
TEST_F(PaneCrashTest, TheEightyFirstCrashAndFailedStartsPrintTheirLines) {
    ObjectRecord* pane = Pane(Crash(0));
    MarkConsole();
    for (int i = 0; i < CPaneCrashMgr::MAX_PANECRASH_OBJECTS; ++i)
        ASSERT_NE(g_PaneCrashMgr.Start(pane), nullptr) << i;
    EXPECT_FALSE(Printed("ERROR in PaneCrashMgr.cpp"));
    EXPECT_EQ(g_PaneCrashMgr.Start(pane), nullptr);
    EXPECT_TRUE(PrintedLine("ERROR in PaneCrashMgr.cpp:: MAX_PANECRASH_OBJECTS exceeded!"));
    EXPECT_TRUE(PrintedLine("ERROR in PaneCrashMgr.cpp:: Start() failed..."));
    // A slot that ends is taken again.
    g_PaneCrashMgr.m_pSlots[5]->m_fElapsed = 100.0f;
    g_PaneCrashMgr.Update();
    EXPECT_EQ(g_PaneCrashMgr.m_pSlots[5], nullptr);
    const CPaneCrash* again = g_PaneCrashMgr.Start(pane);
    // The new start takes the freed slot 5. The count of used slots is back at the limit.
    EXPECT_EQ(again, g_PaneCrashMgr.m_pSlots[5].get());
    EXPECT_EQ(g_PaneCrashMgr.m_dwUsed, uint32_t(CPaneCrashMgr::MAX_PANECRASH_OBJECTS));
}

// Every failed start prints the Start line. Only the object without a mesh also prints the Init
// line, so the other three fail before Init.
TEST_F(PaneCrashTest, StartsThatCannotMakeACrashSayWhy) {
    AddObjectParams light;
    light.dwType = OT_LIGHT;
    ObjectRecord* noMesh = g_Engine.AddObject(light);
    ASSERT_TRUE(noMesh);
    SetObjectDeathParams(noMesh, Crash(1));
    ObjectRecord* none = Pane(DeathParams{});
    DeathParams noCrash = Crash(1);
    noCrash.bPaneCrashOn = 0;
    ObjectRecord* off = Pane(noCrash, {200, 0, 0});
    struct Case {
        const char* what;
        ObjectRecord* h;
        bool initLine;
    };
    const Case cases[] = {
        {"no object", nullptr, false},
        {"an object without a mesh", noMesh, true},
        {"no death parameters", none, false},
        {"the crash switched off", off, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkConsole();
        EXPECT_EQ(g_PaneCrashMgr.Start(c.h), nullptr);
        EXPECT_TRUE(PrintedLine("ERROR in PaneCrashMgr.cpp:: Start() failed..."));
        EXPECT_EQ(PrintedLine("ERROR in PaneCrashMgr.cpp:: Init() failed..."), c.initLine);
    }
    // No failed start may keep a slot.
    for (const auto& c : g_PaneCrashMgr.m_pSlots)
        EXPECT_EQ(c, nullptr);

    // A vertex buffer the device refuses.
    ObjectRecord* pane = Pane(Crash(1));
    // The pane is made before drawing moves to the counting device. The refused vertex buffer then
    // fails the crash's own Init.
    DrawThroughCountingDevice();
    device_->failVertexBuffers = true;
    MarkConsole();
    EXPECT_EQ(g_PaneCrashMgr.Start(pane), nullptr);
    EXPECT_TRUE(PrintedLine("ERROR in PaneCrashMgr.cpp:: Init() failed..."));
    for (const auto& c : g_PaneCrashMgr.m_pSlots)
        EXPECT_EQ(c, nullptr);
}

TEST_F(PaneCrashTest, APaneWithoutATextureSaysSoAndDrawsWithStageZeroEmpty) {
    ObjectRecord* textured = Pane(Crash(0));
    MarkConsole();
    // A pane whose model names a texture prints nothing about it and keeps that texture's id.
    CPaneCrash* crash = g_PaneCrashMgr.Start(textured);
    ASSERT_NE(crash, nullptr);
    EXPECT_FALSE(Printed("nie znalazlem textury"));
    const strtexture* t = g_Renderer.GetTexture(crash->m_dwTextureId);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(std::string(t->szName).find("pane.tga"), std::string::npos) << t->szName;

    ObjectRecord* bare = Pane(Crash(0), {300, 0, 0}, "models\\bare_pane.x");
    MarkConsole();
    CPaneCrash* plain = g_PaneCrashMgr.Start(bare);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(PrintedLine("CPaneCrash::Init(): nie znalazlem textury obiektu!"));
    EXPECT_EQ(plain->m_dwTextureId, 0u);
    // The textured pane took slot 0. Freeing it leaves the bare pane as the only crash to draw.
    g_PaneCrashMgr.m_pSlots[0].reset(); // only the bare pane is drawn

    DrawThroughCountingDevice();
    // A texture is bound to stage 0 before the render, so the check below shows the render clears
    // the stage.
    gfx::Texture* previous = d_.Texture(0xFF00FF00);
    device_->SetTexture(0, previous);
    device_->Forget();
    g_PaneCrashMgr.Render();
    ASSERT_EQ(device_->plainDraws.size(), 1u);
    // One draw of all the bare crash's triangles, 16 for its two unsplit faces.
    EXPECT_EQ(device_->plainDraws[0].primitives, plain->m_dwTriangleCount);
    EXPECT_EQ(device_->plainDraws[0].stage0, nullptr) << "not the previous draw's texture";
}

TEST_F(PaneCrashTest, TheRenderDrawsRunningCrashesAndGivesItsStatesBack) {
    CPaneCrash* running = g_PaneCrashMgr.Start(Pane(Crash(1)));
    // Add makes a crash that is not running, and the render must skip it.
    CPaneCrash* added = g_PaneCrashMgr.Add(Pane(Crash(0), {300, 0, 0}));
    ASSERT_TRUE(running && added);
    EXPECT_FALSE(added->m_bRunning);
    DrawThroughCountingDevice();
    using gfx::RenderState;
    // States unlike those the render needs are set before it draws. The render must put every one
    // back.
    const KeptState kept[] = {{RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Subtract)},
                              {RenderState::AlphaBlendEnable, 1},
                              {RenderState::SrcBlend, gfx::StateValue(gfx::Blend::One)},
                              {RenderState::DestBlend, gfx::StateValue(gfx::Blend::One)},
                              {RenderState::AlphaTestEnable, 1},
                              {RenderState::AlphaRef, 77},
                              {RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::Less)},
                              {RenderState::ZEnable, 0},
                              {RenderState::ZWriteEnable, 0}};
    SetStates(device_, kept);
    device_->Forget();
    g_PaneCrashMgr.Render();
    ASSERT_EQ(device_->plainDraws.size(), 1u) << "only the running crash";
    // One pass gives 12 shards of 8 triangles each.
    EXPECT_EQ(device_->plainDraws[0].primitives, 12u * 8u);
    // The shards are drawn with z writing on and blending off, whatever was set before.
    EXPECT_EQ(device_->plainDraws[0].zWrite, 1u);
    EXPECT_EQ(device_->plainDraws[0].blend, 0u);
    EXPECT_EQ(StatesNotKept(device_, kept), "");
}

} // namespace
