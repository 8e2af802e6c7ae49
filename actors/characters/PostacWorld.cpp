// The character manager's per-world set-up: the hats, the fake hero, the
// preloaded models and a description's sounds, and the close of a world.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "render/ViewLines.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshMgr.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

constexpr int kLineLength = 255;
constexpr uint32_t kPreloadKindFlags = 1024;
constexpr float kFarAway = -9999999.0f;
constexpr int kSoundResource = 8;
constexpr const char* kMarkerModel = "prefabs\\special\\marker.x";
// Object flag words: visible (1) and solid toward the player (4); the
// second word's bits that cast shadows; kind bits of a character model.
constexpr uint32_t kInert = 128;
constexpr uint32_t kModelFlags = 1 | 4;
constexpr uint32_t kCastShadows = 0x18000000;
constexpr uint32_t kKindCharacter = 2;
constexpr float kModelVisibility = 9999999.0f;
constexpr uint32_t kHatFlags = 0x300081;
constexpr uint32_t kHatFlags2 = 0x20011000, kHatFlags2NoShadows = 0x38011000;
constexpr uint32_t kHeldFlags = 0x320180;
constexpr uint32_t kHeldFlags2 = 0x20009040, kHeldFlags2NoShadows = 0x38009040;
constexpr uint32_t kHeldByCharacter = 2; // item state: not the player's, not saved

// The voice line's file: the first of the three voice folders that has it.
bool FindVoice(const char* say, char* out, size_t size) {
    for (const char* folder : {"voices\\other\\%s.wav", "voices\\guile\\%s.wav", "voices\\Hero\\%s.wav"}) {
        std::snprintf(out, size, folder, say);
        if (os::FileExists(out)) return true;
    }
    return false;
}

} // namespace

void PostacMgr::Init() {
    m_bFlag = 0;
    for (strEvent& e : m_Events)
        e = strEvent();
    m_iSetFazaDepth = 0;
    m_bSetFazaChainCut = 0;
    for (int i = 0; i < MAX_PRELOADED; ++i) {
        m_hPreloaded[i] = nullptr;
        m_szPreloaded[i][0] = 0;
    }
    // The debug drawing's lines; without them the rest of the set-up waits
    // for the next world.
    if (!g_ViewLines.Buffer()) {
        g_Console.Print("Failed to create VB for View Lines");
        return;
    }
    LoadCharacterHats();
    const float factors[6] = {0, 0, 0, 1, 1, 1};
    std::memcpy(m_fWorldFactors, factors, sizeof factors);
    m_pFakeHero = AllocPostac(FindDescription("_fake_hero"));
    if (m_pFakeHero) {
        CopyCut(m_pFakeHero->szName, sizeof m_pFakeHero->szName, "fake_hero");
        m_pFakeHero->bFakeHero = 1;
    }
}

void PostacMgr::Destroy() {
    m_RespawnFailed.EndWorld();
    for (strHat& h : m_Hats)
        h = strHat();
    m_dwHatCount = 0;
    DeleteAllCharacters();
    m_pFakeHero = nullptr;
    for (strEvent& e : m_Events)
        e = strEvent();
    ReleasePreloadedModels();
}

void PostacMgr::ReleasePreloadedModels() {
    for (int i = 0; i < MAX_PRELOADED; ++i) {
        if (m_hPreloaded[i]) g_Engine.DeleteObject(m_hPreloaded[i]);
        m_hPreloaded[i] = nullptr;
        m_szPreloaded[i][0] = 0;
    }
    // The preloaded models went with the world: the next world preloads its
    // kinds again (else its respawns load their models as they come, and a
    // world run a second time lays its objects out differently).
    for (strPostacDsc& d : m_Dsc)
        d.sounds_preloaded = 0;
}

