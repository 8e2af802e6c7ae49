// The engine frame: the frame timer with its clamps and scales, and the
// engine update's gates, deferred deletion and published values.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "WorldFixture.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace {

// Fake clock for the engine timer. Counter ticks at the 1,000,000 per second that Frequency
// reports, so ticks divided by frequency gives seconds. Milliseconds truncates, so 1,000,999 ticks
// read as 1000 ms.
uint64_t g_Ticks = 0; // microseconds
uint64_t Counter() {
    return g_Ticks;
}
uint64_t Frequency() {
    return 1000000;
}
uint32_t Milliseconds() {
    return uint32_t(g_Ticks / 1000);
}

} // namespace

// Each test starts from a known clock (1 s) and from world time, fast forward and the intro clamp
// all off. TearDown detaches the fake clock with nullptr and clears focus and initialisation for
// later tests.
class EngineFrameTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Registering this clock makes DXUtilTimer read g_Ticks, so time moves only through
        // Advance.
        TimerClock clock = {Counter, Frequency, Milliseconds};
        DXUtilTimerSetClock(&clock);
        g_Ticks = 1000000;
        GlobalTimeSpeed = 1.0f;
        g_bLongFrameTimeClamp = false;
        g_Engine.m_bFastForward = 0;
        g_Engine.m_bWorldTimeRunning = 0;
        g_Engine.m_fWorldTime = 0;
        // The last time is taken from the fake clock so the first measured frame holds only what
        // the test advances.
        g_Engine.m_fLastTime = DXUtilTimer(TIMER_GETABSOLUTETIME);
    }
    void TearDown() override {
        DXUtilTimerSetClock(nullptr);
        g_bLongFrameTimeClamp = false;
        g_Engine.m_bFastForward = 0;
        g_Engine.m_bInitialized = 0;
        g_FocusMgr.m_bOnFocus = false;
        WorldTest::TearDown();
    }
    // Adding 0.5 before truncating rounds to the nearest microsecond, so 0.02 s always becomes
    // 20000 ticks even if the product falls just below it.
    static void Advance(double seconds) { g_Ticks += uint64_t(seconds * 1e6 + 0.5); }
    support::Restore<float> savedSpeed_{GlobalTimeSpeed};
};

