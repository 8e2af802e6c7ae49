// A character's body in the arena: placing the model, the facing choice and
// the clamped turn (against GLM's slerp), the spine's aim, animation names
// with the weapon's variant and their speeds, walking speed, footsteps at
// the cycle's points, the gun's socket, the hat, preloads and the probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "actors/characters/PostacMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "tests/actors/PostacArena.h"

namespace postac_body_test {

namespace {

using support::kArenaDt;
using support::kMark;
using support::PostacArena;

// Drives the shared character manager g_PostacMgr through characters built by the arena, checking
// how a body is placed, turned, posed, animated and probed. Each test makes its character through
// Standing, which also fixes the manager's frame time to kArenaDt so every per-frame factor is
// reproducible. It then sets fields on the character record directly, calls one manager method and
// compares against hand-worked numbers or GLM's slerp. Some tests change global item descriptions
// and their sockets in place and put them back, since later tests read the same globals. Footstep
// tests switch to the loopback sound backend and count live sound records instead of listening.
class PostacBody : public PostacArena {
  protected:
    // Makes a "ramowy" character at the given point, by default (0, 0, 256), and sets its phase
    // only if it was made. The frame time is then fixed to kArenaDt, so turn factors and run
    // speeds scale predictably.
    strpostac* Standing(const char* phase = "stoi", math::Vec3 at = {0, 0, 256}) {
        strpostac* p = Make("ramowy", "ramowy", at);
        if (p) g_PostacMgr.SetFaza(p, phase);
        g_PostacMgr.m_fFrameTime = kArenaDt;
        return p;
    }
    // Uses atan2(x, z), so +z has yaw 0 and +x has yaw about 1.5708. AtYaw is its inverse on the
    // horizontal plane.
    static float Yaw(const math::Vec3& forward) { return std::atan2(forward.x, forward.z); }
    static math::Vec3 AtYaw(float yaw) { return {std::sin(yaw), 0.0f, std::cos(yaw)}; }
};

// ---- Placing the model -----------------------------------------------------------------------------

TEST_F(PostacBody, PlacingMovesTheModelOnlyPastTheStepButAlwaysTurnsIt) {
    // The first model record is the one SetPosition moves and turns.
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    ObjectRecord* model = p->hObjects[0];
    struct {
        const char* name;
        float move;
        float yaw;
        bool positioned;
    } const cases[] = {
        {"a move of 0.04 without turn", 0.04f, 0.0f, false},
        {"a move of 0.06 without turn", 0.06f, 0.0f, true},
        {"a turn without move", 0.0f, 0.5f, false},
        {"a move with a turn", 0.5f, 1.0f, true},
    };
    // Each case starts from a known place, (100, 0, 100), and a known turn toward +x. That way
    // both a skipped move and a changed orientation show up.
    for (const auto& c : cases) {
        const math::Vec3 from{100, 0, 100};
        g_PostacMgr.SetPosition(p, from, orientation());
        ASSERT_EQ(model->vPosition, from);
        orientation other;
        other.InitDirection(math::Vec3{1, 0, 0});
        SetObjectOrientation(model, other);
        orientation o;
        o.InitDirection(AtYaw(c.yaw));
        // Moves of 0.04 and 0.06 along x bracket the step below which the position is left alone.
        // The orientation is applied in either case.
        g_PostacMgr.SetPosition(p, from + math::Vec3{c.move, 0, 0}, o);
        EXPECT_EQ(model->vPosition.x, c.positioned ? from.x + c.move : from.x) << c.name;
        EXPECT_NEAR(Yaw(model->Orientation.forward), c.yaw, 1e-4f)
            << c.name << ": the orientation is always set";
    }
}

// ---- Turning --------------------------------------------------------------------------------------------

struct TurnCase {
    const char* name;
    const char* phase;
    bool walking;
    bool cinematic;
    float frameTime;
    // For example, StandingScripted is 12 * 0.02 * 1.3 * 0.8 = 0.2496, and WalkingScripted uses 4
    // in place of 12, giving 0.0832.
    float factor; // worked out by hand
};

// gtest calls this overload to print a failing parameter, so only the case's name is shown.
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

class TurnFactor : public PostacBody, public ::testing::WithParamInterface<TurnCase> {};

// Walking, the phase, cinematic mode and the frame time are each set before TurnFactor reads them.
// WideScreen is a global, so every case sets it explicitly.
TEST_P(TurnFactor, MultipliesItsFactorsAndStaysWithinItsBounds) {
    const TurnCase& c = GetParam();
    strpostac* p = Standing(c.phase);
    ASSERT_NE(p, nullptr);
    p->bWalkingPath = c.walking;
    WideScreen = c.cinematic;
    g_PostacMgr.m_fFrameTime = c.frameTime;
    EXPECT_NEAR(g_PostacMgr.TurnFactor(p), c.factor, 1e-6f);
}

// A bot phase drops the scripted 0.8, and a walking bot takes 0.5 in its place. Cinematic
// multiplies in another 0.8. The results are clamped: 12 * 0.1 * 1.3 * 0.8 = 1.248 becomes 0.59,
// and 4 * 0.001 * 1.3 * 0.5 = 0.0026 becomes 0.02. A zero factor on the phase counts as no factor.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnFactor,
    ::testing::Values(
        TurnCase{"StandingScripted", "stoi", false, false, 0.02f, 12 * 0.02f * 1.3f * 0.8f},
        TurnCase{"WalkingScripted", "stoi", true, false, 0.02f, 4 * 0.02f * 1.3f * 0.8f},
        TurnCase{"StandingBot", "bot_stoi", false, false, 0.02f, 12 * 0.02f * 1.3f},
        TurnCase{"WalkingBot", "bot_stoi", true, false, 0.02f, 4 * 0.02f * 1.3f * 0.5f},
        TurnCase{"PhaseTurnsTwiceAsFast", "szybki", false, false, 0.02f, 12 * 0.02f * 1.3f * 2 * 0.8f},
        TurnCase{"ZeroPhaseFactorIsIgnored", "bez_mod", false, false, 0.02f, 12 * 0.02f * 1.3f * 0.8f},
        TurnCase{"Cinematic", "stoi", false, true, 0.02f, 12 * 0.02f * 1.3f * 0.8f * 0.8f},
        TurnCase{"ALongFrameIsClampedTo059", "stoi", false, false, 0.1f, 0.59f},
        TurnCase{"AShortFrameIsRaisedTo002", "bot_stoi", true, false, 0.001f, 0.02f}),
    [](const auto& info) { return std::string(info.param.name); });

// Rotates +z by the quaternion, which is the forward convention AtYaw uses.
glm::vec3 GlmForward(const glm::quat& q) {
    return q * glm::vec3(0, 0, 1);
}

TEST_F(PostacBody, ATurnStepIsTheSlerpTowardTheFacingAndFacingAwayNudgesFirst) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    const glm::vec3 up(0, 1, 0);
    struct {
        float from, to;
        bool nudged;
    } const cases[] = {{0.0f, 1.5708f, false},
                       {0.3f, -0.4f, false},
                       {0.0f, 2.8f, false}, // dot -0.942: no nudge
                       {0.0f, 3.0f, true},  // dot -0.990
                       {1.0f, 1.0f + 3.14159f, true}};
    // The body faces yaw "from" and the facing points at yaw "to". The factor is read before the
    // turn so the reference slerp uses the same fraction.
    for (const auto& c : cases) {
        p->oBody.InitDirection(AtYaw(c.from));
        p->vFacing = AtYaw(c.to);
        // The factor is about 0.2496, since the phase is "stoi", the character is not walking and
        // the frame time is kArenaDt as Standing set it.
        const float factor = g_PostacMgr.TurnFactor(p);
        g_PostacMgr.TurnTowardsFacing(p);
        const math::Vec3 got = p->oBody.forward;
        if (!c.nudged) {
            // angleAxis about +y by a yaw gives forward (sin yaw, 0, cos yaw), which matches
            // AtYaw. So this is the expected step for a turn with no nudge.
            const glm::quat q = glm::slerp(glm::angleAxis(c.from, up), glm::angleAxis(c.to, up), factor);
            const glm::vec3 want = GlmForward(q);
            EXPECT_NEAR(got.x, want.x, 1e-4f) << c.from << " -> " << c.to;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << c.from << " -> " << c.to;
        } else {
            // Which side the 0.1 rad goes decides the way round; either
            // way the step is the slerp from there.
            float best = 1e9f;
            // A nudge is expected when the dot of the two forwards is near -1, that is, below
            // about -0.942 but at or above -0.990 (cos 2.8 and cos 3.0). Both signs are tried and
            // the nearer result is kept.
            for (const float side : {-1.0f, 1.0f}) {
                const glm::quat q =
                    glm::slerp(glm::angleAxis(c.from + side * 0.1f, up), glm::angleAxis(c.to, up), factor);
                const glm::vec3 want = GlmForward(q);
                best = std::min(best, std::hypot(got.x - want.x, got.z - want.z));
            }
            EXPECT_LT(best, 1e-4f) << c.from << " -> " << c.to;
        }
        // Turning about +y keeps the forward horizontal.
        EXPECT_NEAR(got.y, 0.0f, 1e-5f);
        // After the turn vTurnFacing holds the body's new forward, which the facing choice later
        // compares against.
        EXPECT_EQ(p->vTurnFacing, got) << "the facing at the last turn is the body's forward";
    }
}

