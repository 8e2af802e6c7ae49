// Bots on the arena: the peek they choose and its pace, the flight from a
// grenade, the decision step (seeded), shooting only what they see, the
// first-sight bark; the finale's ladder against a fixture object carrying
// "chwytak" (the climb, the hang, the fall, the landing) and the jump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Options.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/actors/PostacPlayerArena.h"
#include "tests/actors/StickDraws.h"
#include "tests/support/PanelShown.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_bot_test {

namespace {

using support::AnyDraw;
using support::kMark;
using support::PostacPlayerArena;
// Frame time given to both the manager and the engine each test; the ladder numbers follow from
// it: a climb of 240 per second moves 12 a frame, and a fall gaining 600 per second gains 30 a
// frame.
constexpr float kDt = 0.05f;

// Script loaded once for the suite; each phase after "stoi" is marked bot. The tests show "czeka"
// ending into "stoi" after its third idle decision, "gora" peeking high whatever the draw,
// "twardy" refusing cover where "czeka" takes it, and "slepy" never noticing the player.
constexpr const char* kScript = R"(postac bot
model models\manekin\manekin.x
weapon Glock
default_faza bot_stoi
faza stoi
animacja stoi
loop
faza bot_stoi
bot
faza bot_do_strzalu
bot
faza bot_chowa_sie
bot
faza czeka
bot
on_koniec stoi
faza gora
bot
tylko_gora
faza twardy
bot
nie_odbiegaj
on_koniec stoi
faza slepy
bot
ignore_player
)";

// An open stretch of the arena's east floor.
const math::Vec3 kAt{1192, 0, -700};

// Last key handed to the SetNewTask hook, cleared each test so that an empty string means no task
// was set.
std::string g_Task;
// Number of BeginFinalCut hook calls since SetUp.
int g_FinalCuts = 0;
// The helicopter standing in for the finale's, whose "chwytak" the grip hook
// answers with.
ObjectRecord* g_Helicopter = nullptr;

