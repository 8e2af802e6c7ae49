// The HUD frame on the headless device: the subtitle box lies at its
// computed whole-pixel rectangle with the outline one pixel outside it and
// the lines in their colour, the cut fade and the script fade darken the
// picture, and the letterbox bars cover their rows. The map corner, the
// pointers, the weapon list and the timed texts, each from a fixture state,
// show at the pixels their geometry gives; so do the aim and view elements,
// with the demo's flat probe pictures. The credits roll dims the screen by
// half.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/D3DMain.h"
#include "app/ERect.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/story/Credits.h"
#include "game/story/HeliFinale.h"
#include "game/ui/Panel.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/AutoMap.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/EngineStart.h"
#include "tests/support/PanelShown.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectRecord.h"

namespace panel_draw_test {
namespace {

constexpr uint32_t kW = 320, kH = 240;
constexpr uint32_t kMarker = 0x00406080;

using support::Near;

class PanelDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.emplace("panel_draw");
        engine_.emplace("panel draw", kW, kH);
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        g_f2DScaleX = float(kW) / 1024.0f;
        g_f2DScaleY = float(kH) / 768.0f;
        g_TTFont.Create();
        g_Font.EnsureFonts();
        ASSERT_GT(g_Font.NumSlots(), 0u);
        g_Panel.Init();
        g_Panel.ResetStandUpHint();
        g_Panel.m_bUsableObject = false;
        g_Panel.m_iUseHint = 0;
        g_MainGame.m_iLevelFrame = 300;
        g_Engine.m_fFrameTime = 0.0f;
        mucha = WideScreen = false;
        g_Engine.m_bScriptedCamera = 0;
        g_Engine.m_bWorldShown = 1;
        PlayerDead = MissionFailed = 0; // no game-over screen over the probes
        // The engine's world open carries over what an earlier test's world
        // remembered: the weapon list would stack those slots too.
        g_WeaponMgr.m_pCurrentWeapon = nullptr;
        g_WeaponMgr.ClearWeaponSlots();
    }
    void TearDown() override {
        g_Panel.Destroy();
        g_Panel.Init();
        g_Font.Release();
        engine_.reset();
        data_.reset();
    }

    std::vector<uint32_t> Draw() {
        return support::DrawnFrame(kW, kH, kMarker, [] { g_Panel.Render(); });
    }
    static uint32_t At(const std::vector<uint32_t>& px, float x, float y) {
        return px[uint32_t(y) * kW + uint32_t(x)];
    }

    support::Restore<float, float, int32_t, float, bool, bool, uint8_t, uint8_t, uint8_t, uint8_t> saved_{
        g_f2DScaleX, g_f2DScaleY,   g_MainGame.m_iLevelFrame,   g_Engine.m_fFrameTime, WideScreen, mucha,
        PlayerDead,  MissionFailed, g_Engine.m_bScriptedCamera, g_Engine.m_bWorldShown};
    std::optional<support::DataCopy> data_;
    std::optional<support::EngineOnDevice> engine_;
};

// ---- The map corner, the pointers, the weapon list and the timed texts ------------------------

// A colour drawn over the marker background at an alpha (0..255).
uint32_t Over(uint32_t rgb, uint32_t alpha) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t a = (rgb >> shift) & 0xFF, b = (kMarker >> shift) & 0xFF;
        out |= ((a * alpha + b * (255 - alpha)) / 255) << shift;
    }
    return out;
}
// A colour modulating a texel.
constexpr uint32_t Times(uint32_t colour, uint32_t texel) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= ((((colour >> shift) & 0xFF) * ((texel >> shift) & 0xFF)) / 255) << shift;
    return out;
}

constexpr uint32_t kFrame = 0x9AEAFB, kLabel = 0xB5B296;
// tools/gen_hud.py's flat texels.
constexpr uint32_t kWhite = 0xFFFFFF, kGreenArrow = 0x00FF00, kYellowArrow = 0xFFFF00, kBlueArrow = 0x0000FF,
                   kGrenadeIcon = 0x00FFFF, kGrenadeArrow = 0xFF00FF;

// Pixels of the rectangle that moved from the marker background towards
// the colour in every channel where the two differ.
int CountTowards(const std::vector<uint32_t>& px, uint32_t rgb, float x0, float y0, float x1, float y1) {
    int n = 0;
    for (uint32_t y = uint32_t(std::max(0.0f, y0)); y < uint32_t(std::min(float(kH), y1)); ++y)
        for (uint32_t x = uint32_t(std::max(0.0f, x0)); x < uint32_t(std::min(float(kW), x1)); ++x) {
            bool towards = true, moved = false;
            for (int shift : {16, 8, 0}) {
                const int pixel = int((px[y * kW + x] >> shift) & 0xFF), bg = int((kMarker >> shift) & 0xFF),
                          want = int((rgb >> shift) & 0xFF);
                if (std::abs(want - bg) < 40) continue;
                const int step = want > bg ? pixel - bg : bg - pixel;
                towards = towards && step > -8;
                moved = moved || step > 30;
            }
            n += towards && moved ? 1 : 0;
        }
    return n;
}

