/*
 * LoadSkinMesh looks through the fixed slot array for a base of the same path, or creates one in a
 * free slot with the loading pointers set around Create, and ReleaseSkinMesh counts references
 * down. Animations come through g_SkinMeshCacheAnimation into slot arrays: a model's own go into
 * its base, and common ones into m_pCommonAnimations, whose pointers are then placed in each
 * base's first empty slot. After a load, the link fields of every skinned engine object are bound
 * again. ReleaseAll frees bases before the common animations.
 */
#include "skinmesh/SkinMeshMgr.h"

#include <cstdio>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "app/FileHelpers.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshText.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

ESkinMeshMgr g_SkinMeshMgr;

namespace {

constexpr const char* kCommonDir = ".\\models\\common";

void Blank() {
    g_Console.Print(" ");
}

// Frees the tracks, then the struct, then lowers the debug allocation count kept under the type's
// name.
void FreeAnimation(strSkinMeshAnimation* anim) {
    ESkinMeshAnimation::FreeTracks(anim);
    delete anim;
    g_Debug.RemoveAllocation("strSkinMeshAnimation");
}

// The first animation of the slots with this name (case ignored), or null.
strSkinMeshAnimation* FindAnimation(strSkinMeshAnimation* const* slots, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (slots[i] && StrCmpNoCase(slots[i]->szName, name) == 0) return slots[i];
    return nullptr;
}

void CommonCacheError(const char* what, const char* name) {
    Blank();
    g_Console.Print("INTERNAL ERROR in SkinMeshMgr::LoadAnimationToCommonCache()");
    g_Console.Print(what);
    g_Console.Print(name);
    Blank();
}

} // namespace

// Common animations and names are freed before the names are scanned again, and remembered
// failures are forgotten, so a common animation that failed before is tried again.
void ESkinMeshMgr::Init() {
    m_pLoadingBase = nullptr;
    m_pLoadingOwner = nullptr;
    m_dwAnimationBytes = 0;
    m_dwNumAnimations = 0;
    FreeCommonAnimations();
    g_SkinMeshCacheAnimation.ForgetFailed();
    g_SkinMeshCacheAnimation.ScanAnimationNames(kCommonDir, &m_iNumCommonNames, m_szCommonNames, MAX_COMMON);
}

void ESkinMeshMgr::FreeCommonAnimations() {
    for (strSkinMeshAnimation*& anim : m_pCommonAnimations) {
        if (anim) FreeAnimation(anim);
        anim = nullptr;
    }
    m_iNumCommonAnimations = 0;
    ESkinMeshAnimationLoader::FreeAnimationNames(&m_iNumCommonNames, m_szCommonNames);
}

bool ESkinMeshMgr::IsLoaded(const char* path) const {
    if (!path) return false;
    for (const ESkinMeshBase* base : m_pBases)
        if (base && StrCmpNoCase(base->m_szFullPath, path) == 0) return true;
    return false;
}

bool ESkinMeshMgr::LoadSkinMesh(const char* path, ESkinMesh* owner, bool lowPoly) {
    if (!path || !owner) return false;
    m_pLoadingBase = nullptr;
    m_pLoadingOwner = owner;
    // held aliases the owner's main or low-poly base pointer, so assignments below go straight to
    // the owner; on failure it is left as it was.
    ESkinMeshBase*& held = lowPoly ? owner->m_pSkinMeshBaseLowPoly : owner->m_pSkinMeshBase;

    int freeSlot = -1;
    bool result = false;
    bool matched = false;
    // The scan stops at the first matching path, and freeSlot is the last empty slot seen before
    // that. With no match and only slots 0 to 2 in use, the new base goes into slot 999.
    for (int i = 0; i < MAX_BASES; ++i) {
        ESkinMeshBase* base = m_pBases[i];
        if (!base) {
            freeSlot = i;
            continue;
        }
        if (StrCmpNoCase(base->m_szFullPath, path) != 0) continue;
        held = base;
        ++base->m_iReferenceCount;
        matched = result = true;
        break;
    }
    if (!matched && freeSlot < 0) {
        g_Console.Printf("ERROR: Loading Base Skin Mesh: <%s> Failed...", path);
        g_Console.Printf("All %d skinned-model slots are taken", MAX_BASES);
    } else if (!matched) {
        auto* base = new ESkinMeshBase();
        m_pBases[freeSlot] = base;
        m_pLoadingBase = base;
        if (base->Create(path)) {
            held = base;
            result = true;
        } else {
            g_Console.Printf("ERROR: Loading Base Skin Mesh: <%s> Failed...", path);
            // A failed base is destroyed, deleted and its slot emptied, so the path can be tried
            // again later.
            base->Destroy();
            delete base;
            m_pBases[freeSlot] = nullptr;
        }
    }
    m_pLoadingBase = nullptr;
    m_pLoadingOwner = nullptr;
    return result;
}

