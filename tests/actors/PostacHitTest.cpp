// Characters hurt and killed, on the program's own device in the arena with
// the test character: a bullet's damage by zone, weapon, shooter and stance
// (hand-computed), its noise, the thresholds and the on-hit phase, the
// reactions; an explosion's reach and cover; death's marks on the body and
// the world; dead bodies, dropped weapons and killing by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "app/CommandMgr.h"
#include "app/Records.h"
#include "game/story/Chatter.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "skinmesh/SkinMesh.h"
#include "tests/actors/PostacArena.h"
#include "tests/support/PanelShown.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_hit_test {

namespace {

using support::PostacArena;

// Hit descriptions written into the arena's data directory and loaded once per suite. "trafiany"
// has HP 1000, head multiplier 3 and a Glock; its description-wide threshold (500 to "globalny")
// applies in every phase. Each "faza" block is one phase that a test selects with SetFaza.
// "porzadek" runs a death action from both the phase and the description, "cywil" is a civilian
// with HP 10, and "znika" is removed on death and keeps neither its weapon nor the item named by
// nie_wyrzucaj_apteczki.
constexpr const char* kHitScript = R"(postac trafiany
model models\manekin\manekin.x
weapon Glock
HP 1000
head_shot_multiplier 3
global_health_detect_faza 500 globalny
default_faza stoi
faza stoi
animacja stoi
loop
faza progi
animacja stoi
loop
health_detect_faza 900 pierwszy
health_detect_faza 950 drugi
faza pierwszy
animacja stoi
loop
faza drugi
animacja stoi
loop
faza globalny
animacja stoi
loop
faza niesmiertelny
animacja stoi
loop
immortal
faza glucha
animacja stoi
loop
ignore_shots
faza uciekaj
animacja stoi
loop
on_postrzal0 brzuch
on_any_hit obojetnie
faza brzuch
animacja stoi
loop
faza obojetnie
animacja stoi
loop
faza bot_stoi
bot
faza bot_bez_postrzalu
bot
wylacz_postrzal
faza pada
animacja stoi
loop
anim_on_death umiera
faza zapala
animacja stoi
loop
on_death_activate arena_switch

postac porzadek
model models\manekin\manekin.x
HP 10
global_on_death_activate PlayerDeathHandler
default_faza stoi
faza stoi
animacja stoi
loop
on_death_activate arena_switch

postac cywil
model models\manekin\manekin.x
civilian
HP 10
default_faza stoi
faza stoi
animacja stoi
loop

postac znika
model models\manekin\manekin.x
weapon Glock
HP 10
destroy_on_death
nie_zostawiaj_gana
nie_wyrzucaj_apteczki
default_faza stoi
faza stoi
animacja stoi
loop
)";

// What the hooks saw.
struct Seen {
    // Reason passed to the last SetMissionFailed call; SetUp resets it to 0, so 0 means no failure
    // in this case.
    static inline int32_t missionFailed = 0;
    // Number of CountKill calls since SetUp, which the tests read as the player's kills.
    static inline int kills = 0;
    // The one name that the replaced VariableSet hook reports as set. While it is empty, every
    // name reads as unset.
    static inline std::string variable;
    // Number of BeginFinalCut calls since SetUp.
    static inline int finalCuts = 0;
};

// Fixture shared by every case in this file. It puts the hit descriptions into the arena's data,
// swaps the game hooks for recorders, and places a shooter object and a second model 512 apart
// along z. The "player" shooter counts as the player because g_Player.m_hObject is pointed at it
// for each case.
class PostacHit : public PostacArena {
  protected:
    // The arena comes first because the script is written under data_->Dir() and loaded from
    // there. The hooks are saved before they are replaced so that TearDownTestSuite can put them
    // back.
    static void SetUpTestSuite() {
        PostacArena::SetUpTestSuite();
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_trafiany.txt", std::ios::binary)
            << kHitScript;
        // The path is given relative to the data root with backslashes, the same form the script
        // uses for its model paths.
        g_PostacMgr.LoadPostacFile("scripts\\postacie\\zz_trafiany.txt");
        // The copy starts from the installed hooks, so every hook not overridden below keeps its
        // game behaviour.
        saved_ = actorhooks::Installed();
        actorhooks::Hooks h = saved_;
        h.SetMissionFailed = [](int32_t reason) { Seen::missionFailed = reason; };
        h.CountKill = [] { ++Seen::kills; };
        h.BeginFinalCut = [] { ++Seen::finalCuts; };
        // The empty() check means a cleared Seen::variable never matches, not even an empty name.
        h.VariableSet = [](const char* name) { return !Seen::variable.empty() && Seen::variable == name; };
        actorhooks::Install(h);
    }
    // Hooks are restored before the arena is torn down, the reverse of the order SetUpTestSuite
    // used.
    static void TearDownTestSuite() {
        actorhooks::Install(saved_);
        PostacArena::TearDownTestSuite();
    }
    support::TextTableLoaded texts_;
    // Every recorder, OptionMCO1, the chatter and the panel text are reset here. Without this, a
    // case that kills a character or sets the limb option would change the counts seen by the next
    // case.
    void SetUp() override {
        PostacArena::SetUp();
        Seen::missionFailed = 0;
        Seen::kills = 0;
        Seen::variable.clear();
        OptionMCO1 = false;
        Chatter.Init();
        Seen::finalCuts = 0;
        support::ClearPanelText();
        // The weapon is rebuilt for each case: Hit 10, Enemy_Hit 4, id 1. Cases that set bLethal
        // or id 4 therefore do not leak into later cases.
        weapon_ = ItemDescription{};
        weapon_.fHit = 10.0f;
        weapon_.fEnemyHit = 4.0f;
        weapon_.dwUniqueId = 1;
        // A shooter standing for the player, and a character's model.
        player_ =
            g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 0, 0, math::Vec3{0, 64, 0}.data());
        // The real player object is kept so TearDown can restore it before player_ is deleted;
        // otherwise the global would point at a freed record.
        savedPlayer_ = g_Player.m_hObject;
        g_Player.m_hObject = player_;
        enemy_ =
            g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 0, 0, math::Vec3{0, 64, 512}.data());
        // An earlier case's run of the death actions' switch is over (no
        // world frame runs here to end it), so each case can run it.
        ObjectRecord* sw = g_Engine.FindObjectByName("arena_switch");
        ASSERT_NE(sw, nullptr);
        sw->bInMotion = 0;
    }
    // TearDown undoes SetUp in reverse order: the player pointer first, then the two objects, then
    // the option.
    void TearDown() override {
        g_Player.m_hObject = savedPlayer_;
        g_Engine.DeleteObject(player_);
        g_Engine.DeleteObject(enemy_);
        OptionMCO1 = false;
        PostacArena::TearDown();
    }
    // Makes a character whose description and name are both the given string, then moves it to the
    // phase. A failed Make returns null without touching the phase, and each caller asserts on
    // that null.
    static strpostac* Hit(const char* description, const char* phase) {
        strpostac* p = Make(description, description);
        if (p) g_PostacMgr.SetFaza(p, phase);
        return p;
    }
    // Sends one shot at the character's first model, 80 above its position, in the given zone. The
    // return value is whatever OnPlayerShotHit returns. The tests read true as "a character took
    // the hit" and false as "no character took it".
    bool Shoot(strpostac* p, uint32_t zone, ObjectRecord* shooter, bool quiet = false) {
        SegmentHit hit;
        hit.hObject = p->hObjects[0];
        hit.vPoint = p->vPosition + math::Vec3{0, 80, 0};
        hit.dwHitZone = zone;
        return g_PostacMgr.OnPlayerShotHit(&weapon_, &hit, shooter, quiet);
    }
    // Counts the occupied slots in the manager's event table. Noise tests compare this count
    // before and after an action, because events left over from earlier steps stay in the table.
    static int UsedEvents() {
        int n = 0;
        for (const strEvent& e : g_PostacMgr.m_Events)
            n += e.bUsed;
        return n;
    }

    ItemDescription weapon_{};
    ObjectRecord* player_ = nullptr;
    ObjectRecord* enemy_ = nullptr;
    ObjectRecord* savedPlayer_ = nullptr;
    // Static because the hooks are swapped once per suite, not once per case.
    static inline actorhooks::Hooks saved_;
};

