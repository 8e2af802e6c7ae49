// The character manager's frame on the program's own device in the arena
// with the test character: which update each character gets and when none,
// the animation-only passes, the cinematic view, the events' countdown and
// the removals; the table's per-frame rules (refresh countdown, shooting
// tokens, solidity, loop volume, lighting); suspension and waking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "tests/actors/PostacArena.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_update_test {

namespace {

using support::GameAnswers;
using support::kMark;
using support::PostacArena;
// The arena's fixed frame step; "advanced by one frame" below means fTimeInPhase equals this.
constexpr float kDt = support::kArenaDt;

class PostacUpdate : public PostacArena {};

// The scripted, bot and cover updates place the eyes each frame; the
// ladder's and the one-shot animation's do not.
const math::Vec3 kNoEyes{-7777.0f, -7777.0f, -7777.0f};
// Tests set vEyePosition to kNoEyes before a frame, so any other value afterwards means an update
// placed the eyes.
bool EyesPlaced(const strpostac* p) {
    return !(p->vEyePosition == kNoEyes);
}

// Which update ran, by the first line each prints at verbosity 4 (the
// ladder's prints the scripted one's but places no eyes).
enum class Ran { None, Scripted, Ladder, Stick, Bot };
// The earliest matching line after kMark decides; rfind(prefix, 0) == 0 is a prefix test. The
// ladder update prints the "UpdatePostac " line too, so the eyes tell the two apart.
Ran WhichRan(const strpostac* p) {
    for (const std::string& line : support::LinesSince(kMark)) {
        if (line.rfind("StickUpdatePostac ", 0) == 0) return Ran::Stick;
        if (line.rfind("BotUpdatePostac ", 0) == 0) return Ran::Bot;
        if (line.rfind("UpdatePostac ", 0) == 0) return EyesPlaced(p) ? Ran::Scripted : Ran::Ladder;
    }
    return Ran::None;
}

// ---- Which update a character gets in one frame -----------------------------------------------------

struct FrameCase {
    // Used as the test's name.
    const char* name;
    // Changes the character or the global switches before the frame; empty means no change.
    std::function<void(strpostac*)> before;
    // Runs after the frame with Debug back at 0, so frames it runs itself print nothing.
    std::function<void(strpostac*)> check;
};

// Makes failure messages show the case's name instead of the bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class OneFrame : public PostacUpdate, public ::testing::WithParamInterface<FrameCase> {};

// Debug 4 makes each update print its first line for WhichRan. A refresh countdown of 7 shows any
// refresh as a drop, and a camera distance of 256 is in the near band, where the countdown ends at
// -kDt.
TEST_P(OneFrame, GivesEachCharacterWhatItsStateAsks) {
    const FrameCase& c = GetParam();
    strpostac* p = Make("ramowy", "ramowy");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hObjects[0], nullptr);
    Debug = 4;
    p->vEyePosition = kNoEyes;
    p->fAnimRefresh = 7.0f;
    p->fDistanceToCamera = 256.0f;
    if (c.before) c.before(p);
    Frame();
    Debug = 0;
    c.check(p);
}

// Time in the phase advanced and eyes placed, as the scripted, bot and cover updates do.
bool FullUpdate(const strpostac* p) {
    return p->fTimeInPhase > 0.0f && EyesPlaced(p);
}

