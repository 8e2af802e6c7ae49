// The HUD frame without a device: message lines and their layout, the
// timers of Update, the bubbles' text, the order and gates of Render, the
// low-health pulse, the hooks that read the panel's flags, and the HUD block
// of saves at its offsets with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/GameFrame.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/ui/Panel.h"
#include "render/PostProcess.h"
#include "sound/SoundWorld.h"
#include "tests/support/PanelShown.h"
#include "tests/support/Restore.h"
#include "world/ActionHooks.h"
#include "world/Engine.h"

namespace panel_test {
namespace {

// Tests the global panel g_Panel with no graphics device: message and bubble text, subtitle
// layout, Update's timers, what Render draws and in what order, the low-health pulse, the
// installed hooks that read panel state, and the save block. PanelTest resets the panel and the
// globals it reads before each test. It also routes the panel's render trace callback into trace_
// through this pointer, so a test can compare the element names one Render call reports. Each
// parameterised suite runs every case through a single test body. The save tests check raw bytes
// at fixed offsets, then read them back.
std::vector<std::string>* g_Trace = nullptr;

// Frames of the engine's frame time for the given seconds.
void RunFor(float seconds) {
    // Calls Update once per frame until the summed frame time reaches the given seconds. With the
    // fixture's 0.25 s frames, 12.0 runs 48 updates and 12.25 runs 49, and zero seconds runs none.
    // These are binary fractions, so the sum is exact and the counts don't drift.
    for (float t = 0; t < seconds; t += g_Engine.m_fFrameTime)
        g_Panel.Update();
}

class PanelTest : public ::testing::Test {
  protected:
    // The Restore members were built when the fixture was constructed, so they already hold each
    // global's value from before this method changes it.
    void SetUp() override {
        g_Panel.Init();
        g_Panel.ResetStandUpHint();
        g_Panel.m_bUsableObject = false;
        g_Panel.m_iUseHint = 0;
        // The callback pushes only while g_Trace is set, so element names are recorded for this
        // test's trace_ alone.
        g_Panel.m_pfnRenderTrace = [](const char* element) {
            if (g_Trace) g_Trace->push_back(element);
        };
        g_Trace = &trace_;
        // Starts from normal play: no letterbox, no fly mode, player alive and at full health,
        // weapons on.
        WideScreen = mucha = God = false;
        PlayerDead = MissionFailed = 0;
        WeaponsEnabled = 1;
        PlayerHealth = PlayerMaxHealth = 100.0f;
        g_f2DScaleX = g_f2DScaleY = 1.0f;
        screenwidth = 1024;
        screenheight = 768;
        g_Engine.m_bScriptedCamera = 0;
        g_Engine.m_bWorldShown = 1;
        // A quarter-second frame makes RunFor's frame counts whole numbers for every case below.
        g_Engine.m_fFrameTime = 0.25f;
        g_Engine.m_fWorldTime = 0.0f;
        // Render draws nothing before level frame 200, as the BeforeFrame200 cases show, so 300
        // puts normal play past that gate.
        g_MainGame.m_iLevelFrame = 300;
        g_SaveMgr.m_bLoadRequest = 0;
        // As the game starts: nothing in hand. A world closed by an earlier
        // test hands out the start kit, which would draw the full crosshair.
        g_WeaponMgr.m_pCurrentWeapon = nullptr;
        g_WeaponMgr.m_bAiming = 0;
    }
    // g_Trace points at this fixture's own trace_, so it and the callback are cleared first; no
    // later call can then push into a vector that is about to be destroyed.
    void TearDown() override {
        g_Trace = nullptr;
        g_Panel.m_pfnRenderTrace = nullptr;
        // Destroy followed by Init leaves the global panel in its start state for the next test.
        g_Panel.Destroy();
        g_Panel.Init();
        // What the panel's Init leaves as it is: a later test would draw a
        // use prompt or a stand-up hint it never asked for.
        g_Panel.ResetStandUpHint();
        g_Panel.m_bUsableObject = false;
        g_Panel.m_iUseHint = 0;
        // Tests set script variables such as "HintOWstaniu", "sniper_view" and "lornetka".
        // Clearing them stops them from turning on hints or scopes in later tests.
        g_GameAI.ResetVariables();
    }
    // Takes every option global that SetUp overwrites.
    support::Restore<bool, bool, bool, uint8_t, uint8_t, uint8_t, float, float> options_{
        WideScreen, mucha, God, PlayerDead, MissionFailed, WeaponsEnabled, PlayerHealth, PlayerMaxHealth};
    // Takes the scale, screen, engine, level-frame and load-request globals that SetUp overwrites.
    support::Restore<float, float, uint32_t, uint32_t, uint8_t, uint8_t, float, float, int32_t, uint8_t>
        engine_{g_f2DScaleX,
                g_f2DScaleY,
                screenwidth,
                screenheight,
                g_Engine.m_bScriptedCamera,
                g_Engine.m_bWorldShown,
                g_Engine.m_fFrameTime,
                g_Engine.m_fWorldTime,
                g_MainGame.m_iLevelFrame,
                g_SaveMgr.m_bLoadRequest};
    // Takes the weapon state that SetUp clears.
    support::Restore<ItemSlot*, uint8_t> weapon_{g_WeaponMgr.m_pCurrentWeapon, g_WeaponMgr.m_bAiming};
    // Element names in the order Render reported them through the trace callback.
    std::vector<std::string> trace_;
};

// ---- Message lines ------------------------------------------------------------------------------

std::string Text(size_t length, size_t blankAt = std::string::npos) {
    // Builds a run of 'x' characters. For example, Text(82, 50) has a single blank at index 50.
    std::string s(length, 'x');
    // The default npos is never below length, so no blank is placed.
    if (blankAt < length) s[blankAt] = ' ';
    return s;
}

// One AddMessage input and the subtitle lines it should produce. Lines past the listed ones must
// be empty.
struct MessageCase {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
};

class MessageLines : public PanelTest, public ::testing::WithParamInterface<MessageCase> {};

// Checks every subtitle slot, not only the expected ones, so stale text left in a later slot also
// fails.
TEST_P(MessageLines, SplitAtTheLastBlankWithinTheFirst82) {
    const MessageCase& c = GetParam();
    g_Panel.AddMessage(c.text.c_str());
    for (uint32_t i = 0; i < CPanel::NUM_SUBTITLE_LINES; ++i)
        EXPECT_EQ(g_Panel.m_szSubtitle[i], i < c.lines.size() ? c.lines[i] : "") << i;
}

// Of82 splits at index 50: the first line gets 50 chars, and the second keeps the blank plus 31
// chars (82 - 51). NoBlank keeps all 100 chars because its blank at 90 is past 82. In ThreeLines
// the 123-char remainder splits again at its blank at index 51, leaving a 72-char third line.
// CutAtTheLine shows a line holds at most 255 chars.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageLines,
    ::testing::Values(MessageCase{"Exactly81", Text(81, 50), {Text(81, 50)}},
                      MessageCase{"Of82SplitAtTheBlank", Text(82, 50), {Text(50), " " + Text(31)}},
                      MessageCase{"NoBlankInTheFirst82", Text(100, 90), {Text(100, 90)}},
                      MessageCase{"ThreeLines",
                                  Text(50) + " " + Text(50) + " " + Text(50) + " " + Text(20),
                                  {Text(50), " " + Text(50), " " + Text(50) + " " + Text(20)}},
                      MessageCase{"StarsAreBlanks", "one*two", {"one two"}},
                      MessageCase{"CutAtTheLine", Text(300), {Text(255)}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.label; });

TEST_F(PanelTest, AMessageLeavesTheCallersTextAsItIs) {
    // A writable array, so any replacement of '*' made in place would show in the check that
    // follows.
    char text[] = "the*radio";
    g_Panel.AddMessage(text);
    EXPECT_STREQ(text, "the*radio");
    EXPECT_STREQ(g_Panel.m_szSubtitle[0], "the radio");
}

// Empty and null messages leave the current lines alone. Only SetSubtitle with all three lines
// null clears them.
TEST_F(PanelTest, AnEmptyMessageKeepsTheLinesAndAllNullClearsThem) {
    g_Panel.AddMessage("kept");
    g_Panel.AddMessage("");
    g_Panel.AddMessage(nullptr);
    EXPECT_STREQ(g_Panel.m_szSubtitle[0], "kept");
    g_Panel.SetSubtitle(nullptr, nullptr, nullptr);
    EXPECT_EQ(support::SubtitleShown(), "");
}

// firstY is the expected first baseline. Each later line is expected 10 units lower.
struct LayoutCase {
    const char* label;
    std::function<void()> setup;
    std::vector<const char*> lines; // null: a null line
    float firstY;
};

class SubtitleLayout : public PanelTest, public ::testing::WithParamInterface<LayoutCase> {};

// Only non-null, non-empty lines count. The box spans from round(firstY - 3) down by 10 per line
// plus 6. For Plain at 330, the box runs from 327 to 343. For ThreeLinesLift at 320, it runs from
// 317 to 353.
TEST_P(SubtitleLayout, TheBaseFollowsTheLetterboxesAndThreeLinesLift) {
    const LayoutCase& c = GetParam();
    g_f2DScaleY = 0.5f;
    if (c.setup) c.setup();
    g_Panel.SetSubtitle(c.lines[0], c.lines[1], c.lines[2]);
    EXPECT_FLOAT_EQ(g_Panel.m_fSubtitleY[0], c.firstY);
    uint32_t count = 0;
    for (const char* line : c.lines)
        count += line && *line ? 1 : 0;
    for (uint32_t i = 1; i < count; ++i)
        EXPECT_FLOAT_EQ(g_Panel.m_fSubtitleY[i], c.firstY + 10.0f * float(i)) << i;
    EXPECT_EQ(g_Panel.m_fBoxTop, std::round(c.firstY - 3.0f));
    EXPECT_EQ(g_Panel.m_fBoxBottom, std::round(c.firstY - 3.0f + 10.0f * float(count) + 6.0f));
}

// At a Y scale of 0.5 the base is 330, and three lines lift it by 10. A scripted camera moves it
// to 335 and the hard letterbox to 350. AnEmptyLineIsNotALine counts two lines, so it gets no lift
// and its box ends at 353.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleLayout,
    ::testing::Values(
        LayoutCase{"Plain", nullptr, {"a", nullptr, nullptr}, 330.0f},
        LayoutCase{"TwoLines", nullptr, {"a", "b", nullptr}, 330.0f},
        LayoutCase{"ThreeLinesLift", nullptr, {"a", "b", "c"}, 320.0f},
        LayoutCase{"AnEmptyLineIsNotALine", nullptr, {"a", "", "c"}, 330.0f},
        LayoutCase{"ScriptedCamera", [] { g_Engine.m_bScriptedCamera = 1; }, {"a", nullptr, nullptr}, 335.0f},
        LayoutCase{"HardLetterbox", [] { WideScreen = true; }, {"a", nullptr, nullptr}, 350.0f},
        LayoutCase{"SoftLetterbox", [] { g_Panel.m_bSoftLetterbox = true; }, {"a", "b", "c"}, 340.0f}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.label; });

// ---- Timers -------------------------------------------------------------------------------------

struct LifetimeCase {
    // start runs before the frames and check runs after them. Either may run more frames itself.
    const char* label;
    std::function<void()> start;
    float seconds;
    std::function<void()> check;
};

class Lifetimes : public PanelTest, public ::testing::WithParamInterface<LifetimeCase> {};

// Both lambdas run inside the fixture, so the panel and globals start from SetUp's state.
TEST_P(Lifetimes, UpdateMovesEachTimer) {
    const LifetimeCase& c = GetParam();
    c.start();
    RunFor(c.seconds);
    c.check();
}

// A value-initialised speaker. Tests match bubbles to it only by its address.
const strpostac kSpeaker{};

INSTANTIATE_TEST_SUITE_P(
    Cases, Lifetimes,
    ::testing::Values(
        LifetimeCase{"SubtitlesStayTwelveSeconds", [] { g_Panel.AddMessage("radio"); }, 12.0f,
                     [] { EXPECT_EQ(support::SubtitleShown(), "radio"); }},
        LifetimeCase{"SubtitlesGoAfterTwelveSeconds", [] { g_Panel.AddMessage("radio"); }, 12.25f,
                     [] { EXPECT_EQ(support::SubtitleShown(), ""); }},
        LifetimeCase{"BubblesStayFiveSeconds", [] { g_Panel.SetSpeechBubble(&kSpeaker, "hey"); }, 5.0f,
                     [] { EXPECT_EQ(support::BubbleShown(&kSpeaker), "hey"); }},
        LifetimeCase{"BubblesGoAfterFiveSeconds", [] { g_Panel.SetSpeechBubble(&kSpeaker, "hey"); }, 5.25f,
                     [] { EXPECT_FALSE(support::HasBubble(&kSpeaker)); }},
        LifetimeCase{"TheCutFadeFallsOnePerSecond", [] { g_Panel.StartCutFade(); }, 0.5f,
                     [] { EXPECT_FLOAT_EQ(g_Panel.m_fCutFadeAlpha, 0.5f); }},
        LifetimeCase{"TwoCutFadesWithinTwoSecondsAreOne",
                     [] {
                         // The second start comes after 7 frames, inside two seconds. It is
                         // ignored, and the alpha, falling one per second from 1, is already at 0.
                         g_Panel.StartCutFade();
                         RunFor(1.75f);
                         g_Panel.StartCutFade();
                     },
                     0.0f, [] { EXPECT_EQ(g_Panel.m_fCutFadeAlpha, 0.0f); }},
        LifetimeCase{"ACutFadeTwoSecondsLaterStarts",
                     [] {
                         // After 8 frames, a full two seconds, a new cut fade starts again at 1.
                         g_Panel.StartCutFade();
                         RunFor(2.0f);
                         g_Panel.StartCutFade();
                     },
                     0.0f, [] { EXPECT_EQ(g_Panel.m_fCutFadeAlpha, 1.0f); }},
        LifetimeCase{"TheCutFadeRisesUnderBlackoutToFullBlack",
                     [] {
                         // Under blackout one 0.25 s frame raises the alpha by 0.625, a rate of
                         // 2.5 per second. The five seconds after that stop it at 1.5.
                         g_Panel.m_bBlackout = true;
                         RunFor(0.25f);
                         EXPECT_FLOAT_EQ(g_Panel.m_fCutFadeAlpha, 0.625f);
                     },
                     5.0f, [] { EXPECT_FLOAT_EQ(g_Panel.m_fCutFadeAlpha, 1.5f); }},
        LifetimeCase{"FadeOutStaysBlackUntilFadeIn", [] { g_Panel.FadeOut(2.0f); }, 10.0f,
                     [] {
                         // A fade-out holds the level at 1 until a fade-in starts. A one-second
                         // fade-in is at 0.5 after half a second, reaches 0 after a full second,
                         // and then clears m_bFadingIn.
                         EXPECT_EQ(g_Panel.m_fFadeLevel, 1.0f);
                         g_Panel.FadeIn(1.0f);
                         RunFor(0.5f);
                         EXPECT_FLOAT_EQ(g_Panel.m_fFadeLevel, 0.5f);
                         RunFor(0.5f);
                         EXPECT_EQ(g_Panel.m_fFadeLevel, 0.0f);
                         EXPECT_FALSE(g_Panel.m_bFadingIn);
                     }},
        LifetimeCase{"FadeOutHalfWay", [] { g_Panel.FadeOut(2.0f); }, 1.0f,
                     [] { EXPECT_FLOAT_EQ(g_Panel.m_fFadeLevel, 0.5f); }},
        LifetimeCase{"FadesOfNoSecondsAreIgnored",
                     [] {
                         // Zero, negative and NaN durations each leave both fade flags off and the
                         // level at 0.
                         g_Panel.FadeOut(0.0f);
                         g_Panel.FadeIn(-1.0f);
                         g_Panel.FadeOut(std::numeric_limits<float>::quiet_NaN());
                     },
                     1.0f,
                     [] {
                         EXPECT_FALSE(g_Panel.m_bFadingIn || g_Panel.m_bFadingOut);
                         EXPECT_EQ(g_Panel.m_fFadeLevel, 0.0f);
                     }},
        LifetimeCase{"TheSoftLetterboxSlidesAtEightPerSecond",
                     [] {
                         // With 1/16 s frames, one frame at eight per second moves the fade by
                         // 0.5. Two more frames clamp it at 1, and with the flag off one frame
                         // brings it back to 0.5.
                         g_Engine.m_fFrameTime = 0.0625f;
                         g_Panel.m_bSoftLetterbox = true;
                     },
                     0.0625f,
                     [] {
                         EXPECT_FLOAT_EQ(g_Panel.m_fWideScreenFade, 0.5f);
                         RunFor(0.125f);
                         EXPECT_EQ(g_Panel.m_fWideScreenFade, 1.0f);
                         g_Panel.m_bSoftLetterbox = false;
                         RunFor(0.0625f);
                         EXPECT_FLOAT_EQ(g_Panel.m_fWideScreenFade, 0.5f);
                     }},
        LifetimeCase{"TheStandUpHintCountsOnceItsVariableIsSet",
                     [] {
                         // A second of frames before "HintOWstaniu" is set leaves the hint unseen,
                         // so the timer counts only after that.
                         RunFor(1.0f);
                         EXPECT_FALSE(g_Panel.m_bStandUpHintSeen);
                         g_GameAI.SetVariable("HintOWstaniu", nullptr);
                     },
                     1.0f,
                     [] {
                         EXPECT_TRUE(g_Panel.m_bStandUpHintSeen);
                         EXPECT_FLOAT_EQ(g_Panel.m_fStandUpHintTime, 1.0f);
                     }},
        LifetimeCase{"ShotMarkersLastOneSecond",
                     [] {
                         // Adds one marker more than there are slots. The last slot is still
                         // expected to hold x 63.
                         for (uint32_t i = 0; i <= CPanel::NUM_SHOT_MARKERS; ++i)
                             g_Panel.AddShotMarker({float(i), 0, 0});
                         EXPECT_EQ(g_Panel.m_ShotMarkers[CPanel::NUM_SHOT_MARKERS - 1].vPosition.x, 63.0f);
                         // 0.75 s (3 frames) keeps the first marker. The case's further 0.25 s
                         // makes a full second, and the marker is gone.
                         RunFor(0.75f);
                         EXPECT_TRUE(g_Panel.m_ShotMarkers[0].bUsed);
                     },
                     0.25f, [] { EXPECT_FALSE(g_Panel.m_ShotMarkers[0].bUsed); }}),
    [](const ::testing::TestParamInfo<LifetimeCase>& info) { return info.param.label; });

// ---- Speech bubbles ---------------------------------------------------------------------------

struct BubbleCase {
    // The text given to SetSpeechBubble and the bubble lines it should produce.
    const char* label;
    std::string text;
    std::vector<std::string> lines;
};

class BubbleText : public PanelTest, public ::testing::WithParamInterface<BubbleCase> {};

// Only the first slot is checked, since a single speaker in a freshly reset panel is expected to
// take it. Slots past the line count must be empty.
TEST_P(BubbleText, WrapsAt39WithBlankRunsCollapsed) {
    const BubbleCase& c = GetParam();
    g_Panel.SetSpeechBubble(&kSpeaker, c.text.c_str());
    const CPanel::SpeechBubble& b = g_Panel.m_Bubbles[0];
    ASSERT_EQ(b.pSpeaker, &kSpeaker);
    EXPECT_EQ(b.dwLineCount, c.lines.size());
    for (uint32_t i = 0; i < CPanel::BUBBLE_LINES; ++i)
        EXPECT_EQ(b.szLines[i], i < c.lines.size() ? c.lines[i] : "") << i;
}

// Runs of blanks and stars collapse to one blank, but a tab is kept as it is. A word is moved to
// the next line when the line would reach 39 chars: 30 + 1 + 8 = 39 breaks and leaves the trailing
// blank, while 38 fits. 468 chars would need 12 lines but stop at 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, BubbleText,
    ::testing::Values(BubbleCase{"Short", "stop right there", {"stop right there"}},
                      BubbleCase{"BlankRunsAndStars", "  stop**  right\t there", {" stop right\t there"}},
                      BubbleCase{"AWordThatWouldReach39StartsTheNextLine",
                                 Text(30) + " " + Text(8),
                                 {Text(30) + " ", Text(8)}},
                      BubbleCase{"AWordThatFitsStays", Text(30) + " " + Text(7), {Text(30) + " " + Text(7)}},
                      BubbleCase{"ALongWordIsCutAt39", Text(45), {Text(39), Text(6)}},
                      BubbleCase{"TenLinesAtMost", Text(39 * 12), std::vector<std::string>(10, Text(39))}),
    [](const ::testing::TestParamInfo<BubbleCase>& info) { return info.param.label; });

