// Cover at stick markers on the arena: the cover's animation, side choice,
// the nine reasons to leave in their order, the throw's permission, start
// and stages, the flight from a live grenade, the peek's state machine
// (every state, seeded), the way out of cover and the ways onto a marker.
// Random draws are found by seed: each case names what its draws must be
// and the expected timers follow from the draws the generator then gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Options.h"
#include "physics/RigidBodyPhysics.h"
#include "physics/RigidBodySimulation.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/actors/PostacPlayerArena.h"
#include "tests/actors/StickDraws.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_stick_test {

namespace {

using support::kMark;
using support::PostacPlayerArena;
// Frame time given to both the character manager and the engine in SetUp. Stick timers fall by it
// once per peek, so a timer of 0.5 reads 0.45 after one call.
constexpr float kDt = 0.05f;

// Two character descriptions. oslona wears the stock model and has the phases the cover code is
// seen to enter (bot_stoi, bot_do_strzalu, bot_chowa_sie), an estimate phase and a gora phase
// marked tylko_gora. bez_granatu wears the copied model whose socket file SetUpTestSuite rewrites.
constexpr const char* kScript = R"(postac oslona
model models\manekin\manekin.x
weapon Glock
default_faza bot_stoi
faza stoi
animacja stoi
loop
faza estimate
bot
faza_estimate
faza bot_stoi
bot
faza bot_do_strzalu
bot
faza bot_chowa_sie
bot
faza gora
bot
tylko_gora

postac bez_granatu
model models\manekin_bez\manekin.x
weapon Glock
default_faza bot_stoi
faza stoi
animacja stoi
loop
faza bot_stoi
bot
)";

// An open stretch of the arena's east floor.
const math::Vec3 kMarkerAt{1192, 33, -600};

// Fixture over the arena. SetUp fixes frame time, camera and player so that a character from
// Covered sits 96 behind a marker with the player straight ahead. Objects a test creates pass
// through Keep so that TearDown can delete them, together with every grenade, held or live, before
// the arena's own teardown.
class PostacCover : public PostacPlayerArena {
  public:
    // Deletes every used engine object whose kind flags carry 4096, the bit the throw tests expect
    // on a released grenade. The flee cases use it to take every live grenade away.
    static void DeleteLiveGrenades() {
        for (int slot : g_Engine.SlotsBelowHighWater())
            if (ObjectRecord* h = g_Engine.Object(slot); h && h->bUsed && (h->dwKindFlags & 4096))
                g_Engine.DeleteObject(h);
    }

  protected:
    static void SetUpTestSuite() {
        // Loads the script once for the whole suite under its own file name. The second model is
        // then built from a copy of the first.
        PostacPlayerArena::SetUpWithScript("zz_oslona.txt", kScript);
        // The same model without its grenade socket (models load with the
        // first character that wears them).
        namespace fs = std::filesystem;
        const fs::path from = data_->Dir() / "models" / "manekin",
                       to = data_->Dir() / "models" / "manekin_bez";
        // Recursive, and overwriting, so the copy succeeds even when the target files already
        // exist.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The rewritten sockets.txt keeps the weapon and oczy sockets but has no granat socket, so
        // reading that socket fails for bez_granatu.
        std::ofstream(to / "sockets.txt", std::ios::binary)
            << "weapon Bip01_R_Hand 8.0 0.0 0.0 0 0 0\noczy Bip01_Head 0.0 10.0 8.0 0 0 0\n";
    }
    void SetUp() override {
        PostacPlayerArena::SetUp();
        // Both managers step by the same 0.05, so the expected timers below hold for either.
        g_PostacMgr.m_fFrameTime = kDt;
        g_Engine.m_fFrameTime = kDt;
        // Camera at y 64, 1000 along +z. That is far beyond the 128 and 480 camera limits of the
        // leave reasons, and only 64 above a covered character's stick position at y 0, inside the
        // 256 the throw permission allows.
        g_Camera.SetPosition(kMarkerAt + math::Vec3{0, 31, 1000});
        // Player on the floor at {1192, 0, 400}, straight along the covered character's +z facing.
        g_Player.m_vPosition = kMarkerAt + math::Vec3{0, -33, 1000};
        // Cleared so that a death or failure raised by an earlier test cannot carry over.
        PlayerDead = MissionFailed = 0;
    }
    void TearDown() override {
        for (ObjectRecord*& h : made_)
            if (h) g_Engine.DeleteObject(h);
        // A grenade still in a hand lacks the live bit, so DeleteLiveGrenades would miss it. It is
        // deleted here and the character's pointer is cleared.
        for (strpostac& p : g_PostacMgr.m_Postacie)
            if (p.bUsed && p.hGrenade) {
                g_Engine.DeleteObject(p.hGrenade);
                p.hGrenade = nullptr;
            }
        DeleteLiveGrenades();
        PostacPlayerArena::TearDown();
        // SetUp moved the player beside the marker; it goes back to {0, 64, 0} after the arena's
        // teardown.
        g_Player.m_vPosition = {0, 64, 0};
    }
    // Stores h in the first empty slot of made_ and returns it unchanged, so that a create call
    // can be wrapped in place. A null h leaves the slot empty.
    ObjectRecord* Keep(ObjectRecord* h) {
        for (ObjectRecord*& slot : made_)
            if (!slot) {
                slot = h;
                break;
            }
        return h;
    }
    // A stick marker of the arena's kind: 4 wide scaled by `width / 4`,
    // facing +z, its side +x.
    ObjectRecord* Marker(const math::Vec3& at, float width, const char* name = "oslona_stick") {
        ObjectRecord* h =
            Keep(g_Engine.CreateObject(OT_MESH, "prefabs\\special\\hero_stick.x", 0x2001, 0, at.data()));
        // A failed create comes back as null, without a name or scale being set on it.
        if (!h) return nullptr;
        SetObjectName(h, name);
        // The mesh is 4 wide, so width 96 gives an x scale of 24, and the stick's radius is width
        // / 2 = 48.
        SetObjectScale(h, {width / 4.0f, 1, 1});
        return h;
    }
    // A character in cover at the marker's centre line, facing +z, the
    // player 1000 ahead seen a moment ago, nothing of the cover's timers.
    strpostac* Covered(const char* description = "oslona", float width = 96.0f) {
        // Make spawns at the cover point. The position is then written again and every stick field
        // is set by hand, without AttachToStick, so each test starts from exactly these values.
        strpostac* p = Make(description, description, kMarkerAt + math::Vec3{0, -33, -96});
        if (!p) return nullptr;
        p->vPosition = kMarkerAt + math::Vec3{0, -33, -96};
        p->hStickMarker = Marker(kMarkerAt, width);
        p->vStickPosition = p->vPosition;
        p->vStickFacing = {0, 0, 1};
        p->vStickSide = {1, 0, 0};
        // Half the width: 48 for the default 96. The leave check's push limit of 1.25 radii is
        // then 60.
        p->fStickRadius = width / 2.0f;
        p->bStick = 1;
        p->bBot = 1;
        p->fBotTimer = 10.0f;
        // State 1 is the waiting state most peek cases and the leave checks start from.
        p->dwStickState = 1;
        p->hTarget = g_Player.m_hObject;
        p->vTargetPosition = g_Player.m_vPosition;
        // The target's eye is taken 64 above the player's feet.
        p->vTargetEye = g_Player.m_vPosition + math::Vec3{0, 64, 0};
        // 1000 lies inside the throw range of 240 to 3000 and far above the camera limits of the
        // leave reasons.
        p->fDistanceToPlayer = p->fDistanceToCamera = 1000.0f;
        // Seen half a second ago: within the 1.2 s the throw permission needs, and short of every
        // unseen-too-long reason.
        p->fSinceSeen = 0.5f;
        return p;
    }
    static std::string Printed() { return PostacPlayerArena::Printed(); }
    // Tests print kMark just before the call under test; Said searches the arena's printed text
    // for a whole line.
    static bool Said(const std::string& line) { return Printed().find(line) != std::string::npos; }
    static bool Finished(strpostac* p) { return IsObjectAnimationFinished(p->hObjects[0]); }
    // A finished animation is made by marking channel 0 never started, which
    // IsObjectAnimationFinished reports as finished here. An unfinished one is made by starting a
    // looping animation on that channel.
    static void SetFinished(strpostac* p, bool finished) {
        ESkinMesh* skin = p->hObjects[0]->SkinMesh();
        if (finished)
            skin->m_dwChannelState[0] = ESkinMesh::CHANNEL_NEVER_STARTED;
        else
            skin->SetAnimation("strzela_wychyl_gora", true, 0.5, 1.0);
    }
    // The speed of channel 0, where StickStartGrenadeThrow plays the throw at 2.0.
    static double ChannelSpeed(strpostac* p) { return p->hObjects[0]->SkinMesh()->m_Channels[0].dSpeed; }

