// The character table: allocation from a description, the look-ups by name
// and by model, the phase lists and the picks among a phase's next phases.
#include "actors/characters/PostacMgr.h"

#include <algorithm>
#include <cstdio>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/os/Os.h"
#include "render/Renderer.h"
#include "world/ObjectRecord.h"

PostacMgr g_PostacMgr;

PostacMgr::PostacMgr() {
    for (uint32_t i = 0; i < MAX_POSTACIE; ++i)
        m_Postacie[i].dwIndex = i;
}

PostacMgr::~PostacMgr() {
    FreeDescriptions();
}

void PostacMgr::FreeCharacter(strpostac& p) {
    if (!p.bUsed) return;
    g_Debug.RemoveAllocation("strpostac");
    const uint32_t index = p.dwIndex;
    p = strpostac();
    p.dwIndex = index;
}

void PostacMgr::DeleteDeadCharacters() {
    for (strpostac& p : m_Postacie) {
        if (p.bUsed && p.bDead) FreeCharacter(p);
    }
}

strpostac* PostacMgr::AllocPostac(strPostacDsc* dsc) {
    if (!dsc) return nullptr;
    for (uint32_t i = 0; i < MAX_POSTACIE; ++i) {
        strpostac& p = m_Postacie[i];
        if (p.bUsed) continue;
        g_Debug.AddAllocation("strpostac");
        p = strpostac();
        p.pDsc = dsc;
        p.dwIndex = i;
        p.bUsed = true;
        p.bSetupDone = 0;
        p.fHealth = dsc->HP;
        p.bHero = dsc->hero;
        p.bCivilian = dsc->civilian;
        p.bZbrojny = dsc->zbrojny;
        p.bZbrojnyExtra = dsc->zbrojny_extra;
        p.fContactDistance = dsc->odleglosc_kontaktu;
        p.fFactors[0] = p.fFactors[1] = 1.0f;
        return &p;
    }
    return nullptr;
}

strpostac* PostacMgr::CreatePostac(const char* description, const math::Vec3& position, const orientation& o) {
    strPostacDsc* dsc = FindDescription(description);
    if (!dsc) {
        g_Console.Print2("Nie ma description ", description ? description : "");
        return nullptr;
    }
    strpostac* p = AllocPostac(dsc);
    if (!p) return nullptr;
    p->vPosition = position;
    p->oStart = o;
    p->oBody = o;
    p->vFacing = o.forward;
    return p;
}

strpostac* PostacMgr::FindByObject(const ObjectRecord* h) {
    if (!h) return nullptr;
    for (strpostac& p : m_Postacie)
        if (p.bUsed && p.hObjects[0] == h) return &p;
    return nullptr;
}

strPostacDsc* PostacMgr::FindDescription(const char* name) {
    if (!name) return nullptr;
    for (strPostacDsc& d : m_Dsc)
        if (d.used && StrCmpNoCase(d.name, name) == 0) return &d;
    return nullptr;
}

strFaza* PostacMgr::NewFaza(strPostacDsc* dsc) {
    g_Debug.AddAllocation("strFaza");
    auto* f = new strFaza{};
    f->mod_obrotu = 1.0f;
    f->index = dsc->phase_count++;
    f->next = dsc->faza;
    if (dsc->faza) dsc->faza->prev = f;
    dsc->faza = f;
    return f;
}

strFaza* PostacMgr::FindFaza(strPostacDsc* dsc, const char* name) {
    if (!dsc || !name) return nullptr;
    for (strFaza* f = dsc->faza; f; f = f->next)
        if (StrCmpNoCase(f->name, name) == 0) return f;
    return nullptr;
}

void PostacMgr::FreeDescriptions() {
    for (strPostacDsc& d : m_Dsc) {
        for (strFaza* f = d.faza; f;) {
            strFaza* next = f->next;
            delete f;
            g_Debug.RemoveAllocation("strFaza");
            f = next;
        }
        d.faza = nullptr;
        d.phase_count = 0;
        d.used = 0;
    }
}

namespace {
const char* Pick(const char (*names)[64], uint32_t count) {
    if (count == 0) return "";
    return names[uint32_t(os::Rand()) % std::min<uint32_t>(count, postac::kMaxPhaseList)];
}
} // namespace