// NUM_BUBBLES + 1 speakers fill the slots in order, and the extra one is dropped. A repeat speaker
// reuses its own slot. A message with a speaker goes to the bubble, not the subtitle. Clearing
// slots 5 and 6, by null text and by ClearSpeaker, lets the dropped speaker take slot 5, the lower
// freed slot.
TEST_F(PanelTest, ASpeakerKeepsHisSlotAndAnEleventhIsDropped) {
    strpostac speakers[CPanel::NUM_BUBBLES + 1] = {};
    for (strpostac& s : speakers)
        g_Panel.SetSpeechBubble(&s, "line");
    for (uint32_t i = 0; i < CPanel::NUM_BUBBLES; ++i)
        EXPECT_EQ(g_Panel.m_Bubbles[i].pSpeaker, &speakers[i]);
    EXPECT_FALSE(support::HasBubble(&speakers[CPanel::NUM_BUBBLES]));
    g_Panel.SetSpeechBubble(&speakers[3], "again");
    EXPECT_EQ(support::BubbleShown(&speakers[3]), "again");
    g_Panel.AddMessage("by message", &speakers[4]);
    EXPECT_EQ(support::BubbleShown(&speakers[4]), "by message");
    EXPECT_EQ(support::SubtitleShown(), "") << "a speaker's message is no subtitle";
    g_Panel.SetSpeechBubble(&speakers[5], nullptr);
    g_Panel.ClearSpeaker(&speakers[6]);
    EXPECT_FALSE(support::HasBubble(&speakers[5]));
    EXPECT_FALSE(support::HasBubble(&speakers[6]));
    g_Panel.SetSpeechBubble(&speakers[CPanel::NUM_BUBBLES], "now there is room");
    EXPECT_EQ(g_Panel.m_Bubbles[5].pSpeaker, &speakers[CPanel::NUM_BUBBLES]);
}