    // Objects for TearDown to delete: eight slots, zeroed anew with each test's fixture.
    ObjectRecord* made_[8] = {};
};

// ---- The cover's animation ---------------------------------------------------------------------------

struct AnimationCase {
    const char* name;
    // When armed is false, pHeldItem is null for the call; weaponAware goes straight to
    // StickSetAnimation.
    bool armed, weaponAware;
    const char* wanted;
    // Whether the missing-animation line for oslona must appear.
    bool missingLine;
};

class CoverAnimation : public PostacCover, public ::testing::WithParamInterface<AnimationCase> {};

TEST_P(CoverAnimation, StartsTheNameOrItsResolutionAndSaysWhatIsMissing) {
    const AnimationCase& c = GetParam();
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    // The held item is set aside and restored right after the call, so the rest of the test sees
    // the character as made.
    ItemSlot* held = p->pHeldItem;
    if (!c.armed) p->pHeldItem = nullptr;
    g_Console.Print(kMark);
    g_PostacMgr.StickSetAnimation(p, c.wanted, true, 0.3f, c.weaponAware);
    p->pHeldItem = held;
    EXPECT_STREQ(p->szAnimation, c.wanted) << "the Glock has no variant of its own on this model";
    // The loop flag follows the true passed in, even when the name is unknown.
    EXPECT_EQ(p->bAnimationLoop, 1);
    EXPECT_EQ(Said(std::string("Stick trying to set non existing animation ") + c.wanted + " for oslona"),
              c.missingLine);
}

