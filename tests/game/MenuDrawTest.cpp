// The menu's widgets on the headless device, probed at the pixels their
// geometry gives: the decoration's strips at rest (each probed where
// tools/gen_menu.py draws it opaque: the edge strips' top rail, the middle
// of the lower and the upper plates, its colours read from the picture),
// the audio
// page's check square on and off, and a slider's fill cut at its value;
// then whole screens at the sizes players use: the video page's squares
// and the load page over three fixture saves with their thumbnails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "app/TextMgr.h"
#include "app/VideoConfig.h"
#include "game/save/SaveMgr.h"
#include "game/ui/Menu.h"
#include "game/ui/MenuOverlay.h"
#include "platform/gfx/Draw.h"
#include "platform/image/Image.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/PictureRange.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/Engine.h"

namespace menu_draw_test {
namespace {

constexpr uint32_t kW = 320, kH = 240;
constexpr uint32_t kMarker = 0x00406080;
// The slider fill's ramp (tools/gen_menu.py).
constexpr uint32_t kSquare = 0xD9D5BF;
uint32_t Ramp(float u) {
    const float x = u * 63.0f;
    return uint32_t(90 + 165 * x / 63) << 16 | uint32_t(150 + 105 * x / 63) << 8 | 90;
}

using support::Near;

// A point of each strip at rest where its picture is opaque (tools/
// gen_menu.py): the edge strips' top rail, which runs 2..38 down the screen
// and fades out only over their overlap (510..674), probed in its lit upper
// half, where its shade changes least; the middles of the lower and upper
// plates, clear of the lower one's seam at 512.
struct StripProbe {
    const char* name;
    MenuOverlay::Picture picture;
    const char* file;
    float x, y;
};
constexpr StripProbe kStripProbes[] = {
    {"left", MenuOverlay::LEWO, "menu_pasek_lewo.tga", 300, 10},
    {"right", MenuOverlay::PRAWO, "menu_pasek_prawo.tga", 900, 10},
    {"lower", MenuOverlay::DOL, "menu_pasek_dol.tga", 400, 691.2f},
    {"upper", MenuOverlay::GORA, "menu_pasek_gora.tga", 512, 70.4f},
};

MenuOverlay::Box BoxOf(MenuOverlay::Picture p) {
    switch (p) {
    case MenuOverlay::LEWO:
        return g_MenuOverlay.LeftStrip();
    case MenuOverlay::PRAWO:
        return g_MenuOverlay.RightStrip();
    case MenuOverlay::DOL:
        return g_MenuOverlay.LowerStrip();
    default:
        return g_MenuOverlay.UpperStrip();
    }
}

// What the strip's picture shows at its probe, where the strip stands now.
support::ColourRange StripAt(const std::filesystem::path& data, const StripProbe& p) {
    const image::Image pic = support::ReadPicture(data / "misc" / "menu" / p.file);
    EXPECT_FALSE(pic.Empty()) << p.file;
    if (pic.Empty()) return {};
    const MenuOverlay::Box b = BoxOf(p.picture); // in pixels
    const float x = p.x * g_f2DScaleX, y = p.y * g_f2DScaleY;
    return support::TexelsAround(pic, (x - b.left) / (b.right - b.left), (y - b.top) / (b.bottom - b.top));
}

class MenuDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.emplace("menu_draw");
        engine_.emplace("menu draw", kW, kH);
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        g_f2DScaleX = float(kW) / 1024.0f;
        g_f2DScaleY = float(kH) / 768.0f;
        g_TTFont.Create();
        g_Font.EnsureFonts();
        g_Engine.m_fFrameTime = 1.0f / 64.0f;
        g_Engine.m_bWorldLoaded = 0;
        g_Menu.Open(true, CMenu::PAGE_AUDIO);
        for (int i = 0; i < 200 && !g_MenuOverlay.IsStill(); ++i)
            g_Menu.Update();
        ASSERT_TRUE(g_MenuOverlay.IsStill());
        ASSERT_EQ(g_Menu.m_iPage, CMenu::PAGE_AUDIO);
    }
    void TearDown() override {
        if (g_Menu.IsOpen()) g_Menu.Close();
        g_CommandMgr.SetDefaults();
        g_Font.Release();
        engine_.reset();
        data_.reset();
    }

