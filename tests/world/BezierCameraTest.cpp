// The Bezier camera (markers riding paths, ended by a key) and the OBE
// camera's start.
#include <gtest/gtest.h>

#include <filesystem>

#include "WorldFixture.h"
#include "actors/characters/PostacMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "platform/math/Math.h"
#include "world/BezierCamera.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/ObeCamera.h"

// Gives each test two straight sampled paths, "cam" and "tgt", plus the prefab files the markers
// are built from, and resets every global it touches afterwards.
class BezierCameraTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        namespace fs = std::filesystem;
        // The markers are made from marker.x and kamera.x, so both are copied from the source tree
        // into the test directory.
        fs::create_directories(dir_ / "prefabs" / "special");
        for (const char* f : {"marker.x", "kamera.x"})
            fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "prefabs" / "special" / f,
                          dir_ / "prefabs" / "special" / f);
        g_BezierMgr.FreeAll();
        // Two straight paths: the camera along +z, the target along +x.
        Path("cam", 1, {0, 100, 0}, {0, 100, 300});
        // Numbered 3 because Path uses nr and nr + 1 and links nodes by number; 2 would collide
        // with the end node of "cam".
        Path("tgt", 3, {500, 0, 0}, {800, 0, 0});
        g_BezierMgr.LinkAndSample();
        // Binds keys 57 and 28 into command slots 8 and 19; these are the two keys the end-key
        // test presses.
        g_CommandMgr.m_Bindings[8][0] = 57;
        g_CommandMgr.m_Bindings[19][0] = 28;
    }
    void TearDown() override {
        g_BezierCamera.Destroy();
        // The command manager is global; a key left down or bound here would reach the next test.
        g_CommandMgr.m_KeyStates[57] = g_CommandMgr.m_KeyStates[28] = 0;
        g_CommandMgr.m_Bindings[8][0] = g_CommandMgr.m_Bindings[19][0] = 0;
        g_BezierMgr.FreeAll();
        WorldTest::TearDown();
    }
    // Builds a straight segment: the start node, number nr, leads to nr + 1, its controls at a
    // third and two thirds of the line make the cubic that very line, and speed 100 in fValues[0]
    // means UpdateObjects(1.0f) moves a marker 100 units.
    static void Path(const char* name, uint32_t nr, const math::Vec3& from, const math::Vec3& to) {
        BezierNode* a = g_BezierMgr.AllocNode();
        std::snprintf(a->szName, sizeof a->szName, "%s", name);
        a->nr = nr;
        a->dwNextNr = nr + 1;
        a->vPosition = from;
        a->vControl1 = from + (to - from) * (1.0f / 3.0f);
        a->vControl2 = from + (to - from) * (2.0f / 3.0f);
        a->fValues[0] = 100;
        BezierNode* b = g_BezierMgr.AllocNode();
        std::snprintf(b->szName, sizeof b->szName, "%s_end", name);
        b->nr = nr + 1;
        b->vPosition = to;
        b->fValues[0] = 100;
    }
};

// The second case runs the command again without Destroy in between and expects no target marker,
// so a new command replaces the earlier markers.
TEST_F(BezierCameraTest, TheCommandSplitsItsArgumentIntoCameraAndTarget) {
    struct Case {
        const char* argument;
        const char* camera;
        const char* target;
        bool targetMarker;
    } cases[] = {{"cam tgt", "cam", "tgt", true}, {"cam", "cam", "", false}};
    for (const Case& c : cases) {
        g_BezierCamera.ExecCommand(c.argument);
        EXPECT_TRUE(g_BezierCamera.m_bActive);
        EXPECT_FALSE(g_BezierCamera.m_bStarted);
        EXPECT_STREQ(g_BezierCamera.m_szCameraNode, c.camera);
        EXPECT_STREQ(g_BezierCamera.m_szTargetNode, c.target);
        ObjectRecord* marker = g_Engine.FindObjectByName("Bezier camera");
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->dwFlags, 128u); // not visible
        EXPECT_EQ(g_Engine.FindObjectByName("Bezier target") != nullptr, c.targetMarker);
    }
    g_BezierCamera.Destroy();
    EXPECT_FALSE(g_Engine.FindObjectByName("Bezier camera"));
    EXPECT_FALSE(g_Engine.FindObjectByName("Bezier target"));
}