class PanelElementsDraw : public PanelDraw {
  protected:
    void SetUp() override {
        PanelDraw::SetUp();
        if (HasFatalFailure()) return;
        texts_.emplace();
        g_Camera.SetPosition({0, 0, 0});
        g_Camera.SetOrientation(orientation());
        g_Camera.SetProjection();
        g_Camera.UpdateViewMatrix();
        g_EngineObject.m_hDirectionPointer = nullptr;
        PlayerHealth = PlayerMaxHealth = 100.0f;
    }
    void TearDown() override {
        g_Player.m_bCountdown = false;
        g_Player.m_fCountdownTime = 0;
        g_EngineObject.m_hDirectionPointer = nullptr;
        g_WeaponMgr.m_pCurrentWeapon = nullptr;
        g_WeaponMgr.ClearWeaponSlots();
        g_AutoMap.Release();
        g_Camera.SetPosition(eye_);
        g_Camera.SetOrientation(look_);
        g_Camera.UpdateViewMatrix();
        texts_.reset();
        PanelDraw::TearDown();
    }
    // A waypoint object (a light) at a place.
    void SetWaypoint(const math::Vec3& at) {
        target_.bUsed = 1;
        target_.dwType = OT_LIGHT;
        target_.vPosition = at;
        g_EngineObject.m_hDirectionPointer = &target_;
    }
    // The automap's target filled with one colour.
    static void FillAutoMap(uint32_t argb) {
        g_AutoMap.Init();
        ASSERT_TRUE(g_AutoMap.IsCreated());
        gfx::Device* d = g_pD3DInterface;
        gfx::Ref<gfx::Surface> back;
        ASSERT_EQ(d->GetRenderTarget(0, back.put()), gfx::Result::Ok);
        d->SetRenderTarget(0, g_AutoMap.Surface());
        d->Clear(0, nullptr, gfx::clear::Target, argb, 1.0f, 0);
        d->SetRenderTarget(0, back);
    }
    static float S() { return g_f2DScaleY; }

    std::optional<support::TextTableLoaded> texts_;
    ObjectRecord target_{};
    math::Vec3 eye_ = g_Camera.GetPosition();
    orientation look_ = g_Camera.Orientation();
    support::Restore<float, float, ItemSlot*, uint32_t> weapons_{
        PlayerHealth, PlayerMaxHealth, g_WeaponMgr.m_pCurrentWeapon, g_WeaponMgr.m_dwGrenades};
};

TEST_F(PanelElementsDraw, TheMinimapShowsItsCircleTheMapTheHeadingMarkAndAShotOnItsRim) {
    FillAutoMap(0xFFFFFFFF);
    const float s = S();
    // The map's centre, and the circle's band above the map.
    const float cx = 102 * s, cy = 666 * s, band = 590 * s;
    std::vector<uint32_t> px = Draw();
    EXPECT_TRUE(Near(At(px, cx, band), kFrame, 4)) << std::hex << At(px, cx, band);
    EXPECT_TRUE(Near(At(px, 40 * s, 610 * s), kLabel, 4))
        << "the map: " << std::hex << At(px, 40 * s, 610 * s);
    EXPECT_TRUE(Near(At(px, cx, cy + 1.5f), kFrame, 4))
        << "the heading mark: " << std::hex << At(px, cx, cy + 1.5f);
    EXPECT_EQ(At(px, 200 * s, 600 * s), kMarker) << "right of the circle";

    // 3000 units north: drawn where 1500 would be, up the map from its centre.
    g_Panel.AddShotMarker({0, 0, 3000});
    px = Draw();
    const float rim = cy - 1500.0f / 20.8f * s;
    const uint32_t shot = At(px, cx, rim);
    EXPECT_GT((shot >> 16) & 0xFF, 0xC0u) << std::hex << shot;
    EXPECT_LT((shot >> 8) & 0xFF, 0x90u) << std::hex << shot;
    EXPECT_TRUE(Near(At(px, cx, rim + 6), kLabel, 4)) << "no marker half way";

    // Low health turns the frame red.
    PlayerHealth = 0.0f;
    px = Draw();
    EXPECT_TRUE(Near(At(px, cx, band), 0xFF0000, 4)) << std::hex << At(px, cx, band);
}

// While the helipad's finale runs, its ladder grip is a yellow mark on the
// map; without it, nothing.
TEST_F(PanelElementsDraw, TheMinimapMarksTheFinalesLadderGripWhileItRuns) {
    FillAutoMap(0xFFFFFFFF);
    const float s = S();
    const float cx = 102 * s, rim = 666 * s - 1500.0f / 20.8f * s;
    const support::Restore<bool, math::Vec3> finale{g_HeliFinale.m_bActive, g_HeliFinale.m_vGrabPos};
    g_HeliFinale.m_vGrabPos = {0, 1240, 3000};
    const auto yellow = [](uint32_t c) {
        return ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x60;
    };
    g_HeliFinale.m_bActive = false;
    uint32_t at = At(Draw(), cx, rim);
    EXPECT_FALSE(yellow(at)) << "no finale, no mark: " << std::hex << at;
    g_HeliFinale.m_bActive = true;
    at = At(Draw(), cx, rim);
    EXPECT_TRUE(yellow(at)) << std::hex << at;
}

