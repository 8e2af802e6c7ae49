// The OpenGL device. The back buffer is a framebuffer object of the present
// parameters' size and formats (multisampled when asked, with a resolve
// target); Present copies it to the window's own framebuffer, flipped, as
// rendering keeps the top row of the screen in row 0 (upper-left clip
// origin, depth 0..1, clockwise front faces).
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/RenderStateCache.h"
#include "platform/gfx/gl/GlDraw.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlGammaPass.h"
#include "platform/gfx/gl/GlTargetFbos.h"

namespace gfx::gl {

// GL storage of a depth-stencil format (0 when GL has none) and the
// attachment point it needs.
GLenum DepthStorage(Format f);
GLenum DepthAttachment(Format f);

// ZT_WINDOWED=1: a full-screen request opens a window of the same size
// instead (development); such a device is never lost through focus.
bool WindowedOverride();

class GlDevice;
class WorkerContext;

// A context made before the device (the adapter's probe), lent to it so
// that a start makes one context fewer: the device draws with it and gives
// it back when it goes, without deleting it.
struct LentContext {
    SDL_GLContext context = nullptr;
    std::function<void()> giveBack;
};

class GlSurface final : public Surface {
  public:
    enum class Kind { BackBuffer, DepthStencil };
    GlSurface(Kind kind, uint32_t w, uint32_t h, Format f) : m_kind(kind), m_w(w), m_h(h), m_format(f) {}
    uint32_t Width() const override { return m_w; }
    uint32_t Height() const override { return m_h; }
    Format GetFormat() const override { return m_format; }
    Kind GetKind() const { return m_kind; }

  private:
    Kind m_kind;
    uint32_t m_w, m_h;
    Format m_format;
};

class GlDevice final : public Device {
  public:
    // Creates the context on the window (or takes the lent one) and the back
    // buffer; NotAvailable when GL cannot give what is asked. A lent context
    // is given back on every way out, the device's end included.
    static Result Create(window::Window* w, uint32_t behaviorFlags, PresentParameters* pp, Device** out,
                         LentContext lent = {});

