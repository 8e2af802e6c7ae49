// A device in front of the real headless one that counts the calls a
// render-state cache test cares about and forwards every call.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"

// A texture in front of a real one that gives no surface of any level (a
// driver that cannot hand out a render target's surface).
class SurfacelessTexture final : public gfx::Texture {
  public:
    // Takes over the caller's reference to the real texture.
    explicit SurfacelessTexture(gfx::Texture* real) : m_real(real) {}
    // Wraps the headless device's objects with test doubles. SurfacelessTexture forwards every
    // call to a real texture except GetSurfaceLevel, which always fails. KeptState, SetStates and
    // StatesNotKept let a test set render states and then list those whose value changed.
    // CountingDevice forwards every call to a real device and, on the way, counts state, sampler,
    // texture, program and FVF calls and snapshots the states and stage textures at each draw. Its
    // switches make cube texture or vertex buffer creation fail, or wrap each new texture as
    // surfaceless. Tests call Forget between phases to start the counts and records afresh.
    ~SurfacelessTexture() override { m_real->Release(); }
    uint32_t LevelCount() const override { return m_real->LevelCount(); }
    gfx::Format GetFormat() const override { return m_real->GetFormat(); }
    gfx::Pool GetPool() const override { return m_real->GetPool(); }
    // Forwarded, so a surfaceless texture's pixels can still be read, as the automap failure test
    // does.
    gfx::Result ReadBack(uint32_t face, uint32_t level, uint32_t* pixels) override {
        return m_real->ReadBack(face, level, pixels);
    }
    uint32_t Width(uint32_t level = 0) const override { return m_real->Width(level); }
    uint32_t Height(uint32_t level = 0) const override { return m_real->Height(level); }
    gfx::Result LockRect(uint32_t level, gfx::LockedRect* out, const gfx::Rect* rect,
                         uint32_t flags) override {
        return m_real->LockRect(level, out, rect, flags);
    }
    gfx::Result UnlockRect(uint32_t level) override { return m_real->UnlockRect(level); }
    gfx::Result GetSurfaceLevel(uint32_t, gfx::Surface** out) override {
        // For any level, out is nulled when given, so the caller sees no surface as well as the
        // failing result.
        if (out) *out = nullptr;
        return gfx::Result::InvalidCall;
    }

  private:
    // Holds the one reference the constructor took over; the destructor releases it.
    gfx::Texture* m_real;
};

// A render state and the value a test gives it before a draw that must give
// it back.
struct KeptState {
    gfx::RenderState state;
    uint32_t value;
};
inline void SetStates(gfx::Device* d, std::span<const KeptState> states) {
    // Applied in span order, so a state listed twice ends with its later value.
    for (const KeptState& k : states)
        d->SetRenderState(k.state, k.value);
}
// The states that no longer hold the value given them, by number; empty when
// every one does.
inline std::string StatesNotKept(gfx::Device* d, std::span<const KeptState> states) {
    std::string changed;
    for (const KeptState& k : states) {
        uint32_t now = 0;
        d->GetRenderState(k.state, &now);
        // Each state whose value changed adds its number and a space, so a non-empty result ends
        // with a space.
        if (now != k.value) changed += std::to_string(int(k.state)) + " ";
    }
    return changed;
}

class CountingDevice final : public gfx::Device {
  public:
    // Keeps the real device and forwards to it. The shown code neither adds nor releases a
    // reference to it.
    explicit CountingDevice(gfx::Device* real) : m_real(real) {}

