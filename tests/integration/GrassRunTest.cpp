// The yard's grass and flies on the program's own device, drawn by the real
// frame driver: the grid the level start builds (where it grows, its colours
// and its sun test), a blade read back where its texel lands in the atlas
// colour times the cell's colour, its tip swaying while its root stays, no
// blade over the dirt patch, and a fly in front of the camera.
//
// ZT_GRASS_PICTURE=DIR saves the views as DIR/grass_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/VideoConfig.h"
#include "platform/image/Image.h"
#include "render/EnvironmentSettings.h"
#include "render/Mesh.h"
#include "render/PlantMgr.h"
#include "render/PostProcess.h"
#include "tests/integration/Blends.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/ObjectApi.h"

namespace grass_run_test {

namespace fs = std::filesystem;

namespace {

using support::Channels;
using support::Rgb;

int Farthest(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Each channel of a x b / 255, as the stage's modulation gives it.
Rgb Modulate(uint32_t texel, uint32_t colour) {
    const Rgb t = Channels(texel), c = Channels(colour);
    return {t.r * c.r / 255, t.g * c.g / 255, t.b * c.b / 255};
}

class GrassRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DrawPostprocess = false;
        OptionMV22 = false; // no leaves blowing over the probes
        DeviceWorldRun::SetUp();
        HoldStill(false);
        DrawGrass = true;
        UsePS20 = false;
    }
    // The yard started, shown and looked at from the lawn; the level start
    // has set up the grass.
    void StartYard() {
        const math::Vec3 eye{0, 150, 1100}, at{0, 0, 1456};
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(eye, at, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        ASSERT_TRUE(g_PlantMgr.m_bReady);
        ASSERT_NE(g_PlantMgr.m_pPlants, nullptr);
    }
    uint32_t AtlasTexel(float u, float v) const {
        const image::Image& img = atlas_.Surface(0, 0);
        const uint32_t x = std::min(uint32_t(u * float(img.width)), img.width - 1);
        const uint32_t y = std::min(uint32_t(v * float(img.height)), img.height - 1);
        return img.At(x, y);
    }
    // The atlas texels around (u, v), `reach` texels each way, are all opaque
    // and within a few steps of each other: a probe there reads one colour.
    bool SolidAround(float u, float v, int reach) const {
        const image::Image& img = atlas_.Surface(0, 0);
        const int x0 = int(u * float(img.width)), y0 = int(v * float(img.height));
        const Rgb centre = Channels(img.At(uint32_t(x0), uint32_t(y0)));
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = x0 + dx, y = y0 + dy;
                if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height)) return false;
                const uint32_t t = img.At(uint32_t(x), uint32_t(y));
                if ((t >> 24) != 255 || Farthest(Channels(t), centre) > 6) return false;
            }
        }
        return true;
    }
    void LoadAtlas() {
        std::string error;
        ASSERT_TRUE(image::LoadFile((dir_ / "textures" / "trawa.tga").string(), &atlas_, &error)) << error;
    }
    // Only one blade of one cell stays; the grass is written again.
    static void KeepOneBlade(uint32_t column, uint32_t row, int blade) {
        EPlantMgr& m = g_PlantMgr;
        for (uint32_t r = 0; r < m.m_dwHeight; ++r)
            for (uint32_t c = 0; c < m.m_dwWidth; ++c)
                if (c != column || r != row) m.Cell(c, r)->bHasGrass = 0;
        strPlant& cell = *m.Cell(column, row);
        for (int b = 0; b < 3; ++b) {
            if (b == blade) continue;
            for (int v = 0; v < 6; ++v)
                std::memcpy(cell.vVertices[6 * b + v], cell.vVertices[6 * blade], 12);
        }
        m.m_iLastWindowX = EPlantMgr::REFILL_WINDOW;
    }
    static math::Vec3 Vertex(const strPlant& c, int v) {
        return {c.vVertices[v][0], c.vVertices[v][1], c.vVertices[v][2]};
    }
    // The sway of now at a point of the given weights.
    static math::Vec3 Sway(float w1, float w2) {
        const math::Matrix& m1 = g_PlantMgr.m_mSway[0];
        const math::Matrix& m2 = g_PlantMgr.m_mSway[1];
        return math::Vec3(m1.m[3][0], m1.m[3][1], m1.m[3][2]) * w1 +
               math::Vec3(m2.m[3][0], m2.m[3][1], m2.m[3][2]) * w2;
    }
    static void Save(const char* name) { SavePicture("ZT_GRASS_PICTURE", std::string("grass_") + name); }
    // No fly is drawn until a test puts one.
    static void NoFlies() { g_PlantMgr.m_dwFlyCounts[0] = g_PlantMgr.m_dwFlyCounts[1] = 0; }

    image::Picture atlas_;
    support::Restore<bool, bool, bool, bool> grassOptions_{DrawGrass, UsePS20, DrawPostprocess, OptionMV22};
};

