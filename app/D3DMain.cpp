#include "app/D3DMain.h"

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/EngineFrame.h"
#include "app/FileHelpers.h"
#include "app/FocusMgr.h"
#include "app/Font.h"
#include "app/FontPreparation.h"
#include "app/GameFrame.h"
#include "app/ImageSurface.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Profiler.h"
#include "app/StartPreparation.h"
#include "app/StartTimes.h"
#include "app/TTFont.h"
#include "app/TextMgr.h"
#include "app/VideoConfig.h"
#include "platform/effect/Effect.h"
#include "platform/mesh/Mesh.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"

D3DMain g_D3DMain;
gfx::Device* g_pD3DInterface = nullptr;
gfx::Surface* g_pBackBufferSurface = nullptr;
gfx::PresentParameters g_d3dpp;
gfx::Format g_DepthStencilFormat = gfx::Format::D16;
gfx::VertexDeclaration* g_pVertexDeclarations[2] = {nullptr, nullptr};
float g_fDeviceScaleX = 1.0f;
float g_fDeviceScaleY = 1.0f;

namespace {

using gfx::Format;
using gfx::RenderState;

// How long a person sees the start-up logo.
constexpr uint32_t kLogoPauseMs = 2000;

void BuildFonts() {
    g_TTFont.Create();
    g_Font.EnsureFonts();
}

gfx::PresentParameters MakePresentParameters(gfx::Interface* d3d, window::Window* w, Format depth) {
    gfx::PresentParameters pp;
    pp.BackBufferWidth = screenwidth;
    pp.BackBufferHeight = screenheight;
    pp.BackBufferFormat = Format::X8R8G8B8;
    pp.BackBufferCount = 1;
    AntialiasingSupported = d3d->CheckDeviceMultiSampleType(0, gfx::DeviceType::Hal, Format::X8R8G8B8, false,
                                                            4, nullptr) == gfx::Result::Ok;
    pp.MultiSampleType = (AntialiasingSupported && EnableAntialiasing) ? 4 : 0;
    pp.SwapEffect = gfx::SwapEffect::Discard;
    pp.DeviceWindow = w;
    pp.Windowed = false;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = depth;
    pp.PresentationInterval = gfx::PresentIntervalImmediate;
    return pp;
}

} // namespace

void KeepBackBuffer() {
    ReleaseBackBuffer();
    if (g_pD3DInterface) g_pD3DInterface->GetRenderTarget(0, &g_pBackBufferSurface);
}

void ReleaseBackBuffer() {
    if (g_pBackBufferSurface) g_pBackBufferSurface->Release();
    g_pBackBufferSurface = nullptr;
}

bool D3DMain::FindStencilFormat(Format adapterFormat, Format* found) const {
    const uint32_t d = m_dwMinDepthBits, s = m_dwMinStencilBits;
    struct Candidate {
        Format format;
        bool allowed;
    } candidates[] = {
        {Format::D16, d < 17 && s == 0},    {Format::D15S1, d < 16 && s < 2},
        {Format::D24X8, d < 25 && s == 0},  {Format::D24S8, d < 25 && s < 9},
        {Format::D24X4S4, d < 25 && s < 5}, {Format::D32, d <= 32 && s == 0},
    };
    if (!m_pD3D) return false;
    for (const Candidate& c : candidates) {
        if (!c.allowed) continue;
        if (m_pD3D->CheckDeviceFormat(0, gfx::DeviceType::Hal, adapterFormat, gfx::usage::DepthStencil,
                                      gfx::ResourceType::Surface, c.format) != gfx::Result::Ok) {
            continue;
        }
        if (m_pD3D->CheckDepthStencilMatch(0, gfx::DeviceType::Hal, adapterFormat, adapterFormat, c.format) !=
            gfx::Result::Ok) {
            continue;
        }
        *found = c.format;
        return true;
    }
    return false;
}

