// The laser beams: the slot table (the 257th beam, ignored slots, the lowest
// free slot again), the speck scatter (short beams, the 4095 limit, where
// specks fall, their saturated colour), the quads checked against GLM, and
// on a real device the added colour over a known background, the depth
// buffer left alone, the states given back and a missing texture.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/weapons/LaserMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Orientation.h"
#include "platform/os/Os.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "tests/render/GlmView.h"
#include "tests/support/ConsoleLines.h"
#include "tests/world/WorldFixture.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace {

namespace fs = std::filesystem;
using math::Vec3;

glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}

void ExpectNear(const Vec3& got, const glm::vec3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A 4 x 4 uncompressed TGA of one colour and alpha.
std::string FlatTga(uint32_t rgb, uint8_t alpha) {
    // The 18-byte header starts all zero; byte 2 = 2 is the uncompressed true-colour type, bytes
    // 12 and 14 are the low bytes of width and height (4 and 4), byte 16 is 32 bits a pixel, and
    // descriptor 0x28 is 8 alpha bits plus the top-left origin flag.
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = 4, s[14] = 4;
    s[16] = 32;
    s[17] = 0x28;
    // Sixteen pixels fill the 4 x 4 image, each stored blue, green, red, alpha, so 0xC86432 is
    // written as the bytes 0x32, 0x64, 0xC8 and then the alpha.
    for (int i = 0; i < 16; ++i) {
        s += char(rgb & 0xFF);
        s += char(rgb >> 8 & 0xFF);
        s += char(rgb >> 16 & 0xFF);
        s += char(alpha);
    }
    return s;
}

// Each test starts from a fresh world, a fixed game seed and an opened manager. TearDown releases
// the manager before the renderer's textures and clears g_Engine.m_bQuit so that no quit request
// carries into the next test.
class LaserTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        os::Srand(7);
        lasers_.Init();
    }
    void TearDown() override {
        lasers_.Release();
        g_Renderer.ReleaseTextures();
        g_Engine.m_bQuit = 0;
        WorldTest::TearDown();
    }
    LaserMgr lasers_;
};

// ---- The slot table ---------------------------------------------------------------------

TEST_F(LaserTest, SlotsAreTakenFromTheLowestAndThe257thBeamGets256) {
    // Filling every slot in order shows that each new beam takes the next index and records that
    // index in its own slot.
    for (uint32_t i = 0; i < LaserMgr::MAX_BEAMS; ++i) {
        ASSERT_EQ(lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0xFF0000, 0), i);
        EXPECT_EQ(lasers_.m_Beams[i].dwIndex, i);
    }
    // With all slots taken, the return value is MAX_BEAMS itself, one past the last valid slot,
    // and no beam is stored.
    EXPECT_EQ(lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0xFF0000, 0), LaserMgr::MAX_BEAMS);
    lasers_.RemoveBeam(200);
    lasers_.RemoveBeam(17);
    // Slot 200 was freed first and slot 17 last, yet 17 comes back. The search takes the lowest
    // free slot, not the one most recently freed.
    EXPECT_EQ(lasers_.AddBeam({1, 2, 3}, {4, 5, 6}, 0x00FF00, 9), 17u) << "the lowest free slot";
    EXPECT_EQ(lasers_.m_Beams[17].dwColor, 0x00FF00u);
    EXPECT_EQ(lasers_.m_Beams[17].bFlag, 9);
    EXPECT_EQ(lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0, 0), 200u);
    lasers_.ClearBeams();
    EXPECT_EQ(lasers_.NumActiveBeams(), 0u);
    // ClearBeams frees every slot, so the search starts again from slot 0.
    EXPECT_EQ(lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0, 0), 0u);
}

