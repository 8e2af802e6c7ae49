// The characters' frame in the running arena, in this process: a guard told
// to face the player turns toward him each frame by the clamped slerp step
// (against GLM), its weapon at its "weapon" socket and its hat at "hat"
// (GLM compositions of the skeleton's node matrices); a rider keeps to the
// moving platform; a character on the far platform is suspended and wakes
// when the player comes near.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "game/frame/MainGame.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace character_frame_run_test {

namespace {

constexpr const char* kScript = R"(postac proof_guard
model models\manekin\manekin.x
weapon Glock
default_faza pilnuje
faza pilnuje
animacja stoi
loop
obrot_do_gracza
faza jedzie
animacja stoi
loop
jedzie_na arena_platform
faza stoi
animacja stoi
loop
)";

class CharacterFrameRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        WriteData("scripts/postacie/zz_proof.txt", kScript);
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        // Without a device the world's open leaves the hats out (they come
        // after the debug lines' buffer): read them as a drawn world does.
        g_PostacMgr.LoadCharacterHats();
        RunFrames(225);
        ASSERT_NE(g_Player.m_hObject, nullptr);
    }
    // A character of the test's description standing at the place, facing +z.
    static strpostac* Make(const char* name, const math::Vec3& at, const char* phase) {
        strpostac* p = g_PostacMgr.CreatePostac("proof_guard", at, orientation());
        if (!p) return nullptr;
        std::snprintf(p->szName, sizeof p->szName, "%s", name);
        g_PostacMgr.FirstUpdate(p, nullptr);
        if (p->hObjects[0]) p->hObjects[0]->bAnimate = 1;
        g_PostacMgr.SetFaza(p, phase);
        return p;
    }
    static float Yaw(const math::Vec3& v) { return std::atan2(v.x, v.z); }
    // Where the node's socket offset lies: the offset as a row vector times
    // the node's world matrix.
    static glm::vec3 AtNode(ObjectRecord* model, const char* node, const glm::vec3& offset) {
        const SkinMeshNode* n = model->SkinMesh()->FindNode(node);
        EXPECT_NE(n, nullptr) << node;
        if (!n) return {};
        glm::mat4 m = glm::make_mat4(&n->mWorld.m[0][0]);
        // GLM keeps columns: the row-major matrix read as columns is its
        // transpose, so a row vector times it is that times the column.
        return glm::vec3(m * glm::vec4(offset, 1.0f));
    }
};

TEST_F(CharacterFrameRun, TheGuardTurnsToThePlayerByTheClampedSlerpWithItsWeaponAndHatAtTheirSockets) {
    // In the fly mode of these runs the camera, which a character looks at,
    // sits at the player's position.
    g_Player.m_vPosition = {0, 37, -600};
    strpostac* guard = Make("proof_guard", {-400, 0, -600}, "pilnuje");
    ASSERT_NE(guard, nullptr);
    ObjectRecord* model = guard->hObjects[0];
    ASSERT_NE(model, nullptr);
    ASSERT_NE(guard->hHat, nullptr);
    ASSERT_NE(guard->pHeldItem, nullptr);
    const glm::vec3 up(0, 1, 0);
    int turningFrames = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const float before = Yaw(guard->oBody.forward);
        RunFrames(1);
        const float dt = g_PostacMgr.m_fFrameTime;
        const float factor = std::clamp(12.0f * dt * 1.3f * 0.8f, 0.02f, 0.59f);
        const math::Vec3 eye = g_Player.m_vPosition;
        const float target = std::atan2(eye.x - guard->vPosition.x, eye.z - guard->vPosition.z);
        const glm::vec3 want =
            glm::slerp(glm::angleAxis(before, up), glm::angleAxis(target, up), factor) * glm::vec3(0, 0, 1);
        const math::Vec3& got = model->Orientation.forward;
        ASSERT_NEAR(got.x, want.x, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(got.z, want.z, 1e-3f) << "frame " << frame;
        if (std::fabs(Yaw(got) - before) > 1e-4f) ++turningFrames;
    }
    EXPECT_GT(turningFrames, 5);
    const math::Vec3 eye = g_Player.m_vPosition;
    EXPECT_NEAR(Yaw(model->Orientation.forward), std::atan2(eye.x + 400.0f, eye.z + 600.0f), 0.01f)
        << "facing the player at the end";

    // The socket file's lines: weapon on the right hand 8 along its x, the
    // hat at the head's end.
    const glm::vec3 weapon = AtNode(model, "Bip01_R_Hand", {8, 0, 0});
    const math::Vec3& gun = guard->pHeldItem->hObject->vPosition;
    EXPECT_NEAR(gun.x, weapon.x, 1e-2f);
    EXPECT_NEAR(gun.y, weapon.y, 1e-2f);
    EXPECT_NEAR(gun.z, weapon.z, 1e-2f);
    EXPECT_GT(gun.y, 40.0f) << "in the hand, not at the feet";
    const glm::vec3 hat = AtNode(model, "Bip01_HeadNub", {0, 0, 0});
    EXPECT_NEAR(guard->hHat->vPosition.x, hat.x, 1e-2f);
    EXPECT_NEAR(guard->hHat->vPosition.y, hat.y, 1e-2f);
    EXPECT_NEAR(guard->hHat->vPosition.z, hat.z, 1e-2f);
    EXPECT_GT(hat.y, 120.0f);
}