bool D3DMain::Create(window::Window* w) {
    // The one reference of g_pD3D, not a second one.
    if (m_pD3D.get() != g_pD3D) m_pD3D = gfx::Ref<gfx::Interface>(g_pD3D);
    if (!m_pD3D) {
        window::MessageBox("DX9.0c or newer could not have been found!", "Zt message");
        return false;
    }
    // The fonts' device-free work runs beside the device's creation and the
    // logo (begun earlier by startprep::Prepare, else now); they are built
    // from it once the logo is shown.
    fontprep::Start(g_f2DScaleY);
    gfx::DisplayMode mode;
    if (m_pD3D->GetAdapterDisplayMode(0, &mode) != gfx::Result::Ok) return false;
    gfx::AdapterIdentifier id;
    m_pD3D->GetAdapterIdentifier(0, 0, &id);
    g_Console.Printf("> Driver: %s", id.Driver);
    g_Console.Printf("> Description: %s", id.Description);

    // Depth-stencil format: 4 stencil bits, else 1, else none. It is chosen
    // before the device is made, so that the back buffer is built once.
    Format depth = Format::D16;
    m_dwMinDepthBits = 15;
    m_dwMinStencilBits = 4;
    bool found = FindStencilFormat(mode.Format, &depth);
    if (!found) {
        ErrorLog("4-bit stencil failed", nullptr);
        m_dwMinStencilBits = 1;
        found = FindStencilFormat(mode.Format, &depth);
        if (!found) {
            ErrorLog("Second FindStencilFormat failed", nullptr);
            g_Console.Print("Running game WITHOUT stencil shadows!");
        }
    }
    const Format wanted = found ? depth : Format::D16;

    // Three tries with hardware vertex processing, then software without
    // lights; the tries after the first ask for D16.
    gfx::PresentParameters pp = MakePresentParameters(m_pD3D, w, wanted);
    gfx::Device* device = nullptr;
    const char* retryLines[] = {"First Create failed, checking for different format",
                                "Second Create failed, checking for last different format"};
    gfx::Result r =
        m_pD3D->CreateDevice(0, gfx::DeviceType::Hal, w, gfx::create::HardwareVertexProcessing, &pp, &device);
    for (const char* line : retryLines) {
        if (r == gfx::Result::Ok) break;
        g_Console.Print(line);
        pp = MakePresentParameters(m_pD3D, w, Format::D16);
        r = m_pD3D->CreateDevice(0, gfx::DeviceType::Hal, w, gfx::create::HardwareVertexProcessing, &pp,
                                 &device);
    }
    if (r != gfx::Result::Ok) {
        g_Console.Print("Switching to no light mode");
        g_Console.Print("Your video hardware seems to be not compatible with hardware TnL");
        g_Console.Print("You will not have light in the game, sorry.");
        NoLightMode = true;
        pp = MakePresentParameters(m_pD3D, w, Format::D16);
        r = m_pD3D->CreateDevice(0, gfx::DeviceType::Hal, w, gfx::create::SoftwareVertexProcessing, &pp,
                                 &device);
    }
    if (r != gfx::Result::Ok) {
        ErrorLog("First CreateDevice failed", nullptr);
        window::MessageBox(g_TextMgr.GetText(">NoMode"), "Tovan");
        return false;
    }
    m_pDevice = gfx::Ref<gfx::Device>(device);
    g_pD3DInterface = device;
    g_Debug.OnDeviceCreated();
    MarkStartStep("device_created");

    // A device made on a later try gets the stencil format now.
    if (pp.AutoDepthStencilFormat != wanted) {
        pp = MakePresentParameters(m_pD3D, w, wanted);
        r = device->Reset(&pp);
        if (r != gfx::Result::Ok) {
            pp = MakePresentParameters(m_pD3D, w, Format::D16);
            r = device->Reset(&pp);
            if (r != gfx::Result::Ok) return false;
        }
    }
    g_DepthStencilFormat = pp.AutoDepthStencilFormat;
    MarkStartStep("device_reset");

    device->CreateVertexDeclaration(mesh::kStaticMeshElements, &g_pVertexDeclarations[0]);
    device->CreateVertexDeclaration(mesh::kSkinnedMeshElements, &g_pVertexDeclarations[1]);
    m_bCreated = true;
    KeepBackBuffer();
    g_fDeviceScaleX = g_f2DScaleX;
    g_fDeviceScaleY = g_f2DScaleY;
    g_d3dpp = pp;

    // The effects build on a worker while the logo shows and the fonts load.
    const engineframe::Hooks& engine = engineframe::Installed();
    engine.PrepareEffects();
    MarkStartStep("effects_started");
    ShowLogo();
    CapabilityStep();
    engine.Init(w);
    SetInitialRenderStates();
    engine.SetFogColor(0);
    engine.SetFogRange(0.0f, 10000.0f);
    return true;
}

