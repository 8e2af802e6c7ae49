// The drawing step of the effect manager: colour and opacity over life, the
// atlas frames, the spark ribbons, the sprite batches and the distortion
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "platform/gfx/Draw.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "tests/EffectDevice.h"
#include "tests/TestDir.h"
#include "tests/render/GlmView.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace fs = std::filesystem;

namespace {

// ---- Pure functions (no device) ----------------------------------------------------------

// Opacity keys and the fraction of the life left at that age.
struct AgedKeys {
    // Opacity keys with their count set; the times are written alongside but carry no count of
    // their own.
    FxInstanceCold keys;
    // The manager takes the fraction of the life still left, not the age, so an age of 0.25 is
    // stored here as 0.75.
    float lifeFraction;
};
// Fills the keys from index 0 in the order given and sets dwAlphaCount from the number of
// opacities alone; the cases below give at most three keys, and an empty list leaves the count at
// 0.
AgedKeys AlphaKeys(std::initializer_list<float> alphas, std::initializer_list<float> times, float age) {
    // Value-initialised, so every key and time not written stays zero.
    AgedKeys fx{};
    int i = 0;
    for (float a : alphas)
        fx.keys.fAlphas[i++] = a;
    fx.keys.dwAlphaCount = uint32_t(i);
    i = 0;
    for (float t : times)
        fx.keys.fAlphaTimes[i++] = t;
    // Converts the age to the life left: age 0.9 gives 0.1.
    fx.lifeFraction = 1.0f - age;
    return fx;
}

TEST(FxColourOverLife, OpacityFollowsTheKeys) {
    struct Case {
        const char* what;
        AgedKeys fx;
        uint32_t alpha;
    };
    // With two keys the times are not read and the age is the fraction: 0 to 200 at age 0.5 gives
    // 100. With three, age 0.25 on times 0, 0.5, 1 is halfway to the second key, giving 50. On
    // times 0.5, 0.5, 1 the first span has no length, so the later key, 100, is taken. Past the
    // last time the last key holds. Values outside 0 to 255, even far past an int, land at 0 or
    // 255, and NaN lands at 0.
    const Case cases[] = {
        {"no key", AlphaKeys({}, {}, 0.5f), 0},
        {"one key", AlphaKeys({200}, {0.9f}, 0.5f), 200},
        {"two keys ignore their times", AlphaKeys({0, 200}, {0.9f, 1.0f}, 0.5f), 100},
        {"between the first keys", AlphaKeys({0, 100, 200}, {0, 0.5f, 1}, 0.25f), 50},
        {"between the last keys", AlphaKeys({0, 100, 200}, {0, 0.5f, 1}, 0.75f), 150},
        {"on a key time", AlphaKeys({0, 100, 200}, {0, 0.5f, 1}, 0.5f), 100},
        {"equal key times take the later key", AlphaKeys({10, 100, 200}, {0.5f, 0.5f, 1}, 0.25f), 100},
        {"past the last key time", AlphaKeys({0, 100, 200}, {0, 0.2f, 0.4f}, 0.9f), 200},
        {"above 255 stays in its byte", AlphaKeys({300}, {0}, 0.0f), 255},
        {"below 0 stays in its byte", AlphaKeys({-20}, {0}, 0.0f), 0},
        {"far beyond an int", AlphaKeys({1e30f}, {0}, 0.0f), 255},
        {"far below an int", AlphaKeys({-1e30f}, {0}, 0.0f), 0},
        {"not a number", AlphaKeys({std::nanf("")}, {0}, 0.0f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CurrentAlpha returns the opacity already in the top byte, so the expected byte is
        // shifted by 24.
        EXPECT_EQ(FxMgr::CurrentAlpha(c.fx.keys, c.fx.lifeFraction), c.alpha << 24);
    }
}

TEST(FxColourOverLife, ColourFollowsTheKeysPacked) {
    FxInstanceCold fx;
    fx.vColors[0] = {255, 0, 0};
    fx.vColors[1] = {0, 0, 255};
    fx.vColors[2] = {0, 255, 0};
    fx.fColorTimes[0] = 0.0f;
    fx.fColorTimes[1] = 0.5f;
    fx.fColorTimes[2] = 1.0f;
    // The colour keys are packed once, with all three set; each case then changes only the count,
    // so the packed keys must still serve a smaller count.
    FxMgr::PackColorKeys(&fx);
    struct Case {
        uint32_t count;
        float age;
        uint32_t colour;
    };
    // Packed as red << 16 | green << 8 | blue with the top byte left zero. Two keys at age 0.5:
    // 255 x 0.5 = 127.5 truncates to 0x7F for red and blue, 0x7F007F. Three keys at age 0.75 are
    // halfway from blue to green, 0x007F7F; one key gives red at any age.
    const Case cases[] = {
        {1, 0.7f, 0xFF0000},  {2, 0.5f, 0x7F007F}, // two keys: halfway at half the life
        {3, 0.25f, 0x7F007F},                      // three keys: halfway to the second key
        {3, 0.75f, 0x007F7F}, {3, 1.0f, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " keys at age " << c.age);
        fx.dwColorCount = c.count;
        // The age is turned into the life left, as CurrentColor expects.
        EXPECT_EQ(FxMgr::CurrentColor(fx, 1.0f - c.age), c.colour);
    }
}

// The atlas is 8 cells across and 4 down, so a cell spans 0.125 in u and 0.25 in v, and frame n
// sits in column n & 7, row n >> 3.
TEST(FxAtlas, FramesOfTheEightByFourAtlas) {
    struct Case {
        const char* what;
        float start, dt;
        float uv[4];
        float after;
    };
    // Frames of 0.5 s: a cycle of 32 frames is 16 s.
    const Case cases[] = {
        {"first frame", 0.0f, 0.25f, {0, 0, 0.125f, 0.25f}, 0.25f},
        {"second row", 4.5f, 0.0f, {0.125f, 0.25f, 0.25f, 0.5f}, 4.5f},
        {"last frame", 15.5f, 0.25f, {0.875f, 0.75f, 1.0f, 1.0f}, 15.75f},
        {"the clock at the cycle's end is frame 0", 15.5f, 0.5f, {0, 0, 0.125f, 0.25f}, 16.0f},
        {"past the cycle wraps", 15.5f, 1.0f, {0.125f, 0, 0.25f, 0.25f}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FxInstance fx;
        // Zero clears every field, so only the animation fields set below differ between cases.
        fx.Zero();
        fx.bAnimatedTexture = 1;
        fx.fFrameTime = 0.5f;
        fx.fCycleTime = 16.0f;
        fx.fAnimTime = c.start;
        float uv[4];
        FxMgr::StepAtlas(&fx, c.dt, uv);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(uv[i], c.uv[i]) << i;
        EXPECT_FLOAT_EQ(fx.fAnimTime, c.after);
    }
    // Without bAnimatedTexture the whole texture, 0 to 1 on both axes, is given whatever the step.
    FxInstance still;
    still.Zero();
    float uv[4];
    FxMgr::StepAtlas(&still, 1.0f, uv);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
    EXPECT_EQ(uv[2], 1.0f);
    EXPECT_EQ(uv[3], 1.0f);
}

TEST(FxSparkRibbon, EighteenVerticesAndTheirColours) {
    struct Case {
        const char* what;
        uint32_t type;
        uint8_t blue, warm;
        // e is the colour of the vertices at P (each third vertex, from 0), c that of every other
        // vertex.
        uint32_t e, c; // at P, elsewhere
        float w;
    };
    // Half the life gone: t = min(1, 1.5 * 0.5) = 0.75.
    const Case cases[] = {
        {"blue spark", FX_SPARK, 1, 0, 0xFF786476u, 0xFF5A5B87u, 0.35f},
        {"orange spark", FX_SPARK, 0, 0, 0xFFA66448u, 0xFFAB5B36u, 0.35f},
        {"warm streak", FX_STREAK, 0, 1, 0x30785448u, 0x245A3F36u, 0.4f},
        {"grey streak", FX_STREAK, 0, 0, 0x30303030u, 0x24242424u, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FxInstance fx;
        fx.Zero();
        fx.dwType = c.type;
        fx.bBlueSpark = c.blue;
        fx.bWarmStreak = c.warm;
        fx.fLifeFraction = 0.5f;
        fx.vPosition = {10, 20, 30};
        // vHistory[1] is the tail's end: the first three triangles close on it.
        fx.vHistory[1] = {10, 20, 25};
        fx.vQuadUp = {0, 1, 0};
        fx.vQuadRight = {1, 0, 0};
        fx.vDirection = {0, 0, 1};
        FxSparkVertex v[FxMgr::SPARK_VERTICES];
        FxMgr::WriteSparkRibbon(fx, v);
        const float w = c.w, h = 0.45f;
        // The tip lies two units along vDirection: (10, 20, 30) + 2 x (0, 0, 1) = (10, 20, 32).
        const math::Vec3 p = fx.vPosition, tail = {10, 20, 25}, tip = {10, 20, 32};
        // Eighteen vertices, six triangles, each starting at P: one corner at P + up, then P - up
        // + right and P - up - right, first scaled by w towards the tail, then by h towards the
        // tip.
        const math::Vec3 expected[18] = {
            p, {10, 20 + w, 30}, tail, p, {10 + w, 20 - w, 30}, tail, p, {10 - w, 20 - w, 30}, tail,
            p, {10, 20 + h, 30}, tip,  p, {10 + h, 20 - h, 30}, tip,  p, {10 - h, 20 - h, 30}, tip,
        };
        for (int i = 0; i < 18; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(v[i].p.x, expected[i].x, 1e-5f);
            EXPECT_NEAR(v[i].p.y, expected[i].y, 1e-5f);
            EXPECT_NEAR(v[i].p.z, expected[i].z, 1e-5f);
            EXPECT_EQ(v[i].color, i % 3 == 0 ? c.e : c.c);
        }
        // Aimed at a point, the tail ends there.
        fx.bAimAtPoint = 1;
        // Aimed at the origin, vertex 2 (the first tail end) and vertex 8 (the third) land there
        // instead of on vHistory[1].
        fx.vAimPoint = {0, 0, 0};
        FxMgr::WriteSparkRibbon(fx, v);
        EXPECT_EQ(v[2].p.x, 0.0f);
        EXPECT_EQ(v[8].p.z, 0.0f);
    }
}

// Awkward widths of vectors (no value exact in binary): every corner is the
// ribbon's sum to the bit, the scalar sum in the order the ribbon names it
// (p - u w + r w is (p - u w) + r w), which the drawn bytes are held to.
TEST(FxSparkRibbon, CornersAreTheirSumsToTheBit) {
    // A fixed seed, so each run draws the same 64 ribbons.
    std::mt19937 random(53);
    std::uniform_real_distribution<float> any(-1000.0f, 1000.0f), unit(-1.0f, 1.0f);
    auto vec = [&](std::uniform_real_distribution<float>& d) {
        return math::Vec3{d(random), d(random), d(random)};
    };
    for (int round = 0; round < 64; ++round) {
        SCOPED_TRACE(round);
        FxInstance fx;
        fx.Zero();
        // Odd rounds are sparks and even rounds streaks, which sets the tail width checked below.
        fx.dwType = round % 2 ? FX_SPARK : FX_STREAK;
        fx.fLifeFraction = 0.3f;
        fx.vPosition = vec(any);
        fx.vHistory[1] = vec(any);
        fx.vQuadUp = vec(unit);
        fx.vQuadRight = vec(unit);
        fx.vDirection = vec(unit);
        FxSparkVertex v[FxMgr::SPARK_VERTICES];
        FxMgr::WriteSparkRibbon(fx, v);
        const float w = round % 2 ? 0.35f : 0.4f, h = 0.45f;
        const math::Vec3 p = fx.vPosition, u = fx.vQuadUp, r = fx.vQuadRight;
        // Built as the ribbon builds it, direction times 2 added to P, so the bytes can match
        // exactly.
        const math::Vec3 tip = p + fx.vDirection * 2.0f;
        // Each corner is summed left to right as written; p + (r w - u w) rounds differently and
        // would fail the byte compare.
        const math::Vec3 corners[6] = {p + u * w, p - u * w + r * w, p - u * w - r * w,
                                       p + u * h, p - u * h + r * h, p - u * h - r * h};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const math::Vec3 expected[3] = {p, corners[i], i < 3 ? fx.vHistory[1] : tip};
            for (int k = 0; k < 3; ++k) {
                // memcmp compares the float bits, so even a difference in the last bit, which
                // EXPECT_NEAR would allow, fails here.
                EXPECT_EQ(std::memcmp(&v[i * 3 + k].p, &expected[k], sizeof(math::Vec3)), 0)
                    << k << ": " << v[i * 3 + k].p.x << " " << v[i * 3 + k].p.y << " " << v[i * 3 + k].p.z;
                // Only agreement is checked: every P vertex shares vertex 0's colour and every
                // other vertex shares vertex 1's.
                EXPECT_EQ(v[i * 3 + k].color, k ? v[1].color : v[0].color);
            }
        }
    }
}

// ---- On the device -----------------------------------------------------------------------

class FxDrawTest : public ::testing::Test {
  protected:
    // The manager draws through the global device pointer, so it is set before anything else; the
    // start directory moves to a fresh folder with an empty afx subfolder, so LoadAll reads only
    // files a test writes.
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        saved_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_fxdraw_");
        fs::create_directories(dir_ / "afx");
        os::SetStartDirectory(dir_.string());
        // These global switches turn on adding, drawing and updating effects, which Update and the
        // builds check.
        AddFX = DrawFX = UpdateModels = true;
        // Every Update steps lives, spins and atlas clocks by 0.1 s.
        g_Engine.m_fFrameTime = 0.1f;
        // At the origin with the default orientation the camera's up is +y and its right +x, as
        // the facing case below relies on; sprites sit at positive z in front of it.
        g_Camera.SetPosition({0, 0, 0});
        g_Camera.SetOrientation(orientation{});
        savedFarZ_ = g_Camera.GetFarZ();
        // Some tests place effects as far as 1220 units away, so the far plane is widened and
        // restored on teardown.
        g_Camera.SetFarZ(4000.0f);
        g_FxMgr.Init();
        // Printed looks only at console lines after this mark, so errors from earlier tests are
        // not counted.
        g_Console.Print(kMark);
    }
    // The manager is destroyed and reloaded while the start directory is still the test folder;
    // the directory and far plane go back after.
    void TearDown() override {
        g_FxMgr.Destroy();
        g_FxMgr.LoadAll();
        g_Camera.SetFarZ(savedFarZ_);
        g_pD3DInterface = nullptr;
        os::SetStartDirectory(saved_);
        fs::remove_all(dir_);
    }

    // A live sprite that never ends, white and opaque, 2 x 4 units.
    static FxInstance& Sprite(int slot, const math::Vec3& at, uint32_t texture) {
        // Writes straight into the slot instead of spawning, so no file or texture is read.
        FxInstance& fx = *g_FxMgr.Instance(slot);
        FxInstanceCold& keys = g_FxMgr.Cold(fx);
        fx.Zero();
        keys.Zero();
        fx.bInUse = 1;
        fx.dwIndex = uint32_t(slot);
        fx.dwType = FX_SPRITE;
        fx.bVisibleEnabled = 1;
        // A life of -1 in both total and left is one that never ends.
        fx.fLifeTotal = fx.fLifeLeft = -1.0f;
        fx.vPosition = fx.vRenderPosition = at;
        // Half-axes are half the size: 1 across and 2 up in the quads below.
        fx.vSize = fx.vScale = {2, 4, 1};
        keys.fAlphas[0] = 255;
        keys.dwAlphaCount = 1;
        keys.vColors[0] = {255, 255, 255};
        keys.dwColorCount = 1;
        // Only the colour keys need packing; the opacity keys are read as they stand, so tests
        // that change fAlphas later do not pack again.
        FxMgr::PackColorKeys(&keys);
        fx.dwTextureId = texture;
        return fx;
    }
    // The update must come first: it sets the positions, distances, atlas clocks and visibility
    // that the build then writes.
    static void Frame() {
        g_FxMgr.Update();
        g_FxMgr.BuildSpriteBuffers();
    }
    // The vertices written into a buffer.
    static const FxSpriteVertex* Read(gfx::VertexBuffer* vb) {
        // Locks the whole buffer (offset and size 0) and returns its start as sprite vertices, six
        // per quad in batch order.
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), gfx::Result::Ok);
        vb->Unlock();
        return static_cast<const FxSpriteVertex*>(data);
    }
    // True if the text is found among the console lines printed since kMark.
    static bool Printed(const std::string& text) { return support::PrintedStartSince(kMark, text); }

    // Printed at each setup as the start of the lines Printed searches.
    static constexpr const char* kMark = "--- fx draw test ---";
    // The test device, whose pointer SetUp hands to the manager.
    EffectDevice d_;
    // The start directory to restore at teardown.
    std::string saved_;
    fs::path dir_;
    // The camera's far plane before SetUp widened it.
    float savedFarZ_ = 0;
};

TEST_F(FxDrawTest, ABatchHoldsAHundredAndTwentySevenAndWritesAHundredAndTwentyOne) {
    // 128 sprites share texture 7, one more than a batch holds.
    for (int i = 1; i <= 128; ++i)
        Sprite(i, {0, 0, 50}, 7);
    Frame();
    const SpriteBatch& b = g_FxMgr.Batch(7);
    // The batch takes 127 instances, but only 121 of them are written as quads.
    EXPECT_EQ(b.dwInstanceCount, 127u);
    EXPECT_EQ(b.dwQuadCount, 121u);
    // Instances are batched in slot order: entry 126 is slot 127, and slot 128 is left out.
    EXPECT_EQ(b.pInstances[126], g_FxMgr.Instance(127));
    // The count starts again each frame instead of staying full.
    Frame();
    EXPECT_EQ(b.dwQuadCount, 121u);
}

TEST_F(FxDrawTest, TheLastInstanceBatchedDecidesTheBlend) {
    struct Case {
        uint32_t first, second, mode;
    };
    // Only the later sprite (slot 2, at z 60) counts: its flags 0, 1, 2 and 3 give modes 2, 0, 1
    // and 0, whatever slot 1 asks for.
    const Case cases[] = {{1, 0, 2}, {0, 1, 0}, {1, 2, 1}, {2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        Sprite(1, {0, 0, 50}, 9).dwBlendFlags = c.first;
        Sprite(2, {0, 0, 60}, 9).dwBlendFlags = c.second;
        Frame();
        EXPECT_EQ(g_FxMgr.Batch(9).dwBlendMode, c.mode);
        EXPECT_EQ(g_FxMgr.Batch(9).dwQuadCount, 2u);
    }
}

// Spawned sprites with seeded keys at seeded ages: each quad is written in
// the colour and opacity the keys give at that age, worked out here channel
// by channel (the key's byte, then a + (b - a) x f in single precision,
// truncated), whatever form the instance keeps its keys in.
TEST_F(FxDrawTest, SpawnedSpritesAreWrittenInTheColourOfTheirAge) {
    uint32_t seed = 20261212;
    auto next = [&seed] {
        // A linear congruential step; the top 24 bits of the 32 are returned.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // A value from 0 to 1 in steps of 1/10000.
    auto unit = [&next] { return float(next() % 10001) / 10000.0f; };
    // One channel at age t from n keys (value(k)) and their times.
    auto channel = [](uint32_t n, const float* times, float t, auto value) -> float {
        // Counts above MAX_KEYS read only the first MAX_KEYS keys.
        const uint32_t count = std::min<uint32_t>(n, FxDescription::MAX_KEYS);
        // None or one key: the first key's value, at any age.
        if (count < 2) return value(0);
        float f = t;
        uint32_t k = 0;
        // Two keys interpolate by the age itself; three or more look for the first span whose end
        // time lies past t.
        if (count > 2) {
            k = count - 1;
            f = 0.0f;
            for (uint32_t i = 0; i + 1 < count; ++i) {
                if (times[i + 1] <= t) continue;
                // A span of zero length gives the later key: times 0.5, 0.5 at t 0.25 return key
                // 1.
                if (times[i + 1] == times[i]) return value(i + 1);
                k = i;
                f = (t - times[i]) / (times[i + 1] - times[i]);
                break;
            }
            // No span ends past t, so the last key holds.
            if (k == count - 1) return value(k);
        }
        // For two keys t is used as the fraction directly, so it is kept within 0 to 1 here.
        f = std::clamp(f, 0.0f, 1.0f);
        const float a = value(k), b = value(k + 1);
        return a + (b - a) * f;
    };
    constexpr int kSprites = 60;
    std::vector<FxDescription> descriptions(kSprites);
    std::vector<FxInstance*> spawned;
    for (int i = 0; i < kSprites; ++i) {
        FxDescription& d = descriptions[size_t(i)];
        d.Reset();
        d.dwType = FX_SPRITE;
        std::snprintf(d.szName, sizeof d.szName, "seeded_%d", i);
        std::snprintf(d.szFilenames[0], sizeof d.szFilenames[0], "tex\\seeded.dds");
        d.dwFilenameCount = 1;
        d.fLifeTime = 10.0f;
        // From 0 to 9 keys, so counts of none, one, two and more than MAX_KEYS all come up.
        d.dwColorCount = next() % 10; // 9 is more keys than are read
        d.dwAlphaCount = next() % 10;
        float colourTime = 0, alphaTime = 0;
        for (int k = 0; k < FxDescription::MAX_KEYS; ++k) {
            d.vColors[k] = {255.0f * unit(), 255.0f * unit(), 255.0f * unit()};
            d.fAlphas[k] = 255.0f * unit();
            // Rising times, now and then a repeated one.
            colourTime += next() % 4 ? 0.3f * unit() : 0.0f;
            alphaTime += next() % 4 ? 0.3f * unit() : 0.0f;
            d.fColorTimes[k] = colourTime;
            d.fAlphaTimes[k] = alphaTime;
        }
        // Spread on a 7 x 5 grid in front of the camera, at z from 60 to 119.
        const math::Vec3 at{float(i % 7) * 4.0f - 12.0f, float(i % 5) * 4.0f - 8.0f, 60.0f + float(i)};
        FxInstance* fx = g_FxMgr.SpawnFxAt(&d, &at, nullptr);
        // A spawn that comes back as slot 0 is taken as no spawn at all.
        ASSERT_NE(fx, g_FxMgr.Instance(0));
        // Between 2% and 99% of the life left, so ages run from about 0.01 to 0.98.
        fx->fLifeLeft = fx->fLifeTotal * (0.02f + 0.97f * unit());
        spawned.push_back(fx);
    }
    Frame();
    // All share one file name, so they share one texture and one batch, 60 quads, under the 121 a
    // batch writes.
    const uint32_t texture = spawned[0]->dwTextureId;
    ASSERT_EQ(g_FxMgr.Batch(int(texture)).dwQuadCount, uint32_t(kSprites));
    const FxSpriteVertex* v = Read(g_FxMgr.Batch(int(texture)).pVB);
    for (int i = 0; i < kSprites; ++i) {
        const FxDescription& d = descriptions[size_t(i)];
        // The age comes from the life fraction the update left, after its 0.1 s step, which is the
        // one the build uses.
        const float t = 1.0f - spawned[size_t(i)]->fLifeFraction;
        uint32_t expected = 0;
        for (int c = 0; c < 3; ++c) {
            const float value = channel(d.dwColorCount, d.fColorTimes, t, [&](uint32_t k) {
                const math::Vec3& key = d.vColors[k];
                // Colour keys are cut to whole numbers before interpolating: a red of 200.7 counts
                // as 200.
                return float(int(c == 0 ? key.x : c == 1 ? key.y : key.z));
            });
            // Red goes to bit 16, green to 8, blue to 0, each truncated: 127.9 becomes 127.
            expected |= uint32_t(value) << (16 - 8 * c);
        }
        const float alpha =
            channel(d.dwAlphaCount, d.fAlphaTimes, t, [&](uint32_t k) { return d.fAlphas[k]; });
        // Opacity keys are interpolated as floats, with no truncation of the keys first.
        expected |= uint32_t(alpha) << 24;
        // All six vertices of a quad carry the same colour.
        for (int j = 0; j < 6; ++j)
            ASSERT_EQ(v[i * 6 + j].color, expected)
                << std::hex << "sprite " << std::dec << i << " at age " << t;
    }
}

// The quad an instance's record asks for this frame, as the build writes it.
void QuadOfRecord(const FxInstance& fx, FxSpriteVertex out[6], uint32_t* color) {
    float h = 0.5f;
    // Past LIGHT_SPRITE_NEAR a light sprite grows with the square root of its distance: at 400,
    // 0.05 x 20 = 1 instead of 0.5, so its size on screen stays near constant.
    if (fx.bLightSprite && fx.fCameraDistance > FxMgr::LIGHT_SPRITE_NEAR)
        h = 0.05f * std::sqrt(fx.fCameraDistance);
    const orientation& view = g_Camera.Orientation();
    math::Vec3 a, r;
    // Render flag 2 uses the instance's own axes; a flat sprite lies with up along world x and
    // right along world z; any other faces the camera.
    if (fx.dwRenderFlags & 2u) {
        a = fx.vQuadUp * (fx.vSize.y * h);
        r = fx.vQuadRight * (fx.vSize.x * h);
    } else if (fx.bFlatRotation) {
        a = {fx.vSize.y * h, 0.0f, 0.0f};
        r = {0.0f, 0.0f, fx.vSize.x * h};
    } else {
        a = view.up * (fx.vSize.y * h);
        r = view.right * (fx.vSize.x * h);
    }
    float uLo = 0, vLo = 0, uHi = 1, vHi = 1;
    if (fx.bAnimatedTexture) {
        // The clock divided by the frame time is cut to an int, then masked to the 32 cells: 1.05
        // / 0.1 = 10.5 gives frame 10, column 2, row 1, so u runs 0.25 to 0.375 and v 0.25 to 0.5.
        const uint32_t frame = uint32_t(static_cast<int>(fx.fAnimTime / fx.fFrameTime)) & 31u;
        uLo = float(frame & 7u) * 0.125f;
        vLo = float(frame >> 3) * 0.25f;
        uHi = uLo + 0.125f;
        vHi = vLo + 0.25f;
    }
    const FxInstanceCold& keys = g_FxMgr.Cold(fx);
    *color = fx.dwType == FX_SPRITE
                 ? FxMgr::CurrentAlpha(keys, fx.fLifeFraction) | FxMgr::CurrentColor(keys, fx.fLifeFraction)
                 : fx.dwColor;
    const math::Vec3 p = fx.vRenderPosition;
    // Two triangles: top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left,
    // with the cell's corners as u and v.
    const FxSpriteVertex quad[6] = {{p + a - r, *color, uLo, vLo}, {p + a + r, *color, uHi, vLo},
                                    {p + r - a, *color, uHi, vHi}, {p + r - a, *color, uHi, vHi},
                                    {p - a - r, *color, uLo, vHi}, {p + a - r, *color, uLo, vLo}};
    std::copy(std::begin(quad), std::end(quad), out);
}

// Seeded effects of every drawn kind (facing, oriented, spinning, flat,
// light, limited, animated, growing, moving, short-lived, culled, blood
// drops), spawned and stepped frame by frame, one of them moved by its
// object between the update and the build: every batch holds exactly the
// instances its records say are drawn, in slot order, and every vertex is
// bit for bit the quad of its record in the colour of its age.
TEST_F(FxDrawTest, EveryVertexIsTheQuadItsRecordAsksForFrameByFrame) {
    // Same generator as above, with its own seed.
    uint32_t seed = 5317;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto unit = [&next] { return float(next() % 10001) / 10000.0f; };
    auto chance = [&next](uint32_t percent) { return next() % 100 < percent; };
    constexpr int kEffects = 120;
    const char* const textures[] = {"tex\\a.dds", "tex\\b.dds", "tex\\c.dds", "tex\\d.dds"};
    std::vector<FxDescription> descriptions(kEffects);
    std::vector<FxInstance*> spawned;
    for (int i = 0; i < kEffects; ++i) {
        FxDescription& d = descriptions[size_t(i)];
        d.Reset();
        std::snprintf(d.szName, sizeof d.szName, "kind_%d", i);
        // About one effect in seven is a blood drop; the rest are sprites.
        d.dwType = chance(15) ? FX_BLOOD_DROP : FX_SPRITE;
        std::snprintf(d.szFilenames[0], sizeof d.szFilenames[0], "%s", textures[next() % 4]);
        d.dwFilenameCount = 1;
        // One in ten lives a quarter second and dies within the six frames, so slots drop out of
        // their batches on the way.
        d.fLifeTime = chance(10) ? 0.25f : 100.0f;
        d.vScale = {1 + 9 * unit(), 1 + 9 * unit(), 1};
        // One to four keys at times 0, 0.25, 0.5 and 0.75, so every key read has a distinct time.
        d.dwColorCount = 1 + next() % 4;
        d.dwAlphaCount = 1 + next() % 4;
        for (int k = 0; k < FxDescription::MAX_KEYS; ++k) {
            d.vColors[k] = {255 * unit(), 255 * unit(), 255 * unit()};
            d.fAlphas[k] = 255 * unit();
            d.fColorTimes[k] = d.fAlphaTimes[k] = float(k) / 4.0f;
        }
        d.bAdditive = chance(30);
        d.bMultiply = chance(30);
        d.bUseRotation = chance(20);
        d.bSpinning = chance(15);
        d.fSpinSpeed = 360 * unit() - 180;
        d.bFlatRotation = chance(15);
        d.bLightSprite = chance(10);
        d.bLimited = chance(10);
        d.bAnimatedTexture = chance(40);
        d.fAnimatedFps = 5 + 30 * unit();
        // Blood drops stay put: a falling one looks for the floor.
        d.bMove = d.dwType == FX_SPRITE && chance(30);
        d.vVel = {40 * unit() - 20, 40 * unit() - 20, 400 * unit() - 200};
        d.fGrow = chance(20) ? 2 * unit() - 1 : 0.0f;
        // One in ten is culled beyond 200 to 800 units, while the effects reach 1220 units away.
        d.fDisappearDistance = chance(10) ? 200 + 600 * unit() : 0.0f;
        const math::Vec3 at{60 * unit() - 30, 60 * unit() - 30, 20 + 1200 * unit()};
        orientation turn;
        // A random facing near +z, which the oriented ones use as their own axes.
        turn.InitDirection(math::Vec3Normalize({unit() - 0.5f, unit() - 0.5f, 1}));
        FxInstance* fx = g_FxMgr.SpawnFxAt(&d, &at, &turn);
        ASSERT_NE(fx, g_FxMgr.Instance(0));
        fx->fLifeLeft = fx->fLifeTotal * (0.05f + 0.95f * unit());
        spawned.push_back(fx);
    }
    // Sorting the pointers gives slot order, the order the build fills a batch.
    std::sort(spawned.begin(), spawned.end()); // slot order
    // A long-lived sprite drawn at every distance, carried by an object.
    const auto carried = std::find_if(spawned.begin(), spawned.end(), [](const FxInstance* fx) {
        return fx->dwType == FX_SPRITE && fx->fLifeTotal > 1.0f && !fx->bLightSprite && !fx->bLimited &&
               fx->fDisappearDistance == 0.0f;
    });
    ASSERT_NE(carried, spawned.end());
    // The object holds the effect, so moving the object moves the effect's render position.
    ObjectRecord carrier;
    carrier.dwType = OT_LIGHT;
    carrier.pFx = *carried;
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        g_FxMgr.Update();
        // Moved after the update and before the build: the build must take the object's new
        // position, not the one the step computed.
        if (frame == 3) SetObjectPosition(&carrier, {5, -3, 70});
        g_FxMgr.BuildSpriteBuffers();
        uint32_t checked = 0;
        for (uint32_t texture = 0; texture < uint32_t(FxMgr::MAX_BATCHES); ++texture) {
            std::vector<const FxInstance*> batched, written;
            for (const FxInstance* fx : spawned) {
                if (!fx->bInUse || fx->dwTextureId != texture) continue;
                if (fx->dwType != FX_SPRITE && fx->dwType != FX_BLOOD_DROP) continue;
                // Limited sprites are kept out to LIMITED_DISTANCE; others to their own cull
                // distance.
                const float limit = fx->bLimited ? FxMgr::LIMITED_DISTANCE : fx->fCullDistance;
                // Batched are those enabled, seen if a light sprite, and within their limit.
                if (!fx->bVisibleEnabled || (fx->bLightSprite && !fx->bVisible) ||
                    fx->fCameraDistance > limit)
                    continue;
                batched.push_back(fx);
                // Written are those also not past their cull distance; written this way a NaN
                // distance counts as written. A limited sprite within LIMITED_DISTANCE but past
                // its cull distance is batched yet writes no quad.
                if (!(fx->fCullDistance < fx->fCameraDistance)) written.push_back(fx);
            }
            const SpriteBatch& b = g_FxMgr.Batch(int(texture));
            // Textures that should hold nothing are not checked.
            if (batched.empty()) continue;
            SCOPED_TRACE(texture);
            ASSERT_EQ(b.dwInstanceCount, batched.size());
            for (size_t i = 0; i < batched.size(); ++i)
                EXPECT_EQ(b.pInstances[i], batched[i]) << i;
            ASSERT_EQ(b.dwQuadCount, written.size());
            const FxSpriteVertex* v = Read(b.pVB);
            for (size_t i = 0; i < written.size(); ++i) {
                FxSpriteVertex quad[6];
                uint32_t color = 0;
                QuadOfRecord(*written[i], quad, &color);
                // The build also keeps the colour it wrote in the record.
                EXPECT_EQ(written[i]->dwColor, color) << "slot " << written[i]->dwIndex;
                // The six vertices must match QuadOfRecord to the bit, in the same order as the
                // written list.
                EXPECT_EQ(std::memcmp(quad, v + 6 * i, sizeof quad), 0) << "slot " << written[i]->dwIndex;
            }
            checked += uint32_t(written.size());
        }
        // More than half of the 120 effects must be written on every frame, so the checks do not
        // pass on nearly empty batches.
        EXPECT_GT(checked, uint32_t(kEffects / 2));
        if (frame == 3) {
            // On the frame the object moved, the render position is the object's.
            EXPECT_EQ((*carried)->vRenderPosition, math::Vec3(5, -3, 70));
        }
    }
}

// Spinning sprites, more than one batch writes, with the camera moved
// between the update and the build: every quad written is turned as the
// look at its sprite from the eye of its step, turned about the view axis
// by its angle (the two steps: the look, then the turn). One is carried and
// turned by its object between the update and the build: its quad keeps
// its step's turn and its orientation is the object's. The sprites beyond
// the batch, not drawn, give their turned look to a reader all the same.
TEST_F(FxDrawTest, SpinningSpritesAreDrawnWithTheTurnOfTheirStep) {
    // 130 sprites on one texture, more than a batch takes, so three are left out of the draw.
    constexpr int kSprites = 130;
    constexpr uint32_t kTexture = 5;
    for (int i = 1; i <= kSprites; ++i) {
        const float a = float(i) * 0.37f;
        FxInstance& fx = Sprite(
            i, {std::cos(a) * 60.0f, float(i % 9) * 7.0f - 30.0f, 80.0f + std::sin(a) * 40.0f}, kTexture);
        fx.bSpinning = 1;
        // Speeds from -4.5 to 5.5 radians a second, turning both ways, none zero.
        fx.fSpinSpeed = float(i % 11) - 4.5f; // radians a second, both senses
        // Flag 2 draws each with its own axes, which the step sets from its look and spin.
        fx.dwRenderFlags = 2;
    }
    // Slot 3 is carried, and is within the 127 a batch takes.
    FxInstance* carried = g_FxMgr.Instance(3);
    ObjectRecord carrier;
    carrier.dwType = OT_LIGHT;
    carrier.pFx = carried;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // A different eye each frame, so a quad built from the wrong camera shows.
        const math::Vec3 eye{float(frame) * 9.0f - 6.0f, float(frame) * 4.0f, float(frame) * -5.0f};
        g_Camera.SetPosition(eye);
        g_FxMgr.Update();
        // Indexed by slot, 1 to 130; entry 0 is not used.
        std::vector<orientation> want(kSprites + 1);
        for (int i = 1; i <= kSprites; ++i) {
            const FxInstance& fx = *g_FxMgr.Instance(i);
            want[size_t(i)].InitDirection(math::Vec3Normalize(fx.vPosition - eye));
            // The spin angle is read after the update, the angle of this step.
            want[size_t(i)].Rotate(want[size_t(i)].forward, fx.fSpinAngle);
        }
        orientation turn;
        turn.InitDirection(math::Vec3Normalize({1, 1, float(frame)}));
        SetObjectPositionAndOrientation(&carrier, {9, -4, 60}, turn);
        // The camera moves again before the build; the quads must still show the look from the eye
        // of the step.
        g_Camera.SetPosition({40, 40, 40});
        g_FxMgr.BuildSpriteBuffers();

        const SpriteBatch& b = g_FxMgr.Batch(int(kTexture));
        // MAX_QUADS, the 121 a batch writes.
        ASSERT_EQ(b.dwQuadCount, SpriteBatch::MAX_QUADS);
        const FxSpriteVertex* v = Read(b.pVB);
        bool carriedDrawn = false;
        for (uint32_t q = 0; q < b.dwQuadCount; ++q) {
            const FxInstance& fx = *b.pInstances[q];
            const orientation& w = want[fx.dwIndex];
            // The first two corners are p + up - right and p + up + right.
            const math::Vec3 up = (v[q * 6].p + v[q * 6 + 1].p) * 0.5f - fx.vRenderPosition;
            const math::Vec3 right = (v[q * 6 + 1].p - v[q * 6].p) * 0.5f;
            EXPECT_LT(math::Vec3Length(up / (fx.vSize.y * 0.5f) - w.up), 1e-4f) << "slot " << fx.dwIndex;
            EXPECT_LT(math::Vec3Length(right / (fx.vSize.x * 0.5f) - w.right), 1e-4f)
                << "slot " << fx.dwIndex;
            carriedDrawn = carriedDrawn || &fx == carried;
        }
        EXPECT_TRUE(carriedDrawn);
        // The carried sprite takes the object's position and orientation from the move after the
        // update.
        EXPECT_EQ(carried->vRenderPosition, math::Vec3(9, -4, 60));
        const orientation& held = g_FxMgr.CurrentOrientation(carried);
        // The held orientation is the object's turn exactly, not the step's look.
        EXPECT_EQ(held.quaternion, turn.quaternion);
        EXPECT_EQ(held.forward, turn.forward);
        EXPECT_EQ(held.up, turn.up);
        // Slots past MAX_INSTANCES are not batched, yet CurrentOrientation gives their turned look
        // as well.
        for (int i = int(SpriteBatch::MAX_INSTANCES) + 1; i <= kSprites; ++i) {
            const orientation& got = g_FxMgr.CurrentOrientation(g_FxMgr.Instance(i));
            EXPECT_LT(math::Vec3Length(got.up - want[size_t(i)].up), 1e-5f) << "slot " << i;
            EXPECT_LT(math::Vec3Length(got.right - want[size_t(i)].right), 1e-5f) << "slot " << i;
        }
    }
}

TEST_F(FxDrawTest, InstancesNotDrawnLowerTheLiveCount) {
    Sprite(1, {0, 0, 50}, 3);               // drawn
    // LIMITED_DISTANCE is 960: at 970 this one is left out, at 900 the next one is drawn.
    Sprite(2, {0, 0, 970}, 3).bLimited = 1; // limited, beyond 960
    Sprite(3, {0, 0, 900}, 3).bLimited = 1; // limited, within 960: drawn
    Sprite(4, {0, 0, 50}, 3).bVisibleEnabled = 0;
    // 150 units past its disappear distance of 100, so culled.
    Sprite(5, {0, 0, 200}, 3).fDisappearDistance = 100.0f; // culled
    FxInstance& light = Sprite(6, {0, 0, 50}, 3);
    light.bLightSprite = 1;
    g_FxMgr.Update();
    // The update sets bVisible for light sprites from what lies between them and the camera.
    EXPECT_EQ(light.bVisible, 1) << "nothing stands between it and the camera";
    light.bVisible = 0; // as if a wall stood between
    // The update alone still counts all six as live.
    EXPECT_EQ(g_FxMgr.LiveCount(), 6u);
    g_FxMgr.BuildSpriteBuffers();
    // The build lowers the count to the instances it batches: slots 1 and 3 here.
    EXPECT_EQ(g_FxMgr.LiveCount(), 2u);
    EXPECT_EQ(g_FxMgr.Batch(3).dwInstanceCount, 2u);
    EXPECT_EQ(g_FxMgr.Batch(3).dwQuadCount, 2u);
}

TEST_F(FxDrawTest, QuadCornersColoursAndAtlasCoordinates) {
    struct Case {
        const char* what;
        void (*setUp)(FxInstance&);
        // The corners are p + a - b, p + a + b and so on, as QuadOfRecord orders them.
        math::Vec3 a, b; // half-axes: up and right
    };
    const math::Vec3 at = {0, 0, 50};
    const Case cases[] = {
        {"facing the camera", [](FxInstance&) {}, {0, 2, 0}, {1, 0, 0}},
        {"oriented",
         [](FxInstance& fx) {
             fx.dwRenderFlags = 2;
             fx.vQuadUp = {0, 0, 1};
             fx.vQuadRight = {0, 1, 0};
         },
         {0, 0, 2},
         {0, 1, 0}},
        {"flat", [](FxInstance& fx) { fx.bFlatRotation = 1; }, {2, 0, 0}, {0, 0, 1}},
        {"a far light sprite keeps its size on screen",
         [](FxInstance& fx) {
             // At distance 400 the half size factor is 0.05 x sqrt(400) = 1, so the half-axes are
             // the full 4 and 2.
             fx.bLightSprite = 1;
             fx.vRenderPosition = fx.vPosition = {0, 0, 400};
         },
         {0, 4 * 0.05f * 20, 0},
         {2 * 0.05f * 20, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FxInstance& fx = Sprite(1, at, 4);
        // Opacity 128 and colour 16, 32, 64 give 0x80102040 on every vertex.
        g_FxMgr.Cold(fx).fAlphas[0] = 128;
        g_FxMgr.Cold(fx).vColors[0] = {16, 32, 64};
        FxMgr::PackColorKeys(&g_FxMgr.Cold(fx));
        fx.bAnimatedTexture = 1;
        fx.fFrameTime = 0.1f;
        fx.fCycleTime = 3.2f;
        // 0.95 + 0.1 = 1.05, and 1.05 / 0.1 cuts to frame 10: column 2, row 1.
        fx.fAnimTime = 0.95f; // frame 10 after this frame's 0.1 s
        c.setUp(fx);
        Frame();
        ASSERT_EQ(g_FxMgr.Batch(4).dwQuadCount, 1u);
        const FxSpriteVertex* v = Read(g_FxMgr.Batch(4).pVB);
        const math::Vec3 p = fx.vRenderPosition;
        const math::Vec3 corners[6] = {p + c.a - c.b, p + c.a + c.b, p + c.b - c.a,
                                       p + c.b - c.a, p - c.a - c.b, p + c.a - c.b};
        // Column 2 spans u 0.25 to 0.375 and row 1 spans v 0.25 to 0.5, placed at the corners in
        // vertex order.
        const float u[6] = {0.25f, 0.375f, 0.375f, 0.375f, 0.25f, 0.25f};
        const float w[6] = {0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.25f};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(v[i].p.x, corners[i].x, 1e-4f);
            EXPECT_NEAR(v[i].p.y, corners[i].y, 1e-4f);
            EXPECT_NEAR(v[i].p.z, corners[i].z, 1e-4f);
            EXPECT_EQ(v[i].color, 0x80102040u);
            EXPECT_FLOAT_EQ(v[i].u, u[i]);
            EXPECT_FLOAT_EQ(v[i].v, w[i]);
        }
    }
}

TEST_F(FxDrawTest, AnEffectWithoutFramesPerSecondStepsOneFrameEveryThirtySeconds) {
    // A sprite file that sets no frames per second for its animated texture.
    std::ofstream(dir_ / "afx" / "anim.afx") << "Type Sprite\nFilename tex\\anim.dds\nLife_Time -1\n"
                                                "Animated_Sprite_Texture true\n";
    g_FxMgr.LoadAll();
    const math::Vec3 at = {0, 0, 50};
    FxInstance* fx = g_FxMgr.SpawnFxByName("anim", &at, nullptr);
    // A slot of 0 means the spawn failed.
    ASSERT_TRUE(fx && fx->dwIndex);
    ASSERT_EQ(fx->bAnimatedTexture, 1);
    const uint32_t texture = fx->dwTextureId;
    // 29.5 s is still within the first frame, so u starts at 0.
    g_Engine.m_fFrameTime = 29.5f;
    Frame();
    EXPECT_FLOAT_EQ(Read(g_FxMgr.Batch(texture).pVB)[0].u, 0.0f);
    g_Engine.m_fFrameTime = 1.0f;
    // One second more crosses 30 s, moving one cell right, to u 0.125.
    Frame();
    EXPECT_FLOAT_EQ(Read(g_FxMgr.Batch(texture).pVB)[0].u, 0.125f);
}

// Every shipped effect drawn with the flash atlas must ask for its frames:
// without the animation keys the whole 8 x 4 sheet lands on one quad and the
// blast shows as 32 small blobs. Each frame of the effect's life draws one
// cell of the atlas, and the cells move on through the sheet, not back.
TEST_F(FxDrawTest, ShippedEffectsOnTheFlashAtlasDrawOneFrameAtATime) {
    // Every effect file in the source tree that names the flash atlas.
    const fs::path shipped = fs::path(ZT_SOURCE_DIR) / "data" / "afx";
    std::vector<fs::path> atlasUsers;
    for (const fs::directory_entry& e : fs::directory_iterator(shipped)) {
        std::ifstream in(e.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("flash_atlas.tga") != std::string::npos) atlasUsers.push_back(e.path());
    }
    // Sorted so the files run in the same order each time.
    std::sort(atlasUsers.begin(), atlasUsers.end());
    // The flash and both crate blasts at least.
    ASSERT_GE(atlasUsers.size(), 3u);
    const math::Vec3 at = {0, 0, 300};
    g_Engine.m_fFrameTime = 0.05f;
    for (const fs::path& file : atlasUsers) {
        const std::string name = file.stem().string();
        SCOPED_TRACE(name);
        // One effect alone, so its sub-effects add no quads to its batch.
        fs::remove_all(dir_ / "afx");
        fs::create_directories(dir_ / "afx");
        fs::copy_file(file, dir_ / "afx" / file.filename());
        g_FxMgr.LoadAll();
        FxInstance* fx = g_FxMgr.SpawnFxByName(name.c_str(), &at, nullptr);
        ASSERT_TRUE(fx && fx->dwIndex);
        ASSERT_EQ(fx->bAnimatedTexture, 1);
        const uint32_t texture = fx->dwTextureId;
        const float life = fx->fLifeTotal;
        int last = -1;
        int frames = 0;
        // Steps 0.05 s at a time, stopping 0.1 s before the life ends so the effect is still drawn
        // on every frame checked.
        for (float age = 0.0f; age + 0.1f < life; age += g_Engine.m_fFrameTime) {
            Frame();
            const SpriteBatch& b = g_FxMgr.Batch(int(texture));
            ASSERT_EQ(b.dwQuadCount, 1u) << "at " << age;
            const FxSpriteVertex* v = Read(b.pVB);
            // Each quad spans exactly one cell of the 8 x 4 sheet.
            ASSERT_FLOAT_EQ(v[2].u - v[0].u, 0.125f) << "at " << age;
            ASSERT_FLOAT_EQ(v[2].v - v[0].v, 0.25f) << "at " << age;
            // Cell index column + 8 x row: u 0.25 and v 0.5 give column 2, row 2, cell 18.
            const int cell = int(std::lround(v[0].u / 0.125f)) + 8 * int(std::lround(v[0].v / 0.25f));
            // The cell may hold or move on, but never go back.
            EXPECT_GE(cell, last) << "at " << age;
            if (cell != last) ++frames;
            last = cell;
        }
        // The blast goes through most of the sheet while it lives.
        EXPECT_GE(last, 24);
        EXPECT_GE(frames, 8);
        // Killed so the next file starts with no instance left in the batch.
        g_FxMgr.KillAll();
    }
}

// A file may give any rate: one that is no number, infinite, or so high
// that the clock divided by the frame time overflows an int draws the
// atlas's first frame, frame after frame.
TEST_F(FxDrawTest, AFrameRateThatIsNoUsableNumberDrawsTheFirstFrame) {
    const math::Vec3 at = {0, 0, 50};
    // No number, both infinities, and rates high enough that the clock over the frame time passes
    // an int.
    for (const char* fps : {"nan", "inf", "-inf", "1e38", "1e39"}) {
        SCOPED_TRACE(fps);
        // The same file is written anew and reloaded for each rate.
        std::ofstream(dir_ / "afx" / "anim.afx") << "Type Sprite\nFilename tex\\anim.dds\nLife_Time -1\n"
                                                    "Animated_Sprite_Texture true\nAnimated_Sprite_FPS "
                                                 << fps << "\n";
        g_FxMgr.LoadAll();
        FxInstance* fx = g_FxMgr.SpawnFxByName("anim", &at, nullptr);
        ASSERT_TRUE(fx && fx->dwIndex);
        // Three frames, so the clock has run and the first cell still holds.
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
            const SpriteBatch& b = g_FxMgr.Batch(int(fx->dwTextureId));
            ASSERT_EQ(b.dwQuadCount, 1u);
            const FxSpriteVertex* v = Read(b.pVB);
            EXPECT_EQ(v[0].u, 0.0f);
            EXPECT_EQ(v[0].v, 0.0f);
            EXPECT_EQ(v[2].u, 0.125f);
            EXPECT_EQ(v[2].v, 0.25f);
        }
        g_FxMgr.KillAll();
    }
}

TEST_F(FxDrawTest, SparksAreWrittenUpToAHundredAndTwentyEight) {
    // Alternately sparks and streaks along x, all at z 50 and living for ever.
    for (int i = 1; i <= 130; ++i) {
        FxInstance& fx = *g_FxMgr.Instance(i);
        fx.Zero();
        fx.bInUse = 1;
        fx.dwIndex = uint32_t(i);
        fx.dwType = i % 2 ? FX_SPARK : FX_STREAK;
        fx.fLifeTotal = fx.fLifeLeft = -1.0f;
        fx.vPosition = fx.vRenderPosition = {float(i), 0, 50};
    }
    // Slot 1 sits about 50 units away, past its disappear distance of 10.
    g_FxMgr.Instance(1)->fDisappearDistance = 10.0f; // culled: not written
    g_FxMgr.Update();
    // The update alone builds the sparks: slots 2 to 129 fill the 128, and slot 130 is left out.
    EXPECT_EQ(g_FxMgr.SparkCount(), 128u);
    void* data = nullptr;
    ASSERT_EQ(g_FxMgr.SparkBuffer()->Lock(0, 0, &data, 0), gfx::Result::Ok);
    g_FxMgr.SparkBuffer()->Unlock();
    const auto* v = static_cast<const FxSparkVertex*>(data);
    // Each ribbon's first vertex is its position, so x gives the slot: the first written is slot 2
    // and the 128th is slot 129.
    EXPECT_EQ(v[0].p.x, 2.0f);
    EXPECT_EQ(v[127 * FxMgr::SPARK_VERTICES].p.x, 129.0f);
    // Without streaks or sparks the count is 0 again.
    g_FxMgr.KillAll();
    g_FxMgr.Update();
    EXPECT_EQ(g_FxMgr.SparkCount(), 0u);
}

TEST_F(FxDrawTest, DistortionRecordsAreSharedByNameAndSixteenAtMost) {
    // Null and empty names give no record.
    EXPECT_EQ(g_FxMgr.GetDistortionRecord(nullptr), nullptr);
    EXPECT_EQ(g_FxMgr.GetDistortionRecord(""), nullptr);
    DistortionRecord* first = g_FxMgr.GetDistortionRecord("tex\\heat0.dds");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->szName, "tex\\heat0.dds");
    EXPECT_NE(first->pVB, nullptr);
    // Names are matched without regard to case, so the upper-case name finds the same record.
    EXPECT_EQ(g_FxMgr.GetDistortionRecord("TEX\\HEAT0.DDS"), first);
    // Records 1 to 15 fill the 16 the manager allows.
    for (int i = 1; i < FxMgr::MAX_DISTORTION_NORMALS; ++i)
        EXPECT_NE(g_FxMgr.GetDistortionRecord(("tex\\heat" + std::to_string(i) + ".dds").c_str()), nullptr);
    EXPECT_FALSE(Printed("Error: Trying to exceed MAX_DISTORTION_NORMALS!"));
    // The seventeenth name gives no record and prints the error once asked.
    EXPECT_EQ(g_FxMgr.GetDistortionRecord("tex\\heat16.dds"), nullptr);
    EXPECT_TRUE(Printed("Error: Trying to exceed MAX_DISTORTION_NORMALS!"));
    EXPECT_EQ(g_FxMgr.DistortionCount(), 16u);
    // Records keep the order they were made in: the fourth name made is record 3.
    EXPECT_EQ(g_FxMgr.GetDistortionRecord("tex\\heat3.dds"), &g_FxMgr.Distortion(3));
}

