// The HUD frame on the headless device: the subtitle box lies at its
// computed whole-pixel rectangle with the outline one pixel outside it and
// the lines in their colour, the cut fade and the script fade darken the
// picture, and the letterbox bars cover their rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "game/frame/MainGame.h"
#include "game/ui/Panel.h"
#include "platform/gfx/Draw.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace panel_draw_test {
namespace {

constexpr uint32_t kW = 320, kH = 240;
constexpr uint32_t kMarker = 0x00406080;

bool Near(uint32_t pixel, uint32_t rgb, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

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
        g_MainGame.m_iLevelFrame = 300;
        g_Engine.m_fFrameTime = 0.0f;
        mucha = WideScreen = false;
        g_Engine.m_bScriptedCamera = 0;
        g_Engine.m_bWorldShown = 1;
    }
    void TearDown() override {
        g_Panel.Destroy();
        g_Panel.Init();
        g_Font.Release();
        engine_.reset();
        data_.reset();
    }

    std::vector<uint32_t> Draw() {
        gfx::Device* d = g_pD3DInterface;
        d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kMarker, 1.0f, 0);
        d->BeginScene();
        g_Panel.Render();
        d->EndScene();
        std::vector<uint32_t> px(kW * kH, 0xDEADBEEF);
        EXPECT_EQ(d->ReadPixels(g_pBackBufferSurface, px.data(), kW), gfx::Result::Ok);
        for (uint32_t& c : px)
            c &= 0xFFFFFF;
        return px;
    }
    static uint32_t At(const std::vector<uint32_t>& px, float x, float y) {
        return px[uint32_t(y) * kW + uint32_t(x)];
    }

    support::Restore<float, float, int32_t, float, bool, bool, uint8_t, uint8_t> saved_{
        g_f2DScaleX, g_f2DScaleY, g_MainGame.m_iLevelFrame,   g_Engine.m_fFrameTime,
        WideScreen,  mucha,       g_Engine.m_bScriptedCamera, g_Engine.m_bWorldShown};
    std::optional<support::DataCopy> data_;
    std::optional<support::EngineOnDevice> engine_;
};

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

} // namespace
} // namespace panel_draw_test
