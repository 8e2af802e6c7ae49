// The particle-effect manager: the .afx reader and its cache, the conflict
// report, the blood-drop lists, spawning, the per-frame step and the
// explosion at spawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Console.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/MeshMgr.h"
#include "render/MeshSocketsMgr.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/FxInstances.h"
#include "tests/support/ResidentPages.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace fs = std::filesystem;

namespace {

// What the effects read of the game and hand to it, as the game's hooks
// answer and take them: the level frame, the player, the health change, the
// last explosion and the quiet-explosion variable.
struct Game {
    int32_t levelFrame = 0;
    // The default puts the player 10000 units out on every axis, so effects spawned near the
    // origin do not reach it unless a test moves it.
    math::Vec3 player{10000.0f, 10000.0f, 10000.0f};
    bool crouched = false;
    // ChangePlayerHealth adds each delta here, so several hurts in one frame sum; the hurt tests
    // expect -2.0 from Hurt_Player 20 over one 0.1 s frame, matching 20 × 0.1.
    float healthChange = 0.0f;
    // Stays 0 until OnExplosion runs, which is how the explosion tests tell "no explosion" from
    // one.
    float explosionPower = 0.0f;
    math::Vec3 explosionAt;
    // While set, IsVariableSet answers true for the one variable name it compares against and
    // false for every other name.
    bool quiet = false;
};
Game g_Game;

// The hook lambdas installed in SetUp capture nothing, so they read and write the test's state
// through this one global; SetUp resets it to a fresh Game before installing them.
class FxMgrTest : public ::testing::Test {
  protected:
    // Points the start directory at a fresh folder with afx and scripts in it, so every file the
    // manager reads comes from what the test writes; the old directory is saved first so TearDown
    // can put it back.
    void SetUp() override {
        saved_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_fx_");
        fs::create_directories(dir_ / "afx");
        fs::create_directories(dir_ / "scripts");
        os::SetStartDirectory(dir_.string());
        // KillAll and then one Update leave no live instance, and the update refills the free list
        // as the trailing comment says; slot 0 is never handed out, as Dummy returns it for
        // refused spawns.
        g_FxMgr.KillAll();
        g_FxMgr.Update(); // the free list: slots 1..32
        // Every timing number in these tests assumes 0.1 s frames unless the test sets its own,
        // e.g. a 0.45 s life ends on the fifth frame.
        g_Engine.m_fFrameTime = 0.1f;
        g_Camera.SetPosition({0, 0, 0});
        savedFarZ_ = g_Camera.GetFarZ();
        // A far distance of 1600 is what the cull cases measure against: x = 100 stays, x = 2000
        // is culled.
        g_Camera.SetFarZ(1600.0f);
        // The refusal cases turn these switches off, so each test starts with all three on.
        AddFX = DrawFX = UpdateModels = true;
        g_Game = Game{};
        savedWorld_ = worldhooks::Installed();
        // Starting from a copy of the installed hooks changes only the members set below and keeps
        // the rest as they were.
        worldhooks::Hooks world = savedWorld_;
        world.PlayerPosition = [] { return g_Game.player; };
        world.PlayerCrouching = [] { return g_Game.crouched; };
        world.ChangePlayerHealth = [](float delta) { g_Game.healthChange += delta; };
        world.OnExplosion = [](const math::Vec3& at, float power) {
            g_Game.explosionAt = at;
            g_Game.explosionPower = power;
        };
        world.IsVariableSet = [](const char* name) {
            return g_Game.quiet && std::strcmp(name, "cicha_eksplozja") == 0;
        };
        worldhooks::Install(world);
        // The level-frame hook is replaced the same way, copy first, so the explosion tests can
        // choose the frame number the manager sees.
        savedFrame_ = gameframe::Installed();
        gameframe::Hooks frame = savedFrame_;
        frame.LevelFrame = [] { return g_Game.levelFrame; };
        gameframe::Install(frame);
    }
    // Hooks are restored before the manager is destroyed and reloaded, and the world and camera
    // are put back before the start directory and the temp folder are removed.
    void TearDown() override {
        worldhooks::Install(savedWorld_);
        gameframe::Install(savedFrame_);
        g_FxMgr.Destroy();
        fs::remove_all(dir_ / "afx");
        fs::remove_all(dir_ / "scripts");
        g_FxMgr.LoadAll(); // an empty cache for the next suite
        g_Engine.DeleteWorldObjects(true);
        AddFX = DrawFX = UpdateModels = true;
        g_Camera.SetFarZ(savedFarZ_);
        os::SetStartDirectory(saved_);
        fs::remove_all(dir_);
    }

    // Parent folders are created first so names such as "afx/dir.afx/x.txt" or
    // "scripts/mesh_sockets/box.txt" can be written; binary mode keeps each "\n" as written.
    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // The .afx extension and the afx folder are what LoadAll reads, so Effect("smoke", ...) makes
    // a description named smoke.
    void Effect(const std::string& name, const std::string& text) const {
        Write("afx/" + name + ".afx", text);
    }
    // The tests rely on lookups that ignore case and give null for an unknown, empty or null name.
    static FxDescription* Find(const char* name) { return g_FxMgr.FindDescription(name); }
    // Each call is one frame of g_Engine.m_fFrameTime seconds, so Frames(4) at 0.1 s advances
    // effects by 0.4 s.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            g_FxMgr.Update();
    }
    static int Live(const char* name) { return support::LiveFx(name); }
    // Slot 0 is what a refused spawn returns; the tests compare against it to tell a refusal from
    // a real instance.
    static FxInstance* Dummy() { return g_FxMgr.Instance(0); }

    static constexpr const char* kMark = "--- fx test mark ---";
    // The mark lets later checks look only at console lines printed after it, so earlier tests'
    // output cannot satisfy them.
    static void MarkConsole() { g_Console.Print(kMark); }
    static bool PrintedSinceMark(const char* text) { return support::PrintedSomewhereSince(kMark, text); }

    fs::path dir_;
    std::string saved_;
    float savedFarZ_ = 0.0f;
    worldhooks::Hooks savedWorld_;
    gameframe::Hooks savedFrame_;
};

// ---- The reader --------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    const char* text;
    // Receives the description read from e.afx; the cases check only the fields they name.
    std::function<void(const FxDescription&)> check;
};

class FxParseTest : public FxMgrTest, public ::testing::WithParamInterface<ParseCase> {};

// Each case writes one e.afx, reloads the whole cache and hands the record named e to the case's
// check.
TEST_P(FxParseTest, ReadsTheKeys) {
    Effect("e", GetParam().text);
    g_FxMgr.LoadAll();
    const FxDescription* d = Find("e");
    ASSERT_NE(d, nullptr);
    GetParam().check(*d);
}

std::string Lines(const char* key, int n, const char* value) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string(key) + " " + value + std::to_string(i) + "\n";
    return s;
}
// Nine After lines, one more than the eight entries a description holds.
const std::string kNineAfters = Lines("After", 9, "0.5 sub");
// Eight Filename lines textures\t0 to textures\t7, of which the reader keeps seven.
const std::string kEightFiles = Lines("Filename", 8, "textures\\t");

