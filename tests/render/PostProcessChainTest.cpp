// The post-processing chain on the program's own device headless, with the
// demo effect `dof` and the HUD textures in a scratch data directory (no
// `ambient` or `skinnedmesh`):
// - the stages each frame runs, on the pass record, over depth of field x
//   motion blur x a valid history, and with HDR;
// - the gates: before level frame 151 nothing; DrawPostprocess off or
//   WireFrame on stops the chain and the depth hooks while the
//   black-and-white hooks still switch targets;
// - the scene target cleared only until the first composed frame and again
//   after the menu's video options; a missing Main makes the targets again;
// - the values the chain sets: the red tint and the motion blur running
//   down, the saturation from the health and what overrides it;
// - the two console lines of the passes without their effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/CommandMgr.h"
#include "app/D3DMain.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/gl/GlDevice.h"
#include "render/EffectMgr.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "tests/app/D3DMainFixture.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/WorldHooks.h"

namespace post_process_chain_test {

namespace {

namespace fs = std::filesystem;
using Target = EPostProcess::Target;

PostProcessGameState g_game;
int32_t g_levelFrame = 200;
bool g_menuOpen = false;

class PostProcessChain : public D3DMainFixture {
  protected:
    // Copies the dof effect and the four textures into the scratch directory under root_, installs
    // hooks that read this file's globals, then starts the device and creates the chain. The chain
    // is created last, with frame time 0, so that nothing in its creation sees a running clock.
    void SetUp() override {
        D3DMainFixture::SetUp();
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        // std::filesystem::copy_file does not make parent directories, so both folders must exist
        // before the copies below.
        fs::create_directories(root_ / "fx");
        fs::create_directories(root_ / "textures");
        fs::copy_file(data / "fx" / "dof.glfx", root_ / "fx" / "dof.glfx");
        for (const char* t :
             {"tarvok_noise.tga", "hud_vignetting.tga", "hud_vignetting_light.tga", "hud_ekran_krwi_16.tga"})
            fs::copy_file(data / "textures" / t, root_ / "textures" / t);
        // Everything the fixture changes is taken before it is changed, so TearDown can put it
        // back.
        savedPostProcess_ = g_PostProcess;
        savedFrameTime_ = g_Engine.m_fFrameTime;
        savedHooks_ = worldhooks::Installed();
        savedGame_ = gameframe::Installed();
        // The edit starts from the installed hooks, so only the replaced ones differ from what the
        // rest of the program set.
        worldhooks::Hooks h = savedHooks_;
        // These captureless lambdas read the globals at each call, so a test steers the chain by
        // writing g_game, g_levelFrame or g_menuOpen between frames.
        h.PostProcessGame = [] { return g_game; };
        worldhooks::Install(h);
        gameframe::Hooks f = savedGame_;
        f.LevelFrame = [] { return g_levelFrame; };
        f.MenuOpen = [] { return g_menuOpen; };
        gameframe::Install(f);
        // The globals outlive each test, so they are reset here rather than relying on their
        // initialisers. A level frame of 200 keeps the chain past its gate at frame 151.
        g_game = PostProcessGameState();
        g_levelFrame = 200;
        g_menuOpen = false;
        // The seven option globals written here were already captured by saved_ when the fixture
        // was constructed, which happens before SetUp runs.
        OptionMV16 = true;
        OptionMV21 = OptionMV08 = WireFrame = WideScreen = false;
        DrawPostprocess = true;
        MotionBlurOption = 1.0f;
        g_Engine.m_szCurrentWorld[0] = 0;
        // The saturation test reads the scripted camera flag, so each test starts with it off.
        g_Engine.m_bScriptedCamera = 0;
        CreateAndStart();
        ASSERT_NE(g_pD3DInterface, nullptr);
        // With a frame time of 0, the red tint and the motion blur timers stay where a test puts
        // them until that test sets its own frame time.
        g_Engine.m_fFrameTime = 0.0f;
        g_PostProcess.Create();
        ASSERT_TRUE(g_PostProcess.IsActive());
        // These are zeroed after Create, whatever Create leaves, so each test starts with no blur
        // request, no history and no running timers.
        g_PostProcess.m_bMotionBlurThisFrame = 0;
        g_PostProcess.m_bMotionBlurHistory = 0;
        g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0.0f;
    }
    void TearDown() override {
        // Recording is stopped here as well, because an ASSERT that fails inside a test can leave
        // Run between Start and Stop.
        g_Renderer.StopPassRecording();
        // The back buffer is bound again before the chain's targets are released, so the device is
        // not left drawing into a released surface.
        if (g_pD3DInterface && g_pBackBufferSurface)
            g_pD3DInterface->SetRenderTarget(0, g_pBackBufferSurface);
        g_PostProcess.ReleaseTargets();
        g_PostProcess.Destroy();
        g_Renderer.ReleaseTextures();
        worldhooks::Install(savedHooks_);
        gameframe::Install(savedGame_);
        g_Engine.m_fFrameTime = savedFrameTime_;
        D3DMainFixture::TearDown();
        // The chain's saved copy is assigned only after the base fixture has shut the device down,
        // so the restored fields are never used with this test's device.
        g_PostProcess = savedPostProcess_;
    }

