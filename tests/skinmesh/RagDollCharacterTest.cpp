// The test character's ragdoll: created with the instance from its death
// folder (none when the folder is missing or incomplete), freed with it, and
// placed from its animated skeleton in an idle, a walking and a dying pose
// so that the death files' constraints all join separate particles, every
// limb's box of particles surrounds its bone and the pose passes the start
// check's six tests.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/fuzz/RagDollInput.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/ConsoleLines.h"
#include "world/Engine.h"

namespace fs = std::filesystem;

namespace {

// Runs the death-folder ragdoll tests on the CharacterDir fixture, whose teardown also checks that
// the ragdoll's allocation labels return to zero. Create starts the manager and stores the skin,
// and Bone reads node positions from it, so Create must come first. The folder tests spoil fresh
// copies of the death files and check whether a ragdoll survives creation. The mutation test hands
// edited copies of the three files to ragdollfuzz::Feed and requires every count to return to its
// level before the round. The pose tests play an animation, activate the ragdoll, then check
// constraint spacing, limb hulls and six direction tests.
constexpr const char* kLabels[] = {
    "ECharacterRagDoll", "ZParticle",    "strDistanceConstraint",        "strSelfCollisionConstraint",
    "m_SDCTable",        "m_SSCDCTable", "m_pCharacterCollisionTrojkaty"};

glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

class RagDollCharacter : public CharacterDir {
  protected:
    // UpdateModels is switched on only after the base setup; the base's updateModels_ Restore puts
    // the old value back when the fixture is destroyed.
    void SetUp() override {
        CharacterDir::SetUp();
        UpdateModels = true;
    }
    void TearDown() override {
        // The base teardown runs first: it clears the skins and releases the manager, so by the
        // next line every ragdoll label should be back at zero.
        CharacterDir::TearDown();
        for (const char* label : kLabels)
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
    }

    // Whether a ragdoll line was printed since the mark.
    static bool PrintedRagDollLine() {
        // Matches any line since the mark that contains "RagDoll" or "particle", so a creation
        // that complains about its ragdoll in any wording is caught.
        return support::PrintedSince(kMark, [](const std::string& l) {
            return l.find("RagDoll") != std::string::npos || l.find("particle") != std::string::npos;
        });
    }

    fs::path Death() const { return dir_ / "models" / "manekin" / "death"; }

    ESkinMesh& Create() {
        // skin_ is stored so that Bone can query the same character; calling Bone before Create
        // dereferences a null pointer.
        skin_ = &Start();
        return *skin_;
    }

    math::Vec3 Bone(const char* name) const {
        math::Vec3 v;
        // A missing node fails the test here but still returns the default-constructed vector, so
        // the checks that follow keep running.
        EXPECT_TRUE(skin_->GetNodePosition(name, &v)) << name;
        return v;
    }

