// The ragdoll's death files, the binding of its named particles and its
// activation.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/FileCache.h"
#include "platform/os/Number.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"

const char* const ECharacterRagDoll::kNamedParticles[NUM_NAMED_PARTICLES] = {
    "glowa1",        "glowa2",        "glowa3",        "glowa4",        "glowa5",        "glowa6",
    "glowa7",        "glowa8",        "miednica5",     "miednica6",     "L_tulow1",      "L_tulow2",
    "L_tulow3",      "L_tulow4",      "L_miednica2",   "L_miednica3",   "L_poldupek1",   "L_poldupek2",
    "L_poldupek3",   "L_poldupek4",   "L_poldupek5",   "L_poldupek6",   "L_udo1",        "L_udo2",
    "L_udo3",        "L_udo4",        "L_udo5",        "L_udo6",        "L_udo8",        "L_udo9",
    "L_kolano1",     "L_kolano2",     "L_kolano3",     "L_kolano4",     "L_kolano5",     "L_kolano6",
    "L_lydka1",      "L_lydka2",      "L_lydka3",      "L_lydka4",      "L_lydka5",      "L_lydka6",
    "L_lydka7",      "L_lydka8",      "P_tulow1",      "P_tulow2",      "P_tulow3",      "P_tulow4",
    "P_miednica1",   "P_miednica4",   "P_poldupek1",   "P_poldupek2",   "P_poldupek3",   "P_poldupek4",
    "P_poldupek5",   "P_poldupek6",   "P_udo1",        "P_udo2",        "P_udo3",        "P_udo4",
    "P_udo5",        "P_udo6",        "P_udo8",        "P_udo9",        "P_kolano1",     "P_kolano2",
    "P_kolano3",     "P_kolano4",     "P_kolano5",     "P_kolano6",     "P_lydka1",      "P_lydka2",
    "P_lydka3",      "P_lydka4",      "P_lydka5",      "P_lydka6",      "P_lydka7",      "P_lydka8",
    "L_ramie1",      "L_ramie2",      "L_ramie3",      "L_ramie4",      "L_ramie5",      "L_ramie6",
    "L_ramie7",      "L_ramie8",      "L_lokiec1",     "L_lokiec2",     "L_lokiec3",     "L_lokiec4",
    "L_lokiec5",     "L_lokiec6",     "L_przedramie1", "L_przedramie2", "L_przedramie3", "L_przedramie4",
    "L_przedramie5", "L_przedramie6", "L_przedramie7", "L_przedramie8", "P_ramie1",      "P_ramie2",
    "P_ramie3",      "P_ramie4",      "P_ramie5",      "P_ramie6",      "P_ramie7",      "P_ramie8",
    "P_lokiec1",     "P_lokiec2",     "P_lokiec3",     "P_lokiec4",     "P_lokiec5",     "P_lokiec6",
    "P_przedramie1", "P_przedramie2", "P_przedramie3", "P_przedramie4", "P_przedramie5", "P_przedramie6",
    "P_przedramie7", "P_przedramie8",
};

namespace {

constexpr uint32_t kLineLen = 2000;
constexpr uint32_t kTokenLen = 1000; // a token keeps at most 999 characters
constexpr int kMaxTokens = 8;

// The first n tokens of a line: runs of anything but the space character
// (tabs belong to tokens); missing tokens are empty, further ones ignored.
struct Tokens {
    char t[kMaxTokens][kTokenLen];

    Tokens(const char* line, int n) {
        for (int i = 0; i < n; ++i) {
            while (*line == ' ')
                ++line;
            uint32_t len = 0;
            for (; *line && *line != ' '; ++line)
                if (len < kTokenLen - 1) t[i][len++] = *line;
            t[i][len] = '\0';
        }
    }
    const char* operator[](int i) const { return t[i]; }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number written from the start of a token: sign, digits, point,
// fraction, exponent. Reading stops at the first character that does not
// fit; no digits read 0. Out of the float's range, the result is clamped to
// its largest value (or 0 for what is too small), so it is always finite.
float ReadTokenFloat(const char* token) {
    const char* p = token;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* first = p;
    int leadingDigits = 0; // digits before the point after leading zeros
    bool digits = false, started = false;
    for (; IsDigit(*p); ++p) {
        digits = true;
        started |= *p != '0';
        if (started) ++leadingDigits;
    }
    int zerosAfterPoint = 0;
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p) {
            digits = true;
            if (!started && *p == '0') ++zerosAfterPoint;
            started |= *p != '0';
        }
    }
    if (!digits) return 0.0f;
    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '-' || *q == '+') ++q;
        if (IsDigit(*q)) {
            // Far beyond any float either way; kept small enough to add to.
            exponent = std::clamp<int64_t>(os::ReadInt64(p + 1), -100000, 100000);
            for (p = q; IsDigit(*p); ++p) {
            }
        }
    }
    double value = 0;
    const auto r = std::from_chars(first, p, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // The decimal magnitude tells an overflow from an underflow.
        const int64_t magnitude = (leadingDigits > 0 ? leadingDigits : -zerosAfterPoint) + exponent;
        value = magnitude > 0 ? DBL_MAX : 0.0;
    } else if (r.ec != std::errc()) {
        value = 0;
    }
    if (value > FLT_MAX) value = FLT_MAX;
    return negative ? -float(value) : float(value);
}

