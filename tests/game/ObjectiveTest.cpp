// The player's task and objective list: announcing a task with its sound
// and sliding panel, the panel and list closing by themselves, the two
// commands latching on their first held frame, wrapping and the 64-line
// limit, the two drawing hooks' boxes, and the save block with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/story/Objective.h"
#include "tests/game/StoryFixture.h"

namespace objective_test {

using story_test::StoryFixture;

// Each test starts from a cleared, freshly initialised Objective with the 2D scale at 0.5 by
// 0.625; the box positions expected in BoxesArePlacedOnTheVirtualScreen are built from exactly
// these two factors.
class ObjectiveTest : public StoryFixture {
  protected:
    void SetUp() override {
        StoryFixture::SetUp();
        g_f2DScaleX = 0.5f;
        g_f2DScaleY = 0.625f;
        o_.Clear();
        o_.Init();
    }
    void TearDown() override {
        o_.Destroy();
        StoryFixture::TearDown();
    }
    // The G24 and G25 entries are the prefixes TaskLine puts before the task text, IH15 and IH17
    // carry a %s for a key name, and WRAP3 is 200 characters with no blank, which wraps to three
    // lines. NOTEXT is absent from the table, so it stands for a key without text.
    std::string TextTable() const override {
        return ">T1 Find the contact\n"
               ">T2 Open the gate\n"
               ">G24 New task:\n"
               ">G25 Task:\n"
               ">IH15 Press %s to use things\n"
               ">IH17 Press %s to see the list\n"
               ">IH20 Keep %s as it is\n"
               ">LINE A short line\n"
               ">CMDE E\n"
               ">CMDTAB Tab\n"
               ">WRAP3 " +
               std::string(200, 'z') + "\n";
    }
    // `n` frames: the update, then both hooks, as the game frame draws.
    void Frames(int n) {
        // Update runs before the hooks in each frame. The panel's slide advances in RenderBox, so
        // frames that skipped the hooks would never open or shut the panel.
        for (int i = 0; i < n; ++i) {
            o_.Update();
            o_.RenderBox();
            o_.RenderText();
        }
    }
    // The number of times the "new_task" sound has played since the fixture started.
    int Announcements() const { return SoundsNamed("new_task"); }

