/*
 * Builds and steps a particle ragdoll. A fixed array of particle slots is chained in insertion
 * order, and two singly linked lists of distance and self-collision constraints are formed by
 * looking up particles by name. Setup runs in dependency order: particles, then constraints, then
 * the Compute methods take lengths from current positions, the Build methods make flat tables
 * pointing at particle positions, and StoreTableLengths copies the squared lengths into those
 * tables. Integrate advances every particle, and the Satisfy methods move positions through the
 * tables. Every allocation is counted under a label in g_Debug, and Destroy releases all of it.
 */
#include "skinmesh/RagDoll.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "physics/CollisionMgr.h"
#include "platform/math/Math.h"
#include "skinmesh/SkinMesh.h"

namespace {

// Labels under which each allocation and release is counted in g_Debug.
constexpr const char* kParticleLabel = "ZParticle";
constexpr const char* kDistanceLabel = "strDistanceConstraint";
constexpr const char* kSelfCollisionLabel = "strSelfCollisionConstraint";
constexpr const char* kSDCTableLabel = "m_SDCTable";
constexpr const char* kSSCDCTableLabel = "m_SSCDCTable";
constexpr const char* kTrianglesLabel = "m_pCharacterCollisionTrojkaty";

// The pelvis and trunk particles whose heights tell a body lying flat.
constexpr const char* kTrunkParticles[] = {
    "P_miednica1", "P_miednica4", "miednica5", "miednica6", "L_miednica2", "L_miednica3", "L_tulow1",
    "L_tulow2",    "L_tulow3",    "L_tulow4",  "P_tulow1",  "P_tulow2",    "P_tulow3",    "P_tulow4",
};

bool SameName(const ZParticle* p, const char* name) {
    // Names match without regard to case.
    return StrCmpNoCase(p->szName, name) == 0;
}

// The record joining the two named particles, in either order. Each
// particle slot's name is compared with the two names once, when a record
// first reaches it, not at both ends of every record: a ragdoll has
// hundreds of records, and a loaded state and the constraint files look
// each of them up.
template <class Record>
Record* FindPair(Record* head, const ZParticle* slots, size_t count, const char* a, const char* b) {
    if (!a || !b) return nullptr;
    // kUnknown marks a slot not yet compared. Otherwise a slot holds a bitmask; both bits are set
    // when a and b name the same particle.
    constexpr uint8_t kUnknown = 0x80, kNamedA = 1, kNamedB = 2;
    std::array<uint8_t, ECharacterRagDoll::MAX_PARTICLES> names;
    names.fill(kUnknown);
    const std::less<const ZParticle*> before;
    auto named = [&](const ZParticle* p) -> uint8_t {
        const auto compare = [&] {
            return uint8_t((SameName(p, a) ? kNamedA : 0) | (SameName(p, b) ? kNamedB : 0));
        };
        // A pointer outside the slot array is compared directly and never cached. std::less gives
        // a defined order even for pointers into different arrays.
        if (before(p, slots) || !before(p, slots + count)) return compare();
        uint8_t& n = names[size_t(p - slots)];
        if (n == kUnknown) n = compare();
        return n;
    };
    for (Record* r = head; r; r = r->pNext) {
        const uint8_t x = named(r->pA), y = named(r->pB);
        // Returns the first match in list order. Since the Add methods push at the front, this is
        // the newest such record.
        if (((x & kNamedA) && (y & kNamedB)) || ((x & kNamedB) && (y & kNamedA))) return r;
    }
    return nullptr;
}

template <class Record> void FreeList(Record*& head, const char* label) {
    // The head is advanced before the delete, so it never points at a freed record. Each release
    // matches one AddAllocation made by an Add method.
    while (Record* r = head) {
        head = r->pNext;
        delete r;
        g_Debug.RemoveAllocation(label);
    }
}

void FreeTable(strConstraintRow*& table, int32_t& rows, const char* label) {
    if (table) {
        delete[] table;
        g_Debug.RemoveAllocation(label);
    }
    // Reset even when there was no table, so the row count never describes a missing table.
    table = nullptr;
    rows = 0;
}

// One row per record of the list, in list order, pointing at the positions
// of its A and B; no table for an empty list (or when it cannot be had).
template <class Record>
void BuildTable(const Record* head, strConstraintRow*& table, int32_t& rows, const char* label) {
    // The old table is freed first. On an empty list or a failed allocation, the table stays null
    // with 0 rows.
    FreeTable(table, rows, label);
    int32_t count = 0;
    for (const Record* r = head; r; r = r->pNext)
        ++count;
    if (count == 0) return;
    table = new (std::nothrow) strConstraintRow[size_t(count)];
    if (!table) return;
    g_Debug.AddAllocation(label);
    rows = count;
    strConstraintRow* row = table;
    for (const Record* r = head; r; r = r->pNext, ++row) {
        // Rows point into the particle slots, so the Satisfy methods move the particles
        // themselves.
        row->pA = &r->pA->vPosition;
        row->pB = &r->pB->vPosition;
    }
}

template <class Record, class Length>
void StoreLengths(const Record* head, strConstraintRow* table, int32_t rows, Length lengthSq) {
    int32_t k = 0;
    // Walks the list and the table together and stops at the shorter. The table must have been
    // built from this same list for each row to get its own record's length.
    for (const Record* r = head; r && k < rows; r = r->pNext, ++k)
        table[k].fLengthSq = lengthSq(*r);
}

// The symmetric correction of one pair without a square root: with f the
// factor, A moves by -d f and B by +d f.
inline void Correct(math::Vec3& a, math::Vec3& b, float dx, float dy, float dz, float f) {
    const float cx = dx * f, cy = dy * f, cz = dz * f;
    a.x -= cx;
    a.y -= cy;
    a.z -= cz;
    b.x += cx;
    b.y += cy;
    b.z += cz;
}

} // namespace