    // One RenderPostProcess and the chain's own records of it.
    static std::vector<std::string> Run() {
        g_Renderer.StartPassRecording();
        g_PostProcess.RenderPostProcess();
        g_Renderer.StopPassRecording();
        std::vector<std::string> out;
        // Only records whose names start with "EPostProcess::" are kept, and their 14-character
        // prefix is cut off. For example, "EPostProcess::RenderBloom" becomes "RenderBloom", while
        // records from other renderer passes are dropped.
        for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i) {
            const std::string name = g_Renderer.GetPassRecord(i).szName;
            if (name.rfind("EPostProcess::", 0) == 0) out.push_back(name.substr(14));
        }
        return out;
    }
    static float EffectFloat(const char* name) {
        effect::Effect* e = g_PostProcess.DofEffect();
        // The value starts at -1, so a read that writes nothing shows as -1 rather than as a
        // plausible 0.
        float v = -1.0f;
        e->GetFloat(e->GetParameterByName(effect::Handle(), name), &v);
        return v;
    }
    static gfx::Surface* Current() {
        gfx::Surface* s = nullptr;
        // The surface is only compared by identity; the reference taken by GetRenderTarget is
        // given back at once.
        g_pD3DInterface->GetRenderTarget(0, &s);
        s->Release(); // the device still holds it
        return s;
    }
    // Main's top-left pixel as packed RGB.
    static uint32_t MainPixel() {
        gfx::Surface* main = g_PostProcess.TargetSurface(EPostProcess::Main);
        gfx::Surface* memory = nullptr;
        // A render target is copied into a lockable system-memory surface before it is read; only
        // the first four bytes, the top-left pixel, are used.
        g_pD3DInterface->CreateOffscreenPlainSurface(main->Width(), main->Height(), gfx::Format::A8R8G8B8,
                                                     gfx::Pool::SystemMem, &memory);
        EXPECT_EQ(g_pD3DInterface->GetRenderTargetData(main, memory), gfx::Result::Ok);
        gfx::LockedRect lr;
        memory->LockRect(&lr, nullptr, gfx::lock::ReadOnly);
        uint32_t c = 0;
        std::memcpy(&c, lr.pBits, 4);
        memory->UnlockRect();
        memory->Release();
        // The alpha byte is masked off. For example, a clear to 0xFF303030 reads back as 0x303030,
        // which is why the expected backgrounds carry no alpha.
        return c & 0xFFFFFF;
    }
    // Clears all of Main to one colour and binds the previous target again, so the fill leaves the
    // chain's target state as it found it.
    static void FillMain(uint32_t color) {
        gfx::Surface* kept = Current();
        g_pD3DInterface->SetRenderTarget(0, g_PostProcess.TargetSurface(EPostProcess::Main));
        g_pD3DInterface->Clear(0, nullptr, gfx::clear::Target, color, 1.0f, 0);
        g_pD3DInterface->SetRenderTarget(0, kept);
    }

