// Binary animation files: the reader with its refusals, the shared pose list,
// the sampler against GLM, and the animation-file finder on directory trees.
#include "skinmesh/SkinMeshAnimation.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/TestDir.h"
#include "tests/skinmesh/AnimationFiles.h"

namespace skin_mesh_animation_test {

namespace fs = std::filesystem;
using animfiles::Bin;
using animfiles::Track;

namespace {

constexpr const char* kMark = "--- animation test mark ---";

// The console's text after the mark, its wrapped lines joined again.
std::string PrintedAfterMark() {
    std::string text;
    bool after = false;
    for (int i = 0; i < EConsole::NUM_LINES; ++i) {
        char line[EConsole::LINE_LEN];
        g_Console.CopyLine(i, line);
        if (std::strcmp(line, kMark) == 0) {
            after = true;
            text.clear();
            continue;
        }
        if (!after) continue;
        text += line;
        if (std::strlen(line) < EConsole::LINE_LEN - 1) text += "\n";
    }
    return text;
}

// The search resumes one past each hit, so overlapping hits count: "aa" occurs twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every test starts with tracking on, no link fields and no statistics, and
// must leave no tracked allocation behind once its own records are freed.
class AnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The link-field list is global and outlives animations, so it is cleared before and after
        // each test. Forgetting failed requests lets a name refused in an earlier test be tried
        // again.
        g_LinkFieldList.Clear();
        saved_ = g_bTrackAllocations;
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
        g_SkinMeshMgr.m_dwAnimationBytes = 0;
        g_SkinMeshMgr.m_dwNumAnimations = 0;
        dir_ = FreshTestDir("zt_anim_");
        g_SkinMeshCacheAnimation.ForgetFailed();
        g_Console.Print(kMark);
    }
    void TearDown() override {
        g_LinkFieldList.Clear();
        g_bTrackAllocations = saved_;
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& relative, const std::string& bytes) {
        // Creates the parent directories as needed, writes the bytes as given and returns the full
        // path.
        const fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static uint32_t Tracked(const char* tag) { return g_Debug.GetAllocationCount(tag); }
    // The link-field tag is left out here; tests that care about pose records check it on its own.
    static uint32_t TrackedAnimationData() {
        uint32_t n = 0;
        for (const char* tag :
             {"tNodeAnim", "p_fTimeTranslation", "p_fTimeRotation", "p_fTimeScale", "vTranslation",
              "qRotation", "vScale", "strSkinMeshAnimation", "m_szAnimationNames"})
            n += Tracked(tag);
        return n;
    }

    fs::path dir_;
    bool saved_ = false;
};

// ---- Sampling -------------------------------------------------------------------

glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}
// glm::quat takes w first, while math::Quat is laid out x, y, z, w, as AxisAngle's return shows.
glm::quat G(const math::Quat& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

math::Quat AxisAngle(float x, float y, float z, float degrees) {
    // The axis is normalised first, so AxisAngle(1, 0, 1, 120) turns about the unit diagonal.
    const glm::quat g = glm::angleAxis(glm::radians(degrees), glm::normalize(glm::vec3(x, y, z)));
    return {g.x, g.y, g.z, g.w};
}

// Keys at 0, 10, 20, 30 (key-time scale 30, duration 1: the span of a second).
const std::vector<math::Vec3> kTranslations = {{1, 2, 3}, {4, 6, 8}, {-2, 0, 5}, {10, 10, 10}};
const std::vector<math::Vec3> kScales = {{1, 1, 1}, {2, 1, 1}, {1, 3, 1}, {1, 1, 0.5f}};
const std::vector<math::Quat> kRotations = {AxisAngle(0, 1, 0, 0), AxisAngle(0, 1, 0, 60),
                                            AxisAngle(1, 0, 1, 120), AxisAngle(0, 0, 1, -45)};

struct SampleCase {
    const char* name;
    // Key times shared by every kind of key the track has.
    std::vector<float> times; // for every kind present
    bool translations = true; // false: a rotation-only track
    std::vector<math::Quat> rotations = kRotations;
    bool loop = false;
    double time = 0; // channel time
    uint32_t channel = 0;
    bool upperFlag = true; // the link field's upper-body flag
    // Expected: the key pair and weight, or sampled = false for an untouched
    // (identity) pose.
    bool sampled = true;
    // g and g1 are the key indices expected to be blended, and w is the blend weight between them.
    int g = 0, g1 = 0;
    float w = 0;
    // Expected channel-local time, in durations.
    double local = 0;
    uint32_t loops = 0;
    bool finished = false;
};

class Sampling : public AnimationTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(Sampling, GivesTheKeysBlendAsGlmDoes) {
    const SampleCase& c = GetParam();
    const size_t n = c.times.size();
    // Track fields run name, translation times, translations, rotation times, rotations, scale
    // times, scales; the rotation times are given here.
    Track t{"Bip01_Spine", {}, {}, c.times, {}, {}, {}};
    t.rotations.assign(c.rotations.begin(), c.rotations.begin() + static_cast<long>(n));
    if (c.translations) {
        t.tTimes = c.times;
        t.translations.assign(kTranslations.begin(), kTranslations.begin() + static_cast<long>(n));
        t.sTimes = c.times;
        t.scales.assign(kScales.begin(), kScales.begin() + static_cast<long>(n));
    }
    strSkinMeshAnimation anim;
    // Key-time scale 30 and duration 1, so channel time t lands at key time 30 t.
    ASSERT_TRUE(
        ESkinMeshAnimation::Load_Animation_From_Bin_File(Write("a.bin", Bin(30.0, 1.0, {t})).c_str(), &anim));
    // The lower-case name finds the record for "Bip01_Spine": lookup ignores case.
    strLinkField* field = g_LinkFieldList.Find("bip01_spine");
    ASSERT_NE(field, nullptr);
    // Set after loading, since loading makes the record. Channel 1 samples only tracks whose
    // record has this flag.
    field->bUpperBody = c.upperFlag;

    AnimationChannel channel;
    channel.bLoop = c.loop;
    channel.dTime = c.time;
    channel.dwChannel = c.channel;
    // A loop count of 7 beforehand lets the test see it saved as the previous count.
    channel.dwLoopCount = 7;
    // Reset first, so a track the channel skips leaves the identity pose that the unsampled case
    // expects.
    g_LinkFieldList.ResetPoses();
    ESkinMeshAnimation::Sample(&anim, &channel);

    EXPECT_DOUBLE_EQ(channel.dLocalTime, c.local);
    if (c.loop) {
        EXPECT_EQ(channel.dwLoopCount, c.loops);
        EXPECT_EQ(channel.dwPrevLoopCount, 7u);
    } else {
        EXPECT_EQ(channel.bFinished, c.finished);
    }

    glm::vec3 translation(0), scale(1);
    glm::quat rotation(1, 0, 0, 0);
    if (c.sampled) {
        const auto g = static_cast<size_t>(c.g), g1 = static_cast<size_t>(c.g1);
        rotation = glm::slerp(G(c.rotations[g]), G(c.rotations[g1]), c.w);
        if (c.translations) {
            translation = glm::mix(G(kTranslations[g]), G(kTranslations[g1]), c.w);
            scale = glm::mix(G(kScales[g]), G(kScales[g1]), c.w);
        }
    }
    // S, then R, then T, as a row-vector matrix (GLM's column-major storage).
    const glm::mat4 expected = glm::translate(glm::mat4(1), translation) * glm::mat4_cast(rotation) *
                               glm::scale(glm::mat4(1), scale);
    const float* e = glm::value_ptr(expected);
    // GLM's column-major storage, read linearly, gives the rows of the row-vector matrix, so
    // element r,col of mLocal is e[r*4 + col].
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(field->mLocal.m[r][col], e[r * 4 + col], 2e-5f) << "element " << r << "," << col;
    EXPECT_NEAR(field->vTranslation.x, translation.x, 1e-5f);
    EXPECT_NEAR(field->vScale.y, scale.y, 1e-5f);
    ESkinMeshAnimation::FreeTracks(&anim);
}

// At key-time scale 30, 0.1 s is key time 3: between keys 0 and 10, with weight 0.3.
const std::vector<float> kTimes = {0, 10, 20, 30};

// Looping at 2.5 gives local time 0.5, loop count 2 and key time 15, halfway between keys 1 and 2.
// Not looping clamps local time to 1, the last key, and marks the channel finished only beyond the
// duration. Equal key times at 10 give weight 0 on the earlier key. Key time 27 past a last key of
// 20 holds key 2, and 3 before a first key of 5 holds key 0. GLM's slerp takes the short way, so q
// and -q give no turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sampling,
    ::testing::Values(
        SampleCase{"LoopingAt2_5DurationsSamplesHalfWithLoopCount2", kTimes, true, kRotations, true, 2.5, 0,
                   true, true, 1, 2, 0.5f, 0.5, 2},
        SampleCase{"NotLoopingAt2_5DurationsSamplesTheEndAndIsFinished", kTimes, true, kRotations, false, 2.5,
                   0, true, true, 3, 3, 0, 1.0, 0, true},
        SampleCase{"NotLoopingAtExactlyTheDurationIsNotFinished", kTimes, true, kRotations, false, 1.0, 0,
                   true, true, 2, 3, 1, 1.0, 0, false},
        SampleCase{"BetweenKeysBlends", kTimes, true, kRotations, false, 0.1, 0, true, true, 0, 1, 0.3f, 0.1},
        SampleCase{"BeyondTheLastKeyGivesTheLast",
                   {0, 10, 20},
                   true,
                   kRotations,
                   false,
                   0.9,
                   0,
                   true,
                   true,
                   2,
                   2,
                   0,
                   0.9},
        SampleCase{"EqualKeyTimesGiveTheEarlierKey",
                   {0, 10, 10, 20},
                   true,
                   kRotations,
                   false,
                   10.0 / 30.0,
                   0,
                   true,
                   true,
                   1,
                   2,
                   0,
                   10.0 / 30.0},
        SampleCase{"BeforeTheFirstKeyGivesTheFirst",
                   {5, 10, 20, 30},
                   true,
                   kRotations,
                   false,
                   0.1,
                   0,
                   true,
                   true,
                   0,
                   0,
                   0,
                   0.1},
        SampleCase{"NegativeTimeGivesTheFirstKey", kTimes, true, kRotations, true, -0.5, 0, true, true, 0, 0,
                   0, -0.5, 0},
        SampleCase{"RotationOnlyTrackHasNoTranslationAndUnitScale", kTimes, false, kRotations, false, 0.5, 0,
                   true, true, 1, 2, 0.5f, 0.5},
        SampleCase{"KeysQAndMinusQGiveNoTurn",
                   {0, 30},
                   true,
                   {AxisAngle(0, 1, 0, 50), math::Quat{-AxisAngle(0, 1, 0, 50).x, -AxisAngle(0, 1, 0, 50).y,
                                                       -AxisAngle(0, 1, 0, 50).z, -AxisAngle(0, 1, 0, 50).w}},
                   false,
                   0.5,
                   0,
                   true,
                   true,
                   0,
                   1,
                   0.5f,
                   0.5},
        SampleCase{"UpperBodyChannelSkipsATrackWithoutTheFlag", kTimes, true, kRotations, false, 0.5, 1,
                   false, false, 0, 0, 0, 0.5},
        SampleCase{"UpperBodyChannelSamplesATrackWithTheFlag", kTimes, true, kRotations, false, 0.5, 1, true,
                   true, 1, 2, 0.5f, 0.5}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, SamplingANanTimeConvertsNoFloatOutOfRange) {
    Track t{"n", kTimes, kTranslations, kTimes, kRotations, {}, {}};
    strSkinMeshAnimation anim;
    ASSERT_TRUE(
        ESkinMeshAnimation::Load_Animation_From_Bin_File(Write("n.bin", Bin(30.0, 1.0, {t})).c_str(), &anim));
    AnimationChannel channel;
    // Each extreme time is sampled looping and not looping; none may turn a double into an integer
    // out of its range.
    for (double time : {std::nan(""), 1e300, -1e300, 1e20}) {
        for (bool loop : {true, false}) {
            channel.bLoop = loop;
            channel.dTime = time;
            ESkinMeshAnimation::Sample(&anim, &channel); // under UBSan: no conversion out of range
        }
    }
    channel.bLoop = true;
    channel.dTime = 1e20;
    ESkinMeshAnimation::Sample(&anim, &channel);
    // At 1e20 durations the loop count is expected to stop at the largest 32-bit value.
    EXPECT_EQ(channel.dwLoopCount, 4294967295u);
    ESkinMeshAnimation::FreeTracks(&anim);
}

// ---- Reading ---------------------------------------------------------------------

Track OneTrack(const char* name) {
    // Two translation keys at 0 and 30, one identity rotation at 0, and three scale keys at 0, 15
    // and 30.
    return Track{name,           {0, 30},     {{0, 0, 0}, {1, 1, 1}},           {0},
                 {{0, 0, 0, 1}}, {0, 15, 30}, {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}}};
}