    std::vector<uint32_t> Draw() {
        return support::DrawnFrame(kW, kH, kMarker, [] {
            g_MenuOverlay.Render();
            g_Menu.DrawChecks();
            g_Menu.DrawSliders();
        });
    }
    // The pixel at a point of the 1024 x 768 screen.
    static uint32_t At(const std::vector<uint32_t>& px, float x, float y) {
        return px[uint32_t(y * g_f2DScaleY) * kW + uint32_t(x * g_f2DScaleX)];
    }

    support::Restore<float, float, float, uint8_t, bool, float> saved_{
        g_f2DScaleX, g_f2DScaleY, g_Engine.m_fFrameTime, g_Engine.m_bWorldLoaded, sound, SoundVolume};
    std::optional<support::DataCopy> data_;
    std::optional<support::EngineOnDevice> engine_;
};

TEST_F(MenuDraw, StripsRestWhereTheirPhasesLeaveThem) {
    const auto px = Draw();
    // At rest: left (-158, -32)-(674, 800), right (510, -32)-(1342, 800),
    // lower (102.4, 640)-(921.6, 742.4), upper (153.6, 48)-(870.4, 92.8).
    for (const StripProbe& p : kStripProbes) {
        const support::ColourRange strip = StripAt(data_->Dir(), p);
        ASSERT_TRUE(strip.opaque) << p.name << ": the probe is where the picture is opaque";
        ASSERT_FALSE(strip.Holds(kMarker, 12)) << p.name << ": the strip is told from what is under it";
        EXPECT_TRUE(strip.Holds(At(px, p.x, p.y), 3))
            << p.name << ": " << support::Channels(At(px, p.x, p.y)) << " not in " << strip;
    }
}

// A missing picture (here a directory named like it) is one console line
// and its strip is left out; the others still draw.
TEST_F(MenuDraw, AMissingStripPictureLeavesOnlyThatStripOut) {
    const auto file = data_->Dir() / "misc" / "menu" / "menu_pasek_dol.tga";
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    g_Console.Print("menu draw mark");
    g_MenuOverlay.LoadTextures();
    const auto lines = support::LinesSince("menu draw mark");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "!m_hPasekDol"), 1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(g_MenuOverlay.HasPicture(MenuOverlay::DOL));
    const auto px = Draw();
    for (const StripProbe& p : kStripProbes) {
        const uint32_t seen = At(px, p.x, p.y);
        if (p.picture == MenuOverlay::DOL)
            EXPECT_TRUE(Near(seen, kMarker, 3)) << "the lower strip is left out: " << support::Channels(seen);
        else
            EXPECT_TRUE(StripAt(data_->Dir(), p).Holds(seen, 3)) << p.name << ": " << support::Channels(seen);
    }
}

TEST_F(MenuDraw, CheckSquareShowsItsOptionAndSliderFillIsCutAtItsValue) {
    // ">MAO1"'s square at (150, 240), 26 units: the "on" picture's middle is
    // filled, the "off" picture's clear (what is under it shows: no strip
    // draws there).
    sound = true;
    SoundVolume = 0.5f;
    auto px = Draw();
    EXPECT_TRUE(Near(At(px, 163, 253), kSquare, 6)) << std::hex << At(px, 163, 253);
    // The sound slider: (368, 314.5), 240 x 18 units. The fill ends at
    // 488 and its last columns show the ramp at 0.5, not at 1.
    EXPECT_TRUE(Near(At(px, 484, 323), Ramp(116.0f / 240.0f), 12)) << std::hex << At(px, 484, 323);
    EXPECT_TRUE(Near(At(px, 420, 323), Ramp(52.0f / 240.0f), 12)) << std::hex << At(px, 420, 323);
    EXPECT_FALSE(Near(At(px, 500, 323), Ramp(132.0f / 240.0f), 30)) << "no fill past the value";

    sound = false;
    px = Draw();
    EXPECT_TRUE(Near(At(px, 163, 253), kMarker, 3)) << std::hex << At(px, 163, 253);
}

