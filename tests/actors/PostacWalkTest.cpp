// Characters walking in the arena on the program's own device: the path
// step's speeds, slow-down, carry, break-offs and ends; the partner runs;
// the segment start's bot check; the bots' random next node over a hand-made
// star of nodes; the run styles and the running bot's checks; the run orders
// of the world and the phases along a curve. Expected distances are worked
// out by hand from the frame time and the speeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "app/FileHelpers.h"
#include "platform/os/Os.h"
#include "tests/actors/PostacArena.h"
#include "world/BezierCamera.h"
#include "world/BezierMgr.h"

namespace postac_walk_test {

namespace {

using math::Vec3;
using support::kMark;
using support::PostacArena;

// The description that SetUpTestSuite writes and loads for every case. The force_speed values 500,
// 1 and 200 are the ones the speed cases work from. "uparty" carries nie_przerywaj, which the
// break-off test treats as unbreakable. The estimate lines in "uparty", "do_strzalu", "kryjowka",
// "do_mesha" and "szacuje" are why EnterPhase needs its fallback. "krzywa" and "lot" name
// walk_curve_0, which MakeCurve builds. The raw string keeps the single backslash of the model
// path as written.
constexpr const char* kWalkScript = R"(postac piechur
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi
loop
faza koniec
animacja stoi
loop
faza koniec_widzi
animacja stoi
loop
faza idzie
animacja stoi
loop
on_koniec koniec
on_koniec_widzi koniec_widzi
faza szybko
animacja stoi
loop
force_speed 500
on_koniec koniec
faza rowno
animacja stoi
loop
force_speed 1
on_koniec koniec
faza uparty
animacja stoi
loop
force_speed 200
nie_przerywaj
estimate_do_strzalu
on_koniec koniec
faza do_strzalu
animacja stoi
loop
force_speed 200
estimate_do_strzalu
on_koniec koniec
faza kryjowka
animacja stoi
loop
force_speed 200
estimate_kryjowka
on_koniec koniec
faza do_mesha
animacja stoi
loop
force_speed 200
estimate_do_mesha cel_obrotu
on_koniec koniec
faza szacuje
animacja stoi
loop
force_speed 200
faza_estimate
on_koniec koniec
faza bot_idzie
bot
faza bot_stoi
bot
faza po_biegu
animacja stoi
loop
faza krzywa
animacja stoi
loop
bezier walk_curve_0
on_koniec koniec
faza lot
animacja stoi
loop
bezier_flight
bezier_once walk_curve_0
on_koniec_bezier po_biegu
)";

// Fixture shared by most cases below. It holds a walking description, a straight curve, and
// helpers that put a character onto hand-given path points in a chosen phase.
class PostacWalk : public PostacArena {
  protected:
    // The arena's suite set-up runs first, so data_ and its directory exist before the description
    // is written there. The curve is built after the description is loaded.
    static void SetUpTestSuite() {
        PostacArena::SetUpTestSuite();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before LoadPostacFile reads the file. Binary mode writes the lines without newline
        // translation.
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_walk.txt", std::ios::binary) << kWalkScript;
        g_PostacMgr.LoadPostacFile("scripts\\postacie\\zz_walk.txt");
        MakeCurve();
    }
    // Resets the globals that cases change. Frame time 0.05 s is the base of every worked
    // distance: for example, the 320 cap gives 320 × 0.05 = 16 per frame.
    void SetUp() override {
        PostacArena::SetUp();
        g_Engine.m_bWorldPaused2 = 0;
        g_BezierCamera.m_bActive = 0;
        // From the first walk point (0, 0, 256) this is 3256 away, along −z.
        g_Player.m_vPosition = {0, 0, -3000}; // far away and behind
        g_PostacMgr.m_fFrameTime = 0.05f;
    }
    // Clears the two engine flags some cases set, before the arena's own tear-down runs.
    void TearDown() override {
        g_Engine.m_bWorldPaused2 = 0;
        g_Engine.m_bScriptedCamera = 0;
        PostacArena::TearDown();
    }

    // A straight curve of length 500 along +z from (0, 0, 256).
    static void MakeCurve() {
        // b is made first because a links to it through pNextInPath.
        BezierNode* b = g_BezierMgr.AllocNode();
        std::snprintf(b->szName, sizeof b->szName, "walk_curve_1");
        b->nr = 9001;
        b->vPosition = {0, 0, 756};
        b->dwNextNr = 0xFFFFFFFF;
        // As walk_curve_1, this lone node also serves below as a curve of no length.
        b->fValues[0] = 400.0f; // a mover stands still at a node of speed 0
        BezierNode* a = g_BezierMgr.AllocNode();
        std::snprintf(a->szName, sizeof a->szName, "walk_curve_0");
        a->nr = 9000;
        a->vPosition = {0, 0, 256};
        // Control points at one and two thirds of the way make the cubic a straight line traced at
        // an even rate. From z = 256 to 756 that gives the length of 500 that the curve tests
        // expect.
        a->vControl1 = {0, 0, 256 + 500.0f / 3};
        a->vControl2 = {0, 0, 256 + 1000.0f / 3};
        a->pNextInPath = b;
        a->fValues[0] = 400.0f; // the speed of a flight along it
        // Both nodes are sampled only after their positions, controls and link are set.
        BezierMgr::SampleNode(a);
        BezierMgr::SampleNode(b);
    }

    // A character of the walking description in the phase, with the given
    // points to walk from the first, its body facing along its way.
    strpostac* Walker(const char* phase, std::initializer_list<Vec3> points, const char* name = "piechur") {
        // The character is made at the first point. Each later step writes into its record
        // directly rather than through phase logic.
        strpostac* p = Make("piechur", name, *points.begin());
        if (!p) return nullptr;
        p->fBotTimer = 5.0f; // stood long enough to take a bot phase
        EnterPhase(p, phase);
        if (HasFatalFailure()) return nullptr;
        // The fixture's place becomes the current node and the only node of the list. Without a
        // node list StartPathSegment stops walking, as WithoutANodeListTheSegmentStartStopsWalking
        // shows.
        p->pPlace = &place_;
        p->pPathPlaces[0] = &place_;
        p->dwNumPathPlaces = 1;
        p->dwNumPathPoints = 0;
        // Points are copied in order, and dwNumPathPoints ends equal to the number given.
        for (const Vec3& v : points)
            p->vPathPoints[p->dwNumPathPoints++] = v;
        // Started without the bot check, so a bot phase is never stopped here for turning its back
        // on a threat.
        g_PostacMgr.StartPathSegment(p, false);
        // The body faces along the first segment, so no turning slow-down applies unless a case
        // turns it afterwards.
        p->oBody.InitDirection(p->vMoveDirection);
        return p;
    }
    // Returns an empty string for a character without a phase, so strcmp and EXPECT_STREQ never
    // receive a null pointer.
    static const char* Phase(const strpostac* p) { return p->pFaza ? p->pFaza->name : ""; }

