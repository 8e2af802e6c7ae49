// The saving screen and the thumbnail on the headless device, at several
// screen sizes: a last frame of coloured pillars on grey is presented again
// with the saving line centred on W/2 from H/2 + 96 sy down, in its
// colour, and the picture written beside the save is that frame at
// 640 x 480, the pillars at their scaled places, upright, without the line.
// Before the last checkpoint's load the loading line shows in the same place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "app/TextMgr.h"
#include "game/save/SaveMgr.h"
#include "game/ui/Panel.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "tests/FilePermissions.h"
#include "tests/integration/BmpFile.h"
#include "tests/support/EngineStart.h"

namespace save_screen_test {

namespace {

constexpr uint32_t kGrey = 0x303030;
constexpr uint32_t kText = CSaveMgr::WORK_TEXT_COLOR & 0xFFFFFF;

struct Pillar {
    uint32_t rgb;
    float left, right; // fractions of the width
};
// From the top to 40 % of the height, above where the line goes.
constexpr Pillar kPillars[] = {{0xFF2020, 0.10f, 0.20f}, {0x20FF20, 0.45f, 0.55f}, {0x2020FF, 0.80f, 0.90f}};
constexpr float kPillarTop = 0.05f, kPillarBottom = 0.40f;

bool Near(uint32_t pixel, uint32_t rgb, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

struct Size {
    uint32_t w, h;
};

class SaveScreen : public ::testing::TestWithParam<Size> {
  protected:
    void SetUp() override {
        const Size s = GetParam();
        data_.emplace("save_screen");
        engine_.emplace("save screen", s.w, s.h);
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        g_f2DScaleX = float(s.w) / 1024.0f;
        g_f2DScaleY = float(s.h) / 768.0f;
        g_TTFont.Create();
        g_Font.EnsureFonts();
        ASSERT_GT(g_Font.NumSlots(), 0u);
        g_TextMgr.Load();
        g_SaveMgr = CSaveMgr{};
    }
    void TearDown() override {
        g_SaveMgr = CSaveMgr{};
        g_Panel.SetSubtitle("", nullptr, nullptr);
        g_TextMgr.Clear();
        g_Font.Release();
        engine_.reset();
        data_.reset();
    }

    // The last frame: grey with the pillars, presented.
    void PresentPillars() {
        const Size s = GetParam();
        gfx::Device* d = g_pD3DInterface;
        d->Clear(0, nullptr, gfx::clear::Target, 0xFF000000u | kGrey, 1.0f, 0);
        for (const Pillar& p : kPillars) {
            const gfx::Rect r = {int32_t(p.left * float(s.w)), int32_t(kPillarTop * float(s.h)),
                                 int32_t(p.right * float(s.w)), int32_t(kPillarBottom * float(s.h))};
            d->Clear(1, &r, gfx::clear::Target, 0xFF000000u | p.rgb, 1.0f, 0);
        }
        d->BeginScene();
        d->EndScene();
        d->Present();
    }

    std::optional<support::DataCopy> data_;
    std::optional<support::EngineOnDevice> engine_;
};

// Checks a picture of the pillars of size w x h: each pillar's colour at
// its middle, grey between them and below them (so rows run top-down).
void ExpectPillars(const std::vector<uint32_t>& px, uint32_t w, uint32_t h, const char* what) {
    auto at = [&](float fx, float fy) { return px[size_t(fy * float(h)) * w + size_t(fx * float(w))]; };
    const float middle = 0.5f * (kPillarTop + kPillarBottom);
    for (const Pillar& p : kPillars) {
        const float x = 0.5f * (p.left + p.right);
        EXPECT_TRUE(Near(at(x, middle), p.rgb, 8))
            << what << std::hex << ": " << at(x, middle) << " for " << p.rgb;
        EXPECT_TRUE(Near(at(x, 0.95f), kGrey, 8)) << what << ": below the pillar" << std::hex << at(x, 0.95f);
    }
    EXPECT_TRUE(Near(at(0.3f, middle), kGrey, 8)) << what << ": between pillars";
}

// The line's pixels on a presented picture: where they lie, and which.
struct Line {
    long n = 0, sumX = 0, minY = 0, maxY = -1, upper = 0;
    std::vector<bool> mask;
};

// The back buffer the present copied to the window (a hidden window's own
// picture is not kept), checked for the pillars and for one line of text
// centred across on W/2, from H/2 + 96 sy down, nowhere in the upper half.
Line ExpectShownWithLine(uint32_t w, uint32_t h, const char* what) {
    std::vector<uint32_t> shown(size_t(w) * h);
    EXPECT_EQ(g_pD3DInterface->ReadPixels(g_pBackBufferSurface, shown.data(), w), gfx::Result::Ok);
    for (uint32_t& c : shown)
        c &= 0xFFFFFF;
    ExpectPillars(shown, w, h, what);
    Line line;
    line.minY = long(h);
    line.mask.assign(shown.size(), false);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (!Near(shown[size_t(y) * w + x], kText, 24)) continue;
            line.mask[size_t(y) * w + x] = true;
            if (y < h / 2) {
                ++line.upper;
                continue;
            }
            ++line.n;
            line.sumX += long(x);
            line.minY = std::min(line.minY, long(y));
            line.maxY = std::max(line.maxY, long(y));
        }
    const float lineY = float(h) / 2 + CSaveMgr::WORK_TEXT_Y * float(h) / 768.0f;
    EXPECT_GT(line.n, 20) << what << ": the line is drawn";
    if (line.n <= 20) return line;
    EXPECT_EQ(line.upper, 0) << what;
    EXPECT_NEAR(double(line.sumX) / double(line.n), double(w) / 2, double(w) * 0.04) << what;
    // The font places a line by its top; the glyphs start a few pixels below.
    EXPECT_GE(double(line.minY), lineY - 1) << what;
    EXPECT_LE(double(line.minY), lineY + CSaveMgr::WORK_TEXT_SIZE / 2) << what;
    EXPECT_LE(double(line.maxY), lineY + CSaveMgr::WORK_TEXT_SIZE * 1.5) << what << ": one line";
    return line;
}

TEST_P(SaveScreen, TheLastFrameIsShownWithTheLineAndSavedAt640By480) {
    const Size s = GetParam();
    PresentPillars();
    g_SaveMgr.ShowWorkScreen(">SG01");
    g_SaveMgr.MakeThumbnail();
    ASSERT_TRUE(g_SaveMgr.Save("shot", false, nullptr));
    const Line saving = ExpectShownWithLine(s.w, s.h, "the saving screen");

    Bmp thumb;
    ASSERT_TRUE(ReadBmp(data_->Dir() / "save" / "shot.bmp", &thumb));
    ASSERT_EQ(thumb.width, 640);
    ASSERT_EQ(thumb.height, 480);
    ExpectPillars(thumb.px, 640, 480, "the thumbnail");
    for (uint32_t c : thumb.px)
        ASSERT_FALSE(Near(c, kText, 24)) << "the thumbnail is the frame before the line";

    // Before the last checkpoint's load, the loading line in the same place
    // (the file is refused after it: nothing of the game is reset).
    std::ofstream(data_->Dir() / "save" / "checkpoint0000.sav") << "not a save";
    PresentPillars();
    EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint());
    const Line loading = ExpectShownWithLine(s.w, s.h, "the loading screen");
    EXPECT_NE(loading.mask, saving.mask) << "another text";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SaveScreen,
                         ::testing::Values(Size{320, 240}, Size{640, 480}, Size{800, 600}, Size{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// The picture follows the save: written beside it when one was taken,
// removed when none was (a read-back that failed, a save by name) so that
// an earlier save's picture does not show beside it, and never written
// for a save that was refused.
TEST(SaveScreenless, ThePictureFollowsTheSave) {
    namespace fs = std::filesystem;
    support::DataCopy data("save_screenless");
    const fs::path sav = data.Dir() / "save" / "slot.sav", bmp = data.Dir() / "save" / "slot.bmp";
    g_SaveMgr = CSaveMgr{};
    g_SaveMgr.m_Thumbnail.width = 640;
    g_SaveMgr.m_Thumbnail.height = 480;
    g_SaveMgr.m_Thumbnail.pixels.assign(640 * 480, 0xFF123456u);
    ASSERT_TRUE(g_SaveMgr.Save("slot", false, nullptr));
    Bmp picture;
    ASSERT_TRUE(ReadBmp(bmp, &picture));
    EXPECT_EQ(picture.At(639, 479), 0x123456u);

    g_SaveMgr.m_Thumbnail = {};
    ASSERT_TRUE(g_SaveMgr.Save("slot", false, nullptr));
    EXPECT_TRUE(fs::exists(sav));
    EXPECT_FALSE(fs::exists(bmp));

    fs::remove(sav);
    g_SaveMgr.m_Thumbnail.width = g_SaveMgr.m_Thumbnail.height = 4;
    g_SaveMgr.m_Thumbnail.pixels.assign(16, 0xFF000000u);
    fs::permissions(data.Dir() / "save", fs::perms::owner_read | fs::perms::owner_exec);
    const pid_t child = fork();
    if (child == 0) {
        if (!testperm::ObeyFilePermissions()) _exit(2);
        _exit(g_SaveMgr.Save("slot", false, nullptr) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::permissions(data.Dir() / "save", fs::perms::owner_all);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(sav));
    EXPECT_FALSE(fs::exists(bmp));
    for (const fs::directory_entry& e : fs::directory_iterator(data.Dir() / "save"))
        EXPECT_NE(e.path().extension(), ".new") << e.path();
    g_SaveMgr = CSaveMgr{};
}

} // namespace

} // namespace save_screen_test
