// The menu without a device: the pages' entries and their handlers, Escape,
// the mouse's hover, press and release, sliders, key capture, text entries,
// and what opening and closing keep and give back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "app/CommandMgr.h"
#include "app/Font.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "app/VideoConfig.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/ui/Menu.h"
#include "game/ui/MenuOverlay.h"
#include "game/ui/Panel.h"
#include "platform/input/Input.h"
#include "platform/window/Window.h"
#include "tests/app/ScratchDir.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/GameReset.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace menu_test {
namespace {

namespace vk = window::vk;

class MenuTest : public ScratchDirTest {
  protected:
    // Each test starts from a scratch folder holding an empty save folder, a 1024 x 768 screen at
    // scale 1, 0.05 s frames, no loaded world, no pending save name, the mouse and every key up,
    // and the default bindings. The save folder has to exist before anything writes keys.cfg or
    // video.cfg into it.
    void SetUp() override {
        ScratchDirTest::SetUp();
        std::filesystem::create_directories(root_ / "save");
        screenwidth = 1024;
        screenheight = 768;
        g_f2DScaleX = g_f2DScaleY = 1.0f;
        g_Engine.m_fFrameTime = 0.05f;
        g_Engine.m_bWorldLoaded = 0;
        g_SaveMgr.m_szPendingName[0] = 0;
        // Zero yaw and pitch put the cursor at the top left, with every button up.
        g_Mouse.m_State = EMouse::State{};
        // Default bindings and an all-zero key state, so a capture test sees only the keys it
        // presses itself.
        g_CommandMgr.SetDefaults();
        std::memset(g_CommandMgr.m_KeyStates, 0, sizeof g_CommandMgr.m_KeyStates);
    }
    // The menu is closed first, while the scratch folder still exists, because closing writes the
    // option files. The engine flags that the new-game and quit handlers set are cleared next, and
    // the scratch folder's own teardown runs last.
    void TearDown() override {
        if (g_Menu.IsOpen()) g_Menu.Close();
        g_Engine.m_bWorldLoaded = 0;
        g_Engine.m_WorldToStart[0] = 0;
        g_Engine.m_bQuit = 0;
        g_Mouse.m_State = EMouse::State{};
        std::memset(g_CommandMgr.m_KeyStates, 0, sizeof g_CommandMgr.m_KeyStates);
        g_CommandMgr.SetDefaults();
        ScratchDirTest::TearDown();
    }

    // Opens the menu and runs it until its decoration comes to rest: the
    // update that brings it to rest builds the first page.
    static void OpenOn(bool startMenu, int32_t page) {
        // The 100-frame cap is 5 s at 0.05 s a frame. The decoration needs about 2 s (69 + 28 + 32
        // steps of 1/64 s), which is some 41 frames here.
        g_Menu.Open(startMenu, page);
        for (int i = 0; i < 100 && !g_MenuOverlay.IsStill(); ++i)
            Frame();
    }
    // One menu update, which advances by g_Engine.m_fFrameTime.
    static void Frame() { g_Menu.Update(); }
    // The cursor on a point of the screen (1024 x 768 here).
    static void PointAt(float x, float y) {
        // Maps x in 0..1024 to yaw in 0..pi and y in 0..768 to pitch in 0..pi. For example, (512,
        // 192) gives yaw pi/2 and pitch pi/4, the third case of TheCursorStaysOnTheScreen.
        g_Mouse.m_State.yaw = double(x) / 1024.0 * std::numbers::pi;
        g_Mouse.m_State.pitch = double(y) / 768.0 * std::numbers::pi;
    }
    // Only the first (left) button.
    static void Button(bool down) { g_Mouse.m_State.buttons[0] = down ? 1 : 0; }
    // Three updates: the cursor is seen over the point, then the press, then the release. An
    // activation that requests a page needs one more Frame before the page is built.
    static void ClickAt(float x, float y) {
        PointAt(x, y);
        Frame();
        Button(true);
        Frame();
        Button(false);
        Frame();
    }
    // Aims 4 units right of and below the entry's corner, inside its hit box. The coordinates are
    // read before the clicks can rebuild the page.
    static void ClickEntry(uint32_t index) {
        const CMenu::Entry& e = g_Menu.m_Entries[index];
        ClickAt(e.x + 4, e.y + 4);
    }
    static std::string Text(uint32_t index) { return g_Menu.m_Entries[index].text; }

