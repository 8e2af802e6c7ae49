/*
 * Checks D3DMain on the fixture's 64×48 offscreen device: the depth-stencil format search, the
 * chain of creation fallbacks with its log lines and error file, and the formats, vertex layouts
 * and render states a created device starts with. It also covers when a frame clears and that
 * Release gives up the interface. The fixture restores the globals these tests change. Loops that
 * create the device more than once release it between cases and keep the interface alive across
 * that release.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "game/ui/Menu.h"
#include "tests/app/D3DMainFixture.h"

namespace {

using gfx::Format;
using gfx::RenderState;

class D3DMainTest : public D3DMainFixture {};

// FindStencilFormat takes the minimum depth and stencil bits from the members and reports the
// first format in its search order that meets both and is supported. With 17 depth bits and no
// stencil, D16 is too shallow and D24X8 is taken. The 15/9 and 33/0 cases ask for more than any
// format has and return false.
TEST_F(D3DMainTest, StencilSearchTakesTheFirstFormatAllowedAndSupported) {
    struct Case {
        uint32_t depth, stencil;
        bool found;
        Format format;
    } cases[] = {
        {15, 4, true, Format::D24S8}, // D24S8 before D24X4S4
        {15, 1, true, Format::D24S8}, // D15S1 has no GL storage
        {16, 0, true, Format::D16},      {17, 0, true, Format::D24X8}, {24, 8, true, Format::D24S8},
        {25, 0, true, Format::D32},      {32, 0, true, Format::D32},   {15, 9, false, Format::Unknown},
        {33, 0, false, Format::Unknown},
    };
    // The search asks m_pD3D, which otherwise only Create fills, so the fixture's interface is
    // shared in for the loop and dropped after it.
    g_D3DMain.m_pD3D = gfx::Ref<gfx::Interface>::Share(g_pD3D);
    for (const Case& c : cases) {
        g_D3DMain.m_dwMinDepthBits = c.depth;
        g_D3DMain.m_dwMinStencilBits = c.stencil;
        Format f = Format::Unknown;
        EXPECT_EQ(g_D3DMain.FindStencilFormat(Format::X8R8G8B8, &f), c.found) << c.depth << "/" << c.stencil;
        if (c.found) {
            EXPECT_EQ(f, c.format) << c.depth << "/" << c.stencil;
        }
    }
    g_D3DMain.m_pD3D.reset();
}

// FailNextCreateDevice(n) makes the next n device creations fail. One or two failures are met by
// retrying with another format. A third switches to no-light mode, whose attempt succeeds. A
// fourth failure ends Create with false, writes !error.txt and shows the box.
TEST_F(D3DMainTest, CreationFallsBackThreeTimesThenGivesUp) {
    struct Case {
        uint32_t failures;
        bool created;
        bool noLight;
        std::vector<std::string> lines;
    } cases[] = {
        {0, true, false, {}},
        {1, true, false, {"First Create failed, checking for different format"}},
        {2,
         true,
         false,
         {"First Create failed, checking for different format",
          "Second Create failed, checking for last different format"}},
        {3,
         true,
         true,
         {"Second Create failed, checking for last different format", "Switching to no light mode",
          "Your video hardware seems to be not compatible with hardware TnL",
          "You will not have light in the game, sorry."}},
        {4, false, true, {"You will not have light in the game, sorry."}},
    };
    for (const Case& c : cases) {
        NoLightMode = false;
        // Each case starts from an empty log and no error file, so Logged and Exists see only this
        // attempt.
        std::filesystem::remove(root_ / "!console.txt");
        std::filesystem::remove(root_ / "!error.txt");
        g_pD3D->FailNextCreateDevice(c.failures);
        ::testing::internal::CaptureStderr();
        const bool created = g_D3DMain.Create(win_.get());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(created, c.created) << c.failures;
        EXPECT_EQ(g_D3DMain.m_bCreated, c.created) << c.failures;
        EXPECT_EQ(NoLightMode, c.noLight) << c.failures;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << c.failures << ": " << line;
        if (c.created) {
            EXPECT_FALSE(Exists("!error.txt")) << c.failures;
            EXPECT_NE(g_pD3DInterface, nullptr);
            EXPECT_TRUE(Logged("PixelShader model 3.0 detected."));
        } else {
            EXPECT_EQ(ReadFile("!error.txt"), "First CreateDevice failed\n");
            EXPECT_EQ(err.rfind("Tovan: ", 0), 0u) << err; // the >NoMode box, on stderr when unattended
            EXPECT_EQ(g_pD3DInterface, nullptr);
        }
        gfx::Interface* keep = g_pD3D;
        keep->AddRef(); // Release takes the interface with it
        g_D3DMain.Release();
        // Putting the pointer back lets the next case and TearDown use the same interface.
        g_pD3D = keep;
    }
    NoLightMode = false;
}

TEST_F(D3DMainTest, CreatedDeviceHasTheFoundFormatAndTheInitialStates) {
    // WireFrame is read during creation, which the FillMode case below checks. It is cleared at
    // once so other tests do not inherit it.
    WireFrame = true;
    CreateAndStart();
    WireFrame = false;
    EXPECT_EQ(g_d3dpp.AutoDepthStencilFormat, Format::D24S8);
    EXPECT_EQ(g_DepthStencilFormat, Format::D24S8);
    EXPECT_EQ(g_d3dpp.BackBufferWidth, kW);
    EXPECT_EQ(g_d3dpp.BackBufferHeight, kH);
    EXPECT_FALSE(g_d3dpp.Windowed);
    EXPECT_TRUE(PixelShader30);
    EXPECT_TRUE(PixelShader20);
    EXPECT_TRUE(DepthFormatFound);
    EXPECT_NE(g_pBackBufferSurface, nullptr);
    ASSERT_NE(g_pVertexDeclarations[0], nullptr);
    ASSERT_NE(g_pVertexDeclarations[1], nullptr);
    // The static-mesh and skinned-mesh vertices.
    EXPECT_EQ(g_pVertexDeclarations[0]->Stride(0), 60u);
    // These offsets and strides pin the byte layout of both vertex types; resizing an element
    // changes them.
    EXPECT_EQ(g_pVertexDeclarations[0]->Elements()[5].Offset, 52u);
    EXPECT_EQ(g_pVertexDeclarations[1]->Stride(0), 76u);
    EXPECT_EQ(g_pVertexDeclarations[1]->Elements()[2].Usage, gfx::elemusage::BlendIndices);
    EXPECT_EQ(g_pVertexDeclarations[1]->Elements()[6].Offset, 68u);
    struct Case {
        RenderState state;
        uint32_t value;
    } cases[] = {
        {RenderState::ZEnable, 1},
        {RenderState::CullMode, gfx::StateValue(gfx::Cull::Ccw)},
        {RenderState::FillMode, gfx::StateValue(gfx::FillMode::Wireframe)},
        {RenderState::Lighting, 0},
        {RenderState::ShadeMode, gfx::StateValue(gfx::ShadeMode::Gouraud)},
        {RenderState::FogEnable, 0},
        {RenderState::DitherEnable, 0},
        {RenderState::Clipping, 1},
        {RenderState::NormalizeNormals, 0},
        {RenderState::SpecularEnable, 0},
        {RenderState::FogTableMode, gfx::StateValue(gfx::FogMode::None)},
        {RenderState::FogVertexMode, gfx::StateValue(gfx::FogMode::Linear)},
        {RenderState::RangeFogEnable, 0},
    };
    for (const Case& c : cases) {
        // The seed differs from every expected value, so a state that GetRenderState does not
        // write fails rather than matching a 0.
        uint32_t v = 0xABCD;
        g_pD3DInterface->GetRenderState(c.state, &v);
        EXPECT_EQ(v, c.value) << int(c.state);
    }
}

TEST_F(D3DMainTest, FrameClearsOnDepthBuffersWithAndWithoutStencil) {
    CreateAndStart();
    struct Case {
        Format depth;
    } cases[] = {{Format::D24S8}, {Format::D16}, {Format::D24X8}};
    for (const Case& c : cases) {
        // The back buffer is let go before Reset and taken again after it, with a different depth
        // format in each case. The green clear is overwritten only if RenderFrame clears, and the
        // last pixel, index 3071, is the one read.
        ReleaseBackBuffer();
        g_d3dpp.AutoDepthStencilFormat = c.depth;
        ASSERT_EQ(g_pD3DInterface->Reset(&g_d3dpp), gfx::Result::Ok) << int(c.depth);
        KeepBackBuffer();
        g_pD3DInterface->Clear(0, nullptr, gfx::clear::Target, 0xFF00FF00, 1.0f, 0);
        g_D3DMain.RenderFrame(); // no world: cleared to black
        EXPECT_EQ(ReadBack()[kW * kH - 1], 0xFF000000u) << int(c.depth);
    }
}

TEST_F(D3DMainTest, FrameIsSkippedUntilTheFocusManagerStarts) {
    ASSERT_TRUE(g_D3DMain.Create(win_.get()));
    g_pD3DInterface->Clear(0, nullptr, gfx::clear::Target, 0xFF00FF00, 1.0f, 0);
    // Before Start the focus manager blocks the frame, so the green clear stays.
    g_D3DMain.RenderFrame();
    EXPECT_EQ(ReadBack()[0], 0xFF00FF00u);
    g_FocusMgr.Start();
    g_Menu.m_bOpen = true; // the menu's frame skips the pre-render but clears and draws
    g_D3DMain.RenderFrame();
    g_Menu.m_bOpen = false;
    EXPECT_EQ(ReadBack()[0], 0xFF000000u);
}

// Release drops the program's interface whether or not Create took it over;
// the extra reference shows what is left.
TEST_F(D3DMainTest, ReleaseDropsTheInterfaceWithOrWithoutTheDevice) {
    for (const bool create : {false, true}) {
        // A previous pass's Release nulled g_pD3D, so the interface is made again.
        if (!g_pD3D) g_pD3D = gfx::CreateInterface();
        ASSERT_NE(g_pD3D, nullptr);
        gfx::Interface* d3d = g_pD3D;
        // This is the test's own reference: its Release returning 0 shows D3DMain held none after
        // its own Release.
        d3d->AddRef();
        if (create) {
            ASSERT_TRUE(g_D3DMain.Create(win_.get()));
        }
        g_D3DMain.Release();
        EXPECT_EQ(g_pD3D, nullptr);
        EXPECT_EQ(d3d->Release(), 0u) << (create ? "after Create" : "without Create");
    }
}

TEST_F(D3DMainTest, WithoutAnInterfaceAMessageBoxSaysSo) {
    g_pD3D->Release();
    g_pD3D = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(g_D3DMain.Create(win_.get()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Zt message: DX9.0c or newer could not have been found!\n");
}

} // namespace