TEST_F(LaserTest, MovesAndRemovesOfSlotsFrom256OnAreIgnored) {
    const uint32_t slot = lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0xFF0000, 0);
    // Indices at or past MAX_BEAMS, up to the largest uint32, must leave the table as it was: the
    // beam stays active and unmoved.
    for (uint32_t bad : {LaserMgr::MAX_BEAMS, LaserMgr::MAX_BEAMS + 1, 0xFFFFFFFFu}) {
        lasers_.MoveBeam(bad, {5, 5, 5}, {6, 6, 6});
        lasers_.RemoveBeam(bad);
    }
    EXPECT_TRUE(lasers_.m_Beams[slot].bActive);
    ExpectNear(lasers_.m_Beams[slot].vEnd, {0, 0, 10});
    lasers_.MoveBeam(slot, {0, 0, 0}, {10, 0, 0});
    ExpectNear(lasers_.m_Beams[slot].vEnd, {10, 0, 0});
    SCOPED_TRACE("the side axis follows the move");
    // A beam along +X gives cross((0,1,0), (1,0,0)) = (0,0,-1), so the side axis is recomputed
    // from the new direction and not kept from the old +Z beam.
    ExpectNear(lasers_.m_Beams[slot].vSide, {0, 0, -1});
}

TEST_F(LaserTest, WorldCloseFreesEverySlot) {
    lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0xFF0000, 0);
    // Release followed by Init leaves no beam from before, as happens when a world closes and
    // another opens.
    lasers_.Release();
    EXPECT_EQ(lasers_.NumActiveBeams(), 0u);
    lasers_.Init();
    EXPECT_EQ(lasers_.NumActiveBeams(), 0u);
}

// ---- The side axis and the quads against GLM ------------------------------------------------

struct AxisCase {
    const char* name;
    Vec3 start, end;
};