// ---- Facing choice
// ------------------------------------------------------------------------------------------

struct FacingCase {
    const char* name;
    const char* phase;
    std::function<void(strpostac*)> before;
    math::Vec3 facing; // expected, horizontal unit
};

void PrintTo(const FacingCase& c, std::ostream* os) {
    *os << c.name;
}

class FacingChoice : public PostacBody, public ::testing::WithParamInterface<FacingCase> {};

// The character stands at (0, 0, 256) facing +z; its target's eye is along
// +x; the mesh "cel_obrotu" lies along -x, the character "kolega" along -z.
TEST_P(FacingChoice, PicksWhatThePhaseAndTheSightAsk) {
    const FacingCase& c = GetParam();
    // "kolega" stands 1000 units along -z from the tested character. The mesh target below stands
    // 1000 units along -x from it.
    strpostac* friendly = Make("ramowy", "kolega", {0, 0, -744});
    ASSERT_NE(friendly, nullptr);
    ObjectRecord* mesh = TargetAt({-1000, 0, 256}, friendly);
    SetObjectName(mesh, "cel_obrotu");
    strpostac* p = Standing(c.phase);
    ASSERT_NE(p, nullptr);
    // The target's eye sits 60 above, but every expected facing is horizontal, so the height is
    // dropped.
    p->vTargetEye = {1000, 60, 256};
    p->vFacing = {0, 0, 1};
    p->vTurnFacing = {0, 0, 1};
    // Unless a case says otherwise, the target was last seen long ago.
    p->fSinceSeen = 100.0f;
    // Cover, walking and run flags are set here, after the defaults and before the update.
    if (c.before) c.before(p);
    g_PostacMgr.UpdateFacingTarget(p);
    EXPECT_NEAR(p->vFacing.x, c.facing.x, 1e-5f);
    EXPECT_NEAR(p->vFacing.y, c.facing.y, 1e-5f);
    EXPECT_NEAR(p->vFacing.z, c.facing.z, 1e-5f);
}

