#include "app/StartPreparation.h"

#include <utility>

#include "app/FontPreparation.h"
#include "app/ImageSurface.h"
#include "app/Options.h"

namespace startprep {
namespace {

// Touched by the main thread only.
gfx::SurfacePicture g_Logo;

} // namespace

uint32_t LogoWidth() {
    return uint32_t(512.0f * g_f2DScaleX);
}

uint32_t LogoHeight() {
    return uint32_t(512.0f * g_f2DScaleY);
}

void Prepare() {
    fontprep::Start(g_f2DScaleY);
    g_Logo = ImageSurface::Prepare(kLogoFile, LogoWidth(), LogoHeight());
}

bool TakeLogo(uint32_t width, uint32_t height, gfx::SurfacePicture* out) {
    // A picture never prepared has the size 0 x 0, which no logo has.
    const bool made = g_Logo.width == width && g_Logo.height == height && width > 0 && height > 0;
    if (made) *out = std::move(g_Logo);
    g_Logo = gfx::SurfacePicture();
    return made;
}

void Drop() {
    g_Logo = gfx::SurfacePicture();
}

} // namespace startprep
