// Skinned-model resources and their manager: sharing a base by path, the
// reference count, the model folder's text files (descriptions, sockets,
// standard parameters) with their limits, the file cache pairing, animations
// loaded on demand for a base and for every base as common animations, the
// engine's start and release. Models are written into a fresh data directory.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "app/FileHelpers.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/TestDir.h"
#include "tests/skinmesh/AnimationFiles.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace skin_mesh_mgr_test {

namespace fs = std::filesystem;

namespace {

// Printed() drops everything it has collected whenever it meets this line, so it returns only what
// was printed after the newest mark. The text must therefore never appear in any other console
// output.
constexpr const char* kMark = "--- skinned resources test mark ---";

// A root with one bone frame and a triangle skinned to it.
const char* const kModel = "xof 0303txt 0032\nFrame Root {\n Frame Arm { }\n"
                           " Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                           "  XSkinMeshHeader { 1; 1; 1; }\n"
                           "  SkinWeights { \"Arm\"; 3; 0,1,2; 1.0,1.0,1.0; "
                           "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n }\n}\n";

// An animation file moving the bone frame.
std::string ArmAnimation() {
    // The track is named after the bone frame "Arm" of kModel, so a loaded animation finds a node
    // to drive. Its two keys at times 0 and 1 move that node from the origin to x = 1.
    animfiles::Track t;
    t.name = "Arm";
    t.tTimes = {0.0f, 1.0f};
    t.translations = {{0, 0, 0}, {1, 0, 0}};
    return animfiles::Bin(1.0, 1.0, {t});
}

// Every tracker label of this subsystem.
const char* const kLabels[] = {"ESkinMeshBase",
                               "strSkinMeshSocket",
                               "strSkinMeshAnimation",
                               "AnimationDescEntry",
                               "m_szAnimationNames",
                               "strLinkField",
                               "tNodeAnim",
                               ESkinMeshAllocateHierarchy::kName,
                               ESkinMeshAllocateHierarchy::kFrame,
                               ESkinMeshAllocateHierarchy::kContainer,
                               ESkinMeshAllocateHierarchy::kMaterials,
                               ESkinMeshAllocateHierarchy::kAdjacency,
                               ESkinMeshAllocateHierarchy::kTextureNames,
                               ESkinMeshAllocateHierarchy::kBoneOffsets,
                               ESkinMeshAllocateHierarchy::kBoneIndexes};

// Occurrences are counted with overlaps, because each search restarts one character after the last
// hit. For example, "aa" is found 3 times in "aaaa". The tests compare this count with 1 or 2 to
// prove that a line was printed exactly that often.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs in a fresh data directory with allocation tracking on and the
// manager started; every test ends with everything released and no tracked
// block of the subsystem left.
class SkinResources : public ::testing::Test {
  protected:
    // The order of these steps matters. Tracking is switched on before ReleaseAll and
    // ClearAllocations so the subsystem's counts start from zero. The start directory is switched
    // before Init so Init reads the fresh folder. The mark is printed last so Printed() shows only
    // the test's own output.
    void SetUp() override {
        // The global is restored in TearDown, so a test leaves tracking as it found it.
        savedTracking_ = g_bTrackAllocations;
        g_bTrackAllocations = true;
        // Bases left by an earlier test are released here, before the counts are cleared, so their
        // blocks are not counted against this test.
        g_SkinMeshMgr.ReleaseAll();
        g_Debug.ClearAllocations();
        savedStart_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_skinres_");
        os::SetStartDirectory(dir_.string());
        // The cache baseline is taken before Init. Anything Init or the test puts in the cache
        // must be released again for the check in TearDown to pass.
        cachedBefore_ = CachedEntries();
        // At this point the directory is empty. A test that writes models\common afterwards has to
        // call Init again for its common names to be collected.
        g_SkinMeshMgr.Init();
        g_Console.Print(kMark);
    }
    // ReleaseAll runs before the checks. Each check therefore proves that release frees every
    // tracked label, empties the pose-record list and returns the cache to its baseline. Only
    // after that are the directory and tracking restored and the folder removed.
    void TearDown() override {
        g_SkinMeshMgr.ReleaseAll();
        // Each label is streamed with its failure, so a leak names the kind of block left.
        for (const char* label : kLabels)
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
        // Binding animations creates pose records in this list, and ReleaseAll is expected to
        // remove every one of them.
        EXPECT_EQ(g_LinkFieldList.Head(), nullptr);
        EXPECT_EQ(CachedEntries(), cachedBefore_);
        os::SetStartDirectory(savedStart_);
        g_bTrackAllocations = savedTracking_;
        fs::remove_all(dir_);
    }

    // Writes a data file; backslashes become folders.
    void Write(std::string relative, const std::string& bytes) {
        // The manager's paths use backslashes. Turning them into '/' makes "models\\a\\a.x" become
        // the nested file dir_/models/a/a.x on any platform.
        for (char& c : relative)
            if (c == '\\') c = '/';
        const fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        // Binary mode writes the bytes unchanged. The "\r\n" line ends that some tests write
        // therefore reach the parsers exactly as given.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A model folder: the model, and each given file under it.
    void WriteModel(const std::string& path) { Write(path, kModel); }
    // The demo's character folder, with its low-poly twin and animations.
    void CopyDemoManekin() {
        // A recursive directory copy does not create missing parents of its target, so "models" is
        // made first.
        fs::create_directories(dir_ / "models");
        // ZT_SOURCE_DIR is a build-supplied path to the source tree. The test needs the demo
        // folder to be present there.
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data/models/manekin", dir_ / "models/manekin",
                 fs::copy_options::recursive);
    }

    // The console's text since the mark, wrapped lines joined again.
    static std::string Printed() {
        // Console lines are read in index order. A line of LINE_LEN - 1 characters is taken as
        // wrapped and joined to the next line without a newline. A shorter line ends its message
        // with "\n". This is why the tests can search for whole multi-line messages.
        std::string text;
        for (int i = 0; i < EConsole::NUM_LINES; ++i) {
            char line[EConsole::LINE_LEN];
            g_Console.CopyLine(i, line);
            // Meeting the mark again discards the text gathered so far, so only the output after
            // the newest mark survives.
            if (std::strcmp(line, kMark) == 0) {
                text.clear();
                continue;
            }
            text += line;
            if (std::strlen(line) < EConsole::LINE_LEN - 1) text += "\n";
        }
        return text;
    }
    static void Mark() { g_Console.Print(kMark); }

    // Cache entries holding a file of that name (case ignored), or all.
    static int CachedEntries(const char* name = nullptr) {
        int n = 0;
        for (const FileCacheManager::Entry& e : g_FileCache.m_Cache)
            if (e.used && (!name || StrCmpNoCase(e.name, name) == 0)) ++n;
        return n;
    }

