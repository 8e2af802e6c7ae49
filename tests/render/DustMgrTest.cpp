// The blowing leaves over written meshes: the ground grid measured over the
// "grass" object (cell counts by truncation, the ground search's clear spot,
// rises and misses), its ".dst" cache (a second load makes no ray test; bad
// files are measured again and rewritten; one that cannot be written), the
// leaves' walk over a grid set by hand (spawn, legs, deaths, bob, frames,
// atlas), the switches that stop it, and the quads drawn on the device.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "app/VideoConfig.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/DustMgr.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "tests/FileSizeLimit.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/render/GlmView.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace dust_mgr_test {

namespace {

namespace fs = std::filesystem;
using coltest::Subset;
using math::Vec3;

// A horizontal square at height y, `half` wide each way around (cx, cz),
// facing both ways.
Subset Floor(float y, float half, float cx = 0, float cz = 0) {
    // The four corners go round in order a, b, c, d, so the triangles a-b-c and a-c-d cover the
    // whole square.
    const Vec3 a{cx - half, y, cz - half}, b{cx + half, y, cz - half}, c{cx + half, y, cz + half},
        d{cx - half, y, cz + half};
    // Each half is listed in both windings, so a ray from above or from below meets a face
    // whichever side the ray test culls.
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}

// A unit cube centred on its origin.
Subset UnitCube() {
    Vec3 c[8];
    // BoxCorners fills the eight corners; each row of `sides` below picks four of them in winding
    // order for one face.
    BoxCorners({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, c);
    const int sides[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    Subset s;
    // Each face is split along its q0 to q2 diagonal into two triangles, giving twelve in all.
    for (const auto& q : sides) {
        s.push_back({c[q[0]], c[q[1]], c[q[2]]});
        s.push_back({c[q[0]], c[q[2]], c[q[3]]});
    }
    return s;
}

// An upright square ring of walls `half` from (cx, cz) to its sides, from
// y 0 to `height`, facing both ways.
Subset Walls(float cx, float cz, float half, float height) {
    Subset s;
    const Vec3 corner[4] = {{cx - half, 0, cz - half},
                            {cx + half, 0, cz - half},
                            {cx + half, 0, cz + half},
                            {cx - half, 0, cz + half}};
    for (int i = 0; i < 4; ++i) {
        // `(i + 1) % 4` wraps the last wall back to the first corner, so the ring closes; `up`
        // lifts the bottom edge to the wall's top.
        const Vec3 p = corner[i], q = corner[(i + 1) % 4], up{0, height, 0};
        // The first two triangles make the wall in one winding, and the last two repeat it in the
        // other, so the probes hit it from inside and from outside.
        s.push_back({p, q, q + up});
        s.push_back({p, q + up, p + up});
        s.push_back({p, q + up, q});
        s.push_back({p, p + up, q + up});
    }
    return s;
}

// The manager's cache is the world path with ".dst" added; kCache is the name it prints in its
// messages, and CachePath is the same file under dir_.
constexpr const char* kWorld = "worlds\\dust.w";
constexpr const char* kCache = "worlds\\dust.w.dst";

class DustTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        // The worlds directory must exist before Init can write its cache into it.
        fs::create_directories(dir_ / "worlds");
        // Both meshes are written to disk here, because MakeMesh in Grass and Ground loads them by
        // path.
        Write("models\\cube.x", {UnitCube()});
        Write("models\\floor.x", {Floor(0, 4000)});
        // The current world name is saved so that TearDown can put it back after Init has read the
        // cache path from it.
        savedWorld_ = g_Engine.m_szCurrentWorld;
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", kWorld);
        // These are the two switches the tests below show stopping the leaves: OptionMV22 must be
        // on and SimpleRender off for anything to move or draw.
        OptionMV22 = true;
        SimpleRender = false;
        // The default eye stands 100 units up at the origin, looking along +z.
        Look({0, 100, 0});
        g_Engine.m_fFrameTime = 0.05f;
        // The seed is fixed so that the random legs, spawns, variants and bob values come out the
        // same on every run.
        os::Srand(1);
        // The mark bounds the console search: Printed and the other support helpers look only at
        // text printed after the last mark.
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // The manager is destroyed before the world name and the collision scene go away.
        dust_.Destroy();
        // Leaf textures looked up without a device are kept as missing.
        g_Renderer.ReleaseTextures();
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", savedWorld_.c_str());
        CollisionTest::TearDown();
    }

    static void Look(const Vec3& eye) {
        // Only the direction is set, along +z; the camera then takes the eye position and this
        // orientation.
        orientation o;
        o.SetDirection(Vec3{0, 0, 1});
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
    }
    // The "grass" object as the worlds hold it: the unit cube scaled to the
    // grid's size, not shown and hit by nothing.
    static ObjectRecord* Grass(const Vec3& at, const Vec3& size) {
        // The no-collision flag keeps the manager's ground rays from stopping on the grass box
        // itself.
        ObjectRecord* h = MakeMesh("models\\cube.x", at, 0, EIntersectSegment::FLAG2_NO_COLLISION);
        EXPECT_NE(h, nullptr);
        SetObjectName(h, DustMgr::GRASS_OBJECT);
        // The cube is one unit on each side, so the scale is the grass size in world units.
        SetObjectScale(h, size);
        return h;
    }
    static ObjectRecord* Ground() { return MakeMesh("models\\floor.x", {}, 13); }

    // CacheBytes and WriteCache use this path.
    fs::path CachePath() const { return dir_ / "worlds" / "dust.w.dst"; }
    bool CacheExists() const { return fs::exists(CachePath()); }
    std::string CacheBytes() const {
        std::ifstream in(CachePath(), std::ios::binary);
        // A missing file gives an empty string, because the stream never opens.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteCache(const std::string& bytes) const {
        // `trunc` clears any old cache first, so a shorter byte string replaces it whole rather
        // than leaving a longer tail behind.
        std::ofstream out(CachePath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Looks for `text` in what was printed since the last kMark, through PrintedStartSince.
    static bool Printed(const std::string& text) { return support::PrintedStartSince(kMark, text); }

    // A grid set by hand: columns at x = 512 c, rows at z = 512 r, ground at
    // y = 0, without any ray test.
    void HandGrid(int columns, int rows) {
        // m_iSzer takes the column count and m_iDl the row count, as Init fills them in the grid
        // tests.
        dust_.m_iSzer = columns;
        dust_.m_iDl = rows;
        // Points are stored row-major at r * columns + c; in a 4 x 3 grid, row 2, column 1 is
        // index 9, at (512, 0, 1024).
        dust_.m_pvCoords.reset(new Vec3[size_t(columns) * size_t(rows)]);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                dust_.m_pvCoords[size_t(r * columns + c)] = {512.0f * float(c), 0, 512.0f * float(r)};
        // The flag is set here directly, without Init, so there is no vertex buffer, no texture
        // and no cache.
        dust_.enabled = true;
    }

    static constexpr const char* kMark = "--- dust test ---";
    DustMgr dust_;
    std::string savedWorld_;
    // Holds the two option globals that SetUp and several tests change.
    support::Restore<bool, bool> options_{OptionMV22, SimpleRender};
};

// Little-endian bytes of a cache: the two counts, then the points.
std::string CacheFile(uint32_t columns, uint32_t rows, const std::vector<Vec3>& points) {
    std::string s;
    // Each value goes in as its four bytes in memory order; a 2 x 1 grid makes 8 + 2 x 12 = 32
    // bytes.
    auto put = [&s](const void* p) { s.append(static_cast<const char*>(p), 4); };
    put(&columns);
    put(&rows);
    for (const Vec3& v : points) {
        put(&v.x);
        put(&v.y);
        put(&v.z);
    }
    return s;
}

// ---- The grid and its cache ----------------------------------------------------------------

TEST_F(DustTest, TheGrassSizeGivesWholeCellsAndUnderOneCellNothing) {
    struct Case {
        float width, length;
        int columns, rows;
    };
    // The expectations take cells of 512 units, truncated: 1000 / 512 gives 1, 1023 gives 1, 1024
    // gives 2, and 3072 x 1536 gives 6 x 3; under 512 on either side gives no grid at all.
    const Case cases[] = {
        {1000, 2048, 1, 4}, {1023, 2048, 1, 4}, {1024, 2048, 2, 4}, {3072, 1536, 6, 3},
        {511, 2048, 0, 0},  {2048, 511, 0, 0},  {0, 0, 0, 0},
    };
    Ground();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.length));
        // The grass is 512 high in every case, so only the width and length vary.
        ObjectRecord* grass = Grass({0, 0, 0}, {c.width, 512, c.length});
        // Each case removes the cache first; otherwise Init would read the previous case's grid
        // and make no measurement.
        fs::remove(CachePath());
        dust_.Init();
        const bool on = c.columns > 0;
        EXPECT_EQ(dust_.enabled, on);
        EXPECT_EQ(dust_.m_iSzer, c.columns);
        EXPECT_EQ(dust_.m_iDl, c.rows);
        EXPECT_EQ(dust_.m_pvCoords != nullptr, on);
        EXPECT_EQ(CacheExists(), on) << "a cache only for a grid";
        if (on) {
            // For example, 6 x 3 gives 18 points, so the file holds 8 + 216 = 224 bytes.
            EXPECT_EQ(CacheBytes().size(), 8u + 12u * uint32_t(c.columns * c.rows));
        }
        // The grass is deleted, so the next case's Init finds only its own grass object.
        dust_.Destroy();
        g_Engine.DeleteObject(grass);
    }
}

