// The console's variables, its dispatcher, the files and lines it runs, and
// the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "game/scripts/GameAI.h"
#include "game/story/CutScene.h"
#include "game/story/Intro.h"
#include "platform/os/Os.h"
#include "render/EnvironmentSettings.h"
#include "render/PostProcess.h"
#include "tests/TestDir.h"
#include "tests/support/Restore.h"
#include "world/BezierCamera.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace fs = std::filesystem;

// Fixture shared by every test here. Each test gets a fresh directory as the process start
// directory, so the console log that Log() reads and the scripts that Write() creates sit in
// root_. Each test also gets a new EConsole. TearDown undoes what runworld and quit rows change:
// WorldFileName, the pending world and the quit flag.
class ConsoleVariablesTest : public ::testing::Test {
  protected:
    // The old start directory is saved before it is replaced so TearDown can restore it. The
    // console is built only after the switch, so its log file ends up under root_.
    void SetUp() override {
        saved_ = os::StartDirectory();
        root_ = FreshTestDir("zt_consvar_");
        os::SetStartDirectory(root_.string());
        console_ = std::make_unique<EConsole>();
        // The copy takes the whole array, sizeof WorldFileName bytes, so TearDown restores every
        // byte and not just the text up to the terminator.
        std::memcpy(savedWorldFileName_, WorldFileName, sizeof WorldFileName);
    }
    void TearDown() override {
        // The console is destroyed before the directory it writes its log into is removed.
        console_.reset();
        std::memcpy(WorldFileName, savedWorldFileName_, sizeof WorldFileName);
        // Emptying the first character clears any pending world name, so each test starts with
        // m_WorldToStart equal to "".
        g_Engine.m_WorldToStart[0] = 0;
        g_Engine.m_bStartingWorld = 0;
        g_Engine.m_bQuit = 0;
        os::SetStartDirectory(saved_);
        fs::remove_all(root_);
    }
    // Reads the whole log as raw bytes. A log file that was never created gives an empty string,
    // which CommandLineQuitExecAndClose compares against.
    std::string Log() const {
        std::ifstream in(root_ / "!console.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& relative, const std::string& bytes) {
        // Binary mode writes "\r\n" and a missing final newline exactly as given. The temporary
        // stream is flushed and closed at the end of the statement, before any ExecFile reads the
        // file.
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    float Value(const char* name) {
        ConsoleVariable* v = console_->FindVariable(name);
        // The sentinel -12345 tells a missing variable apart from one stored as 0, for example the
        // 0-valued placeholders "Fog", "Ambient" and "SkyLight".
        return v ? v->fValue : -12345.0f;
    }
    // fromConfig defaults to false, the path the typed command line takes. true is the config
    // path, on which runworld only records the name.
    void Set(const char* name, const char* value, bool fromConfig = false) {
        console_->SetVariable(name, value, fromConfig);
    }

    std::string saved_;
    fs::path root_;
    std::unique_ptr<EConsole> console_;
    // TearDown copies sizeof WorldFileName bytes back out of this buffer, so it must be at least
    // that large.
    char savedWorldFileName_[128];
};

// ---- The variable list ---------------------------------------------------------

TEST_F(ConsoleVariablesTest, StoreUpdatesByNameIgnoringCaseAndKeepsTheFlag) {
    console_->StoreVariable("BackupConsole", 1.0f, 1);
    // The second store differs only in case, so it updates the first entry: the original spelling
    // stays, the value becomes 0.5, and the flag keeps 1 instead of taking the new 0.
    console_->StoreVariable("backupconsole", 0.5f, 0);
    ConsoleVariable* v = console_->FindVariable("BACKUPCONSOLE");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->szName, "BackupConsole");
    EXPECT_FLOAT_EQ(v->fValue, 0.5f);
    EXPECT_EQ(v->bFromConfig, 1);
    // Names are compared whole, so a prefix finds nothing. A null name also returns null.
    EXPECT_EQ(console_->FindVariable("Backup"), nullptr);
    EXPECT_EQ(console_->FindVariable(nullptr), nullptr);
}

TEST_F(ConsoleVariablesTest, NewEntriesGoToTheFrontAndQuitIsStoredAtConstruction) {
    // The constructor stores "quit" with value 0, so a fresh list is never empty.
    ConsoleVariable* first = console_->Variables();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->szName, "quit");
    EXPECT_FLOAT_EQ(first->fValue, 0.0f);
    // Each new entry is pushed at the head. After "a" and then "b" the order is b, a, quit, and
    // each entry's pPrev points back at the one before it.
    console_->StoreVariable("a", 1, 0);
    console_->StoreVariable("b", 2, 0);
    ConsoleVariable* v = console_->Variables();
    EXPECT_STREQ(v->szName, "b");
    EXPECT_STREQ(v->pNext->szName, "a");
    EXPECT_EQ(v->pNext->pPrev, v);
    EXPECT_STREQ(v->pNext->pNext->szName, "quit");
    // After FreeVariables the list head is null.
    console_->FreeVariables();
    EXPECT_EQ(console_->Variables(), nullptr);
}

TEST_F(ConsoleVariablesTest, EntriesAreCountedByTheAllocationTrackerAndGivenBack) {
    const support::Restore<bool> keep(g_bTrackAllocations);
    // Tracking is off while the constructor's entries are freed, because they were never counted.
    g_bTrackAllocations = false;
    console_->FreeVariables(); // the constructor's entries were not counted
    g_bTrackAllocations = true;
    // Counts are kept per tag string. Storing x1 a second time updates the existing entry, so the
    // three stores add only 2 allocations.
    const uint32_t before = g_Debug.GetAllocationCount("zmienna konsoli");
    console_->StoreVariable("x1", 1, 0);
    console_->StoreVariable("x2", 1, 0);
    console_->StoreVariable("x1", 2, 0);
    EXPECT_EQ(g_Debug.GetAllocationCount("zmienna konsoli"), before + 2);
    // Freed under the tag they were counted under: the count returns and no
    // release is reported as unmatched.
    console_->FreeVariables();
    EXPECT_EQ(g_Debug.GetAllocationCount("zmienna konsoli"), before);
    EXPECT_EQ(Log().find("nie ma odpowiednika"), std::string::npos) << Log();
}