// The wanted name lands in szAnimation in every case. The armed, weapon-aware case finds no Glock
// variant and keeps the plain name. An unknown name is still stored, and the missing line is
// printed whether the character is armed or not.
const AnimationCase kAnimations[] = {
    {"UnarmedKnownNameAsItIs", false, true, "wychyl_zza_sciany_dol_lewa", false},
    {"ArmedButNotWeaponAware", true, false, "wychyl_zza_sciany_dol_lewa", false},
    {"ArmedAndWeaponAwareResolved", true, true, "rozglada_sie_ze_stania_prawa", false},
    {"UnknownNameUnarmed", false, true, "nie_ma_takiej", true},
    {"UnknownNameArmed", true, true, "nie_ma_takiej", true},
};
INSTANTIATE_TEST_SUITE_P(Stick, CoverAnimation, ::testing::ValuesIn(kAnimations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Side choice -------------------------------------------------------------------------------------

struct SideCase {
    const char* name;
    // Marker width. The radius is half of it: 48 for 96, 26 for 52, 20 for 40.
    float width;
    float eyeX; // the target's eye beside the marker, along its side axis
    // bStickLeft before the call; narrow markers keep it as it is.
    uint8_t leftBefore;
    // Expected bStickLeft and wrong-side flag after StickChooseSide.
    uint8_t left, wrongSide;
};

class CoverSide : public PostacCover, public ::testing::WithParamInterface<SideCase> {};

TEST_P(CoverSide, FollowsTheTargetOnWideMarkersAndFlagsTheFarSideOnNarrowOnes) {
    const SideCase& c = GetParam();
    strpostac* p = Covered("oslona", c.width);
    ASSERT_NE(p, nullptr);
    // The eye is 800 ahead of and 31 above the marker, offset by eyeX along its +x side axis.
    p->vTargetEye = kMarkerAt + math::Vec3{c.eyeX, 31, 800};
    p->bStickLeft = c.leftBefore;
    // Set to 1 first, so every case that expects 0 shows that the call clears it.
    p->bStickGraczZeZlejStrony = 1;
    g_PostacMgr.StickChooseSide(p);
    EXPECT_EQ(p->bStickLeft, c.left);
    EXPECT_EQ(p->bStickGraczZeZlejStrony, c.wrongSide);
}

// The side probe is 4 along +x: a target at -x is nearer the marker itself.
const SideCase kSides[] = {
    {"WideTargetOnTheMinusSideIsLeft", 96, -300, 0, 1, 0},
    {"WideTargetOnThePlusSideIsRight", 96, 300, 1, 0, 0},
    {"WideTargetStraightAheadCountsAsLeft", 96, 2, 0, 1, 0},
    {"RadiusOf26IsWide", 52, 300, 1, 0, 0},
    {"NarrowKeepsLeftWithTheTargetOnItsSide", 40, -300, 1, 1, 0},
    {"NarrowKeepsLeftAndFlagsTheTargetOnTheOtherSide", 40, 300, 1, 1, 1},
    {"NarrowKeepsRightAndFlagsTheTargetOnTheOtherSide", 40, -300, 0, 0, 1},
    {"NarrowKeepsRightWithTheTargetOnItsSide", 40, 300, 0, 0, 0},
};
// Radius 26 still follows the target as radius 48 does. Radius 20 keeps its side and flags a
// target on the other one. With left kept, a target at -300 is on its side and a target at +300 is
// flagged; with right kept, the reverse.
INSTANTIATE_TEST_SUITE_P(Stick, CoverSide, ::testing::ValuesIn(kSides),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The nine reasons to leave -------------------------------------------------------------------------

struct UnstickCase {
    const char* name;
    // Changes applied to the covered character before the check. An empty one leaves Covered's
    // state, which holds no reason.
    std::function<void(strpostac*)> set;
    const char* reason; // nullptr: stays
    // Expected wrongSide out value; only the flank case sets it.
    uint8_t wrongSide = 0;
};

class Unstick : public PostacCover, public ::testing::WithParamInterface<UnstickCase> {};

TEST_P(Unstick, TheFirstReasonThatHoldsIsSaidAndOnlyIt) {
    const UnstickCase& c = GetParam();
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    if (c.set) c.set(p);
    g_Console.Print(kMark);
    // Starts at 0, so a call that never writes it reads as 0.
    uint8_t wrongSide = 0;
    // The return must be true exactly when a reason is expected.
    EXPECT_EQ(g_PostacMgr.StickShouldUnstick(p, &wrongSide), c.reason != nullptr);
    EXPECT_EQ(wrongSide, c.wrongSide);
    // The console wraps long lines.
    std::string printed = Printed();
    std::erase(printed, '\n');
    if (!c.reason) {
        EXPECT_EQ(printed.find("odklejam"), std::string::npos) << printed;
        return;
    }
    // The reason follows the character's name, so finding the name and the reason together ties
    // the line to this character.
    EXPECT_NE(printed.find(std::string("oslona") + c.reason), std::string::npos) << printed;
    // The first and last find agree only when odklejam appears once: the first reason that holds
    // ends the check.
    EXPECT_EQ(printed.find("odklejam"), printed.rfind("odklejam")) << "one reason only:\n" << printed;
}

void Behind(strpostac* p) {
    // Target 600 behind the marker on the floor: z -1200 against the character's -696, opposite
    // its +z facing.
    p->vTargetPosition = kMarkerAt + math::Vec3{0, -33, -600};
}
void Flank(strpostac* p) {
    // 73 degrees off the facing: the dot 0.29.
    p->vTargetPosition = p->vPosition + math::Vec3{956.6f, 0, 290.0f};
}

const UnstickCase kUnstick[] = {
    {"NothingHoldsStays", {}, nullptr},
    {"OutOfCoverNeverLeaves", [](strpostac* p) { p->bStick = 0, p->fDistanceToCamera = 10; }, nullptr},
    {"WithoutAMarkerNeverLeaves", [](strpostac* p) { p->hStickMarker = nullptr, p->fDistanceToCamera = 10; },
     nullptr},
    {"PlayerBehindTheMarker",
     [](strpostac* p) {
         Behind(p);
         p->fTimeInCover = 1.1f;
     },
     " - odklejam, bo gracz za plecami"},
    {"PlayerBehindButJustStuck", [](strpostac* p) { Behind(p), p->fTimeInCover = 1.0f; }, nullptr},
    {"PlayerTooFarToTheSide", [](strpostac* p) { Flank(p), p->fTimeInCover = 4.1f; },
     " - odklejam, bo gracz za bardzo z boku", 1},
    {"PlayerToTheSideBeforeFourSeconds", [](strpostac* p) { Flank(p), p->fTimeInCover = 4.0f; }, nullptr},
    {"PlayerAtADotOf0_31StaysInFront",
     [](strpostac* p) {
         // Length about 1000, dot 310 / 1000 = 0.31: not far enough to the side, even after 5 s.
         p->vTargetPosition = p->vPosition + math::Vec3{950.7f, 0, 310.0f};
         p->fTimeInCover = 5.0f;
     },
     nullptr},
    {"CharacterPushedOffTheStick", [](strpostac* p) { p->vPosition.x += 61.0f; },
     " - odklejam, bo jestem za daleko od sticka"},
    {"CharacterAt1_25RadiiStays", [](strpostac* p) { p->vPosition.x += 59.0f; }, nullptr},
    {"CameraUnder128", [](strpostac* p) { p->fDistanceToCamera = 127.0f; },
     " - odklejam, bo gracz za blisko"},
    {"CloseWhileHidingLong",
     [](strpostac* p) {
         // 479 is under the 480 limit that applies while hiding; 1.1 s unseen and 1.1 s in cover
         // complete the reason.
         p->fDistanceToCamera = 479.0f;
         p->fSinceSeen = 1.1f;
         p->fTimeInCover = 1.1f;
     },
     " - odklejam, bo gracz za blisko a ja dlugo schowany"},
    {"CloseWhileLeaningOutStays",
     [](strpostac* p) {
         // State 3, leaning out, is not hiding, so the same distances keep the character in cover.
         p->dwStickState = 3;
         p->fDistanceToCamera = 479.0f;
         p->fSinceSeen = 1.1f;
         p->fTimeInCover = 1.1f;
     },
     nullptr},
    {"UnseenInAFightAtAggression0",
     [](strpostac* p) {
         p->bInCombat = 1;
         // In a fight at aggression 0, 4.1 s unseen is past the limit.
         p->fSinceSeen = 4.1f;
         p->fTimeInCover = 1.1f;
     },
     " - odklejam, bo za dlugo nie widzialem gracza w walce"},
    {"AnAggressiveOneGivesUpAfter3",
     [](strpostac* p) {
         p->bInCombat = 1;
         // Aggression 1 lowers the limit, so 3.1 s is enough.
         p->iCoverAggression = 1;
         p->fSinceSeen = 3.1f;
         p->fTimeInCover = 1.1f;
     },
     " - odklejam, bo za dlugo nie widzialem gracza w walce"},
    {"ACarefulOneWaits6",
     [](strpostac* p) {
         p->bInCombat = 1;
         // Aggression -1 raises it: 5.9 s is not enough.
         p->iCoverAggression = -1;
         p->fSinceSeen = 5.9f;
         p->fTimeInCover = 1.1f;
     },
     nullptr},
    {"UnseenLongWhenAlerted",
     [](strpostac* p) {
         // Alerted but not in a fight, 8.1 s unseen leaves.
         p->bAlerted = 1;
         p->fSinceSeen = 8.1f;
         p->fTimeInCover = 1.1f;
     },
     " - odklejam, bo za dlugo nie widzialem gracza"},
    {"NeverSeen13SecondsAfter7InCover",
     [](strpostac* p) {
         // Neither alerted nor fighting: 13 s unseen with 7 s in cover leaves, with the never-seen
         // line.
         p->fSinceSeen = 13.0f;
         p->fTimeInCover = 7.0f;
     },
     " - odklejam, bo za dlugo nie widzialem gracza (probably nigdy nie widzialem)"},
    {"NeverSeen13SecondsButInAFightSaysTheFight",
     [](strpostac* p) {
         // The same times in a fight print the fight reason instead. With one line only allowed,
         // that reason comes first.
         p->bInCombat = 1;
         p->fSinceSeen = 13.0f;
         p->fTimeInCover = 7.0f;
     },
     " - odklejam, bo za dlugo nie widzialem gracza w walce"},
    {"NeverSeenButOnlySixSecondsInCover",
     [](strpostac* p) {
         // Six seconds in cover are not enough for the never-seen reason.
         p->fSinceSeen = 13.0f;
         p->fTimeInCover = 6.0f;
     },
     nullptr},
    {"ThreeBlindShots",
     [](strpostac* p) {
         // Three blind shots after more than 2 s in cover.
         p->dwBlindShots = 3;
         p->fTimeInCover = 2.1f;
     },
     " - odklejam, bo za duzo oddalem slepych strzalow"},
    {"TwoBlindShotsStay",
     [](strpostac* p) {
         // Two blind shots stay, even after 9 s in cover.
         p->dwBlindShots = 2;
         p->fTimeInCover = 9.0f;
     },
     nullptr},
    {"BehindAndCloseSaysBehind",
     [](strpostac* p) {
         // Behind, the camera at 100 and five blind shots all hold. Only the behind line is
         // printed, so it is checked before the camera and blind-shot reasons.
         Behind(p);
         p->fTimeInCover = 1.1f;
         p->fDistanceToCamera = 100.0f;
         p->dwBlindShots = 5;
     },
     " - odklejam, bo gracz za plecami"},
};
INSTANTIATE_TEST_SUITE_P(Stick, Unstick, ::testing::ValuesIn(kUnstick),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- May a grenade be thrown ----------------------------------------------------------------------------

struct ThrowCase {
    const char* name;
    // Applied after the base state is set; other is the neighbour.
    std::function<void(strpostac* p, strpostac* other)> set;
    bool allowed;
};

class ThrowPermission : public PostacCover, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowPermission, NeedsEveryConditionAndANeighbourNotThrowingWithin960) {
    const ThrowCase& c = GetParam();
    strpostac* p = Covered();
    // A second character 2000 along +x, in the throwing state 13 below, so that only its distance
    // or its own state can block.
    strpostac* other = Make("oslona", "sasiad", p->vPosition + math::Vec3{2000, 0, 0});
    ASSERT_TRUE(p && other);
    p->bHasGrenades = 1;
    // Each base value sits at or inside its limit: seen 1.2 s ago (1.21 fails), last throw 12 s
    // ago (11.9 fails), player at 1000, within 240 to 3000.
    p->fSinceSeen = 1.2f;
    p->fSinceThrow = 12.0f;
    p->fDistanceToPlayer = 1000.0f;
    p->bStickLeft = 1;
    // Cleared, so the expectation below shows that the call writes the side.
    p->iThrowSide = 0;
    other->dwStickState = 13;
    if (c.set) c.set(p, other);
    EXPECT_EQ(g_PostacMgr.StickCanThrowGrenade(p), c.allowed);
    if (c.allowed) {
        // Left throws with side -1, right with 1.
        EXPECT_EQ(p->iThrowSide, p->bStickLeft ? -1 : 1);
    }
}

void Apart(strpostac* p, strpostac* other, float d) {
    // The neighbour stands d along +x at the same height, so their distance is exactly d.
    other->vPosition = p->vPosition + math::Vec3{d, 0, 0};
}

// A throwing neighbour within 960 blocks the throw (900 and 960 fail, 1000 passes). One that is
// not throwing, or is dead, does not block it.
const ThrowCase kThrows[] = {
    {"AllHold", {}, true},
    {"RightSideThrowsRight", [](strpostac* p, strpostac*) { p->bStickLeft = 0; }, true},
    {"OutOfCover", [](strpostac* p, strpostac*) { p->bStick = 0; }, false},
    {"NoGrenades", [](strpostac* p, strpostac*) { p->bHasGrenades = 0; }, false},
    {"SeenLongerAgo", [](strpostac* p, strpostac*) { p->fSinceSeen = 1.21f; }, false},
    {"ThrewUnder12SecondsAgo", [](strpostac* p, strpostac*) { p->fSinceThrow = 11.9f; }, false},
    {"InAOneShotAction", [](strpostac* p, strpostac*) { p->bOneShot = 1; }, false},
    {"TalkingHead", [](strpostac* p, strpostac*) { p->bTalkHeadVariant = 1; }, false},
    {"PlayerAt240", [](strpostac* p, strpostac*) { p->fDistanceToPlayer = 240.0f; }, true},
    {"PlayerAt239", [](strpostac* p, strpostac*) { p->fDistanceToPlayer = 239.0f; }, false},
    {"PlayerAt3000", [](strpostac* p, strpostac*) { p->fDistanceToPlayer = 3000.0f; }, true},
    {"PlayerAt3001", [](strpostac* p, strpostac*) { p->fDistanceToPlayer = 3001.0f; }, false},
    {"CameraAt256Above",
     [](strpostac* p, strpostac*) {
         // Camera straight above the stick position: 256 up still allows the throw, 257 up does
         // not.
         g_Camera.SetPosition(p->vStickPosition + math::Vec3{0, 256, 0});
     },
     true},
    {"CameraAt257Above",
     [](strpostac* p, strpostac*) {
         g_Camera.SetPosition(p->vStickPosition + math::Vec3{0, 257, 0});
     },
     false},
    {"NeighbourThrowing900Away", [](strpostac* p, strpostac* o) { Apart(p, o, 900); }, false},
    {"NeighbourThrowing1000Away", [](strpostac* p, strpostac* o) { Apart(p, o, 1000); }, true},
    {"NeighbourThrowing960Away", [](strpostac* p, strpostac* o) { Apart(p, o, 960); }, false},
    {"NeighbourNear900AwayNotThrowing",
     [](strpostac* p, strpostac* o) {
         Apart(p, o, 900);
         o->dwStickState = 1;
     },
     true},
    {"DeadNeighbourThrowingNear",
     [](strpostac* p, strpostac* o) {
         Apart(p, o, 900);
         o->bDead = 1;
     },
     true},
};
INSTANTIATE_TEST_SUITE_P(Stick, ThrowPermission, ::testing::ValuesIn(kThrows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The throw
// ----------------------------------------------------------------------------------------------

TEST_F(PostacCover, TheThrowsAnimationFollowsItsSideAtDoubleSpeed) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    // Side -1 picks the left throw, 1 the right one and 0 the plain one.
    for (const auto& [side, animation] :
         {std::pair{-1, "rzut_granatem_z_lewej"}, std::pair{1, "rzut_granatem_z_prawej"},
          std::pair{0, "rzut_granatem_01"}}) {
        p->iThrowSide = side;
        // Each round starts from a throw already under way, to show that the start resets stage,
        // timer and time since the last throw.
        p->fSinceThrow = 30.0f;
        p->dwThrowStage = 2;
        p->fThrowTimer = 5.0f;
        g_PostacMgr.StickStartGrenadeThrow(p);
        EXPECT_STREQ(p->szAnimation, animation);
        EXPECT_EQ(p->bAnimationLoop, 0);
        // The throw plays at double speed, which is why the stage times below are halved.
        EXPECT_EQ(ChannelSpeed(p), 2.0);
        EXPECT_EQ(p->dwStickState, 13u);
        EXPECT_EQ(p->dwThrowStage, 0u);
        EXPECT_EQ(p->fThrowTimer, 0.0f);
        EXPECT_EQ(p->fSinceThrow, 0.0f);
    }
}

// One throw through its stages at the halved times of the side (hand-off,
// release): the grenade appears at the gun, rides the socket, flies.
struct StageCase {
    const char* name;
    // iThrowSide: -1 left, 0 straight, 1 right.
    int side;
    float handOff, release; // seconds, halved already
    float targetDistance;   // from the grenade, horizontally
    float speed;            // the throw's speed
};

class ThrowStages : public PostacCover, public ::testing::WithParamInterface<StageCase> {};

TEST_P(ThrowStages, HandOffSocketAndReleaseAtTheHalvedTimes) {
    const StageCase& c = GetParam();
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hWeapon, nullptr);
    // Run before the throw; the hand-off is expected at vGunPosition.
    g_PostacMgr.UpdatePozycjeGanow(p);
    p->iThrowSide = c.side;
    g_PostacMgr.StickStartGrenadeThrow(p);
    // One millisecond short of the hand-off, no grenade exists yet.
    p->fThrowTimer = c.handOff - 0.001f;
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    ASSERT_EQ(p->hGrenade, nullptr) << "before the hand-off";
    p->fThrowTimer = c.handOff;
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    ObjectRecord* h = p->hGrenade;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(p->dwThrowStage, 1u);
    EXPECT_STREQ(h->szFileName, "prefabs\\bronie\\granat.x");
    EXPECT_EQ(h->dwFlags, 385u);
    EXPECT_EQ(h->dwFlags2, 0x38008020u);
    EXPECT_EQ(h->dwKindFlags & 4096, 0u) << "not live in the hand";
    // Handed off at the gun position, in stage 1, with the live bit clear.
    EXPECT_EQ(h->vPosition, p->vGunPosition);
    EXPECT_EQ(p->hWeapon->dwFlags & 1, 0u) << "the weapon hides";

    // In the hand: at the socket.
    ASSERT_NE(p->hObjects[0]->SkinMesh(), nullptr);
    // Node matrices are refreshed so that the socket read here matches the one the update makes.
    p->hObjects[0]->SkinMesh()->UpdateNodeMatrices();
    math::Vec3 socket;
    orientation o;
    ASSERT_TRUE(ReadObjectSocket(p->hObjects[0], "granat", &socket, &o));
    // Just before the release the grenade still follows the socket, and the stage stays 1.
    p->fThrowTimer = c.release - 0.001f;
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    EXPECT_EQ(h->vPosition, socket);
    EXPECT_EQ(p->dwThrowStage, 1u);

    // The release: the target straight along +z from the socket.
    p->vTargetPosition = socket + math::Vec3{0, 0, c.targetDistance};
    p->fThrowTimer = c.release;
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    // After the release the character no longer holds the grenade, the weapon shows again, and the
    // grenade carries the live bit with a 3.5 s countdown.
    EXPECT_EQ(p->hGrenade, nullptr) << "forgotten";
    EXPECT_EQ(p->dwThrowStage, 2u);
    EXPECT_EQ(p->hWeapon->dwFlags & 1, 1u);
    EXPECT_EQ(h->dwKindFlags, 4096u);
    EXPECT_FLOAT_EQ(h->fDeathCountdown, 3.5f);
    // Released 32 along (0, 0.2, 1) from the socket: 6.4 up and 32 ahead.
    EXPECT_NEAR(h->vPosition.x, socket.x, 1e-3f);
    EXPECT_NEAR(h->vPosition.y, socket.y + 32 * 0.2f, 1e-3f);
    EXPECT_NEAR(h->vPosition.z, socket.z + 32.0f, 1e-3f);
    ASSERT_NE(h->pDeathParams, nullptr);
    EXPECT_EQ(h->pDeathParams->bOn, 1);
    EXPECT_EQ(h->pDeathParams->fExplosionPowerCoef, 5.0f);
    EXPECT_EQ(h->pDeathParams->bExplosionDebris, 1);
    // The grenade's rigid body is reached through its simulation slot; its mass is 3.
    RigidBodySlot* slot = g_RigidBodySimulation.SlotOf(h->dwRigidBody);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->pBody, nullptr);
    EXPECT_NEAR(slot->pBody->m_State.mass, 3.0, 1e-9);
    // The impulse is the direction (0, 0.2, 1) times the speed.
    const double* momentum = slot->pBody->m_State.P;
    EXPECT_NEAR(momentum[0], 0.0, 1e-2);
    // Momentum is the speed times (0, 0.2, 1), not normalised: 480 upward in the 2400 case.
    EXPECT_NEAR(momentum[1], 0.2 * c.speed, 0.5);
    EXPECT_NEAR(momentum[2], c.speed, 0.5);
    EXPECT_TRUE(std::isfinite(slot->pBody->m_State.x[0]));
}

// The speed is the distance from the grenade (32 back along the throw from
// where it then stands) times 2.4, within [1800, 5000].
const StageCase kStages[] = {
    {"StraightAt1000", 0, 0.116f, 1.45f, 1000.0f, 2400.0f},
    {"LeftNearGetsTheLeast", -1, 0.1715f, 1.54f, 100.0f, 1800.0f},
    {"RightFarIsCapped", 1, 0.18f, 1.59f, 3000.0f, 5000.0f},
};
// Worked speeds: 1000 × 2.4 = 2400; 100 × 2.4 = 240, raised to the 1800 floor; 3000 × 2.4 = 7200,
// capped at 5000.
INSTANTIATE_TEST_SUITE_P(Stick, ThrowStages, ::testing::ValuesIn(kStages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacCover, AModelWithoutTheGrenadeSocketSaysSoAndKeepsTheGrenadeWhereItIs) {
    // bez_granatu wears the copy whose socket file has no granat.
    strpostac* p = Covered("bez_granatu");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.UpdatePozycjeGanow(p);
    p->iThrowSide = 0;
    g_PostacMgr.StickStartGrenadeThrow(p);
    // 0.2 s is past the straight hand-off of 0.116, so the first update creates the grenade.
    p->fThrowTimer = 0.2f;
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    ASSERT_NE(p->hGrenade, nullptr);
    const math::Vec3 at = p->hGrenade->vPosition;
    // The mark is printed after the grenade is made, so only the second update's output is
    // searched.
    g_Console.Print(kMark);
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    EXPECT_TRUE(Said("Failed to read socket granat"));
    // With no socket read, the grenade stays where the hand-off put it.
    EXPECT_EQ(p->hGrenade->vPosition, at);
}

TEST_F(PostacCover, AThrowWithoutAGrenadeEndsAndPeekingStartsWhenTheAnimationEnds) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    // Starting the throw sets state 13 and stage 0.
    g_PostacMgr.StickStartGrenadeThrow(p);
    p->dwThrowStage = 1; // the object could not be made
    // Stage 1 with no grenade object goes straight on to stage 2.
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    EXPECT_EQ(p->dwThrowStage, 2u);
    // While the throw animation runs, the character stays in state 13.
    SetFinished(p, false);
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    EXPECT_EQ(p->dwStickState, 13u);
    SetFinished(p, true);
    // Once the animation finishes, the throw ends in the waiting state 1 with the high peek
    // animation.
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    EXPECT_EQ(p->dwStickState, 1u);
    EXPECT_STREQ(p->szAnimation, "strzela_wychyl_gora");
}

// ---- Fleeing a grenade
// ------------------------------------------------------------------------------------------

struct FleeCase {
    const char* name;
    // Grenade distance from the character along +x.
    float grenadeAt;
    std::function<void(strpostac*)> set;
    bool flees;
};

class FleeGrenade : public PostacCover, public ::testing::WithParamInterface<FleeCase> {};

TEST_P(FleeGrenade, ALiveGrenadeWithin480SendsAnyCharacterAway) {
    const FleeCase& c = GetParam();
    // A character away from any marker: the check applies whether or not it is in cover.
    strpostac* p = Make("oslona", "uciekinier", kMarkerAt + math::Vec3{-400, -33, 0});
    ASSERT_NE(p, nullptr);
    p->vPosition = kMarkerAt + math::Vec3{-400, -33, 0};
    // Every gate is set just past its limit: flee timer 0.2, 6.1 s in the phase, 2.1 s on its
    // path, 1.1 s since its own throw.
    p->fFleeTimer = 0.2f;
    p->fTimeInPhase = 6.1f;
    p->fRouteTimers[0] = 2.1f;
    p->fSinceThrow = 1.1f;
    // Made with the same mesh and flags as a thrown grenade, then given the live bit 4096.
    ObjectRecord* grenade = Keep(g_Engine.CreateObject(
        OT_MESH, "prefabs\\bronie\\granat.x", 385, 0, (p->vPosition + math::Vec3{c.grenadeAt, 0, 0}).data()));
    ASSERT_NE(grenade, nullptr);
    SetObjectKindFlags(grenade, 4096, ~0u);
    if (c.set) c.set(p);
    g_Console.Print(kMark);
    EXPECT_EQ(g_PostacMgr.ShouldFleeGrenade(p), c.flees);
    // The flight and its console line go together.
    EXPECT_EQ(Said("uciekinier - uciekac przed granatem!"), c.flees);
}

// 480 is still inside, 481 is not. Each gate at its limit stops the flight: flee timer 0.1, 6.0 s
// in the phase, 2.0 s on the path, 1.0 s since the throw. So do a grenade without the live bit and
// one marked dying.
const FleeCase kFlee[] = {
    {"At480", 480, {}, true},
    {"At481", 481, {}, false},
    {"NotLive", 100, [](strpostac*) { PostacCover::DeleteLiveGrenades(); }, false},
    {"GoneOff", 100,
     [](strpostac*) {
         // Marks every live grenade dying instead of deleting it, so that only bDying stops the
         // flight.
         for (int slot : g_Engine.SlotsBelowHighWater())
             if (ObjectRecord* h = g_Engine.Object(slot); h && h->bUsed && (h->dwKindFlags & 4096))
                 h->bDying = 1;
     },
     false},
    {"CheckedUnderAFifthOfASecondAgo", 100, [](strpostac* p) { p->fFleeTimer = 0.1f; }, false},
    {"SixSecondsInPhase", 100, [](strpostac* p) { p->fTimeInPhase = 6.0f; }, false},
    {"TwoSecondsSinceItsPathStarted", 100, [](strpostac* p) { p->fRouteTimers[0] = 2.0f; }, false},
    {"ItsOwnThrowASecondAgo", 100, [](strpostac* p) { p->fSinceThrow = 1.0f; }, false},
};
INSTANTIATE_TEST_SUITE_P(Stick, FleeGrenade, ::testing::ValuesIn(kFlee),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacCover, TheFleeCheckRestartsItsTimerOnlyWhenItLooks) {
    strpostac* p = Make("oslona", "uciekinier", kMarkerAt);
    ASSERT_NE(p, nullptr);
    // Flee timer 0 with only 1 s in the phase: a gate fails, and the timer just advances by one
    // frame.
    p->fFleeTimer = 0.0f;
    p->fTimeInPhase = 1.0f;
    g_PostacMgr.ShouldFleeGrenade(p);
    EXPECT_FLOAT_EQ(p->fFleeTimer, kDt) << "gated: the timer runs on";
    // Every gate passes with no live grenade near. It looks, finds none, and still restarts the
    // timer at 0.
    p->fFleeTimer = 0.3f;
    p->fTimeInPhase = 7.0f;
    p->fRouteTimers[0] = 3.0f;
    p->fSinceThrow = 2.0f;
    EXPECT_FALSE(g_PostacMgr.ShouldFleeGrenade(p));
    EXPECT_EQ(p->fFleeTimer, 0.0f);
}

// ---- The peek's state machine
// -----------------------------------------------------------------------------------

constexpr uint32_t kLeaves = 99; // the character left the stick

struct PeekCase {
    const char* name;
    // dwStickState before the call.
    uint32_t state;
    bool seen;
    // fSinceSeen, fTimeInCover and fStickTimer before the call.
    float sinceSeen, inCover, timer;
    bool finished;
    // bStickLeft, bPeekLow and bOverTheTop before the call.
    uint8_t left, low, overTop;
    float playerDistance;
    // Predicates for the generator's successive draws, in order; the seed is found so that each of
    // them holds.
    std::vector<support::DrawTest> draws;
    const char* animation; // nullptr: none started
    // Expected state after the call, or kLeaves.
    uint32_t next;
    // The new fStickTimer is timerBase plus timerScale times the fraction taken from draw
    // timerDraw.
    float timerBase, timerScale;
    int timerDraw; // the draw the new timer takes its fraction from; -1 none
    // Extra changes applied after the common ones.
    std::function<void(strpostac*)> extra = {};
};

// GoogleTest finds this overload through argument-dependent lookup and prints a case by its name
// alone.
void PrintTo(const PeekCase& c, std::ostream* os) {
    *os << c.name;
}

class Peek : public PostacCover, public ::testing::WithParamInterface<PeekCase> {};

TEST_P(Peek, EachStateTakesItsStepByTheDraws) {
    const PeekCase& c = GetParam();
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    p->dwStickState = c.state;
    p->bSeesTarget = c.seen;
    p->fSinceSeen = c.sinceSeen;
    p->fTimeInCover = c.inCover;
    p->fStickTimer = c.timer;
    p->bStickLeft = c.left;
    p->bPeekLow = c.low;
    p->bOverTheTop = c.overTop;
    p->fDistanceToPlayer = c.playerDistance;
    // No grenades, so a waiting character never turns to the throw;
    // AWaitingCharacterThrowsWhenItMay covers that branch.
    p->bHasGrenades = 0;
    // A free line and the shooting token are given by default; two cases take one of them away.
    p->bWillHit = 1;
    p->bCanShoot = 1;
    if (c.extra) c.extra(p);
    // Set before the call, so each case decides whether a state waiting on its animation sees it
    // as ended.
    SetFinished(p, c.finished);
    // A marker name: if it is still there after the call, the peek started no animation.
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "przed");
    const support::Draws d = support::SeedFor(c.draws);
    // Seeded just before StickPeek, so its draws are the ones found for the predicates.
    os::Srand(d.seed);
    g_PostacMgr.StickPeek(p);
    if (c.next == kLeaves) {
        EXPECT_EQ(p->bStick, 0);
        EXPECT_EQ(p->dwStickState, 0u);
        EXPECT_STREQ(p->szPhase, "bot_do_strzalu");
        return;
    }
    EXPECT_EQ(p->bStick, 1);
    EXPECT_EQ(p->dwStickState, c.next);
    EXPECT_STREQ(p->szAnimation, c.animation ? c.animation : "przed");
    // Without a draw the timer is exact, e.g. 0.5 counted down to 0.45. With one it is, e.g., 0.8
    // + 1.0 × the fraction of draw 0 for a fresh peek.
    const float expected =
        c.timerDraw < 0 ? c.timerBase : c.timerBase + c.timerScale * d.Fraction(c.timerDraw);
    EXPECT_NEAR(p->fStickTimer, expected, 1e-5f);
}

using support::AnyDraw;
bool Odd(int r) {
    return (r & 1) != 0;
}
bool Even(int r) {
    return (r & 1) == 0;
}
// A draw modulo 12 below 7 leans out, and 7 to 11 waits again: 7 chances in 12.
bool LeansOut(int r) {
    return r % 12 < 7;
}
bool Waits(int r) {
    return r % 12 >= 7;
}
// Low three bits from 1 to 5 look around. 0 waits briefly, and 6 leaves or, over the top, looks
// over.
bool LookAroundDraw(int r) {
    return (r & 7) >= 1 && (r & 7) <= 5;
}
constexpr float kAfter = -kDt; // a timer of 0 after one frame's countdown

// States as the cases use them: 0 starts a peek, 1 waits hidden, 3 leans out, 5 shoots, 6 comes
// back from shooting, 11 looks around, 12 looks over the top, 13 throws. States 2, 4 and 7 to 10,
// when the target is seen, only wait as state 1 does, with 1.3 + 1.3 × the fraction of draw 1.
const PeekCase kPeeks[] = {
    {"State0StartsPeekingLow",
     0,
     false,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw},
     "strzela_wychyl_dol",
     1,
     0.8f,
     1.0f,
     0},
    {"State0InHighCoverPeeksHigh",
     0,
     false,
     0.5f,
     1,
     0,
     true,
     1,
     0,
     0,
     1000,
     {AnyDraw},
     "strzela_wychyl_gora",
     1,
     0.8f,
     1.0f,
     0},
    {"WaitingCountsDown", 1, true, 0, 1, 0.5f, true, 1, 1, 0, 1000, {}, nullptr, 1, 0.45f, 0, -1},
    {"WaitingSeenWaitsAgain",
     1,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     1,
     1.3f,
     1.3f,
     1},
    {"WaitingUnseenLeansOutLowLeft",
     1,
     false,
     3,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {LeansOut},
     "wychyl_zza_sciany_dol_lewa",
     3,
     0.1f,
     0,
     -1},
    {"WaitingUnseenLeansOutHighRight",
     1,
     false,
     3,
     1,
     0,
     true,
     0,
     0,
     0,
     1000,
     {LeansOut},
     "wychyl_zza_sciany_gora_prawa",
     3,
     0.1f,
     0,
     -1},
    {"WaitingUnseenDrawOf7Waits",
     1,
     false,
     3,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {Waits, AnyDraw},
     nullptr,
     1,
     1.3f,
     1.3f,
     1},
    {"ManyCancelledWallShotsDrawOutOf10",
     1,
     false,
     3,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {[](int r) { return r % 10 >= 7 && r % 12 < 7; }, AnyDraw},
     nullptr,
     1,
     1.3f,
     1.3f,
     1,
     [](strpostac* p) { p->dwWallShots = 3; }},
    {"RestlessAfterSixSecondsLeavesOnA64th",
     1,
     false,
     0.5f,
     6.5f,
     0,
     true,
     1,
     1,
     0,
     1000,
     {[](int r) { return (r & 63) == 0; }},
     nullptr,
     kLeaves,
     0,
     0,
     -1},
    {"RestlessStaysOtherwise",
     1,
     false,
     0.5f,
     6.5f,
     0,
     true,
     1,
     1,
     0,
     1000,
     {[](int r) { return (r & 63) != 0; }, AnyDraw, AnyDraw},
     nullptr,
     1,
     1.3f,
     1.3f,
     2},
    {"LongUnseenDrawOfZeroWaitsShortly",
     1,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     0,
     1000,
     {[](int r) { return (r & 7) == 0; }, AnyDraw},
     nullptr,
     1,
     0.9f,
     0.5f,
     1},
    {"LongUnseenLooksAroundLowLeft",
     1,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     0,
     1000,
     {LookAroundDraw},
     "rozglada_sie_z_kucania_lewa",
     11,
     kAfter,
     0,
     -1},
    {"LongUnseenDrawOf6Leaves",
     1,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     0,
     1000,
     {[](int r) { return (r & 7) == 6; }},
     nullptr,
     kLeaves,
     0,
     0,
     -1},
    {"LongUnseenOverTheTopLooksOverInstead",
     1,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     1,
     1000,
     {[](int r) { return (r & 7) == 6; }},
     "rozglada_sie_z_kucania_lewa",
     12,
     kAfter,
     0,
     -1},
    {"LongUnseenPlayerNearLeavesTwiceInThree",
     1,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     0,
     300,
     {AnyDraw, [](int r) { return r % 3 != 0; }},
     nullptr,
     kLeaves,
     0,
     0,
     -1},
    {"LongUnseenPlayerNearLooksAroundHighRight",
     1,
     false,
     6,
     8,
     0,
     true,
     0,
     0,
     0,
     300,
     {LookAroundDraw, [](int r) { return r % 3 == 0; }},
     "rozglada_sie_ze_stania_prawa",
     11,
     kAfter,
     0,
     -1},
    {"LongUnseenShootingZeroDrawLooksAround",
     5,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     0,
     1000,
     {[](int r) { return (r & 7) == 0; }},
     "rozglada_sie_z_kucania_lewa",
     11,
     kAfter,
     0,
     -1},
    {"State2WaitsLikeHiding",
     2,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     2,
     1.3f,
     1.3f,
     1},
    {"LeaningWaitsForItsAnimation", 3, false, 3, 1, 0, false, 1, 1, 0, 1000, {}, nullptr, 3, 0, 0, -1},
    {"LeanedOutSeenShoots",
     3,
     true,
     0,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw},
     "wychyl_zza_sciany_dol_lewa_strzela",
     5,
     1.2f,
     1.0f,
     0},
    {"LeanedOutUnseenShootsShorter",
     3,
     false,
     0.5f,
     1,
     0,
     true,
     0,
     0,
     0,
     1000,
     {AnyDraw},
     "wychyl_zza_sciany_gora_prawa_strzela",
     5,
     1.2f,
     0.8f,
     0},
    {"State4WaitsLikeHiding",
     4,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     4,
     1.3f,
     1.3f,
     1},
    {"ShootingSeenWithAFreeLineShootsOn",
     5,
     true,
     0,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     5,
     0.3f,
     0.3f,
     1},
    {"ShootingWithoutAFreeLineWaits",
     5,
     true,
     0,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     5,
     1.3f,
     1.3f,
     1,
     [](strpostac* p) { p->bWillHit = 0; }},
    {"ShootingWithoutItsTokenWaits",
     5,
     true,
     0,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     5,
     1.3f,
     1.3f,
     1,
     [](strpostac* p) { p->bCanShoot = 0; }},
    {"ShootingUnseenPeeksAgain",
     5,
     false,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw},
     "strzela_wychyl_dol",
     1,
     0.8f,
     1.0f,
     0},
    {"BackFromShootingWaits",
     6,
     false,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw},
     nullptr,
     1,
     0.9f,
     1.0f,
     0},
    {"BackFromShootingCountsDownFirst",
     6,
     false,
     0.5f,
     1,
     0.5f,
     true,
     1,
     1,
     0,
     1000,
     {},
     nullptr,
     6,
     0.45f,
     0,
     -1},
    {"State7WaitsLikeHiding",
     7,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     7,
     1.3f,
     1.3f,
     1},
    {"State8WaitsLikeHiding",
     8,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     8,
     1.3f,
     1.3f,
     1},
    {"State9WaitsLikeHiding",
     9,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     9,
     1.3f,
     1.3f,
     1},
    {"State10WaitsLikeHiding",
     10,
     true,
     0.5f,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw, AnyDraw},
     nullptr,
     10,
     1.3f,
     1.3f,
     1},
    {"LookingAroundSeenLeansAndShoots",
     11,
     true,
     0,
     8,
     0,
     false,
     1,
     1,
     0,
     1000,
     {AnyDraw},
     "wychyl_zza_sciany_dol_lewa_strzela",
     5,
     0.8f,
     1.0f,
     0},
    {"LookingAroundUnseenWaitsForItsAnimation",
     11,
     false,
     6,
     8,
     0,
     false,
     1,
     1,
     0,
     1000,
     {},
     nullptr,
     11,
     0,
     0,
     -1},
    {"LookingAroundEndedPeeksOnAnOddDraw",
     11,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     0,
     1000,
     {Odd, AnyDraw},
     "strzela_wychyl_dol",
     1,
     0.8f,
     1.0f,
     1},
    {"LookingOverEndedLeavesOnAnEvenDraw",
     12,
     false,
     6,
     8,
     0,
     true,
     1,
     1,
     1,
     1000,
     {Even},
     nullptr,
     kLeaves,
     0,
     0,
     -1},
    {"LookingOverSeenLeansAndShoots",
     12,
     true,
     0,
     8,
     0,
     true,
     0,
     0,
     1,
     1000,
     {AnyDraw},
     "wychyl_zza_sciany_gora_prawa_strzela",
     5,
     0.8f,
     1.0f,
     0},
    {"ThrowingRunsTheThrow", 13, true, 0, 1, 0, false, 1, 1, 0, 1000, {}, nullptr, 13, 0, 0, -1},
    {"ThrowEndedPeeks",
     13,
     true,
     0,
     1,
     0,
     true,
     1,
     1,
     0,
     1000,
     {AnyDraw},
     "strzela_wychyl_dol",
     1,
     0.8f,
     1.0f,
     0},
};
// Restless after 6.5 s in cover, the character leaves when the low six bits are zero, 1 chance in
// 64. With the player at 300, the second draw leaves unless it is divisible by 3. A shooter with a
// free line and its token shoots on with 0.3 + 0.3 × the fraction; without either it waits.
INSTANTIATE_TEST_SUITE_P(Stick, Peek, ::testing::ValuesIn(kPeeks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacCover, AWaitingCharacterThrowsWhenItMay) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    // Waiting with its timer run out, grenades held, seen 0.5 s ago and last throw 20 s ago: every
    // throw condition holds.
    p->dwStickState = 1;
    p->fStickTimer = 0;
    p->bHasGrenades = 1;
    p->fSinceSeen = 0.5f;
    p->fSinceThrow = 20.0f;
    p->bStickLeft = 1;
    g_PostacMgr.StickPeek(p);
    EXPECT_EQ(p->dwStickState, 13u);
    // Left cover: side -1 and the left throw.
    EXPECT_EQ(p->iThrowSide, -1);
    EXPECT_STREQ(p->szAnimation, "rzut_granatem_z_lewej");
}

