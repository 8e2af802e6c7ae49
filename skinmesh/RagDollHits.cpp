// What a killing shot does to the ragdoll: no force, but timed impulses for
// the struck body regions (applied by the impulse pass of every sub-step),
// and pushes that move particles at once. Moving a position and not the
// previous position gives the particle that velocity too.
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "app/FileHelpers.h"
#include "skinmesh/RagDoll.h"

using math::Vec3;

namespace {

using namespace ragdoll;

// The particles each region push moves, in order.
struct Region {
    uint8_t count;
    uint8_t slots[26];
};

// A run of bound particles: one name, or a numbered prefix from .. to.
struct Run {
    std::string_view name;
    int from = 0, to = 0;
};

constexpr Region Particles(std::initializer_list<Run> runs) {
    Region r{};
    for (const Run& run : runs) {
        if (run.from == 0) {
            r.slots[r.count++] = NamedSlot(run.name);
            continue;
        }
        for (int n = run.from; n <= run.to; ++n)
            r.slots[r.count++] = NamedSlot(run.name, n);
    }
    return r;
}

// The regions overlap: each arm holds its side of the trunk, the lower
// torso the trunk's bottom corners.
constexpr Region kRegions[NUM_HIT_REGIONS] = {
    Particles({{"glowa", 1, 8}}),
    Particles({{"P_tulow", 1, 4}, {"L_tulow", 1, 4}}),
    Particles({{"P_miednica1"},
               {"P_miednica4"},
               {"L_miednica2"},
               {"L_miednica3"},
               {"miednica5"},
               {"miednica6"},
               {"P_tulow1"},
               {"P_tulow4"},
               {"L_tulow1"},
               {"L_tulow4"}}),
    Particles({{"L_tulow", 1, 4}, {"L_ramie", 1, 8}, {"L_lokiec", 1, 6}, {"L_przedramie", 5, 8}}),
    Particles({{"P_tulow", 1, 4}, {"P_ramie", 1, 8}, {"P_lokiec", 1, 6}, {"P_przedramie", 5, 8}}),
    Particles({{"L_miednica2"},
               {"L_miednica3"},
               {"L_poldupek", 1, 6},
               {"L_udo", 1, 6},
               {"L_udo8"},
               {"L_udo9"},
               {"L_kolano", 1, 6},
               {"L_lydka1"},
               {"L_lydka2"},
               {"L_lydka7"},
               {"L_lydka8"}}),
    Particles({{"P_miednica1"},
               {"P_miednica4"},
               {"P_poldupek", 1, 6},
               {"P_udo", 1, 6},
               {"P_udo8"},
               {"P_udo9"},
               {"P_kolano", 1, 6},
               {"P_lydka1"},
               {"P_lydka2"},
               {"P_lydka7"},
               {"P_lydka8"}}),
};

// One timed impulse: the region, the factor on the unit direction, seconds.
struct Impulse {
    uint32_t region;
    float factor, time;
};

// A zone's reaction: impulses always set, and more while the time simulated
// is below the limit. The last row is for every other name.
struct HitRow {
    const char* zones[5];
    Impulse always;
    float limit;
    uint32_t numFurther;
    Impulse further[2];
};

constexpr HitRow kHitRows[] = {
    {{"lewa_reka"}, {HIT_LEFT_ARM, 0.42f, 0.5f}, 0, 0, {}},
    {{"prawa_reka"}, {HIT_RIGHT_ARM, 0.42f, 0.5f}, 0, 0, {}},
    // An early leg hit throws the upper trunk against the shot.
    {{"lewa_noga"}, {HIT_LEFT_LEG, 0.3f, 0.2f}, 1.2f, 1, {{HIT_UPPER_TORSO, -0.9f, 0.6f}}},
    {{"prawa_noga"}, {HIT_RIGHT_LEG, 0.3f, 0.2f}, 1.2f, 1, {{HIT_UPPER_TORSO, -0.9f, 0.6f}}},
    {{"gorny_tulow"},
     {HIT_UPPER_TORSO, 0.3f, 0.6f},
     1.2f,
     2,
     {{HIT_LEFT_ARM, 0.4f, 0.35f}, {HIT_RIGHT_ARM, 0.4f, 0.35f}}},
    // The lower trunk and the gear worn on it swing both arms against the shot.
    {{"dolny_tulow", "manierka", "menazka", "ladownica1", "ladownica2"},
     {HIT_LOWER_TORSO, 0.37f, 0.7f},
     0.5f,
     2,
     {{HIT_LEFT_ARM, -0.4f, 0.35f}, {HIT_RIGHT_ARM, -0.4f, 0.35f}}},
    {{"glowa"}, {HIT_HEAD, 0.93f, 0.6f}, 1.0f, 1, {{HIT_UPPER_TORSO, 0.83f, 0.46f}}},
    {{}, {HIT_UPPER_TORSO, 0.3f, 0.6f}, 1.2f, 2, {{HIT_LEFT_ARM, 0.4f, 0.35f}, {HIT_RIGHT_ARM, 0.4f, 0.35f}}},
};

const HitRow& RowOf(const char* zone) {
    constexpr size_t kLast = std::size(kHitRows) - 1;
    if (zone)
        for (size_t i = 0; i < kLast; ++i)
            for (const char* name : kHitRows[i].zones)
                if (name && StrCmpNoCase(name, zone) == 0) return kHitRows[i];
    return kHitRows[kLast];
}

// A body already lying when it was activated reacts weakly at first.
constexpr float kWeakUntil = 3.0f, kWeakTime = 0.1f, kWeakImpulse = 0.2f;
constexpr float kMaxPush = 2.5f;

} // namespace

void ECharacterRagDoll::ApplyHit(const char* zone, const Vec3* direction) {
    if (!direction) return;
    const Vec3 v = *direction;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    Vec3 n;
    if (length > 0) n = {v.x / length, v.y / length, v.z / length};
    // An infinite direction has no unit: it throws nothing rather than
    // spreading NaN through the body.
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = {};
    // A new hit replaces whatever was pending.
    for (uint32_t i = 0; i < NUM_HIT_IMPULSES; ++i) {
        m_vHitImpulse[i] = {};
        m_fHitImpulseTime[i] = 0;
    }
    const HitRow& row = RowOf(zone);
    const float t = m_fSimulatedTime;
    auto set = [&](const Impulse& impulse) {
        m_vHitImpulse[impulse.region] = n * impulse.factor;
        m_fHitImpulseTime[impulse.region] = impulse.time;
    };
    set(row.always);
    if (t < row.limit)
        for (uint32_t i = 0; i < row.numFurther; ++i)
            set(row.further[i]);
    if (m_bLyingAtStart && t < kWeakUntil)
        for (uint32_t i = 0; i < NUM_HIT_IMPULSES; ++i) {
            m_fHitImpulseTime[i] *= kWeakTime;
            m_vHitImpulse[i] *= kWeakImpulse;
        }
}

void ECharacterRagDoll::Push(const Vec3* v) {
    if (!v) return;
    Vec3 push = *v;
    const float length = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
    if (length > kMaxPush) push *= kMaxPush / length;
    for (int32_t i = m_iNumParticles - 1; i >= 0; --i)
        m_Particles[i].vPosition += push;
}

void ECharacterRagDoll::PushRegion(uint32_t region, const Vec3* v) {
    if (!v || !m_bBound || region >= NUM_HIT_REGIONS) return;
    const Region& r = kRegions[region];
    const Vec3 move = *v; // the vector may be one of the positions moved
    for (uint32_t i = 0; i < r.count; ++i)
        Named(r.slots[i]) += move;
}