// None of the cases runs parallel to world up, where the cross product with up would be zero and
// could not be normalized.
class LaserAxis : public LaserTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(LaserAxis, TwoQuadsCrossAlongTheBeamUprightAndAlongTheSideAxis) {
    const AxisCase& c = GetParam();
    lasers_.AddBeam(c.start, c.end, 0x3060C0, 0);
    const glm::vec3 s = G(c.start), e = G(c.end), dir = glm::normalize(e - s);
    // The right axis of a left-handed look along the beam with world up.
    const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0, 1, 0), dir));
    ExpectNear(lasers_.m_Beams[0].vSide, side);

    LaserMgr::Vertex v[LaserMgr::BEAM_VERTICES];
    // FillBeams returns the number of beams it wrote, and each beam takes BEAM_VERTICES vertices.
    ASSERT_EQ(lasers_.FillBeams(v), 1u);
    // Each quad is 0.8 wide, 0.4 each way. The first is upright, and the second lies along the
    // side axis. Each quad is two triangles, (s+, e+, e-) and (e-, s-, s+). u runs 0 at the start
    // to 1 at the end, and v runs 0 on the plus edge to 1 on the minus edge.
    const glm::vec3 up(0, 0.4f, 0), across = side * 0.4f;
    const glm::vec3 want[12] = {s + up,     e + up,     e - up,     e - up,     s - up,     s + up,
                                s + across, e + across, e - across, e - across, s - across, s + across};
    const float u[6] = {0, 1, 1, 1, 0, 0}, t[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(v[i].p, want[i]);
        EXPECT_EQ(v[i].u, u[i % 6]);
        EXPECT_EQ(v[i].v, t[i % 6]);
        // The low 24 bits are the beam's colour and the top byte is its flickered alpha, shared by
        // all 12 vertices.
        EXPECT_EQ(v[i].color & 0xFFFFFF, 0x3060C0u);
        EXPECT_EQ(v[i].color, v[0].color) << "one flicker a beam";
    }
    // Both quads are flat strips of width 0.8 around the beam: the normals
    // of their triangles are perpendicular to it.
    for (int q = 0; q < 2; ++q) {
        const glm::vec3 a = G(v[q * 6].p), b = G(v[q * 6 + 1].p), d = G(v[q * 6 + 2].p);
        // For the upright quad, a = s+up, b = e+up and d = e-up. Both edges lie in a plane that
        // holds the beam, so the normal's dot with the direction is zero.
        EXPECT_NEAR(glm::dot(glm::normalize(glm::cross(b - a, d - a)), dir), 0.0f, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, LaserAxis,
                         ::testing::Values(AxisCase{"AlongX", {0, 0, 0}, {50, 0, 0}},
                                           AxisCase{"AlongZ", {1, 2, 3}, {1, 2, 90}},
                                           AxisCase{"Diagonal", {-5, 10, 4}, {30, -20, 60}},
                                           AxisCase{"SteepDown", {0, 100, 0}, {3, 0, 4}}),
                         [](const ::testing::TestParamInfo<AxisCase>& info) { return info.param.name; });

TEST_F(LaserTest, EachFrameTheBeamsAlphaFlickersBetween64And126) {
    lasers_.AddBeam({0, 0, 0}, {0, 0, 10}, 0xFFFFFF, 0);
    uint32_t low = 255, high = 0;
    LaserMgr::Vertex v[LaserMgr::BEAM_VERTICES];
    // Two thousand frames are enough for the seeded flicker to reach both ends of its range. The
    // alpha is the top byte of the colour.
    for (int frame = 0; frame < 2000; ++frame) {
        lasers_.FillBeams(v);
        low = std::min(low, v[0].color >> 24);
        high = std::max(high, v[0].color >> 24);
    }
    EXPECT_EQ(low, 64u);
    EXPECT_EQ(high, 126u);
}

TEST_F(LaserTest, SpecksAreSquaresFacingTheCamera) {
    lasers_.AddBeam({0, 0, 0}, {0, 0, 120}, 0x102030, 0);
    lasers_.ScatterSpecks();
    ASSERT_GT(lasers_.m_dwNumSpecks, 0u);
    // A camera looking somewhere oblique: its axes from GLM's left-handed look.
    const glm::vec3 eye(40, 25, -30), at(0, 0, 60);
    const glm::mat4 view = glm::lookAtLH(eye, at, glm::vec3(0, 1, 0));
    // GLM matrices are indexed column first, so view[0..2][0] is the view's first row (the
    // camera's right) and view[0..2][1] its second row (its up).
    const glm::vec3 right(view[0][0], view[1][0], view[2][0]), up(view[0][1], view[1][1], view[2][1]);
    const glm::vec3 forward = glm::normalize(at - eye);
    std::vector<LaserMgr::Vertex> v(lasers_.m_dwNumSpecks * LaserMgr::SPECK_VERTICES);
    lasers_.FillSpecks(v.data(), {right.x, right.y, right.z}, {up.x, up.y, up.z});
    for (uint32_t i = 0; i < lasers_.m_dwNumSpecks; ++i) {
        SCOPED_TRACE(i);
        // Each speck takes six vertices, two triangles sharing the diagonal a-c. q[5] repeats a
        // and q[3] repeats c.
        const LaserMgr::Vertex* q = &v[i * 6];
        const glm::vec3 centre = G(lasers_.m_vSpecks[i]);
        const glm::vec3 a = G(q[0].p), b = G(q[1].p), c = G(q[2].p), d = G(q[4].p);
        ExpectNear(q[5].p, a);
        ExpectNear(q[3].p, c);
        // h is half the side length, which must lie in [0.2, 0.8). The square must lie in the
        // camera plane, with b-a along right and a-d along up, and its diagonal's midpoint must
        // sit on the speck's centre.
        const float h = glm::length(b - a) * 0.5f;
        EXPECT_GE(h, 0.2f - 1e-5f);
        EXPECT_LT(h, 0.8f);
        EXPECT_NEAR(glm::length(a - d), 2.0f * h, 1e-4f) << "square";
        EXPECT_NEAR(glm::dot(b - a, forward), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(a - d, forward), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(glm::normalize(b - a), right), 1.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(glm::normalize(a - d), up), 1.0f, 1e-4f);
        const glm::vec3 mid = (a + c) * 0.5f;
        EXPECT_NEAR(glm::length(mid - centre), 0.0f, 1e-4f);
        const uint32_t alpha = q[0].color >> 24;
        EXPECT_GE(alpha, 64u);
        EXPECT_LE(alpha, 126u);
        EXPECT_EQ(q[0].color & 0xFFFFFF, LaserMgr::SpeckColor(0x102030));
    }
}

// ---- The flicker's numbers --------------------------------------------------------------

// Its own generator is the game's kind: from seed 1 the classic linear
// congruential sequence (the C library's of old, as published), so the
// flicker and the specks keep the spread the game's numbers gave them.
TEST(LaserFlickerRandom, FromItsSeedItGivesTheClassicSequenceAndScalesItAsTheGame) {
    LaserMgr::FlickerRandom r;
    ASSERT_EQ(LaserMgr::FlickerRandom::SEED, 1u);
    // The generator must reproduce exactly these first ten values from seed 1.
    for (int want : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
        EXPECT_EQ(r.Next(), want);
    LaserMgr::FlickerRandom a, b;
    // A zero range returns 0 without drawing, because a's next Float(6) still uses the first
    // value, 41. Float scales Next()/32768 by the range, sign included.
    EXPECT_EQ(a.Float(0.0f), 0.0f) << "no range, nothing drawn";
    EXPECT_FLOAT_EQ(a.Float(6.0f), 41.0f / 32768.0f * 6.0f);
    EXPECT_FLOAT_EQ(a.Float(-2.0f), 18467.0f / 32768.0f * -2.0f);
    b.Next();
    b.Next();
    // a drew twice (for 6 and -2) and b drew twice, so their next values agree only if Float(0)
    // drew nothing.
    EXPECT_EQ(a.Next(), b.Next());
}

// ---- The specks --------------------------------------------------------------------------

struct SpeckCountCase {
    float length;
    uint32_t specks;
};

class LaserSpeckCount : public LaserTest, public ::testing::WithParamInterface<SpeckCountCase> {};

// One speck is placed for each multiple of 6, from 6 up, that is strictly below the length. For
// example, 6.0 has none, 12.0 only 6, 12.5 has 6 and 12, and 600 has 6 through 594, which is 99. A
// zero length gives none.
TEST_P(LaserSpeckCount, OnePerSixUnitsBelowTheLength) {
    lasers_.AddBeam({10, 0, 0}, {10, 0, GetParam().length}, 0xFF0000, 0);
    lasers_.ScatterSpecks();
    EXPECT_EQ(lasers_.m_dwNumSpecks, GetParam().specks);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LaserSpeckCount,
                         ::testing::Values(SpeckCountCase{0.0f, 0}, SpeckCountCase{5.9f, 0},
                                           SpeckCountCase{6.0f, 0}, SpeckCountCase{6.01f, 1},
                                           SpeckCountCase{12.0f, 1}, SpeckCountCase{12.5f, 2},
                                           SpeckCountCase{600.0f, 99}));

TEST_F(LaserTest, EachSpeckLiesInItsStepAndWithinHalfAUnitOfTheBeam) {
    const Vec3 start{5, 7, -3};
    const glm::vec3 dir = glm::normalize(glm::vec3(2, -1, 3));
    const float length = 300.0f;
    const Vec3 end = start + Vec3{dir.x, dir.y, dir.z} * length;
    lasers_.AddBeam(start, end, 0x204080, 0);
    lasers_.ScatterSpecks();
    // Length 300 gives the multiples 6 through 294, which is 49 specks.
    ASSERT_EQ(lasers_.m_dwNumSpecks, 49u);
    for (uint32_t i = 0; i < lasers_.m_dwNumSpecks; ++i) {
        SCOPED_TRACE(i);
        const glm::vec3 off = G(lasers_.m_vSpecks[i]) - G(start);
        // Each axis moves it by at most 0.5, so along the beam by at most
        // 0.5 times the sum of the direction's magnitudes.
        const float slack = 0.5f * (std::fabs(dir.x) + std::fabs(dir.y) + std::fabs(dir.z)) + 1e-3f;
        const float t = glm::dot(off, dir);
        const float step = 6.0f * float(i + 1);
        EXPECT_GE(t, step - slack);
        // Speck i falls in its own 6-unit step, starting at 6(i+1).
        EXPECT_LE(t, step + 6.0f + slack);
        const glm::vec3 across = off - dir * t;
        // The part of the offset across the beam can be no longer than the whole jitter, whose
        // longest case is the cube corner, sqrt(3 x 0.25).
        EXPECT_LE(glm::length(across), std::sqrt(0.75f) + 1e-3f);
        EXPECT_EQ(lasers_.m_dwSpeckColors[i], LaserMgr::SpeckColor(0x204080));
    }
}

TEST_F(LaserTest, ScatteringStopsAt4095Specks) {
    for (uint32_t i = 0; i < LaserMgr::MAX_BEAMS; ++i)
        lasers_.AddBeam({float(i), 0, 0}, {float(i), 0, 1000}, 0x808080, 0);
    lasers_.ScatterSpecks();
    // 256 beams of 1000 would give 166 specks each, 42496 in all, so the scatter stops at 4095.
    EXPECT_EQ(lasers_.m_dwNumSpecks, 4095u);
    // The next frame starts over.
    for (uint32_t i = 1; i < LaserMgr::MAX_BEAMS; ++i)
        lasers_.RemoveBeam(i);
    lasers_.ScatterSpecks();
    // A lone beam of 1000 gives 166 specks (6 through 996). The count is rebuilt on every scatter,
    // not added to the last.
    EXPECT_EQ(lasers_.m_dwNumSpecks, 166u);
}

struct SpeckColourCase {
    uint32_t beam, speck;
};

class LaserSpeckColour : public ::testing::TestWithParam<SpeckColourCase> {};

TEST_P(LaserSpeckColour, IsTwoAndAHalfTimesEachChannelSaturatingAt255) {
    // Each channel is multiplied by 2.5, truncated and capped at 255. For example, 0x10, 0x20 and
    // 0x30 become 40, 80 and 120, which is 0x285078, and 0x01 becomes 2.
    EXPECT_EQ(LaserMgr::SpeckColor(GetParam().beam), GetParam().speck) << std::hex << GetParam().beam;
}

INSTANTIATE_TEST_SUITE_P(Colours, LaserSpeckColour,
                         ::testing::Values(SpeckColourCase{0x000000, 0x000000},
                                           SpeckColourCase{0x102030, 0x285078},
                                           SpeckColourCase{0x666666, 0xFFFFFF}, // 102 x 2.5 = 255
                                           SpeckColourCase{0x676767, 0xFFFFFF}, // 257: kept at 255, not 1
                                           SpeckColourCase{0xFF0000, 0xFF0000},
                                           SpeckColourCase{0x80FF01, 0xFFFF02},
                                           SpeckColourCase{0xAB123456, 0x2D82D7})); // alpha byte ignored

TEST_F(LaserTest, WithoutADeviceThereAreNoBuffersAndNothingIsFilledOrDrawn) {
    // Without a device, the manager creates no buffers. Update counts nothing even with a beam in
    // the table, and Render must return without drawing.
    ASSERT_EQ(g_pD3DInterface, nullptr);
    EXPECT_FALSE(lasers_.m_pBeamVB);
    EXPECT_FALSE(lasers_.m_pSpeckVB);
    lasers_.AddBeam({0, 0, 0}, {0, 0, 100}, 0xFF0000, 0);
    lasers_.Update();
    EXPECT_EQ(lasers_.m_dwNumBeams, 0u);
    EXPECT_EQ(lasers_.m_dwNumSpecks, 0u);
    lasers_.Render();
}

// ---- On the device -----------------------------------------------------------------------

constexpr uint32_t kBeamTexel = 0xC86432; // 200, 100, 50

// SetUp calls WorldTest::SetUp rather than LaserTest::SetUp, so the manager is opened only inside
// Textures, after the device is set. The camera sits at the origin looking along +Z, so the test
// points with z > 0 are in front of it.
class LaserOnDevice : public LaserTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        os::Srand(7);
        Textures(kBeamTexel, 0x000000);
        g_Camera.SetPosition({0, 0, 0});
        orientation o;
        o.SetDirection(Vec3{0, 0, 1});
        g_Camera.SetOrientation(o);
    }
    void TearDown() override {
        lasers_.Release();
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_pD3DInterface = nullptr;
        g_Engine.m_bQuit = 0;
        WorldTest::TearDown();
    }
    // The beam and speck textures, flat and opaque; the manager opened again.
    void Textures(uint32_t beam, uint32_t speck) {
        // The manager is closed before the renderer drops its textures and paths. It is opened
        // last, so it loads the files just written.
        lasers_.Release();
        fs::create_directories(dir_ / "textures");
        std::ofstream(dir_ / "textures" / LaserMgr::BEAM_TEXTURE, std::ios::binary) << FlatTga(beam, 255);
        std::ofstream(dir_ / "textures" / LaserMgr::SPECK_TEXTURE, std::ios::binary) << FlatTga(speck, 255);
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_Renderer.Init();
        lasers_.Init();
    }
    EffectDevice d_;
};