// A point inside a blade's triangle (i, j, k) by barycentric weights, with
// its texture coordinates and sway weights.
struct BladePoint {
    math::Vec3 position;
    float u, v, w1, w2;
};
BladePoint Inside(const strPlant& c, int i, int j, int k, float a, float b) {
    const float g = 1.0f - a - b;
    auto mix = [&](const float* f) { return a * f[i] + b * f[j] + g * f[k]; };
    BladePoint p;
    p.position = math::Vec3(c.vVertices[i][0], c.vVertices[i][1], c.vVertices[i][2]) * a +
                 math::Vec3(c.vVertices[j][0], c.vVertices[j][1], c.vVertices[j][2]) * b +
                 math::Vec3(c.vVertices[k][0], c.vVertices[k][1], c.vVertices[k][2]) * g;
    p.u = mix(c.fU);
    p.v = mix(c.fV);
    p.w1 = mix(c.fWeight1);
    p.w2 = mix(c.fWeight2);
    return p;
}

// ---- The grid the level start built -----------------------------------------------------------

// Grass only on the lawn's flat ground: never on the concrete around it, the
// 50-degree bank or the dirt patch; each grass cell coloured from the
// environment (shaded: the ambient halved with alpha 127; lit: the sky
// colour moved towards the ambient by how far the ground faces away from the
// light).
TEST_F(GrassRun, TheGridGrowsOnTheLawnAloneWithTheEnvironmentsColours) {
    StartYard();
    const EPlantMgr& m = g_PlantMgr;
    EXPECT_EQ(m.m_dwWidth, 48u);
    EXPECT_EQ(m.m_dwHeight, 48u);
    const uint32_t ambient = g_EnvironmentSettings.GetAmbientColor(0);
    uint32_t sky = 0;
    g_EnvironmentSettings.GetSkyLightColor(&sky);
    const float* dir = g_EnvironmentSettings.SkyLightDirection();
    const float facing =
        std::max(0.0f, dir[1] / std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]));
    uint32_t shaded = 0x7Fu << 24, lit = 0;
    for (int shift : {16, 8, 0}) {
        const int a = int((ambient >> shift) & 0xFF), s = int((sky >> shift) & 0xFF);
        shaded |= uint32_t(a / 2) << shift;
        lit |= uint32_t(int(float(s) + float(a - s) * facing)) << shift;
    }
    auto inside = [](const float* p, float x0, float x1, float z0, float z1) {
        return p[0] >= x0 && p[0] <= x1 && p[2] >= z0 && p[2] <= z1;
    };
    int grass = 0;
    for (uint32_t i = 0; i < m.m_dwWidth * m.m_dwHeight; ++i) {
        const strPlant& c = m.m_pPlants[i];
        if (!c.bHasGrass) continue;
        ++grass;
        SCOPED_TRACE(testing::Message() << "cell " << i << " at " << c.vPoint[0] << ", " << c.vPoint[2]);
        EXPECT_FLOAT_EQ(c.vPoint[1], 0.5f) << "on the lawn";
        EXPECT_TRUE(inside(c.vPoint, -1536, 1536, 880, 2032));
        EXPECT_FALSE(inside(c.vPoint, -864, -672, 1264, 1648)) << "on the bank";
        EXPECT_FALSE(inside(c.vPoint, 576, 960, 1264, 1648)) << "on the dirt";
        EXPECT_EQ(c.dwShaded, shaded);
        EXPECT_EQ(c.dwLit, lit);
    }
    // The lawn is 48 x 18 cells, less its border and the rings around the
    // bank and the patch.
    EXPECT_GT(grass, 46 * 16 - 2 * 8 * 10);
    EXPECT_LE(grass, 46 * 16);
}

