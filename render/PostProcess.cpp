/*
 * Runs a full-screen post-processing chain over the rendered scene. Create checks for pixel shader
 * 2.0, builds the quad's vertex declaration and the render targets for the `dof` effect, and
 * converts pixel-sized effect vectors to texel units. Each frame, the Begin hooks send the world's
 * passes into off-screen targets and keep the previous target in a member, so the matching End
 * call or RenderToScreen can put it back. RenderPostProcess then runs distortion, optional HDR
 * tone mapping, bloom, depth of field or a copy, motion blur, and finally the ToScreen technique
 * onto the kept target. PreparePostProcess and UpdateFocus set the per-frame flags and focus, and
 * Save/Load carry the screen-effect state and the black-and-white object list.
 */
#include "render/PostProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/FocusMgr.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "app/Records.h"
#include "app/SaveCheck.h"
#include "app/VideoConfig.h"
#include "physics/IntersectSegment.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/Filters.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

// The instance that PreparePostProcess reads and updates.
EPostProcess g_PostProcess;

namespace {

// How each target is made: its size (the screen divided by `divisor`, or
// 32 x 32 for 0), its format and the lines a failure prints; `index` follows
// the texture line when it is not negative.
struct TargetDesc {
    // Screen width and height are each integer-divided by this, so 1920 x 1080 with divisor 8
    // gives 240 x 135.
    uint32_t divisor;
    gfx::Format format;
    const char* textureFailure;
    const char* surfaceFailure;
    // The two bloom rows share one message, so their 0 and 1 tell them apart on the console.
    int index;
};
constexpr gfx::Format kHalf4 = gfx::Format::A16B16G16R16F;
constexpr gfx::Format kArgb = gfx::Format::A8R8G8B8;
// MakeTarget indexes this by the Target enumerator, so the row order must follow that enumeration.
const TargetDesc kTargets[EPostProcess::TARGET_COUNT] = {
    {1, kHalf4, "PostProcess: Failed creating HDRTex", "PostProcess: Failed creating HDRSurf", -1},
    {0, kHalf4, "PostProcess: Failed creating HDRScaledTex", "PostProcess: Failed creating HDRScaledSurf",
     -1},
    {1, kArgb, "PostProcess: Failed creating MainTex", "PostProcess: Failed creating MainSurf", -1},
    {1, kArgb, "PostProcess: Failed creating DistortionTex", "PostProcess: Failed creating DistortionSurf",
     -1},
    {2, kArgb, "PostProcess: Failed creating BWTex", "PostProcess: Failed creating BWSurf", -1},
    {1, gfx::Format::G16R16F, "PostProcess: Failed creating DepthTex",
     "PostProcess: Failed creating DepthSurf", -1},
    {1, kArgb, "PostProcess: Failed creating TargetTex", "PostProcess: Failed creating TargetSurf", -1},
    {8, kArgb, "PostProcess: Failed creating BloomTex", "PostProcess: Failed creating BloomSurf", 0},
    {8, kArgb, "PostProcess: Failed creating BloomTex", "PostProcess: Failed creating BloomSurf", 1},
    {1, kArgb, "PostProcess: Failed creating BloomTex2", "PostProcess: Failed creating BloomSurf2", -1},
    {2, kArgb, "PostProcess: Failed creating MotionBlurTex", "PostProcess: Failed creating MotionBlurSurf",
     -1},
};

// The full-screen quad: a float4 pixel position and a texture coordinate.
const gfx::VertexElement kQuadElements[] = {
    {0, 0, gfx::elemtype::Float4, 0, gfx::elemusage::Position, 0},
    {0, 16, gfx::elemtype::Float2, 0, gfx::elemusage::TexCoord, 0},
    gfx::DeclEnd,
};

// The depth of field's Poisson disc.
constexpr float kFilterTaps[12][2] = {
    {-0.326212f, -0.405805f}, {-0.840144f, -0.073580f}, {-0.695914f, 0.457137f},  {-0.203345f, 0.620716f},
    {0.962340f, -0.194983f},  {0.473434f, -0.480026f},  {0.519456f, 0.767022f},   {0.185461f, -0.893124f},
    {0.507431f, 0.064425f},   {0.896420f, 0.412458f},   {-0.321940f, -0.932615f}, {-0.791559f, -0.597705f},
};

// Worlds whose lighting is made for the plain picture: HDR stays off there.
constexpr const char* kWorldsWithoutHDR[] = {"worlds\\level_02.w", "worlds\\level_03.w"};

// Multiplying MeasureImage's sums by this gives a per-texel mean when the measured square holds 64
// texels, that is a MEASURE_SIZE of 8.
constexpr float kMeasureScale = 0.015625f; // 1/64
// How far the measured colour moves toward the sky light colour: 0.6 keeps 40% of the scene value
// and takes 60% of the sky channel.
constexpr float kSkyMix = 0.6f;
// The to-screen stage's HUD: vignette, light vignette, blood screen.
constexpr const char* kHudTextures[3] = {"hud_vignetting.tga", "hud_vignetting_light.tga",
                                         "hud_ekran_krwi_16.tga"};

} // namespace

EPostProcess::EPostProcess() = default;

// ---- Targets and lifecycle ----------------------------------------------------------------

void EPostProcess::Create() {
    // A new world has new texture records.
    m_bHudLooked = 0;
    // With OptionMV16 off, no targets are made and m_bActive is not set here.
    if (!OptionMV16) return;
    bool hdr = OptionMV21;
    // The comparison ignores case, so "Worlds\\Level_02.w" also turns HDR off.
    for (const char* world : kWorldsWithoutHDR)
        if (StrCmpNoCase(g_Engine.m_szCurrentWorld, world) == 0) hdr = false;
    // BeginScene and RenderPostProcess combine this with OptionMV21, so the HDR path needs both.
    m_bHDRThisWorld = hdr ? 1 : 0;
    // Cleared so that AdaptLuminance takes the new world's first measurement directly instead of
    // easing from the last world's level.
    m_bEyeSet = 0;
    m_bForcedMotionBlur = 0;
    m_bMonochromatic = 0;
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    gfx::Caps caps;
    // A failed GetDeviceCaps is treated like a device without PS 2.0, and the same message prints.
    if (gfx::Failed(d->GetDeviceCaps(&caps)) || gfx::ShaderMajor(caps.PixelShaderVersion) < 2) {
        g_Console.Print("EPostProcess::Create error - PS 2.0 not supported!");
        return;
    }
    // Without the declaration nothing else is created and m_bActive stays unset.
    if (gfx::Failed(d->CreateVertexDeclaration(kQuadElements, m_pVertexDeclaration.put()))) return;
    CreatePostProcessTargets();
    // MotionBlur is the last target CreatePostProcessTargets tries, and it returns at any earlier
    // failure, so this check also covers the non-HDR targets before it in this call.
    if (m_pTex[TargetTex] && m_pSurf[TargetTex] && m_pTex[MotionBlur]) {
        // The annotation picks which parameters are rescaled: the H and V ones by the texels of a
        // quarter-size target, the plain one by half-size texels. At 1280 x 720, divisor 4 divides
        // x by 320 and y by 180.
        ConvertPixelsToTexels("ConvertPixelsToTexelsH", 4);
        ConvertPixelsToTexels("ConvertPixelsToTexelsV", 4);
        ConvertPixelsToTexels("ConvertPixelsToTexels", 2);
        // The depth target is cleared to white only on the first BeginDepthScene after this; later
        // frames keep what is there.
        m_bDepthClearedOnce = 0;
        m_bActive = 1;
        // Read with the world, not on the chain's first frame; a missing one
        // is still reported there.
        for (const char* name : kHudTextures)
            g_Renderer.PreloadTexture(name);
    }
}

