// The arena's path graph drawn by the real frame driver with DrawPaths on:
// seen from above, the links' midpoints show the link colour and the
// middles of the node ticks the tick colour; with DrawPaths off neither.
//
// ZT_PATH_PICTURE=DIR saves the view as DIR/paths.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "actors/paths/PathMgr.h"
#include "app/Options.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"

namespace path_draw_run_test {

namespace {

using math::Vec3;
using support::Channels;
using support::Rgb;

class PathDrawRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        DrawPostprocess = false;
        HoldStill(true);
    }
    // Whether the colour lies at the pixel or one next to it (a line one
    // pixel wide rasterises beside the projected point).
    static bool Near(const std::vector<uint32_t>& picture, uint32_t x, uint32_t y, const Rgb& want) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = int(x) + dx, py = int(y) + dy;
                if (px < 0 || py < 0 || px >= int(kW) || py >= int(kH)) continue;
                const Rgb c = Channels(picture[size_t(py) * kW + size_t(px)]);
                if (std::abs(c.r - want.r) <= 2 && std::abs(c.g - want.g) <= 2 && std::abs(c.b - want.b) <= 2)
                    return true;
            }
        return false;
    }
    support::Restore<bool, bool> options_{DrawPaths, DrawPostprocess};
};

TEST_F(PathDrawRun, TheArenasLinksAndTicksShowInTheirColours) {
    const Vec3 eye{480, 700, -100}, at{480, 0, -560};
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
    loadingscreen::ReleaseAKey();
    g_Engine.m_bWorldShown = 1;
    // The level start reads the path file at its 60th frame.
    RunAt(eye, at, 62);
    ASSERT_TRUE(g_PathMgr.FirstPath());
    DrawPaths = true;
    RunAt(eye, at, 1);
    Pair p = DrawnWithAndWithout(DrawPaths);
    SavePicture("ZT_PATH_PICTURE", "paths");

    const Rgb link{128, 255, 128}, tick{128, 128, 255};
    int links = 0, linksShown = 0, linksWithout = 0, ticks = 0, ticksShown = 0;
    for (const strPath* path = g_PathMgr.FirstPath(); path; path = path->pNext)
        for (const strPlace* q = path->pFirst; q; q = q->pNext) {
            const Vec3 base = q->vRealPosition + Vec3(0, 8, 0);
            uint32_t x, y;
            if (q->pNeighbours[2] &&
                Project((base + q->pNeighbours[2]->vRealPosition + Vec3(0, 8, 0)) * 0.5f, &x, &y)) {
                ++links;
                linksShown += Near(p.with, x, y, link);
                linksWithout += Near(p.without, x, y, link);
            }
            if (Project(base + Vec3(0, 12, 0), &x, &y)) {
                ++ticks;
                ticksShown += Near(p.with, x, y, tick);
            }
        }
    ASSERT_GT(links, 50);
    ASSERT_GT(ticks, 50);
    // Nearer lines cross farther ones here and there.
    EXPECT_GE(linksShown * 10, links * 8) << linksShown << " of " << links;
    EXPECT_GE(ticksShown * 10, ticks * 8) << ticksShown << " of " << ticks;
    EXPECT_EQ(linksWithout, 0);
}

} // namespace

} // namespace path_draw_run_test
