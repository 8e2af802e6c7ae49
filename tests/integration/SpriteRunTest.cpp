// Sprites and the debug arrow drawn in the demo world by the real frame
// driver on the program's own device. Sprites are made as code makes them,
// objects of type 5 through the engine's AddObject. Each picture is drawn
// twice in the same state, with the sprites' drawing on and off, so the
// second is the background the first was blended over; the colour expected
// where a sprite projects is computed from that background, the middle texel
// of its texture file and its colour (white, as every sprite starts), by the
// factors of its blend.
//
// ZT_SPRITE_PICTURE=DIR saves the views as DIR/sprite_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Records.h"
#include "game/save/SaveMgr.h"
#include "platform/os/Os.h"
#include "render/SpriteMgr.h"
#include "render/ViewLines.h"
#include "tests/integration/Blends.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "tests/support/SpriteObject.h"
#include "world/ObjectApi.h"
#include "world/WorldHooks.h"

namespace sprite_run_test {

namespace {

using blends::Blend;
using blends::Blended;
using blends::Farthest;
using support::Channels;
using support::Rgb;
using namespace spriteflags;

constexpr uint32_t kWhite = 0xFFFFFFFF;

struct SpriteSetup {
    const char* texture;
    uint32_t flags;
    uint32_t flags2;
    math::Vec3 at;
    math::Vec3 scale{48, 48, 1};
};

class SpriteRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        // The fixed-function picture: no post-processing reworks the colours.
        HoldStill(true);
        DrawSprites = true;
        ASSERT_TRUE(StartShown(2));
        LeaveOutTheCharacters();
    }

    // A sprite made as code makes one.
    static ObjectRecord* Make(const SpriteSetup& s, const orientation& o = orientation{}) {
        ObjectRecord* h =
            g_Engine.AddObject(support::SpriteObject(s.texture, s.flags, s.flags2, s.at, s.scale, o));
        EXPECT_NE(h, nullptr) << s.texture;
        return h;
    }

    uint32_t MiddleTexel(const char* file) const { return blends::MiddleTexel(dir_, file); }

    static Pair DrawnWithAndWithout() { return DeviceWorldRun::DrawnWithAndWithout(DrawSprites); }
    static void Save(const char* name) { SavePicture("ZT_SPRITE_PICTURE", std::string("sprite_") + name); }
    static math::Vec3 Right() { return g_Camera.Orientation().right; }

    support::Restore<bool> drawSprites_{DrawSprites};
};

// ---- The three blends --------------------------------------------------------------------------

struct BlendCase {
    const char* name;
    const char* texture;
    uint32_t flags2;
    Blend blend;
};
std::ostream& operator<<(std::ostream& o, const BlendCase& c) {
    return o << c.name;
}

class SpriteBlendRun : public SpriteRun, public ::testing::WithParamInterface<BlendCase> {};