// Counts all MAX_PARTICLES slots as allocated up front; m_bSlotsLive lets Destroy remove those
// counts only once.
ECharacterRagDoll::ECharacterRagDoll() : m_pFirstParticle(&m_Particles[0]), m_bSlotsLive(true) {
    for (int32_t i = 0; i < MAX_PARTICLES; ++i)
        g_Debug.AddAllocation(kParticleLabel);
}

ECharacterRagDoll::~ECharacterRagDoll() {
    Destroy();
}

bool ECharacterRagDoll::AddParticle(const char* name, const char* nodeName, bool flag, float value,
                                    const char* secondName) {
    // A full array refuses the particle and leaves the chain unchanged.
    if (m_iNumParticles >= MAX_PARTICLES) {
        g_Console.Print("Too Many Particles In RagDoll!");
        return false;
    }
    ZParticle& p = m_Particles[m_iNumParticles];
    if (m_iNumParticles > 0) m_Particles[m_iNumParticles - 1].pNext = &p;
    ++m_iNumParticles;
    // The reset clears pNext, so the newest particle ends the chain. pNode stays null when no skin
    // mesh is set.
    p = ZParticle{};
    CopyCut(p.szName, name);
    p.pNode = m_pSkinMesh ? m_pSkinMesh->FindNode(nodeName) : nullptr;
    p.fValue = value;
    p.bFlag = flag;
    CopyCut(p.szSecondName, secondName);
    return true;
}

ZParticle* ECharacterRagDoll::FindParticle(const char* name) const {
    if (!name) return nullptr;
    // Walks the chain, not the whole array, so only added particles are found. A null name yields
    // null.
    for (ZParticle* p = FirstParticle(); p; p = p->pNext)
        if (SameName(p, name)) return p;
    return nullptr;
}

bool ECharacterRagDoll::AddDistanceConstraint(const char* nameA, const char* nameB, float first, float second,
                                              bool flag, int32_t number, float value, const char* name) {
    ZParticle* a = FindParticle(nameA);
    ZParticle* b = FindParticle(nameB);
    // Nothing is allocated unless both particles exist.
    if (!a || !b) return false;
    auto* r = new (std::nothrow) strDistanceConstraint;
    if (!r) return false;
    g_Debug.AddAllocation(kDistanceLabel);
    r->pA = a;
    r->pB = b;
    // Slots 0 and 2 both take first, and 1 and 3 both take second.
    r->fParams[0] = r->fParams[2] = first;
    r->fParams[1] = r->fParams[3] = second;
    r->bFlag = flag;
    r->iNumber = number;
    r->fValue = value;
    CopyCut(r->szName, name);
    // Pushed at the front, so the list and the table built from it run newest-first.
    r->pNext = m_pDistanceConstraints;
    m_pDistanceConstraints = r;
    return true;
}

strDistanceConstraint* ECharacterRagDoll::FindDistanceConstraint(const char* nameA, const char* nameB) const {
    return FindPair(m_pDistanceConstraints, m_Particles, MAX_PARTICLES, nameA, nameB);
}

void ECharacterRagDoll::FreeDistanceConstraints() {
    FreeList(m_pDistanceConstraints, kDistanceLabel);
}