const char* PostacMgr::PickOnKoniec(const strpostac* p) {
    return p && p->pFaza ? Pick(p->pFaza->on_koniec, p->pFaza->on_koniec_count) : "";
}
const char* PostacMgr::PickOnKoniecWidzi(const strpostac* p) {
    return p && p->pFaza ? Pick(p->pFaza->on_koniec_widzi, p->pFaza->on_koniec_widzi_count) : "";
}
const char* PostacMgr::PickOnCloser(const strpostac* p) {
    return p && p->pFaza ? Pick(p->pFaza->on_closer, p->pFaza->on_closer_count) : "";
}
const char* PostacMgr::PickOnCloserWidzi(const strpostac* p) {
    return p && p->pFaza ? Pick(p->pFaza->on_closer_widzi, p->pFaza->on_closer_widzi_count) : "";
}

bool PostacMgr::HasContactPhases(const strpostac* p) const {
    return p && p->pFaza && p->pFaza->on_kontakt_count > 0;
}

void PostacMgr::AddEvent(const math::Vec3& position, float radiusWalls, float radiusOpen, int32_t flag,
                         float radiusSeen, int32_t frames, int32_t flag2, int32_t flag3) {
    for (strEvent& e : m_Events) {
        if (e.bUsed) continue;
        e = {1, position, radiusWalls, radiusOpen, flag, radiusSeen, frames, flag2, flag3};
        return;
    }
}

strpostac* PostacMgr::FindByName(const char* name, bool liveOnly) {
    if (!name || !*name) return nullptr;
    for (strpostac& p : m_Postacie)
        if (p.bUsed && !(liveOnly && p.bDead) && StrCmpNoCase(p.szName, name) == 0) return &p;
    return nullptr;
}

void PostacMgr::FacePoint(strpostac* p, const math::Vec3& point) {
    if (!p) return;
    p->bFacePoint = 1;
    p->vFacePoint = point;
}

void PostacMgr::SetFazaByName(const char* name, const char* phase) {
    for (strpostac& p : m_Postacie)
        if (p.bUsed && !p.bDead && name && StrCmpNoCase(p.szName, name) == 0) {
            std::snprintf(p.szPhase, sizeof p.szPhase, "%s", phase ? phase : "");
            return;
        }
}

void PostacMgr::RunToByName(const char* name, const char* target, const char*, const char* phaseOnTarget,
                            const char*) {
    if (strpostac* p = FindByName(name, true)) {
        std::snprintf(p->szRunTarget, sizeof p->szRunTarget, "%s", target ? target : "");
        if (phaseOnTarget && *phaseOnTarget)
            std::snprintf(p->szPhase, sizeof p->szPhase, "%s", phaseOnTarget);
    }
}

strpostac* PostacMgr::RespawnCharacter(const char* description, const math::Vec3& position,
                                       const orientation&, const char* phase, ObjectRecord* respawner) {
    for (uint32_t i = 0; i < MAX_POSTACIE; ++i) {
        strpostac& p = m_Postacie[i];
        if (p.bUsed) continue;
        g_Debug.AddAllocation("strpostac");
        p = strpostac();
        p.dwIndex = i;
        p.pDsc = FindDescription(description);
        p.bUsed = true;
        std::snprintf(p.szName, sizeof p.szName, "%s", respawner ? respawner->szName : "");
        std::snprintf(p.szDescription, sizeof p.szDescription, "%s", description ? description : "");
        std::snprintf(p.szPhase, sizeof p.szPhase, "%s", phase ? phase : "");
        p.vPosition = position;
        p.hRespawner = respawner;
        return &p;
    }
    return nullptr;
}

void PostacMgr::PlayVoiceWithSubtitle(int, const char* file, const char*) {
    std::snprintf(m_szLastVoice, sizeof m_szLastVoice, "%s", file ? file : "");
}

void PostacMgr::TeleportCharacter(const char* name, const math::Vec3& position) {
    if (strpostac* p = FindByName(name, true)) p->vPosition = position;
}

void PostacMgr::Zabij(strpostac* p, const math::Vec3&) {
    if (p) p->bDead = true;
}

void PostacMgr::DrawDebug() {
    g_Renderer.RecordPass("PostacMgr::DrawDebug");
}