TEST_F(AnimationTest, ReadsTracksKeysAndTheFileValues) {
    const std::string path = Write("w.bin", Bin(30.0, 1.25, {OneTrack("Bip01"), OneTrack("Bip01_Head")}));
    strSkinMeshAnimation anim;
    // Values set before loading, so the checks show that loading resets the time factor to 1 and
    // the angle to 0.
    anim.dTimeFactor = 5;
    anim.fAngleY = 90;
    ASSERT_TRUE(ESkinMeshAnimation::Load_Animation_From_Bin_File(path.c_str(), &anim));
    EXPECT_EQ(anim.dwNumTracks, 2u);
    EXPECT_EQ(anim.dKeyTimeScale, 30.0);
    EXPECT_EQ(anim.dDuration, 1.25);
    EXPECT_EQ(anim.dTimeFactor, 1.0);
    EXPECT_EQ(anim.fAngleY, 0.0f);
    const tNodeAnim& head = anim.pTracks[1];
    EXPECT_STREQ(head.szName, "Bip01_Head");
    // An upper-case lookup returns the record the track points to.
    EXPECT_EQ(head.pLinkField, g_LinkFieldList.Find("BIP01_HEAD"));
    EXPECT_EQ(head.nT, 2u);
    EXPECT_EQ(head.nR, 1u);
    EXPECT_EQ(head.nS, 3u);
    EXPECT_EQ(head.fTimeScale[1], 15.0f);
    EXPECT_EQ(head.vTranslation[1].z, 1.0f);
    EXPECT_EQ(head.qReservedRotation.w, 1.0f); // the reserved values are kept as read
    // Per track, the key data is six float times (2 + 1 + 3) of 4 bytes, two 12-byte translations,
    // one 16-byte rotation and three 12-byte scales: 24 + 24 + 16 + 36 = 100 bytes. On top of that
    // come the two track records.
    const uint32_t bytes = static_cast<uint32_t>(2 * sizeof(tNodeAnim)) + 2 * (4 * 6 + 12 * 2 + 16 + 12 * 3);
    EXPECT_EQ(anim.dwByteSize, bytes);
    EXPECT_EQ(g_SkinMeshMgr.m_dwAnimationBytes, bytes);
    EXPECT_EQ(g_SkinMeshMgr.m_dwNumAnimations, 1u);
    // Both tracks share one track-array block, while each track has its own scale block.
    EXPECT_EQ(Tracked("tNodeAnim"), 1u);
    EXPECT_EQ(Tracked("vScale"), 2u);

    // Freeing empties the record and takes its bytes and count back out of the manager's totals.
    ESkinMeshAnimation::FreeTracks(&anim);
    EXPECT_EQ(anim.dwNumTracks, 0u);
    EXPECT_EQ(anim.pTracks, nullptr);
    EXPECT_EQ(g_SkinMeshMgr.m_dwAnimationBytes, 0u);
    EXPECT_EQ(g_SkinMeshMgr.m_dwNumAnimations, 0u);
    EXPECT_EQ(TrackedAnimationData(), 0u);
}