TEST_F(FxDrawTest, DistortionQuadsAreWhiteWithTheSpritesOpacity) {
    DistortionRecord* d = g_FxMgr.GetDistortionRecord("tex\\haze.dds");
    ASSERT_NE(d, nullptr);
    FxInstance& normal = Sprite(1, {0, 0, 50}, 6);
    // Opacity 90 on the plain sprite, 0x5A, white in its distortion quad.
    g_FxMgr.Cold(normal).fAlphas[0] = 90;
    normal.pDistortion = d;
    FxInstance& additive = Sprite(2, {0, 0, 60}, 6);
    // For the additive sprite the distortion opacity is the mean of its colour: (30 + 60 + 90) / 3
    // = 60, 0x3C.
    g_FxMgr.Cold(additive).vColors[0] = {30, 60, 90};
    FxMgr::PackColorKeys(&g_FxMgr.Cold(additive));
    additive.dwBlendFlags = 1;
    additive.pDistortion = d;
    Frame();
    // Two sprites, two triangles each.
    EXPECT_EQ(d->dwTriangleCount, 4u);
    // The build leaves the record unlocked.
    EXPECT_EQ(d->bLocked, 0);
    const FxSpriteVertex* v = Read(d->pVB);
    // Distortion quads span the whole texture, 0 to 1, not an atlas cell.
    const float u[6] = {0, 1, 1, 1, 0, 0}, w[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].color, 0x5AFFFFFFu) << i;
        EXPECT_EQ(v[i].u, u[i]);
        EXPECT_EQ(v[i].v, w[i]);
        EXPECT_EQ(v[6 + i].color, 0x3CFFFFFFu) << "the mean of the additive colour";
    }
    // The distortion quad lies where the sprite's own quad does.
    EXPECT_EQ(Read(g_FxMgr.Batch(6).pVB)[0].p.z, v[0].p.z);
}