// The lambda at the end names each instantiated test by its case name.
INSTANTIATE_TEST_SUITE_P(
    Keys, FxParseTest,
    ::testing::Values(
        ParseCase{"StartsFromZeroBytes", "Type Sprite\n",
                  [](const FxDescription& d) {
                      // A file with only a Type line leaves the record zeroed apart from the
                      // render flags, which read 1.
                      EXPECT_EQ(d.vScale, math::Vec3(0, 0, 0));
                      EXPECT_EQ(d.fLifeTime, 0.0f);
                      EXPECT_EQ(d.dwColorCount, 0u);
                      EXPECT_EQ(d.dwRenderFlags, 1u);
                  }},
        ParseCase{"ColourBeforeItsCountIsIgnored", "Color 0 255 128 0\ndwColor 1\n",
                  [](const FxDescription& d) {
                      // The Color line comes while the colour count is still 0 and is dropped; the
                      // later dwColor 1 raises the count but fills no key.
                      EXPECT_EQ(d.dwColorCount, 1u);
                      EXPECT_EQ(d.vColors[0], math::Vec3(0, 0, 0));
                  }},
        ParseCase{
            "ColourKeysAndTimes",
            "dwColor 2\ndwAlpha 1\nColor 1 255 128 0\nColor_Time 1 0.75\nAlpha 0 99\nAlpha_Time 0 0.5\n",
            [](const FxDescription& d) {
                // With dwColor 2 and dwAlpha 1 declared first, index 1 of the colours and index 0
                // of the alphas are in range and are written along with their times.
                EXPECT_EQ(d.vColors[1], math::Vec3(255, 128, 0));
                EXPECT_FLOAT_EQ(d.fColorTimes[1], 0.75f);
                EXPECT_FLOAT_EQ(d.fAlphas[0], 99.0f);
                EXPECT_FLOAT_EQ(d.fAlphaTimes[0], 0.5f);
            }},
        ParseCase{"AfterLine", "After 0.5 spark_small 0.2\n",
                  [](const FxDescription& d) {
                      // An After line is time, effect name, then random spread, stored in three
                      // parallel arrays at the next free entry.
                      EXPECT_EQ(d.dwAfterCount, 1u);
                      EXPECT_FLOAT_EQ(d.fAfterTimes[0], 0.5f);
                      EXPECT_STREQ(d.szAfterNames[0], "spark_small");
                      EXPECT_FLOAT_EQ(d.fAfterRands[0], 0.2f);
                  }},
        ParseCase{"EveryLine", "Every 0.25 smoke 0.1\n",
                  [](const FxDescription& d) {
                      EXPECT_EQ(d.dwEveryCount, 1u);
                      EXPECT_FLOAT_EQ(d.fEveryIntervals[0], 0.25f);
                      EXPECT_STREQ(d.szEveryNames[0], "smoke");
                      EXPECT_FLOAT_EQ(d.fEveryRands[0], 0.1f);
                  }},
        ParseCase{"SwitchesAreTrueOnlyForTrue", "Move yes\nAdditive TRUE\nSpinning_Sprite 1\n",
                  [](const FxDescription& d) {
                      // Only the word true, in any case, sets a switch: "yes" and "1" leave it 0,
                      // "TRUE" sets it.
                      EXPECT_EQ(d.bMove, 0);
                      EXPECT_EQ(d.bAdditive, 1);
                      EXPECT_EQ(d.bSpinning, 0);
                  }},
        ParseCase{"EighthFilenameIgnored", kEightFiles.c_str(),
                  [](const FxDescription& d) {
                      // The eighth Filename is dropped, so the count stops at 7 and the eighth
                      // name stays empty.
                      EXPECT_EQ(d.dwFilenameCount, 7u);
                      EXPECT_STREQ(d.szFilenames[6], "textures\\t6");
                      EXPECT_STREQ(d.szFilenames[7], "");
                  }},
        ParseCase{"NinthAfterIgnored", kNineAfters.c_str(),
                  [](const FxDescription& d) {
                      // The ninth After is dropped; entries 0 to 7 hold sub0 to sub7.
                      EXPECT_EQ(d.dwAfterCount, 8u);
                      EXPECT_STREQ(d.szAfterNames[7], "sub7");
                  }},
        ParseCase{
            "NumbersAndVectors",
            "Scale 1 2 3\nVel_Rand 4 5 6\nLife_Time 2.5\nGravity 600\nnonsense\nDisappear_Distance abc\n",
            [](const FxDescription& d) {
                // An unknown line ("nonsense") is skipped, and "abc" reads as 0 the way atof reads
                // it, so no error stops the rest of the file.
                EXPECT_EQ(d.vScale, math::Vec3(1, 2, 3));
                EXPECT_EQ(d.vVelRand, math::Vec3(4, 5, 6));
                EXPECT_FLOAT_EQ(d.fLifeTime, 2.5f);
                EXPECT_FLOAT_EQ(d.fGravity, 600.0f);
                EXPECT_EQ(d.fDisappearDistance, 0.0f);
            }},
        ParseCase{"NegativeHurtAndPowerAreKept", "Hurt_Player -5\nExplosion_Power -2\n",
                  [](const FxDescription& d) {
                      // Negative values are stored as written; a separate test checks that the
                      // loader prints a line for each.
                      EXPECT_FLOAT_EQ(d.fHurtPlayer, -5.0f);
                      EXPECT_FLOAT_EQ(d.fExplosionPower, -2.0f);
                  }},
        ParseCase{"TypeWords", "Type mesh\nType Streak\n",
                  [](const FxDescription& d) { EXPECT_EQ(d.dwType, uint32_t(FX_MESH)); }},
        ParseCase{"SparkAndBloodDrop", "Type SPARK\nType blooddrop\n",
                  [](const FxDescription& d) { EXPECT_EQ(d.dwType, uint32_t(FX_BLOOD_DROP)); }},
        // The counts are held to the eight keys, and an index must be 0 or more.
        ParseCase{"KeyCountsHeldToEight", "dwColor 20\ndwAlpha -3\nColor 8 1 2 3\nAlpha 0 50\n",
                  [](const FxDescription& d) {
                      // dwColor 20 is held to 8 and dwAlpha -3 to 0; Color 8 is past the eight
                      // keys and Alpha 0 is past a count of 0, so both change nothing, fKeySpare
                      // included.
                      EXPECT_EQ(d.dwColorCount, 8u);
                      EXPECT_EQ(d.dwAlphaCount, 0u);
                      EXPECT_EQ(d.fAlphas[0], 0.0f);
                      EXPECT_FLOAT_EQ(d.fKeySpare, 0.0f);
                  }},
        ParseCase{"NegativeKeyIndexIgnored", "dwColor 2\nColor -1 9 9 9\nColor_Time -1 0.5\n",
                  [](const FxDescription& d) {
                      // Index -1 writes neither a colour nor its time, and no neighbouring array
                      // picks the values up.
                      EXPECT_EQ(d.vColors[0], math::Vec3(0, 0, 0));
                      EXPECT_EQ(d.fColorTimes[0], 0.0f);
                      EXPECT_EQ(d.fAlphas[0], 0.0f);
                  }}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

// Numbers are read as the C library's atof reads them; a value that is not
// finite is refused with a line naming the file, the line and the key, and
// the line changes nothing.
struct NumberCase {
    const char* name;
    const char* text;
    std::function<void(const FxDescription&)> check;
    // Null means the case expects no refusal line at all, not just a different one.
    const char* printed; // the refusal line, or null for none
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& o, const NumberCase& c) {
    return o << c.name;
}

class FxNumberTest : public FxMgrTest, public ::testing::WithParamInterface<NumberCase> {};

// With an expected line the test looks for that exact text after the mark; without one it fails on
// any line since the mark that contains the refusal phrase.
TEST_P(FxNumberTest, ReadsWhatAtofTakesAndRefusesWhatIsNotFinite) {
    Effect("e", GetParam().text);
    MarkConsole();
    g_FxMgr.LoadAll();
    const FxDescription* d = Find("e");
    ASSERT_NE(d, nullptr);
    GetParam().check(*d);
    const std::vector<std::string> lines = support::LinesSince(kMark);
    const bool refused = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("is not a finite number") != std::string::npos;
    });
    if (GetParam().printed)
        EXPECT_TRUE(PrintedSinceMark(GetParam().printed));
    else
        EXPECT_FALSE(refused);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FxNumberTest,
    ::testing::Values(
        NumberCase{"ExponentsInVectorsAndNumbers", "Scale 1e2 1E2 1\nGravity -1.5e+2\nLife_Time 0x10\n",
                   [](const FxDescription& d) {
                       // As atof reads them, 1e2 and 1E2 give 100, -1.5e+2 gives -150 and the hex
                       // 0x10 gives 16.
                       EXPECT_EQ(d.vScale, math::Vec3(100, 100, 1));
                       EXPECT_FLOAT_EQ(d.fGravity, -150.0f);
                       EXPECT_FLOAT_EQ(d.fLifeTime, 16.0f);
                   },
                   nullptr},
        NumberCase{"NanLifeKeepsTheDefault", "Life_Time nan\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.fLifeTime, 0.0f); },
                   "afx\\e.afx: line 1: Life_Time nan is not a finite number"},
        NumberCase{"InfinityKeepsTheEarlierValue", "Life_Time 2\nlife_time -INF\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.fLifeTime, 2.0f); },
                   "afx\\e.afx: line 2: life_time -INF is not a finite number"},
        NumberCase{"TooLargeForAFloat", "Type Sprite\nGrow 1e39\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.fGrow, 0.0f); },
                   "afx\\e.afx: line 2: Grow 1e39 is not a finite number"},
        NumberCase{"VectorIsKeptWhole", "Scale 1 2 3\nScale 4 nan 6\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.vScale, math::Vec3(1, 2, 3)); },
                   "afx\\e.afx: line 2: Scale nan is not a finite number"},
        NumberCase{"ColourKeyIsKeptWhole", "dwColor 1\nColor 0 10 20 30\nColor 0 40 inf 60\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.vColors[0], math::Vec3(10, 20, 30)); },
                   "afx\\e.afx: line 3: Color inf is not a finite number"},
        NumberCase{"AlphaTime", "dwAlpha 1\nAlpha_Time 0 nan\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.fAlphaTimes[0], 0.0f); },
                   "afx\\e.afx: line 2: Alpha_Time nan is not a finite number"},
        NumberCase{"ExplosionPower", "Explosion_Power infinity\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.fExplosionPower, 0.0f); },
                   "afx\\e.afx: line 1: Explosion_Power infinity is not a finite number"},
        NumberCase{"EveryIntervalAddsNoEntry", "Every nan smoke 0\nEvery 0.5 smoke inf\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.dwEveryCount, 0u); },
                   "afx\\e.afx: line 2: Every inf is not a finite number"},
        NumberCase{"AfterTimeAddsNoEntry", "After NAN spark 0\n",
                   [](const FxDescription& d) { EXPECT_EQ(d.dwAfterCount, 0u); },
                   "afx\\e.afx: line 1: After NAN is not a finite number"}),
    [](const ::testing::TestParamInfo<NumberCase>& i) { return std::string(i.param.name); });

