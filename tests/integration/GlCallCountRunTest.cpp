// The GL calls of the demo world's frames and of the arena's with ten
// characters, counted by the layer's call counter: few of them may set
// state GL already holds. Each pipeline is counted over frames whose view
// moves round the scene, as a running game's does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "actors/characters/PostacMgr.h"
#include "app/VideoConfig.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"

namespace {

struct Pipeline {
    const char* name;
    bool simpleRender;
};

class GlCallCountRun : public DeviceWorldRun, public ::testing::WithParamInterface<Pipeline> {
  protected:
    void SetUp() override {
        // What it counts is in the calls, not in a picture.
        DrawSmallest("ZT_GL_COUNT_PICTURE");
        // Counting wraps the entry points the device loads.
        gfx::gl::CountGlCalls(true);
        DeviceWorldRun::SetUp();
        DrawShadows = DrawAnimatedShadows = true;
        UsePS20 = false;
    }
    void TearDown() override {
        DeviceWorldRun::TearDown();
        gfx::gl::CountGlCalls(false);
        gfx::gl::TakeGlCallCounts();
    }

    // Round the scene's middle `at` from `eyes`, looking in and out: each
    // frame sees other objects than the last one, each view counted after
    // it settled and in the frame that moved to it. Under 2 % of the calls
    // of all those frames may be redundant.
    template <size_t N>
    static void ExpectFewRedundantCalls(const math::Vec3& at, const math::Vec3 (&eyes)[N]) {
        RunAt(eyes[0], at);
        gfx::gl::TakeGlCallCounts();
        uint64_t calls = 0, redundant = 0;
        std::string described;
        for (const math::Vec3& eye : eyes)
            for (const math::Vec3& look : {at, eye + (eye - at)}) {
                Place(eye, look);
                Frame();
                Place(eye, look);
                Frame();
                const gfx::gl::GlCallCounts counts = gfx::gl::TakeGlCallCounts();
                calls += counts.calls;
                redundant += counts.redundant;
                // A frame that drew the scene at all.
                EXPECT_GT(counts.calls, 300u) << counts.Describe();
                if (counts.redundant * 50 >= counts.calls) described += counts.Describe();
            }
        std::printf("GL calls over the views: %llu, redundant %llu (%.2f %%)\n", (unsigned long long)calls,
                    (unsigned long long)redundant, 100.0 * double(redundant) / double(calls ? calls : 1));
        EXPECT_LT(double(redundant), 0.02 * double(calls))
            << redundant << " of " << calls << " calls redundant; the frames over 2 %:\n"
            << described;
    }

    support::Restore<bool, bool, bool> saved_{DrawShadows, DrawAnimatedShadows, UsePS20};
};

TEST_P(GlCallCountRun, UnderTwoPercentOfTheCallsAreRedundantAsTheViewMoves) {
    HoldStill(GetParam().simpleRender);
    ASSERT_TRUE(StartShown(5));
    const math::Vec3 eyes[] = {{-450, 300, -450}, {450, 120, -300}, {300, 300, 450}, {-200, 90, 300}};
    ExpectFewRedundantCalls({0, 60, 0}, eyes);
}

// Ten armed characters with hats, idling, in two rows in the arena.
constexpr const char* kCharacters = R"(postac count_guard
model models\manekin\manekin.x
weapon Glock
default_faza stoi
faza stoi
animacja stoi
loop
)";

class GlCallCountArenaRun : public GlCallCountRun {
  protected:
    void SetUp() override {
        GlCallCountRun::SetUp();
        std::ofstream(dir_ / "scripts" / "postacie" / "zz_count.txt", std::ios::binary) << kCharacters;
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
    }
};

TEST_P(GlCallCountArenaRun, UnderTwoPercentOfTheCallsAreRedundantAroundTenCharacters) {
    // The world and its characters run (their models animate); the views
    // are the test's.
    SimpleRender = GetParam().simpleRender;
    UpdateBezier = false;
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
    loadingscreen::ReleaseAKey();
    ASSERT_FALSE(g_LoadScreen.IsActive());
    g_Engine.m_bWorldShown = 1;
    // The renderer draws from the fifth game frame on.
    for (int i = 0; i < 5; ++i)
        Frame();
    const math::Vec3 middle{-400, 0, -600};
    int made = 0;
    for (int i = 0; i < 10; ++i) {
        const math::Vec3 at =
            middle + math::Vec3{float(i % 5) * 80.0f - 160.0f, 0.0f, float(i / 5) * 80.0f - 40.0f};
        strpostac* p = g_PostacMgr.CreatePostac("count_guard", at, orientation());
        if (!p) break;
        std::snprintf(p->szName, sizeof p->szName, "count_guard_%d", i);
        g_PostacMgr.FirstUpdate(p, nullptr);
        if (p->hObjects[0]) p->hObjects[0]->bAnimate = 1;
        g_PostacMgr.SetFaza(p, "stoi");
        made += p->hObjects[0] && p->pHeldItem && p->hHat;
    }
    ASSERT_EQ(made, 10) << "ten characters, each with its model, weapon and hat";
    const math::Vec3 at = middle + math::Vec3{0, 60, 0};
    const math::Vec3 eyes[] = {at + math::Vec3{-300, 200, -300}, at + math::Vec3{300, 60, -200},
                               at + math::Vec3{200, 200, 300}, at + math::Vec3{-250, 30, 200}};
    // The characters are drawn from the first view.
    RunAt(eyes[0], at);
    g_Renderer.StartPassRecording();
    RunAt(eyes[0], at, 1);
    g_Renderer.StopPassRecording();
    bool skinned = false;
    for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i)
        skinned =
            skinned || std::string(g_Renderer.GetPassRecord(i).szName).find("Skinmesh") != std::string::npos;
    EXPECT_TRUE(skinned) << "a skinned-mesh pass";
    // ZT_GL_COUNT_PICTURE=DIR saves that view as DIR/arena_characters.bmp, to be looked at.
    SavePicture("ZT_GL_COUNT_PICTURE", "arena_characters");
    ExpectFewRedundantCalls(at, eyes);
}

const auto kPipelines = ::testing::Values(Pipeline{"full", false}, Pipeline{"fastest", true});
const auto kPipelineName = [](const ::testing::TestParamInfo<Pipeline>& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Pipelines, GlCallCountRun, kPipelines, kPipelineName);
INSTANTIATE_TEST_SUITE_P(Pipelines, GlCallCountArenaRun, kPipelines, kPipelineName);

} // namespace
