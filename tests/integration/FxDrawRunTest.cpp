// Effects drawn in the demo world: an effect's mesh particle is a world
// object the renderer draws (the explosion's debris chunk, held still in
// front of the camera, covers the pixel its centre projects to and leaves the
// picture beside it as it was), and the explosion's sprite brightens the
// picture where it projects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "actors/player/Player.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Rgb.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"

namespace {

class FxDrawRun : public DeviceWorldRun {
  protected:
    // The camera stays where the tests put it, not on the world's ride.
    void SetUp() override {
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
    }
    static int Difference(uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    }
    static int Sum(uint32_t c) { return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF); }
    // Frames at the pose until the world is shown: the frame driver
    // presents the loading screen alone before that.
    static void ShowWorld(const math::Vec3& eye, const math::Vec3& at) {
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(eye, at, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        RunAt(eye, at, 2);
    }
};

TEST_F(FxDrawRun, ADebrisChunkIsDrawnWhereItsCentreProjects) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    loadingscreen::ReleaseAKey();
    // Looking up over the hall's far wall: the chunk is seen against the
    // sky, whose blue its grey concrete cannot match.
    const math::Vec3 eye{0, 180, -450}, at{0, 420, 0};
    ShowWorld(eye, at);

    const FxDescription* chunk = g_FxMgr.FindDescription("debris_chunk");
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->dwType, uint32_t(FX_MESH));
    // Held still for the pictures: no flight, no fall, no end.
    FxDescription still = *chunk;
    still.bMove = 0;
    still.vPos = still.vPosRand = {};
    still.vVel = still.vVelRand = {};
    still.fLifeTime = 100.0f;
    const math::Vec3 forward = math::Vec3Normalize(at - eye);
    const math::Vec3 base = eye + forward * 60.0f;
    FxInstance* fx = g_FxMgr.SpawnFxAt(&still, &base, nullptr);
    ASSERT_NE(fx, g_FxMgr.Instance(0)) << "the spawn was refused";
    ASSERT_NE(fx->hObject, nullptr);
    const uint32_t slot = fx->dwIndex;

    // The model is a 4 x 3 x 3 box standing on its position.
    const math::Vec3 centre = base + math::Vec3{0, 1.5f, 0};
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

    const uint32_t drawn = with[cy * kW + cx], behind = without[cy * kW + cx];
    EXPECT_GE(behind & 0xFF, (behind >> 16) & 0xFF) << std::hex << behind << ": not the sky behind the chunk";
    const support::Rgb chip = support::Channels(drawn);
    EXPECT_LT(chip.Spread(), 40) << std::hex << drawn << ": not the chunk's grey concrete";
    EXPECT_GT(Difference(drawn, behind), 24) << std::hex << drawn << " against " << behind;
    EXPECT_LE(Difference(with[by * kW + bx], without[by * kW + bx]), 6)
        << std::hex << with[by * kW + bx] << " against " << without[by * kW + bx];
}

// The explosive crate's death starts "explosion_small", an additive sprite:
// drawn by the real frame driver it brightens the picture where it projects
// and leaves the picture well beside it as it was. The same frame is drawn
// twice, with the effects' drawing on and off, so nothing else differs.
TEST_F(FxDrawRun, TheExplosiveCratesExplosionIsDrawnWhereItProjects) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    loadingscreen::ReleaseAKey();
    ObjectRecord* crate = g_Engine.FindObjectByName("crate_explosive");
    ASSERT_NE(crate, nullptr);
    const math::Vec3 at = crate->vPosition + math::Vec3{0, 32, 0};
    const math::Vec3 eye = at + math::Vec3{0, 60, -400};
    ShowWorld(eye, at);
    g_EngineObject.HandleDeath(crate, nullptr, nullptr);
    RunAt(eye, at, 2);
    // The blast reaches the player at the eye: it shakes his view, hurts or
    // kills him and blurs his picture for seconds. The sprite is looked at
    // without that.
    ShakeScreenParams still;
    still.fAmplitude1 = still.fAmplitude2 = still.fAmplitude3 = 0;
    g_Camera.ShakeScreen(still, {});
    g_Player.m_fTimeSinceExplosion = 5.0f;
    PlayerDead = 0;
    PlayerHealth = PlayerMaxHealth;
    g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0;
    g_PostProcess.m_bMotionBlurThisFrame = 0;

    const FxInstance* explosion = nullptr;
    for (int i = 1; i < FxMgr::MAX_INSTANCES && !explosion; ++i)
        if (g_FxMgr.Instance(i)->bInUse &&
            std::strcmp(g_FxMgr.Cold(*g_FxMgr.Instance(i)).szName, "explosion_small") == 0)
            explosion = g_FxMgr.Instance(i);
    ASSERT_NE(explosion, nullptr);
    const math::Vec3 forward = math::Vec3Normalize(at - eye);
    const math::Vec3 right = math::Vec3Normalize(math::Vec3Cross({0, 1, 0}, forward));
    uint32_t cx, cy, bx, by;
    ASSERT_TRUE(Project(explosion->vRenderPosition, &cx, &cy));
    ASSERT_TRUE(Project(explosion->vRenderPosition + right * 150.0f, &bx, &by));

    // The dead crate's box stands on where it died (its wreck beside it)
    // and holds the blast's middle, hiding all but the glow's dim rim: it is
    // moved out of both pictures.
    const math::Vec3 away = crate->vPosition + math::Vec3{0, -1000, 0};
    SetObjectPosition(crate, away);
    g_D3DMain.RenderFrame();
    const std::vector<uint32_t> with = ReadBack();
    DrawFX = false;
    g_D3DMain.RenderFrame();
    const std::vector<uint32_t> without = ReadBack();
    DrawFX = true;

    // The quad the sprite covers on the screen. It shows one frame of the
    // flash atlas, a blob dark toward the cell's edge, so only a part of it
    // brightens.
    const math::Vec3 up = math::Vec3Normalize(math::Vec3Cross(forward, right));
    const float h = explosion->vSize.x * 0.5f;
    uint32_t x0, y0, x1, y1;
    ASSERT_TRUE(Project(explosion->vRenderPosition - right * h + up * h, &x0, &y0));
    ASSERT_TRUE(Project(explosion->vRenderPosition + right * h - up * h, &x1, &y1));
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    int brighter = 0, darker = 0;
    for (uint32_t y = y0; y <= y1; ++y) {
        for (uint32_t x = x0; x <= x1; ++x) {
            const uint32_t a = with[y * kW + x], b = without[y * kW + x];
            brighter += Sum(a) > Sum(b) + 30;
            darker += Sum(a) + 6 < Sum(b);
        }
    }
    const int area = int((x1 - x0 + 1) * (y1 - y0 + 1));
    EXPECT_GT(brighter, area / 40) << "of " << area << " pixels around " << cx << ", " << cy;
    EXPECT_EQ(darker, 0) << "an additive sprite only brightens";
    EXPECT_LE(Difference(with[by * kW + bx], without[by * kW + bx]), 6)
        << std::hex << with[by * kW + bx] << " against " << without[by * kW + bx];
}

