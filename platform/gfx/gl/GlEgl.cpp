/*
 * Resolves the EGL entry points once, from an EGL library something else has already loaded into
 * the process, and hands every caller the same table. The result is null when that library isn't
 * loaded or any entry point is missing.
 */
#include "platform/gfx/gl/GlEgl.h"

#include <dlfcn.h>

namespace gfx::gl {
namespace {

// Casts whatever dlsym returns to the pointer type F; true only when it is non-null, so a missing
// symbol leaves *out null.
template <class F> bool Find(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

} // namespace

const Egl* LoadedEgl() {
    // A function-local static set by a lambda runs once even with concurrent first callers, so a
    // failed load is never retried.
    static const Egl* const loaded = []() -> const Egl* {
        static Egl e;
        // Only a library already loaded: where none is, SDL does not draw
        // through EGL.
        void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return nullptr;
        const bool complete =
            Find(lib, "eglGetCurrentDisplay", &e.GetCurrentDisplay) &&
            Find(lib, "eglGetCurrentContext", &e.GetCurrentContext) &&
            Find(lib, "eglGetCurrentSurface", &e.GetCurrentSurface) &&
            Find(lib, "eglQuerySurface", &e.QuerySurface) && Find(lib, "eglQueryContext", &e.QueryContext) &&
            Find(lib, "eglChooseConfig", &e.ChooseConfig) && Find(lib, "eglQueryString", &e.QueryString) &&
            Find(lib, "eglBindAPI", &e.BindAPI) && Find(lib, "eglCreateContext", &e.CreateContext) &&
            Find(lib, "eglMakeCurrent", &e.MakeCurrent) &&
            Find(lib, "eglDestroyContext", &e.DestroyContext) &&
            Find(lib, "eglReleaseThread", &e.ReleaseThread);
        // The && chain stops at the first missing name and leaves later fields null; returning
        // null keeps that partial table from ever reaching a caller.
        return complete ? &e : nullptr;
    }();
    return loaded;
}

} // namespace gfx::gl