// A handle writes the variable of its name, as a store by name would, and
// finds it anew once the list was freed (its entry is gone) or when used with
// another console.
TEST_F(ConsoleVariablesTest, AHandleStoresIntoItsVariableAcrossFreesAndConsoles) {
    // The entry is stored with a lower-case name. The handle spelled "TotalObjects" still finds
    // it, writes 3, and leaves its config flag at 1.
    console_->StoreVariable("totalobjects", 7.0f, 1);
    EConsole::VariableHandle handle{"TotalObjects"};
    console_->StoreVariable(&handle, 3.0f);
    EXPECT_FLOAT_EQ(Value("TOTALOBJECTS"), 3.0f);
    EXPECT_EQ(console_->FindVariable("TotalObjects")->bFromConfig, 1);
    console_->StoreVariable(&handle, 4.0f);
    EXPECT_FLOAT_EQ(Value("TotalObjects"), 4.0f);

    // The free removes the handle's entry. The next store through the handle makes a new entry at
    // the head with the handle's spelling and flag 0.
    console_->FreeVariables();
    console_->StoreVariable(&handle, 5.0f);
    ConsoleVariable* made = console_->FindVariable("TotalObjects");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(console_->Variables(), made);
    EXPECT_STREQ(made->szName, "TotalObjects");
    EXPECT_FLOAT_EQ(made->fValue, 5.0f);
    EXPECT_EQ(made->bFromConfig, 0);

    // A second console gets its own entry through the same handle. The two values then change
    // independently: 6 stays in other, while console_ goes from 5 to 8.
    EConsole other;
    other.StoreVariable(&handle, 6.0f);
    ConsoleVariable* theirs = other.FindVariable("TotalObjects");
    ASSERT_NE(theirs, nullptr);
    EXPECT_FLOAT_EQ(theirs->fValue, 6.0f);
    EXPECT_FLOAT_EQ(Value("TotalObjects"), 5.0f);
    console_->StoreVariable(&handle, 8.0f);
    EXPECT_FLOAT_EQ(Value("TotalObjects"), 8.0f);
    EXPECT_FLOAT_EQ(theirs->fValue, 6.0f);
}

// ---- The dispatcher: options -------------------------------------------------------