    // Loads a base for a fresh owner kept by the fixture.
    ESkinMeshBase* Load(const char* path, bool lowPoly = false) {
        owners_.push_back(std::make_unique<ESkinMesh>());
        ESkinMesh* owner = owners_.back().get();
        if (!g_SkinMeshMgr.LoadSkinMesh(path, owner, lowPoly)) return nullptr;
        return lowPoly ? owner->m_pSkinMeshBaseLowPoly : owner->m_pSkinMeshBase;
    }
    // Counts the non-null slots among all MAX_BASES. A value of 0 after the last release shows
    // that the manager emptied the slot.
    static int UsedSlots() {
        int n = 0;
        for (int i = 0; i < ESkinMeshMgr::MAX_BASES; ++i)
            n += g_SkinMeshMgr.Base(i) ? 1 : 0;
        return n;
    }

    fs::path dir_;
    // The owners are destroyed with the fixture, which happens after TearDown has already released
    // every base through ReleaseAll.
    std::vector<std::unique_ptr<ESkinMesh>> owners_;

  private:
    std::string savedStart_;
    bool savedTracking_ = false;
    int cachedBefore_ = 0;
};

// ---- Sharing by path -------------------------------------------------------------------

struct ShareCase {
    // The instantiations use this as the test name's suffix, so it must be a valid test-name
    // identifier.
    const char* name;
    const char* first;
    bool firstLowPoly;
    const char* second;
    bool secondLowPoly;
};

class SharedBase : public SkinResources, public ::testing::WithParamInterface<ShareCase> {};

// Two loads that name the same file must share one base. The test expects one slot, one tracked
// ESkinMeshBase and a reference count of 2, then checks that each release drops one reference and
// that the second one frees the slot and the block.
TEST_P(SharedBase, OnePathGivesOneBaseWithTwoReferences) {
    const ShareCase& c = GetParam();
    WriteModel("models\\a\\a.x");
    ESkinMeshBase* a = Load(c.first, c.firstLowPoly);
    ESkinMeshBase* b = Load(c.second, c.secondLowPoly);
    ASSERT_NE(a, nullptr) << Printed();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_iReferenceCount, 2);
    EXPECT_EQ(UsedSlots(), 1);
    EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMeshBase"), 1u);
    // The other field of each owner stays empty.
    EXPECT_EQ(c.firstLowPoly ? owners_[0]->m_pSkinMeshBase : owners_[0]->m_pSkinMeshBaseLowPoly, nullptr);
    // LoadSkinMesh keeps the base and owner it is loading in these fields while it works. They
    // must be null again once it returns.
    EXPECT_EQ(g_SkinMeshMgr.m_pLoadingBase, nullptr);
    EXPECT_EQ(g_SkinMeshMgr.m_pLoadingOwner, nullptr);

    // With two owners, the first release only lowers the count from 2 to 1.
    g_SkinMeshMgr.ReleaseSkinMesh(a);
    EXPECT_EQ(a->m_iReferenceCount, 1);
    g_SkinMeshMgr.ReleaseSkinMesh(a);
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMeshBase"), 0u);
}

// In CaseDiffers the paths differ only in letter case, which shows that paths are compared without
// case. In BaseAndLowPolyTwin the same file is asked for once normally and once as a low-poly
// twin, and both requests share the one base.
INSTANTIATE_TEST_SUITE_P(
    Paths, SharedBase,
    ::testing::Values(ShareCase{"CaseDiffers", "Models\\A\\a.x", false, "models\\a\\A.X", false},
                      ShareCase{"BaseAndLowPolyTwin", "models\\a\\a.x", false, "models\\a\\a.x", true}),
    [](const auto& i) { return std::string(i.param.name); });

// The path is split at its last backslash into folder and file name. kModel has two frames, Root
// and Arm, hence 2. A base that is already created refuses a second Create.
TEST_F(SkinResources, APathIsSplitIntoFolderAndFileName) {
    WriteModel("models\\guard\\guard.x");
    ESkinMeshBase* base = Load("models\\guard\\guard.x");
    ASSERT_NE(base, nullptr) << Printed();
    EXPECT_STREQ(base->m_szFullPath, "models\\guard\\guard.x");
    EXPECT_STREQ(base->m_szFolder, "models\\guard");
    EXPECT_STREQ(base->m_szFileName, "guard.x");
    EXPECT_TRUE(base->m_bCreated);
    EXPECT_EQ(base->m_iNumFrames, 2);
    EXPECT_NE(base->m_pFrameRoot, nullptr);
    // Created once only.
    EXPECT_FALSE(base->Create("models\\guard\\guard.x"));
}

// Two different files each get a base with a count of 1 and take two slots.
TEST_F(SkinResources, DifferentPathsGetTheirOwnBases) {
    WriteModel("models\\a\\a.x");
    WriteModel("models\\b\\b.x");
    ESkinMeshBase* a = Load("models\\a\\a.x");
    ESkinMeshBase* b = Load("models\\b\\b.x");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->m_iReferenceCount, 1);
    EXPECT_EQ(b->m_iReferenceCount, 1);
    EXPECT_EQ(UsedSlots(), 2);
}

// ---- Models that do not load ----------------------------------------------------------

struct BadModelCase {
    const char* name;
    const char* file; // written as the model, or null
    bool directory;   // a directory where the model should be
    const char* line; // the base's own line
};

class BadModel : public SkinResources, public ::testing::WithParamInterface<BadModelCase> {};

// Whatever step fails, the test expects one line from the base naming the file and one failure
// line from the manager. It also expects no base, no slot, no frame block and no cache entry to be
// kept.
TEST_P(BadModel, IsRefusedWithItsLinesAndNothingKept) {
    const BadModelCase& c = GetParam();
    if (c.file) Write("models\\bad\\bad.x", c.file);
    if (c.directory) fs::create_directories(dir_ / "models/bad/bad.x");
    // A folder file is written so that the empty-cache check also covers anything the failed load
    // might have read from the model's folder.
    Write("models\\bad\\sockets.txt", "hand Arm\n");
    EXPECT_EQ(Load("models\\bad\\bad.x"), nullptr);
    const std::string printed = Printed();
    // The case's line is a prefix, and the path is appended to it.
    EXPECT_EQ(Count(printed, std::string(c.line) + "models\\bad\\bad.x"), 1) << printed;
    EXPECT_EQ(Count(printed, "ERROR: Loading Base Skin Mesh: <models\\bad\\bad.x> Failed..."), 1) << printed;
    EXPECT_EQ(owners_[0]->m_pSkinMeshBase, nullptr);
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMeshBase"), 0u);
    EXPECT_EQ(g_Debug.GetAllocationCount(ESkinMeshAllocateHierarchy::kFrame), 0u);
    EXPECT_EQ(CachedEntries(), 0);
}