// A point of a marker at the screen's centre off the simple crosshair's
// plus (arms 4 units wide along the axes), 6 units along each axis.
float MarkX() {
    return kW / 2 + 6 * g_f2DScaleX;
}
float MarkY() {
    return kH / 2 + 6 * g_f2DScaleY;
}

TEST_F(PanelElementsDraw, TheWaypointAheadIsMarkedWhereItProjectsWithItsDistance) {
    SetWaypoint({0, 0, 640});
    const std::vector<uint32_t> px = Draw();
    const uint32_t expected = Over(Times(kLabel, kWhite), 0xC0);
    const float x = MarkX(), y = MarkY();
    EXPECT_TRUE(Near(At(px, x, y), expected, 4)) << std::hex << At(px, x, y);
    // "10 m" centred 36 units above it.
    const float textTop = kH / 2 - 36 * S();
    EXPECT_GT(CountTowards(px, Times(kLabel, kWhite), kW / 2 - 30, textTop, kW / 2 + 30, textTop + 24 * S()),
              2);
    EXPECT_EQ(At(px, kW / 2 + 12 * g_f2DScaleX + 3, kH / 2), kMarker) << "the marker's edge";
}

TEST_F(PanelElementsDraw, AWaypointBeyondWhatAnIntCountsStillShowsItsMark) {
    SetWaypoint({0, 0, 1e12f});
    const std::vector<uint32_t> px = Draw();
    EXPECT_TRUE(Near(At(px, MarkX(), MarkY()), Over(Times(kLabel, kWhite), 0xC0), 4))
        << std::hex << At(px, MarkX(), MarkY());
}

struct ArrowDraw {
    const char* label;
    math::Vec3 at;
    uint32_t texel;
    float x, y; // virtual units
};

class WaypointArrowDraw : public PanelElementsDraw, public ::testing::WithParamInterface<ArrowDraw> {};