const FrameCase kFrames[] = {
    {"AScriptedCharacterGetsTheScriptedUpdate",
     {},
     [](strpostac* p) {
         EXPECT_NEAR(p->fTimeInPhase, kDt, 1e-6);
         EXPECT_TRUE(EyesPlaced(p));
         EXPECT_EQ(p->bAnimatedThisFrame, 1);
         EXPECT_EQ(WhichRan(p), Ran::Scripted);
     }},
    {"ACharacterNoNodeCanBeFoundForIsNotUpdatedAtAll",
     [](strpostac* p) {
         // With no node and a position 1e7 away, no node is found. The frame leaves everything
         // untouched, including the countdown of 7, and the slot stays in use.
         p->pPlace = nullptr;
         p->vPosition = {1e7f, 0, 1e7f};
     },
     [](strpostac* p) {
         EXPECT_EQ(p->pPlace, nullptr);
         EXPECT_TRUE(p->bUsed);
         EXPECT_EQ(p->fTimeInPhase, 0.0f);
         EXPECT_EQ(p->bAnimatedThisFrame, 0);
         EXPECT_EQ(p->fAnimRefresh, 7.0f);
         EXPECT_FALSE(EyesPlaced(p));
     }},
    {"ARiderNeedsNoNode",
     [](strpostac* p) {
         p->pPlace = nullptr;
         p->vPosition = {1e7f, 0, 1e7f};
         // The same lost position as above, but riding: it still gets the full update.
         p->bRiding = 1;
     },
     [](strpostac* p) { EXPECT_TRUE(FullUpdate(p)); }},
    {"TheFirst200FramesAfterALoadOnlyAnimate",
     [](strpostac*) {
         // Frame 199 after a load is still inside the first 200, so only the animation refreshes;
         // the phase timer and the eyes stay as they were.
         GameAnswers::justLoaded = true;
         GameAnswers::levelFrame = 199;
     },
     [](strpostac* p) {
         EXPECT_EQ(p->fTimeInPhase, 0.0f);
         EXPECT_FALSE(EyesPlaced(p));
         EXPECT_EQ(p->bAnimatedThisFrame, 1);
         EXPECT_NEAR(p->fAnimRefresh, -kDt, 1e-6) << "near the camera: refreshed every frame";
     }},
    {"Frame200AfterALoadUpdates",
     [](strpostac*) {
         GameAnswers::justLoaded = true;
         // Frame 200 is the first one after the load that gets the full update.
         GameAnswers::levelFrame = 200;
     },
     [](strpostac* p) { EXPECT_TRUE(FullUpdate(p)); }},
    {"ARiderUpdatesRightAfterALoad",
     [](strpostac* p) {
         GameAnswers::justLoaded = true;
         // A rider is exempt from the 200-frame wait after a load.
         GameAnswers::levelFrame = 10;
         p->bRiding = 1;
     },
     [](strpostac* p) { EXPECT_TRUE(FullUpdate(p)); }},
    {"WithTheManagerOffOnlyAnimationsRefresh", [](strpostac*) { UpdatePostacMgr = false; },
     [](strpostac* p) {
         EXPECT_EQ(p->fTimeInPhase, 0.0f);
         EXPECT_FALSE(EyesPlaced(p));
         EXPECT_EQ(p->bAnimatedThisFrame, 1);
         EXPECT_LT(p->fAnimRefresh, 7.0f);
     }},
    {"WithTheManagerOffAModelNotAnimatingIsLeft",
     [](strpostac* p) {
         // A model whose bAnimate is cleared is not even refreshed while the manager is off.
         UpdatePostacMgr = false;
         p->hObjects[0]->bAnimate = 0;
     },
     [](strpostac* p) {
         EXPECT_EQ(p->bAnimatedThisFrame, 0);
         EXPECT_EQ(p->fAnimRefresh, 7.0f);
     }},
    {"WithModelsOffNothingRuns", [](strpostac*) { UpdateModels = false; },
     [](strpostac* p) {
         EXPECT_EQ(p->fTimeInPhase, 0.0f);
         EXPECT_EQ(p->bAnimatedThisFrame, 0);
         EXPECT_EQ(p->fAnimRefresh, 7.0f);
         EXPECT_FALSE(EyesPlaced(p));
     }},
    {"WithoutAPhaseTheCharacterGoesToEstimateAndWaits", [](strpostac* p) { p->pFaza = nullptr; },
     [](strpostac* p) {
         ASSERT_NE(p->pFaza, nullptr);
         EXPECT_STREQ(p->pFaza->name, "estimate");
         EXPECT_EQ(p->fTimeInPhase, 0.0f);
     }},
    {"AOneShotAnimationComesBeforeEverythingElse",
     [](strpostac* p) {
         // Every other state flag is set as well, to show the one-shot update wins. It prints none
         // of the lines WhichRan looks for, places no eyes, and places the gun.
         p->bOneShot = 1;
         p->hLadder = p->hObjects[0];
         p->bHanging = 1;
         p->bStick = 1;
         p->bBot = 1;
     },
     [](strpostac* p) {
         EXPECT_FALSE(EyesPlaced(p));
         EXPECT_EQ(WhichRan(p), Ran::None);
         EXPECT_EQ(p->bGunPlaced, 1) << "the one-shot update places the gun";
         EXPECT_EQ(p->bOneShot, 1) << "a looped animation does not finish";
     }},
    {"AHangingCharacterOnALadderClimbs",
     [](strpostac* p) {
         // Hanging on a ladder wins over cover and bot. The ladder update advances the phase timer
         // but places no eyes.
         p->hLadder = p->hObjects[0];
         p->bHanging = 1;
         p->bStick = 1;
         p->bBot = 1;
     },
     [](strpostac* p) {
         EXPECT_EQ(WhichRan(p), Ran::Ladder);
         EXPECT_NEAR(p->fTimeInPhase, kDt, 1e-6) << "the scripted update's timers";
     }},
    {"OnALadderWithoutHangingCoverComesNext",
     [](strpostac* p) {
         // A ladder without hanging falls through to cover, which comes before the bot update.
         p->hLadder = p->hObjects[0];
         p->bStick = 1;
         p->bBot = 1;
     },
     [](strpostac* p) { EXPECT_EQ(WhichRan(p), Ran::Stick); }},
    {"ABotOutOfCoverGetsTheBotUpdate", [](strpostac* p) { p->bBot = 1; },
     [](strpostac* p) { EXPECT_EQ(WhichRan(p), Ran::Bot); }},
    {"TheForcedShotsFireOnceEachAtTheirTimes",
     [](strpostac* p) {
         // In phase "strzela" the shots are forced at 0.04 s and 1.0 s; the counter is zeroed so
         // only this phase's shots count.
         g_PostacMgr.SetFaza(p, "strzela");
         g_PostacMgr.m_dwShotsFired = 0;
     },
     [](strpostac* p) {
         EXPECT_EQ(g_PostacMgr.m_dwShotsFired, 1u) << "0.04 s reached in the first frame";
         PostacUpdate::Frame();
         EXPECT_EQ(g_PostacMgr.m_dwShotsFired, 1u);
         // A timer of 0.96 reaches 1.0 s in the next frame, firing the second shot; the frame
         // after that fires nothing more.
         p->fTimeInPhase = 0.96f;
         PostacUpdate::Frame();
         EXPECT_EQ(g_PostacMgr.m_dwShotsFired, 2u) << "1.0 s reached";
         PostacUpdate::Frame();
         EXPECT_EQ(g_PostacMgr.m_dwShotsFired, 2u);
     }},
    {"AMarkedCharacterIsRemovedAtTheEndOfTheFrame", [](strpostac* p) { p->bDeleteRequested = 1; },
     [](strpostac* p) {
         // The deletion takes effect after that frame's update, so the eyes were still placed
         // before the slot was freed.
         EXPECT_FALSE(p->bUsed);
         EXPECT_TRUE(EyesPlaced(p)) << "it was updated first";
     }},
    {"ARemovedCharacterIsSkipped", [](strpostac* p) { p->bRemoved = 1; },
     [](strpostac* p) {
         EXPECT_EQ(p->fTimeInPhase, 0.0f);
         EXPECT_EQ(p->bAnimatedThisFrame, 0);
     }},
};