// ---- Damage by zone, weapon, shooter and stance -----------------------------------------------------

struct DamageCase {
    const char* name;
    uint32_t zone;
    bool fromPlayer;
    // Runs after the character is made and before the shot. It can change the weapon, the shooting
    // object or the character.
    std::function<void(PostacHit*, strpostac*)> setUp;
    float damage; // hand-computed: Hit 10, Enemy_Hit 4, head x3, x1.8 unless id 4
};

// Gives googletest the case name to print instead of a byte dump of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// The table's set-up lambdas receive a PostacHit*. They cast it down to reach the protected
// weapon_ and enemy_ through these accessors.
class Damage : public PostacHit, public ::testing::WithParamInterface<DamageCase> {
  public:
    ItemDescription& Weapon() { return weapon_; }
    ObjectRecord* Enemy() { return enemy_; }
};

TEST_P(Damage, TakesWhatTheTableGives) {
    const DamageCase& c = GetParam();
    // The character starts at HP 1000, so the damage equals 1000 minus the remaining health.
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    if (c.setUp) c.setUp(this, p);
    EXPECT_TRUE(Shoot(p, c.zone, c.fromPlayer ? player_ : enemy_));
    EXPECT_NEAR(1000.0f - p->fHealth, c.damage, 1e-3f);
    // Every damage in the table is well under 1000, so no case kills the character.
    EXPECT_FALSE(p->bDead);
}

// Worked values from the rules in the damage field's comment. The player's body shot is 10 x 1.8 =
// 18 and a head shot is 18 x 3 = 54. Another shooter's body shot is 4 x 1.8 = 7.2; with a lethal
// weapon and flag 128 on the shooter the expected damage is 72, ten times that.
const DamageCase kDamages[] = {
    {"BodyFromThePlayer", 0, true, {}, 18.0f},
    {"HeadFromThePlayer", 1, true, {}, 54.0f},
    {"HeadOfAnArmouredOne", 1, true, [](PostacHit*, strpostac* p) { p->bZbrojnyExtra = 1; }, 18.0f},
    {"BodyFromAnotherShooter", 0, false, {}, 7.2f},
    {"LethalBodyFromAShootingCharacter", 0, false,
     [](PostacHit* t, strpostac*) {
         static_cast<Damage*>(t)->Weapon().bLethal = 1;
         static_cast<Damage*>(t)->Enemy()->dwFlags |= 128;
     },
     72.0f},
    {"LethalArmFromAShootingCharacter", 2, false,
     [](PostacHit* t, strpostac*) {
         static_cast<Damage*>(t)->Weapon().bLethal = 1;
         static_cast<Damage*>(t)->Enemy()->dwFlags |= 128;
     },
     7.2f},
    {"LethalBodyFromAStillCharacter", 0, false,
     [](PostacHit* t, strpostac*) { static_cast<Damage*>(t)->Weapon().bLethal = 1; }, 7.2f},
    {"WeaponFourIsNotRaised", 0, true,
     [](PostacHit* t, strpostac*) { static_cast<Damage*>(t)->Weapon().dwUniqueId = 4; }, 10.0f},
    {"ArmWithTheLimbOption", 3, true, [](PostacHit*, strpostac*) { OptionMCO1 = true; }, 17.1f},
    {"LegWithTheLimbOption", 5, true, [](PostacHit*, strpostac*) { OptionMCO1 = true; }, 15.3f},
    {"LegWithoutTheLimbOption", 5, true, {}, 18.0f},
    {"BodyOnALadder", 0, true, [](PostacHit* t, strpostac* p) { p->hLadder = p->hObjects[0]; }, 0.0f},
    {"HeadOnALadder", 1, true, [](PostacHit* t, strpostac* p) { p->hLadder = p->hObjects[0]; }, 15.0f},
    {"HeadHangingOnALadder", 1, true,
     [](PostacHit*, strpostac* p) {
         p->hLadder = p->hObjects[0];
         p->bHanging = 1;
     },
     0.0f},
};