// Only the declaration and the active flag are dropped; the render targets stay until
// ReleaseTargets.
void EPostProcess::Destroy() {
    m_pVertexDeclaration.reset();
    m_bActive = 0;
}

// RenderPostProcess also calls this whenever the Main texture is missing, so it can run again;
// MakeTarget releases each target before remaking it.
void EPostProcess::CreatePostProcessTargets() {
    if (!OptionMV16) return;
    // Reset with each rebuild, so RenderToScreen sends fEK as 0 until something sets it again.
    m_fEK = 0;
    // Every target size, the quad corners and the tap and texel scaling come from these two
    // values, read at each rebuild.
    m_dwWidth = screenwidth;
    m_dwHeight = screenheight;
    m_dwNoiseTexture = g_Renderer.GetTextureIdByName("tarvok_noise.tga");
    const EffectRecord* fx = g_EffectMgr.FindEffect("dof");
    // Without the effect no targets are made, so Create leaves m_bActive unset and
    // RenderPostProcess returns at its m_pEffect check.
    if (!fx || !fx->pEffect) {
        m_pEffect = nullptr;
        return;
    }
    m_pEffect = fx->pEffect;
    // The handles must be fetched first, because the two setters below write through m_h.
    FetchHandles();
    SetFilterTaps();
    SetViewportParams();
    const float w = float(m_dwWidth), h = float(m_dwHeight);
    // The pixel-space corners are shifted by half a pixel so texel centres fall on pixel centres.
    // Texture v runs from 1 at the bottom edge (y = h) to 0 at the top, and the corner order
    // bottom-left, bottom-right, top-left, top-right forms a two-triangle strip.
    m_FullScreenQuad[0] = {-0.5f, h - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f};
    m_FullScreenQuad[1] = {w - 0.5f, h - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f};
    m_FullScreenQuad[2] = {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f};
    m_FullScreenQuad[3] = {w - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f};

    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // A failure here does not stop the other targets; MakeHDRTargets switches OptionMV21 off
    // instead.
    if (OptionMV21) MakeHDRTargets();
    for (Target t : {Main, Distortion, BW}) {
        if (!MakeTarget(t)) return;
    }
    // BW is drawn at half size, so it gets its own half-size depth stencil to go with that target.
    if (gfx::Failed(d->CreateDepthStencilSurface(m_dwWidth / 2, m_dwHeight / 2, g_DepthStencilFormat, 0, 0,
                                                 true, m_pBWDepthStencil.put()))) {
        g_Console.Print("Failed to create BW Depth Stencil");
        return;
    }
    for (Target t : {Depth, TargetTex, Bloom0, Bloom1, Bloom2, MotionBlur}) {
        if (!MakeTarget(t)) return;
    }
}

// Returns false after one console line. A texture failure leaves the texture null; a surface
// failure keeps the texture but nulls its surface.
bool EPostProcess::MakeTarget(Target t) {
    // Releasing first means that remaking a target at a new screen size drops the old one.
    ReleaseTarget(t);
    const TargetDesc& target = kTargets[t];
    // For example, divisor 2 at 1366 x 768 gives 683 x 384; the integer division drops any
    // remainder, so 1365 / 2 is 682.
    const uint32_t w = target.divisor ? m_dwWidth / target.divisor : HDR_SCALED_SIZE;
    const uint32_t h = target.divisor ? m_dwHeight / target.divisor : HDR_SCALED_SIZE;
    gfx::Device* d = g_pD3DInterface;
    // One mip level in the default pool, where render-target textures have to live.
    if (gfx::Failed(d->CreateTexture(w, h, 1, gfx::usage::RenderTarget, target.format, gfx::Pool::Default,
                                     m_pTex[t].put()))) {
        m_pTex[t] = nullptr;
        if (target.index >= 0)
            g_Console.PrintInt(target.textureFailure, target.index);
        else
            g_Console.Print(target.textureFailure);
        return false;
    }
    if (gfx::Failed(m_pTex[t]->GetSurfaceLevel(0, m_pSurf[t].put()))) {
        m_pSurf[t] = nullptr;
        g_Console.Print(target.surfaceFailure);
        return false;
    }
    return true;
}

bool EPostProcess::MakeHDRTargets() {
    // The && stops early, so HDRScaled is not tried when HDR fails; any failure releases all three
    // HDR resources below.
    bool made = MakeTarget(HDR) && MakeTarget(HDRScaled);
    if (made) {
        // MeasureHDR copies HDRScaled into this system-memory surface with GetRenderTargetData, so
        // it takes the same size and format as that target.
        made = !gfx::Failed(g_pD3DInterface->CreateOffscreenPlainSurface(
            HDR_SCALED_SIZE, HDR_SCALED_SIZE, kHalf4, gfx::Pool::SystemMem, m_pReadBack.put()));
        if (!made) {
            m_pReadBack = nullptr;
            g_Console.Print("PostProcess: Failed creating HDRScaledSurf");
        }
    }
    if (made) return true;
    ReleaseTarget(HDR);
    ReleaseTarget(HDRScaled);
    m_pReadBack.reset();
    // For the rest of the run, and in the video settings written later.
    OptionMV21 = false;
    return false;
}

void EPostProcess::ReleaseTarget(Target t) {
    m_pSurf[t].reset();
    m_pTex[t].reset();
}