namespace {

// Kind decides which type the test casts target to before writing and checking it, so it must
// match the real type of the global in that row.
enum class Kind { Bool, Int, UInt, Float };
struct OptionCase {
    const char* name;
    Kind kind;
    void* target;
};

// Every "set the option" name of the dispatcher with the global it sets.
const OptionCase kOptionCases[] = {
    {"Profiler", Kind::Int, &g_iProfiler},
    {"Difficulty", Kind::Int, &Difficulty},
    {"developer", Kind::Bool, &developer},
    {"DrawPostprocess", Kind::Bool, &DrawPostprocess},
    {"DrawPhysics", Kind::Bool, &DrawPhysics},
    {"DrawTextures", Kind::Bool, &DrawTextures},
    {"RecalculateOccluders", Kind::Bool, &RecalculateOccluders},
    {"SimpleRender", Kind::Bool, &SimpleRender},
    {"God", Kind::Bool, &God},
    {"mucha", Kind::Bool, &mucha},
    {"AOEnable", Kind::Bool, &AOEnable},
    {"AORenderScene", Kind::Bool, &AORenderScene},
    {"DrawCharacterTextures", Kind::Bool, &DrawCharacterTextures},
    {"DrawGrass", Kind::Bool, &DrawGrass},
    {"RaportUndefinedTextures", Kind::Bool, &RaportUndefinedTextures},
    {"RaportDoubleTextures", Kind::Bool, &RaportDoubleTextures},
    {"DrawAmbientLitObjects", Kind::Bool, &DrawAmbientLitObjects},
    {"DrawSkylightLitObjects", Kind::Bool, &DrawSkylightLitObjects},
    {"SkinmeshLightCoef", Kind::Float, &SkinmeshLightCoef},
    {"PrintShakeScreenDistance", Kind::Bool, &PrintShakeScreenDistance},
    {"DrawStickMarkers", Kind::Bool, &DrawStickMarkers},
    {"DrawNotImportant", Kind::Bool, &DrawNotImportant},
    {"DrawDetail", Kind::Bool, &DrawDetail},
    {"RecalculateSkyLightEveryFrame", Kind::Bool, &RecalculateSkyLightEveryFrame},
    {"Demo", Kind::Bool, &Demo},
    {"RaportVariables", Kind::Bool, &RaportVariables},
    {"LoadOneLevelTextureOnly", Kind::Bool, &LoadOneLevelTextureOnly},
    {"WideScreen", Kind::Bool, &WideScreen},
    {"AddFX", Kind::Bool, &AddFX},
    {"SkyLightPower", Kind::Float, &SkyLightPower},
    {"LightPowerMultiplier", Kind::Float, &LightPowerMultiplier},
    {"UpdateBezier", Kind::Bool, &UpdateBezier},
    {"UpdateModels", Kind::Bool, &UpdateModels},
    {"UpdatePostacMgr", Kind::Bool, &UpdatePostacMgr},
    {"DrawModels", Kind::Bool, &DrawModels},
    {"UpdateObjects", Kind::Bool, &UpdateObjects},
    {"DrawFX", Kind::Bool, &DrawFX},
    {"DrawWorld", Kind::Bool, &DrawWorld},
    {"DebugPerformance", Kind::Bool, &DebugPerformance},
    {"DebugLights", Kind::Int, &DebugLights},
    {"DebugVM", Kind::Bool, &DebugVM},
    {"DebugCharacters", Kind::Bool, &DebugCharacters},
    {"DebugHeroLights", Kind::Bool, &DebugHeroLights},
    {"RecalculateCamera", Kind::Bool, &RecalculateCamera},
    {"RecalculateSkyShadow", Kind::Bool, &RecalculateSkyShadow},
    {"UseSkyLight", Kind::Bool, &UseSkyLight},
    {"NumApprovedLights", Kind::Int, &NumApprovedLights},
    {"SkinMeshSpeed", Kind::Float, &SkinMeshSpeed},
    {"GlobalTimeSpeed", Kind::Float, &GlobalTimeSpeed},
    {"loadmodels", Kind::Bool, &loadmodels},
    {"DrawFPS", Kind::Bool, &DrawFPS},
    {"PrintPolygonCount", Kind::Bool, &PrintPolygonCount},
    {"DrawTransparent", Kind::Bool, &DrawTransparent},
    {"DrawTranslucent", Kind::Bool, &DrawTranslucent},
    {"DrawAnimatedShadows", Kind::Bool, &DrawAnimatedShadows},
    {"DrawShadows", Kind::Bool, &DrawShadows},
    {"DrawSky", Kind::Bool, &DrawSky},
    {"DrawWater", Kind::Bool, &DrawWater},
    {"raportsubsets", Kind::Bool, &raportsubsets},
    {"raporttextures", Kind::Bool, &raporttextures},
    {"sound", Kind::Bool, &sound},
    {"extractusedtextures", Kind::Bool, &extractusedtextures},
    {"raporttechs", Kind::Bool, &raporttechs},
    {"CorpseDisappearTime", Kind::Float, &CorpseDisappearTime},
    {"ShellCases", Kind::Bool, &ShellCases},
    {"DrawCharacterPaths", Kind::Bool, &DrawCharacterPaths},
    {"DrawPaths", Kind::Bool, &DrawPaths},
    {"WireFrame", Kind::Bool, &WireFrame},
    {"DrawSprites", Kind::Bool, &DrawSprites},
    {"DrawLights", Kind::Bool, &DrawLights},
    {"StartMenu", Kind::Bool, &StartMenu},
    {"MuchaSpeed", Kind::Float, &MuchaSpeed},
    {"DrawCameraCoordinates", Kind::Bool, &DrawCameraCoordinates},
    {"DrawCompass", Kind::Bool, &DrawCompass},
    {"Debug", Kind::UInt, &Debug},
    {"SystemDebug", Kind::UInt, &SystemDebug},
    {"EnableAntialiasing", Kind::Bool, &EnableAntialiasing},
};

// i % 3 picks the spelling. 0 keeps the name, 1 upper-cases it, 2 lower-cases it; for example
// "DrawFPS" becomes "DRAWFPS" at i = 1 and "drawfps" at i = 2.
std::string Mangled(const char* name, int i) {
    // Names are matched without regard to case: alternate the spelling.
    std::string s = name;
    for (char& c : s) {
        if (i % 3 == 1) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (i % 3 == 2) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

// Each row is set through its mangled name, and the global is checked after each write. Restore
// puts every global back when its case block ends.
TEST_F(ConsoleVariablesTest, EveryOptionNameSetsItsGlobal) {
    int i = 0;
    for (const OptionCase& c : kOptionCases) {
        const std::string name = Mangled(c.name, i++);
        switch (c.kind) {
        case Kind::Bool: {
            bool& b = *static_cast<bool*>(c.target);
            const bool saved = b;
            const support::Restore<bool> keep(b);
            // Writing "7" when the flag was off, or "0" when it was on, always flips the flag,
            // whatever its starting value.
            Set(name.c_str(), saved ? "0" : "7");
            EXPECT_EQ(b, !saved) << name;
            Set(name.c_str(), saved ? "-2" : "0"); // any non-zero integer is on
            EXPECT_EQ(b, saved) << name;
            Set(name.c_str(), "x"); // no digits read as 0
            EXPECT_FALSE(b) << name;
            break;
        }
        case Kind::Int: {
            int32_t& v = *static_cast<int32_t*>(c.target);
            const support::Restore<int32_t> keep(v);
            // For example "3.9" yields 3: the fraction is dropped, not rounded.
            Set(name.c_str(), "3.9"); // the value truncated to an integer
            EXPECT_EQ(v, 3) << name;
            break;
        }
        case Kind::UInt: {
            uint32_t& v = *static_cast<uint32_t*>(c.target);
            const support::Restore<uint32_t> keep(v);
            // Only the leading digits are read, so "2junk" yields 2.
            Set(name.c_str(), "2junk");
            EXPECT_EQ(v, 2u) << name;
            break;
        }
        case Kind::Float: {
            float& v = *static_cast<float*>(c.target);
            const support::Restore<float> keep(v);
            Set(name.c_str(), "2.75");
            EXPECT_FLOAT_EQ(v, 2.75f) << name;
            break;
        }
        }
        // A dispatched option name is also stored as a console variable, and it is found by its
        // unmangled spelling.
        EXPECT_NE(console_->FindVariable(c.name), nullptr) << name;
    }
    // The SystemDebug row switches the allocation tracker. Restore puts SystemDebug back but not
    // the tracker, so this line brings the tracker back in line with the restored SystemDebug.
    g_bTrackAllocations = SystemDebug != 0;
}

TEST_F(ConsoleVariablesTest, DrawProjectorsSetsBothFlagsOfThatName) {
    // A single name drives two globals, so both must agree after each write.
    const support::Restore<bool, bool> keep(DrawProjectors, DrawProjectors2);
    Set("DrawProjectors", "0");
    EXPECT_FALSE(DrawProjectors);
    EXPECT_FALSE(DrawProjectors2);
    Set("drawprojectors", "1");
    EXPECT_TRUE(DrawProjectors);
    EXPECT_TRUE(DrawProjectors2);
}

TEST_F(ConsoleVariablesTest, SystemDebugSwitchesTheAllocationTracker) {
    const support::Restore<bool, uint32_t> saved(g_bTrackAllocations, SystemDebug);
    // The tracker follows SystemDebug: 1 turns it on and 0 turns it off.
    Set("SystemDebug", "1");
    EXPECT_TRUE(g_bTrackAllocations);
    Set("SystemDebug", "0");
    EXPECT_FALSE(g_bTrackAllocations);
}

// ---- The dispatcher: commands and setters ---------------------------------------------

namespace {
// One dispatcher row. before prepares state on the row's fresh console, and check inspects the
// result. ends marks rows whose handler returns before the "Fog" and "SkyLight" placeholders are
// stored.
struct HandlerCase {
    const char* name;
    const char* value;
    std::function<void(EConsole&)> before;
    std::function<void(EConsole&)> check;
    bool ends; // the row stores no placeholders
};

// File-scope objects, so the weapon manager's pointer to them stays valid across rows and across
// tests.
ItemSlot g_testWeapon;
ItemDescription g_testWeaponDescription;
} // namespace

TEST_F(ConsoleVariablesTest, EveryCommandRowReachesItsHandler) {
    // These globals are copied by value before the rows change them, and restored after the loop.
    const float savedHealth = PlayerHealth;
    const uint8_t savedWeapons = WeaponsEnabled;
    const float savedFov = FOV, savedCurrentFov = CurrentFOV;
    const uint32_t savedW = screenwidth, savedH = screenheight;
    const float savedFar = g_Camera.GetFarZ();
    const EPostProcess savedPostProcess = g_PostProcess;
    const Intro savedIntro = g_Intro;
    const CBezierCamera savedBezier = g_BezierCamera;

    // The rows run in order, so a row may depend on state left by an earlier one, as the second
    // Gamma row reads GammaB after the first.
    const HandlerCase cases[] = {
        {"credits", "1", nullptr,
         [](EConsole& c) { EXPECT_FLOAT_EQ(c.FindVariable("credits")->fValue, 1.0f); }, false},
        {"Intro", "2", [](EConsole&) { g_Intro = Intro(); },
         [](EConsole&) {
             // "2" starts the intro active at scene 2, stage 0.
             EXPECT_TRUE(g_Intro.m_bActive);
             EXPECT_EQ(g_Intro.m_iScene, 2);
             EXPECT_EQ(g_Intro.m_iStage, 0);
         },
         false},
        {"CombatMode", "0",
         [](EConsole&) {
             // With weapons on and a weapon in hand, combat mode 0 turns weapons off and clears
             // the current weapon.
             WeaponsEnabled = 1;
             g_WeaponMgr.m_pCurrentWeapon = &g_testWeapon;
         },
         [](EConsole&) {
             EXPECT_EQ(WeaponsEnabled, 0);
             EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr); // put away
         },
         false},
        {"CombatMode", "1", [](EConsole&) { WeaponsEnabled = 0; },
         [](EConsole&) { EXPECT_EQ(WeaponsEnabled, 1); }, false},
        {"Gimme", "rifle", nullptr,
         [this](EConsole&) { EXPECT_NE(Log().find("No dsc found for rifle\n"), std::string::npos); }, false},
        {"Health", "55.5", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(PlayerHealth, 55.5f); }, false},
        {"Health", "1000", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(PlayerHealth, PlayerMaxHealth); }, false},
        {"SectorHide", "7", [](EConsole&) { SetSectorHidden(7, false); },
         [](EConsole&) { EXPECT_TRUE(IsSectorHidden(7)); }, false},
        {"SectorShow", "7", [](EConsole&) { SetSectorHidden(7, true); },
         [](EConsole&) { EXPECT_FALSE(IsSectorHidden(7)); }, false},
        {"SectorShowAll", "1",
         [](EConsole&) {
             SetSectorHidden(1, true);
             SetSectorHidden(255, true);
         },
         [](EConsole&) {
             EXPECT_FALSE(IsSectorHidden(1));
             EXPECT_FALSE(IsSectorHidden(255));
         },
         false},
        {"AODepth", "12.5", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(g_PostProcess.m_fAODepth, 12.5f); },
         false},
        {"AOIntensity", "0.25", nullptr,
         [](EConsole&) { EXPECT_FLOAT_EQ(g_PostProcess.m_fAOIntensity, 250.0f); }, false},
        {"HDRTargetLuminance", "0.35", nullptr,
         [](EConsole&) { EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetLuminance, 0.35f); }, false},
        // Either bloom name sets both values from the list (0 when missing).
        {"BloomCone", "3", nullptr,
         [](EConsole&) {
             // BloomCone alone leaves nothing in the list for the power, so the power becomes 0.
             EXPECT_FLOAT_EQ(g_PostProcess.m_fBloomCone, 3.0f);
             EXPECT_FLOAT_EQ(g_PostProcess.m_fBloomPower, 0.0f);
         },
         false},
        {"BloomPower", "1.5", [](EConsole& c) { c.StoreVariable("BloomCone", 3.0f, 0); },
         [](EConsole&) {
             // The cone of 3 comes from the BloomCone variable stored in before, and the power
             // from the row's own value.
             EXPECT_FLOAT_EQ(g_PostProcess.m_fBloomCone, 3.0f);
             EXPECT_FLOAT_EQ(g_PostProcess.m_fBloomPower, 1.5f);
         },
         false},
        {"CutScene", "bridge_fall",
         [](EConsole&) {
             // A scene named bridge_fall with its first phase p1 lasting 100, so the scene is
             // still running when check looks.
             strscene* scene = g_CutScene.m_Scripts.NewScene();
             CopyCut(scene->szName, "bridge_fall");
             CopyCut(scene->szFirstPhase, "p1");
             strphase* phase = cutscene::ScriptList::NewPhase(scene);
             CopyCut(phase->szName, "p1");
             phase->fDuration = 100.0f;
         },
         [](EConsole&) {
             EXPECT_TRUE(g_CutScene.IsRunning());
             EXPECT_STREQ(g_CutScene.m_pCurrentScene->szName, "bridge_fall");
             // The scene is ended and the scripts freed so later rows and tests start without a
             // cut scene.
             g_CutScene.EndScene(true);
             g_CutScene.m_Scripts.FreeAll();
         },
         true},
        {"BezierCamera", "cam_start tgt_start", nullptr,
         [](EConsole&) {
             EXPECT_EQ(g_BezierCamera.m_bActive, 1);
             EXPECT_STREQ(g_BezierCamera.m_szCameraNode, "cam_start");
             EXPECT_STREQ(g_BezierCamera.m_szTargetNode, "tgt_start");
         },
         false},
        {"BezierCamera", "solo", nullptr,
         [](EConsole&) {
             EXPECT_STREQ(g_BezierCamera.m_szCameraNode, "solo");
             EXPECT_STREQ(g_BezierCamera.m_szTargetNode, "");
         },
         false},
        {"DeleteDead", "1",
         [](EConsole&) {
             // Slot 3 is a used entry named dead and slot 4 a used entry named alive. DeleteDead
             // must free only slot 3, and check then clears slot 4 itself.
             g_PostacMgr.m_Postacie[3] = {true, true, "dead"};
             g_PostacMgr.m_Postacie[4] = {true, false, "alive"};
         },
         [](EConsole&) {
             EXPECT_FALSE(g_PostacMgr.m_Postacie[3].bUsed);
             EXPECT_TRUE(g_PostacMgr.m_Postacie[4].bUsed);
             g_PostacMgr.m_Postacie[4] = strpostac();
         },
         true},
        {"FOV", "1.3", nullptr,
         [](EConsole&) {
             EXPECT_FLOAT_EQ(FOV, 1.3f);
             EXPECT_FLOAT_EQ(CurrentFOV, 1.3f);
             // FOV is scaled by 0.7853982 into radians. For 1.3 that is about 1.021, so m[1][1] =
             // 1 / tan(0.5105), about 1.784.
             const float fov = 1.3f * 0.7853982f;
             EXPECT_NEAR(g_Camera.Projection().m[1][1], 1.0f / std::tan(0.5f * fov), 1e-5f);
         },
         false},
        {"screenwidth", "1280", nullptr, [](EConsole&) { EXPECT_EQ(screenwidth, 1280u); }, false},
        {"screenheight", "720", nullptr, [](EConsole&) { EXPECT_EQ(screenheight, 720u); }, false},
        {"DrawFog", "1", [](EConsole&) { g_EnvironmentSettings.DisableFog(); },
         [](EConsole&) { EXPECT_TRUE(g_EnvironmentSettings.FogEnabled()); }, false},
        {"DrawFog", "0", [](EConsole&) { g_EnvironmentSettings.EnableFog(); },
         [](EConsole&) { EXPECT_FALSE(g_EnvironmentSettings.FogEnabled()); }, false},
        {"numconsolelines", "12", nullptr, [](EConsole& c) { EXPECT_EQ(c.NumConsoleLines(), 12u); }, false},
        {"farz", "5000", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(g_Camera.GetFarZ(), 5000.0f); }, false},
        {"fogfar", "8000", nullptr,
         [](EConsole&) {
             float v = 0;
             g_EnvironmentSettings.GetFogFar(&v, 0);
             EXPECT_FLOAT_EQ(v, 8000.0f);
         },
         false},
        {"fognear", "120", nullptr,
         [](EConsole&) {
             float v = 0;
             g_EnvironmentSettings.GetFogNear(&v, 0);
             EXPECT_FLOAT_EQ(v, 120.0f);
         },
         false},
        {"Gamma", "5", nullptr,
         [](EConsole&) {
             // A gamma of 5 is clamped to 3 on every channel. The next row shows 0.2 clamped up to
             // 0.5.
             EXPECT_FLOAT_EQ(g_Camera.GetGamma(), 3.0f);
             EXPECT_FLOAT_EQ(g_Camera.GammaG(), 3.0f);
         },
         false},
        {"Gamma", "0.2", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(g_Camera.GammaB(), 0.5f); }, false},
        {"GammaR", "1.2", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(g_Camera.GammaR(), 1.2f); }, false},
        {"GammaG", "1.3", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(g_Camera.GammaG(), 1.3f); }, false},
        {"GammaB", "1.4", nullptr, [](EConsole&) { EXPECT_FLOAT_EQ(g_Camera.GammaB(), 1.4f); }, false},
    };
    for (const HandlerCase& c : cases) {
        // A fresh console per row, so the placeholder checks see only what that row stored.
        console_ = std::make_unique<EConsole>();
        if (c.before) c.before(*console_);
        Set(c.name, c.value);
        c.check(*console_);
        EXPECT_EQ(console_->FindVariable("Fog") != nullptr, !c.ends) << c.name;
        EXPECT_EQ(console_->FindVariable("SkyLight") != nullptr, !c.ends) << c.name;
        // The loop stops at the first row that fails and names it, so later rows don't run on
        // broken state.
        if (HasFailure()) {
            ADD_FAILURE() << "row " << c.name << " " << c.value;
            break;
        }
    }
    PlayerHealth = savedHealth;
    WeaponsEnabled = savedWeapons;
    g_WeaponMgr.m_pCurrentWeapon = nullptr;
    FOV = savedFov;
    CurrentFOV = savedCurrentFov;
    screenwidth = savedW;
    screenheight = savedH;
    g_Camera.SetFarZ(savedFar); // also rebuilds the projection
    // All three gamma channels are left at 1.0 after the rows.
    g_Camera.SetGamma(1.0f);
    g_PostProcess = savedPostProcess;
    g_Intro = savedIntro;
    g_BezierCamera = savedBezier;
}

