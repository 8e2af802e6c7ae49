// The GL calls of the demo world's frames, counted by the layer's call
// counter: few of them may set state GL already holds. Each pipeline is
// counted over frames whose view moves round the room, as a running game's
// does.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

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
        // Counting wraps the entry points the device loads.
        gfx::gl::CountGlCalls(true);
        DeviceWorldRun::SetUp();
        DrawShadows = DrawAnimatedShadows = true;
        UsePS20 = false;
        HoldStill(GetParam().simpleRender);
        ASSERT_TRUE(StartShown(5));
    }
    void TearDown() override {
        DeviceWorldRun::TearDown();
        gfx::gl::CountGlCalls(false);
        gfx::gl::TakeGlCallCounts();
    }

    support::Restore<bool, bool, bool> saved_{DrawShadows, DrawAnimatedShadows, UsePS20};
};

TEST_P(GlCallCountRun, UnderTwoPercentOfTheCallsAreRedundantAsTheViewMoves) {
    // Round the room at two heights, looking in and out: each frame sees
    // other objects than the last one, each view counted after it settled
    // and in the frame that moved to it.
    const math::Vec3 at{0, 60, 0};
    const math::Vec3 eyes[] = {{-450, 300, -450}, {450, 120, -300}, {300, 300, 450}, {-200, 90, 300}};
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
            // A frame that drew the world at all.
            EXPECT_GT(counts.calls, 300u) << counts.Describe();
            if (counts.redundant * 50 >= counts.calls) described += counts.Describe();
        }
    EXPECT_LT(double(redundant), 0.02 * double(calls))
        << redundant << " of " << calls << " calls redundant; the frames over 2 %:\n"
        << described;
}

INSTANTIATE_TEST_SUITE_P(Pipelines, GlCallCountRun,
                         ::testing::Values(Pipeline{"full", false}, Pipeline{"fastest", true}),
                         [](const ::testing::TestParamInfo<Pipeline>& info) { return info.param.name; });

} // namespace
