// The harbour's submarine on a small world of its own: the hull and the
// cannon (boxes with the harbour's sockets), marker pairs placed per case,
// the player put by hand and fixed frame times. The random draws are seeded,
// so each case knows its shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/scripts/GameAI.h"
#include "game/story/SubmarineLevel.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/MeshSocketsMgr.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace submarine_test {

namespace fs = std::filesystem;

constexpr const char* kHullMesh = "models\\sub_test_hull.x";
constexpr const char* kCannonMesh = "models\\sub_test_cannon.x";
// Socket files give z up; the hull's wave sockets run along its length.
constexpr const char* kHullSockets = "mesh_filename models\\sub_test_hull.x\n"
                                     "socket fala_lp -20 -100 10\nsocket fala_lt -20 140 10\n"
                                     "socket deck 0 0 40\n";
constexpr const char* kCannonSockets = "mesh_filename models\\sub_test_cannon.x\nsocket blik 0 30 12\n";
constexpr const char* kSprite = "Type Sprite\nFilename textures\\fx\\smoke.tga\nLife_Time 5\n";
constexpr const char* kRocket =
    "Type Mesh\nFilename models\\rakieta.x\nMove true\nUse_Rotation true\nLife_Time 10\n";

struct Markers {
    std::vector<math::Vec3> player;    // l8_MarkerGracza0..
    std::vector<math::Vec3> submarine; // l8_MarkerSubmarine0..; x = 1e9 leaves one out
};

class SubmarineLevelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path dir = data_.Dir();
        fs::copy_file(dir / "models" / "box.x", dir / "models" / "sub_test_hull.x");
        fs::copy_file(dir / "models" / "box.x", dir / "models" / "sub_test_cannon.x");
        std::ofstream(dir / "scripts" / "mesh_sockets" / "sub_test_hull.txt") << kHullSockets;
        std::ofstream(dir / "scripts" / "mesh_sockets" / "sub_test_cannon.txt") << kCannonSockets;
        g_MeshSocketsMgr.LoadAll();
        WriteFx("e_wystrzal_dzialo", kSprite);
        WriteFx("fala_02", kSprite);
        WriteFx("rakieta_pocisk", kRocket);
        g_FxMgr.LoadAll();
        g_ItemMgr.NewDescription("glauncher");
        g_Engine.m_bWorldLoaded = 1;
        g_Engine.m_fFrameTime = 0.05f;
        WideScreen = false;
        g_Panel.m_bSoftLetterbox = false;
        g_GameAI.ResetVariables();
        g_SubmarineLevel = SubmarineLevel{};
        g_Player.m_vPosition = {0, 50, -500};
        mark_ = "-- submarine " + std::to_string(++marks_) + " --";
        g_Console.Print(mark_.c_str());
    }
    void TearDown() override {
        g_SubmarineLevel.Destroy();
        g_SubmarineLevel = SubmarineLevel{};
        g_FxMgr.KillAll();
        g_FxMgr.ClearDescriptions();
        RemoveDescriptions("glauncher");
        g_Engine.DeleteWorldObjects(true);
        g_Engine.m_bWorldLoaded = 0;
        g_GameAI.ResetVariables();
    }
    // Every description of that key goes; the others are held elsewhere.
    static void RemoveDescriptions(const char* key) {
        for (ItemDescription* d = g_ItemMgr.m_pDescriptions; d;) {
            ItemDescription* next = d->pNext;
            if (StrCmpNoCase(d->szKeyName, key) == 0) {
                if (d->pPrev) d->pPrev->pNext = next;
                if (next) next->pPrev = d->pPrev;
                if (g_ItemMgr.m_pDescriptions == d) g_ItemMgr.m_pDescriptions = next;
                delete d;
            }
            d = next;
        }
    }
    void WriteFx(const char* name, const char* text) const {
        std::ofstream(data_.Dir() / "afx" / (std::string(name) + ".afx"), std::ios::binary) << text;
    }
    static ObjectRecord* Make(const char* name, const char* mesh, const math::Vec3& at) {
        AddObjectParams p;
        p.dwType = mesh ? OT_MESH : OT_LIGHT;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", mesh ? mesh : "");
        p.vPosition = at;
        p.dwFlags = 1;
        ObjectRecord* h = g_Engine.AddObject(p);
        if (h) SetObjectName(h, name);
        return h;
    }
    // The hull at `at` and the cannon on its deck, then the markers; opened
    // as a world open opens it.
    void World(const Markers& m = {}, math::Vec3 at = {-400, 0, 0}, bool hull = true, bool cannon = true) {
        if (hull) hull_ = Make("l8_Submarine", kHullMesh, at);
        if (cannon) cannon_ = Make("l8_dzialko", kCannonMesh, at + math::Vec3{0, 40, 0});
        char name[48];
        for (size_t i = 0; i < m.player.size(); ++i) {
            std::snprintf(name, sizeof name, "l8_MarkerGracza%d", int(i));
            Make(name, nullptr, m.player[i]);
        }
        for (size_t i = 0; i < m.submarine.size(); ++i) {
            if (m.submarine[i].x > 1e8f) continue;
            std::snprintf(name, sizeof name, "l8_MarkerSubmarine%d", int(i));
            Make(name, nullptr, m.submarine[i]);
        }
        g_SubmarineLevel.Init();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            g_SubmarineLevel.Update();
    }
    int Count(const std::string& line) const {
        const auto lines = support::LinesSince(mark_.c_str());
        return int(std::count(lines.begin(), lines.end(), line));
    }
    static math::Vec3 Socket(ObjectRecord* h, const char* name) {
        math::Vec3 at;
        orientation unused;
        EXPECT_TRUE(ReadObjectSocket(h, name, &at, &unused)) << name;
        return at;
    }

    support::DataCopy data_{"submarine"};
    support::EngineWithoutDevice engine_{audio::Backend::None};
    support::Restore<bool, bool, float, math::Vec3> kept_{WideScreen, g_Panel.m_bSoftLetterbox,
                                                          g_Engine.m_fFrameTime, g_Player.m_vPosition};
    ObjectRecord* hull_ = nullptr;
    ObjectRecord* cannon_ = nullptr;
    std::string mark_;
    static inline int marks_ = 0;
};