// Names each instantiated case after its table entry so a failure points to the row.
INSTANTIATE_TEST_SUITE_P(Cases, Damage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The hit's gates, noise and phases ------------------------------------------------------------------

TEST_F(PostacHit, AHitMakesNoiseEvenWhenNoCharacterTakesItUnlessQuiet) {
    // The hit lands on enemy_, which belongs to no character, so no character takes the shot.
    SegmentHit hit;
    hit.hObject = enemy_;
    hit.vPoint = {10, 20, 30};
    // Quiet and with no taker: the call returns false and adds no event.
    EXPECT_FALSE(g_PostacMgr.OnPlayerShotHit(&weapon_, &hit, player_, true));
    EXPECT_EQ(UsedEvents(), 0);
    // The same hit, not quiet, adds one shot noise at the hit point: heard at 840, through walls
    // at 1280, seen at 2000, kind 2.
    EXPECT_FALSE(g_PostacMgr.OnPlayerShotHit(&weapon_, &hit, player_, false));
    ASSERT_EQ(UsedEvents(), 1);
    const strEvent& e = g_PostacMgr.m_Events[0];
    EXPECT_EQ(e.vPosition, (math::Vec3{10, 20, 30}));
    EXPECT_EQ(e.fRadiusNoLine, 840.0f);
    EXPECT_EQ(e.fRadiusLine, 1280.0f);
    EXPECT_EQ(e.bShot, 1);
    EXPECT_EQ(e.fRadiusSeen, 2000.0f);
    EXPECT_EQ(e.bKind, 2);
    // A null weapon also returns false. Events are not checked after this call.
    EXPECT_FALSE(g_PostacMgr.OnPlayerShotHit(nullptr, &hit, player_, false)) << "no weapon";
}

// Phase "glucha" ignores shots. A ladder hit is still counted, but it costs no health and the call
// returns false.
TEST_F(PostacHit, IgnoredShotsPassButALadderCountsThemAndTheDeadOnlyBleed) {
    strpostac* p = Hit("trafiany", "glucha");
    ASSERT_NE(p, nullptr);
    p->hLadder = p->hObjects[0];
    p->bHanging = 1;
    EXPECT_FALSE(Shoot(p, 1, player_));
    EXPECT_EQ(p->dwLadderHits, 1u);
    EXPECT_EQ(p->fHealth, 1000.0f);

    strpostac* dead = Hit("trafiany", "stoi");
    ASSERT_NE(dead, nullptr);
    // A character already dead takes the hit (true) but loses no health, even with 0.5 left.
    dead->bDead = true;
    dead->fHealth = 0.5f;
    EXPECT_TRUE(Shoot(dead, 0, player_));
    EXPECT_EQ(dead->fHealth, 0.5f);
}

// Below the description's threshold already, so that no switch comes
// between the hit and what it leaves.
// The effects of a hit: the weapon names no body effects, so blood is
// "krew0"; looking along +x, the blood point is the hit point 44 back
// toward the eye.
struct BloodCase {
    const char* name;
    bool armoured, dead, ladderHead;
    // Expected count of "krew0" effects at the expected point: the blood point for the living, the
    // hit point for the dead.
    int bloods; // at the blood point, or at the hit point for the dead
    int metal;  // "e_metal" at the hit point
};

void PrintTo(const BloodCase& c, std::ostream* os) {
    *os << c.name;
}

class Blood : public PostacHit, public ::testing::WithParamInterface<BloodCase> {};

TEST_P(Blood, ByArmourStanceAndLife) {
    const BloodCase& c = GetParam();
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    p->bZbrojnyExtra = c.armoured;
    p->bDead = c.dead;
    if (c.ladderHead) p->hLadder = p->hObjects[0];
    // g_Camera is global, so its orientation is saved here and restored at the end of the case.
    const orientation view = g_Camera.Orientation();
    orientation look;
    // Looking along +x means the blood point works out to exactly the hit point minus 44 in x.
    look.InitDirection({1.0f, 0.0f, 0.0f});
    g_Camera.SetOrientation(look);
    // Clears every effect first, so only effects from this shot are counted.
    g_FxMgr.KillAll();
    EXPECT_TRUE(Shoot(p, c.ladderHead ? 1 : 0, player_));
    const math::Vec3 hit = p->vPosition + math::Vec3{0, 80, 0};
    const math::Vec3 blood = c.dead ? hit : hit - math::Vec3{44.0f, 0.0f, 0.0f};
    int bloods = 0, metal = 0, elsewhere = 0;
    // Each "krew0" or "e_metal" effect that is not at its expected point counts as elsewhere. A
    // misplaced effect therefore fails the case even when the totals match.
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
        const FxInstance* fx = g_FxMgr.Instance(i);
        if (!fx || !fx->bInUse) continue;
        if (std::strcmp(g_FxMgr.Cold(*fx).szName, "krew0") == 0) {
            const bool at = math::Vec3Distance(fx->vPosition, blood) < 0.01f;
            bloods += at;
            elsewhere += !at;
        } else if (std::strcmp(g_FxMgr.Cold(*fx).szName, "e_metal") == 0) {
            const bool at = math::Vec3Distance(fx->vPosition, hit) < 0.01f;
            metal += at;
            elsewhere += !at;
        }
    }
    EXPECT_EQ(bloods, c.bloods);
    EXPECT_EQ(metal, c.metal);
    EXPECT_EQ(elsewhere, 0);
    g_FxMgr.KillAll();
    g_Camera.SetOrientation(view);
}

// Unarmoured: three bloods at the blood point. Armoured: one metal spark at the hit point and no
// blood, except a head hit on a ladder, which gives four bloods. Dead: one blood at the hit point
// itself, or metal if armoured.
const BloodCase kBloods[] = {
    {"Unarmoured", false, false, false, 3, 0},          {"Armoured", true, false, false, 0, 1},
    {"ArmouredHeadOnALadder", true, false, true, 4, 0}, {"DeadBleedsOnceWhereHit", false, true, false, 1, 0},
    {"DeadArmoured", true, true, false, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Blood, ::testing::ValuesIn(kBloods),
                         [](const auto& info) { return std::string(info.param.name); });

// Phase "niesmiertelny" is immortal. A hit of 5000 x 1.8 against 400 health leaves exactly 1, and
// the character stays alive in the same phase.
TEST_F(PostacHit, ImmortalKeepsOneAndLives) {
    strpostac* p = Hit("trafiany", "niesmiertelny");
    ASSERT_NE(p, nullptr);
    p->fHealth = 400.0f;
    weapon_.fHit = 5000.0f;
    EXPECT_TRUE(Shoot(p, 0, player_));
    EXPECT_EQ(p->fHealth, 1.0f);
    EXPECT_FALSE(p->bDead);
    EXPECT_STREQ(p->pFaza->name, "niesmiertelny");
}

// A hit that leaves less than 1 kills: neither the thresholds it crosses
// nor the phase's on-hit phase keep the character up.
TEST_F(PostacHit, AKillingHitKillsPastThresholdsAndOnHitPhases) {
    // "progi" has health thresholds and "uciekaj" has on-hit phases. A hit of 1000 x 1.8 = 1800
    // against 1000 health kills the character in either phase without switching it.
    for (const char* phase : {"progi", "uciekaj"}) {
        SCOPED_TRACE(phase);
        strpostac* p = Hit("trafiany", phase);
        ASSERT_NE(p, nullptr);
        weapon_.fHit = 1000.0f;
        EXPECT_TRUE(Shoot(p, 0, player_));
        EXPECT_TRUE(p->bDead);
        EXPECT_STREQ(p->pFaza->name, phase);
        // Each character is deleted so the next pass through the loop starts on a fresh one.
        g_PostacMgr.DeletePostac(p);
    }
}

// One case of the threshold test: start phase, health before the shot, the shot's Hit value, and
// the phase expected after.
struct ThresholdCase {
    const char* name;
    const char* phase;
    float health, hit; // health before, the player's Hit value (x 1.8)
    const char* after;
};

class Threshold : public PostacHit, public ::testing::WithParamInterface<ThresholdCase> {};

// Sets the health, sends a single body shot from the player, and compares the resulting phase by
// name.
TEST_P(Threshold, SwitchesToTheFirstCrossed) {
    const ThresholdCase& c = GetParam();
    strpostac* p = Hit("trafiany", c.phase);
    ASSERT_NE(p, nullptr);
    p->fHealth = c.health;
    weapon_.fHit = c.hit;
    EXPECT_TRUE(Shoot(p, 0, player_));
    EXPECT_STREQ(p->pFaza->name, c.after);
}

// The phase lists 900 then 950, the description 500.
const ThresholdCase kThresholds[] = {
    {"BothPhaseOnesInListOrder", "progi", 1000, 100, "pierwszy"}, // 1000 -> 820
    {"OnlyTheSecond", "progi", 1000, 50, "drugi"},                // 1000 -> 910
    {"PhaseListBeforeDescriptionList", "progi", 1000, 300, "pierwszy"},
    {"TheDescriptionsWhenThePhaseHasNone", "stoi", 1000, 300, "globalny"}, // 1000 -> 460
    {"NoneCrossedFromBelow", "progi", 880, 10, "progi"},
    {"ExactlyOnAThresholdIsNotBelowIt", "progi", 968, 10, "progi"}, // 968 -> 950
};

INSTANTIATE_TEST_SUITE_P(Cases, Threshold, ::testing::ValuesIn(kThresholds),
                         [](const auto& info) { return std::string(info.param.name); });

// Phase "uciekaj" maps zone 0 to "brzuch" through on_postrzal0, and any other zone to "obojetnie"
// through on_any_hit.
TEST_F(PostacHit, TheOnHitPhaseIsTheZonesElseTheAnyHitOne) {
    strpostac* p = Hit("trafiany", "uciekaj");
    ASSERT_NE(p, nullptr);
    // Walking, a step ahead of its model: the on-hit phase starts where the
    // body stands, its walk given up.
    const math::Vec3 body = p->hObjects[0]->vPosition;
    // The character is placed 50 ahead of its model so the test can see which of the two positions
    // the new phase starts from.
    p->vPosition = body + math::Vec3{50.0f, 0.0f, 0.0f};
    p->bWalkingPath = 1;
    p->dwNumPathPoints = 5;
    EXPECT_TRUE(Shoot(p, 0, player_));
    EXPECT_STREQ(p->pFaza->name, "brzuch");
    EXPECT_EQ(p->vPosition, body);
    EXPECT_EQ(p->bWalkingPath, 0);
    EXPECT_EQ(p->dwNumPathPoints, 0u);
    // "brzuch" has no on-hit phase of its own, so the character is put back in "uciekaj" before
    // the second shot.
    g_PostacMgr.SetFaza(p, "uciekaj");
    EXPECT_TRUE(Shoot(p, 4, player_));
    EXPECT_STREQ(p->pFaza->name, "obojetnie");
}

TEST_F(PostacHit, ABotHitFromThePlayerReactsByZoneFromTheFrontOrBarks) {
    // A fixed seed makes the random draws repeat from run to run, so the reaction and bark counts
    // are stable.
    os::Srand(7);
    int reactions = 0, barks = 0;
    for (int i = 0; i < 16; ++i) {
        strpostac* p = Hit("trafiany", "bot_stoi");
        ASSERT_NE(p, nullptr);
        p->bSeesTarget = 1; // the shot's origin does not become its target
        // With the target ahead along the body's forward vector, the hit reads as coming from the
        // front.
        p->vTargetPosition = p->vPosition + p->oBody.forward * 100.0f;
        p->fPainTimer = 100.0f; // a shout resets it
        EXPECT_TRUE(Shoot(p, 0, player_));
        // bHitPending marks a reaction. For a front body hit it is one of two belly animations,
        // and it starts with the hit timer at 0.
        if (p->bHitPending) {
            ++reactions;
            EXPECT_TRUE(std::strcmp(p->szAnimation, "postrzal_przod_brzuch_01") == 0 ||
                        std::strcmp(p->szAnimation, "postrzal_przod_brzuch_03") == 0)
                << p->szAnimation;
            EXPECT_EQ(p->fHitTimer, 0.0f);
        } else {
            ++barks;
        }
        // Whichever path is taken, the pain timer ends at 0.
        EXPECT_EQ(p->fPainTimer, 0.0f) << "a forced shout or the pain bark";
        g_PostacMgr.DeletePostac(p);
    }
    // Loose bounds: out of 16 tries, at least 3 react and at least 3 bark.
    EXPECT_GT(reactions, 2) << "about half react";
    EXPECT_GT(barks, 2);
}

// Phase "stoi" is not a bot phase, so eight hits bring no reaction. Because the character does not
// see its target, it turns to face the shooter and takes the shooter's position as its target.
TEST_F(PostacHit, NoReactionForAPlainPhaseOrAnotherShooterButTheUnseenShooterIsFaced) {
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    p->bSeesTarget = 0;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Shoot(p, 0, player_));
    EXPECT_EQ(p->bHitPending, 0) << "reactions are for bots and cover users";
    // The expected direction is flattened to the xz plane, so only x and z of the facing are
    // compared.
    const math::Vec3 to = math::Vec3Normalize(
        math::Vec3(player_->vPosition.x - p->vPosition.x, 0, player_->vPosition.z - p->vPosition.z));
    EXPECT_NEAR(p->vFacing.x, to.x, 1e-5f);
    EXPECT_NEAR(p->vFacing.z, to.z, 1e-5f);
    EXPECT_EQ(p->vTargetPosition, player_->vPosition);
}