    ESkinMesh* skin_ = nullptr;
};

TEST_F(RagDollCharacter, CreationLoadsTheDeathFolderAndReleaseFreesIt) {
    ESkinMesh& skin = Create();
    ASSERT_NE(skin.m_pRagDoll, nullptr);
    const ECharacterRagDoll& rd = *skin.m_pRagDoll;
    EXPECT_TRUE(rd.IsBound());
    EXPECT_EQ(rd.m_pSkinMesh, &skin);
    // Exact counts tie the test to the shipped death files: 122 particles and 8 self-collision
    // constraints, with only a lower bound on distance constraints.
    EXPECT_EQ(rd.m_iNumParticles, 122);
    EXPECT_GT(rd.m_iNumSDC, 600);
    EXPECT_EQ(rd.m_iNumSSCDC, 8);
    EXPECT_EQ(rd.m_bActive, 0);
    // Each particle hangs from the node its line names.
    EXPECT_EQ(rd.FindParticle("glowa5")->pNode, skin.FindNode("Bip01_HeadNub"));
    EXPECT_EQ(g_Debug.GetAllocationCount("ECharacterRagDoll"), 1u);
    EXPECT_FALSE(PrintedRagDollLine());

    // Release alone, without the manager's ReleaseAll, must free the ragdoll and every table
    // counted under kLabels.
    skin.Release();
    EXPECT_EQ(skin.m_pRagDoll, nullptr);
    for (const char* label : kLabels)
        EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
}

TEST_F(RagDollCharacter, AnIncompleteDeathFolderLeavesTheCharacterWithoutOne) {
    struct Variant {
        const char* name;
        void (*spoil)(const fs::path& death);
        const char* line; // printed at creation, or null
    };
    const Variant variants[] = {
        {"no death folder", [](const fs::path& d) { fs::remove_all(d); }, nullptr},
        {"particles.txt a directory",
         [](const fs::path& d) {
             fs::remove(d / "particles.txt");
             fs::create_directory(d / "particles.txt");
         },
         nullptr},
        {"a bound particle missing",
         [](const fs::path& d) {
             std::ifstream in(d / "particles.txt");
             std::string kept, line;
             // Keeps every line except the one that starts "P_kolano4 ", so a particle that the
             // bound tables need is missing while the file still parses.
             while (std::getline(in, line))
                 if (line.rfind("P_kolano4 ", 0) != 0) kept += line + "\n";
             in.close();
             std::ofstream(d / "particles.txt", std::ios::binary) << kept;
         },
         "ERROR in ECharacterRagDoll::Load(): particle P_kolano4 missing"},
        {"no constraint files",
         [](const fs::path& d) {
             fs::remove(d / "distance_constraints.txt");
             fs::remove(d / "selfcollision_constraints.txt");
         },
         nullptr},
    };
    const fs::path pristine = dir_ / "pristine_death";
    // The untouched folder is copied once, before any variant runs, so each variant spoils a fresh
    // copy of the same data rather than the previous variant's result.
    fs::copy(Death(), pristine, fs::copy_options::recursive);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        fs::remove_all(Death());
        fs::copy(pristine, Death(), fs::copy_options::recursive);
        v.spoil(Death());
        // A new mark for each variant keeps LinesSince to this creation's lines only.
        g_Console.Print(kMark);
        ESkinMesh& skin = Create();
        // Only missing constraint files leave a ragdoll, and it then has zero distance
        // constraints. Every other variant ends with no ragdoll, although the character itself
        // still loads.
        const bool keeps = std::string(v.name) == "no constraint files";
        EXPECT_TRUE(skin.IsLoaded());
        EXPECT_EQ(skin.m_pRagDoll != nullptr, keeps);
        if (keeps) {
            EXPECT_EQ(skin.m_pRagDoll->m_iNumSDC, 0);
        }
        const std::vector<std::string> lines = support::LinesSince(kMark);
        if (v.line) {
            std::string joined;
            for (const std::string& l : lines)
                joined += l;
            EXPECT_NE(joined.find(v.line), std::string::npos);
        } else {
            EXPECT_FALSE(PrintedRagDollLine());
        }
        // The character is freed inside the loop so the counts can be checked against zero for
        // each variant separately.
        skins_.clear();
        g_SkinMeshMgr.ReleaseAll();
        for (const char* label : kLabels)
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
    }
}

// ---- Seeded mutations --------------------------------------------------------------