// Releases the device resources CreatePostProcessTargets made, and any target a Begin hook still
// holds, so the next RenderPostProcess rebuilds them. The effect pointer and the vertex
// declaration stay.
void EPostProcess::ReleaseTargets() {
    m_fEK = 0;
    ReleaseTarget(Distortion);
    ReleaseTarget(HDR);
    ReleaseTarget(HDRScaled);
    m_pReadBack.reset();
    ReleaseTarget(BW);
    m_pBWDepthStencil.reset();
    for (Target t : {Main, TargetTex, Depth, Bloom0, Bloom1, Bloom2, MotionBlur})
        ReleaseTarget(t);
    m_pKeptBackBuffer.reset();
    m_pKeptDepthTarget.reset();
    m_pKeptBWTarget.reset();
    // The depth stencil that BeginBWScene kept goes back on the device, so depth no longer goes to
    // the BW stencil released above.
    if (m_pKeptDepthStencil) {
        if (g_pD3DInterface) g_pD3DInterface->SetDepthStencilSurface(m_pKeptDepthStencil);
        m_pKeptDepthStencil.reset();
    }
}

// Runs at each rebuild. A name the effect lacks gives a null handle, and DrawQuad skips a null
// technique.
void EPostProcess::FetchHandles() {
    effect::Effect* e = m_pEffect;
    auto param = [e](const char* name) { return e->GetParameterByName(effect::Handle(), name); };
    m_h.g_fBloomCone = param("g_fBloomCone");
    m_h.g_fBloomPower = param("g_fBloomPower");
    m_h.tSceneColor = param("tSceneColor");
    m_h.tBW = param("tBW");
    m_h.tBloomBlur = param("tBloomBlur");
    m_h.fMotionBlurCoef = param("fMotionBlurCoef");
    m_h.tBlurDepth = param("tBlurDepth");
    m_h.maxCoC = param("maxCoC");
    m_h.g_FocalRange = param("g_FocalRange");
    m_h.g_FocalDist = param("g_FocalDist");
    m_h.viewportScale = param("viewportScale");
    m_h.viewportBias = param("viewportBias");
    m_h.filterTaps = param("filterTaps");
    m_h.tDistortionNormal = param("tDistortionNormal");
    m_h.DownFilter = e->GetTechniqueByName("DownFilter");
    m_h.BrightPass = e->GetTechniqueByName("BrightPass");
    m_h.BloomHorizontal = e->GetTechniqueByName("BloomHorizontal");
    m_h.BloomVertical = e->GetTechniqueByName("BloomVertical");
    m_h.Combine = e->GetTechniqueByName("Combine");
    m_h.MotionBlur = e->GetTechniqueByName("MotionBlur");
    m_h.ToScreen = e->GetTechniqueByName("ToScreen");
    m_h.FilterDoF = e->GetTechniqueByName("FilterDoF");
}

// With position * scale + bias, these map pixels to clip space: at 800 x 600 the pixel (400, 300)
// lands at (0, 0) and the top-left (0, 0) lands at (-1, 1).
void EPostProcess::SetViewportParams() {
    if (!m_pEffect) return;
    const float w = float(m_dwWidth), h = float(m_dwHeight);
    m_pEffect->SetVector(m_h.viewportScale, math::Vec4{2.0f / w, -2.0f / h, 1.0f, 1.0f});
    m_pEffect->SetVector(m_h.viewportBias, math::Vec4{-1.0f, 1.0f, 0.0f, 0.0f});
}

// Turns the unit-disc offsets into texture-coordinate offsets of up to one pixel; at 1024 wide the
// first tap's x of -0.326212 becomes about -0.000319.
void EPostProcess::SetFilterTaps() {
    if (!m_pEffect) return;
    math::Vec4 taps[std::size(kFilterTaps)];
    for (size_t i = 0; i < std::size(kFilterTaps); ++i)
        taps[i] = {kFilterTaps[i][0] / float(m_dwWidth), kFilterTaps[i][1] / float(m_dwHeight), 0.0f, 0.0f};
    m_pEffect->SetVectorArray(m_h.filterTaps, taps, uint32_t(std::size(taps)));
}

// Walks the effect's parameters by index until a null handle. A parameter with the given string
// annotation names a source parameter; its vectors are read, their x and y are divided by the
// texel counts of a 1/divisor-size target, and the result is written into the annotated parameter
// with z and w unchanged.
void EPostProcess::ConvertPixelsToTexels(const char* annotation, uint32_t divisor) {
    effect::Effect* e = m_pEffect;
    if (!e || divisor == 0) return;
    // The integer division comes first, matching the sizes MakeTarget gives targets with the same
    // divisor.
    const float texelsX = float(m_dwWidth / divisor), texelsY = float(m_dwHeight / divisor);
    for (uint32_t i = 0;; ++i) {
        const effect::Handle p = e->GetParameter(effect::Handle(), i);
        if (!p) break;
        const effect::Handle a = e->GetAnnotationByName(p, annotation);
        const char* sourceName = nullptr;
        if (!a || gfx::Failed(e->GetString(a, &sourceName)) || !sourceName) continue;
        const effect::Handle s = e->GetParameterByName(effect::Handle(), sourceName);
        effect::ParameterDesc desc;
        if (!s || gfx::Failed(e->GetParameterDesc(s, &desc))) continue;
        // One vector is counted per 8 bytes, the size of a float2, so a 32-byte source gives n =
        // 4; each is read into a Vec4.
        const uint32_t n = desc.Bytes / 8;
        math::Vec4* v = new (std::nothrow) math::Vec4[n]();
        // A failed allocation ends the whole walk, not just this parameter.
        if (!v) break;
        e->GetVectorArray(s, v, n);
        for (uint32_t k = 0; k < n; ++k) {
            v[k].x /= texelsX;
            v[k].y /= texelsY;
        }
        e->SetVectorArray(p, v, n);
        delete[] v;
    }
}

// ---- The save block -------------------------------------------------------------------------