// Who reacts to a body hit from the player in front (sixteen tries, each a
// fresh character; a reaction is drawn one time in two): bots and cover
// users, unless something already holds the body.
struct ReactionCase {
    const char* name;
    const char* phase;
    // Runs after the animation is set to "stoi" and before the shot, so it can put something in
    // place that holds the body.
    std::function<void(strpostac*)> setUp;
    bool fromPlayer;
    bool reacts;
};

void PrintTo(const ReactionCase& c, std::ostream* os) {
    *os << c.name;
}

class Reaction : public PostacHit, public ::testing::WithParamInterface<ReactionCase> {};

TEST_P(Reaction, ComesOnlyWhenNothingHoldsTheBody) {
    const ReactionCase& c = GetParam();
    // A fixed seed, as above, so that the 16 draws are the same on every run.
    os::Srand(87);
    int reactions = 0;
    for (int i = 0; i < 16; ++i) {
        strpostac* p = Hit("trafiany", c.phase);
        ASSERT_NE(p, nullptr);
        p->bSeesTarget = 1;
        p->vTargetPosition = p->vPosition + p->oBody.forward * 100.0f;
        // Resetting the animation to "stoi" means any "postrzal_" prefix found after the shot came
        // from this hit.
        std::snprintf(p->szAnimation, sizeof p->szAnimation, "stoi");
        if (c.setUp) c.setUp(p);
        EXPECT_TRUE(Shoot(p, 0, c.fromPlayer ? player_ : enemy_));
        reactions += std::strncmp(p->szAnimation, "postrzal_", 9) == 0;
        g_PostacMgr.DeletePostac(p);
    }
    // A reacting kind must land between 3 and 13 of 16; a blocked kind must never react.
    if (c.reacts) {
        EXPECT_GT(reactions, 2) << "about half react";
        EXPECT_LT(reactions, 14);
    } else {
        EXPECT_EQ(reactions, 0);
    }
}