    // The option globals are captured as the fixture object is constructed, which is before SetUp
    // gives them the test's values.
    support::Restore<bool, bool, bool, bool, bool, bool, float> saved_{
        OptionMV16, OptionMV21, OptionMV08, DrawPostprocess, WireFrame, WideScreen, MotionBlurOption};
    // The whole chain object is copied, including the flags and timers that the tests write
    // directly.
    EPostProcess savedPostProcess_;
    float savedFrameTime_ = 0;
    worldhooks::Hooks savedHooks_;
    gameframe::Hooks savedGame_;
};

// ---- Stage routing ----------------------------------------------------------------------------------

struct Routing {
    const char* name;
    bool depthOfField, motionBlur, history, hdr;
    std::vector<std::string> stages;
    bool historyAfter;
};

class PostProcessRouting : public PostProcessChain, public ::testing::WithParamInterface<Routing> {};

// Each row sets its inputs, runs one frame and checks the stage names, the history flag and that
// the back buffer is bound at the end.
TEST_P(PostProcessRouting, EachFrameRunsItsStagesInOrder) {
    const Routing& r = GetParam();
    OptionMV08 = r.depthOfField;
    OptionMV21 = r.hdr;
    g_PostProcess.m_bHDRThisWorld = r.hdr ? 1 : 0;
    // The targets are made again only for HDR, after m_bHDRThisWorld is set, because those made in
    // SetUp were made without it.
    if (r.hdr) g_PostProcess.CreatePostProcessTargets();
    g_PostProcess.m_bMotionBlurThisFrame = r.motionBlur ? 1 : 0;
    g_PostProcess.m_bMotionBlurHistory = r.history ? 1 : 0;
    EXPECT_EQ(Run(), r.stages);
    // In every row the history flag after the frame equals the blur request. A blurred frame fills
    // the history and an unblurred one clears it, even when a history was valid.
    EXPECT_EQ(g_PostProcess.m_bMotionBlurHistory, r.historyAfter ? 1 : 0);
    EXPECT_EQ(Current(), g_pBackBufferSurface) << "the picture ends in the back buffer";
}

// Every row starts with distortion and bloom and ends on RenderToScreen, so those three names are
// shared.
const std::string kD = "RenderDistortion", kB = "RenderBloom", kS = "RenderToScreen";
// Reading the rows, blur without depth of field first copies Target to Bloom2. With no history,
// CopyBloom2ToTarget stands where RenderMotionBlur would be, and CopyTargetToMotionBlur then fills
// the history. Depth of field puts RenderDoF in place of the first copy. HDR adds RenderHDR
// between distortion and bloom. The last lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Frames, PostProcessRouting,
    ::testing::Values(
        Routing{"NoDepthOfFieldNoBlur", false, false, true, false, {kD, kB, kS}, false},
        Routing{"NoDepthOfFieldBlurFirst",
                false,
                true,
                false,
                false,
                {kD, kB, "CopyTargetToBloom2", "CopyBloom2ToTarget", "CopyTargetToMotionBlur", kS},
                true},
        Routing{"NoDepthOfFieldBlurAgain",
                false,
                true,
                true,
                false,
                {kD, kB, "CopyTargetToBloom2", "RenderMotionBlur", "CopyTargetToMotionBlur", kS},
                true},
        Routing{"DepthOfFieldNoBlur",
                true,
                false,
                true,
                false,
                {kD, kB, "RenderDoF", "CopyBloom2ToTarget", kS},
                false},
        Routing{"DepthOfFieldBlurFirst",
                true,
                true,
                false,
                false,
                {kD, kB, "RenderDoF", "CopyBloom2ToTarget", "CopyTargetToMotionBlur", kS},
                true},
        Routing{"DepthOfFieldBlurAgain",
                true,
                true,
                true,
                false,
                {kD, kB, "RenderDoF", "RenderMotionBlur", "CopyTargetToMotionBlur", kS},
                true},
        Routing{"Hdr", false, false, false, true, {kD, "RenderHDR", kB, kS}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Gates ----------------------------------------------------------------------------------------------

TEST_F(PostProcessChain, WithoutDrawPostprocessOrInWireFrameOnlyTheBlackAndWhiteHooksSwitchTargets) {
    // For each case, the first flag says whether the Main and Depth hooks switch targets and the
    // chain records stages; the second says whether the BW hook switches. Only the level frame
    // gate closes both; DrawPostprocess off or WireFrame on closes just the first.
    gfx::Surface* back = g_pBackBufferSurface;
    struct Case {
        const char* name;
        bool draw, wire;
        int32_t levelFrame;
        bool chain, bw;
    } cases[] = {
        {"all on", true, false, 200, true, true},
        {"DrawPostprocess off", false, false, 200, false, true},
        {"WireFrame on", true, true, 200, false, true},
        {"before level frame 151", true, false, 150, false, false},
    };
    // Each case walks every Begin and End pair, checking that every End puts the back buffer back,
    // whether or not its Begin switched targets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawPostprocess = c.draw;
        WireFrame = c.wire;
        g_levelFrame = c.levelFrame;
        g_PostProcess.BeginScene();
        EXPECT_EQ(Current(), c.chain ? g_PostProcess.TargetSurface(EPostProcess::Main) : back);
        g_PostProcess.RestoreBackBuffer();
        EXPECT_EQ(Current(), back);
        g_PostProcess.BeginDepthScene();
        EXPECT_EQ(Current(), c.chain ? g_PostProcess.TargetSurface(EPostProcess::Depth) : back);
        g_PostProcess.EndDepthScene();
        EXPECT_EQ(Current(), back);
        // The depth surface bound before the BW scene is kept to check that BeginBWScene swaps in
        // its own depth stencil only when it switches, and that EndBWScene restores the caller's.
        gfx::Surface* depth = nullptr;
        g_pD3DInterface->GetDepthStencilSurface(&depth);
        g_PostProcess.BeginBWScene();
        EXPECT_EQ(Current(), c.bw ? g_PostProcess.TargetSurface(EPostProcess::BW) : back);
        gfx::Surface* bwDepth = nullptr;
        g_pD3DInterface->GetDepthStencilSurface(&bwDepth);
        EXPECT_EQ(bwDepth, c.bw ? g_PostProcess.BWDepthStencil() : depth);
        g_PostProcess.EndBWScene();
        EXPECT_EQ(Current(), back);
        gfx::Surface* after = nullptr;
        g_pD3DInterface->GetDepthStencilSurface(&after);
        EXPECT_EQ(after, depth) << "the caller's depth surface is back";
        // Each GetDepthStencilSurface call added a reference, so each pointer is released once; a
        // null one is skipped.
        for (gfx::Surface* s : {depth, bwDepth, after})
            if (s) s->Release();
        // The same gate must also stop RenderPostProcess, seen here as an empty list of records.
        const std::vector<std::string> stages = Run();
        EXPECT_EQ(!stages.empty(), c.chain);
    }
}

// What no geometry covers shows the frame's clear colour (the camera's
// background, the fog colour of the world) in every frame, also after
// composed frames, and never the last frame's picture (stale green here).
TEST_F(PostProcessChain, EveryFrameClearsTheSceneTargetToTheCamerasBackground) {
    // Full alpha is given for the clear, while MainPixel compares without alpha.
    const uint32_t kGreen = 0xFF00FF00;
    // The camera's background is global state, so it is put back after the steps.
    const uint32_t kept = g_Camera.GetBackgroundColor();
    struct Step {
        const char* name;
        void (*before)();
        uint32_t background;
    } steps[] = {
        {"a new chain", [] {}, 0x303030},
        {"after a composed frame", [] { g_PostProcess.RenderPostProcess(); }, 0x303030},
        {"another composed frame, the fog changed", [] { g_PostProcess.RenderPostProcess(); }, 0x102030},
        {"after the menu's video options", [] { g_PostProcess.OnVideoOptionsApplied(); }, 0},
    };
    // Each step runs its action, sets the background, paints Main green and opens a scene. The
    // pixel must then show the background rather than green. The changed fog colour in the third
    // step shows that the clear colour is read again in each frame.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.before();
        g_Camera.SetBackgroundColor(s.background);
        FillMain(kGreen);
        g_PostProcess.BeginScene();
        g_PostProcess.RestoreBackBuffer();
        EXPECT_EQ(MainPixel(), s.background);
    }
    g_Camera.SetBackgroundColor(kept);
    EXPECT_EQ(g_PostProcess.m_bDepthClearedOnce, 0) << "the depth target waits for its first depth pass";
}

// The glow bloom spreads around a bright patch keeps the patch's hue: the
// bright pass keeps what is brighter than the cone by its luminance and
// scales the colour, rather than cutting each channel on its own (which
// turned orange red). An orange patch on black, read in Target beside it,
// where only the glow lies (the fixture's screen is 64 x 48, the bloom's
// 8 x 6).
double HueDegrees(uint32_t rgb) {
    // This is the usual hue angle taken from RGB. For example, orange (230, 115, 0) gives
    // atan2(1.732 * 115, 460 - 115 - 0) = atan2(199.2, 345), which is 30 degrees. Pure red gives 0
    // degrees, and (255, 255, 0) gives 60 degrees.
    const double r = double((rgb >> 16) & 0xFF), g = double((rgb >> 8) & 0xFF), b = double(rgb & 0xFF);
    return std::atan2(std::sqrt(3.0) * (g - b), 2.0 * r - g - b) * 180.0 / 3.14159265358979;
}

TEST_F(PostProcessChain, TheBloomAroundAnOrangePatchKeepsItsHue) {
    const uint32_t kOrange = 0xE67300; // 230, 115, 0: hue 30 degrees
    gfx::Surface* main = g_PostProcess.TargetSurface(EPostProcess::Main);
    const int32_t w = int32_t(main->Width()), h = int32_t(main->Height());
    // On the fixture's 64 x 48 screen this is a 16 x 16 square, from (24, 16) to (40, 32), around
    // the centre.
    const gfx::Rect patch{w / 2 - 8, h / 2 - 8, w / 2 + 8, h / 2 + 8};
    gfx::Surface* kept = Current();
    g_pD3DInterface->SetRenderTarget(0, main);
    // Clearing with one rectangle touches only the patch, so Main is black everywhere except the
    // orange square.
    g_pD3DInterface->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
    g_pD3DInterface->Clear(1, &patch, gfx::clear::Target, 0xFF000000 | kOrange, 1.0f, 0);
    g_pD3DInterface->SetRenderTarget(0, kept);
    // Only the bloom pass is run, not the whole chain, so Target holds just the bloom over black.
    g_PostProcess.m_fBloomCone = 0.3f;
    g_PostProcess.m_fBloomPower = 1.5f; // no channel of the bloom reaches full
    g_PostProcess.RenderBloom();

    gfx::Surface* target = g_PostProcess.TargetSurface(EPostProcess::TargetTex);
    gfx::Surface* memory = nullptr;
    g_pD3DInterface->CreateOffscreenPlainSurface(uint32_t(w), uint32_t(h), gfx::Format::A8R8G8B8,
                                                 gfx::Pool::SystemMem, &memory);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(g_pD3DInterface->GetRenderTargetData(target, memory), gfx::Result::Ok);
    gfx::LockedRect lr;
    memory->LockRect(&lr, nullptr, gfx::lock::ReadOnly);
    // Rows are stepped by Pitch, which can be wider than four bytes times the width; each pixel is
    // four bytes, and its alpha is masked off.
    auto at = [&](int32_t x, int32_t y) {
        uint32_t c = 0;
        std::memcpy(&c, static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + size_t(x) * 4, 4);
        return c & 0xFFFFFF;
    };
    // The four samples lie four or five pixels outside each edge of the patch: (44, 24), (19, 24),
    // (32, 11) and (32, 36). There only glow can be present.
    const uint32_t beside[] = {at(patch.right + 4, h / 2), at(patch.left - 5, h / 2),
                               at(w / 2, patch.top - 5), at(w / 2, patch.bottom + 4)};
    memory->UnlockRect();
    memory->Release();
    for (uint32_t glow : beside) {
        SCOPED_TRACE(testing::Message() << std::hex << glow);
        // A red channel above 16 shows that the glow reached the sample, and a hue within 5
        // degrees of 30 shows that orange did not drift towards red.
        EXPECT_GT((glow >> 16) & 0xFF, 16u) << "the patch glows beyond its edge";
        EXPECT_NEAR(HueDegrees(glow), 30.0, 5.0);
    }
}

// A chain call past its first ones allocates nothing of its own, with and
// without depth of field and motion blur (the driver's own work for each
// draw is counted apart), and switches between its targets without making
// the driver build them again.
TEST_F(PostProcessChain, AWarmChainAllocatesNothingOfItsOwn) {
    // Without the counter the test says nothing, so it is skipped rather than passed.
    if (!AllocationCount::Available()) GTEST_SKIP() << "allocations are counted under the address sanitizer";
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "depth of field and motion blur" : "plain");
        OptionMV08 = full;
        // Three calls come first, so that the work done only in early frames falls outside the
        // counted call.
        for (int i = 0; i < 3; ++i) {
            g_PostProcess.m_bMotionBlurThisFrame = full ? 1 : 0;
            g_PostProcess.RenderPostProcess();
        }
        // The framebuffer build counter exists only on the GL device, so the test stops if the
        // device is of any other kind.
        const auto* device = dynamic_cast<gfx::gl::GlDevice*>(g_pD3DInterface);
        ASSERT_NE(device, nullptr);
        // The build count from before the counted frame must be unchanged after it, meaning that
        // switching targets reused framebuffers already built.
        const uint64_t built = device->TargetFramebuffers().Builds();
        AllocationCount count;
        g_PostProcess.m_bMotionBlurThisFrame = full ? 1 : 0;
        count.Start();
        g_PostProcess.RenderPostProcess();
        count.Stop();
        EXPECT_EQ(count.Ours(), 0u) << count.FirstOfOurs();
        EXPECT_EQ(device->TargetFramebuffers().Builds(), built);
        // Library allocations are printed for information only; only the chain's own count is
        // asserted.
        std::printf("chain allocations: ours %llu, the libraries' %llu\n", (unsigned long long)count.Ours(),
                    (unsigned long long)count.Libraries());
    }
}

