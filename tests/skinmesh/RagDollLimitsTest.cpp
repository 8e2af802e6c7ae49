// The ragdoll's joint limits: the table against the written member list,
// the hinge and volume tests on hand-placed particles (hand-worked values),
// and the limits on the test character's placed poses: natural bends stay
// silent, wrong ones fire, and a folded knee and an inside-out thigh come
// back within 40 solver iterations.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/Debug.h"
#include "skinmesh/RagDoll.h"
#include "tests/skinmesh/BoundRagDoll.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/Restore.h"

namespace rag_doll_limits_test {

namespace {

using math::Vec3;
using ragdoll::JointLimit;
using ragdoll::kJointLimits;
using ragdoll::LimitFlag;
using ragdoll::LimitKind;

glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}
Vec3 V(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

// ---- The table against the written member list --------------------------------------

// A member as written: planes "O; A, B: X-Y, X-Y" whose bare numbers are
// particles of the prefix, the nudge of each plane, the head distances.
struct WrittenMember {
    const char* name;
    LimitKind kind;
    LimitFlag flag;
    const char* prefix;
    std::vector<std::string> planes;
    std::vector<float> nudges;
    const char* distances;
};

std::string Expand(const std::string& text, const char* prefix) {
    std::string out, word;
    auto flush = [&] {
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) && prefix)
            word = prefix + word;
        out += word;
        word.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
        } else {
            flush();
            out += c;
        }
    }
    flush();
    return out;
}