TEST_F(FxDrawTest, WithoutTheDistortionStageASharedBatchKeepsDrawing) {
    DistortionRecord* d = g_FxMgr.GetDistortionRecord("tex\\haze.dds");
    ASSERT_NE(d, nullptr);
    Sprite(1, {0, 0, 50}, 6).pDistortion = d;
    Sprite(2, {0, 0, 60}, 6);
    // A thousand frames with no distortion stage to empty the record.
    for (int i = 0; i < 1000; ++i)
        Frame();
    // The record still holds only this frame's two triangles, and the batch keeps drawing both
    // sprites.
    EXPECT_EQ(d->dwTriangleCount, 2u);
    EXPECT_EQ(g_FxMgr.Batch(6).dwQuadCount, 2u);
}

TEST_F(FxDrawTest, AFullDistortionRecordEndsItsBatchForTheFrame) {
    DistortionRecord* d = g_FxMgr.GetDistortionRecord("tex\\haze.dds");
    ASSERT_NE(d, nullptr);
    // Seventy sprites, each with a distortion quad in the same record.
    for (int i = 1; i <= 70; ++i)
        Sprite(i, {0, 0, 50}, 6).pDistortion = d;
    Frame();
    // 61 quads make 122 triangles, past the 121 that end the batch.
    EXPECT_EQ(d->dwTriangleCount, 122u);
    // The batch stops with the quad that took the record past 121 triangles.
    EXPECT_EQ(g_FxMgr.Batch(6).dwQuadCount, 61u);
}

