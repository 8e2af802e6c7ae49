// The effect manager over a scratch fx folder on the real headless device:
// which files load under which names, the record's handles, the console
// lines of refused effects, the device notices and the release; effects
// left to the worker that builds them ahead are made when first needed, as
// they would have been at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "render/EffectMgr.h"
#include "tests/EffectDevice.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"

namespace fs = std::filesystem;

namespace {

// A file of the test effects under tests/render/fx.
fs::path TestEffect(const char* name) {
    // The path is built from ZT_SOURCE_DIR, so the copies come from the source tree whatever
    // directory the tests run in.
    return fs::path(ZT_SOURCE_DIR) / "tests" / "render" / "fx" / name;
}

// Each test gets a fresh scratch folder with an empty fx subfolder, made the start directory so
// that the manager's relative "fx\\..." paths land in it. The headless device is installed as the
// global device while the test runs.
class EffectMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before anything can use a null device.
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        dir_ = FreshTestDir("zt_effectmgr_");
        fs::create_directories(dir_ / "fx");
        // Kept so that TearDown can give the start directory back for the tests that follow.
        old_ = os::StartDirectory();
        os::SetStartDirectory(dir_.string());
        // The mark bounds Printed's search, so console lines from earlier tests never match.
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // The records are released while the device pointer is still set, and only then are the
        // pointer cleared and the folder removed, so no test leaves effects behind for the next
        // one.
        g_EffectMgr.Destroy();
        g_pD3DInterface = nullptr;
        os::SetStartDirectory(old_);
        fs::remove_all(dir_);
    }

    // copy_file with default options throws if the target already exists, so each target name can
    // be copied only once per test.
    void Copy(const char* from, const std::string& to) { fs::copy_file(TestEffect(from), dir_ / "fx" / to); }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the full expression, so the
        // file is complete before Init reads it.
        std::ofstream(dir_ / "fx" / name) << text;
    }

    // Whether a line printed since SetUp starts with `text`.
    static bool Printed(const std::string& text) { return support::PrintedStartSince(kMark, text); }

    // Walks the singly linked record list from its head through pNext, and gives 0 when the
    // manager holds nothing.
    static int Count() {
        int n = 0;
        for (EffectRecord* r = g_EffectMgr.m_pEffects; r; r = r->pNext)
            ++n;
        return n;
    }

    static constexpr const char* kMark = "--- effect test ---";
    EffectDevice d_;
    fs::path dir_;
    std::string old_;
};

// Of the seven entries, only ambient, SkyLight and ab load. The second sky light name is a case
// duplicate, the dot name and the .txt file are passed over, and the directory is tried and
// reported.
TEST_F(EffectMgrTest, LoadsEachFileOnceUnderItsNameAndFindsItWithoutCase) {
    Copy("ambient.glfx", "ambient.glfx");
    Copy("SimpleMesh.glfx", "SkyLight.glfx");
    Copy("SimpleMesh.glfx", "skylight.glfx");
    // A stem of only two characters still loads.
    Copy("SimpleMesh.glfx", "ab.glfx");
    // A name that begins with a dot is not loaded, as the lookup of "hidden" below shows.
    Copy("SimpleMesh.glfx", ".hidden.glfx");
    Copy("SimpleMesh.glfx", "x.txt");
    // A directory that carries the extension is opened like a file and fails with a console line
    // rather than being skipped silently.
    fs::create_directories(dir_ / "fx" / "folder.glfx");
    g_EffectMgr.Init();

    EXPECT_EQ(Count(), 3);
    ASSERT_NE(g_EffectMgr.FindEffect("AMBIENT"), nullptr);
    // The lookup ignores case, but the stored name keeps the stem's own case.
    EXPECT_STREQ(g_EffectMgr.FindEffect("AMBIENT")->name, "ambient");
    // The stored path keeps the stem, puts a backslash after fx and swaps .glfx for .fxc.
    EXPECT_STREQ(g_EffectMgr.FindEffect("ambient")->path, "fx\\ambient.fxc");
    // Listed by name, so SkyLight comes before skylight and is the one kept.
    ASSERT_NE(g_EffectMgr.FindEffect("skylight"), nullptr);
    EXPECT_STREQ(g_EffectMgr.FindEffect("skylight")->path, "fx\\SkyLight.fxc");
    EXPECT_NE(g_EffectMgr.FindEffect("ab"), nullptr);
    EXPECT_EQ(g_EffectMgr.FindEffect("folder"), nullptr);
    EXPECT_TRUE(Printed("fx\\folder.glfx: cannot be read (Is a directory)"));
    EXPECT_EQ(g_EffectMgr.FindEffect("hidden"), nullptr);
    // A null name finds nothing rather than matching some record.
    EXPECT_EQ(g_EffectMgr.FindEffect(nullptr), nullptr);
    // Newest first: the last listed of "SkyLight", "ab", "ambient".
    EXPECT_STREQ(g_EffectMgr.m_pEffects->name, "ambient");
    // Creating under a name that already exists, in any case, returns the existing record and adds
    // none, as the unchanged count shows.
    EXPECT_EQ(g_EffectMgr.CreateEffect("SKYLIGHT", "fx\\skylight.fxc"), g_EffectMgr.FindEffect("skylight"));
    EXPECT_EQ(Count(), 3);
}