TEST_F(CharacterFrameRun, TheRiderKeepsToTheMovingPlatform) {
    ObjectRecord* platform = g_Engine.FindObjectByName("arena_platform");
    ASSERT_NE(platform, nullptr);
    strpostac* rider = Make("proof_rider", platform->vPosition, "jedzie");
    ASSERT_NE(rider, nullptr);
    ASSERT_EQ(rider->bRiding, 1);
    const math::Vec3 start = platform->vPosition;
    float travelled = 0;
    for (int frame = 0; frame < 120; ++frame) {
        RunFrames(1);
        ASSERT_EQ(rider->vPosition, platform->vPosition) << "frame " << frame;
        ASSERT_EQ(rider->hObjects[0]->vPosition, platform->vPosition) << "frame " << frame;
        travelled = std::max(travelled, math::Vec3Distance(start, platform->vPosition));
    }
    EXPECT_EQ(rider->dwSuspendFrames, 0u);
    EXPECT_GT(travelled, 16.0f) << "the platform moved";
}

TEST_F(CharacterFrameRun, TheFarCharacterIsSuspendedAndWakesWhenThePlayerComesNear) {
    os::Srand(83);
    g_Player.m_vPosition = {0, 37, -600};
    strpostac* far = Make("proof_far", {40000, 0, 0}, "stoi");
    ASSERT_NE(far, nullptr);
    int frames = 0;
    while (!far->bSuspended && frames < 10) {
        RunFrames(1);
        ++frames;
    }
    ASSERT_EQ(far->bSuspended, 1) << Log();
    EXPECT_LE(frames, 6);
    EXPECT_STREQ(far->szSuspendedPhase, "stoi");
    EXPECT_NE(Log().find("proof_far przechodzi do bSuspended"), std::string::npos);
    RunFrames(60);
    EXPECT_EQ(far->bSuspended, 1) << "the player is still far";

    g_Player.m_vPosition = {39700, 37, 0};
    frames = 0;
    while (far->bSuspended && frames < 600) {
        RunFrames(1);
        ++frames;
    }
    EXPECT_EQ(far->bSuspended, 0) << "woken within " << frames << " frames";
    EXPECT_STREQ(far->pFaza->name, "stoi");
    EXPECT_NE(Log().find("proof_far budzi sie z bSuspended - los"), std::string::npos);
    // While suspended it turned to face the player.
    EXPECT_LT(far->oBody.forward.x, -0.99f);
}

// ---- The arena's own cast at work ----------------------------------------------------------

// The level start brought the cast's sentry, rider, far character and metal
// runner (tools/gen_arena.py) in their phases.
strpostac* Cast(const char* name) {
    strpostac* p = g_PostacMgr.FindByName(name, true);
    EXPECT_NE(p, nullptr) << name << " not brought";
    return p && p->hObjects[0] ? p : nullptr;
}

