// What a character perceives, in the open east of the arena: the angle
// helpers (no NaN from rounding), sight by range and cone, the sight's
// gates, the target in front, the aim point and its retry at eye height,
// hearing the noise events and noticing them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "tests/actors/PostacPlayerArena.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_perception_test {

namespace {

using support::GameAnswers;
using support::PostacPlayerArena;

// Pi to fifteen significant digits, which is well inside every tolerance below (the tightest is
// 1e-6).
constexpr double kPi = 3.14159265358979;

// ---- Angles (no world) ------------------------------------------------------------------------------

struct YawCase {
    // The name is used twice: the INSTANTIATE lambda turns it into the test's suffix, and PrintTo
    // prints it in failure messages.
    const char* name;
    math::Vec3 a, b;
};

// gtest finds PrintTo by argument-dependent lookup when it prints a parameter. Printing just the
// name keeps failure output readable instead of a byte dump of the struct.
void PrintTo(const YawCase& c, std::ostream* os) {
    *os << c.name;
}

// Needs no arena or world, because the yaw helpers are pure math on two vectors.
class Yaw : public ::testing::TestWithParam<YawCase> {};

// The oracle: the signed turn from a to b about the vertical in double
// precision, folded into [-pi/2, pi/2] as an arcsine reports it.
double YawOracle(const math::Vec3& a, const math::Vec3& b) {
    // This is the y component of a × b, so y itself never enters and the HeightIgnored case must
    // match. Traced: a (0,0,1), b (1,0,0) gives cross 1, dot 0, so +pi/2; swapping them gives
    // -pi/2.
    const double cross = double(a.z) * b.x - double(a.x) * b.z;
    const double dot = double(a.x) * b.x + double(a.z) * b.z;
    // atan2 covers (-pi, pi] and returns 0 for (0, 0), so the ZeroVector case has a finite oracle
    // value of 0.
    double angle = std::atan2(cross, dot);
    // Reflects obtuse turns back into the quarter range. Opposite vectors give atan2(0, -1) = pi,
    // and pi - pi = 0, so Opposite expects 0.
    if (angle > kPi / 2) angle = kPi - angle;
    // The mirror of the line above: -3pi/4 becomes -pi + 3pi/4 = -pi/4.
    if (angle < -kPi / 2) angle = -kPi - angle;
    return angle;
}

// The NaN check comes first as a hard stop, because a NaN would fail EXPECT_NEAR with a less
// telling message. The 2e-3 tolerance, about a tenth of a degree, leaves room for single precision
// in the function under test.
TEST_P(Yaw, MatchesTheTurnAboutTheVerticalAndIsNeverNaN) {
    const YawCase& c = GetParam();
    const float yaw = YawAngleBetween(c.a, c.b);
    ASSERT_FALSE(std::isnan(yaw));
    EXPECT_NEAR(yaw, YawOracle(c.a, c.b), 2e-3);
}

// Unit vectors of the plane at an angle from +z toward +x.
math::Vec3 Heading(double degrees, float y = 0.0f) {
    // Heading(0) is (0,0,1) and Heading(90) is (1,0,0). y is stored as given, so the result is a
    // unit vector only while y is 0.
    const double r = degrees * kPi / 180.0;
    return {float(std::sin(r)), y, float(std::cos(r))};
}

// The Rounded pairs are 90 degrees apart at angles whose float sines and cosines round, so their
// dot product is not exactly 0. NearlyEqual differs by 1e-7 degrees, so its float dot can land on
// or past 1.
const YawCase kYaws[] = {
    {"QuarterTurnRight", {0, 0, 1}, {1, 0, 0}},
    {"QuarterTurnLeft", {1, 0, 0}, {0, 0, 1}},
    {"Parallel", {0, 0, 1}, {0, 0, 2}},
    {"Opposite", {0, 0, 1}, {0, 0, -1}},
    {"SmallTurn", {0, 0, 1}, Heading(10)},
    {"HeightIgnored", {0, 5, 1}, {1, -3, 0}},
    {"RoundedPerpendicular37", Heading(37), Heading(127)},
    {"RoundedPerpendicular53", Heading(53), Heading(143)},
    {"RoundedPerpendicular201", Heading(201), Heading(111)},
    {"NearlyEqual", Heading(33.0), Heading(33.0000001)},
    {"ZeroVector", {0, 0, 0}, {1, 0, 0}},
};

// The lambda names each instance after its case, so the names must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Yaw, ::testing::ValuesIn(kYaws),
                         [](const auto& info) { return std::string(info.param.name); });

