// The particle ragdoll's model and inner loop: particle slots and their list,
// the two constraint lists and their solver tables, rest lengths and limits,
// the lying-flat test, wake-up and teardown (every tracked block given
// back), and the integration and relaxation sweeps, whose results are
// checked to the bit against values worked out by hand in single precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "physics/CollisionMgr.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"

namespace rag_doll_test {

namespace {

using math::Vec3;

// Printed at each test's start; the console checks read only lines after it.
constexpr const char* kMark = "--- ragdoll test mark ---";

// Allocation labels counted in DestroyGivesBackEveryBlockAndTheFinder, in the same order as its
// counts array.
constexpr const char* kLabels[] = {"ZParticle",  "strDistanceConstraint", "strSelfCollisionConstraint",
                                   "m_SDCTable", "m_SSCDCTable",          "m_pCharacterCollisionTrojkaty"};

class RagDoll : public ::testing::Test {
  protected:
    // Tracking is switched on and the records cleared before the ragdoll is made, so the counts
    // include the blocks its construction takes.
    void SetUp() override {
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
        g_Console.Print(kMark);
        rd = std::make_unique<ECharacterRagDoll>();
    }

    // Adds particles by name at the given positions (at rest).
    void Add(std::initializer_list<std::pair<const char*, Vec3>> particles) {
        // Each particle gets no node name, a false flag, a value of 0 and no second name, then the
        // same current and previous position so it starts at rest.
        for (const auto& [name, at] : particles) {
            ASSERT_TRUE(rd->AddParticle(name, nullptr, false, 0.0f, nullptr)) << name;
            // Looked up by name after adding, since AddParticle returns only success.
            ZParticle* p = rd->FindParticle(name);
            p->vPosition = p->vPrevPosition = at;
        }
    }
    void Link(const char* a, const char* b) {
        // Zero parameters, no flag, number and value 0 and an empty name: only the two ends matter
        // to the tests that use it.
        ASSERT_TRUE(rd->AddDistanceConstraint(a, b, 0, 0, false, 0, 0, ""));
    }
    // Rest lengths from the positions now, and the tables with them.
    void Activate() {
        // The order the tests rely on: rest lengths, then self-collision limits, then both tables,
        // then the table lengths; afterwards each row's fLengthSq is the square of its rest length
        // or limit.
        rd->ComputeRestLengths();
        rd->ComputeSelfCollisionDistances();
        rd->BuildSDCTable();
        rd->BuildSSCDCTable();
        rd->StoreTableLengths();
    }
    // A const reference into the particle, so a later sweep's move shows through it.
    const Vec3& At(const char* name) const { return rd->FindParticle(name)->vPosition; }