TEST_F(ConsoleVariablesTest, ColourRowsSetChannelsOfSetZero) {
    // Colours pack as 0xRRGGBB. Each channel row replaces one byte with the value truncated to an
    // integer and cut to its low 8 bits. For example fogr 300 gives 300 & 0xFF = 0x2C, and
    // skylightb 256 gives 0.
    struct Case {
        const char* name;
        const char* value;
        uint32_t fog, ambient, sky; // expected packed colours after the line
    } cases[] = {
        {"fogr", "16", 0x100000, 0, 0},
        {"fogg", "32", 0x102000, 0, 0},
        {"fogb", "48", 0x102030, 0, 0},
        {"fogr", "300", 0x2C2030, 0, 0}, // truncated, low 8 bits
        {"Fog", "1 2 3", 0x010203, 0, 0},
        {"Fog", "9", 0x090000, 0, 0}, // missing numbers are 0
        {"ambientr", "255", 0x090000, 0xFF0000, 0},
        {"ambientg", "1.9", 0x090000, 0xFF0100, 0},
        {"ambientb", "2", 0x090000, 0xFF0102, 0},
        {"ambient", "10 20 30", 0x090000, 0x0A141E, 0},
        {"skylightr", "1", 0x090000, 0x0A141E, 0x010000},
        {"skylightg", "2", 0x090000, 0x0A141E, 0x010200},
        {"skylightb", "256", 0x090000, 0x0A141E, 0x010200},
        {"SkyLight", "7 8 9", 0x090000, 0x0A141E, 0x070809},
        // Beyond every integer: cut to the int range, whose low 8 bits are kept.
        {"ambientr", "99999999999999999999999999999999999999999", 0x090000, 0xFF141E, 0x070809},
        {"fogb", "-99999999999999999999999999999999999999999", 0x090000, 0xFF141E, 0x070809},
    };
    // All three colours start at 0, so the first rows' packed values hold only their own channel.
    g_EnvironmentSettings.SetFogColor(0, 0);
    g_EnvironmentSettings.SetAmbientColor(0, 0);
    g_EnvironmentSettings.SetSkyLightColor(0);
    for (const Case& c : cases) {
        Set(c.name, c.value);
        uint32_t fog = 0, sky = 0;
        g_EnvironmentSettings.GetFogColor(&fog, 0);
        g_EnvironmentSettings.GetSkyLightColor(&sky);
        EXPECT_EQ(fog, c.fog) << c.name << " " << c.value;
        EXPECT_EQ(g_EnvironmentSettings.GetAmbientColor(0), c.ambient) << c.name << " " << c.value;
        EXPECT_EQ(sky, c.sky) << c.name << " " << c.value;
    }
    // The fog setters reach the camera's clear colour and the FogR/G/B
    // variables of the program's console.
    EXPECT_EQ(g_Camera.GetBackgroundColor(), 0x090000u);
    // g_Console here is the program's console, not the fixture's console_, yet it is the one whose
    // FogR and FogG variables are set.
    EXPECT_FLOAT_EQ(g_Console.FindVariable("FogR")->fValue, 9.0f);
    EXPECT_FLOAT_EQ(g_Console.FindVariable("FogG")->fValue, 0.0f);
    // The colours are zeroed again so other tests don't inherit fog 0x090000 or the ambient and
    // sky light left by the cases.
    g_EnvironmentSettings.SetFogColor(0, 0);
    g_EnvironmentSettings.SetAmbientColor(0, 0);
    g_EnvironmentSettings.SetSkyLightColor(0);
}