    struct StateCall {
        gfx::RenderState state;
        uint32_t value;
    };
    std::vector<StateCall> states; // every SetRenderState, in order
    uint32_t samplerCalls = 0;     // SetSamplerState
    uint32_t textureCalls = 0;     // SetTexture
    // The SetProgram and SetFVF calls, zeroed by Forget like the others.
    uint32_t programCalls = 0, fvfCalls = 0;
    std::vector<uint32_t> drawCulls;            // the cull mode at each indexed draw
    std::vector<uint32_t> drawBlends;           // AlphaBlendEnable at each indexed draw
    std::vector<uint32_t> drawAlphaTests;       // AlphaTestEnable at each indexed draw
    gfx::BaseTexture* stageTextures[16] = {};   // the last texture set on each stage
    std::vector<gfx::BaseTexture*> drawMaps[2]; // stages 3 and 4 at each indexed draw
    bool failCubeTextures = false;              // every cube texture creation fails (out of video memory)
    bool failVertexBuffers = false;             // every vertex buffer creation fails (out of video memory)
    bool surfacelessTextures = false;           // every texture made gives no surface
    gfx::VertexDeclaration* lastDeclaration = nullptr; // the last one set
    std::function<void()> onDraw;                      // called at each indexed draw, before it
    // Every DrawPrimitive: its primitive count, the texture on stage 0, the
    // depth-write and blend states and the vertex format it drew with.
    struct PlainDraw {
        uint32_t primitives;
        gfx::BaseTexture* stage0;
        uint32_t zWrite, blend;
        uint32_t fvf = 0;
    };
    std::vector<PlainDraw> plainDraws;
    std::vector<PlainDraw> userMemoryDraws; // every DrawPrimitiveUP, recorded alike
    struct Binding {
        uint32_t stage;
        gfx::BaseTexture* texture;
    };
    std::vector<Binding> bindings; // every SetTexture, in order

    // Clears counts and records, but not stageTextures, lastDeclaration, the failure switches or
    // onDraw, so stage tracking carries on across a Forget.
    void Forget() {
        states.clear();
        samplerCalls = textureCalls = programCalls = fvfCalls = 0;
        bindings.clear();
        drawCulls.clear();
        drawBlends.clear();
        drawMaps[0].clear();
        drawMaps[1].clear();
        drawAlphaTests.clear();
        plainDraws.clear();
        userMemoryDraws.clear();
    }

    using Result = gfx::Result;
    Result SetRenderState(gfx::RenderState s, uint32_t v) override {
        // Recorded before forwarding, so a call the real device rejects is still listed.
        states.push_back({s, v});
        return m_real->SetRenderState(s, v);
    }
    Result SetSamplerState(uint32_t i, gfx::SamplerState s, uint32_t v) override {
        ++samplerCalls;
        return m_real->SetSamplerState(i, s, v);
    }
    Result SetTexture(uint32_t stage, gfx::BaseTexture* t) override {
        ++textureCalls;
        // A stage of 16 or more is still counted and listed in bindings, but not kept in
        // stageTextures.
        if (stage < 16) stageTextures[stage] = t;
        bindings.push_back({stage, t});
        return m_real->SetTexture(stage, t);
    }
    Result SetProgram(gfx::Program* p) override {
        ++programCalls;
        return m_real->SetProgram(p);
    }
    Result SetFVF(uint32_t fvf) override {
        ++fvfCalls;
        return m_real->SetFVF(fvf);
    }