const WrittenMember kWritten[] = {
    {"LimitLeftKnee",
     LimitKind::Hinge,
     LimitFlag::None,
     nullptr,
     {"L_udo4; L_udo3, L_udo2: L_kolano1-L_udo1, L_kolano2-L_udo2",
      "L_udo4; L_udo3, L_kolano2: L_kolano3-L_kolano1, L_kolano4-L_kolano2",
      "L_kolano5; L_kolano6, L_kolano4: L_lydka1-L_kolano3, L_lydka2-L_kolano4"},
     {0, 0, 0},
     ""},
    {"LimitRightKnee",
     LimitKind::Hinge,
     LimitFlag::None,
     nullptr,
     {"P_udo4; P_udo3, P_udo2: P_kolano1-P_udo1, P_kolano2-P_udo2",
      "P_udo4; P_udo3, P_kolano2: P_kolano3-P_kolano1, P_kolano4-P_kolano2",
      "P_kolano5; P_kolano6, P_kolano4: P_lydka1-P_kolano3, P_lydka2-P_kolano4"},
     {0, 0, 0},
     ""},
    {"LimitLeftHip",
     LimitKind::Hinge,
     LimitFlag::None,
     nullptr,
     {"L_miednica3; miednica6, L_miednica2: L_poldupek2-L_miednica3, L_poldupek1-miednica6, L_udo9-miednica5",
      "L_poldupek4; L_poldupek3, L_udo8: L_udo6-L_poldupek4, L_udo5-L_poldupek3"},
     {0, 0},
     ""},
    {"LimitRightHip",
     LimitKind::Hinge,
     LimitFlag::None,
     nullptr,
     {"miednica6; P_miednica4, miednica5: P_poldupek2-miednica6, P_poldupek1-P_miednica4, P_udo8-miednica5",
      "P_poldupek4; P_poldupek3, P_udo8: P_udo6-P_poldupek4, P_udo5-P_poldupek3"},
     {0, 0},
     ""},
    {"LimitLeftElbow",
     LimitKind::Hinge,
     LimitFlag::None,
     nullptr,
     {"L_ramie6; L_lokiec1, L_ramie2: L_lokiec1-L_ramie7, L_lokiec2-L_ramie3",
      "L_lokiec2; L_ramie2, L_lokiec1: L_lokiec3-L_lokiec1, L_lokiec4-L_lokiec2",
      "L_lokiec4; L_lokiec5, L_lokiec3: L_przedramie6-L_lokiec3, L_przedramie5-L_lokiec4"},
     {0, 0, 0},
     ""},
    {"LimitRightElbow",
     LimitKind::Hinge,
     LimitFlag::None,
     nullptr,
     {"P_ramie6; P_ramie2, P_lokiec1: P_lokiec1-P_ramie7, P_lokiec2-P_ramie3",
      "P_lokiec2; P_lokiec1, P_ramie2: P_lokiec3-P_lokiec1, P_lokiec4-P_lokiec2",
      "P_lokiec4; P_lokiec3, P_lokiec5: P_przedramie6-P_lokiec3, P_przedramie5-P_lokiec4"},
     {0, 0, 0},
     ""},
    {"KeepTorsoBox",
     LimitKind::Volume,
     LimitFlag::TorsoCorrected,
     nullptr,
     {"P_tulow4; P_tulow1, L_tulow4: P_tulow2-P_tulow1, P_tulow3-P_tulow4, L_tulow2-L_tulow1, "
      "L_tulow3-L_tulow4",
      "P_tulow2; L_tulow2, P_tulow1: P_tulow4-P_tulow1, P_tulow3-P_tulow2, L_tulow3-L_tulow2, "
      "L_tulow4-L_tulow1"},
     {0.00125f, 0.005f},
     ""},
    {"KeepHeadBox",
     LimitKind::Volume,
     LimitFlag::HeadCorrected,
     "glowa",
     {"4; 1, 3: 5-1, 6-2, 7-3, 8-4", "5; 6, 1: 8-5, 7-6, 3-2, 4-1", "6; 7, 2: 5-6, 8-7, 4-3, 1-2"},
     {0, 0, 0},
     "glowa5-P_tulow1, glowa6-L_tulow1, glowa7-L_tulow4, glowa8-P_tulow4"},
    {"KeepLeftCalfBox",
     LimitKind::Volume,
     LimitFlag::None,
     "L_lydka",
     {"8; 7, 1: 3-1, 4-2, 6-7, 5-8", "1; 2, 3: 8-1, 7-2, 6-4, 5-3", "2; 7, 4: 1-2, 8-7, 5-6, 3-4"},
     {0, 0, 0},
     ""},
    {"KeepLeftThighBox",
     LimitKind::Volume,
     LimitFlag::None,
     "L_udo",
     {"5; 6, 9: 1-9, 2-8, 4-6, 3-5", "9; 8, 1: 5-9, 6-8, 4-2, 3-1", "8; 6, 2: 9-8, 5-6, 3-4, 1-2"},
     {0.004f, 0.004f, 0.004f},
     ""},
    {"KeepRightCalfBox",
     LimitKind::Volume,
     LimitFlag::None,
     "P_lydka",
     {"8; 7, 1: 3-1, 4-2, 6-7, 5-8", "1; 2, 3: 8-1, 7-2, 6-4, 5-3, P_kolano6-P_kolano3, P_kolano5-P_kolano4",
      "2; 7, 4: 1-2, 8-7, 5-6, 3-4"},
     {0, 0, 0},
     ""},
    {"KeepRightThighBox",
     LimitKind::Volume,
     LimitFlag::None,
     "P_udo",
     {"5; 6, 9: 1-9, 2-8, 4-6, 3-5", "9; 8, 1: 5-9, 6-8, 4-2, 3-1", "8; 6, 2: 9-8, 5-6, 3-4, 1-2"},
     {0.004f, 0.004f, 0.004f},
     ""},
    {"KeepLeftForearmBox",
     LimitKind::Volume,
     LimitFlag::None,
     "L_przedramie",
     {"7; 8, 6: 4-7, 3-6, 2-5, 1-8", "3; 6, 2: 4-3, 7-6, 8-5, 1-2", "7; 6, 4: 1-4, 2-3, 5-6, 8-7"},
     {0, 0, 0},
     ""},
    {"KeepLeftUpperArmBox",
     LimitKind::Volume,
     LimitFlag::None,
     "L_ramie",
     {"5; 1, 8: 6-5, 7-8, 3-4, 2-1", "5; 6, 1: 8-5, 7-6, 3-2, 4-1", "8; 7, 5: 1-5, 2-6, 3-7, 4-8"},
     {0, 0, 0},
     ""},
    {"KeepRightForearmBox",
     LimitKind::Volume,
     LimitFlag::None,
     "P_przedramie",
     {"6; 5, 7: 4-7, 3-6, 2-5, 1-8", "4; 7, 1: 3-4, 6-7, 5-8, 2-1", "6; 7, 3: 1-4, 2-3, 5-6, 8-7"},
     {0, 0, 0},
     ""},
    {"KeepRightUpperArmBox",
     LimitKind::Volume,
     LimitFlag::None,
     "P_ramie",
     {"5; 8, 1: 6-5, 7-8, 3-4, 2-1", "6; 5, 2: 8-5, 7-6, 3-2, 4-1", "7; 8, 6: 1-5, 2-6, 3-7, 4-8"},
     {0, 0, 0},
     ""},
};