// The loop tests 360 × 4 = 1440 pairs against all three helpers.
TEST(Angles, RoundingPastOneNeverGivesNaN) {
    // Every whole degree against its quarter turns and itself: the unit
    // vectors' rounding pushes some ratios just past 1.
    for (int d = 0; d < 360; ++d) {
        const math::Vec3 a = Heading(d);
        for (double turn : {0.0, 90.0, -90.0, 180.0}) {
            // d + turn may fall below 0 or past 360. Heading needs no wrapping because sine and
            // cosine are periodic.
            const math::Vec3 b = Heading(d + turn);
            EXPECT_FALSE(std::isnan(YawAngleBetween(a, b))) << d << " " << turn;
            EXPECT_FALSE(std::isnan(PitchAngleBetween(a, b))) << d << " " << turn;
            EXPECT_FALSE(std::isnan(AngleBetweenVectors(a, b))) << d << " " << turn;
        }
    }
}

// Going up 45 degrees and coming back down both give +pi/4, so the sign of the turn is dropped.
// The third and fourth cases use vectors that are not unit length, and the fourth shows that
// parallel vectors of different lengths give 0.
TEST(Angles, PitchIsTheAbsoluteTurnInTheVerticalPlane) {
    EXPECT_NEAR(PitchAngleBetween({1, 0, 0}, {1, 1, 0}), kPi / 4, 1e-5);
    EXPECT_NEAR(PitchAngleBetween({1, 1, 0}, {1, 0, 0}), kPi / 4, 1e-5);
    EXPECT_NEAR(PitchAngleBetween({0, 0, 2}, {0, -2, 2}), kPi / 4, 1e-5);
    EXPECT_NEAR(PitchAngleBetween({0, 0, 1}, {0, 0, 5}), 0.0, 1e-6);
}

TEST(Angles, AngleBetweenVectorsTakesTheLongWayWhenTheSumIsLong) {
    // acos of the dot; 2 pi less it while the unit vectors' sum is longer
    // than 1 (angles under 120 degrees).
    EXPECT_NEAR(AngleBetweenVectors({0, 0, 1}, {0, 0, 3}), 2 * kPi, 1e-5);
    // Opposite unit vectors sum to zero length, so acos(-1) = pi is returned as it is.
    EXPECT_NEAR(AngleBetweenVectors({0, 0, 1}, {0, 0, -1}), kPi, 1e-5);
    // The unit sum has length sqrt 2, which is above 1, so the result is 2pi - pi/2.
    EXPECT_NEAR(AngleBetweenVectors({0, 0, 1}, {1, 0, 0}), 2 * kPi - kPi / 2, 1e-5);
    // At 150 degrees the unit sum has length 2cos75 ≈ 0.52, below 1, so the plain acos stands.
    EXPECT_NEAR(AngleBetweenVectors(Heading(0), Heading(150)), 150 * kPi / 180, 1e-5);
    // The looser tolerance covers acos near 1, where a rounding of e in the dot moves the angle by
    // about sqrt(2e).
    EXPECT_NEAR(AngleBetweenVectors(Heading(33.0), Heading(33.0000001)), 2 * kPi, 1e-4);
}

// ---- The world ------------------------------------------------------------------------------------

constexpr const char* kScript = R"(postac zmysly
model models\manekin\manekin.x
default_faza stoi
nie_patrz_na_gracza
faza stoi
animacja stoi
loop
faza bot_faza
animacja stoi
loop
bot
faza raz
animacja stoi
loop
strzal_raz
faza wartosc
animacja stoi
loop
strzal 0.5 nikt
faza ignoruje
animacja stoi
loop
ignore_player
faza nie_przerywa
animacja stoi
loop
nie_przerywaj