TEST_P(WaypointArrowDraw, AWaypointOffTheViewGetsItsEdgeArrow) {
    const ArrowDraw& c = GetParam();
    SetWaypoint(c.at);
    const std::vector<uint32_t> px = Draw();
    const float x = c.x * g_f2DScaleX, y = c.y * S();
    EXPECT_TRUE(Near(At(px, x, y), Over(Times(kLabel, c.texel), 0xC0), 4)) << std::hex << At(px, x, y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaypointArrowDraw,
    ::testing::Values(ArrowDraw{"Right", {3000, 0, 100}, kGreenArrow, 995, 384},
                      ArrowDraw{"Left", {-3000, 0, 100}, kYellowArrow, 29, 384},
                      ArrowDraw{"BehindOnTheRight", {200, 0, -500}, kGreenArrow, 995, 384},
                      ArrowDraw{"BehindOnTheLeft", {-200, 0, -500}, kYellowArrow, 29, 384},
                      ArrowDraw{"Below", {0, -3000, 100}, kBlueArrow, 512, 739}),
    [](const ::testing::TestParamInfo<ArrowDraw>& info) { return info.param.label; });

TEST_F(PanelElementsDraw, TheGrenadePointerTurnsTowardsTheGrenade) {
    g_Panel.m_bGrenadeShown = true;
    g_Panel.m_vGrenadePosition = {500, 0, 0}; // to the right
    const std::vector<uint32_t> px = Draw();
    const float cx = kW / 2, cy = kH / 2, half = 160 * g_f2DScaleX;
    // The arrow's tip by the right edge of its square, the icon 0.36 of the way there.
    EXPECT_TRUE(Near(At(px, cx + half - 3, cy), Times(kLabel, kGrenadeArrow), 4))
        << std::hex << At(px, cx + half - 3, cy);
    EXPECT_TRUE(Near(At(px, cx + 0.36f * half, cy), Times(kLabel, kGrenadeIcon), 4))
        << std::hex << At(px, cx + 0.36f * half, cy);
    EXPECT_EQ(At(px, cx, cy - half + 3), kMarker) << "no tip above";
}

TEST_F(PanelElementsDraw, TheWeaponListStacksUpwardsWithTheCurrentFullSize) {
    ERect currentIcon, otherIcon;
    currentIcon.Create("hud_waypoint_lewo.tga", 0, 0, 64, 64, ~0u);
    otherIcon.Create("hud_waypoint_dol.tga", 0, 0, 64, 64, ~0u);
    ItemSlot current{}, other{};
    current.pIcoCurrweap = &currentIcon;
    other.pIcoCurrweap = &otherIcon;
    g_WeaponMgr.m_pCarried[1] = &current;
    g_WeaponMgr.m_pCarried[5] = &other;
    g_WeaponMgr.m_pCurrentWeapon = &current;
    const std::vector<uint32_t> px = Draw();
    const float sx = g_f2DScaleX, sy = S();
    // Weapon 5 first from 700 up at two thirds, weapon 1 over it, 4 units overlapping.
    const float otherTop = 700 - 45 * 0.66f, currentBottom = otherTop + 4;
    EXPECT_NEAR(otherIcon.Top(), otherTop * sy, 1e-3f);
    EXPECT_NEAR(otherIcon.Left(), (990 - 90 * 0.66f) * sx, 1e-3f);
    EXPECT_NEAR(currentIcon.Bottom(), currentBottom * sy, 1e-3f);
    EXPECT_NEAR(currentIcon.Top(), (currentBottom - 45) * sy, 1e-3f);
    EXPECT_NEAR(currentIcon.Left(), 900 * sx, 1e-3f);
    const uint32_t plate = Times(kFrame, kWhite);
    EXPECT_TRUE(Near(At(px, 870 * sx, 730 * sy), plate, 4)) << std::hex << At(px, 870 * sx, 730 * sy);
    EXPECT_TRUE(Near(At(px, 950 * sx, (currentBottom - 30) * sy), Times(kLabel, kYellowArrow), 4));
    // The other icon's 0xA0 over the plate.
    const uint32_t faded = At(px, 960 * sx, 690 * sy);
    EXPECT_LT((faded >> 16) & 0xFF, 0x60u) << std::hex << faded;
    EXPECT_GT(faded & 0xFF, 0x80u) << std::hex << faded;
    currentIcon.Release();
    otherIcon.Release();
}

struct TextDraw {
    const char* label;
    std::function<void()> setup;
    uint32_t colour;
    float x0, y0, x1, y1; // virtual units
};

class TimedTextDraw : public PanelElementsDraw, public ::testing::WithParamInterface<TextDraw> {};

TEST_P(TimedTextDraw, ShowsInItsColourWhereItIsPlaced) {
    const TextDraw& c = GetParam();
    c.setup();
    const std::vector<uint32_t> px = Draw();
    const float sx = g_f2DScaleX, sy = S();
    EXPECT_GT(CountTowards(px, c.colour, c.x0 * sx, c.y0 * sy, c.x1 * sx, c.y1 * sy), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimedTextDraw,
    ::testing::Values(TextDraw{"CountdownUnderTenInRed",
                               [] {
                                   g_Player.m_bCountdown = true;
                                   g_Player.m_fCountdownTime = 9.5f;
                               },
                               0xFF0000, 440, 60, 584, 110},
                      TextDraw{"CountdownAboveTenInGreen",
                               [] {
                                   g_Player.m_bCountdown = true;
                                   g_Player.m_fCountdownTime = 70.0f;
                               },
                               0x00FF00, 440, 60, 584, 110},
                      TextDraw{"TypedCaption", [] { g_Panel.SetTypedCaption("Harbour, 06:00"); }, 0xFFFFB0,
                               40, 560, 300, 600},
                      TextDraw{"IntroPage", [] { g_Panel.StartIntroText(); }, 0x9AEAFB, 200, 300, 824, 440}),
    [](const ::testing::TestParamInfo<TextDraw>& info) { return info.param.label; });

// Every element of the map corner, the pointers, the weapon corner and the
// timed texts on, with 64 shot markers: after a first frame, a frame makes
// nothing on the heap of its own (the driver's own are counted apart).
TEST_F(PanelElementsDraw, AFrameWithEveryElementAllocatesNothingOfItsOwn) {
    if (!AllocationCount::Available()) GTEST_SKIP() << "allocations are counted under the address sanitizer";
    FillAutoMap(0xFFFFFFFF);
    ERect icon;
    icon.Create("hud_waypoint_lewo.tga", 0, 0, 64, 64, ~0u);
    ItemSlot weapon{};
    weapon.pIcoCurrweap = &icon;
    g_WeaponMgr.m_pCarried[2] = &weapon;
    g_WeaponMgr.m_pCurrentWeapon = &weapon;
    SetWaypoint({0, 0, 640});
    for (uint32_t i = 0; i < CPanel::NUM_SHOT_MARKERS; ++i)
        g_Panel.AddShotMarker({float(i) * 50.0f - 1600.0f, 0.0f, 700.0f});
    g_Panel.m_bGrenadeShown = true;
    g_Panel.m_vGrenadePosition = {300, 0, 300};
    g_Player.m_bCountdown = true;
    g_Player.m_fCountdownTime = 9.5f;
    g_Panel.StartIntroText();
    g_Panel.SetTypedCaption("Harbour, 06:00");
    g_Panel.AddMessage("Radio check, over");
    Draw();
    AllocationCount count;
    count.Start();
    g_pD3DInterface->BeginScene();
    g_Panel.Render();
    g_pD3DInterface->EndScene();
    count.Stop();
    EXPECT_EQ(count.Ours(), 0u) << count.FirstOfOurs();
    icon.Release();
}

TEST_F(PanelDraw, TheSubtitleBoxHasItsOutlineJustOutsideAndTheLinesTheirColour) {
    g_Panel.AddMessage("Radio check, over");
    const float l = g_Panel.m_fBoxLeft, t = g_Panel.m_fBoxTop, r = g_Panel.m_fBoxRight,
                b = g_Panel.m_fBoxBottom;
    ASSERT_LT(l, r);
    ASSERT_LT(t, b);
    const std::vector<uint32_t> px = Draw();
    // The box darkens the marker by its alpha (0xA0).
    const uint32_t boxed =
        (((0x40 * 0x5F) / 0xFF) << 16) | (((0x60 * 0x5F) / 0xFF) << 8) | ((0x80 * 0x5F) / 0xFF);
    EXPECT_TRUE(Near(At(px, l + 1, t + 1), boxed, 3)) << std::hex << At(px, l + 1, t + 1);
    EXPECT_TRUE(Near(At(px, r - 2, b - 2), boxed, 3)) << std::hex << At(px, r - 2, b - 2);
    const float midX = (l + r) / 2, midY = (t + b) / 2;
    for (const auto& [x, y] :
         {std::pair{l - 1, midY}, std::pair{r + 1, midY}, std::pair{midX, t - 1}, std::pair{midX, b + 1}})
        EXPECT_EQ(At(px, x, y), 0x2F3C3Du) << x << "," << y;
    for (const auto& [x, y] :
         {std::pair{l - 2, midY}, std::pair{r + 2, midY}, std::pair{midX, t - 2}, std::pair{midX, b + 2}})
        EXPECT_EQ(At(px, x, y), kMarker) << x << "," << y;
    int text = 0;
    for (uint32_t y = uint32_t(t); y < uint32_t(b); ++y)
        for (uint32_t x = uint32_t(l); x < uint32_t(r); ++x)
            text += Near(px[y * kW + x], 0xD1CCB1, 8) ? 1 : 0;
    EXPECT_GT(text, 0) << "the line in its colour";
}

TEST_F(PanelDraw, FadesAndBarsCoverThePicture) {
    g_Panel.StartCutFade();
    std::vector<uint32_t> px = Draw();
    EXPECT_EQ(At(px, kW / 2, kH / 2), 0u) << "the cut fade starts black";

    g_Panel.Init();
    g_Panel.FadeOut(1.0f);
    g_Engine.m_fFrameTime = 1.0f;
    g_Panel.Update();
    px = Draw();
    EXPECT_EQ(At(px, kW / 2, kH / 2), 0u) << "faded out";

    g_Panel.Init();
    WideScreen = true;
    px = Draw();
    const float bar = 128.0f * g_f2DScaleY;
    EXPECT_EQ(At(px, kW / 2, bar - 1), 0u);
    EXPECT_EQ(At(px, kW / 2, bar + 1), kMarker);
    EXPECT_EQ(At(px, kW / 2, kH - bar + 1), 0u);
    EXPECT_EQ(At(px, kW / 2, kH - bar - 2), kMarker);

    WideScreen = false;
    g_Panel.m_bSoftLetterbox = true;
    g_Engine.m_fFrameTime = 0.0625f;
    g_Panel.Update();
    px = Draw();
    const float soft = 0.5f * 96.0f * g_f2DScaleY;
    EXPECT_EQ(At(px, kW / 2, soft - 1), 0u);
    EXPECT_EQ(At(px, kW / 2, soft + 1), kMarker);
    EXPECT_EQ(At(px, kW / 2, kH - soft + 1), 0u);
}

TEST_F(PanelDraw, TheCreditsRollStandsOnTheScreenDarkenedByHalf) {
    g_Credits.Init();
    const std::vector<uint32_t> px = support::DrawnFrame(kW, kH, kMarker, [] { g_Credits.Render(); });
    g_Credits.Init();
    // Black at half opacity over the marker, left of the lines' column.
    const uint32_t dimmed = Over(0, 128);
    for (float x : {2.0f, kW / 4.0f})
        for (float y : {2.0f, kH / 2.0f, kH - 2.0f})
            EXPECT_TRUE(Near(At(px, x, y), dimmed, 1)) << std::hex << At(px, x, y) << " at " << x << "," << y;
}

// ---- Aim and view elements --------------------------------------------------------------------

// Blends a colour over the marker as the 2D state does (source alpha over).
uint32_t Over(uint32_t rgb, float alpha, uint32_t under = kMarker) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float a = float((rgb >> shift) & 0xFF), b = float((under >> shift) & 0xFF);
        out |= uint32_t(a * alpha + b * (1 - alpha) + 0.5f) << shift;
    }
    return out;
}