TEST_F(ConsoleVariablesTest, DirectionRowsBuildTheForwardAxisOfYawAndPitch) {
    // Each light keeps its rotation (yaw) and pitch, and any row rebuilds its vector from both as
    // x = sin(yaw)cos(pitch), y = -sin(pitch), z = cos(yaw)cos(pitch). For yaw 180 and pitch -45
    // that gives (0, 0.7071, -0.7071).
    struct Case {
        const char* name;
        const char* value;
        bool sky;
        float x, y, z;
    } cases[] = {
        {"SkyLightRotation", "90", true, 1, 0, 0}, // pitch missing: 0
        {"SkyLightPitch", "90", true, 0, -1, 0},
        {"SkyLightRotation", "0", true, 0, -1, 0},
        {"SkyLightPitch", "0", true, 0, 0, 1},
        {"LensFlareRotation", "180", false, 0, 0, -1},
        {"LensFlarePitch", "-45", false, 0, 0.70710677f, -0.70710677f},
    };
    for (const Case& c : cases) {
        Set(c.name, c.value);
        const float* d =
            c.sky ? g_EnvironmentSettings.SkyLightDirection() : g_EnvironmentSettings.LensFlareDirection();
        EXPECT_NEAR(d[0], c.x, 1e-5f) << c.name << " " << c.value;
        EXPECT_NEAR(d[1], c.y, 1e-5f) << c.name << " " << c.value;
        EXPECT_NEAR(d[2], c.z, 1e-5f) << c.name << " " << c.value;
    }
    // Both directions are left at one fixed vector after the cases.
    const float start[3] = {-1.0f, -0.5f, 0.5f};
    g_EnvironmentSettings.SetSkyLightDirection(start);
    g_EnvironmentSettings.SetLensFlareDirection(start);
}