// ---- Activation -------------------------------------------------------------------------------------

struct ActivationCase {
    const char* name;
    bool hull, cannon;
};

class SubmarineActivation : public SubmarineLevelTest,
                            public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(SubmarineActivation, OnlyAWorldWithBothObjectsRunsTheSequence) {
    const ActivationCase& c = GetParam();
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    World({{{-400, 0, 300}}, {{-600, 0, 300}}}, {-400, 0, 0}, c.hull, c.cannon);
    const bool active = c.hull && c.cannon;
    EXPECT_EQ(g_SubmarineLevel.m_bActive, active);
    // Every world's open unsets the variable, whether the sequence runs or not.
    EXPECT_FALSE(g_GameAI.IsSet(SubmarineLevel::VARIABLE));
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    Frames(40);
    if (hull_) {
        math::Vec3 at;
        GetObjectPosition(hull_, &at);
        EXPECT_EQ(at == math::Vec3(-400, 0, 0), !active) << at.x << " " << at.y << " " << at.z;
    }
    EXPECT_EQ(support::LiveFx("fala_02") > 0, active);
    EXPECT_EQ(support::LiveFx("rakieta_pocisk"), active ? 1 : 0);
    EXPECT_EQ(Count("SubmarineLevel: no sockets fala_lp and fala_lt on l8_Submarine"), 0);
    // The world close clears the handles and unsets the variable again.
    g_SubmarineLevel.Destroy();
    EXPECT_FALSE(g_SubmarineLevel.m_bActive);
    EXPECT_EQ(g_SubmarineLevel.m_hSubmarine, nullptr);
    EXPECT_EQ(g_SubmarineLevel.m_hDzialko, nullptr);
    EXPECT_EQ(g_SubmarineLevel.m_hMarkerGracza[0], nullptr);
    EXPECT_EQ(g_SubmarineLevel.m_hMarkerSubmarine[0], nullptr);
    EXPECT_FALSE(g_GameAI.IsSet(SubmarineLevel::VARIABLE));
}