// The level start wrote the grid beside the world; a second set-up reads it
// and makes no segment test, even with the lawn moved since. A file of
// another stamp is built anew and written over.
TEST_F(GrassRun, ASecondStartReadsTheFileAndMakesNoSegmentTest) {
    StartYard();
    EPlantMgr& m = g_PlantMgr;
    EXPECT_GE(m.m_dwSegmentTests, 48u * 48u);
    const size_t bytes = size_t(m.m_dwWidth) * m.m_dwHeight * sizeof(strPlant);
    const std::vector<uint8_t> built(reinterpret_cast<const uint8_t*>(m.m_pPlants),
                                     reinterpret_cast<const uint8_t*>(m.m_pPlants) + bytes);
    ObjectRecord* lawn = Find("yard_lawn");
    ASSERT_NE(lawn, nullptr);
    SetObjectPosition(lawn, lawn->vPosition + math::Vec3(0, 40, 0), false);

    const uint32_t tests = m.m_dwSegmentTests;
    m.Release();
    m.Reset();
    m.Init();
    EXPECT_EQ(m.m_dwSegmentTests, tests);
    ASSERT_TRUE(m.m_bReady);
    ASSERT_EQ(size_t(m.m_dwWidth) * m.m_dwHeight * sizeof(strPlant), bytes);
    EXPECT_EQ(std::memcmp(m.m_pPlants, built.data(), bytes), 0);

    const fs::path grs = dir_ / "worlds" / "yard.w.grs";
    {
        std::fstream f(grs, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t stamp = 16;
        f.write(reinterpret_cast<const char*>(&stamp), 4);
    }
    m.Release();
    m.Init();
    EXPECT_GT(m.m_dwSegmentTests, tests);
    std::ifstream in(grs, std::ios::binary);
    uint32_t stamp = 0;
    in.read(reinterpret_cast<char*>(&stamp), 4);
    EXPECT_EQ(stamp, 17u);
    // Built over the lawn where it stands now.
    for (uint32_t i = 0; i < m.m_dwWidth * m.m_dwHeight; ++i)
        if (m.m_pPlants[i].bHasGrass) {
            EXPECT_FLOAT_EQ(m.m_pPlants[i].vPoint[1], 40.5f);
        }
}

// The sun test from each grass cell's ground: cells whose way to the light
// runs through a wall's box are shaded, cells whose way misses every box by
// a margin are lit (the bank, a ramp, only counts for the misses).
TEST_F(GrassRun, TheSunReachesTheCellsNoWallShades) {
    StartYard();
    const float* dir = g_EnvironmentSettings.SkyLightDirection();
    const math::Vec3 toSun = math::Vec3(-dir[0], -dir[1], -dir[2]);
    struct Box {
        math::Vec3 lo, hi;
        bool solid;
    };
    std::vector<Box> boxes;
    for (int slot = 0; slot < EEngine::MAX_OBJECTS; ++slot) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!h->bUsed || !h->Mesh() || std::string(h->szName) == "grass") continue;
        const EMesh* mesh = h->Mesh();
        const math::Vec3 a =
            h->vPosition + math::Vec3(mesh->m_vBoxMin.x * h->vScale.x, mesh->m_vBoxMin.y * h->vScale.y,
                                      mesh->m_vBoxMin.z * h->vScale.z);
        const math::Vec3 b =
            h->vPosition + math::Vec3(mesh->m_vBoxMax.x * h->vScale.x, mesh->m_vBoxMax.y * h->vScale.y,
                                      mesh->m_vBoxMax.z * h->vScale.z);
        boxes.push_back({a, b, std::string(h->szName) != "yard_bank"});
    }
    // Length of the ray's way through a box grown by `grow` (0 when it misses).
    auto through = [&](const math::Vec3& q, const Box& box, float grow) {
        float t0 = 0.0f, t1 = 20000.0f;
        for (int k = 0; k < 3; ++k) {
            const float o = q.data()[k], d = toSun.data()[k];
            const float lo = box.lo.data()[k] - grow, hi = box.hi.data()[k] + grow;
            if (std::fabs(d) < 1e-9f) {
                if (o < lo || o > hi) return 0.0f;
                continue;
            }
            float a = (lo - o) / d, b = (hi - o) / d;
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        return std::max(0.0f, t1 - t0);
    };
    const EPlantMgr& m = g_PlantMgr;
    int lit = 0, shaded = 0;
    for (uint32_t i = 0; i < m.m_dwWidth * m.m_dwHeight; ++i) {
        const strPlant& c = m.m_pPlants[i];
        if (!c.bHasGrass) continue;
        const math::Vec3 q(c.vPoint[0], c.vPoint[1] + 4.0f, c.vPoint[2]);
        bool blocked = false, clear = true;
        for (const Box& box : boxes) {
            if (box.solid && through(q, box, -4.0f) > 4.0f) blocked = true;
            // The ground the ray rises from is no obstacle.
            if (box.hi.y <= q.y && toSun.y > 0.0f) continue;
            if (through(q, box, 8.0f) > 0.0f) clear = false;
        }
        SCOPED_TRACE(testing::Message() << "cell at " << c.vPoint[0] << ", " << c.vPoint[2]);
        if (blocked) {
            EXPECT_EQ(c.bSunVisible, 0);
            ++shaded;
        } else if (clear) {
            EXPECT_EQ(c.bSunVisible, 1);
            ++lit;
        }
    }
    int visible = 0;
    for (uint32_t i = 0; i < m.m_dwWidth * m.m_dwHeight; ++i)
        visible += m.m_pPlants[i].bSunVisible;
    EXPECT_GT(lit, 100) << visible << " visible, " << shaded << " shaded by the boxes";
    EXPECT_GT(shaded + lit, 0);
}