TEST_F(RagDollCharacter, MutatedDeathFilesLoadOrAreRefusedCleanly) {
    ESkinMesh& skin = Create();
    skin.UpdateNodeMatrices();
    std::string original;
    for (const char* file : {"particles.txt", "distance_constraints.txt", "selfcollision_constraints.txt"}) {
        std::ifstream in(Death() / file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The three files become one buffer with a NUL byte before each file after the first; the
        // mutations below edit that buffer as a whole.
        if (!original.empty() || std::string(file) != "particles.txt") original += '\0';
        original += text.str();
    }
    // Baseline counts are taken while the character's own ragdoll is alive, so each round must
    // return to these values rather than to zero.
    uint32_t held[std::size(kLabels)];
    for (size_t i = 0; i < std::size(kLabels); ++i)
        held[i] = g_Debug.GetAllocationCount(kLabels[i]);
    const fs::path folder = dir_ / "models" / "fuzzed" / "death";
    fs::create_directories(folder);
    // A fixed-seed linear congruential generator makes all 150 rounds reproducible; the shift
    // discards the low bits, which vary least.
    uint32_t state = 6868;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const std::string odd[] = {"",       "1e999",
                               "-1e999", "1e-999",
                               "nan",    "inf",
                               "\t",     "99999999999999999999",
                               ".",      "e5",
                               "-",      "L_UDO1",
                               "glowa8", std::string(1500, 'x')};
    // Line starts of a text, the end included.
    auto lines = [](const std::string& m) {
        // Every line start, plus the end when the text ends in a newline: "a\nb" gives {0, 2}, and
        // "a\n" also gives {0, 2}, where 2 is the end.
        std::vector<size_t> at{0};
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i] == '\n') at.push_back(i + 1);
        return at;
    };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 150; ++round) {
        std::string m = original;
        const uint32_t edits = 1 + next() % 5;
        for (uint32_t e = 0; e < edits && !m.empty(); ++e) {
            const std::vector<size_t> at = lines(m);
            const size_t line = next() % at.size();
            // A line runs up to the next start, or to the end of the text for the last entry,
            // which may be an empty slice.
            const size_t from = at[line], to = line + 1 < at.size() ? at[line + 1] : m.size();
            switch (next() % 6) {
            case 0: // drop a line
                m.erase(from, to - from);
                break;
            case 1: // a line twice
                m.insert(at[next() % at.size()], m.substr(from, to - from));
                break;
            case 2: { // an odd token in place of one
                const size_t space = m.find(' ', from);
                // Replaces the second token of the line, the text between the first space and the
                // next space or newline, only when both fall inside the line.
                const size_t end = space < to ? m.find_first_of(" \n", space + 1) : std::string::npos;
                if (space < to && end != std::string::npos && end <= to)
                    m.replace(space + 1, end - space - 1, odd[next() % std::size(odd)]);
                break;
            }
            case 3: // any byte anywhere
                // The edit loop stops once m is empty, so m.size() is never zero here.
                m[next() % m.size()] = char(next() & 0xFF);
                break;
            case 4: // cut short
                // The new size is always less than the old one, so at least one byte goes; an
                // empty result ends this round's edits.
                m.resize(next() % m.size());
                break;
            default: { // two lines swapped
                const std::string a = m.substr(from, to - from);
                m.erase(from, to - from);
                // The removed line goes back at a line start of the shortened text.
                m.insert(lines(m)[next() % lines(m).size()], a);
                break;
            }
            }
        }
        const bool ok = ragdollfuzz::Feed(reinterpret_cast<const uint8_t*>(m.data()), m.size(), folder,
                                          "models\\fuzzed\\death", &skin);
        ++(ok ? loaded : refused);
        // Each fuzzed ragdoll gave back all it took; the character keeps its own.
        for (size_t i = 0; i < std::size(kLabels); ++i)
            ASSERT_EQ(g_Debug.GetAllocationCount(kLabels[i]), held[i])
                << kLabels[i] << " after round " << round;
    }
    // The mutations reach both ends: sets that load and sets refused.
    EXPECT_GT(loaded, 10);
    EXPECT_GT(refused, 10);
}

// ---- Placement on the animated character ---------------------------------------------

// Whether q lies inside the convex hull of the points: on the inner side of
// every plane through three of them that has all of them on one side.
bool InsideHull(const glm::vec3& q, const std::vector<glm::vec3>& points) {
    // A triple of points counts as a hull face when every point lies within 1e-3 of its plane or
    // on one side of it. The cost grows with the fourth power of the point count, which is cheap
    // for eight points.
    bool anyFace = false;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            for (size_t k = j + 1; k < points.size(); ++k) {
                const glm::vec3 n = glm::cross(points[j] - points[i], points[k] - points[i]);
                if (glm::length(n) < 1e-3f) continue;
                const glm::vec3 u = glm::normalize(n);
                float lo = 0, hi = 0;
                for (const glm::vec3& p : points) {
                    const float s = glm::dot(p - points[i], u);
                    lo = std::min(lo, s);
                    hi = std::max(hi, s);
                }
                if (lo < -1e-3f && hi > 1e-3f) continue; // not a face of the hull
                anyFace = true;
                const float s = glm::dot(q - points[i], u);
                // q must lie strictly on the side where the other points are; with the normal
                // pointing away from them, it must lie strictly on the negative side.
                if (hi > 1e-3f ? s <= 0 : s >= 0) return false;
            }
    // False when no triple spans a plane, for example when all points are collinear.
    return anyFace;
}

struct PoseCase {
    const char* name;
    const char* animation;
    bool loop;
    float seconds; // played in frames of 1/20 s
};

