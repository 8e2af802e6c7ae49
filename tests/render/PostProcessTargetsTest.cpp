// The post-processing's targets and HDR on the program's own device
// headless, with the demo effect `dof` and the noise texture in a scratch
// data directory:
// - the sizes and formats of every target for two screens, the quad, the
//   viewport mapping, the filter taps and the pixel-to-texel tables;
// - a failed creation at each step that matters (the HDR ones turn the
//   option off, also in save\video.cfg, and Main onward are still made; the
//   others stop there and leave the chain inactive), no `dof`, a device
//   below pixel shader 2.0, the two worlds without HDR;
// - a device loss and reset release and make every target again, and the
//   adapted luminance lives on;
// - HDR: a constant image measures its BT.709 luminance and scene colour,
//   Main is brighter while the eye is below the target, the adaptation
//   steps frame by frame, the exposure without a target or an adapted
//   luminance, and a failed read-back keeps the last measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Draw.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "tests/app/D3DMainFixture.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace {

namespace fs = std::filesystem;
using gfx::Format;
using Target = EPostProcess::Target;

// The eleven targets in one list, walked by NoneMade and by the lifecycle tests to check that all
// of them are gone or all are made again.
constexpr Target kAllTargets[] = {EPostProcess::HDR,        EPostProcess::HDRScaled, EPostProcess::Main,
                                  EPostProcess::Distortion, EPostProcess::BW,        EPostProcess::Depth,
                                  EPostProcess::TargetTex,  EPostProcess::Bloom0,    EPostProcess::Bloom1,
                                  EPostProcess::Bloom2,     EPostProcess::MotionBlur};
// The two targets that only exist while the HDR option (OptionMV21) is on at creation.
constexpr Target kHDRTargets[] = {EPostProcess::HDR, EPostProcess::HDRScaled};
// The nine targets after the HDR pair. The failure cases turn them into a vector with the pointer
// range {kMainOnward, kMainOnward + 9}.
constexpr Target kMainOnward[] = {EPostProcess::Main,   EPostProcess::Distortion, EPostProcess::BW,
                                  EPostProcess::Depth,  EPostProcess::TargetTex,  EPostProcess::Bloom0,
                                  EPostProcess::Bloom1, EPostProcess::Bloom2,     EPostProcess::MotionBlur};

// Starts the engine's device over a scratch data directory holding only the dof effect and the
// noise texture, and turns post-processing and HDR on. Every test then calls Open, or Create
// directly, to build the chain at a chosen screen size.
class PostProcessTargets : public D3DMainFixture {
  protected:
    void SetUp() override {
        D3DMainFixture::SetUp();
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        fs::create_directories(root_ / "fx");
        fs::create_directories(root_ / "textures");
        // The files are copied before CreateAndStart, and the assertion after it checks that dof
        // was found among them.
        fs::copy_file(data / "fx" / "dof.glfx", root_ / "fx" / "dof.glfx");
        fs::copy_file(data / "textures" / "tarvok_noise.tga", root_ / "textures" / "tarvok_noise.tga");
        // The world name, the post-processing object, the environment and the frame time are saved
        // here and put back in TearDown. This way one test's changes don't reach the next.
        std::memcpy(savedWorld_, g_Engine.m_szCurrentWorld, sizeof savedWorld_);
        savedPostProcess_ = g_PostProcess;
        savedEnvironment_ = g_EnvironmentSettings;
        savedFrameTime_ = g_Engine.m_fFrameTime;
        // Both options on: with OptionMV16 off, Create does nothing at all (see
        // PostprocessingOffMakesNothing), and OptionMV21 is the HDR option.
        OptionMV16 = OptionMV21 = true;
        g_Engine.m_szCurrentWorld[0] = 0;
        CreateAndStart();
        ASSERT_NE(g_pD3DInterface, nullptr);
        ASSERT_NE(g_EffectMgr.FindEffect("dof"), nullptr);
        // A zero frame time keeps the eye's adaptation still in RenderHDR unless a test sets a
        // time. The tone-mapping test relies on this.
        g_Engine.m_fFrameTime = 0.0f;
    }
    // Undoes the injected texture failure and the shader-version override first, so the release
    // and the base teardown run on an ordinary device.
    void TearDown() override {
        if (g_pD3DInterface) {
            g_pD3DInterface->FailTextureCreation(0);
            g_pD3DInterface->OverridePixelShaderVersion(0);
            // FillHDR leaves the HDR surface bound. The back buffer is rebound before
            // ReleaseTargets, so the surface being released is no longer the render target.
            if (g_pBackBufferSurface) g_pD3DInterface->SetRenderTarget(0, g_pBackBufferSurface);
        }
        // Targets go before the device: ReleaseTargets and Destroy run while D3DMainFixture still
        // holds it.
        g_PostProcess.ReleaseTargets();
        g_PostProcess.Destroy();
        std::memcpy(g_Engine.m_szCurrentWorld, savedWorld_, sizeof savedWorld_);
        g_EnvironmentSettings = savedEnvironment_;
        g_Engine.m_fFrameTime = savedFrameTime_;
        D3DMainFixture::TearDown();
        g_PostProcess = savedPostProcess_;
    }