// ---- Render's order and gates -------------------------------------------------------------------

struct RenderCase {
    // elements is the full expected trace of one Render call, in order. An empty list means Render
    // drew nothing.
    const char* label;
    std::function<void()> setup;
    std::vector<std::string> elements;
};

class RenderOrder : public PanelTest, public ::testing::WithParamInterface<RenderCase> {};

// Compares the whole list, so an extra element, a missing one or a swapped pair all fail.
TEST_P(RenderOrder, DrawsItsElementsInOrderBehindTheirGates) {
    const RenderCase& c = GetParam();
    if (c.setup) c.setup();
    g_Panel.Render();
    EXPECT_EQ(trace_, c.elements);
}

// Text elements that appear together, in this order, whenever the HUD is drawn.
const std::vector<std::string> kHudText = {"game-saved hint", "ammo", "no-damage hint"};
// 2D elements that appear together, in this order, whenever the HUD is drawn. The dead-player case
// keeps them even without a crosshair.
const std::vector<std::string> kHud2D = {"health pulse", "grenade pointer", "minimap", "waypoint marker",
                                         "weapon list"};

// Concatenates the groups in the order given, so the expected order reads as in Render.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// With nothing in hand, play draws the simple crosshair. Fly mode, a hidden world or a level frame
// below 200 draw nothing, even with a pending cut fade or message, though a pending load draws
// only the cut fade. The stand-up hint draws at 9.9 s but not at 10. A hard letterbox or scripted
// camera hides the HUD, yet subtitles still draw. A soft letterbox hides it while its fade is
// partway, whether sliding in or out. A dead player loses only the crosshair and gets the fades
// and game over after the HUD.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOrder,
    ::testing::Values(
        RenderCase{"Play", nullptr, Join({{"simple crosshair"}, kHud2D, kHudText})},
        RenderCase{"FlyModeDrawsNothing",
                   [] {
                       mucha = true;
                       g_Panel.StartCutFade();
                   },
                   {}},
        RenderCase{"WorldNotShownNothing",
                   [] {
                       g_Engine.m_bWorldShown = 0;
                       g_Panel.StartCutFade();
                   },
                   {}},
        RenderCase{"BeforeFrame200Nothing",
                   [] {
                       g_MainGame.m_iLevelFrame = 199;
                       g_Panel.AddMessage("radio");
                   },
                   {}},
        RenderCase{"BeforeFrame200ALoadIsBlack",
                   [] {
                       g_MainGame.m_iLevelFrame = 10;
                       g_SaveMgr.m_bLoadRequest = 1;
                   },
                   {"cut fade"}},
        RenderCase{"Subtitles", [] { g_Panel.AddMessage("radio"); },
                   Join({{"simple crosshair"}, kHud2D, {"subtitle box"}, kHudText, {"subtitles"}})},
        RenderCase{
            "HitAndGodAndPrompts",
            [] {
                g_Panel.ShowHitDirection({1, 2, 3});
                God = true;
                g_Panel.m_bUsableObject = true;
            },
            Join({{"simple crosshair", "hit indicator"}, kHud2D, {"use prompt"}, kHudText, {"god mode"}})},
        RenderCase{"StandUpHintForTenSeconds",
                   [] {
                       g_Panel.m_bStandUpHintSeen = true;
                       g_Panel.m_fStandUpHintTime = 9.9f;
                   },
                   Join({{"simple crosshair"},
                         kHud2D,
                         {"game-saved hint", "stand-up hint", "ammo", "no-damage hint"}})},
        RenderCase{"StandUpHintOver",
                   [] {
                       g_Panel.m_bStandUpHintSeen = true;
                       g_Panel.m_fStandUpHintTime = 10.0f;
                   },
                   Join({{"simple crosshair"}, kHud2D, kHudText})},
        RenderCase{"HardLetterboxHidesTheHud",
                   [] {
                       WideScreen = true;
                       g_Panel.AddMessage("radio");
                   },
                   {"hard letterbox", "subtitles"}},
        RenderCase{"ScriptedCameraIsCinematic", [] { g_Engine.m_bScriptedCamera = 1; }, {"hard letterbox"}},
        RenderCase{"SoftLetterboxSliding",
                   [] {
                       g_Panel.m_bSoftLetterbox = true;
                       g_Panel.m_fWideScreenFade = 0.5f;
                   },
                   {"soft letterbox"}},
        RenderCase{"SoftLetterboxSlidingAway", [] { g_Panel.m_fWideScreenFade = 0.25f; }, {"soft letterbox"}},
        RenderCase{"Dead",
                   [] {
                       PlayerDead = 1;
                       g_Panel.FadeOut(1.0f);
                       g_Panel.StartCutFade();
                   },
                   Join({kHud2D, kHudText, {"script fade", "game over", "cut fade"}})},
        RenderCase{"WeaponsDisabled",
                   [] {
                       MissionFailed = 1;
                       WeaponsEnabled = 0;
                   },
                   Join({{"simple crosshair"}, kHud2D, kHudText, {"game over"}})},
        RenderCase{"SniperAndBinoculars",
                   [] {
                       g_GameAI.SetVariable("sniper_view", nullptr);
                       g_GameAI.SetVariable("lornetka", nullptr);
                   },
                   Join({{"sniper scope", "binoculars", "simple crosshair"}, kHud2D, kHudText})},
        RenderCase{"Captions",
                   [] {
                       g_Panel.m_bIntroTextOn = true;
                       g_Panel.SetTypedCaption("Level one");
                       WideScreen = true;
                   },
                   {"hard letterbox", "intro text", "typed caption"}}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.label; });