// One repeated child whose life is not a number would otherwise hold every
// slot for ever, and then even a rocket's effects are refused.
TEST_F(FxMgrTest, ANanLifeChildEndsAndLeavesRoomForOtherEffects) {
    Effect("parent", "Type Spark\nLife_Time 1000\nEvery 0.02 child 0\n");
    Effect("child", "Type Spark\nLife_Time nan\n");
    Effect("blast", "Type Spark\nLife_Time 1\n");
    g_FxMgr.LoadAll();
    ASSERT_NE(g_FxMgr.SpawnFxByName("parent", nullptr, nullptr), nullptr);
    Frames(3000);
    EXPECT_LT(Live("child"), 100);
    FxInstance* blast = g_FxMgr.SpawnFxByName("blast", nullptr, nullptr);
    EXPECT_NE(blast, Dummy());
    EXPECT_NE(blast, nullptr);
}

// Negative Hurt_Player and Explosion_Power each print a line naming the effect, with the key in
// lower case.
TEST_F(FxMgrTest, NegativeHurtAndPowerArePrinted) {
    Effect("burn", "Hurt_Player -5\nExplosion_Power -2\n");
    MarkConsole();
    g_FxMgr.LoadAll();
    EXPECT_TRUE(PrintedSinceMark("Ujemny hurt_player dla burn"));
    EXPECT_TRUE(PrintedSinceMark("Ujemny explosion_power dla burn"));
}

// smoke.afx is found as smoke and SMOKE; ab.x, loaded by hand, is found under its full name; the
// folder dir.afx is not read as a file.
TEST_F(FxMgrTest, NameIsTheFileNameCutByFourCharacters) {
    Effect("smoke", "Type Spark\n");
    Write("afx/ab.x", "Type Spark\n");
    Write("afx/dir.afx/x.txt", "Type Spark\n"); // directories are not read
    g_FxMgr.LoadAll();
    g_FxMgr.LoadFxDescription("afx\\ab.x");
    EXPECT_NE(Find("smoke"), nullptr);
    EXPECT_NE(Find("SMOKE"), nullptr);
    EXPECT_NE(Find("ab.x"), nullptr);
    EXPECT_EQ(Find("dir"), nullptr);
    EXPECT_EQ(Find(""), nullptr);
    EXPECT_EQ(Find(nullptr), nullptr);
    // A missing file and a null path add no record, which the unused Description(2) shows.
    g_FxMgr.LoadFxDescription("afx\\missing.afx");
    g_FxMgr.LoadFxDescription(nullptr);
    EXPECT_FALSE(g_FxMgr.Description(2)->InUse());
}

// A load empties the records the last load filled and those a caller filled
// through Description, and neither it nor the conflict report touches a page
// of the records past them: of a fresh cache of 1024 records (7.6 MB) only
// the pages of the effects read come into memory.
TEST_F(FxMgrTest, LoadingTouchesOnlyTheRecordsItFills) {
    Effect("smoke", "Type Spark\nAfter 0 spark 0\n");
    Effect("spark", "Type Spark\n");
    auto fx = std::make_unique<FxMgr>();
    const FxDescription* first = fx->Description(0);
    const FxDescription* end = first + FxMgr::MAX_FXCACHE;
    const size_t before = support::ResidentPages(first, end);
    ASSERT_NE(before, SIZE_MAX);
    fx->LoadAll();
    fx->WriteTextureConflictReport();
    ASSERT_NE(fx->FindDescription("smoke"), nullptr);
    EXPECT_EQ(fx->FindDescription("smoke")->pAfterDescriptions[0], fx->FindDescription("spark"));
    // Two records' bytes in whole pages plus two pages for the partial pages at each end; records
    // of about 7.4 KB with 4 KiB pages give 14.8 KB / 4096 = 3, plus 2 = 5.
    const size_t pagesOfTwo = 2 * sizeof(FxDescription) / size_t(sysconf(_SC_PAGESIZE)) + 2;
    EXPECT_LE(support::ResidentPages(first, end), before + pagesOfTwo);

    // A name written by hand into record 900 checks that the next load also empties records a
    // caller filled, not only the ones the last load filled.
    std::strcpy(fx->Description(900)->szName, "stale");
    fs::remove(dir_ / "afx" / "spark.afx");
    // With spark.afx gone, the reload drops spark, unlinks smoke's After entry and leaves record 1
    // unused, since smoke alone fills the cache.
    fx->LoadAll();
    EXPECT_EQ(fx->FindDescription("stale"), nullptr);
    EXPECT_EQ(fx->FindDescription("spark"), nullptr);
    EXPECT_EQ(fx->FindDescription("smoke")->pAfterDescriptions[0], nullptr);
    EXPECT_FALSE(fx->Description(900)->InUse());
    EXPECT_FALSE(fx->Description(1)->InUse());
}

// The 2,048 instance slots (2.7 MB) come into memory only as effects are
// spawned into them: a new manager, its spawns, kills and world starts touch
// the pages of the slots used, and a world start still clears every slot
// written since the last, a hand-filled one above the live ones included.
TEST_F(FxMgrTest, InstanceSlotsArePagedInOnlyAsTheyAreUsedAndAWorldStartClearsThem) {
    // As in the cache test, a separate heap manager lets the resident pages of its 2048 slots be
    // counted from before Init.
    auto fx = std::make_unique<FxMgr>();
    const FxInstance* first = fx->Instance(0);
    const FxInstance* end = first + FxMgr::MAX_INSTANCES;
    const size_t before = support::ResidentPages(first, end);
    ASSERT_NE(before, SIZE_MAX);
    fx->Init();
    FxDescription d;
    d.dwType = FX_SPARK;
    constexpr int kSpawned = 40;
    for (int i = 0; i < kSpawned; ++i)
        ASSERT_NE(fx->SpawnFx(&d, nullptr, nullptr, 0), fx->Instance(0));
    fx->Instance(100)->vVelocity = {1, 2, 3}; // a hand-filled slot
    fx->Update();
    EXPECT_EQ(fx->LiveCount(), uint32_t(kSpawned));
    // KillAll followed by Update leaves no live instance, which LiveCount confirms before the
    // world start.
    fx->KillAll();
    fx->Update();
    EXPECT_EQ(fx->LiveCount(), 0u);
    // The world start must clear every slot written since the last one, slot 100 included, without
    // touching pages beyond them.
    fx->Init();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Slots 0 to 100 are 101 slots rounded up to whole pages, plus two for partial pages; with
    // slots of about 1.3 KB and 4 KiB pages that is 34 pages.
    const size_t pagesUsed = (101 * sizeof(FxInstance) + page - 1) / page + 2;
    EXPECT_LE(support::ResidentPages(first, end), before + pagesUsed);
    EXPECT_EQ(fx->Instance(100)->vVelocity.y, 0.0f) << "cleared by the world start";
    // After the world start the free list begins again at slot 1, slot 0 staying the dummy.
    EXPECT_EQ(fx->SpawnFx(&d, nullptr, nullptr, 0)->dwIndex, 1u);
}

// a_first names z_last, which sorts after it, and still links; a name with no file and an unused
// entry both stay null.
TEST_F(FxMgrTest, SubEffectsLinkForwardAndUnknownNamesStayNull) {
    Effect("a_first", "After 0 z_last 0\nEvery 1 nothing 0\n");
    Effect("z_last", "Type Spark\n");
    g_FxMgr.LoadAll();
    EXPECT_EQ(Find("a_first")->pAfterDescriptions[0], Find("z_last"));
    EXPECT_EQ(Find("a_first")->pEveryDescriptions[0], nullptr);
    EXPECT_EQ(Find("a_first")->pAfterDescriptions[1], nullptr);
}

