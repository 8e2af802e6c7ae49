/*
 * Runs a Direct3D-style device on OpenGL 3.3 or later through an SDL window. Create either takes a
 * lent context or makes its own, loads the GL functions, checks the present parameters and builds
 * an offscreen back buffer. Drawing goes into that framebuffer, and Present copies it (or draws it
 * through the gamma ramp) into the window before swapping. Render states live in a shadow set and
 * reach GL only through ApplyState, while m_sent remembers the last values sent so repeated GL
 * calls are skipped; it is cleared whenever the context is made current again and on Reset. Device
 * loss moves m_coop from Ok to Lost to NotReset, and a successful Reset brings it back to Ok.
 */
#include "platform/gfx/gl/GlDevice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/Bmp.h"
#include "platform/gfx/gl/GlEgl.h"
#include "platform/gfx/gl/GlVideoMemory.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "platform/window/sdl/SdlWindow.h"

namespace gfx::gl {
namespace {

// Whether the value differs from the one last sent (or none was known),
// recorded as sent.
template <class T> bool Changed(std::optional<T>& sent, const T& value) {
    // An empty optional always counts as a change, so after m_sent is cleared the first call of
    // each kind reaches GL.
    if (sent && *sent == value) return false;
    sent = value;
    return true;
}

// Holds its own copy of the element list, without the 0xFF-stream terminator that
// CreateVertexDeclaration stops at.
class GlVertexDeclaration final : public VertexDeclaration {
  public:
    explicit GlVertexDeclaration(std::vector<VertexElement> e) : m_elements(std::move(e)) {}
    const std::vector<VertexElement>& Elements() const override { return m_elements; }
    // The stride is the furthest end of any element on the stream. For example, elements at offset
    // 0 of size 12 and at offset 12 of size 8 give 20, and a stream with no elements gives 0.
    uint32_t Stride(uint16_t stream) const override {
        uint32_t end = 0;
        for (const VertexElement& e : m_elements) {
            if (e.Stream == stream) end = std::max(end, uint32_t(e.Offset) + elemtype::Size(e.Type));
        }
        return end;
    }