// Put where the sentry's marker stands, the player waits; the sentry has
// turned to face him by the time he has waited a second, at the pace its
// description's table gives its standing animation. The yaw it ends at is the
// marker's own bearing from the sentry (markers 220 south, east, north and
// west of it; yaw 0 is +z, pi/2 is +x): a sentry that kept one facing, or
// faced some other fixed point, fails on three sides of the four. (The
// player's eye field is no oracle here: the fly mode these runs use never
// moves it, and the sentry looks at the camera.)
TEST_F(CharacterFrameRun, TheCastsSentryTurnsToFaceThePlayerOnEachSide) {
    strpostac* sentry = Cast("arena_cast_sentry");
    ASSERT_NE(sentry, nullptr);
    EXPECT_STREQ(sentry->pFaza->name, "pilnuje");
    ESkinMesh* skin = sentry->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    EXPECT_DOUBLE_EQ(skin->m_dAnimationSpeed, 0.75) << "anim_speed stoi 0.75";
    using math::kPi;
    const struct {
        const char* marker;
        float yaw;
    } sides[] = {{"arena_sentry_south", kPi},
                 {"arena_sentry_east", kPi / 2},
                 {"arena_sentry_north", 0.0f},
                 {"arena_sentry_west", -kPi / 2}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.marker);
        ObjectRecord* marker = g_Engine.FindObjectByName(side.marker);
        ASSERT_NE(marker, nullptr);
        g_Player.m_vPosition = marker->vPosition + math::Vec3{0, 37, 0};
        RunFrames(30);
        EXPECT_NEAR(math::Vec3Distance(marker->vPosition, sentry->vPosition), 220.0f, 0.5f);
        const float off = std::remainder(Yaw(sentry->hObjects[0]->Orientation.forward) - side.yaw, 2 * kPi);
        EXPECT_NEAR(off, 0.0f, 0.01f);
        EXPECT_STREQ(sentry->pFaza->name, "pilnuje") << "the player's coming kept it in its phase";
    }
    EXPECT_EQ(sentry->bSuspended, 0);
}

// The rider keeps to the moving platform from the level start on, and needs
// no path node for it.
TEST_F(CharacterFrameRun, TheCastsRiderStaysOnThePlatform) {
    strpostac* rider = Cast("arena_cast_rider");
    ASSERT_NE(rider, nullptr);
    ObjectRecord* platform = g_Engine.FindObjectByName("arena_platform");
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(rider->bRiding, 1);
    const math::Vec3 start = platform->vPosition;
    float travelled = 0;
    for (int frame = 0; frame < 90; ++frame) {
        RunFrames(1);
        ASSERT_EQ(rider->hObjects[0]->vPosition, platform->vPosition) << "frame " << frame;
        travelled = std::max(travelled, math::Vec3Distance(start, platform->vPosition));
    }
    EXPECT_GT(travelled, 16.0f) << "the platform moved";
}

// The far platform's character was suspended soon after the level start
// (the player at the start, 40000 away); teleported beside it, the player
// wakes it within a few of the draw's 0.3 s ticks, and it goes back to the
// phase it was suspended in.
TEST_F(CharacterFrameRun, TheCastsFarCharacterIsSuspendedUntilThePlayerComesNear) {
    strpostac* far = Cast("arena_cast_far");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->bSuspended, 1) << Log();
    EXPECT_STREQ(far->szSuspendedPhase, "stoi");
    EXPECT_NE(Log().find("arena_cast_far przechodzi do bSuspended"), std::string::npos);
    for (const char* near : {"arena_cast_sentry", "arena_cast_rider", "arena_cast_metal_runner"})
        EXPECT_EQ(Cast(near)->bSuspended, 0) << near;
    os::Srand(87);
    g_Player.m_vPosition = far->vPosition + math::Vec3{-300, 37, 0};
    int frames = 0;
    while (far->bSuspended && frames < 600) {
        RunFrames(1);
        ++frames;
    }
    EXPECT_EQ(far->bSuspended, 0) << "woken within " << frames << " frames";
    ASSERT_NE(far->pFaza, nullptr);
    EXPECT_STREQ(far->pFaza->name, "stoi");
}

} // namespace

} // namespace character_frame_run_test