TEST_F(FxMgrTest, The1025thFileIsRefused) {
    // Writes 1025 files e0000 to e1024, one more than the cache holds.
    for (int i = 0; i < FxMgr::MAX_FXCACHE + 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "e%04d", i);
        Effect(name, "Type Spark\n");
    }
    MarkConsole();
    g_FxMgr.LoadAll();
    // The loader prints this line and keeps the first 1024; e1024 is the one refused.
    EXPECT_TRUE(PrintedSinceMark("MAX_FXCACHE exceeded!"));
    EXPECT_NE(Find("e1023"), nullptr);
    EXPECT_EQ(Find("e1024"), nullptr);
}

// ---- The conflict report -----------------------------------------------------------------

std::vector<std::string> FileLines(const fs::path& p) {
    // Gives the lines of a text file without their line ends, or none if it cannot be opened.
    std::vector<std::string> lines;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Two sprites use one texture with different case, one additive and one not, so the texture counts
// as the same; the mesh effect's use of it is not counted.
TEST_F(FxMgrTest, ConflictReportNamesBothUses) {
    Effect("a_glow", "Type Sprite\nFilename textures\\glow.tga\nAdditive true\n");
    Effect("b_puff", "Type Sprite\nFilename TEXTURES\\GLOW.TGA\n");
    Effect("c_mesh", "Type Mesh\nFilename textures\\glow.tga\n"); // not a sprite
    g_FxMgr.LoadAll();
    g_FxMgr.WriteTextureConflictReport();
    const std::vector<std::string> expected = {
        "*** tekstura textures\\glow.tga uzyta jako Additive i Normal!", "Jako additive w a_glow",
        "Jako normal w b_puff"};
    // The report holds one header line naming the texture as the first effect wrote it, then the
    // additive user, then the normal user.
    EXPECT_EQ(FileLines(dir_ / "!fx_bugs.txt"), expected);
}

// When every use of a texture agrees, no report is left, and an old report from before is removed.
TEST_F(FxMgrTest, NoConflictLeavesNoReport) {
    Write("!fx_bugs.txt", "old\n");
    Effect("a_glow", "Type Sprite\nFilename textures\\glow.tga\nAdditive true\n");
    Effect("b_glow", "Type Sprite\nFilename textures\\glow.tga\nAdditive true\n");
    g_FxMgr.LoadAll();
    g_FxMgr.WriteTextureConflictReport();
    EXPECT_FALSE(fs::exists(dir_ / "!fx_bugs.txt"));
}

// ---- Blood-drop lists --------------------------------------------------------------------

TEST_F(FxMgrTest, BloodListsSkipCommentsAndBlankLinesAndHoldThirtyTwoNames) {
    // The list opens with a comment line and a blank line, then 40 names each with trailing
    // spaces.
    std::string many = "// drops\n\n";
    for (int i = 0; i < 40; ++i)
        many += "drop" + std::to_string(i) + ".tga  \n";
    Write("scripts/BloodDrops.txt", many);
    Write("scripts/BloodDropsOF.txt", "// floor\n" + std::string(100, 'f') + "\n");
    g_FxMgr.LoadBloodDrops();
    // Only 32 names are kept, with the trailing spaces cut off.
    EXPECT_EQ(g_FxMgr.BloodDropCount(), 32u);
    EXPECT_STREQ(g_FxMgr.BloodDrop(0), "drop0.tga");
    EXPECT_STREQ(g_FxMgr.BloodDrop(31), "drop31.tga");
    EXPECT_EQ(g_FxMgr.BloodDropOFCount(), 1u);
    // The floor list's single 100-character name is held to 63 characters.
    EXPECT_EQ(std::string(g_FxMgr.BloodDropOF(0)), std::string(63, 'f'));
}

// The floor list exists on its own, but without the first list neither is read.
TEST_F(FxMgrTest, WithoutTheFirstListTheSecondIsNotRead) {
    Write("scripts/BloodDropsOF.txt", "floor.tga\n");
    g_FxMgr.LoadBloodDrops();
    EXPECT_EQ(g_FxMgr.BloodDropCount(), 0u);
    EXPECT_EQ(g_FxMgr.BloodDropOFCount(), 0u);
}

// ---- Spawning ----------------------------------------------------------------------------

TEST_F(FxMgrTest, SpawnCopiesTheDescriptionAndAddsThePosition) {
    // Init reads the description for puff here, with no LoadAll call in this test.
    Effect("puff", "Type Spark\nPos 1 2 3\nLife_Time 2\ndwColor 1\nColor 0 255 128 300\n");
    g_FxMgr.Init();
    const math::Vec3 at{10, 20, 30};
    FxInstance* fx = g_FxMgr.SpawnFxByName("PUFF", &at, nullptr);
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(fx, Dummy());
    // The description's Pos (1,2,3) is added to the spawn point (10,20,30); the drawn position and
    // the last history entry start at the same point.
    EXPECT_EQ(fx->vPosition, math::Vec3(11, 22, 33));
    EXPECT_EQ(fx->vRenderPosition, fx->vPosition);
    EXPECT_EQ(fx->vHistory[2], fx->vPosition);
    EXPECT_FLOAT_EQ(fx->fLifeTotal, 2.0f);
    // Colour 255, 128 and 300 held to 255 pack as FF, FF, 80, FF with the alpha byte first.
    EXPECT_EQ(fx->dwColor, 0xFFFF80FFu); // channels held to 255
    // The cached record keeps its own position.
    EXPECT_EQ(Find("puff")->vPos, math::Vec3(1, 2, 3));
    // An unknown or empty name, a null description and an unknown socket effect all give null, not
    // the dummy.
    EXPECT_EQ(g_FxMgr.SpawnFxByName("nothing", &at, nullptr), nullptr);
    EXPECT_EQ(g_FxMgr.SpawnFxByName("", &at, nullptr), nullptr);
    EXPECT_EQ(g_FxMgr.SpawnFx(nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(g_FxMgr.SpawnFxOnSocket("nothing", nullptr, nullptr, 0), nullptr);
}

// Each of the 200 spawns is killed at once so slots are reused, and each must lie within ±50 of
// the origin on every axis for a spread of 100.
TEST_F(FxMgrTest, SpreadStaysWithinHalfOfIt) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.vPosRand = {100, 100, 100};
    d.vVelRand = {10, 0, 10};
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
        for (float v : {fx->vPosition.x, fx->vPosition.y, fx->vPosition.z}) {
            EXPECT_LE(std::abs(v), 50.0f);
            negative = negative || v < 0.0f;
            positive = positive || v > 0.0f;
        }
        // A zero velocity spread on y leaves that component exactly 0.
        EXPECT_EQ(fx->vVelocity.y, 0.0f);
        g_FxMgr.KillFx(fx->dwIndex);
    }
    // Across the spawns both signs must appear, so the spread is centred and not one-sided.
    EXPECT_TRUE(negative && positive);
}

struct RefusalCase {
    const char* name;
    std::function<void(FxDescription*)> prepare;
};
class FxRefusalTest : public FxMgrTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal returns the dummy without marking it in use and without taking a limited place;
// writes to the dummy and the next frame still leave it unused.
TEST_P(FxRefusalTest, GivesTheDummyAndGivesBackTheLimitedPlace) {
    FxDescription d;
    d.dwType = FX_SPRITE;
    std::strcpy(d.szFilenames[0], "textures\\none.tga");
    d.dwFilenameCount = 1;
    GetParam().prepare(&d);
    const uint32_t limited = g_FxMgr.LimitedCount();
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    EXPECT_EQ(fx, Dummy());
    EXPECT_FALSE(Dummy()->bInUse);
    EXPECT_EQ(g_FxMgr.LimitedCount(), limited);
    fx->vVelocity = {1, 2, 3}; // harmless
    Frames(1);
    EXPECT_FALSE(Dummy()->bInUse);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, FxRefusalTest,
    ::testing::Values(RefusalCase{"AddFxOff", [](FxDescription*) { AddFX = false; }},
                      RefusalCase{"DrawFxOff", [](FxDescription*) { DrawFX = false; }},
                      RefusalCase{"SpriteWithoutFile", [](FxDescription* d) { d->szFilenames[0][0] = 0; }},
                      RefusalCase{"MeshWithPhysics",
                                  [](FxDescription* d) {
                                      d->dwType = FX_MESH;
                                      d->bApplyPhysicsToMesh = 1;
                                  }},
                      RefusalCase{"FullTableNothingReplaceable",
                                  [](FxDescription* d) {
                                      // Fills slots 1 to 2047 with never-ending sparks, which are
                                      // never replaceable, so a limited sprite finds no slot to
                                      // take.
                                      FxDescription endless;
                                      endless.dwType = FX_SPARK;
                                      endless.fLifeTime = -1.0f;
                                      for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i)
                                          g_FxMgr.SpawnFx(&endless, nullptr, nullptr, 0);
                                      g_FxMgr.Update();
                                      d->bLimited = 1;
                                  }}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// A streak is still spawned with AddFX off, unlike the sprite in the refusal cases.
TEST_F(FxMgrTest, AStreakPassesWithAddFxOff) {
    FxDescription d;
    d.dwType = FX_STREAK;
    AddFX = false;
    EXPECT_NE(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0), Dummy());
}

// Forty limited instances fill the limit and the forty-first is refused; killing one gives its
// place back at once and the next spawn succeeds.
TEST_F(FxMgrTest, TheFortyFirstLimitedInstanceWaitsForOneToEnd) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.bLimited = 1;
    std::vector<FxInstance*> live;
    for (int i = 0; i < 40; ++i)
        live.push_back(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0));
    EXPECT_NE(live.back(), Dummy());
    EXPECT_EQ(g_FxMgr.LimitedCount(), 40u);
    EXPECT_EQ(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0), Dummy());
    g_FxMgr.KillFx(live[5]->dwIndex);
    EXPECT_EQ(g_FxMgr.LimitedCount(), 39u);
    EXPECT_NE(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0), Dummy());
}