// A throw animation that ends before the release would leave the grenade
// in the hand and the weapon hidden for good: it is thrown as it ends.
TEST_F(PostacCover, AThrowAnimationEndingBeforeTheReleaseStillThrows) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    g_PostacMgr.UpdatePozycjeGanow(p);
    // Right side: hand-off at 0.18, release at 1.59.
    p->iThrowSide = 1;
    g_PostacMgr.StickStartGrenadeThrow(p);
    // 0.2 s is past the hand-off but far from the release.
    p->fThrowTimer = 0.2f;
    // The peek in state 13 runs the throw update and creates the grenade in the hand.
    g_PostacMgr.StickPeek(p);
    ObjectRecord* h = p->hGrenade;
    ASSERT_NE(h, nullptr);
    // The animation ends while the grenade is still held; the next peek releases it at once.
    SetFinished(p, true);
    g_PostacMgr.StickPeek(p);
    EXPECT_EQ(p->hGrenade, nullptr);
    EXPECT_EQ(h->dwKindFlags, 4096u);
    EXPECT_GT(h->fDeathCountdown, 0.0f);
    EXPECT_EQ(p->hWeapon->dwFlags & 1, 1u);
    // The throw over, the character waits in state 1.
    EXPECT_EQ(p->dwStickState, 1u);
}