void EPostProcess::Save(std::FILE* f) const {
    // This field order is the save format: five flags, the object count, four 32-bit values, then
    // one reference per listed object. Load and CheckSave read in the same order.
    if (!f) return;
    FileWriteBool(f, m_bForcedMotionBlur);
    FileWriteBool(f, m_bBWHold);
    FileWriteBool(f, m_bBWOn);
    FileWriteBool(f, m_bMonochromatic);
    FileWriteBool(f, m_bMotionBlurThisFrame);
    FileWrite32(f, m_dwNumBWObjects);
    FileWrite32(f, m_fRedTintTime);
    FileWrite32(f, m_fMotionBlurTime);
    FileWrite32(f, m_fAODepth);
    FileWrite32(f, m_fAOIntensity);
    // The loop also stops at MAX_BW_OBJECTS, the capacity of the array.
    for (uint32_t i = 0; i < m_dwNumBWObjects && i < MAX_BW_OBJECTS; ++i)
        FileWritePesel(f, m_hBWObjects[i]);
}

// Steps over this block in a save without loading it, counting each object reference as 12 bytes.
void EPostProcess::CheckSave(savecheck::Walk& w) {
    w.Skip(5); // the flags
    // The count is widened to 64 bits before the multiplication below, so a large count cannot
    // wrap the skip length.
    const uint32_t count = w.U32();
    // The four 32-bit values are read only to move past them.
    for (int i = 0; i < 4; ++i)
        w.F32();
    // The load reads past the references beyond its list too.
    w.Skip(12 * uint64_t(count));
}

void EPostProcess::Load(std::FILE* f) {
    if (!f) return;
    // Seeds the bool from the current field and stores the result back as exactly 0 or 1.
    auto readByte = [f](uint8_t* b) {
        bool v = *b != 0;
        FileReadBool(f, &v);
        *b = v ? 1 : 0;
    };
    readByte(&m_bForcedMotionBlur);
    readByte(&m_bBWHold);
    readByte(&m_bBWOn);
    readByte(&m_bMonochromatic);
    readByte(&m_bMotionBlurThisFrame);
    uint32_t count = 0;
    FileRead32(f, &count);
    FileRead32(f, &m_fRedTintTime);
    FileRead32(f, &m_fMotionBlurTime);
    FileRead32(f, &m_fAODepth);
    FileRead32(f, &m_fAOIntensity);
    // The old list is cleared before the new count replaces it.
    ClearBWObjects();
    // Clamped to the capacity: with MAX_BW_OBJECTS at 32, a stored count of 40 keeps 32 references
    // and the loop below reads past 8.
    m_dwNumBWObjects = std::min(count, MAX_BW_OBJECTS);
    for (uint32_t i = 0; i < m_dwNumBWObjects; ++i)
        FileReadPesel(f, &m_hBWObjects[i]);
    // References beyond the list are read past, so the next block starts
    // where it was written.
    uint8_t skipped[12];
    // Stops at end of file instead of running through the rest of the stored count.
    for (uint32_t i = MAX_BW_OBJECTS; i < count && !std::feof(f); ++i)
        FileReadBytes(f, skipped, sizeof skipped);
}

// ---- Screen effects -----------------------------------------------------------------------------

void EPostProcess::AddObjectToBW(ObjectRecord* h) {
    // Ignores null or unused records and drops anything past MAX_BW_OBJECTS without a message.
    // Duplicates are not checked, so one record can appear twice.
    if (!h || !h->bUsed || m_dwNumBWObjects >= MAX_BW_OBJECTS) return;
    m_hBWObjects[m_dwNumBWObjects++] = h;
}

bool EPostProcess::IsObjectInBW(const ObjectRecord* h) const {
    // An unused record is never reported as listed, even if its pointer is still in the array.
    if (!h || !h->bUsed) return false;
    for (uint32_t i = 0; i < m_dwNumBWObjects && i < MAX_BW_OBJECTS; ++i)
        if (m_hBWObjects[i] == h) return true;
    return false;
}

// ---- Per-frame decisions ----------------------------------------------------------------------

void PreparePostProcess() {
    EPostProcess& pp = g_PostProcess;
    if (!pp.IsActive()) return;
    if (OptionMV21 && pp.HDRRunsInThisWorld()) pp.UpdateTargetLuminance();
    // Any remaining motion-blur time turns blur on for this frame, even when the option is below
    // the threshold checked next.
    pp.m_bMotionBlurThisFrame = pp.m_fMotionBlurTime > 0.0f ? 1 : 0;
    // Below 0.15 the option disables only the event triggers; the timer set above still applies.
    if (MotionBlurOption < 0.15f) return;
    const PostProcessGameState game = worldhooks::Installed().PostProcessGame();
    const EEngineObject& layer = g_EngineObject;
    // Triggers are: within 4 s of an explosion, within 0.15 s of a bullet hit, the forced flag, a
    // dead player, a failed mission, a camera-positioning sequence that asks for blur, or the
    // running ObeCamera.
    const bool blur = game.fSecondsSinceExplosion < 4.0f || game.fSecondsSinceBulletHit < 0.15f ||
                      pp.m_bForcedMotionBlur || game.bPlayerDead || game.bMissionFailed ||
                      (layer.m_bCameraPositioning && layer.m_CameraPositioning.bMotionBlur) ||
                      g_ObeCamera.IsRunning();
    if (blur) pp.m_bMotionBlurThisFrame = 1;
}

void EPostProcess::UpdateTargetLuminance() {
    const PostProcessGameState game = worldhooks::Installed().PostProcessGame();
    // Intro scene 1 aims at 0.16 instead of 0.2; at an adapted luminance of 0.4, Iloraz then gives
    // 0.4 instead of 0.5.
    m_fTargetLuminance = game.bIntroRunning && game.iIntroScene == 1 ? 0.16f : 0.2f;
}

void EPostProcess::UpdateFocus() {
    // The pass is recorded before the active check, so it appears even while the chain is off.
    g_Renderer.RecordPass("EPostProcess::UpdateFocus");
    if (!m_bActive) return;
    const worldhooks::Hooks& hooks = worldhooks::Installed();
    const PostProcessGameState game = hooks.PostProcessGame();
    // While reloading, the focus jumps straight to 16 with a wide 4000 range and no ray is cast.
    if (game.bReloading) {
        m_fTargetFocus = m_fFocus = 16.0f;
        m_fFocusRange = 4000.0f;
        return;
    }
    const float farZ = g_Camera.GetFarZ();
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 end = eye + g_Camera.Orientation().forward * farZ;
    SegmentQuery query;
    query.pStart = &eye;
    query.pEnd = &end;
    query.pFilter = ObjectFilter11;
    // The player object is passed as the argument of ObjectFilter11.
    query.pFilterArgument = hooks.PlayerObject();
    SegmentHit hit;
    const bool found = g_IntersectSegment.Test(query, &hit);

    m_fFocusRange = game.bIntroRunning ? 18000.0f : (game.fAimProgress > 0.1f ? 2000.0f : 8000.0f);
    // When the ray hits nothing, the target focus is 200.
    m_fTargetFocus = found ? math::Vec3Distance(eye, hit.vPoint) : 200.0f;
    // The step grows with frame time and uses at least 10000 per unit of it; farZ 5000 at 0.016
    // gives 160 per frame. The min and max keep the focus from overshooting the target.
    const float step = std::max(farZ, 10000.0f) * g_Engine.m_fFrameTime;
    if (m_fTargetFocus > m_fFocus)
        m_fFocus = std::min(m_fFocus + step, m_fTargetFocus);
    else if (m_fTargetFocus < m_fFocus)
        m_fFocus = std::max(m_fFocus - step, m_fTargetFocus);
}

