// A killing shot's timed impulses by hit zone, time since death and the
// lying-at-start damping; pushes of the whole body and of its seven
// regions; the arm frames against GLM's rotations; and the rigid subtrees
// the bone write-back keeps in their bind pose.
#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Debug.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/skinmesh/BoundRagDoll.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/Restore.h"

namespace rag_doll_hits_test {

namespace {

using math::Vec3;
using namespace ragdoll;

// Copies a math::Vec3 component by component into a glm::vec3, so the arm-frame checks can be
// compared against GLM's quaternion rotations.
glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// A ragdoll with every bound particle, at distinct places, and two spare
// particles no region names.
class RagDollHits : public BoundRagDoll {
  protected:
    // Build stops the test on a fatal failure, so the positions below are only written to a fully
    // bound ragdoll. Particle k of the list goes to (k, 2k - 50, 100 - k), so no two share a
    // place. The previous position is set equal to it, so nothing starts with a velocity. The push
    // test's (123, 196, -23) for spare2 is this formula at k = 123.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Build({"spare1", "spare2"}));
        float k = 0;
        for (ZParticle* p = rd->FirstParticle(); p; p = p->pNext, k += 1)
            p->vPosition = p->vPrevPosition = {k, 2 * k - 50, 100 - k};
    }
};

// ---- Hits ----------------------------------------------------------------------------

struct Expected {
    // Index into both m_vHitImpulse and m_fHitImpulseTime, given as one of the HIT_* slot
    // constants.
    uint32_t slot;
    Vec3 impulse;
    float time;
};

// One row of the hit table: the zone string passed to ApplyHit (it may be null), the hit
// direction, the simulated time since death set before the hit, and the lying-at-start flag.
struct HitCase {
    const char* name;
    const char* zone;
    Vec3 direction;
    float t;
    bool lying;
    std::vector<Expected> set; // every other slot zero
};

// Lets gtest name a failing parameter by its case name instead of printing the struct's raw bytes.
void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollHitTable : public RagDollHits, public ::testing::WithParamInterface<HitCase> {};

// Slots missing from c.set must come back as a zero impulse and a zero time. A row that lists the
// same slot twice would keep only its last entry in the map.
TEST_P(RagDollHitTable, SetsTheZoneRowsImpulsesAndClearsTheRest) {
    const HitCase& c = GetParam();
    // Whatever was pending is replaced.
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_HIT_IMPULSES; ++i) {
        rd->m_vHitImpulse[i] = {9, 9, 9};
        rd->m_fHitImpulseTime[i] = 9;
    }
    // Both are set before the hit because the rows show ApplyHit's choice of slots and their scale
    // depending on them. At t = 0, lying at start cuts the upper-trunk impulse from 0.18 to 0.036
    // (a fifth) and its time from 0.6 to 0.06 (a tenth). At t = 3 the flag changes nothing.
    rd->m_fSimulatedTime = c.t;
    rd->m_bLyingAtStart = c.lying;
    // Snapshot proving that a hit only schedules impulses and never moves a particle itself.
    const std::vector<Vec3> before = Positions();
    rd->ApplyHit(c.zone, &c.direction);
    std::map<uint32_t, Expected> want;
    for (const Expected& e : c.set)
        want[e.slot] = e;
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_HIT_IMPULSES; ++i) {
        SCOPED_TRACE(i);
        const auto it = want.find(i);
        const Vec3 impulse = it == want.end() ? Vec3() : it->second.impulse;
        // A zero expected impulse can still carry a nonzero time, as in the ZeroDirection and
        // InfiniteDirection rows. There the slots get their times but no push.
        const float time = it == want.end() ? 0.0f : it->second.time;
        EXPECT_NEAR(rd->m_vHitImpulse[i].x, impulse.x, 1e-6f);
        EXPECT_NEAR(rd->m_vHitImpulse[i].y, impulse.y, 1e-6f);
        EXPECT_NEAR(rd->m_vHitImpulse[i].z, impulse.z, 1e-6f);
        EXPECT_NEAR(rd->m_fHitImpulseTime[i], time, 1e-6f);
        // An extra check so that the InfiniteDirection row cannot pass while leaving an infinity
        // or NaN in a slot.
        EXPECT_TRUE(std::isfinite(rd->m_vHitImpulse[i].x));
    }
    // A hit moves nothing at once.
    EXPECT_EQ(Positions(), before);
}