// A bot and a cover user with stick state 0 react. Stick states 1 and 13 (named peeking and
// throwing in the cases) do not, nor does a shot from enemy_. A pending reaction, a one-shot
// animation, "kuca_dol", wylacz_postrzal or a ladder also blocks it.
const ReactionCase kReactions[] = {
    {"ABot", "bot_stoi", {}, true, true},
    {"AnotherShootersHit", "bot_stoi", {}, false, false},
    {"APlainPhase", "stoi", {}, true, false},
    {"ACoverUserHiding", "stoi", [](strpostac* p) { p->bStick = 1; }, true, true},
    {"ACoverUserPeeking", "stoi",
     [](strpostac* p) {
         p->bStick = 1;
         p->dwStickState = 1;
     },
     true, false},
    {"ACoverUserThrowing", "stoi",
     [](strpostac* p) {
         p->bStick = 1;
         p->dwStickState = 13;
     },
     true, false},
    {"AReactionPending", "bot_stoi", [](strpostac* p) { p->bHitPending = 1; }, true, false},
    {"AOneShotAnimation", "bot_stoi", [](strpostac* p) { p->bOneShot = 1; }, true, false},
    {"CrouchedDol", "bot_stoi",
     [](strpostac* p) { std::snprintf(p->szAnimation, sizeof p->szAnimation, "kuca_dol"); }, true, false},
    {"WylaczPostrzal", "bot_bez_postrzalu", {}, true, false},
    {"OnALadder", "bot_stoi", [](strpostac* p) { p->hLadder = p->hObjects[0]; }, true, false},
    {"ArmouredHitAMomentAgo", "bot_stoi",
     [](strpostac* p) {
         p->bZbrojnyExtra = 1;
         p->fSinceHit = 2.9f;
     },
     true, false},
    {"ArmouredHitLongAgo", "bot_stoi",
     [](strpostac* p) {
         p->bZbrojnyExtra = 1;
         p->fSinceHit = 3.1f;
     },
     true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Reaction, ::testing::ValuesIn(kReactions),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls PlayHitReaction directly. The sign of the target offset along oBody.forward decides front
// or back.
TEST_F(PostacHit, HitReactionsByZoneFrontAndBack) {
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    struct Case {
        uint32_t zone;
        bool front;
        const char* a;
        const char* b; // the other of a 1/2 draw, or the same
    };
    // Front arm zones 2 and 3 draw between _01 and _02. Leg zones and every back hit have a single
    // animation, so a and b are equal.
    const Case cases[] = {
        {2, true, "postrzal_przod_lewy_bark_01", "postrzal_przod_lewy_bark_02"},
        {3, true, "postrzal_przod_prawy_bark_01", "postrzal_przod_prawy_bark_02"},
        {4, true, "postrzal_przod_lewe_udo_01", "postrzal_przod_lewe_udo_01"},
        {5, true, "postrzal_przod_prawe_udo_01", "postrzal_przod_prawe_udo_01"},
        {2, false, "postrzal_tyl_lewy_bark_01", "postrzal_tyl_lewy_bark_01"},
        {3, false, "postrzal_tyl_prawy_bark_01", "postrzal_tyl_prawy_bark_01"},
        {4, false, "postrzal_tyl_lewe_udo_01", "postrzal_tyl_lewe_udo_01"},
        {5, false, "postrzal_tyl_prawe_udo_01", "postrzal_tyl_prawe_udo_01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone << (c.front ? " front" : " back"));
        p->vTargetPosition = p->vPosition + p->oBody.forward * (c.front ? 100.0f : -100.0f);
        ASSERT_TRUE(g_PostacMgr.PlayHitReaction(p, c.zone));
        EXPECT_TRUE(std::strcmp(p->szAnimation, c.a) == 0 || std::strcmp(p->szAnimation, c.b) == 0)
            << p->szAnimation;
    }
    for (const bool front : {true, false}) {
        p->vTargetPosition = p->vPosition + p->oBody.forward * (front ? 100.0f : -100.0f);
        // The head (zone 1) and zone 6 get no reaction from either side, and a belly hit from
        // behind gets none.
        EXPECT_FALSE(g_PostacMgr.PlayHitReaction(p, 1)) << "no reaction to the head";
        EXPECT_FALSE(g_PostacMgr.PlayHitReaction(p, 6));
    }
    p->vTargetPosition = p->vPosition - p->oBody.forward * 100.0f;
    EXPECT_FALSE(g_PostacMgr.PlayHitReaction(p, 0)) << "no belly reaction from behind";
}

// ---- Death from a shot ----------------------------------------------------------------------------------

TEST_F(PostacHit, AProtectedCharacterShotDeadFailsTheMissionAndThePlayersKillCounts) {
    // A civilian killed by the player's shot (18 against HP 10) fails the mission with reason 1
    // and counts one kill.
    strpostac* c = Hit("cywil", "stoi");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Shoot(c, 0, player_));
    EXPECT_TRUE(c->bDead);
    EXPECT_EQ(Seen::missionFailed, 1);
    EXPECT_EQ(Seen::kills, 1);

    strpostac* other = Hit("cywil", "stoi");
    ASSERT_NE(other, nullptr);
    Seen::missionFailed = 0;
    // Clearing bCivilian and shooting from enemy_: 7.2 kills 5 health, the mission does not fail
    // and the kill count stays at 1.
    other->bCivilian = 0;
    other->fHealth = 5.0f; // another shooter's Enemy_Hit: 4 x 1.8
    EXPECT_TRUE(Shoot(other, 0, enemy_));
    EXPECT_TRUE(other->bDead);
    EXPECT_EQ(Seen::missionFailed, 0);
    EXPECT_EQ(Seen::kills, 1) << "not the player's kill";
}

// ---- Explosions ------------------------------------------------------------------------------------------

struct BlastCase {
    const char* name;
    math::Vec3 blast, body;
    float strength;
    std::function<void(strpostac*)> setUp;
    float damage;
};

void PrintTo(const BlastCase& c, std::ostream* os) {
    *os << c.name;
}

class Blast : public PostacHit, public ::testing::WithParamInterface<BlastCase> {};

// Makes the character at the case's body position and sets off one explosion. The test checks the
// damage and that exactly one new event was added.
TEST_P(Blast, HurtsWithinReachUnlessBothLinesAreBlocked) {
    const BlastCase& c = GetParam();
    strpostac* p = Make("trafiany", "trafiany", c.body);
    ASSERT_NE(p, nullptr);
    if (c.setUp) c.setUp(p);
    const int before = UsedEvents();
    g_PostacMgr.ExplosionDamage(c.blast, c.strength);
    EXPECT_NEAR(1000.0f - p->fHealth, c.damage, 1e-3f);
    EXPECT_EQ(UsedEvents(), before + 1) << "the blast's noise";
}

// The first pillar stands at (0, 0, 300), 64 wide, 256 high.
const BlastCase kBlasts[] = {
    {"AtTheEdgeOfReach", {1200, 0, -600}, {1200, 0, 399}, 1.0f, {}, 0.3f},
    {"JustOutOfReach", {1200, 0, -600}, {1200, 0, 400}, 1.0f, {}, 0.0f},
    {"StrengthTwoReachesTwice", {1200, 0, -600}, {1200, 0, 400}, 2.0f, {}, 300.0f},
    {"NearAndOpen", {1200, 0, 0}, {1200, 0, 200}, 1.0f, {}, 240.0f},
    {"BehindThePillar", {0, 0, 200}, {0, 0, 400}, 1.0f, {}, 0.0f},
    {"BesideThePillar", {200, 0, 200}, {200, 0, 400}, 1.0f, {}, 240.0f},
    {"TooNearForCover", {0, 0, 250}, {0, 0, 340}, 1.0f, {}, 273.0f},
    // The drop block (x 1136..1264, z -1164..-1036, 356 high) and a corridor
    // wall stand across both lines.
    {"AtTheEdgeBehindTheDropBlock", {1200, 0, -1400}, {1200, 0, -401}, 1.0f, {}, 0.0f},
    {"OnALadder",
     {1200, 0, 0},
     {1200, 0, 200},
     1.0f,
     [](strpostac* p) { p->hLadder = p->hObjects[0]; },
     72.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, Blast, ::testing::ValuesIn(kBlasts),
                         [](const auto& info) { return std::string(info.param.name); });

// Blast at (1100, 0, 0). "trafiany" 141 away takes about 258 against 100 health and dies. The
// immortal one 100 away takes 270 and is held at 1. "znika" has HP 10 and destroy_on_death, so it
// is marked for removal but not set dead.
TEST_F(PostacHit, ABlastKillsOrMarksForRemovalAndSparesTheImmortal) {
    strpostac* mortal = Make("trafiany", "smiertelny", {1200, 0, 100});
    strpostac* immortal = Make("trafiany", "niesmiertelny", {1100, 0, 100});
    strpostac* gone = Make("znika", "znika", {1000, 0, 100});
    ASSERT_TRUE(mortal && immortal && gone);
    // The immortal character gets its phase set explicitly, since Make leaves the phase to the
    // caller.
    g_PostacMgr.SetFaza(immortal, "niesmiertelny");
    mortal->fHealth = immortal->fHealth = 100;
    g_PostacMgr.ExplosionDamage({1100, 0, 0}, 1.0f);
    EXPECT_TRUE(mortal->bDead);
    EXPECT_FALSE(immortal->bDead);
    EXPECT_EQ(immortal->fHealth, 1.0f);
    EXPECT_FALSE(gone->bDead);
    EXPECT_EQ(gone->bDeleteRequested, 1) << "destroy_on_death";
}

// 1000 -> 820 (400 away: 300 - 0.3 x 400) crosses the phase's 900 and 950;
// the noise: heard 1940, through walls 2800, seen 4000, no shot, kind 2.
TEST_F(PostacHit, ABlastSwitchesOnThresholdsAndIsHeard) {
    // 400 apart: 300 - 120 = 180, so 1000 becomes 820.
    strpostac* p = Make("trafiany", "trafiany", {1200, 0, 200});
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "progi");
    g_PostacMgr.ExplosionDamage({1200, 0, -200}, 1.0f);
    EXPECT_NEAR(p->fHealth, 820.0f, 1e-3f);
    EXPECT_STREQ(p->pFaza->name, "pierwszy");
    // The blast's noise is found by its position, because events from other steps may also be in
    // the table.
    const strEvent* noise = nullptr;
    for (const strEvent& e : g_PostacMgr.m_Events)
        if (e.bUsed && e.vPosition == math::Vec3{1200, 0, -200}) noise = &e;
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->fRadiusNoLine, 1940.0f);
    EXPECT_EQ(noise->fRadiusLine, 2800.0f);
    EXPECT_EQ(noise->fRadiusSeen, 4000.0f);
    EXPECT_EQ(noise->bShot, 0);
    EXPECT_EQ(noise->bKind, 2);
}

// ---- Zabij ----------------------------------------------------------------------------------------------

TEST_F(PostacHit, DeathMarksTheBodyRaisesTwoNoisesAndStartsTheRagDoll) {
    // Zabij with a from point and a false fifth argument: the character dies into rag-doll
    // physics.
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    ObjectRecord* model = p->hObjects[0];
    // Flag 4 is set first so the test can see that Zabij clears it.
    model->dwFlags |= 4;
    const math::Vec3 from{0, 64, 0};
    p->fPainTimer = 100.0f; // the death cry resets it
    g_PostacMgr.Zabij(p, &from, nullptr, nullptr, false, false);
    EXPECT_TRUE(p->bDead);
    EXPECT_EQ(p->bDeathPhysics, 1);
    EXPECT_EQ(p->fTimeSinceDeath, 0.0f);
    EXPECT_EQ(model->dwFlags & 4, 0u) << "not solid";
    uint32_t kind = 0;
    GetObjectKindFlags(model, &kind);
    EXPECT_NE(kind & 16, 0u) << "a dead body";
    EXPECT_EQ(model->iDisappearRange, 6000);
    EXPECT_EQ(p->fPainTimer, 0.0f) << "the death cry";
    EXPECT_EQ(g_ObeCamera.m_hLastDeadBody, model);
    int deathNoises = 0;
    for (const strEvent& e : g_PostacMgr.m_Events)
        if (e.bUsed && e.bKind == 4) {
            ++deathNoises;
            const float height = e.vPosition.y - p->vPosition.y;
            // Two kind-4 noises rise from the body, one 64 and one 136 above its feet, both heard
            // at 1400 and seen at 3048.
            EXPECT_TRUE(height == 64.0f || height == 136.0f) << height;
            EXPECT_EQ(e.fRadiusNoLine, 1400.0f);
            EXPECT_EQ(e.fRadiusSeen, 3048.0f);
        }
    EXPECT_EQ(deathNoises, 2);
    // A second death does nothing.
    p->fPainTimer = 100.0f;
    // The character is already dead, so a second Zabij makes no cry; the pain timer stays at 100.
    g_PostacMgr.Zabij(p, &from, nullptr, nullptr, false, false);
    EXPECT_EQ(p->fPainTimer, 100.0f) << "no second cry";
}

// Phase "pada" has anim_on_death "umiera", so the animation replaces the rag doll even with a
// false fifth argument. "zapala" is killed with a true fifth argument, so bDeathPhysics stays 0.
TEST_F(PostacHit, ADeathAnimationTakesThePlaceOfTheRagDollAndDeathActionsRun) {
    strpostac* p = Hit("trafiany", "pada");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, false, false);
    EXPECT_EQ(p->bDeathPhysics, 0);
    EXPECT_STREQ(p->szAnimOnDeath, "umiera");
    strpostac* q = Hit("trafiany", "zapala");
    ASSERT_NE(q, nullptr);
    g_PostacMgr.Zabij(q, nullptr, nullptr, nullptr, true, false);
    EXPECT_EQ(q->bDeathPhysics, 0) << "no body physics asked";
    // The arena switch's action prints "Arena switch used" when it runs.
    EXPECT_NE(Printed().find("Arena switch used"), std::string::npos) << "on_death_activate ran its action";
}