void ESkinMeshMgr::ReleaseSkinMesh(ESkinMeshBase* base) {
    if (!base) {
        g_Console.Print("ERROR in ESkinMeshMgr::LoadSkinMesh(): pSkinMeshBase==NULL");
        return;
    }
    for (ESkinMeshBase*& slot : m_pBases) {
        if (slot != base) continue;
        // A count of 0 is reported and left, above 1 it is lowered, and exactly 1 destroys the
        // base and empties its slot. A negative count matches no branch.
        if (base->m_iReferenceCount == 0) {
            g_Console.Print("ERROR in ESkinMeshMgr::LoadSkinMesh(): You try to delete SkinMeshBase with "
                            "m_iReferenceCount==0");
        } else if (base->m_iReferenceCount > 1) {
            --base->m_iReferenceCount;
        } else if (base->m_iReferenceCount == 1) {
            base->Destroy();
            delete base;
            slot = nullptr;
        }
        return;
    }
}

void ESkinMeshMgr::LoadAnimationForSkinMesh(ESkinMesh* owner, const char* name) {
    // Only the owner's main base is used, never the low-poly one.
    ESkinMeshBase* base = owner ? owner->m_pSkinMeshBase : nullptr;
    if (!base || !name) return;
    if (FindAnimation(base->m_pAnimations, base->m_iNumAnimations, name)) return;
    char dir[ESkinMeshBase::FULL_PATH_LEN + 16];
    // snprintf cuts the folder path short if it does not fit the buffer.
    std::snprintf(dir, sizeof dir, "%s\\animations", base->m_szFolder);
    const int slot = g_SkinMeshCacheAnimation.LoadAnimation(
        dir, name, &base->m_iNumAnimations, base->m_pAnimations, ESkinMeshBase::MAX_ANIMATIONS);
    // The description is applied only for a slot inside the base's count, but the owner and then
    // every skinned object are bound even when the load failed.
    if (slot >= 0 && slot < base->m_iNumAnimations) base->ApplyAnimationDesc(base->m_pAnimations[slot]);
    owner->BindLinkFields();
    BindLinkFieldsOfAllSkinMeshes();
}

void ESkinMeshMgr::LoadAllAnimations(ESkinMeshBase* base) {
    if (!base) return;
    char dir[ESkinMeshBase::FULL_PATH_LEN + 16];
    std::snprintf(dir, sizeof dir, "%s\\animations", base->m_szFolder);
    const std::vector<int> loaded = g_SkinMeshCacheAnimation.LoadAllAnimations(
        dir, &base->m_iNumAnimations, base->m_pAnimations, ESkinMeshBase::MAX_ANIMATIONS);
    for (const int slot : loaded)
        base->ApplyAnimationDesc(base->m_pAnimations[slot]);
    // Nothing is bound again when no animation was loaded.
    if (!loaded.empty()) BindLinkFieldsOfAllSkinMeshes();
}