// Seen against the sky above the hall's north wall.
TEST_P(SpriteBlendRun, TheSpriteMixesWithThePictureBehindItByItsBlend) {
    const BlendCase& c = GetParam();
    const math::Vec3 at{0, 300, 300}, eye{0, 120, -100};
    const ObjectRecord* h = Make({c.texture, kShown, c.flags2, at});
    ASSERT_NE(h, nullptr);
    RunAt(eye, at, 3);
    const Pair p = DrawnWithAndWithout();
    Save(c.name);

    const Rgb background = At(p.without, at);
    const Rgb expected = Blended(c.blend, background, MiddleTexel(c.texture), kWhite);
    EXPECT_LE(Farthest(At(p.with, at), expected), 4)
        << At(p.with, at) << " over " << background << ", expected " << expected;
    switch (c.blend) {
    case Blend::Additive:
        EXPECT_GT(expected.Sum(), background.Sum() + 40) << "brightens";
        break;
    case Blend::Multiply:
        EXPECT_LT(expected.Sum(), background.Sum() - 40) << "darkens";
        break;
    case Blend::Alpha:
        EXPECT_GT(Farthest(expected, background), 30) << "shows";
        break;
    }
    // Beside the quad (half its side is 24 units) the picture is as it was.
    const math::Vec3 beside = at + Right() * 40.0f;
    EXPECT_EQ(Farthest(At(p.with, beside), At(p.without, beside)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DemoWorld, SpriteBlendRun,
    ::testing::Values(BlendCase{"Additive", "textures\\spr_glow.tga", kAdditive, Blend::Additive},
                      BlendCase{"Multiply", "textures\\spr_smudge.tga", kMultiply, Blend::Multiply},
                      BlendCase{"Normal", "textures\\spr_sign.tga", 0, Blend::Alpha}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Depth and distance ------------------------------------------------------------------------

// Two additive sprites of two textures behind the hall's north wall (z 512):
// the one drawn without the depth test shows through the wall, its twin does
// not, until it is brought in front of the wall.
TEST_F(SpriteRun, OnlyTheSpriteWithoutTheDepthTestShowsThroughAWall) {
    const char* glow = "textures\\spr_glow.tga";
    const char* white = "textures\\bialy.tga";
    const math::Vec3 through{-100, 120, 600}, hidden{100, 120, 600};
    ASSERT_NE(Make({glow, kShown | kNoDepthTest, kAdditive, through}), nullptr);
    ObjectRecord* twin = Make({white, kShown, kAdditive, hidden});
    ASSERT_NE(twin, nullptr);
    const math::Vec3 eye{0, 120, -100}, at{0, 120, 600};
    RunAt(eye, at, 3);
    Pair p = DrawnWithAndWithout();
    Save("through_wall");
    ASSERT_TRUE(twin->pSprite->bVisible) << "culled rather than hidden";
    const Rgb expected = Blended(Blend::Additive, At(p.without, through), MiddleTexel(glow), kWhite);
    EXPECT_GT(expected.Sum(), At(p.without, through).Sum() + 40);
    EXPECT_LE(Farthest(At(p.with, through), expected), 4) << At(p.with, through) << ", expected " << expected;
    EXPECT_EQ(Farthest(At(p.with, hidden), At(p.without, hidden)), 0) << "the twin is hidden";

    // In front of the wall the twin is drawn (its verdict is renewed after
    // 700 / 5120 s).
    const math::Vec3 front{100, 120, 450};
    SetObjectPosition(twin, front);
    RunAt(eye, at, 6);
    p = DrawnWithAndWithout();
    const Rgb twinExpected = Blended(Blend::Additive, At(p.without, front), MiddleTexel(white), kWhite);
    EXPECT_GT(Farthest(twinExpected, At(p.without, front)), 20);
    EXPECT_LE(Farthest(At(p.with, front), twinExpected), 4)
        << At(p.with, front) << ", expected " << twinExpected;
}

// With the far distance lowered to 300, a sprite 510 units away is drawn
// only when its second flags lift the distance limit.
TEST_F(SpriteRun, ASpriteWithoutADistanceLimitIsDrawnBeyondTheFarDistance) {
    const char* glow = "textures\\spr_glow.tga";
    const char* white = "textures\\bialy.tga";
    const math::Vec3 unlimited{-100, 120, 100}, limited{100, 120, 100};
    ASSERT_NE(Make({glow, kShown, kAdditive | kNoDistanceLimit, unlimited}), nullptr);
    ASSERT_NE(Make({white, kShown, kAdditive, limited}), nullptr);
    g_Camera.SetFarZ(300.0f);
    const math::Vec3 eye{0, 120, -400}, at{0, 120, 100};
    ASSERT_GT(math::Vec3Distance(eye, unlimited), 500.0f);
    RunAt(eye, at, 3);
    const Pair p = DrawnWithAndWithout();
    Save("far");
    const Rgb expected = Blended(Blend::Additive, At(p.without, unlimited), MiddleTexel(glow), kWhite);
    EXPECT_GT(expected.Sum(), At(p.without, unlimited).Sum() + 40);
    EXPECT_LE(Farthest(At(p.with, unlimited), expected), 4)
        << At(p.with, unlimited) << ", expected " << expected;
    EXPECT_EQ(Farthest(At(p.with, limited), At(p.without, limited)), 0) << "beyond the far distance";
}

// ---- Saved and loaded ----------------------------------------------------------------------------

// World sprites of the three blends against the sky, one of them on its own
// tilted axes, go through the save file's blocks: the load makes each again
// (sprites are never matched to a live object) and deletes the old ones, and
// the picture is the one drawn before.
TEST_F(SpriteRun, LoadedSpritesAreMadeAgainAndDrawnTheSame) {
    // The sign's own axes: its height along the forward axis, tilted 1.2
    // radians from the vertical in the picture's plane, its width along up.
    orientation tilted;
    tilted.InitDirection(math::Vec3{std::sin(1.2f), std::cos(1.2f), 0.0f});
    const SpriteSetup placed[] = {
        {"textures\\spr_glow.tga", kShown, kAdditive, {-90, 300, 300}},
        {"textures\\spr_smudge.tga", kShown, kMultiply, {0, 300, 300}},
        {"textures\\spr_sign.tga", kShown | kOwnAxes, 0, {90, 300, 300}, {24, 64, 1}},
    };
    std::vector<const ObjectRecord*> old;
    for (size_t i = 0; i < std::size(placed); ++i) {
        ObjectRecord* h = Make(placed[i], i == 2 ? tilted : orientation{});
        ASSERT_NE(h, nullptr);
        h->bWorldObject = 1;
        old.push_back(h);
    }
    const math::Vec3 eye{0, 120, -100}, at{0, 300, 300};
    RunAt(eye, at, 3);
    const Pair before = DrawnWithAndWithout();
    Save("before_load");
    // Each sprite changes the picture where it projects; the sign also 18
    // units to the side, which only its own tilted axes cover (facing the
    // camera it would be 24 units wide).
    std::vector<math::Vec3> probes;
    for (const SpriteSetup& s : placed)
        probes.push_back(s.at);
    probes.push_back(placed[2].at + tilted.forward * 19.2f);
    for (const math::Vec3& point : probes)
        EXPECT_GT(Farthest(At(before.with, point), At(before.without, point)), 20);

    const int sprites = g_SpriteMgr.NumSprites();
    ASSERT_TRUE(g_SaveMgr.LoadFile("save\\run.sav", g_SaveMgr.Compose(false, nullptr)));
    g_SaveMgr.m_bWaitForContinue = false;

    // The player's laser dust, made by code, stays as it was.
    EXPECT_EQ(g_SpriteMgr.NumSprites(), sprites);
    int remade = 0;
    for (int slot = EEngine::FIRST_SPRITE; slot < EEngine::MAX_OBJECTS; ++slot) {
        const ObjectRecord* h = g_Engine.Object(slot);
        if (!h->bUsed || !h->bWorldObject) continue;
        EXPECT_EQ(std::count(old.begin(), old.end(), h), 0) << "slot " << slot << " is not made again";
        EXPECT_NE(h->pSprite, nullptr);
        ++remade;
    }
    EXPECT_EQ(remade, 3);

    RunAt(eye, at, 3);
    const Pair after = DrawnWithAndWithout();
    Save("after_load");
    for (const math::Vec3& point : probes) {
        EXPECT_LE(Farthest(At(after.with, point), At(before.with, point)), 1)
            << At(after.with, point) << " drawn before as " << At(before.with, point);
        EXPECT_LE(Farthest(At(after.without, point), At(before.without, point)), 1);
    }
}

// ---- The debug arrow -----------------------------------------------------------------------------

// The arrow drawn inside the scene where the debug views draw theirs: after
// the world's effects, from the lasers' hook, and at the scene's end, from
// the characters' debug view's hook, after the path graph's; the test wraps
// the hook.
struct Arrow {
    static inline bool on = false;
    static inline math::Vec3 from, to;
    static inline uint32_t color = 0;
    static inline worldhooks::Hooks game;
    static void AfterLasers() {
        game.LasersRender();
        if (on) g_ViewLines.Strzalka(&from, &to, color, nullptr);
    }
    static void AfterCharacters() {
        game.DrawCharactersDebug();
        if (on) g_ViewLines.Strzalka(&from, &to, color, nullptr);
    }
};

enum class ArrowHook { Lasers, CharactersDebug };

class ArrowRun : public SpriteRun, public ::testing::WithParamInterface<ArrowHook> {
  protected:
    void SetUp() override {
        SpriteRun::SetUp();
        Arrow::game = worldhooks::Installed();
        worldhooks::Hooks hooks = Arrow::game;
        if (GetParam() == ArrowHook::Lasers)
            hooks.LasersRender = &Arrow::AfterLasers;
        else
            hooks.DrawCharactersDebug = &Arrow::AfterCharacters;
        worldhooks::Install(hooks);
    }
    void TearDown() override {
        worldhooks::Install(Arrow::game);
        Arrow::on = false;
        SpriteRun::TearDown();
    }
    // Where a world point lands on the picture, by GLM's left-handed view of
    // the camera's eye and axes and the camera's projection.
    static std::pair<int, int> PixelOf(const math::Vec3& p) {
        const math::Vec3 e = g_Camera.GetPosition();
        const orientation& o = g_Camera.Orientation();
        const glm::vec3 eye(e.x, e.y, e.z);
        const glm::mat4 view = glm::lookAtLH(eye, eye + glm::vec3(o.forward.x, o.forward.y, o.forward.z),
                                             glm::vec3(o.up.x, o.up.y, o.up.z));
        glm::mat4 projection;
        const math::Matrix& m = g_Camera.Projection();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                projection[r][c] = m.m[r][c];
        const glm::vec4 clip = projection * view * glm::vec4(p.x, p.y, p.z, 1.0f);
        return {int((clip.x / clip.w + 1.0f) * 0.5f * kW), int((1.0f - clip.y / clip.w) * 0.5f * kH)};
    }
    // The pixels of the 3 x 3 around where a point lands that the arrow
    // drew: the lines blend over the picture as the scene's last draw left
    // the blending, so the channels the colour has in full are read, risen
    // to full from well below.
    static int Drawn(const Pair& p, const math::Vec3& point, uint32_t color) {
        const auto [cx, cy] = PixelOf(point);
        const Rgb want = Channels(color);
        const auto full = [&want](const Rgb& c, int at) {
            return (want.r < 255 || c.r >= at) && (want.g < 255 || c.g >= at) && (want.b < 255 || c.b >= at);
        };
        int found = 0;
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x >= int(kW) || y >= int(kH)) continue;
                const size_t i = size_t(y) * kW + size_t(x);
                found += full(Channels(p.with[i]), 240) && !full(Channels(p.without[i]), 160);
            }
        }
        return found;
    }
    // The pixels of the 3 x 3 around where a point lands in which a channel
    // the colour lacks rose by more than 32 with the arrow: a white or
    // wrongly tinted arrow.
    static int Tinted(const Pair& p, const math::Vec3& point, uint32_t color) {
        const auto [cx, cy] = PixelOf(point);
        const Rgb want = Channels(color);
        int found = 0;
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x >= int(kW) || y >= int(kH)) continue;
                const size_t i = size_t(y) * kW + size_t(x);
                const Rgb w = Channels(p.with[i]), o = Channels(p.without[i]);
                found += (want.r == 0 && w.r > o.r + 32) || (want.g == 0 && w.g > o.g + 32) ||
                         (want.b == 0 && w.b > o.b + 32);
            }
        }
        return found;
    }
};