postac celuje
model models\manekin\manekin.x
default_faza stoi
socket_eyes nie_ma_oczu
faza stoi
animacja stoi
loop

postac gluchy
model models\manekin\manekin.x
default_faza stoi
deaf
faza stoi
animacja stoi
loop
)";

// Open floor east of the arena's middle: nothing stands within 900 of
// this place along +z.
const math::Vec3 kHere{1100.0f, 0.0f, -700.0f};
// Asserted in the hearing test as the eye height the manager computes for these characters. Target
// subtracts 64 from it to place a target's own eyes level with it.
constexpr float kEye = 96.0f;

// Each test works at kHere with descriptions from kScript. zmysly carries phases for each sight
// and hearing rule, celuje names an eye socket, and gluchy is marked deaf.
class PostacSenses : public PostacPlayerArena {
  protected:
    // The script is written and loaded once for the suite, before any test makes a character from
    // it.
    static void SetUpTestSuite() { SetUpWithScript("zz_zmysly.txt", kScript); }
    // PlayerDead and MissionFailed are reset here because the Notice case
    // NothingOnceThePlayerIsDead sets PlayerDead and does not undo it.
    void SetUp() override {
        PostacPlayerArena::SetUp();
        g_Engine.m_fFrameTime = support::kArenaDt;
        g_PostacMgr.m_fFrameTime = support::kArenaDt;
        g_Camera.SetPosition({-1000, 64, 1000});
        PlayerDead = 0;
        MissionFailed = 0;
    }
    // A character standing at the place facing +z, its eyes 96 up.
    strpostac* Here(const char* description, const char* phase = "stoi") {
        strpostac* p = Make(description, description, kHere);
        if (!p) return nullptr;
        // Facing and position are written after SetFaza, so each test starts from the same pose
        // whatever the phase change does to them.
        g_PostacMgr.SetFaza(p, phase);
        p->vFacing = {0, 0, 1};
        p->vPosition = kHere;
        return p;
    }
    // A target whose eye point is at the character's eye height.
    ObjectRecord* Target(strpostac* p, const math::Vec3& offset) {
        // TargetAt takes the target's feet. Adding 96 - 64 = 32 puts its eye point, 64 above the
        // feet, at 96. For example, offset (0,0,400) gives feet at (1100,32,-300) and eyes at
        // (1100,96,-300).
        ObjectRecord* t = TargetAt(kHere + offset + math::Vec3{0, kEye - 64.0f, 0}, p);
        // Setting hTarget makes the manager work against this object rather than whatever it chose
        // before.
        p->hTarget = t;
        return t;
    }
};

// ---- Sight ------------------------------------------------------------------------------------------

struct SightCase {
    // The following fields are, in order: the phase to set, the bWillHit to force, the fSightRange
    // to write, and the target's offset from the character.
    const char* name;
    const char* phase;
    bool willHit;
    float range;
    math::Vec3 offset; // of the target from the character
    uint32_t state;    // 0 not seen, 1 close contact, 3 seen
};

void PrintTo(const SightCase& c, std::ostream* os) {
    *os << c.name;
}

// The Sight tests combine the arena fixture with a SightCase parameter.
class Sight : public PostacSenses, public ::testing::WithParamInterface<SightCase> {};

TEST_P(Sight, SeesByRangeAndConeAndCloseByAnyWay) {
    const SightCase& c = GetParam();
    strpostac* p = Here("zmysly", c.phase);
    ASSERT_NE(p, nullptr);
    ObjectRecord* t = Target(p, c.offset);
    const math::Vec3 eye = kHere + math::Vec3{0, kEye, 0};
    // Confirms the geometry first, so a failure points at the sight rule and not at something in
    // the way.
    ASSERT_TRUE(g_PostacMgr.IsLineClear(eye, eye + c.offset, t)) << "the open floor the table needs";
    p->bWillHit = c.willHit; // the description keeps the aim update away
    p->fSightRange = c.range;
    // Preset to 5 so the test can tell that a full sighting (state 3) resets the timer to 0, while
    // states 0 and 1 leave it alone.
    p->fSinceSeen = 5.0f;
    // true forces the update, so it runs without waiting on fRetargetTimer (see
    // TheTargetIsTakenAgainAfterASeededWait).
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    EXPECT_EQ(p->dwSightState, c.state);
    EXPECT_EQ(p->bSeesTarget, c.state != 0);
    if (c.state == 3) {
        EXPECT_EQ(p->fSinceSeen, 0.0f);
        EXPECT_EQ(p->vLastSeenPoint, t->vPosition);
    } else {
        EXPECT_EQ(p->fSinceSeen, 5.0f);
    }
}