// Both arm slots with one impulse. 0.35 is the arm time of every row that is not lying; the lying
// row passes its own 0.035.
std::vector<Expected> Arms(Vec3 v, float time = 0.35f) {
    return {{HIT_LEFT_ARM, v, time}, {HIT_RIGHT_ARM, v, time}};
}

// Takes the first list by value, so it can be extended and returned without touching the caller's
// copy.
std::vector<Expected> Join(std::vector<Expected> a, const std::vector<Expected>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Direction of the InfiniteDirection row, whose expected impulses are all zero.
const float kInf = std::numeric_limits<float>::infinity();

// Each expected impulse is the unit direction times a factor for its slot. For example, (3, 0, 4)
// becomes (0.6, 0, 0.8), and times 0.42 in the right-arm slot it is (0.252, 0, 0.336). Second
// slots appear only early: the upper torso for head hits before t = 1; for legs, -0.9 times the
// unit direction up to t = 1 but not at 2; the arms for the upper trunk below 1.2 and for the
// lower trunk below 0.5. Zones match regardless of case, and unknown or null zones act as the
// upper trunk.
INSTANTIATE_TEST_SUITE_P(
    Zones, RagDollHitTable,
    ::testing::Values(
        HitCase{"HeadInCapitals",
                "GLOWA",
                {0, 0, 10},
                0.5f,
                false,
                {{HIT_HEAD, {0, 0, 0.93f}, 0.6f}, {HIT_UPPER_TORSO, {0, 0, 0.83f}, 0.46f}}},
        HitCase{"HeadAtOneSecond", "glowa", {0, 0, 10}, 1.0f, false, {{HIT_HEAD, {0, 0, 0.93f}, 0.6f}}},
        HitCase{"LeftLegLate", "lewa_noga", {2, 0, 0}, 2.0f, false, {{HIT_LEFT_LEG, {0.3f, 0, 0}, 0.2f}}},
        HitCase{"LeftLegEarly",
                "lewa_noga",
                {2, 0, 0},
                1.0f,
                false,
                {{HIT_LEFT_LEG, {0.3f, 0, 0}, 0.2f}, {HIT_UPPER_TORSO, {-0.9f, 0, 0}, 0.6f}}},
        HitCase{"RightLegEarly",
                "Prawa_Noga",
                {0, -5, 0},
                0.0f,
                false,
                {{HIT_RIGHT_LEG, {0, -0.3f, 0}, 0.2f}, {HIT_UPPER_TORSO, {0, 0.9f, 0}, 0.6f}}},
        HitCase{"LeftArm", "lewa_reka", {0, 0, -2}, 0.1f, false, {{HIT_LEFT_ARM, {0, 0, -0.42f}, 0.5f}}},
        HitCase{
            "RightArm", "prawa_reka", {3, 0, 4}, 5.0f, false, {{HIT_RIGHT_ARM, {0.252f, 0, 0.336f}, 0.5f}}},
        HitCase{"UpperTrunkJustBefore",
                "gorny_tulow",
                {0, 3, 4},
                1.19f,
                false,
                Join({{HIT_UPPER_TORSO, {0, 0.18f, 0.24f}, 0.6f}}, Arms({0, 0.24f, 0.32f}))},
        HitCase{"UpperTrunkAtTheLimit",
                "gorny_tulow",
                {0, 3, 4},
                1.2f,
                false,
                {{HIT_UPPER_TORSO, {0, 0.18f, 0.24f}, 0.6f}}},
        HitCase{"UnknownZone",
                "kolano",
                {0, 3, 4},
                0.0f,
                false,
                Join({{HIT_UPPER_TORSO, {0, 0.18f, 0.24f}, 0.6f}}, Arms({0, 0.24f, 0.32f}))},
        HitCase{"UnknownZoneLyingAtStart",
                "kolano",
                {0, 3, 4},
                0.0f,
                true,
                Join({{HIT_UPPER_TORSO, {0, 0.036f, 0.048f}, 0.06f}}, Arms({0, 0.048f, 0.064f}, 0.035f))},
        HitCase{"LyingAtStartAfterThreeSeconds",
                "kolano",
                {0, 3, 4},
                3.0f,
                true,
                {{HIT_UPPER_TORSO, {0, 0.18f, 0.24f}, 0.6f}}},
        HitCase{"NullZone",
                nullptr,
                {0, 3, 4},
                0.0f,
                false,
                Join({{HIT_UPPER_TORSO, {0, 0.18f, 0.24f}, 0.6f}}, Arms({0, 0.24f, 0.32f}))},
        HitCase{"LowerTrunkEarly",
                "dolny_tulow",
                {1, 0, 0},
                0.2f,
                false,
                Join({{HIT_LOWER_TORSO, {0.37f, 0, 0}, 0.7f}}, Arms({-0.4f, 0, 0}))},
        HitCase{"CanteenEarly",
                "manierka",
                {1, 0, 0},
                0.49f,
                false,
                Join({{HIT_LOWER_TORSO, {0.37f, 0, 0}, 0.7f}}, Arms({-0.4f, 0, 0}))},
        HitCase{"MessTinAtHalfASecond",
                "menazka",
                {1, 0, 0},
                0.5f,
                false,
                {{HIT_LOWER_TORSO, {0.37f, 0, 0}, 0.7f}}},
        HitCase{"FirstPouch",
                "ladownica1",
                {1, 0, 0},
                0.0f,
                false,
                Join({{HIT_LOWER_TORSO, {0.37f, 0, 0}, 0.7f}}, Arms({-0.4f, 0, 0}))},
        HitCase{"SecondPouch",
                "LADOWNICA2",
                {1, 0, 0},
                0.0f,
                false,
                Join({{HIT_LOWER_TORSO, {0.37f, 0, 0}, 0.7f}}, Arms({-0.4f, 0, 0}))},
        HitCase{"ZeroDirection",
                "gorny_tulow",
                {0, 0, 0},
                0.0f,
                false,
                Join({{HIT_UPPER_TORSO, {0, 0, 0}, 0.6f}}, Arms({0, 0, 0}))},
        HitCase{"InfiniteDirection",
                "glowa",
                {kInf, 0, 0},
                0.0f,
                false,
                {{HIT_HEAD, {0, 0, 0}, 0.6f}, {HIT_UPPER_TORSO, {0, 0, 0}, 0.46f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no direction, ApplyHit changes nothing. The slot set by hand keeps its impulse and time.
// The head slot stays at the zero time the fresh ragdoll has, whereas a head hit in the table
// writes 0.6.
TEST_F(RagDollHits, ANullDirectionLeavesThePendingImpulses) {
    rd->m_vHitImpulse[3] = {1, 2, 3};
    rd->m_fHitImpulseTime[3] = 0.25f;
    rd->ApplyHit("glowa", nullptr);
    EXPECT_EQ(rd->m_vHitImpulse[3], Vec3(1, 2, 3));
    EXPECT_EQ(rd->m_fHitImpulseTime[3], 0.25f);
    EXPECT_EQ(rd->m_fHitImpulseTime[HIT_HEAD], 0.0f);
}

// Ties the zone named by the test character's hit shapes to the upper-trunk response. It is
// checked at t = 0 and t = 1.5, on either side of the 1.2 s arm cutoff.
TEST_F(RagDollHits, TheTestCharactersTrunkZoneReactsAsTheUpperTrunk) {
    // The zones the test character's hit shapes name.
    std::ifstream in(std::string(ZT_SOURCE_DIR) + "/data/models/manekin/collisions.txt");
    std::set<std::string> zones;
    // Reads whitespace-separated words and keeps the word after each hit_zone_name keyword. If the
    // file can't be read, the set stays empty and the assertion below stops the test.
    for (std::string word; in >> word;)
        if (word == "hit_zone_name" && in >> word) zones.insert(word);
    ASSERT_TRUE(zones.count("tulow"));
    const Vec3 direction{1, -2, 2};
    for (const float t : {0.0f, 1.5f}) {
        rd->m_fSimulatedTime = t;
        rd->ApplyHit("gorny_tulow", &direction);
        // Snapshot of the upper-trunk result. Each ApplyHit rewrites every slot, so the second
        // call's arrays can be compared whole against it.
        std::vector<Vec3> upper(std::begin(rd->m_vHitImpulse), std::end(rd->m_vHitImpulse));
        std::vector<float> upperTimes(std::begin(rd->m_fHitImpulseTime), std::end(rd->m_fHitImpulseTime));
        rd->ApplyHit("tulow", &direction);
        EXPECT_EQ(std::vector<Vec3>(std::begin(rd->m_vHitImpulse), std::end(rd->m_vHitImpulse)), upper) << t;
        EXPECT_EQ(std::vector<float>(std::begin(rd->m_fHitImpulseTime), std::end(rd->m_fHitImpulseTime)),
                  upperTimes)
            << t;
    }
}

// ---- Pushes --------------------------------------------------------------------------

TEST_F(RagDollHits, APushMovesEveryParticleByAtMost2AndAHalf) {
    // The cases show the push capped at length 2.5. (0, 0, 5) moves 2.5 along z. (3, 4, 0), of
    // length 5, is halved to (1.5, 2, 0). Pushes that are shorter, or exactly 2.5 long, pass
    // unchanged.
    struct Case {
        Vec3 push, moved;
    };
    const Case cases[] = {{{0, 0, 5}, {0, 0, 2.5f}},
                          {{0, 1, 0}, {0, 1, 0}},
                          {{1.5f, 0, 2}, {1.5f, 0, 2}}, // exactly 2.5 long
                          {{3, 4, 0}, {1.5f, 2, 0}}};
    for (const Case& c : cases) {
        // Taken afresh for each case, since the earlier pushes have already moved every particle.
        const std::vector<Vec3> before = Positions();
        rd->Push(&c.push);
        size_t i = 0;
        for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext, ++i) {
            EXPECT_NEAR(p->vPosition.x, before[i].x + c.moved.x, 1e-4f) << p->szName;
            EXPECT_NEAR(p->vPosition.y, before[i].y + c.moved.y, 1e-4f) << p->szName;
            EXPECT_NEAR(p->vPosition.z, before[i].z + c.moved.z, 1e-4f) << p->szName;
        }
        // Previous positions stay: the push is a velocity too.
        EXPECT_EQ(rd->FindParticle("spare2")->vPrevPosition, Vec3(123, 196, -23));
    }
    // A null push must leave every position as it was.
    const std::vector<Vec3> before = Positions();
    rd->Push(nullptr);
    EXPECT_EQ(Positions(), before);
}

// The regions as written: names, or a prefix with a range "L_ramie1-8".
std::vector<std::string> Expand(std::initializer_list<const char*> items) {
    std::vector<std::string> out;
    // Each const char* item is copied into a std::string so that find and substr can be used on
    // it.
    for (const std::string item : items) {
        // Only single-digit ranges work. The prefix is everything before the digit in front of the
        // dash, and the range runs from that digit to the one after it. For example, "L_lokiec1-6"
        // gives L_lokiec1 through L_lokiec6; an item with no dash is kept whole.
        const size_t dash = item.find('-');
        if (dash == std::string::npos) {
            out.push_back(item);
            continue;
        }
        const std::string prefix = item.substr(0, dash - 1);
        for (int n = item[dash - 1] - '0'; n <= item[dash + 1] - '0'; ++n)
            out.push_back(prefix + std::to_string(n));
    }
    return out;
}

// push points at one of the ECharacterRagDoll PushX members, so one test body drives all seven
// regions. particles is the region's expected particle names.
struct RegionCase {
    const char* name;
    void (ECharacterRagDoll::*push)(const Vec3*);
    std::vector<std::string> particles;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollRegions : public RagDollHits, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(RagDollRegions, MoveExactlyTheirParticles) {
    const RegionCase& c = GetParam();
    const std::vector<Vec3> before = Positions();
    // Listed particles must land exactly on before + v and every other particle must stay put. The
    // previous positions must not change, so a region push is a velocity as well.
    const Vec3 v{0.5f, -1.25f, 2};
    (rd.get()->*c.push)(&v);
    const std::set<std::string> listed(c.particles.begin(), c.particles.end());
    // Equal sizes show the region list names no particle twice; a duplicate would otherwise hide a
    // double push.
    EXPECT_EQ(listed.size(), c.particles.size());
    size_t i = 0;
    for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext, ++i) {
        const Vec3 want = listed.count(p->szName) ? before[i] + v : before[i];
        EXPECT_EQ(p->vPosition, want) << p->szName;
        EXPECT_EQ(p->vPrevPosition, before[i]) << p->szName;
    }
    (rd.get()->*c.push)(nullptr);
    // After the null push, the positions must still be those left by the first push.
    i = 0;
    for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext, ++i)
        EXPECT_EQ(p->vPosition, listed.count(p->szName) ? before[i] + v : before[i]) << p->szName;
}

INSTANTIATE_TEST_SUITE_P(
    Seven, RagDollRegions,
    ::testing::Values(
        RegionCase{"Head", &ECharacterRagDoll::PushHead, Expand({"glowa1-8"})},
        RegionCase{"UpperTorso", &ECharacterRagDoll::PushUpperTorso, Expand({"P_tulow1-4", "L_tulow1-4"})},
        RegionCase{"LowerTorso", &ECharacterRagDoll::PushLowerTorso,
                   Expand({"P_miednica1", "P_miednica4", "L_miednica2", "L_miednica3", "miednica5",
                           "miednica6", "P_tulow1", "P_tulow4", "L_tulow1", "L_tulow4"})},
        RegionCase{"LeftArm", &ECharacterRagDoll::PushLeftArm,
                   Expand({"L_tulow1-4", "L_ramie1-8", "L_lokiec1-6", "L_przedramie5-8"})},
        RegionCase{"RightArm", &ECharacterRagDoll::PushRightArm,
                   Expand({"P_tulow1-4", "P_ramie1-8", "P_lokiec1-6", "P_przedramie5-8"})},
        RegionCase{"LeftLeg", &ECharacterRagDoll::PushLeftLeg,
                   Expand({"L_miednica2", "L_miednica3", "L_poldupek1-6", "L_udo1-6", "L_udo8", "L_udo9",
                           "L_kolano1-6", "L_lydka1", "L_lydka2", "L_lydka7", "L_lydka8"})},
        RegionCase{"RightLeg", &ECharacterRagDoll::PushRightLeg,
                   Expand({"P_miednica1", "P_miednica4", "P_poldupek1-6", "P_udo1-6", "P_udo8", "P_udo9",
                           "P_kolano1-6", "P_lydka1", "P_lydka2", "P_lydka7", "P_lydka8"})}),
    [](const auto& info) { return std::string(info.param.name); });

// From the region lists: L_tulow1 is in the upper torso, the left arm and the lower torso, so
// three unit pushes move it 3. L_tulow2 is in the first two only and moves 2. L_ramie1 is only in
// the left arm and moves 1. Pushes add up per region and are not merged across regions.
TEST_F(RagDollHits, AParticleInTwoRegionsMovesOncePerRegion) {
    const Vec3 trunk = rd->FindParticle("L_tulow1")->vPosition, arm = rd->FindParticle("L_ramie1")->vPosition,
               top = rd->FindParticle("L_tulow2")->vPosition;
    const Vec3 v{1, 0, 0};
    rd->PushUpperTorso(&v);
    rd->PushLeftArm(&v);
    rd->PushLowerTorso(&v);
    EXPECT_EQ(rd->FindParticle("L_tulow1")->vPosition, trunk + Vec3(3, 0, 0));
    EXPECT_EQ(rd->FindParticle("L_tulow2")->vPosition, top + Vec3(2, 0, 0));
    EXPECT_EQ(rd->FindParticle("L_ramie1")->vPosition, arm + Vec3(1, 0, 0));
}

// The push vector is glowa1's own position. Every head particle, glowa8 included, must move by
// glowa1's original value. So the vector's value must be taken as it was before glowa1 moved, not
// read again after it changes.
TEST_F(RagDollHits, ARegionPushByOneOfItsOwnPositionsMovesEveryParticleAlike) {
    const Vec3 first = rd->FindParticle("glowa1")->vPosition, last = rd->FindParticle("glowa8")->vPosition;
    rd->PushHead(&rd->FindParticle("glowa1")->vPosition);
    EXPECT_EQ(rd->FindParticle("glowa1")->vPosition, first + first);
    EXPECT_EQ(rd->FindParticle("glowa8")->vPosition, last + first);
}

// A ragdoll that has a particle but was never bound. Region pushes, PushRegion with the region
// count NUM_HIT_REGIONS included, leave the particle at Vec3(). The whole-body Push of length √3,
// under the 2.5 cap, moves it by the full vector.
TEST(RagDollPushes, AnUnboundRagdollIgnoresRegionPushes) {
    ECharacterRagDoll rd;
    ASSERT_TRUE(rd.AddParticle("glowa1", nullptr, false, 0, nullptr));
    const Vec3 v{1, 1, 1};
    rd.PushHead(&v);
    rd.PushRegion(NUM_HIT_REGIONS, &v);
    EXPECT_EQ(rd.FindParticle("glowa1")->vPosition, Vec3());
    rd.Push(&v);
    EXPECT_EQ(rd.FindParticle("glowa1")->vPosition, Vec3(1, 1, 1));
}

// ---- Arm frames ----------------------------------------------------------------------

// An owner whose bones have the given ragdoll positions.
struct Owner {
    // The constructor fills a node table with the map's bones in sorted name order, giving each
    // its name and ragdoll position. It then points the ragdoll at the skin, which is what the
    // arm-frame calls read.
    ESkinMesh skin;
    ECharacterRagDoll rd;

    explicit Owner(const std::map<std::string, glm::vec3>& bones) {
        EXPECT_TRUE(skin.MakeNodeTable(uint32_t(bones.size())));
        uint32_t i = 0;
        for (const auto& [name, at] : bones) {
            SkinMeshNode& n = skin.m_pNodes[i++];
            // snprintf truncates a name longer than szName and always terminates it.
            std::snprintf(n.szName, sizeof n.szName, "%s", name.c_str());
            n.vRagDollPosition = {at.x, at.y, at.z};
        }
        rd.m_pSkinMesh = &skin;
    }
    // Six outputs in the call's argument order: the upper arm's three axes, then the forearm's
    // three, as the expectations below read them.
    std::vector<glm::vec3> Frames(bool left) const {
        Vec3 out[6];
        if (left)
            rd.ComputeLeftArmFrames(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
        else
            rd.ComputeRightArmFrames(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
        std::vector<glm::vec3> frames;
        for (const Vec3& v : out)
            frames.push_back(G(v));
        return frames;
    }
};

// Compares all six axes component by component, with the axis index traced on failure.
void ExpectFrames(const std::vector<glm::vec3>& got, const std::vector<glm::vec3>& want, float tolerance) {
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, want[i].x, tolerance);
        EXPECT_NEAR(got[i].y, want[i].y, tolerance);
        EXPECT_NEAR(got[i].z, want[i].z, tolerance);
    }
}

// Here X = normalize(R - L) = +x. Y runs from the spine at (0, -20, 0) up to the shoulders'
// midpoint at the origin, so it is +y. Z is their cross product.
TEST(RagDollArmFrames, TheTPoseGivesTheBodyFrameOnBothArms) {
    Owner o({{"Bip01_Spine", {0, -20, 0}},
             {"Bip01_L_UpperArm", {-10, 0, 0}},
             {"Bip01_R_UpperArm", {10, 0, 0}},
             {"Bip01_L_Forearm", {-30, 0, 0}},
             {"Bip01_R_Forearm", {30, 0, 0}},
             {"Bip01_L_Hand", {-50, 0, 0}},
             {"Bip01_R_Hand", {50, 0, 0}}});
    const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // Right: Q1 is the identity, Z = x cross y = +z. Left: turned from -X
    // onto its upper arm, which is -X too: its first axis, +x, runs from
    // the elbow toward the shoulder.
    ExpectFrames(o.Frames(false), {x, y, z, x, y, z}, 1e-6f);
    ExpectFrames(o.Frames(true), {x, y, z, x, y, z}, 1e-6f);
}

// The expected frames are built independently of the ragdoll code. The body frame comes from the
// shoulders and spine. q1 is the shortest rotation from the arm's rest axis (X on the right, -X on
// the left) onto the upper arm U1. q2 is the shortest rotation from U1 onto the forearm U2,
// applied on top of the upper-arm frame.
TEST(RagDollArmFrames, BentElbowsMatchGlmsShortestRotations) {
    const glm::vec3 L(-12, 130, 3), R(14, 131, -2), S(1, 100, 0);
    const glm::vec3 LF = L + glm::vec3(-6, -22, 7), LH = LF + glm::vec3(2, 4, 20);
    const glm::vec3 RF = R + glm::vec3(5, -20, 8), RH = RF + glm::vec3(-15, 3, 12);
    Owner o({{"Bip01_Spine", S},
             {"Bip01_L_UpperArm", L},
             {"Bip01_R_UpperArm", R},
             {"Bip01_L_Forearm", LF},
             {"Bip01_R_Forearm", RF},
             {"Bip01_L_Hand", LH},
             {"Bip01_R_Hand", RH}});
    const glm::vec3 X = glm::normalize(R - L), Y = glm::normalize((L + R) * 0.5f - S),
                    Z = glm::normalize(glm::cross(R - L, (L + R) * 0.5f - S));
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "left" : "right");
        const glm::vec3 U1 = glm::normalize(left ? LF - L : RF - R);
        const glm::vec3 U2 = glm::normalize(left ? LH - LF : RH - RF);
        // glm::rotation expects unit vectors, which is why X, U1 and U2 are normalized above.
        const glm::quat q1 = glm::rotation(left ? -X : X, U1), q2 = glm::rotation(U1, U2);
        const glm::vec3 upper[3] = {q1 * X, q1 * Y, q1 * Z};
        const std::vector<glm::vec3> frames = o.Frames(left);
        ExpectFrames(frames, {upper[0], upper[1], upper[2], q2 * upper[0], q2 * upper[1], q2 * upper[2]},
                     1e-4f);
        // The first axis runs along the upper arm: outward on the right,
        // back toward the shoulder on the left.
        EXPECT_NEAR(glm::dot(frames[0], U1), left ? -1.0f : 1.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(frames[3], U2), left ? -1.0f : 1.0f, 1e-4f);
    }
}

// Without m_pSkinMesh the call must write nothing, so the 7s put in first must survive.
TEST(RagDollArmFrames, NothingIsWrittenWithoutAnOwner) {
    ECharacterRagDoll rd;
    Vec3 out[6];
    for (Vec3& v : out)
        v = {7, 7, 7};
    rd.ComputeRightArmFrames(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    for (const Vec3& v : out)
        EXPECT_EQ(v, Vec3(7, 7, 7));
}

// ---- Rigid subtrees ------------------------------------------------------------------

// The nodes marked, by index.
std::set<int32_t> Marked(const ESkinMesh& skin) {
    std::set<int32_t> out;
    // Scans every node index up to m_iNumNodes; the set keeps the marked indices sorted.
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        if (skin.m_pNodes[i].bKeepBindPose) out.insert(int32_t(i));
    return out;
}

// Each case gets a fresh skin, so marks never carry over. Marking a node marks it, every sibling
// after it on the iNextSiblingIdx chain, and everything below each of them. Node 4 gives 4, its
// sibling 5, and 6 and 7 below it. Node 2 gives 2 and 3 but not its parent 1. Indices 8, -1 and
// 100 fall outside the eight nodes and mark nothing.
TEST(RagDollRigidSubtrees, MarkANodeItsFollowingSiblingsAndAllBelowThem) {
    // 0 root: 1 a (a1 2, a2 3), 4 b (b1 6 (b11 7)), 5 c
    struct Link {
        int32_t parent, sibling, child;
    };
    const Link links[] = {{-1, -1, 1}, {0, 4, 2},   {1, 3, -1}, {1, -1, -1},
                          {0, 5, 6},   {0, -1, -1}, {4, -1, 7}, {6, -1, -1}};
    struct Case {
        int32_t node;
        std::set<int32_t> marked;
    };
    const Case cases[] = {{4, {4, 5, 6, 7}}, {1, {1, 2, 3, 4, 5, 6, 7}},    {2, {2, 3}}, {3, {3}}, {5, {5}},
                          {7, {7}},          {0, {0, 1, 2, 3, 4, 5, 6, 7}}, {8, {}},     {-1, {}}, {100, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        ESkinMesh skin;
        ASSERT_TRUE(skin.MakeNodeTable(std::size(links)));
        for (uint32_t i = 0; i < std::size(links); ++i) {
            skin.m_pNodes[i].iParentIdx = links[i].parent;
            skin.m_pNodes[i].iNextSiblingIdx = links[i].sibling;
            skin.m_pNodes[i].iFirstChildIdx = links[i].child;
            // dwIdx is the node's own index in the table.
            skin.m_pNodes[i].dwIdx = i;
        }
        ECharacterRagDoll rd;
        rd.m_pSkinMesh = &skin;
        rd.MarkRigidSubtree(c.node);
        EXPECT_EQ(Marked(skin), c.marked);
    }
    // A ragdoll with no skin mesh must get through the call; nothing is checked beyond its
    // returning.
    ECharacterRagDoll ownerless;
    ownerless.MarkRigidSubtree(0);
}

class RagDollRigidCharacter : public CharacterDir {};

// The expected set is derived without MarkRigidSubtree. The starts are each end bone plus the
// siblings after it, and a node is expected kept when it or one of its ancestors is a start.
TEST_F(RagDollRigidCharacter, TheWriteBacksEndBonesKeepEverythingBelowThem) {
    ESkinMesh& skin = Start();
    ASSERT_NE(skin.m_pRagDoll, nullptr);
    const char* ends[] = {"Bip01_L_Hand", "Bip01_R_Hand", "Bip01_HeadNub", "Bip01_L_Foot", "Bip01_R_Foot"};
    std::set<int32_t> starts;
    for (const char* end : ends) {
        const SkinMeshNode* n = skin.FindNode(end);
        ASSERT_NE(n, nullptr) << end;
        // The marks build up on one skin across the five calls, so the result is their union.
        skin.m_pRagDoll->MarkRigidSubtree(int32_t(n->dwIdx));
        // The end bone and the siblings after it.
        for (int32_t s = int32_t(n->dwIdx); s != -1; s = skin.m_pNodes[size_t(s)].iNextSiblingIdx)
            starts.insert(s);
    }
    // A node is kept when it or one of its ancestors is such a start.
    std::set<int32_t> want;
    // Walks from each node up the parent chain until -1, stopping at the first start it meets.
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        for (int32_t a = int32_t(i); a != -1; a = skin.m_pNodes[size_t(a)].iParentIdx)
            if (starts.count(a)) {
                want.insert(int32_t(i));
                break;
            }
    EXPECT_EQ(Marked(skin), want);
    // The fingers and toes go with their hand and foot; the arms do not.
    for (const char* kept : {"Bip01_L_Finger02", "Bip01_R_Toe0Nub", "Bip01_HeadNub"})
        EXPECT_EQ(skin.FindNode(kept)->bKeepBindPose, 1) << kept;
    // None of these is an end bone, a sibling after one, or below one, so they must stay free to
    // move.
    for (const char* moved : {"Bip01_L_Forearm", "Bip01_Head", "Bip01_R_Calf", "Bip01_Spine"})
        EXPECT_EQ(skin.FindNode(moved)->bKeepBindPose, 0) << moved;
}

} // namespace

} // namespace rag_doll_hits_test