// "patrzy" and "bot_stoi" face the target. "stoi" keeps +z unless cover rules apply. "na_mesh",
// "na_postac" and "na_brak" name a mesh, a character and an absent mesh.
const FacingCase kFacings[] = {
    {"AnObrotDoGraczaPhaseFacesTheTarget", "patrzy", {}, {1, 0, 0}},
    {"AStandingBotFacesTheTarget", "bot_stoi", {}, {1, 0, 0}},
    {"AWalkingBotFollowsItsWay",
     "bot_stoi",
     [](strpostac* p) {
         p->bWalkingPath = 1;
         // The vertical part of the move direction is dropped and the rest normalised, so (0, 0.5,
         // -3) gives (0, 0, -1).
         p->vMoveDirection = {0, 0.5f, -3};
     },
     {0, 0, -1}},
    {"AScriptedPhaseWithoutOrdersKeepsItsFacing", "stoi", {}, {0, 0, 1}},
    {"ATargetBehindInCoverIsNotFaced",
     "stoi",
     [](strpostac* p) {
         // In cover state 13, a target seen 1.0 ago is not faced when the last turn points away
         // from it (-x against +x).
         p->bStick = 1;
         p->dwStickState = 13;
         p->fSinceSeen = 1.0f;
         p->vTurnFacing = {-1, 0, 0};
     },
     {0, 0, 1}},
    {"ATargetInFrontSeenLatelyFromCoverIsFaced",
     "stoi",
     [](strpostac* p) {
         // A last turn of (0.8, 0, 0.6) lies toward the +x target, and with 7.9 since sight the
         // target is faced.
         p->bStick = 1;
         p->dwStickState = 13;
         p->fSinceSeen = 7.9f;
         p->vTurnFacing = {0.8f, 0, 0.6f};
     },
     {1, 0, 0}},
    {"AnObrotDoMeshaPhaseFacesTheMesh", "na_mesh", {}, {-1, 0, 0}},
    {"AnObrotDoPostaciPhaseFacesTheCharacter", "na_postac", {}, {0, 0, -1}},
    {"AMeshThatIsNotThereChangesNothing", "na_brak", {}, {0, 0, 1}},
    {"RunningToAMeshLeavesTheFacingToTheRun",
     "na_mesh",
     [](strpostac* p) { p->bRunningToMesh = 1; },
     {0, 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FacingChoice, ::testing::ValuesIn(kFacings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacBody, FixedRotationTheDeadAndTheHeroDoubleDoNotTurn) {
    strpostac* p = Standing("patrzy");
    ASSERT_NE(p, nullptr);
    p->vTargetEye = {1000, 60, 256};
    // Case 0 is a dead character, case 1 a fake hero and case 2 a phase with fixed rotation. In
    // each, a body facing +z must not move toward the +x target.
    for (int i = 0; i < 3; ++i) {
        p->oBody.InitDirection(math::Vec3{0, 0, 1});
        p->bDead = i == 0;
        p->bFakeHero = i == 1;
        // Sets fixed_rotation on the phase record itself, so it stays set until it is cleared
        // after the loop.
        if (i == 2) p->pFaza->fixed_rotation = 1;
        g_PostacMgr.UpdateRotation(p);
        EXPECT_NEAR(p->oBody.forward.z, 1.0f, 1e-6f) << i;
    }
    // With all three cleared, the same "patrzy" setup must turn, which proves the loop's cases
    // were blocked only by their flags.
    p->pFaza->fixed_rotation = 0;
    p->bDead = 0;
    p->bFakeHero = 0;
    g_PostacMgr.UpdateRotation(p);
    EXPECT_LT(p->oBody.forward.z, 1.0f - 1e-3f) << "otherwise it turns";
}

// ---- The spine's aim -------------------------------------------------------------------------------------

TEST_F(PostacBody, TheSpineAimsClampedOnlyPastAStepAtTheBotsOrTheScriptedSpeed) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    // Controller 1 of the skin mesh is the one UpdateTrunkAim drives, and its target and speed are
    // read back.
    ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    struct {
        const char* phase;
        float angle;   // of the aim point above the muzzle's level direction
        float current; // the target angle before
        float target;  // after
        double speed;  // given with a new target
    } const cases[] = {
        {"stoi", 0.5f, 0.0f, 0.5f, 0.8},         {"bot_stoi", 0.5f, 0.0f, 0.5f, 2.8},
        {"stoi", -0.6f, 0.0f, -0.6f, 0.8},       {"stoi", 2.5f, 0.0f, 1.8849558f, 0.8},
        {"stoi", -2.5f, 0.0f, -1.8849558f, 0.8}, {"stoi", 0.6f, 0.5f, 0.5f, -1.0},
        {"stoi", 0.71f, 0.5f, 0.71f, 0.8},
    };
    // 1.8849558 is 0.6 pi, the clamp on both sides. From 0.5, a new angle of 0.6 is within the
    // step, so the target and the speed of -1 stay. A new angle of 0.71 is past it and is applied.
    // A new target gets speed 0.8 on scripted phases and 2.8 on bot phases.
    for (const auto& c : cases) {
        g_PostacMgr.SetFaza(p, c.phase);
        p->bMuzzleFound = 1;
        // The aim point is 500 from the muzzle at the case's angle, in the y-z plane. The muzzle
        // direction's tilt of 0.3 is not what the angle is measured against.
        p->vMuzzle = {0, 100, 256};
        p->vMuzzleDirection = {0, 0.3f, 1};
        p->vTargetEye = p->vMuzzle + math::Vec3{0, std::sin(c.angle), std::cos(c.angle)} * 500.0f;
        p->fDistanceToPlayer = 500;
        p->fTrunkAngle = c.current;
        // The controller is reset to the case's current angle and speed -1, so any speed read back
        // was set by this update.
        skin->SetTrunkTargetAngle(c.current);
        skin->SetTrunkAngleSpeed(-1.0f);
        g_PostacMgr.UpdateTrunkAim(p);
        EXPECT_NEAR(p->fTrunkAngle, c.target, 1e-5f) << c.phase << " " << c.angle << " from " << c.current;
        EXPECT_NEAR(skin->m_AngleControllers[1].dTarget, c.target, 1e-5) << c.angle;
        EXPECT_NEAR(skin->m_AngleControllers[1].dSpeed, c.speed, 1e-6) << c.phase << " " << c.angle;
    }
    // Walking, the spine comes back to the middle.
    p->bWalkingPath = 1;
    g_PostacMgr.UpdateTrunkAim(p);
    EXPECT_EQ(p->fTrunkAngle, 0.0f);
    EXPECT_EQ(skin->m_AngleControllers[1].dTarget, 0.0);
}

TEST_F(PostacBody, TheSpineControlComesOnOnceThePlayerIsFarEnough) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    // Trunk control starts off, so only the distance check below can switch it on.
    skin->DisableTrunkAngles();
    p->bMuzzleFound = 1;
    p->vMuzzleDirection = {0, 0, 1};
    p->vTargetEye = p->vMuzzle + math::Vec3{0, 0, 100};
    // 145.9 leaves control off and 146.0 turns it on, which places the threshold between the two.
    p->fDistanceToPlayer = 145.9f;
    g_PostacMgr.UpdateTrunkAim(p);
    EXPECT_EQ(skin->m_bTrunkControl, 0);
    p->fDistanceToPlayer = 146.0f;
    g_PostacMgr.UpdateTrunkAim(p);
    EXPECT_EQ(skin->m_bTrunkControl, 1);
    EXPECT_EQ(p->bTrunkAim, 1);
}

// ---- Animation names, speeds, one-shots ----------------------------------------------------------------

class AnimationNames : public PostacBody {
  protected:
    // Item descriptions are global, so every description's suffix is saved here and written back
    // in TearDown.
    void SetUp() override {
        PostacBody::SetUp();
        for (ItemDescription* d = g_ItemMgr.m_pDescriptions; d; d = d->pNext)
            saved_[d] = d->szAnimAddName;
    }
    void TearDown() override {
        for (auto& [d, suffix] : saved_)
            std::snprintf(d->szAnimAddName, sizeof d->szAnimAddName, "%s", suffix.c_str());
        PostacBody::TearDown();
    }
    // The held weapon's suffix, then every other description's.
    void Suffixes(const char* held, const char* others, const char* oneOther = nullptr) {
        bool first = true;
        for (ItemDescription* d = g_ItemMgr.m_pDescriptions; d; d = d->pNext) {
            const bool isHeld = d == held_;
            const char* s = isHeld ? held : (oneOther && first && !isHeld) ? oneOther : others;
            if (!isHeld && oneOther && first) first = false;
            std::snprintf(d->szAnimAddName, sizeof d->szAnimAddName, "%s", s);
        }
    }
    std::map<ItemDescription*, std::string> saved_;
    // Set by the test before Suffixes runs. While it is null, no description counts as held.
    const ItemDescription* held_ = nullptr;
};

TEST_F(AnimationNames, TheWeaponsVariantThenAnyDescriptionsThenThePlainName) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    // The held item's description is the one whose suffix is tried first.
    ASSERT_NE(p->pHeldItem, nullptr);
    held_ = p->pHeldItem->pDescription;
    ASSERT_NE(g_ItemMgr.m_pDescriptions->pNext, nullptr) << "two descriptions at least";
    struct {
        const char* name;
        const char* held;
        const char* others;
        const char* oneOther;
        const char* want;
        bool line;
    } const cases[] = {
        {"biegnie", "_2", "_x", nullptr, "biegnie_2", false},
        {"biegnie", "_x", "_y", "_3", "biegnie_3", false},
        {"biegnie", "_x", "_y", nullptr, "biegnie", false},
        {"brak", "_x", "_y", nullptr, "brak", true},
        {"", "_2", "_2", nullptr, "", false},
    };
    // The name with the held suffix is used if that animation exists. Otherwise another
    // description's suffixed name is tried ("biegnie_3"), and then the plain name. A plain name
    // that is also missing ("brak") is returned and logged. An empty name comes back empty with no
    // line.
    for (const auto& c : cases) {
        Suffixes(c.held, c.others, c.oneOther);
        // The mark bounds the console text, so Printed sees only what this case wrote.
        g_Console.Print(kMark);
        EXPECT_STREQ(g_PostacMgr.ResolveAnimationName(p, c.name), c.want) << c.name << " " << c.held;
        const bool printed =
            Printed().find("ramowy - brak animacji \"" + std::string(c.want) + "\"") != std::string::npos;
        EXPECT_EQ(printed, c.line) << c.name << "\n" << Printed();
    }
    // Without a weapon only the name is tried.
    p->pHeldItem = nullptr;
    Suffixes("_2", "_2");
    EXPECT_STREQ(g_PostacMgr.ResolveAnimationName(p, "biegnie"), "biegnie");
}

