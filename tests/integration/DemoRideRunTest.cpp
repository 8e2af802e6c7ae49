// The demo world played in this process for as long as its first loop needs
// to reach the explosive crate (80 s of game time at 15 frames a second: the
// world is shown at 14 s, the crate blows at 79 s), the camera on its ride,
// drawn by the full pipeline with post-processing and the pass recorder on
// over every frame. What the ride passes reaches every
// screen effect the world's data can ask for:
// - the wall screen's animated texture steps through all its frames;
// - the explosive crate's flash runs the strobe passes;
// - black and white, and the forced motion blur, run their passes while
//   their trigger objects keep them on, and stop again;
// - the far sky shadow map moves with the ride, far from where it started;
// - the hanging chain, pushed as the ride comes near it, swings in view,
//   each link's top staying at the socket that holds it;
// and no frame runs a skinned-mesh pass while the world holds no skinned mesh,
// nor opens a file on the main thread once the world is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/os/Os.h"
#include "render/PostProcess.h"
#include "render/SkyShadowMap.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "world/ObjectApi.h"

namespace {

constexpr float kSeconds = 80.0f;
// Fifteen frames a second: the ride covers the same ground as at any rate,
// and a flash (0.08 s) still lasts into the frame after it was made.
constexpr uint64_t kFrameMicroseconds = 1000000 / 15;

class DemoRideRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        // What it checks is in the pass record and the world, not in a
        // picture.
        DrawSmallest();
        OptionMV16 = true;
        DrawPostprocess = true;
        MotionBlurOption = 1.0f;
        DeviceWorldRun::SetUp();
        SimpleRender = false;
        UpdateObjects = true;
        UpdateBezier = true;
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
        loadingscreen::ReleaseAKey();
    }

    static bool WorldHasSkinnedMesh() {
        bool skinned = false;
        g_Engine.ForEachSlotBelowHighWater([&](int slot) {
            const ObjectRecord* h = g_Engine.Object(slot);
            skinned = skinned || (h->bUsed && h->dwType == OT_SKINMESH);
        });
        return skinned;
    }
    // How far a body's socket lies from its holder's.
    static float SocketGap(const char* body, const char* socket, const char* holder,
                           const char* holderSocket) {
        math::Vec3 a, b;
        EXPECT_TRUE(ReadObjectSocket(Find(body), socket, &a, nullptr)) << body;
        EXPECT_TRUE(ReadObjectSocket(Find(holder), holderSocket, &b, nullptr)) << holder;
        return math::Vec3Length(a - b);
    }

    support::Restore<bool, bool, float> saved_{OptionMV16, DrawPostprocess, MotionBlurOption};
};