// Arena fixture with the bot script, a model that has a "chwytak" socket, and hooks that record
// tasks and final cuts and answer the ladder grip from g_Helicopter.
class PostacBot : public PostacPlayerArena {
  protected:
    // Runs once for the suite: loads the script, builds the socketed model, then installs the
    // hooks.
    static void SetUpTestSuite() {
        PostacPlayerArena::SetUpWithScript("zz_bot.txt", kScript);
        // The finale's helicopter stands in as a model with a "chwytak".
        namespace fs = std::filesystem;
        // The drabinka folder is a full copy of the manekin model, so it loads the same mesh.
        const fs::path from = data_->Dir() / "models" / "manekin", to = data_->Dir() / "models" / "drabinka";
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Written after the copy because the file goes into the copied folder; the socket sits on
        // Bip01 with zero offset and rotation.
        std::ofstream(to / "sockets.txt", std::ios::binary) << "chwytak Bip01 0.0 0.0 0.0 0 0 0\n";
        // Starts from the installed hooks, so only these three are replaced and the rest keep
        // working.
        actorhooks::Hooks h = actorhooks::Installed();
        h.SetNewTask = [](const char* key) { g_Task = key; };
        h.BeginFinalCut = [] { ++g_FinalCuts; };
        // Answers false while no helicopter is set, so ladder code run without a fixture finds no
        // grip.
        h.LadderGrip = [](math::Vec3* out) {
            orientation o;
            return g_Helicopter && ReadObjectSocket(g_Helicopter, "chwytak", out, &o);
        };
        actorhooks::Install(h);
    }
    support::TextTableLoaded texts_;
    void SetUp() override {
        PostacPlayerArena::SetUp();
        // Both clocks share kDt, so per-frame steps in bot and ladder code match the expected
        // arithmetic.
        g_PostacMgr.m_fFrameTime = kDt;
        g_Engine.m_fFrameTime = kDt;
        // Camera and player sit 3000 ahead on z, matching the 3000 distances Bot() writes, so by
        // default the player is far away.
        g_Camera.SetPosition(kAt + math::Vec3{0, 64, 3000});
        g_Player.m_vPosition = kAt + math::Vec3{0, 0, 3000};
        g_Task.clear();
        // The landing count lives in the global manager and would otherwise carry from one test
        // into the next.
        g_PostacMgr.m_dwLadderLandings = 0;
        g_FinalCuts = 0;
        support::ClearPanelText();
        PlayerDead = MissionFailed = 0;
    }
    void TearDown() override {
        // The fixture object is deleted first, then g_Helicopter is cleared, so the grip hook
        // cannot reach a deleted object.
        if (fixture_) g_Engine.DeleteObject(fixture_);
        fixture_ = g_Helicopter = nullptr;
        // Also removes any leftover object flagged 4096, such as a grenade left behind when an
        // assertion ends a test before its own delete.
        for (int slot : g_Engine.SlotsBelowHighWater())
            if (ObjectRecord* h = g_Engine.Object(slot); h && h->bUsed && (h->dwKindFlags & 4096))
                g_Engine.DeleteObject(h);
        PostacPlayerArena::TearDown();
        // Puts the player back at the origin, since SetUp and some tests move him.
        g_Player.m_vPosition = {0, 64, 0};
    }
    // A bot standing in the phase, its peek chosen, its target the player.
    strpostac* Bot(const char* phase = "czeka") {
        // Make may fail; Bot then returns null and every caller asserts on it.
        strpostac* p = Make("bot", "bot", kAt);
        if (!p) return nullptr;
        p->vPosition = kAt;
        // A bot timer of 10 lets the decision tests show that a phase switch leaves it alone.
        p->fBotTimer = 10.0f;
        g_PostacMgr.SetFaza(p, phase);
        // The peek is chosen beforehand, so BotChooseAction takes no random draw for it unless a
        // test clears the flag.
        p->bPeekChosen = 1;
        std::snprintf(p->szPeekAnimation, sizeof p->szPeekAnimation, "strzela_wychyl_dol");
        p->hTarget = g_Player.m_hObject;
        p->vTargetPosition = g_Player.m_vPosition;
        // All three distances equal the player's 3000 offset, keeping the bot far unless a test
        // overrides them.
        p->fDistanceToCamera = p->fDistanceToTarget = p->fDistanceToPlayer = 3000.0f;
        return p;
    }
    // Loads the copied drabinka model so that the object carries the "chwytak" socket. It is
    // stored both for TearDown to delete and for the grip hook to read.
    ObjectRecord* Helicopter(const math::Vec3& at) {
        fixture_ = g_Engine.CreateObject(OT_SKINMESH, "models\\drabinka\\manekin.x", 1, 0, at.data());
        g_Helicopter = fixture_;
        return fixture_;
    }
    // Playback speed of channel 0 on the bot's first object, which the peek test expects to be
    // 0.2.
    static double ChannelSpeed(strpostac* p) { return p->hObjects[0]->SkinMesh()->m_Channels[0].dSpeed; }
    static bool Said(const std::string& line) { return Printed().find(line) != std::string::npos; }

    ObjectRecord* fixture_ = nullptr;
};

// ---- The peek -------------------------------------------------------------------------------------------

struct PeekChoiceCase {
    const char* name;
    const char* phase;
    // Optional change applied to the bot after its peek flag is cleared and before the draw.
    std::function<void(strpostac*)> set;
    // Tests that the first random draws must pass; SeedFor finds a seed that produces them.
    std::vector<support::DrawTest> draws;
    // Expected name, written both as the remembered peek and as the current animation.
    const char* animation;
};

class PeekChoice : public PostacBot, public ::testing::WithParamInterface<PeekChoiceCase> {};

