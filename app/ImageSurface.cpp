/*
 * Keeps one picture in a system-memory surface made in the back buffer's format and copies it
 * unscaled onto the back buffer. Loading, capturing and drawing each fetch render target 0 afresh
 * from g_pD3DInterface. A load reads the back buffer's size and format, releases the old surface,
 * creates the new one, then fills it either from a file or from a picture Prepare made ahead. Each
 * successful load or capture sets the source rectangle to the whole surface, and that rectangle
 * chooses what Draw copies.
 */
#include "app/ImageSurface.h"

#include <string>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "platform/gfx/Ref.h"

namespace {
// Opaque black in the file becomes transparent black.
constexpr uint32_t kColorKey = 0xFF000000;
} // namespace

// Until a load, capture or SetRect, the source rectangle covers 256 x 256 pixels from the corner.
ImageSurface::ImageSurface() : m_SourceRect{0, 0, 256, 256}, m_iDestX(0), m_iDestY(0) {}

ImageSurface::~ImageSurface() {
    Release();
}

void ImageSurface::Release() {
    m_pSurface.reset();
}

uint32_t ImageSurface::GetWidth() const {
    return m_pSurface ? m_pSurface->Width() : 0;
}
uint32_t ImageSurface::GetHeight() const {
    return m_pSurface ? m_pSurface->Height() : 0;
}

int ImageSurface::LoadFromFile(const char* name, bool backBufferSize, uint32_t width, uint32_t height) {
    return LoadSurface(name, backBufferSize, width, height, nullptr);
}

int ImageSurface::LoadPrepared(const char* name, const gfx::SurfacePicture& picture) {
    return LoadSurface(name, false, picture.width, picture.height, &picture);
}

int ImageSurface::LoadSurface(const char* name, bool backBufferSize, uint32_t width, uint32_t height,
                              const gfx::SurfacePicture* prepared) {
    if (!name || !IsValidPath(name)) {
        ErrorLog(name ? name : "", nullptr);
        return -1;
    }
    gfx::Device* d = g_pD3DInterface;
    if (!d) return -1;
    gfx::Ref<gfx::Surface> back;
    if (d->GetRenderTarget(0, back.put()) != gfx::Result::Ok || !back) return -1;
    const uint32_t backW = back->Width(), backH = back->Height();
    const gfx::Format format = back->GetFormat();
    // Only the back buffer's size and format are needed, so its reference is dropped before the
    // old picture is released and the new surface is made.
    back.reset();
    Release();
    if (backBufferSize) {
        width = backW;
        height = backH;
    }
    // The surface takes the back buffer's format, the one Draw later copies it into.
    if (d->CreateOffscreenPlainSurface(width, height, format, gfx::Pool::SystemMem, m_pSurface.put()) !=
        gfx::Result::Ok) {
        m_pSurface.reset();
        return -1;
    }
    std::string error;
    // A prepared picture is copied in as it stands; otherwise the file is decoded and scaled here,
    // with kColorKey.
    const gfx::Result r = prepared
                              ? gfx::FillSurface(m_pSurface, *prepared, &m_ImageInfo, &error)
                              : gfx::LoadSurfaceFromFile(m_pSurface, name, kColorKey, &m_ImageInfo, &error);
    if (r != gfx::Result::Ok) {
        // A failure that gives no message logs the file name instead.
        g_Console.Print(error.empty() ? name : error.c_str());
        Release();
        return -1;
    }
    // The source rectangle becomes the whole new surface. With backBufferSize on an 800 x 600 back
    // buffer it is {0, 0, 800, 600}, whatever width and height were passed.
    m_SourceRect = {0, 0, int32_t(width), int32_t(height)};
    return 0;
}

int ImageSurface::CaptureBackBuffer() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return -1;
    gfx::Ref<gfx::Surface> back;
    if (d->GetRenderTarget(0, back.put()) != gfx::Result::Ok || !back) return -1;
    const uint32_t w = back->Width(), h = back->Height();
    // A surface from the last capture is reused while its size and format still match the back
    // buffer; a loaded picture of another size is replaced.
    if (!m_pSurface || m_pSurface->Width() != w || m_pSurface->Height() != h ||
        m_pSurface->GetFormat() != back->GetFormat()) {
        Release();
        if (d->CreateOffscreenPlainSurface(w, h, back->GetFormat(), gfx::Pool::SystemMem, m_pSurface.put()) !=
            gfx::Result::Ok) {
            m_pSurface.reset();
            return -1;
        }
    }
    if (d->GetRenderTargetData(back, m_pSurface) != gfx::Result::Ok) {
        Release();
        return -1;
    }
    // A capture comes from no file, so the image info of an earlier load is cleared.
    m_ImageInfo = {};
    m_SourceRect = {0, 0, int32_t(w), int32_t(h)};
    return 0;
}

gfx::SurfacePicture ImageSurface::Prepare(const char* name, uint32_t width, uint32_t height) {
    // A name the load refuses is left to it, with its log line.
    if (!name || !IsValidPath(name)) return {};
    return gfx::PrepareSurfacePicture(name, width, height, kColorKey);
}

void ImageSurface::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_SourceRect = {left, top, right, bottom};
}

void ImageSurface::Draw(int32_t x, int32_t y) {
    m_iDestX = x;
    m_iDestY = y;
    // The point is stored before the checks, so DestX and DestY follow the last call even when
    // nothing could be drawn.
    if (!m_pSurface || !g_pD3DInterface) return;
    gfx::Ref<gfx::Surface> back;
    if (g_pD3DInterface->GetRenderTarget(0, back.put()) != gfx::Result::Ok || !back) return;
    const gfx::Point at = {x, y};
    // Only the source rectangle is copied, its top-left corner landing at (x, y), with no scaling.
    g_pD3DInterface->UpdateSurface(m_pSurface, &m_SourceRect, back, &at);
}

void ImageSurface::SaveToFile(const char* name) {
    if (!m_pSurface) return;
    g_Console.Print(gfx::SaveSurfaceToBmp(m_pSurface, name) == gfx::Result::Ok ? "Save OK" : "Save failed");
}