void EPostProcess::SetFocusParams(effect::Effect* e) {
    // Handles are looked up by name on the effect passed in, so this works for effects other than
    // m_pEffect.
    if (!e || !m_bActive) return;
    // A zero range becomes 1 before the division, and the member keeps that 1 afterwards.
    if (m_fFocusRange == 0.0f) m_fFocusRange = 1.0f;
    // The shader receives the reciprocal, so a range of 2000 is sent as 0.0005.
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_FocalRange"), 1.0f / m_fFocusRange);
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_FocalDist"), m_fFocus);
}

// ---- HDR ----------------------------------------------------------------------------------------

void EPostProcess::RenderHDR() {
    // The order matters: HDRScaleDown fills HDRScaled, MeasureHDR reads it back for this frame's
    // luminance, and HDRToMain then tone-maps HDR into Main with the adapted value.
    HDRScaleDown();
    MeasureHDR();
    HDRToMain();
}

// Draws the full-screen quad once per pass of the technique into whatever target is current. A
// null technique, or a failed SetTechnique or Begin, draws nothing.
void EPostProcess::DrawQuad(effect::Handle technique) {
    gfx::Device* d = g_pD3DInterface;
    if (!technique || gfx::Failed(m_pEffect->SetTechnique(technique))) return;
    // FVF is zeroed so that the declaration set next defines the vertex layout.
    d->SetFVF(0);
    d->SetVertexDeclaration(m_pVertexDeclaration);
    uint32_t passes = 0;
    if (gfx::Failed(m_pEffect->Begin(&passes, 0))) return;
    DrawPasses(passes);
    m_pEffect->End();
}

void EPostProcess::DrawPasses(uint32_t passes) {
    gfx::Device* d = g_pD3DInterface;
    for (uint32_t p = 0; p < passes; ++p) {
        m_pEffect->BeginPass(p);
        // Two triangles from the four-vertex strip cover the screen, with the vertices sent from
        // m_FullScreenQuad on each call.
        d->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, m_FullScreenQuad, sizeof(QuadVertex));
        m_pEffect->EndPass();
    }
}

void EPostProcess::DrawInto(Target t, effect::Handle technique) {
    g_pD3DInterface->SetRenderTarget(0, m_pSurf[t]);
    DrawQuad(technique);
}

void EPostProcess::Stretch(Target from, Target to) {
    // Copies the whole surfaces with linear filtering, so targets of different sizes are scaled to
    // fit.
    g_pD3DInterface->StretchRect(m_pSurf[from], nullptr, m_pSurf[to], nullptr, gfx::TextureFilter::Linear);
}

void EPostProcess::HDRScaleDown() {
    gfx::Device* d = g_pD3DInterface;
    if (!d || !m_pEffect || !m_pSurf[HDRScaled]) return;
    d->SetRenderTarget(0, m_pSurf[HDRScaled]);
    m_pEffect->SetFloat(m_h.g_fBloomCone, m_fBloomCone);
    m_pEffect->SetFloat(m_h.g_fBloomPower, m_fBloomPower);
    // Unlike the techniques FetchHandles caches, this one is looked up by name on every call.
    const effect::Handle technique = m_pEffect->GetTechniqueByName("HDRScaleDown");
    m_pEffect->SetTexture(m_h.tSceneColor, m_pTex[HDR]);
    DrawQuad(technique);
}

void EPostProcess::MeasureHDR() {
    gfx::Device* d = g_pD3DInterface;
    if (!d || !m_pSurf[HDRScaled] || !m_pReadBack) return;
    // Copies the GPU target into the system-memory surface that MakeHDRTargets made to match it,
    // so the CPU can read it.
    if (gfx::Failed(d->GetRenderTargetData(m_pSurf[HDRScaled], m_pReadBack))) {
        g_Console.Print("GetRenderTargetData HDR failed!");
        return;
    }
    gfx::LockedRect locked;
    if (gfx::Failed(m_pReadBack->LockRect(&locked, nullptr, gfx::lock::ReadOnly))) return;
    MeasureImage(locked.pBits, locked.Pitch);
    m_pReadBack->UnlockRect();
}

// Rec. 709 luma weights on the first three half floats, red, green and blue for this format: (1,
// 1, 1) gives 1.0 and pure green gives 0.7152.
float EPostProcess::PixelLuminance(const uint16_t* texel) {
    return 0.2126f * math::HalfToFloat(texel[0]) + 0.7152f * math::HalfToFloat(texel[1]) +
           0.0722f * math::HalfToFloat(texel[2]);
}

// Sums luminance and each colour channel over the square from MEASURE_FIRST to MEASURE_FIRST +
// MEASURE_SIZE on both axes, scales the sums by kMeasureScale, then blends the normalised average
// colour toward the sky light colour.
void EPostProcess::MeasureImage(const void* bits, int32_t pitch) {
    if (!bits) return;
    float luminance = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
    for (uint32_t y = MEASURE_FIRST; y < MEASURE_FIRST + MEASURE_SIZE; ++y) {
        // Rows are stepped by the lock pitch, which can be wider than the row's texel bytes.
        const uint8_t* row = static_cast<const uint8_t*>(bits) + ptrdiff_t(y) * pitch;
        for (uint32_t x = MEASURE_FIRST; x < MEASURE_FIRST + MEASURE_SIZE; ++x) {
            uint16_t texel[4];
            // Each texel is four half floats, 8 bytes; memcpy avoids an unaligned or type-punned
            // read.
            std::memcpy(texel, row + size_t(x) * sizeof texel, sizeof texel);
            luminance += PixelLuminance(texel);
            r += math::HalfToFloat(texel[0]);
            g += math::HalfToFloat(texel[1]);
            b += math::HalfToFloat(texel[2]);
        }
    }
    m_fMeasuredLuminance = luminance * kMeasureScale;
    math::Vec3 average{r * kMeasureScale, g * kMeasureScale, b * kMeasureScale};
    float length = math::Vec3Length(average);
    // A black sample keeps a zero vector instead of dividing by zero.
    if (length == 0.0f) length = 1.0f;
    average = average / length;
    uint32_t sky = 0;
    g_EnvironmentSettings.GetSkyLightColor(&sky);
    // The sky channels stay on a 0 to 255 scale while the average is normalised. An average x of
    // 0.6 with sky red 255 gives 0.6 + 254.4 * 0.6 = 153.24.
    const float skyR = float((sky >> 16) & 0xFF), skyG = float((sky >> 8) & 0xFF), skyB = float(sky & 0xFF);
    m_vSceneColor = {average.x + (skyR - average.x) * kSkyMix, average.y + (skyG - average.y) * kSkyMix,
                     average.z + (skyB - average.z) * kSkyMix, 0.0f};
}