struct ReadCase {
    const char* name;
    std::string bytes;
    bool loads;
    uint32_t tracks;
    const char* line; // printed, or null for no line
};

class Reading : public AnimationTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reading, LoadsOrRefusesWithItsLine) {
    const ReadCase& c = GetParam();
    // Written under one name, so the printed line must end with exactly this path.
    const std::string path = Write("c.bin", c.bytes);
    strSkinMeshAnimation anim;
    EXPECT_EQ(ESkinMeshAnimation::Load_Animation_From_Bin_File(path.c_str(), &anim), c.loads);
    EXPECT_EQ(anim.dwNumTracks, c.tracks);
    const std::string printed = PrintedAfterMark();
    if (c.line) {
        EXPECT_NE(printed.find(std::string(c.line) + path), std::string::npos) << printed;
    } else {
        EXPECT_EQ(printed, "") << printed;
    }
    // Freed even after a refusal, so the check shows a refused load keeps no track data.
    ESkinMeshAnimation::FreeTracks(&anim);
    EXPECT_EQ(TrackedAnimationData(), 0u);
}

// Overwrites four bytes at the offset with v, encoded as the file writer encodes it.
std::string WithU32(std::string bytes, size_t at, uint32_t v) {
    std::string u;
    animfiles::PutU32(&u, v);
    bytes.replace(at, 4, u);
    return bytes;
}