TEST_F(FxDrawTest, ASeventeenthDistortionTextureDrawsWithoutDistortion) {
    // Uses up all 16 records before the effects load.
    for (int i = 0; i < FxMgr::MAX_DISTORTION_NORMALS; ++i)
        g_FxMgr.GetDistortionRecord(("tex\\n" + std::to_string(i) + ".dds").c_str());
    // haze.afx asks for a seventeenth name; fire.afx asks for one already held.
    std::ofstream(dir_ / "afx" / "haze.afx") << "Type Sprite\nFilename tex\\haze.dds\nLife_Time -1\n"
                                                "DistortionNormal tex\\extra.dds\n";
    std::ofstream(dir_ / "afx" / "fire.afx") << "Type Sprite\nFilename tex\\haze.dds\nLife_Time -1\n"
                                                "DistortionNormal tex\\n4.dds\n";
    g_FxMgr.LoadAll();
    const math::Vec3 at = {0, 0, 50};
    FxInstance* haze = g_FxMgr.SpawnFxByName("haze", &at, nullptr);
    ASSERT_TRUE(haze && haze->dwIndex);
    // With no record left, the effect draws without distortion.
    EXPECT_EQ(haze->pDistortion, nullptr);
    EXPECT_TRUE(Printed("Error: Trying to exceed MAX_DISTORTION_NORMALS!"));
    FxInstance* fire = g_FxMgr.SpawnFxByName("fire", &at, nullptr);
    ASSERT_TRUE(fire && fire->dwIndex);
    // An existing name shares the record made for it.
    EXPECT_EQ(fire->pDistortion, &g_FxMgr.Distortion(4));
    Frame();
    // Both effects draw from the same texture file, so both quads share one batch.
    EXPECT_EQ(g_FxMgr.Batch(haze->dwTextureId).dwQuadCount, 2u);
}