// The phase's death action runs before the description's, and each runs
// on an object that is no trigger zone (PlayerDeathHandler's action is not
// run by walking in).
TEST_F(PostacHit, DeathActionsRunThePhasesFirstOnAnyObject) {
    // "porzadek" has death actions on both its phase and its description. Their printed lines show
    // the order in which they ran.
    strpostac* p = Hit("porzadek", "stoi");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, true, false);
    const std::string printed = Printed();
    const size_t phase = printed.find("Arena switch used");
    const size_t description = printed.find("Arena death handler");
    ASSERT_NE(phase, std::string::npos) << printed;
    ASSERT_NE(description, std::string::npos) << printed;
    EXPECT_LT(phase, description);
}

// What the body carried: an attached mesh is thrown off to vanish after 90
// s, any other attached object is deleted; the laser beam goes and the
// trunk's aim is let go. Under the OBE camera the body dies without a cry.
TEST_F(PostacHit, DeathThrowsOffWhatTheBodyCarriedAndIsSilentUnderTheObeCamera) {
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    // The skin mesh is fetched before death so the trunk control can be checked once the body is
    // dead.
    ESkinMesh* skin = p->hObjects[0]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    const math::Vec3 beside = p->vPosition + math::Vec3{40.0f, 80.0f, 0.0f};
    ObjectRecord* box = g_Engine.CreateObject(OT_MESH, "models\\box.x", 1, 0, beside.data());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->Mesh(), nullptr);
    p->hAttached = box;
    box->bCarried = 1;
    box->hCarrier = p->hObjects[0];
    // AddBeam returns an index into m_Beams, which the character keeps as its laser beam.
    const uint32_t beam = g_LaserMgr.AddBeam(p->vPosition, beside, 0xFFFF0000u, 0);
    ASSERT_TRUE(g_LaserMgr.m_Beams[beam].bActive);
    p->dwLaserBeam = beam;
    p->bLaserOn = 1;
    // Trunk angles are enabled first so the test can see the death release them.
    skin->EnableTrunkAngles();
    // The OBE camera is switched on only around this one death and off right after, because it is
    // global state.
    g_ObeCamera.m_bRunning = 1;
    p->fPainTimer = 100.0f; // a cry resets it
    g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, true, false);
    g_ObeCamera.m_bRunning = 0;
    EXPECT_EQ(p->fPainTimer, 100.0f) << "no cry";
    EXPECT_EQ(p->hAttached, nullptr);
    EXPECT_TRUE(box->bUsed);
    EXPECT_EQ(box->bCarried, 0);
    EXPECT_EQ(box->Mesh()->m_bDisappear, 1);
    EXPECT_EQ(box->Mesh()->m_fDisappearTime, 90.0f);
    EXPECT_FALSE(g_LaserMgr.m_Beams[beam].bActive);
    EXPECT_EQ(p->dwLaserBeam, postac::kNoLaserBeam);
    EXPECT_EQ(skin->m_bTrunkControl, 0);
    // The thrown-off box is still in use, so the test deletes it itself.
    g_Engine.DeleteObject(box);

    strpostac* q = Hit("trafiany", "stoi");
    ASSERT_NE(q, nullptr);
    // An attached light is not a mesh, so death deletes it rather than throwing it off.
    ObjectRecord* light = g_Engine.CreateObject(OT_LIGHT, "", 0, 0, beside.data());
    ASSERT_NE(light, nullptr);
    q->hAttached = light;
    light->bCarried = 1;
    g_PostacMgr.Zabij(q, nullptr, nullptr, nullptr, true, false);
    EXPECT_EQ(q->hAttached, nullptr);
    EXPECT_FALSE(light->bUsed) << "deleted";
}