// ---- Pictures ---------------------------------------------------------------------------------

class GrassPicture : public GrassRun {
  protected:
    // One blade of the full tuft nearest the lawn's middle, seen from in
    // front of its root. The tufts are drawn at random: whichever variant the
    // middle cell got, the probes need a blade some pixels wide.
    void LookAtOneBlade() {
        StartYard();
        LoadAtlas();
        ASSERT_TRUE(FullTuftNear(0.0f, 1456.0f, &column_, &row_));
        cell_ = g_PlantMgr.Cell(column_, row_);
        ASSERT_TRUE(cell_->bHasGrass);
        KeepOneBlade(column_, row_, 0);
        const math::Vec3 A = Vertex(*cell_, 0), C = Vertex(*cell_, 1);
        const math::Vec3 R = math::Vec3Normalize(C - A);
        forward_ = math::Vec3Cross(R, math::Vec3(0, 1, 0));
        const math::Vec3 base = (A + C) * 0.5f;
        const float height = Vertex(*cell_, 4).y - base.y;
        const math::Vec3 at = base + math::Vec3(0, height * 0.4f, 0);
        eye_ = at - forward_ * 160.0f + math::Vec3(0, 20, 0);
        RunAt(eye_, at, 3);
        ASSERT_GT(g_PlantMgr.m_Slot.dwCount, 0u);
        ASSERT_EQ(g_PlantMgr.m_Slot.dwCount, 1u);
        NoFlies();
    }
    // Probe points of the blade whose atlas texels are solid around them,
    // inside the triangle (i, j, k), with weights of the given band.
    std::vector<BladePoint> SolidPoints(int i, int j, int k, float minRise, float maxRise,
                                        int reach = 3) const {
        std::vector<BladePoint> out;
        for (int ai = 1; ai < 40; ++ai) {
            for (int bi = 1; ai + bi < 40; ++bi) {
                const BladePoint p = Inside(*cell_, i, j, k, float(ai) / 40.0f, float(bi) / 40.0f);
                const float rise = p.w1 + p.w2;
                if (rise < minRise || rise > maxRise) continue;
                if (SolidAround(p.u, p.v, reach)) out.push_back(p);
            }
        }
        return out;
    }
    uint32_t CellColour() const { return cell_->bSunVisible ? cell_->dwLit : cell_->dwShaded; }
    // The nearest cell to (x, z) with grass of the full-size variant 0,
    // searched in square rings around the cell there.
    static bool FullTuftNear(float x, float z, uint32_t* column, uint32_t* row) {
        const EPlantMgr& m = g_PlantMgr;
        uint32_t c0, r0;
        if (!m.CellAt(x, z, &c0, &r0)) return false;
        for (int ring = 0; ring < 8; ++ring)
            for (int dr = -ring; dr <= ring; ++dr)
                for (int dc = -ring; dc <= ring; ++dc) {
                    if (std::max(std::abs(dr), std::abs(dc)) != ring) continue;
                    const int64_t c = int64_t(c0) + dc, r = int64_t(r0) + dr;
                    if (c < 0 || r < 0 || c >= int64_t(m.m_dwWidth) || r >= int64_t(m.m_dwHeight)) continue;
                    const strPlant& cell = *m.Cell(uint32_t(c), uint32_t(r));
                    if (!cell.bHasGrass || cell.dwVariant != 0) continue;
                    *column = uint32_t(c);
                    *row = uint32_t(r);
                    return true;
                }
        return false;
    }