// A bound slot's name; a slot outside the 122 fails the test.
std::string Name(uint8_t slot) {
    EXPECT_LT(slot, ECharacterRagDoll::NUM_NAMED_PARTICLES);
    return slot < ECharacterRagDoll::NUM_NAMED_PARTICLES ? ECharacterRagDoll::kNamedParticles[slot] : "?";
}

TEST(RagDollLimitTable, SixteenMembersInTheWrittenOrderOnBoundParticles) {
    ASSERT_EQ(std::size(kWritten), ragdoll::NUM_JOINT_LIMITS);
    for (uint32_t m = 0; m < ragdoll::NUM_JOINT_LIMITS; ++m) {
        const JointLimit& got = kJointLimits[m];
        const WrittenMember& want = kWritten[m];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(got.name, want.name);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.flag, want.flag);
        ASSERT_EQ(got.numPlanes, want.planes.size());
        for (uint32_t p = 0; p < got.numPlanes; ++p) {
            const ragdoll::LimitPlane& plane = got.planes[p];
            std::string text = Name(plane.o) + "; " + Name(plane.a) + ", " + Name(plane.b) + ":";
            for (uint32_t k = 0; k < plane.numPairs; ++k)
                text += std::string(k ? ", " : " ") + Name(plane.pairs[k].x) + "-" + Name(plane.pairs[k].y);
            EXPECT_EQ(text, Expand(want.planes[p], want.prefix));
            EXPECT_EQ(plane.nudge, want.nudges[p]) << p;
        }
        std::string distances;
        for (uint32_t k = 0; k < got.numDistances; ++k)
            distances += (k ? ", " : "") + Name(got.distances[k].x) + "-" + Name(got.distances[k].y);
        EXPECT_EQ(distances, want.distances);
    }
}

// ---- Single tests on hand-placed particles ----------------------------------------

class RagDollLimits : public BoundRagDoll {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Build()); }
    Vec3& At(const char* name) const { return rd->FindParticle(name)->vPosition; }
    void Put(std::initializer_list<std::pair<const char*, Vec3>> places) {
        for (const auto& [name, at] : places)
            At(name) = rd->FindParticle(name)->vPrevPosition = at;
    }
    // The upright thigh box: top ring at y = 0 (7 deep), bottom ring 40
    // below (10 deep), 20 wide, the front toward +z.
    void UprightThigh(const char* udo) {
        const std::string u = udo;
        auto n = [&](int i) { return u + std::to_string(i); };
        Put({{n(5).c_str(), {10, 0, -7}},
             {n(6).c_str(), {-10, 0, -7}},
             {n(8).c_str(), {-10, 0, 7}},
             {n(9).c_str(), {10, 0, 7}},
             {n(1).c_str(), {10, -40, 10}},
             {n(2).c_str(), {-10, -40, 10}},
             {n(3).c_str(), {10, -40, -10}},
             {n(4).c_str(), {-10, -40, -10}}});
    }
    // The upright torso box, 40 wide and 14 high and deep.
    void UprightTorso() {
        Put({{"L_tulow1", {-20, -7, 7}},
             {"L_tulow2", {-20, 7, 7}},
             {"L_tulow3", {-20, 7, -7}},
             {"L_tulow4", {-20, -7, -7}},
             {"P_tulow1", {20, -7, 7}},
             {"P_tulow2", {20, 7, 7}},
             {"P_tulow3", {20, 7, -7}},
             {"P_tulow4", {20, -7, -7}}});
    }
};

// A member reduced to one of its planes.
JointLimit OnePlane(const JointLimit& member, uint32_t plane) {
    JointLimit one = member;
    one.numPlanes = 1;
    one.planes[0] = member.planes[plane];
    one.numDistances = 0;
    return one;
}