// Writes each file as a 2 x 2 opaque white picture, uncompressed, under
// textures\fx, and lets the renderer and the effects start afresh with them.
void WriteWhiteTextures(const fs::path& dir, std::initializer_list<const char*> files) {
    // Writes the same fixed bytes, an uncompressed image header and four white pixels, to every
    // listed file.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    tga += std::string(16, char(0xFF));
    fs::create_directories(dir / "textures" / "fx");
    for (const char* f : files)
        std::ofstream(dir / "textures" / "fx" / f, std::ios::binary) << tga;
}

// The renderer drops its textures and their paths and starts again, then the manager starts again
// so its effects look their textures up afresh.
void RestartTexturesAndEffects() {
    g_Renderer.ReleaseTextures();
    g_Renderer.ReleaseTexturePaths();
    g_Renderer.Init();
    g_FxMgr.Init();
}

TEST_F(FxDrawTest, AWorldStartLoadsEverySpriteTextureSoSpawnsReadNoFile) {
    WriteWhiteTextures(dir_, {"puff_a.tga", "puff_b.tga", "puff_c.tga", "puff_heat.tga"});
    std::ofstream(dir_ / "afx" / "puffs.afx")
        << "Type Sprite\nFilename textures\\fx\\puff_a.tga\nFilename textures\\fx\\puff_b.tga\n"
           "Filename textures\\fx\\puff_c.tga\nDistortionNormal textures\\fx\\puff_heat.tga\nLife_Time -1\n";
    RestartTexturesAndEffects();

    // File reads so far on this thread; spawns below must add none.
    const uint64_t reads = os::FileReadsOnThisThread();
    std::set<uint32_t> textures;
    const math::Vec3 at = {0, 0, 50};
    // Each spawn picks one of the three at random: enough spawns to see them all.
    for (int i = 0; i < 64; ++i) {
        FxInstance* fx = g_FxMgr.SpawnFxByName("puffs", &at, nullptr);
        ASSERT_TRUE(fx && fx->dwIndex);
        textures.insert(fx->dwTextureId);
        // The distortion record comes from the load too, not from the spawn.
        ASSERT_NE(fx->pDistortion, nullptr);
    }
    EXPECT_EQ(os::FileReadsOnThisThread(), reads) << os::LastFileReadOnThisThread();
    EXPECT_EQ(textures.size(), 3u);
    // An id of 0 would be a texture that did not load.
    EXPECT_EQ(textures.count(0u), 0u) << "every texture loaded";
    // Released so later tests do not start with these textures.
    g_Renderer.ReleaseTextures();
    g_Renderer.ReleaseTexturePaths();
}