// Each instance is named by its case, for example OneFrame/Cases/ARiderNeedsNoNode.
INSTANTIATE_TEST_SUITE_P(Cases, OneFrame, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// The playing animation's pace: the description's table (names matched
// without regard to case, whole), else the model's own; a pace that is not a
// positive number plays at the model's own too.
struct PaceCase {
    const char* animation;
    double speed;
};

class AnimationPace : public PostacUpdate, public ::testing::WithParamInterface<PaceCase> {};

// The model's speed is set to 7 first, so any other reading shows the frame wrote it. fAnimSpeed
// follows the same value.
TEST_P(AnimationPace, FollowsTheDescriptionsTableEachFrame) {
    strpostac* p = Make("ramowy", "tempo");
    ASSERT_NE(p, nullptr);
    ESkinMesh* skin = p->hObjects[0] ? p->hObjects[0]->SkinMesh() : nullptr;
    ASSERT_NE(skin, nullptr);
    skin->SetAnimationSpeed(7.0);
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", GetParam().animation);
    Frame();
    EXPECT_DOUBLE_EQ(skin->m_dAnimationSpeed, GetParam().speed);
    EXPECT_FLOAT_EQ(p->fAnimSpeed, float(GetParam().speed));
    // A phase switch to an animation the table does not name goes back to
    // the model's pace on the next frame.
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "stoi");
    Frame();
    EXPECT_DOUBLE_EQ(skin->m_dAnimationSpeed, 1.0);
}

// "idzie" is 0.5. "BIEGNIE" matches without regard to case, giving 1.5. "idzie_nisko" does not
// match "idzie", because only whole names match. Every other case, including no animation, plays
// at the model's own 1.0.
const PaceCase kPaces[] = {{"idzie", 0.5},  {"BIEGNIE", 1.5},        {"stoi", 1.0}, {"idzie_nisko", 1.0},
                           {"wstecz", 1.0}, {"stoi_bez_tempa", 1.0}, {"", 1.0}};

INSTANTIATE_TEST_SUITE_P(Cases, AnimationPace, ::testing::ValuesIn(kPaces), [](const auto& info) {
    // An empty animation name cannot be a test name, so that case is called "none".
    return info.param.animation[0] ? std::string(info.param.animation) : std::string("none");
});

// The hero double gets a model through FirstUpdate if it lacks one. After a frame its model stands
// exactly at the camera, and no eyes are placed.
TEST_F(PostacUpdate, TheHeroDoubleFollowsTheCamera) {
    strpostac* hero = g_PostacMgr.m_pFakeHero;
    ASSERT_NE(hero, nullptr);
    if (!hero->hObjects[0]) g_PostacMgr.FirstUpdate(hero, nullptr);
    ASSERT_NE(hero->hObjects[0], nullptr);
    g_Camera.SetPosition({321, 45, -67});
    hero->vEyePosition = kNoEyes;
    Frame();
    EXPECT_EQ(hero->hObjects[0]->vPosition, (math::Vec3{321, 45, -67}));
    EXPECT_FALSE(EyesPlaced(hero)) << "nothing else of the update";
}

// With WideScreen on, a live bot in a bot phase hides its model, hat and weapon and skips its
// update. A dead bot in the same phase stays shown, and its time since death advances by one
// frame. A non-bot stays shown. Turning WideScreen off shows the bot's three objects again on the
// next frame.
TEST_F(PostacUpdate, TheCinematicViewHidesBotsWithTheirHatsAndWeaponsUntilItEnds) {
    strpostac* bot = Make("ramowy", "bot");
    strpostac* other = Make("ramowy", "other", {128, 0, 256});
    strpostac* deadBot = Make("ramowy", "dead_bot", {-128, 0, 256});
    ASSERT_TRUE(bot && other && deadBot);
    ASSERT_NE(bot->hHat, nullptr);
    ASSERT_NE(bot->hWeapon, nullptr);
    g_PostacMgr.SetFaza(bot, "bot_stoi");
    g_PostacMgr.SetFaza(deadBot, "bot_stoi");
    deadBot->bDead = 1;
    WideScreen = true;
    Frame();
    for (ObjectRecord* h : {bot->hObjects[0], bot->hHat, bot->hWeapon})
        EXPECT_FALSE(Shown(h));
    EXPECT_EQ(bot->fTimeInPhase, 0.0f) << "a hidden bot is not updated";
    EXPECT_FLOAT_EQ(deadBot->fTimeSinceDeath, kDt) << "a dead bot is shown and updated";
    EXPECT_TRUE(Shown(other->hObjects[0]));
    EXPECT_TRUE(Shown(deadBot->hObjects[0]));
    WideScreen = false;
    Frame();
    for (ObjectRecord* h : {bot->hObjects[0], bot->hHat, bot->hWeapon})
        EXPECT_TRUE(Shown(h));
}

