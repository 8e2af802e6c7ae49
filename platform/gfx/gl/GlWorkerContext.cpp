#include "platform/gfx/gl/GlWorkerContext.h"

#include "platform/gfx/gl/GlDevice.h"
#include "platform/window/sdl/SdlWindow.h"

namespace gfx::gl {

WorkerContext::~WorkerContext() {
    SDL_GL_DeleteContext(m_context);
    SDL_DestroyWindow(m_window);
}

bool WorkerContext::Bind() {
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

void WorkerContext::Unbind() {
    SDL_GL_MakeCurrent(m_window, nullptr);
    // SDL frees its per-thread records only for threads it made itself.
    SDL_TLSCleanup();
}

std::unique_ptr<WorkerContext> GlDevice::CreateWorkerContext() {
    MakeCurrent();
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
    return std::make_unique<WorkerContext>(window, context);
}

} // namespace gfx::gl
