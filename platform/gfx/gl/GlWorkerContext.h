// A second GL context sharing a device's objects (shaders, programs,
// buffers, textures), for one worker thread. Two kinds:
// - where the device's context is an EGL one and EGL makes contexts current
//   without a surface, the worker makes its context itself, in Bind, so
//   that the device's thread spends nothing on it (a context costs a
//   software driver tens of milliseconds: its rasterizer threads, its state);
// - else a hidden window and the context on it, made and destroyed on the
//   thread that made the device, where every other window of the program is
//   made (a window made from a second thread on the same X display can hang
//   the program); the worker only makes that context current and lets it go.
// The first kind's context ends as the worker lets it go; the second's on
// the device's thread, after that.
#pragma once

namespace gfx::gl {

class WorkerContext {
  public:
    virtual ~WorkerContext() = default;
    WorkerContext() = default;
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    // On the worker: makes the context current on it; false when the driver refuses.
    virtual bool Bind() = 0;
    // On the worker, its last call here (also after a failed Bind): makes
    // no context current on it and frees what was kept for the thread (and
    // the context itself, when the worker made it).
    virtual void Unbind() = 0;
    // Whether the worker makes the context itself (the first kind above).
    virtual bool MadeByWorker() const = 0;
};

} // namespace gfx::gl