TEST_F(PostacHit, AGrenadeDropsOneTimeInTenNeverWhenTheDescriptionSaysNo) {
    // Counts item slots that are in use and whose description's key name is "grenade".
    auto grenades = [] {
        int n = 0;
        for (const ItemSlot& s : g_ItemMgr.m_Items)
            n += s.bUsed && s.pDescription && std::strcmp(s.pDescription->szKeyName, "grenade") == 0;
        return n;
    };
    const int before = grenades();
    // A fixed seed, so the forty draws give the same drops on every run.
    os::Srand(87);
    for (int i = 0; i < 40; ++i) {
        // Each character gets its own x, 64 apart starting at -1280, on the line z = 1000.
        strpostac* p = Make("trafiany", "padajacy", {float(64 * i) - 1280.0f, 0, 1000});
        ASSERT_NE(p, nullptr);
        g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, false, false);
        // The count is taken after DeletePostac, so a dropped grenade outlives its character.
        g_PostacMgr.DeletePostac(p);
    }
    // About one death in ten should drop a grenade, which is roughly 4 of 40. The bounds allow
    // anywhere from 1 to 10.
    const int dropped = grenades() - before;
    EXPECT_GE(dropped, 1);
    EXPECT_LE(dropped, 10);
    const int after = grenades();
    for (int i = 0; i < 40; ++i) {
        strpostac* p = Make("znika", "znika", {float(64 * i) - 1280.0f, 0, 1100});
        ASSERT_NE(p, nullptr);
        g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, false, false);
        g_PostacMgr.DeletePostac(p);
    }
    // Forty deaths of "znika", whose description carries nie_wyrzucaj_apteczki, add no grenade at
    // all.
    EXPECT_EQ(grenades(), after) << "nie_wyrzucaj_apteczki";
}

// ---- Dead bodies, dropped weapons, killing by name ------------------------------------------------------

TEST_F(PostacHit, ABodyGoesAfter300SecondsUnlessKeptOrWatched) {
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, true, false);
    // 299 s is under the 300 s limit. The next 2 s bring the total to 301.
    g_PostacMgr.m_fFrameTime = 299.0f;
    g_PostacMgr.UpdateDeadPostac(p);
    EXPECT_EQ(p->bDeleteRequested, 0);
    // The dying-fire time stays at its default of 0 here, so the first update drops the weapon.
    EXPECT_EQ(p->pHeldItem, nullptr) << "the dying-fire time of 0 drops the weapon at once";
    Seen::variable = "trafiany";
    g_PostacMgr.m_fFrameTime = 2.0f;
    g_PostacMgr.UpdateDeadPostac(p);
    EXPECT_EQ(p->bDeleteRequested, 0) << "a variable of its name keeps it";
    Seen::variable.clear();
    // With the player as its target and the camera 3000 away, the body counts as watched. At 3700
    // it is past 3640 and is marked for removal.
    p->hTarget = player_;
    g_Camera.SetPosition(p->vPosition + math::Vec3{0, 0, 3000});
    g_PostacMgr.UpdateDeadPostac(p);
    EXPECT_EQ(p->bDeleteRequested, 0) << "watched from within 3640";
    g_Camera.SetPosition(p->vPosition + math::Vec3{0, 0, 3700});
    g_PostacMgr.UpdateDeadPostac(p);
    EXPECT_EQ(p->bDeleteRequested, 1);
}

// A body killed while it saw the player (its weapon held, a magazine in
// it, the player close), given half a second of dying fire (no
// rule of the game sets it; 0 drops the weapon at once), updated every
// 0.04 s: what it fires before the weapon goes.
struct DyingCase {
    // One case of the dying-fire test: whether the body sees the player, whether a wall sits under
    // its gun, how many rounds the magazine holds, and what is expected.
    const char* name;
    bool seesPlayer;
    bool gunOverAWall; // a wall's top 8 below the gun
    uint32_t magazine;
    uint32_t shots;     // over 0.48 s
    bool droppedAtOnce; // else dropped once the half second passes
};

void PrintTo(const DyingCase& c, std::ostream* os) {
    *os << c.name;
}

class DyingShots : public PostacHit, public ::testing::WithParamInterface<DyingCase> {};

TEST_P(DyingShots, FireEvery008WhileTheWeaponIsFreeThenDropIt) {
    const DyingCase& c = GetParam();
    // The character is made at (1200, 0, -600).
    strpostac* p = Make("trafiany", "umierajacy", {1200.0f, 0.0f, -600.0f});
    ASSERT_NE(p, nullptr);
    ItemSlot* weapon = p->pHeldItem;
    ASSERT_NE(weapon, nullptr);
    weapon->dwMagazine = c.magazine;
    p->hTarget = player_;
    p->bSeesTarget = c.seesPlayer;
    // Close: no wall check (the shot's own concern).
    p->vTargetEye = p->vLastSeenPoint = p->vPosition + math::Vec3{0.0f, 64.0f, 60.0f};
    // This places the weapon at its socket, so the wall below is positioned relative to the gun's
    // actual spot.
    g_PostacMgr.UpdatePozycjeGanow(p);
    ObjectRecord* wall = nullptr;
    if (c.gunOverAWall) {
        // The cast's trigger box: 128 high, 16 thick along z.
        const math::Vec3 at = weapon->hObject->vPosition - math::Vec3{0.0f, 136.0f, 0.0f};
        wall = g_Engine.CreateObject(OT_MESH, "models\\arena_cast_trigger.x", 1, 0, at.data());
        ASSERT_NE(wall, nullptr);
    }
    g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, true, false); // the body keeps its pose
    // The half second is set after Zabij, and the twelve updates that follow count against it.
    p->fDyingFireTime = 0.5f;
    g_PostacMgr.m_fFrameTime = 0.04f;
    const uint32_t before = g_PostacMgr.m_dwShotsFired;
    // The first 0.04 s update decides whether the weapon drops at once.
    g_PostacMgr.UpdateDeadPostac(p);
    EXPECT_EQ(p->pHeldItem == nullptr, c.droppedAtOnce);
    // Eleven more updates make twelve in all, 0.48 s.
    for (int frame = 1; frame < 12; ++frame)
        g_PostacMgr.UpdateDeadPostac(p);
    EXPECT_EQ(g_PostacMgr.m_dwShotsFired - before, c.shots);
    if (!c.droppedAtOnce) {
        EXPECT_EQ(p->pHeldItem, weapon) << "held for the half second";
    }
    // The thirteenth update brings the total to 0.52 s, past the half second, so the weapon is
    // dropped.
    g_PostacMgr.UpdateDeadPostac(p); // 0.52 s
    EXPECT_EQ(p->pHeldItem, nullptr);
    if (wall) g_Engine.DeleteObject(wall);
}