// A sprite effect read from a file looks its textures up by name once; later
// spawns take the ids kept for them, until the renderer releases its
// texture records: the names are then looked up again, as the same ids may
// now stand for other textures.
TEST_F(FxDrawTest, SpawnsKeepTheTextureIdsUntilTheRendererReleasesItsTextures) {
    WriteWhiteTextures(dir_, {"spark_a.tga", "spark_b.tga", "other.tga"});
    std::ofstream(dir_ / "afx" / "twin.afx")
        << "Type Sprite\nFilename textures\\fx\\spark_a.tga\nFilename textures\\fx\\spark_b.tga\n"
           "Life_Time -1\n";
    RestartTexturesAndEffects();
    auto spawnBoth = [](const char* what) {
        std::set<uint32_t> ids;
        for (int i = 0; i < 32; ++i) {
            const math::Vec3 at = {0, 0, 50};
            FxInstance* fx = g_FxMgr.SpawnFxByName("twin", &at, nullptr);
            EXPECT_TRUE(fx && fx->dwIndex) << what;
            if (fx) ids.insert(fx->dwTextureId);
        }
        return ids;
    };
    // The ids the renderer holds for the two names after the restart.
    const std::set<uint32_t> before = {g_Renderer.GetTextureIdByName("textures\\fx\\spark_a.tga"),
                                       g_Renderer.GetTextureIdByName("textures\\fx\\spark_b.tga")};
    ASSERT_EQ(before.count(0u), 0u);
    spawnBoth("first spawns");
    // The renderer's count of name lookups before the second round of spawns.
    const uint32_t lookups = g_Renderer.m_dwNameLookups;
    EXPECT_EQ(spawnBoth("kept"), before);
    // Kept ids are used: no spawn asks the renderer for a name.
    EXPECT_EQ(g_Renderer.m_dwNameLookups, lookups) << "no name looked up by a spawn";

    // The same ids go to other textures after the release.
    g_Renderer.ReleaseTextures();
    g_Renderer.ReleaseTexturePaths();
    g_Renderer.Init();
    // Loaded first after the release, so it can take an id the sparks held before.
    const uint32_t other = g_Renderer.GetTextureIdByName("textures\\fx\\other.tga");
    ASSERT_NE(other, 0u);
    const std::set<uint32_t> after = {g_Renderer.GetTextureIdByName("textures\\fx\\spark_a.tga"),
                                      g_Renderer.GetTextureIdByName("textures\\fx\\spark_b.tga")};
    // The spark names now map to ids other than other.tga's.
    ASSERT_EQ(after.count(other), 0u);
    // The spawns follow the new ids, so the names were looked up again after the release.
    EXPECT_EQ(spawnBoth("after the release"), after);
    g_FxMgr.KillAll();
    g_Renderer.ReleaseTextures();
    g_Renderer.ReleaseTexturePaths();
}

