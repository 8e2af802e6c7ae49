// The library decoders behind one small interface that always returns packed
// ARGB pixels as Image holds them (rows top-down), so that a decoded picture
// becomes an Image without another copy: stb_image for BMP, TGA and PNG, libjpeg-turbo for
// JPEG (stb_image's JPEG decoder reads outside its tables on corrupt Huffman
// data; libjpeg-turbo checks every code it decodes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

struct DecodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0; // what the file held (1..4)
    std::vector<uint32_t> argb;
    std::string failure;
};

bool StbDecode(const uint8_t* data, size_t size, DecodedPicture* out);
// The size and channels the file declares, from its header alone (argb
// stays empty).
bool StbInfo(const uint8_t* data, size_t size, DecodedPicture* out);

bool JpegDecode(const uint8_t* data, size_t size, DecodedPicture* out);
bool JpegInfo(const uint8_t* data, size_t size, DecodedPicture* out);

} // namespace image