class LaserDrawTest : public SeenThroughGlm<LaserOnDevice> {
  protected:
    // The colour the source-colour-times-itself blend adds: the texel times
    // the vertex colour, squared, onto what is there.
    static uint32_t Added(uint32_t texel, uint32_t diffuse, uint32_t under) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // s is the texel times the vertex colour for one channel, rounded. Its square over 255
            // is added to the colour beneath and capped at 255. For example, texel 200 and colour
            // 128 give s = 100, and 10127 / 255 gives 39 added.
            const uint32_t s = ((texel >> shift & 0xFF) * (diffuse >> shift & 0xFF) + 127) / 255;
            out |= std::min(255u, (s * s + 127) / 255 + (under >> shift & 0xFF)) << shift;
        }
        return out;
    }
    // Update fills the buffers before the target is cleared to the given depth. A depth of 0 puts
    // a surface in front of anything drawn.
    void Frame(float depth = 1.0f) {
        lasers_.Update();
        Clear(depth);
        lasers_.Render();
    }
};

TEST_F(LaserDrawTest, ABeamAddsItsTexelTimesColourSquaredAlongItsProjection) {
    ASSERT_TRUE(lasers_.m_pBeamVB);
    ASSERT_TRUE(lasers_.m_pSpeckVB);
    const uint32_t colour = 0x80C040;
    lasers_.AddBeam({-3, 0, 2}, {3, 0, 2}, colour, 0);
    Frame();
    EXPECT_EQ(lasers_.m_dwNumBeams, 1u);
    // Length 6 has no multiple of 6 strictly below it.
    EXPECT_EQ(lasers_.m_dwNumSpecks, 0u) << "a beam of 6 has none";
    const uint32_t want = Added(kBeamTexel, colour, kBackground);
    // These points lie within 0.4 of the beam on the upright quad. The side quad lies in the plane
    // y = 0, edge-on to the camera, so it adds nothing here.
    for (const Vec3& on : {Vec3{0, 0.2f, 2}, Vec3{-1.5f, -0.2f, 2}, Vec3{1.5f, 0.3f, 2}}) {
        SCOPED_TRACE(on.x);
        ExpectNearColour(PixelAt(on), want, 4);
    }
    EXPECT_EQ(PixelAt({0, 0.9f, 2}), kBackground) << "above the strip";
    EXPECT_EQ(PixelAt({0, -0.9f, 2}), kBackground) << "below the strip";
}