// ---- Out of cover
// ---------------------------------------------------------------------------------------------

TEST_F(PostacCover, LeavingIdleStandsAndForgetsTheCover) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    ObjectRecord* marker = p->hStickMarker;
    p->dwStickState = 5;
    p->iRunStyle = 2;
    p->dwWallShots = 4;
    p->bWalkingPath = 1;
    // true takes the idle way out: bot_stoi, the stick fields reset, the marker kept as the
    // previous one.
    g_PostacMgr.StickPhaseSelect(p, true);
    EXPECT_STREQ(p->szPhase, "bot_stoi");
    EXPECT_EQ(p->bStick, 0);
    EXPECT_EQ(p->dwStickState, 0u);
    EXPECT_EQ(p->hStickMarker, nullptr);
    EXPECT_EQ(p->hPrevStickMarker, marker);
    EXPECT_EQ(p->iRunStyle, -1);
    EXPECT_EQ(p->dwWallShots, 0u);
    EXPECT_EQ(p->bWalkingPath, 0);
}

TEST_F(PostacCover, LeavingOtherwiseGoesToShootWhenNoOtherMarkerIsTaken) {
    // Both parities of the first draw give the same result when the only marker is the one just
    // left.
    for (const support::DrawTest& draw : {support::DrawTest(Odd), support::DrawTest(Even)}) {
        strpostac* p = Covered();
        ASSERT_NE(p, nullptr);
        // A single predicate, so the seed fixes only the parity of the first draw.
        os::Srand(support::SeedFor({draw}).seed);
        g_PostacMgr.StickPhaseSelect(p, false);
        EXPECT_STREQ(p->szPhase, "bot_do_strzalu");
        EXPECT_EQ(p->bStick, 0);
        EXPECT_EQ(p->hStickMarker, nullptr) << "the one it left is not taken again";
        EXPECT_EQ(p->bRunningToStick, 0);
        // Each round deletes its character, so the next starts from a fresh one.
        g_PostacMgr.DeletePostac(p);
    }
}

