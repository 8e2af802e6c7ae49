/*
 * Loads effect descriptions from the .afx text files into a table of page-allocated records, then
 * spawns live instances of them into fixed slots. Each slot has a hot FxInstance, stepped every
 * frame, and a cold FxInstanceCold for colour keys, sub-effect timers and orientation. Slot 0 is a
 * dummy that refused spawns return. Update steps every slot below the high-water mark: it moves,
 * ages, culls and kills instances, and fires After/Every sub-effects, which spawn further
 * instances through the same Spawn path. Spin orientations are only marked in the step and are
 * built when read, either by FinishSpin or four at a time. Init must run before any spawn: it
 * clears the slots, reloads the descriptions and seeds the free list.
 */
#include "render/FxMgr.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/GameFrame.h"
#include "app/Lanes.h"
#include "app/Options.h"
#include "app/Records.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/Memory.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "render/Renderer.h"
#include "render/TextureGeneration.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

// The single manager. Its constructor runs at static initialisation and allocates the description
// pages there.
FxMgr g_FxMgr;

namespace {

// The longest line read from an .afx or blood-drop file. Every line buffer has one more byte for
// the terminator.
constexpr int kLineLength = 256;
// Filename lines after the seventh in a file are dropped.
constexpr uint32_t kMaxStoredFilenames = 7;
// Every intervals of registered sub-effects are raised to this value. An Every timer fires at most
// once per step, so at 100 frames a second (dt 0.01) an interval of 0 would fire every frame;
// raised to 0.02, it fires every second frame.
constexpr float kMinEveryInterval = 0.02f;
// TakeSlot recycles only an instance whose life fraction is below this. The fraction is life left
// over total, which is at most 1 while the instance ages, so a bound above 1 lets even a
// just-spawned replaceable instance be taken.
constexpr float kReplaceableBelow = 1.1f;
// Grenade explosions at or beyond this distance from the camera take their sound from the far
// table.
constexpr float kGrenadeFarDistance = 2000.0f;
// A parent further than this from the camera fires its effects' sub-effects
// only while it is updated near the camera anyway (flags without 0x100).
constexpr int32_t kParentNearDistance = 512;
// A parent flag bit read by SubEffectsActive. A far parent that carries it stops its effects'
// sub-effects.
constexpr uint32_t kFlagFarUpdate = 0x100;
// Object flags for mesh effects. The description's render and blend flags are ORed into these.
// Shell casings use their own fixed values alone.
constexpr uint32_t kMeshFlags = 0x300081;
constexpr uint32_t kMeshFlags2 = 0x38010020;
constexpr uint32_t kShellFlags2 = 0x20100020;
// Written into dwFlags3 of every engine object that SetUpByType adds.
constexpr uint32_t kKindFx = 4;

// ExplodeAtSpawn picks from these tables with os::Rand() % 7 and % 3, so those counts must match
// the table lengths.
const char* const kNormalSounds[] = {
    "sounds\\weapons\\barrelexplode_01.wav",
    "sounds\\weapons\\barrelexplode_02.wav",
    "sounds\\weapons\\exp1.wav",
    "sounds\\weapons\\exp2.wav",
    "sounds\\weapons\\exp3.wav",
    "sounds\\weapons\\exp4.wav",
    "sounds\\weapons\\exp5.wav",
};
const char* const kGrenadeNearSounds[] = {
    "sounds\\weapons\\grenadeexplode_01.wav",
    "sounds\\weapons\\grenadeexplode_02.wav",
    "sounds\\weapons\\grenadeexplode_03.wav",
};
const char* const kGrenadeFarSounds[] = {
    "sounds\\weapons\\grenadeexplode_far_01.wav",
    "sounds\\weapons\\grenadeexplode_far_02.wav",
    "sounds\\weapons\\exp1.wav",
    "sounds\\weapons\\exp2.wav",
    "sounds\\weapons\\exp3.wav",
    "sounds\\weapons\\exp4.wav",
    "sounds\\weapons\\exp5.wav",
};

// An integer by the C library's conversion: text that is no number gives 0;
// a value out of range is held at the range's end.
int32_t Integer(const char* text) {
    // strtol gives LONG_MAX or LONG_MIN on overflow. Where long is 64 bits the clamp keeps the
    // result in int32_t; for example, "99999999999" gives INT32_MAX.
    const long v = std::strtol(text, nullptr, 10);
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// The key tables of the parser: plain numbers, switches and vectors by their
// offset in the record.
struct FloatKey {
    const char* key;
    // A pointer to member, so the parser writes the field with d->*field on whichever record it
    // fills.
    float FxDescription::*field;
};
// These tables are searched only for lines that match none of the named keywords in
// LoadFxDescription's chain. All three tables are tried for each such line.
const FloatKey kFloatKeys[] = {
    {"Life_Time", &FxDescription::fLifeTime},
    {"Life_Time_Rand", &FxDescription::fLifeTimeRand},
    {"Gravity", &FxDescription::fGravity},
    {"Grow", &FxDescription::fGrow},
    {"Disappear_Distance", &FxDescription::fDisappearDistance},
    {"Spinning_Speed", &FxDescription::fSpinSpeed},
    {"Spinning_Speed_Rand", &FxDescription::fSpinSpeedRand},
    {"Accelerate_After", &FxDescription::fAccelerateAfter},
    {"Accelerate_Coef", &FxDescription::fAccelerateCoef},
    {"Accelerate_For", &FxDescription::fAccelerateFor},
    {"Animated_Sprite_FPS", &FxDescription::fAnimatedFps},
};
struct BoolKey {
    const char* key;
    uint8_t FxDescription::*field;
};
const BoolKey kBoolKeys[] = {
    {"Spinning_Sprite", &FxDescription::bSpinning},
    {"Move", &FxDescription::bMove},
    {"Additive", &FxDescription::bAdditive},
    {"Multiply", &FxDescription::bMultiply},
    {"Light_Sprite", &FxDescription::bLightSprite},
    {"Use_Rotation", &FxDescription::bUseRotation},
    {"Flat_Rotation", &FxDescription::bFlatRotation},
    {"Apply_Physics_To_Mesh", &FxDescription::bApplyPhysicsToMesh},
    {"Animated_Sprite_Texture", &FxDescription::bAnimatedTexture},
};
struct VectorKey {
    const char* key;
    math::Vec3 FxDescription::*field;
};
const VectorKey kVectorKeys[] = {
    {"Scale", &FxDescription::vScale}, {"Scale_Rand", &FxDescription::vScaleRand},
    {"Pos", &FxDescription::vPos},     {"Pos_Rand", &FxDescription::vPosRand},
    {"Vel", &FxDescription::vVel},     {"Vel_Rand", &FxDescription::vVelRand},
};
struct TypeWord {
    const char* word;
    uint32_t type;
};
const TypeWord kTypeWords[] = {
    {"Sprite", FX_SPRITE},
    {"Mesh", FX_MESH},
    {"Spark", FX_SPARK},
    {"BloodDrop", FX_BLOOD_DROP},
};

// A key count held to 0..8.
uint32_t KeyCount(const char* text) {
    // "12" gives 8, "-3" gives 0, and text that is no number gives 0.
    return uint32_t(std::clamp(Integer(text), 0, FxDescription::MAX_KEYS));
}

// The line of an .afx file being read, for reading its numbers. A number
// is what the C library's atof takes (exponents, hexadecimal, "inf", "nan"),
// but one that is not finite, or too large for a float, is refused with a
// line naming the file, the line and the key: a never-ending life or an
// endless size would hold instance slots for the whole level. A refused
// line changes nothing, so the key keeps the value it had.
struct AfxLine {
    const char* path;
    uint32_t number;
    // Set by the caller before each Read, so a refusal message names the key of the current line.
    const char* key;

    bool Read(const char* text, float* out) const {
        // NaN fails the <= test and infinity exceeds FLT_MAX, so both are refused together with
        // finite values such as 1e40. A value of 3e38 is accepted.
        const double v = std::strtod(text, nullptr);
        if (std::fabs(v) <= double(FLT_MAX)) {
            *out = float(v);
            return true;
        }
        // Only the first word of the refused text is shown, cut to 63 characters.
        char word[64];
        CopyCut(word, sizeof word, text);
        CutAtBlank(word);
        g_Console.Printf("%s: line %u: %s %s is not a finite number, the line is ignored", path, number, key,
                         word);
        return false;
    }
    // Words first..first+n-1 of the line, all or none.
    bool ReadWords(const char* line, int first, int n, float* out) const {
        // Values are staged here, so one refused word leaves every output untouched. n may not
        // exceed 4; the callers pass 1 or 3.
        float v[4];
        for (int i = 0; i < n; ++i)
            if (!Read(GetWord(line, first + i), &v[i])) return false;
        std::copy_n(v, n, out);
        return true;
    }
};
// The key index of word 1 when it is 0 or more and below the count, else -1.
int KeyIndex(const char* line, uint32_t count) {
    // With count 2, a line "Color 3 ..." gives 3, which is not below 2, so it returns -1 and the
    // caller skips the line. Text that is no number gives index 0.
    const int32_t i = Integer(GetWord(line, 1));
    return i >= 0 && uint32_t(i) < count ? i : -1;
}

// An After or Every line: "time name spread"; false when a number is refused.
struct SubEffectLine {
    float time;
    char name[256];
    float spread;
};
bool ParseSubEffect(const AfxLine& at, const char* line, SubEffectLine* s) {
    *s = {};
    // For "After 0.5 smoke 0.2": rest is "0.5 smoke 0.2" and afterTime is "smoke 0.2". The name is
    // cut at the blank to "smoke", the time is read from rest (strtod stops at the blank, giving
    // 0.5), and the spread is read from "0.2".
    char rest[512];
    CopyCut(rest, sizeof rest, GetArgument(line));
    char afterTime[512];
    CopyCut(afterTime, sizeof afterTime, GetArgument(rest));
    CopyCut(s->name, sizeof s->name, afterTime);
    CutAtBlank(s->name);
    return at.Read(rest, &s->time) && at.Read(GetArgument(afterTime), &s->spread);
}

// The direction of v turned by o, its length kept: the look along v
// followed by o.
math::Vec3 Turn(const math::Vec3& v, const orientation& o) {
    const float length = math::Vec3Length(v);
    // A zero vector has no direction to turn, so it is returned as it is.
    if (length == 0.0f) return v;
    orientation q;
    q.InitDirection(v / length);
    q.Multiply(o.quaternion);
    return q.forward * length;
}

// (rand & 0xFFFF) / 65536 of the spread with a random sign: within half the
// spread, as the generator gives 15 bits. Each axis with a spread draws two
// numbers, x first; the draws of a vector are taken at once.
void AddSpread(math::Vec3* v, const math::Vec3& spread) {
    // count is at most 6 (two draws for each of three axes), which is the size of r.
    float* axes = v->data();
    const float* spreads = spread.data();
    bool drawn[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        drawn[i] = spreads[i] > 0.0f;
        count += drawn[i] ? 2 : 0;
    }
    int r[6];
    os::RandMany(r, count);
    const int* next = r;
    for (int i = 0; i < 3; ++i) {
        // An axis without spread adds zero all the same (a -0 becomes 0).
        float offset = 0.0f;
        if (drawn[i]) {
            // The sign flipped on the bits: a branch on a random bit is
            // mispredicted half the time, and a multiplier by -1 or 1 is
            // compiled into one.
            const float size = float(next[0] & 0xFFFF) / 65536.0f * spreads[i];
            offset = std::bit_cast<float>(std::bit_cast<uint32_t>(size) ^ uint32_t((next[1] & 1) ^ 1) << 31);
            next += 2;
        }
        axes[i] += offset;
    }
}

// Turns a colour component into an 8-bit channel by truncation. Negative values and NaN give 0,
// values of 255 or more give 255, and 127.9 gives 127.
uint32_t Channel(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : uint32_t(v);
}

// The rotation whose rows are the three unit axes: matrix and quaternion
// taken from them.
void SetAxes(const math::Vec3& right, const math::Vec3& up, const math::Vec3& forward, orientation* o) {
    o->forward = forward;
    o->right = right;
    o->up = up;
    // The fourth row and column keep whatever the default-built matrix holds; only the 3x3 part is
    // written.
    o->matrix = math::Matrix();
    const math::Vec3* rows[3] = {&o->right, &o->up, &o->forward};
    for (int i = 0; i < 3; ++i) {
        o->matrix.m[i][0] = rows[i]->x;
        o->matrix.m[i][1] = rows[i]->y;
        o->matrix.m[i][2] = rows[i]->z;
    }
    o->quaternion = math::QuatRotationMatrix(o->matrix);
}

// The look along the unit direction (world up above it) turned about that
// direction by the angle, in one step: the look's right and up axes turned
// within their plane, the matrix's rows taken from them and the quaternion
// from the matrix. The same rotation as InitDirection followed by Rotate
// about the forward axis, without its second quaternion and rebuild (the
// spinning sprites build it every frame).
void LookTurned(const math::Vec3& direction, float angle, orientation* o) {
    // At angle 0 the look's own axes are kept. At pi/2 the new right axis is the old up, and the
    // new up is the old right negated.
    math::Vec3 right, up;
    orientation::LookAxes(direction, &right, &up);
    const float c = std::cos(angle), s = std::sin(angle);
    SetAxes(right * c + up * s, up * c - right * s, direction, o);
}

} // namespace

// ---- Records ----------------------------------------------------------------------------

FxDescription::FxDescription() {
    // Zeroed first, then given a constructed orientation, because Reset copies Orientation across
    // its own Zero and needs a valid value to copy.
    Zero();
    Orientation = orientation();
    Reset();
}

void FxDescription::Reset() {
    // The orientation survives the wipe, so reloading a record's keys keeps its turn.
    const orientation kept = Orientation;
    Zero();
    Orientation = kept;
    vScale = {1.0f, 1.0f, 1.0f};
    for (int i = 0; i < MAX_KEYS; ++i) {
        vColors[i] = {1.0f, 1.0f, 1.0f};
        fAlphas[i] = 1.0f;
    }
    fLifeTime = 1.0f;
    // Spin speed is in degrees per second; Spawn converts it to radians.
    fSpinSpeed = 90.0f;
    fAnimatedFps = 25.0f;
    // Default render flags for a fresh record. SetUpByType ORs them into sprite and mesh flags.
    dwRenderFlags = 1;
    fKeySpare = 1.0f;
}

void FxDescription::Zero() {
    // The whole record is wiped, so every member must treat all-zero bytes as its empty state.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void FxInstance::Zero() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

FxInstanceCold::FxInstanceCold() {
    Zero();
    Orientation = orientation();
}

void FxInstanceCold::Zero() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

// The pages arrive zeroed, so every description slot starts out not in use.
FxMgr::FxMgr()
    : m_Descriptions(
          static_cast<FxDescription*>(os::AllocateZeroPages(MAX_FXCACHE * sizeof(FxDescription)))) {
    // Stops at once, because no later code checks m_Descriptions for null.
    if (!m_Descriptions) std::abort();
}

FxMgr::~FxMgr() {
    os::FreeZeroPages(m_Descriptions, MAX_FXCACHE * sizeof(FxDescription));
}

std::span<FxDescription> FxMgr::FilledDescriptions() {
    // Covers only the slots below the high-water mark; slots above it have not been written since
    // the last clear.
    return {m_Descriptions, m_dwDescriptionHighWater};
}

void FxMgr::ClearDescriptions() {
    for (FxDescription& d : FilledDescriptions())
        d.Zero();
    // The texture memos are indexed like the descriptions, so the same range is cleared to drop
    // ids memoised for the old records.
    std::memset(m_TextureMemo, 0, m_dwDescriptionHighWater * sizeof m_TextureMemo[0]);
    m_dwDescriptionHighWater = 0;
}

uint32_t FxMgr::SpriteTexture(const FxDescription& d, uint32_t file) {
    const char* name = d.szFilenames[file];
    // The memo row is found from the record's position in m_Descriptions. For a record outside
    // that array, at < first (or an index past the mark) sends the lookup straight to the
    // renderer, unmemoised.
    const auto at = reinterpret_cast<std::uintptr_t>(&d),
               first = reinterpret_cast<std::uintptr_t>(m_Descriptions);
    const std::uintptr_t index = (at - first) / sizeof(FxDescription);
    if (at < first || index >= m_dwDescriptionHighWater) return g_Renderer.GetTextureIdByName(name);
    return MemoTexture(&m_TextureMemo[index][file], name);
}

uint32_t FxMgr::MemoTexture(TextureMemo* memo, const char* name) {
    const uint32_t generation = TextureRecordsGeneration();
    // A memo is used only while its id is nonzero and its generation matches the texture records'.
    // A new generation invalidates every memo at once, and an id of 0 is looked up again on each
    // call.
    if (memo->dwId && memo->dwGeneration == generation) return memo->dwId;
    const uint32_t id = g_Renderer.GetTextureIdByName(name);
    *memo = {id, generation};
    return id;
}

// ---- Descriptions -------------------------------------------------------------------------

void FxMgr::LoadAll() {
    // Order matters. All files must be parsed before ResolveSubEffects, because a sub-effect may
    // name a description from a later file. Blood drops are read last.
    ClearDescriptions();
    for (const os::DirEntry& e : os::ListDirectory("afx\\*.afx")) {
        // Skips hidden or dot entries and any directory that matches the pattern.
        if (e.name.empty() || e.name[0] == '.' || e.isDirectory) continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s\\%s", "afx", e.name.c_str());
        LoadFxDescription(path);
    }
    ResolveSubEffects();
    LoadBloodDrops();
}

void FxMgr::LoadFxDescription(const char* path) {
    if (!path || !path[0]) return;
    os::File f = os::Open(path, "rt");
    if (!f) return;
    FxDescription* d = nullptr;
    // Takes the first record not in use. ClearDescriptions has just emptied the table, so files
    // fill it in listing order.
    for (int i = 0; i < MAX_FXCACHE && !d; ++i)
        if (!m_Descriptions[i].InUse()) d = Description(i);
    if (!d) {
        g_Console.Print("MAX_FXCACHE exceeded!");
        return;
    }

    d->dwRenderFlags = 1;
    const char* name = path;
    // The name is taken after the last backslash, with index 0 never tested. "afx\\smoke.afx"
    // gives "smoke.afx", and cutting its last four characters gives "smoke". A name of four
    // characters or fewer is kept whole.
    for (size_t i = std::strlen(path); i-- > 1;) {
        if (path[i] == '\\') {
            name = path + i + 1;
            break;
        }
    }
    CopyCut(d->szName, sizeof d->szName, name);
    if (const size_t n = std::strlen(d->szName); n > 4) d->szName[n - 4] = 0;

    char line[kLineLength + 1];
    // Counts lines from 1, for the refusal messages.
    AfxLine at{path, 0, ""};
    char key[kLineLength + 1];
    while (MoreLines(f.get(), path)) {
        ReadLine(f.get(), line, kLineLength);
        ++at.number;
        CopyCut(key, sizeof key, GetWord(line, 0));
        at.key = key;
        // An unknown type word leaves the type as it was. If several Type lines appear, the last
        // one that matches wins.
        if (IsKeyword(line, "Type")) {
            const char* word = GetArgument(line);
            for (const TypeWord& t : kTypeWords)
                if (StrCmpNoCase(word, t.word) == 0) d->dwType = t.type;
        } else if (IsKeyword(line, "Filename")) {
            if (d->dwFilenameCount < kMaxStoredFilenames)
                CopyCut(d->szFilenames[d->dwFilenameCount++], sizeof d->szFilenames[0], GetArgument(line));
        } else if (IsKeyword(line, "DistortionNormal")) {
            CopyCut(d->szDistortionNormal, sizeof d->szDistortionNormal, GetArgument(line));
        } else if (IsKeyword(line, "dwColor")) {
            // A colour count must come before its Color and Color_Time lines, because KeyIndex
            // checks each index against the count read so far. A Color line placed before dwColor
            // is dropped.
            d->dwColorCount = KeyCount(GetArgument(line));
        } else if (IsKeyword(line, "dwAlpha")) {
            d->dwAlphaCount = KeyCount(GetArgument(line));
        } else if (IsKeyword(line, "Color")) {
            if (const int i = KeyIndex(line, d->dwColorCount); i >= 0)
                at.ReadWords(line, 2, 3, d->vColors[i].data());
        } else if (IsKeyword(line, "Alpha")) {
            if (const int i = KeyIndex(line, d->dwAlphaCount); i >= 0)
                at.ReadWords(line, 2, 1, &d->fAlphas[i]);
        } else if (IsKeyword(line, "Color_Time")) {
            if (const int i = KeyIndex(line, d->dwColorCount); i >= 0)
                at.ReadWords(line, 2, 1, &d->fColorTimes[i]);
        } else if (IsKeyword(line, "Alpha_Time")) {
            if (const int i = KeyIndex(line, d->dwAlphaCount); i >= 0)
                at.ReadWords(line, 2, 1, &d->fAlphaTimes[i]);
        } else if (IsKeyword(line, "Hurt_Player")) {
            // A negative value is reported but kept.
            if (at.Read(GetArgument(line), &d->fHurtPlayer) && d->fHurtPlayer < 0.0f)
                g_Console.Print2("Ujemny hurt_player dla ", d->szName);
        } else if (IsKeyword(line, "Explosion_Power")) {
            if (at.Read(GetArgument(line), &d->fExplosionPower) && d->fExplosionPower < 0.0f)
                g_Console.Print2("Ujemny explosion_power dla ", d->szName);
        } else if (IsKeyword(line, "After")) {
            SubEffectLine s;
            // At most MAX_SUBEFFECTS After lines are stored. A line with a refused number is
            // dropped whole, and the count only advances on success, so later lines fill that
            // place.
            if (d->dwAfterCount < FxDescription::MAX_SUBEFFECTS && ParseSubEffect(at, line, &s)) {
                d->fAfterTimes[d->dwAfterCount] = s.time;
                CopyCut(d->szAfterNames[d->dwAfterCount], sizeof d->szAfterNames[0], s.name);
                d->fAfterRands[d->dwAfterCount++] = s.spread;
            }
        } else if (IsKeyword(line, "Every")) {
            SubEffectLine s;
            if (d->dwEveryCount < FxDescription::MAX_SUBEFFECTS && ParseSubEffect(at, line, &s)) {
                d->fEveryIntervals[d->dwEveryCount] = s.time;
                CopyCut(d->szEveryNames[d->dwEveryCount], sizeof d->szEveryNames[0], s.name);
                d->fEveryRands[d->dwEveryCount++] = s.spread;
            }
        } else {
            // A vector key without a value keeps the vector.
            for (const VectorKey& k : kVectorKeys)
                if (IsKeyword(line, k.key) && *GetArgument(line))
                    at.ReadWords(line, 1, 3, (d->*k.field).data());
            for (const FloatKey& k : kFloatKeys)
                if (IsKeyword(line, k.key)) at.Read(GetArgument(line), &(d->*k.field));
            for (const BoolKey& k : kBoolKeys)
                if (IsKeyword(line, k.key))
                    d->*k.field = StrCmpNoCase(GetArgument(line), "true") == 0 ? 1 : 0;
        }
    }
}

void FxMgr::ResolveSubEffects() {
    for (FxDescription& d : FilledDescriptions()) {
        for (int i = 0; i < FxDescription::MAX_SUBEFFECTS; ++i) {
            // Every sub-effect slot is resolved, including empty ones, which give null. An unknown
            // name also gives null, so that sub-effect never fires.
            d.pAfterDescriptions[i] = FindDescription(d.szAfterNames[i]);
            d.pEveryDescriptions[i] = FindDescription(d.szEveryNames[i]);
        }
    }
}

FxDescription* FxMgr::FindDescription(const char* name) {
    if (!name || !name[0]) return nullptr;
    // Matching ignores case, and the first matching record in table order wins.
    for (FxDescription& d : FilledDescriptions())
        if (d.InUse() && StrCmpNoCase(d.szName, name) == 0) return &d;
    return nullptr;
}

void FxMgr::WriteTextureConflictReport() {
    static constexpr const char* kReport = "!fx_bugs.txt";
    os::File f = os::Open(kReport, "wt");
    if (!f) return;
    bool any = false;
    char text[kLineLength * 2];
    auto usedAs = [&](const FxDescription& d) {
        std::snprintf(text, sizeof text, d.bAdditive ? "Jako additive w %s" : "Jako normal w %s", d.szName);
        WriteLine(f.get(), text, kLineLength);
    };
    const int filled = int(m_dwDescriptionHighWater);
    // For each sprite A, every later sprite B with the same first texture but a different additive
    // flag is listed under a header written once for A. A texture shared by three or more records
    // can appear under several headers.
    for (int a = 0; a < filled; ++a) {
        const FxDescription& A = m_Descriptions[a];
        if (!A.InUse() || A.dwType != FX_SPRITE) continue;
        bool headed = false;
        for (int b = a + 1; b < filled; ++b) {
            const FxDescription& B = m_Descriptions[b];
            if (!B.InUse() || B.dwType != FX_SPRITE || B.bAdditive == A.bAdditive) continue;
            if (StrCmpNoCase(A.szFilenames[0], B.szFilenames[0]) != 0) continue;
            if (!headed) {
                std::snprintf(text, sizeof text, "*** tekstura %s uzyta jako Additive i Normal!",
                              A.szFilenames[0]);
                WriteLine(f.get(), text, kLineLength);
                usedAs(A);
                headed = true;
            }
            usedAs(B);
            any = true;
        }
    }
    f.Close();
    // The report file is deleted when it holds no conflicts.
    if (!any) os::DeleteFile(kReport);
}

void FxMgr::LoadBloodDrops() {
    // The memos belong to the old name lists, so they are dropped before the names are read again.
    std::fill(std::begin(m_BloodDropMemo), std::end(m_BloodDropMemo), TextureMemo{});
    m_dwBloodDropCount = 0;
    m_dwBloodDropOFCount = 0;
    // Blank lines and lines starting with "//" are skipped. Reading stops after BLOOD_DROPS names,
    // even with lines left in the file.
    auto read = [](const char* file, char(*names)[BLOOD_DROP_NAME], uint32_t* count) {
        os::File f = os::Open(file, "rt");
        if (!f) return false;
        char line[kLineLength + 1];
        while (*count < BLOOD_DROPS && MoreLines(f.get(), file)) {
            ReadLine(f.get(), line, kLineLength);
            TrimRight(line);
            if (!line[0] || IsKeyword(line, "//")) continue;
            CopyCut(names[(*count)++], BLOOD_DROP_NAME, line);
        }
        return true;
    };
    if (!read("scripts\\BloodDrops.txt", m_szBloodDrops, &m_dwBloodDropCount)) return;
    // The second list is read only when the first file opened.
    read("scripts\\BloodDropsOF.txt", m_szBloodDropsOF, &m_dwBloodDropOFCount);
}

void FxMgr::PreloadBloodDropTextures() {
    // Looked up only so the textures are loaded before the first spawn; the ids are discarded and
    // no memo is filled.
    for (uint32_t i = 0; i < m_dwBloodDropCount; ++i)
        g_Renderer.GetTextureIdByName(m_szBloodDrops[i]);
    for (uint32_t i = 0; i < m_dwBloodDropOFCount; ++i)
        g_Renderer.GetTextureIdByName(m_szBloodDropsOF[i]);
}

void FxMgr::PreloadEffectResources() {
    for (uint32_t i = 0; i < m_dwDescriptionHighWater; ++i) {
        const FxDescription& d = m_Descriptions[i];
        if (!d.InUse()) continue;
        if ((d.dwType == FX_MESH || d.dwType == FX_SHELL_CASING) && d.szFilenames[0][0]) {
            g_MeshMgr.GetMesh(d.szFilenames[0]);
            continue;
        }
        if (d.dwType != FX_SPRITE) continue;
        // A spawn picks among the first filenameCount names, or takes the first.
        const uint32_t n = std::clamp<uint32_t>(d.dwFilenameCount, 1, FxDescription::MAX_FILENAMES);
        for (uint32_t f = 0; f < n; ++f)
            if (d.szFilenames[f][0]) g_Renderer.GetTextureIdByName(d.szFilenames[f]);
        if (d.szDistortionNormal[0]) g_Renderer.GetTextureIdByName(d.szDistortionNormal);
    }
}

// ---- Spawning ----------------------------------------------------------------------------

uint32_t FxMgr::TakeSlot() {
    // Each free-list entry is used once and cleared. An entry may have been taken by the scan
    // since the last refill, which is why it is checked for bInUse.
    for (uint32_t& entry : m_dwFreeList) {
        if (!entry) continue;
        const uint32_t slot = entry;
        entry = 0;
        if (m_Instances[slot].bInUse) continue;
        ++m_dwStatFromFreeList;
        return slot;
    }
    // Every slot below the hint is in use, so the scan finds the first free
    // slot of 1..2047 without walking the taken ones again.
    for (uint32_t slot = m_dwScanFrom; slot < MAX_INSTANCES; ++slot) {
        if (m_Instances[slot].bInUse) continue;
        m_dwScanFrom = slot + 1;
        return slot;
    }
    // Every slot is taken. The hint is parked at the end, so later scans find nothing until a kill
    // lowers it.
    m_dwScanFrom = MAX_INSTANCES;
    // Recycling takes the replaceable instance with the smallest life fraction. Slot 0 is never a
    // candidate, so oldest = 0 means none qualified and the spawn is refused.
    uint32_t oldest = 0;
    float least = kReplaceableBelow;
    for (uint32_t slot = 1; slot < MAX_INSTANCES; ++slot) {
        const FxInstance& fx = m_Instances[slot];
        if (fx.bReplaceable && fx.fLifeFraction < least) {
            least = fx.fLifeFraction;
            oldest = slot;
        }
    }
    if (!oldest) return 0;
    KillFx(oldest);
    ++m_dwStatRecycled;
    return oldest;
}

FxInstance* FxMgr::SpawnFx(FxDescription* d, ObjectRecord* parent, const char* socket, uint8_t followSocket) {
    if (!d) return nullptr;
    // Uses the description's own position and orientation. SpawnFxAt, by contrast, adds an offset
    // and may replace the turn.
    return Spawn(*d, d->vPos, d->Orientation, parent, socket, followSocket);
}

FxInstance* FxMgr::Spawn(const FxDescription& description, const math::Vec3& position,
                         const orientation& turn, ObjectRecord* parent, const char* socket,
                         uint8_t followSocket) {
    const FxDescription* const d = &description;
    // Refused spawns return slot 0 rather than null, so callers can write into the result without
    // a check. Streaks ignore AddFX; physics meshes and sprites without a texture name are
    // refused.
    FxInstance* const dummy = &m_Instances[0];
    if (!AddFX && d->dwType != FX_STREAK) return dummy;
    if (!DrawFX) return dummy;
    if (d->dwType == FX_MESH && d->bApplyPhysicsToMesh) return dummy;
    if (d->dwType == FX_SPRITE && !d->szFilenames[0][0]) return dummy;
    // The limited count is taken before a slot is sought and given back if no slot is found, so it
    // matches the number of live limited instances.
    if (d->bLimited) {
        if (m_dwLimitedCount >= MAX_LIMITED) return dummy;
        ++m_dwLimitedCount;
    }
    const uint32_t slot = TakeSlot();
    if (!slot) {
        if (d->bLimited) --m_dwLimitedCount;
        return dummy;
    }

    // A free slot's record is all zero already (KillFx and Init leave it
    // so); the rest of it, read by nothing while the slot is free, is
    // cleared here.
    FxInstance& fx = m_Instances[slot];
    FxInstanceCold& cold = m_Cold[slot];
    // The cold record is cleared here and not in KillFx.
    cold.Zero();
    fx.dwIndex = slot;
    ++m_dwStatSpawned;

    std::memcpy(cold.szName, d->szName, sizeof cold.szName);
    fx.hParent = parent;
    CopyCut(cold.szSocket, sizeof cold.szSocket, socket);
    fx.bFollowSocket = followSocket;
    fx.bInUse = 1;
    if (slot >= m_dwHighWater) m_dwHighWater = slot + 1;
    // The written mark only grows until Init, which clears the slots below it and no others.
    m_dwWrittenHighWater = std::max(m_dwWrittenHighWater, m_dwHighWater);
    fx.bVisibleEnabled = 1;
    fx.dwType = d->dwType;
    cold.bAdditive = d->bAdditive;
    cold.bMultiply = d->dwType == FX_BLOOD_DROP ? 1 : d->bMultiply; // blood darkens what it covers
    fx.bMove = d->bMove;
    fx.bUseRotation = d->bUseRotation;
    fx.bLightSprite = d->bLightSprite;
    fx.bLimited = d->bLimited;
    fx.bFlatRotation = d->bFlatRotation;
    fx.bApplyPhysicsToMesh = d->bApplyPhysicsToMesh;
    fx.bAnimatedTexture = d->bAnimatedTexture;
    fx.bBlueSpark = d->bBlueSpark;
    fx.bWarmStreak = d->bWarmStreak;
    fx.fGravity = d->fGravity;
    fx.fGrow = d->fGrow;
    fx.fDisappearDistance = d->fDisappearDistance;
    fx.fHurtPlayer = d->fHurtPlayer;
    cold.fExplosionPower = d->fExplosionPower;
    fx.fAccelerateAfter = d->fAccelerateAfter;
    fx.fAccelerateCoef = d->fAccelerateCoef;
    fx.fAccelerateFor = d->fAccelerateFor;
    cold.hOwner = d->hOwner;
    std::memcpy(cold.vColors, d->vColors, sizeof cold.vColors);
    std::memcpy(cold.fAlphas, d->fAlphas, sizeof cold.fAlphas);
    std::memcpy(cold.fColorTimes, d->fColorTimes, sizeof cold.fColorTimes);
    std::memcpy(cold.fAlphaTimes, d->fAlphaTimes, sizeof cold.fAlphaTimes);
    cold.dwColorCount = d->dwColorCount;
    cold.dwAlphaCount = d->dwAlphaCount;
    cold.fKeySpare = d->fKeySpare;
    cold.Orientation = turn;
    fx.vAimPoint = d->vAimPoint;
    fx.bAimAtPoint = d->bAimAtPoint;
    cold.bLightOn = 1;
    cold.iBlinkStep = -1;

    // An instance with a negative total life never ages in Update. It lives until it is culled or
    // killed.
    fx.fLifeTotal = fx.fLifeLeft = d->fLifeTime + RandomFloat(d->fLifeTimeRand);
    if (d->bSpinning) {
        fx.bSpinning = 1;
        // Converts degrees per second to radians per second; for example, 90 becomes about 1.571.
        fx.fSpinSpeed = (d->fSpinSpeed + RandomFloat(d->fSpinSpeedRand)) * math::kPi / 180.0f;
        fx.fSpinAngle = 0.0f;
    }
    if (d->bAnimatedTexture) {
        // At 25 frames a second the frame time is 0.04, which makes a cycle of 32 frames last 1.28
        // seconds.
        fx.fFrameTime = d->fAnimatedFps <= 0.0001f ? 30.0f : 1.0f / d->fAnimatedFps;
        fx.fCycleTime = fx.fFrameTime * 32.0f;
    }

    fx.vPosition = position;
    AddSpread(&fx.vPosition, d->vPosRand);
    fx.vScale = d->vScale;
    AddSpread(&fx.vScale, d->vScaleRand);
    fx.vVelocity = d->vVel;
    AddSpread(&fx.vVelocity, d->vVelRand);
    cold.vStartPosition = fx.vPosition;
    // The history starts at the spawn point, so the first direction computed in a step is taken
    // from there.
    for (math::Vec3& h : fx.vHistory)
        h = fx.vPosition;
    fx.vSize = fx.vScale;

    // The rotation turns only the velocity; shell casings are excluded.
    if (fx.bUseRotation && fx.dwType != FX_SHELL_CASING) fx.vVelocity = Turn(fx.vVelocity, cold.Orientation);
    if (fx.bAimAtPoint)
        orientation::LookAxes(math::Vec3Normalize(fx.vAimPoint - fx.vPosition), &fx.vQuadRight, &fx.vQuadUp);
    // Runs after the spread, so for a fixed effect on a socket the spread position becomes the
    // offset that PlaceOnParent turns by the socket.
    if (parent) PlaceOnParent(&fx, parent, cold.szSocket[0] ? cold.szSocket : nullptr);

    for (int i = 0; i < FxDescription::MAX_SUBEFFECTS; ++i) {
        // Only slots that name a sub-effect are filled. bSubEffects is set only when a name
        // resolved to a description.
        if (!d->szAfterNames[i][0] && !d->szEveryNames[i][0]) continue;
        cold.fAfterDelay[i] = d->fAfterTimes[i] + RandomFloat(d->fAfterRands[i]);
        cold.pAfterDescription[i] = d->pAfterDescriptions[i];
        cold.pEveryDescription[i] = d->pEveryDescriptions[i];
        fx.bSubEffects |= cold.pAfterDescription[i] || cold.pEveryDescription[i];
        cold.fEveryInterval[i] = d->fEveryIntervals[i];
        cold.fEveryRand[i] = d->fEveryRands[i];
        if (cold.pEveryDescription[i] && cold.fEveryInterval[i] < kMinEveryInterval)
            cold.fEveryInterval[i] = kMinEveryInterval;
        // The Every timer starts at minus a random amount, so the first firing is delayed by up to
        // the spread beyond the interval.
        cold.fEveryTimer[i] = -RandomFloat(cold.fEveryRand[i]);
    }
    cold.dwAfterCount = d->dwAfterCount;
    cold.dwEveryCount = d->dwEveryCount;

    // Effects spawned before the level's frame count passes FIRST_EXPLOSION_FRAME carry their
    // power without exploding.
    if (cold.fExplosionPower > 0.001f && gameframe::Installed().LevelFrame() > FIRST_EXPLOSION_FRAME)
        ExplodeAtSpawn(fx);

    // Uses the first colour key with full alpha. For example, the key (200, 100, 0) gives
    // 0xFFC86400.
    fx.dwColor = 0xFF000000u | Channel(d->vColors[0].x) << 16 | Channel(d->vColors[0].y) << 8 |
                 Channel(d->vColors[0].z);
    fx.vRenderPosition = fx.vPosition;
    SetUpByType(&fx, *d);
    PackColorKeys(&cold);
    return &fx;
}

void FxMgr::PlaceOnParent(FxInstance* fx, ObjectRecord* parent, const char* socket) {
    // A fixed effect on a socket is placed at the socket point, plus its offset turned by the
    // socket's orientation, and takes that orientation. Without a socket its position stays as
    // given.
    if (!fx->bMove) {
        if (!socket) return;
        math::Vec3 at;
        orientation o;
        if (!ReadObjectSocket(parent, socket, &at, &o)) {
            g_Console.Print2("FX nie czyta socketa ", socket);
            return;
        }
        const math::Vec3 offset = fx->vPosition;
        if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) at += Turn(offset, o);
        fx->vPosition = fx->vRenderPosition = at;
        Cold(*fx).Orientation = o;
        return;
    }
    // A moving effect has its velocity turned by the parent's orientation. It starts at the socket
    // point with no offset when the socket reads.
    fx->vVelocity = Turn(fx->vVelocity, parent->Orientation);
    if (!socket) return;
    math::Vec3 at;
    orientation o;
    if (ReadObjectSocket(parent, socket, &at, &o))
        fx->vPosition = at;
    else
        g_Console.Print2("FX nie czyta socketa ", socket);
}

void FxMgr::SetUpByType(FxInstance* fx, const FxDescription& d) {
    switch (fx->dwType) {
    case FX_SPRITE: {
        const uint32_t n = std::min<uint32_t>(d.dwFilenameCount, FxDescription::MAX_FILENAMES);
        // The texture is picked at random among the first n names; with fewer than two names it is
        // the first.
        fx->dwTextureId = SpriteTexture(d, n >= 2 ? uint32_t(os::Rand()) % n : 0);
        // Bit 0x800 marks a light sprite and bit 2 a rotating one. In the blend flags below, bit 0
        // is additive and bit 1 multiply.
        fx->dwRenderFlags = (fx->bLightSprite ? 0x800u : 0u) | d.dwRenderFlags |
                            (fx->bUseRotation || fx->bSpinning ? 2u : 0u);
        fx->dwBlendFlags =
            uint32_t(Cold(*fx).bAdditive) | uint32_t(Cold(*fx).bMultiply) << 1 | d.dwBlendFlags;
        fx->pDistortion = GetDistortionRecord(d.szDistortionNormal);
        break;
    }
    case FX_BLOOD_DROP: {
        // With no blood-drop list loaded, the instance keeps texture 0 and empty flags.
        if (!m_dwBloodDropCount) break;
        Cold(*fx).vColors[0] = {1.0f, 1.0f, 1.0f};
        const uint32_t drop = uint32_t(os::Rand()) % m_dwBloodDropCount;
        fx->dwTextureId = MemoTexture(&m_BloodDropMemo[drop], m_szBloodDrops[drop]);
        fx->dwRenderFlags = (fx->bLightSprite ? 0x800u : 0u) | d.dwRenderFlags |
                            (fx->bUseRotation || fx->bSpinning ? 2u : 0u);
        fx->dwBlendFlags = d.dwBlendFlags | 2u;
        break;
    }
    case FX_MESH:
    case FX_SHELL_CASING: {
        const bool shell = fx->dwType == FX_SHELL_CASING;
        if (!d.szFilenames[0][0])
            g_Console.Print2(d.szName,
                             shell ? " tworzy bullet shell bez nazwy!" : " tworzy mesha bez nazwy!");
        // Allocated once and reused by every call. Reset clears the previous call's values before
        // they are filled again.
        static AddObjectParams* params = new AddObjectParams;
        params->Reset();
        params->dwType = OT_MESH;
        params->dwFlags3 = kKindFx;
        CopyCut(params->szFileName, sizeof params->szFileName, d.szFilenames[0]);
        params->dwFlags = shell ? kMeshFlags : kMeshFlags | d.dwRenderFlags;
        params->dwFlags2 = shell ? kShellFlags2 : kMeshFlags2 | d.dwBlendFlags;
        params->vPosition = fx->vPosition;
        if (shell || fx->bUseRotation) params->Orientation = Cold(*fx).Orientation;
        fx->hObject = g_Engine.AddObject(*params);
        // When AddObject fails, the instance stays without an object and is stepped as a plain
        // effect.
        if (!fx->hObject) break;
        SetObjectScale(fx->hObject, fx->vScale);
        fx->hObject->bVisible = 1;
        if (shell) fx->hObject->bMarker = 1;
        break;
    }
    default:
        break;
    }
}

void FxMgr::ExplodeAtSpawn(const FxInstance& fx) {
    g_Engine.ApplyExplosion(fx.vPosition, Cold(fx).fExplosionPower);
    // The sound is skipped while the named world variable is set. The explosion and the flash
    // happen regardless.
    if (!worldhooks::Installed().IsVariableSet("cicha_eksplozja")) {
        const char* sound;
        if (!m_bGrenadeSound)
            sound = kNormalSounds[os::Rand() % 7];
        else if (math::Vec3Distance(fx.vPosition, g_Camera.GetPosition()) >= kGrenadeFarDistance)
            sound = kGrenadeFarSounds[os::Rand() % 7];
        else
            sound = kGrenadeNearSounds[os::Rand() % 3];
        g_SoundMgr.PlaySound3DOnce(sound, fx.vPosition.data(), EXPLOSION_SOUND_RANGE);
    }
    g_Renderer.AddFlash(fx.vPosition.data());
}

FxInstance* FxMgr::SpawnFxAt(const FxDescription* d, const math::Vec3* position, const orientation* o) {
    if (!d) return nullptr;
    // The given position is an offset added to the description's own position, and a given
    // orientation replaces the description's.
    return Spawn(*d, position ? d->vPos + *position : d->vPos, o ? *o : d->Orientation, nullptr, nullptr, 0);
}

FxInstance* FxMgr::SpawnFxByName(const char* name, const math::Vec3* position, const orientation* o) {
    const FxDescription* d = FindDescription(name);
    return d ? SpawnFxAt(d, position, o) : nullptr;
}

FxInstance* FxMgr::SpawnFxOnSocket(const char* name, ObjectRecord* parent, const char* socket,
                                   uint8_t followSocket) {
    FxDescription* d = FindDescription(name);
    return d ? SpawnFx(d, parent, socket, followSocket) : nullptr;
}

void FxMgr::KillFx(uint32_t index) {
    // Out-of-range and free slots are ignored, so a second kill of the same slot does nothing.
    if (index >= MAX_INSTANCES || !m_Instances[index].bInUse) return;
    FxInstance& fx = m_Instances[index];
    if (fx.hObject) g_Engine.DeleteObject(fx.hObject);
    if (fx.bLimited && m_dwLimitedCount) --m_dwLimitedCount;
    // The cold record is cleared by the next spawn into the slot, which
    // writes most of it anyway: its lines are fetched once a life, not twice.
    fx.Zero();
    // The hint is lowered so the next scan finds this slot. Slot 0 never lowers it.
    if (index && index < m_dwScanFrom) m_dwScanFrom = index;
    // The mark drops past free slots at the top. With slots 1 to 5 in use and the mark at 6,
    // killing 5 lowers the mark to 5; killing 3 leaves it at 6.
    while (m_dwHighWater > 1 && !m_Instances[m_dwHighWater - 1].bInUse)
        --m_dwHighWater;
}

void FxMgr::KillAll() {
    // Every slot in use lies below the mark, which a kill only lowers.
    for (uint32_t i = 0; i < m_dwHighWater; ++i)
        KillFx(i);
}

// ---- The frame ---------------------------------------------------------------------------

void FxMgr::Update() {
    if (!DrawFX || gameframe::Installed().MenuOpen()) return;
    // With UpdateModels off the frame time is zero, so instances still step but neither age nor
    // move.
    m_fFrameTime = UpdateModels ? g_Engine.m_fFrameTime : 0.0f;
    m_bSparksThisFrame = 0;
    m_dwLiveCount = 0;
    m_dwStatReplaceable = 0;
    // An instance spawned by a step lies above it and is stepped in this
    // frame too: the mark is read again each turn.
    for (uint32_t i = 0; i < m_dwHighWater; ++i) {
        FxInstance& fx = m_Instances[i];
        if (!fx.bInUse) continue;
        StepInstance(&fx);
        if (!fx.bInUse) continue;
        if (fx.fLifeTotal >= 0.0f) {
            fx.fLifeLeft -= m_fFrameTime;
            // Killed only after more than two steps, so even an effect with no life is stepped
            // three times. On the fourth Update its step count is 3 and it dies.
            if (fx.fLifeLeft <= 0.0f && fx.dwStepCount > 2) {
                KillFx(i);
                continue;
            }
        }
        ++fx.dwStepCount;
        ++m_dwLiveCount;
        if (fx.bReplaceable) ++m_dwStatReplaceable;
    }
    if (m_bSparksThisFrame)
        BuildSparks();
    else
        m_dwSparkCount = 0;
    // Refilled after the frame's kills, so the next frame's spawns start from slots freed this
    // frame.
    RefillFreeList();
    m_dwStatSpawned = m_dwStatFromFreeList = m_dwStatRecycled = 0;
}

void FxMgr::RefillFreeList() {
    int n = 0;
    // Holds the first FREE_LIST free slots in ascending order; unused entries stay 0.
    std::memset(m_dwFreeList, 0, sizeof m_dwFreeList);
    for (uint32_t slot = 1; slot < MAX_INSTANCES && n < FREE_LIST; ++slot)
        if (!m_Instances[slot].bInUse) m_dwFreeList[n++] = slot;
}

void FxMgr::StepInstance(FxInstance* fx) {
    const float dt = m_fFrameTime;
    if (fx->dwType == FX_STREAK || fx->dwType == FX_SPARK) m_bSparksThisFrame = 1;
    // Once the parent record is no longer in use, the effect drops it and acts as parentless.
    if (fx->hParent && !fx->hParent->bUsed) fx->hParent = nullptr;
    if (fx->bUseRotation) {
        // Reading the orientation builds any pending spin first.
        const orientation& o = CurrentOrientation(fx);
        fx->vDirection = o.forward;
        fx->vQuadUp = o.up;
        fx->vQuadRight = o.right;
    }
    const float farZ = g_Camera.GetFarZ();
    fx->fCameraDistance = math::Vec3Distance(fx->vRenderPosition, g_Camera.GetPosition());
    fx->fCullDistance = farZ;
    // The disappear distance replaces the far distance only when it is above 1 and below it.
    if (fx->fDisappearDistance > 1.0f && fx->fDisappearDistance < farZ)
        fx->fCullDistance = fx->fDisappearDistance;
    // An effect made to end at once has no fraction of its life left.
    fx->fLifeFraction = fx->fLifeTotal != 0.0f ? fx->fLifeLeft / fx->fLifeTotal : 0.0f;
    bool afterPending = false;
    if (fx->bSubEffects) {
        for (const FxDescription* a : Cold(*fx).pAfterDescription)
            afterPending = afterPending || a;
    }
    // Streaks, rockets, grenades, instances that never age and instances with an After still
    // pending are never culled or recycled.
    fx->bReplaceable =
        fx->dwType != FX_STREAK && !fx->bRocket && !fx->bGrenade && fx->fLifeTotal > 0.0f && !afterPending;
    if (fx->fCameraDistance > fx->fCullDistance && fx->bReplaceable) {
        KillFx(fx->dwIndex);
        return;
    }

    // A following fixed effect tracks its parent's socket, or the parent's position without a
    // socket. Only the render position or the object moves; vPosition stays at the spawn point.
    if (fx->hParent && !fx->bMove && fx->bFollowSocket) {
        math::Vec3 target = fx->hParent->vPosition;
        bool read = true;
        if (const char* socket = Cold(*fx).szSocket; socket[0]) {
            orientation o;
            read = ReadObjectSocket(fx->hParent, socket, &target, &o);
            if (!read) g_Console.Print2("FX nie czyta socketa ", socket);
        }
        if (read) {
            if (fx->hObject)
                SetObjectPosition(fx->hObject, target);
            else
                fx->vRenderPosition = target;
        }
    }
    if (fx->bRocket || fx->bGrenade) {
        // A true result from the projectile's step ends the instance.
        if (fx->bRocket ? StepRocket(fx) : StepGrenade(fx)) {
            KillFx(fx->dwIndex);
            return;
        }
    }
    // Shell casings return here, so they never hurt, spin, grow or fire sub-effects.
    if (fx->dwType == FX_SHELL_CASING) {
        StepShellCasing(fx);
        return;
    }

    // A projectile's own step moves it and tests all of its path for an
    // impact; moving it again here would carry it through walls untested.
    const bool moving = fx->bMove && !fx->bApplyPhysicsToMesh;
    if (moving && !fx->bRocket && !fx->bGrenade) {
        // The coefficient lowers the speed while the For time lasts. For example, speed 10,
        // coefficient 20 and dt 0.1 give 8, so the velocity is scaled by 0.8. When For runs out
        // the coefficient is zeroed and this branch stops.
        if (fx->fAccelerateCoef != 0.0f) {
            fx->fAccelerateAfter -= dt;
            if (fx->fAccelerateAfter <= 0.0f) {
                fx->fAccelerateAfter = 0.0f;
                fx->fAccelerateFor -= dt;
                if (fx->fAccelerateFor > 0.0f) {
                    const float speed = math::Vec3Length(fx->vVelocity);
                    const float slower = speed - dt * fx->fAccelerateCoef;
                    fx->vVelocity =
                        slower <= 0.0f || speed == 0.0f ? math::Vec3{} : fx->vVelocity * (slower / speed);
                } else {
                    fx->fAccelerateCoef = 0.0f;
                }
            }
        }
        // After the shift, slot 0 is the current position and slot 1 the previous frame's, so the
        // direction below follows this frame's motion.
        fx->vHistory[2] = fx->vHistory[1];
        fx->vHistory[1] = fx->vHistory[0];
        fx->vHistory[0] = fx->vPosition;
        // A spinning effect's direction and axes are its spin's, built below.
        if (!fx->bSpinning || fx->dwType == FX_BLOOD_DROP) {
            fx->vDirection = math::Vec3Normalize(fx->vPosition - fx->vHistory[1]);
            orientation::LookAxes(fx->vDirection, &fx->vQuadRight, &fx->vQuadUp);
        }
        if (fx->dwType == FX_BLOOD_DROP) {
            if (StepBloodDrop(fx)) {
                KillFx(fx->dwIndex);
                return;
            }
        } else {
            // Gravity acts only along y, before the position moves.
            fx->vVelocity.y -= fx->fGravity * dt;
            fx->vPosition += fx->vVelocity * dt;
            fx->vRenderPosition = fx->vPosition;
        }
    }

    if (fx->fHurtPlayer > 0.0f) {
        const worldhooks::Hooks& hooks = worldhooks::Installed();
        const float reach = hooks.PlayerCrouching() ? HURT_DISTANCE_CROUCHED : HURT_DISTANCE;
        if (math::Vec3Distance(hooks.PlayerPosition(), fx->vPosition) < reach)
            hooks.ChangePlayerHealth(-dt * fx->fHurtPlayer);
    }
    if (fx->bSpinning) UpdateSpin(fx);
    if (fx->bLightSprite) TestLightVisibility(fx);
    if (moving && !fx->bRocket && !fx->bGrenade) {
        if (fx->hObject)
            SetObjectPosition(fx->hObject, fx->vPosition);
        else
            fx->vRenderPosition = fx->vPosition;
    }
    if (fx->fGrow != 0.0f) {
        // Growth compounds each step. With grow 0.5 and dt 0.1, the scale grows by a factor of
        // 1.05 per step.
        fx->vScale *= 1.0f + dt * fx->fGrow;
        if (fx->hObject) SetObjectScale(fx->hObject, fx->vScale);
        fx->vSize = fx->vScale;
    }

    if (!fx->bSubEffects || !SubEffectsActive(*fx)) return;
    FxInstanceCold& cold = Cold(*fx);
    for (int i = 0; i < FxDescription::MAX_SUBEFFECTS; ++i) {
        const FxDescription* every = cold.pEveryDescription[i];
        if (!every) continue;
        // Each Every slot fires at most once per step, however far its timer has run past the
        // interval.
        cold.fEveryTimer[i] += dt;
        if (cold.fEveryTimer[i] < cold.fEveryInterval[i]) continue;
        cold.fEveryTimer[i] = -RandomFloat(cold.fEveryRand[i]);
        FireSubEffect(*fx, *every);
        // The spawn may have recycled this very slot.
        if (!fx->bInUse || cold.pEveryDescription[i] != every) return;
    }
    for (int i = 0; i < FxDescription::MAX_SUBEFFECTS; ++i) {
        const FxDescription* after = cold.pAfterDescription[i];
        if (!after) continue;
        cold.fAfterDelay[i] -= dt;
        if (cold.fAfterDelay[i] > 0.0f) continue;
        // Cleared before the spawn so the After fires once. With no After left pending, the
        // instance can become replaceable on its next step.
        cold.pAfterDescription[i] = nullptr;
        FireSubEffect(*fx, *after);
        if (!fx->bInUse) return;
    }
}

bool FxMgr::SubEffectsActive(const FxInstance& fx) const {
    const float farZ = g_Camera.GetFarZ();
    if (!fx.hParent) {
        // Without a parent, sub-effects run only within the far distance and, when a disappear
        // distance above 1 is set, within that distance too.
        if (fx.fCameraDistance > farZ) return false;
        return !(fx.fDisappearDistance > 1.0f) || fx.fCameraDistance <= fx.fDisappearDistance;
    }
    const ObjectRecord* p = fx.hParent;
    // Seen this frame, within the far distance, and near the camera or
    // updated at any distance.
    if (!p->bVisibleNow || float(p->iCameraDistance) > farZ) return false;
    return p->iCameraDistance <= kParentNearDistance || !(p->dwFlags & kFlagFarUpdate);
}

void FxMgr::FireSubEffect(FxInstance& fx, const FxDescription& d) {
    // Read before the spawn: the new instance may take this very slot.
    const orientation turn = CurrentOrientation(&fx);
    // Without a parent the description's offset is added to the instance's position. With a
    // parent, a moving effect turns the offset by the parent's orientation; a fixed one passes the
    // offset on for PlaceOnParent to apply at the socket.
    ObjectRecord* parent = fx.hParent;
    if (!parent) {
        Spawn(d, d.vPos + fx.vPosition, turn, nullptr, nullptr, 0);
        return;
    }
    const math::Vec3 position = fx.bMove ? Turn(d.vPos, parent->Orientation) + fx.vPosition : d.vPos;
    char socket[FxInstanceCold::SOCKET_LEN];
    // The socket is copied because the spawn may clear this slot's cold record.
    std::memcpy(socket, Cold(fx).szSocket, sizeof socket);
    Spawn(d, position, turn, parent, socket[0] ? socket : nullptr, fx.bFollowSocket);
}

void FxMgr::UpdateSpin(FxInstance* fx) {
    fx->fSpinAngle += fx->fSpinSpeed * m_fFrameTime;
    // Keeps the angle within one turn either way. For example, 7.0 radians becomes about 0.717.
    if (fx->fSpinAngle > math::kTwoPi)
        fx->fSpinAngle -= math::kTwoPi;
    else if (fx->fSpinAngle < -math::kTwoPi)
        fx->fSpinAngle += math::kTwoPi;
    // Built when it is read: most sprites of a crowded frame are never drawn.
    fx->vSpinView = fx->vPosition - g_Camera.GetPosition();
    fx->bSpinPending = 1;
    // A mesh's object needs its orientation now, so the spin is built at once for meshes.
    if (fx->hObject && fx->dwType == FX_MESH) SetObjectOrientation(fx->hObject, CurrentOrientation(fx));
}

void FxMgr::FinishSpin(FxInstance* fx) {
    orientation& o = Cold(*fx).Orientation;
    // A pending spin builds the full orientation from the view. After TurnFourSpins, only the
    // matrix and quaternion are taken from the axes already written. Otherwise there is nothing to
    // build.
    if (fx->bSpinPending) {
        fx->bSpinPending = 0;
        const math::Vec3 view = math::Vec3Normalize(fx->vSpinView);
        if (math::Vec3LengthSq(view) > 0.0f) {
            LookTurned(view, fx->fSpinAngle, &o);
        } else {
            // At the eye itself there is no view axis: the two steps' answer.
            o.InitDirection(view);
            o.Rotate(o.forward, fx->fSpinAngle);
        }
    } else if (fx->bSpinAxesOnly) {
        SetAxes(fx->vQuadRight, fx->vQuadUp, fx->vDirection, &o);
    } else {
        return;
    }
    fx->bSpinAxesOnly = 0;
    fx->vDirection = o.forward;
    fx->vQuadUp = o.up;
    fx->vQuadRight = o.right;
}

const orientation& FxMgr::CurrentOrientation(FxInstance* fx) {
    FinishSpin(fx);
    return Cold(*fx).Orientation;
}

void FxMgr::SetOrientation(FxInstance* fx, const orientation& o) {
    FinishSpin(fx);
    Cold(*fx).Orientation = o;
}

void FxMgr::TurnPendingSpins(std::span<FxInstance* const> instances) {
    // Pending spins are gathered in batches of four; a final short batch is passed with its count.
    FxInstance* four[4];
    int n = 0;
    for (FxInstance* fx : instances) {
        if (!fx->bSpinPending) continue;
        four[n++] = fx;
        if (n == 4) {
            TurnFourSpins(four, n);
            n = 0;
        }
    }
    if (n) TurnFourSpins(four, n);
}

// LookTurned's axes four at a time, within float rounding of it: the
// right axis is world up crossed with the view's direction, the up axis
// the direction crossed with that (a unit vector already, as the two are
// perpendicular units). A lane at the eye, or looking straight up or down,
// is left to FinishSpin. Only the axes the drawing reads are written: the
// matrix and quaternion, in the cold record, wait for a reader
// (FinishSpin), as most sprites have none.
void FxMgr::TurnFourSpins(FxInstance* const fx[4], int count) {
    using lanes::Float4;
    using lanes::Mask4;
    using lanes::Splat;
    using lanes::Sqrt;
    Float4 vx, vy, vz, angle;
    for (int i = 0; i < 4; ++i) {
        // Unused lanes repeat lane 0, so their math stays finite; only the first count lanes are
        // written back.
        const FxInstance& f = *fx[i < count ? i : 0];
        vx[i] = f.vSpinView.x;
        vy[i] = f.vSpinView.y;
        vz[i] = f.vSpinView.z;
        angle[i] = f.fSpinAngle;
    }
    Float4 s, c;
    lanes::SinCos(angle, &s, &c);
    const Float4 zero = Splat(0.0f), one = Splat(1.0f);
    const Float4 lengthSq = vx * vx + vy * vy + vz * vz;
    const Float4 inverse = one / Sqrt(lengthSq);
    const Float4 dx = vx * inverse, dy = vy * inverse, dz = vz * inverse;
    const Float4 flatSq = dx * dx + dz * dz;
    // A lane is plain when its view is nonzero and its horizontal part is more than a tiny
    // fraction of the whole, so a view nearly straight up or down goes to FinishSpin.
    const Mask4 plain = (lengthSq > zero) & (flatSq > Splat(1e-12f) * (flatSq + dy * dy));
    const Float4 flatInverse = one / Sqrt(flatSq);
    // The right axis (dz, 0, -dx) over the horizontal length has no height, which is why ty and oy
    // below need only the up axis's y.
    const Float4 rx = dz * flatInverse, rz = -dx * flatInverse;
    const Float4 ux = dy * rz, uy = dz * rx - dx * rz, uz = -dy * rx;
    // Turned within their plane (the right axis has no height).
    const Float4 tx = rx * c + ux * s, ty = uy * s, tz = rz * c + uz * s;
    const Float4 ox = ux * c - rx * s, oy = uy * c, oz = uz * c - rz * s;

    for (int i = 0; i < count; ++i) {
        FxInstance& f = *fx[i];
        if (!plain[i]) {
            FinishSpin(&f);
            continue;
        }
        f.bSpinPending = 0;
        // Marks that the axes are current but the matrix and quaternion are not; FinishSpin builds
        // those from the axes when someone reads them.
        f.bSpinAxesOnly = 1;
        f.vDirection = {dx[i], dy[i], dz[i]};
        f.vQuadRight = {tx[i], ty[i], tz[i]};
        f.vQuadUp = {ox[i], oy[i], oz[i]};
    }
}

// ---- The world's lifetime ----------------------------------------------------------------

void FxMgr::Init() {
    // Only slots written since the last Init can be nonzero, so clearing stops at the written
    // mark.
    for (uint32_t i = 0; i < m_dwWrittenHighWater; ++i) {
        m_Instances[i].Zero();
        m_Cold[i].Zero();
    }
    // Slot 0 stays the dummy, so the scan and the marks start at 1.
    m_dwScanFrom = 1;
    m_dwHighWater = 1;
    m_dwWrittenHighWater = 1;
    std::memset(m_szBloodDrops, 0, sizeof m_szBloodDrops);
    std::memset(m_szBloodDropsOF, 0, sizeof m_szBloodDropsOF);
    m_dwBloodDropCount = m_dwBloodDropOFCount = 0;
    m_dwLimitedCount = 0;
    LoadAll();
    WriteTextureConflictReport();
    // The spark vertex buffer is created once, when a graphics device exists; a failed creation
    // leaves it empty.
    if (g_pD3DInterface && !m_pSparkVB &&
        g_pD3DInterface->CreateVertexBuffer(SPARK_BUFFER_BYTES, gfx::usage::WriteOnly,
                                            gfx::fvf::Xyz | gfx::fvf::Diffuse, gfx::Pool::Managed,
                                            m_pSparkVB.put()) != gfx::Result::Ok)
        m_pSparkVB.reset();
    PreloadBloodDropTextures();
    PreloadEffectResources();
    // All slots are free, so the free list starts as slots 1 to FREE_LIST.
    for (int i = 0; i < FREE_LIST; ++i)
        m_dwFreeList[i] = uint32_t(i + 1);
    m_bGrenadeSound = 0;
}

void FxMgr::Destroy() {
    // The buffer is released first. KillAll then deletes the engine objects of mesh effects before
    // the drawing state is released.
    m_pSparkVB.reset();
    KillAll();
    ReleaseDrawing();
}