TEST_F(PostacBody, AnimationSpeedComesFromTheDescriptionsTable) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    const std::pair<const char*, float> cases[] = {
        {"idzie", 0.5f}, {"IDZIE", 0.5f}, {"biegnie", 1.5f}, {"biegnie_2", 0.0f}, {"stoi", 0.0f}};
    // The lookup ignores case ("IDZIE"). Names that are not in the table, including a suffixed
    // one, set the speed to 0, overwriting the 9 placed before.
    for (const auto& [name, speed] : cases) {
        p->fAnimSpeed = 9.0f;
        g_PostacMgr.SetAnimSpeedFromTable(p, name);
        EXPECT_EQ(p->fAnimSpeed, speed) << name;
    }
}

TEST_F(PostacBody, WalkingSpeedFollowsTheAnimationsName) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    // The speeds are per second and are multiplied by the frame time. The checks show that case
    // does not matter ("Biegnie_3"), that "czujny_idzie" counts as a walk, and that an empty or
    // unmatched name falls back to 128.
    const std::pair<const char*, float> cases[] = {{"idzie", 64},
                                                   {"czujny_idzie", 64},
                                                   {"biegnie_bron_celujac", 185},
                                                   {"biegnie_bron_przed_soba", 185},
                                                   {"sprint_srodek", 260},
                                                   {"biegnie_2", 240},
                                                   {"Biegnie_3", 240},
                                                   {"biegnie", 128},
                                                   {"podbiega", 128},
                                                   {"", 128}};
    for (const auto& [name, speed] : cases) {
        std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", name);
        EXPECT_NEAR(g_PostacMgr.GetRunSpeed(p), speed * kArenaDt, 1e-5f) << name;
    }
    // A fake hero never walks on its own.
    p->bFakeHero = 1;
    EXPECT_EQ(g_PostacMgr.GetRunSpeed(p), 0.0f);
}