void D3DMain::CapabilityStep() {
    gfx::Caps caps;
    m_pDevice->GetDeviceCaps(&caps);
    const uint32_t major = gfx::ShaderMajor(caps.PixelShaderVersion);
    if (major < 2) {
        g_Console.Print("PixelShader model 2.0 not supported!");
        PixelShader20 = PixelShader30 = false;
    } else if (major >= 3) {
        PixelShader20 = PixelShader30 = true;
        g_Console.Print("PixelShader model 3.0 detected.");
    } else {
        PixelShader20 = true;
        PixelShader30 = false;
        g_Console.Print("PixelShader model 3.0 not supported!");
        g_Console.Print("PixelShader model 2.0 detected.");
    }
    DepthFormatFound = false;
    for (Format f :
         {Format::D32, Format::D15S1, Format::D24S8, Format::D16, Format::D24X8, Format::D24X4S4}) {
        if (m_pD3D->CheckDeviceFormat(0, gfx::DeviceType::Hal, Format::X8R8G8B8, gfx::usage::DepthStencil,
                                      gfx::ResourceType::Surface, f) == gfx::Result::Ok) {
            DepthFormatFound = true;
            break;
        }
    }
    if (!PixelShader30) {
        UsePS20 = true;
        WriteVideoConfig();
    }
}

void D3DMain::SetInitialRenderStates() {
    gfx::Device* d = m_pDevice;
    if (!d) return;
    d->SetRenderState(RenderState::ZEnable, 1);
    engineframe::Installed().ResetCullMode();
    d->SetRenderState(RenderState::FillMode,
                      gfx::StateValue(WireFrame ? gfx::FillMode::Wireframe : gfx::FillMode::Solid));
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::ShadeMode, gfx::StateValue(gfx::ShadeMode::Gouraud));
    d->SetRenderState(RenderState::FogEnable, 0);
    d->SetRenderState(RenderState::DitherEnable, 0);
    d->SetRenderState(RenderState::Clipping, 1);
    d->SetRenderState(RenderState::NormalizeNormals, 0);
    d->SetRenderState(RenderState::SpecularEnable, 0);
    d->SetRenderState(RenderState::FogTableMode, gfx::StateValue(gfx::FogMode::None));
    d->SetRenderState(RenderState::FogVertexMode, gfx::StateValue(gfx::FogMode::Linear));
    d->SetRenderState(RenderState::RangeFogEnable, 0);
}

void D3DMain::ShowLogo() {
    gfx::Device* d = m_pDevice;
    ImageSurface logo;
    gfx::SurfacePicture prepared;
    if (startprep::TakeLogo(startprep::LogoWidth(), startprep::LogoHeight(), &prepared)) {
        logo.LoadPrepared(startprep::kLogoFile, prepared);
    } else {
        logo.LoadFromFile(startprep::kLogoFile, false, startprep::LogoWidth(), startprep::LogoHeight());
    }
    d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, engineframe::Installed().BackgroundColor(),
             1.0f, 0);
    d->BeginScene();
    logo.Draw(int32_t(512.0f * g_f2DScaleX - float(logo.GetWidth() / 2)),
              int32_t(384.0f * g_f2DScaleY - float(logo.GetHeight() / 2)));
    logo.Release();
    // The caption draws only while a loading is shown, which it never is at
    // start-up: the fonts (TrueType, then the bitmap fonts made from them)
    // are then built once the logo is on the screen, so that it does not
    // wait for them.
    const bool captionShows = g_Console.LoadingShown();
    if (captionShows) BuildFonts();
    g_Console.DrawLoadingCaption();
    d->EndScene();
    d->Present();
    MarkStartStep("logo_frame");
    const uint32_t shown = os::TimeGetTimeMs();
    if (!captionShows) BuildFonts();
    MarkStartStep("fonts");
    // Unattended runs skip the pause that lets a person see the logo; the
    // pause counts from the logo's frame, the fonts built within it.
    if (!window::Unattended()) {
        const uint32_t spent = os::TimeGetTimeMs() - shown;
        os::SleepMs(spent < kLogoPauseMs ? kLogoPauseMs - spent : 0);
    }
}