// The composite's three HUD textures are looked up by name once in a
// world, at its first composed frame, not in every frame.
TEST_F(PostProcessChain, TheHudTexturesAreLookedUpOnceAWorld) {
    g_PostProcess.RenderPostProcess();
    // The first composed frame does the lookups; the three frames after it must leave the count
    // unchanged.
    const uint32_t afterFirst = g_Renderer.m_dwNameLookups;
    for (int frame = 0; frame < 3; ++frame)
        g_PostProcess.RenderPostProcess();
    EXPECT_EQ(g_Renderer.m_dwNameLookups, afterFirst) << "no name looked up after the first frame";
    ASSERT_NE(g_PostProcess.m_pHud[0], nullptr);
    EXPECT_STREQ(g_PostProcess.m_pHud[0]->szName, "hud_vignetting.tga");
    // A new world looks them up again.
    g_PostProcess.Create();
    g_PostProcess.RenderPostProcess();
    EXPECT_GT(g_Renderer.m_dwNameLookups, afterFirst);
}

// The HUD textures are read when the world opens, not on the chain's first
// frame during play; one missing then is reported at that first frame, as
// any texture is where it is used.
TEST_F(PostProcessChain, TheHudTexturesAreReadWhenTheWorldOpens) {
    g_Engine.m_bQuit = 0; // what an earlier test left
    // Each texture is found while its file still exists and is then deleted. The frame that
    // follows still has all three, so they were read before the chain's first frame and not from
    // disk during play.
    for (const char* name : {"hud_vignetting.tga", "hud_vignetting_light.tga", "hud_ekran_krwi_16.tga"}) {
        EXPECT_NE(g_Renderer.FindTexture(name), nullptr) << name;
        fs::remove(root_ / "textures" / name);
    }
    g_PostProcess.RenderPostProcess();
    for (const strtexture* hud : g_PostProcess.m_pHud)
        EXPECT_NE(hud, nullptr);
    EXPECT_FALSE(g_Engine.m_bQuit);

    // With the textures released and the files gone, Create does not find them, but the quit flag
    // is raised only by the frame that uses them.
    g_Renderer.ReleaseTextures();
    g_PostProcess.Create();
    EXPECT_EQ(g_Renderer.FindTexture("hud_vignetting.tga"), nullptr);
    EXPECT_FALSE(g_Engine.m_bQuit) << "nothing reported before the texture is used";
    g_PostProcess.RenderPostProcess();
    EXPECT_TRUE(g_Engine.m_bQuit) << "reported at its first use";
    // The flag is cleared so that later tests do not start with it set.
    g_Engine.m_bQuit = 0;
}

