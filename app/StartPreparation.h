// The device's start-up work that needs no device, begun while the game
// window waits for the graphics driver's libraries: the fonts on their own
// thread (FontPreparation.h), the logo's picture decoded and scaled on the
// calling thread. Both are made at the 2D scale the configuration gives;
// the device's start takes what was made for its own scale and does the
// rest as before, so a scale changed by the start-up dialogs, or a picture
// that failed to load, gives the same result and log lines as without.
#pragma once

#include <cstdint>

#include "platform/gfx/TextureFiles.h"

namespace startprep {

// The start-up logo's file.
inline constexpr const char* kLogoFile = "misc\\HUD\\hud_logo_harn.bmp";

// The logo's size on the screen at the current 2D scale.
uint32_t LogoWidth();
uint32_t LogoHeight();

// Begins both; called once, before the game window.
void Prepare();
// The logo's picture, when it was prepared at width x height; taken once.
bool TakeLogo(uint32_t width, uint32_t height, gfx::SurfacePicture* out);
// Drops what was not taken (the fonts' thread is stopped by fontprep::Stop).
void Drop();

} // namespace startprep