// The columns of a band of rows holding pixels near a colour: first and last.
// The colouring pass adds a colour times itself.
uint32_t Added(uint32_t rgb, uint32_t under = kMarker) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t c = (rgb >> shift) & 0xFF;
        out |= std::min(255u, ((under >> shift) & 0xFF) + c * c / 255) << shift;
    }
    return out;
}

// The columns of a band of rows holding pixels that pass a test: first and
// last (-1 for none).
struct Columns {
    int first, last;
};
template <class Test> Columns Span(const std::vector<uint32_t>& px, uint32_t y0, uint32_t y1, Test test) {
    int first = -1, last = -1;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            if (test(px[y * kW + x])) {
                if (first < 0 || int(x) < first) first = int(x);
                last = std::max(last, int(x));
            }
    return {first, last};
}

class PanelAimDraw : public PanelDraw {
  protected:
    void SetUp() override {
        PanelDraw::SetUp();
        g_TextMgr.Load();
        description_ = {};
        slot_ = {};
        slot_.bUsed = slot_.bWeapon = 1;
        slot_.pDescription = &description_;
        slot_.fDispersion = 0.5f;
        slot_.fTimeSinceShot = 10.0f;
        // A world's open gives the start kit: an earlier test's engine,
        // ending on the empty world, leaves a weapon in hand.
        g_WeaponMgr.m_pCurrentWeapon = nullptr;
        g_WeaponMgr.m_bAiming = 0;
        g_WeaponMgr.m_fAimProgress = 0;
        g_WeaponMgr.m_fSwitchProgress = 0;
        g_Player.m_bOnGround = true;
        g_Player.m_bCrouched = g_Player.m_bRunning = g_Player.m_bMoving = false;
        PlayerDead = MissionFailed = 0;
        WeaponsEnabled = 1;
        Face(0);
        g_Camera.SetPosition({0, 0, 0});
    }
    void TearDown() override {
        g_WeaponMgr.m_pCurrentWeapon = nullptr;
        g_GameAI.ResetVariables();
        // What the panel's Init leaves as it is.
        for (bool* flag : {&g_Panel.m_bScope[0], &g_Panel.m_bScope[1], &g_Panel.m_bScope[2],
                           &g_Panel.m_bAimEnemy, &g_Panel.m_bAimFriend[0], &g_Panel.m_bAimFriend[1]})
            *flag = false;
        g_Panel.m_fCrosshairSpread = 0;
        g_Camera.SetOrientation(savedView_);
        g_Camera.SetPosition(savedEye_);
        PanelDraw::TearDown();
        g_TextMgr.Load();
    }
    // Looks along the horizon, turned by the yaw from north (+z) towards east.
    static void Face(float yaw) {
        g_Camera.SetOrientation(orientation(math::QuatRotationYawPitchRoll(yaw, 0, 0)));
    }
    void HoldWeapon() { g_WeaponMgr.m_pCurrentWeapon = &slot_; }