void ExpectNear(const Vec3& got, const Vec3& want, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST_F(RagDollLimits, AStraightLegHasNoKneeNormalAndNothingMoves) {
    // Every thigh and knee particle on one vertical line, the calf's
    // askew: the knee's planes all have a zero normal.
    const char* line[] = {"L_udo1",    "L_udo2",    "L_udo3",    "L_udo4",    "L_udo5",
                          "L_udo6",    "L_udo8",    "L_udo9",    "L_kolano1", "L_kolano2",
                          "L_kolano3", "L_kolano4", "L_kolano5", "L_kolano6"};
    float y = 90;
    for (const char* name : line)
        At(name) = {-10, y -= 3, 0};
    At("L_lydka1") = {-10, 40, 30};
    At("L_lydka2") = {-10, 80, -30};
    const std::vector<Vec3> before = Positions();
    rd->ApplyJointLimit(kJointLimits[0]);
    EXPECT_EQ(Positions(), before);
}

struct PairCase {
    const char* name;
    uint32_t member, plane; // a single plane of the table
    Vec3 offset;            // of the pair's first particle from its second
    bool fires;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollLimitPairs : public RagDollLimits, public ::testing::WithParamInterface<PairCase> {};

// The left knee's first plane (L_udo4; L_udo3, L_udo2) of the upright thigh
// has the normal (0, -400, 0): a knee particle below the thigh's bottom ring
// is on the natural side. The left thigh box's first plane (L_udo5; L_udo6,
// L_udo9) has (0, 280, 0): its edges run down, away from the normal.
TEST_P(RagDollLimitPairs, FireOnTheWrongSideOfThePlaneOnly) {
    const PairCase& c = GetParam();
    UprightThigh("L_udo");
    const JointLimit one = OnePlane(kJointLimits[c.member], c.plane);
    const ragdoll::LimitPlane& plane = one.planes[0];
    const char* x = ECharacterRagDoll::kNamedParticles[plane.pairs[0].x];
    const char* y = ECharacterRagDoll::kNamedParticles[plane.pairs[0].y];
    const Vec3 Y = At(y);
    const Vec3 X = Y + c.offset;
    At(x) = X;
    // Every other pair of the plane stays on its natural side.
    for (uint32_t k = 1; k < plane.numPairs; ++k)
        At(ECharacterRagDoll::kNamedParticles[plane.pairs[k].x]) =
            At(ECharacterRagDoll::kNamedParticles[plane.pairs[k].y]) + Vec3(0, -3, 0);
    std::vector<Vec3> prev;
    for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext)
        prev.push_back(p->vPrevPosition);
    const std::vector<Vec3> before = Positions();

    rd->ApplyJointLimit(one);
    if (c.fires) {
        const Vec3 mid = (X + Y) * 0.5f;
        const Vec3 n = one.kind == LimitKind::Hinge ? Vec3(0, -400, 0) : Vec3(0, 280, 0);
        ExpectNear(At(x), mid - n * plane.nudge, x);
        ExpectNear(At(y), mid + n * plane.nudge, y);
    } else {
        EXPECT_EQ(Positions(), before);
    }
    // Positions move, previous positions never.
    size_t i = 0;
    for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext, ++i)
        EXPECT_EQ(p->vPrevPosition, prev[i]) << p->szName;
}