// Marking slot 1 in use without the manager knowing makes the spawn skip that free-list entry, so
// the first instance lands in slot 2.
TEST_F(FxMgrTest, SlotsComeFromTheFreeListThenAScan) {
    g_FxMgr.Init(); // free list 1..32
    FxDescription d;
    d.dwType = FX_SPARK;
    g_FxMgr.Instance(1)->bInUse = 1; // taken behind the list's back
    EXPECT_EQ(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0)->dwIndex, 2u);
    EXPECT_EQ(g_FxMgr.m_dwStatFromFreeList, 1u);
    for (int i = 0; i < 30; ++i)
        g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    // Slots 2 to 32 came from the list: 1 plus 30 more makes 31.
    EXPECT_EQ(g_FxMgr.m_dwStatFromFreeList, 31u);
    g_FxMgr.KillFx(7);
    // The list is empty: the scan finds the first free slot.
    EXPECT_EQ(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0)->dwIndex, 7u);
    // The free list is empty, so each spawn scans from the bottom: slot 7, killed just before,
    // then the next unused slot, 33.
    EXPECT_EQ(g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0)->dwIndex, 33u);
    g_FxMgr.Instance(1)->bInUse = 0;
    // The update refills the list with the first 32 free slots.
    g_FxMgr.KillFx(20);
    g_FxMgr.Update();
    // The refill takes the first 32 free slots in order: 1, 20, then 34 to 63, 30 slots, which
    // makes 32.
    EXPECT_EQ(g_FxMgr.FreeListEntry(0), 1u);
    EXPECT_EQ(g_FxMgr.FreeListEntry(1), 20u);
    EXPECT_EQ(g_FxMgr.FreeListEntry(2), 34u);
    EXPECT_EQ(g_FxMgr.FreeListEntry(31), 63u);
    // The counter of spawns reads 0 after the update, though 32 spawns happened since the last
    // one.
    EXPECT_EQ(g_FxMgr.m_dwStatSpawned, 0u);
}

// Fills slots 1 to 2047: slot 100 lives 10 s, slot 200 keeps an After entry pending, and every
// other slot never ends.
TEST_F(FxMgrTest, AFullTableRecyclesTheReplaceableInstanceWithTheLeastLifeLeft) {
    FxDescription endless;
    endless.dwType = FX_SPARK;
    endless.fLifeTime = -1.0f;
    FxDescription pending = endless; // an After sub-effect pending keeps it
    pending.fLifeTime = 0.5f;
    std::strcpy(pending.szAfterNames[0], "later");
    pending.fAfterTimes[0] = 100.0f;
    FxDescription shortLived = endless;
    shortLived.fLifeTime = 10.0f;
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
        FxDescription* d = i == 100 ? &shortLived : i == 200 ? &pending : &endless;
        g_FxMgr.SpawnFx(d, nullptr, nullptr, 0);
    }
    // The After entry is linked after the fill and slot 200 is spawned again so that its pending
    // entry has a target to fire.
    pending.pAfterDescriptions[0] = &endless;
    g_FxMgr.KillFx(200);
    g_FxMgr.SpawnFx(&pending, nullptr, nullptr, 0);
    g_FxMgr.Instance(300)->fLifeTotal = g_FxMgr.Instance(300)->fLifeLeft = 20.0f;
    Frames(1); // fractions: slot 100 0.99, slot 300 0.995
    // The recycler picks the replaceable slot with the smallest fraction of life left: slot 100 at
    // 0.99 before slot 300 at 0.995, then none, as the never-ending slots and slot 200 with its
    // After still pending cannot be taken.
    EXPECT_EQ(g_FxMgr.SpawnFx(&endless, nullptr, nullptr, 0)->dwIndex, 100u);
    EXPECT_EQ(g_FxMgr.m_dwStatRecycled, 1u);
    EXPECT_EQ(g_FxMgr.SpawnFx(&endless, nullptr, nullptr, 0)->dwIndex, 300u);
    EXPECT_EQ(g_FxMgr.SpawnFx(&endless, nullptr, nullptr, 0), Dummy());
    EXPECT_TRUE(g_FxMgr.Instance(200)->bInUse);
}

// ---- The frame ---------------------------------------------------------------------------

TEST_F(FxMgrTest, LifeTimeZeroShowsForThreeSteps) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.fLifeTime = 0.0f;
    // A life of 0 is kept for three steps and ends on the fourth, with the life fraction held at 0
    // so no 0/0 is formed.
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(3);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_EQ(fx->dwStepCount, 3u);
    EXPECT_EQ(fx->fLifeFraction, 0.0f); // not 0 / 0
    Frames(1);
    EXPECT_FALSE(fx->bInUse);
}

// The frame walks the table only up to its last instance: one killed at
// the top or below takes none of the others out of the step, and the slots
// taken again are stepped as well.
TEST_F(FxMgrTest, EveryLiveInstanceStepsWhicheverOthersWereKilled) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.fLifeTime = -1.0f;
    FxInstance* fx[4];
    for (FxInstance*& f : fx)
        f = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    const uint32_t top = fx[3]->dwIndex;
    g_FxMgr.KillFx(top);
    g_FxMgr.KillFx(fx[0]->dwIndex);
    Frames(2);
    EXPECT_EQ(fx[1]->dwStepCount, 2u);
    EXPECT_EQ(fx[2]->dwStepCount, 2u);
    FxInstance* again[3];
    for (FxInstance*& f : again)
        f = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(1);
    for (FxInstance* f : again) {
        ASSERT_NE(f, Dummy());
        EXPECT_EQ(f->dwStepCount, 1u) << f->dwIndex;
    }
    EXPECT_EQ(fx[2]->dwStepCount, 3u);
    // Two survivors plus three new spawns make five live instances.
    EXPECT_EQ(g_FxMgr.LiveCount(), 5u);
}

// A 0.45 s life at 0.1 s frames still has 0.05 left after four frames and ends on the fifth.
TEST_F(FxMgrTest, ALifeEndsWhenItsTimeIsUp) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.fLifeTime = 0.45f;
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(4);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_EQ(g_FxMgr.LiveCount(), 1u);
    Frames(1);
    EXPECT_FALSE(fx->bInUse);
    EXPECT_EQ(g_FxMgr.LiveCount(), 0u);
}

// At x = 5000 the instance is well past the far distance of 1600, yet a negative life keeps it
// alive, uncull ed and not replaceable; only KillFx ends it.
TEST_F(FxMgrTest, ANegativeLifeNeverEndsAndIsNeverCulled) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.fLifeTime = -1.0f;
    d.vPos = {5000, 0, 0}; // beyond the far distance
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(100);
    EXPECT_TRUE(fx->bInUse);
    EXPECT_FALSE(fx->bReplaceable);
    g_FxMgr.KillFx(fx->dwIndex);
    EXPECT_FALSE(fx->bInUse);
}

struct CullCase {
    const char* name;
    float x;
    float disappear;
    bool culled;
};
class FxCullTest : public FxMgrTest, public ::testing::WithParamInterface<CullCase> {};

// Spawns one 10 s spark at the given x and checks after one frame whether it was culled.
TEST_P(FxCullTest, CullsByFarAndDisappearDistance) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.fLifeTime = 10.0f;
    d.vPos = {GetParam().x, 0, 0};
    d.fDisappearDistance = GetParam().disappear;
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(1);
    EXPECT_EQ(!fx->bInUse, GetParam().culled);
}