TEST_F(PostacUpdate, DebugPositionPrintsTheCharactersPlace) {
    strpostac* p = Make("ramowy_debug", "zwiadowca", {10, 0, 20});
    ASSERT_NE(p, nullptr);
    Frame();
    // The "ramowy_debug" description makes the update print the character's name followed by
    // "position: ".
    EXPECT_NE(Printed().find("zwiadowca position: "), std::string::npos) << Printed();
}

// A description without the phases a character is sent to: each missing
// phase is named once per character, not once a frame.
TEST_F(PostacUpdate, AMissingPhaseIsReportedOncePerCharacterAndName) {
    // Each "bez_faz" character reports "stoi" and "estimate" once over 8 frames, making 2 of each.
    // The phase "tez_nie_ma" asked of a adds 1, for 5 lines in all. Both characters stay in use,
    // and a is left with no phase.
    strpostac* a = Make("bez_faz", "pierwszy");
    strpostac* b = Make("bez_faz", "drugi", {64, 0, 256});
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 8; ++i)
        Frame();
    g_PostacMgr.SetFaza(a, "tez_nie_ma");
    for (int i = 0; i < 8; ++i)
        Frame();
    int stoi = 0, estimate = 0, other = 0, all = 0;
    for (const std::string& line : support::LinesSince(kMark)) {
        if (line.find("Nie znaleziono fazy") == std::string::npos) continue;
        ++all;
        if (line == "Nie znaleziono fazy \"stoi\" u postaci bez_faz") ++stoi;
        if (line == "Nie znaleziono fazy \"estimate\" u postaci bez_faz") ++estimate;
        if (line == "Nie znaleziono fazy \"tez_nie_ma\" u postaci bez_faz") ++other;
    }
    EXPECT_EQ(stoi, 2) << Printed();
    EXPECT_EQ(estimate, 2) << Printed();
    EXPECT_EQ(other, 1) << Printed();
    EXPECT_EQ(all, 5) << Printed();
    EXPECT_TRUE(a->bUsed && b->bUsed);
    EXPECT_EQ(a->pFaza, nullptr);
}

TEST_F(PostacUpdate, EventsCountDownOnlyAboveZeroAndGoWhenTheyReachIt) {
    struct {
        uint32_t frames;
        uint32_t after;
        uint8_t used;
    } const cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 1}, {40, 39, 1}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        g_PostacMgr.m_Events[i].bUsed = 1;
        g_PostacMgr.m_Events[i].dwFrames = cases[i].frames;
    }
    Frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(g_PostacMgr.m_Events[i].dwFrames, cases[i].after) << cases[i].frames;
        EXPECT_EQ(g_PostacMgr.m_Events[i].bUsed, cases[i].used) << cases[i].frames;
    }
    // An event added with a count of 1 frame lives through two passes.
    g_PostacMgr.ClearEvents();
    // Every slot starts at zero before the add, so only the added event can be counting.
    for (strEvent& e : g_PostacMgr.m_Events)
        e.dwFrames = 0;
    // Unlike the slot set to 1 above, which went in one frame, this added event still exists after
    // one frame and is gone after the second.
    g_PostacMgr.AddEvent({0, 0, 0}, 100, 100, 1, 100, 1, 1, 0);
    Frame();
    EXPECT_EQ(g_PostacMgr.m_Events[0].bUsed, 1);
    Frame();
    EXPECT_EQ(g_PostacMgr.m_Events[0].bUsed, 0);
}

// ---- The animation refresh by distance ----------------------------------------------------------------

struct RefreshCase {
    // Distance to the camera.
    float distance;
    // Whether the model was drawn this frame (bVisibleNow).
    bool drawn;
    // Countdown before the call.
    float before;
    // Countdown after the call.
    float after;
};

class AnimationRefresh : public PostacUpdate, public ::testing::WithParamInterface<RefreshCase> {};

// UpdateAnimLod is called directly, without a frame, so the frame time is set by hand. A live,
// visible, animating character is always refreshed, which sets bAnimatedThisFrame.
TEST_P(AnimationRefresh, TheCountdownFollowsTheDistance) {
    const RefreshCase& c = GetParam();
    strpostac* p = Make("ramowy", "lod");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.m_fFrameTime = kDt;
    p->fDistanceToCamera = c.distance;
    p->hObjects[0]->bVisibleNow = c.drawn;
    p->fAnimRefresh = c.before;
    g_PostacMgr.UpdateAnimLod(p, false);
    EXPECT_NEAR(p->fAnimRefresh, c.after, 1e-6f) << c.distance << (c.drawn ? " drawn" : " undrawn");
    EXPECT_EQ(p->bAnimatedThisFrame, 1);
}

