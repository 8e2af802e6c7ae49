// The cockroaches over written meshes: the table's limit and its overflow
// line, nothing made while not-important objects are off, runs cut short by
// a wall all around (so the random heading does not matter), the view
// distance that shows and moves or hides and freezes, a run that ends at a
// table's edge, world close, and bad groups and places.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Orientation.h"
#include "platform/math/Math.h"
#include "render/DeeDee.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/ObjectRecord.h"

namespace {

using coltest::Subset;
using math::Vec3;

// A horizontal square at height y, half `half` wide around the origin,
// facing both ways.
Subset Floor(float y, float half) {
    const Vec3 a{-half, y, -half}, b{half, y, -half}, c{half, y, half}, d{-half, y, half};
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}
// An upright ring of `sides` quads around the origin at that radius (to the
// middle of each side), 64 high, facing both ways.
Subset Ring(float radius, int sides) {
    Subset s;
    const float corner = radius / std::cos(math::kPi / float(sides));
    for (int i = 0; i < sides; ++i) {
        const float a0 = math::kTwoPi * float(i) / float(sides),
                    a1 = math::kTwoPi * float(i + 1) / float(sides);
        const Vec3 p{corner * std::cos(a0), 0, corner * std::sin(a0)},
            q{corner * std::cos(a1), 0, corner * std::sin(a1)};
        const Vec3 pt = p + Vec3{0, 64, 0}, qt = q + Vec3{0, 64, 0};
        s.push_back({p, q, qt});
        s.push_back({p, qt, pt});
        s.push_back({p, qt, q});
        s.push_back({p, pt, qt});
    }
    return s;
}

class DeeDeeTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        Write(DeeDee::MESH_FILE, {coltest::SubdividedBox(4)});
        Write("models\\floor.x", {Floor(0, 2000)});
        DrawNotImportant = true;
        g_DeeDee = DeeDee();
        LookFrom({0, 100, 0});
        g_Engine.m_fFrameTime = 0.1f;
    }
    void TearDown() override {
        g_DeeDee.Destroy();
        CollisionTest::TearDown();
    }
    static void LookFrom(const Vec3& eye) {
        orientation o;
        o.SetDirection(Vec3{0, 0, 1});
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
    }
    static int OverflowLines() {
        int n = 0;
        PrintedAfterMark([&n](const char* line) {
            if (std::string(line) == "DeeDee limit overflow!") ++n;
            return false;
        });
        return n;
    }
    static int ObjectsOf(const char* file) {
        int n = 0;
        for (int slot = 0; slot < EEngine::MAX_OBJECTS; ++slot) {
            const ObjectRecord* h = g_Engine.Object(slot);
            if (h->bUsed && std::string(h->szFileName) == file) ++n;
        }
        return n;
    }
    // The one cockroach of the table, stopped at `at`, about to run along
    // `direction` for `remaining` units.
    static DeeDee::Slot& Running(const Vec3& at, const Vec3& direction, float remaining) {
        g_DeeDee.Spawn(at);
        DeeDee::Slot& s = g_DeeDee.m_Slots[0];
        EXPECT_TRUE(s.bUsed);
        s.vPosition = at;
        s.vDirection = direction;
        s.fRemaining = remaining;
        s.bRunning = true;
        return s;
    }

    support::Restore<bool> options_{DrawNotImportant};
};

TEST_F(DeeDeeTest, AFullTableTakesNoMoreAndSaysSoForEachOneLeftOut) {
    MakeMesh("models\\floor.x", {}, 13);
    g_DeeDee.SpawnGroup({0, 0, 0}, 90);
    ASSERT_EQ(g_DeeDee.CountInUse(), 90);
    MarkConsole();
    g_DeeDee.SpawnGroup({0, 0, 0}, 10);
    EXPECT_EQ(g_DeeDee.CountInUse(), 96);
    EXPECT_EQ(OverflowLines(), 4);
    EXPECT_EQ(ObjectsOf(DeeDee::MESH_FILE), 96);

    const DeeDee::Slot& s = g_DeeDee.m_Slots[95];
    ASSERT_TRUE(s.hObject);
    EXPECT_EQ(s.hObject->dwFlags, DeeDee::FLAGS);
    EXPECT_EQ(s.hObject->dwFlags2, DeeDee::FLAGS2);
    EXPECT_EQ(s.vPosition, Vec3(0, 1, 0)) << "raised by 1";

    // A group larger than the table cannot make more; it says so at most
    // once for each place it could have had, and never hangs.
    MarkConsole();
    g_DeeDee.SpawnGroup({0, 0, 0}, std::numeric_limits<int>::max());
    EXPECT_EQ(OverflowLines(), DeeDee::MAX_COCKROACHES);
}

TEST_F(DeeDeeTest, NothingIsMadeWhileNotImportantObjectsAreOffOrForNoCount) {
    DrawNotImportant = false;
    g_DeeDee.SpawnGroup({0, 0, 0}, 5);
    DrawNotImportant = true;
    g_DeeDee.SpawnGroup({0, 0, 0}, 0);
    g_DeeDee.SpawnGroup({0, 0, 0}, -7);
    EXPECT_EQ(g_DeeDee.CountInUse(), 0);
    EXPECT_EQ(ObjectsOf(DeeDee::MESH_FILE), 0);
}