TEST_F(ConsoleVariablesTest, WeaponPlacementRowsNeedACurrentWeapon) {
    struct Case {
        const char* name;
        float* field;
    } cases[] = {
        {"BronX", &g_testWeapon.vCarriedPos[0]},       {"BronY", &g_testWeapon.vCarriedPos[1]},
        {"BronZ", &g_testWeapon.vCarriedPos[2]},       {"BronAX", &g_testWeapon.vAimPos[0]},
        {"BronAY", &g_testWeapon.vAimPos[1]},          {"BronAZ", &g_testWeapon.vAimPos[2]},
        {"BronRY", &g_testWeaponDescription.fRotateY}, {"BronRAY", &g_testWeaponDescription.fRotateYAim},
        {"BronRX", &g_testWeaponDescription.fRotateX}, {"BronRAX", &g_testWeaponDescription.fRotateXAim},
    };
    // The rotations are the description's four consecutive values.
    EXPECT_EQ(&g_testWeaponDescription.fRotateYAim, &g_testWeaponDescription.fRotateY + 1);
    EXPECT_EQ(&g_testWeaponDescription.fRotateX, &g_testWeaponDescription.fRotateY + 2);
    EXPECT_EQ(&g_testWeaponDescription.fRotateXAim, &g_testWeaponDescription.fRotateY + 3);
    // The slot is cleared and linked to a zeroed description, so every field starts at 0.
    g_testWeapon.Clear();
    g_testWeaponDescription = ItemDescription{};
    g_testWeapon.pDescription = &g_testWeaponDescription;
    // With no current weapon, every placement name ignores its value, and all ten fields stay 0.
    g_WeaponMgr.m_pCurrentWeapon = nullptr;
    for (const Case& c : cases)
        Set(c.name, "4.5");
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(*c.field, 0.0f) << c.name;

    // With the weapon current, the names get the distinct values 1 to 10. A name that wrote
    // another name's field would then show up in the second pass.
    g_WeaponMgr.m_pCurrentWeapon = &g_testWeapon;
    float value = 1.0f;
    for (const Case& c : cases) {
        Set(c.name, std::to_string(value).c_str());
        EXPECT_FLOAT_EQ(*c.field, value) << c.name;
        value += 1.0f;
    }
    // Each name set exactly its own field.
    value = 1.0f;
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(*c.field, value) << c.name;
        value += 1.0f;
    }
    g_WeaponMgr.m_pCurrentWeapon = nullptr;
}

TEST_F(ConsoleVariablesTest, NamesWithoutAValueDoNothing) {
    const bool saved = DrawShadows;
    // An empty or null value, or an empty or null name, is dropped before anything is stored,
    // placeholders included.
    Set("DrawShadows", "");
    Set("DrawShadows", nullptr);
    Set("", "1");
    Set(nullptr, "1");
    EXPECT_EQ(DrawShadows, saved);
    EXPECT_EQ(console_->FindVariable("DrawShadows"), nullptr);
    EXPECT_EQ(console_->FindVariable("Fog"), nullptr);
}

TEST_F(ConsoleVariablesTest, UnknownNamesAreStoredAndCostNothingElse) {
    // An unknown name is stored with the config flag it came with. The three colour placeholders
    // are stored alongside it with value 0.
    Set("NoSuchThing", "2.5", true);
    EXPECT_FLOAT_EQ(Value("NoSuchThing"), 2.5f);
    EXPECT_EQ(console_->FindVariable("NoSuchThing")->bFromConfig, 1);
    EXPECT_FLOAT_EQ(Value("Fog"), 0.0f);
    EXPECT_FLOAT_EQ(Value("Ambient"), 0.0f);
    EXPECT_FLOAT_EQ(Value("SkyLight"), 0.0f);
}

TEST_F(ConsoleVariablesTest, DropDebugPrintsTheAllocationReport) {
    const support::Restore<bool> keep(g_bTrackAllocations);
    g_bTrackAllocations = true;
    // DropDebug acts even with a null value. rfind at position 0 checks that the log starts with
    // the report header, and the name itself is not stored.
    Set("DropDebug", nullptr);
    const std::string log = Log();
    EXPECT_EQ(log.rfind("............\n*** Current memory allocations:\n", 0), 0u) << log;
    EXPECT_EQ(console_->FindVariable("DropDebug"), nullptr);
}

TEST_F(ConsoleVariablesTest, RunworldFromConfigOnlyRecordsTheName) {
    // From a config file, runworld only records the world name. No start is scheduled, and the
    // placeholders are still stored.
    Set("runworld", "worlds\\level_02.w", true);
    EXPECT_STREQ(WorldFileName, "worlds\\level_02.w");
    EXPECT_STREQ(g_Engine.m_WorldToStart, "");
    EXPECT_NE(console_->FindVariable("Fog"), nullptr);

    console_ = std::make_unique<EConsole>();
    // Typed (not from config), runworld also schedules the world and sets the starting flag.
    Set("runworld", "worlds\\test.w", false);
    EXPECT_STREQ(WorldFileName, "worlds\\test.w");
    EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\test.w");
    EXPECT_EQ(g_Engine.m_bStartingWorld, 1);
    EXPECT_EQ(console_->FindVariable("Fog"), nullptr); // the command ends there
}

// ---- Files and lines ----------------------------------------------------------------

TEST_F(ConsoleVariablesTest, ZtCfgLinesSetVariablesFromConfigAndTheScaleFactors) {
    const support::Restore<uint32_t, uint32_t, bool> saved(screenwidth, screenheight, DrawShadows);
    // The script mixes a CRLF ending, a tab separator, trailing blanks, an empty line and a line
    // that begins with a blank; only the last of these runs nothing.
    Write("zt.cfg",
          "screenwidth 1280\r\n"
          "screenheight\t960\n"
          "DrawShadows 0   \n"
          "\n"
          "MyOwnSetting 4.25\n"
          " leading blank 1\n"
          "runworld worlds\\test.w\n"
          "BackupConsole 1"); // no line end at the end of the file
    // The upper-case name still reads the lower-case zt.cfg, and still gets the config treatment
    // that keeps runworld from starting a world.
    console_->ExecFile("ZT.CFG");
    EXPECT_EQ(screenwidth, 1280u);
    EXPECT_EQ(screenheight, 960u);
    EXPECT_FALSE(DrawShadows);
    EXPECT_FLOAT_EQ(Value("MyOwnSetting"), 4.25f);
    EXPECT_EQ(console_->FindVariable("MyOwnSetting")->bFromConfig, 1);
    EXPECT_FLOAT_EQ(Value("BackupConsole"), 1.0f);
    EXPECT_EQ(console_->FindVariable("leading"), nullptr);
    EXPECT_STREQ(WorldFileName, "worlds\\test.w");
    EXPECT_STREQ(g_Engine.m_WorldToStart, ""); // recorded, not started
    // The scale factors are the screen size over 1024 by 768: 1280 / 1024 = 1.25 and 960 / 768 =
    // 1.25.
    EXPECT_FLOAT_EQ(g_f2DScaleX, 1280.0f / 1024.0f);
    EXPECT_FLOAT_EQ(g_f2DScaleY, 960.0f / 768.0f);

    // Any other file dispatches as the command line does, and also sets the
    // scale factors.
    Write("other.cfg", "screenwidth 512\nrunworld worlds\\b.w\nOther 1\n");
    console_->ExecFile("other.cfg");
    EXPECT_EQ(console_->FindVariable("Other")->bFromConfig, 0);
    EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\b.w");
    // 512 / 1024 = 0.5. The height was not set in this file.
    EXPECT_FLOAT_EQ(g_f2DScaleX, 0.5f);
}

