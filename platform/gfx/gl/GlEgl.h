// EGL's entry points, taken from the EGL library SDL loaded, for the few
// questions the layer asks EGL itself (the draw surface's size, a context
// current on no surface). None when SDL does not draw through EGL and
// nothing loaded the library.
#pragma once

#define EGL_NO_X11
#include <EGL/egl.h>

namespace gfx::gl {

struct Egl {
    EGLDisplay (*GetCurrentDisplay)() = nullptr;
    EGLContext (*GetCurrentContext)() = nullptr;
    EGLSurface (*GetCurrentSurface)(EGLint) = nullptr;
    EGLBoolean (*QuerySurface)(EGLDisplay, EGLSurface, EGLint, EGLint*) = nullptr;
    EGLBoolean (*QueryContext)(EGLDisplay, EGLContext, EGLint, EGLint*) = nullptr;
    EGLBoolean (*ChooseConfig)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) = nullptr;
    const char* (*QueryString)(EGLDisplay, EGLint) = nullptr;
    EGLBoolean (*BindAPI)(EGLenum) = nullptr;
    EGLContext (*CreateContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint*) = nullptr;
    EGLBoolean (*MakeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
    EGLBoolean (*DestroyContext)(EGLDisplay, EGLContext) = nullptr;
    EGLBoolean (*ReleaseThread)() = nullptr;
};

// The entry points, found once; null unless every one was found.
const Egl* LoadedEgl();

} // namespace gfx::gl
