// The game frame's end sequence: which names start it, and the world it asks
// for once its second of fading is over, on every frame until it starts.
#include <gtest/gtest.h>

#include <string>

#include "app/FocusMgr.h"
#include "game/frame/MainGame.h"
#include "world/Engine.h"

namespace {

// SetUp and TearDown both run Clear, so each test starts and ends with no end sequence, no world
// requested, starting or loaded, and level frame 0; focus and the started game are on only for the
// test's span.
class MainGameEndSequenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clear();
        g_FocusMgr.m_bOnFocus = true;
        g_MainGame.m_bGameStarted = true;
    }
    void TearDown() override {
        Clear();
        g_FocusMgr.m_bOnFocus = false;
        g_MainGame.m_bGameStarted = false;
    }
    static void Clear() {
        g_MainGame.EndSequenceOff();
        // Zeroing the first character empties the requested world name, which the test later
        // checks with the same character.
        g_Engine.m_WorldToStart[0] = 0;
        g_Engine.m_bStartingWorld = 0;
        g_Engine.m_bWorldLoaded = 0;
        g_MainGame.m_iLevelFrame = 0;
    }
};

struct NameCase {
    const char* label;
    std::string name;
    // Whether SetEndSequence should take the name; when true its copy must land in m_szEndWorld.
    bool starts;
};

class EndSequenceNames : public MainGameEndSequenceTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(EndSequenceNames, OnlyANameAWorldStartTakesStartsTheSequence) {
    const NameCase& c = GetParam();
    g_MainGame.SetEndSequence(c.name.c_str());
    EXPECT_EQ(g_MainGame.m_bEndSequence, c.starts);
    if (c.starts) {
        EXPECT_EQ(g_MainGame.m_szEndWorld, c.name);
    }
}

// The length bound lies between 127 characters, taken, and 128, refused; the empty name is refused
// too.
INSTANTIATE_TEST_SUITE_P(Names, EndSequenceNames,
                         ::testing::Values(NameCase{"Empty", "", false},
                                           NameCase{"World", "worlds\\next.w", true},
                                           NameCase{"Longest", std::string(127, 'w'), true},
                                           NameCase{"TooLong", std::string(128, 'w'), false},
                                           NameCase{"FarTooLong", std::string(300, 'w'), false}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

TEST_F(MainGameEndSequenceTest, TheWorldIsAskedForAfterTheSecondAndEveryFrameUntilItStarts) {
    g_Engine.m_bWorldLoaded = 1;
    g_MainGame.SetEndSequence("worlds\\next.w");
    // Four frames of 0.25 s add up to exactly 1.0 s, which must not yet request the world; the
    // fifth, at 1.25 s, must.
    g_Engine.m_fFrameTime = 0.25f;
    for (int i = 0; i < 4; ++i) { // exactly 1.0 s: not yet
        g_MainGame.Update();
        EXPECT_EQ(g_Engine.m_WorldToStart[0], 0) << i;
    }
    // The game stands still meanwhile.
    EXPECT_EQ(g_MainGame.m_iLevelFrame, 0);
    g_MainGame.Update();
    EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\next.w");
    // Clearing the request and running one more frame shows the world is asked for again on every
    // frame, not once.
    g_Engine.m_WorldToStart[0] = 0;
    g_MainGame.Update();
    EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\next.w");
    // The world's open ends it.
    g_MainGame.Init();
    EXPECT_FALSE(g_MainGame.m_bEndSequence);
}

} // namespace