// A menu opened with no device (a start before the window) makes none of
// its pictures; once the device comes, the open menu's frame makes them and
// its squares draw.
TEST_F(MenuDraw, AMenuOpenedWithoutADeviceMakesItsPicturesOnTheNextOne) {
    g_Menu.Close();
    g_Font.Release();
    engine_.reset();
    g_Menu.Open(true, CMenu::PAGE_AUDIO);
    SetUp(); // the menu stays open on the new device
    support::DrawnFrame(kW, kH, kMarker, [] { g_Menu.Render(); });
    sound = true;
    const auto px = Draw();
    EXPECT_TRUE(Near(At(px, 163, 253), kSquare, 6)) << std::hex << At(px, 163, 253);
}

// ---- Whole screens at the players' sizes -------------------------------------------------

struct ScreenSize {
    const char* name;
    uint32_t width, height;
};

// The engine on a device of a player's size, the text table loaded.
class ScreenFixture : public ::testing::Test {
  protected:
    void Start(const ScreenSize& size) {
        w_ = size.width;
        h_ = size.height;
        data_.emplace("menu_screen");
        std::filesystem::create_directories(data_->Dir() / "save");
        engine_.emplace("menu screen", w_, h_);
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        g_f2DScaleX = float(w_) / 1024.0f;
        g_f2DScaleY = float(h_) / 768.0f;
        g_TTFont.Create();
        g_Font.EnsureFonts();
        g_Engine.m_fFrameTime = 1.0f / 16.0f;
        g_Engine.m_bWorldLoaded = 0;
        g_SaveMgr = CSaveMgr{};
        g_Mouse.m_State = EMouse::State{};
        g_TextMgr.Load();
    }
    void TearDown() override {
        g_TextMgr.Clear();
        if (g_Menu.IsOpen()) g_Menu.Close();
        g_SaveMgr = CSaveMgr{};
        g_Mouse.m_State = EMouse::State{};
        g_CommandMgr.SetDefaults();
        g_Font.Release();
        engine_.reset();
        data_.reset();
    }
    void OpenOn(int32_t page) {
        g_Menu.Open(true, page);
        for (int i = 0; i < 100 && (!g_MenuOverlay.IsStill() || g_Menu.m_iPage != page); ++i)
            g_Menu.Update();
        ASSERT_EQ(g_Menu.m_iPage, page);
    }
    // Unit coordinates to the pixel they fall in.
    uint32_t At(const std::vector<uint32_t>& px, float x, float y) const {
        return px[uint32_t(y * g_f2DScaleY) * w_ + uint32_t(x * g_f2DScaleX)];
    }

    uint32_t w_ = 0, h_ = 0;
    support::Restore<float, float, float, uint8_t, float> saved_{
        g_f2DScaleX, g_f2DScaleY, g_Engine.m_fFrameTime, g_Engine.m_bWorldLoaded, g_Menu.m_fGammaSlider};
    std::optional<support::DataCopy> data_;
    std::optional<support::EngineOnDevice> engine_;
};

class MenuScreen : public ScreenFixture, public ::testing::WithParamInterface<ScreenSize> {
  protected:
    void SetUp() override { Start(GetParam()); }
};

