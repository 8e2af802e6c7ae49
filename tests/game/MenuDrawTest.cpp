// The menu's widgets on the headless device, probed at the pixels their
// geometry gives: the decoration's strips at rest (tools/gen_menu.py puts a
// flat patch of its own colour in the middle half of each), the audio
// page's check square on and off, and a slider's fill cut at its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "game/ui/Menu.h"
#include "game/ui/MenuOverlay.h"
#include "platform/gfx/Draw.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/Engine.h"

namespace menu_draw_test {
namespace {

constexpr uint32_t kW = 320, kH = 240;
constexpr uint32_t kMarker = 0x00406080;
// tools/gen_menu.py's patch colours and the slider fill's ramp.
constexpr uint32_t kLewo = 0xAA3C3C, kPrawo = 0x3C9646, kDol = 0x465AB4, kGora = 0xBEAA3C;
constexpr uint32_t kSquare = 0xD9D5BF;
uint32_t Ramp(float u) {
    const float x = u * 63.0f;
    return uint32_t(90 + 165 * x / 63) << 16 | uint32_t(150 + 105 * x / 63) << 8 | 90;
}

using support::Near;

class MenuDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.emplace("menu_draw");
        engine_.emplace("menu draw", kW, kH);
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        g_f2DScaleX = float(kW) / 1024.0f;
        g_f2DScaleY = float(kH) / 768.0f;
        g_TTFont.Create();
        g_Font.EnsureFonts();
        g_Engine.m_fFrameTime = 1.0f / 64.0f;
        g_Engine.m_bWorldLoaded = 0;
        g_Menu.Open(true, CMenu::PAGE_AUDIO);
        for (int i = 0; i < 200 && !g_MenuOverlay.IsStill(); ++i)
            g_Menu.Update();
        ASSERT_TRUE(g_MenuOverlay.IsStill());
        ASSERT_EQ(g_Menu.m_iPage, CMenu::PAGE_AUDIO);
    }
    void TearDown() override {
        if (g_Menu.IsOpen()) g_Menu.Close();
        g_CommandMgr.SetDefaults();
        g_Font.Release();
        engine_.reset();
        data_.reset();
    }

    std::vector<uint32_t> Draw() {
        return support::DrawnFrame(kW, kH, kMarker, [] {
            g_MenuOverlay.Render();
            g_Menu.DrawChecks();
            g_Menu.DrawSliders();
        });
    }
    // The pixel at a point of the 1024 x 768 screen.
    static uint32_t At(const std::vector<uint32_t>& px, float x, float y) {
        return px[uint32_t(y * g_f2DScaleY) * kW + uint32_t(x * g_f2DScaleX)];
    }

    support::Restore<float, float, float, uint8_t, bool, float> saved_{
        g_f2DScaleX, g_f2DScaleY, g_Engine.m_fFrameTime, g_Engine.m_bWorldLoaded, sound, SoundVolume};
    std::optional<support::DataCopy> data_;
    std::optional<support::EngineOnDevice> engine_;
};

TEST_F(MenuDraw, StripsRestWhereTheirPhasesLeaveThem) {
    const auto px = Draw();
    struct Probe {
        const char* strip;
        float x, y; // the middle of its patch, in units
        uint32_t rgb;
    };
    // At rest: left (-158, -32)-(674, 800), right (510, -32)-(1342, 800),
    // lower (102.4, 640)-(921.6, 742.4), upper (153.6, 48)-(870.4, 92.8).
    const Probe probes[] = {{"left", 258, 384, kLewo},
                            {"right", 926, 384, kPrawo},
                            {"lower", 512, 691.2f, kDol},
                            {"upper", 512, 70.4f, kGora}};
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(At(px, p.x, p.y), p.rgb, 6)) << p.strip << ": " << std::hex << At(px, p.x, p.y);
}

// A missing picture (here a directory named like it) is one console line
// and its strip is left out; the others still draw.
TEST_F(MenuDraw, AMissingStripPictureLeavesOnlyThatStripOut) {
    const auto file = data_->Dir() / "misc" / "menu" / "menu_pasek_dol.tga";
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    g_Console.Print("menu draw mark");
    g_MenuOverlay.LoadTextures();
    const auto lines = support::LinesSince("menu draw mark");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "!m_hPasekDol"), 1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(g_MenuOverlay.HasPicture(MenuOverlay::DOL));
    const auto px = Draw();
    EXPECT_FALSE(Near(At(px, 512, 691.2f), kDol, 30));
    EXPECT_TRUE(Near(At(px, 258, 384), kLewo, 6));
    EXPECT_TRUE(Near(At(px, 512, 70.4f), kGora, 6));
}

TEST_F(MenuDraw, CheckSquareShowsItsOptionAndSliderFillIsCutAtItsValue) {
    // ">MAO1"'s square at (150, 240), 26 units: the "on" picture's middle is
    // filled, the "off" picture's clear (the left strip's patch shows).
    sound = true;
    SoundVolume = 0.5f;
    auto px = Draw();
    EXPECT_TRUE(Near(At(px, 163, 253), kSquare, 6)) << std::hex << At(px, 163, 253);
    // The sound slider: (368, 314.5), 240 x 18 units. The fill ends at
    // 488 and its last columns show the ramp at 0.5, not at 1.
    EXPECT_TRUE(Near(At(px, 484, 323), Ramp(116.0f / 240.0f), 12)) << std::hex << At(px, 484, 323);
    EXPECT_TRUE(Near(At(px, 420, 323), Ramp(52.0f / 240.0f), 12)) << std::hex << At(px, 420, 323);
    EXPECT_FALSE(Near(At(px, 500, 323), Ramp(132.0f / 240.0f), 30)) << "no fill past the value";

    sound = false;
    px = Draw();
    EXPECT_TRUE(Near(At(px, 163, 253), kLewo, 6)) << std::hex << At(px, 163, 253);
}

} // namespace
} // namespace menu_draw_test
