#include "platform/gfx/gl/GlWorkerContext.h"

#include <cstring>

#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlEgl.h"
#include "platform/window/sdl/SdlWindow.h"

namespace gfx::gl {
namespace {

// The hidden window's kind.
class WindowedWorkerContext final : public WorkerContext {
  public:
    WindowedWorkerContext(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    ~WindowedWorkerContext() override {
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
    }
    bool Bind() override { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }
    void Unbind() override {
        SDL_GL_MakeCurrent(m_window, nullptr);
        // SDL frees its per-thread records only for threads it made itself.
        SDL_TLSCleanup();
    }
    bool MadeByWorker() const override { return false; }

  private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

bool HasExtension(const char* list, const char* name) {
    const size_t n = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += n) {
        if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == 0)) return true;
    }
    return false;
}

// The kind the worker makes: the device's display and configuration, and
// the device's context to share with; current on no surface.
class EglWorkerContext final : public WorkerContext {
  public:
    EglWorkerContext(const Egl& egl, EGLDisplay display, EGLConfig config, EGLContext share)
        : m_egl(egl), m_display(display), m_config(config), m_share(share) {}
    ~EglWorkerContext() override {
        if (m_context != EGL_NO_CONTEXT) m_egl.DestroyContext(m_display, m_context);
    }
    bool Bind() override {
        // As SDL asks for every context of the program: core 3.3.
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        if (!m_egl.BindAPI(EGL_OPENGL_API)) return false;
        m_context = m_egl.CreateContext(m_display, m_config, m_share, attributes);
        return m_context != EGL_NO_CONTEXT &&
               m_egl.MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }
    // The context goes with it, here: ending a context joins its rasterizer
    // threads, which the device's thread need not wait for. What the worker
    // made stays, shared with the device's context.
    void Unbind() override {
        m_egl.MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT) m_egl.DestroyContext(m_display, m_context);
        m_context = EGL_NO_CONTEXT;
        m_egl.ReleaseThread();
        SDL_TLSCleanup();
    }
    bool MadeByWorker() const override { return true; }

  private:
    const Egl& m_egl;
    EGLDisplay m_display;
    EGLConfig m_config;
    EGLContext m_share;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// On the device's thread, its context current: null when that context is
// not EGL's or EGL cannot make one current without a surface.
std::unique_ptr<WorkerContext> MakeEglWorkerContext() {
    const Egl* egl = LoadedEgl();
    if (!egl) return nullptr;
    const EGLDisplay display = egl->GetCurrentDisplay();
    const EGLContext share = egl->GetCurrentContext();
    if (display == EGL_NO_DISPLAY || share == EGL_NO_CONTEXT) return nullptr;
    if (!HasExtension(egl->QueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        return nullptr;
    EGLint id = 0, found = 0;
    if (!egl->QueryContext(display, share, EGL_CONFIG_ID, &id)) return nullptr;
    const EGLint wanted[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLConfig config = nullptr;
    if (!egl->ChooseConfig(display, wanted, &config, 1, &found) || found != 1) return nullptr;
    return std::make_unique<EglWorkerContext>(*egl, display, config, share);
}

} // namespace

std::unique_ptr<WorkerContext> GlDevice::CreateWorkerContext(bool windowed) {
    MakeCurrent();
    if (!windowed) {
        if (std::unique_ptr<WorkerContext> egl = MakeEglWorkerContext()) return egl;
    }
    // Made like every other window: a later device's context must still go
    // current on its own window (SdlWindow.h).
    window::sdl::UseGlAttributes();
    SDL_Window* window = SDL_CreateWindow("worker", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext context = window ? window::sdl::CreateGlContext(window) : nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Making a context makes it current: the device's comes back.
    SDL_GL_MakeCurrent(m_sdl, m_ctx);
    if (!context) {
        if (window) SDL_DestroyWindow(window);
        return nullptr;
    }
    return std::make_unique<WindowedWorkerContext>(window, context);
}

} // namespace gfx::gl