// The same for an eight-byte double.
std::string WithF64(std::string bytes, size_t at, double v) {
    std::string u;
    animfiles::PutF64(&u, v);
    bytes.replace(at, 8, u);
    return bytes;
}

const std::string kGood = Bin(30.0, 1.0, {OneTrack("a"), OneTrack("b")});
constexpr const char* kDamaged =
    "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is damaged!, AnimFile=";

// The magic matches ignoring case, but a zero in its fourth byte does not match. A wrong version
// is refused, and zero tracks load. Each damaged case overwrites one field of kGood; the loader
// must refuse with the damage line, keep no tracks and leave no block.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(
        ReadCase{"Good", kGood, true, 2, nullptr},
        ReadCase{"LowerCaseMagicLoads", Bin(30.0, 1.0, {OneTrack("a")}, "bina"), true, 1, nullptr},
        ReadCase{"WrongMagic", Bin(30.0, 1.0, {OneTrack("a")}, "BINX"), false, 0,
                 "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is not BIN animation!, "
                 "AnimFile="},
        ReadCase{"MagicWithAZeroAfterThreeLetters", std::string("BIN\0", 4) + kGood.substr(4), false, 0,
                 "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is not BIN animation!, "
                 "AnimFile="},
        ReadCase{
            "Version3", Bin(30.0, 1.0, {OneTrack("a")}, "BINA", 3), false, 0,
            "ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): Wrong version of file format!, "
            "AnimFile="},
        ReadCase{"NoTracksStopsAfterTheCount", Bin(30.0, 1.0, {}), true, 0, nullptr},
        ReadCase{"CountRaisedToTheLargest", WithU32(kGood, 8, 0xffffffffu), false, 0, kDamaged},
        ReadCase{"KeyCountRaisedToTheLargest", WithU32(kGood, 28 + 172, 0xffffffffu), false, 0, kDamaged},
        // The last record's key count one above what the bytes hold.
        ReadCase{"OneKeyTooMany", WithU32(kGood, 28 + 280 + 168, 3), false, 0, kDamaged},
        ReadCase{"NanDuration", WithF64(kGood, 20, std::nan("")), false, 0, kDamaged},
        ReadCase{"InfiniteKeyTimeScale", WithF64(kGood, 12, INFINITY), false, 0, kDamaged},
        ReadCase{"NanKeyTime", WithU32(kGood, 28 + 180 + 4, 0x7fc00000u), false, 0, kDamaged}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, AFileCutAtEveryByteIsRefusedWithNothingLeft) {
    const std::string path = (dir_ / "cut.bin").string();
    // Every prefix, from empty to one byte short, must be refused. Here the file is never whole.
    for (size_t size = 0; size < kGood.size(); ++size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kGood.substr(0, size);
        strSkinMeshAnimation anim;
        const bool loaded = ESkinMeshAnimation::Load_Animation_From_Bin_File(path.c_str(), &anim);
        EXPECT_FALSE(loaded) << size;
        EXPECT_EQ(anim.dwNumTracks, 0u);
        EXPECT_EQ(TrackedAnimationData(), 0u) << size;
        // A refused file may not leave a pose record in the global list either.
        EXPECT_EQ(Tracked("strLinkField"), 0u) << size; // no pose record made for a refused file
        EXPECT_EQ(g_SkinMeshMgr.m_dwNumAnimations, 0u);
    }
}