INSTANTIATE_TEST_SUITE_P(Distances, FxCullTest,
                         ::testing::Values(CullCase{"Near", 100, 0, false},
                                           CullCase{"BeyondFar", 2000, 0, true},
                                           CullCase{"BeyondDisappear", 150, 100, true},
                                           CullCase{"WithinDisappear", 50, 100, false},
                                           CullCase{"DisappearOfOneIsNone", 150, 1, false},
                                           CullCase{"DisappearBeyondFarKeepsFar", 2000, 5000, true}),
                         [](const ::testing::TestParamInfo<CullCase>& i) {
                             return std::string(i.param.name);
                         });

// Gravity 100 over 0.1 s frames takes 10 off velocity.y each frame before it moves the instance: y
// is -1 after one frame and -3 after two, x moves by 1 each frame to 2.
TEST_F(FxMgrTest, MovesWithGravityAndGrows) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.bMove = 1;
    d.vVel = {10, 0, 0};
    d.fGravity = 100.0f;
    d.fGrow = 1.0f;
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(2);
    // velocity.y -10 then -20; position moves by each frame's velocity.
    EXPECT_NEAR(fx->vPosition.x, 2.0f, 1e-5f);
    EXPECT_NEAR(fx->vPosition.y, -3.0f, 1e-5f);
    EXPECT_EQ(fx->vRenderPosition, fx->vPosition);
    // Grow 1 scales the size by 1 + 1.0 × 0.1 each frame, so 1.1 × 1.1 = 1.21 after two.
    EXPECT_NEAR(fx->vSize.x, 1.21f, 1e-5f);
    // The first history entry holds the position after the first frame, (1, -1, 0).
    EXPECT_EQ(fx->vHistory[0], math::Vec3(1, -1, 0));
}

TEST_F(FxMgrTest, AccelerationSlowsForItsTimeThenStops) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.bMove = 1;
    d.vVel = {100, 0, 0};
    d.fAccelerateAfter = 0.15f;
    d.fAccelerateCoef = 200.0f;
    d.fAccelerateFor = 0.25f;
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(1); // waits
    EXPECT_NEAR(fx->vVelocity.x, 100.0f, 1e-4f);
    Frames(2); // 20 less each frame
    EXPECT_NEAR(fx->vVelocity.x, 60.0f, 1e-3f);
    Frames(3);
    EXPECT_NEAR(fx->vVelocity.x, 60.0f, 1e-3f);
    EXPECT_EQ(fx->fAccelerateCoef, 0.0f);
}

// With UpdateModels off the manager's frame time is 0, so ten frames move nothing, take nothing
// off the 1.0 s life and end nothing.
TEST_F(FxMgrTest, FxTimeIsZeroWhileModelsDoNotUpdate) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.bMove = 1;
    d.vVel = {100, 0, 0};
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    UpdateModels = false;
    Frames(10);
    EXPECT_EQ(g_FxMgr.FrameTime(), 0.0f);
    EXPECT_EQ(fx->vPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(fx->fLifeLeft, 1.0f);
    EXPECT_TRUE(fx->bInUse);
}

// 1080 degrees a second is 6π radians; four 0.1 s frames give 2.4π, which wraps by 2π to 0.4π.
TEST_F(FxMgrTest, SpinTurnsAboutTheViewAxis) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.bSpinning = 1;
    d.fSpinSpeed = 1080.0f; // 6 pi per second
    d.vPos = {0, 0, 100};
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    Frames(4); // 2.4 pi, one turn back
    EXPECT_NEAR(fx->fSpinAngle, 0.4f * math::kPi, 1e-4f);
    // The effect sits straight ahead of the camera at the origin, so its view direction is +z and
    // the turn keeps the quad's up in the x–y plane.
    EXPECT_NEAR(fx->vDirection.z, 1.0f, 1e-5f);
    EXPECT_NEAR(std::abs(fx->vQuadUp.y), std::cos(0.4f * math::kPi), 1e-4f);
    EXPECT_NEAR(fx->vQuadUp.z, 0.0f, 1e-5f);
}

// The spinning instance's orientation against the two steps (the look at
// it, then the turn about the view axis): every form of it, the quaternion
// up to its sign and length (at the eye the look has no axis and the two
// steps' quaternion is not a unit one), and the drawing's axes.
void ExpectTheLookTurnedByTheAngle(FxInstance& fx) {
    orientation want;
    want.InitDirection(math::Vec3Normalize(fx.vPosition - g_Camera.GetPosition()));
    want.Rotate(want.forward, fx.fSpinAngle);
    // The axes the drawing reads, before anything asks for the rest.
    const math::Vec3 direction = fx.vDirection, quadUp = fx.vQuadUp, quadRight = fx.vQuadRight;
    const orientation& got = g_FxMgr.CurrentOrientation(&fx);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.matrix.m[r][c], want.matrix.m[r][c], 1e-5f)
                << fx.dwIndex << ": " << r << "," << c;
    const std::pair<math::Vec3, math::Vec3> axes[] = {
        {got.forward, want.forward}, {got.right, want.right}, {got.up, want.up}};
    for (const auto& [g, w] : axes)
        EXPECT_LT(math::Vec3Length(g - w), 1e-5f) << fx.dwIndex << ": " << g.x << " " << g.y << " " << g.z;
    const math::Quat &q = got.quaternion, &p = want.quaternion;
    // Two quaternions for the same turn are parallel, so |q·p| equals |q||p| whatever their sign
    // and length; this holds at the eye, where the reference is not a unit quaternion.
    const float lengths = std::sqrt(math::QuatDot(q, q) * math::QuatDot(p, p));
    EXPECT_NEAR(std::fabs(math::QuatDot(q, p)), lengths, 1e-5f) << fx.dwIndex;
    // These must match exactly, not within a tolerance: the drawing axes are the very values the
    // orientation holds.
    EXPECT_EQ(direction, got.forward);
    EXPECT_EQ(quadUp, got.up);
    EXPECT_EQ(quadRight, got.right);
    EXPECT_EQ(fx.vDirection, got.forward);
}

// The spin's orientation, built at once from the view direction and the
// angle, is the look at the effect turned about its view axis: every form
// of it (matrix, axes, quaternion up to its sign) as the two steps give it,
// on all sides of the camera, straight above and below (the look's vertical
// fallback) and for both senses of turning.
struct SpinCase {
    const char* name;
    math::Vec3 at;       // from the camera at the origin
    float speed;         // degrees a second
    math::Vec3 velocity; // moving when not zero
};
class FxSpinTest : public FxMgrTest, public ::testing::WithParamInterface<SpinCase> {};

// After three frames the spin angle must be non-zero, and a moving effect must have left its
// start, so the check sees a real turn and a changed view direction.
TEST_P(FxSpinTest, OrientationIsTheLookTurnedByTheAngle) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.bSpinning = 1;
    d.fSpinSpeed = GetParam().speed;
    d.vPos = GetParam().at;
    d.vVel = GetParam().velocity;
    // Movement is switched on only for the case that gives a velocity.
    d.bMove = GetParam().velocity != math::Vec3{};
    FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    ASSERT_NE(fx, nullptr);
    Frames(3);
    if (d.bMove) {
        ASSERT_NE(fx->vPosition, GetParam().at);
    }
    ASSERT_NE(fx->fSpinAngle, 0.0f);
    ExpectTheLookTurnedByTheAngle(*fx);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, FxSpinTest,
    ::testing::Values(SpinCase{"Ahead", {0, 0, 100}, 135.0f}, SpinCase{"Behind", {0, 0, -50}, -200.0f},
                      SpinCase{"Slanting", {70, -40, 20}, 45.0f}, SpinCase{"Above", {0, 300, 0}, 90.0f},
                      SpinCase{"Below", {0, -300, 0}, -700.0f},
                      SpinCase{"Moving", {40, 10, 200}, 60.0f, {-30, 50, 20}}),
    [](const ::testing::TestParamInfo<SpinCase>& i) { return std::string(i.param.name); });