// Hold-fade makes Render set WideScreen. The next Update raises the cut fade by the same 0.625 per
// 0.25 s frame as blackout.
TEST_F(PanelTest, TheHoldFadeRaisesTheHardLetterboxAndTheFade) {
    g_Panel.m_bHoldFade = true;
    g_Panel.Render();
    EXPECT_TRUE(WideScreen);
    g_Panel.Update();
    EXPECT_FLOAT_EQ(g_Panel.m_fCutFadeAlpha, 0.625f);
}

// ---- Low-health pulse ----------------------------------------------------------------------------

struct PulseCase {
    // Expected m_fEK after Render at that time for the given health out of 100.
    float health;
    float expected; // at world time pi / 4, where |sin 2t| is 1
};

class HealthPulse : public PanelTest, public ::testing::WithParamInterface<PulseCase> {};

// m_fEK starts at 7, so a Render that never wrote the value would fail. Under WideScreen, Render
// writes 0.
TEST_P(HealthPulse, BelowHalfHealthThePulseFollowsTheRatio) {
    const PulseCase& c = GetParam();
    PlayerHealth = c.health;
    g_Engine.m_fWorldTime = float(M_PI / 4);
    g_PostProcess.m_fEK = 7.0f;
    g_Panel.Render();
    EXPECT_NEAR(g_PostProcess.m_fEK, c.expected, 1e-5f);
    WideScreen = true;
    g_Panel.Render();
    EXPECT_EQ(g_PostProcess.m_fEK, 0.0f) << "no pulse under the letterbox";
}

