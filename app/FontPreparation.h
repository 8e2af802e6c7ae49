// Font preparation: the fonts' work that needs no device, done on a thread
// of its own while the graphics driver loads, the device is made and the
// logo shows. It makes the three
// TrueType faces (`TTFont`) with their atlas pictures, and the two bitmap
// fonts' glyph tables and glowing pictures (`EFont`, from faces 1 and 2).
//
// What is taken is what the taker would have built itself: a face is taken
// only for the same index, family and height, a bitmap font only from the
// same face file and height; anything else (or nothing prepared, or a
// preparation that failed) is built by the caller as before, with its own
// log lines. The first take waits for the thread; after it the main thread
// alone uses fonts, as before. Stop() waits for the thread and drops what
// was not taken (the device's release, and the program's end).
#pragma once

#include <cstdint>
#include <memory>

#include "app/Font.h"
#include "platform/font/Font.h"
#include "platform/image/Image.h"

namespace fontprep {

struct PreparedFace {
    std::unique_ptr<font::Face> face;
    image::Image atlas;
};

// Starts the thread for fonts at the vertical 2D scale `scaleY` (font 0's
// height follows it); nothing when one was started and not stopped, or when
// the program may run on one processor only (the thread would take turns
// with the main thread's start). The game starts it while its main thread
// waits for the graphics driver, so that it is done before the device's
// work (and the effects' worker) needs the processors.
void Start(float scaleY);
// Waits for the thread, then drops everything not taken.
void Stop();

// Face `index` with its atlas, when it was made for `family` at `height`.
bool TakeFace(uint32_t index, const char* family, int height, PreparedFace* out);
// The glyph tables (into `slot`, whose width must match) and the picture of
// the bitmap font made from TrueType font `ttIndex`, when that font was
// drawn from a face of `face`'s file and height.
bool TakeSlot(uint32_t ttIndex, const font::Face* face, EFont::Slot& slot, image::Image* glyphs);

} // namespace fontprep