// Many spinning effects in one frame, built four at a time: each as it
// would be alone (the two steps' orientation), whichever way the
// quaternion is read from the matrix, with the effects at the eye and
// straight above or below among the others.
TEST_F(FxMgrTest, ACrowdOfSpinningEffectsTurnsAsEachAlone) {
    std::vector<FxInstance*> crowd;
    // Places 38 effects at 150 units on a sphere around the camera, with slot 5 at the eye and
    // slots 17 and 30 straight above and below; e.g. i = 1 spins at 97 + 5 = 102 and i = 2 at -194
    // + 5 = -189 degrees a second.
    for (int i = 0; i < 38; ++i) {
        FxDescription d;
        d.dwType = FX_SPARK;
        d.bSpinning = 1;
        d.fSpinSpeed = float(i * 97 % 900) * (i % 2 ? 1.0f : -1.0f) + 5.0f;
        const float a = float(i) * 0.7f, b = float(i % 7) * 0.45f - 1.3f;
        d.vPos = math::Vec3{std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)} * 150.0f;
        if (i == 5) d.vPos = {0, 0, 0};   // at the eye
        if (i == 17) d.vPos = {0, 90, 0}; // straight above
        if (i == 30) d.vPos = {0, -90, 0};
        FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
        ASSERT_NE(fx, Dummy());
        crowd.push_back(fx);
    }
    Frames(2);
    // Counts which of four ways each matrix's quaternion would be read: trace above 0 first, else
    // the largest diagonal element, index 1 to 3.
    int branches[4] = {}; // by the trace, then by the largest diagonal element
    for (FxInstance* fx : crowd) {
        ExpectTheLookTurnedByTheAngle(*fx);
        const auto& m = g_FxMgr.Cold(*fx).Orientation.matrix.m;
        const int big = m[1][1] > m[0][0] ? (m[2][2] > m[1][1] ? 3 : 2) : (m[2][2] > m[0][0] ? 3 : 1);
        // The trace plus 1 above 1 is the same test as a trace above 0.
        ++branches[m[0][0] + m[1][1] + m[2][2] + 1.0f > 1.0f ? 0 : big];
    }
    // Each of the four ways must be taken by at least one effect, so every one is checked against
    // the reference.
    for (int b = 0; b < 4; ++b)
        EXPECT_GT(branches[b], 0) << "no effect's quaternion read by branch " << b;
}

// Over many frames, with the camera travelling among moving effects and
// the angles wrapping, each frame's drawing axes are the two steps' (the
// look at the effect, then the turn about its view axis), and so is the
// whole orientation whenever it is read, mid-run or not.
TEST_F(FxMgrTest, SpinningEffectsKeepTheTwoStepsLookOverManyFrames) {
    // 400 frames of 0.02 s is 8 s, during which every angle wraps and the camera moves each frame.
    g_Engine.m_fFrameTime = 0.02f;
    std::vector<FxInstance*> crowd;
    for (int i = 0; i < 24; ++i) {
        FxDescription d;
        d.dwType = FX_SPARK;
        d.bSpinning = 1;
        d.fSpinSpeed = float(i * 151 % 1400) * (i % 3 ? 1.0f : -1.0f) + 20.0f;
        const float a = float(i) * 1.1f;
        d.vPos = {std::cos(a) * 300.0f, float(i % 5) * 40.0f - 80.0f, std::sin(a) * 300.0f};
        // Odd-numbered effects move and even ones stay, so both cases meet a moving camera.
        d.bMove = i % 2;
        d.vVel = {std::sin(a) * 40.0f, 15.0f, -std::cos(a) * 40.0f};
        d.fLifeTime = -1.0f;
        FxInstance* fx = g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
        ASSERT_NE(fx, Dummy());
        crowd.push_back(fx);
    }
    // Each frame checks the three drawing axes of every effect, and every 37th frame the whole
    // orientation as well.
    for (int frame = 0; frame < 400; ++frame) {
        const float t = float(frame) * 0.02f;
        g_Camera.SetPosition({std::sin(t) * 120.0f, std::sin(t * 0.7f) * 60.0f, std::cos(t * 1.3f) * 90.0f});
        Frames(1);
        for (FxInstance* fx : crowd) {
            orientation want;
            want.InitDirection(math::Vec3Normalize(fx->vPosition - g_Camera.GetPosition()));
            want.Rotate(want.forward, fx->fSpinAngle);
            const std::pair<math::Vec3, math::Vec3> axes[] = {
                {fx->vDirection, want.forward}, {fx->vQuadRight, want.right}, {fx->vQuadUp, want.up}};
            for (const auto& [got, w] : axes)
                ASSERT_LT(math::Vec3Length(got - w), 1e-5f) << "frame " << frame << ", slot " << fx->dwIndex;
        }
        if (frame % 37 == 0) {
            for (FxInstance* fx : crowd)
                ExpectTheLookTurnedByTheAngle(*fx);
        }
    }
}

// A sub-effect fired by a spinning effect takes the effect's orientation of
// that very frame, not the one of the frame before.
TEST_F(FxMgrTest, ASubEffectOfASpinningEffectTakesItsTurnOfTheFrame) {
    // At 0.1 s frames the 0.05 s Every fires during each frame; the loop expects exactly one new
    // child a frame.
    Effect("spinner",
           "Type Spark\nLife_Time -1\nSpinning_Sprite true\nSpinning_Speed 70\nEvery 0.05 child 0\n");
    Effect("child", "Type Spark\nLife_Time 100\n");
    g_FxMgr.LoadAll();
    g_Engine.m_fFrameTime = 0.1f;
    const math::Vec3 at{30, 20, 200};
    FxInstance* spinner = g_FxMgr.SpawnFxByName("spinner", &at, nullptr);
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(spinner, Dummy());
    // Marks slots already counted, so each frame finds only the child made during that frame.
    std::vector<bool> seen(FxMgr::MAX_INSTANCES);
    for (int frame = 0; frame < 4; ++frame) {
        Frames(1);
        const FxInstance* child = nullptr;
        int fresh = 0;
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
            const FxInstance* fx = g_FxMgr.Instance(i);
            if (!fx->bInUse || std::strcmp(g_FxMgr.Cold(*fx).szName, "child") != 0 || seen[i]) continue;
            seen[i] = true;
            child = fx;
            ++fresh;
        }
        ASSERT_EQ(fresh, 1) << frame;
        const orientation& turn = g_FxMgr.CurrentOrientation(spinner);
        // The child's orientation must equal the spinner's after this frame's turn, exactly, not
        // the turn of the frame before.
        EXPECT_EQ(g_FxMgr.Cold(*child).Orientation.quaternion, turn.quaternion) << frame;
        EXPECT_EQ(g_FxMgr.Cold(*child).Orientation.forward, turn.forward) << frame;
        EXPECT_EQ(g_FxMgr.Cold(*child).Orientation.right, turn.right) << frame;
    }
}

struct HurtCase {
    const char* name;
    float distance;
    bool crouched;
    bool hurt;
};
class FxHurtTest : public FxMgrTest, public ::testing::WithParamInterface<HurtCase> {};

// The spark sits at the origin and the player on the x axis; one 0.1 s frame of Hurt_Player 20
// takes 2 health when in reach.
TEST_P(FxHurtTest, HurtsThePlayerNearby) {
    FxDescription d;
    d.dwType = FX_SPARK;
    d.fHurtPlayer = 20.0f;
    g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
    g_Game.player = {GetParam().distance, 0.0f, 0.0f};
    g_Game.crouched = GetParam().crouched;
    Frames(1);
    EXPECT_FLOAT_EQ(g_Game.healthChange, GetParam().hurt ? -2.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Reach, FxHurtTest,
    ::testing::Values(HurtCase{"Standing70", 70, false, true}, HurtCase{"Standing73", 73, false, false},
                      HurtCase{"Crouched47", 47, true, true}, HurtCase{"Crouched60", 60, true, false}),
    [](const ::testing::TestParamInfo<HurtCase>& i) { return std::string(i.param.name); });

// ---- Sub-effects -------------------------------------------------------------------------

TEST_F(FxMgrTest, EveryFiresAtMostEveryFiftiethOfASecond) {
    // An Every interval of 0.001 is read as 0.02, so ten 0.01 s frames, 0.1 s, make five puffs.
    Effect("emitter", "Type Spark\nLife_Time -1\nEvery 0.001 puff 0\n");
    Effect("puff", "Type Spark\nLife_Time 100\nPos 1 0 0\n");
    g_FxMgr.LoadAll();
    const math::Vec3 at{0, 0, 50};
    FxInstance* e = g_FxMgr.SpawnFxByName("emitter", &at, nullptr);
    EXPECT_FLOAT_EQ(g_FxMgr.Cold(*e).fEveryInterval[0], 0.02f);
    g_Engine.m_fFrameTime = 0.01f;
    Frames(10);
    EXPECT_EQ(Live("puff"), 5);
    // Without a parent the sub-effect's offset is added to the position.
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i)
        if (std::strcmp(g_FxMgr.Cold(*g_FxMgr.Instance(i)).szName, "puff") == 0) {
            // The emitter was spawned at (0,0,50), and each puff's Pos (1,0,0) is added to that.
            EXPECT_EQ(g_FxMgr.Instance(i)->vPosition, math::Vec3(1, 0, 50));
        }
}

