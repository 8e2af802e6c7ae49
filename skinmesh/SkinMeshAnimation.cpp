/*
 * Loads binary skeletal animations and samples them onto a shared list of named link fields.
 * LinkFieldList is a singly linked list searched case-insensitively by node name. Each loaded
 * track points at its field, found or added in g_LinkFieldList, and Sample writes translation,
 * rotation, scale and the local matrix into that field for a channel's time. LoadFromBytes
 * validates the whole buffer before allocating, then fills the tracks and adds their size to
 * g_SkinMeshMgr's counters, which FreeTracks takes back. ESkinMeshAnimationLoader walks a
 * directory tree for names ending in "bin", loading them into a caller's slot array or listing
 * their names; the arrays are held in members only during one call.
 */
#include "skinmesh/SkinMeshAnimation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMeshMgr.h"

LinkFieldList g_LinkFieldList;
ESkinMeshAnimationLoader g_SkinMeshCacheAnimation;

namespace {

void Blank() {
    g_Console.Print(" ");
}

} // namespace

// ---- Link fields ----------------------------------------------------------------

strLinkField* LinkFieldList::Find(const char* name) const {
    // Linear case-insensitive search from the head; a null name finds nothing.
    if (!name) return nullptr;
    for (strLinkField* f = m_pHead; f; f = f->pNext)
        if (StrCmpNoCase(f->szName, name) == 0) return f;
    return nullptr;
}

strLinkField* LinkFieldList::FindOrAdd(const char* name) {
    if (!name) return nullptr;
    if (strLinkField* f = Find(name)) return f;
    // New fields go to the head with all three channel flags set, so every channel drives them by
    // default.
    strLinkField* f = new (std::nothrow) strLinkField();
    if (!f) return nullptr;
    g_Debug.AddAllocation("strLinkField");
    CopyCut(f->szName, name);
    f->bUpperBody = f->bLowerBody = f->bFace = 1;
    f->pNext = m_pHead;
    m_pHead = f;
    return f;
}

// Identity pose: zero translation, identity quaternion, unit scale and identity matrix.
void LinkFieldList::ResetPoses() {
    for (strLinkField* f = m_pHead; f; f = f->pNext) {
        f->vTranslation = {0, 0, 0};
        f->qRotation = {0, 0, 0, 1};
        f->vScale = {1, 1, 1};
        f->mLocal = math::Matrix::Identity();
    }
}

uint32_t LinkFieldList::BeginSampling() {
    // Each call gives a new stamp, and Sample stores the list's Sampling() value in each field it
    // writes. On wrap to 0 every field's stamp is zeroed and counting restarts at 1, so 0 never
    // matches a current stamp.
    if (++m_dwSampling == 0) {
        // After four billion samplings: the records forget theirs.
        for (strLinkField* f = m_pHead; f; f = f->pNext)
            f->dwSampling = 0;
        m_dwSampling = 1;
    }
    return m_dwSampling;
}

// Tracks loaded earlier still hold pointers to these fields, so no track may be sampled after
// this.
void LinkFieldList::Clear() {
    while (m_pHead) {
        strLinkField* next = m_pHead->pNext;
        delete m_pHead;
        g_Debug.RemoveAllocation("strLinkField");
        m_pHead = next;
    }
}

// ---- Reading ----------------------------------------------------------------------

