// The ragdoll's death files (tokens, numbers, duplicates, missing files and
// particles), the binding of its named particles, the placement from hand-set
// bones (checked against hand-worked values and GLM's geometry) and the
// activation that measures rest lengths and limits from the placed pose.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtx/vector_angle.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"

namespace rag_doll_load_test {

namespace fs = std::filesystem;

namespace {

using math::Vec3;

// Printed by SetUp before anything else, so support::LinesSince and support::PrintedSince look
// only at the console lines this test caused.
constexpr const char* kMark = "--- ragdoll files test mark ---";

// Turns the ragdoll's Vec3 into a glm::vec3 so the checks can use GLM's distance, angle and
// normalize.
glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// An owner whose nodes stand where the test puts them.
struct Skeleton {
    // The owner handed to the ragdoll; only its node names and the translation row of each node's
    // world matrix are set.
    ESkinMesh skin;

    // Nodes take the map's key order, which is sorted, not the order written in the braces.
    // snprintf cuts a name longer than szName and still ends it, and the rest of each world matrix
    // is left as MakeNodeTable made it.
    explicit Skeleton(const std::map<std::string, Vec3>& bones) {
        EXPECT_TRUE(skin.MakeNodeTable(uint32_t(bones.size())));
        uint32_t i = 0;
        for (const auto& [name, at] : bones) {
            SkinMeshNode& n = skin.m_pNodes[i++];
            std::snprintf(n.szName, sizeof n.szName, "%s", name.c_str());
            n.mWorld.m[3][0] = at.x;
            n.mWorld.m[3][1] = at.y;
            n.mWorld.m[3][2] = at.z;
        }
    }
    // Moves an existing node by its translation only. A failed ASSERT_NE here returns from Move
    // alone, so the calling test carries on with the node unmoved.
    void Move(const char* bone, const Vec3& at) {
        SkinMeshNode* n = skin.FindNode(bone);
        ASSERT_NE(n, nullptr) << bone;
        n->mWorld.m[3][0] = at.x;
        n->mWorld.m[3][1] = at.y;
        n->mWorld.m[3][2] = at.z;
    }
};

// Standing upright, arms out to the sides, legs straight down.
std::map<std::string, Vec3> Upright() {
    // y is up. Thigh to calf and calf to foot are each about 40.01 long, with the calf 1 forward
    // of the straight line, and on each side upper arm to forearm is 28 and forearm to hand 25.
    return {
        {"Bip01", {0, 95, 0}},
        {"Bip01_Spine", {0, 100, 0}},
        {"Bip01_Neck", {0, 140, 0}},
        {"Bip01_HeadNub", {0, 160, 0}},
        {"Bip01_L_Thigh", {-10, 90, 0}},
        {"Bip01_L_Calf", {-10, 50, 1}},
        {"Bip01_L_Foot", {-10, 10, 0}},
        {"Bip01_R_Thigh", {10, 90, 0}},
        {"Bip01_R_Calf", {10, 50, 1}},
        {"Bip01_R_Foot", {10, 10, 0}},
        {"Bip01_L_UpperArm", {-20, 135, 0}},
        {"Bip01_L_Forearm", {-48, 135, 0}},
        {"Bip01_L_Hand", {-73, 135, 0}},
        {"Bip01_R_UpperArm", {20, 135, 0}},
        {"Bip01_R_Forearm", {48, 135, 0}},
        {"Bip01_R_Hand", {73, 135, 0}},
    };
}

// Each test gets an empty folder of its own and allocation tracking on; `tracking` is constructed
// from the flag before SetUp sets it.
class RagDollFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        g_bTrackAllocations = true;
        // Clearing here lets GetAllocationCount at the end count what this test's ragdolls left
        // behind.
        g_Debug.ClearAllocations();
        g_Console.Print(kMark);
        dir = FreshTestDir("zt_ragdoll_");
    }
    void TearDown() override {
        // Runs before remove_all, while the paths still name the test's files.
        FreeCached();
        fs::remove_all(dir);
    }
    // Drops the test's files from the file cache, by the names the loader
    // opened them under too.
    void FreeCached() {
        for (const std::string& f : written)
            g_FileCache.FreeFile(f.c_str());
        // These are the three names Load is given a folder for in these tests, spelled with a
        // backslash join rather than dir / name, so both spellings are freed.
        for (const char* name :
             {"particles.txt", "distance_constraints.txt", "selfcollision_constraints.txt"})
            g_FileCache.FreeFile((dir.string() + "\\" + name).c_str());
    }
    // Writes a file of the test's folder; its path as the loader gets it.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // Binary mode writes the text byte for byte, so the "\r" of the CrLfEnds case reaches the
        // loader; the temporary stream closes at the end of the statement, before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        written.push_back(path);
        return path;
    }
    // particles.txt naming every bound particle, plus `extra` lines.
    std::string AllParticles(const std::string& extra = "", const char* leaveOut = nullptr) {
        // Every line binds its particle to Bip01 with flag 0, value 1 and second name x; leaving
        // one name out is how a test makes Load lack a bound particle.
        std::string text;
        for (const char* name : ECharacterRagDoll::kNamedParticles)
            if (!leaveOut || std::strcmp(name, leaveOut) != 0) text += std::string(name) + " Bip01 0 1 x\n";
        return text + extra;
    }
    std::unique_ptr<ECharacterRagDoll> Loaded(ESkinMesh& owner) {
        auto rd = std::make_unique<ECharacterRagDoll>();
        // The result goes to `loaded` and the ragdoll is returned either way, so a test can still
        // look into a ragdoll whose load failed.
        loaded = rd->Load(dir.string().c_str(), &owner);
        return rd;
    }

    support::Restore<bool> tracking{g_bTrackAllocations};
    fs::path dir;
    std::vector<std::string> written;
    bool loaded = false;
};