    // The world open's Create at a screen of w x h, the log marked first.
    void Open(uint32_t w, uint32_t h) {
        screenwidth = w;
        screenheight = h;
        logMark_ = Log().size();
        g_PostProcess.Create();
    }
    // Log lines since Open that name the post-processing's failures.
    std::vector<std::string> FailureLines() const {
        // Keeps each line since the mark that contains one of three markers. "PostProcess" matches
        // both "PostProcess: Failed creating ..." and "EPostProcess::Create error - ...".
        std::vector<std::string> lines = Log(), out;
        for (size_t i = logMark_; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.find("PostProcess") != std::string::npos || l.find("Failed") != std::string::npos ||
                l.find("PS 2.0") != std::string::npos)
                out.push_back(l);
        }
        return out;
    }
    // A target counts as made only when both its texture and its surface are present. A half-made
    // target fails here.
    static bool Made(Target t) {
        return g_PostProcess.TargetTexture(t) != nullptr && g_PostProcess.TargetSurface(t) != nullptr;
    }
    // Besides the eleven targets, the read-back surface and BW's depth-stencil surface must be
    // gone too, since they are not in kAllTargets.
    static bool NoneMade() {
        for (Target t : kAllTargets)
            if (g_PostProcess.TargetTexture(t) || g_PostProcess.TargetSurface(t)) return false;
        return !g_PostProcess.ReadBackSurface() && !g_PostProcess.BWDepthStencil();
    }

    // A constant colour in the HDR target, as the scene would leave it.
    static void FillHDR(float r, float g, float b) {
        // Binds the HDR surface as render target 0 and clears it with a float colour, alpha 1. The
        // binding stays after the call.
        gfx::Device* d = g_pD3DInterface;
        ASSERT_EQ(d->SetRenderTarget(0, g_PostProcess.TargetSurface(EPostProcess::HDR)), gfx::Result::Ok);
        ASSERT_EQ(d->ClearFloat(0, nullptr, gfx::clear::Target, math::Vec4{r, g, b, 1.0f}, 1.0f, 0),
                  gfx::Result::Ok);
    }
    // A pixel of Main as packed RGB.
    static uint32_t MainPixel(uint32_t x, uint32_t y) {
        // Main is copied into a system-memory A8R8G8B8 surface of the same size, which is then
        // locked for reading.
        gfx::Surface* main = g_PostProcess.TargetSurface(EPostProcess::Main);
        gfx::Surface* memory = nullptr;
        EXPECT_EQ(g_pD3DInterface->CreateOffscreenPlainSurface(
                      main->Width(), main->Height(), Format::A8R8G8B8, gfx::Pool::SystemMem, &memory),
                  gfx::Result::Ok);
        EXPECT_EQ(g_pD3DInterface->GetRenderTargetData(main, memory), gfx::Result::Ok);
        gfx::LockedRect lr;
        memory->LockRect(&lr, nullptr, gfx::lock::ReadOnly);
        uint32_t c = 0;
        // Four bytes per pixel, and rows are Pitch bytes apart, which may exceed width times four.
        std::memcpy(&c, static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + size_t(x) * 4, 4);
        memory->UnlockRect();
        memory->Release();
        // The top byte is dropped, so 0xFF804020 gives 0x804020: red in bits 16 to 23, green in 8
        // to 15, blue in 0 to 7.
        return c & 0xFFFFFF;
    }
    static float EffectFloat(const char* name) {
        effect::Effect* e = g_PostProcess.DofEffect();
        // Starts at -1, a value none of the tests expect from these parameters.
        float v = -1.0f;
        e->GetFloat(e->GetParameterByName(effect::Handle(), name), &v);
        return v;
    }

    // Captured when the fixture is constructed, before SetUp sets both options.
    support::Restore<bool, bool> saved_{OptionMV16, OptionMV21};
    // Sized from the engine's own array, so the two memcpy calls copy all of it.
    char savedWorld_[sizeof g_Engine.m_szCurrentWorld] = {};
    EPostProcess savedPostProcess_;
    EnvironmentSettings savedEnvironment_;
    float savedFrameTime_ = 0;
    size_t logMark_ = 0;
};

// ---- Sizes ---------------------------------------------------------------------------------------

struct Size {
    uint32_t w, h;
};

// The same checks run once for each screen in the Screens instantiation.
class PostProcessSizes : public PostProcessTargets, public ::testing::WithParamInterface<Size> {};