// Missing leaves no file, and ADirectory puts a folder where the file should be. Truncated stops
// the text inside the mesh. BoneWithoutFrame parses, but its skin weights name "Nowhere", which is
// no frame of the hierarchy, so the step that sets up the bone matrices fails instead of the load
// itself.
INSTANTIATE_TEST_SUITE_P(
    Files, BadModel,
    ::testing::Values(
        BadModelCase{"Missing", nullptr, false, "D3DXLoadMeshHierarchyFromX failed, File="},
        BadModelCase{"ADirectory", nullptr, true, "D3DXLoadMeshHierarchyFromX failed, File="},
        BadModelCase{"Truncated", "xof 0303txt 0032\nFrame Root {\n Mesh M { 3; 0;0;0;, 1;0", false,
                     "D3DXLoadMeshHierarchyFromX failed, File="},
        BadModelCase{"BoneWithoutFrame",
                     "xof 0303txt 0032\nFrame Root {\n Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                     "  XSkinMeshHeader { 1; 1; 1; }\n"
                     "  SkinWeights { \"Nowhere\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n }\n}\n",
                     false, "SetupBoneMatrixPointers failed, File="}),
    [](const auto& i) { return std::string(i.param.name); });

// The first load is expected to take the last slot, so the slots are searched from the top. The
// remaining slots are then filled with the same pointer, so the second model finds no free slot.
TEST_F(SkinResources, WithEverySlotTakenANewPathIsRefused) {
    WriteModel("models\\a\\a.x");
    ESkinMeshBase* held = Load("models\\a\\a.x");
    ASSERT_NE(held, nullptr);
    // The assertion pins which slot a fresh manager uses first. The filling loop below relies on
    // that slot being the only one that is taken.
    ASSERT_EQ(g_SkinMeshMgr.m_pBases[ESkinMeshMgr::MAX_BASES - 1], held); // the last free slot
    // The other slots point at it too, until the test ends.
    struct Unfill {
        // The destructor runs when the test body ends, before TearDown. ReleaseAll then sees the
        // base in a single slot, and the other slots are cleared on any way out of the body.
        ~Unfill() {
            for (int i = 0; i + 1 < ESkinMeshMgr::MAX_BASES; ++i)
                g_SkinMeshMgr.m_pBases[i] = nullptr;
        }
    } unfill;
    for (int i = 0; i + 1 < ESkinMeshMgr::MAX_BASES; ++i)
        g_SkinMeshMgr.m_pBases[i] = held;
    WriteModel("models\\b\\b.x");
    // Every slot is non-null, so the new path is refused. The expected lines name both the path
    // and the count of 1000 slots.
    EXPECT_EQ(Load("models\\b\\b.x"), nullptr);
    const std::string printed = Printed();
    EXPECT_EQ(Count(printed, "ERROR: Loading Base Skin Mesh: <models\\b\\b.x> Failed..."), 1) << printed;
    // Only the held base is allocated, so the refused load allocated nothing that it kept.
    EXPECT_EQ(Count(printed, "All 1000 skinned-model slots are taken"), 1) << printed;
    EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMeshBase"), 1u);
    // A path already loaded is still shared.
    EXPECT_EQ(Load("models\\a\\a.x"), held);
}

// ---- Reference counting ------------------------------------------------------------------

TEST_F(SkinResources, ReleaseAndDestroyFollowTheReferenceCount) {
    // The base has two owners here, which is the state that each step below works against.
    WriteModel("models\\a\\a.x");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_EQ(base, Load("models\\a\\a.x"));

    Mark();
    // Destroy refuses while more than one reference is held. It only prints, and the frame
    // hierarchy stays in place.
    base->Destroy(); // two owners: only the line
    EXPECT_EQ(Count(Printed(),
                    "ERROR in ESkinMeshBase::Destroy(): You are trying to delete SkinMeshBase: a.x "
                    "with m_iReferenceCount>1"),
              1);
    EXPECT_NE(base->m_pFrameRoot, nullptr);

    Mark();
    // This base never went through the manager, so it is in no slot.
    ESkinMeshBase stranger;
    // A base that is in no slot is ignored, and a null pointer prints one line. Neither call
    // changes the real base's count of 2.
    g_SkinMeshMgr.ReleaseSkinMesh(&stranger); // not the manager's: nothing
    g_SkinMeshMgr.ReleaseSkinMesh(nullptr);
    EXPECT_EQ(base->m_iReferenceCount, 2);
    EXPECT_EQ(Printed(), "ERROR in ESkinMeshMgr::LoadSkinMesh(): pSkinMeshBase==NULL\n");

    Mark();
    // The count is forced to zero to reach the release path that refuses a count of 0. That path
    // prints its line and keeps the slot.
    base->m_iReferenceCount = 0;
    g_SkinMeshMgr.ReleaseSkinMesh(base);
    EXPECT_EQ(Count(Printed(), "ERROR in ESkinMeshMgr::LoadSkinMesh(): You try to delete SkinMeshBase with "
                               "m_iReferenceCount==0"),
              1);
    EXPECT_EQ(UsedSlots(), 1);

    // Setting the count to 1 makes the next release the last one, so the slot and the frames are
    // freed although two owners still point at the base.
    base->m_iReferenceCount = 1;
    g_SkinMeshMgr.ReleaseSkinMesh(base);
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(g_Debug.GetAllocationCount(ESkinMeshAllocateHierarchy::kFrame), 0u);
}

// ReleaseAll frees a base even while it still holds two references, and it also releases that
// base's cached sockets file.
TEST_F(SkinResources, ReleaseAllFreesBasesStillHeld) {
    WriteModel("models\\a\\a.x");
    Write("models\\a\\sockets.txt", "hand Arm\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_EQ(base, Load("models\\a\\a.x"));
    // Releasing everything must leave no slot, no tracked base and no cache entry.
    g_SkinMeshMgr.ReleaseAll();
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(g_Debug.GetAllocationCount("ESkinMeshBase"), 0u);
    EXPECT_EQ(CachedEntries(), 0);
}

// ---- Descriptions ------------------------------------------------------------------------

struct DescCase {
    const char* name;
    const char* line;
    const char* descName;
    float x, y, z;
    double timeFactor;
};

class DescriptionLine : public SkinResources, public ::testing::WithParamInterface<DescCase> {};

// The description matrix as GLM builds it: roll about z, then pitch about x,
// then yaw about y, for row vectors.
glm::mat4 GlmYawPitchRoll(float x, float y, float z) {
    // This is pi rounded to float, so the conversion from degrees follows a single-precision path.
    const float pi = 3.1415927410125732f;
    // Under GLM's column-vector convention this product applies roll, then pitch, then yaw. The
    // test below compares m[r][col] with GLM's column r, row col, so the engine's matrix has to
    // equal the transpose of this one, which is the row-vector form.
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), y * pi / 180.0f, glm::vec3(0, 1, 0)) *
                        glm::rotate(glm::mat4(1.0f), x * pi / 180.0f, glm::vec3(1, 0, 0)) *
                        glm::rotate(glm::mat4(1.0f), z * pi / 180.0f, glm::vec3(0, 0, 1));
    return r;
}