TEST_F(EffectMgrTest, RecordsHoldTheHandlesTheEffectDeclaresAndNullForTheRest) {
    Copy("ambient.glfx", "ambient.glfx");
    Copy("SimpleMesh.glfx", "SimpleMesh.glfx");
    g_EffectMgr.Init();
    const EffectRecord* a = g_EffectMgr.FindEffect("ambient");
    ASSERT_NE(a, nullptr);
    // The technique handle is the one named RenderScene in the effect.
    EXPECT_EQ(a->hTechnique, a->pEffect->GetTechniqueByName("RenderScene"));
    EXPECT_TRUE(a->g_mWorldViewProjection);
    // This is compared with the effect's own lookup under an empty parent handle, so the record
    // holds exactly the handle that GetParameterByName gives.
    EXPECT_EQ(a->g_fFarClip, a->pEffect->GetParameterByName({}, "g_fFarClip"));
    EXPECT_TRUE(a->g_bDrawTransparent);
    EXPECT_TRUE(a->g_Texture);
    EXPECT_TRUE(a->RenderScene);
    EXPECT_TRUE(a->RenderSceneBase);
    // Names that ambient.glfx does not declare stay null, and the effect still loads.
    EXPECT_FALSE(a->g_SkyLightDir);
    EXPECT_FALSE(a->g_vLightPos);
    EXPECT_FALSE(a->RenderSkinMesh);
    EXPECT_FALSE(a->g_fOcclusionData);

    const EffectRecord* s = g_EffectMgr.FindEffect("simplemesh");
    ASSERT_NE(s, nullptr);
    // SimpleMesh gets a technique even though it declares neither the matrix nor RenderScene.
    EXPECT_TRUE(s->hTechnique);
    EXPECT_FALSE(s->g_mWorldViewProjection);
    EXPECT_FALSE(s->RenderScene);
}

