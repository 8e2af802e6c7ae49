// The adapter interface on OpenGL. Questions about the adapter (formats,
// multisampling, capabilities, video memory) are answered from a small hidden
// probe window with its own context, made once; the depth formats are all
// tried then, so that later questions about formats need no GL. The first
// device made takes the probe's context as its own (a context costs a start
// tens of milliseconds on a software driver) and gives it back at its end.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "platform/gfx/Device.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlVideoMemory.h"
#include "platform/window/sdl/SdlWindow.h"

namespace gfx::gl {
namespace {

// SDL's offscreen driver has no display: its one mode is 0 x 0, yet a window
// of any size draws there. Headless runs are offered the common 4:3 sizes,
// so that a run may draw a fraction of the pixels on llvmpipe.
struct DisplaySizeWH {
    uint32_t w, h;
};
// Offered in this order, index 0 to 2, by EnumAdapterModes.
constexpr DisplaySizeWH kHeadlessSizes[] = {{640, 480}, {800, 600}, {1024, 768}};

// Returns 3 only on the offscreen driver when it reports exactly one mode of 0 x 0. Otherwise it
// returns 0, and SDL's own modes are used.
uint32_t HeadlessModeCount() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") != 0 || SDL_GetNumDisplayModes(0) != 1) return 0;
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, 0, &m) != 0 || m.w > 0 || m.h > 0) return 0;
    return uint32_t(std::size(kHeadlessSizes));
}