TEST_P(PeekChoice, LowSevenTimesInEightUnlessOnlyUpAlwaysLowOnALadderOrArmoured) {
    const PeekChoiceCase& c = GetParam();
    strpostac* p = Bot(c.phase);
    ASSERT_NE(p, nullptr);
    // Cleared so BotChooseAction has to choose the peek in this call.
    p->bPeekChosen = 0;
    if (c.set) c.set(p);
    os::Srand(support::SeedFor(c.draws).seed);
    g_PostacMgr.BotChooseAction(p);
    EXPECT_STREQ(p->szPeekAnimation, c.animation);
    EXPECT_STREQ(p->szAnimation, c.animation);
    EXPECT_EQ(p->bPeekChosen, 1);
    EXPECT_EQ(p->bRePeek, 0);
    EXPECT_EQ(p->bPeekAnimationLoop, 1);
    EXPECT_NEAR(ChannelSpeed(p), 0.2, 1e-6);
}

bool LowDraw(int r) {
    // True for seven of every eight values: 9 gives 9&7 = 1 (low), while 16 gives 0.
    return (r & 7) != 0;
}
bool HighDraw(int r) {
    return (r & 7) == 0;
}

// Each case names the phase, the change made, the draw and the expected peek. A ladder or armour
// forces the low peek even on a high draw; the "gora" phase forces the high one.
const PeekChoiceCase kPeekChoices[] = {
    {"LowOnADrawNotAMultipleOf8", "czeka", {}, {LowDraw}, "strzela_wychyl_dol"},
    {"HighOnAMultipleOf8", "czeka", {}, {HighDraw}, "strzela_wychyl_gora"},
    {"OnlyUpIsHighWhateverTheDraw", "gora", {}, {LowDraw}, "strzela_wychyl_gora"},
    {"OnALadderAlwaysLow",
     "gora",
     [](strpostac* p) { p->hLadder = p->hObjects[0]; },
     {HighDraw},
     "strzela_wychyl_dol"},
    {"ArmouredAlwaysLow",
     "gora",
     [](strpostac* p) { p->bZbrojnyExtra = 1; },
     {HighDraw},
     "strzela_wychyl_dol"},
    // The armed byte only chooses the voices: an armed bot without armour
    // draws its peek like any other.
    {"ArmedButUnarmouredDraws",
     "czeka",
     [](strpostac* p) { p->bZbrojny = 1; },
     {HighDraw},
     "strzela_wychyl_gora"},
    {"AskedAgainChoosesAgain",
     "czeka",
     [](strpostac* p) {
         // The chosen flag stays set here; the re-peek flag alone has to trigger a new choice.
         p->bPeekChosen = 1;
         p->bRePeek = 1;
     },
     {HighDraw},
     "strzela_wychyl_gora"},
    {"WithoutARememberedNameChoosesAgain",
     "czeka",
     [](strpostac* p) {
         p->bPeekChosen = 1;
         // An empty remembered name also forces a new choice while the chosen flag is still set.
         p->szPeekAnimation[0] = 0;
     },
     {HighDraw},
     "strzela_wychyl_gora"},
};
// Each case takes its name from the table, so a failure shows which case failed.
INSTANTIATE_TEST_SUITE_P(Bot, PeekChoice, ::testing::ValuesIn(kPeekChoices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacBot, AChosenPeekIsKeptAndSlowsToATenthAfterAFifthOfASecond) {
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    p->bPeekChosen = 0;
    g_PostacMgr.BotChooseAction(p);
    ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    skin->SetAnimationSpeed(1.0);
    // Copied into a std::string so the later check compares the text and not a pointer into the
    // bot.
    const std::string chosen = p->szPeekAnimation;
    // Exactly 0.2 is not yet past the limit, so the speed set just above must stay at 1.0.
    p->fPeekTimer = 0.2f;
    g_PostacMgr.BotChooseAction(p);
    EXPECT_EQ(skin->m_dAnimationSpeed, 1.0) << "not yet past 0.2 s";
    EXPECT_EQ(p->szPeekAnimation, chosen) << "chosen once";
    p->fPeekTimer = 0.21f;
    // A pending hit keeps full speed even past 0.2 s; clearing it lets the next call slow the peek
    // to 0.1.
    p->bHitPending = 1;
    g_PostacMgr.BotChooseAction(p);
    EXPECT_EQ(skin->m_dAnimationSpeed, 1.0) << "a hit reaction plays";
    p->bHitPending = 0;
    g_PostacMgr.BotChooseAction(p);
    EXPECT_NEAR(skin->m_dAnimationSpeed, 0.1, 1e-6);
    EXPECT_EQ(p->bPeekDone, 0);
}

// ---- Fleeing a grenade --------------------------------------------------------------------------------

TEST_F(PostacBot, ALiveGrenadeNearSendsTheBotToCoverUnlessItMayNotRunOff) {
    // The same grenade tried against a phase that may run to cover and one that may not.
    for (const auto& [phase, expected] :
         {std::pair{"czeka", "bot_chowa_sie"}, std::pair{"twardy", "twardy"}}) {
        strpostac* p = Bot(phase);
        ASSERT_NE(p, nullptr);
        // Timers that could otherwise decide first are set so that the grenade decides.
        p->fFleeTimer = 0.3f;
        p->fTimeInPhase = 7.0f;
        p->fRouteTimers[0] = 3.0f;
        p->fDecisionTimer = 0.0f;
        // Grenade placed 200 east of the bot, a distance the test treats as near.
        ObjectRecord* grenade = g_Engine.CreateObject(OT_MESH, "prefabs\\bronie\\granat.x", 385, 0,
                                                      (kAt + math::Vec3{200, 0, 0}).data());
        ASSERT_NE(grenade, nullptr);
        // Sets kind flag 4096 on the grenade; TearDown sweeps objects with that flag.
        SetObjectKindFlags(grenade, 4096, ~0u);
        g_PostacMgr.BotChooseAction(p);
        EXPECT_STREQ(p->szPhase, expected);
        g_Engine.DeleteObject(grenade);
        // Each pass deletes its bot, so the second phase starts with a fresh one.
        g_PostacMgr.DeletePostac(p);
    }
}

// ---- The decision ---------------------------------------------------------------------------------------

constexpr const char* kIdle = "(idle)";    // nothing chosen: the timers restart, the count rises
// Compared by pointer in the test, so no phase name can be mistaken for either marker.
constexpr const char* kNoDecision = "(-)"; // too early to decide

struct DecisionCase {
    const char* name;
    const char* phase;
    // Decision timer, seeing time, and distances to the camera and to the target.
    float timer, seeing, camera, target;
    uint32_t decisions;
    std::vector<support::DrawTest> draws;
    const char* outcome;
    std::function<void(strpostac*)> set = {};
};

class Decision : public PostacBot, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, TheFirstBranchThatHoldsDecides) {
    const DecisionCase& c = GetParam();
    strpostac* p = Bot(c.phase);
    ASSERT_NE(p, nullptr);
    p->fDecisionTimer = c.timer;
    p->fSeeing = c.seeing;
    p->fDistanceToCamera = c.camera;
    p->fDistanceToTarget = c.target;
    p->dwDecisions = c.decisions;
    // Nonzero values let the test tell whether a decision reset the time in phase.
    p->fTimeInPhase = 1.5f;
    p->fBotTimer = 0.5f;
    if (c.set) c.set(p);
    os::Srand(support::SeedFor(c.draws).seed);
    g_PostacMgr.BotChooseAction(p);
    // Too early: phase, timer, count and time in phase must all be left alone.
    if (c.outcome == kNoDecision) {
        EXPECT_STREQ(p->szPhase, c.phase);
        EXPECT_EQ(p->fDecisionTimer, c.timer);
        EXPECT_EQ(p->dwDecisions, c.decisions);
        EXPECT_EQ(p->fTimeInPhase, 1.5f);
        return;
    }
    // An idle decision keeps the phase but resets both timers and raises the count by one.
    if (c.outcome == kIdle) {
        EXPECT_STREQ(p->szPhase, c.phase);
        EXPECT_EQ(p->fDecisionTimer, 0.0f);
        EXPECT_EQ(p->fTimeInPhase, 0.0f);
        EXPECT_EQ(p->dwDecisions, c.decisions + 1);
        return;
    }
    EXPECT_STREQ(p->szPhase, c.outcome);
    EXPECT_EQ(p->fBotTimer, 10.0f) << "the switch is not sent back to standing";
    EXPECT_EQ(p->fDecisionTimer, 10.0f);
    // A phase switch resets the idle-decision count.
    EXPECT_EQ(p->dwDecisions, 0u);
}