// The expected values fit sqrt((0.5 - ratio) * |sin 2t|). At health 10 the ratio is 0.1, giving
// sqrt(0.4). At 40 it gives sqrt(0.1). From 50 up the result is 0.
INSTANTIATE_TEST_SUITE_P(Ratios, HealthPulse,
                         ::testing::Values(PulseCase{10.0f, std::sqrt(0.4f)},
                                           PulseCase{40.0f, std::sqrt(0.1f)}, PulseCase{50.0f, 0.0f},
                                           PulseCase{90.0f, 0.0f}));

// At ratio 0 and t = pi/12, sin 2t is 0.5, giving sqrt(0.5 * 0.5). Time 0 gives 0, and a NaN ratio
// also gives 0 rather than NaN.
TEST_F(PanelTest, ThePulseFollowsTheWorldTime) {
    EXPECT_NEAR(CPanel::HealthPulse(0.0f, float(M_PI / 12)), std::sqrt(0.5f * 0.5f), 1e-5f);
    EXPECT_EQ(CPanel::HealthPulse(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(CPanel::HealthPulse(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);
}

// ---- The hooks that read the flags ----------------------------------------------------------------

struct FlagCase {
    // soft and hard are the expected results of the Letterbox and SecondLetterbox hooks after set
    // runs.
    const char* label;
    std::function<void()> set;
    bool soft, hard;
};

class FlagHooks : public PanelTest, public ::testing::WithParamInterface<FlagCase> {};

// The world and actor hooks report the soft and hard flags separately. The sound hook reports
// either one. The mouse frame and HudFade copy the panel's current fade values.
TEST_P(FlagHooks, EachHookReadsItsOwnFlag) {
    const FlagCase& c = GetParam();
    c.set();
    EXPECT_EQ(actionhooks::Installed().hud.Letterbox(), c.soft);
    EXPECT_EQ(actionhooks::Installed().hud.SecondLetterbox(), c.hard);
    EXPECT_EQ(actorhooks::Installed().Letterbox(), c.soft);
    EXPECT_EQ(actorhooks::Installed().SecondLetterbox(), c.hard);
    EXPECT_EQ(soundworld::Installed().Cinematic(), c.soft || c.hard);
    MouseFrame m;
    gameframe::Installed().FillMouseFrame(m);
    EXPECT_EQ(m.fWideScreenFade, g_Panel.m_fWideScreenFade);
    EXPECT_EQ(actorhooks::Installed().HudFade(), g_Panel.m_fCutFadeAlpha);
}

// A soft letterbox counts once its flag is on and one Update has moved the fade. Blackout and a
// cut fade set neither letterbox. A cut fade started through the world hook begins at alpha 1.
INSTANTIATE_TEST_SUITE_P(Flags, FlagHooks,
                         ::testing::Values(FlagCase{"None", [] {}, false, false},
                                           FlagCase{"SoftByTheWorld",
                                                    [] { actionhooks::Installed().hud.SetLetterbox(true); },
                                                    true, false},
                                           FlagCase{"SoftSliding",
                                                    [] {
                                                        g_Panel.m_bSoftLetterbox = true;
                                                        g_Panel.Update();
                                                    },
                                                    true, false},
                                           FlagCase{"Hard", [] { WideScreen = true; }, false, true},
                                           FlagCase{"Blackout",
                                                    [] {
                                                        actionhooks::Installed().hud.SetBlackout(true);
                                                        g_Panel.Update();
                                                    },
                                                    false, false},
                                           FlagCase{"CutFade",
                                                    [] {
                                                        actionhooks::Installed().hud.StartCutFade();
                                                        EXPECT_EQ(g_Panel.m_fCutFadeAlpha, 1.0f);
                                                    },
                                                    false, false}),
                         [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.label; });

// ---- Save block ----------------------------------------------------------------------------------

float F32At(const uint8_t* p) {
    // Copies the four bytes at p in host byte order. memcpy reads odd offsets such as 39 without
    // an aligned float load.
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Byte flags take offsets 0 to 9, with the hard letterbox at 8. Seven floats follow at 4-byte
// steps from 10 to 34. The hint-seen byte is at 38, and the hint time is a float at 39.
TEST_F(PanelTest, TheBlockHoldsEachFieldAtItsOffsetAndReadsBack) {
    g_Panel.m_bSoftLetterbox = true;
    g_Panel.m_bFadingOut = true;
    g_Panel.m_bScope[0] = g_Panel.m_bScope[2] = true;
    WideScreen = true;
    g_Panel.m_fWideScreenFade = 0.25f;
    g_Panel.m_fCutFadeAlpha = 1.5f;
    g_Panel.m_fFadeLevel = 0.75f;
    g_Panel.m_fCutFadeTime = 12.0f;
    g_Panel.m_fFadeInSeconds = 3.0f;
    g_Panel.m_fFadeOutSeconds = 4.0f;
    g_Panel.m_fHitIntensity = 0.5f;
    g_Panel.m_bStandUpHintSeen = true;
    g_Panel.m_fStandUpHintTime = 7.0f;
    uint8_t block[CPanel::BLOCK_SIZE];
    // Filling with 0xEE first means a byte WriteBlock skipped would not match the expected 0 or 1.
    std::memset(block, 0xEE, sizeof block);
    g_Panel.WriteBlock(block);
    // Expected flag bytes in block order, taken from the fields set above.
    const uint8_t flags[10] = {1, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(block[i], flags[i]) << i;
    const std::pair<int, float> floats[] = {{10, 0.25f}, {14, 1.5f}, {18, 0.75f}, {22, 12.0f},
                                            {26, 3.0f},  {30, 4.0f}, {34, 0.5f},  {39, 7.0f}};
    for (const auto& [at, value] : floats)
        EXPECT_EQ(F32At(block + at), value) << at;
    EXPECT_EQ(block[38], 1);

    // After Init, WideScreen is cleared and m_fEK is nonzero, so only ReadBlock can bring back
    // WideScreen and the zero pulse checked below.
    g_Panel.Init();
    WideScreen = false;
    g_PostProcess.m_fEK = 0.5f;
    ASSERT_TRUE(g_Panel.ReadBlock(block));
    uint8_t again[CPanel::BLOCK_SIZE];
    g_Panel.WriteBlock(again);
    // Writing again right after the read must give the same bytes, so every field in the block was
    // read back.
    EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
    EXPECT_TRUE(WideScreen);
    EXPECT_EQ(g_PostProcess.m_fEK, 0.0f) << "a load zeroes the pulse";
}

// offset is a byte offset into the block. Offsets below 10, and 38, are single-byte flags.
struct RefusalCase {
    const char* label;
    int offset;
    float value; // written as a float, or as a byte when the offset is a flag's
};

class BlockRefusals : public PanelTest, public ::testing::WithParamInterface<RefusalCase> {};

// FadeOut(2) makes the written block hold a running fade-out. After Init, the value 9 marks the
// fade-out seconds, so any field taken from a refused block would show.
TEST_P(BlockRefusals, AValueNoGameWritesRefusesTheBlockWhole) {
    const RefusalCase& c = GetParam();
    g_Panel.FadeOut(2.0f);
    uint8_t block[CPanel::BLOCK_SIZE];
    g_Panel.WriteBlock(block);
    if (c.offset < 10 || c.offset == 38)
        block[c.offset] = uint8_t(c.value);
    else
        std::memcpy(block + c.offset, &c.value, 4);
    g_Panel.Init();
    g_Panel.m_fFadeOutSeconds = 9.0f;
    EXPECT_FALSE(g_Panel.ReadBlock(block));
    EXPECT_FALSE(g_Panel.m_bFadingOut) << "nothing taken";
    EXPECT_EQ(g_Panel.m_fFadeOutSeconds, 9.0f);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A flag byte other than 0 or 1 is refused. So is a NaN, infinite or negative float, and so is a
// fraction or intensity past what the earlier case wrote. A running fade-out with 0 seconds is
// also refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockRefusals,
    ::testing::Values(RefusalCase{"FlagOf2", 0, 2}, RefusalCase{"HardLetterboxOf255", 8, 255},
                      RefusalCase{"HintSeenOf7", 38, 7}, RefusalCase{"FractionNaN", 10, kNaN},
                      RefusalCase{"FractionAbove", 10, 1.51f}, RefusalCase{"AlphaNaN", 14, kNaN},
                      RefusalCase{"AlphaNegative", 14, -0.01f}, RefusalCase{"LevelInfinite", 18, kInf},
                      RefusalCase{"IntensityAbove", 34, 2.0f}, RefusalCase{"CutTimeNegative", 22, -1.0f},
                      RefusalCase{"FadeInNaN", 26, kNaN}, RefusalCase{"RunningFadeOfNoSeconds", 30, 0.0f},
                      RefusalCase{"HintTimeNegative", 39, -5.0f}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// Save writes exactly BLOCK_SIZE bytes, and Load reads them back to restore the hit intensity. A
// file holding only its first 20 bytes makes Load return false.
TEST_F(PanelTest, AShortFileIsRefused) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    g_Panel.m_fHitIntensity = 0.5f;
    g_Panel.Save(f);
    EXPECT_EQ(std::ftell(f), long(CPanel::BLOCK_SIZE));
    std::rewind(f);
    g_Panel.Init();
    EXPECT_TRUE(g_Panel.Load(f));
    EXPECT_EQ(g_Panel.m_fHitIntensity, 0.5f);
    std::rewind(f);
    std::FILE* cut = std::tmpfile();
    // The first 20 bytes of the saved block, copied into a second file to make a short one.
    uint8_t half[20] = {};
    ASSERT_EQ(std::fread(half, 1, sizeof half, f), sizeof half);
    std::fwrite(half, 1, sizeof half, cut);
    std::rewind(cut);
    EXPECT_FALSE(g_Panel.Load(cut));
    std::fclose(cut);
    std::fclose(f);
}

} // namespace
} // namespace panel_test