// Below 1536 the countdown ends at -kDt whatever it held. From 1536 to 2047 it only steps down by
// kDt. At 2048 and beyond, the drawn results match (distance - 2048) / 12000: 0 at 2048, 52/12000
// at 2100, and 600/12000 = 0.05 at 2648, with 5000 still giving 0.05. Undrawn from 0 gives 0.2.
INSTANTIATE_TEST_SUITE_P(
    Distances, AnimationRefresh,
    ::testing::Values(RefreshCase{1000, true, 0.3f, -kDt}, RefreshCase{1535, true, 0.3f, -kDt},
                      RefreshCase{1536, true, 0.3f, 0.3f - kDt}, RefreshCase{2047, false, 0.3f, 0.3f - kDt},
                      RefreshCase{2048, true, 0.3f, 0.0f}, RefreshCase{2100, true, 0.0f, 52.0f / 12000.0f},
                      RefreshCase{2648, true, 0.0f, 0.05f}, RefreshCase{5000, true, 0.0f, 0.05f},
                      RefreshCase{2100, false, 0.0f, 0.2f}, RefreshCase{2048, false, 0.0f, 0.2f}));

// Each case first restores a live, shown, animating character at 1800, in the stepping band, so a
// refresh reads exactly 7 - kDt. Dead, hidden (flag 1 cleared), not animating, and forced-only
// without force all leave it untouched. Forced-only with force refreshes.
TEST_F(PostacUpdate, RefreshSkipsTheDeadTheHiddenAndWaitsForForceWhenAsked) {
    strpostac* p = Make("ramowy", "lod");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.m_fFrameTime = kDt;
    struct {
        const char* name;
        std::function<void()> set;
        bool force;
        bool refreshed;
    } const cases[] = {
        {"plain", [] {}, false, true},
        {"dead", [p] { p->bDead = 1; }, false, false},
        {"hidden", [p] { SetObjectFlags(p->hObjects[0], 0, 1); }, false, false},
        {"not animating", [p] { p->hObjects[0]->bAnimate = 0; }, false, false},
        {"forced only", [p] { p->bRefreshOnlyForced = 1; }, false, false},
        {"forced only and forced", [p] { p->bRefreshOnlyForced = 1; }, true, true},
    };
    for (const auto& c : cases) {
        p->bDead = 0;
        SetObjectFlags(p->hObjects[0], 1, 1);
        p->hObjects[0]->bAnimate = 1;
        p->bRefreshOnlyForced = 0;
        p->bAnimatedThisFrame = 0;
        p->fAnimRefresh = 7.0f;
        p->fDistanceToCamera = 1800.0f;
        c.set();
        g_PostacMgr.UpdateAnimLod(p, c.force);
        EXPECT_EQ(p->bAnimatedThisFrame, c.refreshed ? 1 : 0) << c.name;
        EXPECT_EQ(p->fAnimRefresh, c.refreshed ? 7.0f - kDt : 7.0f) << c.name;
    }
}

// ---- Shooting tokens --------------------------------------------------------------------------------------