// Every 0.1 with a spread of 0.05 must fire its first child within 10 to 16 frames of 0.01 s.
TEST_F(FxMgrTest, EveryFirstFiresARandomPartOfItsSpreadLater) {
    Effect("emitter", "Type Spark\nLife_Time -1\nEvery 0.1 puff 0.05\n");
    Effect("puff", "Type Spark\nLife_Time 100\n");
    g_FxMgr.LoadAll();
    g_Engine.m_fFrameTime = 0.01f;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        // Seeding before each run makes each seed's delay repeatable, and four seeds try more than
        // one delay.
        os::Srand(seed);
        g_FxMgr.KillAll();
        g_FxMgr.SpawnFxByName("emitter", nullptr, nullptr);
        int frames = 0;
        while (Live("puff") == 0 && frames < 100) {
            Frames(1);
            ++frames;
        }
        EXPECT_GE(frames, 10) << seed;
        EXPECT_LE(frames, 16) << seed;
    }
}

// After 0.25 has not fired by 0.2 s and fires on the third frame, at 0.3 s; it never fires again,
// and the parent turns replaceable only once nothing is pending.
TEST_F(FxMgrTest, AfterFiresOnce) {
    Effect("parent", "Type Spark\nLife_Time 5\nAfter 0.25 child 0\n");
    Effect("child", "Type Spark\nLife_Time 100\n");
    g_FxMgr.LoadAll();
    FxInstance* p = g_FxMgr.SpawnFxByName("parent", nullptr, nullptr);
    Frames(2);
    EXPECT_EQ(Live("child"), 0);
    EXPECT_FALSE(p->bReplaceable);
    Frames(1);
    EXPECT_EQ(Live("child"), 1);
    Frames(10);
    EXPECT_EQ(Live("child"), 1);
    EXPECT_TRUE(p->bReplaceable);
}

// A never-ending parent 150 units away is past its disappear distance of 100 and is kept, but its
// After waits; moving its drawn position to 50 lets it fire on the next frame.
TEST_F(FxMgrTest, SubEffectsWaitWhileTheInstanceIsBeyondItsDistance) {
    Effect("parent", "Type Spark\nLife_Time -1\nDisappear_Distance 100\nAfter 0 child 0\n");
    Effect("child", "Type Spark\nLife_Time 100\n");
    g_FxMgr.LoadAll();
    const math::Vec3 far{150, 0, 0};
    FxInstance* p = g_FxMgr.SpawnFxByName("parent", &far, nullptr);
    Frames(3);
    EXPECT_EQ(Live("child"), 0);
    p->vRenderPosition = {50, 0, 0};
    Frames(1);
    EXPECT_EQ(Live("child"), 1);
}

// ---- On an object's socket ---------------------------------------------------------------

TEST_F(FxMgrTest, FollowsTheSocketAfterTheCallersTextChanged) {
    // The socket file names the model in upper case and puts socket top 64 units above it.
    fs::create_directories(dir_ / "models");
    fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "models" / "box.x", dir_ / "models" / "box.x");
    Write("scripts/mesh_sockets/box.txt", "mesh_filename MODELS\\BOX.X\nsocket top 0 0 64\n");
    ASSERT_EQ(g_MeshSocketsMgr.LoadAll(), 1u);
    Effect("glow", "Type Spark\nLife_Time -1\n");
    g_FxMgr.LoadAll();
    const float at[3] = {100, 0, 0};
    ObjectRecord* box = g_Engine.CreateObject(OT_MESH, "models\\box.x", 1, 0, at);
    ASSERT_NE(box, nullptr);
    char socket[16] = "top";
    FxInstance* fx = g_FxMgr.SpawnFxOnSocket("glow", box, socket, 1);
    ASSERT_NE(fx, Dummy());
    EXPECT_NEAR(fx->vPosition.y, 64.0f, 1e-3f);
    // Overwriting the caller's buffer checks that the instance still follows top without printing
    // the socket-read line.
    std::strcpy(socket, "gone");
    SetObjectPosition(box, {300, 0, 0});
    MarkConsole();
    Frames(1);
    EXPECT_NEAR(fx->vRenderPosition.x, 300.0f, 1e-3f);
    EXPECT_NEAR(fx->vRenderPosition.y, 64.0f, 1e-3f);
    // The drawn position follows the object to x = 300 while vPosition keeps the spawn point.
    EXPECT_EQ(fx->vPosition.x, 100.0f); // the spawn position stays
    EXPECT_FALSE(PrintedSinceMark("FX nie czyta socketa"));
    g_Engine.DeleteObject(box);
    Frames(1);
    // After the object is deleted, the next frame drops the instance's parent handle.
    EXPECT_EQ(fx->hParent, nullptr);
    // Releases the meshes and reloads the sockets from an emptied folder so later tests start
    // without them.
    g_MeshMgr.ReleaseAll();
    fs::remove_all(dir_ / "scripts" / "mesh_sockets");
    g_MeshSocketsMgr.LoadAll();
}

TEST_F(FxMgrTest, AWorldStartLoadsTheModelsOfMeshEffectsSoSpawnsReadNoFile) {
    fs::create_directories(dir_ / "models");
    fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "models" / "box.x", dir_ / "models" / "fx_box.x");
    Effect("chunk", "Type Mesh\nFilename models\\fx_box.x\nLife_Time 1\n");
    // Init reads the mesh effect's description and, as this test checks, its model too, so the
    // spawn that follows reads no file on this thread.
    g_FxMgr.Init();
    const uint64_t reads = os::FileReadsOnThisThread();
    const math::Vec3 at = {0, 0, 50};
    FxInstance* fx = g_FxMgr.SpawnFxByName("chunk", &at, nullptr);
    ASSERT_NE(fx, nullptr);
    EXPECT_NE(fx->hObject, nullptr);
    EXPECT_EQ(os::FileReadsOnThisThread(), reads) << os::LastFileReadOnThisThread();
    g_FxMgr.KillAll();
    g_Engine.DeleteWorldObjects(true);
    g_MeshMgr.ReleaseAll();
}

// ---- The explosion at spawn --------------------------------------------------------------

class FxExplosionTest : public FxMgrTest {
  protected:
    void SetUp() override {
        FxMgrTest::SetUp();
        fs::create_directories(dir_ / "sounds");
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data" / "sounds" / "weapons", dir_ / "sounds" / "weapons");
        g_SoundMgr.SetBackend(audio::Backend::Silent);
        ASSERT_TRUE(g_SoundMgr.Init());
        Effect("boom", "Type Spark\nExplosion_Power 1.5\nLife_Time 1\n");
        g_FxMgr.LoadAll();
        for (ERenderer::Flash& f : g_Renderer.m_Flashes)
            f.fTime = 0.0f;
    }
    void TearDown() override {
        // Sound is made inactive and released before the backend returns to Auto, and the base
        // TearDown runs last.
        g_SoundMgr.Lock().SetActive(false);
        g_SoundMgr.Release();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
        FxMgrTest::TearDown();
    }
    static int ExplosionSounds() {
        // Counts sounds whose name contains "weapons", the only ones the explosion can add here.
        int n = 0;
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::strstr(s->szName, "weapons")) ++n;
        return n;
    }
    static int Flashes() {
        // A flash counts as lit while its time is above 0.
        int n = 0;
        for (const ERenderer::Flash& f : g_Renderer.m_Flashes)
            if (f.fTime > 0.0f) ++n;
        return n;
    }
};

// At level frame 200 a spawn of boom gives no force, no sound and no flash.
TEST_F(FxExplosionTest, NoneUpToLevelFrame200) {
    g_Game.levelFrame = 200;
    const math::Vec3 at{1, 2, 3};
    g_FxMgr.SpawnFxByName("boom", &at, nullptr);
    EXPECT_EQ(g_Game.explosionPower, 0.0f);
    EXPECT_EQ(ExplosionSounds(), 0);
    EXPECT_EQ(Flashes(), 0);
}

// From level frame 201 the spawn passes its power and point to OnExplosion, plays one weapons
// sound and lights one flash.
TEST_F(FxExplosionTest, ForceSoundAndFlashFromLevelFrame201) {
    g_Game.levelFrame = 201;
    const math::Vec3 at{1, 2, 3};
    g_FxMgr.SpawnFxByName("boom", &at, nullptr);
    EXPECT_FLOAT_EQ(g_Game.explosionPower, 1.5f);
    EXPECT_EQ(g_Game.explosionAt, at);
    EXPECT_EQ(ExplosionSounds(), 1);
    EXPECT_EQ(Flashes(), 1);
}

// With the quiet variable set the force and the flash still happen, but no sound is played.
TEST_F(FxExplosionTest, AQuietExplosionHasNoSound) {
    g_Game.levelFrame = 201;
    g_Game.quiet = true;
    g_FxMgr.SpawnFxByName("boom", nullptr, nullptr);
    EXPECT_FLOAT_EQ(g_Game.explosionPower, 1.5f);
    EXPECT_EQ(ExplosionSounds(), 0);
    EXPECT_EQ(Flashes(), 1);
}

} // namespace