TEST_F(DustTest, WithoutAGrassMeshObjectTheSystemStaysOff) {
    Ground();
    dust_.Init();
    EXPECT_FALSE(dust_.enabled);
    // A light of that name is not a mesh.
    AddObjectParams p;
    p.dwType = OT_LIGHT;
    // The light is a real object carrying the grass name, which the test expects Init to skip
    // because it holds no mesh.
    ObjectRecord* light = g_Engine.AddObject(p);
    ASSERT_TRUE(light);
    SetObjectName(light, DustMgr::GRASS_OBJECT);
    dust_.Init();
    EXPECT_FALSE(dust_.enabled);
    EXPECT_FALSE(CacheExists());
    // Init makes no measurement and no cache when it finds no grass mesh.
    EXPECT_EQ(dust_.m_dwRayTests, 0u);
}

TEST_F(DustTest, TheGridLiesOnTheGroundFromTheGrassCornerAndASecondLoadReadsTheCache) {
    Ground();
    // A grass of 1536 x 1024 makes 3 columns and 2 rows; its centre lies off the origin so that
    // the corner arithmetic shows.
    Grass({100, 40, -200}, {1536, 512, 1024});
    dust_.Init();
    ASSERT_TRUE(dust_.enabled);
    ASSERT_EQ(dust_.m_iSzer, 3);
    ASSERT_EQ(dust_.m_iDl, 2);
    // Columns from x = 100 - 768, rows from z = -200 - 512; on open ground
    // the first spot above the hit is clear.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(r * 3 + c);
            // Points start at the grass's low corner, not at cell centres: x = 100 - 1536 / 2 =
            // -668, and z = -200 - 1024 / 2 = -712; the ground at y 0 plus the 48 rise gives y 48.
            EXPECT_EQ(dust_.Point(r, c),
                      Vec3(-668.0f + 512.0f * float(c), 48.0f, -712.0f + 512.0f * float(r)));
        }
    const uint32_t measuring = dust_.m_dwRayTests;
    // 6 points at 5 rays each make 30 ray tests.
    EXPECT_EQ(measuring, 6u * 5u) << "one ray down and four around, a point";
    const std::string written = CacheBytes();
    // The in-memory points, written out by CacheFile, must equal the bytes on disk exactly.
    std::vector<Vec3> points(dust_.m_pvCoords.get(), dust_.m_pvCoords.get() + 6);
    EXPECT_EQ(written, CacheFile(3, 2, points));

    // The next world open takes the cache and makes no ray test; the cache
    // stays as it was.
    const auto written_at = fs::last_write_time(CachePath());
    // A fresh manager stands in the place of the next world load: it takes its grid from the file
    // written above.
    DustMgr second;
    second.Init();
    EXPECT_TRUE(second.enabled);
    EXPECT_EQ(second.m_dwRayTests, 0u);
    ASSERT_EQ(second.m_iSzer, 3);
    ASSERT_EQ(second.m_iDl, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(second.m_pvCoords[size_t(i)], points[size_t(i)]);
    EXPECT_EQ(CacheBytes(), written);
    EXPECT_EQ(fs::last_write_time(CachePath()), written_at);
    // The cell size is set on this path too, not only when measuring.
    EXPECT_EQ(second.m_fCellSize, DustMgr::CELL_SIZE);
}