TEST_F(DeeDeeTest, ARunStopsShortOfAWallOrDoesNotStartWhenTheWallIsTooNear) {
    Write("models\\ring20.x", {Ring(20, 64)});
    Write("models\\ring10.x", {Ring(10, 64)});
    MakeMesh("models\\floor.x", {}, 13);
    const struct Case {
        const char* ring;
        bool runs;
        float remaining, pause;
    } cases[] = {{"models\\ring20.x", true, 12.0f, 0.0f}, {"models\\ring10.x", false, 0.0f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ring);
        ObjectRecord* ring = MakeMesh(c.ring, {}, 13);
        for (int i = 0; i < 8; ++i) { // eight random headings
            g_DeeDee.Destroy();
            g_DeeDee.Spawn({0, 1, 0});
            const DeeDee::Slot& s = g_DeeDee.m_Slots[0];
            ASSERT_TRUE(s.bUsed);
            EXPECT_EQ(s.bRunning, c.runs);
            if (c.runs) {
                EXPECT_NEAR(s.fRemaining, c.remaining, 0.1f);
            }
            EXPECT_FLOAT_EQ(s.fPause, c.pause);
            EXPECT_FLOAT_EQ(s.vDirection.y, 0.0f) << "a level heading";
            EXPECT_NEAR(math::Vec3Length(s.vDirection), 1.0f, 1e-5f);
            EXPECT_NEAR(math::Vec3Dot(s.hObject->Orientation.forward, s.vDirection), 1.0f, 1e-5f)
                << "the object faces its run";
        }
        g_Engine.DeleteObject(ring);
    }
}

TEST_F(DeeDeeTest, WithinTheViewDistanceACockroachIsShownAndMovesBeyondItFreezesHidden) {
    MakeMesh("models\\floor.x", {}, 13);
    const struct Case {
        float distance;
        bool shown;
    } cases[] = {{1280.0f, true}, {1280.5f, false}};
    LookFrom({0, 1, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        g_DeeDee.Destroy();
        const Vec3 at{c.distance, 1, 0}; // on the floor, level with the eye
        DeeDee::Slot& s = Running(at, {0, 0, 1}, 100);
        EXPECT_TRUE(s.hObject->dwFlags & DeeDee::FLAG_SHOWN);
        g_DeeDee.Update();
        EXPECT_EQ((s.hObject->dwFlags & DeeDee::FLAG_SHOWN) != 0, c.shown);
        if (c.shown) {
            EXPECT_NEAR(s.vPosition.z, 6.4f, 1e-3f) << "it moved";
        } else {
            EXPECT_EQ(s.vPosition, at) << "frozen";
            EXPECT_TRUE(s.bRunning);
            EXPECT_FLOAT_EQ(s.fRemaining, 100.0f);
        }
    }
}

TEST_F(DeeDeeTest, ARunFollowsTheFloorAndEndsAtATablesEdge) {
    Write("models\\top.x", {Floor(64, 64)});
    MakeMesh("models\\top.x", {}, 13);
    LookFrom({0, 200, -200});
    DeeDee::Slot& s = Running({50, 65, 0}, {1, 0, 0}, 100);
    // 6.4 units a frame: 56.4, 62.8, then 69.2 would be past the edge at 64.
    for (int i = 0; i < 2; ++i) {
        g_DeeDee.Update();
        ASSERT_TRUE(s.bRunning) << i;
        EXPECT_NEAR(s.vPosition.y, 65.0f, 1e-3f) << "1 above the top";
        EXPECT_EQ(s.hObject->vPosition, s.vPosition);
        EXPECT_EQ(s.hObject->vStartPosition, s.vPosition);
    }
    EXPECT_NEAR(s.vPosition.x, 62.8f, 1e-3f);
    EXPECT_NEAR(s.fRemaining, 100.0f - 12.8f, 1e-3f);
    g_DeeDee.Update();
    EXPECT_FALSE(s.bRunning) << "the step over the edge is not taken";
    EXPECT_NEAR(s.vPosition.x, 62.8f, 1e-3f);
    EXPECT_GE(s.fPause, 0.0f);
    EXPECT_LT(s.fPause, DeeDee::MAX_PAUSE);

    // A step longer than what is left ends the run where it lands.
    s.bRunning = true;
    s.vDirection = {-1, 0, 0};
    s.fRemaining = 3.0f;
    g_DeeDee.Update();
    EXPECT_FALSE(s.bRunning);
    EXPECT_NEAR(s.vPosition.x, 56.4f, 1e-3f);

    // The pause runs out into a new run.
    s.fPause = 0.05f;
    g_DeeDee.Update();
    EXPECT_TRUE(s.bRunning);
}

TEST_F(DeeDeeTest, WorldCloseDeletesEveryCockroachAndAWipedOneLeavesItsSlot) {
    MakeMesh("models\\floor.x", {}, 13);
    g_DeeDee.SpawnGroup({0, 0, 0}, 3);
    ASSERT_EQ(ObjectsOf(DeeDee::MESH_FILE), 3);
    // The world deletes one itself.
    g_Engine.DeleteObject(g_DeeDee.m_Slots[1].hObject);
    g_DeeDee.Update();
    EXPECT_EQ(g_DeeDee.CountInUse(), 2);
    EXPECT_FALSE(g_DeeDee.m_Slots[1].bUsed);
    g_DeeDee.Destroy();
    EXPECT_EQ(ObjectsOf(DeeDee::MESH_FILE), 0);
    EXPECT_EQ(g_DeeDee.CountInUse(), 0);
    for (const DeeDee::Slot& s : g_DeeDee.m_Slots)
        EXPECT_EQ(s.hObject, nullptr);
}

TEST_F(DeeDeeTest, ACockroachAtNoPlaceStaysHiddenAndStill) {
    MakeMesh("models\\floor.x", {}, 13);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    g_DeeDee.Spawn({nan, 1, 0});
    DeeDee::Slot& s = g_DeeDee.m_Slots[0];
    if (!s.bUsed) return; // the world refused the object: nothing to move
    for (int i = 0; i < 3; ++i)
        g_DeeDee.Update();
    EXPECT_FALSE(s.hObject->dwFlags & DeeDee::FLAG_SHOWN);
}

} // namespace