    ItemDescription description_{};
    ItemSlot slot_{};
    support::Restore<ItemSlot*, uint8_t, float, float, bool, bool, bool, bool, uint8_t, uint8_t, uint8_t>
        player_{g_WeaponMgr.m_pCurrentWeapon,
                g_WeaponMgr.m_bAiming,
                g_WeaponMgr.m_fAimProgress,
                g_WeaponMgr.m_fSwitchProgress,
                g_Player.m_bOnGround,
                g_Player.m_bCrouched,
                g_Player.m_bRunning,
                g_Player.m_bMoving,
                PlayerDead,
                MissionFailed,
                WeaponsEnabled};
    orientation savedView_ = g_Camera.Orientation();
    math::Vec3 savedEye_ = g_Camera.GetPosition();
};

// The top bar of the crosshair runs from cy - (12 + g) sy to cy - g sy with
// g = spread x 8; the right bar from cx + g sx to cx + (12 + g) sx.
TEST_F(PanelAimDraw, TheCrosshairsBarsOpenWithTheSpreadAndTakeTheAimColours) {
    HoldWeapon();
    const float sx = g_f2DScaleX, sy = g_f2DScaleY, cx = kW / 2.0f, cy = kH / 2.0f;
    struct Case {
        const char* label;
        float spread, lowering;
        bool enemy, friendly;
        uint32_t rgb;
        float alpha;
    };
    for (const Case& c : {Case{"plain", 0.5f, 0, false, false, 0xB5B296, 1.0f},
                          Case{"wide", 4.0f, 0, false, false, 0xB5B296, 1.0f},
                          Case{"enemy", 4.0f, 0, true, false, 0xFF0000, 1.0f},
                          Case{"friend", 4.0f, 0, false, true, 0x00FF00, 1.0f},
                          Case{"half lowered", 4.0f, 0.5f, false, false, 0xB5B296, 0.5f}}) {
        SCOPED_TRACE(c.label);
        g_Panel.m_fCrosshairSpread = slot_.fDispersion = c.spread;
        g_Panel.m_bAimEnemy = c.enemy;
        g_Panel.m_bAimFriend[1] = c.friendly;
        g_WeaponMgr.m_fSwitchProgress = c.lowering;
        const std::vector<uint32_t> px = Draw();
        const float g = c.spread * 8.0f;
        const float topMid = cy - (6 + g) * sy, rightMid = cx + (6 + g) * sx;
        EXPECT_TRUE(Near(At(px, cx, topMid), Over(c.rgb, c.alpha), 4)) << std::hex << At(px, cx, topMid);
        EXPECT_TRUE(Near(At(px, rightMid, cy), Over(c.rgb, c.alpha), 4)) << std::hex << At(px, rightMid, cy);
        EXPECT_TRUE(Near(At(px, cx, cy + (6 + g) * sy), Over(c.rgb, c.alpha), 4));
        EXPECT_TRUE(Near(At(px, cx - (6 + g) * sx, cy), Over(c.rgb, c.alpha), 4));
        // Outside the bars: the gap's middle and beyond the bar's far end.
        EXPECT_EQ(At(px, cx, cy - g * sy / 2), kMarker);
        EXPECT_EQ(At(px, cx, cy - (14 + g) * sy), kMarker);
        EXPECT_EQ(At(px, cx + 4 * sx, topMid), kMarker) << "the bar is 4.8 units thick";
    }

    // Aimed through a scope, or fully aimed: no crosshair.
    description_.bSnajperCelownik = 1;
    g_WeaponMgr.m_bAiming = 1;
    g_WeaponMgr.m_fAimProgress = 0.5f;
    g_Panel.m_bAimEnemy = false;
    g_Panel.m_bAimFriend[1] = false;
    g_WeaponMgr.m_fSwitchProgress = 0;
    std::vector<uint32_t> px = Draw();
    EXPECT_EQ(At(px, cx, cy - (6 + 32) * sy), kMarker);
}

