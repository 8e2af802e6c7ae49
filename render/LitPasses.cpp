/*
 * Computes and uploads the shared state of the lit passes: a sky-light parameter block for one or
 * two shadow maps, the per-texture material state of a pass, technique names, and sway and wobble
 * values for wires, trees and leaves. ComputeSkyLightBlock builds plain values from the shadow
 * maps and environment, and UploadSkyLightBlock writes them to an effect. BindSkyMaps puts the
 * maps on texture stages 3 and 4. SetTextureMaterial binds texture stages and sets effect
 * parameters through g_RenderStateCache, which tracks the translucent and transparent modes
 * between calls.
 */
#include "render/LitPasses.h"

#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/PassSkeleton.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SkyShadowMap.h"

namespace {

// The dropped items' glint turns this fast (radians per second).
constexpr float kGlintTurn = -3.0f;

} // namespace

// The result is the camera's forward vector turned about its right axis by kGlintTurn times
// `clock`. With w = 0 it is a direction. At clock 1 the turn is -3 radians.
math::Vec4 ItemGlintDirection(const orientation& camera, float clock) {
    orientation o;
    o.SetDirection(camera.forward);
    o.Rotate(camera.right, kGlintTurn * clock);
    return math::Vec4{o.forward.x, o.forward.y, o.forward.z, 0.0f};
}