    uint32_t column_ = 0, row_ = 0;
    strPlant* cell_ = nullptr;
    math::Vec3 forward_, eye_;
};

// Where a solid texel of the blade lands, the picture holds the texel's
// colour times the cell's; with DrawGrass 0 the lawn shows there.
TEST_F(GrassPicture, ABladePixelIsTheAtlasColourTimesTheCellsColour) {
    LookAtOneBlade();
    const std::vector<BladePoint> points = SolidPoints(0, 1, 2, 0.0f, 0.33f);
    ASSERT_FALSE(points.empty()) << "no solid texel in the blade's lower part";
    Pair p = DrawnWithAndWithout(DrawGrass);
    Save("one_blade");
    int checked = 0;
    for (const BladePoint& b : points) {
        const math::Vec3 at = b.position + Sway(b.w1, b.w2);
        uint32_t x, y;
        if (!Project(at, &x, &y)) continue;
        const Rgb expected = Modulate(AtlasTexel(b.u, b.v), CellColour());
        const Rgb with = Channels(p.with[y * kW + x]), without = Channels(p.without[y * kW + x]);
        EXPECT_LE(Farthest(with, expected), 6)
            << with << ", expected " << expected << " at " << x << ", " << y;
        EXPECT_GT(Farthest(without, expected), 10) << "the lawn behind is another colour";
        if (++checked == 12) break;
    }
    EXPECT_GT(checked, 0);
}