void ESkinMeshMgr::LoadAnimationToCommonCache(const char* name) {
    if (!name || FindAnimation(m_pCommonAnimations, m_iNumCommonAnimations, name)) return;
    // Said once a world, when it first failed.
    if (g_SkinMeshCacheAnimation.FailedBefore(kCommonDir, name)) return;
    const int slot = g_SkinMeshCacheAnimation.LoadAnimation(kCommonDir, name, &m_iNumCommonAnimations,
                                                            m_pCommonAnimations, MAX_COMMON);
    if (slot < 0) {
        CommonCacheError("#1 SkinMeshCacheAnimation.LoadAnimation() failed...", name);
        return;
    }
    strSkinMeshAnimation* anim = m_pCommonAnimations[slot];
    if (!anim) {
        CommonCacheError("#2 SkinMeshCacheAnimation.LoadAnimation() failed...", name);
        return;
    }
    anim->bCommon = 1;
    ReadStandardParams(anim);
    for (ESkinMeshBase* base : m_pBases) {
        if (!base) continue;
        // Each base gets the same pointer in its first empty slot, and its count grows to cover
        // it. With slots 0 to 3 full and a count of 4, it goes to slot 4 and the count becomes 5;
        // a hole at slot 2 would take it with the count unchanged. Bases created later are not
        // given it here.
        int free = 0;
        while (free < ESkinMeshBase::MAX_ANIMATIONS && base->m_pAnimations[free])
            ++free;
        if (free == ESkinMeshBase::MAX_ANIMATIONS) {
            CommonCacheError("There's no space for more animations!", name);
            continue;
        }
        base->m_pAnimations[free] = anim;
        if (base->m_iNumAnimations < free + 1) base->m_iNumAnimations = free + 1;
    }
    BindLinkFieldsOfAllSkinMeshes();
}

void ESkinMeshMgr::ReadStandardParams(strSkinMeshAnimation* animation) {
    if (!animation) return;
    char path[sizeof animation->szName + 32];
    std::snprintf(path, sizeof path, "models\\common\\%s.txt", animation->szName);
    if (g_FileCache.LoadFile(path) < 0) return;
    skintext::ForEachLine(path, [&](const char* line) {
        skintext::Words words(line);
        const std::string_view keyword = words.Next();
        // The length test rejects any keyword that is not 15 characters before the
        // case-insensitive compare, and each matching line overwrites the values read before.
        if (keyword.size() != 15 || StrCmpNoCase(std::string(keyword).c_str(), "standard_params") != 0)
            return;
        animation->fAngleX = words.Float();
        animation->fAngleY = words.Float();
        animation->fAngleZ = words.Float();
        animation->dTimeFactor = words.Number();
        animation->mRotation =
            AnimationDescEntry::RotationOf(animation->fAngleX, animation->fAngleY, animation->fAngleZ);
    });
    // Freed after the walk; a file that did not load returned early without a free.
    g_FileCache.FreeFile(path);
}

void ESkinMeshMgr::ReleaseAll() {
    m_pLoadingBase = nullptr;
    m_pLoadingOwner = nullptr;
    // The bases first: their destruction reads the common flag of every
    // animation they hold, so the common animations must still be there.
    for (ESkinMeshBase*& base : m_pBases) {
        if (!base) continue;
        // The end of everything: a base still held is freed all the same.
        base->m_iReferenceCount = 1;
        base->Destroy();
        delete base;
        base = nullptr;
    }
    FreeCommonAnimations();
    g_LinkFieldList.Clear();
}

void ESkinMeshMgr::BindLinkFieldsOfAllSkinMeshes() {
    // Runs from FIRST_SKINMESH up to the engine's high-water mark, skipping unused records and
    // those without a skinned mesh.
    for (int slot = EEngine::FIRST_SKINMESH; slot < g_Engine.m_iSkinMeshHighWater; ++slot) {
        const ObjectRecord* h = g_Engine.Object(slot);
        if (h && h->bUsed)
            if (ESkinMesh* skin = h->SkinMesh()) skin->BindLinkFields();
    }
}
