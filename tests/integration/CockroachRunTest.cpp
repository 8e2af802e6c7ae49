// The yard's cockroaches in this process on the real frame driver: the
// trigger on the table by the hut releases twelve on its top, and a second
// later they stand elsewhere on it, none over its edge; the world's end
// takes them all.
#include <gtest/gtest.h>

#include "render/DeeDee.h"
#include "render/Mesh.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"

namespace {

using math::Vec3;

class CockroachRun : public DeviceWorldRun {
  protected:
    // Looking at the table from above, out of its trigger's reach and
    // within the cockroaches' view distance.
    static constexpr Vec3 kEye{200, 250, -700};
    static constexpr Vec3 kAt{650, 64, -1100};

    void SetUp() override {
        // What it checks is where the insects go, not a picture.
        DrawSmallest();
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
        SimpleRender = true;
        DrawNotImportant = true;
    }
    static void StartYard() {
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(kEye, kAt, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
    }

    support::Restore<bool> saved_{DrawNotImportant};
};

TEST_F(CockroachRun, TheTriggerReleasesTwelveThatScurryOverTheTableTopAndStayOnIt) {
    StartYard();
    const ObjectRecord* table = Find("yard_roach_table");
    ASSERT_TRUE(table && table->Mesh());
    const Vec3 lo = table->Mesh()->m_vWorldMin, hi = table->Mesh()->m_vWorldMax;
    ASSERT_EQ(g_DeeDee.CountInUse(), 0) << "the trigger is out of reach";
    ASSERT_LT(math::Vec3Distance(kEye, kAt), DeeDee::VIEW_DISTANCE);

    // As the console's "Action" does it.
    g_Engine.FireAction("yard_roach_trigger", 0);
    ASSERT_EQ(g_DeeDee.CountInUse(), 12);
    std::vector<Vec3> start;
    for (int i = 0; i < 12; ++i)
        start.push_back(g_DeeDee.m_Slots[i].vPosition);

    // A second of frames.
    const float frameTime = 1.0f / 30.0f;
    for (int i = 0; i < 30; ++i) {
        Place(kEye, kAt);
        Frame();
    }
    EXPECT_NEAR(g_Engine.m_fFrameTime, frameTime, 0.02f);
    int moved = 0;
    for (int i = 0; i < 12; ++i) {
        const DeeDee::Slot& s = g_DeeDee.m_Slots[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(s.bUsed && s.hObject);
        EXPECT_TRUE(s.hObject->dwFlags & DeeDee::FLAG_SHOWN);
        EXPECT_EQ(s.hObject->vPosition, s.vPosition);
        EXPECT_NEAR(s.vPosition.y, hi.y + DeeDee::STANDING, 0.01f) << "on the top";
        EXPECT_GE(s.vPosition.x, lo.x);
        EXPECT_LE(s.vPosition.x, hi.x);
        EXPECT_GE(s.vPosition.z, lo.z);
        EXPECT_LE(s.vPosition.z, hi.z);
        if (math::Vec3Distance(s.vPosition, start[size_t(i)]) > 1.0f) ++moved;
    }
    EXPECT_GE(moved, 6) << "most set off in their first second";

    // The world's end deletes them with their slots.
    g_Engine.StartWorld("*");
    EXPECT_EQ(g_DeeDee.CountInUse(), 0);
}

} // namespace