TEST_F(PostProcessChain, AMissingMainMakesTheTargetsAgainAndTheFrameIsComposed) {
    // After ReleaseTargets, Main is empty, which is the condition under which the next frame makes
    // the targets again.
    g_PostProcess.ReleaseTargets();
    ASSERT_EQ(g_PostProcess.TargetTexture(EPostProcess::Main), nullptr);
    const std::vector<std::string> stages = Run();
    ASSERT_FALSE(stages.empty());
    // Making the targets is recorded as the frame's first stage, and the frame still ends on
    // RenderToScreen rather than being skipped.
    EXPECT_EQ(stages.front(), "CreatePostProcessTargets");
    EXPECT_EQ(stages.back(), "RenderToScreen");
    // Every target from Main up to TARGET_COUNT must exist again, not only Main.
    for (uint32_t t = EPostProcess::Main; t < EPostProcess::TARGET_COUNT; ++t)
        EXPECT_NE(g_PostProcess.TargetTexture(Target(t)), nullptr) << t;
}

// ---- Values ---------------------------------------------------------------------------------------------

TEST_F(PostProcessChain, TheRedTintAndTheMotionBlurRunDownWithTheFrameTime) {
    g_Engine.m_fFrameTime = 0.5f;
    g_PostProcess.m_fRedTintTime = 0.8f;
    // The expected values fit g_fRed being half of the time left at the start of each frame, with
    // the time then dropping by the frame time and stopping at zero. The time goes from 0.8 to 0.3
    // to 0, giving 0.4, then 0.15, then 0.
    for (float want : {0.4f, 0.15f, 0.0f}) {
        g_PostProcess.RenderPostProcess();
        EXPECT_NEAR(EffectFloat("g_fRed"), want, 1e-6f);
    }
    EXPECT_EQ(g_PostProcess.m_fRedTintTime, 0.0f);

    g_PostProcess.m_bMotionBlurThisFrame = 1;
    // This call leaves a valid history, so the two calls after it take the RenderMotionBlur path.
    g_PostProcess.RenderPostProcess(); // the first blurred frame only fills the history
    g_Engine.m_fFrameTime = 0.1f;
    g_PostProcess.m_fMotionBlurTime = 0.5f;
    g_PostProcess.RenderPostProcess();
    EXPECT_NEAR(EffectFloat("fMotionBlurCoef"), 0.3f, 1e-6f);
    EXPECT_NEAR(g_PostProcess.m_fMotionBlurTime, 0.47f, 1e-6f);
    // With no time left the option's strength blurs.
    g_PostProcess.m_fMotionBlurTime = 0.0f;
    MotionBlurOption = 0.5f;
    g_PostProcess.RenderPostProcess();
    // The coefficient expected with the option at 0.5 and no time left is the same 0.3 as with the
    // timer running, and the timer stays at zero.
    EXPECT_NEAR(EffectFloat("fMotionBlurCoef"), 0.3f, 1e-6f);
    EXPECT_EQ(g_PostProcess.m_fMotionBlurTime, 0.0f);
}