  private:
    std::vector<VertexElement> m_elements;
};

// Any value not listed, Always included, maps to GL_ALWAYS.
GLenum CmpGl(uint32_t v) {
    switch (static_cast<Cmp>(v)) {
    case Cmp::Never:
        return GL_NEVER;
    case Cmp::Less:
        return GL_LESS;
    case Cmp::Equal:
        return GL_EQUAL;
    case Cmp::LessEqual:
        return GL_LEQUAL;
    case Cmp::Greater:
        return GL_GREATER;
    case Cmp::NotEqual:
        return GL_NOTEQUAL;
    case Cmp::GreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Any value not listed, One included, maps to GL_ONE.
GLenum BlendGl(uint32_t v) {
    switch (static_cast<Blend>(v)) {
    case Blend::Zero:
        return GL_ZERO;
    case Blend::SrcColor:
        return GL_SRC_COLOR;
    case Blend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
        return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return GL_DST_COLOR;
    case Blend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor:
        return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Any value not listed, Add included, maps to GL_FUNC_ADD.
GLenum BlendOpGl(uint32_t v) {
    switch (static_cast<BlendOp>(v)) {
    case BlendOp::Subtract:
        return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min:
        return GL_MIN;
    case BlendOp::Max:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// The saturating Direct3D operations map to GL's clamping GL_INCR and GL_DECR, and the plain Incr
// and Decr map to the wrapping ones. Any value not listed maps to GL_KEEP.
GLenum StencilOpGl(uint32_t v) {
    switch (static_cast<StencilOp>(v)) {
    case StencilOp::Zero:
        return GL_ZERO;
    case StencilOp::Replace:
        return GL_REPLACE;
    case StencilOp::IncrSat:
        return GL_INCR;
    case StencilOp::DecrSat:
        return GL_DECR;
    case StencilOp::Invert:
        return GL_INVERT;
    case StencilOp::Incr:
        return GL_INCR_WRAP;
    case StencilOp::Decr:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

void SetEnabled(const Functions& gl, GLenum cap, bool on) {
    if (on) {
        gl.Enable(cap);
    } else {
        gl.Disable(cap);
    }
}

// A MultiSampleType below 2 means no multisampling and gives 0, so a sample count of 4 gives 4
// while 1 gives 0. Every framebuffer and limit check goes through this value.
uint32_t Samples(const PresentParameters& pp) {
    return pp.MultiSampleType >= 2 ? pp.MultiSampleType : 0;
}

} // namespace

// A return of 0 marks a format with no renderbuffer storage, and ValidateParameters rejects such a
// format when an automatic depth surface is asked for.
GLenum DepthStorage(Format f) {
    switch (f) {
    case Format::D16:
        return GL_DEPTH_COMPONENT16;
    case Format::D24X8:
        return GL_DEPTH_COMPONENT24;
    case Format::D24S8:
        return GL_DEPTH24_STENCIL8;
    case Format::D32:
        return GL_DEPTH_COMPONENT32F;
    default:
        return 0; // D15S1 and D24X4S4 have no GL storage
    }
}

// A format that carries stencil bits takes the combined depth-stencil attachment point, so the
// stencil buffer is bound too.
GLenum DepthAttachment(Format f) {
    return HasStencil(f) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// When this switch is on, a full-screen request still runs in a window, and loss through lost
// focus never happens (see RealFullScreen).
bool WindowedOverride() {
    return os::SwitchOn("ZT_WINDOWED");
}

Result GlDevice::Create(window::Window* w, uint32_t behaviorFlags, PresentParameters* pp, Device** out,
                        LentContext lent) {
    // Hands a lent context back to its lender at most once. Emptying lent afterwards keeps a later
    // move or call from seeing it again.
    const auto giveBack = [&lent] {
        if (lent.giveBack) lent.giveBack();
        lent = {};
    };
    // On each early failure the lent context goes back first, so the caller never loses it.
    if (!w || !pp || !out) {
        giveBack();
        return Result::InvalidCall;
    }
    *out = nullptr;
    SDL_Window* sdl = window::sdl::NativeWindow(w);
    if (!sdl) {
        giveBack();
        return Result::InvalidCall;
    }
    // A lent context goes current on this window (windows are all made with
    // the same attributes); one that will not is given back unused.
    SDL_GLContext ctx = nullptr;
    if (lent.context && SDL_GL_MakeCurrent(sdl, lent.context) == 0) {
        ctx = lent.context;
    } else {
        giveBack();
        window::sdl::UseGlAttributes();
        ctx = window::sdl::CreateGlContext(sdl);
    }
    // Reached only when no context could be made current or created. Any lent context has already
    // been given back by this point.
    if (!ctx) return Result::NotAvailable;

    // m_giveBack moves in here so that the destructor hands a lent context back instead of
    // deleting it. Failures from here on go through Release on this half-built device.
    GlDevice* d = new GlDevice;
    d->m_window = w;
    d->m_sdl = sdl;
    d->m_ctx = ctx;
    d->m_giveBack = std::move(lent.giveBack);
    d->m_behavior = behaviorFlags;
    GLint major = 0, minor = 0;
    // ClipControl is required because the upper-left origin and the 0-to-1 depth range set below
    // depend on it.
    if (!d->m_gl.Load(nullptr) || !d->m_gl.ClipControl) {
        d->Release();
        return Result::NotAvailable;
    }
    // m_loaded tells FreeBackBuffer and the destructor that GL functions may now be called.
    d->m_loaded = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Under the offscreen video driver, the real drawable size is asked of EGL at each back-buffer
    // build, and Present clips to it.
    d->m_askSurfaceSize = driver && std::strcmp(driver, "offscreen") == 0;
    d->m_gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    d->m_gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    // The version is folded into one number: 3.2 gives 32 and is rejected, 3.3 gives 33 and
    // passes.
    if (major * 10 + minor < 33) {
        d->Release();
        return Result::NotAvailable;
    }
    // The work is done on a copy, so the caller's parameters are filled in only on success, at the
    // end.
    PresentParameters p = *pp;
    if (!p.DeviceWindow) p.DeviceWindow = w;
    Result r = d->ValidateParameters(p);
    if (r == Result::Ok) r = d->BuildBackBuffer(p);
    if (r != Result::Ok) {
        d->Release();
        return r;
    }
    const Functions& gl = d->m_gl;
    // These match Direct3D's conventions: rows counted from the top, depth from 0 to 1, and
    // clockwise faces in front.
    gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    gl.FrontFace(GL_CW);
    // One vertex array object stays bound for the device's whole life.
    gl.GenVertexArrays(1, &d->m_vao);
    gl.BindVertexArray(d->m_vao);
    // Rows read back are aligned to 4 bytes, which 32-bit pixels always meet. Rows uploaded are
    // tightly packed, so uploads of any row width need no padding.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    d->m_pp = p;
    // The defaults depend on whether a depth surface exists, and they are sent to GL at once so
    // that GL and the shadow set agree from the start.
    d->m_states.ResetToDefaults(p.EnableAutoDepthStencil);
    d->ApplyRenderStates();
    // The first viewport covers the whole back buffer with the full depth range.
    d->m_viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
    d->ApplyViewport();
    *pp = p;
    *out = d;
    return Result::Ok;
}

GlDevice::~GlDevice() {
    // A program still set goes while its GL objects can still be deleted.
    SetProgram(nullptr);
    // Create can fail before a context exists, and then there is no GL object to free.
    if (m_ctx) {
        // The context is made current first so that every delete below acts on this device's
        // context and not the lender's.
        MakeCurrent();
        RestoreDefaultTargets();
        if (m_loaded) m_targetFbos.Release(m_gl);
        FreeBackBuffer();
        // The gamma resources need the draw functions, which exist only after a successful load.
        if (const Functions* dgl = m_loaded ? m_draw.Gl() : nullptr) m_gamma.Release(m_gl, *dgl);
        if (m_vao) m_gl.DeleteVertexArrays(1, &m_vao);
        if (m_decl) m_decl->Release();
        // The context is released from the window before it is given back or deleted.
        SDL_GL_MakeCurrent(m_sdl, nullptr);
        if (m_giveBack) {
            m_giveBack();
        } else {
            SDL_GL_DeleteContext(m_ctx);
        }
    }
}

// Clearing m_sent forces every cached value to be sent again, since another user of the context
// may have changed GL state.
void GlDevice::MakeCurrent() {
    // A lent context may have been current on its lender's window meanwhile.
    if (SDL_GL_GetCurrentContext() != m_ctx || SDL_GL_GetCurrentWindow() != m_sdl) {
        SDL_GL_MakeCurrent(m_sdl, m_ctx);
        m_sent = {};
    }
}

// True only when full screen was asked for and the windowed switch is off. Only in that case can
// losing focus lose the device.
bool GlDevice::RealFullScreen() const {
    return !m_pp.Windowed && !WindowedOverride();
}

// Fills in defaults in p as it checks. A zero size is allowed only when windowed, and then it
// comes from the window rectangle, at least 1 by 1. An unknown format in a window becomes
// X8R8G8B8, and only the two 32-bit formats pass. A count of 0 becomes 1, and more than 3 is
// rejected.
Result GlDevice::ValidateParameters(PresentParameters& p) const {
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        if (!p.Windowed) return Result::InvalidCall;
        window::Rect r = m_window->GetRect();
        p.BackBufferWidth = uint32_t(std::max(1, r.right - r.left));
        p.BackBufferHeight = uint32_t(std::max(1, r.bottom - r.top));
    }
    if (p.BackBufferFormat == Format::Unknown && p.Windowed) p.BackBufferFormat = Format::X8R8G8B8;
    if (p.BackBufferFormat != Format::X8R8G8B8 && p.BackBufferFormat != Format::A8R8G8B8) {
        return Result::InvalidCall;
    }
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferCount > 3) return Result::InvalidCall;
    GLint maxSamples = 0;
    m_gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Each sample count the driver cannot give is rejected here, instead of failing later at
    // storage.
    if (Samples(p) > uint32_t(maxSamples)) return Result::InvalidCall;
    if (p.EnableAutoDepthStencil && DepthStorage(p.AutoDepthStencilFormat) == 0) return Result::InvalidCall;
    GLint maxSize = 0;
    m_gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // Either side larger than the renderbuffer limit is rejected. The same limit also bounds the
    // colour texture.
    if (p.BackBufferWidth > uint32_t(maxSize) || p.BackBufferHeight > uint32_t(maxSize)) {
        return Result::InvalidCall;
    }
    return Result::Ok;
}

// Builds the back buffer from scratch every time, after freeing the old one. With multisampling,
// the colour is a multisample renderbuffer, and a second framebuffer holding a single-sample
// texture receives the resolve. Without it, the colour texture is attached directly. The optional
// depth renderbuffer always matches the colour's sample count, as GL requires for completeness.
Result GlDevice::BuildBackBuffer(const PresentParameters& p) {
    FreeBackBuffer();
    const Functions& gl = m_gl;
    const GLsizei w = GLsizei(p.BackBufferWidth), h = GLsizei(p.BackBufferHeight);
    const GLsizei samples = GLsizei(Samples(p));
    // Chooses multisample storage whenever samples is non-zero, so colour and depth share one
    // sample count.
    auto storage = [&](GLuint rb, GLenum format) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples) {
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
        } else {
            gl.RenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        }
    };
    gl.GenFramebuffers(1, &m_fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (samples) {
        gl.GenRenderbuffers(1, &m_colorRb);
        storage(m_colorRb, GL_RGBA8);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRb);
    } else {
        m_colorTex = NewColourTexture(w, h);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTex, 0);
    }
    if (p.EnableAutoDepthStencil) {
        gl.GenRenderbuffers(1, &m_depthRb);
        storage(m_depthRb, DepthStorage(p.AutoDepthStencilFormat));
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(p.AutoDepthStencilFormat), GL_RENDERBUFFER,
                                   m_depthRb);
    }
    // The resolve target is built only when the main framebuffer is complete, and its own status
    // then decides the result.
    bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && samples) {
        gl.GenFramebuffers(1, &m_resolveFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
        m_resolveTex = NewColourTexture(w, h);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_resolveTex, 0);
        complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // The main framebuffer is left bound, since it is the draw target.
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    }
    // The first error is kept and any others are drained, so later GetError calls report only new
    // errors.
    GLenum err = gl.GetError();
    while (gl.GetError() != GL_NO_ERROR) {
    }
    // Running out of memory gives OutOfVideoMemory, and any other incompleteness gives
    // NotAvailable. Either way the partial GL objects are freed.
    if (!complete || err == GL_OUT_OF_MEMORY) {
        FreeBackBuffer();
        return err == GL_OUT_OF_MEMORY ? Result::OutOfVideoMemory : Result::NotAvailable;
    }
    // The surface objects are made only after every GL object succeeded, so a failure never leaves
    // a surface without storage.
    m_backBuffer =
        new GlSurface(GlSurface::Kind::BackBuffer, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat);
    if (p.EnableAutoDepthStencil) {
        m_depthSurface = new GlSurface(GlSurface::Kind::DepthStencil, p.BackBufferWidth, p.BackBufferHeight,
                                       p.AutoDepthStencilFormat);
    }
    RestoreDefaultTargets();
    // The window mode follows the same full-screen rule as RealFullScreen.
    m_window->SetMode(int(p.BackBufferWidth), int(p.BackBufferHeight), !p.Windowed && !WindowedOverride());
    // The immediate interval turns vertical sync off, and every other interval uses one swap per
    // frame.
    SDL_GL_SetSwapInterval(p.PresentationInterval == PresentIntervalImmediate ? 0 : 1);
    AskSurfaceSize();
    return Result::Ok;
}

// Zero in both fields means the size is unknown, and Present then uses the drawable size. Only the
// offscreen driver with EGL loaded can set them, and only to a positive width and height.
void GlDevice::AskSurfaceSize() {
    m_surfaceWidth = m_surfaceHeight = 0;
    const Egl* egl = m_askSurfaceSize ? LoadedEgl() : nullptr;
    if (!egl) return;
    const EGLDisplay display = egl->GetCurrentDisplay();
    const EGLSurface surface = egl->GetCurrentSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
        egl->QuerySurface(display, surface, EGL_WIDTH, &w) &&
        egl->QuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
        m_surfaceWidth = w;
        m_surfaceHeight = h;
    }
}

GLuint GlDevice::NewColourTexture(GLsizei w, GLsizei h) {
    const Functions& gl = m_gl;
    GLuint t = 0;
    gl.GenTextures(1, &t);
    m_draw.BindForUpdate(GL_TEXTURE_2D, t);
    // With a maximum level of 0, the single-level texture is complete without mipmaps.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, kColourInternal, w, h, 0, kColourFormat, kColourType, nullptr);
    return t;
}

void GlDevice::FreeBackBuffer() {
    const Functions& gl = m_gl;
    // Pointers to the surfaces released here are dropped, so the current target and depth never
    // point at freed surfaces.
    if (m_currentTarget == m_backBuffer) m_currentTarget = nullptr;
    if (m_currentDepth == m_depthSurface) m_currentDepth = nullptr;
    if (m_backBuffer) m_backBuffer->Release();
    if (m_depthSurface) m_depthSurface->Release();
    m_backBuffer = m_depthSurface = nullptr;
    // The surfaces are released even without GL. GL names are freed only once the functions are
    // loaded.
    if (!m_loaded) return;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The target framebuffer cache and the draw state are told of the names before these are
    // deleted.
    m_targetFbos.ForgetRenderbuffer(gl, m_colorRb);
    m_targetFbos.ForgetRenderbuffer(gl, m_depthRb);
    GLuint fbos[2] = {m_fbo, m_resolveFbo};
    GLuint rbs[2] = {m_colorRb, m_depthRb};
    GLuint textures[2] = {m_colorTex, m_resolveTex};
    // GL ignores zero names in deletes, so the arrays may hold unused zeros, for example
    // m_resolveFbo and m_colorRb without multisampling.
    gl.DeleteFramebuffers(2, fbos);
    gl.DeleteRenderbuffers(2, rbs);
    for (GLuint t : textures) {
        if (t) m_draw.ForgetTexture(t);
    }
    gl.DeleteTextures(2, textures);
    // Everything is zeroed so that a second call, and the m_fbo test in Reset, see no back buffer.
    m_fbo = m_resolveFbo = m_colorTex = m_colorRb = m_depthRb = m_resolveTex = 0;
}

void GlDevice::UpdateLoss() {
    // The only way out of Ok without a simulation: real full screen that has lost focus.
    if (m_coop == Coop::Ok && RealFullScreen() && !m_window->HasFocus()) m_coop = Coop::Lost;
}

// The state machine works like this. Lost gives DeviceLost while simulated polls remain or while
// full screen lacks focus, then moves to NotReset. NotReset gives DeviceNotReset until a
// successful Reset. For example, SimulateDeviceLoss(2) in a window gives DeviceLost twice, then
// DeviceNotReset.
Result GlDevice::TestCooperativeLevel() {
    UpdateLoss();
    if (m_coop == Coop::Lost) {
        if (m_simLostPolls > 0) {
            --m_simLostPolls;
            return Result::DeviceLost;
        }
        if (RealFullScreen() && !m_window->HasFocus()) return Result::DeviceLost;
        m_coop = Coop::NotReset;
    }
    return m_coop == Coop::NotReset ? Result::DeviceNotReset : Result::Ok;
}

void GlDevice::SimulateDeviceLoss(uint32_t lostPolls) {
    m_coop = Coop::Lost;
    m_simLostPolls = lostPolls;
}

// A one-shot failure: the next Reset that gets past the loss check returns this result, leaves the
// device NotReset and clears the failure.
void GlDevice::FailNextReset(Result result) {
    m_failNextReset = result;
}

Result GlDevice::Reset(PresentParameters* pp) {
    if (!pp) return Result::InvalidCall;
    MakeCurrent();
    // A device still lost is left unchanged, and the caller must poll again.
    if (TestCooperativeLevel() == Result::DeviceLost) return Result::DeviceLost;
    if (m_failNextReset != Result::Ok) {
        Result r = m_failNextReset;
        m_failNextReset = Result::Ok;
        m_coop = Coop::NotReset;
        return r;
    }
    // As on Direct3D, a reset sets the back buffer and its depth surface
    // again: the device's own references to other targets go first.
    RestoreDefaultTargets();
    // Reset is refused while anyone else holds a reference to the back buffer or the depth
    // surface, or while default-pool resources live. The device then stays NotReset.
    bool held = (m_backBuffer && m_backBuffer->RefCount() > 1) ||
                (m_depthSurface && m_depthSurface->RefCount() > 1) || m_defaultPoolLive > 0;
    PresentParameters p = *pp;
    if (!p.DeviceWindow) p.DeviceWindow = m_window;
    Result r = held ? Result::InvalidCall : ValidateParameters(p);
    // The back buffer stays when nothing that shapes it changed, as at the
    // first reset after the device was made.
    const bool sameBackBuffer =
        m_fbo && p.BackBufferWidth == m_pp.BackBufferWidth && p.BackBufferHeight == m_pp.BackBufferHeight &&
        Samples(p) == Samples(m_pp) && p.EnableAutoDepthStencil == m_pp.EnableAutoDepthStencil &&
        (!p.EnableAutoDepthStencil || p.AutoDepthStencilFormat == m_pp.AutoDepthStencilFormat);
    // Only size, sample count and depth settings are compared. When they all match, the existing
    // back buffer is kept and no GL objects are rebuilt.
    if (r == Result::Ok && !sameBackBuffer) r = BuildBackBuffer(p);
    if (r != Result::Ok) {
        m_coop = Coop::NotReset;
        return r;
    }
    // From here the reset cannot fail. Every cached and applied state goes back to its default,
    // and the full viewport is applied.
    m_pp = p;
    *pp = p;
    m_inScene = false;
    m_states.ResetToDefaults(p.EnableAutoDepthStencil);
    m_draw.ResetStates();
    m_sent = {};
    ApplyRenderStates();
    m_viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
    ApplyViewport();
    BindCurrentTarget();
    m_coop = Coop::Ok;
    ++m_resetCount;
    return Result::Ok;
}

// Only tracks that scenes are not nested or left unclosed. No GL work is done here.
Result GlDevice::BeginScene() {
    if (m_inScene) return Result::InvalidCall;
    m_inScene = true;
    return Result::Ok;
}

Result GlDevice::EndScene() {
    if (!m_inScene) return Result::InvalidCall;
    m_inScene = false;
    return Result::Ok;
}

// Unpacks Direct3D's ARGB word into floats. For example, 0x80FF0000 gives red 1, green 0, blue 0
// and alpha 128/255, about 0.502.
Result GlDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) {
    const float rgba[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                           float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
    return ClearRgba(count, rects, flags, rgba, z, stencil);
}

Result GlDevice::ClearRgba(uint32_t count, const Rect* rects, uint32_t flags, const float rgba[4], float z,
                           uint32_t stencil) {
    // Clearing depth or stencil needs a depth surface, and clearing stencil needs a format that
    // has stencil bits.
    if ((flags & (clear::ZBuffer | clear::Stencil)) && !m_currentDepth) return Result::InvalidCall;
    if ((flags & clear::Stencil) && !HasStencil(m_currentDepth->GetFormat())) return Result::InvalidCall;
    if (count > 0 && !rects) return Result::InvalidCall;
    // While the device is not Ok, the clear quietly succeeds without drawing, as Direct3D does.
    if (m_coop != Coop::Ok) return Result::Ok;
    MakeCurrent();
    // Render states are applied first, so the Applied values read below are the ones GL now holds.
    ApplyRenderStates();
    const Functions& gl = m_gl;
    // Clears write every channel, depth and stencil bit whatever the masks
    // say: a mask is opened for the clear and put back only when the
    // render states hold it closed.
    const uint32_t colourMask = m_states.Applied(RenderState::ColorWriteEnable);
    const uint32_t stencilMask = m_states.Applied(RenderState::StencilWriteMask);
    const bool openColour = (flags & clear::Target) && (colourMask & 0xF) != 0xF;
    const bool openDepth = (flags & clear::ZBuffer) && !m_states.Applied(RenderState::ZWriteEnable);
    const bool openStencil = (flags & clear::Stencil) && (stencilMask & 0xFF) != 0xFF;
    const bool scissorOff = !m_states.Applied(RenderState::ScissorTestEnable);
    GLbitfield bits = 0;
    if (flags & clear::Target) {
        bits |= GL_COLOR_BUFFER_BIT;
        if (openColour) gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (Changed(m_sent.clearColour, {rgba[0], rgba[1], rgba[2], rgba[3]}))
            gl.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (flags & clear::ZBuffer) {
        bits |= GL_DEPTH_BUFFER_BIT;
        if (openDepth) gl.DepthMask(GL_TRUE);
        // Depth is clamped to 0..1, so a z of 1.5 clears to 1.
        const float depth = std::clamp(z, 0.0f, 1.0f);
        if (Changed(m_sent.clearDepth, depth)) gl.ClearDepth(depth);
    }
    if (flags & clear::Stencil) {
        bits |= GL_STENCIL_BUFFER_BIT;
        if (openStencil) gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
        // Only the low 8 bits of the stencil value are used.
        if (Changed(m_sent.clearStencil, GLint(stencil & 0xFF))) gl.ClearStencil(GLint(stencil & 0xFF));
    }
    // Only the viewport (or the given rectangles inside it) is cleared.
    if (scissorOff) gl.Enable(GL_SCISSOR_TEST);
    const int vx0 = int(m_viewport.X), vy0 = int(m_viewport.Y);
    const int vx1 = vx0 + int(m_viewport.Width), vy1 = vy0 + int(m_viewport.Height);
    // With no rectangles, one pass clears the whole viewport.
    const uint32_t n = count ? count : 1;
    for (uint32_t i = 0; i < n; ++i) {
        int x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
        if (count) {
            // Each rectangle is cut to the viewport. For example, a viewport of 640 by 480 at the
            // origin and a rectangle from (600,400) to (700,500) give a scissor at 600,400 of size
            // 40 by 80.
            x0 = std::max(x0, int(rects[i].left));
            y0 = std::max(y0, int(rects[i].top));
            x1 = std::min(x1, int(rects[i].right));
            y1 = std::min(y1, int(rects[i].bottom));
        }
        // A rectangle outside the viewport, or an empty one, clears nothing.
        if (x1 <= x0 || y1 <= y0) continue;
        if (Changed(m_sent.scissor, {x0, y0, x1 - x0, y1 - y0})) gl.Scissor(x0, y0, x1 - x0, y1 - y0);
        gl.Clear(bits);
    }
    // Put back what the render states say.
    if (openColour)
        gl.ColorMask(colourMask & 1, (colourMask >> 1) & 1, (colourMask >> 2) & 1, (colourMask >> 3) & 1);
    if (openDepth) gl.DepthMask(GL_FALSE);
    if (openStencil) gl.StencilMaskSeparate(GL_FRONT_AND_BACK, stencilMask);
    if (scissorOff) gl.Disable(GL_SCISSOR_TEST);
    return Result::Ok;
}

// Multisampled colour is first resolved into the single-sample texture. That result is then either
// drawn through the gamma ramp or blitted to the window with rows flipped, and the window is
// swapped. The device's own target and the scissor test are put back afterwards.
Result GlDevice::Present() {
    UpdateLoss();
    // A lost or not-yet-reset device shows nothing.
    if (m_coop != Coop::Ok) return Result::DeviceLost;
    MakeCurrent();
    const Functions& gl = m_gl;
    const GLint w = GLint(m_pp.BackBufferWidth), h = GLint(m_pp.BackBufferHeight);
    GLuint source = m_fbo;
    // The copies ignore the scissor box: the test is off for them and back
    // on after when the render states hold it on.
    const bool scissorOn = m_states.Applied(RenderState::ScissorTestEnable) != 0;
    if (scissorOn) gl.Disable(GL_SCISSOR_TEST);
    if (m_resolveFbo) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = m_resolveFbo;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_sdl, &dw, &dh);
    // The window system has no ramp of its own: a non-identity ramp is drawn
    // into the window here, and only there (read-backs stay unramped).
    bool drawn = false;
    if (!GammaRampIsIdentity()) {
        if (const Functions* dgl = m_draw.Gl())
            drawn = m_gamma.Draw(gl, *dgl, source, w, h, dw, dh, m_gammaRamp);
    }
    if (!drawn) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Row 0 of the back buffer is the top of the screen; the window's is the
        // bottom. Mesa keeps the window's rows top-down, so in memory this is no
        // flip: unscaled and unclipped it is a plain copy of the window's byte
        // order. A blit the driver must clip is drawn (its shaders compiled at
        // the first Present), so a surface smaller than the window is given the
        // part it shows, its bottom-left, as the driver's clipping would.
        if (dw == w && dh == h) {
            // A reported surface smaller than the window limits the copy. For example, a 640 by
            // 480 back buffer with a surface of 640 by 400 copies source rows 80 to 480 to window
            // rows 400 down to 0.
            const GLint sw = m_surfaceWidth ? m_surfaceWidth : dw,
                        sh = m_surfaceHeight ? m_surfaceHeight : dh;
            const GLint cw = std::min(sw, w), ch = std::min(sh, h);
            gl.BlitFramebuffer(0, h - ch, cw, h, 0, ch, cw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        } else {
            // When the window size differs from the back buffer, the whole buffer is scaled with
            // linear filtering and flipped.
            gl.BlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
    }
    // The capture reads the window before the swap, while its buffer still holds this frame.
    if (m_capturePresented) CapturePresentedPicture(dw, dh);
    SDL_GL_SwapWindow(m_sdl);
    // The copies rebound both framebuffer targets, so the device's current target is bound again
    // for drawing.
    BindCurrentTarget();
    if (scissorOn) gl.Enable(GL_SCISSOR_TEST);
    return Result::Ok;
}

Result GlDevice::SetRenderState(RenderState state, uint32_t value) {
    if (static_cast<uint32_t>(state) >= RenderStateCount) return Result::InvalidCall;
    // The value is only stored here. GL sees it when ApplyRenderStates next runs, as Clear and
    // Reset do.
    m_states.Set(state, value);
    return Result::Ok;
}

Result GlDevice::GetRenderState(RenderState state, uint32_t* value) {
    if (static_cast<uint32_t>(state) >= RenderStateCount || !value) return Result::InvalidCall;
    *value = m_states.Get(state);
    return Result::Ok;
}

void GlDevice::ApplyRenderStates() {
    MakeCurrent();
    // m_states chooses which states to pass, and each state and value it passes is sent through
    // ApplyState.
    m_states.Apply([this](RenderState s, uint32_t v) { ApplyState(s, v); });
}

// States that GL sets together are rebuilt from all their members through get. Because of this,
// the order in which the application sets, say, SrcBlend and SeparateAlphaBlendEnable does not
// matter.
void GlDevice::ApplyState(RenderState s, uint32_t v) {
    const Functions& gl = m_gl;
    auto get = [this](RenderState k) { return m_states.Get(k); };
    switch (s) {
    case RenderState::ZEnable:
        SetEnabled(gl, GL_DEPTH_TEST, v != 0);
        break;
    case RenderState::ZWriteEnable:
        gl.DepthMask(v ? GL_TRUE : GL_FALSE);
        break;
    case RenderState::ZFunc:
        gl.DepthFunc(CmpGl(v));
        break;
    case RenderState::FillMode:
        gl.PolygonMode(GL_FRONT_AND_BACK, v == StateValue(FillMode::Point)       ? GL_POINT
                                          : v == StateValue(FillMode::Wireframe) ? GL_LINE
                                                                                 : GL_FILL);
        break;
    case RenderState::CullMode:
        // Front faces are clockwise (set once at creation).
        SetEnabled(gl, GL_CULL_FACE, v != StateValue(Cull::None));
        // Since front faces are clockwise, culling clockwise faces culls GL_FRONT.
        // Counter-clockwise and any other value cull GL_BACK.
        gl.CullFace(v == StateValue(Cull::Cw) ? GL_FRONT : GL_BACK);
        break;
    case RenderState::AlphaBlendEnable:
        SetEnabled(gl, GL_BLEND, v != 0);
        break;
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
    case RenderState::SeparateAlphaBlendEnable:
    case RenderState::SrcBlendAlpha:
    case RenderState::DestBlendAlpha: {
        // Without separate alpha blending, alpha uses the colour factors.
        const bool separate = get(RenderState::SeparateAlphaBlendEnable) != 0;
        const uint32_t src = get(RenderState::SrcBlend), dst = get(RenderState::DestBlend);
        gl.BlendFuncSeparate(BlendGl(src), BlendGl(dst),
                             BlendGl(separate ? get(RenderState::SrcBlendAlpha) : src),
                             BlendGl(separate ? get(RenderState::DestBlendAlpha) : dst));
        break;
    }
    case RenderState::BlendOp:
    case RenderState::BlendOpAlpha: {
        const bool separate = get(RenderState::SeparateAlphaBlendEnable) != 0;
        const uint32_t op = get(RenderState::BlendOp);
        gl.BlendEquationSeparate(BlendOpGl(op), BlendOpGl(separate ? get(RenderState::BlendOpAlpha) : op));
        break;
    }
    case RenderState::DitherEnable:
        SetEnabled(gl, GL_DITHER, v != 0);
        break;
    case RenderState::StencilEnable:
        SetEnabled(gl, GL_STENCIL_TEST, v != 0);
        break;
    case RenderState::StencilFunc:
    case RenderState::StencilRef:
    case RenderState::StencilMask:
    case RenderState::CcwStencilFunc:
    case RenderState::TwoSidedStencilMode: {
        // Without two-sided mode, back faces use the front function. The fall-through below also
        // resends the operations, because TwoSidedStencilMode chooses those as well.
        const bool two = get(RenderState::TwoSidedStencilMode) != 0;
        const GLint ref = GLint(get(RenderState::StencilRef));
        const GLuint mask = get(RenderState::StencilMask);
        const uint32_t front = get(RenderState::StencilFunc);
        gl.StencilFuncSeparate(GL_FRONT, CmpGl(front), ref, mask);
        gl.StencilFuncSeparate(GL_BACK, CmpGl(two ? get(RenderState::CcwStencilFunc) : front), ref, mask);
        [[fallthrough]];
    }
    case RenderState::StencilFail:
    case RenderState::StencilZFail:
    case RenderState::StencilPass:
    case RenderState::CcwStencilFail:
    case RenderState::CcwStencilZFail:
    case RenderState::CcwStencilPass: {
        const bool two = get(RenderState::TwoSidedStencilMode) != 0;
        gl.StencilOpSeparate(GL_FRONT, StencilOpGl(get(RenderState::StencilFail)),
                             StencilOpGl(get(RenderState::StencilZFail)),
                             StencilOpGl(get(RenderState::StencilPass)));
        gl.StencilOpSeparate(GL_BACK,
                             StencilOpGl(get(two ? RenderState::CcwStencilFail : RenderState::StencilFail)),
                             StencilOpGl(get(two ? RenderState::CcwStencilZFail : RenderState::StencilZFail)),
                             StencilOpGl(get(two ? RenderState::CcwStencilPass : RenderState::StencilPass)));
        break;
    }
    case RenderState::StencilWriteMask:
        gl.StencilMaskSeparate(GL_FRONT_AND_BACK, v);
        break;
    case RenderState::ColorWriteEnable:
        gl.ColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1);
        break;
    case RenderState::ScissorTestEnable:
        SetEnabled(gl, GL_SCISSOR_TEST, v != 0);
        break;
    case RenderState::MultisampleAntialias:
        SetEnabled(gl, GL_MULTISAMPLE, v != 0);
        break;
    case RenderState::DepthBias:
    case RenderState::SlopeScaleDepthBias: {
        // Direct3D's bias is in depth units; GL's in steps of the depth buffer.
        const float bias = StateFloat(get(RenderState::DepthBias));
        const float slope = StateFloat(get(RenderState::SlopeScaleDepthBias));
        const int bits = m_currentDepth ? DepthBits(m_currentDepth->GetFormat()) : 24;
        // Polygon offset is on only while either bias is non-zero.
        const bool on = bias != 0.0f || slope != 0.0f;
        SetEnabled(gl, GL_POLYGON_OFFSET_FILL, on);
        SetEnabled(gl, GL_POLYGON_OFFSET_LINE, on);
        gl.PolygonOffset(slope, bias * float(1u << std::min(bits, 24)));
        break;
    }
    default:
        // Fixed-function states (lighting, fog, alpha test, shading ...) live
        // only in the shadow state; the layer's built-in programs read them.
        break;
    }
}

Result GlDevice::SetViewport(const Viewport& vp) {
    // The viewport lies inside the render target as set.
    const Surface* t = m_currentTarget;
    // An empty viewport, one that reaches past the current target, or a depth range outside 0..1
    // or inverted is refused. So is any viewport when no target is set.
    if (!t || vp.Width == 0 || vp.Height == 0 || vp.X + vp.Width > t->Width() ||
        vp.Y + vp.Height > t->Height() || vp.MinZ < 0.0f || vp.MaxZ > 1.0f || vp.MinZ > vp.MaxZ) {
        return Result::InvalidCall;
    }
    m_viewport = vp;
    ApplyViewport();
    return Result::Ok;
}

Result GlDevice::GetViewport(Viewport* vp) {
    if (!vp) return Result::InvalidCall;
    *vp = m_viewport;
    return Result::Ok;
}

void GlDevice::ApplyViewport() {
    MakeCurrent();
    // Window row 0 is the top of the screen, so the viewport's top is its y.
    const std::array<GLint, 4> rect{GLint(m_viewport.X), GLint(m_viewport.Y), GLint(m_viewport.Width),
                                    GLint(m_viewport.Height)};
    // The cache in m_sent skips the GL calls when the rectangle and depth range are unchanged.
    if (Changed(m_sent.viewport, rect)) m_gl.Viewport(rect[0], rect[1], rect[2], rect[3]);
    if (Changed(m_sent.depthRange, {m_viewport.MinZ, m_viewport.MaxZ}))
        m_gl.DepthRange(m_viewport.MinZ, m_viewport.MaxZ);
}

Result GlDevice::GetDeviceCaps(Caps* caps) {
    if (!caps) return Result::InvalidCall;
    MakeCurrent();
    GLint maxTex = 0, maxSamples = 0, maxDraw = 0;
    m_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    m_gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    m_gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDraw);
    *caps = {};
    // A pixel shader version of zero means none was set, and 3.0 is reported. The number of render
    // targets is capped at 4, whatever GL offers.
    caps->PixelShaderVersion = m_pixelShaderVersion ? m_pixelShaderVersion : PixelShaderVersion(3, 0);
    caps->VertexShaderVersion = VertexShaderVersion(3, 0);
    caps->MaxTextureWidth = caps->MaxTextureHeight = uint32_t(maxTex);
    caps->MaxSimultaneousTextures = 8;
    caps->NumSimultaneousRTs = uint32_t(std::min(maxDraw, 4));
    caps->MaxMultiSamples = uint32_t(maxSamples);
    caps->MaxAnisotropy = uint32_t(m_draw.MaxAnisotropy());
    return Result::Ok;
}

Result GlDevice::GetRenderTarget(uint32_t index, Surface** surface) {
    // Only index 0 exists. The caller receives its own reference and must release it.
    if (!surface || index != 0 || !m_currentTarget) return Result::InvalidCall;
    m_currentTarget->AddRef();
    *surface = m_currentTarget;
    return Result::Ok;
}

Result GlDevice::GetDepthStencilSurface(Surface** surface) {
    if (!surface) return Result::InvalidCall;
    *surface = nullptr;
    // The output is set to null before the check, so it is null on failure.
    if (!m_currentDepth) return Result::NotAvailable;
    m_currentDepth->AddRef();
    *surface = m_currentDepth;
    return Result::Ok;
}

// Leaves the back buffer's colour bound for reading. With multisampling it is first resolved, and
// the scissor test is turned off for the copy. The draw framebuffer is left at m_fbo either way.
void GlDevice::BindReadable() {
    const Functions& gl = m_gl;
    if (m_resolveFbo) {
        const GLint w = GLint(m_pp.BackBufferWidth), h = GLint(m_pp.BackBufferHeight);
        const bool scissorOn = m_states.Applied(RenderState::ScissorTestEnable) != 0;
        if (scissorOn) gl.Disable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
        if (scissorOn) gl.Enable(GL_SCISSOR_TEST);
    } else {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    }
}

Result GlDevice::ReadPixels(Surface* surface, uint32_t* pixels, uint32_t pitch) {
    // Only the back buffer can be read. The pitch is counted in 32-bit pixels and must be at least
    // the width.
    if (!surface || !pixels || surface != m_backBuffer || pitch < surface->Width())
        return Result::InvalidCall;
    if (m_coop != Coop::Ok) return Result::DeviceLost;
    MakeCurrent();
    const Functions& gl = m_gl;
    BindReadable();
    // Pitch becomes the row length for the read and goes back to 0 afterwards, so later reads
    // assume tight rows.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch));
    // Row 0 in memory is the top of the screen: the rows come out top-down.
    gl.ReadPixels(0, 0, GLsizei(surface->Width()), GLsizei(surface->Height()), GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    BindCurrentTarget();
    // An X8 back buffer's alpha is undefined, so it is forced to opaque.
    if (surface->GetFormat() == Format::X8R8G8B8) {
        for (uint32_t y = 0; y < surface->Height(); ++y) {
            uint32_t* row = pixels + size_t(y) * pitch;
            for (uint32_t x = 0; x < surface->Width(); ++x)
                row[x] |= 0xFF000000u;
        }
    }
    return Result::Ok;
}

void GlDevice::CapturePresentedPicture(int dw, int dh) {
    const Functions& gl = m_gl;
    // Negative sizes become 0. An empty picture is stored and nothing is read.
    m_presentedW = uint32_t(std::max(dw, 0));
    m_presentedH = uint32_t(std::max(dh, 0));
    m_presented.assign(size_t(m_presentedW) * m_presentedH, 0);
    if (m_presented.empty()) return;
    // Read the buffer Present drew into, whichever the window reads by default.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint drawn = GL_BACK, readBefore = GL_BACK;
    gl.GetIntegerv(GL_DRAW_BUFFER, &drawn);
    gl.GetIntegerv(GL_READ_BUFFER, &readBefore);
    // The read buffer is switched only for this read and then restored.
    gl.ReadBuffer(GLenum(drawn));
    gl.ReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_presented.data());
    gl.ReadBuffer(GLenum(readBefore));
    // The window's rows come bottom-up; the window keeps no alpha.
    for (uint32_t y = 0; y < m_presentedH / 2; ++y) {
        std::swap_ranges(m_presented.begin() + ptrdiff_t(y) * dw, m_presented.begin() + ptrdiff_t(y + 1) * dw,
                         m_presented.begin() + ptrdiff_t(m_presentedH - 1 - y) * dw);
    }
    for (uint32_t& p : m_presented)
        p |= 0xFF000000u;
}

// Returns the last capture. It stays empty with zero sizes until a capture has been made.
const std::vector<uint32_t>& GlDevice::PresentedPicture(uint32_t* width, uint32_t* height) const {
    if (width) *width = m_presentedW;
    if (height) *height = m_presentedH;
    return m_presented;
}

Result GlDevice::SaveSurfaceToFile(const char* fileName, Surface* surface) {
    if (!fileName || !surface) return Result::InvalidCall;
    const uint32_t w = surface->Width(), h = surface->Height();
    // m_readBuffer is reused across calls, with a tight pitch of w.
    m_readBuffer.resize(size_t(w) * h);
    // A read failure is returned as it is, before any file is opened.
    Result r = ReadPixels(surface, m_readBuffer.data(), w);
    if (r != Result::Ok) return r;
    os::File opened(os::OpenFile(fileName, "wb"));
    std::FILE* f = opened.get();
    if (!f) return Result::InvalidCall;
    bool ok = WriteBmp(f, w, h, m_readBuffer.data(), w);
    // A failed close makes the whole save fail, even when writing succeeded.
    ok = opened.Close() && ok;
    return ok ? Result::Ok : Result::InvalidCall;
}

Result GlDevice::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** decl) {
    if (!elements || !decl) return Result::InvalidCall;
    std::vector<VertexElement> list;
    // The list ends at the element whose Stream is 0xFF, which is not kept. An element of unknown
    // type, or a list of more than 64 elements, is rejected.
    for (const VertexElement* e = elements; e->Stream != 0xFF; ++e) {
        if (elemtype::Size(e->Type) == 0 || list.size() >= 64) return Result::InvalidCall;
        list.push_back(*e);
    }
    *decl = new GlVertexDeclaration(std::move(list));
    return Result::Ok;
}

Result GlDevice::SetVertexDeclaration(VertexDeclaration* decl) {
    // The new declaration is held before the old one is released, so setting the same declaration
    // again never frees it. Setting null leaves the vertex format as it is.
    if (decl) decl->AddRef();
    if (m_decl) m_decl->Release();
    m_decl = decl;
    // A declaration replaces the vertex format, as SetFVF replaces it.
    if (decl) m_draw.SetFVF(0);
    return Result::Ok;
}

Result GlDevice::GetVertexDeclaration(VertexDeclaration** decl) {
    if (!decl) return Result::InvalidCall;
    // A vertex format set after the declaration replaces it.
    *decl = m_draw.GetFVF() ? nullptr : m_decl;
    if (*decl) (*decl)->AddRef();
    return Result::Ok;
}

uint64_t GlDevice::GetAvailableTextureMem() {
    MakeCurrent();
    uint64_t total = 0, free = 0;
    // When the driver cannot report memory, a fixed default is returned instead of zero.
    if (!QueryVideoMemory(m_gl, &total, &free)) return DefaultVideoMemoryBytes;
    return free;
}

} // namespace gfx::gl