bool Odd(int r) {
    return (r & 1) != 0;
}
bool Even(int r) {
    return (r & 1) == 0;
}
bool FifthDraw(int r) {
    // True for one value in five, for example 10, and false for 11.
    return r % 5 == 0;
}
bool NotFifth(int r) {
    return r % 5 != 0;
}
// Hanging on a ladder raises the first decision point from 2 s to 4 s.
void OnLadder(strpostac* p) {
    p->hLadder = p->hObjects[0];
    p->bHanging = 1;
}

// Boundary values show where each branch starts. Seeing 0.4 against 0.39 decides between cover and
// an odd draw for shooting. Target at 1201 shoots while 1200 idles; camera at 960 can still reach
// cover on a fifth while 961 idles. Unseen, 2640 can still shoot on an odd draw while 2641 idles.
const DecisionCase kDecisions[] = {
    {"Under2SecondsNothing", "czeka", 1.99f, 0.5f, 400, 400, 0, {}, kNoDecision},
    {"OnALadderUnder4Nothing", "czeka", 3.99f, 0.5f, 400, 400, 0, {}, kNoDecision, OnLadder},
    {"OnALadderAt4Decides", "czeka", 4.0f, 0.5f, 400, 400, 0, {}, "bot_chowa_sie", OnLadder},
    {"SeenBrieflyClose", "czeka", 2.0f, 0.4f, 480, 400, 0, {}, "bot_chowa_sie"},
    {"SeenBrieflyCloseMayNotRunOffGoesToShoot", "twardy", 2.0f, 0.4f, 480, 400, 0, {}, "bot_do_strzalu"},
    {"SeenUnder0_4CloseDrawsForTheShootingPoint", "czeka", 2.0f, 0.39f, 480, 400, 0, {Odd}, "bot_do_strzalu"},
    {"SeenUnder0_4CloseEvenDrawIdles", "czeka", 2.0f, 0.39f, 480, 400, 0, {Even}, kIdle},
    {"SeenLongTargetFar", "czeka", 2.0f, 2.5f, 2000, 1201, 0, {}, "bot_do_strzalu"},
    {"SeenLongTargetAt1200Idles", "czeka", 2.0f, 2.5f, 2000, 1200, 0, {}, kIdle},
    {"SeenAWhileNearOnAFifth", "czeka", 2.0f, 1.2f, 960, 1000, 0, {FifthDraw}, "bot_chowa_sie"},
    {"SeenAWhileNearOtherwiseIdles", "czeka", 2.0f, 1.2f, 960, 1000, 0, {NotFifth}, kIdle},
    {"SeenAWhileNearMayNotRunOffIdles", "twardy", 2.0f, 1.2f, 960, 1000, 0, {FifthDraw}, kIdle},
    {"SeenAWhileAt961Idles", "czeka", 2.0f, 1.2f, 961, 1000, 0, {}, kIdle},
    {"UnseenInRangeOnAnOddDraw", "czeka", 2.0f, 0.0f, 2640, 3000, 0, {Odd}, "bot_do_strzalu"},
    {"UnseenOutOfRangeIdles", "czeka", 2.0f, 0.0f, 2641, 3000, 0, {}, kIdle},
    {"ThirdIdleDecisionEndsThePhase", "czeka", 2.0f, 0.0f, 3000, 3000, 3, {}, "stoi"},
    {"SecondIdleDecisionIdlesAgain", "czeka", 2.0f, 0.0f, 3000, 3000, 2, {}, kIdle},
    {"SeenCloseWinsOverTheCount", "czeka", 2.0f, 0.5f, 400, 400, 5, {}, "bot_chowa_sie"},
};
// Named instances as for the peek cases.
INSTANTIATE_TEST_SUITE_P(Bot, Decision, ::testing::ValuesIn(kDecisions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacBot, ABotInCoverOrWithoutAPhaseDecidesNothing) {
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    p->fDecisionTimer = 5.0f;
    p->fSeeing = 1.0f;
    p->fDistanceToCamera = 100.0f;
    // A bot in cover decides nothing, though its timer is past 2 s and the player is seen close
    // by.
    p->bStick = 1;
    g_PostacMgr.BotChooseAction(p);
    EXPECT_STREQ(p->szPhase, "czeka");
    EXPECT_EQ(p->fDecisionTimer, 5.0f);
}

// ---- The bot's frame ------------------------------------------------------------------------------------

// The player 500 ahead of a bot in the open: one that sees him barks once
// and fires; one that cannot see him never does. Both run 1.9 s, short of
// their first decision at 2: one in two, it sends a bot that has not seen
// him for a while (the blind one) to a shooting point, into a phase that
// sees.
TEST_F(PostacBot, ABotShootsOnlyWhatItSeesAndBarksAtFirstSightOnce) {
    for (const char* phase : {"slepy", "bot_stoi"}) {
        const bool sees = std::string(phase) == "bot_stoi";
        // The blind one has the player behind it, or it would see him in
        // its first phase, before the blind one is set.
        const float ahead = sees ? 500.0f : -500.0f;
        g_Camera.SetPosition(kAt + math::Vec3{0, 64, ahead});
        g_Player.m_vPosition = kAt + math::Vec3{0, 0, ahead};
        strpostac* p = Bot(phase);
        ASSERT_NE(p, nullptr);
        p->fDecisionTimer = 0;
        g_PostacMgr.m_dwShotsFired = 0;
        uint32_t firstSights = 0;
        // 38 frames of 0.05 s give 1.9 s, short of the decision at 2 s.
        for (int i = 0; i < 38; ++i) {
            const uint8_t before = p->bFirstSeenBark;
            Frame();
            // Counts only a flag going from 0 to 1, so a second bark in the run would push the
            // count to 2.
            firstSights += !before && p->bFirstSeenBark;
        }
        EXPECT_EQ(p->bFirstSeen, sees ? 1 : 0) << phase << " now " << p->szPhase;
        EXPECT_EQ(p->bFirstSeenBark, sees ? 1 : 0) << phase;
        EXPECT_EQ(firstSights, sees ? 1u : 0u) << phase;
        if (sees)
            EXPECT_GT(g_PostacMgr.m_dwShotsFired, 0u) << "1.9 s in sight";
        else
            EXPECT_EQ(g_PostacMgr.m_dwShotsFired, 0u);
        g_PostacMgr.DeletePostac(p);
    }
}

TEST_F(PostacBot, ADeadBotIsNoLongerABot) {
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    g_PostacMgr.Zabij(p, p->vPosition + math::Vec3{0, 0, 100});
    ASSERT_EQ(p->bDead, 1);
    // The bot flag is set again by hand, so the update itself must clear it for a dead bot.
    p->bBot = 1;
    g_PostacMgr.BotUpdatePostac(p);
    EXPECT_EQ(p->bBot, 0);
}

// ---- The finale's ladder --------------------------------------------------------------------------------

TEST_F(PostacBot, TheClimberGoesToTheGripAt240AndHoldsThereWithin4) {
    // Helicopter 300 above the open floor.
    ObjectRecord* helicopter = Helicopter(kAt + math::Vec3{0, 300, 0});
    ASSERT_NE(helicopter, nullptr);
    // Node matrices are updated before the socket is read, so the grip position comes from the
    // posed mesh.
    helicopter->SkinMesh()->UpdateNodeMatrices();
    math::Vec3 grip;
    orientation o;
    ASSERT_TRUE(ReadObjectSocket(helicopter, "chwytak", &grip, &o));
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    p->hLadder = helicopter;
    p->bHanging = 1;
    p->dwLadderState = 0;
    // 100 below the grip, one frame climbs 240 × 0.05 = 12 and ends 88 below.
    p->vPosition = grip - math::Vec3{0, 100, 0};
    // A looping animation in play keeps the ladder in its climbing state 0.
    p->hObjects[0]->SkinMesh()->SetAnimation("strzela_wychyl_gora", true, 0.5, 1.0);
    g_PostacMgr.LadderUpdatePostac(p);
    EXPECT_NEAR(p->vPosition.y, grip.y - 100 + 240 * kDt, 1e-3f);
    EXPECT_EQ(p->dwLadderState, 0u) << "the climb's animation plays";
    // 3.9 below the grip, which is within 4, so the bot ends exactly on the grip.
    p->vPosition = grip - math::Vec3{0, 3.9f, 0};
    g_PostacMgr.LadderUpdatePostac(p);
    EXPECT_EQ(p->vPosition, grip);
    // It hangs on when the grip moves, and hangs once the climb ends.
    p->hObjects[0]->SkinMesh()->m_dwChannelState[0] = ESkinMesh::CHANNEL_NEVER_STARTED;
    g_PostacMgr.LadderUpdatePostac(p);
    EXPECT_EQ(p->dwLadderState, 1u);
    EXPECT_STREQ(p->szAnimation, "wisi_na_drabince");
    EXPECT_EQ(p->bAnimationLoop, 1);
}

TEST_F(PostacBot, ShotOffTheLadderItFallsFasterToTheFloorAndLandsOnIt) {
    ObjectRecord* helicopter = Helicopter(kAt + math::Vec3{0, 300, 0});
    ASSERT_NE(helicopter, nullptr);
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    p->hLadder = helicopter;
    p->bHanging = 1;
    p->dwLadderState = 1;
    // Two hits while hanging drop the bot into falling, state 2.
    p->dwLadderHits = 2;
    g_PostacMgr.LadderUpdatePostac(p);
    ASSERT_EQ(p->dwLadderState, 2u);
    EXPECT_STREQ(p->szAnimation, "spada_z_drabinki");
    p->vPosition = kAt + math::Vec3{0, 200, 0};
    // Speed: 30, 60, ... by 600/s, capped at 900; each frame down by it.
    float y = 200.0f, speed = 0.0f;
    int frames = 0;
    // The 200-frame bound stops the loop if the bot never lands.
    while (p->dwLadderState == 2 && frames < 200) {
        speed = std::min(speed + 600.0f * kDt, 900.0f);
        const float expected = y - speed * kDt;
        g_PostacMgr.LadderUpdatePostac(p);
        ++frames;
        if (p->dwLadderState == 2) {
            EXPECT_NEAR(p->vPosition.y - kAt.y, expected, 1e-3f) << frames;
            y = expected;
        } else {
            EXPECT_LE(expected, 0.0f) << "lands when the floor lies within this frame's fall";
        }
    }
    EXPECT_EQ(p->dwLadderState, 3u);
    EXPECT_NEAR(p->vPosition.y, 0.0f, 0.05f);
}

struct LandingCase {
    const char* name;
    float health;
    uint32_t landingsBefore;
    float healthAfter;
    bool finalCut;
};

class Landing : public PostacBot, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(Landing, CostsHealthAndSendsItBackOrEndsTheFinale) {
    const LandingCase& c = GetParam();
    ObjectRecord* helicopter = Helicopter(kAt + math::Vec3{0, 300, 0});
    strpostac* p = Bot();
    ASSERT_TRUE(p && helicopter);
    p->hLadder = helicopter;
    p->bHanging = 1;
    p->bStick = 1;
    // State 3 is the landing; while its animation plays the bot keeps hanging.
    p->dwLadderState = 3;
    p->fHealth = c.health;
    p->bRePeek = 0;
    p->bPeekChosen = 1;
    g_PostacMgr.m_dwLadderLandings = c.landingsBefore;
    p->hObjects[0]->SkinMesh()->SetAnimation("strzela_wychyl_gora", true, 0.5, 1.0);
    g_PostacMgr.LadderUpdatePostac(p);
    EXPECT_EQ(p->bHanging, 1) << "while its animation plays";
    p->hObjects[0]->SkinMesh()->m_dwChannelState[0] = ESkinMesh::CHANNEL_NEVER_STARTED;
    g_PostacMgr.LadderUpdatePostac(p);
    // A landing costs 100 health but never leaves less than 9: 250 goes to 150, 50 goes to 9.
    EXPECT_EQ(p->fHealth, c.healthAfter);
    EXPECT_EQ(p->bHanging, 0);
    EXPECT_EQ(p->bStick, 0);
    EXPECT_EQ(g_PostacMgr.m_dwLadderLandings, c.landingsBefore + 1);
    EXPECT_EQ(g_FinalCuts, c.finalCut ? 1 : 0);
    // A subtitle is shown only when the landing ends the finale.
    EXPECT_EQ(support::SubtitleShown() != "", c.finalCut);
    if (c.finalCut) {
        EXPECT_EQ(g_Task, "");
        return;
    }
    EXPECT_STREQ(p->szPhase, "bot_stoi");
    EXPECT_EQ(g_Task, "L10O3");
    // Going back also asks for a fresh peek and stops any path walk.
    EXPECT_EQ(p->bRePeek, 1);
    EXPECT_EQ(p->bPeekChosen, 0);
    EXPECT_EQ(p->bWalkingPath, 0);
}

// The landing count is checked after it is raised: 38 before makes the 39th, which goes back, and
// 39 before makes the 40th, which ends the finale.
const LandingCase kLandings[] = {
    {"Healthy", 250.0f, 0, 150.0f, false},
    {"NotBelow9", 50.0f, 0, 9.0f, false},
    {"The39thStillGoesBack", 250.0f, 38, 150.0f, false},
    {"The40thEndsTheFinale", 250.0f, 39, 150.0f, true},
};
INSTANTIATE_TEST_SUITE_P(Bot, Landing, ::testing::ValuesIn(kLandings),
                         [](const auto& info) { return std::string(info.param.name); });

struct JumpCase {
    const char* name;
    uint8_t armed, done;
    float timer, apart;
    bool jumps;
};

class LadderJump : public PostacBot, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(LadderJump, OnlyWhenArmedNotDoneAfter20SecondsUnder128Away) {
    const JumpCase& c = GetParam();
    // The helicopter high above: only the horizontal distance counts.
    ObjectRecord* helicopter = Helicopter(kAt + math::Vec3{c.apart, 500, 0});
    strpostac* p = Bot();
    ASSERT_TRUE(p && helicopter);
    p->hLadder = helicopter;
    p->bLadderJumpArmed = c.armed;
    p->bLadderJumpDone = c.done;
    p->fLadderJumpTimer = c.timer;
    // Nonzero hits and a marker animation show what a jump resets and what a refusal leaves
    // unchanged.
    p->dwLadderHits = 3;
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "przed");
    g_PostacMgr.UpdateLadderJump(p);
    EXPECT_EQ(p->bLadderJumpDone, c.jumps ? 1 : c.done);
    EXPECT_STREQ(p->szAnimation, c.jumps ? "skacze_na_drabinke" : "przed");
    EXPECT_EQ(g_Task, c.jumps ? "L10O2" : "");
    if (!c.jumps) return;
    EXPECT_EQ(p->dwLadderHits, 0u);
    EXPECT_EQ(p->bHanging, 1) << "the ladder's update takes it";
    EXPECT_EQ(p->dwLadderState, 0u);
}

// The edges of the rule: 127 away jumps while 128 does not, and 20 s jumps while 19.9 does not.
const JumpCase kJumps[] = {
    {"Jumps", 1, 0, 20.0f, 127.0f, true},  {"NotArmed", 0, 0, 20.0f, 0.0f, false},
    {"Done", 1, 1, 20.0f, 0.0f, false},    {"Under20Seconds", 1, 0, 19.9f, 0.0f, false},
    {"At128", 1, 0, 25.0f, 128.0f, false},
};
INSTANTIATE_TEST_SUITE_P(Bot, LadderJump, ::testing::ValuesIn(kJumps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace postac_bot_test