// A script of many names: each is stored once and found by any spelling of
// its letters; a name longer than the entry keeps is stored cut and is never
// found by its full spelling, so each line of it adds an entry.
TEST_F(ConsoleVariablesTest, ManyNamesAreEachStoredOnceAndFound) {
    constexpr int kNames = 4000;
    std::string script;
    // The second round stores i + 1, so the later line wins; for example Name397 ends at 398.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kNames; ++i)
            script += "Name" + std::to_string(i) + " " + std::to_string(i + round) + "\n";
    const std::string longName(200, 'L');
    script += longName + " 1\n" + longName + " 2\n";
    Write("many.cfg", script);
    console_->ExecFile("many.cfg");
    for (int i = 0; i < kNames; i += 397)
        EXPECT_FLOAT_EQ(Value(("NAME" + std::to_string(i)).c_str()), float(i + 1)) << i;
    size_t entries = 0, cut = 0;
    for (const ConsoleVariable* v = console_->Variables(); v; v = v->pNext) {
        ++entries;
        // A stored name is cut to sizeof szName - 1 characters. The full spelling never matches a
        // cut entry, so each of the two long lines adds its own entry.
        cut += std::string(v->szName) == longName.substr(0, sizeof v->szName - 1);
    }
    EXPECT_EQ(cut, 2u);
    EXPECT_EQ(console_->FindVariable(longName.c_str()), nullptr);
    // A 127-character lookup matches the cut names when szName holds 128 bytes. New entries go to
    // the head, so the entry found is the newer one, holding 2.
    ASSERT_NE(console_->FindVariable(longName.substr(0, 127).c_str()), nullptr);
    EXPECT_FLOAT_EQ(console_->FindVariable(longName.substr(0, 127).c_str())->fValue, 2.0f);
    // The list holds the 4000 names, the two cut ones, and whatever the constructor and the
    // dispatcher store besides.
    EXPECT_GE(entries, size_t(kNames) + 2);
}

TEST_F(ConsoleVariablesTest, MissingFilesAndEmptyNamesRunNothing) {
    // The scale factor is unchanged, which shows that no line from a missing or unnamed file was
    // dispatched.
    const float sx = g_f2DScaleX;
    console_->ExecFile("missing.cfg");
    console_->ExecFileIfNamed("");
    console_->ExecFileIfNamed(nullptr);
    EXPECT_FLOAT_EQ(g_f2DScaleX, sx);
    Write("script.txt", "ScriptValue 3\n");
    // A non-empty name runs that file like ExecFile.
    console_->ExecFileIfNamed("script.txt");
    EXPECT_FLOAT_EQ(Value("ScriptValue"), 3.0f);
}

TEST_F(ConsoleVariablesTest, ExecLineSplitsAtTheFirstBlankOrTab) {
    struct Case {
        const char* line;
        const char* name;
        float value;
    } cases[] = {
        {"alpha 1.5", "alpha", 1.5f},
        {"beta\t  2", "beta", 2.0f},
        {"gamma  3 4 5", "gamma", 3.0f},
    };
    for (const Case& c : cases) {
        console_->ExecLine(c.line);
        EXPECT_FLOAT_EQ(Value(c.name), c.value) << c.line;
    }
    // A line with a name and no value stores nothing.
    console_->ExecLine("lonely");
    EXPECT_EQ(console_->FindVariable("lonely"), nullptr);
}

// ---- Re-applying --------------------------------------------------------------------

TEST_F(ConsoleVariablesTest, ReapplyResendsOptionsWithTheirValueAndType) {
    const support::Restore<float, int32_t, float, uint32_t, float> saved(GlobalTimeSpeed, DebugLights,
                                                                         SkinMeshSpeed, Debug, MuchaSpeed);
    // Each option is set through the dispatcher, then its global is overwritten, so only
    // ReapplyVariables can bring back the stored values.
    Set("MuchaSpeed", "0.0000001");
    Set("GlobalTimeSpeed", "0.5");
    Set("DebugLights", "2.7");
    Set("SkinMeshSpeed", "0.333");
    Set("Debug", "1000000000");
    GlobalTimeSpeed = 1.0f;
    DebugLights = 0;
    SkinMeshSpeed = 1.0f;
    Debug = 0;
    MuchaSpeed = 1.0f;
    console_->ReapplyVariables();
    EXPECT_FLOAT_EQ(GlobalTimeSpeed, 0.5f);
    EXPECT_EQ(DebugLights, 2);              // an integer row gets the integer it was given
    EXPECT_FLOAT_EQ(SkinMeshSpeed, 0.333f); // every digit kept
    EXPECT_EQ(Debug, 1000000000u);          // never in an exponent form the reader cuts short
    EXPECT_FLOAT_EQ(MuchaSpeed, 1e-7f);     // nor a small number
}

// The placeholders "Fog", "Ambient" and "SkyLight" hold 0; re-sending them
// would turn fog, ambient and sky light black at every world start.
TEST_F(ConsoleVariablesTest, ReapplyKeepsTheColoursAndNeverRestartsTheWorld) {
    Set("Fog", "10 20 30");
    Set("ambient", "40 50 60");
    Set("SkyLight", "70 80 90");
    Set("runworld", "worlds\\test.w", true);
    // The copy of 5 bytes includes the terminator. If reapply re-sent runworld, this name would be
    // replaced.
    std::memcpy(WorldFileName, "kept", 5);
    console_->ReapplyVariables();
    uint32_t fog = 0, sky = 0;
    g_EnvironmentSettings.GetFogColor(&fog, 0);
    g_EnvironmentSettings.GetSkyLightColor(&sky);
    // The colours set above survive reapply: 10, 20, 30 pack to 0x0A141E.
    EXPECT_EQ(fog, 0x0A141Eu);
    EXPECT_EQ(g_EnvironmentSettings.GetAmbientColor(0), 0x28323Cu);
    EXPECT_EQ(sky, 0x46505Au);
    EXPECT_STREQ(WorldFileName, "kept");
    EXPECT_STREQ(g_Engine.m_WorldToStart, "");
    // The colours are zeroed so later tests start from black.
    g_EnvironmentSettings.SetFogColor(0, 0);
    g_EnvironmentSettings.SetAmbientColor(0, 0);
    g_EnvironmentSettings.SetSkyLightColor(0);
}

// ---- The command line -----------------------------------------------------------------

namespace {
// Types each character as a key code. Lower-case letters are sent as their upper-case codes, '.'
// as 190 and '\\' as 220, and every other character as its own value. The final 13 submits the
// line.
void TypeLine(EConsole& c, const char* text) {
    for (const char* p = text; *p; ++p) {
        char k = *p;
        uint32_t code = (k >= 'a' && k <= 'z') ? uint32_t(k - 'a' + 'A') : uint32_t(k);
        if (k == '.') code = 190;
        if (k == '\\') code = 220;
        c.OnKey(code);
    }
    c.OnKey(13);
}
} // namespace