void EPostProcess::AdaptLuminance(float frameTime, bool intro) {
    // The first call after Create takes the measurement directly.
    if (!m_bEyeSet) {
        m_fAdaptedLuminance = m_fMeasuredLuminance;
        m_bEyeSet = 1;
        return;
    }
    // Moves at most 0.04 per unit of frame time (0.02 in the intro) and never past the
    // measurement: adapted 0.3, measured 0.5 and frame 0.02 give 0.3008.
    const float step = (intro ? 0.02f : 0.04f) * frameTime;
    if (m_fMeasuredLuminance > m_fAdaptedLuminance)
        m_fAdaptedLuminance = std::min(m_fAdaptedLuminance + step, m_fMeasuredLuminance);
    else if (m_fMeasuredLuminance < m_fAdaptedLuminance)
        m_fAdaptedLuminance = std::max(m_fAdaptedLuminance - step, m_fMeasuredLuminance);
}

// Target over adapted luminance, for example 0.2 / 0.1 = 2.
float EPostProcess::Iloraz() const {
    // Until the eye has adapted to anything the picture is left as it is.
    if (m_fTargetLuminance > 0.0f && m_fAdaptedLuminance > 0.0f)
        return m_fTargetLuminance / m_fAdaptedLuminance;
    return 1.0f;
}

void EPostProcess::HDRToMain() {
    gfx::Device* d = g_pD3DInterface;
    if (!d || !m_pEffect || !m_pSurf[Main]) return;
    d->SetRenderTarget(0, m_pSurf[Main]);
    effect::Effect* e = m_pEffect;
    const effect::Handle technique = e->GetTechniqueByName("HDRToMain");
    e->SetTexture(m_h.tSceneColor, m_pTex[HDR]);
    // Adaptation advances only here, so it pauses on frames that render no HDR.
    AdaptLuminance(g_Engine.m_fFrameTime, worldhooks::Installed().PostProcessGame().bIntroRunning);
    // These four parameters are looked up by name each frame, not through m_h.
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_fLuminance"), m_fAdaptedLuminance);
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_fTargetLuminance"), m_fTargetLuminance);
    e->SetVector(e->GetParameterByName(effect::Handle(), "g_vKolorSceny"), m_vSceneColor);
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_fIloraz"), Iloraz());
    DrawQuad(technique);
}

// ---- The chain and the hooks around the world's passes ------------------------------------------