// An arrow pointing up and away from the eye: without an orientation its
// barbs spread sideways, along the horizontal axis square to it; the shaft
// and the barbs in the arrow's colour, whatever the passes before it left
// on the first texture stage.
TEST_P(ArrowRun, TheArrowsShaftAndBothBarbsAreDrawnWhereTheyProject) {
    const math::Vec3 eye{0, 120, -120}, at{0, 120, 0};
    Arrow::from = {0, 80, -20};
    Arrow::to = {0, 150, 20};
    Arrow::color = 0xFFFF00FF;
    RunAt(eye, at, 3);
    Arrow::on = true;
    const Pair p = DeviceWorldRun::DrawnWithAndWithout(Arrow::on);
    Save("arrow");

    const glm::vec3 from(Arrow::from.x, Arrow::from.y, Arrow::from.z),
        to(Arrow::to.x, Arrow::to.y, Arrow::to.z);
    const glm::vec3 d = glm::normalize(to - from);
    const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0, 1, 0), d));
    const auto point = [](const glm::vec3& v) { return math::Vec3{v.x, v.y, v.z}; };
    const glm::vec3 barbs[2] = {to - 12.0f * d + 8.0f * side, to - 12.0f * d - 8.0f * side};
    EXPECT_GT(Drawn(p, point((from + to) * 0.5f), Arrow::color), 0) << "the shaft";
    EXPECT_EQ(Tinted(p, point((from + to) * 0.5f), Arrow::color), 0) << "the shaft in its colour";
    for (const glm::vec3& barb : barbs) {
        EXPECT_GT(Drawn(p, point((to + barb) * 0.5f), Arrow::color), 0) << "a barb";
        EXPECT_EQ(Tinted(p, point((to + barb) * 0.5f), Arrow::color), 0) << "a barb in its colour";
    }
    // Between the barbs, off every line, the picture is as it was.
    const glm::vec3 between = to - 12.0f * d + 4.0f * side;
    EXPECT_EQ(Drawn(p, point(between), Arrow::color), 0);
}

INSTANTIATE_TEST_SUITE_P(Hooks, ArrowRun, ::testing::Values(ArrowHook::Lasers, ArrowHook::CharactersDebug),
                         [](const ::testing::TestParamInfo<ArrowHook>& info) {
                             return info.param == ArrowHook::Lasers ? "AfterLasers" : "AtTheScenesEnd";
                         });

} // namespace

} // namespace sprite_run_test