TEST_F(DemoRideRun, TheRideReachesEveryScreenEffectOfTheWorld) {
    const strtexture* screen = g_Renderer.FindTexture("screen.tga");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->bAnimated);
    std::set<uint32_t> screenFrames;
    std::set<std::string> passes;
    int frames = 0, bwFrames = 0, blurFrames = 0, farMapMoves = 0, skinnedWithout = 0;
    float farthest = 0.0f; // the eye from the world's middle
    bool bwEnded = false, blurEnded = false;
    math::Vec3 farCentre = g_SkyShadowMap.m_Maps[0].vCentre;
    std::string firstSkinned;
    ObjectRecord* chain = Find("chain_bottom");
    ASSERT_NE(chain, nullptr);
    const math::Vec3 hung = chain->vPosition;
    float swingSeen = 0.0f; // the lower link's farthest from where it hung, in view
    float chainGap = 0.0f;  // the widest gap at a link's top
    // Files opened on this (the main) thread from the frame the world is shown.
    bool shown = false;
    uint64_t readsSinceShown = 0, readsBefore = 0;
    std::string reads;
    for (float t = 0.0f; t < kSeconds; t += float(kFrameMicroseconds) / 1e6f) {
        const bool noSkinned = !WorldHasSkinnedMesh();
        g_Renderer.StartPassRecording();
        stepclock::g_Microseconds += kFrameMicroseconds - 1000000 / 30;
        readsBefore = os::FileReadsOnThisThread();
        Frame();
        g_Renderer.StopPassRecording();
        ++frames;
        if (shown && os::FileReadsOnThisThread() != readsBefore) {
            readsSinceShown += os::FileReadsOnThisThread() - readsBefore;
            reads += std::string(" ") + os::LastFileReadOnThisThread() + " at " + std::to_string(t) + " s;";
        }
        shown = shown || g_Engine.m_bWorldShown;
        bool bw = false, blur = false;
        for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i) {
            const std::string name = g_Renderer.GetPassRecord(i).szName;
            passes.insert(name);
            bw = bw || name == "ERenderer::RenderSceneBW";
            blur = blur || name == "EPostProcess::RenderMotionBlur";
            if (noSkinned && name.find("Skinmesh") != std::string::npos) {
                ++skinnedWithout;
                if (firstSkinned.empty()) firstSkinned = name + " at " + std::to_string(t) + " s";
            }
        }
        bwEnded = bwEnded || (bwFrames > 0 && !bw);
        blurEnded = blurEnded || (blurFrames > 0 && !blur);
        bwFrames += bw;
        blurFrames += blur;
        screenFrames.insert(screen->dwCurrentFrame);
        farthest = std::max(farthest, math::Vec3Length(g_Camera.GetPosition()));
        const math::Vec3 centre = g_SkyShadowMap.m_Maps[0].vCentre;
        if (g_Engine.m_bWorldShown && !(centre == farCentre)) {
            // The first build after the world is shown places the map; every
            // later move is a rebuild away from it.
            if (farCentre.x != SkyShadowMap::STALE_CENTRE) ++farMapMoves;
            farCentre = centre;
        }
        chainGap = std::max({chainGap, SocketGap("chain_top", "top", "ceiling_beam", "chain_hook"),
                             SocketGap("chain_bottom", "top", "chain_top", "bottom")});
        uint32_t x, y;
        const float swing = math::Vec3Length(chain->vPosition - hung);
        if (g_Engine.m_bWorldShown && Project(chain->vPosition, &x, &y) && swing > swingSeen) {
            swingSeen = swing;
            // ZT_RIDE_PICTURE=DIR saves the widest swing seen as DIR/ride_chain.bmp, to be looked at.
            if (const char* dir = std::getenv("ZT_RIDE_PICTURE"))
                g_pD3DInterface->SaveSurfaceToFile((std::string(dir) + "/ride_chain.bmp").c_str(),
                                                   g_pBackBufferSurface);
        }
    }
    ASSERT_TRUE(g_Engine.m_bWorldShown);
    ASSERT_GT(farthest, SkyShadowMap::FAR_MAP_STEP) << "the camera rides out of the hall";

    EXPECT_EQ(screenFrames.size(), size_t(screen->dwFrameCount) + 1) << "the screen's picture and each frame";
    for (const char* pass :
         {"ERenderer::RenderStroboMeshes", "EPostProcess::BeginBWScene", "ERenderer::RenderSceneBW",
          "EPostProcess::EndBWScene", "EPostProcess::RenderMotionBlur", "ERenderer::RenderSkyDepth"})
        EXPECT_EQ(passes.count(pass), 1u) << pass;
    // Each of the two on for a stretch of the ride, and off again after it.
    EXPECT_GT(bwFrames, 10);
    EXPECT_LT(bwFrames, frames / 2);
    EXPECT_TRUE(bwEnded);
    EXPECT_GT(blurFrames, 10);
    EXPECT_LT(blurFrames, frames / 2);
    EXPECT_TRUE(blurEnded);
    EXPECT_GE(farMapMoves, 1) << "the far sky shadow map follows the ride";
    EXPECT_EQ(skinnedWithout, 0) << firstSkinned;
    EXPECT_EQ(readsSinceShown, 0u) << "the last file opened in each frame that opened any:" << reads;
    EXPECT_GT(swingSeen, 8.0f) << "the chain swings in view";
    EXPECT_LT(chainGap, 2.0f) << "and holds together";
}

} // namespace