TEST(PostacShootTokens, OnlyTheThreeNearestQualifyingBotsMayShootAndEveryoneElseAlways) {
    // Bots qualify when alive, seen at most 1.0 s ago and seeing for at least 0.3 s. The bounds
    // are inclusive, so "third bot" at exactly 1.0 and 0.3 qualifies, while 1.01 and 0.29 do not.
    // Of the qualifiers, the three nearest to the player win: 100, 200 and the first 300 in slot
    // order. The later 300 and the 500 lose, as do all failures even at distance 10. A non-bot
    // keeps its token regardless.
    auto mgr = std::make_unique<PostacMgr>();
    strFaza phase;
    struct {
        const char* name;
        bool bot;
        float distance, sinceSeen, seeing;
        bool dead;
        bool shoots;
    } const cases[] = {
        {"far bot", true, 500, 0.5f, 1.0f, false, false},
        {"nearest bot", true, 100, 0.5f, 1.0f, false, true},
        {"third bot", true, 300, 1.0f, 0.3f, false, true},
        {"second bot", true, 200, 0.0f, 2.0f, false, true},
        {"tie with the third comes later", true, 300, 0.0f, 2.0f, false, false},
        {"bot seen too long ago", true, 10, 1.01f, 2.0f, false, false},
        {"bot seeing too briefly", true, 10, 0.0f, 0.29f, false, false},
        {"dead bot", true, 10, 0.0f, 2.0f, true, false},
        {"scripted character", false, 9000, 99.0f, 0.0f, false, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        strpostac& p = mgr->m_Postacie[i];
        p.bUsed = true;
        p.pFaza = &phase;
        p.bBot = cases[i].bot;
        p.fDistanceToPlayer = cases[i].distance;
        p.fSinceSeen = cases[i].sinceSeen;
        p.fSeeing = cases[i].seeing;
        p.bDead = cases[i].dead;
        p.bCanShoot = 1;
    }
    mgr->m_Postacie[20].bCanShoot = 1; // a free slot loses it too
    mgr->AssignShootTokens();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(mgr->m_Postacie[i].bCanShoot, cases[i].shoots ? 1 : 0) << cases[i].name;
    EXPECT_EQ(mgr->m_Postacie[20].bCanShoot, 0);
}

// ---- Solidity, loop volume, lighting
// ------------------------------------------------------------------------

TEST_F(PostacUpdate, SolidityFollowsTheDistanceAndTheNotSolidPhase) {
    // The threshold is max(256, model radius + 128). Strictly inside it the model becomes solid,
    // and beyond it becomes not solid, whatever flag 4 held before. In phase "niesolidna" it is
    // never solid, even close.
    strpostac* p = Make("ramowy", "bryla");
    ASSERT_NE(p, nullptr);
    ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    const float threshold = std::max(256.0f, skin->GetRadius() + 128.0f);
    struct {
        const char* phase;
        float distance;
        bool solidBefore, solidAfter;
    } const cases[] = {
        {"stoi", threshold - 1.0f, false, true},       {"stoi", threshold + 1.0f, true, false},
        {"stoi", threshold + 1.0f, false, false},      {"stoi", threshold - 1.0f, true, true},
        {"niesolidna", threshold - 1.0f, true, false}, {"niesolidna", threshold - 1.0f, false, false},
    };
    for (const auto& c : cases) {
        g_PostacMgr.SetFaza(p, c.phase);
        SetObjectFlags(p->hObjects[0], c.solidBefore ? 4 : 0, 4);
        p->fDistanceToCamera = c.distance;
        g_PostacMgr.UpdateSolidity(p);
        EXPECT_EQ((p->hObjects[0]->dwFlags & 4) != 0, c.solidAfter)
            << c.phase << " at " << c.distance - threshold << " from " << threshold
            << (c.solidBefore ? " solid" : "");
    }
}

// The hum is started with a range of 1000. The cases match 2 × (1 − d / 1000) capped at 1: 400
// gives 1.2, capped to 1; 600 gives 0.8; 900 gives 0.2. 1000 and beyond give 0.
TEST_F(PostacUpdate, TheLoopSoundIsLouderNearerDoubledAndCapped) {
    strpostac* p = Make("ramowy", "halas");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.StartLoopSound(p, "sounds\\machine_hum.wav", 1000.0f);
    ASSERT_NE(p->pLoopSound, nullptr);
    struct {
        float distance, volume;
    } const cases[] = {{0, 1}, {400, 1}, {500, 1}, {600, 0.8f}, {900, 0.2f}, {1000, 0}, {5000, 0}};
    for (const auto& c : cases) {
        p->fDistanceToCamera = c.distance;
        g_PostacMgr.UpdateLoopSoundVolume(p);
        EXPECT_NEAR(p->pLoopSound->fVolume, c.volume, 1e-5f) << c.distance;
    }
}

// Bit 29 of the model's second flags picks the first three probed values over vAmbient. The hat
// and the held item both take that colour in both their ambient fields, are lit at their own
// position, and are marked probed. With a lighting timer of 1.5 the model is marked probed too;
// with 0.5 it is not.
TEST_F(PostacUpdate, CarriedThingsTakeTheAmbientSetTheModelsFlagChooses) {
    strpostac* p = Make("ramowy", "swiatlo");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hHat, nullptr);
    ASSERT_NE(p->pHeldItem, nullptr);
    ObjectRecord* model = p->hObjects[0];
    model->vAmbient = {0.1f, 0.2f, 0.3f};
    const float second[4] = {0.7f, 0.6f, 0.5f, 0.9f};
    std::memcpy(model->fProbedAmbient, second, sizeof second);
    for (const bool secondSet : {false, true}) {
        SetObjectFlags2(model, secondSet ? 1u << 29 : 0, 1u << 29);
        model->bAmbientProbed = 0;
        p->fLightingTimer = secondSet ? 1.5f : 0.5f;
        g_PostacMgr.UpdateAttachedLighting(p);
        const math::Vec3 expected = secondSet ? math::Vec3{0.7f, 0.6f, 0.5f} : math::Vec3{0.1f, 0.2f, 0.3f};
        for (ObjectRecord* h : {p->hHat, p->pHeldItem->hObject}) {
            EXPECT_EQ(h->vAmbient, expected) << secondSet;
            EXPECT_EQ(h->fProbedAmbient[0], expected.x) << secondSet;
            EXPECT_EQ(h->fProbedAmbient[2], expected.z) << secondSet;
            EXPECT_EQ(h->vLightingPosition, h->vPosition);
            EXPECT_EQ(h->bAmbientProbed, 1);
        }
        EXPECT_EQ(model->bAmbientProbed, secondSet ? 1 : 0) << "the model settles after a second";
    }
}

// ---- Suspension
// --------------------------------------------------------------------------------------------

struct SuspendCase {
    const char* name;
    float targetDistance;
    std::function<void(strpostac*)> before;
    // dwSuspendFrames after the fourth frame.
    uint32_t counted; // after four frames
    // Whether bSuspended is set after the fourth frame.
    bool suspended;
};

void PrintTo(const SuspendCase& c, std::ostream* os) {
    *os << c.name;
}

class Suspension : public PostacUpdate, public ::testing::WithParamInterface<SuspendCase> {};

// The target is placed along x at the case's distance. The huge retarget timer keeps it as the
// target. The first three frames never suspend, and only the fourth may. On suspension the phase's
// name is remembered for waking.
TEST_P(Suspension, ComesAfterMoreThanThreeCountedFramesBeyondTheDistance) {
    const SuspendCase& c = GetParam();
    strpostac* p = Make("ramowy", "daleki");
    ASSERT_NE(p, nullptr);
    p->hTarget = TargetAt(p->vPosition + math::Vec3{c.targetDistance, 0, 0}, p);
    p->fRetargetTimer = 1e6f; // it keeps this target rather than the player
    if (c.before) c.before(p);
    for (int frame = 1; frame <= 3; ++frame) {
        Frame();
        EXPECT_EQ(p->bSuspended, 0) << frame;
    }
    Frame();
    EXPECT_EQ(p->dwSuspendFrames, c.counted);
    EXPECT_EQ(p->bSuspended, c.suspended ? 1 : 0);
    if (c.suspended) {
        EXPECT_STREQ(p->szSuspendedPhase, p->pFaza->name);
    }
}

