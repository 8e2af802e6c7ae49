// The binoculars' range on level_01, in this process: from the lookout in
// the yard's south-east corner the plate across the far corner stands 2814
// units along the view and reads 100 (units of 28) between its two labels;
// a view into the sky hits nothing and shows no text.
#include <gtest/gtest.h>

#include <string>

#include "app/TextMgr.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Camera.h"
#include "world/ObjectRecord.h"

namespace binocular_range_test {
namespace {

class BinocularRange : public InProcessWorld {};

TEST_F(BinocularRange, AWall2800AheadReads100) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\level_01.w")) << Log();
    RunFrames(2);
    g_TextMgr.Load();
    ObjectRecord* lookout = g_Engine.FindObjectByName("binocular_lookout");
    ASSERT_TRUE(lookout);
    const orientation kept = g_Camera.Orientation();
    const math::Vec3 keptEye = g_Camera.GetPosition();
    g_Camera.SetPosition(lookout->vPosition + math::Vec3{0, 82, 0});

    struct Case {
        const char* label;
        float yaw, pitch;
        std::string text;
    };
    const std::string reading = std::string(g_TextMgr.GetText(">G33")) + " 100 " + g_TextMgr.GetText(">G34");
    for (const Case& c : {Case{"north-west, at the plate", -0.7853982f, 0.0f, reading},
                          Case{"into the sky", 0.0f, -1.5f, ""}}) {
        g_Camera.SetOrientation(orientation(math::QuatRotationYawPitchRoll(c.yaw, c.pitch, 0)));
        char text[160];
        CPanel::BinocularRangeText(text, sizeof text);
        EXPECT_EQ(text, c.text) << c.label;
    }
    EXPECT_EQ(reading, "Range 100 m") << "the labels of the demo's text table";
    g_Camera.SetOrientation(kept);
    g_Camera.SetPosition(keptEye);
    g_TextMgr.Clear();
}

} // namespace
} // namespace binocular_range_test