class GlInterface final : public Interface {
  public:
    // Builds the probe window and context and queries the adapter once. Each early return leaves
    // the interface to be released by CreateInterface.
    bool Init() {
        if (!window::sdl::InitVideo()) return false;
        // GL attributes go before the window is made, so the window and context use them.
        window::sdl::UseGlAttributes();
        m_probeWindow = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_probeWindow) return false;
        // Whatever context was current before Init is put back when Init returns, on failure too.
        ProbeScope scope(*this);
        m_probe = window::sdl::CreateGlContext(m_probeWindow);
        if (!m_probe) return false;
        if (!m_gl.Load(nullptr)) return false;
        GLint major = 0, minor = 0;
        m_gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        m_gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        // E.g. 3.3 gives 33 and passes, 4.0 gives 40, and 3.2 gives 32 and fails.
        if (major * 10 + minor < 33) return false;
        // A null string from the driver becomes empty.
        auto str = [this](GLenum e) {
            const char* s = reinterpret_cast<const char*>(m_gl.GetString(e));
            return std::string(s ? s : "");
        };
        m_driver = "OpenGL " + str(GL_VERSION);
        m_description = str(GL_RENDERER) + " (" + str(GL_VENDOR) + ")";
        m_gl.GetIntegerv(GL_MAX_SAMPLES, &m_maxSamples);
        m_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);
        m_gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &m_maxDrawBuffers);
        // Probing every depth format now fills m_formatCache, so later format checks need no
        // context switch.
        for (Format f :
             {Format::D16, Format::D15S1, Format::D24X8, Format::D24S8, Format::D24X4S4, Format::D32})
            DepthFormatWorks(f);
        return true;
    }

    uint32_t GetAdapterCount() override { return 1; }

    Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override {
        if (adapter != 0 || !mode) return Result::InvalidCall;
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) != 0) return Result::NotAvailable;
        *mode = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), Format::X8R8G8B8};
        return Result::Ok;
    }

    Result GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* id) override {
        if (adapter != 0 || !id) return Result::InvalidCall;
        *id = {};
        // snprintf truncates to the field and always terminates it.
        std::snprintf(id->Driver, sizeof id->Driver, "%s", m_driver.c_str());
        std::snprintf(id->Description, sizeof id->Description, "%s", m_description.c_str());
        return Result::Ok;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter, Format format) override {
        // Only X8R8G8B8 has modes; any other format has none.
        if (adapter != 0 || format != Format::X8R8G8B8) return 0;
        if (const uint32_t headless = HeadlessModeCount()) return headless;
        const int n = SDL_GetNumDisplayModes(0);
        return n > 0 ? uint32_t(n) : 0;
    }

    Result EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayMode* mode) override {
        // The count is 0 for a wrong adapter or format, so every index fails there too.
        if (!mode || index >= GetAdapterModeCount(adapter, format)) return Result::InvalidCall;
        SDL_DisplayMode m{};
        if (HeadlessModeCount() > 0) {
            // The check above keeps index below the three headless sizes.
            const DisplaySizeWH& s = kHeadlessSizes[index];
            *mode = {s.w, s.h, 60, Format::X8R8G8B8};
            return Result::Ok;
        }
        if (SDL_GetDisplayMode(0, int(index), &m) != 0) return Result::InvalidCall;
        *mode = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), Format::X8R8G8B8};
        return Result::Ok;
    }

    // Sample counts 0 and 1 always pass; e.g. with a maximum of 8, 4 passes and 16 is
    // NotAvailable. qualityLevels is 0 on failure and 1 on success.
    Result CheckDeviceMultiSampleType(uint32_t adapter, DeviceType, Format surfaceFormat, bool,
                                      uint32_t samples, uint32_t* qualityLevels) override {
        if (adapter != 0) return Result::InvalidCall;
        if (qualityLevels) *qualityLevels = 0;
        if (!IsColorFormat(surfaceFormat) && DepthStorage(surfaceFormat) == 0) return Result::NotAvailable;
        if (samples >= 2 && samples > uint32_t(m_maxSamples)) return Result::NotAvailable;
        if (qualityLevels) *qualityLevels = 1;
        return Result::Ok;
    }

    Result CheckDeviceFormat(uint32_t adapter, DeviceType, Format adapterFormat, uint32_t usageFlags,
                             ResourceType, Format checkFormat) override {
        if (adapter != 0 || adapterFormat != Format::X8R8G8B8) return Result::InvalidCall;
        // Depth-stencil use is answered from the probed framebuffers; any other use accepts only
        // the two colour formats.
        if (usageFlags & usage::DepthStencil) {
            return DepthFormatWorks(checkFormat) ? Result::Ok : Result::NotAvailable;
        }
        return IsColorFormat(checkFormat) ? Result::Ok : Result::NotAvailable;
    }

    Result CheckDepthStencilMatch(uint32_t adapter, DeviceType, Format adapterFormat,
                                  Format renderTargetFormat, Format depthStencilFormat) override {
        if (adapter != 0 || adapterFormat != Format::X8R8G8B8) return Result::InvalidCall;
        // GL attaches any depth storage to any colour storage of the same size.
        if (!IsColorFormat(renderTargetFormat)) return Result::NotAvailable;
        return DepthFormatWorks(depthStencilFormat) ? Result::Ok : Result::NotAvailable;
    }

    Result GetDeviceCaps(uint32_t adapter, DeviceType, Caps* caps) override {
        if (adapter != 0 || !caps) return Result::InvalidCall;
        *caps = {};
        // Shader model 3.0 is reported whatever the driver.
        caps->PixelShaderVersion = PixelShaderVersion(3, 0);
        caps->VertexShaderVersion = VertexShaderVersion(3, 0);
        caps->MaxTextureWidth = caps->MaxTextureHeight = uint32_t(m_maxTexture);
        caps->MaxSimultaneousTextures = 8;
        // Capped at 4, e.g. 8 draw buffers give 4.
        caps->NumSimultaneousRTs = uint32_t(m_maxDrawBuffers < 4 ? m_maxDrawBuffers : 4);
        caps->MaxMultiSamples = uint32_t(m_maxSamples);
        return Result::Ok;
    }

    Result CreateDevice(uint32_t adapter, DeviceType, window::Window* focusWindow, uint32_t behaviorFlags,
                        PresentParameters* pp, Device** device) override {
        if (adapter != 0 || !device) return Result::InvalidCall;
        // Each pending failure set by FailNextCreateDevice makes one call fail.
        if (m_failCreates > 0) {
            --m_failCreates;
            *device = nullptr;
            return Result::NotAvailable;
        }
        // Lent once: a context given back holds what its device left set.
        LentContext lent;
        // Only the first device gets the probe context; later ones get an empty LentContext, since
        // m_probeLent never clears.
        if (!m_probeLent) {
            m_probeLent = true;
            // Pairs with the Release in giveBack.
            AddRef(); // the device's end gives the context back to a living interface
            lent.context = m_probe;
            lent.giveBack = [this] { Release(); };
        }
        // The device window from pp wins when there is one; otherwise the focus window is used.
        return GlDevice::Create(pp && pp->DeviceWindow ? pp->DeviceWindow : focusWindow, behaviorFlags, pp,
                                device, std::move(lent));
    }

    bool QueryVideoMemory(uint64_t* totalBytes, uint64_t* freeBytes) override {
        // The probe is made current for the query, and the device's context is put back when the
        // scope ends.
        ProbeScope scope(*this);
        SDL_GL_MakeCurrent(m_probeWindow, m_probe);
        if (gl::QueryVideoMemory(m_gl, totalBytes, freeBytes)) return true;
        // Without a driver answer, both totals fall back to DefaultVideoMemoryBytes, and false is
        // returned.
        if (totalBytes) *totalBytes = DefaultVideoMemoryBytes;
        if (freeBytes) *freeBytes = DefaultVideoMemoryBytes;
        return false;
    }

    // Replaces any count still pending rather than adding to it.
    void FailNextCreateDevice(uint32_t count) override { m_failCreates = count; }

  protected:
    // Protected, so the interface ends through Release rather than delete.
    ~GlInterface() override {
        if (m_probe) SDL_GL_DeleteContext(m_probe);
        if (m_probeWindow) SDL_DestroyWindow(m_probeWindow);
    }

  private:
    // Makes nothing current by itself; puts back whatever context was
    // current (the device's) when it ends.
    class ProbeScope {
      public:
        explicit ProbeScope(GlInterface&)
            : m_window(SDL_GL_GetCurrentWindow()), m_ctx(SDL_GL_GetCurrentContext()) {}
        ~ProbeScope() {
            // When nothing was current at the start, the probe stays current.
            if (m_ctx) SDL_GL_MakeCurrent(m_window, m_ctx);
        }

      private:
        SDL_Window* m_window;
        SDL_GLContext m_ctx;
    };

    static bool IsColorFormat(Format f) { return f == Format::X8R8G8B8 || f == Format::A8R8G8B8; }

    // Whether a framebuffer with this depth storage is complete on the driver.
    bool DepthFormatWorks(Format f) {
        const GLenum storage = DepthStorage(f);
        if (storage == 0) return false;
        auto found = m_formatCache.find(f);
        if (found != m_formatCache.end()) return found->second;
        ProbeScope scope(*this);
        SDL_GL_MakeCurrent(m_probeWindow, m_probe);
        GLuint fbo = 0, rb[2] = {0, 0};
        m_gl.GenFramebuffers(1, &fbo);
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        m_gl.GenRenderbuffers(2, rb);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        // A 16 x 16 RGBA8 colour buffer makes the framebuffer a plain colour and depth pair, so
        // only the depth storage decides completeness.
        m_gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        m_gl.RenderbufferStorage(GL_RENDERBUFFER, storage, 16, 16);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(f), GL_RENDERBUFFER, rb[1]);
        const bool ok = m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                        m_gl.GetError() == GL_NO_ERROR;
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        m_gl.DeleteFramebuffers(1, &fbo);
        m_gl.DeleteRenderbuffers(2, rb);
        // Failures are cached too, so a failing format is probed only once.
        m_formatCache[f] = ok;
        return ok;
    }

    SDL_Window* m_probeWindow = nullptr;
    SDL_GLContext m_probe = nullptr;
    Functions m_gl;
    std::string m_driver, m_description;
    GLint m_maxSamples = 0, m_maxTexture = 0, m_maxDrawBuffers = 0;
    std::map<Format, bool> m_formatCache;
    uint32_t m_failCreates = 0;
    bool m_probeLent = false;
};

} // namespace
} // namespace gfx::gl

namespace gfx {

// On failure the interface is released, and its destructor frees whatever Init made; nullptr is
// returned.
Interface* CreateInterface() {
    auto* i = new gl::GlInterface;
    if (!i->Init()) {
        i->Release();
        return nullptr;
    }
    return i;
}

} // namespace gfx