// gtest prints a parameter through this overload, so failures name the case instead of dumping its
// bytes.
void PrintTo(const PoseCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollPoses : public RagDollCharacter, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(RagDollPoses, PlaceEveryBoxAroundItsBoneAndNoConstraintOnOnePoint) {
    const PoseCase& c = GetParam();
    ESkinMesh& skin = Create();
    ASSERT_NE(skin.m_pRagDoll, nullptr);
    skin.SetAnimation(c.animation, c.loop, 0.0, 1.0);
    g_Engine.m_fFrameTime = 0.05f;
    // Steps of 0.05 s until the tolerance-trimmed length is reached. Walking's 0.3 s gives six
    // steps plus the update below, seven in all; Idle's 0 s gives only the update below.
    for (float t = 0; t < c.seconds - 1e-4f; t += 0.05f) {
        skin.Update();
        skin.UpdateNodeMatrices();
    }
    skin.Update();
    skin.UpdateNodeMatrices();
    ECharacterRagDoll& rd = *skin.m_pRagDoll;
    rd.Activate(0.9f, true);
    // Activate must have taken effect before the constraints and particle positions are read as
    // the ragdoll's placed pose.
    ASSERT_EQ(rd.m_bActive, 1);

    // Every constraint joins two particles at least the guard's reach apart.
    for (const strDistanceConstraint* r = rd.m_pDistanceConstraints; r; r = r->pNext)
        EXPECT_GT(r->fRestLength, 0.05f) << r->pA->szName << "-" << r->pB->szName;
    for (const strSelfCollisionConstraint* r = rd.m_pSelfCollisionConstraints; r; r = r->pNext)
        EXPECT_GT(glm::distance(G(r->pA->vPosition), G(r->pB->vPosition)), 0.05f)
            << r->pA->szName << "-" << r->pB->szName;

    // Every box of eight surrounds the middle of its bone.
    struct Limb {
        std::string prefix;
        std::vector<int> numbers;
        std::string from, to;
    };
    const std::vector<int> eight{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<Limb> limbs = {{"glowa", eight, "Bip01_Neck", "Bip01_HeadNub"}};
    for (const char* side : {"L", "R"}) {
        // Left limbs use the prefix "L_" and right limbs "P_", while bone names keep the side
        // letter.
        const std::string p = side[0] == 'L' ? "L_" : "P_", b = std::string("Bip01_") + side + "_";
        limbs.push_back({p + "udo", {1, 2, 3, 4, 5, 6, 8, 9}, b + "Thigh", b + "Calf"});
        limbs.push_back({p + "lydka", eight, b + "Calf", b + "Foot"});
        limbs.push_back({p + "ramie", eight, b + "UpperArm", b + "Forearm"});
        limbs.push_back({p + "przedramie", eight, b + "Forearm", b + "Hand"});
    }
    for (const Limb& limb : limbs) {
        std::vector<glm::vec3> points;
        for (int n : limb.numbers)
            points.push_back(G(rd.FindParticle((limb.prefix + std::to_string(n)).c_str())->vPosition));
        // The bone's middle is the average of the two node positions; it must lie inside the hull
        // of that limb's eight particles.
        const glm::vec3 middle = (G(Bone(limb.from.c_str())) + G(Bone(limb.to.c_str()))) * 0.5f;
        EXPECT_TRUE(InsideHull(middle, points)) << limb.prefix;
    }

    // The start check's six tests pass on the pose.
    auto unit = [&](const char* a, const char* b) {
        const glm::vec3 v = G(Bone(a)) - G(Bone(b));
        const float l = glm::length(v);
        return v / (l > 0 ? l : 1.0f);
    };
    const glm::vec3 H = unit("Bip01_R_Thigh", "Bip01_L_Thigh"),
                    K = unit("Bip01_R_Clavicle", "Bip01_L_Clavicle"),
                    U = unit("Bip01_R_UpperArm", "Bip01_L_UpperArm"),
                    C = unit("Bip01_R_Calf", "Bip01_L_Calf"), A = unit("Bip01_HeadNub", "Bip01_Head"),
                    N = unit("Bip01_Head", "Bip01_Neck");
    const glm::vec3 trunk = (G(Bone("Bip01_L_UpperArm")) + G(Bone("Bip01_R_UpperArm"))) * 0.5f -
                            (G(Bone("Bip01_L_Thigh")) + G(Bone("Bip01_R_Thigh"))) * 0.5f;
    const glm::vec3 T = glm::normalize(trunk);
    // Each dot must be positive. The hip, clavicle, upper-arm and calf axes, each taken from left
    // to right, must agree pairwise as listed, and head and neck must point along the trunk.
    const float dots[] = {glm::dot(H, K), glm::dot(H, U), glm::dot(U, K),
                          glm::dot(K, C), glm::dot(T, A), glm::dot(T, N)};
    for (size_t i = 0; i < std::size(dots); ++i)
        EXPECT_GT(dots[i], 0.0f) << i;
}

// Each test is named after its case. Only the dying animation plays unlooped, so after 1.5 s it
// can rest on its final pose.
INSTANTIATE_TEST_SUITE_P(Animations, RagDollPoses,
                         ::testing::Values(PoseCase{"Idle", "stoi", true, 0.0f},
                                           PoseCase{"Walking", "idzie", true, 0.3f},
                                           PoseCase{"DeadAtTheEnd", "umiera", false, 1.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
