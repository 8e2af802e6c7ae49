// The ragdoll's death files, the binding of its named particles and its
// activation.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/FileCache.h"
#include "platform/os/Number.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"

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
    // A pair already joined is kept once, whichever way round its names come.
    // The pairs are marked by the first slot of each name, as the lookup by
    // name finds it, instead of each line comparing its names with every
    // record before it: a ragdoll has hundreds of lines, and that search took
    // about a third of the time the demo world's load took.
    const size_t count = size_t(std::max(m_iNumParticles, 0));
    const auto slotOf = [&](const ZParticle* p) {
        return p && p >= m_Particles && p < m_Particles + count ? size_t(p - m_Particles) : count;
    };
    std::vector<size_t> firstOfName(count);
    for (size_t i = 0; i < count; ++i)
        firstOfName[i] = slotOf(FindParticle(m_Particles[i].szName));
    std::vector<bool> joined(count * count);
    bool byName = false; // a record reaches a particle outside the slots: match names as they stand
    for (const strDistanceConstraint* r = m_pDistanceConstraints; r && !byName; r = r->pNext) {
        const size_t a = slotOf(r->pA), b = slotOf(r->pB);
        byName = a == count || b == count || firstOfName[a] == count || firstOfName[b] == count;
        if (!byName)
            joined[firstOfName[a] * count + firstOfName[b]] =
                joined[firstOfName[b] * count + firstOfName[a]] = true;
    }
    return ForEachLine(path, 8, [&](const Tokens& t) {
        const auto add = [&] {
            return AddDistanceConstraint(t[0], t[1], ReadTokenFloat(t[2]), ReadTokenFloat(t[3]),
                                         ReadTokenInt(t[4]) != 0, ReadTokenInt(t[5]), ReadTokenFloat(t[6]),
                                         t[7]);
        };
        if (byName) {
            if (!FindDistanceConstraint(t[0], t[1])) add();
            return;
        }
        const size_t a = slotOf(FindParticle(t[0])), b = slotOf(FindParticle(t[1]));
        if (a == count || b == count || joined[a * count + b]) return; // nothing to join, or joined already
        if (add()) joined[a * count + b] = joined[b * count + a] = true;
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