TEST_F(AnimationTest, MissingFilesAndDirectoriesAreNoAnimationWithoutALine) {
    strSkinMeshAnimation anim;
    // A missing path, a directory, a null path and a null output all give false with nothing
    // printed.
    EXPECT_FALSE(
        ESkinMeshAnimation::Load_Animation_From_Bin_File((dir_ / "none.bin").string().c_str(), &anim));
    fs::create_directories(dir_ / "dir.bin");
    EXPECT_FALSE(
        ESkinMeshAnimation::Load_Animation_From_Bin_File((dir_ / "dir.bin").string().c_str(), &anim));
    EXPECT_FALSE(ESkinMeshAnimation::Load_Animation_From_Bin_File(nullptr, &anim));
    EXPECT_FALSE(ESkinMeshAnimation::Load_Animation_From_Bin_File("x", nullptr));
    EXPECT_EQ(PrintedAfterMark(), "");
}

// ---- Link fields ------------------------------------------------------------------

TEST_F(AnimationTest, TwoFilesNamingOneBoneShareItsLinkField) {
    strSkinMeshAnimation a, b;
    ASSERT_TRUE(ESkinMeshAnimation::Load_Animation_From_Bin_File(
        Write("a.bin", Bin(30, 1, {OneTrack("Bip01_Head")})).c_str(), &a));
    ASSERT_TRUE(ESkinMeshAnimation::Load_Animation_From_Bin_File(
        Write("b.bin", Bin(30, 1, {OneTrack("BIP01_HEAD")})).c_str(), &b));
    // The two spellings differ only in case and resolve to one shared record.
    EXPECT_EQ(a.pTracks[0].pLinkField, b.pTracks[0].pLinkField);
    EXPECT_EQ(Tracked("strLinkField"), 1u);
    ESkinMeshAnimation::FreeTracks(&a);
    ESkinMeshAnimation::FreeTracks(&b);
    EXPECT_EQ(Tracked("strLinkField"), 1u); // the list outlives the animations
    g_LinkFieldList.Clear();
    EXPECT_EQ(Tracked("strLinkField"), 0u);
}

TEST_F(AnimationTest, FindOrAddMakesRecordsAtTheHeadAndResetPosesGivesTheIdentity) {
    // A null name makes no record.
    EXPECT_EQ(g_LinkFieldList.FindOrAdd(nullptr), nullptr);
    strLinkField* a = g_LinkFieldList.FindOrAdd("a");
    strLinkField* b = g_LinkFieldList.FindOrAdd("b");
    EXPECT_EQ(g_LinkFieldList.FindOrAdd("A"), a);
    // New records go in at the head, so the later one comes first and links to the earlier.
    EXPECT_EQ(g_LinkFieldList.Head(), b);
    EXPECT_EQ(b->pNext, a);
    EXPECT_TRUE(a->bUpperBody && a->bLowerBody && a->bFace);
    // A record made by FindOrAdd starts with zero scale, all three body flags set and identity
    // rotation and matrix. A default-constructed one has every flag off and an empty name.
    EXPECT_EQ(a->vScale, (math::Vec3{0, 0, 0}));
    EXPECT_EQ(a->qRotation, (math::Quat{0, 0, 0, 1}));
    EXPECT_EQ(a->mLocal, math::Matrix::Identity());
    EXPECT_EQ(g_LinkFieldList.Find("c"), nullptr);
    strLinkField fresh;
    EXPECT_FALSE(fresh.bUpperBody || fresh.bLowerBody || fresh.bFace);
    EXPECT_STREQ(fresh.szName, "");

    a->vTranslation = {1, 2, 3};
    a->qRotation = {1, 0, 0, 0};
    a->mLocal.m[3][0] = 9;
    // ResetPoses puts every record in the list back to zero translation, identity rotation, unit
    // scale and an identity matrix.
    g_LinkFieldList.ResetPoses();
    EXPECT_EQ(a->vTranslation, (math::Vec3{0, 0, 0}));
    EXPECT_EQ(a->qRotation, (math::Quat{0, 0, 0, 1}));
    EXPECT_EQ(a->vScale, (math::Vec3{1, 1, 1}));
    EXPECT_EQ(a->mLocal, math::Matrix::Identity());
    EXPECT_EQ(b->vScale, (math::Vec3{1, 1, 1}));
}

// ---- Finding animation files -------------------------------------------------------

struct Slots {
    int count = 0;
    strSkinMeshAnimation* slots[ESkinMeshAnimationLoader::MAX_ANIMATIONS] = {};
    // Frees each held animation's tracks, deletes it and removes one record under its tag, so a
    // test's loaded animations count as freed.
    ~Slots() {
        for (strSkinMeshAnimation*& a : slots) {
            if (!a) continue;
            ESkinMeshAnimation::FreeTracks(a);
            delete a;
            g_Debug.RemoveAllocation("strSkinMeshAnimation");
            a = nullptr;
        }
    }
};

struct Names {
    int count = 0;
    char* names[ESkinMeshAnimationLoader::MAX_ANIMATIONS] = {};
    // The names are freed through the loader, which also takes back their tracked blocks.
    ~Names() { ESkinMeshAnimationLoader::FreeAnimationNames(&count, names); }
    std::vector<std::string> List() const {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(names[i] ? names[i] : "(null)");
        return out;
    }
};