namespace litpass {

// SetTextureMaterial reads this together with the texture's bSpecular flag.
bool g_bSpecularOption = true;

// The light-projection matrix maps camera-view-space positions into each map's light clip space by
// undoing the view and then applying the map's view and projection. Direction and colour are
// computed once and copied to each used entry.
SkyLightBlock ComputeSkyLightBlock(const SkyShadowMap& maps, const EnvironmentSettings& environment,
                                   const math::Matrix& view, float k, bool drawAnimatedShadows,
                                   bool bothMaps) {
    SkyLightBlock b;
    math::Matrix viewInv;
    math::MatrixInverse(view, &viewInv);
    const float* d = environment.SkyLightDirection();
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero-length direction is left unnormalised, so no division by zero occurs.
    if (length == 0.0f) length = 1.0f;
    uint32_t c = 0;
    environment.GetSkyLightColor(&c);
    const math::Vec4 direction{d[0] / length, d[1] / length, d[2] / length, 0.0f};
    // The packed colour's bits 16-23, 8-15 and 0-7 become x, y and z, each scaled to 0..1 and
    // multiplied by `k`. For example, 0x00FF8000 with k = 2 gives (2.0, 1.004, 0.0, 1).
    const math::Vec4 diffuse{float((c >> 16) & 0xFF) / 255.0f * k, float((c >> 8) & 0xFF) / 255.0f * k,
                             float(c & 0xFF) / 255.0f * k, 1.0f};
    const int maps_ = bothMaps ? 2 : 1;
    for (int i = 0; i < maps_; ++i) {
        const SkyShadowMap::Map& m = maps.m_Maps[i];
        // Map 0 follows only the environment's switch, while map 1 also needs animated shadows.
        b.bUse[i] = environment.m_bSkyLightInUse && (i == 0 || drawAnimatedShadows);
        b.mViewToLightProj[i] = viewInv * m.mView * m.mProjection;
        b.vDirection[i] = direction;
        b.vDiffuse[i] = diffuse;
        // A single map gets no size, texel or epsilon, so those stay zero from the block's
        // initialisers.
        if (!bothMaps) continue;
        int size = 0;
        float bias = 0.0f;
        maps.GetProjector(i, &size, nullptr, nullptr, &bias);
        // A map of size 1024 gives a texel of 1/1024 ≈ 0.000977. A size of 0 gives 1 instead of a
        // division by zero.
        b.fMapSize[i] = float(uint32_t(size));
        b.fMapTexel[i] = b.fMapSize[i] == 0.0f ? 1.0f : 1.0f / b.fMapSize[i];
        b.fShadowEpsilon[i] = bias * SkyShadowMap::EPSILON_PER_BIAS;
    }
    return b;
}

// All vector, matrix and switch arrays are written with two entries whatever `bothMaps` is. The
// second entry of a one-map block carries its default values.
void UploadSkyLightBlock(const EffectRecord* fx, const SkyLightBlock& b, bool bothMaps) {
    effect::Effect* e = fx->pEffect;
    if (bothMaps) {
        e->SetFloatArray(EffectParam(fx, &EffectRecord::SMAP_SIZE, "SMAP_SIZE"), b.fMapSize, 2);
        e->SetFloatArray(EffectParam(fx, &EffectRecord::SMAP_SIZE1, "SMAP_SIZE1"), b.fMapTexel, 2);
        e->SetFloatArray(EffectParam(fx, &EffectRecord::SHADOW_EPSILON, "SHADOW_EPSILON"), b.fShadowEpsilon,
                         2);
    }
    e->SetMatrixArray(EffectParam(fx, &EffectRecord::g_mViewToLightProj, "g_mViewToLightProj"),
                      b.mViewToLightProj, 2);
    e->SetVectorArray(EffectParam(fx, &EffectRecord::g_SkyLightDir, "g_SkyLightDir"), b.vDirection, 2);
    e->SetVectorArray(EffectParam(fx, &EffectRecord::g_SkyLightDiffuse, "g_SkyLightDiffuse"), b.vDiffuse, 2);
    // Only this parameter is looked up by name through GetParameterByName rather than EffectParam.
    // Its result is the only one checked.
    if (gfx::Failed(e->SetBoolArray(e->GetParameterByName(effect::Handle(), "g_bUseSkyLightX"), b.bUse, 2)))
        g_Console.PrintRepeated(fx, fx->name, kSetFailed);
}

void BindSkyMaps(bool point) {
    g_RenderStateCache.SetTexture(3, g_SkyShadowMap.m_Maps[0].pTexture);
    // Stage 4 is bound only with animated shadows, yet with `point` its filter is set regardless.
    if (DrawAnimatedShadows) g_RenderStateCache.SetTexture(4, g_SkyShadowMap.m_Maps[1].pTexture);
    if (point) {
        passes::SetStageFilter(3, gfx::TextureFilter::Point);
        passes::SetStageFilter(4, gfx::TextureFilter::Point);
    }
}

namespace {

// A skinned mesh's image and normal map: the image as it is (the default
// white texture without DrawCharacterTextures), the normal map when there
// is one, else, with `standIn`, the image named and put in its place.
void BindSkinnedStages(strtexture* t, bool standIn) {
    ERenderStateCache& cache = g_RenderStateCache;
    cache.SetTexture(0, DrawCharacterTextures ? t->pTexture : g_Renderer.DefaultTexture());
    if (t->pNormal) {
        cache.SetTexture(1, t->pNormal->pTexture);
    } else if (standIn) {
        g_Console.PrintRepeated(t, t->szName, kNoNormalMap);
        cache.SetTexture(1, t->pTexture);
    }
}

} // namespace

// Stages come first, then modes, then effect parameters. With bCommitAfter a single CommitChanges
// sends them all at the end.
void SetTextureMaterial(EffectRecord* fx, strtexture* t, const MaterialVariant& variant) {
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    const TextureDescription& desc = t->desc;
    gfx::Texture* white = g_Renderer.DefaultTexture();

    if (variant.bSkinned) {
        BindSkinnedStages(t, variant.bStandInNormal);
    } else {
        g_Renderer.BindTextureStages(t, true);
    }
    e->SetFloat(EffectParam(fx, &EffectRecord::g_fNormalDensity, "g_fNormalDensity"), desc.fNormalDensity);
    cache.SetCullMode(!desc.b2Sided);
    // Each mode is begun or ended only when the cache's current state differs, so repeated calls
    // with the same texture change nothing.
    auto translucent = [&] {
        if (desc.bTranslucent) {
            if (!cache.m_bTranslucentOn) cache.BeginTranslucent(fx);
        } else if (cache.m_bTranslucentOn) {
            cache.EndTranslucent(fx);
        }
    };
    auto transparent = [&] {
        if (desc.bTransparent) {
            if (!cache.m_bTransparentOn) cache.BeginTransparent(fx);
        } else if (cache.m_bTransparentOn) {
            cache.EndTransparent(fx);
        }
    };
    if (variant.bSkinned) {
        transparent();
        translucent();
    } else {
        translucent();
        transparent();
    }
    // Skinned meshes show their detail and cube whatever DrawTextures says.
    const bool ownImages = DrawTextures || variant.bSkinned;
    const effect::Handle drawSpecular = EffectParam(fx, &EffectRecord::g_bDrawSpecular, "g_bDrawSpecular");
    // With specular off, the cone and power keep whatever values an earlier texture set, because
    // only the switch turns them off.
    if (desc.bSpecular && g_bSpecularOption) {
        e->SetFloat(EffectParam(fx, &EffectRecord::g_SpecularCone, "g_SpecularCone"), desc.fSpecularCone);
        e->SetFloat(EffectParam(fx, &EffectRecord::g_SpecularPower, "g_SpecularPower"), desc.fSpecularPower);
        e->SetBool(drawSpecular, true);
    } else {
        e->SetBool(drawSpecular, false);
    }
    e->SetFloat(EffectParam(fx, &EffectRecord::g_fTextureDensity, "g_fTextureDensity"),
                passes::TextureDensity(t));
    if (variant.bDetail) {
        const effect::Handle drawDetail = EffectParam(fx, &EffectRecord::g_bDrawDetail, "g_bDrawDetail");
        const effect::Handle asNormal =
            EffectParam(fx, &EffectRecord::g_bDetailAsNormal, "g_bDetailAsNormal");
        const effect::Handle inMask =
            EffectParam(fx, &EffectRecord::g_bSpecularInDetailMask, "g_bSpecularInDetailMask");
        // A texture with no detail, or with DrawDetail off, leaves stage 2 as it was. Its switches
        // are cleared only with bDetailSwitches.
        if (t->pDetail && DrawDetail) {
            cache.SetTexture(2, ownImages ? t->pDetail->pTexture : white);
            e->SetFloat(EffectParam(fx, &EffectRecord::g_fDetailDensity, "g_fDetailDensity"),
                        desc.fDetailDensity);
            if (variant.bDetailSwitches) {
                e->SetBool(drawDetail, true);
                e->SetBool(asNormal, desc.bDetailAsNormal != 0);
                e->SetBool(inMask, desc.bSpecularInDetailMask != 0);
            }
        } else if (variant.bDetailSwitches) {
            e->SetBool(drawDetail, false);
            e->SetBool(asNormal, false);
            e->SetBool(inMask, false);
        }
    }
    // Stage 6 is set on the device directly, not through the cache. A texture without an
    // environment cube leaves the earlier cube bound.
    if (t->pEnvironment && g_pD3DInterface) {
        gfx::BaseTexture* cube = ownImages ? static_cast<gfx::BaseTexture*>(t->pEnvironment->pCubeTexture)
                                           : static_cast<gfx::BaseTexture*>(white);
        g_pD3DInterface->SetTexture(6, cube);
    }
    e->SetBool(EffectParam(fx, &EffectRecord::g_bFullyBrightINM, "g_bFullyBrightINM"),
               desc.bFullyBrightInNormalMask != 0);
    if (variant.bCommitAfter) e->CommitChanges();
}

const char* SkyLightTechnique(bool shadows, bool cube) {
    static const char* const names[2][2] = {{"RenderScene00", "RenderScene01"},
                                            {"RenderScene10", "RenderScene11"}};
    // The table is indexed [shadows][cube], so shadows without cube gives "RenderScene10".
    return names[shadows ? 1 : 0][cube ? 1 : 0];
}

const char* SkyLightTechnique20(bool cube) {
    return cube ? "RenderScene20_1" : "RenderScene20_0";
}

Sway WireSway(float amplitude, float height, float phase) {
    Sway s;
    // For amplitude 1 at phase π/2, fPrzesX is 1 and fPrzesY is -cos(π/4)·1·0.4 ≈ -0.283. The Y
    // term runs at half the phase, so it repeats every 4π.
    s.fPrzesX = std::sin(phase) * amplitude;
    s.fPrzesY = -std::cos(0.5f * phase) * s.fPrzesX * 0.4f;
    s.fWysY = height;
    s.fWysY5 = 0.5f * height;
    return s;
}

Sway TreeSway(float height, float clock) {
    // The 0.2 factor gives a period of 2π/0.2 ≈ 31.4 seconds. At clock 0 a tree of height 10 has
    // fPrzesX 0 and fPrzesY 0.6.
    const float t = 0.2f * clock;
    Sway s;
    s.fPrzesX = std::sin(t) * 0.06f * height;
    s.fPrzesY = std::cos(t) * 0.06f * height;
    s.fWysY = height;
    s.fWysY5 = 0.5f * height;
    return s;
}

float LeafWobble(float clock) {
    // The wobble stays within ±0.05 and repeats every 2π/0.7 ≈ 8.98 seconds.
    return std::sin(0.7f * clock) * 0.05f;
}

} // namespace litpass