bool ECharacterRagDoll::AddSelfCollisionConstraint(const char* nameA, const char* nameB, float first,
                                                   float second, const char* nameC, const char* nameD,
                                                   float margin) {
    ZParticle* a = FindParticle(nameA);
    ZParticle* b = FindParticle(nameB);
    ZParticle* c = FindParticle(nameC);
    ZParticle* d = FindParticle(nameD);
    // All four names must resolve. A and B are the pair moved; C and D only set the bound.
    if (!a || !b || !c || !d) return false;
    auto* r = new (std::nothrow) strSelfCollisionConstraint;
    if (!r) return false;
    g_Debug.AddAllocation(kSelfCollisionLabel);
    r->pA = a;
    r->pB = b;
    r->fParams[0] = first;
    r->fParams[1] = second;
    r->pC = c;
    r->pD = d;
    r->fMargin = margin;
    r->pNext = m_pSelfCollisionConstraints;
    m_pSelfCollisionConstraints = r;
    return true;
}

strSelfCollisionConstraint* ECharacterRagDoll::FindSelfCollisionConstraint(const char* nameA,
                                                                           const char* nameB) const {
    return FindPair(m_pSelfCollisionConstraints, m_Particles, MAX_PARTICLES, nameA, nameB);
}

void ECharacterRagDoll::FreeSelfCollisionConstraints() {
    FreeList(m_pSelfCollisionConstraints, kSelfCollisionLabel);
}

void ECharacterRagDoll::ComputeRestLengths() {
    for (strDistanceConstraint* r = m_pDistanceConstraints; r; r = r->pNext) {
        // Taken from the positions at the time of the call, so they define the length the pair
        // keeps.
        r->fRestLength = math::Vec3Distance(r->pA->vPosition, r->pB->vPosition);
        r->fRestLengthSq = r->fRestLength * r->fRestLength;
    }
}

void ECharacterRagDoll::ComputeSelfCollisionDistances() {
    for (strSelfCollisionConstraint* r = m_pSelfCollisionConstraints; r; r = r->pNext) {
        // For example, C and D 3 apart with a margin of 0.5 give a limit of 3.5, squared 12.25.
        r->fLimit = math::Vec3Distance(r->pC->vPosition, r->pD->vPosition) + r->fMargin;
        r->fLimitSq = r->fLimit * r->fLimit;
    }
}

void ECharacterRagDoll::BuildSDCTable() {
    BuildTable(m_pDistanceConstraints, m_SDCTable, m_iNumSDC, kSDCTableLabel);
}

void ECharacterRagDoll::BuildSSCDCTable() {
    BuildTable(m_pSelfCollisionConstraints, m_SSCDCTable, m_iNumSSCDC, kSSCDCTableLabel);
}

// The tables get whatever squared lengths the records hold at this moment, so this must follow
// both Compute calls and both Build calls.
void ECharacterRagDoll::StoreTableLengths() {
    StoreLengths(m_pDistanceConstraints, m_SDCTable, m_iNumSDC,
                 [](const strDistanceConstraint& r) { return r.fRestLengthSq; });
    StoreLengths(m_pSelfCollisionConstraints, m_SSCDCTable, m_iNumSSCDC,
                 [](const strSelfCollisionConstraint& r) { return r.fLimitSq; });
}

bool ECharacterRagDoll::CreateTriangleBuffer() {
    // Allocated once and then reused; each call only resets the count.
    if (!m_pCharacterCollisionTrojkaty) {
        m_pCharacterCollisionTrojkaty = new (std::nothrow) CollisionTriangle[MAX_COLLISION_TRIANGLES];
        if (!m_pCharacterCollisionTrojkaty) return false;
        g_Debug.AddAllocation(kTrianglesLabel);
    }
    m_iNumCollisionTriangles = 0;
    return true;
}

void ECharacterRagDoll::Integrate() {
    for (int32_t i = 0; i < m_iNumParticles; ++i) {
        ZParticle& p = m_Particles[i];
        const math::Vec3 now = p.vPosition;
        // A particle in contact loses its velocity: x and z stay put, only y drops by
        // GRAVITY_DROP, and its contact count is cleared.
        if (p.dwContactCount != 0) {
            p.vPosition.y = now.y - GRAVITY_DROP;
            p.dwContactCount = 0;
        } else {
            const math::Vec3& q = p.vPrevPosition;
            // Position Verlet: for example, a previous y of 10 and a current y of 9 give 8 -
            // GRAVITY_DROP.
            p.vPosition = {2.0f * now.x - q.x, 2.0f * now.y - q.y - GRAVITY_DROP, 2.0f * now.z - q.z};
        }
        p.vPrevPosition = now;
    }
}

