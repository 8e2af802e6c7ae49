// The characters' debug drawing by the real frame driver in the arena: with
// DrawCharacterPaths on, the walking civilian's route shows its colour where
// GLM projects its points raised by 8 (and not with the flag off); with
// DebugCharacters on, its text is drawn at the projection of its neck node.
//
// ZT_PATH_PICTURE=DIR saves the views as DIR/character_paths.bmp and
// DIR/character_text.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "actors/characters/PostacMgr.h"
#include "app/Options.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/ObjectApi.h"

namespace character_path_draw_run_test {

namespace {

using math::Vec3;
using support::Channels;
using support::Rgb;

class CharacterPathDrawRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        DrawPostprocess = false;
        // The 2D scale of this screen, as the start-up sets it from the
        // configured size.
        g_f2DScaleX = float(kW) / 1024.0f;
        g_f2DScaleY = float(kH) / 768.0f;
        // The character scripts, read as the game's start-up reads them.
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
    }
    void TearDown() override {
        DeviceWorldRun::TearDown();
        g_PostacMgr.FreeDescriptions();
    }
    // The pixel GLM puts the point at: the row-major view and projection
    // read as GLM's columns are their transposes, so the column vector is
    // multiplied from the left.
    static bool GlmPixel(const Vec3& p, int* x, int* y) {
        const glm::mat4 view = glm::make_mat4(&g_Camera.View().m[0][0]);
        const glm::mat4 projection = glm::make_mat4(&g_Camera.Projection().m[0][0]);
        const glm::vec4 clip = projection * view * glm::vec4(p.x, p.y, p.z, 1.0f);
        if (clip.w <= 0.0f) return false;
        *x = int((clip.x / clip.w + 1.0f) * 0.5f * float(kW));
        *y = int((1.0f - clip.y / clip.w) * 0.5f * float(kH));
        return *x >= 1 && *y >= 1 && *x + 1 < int(kW) && *y + 1 < int(kH);
    }
    // The colour within a pixel of the point (a line one pixel wide lies
    // beside its projection).
    static bool Near(const std::vector<uint32_t>& picture, int x, int y, const Rgb& want) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Rgb c = Channels(picture[size_t(y + dy) * kW + size_t(x + dx)]);
                if (std::abs(c.r - want.r) <= 2 && std::abs(c.g - want.g) <= 2 && std::abs(c.b - want.b) <= 2)
                    return true;
            }
        return false;
    }
    support::Restore<bool, bool, bool> flags_{DrawCharacterPaths, DebugCharacters, DrawPostprocess};
    support::Restore<float, float> scales_{g_f2DScaleX, g_f2DScaleY};
};

TEST_F(CharacterPathDrawRun, TheWalkingCiviliansRouteAndTextShowWhereGlmProjectsThem) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
    loadingscreen::ReleaseAKey();
    g_Engine.m_bWorldShown = 1;
    // The level start brings the cast and reads the path file.
    RunAt({0, 400, -900}, {0, 0, 0}, 230);
    strpostac* civilian = g_PostacMgr.FindByName("arena_cast_civilian", true);
    ASSERT_NE(civilian, nullptr);
    RunAt({1100, 32, 150}, {1100, 0, 400}, 3); // into the wander zone
    ASSERT_STREQ(civilian->szPhase, "chodzi");
    // Some way into a walk, seen from straight above.
    const Vec3 above{0, 520, -1};
    for (int frame = 0; frame < 200 && !(civilian->bWalkingPath && civilian->fSegmentProgress > 8); ++frame) {
        const Vec3 c = civilian->vPosition;
        RunAt(c + above, c, 1);
    }
    ASSERT_EQ(civilian->bWalkingPath, 1);
    const Vec3 c = civilian->vPosition;
    RunAt(c + above, c, 2);
    HoldStill(false);
    DrawCharacterPaths = true;
    const Pair paths = DrawnWithAndWithout(DrawCharacterPaths);
    SavePicture("ZT_PATH_PICTURE", "character_paths");
    const Rgb route{0, 0, 255};
    int points = 0, shown = 0, without = 0;
    // Points along each piece of the route, raised by 8, clear of the body
    // (which hides what lies under it).
    for (uint32_t i = 0; i + 1 < civilian->dwNumPathPoints; ++i)
        for (int k = 1; k < 10; ++k) {
            const Vec3 a = civilian->vPathPoints[i], b = civilian->vPathPoints[i + 1];
            const Vec3 at = a + (b - a) * (float(k) / 10.0f) + Vec3(0, 8, 0);
            if (std::hypot(at.x - c.x, at.z - c.z) < 36.0f) continue;
            int x, y;
            if (!GlmPixel(at, &x, &y)) continue;
            ++points;
            shown += Near(paths.with, x, y, route);
            without += Near(paths.without, x, y, route);
        }
    ASSERT_GE(points, 8);
    EXPECT_GE(shown * 4, points * 3) << shown << " of " << points;
    EXPECT_EQ(without, 0);

    DrawCharacterPaths = false;
    DebugCharacters = true;
    const Pair text = DrawnWithAndWithout(DebugCharacters);
    SavePicture("ZT_PATH_PICTURE", "character_text");
    Vec3 neck;
    ASSERT_TRUE(GetObjectNodePosition(civilian->hObjects[0], "Bip01_Neck", &neck));
    int x, y;
    ASSERT_TRUE(GlmPixel(neck, &x, &y));
    // The block starts at the neck and runs right and down; the lines are
    // 13 of 768 apart.
    // Six lines of text at least (name, phase, animation and what it does)
    // change far more pixels there than the arrows that start nearby.
    int changed = 0;
    for (int py = std::max(0, y - 2); py < std::min(int(kH), y + 60); ++py)
        for (int px = std::max(0, x - 2); px < std::min(int(kW), x + 120); ++px) {
            const size_t i = size_t(py) * kW + size_t(px);
            changed += text.with[i] != text.without[i];
        }
    EXPECT_GT(changed, 80);
}

} // namespace

} // namespace character_path_draw_run_test