TEST_F(AnimationTest, NamesComeFromFileNamesAndTheDefaultIsMarked) {
    const std::string bytes = Bin(30, 1, {OneTrack("a")});
    Write("anims/walk.bin", bytes);
    Write("anims/WALK_DEFAULT.BIN", bytes);
    Write("anims/x.Bin", bytes);
    Write("anims/notes.txt", "not an animation");
    const std::string dir = (dir_ / "anims").string();
    {
        Names n;
        // Only .bin names of any case are listed, with "_DEFAULT" dropped. WALK and walk are both
        // listed, yet reported as duplicates, so the duplicate check ignores case.
        g_SkinMeshCacheAnimation.ScanAnimationNames(dir.c_str(), &n.count, n.names, 1000);
        // The listing is sorted byte by byte: capitals first.
        EXPECT_EQ(n.List(), (std::vector<std::string>{"WALK", "walk", "x"}));
        EXPECT_STREQ(g_SkinMeshCacheAnimation.GetDefaultAnimationName(), "WALK");
        const std::string printed = PrintedAfterMark();
        EXPECT_EQ(Count(printed, "ERROR: Two animations with the same name!!!"), 1) << printed;
        EXPECT_NE(printed.find("Duplicated name: WALK\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("szDirectoryName: " + dir), std::string::npos) << printed;
        // One block per listed name; the Names destructor at the end of this scope frees all
        // three.
        EXPECT_EQ(Tracked("m_szAnimationNames"), 3u);
    }
    EXPECT_EQ(Tracked("m_szAnimationNames"), 0u);

    Slots s;
    const int walk = g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "walk", &s.count, s.slots, 1000);
    ASSERT_EQ(walk, 0);
    // The first file of the name that loads wins: the default one, listed first.
    EXPECT_STREQ(s.slots[0]->szName, "WALK");
    EXPECT_EQ(s.slots[0]->bDefault, 1);
    // "X" finds x.Bin in spite of case, and takes the next slot, 1.
    const int x = g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "X", &s.count, s.slots, 1000);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.slots[1]->dTimeFactor, 1.0);
    EXPECT_EQ(s.slots[1]->mRotation, math::Matrix::Identity());
}

TEST_F(AnimationTest, ANameNoFileMatchesLeavesTheSlotFreeAndTheCountRaised) {
    Write("anims/walk.bin", Bin(30, 1, {OneTrack("a")}));
    // A file holding only the magic, so it cannot load.
    Write("anims/broken.bin", "BINA");
    const std::string dir = (dir_ / "anims").string();
    Slots s;
    // No file is named "run": -1 comes back, the slot count still rises to 1, and slot 0 stays
    // empty.
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "run", &s.count, s.slots, 1000), -1);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.slots[0], nullptr);
    EXPECT_EQ(Tracked("strSkinMeshAnimation"), 0u);
    const std::string printed = PrintedAfterMark();
    EXPECT_NE(printed.find("ERROR in SearchAndLoadAnimation___START(): Animation not found or corrupted!\n"
                           "Bad animation name:\nrun\nDirectory Path:\n" +
                           dir + "\n"),
              std::string::npos)
        << printed;
    // The free slot is taken again.
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "walk", &s.count, s.slots, 1000), 0);
    EXPECT_EQ(s.count, 1);
    // A damaged file of the wanted name: its problem, then not found.
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "broken", &s.count, s.slots, 1000), -1);
    EXPECT_NE(PrintedAfterMark().find("Problem with skinmesh's animation: broken.bin"), std::string::npos);
}

// A request whose file is cut fails with its lines once a world: asked
// again, it fails at once without them; the next world tries again. Another
// name of the same folder is not held back.
TEST_F(AnimationTest, AFailedRequestIsSaidOnceAWorld) {
    Write("anims/walk.bin", Bin(30, 1, {OneTrack("a")}));
    const std::string cut = Bin(30, 1, {OneTrack("a")});
    // Half of a good file, so each attempt to read it is refused.
    Write("anims/broken.bin", cut.substr(0, cut.size() / 2));
    const std::string dir = (dir_ / "anims").string();
    Slots s;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "BROKEN", &s.count, s.slots, 1000), -1);
    // Requests made as "BROKEN" are held back under "broken": the record ignores case.
    EXPECT_TRUE(g_SkinMeshCacheAnimation.FailedBefore(dir.c_str(), "broken"));
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "walk", &s.count, s.slots, 1000), 0);
    std::string printed = PrintedAfterMark();
    EXPECT_EQ(Count(printed, "Problem with skinmesh's animation: broken.bin"), 1) << printed;
    EXPECT_EQ(Count(printed, "Animation not found or corrupted!"), 1) << printed;

    // Forgetting the failures starts a new world: the next request tries the file again and prints
    // its lines a second time.
    g_SkinMeshCacheAnimation.ForgetFailed();
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "broken", &s.count, s.slots, 1000), -1);
    printed = PrintedAfterMark();
    EXPECT_EQ(Count(printed, "Problem with skinmesh's animation: broken.bin"), 2) << printed;
}

