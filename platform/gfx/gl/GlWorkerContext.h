// A second GL context sharing a device's objects (shaders, programs,
// buffers, textures), for one worker thread. Its hidden window and the
// context are made and destroyed on the thread that made the device, where
// every other window of the program is made (a window made from a second
// thread on the same X display can hang the program); the worker only makes
// the context current and lets it go again.
#pragma once

#include <SDL2/SDL.h>

namespace gfx::gl {

class WorkerContext {
  public:
    WorkerContext(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    // On the device's thread, after the worker has let the context go.
    ~WorkerContext();
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    // On the worker: makes the context current on it; false when the driver refuses.
    bool Bind();
    // On the worker, its last call here (also after a failed Bind): makes
    // no context current on it and frees what SDL kept for the thread.
    void Unbind();

  private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

} // namespace gfx::gl