TEST_F(PostProcessChain, TheSaturationFollowsTheHealthUnlessSomethingOverridesIt) {
    struct Case {
        const char* name;
        float health, maxHealth;
        bool wide, scripted, menu, mono, cutScene;
        float want;
    } cases[] = {
        {"full", 100, 100, false, false, false, false, false, 1.0f},
        {"five sixths", 250, 300, false, false, false, false, false, 1.0f},
        {"half", 50, 100, false, false, false, false, false, 0.6f},
        {"none", 0, 100, false, false, false, false, false, 0.0f},
        {"below none", -30, 100, false, false, false, false, false, 0.0f},
        {"no maximum", 0, 0, false, false, false, false, false, 1.0f},
        {"wide screen", 0, 100, true, false, false, false, false, 1.0f},
        {"scripted camera", 0, 100, false, true, false, false, false, 1.0f},
        {"menu open", 0, 100, false, false, true, false, false, 1.0f},
        {"monochromatic", 100, 100, false, false, false, true, false, 0.1f},
        {"monochromatic with the menu open", 100, 100, false, false, true, true, false, 0.1f},
        {"a black_white cut-scene phase", 100, 100, true, false, false, false, true, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.fPlayerHealth = c.health;
        g_game.fPlayerMaxHealth = c.maxHealth;
        g_game.bCutSceneBlackWhite = c.cutScene;
        WideScreen = c.wide;
        g_Engine.m_bScriptedCamera = c.scripted ? 1 : 0;
        g_menuOpen = c.menu;
        g_PostProcess.m_bMonochromatic = c.mono ? 1 : 0;
        g_PostProcess.RenderPostProcess();
        EXPECT_NEAR(EffectFloat("g_fBW"), c.want, 1e-6f);
    }
    // Only the scripted camera flag is reset here; SetUp resets the others before each test.
    g_Engine.m_bScriptedCamera = 0;
}

TEST_F(PostProcessChain, TheBloodScreenNeedsAnAmountAndBlackAndWhiteModeItsTarget) {
    effect::Effect* e = g_PostProcess.DofEffect();
    // GetTexture adds a reference, which is released at once; the pointer is used only for
    // comparison.
    auto texture = [e](const char* name) {
        gfx::BaseTexture* t = nullptr;
        e->GetTexture(e->GetParameterByName(effect::Handle(), name), &t);
        if (t) t->Release();
        return t;
    };
    // With a nonzero amount and black-and-white mode on, the frame must pass the amount on, bind
    // all three HUD textures and the BW target's texture, and set g_bBW.
    g_PostProcess.m_fEK = 0.7f;
    g_PostProcess.TurnOnBW(false);
    g_PostProcess.RenderPostProcess();
    EXPECT_NEAR(EffectFloat("fEK"), 0.7f, 1e-6f);
    EXPECT_NE(texture("tEK"), nullptr);
    EXPECT_NE(texture("tW"), nullptr);
    EXPECT_NE(texture("tWL"), nullptr);
    EXPECT_EQ(texture("tBW"), g_PostProcess.TargetTexture(EPostProcess::BW));
    bool bw = false;
    e->GetBool(e->GetParameterByName(effect::Handle(), "g_bBW"), &bw);
    EXPECT_TRUE(bw);

    // Setting the amount to zero and turning black-and-white mode off must clear both values in
    // the effect on the very next frame.
    g_PostProcess.m_fEK = 0.0f;
    g_PostProcess.TurnOffBW(true);
    g_PostProcess.RenderPostProcess();
    EXPECT_EQ(EffectFloat("fEK"), 0.0f);
    e->GetBool(e->GetParameterByName(effect::Handle(), "g_bBW"), &bw);
    EXPECT_FALSE(bw);
}

// ---- The passes without their effects ----------------------------------------------------------------

TEST_F(PostProcessChain, ThePassesWithoutTheirEffectsPrintTheirLinesAndTheHooksStillPutTheTargetsBack) {
    // Only the dof effect was copied into the scratch directory, so both of these lookups must
    // fail for the passes to run without their effects.
    ASSERT_EQ(g_EffectMgr.FindEffect("ambient"), nullptr);
    ASSERT_EQ(g_EffectMgr.FindEffect("skinnedmesh"), nullptr);
    // Depth of field is on, as in a frame that makes use of the depth pass.
    OptionMV08 = true;
    gfx::Surface* back = g_pBackBufferSurface;
    g_PostProcess.BeginDepthScene();
    g_Renderer.RenderSceneDepth();
    g_Renderer.RenderSkinmeshesDepth();
    g_PostProcess.EndDepthScene();
    g_PostProcess.BeginBWScene();
    g_Renderer.RenderSceneBW();
    g_Renderer.RenderSkinmeshesBW();
    g_PostProcess.EndBWScene();
    // Both scenes must end with the back buffer bound, even though the passes inside them found no
    // effect.
    EXPECT_EQ(Current(), back);
    EXPECT_TRUE(Logged("No skinnedmesh depth effect!"));
    EXPECT_TRUE(Logged("No ambient effect!"));
    // The missing effects are reported on the console and do not stop the frame.
    EXPECT_FALSE(Run().empty()) << "the frame goes on";
}

} // namespace

} // namespace post_process_chain_test