// 36000 exactly is not counted while 36001 is, so the distance is strictly exceeded. A contact
// phase counts but never suspends. Riding, a cinematic or scripted camera, and death all keep the
// count at 0.
const SuspendCase kSuspensions[] = {
    {"FarBeyondIsSuspended", 40000, {}, 4, true},
    {"JustBeyondIsSuspended", 36001, {}, 4, true},
    {"AtTheDistanceIsNotCounted", 36000, {}, 0, false},
    {"AContactPhaseCountsButStays", 40000, [](strpostac* p) { g_PostacMgr.SetFaza(p, "kontakt"); }, 4, false},
    {"ARiderIsNotCounted", 40000, [](strpostac* p) { g_PostacMgr.SetFaza(p, "jedzie"); }, 0, false},
    {"TheCinematicViewClearsTheCount", 40000, [](strpostac*) { WideScreen = true; }, 0, false},
    {"TheScriptedSceneClearsTheCount", 40000, [](strpostac*) { g_Engine.m_bScriptedCamera = 1; }, 0, false},
    {"ADeadBodyIsNotCounted", 40000, [](strpostac* p) { p->bDead = 1; }, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Suspension, ::testing::ValuesIn(kSuspensions),
                         [](const auto& info) { return std::string(info.param.name); });

class Waking : public PostacUpdate {
  protected:
    // A character suspended in its phase with its target far away.
    strpostac* Suspended(const char* phase) {
        // Runs at most four frames, stopping early once suspended; callers assert it did suspend.
        strpostac* p = Make("ramowy", "spiacy");
        if (!p) return nullptr;
        g_PostacMgr.SetFaza(p, phase);
        p->hTarget = TargetAt(p->vPosition + math::Vec3{40000, 0, 0}, p);
        p->fRetargetTimer = 1e6f; // it keeps this target rather than the player
        for (int i = 0; i < 4 && !p->bSuspended; ++i)
            Frame();
        return p;
    }
    // Frames until it wakes (0 when it sleeps through `limit`).
    static int FramesToWake(strpostac* p, int limit) {
        // Returns the frame on which bSuspended cleared, counting from 1.
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (!p->bSuspended) return frame;
        }
        return 0;
    }
};

// 120 frames with the target 40000 away never wake it. With the target at 1000, each seed restarts
// the timer at 0 and wakes on a multiple of 6 frames. Waking restores the remembered phase and
// clears the count and the stored name. Suspend then puts it back to sleep for the next seed.
TEST_F(Waking, TheDrawWakesOnlyOnTheTicksWhenTheTargetIsNear) {
    strpostac* p = Suspended("drugi");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bSuspended, 1);
    EXPECT_EQ(FramesToWake(p, 120), 0) << "beyond the distance nothing wakes it";
    TargetAt(p->vPosition + math::Vec3{1000, 0, 0}, p);
    for (uint32_t seed : {1u, 7u, 12345u}) {
        os::Srand(seed);
        p->fSuspendTimer = 0;
        const int frames = FramesToWake(p, 400);
        ASSERT_GT(frames, 0) << seed;
        // The wake timer reaches 0.3 s on every sixth frame of 0.05 s.
        EXPECT_EQ(frames % 6, 0) << "seed " << seed << " woke on frame " << frames;
        EXPECT_STREQ(p->pFaza->name, "drugi") << "the remembered phase resumes";
        EXPECT_EQ(p->dwSuspendFrames, 0u);
        EXPECT_STREQ(p->szSuspendedPhase, "");
        g_PostacMgr.Suspend(p);
        ASSERT_EQ(p->bSuspended, 1);
    }
}

// A target at (100, 32, 0) from it is seen at the first look, so it wakes on frame 6, the first
// tick.
TEST_F(Waking, SightWakesOnTheFirstTick) {
    strpostac* p = Suspended("drugi");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bSuspended, 1);
    // Close beside it: seen at the first look.
    TargetAt(p->vPosition + math::Vec3{100, 32, 0}, p);
    p->fSuspendTimer = 0;
    os::Srand(3);
    EXPECT_EQ(FramesToWake(p, 6), 6);
    EXPECT_STREQ(p->pFaza->name, "drugi");
}

// With the stored phase name emptied and the target within range at 1000, StopSuspended wakes it
// into "estimate" and prints a line naming the character.
TEST_F(Waking, WithoutARememberedPhaseItGoesToEstimateAndSaysSo) {
    strpostac* p = Suspended("drugi");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bSuspended, 1);
    p->szSuspendedPhase[0] = 0;
    p->fDistanceToTarget = 1000;
    g_Console.Print(kMark);
    g_PostacMgr.StopSuspended(p);
    EXPECT_EQ(p->bSuspended, 0);
    EXPECT_STREQ(p->pFaza->name, "estimate");
    EXPECT_NE(Printed().find("spiacy StopSuspended ustawia estimate"), std::string::npos) << Printed();
}

// 36001 is beyond the distance and is refused; a dead character is refused even at 100.
TEST_F(Waking, StopSuspendedRefusesAFarTargetAndTheDead) {
    strpostac* p = Suspended("drugi");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bSuspended, 1);
    p->fDistanceToTarget = 36001;
    g_PostacMgr.StopSuspended(p);
    EXPECT_EQ(p->bSuspended, 1);
    p->fDistanceToTarget = 100;
    p->bDead = 1;
    g_PostacMgr.StopSuspended(p);
    EXPECT_EQ(p->bSuspended, 1);
}

