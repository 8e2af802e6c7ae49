// The HUD's map corner, pointers and timed texts without a device: the
// heading angle and the minimap's offsets, range and turn; the waypoint's
// projection and edge arrows; the countdown's text, colour and clicks; the
// intro pages; the typed caption's timing, clicks and cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace panel_elements_test {
namespace {

using math::kPi;

// Fixture for the tests that run whole HUD frames on the global panel: it starts each test from a
// freshly initialised panel and fixed globals, and `saved_` names every global that `SetUp`
// overwrites.
class PanelElements : public ::testing::Test {
  protected:
    // Pins each global the HUD's `Update` and `Render` read in these tests to one value, so a
    // result does not depend on what an earlier test left behind; `Init` runs first so the flags
    // below are set on a ready panel.
    void SetUp() override {
        g_Panel.Init();
        WideScreen = mucha = false;
        PlayerDead = MissionFailed = 0;
        g_f2DScaleX = g_f2DScaleY = 1.0f;
        g_Engine.m_bScriptedCamera = 0;
        g_Engine.m_bWorldShown = 1;
        g_Engine.m_fFrameTime = 0.1f;
        g_MainGame.m_iLevelFrame = 300;
        g_Player.m_bCountdown = false;
        g_Player.m_fCountdownTime = 0;
    }
    // `Destroy` then `Init` leaves `g_Panel` initialised again, because the plain `TEST`s in this
    // file call `CPanel` without this fixture; the countdown is switched off since the clock test
    // turns it on.
    void TearDown() override {
        g_Panel.Destroy();
        g_Panel.Init();
        g_Player.m_bCountdown = false;
        g_Player.m_fCountdownTime = 0;
    }
    // One game frame of the HUD at the frame time.
    static void Frame(float dt) {
        g_Engine.m_fFrameTime = dt;
        g_Panel.Update();
        g_Panel.Render();
    }
    // `TypedCaptionText` is given the buffer's size as its bound; the returned string is what the
    // caption shows, with `_` as the cursor.
    static std::string Caption() {
        char text[300];
        g_Panel.TypedCaptionText(text, sizeof text);
        return text;
    }
    // The template's type list follows the order of the references below, one type per global.
    support::Restore<bool, bool, uint8_t, uint8_t, float, float, uint8_t, uint8_t, float, int32_t> saved_{
        WideScreen,
        mucha,
        PlayerDead,
        MissionFailed,
        g_f2DScaleX,
        g_f2DScaleY,
        g_Engine.m_bScriptedCamera,
        g_Engine.m_bWorldShown,
        g_Engine.m_fFrameTime,
        g_MainGame.m_iLevelFrame};
};

// ---- Heading angle ---------------------------------------------------------------------------

struct HeadingCase {
    const char* label;
    math::Vec3 forward, right, direction;
    // Expected result in radians: positive to the camera's right, negative to its left.
    float angle;
};

class Heading : public ::testing::TestWithParam<HeadingCase> {};

// Only the horizontal parts count. Worked: looking east (forward `{1,0,0}`, right `{0,0,-1}`),
// north `{0,0,1}` lies on the left, so the angle is −π/2. With forward `{0,0.8,0.6}` and direction
// `{1,50,1}` flattened to `{1,0,1}`, the angle is 45°.
TEST_P(Heading, IsSignedByTheCamerasRightAxis) {
    const HeadingCase& c = GetParam();
    EXPECT_NEAR(CPanel::HeadingAngle(c.forward, c.right, c.direction), c.angle, 1e-4f);
}

// The last argument turns each case's label into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, Heading,
    ::testing::Values(HeadingCase{"Ahead", {0, 0, 1}, {1, 0, 0}, {0, 0, 5}, 0.0f},
                      HeadingCase{"Right", {0, 0, 1}, {1, 0, 0}, {3, 0, 0}, kPi / 2},
                      HeadingCase{"Left", {0, 0, 1}, {1, 0, 0}, {-3, 0, 0}, -kPi / 2},
                      HeadingCase{"Behind", {0, 0, 1}, {1, 0, 0}, {0, 0, -2}, kPi},
                      HeadingCase{"NorthSeenLookingEast", {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, -kPi / 2},
                      HeadingCase{"HeightIsDropped", {0, 0.8f, 0.6f}, {1, 0, 0}, {1, 50, 1}, kPi / 4},
                      HeadingCase{"StraightUpCountsAsNoForward", {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, kPi / 2}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return info.param.label; });

// ---- Minimap ---------------------------------------------------------------------------------

TEST(MinimapRange, AFarPointLiesOnTheRimInItsDirectionAndANearOneStays) {
    const math::Vec3 camera{100, 40, -200};
    // The offset from the camera is (1800, 2400), a 3-4-5 triangle, so the point is 3000 away.
    // Clamping to 1500 halves it to (900, 1200) in the same direction.
    const math::Vec3 far = CPanel::ClampToMinimapRange({100 + 1800, 7, -200 + 2400}, camera); // 3000 away
    EXPECT_NEAR(std::hypot(far.x - camera.x, far.z - camera.z), 1500.0f, 1e-2f);
    EXPECT_NEAR(far.x - camera.x, 900.0f, 1e-2f);
    EXPECT_NEAR(far.z - camera.z, 1200.0f, 1e-2f);
    EXPECT_EQ(far.y, 7.0f) << "the height is kept";
    // This point is (600, −800) from the camera, 1000 away, which is inside the 1500 range and so
    // must come back unchanged.
    const math::Vec3 near{100 + 600, 0, -200 - 800};
    const math::Vec3 kept = CPanel::ClampToMinimapRange(near, camera);
    EXPECT_EQ(kept.x, near.x);
    EXPECT_EQ(kept.z, near.z);
    // Height does not count towards the range.
    const math::Vec3 high = CPanel::ClampToMinimapRange({100, 5000, -200 + 1000}, camera);
    EXPECT_EQ(high.z, -200 + 1000.0f);
}

// 1500 units at 20.8 units a pixel gives about 72.1 pixels. The check holds along both axes and
// along a diagonal, where 2121.32 on each axis is 3000 away.
TEST(MinimapRange, AShotMarker3000AwaySitsOnTheMapsRim) {
    // The rim: 1500 units at 20.8 units a pixel (sy 1) from the map's centre.
    const math::Vec3 camera{0, 0, 0};
    for (const math::Vec3 p :
         {math::Vec3{3000, 0, 0}, math::Vec3{0, 0, -3000}, math::Vec3{-2121.32f, 0, 2121.32f}}) {
        const math::Vec2 o = CPanel::MinimapOffset(CPanel::ClampToMinimapRange(p, camera), camera, 1.0f);
        EXPECT_NEAR(std::hypot(o.x, o.y), 1500.0f / 20.8f, 1e-2f) << p.x << "," << p.z;
    }
}

// One placement case: a camera orientation, a point, the vertical scale `sy`, and where the point
// must land on the turned map.
struct OffsetCase {
    const char* label;
    math::Vec3 forward, right; // the camera's axes
    math::Vec3 point;          // relative to the camera
    float sy;
    math::Vec2 onScreen; // from the map's centre, after the map's turn
};

class MinimapPlacement : public ::testing::TestWithParam<OffsetCase> {};

// North up before the turn; turned by the heading of north, the way the
// camera looks points up the screen and its right to the right.
TEST_P(MinimapPlacement, OffsetsTurnWithTheHeading) {
    const OffsetCase& c = GetParam();
    const math::Vec3 camera{250, 30, -40};
    const math::Vec2 offset = CPanel::MinimapOffset(camera + c.point, camera, c.sy);
    const math::Vec2 turned = CPanel::Rotate2D(offset, CPanel::HeadingAngle(c.forward, c.right, {0, 0, 1}));
    EXPECT_NEAR(turned.x, c.onScreen.x, 1e-3f);
    EXPECT_NEAR(turned.y, c.onScreen.y, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinimapPlacement,
    ::testing::Values(
        OffsetCase{"NorthAheadIsUp", {0, 0, 1}, {1, 0, 0}, {0, 0, 208}, 1.0f, {0, -10}},
        OffsetCase{"EastIsRightFacingNorth", {0, 0, 1}, {1, 0, 0}, {104, 0, 0}, 1.0f, {5, 0}},
        OffsetCase{"ScaledBySy", {0, 0, 1}, {1, 0, 0}, {208, 0, -208}, 0.5f, {5, 5}},
        OffsetCase{"EastAheadIsUpFacingEast", {1, 0, 0}, {0, 0, -1}, {208, 0, 0}, 1.0f, {0, -10}},
        OffsetCase{"SouthIsRightFacingEast", {1, 0, 0}, {0, 0, -1}, {0, 0, -208}, 1.0f, {10, 0}},
        OffsetCase{"WestAheadIsUpFacingWest", {-1, 0, 0}, {0, 0, 1}, {-208, 0, 0}, 1.0f, {0, -10}},
        OffsetCase{"NorthIsDownFacingSouth", {0, 0, -1}, {-1, 0, 0}, {0, 0, 208}, 1.0f, {0, 10}}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.label; });

// At half health or more the frame keeps its full colour; at zero or below it is pure red. In
// between, each channel moves linearly. At 0.25 every channel sits about half way, for example red
// 0x9A to 0xFF gives 0xCD.
TEST(MinimapFrame, TurnsRedBelowHalfHealth) {
    EXPECT_EQ(CPanel::FrameColour(1.0f), 0xFF9AEAFBu);
    EXPECT_EQ(CPanel::FrameColour(0.5f), 0xFF9AEAFBu);
    EXPECT_EQ(CPanel::FrameColour(0.0f), 0xFFFF0000u);
    EXPECT_EQ(CPanel::FrameColour(-3.0f), 0xFFFF0000u);
    // A quarter: half way.
    EXPECT_EQ(CPanel::FrameColour(0.25f), 0xFFCD757Eu);
}

// The highlight starts at 48 and falls at 128 units a second. 1/64 is exact in float, so after 20
// frames it reaches 8 exactly, and it is held there however long the frames run on.
TEST_F(PanelElements, TheWaypointHighlightShrinksFrom48To8In031SecondsAndStays) {
    g_Panel.HighlightWaypoint();
    EXPECT_EQ(g_Panel.m_fWaypointHighlight, 48.0f);
    // 40 units at 128 a second: 0.3125 s, 20 frames of 1/64 s.
    for (int i = 0; i < 19; ++i)
        Frame(1.0f / 64);
    EXPECT_GT(g_Panel.m_fWaypointHighlight, 8.0f) << "still falling at 0.297 s";
    Frame(1.0f / 64);
    EXPECT_EQ(g_Panel.m_fWaypointHighlight, 8.0f) << "at 0.3125 s";
    for (int i = 0; i < 100; ++i)
        Frame(0.05f);
    EXPECT_EQ(g_Panel.m_fWaypointHighlight, 8.0f);
}

// ---- Waypoint ----------------------------------------------------------------------------------

// The camera at the origin looking north, 90 degrees wide, square.
math::Matrix View() {
    // Left-handed view from the origin looking along +z (north), with +y up.
    return math::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
}
math::Matrix Projection() {
    // 90° vertical field of view, aspect 1, near plane 1 and far plane 10000; tan 45° = 1, so x/z
    // or y/z of 1 reaches the screen's edge.
    return math::MatrixPerspectiveFovLH(kPi / 2, 1.0f, 1.0f, 10000.0f);
}

// The screen is 1024×768 virtual units scaled by `sx`/`sy`: the centre is 512×0.5 = 256 and
// 384×0.25 = 96. For (50, 25, 100), x/z = 0.5 moves 256 virtual units right, giving 128 after
// scaling. y/z = 0.25 moves 96 virtual units up, giving 24 after scaling. A point behind the
// camera is expected where its mirror ahead would land, so its side is not flipped.
TEST(WaypointProjection, AheadIsWhereThePerspectivePutsItAndBehindKeepsItsSide) {
    const float sx = 0.5f, sy = 0.25f;
    const math::Vec2 centre = CPanel::ProjectToScreen({0, 0, 100}, View(), Projection(), sx, sy);
    EXPECT_NEAR(centre.x, 256.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 96.0f, 1e-3f);
    // Half way to the edge of the 90 degree view.
    const math::Vec2 right = CPanel::ProjectToScreen({50, 25, 100}, View(), Projection(), sx, sy);
    EXPECT_NEAR(right.x, 256.0f + 128.0f, 1e-2f);
    EXPECT_NEAR(right.y, 96.0f - 24.0f, 1e-2f);
    // Behind and to the right: still right of the centre, and above when above.
    const math::Vec2 behind = CPanel::ProjectToScreen({50, 25, -100}, View(), Projection(), sx, sy);
    EXPECT_NEAR(behind.x, right.x, 1e-2f);
    EXPECT_NEAR(behind.y, right.y, 1e-2f);
    const math::Vec2 behindLeft = CPanel::ProjectToScreen({-50, 0, -100}, View(), Projection(), sx, sy);
    EXPECT_LT(behindLeft.x, 256.0f);
    // Level with the eye: finite.
    const math::Vec2 level = CPanel::ProjectToScreen({10, 0, 0}, View(), Projection(), sx, sy);
    EXPECT_TRUE(std::isfinite(level.x) && std::isfinite(level.y));
    EXPECT_GT(level.x, 256.0f);
}

struct ArrowCase {
    const char* label;
    // `point` is where the waypoint projected before placement.
    math::Vec2 point; // virtual units
    CPanel::WaypointArrow arrow;
    // `placed` is the arrow's position after it is moved onto the margin.
    math::Vec2 placed; // virtual units
};

class WaypointArrows : public ::testing::TestWithParam<ArrowCase> {};

// Moved along its line from the centre onto the 24-unit margin; the arrow
// by the edge it ends near.
TEST_P(WaypointArrows, APointOffAnEdgeGetsThatEdgesArrow) {
    const ArrowCase& c = GetParam();
    for (const float s : {1.0f, 0.3125f}) {
        // `NUM_ARROWS` is not a real arrow, so a match below shows `PlaceWaypointArrow` wrote the
        // arrow.
        CPanel::WaypointArrow arrow = CPanel::NUM_ARROWS;
        const math::Vec2 p = CPanel::PlaceWaypointArrow({c.point.x * s, c.point.y * s}, s, s, &arrow);
        EXPECT_EQ(arrow, c.arrow) << s;
        EXPECT_NEAR(p.x, c.placed.x * s, 1.0f) << s;
        EXPECT_NEAR(p.y, c.placed.y * s, 1.0f) << s;
        EXPECT_GE(p.x, 24 * s - 1e-3f);
        EXPECT_LE(p.x, 1000 * s + 1e-3f);
        EXPECT_GE(p.y, 24 * s - 1e-3f);
        EXPECT_LE(p.y, 744 * s + 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaypointArrows,
    ::testing::Values(ArrowCase{"OffTheRight", {3000, 384}, CPanel::ARROW_RIGHT, {1000, 384}},
                      ArrowCase{"OffTheLeft", {-5000, 384}, CPanel::ARROW_LEFT, {24, 384}},
                      ArrowCase{"OffTheTop", {512, -900}, CPanel::ARROW_UP, {512, 24}},
                      ArrowCase{"OffTheBottom", {512, 4000}, CPanel::ARROW_DOWN, {512, 744}},
                      // Along the line to the centre: a quarter of the way out.
                      ArrowCase{"OffTheRightAndDown", {1500, 628}, CPanel::ARROW_RIGHT, {1000, 504.5f}},
                      ArrowCase{"JustOffTheLeft", {20, 300}, CPanel::ARROW_LEFT, {24, 300.7f}},
                      // Behind the camera a point may project inside.
                      ArrowCase{"InsideGoesOutToItsEdge", {800, 384}, CPanel::ARROW_RIGHT, {1000, 384}},
                      ArrowCase{"InsideAboveGoesUp", {512, 300}, CPanel::ARROW_UP, {512, 24}},
                      ArrowCase{"FarOffIsNoSlower", {1e9f, 384}, CPanel::ARROW_RIGHT, {1000, 384}},
                      ArrowCase{"NotANumberStaysInTheCentreWithTheLeftArrow",
                                {std::numeric_limits<float>::quiet_NaN(), 0},
                                CPanel::ARROW_LEFT,
                                {512, 384}}),
    [](const ::testing::TestParamInfo<ArrowCase>& info) { return info.param.label; });

// Projects points behind the camera through the real projection, then places them, checking that
// the arrow still points to the side the point lies on.
TEST(WaypointArrows, ABehindPointsArrowIsOnItsSide) {
    for (const auto& [point, arrow] : {std::pair{math::Vec3{500, 0, -100}, CPanel::ARROW_RIGHT},
                                       std::pair{math::Vec3{-500, 0, -100}, CPanel::ARROW_LEFT},
                                       std::pair{math::Vec3{0, 500, -100}, CPanel::ARROW_UP},
                                       std::pair{math::Vec3{0, -500, -100}, CPanel::ARROW_DOWN}}) {
        CPanel::WaypointArrow got = CPanel::NUM_ARROWS;
        CPanel::PlaceWaypointArrow(CPanel::ProjectToScreen(point, View(), Projection(), 1, 1), 1, 1, &got);
        EXPECT_EQ(got, arrow) << point.x << "," << point.y;
    }
}

// ---- Weapon list -------------------------------------------------------------------------------

TEST(WeaponIcons, TheCurrentIsFullSizeAndTheOthersTwoThirds) {
    // The current weapon's icon is 90×45, and its right edge lands at 990 for the argument 700.
    const CPanel::IconRect current = CPanel::WeaponIconRect(700, true);
    EXPECT_FLOAT_EQ(current.right - current.left, 90.0f);
    EXPECT_FLOAT_EQ(current.bottom - current.top, 45.0f);
    EXPECT_FLOAT_EQ(current.right, 990.0f);
    // Other weapons' icons are 0.66 of that size; here the argument 600 is where the icon's bottom
    // lands.
    const CPanel::IconRect other = CPanel::WeaponIconRect(600, false);
    EXPECT_NEAR(other.right - other.left, 90.0f * 0.66f, 1e-3f);
    EXPECT_NEAR(other.bottom - other.top, 45.0f * 0.66f, 1e-3f);
    EXPECT_FLOAT_EQ(other.bottom, 600.0f);
}

struct AmmoCase {
    const char* label;
    // `carried` is written to slot 3 of `m_dwAmmo` and `grenades` to `m_dwGrenades` before
    // `AmmoOf` runs.
    uint32_t magazine, weaponId, carried, grenades;
    CPanel::AmmoNumbers numbers;
};

// Every carried slot starts empty (a test before may have filled one) and
// comes back as it was.
class AmmoNumbers : public ::testing::TestWithParam<AmmoCase> {
  protected:
    // The slots are copied into `ammo_` before being zeroed, so `TearDown` can copy them back.
    void SetUp() override {
        std::memcpy(ammo_, g_WeaponMgr.m_dwAmmo, sizeof ammo_);
        std::memset(g_WeaponMgr.m_dwAmmo, 0, sizeof g_WeaponMgr.m_dwAmmo);
    }
    void TearDown() override { std::memcpy(g_WeaponMgr.m_dwAmmo, ammo_, sizeof ammo_); }
    // Sized from the element count of `m_dwAmmo`, so the copies in `SetUp` and `TearDown` cover
    // the whole array.
    uint32_t ammo_[sizeof g_WeaponMgr.m_dwAmmo / sizeof g_WeaponMgr.m_dwAmmo[0]];
    support::Restore<uint32_t> saved_{g_WeaponMgr.m_dwGrenades};
};

// Only slot 3 holds rounds. Weapon id 3 reads them, id 2 reads its own zeroed slot, and id 9 is
// past the slots, so its reserve must be 0 while the magazine and grenades pass through.
TEST_P(AmmoNumbers, TheMagazineTheRoundsCarriedForTheWeaponAndTheGrenades) {
    const AmmoCase& c = GetParam();
    g_WeaponMgr.m_dwAmmo[3] = c.carried;
    g_WeaponMgr.m_dwGrenades = c.grenades;
    ItemSlot weapon{};
    weapon.dwMagazine = c.magazine;
    weapon.dwWeaponId = c.weaponId;
    const CPanel::AmmoNumbers n = CPanel::AmmoOf(weapon);
    EXPECT_EQ(n.magazine, c.numbers.magazine);
    EXPECT_EQ(n.reserve, c.numbers.reserve);
    EXPECT_EQ(n.grenades, c.numbers.grenades);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmmoNumbers,
    ::testing::Values(AmmoCase{"Loaded", 12, 3, 90, 2, {12, 90, 2}}, AmmoCase{"Empty", 0, 3, 0, 0, {0, 0, 0}},
                      AmmoCase{"AnotherWeaponsRoundsAreNotItsOwn", 5, 2, 90, 1, {5, 0, 1}},
                      AmmoCase{"AnIdBeyondTheCarriedSlotsCarriesNothing", 5, 9, 90, 1, {5, 0, 1}}),
    [](const ::testing::TestParamInfo<AmmoCase>& info) { return info.param.label; });

// ---- Countdown ---------------------------------------------------------------------------------

struct CountdownCase {
    float seconds;
    const char* text;
    uint32_t colour;
};

class CountdownTexts : public ::testing::TestWithParam<CountdownCase> {};

// Seconds are cut, not rounded: 10.5 shows "00:10". The colour is green only above 10, so exactly
// 10 is red. Minutes are not capped, so 6000 s shows "100:00". Negative, NaN and infinite times
// all show "00:00" in red.
TEST_P(CountdownTexts, MinutesAndSecondsInGreenAboveTenElseRed) {
    const CountdownCase& c = GetParam();
    char text[32];
    EXPECT_EQ(CPanel::CountdownText(c.seconds, text, sizeof text), c.colour);
    EXPECT_STREQ(text, c.text);
}

// Both colours are full alpha, as `FrameColour`'s red above.
constexpr uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000;

INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownTexts,
    ::testing::Values(CountdownCase{9.5f, "00:09", kRed}, CountdownCase{70.0f, "01:10", kGreen},
                      CountdownCase{10.0f, "00:10", kRed}, CountdownCase{10.5f, "00:10", kGreen},
                      CountdownCase{3599.9f, "59:59", kGreen}, CountdownCase{6000.0f, "100:00", kGreen},
                      CountdownCase{0.0f, "00:00", kRed}, CountdownCase{-4.0f, "00:00", kRed},
                      CountdownCase{std::numeric_limits<float>::quiet_NaN(), "00:00", kRed},
                      CountdownCase{std::numeric_limits<float>::infinity(), "00:00", kRed}));

// The countdown steps down 0.1 a frame from 13. A click should come when the time first drops
// below each whole second, from just under 11 down to 0.
TEST_F(PanelElements, TheClockClicksOncePerWholeSecondUnderEleven) {
    g_Player.m_bCountdown = true;
    std::vector<float> clicks;
    // `v` builds up float error from the repeated subtraction, so the expected click times below
    // allow 0.06 either way.
    for (float v = 13.0f; v > -0.5f; v -= 0.1f) {
        g_Player.m_fCountdownTime = v;
        const uint32_t before = g_Panel.m_dwClockClicks;
        Frame(0.1f);
        if (g_Panel.m_dwClockClicks != before) clicks.push_back(v);
        // Unsigned subtraction of the counter before and after the frame: at most one click may be
        // added per frame.
        EXPECT_LE(g_Panel.m_dwClockClicks - before, 1u);
    }
    // One as each whole second from 10 down to 0 begins.
    ASSERT_EQ(clicks.size(), 11u);
    for (size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR(clicks[i], 10.95f - float(i), 0.06f) << i;
}

// ---- Intro pages -------------------------------------------------------------------------------

TEST(IntroPages, ThreeLabelsOnEachEvenPageAndPausesBetween) {
    // Even pages carry three labels each: page 0 starts the run with `>IST01` to `>IST03` and page
    // 8 ends it with `>IST13` to `>IST15`. Odd pages are the pauses and return null, as do pages
    // outside 0–8.
    const char* const* first = CPanel::IntroPageLabels(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first[0], ">IST01");
    EXPECT_STREQ(first[2], ">IST03");
    const char* const* last = CPanel::IntroPageLabels(8);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last[0], ">IST13");
    EXPECT_STREQ(last[2], ">IST15");
    for (int page : {-1, 1, 3, 7, 9, 10})
        EXPECT_EQ(CPanel::IntroPageLabels(page), nullptr) << page;
}

// Each even page shows for 9 s and each pause lasts 1 s, so page 2k covers 10k to 10k + 9. Page 8
// runs from 40 to 49. Frames of 0.25 s are exact, so the checks at 48.75 and, after two more
// frames, at 49.25 fall cleanly on either side of the end.
TEST_F(PanelElements, TheIntroShowsNineSecondsAPageWithOneSecondPausesThenEnds) {
    g_Panel.StartIntroText();
    struct Step {
        float until;
        int32_t page;
    };
    float t = 0;
    for (const Step& s : {Step{8.75f, 0}, Step{9.5f, 1}, Step{10.25f, 2}, Step{48.75f, 8}}) {
        while (t < s.until - 1e-3f) {
            Frame(0.25f);
            t += 0.25f;
        }
        EXPECT_EQ(g_Panel.m_iIntroPage, s.page) << t;
        EXPECT_TRUE(g_Panel.m_bIntroTextOn) << t;
    }
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_FALSE(g_Panel.m_bIntroTextOn) << "after page 8";
}

// ---- Typed caption ------------------------------------------------------------------------------

TEST_F(PanelElements, TheCaptionTypesACharacterEvery005SecondsClickingButForBlanks) {
    // `SetTypedCaption` shows the first character at once. Each 0.05 s frame adds one more, and
    // only non-blank characters after the first raise the click count: b, c and d give 1, 2 and 3.
    g_Panel.SetTypedCaption("ab c  d");
    EXPECT_EQ(Caption(), "a_");
    const char* const shown[] = {"ab_", "ab _", "ab c_", "ab c _", "ab c  _", "ab c  d_"};
    const uint32_t clicks[] = {1, 1, 2, 2, 2, 3};
    for (int i = 0; i < 6; ++i) {
        Frame(0.05f);
        EXPECT_EQ(Caption(), shown[i]) << i;
        EXPECT_EQ(g_Panel.m_dwCaptionClicks, clicks[i]) << i;
    }
    // A long frame types several at once.
    g_Panel.SetTypedCaption("wxyz");
    Frame(0.16f);
    EXPECT_EQ(Caption(), "wxyz_");
}

// `t` counts from `SetTypedCaption`; frames are 0.05 s, so the loops below compare with a 1e-3
// tolerance to absorb float drift.
TEST_F(PanelElements, TheFinishedCaptionsCursorShows03OfEach06AndItClearsAt8Seconds) {
    g_Panel.SetTypedCaption("ok");
    Frame(0.05f); // the last character
    float t = 0.05f;
    struct Blink {
        float at; // since the caption was set
        bool cursor;
    };
    // The expected cursor states repeat every 0.6 s: visible at 0.2, 0.7 and 1.3, hidden at 0.4,
    // 0.6 and 1.0. At 7.75 it is hidden and the text is still there.
    for (const Blink& b : {Blink{0.2f, true}, Blink{0.4f, false}, Blink{0.6f, false}, Blink{0.7f, true},
                           Blink{1.0f, false}, Blink{1.3f, true}, Blink{7.75f, false}}) {
        while (t < b.at - 1e-3f) {
            Frame(0.05f);
            t += 0.05f;
        }
        EXPECT_EQ(Caption(), b.cursor ? "ok_" : "ok") << t;
    }
    // Running just past 8 s must empty the caption buffer itself, not just hide the text.
    while (t < 8.05f) {
        Frame(0.05f);
        t += 0.05f;
    }
    EXPECT_EQ(g_Panel.m_szTypedCaption[0], 0) << "cleared at 8 s";
}

} // namespace
} // namespace panel_elements_test