// The additive and multiplied sprite passes blend by the colour alone,
// whatever the texture's alpha: a texture whose colour stayed flat where its
// alpha fades drew its whole quad (the cover bot's muzzle flashes as yellow
// squares, the blood drops of the player's wounds as dark-red ones). Each
// effect's blob, held still against the test world's sky (an atlas at its
// first frame), changes the middle of its quad the way its blend does and
// leaves the quad's corners, beyond the blob, as the sky was. The crate's
// blast stands alone here: its push, sound and sub-effects are left out. A
// blast that drew the whole atlas sheet on its quad showed a grid of small
// blobs, dark in the middle and lit near the corners.
struct BlendedSprite {
    const char* effect;
    bool brightens; // additive; else multiplied
};

class FxQuadCorners : public FxDrawRun, public ::testing::WithParamInterface<BlendedSprite> {};

TEST_P(FxQuadCorners, OnlyTheBlobOfTheQuadChangesThePicture) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    loadingscreen::ReleaseAKey();
    const math::Vec3 eye{0, 180, -450}, at{0, 420, 0};
    ShowWorld(eye, at);
    const FxDescription* found = g_FxMgr.FindDescription(GetParam().effect);
    ASSERT_NE(found, nullptr);
    FxDescription still = *found;
    still.bMove = 0;
    still.vPos = still.vPosRand = {};
    still.vVel = still.vVelRand = {};
    still.fGravity = still.fGrow = 0;
    still.fLifeTime = 100.0f;
    still.fLifeTimeRand = 0;
    still.vScale = {60, 60, 1};
    still.vScaleRand = {};
    // An atlas holds its first frame (one step every thirty seconds).
    still.fAnimatedFps = 0;
    still.fExplosionPower = 0;
    for (int i = 0; i < FxDescription::MAX_SUBEFFECTS; ++i)
        still.pAfterDescriptions[i] = still.pEveryDescriptions[i] = nullptr;
    const math::Vec3 forward = math::Vec3Normalize(at - eye);
    const math::Vec3 centre = eye + forward * 200.0f;
    const FxInstance* fx = g_FxMgr.SpawnFxAt(&still, &centre, nullptr);
    ASSERT_NE(fx, g_FxMgr.Instance(0)) << "the spawn was refused";
    ASSERT_NE(fx->dwTextureId, 0u) << "its texture";
    RunAt(eye, at, 2);

    const Pair p = DrawnWithAndWithout(DrawFX);
    const math::Vec3 right = g_Camera.Orientation().right, up = g_Camera.Orientation().up;
    const support::Rgb middle = At(p.with, centre), sky = At(p.without, centre);
    if (GetParam().brightens)
        EXPECT_GT(middle.r + middle.g + middle.b, sky.r + sky.g + sky.b + 60);
    else
        EXPECT_LT(middle.g + middle.b + 60, sky.g + sky.b) << "darkened toward red";
    // The corners 0.42 of the size out along the view's axes.
    for (const float a : {-25.0f, 25.0f})
        for (const float b : {-25.0f, 25.0f}) {
            const math::Vec3 corner = centre + right * a + up * b;
            const support::Rgb drawn = At(p.with, corner), behind = At(p.without, corner);
            EXPECT_LE(
                std::abs(drawn.r - behind.r) + std::abs(drawn.g - behind.g) + std::abs(drawn.b - behind.b), 9)
                << "corner " << a << ", " << b << ": " << drawn.r << " " << drawn.g << " " << drawn.b
                << " over " << behind.r << " " << behind.g << " " << behind.b;
        }
}

INSTANTIATE_TEST_SUITE_P(Blends, FxQuadCorners,
                         ::testing::Values(BlendedSprite{"flash", true},
                                           BlendedSprite{"explosion_light", true},
                                           BlendedSprite{"explosion_small", true},
                                           BlendedSprite{"explosion_weak", true},
                                           BlendedSprite{"krew_kropla", false}),
                         [](const auto& info) { return std::string(info.param.effect); });

} // namespace