// The offset's height is ignored: (30000, -40000) has length 50000, so it faces (0.6, 0, -0.8).
// The model's forward, vFacing and vTurnFacing all take that value.
TEST_F(Waking, ASuspendedCharacterFacesItsTargetLevel) {
    strpostac* p = Suspended("drugi");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bSuspended, 1);
    TargetAt(p->vPosition + math::Vec3{30000, 5000, -40000}, p);
    Frame();
    const math::Vec3 expected{0.6f, 0.0f, -0.8f};
    const orientation& o = p->hObjects[0]->Orientation;
    EXPECT_NEAR(o.forward.x, expected.x, 1e-4f);
    EXPECT_NEAR(o.forward.y, 0.0f, 1e-4f);
    EXPECT_NEAR(o.forward.z, expected.z, 1e-4f);
    EXPECT_NEAR(p->vFacing.x, expected.x, 1e-4f);
    EXPECT_NEAR(p->vTurnFacing.z, expected.z, 1e-4f);
}

// ---- The end of a phase's animation ------------------------------------------------------------

constexpr const char* kEndScript = R"(postac konczy
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi
loop
faza raz
animacja stoi
on_koniec stoi
faza bot_biegnie
bot
on_koniec stoi
)";

// Adds the "konczy" description to the arena's script folder and loads it once for the whole
// suite. It has a looping "stoi", a one-off "raz" and a bot phase, both ending in "stoi".
class PhaseAnimationEnd : public PostacUpdate {
  protected:
    static void SetUpTestSuite() {
        PostacUpdate::SetUpTestSuite();
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_konczy.txt", std::ios::binary)
            << kEndScript;
        g_PostacMgr.LoadPostacFile("scripts\\postacie\\zz_konczy.txt");
    }
    // Frames until the phase changes, at most `limit`; the model's
    // animation steps by the frame time first, as the engine's frame does.
    // `hold`, when given, runs before each frame.
    static int FramesIn(strpostac* p, const char* phase, int limit, const std::function<void()>& hold = {}) {
        // Returns limit when the phase never changed within it.
        int frames = 0;
        while (frames < limit && std::strcmp(p->szPhase, phase) == 0) {
            if (hold) hold();
            g_Engine.m_fFrameTime = kDt;
            if (ESkinMesh* skin = p->hObjects[0]->SkinMesh()) skin->Update();
            Frame();
            ++frames;
        }
        return frames;
    }
};

// One frame is too soon for "raz" to end. It then ends within 400 frames but after more than 5,
// falling back to "stoi" through on_koniec.
TEST_F(PhaseAnimationEnd, APhaseWithoutLoopEndsOnlyOnceItsAnimationHasRunOut) {
    strpostac* p = Make("konczy", "konczy");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "raz");
    ASSERT_STREQ(p->szPhase, "raz");
    ASSERT_FALSE(IsObjectAnimationFinished(p->hObjects[0]));
    FramesIn(p, "raz", 1);
    EXPECT_STREQ(p->szPhase, "raz") << "its animation has only begun";
    const int frames = FramesIn(p, "raz", 400);
    EXPECT_LT(frames, 400) << "it ends once the animation has run out";
    EXPECT_GT(frames, 5);
    EXPECT_STREQ(p->szPhase, "stoi");
}

// A standing bot's decision step loops a peek animation on its model and,
// every two seconds, sends a bot that sees the player close to its hiding or
// shooting phases (which this description lacks). The switch is held back
// here: this is about the phase's own end. The peek slows whatever the
// model plays to a tenth.
TEST_F(PhaseAnimationEnd, ABotPhaseRunsOnWhileItsModelLoopsAndEndsAfterAPlayedOnce) {
    // fBotTimer 10 keeps the bot from being intercepted early. noSwitch zeroes the decision timer
    // before every frame. For 200 frames the phase holds, because the peek it chose loops. A
    // one-off "stoi" of 2 s would take 40 frames at full speed, or about 400 at the peek's tenth,
    // so it must end between 300 and 600 frames and go to "stoi" without being suspended.
    strpostac* p = Make("konczy", "konczy");
    ASSERT_NE(p, nullptr);
    p->fBotTimer = 10.0f; // no early-run interception
    g_PostacMgr.SetFaza(p, "bot_biegnie");
    ASSERT_STREQ(p->szPhase, "bot_biegnie");
    ASSERT_NE(p->pPlace, nullptr) << "a bot without a node stops at the node search";
    const auto noSwitch = [p] { p->fDecisionTimer = 0.0f; };
    EXPECT_EQ(FramesIn(p, "bot_biegnie", 200, noSwitch), 200);
    EXPECT_EQ(p->bPeekChosen, 1);
    EXPECT_EQ(p->bAnimationLoop, 1) << p->szAnimation;
    // "stoi" runs 2 s: 40 frames at full speed, 400 at the peek's tenth.
    SetObjectAnimation(p->hObjects[0], "stoi", false, 0.0, 1.0);
    p->fBotTimer = 10.0f;
    const int frames = FramesIn(p, "bot_biegnie", 600, noSwitch);
    EXPECT_LT(frames, 600);
    EXPECT_GT(frames, 300) << "slowed to a tenth";
    EXPECT_STREQ(p->szPhase, "stoi");
    EXPECT_EQ(p->bSuspended, 0);
}

} // namespace

} // namespace postac_update_test