INSTANTIATE_TEST_SUITE_P(KneeAndThigh, RagDollLimitPairs,
                         ::testing::Values(PairCase{"KneeBelowTheThigh", 0, 0, {0, -3, 0}, false},
                                           PairCase{"KneeOnThePlane", 0, 0, {3, 0, -2}, false},
                                           PairCase{"KneeAboveTheThigh", 0, 0, {0, 3, 1}, true},
                                           PairCase{"ThighEdgeRunningDown", 9, 0, {0, -40, 3}, false},
                                           PairCase{"ThighEdgeOnThePlane", 9, 0, {0, 0, 3}, false},
                                           PairCase{"ThighEdgeRunningUp", 9, 0, {0, 2, 0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RagDollLimits, CollapsedTorsoAndThighPairsAreNudgedApartAlongTheNormal) {
    // Torso, first plane (P_tulow4; P_tulow1, L_tulow4): n = (0, -560, 0).
    // P_tulow2 sunk below P_tulow1 fires; the pair collapses to (20, -8, 7)
    // and moves 0.00125 n apart. L_tulow2 sits straight behind L_tulow1: on
    // the plane as it was, though in front of it once P_tulow1 has moved, so
    // it stays only because the normal is taken once per plane.
    UprightTorso();
    At("P_tulow2") = {20, -9, 7};
    At("L_tulow2") = {-20, -7, 6};
    rd->ApplyJointLimit(OnePlane(kJointLimits[6], 0));
    ExpectNear(At("P_tulow2"), {20, -7.3f, 7}, "P_tulow2");
    ExpectNear(At("P_tulow1"), {20, -8.7f, 7}, "P_tulow1");
    EXPECT_EQ(At("L_tulow2"), Vec3(-20, -7, 6));
    EXPECT_EQ(At("L_tulow1"), Vec3(-20, -7, 7));
    EXPECT_EQ(rd->m_dwTorsoCorrected, 1u);
    EXPECT_EQ(rd->m_dwHeadCorrected, 0u);

    // Second plane (P_tulow2; L_tulow2, P_tulow1): n = (0, 0, 560); P_tulow4
    // in front of P_tulow1 fires and the pair moves 0.005 n apart.
    rd->m_dwTorsoCorrected = 0;
    UprightTorso();
    At("P_tulow4") = {20, -7, 9};
    rd->ApplyJointLimit(OnePlane(kJointLimits[6], 1));
    ExpectNear(At("P_tulow4"), {20, -7, 5.2f}, "P_tulow4");
    ExpectNear(At("P_tulow1"), {20, -7, 10.8f}, "P_tulow1");
    EXPECT_EQ(rd->m_dwTorsoCorrected, 1u);

    // Thigh, first plane: n = (0, 280, 0); L_udo1 raised above L_udo9.
    rd->m_dwTorsoCorrected = 0;
    UprightThigh("L_udo");
    At("L_udo1") = {10, 2, 7};
    rd->ApplyJointLimit(OnePlane(kJointLimits[9], 0));
    ExpectNear(At("L_udo1"), {10, -0.12f, 7}, "L_udo1");
    ExpectNear(At("L_udo9"), {10, 2.12f, 7}, "L_udo9");
    EXPECT_EQ(rd->m_dwTorsoCorrected, 0u);
    EXPECT_EQ(rd->m_dwHeadCorrected, 0u);
}

TEST_F(RagDollLimits, AnInvertedHeadBoxRaisesItsFlagAndARightOneDoesNot) {
    // The head as placed upright: neck ring at y = 140, skull ring at 160.
    auto head = [&](float skullY) {
        Put({{"glowa1", {20, 140, 7}},
             {"glowa2", {-20, 140, 7}},
             {"glowa3", {-20, 140, -7}},
             {"glowa4", {20, 140, -7}},
             {"glowa5", {9, skullY, 10.8f}},
             {"glowa6", {-9, skullY, 10.8f}},
             {"glowa7", {-9, skullY, -6}},
             {"glowa8", {9, skullY, -6}}});
    };
    // The trunk far below: no distance acts.
    UprightTorso();
    head(160);
    const std::vector<Vec3> before = Positions();
    rd->ApplyJointLimit(kJointLimits[7]);
    EXPECT_EQ(Positions(), before);
    EXPECT_EQ(rd->m_dwHeadCorrected, 0u);
    head(120); // the skull through the neck
    rd->ApplyJointLimit(kJointLimits[7]);
    EXPECT_EQ(rd->m_dwHeadCorrected, 1u);
    EXPECT_EQ(rd->m_dwTorsoCorrected, 0u);
}

TEST_F(RagDollLimits, HeadParticlesCloserThan30ToTheTrunkArePushedApart) {
    // A collapsed head box (no plane has a normal) above a spread trunk.
    for (int i = 1; i <= 8; ++i)
        At(("glowa" + std::to_string(i)).c_str()) = {0, 100, 0};
    const Vec3 far{500, 0, 0};
    At("L_tulow1") = far;
    At("L_tulow4") = far * -1.0f;
    At("P_tulow4") = {0, -500, 0};
    struct Case {
        Vec3 trunk;
        bool moves;
    };
    const Case cases[] = {{{0, 80, 0}, true},     // 20 below
                          {{12, 84, 0}, true},    // 20 away, askew
                          {{0, 70, 0}, false},    // exactly 30
                          {{0, 70.1f, 0}, true}}; // just inside
    for (const Case& c : cases) {
        At("P_tulow1") = c.trunk;
        for (int i = 1; i <= 8; ++i)
            At(("glowa" + std::to_string(i)).c_str()) = {0, 100, 0};
        rd->ApplyJointLimit(kJointLimits[7]);
        const glm::vec3 d = glm::vec3(0, 100, 0) - G(c.trunk);
        const double dd = glm::dot(d, d);
        const double k = c.moves ? 900.0 / (dd + 900.0) - 0.5 : 0.0;
        SCOPED_TRACE(dd);
        ExpectNear(At("glowa5"), V(glm::vec3(0, 100, 0) + d * float(k)), "glowa5", 1e-4f);
        ExpectNear(At("P_tulow1"), V(G(c.trunk) - d * float(k)), "P_tulow1", 1e-4f);
        EXPECT_EQ(At("glowa6"), Vec3(0, 100, 0));
    }
    // The last case at 20 straight below, worked by hand: k = 900/1300 - 0.5.
    At("P_tulow1") = {0, 80, 0};
    At("glowa5") = {0, 100, 0};
    rd->ApplyJointLimit(kJointLimits[7]);
    EXPECT_NEAR(At("glowa5").y, 103.846154f, 1e-4f);
    EXPECT_NEAR(At("P_tulow1").y, 76.153846f, 1e-4f);
    // The distances are not box corrections.
    EXPECT_EQ(rd->m_dwHeadCorrected, 0u);
}

TEST_F(RagDollLimits, UnboundRagdollIsLeftAlone) {
    ECharacterRagDoll empty;
    empty.SatisfyJointLimits();
    empty.ApplyJointLimit(kJointLimits[7]);
    EXPECT_EQ(empty.m_dwHeadCorrected, 0u);
}

// ---- The test character's placed poses ---------------------------------------------

class RagDollLimitsCharacter : public CharacterDir {
  protected:
    ECharacterRagDoll& Stand() {
        ESkinMesh& skin = Start();
        skin_ = &skin;
        EXPECT_NE(skin.m_pRagDoll, nullptr);
        skin.SetAnimation("stoi", true, 0.0, 1.0);
        Frame(skin, 0.05f);
        return *skin.m_pRagDoll;
    }
    glm::vec3 Bone(const std::string& name) const {
        Vec3 v;
        EXPECT_TRUE(skin_->GetNodePosition(name.c_str(), &v)) << name;
        return G(v);
    }
    void PutBone(const std::string& name, const glm::vec3& at) const {
        SkinMeshNode* n = skin_->FindNode(name.c_str());
        ASSERT_NE(n, nullptr) << name;
        n->mWorld.m[3][0] = at.x;
        n->mWorld.m[3][1] = at.y;
        n->mWorld.m[3][2] = at.z;
    }
    // Turns the bones below the joint so that the segment leaves it leaning
    // from its direction toward `toward` by the angle.
    void Bend(const std::string& joint, std::initializer_list<std::string> below, const glm::vec3& toward,
              float degrees) const {
        const glm::vec3 pivot = Bone(joint), along = Bone(*below.begin()) - pivot;
        const glm::mat4 r =
            glm::rotate(glm::mat4(1), glm::radians(degrees), glm::normalize(glm::cross(along, toward)));
        for (const std::string& b : below)
            PutBone(b, pivot + glm::vec3(r * glm::vec4(Bone(b) - pivot, 0)));
    }
    glm::vec3 At(const char* name) const { return G(skin_->m_pRagDoll->FindParticle(name)->vPosition); }
    glm::vec3 Mean(std::initializer_list<const char*> names) const {
        glm::vec3 m(0);
        for (const char* n : names)
            m += At(n);
        return m / float(names.size());
    }

    ESkinMesh* skin_ = nullptr;
};

// Which single tests of the table fire on the pose as it is, as
// "member/plane:X-Y" (the pose is put back after each).
std::set<std::string> Firing(ECharacterRagDoll& rd) {
    std::set<std::string> out;
    std::vector<Vec3> saved;
    for (const ZParticle* q = rd.FirstParticle(); q; q = q->pNext)
        saved.push_back(q->vPosition);
    for (const JointLimit& m : kJointLimits)
        for (uint32_t p = 0; p < m.numPlanes; ++p)
            for (uint32_t k = 0; k < m.planes[p].numPairs; ++k) {
                JointLimit one = OnePlane(m, p);
                one.planes[0].numPairs = 1;
                one.planes[0].pairs[0] = m.planes[p].pairs[k];
                rd.ApplyJointLimit(one);
                size_t i = 0;
                bool moved = false;
                for (ZParticle* q = rd.FirstParticle(); q; q = q->pNext, ++i) {
                    moved |= !(q->vPosition == saved[i]);
                    q->vPosition = saved[i];
                }
                if (moved)
                    out.insert(std::string(m.name) + "/" + std::to_string(p) + ":" +
                               Name(m.planes[p].pairs[k].x) + "-" + Name(m.planes[p].pairs[k].y));
            }
    return out;
}

bool AnyOf(const std::set<std::string>& firing, const std::string& member) {
    for (const std::string& f : firing)
        if (f.rfind(member + "/", 0) == 0) return true;
    return false;
}

TEST_F(RagDollLimitsCharacter, KneesAndElbowsBentTheNaturalWayAreSilent) {
    ECharacterRagDoll& rd = Stand();
    // The rig faces +z: the toes point along the body's forward axis
    // (left to right x up, as the placement frames it).
    const glm::vec3 X = glm::normalize(Bone("Bip01_R_Thigh") - Bone("Bip01_L_Thigh"));
    const glm::vec3 Y = glm::normalize((Bone("Bip01_L_UpperArm") + Bone("Bip01_R_UpperArm")) * 0.5f -
                                       (Bone("Bip01_L_Thigh") + Bone("Bip01_R_Thigh")) * 0.5f);
    const glm::vec3 forward = glm::normalize(glm::cross(X, Y));
    for (const char* side : {"L", "R"}) {
        const glm::vec3 toes =
            Bone(std::string("Bip01_") + side + "_Toe0") - Bone(std::string("Bip01_") + side + "_Foot");
        EXPECT_GT(glm::dot(glm::normalize(toes), forward), 0.8f) << side;
    }
    const std::vector<std::string> hinges = {"LimitLeftKnee", "LimitRightKnee", "LimitLeftElbow",
                                             "LimitRightElbow"};
    // Knees fold the foot back, elbows the hand forward (positive angles).
    for (float degrees : {20.0f, 45.0f, 90.0f, -45.0f, -60.0f}) {
        SCOPED_TRACE(degrees);
        Frame(*skin_, 0.0f);
        for (const std::string side : {"L", "R"}) {
            const std::string b = "Bip01_" + side + "_";
            Bend(b + "Calf", {b + "Foot", b + "Toe0"}, -forward, degrees);
            Bend(b + "Forearm", {b + "Hand"}, forward, degrees);
        }
        rd.Activate(0.9f, true);
        const std::set<std::string> firing = Firing(rd);
        for (const std::string& h : hinges)
            EXPECT_EQ(AnyOf(firing, h), degrees < 0) << h;
        for (const std::string& f : firing)
            EXPECT_EQ(f.rfind("Limit", 0), 0u) << f; // no volume test
    }
}

TEST_F(RagDollLimitsCharacter, NoLimitFiresOnAnimatedPosesAndTheHipsHoldAStraightLeg) {
    ESkinMesh& skin = Start();
    skin_ = &skin;
    ECharacterRagDoll& rd = *skin.m_pRagDoll;
    // Standing straight, walking, dead: the boxes are the right way out and
    // knees and elbows bend their own way. The hips' second planes stop a
    // thigh swung behind the body: they fire for the walk's trailing leg
    // only, never for a straight one. (A body placed beyond its own hip
    // limit has them fire from its first step and snap its thighs onto the
    // buttocks for as long as it lies.)
    const glm::vec3 forward(0, 0, 1);
    struct Pose {
        const char* animation;
        bool loop;
        float seconds;
    };
    for (const Pose& pose : {Pose{"stoi", true, 0.0f}, Pose{"idzie", true, 0.3f}, Pose{"idzie", true, 0.6f},
                             Pose{"umiera", false, 1.5f}}) {
        SCOPED_TRACE(std::string(pose.animation) + " " + std::to_string(pose.seconds));
        skin.SetAnimation(pose.animation, pose.loop, 0.0, 1.0);
        for (float t = 0; t < pose.seconds - 1e-4f; t += 0.05f)
            Frame(skin, 0.05f);
        Frame(skin, 0.05f);
        rd.Activate(0.9f, true);
        std::set<std::string> trailing;
        for (const auto& [side, hip, udo, poldupek] : {std::tuple{"L", "LimitLeftHip", "L_udo", "L_poldupek"},
                                                       {"R", "LimitRightHip", "P_udo", "P_poldupek"}}) {
            const std::string b = std::string("Bip01_") + side + "_";
            if (glm::dot(Bone(b + "Calf") - Bone(b + "Thigh"), forward) >= 0) continue;
            for (const auto& [u, p] : {std::pair{"5", "3"}, {"6", "4"}})
                trailing.insert(std::string(hip) + "/1:" + udo + u + "-" + poldupek + p);
        }
        EXPECT_EQ(Firing(rd), trailing);
    }

    // The hips from straight to bent forward: the first planes stop the
    // thigh's front meeting the pelvis.
    skin.SetAnimation("stoi", true, 0.0, 1.0);
    struct Flexion {
        float degrees;
        std::set<std::string> firing;
    };
    const Flexion flexions[] = {
        {0, {}},
        {20, {}},
        {45, {"LimitLeftHip/0:L_udo9-miednica5", "LimitRightHip/0:P_udo8-miednica5"}},
    };
    for (const Flexion& f : flexions) {
        SCOPED_TRACE(f.degrees);
        Frame(skin, 0.0f);
        for (const std::string side : {"L", "R"}) {
            const std::string b = "Bip01_" + side + "_";
            if (f.degrees != 0) Bend(b + "Thigh", {b + "Calf", b + "Foot", b + "Toe0"}, forward, f.degrees);
        }
        rd.Activate(0.9f, true);
        EXPECT_EQ(Firing(rd), f.firing);
    }
}

TEST_F(RagDollLimitsCharacter, AKneeFoldedTheWrongWayComesBackWithin40Iterations) {
    ECharacterRagDoll& rd = Stand();
    const glm::vec3 back(0, 0, -1);
    // The knee's bend about the body's side axis: positive is natural.
    auto bend = [&] {
        const glm::vec3 thigh = glm::normalize(Mean({"L_udo1", "L_udo2", "L_udo3", "L_udo4"}) -
                                               Mean({"L_udo5", "L_udo6", "L_udo8", "L_udo9"}));
        const glm::vec3 calf = glm::normalize(Mean({"L_lydka3", "L_lydka4", "L_lydka5", "L_lydka6"}) -
                                              Mean({"L_lydka1", "L_lydka2", "L_lydka7", "L_lydka8"}));
        const glm::vec3 side = glm::normalize(At("P_miednica1") - At("L_miednica2"));
        return glm::degrees(std::asin(glm::dot(glm::cross(thigh, calf), side)));
    };
    const glm::vec3 foot = Bone("Bip01_L_Foot"), toe = Bone("Bip01_L_Toe0");
    for (const bool limits : {false, true}) {
        SCOPED_TRACE(limits ? "with the limits" : "constraints alone");
        // Rest lengths from the knee bent 45 degrees, then the particles
        // placed again with it folded 20 degrees the other way.
        PutBone("Bip01_L_Foot", foot);
        PutBone("Bip01_L_Toe0", toe);
        Bend("Bip01_L_Calf", {"Bip01_L_Foot", "Bip01_L_Toe0"}, back, 45);
        rd.Activate(0.9f, true);
        EXPECT_NEAR(bend(), 48, 3);
        Bend("Bip01_L_Calf", {"Bip01_L_Foot", "Bip01_L_Toe0"}, back, -65);
        rd.PlaceParticlesFromPose();
        EXPECT_NEAR(bend(), -17, 3);
        EXPECT_TRUE(AnyOf(Firing(rd), "LimitLeftKnee"));
        for (int i = 0; i < 40; ++i) {
            rd.SatisfyDistanceConstraints();
            rd.SatisfySelfCollisionConstraints();
            if (limits) rd.SatisfyJointLimits();
        }
        if (limits) {
            EXPECT_GT(bend(), 10);
            EXPECT_FALSE(AnyOf(Firing(rd), "LimitLeftKnee"));
        } else {
            EXPECT_LT(bend(), 0);
        }
    }
}

TEST_F(RagDollLimitsCharacter, AThighBoxTurnedInsideOutComesBackTheRightWayOut) {
    ECharacterRagDoll& rd = Stand();
    Bend("Bip01_L_Calf", {"Bip01_L_Foot", "Bip01_L_Toe0"}, {0, 0, -1}, 30);
    rd.Activate(0.9f, true);
    // Handedness of the box: its top's width and depth against its length.
    auto handedness = [&] {
        const glm::vec3 across = At("L_udo6") - At("L_udo5"), deep = At("L_udo9") - At("L_udo5");
        const glm::vec3 down =
            Mean({"L_udo1", "L_udo2", "L_udo3", "L_udo4"}) - Mean({"L_udo5", "L_udo6", "L_udo8", "L_udo9"});
        return glm::dot(glm::cross(across, deep), down);
    };
    const float placed = handedness();
    ASSERT_LT(placed, 0);
    // Mirrored left for right: every distance inside the box is kept.
    for (const auto& [a, b] :
         {std::pair{"L_udo5", "L_udo6"}, {"L_udo9", "L_udo8"}, {"L_udo1", "L_udo2"}, {"L_udo3", "L_udo4"}})
        std::swap(rd.FindParticle(a)->vPosition, rd.FindParticle(b)->vPosition);
    EXPECT_GT(handedness(), 0);
    EXPECT_TRUE(AnyOf(Firing(rd), "KeepLeftThighBox"));
    for (int i = 0; i < 40; ++i) {
        rd.SatisfyDistanceConstraints();
        rd.SatisfySelfCollisionConstraints();
        rd.SatisfyJointLimits();
    }
    EXPECT_LT(handedness(), 0.5f * placed);
    EXPECT_FALSE(AnyOf(Firing(rd), "KeepLeftThighBox"));
}

} // namespace

} // namespace rag_doll_limits_test
