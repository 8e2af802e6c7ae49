/*
 * Wraps stb_image, built here for BMP, TGA and PNG from memory only, behind two calls that fill a
 * DecodedPicture: StbDecode turns the library's RGBA bytes into packed ARGB, and StbInfo reads
 * only size and channels. Both refuse null, empty or over-INT_MAX input, since the library takes
 * an int length.
 */
#include "platform/image/Decoders.h"

#include <climits>

#include "platform/image/Image.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
// stb's own side limit, held equal to kMaxSide below, so the library itself refuses larger sides.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace image {

static_assert(STBI_MAX_DIMENSIONS == kMaxSide);

static const char* Reason() {
    const char* r = stbi_failure_reason();
    return r ? r : "unknown format";
}

bool StbDecode(const uint8_t* data, size_t size, DecodedPicture* out) {
    *out = DecodedPicture();
    if (!data || size == 0 || size > size_t(INT_MAX)) {
        out->failure = "no data";
        return false;
    }
    int w = 0, h = 0, n = 0;
    // The 4 asks for RGBA whatever the file holds; n still gives the file's channel count, which
    // sets hasAlpha.
    stbi_uc* p = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    if (!p) {
        out->failure = Reason();
        return false;
    }
    out->width = uint32_t(w);
    out->height = uint32_t(h);
    out->channels = n;
    out->argb.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < out->argb.size(); ++i) {
        const stbi_uc* s = p + i * 4;
        // Bytes R,G,B,A of 10,20,30,255 become 0xFF0A141E.
        out->argb[i] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    stbi_image_free(p);
    return true;
}

bool StbInfo(const uint8_t* data, size_t size, DecodedPicture* out) {
    *out = DecodedPicture();
    if (!data || size == 0 || size > size_t(INT_MAX)) {
        out->failure = "no data";
        return false;
    }
    int w = 0, h = 0, n = 0;
    // A top-down BMP declares a negative height.
    const bool known = stbi_info_from_memory(data, int(size), &w, &h, &n) != 0;
    // INT_MIN stays negative, since negating it overflows, and fails below as a bad size.
    if (known && h < 0 && h != INT_MIN) h = -h;
    if (!known || w <= 0 || h <= 0) {
        out->failure = known ? "bad size" : Reason();
        return false;
    }
    out->width = uint32_t(w);
    out->height = uint32_t(h);
    out->channels = n;
    return true;
}

} // namespace image
