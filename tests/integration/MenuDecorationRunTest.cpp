// The start menu's decoration in the real game headless (the bundled
// zt.cfg opens it) at 640 x 480 on the fixed clock of 0.033333 s, with
// screenshots by F8 at main-loop frames, probed along the edge strips' top
// rail (tools/gen_menu.py), the colours read from the strips' pictures and
// the background's:
//   - 0.6 s after the menu opens the left strip's rail reaches in from the
//     left as far as phase 0 puts it, the background beyond it, and the
//     right strip is not on the screen yet; no entry of the page shows;
//   - 0.9 s after it both rails show, each where the slide puts it, with
//     the background between them, and still no entry;
//   - 2.6 s after it, the decoration still, the rails at rest and the main
//     page's entries show.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/support/PictureRange.h"

namespace menu_decoration_run_test {

namespace {

namespace fs = std::filesystem;

// Without a world the start menu opens in the main loop's frame 202 (the
// level frame counts the main loop's then); each later frame's update
// slides the strips 960 units a second, 32 a frame. The open menu takes F8
// down in frame N as a request, and the picture frame N drew is saved:
// frame 202 + k shows k frames of slide. Over it all the opening cover,
// black, its alpha 1 - k frames' time.
constexpr int kOpenFrame = 202;
constexpr double kFrame = 0.033333;
constexpr float kSlidePerFrame = float(960.0 * kFrame);
constexpr int kShotFrames[] = {18, 27, 78}; // 0.6 s, 0.9 s, 2.6 s
enum Shot { kLeftOnly, kBothRails, kStill };
constexpr uint32_t kEntryColour = 0x40FF40;

// MenuOverlay: the strips are 832 units square, from 32 above the screen;
// the left one's right edge at 674 - slide, the right one's left edge at
// 510 + slide, the slide starting at 1024. tools/gen_menu.py: their top
// rail runs 2..38 down the screen, opaque but where the strips overlap at
// rest (510..674), over which each fades out toward its inner end. It is
// probed in its lit upper half, where its shade changes least.
constexpr float kStripSize = 832.0f, kStripTop = -32.0f;
constexpr float kRow = 10.0f;
constexpr float kOverlap = 674.0f - 510.0f;
float Slide(int frames) {
    return std::max(0.0f, 1024.0f - kSlidePerFrame * float(frames));
}
float LeftStripLeft(int frames) {
    return 674.0f - Slide(frames) - kStripSize;
}
float RightStripLeft(int frames) {
    return 510.0f + Slide(frames);
}

// What is left of a colour under the opening cover k frames after the open.
float Keep(int frames) {
    float fade = 1.0f;
    for (int i = 0; i < frames; ++i)
        fade -= float(kFrame);
    return fade < 0 ? 1.0f : 1.0f - float(uint32_t(fade * 255.0f)) / 255.0f;
}

int Channel(uint32_t c, int shift) {
    return int(c >> shift & 0xFF);
}
bool Near(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > by) return false;
    return true;
}

// The pixel of a 1024 x 768 point.
int PixelX(const Bmp& b, float x) {
    return int(x * float(b.width) / 1024.0f);
}
int PixelY(const Bmp& b, float y) {
    return int(y * float(b.height) / 768.0f);
}
uint32_t At(const Bmp& b, float x, float y) {
    return b.At(PixelX(b, x), PixelY(b, y));
}

// Pixels of the entries' colour over the main page's column of entries.
int EntryPixels(const Bmp& b) {
    int n = 0;
    for (float y = 220; y < 520; y += 1.6f)
        for (float x = 110; x < 420; x += 1.6f) {
            const uint32_t p = At(b, x, y);
            n += Channel(p, 8) > 180 && Channel(p, 16) < 150 && Channel(p, 0) < 150 &&
                 Near(p, kEntryColour, 90);
        }
    return n;
}

class MenuDecorationRun : public gamerun::FreshDataRun<> {
  protected:
    MenuDecorationRun() : FreshDataRun("zt_menu_decoration_") {}
};

TEST_F(MenuDecorationRun, TheStripsSlideInAndThePageShowsOnceTheyStandStill) {
    std::ofstream(dir_ / "zt.cfg", std::ios::app)
        << "screenwidth 640\r\nscreenheight 480\r\nBackupConsole 0\r\n";
    std::string script;
    for (int k : kShotFrames) {
        const int frame = kOpenFrame + k;
        script +=
            "@" + std::to_string(frame) + " key 66 down\n@" + std::to_string(frame + 1) + " key 66 up\n";
    }
    std::ofstream(dir_ / "script.txt") << script;
    pid_ = gamerun::StartGame(dir_, {{"SDL_VIDEODRIVER", "offscreen"},
                                     {"ZT_FRAME_TIME", "0.033333"},
                                     {"ZT_INPUT_SCRIPT", (dir_ / "script.txt").string()}});
    const fs::path last = dir_ / "zt_screen0002.bmp";
    ASSERT_TRUE(gamerun::WaitWhileRunning(
        pid_, [&] { return ScreenshotWhole(last, 640, 480); }, 120))
        << Log();
    kill(pid_, SIGTERM);
    if (gamerun::WaitExit(pid_, 60) >= 0) pid_ = -1;
    Bmp shots[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ReadScreenshot(dir_, i, &shots[i])) << i;
    ASSERT_EQ(shots[kLeftOnly].width, 640);
    const fs::path menu = dir_ / "misc" / "menu";
    const image::Image left = support::ReadPicture(menu / "menu_pasek_lewo.tga"),
                       right = support::ReadPicture(menu / "menu_pasek_prawo.tga"),
                       background = support::ReadPicture(menu / "menu.bmp");
    ASSERT_FALSE(left.Empty());
    ASSERT_FALSE(right.Empty());
    ASSERT_FALSE(background.Empty());

    // A strip's rail at x, k frames after the open, under the cover; the
    // probe stands where the rail is opaque.
    const auto rail = [&](const image::Image& strip, float stripLeft, float x, int k) {
        const support::ColourRange r =
            support::TexelsAround(strip, (x - stripLeft) / kStripSize, (kRow - kStripTop) / kStripSize);
        EXPECT_TRUE(r.opaque) << "the rail at " << x << " is opaque";
        return r.Scaled(Keep(k));
    };
    // The background alone at x.
    const auto bare = [&](const Bmp& b, float x, int k) {
        return support::ScaledPixel(background, uint32_t(b.width), uint32_t(b.height), uint32_t(PixelX(b, x)),
                                    uint32_t(PixelY(b, kRow)))
            .Scaled(Keep(k));
    };
    const auto expectIn = [](const support::ColourRange& r, uint32_t seen, const char* what, float x) {
        EXPECT_TRUE(r.Holds(seen, 4))
            << what << " at " << x << ": " << support::Channels(seen) << " not in " << r;
    };
    const auto expectOut = [](const support::ColourRange& r, uint32_t seen, const char* what, float x) {
        EXPECT_FALSE(r.Holds(seen, 4))
            << what << " at " << x << ": " << support::Channels(seen) << " in " << r;
    };

    // 0.6 s: the left rail, opaque up to the overlap's width short of the
    // strip's end; the background beyond the end and under the right
    // strip's place.
    {
        SCOPED_TRACE("0.6 s");
        const Bmp& b = shots[kLeftOnly];
        const int k = kShotFrames[kLeftOnly];
        const float leftEnd = LeftStripLeft(k) + kStripSize, opaqueEnd = leftEnd - kOverlap;
        ASSERT_GT(opaqueEnd, 40.0f) << "the opaque rail shows";
        ASSERT_LT(leftEnd, 400.0f);
        ASSERT_GT(RightStripLeft(k), 1024.0f - 80.0f) << "the right strip's rail is not opaque on the screen";
        const float onRail = opaqueEnd - 24, beyond = leftEnd + 24, far = 900;
        const support::ColourRange railAt = rail(left, LeftStripLeft(k), onRail, k);
        expectIn(railAt, At(b, onRail, kRow), "the left rail", onRail);
        expectIn(bare(b, beyond, k), At(b, beyond, kRow), "the background", beyond);
        expectOut(railAt, At(b, beyond, kRow), "no rail", beyond);
        expectIn(bare(b, far, k), At(b, far, kRow), "the background", far);
        EXPECT_EQ(EntryPixels(b), 0) << "no page before the decoration stands still";
    }
    // 0.9 s: both rails, each edge where the slide puts it, the background
    // between them.
    {
        SCOPED_TRACE("0.9 s");
        const Bmp& b = shots[kBothRails];
        const int k = kShotFrames[kBothRails];
        const float leftEnd = LeftStripLeft(k) + kStripSize, rightStart = RightStripLeft(k);
        ASSERT_LT(leftEnd + 40, rightStart) << "a gap between the strips";
        const float onLeft = leftEnd - kOverlap - 24, onRight = rightStart + kOverlap + 24,
                    between = (leftEnd + rightStart) / 2;
        ASSERT_LT(onRight, 1000.0f);
        expectIn(rail(left, LeftStripLeft(k), onLeft, k), At(b, onLeft, kRow), "the left rail", onLeft);
        expectIn(rail(right, rightStart, onRight, k), At(b, onRight, kRow), "the right rail", onRight);
        expectIn(bare(b, between, k), At(b, between, kRow), "the background", between);
        expectOut(rail(left, LeftStripLeft(k), onLeft, k), At(b, between, kRow), "no rail", between);
        EXPECT_EQ(EntryPixels(b), 0) << "no page before the decoration stands still";
    }
    // 2.6 s: the rails at rest and the page's entries.
    {
        SCOPED_TRACE("2.6 s");
        const Bmp& b = shots[kStill];
        const int k = kShotFrames[kStill];
        ASSERT_EQ(Slide(k), 0.0f);
        ASSERT_EQ(Keep(k), 1.0f);
        for (float x : {300.0f, 900.0f}) {
            const bool onLeft = x < 510.0f;
            expectIn(rail(onLeft ? left : right, onLeft ? LeftStripLeft(k) : RightStripLeft(k), x, k),
                     At(b, x, kRow), onLeft ? "the left rail" : "the right rail", x);
        }
        EXPECT_GT(EntryPixels(b), 50) << "the main page's entries";
    }
}

} // namespace
} // namespace menu_decoration_run_test
