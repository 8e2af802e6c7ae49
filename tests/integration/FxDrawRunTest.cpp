// An effect's mesh particle is a world object the renderer draws: the
// explosion's debris chunk, held still in front of the camera in the demo
// world, covers the pixel its centre projects to and leaves the picture
// beside it as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/FxMgr.h"
#include "tests/integration/DeviceWorldRun.h"

namespace {

class FxDrawRun : public DeviceWorldRun {
  protected:
    static int Difference(uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    }
};

TEST_F(FxDrawRun, ADebrisChunkIsDrawnWhereItsCentreProjects) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    const math::Vec3 eye{0, 180, -450}, at{0, 100, 0};
    RunAt(eye, at, 6);

    const FxDescription* chunk = g_FxMgr.FindDescription("debris_chunk");
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->dwType, uint32_t(FX_MESH));
    // Held still for the pictures: no flight, no fall, no end.
    FxDescription still = *chunk;
    still.bMove = 0;
    still.vVel = still.vVelRand = {};
    still.fLifeTime = 100.0f;
    const math::Vec3 forward = math::Vec3Normalize(at - eye);
    const math::Vec3 base = eye + forward * 60.0f;
    FxInstance* fx = g_FxMgr.SpawnFxAt(&still, &base, nullptr);
    ASSERT_NE(fx, g_FxMgr.Instance(0)) << "the spawn was refused";
    ASSERT_NE(fx->hObject, nullptr);
    const uint32_t slot = fx->dwIndex;

    // The model is a 12-unit box standing on its position.
    const math::Vec3 centre = base + math::Vec3{0, 6, 0};
    // Beside it: 20 units to the right of the view, well off the box.
    const math::Vec3 right = math::Vec3Normalize(math::Vec3Cross({0, 1, 0}, forward));
    const math::Vec3 beside = centre + right * 20.0f;

    RunAt(eye, at, 3);
    uint32_t cx, cy, bx, by;
    ASSERT_TRUE(Project(centre, &cx, &cy));
    ASSERT_TRUE(Project(beside, &bx, &by));
    const std::vector<uint32_t> with = ReadBack();

    g_FxMgr.KillFx(slot);
    EXPECT_FALSE(g_FxMgr.Instance(int(slot))->bInUse);
    RunAt(eye, at, 3);
    const std::vector<uint32_t> without = ReadBack();

    EXPECT_GT(Difference(with[cy * kW + cx], without[cy * kW + cx]), 24)
        << std::hex << with[cy * kW + cx] << " against " << without[cy * kW + cx];
    EXPECT_LE(Difference(with[by * kW + bx], without[by * kW + bx]), 6)
        << std::hex << with[by * kW + bx] << " against " << without[by * kW + bx];
}

} // namespace
