// The loading and briefing screen: which briefing a world gets and when, how
// its lines follow the voices and how a text is cut, what ends the screen (a
// release after the load, never a press or a release during it), what the
// end puts back, and the unattended run that waits for nobody.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "game/frame/MainGame.h"
#include "game/story/LoadScreen.h"
#include "sound/MusicDirector.h"
#include "tests/game/StoryFixture.h"
#include "tests/support/ConsoleLines.h"
#include "world/Engine.h"

namespace load_screen_test {

using story_test::StoryFixture;

// An environment switch set for one test and put back after it.
class EnvKept {
  public:
    // The old value is copied into a string so it survives the setenv or unsetenv calls that
    // follow. A null value removes the variable for the test.
    EnvKept(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the kept value, or removes the variable if it was unset before the test.
    ~EnvKept() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    // Copying is deleted: two copies would both restore the variable on destruction.
    EnvKept(const EnvKept&) = delete;
    EnvKept& operator=(const EnvKept&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// 81 characters with no blank. The EightyOneCharactersStayWhole case expects this text on one
// line.
const std::string k81(81, 'a');

class LoadScreenTest : public StoryFixture {
  protected:
    // Writes a wave for each briefing key that a test speaks; L8T08 gets none. It then clears the
    // screen, sets the current world to test.w and releases every key and mouse button.
    void SetUp() override {
        StoryFixture::SetUp();
        for (const char* key :
             {"L1T01", "L1T02", "L1T03", "L3T01", "L8T01", "L8T02", "L8T03", "L8T06", "L8T07"})
            soundtest::WriteFile(root_ / "voices" / "dialogues" / (std::string(key) + ".wav"),
                                 soundtest::Wave16(1, 44100));
        Reset();
        g_Console.BeginLoadingScreen("");
        g_MainGame.m_iLevelFrame = 0;
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", "worlds\\test.w");
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = EMouse::State{};
    }
    // Stops the voice and releases the bar before Reset drops the handles. It also stops the music
    // that Begin starts.
    void TearDown() override {
        g_LoadScreen.PlayVoice(nullptr);
        g_LoadScreen.m_Bar.Release();
        Reset();
        g_MusicDirector.PlayMusic(nullptr, false, true);
        g_MainGame.m_iLevelFrame = 0;
        g_Engine.m_szCurrentWorld[0] = 0;
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = EMouse::State{};
        StoryFixture::TearDown();
    }
    // Each line is >KEY followed by its text. W82 is 40+1+41 = 82 characters, and W3 is
    // 70+1+70+1+20 = 162 characters.
    std::string TextTable() const override {
        return ">L1T01 First*line of the test briefing.\n"
               ">L1T02 Second line.\n"
               ">L1T03 Third line.\n"
               ">L3T01 Level three.\n"
               ">L8T03 Eight three.\n"
               ">L8T06 Eight six.\n"
               ">W81 " +
               k81 +
               "\n"
               ">W82 " +
               std::string(40, 'b') + " " + std::string(41, 'c') +
               "\n"
               ">W82NOBLANK " +
               std::string(82, 'd') +
               "\n"
               ">W3 " +
               std::string(70, 'e') + " " + std::string(70, 'f') + " " + std::string(20, 'g') + "\n";
    }
    // Clears every flag, timer, voice key, line and voice handle of the global screen, so no test
    // inherits another's briefing.
    static void Reset() {
        LoadScreen& s = g_LoadScreen;
        s.m_bActive = s.m_bLoading = s.m_bKeyDown = s.m_bMouseDown = s.m_bBriefingChosen = s.m_bBriefing =
            s.m_bNoWait = false;
        s.m_fTime = 0;
        std::fill(std::begin(s.m_pVoices), std::end(s.m_pVoices), nullptr);
        s.m_iVoice = 0;
        std::memset(s.m_szLine, 0, sizeof s.m_szLine);
        s.m_hVoice = nullptr;
    }
    // The voice playing now ends, as its wave would.
    static void VoiceEnds() { g_SoundMgr.StopSound(g_LoadScreen.m_hVoice); }

    // Restores the level frame and frame time that the tests change.
    support::Restore<int32_t, float> kept_{g_MainGame.m_iLevelFrame, g_Engine.m_fFrameTime};
};

// ---- Text lines ----------------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* key;
    std::string lines[3];
};

class BriefingText : public LoadScreenTest, public ::testing::WithParamInterface<TextCase> {};

// Worked example: W82 is too long for one line and is cut at its only blank (index 40). The blank
// stays at the start of the second line. For W3 the remainder after the first cut is 92
// characters, so it is cut again into a third line. W82NOBLANK has no blank, so it stays whole.
TEST_P(BriefingText, IsCutIntoItsLines) {
    const TextCase& c = GetParam();
    g_LoadScreen.SetText(c.key);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_LoadScreen.m_szLine[i], c.lines[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BriefingText,
    ::testing::Values(
        TextCase{"StarsBecomeBlanks", "L1T01", {"First line of the test briefing.", "", ""}},
        TextCase{"EightyOneCharactersStayWhole", "W81", {k81, "", ""}},
        TextCase{"EightyTwoCutAtTheLastBlank", "W82", {std::string(40, 'b'), " " + std::string(41, 'c'), ""}},
        TextCase{"NoBlankStaysWhole", "W82NOBLANK", {std::string(82, 'd'), "", ""}},
        TextCase{"TheSecondLineCutIntoTheThird",
                 "W3",
                 {std::string(70, 'e'), " " + std::string(70, 'f'), " " + std::string(20, 'g')}},
        TextCase{"AMissingLabelShowsNothing", "NOSUCH", {"", "", ""}},
        TextCase{"NoKeyShowsNothing", "", {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The missing key shows up in a console line printed after the marker line.
TEST_F(LoadScreenTest, AMissingLabelIsNamedInTheLog) {
    g_Console.Print("-- missing label --");
    g_LoadScreen.SetText("NOSUCH");
    EXPECT_TRUE(support::PrintedSomewhereSince("-- missing label --", ">NOSUCH"));
}

// ---- Choosing the briefing -----------------------------------------------------------

struct ChooseCase {
    const char* name;
    const char* world;
    const char* firstKey; // null: no briefing
};

class ChooseBriefing : public LoadScreenTest, public ::testing::WithParamInterface<ChooseCase> {};

// Whatever the world, choosing marks the briefing as chosen and clears the held key and button
// flags. A listed world starts its first voice playing; level_03.w2 shows the whole name must
// match.
TEST_P(ChooseBriefing, MatchesTheLevelListWithoutRegardToCase) {
    const ChooseCase& c = GetParam();
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", c.world);
    g_LoadScreen.m_bKeyDown = g_LoadScreen.m_bMouseDown = true;
    g_LoadScreen.ChooseBriefing();
    EXPECT_TRUE(g_LoadScreen.m_bBriefingChosen);
    EXPECT_FALSE(g_LoadScreen.m_bKeyDown);
    EXPECT_FALSE(g_LoadScreen.m_bMouseDown);
    if (!c.firstKey) {
        EXPECT_EQ(g_LoadScreen.m_pVoices[0], nullptr);
        EXPECT_FALSE(g_LoadScreen.m_bBriefing);
        return;
    }
    ASSERT_NE(g_LoadScreen.m_pVoices[0], nullptr);
    EXPECT_STREQ(g_LoadScreen.m_pVoices[0], c.firstKey);
    EXPECT_TRUE(g_LoadScreen.m_bBriefing);
    ASSERT_NE(g_LoadScreen.m_hVoice, nullptr);
    EXPECT_TRUE(g_SoundMgr.IsSoundPlaying(g_LoadScreen.m_hVoice));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseBriefing,
                         ::testing::Values(ChooseCase{"TestWorld", "worlds\\test.w", "L1T01"},
                                           ChooseCase{"LevelThreeInCapitals", "worlds\\LEVEL_03.W", "L3T01"},
                                           ChooseCase{"LevelEight", "WORLDS\\level_08.w", "L8T01"},
                                           ChooseCase{"AWorldOutsideTheList", "worlds\\arena.w", nullptr},
                                           ChooseCase{"ALevelNameWithMore", "worlds\\level_03.w2", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Level 8 skips from L8T03 to L8T06, and each line holds until its voice is stopped. After L8T07
// the index points at L8T08, which has neither text nor wave here, so the line is empty.
TEST_F(LoadScreenTest, TheLevelEightBriefingGoesFromItsThirdKeyToL8T06) {
    g_LoadScreen.SelectBriefing(8);
    const std::vector<std::string> spoken = {"L8T01", "L8T02", "L8T03", "L8T06", "L8T07"};
    for (size_t i = 0; i < spoken.size(); ++i) {
        ASSERT_TRUE(g_LoadScreen.m_bBriefing);
        EXPECT_EQ(g_LoadScreen.m_pVoices[g_LoadScreen.m_iVoice], spoken[i]);
        ASSERT_NE(g_LoadScreen.m_hVoice, nullptr) << spoken[i];
        EXPECT_NE(std::string(g_LoadScreen.m_hVoice->szName).find(spoken[i]), std::string::npos);
        // A line does not advance while its voice plays.
        g_LoadScreen.NextLine();
        EXPECT_EQ(g_LoadScreen.m_pVoices[g_LoadScreen.m_iVoice], spoken[i]);
        VoiceEnds();
        g_LoadScreen.NextLine();
    }
    EXPECT_STREQ(g_LoadScreen.m_szLine[0], "");
    EXPECT_EQ(g_LoadScreen.m_pVoices[g_LoadScreen.m_iVoice], std::string("L8T08"));
}

// After the third voice ends, the briefing is over, the handle is cleared and no L1T0 sound
// remains.
TEST_F(LoadScreenTest, TheLastLineEndsTheBriefing) {
    g_LoadScreen.SelectBriefing(0);
    EXPECT_STREQ(g_LoadScreen.m_szLine[0], "First line of the test briefing.");
    for (const char* next : {"Second line.", "Third line."}) {
        VoiceEnds();
        g_LoadScreen.NextLine();
        EXPECT_STREQ(g_LoadScreen.m_szLine[0], next);
    }
    VoiceEnds();
    g_LoadScreen.NextLine();
    EXPECT_FALSE(g_LoadScreen.m_bBriefing);
    EXPECT_EQ(g_LoadScreen.m_hVoice, nullptr);
    EXPECT_STREQ(g_LoadScreen.m_szLine[0], "");
    EXPECT_EQ(SoundsNamed("L1T0"), 0);
}

// Without the first wave the briefing does not run, but its first text is still set.
TEST_F(LoadScreenTest, AMissingVoiceShowsTheFirstTextAndNoBriefing) {
    std::filesystem::remove(root_ / "voices" / "dialogues" / "L1T01.wav");
    g_LoadScreen.SelectBriefing(0);
    EXPECT_FALSE(g_LoadScreen.m_bBriefing);
    EXPECT_EQ(g_LoadScreen.m_hVoice, nullptr);
    EXPECT_STREQ(g_LoadScreen.m_szLine[0], "First line of the test briefing.");
}

// Rows -1, 11 and 1000 lie outside the briefing table; none of them sets a voice.
TEST_F(LoadScreenTest, ARowOutsideTheTableDoesNothing) {
    for (int32_t row : {-1, 11, 1000}) {
        g_LoadScreen.SelectBriefing(row);
        EXPECT_EQ(g_LoadScreen.m_pVoices[0], nullptr) << row;
        EXPECT_EQ(g_LoadScreen.m_hVoice, nullptr) << row;
    }
}

struct ChooseTimeCase {
    const char* name;
    float frameTime;
    int updates;
    int steps;
    bool chosen;
};

class BriefingChosen : public LoadScreenTest, public ::testing::WithParamInterface<ChooseTimeCase> {};

// Elapsed time is frameTime × updates. With 3 steps, 0.25 × 4 = 1.0 s is not enough but 1.25 s is.
// Two steps never suffice, even after 2 s. Eleven steps choose the briefing at once, while ten do
// not.
TEST_P(BriefingChosen, AfterASecondAndThreeStepsOrElevenSteps) {
    const ChooseTimeCase& c = GetParam();
    g_Console.BeginLoadingScreen("");
    g_Console.AddLoadingProgress(c.steps);
    g_LoadScreen.m_bActive = g_LoadScreen.m_bLoading = true;
    g_Engine.m_fFrameTime = c.frameTime;
    for (int i = 0; i < c.updates; ++i)
        g_LoadScreen.Update();
    EXPECT_EQ(g_LoadScreen.m_bBriefingChosen, c.chosen);
    EXPECT_EQ(g_LoadScreen.m_bBriefing, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, BriefingChosen,
                         ::testing::Values(ChooseTimeCase{"OneSecondIsNotEnough", 0.25f, 4, 3, false},
                                           ChooseTimeCase{"PastOneSecondWithThreeSteps", 0.25f, 5, 3, true},
                                           ChooseTimeCase{"PastOneSecondWithTwoSteps", 0.25f, 8, 2, false},
                                           ChooseTimeCase{"TenStepsAtOnceWait", 0.01f, 1, 10, false},
                                           ChooseTimeCase{"ElevenStepsAtOnce", 0.01f, 1, 11, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What ends the screen ------------------------------------------------------------

// One update's state: whether the world still loads, a key and the left
// button held.
struct Input {
    bool loading, key, button;
};

struct EndCase {
    const char* name;
    std::vector<Input> updates;
    int endsOn; // the update that ends the screen, -1 for none
};

class ScreenEnd : public LoadScreenTest, public ::testing::WithParamInterface<EndCase> {};

// Unattended mode is removed so only input can end the screen. LoadTextures is called on the first
// update marked not loading, which ends the load. Key-state slot 57 and the left button follow
// each Input, and endedOn records the first update after which the screen is inactive.
TEST_P(ScreenEnd, OnAReleaseAfterTheLoadOnly) {
    const EndCase& c = GetParam();
    EnvKept unattended("ZT_UNATTENDED", nullptr);
    g_LoadScreen.Begin("worlds\\arena.w");
    int endedOn = -1;
    for (size_t i = 0; i < c.updates.size() && endedOn < 0; ++i) {
        const Input& in = c.updates[i];
        if (!in.loading && g_LoadScreen.m_bLoading) g_LoadScreen.LoadTextures();
        g_CommandMgr.m_KeyStates[57] = in.key ? 0x80 : 0;
        g_Mouse.m_State.buttons[0] = in.button ? 1 : 0;
        g_LoadScreen.Update();
        if (!g_LoadScreen.IsActive()) endedOn = int(i);
    }
    EXPECT_EQ(endedOn, c.endsOn);
}

// L means loading; K means a key held; B means the button held; R means loaded with nothing held.
// In {L, LK, L, R, R}, the press and release both fall inside the load, so nothing ends. In {LK,
// LK, K, K, R}, the key held through the load ends the screen on its release at update 4.
constexpr Input L{true, false, false}, LK{true, true, false}, LB{true, false, true}, R{false, false, false},
    K{false, true, false}, B{false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenEnd,
    ::testing::Values(EndCase{"NothingPressed", {L, L, R, R, R}, -1},
                      EndCase{"AKeyHeldThroughTheLoadEndsOnItsRelease", {LK, LK, K, K, R}, 4},
                      EndCase{"APressAndReleaseDuringTheLoadAreIgnored", {L, LK, L, R, R}, -1},
                      EndCase{"APressAfterTheLoadEndsOnItsRelease", {L, R, K, K, R}, 4},
                      EndCase{"AButtonHeldThroughTheLoad", {LB, B, B, R}, 3},
                      EndCase{"AButtonClickAfterTheLoad", {L, R, B, R}, 3},
                      EndCase{"AButtonDuringTheLoadIsIgnored", {LB, L, R}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Begin starts LoadScreen::MUSIC, and a briefing voice plays. End must clear the music, the
// loading picture, the mouse's weighted motion, the key flag, the voice and its sound, the line
// and the bar.
TEST_F(LoadScreenTest, TheEndPutsEverythingBack) {
    std::filesystem::create_directories(root_ / "music");
    std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "music" / "dark1_loop.ogg",
                               root_ / "music" / "action-Loop.ogg");
    g_Console.BeginLoadingScreen("");
    g_LoadScreen.Begin("worlds\\test.w");
    EXPECT_TRUE(g_LoadScreen.IsActive());
    EXPECT_STREQ(g_MusicDirector.m_szCurrentFile, LoadScreen::MUSIC);
    g_LoadScreen.LoadTextures();
    g_LoadScreen.SelectBriefing(0);
    ASSERT_NE(g_LoadScreen.m_hVoice, nullptr);
    g_Mouse.m_State.weightedX = 3;
    g_Mouse.m_State.weightedY = -2;
    g_LoadScreen.m_bKeyDown = true;
    g_LoadScreen.End();
    EXPECT_FALSE(g_LoadScreen.IsActive());
    EXPECT_FALSE(g_LoadScreen.m_bBriefingChosen);
    EXPECT_STREQ(g_MusicDirector.m_szCurrentFile, "");
    EXPECT_FALSE(g_Console.HasLoadingPicture());
    EXPECT_EQ(g_Mouse.m_State.weightedX, 0);
    EXPECT_EQ(g_Mouse.m_State.weightedY, 0);
    EXPECT_FALSE(g_LoadScreen.m_bKeyDown);
    EXPECT_EQ(g_LoadScreen.m_hVoice, nullptr);
    EXPECT_EQ(SoundsNamed("L1T01"), 0);
    EXPECT_STREQ(g_LoadScreen.m_szLine[0], "");
    EXPECT_FALSE(g_LoadScreen.m_Bar.IsCreated());
}

// WorldClosed stops the voice before DeleteAllSounds runs. A new Begin followed by an Update then
// stays active.
TEST_F(LoadScreenTest, AClosingWorldEndsItsScreenBeforeItsSoundsGo) {
    g_LoadScreen.Begin("worlds\\test.w");
    g_LoadScreen.SelectBriefing(0);
    ASSERT_NE(g_LoadScreen.m_hVoice, nullptr);
    g_LoadScreen.WorldClosed();
    EXPECT_FALSE(g_LoadScreen.IsActive());
    EXPECT_EQ(g_LoadScreen.m_hVoice, nullptr);
    g_SoundMgr.DeleteAllSounds();
    // The next world's first loading frame finds nothing of the last.
    g_LoadScreen.Begin("worlds\\test.w");
    g_LoadScreen.Update();
    EXPECT_TRUE(g_LoadScreen.IsActive());
}

// Beginning with an empty world name ends a screen that is already active and leaves nothing
// loading.
TEST_F(LoadScreenTest, AStartThatLoadsNoWorldShowsNoScreen) {
    g_LoadScreen.Begin("worlds\\test.w");
    ASSERT_TRUE(g_LoadScreen.IsActive());
    g_LoadScreen.Begin("");
    EXPECT_FALSE(g_LoadScreen.IsActive());
    EXPECT_FALSE(g_LoadScreen.m_bLoading);
}

// ---- Unattended runs -----------------------------------------------------------------

struct UnattendedCase {
    const char* name;
    const char* unattended;
    const char* wait;
    int32_t levelFrame;
    bool ends;
};

class Unattended : public LoadScreenTest, public ::testing::WithParamInterface<UnattendedCase> {};

// The screen ends on its own only when ZT_UNATTENDED is 1, the load is done and the level frame
// has reached 200 (199 does not). ZT_LOADING_WAIT must also be unset or 0. When it ends this way
// it prints a line starting with UNATTENDED_LINE.
TEST_P(Unattended, EndsOnceTheLevelWaitsUnlessTheWaitIsKept) {
    const UnattendedCase& c = GetParam();
    EnvKept unattended("ZT_UNATTENDED", c.unattended);
    EnvKept wait("ZT_LOADING_WAIT", c.wait);
    g_Console.Print("-- unattended --");
    g_LoadScreen.Begin("worlds\\arena.w");
    g_MainGame.m_iLevelFrame = c.levelFrame;
    g_LoadScreen.Update(); // still loading: nothing ends
    EXPECT_TRUE(g_LoadScreen.IsActive());
    g_LoadScreen.LoadTextures();
    g_LoadScreen.Update();
    EXPECT_EQ(!g_LoadScreen.IsActive(), c.ends);
    EXPECT_EQ(support::PrintedStartSince("-- unattended --", LoadScreen::UNATTENDED_LINE), c.ends);
}

INSTANTIATE_TEST_SUITE_P(Cases, Unattended,
                         ::testing::Values(UnattendedCase{"WaitingLevel", "1", nullptr, 200, true},
                                           UnattendedCase{"LevelNotWaitingYet", "1", nullptr, 199, false},
                                           UnattendedCase{"WaitKept", "1", "1", 200, false},
                                           UnattendedCase{"WaitSwitchZero", "1", "0", 200, true},
                                           UnattendedCase{"AttendedRun", nullptr, nullptr, 200, false},
                                           UnattendedCase{"UnattendedZero", "0", nullptr, 200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace load_screen_test