// For 1366x768, integer division gives BW and MotionBlur 683x384 and both Bloom0 and Bloom1
// 170x96, while HDRScaled is always 32x32.
TEST_P(PostProcessSizes, EveryTargetTakesItsSizeAndFormatFromTheScreen) {
    const Size s = GetParam();
    Open(s.w, s.h);
    EXPECT_TRUE(g_PostProcess.IsActive());
    EXPECT_TRUE(FailureLines().empty());
    struct Want {
        Target t;
        uint32_t w, h;
        Format f;
    } wants[] = {
        {EPostProcess::HDR, s.w, s.h, Format::A16B16G16R16F},
        {EPostProcess::HDRScaled, 32, 32, Format::A16B16G16R16F},
        {EPostProcess::Main, s.w, s.h, Format::A8R8G8B8},
        {EPostProcess::Distortion, s.w, s.h, Format::A8R8G8B8},
        {EPostProcess::BW, s.w / 2, s.h / 2, Format::A8R8G8B8},
        {EPostProcess::Depth, s.w, s.h, Format::G16R16F},
        {EPostProcess::TargetTex, s.w, s.h, Format::A8R8G8B8},
        {EPostProcess::Bloom0, s.w / 8, s.h / 8, Format::A8R8G8B8},
        {EPostProcess::Bloom1, s.w / 8, s.h / 8, Format::A8R8G8B8},
        {EPostProcess::Bloom2, s.w, s.h, Format::A8R8G8B8},
        {EPostProcess::MotionBlur, s.w / 2, s.h / 2, Format::A8R8G8B8},
    };
    for (const Want& w : wants) {
        const gfx::Surface* surface = g_PostProcess.TargetSurface(w.t);
        ASSERT_NE(surface, nullptr) << w.t;
        EXPECT_EQ(surface->Width(), w.w) << w.t;
        EXPECT_EQ(surface->Height(), w.h) << w.t;
        EXPECT_EQ(surface->GetFormat(), w.f) << w.t;
        // Each target texture has a single level.
        EXPECT_EQ(g_PostProcess.TargetTexture(w.t)->LevelCount(), 1u) << w.t;
    }
    // The read-back surface has HDRScaled's 32-pixel width and float format.
    const gfx::Surface* readBack = g_PostProcess.ReadBackSurface();
    ASSERT_NE(readBack, nullptr);
    EXPECT_EQ(readBack->Width(), 32u);
    EXPECT_EQ(readBack->GetFormat(), Format::A16B16G16R16F);
    // BW's own depth-stencil surface is half the screen, the same as BW, and uses the device's
    // depth-stencil format.
    const gfx::Surface* bwDepth = g_PostProcess.BWDepthStencil();
    ASSERT_NE(bwDepth, nullptr);
    EXPECT_EQ(bwDepth->Width(), s.w / 2);
    EXPECT_EQ(bwDepth->Height(), s.h / 2);
    EXPECT_EQ(bwDepth->GetFormat(), g_DepthStencilFormat);
    ASSERT_NE(g_PostProcess.QuadDeclaration(), nullptr);
    // Stream 0 of the quad's declaration is 24 bytes per vertex.
    EXPECT_EQ(g_PostProcess.QuadDeclaration()->Stride(0), 24u);

    // The quad in pixels half a pixel to the upper left, and the mapping
    // that takes it to clip space.
    const EPostProcess::QuadVertex* q = g_PostProcess.FullScreenQuad();
    // At 1366x768, q[0] is (-0.5, 767.5) with v 1, q[1].x is 1365.5, and q[3] is (·, -0.5) with u
    // 1 and v 0.
    const float W = float(s.w), H = float(s.h);
    EXPECT_EQ(q[0].x, -0.5f);
    EXPECT_EQ(q[0].y, H - 0.5f);
    EXPECT_EQ(q[0].v, 1.0f);
    EXPECT_EQ(q[1].x, W - 0.5f);
    EXPECT_EQ(q[3].y, -0.5f);
    EXPECT_EQ(q[3].u, 1.0f);
    EXPECT_EQ(q[3].v, 0.0f);
    effect::Effect* e = g_PostProcess.DofEffect();
    ASSERT_NE(e, nullptr);
    math::Vec4 v;
    e->GetVector(e->GetParameterByName(effect::Handle(), "viewportScale"), &v);
    // A pixel x maps to x * 2/W - 1 and a pixel y to 1 - y * 2/H. At 1024x768, x = 512 gives 0, y
    // = 0 gives +1 (top), and y = 768 gives -1.
    EXPECT_FLOAT_EQ(v.x, 2.0f / W);
    EXPECT_FLOAT_EQ(v.y, -2.0f / H);
    e->GetVector(e->GetParameterByName(effect::Handle(), "viewportBias"), &v);
    EXPECT_EQ(v.x, -1.0f);
    EXPECT_EQ(v.y, 1.0f);
    math::Vec4 taps[12];
    e->GetVectorArray(e->GetParameterByName(effect::Handle(), "filterTaps"), taps, 12);
    // The first and last of the twelve filter taps, each pixel offset divided by the full screen's
    // width or height.
    EXPECT_FLOAT_EQ(taps[0].x, -0.326212f / W);
    EXPECT_FLOAT_EQ(taps[11].y, -0.597705f / H);
    // The bloom's kernel offset (1, 0) in quarter-size pixels, the down
    // filter's (1.5, 1.5) in half-size ones.
    math::Vec4 kernel[13], down[16];
    e->GetVectorArray(e->GetParameterByName(effect::Handle(), "TexelKernelH"), kernel, 13);
    // The quarter size uses integer division first: 1366 / 4 = 341, so the offset is 1/341, not
    // 1/341.5.
    EXPECT_FLOAT_EQ(kernel[7].x, 1.0f / float(s.w / 4));
    EXPECT_EQ(kernel[7].y, 0.0f);
    e->GetVectorArray(e->GetParameterByName(effect::Handle(), "TexelCoordsDownFilter"), down, 16);
    // Likewise at half size: 1.5 / 683 across and 1.5 / 384 down for 1366x768.
    EXPECT_FLOAT_EQ(down[15].x, 1.5f / float(s.w / 2));
    EXPECT_FLOAT_EQ(down[15].y, 1.5f / float(s.h / 2));
    // The noise texture is found by the name of the file copied into the scratch textures
    // directory.
    const strtexture* noise = g_Renderer.GetTexture(g_PostProcess.NoiseTexture());
    ASSERT_NE(noise, nullptr);
    EXPECT_STREQ(noise->szName, "tarvok_noise.tga");
}