void PostacMgr::LoadCharacterHats() {
    for (strHat& h : m_Hats)
        h = strHat();
    m_dwHatCount = 0;
    const char* file = "scripts\\character_hats.txt";
    os::File f = os::Open(file, "rt");
    if (!f) return;
    strHat* current = nullptr;
    char line[kLineLength + 1];
    while (MoreLines(f.get(), file)) {
        ReadLine(f.get(), line, kLineLength);
        TrimRight(line);
        if (IsKeyword(line, "model")) {
            // A ninth model has no record: its lines fill nothing.
            current = m_dwHatCount < MAX_HATS ? &m_Hats[m_dwHatCount++] : nullptr;
            if (current) CopyCut(current->model, sizeof current->model, GetWord(line, 1));
        } else if (!current) {
            continue;
        } else if (IsKeyword(line, "socket")) {
            CopyCut(current->socket, sizeof current->socket, GetWord(line, 1));
        } else if (IsKeyword(line, "hat") && current->hat_count < 8) {
            CopyCut(current->hat[current->hat_count], sizeof current->hat[0], GetWord(line, 1));
            ++current->hat_count;
        }
    }
}

void PostacMgr::PreloadModel(const char* file) {
    if (!file || !*file) return;
    for (int i = 0; i < MAX_PRELOADED; ++i)
        if (m_szPreloaded[i][0] && StrCmpNoCase(m_szPreloaded[i], file) == 0) return;
    for (int i = 0; i < MAX_PRELOADED; ++i) {
        if (m_szPreloaded[i][0]) continue;
        const float far[3] = {kFarAway, kFarAway, kFarAway};
        m_hPreloaded[i] = g_Engine.CreateObject(OT_SKINMESH, file, 0, 0, far);
        if (m_hPreloaded[i]) SetObjectKindFlags(m_hPreloaded[i], kPreloadKindFlags, kPreloadKindFlags);
        CopyCut(m_szPreloaded[i], sizeof m_szPreloaded[i], file);
        // A character made in play (a respawn) wears the next texture
        // variant in turn and plays animations first used then: all of
        // them load here, so that no frame of play waits on a file. The
        // managers load them without another object, which would draw from
        // the shared random generator.
        if (ESkinMesh* skin = m_hPreloaded[i] ? m_hPreloaded[i]->SkinMesh() : nullptr) {
            skin->PreloadTextureVariants();
            g_SkinMeshMgr.LoadAllAnimations(skin->m_pSkinMeshBase);
        }
        return;
    }
}

// Every hat the model may be given: PutHatOn picks one when the character
// is first updated, in play, where a file read would stall the frame. The
// meshes load without an object: making one draws from the shared random
// generator, which the seeded plays must not see.
void PostacMgr::PreloadHats(const char* model) {
    for (const strHat& hat : m_Hats) {
        if (StrCmpNoCase(hat.model, model) != 0) continue;
        for (uint32_t i = 0; i < hat.hat_count; ++i)
            g_MeshMgr.GetMesh(hat.hat[i]);
    }
}

void PostacMgr::PreloadCharacterSounds(const char* description) {
    strPostacDsc* dsc = FindDescription(description);
    if (!dsc || dsc->sounds_preloaded) return;
    dsc->sounds_preloaded = 1;
    for (uint32_t i = 0; i < dsc->model_count && i < postac::kMaxModels; ++i) {
        PreloadModel(dsc->model[i]);
        PreloadHats(dsc->model[i]);
    }
    const actorhooks::Hooks& hooks = actorhooks::Installed();
    for (const strFaza* f = dsc->faza; f; f = f->next) {
        char voice[256];
        if (f->say[0] && FindVoice(f->say, voice, sizeof voice))
            g_Engine.PrecacheResource(voice, kSoundResource);
        if (f->sound[0]) g_Engine.PrecacheResource(f->sound, kSoundResource);
        if (f->sound_2D[0]) g_Engine.PrecacheResource(f->sound_2D, kSoundResource);
        if (f->dialogue[0][0]) hooks.PreloadDialogue(f->dialogue[0]);
        if (f->hero_dialogue[0]) hooks.PreloadHeroDialogue(f->hero_dialogue);
    }
}

