// The ragdoll's save block on the test character: every fixed field and the
// first record of each kind at its offset, the block's length from its
// counts, a load into another character's ragdoll that gives the same block
// back and the same rest lengths to the solver; a ragdoll never activated
// loads inactive; names the death files lack are skipped; a body saved while
// it falls and one saved at rest go on, in a fresh instance, exactly as the
// saved one goes on; a loaded ragdoll gives back everything it holds. On a
// small hand-made ragdoll, a block cut at every byte and one whose counts
// claim more than follows are refused with nothing applied.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "physics/CollisionMgr.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/ConsoleLines.h"

namespace {

using Bytes = std::vector<uint8_t>;
using math::Vec3;

template <class T> Bytes Of(const T& v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
Bytes Of(const Vec3& v) {
    return Of(std::array<float, 3>{v.x, v.y, v.z});
}
Bytes Name(const char* name) {
    Bytes b(RAGDOLL_NAME_LEN, 0);
    std::memcpy(b.data(), name, std::strlen(name));
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a writer puts into a temporary file, as bytes.
template <class Write> Bytes Written(Write write) {
    os::File file(std::tmpfile());
    write(file.get());
    Bytes out(size_t(std::ftell(file.get())));
    std::rewind(file.get());
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), file.get()), out.size());
    return out;
}
Bytes Saved(ECharacterRagDoll& rd) {
    return Written([&](std::FILE* f) { rd.SaveState(f); });
}
Bytes Saved(ESkinMesh& skin) {
    return Written([&](std::FILE* f) { skin.SaveGame(f); });
}