// A grenade in the hand when the cover is left goes with it.
TEST_F(PostacCover, LeavingWithAGrenadeInTheHandDropsItAndShowsTheWeapon) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    g_PostacMgr.UpdatePozycjeGanow(p);
    g_PostacMgr.StickStartGrenadeThrow(p);
    // 0.2 s is past the straight hand-off: the grenade is in the hand.
    p->fThrowTimer = 0.2f;
    g_PostacMgr.StickUpdateGrenadeThrow(p);
    ObjectRecord* h = p->hGrenade;
    ASSERT_NE(h, nullptr);
    g_PostacMgr.StickPhaseSelect(p, true);
    EXPECT_EQ(p->hGrenade, nullptr);
    // The held grenade's record is no longer in use after the character leaves.
    EXPECT_FALSE(h->bUsed);
    EXPECT_EQ(p->hWeapon->dwFlags & 1, 1u);
}

// The stick update's order: the flight from a grenade comes before the
// reasons to leave, and a reason to leave before the peek.
TEST_F(PostacCover, TheUpdateFleesBeforeItLeavesAndLeavesBeforeItPeeks) {
    strpostac* p = Covered();
    ASSERT_NE(p, nullptr);
    // Three blind shots after 2 s in cover: the ninth reason holds.
    auto blind = [&p] {
        p->dwBlindShots = 3;
        p->fTimeInCover = 2.5f;
    };
    blind();
    // Flee gates just past their limits, as in FleeGrenade.
    p->fFleeTimer = 0.2f;
    p->fTimeInPhase = 6.1f;
    p->fRouteTimers[0] = 2.1f;
    p->fSinceThrow = 1.1f;
    // A live grenade 200 along +x, inside 480.
    ObjectRecord* grenade = Keep(g_Engine.CreateObject(OT_MESH, "prefabs\\bronie\\granat.x", 385, 0,
                                                       (p->vPosition + math::Vec3{200, 0, 0}).data()));
    ASSERT_NE(grenade, nullptr);
    SetObjectKindFlags(grenade, 4096, ~0u);
    g_Console.Print(kMark);
    g_PostacMgr.StickUpdatePostac(p);
    EXPECT_TRUE(Said("oslona - uciekac przed granatem!"));
    EXPECT_FALSE(Said("oslona - odklejam, bo za duzo oddalem slepych strzalow"));
    // The flight ends the cover in bot_chowa_sie, and the blind-shot line is never printed.
    EXPECT_STREQ(p->szPhase, "bot_chowa_sie");
    EXPECT_EQ(p->bStick, 0);

    strpostac* q = Covered();
    ASSERT_NE(q, nullptr);
    // Rebinds p for the blind lambda.
    p = q;
    blind();
    // No live grenade now, so the flight cannot happen and the blind-shot reason is the first to
    // hold.
    DeleteLiveGrenades();
    // A peek at its start would begin shooting from cover at once.
    q->dwStickState = 0;
    // Cleared, so any strzela_wychyl name after the update would have to come from a peek in this
    // call.
    q->szAnimation[0] = 0;
    g_Console.Print(kMark);
    g_PostacMgr.StickUpdatePostac(q);
    EXPECT_TRUE(Said("oslona - odklejam, bo za duzo oddalem slepych strzalow"));
    EXPECT_EQ(q->bStick, 0);
    EXPECT_STRNE(q->szPhase, "_Stick");
    EXPECT_EQ(std::string(q->szAnimation).rfind("strzela_wychyl", 0), std::string::npos)
        << "the peek did not run";
}