    // A phase with a route order (an estimate) plans its route on the switch.
    // From this fixture's lone node no route comes out, and the failed
    // estimate falls back to "bot_stoi" as it must; the character then enters
    // the phase as a launched walk leaves it, to walk the case's own points.
    static void EnterPhase(strpostac* p, const char* phase) {
        g_PostacMgr.SetFaza(p, phase);
        // The normal switch worked, so nothing more is needed.
        if (std::strcmp(Phase(p), phase) == 0) return;
        strFaza* f = g_PostacMgr.FindFaza(p->pDsc, phase);
        ASSERT_NE(f, nullptr) << phase;
        // Checks that the switch failed only through the estimate, not through a missing phase.
        ASSERT_GE(p->dwFailedEstimates, 1u) << phase << " left only through its failed estimate";
        // Sets the fields the phase switch would have set. Clearing dwFailedEstimates keeps the
        // failure from leaking into the case's own checks. "%s" copies the name cut to the buffer
        // and always terminated.
        p->pFaza = f;
        p->bBot = f->bot;
        p->bWasEstimate = f->faza_estimate;
        p->dwFailedEstimates = 0;
        std::snprintf(p->szPhase, sizeof p->szPhase, "%s", f->name);
    }
};

// ---- Speeds ------------------------------------------------------------------------------------

struct SpeedCase {
    // Used as the instantiated case's name suffix, so it must hold only letters, digits and
    // underscores.
    const char* name;
    const char* phase;
    float yaw;       // of the body from the way, degrees
    float frameTime; // seconds
    bool paused;     // the second pause flag
    bool bot;        // the bot byte with a run speed of 250
    float expected;  // distance covered in the frame
};

// Each SpeedCase runs one walk update from the start of a long segment.
class WalkSpeed : public PostacWalk, public ::testing::WithParamInterface<SpeedCase> {};

// Points 1000 apart mean no frame reaches the first point: at most 16 per frame. So
// fSegmentProgress and the z offset both equal the distance walked in the one frame.
TEST_P(WalkSpeed, OneFrameCoversTheDistanceItsRulesGive) {
    const SpeedCase& c = GetParam();
    strpostac* p = Walker(c.phase, {{0, 0, 256}, {0, 0, 1256}, {0, 0, 2256}});
    ASSERT_NE(p, nullptr);
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "idzie"); // 64 a second
    // Yaw in degrees turns the body in the xz plane: 0 gives (0, 0, 1) along the way, 90 gives (1,
    // 0, 0) across it, 180 gives (0, 0, −1) against it.
    const float yaw = math::ToRadian(c.yaw);
    p->oBody.InitDirection(Vec3{std::sin(yaw), 0, std::cos(yaw)});
    // Set after Walker, so a non-bot case with a bot phase still has bBot from the case.
    // fBotRunSpeed 250 only shows where bBot holds.
    p->bBot = c.bot;
    p->fBotRunSpeed = 250.0f;
    g_Engine.m_bWorldPaused2 = c.paused;
    g_PostacMgr.m_fFrameTime = c.frameTime;
    g_PostacMgr.UpdatePathWalk(p);
    EXPECT_NEAR(p->fSegmentProgress, c.expected, 1e-4f);
    EXPECT_NEAR(p->vPosition.z, 256.0f + c.expected, 1e-3f);
    EXPECT_EQ(p->vPosition.x, 0.0f);
    EXPECT_EQ(p->bWalkingPath, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WalkSpeed,
    ::testing::Values(SpeedCase{"force500IsCappedAt320", "szybko", 0, 0.05f, false, false, 16.0f},
                      SpeedCase{"forceOneUsesTheAnimationsSpeed", "rowno", 0, 0.05f, false, false, 3.2f},
                      SpeedCase{"aBotRunsItsRunSpeed", "szybko", 0, 0.05f, false, true, 12.5f},
                      SpeedCase{"aBotPhaseIsNotSlowedWhenTurned", "bot_idzie", 90, 0.05f, false, true, 12.5f},
                      SpeedCase{"aBodyAtRightAnglesMovesATenth", "uparty", 90, 0.05f, false, false, 1.0f},
                      SpeedCase{"aBodyWalkingBackwardsMovesFully", "uparty", 180, 0.05f, false, false, 10.0f},
                      SpeedCase{"aBodyAt60DegreesMovesThreeQuarters", "uparty", 60, 0.05f, false, false,
                                7.5f},
                      SpeedCase{"aFrameOverHalfASecondMovesNothing", "szybko", 0, 0.6f, false, false, 0.0f},
                      SpeedCase{"theSecondPauseFlagMovesNothing", "szybko", 0, 0.05f, true, false, 0.0f},
                      SpeedCase{"aFrameTimeOfNoNumberMovesNothing", "szybko", 0, NAN, false, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Progress 10 equals the length of the lone segment from 256 to 266. So the walk's end is taken
// even though the paused frame moves nothing: it ends in koniec, stopped, with no next place.
TEST_F(PostacWalk, APausedFrameStillEndsTheWalkAtTheLastPoint) {
    strpostac* p = Walker("szybko", {{0, 0, 256}, {0, 0, 266}});
    ASSERT_NE(p, nullptr);
    p->fSegmentProgress = 10.0f; // at the end of the only segment
    g_Engine.m_bWorldPaused2 = 1;
    g_PostacMgr.UpdatePathWalk(p);
    EXPECT_EQ(p->bWalkingPath, 0);
    EXPECT_STREQ(Phase(p), "koniec");
    EXPECT_EQ(p->bStopped, 1);
    EXPECT_EQ(p->pNextPlace, nullptr);
}

TEST_F(PostacWalk, TheOvershootCarriedIntoTheNextSegmentIsAtMost24) {
    // 320 a second for 0.1 s: 32 past a segment of 1 leaves 31, cut to 24;
    // one of 20 leaves 12, carried whole.
    for (const auto& [first, carry] : {std::pair{1.0f, 24.0f}, std::pair{20.0f, 12.0f}}) {
        // The third point is 100 along +x. The second segment therefore has length 100 and
        // direction (1, 0, 0), and the carried distance appears directly as x.
        strpostac* p = Walker("szybko", {{0, 0, 256}, {0, 0, 256 + first}, {100, 0, 256 + first}});
        ASSERT_NE(p, nullptr);
        g_PostacMgr.m_fFrameTime = 0.1f;
        g_PostacMgr.UpdatePathWalk(p);
        EXPECT_EQ(p->dwNextPathPoint, 1u);
        EXPECT_NEAR(p->fSegmentProgress, carry, 1e-4f);
        EXPECT_NEAR(p->fSegmentLength, 100.0f, 1e-3f);
        EXPECT_NEAR(p->vPosition.x, carry, 1e-3f) << "the carry is walked along the new segment";
        EXPECT_EQ(p->vMoveDirection, (Vec3{1, 0, 0}));
        EXPECT_EQ(p->vFacing, (Vec3{1, 0, 0}));
        // Both rounds count the whole step of 32, including the part cut from the carry in the
        // first round.
        EXPECT_NEAR(p->fRunDistance, 32.0f, 1e-4f);
        // Deleted so the next round can make a fresh character of the same name.
        g_PostacMgr.DeletePostac(p);
    }
}

TEST_F(PostacWalk, AtTheEndTheSeenListWinsOnlyWhileThePlayerIsSeen) {
    for (const bool sees : {false, true}) {
        // A segment of 1 with progress 1 is already at its end, so this single update ends the
        // walk. idzie's on_koniec or on_koniec_widzi then picks the phase.
        strpostac* p = Walker("idzie", {{0, 0, 256}, {0, 0, 257}});
        ASSERT_NE(p, nullptr);
        p->fSegmentProgress = 1.0f;
        p->bSeesTarget = sees;
        g_PostacMgr.UpdatePathWalk(p);
        EXPECT_STREQ(Phase(p), sees ? "koniec_widzi" : "koniec");
        g_PostacMgr.DeletePostac(p);
    }
}

// ---- Break-offs --------------------------------------------------------------------------------

TEST_F(PostacWalk, AnUnbreakablePhaseWalksToItsLastPointWhateverThePlayerDoes) {
    // With the player seen 500 away after a run of 300 (over 256, within 2560), do_strzalu breaks
    // off in the first update while uparty, whose description has nie_przerywaj, walks on.
    for (const char* phase : {"do_strzalu", "uparty"}) {
        // The goal doubled at the end, as the path points end.
        strpostac* p = Walker(phase, {{0, 0, 256}, {0, 0, 556}, {0, 0, 856}, {0, 0, 1156}, {0, 0, 1156}});
        ASSERT_NE(p, nullptr);
        // Seen within 2560 after a run of more than 256.
        p->bSeesTarget = 1;
        p->fDistanceToPlayer = 500.0f;
        // Progress 300 equals the first segment's length (256 to 556), so the first update also
        // ends that segment.
        p->fSegmentProgress = 300.0f;
        p->fRunDistance = 300.0f;
        g_PostacMgr.UpdatePathWalk(p);
        const bool unbreakable = std::strcmp(phase, "uparty") == 0;
        EXPECT_EQ(p->bWalkingPath, unbreakable ? 1 : 0) << phase;
        if (!unbreakable) {
            EXPECT_STREQ(Phase(p), "koniec");
            g_PostacMgr.DeletePostac(p);
            continue;
        }
        // After the first update, 600 remain at 200 × 0.05 = 10 a frame, about 60 frames. The cap
        // of 400 only keeps a stuck walk from looping for ever.
        for (int frame = 0; frame < 400 && p->bWalkingPath; ++frame)
            g_PostacMgr.UpdatePathWalk(p);
        EXPECT_EQ(p->bWalkingPath, 0);
        EXPECT_NEAR(p->vPosition.z, 1156.0f, 1e-2f) << "it reached the last point";
        EXPECT_STREQ(Phase(p), "koniec");
    }
}

// One row of inputs to BreakOffTests and the answer expected. The numbered groups below name the
// tests they aim at.
struct BreakCase {
    const char* name;
    const char* phase;
    bool bot;
    float distance; // to the player
    float run;      // walked since the start
    bool sees, inFront;
    float seeing;   // seconds seen
    bool scripted;  // the engine's scripted-scene flag
    bool heading;   // heading for the player
    // Written into the phase record for the case and restored after the check.
    float doGracza; // the phase's close threshold
    bool expected;
};

class BreakOff : public PostacWalk, public ::testing::WithParamInterface<BreakCase> {};

// The segment is 300 long (256 to 556). Every other input is set straight on the character, so
// only BreakOffTests decides the result.
TEST_P(BreakOff, TheTestsHoldAtTheirDistancesAndRuns) {
    const BreakCase& c = GetParam();
    strpostac* p = Walker(c.phase, {{0, 0, 256}, {0, 0, 556}});
    ASSERT_NE(p, nullptr);
    p->bBot = c.bot;
    p->fDistanceToPlayer = c.distance;
    p->fRunDistance = c.run;
    p->bSeesTarget = c.sees;
    p->bTargetInFront = c.inFront;
    p->fSeeing = c.seeing;
    p->bHeadingForPlayer = c.heading;
    g_Engine.m_bScriptedCamera = c.scripted;
    strFaza* f = p->pFaza;
    // do_gracza lives on the phase record loaded from the description, which every character of
    // that phase shares. It is restored after the check so later cases see the loaded value.
    const float keep = f->do_gracza;
    f->do_gracza = c.doGracza;
    EXPECT_EQ(g_PostacMgr.BreakOffTests(p), c.expected);
    f->do_gracza = keep;
}

// Each group sits on both sides of a threshold. Runs of 257 against 256, distance 2559 against
// 2560. Mesh walks at 129 against 128 and at 640. Bots seen with their backs turned for 0.31 s
// after 161 against 160, facing for 1.01 s against 1.0 s. Bots near at 1399 against 1400 after 201
// against 200. Below 64 after a run over 64 holds even in a scripted scene. A do_gracza of 500 is
// clamped to 128 (127 breaks, 128 does not). 100 stays within the clamp, but counts only while
// heading for the player.
INSTANTIATE_TEST_SUITE_P(
    Tests, BreakOff,
    ::testing::Values(
        // 13.1: a shooting-point estimate seen after 256 within 2560.
        BreakCase{"shootingSeenAfter257", "do_strzalu", false, 2559, 257, true, false, 0, false, false, 0,
                  true},
        BreakCase{"shootingSeenAfter256", "do_strzalu", false, 2559, 256, true, false, 0, false, false, 0,
                  false},
        BreakCase{"shootingSeenAt2560", "do_strzalu", false, 2560, 300, true, false, 0, false, false, 0,
                  false},
        BreakCase{"shootingUnseen", "do_strzalu", false, 1000, 300, false, false, 0, false, false, 0, false},
        // 13.2: a cover estimate's walk seen with the player before it.
        BreakCase{"coverSeenInFront", "kryjowka", false, 2000, 257, true, true, 0, false, false, 0, true},
        BreakCase{"coverSeenBehind", "kryjowka", false, 2000, 257, true, false, 0, false, false, 0, false},
        // 13.6: a walk to a mesh seen near, out of any cut-scene.
        BreakCase{"meshNearAfter129", "do_mesha", false, 639, 129, true, true, 0, false, false, 0, true},
        BreakCase{"meshNearAfter128", "do_mesha", false, 639, 128, true, true, 0, false, false, 0, false},
        BreakCase{"meshAt640", "do_mesha", false, 640, 129, true, true, 0, false, false, 0, false},
        // 13.3: a bot seen running with its back to the player.
        BreakCase{"botSeenBackAfter257", "bot_idzie", true, 2000, 257, true, false, 0, false, false, 0, true},
        BreakCase{"botSeenFacingAfter257", "bot_idzie", true, 2000, 257, true, true, 0, false, false, 0,
                  false},
        // 13.4 and 13.5: seen for a while at any distance.
        BreakCase{"botSeenBackBriefly", "bot_idzie", true, 9000, 161, false, false, 0.31f, false, false, 0,
                  true},
        BreakCase{"botSeenBackAfter160", "bot_idzie", true, 9000, 160, false, false, 0.31f, false, false, 0,
                  false},
        BreakCase{"botSeenFacingLong", "bot_idzie", true, 9000, 161, false, true, 1.01f, false, false, 0,
                  true},
        BreakCase{"botSeenFacingASecond", "bot_idzie", true, 9000, 161, false, true, 1.0f, false, false, 0,
                  false},
        // 13.7: a bot that sees the player before it within 1400.
        BreakCase{"botNearAfter201", "bot_idzie", true, 1399, 201, true, true, 0, false, false, 0, true},
        BreakCase{"botNearAfter200", "bot_idzie", true, 1399, 200, true, true, 0, false, false, 0, false},
        BreakCase{"botAt1400", "bot_idzie", true, 1400, 201, true, true, 0, false, false, 0, false},
        // 13.8: the scripted scene cancels 1-7 ...
        BreakCase{"scriptedSceneCancels", "bot_idzie", true, 1000, 300, true, false, 2, true, false, 0,
                  false},
        // ... but not 13.9, whose threshold is clamped to 64..128.
        BreakCase{"closeInScriptedScene", "do_strzalu", false, 63, 65, false, false, 0, true, false, 0, true},
        BreakCase{"closeAfterARunOf64", "do_strzalu", false, 63, 64, false, false, 0, false, false, 0, false},
        BreakCase{"closeAt64", "do_strzalu", false, 64, 65, false, false, 0, false, false, 0, false},
        BreakCase{"closeRaisedTo128", "do_strzalu", false, 127, 65, false, false, 0, false, false, 500, true},
        BreakCase{"closeAt128", "do_strzalu", false, 128, 65, false, false, 0, false, false, 500, false},
        BreakCase{"closeWithin100", "idzie", false, 99, 65, false, false, 0, false, true, 100, true},
        BreakCase{"closeBeyond100", "idzie", false, 101, 65, false, false, 0, false, true, 100, false},
        BreakCase{"closeNotHeadingThere", "idzie", false, 50, 65, false, false, 0, false, false, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The mesh walk seen in front, 300 away after a run of 200, breaks off. With the WideScreen global
// set it no longer does.
TEST_F(PostacWalk, ACutSceneKeepsTheMeshWalkGoing) {
    strpostac* p = Walker("do_mesha", {{0, 0, 256}, {0, 0, 556}});
    ASSERT_NE(p, nullptr);
    p->fDistanceToPlayer = 300.0f;
    p->fRunDistance = 200.0f;
    p->bSeesTarget = p->bTargetInFront = 1;
    EXPECT_TRUE(g_PostacMgr.BreakOffTests(p));
    WideScreen = true;
    EXPECT_FALSE(g_PostacMgr.BreakOffTests(p));
}

TEST_F(PostacWalk, AWalkToAStickMarkerIgnoresBreaksFarFromTheCameraAndStandsForThePlayerAhead) {
    // Seen by a shooting-point walk: a break, unless the camera is more
    // than 256 away while it runs to a stick marker.
    for (const float camera : {300.0f, 200.0f}) {
        // The first segment of 10 is finished by progress 10, so the update passes its end and
        // runs the break-off checks. The last point is doubled as at the end of path points.
        strpostac* p = Walker("do_strzalu", {{0, 0, 256}, {0, 0, 266}, {0, 0, 600}, {0, 0, 600}});
        ASSERT_NE(p, nullptr);
        p->bRunningToStick = 1;
        p->bSeesTarget = 1;
        p->fDistanceToPlayer = 1000.0f;
        p->fRunDistance = 300.0f;
        p->fSegmentProgress = 10.0f;
        // The walk goes on only at 300, beyond 256; at 200 the seen break stands.
        p->fDistanceToCamera = camera;
        g_PostacMgr.UpdatePathWalk(p);
        EXPECT_EQ(p->bWalkingPath, camera > 256.0f ? 1 : 0) << camera;
        g_PostacMgr.DeletePostac(p);
    }
    // An estimate's walk to a marker stands when the player is close ahead.
    for (const Vec3 player : {Vec3{0, 0, 500}, Vec3{0, 0, 700}, Vec3{0, 0, 0}}) {
        // szacuje has faza_estimate, so EnterPhase sets bWasEstimate, which the next line
        // requires.
        strpostac* p = Walker("szacuje", {{0, 0, 256}, {0, 0, 266}, {0, 0, 600}, {0, 0, 600}});
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->bWasEstimate, 1);
        p->bRunningToStick = 1;
        // A run of 65, just over the 64 that the close tests use.
        p->fRunDistance = 65.0f;
        p->fSegmentProgress = 10.0f;
        g_Player.m_vPosition = player;
        g_PostacMgr.UpdatePathWalk(p);
        // 244 ahead stops it; 444 ahead, or 256 behind, does not.
        const bool stops = player.z == 500.0f;
        EXPECT_EQ(p->bWalkingPath, stops ? 0 : 1) << player.z;
        EXPECT_STREQ(Phase(p), stops ? "bot_stoi" : "szacuje") << player.z;
        EXPECT_EQ(p->bStopped, stops ? 1 : 0);
        g_PostacMgr.DeletePostac(p);
    }
}

// ---- Bots meeting ------------------------------------------------------------------------------

TEST_F(PostacWalk, OfTwoBotsFacingEachOtherTheOneHeadingAtTheOtherStops) {
    // A walks +z and turns at its first point toward B, 80 ahead; B walks on
    // away from A.
    strpostac* a = Walker("bot_idzie", {{0, 0, 256}, {0, 0, 257}, {0, 0, 600}}, "bot_a");
    // B starts 80 ahead of A's turn point at 257. At 100 × 0.05 = 5 a frame, each bot passes its
    // one-long first segment in its first update, and the meeting check runs at the turn.
    strpostac* b = Walker("bot_idzie", {{0, 0, 337}, {0, 0, 338}, {0, 0, 900}}, "bot_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both get the same run speed and style, and their own first object as target, so only the
    // geometry differs between them.
    for (strpostac* p : {a, b}) {
        ASSERT_STREQ(Phase(p), "bot_idzie");
        ASSERT_EQ(p->bWalkingPath, 1);
        p->fBotRunSpeed = 100.0f;
        p->iRunStyle = 2;
        p->hTarget = p->hObjects[0];
    }
    // A is updated first, while B still stands at 337.
    g_PostacMgr.UpdatePathWalk(a);
    g_PostacMgr.UpdatePathWalk(b);
    EXPECT_STREQ(Phase(a), "bot_stoi");
    EXPECT_EQ(a->bWalkingPath, 0);
    EXPECT_EQ(a->bStopped, 1);
    EXPECT_STREQ(Phase(b), "bot_idzie") << "the other's way leads away";
    EXPECT_EQ(b->bWalkingPath, 1);
    EXPECT_EQ(b->dwNextPathPoint, 1u);
}

TEST_F(PostacWalk, TheHeroDoubleStandsInNoRunsWay) {
    // As above, but 80 ahead of the turn stands the hero double, whose
    // record stays where it was made while its marker follows the camera.
    strpostac* a = Walker("bot_idzie", {{0, 0, 256}, {0, 0, 257}, {0, 0, 600}}, "bot_a");
    // The hero double stands where B stood in the test above, 80 ahead of A's turn.
    strpostac* hero = Make("piechur", "hero", {0, 0, 337});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(hero, nullptr);
    hero->bFakeHero = 1;
    a->fBotRunSpeed = 100.0f;
    a->iRunStyle = 2;
    a->hTarget = a->hObjects[0];
    g_PostacMgr.UpdatePathWalk(a);
    EXPECT_STREQ(Phase(a), "bot_idzie");
    EXPECT_EQ(a->bWalkingPath, 1);
    EXPECT_EQ(a->dwNextPathPoint, 1u);
    // Cleared so later cases in the suite do not meet a hero double.
    hero->bFakeHero = 0;
}

// ---- The segment start and the bots' next node --------------------------------------------------

struct SegmentStartCase {
    const char* name;
    const char* phase;
    float walkTimer;
    Vec3 threat;
    bool check;
    const char* expected;
};

class SegmentStart : public PostacWalk, public ::testing::WithParamInterface<SegmentStartCase> {};

// Each case starts the segment from 256 to 356 again. Position, direction (0, 0, 1) and length 100
// are set whether or not the phase changes.
TEST_P(SegmentStart, ABotThatWouldTurnItsBackOnTheThreatStands) {
    const SegmentStartCase& c = GetParam();
    strpostac* p = Walker(c.phase, {{0, 0, 256}, {0, 0, 356}});
    ASSERT_NE(p, nullptr);
    ASSERT_STREQ(Phase(p), c.phase);
    p->fBotTimer = c.walkTimer;
    p->vThreatDirection = c.threat;
    // The check is asked for by the case; the walk in Walker was started without it.
    g_PostacMgr.StartPathSegment(p, c.check);
    EXPECT_STREQ(Phase(p), c.expected);
    EXPECT_EQ(p->vPosition, (Vec3{0, 0, 256}));
    EXPECT_EQ(p->vMoveDirection, (Vec3{0, 0, 1}));
    EXPECT_EQ(p->fSegmentLength, 100.0f);
}

// The threat along (0, 0, −1) lies behind the way. A bot timer of 2.9 s stands; 3.0 s and later
// walks on. A threat along or across the way, no check asked, or a non-bot phase keeps the phase.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentStart,
    ::testing::Values(
        SegmentStartCase{"awayWithinThreeSeconds", "bot_idzie", 2.9f, {0, 0, -1}, true, "bot_stoi"},
        SegmentStartCase{"awayAfterThreeSeconds", "bot_idzie", 3.0f, {0, 0, -1}, true, "bot_idzie"},
        SegmentStartCase{"alongTheThreat", "bot_idzie", 0.5f, {0, 0, 1}, true, "bot_idzie"},
        SegmentStartCase{"acrossTheThreat", "bot_idzie", 0.5f, {1, 0, 0}, true, "bot_idzie"},
        SegmentStartCase{"withoutTheCheck", "bot_idzie", 0.5f, {0, 0, -1}, false, "bot_idzie"},
        SegmentStartCase{"notABot", "idzie", 0.5f, {0, 0, -1}, true, "idzie"}),
    [](const auto& info) { return std::string(info.param.name); });

// Emptying the node list before the segment start makes it stop the walk.
TEST_F(PostacWalk, WithoutANodeListTheSegmentStartStopsWalking) {
    strpostac* p = Walker("idzie", {{0, 0, 256}, {0, 0, 356}});
    ASSERT_NE(p, nullptr);
    p->dwNumPathPlaces = 0;
    g_PostacMgr.StartPathSegment(p, false);
    EXPECT_EQ(p->bWalkingPath, 0);
}

// A node with a neighbour in each slot 96 away, as the generator lays them.
class NextNode : public PostacWalk {
  protected:
    // The line-clear hook always answers true, so only height, the enabled flag and other
    // characters decide. The hook is restored in TearDown.
    void SetUp() override {
        PostacWalk::SetUp();
        clear_ = g_PathMgr.m_pLineClear;
        g_PathMgr.m_pLineClear = [](const Vec3&, const Vec3&, ObjectRecord*) { return true; };
        centre_ = strPlace();
        centre_.vRealPosition = {0, 0, 256};
        centre_.bEnabled = 1;
        // Slots run clockwise from +z when seen with +x on the right: 0 is (0, 1), 2 is (1, 0), 4
        // is (0, −1), 6 is (−1, 0), with the diagonals between. Slot 5, for example, lies at (−96,
        // 0, 160).
        static const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dz[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (int s = 0; s < 8; ++s) {
            ring_[s] = strPlace();
            ring_[s].vRealPosition = {96.0f * dx[s], 0, 256 + 96.0f * dz[s]};
            ring_[s].bEnabled = 1;
            centre_.pNeighbours[s] = &ring_[s];
        }
    }
    void TearDown() override {
        g_PathMgr.m_pLineClear = clear_;
        PostacWalk::TearDown();
    }
    // The bot stands at the centre node, heading +z, which is slot 0.
    strpostac* Bot() {
        strpostac* p = Walker("stoi", {{0, 0, 256}, {0, 0, 257}});
        if (!p) return nullptr;
        p->fBotTimer = 5.0f;
        // Entered from stoi with the bot timer at 5, as a bot phase needs.
        g_PostacMgr.SetFaza(p, "bot_idzie");
        p->pPlace = &centre_;
        p->vMoveDirection = {0, 0, 1};
        p->fBotTimer = 5.0f;
        return p;
    }
    // Returns a slot only for a list of exactly two places whose second is a ring node, and −1 for
    // anything else.
    int Chosen(const strpostac* p) const {
        for (int s = 0; s < 8; ++s)
            if (p->dwNumPathPlaces == 2 && p->pPathPlaces[1] == &ring_[s]) return s;
        return -1;
    }
    CPathMgr::LineClearFn clear_ = nullptr;
    strPlace centre_;
    strPlace ring_[8];
};

// Slot 0 at 8.5 up is too high a step. Slot 1 at −8 and slot 7 at 8 lie just within the limit.
// Slot 2 is disabled. Slot 6 is held by the other character. That leaves {1, 3, 4, 5, 7}.
TEST_F(NextNode, OnlyUsableNeighboursWithin8InHeightAndNotTakenAreChosen) {
    ring_[0].vRealPosition.y = 8.5f; // too high a step
    ring_[1].vRealPosition.y = -8.0f;
    ring_[2].bEnabled = 0;
    ring_[7].vRealPosition.y = 8.0f;
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    strpostac* other = Make("piechur", "stoi_tam", {-96, 0, 256});
    ASSERT_NE(other, nullptr);
    other->pPlace = &ring_[6]; // another character stands at slot 6
    std::set<int> seen;
    // 200 seeds are enough to draw every usable slot at least once.
    for (int seed = 1; seed <= 200; ++seed) {
        os::Srand(uint32_t(seed));
        // Reset each round so every draw starts from the centre node.
        p->pPlace = &centre_;
        g_PostacMgr.BotPickNextNode(p);
        const int s = Chosen(p);
        ASSERT_NE(s, -1) << "seed " << seed;
        seen.insert(s);
        EXPECT_EQ(p->bWalkingPath, 1);
        EXPECT_EQ(p->pNextPlace, &ring_[s]);
        EXPECT_EQ(p->vPathPoints[p->dwNumPathPoints - 1], ring_[s].vRealPosition)
            << "the walk ends at the node";
    }
    EXPECT_EQ(seen, (std::set<int>{1, 3, 4, 5, 7}));
}

TEST_F(NextNode, TheFallbackTakesTheFirstUsableInSlotOrderFromTheWayAndElseWalkingStops) {
    for (int s = 0; s < 8; ++s)
        ring_[s].bEnabled = 0;
    // Only slot 5 is usable, and another character holds it: the rounds
    // refuse it, the fallback takes it.
    ring_[5].bEnabled = 1;
    // Slot 3 is enabled but 20 high, over the step of 8, so neither the draws nor the fallback
    // take it.
    ring_[3].bEnabled = 1;
    ring_[3].vRealPosition.y = 20.0f;
    strpostac* p = Bot();
    ASSERT_NE(p, nullptr);
    // This stands at slot 5's position (−96, 0, 160).
    strpostac* other = Make("piechur", "stoi_tam", {-96, 0, 160});
    ASSERT_NE(other, nullptr);
    other->pPlace = &ring_[5];
    os::Srand(7);
    g_PostacMgr.BotPickNextNode(p);
    EXPECT_EQ(Chosen(p), 5);
    EXPECT_EQ(p->bWalkingPath, 1);

    // With slot 5 disabled too, no neighbour is left: the walk stops and the node list is emptied.
    ring_[5].bEnabled = 0;
    p->pPlace = &centre_;
    g_PostacMgr.BotPickNextNode(p);
    EXPECT_EQ(p->bWalkingPath, 0) << "no neighbour left";
    EXPECT_EQ(p->dwNumPathPlaces, 0u);
}

// y is ignored, so (0.38, 5, 1) and (0, 3, 0) fall as if flat. The boundary between slots 0 and 1
// lies at 22.5°: atan(0.38) ≈ 20.8° stays in 0, and atan(0.42) ≈ 22.8° goes to 1. The zero vector
// falls in slot 0.
TEST(DirectionSlots, EachDirectionFallsInItsNearestSlot) {
    struct {
        Vec3 direction;
        int slot;
    } const cases[] = {{{0, 0, 1}, 0},     {{1, 0, 1}, 1},     {{1, 0, 0}, 2},      {{1, 0, -1}, 3},
                       {{0, 0, -1}, 4},    {{-1, 0, -1}, 5},   {{-1, 0, 0}, 6},     {{-1, 0, 1}, 7},
                       {{0.38f, 5, 1}, 0}, {{0.42f, 0, 1}, 1}, {{-0.42f, 0, 1}, 7}, {{0, 0, 0}, 0},
                       {{0, 3, 0}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(paths::DirectionToSlot(c.direction), c.slot)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
}

// ---- Run styles and the running bot's checks ----------------------------------------------------

class RunStyle : public PostacWalk {
  protected:
    // The base the style rules start from: will hit, unseen for 100 s, 5000 away.
    strpostac* Runner() {
        strpostac* p = Walker("stoi", {{0, 0, 256}, {0, 0, 356}});
        if (!p) return nullptr;
        p->bWillHit = 1;
        p->fSinceSeen = 100.0f;
        p->fDistanceToPlayer = 5000.0f;
        return p;
    }
    // The styles drawn over 100 seeds.
    static std::set<int> Styles(strpostac* p) {
        std::set<int> styles;
        for (int seed = 1; seed <= 100; ++seed) {
            os::Srand(uint32_t(seed));
            g_PostacMgr.ChooseRunStyle(p, true);
            styles.insert(p->iRunStyle);
            EXPECT_EQ(p->fStuckTimer, 0.0f);
        }
        return styles;
    }
};

TEST_F(RunStyle, EachRuleOverridesTheStartStyles) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    // No held item, so the unarmed speeds and animations apply.
    p->pHeldItem = nullptr;
    // Long unseen: the slow styles 0 and 1 whenever r < 3, else 2 or 3.
    EXPECT_EQ(Styles(p), (std::set<int>{0, 1, 2, 3}));
    // Pending hits lift 0 and 1 to 3 or 4.
    p->bHitPending = 1;
    EXPECT_EQ(Styles(p), (std::set<int>{2, 3, 4}));
    p->bHitPending = 0;
    // Seen a moment ago and near: always the sprint.
    p->fSinceSeen = 1.0f;
    p->fDistanceToPlayer = 600.0f;
    EXPECT_EQ(Styles(p), (std::set<int>{4}));
    // Seen under 3 s ago within 2000: the sprint when r < 3, else 2, 3 or 4 (r = 0).
    p->fSinceSeen = 2.5f;
    p->fDistanceToPlayer = 1900.0f;
    EXPECT_EQ(Styles(p), (std::set<int>{2, 3, 4}));
    // Without the will-hit flag the sprint, unless long unseen (the slow
    // styles' rule comes after it).
    p->fSinceSeen = 5.0f;
    p->fDistanceToPlayer = 5000.0f;
    p->bWillHit = 0;
    EXPECT_EQ(Styles(p), (std::set<int>{4}));
    p->fSinceSeen = 100.0f;
    // Long unseen without the will-hit flag adds the slow styles 0 and 1 to the sprint.
    EXPECT_EQ(Styles(p), (std::set<int>{0, 1, 4}));
    // Forced to sprint: the sprint, whatever else holds.
    p->bForcedSprint = 1;
    p->bHitPending = 1;
    EXPECT_EQ(Styles(p), (std::set<int>{4}));
}

// The forced sprint uses sprint_srodek at 240 times a factor. The bounds require the factor in
// [1.1, 1.3), and a spread over 24 shows it varies between seeds.
TEST_F(RunStyle, TheSpeedIsTheTablesTimesARandomFactorOrTimes12Armed) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    p->bForcedSprint = 1;
    float lowest = 1e9f, highest = 0;
    for (int seed = 1; seed <= 100; ++seed) {
        os::Srand(uint32_t(seed));
        g_PostacMgr.ChooseRunStyle(p, true);
        EXPECT_STREQ(p->szAnimation, "sprint_srodek");
        lowest = std::min(lowest, p->fBotRunSpeed);
        highest = std::max(highest, p->fBotRunSpeed);
    }
    EXPECT_GE(lowest, 240.0f * 1.1f - 1e-3f);
    EXPECT_LT(highest, 240.0f * 1.3f);
    EXPECT_GT(highest - lowest, 240.0f * 0.1f) << "the factor varies";
    // The frame tests' character holds its Glock.
    strpostac* armed = Make("ramowy", "zbrojny", {200, 0, 256});
    ASSERT_NE(armed, nullptr);
    ASSERT_NE(armed->pHeldItem, nullptr);
    armed->bForcedSprint = 1;
    g_PostacMgr.ChooseRunStyle(armed, true);
    // Armed, the speed is fixed: 210 × 1.2 = 252, with no random factor.
    EXPECT_FLOAT_EQ(armed->fBotRunSpeed, 210.0f * 1.2f);
    EXPECT_NE(std::string(armed->szAnimation).find("podbiega"), std::string::npos) << armed->szAnimation;
}

// After a forced sprint the style is locked. A call with false then changes neither speed nor
// stuck timer. Once the lock is cleared, the same call starts a style again.
TEST_F(RunStyle, TheSameStyleIsKeptUnlessForcedOrUnlocked) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    p->bForcedSprint = 1;
    g_PostacMgr.ChooseRunStyle(p, true);
    ASSERT_EQ(p->iRunStyle, 4);
    ASSERT_EQ(p->bRunStyleLock, 1);
    p->fBotRunSpeed = 7.0f;
    p->fStuckTimer = 2.0f;
    g_PostacMgr.ChooseRunStyle(p, false);
    EXPECT_EQ(p->fBotRunSpeed, 7.0f) << "the kept style is not started again";
    EXPECT_EQ(p->fStuckTimer, 2.0f);
    p->bRunStyleLock = 0;
    g_PostacMgr.ChooseRunStyle(p, false);
    EXPECT_NE(p->fBotRunSpeed, 7.0f);
    EXPECT_EQ(p->fStuckTimer, 0.0f);
}

struct BlockCase {
    const char* name;
    Vec3 other; // from the runner, which heads +z
    bool partner;
    bool stopped;
    bool blocked;
};

class RunBlocking : public PostacWalk, public ::testing::WithParamInterface<BlockCase> {};

// The runner stands at (0, 0, 256) on a segment along +z, with the other character placed at the
// case's offset from it.
TEST_P(RunBlocking, AnotherWithin104BeforeTheWayStopsTheRunOrBlocksItsRun) {
    const BlockCase& c = GetParam();
    strpostac* p = Walker("stoi", {{0, 0, 256}, {0, 0, 356}});
    ASSERT_NE(p, nullptr);
    p->fBotTimer = 5.0f;
    g_PostacMgr.SetFaza(p, "bot_idzie");
    p->bPartnerRun = c.partner;
    p->iRunStyle = 2;
    p->dwNextPathPoint = 0;
    ASSERT_NE(Make("piechur", "inny", p->vPosition + c.other), nullptr);
    const bool stopped = g_PostacMgr.CheckRunAndPickStyle(p, false);
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_STREQ(Phase(p), c.stopped ? "bot_stoi" : "bot_idzie");
    EXPECT_EQ(p->bRunBlocked, c.blocked);
}

INSTANTIATE_TEST_SUITE_P(Places, RunBlocking,
                         ::testing::Values(BlockCase{"ahead100", {0, 0, 100}, false, true, false},
                                           BlockCase{"ahead110", {0, 0, 110}, false, false, false},
                                           BlockCase{"ahead104Above", {0, 30, 100}, false, false, false},
                                           BlockCase{"at45Degrees", {60, 0, 60}, false, true, false},
                                           BlockCase{"beyondTheDot", {90, 0, 50}, false, false, false},
                                           BlockCase{"behind", {0, 0, -50}, false, false, false},
                                           BlockCase{"aheadOfAPartnerRun", {0, 0, 100}, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacWalk, ABotMayStopToShootFromItsFourthPointAndAStyleAbove4IsRedrawn) {
    // Six points 10 apart give the run enough points for next-point index 4 to exist.
    strpostac* p =
        Walker("stoi", {{0, 0, 256}, {0, 0, 266}, {0, 0, 276}, {0, 0, 286}, {0, 0, 296}, {0, 0, 306}});
    ASSERT_NE(p, nullptr);
    p->fBotTimer = 5.0f;
    g_PostacMgr.SetFaza(p, "bot_idzie");
    p->bCanShoot = 1;
    p->dwNextPathPoint = 3;
    // A style above 4 is redrawn into 0 to 4 even when the run goes on.
    p->iRunStyle = 9;
    EXPECT_FALSE(g_PostacMgr.CheckRunAndPickStyle(p, false));
    EXPECT_GE(p->iRunStyle, 0);
    EXPECT_LE(p->iRunStyle, 4);
    // From next point 4 the bot stops to shoot only with bCanShoot set, and then enters bot_stoi.
    p->dwNextPathPoint = 4;
    p->bCanShoot = 0;
    EXPECT_FALSE(g_PostacMgr.CheckRunAndPickStyle(p, false)) << "without the permission";
    p->bCanShoot = 1;
    EXPECT_TRUE(g_PostacMgr.CheckRunAndPickStyle(p, false));
    EXPECT_STREQ(Phase(p), "bot_stoi");
}

// ---- Runs ordered by the world ----------------------------------------------------------------

class RunOrder : public PostacWalk {
  protected:
    // The arena's path graph, as the level start reads it.
    void SetUp() override {
        // Loads the arena's path graph only if no path is loaded yet. TearDown frees it after the
        // base tear-down.
        PostacWalk::SetUp();
        if (!g_PathMgr.FirstPath()) {
            ASSERT_TRUE(g_PathMgr.LoadPaths("worlds\\arena.w.pth"));
        }
    }
    void TearDown() override {
        PostacWalk::TearDown();
        g_PathMgr.FreePaths();
    }
    strpostac* Runner(const char* name = "biegacz") {
        strpostac* p = Make("piechur", name, {0, 0, 256});
        if (!p) return nullptr;
        // Cleared so that FindNearestPlace attaches the runner to the arena graph afresh.
        p->pPath = nullptr;
        p->pPlace = nullptr;
        g_PathMgr.FindNearestPlace(p);
        return p;
    }
};

TEST_F(RunOrder, AMissingCharacterOrTargetPrintsItsLineAndChangesNothing) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->pPlace, nullptr) << "the arena's graph";
    g_PostacMgr.RunToByName("nikt", "arena_pillar_a", "", "koniec", "koniec");
    g_PostacMgr.RunToByName("biegacz", "nie_ma_takiego", "", "koniec", "koniec");
    // Null arguments go through the same call, and the checks below still require the runner
    // unchanged.
    g_PostacMgr.RunToByName(nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::string printed = Printed();
    EXPECT_NE(printed.find("Nie znalazlem postaci \"nikt\" do biegania!"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Nie ma mesha docelowego \"nie_ma_takiego\" do biegania postaci!"),
              std::string::npos)
        << printed;
    EXPECT_EQ(p->bPartnerRun, 0);
    EXPECT_EQ(p->bWalkingPath, 0);
    EXPECT_STREQ(p->szRunTarget, "");
    EXPECT_STREQ(Phase(p), "stoi");
}

TEST_F(RunOrder, ARunToAnObjectEndsAtItInTheFirstPhaseName) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    ObjectRecord* target = g_Engine.FindObjectByName("arena_cast_civilian_spot");
    ASSERT_NE(target, nullptr);
    // With no curve named the run starts straight in mode 2. The last phase argument lands in
    // szRunPhases[1].
    g_PostacMgr.RunToByName("biegacz", "arena_cast_civilian_spot", "", "po_biegu", "animacja");
    ASSERT_EQ(p->bPartnerRun, 1);
    EXPECT_EQ(p->dwRunMode, 2u);
    EXPECT_EQ(p->bWalkingPath, 1);
    const uint32_t n = p->dwNumPathPoints;
    ASSERT_GE(n, 4u);
    EXPECT_EQ(p->vPathPoints[n - 2], target->vPosition) << "the goal appended twice";
    EXPECT_EQ(p->vPathPoints[n - 1], target->vPosition + Vec3(0, 1, 0)) << "the second raised by 1";
    EXPECT_STREQ(p->szRunPhases[1], "animacja");
    EXPECT_GE(p->iRunStyle, 0);
    // Each update moves the partner run. The loop ends once bPartnerRun drops, which happens at
    // the goal.
    for (int frame = 0; frame < 400 && p->bPartnerRun; ++frame)
        g_PostacMgr.PartnerUpdateRunTo(p);
    EXPECT_EQ(p->bPartnerRun, 0);
    EXPECT_EQ(p->bWalkingPath, 0);
    EXPECT_STREQ(Phase(p), "po_biegu");
    EXPECT_LT(math::Vec3Distance(p->vPosition, target->vPosition), 2.0f);
}

TEST_F(RunOrder, ARunTowardACurveStopsOnceBeforeItThenRunsItAndOnToTheObject) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    // Start away from the curve's start, so the path stretch is walked.
    g_PostacMgr.TeleportCharacter("biegacz", {0, 0, -100});
    ObjectRecord* target = g_Engine.FindObjectByName("arena_cast_civilian_spot");
    ASSERT_NE(target, nullptr);
    g_PostacMgr.RunToByName("biegacz", "arena_cast_civilian_spot", "walk_curve_0", "po_biegu", "");
    ASSERT_EQ(p->bPartnerRun, 1);
    // Mode 0 is the walk to the curve's start, 1 the curve, 2 the stretch to the object.
    ASSERT_EQ(p->dwRunMode, 0u);
    EXPECT_EQ(p->vPathPoints[p->dwNumPathPoints - 2], (Vec3{0, 0, 256})) << "run to the curve's start";
    int frames = 0;
    while (p->dwRunMode == 0 && frames++ < 400)
        g_PostacMgr.PartnerUpdateRunTo(p);
    ASSERT_EQ(p->dwRunMode, 1u);
    EXPECT_EQ(p->fSegmentProgress, 0.0f);
    // Mode 1 begins with the curve's progress at 0, on the last point of the walk to it.
    EXPECT_EQ(p->vPosition, p->vPathPoints[p->dwNumPathPoints - 1]) << "stopped at the last point";
    // Along the curve: each frame's step is the run animation's speed.
    const float step = g_PostacMgr.GetRunSpeed(p);
    g_PostacMgr.PartnerUpdateRunTo(p);
    EXPECT_NEAR(p->fBezierDistance, step, 1e-4f);
    EXPECT_NEAR(p->vPosition.z, 256.0f + step, 0.5f);
    EXPECT_EQ(p->vFacing, (Vec3{0, 0, 1}));
    // The mark printed here comes before the end-of-curve line looked for below.
    g_Console.Print(kMark);
    frames = 0;
    while (p->dwRunMode == 1 && frames++ < 400)
        g_PostacMgr.PartnerUpdateRunTo(p);
    EXPECT_NE(Printed().find("biegacz koniec ruchu po bezierze"), std::string::npos) << Printed();
    EXPECT_EQ(p->dwRunMode, 2u);
    EXPECT_EQ(p->bPartnerRun, 1);
    frames = 0;
    while (p->bPartnerRun && frames++ < 800)
        g_PostacMgr.PartnerUpdateRunTo(p);
    EXPECT_STREQ(Phase(p), "po_biegu");
    EXPECT_LT(math::Vec3Distance(p->vPosition, target->vPosition), 2.0f);
}

TEST_F(RunOrder, ARunAlongACurveOfNoLengthGoesToTheObjectAndThePartnerCarryIsWhole) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    ObjectRecord* target = g_Engine.FindObjectByName("arena_cast_civilian_spot");
    ASSERT_NE(target, nullptr);
    // A node without a next is a curve of length 0.
    g_PostacMgr.RunToByName("biegacz", "arena_cast_civilian_spot", "walk_curve_1", "po_biegu", "");
    ASSERT_EQ(p->bPartnerRun, 1);
    EXPECT_EQ(p->dwRunMode, 2u);
    EXPECT_EQ(p->vPathPoints[p->dwNumPathPoints - 2], target->vPosition);

    // 260 a second for 0.2 s: 52 past a segment of 2 carries 50, whole.
    p->dwNumPathPoints = 0;
    for (const Vec3& v : {Vec3{0, 0, 256}, Vec3{0, 0, 258}, Vec3{0, 0, 600}, Vec3{0, 0, 600}})
        p->vPathPoints[p->dwNumPathPoints++] = v;
    p->pPathPlaces[0] = p->pPlace;
    p->dwNumPathPlaces = 1;
    g_PostacMgr.StartPathSegment(p, false);
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "sprint_srodek");
    g_PostacMgr.m_fFrameTime = 0.2f;
    g_PostacMgr.PartnerUpdateRunTo(p);
    EXPECT_EQ(p->dwNextPathPoint, 1u);
    EXPECT_NEAR(p->fSegmentProgress, 50.0f, 1e-3f);
    EXPECT_NEAR(p->vPosition.z, 308.0f, 1e-3f);
}

TEST_F(RunOrder, ARunWithoutAWayThereLeavesTheCharacterStanding) {
    strpostac* p = Runner();
    ASSERT_NE(p, nullptr);
    // A node of no path: the search finds no node list.
    static strPlace alone;
    p->pPlace = &alone;
    const Vec3 before = p->vPosition;
    g_PostacMgr.RunToByName("biegacz", "arena_cast_civilian_spot", "", "po_biegu", "");
    EXPECT_NE(Printed().find("Znalezienie sciezki do beziera FAILED!"), std::string::npos) << Printed();
    EXPECT_EQ(p->bPartnerRun, 0);
    EXPECT_EQ(p->bWalkingPath, 0);
    // Ten frames of updates with no run in progress must leave the character where it stood.
    for (int frame = 0; frame < 10; ++frame)
        g_PostacMgr.PartnerUpdateRunTo(p);
    EXPECT_EQ(p->vPosition, before) << "not carried to the goal through the world";
    EXPECT_STREQ(Phase(p), "stoi");
}

// ---- Phases along a curve ----------------------------------------------------------------------

TEST_F(PostacWalk, APhasesCurveIsWalkedAtTheRunSpeedToItsLengthLess4) {
    strpostac* p = Make("piechur", "krzywy", {0, 0, 256});
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "krzywa");
    ASSERT_EQ(p->bBezierMoving, 1);
    EXPECT_NEAR(p->fBezierLength, 500.0f, 0.5f);
    // The curve is 500 long and is walked to 496. At 12 a frame, 41 frames reach 492 and the 42nd
    // reaches the end. frames counts the first call too, and stops when bBezierMoving drops, so it
    // ends at 42.
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "biegnie_2"); // 240 a second: 12 a frame
    g_PostacMgr.UpdateBezier(p);
    EXPECT_NEAR(p->fBezierDistance, 12.0f, 1e-4f);
    EXPECT_NEAR(p->vPosition.z, 268.0f, 0.5f);
    EXPECT_EQ(p->vFacing, (Vec3{0, 0, 1}));
    int frames = 1;
    while (p->bBezierMoving && frames++ < 100)
        g_PostacMgr.UpdateBezier(p);
    EXPECT_EQ(frames, 42) << "496 / 12 frames";
    EXPECT_NEAR(p->vPosition.z, 256.0f + 496.0f, 0.5f);
    EXPECT_STREQ(Phase(p), "koniec") << "the end of the phase follows";
}

TEST_F(PostacWalk, AShortCurveEndsAtOnceWithItsLine) {
    strpostac* p = Make("piechur", "krotki", {0, 0, 256});
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "krzywa");
    ASSERT_EQ(p->bBezierMoving, 1);
    strFaza* f = p->pFaza;
    // The phase record is shared, so its curve name is saved, swapped for the node without a next,
    // and copied back right after the switch.
    char keep[64];
    std::memcpy(keep, f->bezier, sizeof keep);
    std::snprintf(f->bezier, sizeof f->bezier, "walk_curve_1"); // a node without a next
    g_PostacMgr.SetFaza(p, "krzywa");
    std::memcpy(f->bezier, keep, sizeof keep);
    EXPECT_NE(Printed().find("Bezier walk_curve_1 za krotki!"), std::string::npos) << Printed();
    EXPECT_EQ(p->bBezierMoving, 0);
}