TEST_F(PanelAimDraw, TheSimpleCrosshairIsAPlusOf8UnitsWithoutAWeapon) {
    const float sx = g_f2DScaleX, sy = g_f2DScaleY, cx = kW / 2.0f, cy = kH / 2.0f;
    const std::vector<uint32_t> px = Draw();
    for (const auto& [x, y] : {std::pair{cx, cy - 3 * sy}, std::pair{cx, cy + 3 * sy},
                               std::pair{cx - 3 * sx, cy}, std::pair{cx + 3 * sx, cy}})
        EXPECT_EQ(At(px, x, y), 0xB5B296u) << x << "," << y;
    for (const auto& [x, y] : {std::pair{cx, cy - 6 * sy}, std::pair{cx + 2 * sx + 1.5f, cy - 2 * sy - 1.5f},
                               std::pair{cx + 7 * sx, cy}})
        EXPECT_EQ(At(px, x, y), kMarker) << x << "," << y;
}

// The scope square is centred with half side 380 sy; the colouring picture
// adds its colour where the scope picture is clear, the ring is the
// picture's own colour and black bars fill the sides.
TEST_F(PanelAimDraw, ScopesDrawTheirSetsColouringFirstWithBlackBesides) {
    HoldWeapon();
    const float sy = g_f2DScaleY, cx = kW / 2.0f, cy = kH / 2.0f, half = 380 * sy;
    const float ringX = cx - half + 8, ringY = cy - half + 8;
    struct Case {
        const char* label;
        bool sniperView, scope, mp, launcher;
        uint32_t ring, colouring;
    };
    for (const Case& c :
         {Case{"sniper view", true, false, false, false, 0x601818, 0x00A000},
          Case{"sniper scope", false, true, false, false, 0x601818, 0x00A000},
          Case{"machine pistol", false, true, true, false, 0x186018, 0x0000A0},
          Case{"launcher before machine pistol", false, true, true, true, 0x181860, 0xA00000}}) {
        SCOPED_TRACE(c.label);
        g_GameAI.ResetVariables();
        if (c.sniperView) g_GameAI.SetVariable("sniper_view", nullptr);
        g_Panel.m_bScope[0] = c.scope;
        g_Panel.m_bScope[1] = c.mp;
        g_Panel.m_bScope[2] = c.launcher;
        const std::vector<uint32_t> px = Draw();
        EXPECT_TRUE(Near(At(px, ringX, ringY), c.ring, 3)) << std::hex << At(px, ringX, ringY);
        EXPECT_TRUE(Near(At(px, cx, cy - half / 2), Added(c.colouring), 3))
            << std::hex << At(px, cx, cy - half / 2);
        EXPECT_EQ(At(px, (cx - half) / 2, cy), 0u) << "left bar";
        EXPECT_EQ(At(px, kW - (cx - half) / 2, cy), 0u) << "right bar";
    }
}

// Bars beside 512 sx -+ 0.6 H, the picture between; the compass strip shows
// u 0.5 -+ 0.37 facing north, with the strip's marks at u 0.25, 0.5, 0.75.
TEST_F(PanelAimDraw, TheBinocularsFrameTheViewAndTurnTheirCompassWithTheHeading) {
    g_GameAI.SetVariable("lornetka", nullptr);
    const float sx = g_f2DScaleX, sy = g_f2DScaleY, h = float(kH);
    const float left = 512 * sx - 0.6f * h, right = 512 * sx + 0.6f * h;
    const float stripY = 592 * sy;
    // The screen x of a strip u when the strip is centred on `centre`. The
    // strip is drawn a little smaller than its picture: the next smaller
    // level blends in a little.
    auto stripX = [&](float u, float centre) { return 384 * sx + (u - (centre - 0.37f)) / 0.74f * 256 * sx; };

    std::vector<uint32_t> px = Draw();
    EXPECT_EQ(At(px, left / 2, h / 2), 0u);
    EXPECT_EQ(At(px, (right + kW) / 2, h / 2), 0u);
    EXPECT_TRUE(Near(At(px, left + 3, 3), 0x46321E, 3)) << std::hex << At(px, left + 3, 3);
    EXPECT_TRUE(Near(At(px, stripX(0.5f, 0.5f), stripY), 0x4AC100, 16))
        << std::hex << At(px, stripX(0.5f, 0.5f), stripY);
    EXPECT_TRUE(Near(At(px, stripX(0.75f, 0.5f), stripY), 0x4AC100, 16));
    EXPECT_TRUE(Near(At(px, stripX(0.375f, 0.5f), stripY), kMarker, 8)) << "between the marks";

    // Facing east the world's z axis lies a quarter turn to the left.
    Face(3.14159265f / 2);
    px = Draw();
    EXPECT_TRUE(Near(At(px, stripX(0.75f, 0.75f), stripY), 0x4AC100, 16))
        << std::hex << At(px, stripX(0.75f, 0.75f), stripY);
    EXPECT_TRUE(Near(At(px, stripX(0.5f, 0.75f), stripY), 0x4AC100, 16));
    EXPECT_TRUE(Near(At(px, stripX(0.625f, 0.75f), stripY), kMarker, 8));
}