    Result TestCooperativeLevel() override { return m_real->TestCooperativeLevel(); }
    Result Reset(gfx::PresentParameters* pp) override { return m_real->Reset(pp); }
    Result Present() override { return m_real->Present(); }
    Result BeginScene() override { return m_real->BeginScene(); }
    Result EndScene() override { return m_real->EndScene(); }
    Result Clear(uint32_t n, const gfx::Rect* r, uint32_t f, uint32_t c, float z, uint32_t s) override {
        return m_real->Clear(n, r, f, c, z, s);
    }
    // Reads are forwarded uncounted, so GetRenderState never appears in states.
    Result GetRenderState(gfx::RenderState s, uint32_t* v) override { return m_real->GetRenderState(s, v); }
    void ApplyRenderStates() override { m_real->ApplyRenderStates(); }
    Result SetViewport(const gfx::Viewport& vp) override { return m_real->SetViewport(vp); }
    Result GetViewport(gfx::Viewport* vp) override { return m_real->GetViewport(vp); }
    Result GetDeviceCaps(gfx::Caps* caps) override { return m_real->GetDeviceCaps(caps); }
    const gfx::PresentParameters& GetPresentParameters() const override {
        return m_real->GetPresentParameters();
    }
    Result GetRenderTarget(uint32_t i, gfx::Surface** s) override { return m_real->GetRenderTarget(i, s); }
    Result GetDepthStencilSurface(gfx::Surface** s) override { return m_real->GetDepthStencilSurface(s); }
    Result CreateDepthStencilSurface(uint32_t w, uint32_t h, gfx::Format f, uint32_t samples, uint32_t q,
                                     bool d, gfx::Surface** out) override {
        return m_real->CreateDepthStencilSurface(w, h, f, samples, q, d, out);
    }
    Result SetRenderTarget(uint32_t i, gfx::Surface* s) override { return m_real->SetRenderTarget(i, s); }
    Result SetDepthStencilSurface(gfx::Surface* s) override { return m_real->SetDepthStencilSurface(s); }
    Result GetRenderTargetData(gfx::Surface* t, gfx::Surface* d) override {
        return m_real->GetRenderTargetData(t, d);
    }
    Result StretchRect(gfx::Surface* s, const gfx::Rect* sr, gfx::Surface* d, const gfx::Rect* dr,
                       gfx::TextureFilter f) override {
        return m_real->StretchRect(s, sr, d, dr, f);
    }
    Result ClearFloat(uint32_t n, const gfx::Rect* r, uint32_t f, const math::Vec4& c, float z,
                      uint32_t s) override {
        return m_real->ClearFloat(n, r, f, c, z, s);
    }
    Result ReadPixels(gfx::Surface* s, uint32_t* p, uint32_t pitch) override {
        return m_real->ReadPixels(s, p, pitch);
    }
    Result SaveSurfaceToFile(const char* f, gfx::Surface* s) override {
        return m_real->SaveSurfaceToFile(f, s);
    }
    Result CreateVertexDeclaration(const gfx::VertexElement* e, gfx::VertexDeclaration** d) override {
        return m_real->CreateVertexDeclaration(e, d);
    }
    Result SetVertexDeclaration(gfx::VertexDeclaration* d) override {
        lastDeclaration = d;
        return m_real->SetVertexDeclaration(d);
    }
    Result GetVertexDeclaration(gfx::VertexDeclaration** d) override {
        return m_real->GetVertexDeclaration(d);
    }
    uint64_t GetAvailableTextureMem() override { return m_real->GetAvailableTextureMem(); }
    Result CreateTexture(uint32_t w, uint32_t h, uint32_t l, uint32_t u, gfx::Format f, gfx::Pool p,
                         gfx::Texture** t) override {
        // The real texture is made first. Only a successful one is wrapped, and the wrapper takes
        // over the reference, so the caller receives and releases the wrapper.
        const Result r = m_real->CreateTexture(w, h, l, u, f, p, t);
        if (r == Result::Ok && surfacelessTextures && t && *t) *t = new SurfacelessTexture(*t);
        return r;
    }
    Result CreateCubeTexture(uint32_t e, uint32_t l, uint32_t u, gfx::Format f, gfx::Pool p,
                             gfx::CubeTexture** t) override {
        // Fails before the real device is asked, so no real texture is made, and the out pointer
        // is nulled when given.
        if (failCubeTextures) {
            if (t) *t = nullptr;
            return Result::OutOfVideoMemory;
        }
        return m_real->CreateCubeTexture(e, l, u, f, p, t);
    }
    void ForceCpuTextureDecode(bool on) override { m_real->ForceCpuTextureDecode(on); }
    bool UploadsCompressedTextures() override { return m_real->UploadsCompressedTextures(); }
    Result CreateVertexBuffer(uint32_t n, uint32_t u, uint32_t fvf, gfx::Pool p,
                              gfx::VertexBuffer** b) override {
        // Fails the same way as cube textures, before any real buffer is made.
        if (failVertexBuffers) {
            if (b) *b = nullptr;
            return Result::OutOfVideoMemory;
        }
        return m_real->CreateVertexBuffer(n, u, fvf, p, b);
    }
    Result CreateOffscreenPlainSurface(uint32_t w, uint32_t h, gfx::Format f, gfx::Pool p,
                                       gfx::Surface** s) override {
        return m_real->CreateOffscreenPlainSurface(w, h, f, p, s);
    }
    Result UpdateSurface(gfx::Surface* s, const gfx::Rect* r, gfx::Surface* d, const gfx::Point* p) override {
        return m_real->UpdateSurface(s, r, d, p);
    }
    Result SetTextureStageState(uint32_t i, gfx::TextureStageState s, uint32_t v) override {
        return m_real->SetTextureStageState(i, s, v);
    }
    Result GetTextureStageState(uint32_t i, gfx::TextureStageState s, uint32_t* v) override {
        return m_real->GetTextureStageState(i, s, v);
    }
    Result GetSamplerState(uint32_t i, gfx::SamplerState s, uint32_t* v) override {
        return m_real->GetSamplerState(i, s, v);
    }
    Result GetFVF(uint32_t* fvf) override { return m_real->GetFVF(fvf); }
    Result SetStreamSource(uint32_t i, gfx::VertexBuffer* b, uint32_t o, uint32_t s) override {
        return m_real->SetStreamSource(i, b, o, s);
    }
    Result DrawPrimitive(gfx::PrimitiveType t, uint32_t s, uint32_t n) override {
        // Recorded before the draw, so the record holds the states the draw used.
        plainDraws.push_back(Record(n));
        return m_real->DrawPrimitive(t, s, n);
    }
    Result CreateIndexBuffer(uint32_t l, uint32_t u, gfx::Format f, gfx::Pool p,
                             gfx::IndexBuffer** b) override {
        return m_real->CreateIndexBuffer(l, u, f, p, b);
    }
    Result SetIndices(gfx::IndexBuffer* b) override { return m_real->SetIndices(b); }
    Result DrawIndexedPrimitive(gfx::PrimitiveType t, int32_t base, uint32_t minV, uint32_t numV,
                                uint32_t start, uint32_t n) override {
        // States are read from the real device, so values set by any path are seen, not only those
        // set through this wrapper.
        uint32_t cull = 0;
        m_real->GetRenderState(gfx::RenderState::CullMode, &cull);
        drawCulls.push_back(cull);
        uint32_t blend = 0;
        m_real->GetRenderState(gfx::RenderState::AlphaBlendEnable, &blend);
        drawBlends.push_back(blend);
        drawMaps[0].push_back(stageTextures[3]);
        drawMaps[1].push_back(stageTextures[4]);
        // onDraw runs after cull, blend and maps are read but before alpha test, so a hook
        // changing AlphaTestEnable shows in drawAlphaTests only.
        if (onDraw) onDraw();
        uint32_t alphaTest = 0;
        m_real->GetRenderState(gfx::RenderState::AlphaTestEnable, &alphaTest);
        drawAlphaTests.push_back(alphaTest);
        return m_real->DrawIndexedPrimitive(t, base, minV, numV, start, n);
    }
    Result DrawPrimitiveUP(gfx::PrimitiveType t, uint32_t n, const void* v, uint32_t s) override {
        userMemoryDraws.push_back(Record(n));
        return m_real->DrawPrimitiveUP(t, n, v, s);
    }
    void SimulateDeviceLoss(uint32_t n) override { m_real->SimulateDeviceLoss(n); }
    void FailNextReset(Result r) override { m_real->FailNextReset(r); }
    void FailTextureCreation(uint32_t n) override { m_real->FailTextureCreation(n); }
    void OverridePixelShaderVersion(uint32_t v) override { m_real->OverridePixelShaderVersion(v); }
    uint32_t ResetCount() const override { return m_real->ResetCount(); }
    void CapturePresented(bool on) override { m_real->CapturePresented(on); }
    const std::vector<uint32_t>& PresentedPicture(uint32_t* w, uint32_t* h) const override {
        return m_real->PresentedPicture(w, h);
    }

  protected:
    // Clears the bound program through its own override before the wrapper goes, which also counts
    // one program call.
    ~CountingDevice() override { SetProgram(nullptr); }

    PlainDraw Record(uint32_t primitives) {
        // Stage 0 comes from stageTextures, so only a texture set through this wrapper is seen.
        // Depth-write, blend and FVF are read from the real device.
        PlainDraw draw{primitives, stageTextures[0], 0, 0, 0};
        m_real->GetRenderState(gfx::RenderState::ZWriteEnable, &draw.zWrite);
        m_real->GetRenderState(gfx::RenderState::AlphaBlendEnable, &draw.blend);
        m_real->GetFVF(&draw.fvf);
        return draw;
    }

  private:
    gfx::Device* m_real;
};