TEST_F(PostacBody, AOneShotIsFinishedWhenNoneIsSetOrTheModelsAnimationEnded) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    // With no one-shot name set, the one-shot counts as finished.
    EXPECT_TRUE(g_PostacMgr.IsOneShotAnimFinished(p));
    // "stoi" loops, so the model's animation does not end and the one-shot stays unfinished.
    std::snprintf(p->szOneShotAnim, sizeof p->szOneShotAnim, "stoi");
    EXPECT_FALSE(g_PostacMgr.IsOneShotAnimFinished(p)) << "the looped idle plays on";
}

// ---- Footsteps
// ------------------------------------------------------------------------------------------------

// The steps are counted as live sound records, and a one-shot that has
// played out goes when the next sound loads: on the loopback device nothing
// plays until asked, so a slow run still counts every step it made.
class Footsteps : public PostacBody {
  protected:
    // The backend has to be chosen before the base suite setup, which presumably starts the sound
    // system. It is set back to Auto after teardown.
    static void SetUpTestSuite() {
        g_SoundMgr.SetBackend(audio::Backend::OpenAlLoopback);
        PostacBody::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        PostacBody::TearDownTestSuite();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
    }
    // Every loaded sound whose name contains "steps" counts as a footstep, in list order.
    static std::vector<std::string> Steps() {
        std::vector<std::string> names;
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::strstr(s->szName, "steps")) names.push_back(s->szName);
        return names;
    }
    static void ClearSteps() {
        // The next pointer is read before the delete, because DeleteSound removes the record.
        for (strSound* s = g_SoundMgr.FirstSound(); s;) {
            strSound* next = s->pNext;
            if (std::strstr(s->szName, "steps")) g_SoundMgr.DeleteSound(s);
            s = next;
        }
    }
    // The character walking in the animation, its progress set.
    static void At(strpostac* p, double progress) {
        ESkinMesh* skin = p->hObjects[0]->SkinMesh();
        const strSkinMeshAnimation* anim = skin->ChannelAnimation(0);
        // Local time is the progress scaled by the animation's time factor, or by 1 if there is
        // none. The assertion checks that the progress reads back before the footsteps are
        // updated.
        skin->m_Channels[0].dLocalTime =
            progress * (anim && anim->dTimeFactor != 0.0 ? anim->dTimeFactor : 1.0);
        ASSERT_NEAR(skin->GetAnimationProgress(), progress, 1e-9);
        g_PostacMgr.UpdateFootsteps(p);
    }
    strpostac* Walking(const char* animation) {
        strpostac* p = Standing();
        if (!p) return nullptr;
        // The animation loops and starts at time 0 with speed 1. szAnimation is set too, because
        // the footstep code reads the name.
        SetObjectAnimation(p->hObjects[0], animation, true, 0.0, 1.0);
        std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", animation);
        p->bWalkingPath = 1;
        // The camera sits 300 away and 64 up, close enough for steps to be heard. Steps from setup
        // are cleared.
        g_Camera.SetPosition(p->vPosition + math::Vec3{0, 64, 300});
        ClearSteps();
        return p;
    }
};