// ---- Onto the marker
// ------------------------------------------------------------------------------------------

struct AttachCase {
    const char* name;
    float width;
    float cameraX; // beside the marker, along its side axis
    float standX;  // where the character ends up
    // Expected bStickEndLeft.
    uint8_t firstEnd;
};

class Attach : public PostacCover, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(Attach, TakesTheEndNearerTheCameraOnTheFloorAndGoesIntoCover) {
    const AttachCase& c = GetParam();
    // Made 400 behind the marker and attached from there.
    strpostac* p = Make("oslona", "oslona", kMarkerAt + math::Vec3{0, -33, -400});
    ASSERT_NE(p, nullptr);
    ObjectRecord* marker = Marker(kMarkerAt, c.width);
    ASSERT_NE(marker, nullptr);
    // Camera and player 600 ahead, offset along x by cameraX.
    g_Camera.SetPosition(kMarkerAt + math::Vec3{c.cameraX, 31, 600});
    g_Player.m_vPosition = kMarkerAt + math::Vec3{c.cameraX, -33, 600};
    g_PostacMgr.AttachToStick(p, marker);
    // The centre: 32 (half the box) down from the marker, 96 back from it.
    EXPECT_NEAR(p->vPosition.x, c.standX, 1e-3f);
    EXPECT_NEAR(p->vPosition.y, 0.0f, 0.05f) << "the arena's floor";
    EXPECT_NEAR(p->vPosition.z, -696.0f, 1e-3f);
    // The ends lie radius minus 24 from the centre: for radius 48, 1192 - 24 = 1168 on the minus
    // side and 1192 + 24 = 1216 on the plus side. A camera on the minus side takes the first end;
    // one straight ahead takes the second.
    EXPECT_EQ(p->bStickEndLeft, c.firstEnd);
    EXPECT_EQ(p->hStickMarker, marker);
    // The stick position is 32 below the marker's 33: y 1.
    EXPECT_NEAR(p->vStickPosition.y, 1.0f, 1e-3f);
    EXPECT_NEAR(p->fStickRadius, c.width / 2.0f, 1e-3f);
    EXPECT_EQ(p->bStick, 1);
    EXPECT_EQ(p->bBot, 1);
    EXPECT_EQ(p->bWalkingPath, 0);
    // Phase _Stick with state 0 leaves the first peek to start the cover.
    EXPECT_STREQ(p->szPhase, "_Stick");
    EXPECT_EQ(p->dwStickState, 0u);
    EXPECT_NEAR(p->vFacing.z, 1.0f, 1e-5f) << "the marker's facing";
    EXPECT_EQ(p->vTargetPosition, g_Player.m_vPosition);
}

