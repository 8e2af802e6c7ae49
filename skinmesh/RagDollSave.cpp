// The ragdoll's block in a saved game: its clocks, flags, impulses and rest
// history at fixed offsets, then the particles and both constraint kinds as
// counted records that carry their particles' names. The records are matched
// by name against what the death files made, so a block outlives a change of
// those files: what still matches is restored, the rest is dropped.
//
// The block has no length of its own; its counts delimit it. Reading takes the
// whole block into memory first (ReadRagDollBlock), so that a block cut short
// or claiming more than the stream holds is refused before anything of it is
// applied.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/SaveIo.h"
#include "physics/CollisionMgr.h"
#include "skinmesh/RagDoll.h"

namespace {

using Block = ECharacterRagDoll;

// Fixed fields.
constexpr size_t kStepTime = 0, kActivationParam = 4, kSpareFactor = 8, kTimeAccumulator = 12,
                 kSpareByte = 16, kSpares = 17, kWorldCollision = 25, kStepped = 26, kNumParticles = 27,
                 kSpareByte2 = 31, kSpare2 = 32, kImpulses = 36, kSimulatedTime = 228, kHeadStartFlag = 232,
                 kHeadStartPosition = 233, kLyingAtStart = 245, kRejected = 246, kWoken = 247, kActive = 248,
                 kTimeSinceActivation = 249, kRestHistory = 257, kParticleCount = 293;
static_assert(kImpulses + Block::NUM_HIT_IMPULSES * 16 == kSimulatedTime);
static_assert(kRestHistory + 36 == kParticleCount);
static_assert(kParticleCount + 4 == Block::SAVE_FIXED_SIZE);

// Particle record.
constexpr size_t kPtName = 0, kPtPosition = 64, kPtPrevPosition = 76, kPtSubStepEnd = 88, kPtSpare = 100,
                 kPtContacts = 124;
static_assert(kPtContacts + 4 == Block::SAVE_PARTICLE_SIZE);
// Constraint record.
constexpr size_t kCoNameA = 0, kCoNameB = 64, kCoFirst = 128, kCoSecond = 132;
static_assert(kCoSecond + 4 == Block::SAVE_CONSTRAINT_SIZE);

// A particle record's values after its name, for a const particle (writing)
// or not (reading).
template <class Particle, class Field> void ParticleFields(Particle& q, const Field& field) {
    field(kPtPosition, q.vPosition);
    field(kPtPrevPosition, q.vPrevPosition);
    field(kPtSubStepEnd, q.vSubStepEndPosition);
    field(kPtSpare, q.vSpare);
    field(kPtContacts, q.dwContactCount);
}

uint32_t Word(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// A name field as a string: zero-terminated within its 64 bytes.
void NameOf(const uint8_t* field, char (&out)[RAGDOLL_NAME_LEN]) {
    std::memcpy(out, field, RAGDOLL_NAME_LEN);
    out[RAGDOLL_NAME_LEN - 1] = '\0';
}

// The name written zero-filled, so that no byte of memory leaks into a save.
void PutName(uint8_t* field, const char* name) {
    std::memset(field, 0, RAGDOLL_NAME_LEN);
    std::memcpy(field, name, strnlen(name, RAGDOLL_NAME_LEN - 1));
}

template <class Record> uint32_t CountOf(const Record* head) {
    uint32_t n = 0;
    for (; head; head = head->pNext)
        ++n;
    return n;
}

template <class Record>
uint8_t* PutConstraints(uint8_t* p, const Record* head, float Record::*first, float Record::*second) {
    saveio::Put(p, CountOf(head));
    p += 4;
    for (const Record* r = head; r; r = r->pNext, p += Block::SAVE_CONSTRAINT_SIZE) {
        PutName(p + kCoNameA, r->pA->szName);
        PutName(p + kCoNameB, r->pB->szName);
        const saveio::ImageWriter field{p};
        field(kCoFirst, r->*first);
        field(kCoSecond, r->*second);
    }
    return p;
}

// Each record's two floats into the constraint it names, when there is one.
template <class Record, class Find>
const uint8_t* GetConstraints(const uint8_t* p, float Record::*first, float Record::*second, Find find) {
    const uint32_t count = Word(p);
    p += 4;
    for (uint32_t k = 0; k < count; ++k, p += Block::SAVE_CONSTRAINT_SIZE) {
        char a[RAGDOLL_NAME_LEN], b[RAGDOLL_NAME_LEN];
        NameOf(p + kCoNameA, a);
        NameOf(p + kCoNameB, b);
        if (Record* r = find(a, b)) {
            const saveio::ImageReader field{p};
            field(kCoFirst, r->*first);
            field(kCoSecond, r->*second);
        }
    }
    return p;
}

// n bytes of the stream appended to the block, no further than `left` when
// bounded. Read in pieces, so a count larger than the stream never makes the
// block larger than what was there.
bool Append(std::FILE* f, uint64_t n, uint64_t* left, std::vector<uint8_t>& block) {
    if (left) {
        if (n > *left) return false;
        *left -= n;
    }
    constexpr uint64_t kPiece = 1 << 16;
    while (n) {
        const size_t step = size_t(std::min(n, kPiece));
        const size_t at = block.size();
        block.resize(at + step);
        const size_t got = std::fread(block.data() + at, 1, step, f);
        g_BytesRead += uint32_t(got);
        if (got != step) return false;
        n -= step;
    }
    return true;
}

} // namespace

template <class Field> void ECharacterRagDoll::ExchangeSaveFields(const Field& field) {
    field(kStepTime, m_fStepTime);
    field(kActivationParam, m_fActivationParam);
    field(kSpareFactor, m_fSpareFactor);
    field(kTimeAccumulator, m_fTimeAccumulator);
    field(kSpareByte, m_bSpareByte);
    field(kSpares, m_fSpare);
    field(kWorldCollision, m_bWorldCollision);
    field(kStepped, m_bSteppedThisFrame);
    field(kSpareByte2, m_bSpareByte2);
    field(kSpare2, m_fSpare2);
    for (uint32_t i = 0; i < NUM_HIT_IMPULSES; ++i) {
        field(kImpulses + 16 * i, m_vHitImpulse[i]);
        field(kImpulses + 16 * i + 12, m_fHitImpulseTime[i]);
    }
    field(kSimulatedTime, m_fSimulatedTime);
    field(kHeadStartFlag, m_bHeadStartFlag);
    field(kHeadStartPosition, m_vHeadStartPosition);
    field(kLyingAtStart, m_bLyingAtStart);
    field(kRejected, m_bRejected);
    field(kWoken, m_bWoken);
    field(kActive, m_bActive);
    field(kTimeSinceActivation, m_dTimeSinceActivation);
    field(kRestHistory, m_vRestHistory);
}

size_t ECharacterRagDoll::SaveBlockSize() const {
    return SAVE_FIXED_SIZE + SAVE_PARTICLE_SIZE * CountOf(FirstParticle()) + 4 +
           SAVE_CONSTRAINT_SIZE * CountOf(m_pDistanceConstraints) + 4 +
           SAVE_CONSTRAINT_SIZE * CountOf(m_pSelfCollisionConstraints);
}

void ECharacterRagDoll::SaveState(std::FILE* f) {
    if (!f) return;
    std::vector<uint8_t> image(SaveBlockSize(), 0);
    uint8_t* p = image.data();
    ExchangeSaveFields(saveio::ImageWriter{p});
    saveio::Put(p + kNumParticles, uint32_t(m_iNumParticles));
    saveio::Put(p + kParticleCount, CountOf(FirstParticle()));
    p += SAVE_FIXED_SIZE;
    for (const ZParticle* q = FirstParticle(); q; q = q->pNext, p += SAVE_PARTICLE_SIZE) {
        PutName(p + kPtName, q->szName);
        ParticleFields(*q, saveio::ImageWriter{p});
    }
    p = PutConstraints(p, m_pDistanceConstraints, &strDistanceConstraint::fRestLength,
                       &strDistanceConstraint::fRestLengthSq);
    PutConstraints(p, m_pSelfCollisionConstraints, &strSelfCollisionConstraint::fLimit,
                   &strSelfCollisionConstraint::fLimitSq);
    FileWriteBytes(f, image.data(), uint32_t(image.size()));
}

ragdoll::BlockRead ragdoll::ReadBlock(std::FILE* f, uint64_t* left, std::vector<uint8_t>& block) {
    block.clear();
    if (!Append(f, ECharacterRagDoll::SAVE_FIXED_SIZE, left, block)) return BlockRead::EndsEarly;
    // No ragdoll holds more particles; a larger count is not a block.
    if (Word(block.data() + kParticleCount) > uint32_t(ECharacterRagDoll::MAX_PARTICLES))
        return BlockRead::TooManyParticles;
    auto records = [&](size_t countAt, uint64_t recordSize) {
        return Append(f, uint64_t(Word(block.data() + countAt)) * recordSize, left, block);
    };
    auto count = [&] { return Append(f, 4, left, block); };
    if (!records(kParticleCount, ECharacterRagDoll::SAVE_PARTICLE_SIZE) || !count())
        return BlockRead::EndsEarly;
    if (!records(block.size() - 4, ECharacterRagDoll::SAVE_CONSTRAINT_SIZE) || !count())
        return BlockRead::EndsEarly;
    if (!records(block.size() - 4, ECharacterRagDoll::SAVE_CONSTRAINT_SIZE)) return BlockRead::EndsEarly;
    return BlockRead::Whole;
}

const char* ragdoll::BlockReadText(BlockRead r) {
    switch (r) {
    case BlockRead::Whole:
        return "whole";
    case BlockRead::EndsEarly:
        return "ends early";
    case BlockRead::TooManyParticles:
        return "counts more than 160 particles";
    }
    return "?";
}

void ECharacterRagDoll::ApplyState(const std::vector<uint8_t>& block) {
    // The next gathering makes its finder afresh around where the body is now.
    if (m_pCollisionFinder) {
        g_CollisionMgr.RemoveFinder(m_pCollisionFinder);
        m_pCollisionFinder = nullptr;
    }
    const uint8_t* p = block.data();
    // The particle count at its fixed place is the saving ragdoll's; the
    // particles here are those the death files made.
    ExchangeSaveFields(saveio::ImageReader{p});
    const uint32_t particles = Word(p + kParticleCount);
    p += SAVE_FIXED_SIZE;
    for (uint32_t k = 0; k < particles; ++k, p += SAVE_PARTICLE_SIZE) {
        char name[RAGDOLL_NAME_LEN];
        NameOf(p + kPtName, name);
        ZParticle* q = FindParticle(name);
        if (q) ParticleFields(*q, saveio::ImageReader{p});
    }
    p = GetConstraints(p, &strDistanceConstraint::fRestLength, &strDistanceConstraint::fRestLengthSq,
                       [&](const char* a, const char* b) { return FindDistanceConstraint(a, b); });
    GetConstraints(p, &strSelfCollisionConstraint::fLimit, &strSelfCollisionConstraint::fLimitSq,
                   [&](const char* a, const char* b) { return FindSelfCollisionConstraint(a, b); });
    StoreTableLengths();
}

bool ECharacterRagDoll::LoadState(std::FILE* f) {
    if (!f) return false;
    std::vector<uint8_t> block;
    const ragdoll::BlockRead r = ragdoll::ReadBlock(f, nullptr, block);
    if (r != ragdoll::BlockRead::Whole) {
        g_Console.Printf("ECharacterRagDoll::LoadState(): the block %s; the ragdoll keeps its state",
                         ragdoll::BlockReadText(r));
        return false;
    }
    ApplyState(block);
    return true;
}