// ---- Particle lines -------------------------------------------------------------

struct ParticleCase {
    const char* name;
    std::string line;
    std::string particle; // empty: the line adds none
    const char* node;     // the node bound, or null
    // Compared as nonzero, so a read of -3 counts as true.
    bool flag;
    float value;
    std::string second;
};

// Names a failing case in gtest output by its name instead of a dump of the struct's bytes.
void PrintTo(const ParticleCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollParticleLines : public RagDollFiles, public ::testing::WithParamInterface<ParticleCase> {};

TEST_P(RagDollParticleLines, ReadTheirFiveTokens) {
    const ParticleCase& c = GetParam();
    // The owner has nodes b and Bip01_Head; the cases reach them as "B" and "bip01_head", so node
    // names match without regard to case.
    Skeleton owner(std::map<std::string, Vec3>{{"b", {}}, {"Bip01_Head", {}}});
    ECharacterRagDoll rd;
    rd.m_pSkinMesh = &owner.skin;
    // The case's line sits between "first" and "last", so a line that adds nothing leaves just
    // those two, and a line that adds one puts it in slot 1.
    ASSERT_TRUE(rd.LoadParticles(Write("particles.txt", "first\n" + c.line + "\nlast\n").c_str()));
    std::vector<std::string> names;
    // Walking pNext from FirstParticle gives the particles in the order their lines were read.
    for (ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
        names.push_back(p->szName);
    std::vector<std::string> want{"first"};
    if (!c.particle.empty()) want.push_back(c.particle);
    want.push_back("last");
    ASSERT_EQ(names, want);
    if (c.particle.empty()) return;
    const ZParticle& p = rd.m_Particles[1];
    EXPECT_EQ(p.pNode, c.node ? owner.skin.FindNode(c.node) : nullptr);
    EXPECT_EQ(p.bFlag != 0, c.flag);
    // Compared exactly: "-1.25e1x" stops at x and gives -12.5, 1e99 becomes FLT_MAX and 1e-99
    // becomes 0.
    EXPECT_EQ(p.fValue, c.value);
    EXPECT_EQ(p.szSecondName, c.second);
}

const std::string kLong(1500, 'n'); // past the 999 a token keeps

// A tab stays inside the token "a\tz", a trailing "\r" leaves "c", and tokens past the fifth are
// dropped. "12abc" reads as 12, so the flag is set, while "x y" read as 0 and "nobody" binds no
// node. Long tokens keep 63 characters in the particle's fields.
INSTANTIATE_TEST_SUITE_P(
    Tokens, RagDollParticleLines,
    ::testing::Values(
        ParticleCase{"Plain", "a b 1 2.5 c", "a", "b", true, 2.5f, "c"},
        ParticleCase{"ExtraBlanks", "   a    b  1     2.5   c   ", "a", "b", true, 2.5f, "c"},
        ParticleCase{"NameOnly", "a", "a", nullptr, false, 0.0f, ""},
        ParticleCase{"ExtraTokensIgnored", "a B -3 1e2 c d e f", "a", "b", true, 100.0f, "c"},
        ParticleCase{"TabInsideToken", "a\tz bip01_head 0 .5 c", "a\tz", "Bip01_Head", false, 0.5f, "c"},
        ParticleCase{"NonNumeric", "a nobody x y c", "a", nullptr, false, 0.0f, "c"},
        ParticleCase{"NumbersStopAtOtherCharacters", "a b 12abc -1.25e1x c", "a", "b", true, -12.5f, "c"},
        ParticleCase{"HugeNumbers", "a b 99999999999999 1e99 c", "a", "b", true, FLT_MAX, "c"},
        ParticleCase{"TinyNumber", "a b 0 1e-99 c", "a", "b", false, 0.0f, "c"},
        ParticleCase{"ExponentPastAnyRange", "a b 0 7e99999999999999999999 c", "a", "b", false, FLT_MAX, "c"},
        ParticleCase{"NegativeExponentPastAnyRange", "a b 0 -7e-99999999999999999999 c", "a", "b", false,
                     -0.0f, "c"},
        ParticleCase{"LongTokensCutToTheirField", kLong + " b 0 0 " + std::string(300, 's'),
                     std::string(63, 'n'), "b", false, 0.0f, std::string(63, 's')},
        ParticleCase{"BlankLineSkipped", "", "", nullptr, false, 0, ""},
        ParticleCase{"BlanksOnlySkipped", "     ", "", nullptr, false, 0, ""},
        ParticleCase{"CrLfEnds", "a b 1 2 c\r", "a", "b", true, 2.0f, "c"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Constraint lines ---------------------------------------------------------------

TEST_F(RagDollFiles, DistancePairsAreKeptOnceAndSelfCollisionLinesEveryTime) {
    // No nodes, so particles bind to nothing; these checks are about pairing by particle name.
    Skeleton owner(std::map<std::string, Vec3>{});
    ECharacterRagDoll rd;
    rd.m_pSkinMesh = &owner.skin;
    ASSERT_TRUE(rd.LoadParticles(Write("p.txt", "L_udo1\nb\nc\n").c_str()));
    // Traced: "L_UDO1 b" finds L_udo1 whatever the case and is kept; "b l_udo1" and the later
    // "L_udo1 b" join the same pair in either order and are dropped; "b c" has no numbers and is
    // kept with an empty name; "b missing" names no particle and is dropped; the blank line adds
    // nothing.
    ASSERT_TRUE(rd.LoadDistanceConstraints(Write("d.txt", "L_UDO1 b 1.5 2.5 1 -7 0.25 first\n"
                                                          "b l_udo1 9 9 0 0 0 reversed\n"
                                                          "L_udo1 b 9 9 0 0 0 again\n"
                                                          "b c\n"
                                                          "b missing 0 0 0 0 0 x\n"
                                                          "\n")
                                               .c_str()));
    // Both copies of the first line are kept, while the third is dropped because "nobody" is no
    // particle.
    ASSERT_TRUE(rd.LoadSelfCollisionConstraints(Write("s.txt", "c L_UDO1 1 2 b c -2\n"
                                                               "c L_UDO1 1 2 b c -2\n"
                                                               "c b 0 0 b nobody 1\n")
                                                    .c_str()));
    // Newest first: b-c, then the first a-b line.
    const strDistanceConstraint* bc = rd.m_pDistanceConstraints;
    ASSERT_NE(bc, nullptr);
    const strDistanceConstraint* ab = bc->pNext;
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->pNext, nullptr);
    EXPECT_STREQ(bc->pB->szName, "c");
    EXPECT_STREQ(ab->pA->szName, "L_udo1");
    EXPECT_STREQ(ab->szName, "first");
    // The line's two numbers fill all four params, as 1.5, 2.5, 1.5, 2.5; memcmp checks them bit
    // for bit and in order.
    const float params[] = {1.5f, 2.5f, 1.5f, 2.5f};
    EXPECT_EQ(0, std::memcmp(ab->fParams, params, sizeof params));
    EXPECT_EQ(ab->bFlag, 1);
    EXPECT_EQ(ab->iNumber, -7);
    EXPECT_EQ(ab->fValue, 0.25f);
    EXPECT_STREQ(bc->szName, "");

    // The newest record is the second copy of the first line: its second and fifth tokens give pB
    // and pC, and its last token the margin.
    const strSelfCollisionConstraint* s = rd.m_pSelfCollisionConstraints;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->pNext, nullptr);
    EXPECT_EQ(s->pNext->pNext, nullptr);
    EXPECT_STREQ(s->pB->szName, "L_udo1");
    EXPECT_STREQ(s->pC->szName, "b");
    EXPECT_EQ(s->fMargin, -2.0f);
    EXPECT_EQ(s->fParams[1], 2.0f);
    // The dropped lines print nothing to the console.
    EXPECT_TRUE(support::LinesSince(kMark).empty());

    // A file that does not exist and a null path both make the load fail.
    EXPECT_FALSE(rd.LoadDistanceConstraints((dir / "none.txt").string().c_str()));
    EXPECT_FALSE(rd.LoadSelfCollisionConstraints(nullptr));
}

// The pairs joined before a load count as joined: a record added by hand and
// a second load of the same file add nothing. A name that two slots carry
// joins by its first slot, whichever of the two an earlier record reached.
TEST_F(RagDollFiles, DistancePairsJoinedBeforeTheLoadAreNotAddedAgain) {
    Skeleton owner(std::map<std::string, Vec3>{});
    ECharacterRagDoll rd;
    rd.m_pSkinMesh = &owner.skin;
    // "a" and "A" are different slots, 0 and 3, which the loader takes for the same name.
    ASSERT_TRUE(rd.LoadParticles(Write("p.txt", "a\nb\nc\nA\nd\n").c_str()));
    ASSERT_TRUE(rd.AddDistanceConstraint("b", "c", 0, 0, false, 0, 0, "by hand"));
    // A record reaching the second slot named "a", as a loaded state may.
    ASSERT_TRUE(rd.AddDistanceConstraint("a", "d", 0, 0, false, 0, 0, "second a"));
    // Repoints the newest record, "second a", from slot 0 to slot 3.
    rd.m_pDistanceConstraints->pA = &rd.m_Particles[3];
    const std::string lines = Write("d.txt", "c b 0 0 0 0 0 x\n"
                                             "d a 0 0 0 0 0 x\n"
                                             "a b 0 0 0 0 0 ab\n"
                                             "A c 0 0 0 0 0 ac\n");
    // Traced: "c b" matches the hand-made b-c, "d a" matches "second a" though it reaches slot 3,
    // "a b" is added as ab and "A c" as ac; the second load finds all four pairs and adds nothing.
    ASSERT_TRUE(rd.LoadDistanceConstraints(lines.c_str()));
    ASSERT_TRUE(rd.LoadDistanceConstraints(lines.c_str()));
    std::vector<std::string> names;
    for (const strDistanceConstraint* r = rd.m_pDistanceConstraints; r; r = r->pNext)
        names.push_back(r->szName);
    EXPECT_EQ(names, (std::vector<std::string>{"ac", "ab", "second a", "by hand"}));
    ASSERT_NE(rd.FindDistanceConstraint("c", "a"), nullptr);
    // The record from "A c" holds slot 0, the first slot carrying that name.
    EXPECT_EQ(rd.FindDistanceConstraint("c", "a")->pA, &rd.m_Particles[0]);
    EXPECT_FALSE(rd.LoadParticles(dir.string().c_str())); // a directory
}

// ---- Load ------------------------------------------------------------------------------

TEST_F(RagDollFiles, LoadNeedsTheParticlesFileAndEveryBoundName) {
    // Only Bip01 exists, the node every line of AllParticles names.
    Skeleton owner(std::map<std::string, Vec3>{{"Bip01", {}}});
    {
        auto rd = Loaded(owner.skin);
        EXPECT_FALSE(loaded); // no particles.txt
        EXPECT_EQ(rd->m_iNumParticles, 0);
        // A null folder or a null owner fails too.
        EXPECT_FALSE(rd->Load(nullptr, &owner.skin));
        EXPECT_FALSE(rd->Load(dir.string().c_str(), nullptr));
    }
    Write("particles.txt", AllParticles());
    {
        // No constraint files: a ragdoll without constraints.
        auto rd = Loaded(owner.skin);
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(rd->IsBound());
        EXPECT_EQ(rd->m_pSkinMesh, &owner.skin);
        // 122 is one particle per line of AllParticles, that is one per named particle.
        EXPECT_EQ(rd->m_iNumParticles, 122);
        EXPECT_EQ(rd->m_iNumSDC, 0);
        EXPECT_EQ(rd->m_iNumSSCDC, 0);
        EXPECT_NE(rd->m_pCharacterCollisionTrojkaty, nullptr);
        // Slot 5 stands for any slot: all lines name Bip01.
        EXPECT_EQ(rd->m_Particles[5].pNode, owner.skin.FindNode("Bip01"));
        // Each named slot points at the particle of that name, and its position pointer at that
        // particle's own vPosition.
        for (uint32_t i = 0; i < ECharacterRagDoll::NUM_NAMED_PARTICLES; ++i) {
            ASSERT_NE(rd->m_pNamedParticles[i], nullptr);
            EXPECT_STREQ(rd->m_pNamedParticles[i]->szName, ECharacterRagDoll::kNamedParticles[i]);
            EXPECT_EQ(rd->m_pNamedPositions[i], &rd->m_pNamedParticles[i]->vPosition);
        }
    }
    // Frees the cached copies so the next Load reads the rewritten particles.txt.
    FreeCached();
    // Without P_kolano4 Load must fail, even with a distance file present.
    Write("particles.txt", AllParticles("", "P_kolano4"));
    Write("distance_constraints.txt", "glowa1 glowa2\n");
    {
        auto rd = Loaded(owner.skin);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(rd->IsBound());
        // The error must begin its line, as find(...) == 0 checks.
        EXPECT_TRUE(support::PrintedSince(kMark, [](const std::string& l) {
            return l.find("ERROR in ECharacterRagDoll::Load(): particle P_kolano4 missing") == 0;
        }));
        rd->Activate(0.9f, true); // refused: nothing placed, nothing started
        EXPECT_EQ(rd->m_bActive, 0);
    }
    // Everything the refused ragdoll held is given back.
    for (const char* label : {"ZParticle", "strDistanceConstraint", "m_pCharacterCollisionTrojkaty"})
        EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
}

TEST_F(RagDollFiles, TheParticleLineAfterTheLastSlotPrintsItsLine) {
    // 40 spare lines after the 122 named ones: the slots run out at 160, so spare0 to spare37 are
    // kept and spare38 and spare39 each print the message once, 2 in all.
    std::string extra;
    for (int i = 0; i < 40; ++i)
        extra += "spare" + std::to_string(i) + "\n";
    Write("particles.txt", AllParticles(extra));
    Skeleton owner(std::map<std::string, Vec3>{});
    auto rd = Loaded(owner.skin);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(rd->m_iNumParticles, 160);
    EXPECT_NE(rd->FindParticle("spare37"), nullptr);
    EXPECT_EQ(rd->FindParticle("spare38"), nullptr);
    const std::vector<std::string> lines = support::LinesSince(kMark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Too Many Particles In RagDoll!"), 2);
}

// ---- Placement and activation --------------------------------------------------------

class RagDollPlacement : public RagDollFiles {
  protected:
    // Every placement test starts from a loaded, bound ragdoll on the upright skeleton; the
    // constraint files give 3 distance and 2 self-collision records.
    void SetUp() override {
        RagDollFiles::SetUp();
        Write("particles.txt", AllParticles());
        // A few constraints of each kind, to see their rest values.
        Write("distance_constraints.txt", "glowa1 glowa5\nL_udo5 L_lydka3\nP_tulow1 P_tulow2\n");
        Write("selfcollision_constraints.txt", "L_przedramie1 L_ramie1 1 1 L_przedramie1 L_ramie1 2\n"
                                               "glowa8 miednica5 0 0 glowa1 glowa2 -1\n");
        owner = std::make_unique<Skeleton>(Upright());
        rd = Loaded(owner->skin);
        ASSERT_TRUE(loaded);
    }
    // Looks a particle up by name; the name must exist, as the result is dereferenced.
    Vec3 At(const char* name) const { return rd->FindParticle(name)->vPosition; }

    std::unique_ptr<Skeleton> owner;
    std::unique_ptr<ECharacterRagDoll> rd;
};

// Checks each axis on its own, naming the particle in any failure.
void ExpectNear(const Vec3& got, const Vec3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST_F(RagDollPlacement, AnUprightBodyGetsItsWorkedPlaces) {
    // Places every particle from the skeleton's current node positions.
    rd->PlaceParticlesFromPose();
    struct Place {
        const char* name;
        Vec3 at;
        float tolerance;
    };
    // Values worked by hand from Upright(); the looser 5e-3 marks the leg places, given to three
    // decimals.
    const Place places[] = {
        {"P_miednica1", {20, 90, 7}, 1e-4f},
        {"miednica6", {0, 90, -7}, 1e-4f},
        {"L_tulow1", {-20, 128, 7}, 1e-4f},
        {"P_tulow2", {20, 142, 7}, 1e-4f},
        {"glowa1", {20, 140, 7}, 1e-4f},
        {"glowa5", {9, 160, 10.8f}, 1e-4f},
        {"glowa7", {-9, 160, -6}, 1e-4f},
        // The straight leg turns about PerpendicularVector(0, -1, 0) = (1, 0, 1).
        {"L_udo5", {-0.003f, 86.30f, -6.90f}, 5e-3f},
        {"L_udo1", {0.000f, 50.00f, 11.00f}, 5e-3f},
        {"L_lydka3", {0.009f, 10.00f, 9.99f}, 5e-3f},
        // Arms straight out: their frames are the trunk's.
        {"L_ramie1", {-20, 128, 7}, 1e-4f},
        {"L_ramie2", {-48, 132, 3}, 1e-4f},
        {"L_przedramie5", {-52, 132, -3}, 1e-4f},
        {"P_ramie8", {20, 142, -7}, 1e-4f},
        {"P_przedramie4", {73, 138, 3}, 1e-4f},
    };
    for (const Place& p : places)
        ExpectNear(At(p.name), p.at, p.tolerance, p.name);
    // At rest, nothing in contact.
    for (ZParticle* p = rd->FirstParticle(); p; p = p->pNext) {
        // Compared exactly: placement leaves the previous and sub-step positions bit-equal to the
        // position.
        EXPECT_EQ(p->vPrevPosition, p->vPosition) << p->szName;
        EXPECT_EQ(p->vSubStepEndPosition, p->vPosition) << p->szName;
        EXPECT_EQ(p->dwContactCount, 0u) << p->szName;
    }
}

// The angle at P between the directions to a and b.
float AngleAt(const Vec3& p, const Vec3& a, const Vec3& b) {
    // Both directions are normalized before glm::angle, which gives radians in [0, π]; a or b
    // equal to p would normalize a zero vector.
    return glm::angle(glm::normalize(G(a - p)), glm::normalize(G(b - p)));
}

TEST_F(RagDollPlacement, JointsTurnTheirFirstParticlesAFractionOfTheBend) {
    // Left elbow bent 90 degrees forward, both knees bent 60 degrees back.
    owner->Move("Bip01_L_Hand", {-48, 135, 25});
    // For 60 degrees c = 20 and s ≈ 34.64, so each foot lands 40 from its calf, at y 30 and z ≈
    // -33.64, 60 degrees from straight down.
    const float c = std::cos(glm::radians(60.0f)) * 40, s = std::sin(glm::radians(60.0f)) * 40;
    owner->Move("Bip01_L_Foot", {-10, 50 - c, 1 - s});
    owner->Move("Bip01_R_Foot", {10, 50 - c, 1 - s});
    rd->PlaceParticlesFromPose();

    struct JointCase {
        const char *p1, *a1, *b1, *p2, *a2, *j1, *j2;
        // The share of the bend j1 turns: 0.5 for the left knee, 0.333 for the other three joints.
        float fraction;
    };
    const JointCase joints[] = {
        {"L_ramie6", "L_ramie7", "L_przedramie6", "L_ramie2", "L_ramie3", "L_lokiec1", "L_lokiec2", 0.333f},
        {"L_udo3", "L_udo1", "L_lydka1", "L_udo4", "L_udo2", "L_kolano1", "L_kolano2", 0.5f},
        {"P_udo3", "P_udo1", "P_lydka1", "P_udo4", "P_udo2", "P_kolano1", "P_kolano2", 0.333f},
        {"P_ramie6", "P_ramie7", "P_przedramie6", "P_ramie2", "P_ramie3", "P_lokiec1", "P_lokiec2", 0.333f},
    };
    for (const JointCase& j : joints) {
        SCOPED_TRACE(j.j1);
        const Vec3 P1 = At(j.p1), A1 = At(j.a1), B1 = At(j.b1), J1 = At(j.j1);
        const float bend = AngleAt(P1, A1, B1);
        // Keeps the fraction checks from passing on a joint with no bend.
        EXPECT_GT(bend, 0.3f);
        // j1 is a1 turned toward b1 about P1, in the plane of the two.
        EXPECT_NEAR(glm::length(G(J1 - P1)), glm::length(G(A1 - P1)), 1e-3f);
        // With the next check the two angles add up to the bend, so J1 lies between A1 and B1 in
        // their plane.
        EXPECT_NEAR(AngleAt(P1, A1, J1), j.fraction * bend, 1e-3f);
        EXPECT_NEAR(AngleAt(P1, J1, B1), (1 - j.fraction) * bend, 1e-3f);
        // j2 turns the second ring's edge by the same angle.
        const Vec3 P2 = At(j.p2), A2 = At(j.a2), J2 = At(j.j2);
        EXPECT_NEAR(glm::length(G(J2 - P2)), glm::length(G(A2 - P2)), 1e-3f);
        EXPECT_NEAR(AngleAt(P2, A2, J2), j.fraction * bend, 1e-3f);
    }
}

TEST_F(RagDollPlacement, JointBoxesSpanTheJointAndOpenTowardTheirSides) {
    owner->Move("Bip01_L_Hand", {-48, 135, 25});
    // The right lower leg now runs (0, -20, -35) from its calf, about 40.3 long.
    owner->Move("Bip01_R_Foot", {10, 30, -34});
    rd->PlaceParticlesFromPose();
    struct BoxCase {
        const char *p1, *p2, *k1, *k2, *joint;
        bool hip; // j5 toward the side of K2 and P1, not of K1 and P2
    };
    const BoxCase boxes[] = {
        {"L_ramie6", "L_ramie2", "L_przedramie8", "L_przedramie7", "L_lokiec", false},
        {"P_ramie6", "P_ramie2", "P_przedramie8", "P_przedramie7", "P_lokiec", false},
        {"miednica5", "L_miednica2", "L_udo8", "L_udo9", "L_poldupek", true},
        {"P_miednica1", "miednica5", "P_udo8", "P_udo9", "P_poldupek", true},
        {"L_udo3", "L_udo4", "L_lydka7", "L_lydka8", "L_kolano", false},
        {"P_udo3", "P_udo4", "P_lydka7", "P_lydka8", "P_kolano", false},
    };
    for (const BoxCase& b : boxes) {
        SCOPED_TRACE(b.joint);
        // G1 and G2 are the midpoints of k1 with p2 and of k2 with p1; mid is their middle.
        const glm::vec3 P1 = G(At(b.p1)), P2 = G(At(b.p2)), G1 = (G(At(b.k1)) + P2) * 0.5f,
                        G2 = (G(At(b.k2)) + P1) * 0.5f, mid = (G1 + G2) * 0.5f;
        const float d = glm::distance(P1, P2);
        auto j = [&](int n) { return G(At((std::string(b.joint) + std::to_string(n)).c_str())); };
        // j5 and j6 half the ring's width either side of the middle, j3 and
        // j4 as far apart.
        EXPECT_NEAR(glm::distance(j(5), mid), d / 2, 1e-3f);
        EXPECT_NEAR(glm::distance(j(6), mid), d / 2, 1e-3f);
        EXPECT_NEAR(glm::distance(j(3), j(4)), d, 1e-3f);
        const glm::vec3 towardK2 = glm::normalize(G2 - mid);
        // With the distance d/2 above, a dot of ±d/2 puts j5 exactly on the line toward G2: on
        // G2's side for a hip, on the opposite side otherwise.
        EXPECT_NEAR(glm::dot(j(5) - mid, towardK2), b.hip ? d / 2 : -d / 2, 1e-3f);
        // Likewise j3 minus j4 has length d and a dot of d, so it points straight toward G2.
        EXPECT_NEAR(glm::dot(j(3) - j(4), towardK2), d, 1e-3f);
    }
}

TEST_F(RagDollPlacement, ActivationMeasuresThePlacedPoseAndStartsTheClocks) {
    // Bip01 is moved and the impulse and clock values set, so the checks can tell values Activate
    // wrote from values left over.
    owner->Move("Bip01", {3, 94, -2});
    rd->m_vHitImpulse[4] = {1, 2, 3};
    rd->m_fHitImpulseTime[4] = 0.5f;
    rd->m_fTimeAccumulator = rd->m_fSimulatedTime = 7;
    rd->m_dTimeSinceActivation = 9;
    // Activate places the particles itself: the rest values below are measured from the pose with
    // Bip01 moved.
    rd->Activate(0.9f, false);

    // Rest values are the placed distances, in the rows in list order.
    const auto distance = [&](const char* a, const char* b) { return glm::distance(G(At(a)), G(At(b))); };
    ASSERT_EQ(rd->m_iNumSDC, 3);
    const float rests[] = {distance("P_tulow1", "P_tulow2"), distance("L_udo5", "L_lydka3"),
                           distance("glowa1", "glowa5")};
    const strDistanceConstraint* r = rd->m_pDistanceConstraints;
    for (int k = 0; k < 3; ++k, r = r->pNext) {
        EXPECT_NEAR(r->fRestLength, rests[k], 1e-4f) << k;
        // Exact: the table row holds the record's own squared value.
        EXPECT_EQ(rd->m_SDCTable[k].fLengthSq, r->fRestLengthSq) << k;
        // Looser than the length check, as squaring a length of tens grows its float error.
        EXPECT_NEAR(r->fRestLengthSq, rests[k] * rests[k], 1e-2f) << k;
    }
    ASSERT_EQ(rd->m_iNumSSCDC, 2);
    const strSelfCollisionConstraint* head = rd->m_pSelfCollisionConstraints;
    const strSelfCollisionConstraint* wrist = head->pNext;
    // A limit is the placed distance of the last pair of particles plus the margin: glowa1–glowa2
    // minus 1, and L_przedramie1–L_ramie1 plus 2.
    EXPECT_NEAR(head->fLimit, distance("glowa1", "glowa2") - 1, 1e-4f);
    EXPECT_NEAR(wrist->fLimit, distance("L_przedramie1", "L_ramie1") + 2, 1e-4f);
    EXPECT_EQ(rd->m_SSCDCTable[0].fLengthSq, head->fLimitSq);
    EXPECT_EQ(rd->m_SSCDCTable[1].fLengthSq, wrist->fLimitSq);

    EXPECT_EQ(rd->m_fActivationParam, 0.9f);
    // false as Activate's second argument gives 0 here; true gives 1 below.
    EXPECT_EQ(rd->m_bWorldCollision, 0);
    EXPECT_EQ(rd->m_fStepTime, 0.0215f);
    EXPECT_EQ(rd->m_fTimeAccumulator, 0.0f);
    EXPECT_EQ(rd->m_fSimulatedTime, 0.0f);
    EXPECT_EQ(rd->m_fSpareFactor, 1.0f);
    EXPECT_EQ(rd->m_bSpareByte, 0);
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_HIT_IMPULSES; ++i) {
        EXPECT_EQ(rd->m_vHitImpulse[i], Vec3()) << i;
        EXPECT_EQ(rd->m_fHitImpulseTime[i], 0.0f) << i;
    }
    EXPECT_EQ(rd->m_vHeadStartPosition, At("glowa8"));
    EXPECT_EQ(rd->m_bLyingAtStart, 0);
    EXPECT_EQ(rd->m_dTimeSinceActivation, 0.0);
    EXPECT_EQ(rd->m_bActive, 1);
    // Every rest sample starts at Bip01's moved position, (3, 94, -2).
    for (const Vec3& sample : rd->m_vRestHistory)
        EXPECT_EQ(sample, Vec3(3, 94, -2));

    // The same body lying on its back, 10 above the floor.
    for (auto& [name, at] : Upright())
        owner->Move(name.c_str(), {at.x, 10 + at.z, -at.y});
    rd->Activate(0.9f, true);
    EXPECT_EQ(rd->m_bLyingAtStart, 1);
    EXPECT_EQ(rd->m_bWorldCollision, 1);
    // glowa5, placed at (9, 160, 10.8) upright, maps to (9, 10 + 10.8, -160).
    ExpectNear(At("glowa5"), {9, 20.8f, -160}, 1e-3f, "glowa5");
}

} // namespace

} // namespace rag_doll_load_test