namespace {

// Header layout: magic (4), version (4), track count (4), key time scale (8), duration (8), 28
// bytes in all.
constexpr size_t kHeaderSize = 28;
// Record layout: 128-byte name; translation, rotation and scale at 128, 140 and 156; the three key
// counts at 168, 172 and 176; 180 bytes, followed by that record's key data.
constexpr size_t kRecordSize = 180;

uint32_t U32(const uint8_t* p) {
    // Little-endian, whatever the host order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float F32(const uint8_t* p) {
    const uint32_t u = U32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

double F64(const uint8_t* p) {
    // Low word first.
    const uint64_t u = uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// Walks the node records without allocating anything: every count fits the
// bytes left and every key time is finite. The size the file must have is the
// end of its last record; bytes after it are not read.
bool RecordsFit(const std::vector<uint8_t>& bytes, uint32_t n) {
    size_t at = kHeaderSize;
    const size_t size = bytes.size();
    // Needs size >= kHeaderSize, which LoadFromBytes checks first; otherwise size - at would wrap.
    // This rejects at once a count that could not fit even with no keys: 208 bytes after the
    // header hold one record at most.
    if ((size - at) / kRecordSize < n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (size - at < kRecordSize) return false;
        // Counts are widened to 64 bits so the products cannot overflow. A translation key takes 4
        // time bytes plus 12, a rotation key 4 plus 16, and a scale key 4 plus 12. With nT=2, nR=3
        // and nS=1 that is 32 + 60 + 16 = 108 bytes.
        const uint64_t nT = U32(&bytes[at + 168]), nR = U32(&bytes[at + 172]), nS = U32(&bytes[at + 176]);
        const uint64_t keys = 16 * nT + 20 * nR + 16 * nS;
        if (keys > size - at - kRecordSize) return false;
        const uint8_t* times = &bytes[at + kRecordSize];
        // All key times come first, nT + nR + nS floats right after the record. Rejecting NaN and
        // infinity here means FindKeys never meets them from a loaded file.
        for (uint64_t k = 0; k < nT + nR + nS; ++k)
            if (!std::isfinite(F32(times + 4 * k))) return false;
        at += kRecordSize + keys;
    }
    return true;
}

template <class T> T* NewArray(uint32_t n, const char* tag) {
    // Zero yields null and no tracker entry, matching the null test in DeleteArray. Plain new[]
    // throws std::bad_alloc when memory runs out.
    if (n == 0) return nullptr;
    T* p = new T[n];
    g_Debug.AddAllocation(tag);
    return p;
}

// Takes the pointer by reference and nulls it, so a second free does nothing.
template <class T> void DeleteArray(T*& p, const char* tag) {
    if (!p) return;
    delete[] p;
    g_Debug.RemoveAllocation(tag);
    p = nullptr;
}

math::Vec3 ReadVec3(const uint8_t* p) {
    return {F32(p), F32(p + 4), F32(p + 8)};
}

math::Quat ReadQuat(const uint8_t* p) {
    return {F32(p), F32(p + 4), F32(p + 8), F32(p + 12)};
}

void FreeTrackArrays(tNodeAnim& t) {
    DeleteArray(t.fTimeTranslation, "p_fTimeTranslation");
    DeleteArray(t.fTimeRotation, "p_fTimeRotation");
    DeleteArray(t.fTimeScale, "p_fTimeScale");
    DeleteArray(t.vTranslation, "vTranslation");
    DeleteArray(t.qRotation, "qRotation");
    DeleteArray(t.vScale, "vScale");
}

} // namespace

bool ESkinMeshAnimation::Load_Animation_From_Bin_File(const char* fileName, strSkinMeshAnimation* anim) {
    // The fields are reset before anything is read, so a failed load leaves no tracks.
    if (!anim) return false;
    anim->dTimeFactor = 1.0;
    anim->fAngleX = anim->fAngleY = anim->fAngleZ = 0;
    anim->dwNumTracks = 0;
    anim->pTracks = nullptr;
    if (!fileName) return false;
    std::vector<uint8_t> bytes;
    if (!os::ReadWholeFile(fileName, &bytes)) return false;
    return LoadFromBytes(bytes, fileName, anim);
}

bool ESkinMeshAnimation::LoadFromBytes(const std::vector<uint8_t>& bytes, const char* fileName,
                                       strSkinMeshAnimation* anim) {
    // The magic is exactly four bytes, whatever their case.
    if (bytes.size() < 4 ||
        !os::EqualNoCase(std::string_view(reinterpret_cast<const char*>(bytes.data()), 4), "BINA")) {
        g_Console.Printf(
            "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is not BIN animation!, "
            "AnimFile=%s",
            fileName);
        return false;
    }
    auto damaged = [&] {
        g_Console.Printf(
            "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is damaged!, AnimFile=%s",
            fileName);
        return false;
    };
    // Each header field is read only once its bytes are present: the version needs 8 bytes, the
    // count 12 and the rest 28.
    if (bytes.size() < 8) return damaged();
    // Only version 2 is read.
    if (U32(&bytes[4]) != 2) {
        g_Console.Printf(
            "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): Wrong version of file format!, "
            "AnimFile=%s",
            fileName);
        return false;
    }
    if (bytes.size() < 12) return damaged();
    const uint32_t n = U32(&bytes[8]);
    // Zero tracks is a successful but empty load with nothing counted. The loader treats a record
    // with no tracks as not loaded.
    if (n == 0) return true;
    if (bytes.size() < kHeaderSize) return damaged();
    const double keyTimeScale = F64(&bytes[12]), duration = F64(&bytes[20]);
    // Both header times and every record are validated before any allocation, so damage never
    // leaves a half-filled animation.
    if (!std::isfinite(keyTimeScale) || !std::isfinite(duration) || !RecordsFit(bytes, n)) return damaged();

    // Checked whole: from here on nothing can fail but the memory.
    anim->pTracks = NewArray<tNodeAnim>(n, "tNodeAnim");
    anim->dwNumTracks = n;
    anim->dwByteSize = static_cast<uint32_t>(sizeof(tNodeAnim) * n);
    anim->dKeyTimeScale = keyTimeScale;
    anim->dDuration = duration;
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < n; ++i) {
        tNodeAnim& t = anim->pTracks[i];
        const uint8_t* r = &bytes[at];
        // 127 name bytes are copied and a terminator forced, so a name filling all 128 bytes loses
        // its last byte.
        std::memcpy(t.szName, r, 127);
        t.szName[127] = 0;
        // Tracks with the same node name share one field across every animation. A null field is
        // only reported; Sample skips such a track.
        t.pLinkField = g_LinkFieldList.FindOrAdd(t.szName);
        if (!t.pLinkField)
            g_Console.Printf(
                "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File():  pLinkField is NULL, "
                "AnimFile=%s",
                fileName);
        t.vReservedTranslation = ReadVec3(r + 128);
        t.qReservedRotation = ReadQuat(r + 140);
        t.vReservedScale = ReadVec3(r + 156);
        t.nT = U32(r + 168);
        t.nR = U32(r + 172);
        t.nS = U32(r + 176);
        t.fTimeTranslation = NewArray<float>(t.nT, "p_fTimeTranslation");
        t.fTimeRotation = NewArray<float>(t.nR, "p_fTimeRotation");
        t.fTimeScale = NewArray<float>(t.nS, "p_fTimeScale");
        t.vTranslation = NewArray<math::Vec3>(t.nT, "vTranslation");
        t.qRotation = NewArray<math::Quat>(t.nR, "qRotation");
        t.vScale = NewArray<math::Vec3>(t.nS, "vScale");
        // 4 bytes per time plus 12, 16 and 12 per value; nT=2, nR=3 and nS=1 add 24 + 24 + 48 + 12
        // = 108.
        anim->dwByteSize += 4 * (t.nT + t.nR + t.nS) + 12 * t.nT + 16 * t.nR + 12 * t.nS;
        // p walks the key data in file order: the translation, rotation and scale times, then the
        // translation, rotation and scale values.
        const uint8_t* p = r + kRecordSize;
        for (uint32_t k = 0; k < t.nT; ++k, p += 4)
            t.fTimeTranslation[k] = F32(p);
        for (uint32_t k = 0; k < t.nR; ++k, p += 4)
            t.fTimeRotation[k] = F32(p);
        for (uint32_t k = 0; k < t.nS; ++k, p += 4)
            t.fTimeScale[k] = F32(p);
        for (uint32_t k = 0; k < t.nT; ++k, p += 12)
            t.vTranslation[k] = ReadVec3(p);
        for (uint32_t k = 0; k < t.nR; ++k, p += 16)
            t.qRotation[k] = ReadQuat(p);
        for (uint32_t k = 0; k < t.nS; ++k, p += 12)
            t.vScale[k] = ReadVec3(p);
        // The next record starts where this one's keys end, as RecordsFit computed.
        at = static_cast<size_t>(p - bytes.data());
    }
    g_SkinMeshMgr.m_dwAnimationBytes += anim->dwByteSize;
    g_SkinMeshMgr.m_dwNumAnimations += 1;
    return true;
}

void ESkinMeshAnimation::FreeTracks(strSkinMeshAnimation* anim) {
    // A null or empty animation is left alone, so the counters are not taken back for a zero-track
    // load that never added to them.
    if (!anim || anim->dwNumTracks == 0) return;
    for (uint32_t i = 0; i < anim->dwNumTracks; ++i)
        FreeTrackArrays(anim->pTracks[i]);
    DeleteArray(anim->pTracks, "tNodeAnim");
    anim->dwNumTracks = 0;
    anim->szName[0] = 0;
    g_SkinMeshMgr.m_dwAnimationBytes -= anim->dwByteSize;
    g_SkinMeshMgr.m_dwNumAnimations -= 1;
    anim->dwByteSize = 0;
}

// ---- Sampling -----------------------------------------------------------------

namespace {

// The key pair around T: g and g1 with k[g] <= T <= k[g1] (g = g1 at the
// ends). The search starts from a guess proportional to T within the key
// span, so evenly spaced keys are found in a step or two. False when no pair
// holds T (NaN).
[[gnu::always_inline]] inline bool FindKeys(const float* k, uint32_t count, float T, uint32_t* outG,
                                            uint32_t* outG1) {
    // Signed so that g can step to -1 and be caught by the bounds test.
    const int64_t n = count;
    if (n == 1 || T < k[0]) { // one key, or before the first key: the first key
        *outG = *outG1 = 0;
        return true;
    }
    const float span = k[n - 1] - k[0];
    // f is T's fraction of the key span. Keys 0 to 4 at T=2.5 give f=0.625, a guess of 2.5 and
    // g=2, and k[2]=2 <= 2.5 <= k[3]=3 is found at once.
    const float f = span != 0.0f ? (T - k[0]) / span : 0.0f;
    // Clamped into the key range before it becomes an index (NaN gives 0).
    float guess = f * static_cast<float>(n - 1);
    if (!(guess >= 0.0f)) guess = 0.0f;
    if (guess > static_cast<float>(n - 1)) guess = static_cast<float>(n - 1);
    int64_t g = static_cast<int64_t>(guess);
    if (g > n - 1) g = n - 1;
    // Walks up when the guessed key lies before T, otherwise down.
    int64_t step = k[g] < T ? 1 : -1;
    bool restarted = false;
    for (;;) {
        // The first step outside the array restarts a forward scan from 0, and a second means no
        // pair holds T. A T above the last key ends at g = n-1, where g1 equals g and the last key
        // is used.
        if (g < 0 || g >= n) {
            if (restarted) return false;
            restarted = true;
            g = 0;
            step = 1;
            continue;
        }
        const int64_t g1 = g + 1 < n ? g + 1 : n - 1;
        if ((k[g] <= T && k[g1] >= T) || g == g1) {
            *outG = static_cast<uint32_t>(g);
            *outG1 = static_cast<uint32_t>(g1);
            return true;
        }
        g += step;
    }
}

// The blend weight u / dt of the pair (0 for one key or equal times).
float PairWeight(const float* k, uint32_t g, uint32_t g1, float T) {
    // Keys at 2 and 3 with T=2.5 give a weight of 0.5.
    const float dt = k[g1] - k[g];
    if (g == g1 || dt == 0.0f) return 0.0f;
    return (T - k[g]) / dt;
}

// One key kind at T: the blend of its key pair, the key itself when the
// weight is 0 (one key, equal times, T on the key), the default without keys.
template <class Value, class Blend>
Value SampleKind(const float* k, const Value* keys, uint32_t n, float T, Value none, Blend blend) {
    uint32_t g, g1;
    if (n == 0 || !FindKeys(k, n, T, &g, &g1)) return none;
    const float w = PairWeight(k, g, g1, T);
    // A zero weight returns keys[g] with no blend, so a single key or a T past the end yields that
    // key exactly.
    return w == 0.0f ? keys[g] : blend(keys[g], keys[g1], w);
}

bool InChannel(const strLinkField* f, uint32_t channel) {
    // Channels 1, 2 and 3 drive only fields flagged upper body, lower body or face. Any other
    // channel value drives every field.
    switch (channel) {
    case 1:
        return f->bUpperBody != 0;
    case 2:
        return f->bLowerBody != 0;
    case 3:
        return f->bFace != 0;
    default:
        return true;
    }
}

} // namespace

void ESkinMeshAnimation::Sample(strSkinMeshAnimation* anim, AnimationChannel* channel) {
    if (!anim || !channel) return;
    const double D = anim->dDuration;
    const double t = channel->dTime;
    double local;
    if (channel->bLoop) {
        // The loop count is clamped before it becomes an integer.
        double n = D > 0.0 ? std::trunc(t / D) : 0.0;
        // NaN and negative counts become 0, and counts beyond the uint32 range are capped so the
        // cast is defined.
        if (!(n >= 0.0)) n = 0.0;
        if (n > 4294967295.0) n = 4294967295.0;
        local = t - n * D;
        if (local > D) local = D;
        // The old count is saved before the new one is stored, so the two differ on the sample
        // that passes a loop boundary.
        channel->dwPrevLoopCount = channel->dwLoopCount;
        channel->dwLoopCount = static_cast<uint32_t>(n);
    } else {
        // Without looping, time holds at D past the end, and bFinished is set only while t exceeds
        // D.
        local = t > D ? D : t;
        channel->bFinished = t > D;
    }
    channel->dLocalTime = local;
    // Keys are compared in key units: a local time of 1.5 with a scale of 30 gives T = 45.
    const float T = static_cast<float>(local * anim->dKeyTimeScale);

    for (uint32_t i = 0; i < anim->dwNumTracks; ++i) {
        const tNodeAnim& track = anim->pTracks[i];
        strLinkField* field = track.pLinkField;
        // Tracks without a field or outside the channel leave their field untouched.
        if (!field || !InChannel(field, channel->dwChannel)) continue;
        field->vTranslation = SampleKind(track.fTimeTranslation, track.vTranslation, track.nT, T,
                                         math::Vec3{0, 0, 0}, math::Vec3Lerp);
        field->qRotation = SampleKind(track.fTimeRotation, track.qRotation, track.nR, T,
                                      math::Quat{0, 0, 0, 1}, math::QuatSlerp);
        field->vScale =
            SampleKind(track.fTimeScale, track.vScale, track.nS, T, math::Vec3{1, 1, 1}, math::Vec3Lerp);
        // The local matrix is built only after all three kinds are sampled.
        field->mLocal = math::MatrixTransformation(field->vScale, field->qRotation, field->vTranslation);
        field->dwSampling = g_LinkFieldList.Sampling();
    }
}

// ---- Finding animation files ------------------------------------------------

bool ESkinMeshAnimationLoader::IsDefaultAnimationFile(const char* fileName) {
    return fileName && EndsWithNoCase(fileName, "_DEFAULT.bin");
}

void ESkinMeshAnimationLoader::StripAnimationExtension(char* name) {
    if (!name) return;
    const size_t n = std::strlen(name);
    // The "_DEFAULT.bin" test comes first, so "walk_DEFAULT.bin" becomes "walk" and not
    // "walk_DEFAULT"; 12 and 4 are the suffix lengths.
    if (EndsWithNoCase(name, "_DEFAULT.bin"))
        name[n - 12] = 0;
    else if (EndsWithNoCase(name, ".bin"))
        name[n - 4] = 0;
}

// Visits every entry of the sorted listing: an animation file (a name
// ending in "bin", any case) goes to visit(file name, full path); every
// directory is walked where it stands in the listing. The pattern is "*":
// the listing matches literally, and "*.*" would leave out every name
// without a dot (most directories).
template <class Visit> void ESkinMeshAnimationLoader::SearchDirectory(const char* directory, Visit& visit) {
    const std::string dir(directory);
    for (const os::DirEntry& e : os::ListDirectory(dir + "\\*")) {
        const std::string full = dir + "\\" + e.name;
        if (e.isDirectory) {
            SearchDirectory(full.c_str(), visit);
        } else if (e.name.size() >= 3 &&
                   os::EqualNoCase(std::string_view(e.name).substr(e.name.size() - 3), "bin")) {
            visit(e.name.c_str(), full.c_str());
        }
    }
}

int ESkinMeshAnimationLoader::LoadAnimation(const char* directory, const char* name, int* slotCount,
                                            strSkinMeshAnimation** slots, int limit) {
    // Returns the loaded slot or -1. A directory and name pair that failed before is refused
    // without searching.
    if (!slotCount || !slots) return -1;
    if (!directory || !name || FailedBefore(directory, name)) return -1;
    m_iLimit = limit;
    // The caller's count is read here and written back below, so a slot appended by FindFreeSlot
    // grows the caller's count.
    m_iNumSlots = *slotCount;
    m_pSlots = slots;
    const int slot = SearchAndLoadAnimation___START(directory, name);
    *slotCount = m_iNumSlots;
    // Cleared so the caller's array is not reached after the call.
    m_pSlots = nullptr;
    return slot;
}

bool ESkinMeshAnimationLoader::FailedBefore(const char* directory, const char* name) const {
    if (!directory || !name) return false;
    // The key is the directory, '|' and the name, compared case-insensitively.
    const std::string key = std::string(directory) + "|" + name;
    for (const std::string& failed : m_Failed)
        if (os::EqualNoCase(failed, key)) return true;
    return false;
}

int ESkinMeshAnimationLoader::FindFreeSlot() {
    // The first null slot is reused; otherwise the array grows by one, up to MAX_ANIMATIONS.
    for (int i = 0; i < m_iNumSlots; ++i)
        if (!m_pSlots[i]) return i;
    if (m_iNumSlots < MAX_ANIMATIONS) {
        m_pSlots[m_iNumSlots] = nullptr;
        return m_iNumSlots++;
    }
    Blank();
    g_Console.Print("FATAL INTERNAL ERROR in SkinMeshBase: MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!");
    Blank();
    return -1;
}

int ESkinMeshAnimationLoader::NewRecordInFreeSlot() {
    const int slot = FindFreeSlot();
    if (slot < 0) return -1;
    strSkinMeshAnimation* anim = new strSkinMeshAnimation();
    g_Debug.AddAllocation("strSkinMeshAnimation");
    anim->dTimeFactor = 1.0;
    m_pSlots[slot] = anim;
    return slot;
}

void ESkinMeshAnimationLoader::FreeSlot(int slot) {
    strSkinMeshAnimation* anim = m_pSlots[slot];
    // FreeTracks returns early for an empty record, so freeing a slot whose load failed only
    // deletes the record.
    ESkinMeshAnimation::FreeTracks(anim);
    delete anim;
    g_Debug.RemoveAllocation("strSkinMeshAnimation");
    m_pSlots[slot] = nullptr;
}

void ESkinMeshAnimationLoader::RememberFailed(const char* directory, const char* name) {
    // Kept for the loader's lifetime: later calls with the same pair return -1 at once.
    m_Failed.push_back(std::string(directory) + "|" + name);
    Blank();
    Blank();
    g_Console.Print("ERROR in SearchAndLoadAnimation___START(): Animation not found or corrupted!");
    g_Console.Print("Bad animation name:");
    g_Console.Print(name);
    g_Console.Print("Directory Path:");
    g_Console.Print(directory);
    Blank();
    Blank();
}

bool ESkinMeshAnimationLoader::HoldsLoaded(const char* name) const {
    // Only records holding tracks count, so a failed or pending record does not block a name.
    for (int i = 0; i < m_iNumSlots; ++i)
        if (m_pSlots[i] && m_pSlots[i]->dwNumTracks != 0 && StrCmpNoCase(m_pSlots[i]->szName, name) == 0)
            return true;
    return false;
}

int ESkinMeshAnimationLoader::SearchAndLoadAnimation___START(const char* directory, const char* name) {
    if (!directory || !name || !m_pSlots) return -1;
    // One record is made before the search and every file is offered to it; TryFile stops at the
    // first that loads.
    const int slot = NewRecordInFreeSlot();
    if (slot < 0) return -1;
    auto visit = [&](const char* fileName, const char* fullPath) { TryFile(slot, fileName, fullPath, name); };
    SearchDirectory(directory, visit);
    // No file of that name loaded, so the slot is freed and the pair remembered as failed.
    if (m_pSlots[slot]->dwNumTracks != 0) return slot;
    FreeSlot(slot);
    RememberFailed(directory, name);
    return -1;
}

std::vector<int> ESkinMeshAnimationLoader::LoadAllAnimations(const char* directory, int* slotCount,
                                                             strSkinMeshAnimation** slots, int limit) {
    std::vector<int> loaded;
    if (!directory || !slotCount || !slots) return loaded;
    m_iLimit = limit;
    m_iNumSlots = *slotCount;
    m_pSlots = slots;
    std::vector<std::string> unloadable;
    bool full = false;
    auto visit = [&](const char* fileName, const char* fullPath) {
        char name[sizeof strSkinMeshAnimation::szName];
        CopyCut(name, fileName);
        StripAnimationExtension(name);
        // Names already loaded, failed before, or met after the slots ran out are skipped. Once
        // set, full stays set for the rest of the walk.
        if (full || HoldsLoaded(name) || FailedBefore(directory, name)) return;
        const int slot = NewRecordInFreeSlot();
        if (slot < 0) {
            full = true;
            return;
        }
        // No wanted name, so any file is loaded into the fresh slot.
        TryFile(slot, fileName, fullPath, nullptr);
        if (m_pSlots[slot]->dwNumTracks != 0) {
            loaded.push_back(slot);
            return;
        }
        // A failed file's slot is freed at once, but its name waits for the end of the walk.
        FreeSlot(slot);
        unloadable.emplace_back(name);
    };
    SearchDirectory(directory, visit);
    // A later file of the same name may have loaded where an earlier did not.
    for (const std::string& name : unloadable)
        if (!HoldsLoaded(name.c_str()) && !FailedBefore(directory, name.c_str()))
            RememberFailed(directory, name.c_str());
    *slotCount = m_iNumSlots;
    m_pSlots = nullptr;
    return loaded;
}

void ESkinMeshAnimationLoader::TryFile(int slot, const char* fileName, const char* fullPath,
                                       const char* wantedName) {
    strSkinMeshAnimation* anim = m_pSlots[slot];
    if (!anim || anim->dwNumTracks != 0) return; // the first file that loads wins
    // Name and bDefault are set before the name test, so a loaded record keeps the name it was
    // loaded under. Records left empty are freed by the callers.
    CopyCut(anim->szName, fileName);
    StripAnimationExtension(anim->szName);
    anim->bDefault = IsDefaultAnimationFile(fileName) ? 1 : 0;
    // Stripped names compare case-insensitively: "Run_DEFAULT.bin" matches a wanted name of "run".
    if (wantedName && StrCmpNoCase(anim->szName, wantedName) != 0) return;
    // A failed load is only reported; the record keeps zero tracks, so a later file can still load
    // into it.
    if (!ESkinMeshAnimation::Load_Animation_From_Bin_File(fullPath, anim)) {
        Blank();
        g_Console.Printf("\nProblem with skinmesh's animation: %s", fileName);
        g_Console.Printf("szFullPath: %s", fullPath);
        Blank();
    }
}

void ESkinMeshAnimationLoader::ScanAnimationNames(const char* directory, int* nameCount, char** names,
                                                  int limit) {
    // Names are appended after the caller's count. The default name is that of the last
    // "_DEFAULT.bin" file visited, or empty when there is none. Duplicate names are only reported.
    m_szDefaultAnimationName[0] = 0;
    if (!directory || !nameCount || !names) return;
    m_iLimit = limit;
    m_iNumAnimationNames = *nameCount;
    m_szAnimationNames = names;
    Przejrzyj_Katalog(directory);
    *nameCount = m_iNumAnimationNames;
    // Every pair is compared, so each duplicate pair is reported once.
    for (int i = 0; i < m_iNumAnimationNames; ++i) {
        for (int j = i + 1; j < m_iNumAnimationNames; ++j) {
            if (!names[i] || !names[j] || StrCmpNoCase(names[i], names[j]) != 0) continue;
            Blank();
            g_Console.Print("ERROR: Two animations with the same name!!!");
            g_Console.Printf("Duplicated name: %s", names[i]);
            g_Console.Printf("szDirectoryName: %s", directory);
            Blank();
        }
    }
    m_szAnimationNames = nullptr;
}

void ESkinMeshAnimationLoader::Przejrzyj_Katalog(const char* directory) {
    if (!directory || !m_szAnimationNames) return;
    auto visit = [&](const char* fileName, const char*) {
        // Stops one short of MAX_ANIMATIONS; later files are only reported.
        if (m_iNumAnimationNames >= MAX_ANIMATIONS - 1) {
            Blank();
            Blank();
            g_Console.Print("FATAL INTERNAL ERROR in SkinMeshBase: MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!");
            Blank();
            Blank();
            return;
        }
        char*& slot = m_szAnimationNames[m_iNumAnimationNames];
        if (slot) {
            // A buffer already there is reused rather than lost.
            Blank();
            g_Console.Print("FATAL INTERNAL ERROR in SkinMeshBase::Przejrzyj_Katalog(): "
                            "m_szAnimationNames[m_iNumAnimationNames] is not NULL!");
            Blank();
        } else {
            slot = new (std::nothrow) char[NAME_SIZE];
            if (!slot) {
                Blank();
                g_Console.Print("FATAL INTERNAL ERROR in SkinMeshBase::Przejrzyj_Katalog(): not enough RAM?");
                Blank();
                return;
            }
            g_Debug.AddAllocation("m_szAnimationNames");
        }
        // snprintf writes at most 128 characters plus the terminator.
        std::snprintf(slot, 129, "%s", fileName);
        // Tested on the full file name before its suffix is stripped.
        const bool isDefault = IsDefaultAnimationFile(slot);
        StripAnimationExtension(slot);
        if (isDefault) CopyCut(m_szDefaultAnimationName, slot);
        ++m_iNumAnimationNames;
    };
    SearchDirectory(directory, visit);
}

void ESkinMeshAnimationLoader::FreeAnimationNames(int* nameCount, char** names) {
    if (!nameCount || !names) return;
    // Walks all MAX_ANIMATIONS entries, not just the count, so every non-null buffer is released
    // and uncounted.
    for (int i = 0; i < MAX_ANIMATIONS; ++i) {
        if (!names[i]) continue;
        delete[] names[i];
        g_Debug.RemoveAllocation("m_szAnimationNames");
        names[i] = nullptr;
    }
    *nameCount = 0;
}
