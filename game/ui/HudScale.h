// The HUD's drawings are laid out on 1024 x 768 units; these give the
// screen's pixels per unit across and down.
#pragma once

#include "app/Options.h"

namespace hudscale {

inline float Sx() {
    return g_f2DScaleX;
}
inline float Sy() {
    return g_f2DScaleY;
}

} // namespace hudscale
