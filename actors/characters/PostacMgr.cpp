// The character table: allocation from a description, the look-ups by name
// and by model, the phase lists and the picks among a phase's next phases.
#include "actors/characters/PostacMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

// Keeps the fixed table of character slots and the loaded descriptions, each holding a linked list
// of phases. AllocPostac takes the first free slot and seeds it from a description. CreatePostac
// and RespawnCharacter build on it, and DeletePostac releases a character's objects, sounds, beam
// and item before resetting the slot. Events live in their own fixed table, filled first-free and
// cleared together. The postac helpers at the end read debug, camera and frame state shared by the
// manager's other files.
PostacMgr g_PostacMgr;

namespace {
constexpr float kRespawnTimer = 10.0f;
constexpr float kArmouredHealth = 300.0f;
constexpr float kSettledDistance = 1e11f;
constexpr uint32_t kLaserColour = 0xFF0000; // red, as the player's sight
constexpr int kLateFrame = 150;             // detailed lines wait for the level to settle
// Ties the no-beam id to LaserMgr's beam count, so any id at or past MAX_BEAMS reads as "no beam"
// both here and in TakeLaserBeam.
static_assert(postac::kNoLaserBeam == LaserMgr::MAX_BEAMS);
} // namespace

// A slot gets its number when it is taken (AllocPostac); the untaken ones
// stay zero and out of memory.
PostacMgr::PostacMgr() = default;

PostacMgr::~PostacMgr() {
    FreeDescriptions();
}

// Resetting to a fresh record drops every field except dwIndex, which is put back, so a slot keeps
// its number across reuse.
void PostacMgr::FreeCharacter(strpostac& p) {
    if (!p.bUsed) return;
    g_Debug.RemoveAllocation("strpostac");
    const uint32_t index = p.dwIndex;
    p = strpostac();
    p.dwIndex = index;
}

void PostacMgr::DeletePostac(strpostac* p) {
    if (!p || !p->bUsed) return;
    // Dialogues are stopped while the character and its objects still exist.
    actorhooks::Installed().StopDialoguesWithActor(p, false);
    if (p->hExtraObject) g_Engine.DeleteObject(p->hExtraObject);
    if (p->hHat) g_Engine.DeleteObject(p->hHat);
    StopLoopSound(p);
    if (p->pVoice) {
        g_SoundMgr.StopSound(p->pVoice);
        g_SoundMgr.DeleteSound(p->pVoice);
    }
    // By its own beam id only: a character that never took a beam must not
    // free another's.
    g_LaserMgr.RemoveBeam(p->dwLaserBeam);
    p->bLaserOn = 0;
    // The held weapon's object goes with its item.
    if (p->pHeldItem) g_ItemMgr.RemoveItem(p->pHeldItem->dwIndex);
    if (p->hObjects[0]) g_Engine.DeleteObject(p->hObjects[0]);
    if (p->hAttached) g_Engine.DeleteObject(p->hAttached);
    // Clearing the fake-hero pointer keeps it from pointing at a slot that may later be reused.
    if (p == m_pFakeHero) m_pFakeHero = nullptr;
    FreeCharacter(*p);
}

void PostacMgr::DeleteAllCharacters() {
    for (strpostac& p : m_Postacie)
        if (p.bUsed) DeletePostac(&p);
    m_Postacie.LowerMark([](const strpostac& p) { return p.bUsed; });
}

// Dead slots are released in place, and the scan goes on to the end, so several deaths are cleared
// in one call.
void PostacMgr::DeleteDeadCharacters() {
    for (strpostac& p : m_Postacie)
        if (p.bUsed && p.bDead) DeletePostac(&p);
}

