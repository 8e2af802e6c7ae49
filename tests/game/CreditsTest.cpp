// The credits roll: where each line stands as the roll rises, which lines are
// drawn, what the list holds, that hiding the roll keeps its place, and the
// menu it opens after 220.2 s (never over an open menu); the menu's info page
// starts it from the bottom.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/story/Credits.h"
#include "game/ui/Menu.h"
#include "game/ui/MenuOverlay.h"
#include "tests/app/ScratchDir.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace credits_test {
namespace {

// Fixture for the roll. It sets a text table with two keys, a 1024×768 screen at scale 1 and
// frames of 0.5 s, clears the mouse, the keys and the script variables, and resets the credits.
class CreditsTest : public ScratchDirTest {
  protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        std::filesystem::create_directories(root_ / "scripts");
        std::filesystem::create_directories(root_ / "save");
        // Only ">GameName" and ">CR01" have texts. Every other label that Fill looks up is missing
        // from the table.
        std::ofstream(root_ / "scripts" / "text_keys.txt") << ">GameName Roll test\n>CR01 First heading\n";
        g_TextMgr.Load();
        screenwidth = 1024;
        screenheight = 768;
        g_f2DScaleX = g_f2DScaleY = 1.0f;
        // At 0.5 s a frame, the roll rises 12 pixels a frame (24 a second), as the expected
        // offsets below show.
        g_Engine.m_fFrameTime = 0.5f;
        g_Mouse.m_State = EMouse::State{};
        std::memset(g_CommandMgr.m_KeyStates, 0, sizeof g_CommandMgr.m_KeyStates);
        g_GameAI.ResetVariables();
        g_Credits.Init();
    }
    void TearDown() override {
        if (g_Menu.IsOpen()) g_Menu.Close();
        g_GameAI.ResetVariables();
        g_Credits.Init();
        g_Mouse.m_State = EMouse::State{};
        ScratchDirTest::TearDown();
        g_TextMgr.Load();
    }

    // kept_ holds the screen size, the scales, the frame time and the game-started flag, which the
    // tests change.
    support::Restore<uint32_t, uint32_t, float, float, float, bool> kept_{
        screenwidth, screenheight,          g_f2DScaleX,
        g_f2DScaleY, g_Engine.m_fFrameTime, g_MainGame.m_bGameStarted};
};

TEST_F(CreditsTest, TheFillStartsTheRollBelowTheScreenWithTheLabelsTexts) {
    g_f2DScaleY = 0.625f;
    g_Credits.Fill();
    EXPECT_TRUE(g_Credits.m_bFilled);
    // 768 × 0.625 = 480: the first line starts at the scaled bottom edge.
    EXPECT_FLOAT_EQ(g_Credits.LineY(0), 768.0f * 0.625f);
    EXPECT_EQ(g_Credits.m_fTime, 0.0f);
    // The first line is the text of ">GameName".
    EXPECT_STREQ(g_Credits.m_szLines[0], "Roll test");
    std::vector<std::string> lines(g_Credits.m_szLines, g_Credits.m_szLines + g_Credits.m_dwLines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "First heading"), lines.end());
    // A label the table lacks is an empty line, not its key.
    for (const std::string& line : lines)
        EXPECT_NE(line.rfind(">", 0), 0u) << line;
}

struct PlaceCase {
    const char* name;
    float scale;
    float offset;
    uint32_t line;
    float y;
};

class LinePlace : public CreditsTest, public ::testing::WithParamInterface<PlaceCase> {};