TEST_F(LaserDrawTest, BeamsTestDepthButWriteNone) {
    const uint32_t near = 0x406080, far = 0x603010;
    lasers_.AddBeam({-3, 0, 2}, {3, 0, 2}, near, 0);
    lasers_.AddBeam({-6, 0, 4}, {6, 0, 4}, far, 0);
    Frame();
    // Had the near beam written its depth, the far one drawn after it would
    // not show through.
    const Vec3 probe{0.5f, 0.05f, 2};
    ExpectNearColour(PixelAt(probe), Added(kBeamTexel, far, Added(kBeamTexel, near, kBackground)), 5);
    // After a clear to depth 0, the beams fail the depth test, so the probe keeps the background.
    Frame(0.0f);
    EXPECT_EQ(PixelAt(probe), kBackground) << "behind what is drawn nothing shows";
}

TEST_F(LaserDrawTest, SpecksBrightenTheirSquaresAndBeamsMoveWithTheirOwner) {
    // With a black beam texture, only the specks change pixels.
    Textures(0x000000, 0xFFFFFF); // beams add nothing, specks their colour
    const uint32_t colour = 0x402010;
    // Three beams of 12, one speck each, 6..12 along: on the picture.
    for (float y : {-2.0f, -1.0f, 0.0f}) {
        const uint32_t slot = lasers_.AddBeam({-30, -30, 3}, {-29, -30, 3}, colour, 0);
        // The beams are made far off the picture and then moved, so specks on the picture show
        // that the scatter uses each beam's moved ends.
        lasers_.MoveBeam(slot, {-9, y, 3}, {3, y, 3});
    }
    Frame();
    ASSERT_EQ(lasers_.m_dwNumSpecks, 3u);
    // Overlapping squares can only add more, so each channel is checked as a lower bound, with 3
    // levels of slack.
    const uint32_t least = Added(0xFFFFFF, LaserMgr::SpeckColor(colour), kBackground);
    int seen = 0;
    for (uint32_t i = 0; i < lasers_.m_dwNumSpecks; ++i) {
        const Vec3 p = lasers_.m_vSpecks[i];
        // Specks fall between x = -3 and 3, plus jitter, so some may lie past the edges of the
        // picture and are skipped.
        if (std::fabs(p.x) > 2.5f || std::fabs(p.y) > 2.5f) continue; // off the picture
        ++seen;
        const uint32_t got = PixelAt(p);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_GE(int(got >> shift & 0xFF), int(least >> shift & 0xFF) - 3) << std::hex << got;
    }
    EXPECT_GE(seen, 2);
    EXPECT_EQ(PixelAt({0, 2.5f, 3}), kBackground) << "away from the specks";
}