TEST_F(DustTest, TheCacheIsTrustedWhateverTheWorldHolds) {
    // No grass at all: the cache alone makes the grid.
    WriteCache(CacheFile(1, 2, {{1, 2, 3}, {4, 5, 6}}));
    dust_.Init();
    EXPECT_TRUE(dust_.enabled);
    EXPECT_EQ(dust_.m_dwRayTests, 0u);
    EXPECT_EQ(dust_.Point(1, 0), Vec3(4, 5, 6));
}

TEST_F(DustTest, ACacheThatIsNotItsGridIsMeasuredAgainAndRewritten) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
    };
    // This is a valid 2 x 1 file of 32 bytes; the cases cut it, pad it, or change its counts or
    // points.
    const std::string good = CacheFile(2, 1, {{1, 2, 3}, {4, 5, 6}});
    const Case cases[] = {
        {"empty", ""},
        {"counts only half there", good.substr(0, 6)},
        {"short of a point", good.substr(0, good.size() - 12)},
        {"short of a byte", good.substr(0, good.size() - 1)},
        {"a byte too long", good + "x"},
        {"no columns", CacheFile(0, 2, {})},
        {"no rows", CacheFile(2, 0, {})},
        {"more than 65535 columns", CacheFile(65536, 1, {})},
        {"counts whose product wraps", CacheFile(0x10000, 0x10000, {})},
        {"counts of 2^32 - 1", CacheFile(0xFFFFFFFF, 0xFFFFFFFF, {})},
        {"a point not a number", CacheFile(2, 1, {{1, 2, 3}, {4, nan, 6}})},
        {"an infinite point", CacheFile(2, 1, {{std::numeric_limits<float>::infinity(), 2, 3}, {4, 5, 6}})},
    };
    Ground();
    Grass({0, 0, 0}, {1024, 512, 512});
    // The first Init measures and writes the good file that every bad case must come back to.
    dust_.Init();
    const std::string measured = CacheBytes();
    ASSERT_EQ(measured.size(), 8u + 24u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCache(c.bytes);
        // The mark is printed again for each case, so the "measured again" search sees only this
        // case's output.
        g_Console.Print(kMark);
        DustMgr again;
        // A new manager for each case rules out any grid left over in memory.
        again.Init();
        EXPECT_TRUE(again.enabled);
        EXPECT_EQ(again.m_iSzer, 2);
        EXPECT_EQ(again.m_iDl, 1);
        EXPECT_GT(again.m_dwRayTests, 0u) << "measured again";
        EXPECT_EQ(CacheBytes(), measured) << "and written anew";
        EXPECT_TRUE(support::PrintedSomewhereSince(kMark, "measured again"));
    }
}

TEST_F(DustTest, ACacheThatCannotBeWrittenIsNamedAndTheGridStillServes) {
    Ground();
    Grass({0, 0, 0}, {1024, 512, 512});
    // A directory where the cache would be: neither read nor replaced.
    fs::create_directories(CachePath());
    dust_.Init();
    EXPECT_TRUE(dust_.enabled);
    EXPECT_EQ(dust_.m_iSzer, 2);
    EXPECT_TRUE(Printed(std::string("Nie moge otworzyc pliku do zapisu: ") + kCache));
    EXPECT_TRUE(fs::is_directory(CachePath()));
}

TEST_F(DustTest, AFullDiskNamesTheCacheAndTheErrorAndTheGridStillServes) {
    Ground();
    Grass({0, 0, 0}, {1024, 512, 512});
    {
        // The size limit lies below the 32 bytes the 2 x 1 cache needs, so the write fails inside
        // this scope; the expectations below want no partial file left and the EFBIG text printed.
        testfs::FileSizeLimit full(12);
        dust_.Init();
    }
    EXPECT_TRUE(dust_.enabled);
    EXPECT_EQ(dust_.m_iSzer, 2);
    EXPECT_FALSE(CacheExists());
    EXPECT_TRUE(Printed(std::string("Nie moge otworzyc pliku do zapisu: ") + kCache));
    const std::string printed = support::TextSince(kMark);
    EXPECT_NE(printed.find(std::strerror(EFBIG)), std::string::npos) << printed;
}

// ---- The ground search ---------------------------------------------------------------------