// y = (offset + line × 32) × scale. For example, HalfScale gives (768 + 3 × 32) × 0.5 = 432, and
// LargerScreen gives (100 + 32) × 1.5 = 198.
TEST_P(LinePlace, IsTheLinesStepPlusTheOffsetScaled) {
    const PlaceCase& c = GetParam();
    g_f2DScaleY = c.scale;
    g_Credits.m_fOffset = c.offset;
    EXPECT_FLOAT_EQ(g_Credits.LineY(c.line), c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinePlace,
                         ::testing::Values(PlaceCase{"FirstLineAtTheStart", 1.0f, 768.0f, 0, 768.0f},
                                           PlaceCase{"TenthLineAtTheStart", 1.0f, 768.0f, 10, 1088.0f},
                                           PlaceCase{"HalfScale", 0.5f, 768.0f, 3, 432.0f},
                                           PlaceCase{"RisenPastTheTop", 1.0f, -200.0f, 2, -136.0f},
                                           PlaceCase{"LargerScreen", 1.5f, 100.0f, 1, 198.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShownCase {
    const char* name;
    float scale;
    float y;
    bool shown;
};

class LineShown : public CreditsTest, public ::testing::WithParamInterface<ShownCase> {};

// A line is shown from −64 down to 768 × scale. The bottom edge is scaled but the top is not: at
// scale 0.5, −64 is still shown and 400 is past the bottom at 384.
TEST_P(LineShown, WithinMinus64AndTheScreensBottom) {
    const ShownCase& c = GetParam();
    g_f2DScaleY = c.scale;
    EXPECT_EQ(CCredits::Shown(c.y), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineShown,
                         ::testing::Values(ShownCase{"TopEdge", 1.0f, -64.0f, true},
                                           ShownCase{"AboveTheTopEdge", 1.0f, -64.5f, false},
                                           ShownCase{"BottomEdge", 1.0f, 768.0f, true},
                                           ShownCase{"BelowTheBottom", 1.0f, 768.5f, false},
                                           ShownCase{"BottomEdgeScaled", 0.5f, 384.0f, true},
                                           ShownCase{"BelowTheScaledBottom", 0.5f, 400.0f, false},
                                           ShownCase{"TopEdgeIsNotScaled", 0.5f, -64.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreditsTest, TheListHoldsAtMost199LinesOf127Characters) {
    const std::string longLine(300, 'x');
    std::vector<const char*> rows(250, "a line");
    rows[0] = longLine.c_str();
    g_Credits.FillFrom(rows.data(), rows.size());
    // Of 250 rows only 199 are kept. Entry 199 stays empty, and the 300-character row is cut to
    // 127.
    EXPECT_EQ(g_Credits.m_dwLines, 199u);
    EXPECT_STREQ(g_Credits.m_szLines[198], "a line");
    EXPECT_STREQ(g_Credits.m_szLines[199], "");
    EXPECT_EQ(std::strlen(g_Credits.m_szLines[0]), 127u);
}

TEST_F(CreditsTest, HiddenTheRollKeepsItsPlaceUntilTheNextWorld) {
    g_MainGame.m_bGameStarted = true;
    g_MainGame.m_iLevelFrame = 300;
    // With the game started, the "credits" variable makes each Render move the roll.
    g_GameAI.SetVariable("credits", nullptr);
    for (int i = 0; i < 4; ++i)
        g_MainGame.Render();
    // Four frames: 768 − 4 × 12 = 720.
    EXPECT_FLOAT_EQ(g_Credits.m_fOffset, 768.0f - 4 * 24.0f * 0.5f);
    g_GameAI.UnsetVariable("credits", nullptr);
    for (int i = 0; i < 4; ++i)
        g_MainGame.Render();
    // While the variable is unset the offset stays at 720.
    EXPECT_FLOAT_EQ(g_Credits.m_fOffset, 768.0f - 4 * 24.0f * 0.5f);
    g_GameAI.SetVariable("credits", nullptr);
    g_MainGame.Render();
    EXPECT_FLOAT_EQ(g_Credits.m_fOffset, 768.0f - 5 * 24.0f * 0.5f);
    // One more shown frame gives 708. The time, 2.5 s, is five frames of 0.5, so hidden frames add
    // none.
    EXPECT_FLOAT_EQ(g_Credits.m_fTime, 2.5f);
    g_Credits.Init();
    g_MainGame.Render();
    // After Init, Render starts the roll again one frame up from the bottom: 756.
    EXPECT_FLOAT_EQ(g_Credits.m_fOffset, 768.0f - 24.0f * 0.5f);
    g_MainGame.m_iLevelFrame = 0;
}

TEST_F(CreditsTest, TheMenuOpensOnceTheRollPassed220Point2Seconds) {
    g_Credits.Fill();
    // 440 frames of half a second: 220 s.
    for (int i = 0; i < 440; ++i)
        g_Credits.DrawLines();
    EXPECT_FALSE(g_Menu.IsOpen());
    // The 441st frame brings the time to 220.5 s, past 220.2, so the menu opens.
    g_Credits.DrawLines();
    EXPECT_TRUE(g_Menu.IsOpen());
    // The page shown changes on the menu's next update; the one asked for
    // is what the roll chose.
    EXPECT_EQ(g_Menu.m_iRequestedPage, CMenu::PAGE_MAIN);
    EXPECT_FLOAT_EQ(g_Credits.m_fOffset, 768.0f - 441 * 12.0f);
}

TEST_F(CreditsTest, TheInfoPageStartsTheRollAndTheRollOpensNothingOverIt) {
    g_Credits.Fill();
    // Moving the roll far up shows that the info page later restarts it from the bottom.
    g_Credits.m_fOffset = -1000.0f;
    g_Menu.Open(true, CMenu::PAGE_MAIN);
    // The page is built once the menu's decoration has settled.
    for (int i = 0; i < 20 && !g_MenuOverlay.IsStill(); ++i)
        g_Menu.Update();
    g_Menu.Update();
    ASSERT_TRUE(g_MenuOverlay.IsStill());
    g_Menu.OnActivate(6); // ">MMInfo"
    // Choosing the info page clears m_bFilled, so the next Render fills the roll anew.
    EXPECT_FALSE(g_Credits.m_bFilled);
    g_Menu.Update();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_INFO);
    g_Credits.Render();
    // The refilled roll, after one frame, stands at 768 − 12.
    EXPECT_FLOAT_EQ(g_Credits.m_fOffset, 768.0f - 12.0f);
    // Past 220.2 s on the open menu the page stays.
    g_Credits.m_fTime = 300.0f;
    g_Credits.DrawLines();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_INFO);
}

} // namespace
} // namespace credits_test
