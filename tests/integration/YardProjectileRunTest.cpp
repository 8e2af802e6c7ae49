// Rockets, a cartridge case and blood drops in the yard, run by the real
// frame driver in this process: rockets end in the mortar explosion of what
// they hit (sand, the concrete ground, high on a wall) and the ground blast
// pushes the rigid-body crate; a dropped case bounces with its sound and
// rests on the ground; blood drops leave floor blood on flat ground only.
//
// ZT_YARD_PICTURE=DIR saves views as DIR/projectiles_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "render/FxMgr.h"
#include "sound/SoundMgr.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"

namespace yard_projectile_run_test {

namespace {

using math::Vec3;

constexpr const char* kBlasts[] = {"z_wybuch_mozdzierz_cement_caly", "z_wybuch_mozdzierz_piasek",
                                   "z_wybuch_mozdzierz_powietrze"};

class YardProjectileRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        // What it checks is in the effects and the sound, not in a picture.
        DrawSmallest();
        DeviceWorldRun::SetUp();
    }
    // Opens the yard, shown, past the level frame from which explosions
    // push and sound, seen from above the projectile ground.
    static void StartYard() {
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(kEye, kAt, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        g_MainGame.m_iLevelFrame = FxMgr::FIRST_EXPLOSION_FRAME + 1;
        RunAt(kEye, kAt, 2);
    }
    static int Live(const char* name) { return support::LiveFx(name); }
    static const FxInstance* First(const char* name) { return support::FirstLiveFx(name); }
    // Frames while the instance in that slot is still the named one; false
    // when it outlives the frames.
    static bool RunWhile(uint32_t slot, const char* name, int frames) {
        for (int i = 0; i < frames; ++i) {
            const FxInstance* fx = g_FxMgr.Instance(int(slot));
            if (!fx->bInUse || std::strcmp(g_FxMgr.Cold(*fx).szName, name) != 0) return true;
            RunAt(kEye, kAt, 1);
        }
        return false;
    }
    static void Save(const char* name) {
        const char* dir = std::getenv("ZT_YARD_PICTURE");
        if (!dir) return;
        g_D3DMain.RenderFrame();
        g_pD3DInterface->SaveSurfaceToFile((std::string(dir) + "/projectiles_" + name + ".bmp").c_str(),
                                           g_pBackBufferSurface);
    }

    static constexpr Vec3 kEye{-700, 500, -1500};
    static constexpr Vec3 kAt{-1000, 0, -400};

    support::Restore<int32_t> saved_{g_MainGame.m_iLevelFrame};
};

TEST_F(YardProjectileRun, ARocketEndsInTheBlastOfWhatItHitsAndTheGroundBlastPushesTheCrate) {
    StartYard();
    ObjectRecord* crate = Find("yard_crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->dwRigidBody, 0u);
    struct Case {
        const char* target;
        Vec3 from, to;
        const char* blast;
    } cases[] = {
        {"sand", {-1400, 400, -1100}, {-1400, 0.5f, -700}, "z_wybuch_mozdzierz_piasek"},
        {"coal", {-900, 400, -1100}, {-900, 0.5f, -700}, "z_wybuch_mozdzierz_piasek"},
        {"wall", {-1200, 600, 0}, {-1200, 600, 600}, "z_wybuch_mozdzierz_powietrze"},
        {"ground",
         {-400, 400, -1300},
         {-400, 0, -820},
         "z_wybuch_mozdzierz_cement_caly"}, // last: the crate moves
    };
    for (const Case& c : cases) {
        const Vec3 crateBefore = crate->vPosition;
        orientation aim;
        aim.InitDirection(math::Vec3Normalize(c.to - c.from));
        FxInstance* rocket = g_FxMgr.SpawnFxByName("rakieta", &c.from, &aim);
        ASSERT_NE(rocket, nullptr) << c.target;
        ASSERT_NE(rocket->hObject, nullptr) << c.target;
        rocket->bRocket = 1;
        const uint32_t slot = rocket->dwIndex;
        ASSERT_TRUE(RunWhile(slot, "rakieta", 60)) << c.target << ": the rocket never hit";
        for (const char* blast : kBlasts)
            EXPECT_EQ(Live(blast), std::strcmp(blast, c.blast) == 0 ? 1 : 0) << c.target << " " << blast;
        EXPECT_GT(Live("rakieta_dym"), 0) << c.target;
        if (const FxInstance* fx = First(c.blast)) {
            EXPECT_LT(math::Vec3Distance(fx->vPosition, c.to), 100.0f) << c.target;
        }
        RunAt(kEye, kAt, 1); // a sprite is drawn once it has been stepped
        Save(c.target);
        RunAt(kEye, kAt, 29);
        const float pushed = math::Vec3Distance(crate->vPosition, crateBefore);
        if (std::strcmp(c.target, "ground") == 0)
            EXPECT_GT(pushed, 8.0f) << "the crate 80 units from the blast";
        else
            EXPECT_LT(pushed, 0.5f) << c.target << ": far from the crate";
        g_FxMgr.KillAll();
    }
}

TEST_F(YardProjectileRun, ADroppedCaseBouncesWithItsSoundAndRestsOnTheGround) {
    StartYard();
    constexpr float kGravity = 800.0f;
    FxInstance* fx = support::SpawnShellCasing("prefabs\\bronie\\luska.x", {-200, 100, -1200}, {}, kGravity);
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(fx->hObject, nullptr);
    // The strike's one-shot sound, made where the case was before the frame
    // (it is gone once it has played).
    auto soundAt = [](const Vec3& at) {
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::strcmp(s->szName, "sounds\\weapons\\luska1.wav") == 0 && s->vPosition == at &&
                s->fRange == FxMgr::CASING_SOUND_RANGE)
                return true;
        return false;
    };
    // Each impact faster than 126 units a second rebounds at 0.35 of its
    // speed with the sound: from 100 units at 800, about 400 and then 140;
    // the last, slower, leaves it resting.
    int bounces = 0, sounded = 0;
    for (int i = 0; i < 120 && fx->bMove; ++i) {
        const Vec3 prev = fx->vPosition;
        const float before = fx->vVelocity.y;
        RunAt(kEye, kAt, 1);
        const float down = before - kGravity * g_FxMgr.FrameTime(); // at the strike
        if (fx->vVelocity.y > 0.0f && down < 0.0f) {
            ++bounces;
            EXPECT_NEAR(fx->vVelocity.y, -0.35f * down, 0.5f);
            EXPECT_LT(down, -FxMgr::CASING_BOUNCE_SPEED);
            EXPECT_EQ(fx->vPosition, Vec3(prev.x, prev.y + 1.0f, prev.z));
            sounded += soundAt(prev);
        }
    }
    EXPECT_FALSE(fx->bMove) << "still moving";
    EXPECT_TRUE(fx->bInUse);
    EXPECT_GE(bounces, 1);
    EXPECT_EQ(sounded, bounces);
    EXPECT_FLOAT_EQ(fx->vPosition.y, 1.0f); // on the ground, 1 up
    EXPECT_EQ(fx->hObject->vPosition, fx->vPosition);
    RunAt(kEye, kAt, 10);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_FLOAT_EQ(fx->vPosition.y, 1.0f);
}

TEST_F(YardProjectileRun, BloodDropsLeaveFloorBloodOnlyOnFlatSupportedGround) {
    StartYard();
    struct Case {
        const char* where;
        Vec3 from;
        float floor; // the decal's height, or below 0 for none
    } cases[] = {
        {"ground", {-600, 40, -300}, 2.0f},
        {"table", {-1000, 100, -150}, 66.0f},
        {"slope", {-1450, 200, -150}, -1.0f},
        {"past the table's edge", {-940, 100, -150}, -1.0f},
    };
    for (const Case& c : cases) {
        FxInstance* drop = g_FxMgr.SpawnFxByName("krew_kropla", &c.from, nullptr);
        ASSERT_NE(drop, nullptr) << c.where;
        drop->vPosition = c.from;
        drop->vVelocity = {0, -60, 0};
        const uint32_t slot = drop->dwIndex;
        ASSERT_TRUE(RunWhile(slot, "krew_kropla", 60)) << c.where << ": the drop never landed";
        if (c.floor < 0.0f) {
            EXPECT_EQ(Live("krew_na_ziemi"), 0) << c.where;
        } else {
            ASSERT_EQ(Live("krew_na_ziemi"), 1) << c.where;
            const FxInstance* decal = First("krew_na_ziemi");
            EXPECT_NEAR(decal->vPosition.y, c.floor, 1e-3f) << c.where;
            EXPECT_NEAR(decal->vPosition.x, c.from.x, 1e-3f) << c.where;
            EXPECT_NEAR(decal->vPosition.z, c.from.z, 1e-3f) << c.where;
            RunAt(kEye, kAt, 1); // a sprite is drawn once it has been stepped
            Save(c.where);
        }
        g_FxMgr.KillAll();
    }
}

} // namespace

} // namespace yard_projectile_run_test