TEST_F(PostacWalk, AFlightFollowsTheModelsOwnMotionAndEndsInItsAfterCurvePhase) {
    strpostac* p = Make("piechur", "lotnik", {0, 0, 256});
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "lot");
    // The character's first object is the model that the curve manager moves.
    ObjectRecord* model = p->hObjects[0];
    ASSERT_EQ(p->bBezierMoving, 1);
    ASSERT_TRUE(IsObjectBezierMoving(model));
    int frames = 0;
    // UpdateObjects moves the model by 0.05 s per round. While the flight lasts, the character's
    // position must equal the model's after each update.
    while (IsObjectBezierMoving(model) && frames++ < 2000) {
        g_BezierMgr.UpdateObjects(0.05f);
        g_PostacMgr.UpdateBezier(p);
        if (p->bBezierMoving) {
            EXPECT_EQ(p->vPosition, model->vPosition) << "frame " << frames;
        }
    }
    EXPECT_LT(frames, 2000);
    // One more update after the model stops ends the flight and takes on_koniec_bezier to
    // po_biegu.
    g_PostacMgr.UpdateBezier(p);
    EXPECT_EQ(p->bBezierMoving, 0);
    EXPECT_STREQ(Phase(p), "po_biegu");
}

} // namespace

} // namespace postac_walk_test