    Objective o_;
    // This holds the two scale globals that SetUp overwrites.
    support::Restore<float, float> scale_{g_f2DScaleX, g_f2DScaleY};
};

// ---- Announcing and the panel ----------------------------------------------------------------------

TEST_F(ObjectiveTest, ATaskIsAnnouncedOnTheNextUpdateWithItsSoundAndTheSlidingPanel) {
    // An empty key and a null key both leave no pending key behind.
    o_.SetNewTask("");
    o_.SetNewTask(nullptr);
    EXPECT_EQ(o_.m_szPendingKey[0], 0);
    // SetNewTask only stores the key. The text, the panel and the sound wait for the next Update.
    o_.SetNewTask("T1");
    EXPECT_FALSE(o_.m_bPanelShown); // not before the update
    o_.Update();
    EXPECT_STREQ(o_.m_szTaskText, "Find the contact");
    EXPECT_TRUE(o_.m_bPanelShown);
    EXPECT_TRUE(o_.m_bNewTask);
    EXPECT_EQ(o_.m_dwSlideState, 0u);
    EXPECT_EQ(Announcements(), 1);

    // The slide at 24 a second: 0.24 after 10 ms, open after 50 ms.
    g_Engine.m_fFrameTime = 0.01f;
    o_.RenderBox();
    EXPECT_NEAR(o_.m_fSlide, 0.24f, 1e-5f);
    EXPECT_EQ(o_.m_dwSlideState, 0u);
    // After five calls the total would be 1.2, but the slide stops at 1.0 and the state turns to 1
    // (open).
    for (int i = 0; i < 4; ++i)
        o_.RenderBox();
    EXPECT_EQ(o_.m_fSlide, 1.0f);
    EXPECT_EQ(o_.m_dwSlideState, 1u);
    char line[600];
    o_.TaskLine(line, sizeof line);
    EXPECT_STREQ(line, "New task: Find the contact");

    // A task set while the panel is open replaces the text silently.
    o_.SetNewTask("T2");
    // While the panel is open (state 1), a new key changes only the text: the state stays 1 and no
    // second sound plays.
    o_.Update();
    EXPECT_STREQ(o_.m_szTaskText, "Open the gate");
    EXPECT_EQ(o_.m_dwSlideState, 1u);
    EXPECT_EQ(Announcements(), 1);

    // After 10 s the mark goes and the panel closes, sliding shut.
    g_Engine.m_fFrameTime = 0.1f;
    Frames(98); // 9.91 s open
    EXPECT_TRUE(o_.m_bPanelShown);
    EXPECT_TRUE(o_.m_bNewTask);
    // The next two frames pass 10 s, which clears the new-task mark and hides the panel together.
    Frames(2);
    EXPECT_FALSE(o_.m_bNewTask);
    EXPECT_FALSE(o_.m_bPanelShown);
    o_.TaskLine(line, sizeof line);
    EXPECT_STREQ(line, "Task: Open the gate");
}

TEST_F(ObjectiveTest, StarClearsTheTaskAndClosesThePanelOnTheNextUpdate) {
    o_.SetNewTask("T1");
    Frames(3);
    ASSERT_EQ(o_.m_dwSlideState, 1u);
    // "*" is the clearing key. On the next Update it empties the text, drops the mark and sets
    // slide state 2 (closing).
    o_.SetNewTask("*");
    o_.Update();
    EXPECT_EQ(o_.m_szTaskText[0], 0);
    EXPECT_FALSE(o_.m_bNewTask);
    EXPECT_EQ(o_.m_dwSlideState, 2u);
    // A single RenderBox in state 2 is enough to hide the panel.
    o_.RenderBox();
    EXPECT_FALSE(o_.m_bPanelShown);
    // With no task the task command opens nothing.
    o_.OnShowTaskKey();
    o_.Update();
    EXPECT_FALSE(o_.m_bPanelShown);
}

// NOTEXT has no entry, so the announcement plays its sound and sets the mark. The panel stays
// hidden because there is no text to show.
TEST_F(ObjectiveTest, AKeyWithoutTextPlaysTheSoundAlone) {
    o_.SetNewTask("NOTEXT");
    o_.Update();
    EXPECT_EQ(Announcements(), 1);
    EXPECT_FALSE(o_.m_bPanelShown);
    EXPECT_TRUE(o_.m_bNewTask);
}

// Each of the three camera states holds the key pending. The first Update after the state clears
// announces it.
TEST_F(ObjectiveTest, NoAnnouncementWhileACinematicHoldsTheCamera) {
    struct Case {
        const char* name;
        bool wide, letterbox;
        uint8_t scripted;
    } cases[] = {
        {"WideScreen", true, false, 0}, {"soft letterbox", false, true, 0}, {"no player", false, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clear between cases drops the previous case's panel and pending key.
        o_.Clear();
        WideScreen = c.wide;
        g_Panel.m_bSoftLetterbox = c.letterbox;
        g_Engine.m_bScriptedCamera = c.scripted;
        o_.SetNewTask("T1");
        o_.Update();
        EXPECT_FALSE(o_.m_bPanelShown);
        EXPECT_STREQ(o_.m_szPendingKey, "T1"); // waits for the camera
        WideScreen = g_Panel.m_bSoftLetterbox = false;
        g_Engine.m_bScriptedCamera = 0;
        o_.Update();
        EXPECT_TRUE(o_.m_bPanelShown);
    }
}

// ---- Commands ----------------------------------------------------------------------------------------

TEST_F(ObjectiveTest, CommandsActOnTheirFirstHeldFrameOnly) {
    o_.SetNewTask("T1");
    Frames(120); // announced, then closed by itself
    ASSERT_FALSE(o_.m_bPanelShown);
    // Adding a line shows the list.
    o_.AddText("LINE");
    o_.OnShowListKey(); // a press during the addition's frame toggles it off
    o_.Update();
    EXPECT_FALSE(o_.m_bListShown);
    // An Update with no press counts as a release, so the next press can act again.
    o_.Update(); // released
    // Both commands are held for five frames. Each acts on the first held frame only, while
    // m_dwTaskKeyFrames counts every held frame.
    for (int held = 0; held < 5; ++held) {
        o_.OnShowTaskKey();
        o_.OnShowListKey();
        Frames(1);
    }
    EXPECT_TRUE(o_.m_bPanelShown); // opened once, not toggled back
    EXPECT_TRUE(o_.m_bListShown);
    EXPECT_EQ(o_.m_dwTaskKeyFrames, 5u);
    // A frame without a press resets the counter to 0. The following press then toggles again: the
    // panel starts closing (state 2) and the list hides.
    Frames(1); // released
    EXPECT_EQ(o_.m_dwTaskKeyFrames, 0u);
    o_.OnShowTaskKey();
    o_.OnShowListKey();
    Frames(1);
    EXPECT_EQ(o_.m_dwSlideState, 2u);
    EXPECT_FALSE(o_.m_bListShown);
}

// ---- Lines -------------------------------------------------------------------------------------------

TEST_F(ObjectiveTest, WrappingCutsAtTheLastBlankWithinSixtyTwo) {
    // The blanks fall at every index that is 4 mod 5. Within the first 62 characters the last
    // blank is at 59, so line one is characters 0 to 58. Line two begins with that blank and stops
    // before the blank at 119.
    const std::string words = [] {
        std::string s;
        while (s.size() < 200)
            s += "word ";
        return s.substr(0, 200);
    }();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"62 is one line", std::string(62, 'a'), {std::string(62, 'a')}},
        {"blank at 41 of 63",
         std::string(40, 'x') + " " + std::string(22, 'y'),
         {std::string(40, 'x'), " " + std::string(22, 'y')}},
        {"blank at the 62nd",
         std::string(61, 'x') + " " + std::string(5, 'y'),
         {std::string(61, 'x'), " " + std::string(5, 'y')}},
        {"no blank: cut at 62", std::string(70, 'z'), {std::string(62, 'z'), " " + std::string(8, 'z')}},
        // Blanks every fifth character: the first line ends before the
        // blank at index 59, each next one starts with a blank, the third
        // ends within 60.
        {"200 of words",
         words,
         {words.substr(0, 59), " " + words.substr(60, 59), " " + words.substr(120, 54)}},
        {"200 without a blank",
         std::string(200, 'z'),
         {std::string(62, 'z'), " " + std::string(61, 'z'), " " + std::string(59, 'z')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrap fills all three rows and leaves the unused ones empty, which is why every row is
        // compared, with "" for the rows past a case's lines.
        char lines[3][Objective::LINE_LEN];
        Objective::Wrap(c.text.c_str(), lines);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lines[i], i < c.lines.size() ? c.lines[i] : "") << i;
    }
}

TEST_F(ObjectiveTest, HintsNameTheKeyOfTheirCommand) {
    // Command 18 is bound to E and command 70 to Tab. IH15 takes command 18's key and IH17 takes
    // command 70's; the lower-case "ih17" finds the same entry.
    g_CommandMgr.SetBinding(18, 0, g_CommandMgr.FindKeyCode("E"));
    g_CommandMgr.SetBinding(70, 0, g_CommandMgr.FindKeyCode("Tab"));
    char text[256];
    Objective::MakeText("IH15", text, sizeof text);
    EXPECT_STREQ(text, "Press E to use things");
    Objective::MakeText("ih17", text, sizeof text);
    EXPECT_STREQ(text, "Press Tab to see the list");
    Objective::MakeText("IH20", text, sizeof text); // no command of its own: the text as it is
    EXPECT_STREQ(text, "Keep %s as it is");
    // A key that is not in the table gives an empty string.
    Objective::MakeText("NOTEXT", text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(ObjectiveTest, SixtyFourLinesAreKeptAndTheListShowsTenSecondsAfterEachAddition) {
    // NOTEXT stores no line, and the list it opened is hidden by the next Update.
    o_.AddText("NOTEXT"); // no line, and the list goes again at once
    EXPECT_EQ(o_.m_dwLineCount, 0u);
    o_.Update();
    EXPECT_FALSE(o_.m_bListShown);

    for (int i = 0; i < 62; ++i)
        o_.AddText("LINE");
    // 62 single lines plus WRAP3's three rows would make 65. Only the first two rows fit, which
    // ends at exactly 64.
    o_.AddText("WRAP3"); // three lines, only two fit
    EXPECT_EQ(o_.m_dwLineCount, 64u);
    EXPECT_EQ(o_.m_dwLinesShown, 64u);
    EXPECT_EQ(o_.m_Lines[63], " " + std::string(61, 'z'));
    // Marking the last stored line shows that the refused 65th line changes nothing that is
    // already stored.
    o_.m_Lines[63][0] = '!';
    o_.AddText("LINE"); // the 65th is refused
    EXPECT_EQ(o_.m_dwLineCount, 64u);
    EXPECT_EQ(o_.m_Lines[63][0], '!');

    EXPECT_TRUE(o_.m_bListShown);
    Frames(99);
    EXPECT_TRUE(o_.m_bListShown);
    Frames(2);
    EXPECT_FALSE(o_.m_bListShown);
}

// ---- Drawing hooks -----------------------------------------------------------------------------------

TEST_F(ObjectiveTest, BoxesArePlacedOnTheVirtualScreen) {
    const float sx = 0.5f, sy = 0.625f;
    o_.SetNewTask("T1");
    o_.AddText("LINE");
    // With 0.02 s per frame the slide moves 24 × 0.02 = 0.48 in one frame.
    g_Engine.m_fFrameTime = 0.02f;
    Frames(1); // slide 0.48
    // Panel box with sx 0.5 and sy 0.625: left 16, top 168 × 0.625 = 105, right 16 + 145 × 0.48 =
    // 85.6, bottom 312 × 0.625 = 195.
    EXPECT_FLOAT_EQ(o_.m_PanelBox[0], 32 * sx);
    EXPECT_FLOAT_EQ(o_.m_PanelBox[1], 180 * sy - 12 * sy);
    EXPECT_FLOAT_EQ(o_.m_PanelBox[2], 32 * sx + 290 * sx * 0.48f);
    EXPECT_FLOAT_EQ(o_.m_PanelBox[3], 180 * sy + 120 * sy + 12 * sy);
    // No font here: the widest line measures 0, the box is 32 sx wide.
    EXPECT_FLOAT_EQ(o_.m_ListBox[0], 512 * sx - 16 * sx);
    EXPECT_FLOAT_EQ(o_.m_ListBox[1], 570 * sy);
    EXPECT_FLOAT_EQ(o_.m_ListBox[2], 512 * sx + 16 * sx + 4 * sx);
    EXPECT_FLOAT_EQ(o_.m_ListBox[3], 672 * sy);
}

// When the player is dead or the mission has failed, neither hook does anything, the slide
// included. WideScreen and the soft letterbox still slide the panel but skip the list's box. In
// none of these cases is task text drawn, and the list's shown flag is left set.
TEST_F(ObjectiveTest, NothingIsDrawnWhileDeadOrFailedAndNoListInACinematic) {
    struct Case {
        const char* name;
        uint8_t dead, failed;
        bool wide, letterbox;
        bool slides; // the panel's hook still runs
    } cases[] = {
        {"dead", 1, 0, false, false, false},
        {"failed", 0, 1, false, false, false},
        {"WideScreen", 0, 0, true, false, true},
        {"soft letterbox", 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o_.Clear();
        o_.SetNewTask("T1");
        o_.AddText("LINE");
        o_.Update();
        PlayerDead = c.dead;
        MissionFailed = c.failed;
        WideScreen = c.wide;
        g_Panel.m_bSoftLetterbox = c.letterbox;
        // Filling the list box with -1 marks it, so any write by RenderBox would be visible.
        std::fill(std::begin(o_.m_ListBox), std::end(o_.m_ListBox), -1.0f);
        o_.RenderBox();
        o_.RenderText();
        EXPECT_EQ(o_.m_fSlide > 0, c.slides);
        EXPECT_EQ(o_.m_ListBox[1], -1.0f);
        EXPECT_EQ(o_.m_pTaskText, nullptr);
        EXPECT_TRUE(o_.m_bListShown);
        PlayerDead = MissionFailed = 0;
        WideScreen = g_Panel.m_bSoftLetterbox = false;
    }
}

// When the list is shown with no lines, RenderBox clears both the shown flag and the
// after-addition flag.
TEST_F(ObjectiveTest, AListWithoutLinesIsHiddenByTheHooks) {
    o_.AddText("LINE");
    o_.m_dwLineCount = 0;
    o_.RenderBox();
    EXPECT_FALSE(o_.m_bListShown);
    EXPECT_FALSE(o_.m_bListAfterAddition);
}

// ---- Save block --------------------------------------------------------------------------------------

class ObjectiveBlock : public ObjectiveTest {
  protected:
    // The block of a state with a task holding ">" and a tab, a few lines
    // and every field moved off its start.
    std::vector<uint8_t> Block(const char* task = "Go to >L1O2\tand wait") {
        // Every field is moved off its start value, so any field the round trip drops or mixes up
        // shows as a mismatch.
        o_.Clear();
        std::snprintf(o_.m_szTaskText, sizeof o_.m_szTaskText, "%s", task);
        std::strcpy(o_.m_Lines[0], "first");
        std::strcpy(o_.m_Lines[2], "third");
        o_.m_dwLineCount = 3;
        o_.m_dwLinesShown = 2;
        o_.m_fKept = 1.5f;
        o_.m_fDisplayTime = 5.0f;
        o_.m_bNewTask = true;
        o_.m_fTextAge = 2.5f;
        o_.m_bPanelShown = true;
        o_.m_dwTaskKeyFrames = 7;
        o_.m_dwSlideState = 2;
        o_.m_fPanelOpenTime = 3.25f;
        o_.m_fSlide = 0.75f;
        o_.m_dwListKeyFrames = 9;
        o_.m_bListAfterAddition = true;
        o_.m_fSinceAddition = 4.5f;
        o_.m_bListShown = true;
        std::FILE* f = std::tmpfile();
        o_.Save(f);
        // Save leaves the position at the end of what it wrote, so ftell gives the size of the
        // block.
        std::vector<uint8_t> bytes(size_t(std::ftell(f)));
        std::rewind(f);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        return bytes;
    }
    // Writes the bytes (none for an empty block) to a temporary file, rewinds it and returns what
    // Load reports.
    static bool Load(Objective& into, const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::tmpfile();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        const bool ok = into.Load(f);
        std::fclose(f);
        return ok;
    }
    // Overwrites sizeof(T) bytes at `at` with the raw bytes of v. The offsets used here stay
    // inside the block.
    template <class T> static void Put(std::vector<uint8_t>& b, size_t at, T v) {
        std::memcpy(&b[at], &v, sizeof v);
    }
};

TEST_F(ObjectiveBlock, RoundTripKeepsTheTaskTextAsWritten) {
    const std::vector<uint8_t> bytes = Block();
    const size_t line = std::strlen(o_.m_szTaskText) + 1;
    ASSERT_EQ(bytes.size(), line + 64 * 64 + 48);
    EXPECT_EQ(bytes[line - 1], '\n');
    EXPECT_EQ(std::memcmp(&bytes[line + 2 * 64], "third", 6), 0);
    uint32_t state = 0;
    std::memcpy(&state, &bytes[line + 4096 + 26], 4);
    EXPECT_EQ(state, 2u);

    Objective back;
    std::strcpy(back.m_Lines[5], "stale");
    ASSERT_TRUE(Load(back, bytes));
    EXPECT_STREQ(back.m_szTaskText, "Go to >L1O2\tand wait");
    EXPECT_STREQ(back.m_Lines[0], "first");
    EXPECT_STREQ(back.m_Lines[2], "third");
    EXPECT_EQ(back.m_Lines[5][0], 0);
    EXPECT_EQ(back.m_dwLineCount, 3u);
    EXPECT_EQ(back.m_dwLinesShown, 2u);
    EXPECT_EQ(back.m_fKept, 1.5f);
    EXPECT_EQ(back.m_fDisplayTime, 5.0f);
    EXPECT_TRUE(back.m_bNewTask);
    EXPECT_EQ(back.m_fTextAge, 2.5f);
    EXPECT_TRUE(back.m_bPanelShown);
    EXPECT_EQ(back.m_dwTaskKeyFrames, 7u);
    EXPECT_EQ(back.m_dwSlideState, 2u);
    EXPECT_EQ(back.m_fPanelOpenTime, 3.25f);
    EXPECT_EQ(back.m_fSlide, 0.75f);
    EXPECT_EQ(back.m_dwListKeyFrames, 9u);
    EXPECT_TRUE(back.m_bListAfterAddition);
    EXPECT_EQ(back.m_fSinceAddition, 4.5f);
    EXPECT_TRUE(back.m_bListShown);

    // The longest task a game holds comes back too.
    const std::string longest(255, 'k');
    // 255 characters is the longest task kept; a task line of 256 is refused in the next test.
    ASSERT_TRUE(Load(back, Block(longest.c_str())));
    EXPECT_EQ(back.m_szTaskText, longest);
}

TEST_F(ObjectiveBlock, ABlockNoGameCouldWriteIsRefusedWhole) {
    const std::vector<uint8_t> good = Block("Task");
    // "Task\n" takes 5 bytes, so the fields start at 5 + 4096. The offsets in the cases are: 0
    // count, 4 shown, 8 kept, 12 display time, 17 text age, 26 slide state, 30 open time, 34
    // slide, 43 time since addition.
    const size_t at = 5 + 4096;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case is a copy of the good block with one edit applied.
    auto with = [&](auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    std::vector<Case> cases = {
        {"65 lines", with([&](auto& b) { Put<uint32_t>(b, at, 65); })},
        {"shown above the count", with([&](auto& b) { Put<uint32_t>(b, at + 4, 4); })},
        {"slide state 3", with([&](auto& b) { Put<uint32_t>(b, at + 26, 3); })},
        {"kept NaN", with([&](auto& b) { Put(b, at + 8, nan); })},
        {"display time infinite", with([&](auto& b) { Put(b, at + 12, inf); })},
        {"text age NaN", with([&](auto& b) { Put(b, at + 17, nan); })},
        {"open time NaN", with([&](auto& b) { Put(b, at + 30, nan); })},
        {"slide infinite", with([&](auto& b) { Put(b, at + 34, -inf); })},
        {"since addition NaN", with([&](auto& b) { Put(b, at + 43, nan); })},
        {"cut short", with([](auto& b) { b.pop_back(); })},
        {"no lines at all", with([](auto& b) { b.resize(5); })},
        {"a task line of 256",
         [] {
             // A full-size block whose task line holds 256 characters before the '\n'.
             std::vector<uint8_t> b(256, 'k');
             b.push_back('\n');
             b.resize(b.size() + 4096 + 48);
             return b;
         }()},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objective back;
        // Every refused block must leave this task text and line count untouched, so nothing is
        // half-loaded.
        std::strcpy(back.m_szTaskText, "kept");
        back.m_dwLineCount = 1;
        EXPECT_FALSE(Load(back, c.bytes));
        EXPECT_STREQ(back.m_szTaskText, "kept");
        EXPECT_EQ(back.m_dwLineCount, 1u);
    }
    Objective back;
    // The unedited block still loads, which shows that each refusal comes from its own edit.
    EXPECT_TRUE(Load(back, good));
}

} // namespace objective_test
