// The real game headless on the helipad (worlds\level_10.w) at 320 x 240 on
// a fixed clock of 0.05 s, the outro started from the console: the HUD
// (the minimap's ring and the weapon plate in the frame colour, the
// crosshair's bars in the label colour) stands over the view before it, and
// is gone from the outro, which has the cut-scene's 128-unit letterbox, and
// from the credits its end starts, which have the panoramic view's 96-unit
// bars over the roll and the world darkened by half.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"

namespace cinematic_hud_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames. F8 (66) takes a picture: before the outro, 3 s into it (its
// fade from black over), and 5 s into the credits, which its 9 s start.
constexpr const char* kScript = "20 console Action level_10_quiet\n"
                                "230 key 66 down\n231 key 66 up\n"
                                "240 console CutScene outro_scene\n"
                                "300 key 66 down\n301 key 66 up\n"
                                "520 key 66 down\n521 key 66 up\n"
                                "530 console Cinematic_done\n";
enum Shot { kBefore, kInOutro, kInCredits };

const gamerun::SharedRun& Helipad() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_cinematic_hud_", "CinematicHudRun",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows 0\n"
                   "DrawPostprocess 0\nrunworld worlds\\level_10.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.05"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Cinematic_done") != std::string::npos; }, 300);
    return run;
}

bool Near(uint32_t p, uint32_t rgb, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(p >> shift & 0xFF) - int(rgb >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// The HUD's colours (the frame colour at full health, the crosshair's).
constexpr uint32_t kFrameColour = 0x9AEAFB, kLabelColour = 0xB5B296;

// Where each element stands on the virtual 1024 x 768 screen (the minimap
// keeps to the vertical scale on both axes), and its colour.
struct Element {
    const char* name;
    float left, top, right, bottom;
    bool verticalScale;
    uint32_t colour;
    int least; // pixels of the colour the element shows at 320 x 240
};
constexpr Element kElements[] = {{"minimap", 20, 560, 180, 750, true, kFrameColour, 300},
                                 {"weapon plate", 858, 526, 1008, 746, false, kFrameColour, 600},
                                 {"crosshair", 496, 368, 528, 400, false, kLabelColour, 4}};

class CinematicHudRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        gamerun::RemoveRunDirectory(Helipad().dir, suite && suite->Failed());
    }
    void SetUp() override {
        ASSERT_TRUE(Helipad().reached) << Helipad().Log();
        for (int s = kBefore; s <= kInCredits; ++s)
            ASSERT_TRUE(ReadScreenshot(Helipad().dir, s, &shots_[s])) << s;
    }
    int Pixels(Shot s, const Element& e) const {
        const Bmp& b = shots_[s];
        const float sx = float(e.verticalScale ? b.height : b.width) / (e.verticalScale ? 768 : 1024),
                    sy = float(b.height) / 768;
        int n = 0;
        for (int y = int(e.top * sy); y < int(e.bottom * sy); ++y)
            for (int x = int(e.left * sx); x < int(e.right * sx); ++x)
                n += Near(b.At(x, y), e.colour, 8);
        return n;
    }
    // The share of the rows from `top` to `bottom` (virtual units) that
    // are black in three quarters of their width at least (a subtitle
    // stands on the lower bar).
    double BlackRows(Shot s, float top, float bottom) const {
        const Bmp& b = shots_[s];
        const int y0 = int(top * float(b.height) / 768), y1 = int(bottom * float(b.height) / 768);
        int black = 0;
        for (int y = y0; y < y1; ++y) {
            int n = 0;
            for (int x = 0; x < b.width; ++x)
                n += Near(b.At(x, y), 0, 4);
            black += n * 4 >= b.width * 3;
        }
        return y1 > y0 ? double(black) / (y1 - y0) : 0.0;
    }
    Bmp shots_[3];
};
GAMERUN_SHARED_SUITE(CinematicHudRun);

TEST_F(CinematicHudRun, TheHudStandsBeforeTheOutroAndIsGoneFromTheOutroAndTheCredits) {
    const std::string log = Helipad().Log();
    ASSERT_TRUE(gamerun::Before(log, "CutScene outro_scene", "level_10 credits"));
    ASSERT_TRUE(gamerun::Before(log, "level_10 credits", "Cinematic_done"));
    for (const Element& e : kElements) {
        EXPECT_GE(Pixels(kBefore, e), e.least) << e.name;
        EXPECT_EQ(Pixels(kInOutro, e), 0) << e.name << " over the outro";
        EXPECT_EQ(Pixels(kInCredits, e), 0) << e.name << " over the credits";
    }
}

// Which view hides it: the cut-scene's hard letterbox (128 units) over the
// outro, the panoramic view's bars (96 units, slid in) over the credits;
// no bars before.
TEST_F(CinematicHudRun, TheOutroHasTheHardLetterboxAndTheCreditsThePanoramicBars) {
    struct Case {
        Shot shot;
        float bar; // virtual units, 0: none
    };
    for (const Case& c : {Case{kBefore, 0}, Case{kInOutro, 128}, Case{kInCredits, 96}}) {
        SCOPED_TRACE(c.shot);
        if (c.bar > 0) {
            EXPECT_GT(BlackRows(c.shot, 0, c.bar - 4), 0.95);
            EXPECT_GT(BlackRows(c.shot, 768 - c.bar + 4, 768), 0.95);
        }
        // Below the top bar the world shows.
        EXPECT_LT(BlackRows(c.shot, c.bar + 4, 160), 0.05);
    }
}

} // namespace

} // namespace cinematic_hud_run_test