// By the formula in the comment below, Ahead900 gives sqrt(1 - 900 / 1000) ≈ 0.32, still above
// 0.11. Close contact covers any direction out to 190, but not 200. A range of 0 is lifted to 128,
// so 120 is seen and 140 is not. The bot, one-shot and shooting-value phases reach 850 past a
// range of 100. Without bWillHit, only state 1 within 128 remains.
const SightCase kSights[] = {
    {"Ahead150", "stoi", true, 1000, {0, 0, 150}, 3},
    {"Aside900", "stoi", true, 1000, {-900, 0, 0}, 0},
    {"Aside190SeenAnyWay", "stoi", true, 1000, {190, 0, 0}, 3},
    {"Behind190SeenAnyWay", "stoi", true, 1000, {0, 0, -190}, 3},
    {"Behind200NotSeen", "stoi", true, 1000, {0, 0, -200}, 0},
    {"Ahead900TheConeStillHolds", "stoi", true, 1000, {0, 0, 900}, 3},
    // k = sqrt(1 - 990 / 1000) = 0.1 < 0.11
    {"Ahead990TheConeHasClosed", "stoi", true, 1000, {0, 0, 990}, 0},
    {"BeyondTheRange", "stoi", true, 800, {0, 0, 850}, 0},
    {"TheRangeIsAtLeast128", "stoi", true, 0, {0, 0, 120}, 3},
    {"TheRangeIsAtLeast128Beyond", "stoi", true, 0, {0, 0, 140}, 0},
    {"ABotSeesTo12000", "bot_faza", true, 100, {0, 0, 850}, 3},
    {"AOneShotPhaseSeesTo12000", "raz", true, 100, {0, 0, 850}, 3},
    {"AShootingValueSeesTo12000", "wartosc", true, 100, {0, 0, 850}, 3},
    {"WithoutWillHitOnlyWithin128", "stoi", false, 1000, {0, 0, 150}, 0},
    {"WithoutWillHitCloseContact", "stoi", false, 1000, {0, 0, 100}, 1},
    {"WithoutWillHitCloseContactBehind", "stoi", false, 1000, {0, 0, -100}, 1},
    {"IgnorePlayer", "ignoruje", true, 1000, {0, 0, 150}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Sight, ::testing::ValuesIn(kSights),
                         [](const auto& info) { return std::string(info.param.name); });

// No script key sets the sight range: a character as made must still see
// across a room once its aim reaches the target.
TEST_F(PostacSenses, ACharacterAsMadeSeesAcrossARoom) {
    strpostac* p = Here("zmysly");
    ASSERT_NE(p, nullptr);
    // The fresh character's range must be the default, because the script sets none.
    EXPECT_EQ(p->fSightRange, postac::kDefaultSightRange);
    Target(p, {0, 0, 340});
    p->bWillHit = 1;
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    EXPECT_EQ(p->dwSightState, 3u);
}

TEST_F(PostacSenses, NothingIsSeenBeforeFrame150OrInAScriptedScene) {
    strpostac* p = Here("zmysly");
    ASSERT_NE(p, nullptr);
    Target(p, {0, 0, 150});
    p->bWillHit = 1;
    p->fSightRange = 1000;
    // The same character is updated at frame 149 and then at 150, so the only thing that changes
    // between the checks is the frame.
    for (int frame : {149, 150}) {
        GameAnswers::levelFrame = frame;
        g_PostacMgr.UpdateTargetsAndVisParams(p, true);
        EXPECT_EQ(p->bSeesTarget, frame >= 150) << frame;
    }
    g_Engine.m_bScriptedCamera = 1;
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    EXPECT_EQ(p->bSeesTarget, 0);
    // Restored here because the fixture's SetUp does not reset m_bScriptedCamera.
    g_Engine.m_bScriptedCamera = 0;
}

TEST_F(PostacSenses, TheTargetIsTakenAgainAfterASeededWait) {
    ASSERT_NE(g_Player.m_hObject, nullptr);
    strpostac* p = Here("zmysly");
    ASSERT_NE(p, nullptr);
    Target(p, {0, 0, 150});
    p->fRetargetTimer = 0.01f; // runs out in this frame
    // Seeding twice makes the manager's first draw repeat the one that was just made. The test
    // therefore relies on the retarget being the update's first use of the generator.
    os::Srand(85);
    const float expected = 0.2f + RandomFloat(0.2f);
    os::Srand(85);
    g_PostacMgr.UpdateTargetsAndVisParams(p, false);
    // Once the timer runs out, the target is replaced by the player's object.
    EXPECT_EQ(p->hTarget, g_Player.m_hObject);
    EXPECT_FLOAT_EQ(p->fRetargetTimer, expected);
    // A forced call waits for nothing.
    Target(p, {0, 0, 150});
    p->fRetargetTimer = 0.01f;
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    EXPECT_NE(p->hTarget, g_Player.m_hObject);
}

// ---- Aim point and target in front ------------------------------------------------------------------------

struct FrontCase {
    // facing is written to vFacing. stick, stickFacing and inFront fill bStick, vStickFacing and
    // the expected bTargetInFront.
    const char* name;
    math::Vec3 facing;
    bool stick;
    math::Vec3 stickFacing;
    bool inFront;
};

void PrintTo(const FrontCase& c, std::ostream* os) {
    *os << c.name;
}

class Front : public PostacSenses, public ::testing::WithParamInterface<FrontCase> {};

TEST_P(Front, TheTargetIsInFrontOfTheFacingOrOfTheStick) {
    const FrontCase& c = GetParam();
    strpostac* p = Here("celuje");
    ASSERT_NE(p, nullptr);
    Target(p, {0, 0, 400});
    p->vFacing = c.facing;
    p->bStick = c.stick;
    p->vStickPosition = kHere;
    p->vStickFacing = c.stickFacing;
    // Preset to the opposite of the expectation, so a pass proves that UpdateAimPoint wrote the
    // flag.
    p->bTargetInFront = !c.inFront;
    // The eye point goes first because UpdateAimPoint reads vTargetEye; the TargetBeyond12000 gate
    // depends on this order.
    g_PostacMgr.UpdateTargetEyePoint(p);
    g_PostacMgr.UpdateAimPoint(p);
    EXPECT_EQ(p->bTargetInFront, c.inFront);
    p->bStick = 0;
}

// FacingAsideALittleToward has a dot of 0.436 with the way to the target, about 64 degrees off. In
// the two cover cases the stick's facing decides, whatever vFacing says.
const FrontCase kFronts[] = {
    {"FacingTheTarget", {0, 0, 1}, false, {0, 0, 0}, true},
    {"FacingAway", {0, 0, -1}, false, {0, 0, 0}, false},
    {"FacingAsideALittleToward", {0.9f, 0, 0.436f}, false, {0, 0, 0}, true},
    {"InCoverTheStickDecides", {0, 0, -1}, true, {0, 0, 1}, true},
    {"InCoverFacingAwayFromTheStick", {0, 0, 1}, true, {0, 0, -1}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Front, ::testing::ValuesIn(kFronts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacSenses, TheAimPointWillHitThroughTheOpenAndTheEyesFallBackWithALine) {
    strpostac* p = Here("celuje");
    ASSERT_NE(p, nullptr);
    ObjectRecord* t = Target(p, {0, 0, 400});
    g_PostacMgr.UpdateTargetEyePoint(p);
    EXPECT_EQ(p->vTargetEye, t->vPosition + math::Vec3(0, 64, 0)) << "a mesh target's eyes are 64 up";
    g_PostacMgr.UpdateAimPoint(p);
    // The aim point is the target's feet position, not its eyes, and over open floor the aim will
    // hit.
    EXPECT_EQ(p->vAimPoint, t->vPosition);
    EXPECT_EQ(p->bWillHit, 1);
    EXPECT_EQ(p->fFactors[0], 1.0f);
    // Printed holds the console output. It must carry the message that celuje's eye socket could
    // not be read, while the eye point still comes out as checked above.
    EXPECT_NE(Printed().find("Postac celuje nie czyta socketa oczu: nie_ma_oczu"), std::string::npos);
}

// set changes one global or character field just before UpdateAimPoint runs.
struct AimGate {
    const char* name;
    std::function<void(strpostac*)> set;
};

void PrintTo(const AimGate& c, std::ostream* os) {
    *os << c.name;
}

class AimGates : public PostacSenses, public ::testing::WithParamInterface<AimGate> {};

TEST_P(AimGates, EachClosesTheAimAndClearsSight) {
    strpostac* p = Here("celuje");
    ASSERT_NE(p, nullptr);
    Target(p, {0, 0, 400});
    g_PostacMgr.UpdateTargetEyePoint(p);
    // Sight is preset on and bWillHit off, so each gate must both clear sight and keep the aim
    // from being marked as hitting.
    p->bSeesTarget = 1;
    p->bWillHit = 0;
    GetParam().set(p);
    g_PostacMgr.UpdateAimPoint(p);
    EXPECT_EQ(p->bSeesTarget, 0);
    EXPECT_EQ(p->bWillHit, 0);
    // The globals the gates touch are restored, because the fixture's SetUp resets only PlayerDead
    // and MissionFailed.
    g_Engine.m_bScriptedCamera = 0;
    WideScreen = false;
    PlayerDead = 0;
    MissionFailed = 0;
}

// TargetBeyond12000 overrides vTargetEye after the eye update, one unit past 12000 ahead.
const AimGate kAimGates[] = {
    {"ScriptedScene", [](strpostac*) { g_Engine.m_bScriptedCamera = 1; }},
    {"PlayerDead", [](strpostac*) { PlayerDead = 1; }},
    {"MissionFailed", [](strpostac*) { MissionFailed = 1; }},
    {"WideScreen", [](strpostac*) { WideScreen = true; }},
    {"Frame149", [](strpostac*) { GameAnswers::levelFrame = 149; }},
    {"RunningToAMesh", [](strpostac* p) { p->bRunningToMesh = 1; }},
    {"TargetBeyond12000", [](strpostac* p) { p->vTargetEye = p->vPosition + math::Vec3(0, 0, 12001); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, AimGates, ::testing::ValuesIn(kAimGates),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Hearing and noticing
// ----------------------------------------------------------------------------------

struct HearCase {
    // The three radii are passed to AddEvent in this order with shot in between. noLine needs no
    // clear line (Direct), line needs one (the wall test), and seen needs the event in front.
    const char* name;
    const char* description;
    const char* phase;
    math::Vec3 offset; // of the event from the character's feet
    float noLine, line, seen;
    bool shot, shotsOnly;
    int frame;
    bool heard;
};

void PrintTo(const HearCase& c, std::ostream* os) {
    *os << c.name;
}

class Hearing : public PostacSenses, public ::testing::WithParamInterface<HearCase> {};

TEST_P(Hearing, HearsWithinTheRadiiItsEarsAndEyesAllow) {
    const HearCase& c = GetParam();
    strpostac* p = Here(c.description, c.phase);
    ASSERT_NE(p, nullptr);
    // The target sits 2000 behind, and the forced update fills vEyePosition, which HearsEvent
    // measures from.
    Target(p, {0, 0, -2000});
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    ASSERT_EQ(p->vEyePosition, kHere + math::Vec3(0, kEye, 0));
    // The frame is set after the update, so only HearsEvent sees the case's frame.
    GameAnswers::levelFrame = c.frame;
    g_PostacMgr.AddEvent(kHere + c.offset, c.noLine, c.line, c.shot, c.seen, 5, 1, 2);
    EXPECT_EQ(g_PostacMgr.HearsEvent(p, c.shotsOnly), c.heard);
}

// Every event is at eye height. Direct lies 300 away inside a radius of 400, and DirectBeyond lies
// 500 away. The angled pairs are 300 × (sin, cos) of 50 and 70 degrees.
const HearCase kHearings[] = {
    {"Direct", "zmysly", "stoi", {0, 96, -300}, 400, 0, 0, false, false, 400, true},
    {"DirectNotBefore150", "zmysly", "stoi", {0, 96, -300}, 400, 0, 0, false, false, 149, false},
    {"DirectNotInAnUninterruptiblePhase",
     "zmysly",
     "nie_przerywa",
     {0, 96, -300},
     400,
     0,
     0,
     false,
     false,
     400,
     false},
    {"DirectNotDeaf", "gluchy", "stoi", {0, 96, -300}, 400, 0, 0, false, false, 400, false},
    {"DirectBeyond", "zmysly", "stoi", {0, 96, -500}, 400, 0, 0, false, false, 400, false},
    {"LineFree", "zmysly", "stoi", {0, 96, -300}, 0, 400, 0, false, false, 400, true},
    {"LineNotDeaf", "gluchy", "stoi", {0, 96, -300}, 0, 400, 0, false, false, 400, false},
    {"SeenInFront", "zmysly", "stoi", {0, 96, 300}, 0, 0, 400, false, false, 400, true},
    {"SeenByTheDeafToo", "gluchy", "stoi", {0, 96, 300}, 0, 0, 400, false, false, 400, true},
    {"SeenNotBehind", "gluchy", "stoi", {0, 96, -300}, 0, 0, 400, false, false, 400, false},
    // 50 degrees off the facing: within 60.
    {"SeenAt50Degrees", "gluchy", "stoi", {229.8f, 96, 192.8f}, 0, 0, 400, false, false, 400, true},
    // 70 degrees: outside.
    {"NotSeenAt70Degrees", "gluchy", "stoi", {281.9f, 96, 102.6f}, 0, 0, 400, false, false, 400, false},
    {"ShotsOnlySkipsOtherNoise", "zmysly", "stoi", {0, 96, -300}, 400, 0, 0, false, true, 400, false},
    {"ShotsOnlyHearsShots", "zmysly", "stoi", {0, 96, -300}, 400, 0, 0, true, true, 400, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Hearing, ::testing::ValuesIn(kHearings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacSenses, AWallStopsTheLineButNotTheDirectRadius) {
    // Pillar b stands at (600, 0, -420), 64 wide and 256 high.
    const math::Vec3 here{600, 0, -700};
    strpostac* p = Make("zmysly", "zmysly", here);
    ASSERT_NE(p, nullptr);
    p->vPosition = here;
    p->vFacing = {0, 0, 1};
    // The target sits 2000 behind, so it plays no part in the events ahead.
    ObjectRecord* t = TargetAt(here + math::Vec3{0, 0, -2000}, p);
    p->hTarget = t;
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    // This point is (600, 96, -140), with the pillar at z -420 between it and the eyes.
    const math::Vec3 behind = here + math::Vec3{0, 96, 560};
    ASSERT_FALSE(g_PostacMgr.IsLineClear(p->vEyePosition, behind, nullptr)) << "the pillar between";
    // A line radius of 800 easily reaches 560, but the pillar blocks it.
    g_PostacMgr.AddEvent(behind, 0, 800, 0, 0, 5, 1, 2);
    EXPECT_FALSE(g_PostacMgr.HearsEvent(p, false));
    // The first event is cleared, so the second is judged alone.
    g_PostacMgr.ClearEvents();
    g_PostacMgr.AddEvent(behind, 800, 0, 0, 0, 5, 1, 2);
    EXPECT_TRUE(g_PostacMgr.HearsEvent(p, false));
}

// set adjusts the character or an event slot, and winner indexes the events array.
struct NoticeCase {
    const char* name;
    std::function<void(strpostac*)> set;
    int winner; // -1 none
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class Notice : public PostacSenses, public ::testing::WithParamInterface<NoticeCase> {};

// Three events: far behind and quiet, seen ahead, heard behind.
TEST_P(Notice, TheFirstEventThatHoldsBecomesTheTargetPosition) {
    const NoticeCase& c = GetParam();
    strpostac* p = Here("zmysly");
    ASSERT_NE(p, nullptr);
    Target(p, {0, 0, -2000});
    // The forced update fills the eye position. sight is then cleared on the next line, because
    // CheckEvents holds back while the target is seen.
    g_PostacMgr.UpdateTargetsAndVisParams(p, true);
    p->bSeesTarget = 0;
    // Event 0 lies 800 behind, beyond its radii of 100. Event 1 lies 300 ahead with a seen radius
    // of 400. Event 2 lies 200 behind with a direct radius of 300.
    const math::Vec3 events[3] = {kHere + math::Vec3(0, 0, -800), kHere + math::Vec3(0, 0, 300),
                                  kHere + math::Vec3(0, 0, -200)};
    g_PostacMgr.AddEvent(events[0], 100, 100, 0, 100, 5, 1, 2);
    g_PostacMgr.AddEvent(events[1], 0, 0, 0, 400, 5, 1, 2);
    g_PostacMgr.AddEvent(events[2], 300, 0, 0, 0, 5, 1, 2);
    c.set(p);
    // Captured so that the -1 cases can prove that vTargetPosition was left unchanged.
    const math::Vec3 before = p->vTargetPosition;
    g_PostacMgr.CheckEvents(p);
    EXPECT_EQ(p->vTargetPosition, c.winner < 0 ? before : events[c.winner]);
}

// The m_Events index assumes the three AddEvent calls fill slots 0, 1 and 2 in order.
const NoticeCase kNotices[] = {
    {"TheSeenOneComesFirstInSlotOrder", [](strpostac*) {}, 1},
    {"AnInactiveSlotIsPassedOver", [](strpostac*) { g_PostacMgr.m_Events[1].bActive = 0; }, 2},
    {"TheSeenOneNeedsItInFrontOfTheCharacter",
     [](strpostac* p) {
         // Turning to -z puts event 1 behind. Event 2 needs no facing, because its direct radius
         // does not depend on one.
         p->vFacing = {0, 0, -1};
     },
     2},
    {"NothingBeforeFrame240", [](strpostac*) { GameAnswers::levelFrame = 239; }, -1},
    {"NothingWhileTheTargetIsSeen", [](strpostac* p) { p->bSeesTarget = 1; }, -1},
    {"NothingWithoutATarget", [](strpostac* p) { p->hTarget = nullptr; }, -1},
    {"NothingOnceThePlayerIsDead", [](strpostac*) { PlayerDead = 1; }, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Notice, ::testing::ValuesIn(kNotices),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Where sight starts ----------------------------------------------------------------------------

// North of the arena's low wall a (x 192..288, z -808..-792, 64 high), a
// character without eye socket or weapon looks from 64 up: a point 40 up
// behind the wall is hidden (the line crosses the wall at 52), but not from
// a start given 150 up (95 at the wall).
TEST_F(PostacSenses, WithoutSocketsSightStarts64UpAndAGivenStartWins) {
    const math::Vec3 here{240, 0, -700};
    strpostac* p = Make("zmysly", "zmysly", here);
    ASSERT_NE(p, nullptr);
    p->vPosition = here;
    ObjectRecord* t = TargetAt({240, 0, -900}, p);
    // CanSeePoint is expected to look toward this point, 40 up and behind the wall.
    p->vAimPoint = {240, 40, -900};
    EXPECT_FALSE(g_PostacMgr.CanSeePoint(p, t, nullptr));
    const math::Vec3 high{240, 150, -700};
    EXPECT_TRUE(g_PostacMgr.CanSeePoint(p, t, &high));
    // From 20 up, the line is at 20 + 20 × 0.5 = 30 at the wall, below its 64, so the point stays
    // hidden.
    const math::Vec3 low{240, 20, -700};
    EXPECT_FALSE(g_PostacMgr.CanSeePoint(p, t, &low));
}

} // namespace

} // namespace postac_perception_test
