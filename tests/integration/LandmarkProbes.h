// What a screenshot of the played game shows at the road's landmarks, read
// by colours the game draws with: the menu's labels, the loading screen's
// briefing, the subtitles, the cut-scenes' bars, the fades.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "game/story/LoadScreen.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "tests/integration/BmpFile.h"

namespace landmarks {

inline int Channel(uint32_t p, int shift) {
    return int(p >> shift & 0xFF);
}

inline bool Near(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > by) return false;
    return true;
}

// Pixels within `by` of `colour` in the rectangle x0..x1, y0..y1 (pixels,
// ends left out).
inline int CountNear(const Bmp& b, uint32_t colour, int by, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < b.height; ++y)
        for (int x = x0; x < x1 && x < b.width; ++x)
            n += Near(b.At(x, y), colour, by);
    return n;
}

// The mean of the three channels over the picture.
inline double Brightness(const Bmp& b) {
    double sum = 0;
    for (uint32_t p : b.px)
        sum += double(Channel(p, 16) + Channel(p, 8) + Channel(p, 0)) / 3.0;
    return b.px.empty() ? 0.0 : sum / double(b.px.size());
}

// The helicopter's olive paint.
inline bool Olive(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return g > 30 && g > r && r > b + 10;
}

// The olive pixels in the sky, above the picture's upper two fifths: over
// the pad the helicopter would take hundreds.
inline int OliveInTheSky(const Bmp& b) {
    int olive = 0;
    for (int y = 0; y < b.height * 2 / 5; ++y)
        for (int x = 0; x < b.width; ++x)
            olive += Olive(b.At(x, y)) ? 1 : 0;
    return olive;
}

// The credits roll's letters (light, near white) in the screen's lower
// half, in the middle column.
inline int RollPixels(const Bmp& b) {
    int text = 0;
    for (int y = b.height / 2; y < b.height * 9 / 10; ++y)
        for (int x = b.width / 4; x < b.width * 3 / 4; ++x) {
            const uint32_t p = b.At(x, y);
            if (Channel(p, 16) > 120 && Channel(p, 8) > 160 && Channel(p, 0) > 160) ++text;
        }
    return text;
}

// The mean brightness beside the roll, at the screen's left in its upper
// half: the world through the credits' half-dark quad.
inline double BesideTheRoll(const Bmp& b) {
    double side = 0;
    int n = 0;
    for (int y = b.height / 10; y < b.height / 2; ++y)
        for (int x = 2; x < b.width / 8; ++x, ++n)
            side += double(Channel(b.At(x, y), 16) + Channel(b.At(x, y), 8) + Channel(b.At(x, y), 0));
    return n ? side / (3.0 * n) : 0.0;
}

// The subtitle's letters (the HUD's subtitle colour, blended into the view
// at their edges) in the picture's lowest third.
inline int SubtitlePixels(const Bmp& b) {
    const uint32_t c = CPanel::SUBTITLE_COLOR;
    int n = 0;
    for (int y = b.height * 2 / 3; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.At(x, y);
            const int r = Channel(p, 16), g = Channel(p, 8), bl = Channel(p, 0);
            n += r > Channel(c, 16) - 39 && g > Channel(c, 8) - 39 && bl > Channel(c, 0) - 47 &&
                 r > bl + 15 && g > bl + 10;
        }
    return n;
}

// The menu page's title, centred at 512 on row 130 of the 1024 x 768
// screen, in the label colour.
inline int MenuTitlePixels(const Bmp& b) {
    return CountNear(b, CMenu::COLOUR_LABEL, 32, 400 * b.width / 1024, 128 * b.height / 768,
                     624 * b.width / 1024, 156 * b.height / 768);
}

// The loading screen's briefing lines, centred in the band from row 20 of
// the 1024 x 768 screen down, three lines of 22 rows.
inline int BriefingPixels(const Bmp& b) {
    return CountNear(b, LoadScreen::TEXT_COLOR, 32, 0, 16 * b.height / 768, b.width, 110 * b.height / 768);
}

} // namespace landmarks