// 1366 divides by neither 4 nor 8, while 1024 divides by both, so the integer-division cases
// differ. Each case is named like "1366x768".
INSTANTIATE_TEST_SUITE_P(Screens, PostProcessSizes, ::testing::Values(Size{1366, 768}, Size{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// ---- Failures -----------------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    bool hdr;         // the "High Dynamic Range" option at creation
    uint32_t failing; // the texture creation that fails
    const char* line; // the one line printed
    // made must all pass Made, and missing must have neither texture nor surface. Targets listed
    // in neither are not checked.
    std::vector<Target> made, missing;
    // hdrOptionAfter is OptionMV21 after Create, and also byte 34 of the saved config. active is
    // IsActive afterwards.
    bool hdrOptionAfter, active;
};

class PostProcessFailures : public PostProcessTargets, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PostProcessFailures, PrintTheirLineAndStopOrGoOnAsTheStepSays) {
    const FailureCase& c = GetParam();
    OptionMV21 = c.hdr;
    // The noise texture is loaded already (as from the world before), so
    // the count starts at the targets.
    ASSERT_NE(g_Renderer.GetTextureIdByName("tarvok_noise.tga"), 0u);
    g_pD3DInterface->FailTextureCreation(c.failing);
    Open(320, 240);
    // Exactly one failure line, and no other line with the markers.
    EXPECT_EQ(FailureLines(), std::vector<std::string>{c.line});
    for (Target t : c.made)
        EXPECT_TRUE(Made(t)) << "target " << t;
    for (Target t : c.missing) {
        EXPECT_EQ(g_PostProcess.TargetTexture(t), nullptr) << "target " << t;
        EXPECT_EQ(g_PostProcess.TargetSurface(t), nullptr) << "target " << t;
    }
    // The read-back surface belongs to the HDR steps, so it is checked only where an HDR failure
    // turned the option off.
    if (c.hdr && !c.hdrOptionAfter) {
        EXPECT_EQ(g_PostProcess.ReadBackSurface(), nullptr);
    }
    // Only the HDRTex and HDRScaledTex cases switch the option off. The other failures leave it as
    // it was.
    EXPECT_EQ(OptionMV21, c.hdrOptionAfter);
    EXPECT_EQ(g_PostProcess.IsActive(), c.active);
    // What the video settings keep: byte 34 is the HDR option.
    WriteVideoConfig();
    const std::string cfg = ReadFile("save/video.cfg");
    // The file has its fixed size, so byte 34 is inside it.
    ASSERT_EQ(cfg.size(), VIDEO_CFG_SIZE);
    EXPECT_EQ(cfg[34], c.hdrOptionAfter ? 1 : 0);
    // The switch-off lasts: the next world makes no HDR targets.
    g_PostProcess.ReleaseTargets();
    g_PostProcess.Destroy();
    Open(320, 240);
    // With the option switched off, the second Open makes no HDR target.
    EXPECT_EQ(Made(EPostProcess::HDR), c.hdrOptionAfter);
}

// Each case name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Steps, PostProcessFailures,
    ::testing::Values(FailureCase{"HDRTex",
                                  true,
                                  1,
                                  "PostProcess: Failed creating HDRTex",
                                  {kMainOnward, kMainOnward + 9},
                                  {EPostProcess::HDR, EPostProcess::HDRScaled},
                                  false,
                                  true},
                      FailureCase{"HDRScaledTex",
                                  true,
                                  2,
                                  "PostProcess: Failed creating HDRScaledTex",
                                  {kMainOnward, kMainOnward + 9},
                                  {EPostProcess::HDR, EPostProcess::HDRScaled},
                                  false,
                                  true},
                      FailureCase{"MainTexWithHDR",
                                  true,
                                  3,
                                  "PostProcess: Failed creating MainTex",
                                  {EPostProcess::HDR, EPostProcess::HDRScaled},
                                  {kMainOnward, kMainOnward + 9},
                                  true,
                                  false},
                      FailureCase{"Bloom1Tex",
                                  false,
                                  7,
                                  "PostProcess: Failed creating BloomTex1",
                                  {EPostProcess::Main, EPostProcess::Distortion, EPostProcess::BW,
                                   EPostProcess::Depth, EPostProcess::TargetTex, EPostProcess::Bloom0},
                                  {EPostProcess::Bloom1, EPostProcess::Bloom2, EPostProcess::MotionBlur},
                                  false,
                                  false},
                      FailureCase{"Bloom0TexWithHDR",
                                  true,
                                  8,
                                  "PostProcess: Failed creating BloomTex0",
                                  {EPostProcess::HDR, EPostProcess::HDRScaled, EPostProcess::TargetTex},
                                  {EPostProcess::Bloom0, EPostProcess::Bloom1, EPostProcess::Bloom2,
                                   EPostProcess::MotionBlur},
                                  true,
                                  false},
                      FailureCase{"MotionBlurTex",
                                  false,
                                  9,
                                  "PostProcess: Failed creating MotionBlurTex",
                                  {EPostProcess::Bloom2},
                                  {EPostProcess::MotionBlur},
                                  false,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The effect manager is rebuilt after dof.glfx is deleted, so dof is not loaded. Create then makes
// nothing and prints nothing, unlike the shader-version check.
TEST_F(PostProcessTargets, WithoutDofNothingIsMadeAndNothingPrinted) {
    g_EffectMgr.Destroy();
    fs::remove(root_ / "fx" / "dof.glfx");
    g_EffectMgr.Init();
    ASSERT_EQ(g_EffectMgr.FindEffect("dof"), nullptr);
    Open(320, 240);
    EXPECT_TRUE(NoneMade());
    EXPECT_TRUE(FailureLines().empty());
    EXPECT_FALSE(g_PostProcess.IsActive());
    EXPECT_EQ(g_PostProcess.DofEffect(), nullptr);
}

// Pixel shader 2.0 is the lowest version accepted: 1.4 prints the error and makes nothing, while
// 2.0 builds the chain.
TEST_F(PostProcessTargets, ADeviceBelowPixelShader2MakesNothing) {
    struct Case {
        uint32_t version;
        bool made;
    } cases[] = {{gfx::PixelShaderVersion(1, 4), false}, {gfx::PixelShaderVersion(2, 0), true}};
    for (const Case& c : cases) {
        g_pD3DInterface->OverridePixelShaderVersion(c.version);
        Open(320, 240);
        if (c.made) {
            EXPECT_TRUE(FailureLines().empty());
        } else {
            EXPECT_EQ(FailureLines(),
                      std::vector<std::string>{"EPostProcess::Create error - PS 2.0 not supported!"});
            EXPECT_TRUE(NoneMade());
        }
        EXPECT_EQ(g_PostProcess.IsActive(), c.made);
        // Each case ends as a world does, so the next Open starts from nothing.
        g_PostProcess.ReleaseTargets();
        g_PostProcess.Destroy();
    }
}

// With post-processing off, Create returns before any of its work. m_bForcedMotionBlur keeps its
// 1, although every Create that runs clears it (see the world test). A direct
// CreatePostProcessTargets makes nothing either.
TEST_F(PostProcessTargets, PostprocessingOffMakesNothing) {
    OptionMV16 = false;
    g_PostProcess.m_bForcedMotionBlur = 1;
    Open(320, 240);
    EXPECT_TRUE(NoneMade());
    EXPECT_FALSE(g_PostProcess.IsActive());
    EXPECT_EQ(g_PostProcess.m_bForcedMotionBlur, 1) << "nothing of Create runs";
    g_PostProcess.CreatePostProcessTargets();
    EXPECT_TRUE(NoneMade());
}

// The two named worlds, in either case of spelling, still get both HDR targets but report that HDR
// does not run. Other worlds run it, and with the option off neither is made. The chain is active
// in every case.
TEST_F(PostProcessTargets, TwoWorldsMakeTheHDRTargetsButDoNotRunHDR) {
    struct Case {
        const char* world;
        bool option;
        bool runs, made;
    } cases[] = {
        {"worlds\\LEVEL_02.W", true, false, true}, {"worlds\\level_03.w", true, false, true},
        {"worlds\\level_04.w", true, true, true},  {"worlds\\test.w", true, true, true},
        {"worlds\\test.w", false, false, false},
    };
    for (const Case& c : cases) {
        // The name is written bounded by the engine's array size.
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", c.world);
        OptionMV21 = c.option;
        // Both flags are set to 1 beforehand so the checks below show that Create cleared them.
        g_PostProcess.m_bForcedMotionBlur = g_PostProcess.m_bMonochromatic = 1;
        Open(320, 240);
        EXPECT_EQ(g_PostProcess.HDRRunsInThisWorld(), c.runs) << c.world;
        for (Target t : kHDRTargets)
            EXPECT_EQ(Made(t), c.made) << c.world;
        EXPECT_TRUE(g_PostProcess.IsActive()) << c.world;
        EXPECT_EQ(g_PostProcess.m_bForcedMotionBlur, 0) << "cleared at every world open";
        EXPECT_EQ(g_PostProcess.m_bMonochromatic, 0);
        g_PostProcess.ReleaseTargets();
        g_PostProcess.Destroy();
    }
}

// ---- Lifecycle -----------------------------------------------------------------------------------------

TEST_F(PostProcessTargets, ALossAndResetReleaseAndMakeEveryTargetAgain) {
    Open(320, 240);
    ASSERT_TRUE(g_PostProcess.IsActive());
    // Two values to follow across the loss: the adapted luminance must survive, while m_fEK is
    // zeroed by the release half.
    g_PostProcess.m_fAdaptedLuminance = 0.3f;
    g_PostProcess.m_fEK = 0.7f;
    // The focus manager's hook halves, as they run around a reset.
    DeviceHookFn release = nullptr, recreate = nullptr;
    GetDeviceHook(DeviceHook::PostProcessTargets, &release, &recreate);
    ASSERT_NE(release, nullptr);
    ASSERT_NE(recreate, nullptr);
    release();
    EXPECT_TRUE(NoneMade());
    EXPECT_EQ(g_PostProcess.m_fEK, 0.0f);
    // The release half keeps the quad declaration; only Destroy drops it (see the next test).
    EXPECT_NE(g_PostProcess.QuadDeclaration(), nullptr) << "the declaration stays";
    recreate();
    for (Target t : kAllTargets)
        EXPECT_TRUE(Made(t)) << t;

    // A real loss: the reset succeeds only once nothing of the default pool
    // is held, and every target is there again afterwards.
    const uint32_t resets = g_pD3DInterface->ResetCount();
    // After the loss, two CheckFocus calls both report no focus. After them the reset count has
    // risen by exactly one.
    g_pD3DInterface->SimulateDeviceLoss(1);
    EXPECT_FALSE(g_FocusMgr.CheckFocus());
    EXPECT_FALSE(g_FocusMgr.CheckFocus());
    ASSERT_EQ(g_pD3DInterface->ResetCount(), resets + 1);
    for (Target t : kAllTargets)
        EXPECT_TRUE(Made(t)) << t;
    EXPECT_NE(g_PostProcess.ReadBackSurface(), nullptr);
    // BW is 160 wide, half of 320, so the targets were remade from the screen size of the last
    // Open.
    EXPECT_EQ(g_PostProcess.TargetSurface(EPostProcess::BW)->Width(), 160u);
    EXPECT_TRUE(g_PostProcess.IsActive());
    // The eye's state is kept through the reset, so HDR does not start adapting again.
    EXPECT_EQ(g_PostProcess.m_fAdaptedLuminance, 0.3f);
}

// Destroy also drops the quad declaration. The next Open, at 640x480, uses the new size: Bloom0 is
// 640 / 8 = 80 wide.
TEST_F(PostProcessTargets, TheWorldsEndReleasesEverythingAndTheNextWorldMakesItAgain) {
    Open(320, 240);
    g_PostProcess.ReleaseTargets();
    g_PostProcess.Destroy();
    EXPECT_TRUE(NoneMade());
    EXPECT_FALSE(g_PostProcess.IsActive());
    EXPECT_EQ(g_PostProcess.QuadDeclaration(), nullptr);
    Open(640, 480);
    EXPECT_TRUE(g_PostProcess.IsActive());
    EXPECT_EQ(g_PostProcess.TargetSurface(EPostProcess::Bloom0)->Width(), 80u);
}

// ---- Pixel-to-texel tables on an effect of the test's own ------------------------------------------

TEST_F(PostProcessTargets, AnnotatedTablesHoldTheirSourcesPixelsOverIntegerScreenDivisions) {
    // The effect manager is destroyed first and re-initialised after the file is written, so its
    // dof is this test's effect.
    g_EffectMgr.Destroy();
    WriteFile("fx/dof.glfx", R"(
parameter float2 Source[3] = {{4, 8}, {-2, 6}, {683, 384}};
parameter float2 Horizontal[3] < string ConvertPixelsToTexelsH = "Source"; >;
parameter float2 Vertical[3] < string ConvertPixelsToTexelsV = "Source"; >;
parameter float2 Half[3] < string ConvertPixelsToTexels = "Source"; int Unused = 3; >;
parameter float2 NoSource[2] < string ConvertPixelsToTexels = "Missing"; > = {{7, 7}, {7, 7}};
parameter float2 NotAString[2] < int ConvertPixelsToTexels = 1; > = {{5, 5}, {5, 5}};
input float4 aPos : POSITION;
glsl vertex vs { void main() { gl_Position = aPos; } }
glsl fragment fs { void main() { FragColor = vec4(Source[0], Half[0]); } }
technique T { pass { vertex vs; fragment fs; } }
)");
    g_EffectMgr.Init();
    // 1366x768 is chosen so that the quarter and half sizes come from integer division.
    Open(1366, 768);
    ASSERT_TRUE(g_PostProcess.IsActive());
    effect::Effect* e = g_PostProcess.DofEffect();
    auto table = [e](const char* name, uint32_t n) {
        std::vector<math::Vec4> v(n);
        e->GetVectorArray(e->GetParameterByName(effect::Handle(), name), v.data(), n);
        return v;
    };
    const float source[3][2] = {{4, 8}, {-2, 6}, {683, 384}};
    struct Case {
        const char* name;
        float w, h; // 1366 / 4 = 341 and 768 / 4 = 192; 683 and 384 for 2
    } cases[] = {{"Horizontal", 341, 192}, {"Vertical", 341, 192}, {"Half", 683, 384}};
    // The H and V annotations both divide both components by the quarter sizes; the plain one uses
    // the half sizes. For example, Source[2] = (683, 384) becomes about (2.003, 2) in Horizontal
    // and (1, 1) in Half.
    for (const Case& c : cases) {
        const std::vector<math::Vec4> v = table(c.name, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(v[size_t(i)].x, source[i][0] / c.w) << c.name << " " << i;
            EXPECT_FLOAT_EQ(v[size_t(i)].y, source[i][1] / c.h) << c.name << " " << i;
        }
    }
    EXPECT_EQ(table("NoSource", 2)[1].x, 7.0f) << "a missing source leaves the table";
    EXPECT_EQ(table("NotAString", 2)[0].y, 5.0f) << "only string annotations name sources";
    EXPECT_EQ(table("Source", 3)[2].x, 683.0f) << "the source keeps its pixels";
}

// ---- HDR ---------------------------------------------------------------------------------------------

class PostProcessHDR : public PostProcessTargets {
  protected:
    // The sky colour must be set before Open, since RenderHDR mixes the scene colour toward it.
    void SetUp() override {
        PostProcessTargets::SetUp();
        g_EnvironmentSettings.SetSkyLightColor(0x00C8B4A0u); // 200, 180, 160
        // The screen the device was made for: the scene's depth surface is
        // as large as the targets drawn with it.
        Open(kW, kH);
        ASSERT_TRUE(g_PostProcess.IsActive());
        ASSERT_TRUE(Made(EPostProcess::HDR));
    }
};

// For (0.5, 1.5, 0.25): the luminance is 0.1063 + 1.0728 + 0.01805 ≈ 1.197. The length is 1.6008,
// so red normalises to 0.3123 and is mixed 60% toward 200, giving about 120.125.
TEST_F(PostProcessHDR, AConstantImageMeasuresItsBT709LuminanceAndSceneColour) {
    struct Case {
        const char* name;
        float r, g, b;
    } cases[] = {
        {"coloured, beyond 1", 0.5f, 1.5f, 0.25f},
        {"grey 2", 2.0f, 2.0f, 2.0f},
        {"black", 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        FillHDR(c.r, c.g, c.b);
        g_PostProcess.RenderHDR();
        EXPECT_NEAR(g_PostProcess.m_fMeasuredLuminance, 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b, 1e-4f)
            << c.name;
        const float length = std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b);
        // Black has length 0, so it is divided by 1 rather than 0, and only the sky's share
        // remains.
        const float n = length > 0 ? length : 1.0f;
        const math::Vec4 s = g_PostProcess.m_vSceneColor;
        EXPECT_NEAR(s.x, c.r / n + (200.0f - c.r / n) * 0.6f, 1e-3f) << c.name;
        EXPECT_NEAR(s.y, c.g / n + (180.0f - c.g / n) * 0.6f, 1e-3f) << c.name;
        EXPECT_NEAR(s.z, c.b / n + (160.0f - c.b / n) * 0.6f, 1e-3f) << c.name;
        EXPECT_EQ(s.w, 0.0f);
    }
    // Black: 0.6 times the sky's channels exactly.
    EXPECT_FLOAT_EQ(g_PostProcess.m_vSceneColor.x, 120.0f);
    EXPECT_FLOAT_EQ(g_PostProcess.m_vSceneColor.y, 108.0f);
    EXPECT_FLOAT_EQ(g_PostProcess.m_vSceneColor.z, 96.0f);
}

// The tone mapping on display values: decoded with a 2.2 power, exposed by
// the fourth root of the target over the adapted luminance decoded, bent
// above linear 0.5 toward 1, encoded back and tinted a quarter toward the
// scene colour's hue.
float ToneMapped(float scene, float target, float adapted, float hue) {
    // Worked for grey 0.5 at target 0.2 and adapted 0.2: 0.5^2.2 = 0.2176, 0.2/0.2^2.2 ≈ 6.90, and
    // its fourth root ≈ 1.621, so x ≈ 0.353. That is below the shoulder, so y = x, which encodes
    // to about 0.623 and 159 on the red channel.
    const float x = std::pow(scene, 2.2f) * std::pow(target / std::pow(adapted, 2.2f), 0.25f);
    const float over = std::max(x - 0.5f, 0.0f);
    // Above 0.5, over/(1 + 2 over) approaches 0.5 without reaching it, so y stays below 1. For
    // example, x = 2.5 gives 0.5 + 2/5 = 0.9.
    const float y = std::min(x, 0.5f) + over / (1.0f + 2.0f * over);
    // With the sky's 200, 180 and 160, grey's hue is about (1, 0.9, 0.8). Green is then scaled by
    // 0.975 and blue by 0.95, as in 159 becoming about 155 and 151.
    return std::pow(y, 1.0f / 2.2f) * (1.0f + (hue - 1.0f) * 0.25f) * 255.0f;
}

TEST_F(PostProcessHDR, MainIsBrighterWhileTheEyeIsBelowTheTargetThanAboveIt) {
    g_PostProcess.m_fTargetLuminance = 0.2f;
    struct Case {
        const char* name;
        float scene, adapted;
    } cases[] = {
        {"grey, the eye in the dark", 0.5f, 0.05f},         {"grey, the eye at the target", 0.5f, 0.2f},
        {"grey, the eye in bright light", 0.5f, 0.8f},      {"dark grey", 0.1f, 0.2f},
        {"beyond white, bent by the shoulder", 3.0f, 0.2f},
    };
    std::vector<uint32_t> grey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillHDR(c.scene, c.scene, c.scene);
        g_PostProcess.m_fAdaptedLuminance = c.adapted;
        // Marking the eye as set keeps RenderHDR from taking this frame's measurement as a first
        // one, which would overwrite the adapted value.
        g_PostProcess.m_bEyeSet = 1;
        g_PostProcess.RenderHDR();
        EXPECT_EQ(g_PostProcess.m_fAdaptedLuminance, c.adapted) << "no time passed";
        const uint32_t pixel = MainPixel(kW / 2, kH / 2);
        // The three 0.5 greys arrive in case order: the eye in the dark, at the target, and in
        // bright light.
        if (c.scene == 0.5f) grey.push_back(pixel);
        const math::Vec4 k = g_PostProcess.m_vSceneColor;
        const float top = std::max(k.x, std::max(k.y, k.z));
        const float hue[3] = {top > 0 ? k.x / top : 1.0f, top > 0 ? k.y / top : 1.0f,
                              top > 0 ? k.z / top : 1.0f};
        for (int ch = 0; ch < 3; ++ch) {
            // Channel 0 is red at shift 16, 1 is green at 8, and 2 is blue at 0.
            const float got = float((pixel >> (16 - 8 * ch)) & 0xFF);
            // A tolerance of two levels allows for 8-bit rounding.
            EXPECT_NEAR(got, ToneMapped(c.scene, 0.2f, c.adapted, hue[ch]), 2.0f) << "channel " << ch;
            // The shoulder bends light beyond white toward full, never onto it.
            EXPECT_LT(got, 255.0f) << "channel " << ch;
        }
    }
    ASSERT_EQ(grey.size(), 3u);
    for (int shift : {16, 8, 0}) {
        // Each grey is more than 25 levels brighter than the next, for every channel.
        EXPECT_GT((grey[0] >> shift) & 0xFF, ((grey[1] >> shift) & 0xFF) + 25u);
        EXPECT_GT((grey[1] >> shift) & 0xFF, ((grey[2] >> shift) & 0xFF) + 25u);
    }
}

TEST_F(PostProcessHDR, TheEyeAdaptsFrameByFrameAndLandsOnTheMeasuredLuminance) {
    FillHDR(0.5f, 0.5f, 0.5f); // luminance 0.5
    // With a frame time of 0.5, each RenderHDR moves the eye 0.02 toward the measurement.
    g_Engine.m_fFrameTime = 0.5f;
    // A new chain: its first measurement sets the eye, whatever it was.
    g_PostProcess.m_fAdaptedLuminance = 0.1f;
    g_PostProcess.RenderHDR();
    EXPECT_NEAR(g_PostProcess.m_fAdaptedLuminance, 0.5f, 1e-4f);
    // From then on it steps.
    g_PostProcess.m_fAdaptedLuminance = 0.1f;
    for (int frame = 1; frame <= 22; ++frame) {
        g_PostProcess.RenderHDR();
        // From 0.1 to 0.5 takes 20 steps of 0.02. Frames 20 to 22 hold at 0.5 without
        // overshooting.
        const float want = frame >= 20 ? 0.5f : 0.1f + 0.02f * float(frame);
        EXPECT_NEAR(g_PostProcess.m_fAdaptedLuminance, want, 1e-4f) << "frame " << frame;
        // The effect's g_fLuminance follows the adapted value every frame.
        EXPECT_NEAR(EffectFloat("g_fLuminance"), g_PostProcess.m_fAdaptedLuminance, 1e-6f);
    }
    // With the target left as Open made it, the ratio is 0.2 over the adapted 0.5, that is 0.4.
    EXPECT_NEAR(EffectFloat("g_fIloraz"), 0.2f / 0.5f, 1e-4f);
    // Less than a step below: there within the frame.
    g_PostProcess.m_fAdaptedLuminance = 0.49f;
    g_PostProcess.RenderHDR();
    EXPECT_NEAR(g_PostProcess.m_fAdaptedLuminance, g_PostProcess.m_fMeasuredLuminance, 1e-6f);
}

// HDRToMain sets the exposure parameters without measuring. A zero target or a zero adapted
// luminance gives 1, avoiding a division by zero; otherwise the ratio is target over adapted, as
// in 0.2 / 0.1 = 2.
TEST_F(PostProcessHDR, TheExposureIsOneWithoutATargetOrBeforeTheEyeAdapted) {
    FillHDR(0.5f, 0.5f, 0.5f);
    struct Case {
        float target, adapted, iloraz;
    } cases[] = {{0.0f, 0.4f, 1.0f}, {0.2f, 0.0f, 1.0f}, {0.2f, 0.1f, 2.0f}};
    g_PostProcess.m_bEyeSet = 1;
    for (const Case& c : cases) {
        g_PostProcess.m_fTargetLuminance = c.target;
        g_PostProcess.m_fAdaptedLuminance = c.adapted;
        g_PostProcess.HDRToMain();
        EXPECT_FLOAT_EQ(EffectFloat("g_fIloraz"), c.iloraz) << c.target << " / " << c.adapted;
        EXPECT_FLOAT_EQ(EffectFloat("g_fTargetLuminance"), c.target);
    }
}

// The first frame measures about 1.197. Then black is drawn and the device lost, so the copy back
// fails, the line is printed, and the earlier values stay instead of black's zero.
TEST_F(PostProcessHDR, AFailedReadBackKeepsTheLastMeasurement) {
    FillHDR(0.5f, 1.5f, 0.25f);
    g_PostProcess.RenderHDR();
    const float luminance = g_PostProcess.m_fMeasuredLuminance;
    const math::Vec4 colour = g_PostProcess.m_vSceneColor;
    ASSERT_GT(luminance, 1.0f);
    FillHDR(0.0f, 0.0f, 0.0f);
    logMark_ = Log().size();
    g_pD3DInterface->SimulateDeviceLoss(1);
    g_PostProcess.RenderHDR();
    bool printed = false;
    for (const std::string& l : Log())
        printed = printed || l == "GetRenderTargetData HDR failed!";
    EXPECT_TRUE(printed);
    EXPECT_EQ(g_PostProcess.m_fMeasuredLuminance, luminance);
    EXPECT_EQ(g_PostProcess.m_vSceneColor.x, colour.x);
    EXPECT_EQ(g_PostProcess.m_vSceneColor.z, colour.z);
}

} // namespace