// The whole video page as the menu renders it: each square of its option
// (all on) at its place, the indented ones one row step right, each with
// its black shadow 2 units right and down; ">MV13" and ">MV16" keep the
// checkbox indent with no square; the gamma slider's fill cut at 0.5.
TEST_P(MenuScreen, VideoPageSquaresAndSlider) {
    support::Restore<bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool> options{
        OptionMV01,
        OptionMV06,
        OptionMV08,
        OptionMV05,
        DrawAnimatedShadows,
        DrawPostprocess,
        DrawShadows,
        DrawNotImportant,
        DrawGrass,
        g_Menu.m_bBestFiltering,
        sound};
    OpenOn(CMenu::PAGE_VIDEO);
    CMenu::CheckSquare squares[16];
    const size_t n = CMenu::CheckSquares(CMenu::PAGE_VIDEO, squares, std::size(squares));
    for (size_t i = 0; i < n; ++i)
        *const_cast<bool*>(squares[i].option) = true;
    g_Menu.m_fGammaSlider = 0.5f;
    g_Menu.m_fOpenFade = 0;    // the opening cover has fallen (renders, not updates, let it fall)
    g_Mouse.m_State.yaw = 3.0; // the cursor in the bottom right corner, off the widgets
    g_Mouse.m_State.pitch = 3.0;
    const auto px = support::DrawnFrame(w_, h_, kMarker, [] { g_Menu.Render(); });

    const float step = 38.0f; // the indent: one row step, measured down (sx = sy here)
    for (size_t i = 0; i < n; ++i) {
        const CMenu::CheckSquare& q = squares[i];
        const float left = q.left + (q.indent ? step : 0), top = q.top;
        const std::string at = std::string(GetParam().name) + " square at row " + std::to_string(int(top));
        EXPECT_TRUE(Near(At(px, left + 13, top + 13), kSquare, 8))
            << at << std::hex << " " << At(px, left + 13, top + 13);
        // The shadow's frame shows in the 2 units beyond the square's right
        // and bottom edges (its edge pixels filtered: dark, not black).
        EXPECT_TRUE(Near(At(px, left + 27.5f, top + 13), 0, 40))
            << at << ": shadow right " << std::hex << At(px, left + 27.5f, top + 13);
        EXPECT_TRUE(Near(At(px, left + 13, top + 27.5f), 0, 40))
            << at << ": shadow below " << std::hex << At(px, left + 13, top + 27.5f);
        EXPECT_FALSE(Near(At(px, left - 1, top + 13), 0, 8)) << at << ": no shadow on the left";
        EXPECT_FALSE(Near(At(px, left + 13, top - 1), 0, 8)) << at << ": no shadow above";
    }
    for (float row : {130.0f, 282.0f}) {
        EXPECT_FALSE(Near(At(px, 133, row + 13), kSquare, 40)) << "no square in the heading row " << row;
        EXPECT_FALSE(Near(At(px, 147.5f, row + 13), 0, 40)) << "no shadow in the heading row " << row;
    }

    // The gamma slider: (228, 594), 360 x 18 units; at 0.5 the fill ends at
    // 408 and its last columns show the ramp at 0.5, not at 1.
    EXPECT_TRUE(Near(At(px, 406, 603), Ramp(178.0f / 360.0f), 12)) << std::hex << At(px, 406, 603);
    EXPECT_TRUE(Near(At(px, 300, 603), Ramp(72.0f / 360.0f), 12)) << std::hex << At(px, 300, 603);
    EXPECT_FALSE(Near(At(px, 420, 603), Ramp(192.0f / 360.0f), 30)) << "no fill past the value";
}

// An entry's highlight bar comes in with the page: its alpha is the page
// fade x 180, so at no fade the bar's place shows what lies under it, and
// half the fade moves the pixel half of the full fade's way.
TEST_P(MenuScreen, TheEntriesHighlightBarFadesWithThePage) {
    OpenOn(CMenu::PAGE_MAIN);
    const CMenu::Entry* entry = nullptr;
    for (uint32_t i = 0; i < g_Menu.m_dwNumEntries && !entry; ++i)
        if (g_Menu.m_Entries[i].appearGroup >= 0) entry = &g_Menu.m_Entries[i];
    ASSERT_NE(entry, nullptr) << "the main page has entries that appear in groups";
    g_Menu.m_fOpenFade = 0;
    g_Mouse.m_State.yaw = 3.0; // the cursor off the entries
    g_Mouse.m_State.pitch = 3.0;
    // Left of the entry's text, inside its bar (which starts 24 units left).
    const uint32_t x = uint32_t(entry->x - 12 * g_f2DScaleX), y = uint32_t(entry->y + 12 * g_f2DScaleY);
    auto drawnAt = [&](float fade) {
        g_Menu.m_fPageFade = fade;
        return support::DrawnFrame(w_, h_, kMarker, [] { g_Menu.Render(); })[y * w_ + x];
    };
    const uint32_t none = drawnAt(0.0f), half = drawnAt(0.5f), full = drawnAt(1.0f);
    ASSERT_FALSE(Near(full, none, 12)) << std::hex << full << " " << none << ": the bar shows at full fade";
    for (int shift : {0, 8, 16}) {
        const int under = int(none >> shift & 0xFF), whole = int(full >> shift & 0xFF);
        EXPECT_NEAR(int(half >> shift & 0xFF), under + (whole - under) / 2.0, 3)
            << std::hex << "channel at " << shift << ": " << half << " between " << none << " and " << full;
    }
}