TEST_F(AnimationTest, TheThousandAndFirstSlotIsRefused) {
    Write("anims/walk.bin", Bin(30, 1, {OneTrack("a")}));
    const std::string dir = (dir_ / "anims").string();
    Slots s;
    // Every slot is filled and counted, so the loader has no free slot to give and must keep the
    // count.
    s.count = ESkinMeshAnimationLoader::MAX_ANIMATIONS;
    for (strSkinMeshAnimation*& a : s.slots) {
        a = new strSkinMeshAnimation();
        g_Debug.AddAllocation("strSkinMeshAnimation");
    }
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "walk", &s.count, s.slots, 1000), -1);
    EXPECT_EQ(s.count, ESkinMeshAnimationLoader::MAX_ANIMATIONS);
    EXPECT_NE(PrintedAfterMark().find(
                  "FATAL INTERNAL ERROR in SkinMeshBase: MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!"),
              std::string::npos);
}

TEST_F(AnimationTest, TheScanStopsAt999Names) {
    // 1001 empty files named a1000 to a2000. The listing does not read them, so empty files still
    // count.
    for (int i = 0; i < 1001; ++i)
        Write("anims/a" + std::to_string(1000 + i) + ".bin", "");
    const std::string dir = (dir_ / "anims").string();
    Names n;
    g_SkinMeshCacheAnimation.ScanAnimationNames(dir.c_str(), &n.count, n.names, 1000);
    EXPECT_EQ(n.count, 999);
    // The limit of 1000 keeps 999 names, and the 999th in sorted order is a1998.
    EXPECT_STREQ(n.names[998], "a1998");
    EXPECT_NE(PrintedAfterMark().find(
                  "FATAL INTERNAL ERROR in SkinMeshBase: MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!"),
              std::string::npos);
}

TEST_F(AnimationTest, AFileInANestedDirectoryListedBeforeTheFilesIsFound) {
    const std::string bytes = Bin(30, 1, {OneTrack("a")});
    Write("anims/a_dir/deep/talk.bin", bytes);
    Write("anims/b.bin", bytes);
    Write("anims/a_dir.bin/inside.bin", bytes); // a directory named like a file is walked, not read
    const std::string dir = (dir_ / "anims").string();
    Names n;
    g_SkinMeshCacheAnimation.ScanAnimationNames(dir.c_str(), &n.count, n.names, 1000);
    // Entries are walked in sorted order, and a directory's contents take its place: a_dir, then
    // a_dir.bin, then b.bin.
    EXPECT_EQ(n.List(), (std::vector<std::string>{"talk", "inside", "b"}));
    Slots s;
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "talk", &s.count, s.slots, 1000), 0);
    EXPECT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "inside", &s.count, s.slots, 1000), 1);
    EXPECT_EQ(PrintedAfterMark().find("Problem"), std::string::npos);
}

// The whole tree in one walk: each name a slot does not hold loaded yet,
// by its first file that loads (a damaged one earlier in the walk gives way
// to a later one of the name), a name none of whose files loads reported
// once and held back for the world; a second walk loads nothing.
TEST_F(AnimationTest, EveryAnimationOfTheTreeLoadsOnceInOneWalk) {
    const std::string bytes = Bin(30, 1, {OneTrack("a")});
    Write("anims/WALK_DEFAULT.BIN", bytes);
    Write("anims/walk.bin", bytes);
    Write("anims/a/run.bin", "BINA");
    Write("anims/run.bin", bytes);
    Write("anims/broken.bin", bytes.substr(0, bytes.size() / 2));
    Write("anims/x.Bin", bytes);
    Write("anims/notes.txt", "not an animation");
    const std::string dir = (dir_ / "anims").string();
    Slots s;
    // X is loaded first, so the whole-tree walk must skip it.
    ASSERT_EQ(g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), "X", &s.count, s.slots, 1000), 0);

    const std::vector<int> loaded =
        g_SkinMeshCacheAnimation.LoadAllAnimations(dir.c_str(), &s.count, s.slots, 1000);
    // Sorted byte by byte, WALK_DEFAULT.BIN comes first and fills slot 1. a/run.bin and broken.bin
    // fail, run.bin fills slot 2, and walk.bin and x.Bin are skipped as their names are already
    // held.
    ASSERT_EQ(loaded, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.count, 3);
    EXPECT_STREQ(s.slots[1]->szName, "WALK");
    EXPECT_EQ(s.slots[1]->bDefault, 1);
    EXPECT_STREQ(s.slots[2]->szName, "run");
    EXPECT_NE(s.slots[2]->dwNumTracks, 0u);
    EXPECT_EQ(Tracked("strSkinMeshAnimation"), 3u);
    EXPECT_TRUE(g_SkinMeshCacheAnimation.FailedBefore(dir.c_str(), "broken"));
    // run had a later file that loaded, so it is not held back; only broken is.
    EXPECT_FALSE(g_SkinMeshCacheAnimation.FailedBefore(dir.c_str(), "run"));
    const std::string printed = PrintedAfterMark();
    EXPECT_EQ(Count(printed, "Problem with skinmesh's animation: run.bin"), 1) << printed;
    EXPECT_EQ(Count(printed, "Problem with skinmesh's animation: broken.bin"), 1) << printed;
    EXPECT_EQ(Count(printed, "Bad animation name:\nbroken\n"), 1) << printed;
    EXPECT_EQ(Count(printed, "Animation not found or corrupted!"), 1) << printed;

    // Every name is held or held back, so a second walk loads nothing, prints nothing and leaves
    // the count at 3.
    EXPECT_TRUE(g_SkinMeshCacheAnimation.LoadAllAnimations(dir.c_str(), &s.count, s.slots, 1000).empty());
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(Tracked("strSkinMeshAnimation"), 3u);
    EXPECT_EQ(PrintedAfterMark(), printed);
}