// One shot every 0.08 s over 0.48 s gives 6. A magazine of 2 gives 5. Not seeing the player gives
// none, and a wall below the gun makes the body drop the weapon at the first update without
// firing.
const DyingCase kDying[] = {
    {"SeeingThePlayerFiresEveryOtherFrame", true, false, 30, 6, false},
    {"TheMagazineRunsOutAndReloadsOnce", true, false, 2, 5, false},
    {"NotSeeingThePlayerFiresNothing", false, false, 30, 0, false},
    {"AWeaponOverAWallIsDroppedAtOnce", true, true, 30, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DyingShots, ::testing::ValuesIn(kDying),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacHit, ADroppedWeaponLiesAtTheSocketOrGoesWithNieZostawiajGana) {
    strpostac* p = Hit("trafiany", "stoi");
    ASSERT_NE(p, nullptr);
    ItemSlot* item = p->pHeldItem;
    ASSERT_NE(item, nullptr);
    // Places the gun so vGunPosition holds the socket the drop is measured from.
    g_PostacMgr.UpdatePozycjeGanow(p);
    const math::Vec3 socket = p->vGunPosition;
    g_PostacMgr.DropWeapon(p);
    EXPECT_EQ(p->pHeldItem, nullptr);
    ASSERT_TRUE(item->bUsed);
    // The dropped item is left at lifetime 600 and state 0 with exactly this flag word on its
    // object.
    EXPECT_EQ(item->hObject->dwFlags, 0x300281u);
    EXPECT_EQ(item->dwState, 0u);
    EXPECT_EQ(item->fLifetime, 600.0f);
    // Thrown from the socket, the weapon ends up within 17 of it.
    EXPECT_NEAR(math::Vec3Distance(item->hObject->vPosition, socket), 0.0f, 17.0f)
        << "thrown from by the socket";

    // With nie_zostawiaj_gana, "znika" keeps no dropped weapon: the item slot is freed.
    strpostac* q = Hit("znika", "stoi");
    ASSERT_NE(q, nullptr);
    ItemSlot* gone = q->pHeldItem;
    ASSERT_NE(gone, nullptr);
    g_PostacMgr.DropWeapon(q);
    EXPECT_EQ(q->pHeldItem, nullptr);
    EXPECT_FALSE(gone->bUsed) << "removed";
}

// A character deleted at the end of the update leaves the chatter first: the
// conversation never keeps a slot that is freed and taken again.
TEST_F(PostacHit, ADeletedCharacterLeavesTheChatterBeforeItsSlotIsFreed) {
    strpostac* other = Make("trafiany", "smiertelny", {1200, 0, 100});
    strpostac* gone = Make("znika", "znika", {1000, 0, 100});
    ASSERT_TRUE(other && gone);
    Chatter.m_bActive = true;
    Chatter.m_pFirst = other;
    Chatter.m_pSecond = gone;
    gone->bDeleteRequested = 1;
    // The update deletes "gone" because of bDeleteRequested. The conversation ends and its second
    // slot is cleared.
    g_PostacMgr.PostacMgrUpdate();
    EXPECT_FALSE(gone->bUsed);
    EXPECT_FALSE(Chatter.m_bActive);
    EXPECT_EQ(Chatter.m_pSecond, nullptr);
}

// The game's side of a death: the character leaves the chatter and the
// HUD's speakers; the finale's character starts the final cut with its
// subtitle, any other does not.
TEST_F(PostacHit, DeathLeavesTheChatterAndTheSpeakersAndTheFinalesEndsTheFight) {
    // bForcedSprint is what marks the finale's character in these tests.
    strpostac* plain = Hit("cywil", "stoi");
    strpostac* finale = Hit("cywil", "stoi");
    ASSERT_TRUE(plain && finale);
    finale->bForcedSprint = 1;
    const auto chatting = [](strpostac* a, strpostac* b) {
        Chatter.m_bActive = true;
        Chatter.m_pFirst = a;
        Chatter.m_pSecond = b;
    };
    // Both characters get speech bubbles, so the test can see that only the dead one's bubble
    // goes.
    g_Panel.SetSpeechBubble(plain, "last words");
    g_Panel.SetSpeechBubble(finale, "more words");
    chatting(plain, finale);
    g_PostacMgr.Zabij(plain, nullptr, nullptr, nullptr, true, false);
    EXPECT_FALSE(Chatter.m_bActive);
    EXPECT_EQ(Chatter.m_pFirst, nullptr);
    EXPECT_FALSE(support::HasBubble(plain));
    EXPECT_TRUE(support::HasBubble(finale));
    EXPECT_EQ(Seen::finalCuts, 0);
    // A plain death starts no final cut and shows no subtitle.
    EXPECT_EQ(support::SubtitleShown(), "");
    chatting(plain, finale);
    // The finale character's death ends the chat, removes its bubble, starts one final cut and
    // shows a subtitle.
    g_PostacMgr.Zabij(finale, nullptr, nullptr, nullptr, true, false);
    EXPECT_FALSE(Chatter.m_bActive);
    EXPECT_EQ(Chatter.m_pSecond, nullptr);
    EXPECT_FALSE(support::HasBubble(finale));
    EXPECT_EQ(Seen::finalCuts, 1);
    EXPECT_NE(support::SubtitleShown(), "");
}

// KillByName kills the plain civilian only. The armed one (bZbrojny), the finale's character
// (bForcedSprint) and the immortal one are all spared.
TEST_F(PostacHit, KillByNameSparesTheImmortalTheArmedAndTheFinalesCharacter) {
    strpostac* plain = Hit("cywil", "stoi");
    ASSERT_NE(plain, nullptr);
    std::snprintf(plain->szName, sizeof plain->szName, "zwykly");
    strpostac* armed = Hit("trafiany", "stoi");
    ASSERT_NE(armed, nullptr);
    std::snprintf(armed->szName, sizeof armed->szName, "uzbrojony");
    armed->bZbrojny = 1;
    strpostac* finale = Hit("cywil", "stoi");
    ASSERT_NE(finale, nullptr);
    std::snprintf(finale->szName, sizeof finale->szName, "general");
    finale->bForcedSprint = 1;
    strpostac* immortal = Hit("trafiany", "niesmiertelny");
    ASSERT_NE(immortal, nullptr);
    std::snprintf(immortal->szName, sizeof immortal->szName, "wieczny");
    // "nikt" matches none of the four names, and the checks after the loop see no effect from it.
    for (const char* name : {"zwykly", "uzbrojony", "general", "wieczny", "nikt"})
        g_PostacMgr.KillByName(name);
    EXPECT_TRUE(plain->bDead);
    EXPECT_FALSE(armed->bDead);
    EXPECT_FALSE(finale->bDead);
    EXPECT_FALSE(immortal->bDead);
}

} // namespace

} // namespace postac_hit_test