TEST_F(EffectMgrTest, RefusedEffectsPrintTheirLinesAndTheRestLoad) {
    Copy("ambient.glfx", "ambient.glfx");
    // Three values for a float4 is refused. Two lines are printed: the manager's create error, and
    // the parser's line with file and line number.
    Write("broken.glfx", "parameter float4 g_Color = {1, 0, 0};\n");
    // Each stage is valid on its own, but missing() has no body, so the program cannot link and
    // the effect is left with no technique.
    Write("nolink.glfx",
          "glsl vertex vs { float missing(); void main() { gl_Position = vec4(missing()); } }\n"
          "glsl fragment fs { void main() { } }\n"
          "technique T { pass { vertex vs; fragment fs; } }\n");
    g_EffectMgr.Init();
    EXPECT_TRUE(Printed("effect broken (fx\\broken.fxc) create error D3DXERR_INVALIDDATA (2905)!"));
    EXPECT_TRUE(Printed("fx\\broken.glfx:1: 'g_Color' needs 4 values, 3 given"));
    EXPECT_TRUE(Printed("effect fx\\nolink.fxc - no valid technique!"));
    EXPECT_EQ(g_EffectMgr.FindEffect("broken"), nullptr);
    EXPECT_EQ(g_EffectMgr.FindEffect("nolink"), nullptr);
    EXPECT_NE(g_EffectMgr.FindEffect("ambient"), nullptr);

    // Without a device the creation is an invalid call.
    g_pD3DInterface = nullptr;
    // The error is reported under the name and path given, and nothing is added.
    EXPECT_EQ(g_EffectMgr.CreateEffect("late", "fx\\ambient.fxc"), nullptr);
    EXPECT_TRUE(Printed("effect late (fx\\ambient.fxc) create error D3DERR_INVALIDCALL (2156)!"));
}

// A SIGTERM while effects load (their compiling does not pump messages)
// stops the loading before the next file and still reaches the message pump,
// which closes the game as between frames. Once the request is cleared, the
// same folder loads whole.
TEST_F(EffectMgrTest, ATerminationSignalEndsTheLoadingAndReachesThePump) {
    Copy("ambient.glfx", "ambient.glfx");
    Copy("SimpleMesh.glfx", "SimpleMesh.glfx");
    // The handlers must be installed first, or raising SIGTERM would end the test process.
    window::CatchTerminationSignals();
    // Raised before Init, so the loading stops before the first file and Count is 0.
    std::raise(SIGTERM);
    g_EffectMgr.Init();
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(window::TerminationRequested());
    window::Message m;
    bool closed = false;
    // This drains the whole queue; closed stays true once any Close message has been seen.
    while (window::PeekMessage(m))
        closed = closed || m.message == window::msg::Close;
    EXPECT_TRUE(closed);
    window::ClearMessageQueue();
    // The same two files now load, so the earlier stop left nothing that blocks a later Init.
    g_EffectMgr.Init();
    EXPECT_EQ(Count(), 2);
}

TEST_F(EffectMgrTest, LostAndResetKeepEveryRecordEffectAndHandle) {
    Copy("ambient.glfx", "ambient.glfx");
    g_EffectMgr.Init();
    EffectRecord* a = g_EffectMgr.FindEffect("ambient");
    ASSERT_NE(a, nullptr);
    effect::Effect* e = a->pEffect;
    const effect::Handle wvp = a->g_mWorldViewProjection, tech = a->hTechnique;
    // A value set before the notices shows that the effect's parameter state survives them, not
    // just its pointer.
    a->pEffect->SetFloat(a->g_fFarClip, 512.0f);
    // The notices are sent in the device's own order, lost then reset.
    g_EffectMgr.OnLostDevice();
    g_EffectMgr.OnResetDevice();
    EXPECT_EQ(g_EffectMgr.FindEffect("ambient"), a);
    EXPECT_EQ(a->pEffect, e);
    EXPECT_EQ(a->g_mWorldViewProjection, wvp);
    EXPECT_EQ(a->hTechnique, tech);
    float far = 0;
    a->pEffect->GetFloat(a->g_fFarClip, &far);
    EXPECT_EQ(far, 512.0f);
}