    // Ties g_bTrackAllocations to the fixture, since SetUp switches it on.
    support::Restore<bool> tracking{g_bTrackAllocations};
    std::unique_ptr<ECharacterRagDoll> rd;
};

// Exact float equality on each axis, since the integration and sweep results are worked out to the
// bit.
void ExpectVec(const Vec3& got, const Vec3& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// ---- Particles ---------------------------------------------------------------

TEST_F(RagDoll, ParticlesTakeSlotsInOrderAndFindTheirNodes) {
    // A two-node table whose second name differs from "bip01_head" only in case.
    ESkinMesh skin;
    ASSERT_TRUE(skin.MakeNodeTable(2));
    std::strcpy(skin.m_pNodes[0].szName, "Bip01");
    std::strcpy(skin.m_pNodes[1].szName, "Bip01_Head");
    rd->m_pSkinMesh = &skin;

    EXPECT_EQ(rd->FirstParticle(), nullptr);
    EXPECT_EQ(rd->FindParticle(""), nullptr); // the cleared first slot is no particle
    // Node names match regardless of case, so "bip01_head" finds the second node; the flag, value
    // and second name are stored as given.
    ASSERT_TRUE(rd->AddParticle("a", "bip01_head", true, 2.5f, "second"));
    // An empty node name, like one that matches no node (c), leaves pNode null.
    ASSERT_TRUE(rd->AddParticle("b", "", false, 0.0f, nullptr));
    ASSERT_TRUE(rd->AddParticle("c", "nobody", false, 0.0f, ""));

    // Slots fill in the order of adding, and pNext links them in that order, with the last ending
    // the list.
    ASSERT_EQ(rd->m_iNumParticles, 3);
    EXPECT_EQ(rd->FirstParticle(), &rd->m_Particles[0]);
    EXPECT_EQ(rd->m_Particles[0].pNext, &rd->m_Particles[1]);
    EXPECT_EQ(rd->m_Particles[1].pNext, &rd->m_Particles[2]);
    EXPECT_EQ(rd->m_Particles[2].pNext, nullptr);
    // Particle lookup ignores case; null and unknown names give null.
    EXPECT_EQ(rd->FindParticle("B"), &rd->m_Particles[1]);
    EXPECT_EQ(rd->FindParticle("d"), nullptr);
    EXPECT_EQ(rd->FindParticle(nullptr), nullptr);

    const ZParticle& a = rd->m_Particles[0];
    EXPECT_EQ(a.pNode, &skin.m_pNodes[1]);
    EXPECT_EQ(a.bFlag, 1);
    EXPECT_EQ(a.fValue, 2.5f);
    EXPECT_STREQ(a.szSecondName, "second");
    EXPECT_EQ(rd->m_Particles[1].pNode, nullptr);
    EXPECT_EQ(rd->m_Particles[2].pNode, nullptr);
    // A null second name is stored as an empty string.
    EXPECT_STREQ(rd->m_Particles[1].szSecondName, "");
}

TEST_F(RagDoll, LongNamesAreCutToTheirField) {
    // 80 characters, longer than either name field holds.
    const std::string longName(80, 'q');
    ASSERT_TRUE(rd->AddParticle(longName.c_str(), nullptr, false, 0, longName.c_str()));
    ASSERT_TRUE(rd->AddParticle("x", nullptr, false, 0, nullptr));
    // Both name fields keep the first 63 characters.
    const std::string cut(63, 'q');
    EXPECT_EQ(rd->m_Particles[0].szName, cut);
    EXPECT_EQ(rd->m_Particles[0].szSecondName, cut);
    // The cut name finds the particle, so lookups work with the stored form.
    EXPECT_EQ(rd->FindParticle(cut.c_str()), &rd->m_Particles[0]);
    ASSERT_TRUE(rd->AddDistanceConstraint(cut.c_str(), "x", 0, 0, false, 0, 0, longName.c_str()));
    // The constraint's name is cut the same way.
    EXPECT_EQ(rd->m_pDistanceConstraints->szName, cut);
}

TEST_F(RagDoll, TheParticleAfterTheLastSlotIsRefused) {
    // Up to MAX_PARTICLES particles are accepted without a console line.
    for (int i = 0; i < ECharacterRagDoll::MAX_PARTICLES; ++i)
        ASSERT_TRUE(rd->AddParticle(("p" + std::to_string(i)).c_str(), nullptr, false, 0, nullptr));
    EXPECT_FALSE(support::PrintedSince(kMark, [](const std::string& l) { return !l.empty(); }));

    // The next one is refused with a single console line; the count, the lookup and the list's end
    // are unchanged.
    EXPECT_FALSE(rd->AddParticle("extra", nullptr, false, 0, nullptr));
    EXPECT_EQ(support::LinesSince(kMark), std::vector<std::string>{"Too Many Particles In RagDoll!"});
    EXPECT_EQ(rd->m_iNumParticles, ECharacterRagDoll::MAX_PARTICLES);
    EXPECT_EQ(rd->FindParticle("extra"), nullptr);
    EXPECT_EQ(rd->m_Particles[ECharacterRagDoll::MAX_PARTICLES - 1].pNext, nullptr);
    // Walking pNext from the first particle visits exactly MAX_PARTICLES slots.
    int walked = 0;
    for (ZParticle* p = rd->FirstParticle(); p; p = p->pNext)
        ++walked;
    EXPECT_EQ(walked, ECharacterRagDoll::MAX_PARTICLES);
}

// ---- Constraints and tables ----------------------------------------------------

TEST_F(RagDoll, ConstraintListsRunNewestFirstAndTheirTablesFollow) {
    // a-b is 3 long and b-c is 4, so the rest lengths after Activate are 3 and 4.
    Add({{"a", {0, 0, 0}}, {"b", {0, 3, 0}}, {"c", {0, 3, 4}}});
    // Every field gets a distinct value, to check where each one lands.
    ASSERT_TRUE(rd->AddDistanceConstraint("a", "b", 1.5f, 2.5f, true, 7, 9.0f, "ab"));
    Link("b", "c");

    // The list is newest first: b-c, added second, is its head.
    const strDistanceConstraint* first = rd->m_pDistanceConstraints;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->pNext, nullptr);
    const strDistanceConstraint* second = first->pNext;
    EXPECT_EQ(second->pNext, nullptr);
    EXPECT_STREQ(first->pA->szName, "b");
    EXPECT_STREQ(first->pB->szName, "c");
    EXPECT_STREQ(second->pA->szName, "a");
    // Lookup ignores the order of the two ends and the case of their names.
    EXPECT_EQ(rd->FindDistanceConstraint("b", "a"), second);
    EXPECT_EQ(rd->FindDistanceConstraint("A", "B"), second);
    // a and c are not joined, so no constraint is found.
    EXPECT_EQ(rd->FindDistanceConstraint("a", "c"), nullptr);
    EXPECT_EQ(rd->FindDistanceConstraint(nullptr, "a"), nullptr);
    // The two parameters are stored twice over in the four slots of fParams.
    const float params[] = {1.5f, 2.5f, 1.5f, 2.5f};
    EXPECT_EQ(0, std::memcmp(second->fParams, params, sizeof params));
    EXPECT_EQ(second->bFlag, 1);
    EXPECT_EQ(second->iNumber, 7);
    EXPECT_EQ(second->fValue, 9.0f);
    EXPECT_STREQ(second->szName, "ab");
    // Rest lengths stay 0 until ComputeRestLengths runs.
    EXPECT_EQ(second->fRestLength, 0.0f);

    Activate();
    EXPECT_EQ(second->fRestLength, 3.0f);
    EXPECT_EQ(second->fRestLengthSq, 9.0f);
    EXPECT_EQ(first->fRestLength, 4.0f);
    // One row per distance constraint, in list order.
    ASSERT_EQ(rd->m_iNumSDC, 2);
    const strConstraintRow* rows = rd->m_SDCTable;
    // Rows hold pointers to the particles' positions, so a sweep over the table moves the
    // particles themselves.
    EXPECT_EQ(rows[0].pA, &rd->FindParticle("b")->vPosition);
    EXPECT_EQ(rows[0].pB, &rd->FindParticle("c")->vPosition);
    EXPECT_EQ(rows[0].fLengthSq, 16.0f);
    EXPECT_EQ(rows[1].pA, &rd->FindParticle("a")->vPosition);
    EXPECT_EQ(rows[1].pB, &rd->FindParticle("b")->vPosition);
    EXPECT_EQ(rows[1].fLengthSq, 9.0f);
    // No self-collision record, no table.
    EXPECT_EQ(rd->m_iNumSSCDC, 0);
    EXPECT_EQ(rd->m_SSCDCTable, nullptr);

    // Building again replaces the table; freeing the list leaves it.
    rd->BuildSDCTable();
    // After a second build only one table block is live, so the old one was given back.
    EXPECT_EQ(g_Debug.GetAllocationCount("m_SDCTable"), 1u);
    // Freeing the list leaves the table and its count; the rows point at particle positions, not
    // at list nodes.
    rd->FreeDistanceConstraints();
    EXPECT_EQ(rd->m_pDistanceConstraints, nullptr);
    EXPECT_EQ(g_Debug.GetAllocationCount("strDistanceConstraint"), 0u);
    EXPECT_EQ(rd->m_iNumSDC, 2);
}

TEST_F(RagDoll, SelfCollisionLimitsAreTheMeasuringPairsDistancePlusTheMargin) {
    Add({{"a", {0, 0, 0}}, {"b", {0, 1, 0}}, {"c", {1, 1, 1}}, {"d", {7, 9, 1}}});
    // The limit is the distance of the measuring pair c-d, |(6, 8, 0)| = 10, plus the margin: 10 -
    // 2 = 8, squared 64.
    ASSERT_TRUE(rd->AddSelfCollisionConstraint("a", "b", 0.25f, 0.75f, "c", "d", -2.0f));
    // The same pair again with margin 1 gives limit 11, squared 121.
    ASSERT_TRUE(rd->AddSelfCollisionConstraint("a", "b", 0, 0, "c", "d", 1.0f)); // listed twice, kept twice
    // Measured on its own pair a-c, |(1, 1, 1)| = sqrt 3 with margin 0, so the limit squared is 3.
    ASSERT_TRUE(rd->AddSelfCollisionConstraint("a", "c", 0, 0, "a", "c", 0.0f));
    Activate();

    // Newest first: a-c, then the repeat, then the first one added.
    const strSelfCollisionConstraint* ac = rd->m_pSelfCollisionConstraints;
    const strSelfCollisionConstraint* again = ac->pNext;
    const strSelfCollisionConstraint* firstAdded = again->pNext;
    ASSERT_NE(firstAdded, nullptr);
    EXPECT_EQ(firstAdded->pNext, nullptr);
    EXPECT_EQ(firstAdded->fLimit, 8.0f);
    EXPECT_EQ(firstAdded->fLimitSq, 64.0f);
    EXPECT_EQ(firstAdded->fParams[0], 0.25f);
    EXPECT_EQ(firstAdded->fParams[1], 0.75f);
    EXPECT_EQ(firstAdded->fMargin, -2.0f);
    EXPECT_EQ(again->fLimit, 11.0f);
    EXPECT_EQ(ac->fLimitSq, 3.0f);
    EXPECT_EQ(rd->FindSelfCollisionConstraint("B", "a"), again);   // the first in list order
    // Lookup is by the constrained pair, so the measuring pair c-d finds nothing.
    EXPECT_EQ(rd->FindSelfCollisionConstraint("c", "d"), nullptr); // C and D are not its pair
    ASSERT_EQ(rd->m_iNumSSCDC, 3);
    // The table follows list order, 3, 121, 64, and its row ends point at the constrained pair's
    // positions.
    EXPECT_EQ(rd->m_SSCDCTable[0].fLengthSq, 3.0f);
    EXPECT_EQ(rd->m_SSCDCTable[0].pB, &rd->FindParticle("c")->vPosition);
    EXPECT_EQ(rd->m_SSCDCTable[1].fLengthSq, 121.0f);
    EXPECT_EQ(rd->m_SSCDCTable[2].fLengthSq, 64.0f);
}

TEST_F(RagDoll, ConstraintsNamingNoParticleAreRefusedAndChangeNothing) {
    // One valid constraint of each kind, to check that refusals leave the lists as they are.
    Add({{"a", {0, 0, 0}}, {"b", {0, 1, 0}}});
    Link("a", "b");
    ASSERT_TRUE(rd->AddSelfCollisionConstraint("a", "b", 0, 0, "a", "b", 0));
    const strDistanceConstraint* distanceHead = rd->m_pDistanceConstraints;
    const strSelfCollisionConstraint* selfHead = rd->m_pSelfCollisionConstraints;

    struct Names {
        const char *a, *b, *c, *d;
    };
    // The first three leave c and d null; only a and b matter to a distance constraint.
    const Names distanceCases[] = {
        {nullptr, "b"}, {"a", nullptr}, {nullptr, nullptr}, {"a", "z"}, {"z", "b"}};
    for (const Names& n : distanceCases)
        EXPECT_FALSE(rd->AddDistanceConstraint(n.a, n.b, 0, 0, false, 0, 0, "x"))
            << (n.a ? n.a : "null") << "-" << (n.b ? n.b : "null");
    // Each of the four names null or unknown in turn.
    const Names selfCases[] = {
        {nullptr, "b", "a", "b"}, {"a", nullptr, "a", "b"}, {"a", "b", nullptr, "b"},
        {"a", "b", "a", nullptr}, {"z", "b", "a", "b"},     {"a", "z", "a", "b"},
        {"a", "b", "z", "b"},     {"a", "b", "a", "z"},
    };
    for (size_t i = 0; i < std::size(selfCases); ++i) {
        const Names& n = selfCases[i];
        EXPECT_FALSE(rd->AddSelfCollisionConstraint(n.a, n.b, 0, 0, n.c, n.d, 0)) << "case " << i;
    }
    // Heads and lengths unchanged, one block of each kind live, and no console line for any
    // refusal.
    EXPECT_EQ(rd->m_pDistanceConstraints, distanceHead);
    EXPECT_EQ(rd->m_pDistanceConstraints->pNext, nullptr);
    EXPECT_EQ(rd->m_pSelfCollisionConstraints, selfHead);
    EXPECT_EQ(rd->m_pSelfCollisionConstraints->pNext, nullptr);
    EXPECT_EQ(g_Debug.GetAllocationCount("strDistanceConstraint"), 1u);
    EXPECT_EQ(g_Debug.GetAllocationCount("strSelfCollisionConstraint"), 1u);
    EXPECT_TRUE(support::LinesSince(kMark).empty());
}

// ---- Integration ------------------------------------------------------------------

TEST_F(RagDoll, IntegrationDropsByOneMoreStepEachSubStep) {
    // still starts at rest; sliding moved 1 along x in its last step and has contacts.
    Add({{"still", {3, 5, -2}}, {"sliding", {1, 5, 0}}});
    ZParticle* still = rd->FindParticle("still");
    ZParticle* sliding = rd->FindParticle("sliding");
    sliding->vPrevPosition = {0, 5, 0}; // 1 a step sideways
    // A nonzero contact count makes Integrate set the previous position to the current one before
    // stepping, dropping the particle's velocity.
    sliding->dwContactCount = 2;

    // Drops of g, then 3g, worked in single precision (the second step's
    // 2p - q is 4.790205; less g it rounds one unit below 5 - 3g).
    constexpr float kAfterOne = 0x1.39495cp+2f;                 // 4.8951025
    constexpr float kAfterTwo = 0x1.2bdc14p+2f;                 // 4.6853075
    // GRAVITY_DROP is pinned exactly, since both worked values rest on it.
    EXPECT_EQ(ECharacterRagDoll::GRAVITY_DROP, 0x1.ada8c8p-4f); // 0.10489729
    // Each call takes the new position as twice the current less the previous, less GRAVITY_DROP
    // in y, and keeps the old current as the previous.
    rd->Integrate();
    ExpectVec(still->vPosition, {3, kAfterOne, -2});
    ExpectVec(still->vPrevPosition, {3, 5, -2});
    // Contact: the sideways motion is gone, the particle restarts from rest.
    ExpectVec(sliding->vPosition, {1, kAfterOne, 0});
    ExpectVec(sliding->vPrevPosition, {1, 5, 0});
    // The contact count is cleared by the step that used it.
    EXPECT_EQ(sliding->dwContactCount, 0u);

    // The second step carries a velocity of g downward, so the fall grows to g + 2g.
    rd->Integrate();
    ExpectVec(still->vPosition, {3, kAfterTwo, -2});
    ExpectVec(still->vPrevPosition, {3, kAfterOne, -2});
    ExpectVec(sliding->vPosition, {1, kAfterTwo, 0});
    // In double the total fall matches 3g within 1e-6, though single precision differs in the last
    // unit.
    EXPECT_NEAR(5.0 - double(kAfterTwo), 3 * 0.10489729, 1e-6);
}

// ---- Relaxation ---------------------------------------------------------------------

struct RowCase {
    const char* name;
    // Which kind of constraint joins A and B.
    bool selfCollision;
    float bY;           // A at the origin, B at (0, bY, 0); rest length (limit) 10
    float wantA, wantB; // heights after one sweep
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollRows : public RagDoll, public ::testing::WithParamInterface<RowCase> {};

// Rest length 10 is set with the pair 10 apart, then A moves to the origin and B to bY. For bY 12:
// d² + 100 = 244, f = 100/244 - 0.5 ≈ -0.0902 and c ≈ -1.082, so A rises to 1.082 and B falls to
// 10.918.
TEST_P(RagDollRows, OneSweepMovesBothEndsAlongTheirLine) {
    const RowCase& c = GetParam();
    // The rest shape: A 10 above B.
    Add({{"A", {0, 10, 0}}, {"B", {0, 0, 0}}});
    ASSERT_TRUE(c.selfCollision ? rd->AddSelfCollisionConstraint("A", "B", 0, 0, "A", "B", 0)
                                : rd->AddDistanceConstraint("A", "B", 0, 0, false, 0, 0, ""));
    Activate(); // rest length (limit) 10
    rd->FindParticle("A")->vPosition = {0, 0, 0};
    rd->FindParticle("B")->vPosition = {0, c.bY, 0};
    if (c.selfCollision)
        rd->SatisfySelfCollisionConstraints();
    else
        rd->SatisfyDistanceConstraints();
    ExpectVec(At("A"), {0, c.wantA, 0});
    ExpectVec(At("B"), {0, c.wantB, 0});
}

// f = 100 / (d² + 100) - 0.5 in single precision; c = d f.
INSTANTIATE_TEST_SUITE_P(Worked, RagDollRows,
                         ::testing::Values(RowCase{"DistanceStretched", false, 12.0f, 0x1.14fbdp+0f,
                                                   0x1.5d6086p+3f}, // 1.081967, 10.918033
                                           RowCase{"SelfCollisionStretched", true, 12.0f, 0x1.14fbdp+0f,
                                                   0x1.5d6086p+3f},
                                           RowCase{"DistanceCompressed", false, 8.0f, -0x1.c18fap-1f,
                                                   0x1.1c18fap+3f}, // -0.878049, 8.878049
                                           RowCase{"SelfCollisionWithinItsLimit", true, 8.0f, 0.0f, 8.0f},
                                           RowCase{"DistanceAtRest", false, 10.0f, 0.0f, 10.0f},
                                           RowCase{"SelfCollisionAtItsLimit", true, 10.0f, 0.0f, 10.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ends within 0.01 of each other on every axis are pushed apart by 0.1 on each axis, whatever the
// rest length; other pairs get the ordinary relaxation.
TEST_F(RagDoll, CoincidentEndsAreSeparatedButFarPairsBelowAndBehindAreRelaxed) {
    struct GuardCase {
        const char* name;
        Vec3 a, b;
        float rest;
        bool separated; // moved apart by 0.1 on every axis
    };
    const GuardCase cases[] = {
        {"coincident", {5, 5, 5}, {5, 5, 5}, 10.0f, true},
        {"coincident with rest 0", {1, 2, 3}, {1, 2, 3}, 0.0f, true},
        {"within 0.01 on every axis", {0, 0, 0}, {-0.01f, 0.01f, -0.005f}, 10.0f, true},
        {"beyond 0.01 on one axis", {0, 0, 0}, {0.0f, -0.02f, 0.0f}, 10.0f, false},
        {"10 apart below, left and behind", {0, 0, 0}, {-6, -6, -6}, 10.0f, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ragdoll per case, so the names A and B can be added again.
        rd = std::make_unique<ECharacterRagDoll>();
        Add({{"A", {0, 0, 0}}, {"B", {0, c.rest, 0}}});
        Link("A", "B");
        Activate();
        rd->FindParticle("A")->vPosition = c.a;
        rd->FindParticle("B")->vPosition = c.b;
        rd->SatisfyDistanceConstraints();
        const Vec3 a = At("A"), b = At("B");
        if (c.separated) {
            ExpectVec(a, {c.a.x - 0.1f, c.a.y - 0.1f, c.a.z - 0.1f});
            ExpectVec(b, {c.b.x + 0.1f, c.b.y + 0.1f, c.b.z + 0.1f});
            continue;
        }
        // Relaxed along the line of the pair, symmetrically, toward the rest
        // length (from 10.39 down to 10 for the far pair).
        const Vec3 d0 = c.b - c.a, d1 = b - a;
        // The same f as in the worked cases, with rest² in place of 100.
        const float f =
            (c.rest * c.rest) / (d0.x * d0.x + d0.y * d0.y + d0.z * d0.z + c.rest * c.rest) - 0.5f;
        const float before = std::sqrt(d0.x * d0.x + d0.y * d0.y + d0.z * d0.z);
        const float after = std::sqrt(d1.x * d1.x + d1.y * d1.y + d1.z * d1.z);
        EXPECT_LT(std::fabs(after - c.rest), std::fabs(before - c.rest));
        // Equal and opposite moves keep the pair's midpoint.
        EXPECT_NEAR(a.x + b.x, c.a.x + c.b.x, 1e-5f);
        EXPECT_NEAR(a.y + b.y, c.a.y + c.b.y, 1e-5f);
        EXPECT_NEAR(a.z + b.z, c.a.z + c.b.z, 1e-5f);
        EXPECT_NEAR(a.x, c.a.x - d0.x * f, 1e-5f);
        EXPECT_NEAR(a.y, c.a.y - d0.y * f, 1e-5f);
    }
}

TEST_F(RagDoll, EmptyTablesAndNoParticlesChangeNothing) {
    rd->Integrate(); // no particle: nothing, not the cleared first slot
    ExpectVec(rd->m_Particles[0].vPosition, {0, 0, 0});
    // Two particles at one place and no constraints: Activate builds no table and takes no block,
    // and the sweeps move nothing.
    Add({{"a", {1, 2, 3}}, {"b", {1, 2, 3}}});
    Activate();
    EXPECT_EQ(rd->m_iNumSDC, 0);
    EXPECT_EQ(rd->m_iNumSSCDC, 0);
    EXPECT_EQ(rd->m_SDCTable, nullptr);
    rd->SatisfyDistanceConstraints();
    rd->SatisfySelfCollisionConstraints();
    ExpectVec(At("a"), {1, 2, 3});
    ExpectVec(At("b"), {1, 2, 3});
    EXPECT_EQ(g_Debug.GetAllocationCount("m_SDCTable"), 0u);
}

// Sweeps alone (no gravity) bring stretched bodies back to their rest lengths.
float WorstStretch(const ECharacterRagDoll& rd) {
    // The largest relative error |length - rest| / rest over the distance list; every rest length
    // here is nonzero.
    float worst = 0;
    for (const strDistanceConstraint* r = rd.m_pDistanceConstraints; r; r = r->pNext) {
        const Vec3 d = r->pB->vPosition - r->pA->vPosition;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        worst = std::max(worst, std::fabs(length - r->fRestLength) / r->fRestLength);
    }
    return worst;
}

TEST_F(RagDoll, SweepsStraightenAStretchedChainAndLattice) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("c" + std::to_string(i));
    // Twenty particles 10 apart along x, each joined to the next.
    for (int i = 0; i < 20; ++i)
        Add({{names[i].c_str(), {float(i) * 10.0f, 50.0f, 0.0f}}});
    for (int i = 1; i < 20; ++i)
        Link(names[i - 1].c_str(), names[i].c_str());
    Activate();
    // Scaling x by 1.2 stretches every link from 10 to 12, a relative stretch of 0.2.
    for (int i = 0; i < 20; ++i)
        rd->m_Particles[i].vPosition.x *= 1.2f;
    EXPECT_NEAR(WorstStretch(*rd), 0.2f, 1e-5f);
    // 200 sweeps are expected to bring every link within 1%.
    for (int sweep = 0; sweep < 200; ++sweep)
        rd->SatisfyDistanceConstraints();
    EXPECT_LT(WorstStretch(*rd), 0.01f);

    // 4 x 4 x 4, each joined to every neighbour along edges and diagonals.
    rd = std::make_unique<ECharacterRagDoll>();
    names.clear();
    // Maps a lattice point to the index x·16 + y·4 + z.
    auto index = [](int x, int y, int z) { return (x * 4 + y) * 4 + z; };
    for (int i = 0; i < 64; ++i)
        names.push_back("l" + std::to_string(i));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 4; ++z)
                Add({{names[index(x, y, z)].c_str(),
                      {float(x) * 7.0f, float(y) * 7.0f + 3.0f, float(z) * 7.0f}}});
    for (int i = 0; i < 64; ++i)
        for (int j = i + 1; j < 64; ++j) {
            // Recovers each index's x, y and z as i/16, i/4%4 and i%4.
            const int dx = i / 16 - j / 16, dy = i / 4 % 4 - j / 4 % 4, dz = i % 4 - j % 4;
            // Any pair at most one step apart on each axis is joined: edges, face diagonals and
            // body diagonals.
            if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && std::abs(dz) <= 1)
                Link(names[i].c_str(), names[j].c_str());
        }
    Activate();
    // Per axis, 3 edges on each of 16 lines; per orientation, 9 squares on each of 4 planes with 2
    // diagonals each; 27 cubes with 4 diagonals each.
    EXPECT_EQ(rd->m_iNumSDC, 3 * 48 + 6 * 36 + 4 * 27); // edges, face and body diagonals
    for (int i = 0; i < 64; ++i) {
        Vec3& p = rd->m_Particles[i].vPosition;
        // Scaling every position by 1.2 about the origin stretches every link by the same 20%.
        p = p * 1.2f;
    }
    // 50 sweeps are expected to bring the lattice within 1%.
    for (int sweep = 0; sweep < 50; ++sweep)
        rd->SatisfyDistanceConstraints();
    EXPECT_LT(WorstStretch(*rd), 0.01f);
}

// ---- Lying flat, wake-up, teardown --------------------------------------------------

TEST_F(RagDoll, LyingFlatWhenThePelvisAndTrunkSpanLessThan23) {
    // The fourteen trunk particles whose heights IsLyingFlat compares.
    const char* trunk[] = {"P_miednica1", "P_miednica4", "miednica5", "miednica6", "L_miednica2",
                           "L_miednica3", "L_tulow1",    "L_tulow2",  "L_tulow3",  "L_tulow4",
                           "P_tulow1",    "P_tulow2",    "P_tulow3",  "P_tulow4"};
    EXPECT_FALSE(rd->IsLyingFlat()); // none of them
    // A head particle at 500 is added to show it does not count toward the span.
    ASSERT_TRUE(rd->AddParticle("glowa8", nullptr, false, 0, nullptr));
    rd->FindParticle("glowa8")->vPosition.y = 500.0f; // the head does not count
    for (const char* name : trunk)
        ASSERT_TRUE(rd->AddParticle(name, nullptr, false, 0, nullptr));
    struct SpanCase {
        int high; // which of the fourteen is highest
        float low, span;
        bool flat;
    };
    // Flat when the span is below 23: 22.9 counts, 23.0 does not, at either base height, and a
    // span of 0 counts as flat.
    const SpanCase cases[] = {{0, 10.0f, 22.9f, true},   {13, 10.0f, 23.0f, false}, {6, -40.0f, 22.9f, true},
                              {6, -40.0f, 23.0f, false}, {3, 0.0f, 0.0f, true},     {9, 0.0f, 100.0f, false}};
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "span " << c.span << " at " << c.low);
        // All fourteen start at mid-span; then one is set lowest and another highest.
        for (const char* name : trunk)
            rd->FindParticle(name)->vPosition.y = c.low + c.span * 0.5f;
        // The lowest is seven places from the highest in the list, so the two never fall on the
        // same particle.
        rd->FindParticle(trunk[(c.high + 7) % 14])->vPosition.y = c.low;
        rd->FindParticle(trunk[c.high])->vPosition.y = c.low + c.span;
        EXPECT_EQ(rd->IsLyingFlat(), c.flat);
    }
}

TEST_F(RagDoll, WakeRestartsTheClockOfAnActiveRagdoll) {
    // A new ragdoll starts inactive, not woken and with world collision on.
    EXPECT_EQ(rd->m_bActive, 0);
    EXPECT_EQ(rd->m_bWoken, 0);
    EXPECT_EQ(rd->m_bWorldCollision, 1);
    rd->m_dTimeSinceActivation = 12.5;
    // Wake returns true, sets both flags and puts the clock back to zero.
    EXPECT_TRUE(rd->Wake());
    EXPECT_EQ(rd->m_bActive, 1);
    EXPECT_EQ(rd->m_bWoken, 1);
    EXPECT_EQ(rd->m_dTimeSinceActivation, 0.0);
}

TEST_F(RagDoll, DestroyGivesBackEveryBlockAndTheFinder) {
    // Runs once with Destroy before the destructor and once with the destructor alone; both must
    // give back every block.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "destroyed by its destructor" : "Destroy, then the destructor");
        rd.reset();
        // Records are cleared after the old ragdoll is gone, so the counts cover only the new one.
        g_Debug.ClearAllocations();
        rd = std::make_unique<ECharacterRagDoll>();
        // Construction alone takes 160 particle blocks.
        EXPECT_EQ(g_Debug.GetAllocationCount("ZParticle"), 160u);
        Add({{"a", {0, 0, 0}}, {"b", {0, 1, 0}}, {"c", {0, 2, 0}}});
        Link("a", "b");
        Link("b", "c");
        ASSERT_TRUE(rd->AddSelfCollisionConstraint("a", "c", 0, 0, "a", "c", 0));
        Activate();
        ASSERT_TRUE(rd->CreateTriangleBuffer());
        // The second call still leaves one triangle buffer block.
        ASSERT_TRUE(rd->CreateTriangleBuffer()); // one buffer, emptied
        const Vec3 lo{-1, -1, -1}, hi{1, 1, 1};
        // A finder from the collision manager handed to the ragdoll; its bUsed flag is expected
        // cleared once the ragdoll is gone.
        Finder* finder = g_CollisionMgr.AddBoxFinder(&lo, &hi);
        ASSERT_NE(finder, nullptr);
        rd->m_pCollisionFinder = finder;
        // In kLabels order: 160 particle blocks, 2 distance constraints and 1 self-collision
        // constraint, both tables and the triangle buffer.
        const uint32_t counts[] = {160, 2, 1, 1, 1, 1};
        for (size_t i = 0; i < std::size(kLabels); ++i)
            EXPECT_EQ(g_Debug.GetAllocationCount(kLabels[i]), counts[i]) << kLabels[i];

        if (variant == 0) {
            // Destroy empties every list, table, count and buffer, clears the finder pointer and
            // leaves no first particle.
            rd->Destroy();
            EXPECT_EQ(rd->m_pDistanceConstraints, nullptr);
            EXPECT_EQ(rd->m_pSelfCollisionConstraints, nullptr);
            EXPECT_EQ(rd->m_SDCTable, nullptr);
            EXPECT_EQ(rd->m_iNumSDC, 0);
            EXPECT_EQ(rd->m_SSCDCTable, nullptr);
            EXPECT_EQ(rd->m_iNumSSCDC, 0);
            EXPECT_EQ(rd->m_pCharacterCollisionTrojkaty, nullptr);
            EXPECT_EQ(rd->m_pCollisionFinder, nullptr);
            EXPECT_EQ(rd->FirstParticle(), nullptr);
        }
        // In the Destroy variant the destructor runs over an already emptied ragdoll; in the other
        // it does all the freeing.
        rd.reset();
        EXPECT_EQ(finder->bUsed, 0);
        for (const char* label : kLabels)
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
        EXPECT_TRUE(support::LinesSince(kMark).empty()); // no removal without its addition
    }
}

} // namespace

} // namespace rag_doll_test