// The frame's flicker and specks run only where a device draws; they take
// none of the game's numbers, so the sequence the characters pick by goes on
// from where it was as if nothing had been drawn.
TEST_F(LaserDrawTest, DrawingBeamsAndSpecksLeavesTheGamesSequenceWhereItWas) {
    std::vector<int> untouched(16);
    os::Srand(2024);
    // The values the game's sequence gives from seed 2024 with nothing drawn, for comparison after
    // three frames.
    for (int& n : untouched)
        n = os::Rand();
    os::Srand(2024);
    for (uint32_t i = 0; i < 40; ++i)
        lasers_.AddBeam({-9, float(i) * 0.1f, 3}, {300, float(i) * 0.1f, 40}, 0x402010, 0);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    ASSERT_EQ(lasers_.m_dwNumBeams, 40u);
    ASSERT_GT(lasers_.m_dwNumSpecks, 1000u);
    std::vector<int> after(16);
    for (int& n : after)
        n = os::Rand();
    EXPECT_EQ(after, untouched);
}

TEST_F(LaserDrawTest, TheStatesItChangesAreGivenBack) {
    gfx::Device* d = d_.dev;
    // These states are set to values other than the ones the lasers draw with, so any state left
    // changed would read back differently.
    const std::pair<gfx::RenderState, uint32_t> before[] = {
        {gfx::RenderState::AlphaBlendEnable, 0},
        {gfx::RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha)},
        {gfx::RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha)},
        {gfx::RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Subtract)},
        {gfx::RenderState::AlphaTestEnable, 1},
        {gfx::RenderState::ZEnable, 0},
        {gfx::RenderState::ZWriteEnable, 1},
    };
    for (const auto& [state, value] : before)
        d->SetRenderState(state, value);
    g_RenderStateCache.SetCullMode(false);
    lasers_.AddBeam({-3, 0, 2}, {3, 0, 2}, 0xFFFFFF, 0);
    Frame();
    EXPECT_NE(PixelAt({0, 0.2f, 2}), kBackground) << "drawn";
    for (const auto& [state, value] : before) {
        uint32_t now = 0;
        d->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << int(state);
    }
    // Culling is the exception: whatever the cache held before, drawing leaves counter-clockwise
    // culling on, through both the cache and the device.
    EXPECT_TRUE(g_RenderStateCache.m_bCullOn) << "counter-clockwise culling after";
    uint32_t cull = 0;
    d->GetRenderState(gfx::RenderState::CullMode, &cull);
    EXPECT_EQ(cull, gfx::StateValue(gfx::Cull::Ccw));
}