TEST_F(DustTest, TheGroundSearchRisesToAClearSpotOrTheProbesHeight) {
    // Probing down from y = 256 at (0, 0); walls 100 units around the spot
    // block the four rays up to their top.
    struct Case {
        const char* what;
        bool ground;
        float walls; // height of the walls around; 0: none
        float y;
        uint32_t rays;
    };
    // Spots rise in steps of 48: open ground stops at 48 after 1 down ray and 4 around; walls to
    // 200 block 48, 96, 144 and 192 at one ray each, then 240 is clear with 4.
    const Case cases[] = {
        {"open ground: the first spot above the hit", true, 0, 48, 5},
        // A blocked spot costs the one ray that meets a wall.
        {"walls to 200: rises of 48 to the first spot above them", true, 200, 240, 1 + 4 + 4},
        {"walls above the probe: ends at or above its height", true, 400, 288, 1 + 5},
        {"nothing below: the old height", false, 0, -7, 1},
    };
    Write("models\\walls200.x", {Walls(0, 0, 100, 200)});
    Write("models\\walls400.x", {Walls(0, 0, 100, 400)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* ground = c.ground ? Ground() : nullptr;
        ObjectRecord* walls = nullptr;
        // The walls of each height load from their own file; a case with 0 loads none.
        if (c.walls == 200) walls = MakeMesh("models\\walls200.x", {}, 13);
        if (c.walls == 400) walls = MakeMesh("models\\walls400.x", {}, 13);
        // The counter adds up over calls, so it is cleared before each probe.
        dust_.m_dwRayTests = 0;
        // The second argument is the height kept when the down ray meets nothing.
        const Vec3 got = dust_.GroundBelow({0, 256, 0}, -7);
        EXPECT_EQ(got, Vec3(0, c.y, 0));
        EXPECT_EQ(dust_.m_dwRayTests, c.rays);
        // Both meshes go, so the next case starts from an empty scene.
        if (ground) g_Engine.DeleteObject(ground);
        if (walls) g_Engine.DeleteObject(walls);
    }
}

TEST_F(DustTest, GridPointsWithoutGroundKeepTheGrassHeight) {
    // Ground, at y = 16, only around the first point (-512, -512).
    Write("models\\patch.x", {Floor(16, 200, -512, -512)});
    MakeMesh("models\\patch.x", {}, 13);
    // A 1024 x 1024 grass at the origin gives 2 x 2 points from the corner (-512, -512).
    Grass({0, 30, 0}, {1024, 512, 1024});
    dust_.Init();
    ASSERT_EQ(dust_.m_iSzer, 2);
    ASSERT_EQ(dust_.m_iDl, 2);
    // Over the patch the point rises 48 above y 16; the three points with nothing below keep the
    // grass's y of 30.
    EXPECT_EQ(dust_.Point(0, 0), Vec3(-512, 16 + 48, -512));
    EXPECT_EQ(dust_.Point(0, 1), Vec3(0, 30, -512));
    EXPECT_EQ(dust_.Point(1, 0), Vec3(-512, 30, 0));
    EXPECT_EQ(dust_.Point(1, 1), Vec3(0, 30, 0));
}

// ---- The leaves ----------------------------------------------------------------------------

TEST_F(DustTest, TheNearestCellTieKeepsTheLowerIndex) {
    // Columns lie at 0, 512, 1024 and 1536, and rows at 0, 512 and 1024.
    HandGrid(4, 3);
    struct Case {
        float at;
        int column, row;
    };
    const Case cases[] = {
        {-1000, 0, 0}, {255.9f, 0, 0}, {256, 0, 0}, {256.1f, 1, 1}, {768, 1, 1}, {768.1f, 2, 2}, {5000, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(dust_.NearestColumn(c.at), c.column);
        EXPECT_EQ(dust_.NearestRow(c.at), c.row);
    }
}

TEST_F(DustTest, ALeafDiesWhenItsNextLegLeavesTheGrid) {
    HandGrid(3, 3);
    int stepsLeft = 0, straight = 0;
    // Sixty tries from the fixed seed are enough for both a left step and a straight step to turn
    // up.
    for (int i = 0; i < 60; ++i) {
        DustMgr::Leaf leaf;
        leaf.bAlive = true;
        leaf.iColumn = 0;
        leaf.iRow = 1;
        // Point takes the row first: this is row 1, column 0.
        leaf.vLegStart = dust_.Point(1, 0);
        dust_.ChooseNextLeg(leaf);
        // A leg always goes one row on; the column moves by -1, 0 or +1 from the current one.
        EXPECT_EQ(leaf.iNextRow, 2);
        ASSERT_GE(leaf.iNextColumn, -1);
        ASSERT_LE(leaf.iNextColumn, 1);
        // A step left of column 0 dies; a step straight or right walks on.
        EXPECT_EQ(leaf.bAlive, leaf.iNextColumn >= 0);
        stepsLeft += leaf.iNextColumn < 0;
        straight += leaf.iNextColumn == 0;
        if (leaf.bAlive) {
            EXPECT_EQ(leaf.vLegEnd, dust_.Point(2, leaf.iNextColumn));
            // The leg length must be the straight distance from start to end, and the direction a
            // unit vector along it.
            EXPECT_NEAR(leaf.fLegLength, math::Vec3Length(leaf.vLegEnd - leaf.vLegStart), 1e-3f);
            EXPECT_GE(leaf.fSpeed, 128.0f);
            EXPECT_LT(leaf.fSpeed, 384.0f);
            EXPECT_NEAR(math::Vec3Length(leaf.vDirection), 1.0f, 1e-5f);
        }
    }
    EXPECT_GT(stepsLeft, 0);
    EXPECT_GT(straight, 0);
    // From the last row no leg is chosen, whatever the step.
    for (int column = 0; column < 3; ++column) {
        DustMgr::Leaf leaf;
        leaf.bAlive = true;
        leaf.iColumn = column;
        leaf.iRow = 2;
        dust_.ChooseNextLeg(leaf);
        EXPECT_FALSE(leaf.bAlive) << column;
    }
}

TEST_F(DustTest, LeavesAppearUpwindOnTheirCellAndWalkDownwind) {
    // A 16 x 16 grid covers 0 to 7680 in x and z, so the eye stands well inside it.
    HandGrid(16, 16);
    // The eye over the middle of the grid: every leaf starts on the cell
    // nearest a point 600..1800 units away on the -z side.
    const Vec3 eye{4000, 300, 5000};
    Look(eye);
    int large = 0;
    for (int i = 0; i < 200; ++i) {
        DustMgr::Leaf leaf;
        dust_.Spawn(leaf, eye);
        SCOPED_TRACE(i);
        // Point is read before the alive check, from whatever cell Spawn left.
        const Vec3 start = dust_.Point(leaf.iRow, leaf.iColumn);
        if (!leaf.bAlive) continue;
        EXPECT_EQ(leaf.vLegStart, start);
        EXPECT_EQ(leaf.iNextRow, leaf.iRow + 1);
        // The slack of 256 is half a cell, since a spot on the -z side may snap to a cell just
        // past it.
        EXPECT_LE(start.z, eye.z + 256.0f) << "upwind";
        const float dx = start.x - eye.x, dz = start.z - eye.z, d = std::sqrt(dx * dx + dz * dz);
        // Snapping to the nearest cell moves a spot by at most half a cell's diagonal, 512 x
        // sqrt(2) / 2 ≈ 362, so 363 is used.
        EXPECT_GT(d, 600.0f - 363.0f) << "half a cell's diagonal off the spot at most";
        EXPECT_LT(d, 1800.0f + 363.0f);
        EXPECT_GE(leaf.iVariant, 0);
        EXPECT_LE(leaf.iVariant, 3);
        large += leaf.iVariant == 3;
        EXPECT_GE(leaf.fBobSpeed, 1.0f);
        EXPECT_LT(leaf.fBobSpeed, 3.0f);
        EXPECT_GE(leaf.fBobAmplitude, 24.0f);
        EXPECT_LT(leaf.fBobAmplitude, 72.0f);
        EXPECT_EQ(leaf.fBobPhase, 0.0f);
        EXPECT_EQ(leaf.fTravelled, 0.0f);
        EXPECT_EQ(leaf.iFrame, 0);
    }
    // At one in sixteen, 200 spawns give about 12 large leaves; the bounds allow for the seed.
    EXPECT_GT(large, 0) << "one in sixteen is the large variant";
    EXPECT_LT(large, 40);

    // Walking: an update takes every leaf that lives on further along +z
    // (a leaf that dies is filled again only on the next update).
    dust_.Update();
    // The first Update fills every empty slot.
    ASSERT_EQ(dust_.CountAlive(), DustMgr::MAX_LEAVES) << "an open grid keeps every slot alive";
    // Half-second frames make each step long enough to cross cells and rows within the twelve
    // frames.
    g_Engine.m_fFrameTime = 0.5f;
    for (int frame = 0; frame < 12; ++frame) {
        std::vector<float> z;
        std::vector<bool> alive;
        for (const DustMgr::Leaf& leaf : dust_.m_Leaves) {
            z.push_back(leaf.vPosition.z);
            alive.push_back(leaf.bAlive);
        }
        dust_.Update();
        for (int i = 0; i < DustMgr::MAX_LEAVES; ++i) {
            const DustMgr::Leaf& leaf = dust_.m_Leaves[i];
            // Only a leaf alive both before and after is the same leaf; a slot that dies stays
            // dead until the next update, so it is skipped.
            if (alive[size_t(i)] && leaf.bAlive) {
                EXPECT_GT(leaf.vPosition.z, z[size_t(i)]) << "frame " << frame << ", leaf " << i;
            }
        }
    }
}

TEST_F(DustTest, ALegEndsAtItsPointAndTheRestCarriesOn) {
    HandGrid(3, 4);
    DustMgr::Leaf leaf;
    leaf.bAlive = true;
    leaf.iColumn = 1;
    leaf.iRow = 0;
    leaf.vLegStart = dust_.Point(0, 1);
    leaf.iNextColumn = 1;
    leaf.iNextRow = 1;
    leaf.vLegEnd = dust_.Point(1, 1);
    // The leg runs from (512, 0, 0) to (512, 0, 512), straight along +z.
    leaf.fLegLength = 512;
    leaf.vDirection = {0, 0, 1};
    leaf.fSpeed = 200;
    leaf.fBobAmplitude = 30;
    leaf.fBobSpeed = 1;
    dust_.m_fFrameTime = 2.0f; // 400 of the 512
    // The eye sits at the leg's start, well within the distance that kills a leaf.
    dust_.UpdateLeaf(leaf, {512, 0, 0});
    EXPECT_EQ(leaf.iRow, 0);
    EXPECT_FLOAT_EQ(leaf.fTravelled, 400);
    EXPECT_NEAR(leaf.vPosition.z, 400, 1e-3f);
    // The bob phase is 0 + 1 x 2 = 2 after the frame, so y = sin(2) x 30 ≈ 27.3 over the start's y
    // of 0.
    EXPECT_NEAR(leaf.vPosition.y, std::sin(2.0f) * 30, 1e-3f);
    dust_.m_fFrameTime = 1.0f; // 600: past the point by 88
    dust_.UpdateLeaf(leaf, {512, 0, 0});
    ASSERT_TRUE(leaf.bAlive);
    EXPECT_EQ(leaf.iRow, 1);
    EXPECT_EQ(leaf.iColumn, 1);
    EXPECT_EQ(leaf.vLegStart, dust_.Point(1, 1));
    EXPECT_EQ(leaf.iNextRow, 2);
    // 400 + 200 x 1 = 600, and 600 - 512 = 88 carries into the new leg, which starts at Point(1,
    // 1) with a freshly chosen direction.
    EXPECT_FLOAT_EQ(leaf.fTravelled, 88);
    const Vec3 along = dust_.Point(1, 1) + leaf.vDirection * 88.0f;
    EXPECT_NEAR(leaf.vPosition.x, along.x, 1e-3f);
    EXPECT_NEAR(leaf.vPosition.z, along.z, 1e-3f);
}

TEST_F(DustTest, ALeafDiesBeyondTwentyFourHundredUnitsAcrossWhateverItsHeight) {
    HandGrid(2, 3);
    struct Case {
        Vec3 eye;
        bool alive;
    };
    // The leaf stands at (0, 0, 100) after its step.
    const Case cases[] = {
        {{0, 0, 100 + 2399.9f}, true},
        {{0, 0, 100 + 2400.5f}, false},
        {{1697.0f, 0, 100 + 1697.0f}, true},
        {{1697.5f, 0, 100 + 1697.5f}, false},
        {{0, 100000, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << ", " << c.eye.y << ", " << c.eye.z);
        DustMgr::Leaf leaf;
        leaf.bAlive = true;
        leaf.vLegStart = dust_.Point(0, 0);
        leaf.iNextRow = 1;
        leaf.vLegEnd = dust_.Point(1, 0);
        leaf.fLegLength = 512;
        leaf.vDirection = {0, 0, 1};
        leaf.fSpeed = 100;
        dust_.m_fFrameTime = 1.0f;
        dust_.UpdateLeaf(leaf, c.eye);
        EXPECT_EQ(leaf.bAlive, c.alive);
    }
}

TEST_F(DustTest, FramesStepEverySeventyMillisecondsAndWrapAfterSixteen) {
    HandGrid(2, 3);
    DustMgr::Leaf leaf;
    leaf.bAlive = true;
    leaf.vLegEnd = dust_.Point(1, 0);
    leaf.iNextRow = 1;
    // A very long leg keeps the leaf from reaching its end during these updates.
    leaf.fLegLength = 1e6f;
    leaf.vDirection = {0, 0, 1};
    dust_.m_fFrameTime = 0.07f;
    dust_.UpdateLeaf(leaf, {});
    // The frame advances only when the timer passes 0.07, not when it equals it.
    EXPECT_EQ(leaf.iFrame, 0) << "0.07 is not above 0.07";
    dust_.m_fFrameTime = 0.01f;
    // 0.07 + 0.01 = 0.08 passes 0.07, so the frame steps to 1 and 0.07 is taken off the timer,
    // leaving 0.01.
    dust_.UpdateLeaf(leaf, {});
    EXPECT_EQ(leaf.iFrame, 1);
    EXPECT_NEAR(leaf.fFrameTimer, 0.01f, 1e-6f);
    leaf.iFrame = 15;
    leaf.fFrameTimer = 0.069f;
    // 0.069 + 0.01 passes 0.07, so frame 15 steps on and wraps to 0 after sixteen frames.
    dust_.UpdateLeaf(leaf, {});
    EXPECT_EQ(leaf.iFrame, 0);
}

TEST_F(DustTest, TheBobWrapsWithANewAmplitudeAndSpeed) {
    HandGrid(2, 3);
    DustMgr::Leaf leaf;
    leaf.bAlive = true;
    // The leg start's y of 10 is the height the bob swings about.
    leaf.vLegStart = {0, 10, 0};
    leaf.iNextRow = 1;
    leaf.fLegLength = 1e6f;
    leaf.vDirection = {0, 0, 1};
    leaf.fBobPhase = 6.2f;
    leaf.fBobSpeed = 10.0f;
    leaf.fBobAmplitude = 1000.0f; // out of the drawn range, so a new one shows
    // 6.2 + 10 x 0.001 = 6.21, still under 2 pi (≈ 6.283), so nothing is redrawn yet.
    dust_.m_fFrameTime = 0.001f;  // 6.21: not yet
    dust_.UpdateLeaf(leaf, {});
    EXPECT_FLOAT_EQ(leaf.fBobPhase, 6.21f);
    EXPECT_EQ(leaf.fBobAmplitude, 1000.0f);
    EXPECT_NEAR(leaf.vPosition.y, 10 + std::sin(6.21f) * 1000, 1e-2f);
    // 6.21 + 10 x 0.01 = 6.31 passes 2 pi, so the phase drops by 2 pi to about 0.027 and a new
    // amplitude and speed are drawn.
    dust_.m_fFrameTime = 0.01f; // 6.31: past 2 pi
    dust_.UpdateLeaf(leaf, {});
    EXPECT_NEAR(leaf.fBobPhase, 6.31f - 2 * math::kPi, 1e-5f);
    EXPECT_GE(leaf.fBobAmplitude, 24.0f);
    EXPECT_LT(leaf.fBobAmplitude, 72.0f);
    // The redrawn speed is expected in 0.5 to 1.5, a range apart from the 1 to 3 that Spawn gives.
    EXPECT_GE(leaf.fBobSpeed, 0.5f);
    EXPECT_LT(leaf.fBobSpeed, 1.5f);
    EXPECT_NEAR(leaf.vPosition.y, 10 + std::sin(leaf.fBobPhase) * leaf.fBobAmplitude, 1e-3f);
}

TEST_F(DustTest, EachVariantOwnsTwoRowsOfEightFrames) {
    struct Case {
        int variant, frame;
        float l, t, r, b;
    };
    // Cells are 1/8 of the atlas: variant v uses rows 2v and 2v + 1, frame f takes column f % 8
    // and row 2v + f / 8; for variant 2, frame 3, that is column 3, row 4, giving l 0.375 and t
    // 0.5.
    const Case cases[] = {
        {0, 0, 0, 0, 0.125f, 0.125f},     {0, 7, 0.875f, 0, 1, 0.125f},       {1, 8, 0, 0.375f, 0.125f, 0.5f},
        {2, 8, 0, 0.625f, 0.125f, 0.75f}, {2, 3, 0.375f, 0.5f, 0.5f, 0.625f}, {3, 15, 0.875f, 0.875f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << ", frame " << c.frame);
        float uv[4];
        // The rectangle is written as left, top, right, bottom.
        DustMgr::AtlasRect(c.variant, c.frame, uv);
        EXPECT_FLOAT_EQ(uv[0], c.l);
        EXPECT_FLOAT_EQ(uv[1], c.t);
        EXPECT_FLOAT_EQ(uv[2], c.r);
        EXPECT_FLOAT_EQ(uv[3], c.b);
    }
}

TEST_F(DustTest, NothingMovesWithoutTheGridTheOptionOrWithTheFastestPath) {
    struct Case {
        const char* what;
        bool option, simple, grid;
    };
    const Case cases[] = {
        {"option off", false, false, true},
        {"fastest path", true, true, true},
        {"world closed", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the grid by hand, because the world-closed case destroyed it.
        HandGrid(4, 4);
        Look({1024, 100, 1024});
        OptionMV22 = true;
        SimpleRender = false;
        // With both switches on, the first Update brings leaves to life before their distances are
        // recorded.
        dust_.Update();
        ASSERT_GT(dust_.CountAlive(), 0);
        std::vector<float> travelled;
        for (const DustMgr::Leaf& leaf : dust_.m_Leaves)
            travelled.push_back(leaf.fTravelled);
        OptionMV22 = c.option;
        SimpleRender = c.simple;
        if (!c.grid) dust_.Destroy();
        // Two updates make sure no leaf moves on either one.
        dust_.Update();
        dust_.Update();
        for (int i = 0; i < DustMgr::MAX_LEAVES; ++i)
            EXPECT_EQ(dust_.m_Leaves[i].fTravelled, travelled[size_t(i)]) << i;
        // The world-closed case expects the flag to stay set after Destroy.
        EXPECT_TRUE(dust_.enabled) << "only the next world open clears it";
        dust_.Render(); // nothing to draw with, nothing drawn
    }
}

// ---- On the device -------------------------------------------------------------------------

// An 8 x 8 atlas of flat cells, 8 texels each: cell (column c, row r) is
// red 16 + 32 c, green 16 + 32 r, blue 200; the rows of variant 1 (2 and 3)
// are half transparent.
uint32_t CellColour(int c, int r) {
    // The result is 0xRRGGBB; for example, cell (3, 3) is red 112, green 112, blue 200.
    return uint32_t(16 + 32 * c) << 16 | uint32_t(16 + 32 * r) << 8 | 200u;
}
uint32_t CellAlpha(int r) {
    return r == 2 || r == 3 ? 128u : 255u;
}
std::string AtlasTga() {
    const int size = 64;
    // This is the 18-byte header: image type at byte 2, the width and height low bytes at 12 and
    // 14, bits per pixel at 16, descriptor at 17.
    std::string s(18, '\0');
    s[2] = 2; // uncompressed true colour
    s[12] = char(size), s[14] = char(size);
    s[16] = 32;
    s[17] = 0x28; // eight alpha bits, rows from the top
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t c = CellColour(x / 8, y / 8);
            // The texels are written in blue, green, red, alpha byte order, 8 texels to a cell in
            // each direction.
            s += char(c & 0xFF);
            s += char(c >> 8 & 0xFF);
            s += char(c >> 16 & 0xFF);
            s += char(CellAlpha(y / 8));
        }
    return s;
}

// The test's atlas on a real device, and a grid from the cache (no ray test).
class DustOnDevice : public DustTest {
  protected:
    void SetUp() override {
        DustTest::SetUp();
        // The device is set up before the manager or the renderer makes any texture or vertex
        // buffer on it.
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        fs::create_directories(dir_ / "textures");
        // The atlas is written under the name the manager loads, before the renderer is reset.
        std::ofstream(dir_ / "textures" / DustMgr::TEXTURE, std::ios::binary) << AtlasTga();
        // Dropping the cached textures and paths, then running Init again, makes the renderer find
        // the new file.
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_Renderer.Init();
        // At the origin looking along +z, a leaf at (0, 0, 30) lands in the middle of the view.
        Look({0, 0, 0});
        // A 1-column, 2-row cache lets Init build its grid without any ray test.
        WriteCache(CacheFile(1, 2, {{0, 0, 0}, {0, 0, 512}}));
    }
    void TearDown() override {
        dust_.Destroy();
        // The textures are released while g_pD3DInterface still points at the device.
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_pD3DInterface = nullptr;
        DustTest::TearDown();
    }

    EffectDevice d_;
};

class DustDrawTest : public SeenThroughGlm<DustOnDevice> {
  protected:
    // Only slot 0 alive, at `at`, showing the variant's frame.
    void OneLeaf(const Vec3& at, int variant, int frame) {
        // Every other slot is killed, so FillBuffer emits just this leaf's two triangles.
        for (DustMgr::Leaf& leaf : dust_.m_Leaves)
            leaf.bAlive = false;
        DustMgr::Leaf& leaf = dust_.m_Leaves[0];
        leaf.bAlive = true;
        leaf.vPosition = at;
        leaf.iVariant = variant;
        leaf.iFrame = frame;
    }
    void Draw() {
        Clear(1.0f);
        dust_.Render();
    }
    static uint32_t Blend(uint32_t over, uint32_t under, uint32_t alpha) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t a = over >> shift & 0xFF, b = under >> shift & 0xFF;
            // For each colour channel: over x alpha + under x (255 - alpha), rounded to nearest;
            // alpha 128 over 200 and under 0 gives (25600 + 127) / 255 = 100.
            out |= (a * alpha + b * (255 - alpha) + 127) / 255 << shift;
        }
        return out;
    }
};

TEST_F(DustDrawTest, EachLeafShowsItsFrameOfTheAtlasBlendedByItsAlpha) {
    dust_.Init();
    // Init with the option on makes the vertex buffer and looks up the atlas.
    ASSERT_TRUE(dust_.m_pDustVB);
    ASSERT_NE(dust_.m_dwTextureId, 0u);
    struct Case {
        const char* what;
        int variant, frame;
        Vec3 probe;
        uint32_t expected;
    };
    const Vec3 at{0, 0, 30};
    const Case cases[] = {
        {"variant 2, frame 8: cell (0, 5)", 2, 8, at, CellColour(0, 5)},
        {"variant 0, frame 6: cell (6, 0)", 0, 6, at, CellColour(6, 0)},
        {"variant 1, frame 11: cell (3, 3), half seen", 1, 11, at, Blend(CellColour(3, 3), kBackground, 128)},
        {"variant 3 is drawn larger", 3, 15, {20, 0, 30}, CellColour(7, 7)},
        {"the others are 12 units to a side", 0, 15, {20, 0, 30}, kBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneLeaf(at, c.variant, c.frame);
        // The buffer is filled by hand, because Render draws only what FillBuffer put in.
        dust_.FillBuffer();
        EXPECT_EQ(dust_.m_dwTriangles, 2u);
        Draw();
        ExpectNearColour(PixelAt(c.probe), c.expected, 3);
        if (c.variant != 3) {
            // Twenty units up lies outside a 12-unit quad.
            EXPECT_EQ(PixelAt({0, 20, 30}), kBackground) << "above the quad";
        }
    }
}

TEST_F(DustDrawTest, TheLeavesWriteNoDepthAndGiveTheStatesBack) {
    dust_.Init();
    gfx::Device* d = d_.dev;
    // Each state is set away from the value Render uses, so the check after the draw shows it was
    // put back.
    const std::pair<gfx::RenderState, uint32_t> before[] = {
        {gfx::RenderState::AlphaBlendEnable, 0},
        {gfx::RenderState::SrcBlend, gfx::StateValue(gfx::Blend::One)},
        {gfx::RenderState::DestBlend, gfx::StateValue(gfx::Blend::Zero)},
        {gfx::RenderState::AlphaTestEnable, 1},
        {gfx::RenderState::AlphaRef, 128},
        {gfx::RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::Always)},
        {gfx::RenderState::ZEnable, 1},
        {gfx::RenderState::ZWriteEnable, 1},
    };
    for (const auto& [state, value] : before)
        d->SetRenderState(state, value);
    // Culling is turned off first; the check below expects it back on after Render.
    g_RenderStateCache.SetCullMode(false);
    OneLeaf({0, 0, 30}, 0, 0);
    dust_.FillBuffer();
    Draw();
    for (const auto& [state, value] : before) {
        uint32_t now = 0;
        d->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << int(state);
    }
    EXPECT_TRUE(g_RenderStateCache.m_bCullOn) << "counter-clockwise culling after";
    // Had the leaf written its depth, a farther one would not show through.
    OneLeaf({0, 0, 60}, 2, 8);
    dust_.FillBuffer();
    // Only the colour target is cleared; the depth from the first leaf stays, so the farther leaf
    // behind it on the same line of sight shows only if that leaf wrote no depth.
    d->Clear(0, nullptr, gfx::clear::Target, kBackground, 1.0f, 0);
    dust_.Render();
    ExpectNearColour(PixelAt({0, 0, 60}), CellColour(0, 5), 3);
}

TEST_F(DustDrawTest, AMissingLeafTextureDrawsWithTheStageEmpty) {
    fs::remove(dir_ / "textures" / DustMgr::TEXTURE);
    // The paths are dropped and the renderer reset, so the removed file is looked up again and
    // found missing.
    g_Renderer.ReleaseTexturePaths();
    g_Renderer.Init();
    dust_.Init();
    EXPECT_EQ(dust_.m_dwTextureId, 0u);
    OneLeaf({0, 0, 30}, 2, 8);
    dust_.FillBuffer();
    Draw();
    // Texture x diffuse with no texture is the white diffuse, not the black
    // texture the last draw left.
    EXPECT_EQ(PixelAt({0, 0, 30}), 0xFFFFFFu);
}

TEST_F(DustDrawTest, WithTheOptionOffAtWorldOpenNothingIsEverDrawn) {
    // The option is off when Init runs, so the grid loads but no vertex buffer is made.
    OptionMV22 = false;
    dust_.Init();
    EXPECT_TRUE(dust_.enabled);
    EXPECT_FALSE(dust_.m_pDustVB);
    OptionMV22 = true;
    Look({0, 0, 700});
    // Turning the option on later still gives no triangles, because there is no buffer to fill.
    dust_.Update();
    EXPECT_EQ(dust_.m_dwTriangles, 0u);
    OneLeaf({0, 0, 30}, 2, 8);
    Look({0, 0, 0});
    Draw();
    EXPECT_EQ(PixelAt({0, 0, 30}), kBackground);
}

TEST_F(DustDrawTest, WithTheFastestPathNothingIsDrawn) {
    dust_.Init();
    OneLeaf({0, 0, 30}, 2, 8);
    dust_.FillBuffer();
    // The buffer is filled with the switch off; turning the switch on just before Render is enough
    // to stop the draw.
    SimpleRender = true;
    Draw();
    EXPECT_EQ(PixelAt({0, 0, 30}), kBackground);
}

} // namespace

} // namespace dust_mgr_test