TEST(AnimationNames, ExtensionsAndDefaultFiles) {
    struct Case {
        const char* file;
        const char* name;
        bool isDefault;
    };
    for (const Case& c :
         {Case{"walk.bin", "walk", false}, Case{"WALK_DEFAULT.BIN", "WALK", true}, Case{"x.Bin", "x", false},
          Case{"walkbin", "walkbin", false}, Case{"_default.bin", "", true}, Case{"bin", "bin", false}}) {
        char name[130];
        std::snprintf(name, sizeof name, "%s", c.file);
        ESkinMeshAnimationLoader::StripAnimationExtension(name);
        EXPECT_STREQ(name, c.name) << c.file;
        EXPECT_EQ(ESkinMeshAnimationLoader::IsDefaultAnimationFile(c.file), c.isDefault) << c.file;
    }
}

// ---- The test character ----------------------------------------------------------

TEST_F(AnimationTest, EveryAnimationOfTheTestCharacterLoadsAndWalkMatchesGlm) {
    const std::string dir = std::string(ZT_SOURCE_DIR) + "/data/models/manekin/animations";
    Names n;
    g_SkinMeshCacheAnimation.ScanAnimationNames(dir.c_str(), &n.count, n.names, 1000);
    // Every file of the folder in the listing's order, by its name without
    // extension and "_DEFAULT".
    std::vector<std::string> files;
    // The expected listing is built from the folder itself: lower-case .bin entries, sorted byte
    // by byte, with the extension and a trailing "_DEFAULT" removed.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".bin") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    for (std::string& name : files) {
        name.resize(name.size() - 4);
        if (name.size() > 8 && name.compare(name.size() - 8, 8, "_DEFAULT") == 0)
            name.resize(name.size() - 8);
    }
    EXPECT_EQ(n.List(), files);
    for (const char* name : {"biegnie_2", "celuje", "glowa_gada", "idzie", "stoi", "umiera", "stoi_3",
                             "wychyl_zza_sciany_dol_lewa", "rzut_granatem_01", "postrzal_tyl_prawe_udo_01"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    auto index = [&](const char* name) {
        return int(std::find(files.begin(), files.end(), name) - files.begin());
    };
    EXPECT_STREQ(g_SkinMeshCacheAnimation.GetDefaultAnimationName(), "stoi");
    Slots s;
    // Names requested in listing order must fill slots 0, 1, 2 and so on in that order.
    for (int i = 0; i < n.count; ++i) {
        const int slot =
            g_SkinMeshCacheAnimation.LoadAnimation(dir.c_str(), n.names[i], &s.count, s.slots, 1000);
        ASSERT_EQ(slot, i) << n.names[i];
        EXPECT_EQ(s.slots[i]->dwNumTracks, 56u) << n.names[i]; // 54 biped bones and two face bones
        EXPECT_EQ(s.slots[i]->dKeyTimeScale, 30.0);
    }
    for (int i = 0; i < n.count; ++i)
        EXPECT_EQ(s.slots[i]->bDefault, i == index("stoi") ? 1 : 0) << n.names[i];
    EXPECT_EQ(PrintedAfterMark().find("ERROR"), std::string::npos) << PrintedAfterMark();

    // "idzie" at 0.5 s: key 15 of every animated kind.
    strSkinMeshAnimation* walk = s.slots[index("idzie")];
    // A duration of 1 with key-time scale 30, so 0.5 s is key 15.
    EXPECT_EQ(walk->dDuration, 1.0);
    AnimationChannel channel;
    channel.bLoop = true;
    channel.dTime = 0.5;
    g_LinkFieldList.ResetPoses();
    ESkinMeshAnimation::Sample(walk, &channel);
    for (uint32_t i = 0; i < walk->dwNumTracks; ++i) {
        const tNodeAnim& t = walk->pTracks[i];
        SCOPED_TRACE(t.szName);
        // A kind with more than 15 keys is expected at key 15; one with fewer is expected to hold
        // its first key.
        auto at = [](uint32_t count) { return count > 15 ? 15u : 0u; };
        const glm::mat4 expected = glm::translate(glm::mat4(1), G(t.vTranslation[at(t.nT)])) *
                                   glm::mat4_cast(G(t.qRotation[at(t.nR)])) *
                                   glm::scale(glm::mat4(1), G(t.vScale[at(t.nS)]));
        const float* e = glm::value_ptr(expected);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(t.pLinkField->mLocal.m[r][c], e[r * 4 + c], 1e-4f);
    }
    // The thighs swing: a rotation key every frame of the second.
    for (uint32_t i = 0; i < walk->dwNumTracks; ++i) {
        if (std::strcmp(walk->pTracks[i].szName, "Bip01_L_Thigh") == 0) {
            // 31 rotation keys: one at every key time from 0 to 30.
            EXPECT_EQ(walk->pTracks[i].nR, 31u);
        }
    }
}

} // namespace

} // namespace skin_mesh_animation_test
