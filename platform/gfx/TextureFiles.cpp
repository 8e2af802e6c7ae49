/*
 * Loads picture files through the image library into device textures and surfaces, and writes a
 * surface back out as a BMP file. Decode turns a TextureLoad into decoding options. The two
 * texture creators make a managed texture, then pass FillFace lock and unlock callbacks, so one
 * routine fills plain textures and each cube face level by level. Surface loading is split into
 * PrepareSurfacePicture, which needs no device, and FillSurface, which copies into a surface of
 * the fitted size; LoadSurfaceFromFile chains the two. Failures return InvalidCall or the device's
 * own result, with a message in error when one is passed.
 */
#include "platform/gfx/TextureFiles.h"

#include <cstring>
#include <utility>

namespace gfx {
namespace {

// Callers creating textures pass alpha true, so an uncompressed file always loads into A8R8G8B8,
// while the reported Format follows the file's own alpha.
Format TextureFormatOf(image::Compression c, bool alpha) {
    switch (c) {
    case image::Compression::Dxt1:
        return Format::Dxt1;
    case image::Compression::Dxt3:
        return Format::Dxt3;
    case image::Compression::Dxt5:
        return Format::Dxt5;
    case image::Compression::None:
        break;
    }
    return alpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
}

ImageInfo InfoOf(const image::Picture& p) {
    ImageInfo i;
    i.Width = p.width;
    i.Height = p.height;
    i.MipLevels = p.levels;
    i.FileFormat = p.format;
    i.HasAlpha = p.hasAlpha;
    i.Format = TextureFormatOf(p.compression, p.hasAlpha);
    i.Type = p.IsCube() ? ResourceType::CubeTexture : ResourceType::Texture;
    return i;
}

// The picture into a locked level, every pixel equal to `colorKey` (when not
// 0) made transparent black on the way.
void CopyInto(const image::Image& img, const LockedRect& lr, uint32_t colorKey = 0) {
    // Rows are copied one at a time because the lock's pitch may exceed width * 4. For example,
    // width 3 with pitch 16 puts row y at byte y * 16 of the level and at pixel y * 3 of the
    // source.
    for (uint32_t y = 0; y < img.height; ++y) {
        uint8_t* to = static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
        const uint32_t* from = img.pixels.data() + size_t(y) * img.width;
        if (colorKey == 0) {
            std::memcpy(to, from, size_t(img.width) * 4);
            continue;
        }
        for (uint32_t x = 0; x < img.width; ++x) {
            // The key is compared with the whole 32-bit value, alpha included.
            const uint32_t p = from[x] == colorKey ? 0 : from[x];
            std::memcpy(to + size_t(x) * 4, &p, 4);
        }
    }
}

bool Decode(const char* fileName, const TextureLoad& load, image::Picture* p, std::string* error) {
    image::DecodeOptions o;
    o.skipTopLevels = load.skipTopLevels;
    // Blocks are kept only when nothing needs texels: a colour key has to see decoded pixels.
    o.keepBlocks = !load.decodeCompressed && load.colorKey == 0;
    o.decodeBlocks = false;
    return image::LoadFile(fileName, p, error, o);
}

// Fills the levels of one face: the file's blocks or texels, or a chain made
// by halving the top level when the file has fewer levels than the texture.
// A made level is filtered from the one above it (unkeyed, as the file held
// it) into one of two buffers used in turn, so that a chain costs two
// allocations and no copy of the file's own levels.
template <typename Lock, typename Unlock>
void FillFace(const image::Picture& p, uint32_t face, uint32_t levels, uint32_t colorKey, Lock lock,
              Unlock unlock) {
    // A file with several levels, or one with compressed blocks, supplies every level itself. Only
    // an uncompressed single-level picture gets a resampled chain.
    const bool ownLevels = p.levels > 1 || p.compression != image::Compression::None;
    image::Image made[2];
    const image::Image* level = nullptr;
    for (uint32_t l = 0; l < levels; ++l) {
        if (p.compression == image::Compression::None) {
            if (l == 0 || ownLevels) {
                level = &p.Surface(face, l);
            } else {
                // The buffers alternate so a level is never resampled into the buffer it reads.
                // Level 1 goes into made[1] from the file's top level, and level 2 goes into
                // made[0] from made[1].
                image::Image* next = &made[l % 2];
                image::ResampleInto(*level, image::LevelSize(p.width, l), image::LevelSize(p.height, l),
                                    next);
                level = next;
            }
        }
        // A level the file's bytes or picture cover whole is not zeroed first.
        const uint32_t w = image::LevelSize(p.width, l), h = image::LevelSize(p.height, l);
        // For example, a 256-wide file at level 2 needs 64 texels across. A compressed level
        // counts as whole when its byte count matches CompressedBytes for that size. Only then may
        // the lock discard the old contents.
        const bool whole =
            p.compression != image::Compression::None
                ? p.blocks[size_t(face) * p.levels + l].size() == image::CompressedBytes(p.compression, w, h)
                : level->width == w && level->height == h;
        LockedRect lr;
        // A level that fails to lock is left as created, and the remaining levels are still
        // filled.
        if (!lock(l, &lr, whole ? lock::Discard : 0u)) continue;
        if (p.compression != image::Compression::None) {
            // Blocks are stored face-major: face * levels + level.
            const std::vector<uint8_t>& b = p.blocks[size_t(face) * p.levels + l];
            std::memcpy(lr.pBits, b.data(), b.size());
        } else {
            CopyInto(*level, lr, colorKey);
        }
        unlock(l);
    }
}

} // namespace

Result GetImageInfoFromFile(const char* fileName, ImageInfo* info, std::string* error) {
    if (!fileName || !info) return Result::InvalidCall;
    image::Info i;
    if (!image::LoadFileInfo(fileName, &i, error)) return Result::InvalidCall;
    *info = ImageInfo();
    info->Width = i.width;
    info->Height = i.height;
    info->MipLevels = i.levels;
    info->FileFormat = i.format;
    info->HasAlpha = i.hasAlpha;
    info->Format = TextureFormatOf(i.compression, i.hasAlpha);
    // Six faces in the header mark a cube map.
    info->Type = i.faces == 6 ? ResourceType::CubeTexture : ResourceType::Texture;
    return Result::Ok;
}

Result CreateTextureFromFile(Device* device, const char* fileName, const TextureLoad& load, Texture** out,
                             ImageInfo* info, std::string* error) {
    if (!device || !fileName || !out) return Result::InvalidCall;
    *out = nullptr;
    image::Picture p;
    if (!Decode(fileName, load, &p, error)) return Result::InvalidCall;
    if (p.IsCube()) {
        if (error) *error = std::string(fileName) + ": a cube map is not a 2D texture";
        return Result::InvalidCall;
    }
    if (info) *info = InfoOf(p);
    const bool ownLevels = p.levels > 1 || p.compression != image::Compression::None;
    Texture* t = nullptr;
    // Zero levels asks the device for a full chain.
    Result r = device->CreateTexture(p.width, p.height, ownLevels ? p.levels : 0, 0,
                                     TextureFormatOf(p.compression, true), Pool::Managed, &t);
    if (r != Result::Ok) {
        if (error) *error = std::string(fileName) + ": cannot create the texture (" + ResultName(r) + ")";
        return r;
    }
    // The level count comes from the texture, so a chain the device built is filled to its end.
    FillFace(
        p, 0, t->LevelCount(), load.colorKey,
        [&](uint32_t l, LockedRect* lr, uint32_t flags) {
            return t->LockRect(l, lr, nullptr, flags) == Result::Ok;
        },
        [&](uint32_t l) { t->UnlockRect(l); });
    *out = t;
    return Result::Ok;
}

Result CreateCubeTextureFromFile(Device* device, const char* fileName, const TextureLoad& load,
                                 CubeTexture** out, ImageInfo* info, std::string* error) {
    if (!device || !fileName || !out) return Result::InvalidCall;
    *out = nullptr;
    image::Picture p;
    if (!Decode(fileName, load, &p, error)) return Result::InvalidCall;
    if (!p.IsCube()) {
        if (error) *error = std::string(fileName) + ": not a cube map";
        return Result::InvalidCall;
    }
    if (info) *info = InfoOf(p);
    const bool ownLevels = p.levels > 1 || p.compression != image::Compression::None;
    CubeTexture* t = nullptr;
    // Only the width is passed, because cube faces are square.
    Result r = device->CreateCubeTexture(p.width, ownLevels ? p.levels : 0, 0,
                                         TextureFormatOf(p.compression, true), Pool::Managed, &t);
    if (r != Result::Ok) {
        if (error)
            *error = std::string(fileName) + ": cannot create the cube texture (" + ResultName(r) + ")";
        return r;
    }
    // Each face gets its own FillFace call, with its face captured by the lock and unlock
    // callbacks.
    for (uint32_t face = 0; face < CubeFaceCount; ++face) {
        const CubeFace f = static_cast<CubeFace>(face);
        FillFace(
            p, face, t->LevelCount(), load.colorKey,
            [&](uint32_t l, LockedRect* lr, uint32_t flags) {
                return t->LockRect(f, l, lr, nullptr, flags) == Result::Ok;
            },
            [&](uint32_t l) { t->UnlockRect(f, l); });
    }
    *out = t;
    return Result::Ok;
}

SurfacePicture PrepareSurfacePicture(const char* fileName, uint32_t width, uint32_t height,
                                     uint32_t colorKey) {
    SurfacePicture out;
    out.width = width;
    out.height = height;
    // With no file name the result stays unloaded with an empty error.
    if (!fileName) return out;
    image::Picture p;
    if (!image::LoadFile(fileName, &p, &out.error)) return out;
    out.info = InfoOf(p);
    // A picture of the asked size is used as it is, not copied.
    image::Image& first = p.surfaces[0];
    // Only the first surface is used; for a cube map, that is one face's top level.
    out.image = first.width == width && first.height == height ? std::move(first)
                                                               : image::Resample(first, width, height);
    image::ApplyColorKey(out.image, colorKey);
    out.loaded = true;
    return out;
}

Result FillSurface(Surface* surface, const SurfacePicture& picture, ImageInfo* info, std::string* error) {
    if (!surface) return Result::InvalidCall;
    // The size check comes first, so a loaded picture fitted to another size fails without any
    // message.
    if (picture.width != surface->Width() || picture.height != surface->Height()) return Result::InvalidCall;
    if (!picture.loaded) {
        if (error) *error = picture.error;
        return Result::InvalidCall;
    }
    if (info) *info = picture.info;
    LockedRect lr;
    Result r = surface->LockRect(&lr, nullptr, 0);
    if (r != Result::Ok) return r;
    // No key is passed here because PrepareSurfacePicture already applied it.
    CopyInto(picture.image, lr);
    surface->UnlockRect();
    return Result::Ok;
}

Result LoadSurfaceFromFile(Surface* surface, const char* fileName, uint32_t colorKey, ImageInfo* info,
                           std::string* error) {
    if (!surface || !fileName) return Result::InvalidCall;
    // The picture is fitted to this surface's own size, so the size check in FillSurface passes.
    return FillSurface(
        surface, PrepareSurfacePicture(fileName, surface->Width(), surface->Height(), colorKey), info, error);
}

Result SaveSurfaceToBmp(Surface* surface, const char* fileName) {
    if (!surface || !fileName) return Result::InvalidCall;
    LockedRect lr;
    // A failed lock returns the device's result before anything is written.
    Result r = surface->LockRect(&lr, nullptr, lock::ReadOnly);
    if (r != Result::Ok) return r;
    image::Image img;
    img.width = surface->Width();
    img.height = surface->Height();
    img.pixels.resize(size_t(img.width) * img.height);
    // Each row takes width * 4 bytes from the pitched lock, dropping any row padding.
    for (uint32_t y = 0; y < img.height; ++y) {
        std::memcpy(img.pixels.data() + size_t(y) * img.width,
                    static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), size_t(img.width) * 4);
    }
    surface->UnlockRect();
    // A failed write is reported as InvalidCall.
    return image::SaveBmp(fileName, img) ? Result::Ok : Result::InvalidCall;
}

} // namespace gfx
