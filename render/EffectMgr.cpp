/*
 * Keeps a list of compiled effects, one record per fx file, each with the parameter and technique
 * handles it exposes. When a worker prepares effects (PrepareEffects), Init only marks the load as
 * pending, and the next FindEffect or TakePreparedEffects does the load, which then ends the
 * preparation. Records form a doubly linked list with the newest at m_pEffects; AddEffectParam
 * reads from that head, so CreateEffect links each record in before resolving its parameters.
 * Device loss and reset pass to each record's effect, and Destroy stops any preparation before
 * releasing every record.
 */
#include "render/EffectMgr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/FocusMgr.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"

EEffectMgr g_EffectMgr;

namespace {

// Records are counted under one tag from creation to release.
constexpr const char* kTrackerTag = "efekt";

// The most a name or path holds; longer ones are skipped.
constexpr size_t kMaxText = 255;

// The handles every record resolves, by the names the effects declare.
struct NamedHandle {
    // The effect's own name for the value.
    const char* name;
    // A member pointer, so one loop fills the same field in any record.
    effect::Handle EffectRecord::*field;
};
// Each name is looked up in the new record's effect; two entries share "g_vLightPos", so
// g_vLightPos and g_vLightPos2 get the same handle.
const NamedHandle kParameterHandles[] = {
    {"g_SkyLightDir", &EffectRecord::g_SkyLightDir},
    {"g_SkyLightDiffuse", &EffectRecord::g_SkyLightDiffuse},
    {"g_AmbientLightDiffuse", &EffectRecord::g_AmbientLightDiffuse},
    {"g_LightPos", &EffectRecord::g_LightPos},
    {"g_LightDiffuse", &EffectRecord::g_LightDiffuse},
    {"g_LightRange", &EffectRecord::g_LightRange},
    {"g_LightPower", &EffectRecord::g_LightPower},
    {"g_LightView", &EffectRecord::g_LightView},
    {"g_fFarClip", &EffectRecord::g_fFarClip},
    {"g_Texture", &EffectRecord::g_Texture},
    {"g_Normal", &EffectRecord::g_Normal},
    {"g_Normal2", &EffectRecord::g_Normal2},
    {"g_Normal3", &EffectRecord::g_Normal3},
    {"g_NormalMask", &EffectRecord::g_NormalMask},
    {"g_Environmental", &EffectRecord::g_Environmental},
    {"g_Detail", &EffectRecord::g_Detail},
    {"g_AddWaterNormal", &EffectRecord::g_AddWaterNormal},
    {"g_mWorld", &EffectRecord::g_mWorld},
    {"g_mView", &EffectRecord::g_mView},
    {"g_mViewInv", &EffectRecord::g_mViewInv},
    {"g_mProj", &EffectRecord::g_mProj},
    {"g_mWorldView", &EffectRecord::g_mWorldView},
    {"g_mWorldViewProjection", &EffectRecord::g_mWorldViewProjection},
    {"g_CameraPosition", &EffectRecord::g_CameraPosition},
    {"g_CameraModel", &EffectRecord::g_CameraModel},
    {"g_fDetailDensity", &EffectRecord::g_fDetailDensity},
    {"g_fNormalDensity", &EffectRecord::g_fNormalDensity},
    {"g_fDebugLights", &EffectRecord::g_fDebugLights},
    {"g_WaterColor", &EffectRecord::g_WaterColor},
    {"g_SpecularPower", &EffectRecord::g_SpecularPower},
    {"g_SpecularCone", &EffectRecord::g_SpecularCone},
    {"g_bSpecularInDetailMask", &EffectRecord::g_bSpecularInDetailMask},
    {"g_FogColor", &EffectRecord::g_FogColor},
    {"g_FogFar", &EffectRecord::g_FogFar},
    {"g_FogNear", &EffectRecord::g_FogNear},
    {"g_UseSkyLight", &EffectRecord::g_UseSkyLight},
    {"g_bItemDropped", &EffectRecord::g_bItemDropped},
    {"g_vItemDropped", &EffectRecord::g_vItemDropped},
    {"g_vLightDir", &EffectRecord::g_vLightDir},
    {"g_vLightPos", &EffectRecord::g_vLightPos},
    {"g_fCosTheta", &EffectRecord::g_fCosTheta},
    {"SHADOW_EPSILON", &EffectRecord::SHADOW_EPSILON},
    {"SMAP_SIZE", &EffectRecord::SMAP_SIZE},
    {"SMAP_SIZE1", &EffectRecord::SMAP_SIZE1},
    {"g_txLight", &EffectRecord::g_txLight},
    {"g_txShadow", &EffectRecord::g_txShadow},
    {"g_mViewToLightProj", &EffectRecord::g_mViewToLightProj},
    {"mWorldMatrixArray", &EffectRecord::mWorldMatrixArray},
    {"CurNumBones", &EffectRecord::CurNumBones},
    {"g_bDrawSpecular", &EffectRecord::g_bDrawSpecular},
    {"g_fTextureDensity", &EffectRecord::g_fTextureDensity},
    {"g_bDrawTransparent", &EffectRecord::g_bDrawTransparent},
    {"g_bDrawTranslucent", &EffectRecord::g_bDrawTranslucent},
    {"g_bUseSkyLight", &EffectRecord::g_bUseSkyLight},
    {"g_bBoss1", &EffectRecord::g_bBoss1},
    {"g_bAddWater", &EffectRecord::g_bAddWater},
    {"g_bFullyBrightINM", &EffectRecord::g_bFullyBrightINM},
    {"g_bDrawDetail", &EffectRecord::g_bDrawDetail},
    {"g_bDetailAsNormal", &EffectRecord::g_bDetailAsNormal},
    {"g_fBumpHeight", &EffectRecord::g_fBumpHeight},
    {"g_fFresnelCoef", &EffectRecord::g_fFresnelCoef},
    {"g_bVertexColor", &EffectRecord::g_bVertexColor},
    {"g_bUseLight", &EffectRecord::g_bUseLight},
    {"g_vLightPos", &EffectRecord::g_vLightPos2},
    {"g_fLightRange", &EffectRecord::g_fLightRange},
    {"g_vLightDiffuse", &EffectRecord::g_vLightDiffuse},
    {"g_fLightPower", &EffectRecord::g_fLightPower},
    {"g_bCastShadows", &EffectRecord::g_bCastShadows},
    {"g_bUseMinusLight", &EffectRecord::g_bUseMinusLight},
    {"g_vMinusLightPos", &EffectRecord::g_vMinusLightPos},
    {"g_fMinusLightRange", &EffectRecord::g_fMinusLightRange},
    {"g_fMinusLightPower", &EffectRecord::g_fMinusLightPower},
    {"g_bLinearScatter", &EffectRecord::g_bLinearScatter},
    {"cShadowResolution", &EffectRecord::cShadowResolution},
    {"cWorld", &EffectRecord::cWorld},
    {"cWorldIT", &EffectRecord::cWorldIT},
    {"g_fTextureDensityX", &EffectRecord::g_fTextureDensityX},
    {"g_fTextureDensityY", &EffectRecord::g_fTextureDensityY},
    {"g_bUseTexture", &EffectRecord::g_bUseTexture},
    {"g_LightDir", &EffectRecord::g_LightDir},
    {"bCastShadow", &EffectRecord::bCastShadow},
    {"g_tMultitextureR", &EffectRecord::g_tMultitextureR},
    {"g_tMultitextureRNormal", &EffectRecord::g_tMultitextureRNormal},
    {"g_fMultitextureDensityR", &EffectRecord::g_fMultitextureDensityR},
    {"g_tMultitextureG", &EffectRecord::g_tMultitextureG},
    {"g_tMultitextureGNormal", &EffectRecord::g_tMultitextureGNormal},
    {"g_fMultitextureDensityG", &EffectRecord::g_fMultitextureDensityG},
    {"g_tMultitextureB", &EffectRecord::g_tMultitextureB},
    {"g_tMultitextureBNormal", &EffectRecord::g_tMultitextureBNormal},
    {"g_fMultitextureDensityB", &EffectRecord::g_fMultitextureDensityB},
    {"g_fOcclusionData", &EffectRecord::g_fOcclusionData},
    {"g_fVertIncrease", &EffectRecord::g_fVertIncrease},
};
// Looked up by name as well; hTechnique separately holds the first valid technique.
const NamedHandle kTechniqueHandles[] = {
    {"RenderSkinMesh20", &EffectRecord::RenderSkinMesh20},
    {"RenderSkinMesh", &EffectRecord::RenderSkinMesh},
    {"RenderSkinMeshSpecular", &EffectRecord::RenderSkinMeshSpecular},
    {"RenderSkinMeshT20", &EffectRecord::RenderSkinMeshT20},
    {"RenderSkinMeshT", &EffectRecord::RenderSkinMeshT},
    {"RenderSkinMeshSpecularT", &EffectRecord::RenderSkinMeshSpecularT},
    {"RenderScene", &EffectRecord::RenderScene},
    {"RenderScene20", &EffectRecord::RenderScene20},
    {"RenderSceneBase", &EffectRecord::RenderSceneBase},
    {"RenderSceneBaseT", &EffectRecord::RenderSceneBaseT},
    {"RenderSceneAmbientWater", &EffectRecord::RenderSceneAmbientWater},
    {"RenderSceneAmbientWater20", &EffectRecord::RenderSceneAmbientWater20},
};

// Names two creation failures for the console; any other result prints as "UNKNOWN".
const char* CreateResultName(gfx::Result r) {
    if (r == gfx::Result::InvalidCall) return "D3DERR_INVALIDCALL";
    if (r == gfx::Result::InvalidData) return "D3DXERR_INVALIDDATA";
    return "UNKNOWN";
}

// The compiler's message, one console line per line.
void PrintLines(const std::string& text) {
    // Empty lines are skipped: "a\n\nb\n" prints "a" and "b", and the final newline adds nothing.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) g_Console.Print(text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

} // namespace

void EEffectMgr::Init() {
    // During preparation the load is only marked; the first FindEffect does it.
    if (m_bPreparing) {
        m_bLoadPending = true;
        return;
    }
    LoadEffects();
}

void EEffectMgr::TakePreparedEffects() {
    // Loads only when Init deferred it; otherwise nothing happens.
    if (m_bLoadPending) LoadEffects();
}

namespace {

// The effect files are fx/NAME.glfx; each is listed under the name of the
// compiled effect it stands for, NAME.fxc. Hidden entries and names too
// long to keep are left out.
struct ListedEffect {
    std::string glfx;     // the file's own name
    std::string fileName; // NAME.fxc
    bool isDirectory;
};
std::vector<ListedEffect> ListEffects() {
    std::vector<ListedEffect> listed;
    // Entries starting with a dot are skipped as hidden.
    for (const os::DirEntry& entry : os::ListDirectory("fx\\*.glfx")) {
        if (entry.name.empty() || entry.name[0] == '.') continue;
        // Drops the five characters of ".glfx": "water.glfx" becomes "water.fxc".
        std::string fileName = entry.name.substr(0, entry.name.size() - 5) + ".fxc";
        // Names too long for a record are left out here, before any compiling.
        if (fileName.size() > kMaxText) continue;
        listed.push_back({entry.name, std::move(fileName), entry.isDirectory});
    }
    return listed;
}

} // namespace

void EEffectMgr::PrepareEffects() {
    std::vector<std::string> paths;
    for (const ListedEffect& e : ListEffects()) {
        // Directories are not handed to the worker; LoadEffects reports them instead.
        if (!e.isDirectory) paths.push_back("fx\\" + e.fileName);
    }
    // Loading is deferred only when effect::PrepareEffects reports that preparation started.
    m_bPreparing = effect::PrepareEffects(g_pD3DInterface, paths);
}

void EEffectMgr::LoadEffects() {
    // Cleared first because CreateEffect calls FindEffect, which would otherwise start LoadEffects
    // again from inside this loop.
    m_bLoadPending = false;
    for (const ListedEffect& e : ListEffects()) {
        // A SIGTERM while effects compile ends the game as it does between
        // frames: the rest are left out and the message pump sees it.
        if (window::TerminationRequested()) break;
        const std::string& fileName = e.fileName;
        char path[EffectRecord::PATH_LEN];
        // The compiled file's path, "fx\water.fxc" for "water.fxc".
        std::snprintf(path, sizeof path, "%s\\%s", "fx", fileName.c_str());
        if (e.isDirectory) {
            // Reported under the .glfx name, the name that exists on disk.
            g_Console.Printf("fx\\%s: cannot be read (Is a directory)", e.glfx.c_str());
            continue;
        }
        char name[EffectRecord::NAME_LEN];
        std::strcpy(name, fileName.c_str());
        size_t n = std::strlen(name);
        // A name of four characters or fewer is nothing but an extension.
        if (n <= 4) continue;
        // Cuts a two-letter extension, then a three-letter one: "water.fxc" has no dot at n - 3, a
        // dot at n - 4, and leaves "water".
        if (name[n - 3] == '.') name[n -= 3] = 0;
        if (n >= 4 && name[n - 4] == '.') name[n - 4] = 0;
        CreateEffect(name, path);
    }
    // What the worker built for files left out is deleted; it stops.
    effect::EndEffectPreparation();
    m_bPreparing = false;
}

EffectRecord* EEffectMgr::CreateEffect(const char* name, const char* path) {
    // Null or overlong arguments are refused; a name already listed (compared without case)
    // returns that record without compiling again.
    if (!name || !path || std::strlen(name) > kMaxText || std::strlen(path) > kMaxText) return nullptr;
    if (EffectRecord* found = FindEffect(name)) return found;
    if (std::strlen(path) < 4) return nullptr;
    // The engine's special mode (lower optimisation) does not exist yet.
    const uint32_t flags = effect::create::NotCloneable | effect::create::OptimizationLevel3;
    effect::Effect* e = nullptr;
    std::string errors;
    // On failure the compiler's text comes back in errors.
    const gfx::Result r = effect::CreateEffectFromFile(g_pD3DInterface, path, flags, &e, &errors);
    if (r != gfx::Result::Ok) {
        g_Console.Printf("effect %s (%s) create error %s (%i)!", name, path, CreateResultName(r),
                         int(gfx::ResultLowWord(r) & 0xFFFF));
        PrintLines(errors);
        return nullptr;
    }
    effect::Handle technique;
    // The search starts from an empty handle, so this is the effect's first valid technique; an
    // effect with none is released and not listed.
    if (e->FindNextValidTechnique(effect::Handle(), &technique) != gfx::Result::Ok) {
        g_Console.Printf("effect %s - no valid technique!", path);
        e->Release();
        return nullptr;
    }

    // Counted under the tag until Destroy; linked at the head before the handles are resolved,
    // because AddEffectParam reads the head.
    EffectRecord* rec = new EffectRecord;
    g_Debug.AddAllocation(kTrackerTag);
    rec->pNext = m_pEffects;
    if (m_pEffects) m_pEffects->pPrev = rec;
    m_pEffects = rec;

    std::strcpy(rec->name, name);
    std::strcpy(rec->path, path);
    rec->pEffect = e;
    rec->hTechnique = technique;
    for (const NamedHandle& h : kParameterHandles)
        AddEffectParam(&(rec->*h.field), h.name);
    for (const NamedHandle& h : kTechniqueHandles)
        rec->*h.field = e->GetTechniqueByName(h.name);
    return rec;
}

EffectRecord* EEffectMgr::FindEffect(const char* name) {
    // Any lookup first completes a deferred load, so callers see every effect.
    TakePreparedEffects();
    if (!name) return nullptr;
    for (EffectRecord* r = m_pEffects; r; r = r->pNext) {
        // Names match without regard to case, the same rule CreateEffect's duplicate check uses.
        if (StrCmpNoCase(r->name, name) == 0) return r;
    }
    return nullptr;
}

void EEffectMgr::OnLostDevice() {
    for (EffectRecord* r = m_pEffects; r; r = r->pNext) {
        // Records whose effect is null are skipped.
        if (r->pEffect) r->pEffect->OnLostDevice();
    }
}

void EEffectMgr::OnResetDevice() {
    for (EffectRecord* r = m_pEffects; r; r = r->pNext) {
        if (r->pEffect) r->pEffect->OnResetDevice();
    }
}

void EEffectMgr::Destroy() {
    // Preparation ends before any record is freed, and both flags clear so no later lookup starts
    // a load.
    effect::EndEffectPreparation();
    m_bPreparing = m_bLoadPending = false;
    // Unlinks from the head each time, so the list is empty when the loop ends.
    while (m_pEffects) {
        EffectRecord* r = m_pEffects;
        m_pEffects = r->pNext;
        if (r->pEffect) r->pEffect->Release();
        delete r;
        // Balances the AddAllocation in CreateEffect, one per record.
        g_Debug.RemoveAllocation(kTrackerTag);
    }
}

// Resolves the name against the newest record's effect; with an empty list the handle is left as
// it was.
void AddEffectParam(effect::Handle* handle, const char* name) {
    if (!handle || !name) {
        g_Console.Print("AddEffectParam: one of params is NULL");
        return;
    }
    EffectRecord* head = g_EffectMgr.m_pEffects;
    if (!head || !head->pEffect) return;
    *handle = head->pEffect->GetParameterByName(effect::Handle(), name);
}

void SetEffectFloat(effect::Effect* effect, effect::Handle handle, float value) {
    // A null effect makes this do nothing.
    if (effect) effect->SetFloat(handle, value);
}

effect::Handle EffectParam(const EffectRecord* record, effect::Handle EffectRecord::*handle,
                           const char* name) {
    // A stored handle is used when non-empty; otherwise the name is looked up again on each call
    // and not stored.
    if (record->*handle) return record->*handle;
    return record->pEffect->GetParameterByName(effect::Handle(), name);
}