namespace {

// The Begin and End hooks and RenderPostProcess do nothing until the level frame reaches this
// value.
constexpr int32_t kFirstChainFrame = 151;
// White, used for the depth target's first clear.
constexpr uint32_t kSceneClearColor = 0xFFFFFFFF;
constexpr uint32_t kFlatNormal = 0xFF8080FF; // the distortion target's "no offset"
// The motion-blur coefficient is 0.6 times the strength; the timer drops by 0.3 per unit of frame
// time.
constexpr float kMotionBlurScale = 0.6f;
constexpr float kMotionBlurFall = 0.3f;
// The red tint is sent at half the timer's value.
constexpr float kRedTintScale = 0.5f;
// Saturation reaches 1 at 1/1.2 of maximum health, about 83%.
constexpr float kHealthSaturation = 1.2f;
constexpr float kMonochromeSaturation = 0.1f;

// Target, depth and stencil, the stencil only when the current depth
// surface has one (asking for it otherwise would clear nothing at all).
void ClearTargetAndDepth(uint32_t color) {
    gfx::Device* d = g_pD3DInterface;
    uint32_t flags = gfx::clear::Target | gfx::clear::ZBuffer;
    gfx::Ref<gfx::Surface> depth;
    // With no depth surface bound, only the colour is cleared.
    if (!gfx::Failed(d->GetDepthStencilSurface(depth.put())) && depth) {
        if (gfx::HasStencil(depth->GetFormat())) flags |= gfx::clear::Stencil;
    } else {
        flags = gfx::clear::Target;
    }
    d->Clear(0, nullptr, flags, color, 1.0f, 0);
}

uint32_t PackColor(const math::Vec4& c) {
    // Clamps each channel to 0..1 and rounds it to 8 bits, packed as ARGB: (x, y, z, w) = (1, 0.5,
    // 0, 1) gives 0xFFFF8000.
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(c.w) << 24 | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

// A texture of the registry by name, loaded on first use (a missing file
// ends the game through the registry); null when it gives no record.
const strtexture* HudTexture(const char* name) {
    return g_Renderer.LoadTexture(name, 0, 0, 0);
}

} // namespace

bool EPostProcess::ShortGate() const {
    return m_bActive && gameframe::Installed().LevelFrame() >= kFirstChainFrame;
}

// Adds the wireframe and DrawPostprocess switches; the BW hooks and RenderDistortion use only
// ShortGate.
bool EPostProcess::FrameGate() const {
    return ShortGate() && !WireFrame && DrawPostprocess;
}

void EPostProcess::BeginScene() {
    gfx::Device* d = g_pD3DInterface;
    if (!FrameGate() || !d) return;
    // The scene goes to HDR only when HDR is on, allowed in this world and the target exists;
    // otherwise it goes to Main.
    const Target scene = OptionMV21 && m_bHDRThisWorld && m_pSurf[HDR] ? HDR : Main;
    if (!m_pSurf[scene]) return;
    g_Renderer.RecordPass("EPostProcess::BeginScene", scene);
    // The current target is kept for RestoreBackBuffer or RenderToScreen to put back.
    d->GetRenderTarget(0, m_pKeptBackBuffer.put());
    d->SetRenderTarget(0, m_pSurf[scene]);
    // Every frame, to the colour the frame driver clears the back buffer
    // with: what no geometry covers shows the background, never the last
    // frame's picture (a white clear kept only until the first composed
    // frame left stale colour wherever nothing was drawn).
    ClearTargetAndDepth(g_Camera.GetBackgroundColor());
}

// The reference is cleared, so a second call does nothing.
void EPostProcess::RestoreBackBuffer() {
    if (!m_pKeptBackBuffer) return;
    if (g_pD3DInterface) g_pD3DInterface->SetRenderTarget(0, m_pKeptBackBuffer);
    m_pKeptBackBuffer.reset();
}

void EPostProcess::BeginDepthScene() {
    g_Renderer.RecordPass("EPostProcess::BeginDepthScene");
    gfx::Device* d = g_pD3DInterface;
    if (!FrameGate() || !d || !m_pSurf[Depth]) return;
    // EndDepthScene puts this kept target back and drops the reference.
    d->GetRenderTarget(0, m_pKeptDepthTarget.put());
    d->SetRenderTarget(0, m_pSurf[Depth]);
    if (!m_bDepthClearedOnce) {
        ClearTargetAndDepth(kSceneClearColor);
        m_bDepthClearedOnce = 1;
    }
}

void EPostProcess::EndDepthScene() {
    g_Renderer.RecordPass("EPostProcess::EndDepthScene");
    if (!FrameGate() || !m_pKeptDepthTarget) return;
    if (g_pD3DInterface) g_pD3DInterface->SetRenderTarget(0, m_pKeptDepthTarget);
    m_pKeptDepthTarget.reset();
}

void EPostProcess::BeginBWScene() {
    g_Renderer.RecordPass("EPostProcess::BeginBWScene");
    gfx::Device* d = g_pD3DInterface;
    if (!ShortGate() || !d || !m_pSurf[BW]) return;
    d->GetRenderTarget(0, m_pKeptBWTarget.put());
    // When the query fails there is nothing to restore, so EndBWScene and ReleaseTargets skip the
    // depth stencil.
    if (gfx::Failed(d->GetDepthStencilSurface(m_pKeptDepthStencil.put()))) m_pKeptDepthStencil = nullptr;
    d->SetRenderTarget(0, m_pSurf[BW]);
    d->SetDepthStencilSurface(m_pBWDepthStencil);
    // Cleared on every BW frame to m_BWBackgroundColor, packed as ARGB.
    ClearTargetAndDepth(PackColor(m_BWBackgroundColor));
}

void EPostProcess::EndBWScene() {
    g_Renderer.RecordPass("EPostProcess::EndBWScene");
    gfx::Device* d = g_pD3DInterface;
    // The target and the depth stencil are restored separately, each only when it was kept.
    if (!ShortGate() || !d) return;
    if (m_pKeptBWTarget) {
        d->SetRenderTarget(0, m_pKeptBWTarget);
        m_pKeptBWTarget.reset();
    }
    if (m_pKeptDepthStencil) {
        d->SetDepthStencilSurface(m_pKeptDepthStencil);
        m_pKeptDepthStencil.reset();
    }
}

void EPostProcess::RenderPostProcess() {
    if (!ShortGate()) return;
    // A missing Main texture means the targets were released or never made, so they are rebuilt
    // here.
    if (!m_pTex[Main]) {
        g_Renderer.RecordPass("EPostProcess::CreatePostProcessTargets");
        CreatePostProcessTargets();
    }
    gfx::Device* d = g_pD3DInterface;
    if (!m_pTex[MotionBlur] || WireFrame || !DrawPostprocess || !d || !m_pEffect) return;
    d->SetVertexDeclaration(m_pVertexDeclaration);
    d->SetProgram(nullptr);
    d->SetFVF(0);
    // Kept so RenderToScreen draws the final image back into this target.
    d->GetRenderTarget(0, m_pKeptBackBuffer.put());

    RenderDistortion();
    if (OptionMV21 && m_bHDRThisWorld) {
        g_Renderer.RecordPass("EPostProcess::RenderHDR");
        RenderHDR();
    }
    RenderBloom();
    // Without OptionMV08 there is no depth of field. With no blur this frame, TargetTex already
    // holds the bloom composite and goes straight to the screen; with blur it is first copied into
    // Bloom2, which RenderMotionBlur reads.
    if (!OptionMV08) {
        if (!m_bMotionBlurThisFrame) {
            // Dropping the history makes the next blurred frame start from a plain copy instead of
            // an old MotionBlur image.
            m_bMotionBlurHistory = 0;
            RenderToScreen();
            return;
        }
        g_Renderer.RecordPass("EPostProcess::CopyTargetToBloom2");
        Stretch(TargetTex, Bloom2);
    } else {
        RenderDoF();
    }
    // Either way, RenderToScreen reads TargetTex; without blur, Bloom2's result is copied back
    // into it.
    if (!m_bMotionBlurThisFrame) {
        g_Renderer.RecordPass("EPostProcess::CopyBloom2ToTarget");
        Stretch(Bloom2, TargetTex);
        m_bMotionBlurHistory = 0;
    } else {
        RenderMotionBlur();
    }
    RenderToScreen();
}

void EPostProcess::RenderDistortion() {
    gfx::Device* d = g_pD3DInterface;
    if (!ShortGate() || !d || !m_pSurf[Distortion]) return;
    g_Renderer.RecordPass("EPostProcess::RenderDistortion");
    gfx::Ref<gfx::Surface> kept;
    d->GetRenderTarget(0, kept.put());
    d->SetRenderTarget(0, m_pSurf[Distortion]);
    // Cleared to the flat value so that areas with no distortion effect shift nothing.
    d->Clear(0, nullptr, gfx::clear::Target, kFlatNormal, 1.0f, 0);
    g_FxMgr.DrawDistortion();
    // Only the previous target is restored; the scene target is left untouched.
    if (kept) d->SetRenderTarget(0, kept);
}

void EPostProcess::RenderBloom() {
    g_Renderer.RecordPass("EPostProcess::RenderBloom");
    effect::Effect* e = m_pEffect;
    // Main is down-filtered into Bloom1, bright-passed into Bloom0, blurred horizontally into
    // Bloom1 and vertically into Bloom0, then combined with Main into TargetTex. Each pass reads
    // what the one before it wrote.
    e->SetFloat(m_h.g_fBloomCone, m_fBloomCone);
    e->SetFloat(m_h.g_fBloomPower, m_fBloomPower);
    e->SetTexture(m_h.tSceneColor, m_pTex[Main]);
    DrawInto(Bloom1, m_h.DownFilter);
    e->SetTexture(m_h.tSceneColor, m_pTex[Bloom1]);
    DrawInto(Bloom0, m_h.BrightPass);
    e->SetTexture(m_h.tSceneColor, m_pTex[Bloom0]);
    DrawInto(Bloom1, m_h.BloomHorizontal);
    e->SetTexture(m_h.tSceneColor, m_pTex[Bloom1]);
    DrawInto(Bloom0, m_h.BloomVertical);
    e->SetTexture(m_h.tSceneColor, m_pTex[Main]);
    e->SetTexture(m_h.tBloomBlur, m_pTex[Bloom0]);
    DrawInto(TargetTex, m_h.Combine);
}

void EPostProcess::RenderDoF() {
    g_Renderer.RecordPass("EPostProcess::RenderDoF");
    effect::Effect* e = m_pEffect;
    // Reads the bloom composite and the Depth target filled between BeginDepthScene and
    // EndDepthScene.
    e->SetTexture(m_h.tSceneColor, m_pTex[TargetTex]);
    e->SetTexture(m_h.tBlurDepth, m_pTex[Depth]);
    e->SetFloat(m_h.maxCoC, m_fMaxCoC * 0.5f);
    DrawInto(Bloom2, m_h.FilterDoF);
}

void EPostProcess::RenderMotionBlur() {
    // The first blurred frame has no previous image in MotionBlur, so Bloom2 is copied without
    // blending.
    if (m_bMotionBlurHistory) {
        g_Renderer.RecordPass("EPostProcess::RenderMotionBlur");
        effect::Effect* e = m_pEffect;
        e->SetTexture(m_h.tSceneColor, m_pTex[Bloom2]);
        e->SetTexture(m_h.tBloomBlur, m_pTex[MotionBlur]);
        // The timer sets the strength while it runs, otherwise the option does; a timer of 0.5
        // gives a coefficient of 0.3.
        const float strength = m_fMotionBlurTime > 0.0f ? m_fMotionBlurTime : MotionBlurOption;
        e->SetFloat(m_h.fMotionBlurCoef, kMotionBlurScale * strength);
        DrawInto(TargetTex, m_h.MotionBlur);
        m_fMotionBlurTime = std::max(0.0f, m_fMotionBlurTime - kMotionBlurFall * g_Engine.m_fFrameTime);
    } else {
        g_Renderer.RecordPass("EPostProcess::CopyBloom2ToTarget");
        Stretch(Bloom2, TargetTex);
    }
    g_Renderer.RecordPass("EPostProcess::CopyTargetToMotionBlur");
    // TargetTex, blurred or copied, becomes the history the next blurred frame blends with.
    Stretch(TargetTex, MotionBlur);
    m_bMotionBlurHistory = 1;
}

float EPostProcess::Saturation() const {
    const PostProcessGameState game = worldhooks::Installed().PostProcessGame();
    float saturation = 1.0f;
    // Health sets saturation only when widescreen, the scripted camera and the menu are all off
    // and maximum health is positive; 50 of 100 health gives 1.2 * 0.5 = 0.6.
    if (!WideScreen && !g_Engine.m_bScriptedCamera && !gameframe::Installed().MenuOpen() &&
        game.fPlayerMaxHealth > 0.0f) {
        // Health below 0 (a dead player) is as grey as 0.
        saturation = std::clamp(kHealthSaturation * game.fPlayerHealth / game.fPlayerMaxHealth, 0.0f, 1.0f);
    }
    // Either monochrome flag overrides the health value with 0.1.
    if (m_bMonochromatic) saturation = kMonochromeSaturation;
    if (game.bCutSceneBlackWhite) saturation = kMonochromeSaturation;
    return saturation;
}

void EPostProcess::RenderToScreen() {
    g_Renderer.RecordPass("EPostProcess::RenderToScreen");
    gfx::Device* d = g_pD3DInterface;
    effect::Effect* e = m_pEffect;
    // The kept reference is dropped even if the technique below fails.
    if (m_pKeptBackBuffer) d->SetRenderTarget(0, m_pKeptBackBuffer);
    m_pKeptBackBuffer.reset();
    if (!m_h.ToScreen || gfx::Failed(e->SetTechnique(m_h.ToScreen))) return;
    d->SetFVF(0);
    d->SetVertexDeclaration(m_pVertexDeclaration);
    uint32_t passes = 0;
    if (gfx::Failed(e->Begin(&passes, 0))) return;
    e->SetTexture(m_h.tSceneColor, m_pTex[TargetTex]);
    e->SetTexture(m_h.tDistortionNormal, m_pTex[Distortion]);
    auto byName = [e](const char* name) { return e->GetParameterByName(effect::Handle(), name); };
    // The BW texture is bound only when m_bBWOn is set; g_bBW tells the shader whether to use it.
    if (m_bBWOn) {
        e->SetTexture(m_h.tBW, m_pTex[BW]);
        e->SetBool(byName("g_bBW"), true);
    } else {
        e->SetBool(byName("g_bBW"), false);
    }
    e->SetFloat(byName("g_fBW"), Saturation());
    e->SetFloat(byName("g_fRed"), kRedTintScale * m_fRedTintTime);
    // The red tint fades by one per unit of frame time and stops at 0.
    m_fRedTintTime = std::max(0.0f, m_fRedTintTime - g_Engine.m_fFrameTime);
    // The HUD textures are looked up once per world, since Create resets m_bHudLooked; a null
    // result stays null until then.
    if (!m_bHudLooked) {
        for (int i = 0; i < 3; ++i)
            m_pHud[i] = HudTexture(kHudTextures[i]);
        m_bHudLooked = 1;
    }
    if (m_pHud[0]) e->SetTexture(byName("tW"), m_pHud[0]->pTexture);
    if (m_pHud[1]) e->SetTexture(byName("tWL"), m_pHud[1]->pTexture);
    const strtexture* blood = m_pHud[2];
    // fEK is sent as 0 when the third HUD texture is missing.
    if (m_fEK > 0.0f && blood) {
        e->SetFloat(byName("fEK"), m_fEK);
        e->SetTexture(byName("tEK"), blood->pTexture);
    } else {
        e->SetFloat(byName("fEK"), 0.0f);
    }
    // The values were set after Begin, so they have to be committed before the passes draw.
    e->CommitChanges();
    DrawPasses(passes);
    e->End();
}
