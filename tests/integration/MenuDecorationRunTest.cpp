// The start menu's decoration in the real game headless (the bundled
// zt.cfg's StartMenu 1) at 640 x 480 on the fixed clock of 0.033333 s, with
// screenshots by F8 at main-loop frames:
//   - 0.5 s after the menu opens the edge strips stand where phase 0 puts
//     them: the left one's faint rim just in from the left edge, the right
//     one still off the screen, and no entry of the page;
//   - 0.9 s after it both strips' probe patches show, each edge where the
//     slide puts it, and still no entry;
//   - 2.6 s after it, the decoration still, the main page's entries show.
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
constexpr int kShotFrames[] = {15, 27, 78}; // 0.5 s, 0.9 s, 2.6 s
enum Shot { kHalfSecond, kBothPatches, kStill };

// tools/gen_menu.py: each strip a 64-texel picture clear but for a faint
// rim (texels 8..55, alpha 60) around a flat patch (texels 16..47); the
// background's field a vertical ramp, the entries in the button colour.
constexpr uint32_t kLeftPatch = 0xAA3C3C, kRightPatch = 0x3C9646;
constexpr float kRimAlpha = 60.0f / 255.0f;
constexpr uint32_t kFieldTop = 0x161C22, kFieldBottom = 0x0A0C10;
constexpr uint32_t kEntryColour = 0x40FF40;

// MenuOverlay: the strips are 832 units square, from 32 above the screen;
// the left one's right edge at 674 - slide, the right one's left edge at
// 510 + slide, the slide starting at 1024.
constexpr float kStripSize = 832.0f, kStripTop = -32.0f;
float Slide(int frames) {
    return std::max(0.0f, 1024.0f - kSlidePerFrame * float(frames));
}
// Where a texel column of a strip stands, in units.
float LeftStripAt(int frames, float texel) {
    return 674.0f - Slide(frames) - kStripSize + kStripSize * texel / 64.0f;
}
float RightStripAt(int frames, float texel) {
    return 510.0f + Slide(frames) + kStripSize * texel / 64.0f;
}
constexpr float kPatchTop = kStripTop + kStripSize * 16 / 64, kPatchBottom = kStripTop + kStripSize * 48 / 64;

int Channel(uint32_t c, int shift) {
    return int(c >> shift & 0xFF);
}
bool Near(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > by) return false;
    return true;
}
// The field's colour at a height of the 1024 x 768 screen.
uint32_t Field(float y) {
    const float t = y / 767.0f;
    uint32_t c = 0;
    for (int shift : {0, 8, 16}) {
        const float a = float(Channel(kFieldTop, shift)), b = float(Channel(kFieldBottom, shift));
        c |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    return c;
}
// `over` under a strip's rim.
uint32_t UnderRim(uint32_t over, uint32_t strip) {
    uint32_t c = 0;
    for (int shift : {0, 8, 16})
        c |= uint32_t(std::lround(float(Channel(over, shift)) * (1 - kRimAlpha) +
                                  float(Channel(strip, shift)) * kRimAlpha))
             << shift;
    return c;
}

// `c` under the opening cover k frames after the open.
uint32_t Covered(uint32_t c, int frames) {
    float fade = 1.0f;
    for (int i = 0; i < frames; ++i)
        fade -= float(kFrame);
    const float keep = fade < 0 ? 1.0f : 1.0f - float(uint32_t(fade * 255.0f)) / 255.0f;
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround(float(Channel(c, shift)) * keep)) << shift;
    return out;
}

uint32_t At(const Bmp& b, float x, float y) {
    return b.At(int(x * float(b.width) / 1024.0f), int(y * float(b.height) / 768.0f));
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
        pid_,
        [&] {
            std::error_code e;
            const auto size = fs::file_size(last, e);
            return !e && size >= 54u + 640u * 480u * 3u;
        },
        120))
        << Log();
    kill(pid_, SIGTERM);
    if (gamerun::WaitExit(pid_, 60) >= 0) pid_ = -1;
    Bmp shots[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ReadScreenshot(dir_, i, &shots[i])) << i;
    ASSERT_EQ(shots[kHalfSecond].width, 640);
    constexpr float kRow = 384; // inside both patches' height
    static_assert(kRow > kPatchTop && kRow < kPatchBottom);
    const uint32_t field = Field(kRow);

    // 0.5 s: of the strips only the left one's rim shows, up to its edge;
    // the field beyond it and where the right strip will come.
    {
        SCOPED_TRACE("0.5 s");
        const Bmp& b = shots[kHalfSecond];
        const int k = kShotFrames[kHalfSecond];
        const float rimEdge = LeftStripAt(k, 56);
        ASSERT_GT(rimEdge, 16.0f) << "the rim shows";
        ASSERT_LT(LeftStripAt(k, 48), 0.0f) << "the patch does not";
        ASSERT_GT(RightStripAt(k, 8), 1024.0f) << "nor the right strip";
        const uint32_t rim = Covered(UnderRim(field, kLeftPatch), k), bare = Covered(field, k);
        EXPECT_TRUE(Near(At(b, rimEdge - 12, kRow), rim, 4)) << std::hex << At(b, rimEdge - 12, kRow);
        EXPECT_TRUE(Near(At(b, rimEdge + 12, kRow), bare, 3)) << std::hex << At(b, rimEdge + 12, kRow);
        EXPECT_TRUE(Near(At(b, 1000, kRow), bare, 3)) << std::hex << At(b, 1000, kRow);
        EXPECT_EQ(EntryPixels(b), 0) << "no page before the decoration stands still";
    }
    // 0.9 s: both patches, each edge where the slide puts it.
    {
        SCOPED_TRACE("0.9 s");
        const Bmp& b = shots[kBothPatches];
        const int k = kShotFrames[kBothPatches];
        const float leftEdge = LeftStripAt(k, 48), rightEdge = RightStripAt(k, 16);
        ASSERT_GT(leftEdge, 32.0f);
        ASSERT_LT(rightEdge, 1000.0f);
        const uint32_t left = Covered(kLeftPatch, k), right = Covered(kRightPatch, k);
        EXPECT_TRUE(Near(At(b, leftEdge - 12, kRow), left, 6)) << std::hex << At(b, leftEdge - 12, kRow);
        EXPECT_FALSE(Near(At(b, leftEdge + 12, kRow), left, 30)) << std::hex << At(b, leftEdge + 12, kRow);
        EXPECT_TRUE(Near(At(b, rightEdge + 12, kRow), right, 6)) << std::hex << At(b, rightEdge + 12, kRow);
        EXPECT_FALSE(Near(At(b, rightEdge - 12, kRow), right, 30)) << std::hex << At(b, rightEdge - 12, kRow);
        EXPECT_EQ(EntryPixels(b), 0) << "no page before the decoration stands still";
    }
    // 2.6 s: the strips at rest and the page's entries.
    {
        SCOPED_TRACE("2.6 s");
        const Bmp& b = shots[kStill];
        const int k = kShotFrames[kStill];
        ASSERT_EQ(Slide(k), 0.0f);
        EXPECT_TRUE(Near(At(b, RightStripAt(k, 24), kRow), kRightPatch, 6))
            << std::hex << At(b, RightStripAt(k, 24), kRow);
        EXPECT_GT(EntryPixels(b), 50) << "the main page's entries";
    }
}

} // namespace
} // namespace menu_decoration_run_test