strpostac* PostacMgr::AllocPostac(strPostacDsc* dsc) {
    if (!dsc) return nullptr;
    // First free slot wins: if slots 0 and 2 are taken and 1 is free, the character gets index 1.
    // A full table returns nullptr.
    for (uint32_t i = 0; i < MAX_POSTACIE; ++i) {
        strpostac& p = m_Postacie[i];
        if (p.bUsed) continue;
        g_Debug.AddAllocation("strpostac");
        p = strpostac();
        p.pDsc = dsc;
        p.dwIndex = i;
        p.bUsed = true;
        p.bSetupDone = 0;
        // Health, side and armour flags are copied per character, so later changes to one
        // character leave its description untouched.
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

strpostac* PostacMgr::CreatePostac(const char* description, const math::Vec3& position,
                                   const orientation& o) {
    // An unknown description is reported on the console and yields nullptr, as does a full table.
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

// Matches only the main model, hObjects[0], not hats, attachments or extra objects.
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

// Each phase gets the next index from phase_count but is pushed at the head of the list. After
// adding A (0) then B (1), the list reads B, A.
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

// Since the newest phase heads the list, a duplicated name finds the phase added last.
strFaza* PostacMgr::FindFaza(strPostacDsc* dsc, const char* name) {
    if (!dsc || !name) return nullptr;
    for (strFaza* f = dsc->faza; f; f = f->next)
        if (StrCmpNoCase(f->name, name) == 0) return f;
    return nullptr;
}

// Frees every phase list and marks each description unused. Pointers from characters to these
// descriptions or phases are not cleared here.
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
// An empty list yields "" rather than an index. Entries past kMaxPhaseList are never drawn: with
// count 3 the pick is Rand() % 3, while a larger count is cut to the cap first.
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

// Only reports whether the current phase lists contact phases; it picks none.
bool PostacMgr::HasContactPhases(const strpostac* p) const {
    return p && p->pFaza && p->pFaza->on_kontakt_count > 0;
}

// Fills the first free event slot. When all slots are taken, the event is silently dropped.
void PostacMgr::AddEvent(const math::Vec3& position, float radiusNoLine, float radiusLine, int32_t shot,
                         float radiusSeen, int32_t frames, int32_t active, int32_t kind,
                         const strpostac* source) {
    for (strEvent& e : m_Events) {
        if (e.bUsed) continue;
        e.bUsed = 1;
        e.vPosition = position;
        e.fRadiusNoLine = radiusNoLine;
        e.fRadiusLine = radiusLine;
        e.fRadiusSeen = radiusSeen;
        e.bShot = uint8_t(shot);
        e.bActive = uint8_t(active);
        e.bKind = uint8_t(kind);
        // One frame more than asked: frames 0 gives dwFrames 1. Shot, active and kind are cut to a
        // byte each.
        e.dwFrames = uint32_t(frames) + 1;
        e.pSource = source;
        return;
    }
}

void PostacMgr::ClearEvents() {
    for (strEvent& e : m_Events)
        e.bUsed = 0;
}

// An empty or null name never matches. With liveOnly, dead characters are skipped, and the lowest
// slot with the name wins.
strpostac* PostacMgr::FindByName(const char* name, bool liveOnly) {
    if (!name || !*name) return nullptr;
    for (strpostac& p : m_Postacie)
        if (p.bUsed && !(liveOnly && p.bDead) && StrCmpNoCase(p.szName, name) == 0) return &p;
    return nullptr;
}

void PostacMgr::FacePoint(strpostac* p, const math::Vec3& point) {
    if (p) SetLookAt(p, point);
}

// Changes only the first living, not removed character with the name, even if others share it.
void PostacMgr::SetFazaByName(const char* name, const char* phase) {
    if (!name || !*name) return;
    for (strpostac& p : m_Postacie)
        if (p.bUsed && !p.bDead && !p.bRemoved && StrCmpNoCase(p.szName, name) == 0) {
            SetFaza(&p, phase);
            return;
        }
}

strpostac* PostacMgr::RespawnCharacter(const char* description, const math::Vec3& position,
                                       const orientation& o, const char* phase, ObjectRecord* respawner) {
    if (Debug > 0) {
        g_Console.Print2("Respawnuje postac ", description ? description : "");
        g_Console.Printf("Respawn pos: %f %f %f", double(position.x), double(position.y), double(position.z));
    }
    // Without a respawner and its action nothing is created. A failed creation is recorded against
    // the description in m_RespawnFailed.
    if (!respawner || !respawner->pAction) return nullptr;
    strpostac* p = CreatePostac(description, position, o);
    if (!p) {
        m_RespawnFailed.Refused(description);
        return nullptr;
    }
    // The respawner counts the living by its own name.
    std::snprintf(p->szName, sizeof p->szName, "%s", respawner->szName);
    // Both copies are truncated to their buffers by snprintf.
    std::snprintf(p->szDescription, sizeof p->szDescription, "%s", p->pDsc->name);
    p->hRespawner = respawner;
    p->pPath = respawner->pRespawnPath;
    p->pPlace = respawner->pRespawnPlace;
    p->fRespawnTimers[0] = p->fRespawnTimers[1] = kRespawnTimer;
    p->bHasGrenades = respawner->pAction->bRespawnCanThrowGrenades;
    p->iCoverAggression = respawner->pAction->iRespawnAgressionMode;
    // Armoured characters get kArmouredHealth in place of the description's HP, unless the
    // description name contains "general" in any case.
    if (p->bZbrojnyExtra && !ContainsNoCase(p->pDsc->name, "general")) p->fHealth = kArmouredHealth;
    // An empty or null phase falls back to the description's default phase.
    const char* start = phase && *phase ? phase : p->pDsc->default_faza;
    FirstUpdate(p, nullptr);
    // FirstUpdate must run first, since it can create the model handled here. Every cached
    // distance is set to kSettledDistance, and animation and refresh are flagged on the model.
    if (ObjectRecord* model = p->hObjects[0]) {
        for (float& d : model->fCachedDistance)
            d = kSettledDistance;
        model->bAnimate = 1;
        if (ESkinMesh* skin = model->SkinMesh()) skin->Update();
        model->bRefreshPending = 1;
        SetObjectOrientation(model, o);
    }
    p->oStart = o;
    p->oFacing = o;
    p->oBody = o;
    const float length = math::Vec3Length(o.forward);
    // A zero-length forward vector would divide by zero, so it falls back to +z.
    p->vFacing = length > 0 ? o.forward / length : math::Vec3{0.0f, 0.0f, 1.0f};
    if (Debug > 0) g_Console.Print2("Setting phase to ", start);
    SetPosition(p, position, o);
    SetFaza(p, start);
    // Runs after SetFaza, so the beam is taken for whatever item the character now holds.
    TakeLaserBeam(p);
    p->vTargetPosition = g_Player.m_vPosition;
    // A standing bot by a free stick marker takes cover there at once.
    const bool standing = p->pFaza && (StrCmpNoCase(p->pFaza->name, "estimate") == 0 ||
                                       StrCmpNoCase(p->pFaza->name, "bot_stoi") == 0);
    // Only a character in "estimate" or "bot_stoi" looks for a stick marker, and "estimate" is
    // moved to "bot_stoi" before attaching. Both paths return the character.
    if (ObjectRecord* marker = standing ? FindNearestStickMarker(p, p->vPosition) : nullptr) {
        if (StrCmpNoCase(p->pFaza->name, "estimate") == 0) SetFaza(p, "bot_stoi");
        g_Console.Print4("Przyklejam zrespawnowany ", p->szName, " do sticka ", marker->szName);
        AttachToStick(p, marker);
        return p;
    }
    if (Debug > 0) g_Console.Print2("Koniec respawnu postaci ", p->szName);
    return p;
}

// Until the character's laser sight aims it, the beam lies at the socket,
// of no length: nothing of it shows.
void PostacMgr::TakeLaserBeam(strpostac* p) {
    const ItemSlot* held = p->pHeldItem;
    const ItemDescription* d = held ? held->pDescription : nullptr;
    // Needs a held laser item with a named light socket and a weapon object. Otherwise dwLaserBeam
    // keeps its earlier value.
    if (!d || !d->bLaser || !d->szLightSocket[0] || !p->hWeapon) return;
    math::Vec3 socket;
    orientation o;
    if (!ReadObjectSocket(p->hWeapon, d->szLightSocket, &socket, &o)) return;
    p->dwLaserBeam = g_LaserMgr.AddBeam(socket, socket, kLaserColour, 0);
    // A beam id at or past MAX_BEAMS leaves the laser off.
    p->bLaserOn = p->dwLaserBeam < LaserMgr::MAX_BEAMS;
}

void PostacMgr::TeleportCharacter(const char* name, const math::Vec3& position) {
    if (Debug > 0) g_Console.Print2("TeleportCharacter ", name ? name : "");
    strpostac* p = nullptr;
    for (strpostac& c : m_Postacie)
        if (c.bUsed && !c.bDead && !c.bRemoved && name && StrCmpNoCase(c.szName, name) == 0) {
            p = &c;
            break;
        }
    if (!p) {
        g_Console.Print3("Nie znalazlem zywej postaci ", name ? name : "", " do teleportowania!");
        return;
    }
    if (Debug > 0) {
        g_Console.Print3("Postac ", name, " znaleziona, teleportuje!");
        g_Console.Printf("Pozycja: %f %f %f", double(position.x), double(position.y), double(position.z));
    }
    p->vPosition = position;
    p->vWalkTarget = position;
    // Dropping the path, place, route timers and path points stops the character from walking back
    // along its old route. SetPosition keeps the current body orientation.
    p->pPath = nullptr;
    p->pPlace = nullptr;
    SetPosition(p, position, p->oBody);
    p->fRouteTimers[0] = p->fRouteTimers[1] = 0;
    p->bWalkingPath = 0;
    p->dwNumPathPoints = 0;
    p->dwNextPathPoint = 0;
    p->iRunStyle = -1;
    // The place is looked up only after SetPosition, so it is found from the new position.
    g_PathMgr.FindNearestPlace(p);
}

// ---- The helpers the manager's files share ----------------------------------------------------

bool postac::Cinematic() {
    return WideScreen || actorhooks::Installed().Letterbox();
}

bool postac::ScriptedCamera() {
    return g_Engine.m_bScriptedCamera || g_ObeCamera.IsRunning();
}

// True only once the level frame passes kLateFrame, so from frame 151 on.
bool postac::Late() {
    return actorhooks::Installed().LevelFrame() > kLateFrame;
}

// Printed only at Debug above 3, and so are the per-character lines below.
void postac::Trace(const char* line) {
    if (Debug > 3) g_Console.Print(line);
}

void postac::Trace(const strpostac* p, const char* line) {
    if (Debug > 3) g_Console.Print2(p->szName, line);
}

// Scales os::Rand() by dividing it by 32768.
float postac::Random01() {
    return float(os::Rand()) / 32768.0f;
}

const ItemDescription* postac::HeldDescription(const strpostac* p) {
    return p->pHeldItem ? p->pHeldItem->pDescription : nullptr;
}

// Only the extra armour flag counts, not bZbrojny.
bool postac::Armoured(const strpostac* p) {
    return p->bZbrojnyExtra != 0;
}