TEST_F(Footsteps, StepAtTheCyclesTwoPointsAndRearmBelowAFifth) {
    strpostac* p = Walking("biegnie");
    ASSERT_NE(p, nullptr);
    p->dwFloorSurface = 1;
    // Steps fire when progress crosses about 0.3 and about 0.77. A point is re-armed only after
    // the progress drops below 0.2. So 0.95 followed by 0.3 adds nothing, while 0.15 followed by
    // 0.31 adds a step.
    const std::pair<double, size_t> sequence[] = {{0.1, 0},  {0.29, 0}, {0.31, 1}, {0.5, 1},
                                                  {0.76, 1}, {0.78, 2}, {0.95, 2}, {0.3, 2},
                                                  {0.15, 2}, {0.31, 3}, {0.78, 4}};
    for (const auto& [progress, count] : sequence) {
        At(p, progress);
        EXPECT_EQ(Steps().size(), count) << "at " << progress;
    }
    for (const std::string& name : Steps()) {
        EXPECT_NE(name.find("metal"), std::string::npos) << name;
        // The name ends in a foot letter, then a digit from 1 to 5, then four more characters.
        const char foot = name[name.size() - 6];
        const char number = name[name.size() - 5];
        EXPECT_TRUE(foot == 'L' || foot == 'R') << name;
        EXPECT_TRUE(number >= '1' && number <= '5') << name;
    }
}

TEST_F(Footsteps, TheFloorChoosesTheFolder) {
    // Surfaces 0, 1, 2, 3 and 7 have their own folders. Any other value, such as 4 or 9, falls
    // back to "concrete".
    const std::pair<uint32_t, const char*> cases[] = {{0, "concrete"}, {1, "metal"}, {2, "wood"},
                                                      {3, "sand"},     {7, "glass"}, {4, "concrete"},
                                                      {9, "concrete"}};
    strpostac* p = Walking("czujny_idzie");
    ASSERT_NE(p, nullptr);
    for (const auto& [surface, folder] : cases) {
        ClearSteps();
        p->dwFloorSurface = surface;
        // The step state is reset so that each surface starts fresh. A single jump from 0.1 to 0.8
        // then yields exactly one step.
        p->dwStepState = 0;
        At(p, 0.1);
        At(p, 0.8);
        ASSERT_EQ(Steps().size(), 1u) << surface;
        EXPECT_NE(Steps()[0].find(std::string("steps\\") + folder), std::string::npos) << Steps()[0];
    }
}

TEST_F(Footsteps, NoStepsFarAwayFarBelowStandingOrInOtherAnimations) {
    struct {
        const char* name;
        const char* animation;
        math::Vec3 camera; // from the character
        bool walking;
    } const cases[] = {
        {"near", "biegnie", {0, 64, 300}, true},       {"1536 away", "biegnie", {0, 0, 1536}, false},
        {"360 above", "biegnie", {0, 360, 0}, false},  {"not walking", "biegnie", {0, 64, 300}, false},
        {"a plain walk", "idzie", {0, 64, 300}, true},
    };
    // Each case makes a new character and deletes it at the end, so state does not carry over.
    // Only "near" should step. Steps are cut off at 1536 away, at 360 above, when the character is
    // not walking, and for the plain "idzie" walk.
    for (const auto& c : cases) {
        strpostac* p = Walking(c.animation);
        ASSERT_NE(p, nullptr);
        p->bWalkingPath = std::strcmp(c.name, "not walking") != 0;
        g_Camera.SetPosition(p->vPosition + c.camera);
        At(p, 0.1);
        At(p, 0.9);
        const bool stepped = !Steps().empty();
        EXPECT_EQ(stepped, std::strcmp(c.name, "near") == 0) << c.name;
        g_PostacMgr.DeletePostac(p);
    }
}

// ---- The gun and the hat ----------------------------------------------------------------------------------

TEST_F(PostacBody, TheGunsSocketIsTheLeftOneOnlyInCoverOnTheLeftInStates3And5) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->pHeldItem, nullptr);
    ItemDescription* d = p->pHeldItem->pDescription;
    // The left socket name is saved and restored at the end, because the description is shared.
    const std::string savedLeft = d->szEnemySocketL;
    std::snprintf(d->szEnemySocketL, sizeof d->szEnemySocketL, "granat");
    struct {
        bool stick, left;
        uint32_t state;
        const char* socket;
    } const cases[] = {{false, true, 3, "weapon"}, {true, true, 3, "granat"},  {true, true, 5, "granat"},
                       {true, true, 4, "weapon"},  {true, false, 3, "weapon"}, {true, true, 0, "weapon"}};
    for (const auto& c : cases) {
        p->bStick = c.stick;
        p->bStickLeft = c.left;
        p->dwStickState = c.state;
        g_PostacMgr.GetGunSocket(p);
        EXPECT_STREQ(p->szGunSocket, c.socket) << c.stick << c.left << c.state;
        math::Vec3 at;
        orientation o;
        // The gun's position and forward must equal what the socket itself reports.
        ASSERT_TRUE(ReadObjectSocket(p->hObjects[0], c.socket, &at, &o));
        EXPECT_EQ(p->vGunPosition, at);
        EXPECT_EQ(p->oGun.forward, o.forward);
    }
    std::snprintf(d->szEnemySocketL, sizeof d->szEnemySocketL, "%s", savedLeft.c_str());
}