// One description line is followed by "\r\n", so the carriage return must be dropped and not read
// into the last number. The parsed fields and every one of the 16 matrix elements are checked,
// with a tolerance of 1e-6.
TEST_P(DescriptionLine, GivesItsFieldsAndMatrix) {
    const DescCase& c = GetParam();
    WriteModel("models\\a\\a.x");
    // Descriptions are read from animations\animations_desc.txt under the model's folder.
    Write("models\\a\\animations\\animations_desc.txt", std::string(c.line) + "\r\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->m_iNumAnimationsDesc, 1);
    const AnimationDescEntry& e = *base->m_pAnimationsDesc[0];
    EXPECT_STREQ(e.szName, c.descName);
    EXPECT_EQ(e.fAngleX, c.x);
    EXPECT_EQ(e.fAngleY, c.y);
    EXPECT_EQ(e.fAngleZ, c.z);
    EXPECT_EQ(e.dTimeFactor, c.timeFactor);
    // The expected rotation is rebuilt from the case's angles, not from the parsed fields, so a
    // parsing error shows up in both checks.
    const glm::mat4 g = GlmYawPitchRoll(c.x, c.y, c.z);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(e.mRotation.m[r][col], g[r][col], 1e-6f) << r << "," << col;
}

// Only spaces separate words, so in TabIsPartOfAWord the name is "walk\t0" and the numbers shift
// left: x = 90, y = 0, z = 1.5, and the time factor is 0. Each number is read from the start of
// its word: "1e1" gives 10, "-2.5x" gives -2.5, "abc" gives 0 and ".5" gives 0.5. A value out of
// float range reads as 0, and -1e-400 as -0. Numbers that are not there are 0. An empty line still
// makes one entry, with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Lines, DescriptionLine,
    ::testing::Values(DescCase{"YawOnly", "idzie 0 90 0 1.5", "idzie", 0, 90, 0, 1.5},
                      DescCase{"AllThree", "walk 30 -45 60 2", "walk", 30, -45, 60, 2.0},
                      DescCase{"NameAlone", "walk", "walk", 0, 0, 0, 0.0},
                      DescCase{"LeadingAndDoubleBlanks", "   run   10  20 ", "run", 10, 20, 0, 0.0},
                      DescCase{"TabIsPartOfAWord", "walk\t0 90 0 1.5", "walk\t0", 90, 0, 1.5f, 0.0},
                      DescCase{"NumbersFromTheWordStart", "a 1e1 -2.5x abc .5", "a", 10, -2.5f, 0, 0.5},
                      DescCase{"OutOfRangeReadsAsZero", "a 1e39 1e400 -1e-400 1e308", "a", 0, 0, -0.0f,
                               1e308},
                      DescCase{"EmptyLine", "", "", 0, 0, 0, 0.0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(SkinResources, IdzieTurnsNinetyDegreesAboutTheVertical) {
    // Row 0 is the image of the x axis. Turning 90 degrees about y takes (1, 0, 0) to (0, 0, -1).
    const math::Matrix m = AnimationDescEntry::RotationOf(0, 90, 0);
    // (1, 0, 0) as a row vector goes to (0, 0, -1); y stays.
    EXPECT_NEAR(m.m[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[0][2], -1.0f, 1e-6f);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
}

TEST_F(SkinResources, DescriptionsBeyondAThousandAreNotStored) {
    WriteModel("models\\a\\a.x");
    std::string lines;
    // There are 1003 lines, three more than can be stored.
    for (int i = 0; i < 1003; ++i)
        lines += "anim" + std::to_string(i) + " 0 0 0 1\n";
    Write("models\\a\\animations\\animations_desc.txt", lines);
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    // Only the first 1000 are kept, the last being index 999, "anim999". The file is named in a
    // single message, not once for each line dropped.
    EXPECT_EQ(base->m_iNumAnimationsDesc, 1000);
    EXPECT_STREQ(base->m_pAnimationsDesc[999]->szName, "anim999");
    EXPECT_EQ(Count(Printed(),
                    "models\\a\\animations\\animations_desc.txt: only the first 1000 descriptions are kept"),
              1)
        << Printed();
}

TEST_F(SkinResources, ApplyAnimationDescCopiesTheFirstMatchingDescription) {
    WriteModel("models\\a\\a.x");
    // "WALK" comes before the lowercase "walk", so matching without case has to pick the earlier
    // line and ignore the later time factor of 9.
    Write("models\\a\\animations\\animations_desc.txt", "run 0 0 0 3\nWALK 10 20 30 1.5\nwalk 0 0 0 9\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    strSkinMeshAnimation walk;
    std::strcpy(walk.szName, "walk");
    walk.dTimeFactor = 1.0;
    // Angles, time factor and rotation are copied from the first description whose name matches
    // the animation's, ignoring case.
    base->ApplyAnimationDesc(&walk);
    EXPECT_EQ(walk.fAngleX, 10.0f);
    EXPECT_EQ(walk.fAngleY, 20.0f);
    EXPECT_EQ(walk.fAngleZ, 30.0f);
    EXPECT_EQ(walk.dTimeFactor, 1.5);
    EXPECT_EQ(walk.mRotation, AnimationDescEntry::RotationOf(10, 20, 30));

    // With no matching description, the time factor set beforehand and the identity rotation stay
    // as they were.
    strSkinMeshAnimation other;
    std::strcpy(other.szName, "jump");
    other.dTimeFactor = 1.0;
    base->ApplyAnimationDesc(&other);
    EXPECT_EQ(other.dTimeFactor, 1.0);
    EXPECT_EQ(other.mRotation, math::Matrix::Identity());
}

// ---- Sockets ------------------------------------------------------------------------------

TEST_F(SkinResources, SocketsComeInReverseFileOrder) {
    // New sockets are put at the head of the list, so the last line of the file comes first. The
    // blank line adds nothing. Leading spaces are skipped, while a tab stays inside the name.
    WriteModel("models\\a\\a.x");
    // The fields are the name, the node, the three offsets and then the three angles. The "hat"
    // line gives only name and node, so its offset and angles are all 0.
    Write("models\\a\\sockets.txt", "weapon Bip01_R_Hand 8.0 0.5 -1 10 20 30\r\n"
                                    "\r\n"
                                    "hat Bip01_HeadNub\r\n"
                                    "  belt\tknot Spine 1 2 3\r\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    // The list is walked head first, which gives the reverse of the file's order.
    std::vector<const strSkinMeshSocket*> sockets;
    for (const strSkinMeshSocket* s = base->m_pSockets; s; s = s->pNext)
        sockets.push_back(s);
    ASSERT_EQ(sockets.size(), 3u);
    EXPECT_STREQ(sockets[0]->szName, "belt\tknot");
    EXPECT_STREQ(sockets[0]->szNodeName, "Spine");
    EXPECT_EQ(sockets[0]->vOffset, (math::Vec3{1, 2, 3}));
    EXPECT_STREQ(sockets[1]->szName, "hat");
    EXPECT_STREQ(sockets[1]->szNodeName, "Bip01_HeadNub");
    EXPECT_EQ(sockets[1]->vOffset, (math::Vec3{0, 0, 0}));
    EXPECT_EQ(sockets[1]->vAngles, (math::Vec3{0, 0, 0}));
    EXPECT_STREQ(sockets[2]->szName, "weapon");
    EXPECT_EQ(sockets[2]->vOffset, (math::Vec3{8, 0.5f, -1}));
    EXPECT_EQ(sockets[2]->vAngles, (math::Vec3{10, 20, 30}));
    // Sockets read from the file are not yet bound to a node of any instance.
    for (const strSkinMeshSocket* s : sockets)
        EXPECT_EQ(s->pNode, nullptr);
    EXPECT_EQ(g_Debug.GetAllocationCount("strSkinMeshSocket"), 3u);
}

TEST_F(SkinResources, ASocketLineWithANameTooLongIsLeftOut) {
    WriteModel("models\\a\\a.x");
    // The test takes 63 characters for a socket name and 127 for a node name as the largest
    // lengths allowed. The second line's name is one character longer than that, and so is the
    // third line's node.
    const std::string socket63(63, 's'), node127(127, 'n');
    Write("models\\a\\sockets.txt", socket63 + " " + node127 + "\n" + std::string(64, 'l') + " node\n" +
                                        "short " + std::string(128, 'm') + "\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->m_pSockets, nullptr);
    EXPECT_EQ(base->m_pSockets->szName, socket63);
    EXPECT_EQ(base->m_pSockets->szNodeName, node127);
    EXPECT_EQ(base->m_pSockets->pNext, nullptr);
    // Each line that is left out gets its own message naming the file, hence two messages, and
    // only the first line becomes a socket.
    EXPECT_EQ(Count(Printed(), "models\\a\\sockets.txt: socket "), 2) << Printed();
}

TEST_F(SkinResources, AddAndRemoveSocketWorkOnTheTemplateList) {
    WriteModel("models\\a\\a.x");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    // A null socket adds nothing and returns null.
    EXPECT_EQ(base->AddSocket(nullptr), nullptr);
    strSkinMeshSocket s;
    std::strcpy(s.szName, "hand");
    // The socket is copied into a new tracked block, and the copy's pNode is cleared whatever the
    // source held.
    s.pNode = &s; // cleared in the copy
    strSkinMeshSocket* first = base->AddSocket(&s);
    strSkinMeshSocket* second = base->AddSocket(&s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pNode, nullptr);
    EXPECT_EQ(base->m_pSockets, second);
    base->RemoveSocket("HAND"); // the first of the name: the newest
    EXPECT_EQ(base->m_pSockets, first);
    // Neither an unknown name nor null changes the list. The one remaining socket is still tracked
    // until release.
    base->RemoveSocket("foot");
    EXPECT_EQ(base->m_pSockets, first);
    base->RemoveSocket(nullptr);
    // Two sockets were added and one removed, so exactly one block remains.
    EXPECT_EQ(g_Debug.GetAllocationCount("strSkinMeshSocket"), 1u);
}

// ---- The file cache ----------------------------------------------------------------------

TEST_F(SkinResources, TheFolderFilesStayCachedWhileTheBaseLives) {
    // The files under the model's folder make up the set that the base is expected to cache.
    WriteModel("models\\a\\a.x");
    Write("models\\a\\animations\\animations_desc.txt", "walk 0 0 0 1\n");
    Write("models\\a\\sockets.txt", "hand Arm\n");
    // Each of the three files of the death folder holds a single line.
    for (const char* f : {"particles.txt", "distance_constraints.txt", "selfcollision_constraints.txt"})
        Write(std::string("models\\a\\death\\") + f, "1\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    for (const char* f : {"models\\a\\death\\particles.txt", "models\\a\\death\\distance_constraints.txt",
                          "models\\a\\death\\selfcollision_constraints.txt", "models\\a\\sockets.txt"})
        EXPECT_EQ(CachedEntries(f), 1) << f;
    // The description file is read while loading and given back to the cache right away. The
    // sockets file and the death files stay cached until the base is released.
    EXPECT_EQ(CachedEntries("models\\a\\animations\\animations_desc.txt"), 0);
    g_SkinMeshMgr.ReleaseSkinMesh(base);
    // Releasing the only reference gives every cached entry back.
    EXPECT_EQ(CachedEntries(), 0);
}

// A character made while another of its model lives (a respawn during play)
// takes the loaded twin without looking for its file on disk again.
TEST_F(SkinResources, ASecondCharacterTakesTheLoadedTwinWithoutTheDisk) {
    // The demo folder holds both the character's model and its low-poly twin, and the test works
    // on a copy of it.
    CopyDemoManekin();
    ESkinMesh first;
    ASSERT_TRUE(first.Create("models\\manekin\\manekin.x")) << Printed();
    ASSERT_TRUE(first.m_bHasLowPoly);
    // Once the twin file is deleted, a second instance can only get the twin through the base that
    // is already loaded.
    fs::remove(dir_ / "models/manekin/manekin_lowpoly.x");
    ESkinMesh second;
    ASSERT_TRUE(second.Create("models\\manekin\\manekin.x")) << Printed();
    EXPECT_TRUE(second.m_bHasLowPoly);
    // The second character shares the first character's twin base, found by path, not by a fresh
    // read from disk.
    EXPECT_EQ(second.m_pSkinMeshBaseLowPoly, first.m_pSkinMeshBaseLowPoly);
    second.Release();
    first.Release();
    EXPECT_EQ(UsedSlots(), 0);
}

// A model without a twin is looked for on disk by its first instance only:
// a character of the low-poly model made in play reads nothing either.
TEST_F(SkinResources, OnlyTheFirstInstanceLooksForAMissingTwin) {
    CopyDemoManekin();
    ESkinMesh first;
    ASSERT_TRUE(first.Create("models\\manekin\\manekin_lowpoly.x")) << Printed();
    EXPECT_FALSE(first.m_bHasLowPoly);
    // After this copy, a twin for the low-poly model does exist on disk, but the test expects it
    // never to be looked at.
    fs::copy_file(dir_ / "models/manekin/manekin_lowpoly.x",
                  dir_ / "models/manekin/manekin_lowpoly_lowpoly.x");
    ESkinMesh second;
    ASSERT_TRUE(second.Create("models\\manekin\\manekin_lowpoly.x")) << Printed();
    EXPECT_FALSE(second.m_bHasLowPoly);
    // The second instance shares the first base, keeps that base's answer that there is no twin,
    // and so adds no slot.
    EXPECT_EQ(UsedSlots(), 1);
    second.Release();
    first.Release();
    EXPECT_EQ(UsedSlots(), 0);
}

// The base and its twin are two bases in two slots, and releasing the character must free both and
// return the cache to its baseline.
TEST_F(SkinResources, TheCharacterAndItsTwinLeaveTheCacheAsItWas) {
    CopyDemoManekin();
    ESkinMesh character;
    ASSERT_TRUE(character.Create("models\\manekin\\manekin.x")) << Printed();
    ESkinMeshBase* base = character.m_pSkinMeshBase;
    ESkinMeshBase* twin = character.m_pSkinMeshBaseLowPoly;
    ASSERT_TRUE(base && twin);
    EXPECT_NE(base, twin);
    EXPECT_STREQ(twin->m_szFileName, "manekin_lowpoly.x");
    EXPECT_TRUE(character.m_bHasLowPoly);
    EXPECT_EQ(UsedSlots(), 2);
    // Two bases of one folder: each holds its own entries.
    EXPECT_EQ(CachedEntries("models\\manekin\\sockets.txt"), 2);
    // Each base of the folder holds its own entry for the same file, so the cache shows it twice.
    EXPECT_EQ(CachedEntries("models\\manekin\\death\\particles.txt"), 2);
    // The demo's default clip is marked among its animation files, and its name is expected as
    // "stoi".
    EXPECT_STREQ(base->m_szDefaultAnimationName, "stoi");
    // Every clip the description file lists, each with its description.
    int listed = 0;
    // The number of clips is taken from the description file itself, so the test follows the demo
    // data as it changes.
    std::ifstream desc(dir_ / "models/manekin/animations/animations_desc.txt");
    for (std::string line; std::getline(desc, line);)
        listed += line.find_first_not_of(" \r") != std::string::npos;
    EXPECT_GE(listed, 50);
    // Every clip that is listed has to appear both as an animation name and as a description.
    EXPECT_EQ(base->m_iNumAnimationNames, listed);
    EXPECT_EQ(base->m_iNumAnimationsDesc, listed);
    int sockets = 0;
    for (const strSkinMeshSocket* s = base->m_pSockets; s; s = s->pNext)
        ++sockets;
    EXPECT_EQ(sockets, 4);
    character.Release();
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(character.m_pSkinMeshBase, nullptr);
    EXPECT_EQ(CachedEntries(), 0);
}

// ---- Animation names ---------------------------------------------------------------------

TEST_F(SkinResources, TwoAnimationFilesOfOneNameAreReportedAndBothKept) {
    // The same base name under two folders, differing in case, is used to test how duplicates are
    // handled.
    WriteModel("models\\a\\a.x");
    Write("models\\a\\animations\\run.bin", ArmAnimation());
    // The animation folder is searched into subfolders, so this file is found as well.
    Write("models\\a\\animations\\sub\\RUN.bin", ArmAnimation());
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->m_iNumAnimationNames, 2);
    EXPECT_EQ(StrCmpNoCase(base->m_szAnimationNames[0], base->m_szAnimationNames[1]), 0);
    const std::string printed = Printed();
    EXPECT_EQ(Count(printed, "ERROR: Two animations with the same name!!!"), 2) << printed; // scan and base
    // The model's file name is printed once, together with the report from the base.
    EXPECT_EQ(Count(printed, "Skinmesh: a.x"), 1) << printed;
}

TEST_F(SkinResources, AnAnimationNamedLikeACommonOneIsReported) {
    // Common animations are read from models\common.
    Write("models\\common\\wave.bin", ArmAnimation());
    // SetUp ran Init on an empty folder, so Init runs again to collect the common name just
    // written.
    g_SkinMeshMgr.Init();
    WriteModel("models\\a\\a.x");
    // The "_DEFAULT" suffix marks this clip as the base's default, and the expected default name
    // is "Wave", without the suffix.
    Write("models\\a\\animations\\Wave_DEFAULT.bin", ArmAnimation());
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    // The default name is compared with the common name "wave" without case, and the conflict is
    // reported once.
    EXPECT_STREQ(base->m_szDefaultAnimationName, "Wave");
    const std::string printed = Printed();
    EXPECT_EQ(Count(printed,
                    "ERROR: Animation's name conflict with common animation!!!\nDuplicated name: Wave\n"
                    "Skinmesh: a.x"),
              1)
        << printed;
}

// ---- Animations on demand -----------------------------------------------------------------

// A skinned object placed in the engine's table for the length of a test.
class TableObject {
  public:
    // The engine's record at FIRST_SKINMESH is overwritten with a used skinned object, and the
    // high-water mark is raised past it. Passes over skinned objects therefore reach it, and the
    // tests can count the binding requests it receives.
    explicit TableObject(ESkinMesh* skin) : m_h(g_Engine.Object(EEngine::FIRST_SKINMESH)) {
        m_savedHighWater = g_Engine.m_iSkinMeshHighWater;
        m_h->bUsed = 1;
        m_h->dwType = OT_SKINMESH;
        m_h->pObject = skin;
        // The mark is raised only if it is lower, and the destructor puts back the saved value.
        g_Engine.m_iSkinMeshHighWater = std::max(m_savedHighWater, EEngine::FIRST_SKINMESH + 1);
    }
    // The record's previous content is not kept, and the destructor leaves it empty.
    ~TableObject() {
        m_h->bUsed = 0;
        m_h->dwType = 0;
        m_h->pObject = nullptr;
        g_Engine.m_iSkinMeshHighWater = m_savedHighWater;
    }

  private:
    ObjectRecord* m_h;
    int m_savedHighWater;
};

// The test loads an animation into a chosen slot, applies its description and binds pose records,
// then checks that a second request for the same name does nothing.
TEST_F(SkinResources, AnAnimationIsLoadedOnceIntoTheFirstFreeSlotWithItsDescription) {
    WriteModel("models\\a\\a.x");
    Write("models\\a\\animations\\walk.bin", ArmAnimation());
    Write("models\\a\\animations\\animations_desc.txt", "walk 0 90 0 1.5\n");
    ASSERT_NE(Load("models\\a\\a.x"), nullptr);
    ESkinMesh& owner = *owners_[0];
    ESkinMesh other;
    TableObject placed(&other);
    ESkinMeshBase* base = owner.m_pSkinMeshBase;
    // Setting the count to 2 while slots 0 and 1 are null tests that a free slot below the count
    // is used before the count grows.
    base->m_iNumAnimations = 2; // free slots below the count come first
    // The owner's node tree is built, so the node "Arm" exists and can be bound.
    owner.BuildFromBase();
    ASSERT_NE(owner.FindNode("Arm"), nullptr);
    // The message explains the expectation: no loaded animation has named this node yet.
    EXPECT_EQ(owner.FindNode("Arm")->pLinkField, nullptr) << "no animation names it yet";
    const uint32_t requests = owner.m_dwBindLinkFieldsRequests;

    // "WALK" finds walk.bin without regard to case, and the stored name is the file's own "walk".
    g_SkinMeshMgr.LoadAnimationForSkinMesh(&owner, "WALK");
    const strSkinMeshAnimation* walk = base->m_pAnimations[0];
    ASSERT_NE(walk, nullptr) << Printed();
    EXPECT_STREQ(walk->szName, "walk");
    EXPECT_EQ(walk->dTimeFactor, 1.5);
    EXPECT_EQ(walk->fAngleY, 90.0f);
    EXPECT_EQ(walk->mRotation, AnimationDescEntry::RotationOf(0, 90, 0));
    // The owner that asked gets one binding request. It is not in the engine's table, so this
    // request comes apart from the pass over the table.
    EXPECT_EQ(owner.m_dwBindLinkFieldsRequests, requests + 1);
    // The object placed in the table is asked once as well.
    EXPECT_EQ(other.m_dwBindLinkFieldsRequests, 1u);
    // The owner's node is bound to the pose record the animation's track writes.
    ASSERT_NE(g_LinkFieldList.Find("Arm"), nullptr);
    EXPECT_EQ(owner.FindNode("Arm")->pLinkField, g_LinkFieldList.Find("Arm"));

    // Asking for a name that is already loaded allocates nothing and sends no new binding request.
    g_SkinMeshMgr.LoadAnimationForSkinMesh(&owner, "walk"); // already there
    EXPECT_EQ(g_Debug.GetAllocationCount("strSkinMeshAnimation"), 1u);
    EXPECT_EQ(owner.m_dwBindLinkFieldsRequests, requests + 1);
}

// The folder's whole set at once, for a model whose instances will be made
// in play: each animation with its description, every skinned object bound
// once; an instance's first use of one loads nothing, nor does a second
// preload.
TEST_F(SkinResources, EveryAnimationOfTheFolderLoadsWithItsDescriptionAndOneBinding) {
    // The test loads a folder's whole set at once and checks that each animation gets its
    // description while every skinned object is bound only once.
    WriteModel("models\\a\\a.x");
    Write("models\\a\\animations\\walk.bin", ArmAnimation());
    // This file sits in a subfolder, so loading the set also has to search subfolders.
    Write("models\\a\\animations\\more\\run.bin", ArmAnimation());
    Write("models\\a\\animations\\animations_desc.txt", "walk 0 90 0 1.5\n");
    ESkinMeshBase* base = Load("models\\a\\a.x");
    ASSERT_NE(base, nullptr);
    ESkinMesh& owner = *owners_[0];
    owner.BuildFromBase();
    TableObject placed(&owner);
    const uint32_t requests = owner.m_dwBindLinkFieldsRequests;

    // Both files are loaded in one call. The owner is now in the table, so it is asked once for
    // the whole batch and not once per animation.
    g_SkinMeshMgr.LoadAllAnimations(base);
    ASSERT_EQ(base->m_iNumAnimations, 2) << Printed();
    // The test expects run in slot 0 and walk in slot 1.
    const strSkinMeshAnimation* run = base->m_pAnimations[0];
    const strSkinMeshAnimation* walk = base->m_pAnimations[1];
    ASSERT_TRUE(run && walk);
    EXPECT_STREQ(run->szName, "run");
    EXPECT_EQ(run->dTimeFactor, 1.0);
    EXPECT_STREQ(walk->szName, "walk");
    EXPECT_EQ(walk->dTimeFactor, 1.5);
    EXPECT_EQ(walk->mRotation, AnimationDescEntry::RotationOf(0, 90, 0));
    // A batch of two animations still produces only one binding request for the owner.
    EXPECT_EQ(owner.m_dwBindLinkFieldsRequests, requests + 1);
    EXPECT_EQ(owner.FindNode("Arm")->pLinkField, g_LinkFieldList.Find("Arm"));

    // A name that is present, ignoring case, returns its slot index, 0 here, and loads nothing.
    EXPECT_EQ(owner.FindAnimationAndLoadIfNotPresent("RUN"), 0);
    // A second preload finds every file already loaded, so the count of tracked animations stays
    // at 2.
    g_SkinMeshMgr.LoadAllAnimations(base);
    EXPECT_EQ(g_Debug.GetAllocationCount("strSkinMeshAnimation"), 2u);
    EXPECT_EQ(owner.m_dwBindLinkFieldsRequests, requests + 1);
    // A null base is accepted, and the call returns without effect.
    g_SkinMeshMgr.LoadAllAnimations(nullptr);
}

// A name that matches no file prints a block giving the name and the folder that was searched.
TEST_F(SkinResources, AnAnimationNoFileHasPrintsTheSearchBlock) {
    WriteModel("models\\a\\a.x");
    ASSERT_NE(Load("models\\a\\a.x"), nullptr);
    g_SkinMeshMgr.LoadAnimationForSkinMesh(owners_[0].get(), "fly");
    EXPECT_EQ(Count(Printed(),
                    "ERROR in SearchAndLoadAnimation___START(): Animation not found or corrupted!\n"
                    "Bad animation name:\nfly\nDirectory Path:\nmodels\\a\\animations"),
              1)
        << Printed();
    // An owner without a base asks nothing.
    ESkinMesh bare;
    // An owner without a base is not given a binding request.
    g_SkinMeshMgr.LoadAnimationForSkinMesh(&bare, "fly");
    EXPECT_EQ(bare.m_dwBindLinkFieldsRequests, 0u);
}

// ---- Common animations ---------------------------------------------------------------------

TEST_F(SkinResources, InitCollectsTheCommonNames) {
    // Both a .bin file and a .txt file are written into the common folder.
    Write("models\\common\\machanie.bin", ArmAnimation());
    // The .txt file next to the animation holds its standard parameters, which are applied only
    // when the animation is loaded.
    Write("models\\common\\machanie.txt", "standard_params 0 0 0 1\n");
    // Init collects only the names of the .bin files, without their extension.
    g_SkinMeshMgr.Init();
    ASSERT_EQ(g_SkinMeshMgr.m_iNumCommonNames, 1);
    EXPECT_STREQ(g_SkinMeshMgr.m_szCommonNames[0], "machanie");
    // Init collects names only; common animations are loaded later, on request.
    EXPECT_EQ(g_SkinMeshMgr.m_iNumCommonAnimations, 0);
}

// The test loads one common animation and checks that it reaches every base that has a free slot,
// including bases made later, and that the manager, not the base, owns it.
TEST_F(SkinResources, ACommonAnimationReachesEveryBaseAndLaterOnes) {
    Write("models\\common\\machanie.bin", ArmAnimation());
    // The line starting with '#' is skipped, and the keyword is matched without case. Of the two
    // parameter lines, the last one is expected to win: 90 degrees with a time factor of 2.
    Write("models\\common\\machanie.txt",
          "# turned\r\nSTANDARD_PARAMS 0 180 0 1\r\nstandard_params 0 90 0 2\r\n");
    WriteModel("models\\a\\a.x");
    WriteModel("models\\b\\b.x");
    WriteModel("models\\c\\c.x");
    ESkinMeshBase* a = Load("models\\a\\a.x");
    ESkinMeshBase* b = Load("models\\b\\b.x");
    ASSERT_TRUE(a && b);
    ESkinMesh other;
    // The placed object counts how many binding requests the common load sends to objects in the
    // table.
    TableObject placed(&other);
    // Base b has no free slot (a record marked common, which b does not free).
    strSkinMeshAnimation filler;
    // The stack record is marked common so that base b does not free it.
    filler.bCommon = 1;
    for (strSkinMeshAnimation*& slot : b->m_pAnimations)
        slot = &filler;
    // With every slot filled and the count at the maximum, b has no room, and the load must report
    // that and carry on.
    b->m_iNumAnimations = ESkinMeshBase::MAX_ANIMATIONS;

    Mark();
    // The uppercase request finds machanie.bin, and the name is printed back as given in the
    // report for b.
    g_SkinMeshMgr.LoadAnimationToCommonCache("MACHANIE");
    ASSERT_EQ(g_SkinMeshMgr.m_iNumCommonAnimations, 1);
    strSkinMeshAnimation* wave = g_SkinMeshMgr.m_pCommonAnimations[0];
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->bCommon);
    // The last standard_params line holds.
    EXPECT_EQ(wave->fAngleY, 90.0f);
    // The time factor comes from the last parameter line.
    EXPECT_EQ(wave->dTimeFactor, 2.0);
    EXPECT_EQ(wave->mRotation, AnimationDescEntry::RotationOf(0, 90, 0));
    // The parameters file is read and its cache entry given back within the call.
    EXPECT_EQ(CachedEntries("models\\common\\machanie.txt"), 0);
    // Base a had a free slot 0, so the common animation is shared into it.
    EXPECT_EQ(a->m_pAnimations[0], wave);
    EXPECT_EQ(a->m_iNumAnimations, 1);
    // The base that has no room produces exactly one report.
    EXPECT_EQ(Count(Printed(), "INTERNAL ERROR in SkinMeshMgr::LoadAnimationToCommonCache()\n"
                               "There's no space for more animations!\nMACHANIE"),
              1)
        << Printed();
    // Objects in the table are bound once.
    EXPECT_EQ(other.m_dwBindLinkFieldsRequests, 1u);
    // The stack record is taken out of b before release, so b holds nothing that belongs to this
    // test.
    for (strSkinMeshAnimation*& slot : b->m_pAnimations)
        slot = nullptr;
    b->m_iNumAnimations = 0;

    // Loaded once; a base made later starts with it.
    g_SkinMeshMgr.LoadAnimationToCommonCache("machanie");
    // A common animation already loaded is not loaded again.
    EXPECT_EQ(g_Debug.GetAllocationCount("strSkinMeshAnimation"), 1u);
    // A base created after the common load starts with that animation in slot 0.
    ESkinMeshBase* c = Load("models\\c\\c.x");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_pAnimations[0], wave);
    EXPECT_EQ(c->m_iNumAnimations, 1);
    // Destroying a base leaves the common animation to the manager.
    g_SkinMeshMgr.ReleaseSkinMesh(c);
    // Destroying a base leaves its common animation allocated, because the manager still holds it.
    EXPECT_EQ(g_Debug.GetAllocationCount("strSkinMeshAnimation"), 1u);
}

TEST_F(SkinResources, ACommonAnimationNotFoundPrintsItsBlock) {
    g_SkinMeshMgr.LoadAnimationToCommonCache("nothing");
    EXPECT_EQ(Count(Printed(), "INTERNAL ERROR in SkinMeshMgr::LoadAnimationToCommonCache()\n"
                               "#1 SkinMeshCacheAnimation.LoadAnimation() failed...\nnothing"),
              1)
        << Printed();
    // A failed load leaves the common slot empty.
    EXPECT_EQ(g_SkinMeshMgr.m_pCommonAnimations[0], nullptr);
}

TEST_F(SkinResources, StandardParamsWithoutAFileChangeNothing) {
    strSkinMeshAnimation anim;
    std::strcpy(anim.szName, "absent");
    anim.dTimeFactor = 1.0;
    // With no parameters file, the animation keeps its time factor and its identity rotation.
    g_SkinMeshMgr.ReadStandardParams(&anim);
    EXPECT_EQ(anim.dTimeFactor, 1.0);
    EXPECT_EQ(anim.mRotation, math::Matrix::Identity());
    // A line whose first word only begins with the keyword is no such line.
    Write("models\\common\\absent.txt", "standard_params_x 0 90 0 3\nstandard 0 90 0 3\n");
    // The first word has to equal the keyword; "standard_params_x" and "standard" are not that
    // keyword, so nothing changes.
    g_SkinMeshMgr.ReadStandardParams(&anim);
    EXPECT_EQ(anim.dTimeFactor, 1.0);
    // Reading the parameters file must not leave its cache entry behind.
    EXPECT_EQ(CachedEntries(), 0);
}

// ---- Release ---------------------------------------------------------------------------------

TEST_F(SkinResources, ReleaseAllLeavesNothingOfTheSubsystem) {
    Write("models\\common\\machanie.bin", ArmAnimation());
    // Init is run again so "machanie" is collected as a common name before it is loaded.
    g_SkinMeshMgr.Init();
    WriteModel("models\\a\\a.x");
    Write("models\\a\\animations\\walk.bin", ArmAnimation());
    Write("models\\a\\sockets.txt", "hand Arm\n");
    Write("models\\a\\animations\\animations_desc.txt", "walk 0 0 0 1\n");
    ASSERT_NE(Load("models\\a\\a.x"), nullptr);
    g_SkinMeshMgr.LoadAnimationToCommonCache("machanie");
    g_SkinMeshMgr.LoadAnimationForSkinMesh(owners_[0].get(), "walk");
    ASSERT_NE(g_LinkFieldList.Head(), nullptr);
    EXPECT_GT(g_SkinMeshMgr.m_dwNumAnimations, 0u);
    // ReleaseAll has to reset the counters of the manager as well as free what it holds.
    g_SkinMeshMgr.ReleaseAll();
    // m_dwNumAnimations was above 0 before ReleaseAll and is 0 after it.
    EXPECT_EQ(g_SkinMeshMgr.m_dwNumAnimations, 0u);
    EXPECT_EQ(g_SkinMeshMgr.m_iNumCommonNames, 0);
    EXPECT_EQ(g_SkinMeshMgr.m_iNumCommonAnimations, 0);
    // The labels, the pose list and the cache are checked as every test ends.
}

} // namespace

} // namespace skin_mesh_mgr_test