TEST_F(BezierCameraTest, TheEyeRidesTheCameraMarkerAndLooksAtTheTarget) {
    g_Mouse.m_State.yaw = 0.7;
    g_BezierCamera.ExecCommand("cam tgt");
    g_BezierCamera.Update(0.0f);
    EXPECT_TRUE(g_BezierCamera.m_bStarted);
    EXPECT_EQ(g_Mouse.m_State.yaw, 0.0);
    // One second at 100 units/s: the camera marker reaches (0, 100, 100) and the target marker
    // (600, 0, 0).
    g_BezierMgr.UpdateObjects(1.0f);
    g_BezierCamera.Update(0.02f);
    const math::Vec3 eye = g_Camera.GetPosition();
    EXPECT_NEAR(math::Vec3Length(eye - math::Vec3(0, 100, 100)), 0, 0.05);
    // The eye should look straight at the target marker, along (600, -100, -100) normalized.
    const math::Vec3 expected = math::Vec3Normalize(math::Vec3(600, 0, 0) - eye);
    EXPECT_NEAR(math::Vec3Length(g_Camera.Orientation().forward - expected), 0, 1e-3);
    g_BezierCamera.Destroy();
    EXPECT_EQ(g_Mouse.m_State.yaw, 0.7); // the mouse gets its state back
}

TEST_F(BezierCameraTest, WithoutATargetTheMouseSteersTheView) {
    g_BezierCamera.ExecCommand("cam");
    g_BezierCamera.Update(0.0f);
    g_Mouse.m_State.yaw = 1.5707964;
    // Half a second moves the camera marker 50 along its straight +z path, so its own facing stays
    // +z.
    g_BezierMgr.UpdateObjects(0.5f);
    g_BezierCamera.Update(0.02f);
    // The marker faces +z along its path; a quarter turn about the vertical faces +x.
    EXPECT_NEAR(math::Vec3Length(g_Camera.Orientation().forward - math::Vec3(1, 0, 0)), 0, 1e-3);
}

// Each bound key is held for just the first Update, then released so the next round begins with no
// key down; the camera ends at once with both markers gone and the pitch as it was set.
TEST_F(BezierCameraTest, AnEndKeyOnTheFirstFrameDeletesTheMarkers) {
    for (int key : {57, 28}) {
        g_Mouse.m_State.pitch = 0.25;
        g_BezierCamera.ExecCommand("cam tgt");
        g_CommandMgr.m_KeyStates[key] = 1;
        g_BezierCamera.Update(0.02f);
        g_CommandMgr.m_KeyStates[key] = 0;
        EXPECT_FALSE(g_BezierCamera.m_bActive) << key;
        EXPECT_FALSE(g_Engine.FindObjectByName("Bezier camera"));
        EXPECT_FALSE(g_Engine.FindObjectByName("Bezier target"));
        EXPECT_EQ(g_Mouse.m_State.pitch, 0.25);
    }
}

// Character slot 0 is filled by hand with id 5 and a skinned body at the origin; the manager is
// global, so the slot is emptied again at the end.
TEST_F(BezierCameraTest, TheObeCameraStartsAtMost1600UnitsCloser) {
    ObjectRecord* body = Make(OT_SKINMESH, {0, 0, 0}, "enemy");
    strpostac& p = g_PostacMgr.m_Postacie[0];
    p.bUsed = true;
    p.dwId = 5;
    p.hObjects[0] = body;
    ObeCamera obe;
    obe.Init();
    ASSERT_TRUE(obe.m_hCameraBoundingBox);
    struct Case {
        float eyeDistance; // along +x from the character's middle (raised by 64)
        float startDistance, cappedDistance, startX;
    } cases[] = {{5000, 5000, 1600, 3400}, {1000, 1000, 1000, 1000}};
    // From 5000 away the start eye comes 1600 closer, to x 3400; from 1000 away it stays at x 1000
    // and the capped distance is 1000.
    for (const Case& c : cases) {
        // Cleared every round because a start while running is ignored, as the check after the
        // loop shows.
        obe.m_bRunning = 0;
        g_Camera.SetPosition({c.eyeDistance, 64, 0});
        MarkConsole();
        obe.Start(&p);
        EXPECT_TRUE(Printed("Start OBE za skryptu"));
        EXPECT_TRUE(obe.IsRunning());
        EXPECT_NEAR(obe.m_fStartDistance, c.startDistance, 1e-2);
        EXPECT_NEAR(obe.m_fCappedDistance, c.cappedDistance, 1e-2);
        EXPECT_NEAR(obe.m_vStartEye.x, c.startX, 1e-2);
    }
    // A second start while running is ignored.
    const math::Vec3 before = obe.m_vStartEye;
    g_Camera.SetPosition({0, 64, 9000});
    obe.Start(&p);
    EXPECT_EQ(obe.m_vStartEye, before);
    EXPECT_EQ(ObeCamera::FindPostacById(5), &p);
    EXPECT_EQ(ObeCamera::FindPostacById(0), nullptr);
    // It runs 2.5 s in slowed time, then gives time and view back.
    for (int i = 0; i < 30 && obe.IsRunning(); ++i) {
        obe.Update(0.1f);
        if (obe.IsRunning()) {
            EXPECT_EQ(GlobalTimeSpeed, 0.6f);
        }
    }
    EXPECT_FALSE(obe.IsRunning());
    EXPECT_EQ(GlobalTimeSpeed, 1.0f);
    obe.Destroy();
    p = strpostac();
}