// ---- Drawing on the device ---------------------------------------------------------------

// Quads drawn on the device, seen through the GLM view.
class FxRenderTest : public SeenThroughGlm<FxDrawTest> {
  protected:
    // Allows a difference of 3 as ExpectNearColour measures it, for rounding in the blend.
    static void ExpectNear(uint32_t got, uint32_t want) { ExpectNearColour(got, want, 3); }
};

TEST_F(FxRenderTest, EachBlendModeMixesTheSpriteWithWhatIsBehind) {
    struct Case {
        const char* what;
        uint32_t blendFlags;
        math::Vec3 colour;
        float alpha;
        uint32_t expected;
    };
    // Background 0x20 0x40 0x60; an empty stage 0 makes texture x diffuse
    // the diffuse colour alone.
    const Case cases[] = {
        {"additive: colour x colour + background", 1, {128, 128, 128}, 255, 0x6080A0},
        {"multiply: background x colour", 2, {128, 255, 64}, 255, 0x104018},
        {"alpha: between sprite and background", 0, {255, 0, 0}, 128, 0x902030},
    };
    const math::Vec3 at = {0, 0, 50};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Texture 0, so the colour alone reaches the screen.
        FxInstance& fx = Sprite(1, at, 0);
        fx.dwBlendFlags = c.blendFlags;
        g_FxMgr.Cold(fx).vColors[0] = c.colour;
        FxMgr::PackColorKeys(&g_FxMgr.Cold(fx));
        g_FxMgr.Cold(fx).fAlphas[0] = c.alpha;
        // 20 x 20 gives half-axes of 10: (25, 25) is outside, (-8, -8) inside.
        fx.vSize = {20, 20, 1};
        Frame();
        // Depth cleared to the farthest value, so the sprite passes the depth test.
        Clear(1.0f);
        g_FxMgr.Render();
        ExpectNear(PixelAt(at), c.expected);
        EXPECT_EQ(PixelAt({25, 25, 50}), kBackground) << "outside the quad";
        EXPECT_EQ(PixelAt({-8, -8, 50}) != kBackground, true) << "inside, near a corner";
    }
}