int32_t ReadTokenInt(const char* token) {
    return std::isspace(static_cast<unsigned char>(token[0])) ? 0 : os::ReadInt(token);
}

// Calls take(tokens) for every line of the cached file; false when the path
// is null or the file cannot be opened.
template <class Take> bool ForEachLine(const char* path, int n, Take take) {
    if (!path) return false;
    FileCacheManager::Handle* file = g_FileCache.Open(path);
    if (!file) return false;
    char line[kLineLen];
    while (!g_FileCache.Eof(file)) {
        g_FileCache.ReadLine(file, line, kLineLen);
        take(Tokens(line, n));
    }
    g_FileCache.Close(file);
    return true;
}

} // namespace

bool ECharacterRagDoll::LoadParticles(const char* path) {
    return ForEachLine(path, 5, [&](const Tokens& t) {
        if (!*t[0]) return;
        AddParticle(t[0], t[1], ReadTokenInt(t[2]) != 0, ReadTokenFloat(t[3]), t[4]);
    });
}

bool ECharacterRagDoll::LoadDistanceConstraints(const char* path) {
    return ForEachLine(path, 8, [&](const Tokens& t) {
        if (FindDistanceConstraint(t[0], t[1])) return;
        AddDistanceConstraint(t[0], t[1], ReadTokenFloat(t[2]), ReadTokenFloat(t[3]), ReadTokenInt(t[4]) != 0,
                              ReadTokenInt(t[5]), ReadTokenFloat(t[6]), t[7]);
    });
}

bool ECharacterRagDoll::LoadSelfCollisionConstraints(const char* path) {
    return ForEachLine(path, 7, [&](const Tokens& t) {
        AddSelfCollisionConstraint(t[0], t[1], ReadTokenFloat(t[2]), ReadTokenFloat(t[3]), t[4], t[5],
                                   ReadTokenFloat(t[6]));
    });
}

const char* ECharacterRagDoll::BindParticles() {
    const char* missing = nullptr;
    for (uint32_t i = 0; i < NUM_NAMED_PARTICLES; ++i) {
        ZParticle* p = FindParticle(kNamedParticles[i]);
        m_pNamedParticles[i] = p;
        m_pNamedPositions[i] = p ? &p->vPosition : nullptr;
        if (!p && !missing) missing = kNamedParticles[i];
    }
    m_bBound = !missing;
    return missing;
}

bool ECharacterRagDoll::Load(const char* folder, ESkinMesh* owner) {
    if (!folder || !owner) return false;
    m_pSkinMesh = owner;
    char path[1024];
    std::snprintf(path, sizeof path, "%s\\particles.txt", folder);
    if (!LoadParticles(path)) return false;
    std::snprintf(path, sizeof path, "%s\\distance_constraints.txt", folder);
    LoadDistanceConstraints(path);
    std::snprintf(path, sizeof path, "%s\\selfcollision_constraints.txt", folder);
    LoadSelfCollisionConstraints(path);
    if (!CreateTriangleBuffer()) return false;
    // The joint limits and the write-back use every named slot unchecked.
    if (const char* missing = BindParticles()) {
        g_Console.Printf("ERROR in ECharacterRagDoll::Load(): particle %s missing in %s", missing, folder);
        return false;
    }
    BuildSDCTable();
    BuildSSCDCTable();
    return true;
}

void ECharacterRagDoll::Activate(float value, bool worldCollision) {
    if (!m_pSkinMesh || !m_bBound) return;
    PlaceParticlesFromPose();
    ComputeRestLengths();
    ComputeSelfCollisionDistances();
    StoreTableLengths();
    m_fActivationParam = value;
    m_bWorldCollision = worldCollision;
    m_fTimeAccumulator = 0;
    m_fSimulatedTime = 0;
    m_fStepTime = STEP_TIME;
    m_fSpareFactor = 1.0f;
    m_bSpareByte = 0;
    for (uint32_t i = 0; i < NUM_HIT_IMPULSES; ++i) {
        m_vHitImpulse[i] = {};
        m_fHitImpulseTime[i] = 0;
    }
    m_vHeadStartPosition = Named(ragdoll::GLOWA1 + 7);
    m_bHeadStartFlag = 0;
    m_bLyingAtStart = IsLyingFlat();
    m_dTimeSinceActivation = 0.0;
    m_bActive = 1;
    math::Vec3 root;
    if (m_pSkinMesh->GetNodePosition("Bip01", &root))
        for (math::Vec3& sample : m_vRestHistory)
            sample = root;
}
