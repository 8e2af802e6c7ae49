// The grass manager's own steps without a device: the cache file (its pinned
// layout, and the files it refuses), the erosion of the grid, the tuft of a
// cell, the lookups of the grid box, the window refill (order, thinning,
// fading, height, when it runs) and the flies. The vertex buffers are plain
// memory here; the drawing is tested on the device (GrassRunTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/PlantMgr.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace {

const float kNaN = std::nanf("");
const float kInf = INFINITY;
constexpr const char* kMark = "--- plant test mark ---";

// ---- A cache file written field by field at its offsets -----------------------------------

struct GridFile {
    uint32_t stamp = 17;
    float origin[3] = {0, 0, 0};
    float size[3] = {192, 512, 128};
    uint32_t width = 3, height = 2;
    std::vector<std::vector<uint8_t>> cells; // 540 bytes each

    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }
    static void PutF(std::vector<uint8_t>& b, size_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(b, at, v);
    }
    // A cell whose every field tells its index, its ground a little off the
    // place (x, z) the build tests, its blades beside that ground.
    static std::vector<uint8_t> Cell(uint32_t i, bool grass, float x = 0, float y = 0, float z = 0) {
        std::vector<uint8_t> b(540, 0);
        PutF(b, 0, x + float(i));
        PutF(b, 4, y + 2.0f);
        PutF(b, 8, z - float(i));
        Put32(b, 12, 0);
        Put32(b, 16, i % 5);
        b[21] = grass ? 1 : 0;
        Put32(b, 24, 0x7F000000u | i);
        Put32(b, 28, 0x00ABCD00u | i);
        b[32] = uint8_t(i & 1);
        for (uint32_t v = 0; v < 18; ++v) {
            PutF(b, 36 + 12 * v, x + float(i) + 0.01f * float(v));
            PutF(b, 40 + 12 * v, y + float(v));
            PutF(b, 44 + 12 * v, z - float(i));
            PutF(b, 252 + 4 * v, v & 1 ? 0.99f : 0.01f);
            PutF(b, 324 + 4 * v, 0.5f - 0.01f * float(v));
            PutF(b, 396 + 4 * v, 0.02f * float(v));
            PutF(b, 468 + 4 * v, 0.03f * float(v));
        }
        return b;
    }
    GridFile() { Fill(); }
    // Grass cells for the grid of now, each in its own column.
    void Fill() {
        cells.clear();
        for (uint32_t i = 0; i < width * height; ++i) {
            const float x = 64.0f * float(i % width) - size[0] * 0.5f + origin[0];
            const float z = 64.0f * float(i / width) - size[2] * 0.5f + origin[2];
            cells.push_back(Cell(i, true, x, origin[1], z));
        }
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b(36, 0);
        Put32(b, 0, stamp);
        for (int i = 0; i < 3; ++i) {
            PutF(b, 4 + 4 * i, origin[i]);
            PutF(b, 16 + 4 * i, size[i]);
        }
        Put32(b, 28, width);
        Put32(b, 32, height);
        for (const auto& c : cells)
            b.insert(b.end(), c.begin(), c.end());
        return b;
    }
};

// Vertices in plain memory, counting its locks.
class MemoryBuffer final : public gfx::VertexBuffer {
  public:
    explicit MemoryBuffer(uint32_t bytes) : m_bytes(bytes) {}
    uint32_t Length() const override { return uint32_t(m_bytes.size()); }
    uint32_t Fvf() const override { return 0; }
    gfx::Result Lock(uint32_t, uint32_t, void** data, uint32_t) override {
        ++locks;
        if (failLocks) return gfx::Result::InvalidCall;
        *data = m_bytes.data();
        return gfx::Result::Ok;
    }
    gfx::Result Unlock() override { return gfx::Result::Ok; }
    template <class V> const V* As() const { return reinterpret_cast<const V*>(m_bytes.data()); }
    int locks = 0;
    bool failLocks = false;

  private:
    std::vector<uint8_t> m_bytes;
};

// Puts the camera's eye back as it was.
class EyeRestore {
  public:
    EyeRestore() : m_eye(g_Camera.GetPosition()) {}
    ~EyeRestore() { g_Camera.SetPosition(m_eye); }

  private:
    math::Vec3 m_eye;
};

class PlantMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(savedWorld_, g_Engine.m_szCurrentWorld, sizeof savedWorld_);
        savedStart_ = os::StartDirectory();
        dir_ = FreshTestDir("plants");
        std::filesystem::create_directories(dir_ / "worlds");
        os::SetStartDirectory(dir_.string());
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\t.w");
        UsePS20 = false;
        DrawGrass = true;
        SimpleRender = false;
    }
    void TearDown() override {
        m_.Release();
        std::memcpy(g_Engine.m_szCurrentWorld, savedWorld_, sizeof savedWorld_);
        os::SetStartDirectory(savedStart_);
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::vector<uint8_t>& bytes, const char* name = "worlds/t.w.grs") {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A grid of another world (u.w) loaded, with t.w the current world: a
    // save then writes t.w's cache with other contents.
    bool LoadAnotherWorldsGrid() {
        GridFile other;
        other.width = 2;
        other.size[0] = 128.0f;
        other.Fill();
        Write(other.Bytes(), "worlds/u.w.grs");
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\u.w");
        const bool loaded = m_.LoadGrass();
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\t.w");
        return loaded;
    }
    std::vector<uint8_t> Read(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A grid of w x h cells, all bare, centred at `origin`, loaded from a file.
    void LoadBareGrid(uint32_t w, uint32_t h, math::Vec3 origin = {0, 0, 0}) {
        GridFile f;
        f.width = w;
        f.height = h;
        f.size[0] = 64.0f * float(w);
        f.size[2] = 64.0f * float(h);
        for (int i = 0; i < 3; ++i)
            f.origin[i] = origin.data()[i];
        f.cells.assign(size_t(w) * h, std::vector<uint8_t>(540, 0));
        Write(f.Bytes());
        ASSERT_TRUE(m_.LoadGrass());
    }
    // Gives a cell grass with its ground point.
    strPlant& Grass(uint32_t c, uint32_t r, math::Vec3 ground) {
        strPlant& cell = *m_.Cell(c, r);
        cell.bHasGrass = 1;
        std::memcpy(cell.vPoint, ground.data(), 12);
        return cell;
    }
    MemoryBuffer* GiveGrassBuffer() {
        auto* b = new MemoryBuffer(EPlantMgr::GRASS_BUFFER_BYTES);
        m_.m_Slot.pBuffer = gfx::Ref<gfx::VertexBuffer>(b);
        m_.m_dwWindow = EPlantMgr::WINDOW;
        return b;
    }

    EPlantMgr m_;
    std::filesystem::path dir_;
    char savedWorld_[sizeof g_Engine.m_szCurrentWorld];
    std::string savedStart_;
    support::Restore<bool, bool, bool> options_{UsePS20, DrawGrass, SimpleRender};
};

// ---- The cache file ----------------------------------------------------------------------

TEST_F(PlantMgrTest, TheFileRoundTripsAtItsPinnedOffsets) {
    GridFile f;
    f.origin[0] = 100, f.origin[1] = -4, f.origin[2] = 2048;
    f.Fill();
    const std::vector<uint8_t> bytes = f.Bytes();
    ASSERT_EQ(bytes.size(), 36u + 6u * 540u);
    Write(bytes);
    ASSERT_TRUE(m_.LoadGrass());
    EXPECT_EQ(m_.m_dwWidth, 3u);
    EXPECT_EQ(m_.m_dwHeight, 2u);
    EXPECT_EQ(m_.m_vOrigin, math::Vec3(100, -4, 2048));
    EXPECT_EQ(m_.m_vSize, math::Vec3(192, 512, 128));
    // Cell (column 2, row 1) is the sixth in the file.
    const strPlant& c = *m_.Cell(2, 1);
    EXPECT_EQ(c.vPoint[0], 137.0f);
    EXPECT_EQ(c.vPoint[2], 2043.0f);
    EXPECT_EQ(c.dwVariant, 0u);
    EXPECT_EQ(c.bHasGrass, 1);
    EXPECT_EQ(c.dwShaded, 0x7F000005u);
    EXPECT_EQ(c.dwLit, 0x00ABCD05u);
    EXPECT_EQ(c.bSunVisible, 1);
    EXPECT_FLOAT_EQ(c.vVertices[17][0], 137.17f);
    EXPECT_FLOAT_EQ(c.vVertices[17][1], 13.0f);
    EXPECT_FLOAT_EQ(c.fU[3], 0.99f);
    EXPECT_FLOAT_EQ(c.fV[2], 0.48f);
    EXPECT_FLOAT_EQ(c.fWeight1[4], 0.08f);
    EXPECT_FLOAT_EQ(c.fWeight2[5], 0.15f);

    // Written back under another world's name: the same bytes.
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\u.w");
    ASSERT_TRUE(m_.SaveGrass());
    EXPECT_EQ(Read("worlds/u.w.grs"), bytes);
}

TEST_F(PlantMgrTest, AnEmptyGridIsReadAsNoCells) {
    GridFile f;
    f.size[0] = 40.0f; // narrower than a cell
    f.size[2] = 3072.0f;
    f.width = 0;
    f.height = 48;
    f.cells.clear();
    Write(f.Bytes());
    ASSERT_TRUE(m_.LoadGrass());
    EXPECT_EQ(m_.m_pPlants, nullptr);
    EXPECT_EQ(m_.m_dwWidth, 0u);
    uint32_t c, r;
    EXPECT_FALSE(m_.CellAt(0, 0, &c, &r));
}

struct BadFile {
    const char* name;
    void (*spoil)(GridFile& f, std::vector<uint8_t>& bytes);
};
std::ostream& operator<<(std::ostream& o, const BadFile& b) {
    return o << b.name;
}

class PlantFileRefused : public PlantMgrTest, public ::testing::WithParamInterface<BadFile> {};

// Each is refused as a whole: no grid is kept from it (the level builds the
// grid again and writes it).
TEST_P(PlantFileRefused, NoGridIsTakenFromIt) {
    GridFile f;
    std::vector<uint8_t> bytes;
    GetParam().spoil(f, bytes);
    if (bytes.empty() && std::string(GetParam().name) != "Empty") bytes = f.Bytes();
    Write(bytes);
    EXPECT_FALSE(m_.LoadGrass());
    EXPECT_EQ(m_.m_pPlants, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantFileRefused,
    ::testing::Values(
        BadFile{"OtherStamp", [](GridFile& f, std::vector<uint8_t>&) { f.stamp = 16; }},
        BadFile{"ShortByOneByte",
                [](GridFile& f, std::vector<uint8_t>& b) {
                    b = f.Bytes();
                    b.pop_back();
                }},
        BadFile{"LongByOneByte",
                [](GridFile& f, std::vector<uint8_t>& b) {
                    b = f.Bytes();
                    b.push_back(0);
                }},
        BadFile{"HeaderCut",
                [](GridFile& f, std::vector<uint8_t>& b) {
                    b = f.Bytes();
                    b.resize(30);
                }},
        BadFile{"Empty", [](GridFile&, std::vector<uint8_t>&) {}},
        // The length fits the header's sides, but the sides do not fit the size.
        BadFile{"WidthNotFromSize",
                [](GridFile& f, std::vector<uint8_t>&) {
                    f.width = 4;
                    f.cells.resize(8, GridFile::Cell(0, true));
                }},
        BadFile{"HeightNotFromSize", [](GridFile& f, std::vector<uint8_t>&) { f.size[2] = 200.0f; }},
        BadFile{"NegativeSize", [](GridFile& f, std::vector<uint8_t>&) { f.size[0] = -192.0f; }},
        BadFile{"SizeNotANumber", [](GridFile& f, std::vector<uint8_t>&) { f.size[1] = kNaN; }},
        BadFile{"SizeInfinite", [](GridFile& f, std::vector<uint8_t>&) { f.size[0] = kInf; }},
        // Consistent in every other way, and only a header long.
        BadFile{"SideBeyond65535",
                [](GridFile& f, std::vector<uint8_t>&) {
                    f.width = 70000;
                    f.size[0] = 70000.0f * 64.0f;
                    f.height = 0;
                    f.size[2] = 10.0f;
                    f.cells.clear();
                }},
        // The header and length are right, a cell is damaged.
        BadFile{"GroundNotANumber", [](GridFile& f, std::vector<uint8_t>&) { GridFile::PutF(f.cells[4], 4, kNaN); }},
        BadFile{"BladeInfinite", [](GridFile& f, std::vector<uint8_t>&) { GridFile::PutF(f.cells[0], 36 + 12 * 7, kInf); }},
        BadFile{"WeightNotANumber", [](GridFile& f, std::vector<uint8_t>&) { GridFile::PutF(f.cells[5], 539 - 3, kNaN); }},
        BadFile{"BareCellNotANumber",
                [](GridFile& f, std::vector<uint8_t>&) {
                    f.cells[1][21] = 0;
                    GridFile::PutF(f.cells[1], 252, kNaN);
                }},
        BadFile{"BladeFarFromItsGround", [](GridFile& f, std::vector<uint8_t>&) { GridFile::PutF(f.cells[2], 40, 1e6f); }},
        BadFile{"GroundOutsideItsColumn", [](GridFile& f, std::vector<uint8_t>&) { GridFile::PutF(f.cells[3], 0, 500.0f); }},
        BadFile{"GroundAboveTheBox", [](GridFile& f, std::vector<uint8_t>&) { GridFile::PutF(f.cells[3], 4, 400.0f); }},
        BadFile{"HugeSidesWithAShortFile",
                [](GridFile& f, std::vector<uint8_t>&) {
                    f.width = f.height = 65535;
                    f.size[0] = f.size[2] = 65535.0f * 64.0f;
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlantMgrTest, ADamagedCellIsNamed) {
    GridFile f;
    GridFile::PutF(f.cells[4], 36 + 12 * 3 + 4, kNaN); // column 1, row 1
    Write(f.Bytes());
    g_Console.Print(kMark);
    EXPECT_FALSE(m_.LoadGrass());
    EXPECT_TRUE(support::PrintedSomewhereSince(kMark, "worlds\\t.w.grs: grass cell 1, 1 is damaged"));
}

// The old file stays whole when the new one cannot be written, and the
// reason is named.
TEST_F(PlantMgrTest, AFailedWriteLeavesTheOldFileAndIsNamed) {
    const std::vector<uint8_t> old = GridFile().Bytes();
    Write(old);
    std::filesystem::create_directories(dir_ / "worlds" / "t.w.grs.new");
    ASSERT_TRUE(LoadAnotherWorldsGrid());
    g_Console.Print(kMark);
    EXPECT_FALSE(m_.SaveGrass());
    EXPECT_EQ(Read("worlds/t.w.grs"), old);
    // The console wraps long lines: read them joined.
    std::string printed;
    for (const std::string& line : support::LinesSince(kMark))
        printed += line;
    EXPECT_NE(printed.find("worlds\\t.w.grs: the grass cache cannot be written"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::strerror(EISDIR)), std::string::npos) << printed;
}

// A full disk: the cache is written whole or not at all, and the error named.
TEST_F(PlantMgrTest, AFullDiskLeavesTheOldFileAndNamesTheError) {
    const std::vector<uint8_t> old = GridFile().Bytes();
    Write(old);
    ASSERT_TRUE(LoadAnotherWorldsGrid());
    g_Console.Print(kMark);
    {
        testfs::FileSizeLimit full(old.size() / 2);
        EXPECT_FALSE(m_.SaveGrass());
    }
    EXPECT_EQ(Read("worlds/t.w.grs"), old);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "worlds" / "t.w.grs.new"));
    const std::string printed = support::TextSince(kMark);
    EXPECT_NE(printed.find("worlds\\t.w.grs: the grass cache cannot be written"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::strerror(EFBIG)), std::string::npos) << printed;
}

TEST_F(PlantMgrTest, AMissingFileOrADirectoryInItsPlaceIsNoGrid) {
    EXPECT_FALSE(m_.LoadGrass());
    std::filesystem::create_directories(dir_ / "worlds" / "t.w.grs");
    EXPECT_FALSE(m_.LoadGrass());
    EXPECT_EQ(m_.m_pPlants, nullptr);
    EXPECT_FALSE(m_.SaveGrass()) << "a directory cannot be written over";
}

// ---- The grid ----------------------------------------------------------------------------

struct Erosion {
    const char* name;
    std::vector<std::string> before, after; // '#' grass, '.' bare; rows along z
};
std::ostream& operator<<(std::ostream& o, const Erosion& e) {
    return o << e.name;
}

class PlantErosion : public PlantMgrTest, public ::testing::WithParamInterface<Erosion> {};

TEST_P(PlantErosion, ARegionLosesItsBorderCells) {
    const Erosion& e = GetParam();
    const uint32_t h = uint32_t(e.before.size()), w = uint32_t(e.before[0].size());
    LoadBareGrid(w, h);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            m_.Cell(c, r)->bHasGrass = e.before[r][c] == '#';
    m_.ErodeEdges();
    std::vector<std::string> got(h, std::string(w, '.'));
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            if (m_.Cell(c, r)->bHasGrass) got[r][c] = '#';
    EXPECT_EQ(got, e.after);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, PlantErosion,
    ::testing::Values(Erosion{"FiveByFiveBecomesThreeByThree",
                              {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
                              {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
                      Erosion{
                          "OneCellAcrossVanishes", {".....", ".###.", "....."}, {".....", ".....", "....."}},
                      Erosion{"TwoCellsAcrossVanish",
                              {"......", ".####.", ".####.", "......"},
                              {"......", "......", "......", "......"}},
                      // The grid's own border counts as bare around it.
                      Erosion{"TheGridBorderErodes", {"####", "####", "####"}, {"....", ".##.", "...."}},
                      // A hole bites into the grass around it.
                      Erosion{"AHoleWidens",
                              {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"},
                              {".......", ".#####.", ".##.##.", ".#...#.", ".##.##.", ".#####.", "......."}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoxPoint {
    const char* name;
    float x, z;
    bool found;
    uint32_t column, row;
};
std::ostream& operator<<(std::ostream& o, const BoxPoint& p) {
    return o << p.name;
}

class PlantCellAt : public PlantMgrTest, public ::testing::WithParamInterface<BoxPoint> {};

// A 4 x 3 grid centred at (100, 0, -50): x from -28 to 228, z from -146 to 46.
TEST_P(PlantCellAt, ThePointFindsItsCellOnlyInsideTheBoxAndTheGrid) {
    LoadBareGrid(4, 3, {100, 0, -50});
    const BoxPoint& p = GetParam();
    uint32_t c = 99, r = 99;
    ASSERT_EQ(m_.CellAt(p.x, p.z, &c, &r), p.found);
    if (!p.found) return;
    EXPECT_EQ(c, p.column);
    EXPECT_EQ(r, p.row);
}

INSTANTIATE_TEST_SUITE_P(Points, PlantCellAt,
                         ::testing::Values(BoxPoint{"MinimumCorner", -28, -146, true, 0, 0},
                                           BoxPoint{"LastCell", 227.5f, 45.5f, true, 3, 2},
                                           BoxPoint{"InnerCell", 100.5f, -50, true, 2, 1},
                                           // Both ends belong to the box, but the far end is
                                           // one cell past the grid.
                                           BoxPoint{"MaximumCorner", 228, 46, false, 0, 0},
                                           BoxPoint{"WestOfTheBox", -28.5f, -50, false, 0, 0},
                                           BoxPoint{"NorthOfTheBox", 100, 46.5f, false, 0, 0},
                                           BoxPoint{"NotANumber", kNaN, -50, false, 0, 0},
                                           BoxPoint{"FarAway", 1e30f, -1e30f, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The tuft ----------------------------------------------------------------------------

math::Vec3 At(const strPlant& c, int v) {
    return {c.vVertices[v][0], c.vVertices[v][1], c.vVertices[v][2]};
}

// Each variant's tables, read back from tufts of seeded generators: widths,
// heights, bends and back-off, U and V, the weights, and the blades turned
// by 0.66 pi (not a third of a turn) about the vertical.
TEST_F(PlantMgrTest, ATuftFollowsItsVariantsTablesAndTurnsEachBladeBy066Pi) {
    struct Table {
        float width, height, bend, left, right, backOff, vBase;
    };
    const Table tables[5] = {{146, 64, 64, 0.01f, 0.99f, 6, 0.25f},
                             {96, 48, 64, 0.01f, 0.99f, 6, 0.5f},
                             {96, 64, 2, 0.01f, 0.99f, 6, 0.75f},
                             {48, 32, 64, 0.01f, 0.49f, 1, 1.0f},
                             {16, 16, 24, 0.51f, 0.99f, 1, 1.0f}};
    const math::Vec3 P(300, 12, -40);
    bool seen[5] = {};
    for (uint32_t seed = 1; seed < 400; ++seed) {
        SCOPED_TRACE(seed);
        strPlant cell{};
        os::Srand(seed);
        m_.BuildTuft(cell, P);
        strPlant again{};
        os::Srand(seed);
        m_.BuildTuft(again, P);
        ASSERT_EQ(std::memcmp(&cell, &again, sizeof cell), 0) << "a seeded tuft repeats";
        ASSERT_EQ(cell.bHasGrass, 1);
        ASSERT_LT(cell.dwVariant, 5u);
        seen[cell.dwVariant] = true;
        const Table& t = tables[cell.dwVariant];
        math::Vec3 forward[3];
        for (int b = 0; b < 3; ++b) {
            const math::Vec3 A = At(cell, 6 * b), C = At(cell, 6 * b + 1);
            EXPECT_EQ(A.y, P.y);
            const float k = math::Vec3Length(C - A) / t.width;
            ASSERT_GE(k, 0.75f - 1e-4f);
            ASSERT_LT(k, 1.25f + 1e-4f);
            const math::Vec3 R = math::Vec3Normalize(C - A);
            const math::Vec3 F = math::Vec3Cross(R, math::Vec3(0, 1, 0)); // right x up, left-handed
            forward[b] = F;
            // The blade's base stands back from the ground point along its forward axis.
            const math::Vec3 B = (A + C) * 0.5f;
            EXPECT_NEAR(math::Vec3Length(B - (P - F * t.backOff)), 0.0f, 1e-3f);
            static constexpr float kBend[6] = {0, 0, 0.15f, 0.4f, 1.3f, 1.3f};
            static constexpr float kRise[6] = {0, 0, 0.33f, 0.67f, 1, 1};
            static constexpr float kDrop[6] = {0, 0, 0.0825f, 0.1675f, 0.24f, 0.24f};
            const float f = cell.fWeight1[6 * b + 5];
            for (int v = 0; v < 6; ++v) {
                const int i = 6 * b + v;
                const math::Vec3 base = v & 1 ? C : A;
                const math::Vec3 expected =
                    base + F * (t.bend * kBend[v] * k) + math::Vec3(0, t.height * kRise[v] * k, 0);
                EXPECT_NEAR(math::Vec3Length(At(cell, i) - expected), 0.0f, 2e-3f) << "vertex " << v;
                EXPECT_FLOAT_EQ(cell.fU[i], v & 1 ? t.right : t.left);
                EXPECT_NEAR(cell.fV[i], t.vBase - kDrop[v], 1e-6f);
                EXPECT_NEAR(cell.fWeight1[i], kRise[v] * f, 1e-6f);
                EXPECT_NEAR(cell.fWeight2[i], kRise[v] * (1 - f), 1e-6f);
            }
            EXPECT_GE(f, 0.0f);
            EXPECT_LT(f, 1.0f);
        }
        // Consecutive blades turn the same way by 0.66 pi.
        const float turn = 2.073451280593872f;
        for (int b = 0; b < 2; ++b) {
            EXPECT_NEAR(math::Vec3Dot(forward[b], forward[b + 1]), std::cos(turn), 1e-4f);
            EXPECT_NEAR(math::Vec3Cross(forward[b], forward[b + 1]).y,
                        math::Vec3Cross(forward[0], forward[1]).y, 1e-4f);
        }
    }
    for (int v = 0; v < 5; ++v)
        EXPECT_TRUE(seen[v]) << "variant " << v;
}

// ---- The window --------------------------------------------------------------------------

// The window of 128 cells over a grid of the same size centred at the world
// origin: window row a, column b is grid row a, column b.
class PlantWindow : public PlantMgrTest {
  protected:
    void SetUp() override {
        PlantMgrTest::SetUp();
        LoadBareGrid(128, 128);
        buffer_ = GiveGrassBuffer();
        m_.m_iLastWindowX = m_.m_iLastWindowZ = 0;
    }
    // The ground point of window cell (a, b) at height y.
    static math::Vec3 Ground(uint32_t a, uint32_t b, float y = 0) {
        return {64.0f * float(b) - 4096.0f + 32.0f, y, 64.0f * float(a) - 4096.0f + 32.0f};
    }
    // The cells written, by their first vertex's x (which Mark sets).
    void Mark(uint32_t c, uint32_t r, float id) { m_.Cell(c, r)->vVertices[0][0] = id; }
    std::vector<float> Written() const {
        std::vector<float> ids;
        for (uint32_t i = 0; i < m_.m_Slot.dwCount; ++i)
            ids.push_back(buffer_->As<GrassVertex>()[36 * i].x);
        return ids;
    }
    uint32_t AlphaOf(uint32_t i) const { return buffer_->As<GrassVertex>()[36 * i].color >> 24; }
    MemoryBuffer* buffer_ = nullptr;
};

// Rows are visited from both edges towards the middle (0, n-1, 1, n-2, ...),
// so far cells come first; so are the columns within a row. (The ground
// points all lie at the camera here, so that nothing is thinned.)
TEST_F(PlantWindow, CellsAreWrittenFromBothEdgesTowardsTheMiddle) {
    m_.m_vCamera = math::Vec3(0, 0, 0);
    // (column, row) in the order they must come.
    const uint32_t cells[][2] = {{5, 0},    {120, 0}, {3, 127},  {64, 1},
                                 {64, 126}, {0, 63},  {127, 64}, {10, 64}};
    float id = 1;
    for (const auto& cr : cells) {
        Grass(cr[0], cr[1], m_.m_vCamera);
        Mark(cr[0], cr[1], id++);
    }
    m_.FillGrassBuffer();
    EXPECT_EQ(Written(), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
}

struct Fade {
    const char* name;
    float distance; // from the camera along x
    bool oddParity; // column + row odd
    bool written;
    uint32_t alpha;
};
std::ostream& operator<<(std::ostream& o, const Fade& f) {
    return o << f.name;
}

class PlantFade : public PlantWindow, public ::testing::WithParamInterface<Fade> {};

// n = 128: all drawn within 16 n, beyond that only every other cell of a
// checkerboard, fading to nothing at 32 n, none farther.
TEST_P(PlantFade, FarCellsThinOutAndFade) {
    const Fade& f = GetParam();
    m_.m_vCamera = math::Vec3(0, 5, 0);
    const uint32_t c = f.oddParity ? 65 : 64, r = 64;
    Grass(c, r, m_.m_vCamera + math::Vec3(f.distance, 0, 0));
    m_.Cell(c, r)->dwLit = 0x00102030u;
    m_.Cell(c, r)->dwShaded = 0x7F405060u;
    m_.Cell(c, r)->bSunVisible = 1;
    m_.FillGrassBuffer();
    ASSERT_EQ(m_.m_Slot.dwCount, f.written ? 1u : 0u);
    if (!f.written) return;
    EXPECT_EQ(AlphaOf(0), f.alpha);
    EXPECT_EQ(buffer_->As<GrassVertex>()[0].color & 0xFFFFFFu, 0x102030u) << "the lit colour";
}

INSTANTIATE_TEST_SUITE_P(Distances, PlantFade,
                         ::testing::Values(Fade{"NearEven", 2048, false, true, 255},
                                           Fade{"PastSixteenNEven", 2049, false, false, 0},
                                           Fade{"PastSixteenNOdd", 2049, true, true, 254},
                                           Fade{"TwentyFourNOdd", 3072, true, true, 127},
                                           Fade{"ThirtyTwoNOdd", 4096, true, true, 0},
                                           Fade{"PastThirtyTwoNOdd", 4097, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlantWindow, CellsMoreThan512AboveOrBelowTheCameraAreLeftOut) {
    m_.m_vCamera = math::Vec3(0, 100, 0);
    const float heights[] = {612, 613, -412, -413};
    for (int i = 0; i < 4; ++i) {
        Grass(60 + i, 64, Ground(64, 60 + i, heights[i]));
        Mark(60 + i, 64, heights[i]);
    }
    m_.FillGrassBuffer();
    std::vector<float> written = Written();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<float>{-412, 612}));
}

TEST_F(PlantWindow, TheShadedColourServesCellsTheSunDoesNotReach) {
    m_.m_vCamera = math::Vec3(0, 0, 0);
    strPlant& cell = Grass(64, 64, Ground(64, 64));
    cell.dwLit = 0x00FFFFFFu;
    cell.dwShaded = 0x7F203040u;
    cell.bSunVisible = 0;
    m_.FillGrassBuffer();
    ASSERT_EQ(m_.m_Slot.dwCount, 1u);
    for (int v = 0; v < 36; ++v)
        EXPECT_EQ(buffer_->As<GrassVertex>()[v].color, 0xFF203040u) << v;
}

// Per blade the triangles (0,1,2), (1,2,3), (2,3,4), (3,4,5), each vertex
// with its position, weights, U and V.
TEST_F(PlantWindow, EachCellIsThreeBladesOfFourTriangles) {
    m_.m_vCamera = math::Vec3(0, 0, 0);
    strPlant& cell = Grass(64, 64, Ground(64, 64));
    for (int v = 0; v < 18; ++v) {
        cell.vVertices[v][0] = float(v);
        cell.vVertices[v][1] = 10.0f + float(v);
        cell.vVertices[v][2] = 20.0f + float(v);
        cell.fWeight1[v] = 0.01f * float(v);
        cell.fWeight2[v] = 0.02f * float(v);
        cell.fU[v] = 0.03f * float(v);
        cell.fV[v] = 0.04f * float(v);
    }
    m_.FillGrassBuffer();
    ASSERT_EQ(m_.m_Slot.dwCount, 1u);
    const int order[12] = {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5};
    const GrassVertex* out = buffer_->As<GrassVertex>();
    for (int b = 0; b < 3; ++b) {
        for (int k = 0; k < 12; ++k) {
            const GrassVertex& g = out[12 * b + k];
            const float v = float(6 * b + order[k]);
            EXPECT_EQ(g.x, v);
            EXPECT_EQ(g.y, 10.0f + v);
            EXPECT_EQ(g.z, 20.0f + v);
            EXPECT_FLOAT_EQ(g.w1, 0.01f * v);
            EXPECT_FLOAT_EQ(g.w2, 0.02f * v);
            EXPECT_FLOAT_EQ(g.u, 0.03f * v);
            EXPECT_FLOAT_EQ(g.v, 0.04f * v);
        }
    }
}

// The refill runs only when the camera enters another 256-unit square
// (coordinates rounded down, also below zero).
TEST_F(PlantWindow, TheBufferIsRefilledOnlyWhenTheCameraCrossesA256UnitSquare) {
    m_.m_bReady = 1;
    Grass(64, 64, Ground(64, 64));
    EyeRestore eye;
    struct Step {
        math::Vec3 eye;
        bool refill;
        int32_t x, z;
    };
    const Step steps[] = {{{10, 0, 10}, true, 0, 0},           {{255, 0, 200}, false, 0, 0},
                          {{256, 0, 200}, true, 256, 0},       {{300, 0, -1}, true, 256, -256},
                          {{511, 0, -256}, false, 256, -256},  {{-0.5f, 0, -256}, true, 0, -256},
                          {{-1.5f, 0, -300}, true, -256, -512}};
    m_.m_iLastWindowX = m_.m_iLastWindowZ = 12345;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.eye.x << ", " << s.eye.z);
        g_Camera.SetPosition(s.eye);
        const int before = buffer_->locks;
        m_.Update();
        EXPECT_EQ(buffer_->locks - before, s.refill ? 1 : 0);
        EXPECT_EQ(m_.m_iLastWindowX, s.x);
        EXPECT_EQ(m_.m_iLastWindowZ, s.z);
    }
    // Nothing while grass is switched off or the simplest render runs.
    DrawGrass = false;
    g_Camera.SetPosition({5000, 0, 5000});
    m_.Update();
    DrawGrass = true;
    SimpleRender = true;
    m_.Update();
    EXPECT_EQ(m_.m_iLastWindowX, -256);
}

// With "Force Pixel Shader 2.0" the window is 64 cells (2048 units either
// way), no fly moves, and the buffer keeps its 128-cell size.
TEST_F(PlantWindow, ForcedPixelShader20HalvesTheWindowAndStopsTheFlies) {
    m_.m_bReady = 1;
    UsePS20 = true;
    EyeRestore eye;
    g_Camera.SetPosition({0, 0, 0});
    // Both within 32 n of the camera for n = 128; only the first for n = 64.
    Grass(64 + 31, 64, Ground(64, 64 + 31));
    Grass(64 + 33, 64, Ground(64, 64 + 33));
    Mark(64 + 31, 64, 1);
    Mark(64 + 33, 64, 2);
    m_.m_iLastWindowX = 12345;
    m_.Update();
    EXPECT_EQ(Written(), std::vector<float>{1});
    EXPECT_EQ(m_.m_dwWindow, EPlantMgr::WINDOW);
    EXPECT_EQ(buffer_->Length(), EPlantMgr::GRASS_BUFFER_BYTES);
    for (const strMucha& fly : m_.m_Flies)
        EXPECT_FALSE(fly.bActive);
    UsePS20 = false;
    m_.m_iLastWindowX = 12345;
    m_.Update();
    std::vector<float> written = Written();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<float>{1, 2}));
}

// The buffer keeps what the last refill wrote, and its count with it.
TEST_F(PlantWindow, AFailedLockKeepsThePreviousContentsAndCount) {
    m_.m_vCamera = math::Vec3(0, 0, 0);
    Grass(64, 64, Ground(64, 64));
    m_.FillGrassBuffer();
    ASSERT_EQ(m_.m_Slot.dwCount, 1u);
    Grass(65, 64, Ground(64, 65));
    buffer_->failLocks = true;
    m_.FillGrassBuffer();
    EXPECT_EQ(m_.m_Slot.dwCount, 1u);
}

// ---- Flies -------------------------------------------------------------------------------

class PlantFlies : public PlantWindow {
  protected:
    void SetUp() override {
        PlantWindow::SetUp();
        for (int k = 0; k < 2; ++k) {
            flyBuffers_[k] = new MemoryBuffer(EPlantMgr::FLY_BUFFER_BYTES);
            m_.m_pFlyBuffers[k] = gfx::Ref<gfx::VertexBuffer>(flyBuffers_[k]);
        }
        m_.m_vCamera = math::Vec3(0, 0, 0);
    }
    strMucha& FlyAt(uint32_t c, uint32_t r) {
        strMucha& fly = m_.m_Flies[0];
        fly.dwCell[0] = c;
        fly.dwCell[1] = r;
        fly.bActive = 1;
        fly.fHeight = 40;
        fly.fSpeed = 128;
        fly.vAnchor = Ground(r, c, 40);
        return fly;
    }
    MemoryBuffer* flyBuffers_[2] = {};
};

// From any start direction the four tries go round the cycle and find the
// only grass neighbour; without one the fly stops.
TEST_F(PlantFlies, AFlyHopsToItsOnlyGrassNeighbourWhicheverDirectionItTriesFirst) {
    struct Neighbour {
        uint32_t c, r;
        math::Vec3 axis;
    };
    const Neighbour ns[4] = {
        {65, 64, {1, 0, 0}}, {64, 65, {0, 0, 1}}, {63, 64, {-1, 0, 0}}, {64, 63, {0, 0, -1}}};
    for (const Neighbour& n : ns) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << n.c << "," << n.r << " seed " << seed);
            for (const Neighbour& o : ns)
                m_.Cell(o.c, o.r)->bHasGrass = 0;
            m_.Cell(n.c, n.r)->bHasGrass = 1;
            FlyAt(64, 64);
            os::Srand(seed);
            m_.PickNextCell(0);
            const strMucha& fly = m_.m_Flies[0];
            ASSERT_TRUE(fly.bActive);
            EXPECT_EQ(fly.dwNext[0], n.c);
            EXPECT_EQ(fly.dwNext[1], n.r);
            EXPECT_EQ(fly.vAxis, n.axis);
            EXPECT_EQ(fly.fProgress, 0.0f);
        }
    }
    for (const Neighbour& o : ns)
        m_.Cell(o.c, o.r)->bHasGrass = 0;
    FlyAt(64, 64);
    m_.PickNextCell(0);
    EXPECT_FALSE(m_.m_Flies[0].bActive);
    // At the grid's corner the missing neighbours are outside it.
    Grass(0, 0, Ground(0, 0));
    FlyAt(0, 0);
    m_.PickNextCell(0);
    EXPECT_FALSE(m_.m_Flies[0].bActive);
}

// 128 units a second: half a second reaches the next cell (64 units), and
// it arrives when the progress passes 64, where it is held.
TEST_F(PlantFlies, AFlyArrivesAfter64UnitsAndLeavesFromThere) {
    Grass(65, 64, Ground(64, 65));
    Grass(66, 64, Ground(64, 66));
    strMucha& fly = FlyAt(64, 64);
    fly.dwNext[0] = 65;
    fly.dwNext[1] = 64;
    fly.vAxis = math::Vec3(1, 0, 0);
    fly.fProgress = 0;
    const math::Vec3 start = fly.vAnchor;
    m_.m_fFrameTime = 0.25f;
    m_.MoveFly(0);
    EXPECT_EQ(fly.fProgress, 32.0f);
    EXPECT_EQ(fly.vDrawn, start + math::Vec3(32, 0, 0));
    m_.MoveFly(0);
    EXPECT_EQ(fly.dwCell[0], 64u) << "64 is not past 64";
    EXPECT_EQ(fly.vDrawn, start + math::Vec3(64, 0, 0));
    m_.m_fFrameTime = 0.01f;
    m_.MoveFly(0);
    EXPECT_EQ(fly.dwCell[0], 65u);
    EXPECT_EQ(fly.vAnchor, start + math::Vec3(64, 0, 0));
    EXPECT_EQ(fly.vAnchor.y, start.y) << "it keeps the height of its spawn";
    EXPECT_TRUE(fly.bActive);
    EXPECT_EQ(fly.dwNext[0], 66u) << "the only grass neighbour but the one it came from";
}

// A fly that strays farther than 2048 from the camera is spawned again
// around the window origin, on a grass cell at 256 to 2303 units.
TEST_F(PlantFlies, AFlyFarFromTheCameraOrWithoutANeighbourSpawnsAgainNearTheWindow) {
    for (uint32_t r = 0; r < 128; ++r)
        for (uint32_t c = 0; c < 128; ++c)
            Grass(c, r, Ground(r, c));
    strMucha& fly = FlyAt(10, 10); // about 5000 from the camera at the origin
    fly.dwNext[0] = 11;
    fly.dwNext[1] = 10;
    fly.vAxis = math::Vec3(1, 0, 0);
    m_.m_fFrameTime = 0.01f;
    m_.MoveFly(0);
    EXPECT_TRUE(fly.bActive);
    const float d = math::Vec3Length(math::Vec3(fly.vDrawn.x, 0, fly.vDrawn.z));
    EXPECT_GE(d, 256.0f - 64.0f);
    EXPECT_LT(d, 2304.0f + 64.0f);
    EXPECT_EQ(fly.vDrawn.y, 40.0f);

    // Inactive flies spawn at the next update; the grid is all grass, so
    // every one lands.
    for (strMucha& f : m_.m_Flies)
        f.bActive = 0;
    EyeRestore eye;
    g_Camera.SetPosition({0, 0, 0});
    m_.UpdateFlies();
    int active = 0;
    for (const strMucha& f : m_.m_Flies)
        active += f.bActive;
    EXPECT_EQ(active, EPlantMgr::NUM_FLIES);
    EXPECT_EQ(m_.m_dwFlyCounts[0] + m_.m_dwFlyCounts[1], uint32_t(EPlantMgr::NUM_FLIES));
}

// Six white vertices around the drawn point, from the camera's right axis
// and world up, each kind into its own buffer.
TEST_F(PlantFlies, EachFlyIsACameraFacingQuadInItsKindsBuffer) {
    for (strMucha& f : m_.m_Flies)
        f.bActive = 0;
    strMucha& fly = m_.m_Flies[3];
    fly.bActive = 1;
    fly.dwKind = 1;
    fly.fSize = 1.2f;
    fly.vDrawn = math::Vec3(10, 20, 30);
    m_.FillFlyBuffers();
    EXPECT_EQ(m_.m_dwFlyCounts[0], 0u);
    ASSERT_EQ(m_.m_dwFlyCounts[1], 1u);
    const math::Vec3 side = g_Camera.Orientation().right * 1.2f, up(0, 1.2f, 0), P = fly.vDrawn;
    const math::Vec3 corners[6] = {P + up - side, P + side + up, P + side - up,
                                   P + side - up, P - side - up, P + up - side};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    const FlyVertex* out = flyBuffers_[1]->As<FlyVertex>();
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(math::Vec3(out[v].x, out[v].y, out[v].z), corners[v]) << v;
        EXPECT_EQ(out[v].color, 0xFFFFFFFFu);
        EXPECT_EQ(out[v].u, uv[v][0]);
        EXPECT_EQ(out[v].v, uv[v][1]);
    }
}

} // namespace