TEST_F(ConsoleVariablesTest, CommandLineDispatchesAndPrints) {
    const support::Restore<float> saved(SkyLightPower);
    // A submitted line is dispatched, then the command line is emptied and the cursor goes back to
    // 0.
    TypeLine(*console_, "skylightpower 2.5");
    EXPECT_FLOAT_EQ(SkyLightPower, 2.5f);
    EXPECT_STREQ(console_->CommandLine(), "");
    EXPECT_EQ(console_->Cursor(), 0u);
    TypeLine(*console_, "skylightpower");
    TypeLine(*console_, "nothing");
    TypeLine(*console_, "versionfor");
    // The expected log is the echo of the first line, the value printed for the bare name as "==
    // 2.500000", and the lines that the unknown name and versionfor produce.
    EXPECT_EQ(Log(), "skylightpower 2.5\nskylightpower == 2.500000\nnothing\n \nFinal release.\n");
    // The last submitted line is kept as history entry 1.
    EXPECT_STREQ(console_->HistoryEntry(1), "versionfor");
}

TEST_F(ConsoleVariablesTest, CommandLineQuitExecAndClose) {
    // quit sets the engine's quit flag.
    TypeLine(*console_, "quit");
    EXPECT_EQ(g_Engine.m_bQuit, 1);

    Write("more.cfg", "FromExec 6\n");
    // exec runs the named file, and "exec" itself is not stored as a variable.
    TypeLine(*console_, "exec more.cfg");
    EXPECT_FLOAT_EQ(Value("FromExec"), 6.0f);
    EXPECT_EQ(console_->FindVariable("exec"), nullptr);

    console_->Open();
    TypeLine(*console_, "close");
    EXPECT_FALSE(console_->IsOpen());
    // quit, exec and close leave nothing in the log, so Log() returns an empty string.
    EXPECT_EQ(Log(), "");
}

TEST_F(ConsoleVariablesTest, RunworldTypedStartsTheWorldAtTheEndOfTheFrame) {
    // A typed runworld schedules the world and records its name. The typed backslash and dot reach
    // the name unchanged.
    TypeLine(*console_, "runworld worlds\\test.w");
    EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\test.w");
    EXPECT_STREQ(WorldFileName, "worlds\\test.w");
}

// ---- Rows that reach world objects --------------------------------------------------------

class ConsoleWorldRowsTest : public ConsoleVariablesTest {
  protected:
    void SetUp() override {
        ConsoleVariablesTest::SetUp();
        // The object is a light at (100, 20, -300), named so the rows can find it by name.
        const math::Vec3 at(100.0f, 20.0f, -300.0f);
        object_ = g_Engine.CreateObject(OT_LIGHT, "", 0, 0, &at.x);
        ASSERT_NE(object_, nullptr);
        SetObjectName(object_, "console_test_door");
    }
    void TearDown() override {
        // The object is deleted only if it still exists, since the WipeOut tests remove it
        // themselves.
        if (g_Engine.FindObjectByName("console_test_door")) g_Engine.DeleteObject(object_);
        ConsoleVariablesTest::TearDown();
    }
    ObjectRecord* object_ = nullptr;
};

TEST_F(ConsoleWorldRowsTest, TeleportMovesThePlayer64AboveTheObject) {
    // The name is matched regardless of case. The player lands at the object's x and z, with y =
    // 20 + 64 = 84, and the placeholders are stored.
    Set("Teleport", "CONSOLE_TEST_DOOR");
    EXPECT_FLOAT_EQ(g_Player.m_vPosition.x, 100.0f);
    EXPECT_FLOAT_EQ(g_Player.m_vPosition.y, 84.0f);
    EXPECT_FLOAT_EQ(g_Player.m_vPosition.z, -300.0f);
    EXPECT_NE(console_->FindVariable("Fog"), nullptr);

    g_Player.m_vPosition.x = 7.0f;
    // An unknown name leaves the player where it was.
    Set("Teleport", "no_such_object");
    EXPECT_FLOAT_EQ(g_Player.m_vPosition.x, 7.0f);
}

TEST_F(ConsoleWorldRowsTest, ActionRunsTheNamedObjectsActionAndEnds) {
    const uint32_t before = g_EngineObject.m_iActionsRun;
    // The action counter goes up by one, the object is recorded, and the handler returns before
    // the placeholders are stored.
    Set("Action", "console_test_door");
    EXPECT_EQ(g_EngineObject.m_iActionsRun, before + 1);
    EXPECT_EQ(g_EngineObject.m_pLastActionObject, object_);
    EXPECT_EQ(console_->FindVariable("Fog"), nullptr);
    // An unknown name runs no action.
    Set("Action", "no_such_object");
    EXPECT_EQ(g_EngineObject.m_iActionsRun, before + 1);
}

TEST_F(ConsoleWorldRowsTest, WipeOutDeletesAndEnds) {
    // bAlwaysWipe makes the object one that WipeOut removes. The removal is logged with the value
    // given.
    object_->bAlwaysWipe = 1;
    Set("WipeOut", "1000000");
    EXPECT_EQ(g_Engine.FindObjectByName("console_test_door"), nullptr);
    EXPECT_NE(Log().find("WipeOut complete for 1000000\n"), std::string::npos);
    EXPECT_EQ(console_->FindVariable("Fog"), nullptr);
}

// RaportVariables: the script variables' changes go to "!variables.txt".
TEST_F(ConsoleWorldRowsTest, RaportVariablesLogsScriptVariableChanges) {
    const bool saved = RaportVariables;
    // While the flag is on, each set and unset of a script variable adds a line to
    // "!variables.txt" under root_. The set after the flag goes off adds nothing.
    Set("RaportVariables", "1");
    g_GameAI.SetVariable("console_test_flag", object_);
    g_GameAI.UnsetVariable("console_test_flag", nullptr);
    Set("RaportVariables", "0");
    g_GameAI.SetVariable("console_test_quiet", nullptr);
    RaportVariables = saved;
    std::ifstream in(root_ / "!variables.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log, "zmienna console_test_flag set by console_test_door\nzmienna console_test_flag unset\n");
    // The script variables are cleared so they don't carry into other tests.
    g_GameAI.ResetVariables();
}

// One-off commands run once: a world started after them keeps its objects
// and its actions do not fire again.
TEST_F(ConsoleWorldRowsTest, ReapplyRunsNoCommandAgain) {
    // Action and WipeOut each run once here, and the object is then made again under the same
    // name.
    object_->bAlwaysWipe = 1;
    Set("Action", "console_test_door");
    const uint32_t actions = g_EngineObject.m_iActionsRun;
    Set("WipeOut", "1000000");
    const math::Vec3 at(0.0f, 0.0f, 0.0f);
    object_ = g_Engine.CreateObject(OT_LIGHT, "", 0, 0, &at.x);
    ASSERT_NE(object_, nullptr);
    SetObjectName(object_, "console_test_door");
    object_->bAlwaysWipe = 1;
    // Reapply must not run either command again: the new object survives and the action count
    // stays where it was.
    console_->ReapplyVariables();
    EXPECT_NE(g_Engine.FindObjectByName("console_test_door"), nullptr);
    EXPECT_EQ(g_EngineObject.m_iActionsRun, actions);
}