void ECharacterRagDoll::SatisfyDistanceConstraints() {
    // Two particles that (nearly) coincide give no direction to push along:
    // they are pushed apart diagonally instead.
    constexpr float kCoincident = 0.01f, kSeparation = 0.1f;
    const strConstraintRow* row = m_SDCTable;
    for (int32_t k = 0; k < m_iNumSDC; ++k, ++row) {
        math::Vec3& a = *row->pA;
        math::Vec3& b = *row->pB;
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        if (std::fabs(dx) <= kCoincident && std::fabs(dy) <= kCoincident && std::fabs(dz) <= kCoincident) {
            // A is moved by -0.1 and B by +0.1 on each axis.
            Correct(a, b, 1.0f, 1.0f, 1.0f, kSeparation);
            continue;
        }
        const float r2 = row->fLengthSq;
        // f is 0 at the rest length, negative when the pair is too long, positive when too short.
        // For example, a rest length squared of 4 with a current length squared of 9 gives 4/13 -
        // 0.5 ≈ -0.19, so each end moves about 0.19 d toward the other.
        const float f = r2 / (dx * dx + dy * dy + dz * dz + r2) - 0.5f;
        Correct(a, b, dx, dy, dz, f);
    }
}

void ECharacterRagDoll::SatisfySelfCollisionConstraints() {
    const strConstraintRow* row = m_SSCDCTable;
    for (int32_t k = 0; k < m_iNumSSCDC; ++k, ++row) {
        math::Vec3& a = *row->pA;
        math::Vec3& b = *row->pB;
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float s = dx * dx + dy * dy + dz * dz;
        const float r2 = row->fLengthSq;
        if (!(r2 < s)) continue; // within the bound (or not comparable)
        // Reached only when the pair is farther apart than the bound, so f is negative and the two
        // are drawn toward each other.
        const float f = r2 / (s + r2) - 0.5f;
        Correct(a, b, dx, dy, dz, f);
    }
}

bool ECharacterRagDoll::IsLyingFlat() const {
    bool any = false;
    float low = 0, high = 0;
    for (const char* name : kTrunkParticles) {
        const ZParticle* p = FindParticle(name);
        if (!p) continue;
        const float y = p->vPosition.y;
        // The first particle found sets both low and high.
        if (!any || y < low) low = y;
        if (!any || y > high) high = y;
        any = true;
    }
    // False when no trunk particle exists. For example, heights spanning 1.0 to 1.3 pass only if
    // LYING_FLAT_SPAN exceeds 0.3.
    return any && high - low < LYING_FLAT_SPAN;
}

// Always succeeds; it restarts the time since activation.
bool ECharacterRagDoll::Wake() {
    m_dTimeSinceActivation = 0.0;
    m_bActive = 1;
    m_bWoken = 1;
    return true;
}

void ECharacterRagDoll::Destroy() {
    FreeDistanceConstraints();
    FreeSelfCollisionConstraints();
    if (m_pCharacterCollisionTrojkaty) {
        delete[] m_pCharacterCollisionTrojkaty;
        m_pCharacterCollisionTrojkaty = nullptr;
        g_Debug.RemoveAllocation(kTrianglesLabel);
    }
    m_iNumCollisionTriangles = 0;
    FreeTable(m_SDCTable, m_iNumSDC, kSDCTableLabel);
    FreeTable(m_SSCDCTable, m_iNumSSCDC, kSSCDCTableLabel);
    if (m_pCollisionFinder) {
        // The finder is taken back out of the collision manager before the pointer is dropped.
        g_CollisionMgr.RemoveFinder(m_pCollisionFinder);
        m_pCollisionFinder = nullptr;
    }
    // The named pointers alias slots that no longer hold particles.
    std::memset(m_pNamedParticles, 0, sizeof m_pNamedParticles);
    std::memset(m_pNamedPositions, 0, sizeof m_pNamedPositions);
    m_bBound = false;
    // A second call finds the lists and tables already empty and skips this loop, so the slot
    // counts are removed only once.
    if (m_bSlotsLive) {
        for (int32_t i = 0; i < MAX_PARTICLES; ++i) {
            m_Particles[i] = ZParticle{};
            g_Debug.RemoveAllocation(kParticleLabel);
        }
        m_bSlotsLive = false;
    }
    m_iNumParticles = 0;
}