TEST_F(PostacBody, WithoutItsSocketTheGunSitsAtTheFeetRaisedByThePhaseAndSaysSo) {
    // Phase "podniesiony" raises the fallback: the gun goes to the position plus 24 in y, (40, 24,
    // 300).
    strpostac* p = Standing("podniesiony", {40, 0, 300});
    ASSERT_NE(p, nullptr);
    ItemDescription* d = p->pHeldItem->pDescription;
    const std::string saved = d->szEnemySocketR;
    std::snprintf(d->szEnemySocketR, sizeof d->szEnemySocketR, "nie_ma");
    p->oBody.InitDirection(math::Vec3{1, 0, 0});
    g_Console.Print(kMark);
    // A socket that cannot be read leaves the gun at the raised feet, facing the body's forward,
    // with the weapon model moved there and bGunPlaced set. A console line names the socket and
    // the character.
    g_PostacMgr.UpdatePozycjeGanow(p);
    EXPECT_EQ(p->vGunPosition, (math::Vec3{40, 24, 300}));
    EXPECT_EQ(p->oGun.forward, p->oBody.forward);
    EXPECT_NE(Printed().find("brak socketa broninie_ma u ramowy"), std::string::npos) << Printed();
    EXPECT_EQ(p->pHeldItem->hObject->vPosition, (math::Vec3{40, 24, 300}));
    EXPECT_EQ(p->bGunPlaced, 1);
    std::snprintf(d->szEnemySocketR, sizeof d->szEnemySocketR, "%s", saved.c_str());
    // Empty, the fallback is taken without a line.
    d->szEnemySocketR[0] = 0;
    g_Console.Print(kMark);
    g_PostacMgr.GetGunSocket(p);
    EXPECT_EQ(Printed().find("brak socketa"), std::string::npos);
    std::snprintf(d->szEnemySocketR, sizeof d->szEnemySocketR, "%s", saved.c_str());
}

TEST_F(PostacBody, TheGunsMuzzleIsFoundOnTheWeaponAtItsSocket) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    // Placing the gun moves its model to the "weapon" socket. The muzzle is then read from the
    // weapon model's shoot socket.
    g_PostacMgr.UpdatePozycjeGanow(p);
    ObjectRecord* gun = p->pHeldItem->hObject;
    math::Vec3 at;
    orientation o;
    ASSERT_TRUE(ReadObjectSocket(p->hObjects[0], "weapon", &at, &o));
    EXPECT_EQ(gun->vPosition, at);
    EXPECT_EQ(p->bMuzzleFound, 1);
    math::Vec3 muzzle;
    ASSERT_TRUE(ReadObjectSocket(gun, p->pHeldItem->pDescription->szShootSocketEnemy, &muzzle, &o));
    EXPECT_EQ(p->vMuzzle, muzzle);
    EXPECT_EQ(p->vMuzzleDirection, o.forward);
    // No phase: nothing is placed and no muzzle is known.
    p->pFaza = nullptr;
    g_PostacMgr.UpdatePozycjeGanow(p);
    EXPECT_EQ(p->bMuzzleFound, 0);
}

TEST_F(PostacBody, TheHatFollowsItsSocketOrSaysWhyNot) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hHat, nullptr);
    ASSERT_STREQ(p->szHatSocket, "hat");
    // Moving the body first makes sure the hat follows the socket and does not just keep where it
    // started.
    g_PostacMgr.SetPosition(p, {200, 0, 200}, p->oBody);
    g_PostacMgr.UpdateHat(p);
    math::Vec3 at;
    orientation o;
    ASSERT_TRUE(ReadObjectSocket(p->hObjects[0], "hat", &at, &o));
    EXPECT_EQ(p->hHat->vPosition, at);
    // When the socket cannot be read, a line is logged and the hat stays where it was.
    std::snprintf(p->szHatSocket, sizeof p->szHatSocket, "nie_ma");
    g_Console.Print(kMark);
    g_PostacMgr.UpdateHat(p);
    EXPECT_NE(Printed().find("Failed to read czapka socket nie_ma for ramowy"), std::string::npos)
        << Printed();
    EXPECT_EQ(p->hHat->vPosition, at);
}

// ---- Preloads, look-at, probes
// --------------------------------------------------------------------------------

TEST_F(PostacBody, EightModelsArePreloadedOnceEach) {
    // Starts from empty slots, so slot 0 gets the first model.
    g_PostacMgr.ReleasePreloadedModels();
    const char* kModel = "models\\manekin\\manekin.x";
    char names[10][64];
    for (int i = 0; i < 10; ++i)
        std::snprintf(names[i], sizeof names[i], "models\\manekin\\..\\manekin\\%s%d\\..\\manekin.x",
                      i % 2 ? "a" : "b", i);
    // The upper-case repeat of the first path is treated as already loaded and takes no slot. Of
    // the eight relative names, only the first seven fit, which fills MAX_PRELOADED with eight
    // slots.
    g_PostacMgr.PreloadModel(kModel);
    g_PostacMgr.PreloadModel("MODELS\\MANEKIN\\MANEKIN.X");
    for (int i = 0; i < 8; ++i)
        g_PostacMgr.PreloadModel(names[i]);
    EXPECT_STREQ(g_PostacMgr.m_szPreloaded[0], kModel);
    for (int i = 1; i < PostacMgr::MAX_PRELOADED; ++i)
        EXPECT_STREQ(g_PostacMgr.m_szPreloaded[i], names[i - 1]) << "the second name was the first again";
    ASSERT_NE(g_PostacMgr.m_hPreloaded[0], nullptr);
    // Preloaded models are parked far outside the arena.
    EXPECT_EQ(g_PostacMgr.m_hPreloaded[0]->vPosition, (math::Vec3{-9999999.0f, -9999999.0f, -9999999.0f}));
    // Releasing empties every handle and every stored name.
    g_PostacMgr.ReleasePreloadedModels();
    for (int i = 0; i < PostacMgr::MAX_PRELOADED; ++i) {
        EXPECT_EQ(g_PostacMgr.m_hPreloaded[i], nullptr);
        EXPECT_STREQ(g_PostacMgr.m_szPreloaded[i], "");
    }
}