// Three saves, each with a thumbnail in quarters of its own colours; the
// load page's list and scroll bar drawn over the marker colour.
class LoadScreen : public ScreenFixture {
  protected:
    // Quarter colours (top left, top right, bottom left, bottom right) of
    // save n's picture; none is the thumbnails' colour key (black).
    static uint32_t Quarter(uint32_t n, uint32_t q) {
        static const uint32_t base[4] = {0x2080C0, 0xC04020, 0x40C040, 0xC0C040};
        return base[q] ^ (n * 0x101010);
    }
    void WriteSaves() {
        for (uint32_t n = 0; n < 3; ++n) {
            const std::string name = "s0" + std::to_string(n);
            const savefiles::Bytes b =
                savefiles::SaveBytes({2026, 3, 5, 14, uint16_t(59 - n), 0}, n, "Save " + std::to_string(n));
            std::ofstream(data_->Dir() / "save" / (name + ".sav"), std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
            image::Image pic;
            pic.width = 640;
            pic.height = 480;
            pic.pixels.resize(640 * 480);
            for (uint32_t y = 0; y < 480; ++y)
                for (uint32_t x = 0; x < 640; ++x)
                    pic.At(x, y) = 0xFF000000 | Quarter(n, (y >= 240 ? 2 : 0) + (x >= 320 ? 1 : 0));
            ASSERT_TRUE(image::SaveBmp("save\\" + name + ".bmp", pic));
        }
    }
    std::vector<uint32_t> Draw() {
        return support::DrawnFrame(w_, h_, kMarker, [] {
            g_Menu.DrawSaveScrollBar();
            g_Menu.DrawSaveList();
        });
    }
    // The thumbnail's pixel box: its corner and size truncated to pixels.
    struct Box {
        int32_t left, top, width, height;
    };
    Box Thumbnail() const {
        return {int32_t(80 * g_f2DScaleX), int32_t(140 * g_f2DScaleY), int32_t(400 * g_f2DScaleX),
                int32_t(300 * g_f2DScaleY)};
    }
    uint32_t Px(const std::vector<uint32_t>& px, int32_t x, int32_t y) const {
        return px[size_t(y) * w_ + size_t(x)];
    }
    // The brightest pixel of a band (units): a text's core over the dark
    // list panel.
    uint32_t Brightest(const std::vector<uint32_t>& px, float left, float top, float right,
                       float bottom) const {
        uint32_t best = 0;
        for (uint32_t y = uint32_t(top * g_f2DScaleY); y < uint32_t(bottom * g_f2DScaleY); ++y)
            for (uint32_t x = uint32_t(left * g_f2DScaleX); x < uint32_t(right * g_f2DScaleX); ++x)
                if (support::Channels(px[y * w_ + x]).Sum() > support::Channels(best).Sum())
                    best = px[y * w_ + x];
        return best;
    }
    // The first column of a band (units) that is not the marker colour.
    int32_t LeftmostInk(const std::vector<uint32_t>& px, float top, float bottom) const {
        int32_t left = int32_t(w_);
        for (uint32_t y = uint32_t(top * g_f2DScaleY); y < uint32_t(bottom * g_f2DScaleY); ++y)
            for (uint32_t x = 0; x < w_; ++x)
                if (!Near(px[y * w_ + x], kMarker, 20)) left = std::min(left, int32_t(x));
        return left;
    }
};

class MenuLoadScreen : public LoadScreen, public ::testing::WithParamInterface<ScreenSize> {
  protected:
    void SetUp() override {
        Start(GetParam());
        if (!HasFatalFailure()) WriteSaves();
    }
};

TEST_P(MenuLoadScreen, ThumbnailRowsAndDetailsOfTheSelectedSave) {
    OpenOn(CMenu::PAGE_LOAD);
    ASSERT_EQ(g_Menu.m_dwSaveCount, 3u);
    for (uint32_t n : {0u, 1u}) {
        g_Menu.m_dwSelectedRow = n;
        g_Menu.SelectSave();
        const auto px = Draw();
        const std::string at = "save " + std::to_string(n);
        // The picture scaled into (80, 140)-(480, 440): each quarter's
        // middle, and its first and last pixels with the marker beyond.
        const Box b = Thumbnail();
        for (uint32_t q = 0; q < 4; ++q) {
            const int32_t x = b.left + b.width * (q % 2 ? 3 : 1) / 4,
                          y = b.top + b.height * (q / 2 ? 3 : 1) / 4;
            EXPECT_TRUE(Near(Px(px, x, y), Quarter(n, q), 4))
                << at << " quarter " << q << std::hex << " " << Px(px, x, y);
        }
        EXPECT_TRUE(Near(Px(px, b.left, b.top), Quarter(n, 0), 4)) << at;
        EXPECT_TRUE(Near(Px(px, b.left + b.width - 1, b.top + b.height - 1), Quarter(n, 3), 4)) << at;
        EXPECT_EQ(Px(px, b.left - 1, b.top + 10), kMarker) << at;
        EXPECT_EQ(Px(px, b.left + 10, b.top - 1), kMarker) << at;
        EXPECT_EQ(Px(px, b.left + b.width, b.top + 10), kMarker) << at;
        EXPECT_EQ(Px(px, b.left + 10, b.top + b.height), kMarker) << at;

        // The rows: the selected one in gold, the others in grey.
        for (uint32_t r = 0; r < 3; ++r) {
            const float top = 140.0f + 32.0f * float(r);
            const uint32_t ink = Brightest(px, 510, top, 830, top + 24);
            if (r == n)
                EXPECT_TRUE(Near(ink, 0xE9BF4D, 24)) << at << " row " << r << std::hex << " " << ink;
            else
                EXPECT_TRUE(Near(ink, 0x808080, 24)) << at << " row " << r << std::hex << " " << ink;
        }
        // The date and the difficulty, in grey, right-aligned at 480: each
        // starts its measured width left of it.
        const SaveListEntry* selected = g_Menu.SelectedSave();
        ASSERT_NE(selected, nullptr);
        const struct {
            const char* text;
            float top;
        } details[] = {{selected->szDate, 460}, {selected->szDifficulty, 494}};
        for (const auto& d : details) {
            ASSERT_STRNE(d.text, "");
            const int32_t start = int32_t(480 * g_f2DScaleX) - g_Font.GetTextWidth(d.text, 24, 1);
            const int32_t left = LeftmostInk(px, d.top, d.top + 24);
            EXPECT_GE(left, start) << at << " " << d.text;
            EXPECT_LE(left, start + int32_t(6 * g_f2DScaleX)) << at << " " << d.text;
            EXPECT_TRUE(Near(Brightest(px, 0, d.top, 496, d.top + 24), 0x808080, 24)) << at << " " << d.text;
        }
    }
}

// A thumbnail missing, cut in half or a directory in its place: the row
// still shows, no picture is drawn, the console says so once.
class MenuBadThumbnail : public LoadScreen {
  protected:
    void SetUp() override {
        Start(ScreenSize{"800x600", 800, 600});
        if (!HasFatalFailure()) WriteSaves();
    }
};

TEST_F(MenuBadThumbnail, LeavesItsRowWithoutAPicture) {
    enum class Bad { Missing, CutInHalf, Directory };
    struct Case {
        const char* name;
        Bad bad;
    };
    const Case cases[] = {
        {"missing", Bad::Missing}, {"cut in half", Bad::CutInHalf}, {"a directory", Bad::Directory}};
    OpenOn(CMenu::PAGE_LOAD);
    const auto file = data_->Dir() / "save" / "s00.bmp";
    const auto whole = std::filesystem::file_size(file);
    for (const Case& c : cases) {
        std::filesystem::remove_all(file);
        if (c.bad == Bad::CutInHalf) {
            const std::vector<char> half(size_t(whole / 2), 'x');
            std::ofstream(file, std::ios::binary).write(half.data(), std::streamsize(half.size()));
        } else if (c.bad == Bad::Directory) {
            std::filesystem::create_directory(file);
        }
        g_Console.Print("menu screen mark");
        g_Menu.SelectSave();
        EXPECT_EQ(support::LinesSince("menu screen mark").size(), 1u) << c.name;
        EXPECT_FALSE(g_Menu.ThumbnailShown()) << c.name;
        const auto px = Draw();
        const Box b = Thumbnail();
        EXPECT_EQ(Px(px, b.left + b.width / 2, b.top + b.height / 2), kMarker) << c.name;
        EXPECT_EQ(g_Menu.m_dwRowsDrawn, 3u) << c.name;
        EXPECT_TRUE(Near(Brightest(px, 510, 140, 830, 164), 0xE9BF4D, 24)) << c.name << ": the row shows";
    }
}

class MenuBackdrop : public ScreenFixture, public ::testing::WithParamInterface<ScreenSize> {
  protected:
    void SetUp() override { Start(GetParam()); }
};

// Once the strips stand still, the menu draws the background and the strips
// from their copy, taken by the first frame that drew them at rest: every
// frame over it is the frame drawn in full, whatever the disc, the texts
// and the upper strip show over it (on a wide screen the disc's corners pass
// under the upper strip). After a close and an open the strips slide in
// again, and the copy is taken anew once they rest.
TEST_P(MenuBackdrop, FramesOverTheBackdropsCopyAreTheFramesDrawnInFull) {
    OpenOn(CMenu::PAGE_MAIN);
    g_Menu.m_fOpenFade = 0;
    g_MenuOverlay.m_fFrameTime = 0; // the disc and the texts stand where they are set
    const auto frame = [&] { return support::DrawnFrame(w_, h_, kMarker, [] { g_Menu.Render(); }); };
    EXPECT_FALSE(g_Menu.BackdropCopied());
    frame();
    ASSERT_TRUE(g_Menu.BackdropCopied());
    struct Moving {
        float angle, text1, timer, text2;
    } cases[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.785f, 0.5f, 0.7f, 0.33f}, {2.4f, 0.9921875f, 0.99f, 0.95f}};
    for (const Moving& m : cases) {
        g_MenuOverlay.m_fDiscAngle = m.angle;
        g_MenuOverlay.m_fText1Offset = m.text1;
        g_MenuOverlay.m_fText1Timer = m.timer;
        g_MenuOverlay.m_fText2Offset = m.text2;
        const auto copied = frame();
        g_Menu.ForgetBackdrop();
        const auto full = frame();
        size_t differing = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differing += copied[i] != full[i];
        EXPECT_EQ(differing, 0u) << "disc at " << m.angle;
    }