TEST_F(EffectMgrTest, RecordsAreCountedUnderOneTagAndDestroyFreesTheirEffects) {
    Copy("ambient.glfx", "ambient.glfx");
    Copy("SimpleMesh.glfx", "SimpleMesh.glfx");
    // Cleared so that the counts below come only from this Init.
    g_Debug.ClearAllocations();
    g_bTrackAllocations = true;
    g_EffectMgr.Init();
    // Each of the two loaded effects counts once under the "efekt" tag.
    EXPECT_EQ(g_Debug.GetAllocationCount("efekt"), 2u);
    effect::Effect* kept = g_EffectMgr.FindEffect("ambient")->pEffect;
    // The extra reference keeps the effect alive through Destroy, so that Release can then show
    // what the manager left.
    kept->AddRef();
    g_EffectMgr.Destroy();
    EXPECT_EQ(g_Debug.GetAllocationCount("efekt"), 0u);
    // The list's own allocations, under "m_pEffects", are gone as well.
    EXPECT_EQ(g_Debug.GetAllocationCount("m_pEffects"), 0u);
    EXPECT_EQ(g_EffectMgr.m_pEffects, nullptr);
    EXPECT_EQ(kept->Release(), 0u) << "the manager released its reference";
    // Tracking is turned off before clearing, so later tests record nothing.
    g_bTrackAllocations = false;
    g_Debug.ClearAllocations();
}

TEST_F(EffectMgrTest, NamesAndPathsOver255CharactersAreSkipped) {
    Copy("ambient.glfx", "ambient.glfx");
    // One character over the 255 limit.
    const std::string longName(256, 'a');
    // 3 + 253 + 4 gives a 260-character path.
    const std::string longPath = "fx\\" + std::string(253, 'b') + ".fxc";
    EXPECT_EQ(g_EffectMgr.CreateEffect(longName.c_str(), "fx\\ambient.fxc"), nullptr);
    EXPECT_EQ(g_EffectMgr.CreateEffect("ambient", longPath.c_str()), nullptr);
    // Neither refused call adds a record.
    EXPECT_EQ(Count(), 0);
    const std::string name255(255, 'c');
    ASSERT_NE(g_EffectMgr.CreateEffect(name255.c_str(), "fx\\ambient.fxc"), nullptr);
    // A 255-character name is kept whole, so the name buffer holds at least 256 bytes.
    EXPECT_EQ(std::strlen(g_EffectMgr.m_pEffects->name), 255u);
    // A path shorter than 4 characters gives nothing, silently.
    EXPECT_EQ(g_EffectMgr.CreateEffect("short", "fx\\"), nullptr);
}

TEST_F(EffectMgrTest, AddEffectParamAndSetEffectFloat) {
    // A default-constructed handle tests as false.
    effect::Handle h;
    // With no effects loaded, the name is found nowhere and h stays empty.
    AddEffectParam(&h, "g_fFarClip");
    EXPECT_FALSE(h) << "an empty list does nothing";
    // A null target prints the line instead of being written through.
    AddEffectParam(nullptr, "g_fFarClip");
    EXPECT_TRUE(Printed("AddEffectParam: one of params is NULL"));
    Copy("ambient.glfx", "ambient.glfx");
    g_EffectMgr.Init();
    // After Init, h takes the handle found in the loaded effect.
    AddEffectParam(&h, "g_fFarClip");
    ASSERT_TRUE(h);
    EffectRecord* a = g_EffectMgr.FindEffect("ambient");
    SetEffectFloat(a->pEffect, h, 3.0f);
    // A null effect is passed over, so v below still reads 3.
    SetEffectFloat(nullptr, h, 4.0f);
    float v = 0;
    a->pEffect->GetFloat(h, &v);
    EXPECT_EQ(v, 3.0f);
}

// What the records hold, newest first, in a form two loadings can compare.
std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (const EffectRecord* r = g_EffectMgr.m_pEffects; r; r = r->pNext) {
        // Handles are compared by Value(), so two loadings match only if every handle has the same
        // number.
        std::string row = std::string(r->name) + " " + r->path + " " + std::to_string(r->hTechnique.Value());
        for (effect::Handle h : {r->g_mWorldViewProjection, r->g_fFarClip, r->g_Texture, r->RenderScene,
                                 r->RenderSkinMesh, r->g_SkyLightDir})
            row += " " + std::to_string(h.Value());
        out.push_back(row);
    }
    return out;
}