void D3DMain::RenderFrame() {
    gfx::Device* d = m_pDevice;
    if (!d || d->TestCooperativeLevel() != gfx::Result::Ok || !g_FocusMgr.m_bOnFocus) return;
    const gameframe::Hooks& game = gameframe::Installed();
    const engineframe::Hooks& engine = engineframe::Installed();
    // A loaded world not shown yet is drawn without its sky and before its
    // post-processing starts; presented between the loading draw's frames it
    // would flicker with the picture. The loading screen stays alone until
    // the world is shown (the work before the scene and the game's frame
    // still run: the camera, the listener, the loading steps; the renderer's
    // shadow maps, reflections and occlusion would be drawn for no picture,
    // some two hundred frames of a level's start, so they wait for the first
    // frame that draws the world).
    // The game's loading screen releases the picture when it ends, a few
    // frames before the world is shown: those frames stay black.
    const bool loadingOnly = !game.MenuOpen() && engine.WorldLoaded() && !engine.WorldShown() &&
                             !game.CutSceneRunning() &&
                             (g_Console.HasLoadingPicture() || game.LevelFrame() > 0);
    if (!game.MenuOpen()) {
        ProfilerStart(prof::Prerender);
        game.PreRender();
        engine.PreRender(!loadingOnly);
        ProfilerStop(prof::Prerender);
    }
    const uint32_t color = engine.WorldLoaded() && !loadingOnly ? engine.BackgroundColor() : 0;
    ProfilerStart(prof::Render);
    // The stencil is cleared only when the depth buffer has one (a clear that
    // asks for a missing stencil clears nothing at all).
    uint32_t flags = gfx::clear::Target | gfx::clear::ZBuffer;
    if (gfx::HasStencil(g_d3dpp.AutoDepthStencilFormat)) flags |= gfx::clear::Stencil;
    d->Clear(0, nullptr, flags, color, 1.0f, 0);
    d->BeginScene();
    if (loadingOnly) {
        g_Console.DrawLoadingFrame();
        game.Render();
    } else {
        if (game.MenuOpen() || engine.WorldLoaded()) {
            ProfilerStart(prof::EngineRender);
            if (!game.MenuCoversScreen()) engine.Render();
            ProfilerStop(prof::EngineRender);
            ProfilerStart(prof::MainGameRender);
            game.Render();
            ProfilerStop(prof::MainGameRender);
        }
        g_Console.Render();
    }
    ProfilerStop(prof::Render);
    ProfilerFrameTime();
    ProfilerReport();
    d->EndScene();
    // While the game's loading screen is up the main loop shows its frame
    // right after this one; shown both, the two would alternate.
    if (!game.LoadingActive()) d->Present();
    if (engine.ScreenshotRequested()) engine.SaveScreenshot();
}

void D3DMain::Release() {
    const engineframe::Hooks& engine = engineframe::Installed();
    engine.EndWorld();
    gameframe::Installed().Shutdown();
    engine.Release();
    // A start ended before the engine took the effects still stops their worker.
    effect::EndEffectPreparation();
    fontprep::Stop();
    startprep::Drop();
    ReleaseBackBuffer();
    for (gfx::VertexDeclaration*& decl : g_pVertexDeclarations) {
        if (decl) decl->Release();
        decl = nullptr;
    }
    m_pDevice.reset();
    g_pD3DInterface = nullptr;
    // The program's interface goes too when Create never took it over
    // (start-up ended before the device).
    if (!m_pD3D) m_pD3D = gfx::Ref<gfx::Interface>(g_pD3D);
    m_pD3D.reset();
    g_pD3D = nullptr;
    m_bCreated = false;
}

intptr_t D3DMain::MessageHook(window::Window*, uint32_t message, uintptr_t wParam, intptr_t) {
    switch (message) {
    case window::msg::KeyDown:
        if (g_FocusMgr.m_bOnFocus) engineframe::Installed().KeyDown(uint32_t(wParam));
        break;
    case window::msg::KeyUp:
        if (g_FocusMgr.m_bOnFocus) engineframe::Installed().KeyUp(uint32_t(wParam));
        break;
    case window::msg::Timer:
        g_Mouse.Update();
        g_CommandMgr.PollKeyboard();
        break;
    default:
        break;
    }
    return 0;
}