    // The screen size, the scale and the engine flags that Open and Close switch.
    support::Restore<uint32_t, uint32_t, float, float, float, uint8_t, uint8_t> savedScreen_{
        screenwidth,
        screenheight,
        g_f2DScaleX,
        g_f2DScaleY,
        g_Engine.m_fFrameTime,
        g_Engine.m_bWorldShown,
        g_Engine.m_bKeyboardCreated};
    // The options that the pages' toggles, sliders and new-game handler write.
    support::Restore<bool, bool, bool, bool, bool, bool, bool, bool, float, float, float, float, float,
                     int32_t>
        savedOptions_{OptionMV01, OptionMV08,       OptionMV05,      DrawPostprocess, DrawShadows,
                      sound,      MusicEnabled,     OptionMCO1,      MusicVolume,     SoundVolume,
                      OptionMCO2, MouseSensitivity, GlobalTimeSpeed, Difficulty};
};

// ---- Pages and their entries -------------------------------------------------------

struct PageCase {
    const char* name;
    int32_t page;
    bool gameRunning;
    const char* pendingSave;
    // Text keys, looked up through g_TextMgr, so the expected labels follow whatever text is
    // loaded.
    std::vector<std::string> texts; // labels of the entries in index order
    // 0 for the title and the other entries this test expects not to be selectable, 1 for the
    // others.
    std::vector<uint32_t> kinds;    // selectable value of each
    std::vector<uint32_t> disabled; // indices greyed out
};

class MenuPages : public MenuTest, public ::testing::WithParamInterface<PageCase> {};

// The world flag and the pending save name are set before OpenOn because the page is built only on
// the update that brings the decoration to rest.
TEST_P(MenuPages, HoldTheirEntriesInOrder) {
    const PageCase& c = GetParam();
    g_Engine.m_bWorldLoaded = c.gameRunning;
    // An empty name means there is no last save, which greys ">MMRLevel".
    std::snprintf(g_SaveMgr.m_szPendingName, sizeof g_SaveMgr.m_szPendingName, "%s", c.pendingSave);
    OpenOn(true, c.page);
    ASSERT_EQ(g_Menu.m_dwNumEntries, c.texts.size());
    for (uint32_t i = 0; i < c.texts.size(); ++i) {
        const CMenu::Entry& e = g_Menu.m_Entries[i];
        EXPECT_EQ(e.index, i);
        // A checkbox's text opens with the blanks its square stands on.
        std::string text = e.text;
        // The 8 leading blanks are checked and then cut, so only the label is compared.
        if (e.checkbox) {
            ASSERT_EQ(text.substr(0, 8), "        ") << i;
            text = text.substr(8);
        }
        EXPECT_EQ(text, g_TextMgr.GetText(c.texts[i].c_str())) << "entry " << i;
        EXPECT_EQ(e.selectable, c.kinds[i]) << "entry " << i;
        // An entry counts as greyed only if its index appears in the case's list.
        const bool greyed = std::find(c.disabled.begin(), c.disabled.end(), i) != c.disabled.end();
        EXPECT_EQ(e.disabled, greyed) << "entry " << i;
    }
}

// The title and the seven entries that every main page starts with.
const std::vector<std::string> kMain = {">MTMain",     ">MMNewGame", ">MMLoad", ">MOAudio",
                                        ">MOGOptions", ">MOKeys",    ">MMInfo", ">MMQuit"};
// Takes `a` by value and returns it with `b` appended.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The save folder is empty in every case here, so ">MMLoad" (index 2) is always greyed. In a
// running game, ">MQBack" and ">MMRLevel" are appended at indices 8 and 9, and index 9 is greyed
// until a pending save name exists.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuPages,
    ::testing::Values(
        // Without saves the load entry is greyed; without a game no way back.
        PageCase{"MainWithoutGame", CMenu::PAGE_MAIN, false, "", kMain, {0, 1, 1, 1, 1, 1, 1, 1}, {2}},
        PageCase{"MainInGameWithoutLastSave",
                 CMenu::PAGE_MAIN,
                 true,
                 "",
                 With(kMain, {">MQBack", ">MMRLevel"}),
                 {0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                 {2, 9}},
        PageCase{"MainInGameWithLastSave",
                 CMenu::PAGE_MAIN,
                 true,
                 "mine",
                 With(kMain, {">MQBack", ">MMRLevel"}),
                 {0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                 {2}},
        PageCase{"NewGame",
                 CMenu::PAGE_NEW_GAME,
                 false,
                 "",
                 {">MS1", ">MS2", ">MS3", ">MS4", ">MS5", ">MMBack"},
                 {0, 1, 1, 1, 1, 1},
                 {}},
        PageCase{"Video",
                 CMenu::PAGE_VIDEO,
                 false,
                 "",
                 {">MOVideo", ">MV13", ">MV01", ">MV06", ">MV02", ">MV16", ">MV07", ">MV08", ">MV03", ">MV05",
                  ">MV14", ">MV17", ">MV18", ">MV09", ">MMBack"},
                 {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},
                 {}},
        PageCase{"Audio",
                 CMenu::PAGE_AUDIO,
                 false,
                 "",
                 {">MOAudio", ">MAO1", ">MAO2", ">MAO3", ">MAO4", ">MAO5", ">MMBack"},
                 {0, 1, 0, 1, 0, 1, 1},
                 {}},
        PageCase{"GameOptions",
                 CMenu::PAGE_OPTIONS,
                 false,
                 "",
                 {">MOGOptions", ">MCO1", ">MCO2", ">MCO3", ">MCO4", ">MMBack"},
                 {0, 1, 0, 0, 0, 1},
                 {}},
        PageCase{"Keys", CMenu::PAGE_KEYS, false, "", {">MMOK", ">MMCancel"}, {1, 1}, {}},
        PageCase{"Info", CMenu::PAGE_INFO, false, "", {">MMBack"}, {1}, {}},
        PageCase{
            "Quit", CMenu::PAGE_QUIT, false, "", {">MMQuitSure", ">MMQuitYes", ">MMQuitNo"}, {0, 1, 1}, {}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Each page's sliders are compared by the address of the float they edit, in order, so a slider
// moved on screen writes that very variable. Every slider is 18 units high.
TEST_F(MenuTest, PagesHaveTheirSlidersOnTheEditedFloats) {
    struct Case {
        int32_t page;
        std::vector<const float*> values;
    };
    const Case cases[] = {{CMenu::PAGE_MAIN, {}},
                          {CMenu::PAGE_VIDEO, {&g_Menu.m_fGammaSlider}},
                          {CMenu::PAGE_AUDIO, {&SoundVolume, &MusicVolume}},
                          {CMenu::PAGE_OPTIONS, {&OptionMCO2, &MouseSensitivity, &g_Menu.m_fGammaSlider}}};
    OpenOn(true, CMenu::PAGE_MAIN);
    for (const Case& c : cases) {
        // RequestPage only asks for the page; the Frame that follows builds it.
        g_Menu.RequestPage(c.page);
        Frame();
        ASSERT_EQ(g_Menu.m_dwNumSliders, c.values.size()) << c.page;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(g_Menu.m_Sliders[i].value, c.values[i]) << c.page;
            EXPECT_FLOAT_EQ(g_Menu.m_Sliders[i].height, 18.0f);
        }
    }
}

// ---- Escape -----------------------------------------------------------------------

struct EscapeCase {
    const char* name;
    bool startMenu;
    int32_t page;
    bool open;      // after Escape
    int32_t target; // the page requested, when still open
};

class MenuEscape : public MenuTest, public ::testing::WithParamInterface<EscapeCase> {};

// On the start menu, Escape on the main page asks for the quit page and on the other pages asks
// for the main page. On the pause menu, Escape closes the menu from any page.
TEST_P(MenuEscape, GoesWhereTheMenuKindSays) {
    const EscapeCase& c = GetParam();
    OpenOn(c.startMenu, c.page);
    g_Menu.OnKeyDown(vk::Escape);
    EXPECT_EQ(g_Menu.IsOpen(), c.open);
    if (c.open) {
        // Escape only requests the page, so one update is needed before m_iPage shows it.
        Frame();
        EXPECT_EQ(g_Menu.m_iPage, c.target);
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuEscape,
                         ::testing::Values(EscapeCase{"StartMainToQuit", true, 0, true, CMenu::PAGE_QUIT},
                                           EscapeCase{"StartQuitToMain", true, 100, true, 0},
                                           EscapeCase{"StartVideoToMain", true, 3, true, 0},
                                           EscapeCase{"StartKeysToMain", true, 6, true, 0},
                                           EscapeCase{"PauseMainCloses", false, 0, false, 0},
                                           EscapeCase{"PauseKeysCloses", false, 6, false, 0},
                                           EscapeCase{"PauseQuitCloses", false, 100, false, 0}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Mouse -----------------------------------------------------------------------

TEST_F(MenuTest, HoverTakesTheFirstMatchAndSoundsOnlyOnAChange) {
    OpenOn(true, CMenu::PAGE_MAIN);
    // Main entry 1 (">MMNewGame").
    const CMenu::Entry& first = g_Menu.m_Entries[1];
    // An appear-group entry's box reaches 16 left and 200 right of its text.
    EXPECT_EQ(g_Menu.HitEntry(first.x - 15, first.y + 2), 1);
    EXPECT_EQ(g_Menu.HitEntry(first.x + 199, first.y - 7), 1);
    EXPECT_EQ(g_Menu.HitEntry(first.x - 17, first.y + 2), -1);
    // Where two boxes hold the cursor the earlier entry wins.
    const uint32_t a = g_Menu.AddEntry(CMenu::BUTTON, "a", 600, 600, 1.0f, false, -1, false, false, false);
    g_Menu.AddEntry(CMenu::BUTTON, "b", 600, 610, 1.0f, false, -1, false, false, false);
    EXPECT_EQ(g_Menu.HitEntry(601, 615), int32_t(a));
    EXPECT_EQ(g_Menu.HitEntry(601, 630), int32_t(a + 1));
    // The title is no button.
    const CMenu::Entry& title = g_Menu.m_Entries[0];
    EXPECT_EQ(g_Menu.HitEntry(title.x + 2, title.y + 2), -1);

    // The count is taken relative to its current value because the frames in OpenOn may already
    // have sounded.
    const uint32_t before = g_Menu.m_dwHoverSounds;
    PointAt(first.x + 4, first.y + 4);
    Frame();
    Frame();
    EXPECT_EQ(g_Menu.m_iHovered, 1);
    EXPECT_EQ(g_Menu.m_dwHoverSounds, before + 1);
    // Leaving every entry resets the hover to -1 without a sound; coming back to the entry sounds
    // again, so each change onto an entry counts once.
    PointAt(900, 700); // off every entry: no sound
    Frame();
    EXPECT_EQ(g_Menu.m_iHovered, -1);
    EXPECT_EQ(g_Menu.m_dwHoverSounds, before + 1);
    PointAt(first.x + 4, first.y + 4);
    Frame();
    EXPECT_EQ(g_Menu.m_dwHoverSounds, before + 2);
}

TEST_F(MenuTest, DisabledEntriesNeitherHoverNorActivate) {
    OpenOn(true, CMenu::PAGE_MAIN);
    // With no saves in the folder, entry 2 (">MMLoad") is greyed.
    ASSERT_TRUE(g_Menu.m_Entries[2].disabled);
    const CMenu::Entry& load = g_Menu.m_Entries[2];
    // Below the new-game row's box: only the load row is under the cursor.
    EXPECT_EQ(g_Menu.HitEntry(load.x + 4, load.y + 20), -1);
    // A direct activation of the disabled index, then one update so that any requested page would
    // have been built; the page stays on the main page.
    g_Menu.OnActivate(2);
    Frame();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_MAIN);
}

TEST_F(MenuTest, ReleaseOverTheEntryActivatesIt) {
    OpenOn(true, CMenu::PAGE_MAIN);
    const CMenu::Entry& quit = g_Menu.m_Entries[7];
    PointAt(quit.x + 4, quit.y + 4);
    Frame();
    Button(true);
    Frame();
    // The press alone marks entry 7 as pressed and colours it; the activation waits for the
    // release.
    EXPECT_EQ(g_Menu.m_iPressed, 7);
    EXPECT_EQ(g_Menu.EntryColour(7), CMenu::COLOUR_PRESSED);
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_MAIN) << "a press alone does nothing";
    Button(false);
    // The release over the entry requests the quit page, and the next update builds it.
    Frame();
    Frame();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_QUIT);
}

TEST_F(MenuTest, AButtonHeldAcrossAPageBuildIsIgnoredUntilReleased) {
    OpenOn(true, CMenu::PAGE_MAIN);
    // Main entry 7 (quit) and quit page entry 2 (no) lie apart; the quit
    // page's "no" is pressed only by a fresh press.
    ClickEntry(7); // the quit page is requested
    // The button goes down before that build, so it is still held when the quit page appears.
    Button(true);
    Frame(); // the page is built with the button held
    ASSERT_EQ(g_Menu.m_iPage, CMenu::PAGE_QUIT);
    const CMenu::Entry& no = g_Menu.m_Entries[2];
    // The cursor moves onto "no" and the held button is let go; since the press came before the
    // build, its release activates nothing.
    PointAt(no.x + 4, no.y + 4);
    Frame();
    Button(false);
    Frame();
    Frame();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_QUIT) << "the held button's release activates nothing";
    // A fresh click on "no" requests the main page, built by the following Frame.
    ClickEntry(2);
    Frame();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_MAIN);
}

TEST_F(MenuTest, PageFadeRisesTwoPerSecondFromEachBuild) {
    g_Engine.m_fFrameTime = 0.1f;
    OpenOn(true, CMenu::PAGE_MAIN);
    EXPECT_NEAR(g_Menu.m_fPageFade, 0.2f, 1e-5f);
    Frame();
    Frame();
    EXPECT_NEAR(g_Menu.m_fPageFade, 0.6f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_FLOAT_EQ(g_Menu.m_fPageFade, 1.0f);
    g_Menu.RequestPage(CMenu::PAGE_AUDIO);
    Frame();
    EXPECT_NEAR(g_Menu.m_fPageFade, 0.2f, 1e-5f);
}

TEST_F(MenuTest, ColoursFollowTheEntryState) {
    OpenOn(true, CMenu::PAGE_MAIN);
    // A text entry is added to the main page to see the edited colour.
    const uint32_t edit =
        g_Menu.AddEntry(CMenu::TEXT_ENTRY, "name", 600, 600, 1.0f, false, -1, false, false, false);
    struct Case {
        uint32_t index;
        int32_t hovered, pressed, edited;
        uint32_t colour;
    };
    // The title keeps the label colour even when marked as hovered or pressed, and the disabled
    // entry stays greyed under the cursor. A text entry takes the edited colour only when it is
    // the edited one.
    const Case cases[] = {
        {0, 0, 0, -1, CMenu::COLOUR_LABEL},
        {2, 2, -1, -1, CMenu::COLOUR_DISABLED},
        {1, -1, -1, -1, CMenu::COLOUR_BUTTON},
        {1, 1, -1, -1, CMenu::COLOUR_HOVERED},
        {1, 1, 1, -1, CMenu::COLOUR_PRESSED},
        {edit, -1, -1, -1, CMenu::COLOUR_BUTTON},
        {edit, int32_t(edit), -1, -1, CMenu::COLOUR_HOVERED},
        {edit, int32_t(edit), int32_t(edit), int32_t(edit), CMenu::COLOUR_EDITED},
    };
    for (const Case& c : cases) {
        g_Menu.m_iHovered = c.hovered;
        g_Menu.m_iPressed = c.pressed;
        g_Menu.m_iEdited = c.edited;
        EXPECT_EQ(g_Menu.EntryColour(c.index), c.colour) << c.index;
    }
    // Clears the edited mark so the Close in TearDown finds no entry being edited.
    g_Menu.m_iEdited = -1;
}

// ---- Sliders ------------------------------------------------------------------------

TEST_F(MenuTest, SliderTakesTheCursorShareOfItsWidthClamped) {
    OpenOn(true, CMenu::PAGE_AUDIO);
    // On the audio page the second slider edits MusicVolume.
    ASSERT_EQ(g_Menu.m_Sliders[1].value, &MusicVolume);
    // A copy of the slider, since its rectangle serves for every case below.
    const CMenu::Slider s = g_Menu.m_Sliders[1];
    struct Case {
        float x;
        float value;
    };
    // The right end and past it are clamped; the cursor outside the
    // rectangle changes nothing.
    const Case cases[] = {
        {s.x, 0.0f}, {s.x + s.width * 0.5f, 0.5f}, {s.x + s.width * 0.25f, 0.25f}, {s.x + s.width, 1.0f}};
    for (const Case& c : cases) {
        PointAt(c.x, s.y + s.height * 0.5f);
        Button(true);
        Frame();
        EXPECT_NEAR(MusicVolume, c.value, 0.01f) << c.x;
    }
    // While the button is held, 20 units above the rectangle leaves the value as it was.
    MusicVolume = 0.3f;
    PointAt(s.x + s.width * 0.5f, s.y - 20);
    Frame();
    EXPECT_FLOAT_EQ(MusicVolume, 0.3f);
    // Lets go, so the held button does not reach TearDown.
    Button(false);
    Frame();
}

TEST_F(MenuTest, GammaSliderHoldsAThirdOfTheGamma) {
    g_Camera.SetGamma(1.5f);
    OpenOn(true, CMenu::PAGE_VIDEO);
    // The slider holds gamma / 3: 1.5 gives 0.5.
    EXPECT_FLOAT_EQ(g_Menu.m_fGammaSlider, 0.5f);
    // Camera gamma is in neither Restore list, so it is put back to 1 here.
    g_Menu.Close();
    g_Camera.SetGamma(1.0f);
}

// ---- Video page ---------------------------------------------------------------------

TEST_F(MenuTest, PostProcessingOffTakesDepthOfFieldWithIt) {
    OpenOn(true, CMenu::PAGE_VIDEO);
    DrawPostprocess = true;
    OptionMV08 = true;
    // Turning ">MV07" off clears DrawPostprocess and OptionMV08 together. ">MV08" then stays off
    // until post-processing is back on.
    g_Menu.OnActivate(6); // ">MV07"
    EXPECT_FALSE(DrawPostprocess);
    EXPECT_FALSE(OptionMV08);
    g_Menu.OnActivate(7); // ">MV08" cannot come on alone
    EXPECT_FALSE(OptionMV08);
    g_Menu.OnActivate(6);
    g_Menu.OnActivate(7);
    EXPECT_TRUE(DrawPostprocess);
    EXPECT_TRUE(OptionMV08);
    EXPECT_TRUE(Exists("save/video.cfg")) << "each toggle writes the option file";
}

TEST_F(MenuTest, VideoChecksWithoutAnOptionChangeNothing) {
    size_t count = 0;
    const CMenu::VideoCheck* checks = CMenu::VideoChecks(&count);
    for (size_t i = 0; i < count; ++i) {
        const std::string label = checks[i].label;
        // Exactly ">MV13" and ">MV16" have a null option pointer.
        EXPECT_EQ(checks[i].option == nullptr, label == ">MV13" || label == ">MV16") << label;
    }
}

// ---- Key capture -----------------------------------------------------------------------

class MenuKeys : public MenuTest {
  protected:
    // Names are given to F, G and the second mouse button so that the capture tests can bind them.
    void SetUp() override {
        MenuTest::SetUp();
        // Names of the keys the tests press (a key without one is never taken).
        for (uint32_t code : {uint32_t(input::dik::F), uint32_t(input::dik::G), KEY_MOUSE_BUTTON0 + 1})
            std::snprintf(g_CommandMgr.m_KeyNames[code], KEY_NAME_LEN, "key%u", code);
        // Every MenuKeys test starts on the keys page at rest.
        OpenOn(true, CMenu::PAGE_KEYS);
    }
    // The middle of a binding cell.
    static void CellPoint(uint32_t row, uint32_t column, float* x, float* y) {
        // Scans the screen in steps of 4 across and 2 down and takes the first point that
        // KeyCellAt maps to the cell, which is its top left within that grid. Adding 8 to each
        // coordinate lands inside the cell. FAIL returns from this helper only, leaving x and y as
        // the caller set them.
        for (float px = 0; px < 1024; px += 4)
            for (float py = 0; py < 768; py += 2) {
                uint32_t r = 0, c = 0;
                if (CMenu::KeyCellAt(px, py, &r, &c) && r == row && c == column) {
                    *x = px + 8;
                    *y = py + 8;
                    return;
                }
            }
        FAIL() << "no cell " << row << "," << column;
    }
    // A click on the cell starts the capture for that row and column.
    static void StartCapture(uint32_t row, uint32_t column) {
        float x = 0, y = 0;
        CellPoint(row, column, &x, &y);
        ClickAt(x, y);
    }
};

TEST_F(MenuKeys, APressOnACellCapturesAndAKeyTakesItsPlaceEverywhere) {
    // The command of row 0 (">K01").
    const uint32_t command = CMenu::KEY_ROWS[0].command; // ">K01"
    // The key is bound elsewhere too: it leaves every binding.
    g_CommandMgr.SetBinding(100, 1, input::dik::F);
    g_CommandMgr.SetBinding(7, 0, input::dik::F);
    StartCapture(0, 1);
    ASSERT_TRUE(g_Menu.m_bCapturing);
    EXPECT_EQ(g_Menu.m_dwCaptureRow, 0u);
    EXPECT_EQ(g_Menu.m_dwCaptureColumn, 1u);
    // An update with no key down leaves the capture waiting.
    Frame();
    EXPECT_TRUE(g_Menu.m_bCapturing) << "nothing down: still waiting";
    // A key without a name is passed over; of two named keys down the
    // lower code is taken.
    g_CommandMgr.m_KeyNames[input::dik::D][0] = 0;
    g_CommandMgr.m_KeyStates[input::dik::D] = 0x80;
    g_CommandMgr.m_KeyStates[input::dik::G] = 0x80;
    g_CommandMgr.m_KeyStates[input::dik::F] = 0x80;
    Frame();
    EXPECT_FALSE(g_Menu.m_bCapturing);
    // F is bound to row 0, column 1, and removed from the other two bindings, which become 0.
    EXPECT_EQ(g_CommandMgr.GetBinding(command, 1), uint32_t(input::dik::F));
    EXPECT_EQ(g_CommandMgr.GetBinding(100, 1), 0u);
    EXPECT_EQ(g_CommandMgr.GetBinding(7, 0), 0u);
}

TEST_F(MenuKeys, APressOffEveryCellDropsTheCapture) {
    StartCapture(3, 0);
    ASSERT_TRUE(g_Menu.m_bCapturing);
    // (20, 20) lies outside every binding cell.
    ClickAt(20, 20);
    EXPECT_FALSE(g_Menu.m_bCapturing);
}

TEST_F(MenuKeys, AMouseButtonTakenAsTheKeyIsHeldUntilReleased) {
    StartCapture(2, 0);
    // Mouse buttons are marked down with 1 at KEY_MOUSE_BUTTON0 plus their number.
    g_CommandMgr.m_KeyStates[KEY_MOUSE_BUTTON0 + 1] = 1; // the right button
    Frame();
    EXPECT_FALSE(g_Menu.m_bCapturing);
    EXPECT_EQ(g_CommandMgr.GetBinding(CMenu::KEY_ROWS[2].command, 0), KEY_MOUSE_BUTTON0 + 1);
    // The menu sets its ignore-held flag, the same one that keeps a button held across a page
    // build from acting on release.
    EXPECT_TRUE(g_Menu.m_bIgnoreHeld);
}

TEST_F(MenuKeys, OkSavesTheBindingsAndCancelReadsThemBack) {
    const uint32_t command = CMenu::KEY_ROWS[4].command;
    g_CommandMgr.SetBinding(command, 0, input::dik::J);
    // OK writes the bindings and requests the main page, built by the next Frame.
    ClickEntry(0); // OK
    Frame();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_MAIN);
    ASSERT_TRUE(Exists("save/keys.cfg"));
    const std::string file = ReadFile("save/keys.cfg");
    uint32_t stored = 0;
    // keys.cfg starts with 4 bytes, then holds 8 bytes per command with column 0 first: for
    // command c, column 0 is at 4 + c x 8.
    std::memcpy(&stored, file.data() + 4 + command * 8, 4);
    EXPECT_EQ(stored, uint32_t(input::dik::J));

    // Back on the keys page, K replaces J in memory only.
    g_Menu.RequestPage(CMenu::PAGE_KEYS);
    Frame();
    g_CommandMgr.SetBinding(command, 0, input::dik::K);
    // Cancel reads the file back at once, so the binding is J again without another update.
    ClickEntry(1); // Cancel
    EXPECT_EQ(g_CommandMgr.GetBinding(command, 0), uint32_t(input::dik::J));
}

TEST_F(MenuKeys, AnUnwritableSaveFolderKeepsTheBindingsInMemory) {
    // A file where the folder should be: no one, root included, writes in it.
    std::filesystem::remove_all(root_ / "save");
    WriteFile("save", "not a folder");
    const uint32_t command = CMenu::KEY_ROWS[4].command;
    g_CommandMgr.SetBinding(command, 0, input::dik::J);
    ClickEntry(0);
    // OK still leads to the main page, the file is left untouched, and the binding set in memory
    // stays.
    Frame();
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_MAIN);
    EXPECT_EQ(ReadFile("save"), "not a folder");
    EXPECT_EQ(g_CommandMgr.GetBinding(command, 0), uint32_t(input::dik::J));
}

// ---- Text entries --------------------------------------------------------------------

struct TypingCase {
    const char* name;
    std::string start;
    std::vector<uint32_t> keys;
    std::string text;
};

class MenuTyping : public MenuTest, public ::testing::WithParamInterface<TypingCase> {};

// A text entry is added to the info page at (300, 300), and a click on it starts the editing at
// the end of its text.
TEST_P(MenuTyping, EditsTheEntryAtItsCursor) {
    const TypingCase& c = GetParam();
    OpenOn(true, CMenu::PAGE_INFO);
    const uint32_t i =
        g_Menu.AddEntry(CMenu::TEXT_ENTRY, c.start.c_str(), 300, 300, 1.0f, false, -1, false, false, false);
    ClickEntry(i);
    ASSERT_EQ(g_Menu.m_iEdited, int32_t(i));
    for (uint32_t key : c.keys)
        g_Menu.OnKeyDown(key);
    // Releases Shift after each case: g_Menu is a global that outlives the case, and the Shift
    // cases press it.
    g_Menu.OnKeyUp(vk::Shift);
    EXPECT_EQ(Text(i), c.text);
}

// Letters are lower case unless exactly one of Shift and Caps applies. Digits, blank, dash, dot
// and backslash type themselves, and other keys type nothing. Left, Right, Backspace and Delete
// act at the cursor, and the text stops at 31 characters. Return or Escape ends the editing, so
// later letters are dropped.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuTyping,
    ::testing::Values(TypingCase{"LettersLowerByDefault", "", {'A', 'B'}, "ab"},
                      TypingCase{"ShiftUpper", "", {vk::Shift, 'A'}, "A"},
                      TypingCase{"CapsUpper", "", {vk::Capital, 'A'}, "A"},
                      TypingCase{"ShiftAndCapsLower", "", {vk::Capital, vk::Shift, 'A'}, "a"},
                      TypingCase{"DigitsBlankDashDotBackslash",
                                 "",
                                 {'1', vk::Space, vk::OemMinus, vk::OemPeriod, vk::Oem5, '9'},
                                 "1 -.\\9"},
                      TypingCase{"OtherKeysTypeNothing", "x", {vk::Tab, vk::Oem1, vk::F1}, "x"},
                      TypingCase{"BackspaceBeforeTheCursor", "abc", {vk::Left, vk::Back}, "ac"},
                      TypingCase{"DeleteAtTheCursor", "abc", {vk::Left, vk::Left, vk::Delete}, "ac"},
                      TypingCase{"BackspaceAtTheStart", "ab", {vk::Left, vk::Left, vk::Back}, "ab"},
                      TypingCase{"InsertInTheMiddle", "ac", {vk::Left, 'B'}, "abc"},
                      TypingCase{"RightStopsAtTheEnd", "a", {vk::Right, vk::Right, 'B'}, "ab"},
                      TypingCase{"GrowsUpTo31", std::string(30, 'a'), {'B', 'C'}, std::string(30, 'a') + "b"},
                      TypingCase{"EnterEndsTheEditing", "a", {vk::Return, 'B'}, "a"},
                      TypingCase{"EscapeEndsTheEditing", "a", {vk::Escape, 'B'}, "a"}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// On a pause menu, the first Escape only ends the editing; the second one closes the menu.
TEST_F(MenuTest, EscapeWhileEditingKeepsTheMenuOnItsPage) {
    OpenOn(false, CMenu::PAGE_INFO);
    const uint32_t i =
        g_Menu.AddEntry(CMenu::TEXT_ENTRY, "x", 300, 300, 1.0f, false, -1, false, false, false);
    ClickEntry(i);
    g_Menu.OnKeyDown(vk::Escape);
    EXPECT_TRUE(g_Menu.IsOpen());
    g_Menu.OnKeyDown(vk::Escape);
    EXPECT_FALSE(g_Menu.IsOpen());
}

// ---- Open, close, new game and quit ---------------------------------------------------

TEST_F(MenuTest, OpenKeepsAndCloseGivesBackTheGameState) {
    // The game state that Open must save and Close must give back: time speed, mouse angles,
    // camera orientation and the two engine flags.
    GlobalTimeSpeed = 0.25f;
    g_Mouse.m_State.yaw = 7.0;
    g_Mouse.m_State.pitch = -0.5;
    orientation o;
    o.forward = {0.0f, 0.0f, -1.0f};
    o.quaternion = {0.0f, 1.0f, 0.0f, 0.0f};
    g_Camera.SetOrientation(o);
    g_Engine.m_bWorldShown = 1;
    g_Engine.m_bKeyboardCreated = 1;
    OpenOn(false, CMenu::PAGE_MAIN);
    EXPECT_TRUE(g_Menu.IsOpen());
    EXPECT_FLOAT_EQ(GlobalTimeSpeed, 1.0f) << "the menu runs at its own pace";
    EXPECT_EQ(g_Engine.m_bWorldShown, 0) << "the world pauses";
    EXPECT_EQ(g_Engine.m_bKeyboardCreated, 0) << "the game keyboard is released";
    // The menu moves the mouse for its cursor and turns nothing.
    PointAt(10, 10);
    Frame();
    // The camera is reset before Close, so a forward of z = -1 afterwards shows that Close put
    // back the saved orientation.
    g_Camera.SetOrientation(orientation{});
    g_Menu.Close();
    EXPECT_FALSE(g_Menu.IsOpen());
    EXPECT_FLOAT_EQ(GlobalTimeSpeed, 0.25f);
    EXPECT_DOUBLE_EQ(g_Mouse.m_State.yaw, 7.0);
    EXPECT_DOUBLE_EQ(g_Mouse.m_State.pitch, -0.5);
    EXPECT_FLOAT_EQ(g_Camera.Orientation().forward.z, -1.0f);
    EXPECT_EQ(g_Engine.m_bWorldShown, 1);
    EXPECT_EQ(g_Engine.m_bKeyboardCreated, 1);
    // Closing writes keys.cfg.
    EXPECT_TRUE(Exists("save/keys.cfg")) << "closing writes the options";
    // The camera is in no Restore list, so it is reset here.
    g_Camera.SetOrientation(orientation{});
}

// Until the decoration rests the menu builds no page and takes no mouse;
// keys arrive all along.
TEST_F(MenuTest, BeforeTheDecorationRestsNoPageNoMouseButKeys) {
    g_Menu.Open(false, CMenu::PAGE_MAIN);
    // Open sets the open fade to 1 at once.
    EXPECT_FLOAT_EQ(g_Menu.m_fOpenFade, 1.0f);
    PointAt(130, 236); // over the main page's first button
    int frames = 0;
    for (; frames < 100 && !g_MenuOverlay.IsStill(); ++frames) {
        // The button alternates each frame, and while the decoration moves no entry is built and
        // none is hovered.
        Button(frames % 2 != 0);
        ASSERT_EQ(g_Menu.m_dwNumEntries, 0u) << "frame " << frames;
        ASSERT_EQ(g_Menu.m_iHovered, -1) << "frame " << frames;
        Frame();
    }
    // More than 30 frames at 0.05 s, about 2 s.
    EXPECT_GT(frames, 30) << "about two seconds at 0.05 s a frame";
    EXPECT_GT(g_Menu.m_dwNumEntries, 0u) << "the update that brings it to rest builds the page";
    g_Menu.OnKeyDown(vk::Escape);
    EXPECT_FALSE(g_Menu.IsOpen());
    // The button is let go before the reopen so it is not held across the next build.
    Button(false);
    g_Menu.Open(false, CMenu::PAGE_MAIN);
    Frame();
    // After one update of the new open the decoration is moving again.
    ASSERT_FALSE(g_MenuOverlay.IsStill()) << "each open starts the decoration again";
    g_Menu.OnKeyDown(vk::Escape);
    EXPECT_FALSE(g_Menu.IsOpen()) << "keys reach the menu while the decoration moves";
}

// An entry's text replaced: its width without the margin, centred again on
// its unaligned x when asked, its greying from the call; a null text or an
// index the page lacks changes nothing.
TEST_F(MenuTest, SetEntryTextReplacesOnlyWhatItNames) {
    OpenOn(true, CMenu::PAGE_MAIN);
    // A centred label at x = 500 with scale 2, and a left-aligned label at x = 300 with scale 1.
    const uint32_t centred = g_Menu.AddEntry(CMenu::LABEL, "a", 500, 10, 2.0f, true, -1, false, false, false);
    const uint32_t left = g_Menu.AddEntry(CMenu::LABEL, "b", 300, 50, 1.0f, false, -1, false, false, false);
    const CMenu::Entry before = g_Menu.m_Entries[left];

    // The new width is the font's width at size 24 times the entry's scale 2, and x is 500 minus
    // half of it, so the centre stays at 500. The greying comes from the call's last argument.
    g_Menu.SetEntryText(centred, "a longer title", true, true);
    const CMenu::Entry& c = g_Menu.m_Entries[centred];
    EXPECT_EQ(Text(centred), "a longer title");
    EXPECT_FLOAT_EQ(c.width, float(g_Font.GetTextWidth("a longer title", 24.0f, 1)) * 2.0f);
    EXPECT_FLOAT_EQ(c.x, 500.0f - c.width * 0.5f);
    EXPECT_TRUE(c.disabled);

    // A label that is not centred keeps the x it had.
    g_Menu.SetEntryText(left, "another", false, false);
    EXPECT_EQ(Text(left), "another");
    EXPECT_FLOAT_EQ(g_Menu.m_Entries[left].x, before.x) << "not centred: x stays";

    // A null text and an index past MAX_ENTRIES change nothing, so the label also keeps the
    // ungreyed state from the previous call.
    g_Menu.SetEntryText(left, nullptr, true, true);
    g_Menu.SetEntryText(CMenu::MAX_ENTRIES + 3, "nobody", true, true);
    EXPECT_EQ(Text(left), "another");
    EXPECT_FALSE(g_Menu.m_Entries[left].disabled);
}

// The check squares' places (units, before the indent of one 38-unit row
// step) and the options they show; ">MV13" and ">MV16" have none.
TEST_F(MenuTest, CheckSquaresStandAtTheirEntriesRows) {
    struct Want {
        int32_t page;
        const bool* option;
        float left, top;
        bool indent;
    };
    // Video squares step 38 units down from 168 (168, 206, ..., 548), and audio squares step 133
    // from 240. The indent flag marks the squares that are moved in by one row step.
    const Want want[] = {
        {CMenu::PAGE_AUDIO, &sound, 150, 240, false},
        {CMenu::PAGE_AUDIO, &MusicEnabled, 150, 373, false},
        {CMenu::PAGE_AUDIO, &OptionMenuByte, 150, 506, false},
        {CMenu::PAGE_OPTIONS, &OptionMCO1, 150, 202, false},
        {CMenu::PAGE_VIDEO, &OptionMV01, 120, 168, false},
        {CMenu::PAGE_VIDEO, &OptionMV06, 120, 206, true},
        {CMenu::PAGE_VIDEO, &DrawAnimatedShadows, 120, 244, true},
        {CMenu::PAGE_VIDEO, &DrawPostprocess, 120, 320, false},
        {CMenu::PAGE_VIDEO, &OptionMV08, 120, 358, true},
        {CMenu::PAGE_VIDEO, &DrawShadows, 120, 396, false},
        {CMenu::PAGE_VIDEO, &OptionMV05, 120, 434, false},
        {CMenu::PAGE_VIDEO, &g_Menu.m_bBestFiltering, 120, 472, false},
        {CMenu::PAGE_VIDEO, &DrawNotImportant, 120, 510, false},
        {CMenu::PAGE_VIDEO, &DrawGrass, 120, 548, false},
    };
    // The main, load and keys pages have no expected squares, so `n` must be 0 for them.
    for (int32_t page : {CMenu::PAGE_MAIN, CMenu::PAGE_LOAD, CMenu::PAGE_AUDIO, CMenu::PAGE_OPTIONS,
                         CMenu::PAGE_VIDEO, CMenu::PAGE_KEYS}) {
        CMenu::CheckSquare got[16];
        // Capacity 16, more than the ten the video page fills.
        const size_t n = CMenu::CheckSquares(page, got, std::size(got));
        size_t k = 0;
        for (const Want& w : want) {
            if (w.page != page) continue;
            ASSERT_LT(k, n) << "page " << page;
            EXPECT_EQ(got[k].option, w.option) << "page " << page << " square " << k;
            EXPECT_FLOAT_EQ(got[k].left, w.left) << "page " << page << " square " << k;
            EXPECT_FLOAT_EQ(got[k].top, w.top) << "page " << page << " square " << k;
            EXPECT_EQ(got[k].indent, w.indent) << "page " << page << " square " << k;
            ++k;
        }
        EXPECT_EQ(n, k) << "page " << page;
    }
}

TEST_F(MenuTest, OpenTwiceKeepsTheFirstState) {
    GlobalTimeSpeed = 0.5f;
    OpenOn(false, CMenu::PAGE_MAIN);
    // A second Open while the menu is open is ignored: the menu stays a pause menu on the main
    // page.
    g_Menu.Open(true, CMenu::PAGE_QUIT);
    Frame();
    EXPECT_FALSE(g_Menu.m_bStartMenu);
    EXPECT_EQ(g_Menu.m_iPage, CMenu::PAGE_MAIN);
    g_Menu.Close();
    // Close gives back the 0.5 saved by the first Open, not the 1.0 that the menu itself runs at.
    EXPECT_FLOAT_EQ(GlobalTimeSpeed, 0.5f);
}

TEST_F(MenuTest, NewGameSetsTheDifficultyAndStartsTheIntro) {
    for (int32_t level = 0; level < 4; ++level) {
        OpenOn(true, CMenu::PAGE_NEW_GAME);
        PlayerDead = 1;
        g_MainGame.m_dwGameFrames = 99;
        // Entries 1 to 4 of the new-game page set difficulty 0 to 3, close the menu, clear
        // PlayerDead and the game frame count, and name the intro world.
        g_Menu.OnActivate(uint32_t(level + 1));
        EXPECT_FALSE(g_Menu.IsOpen());
        EXPECT_EQ(Difficulty, level);
        EXPECT_EQ(PlayerDead, 0);
        EXPECT_EQ(g_MainGame.m_dwGameFrames, 0u);
        EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\intro.w");
        // Cleared so that each level's check sees only its own request.
        g_Engine.m_WorldToStart[0] = 0;
    }
}

TEST_F(MenuTest, QuitYesClosesAndEndsTheEngine) {
    OpenOn(true, CMenu::PAGE_QUIT);
    // Entry 1 of the quit page closes the menu and sets the engine's quit flag.
    g_Menu.OnActivate(1);
    EXPECT_FALSE(g_Menu.IsOpen());
    EXPECT_EQ(g_Engine.m_bQuit, 1);
}

TEST_F(MenuTest, BackToTheGameClosesTheMenu) {
    g_Engine.m_bWorldLoaded = 1;
    OpenOn(false, CMenu::PAGE_MAIN);
    // With a world loaded, entry 8 (">MQBack") closes the menu.
    ClickEntry(8);
    EXPECT_FALSE(g_Menu.IsOpen());
}

TEST_F(MenuTest, TheCursorStaysOnTheScreen) {
    OpenOn(true, CMenu::PAGE_MAIN);
    struct Case {
        double yaw, pitch;
        float x, y;
    };
    // Yaw and pitch are clamped into 0..pi before the mapping. -3 and -1 give (0, 0). 10 and 10
    // give 1016 and 760, which is 8 short of the screen's size. pi/2 and pi/4 give 512 and 192.
    const Case cases[] = {{-3.0, -1.0, 0.0f, 0.0f},
                          {10.0, 10.0, 1016.0f, 760.0f},
                          {std::numbers::pi / 2, std::numbers::pi / 4, 512.0f, 192.0f}};
    for (const Case& c : cases) {
        g_Mouse.m_State.yaw = c.yaw;
        g_Mouse.m_State.pitch = c.pitch;
        Frame();
        EXPECT_FLOAT_EQ(g_Menu.CursorX(), c.x);
        EXPECT_FLOAT_EQ(g_Menu.CursorY(), c.y);
        EXPECT_GE(g_Mouse.m_State.yaw, 0.0) << "the mouse itself is held within 0..pi";
        EXPECT_LE(g_Mouse.m_State.yaw, std::numbers::pi);
    }
}

// ---- The load page's list ------------------------------------------------------------

// A load page over fixture saves "s00".. (s00 the newest, so listed first,
// each titled "Save <n>"), run at a frame time that the repeat's 0.3 s does
// not divide: an arrow held steps on its 1st, 6th, 11th... frame.
class MenuLoad : public MenuTest {
  protected:
    // 0.3 / 0.0625 = 4.8, so the repeat timer first passes 0.3 s after 5 frames (0.3125 s). An
    // arrow held therefore steps on frames 1, 6 and 11.
    static constexpr float kFrame = 0.0625f;
    // 1024 x 768: the track from 164 to 416, the arrows' boxes above and below.
    static constexpr float kTrackTop = 164, kTrackBottom = 416;
    // The arrow points lie 12 units outside the track's ends, at x = 932.
    static constexpr float kUpArrow[2] = {932, 152}, kDownArrow[2] = {932, 428};

    // A fresh save manager and an empty subtitle each time, so no list or refusal message carries
    // over from another test.
    void SetUp() override {
        MenuTest::SetUp();
        g_SaveMgr = CSaveMgr{};
        g_Engine.m_fFrameTime = kFrame;
        g_Panel.SetSubtitle("", nullptr, nullptr);
    }
    // The base teardown runs first, closing the menu, and the save manager is emptied after it so
    // this test's list does not reach the next one.
    void TearDown() override {
        MenuTest::TearDown();
        g_SaveMgr = CSaveMgr{};
        g_Panel.SetSubtitle("", nullptr, nullptr);
    }
    static std::string Name(uint32_t n) {
        char name[8];
        std::snprintf(name, sizeof name, "s%02u", n);
        return name;
    }
    void WriteSaves(uint32_t count) {
        // The minute falls as n rises, so s00 is the newest and is listed first.
        for (uint32_t n = 0; n < count; ++n)
            WriteSave(Name(n), uint16_t(59 - n), "Save " + std::to_string(n));
    }
    void WriteSave(const std::string& name, uint16_t minute, const std::string& title) {
        // The same day for every save, with only the minute varying, and the title given.
        const savefiles::Bytes b = savefiles::SaveBytes({2026, 3, 5, 14, minute, 0}, 1, title);
        WriteFile("save/" + name + ".sav", std::string(b.begin(), b.end()));
    }
    // The update and the page's list drawing, as one frame of the menu.
    static void Step() {
        Frame();
        g_Menu.DrawSaveScrollBar();
        g_Menu.DrawSaveList();
    }
    static void OpenLoadPage() {
        OpenOn(true, CMenu::PAGE_LOAD);
        ASSERT_EQ(g_Menu.m_iPage, CMenu::PAGE_LOAD);
        // Draws the list once so the selection and rows exist before any Step.
        g_Menu.DrawSaveList();
    }
    static void Place(uint32_t first, uint32_t row) {
        g_Menu.m_dwFirstShown = first;
        g_Menu.m_dwSelectedRow = row;
        // SelectSave brings the selection and its title in line with the place just set.
        g_Menu.SelectSave();
    }
    // The button held at a point for `frames` frames, then let go.
    static void Hold(float x, float y, int frames) {
        // One step with the button up registers the cursor. Then come `frames` steps held and one
        // step after the release.
        PointAt(x, y);
        Step();
        Button(true);
        for (int i = 0; i < frames; ++i)
            Step();
        Button(false);
        Step();
    }
    static void ClickRow(float x, float y) { Hold(x, y, 1); }
    static std::string SelectedName() {
        const SaveListEntry* s = g_Menu.SelectedSave();
        // An empty name when nothing is selected.
        return s ? s->szName : "";
    }

    // The globals that a loaded save or the load page may change.
    support::Restore<int32_t, float, bool, uint8_t, uint8_t> savedGame_{
        Difficulty, GlobalTimeSpeed, WideScreen, PlayerDead, MissionFailed};
};

struct ArrowCase {
    const char* name;
    uint32_t saves;
    uint32_t first, row; // before
    bool down;
    int frames;
    uint32_t wantFirst, wantRow;
};

class MenuLoadArrows : public MenuLoad, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(MenuLoadArrows, StepAtOnceThenEveryThreeTenths) {
    const ArrowCase& c = GetParam();
    WriteSaves(c.saves);
    OpenLoadPage();
    // The list position is set before the arrow is held.
    Place(c.first, c.row);
    const float* arrow = c.down ? kDownArrow : kUpArrow;
    Hold(arrow[0], arrow[1], c.frames);
    EXPECT_EQ(g_Menu.m_dwFirstShown, c.wantFirst);
    EXPECT_EQ(g_Menu.m_dwSelectedRow, c.wantRow);
    // The selection follows: the save at that place, its title kept.
    const std::string want = c.saves ? Name(c.wantFirst + c.wantRow) : "";
    EXPECT_EQ(SelectedName(), want);
    EXPECT_STREQ(g_Menu.m_szSelectedTitle,
                 c.saves ? ("Save " + std::to_string(c.wantFirst + c.wantRow)).c_str() : "");
    // Letting go zeroes the repeat timer, so the next press steps at once.
    EXPECT_FLOAT_EQ(g_Menu.m_fRepeatTimer, 0.0f) << "let go, the next press steps at once";
}

// Nine rows show, so row 8 is the last visible one: going down from it scrolls the list. 12 saves
// from 3 with row 8 is s11, the end, and 11 frames (three steps) move nothing. With three saves
// the row stops at 2.
INSTANTIATE_TEST_SUITE_P(Cases, MenuLoadArrows,
                         ::testing::Values(ArrowCase{"DownStepsAtOnce", 12, 0, 0, true, 1, 0, 1},
                                           ArrowCase{"DownWaitsForTheRepeat", 12, 0, 0, true, 5, 0, 1},
                                           ArrowCase{"DownRepeatsAfterThreeTenths", 12, 0, 0, true, 6, 0, 2},
                                           ArrowCase{"DownRepeatsWhileHeld", 12, 0, 0, true, 11, 0, 3},
                                           ArrowCase{"DownScrollsAtTheNinthRow", 12, 0, 8, true, 1, 1, 8},
                                           ArrowCase{"DownStopsAtTheLastSave", 12, 3, 8, true, 11, 3, 8},
                                           ArrowCase{"DownStopsAtTheLastOfThree", 3, 0, 1, true, 11, 0, 2},
                                           ArrowCase{"UpStepsAtOnce", 12, 2, 3, false, 1, 2, 2},
                                           ArrowCase{"UpScrollsAtTheTopRow", 12, 2, 0, false, 1, 1, 0},
                                           ArrowCase{"UpStopsAtTheTop", 12, 0, 1, false, 11, 0, 0},
                                           ArrowCase{"NothingToMoveInAnEmptyList", 0, 0, 0, true, 6, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
    const char* name;
    uint32_t saves;
    float x, y;
    uint32_t wantFirst;
    float wantThumbTop;
};

class MenuLoadDrag : public MenuLoad, public ::testing::WithParamInterface<DragCase> {};

// first shown = trunc((y - 176) / 252 x count), the thumb centred on the
// cursor; outside the track's strict inside the thumb stands by first shown
// (3 of 12 here: 164 + 3/12 x 252), never below the track's end.
TEST_P(MenuLoadDrag, SetsTheFirstShownByTruncation) {
    // first shown = trunc((y - 176) / 252 x count). For example, y = 300 with 12 saves gives 124 /
    // 252 x 12 = 5.9, so 5, and the thumb top is 300 - 12 = 288 for a 24-high thumb centred on the
    // cursor.
    const DragCase& c = GetParam();
    WriteSaves(c.saves);
    OpenLoadPage();
    // Starts from 3 when more than three saves exist, so a drag that does nothing leaves 3 and a
    // thumb at 164 + 3/12 x 252 = 227.
    Place(c.saves > 3 ? 3 : 0, 0);
    PointAt(c.x, c.y);
    Step();
    Button(true);
    Step();
    EXPECT_EQ(g_Menu.m_dwFirstShown, c.wantFirst);
    EXPECT_FLOAT_EQ(g_Menu.m_fThumbTop, c.wantThumbTop);
    // Whatever the case, the thumb stays within 164..416 and first shown stays below the save
    // count, or 0 for an empty list.
    EXPECT_GE(g_Menu.m_fThumbTop, kTrackTop);
    EXPECT_LE(g_Menu.m_fThumbTop + 24, kTrackBottom);
    EXPECT_LT(g_Menu.m_dwFirstShown, std::max(c.saves, 1u));
    EXPECT_EQ(SelectedName(), c.saves ? Name(g_Menu.m_dwFirstShown) : "") << "the selection follows the drag";
}

// y = 177 gives trunc(0.05) = 0 with the thumb at 165. y = 403 gives trunc(10.8) = 10 with 12
// saves, or 0 with one, and the thumb at 391. y = 176 and x = 920 lie on the edges and do not
// drag.
INSTANTIATE_TEST_SUITE_P(Cases, MenuLoadDrag,
                         ::testing::Values(DragCase{"NearTheTop", 12, 932, 177, 0, 165},
                                           DragCase{"Middle", 12, 932, 300, 5, 288},
                                           DragCase{"NearTheBottom", 12, 932, 403, 10, 391},
                                           DragCase{"OneSave", 1, 932, 403, 0, 391},
                                           DragCase{"OnTheTrackTopEdge", 12, 932, 176, 3, 227},
                                           DragCase{"OnTheColumnEdge", 12, 920, 300, 3, 227},
                                           DragCase{"EmptyListDoesNotDrag", 0, 932, 300, 0, 164}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuLoad, TheThumbNeverPassesTheTrackEnd) {
    WriteSaves(12);
    OpenLoadPage();
    // 164 + 11/12 x 252 = 395, which would pass the track's end, so the thumb is held at 416 - 24
    // = 392.
    Place(11, 0);
    Step();
    EXPECT_FLOAT_EQ(g_Menu.m_fThumbTop, kTrackBottom - 24) << "164 + 11/12 x 252 = 395 is held at 392";
}

// A drag keeps the selected row, so the selected place can fall past the
// list: then nothing is selected and no details show.
TEST_F(MenuLoad, ADragPastTheListSelectsNothing) {
    WriteSaves(12);
    OpenLoadPage();
    // Row 5 from the top holds s05.
    Place(0, 5);
    ASSERT_EQ(SelectedName(), "s05");
    PointAt(932, 403);
    Step();
    Button(true);
    Step();
    // The drag to y = 403 gives first shown 10 and keeps row 5, so the place 15 lies past the 12
    // saves.
    EXPECT_EQ(g_Menu.m_dwFirstShown, 10u);
    EXPECT_EQ(g_Menu.m_dwSelectedRow, 5u);
    EXPECT_EQ(g_Menu.SelectedSave(), nullptr);
    EXPECT_STREQ(g_Menu.m_szSelectedTitle, "");
    EXPECT_EQ(g_Menu.m_dwRowsDrawn, 2u) << "the rows still show s10 and s11";
}

struct PickCase {
    const char* name;
    float x, y;
    uint32_t wantRow; // the row selected afterwards (from row 1)
};

class MenuLoadPick : public MenuLoad, public ::testing::WithParamInterface<PickCase> {};

// Rows 32 units high from 140, strictly inside 510..830 across; three saves.
TEST_P(MenuLoadPick, PicksStrictlyInsideARowThatHoldsASave) {
    // Row r spans 140 + 32r to 172 + 32r, both ends excluded, and x must lie strictly between 510
    // and 830. Each case starts from row 1, so a miss shows as row 1.
    const PickCase& c = GetParam();
    WriteSaves(3);
    OpenLoadPage();
    Place(0, 1);
    ClickRow(c.x, c.y);
    EXPECT_EQ(g_Menu.m_dwSelectedRow, c.wantRow);
    EXPECT_EQ(SelectedName(), Name(c.wantRow));
    EXPECT_TRUE(g_Menu.IsOpen());
}

// y = 172 is the shared edge of rows 0 and 1 and picks nothing. y = 250 is row 3, and y = 420 is a
// later row; neither holds one of the three saves.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLoadPick,
    ::testing::Values(PickCase{"FirstRow", 511, 141, 0}, PickCase{"FirstRowRightEnd", 829, 171, 0},
                      PickCase{"ThirdRow", 600, 235, 2}, PickCase{"OnTheLeftEdge", 510, 150, 1},
                      PickCase{"OnTheRightEdge", 830, 150, 1}, PickCase{"BetweenTwoRows", 600, 172, 1},
                      PickCase{"AboveTheList", 600, 139, 1}, PickCase{"ARowWithoutASave", 600, 250, 1},
                      PickCase{"TheLastRowWithoutASave", 600, 420, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuLoad, NoRowIsPickedDuringTheDeleteQuestion) {
    WriteSaves(3);
    OpenLoadPage();
    Place(0, 1);
    // Entry 2 asks the delete question, which the next step builds.
    g_Menu.OnActivate(2); // ">SG04"
    Step();
    ASSERT_TRUE(g_Menu.m_bConfirmDelete);
    // A click strictly inside row 0 leaves the selection at row 1 while the question is up.
    ClickRow(600, 150);
    EXPECT_EQ(g_Menu.m_dwSelectedRow, 1u);
}

struct DoubleClickCase {
    const char* name;
    // The two presses are `gap` updates apart: 19 x 0.02 = 0.38 s, under 0.4 s, and 21 x 0.02 =
    // 0.42 s, over it.
    int gap; // updates between the two presses, at 0.02 s each
    bool sameRow;
    bool loadable;
    bool wantLoaded;
};

class MenuLoadDoubleClick : public MenuLoad, public ::testing::WithParamInterface<DoubleClickCase> {
  protected:
    // A load changes the text table, the script variables and the world state, so all three are
    // reset after the base teardown.
    void TearDown() override {
        MenuLoad::TearDown();
        g_TextMgr.Clear();
        g_GameAI.FreeVariables();
        support::ResetAboveEngine();
    }
};

// Two presses on one row less than 0.4 s apart load its save once the
// version check passes; a save the check refuses keeps the menu open and
// says why.
TEST_P(MenuLoadDoubleClick, LoadsOnlyTwoQuickPressesOnOneRow) {
    const DoubleClickCase& c = GetParam();
    // Only ">S14" is given text, so the refusal message reads "damaged".
    WriteFile("scripts/text_keys.txt", ">S14 damaged\r\n");
    g_TextMgr.Load();
    if (c.loadable) {
        // A save written by the save manager passes the version check, while the fixture bytes
        // written by WriteSaves do not.
        ASSERT_TRUE(g_SaveMgr.Save("s00", false, "Loadable"));
        WriteSave("s01", 0, "Other");
    } else {
        WriteSaves(2);
    }
    OpenLoadPage();
    g_Engine.m_fFrameTime = 0.02f;
    // y = 150 is inside row 0 and y = 182 inside row 1.
    const float y0 = 150, y1 = c.sameRow ? 150 : 182;
    PointAt(600, y0);
    Button(true);
    Frame();
    Button(false);
    for (int i = 1; i < c.gap; ++i)
        Frame();
    PointAt(600, y1);
    Button(true);
    Frame();
    Button(false);
    EXPECT_EQ(g_Menu.IsOpen(), !c.wantLoaded);
    EXPECT_EQ(g_SaveMgr.m_bJustLoaded, c.wantLoaded);
    // The refusal is shown only where two quick presses on one row asked to load a save the check
    // turns away.
    const bool refused = !c.loadable && c.sameRow && c.gap < 20;
    EXPECT_EQ(std::string(g_Panel.m_szSubtitle[0]), refused ? "damaged" : "")
        << "the refusal shows over the menu";
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuLoadDoubleClick,
                         ::testing::Values(DoubleClickCase{"ThirtyEightHundredths", 19, true, true, true},
                                           DoubleClickCase{"FortyTwoHundredths", 21, true, true, false},
                                           DoubleClickCase{"TwoRows", 19, false, true, false},
                                           DoubleClickCase{"RefusedByTheVersionCheck", 19, true, false,
                                                           false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The delete question and its answers rebuild the page: the place in the
// list stays, so ">MYes" deletes the save the question named.
TEST_F(MenuLoad, TheDeleteQuestionKeepsTheSelectionAndNamesItsSave) {
    WriteSaves(3);
    // A 36-character title; minute 0 makes it the oldest save, listed last (place 3).
    WriteSave("long", 0, std::string(36, 'L'));
    OpenLoadPage();
    Place(0, 2);
    g_Menu.OnActivate(2); // ">SG04"
    Step();
    ASSERT_TRUE(g_Menu.m_bConfirmDelete);
    EXPECT_EQ(g_Menu.m_dwSelectedRow, 2u);
    EXPECT_EQ(SelectedName(), "s02");
    // Entry 4 of the question page shows the title of the save to be deleted and is greyed.
    EXPECT_EQ(Text(4), "Save 2") << "the question's title is the selected save's";
    EXPECT_TRUE(g_Menu.m_Entries[4].disabled);
    // Going down to the long save shows its title cut to 35 characters; going up returns to s02.
    Hold(kDownArrow[0], kDownArrow[1], 1);
    EXPECT_EQ(Text(4), std::string(35, 'L')) << "36 characters show cut to 35";
    Hold(kUpArrow[0], kUpArrow[1], 1);
    // Entry 6 (">MNo") rebuilds the page and keeps s02 selected.
    g_Menu.OnActivate(6); // ">MNo"
    Step();
    EXPECT_FALSE(g_Menu.m_bConfirmDelete);
    EXPECT_EQ(SelectedName(), "s02");
    g_Menu.OnActivate(2);
    Step();
    // Entry 5 (">MYes") deletes s02 only, and the list shrinks to three. Row 2 now holds the long
    // save, which becomes the selection.
    g_Menu.OnActivate(5); // ">MYes"
    Step();
    EXPECT_FALSE(Exists("save/s02.sav"));
    for (const char* kept : {"save/s00.sav", "save/s01.sav", "save/long.sav"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_EQ(g_Menu.m_dwSaveCount, 3u);
    EXPECT_EQ(SelectedName(), "long") << "the save after it moved into its place";
}

// ">MYes" on the last save: nothing selected, the thumb at the track's top,
// the arrows and the drag moving nothing.
TEST_F(MenuLoad, DeletingTheLastSaveLeavesAnEmptyInertPage) {
    WriteSaves(1);
    OpenLoadPage();
    ASSERT_EQ(SelectedName(), "s00");
    g_Menu.OnActivate(2);
    Step();
    g_Menu.OnActivate(5);
    Step();
    EXPECT_EQ(g_Menu.m_dwSaveCount, 0u);
    EXPECT_EQ(g_Menu.SelectedSave(), nullptr);
    EXPECT_FALSE(g_Menu.ThumbnailShown());
    EXPECT_STREQ(g_Menu.m_szSelectedTitle, "");
    EXPECT_EQ(g_Menu.m_dwRowsDrawn, 0u);
    // Neither arrow, held past a repeat, nor a drag at the track's middle moves anything on an
    // empty list.
    Hold(kDownArrow[0], kDownArrow[1], 6);
    Hold(kUpArrow[0], kUpArrow[1], 6);
    Hold(932, 300, 2);
    EXPECT_EQ(g_Menu.m_dwFirstShown, 0u);
    EXPECT_EQ(g_Menu.m_dwSelectedRow, 0u);
    EXPECT_FLOAT_EQ(g_Menu.m_fThumbTop, kTrackTop);
    // Entries 1 and 2 with nothing selected neither close the menu nor ask the delete question.
    g_Menu.OnActivate(1); // ">SG03" with nothing selected
    g_Menu.OnActivate(2);
    EXPECT_TRUE(g_Menu.IsOpen());
    EXPECT_FALSE(g_Menu.m_bConfirmDelete);
}

// Any rebuild of the save list (here the main page's, to grey ">MMLoad")
// drops the selection that pointed into the old list.
TEST_F(MenuLoad, ARebuiltListDropsTheSelection) {
    WriteSaves(2);
    OpenLoadPage();
    ASSERT_NE(g_Menu.SelectedSave(), nullptr);
    // Building the main page rebuilds the save list to decide the greying, and the selection into
    // the old list is dropped.
    g_Menu.RequestPage(CMenu::PAGE_MAIN);
    Step();
    EXPECT_EQ(g_Menu.SelectedSave(), nullptr);
    // A list built outside the menu, before the load page is opened again.
    g_SaveMgr.BuildList(); // the console's list
    g_Menu.RequestPage(CMenu::PAGE_LOAD);
    Step();
    EXPECT_EQ(SelectedName(), "s00") << "coming to the page starts at its top";
}

// A save without a title takes its row under its save name, so rows and
// selection count the same saves.
TEST_F(MenuLoad, ASaveWithoutATitleShowsItsName) {
    // The untitled save is the newer one, so it comes first, shown and titled by its save name.
    WriteSave("a_untitled", 59, "");
    WriteSave("b_titled", 58, "Titled");
    OpenLoadPage();
    EXPECT_EQ(g_Menu.m_dwRowsDrawn, 2u);
    EXPECT_STREQ(g_Menu.m_szSelectedTitle, "a_untitled");
    // One step down selects the titled save and its title.
    Hold(kDownArrow[0], kDownArrow[1], 1);
    EXPECT_STREQ(g_Menu.m_szSelectedTitle, "Titled");
}

} // namespace
} // namespace menu_test