// Two frames a second apart: pixels at the blade's tip change, a solid point
// just above its root (weights near 0) stays.
TEST_F(GrassPicture, TheTipSwaysWhileTheRootStays) {
    LookAtOneBlade();
    // A moment at which the tips move far in the next second.
    EPlantMgr& m = g_PlantMgr;
    const float f = cell_->fWeight1[4];
    float t0 = 0, best = 0;
    for (float t = 1.0f; t < 20.0f; t += 0.25f) {
        m.m_fTime = t;
        m.UpdateSway();
        const math::Vec3 a = Sway(f, 1 - f);
        m.m_fTime = t + 1.0f;
        m.UpdateSway();
        const float moved = math::Vec3Length(Sway(f, 1 - f) - a);
        if (moved > best) best = moved, t0 = t;
    }
    ASSERT_GT(best, 4.0f);
    m.m_fTime = t0;
    m.UpdateSway();
    g_D3DMain.RenderFrame();
    const std::vector<uint32_t> first = ReadBack();
    Save("sway_first");
    // Just above the root: weights of a few hundredths move it by a
    // fraction of a pixel at most.
    const std::vector<BladePoint> roots = SolidPoints(0, 1, 2, 0.02f, 0.06f, 1);
    m.m_fTime = t0 + 1.0f;
    m.UpdateSway();
    g_D3DMain.RenderFrame();
    const std::vector<uint32_t> second = ReadBack();
    Save("sway_second");

    // The tip's pixels: the box around the blade's top edge at both moments.
    int changed = 0;
    uint32_t x0 = kW, y0 = kH, x1 = 0, y1 = 0;
    for (float t : {t0, t0 + 1.0f}) {
        m.m_fTime = t;
        m.UpdateSway();
        for (int v : {3, 4, 5}) {
            uint32_t x, y;
            const float w1 = cell_->fWeight1[v], w2 = cell_->fWeight2[v];
            if (!Project(Vertex(*cell_, v) + Sway(w1, w2), &x, &y)) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    ASSERT_LT(x0, x1);
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x)
            changed += first[y * kW + x] != second[y * kW + x];
    EXPECT_GT(changed, 4) << "pixels of the tip";
    ASSERT_FALSE(roots.empty());
    int rootsChecked = 0;
    for (const BladePoint& b : roots) {
        uint32_t x, y;
        if (!Project(b.position, &x, &y)) continue;
        EXPECT_LE(Farthest(Channels(first[y * kW + x]), Channels(second[y * kW + x])), 8) << x << ", " << y;
        ++rootsChecked;
    }
    EXPECT_GT(rootsChecked, 0);
}

// Looking down on the dirt patch and the steep bank: the grass drawn or not,
// their middles read the same.
TEST_F(GrassPicture, NoBladeStandsOnTheDirtPatchOrTheBank) {
    StartYard();
    NoFlies();
    struct View {
        const char* name;
        math::Vec3 middle;
    };
    for (const View& v : {View{"dirt", {768, 1, 1456}}, View{"bank", {-768, 114, 1456}}}) {
        SCOPED_TRACE(v.name);
        RunAt(v.middle + math::Vec3(0, 300, -120), v.middle, 3);
        NoFlies();
        Pair p = DrawnWithAndWithout(DrawGrass);
        Save(v.name);
        const Rgb with = At(p.with, v.middle), without = At(p.without, v.middle);
        EXPECT_EQ(Farthest(with, without), 0) << with << " over " << without;
        // Grass does show around them.
        int differs = 0;
        for (size_t i = 0; i < p.with.size(); ++i)
            differs += p.with[i] != p.without[i];
        EXPECT_GT(differs, 100);
    }
}

// A fly 30 units in front of the camera, moved by the first sway matrix as
// the flies are drawn: its middle shows the fly texture's middle texel.
TEST_F(GrassPicture, AFlyInFrontOfTheCameraShowsItsTexture) {
    StartYard();
    EPlantMgr& m = g_PlantMgr;
    for (strMucha& fly : m.m_Flies)
        fly.bActive = 0;
    strMucha& fly = m.m_Flies[0];
    fly.bActive = 1;
    fly.dwKind = 0;
    fly.fSize = 1.0f;
    fly.vDrawn = g_Camera.GetPosition() + g_Camera.Orientation().forward * 30.0f;
    m.FillFlyBuffers();
    ASSERT_EQ(m.m_dwFlyCounts[0], 1u);
    ASSERT_EQ(m.m_dwFlyCounts[1], 0u);
    Pair p = DrawnWithAndWithout(DrawGrass);
    Save("fly");
    const math::Matrix& m1 = m.m_mSway[0];
    const math::Vec3 drawn = fly.vDrawn + math::Vec3(m1.m[3][0], m1.m[3][1], m1.m[3][2]);
    const Rgb expected = Channels(blends::MiddleTexel(dir_, "textures/spr_mucha_00.tga"));
    EXPECT_LE(Farthest(At(p.with, drawn), expected), 6) << At(p.with, drawn) << ", expected " << expected;
    EXPECT_GT(Farthest(At(p.without, drawn), expected), 10);
}

} // namespace

} // namespace grass_run_test