// Worked expectations: 0.5 ms and 0.4 ms stay under the 1 ms step and are skipped, then 0.3 ms
// makes 1.2 ms due. A 3 s stall clamps to 0.5 s, or to 2.0 s with the intro clamp. Speed 0.5 turns
// 3 s into 0.5 then 0.25. Fast forward turns 0.01 s into 1.0.
TEST_F(EngineFrameTest, FrameTimeIsClampedScaledAndSummedOverSkippedCalls) {
    struct Step {
        double advance;
        bool due;
        float frameTime;
    };
    struct Case {
        const char* what;
        bool intro;
        float speed;
        bool fastForward;
        std::vector<Step> steps;
    } cases[] = {
        {"two calls within 1 ms add up to the next",
         false,
         1.0f,
         false,
         {{0.0005, false, 0}, {0.0004, false, 0}, {0.0003, true, 0.0012f}}},
        {"a 3 s stall gives 0.5 s", false, 1.0f, false, {{3.0, true, 0.5f}, {0.02, true, 0.02f}}},
        {"2.0 s in the intro world", true, 1.0f, false, {{3.0, true, 2.0f}, {1.5, true, 1.5f}}},
        {"GlobalTimeSpeed scales after the clamp",
         false,
         0.5f,
         false,
         {{0.1, true, 0.05f}, {3.0, true, 0.25f}}},
        {"fast forward runs 100 times faster", false, 1.0f, true, {{0.01, true, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_bLongFrameTimeClamp = c.intro;
        GlobalTimeSpeed = c.speed;
        g_Engine.m_bFastForward = c.fastForward;
        // Each case restarts timing here, so time left by the previous case is not summed into its
        // first step.
        g_Engine.m_fLastTime = DXUtilTimer(TIMER_GETABSOLUTETIME);
        for (const Step& s : c.steps) {
            // -1 is a sentinel: a skipped call must leave m_fFrameTime untouched.
            g_Engine.m_fFrameTime = -1;
            Advance(s.advance);
            EXPECT_EQ(g_Engine.EngineFrameTiming(), s.due) << s.advance;
            if (s.due)
                EXPECT_NEAR(g_Engine.m_fFrameTime, s.frameTime, 1e-5) << s.advance;
            else
                EXPECT_EQ(g_Engine.m_fFrameTime, -1.0f);
        }
    }
}

// Frames per second are counted on unscaled time, while world time uses the 0.5 scale: 3 × 0.02 ×
// 0.5 = 0.03.
TEST_F(EngineFrameTest, WorldTimeAndFramesPerSecondFollowTheFrames) {
    GlobalTimeSpeed = 0.5f;
    g_Engine.m_bWorldTimeRunning = 1;
    g_Engine.m_fWorldTime = 0;
    g_Engine.m_dwFpsFrames = 0;
    g_Engine.m_fFpsAccumulator = 0;
    for (int i = 0; i < 3; ++i) {
        Advance(0.02);
        ASSERT_TRUE(g_Engine.EngineFrameTiming());
    }
    // Three unscaled 0.02 s frames pass 0.05 s: 3 / 0.06 frames per second.
    EXPECT_NEAR(g_Engine.m_fFps, 50.0f, 1e-3);
    // Publishing the rate resets the frame counter for the next window.
    EXPECT_EQ(g_Engine.m_dwFpsFrames, 0u);
    // World time runs with the scaled time.
    EXPECT_NEAR(g_Engine.m_fWorldTime, 0.03f, 1e-5);
}

// Only the case with both focus and initialisation runs a frame, and only that one advances the
// frame number.
TEST_F(EngineFrameTest, TheFrameNeedsFocusAndInitialisation) {
    struct Case {
        bool focus, initialised, runs;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        g_FocusMgr.m_bOnFocus = c.focus;
        g_Engine.m_bInitialized = c.initialised;
        const uint32_t before = g_Engine.m_dwFrameNumber;
        EXPECT_EQ(g_Engine.EngineFrame(), c.runs);
        EXPECT_EQ(g_Engine.m_dwFrameNumber, before + (c.runs ? 1 : 0));
    }
}

// Three objects are marked for deletion, among them a light added directly with AddObject. Only
// the unmarked mesh should remain in use, and the published count is 1.
TEST_F(EngineFrameTest, MarkedObjectsGoAtTheEndOfTheFrameAndTheCountIsPublished) {
    g_FocusMgr.m_bOnFocus = true;
    g_Engine.m_bInitialized = 1;
    ObjectRecord* keep = Make(OT_MESH, {}, "keep");
    ObjectRecord* mesh = Make(OT_MESH, {}, "gone");
    AddObjectParams light;
    light.dwType = OT_LIGHT;
    ObjectRecord* lamp = g_Engine.AddObject(light);
    ObjectRecord* guard = Make(OT_SKINMESH, {}, "guard");
    ASSERT_TRUE(keep && mesh && lamp && guard);
    mesh->bToDelete = 1;
    lamp->bToDelete = 1;
    guard->bToDelete = 1;
    // Filling the flags with 0xFF shows that the frame clears them rather than leaving the old
    // values.
    std::memset(&g_EngineSharedFlags, 0xFF, sizeof g_EngineSharedFlags);
    // Fast forward is set so the test can check that the frame turns it off.
    g_Engine.m_bFastForward = 1;
    ASSERT_TRUE(g_Engine.EngineFrame());
    EXPECT_TRUE(keep->bUsed);
    EXPECT_FALSE(mesh->bUsed);
    EXPECT_FALSE(lamp->bUsed);
    EXPECT_FALSE(guard->bUsed);
    EXPECT_EQ(g_Engine.NumObjects(), 1);
    ConsoleVariable* total = g_Console.FindVariable("TotalObjects");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->fValue, 1.0f);
    // Shared flags start every frame at zero: the 0xFF planted before is
    // gone, though an object left in view by an earlier test may mark its
    // passes with a 1. Fast forward ends without a cut-scene.
    for (uint32_t word : g_EngineSharedFlags.dwWords)
        EXPECT_EQ(word, 0u);
    for (uint8_t byte : g_EngineSharedFlags.bBytes)
        EXPECT_LE(byte, 1);
    EXPECT_EQ(g_Engine.m_bFastForward, 0);
    EXPECT_EQ(g_Engine.m_bWorldTimeRunning, 1);
}

// The time scale may come from the console, scripts or actions as any value:
// the frame time stays a number within 0 and 100 times the clamped step.
TEST_F(EngineFrameTest, AnyTimeScaleGivesAFrameTimeInItsBounds) {
    // Each case uses a 0.02 s step. NaN and any negative scale give 0. Scales of 100 or more stop
    // at 100 × 0.02 = 2.0. A scale of 3 gives 0.06.
    struct Case {
        float speed;
        float frameTime; // of a 0.02 s step
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 2.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {FLT_MAX, 2.0f},
        {-FLT_MAX, 0.0f},
        {-1.0f, 0.0f},
        {250.0f, 2.0f},
        {3.0f, 0.06f},
    };
    for (const Case& c : cases) {
        GlobalTimeSpeed = c.speed;
        Advance(0.02);
        ASSERT_TRUE(g_Engine.EngineFrameTiming());
        EXPECT_NEAR(g_Engine.m_fFrameTime, c.frameTime, 1e-5) << c.speed;
    }
    // With fast forward on and the longest step, the bound still holds.
    GlobalTimeSpeed = FLT_MAX;
    g_Engine.m_bFastForward = 1;
    Advance(10.0);
    ASSERT_TRUE(g_Engine.EngineFrameTiming());
    // The 10 s step clamps to 0.5 s. Fast forward's factor of 100 and the top scale of 100 then
    // give 0.5 × 100 × 100 = 5000.
    EXPECT_FLOAT_EQ(g_Engine.m_fFrameTime, 0.5f * 100.0f * 100.0f);
}