// The first need of an effect after Init left them to the worker.
struct FirstNeed {
    // Used as the test-name suffix.
    const char* name;
    // Runs the first call that needs the effects.
    void (*need)();
};
// Parameterised over FirstNeed on top of the plain fixture, so that every need gets the same
// scratch folder.
class EffectsLeftToTheWorker : public EffectMgrTest, public ::testing::WithParamInterface<FirstNeed> {};

TEST_P(EffectsLeftToTheWorker, AreMadeAtTheFirstNeedAsAPlainInitMakesThem) {
    Copy("ambient.glfx", "ambient.glfx");
    Copy("SimpleMesh.glfx", "SimpleMesh.glfx");
    Write("broken.glfx", "parameter float4 g_Color = {1, 0, 0};\n");
    // A plain Init gives the reference rows. The broken file is refused, leaving two.
    g_EffectMgr.Init();
    const std::vector<std::string> plain = Records();
    ASSERT_EQ(plain.size(), 2u);
    // The mark is printed again so that the checks below see only lines from the worker run, not
    // the plain one.
    g_EffectMgr.Destroy();
    g_Console.Print(kMark);

    // Calling PrepareEffects before Init leaves the loading to the worker, so nothing is made or
    // printed yet.
    g_EffectMgr.PrepareEffects();
    g_EffectMgr.Init();
    EXPECT_EQ(Count(), 0) << "left to the worker";
    EXPECT_FALSE(Printed("effect broken"));
    // Whichever call this is, the records come out exactly as the plain Init made them, with the
    // broken file's lines printed at this point.
    GetParam().need();
    EXPECT_EQ(Records(), plain);
    EXPECT_TRUE(Printed("effect broken (fx\\broken.fxc) create error D3DXERR_INVALIDDATA (2905)!"));
    EXPECT_TRUE(Printed("fx\\broken.glfx:1: 'g_Color' needs 4 values, 3 given"));
    // Made once: later needs find the same records.
    g_EffectMgr.TakePreparedEffects();
    EXPECT_EQ(Records(), plain);
}

// The four entry points that make the pending effects: a lookup that succeeds, a lookup that finds
// nothing, a creation, and the world's start.
const FirstNeed kFirstNeeds[] = {
    {"ALookUp", [] { EXPECT_NE(g_EffectMgr.FindEffect("simplemesh"), nullptr); }},
    {"ALookUpOfNoEffect", [] { EXPECT_EQ(g_EffectMgr.FindEffect("nothing"), nullptr); }},
    {"ACreation", [] { EXPECT_NE(g_EffectMgr.CreateEffect("ambient", "fx\\ambient.fxc"), nullptr); }},
    {"AWorldsStart", [] { g_EffectMgr.TakePreparedEffects(); }},
};
// The generator uses the param's name as the test-name suffix, so each name must be a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(Needs, EffectsLeftToTheWorker, ::testing::ValuesIn(kFirstNeeds),
                         [](const ::testing::TestParamInfo<FirstNeed>& info) { return info.param.name; });

// Released before anything needed them: nothing is made or printed, the
// worker ends, and the manager loads at once again after.
TEST_F(EffectMgrTest, EffectsLeftToTheWorkerAndNeverNeededAreNotMade) {
    Copy("ambient.glfx", "ambient.glfx");
    Write("broken.glfx", "parameter float4 g_Color = {1, 0, 0};\n");
    g_EffectMgr.PrepareEffects();
    g_EffectMgr.Init();
    // Destroy comes while the effects are still pending, so they are never made.
    g_EffectMgr.Destroy();
    EXPECT_EQ(g_EffectMgr.FindEffect("ambient"), nullptr);
    EXPECT_FALSE(Printed("effect broken"));
    // A second Init with no PrepareEffects before it loads at once, and the broken file's line is
    // printed then.
    g_EffectMgr.Init();
    EXPECT_NE(g_EffectMgr.FindEffect("ambient"), nullptr);
    EXPECT_TRUE(Printed("effect broken (fx\\broken.fxc) create error"));
}

} // namespace