INSTANTIATE_TEST_SUITE_P(Worlds, SubmarineActivation,
                         ::testing::Values(ActivationCase{"Both", true, true},
                                           ActivationCase{"NoSubmarine", false, true},
                                           ActivationCase{"NoCannon", true, false},
                                           ActivationCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Following the player -----------------------------------------------------------------------------

struct FollowCase {
    const char* name;
    Markers markers;
    math::Vec3 player;
    float dt;
    int frames;
    uint32_t marker;   // m_iMarker afterwards
    math::Vec3 expect; // the base position afterwards
};

class SubmarineFollow : public SubmarineLevelTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(SubmarineFollow, TheHullMovesToThePartnerOfTheNearestPlayerMarker) {
    const FollowCase& c = GetParam();
    World(c.markers, {-400, 10, 0});
    g_Player.m_vPosition = c.player;
    g_Engine.m_fFrameTime = c.dt;
    Frames(c.frames);
    EXPECT_EQ(g_SubmarineLevel.m_iMarker, c.marker);
    const math::Vec3& at = g_SubmarineLevel.m_vPos;
    EXPECT_NEAR(at.x, c.expect.x, 1e-3f);
    EXPECT_FLOAT_EQ(at.y, 10.0f); // the submarine's own height, never the marker's
    EXPECT_NEAR(at.z, c.expect.z, 1e-3f);
}

constexpr float kGone = 2e9f;
const Markers kTwoPairs{{{0, 0, -200}, {0, 0, 200}}, {{-400, 90, -300}, {-400, 90, 300}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SubmarineFollow,
    ::testing::Values(
        // 60 per second: 0.1 s moves 6 units toward the goal 300 away.
        FollowCase{"MovesAtSixtyPerSecond", kTwoPairs, {0, 0, 150}, 0.1f, 1, 1, {-400, 10, 6}},
        FollowCase{"NearestMarkerPicksThePair", kTwoPairs, {0, 0, -150}, 0.5f, 2, 0, {-400, 10, -60}},
        // Equally far from both player markers: the lower index wins.
        FollowCase{"EqualDistancesTheLowerIndexWins", kTwoPairs, {50, 0, 0}, 0.1f, 1, 0, {-400, 10, -6}},
        FollowCase{"FullThreeDimensionalDistance",
                   {{{0, 0, -200}, {0, 400, 150}}, {{-400, 0, -300}, {-400, 0, 300}}},
                   {0, 0, 100},
                   0.1f,
                   1,
                   0,
                   {-400, 10, -6}},
        // Within 8 units of the goal it stays; at 8 it still moves.
        FollowCase{
            "WithinEightItStays", {{{0, 0, 0}}, {{-400, 0, 7.9f}}}, {0, 0, 0}, 1.0f, 1, 0, {-400, 10, 0}},
        FollowCase{"AtEightItMoves", {{{0, 0, 0}}, {{-400, 0, 8}}}, {0, 0, 0}, 0.05f, 1, 0, {-400, 10, 3}},
        // A long frame never carries it past the goal.
        FollowCase{"NeverOvershoots", {{{0, 0, 0}}, {{-430, 0, 40}}}, {0, 0, 0}, 2.0f, 1, 0, {-430, 10, 40}},
        FollowCase{"ThenStaysThere", {{{0, 0, 0}}, {{-430, 0, 40}}}, {0, 0, 0}, 2.0f, 5, 0, {-430, 10, 40}},
        // The nearest player marker without its partner: it stays, the
        // last followed index kept.
        FollowCase{"MissingPartnerKeepsItStill",
                   {{{0, 0, -200}, {0, 0, 200}}, {{-400, 0, -300}, {kGone, 0, 0}}},
                   {0, 0, 150},
                   0.5f,
                   4,
                   0,
                   {-400, 10, 0}},
        FollowCase{
            "NoPlayerMarkerKeepsItStill", {{}, {{-400, 0, 300}}}, {0, 0, 150}, 0.5f, 4, 0, {-400, 10, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bobbing --------------------------------------------------------------------------------------------

TEST_F(SubmarineLevelTest, TheBobHeavesAndPitchesWithoutTouchingTheBase) {
    orientation turned;
    turned.SetYawPitchRoll(0.7f, 0.0f, 0.0f);
    World({}, {-400, 10, 0});
    SetObjectOrientation(hull_, turned);
    g_SubmarineLevel.Init(); // the base orientation as the world gives it
    g_Engine.m_fFrameTime = 0.25f;
    float phase = 0.0f;
    int sense = 0;
    // 120 frames of 0.25 s: the phase passes 2 pi and wraps.
    for (int i = 0; i < 120; ++i) {
        g_SubmarineLevel.Update();
        phase += 0.25f * 0.5f;
        if (phase > math::kTwoPi) phase -= math::kTwoPi;
        ASSERT_NEAR(g_SubmarineLevel.m_fBobPhase, phase, 1e-4f);
        ASSERT_GE(g_SubmarineLevel.m_fBobPhase, 0.0f);
        ASSERT_LE(g_SubmarineLevel.m_fBobPhase, math::kTwoPi);
        math::Vec3 at;
        GetObjectPosition(hull_, &at);
        ASSERT_NEAR(at.y, 10.0f + std::sin(phase) * 24.0f, 1e-3f);
        ASSERT_EQ(g_SubmarineLevel.m_vPos, math::Vec3(-400, 10, 0));
        ASSERT_EQ(g_SubmarineLevel.m_Orientation.quaternion, turned.quaternion);
        // The pitch: about the hull's own right axis, half a radian behind.
        orientation o;
        GetObjectOrientation(hull_, &o);
        const float pitch = std::sin(phase + 0.5f) * 0.006f;
        ASSERT_NEAR(math::Vec3Dot(o.right, turned.right), 1.0f, 1e-5f);
        const float tilt = math::Vec3Dot(o.forward, turned.up);
        ASSERT_NEAR(std::fabs(tilt), std::fabs(std::sin(pitch)), 2e-5f) << i;
        // One sense of turning throughout: the tilt follows the pitch's sign.
        if (std::fabs(pitch) > 1e-3f) {
            if (sense == 0) sense = (tilt > 0) == (pitch > 0) ? 1 : -1;
            ASSERT_EQ((tilt > 0) == (pitch > 0) ? 1 : -1, sense) << i;
        }
    }
}

// ---- The cannon -----------------------------------------------------------------------------------------

TEST_F(SubmarineLevelTest, TheCannonTurnsInTheHorizontalPlaneOnly) {
    World();
    math::Vec3 cannon;
    GetObjectPosition(cannon_, &cannon);
    for (const math::Vec3 player :
         {math::Vec3{300, 500, 0}, math::Vec3{-400, -80, -700}, math::Vec3{0, 40, 1}}) {
        g_Player.m_vPosition = player;
        Frames(1);
        GetObjectPosition(cannon_, &cannon);
        orientation o;
        GetObjectOrientation(cannon_, &o);
        const math::Vec3 flat = math::Vec3FlatNormalize(player - cannon);
        EXPECT_NEAR(o.forward.y, 0.0f, 1e-6f);
        EXPECT_NEAR(math::Vec3Dot(o.forward, flat), 1.0f, 1e-5f);
        EXPECT_NEAR(o.up.y, 1.0f, 1e-6f);
    }
    // Straight over the cannon there is no heading: it keeps the last one.
    orientation before;
    GetObjectOrientation(cannon_, &before);
    g_Player.m_vPosition = cannon + math::Vec3{0, 300, 0};
    Frames(1);
    orientation after;
    GetObjectOrientation(cannon_, &after);
    EXPECT_EQ(after.quaternion, before.quaternion);
}

struct TimerCase {
    const char* name;
    uint32_t seed;
    float wait; // seconds with the variable unset before it is set
};

class SubmarineTimer : public SubmarineLevelTest, public ::testing::WithParamInterface<TimerCase> {};

// Setting the variable after a wait fires on that frame; the next shot
// follows 5.0 to 13.0 s later, as the seeded draw says.
TEST_P(SubmarineTimer, TheFirstShotComesAtOnceAndTheNextFiveToThirteenSecondsLater) {
    const TimerCase& c = GetParam();
    World();
    g_Engine.m_fFrameTime = 0.05f;
    os::Srand(c.seed);
    Frames(int(c.wait / 0.05f));
    EXPECT_EQ(support::LiveFx("rakieta_pocisk"), 0);
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    // The draws of the shot: the pause first.
    os::Srand(c.seed);
    const float pause = RandomFloat(8.0f) + 5.0f;
    os::Srand(c.seed);
    Frames(1);
    ASSERT_EQ(support::LiveFx("rakieta_pocisk"), 1);
    ASSERT_EQ(support::LiveFx("e_wystrzal_dzialo"), 1);
    EXPECT_FLOAT_EQ(g_SubmarineLevel.m_fShotTimer, pause);
    EXPECT_GE(pause, 5.0f);
    EXPECT_LT(pause, 13.0f);
    // Whole frames up to the pause: the second shot on the frame that
    // takes the timer to zero or below, none before.
    const int quiet = int(std::ceil(pause / 0.05f - 1e-3f)) - 1;
    Frames(quiet);
    EXPECT_EQ(support::LiveFx("e_wystrzal_dzialo"), 1) << "after " << quiet << " frames";
    Frames(1);
    EXPECT_EQ(support::LiveFx("e_wystrzal_dzialo"), 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SubmarineTimer,
                         ::testing::Values(TimerCase{"LongWait", 1, 60.0f}, TimerCase{"ShortWait", 77, 0.5f},
                                           TimerCase{"NoWait", 31337, 0.0f},
                                           TimerCase{"OtherSeed", 4242, 20.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubmarineLevelTest, EitherWideScreenFlagHoldsTheCannon) {
    World();
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    for (int flag = 0; flag < 2; ++flag) {
        WideScreen = flag == 0;
        g_Panel.m_bSoftLetterbox = flag == 1;
        Frames(400);
        EXPECT_EQ(support::LiveFx("rakieta_pocisk"), 0) << flag;
        // The timer stands still meanwhile.
        EXPECT_FLOAT_EQ(g_SubmarineLevel.m_fShotTimer, 0.0f);
    }
    WideScreen = false;
    g_Panel.m_bSoftLetterbox = false;
    Frames(1);
    EXPECT_EQ(support::LiveFx("rakieta_pocisk"), 1);
}

TEST_F(SubmarineLevelTest, SideErrorsOutOfTheDeadZone) {
    const struct {
        float in, out;
    } cases[] = {{0.0f, 0.03f},      {0.01f, 0.03f},   {0.0299f, 0.03f}, {0.03f, 0.03f},  {0.07f, 0.07f},
                 {-0.0001f, -0.03f}, {-0.02f, -0.03f}, {-0.03f, -0.03f}, {-0.09f, -0.09f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SubmarineLevel::SideError(c.in), c.out) << c.in;
}

// Every shot of a long seeded run: its speed along the deviated aim, lifted
// at most 0.05 rad, and turned sideways 0.03 to 0.1 rad off the player.
TEST_F(SubmarineLevelTest, NoShotFliesDeadOn) {
    World();
    g_Player.m_vPosition = {600, 30, 900};
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    g_Engine.m_fFrameTime = 0.25f;
    os::Srand(9);
    int shots = 0;
    for (int frame = 0; frame < 4000; ++frame) {
        g_SubmarineLevel.Update();
        if (FxInstance* fx = support::FirstLiveFx("rakieta_pocisk")) {
            ++shots;
            orientation direct;
            direct.InitDirection(
                math::Vec3Normalize(g_Player.m_vPosition - g_FxMgr.Cold(*fx).vStartPosition));
            const math::Vec3 v = fx->vVelocity;
            ASSERT_NEAR(math::Vec3Length(v), 2700.0f, 0.05f);
            const math::Vec3 f = v / 2700.0f;
            const float side = std::asin(std::fabs(math::Vec3Dot(f, direct.right)));
            ASSERT_GE(side, 0.03f - 1e-4f) << shots;
            ASSERT_LE(side, 0.1f + 1e-4f) << shots;
            const float lift = std::asin(std::fabs(math::Vec3Dot(f, direct.up)));
            ASSERT_LE(lift, 0.05f + 1e-4f) << shots;
        }
        g_FxMgr.KillAll(); // the waves would fill the table
    }
    // 1000 s of firing every 5 to 13 s.
    EXPECT_GT(shots, 1000 / 13);
    EXPECT_LT(shots, 1000 / 5 + 2);
}

// The launch's fields on the live effect.
TEST_F(SubmarineLevelTest, TheRocketCarriesTheLaunchFields) {
    World();
    g_Player.m_vPosition = {300, 60, 500};
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    Frames(1);
    FxInstance* fx = support::FirstLiveFx("rakieta_pocisk");
    ASSERT_NE(fx, nullptr);
    const math::Vec3 muzzle = Socket(cannon_, "blik");
    EXPECT_EQ(fx->bRocket, 1);
    EXPECT_EQ(g_FxMgr.Cold(*fx).hOwner, cannon_);
    EXPECT_EQ(g_FxMgr.Cold(*fx).vStartPosition, muzzle);
    EXPECT_EQ(fx->vPosition, muzzle);
    EXPECT_FLOAT_EQ(g_FxMgr.Cold(*fx).fKeySpare, 24.0f);
    EXPECT_EQ(g_FxMgr.Cold(*fx).pItemDescription, g_ItemMgr.FindDescription("glauncher"));
    EXPECT_NE(g_FxMgr.Cold(*fx).pItemDescription, nullptr);
    const math::Vec3 expectedVelocity = g_FxMgr.Cold(*fx).Orientation.forward * 2700.0f;
    EXPECT_NEAR(math::Vec3Distance(fx->vVelocity, expectedVelocity), 0.0f, 1e-2f);
    ASSERT_NE(fx->hObject, nullptr);
    orientation o;
    GetObjectOrientation(fx->hObject, &o);
    EXPECT_EQ(o.quaternion, g_FxMgr.Cold(*fx).Orientation.quaternion);
    char sound[256];
    char condition[64];
    float range = 0;
    GetObjectSound(fx->hObject, sound, &range, condition);
    EXPECT_STREQ(sound, "sounds\\weapons\\dzialo_lodzi_podwodnej.wav");
    EXPECT_FLOAT_EQ(range, 30000.0f);
    // The muzzle flash at the muzzle, turned dead on the player.
    FxInstance* flash = support::FirstLiveFx("e_wystrzal_dzialo");
    ASSERT_NE(flash, nullptr);
    EXPECT_NEAR(math::Vec3Distance(flash->vPosition, muzzle), 0.0f, 1e-3f);
}

struct LackCase {
    const char* name;
    const char* removedFx; // effect description left out, or null
    bool item;             // "glauncher" described
    const char* line;      // the console's line for the lack, or null
    bool linePerShot;      // said at every shot, not once a world
};

class SubmarineLacks : public SubmarineLevelTest, public ::testing::WithParamInterface<LackCase> {};

TEST_P(SubmarineLacks, AMissingPieceLeavesItsStepOutAndTheTimerRunsOn) {
    const LackCase& c = GetParam();
    if (c.removedFx) {
        fs::remove(data_.Dir() / "afx" / (std::string(c.removedFx) + ".afx"));
        g_FxMgr.LoadAll();
    }
    if (!c.item) RemoveDescriptions("glauncher");
    World();
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    os::Srand(5);
    Frames(1);
    EXPECT_GE(g_SubmarineLevel.m_fShotTimer, 5.0f); // reset whatever came of the shot
    Frames(300);                                    // 15 s: a second shot at least
    const bool rocket = !c.removedFx || std::strcmp(c.removedFx, "rakieta_pocisk") != 0;
    const bool flash = !c.removedFx || std::strcmp(c.removedFx, "e_wystrzal_dzialo") != 0;
    const int rockets = support::LiveFx("rakieta_pocisk"), flashes = support::LiveFx("e_wystrzal_dzialo");
    const int shots = flash ? flashes : rockets;
    EXPECT_GE(shots, 2);
    EXPECT_EQ(rockets, rocket ? shots : 0);
    EXPECT_EQ(flashes, flash ? shots : 0);
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
        const FxInstance* fx = g_FxMgr.Instance(i);
        if (!fx->bInUse || std::strcmp(g_FxMgr.Cold(*fx).szName, "rakieta_pocisk") != 0) continue;
        EXPECT_EQ(g_FxMgr.Cold(*fx).pItemDescription, g_ItemMgr.FindDescription("glauncher"));
        EXPECT_EQ(g_FxMgr.Cold(*fx).hOwner, cannon_);
        EXPECT_EQ(fx->bRocket, 1);
    }
    if (c.line) {
        EXPECT_EQ(Count(c.line), c.linePerShot ? shots : 1) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, SubmarineLacks,
                         ::testing::Values(LackCase{"Nothing", nullptr, true, nullptr, false},
                                           LackCase{"NoItemDescription", nullptr, false,
                                                    "SubmarineLevel: no item description glauncher", false},
                                           LackCase{"NoRocketEffect", "rakieta_pocisk", true,
                                                    "rakieta nie dodana!", true},
                                           LackCase{"NoFlashEffect", "e_wystrzal_dzialo", true,
                                                    "SubmarineLevel: no effect e_wystrzal_dzialo", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Waves ----------------------------------------------------------------------------------------------

TEST_F(SubmarineLevelTest, WavesFiveASecondOnTheSegmentBetweenTheSockets) {
    World({}, {-400, 0, 0});
    // The places along the segment are drawn from the shared stream, which
    // the world's open seeds from the clock: a fixed seed keeps the spread
    // check from failing on the rare draw of all ten on one side.
    os::Srand(11);
    g_Engine.m_fFrameTime = 0.05f;
    Frames(3);
    EXPECT_EQ(support::LiveFx("fala_02"), 0);
    Frames(1); // 0.2 s
    EXPECT_EQ(support::LiveFx("fala_02"), 1);
    Frames(4 * 9); // two seconds in all
    EXPECT_EQ(support::LiveFx("fala_02"), 10);
    const math::Vec3 a = Socket(hull_, "fala_lp"), b = Socket(hull_, "fala_lt");
    const math::Vec3 flatA{a.x, 0.0f, a.z}, flatB{b.x, 0.0f, b.z};
    const math::Vec3 along = math::Vec3Normalize(flatB - flatA);
    const float length = math::Vec3Distance(flatA, flatB);
    int spread = 0;
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
        const FxInstance* fx = g_FxMgr.Instance(i);
        if (!fx->bInUse || std::strcmp(g_FxMgr.Cold(*fx).szName, "fala_02") != 0) continue;
        // Seen from above: the bob and the slight pitch move the sockets
        // up and down, the segment stays where it was.
        const math::Vec3 p{g_FxMgr.Cold(*fx).vStartPosition.x, 0.0f, g_FxMgr.Cold(*fx).vStartPosition.z};
        const float t = math::Vec3Dot(p - flatA, along);
        EXPECT_GE(t, -0.01f);
        EXPECT_LE(t, length + 0.01f);
        EXPECT_NEAR(math::Vec3Distance(flatA + along * t, p), 0.0f, 0.01f);
        spread += t > length / 2;
    }
    EXPECT_GT(spread, 0);
    EXPECT_LT(spread, 10);
    EXPECT_EQ(Count("SubmarineLevel: no effect fala_02"), 0);
}

} // namespace submarine_test