// Radius 24 (width 48) puts both ends at the centre, 1192, and radius 20 (width 40) stands at the
// centre too.
const AttachCase kAttach[] = {
    {"WideCameraOnTheMinusSide", 96, -500, 1168, 1},   {"WideCameraOnThePlusSide", 96, 500, 1216, 0},
    {"WideCameraAheadTakesTheSecond", 96, 0, 1216, 0}, {"At48WideBothEndsAreTheCentre", 48, -500, 1192, 0},
    {"NarrowerThan48AtTheCentre", 40, -500, 1192, 0},
};
INSTANTIATE_TEST_SUITE_P(Stick, Attach, ::testing::ValuesIn(kAttach),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacCover, NothingIsAttachedWithoutACharacterOrAMarkerBox) {
    strpostac* p = Make("oslona", "oslona", kMarkerAt + math::Vec3{0, -33, -400});
    ASSERT_NE(p, nullptr);
    const math::Vec3 before = p->vPosition;
    g_PostacMgr.AttachToStick(nullptr, Marker(kMarkerAt, 96));
    g_PostacMgr.AttachToStick(p, nullptr);
    // A light has no marker box, so it is refused just as a null marker is.
    ObjectRecord* light = Keep(g_Engine.CreateObject(OT_LIGHT, "", 0, 0, kMarkerAt.data()));
    g_PostacMgr.AttachToStick(p, light);
    EXPECT_EQ(p->vPosition, before);
    EXPECT_EQ(p->bStick, 0);
}

struct StartCase {
    // Phase set before StickStart; gora carries tylko_gora in the script.
    const char* phase;
    // Whether hCoverChoice points at the marker.
    bool coverChoice;
    uint8_t standing;
    // Expected bPeekLow.
    uint8_t low;
};

class Start : public PostacCover, public ::testing::WithParamInterface<StartCase> {};

TEST_P(Start, PeeksLowUnlessOnlyUpOrStandingWithoutAChoice) {
    const StartCase& c = GetParam();
    strpostac* p = Make("oslona", "oslona", kMarkerAt);
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, c.phase);
    p->hStickMarker = Marker(kMarkerAt, 96);
    p->hCoverChoice = c.coverChoice ? p->hStickMarker : nullptr;
    p->bStickStanding = c.standing;
    // Leftovers from an earlier cover that StickStart must reset.
    p->dwStickState = 5;
    p->fTimeInCover = 9;
    p->dwBlindShots = 4;
    p->bWalkingPath = 1;
    g_PostacMgr.StickStart(p);
    EXPECT_EQ(p->bPeekLow, c.low);
    EXPECT_EQ(p->dwStickState, 0u);
    EXPECT_EQ(p->fTimeInCover, 0.0f);
    EXPECT_EQ(p->dwBlindShots, 0u);
    EXPECT_EQ(p->bStick, 1);
    EXPECT_EQ(p->bBot, 1);
    EXPECT_EQ(p->bWalkingPath, 0);
    EXPECT_STREQ(p->szPhase, "_Stick");
}

// gora never peeks low. A standing character peeks low only when the marker is its cover choice.
// Every other case peeks low.
const StartCase kStarts[] = {
    {"bot_stoi", false, 0, 1}, {"gora", false, 0, 0}, {"bot_stoi", false, 1, 0},
    {"bot_stoi", true, 1, 1},  {"gora", true, 0, 0},
};
// No name generator: the instances are numbered.
INSTANTIATE_TEST_SUITE_P(Stick, Start, ::testing::ValuesIn(kStarts));

// The respawn puts a standing bot by a free marker of its path in cover.
TEST_F(PostacCover, ARespawnedBotNearAFreeMarkerIsGluedToIt) {
    // 60 to the minus side of and 300 behind the marker, on the floor.
    const math::Vec3 at = kMarkerAt + math::Vec3{-60, -33, -300};
    ObjectRecord* respawner =
        Keep(g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data()));
    ASSERT_NE(respawner, nullptr);
    SetObjectName(respawner, "oslona_respawn");
    // Respawn settings: grenades allowed and aggression -1, which the respawned character is
    // expected to take on.
    respawner->pAction = new ObjectAction();
    respawner->pAction->bRespawnCanThrowGrenades = 1;
    respawner->pAction->iRespawnAgressionMode = -1;
    // A path with one place at the respawn point, and one stick marker entry that names and points
    // at the marker.
    respawner->pRespawnPath = g_PathMgr.NewPath();
    respawner->pRespawnPlace = g_PathMgr.NewPlace(respawner->pRespawnPath);
    respawner->pRespawnPlace->vPosition = at;
    ObjectRecord* marker = Marker(kMarkerAt, 96);
    strPath* path = respawner->pRespawnPath;
    std::snprintf(path->StickMarkers[0].szName, sizeof path->StickMarkers[0].szName, "oslona_stick");
    path->StickMarkers[0].pObject = marker;
    path->dwNumPathSM = 1;
    // Camera on the minus side, so the end at 1168 is the nearer one.
    g_Camera.SetPosition(kMarkerAt + math::Vec3{-500, 31, 600});
    Debug = 1;
    g_Console.Print(kMark);
    strpostac* p = g_PostacMgr.RespawnCharacter("oslona", at, orientation(), "estimate", respawner);
    // Debug is dropped before the ASSERT, so a failing assertion cannot leave it raised.
    Debug = 0;
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Said("Przyklejam zrespawnowany oslona_respawn do sticka oslona_stick"));
    // Glued to the stick, the respawn does not print its usual end line.
    EXPECT_FALSE(Said("Koniec respawnu postaci oslona_respawn"));
    EXPECT_TRUE(Said("oslona_respawn - PostacMgr.SetFaza(bot_stoi)")) << "estimate becomes bot_stoi first";
    EXPECT_EQ(p->bStick, 1);
    EXPECT_EQ(p->hStickMarker, marker);
    EXPECT_NEAR(p->vPosition.x, 1168.0f, 1e-3f) << "the end nearer the camera";
    EXPECT_EQ(p->bHasGrenades, 1);
    EXPECT_EQ(p->iCoverAggression, -1);
    // A phase of its own: no cover.
    g_Console.Print(kMark);
    Debug = 1;
    // Asked for bot_do_strzalu, a phase of its own, the character is not glued and the respawn
    // ends normally.
    strpostac* q = g_PostacMgr.RespawnCharacter("oslona", at, orientation(), "bot_do_strzalu", respawner);
    Debug = 0;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->bStick, 0);
    EXPECT_TRUE(Said("Koniec respawnu postaci oslona_respawn"));
    // The count goes back to 0, so nothing reads the entry pointing at this test's marker once
    // TearDown deletes it.
    path->dwNumPathSM = 0;
}

} // namespace

} // namespace postac_stick_test