    Result TestCooperativeLevel() override;
    Result Reset(PresentParameters* pp) override;
    Result Present() override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil) override;
    Result SetRenderState(RenderState state, uint32_t value) override;
    Result GetRenderState(RenderState state, uint32_t* value) override;
    void ApplyRenderStates() override;
    Result SetViewport(const Viewport& vp) override;
    Result GetViewport(Viewport* vp) override;
    Result GetDeviceCaps(Caps* caps) override;
    const PresentParameters& GetPresentParameters() const override { return m_pp; }
    Result GetRenderTarget(uint32_t index, Surface** surface) override;
    Result GetDepthStencilSurface(Surface** surface) override;
    Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t samples,
                                     uint32_t quality, bool discard, Surface** out) override;
    Result SetRenderTarget(uint32_t index, Surface* surface) override;
    Result SetDepthStencilSurface(Surface* surface) override;
    Result GetRenderTargetData(Surface* target, Surface* dest) override;
    Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                       TextureFilter filter) override;
    Result ClearFloat(uint32_t count, const Rect* rects, uint32_t flags, const math::Vec4& color, float z,
                      uint32_t stencil) override;
    Result ReadPixels(Surface* surface, uint32_t* pixels, uint32_t pitch) override;
    Result SaveSurfaceToFile(const char* fileName, Surface* surface) override;
    Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** decl) override;
    Result SetVertexDeclaration(VertexDeclaration* decl) override;
    Result GetVertexDeclaration(VertexDeclaration** decl) override;
    uint64_t GetAvailableTextureMem() override;
    void SimulateDeviceLoss(uint32_t lostPolls) override;
    void FailNextReset(Result result) override;
    void FailTextureCreation(uint32_t nth) override { m_failTextureIn = nth; }
    void OverridePixelShaderVersion(uint32_t version) override { m_pixelShaderVersion = version; }
    uint32_t ResetCount() const override { return m_resetCount; }
    void CapturePresented(bool on) override { m_capturePresented = on; }
    const std::vector<uint32_t>& PresentedPicture(uint32_t* width, uint32_t* height) const override;
    const GlGammaPass& GammaPass() const { return m_gamma; }

    // Default-pool resources of later services count themselves here, so a
    // reset refuses while any is alive.
    void AddDefaultPoolResource() { ++m_defaultPoolLive; }
    void RemoveDefaultPoolResource() { --m_defaultPoolLive; }

    const Functions& Gl() const { return m_gl; }
    void MakeCurrent();
    // A texture or renderbuffer about to be deleted: the target framebuffers
    // holding it go.
    void ForgetTargetTexture(GLuint name);
    void ForgetTargetRenderbuffer(GLuint name);
    const GlTargetFramebuffers& TargetFramebuffers() const { return m_targetFbos; }
    // A context sharing this one's objects for a worker thread
    // (GlWorkerContext.h), asked for on this thread; null when the driver
    // gives none. The worker makes it itself where EGL allows, unless
    // `windowed` asks for the hidden window's kind.
    std::unique_ptr<WorkerContext> CreateWorkerContext(bool windowed = false);

  protected:
    ~GlDevice() override;

  private:
    GlDevice() = default;
    enum class Coop { Ok, Lost, NotReset };

    bool RealFullScreen() const;
    void UpdateLoss();
    Result ValidateParameters(PresentParameters& pp) const;
    Result BuildBackBuffer(const PresentParameters& pp);
    void FreeBackBuffer();
    void ApplyState(RenderState s, uint32_t v);
    void ApplyViewport();
    // Binds the single-sampled copy of the back buffer for reading.
    void BindReadable();
    // Render target and depth surface (GlTargets.cpp). The framebuffer of
    // the current pair becomes the one drawn into: the back buffer's own
    // when both are the back buffer's, else the pair's in m_targetFbos.
    void BindCurrentTarget();
    // The back buffer and its automatic depth surface again (creation,
    // reset), dropping the references held on others.
    void RestoreDefaultTargets();
    // Binds what StretchRect reads or writes to `binding`; false for a
    // surface that is no render target.
    bool BindStretchSide(Surface* s, GLenum binding);
    Result ClearRgba(uint32_t count, const Rect* rects, uint32_t flags, const float rgba[4], float z,
                     uint32_t stencil);
    // Asks EGL the size of the surface Present draws into, where the
    // offscreen video driver keeps the size its window was made with.
    void AskSurfaceSize();
    // A w x h texture of the 8-bit colour storage, drawn into, never sampled.
    GLuint NewColourTexture(GLsizei w, GLsizei h);
    // The window's framebuffer (dw x dh) into m_presented, top row first.
    void CapturePresentedPicture(int dw, int dh);

    window::Window* m_window = nullptr;
    SDL_Window* m_sdl = nullptr;
    SDL_GLContext m_ctx = nullptr;
    // Set when m_ctx was lent: called in place of deleting it.
    std::function<void()> m_giveBack;
    Functions m_gl;
    bool m_loaded = false;
    PresentParameters m_pp;
    uint32_t m_behavior = 0;

    // The back buffer's colour is a texture (m_colorTex, in the window's byte
    // order, so that Present copies it), or with multisampling a
    // renderbuffer (m_colorRb) resolved into the texture m_resolveTex.
    GLuint m_fbo = 0, m_colorTex = 0, m_colorRb = 0, m_depthRb = 0;
    GLuint m_resolveFbo = 0, m_resolveTex = 0;
    GLuint m_vao = 0;
    // Under the offscreen video driver, the size of the EGL surface Present
    // draws into (it keeps its size when the window's changes), asked when
    // the back buffer is built; 0 x 0 elsewhere, where the window's is used.
    bool m_askSurfaceSize = false;
    int m_surfaceWidth = 0, m_surfaceHeight = 0;
    GlSurface* m_backBuffer = nullptr;
    GlSurface* m_depthSurface = nullptr;
    // What draws and clears go to. Each holds a reference unless it is the
    // back buffer or the automatic depth surface; m_currentDepth may be null.
    Surface* m_currentTarget = nullptr;
    Surface* m_currentDepth = nullptr;
    // The framebuffers of the targets drawn into and of StretchRect's sides.
    GlTargetFramebuffers m_targetFbos;

    RenderStateCache m_states;
    Viewport m_viewport;
    // What the device last sent GL of the state it alone sets (the clear
    // values, the viewport and depth range, the clear's scissor box), so
    // that a value unchanged is not sent again. Forgotten, so that all is
    // sent again, at a reset and whenever another context was current on
    // this thread meanwhile (a lent context's lender may have set anything).
    struct SentState {
        std::optional<std::array<float, 4>> clearColour;
        std::optional<float> clearDepth;
        std::optional<GLint> clearStencil;
        std::optional<std::array<GLint, 4>> viewport, scissor;
        std::optional<std::array<float, 2>> depthRange;
    };
    SentState m_sent;
    VertexDeclaration* m_decl = nullptr;

    Coop m_coop = Coop::Ok;
    uint32_t m_simLostPolls = 0;
    Result m_failNextReset = Result::Ok;
    uint32_t m_failTextureIn = 0;      // CreateTexture calls until the injected failure
    uint32_t m_pixelShaderVersion = 0; // reported by GetDeviceCaps when not 0
    uint32_t m_resetCount = 0;
    uint32_t m_defaultPoolLive = 0;
    bool m_inScene = false;
    std::vector<uint32_t> m_readBuffer;
    GlGammaPass m_gamma;
    bool m_capturePresented = false;
    std::vector<uint32_t> m_presented;
    uint32_t m_presentedW = 0, m_presentedH = 0;

#include "platform/gfx/gl/GlDrawMembers.inc"
};

} // namespace gfx::gl