    g_Menu.Close();
    EXPECT_FALSE(g_Menu.BackdropCopied());
    g_Menu.Open(true, CMenu::PAGE_MAIN);
    g_Menu.Update();
    const StripProbe& rail = kStripProbes[0];
    const auto sliding = frame();
    EXPECT_FALSE(g_Menu.BackdropCopied());
    for (int i = 0; i < 100 && !g_MenuOverlay.StripsStill(); ++i)
        g_Menu.Update();
    const support::ColourRange atRest = StripAt(data_->Dir(), rail);
    EXPECT_FALSE(atRest.Holds(At(sliding, rail.x, rail.y), 3)) << "the left strip is still sliding in";
    g_Menu.m_fOpenFade = 0;
    frame();
    EXPECT_TRUE(g_Menu.BackdropCopied());
    const uint32_t still = At(frame(), rail.x, rail.y);
    EXPECT_TRUE(atRest.Holds(still, 3)) << support::Channels(still) << " not in " << atRest;
}

// A menu that leaves the world to show under it (no black picture, no
// background) copies nothing: what is beneath its strips changes.
TEST_P(MenuBackdrop, AMenuOverTheWorldTakesNoCopy) {
    ASSERT_TRUE(std::filesystem::remove(data_->Dir() / "misc" / "czarne.tga"));
    ASSERT_TRUE(std::filesystem::remove(data_->Dir() / "misc" / "menu" / "menu.bmp"));
    OpenOn(CMenu::PAGE_MAIN);
    ASSERT_FALSE(g_Menu.CoversScreen());
    for (int i = 0; i < 3; ++i)
        support::DrawnFrame(w_, h_, kMarker, [] { g_Menu.Render(); });
    EXPECT_FALSE(g_Menu.BackdropCopied());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenuScreen,
                         ::testing::Values(ScreenSize{"1024x768", 1024, 768},
                                           ScreenSize{"800x600", 800, 600}),
                         [](const auto& info) { return std::string(info.param.name); });
// The second wide: the disc's corners reach under the upper strip.
INSTANTIATE_TEST_SUITE_P(Sizes, MenuBackdrop,
                         ::testing::Values(ScreenSize{"320x240", 320, 240}, ScreenSize{"320x180", 320, 180}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Sizes, MenuLoadScreen,
                         ::testing::Values(ScreenSize{"1024x768", 1024, 768},
                                           ScreenSize{"800x600", 800, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace menu_draw_test