TEST_F(PostacBody, LookingAtAPointTurnsTheStandingBodyThere) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    strpostac* listener = Make("ramowy", "sluchacz", {500, 0, 256});
    ASSERT_NE(listener, nullptr);
    // LookAtEyes takes the listener's "oczy" socket as the point to face. The listener is due +x,
    // at yaw about 1.5708.
    g_PostacMgr.LookAtEyes(p, listener);
    ASSERT_EQ(p->bFacePoint, 1);
    math::Vec3 eyes;
    orientation o;
    ASSERT_TRUE(ReadObjectSocket(listener->hObjects[0], "oczy", &eyes, &o));
    EXPECT_EQ(p->vFacePoint, eyes);
    const float before = std::fabs(Yaw(p->oBody.forward) - 1.5708f);
    // One update turns the body partway toward the point, and the model's yaw follows the body.
    g_PostacMgr.UpdateLookAt(p);
    const float after = std::fabs(Yaw(p->oBody.forward) - 1.5708f);
    EXPECT_LT(after, before) << "it turns toward the point";
    EXPECT_NEAR(Yaw(p->hObjects[0]->Orientation.forward), Yaw(p->oBody.forward), 1e-4f);
    g_PostacMgr.StopLookAt(p);
    EXPECT_EQ(p->bFacePoint, 0);
    // The camera's request is a look-at too.
    g_PostacMgr.FacePoint(p, {1, 2, 3});
    EXPECT_EQ(p->bFacePoint, 1);
    EXPECT_EQ(p->vFacePoint, (math::Vec3{1, 2, 3}));
}

TEST_F(PostacBody, TheFloorProbeNamesThePatchAndItsSurface) {
    strpostac* p = Standing();
    ASSERT_NE(p, nullptr);
    const std::pair<const char*, uint32_t> patches[] = {{"arena_patch_concrete", 0},
                                                        {"arena_patch_metal_plates", 1},
                                                        {"arena_patch_wood_planks", 2},
                                                        {"arena_patch_dirt", 3},
                                                        {"arena_patch_glass", 7}};
    for (size_t i = 0; i < std::size(patches); ++i) {
        // The patches lie 128 apart along x from 264 at z = -300. Probing from y = 10 snaps the
        // point down to 2 and records the name and surface.
        math::Vec3 point{264.0f + 128.0f * float(i), 10.0f, -300.0f};
        EXPECT_EQ(g_PostacMgr.ProbeFloor(p, &point), patches[i].second) << patches[i].first;
        EXPECT_STREQ(p->szFloorName, patches[i].first);
        EXPECT_NEAR(point.y, 2.0f, 1e-3f);
        EXPECT_EQ(p->dwFloorSurface, patches[i].second);
    }
    math::Vec3 air{0, 5000, 0};
    // When nothing is found within 1024 below, the probe returns 0 and leaves the point unchanged.
    EXPECT_EQ(g_PostacMgr.ProbeFloor(p, &air), 0u) << "nothing within 1024 below";
    EXPECT_EQ(air, (math::Vec3{0, 5000, 0}));
}

TEST_F(PostacBody, TheBodyIsNearAnObstacleBesideAWallOrWhenItsFootIsAway) {
    // A few frames of its animation past the phase's blend.
    auto posed = [](strpostac* p) {
        // Ten skin updates at the arena step move the pose past the phase's blend. The node
        // matrices are then refreshed so the foot's position can be read.
        g_Engine.m_fFrameTime = kArenaDt;
        for (int i = 0; i < 10; ++i)
            p->hObjects[0]->SkinMesh()->Update();
        UpdateObjectNodeMatrices(p->hObjects[0]);
    };
    strpostac* open = Standing("stoi", {-300, 0, 600});
    ASSERT_NE(open, nullptr);
    posed(open);
    math::Vec3 foot;
    ASSERT_TRUE(GetObjectNodePosition(open->hObjects[0], "Bip01_L_Foot", &foot));
    ASSERT_GT(math::Vec3Distance(foot, open->vPosition), 1.0f) << "the foot is posed";
    EXPECT_FALSE(g_PostacMgr.IsBodyNearObstacle(open));
    // The foot-distance limit is 64: an offset of 65 counts as near an obstacle and 63 does not.
    open->vPosition = foot + math::Vec3{0, 0, 65};
    EXPECT_TRUE(g_PostacMgr.IsBodyNearObstacle(open)) << "the foot more than 64 from the position";
    open->vPosition = foot + math::Vec3{0, 0, 63};
    EXPECT_FALSE(g_PostacMgr.IsBodyNearObstacle(open));
    // The east wall's face at x = 1528 within the rays' reach.
    strpostac* walled = Make("ramowy", "przy_scianie", {1490, 0, 600});
    ASSERT_NE(walled, nullptr);
    posed(walled);
    EXPECT_TRUE(g_PostacMgr.IsBodyNearObstacle(walled));
    // A pillar's side 100 away: out of reach.
    strpostac* apart = Make("ramowy", "obok_filaru", {-132, 0, 300});
    ASSERT_NE(apart, nullptr);
    posed(apart);
    EXPECT_FALSE(g_PostacMgr.IsBodyNearObstacle(apart));
}

} // namespace

} // namespace postac_body_test