TEST_F(LaserDrawTest, AMissingTextureIsNamedAndTheBeamDrawsInItsVertexColour) {
    // The manager is closed, and the beam texture file is removed before the renderer reloads, so
    // the next Init cannot find it.
    lasers_.Release();
    fs::remove(dir_ / "textures" / LaserMgr::BEAM_TEXTURE);
    g_Renderer.ReleaseTextures();
    g_Renderer.ReleaseTexturePaths();
    g_Renderer.Init();
    const char* mark = "--- laser missing texture ---";
    // The mark bounds the console search, so an older message of the same text cannot satisfy the
    // check.
    g_Console.Print(mark);
    lasers_.Init();
    EXPECT_TRUE(support::PrintedSomewhereSince(mark, "spr_laser_bialy.tga does not exist!"));
    // A texture id of 0 means no texture, yet the buffers are still created and the beam still
    // draws.
    EXPECT_EQ(lasers_.m_dwBeamTexture, 0u);
    ASSERT_TRUE(lasers_.m_pBeamVB);
    const uint32_t colour = 0x60A020;
    lasers_.AddBeam({-3, 0, 2}, {3, 0, 2}, colour, 0);
    Frame();
    // Texture x diffuse with an empty stage is the vertex colour, not the
    // texture the last draw left there.
    ExpectNearColour(PixelAt({0, 0.2f, 2}), Added(0xFFFFFF, colour, kBackground), 4);
}

} // namespace