// The seven blood screens each cover a seventh of the rows from the top; the
// indicator's bar points from the centre towards the hit's source.
TEST_F(PanelAimDraw, AHitShowsTheBloodScreensAndPointsToItsSource) {
    const float sx = g_f2DScaleX, cx = kW / 2.0f, cy = kH / 2.0f, half = 166 * sx;
    const float reach = half * 0.6f; // along the bar, from the centre
    g_Panel.ShowHitDirection({0, 0, 100});
    std::vector<uint32_t> px = Draw();
    for (uint32_t band = 0; band < CPanel::NUM_BLOOD_SCREENS; ++band) {
        const float y = (float(band) + 0.5f) * kH / 7.0f;
        if (std::abs(y - cy) < half) continue; // under the indicator's square
        EXPECT_TRUE(Near(At(px, 8, y), (110 + 20 * band) << 16, 3))
            << band << " " << std::hex << At(px, 8, y);
    }
    const uint32_t band = uint32_t((cy - reach) * 7 / kH);
    const uint32_t blood = (110 + 20 * band) << 16;
    EXPECT_TRUE(Near(At(px, cx, cy - reach), Over(0xA0A0A0, 160 / 255.0f, blood), 4))
        << std::hex << At(px, cx, cy - reach);
    EXPECT_EQ(At(px, cx + reach, cy), (110 + 20 * uint32_t(cy * 7 / kH)) << 16) << "nothing to the right";

    g_Panel.ShowHitDirection({100, 0, 0});
    px = Draw();
    EXPECT_TRUE(Near(At(px, cx + reach, cy),
                     Over(0xA0A0A0, 160 / 255.0f, (110 + 20 * uint32_t(cy * 7 / kH)) << 16), 4))
        << "a source to the right turns the bar right";
    EXPECT_EQ(At(px, cx, cy - reach), blood);
}

// Dead or failed: black rising at 1.45 a second over the picture, the red
// line of its cause centred at (512 + 2, 360 + 2) units.
TEST_F(PanelAimDraw, GameOverDarkensThePictureAndNamesItsCause) {
    PlayerDead = 1;
    g_Engine.m_fFrameTime = 0.25f;
    g_Panel.Update();
    std::vector<uint32_t> px = Draw();
    EXPECT_FLOAT_EQ(g_Panel.m_fGameOverTime, 0.25f);
    EXPECT_TRUE(Near(At(px, 8, 8), Over(0, 0.3625f), 3)) << std::hex << At(px, 8, 8);
    const float textY = 360 * g_f2DScaleY;
    auto red = [](uint32_t c) {
        const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r > 60 && r > 2 * g && r > 2 * b;
    };
    const auto dead = Span(px, uint32_t(textY - 12), uint32_t(textY + 12), red);
    ASSERT_GE(dead.first, 0) << "the line in red";
    EXPECT_NEAR((dead.first + dead.last) / 2.0f, kW / 2.0f + 2 * g_f2DScaleX, 6.0f);

    PlayerDead = 0;
    MissionFailed = 1;
    g_Panel.m_fGameOverTime = 1.0f;
    px = Draw();
    EXPECT_EQ(At(px, 8, 8), 0u) << "black after 0.69 s";
    const auto failed = Span(px, uint32_t(textY - 12), uint32_t(textY + 12), red);
    ASSERT_GE(failed.first, 0);
    EXPECT_NEAR((failed.first + failed.last) / 2.0f, kW / 2.0f + 2 * g_f2DScaleX, 6.0f);
    EXPECT_NE(failed.last - failed.first, dead.last - dead.first) << "another line";

    MissionFailed = 0;
    g_Panel.Update();
    EXPECT_EQ(g_Panel.m_fGameOverTime, 0.0f) << "alive again";
}

// The game-saved hint shows for 4 s, the no-damage hint for 5 s, both in
// 0xE0E080 below the centre.
TEST_F(PanelAimDraw, TheHintsShowForTheirSeconds) {
    struct Case {
        const char* label;
        float CPanel::*timer;
        float seconds;
        float below; // units under the centre
    };
    for (const Case& c : {Case{"game saved", &CPanel::m_fSavedHintTimer, 4.0f, 96},
                          Case{"no damage", &CPanel::m_fNoDamageHintTimer, 5.0f, 126}}) {
        SCOPED_TRACE(c.label);
        g_Panel.m_fSavedHintTimer = g_Panel.m_fNoDamageHintTimer = 10.0f;
        const uint32_t y = uint32_t(kH / 2 + c.below * g_f2DScaleY);
        g_Panel.*c.timer = c.seconds - 0.05f;
        std::vector<uint32_t> px = Draw();
        auto drawn = [](uint32_t c) { return c != kMarker; };
        const auto shown = Span(px, y - 12, y + 12, drawn);
        EXPECT_GE(shown.first, 0);
        EXPECT_NEAR((shown.first + shown.last) / 2.0f, kW / 2.0f, 3.0f);
        g_Panel.*c.timer = c.seconds + 0.05f;
        px = Draw();
        EXPECT_EQ(Span(px, y - 12, y + 12, drawn).first, -1);
    }
}

} // namespace
} // namespace panel_draw_test