void PostacMgr::FirstUpdate(strpostac* p, const char* modelName) {
    if (!p) return;
    p->bFirstUpdateDone = 1;
    const strFaza* start = p->pDsc ? FindFaza(p->pDsc, p->pDsc->default_faza) : nullptr;
    CreateCharacterModel(p, start && start->static_, modelName);
}

void PostacMgr::PutHatOn(strpostac* p) {
    if (p->hHat || !p->hObjects[0] || p->bNoHat) return;
    for (const strHat& hat : m_Hats) {
        if (!hat.hat_count || StrCmpNoCase(hat.model, p->hObjects[0]->szFileName) != 0) continue;
        const char* file = hat.hat[uint32_t(os::Rand()) % hat.hat_count];
        p->hHat = g_Engine.CreateObject(OT_MESH, file, kHatFlags,
                                        DrawShadows ? kHatFlags2 : kHatFlags2NoShadows, p->vPosition.data());
        if (!p->hHat) return;
        SetObjectScale(p->hHat, m_vScale);
        CopyCut(p->szHatSocket, sizeof p->szHatSocket, hat.socket);
        math::Vec3 at;
        orientation o;
        if (ReadObjectSocket(p->hObjects[0], hat.socket, &at, &o))
            SetObjectPositionAndOrientation(p->hHat, at, o);
        return;
    }
}

void PostacMgr::CreateCharacterModel(strpostac* p, bool isStatic, const char* modelName) {
    if (!p || p->bModelCreated) return;
    p->bModelCreated = 1;
    p->bStatic = isStatic;
    if (p->bFakeHero) {
        p->hObjects[0] = g_Engine.CreateObject(OT_MESH, kMarkerModel, kInert, 0, p->vPosition.data());
        SetObjectName(p->hObjects[0], "Fake hero");
        return;
    }
    const strPostacDsc* dsc = p->pDsc;
    if (dsc && dsc->model_count > 0 && !p->szModel[0]) {
        const uint32_t count = std::min<uint32_t>(dsc->model_count, postac::kMaxModels);
        const uint32_t pick = count >= 2 ? uint32_t(os::Rand()) % count : 0;
        CopyCut(p->szModel, sizeof p->szModel, dsc->model[pick]);
    }
    if (modelName && *modelName) CopyCut(p->szModel, sizeof p->szModel, modelName);
    if (!(p->hObjects[0] && !(modelName && *modelName)) && p->szModel[0]) {
        ObjectRecord* h = g_Engine.CreateObject(OT_SKINMESH, p->szModel, kModelFlags, 0, p->vPosition.data());
        if (h) {
            p->hObjects[0] = h;
            SetObjectName(h, p->szName);
            SetObjectPositionAndOrientation(h, p->vPosition, p->oStart);
            SetObjectScale(h, m_vScale);
            SetObjectDisappearRange(h, kModelVisibility);
            SetObjectFlags2(h, kCastShadows, kCastShadows);
            SetObjectKindFlags(h, kKindCharacter, kKindCharacter);
            PutHatOn(p);
        } else {
            g_Console.Print4("Failed creating model \"", p->szModel, "\" for character ", p->szName);
        }
    }
    const char* weapon = p->szWeapon[0] ? p->szWeapon : dsc ? dsc->weapon : "";
    if (!*weapon) return;
    ItemSlot* slot = g_ItemMgr.AddItemByName(weapon, &p->vPosition, &p->oBody);
    if (!slot) {
        g_Console.Print4("Failed weapon \"", weapon, "\" for character ", p->szName);
        return;
    }
    slot->dwState = kHeldByCharacter;
    SetObjectFlags(slot->hObject, kHeldFlags, ~0u);
    SetObjectFlags2(slot->hObject, DrawShadows ? kHeldFlags2 : kHeldFlags2NoShadows, ~0u);
    SetObjectScale(slot->hObject, m_vScale);
    p->pHeldItem = slot;
    p->hWeapon = slot->hObject;
}
