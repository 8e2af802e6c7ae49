#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs the size types declared before it.
#include <jpeglib.h>

#include "platform/image/Decoders.h"
#include "platform/image/Image.h"

namespace image {
namespace {

// A progressive file may hold any number of scans, each a pass over the
// whole picture, so a few kilobytes could keep the decoder busy for minutes.
constexpr int kMaxScans = 500;

struct ErrorTrap {
    jpeg_error_mgr manager; // first: the library hands back this pointer
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Escape(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

// Corrupt data the decoder can read past is only warned about: a damaged
// picture still shows, as other decoders show it, and nothing goes to stderr.
void Quiet(j_common_ptr, int) {}

void LimitScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= kMaxScans) return;
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    std::snprintf(trap->message, sizeof trap->message, "more than %d scans", kMaxScans);
    std::longjmp(trap->jump, 1);
}

// Adobe's CMYK files store each ink inverted: the ink times black gives the
// channel. The pixels hold the C, M, Y, K bytes in memory order and become
// opaque ARGB.
void CmykToArgb(std::vector<uint32_t>& pixels) {
    for (uint32_t& p : pixels) {
        uint8_t ink[4];
        std::memcpy(ink, &p, 4);
        const unsigned k = ink[3];
        uint32_t argb = 0xFF000000u;
        for (int c = 0; c < 3; ++c)
            argb |= uint32_t((ink[c] * k + 127) / 255) << (16 - 8 * c);
        p = argb;
    }
}

// Nothing with a destructor lives in this frame: the library's errors leave
// it through longjmp.
bool Read(const uint8_t* data, size_t size, DecodedPicture* out, bool pixels) {
    *out = DecodedPicture();
    if (!data || size == 0 || size > ULONG_MAX) {
        out->failure = "no data";
        return false;
    }
    jpeg_decompress_struct cinfo;
    ErrorTrap trap;
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Escape;
    trap.manager.emit_message = Quiet;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out->argb.clear();
        out->width = out->height = 0;
        out->failure = trap.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const uint32_t w = cinfo.image_width, h = cinfo.image_height;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        out->failure = "bad size";
        return false;
    }
    out->width = w;
    out->height = h;
    out->channels = cinfo.num_components == 1 ? 1 : 3;
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // B, G, R, A in memory is a packed ARGB pixel on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    out->argb.resize(size_t(w) * h);
    while (cinfo.output_scanline < h) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out->argb.data() + size_t(cinfo.output_scanline) * w);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (cmyk) CmykToArgb(out->argb);
    return true;
}

} // namespace

bool JpegDecode(const uint8_t* data, size_t size, DecodedPicture* out) {
    return Read(data, size, out, true);
}

bool JpegInfo(const uint8_t* data, size_t size, DecodedPicture* out) {
    return Read(data, size, out, false);
}

} // namespace image