// A stream holding the bytes (an empty one too).
os::File Stream(Bytes& bytes) {
    return os::File(bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb"));
}
bool LoadState(ECharacterRagDoll& rd, Bytes bytes) {
    os::File f = Stream(bytes);
    return rd.LoadState(f.get());
}
bool LoadGame(ESkinMesh& skin, Bytes bytes, std::optional<uint32_t> length) {
    os::File f = Stream(bytes);
    return skin.LoadGame(f.get(), length);
}

template <class Record> uint32_t Count(const Record* r) {
    uint32_t n = 0;
    for (; r; r = r->pNext)
        ++n;
    return n;
}

class RagDollSave : public CharacterDir {
  protected:
    // A character killed standing ("stoi"), its death drawn from a fixed seed.
    ESkinMesh& Dead(ESkinMesh& skin) {
        skin.SetAnimation("stoi", true, 0.0, 1.0);
        Frame(skin, 0.05f);
        os::Srand(77);
        skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
        EXPECT_TRUE(skin.m_pRagDoll->m_bActive);
        return skin;
    }
    static std::vector<Vec3> Positions(const ECharacterRagDoll& rd) {
        std::vector<Vec3> out;
        for (const ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
            out.push_back(p->vPosition);
        return out;
    }
    static std::vector<math::Matrix> Matrices(const ESkinMesh& skin) {
        std::vector<math::Matrix> out;
        for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
            out.push_back(skin.m_pNodes[i].mWorld);
        return out;
    }
    static bool SameBits(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
    }
    static bool SameBits(const std::vector<math::Matrix>& a, const std::vector<math::Matrix>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(math::Matrix)) == 0;
    }
    // The saved body and the one loaded from its block, frame by frame: the
    // same particles to the bit and the same skeleton.
    void GoOnAlike(ESkinMesh& saved, ESkinMesh& loaded, int frames) {
        for (int i = 0; i < frames; ++i) {
            Frame(saved, 1.0f / 30.0f);
            Frame(loaded, 1.0f / 30.0f);
            ASSERT_TRUE(SameBits(Positions(*saved.m_pRagDoll), Positions(*loaded.m_pRagDoll)))
                << "frame " << i;
            ASSERT_TRUE(SameBits(Matrices(saved), Matrices(loaded))) << "frame " << i;
        }
    }
};

TEST_F(RagDollSave, EveryFieldLiesAtItsOffsetAndComesBack) {
    ESkinMesh& a = Start();
    ESkinMesh& b = Character();
    ECharacterRagDoll& rd = *a.m_pRagDoll;
    rd.m_fStepTime = 0.0215f;
    rd.m_fActivationParam = 0.9f;
    rd.m_fSpareFactor = 1.5f;
    rd.m_fTimeAccumulator = -0.0048f;
    rd.m_bSpareByte = 0x21;
    rd.m_fSpare[0] = 2.5f;
    rd.m_fSpare[1] = 3.5f;
    rd.m_bWorldCollision = 1;
    rd.m_bSteppedThisFrame = 1;
    rd.m_bSpareByte2 = 0x31;
    rd.m_fSpare2 = 4.5f;
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_HIT_IMPULSES; ++i) {
        rd.m_vHitImpulse[i] = {float(i), float(i) + 0.25f, float(i) + 0.5f};
        rd.m_fHitImpulseTime[i] = 0.125f * float(i + 1);
    }
    rd.m_fSimulatedTime = 1.75f;
    rd.m_vHeadStartPosition = {5, 6, 7};
    rd.m_bLyingAtStart = 1;
    rd.m_bRejected = 1;
    rd.m_bWoken = 1;
    rd.m_bActive = 1;
    rd.m_dTimeSinceActivation = 2.0625;
    rd.m_vRestHistory[0] = {8, 9, 10};
    rd.m_vRestHistory[1] = {11, 12, 13};
    rd.m_vRestHistory[2] = {14, 15, 16};
    ZParticle& first = *rd.FirstParticle();
    first.vPosition = {17, 18, 19};
    first.vPrevPosition = {20, 21, 22};
    first.vSubStepEndPosition = {23, 24, 25};
    first.vImpulseStartPosition = {-1, -1, -1}; // not saved
    first.vSpare[0] = {26, 27, 28};
    first.vSpare[1] = {29, 30, 31};
    first.dwContactCount = 3;
    strDistanceConstraint& d = *rd.m_pDistanceConstraints;
    d.fRestLength = 6.0f;
    d.fRestLengthSq = 36.0f;
    strSelfCollisionConstraint& s = *rd.m_pSelfCollisionConstraints;
    s.fLimit = 7.0f;
    s.fLimitSq = 49.0f;

    const Bytes block = Saved(rd);
    const uint32_t P = Count(rd.FirstParticle()), D = Count(rd.m_pDistanceConstraints),
                   S = Count(rd.m_pSelfCollisionConstraints);
    ASSERT_EQ(P, uint32_t(rd.m_iNumParticles));
    ASSERT_GT(D, 0u);
    ASSERT_GT(S, 0u);
    ASSERT_EQ(block.size(), 297 + 128 * P + 4 + 136 * D + 4 + 136 * S);
    EXPECT_EQ(rd.SaveBlockSize(), block.size());

    const size_t particles = 297, distances = particles + 128 * P + 4, selfs = distances + 136 * D + 4;
    Bytes impulses;
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_HIT_IMPULSES; ++i)
        impulses = Cat({impulses, Of(rd.m_vHitImpulse[i]), Of(rd.m_fHitImpulseTime[i])});
    struct Field {
        const char* name;
        size_t offset;
        Bytes bytes;
    };
    const Field fields[] = {
        {"fixed step", 0, Of(0.0215f)},
        {"activation value", 4, Of(0.9f)},
        {"spare factor", 8, Of(1.5f)},
        {"accumulator", 12, Of(-0.0048f)},
        {"spare byte", 16, {0x21}},
        {"spare floats", 17, Of(std::array<float, 2>{2.5f, 3.5f})},
        {"world collision, stepped", 25, {1, 1}},
        {"particles in use", 27, Of(uint32_t(rd.m_iNumParticles))},
        {"second spare byte", 31, {0x31}},
        {"spare float", 32, Of(4.5f)},
        {"impulses and their timers", 36, impulses},
        {"simulated time", 228, Of(1.75f)},
        {"reserved zero", 232, {0}},
        {"head start", 233, Of(Vec3{5, 6, 7})},
        {"lying at start, rejected, woken, active", 245, {1, 1, 1, 1}},
        {"time since activation", 249, Of(2.0625)},
        {"rest history", 257, Of(std::array<float, 9>{8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"particle count", 293, Of(P)},
        {"first particle", particles,
         Cat({Name(first.szName),
              Of(std::array<float, 15>{17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}),
              Of(uint32_t(3))})},
        {"second particle's name", particles + 128, Name(first.pNext->szName)},
        {"distance count", distances - 4, Of(D)},
        {"first distance constraint", distances,
         Cat({Name(d.pA->szName), Name(d.pB->szName), Of(6.0f), Of(36.0f)})},
        {"self-collision count", selfs - 4, Of(S)},
        {"first self-collision constraint", selfs,
         Cat({Name(s.pA->szName), Name(s.pB->szName), Of(7.0f), Of(49.0f)})},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_LE(f.offset + f.bytes.size(), block.size());
        EXPECT_EQ(Bytes(block.begin() + long(f.offset), block.begin() + long(f.offset + f.bytes.size())),
                  f.bytes);
    }

    // Into the other character's ragdoll: the same block back, the rest
    // values in the solver's rows, no finder until the next gathering.
    ECharacterRagDoll& other = *b.m_pRagDoll;
    other.GatherWorldTriangles();
    ASSERT_NE(other.m_pCollisionFinder, nullptr);
    EXPECT_TRUE(LoadState(other, block));
    EXPECT_TRUE(Saved(other) == block);
    EXPECT_EQ(other.m_pCollisionFinder, nullptr);
    EXPECT_EQ(other.m_SDCTable[0].fLengthSq, 36.0f);
    EXPECT_EQ(other.m_SSCDCTable[0].fLengthSq, 49.0f);
    EXPECT_EQ(other.m_iNumParticles, rd.m_iNumParticles);
}

TEST_F(RagDollSave, ARagdollNeverActivatedLoadsInactive) {
    ESkinMesh& a = Start();
    ESkinMesh& b = Dead(Character());
    Frame(b, 1.0f / 30.0f);
    ASSERT_EQ(a.m_pRagDoll->m_bActive, 0);
    EXPECT_TRUE(LoadState(*b.m_pRagDoll, Saved(*a.m_pRagDoll)));
    EXPECT_EQ(b.m_pRagDoll->m_bActive, 0);
    EXPECT_FALSE(b.m_pRagDoll->Update());
    // Never measured: rest lengths of 0 in the solver.
    EXPECT_EQ(b.m_pRagDoll->m_SDCTable[0].fLengthSq, 0.0f);
}

TEST_F(RagDollSave, NamesTheDeathFilesLackAreSkipped) {
    ESkinMesh& a = Dead(Start());
    ESkinMesh& b = Dead(Character());
    for (int i = 0; i < 4; ++i)
        Frame(a, 1.0f / 30.0f);
    ECharacterRagDoll& from = *a.m_pRagDoll;
    ECharacterRagDoll& into = *b.m_pRagDoll;
    Bytes block = Saved(from);
    // The first particle and the first distance constraint's A renamed to a
    // name no particle has; the second particle's name in other letter case.
    const size_t distances = 297 + 128 * size_t(from.m_iNumParticles) + 4;
    std::memcpy(block.data() + 297, Name("nieznany").data(), RAGDOLL_NAME_LEN);
    std::memcpy(block.data() + distances, Name("nieznany").data(), RAGDOLL_NAME_LEN);
    std::string upper = from.FirstParticle()->pNext->szName;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::memcpy(block.data() + 297 + 128, Name(upper.c_str()).data(), RAGDOLL_NAME_LEN);

    const Vec3 ownFirst = into.FirstParticle()->vPosition;
    const float ownRest = into.m_pDistanceConstraints->fRestLength;
    ASSERT_NE(ownFirst, from.FirstParticle()->vPosition);
    g_Console.Print(kMark);
    EXPECT_TRUE(LoadState(into, block));
    EXPECT_EQ(into.FirstParticle()->vPosition, ownFirst);
    EXPECT_EQ(into.FirstParticle()->pNext->vPosition, from.FirstParticle()->pNext->vPosition);
    EXPECT_EQ(into.m_pDistanceConstraints->fRestLength, ownRest);
    EXPECT_EQ(into.m_pDistanceConstraints->pNext->fRestLength,
              from.m_pDistanceConstraints->pNext->fRestLength);
    // Every other particle took the saved values.
    std::vector<Vec3> want = Positions(from), got = Positions(into);
    want.erase(want.begin());
    got.erase(got.begin());
    EXPECT_TRUE(SameBits(want, got));
    EXPECT_TRUE(support::LinesSince(kMark).empty()) << "no line for a skipped name";
}

// Saved through the instance's block, loaded into a fresh character.
TEST_F(RagDollSave, AFallingBodyGoesOnAsIfNeverSaved) {
    ESkinMesh& saved = Dead(Start());
    for (int i = 0; i < 15; ++i) // half a second into the fall
        Frame(saved, 1.0f / 30.0f);
    ASSERT_TRUE(saved.m_pRagDoll->m_bActive);
    ESkinMesh& loaded = Character();
    const Bytes block = Saved(saved);
    // ZT_SKIN_BLOCK_SEEDS=DIR writes the block as seeds of the skinned-block
    // fuzz target: its first byte odd (with a length, nothing after) or even.
    if (const char* dir = std::getenv("ZT_SKIN_BLOCK_SEEDS"))
        for (auto [name, mode] : {std::pair{"falling_with_length", 1}, {"falling_without_length", 0}}) {
            std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
            out.put(char(mode));
            out.write(reinterpret_cast<const char*>(block.data()), long(block.size()));
        }
    ASSERT_TRUE(LoadGame(loaded, block, uint32_t(block.size())));
    EXPECT_TRUE(Saved(loaded) == block);
    EXPECT_TRUE(SameBits(Positions(*saved.m_pRagDoll), Positions(*loaded.m_pRagDoll)));
    GoOnAlike(saved, loaded, 20);
}

TEST_F(RagDollSave, ABodyAtRestStaysAtRest) {
    ESkinMesh& saved = Dead(Start());
    // No floor here: the 8 s limit switches it off.
    for (int i = 0; i < 30 * 9 && saved.m_pRagDoll->m_bActive; ++i)
        Frame(saved, 1.0f / 30.0f);
    ASSERT_FALSE(saved.m_pRagDoll->m_bActive);
    ESkinMesh& loaded = Character();
    const Bytes block = Saved(saved);
    ASSERT_TRUE(LoadGame(loaded, block, std::nullopt));
    EXPECT_TRUE(Saved(loaded) == block);
    GoOnAlike(saved, loaded, 10);
    EXPECT_FALSE(loaded.m_pRagDoll->m_bActive);
}

TEST_F(RagDollSave, ALoadedRagdollGivesEverythingBackOnDestroy) {
    ESkinMesh& skin = Dead(Start());
    Frame(skin, 1.0f / 30.0f);
    ECharacterRagDoll& rd = *skin.m_pRagDoll;
    ASSERT_TRUE(LoadState(rd, Saved(rd)));
    Frame(skin, 1.0f / 30.0f); // a new finder for the loaded body
    ASSERT_NE(rd.m_pCollisionFinder, nullptr);
    const int finders = g_CollisionMgr.NumFinders();
    rd.Destroy();
    for (const char* label : {"ZParticle", "strDistanceConstraint", "strSelfCollisionConstraint",
                              "m_SDCTable", "m_SSCDCTable", "m_pCharacterCollisionTrojkaty"})
        EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
    EXPECT_EQ(rd.m_pCollisionFinder, nullptr);
    EXPECT_EQ(g_CollisionMgr.NumFinders(), finders - 1);
    EXPECT_EQ(rd.m_iNumParticles, 0);
    EXPECT_EQ(rd.m_iNumSDC, 0);
    EXPECT_EQ(rd.m_iNumSSCDC, 0);
}

// A ragdoll of three particles, two links and one bound.
class SmallRagDoll : public ::testing::Test {
  protected:
    static constexpr const char* kMark = "--- small ragdoll mark ---";
    static void Make(ECharacterRagDoll& rd, float seed) {
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(rd.AddParticle(name, nullptr, false, 0.0f, nullptr));
        ASSERT_TRUE(rd.AddDistanceConstraint("a", "b", 0, 0, false, 0, 0, "ab"));
        ASSERT_TRUE(rd.AddDistanceConstraint("b", "c", 0, 0, false, 0, 0, "bc"));
        ASSERT_TRUE(rd.AddSelfCollisionConstraint("a", "c", 0, 0, "a", "b", 1.0f));
        rd.BuildSDCTable();
        rd.BuildSSCDCTable();
        float v = seed;
        for (ZParticle* p = rd.FirstParticle(); p; p = p->pNext) {
            p->vPosition = {v, v + 1, v + 2};
            p->vPrevPosition = {v + 3, v + 4, v + 5};
            v += 10;
        }
        rd.ComputeRestLengths();
        rd.ComputeSelfCollisionDistances();
        rd.StoreTableLengths();
        rd.m_fSimulatedTime = seed;
        rd.m_bActive = seed > 0;
    }
};

TEST_F(SmallRagDoll, ABlockCutAnywhereIsRefusedWithNothingApplied) {
    ECharacterRagDoll from, into;
    Make(from, 1.0f);
    Make(into, -50.0f);
    const Bytes block = Saved(from), own = Saved(into);
    ASSERT_EQ(block.size(), 297u + 3 * 128 + 4 + 2 * 136 + 4 + 136);
    for (size_t cut = 0; cut < block.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(LoadState(into, Bytes(block.begin(), block.begin() + long(cut))));
        ASSERT_TRUE(Saved(into) == own);
        // Bounded to the cut inside a longer stream: no byte past it read.
        Bytes whole = block;
        os::File f = Stream(whole);
        uint64_t left = cut;
        Bytes read;
        EXPECT_EQ(ragdoll::ReadBlock(f.get(), &left, read), ragdoll::BlockRead::EndsEarly);
        EXPECT_LE(std::ftell(f.get()), long(cut));
    }
    EXPECT_TRUE(LoadState(into, block));
    EXPECT_TRUE(Saved(into) == block);
}

TEST_F(SmallRagDoll, CountsBeyondWhatFollowsAreRefused) {
    ECharacterRagDoll from, into;
    Make(from, 1.0f);
    Make(into, -50.0f);
    const Bytes block = Saved(from), own = Saved(into);
    const size_t distances = 297 + 3 * 128, selfs = distances + 4 + 2 * 136;
    struct Case {
        const char* name;
        size_t at;
        uint32_t count;
        const char* line;
    } cases[] = {
        {"one particle more", 293, 4, "ends early"},
        {"a huge particle count", 293, 0xFFFFFFFFu, "counts more than 160 particles"},
        {"one distance constraint more", distances, 3, "ends early"},
        {"a huge distance count", distances, 0x7FFFFFFFu, "ends early"},
        {"a huge self-collision count", selfs, 0xFFFFFFFFu, "ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = block;
        std::memcpy(bad.data() + c.at, &c.count, 4);
        g_Console.Print(kMark);
        EXPECT_FALSE(LoadState(into, bad));
        EXPECT_TRUE(Saved(into) == own);
        std::string printed;
        for (const std::string& line : support::LinesSince(kMark))
            printed += line;
        EXPECT_EQ(printed, std::string("ECharacterRagDoll::LoadState(): the block ") + c.line +
                               "; the ragdoll keeps its state");
    }
}

} // namespace