TEST_F(FxRenderTest, LightSpritesDrawWithoutTheDepthTest) {
    struct Case {
        uint32_t renderFlags;
        bool drawn;
    };
    const math::Vec3 at = {0, 0, 50};
    // Render flag 0x800 turns the depth test off: only then does the sprite show against a depth
    // cleared to 0.
    for (const Case& c : {Case{0, false}, Case{0x800, true}}) {
        SCOPED_TRACE(c.renderFlags);
        FxInstance& fx = Sprite(1, at, 0);
        fx.vSize = {20, 20, 1};
        fx.dwRenderFlags = c.renderFlags;
        Frame();
        // Depth 0 makes every quad that is tested fail.
        Clear(0.0f); // everything nearer than the sprite
        g_FxMgr.Render();
        EXPECT_EQ(PixelAt(at) == 0xFFFFFF, c.drawn) << std::hex << PixelAt(at);
    }
}

TEST_F(FxRenderTest, SpritesWriteNoDepthAndGiveTheStatesBack) {
    gfx::Device* d = d_.dev;
    // Values that differ from what the sprite draw sets, so each one restored can be told apart.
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
    // Cleared so the check below shows the draw turns culling back on in the cache.
    g_RenderStateCache.ResetCullMode();
    const math::Vec3 at = {0, 0, 50};
    Sprite(1, at, 0).vSize = {20, 20, 1};
    Frame();
    Clear(1.0f);
    g_FxMgr.Render();
    for (const auto& [state, value] : before) {
        uint32_t now = 0;
        d->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << int(state);
    }
    EXPECT_TRUE(g_RenderStateCache.m_bCullOn);
    // Had the sprite written its depth, this farther quad would not show.
    Sprite(1, {0, 0, 100}, 0).vSize = {40, 40, 1};
    Frame();
    // Only the colour is cleared; the depth left by the first draw stays.
    d->Clear(0, nullptr, gfx::clear::Target, kBackground, 1.0f, 0);
    g_FxMgr.Render();
    EXPECT_EQ(PixelAt(at), 0xFFFFFFu);
}

TEST_F(FxRenderTest, SparksAreAddedToWhatIsBehind) {
    FxInstance& fx = *g_FxMgr.Instance(1);
    fx.Zero();
    fx.bInUse = 1;
    fx.dwIndex = 1;
    fx.dwType = FX_SPARK;
    // Life -1 makes the update see a whole life left, so it keeps the spark.
    fx.fLifeTotal = fx.fLifeLeft = -1.0f; // life fraction 1: the base colour
    fx.vPosition = fx.vRenderPosition = {0, 0, 2};
    g_FxMgr.Update();
    // Placed by hand after the step: a spark flying along +x, seen from the side.
    fx.vHistory[1] = {-1.5f, 0, 2};
    fx.vDirection = {1, 0, 0};
    fx.vQuadUp = {0, 1, 0};
    fx.vQuadRight = {0, 0, 1};
    // The life fraction the ribbon is coloured from, set here by hand.
    fx.fLifeFraction = 0.0f;
    // Only the sparks are built again, from the values just set.
    g_FxMgr.BuildSparks();
    ASSERT_EQ(g_FxMgr.SparkCount(), 1u);
    Clear(1.0f);
    g_FxMgr.Render();
    // Orange 0xBA4200 at full alpha added to the background.
    ExpectNear(PixelAt({-0.5f, 0.08f, 2}), 0xDA8260);
    // Ribbons are at most 0.45 wide, so y 1.2 is outside.
    EXPECT_EQ(PixelAt({0, 1.2f, 2}), kBackground);
}

TEST_F(FxRenderTest, TheDistortionStageDrawsTheRecordsAndEmptiesThem) {
    DistortionRecord* r = g_FxMgr.GetDistortionRecord("tex\\haze.dds");
    ASSERT_NE(r, nullptr);
    const math::Vec3 at = {0, 0, 50};
    FxInstance& fx = Sprite(1, at, 0);
    fx.vSize = {20, 20, 1};
    fx.pDistortion = r;
    Frame();
    ASSERT_EQ(r->dwTriangleCount, 2u);
    // The clear colour shows where no quad is drawn.
    d_.dev->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF8080, 1.0f, 0);
    g_FxMgr.DrawDistortion();
    // Drawing empties the record, so the next build starts from no triangles.
    EXPECT_EQ(r->dwTriangleCount, 0u);
    // The haze file is missing: white, opaque.
    EXPECT_EQ(PixelAt(at), 0xFFFFFFu);
    EXPECT_EQ(PixelAt({25, 25, 50}), 0xFF8080u);
}

} // namespace
