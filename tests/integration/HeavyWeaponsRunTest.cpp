// Rockets, hand grenades and the knife on the arena in this process, frame by
// frame on the stepped clock (30 frames a second), with the sound manager on
// its silent back-end: the grenade key's throw flies as a rigid body, rests
// and explodes 3 s after the throw with the blast rule's damage to the
// player and the characters' blast damage to those in reach; a rocket at the target that reacts to rockets
// opens the gate, one at the bare wall explodes there; the knife kills the civilian in front and leaves the
// armed guard standing.
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/player/PlayerShared.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/ConsoleRows.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "sound/SoundMgr.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace heavy_weapons_run_test {

namespace {

using player::CMD_FIRE;
using player::CMD_GRENADE;
using player::CMD_KNIFE;
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kFeet = 36.0f;
// A grenade's blast is the mortar effect's, whatever its thrower's strength:
// it reaches a character 1000 times as far, the player 480 at any power up
// to 1.
constexpr float kMortarPower = 0.5f;
constexpr float kPlayerReach = 480.0f;
using math::kPi;
constexpr const char* kBlasts[] = {"z_wybuch_mozdzierz_cement_caly", "z_wybuch_mozdzierz_piasek",
                                   "z_wybuch_mozdzierz_powietrze"};

class HeavyWeaponsRun : public InProcessWorld {
  protected:
    audio::Backend SoundBackend() const override { return audio::Backend::Silent; }
    void SetUp() override {
        InProcessWorld::SetUp();
        mucha = false;
        g_CommandMgr.SetDefaults();
        ReleaseKeys();
        g_WeaponMgr.Reset();
        g_WeaponMgr.ClearWeaponSlots();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        RunFrames(225);
        // These runs are about his own weapons.
        armedbots::TakeOut();
        PlayerDead = 0;
        g_Player.SetHealth(PlayerMaxHealth);
    }
    void TearDown() override {
        ReleaseKeys();
        g_Mouse.m_State = {};
        PlayerDead = 0;
        g_Player.SetHealth(PlayerMaxHealth);
        InProcessWorld::TearDown();
    }
    static void Press(int32_t command) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(uint32_t(command), 0)] = 1;
        RunFrames(1);
        ReleaseKeys();
    }
    static void ReleaseKeys() {
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
    }
    // Standing at (x, z), looking along the yaw (0 is +z) and pitch, at rest.
    static void PutAt(float x, float z, float yaw = 0.0f, float pitch = 0.0f) {
        g_Mouse.m_State.yaw = yaw;
        g_Mouse.m_State.pitch = pitch;
        g_Player.TeleportTo(math::Vec3(x, kFeet + 0.5f, z));
        RunFrames(10);
    }
    // The yaw that looks from the eye to the point across the floor.
    static float YawTo(const math::Vec3& at) {
        const math::Vec3 eye = g_Camera.GetPosition();
        const float x = at.x - eye.x, z = at.z - eye.z;
        // Yaw 0 looks along +z; find the sign that turns toward +x.
        return std::atan2(x, z) * YawSign();
    }
    static float YawSign() {
        const float saved = float(g_Mouse.m_State.yaw);
        g_Mouse.m_State.yaw = kPi / 2.0f;
        RunFrames(2);
        const float sign = g_Camera.Orientation().forward.x > 0.0f ? 1.0f : -1.0f;
        g_Mouse.m_State.yaw = saved;
        RunFrames(2);
        return sign;
    }
    static bool Playing(const char* name) {
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::strcmp(s->szName, name) == 0) return true;
        return false;
    }
    static std::vector<ObjectRecord*> LiveGrenades() {
        std::vector<ObjectRecord*> found;
        for (int i = 0; i < EEngine::FIRST_SKINMESH; ++i) {
            ObjectRecord* h = g_Engine.Object(i);
            if (h->bUsed && h->dwKindFlags == CWeaponMgr::KIND_LIVE_GRENADE) found.push_back(h);
        }
        return found;
    }
    static int LiveBlasts() {
        int n = 0;
        for (const char* b : kBlasts)
            n += support::LiveFx(b);
        return n;
    }
};

// ---- The hand grenade ------------------------------------------------------------------------

// Facing south from the start, the grenade key: the pin's sound and the
// hand; 0.39 s later one grenade flies from the hand along the view raised
// a little, a sphere of mass 20; it comes to rest on the floor and, 3 s
// after the throw, blows up in the mortar blast of the floor (its power 2,
// whatever the grenade's strength of 5), which costs the player what the
// blast rule gives at his distance.
TEST_F(HeavyWeaponsRun, TheThrownGrenadeFliesRestsAndExplodesThreeSecondsLater) {
    support::Restore<int32_t> difficulty(Difficulty);
    Difficulty = 0;
    PutAt(0.0f, -600.0f, kPi);
    CWeaponMgr& w = g_WeaponMgr;
    ASSERT_EQ(w.m_dwGrenades, 3u) << "the start kit's";
    ASSERT_TRUE(LiveGrenades().empty());

    Press(CMD_GRENADE);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_1));
    EXPECT_EQ(w.m_dwGrenades, 2u);
    EXPECT_TRUE(Playing(CWeaponMgr::PIN_SOUND));
    ASSERT_NE(w.m_hGrenadeHand, nullptr);
    RunFrames(1);
    EXPECT_EQ(w.m_hGrenadeHand->dwFlags & 1u, 1u) << "the hand shows";
    EXPECT_EQ(w.m_hGrenadeHand->bVisibleNow, 1) << "and is drawn at once";

    // Until 0.39 s nothing leaves; the frame that reaches it throws.
    int frames = 2;
    while (LiveGrenades().empty() && frames < 30) {
        RunFrames(1);
        ++frames;
    }
    const std::vector<ObjectRecord*> thrown = LiveGrenades();
    ASSERT_EQ(thrown.size(), 1u) << Log();
    EXPECT_EQ(frames, int(std::ceil(CWeaponMgr::GRENADE_RELEASE / kFrame)));
    ObjectRecord* g = thrown[0];
    EXPECT_STREQ(g->szFileName, CWeaponMgr::THROWN_GRENADE_MODEL);
    RigidBodyPhysicsParams body;
    GetObjectRigidBodyPhysicsParams(g, &body);
    EXPECT_EQ(body.iShape, 3);
    EXPECT_EQ(body.fMass, 20.0f);
    EXPECT_EQ(body.bSpherePreset, 1);
    EXPECT_NE(g->dwRigidBody, 0u) << "a body in the simulation";
    ASSERT_NE(g->pDeathParams, nullptr);
    EXPECT_EQ(g->pDeathParams->bExplosionDebris, 1);
    EXPECT_EQ(g->pDeathParams->fExplosionPowerCoef, 5.0f);
    // Thrown from the hand, 20 along the view raised by 0.1, at 26000 / 20
    // units a second. Frames are counted from the throw's.
    const orientation& view = g_Camera.Orientation();
    const glm::vec3 along = glm::normalize(glm::vec3(view.forward.x, view.forward.y + 0.1f, view.forward.z));
    const math::Vec3 eye0 = g_Camera.GetPosition(), hand = g_Camera.m_vHandOffset;
    const glm::vec3 from = glm::vec3(eye0.x + hand.x, eye0.y + hand.y, eye0.z + hand.z) + along * 20.0f;
    // The body has flown one frame since (gravity takes under a unit of it).
    const glm::vec3 flownOnce = from + along * (1300.0f * kFrame);
    EXPECT_LT(glm::distance(glm::vec3(g->vPosition.x, g->vPosition.y, g->vPosition.z), flownOnce), 1.0f);
    EXPECT_LT(glm::length(glm::vec3(hand.x, hand.y, hand.z)), 16.0f) << "the hand is by the eye";
    int since = 0;
    const math::Vec3 start = g->vPosition;
    RunFrames(6);
    since += 6;
    const glm::vec2 flown(g->vPosition.x - start.x, g->vPosition.z - start.z);
    const glm::vec2 ahead = glm::normalize(glm::vec2(along.x, along.z));
    EXPECT_GT(glm::dot(glm::normalize(flown), ahead), 0.999f) << "along the view";
    EXPECT_NEAR(glm::length(flown) / (6.0f * kFrame), 1300.0f * glm::length(glm::vec2(along.x, along.z)),
                26.0f);

    // It bounces off the south wall, rolls and settles on the floor before
    // its time is up; the blast comes 3 s (90 frames) after the throw.
    g_MainGame.m_fLastExplosionPower = 0;
    math::Vec3 eye, settled;
    std::vector<math::Vec3> path;
    while (g_MainGame.m_fLastExplosionPower == 0.0f && since < 150) {
        eye = g_Player.m_vEye;
        settled = g->vPosition;
        path.push_back(settled);
        RunFrames(1);
        ++since;
    }
    ASSERT_GE(path.size(), 10u);
    EXPECT_LT(math::Vec3Distance(path[path.size() - 10], settled), 3.0f) << "at rest, or nearly";
    EXPECT_LT(settled.y, 12.0f) << "on the floor";
    float lowest = settled.y;
    for (const math::Vec3& p : path)
        lowest = std::min(lowest, p.y);
    EXPECT_GT(lowest, 0.0f) << "never through the floor";
    ASSERT_EQ(g_MainGame.m_fLastExplosionPower, kMortarPower) << Log();
    EXPECT_NEAR(since, int(CWeaponMgr::GRENADE_FUSE / kFrame), 2);
    EXPECT_EQ(LiveBlasts(), 1);
    const math::Vec3 blast = g_MainGame.m_vLastExplosion;
    EXPECT_LT(std::hypot(blast.x - settled.x, blast.z - settled.z), 1.0f) << "where it lay";
    EXPECT_NE(g->dwFlags & 128u, 0u) << "the grenade is dead";
    const float d = math::Vec3Distance(eye, blast);
    const float radius = kPlayerReach;
    // Standing, at the easiest level, he gets back 4.8 a second at the
    // blast's own change of health and again at his frame's.
    const float damage = d < radius ? (1.0f - d / radius) * 70.0f : 0.0f;
    EXPECT_NEAR(PlayerHealth, PlayerMaxHealth - damage, 2.0f * 4.8f * kFrame + 1e-3f)
        << "the blast from " << d << " away";
}

// Each character as the game's blast handler found and left it.
struct AtBlast {
    std::string name;
    math::Vec3 position;
    float before, after;
    bool dead, removing;
};
std::vector<AtBlast> g_AtBlast;
worldhooks::Hooks g_WorldHooks;

void SeeBlast(const math::Vec3& position, float power) {
    std::vector<AtBlast> seen;
    for (strpostac& c : g_PostacMgr.m_Postacie)
        if (c.bUsed) seen.push_back({c.szName, c.vPosition, c.fHealth, 0, false, false});
    g_WorldHooks.OnExplosion(position, power);
    for (AtBlast& b : seen) {
        const strpostac* c = g_PostacMgr.FindByName(b.name.c_str(), false);
        if (!c) continue;
        b.after = c->fHealth;
        b.dead = c->bDead;
        b.removing = c->bDeleteRequested;
    }
    g_AtBlast = seen;
}

// Thrown north up the way from the start toward the cast, the grenade
// bounces back and lies on the floor when it goes off. Its mortar blast's
// power 0.5 reaches 500: three of the cast, kept in the open around it as it
// flies and rolls, take (500 - d) x 150 / 500 at their distance d: the
// guard 100 away dies, the civilian 250 away is removed (its description
// leaves no body), the runner 400 away lives on, hurt. The rest of the cast,
// from 600 to 1700 away (all within the 2000 that a power of 2 gave, which
// killed them all), keep their health.
TEST_F(HeavyWeaponsRun, TheGrenadesBlastHurtsTheCharactersInItsReachByTheirDistance) {
    support::Restore<bool, int32_t> safe(God, Difficulty);
    God = true, Difficulty = 0;
    g_WorldHooks = worldhooks::Installed();
    worldhooks::Hooks hooks = g_WorldHooks;
    hooks.OnExplosion = SeeBlast;
    worldhooks::Install(hooks);
    struct Unhook {
        ~Unhook() { worldhooks::Install(g_WorldHooks); }
    } unhook;
    g_AtBlast.clear();

    enum Fate { Killed, Removed, Hurt, Untouched };
    const struct {
        const char* name;
        Fate fate;
        math::Vec3 from; // kept there from the grenade while it flies; or left where it is
    } cases[] = {
        {"arena_cast_guard", Killed, {-100.0f, 0.0f, 0.0f}},
        {"arena_cast_civilian", Removed, {0.0f, 0.0f, 250.0f}},
        {"arena_cast_runner", Hurt, {400.0f, 0.0f, 0.0f}},
        {"arena_cast_rider", Untouched, {}},
        {"arena_cast_metal_runner", Untouched, {}},
        {"arena_cast_sentry", Untouched, {}},
        {"arena_cast_far", Untouched, {}},
    };

    PutAt(0.0f, -500.0f, 0.0f);
    Press(CMD_GRENADE);
    int frames = 0;
    while (LiveGrenades().empty() && frames++ < 30)
        RunFrames(1);
    const std::vector<ObjectRecord*> thrown = LiveGrenades();
    ASSERT_EQ(thrown.size(), 1u);
    const ObjectRecord* grenade = thrown[0];
    while (g_AtBlast.empty() && frames++ < 150) {
        for (const auto& c : cases) {
            if (c.fate == Untouched) continue;
            const math::Vec3 at = grenade->vPosition + c.from;
            g_PostacMgr.TeleportCharacter(c.name, math::Vec3(at.x, 0.0f, at.z));
        }
        RunFrames(1);
    }
    ASSERT_FALSE(g_AtBlast.empty()) << Log();
    ASSERT_EQ(g_MainGame.m_fLastExplosionPower, kMortarPower);
    const math::Vec3 at = g_MainGame.m_vLastExplosion;
    const glm::vec3 blast(at.x, at.y, at.z);
    ASSERT_LT(blast.y, 40.0f) << "on the floor";
    const float reach = 1000.0f * kMortarPower, most = 300.0f * kMortarPower;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = std::find_if(g_AtBlast.begin(), g_AtBlast.end(),
                                    [&](const AtBlast& b) { return b.name == c.name; });
        ASSERT_NE(p, g_AtBlast.end());
        const float d = glm::distance(blast, glm::vec3(p->position.x, p->position.y, p->position.z));
        if (c.fate == Untouched) {
            EXPECT_GT(d, reach);
            EXPECT_EQ(p->after, p->before);
            EXPECT_FALSE(p->dead);
            continue;
        }
        ASSERT_LT(d, reach);
        EXPECT_NEAR(p->after, p->before - (reach - d) * most / reach, 0.05f) << "at " << d;
        EXPECT_EQ(p->dead, c.fate == Killed);
        EXPECT_EQ(p->removing, c.fate == Removed);
        if (c.fate == Hurt) {
            EXPECT_GE(p->after, 1.0f);
        }
    }
    RunFrames(1);
    EXPECT_EQ(g_PostacMgr.FindByName("arena_cast_civilian", false), nullptr);
    EXPECT_NE(g_PostacMgr.FindByName("arena_cast_rider", false), nullptr);
}

// The arena's walls are in the blast's cover lines (from 32 and 64 above the
// blast to 96 above the character): a character 100 behind the path's
// 112-high cover wall or the corridor's wall takes nothing from a blast 100
// before it; the same pair beside the wall's end is hurt by the distance
// rule. The cover area's low walls (64 high) cover against no blast 200
// away: the second line starts at their height and rises over them. The
// blast trace a developer turns on ("DebugExplosions") tells each case as it
// went.
TEST_F(HeavyWeaponsRun, TheArenasWallsCoverTheCharactersBehindThemFromABlast) {
    constexpr const char* kWho = "arena_cast_far";
    const float reach = 1000.0f * kMortarPower, most = 300.0f * kMortarPower;
    const struct {
        const char* name;
        math::Vec3 blast, body;
        bool spared;
    } cases[] = {
        // arena_cover_wall_a: x -1100..-908, z -358..-342.
        {"behind the cover wall", {-1004, 0, -450}, {-1004, 0, -250}, true},
        {"past the cover wall's end", {-850, 0, -450}, {-850, 0, -250}, false},
        // arena_cover_wall_b, turned: x -1108..-1092, z -350..-158.
        {"behind the turned cover wall", {-1200, 0, -254}, {-1000, 0, -254}, true},
        // arena_corridor_wall_n: x 1000..1448, z -1208..-1192.
        {"behind the corridor wall", {1224, 0, -1300}, {1224, 0, -1100}, true},
        // arena_cover_low_a: x 702..798, z 892..908, 64 high.
        {"behind the cover area's low wall", {750, 0, 850}, {750, 0, 1050}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_PostacMgr.TeleportCharacter(kWho, c.body);
        RunFrames(1);
        strpostac* p = g_PostacMgr.FindByName(kWho, true);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->bDead);
        p->fHealth = 1000.0f;
        const float d = math::Vec3Distance(c.blast, p->vPosition);
        ASSERT_GT(d, 128.0f) << "far enough for the cover lines";
        ASSERT_LT(d, reach);
        g_Console.ExecLine("DebugExplosions 1");
        const size_t from = Log().size();
        g_PostacMgr.ExplosionDamage(c.blast, kMortarPower);
        g_Console.ExecLine("DebugExplosions 0");
        EXPECT_NEAR(1000.0f - p->fHealth, c.spared ? 0.0f : (reach - d) * most / reach, 0.05f) << "at " << d;
        const std::string traced = Log().substr(from);
        const std::string line = std::string("Explosion: ") + kWho + " at (";
        const size_t at = traced.find(line);
        ASSERT_NE(at, std::string::npos) << traced;
        const std::string told = traced.substr(at, traced.find('\n', at) - at);
        EXPECT_NE(told.find(c.spared ? "away: covered 0.0" : "away: damage "), std::string::npos) << told;
    }
    EXPECT_EQ(ConsoleValueOrZero(g_Console, "DebugExplosions"), 0.0f);
}

// The last grenade leaves none; with none the key does nothing.
TEST_F(HeavyWeaponsRun, TheLastGrenadeLeavesNoneAndNoneThrowsNothing) {
    PutAt(0.0f, -600.0f, kPi);
    CWeaponMgr& w = g_WeaponMgr;
    w.m_dwGrenades = 1;
    Press(CMD_GRENADE);
    RunFrames(45);
    EXPECT_EQ(w.m_dwGrenades, 0u);
    EXPECT_EQ(LiveGrenades().size(), 1u);
    RunFrames(30);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY)) << "the throw is over";
    EXPECT_EQ(w.m_hGrenadeHand->dwFlags & 1u, 0u) << "the hand is gone";
    Press(CMD_GRENADE);
    RunFrames(30);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(LiveGrenades().size(), 1u) << "no second throw";
}

// ---- Rockets ---------------------------------------------------------------------------------

// From the stand before the east wall, the rocket launcher in hand: fired at
// the target that reacts to rockets, the target's action opens the gate and
// no rocket flies; fired at the bare wall beside it, the rocket flies and
// ends in a blast at the wall.
TEST_F(HeavyWeaponsRun, ARocketAtTheReactingTargetOpensTheGateAndOneAtTheWallExplodesThere) {
    CWeaponMgr& w = g_WeaponMgr;
    g_Console.ExecLine("Gimme rlauncher");
    ASSERT_NE(w.m_pCarried[3], nullptr) << Log();
    for (int i = 0;
         i < 150 && (w.m_pCurrentWeapon != w.m_pCarried[3] || w.m_dwWeaponState != CWeaponMgr::READY); ++i)
        RunFrames(1);
    ASSERT_EQ(w.m_pCurrentWeapon, w.m_pCarried[3]);
    ASSERT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    w.m_dwAmmo[3] = 4;

    const math::Vec3 stand(1000.0f, 0.0f, -450.0f), target(1528.0f, 96.0f, -450.0f);
    ObjectRecord* gate = g_Engine.FindObjectByName("arena_rocket_gate");
    ASSERT_NE(gate, nullptr);
    const orientation shut = gate->Orientation;
    PutAt(stand.x, stand.z);
    auto aimAt = [&](const math::Vec3& at) {
        g_Mouse.m_State.yaw = YawTo(at);
        const math::Vec3 eye = g_Camera.GetPosition();
        // Pitch up is negative: the kick lowers it.
        g_Mouse.m_State.pitch = -std::atan2(at.y - eye.y, std::hypot(at.x - eye.x, at.z - eye.z));
        RunFrames(3);
    };
    aimAt(target);
    EXPECT_GT(g_Camera.Orientation().forward.x, 0.9f);
    Press(CMD_FIRE);
    EXPECT_EQ(support::LiveFx("rakieta"), 0) << "no rocket flies";
    RunFrames(30);
    EXPECT_NE(Log().find("Arena rocket target hit"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Arena gate opens"), std::string::npos);
    const float turned = std::fabs(glm::dot(
        glm::vec3(shut.forward.x, shut.forward.y, shut.forward.z),
        glm::vec3(gate->Orientation.forward.x, gate->Orientation.forward.y, gate->Orientation.forward.z)));
    EXPECT_LT(turned, 0.99f) << "the gate swings";

    // The launcher reloads by being lowered and drawn again.
    for (int i = 0; i < 150 && w.m_dwWeaponState != CWeaponMgr::READY; ++i)
        RunFrames(1);
    ASSERT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    const math::Vec3 wall(1528.0f, 96.0f, -250.0f);
    aimAt(wall);
    Press(CMD_FIRE);
    const FxInstance* rocket = support::FirstLiveFx("rakieta");
    ASSERT_NE(rocket, nullptr) << Log();
    EXPECT_EQ(rocket->bRocket, 1);
    EXPECT_EQ(g_FxMgr.Cold(*rocket).hOwner, g_Player.m_hObject);
    EXPECT_EQ(g_FxMgr.Cold(*rocket).pItemDescription, w.m_pCarried[3]->pDescription);
    ASSERT_NE(rocket->hObject, nullptr);
    const math::Vec3 toward = math::Vec3Normalize(wall - g_FxMgr.Cold(*rocket).vStartPosition);
    EXPECT_GT(math::Vec3Dot(g_FxMgr.Cold(*rocket).Orientation.forward, toward), 0.99f) << "aimed at the wall";
    EXPECT_GT(math::Vec3Dot(rocket->hObject->Orientation.forward, toward), 0.99f) << "its model too";
    const uint32_t slot = rocket->dwIndex;
    for (int i = 0; i < 60 && g_FxMgr.Instance(int(slot))->bInUse &&
                    std::strcmp(g_FxMgr.Cold(*g_FxMgr.Instance(int(slot))).szName, "rakieta") == 0;
         ++i)
        RunFrames(1);
    EXPECT_EQ(support::LiveFx("rakieta"), 0) << "it hit";
    const FxInstance* blast = support::FirstLiveFx("z_wybuch_mozdzierz_powietrze");
    ASSERT_NE(blast, nullptr) << "a blast in the air before the wall";
    EXPECT_LT(math::Vec3Distance(blast->vPosition, wall), 100.0f);
}

// The launcher grenade leaves the muzzle along the orientation at 2400 a
// second with its kind, shooter, start and weapon, falls and ends in the
// mortar blast of the floor.
TEST_F(HeavyWeaponsRun, TheLauncherGrenadeFliesAtItsSpeedAndBlowsUpOnTheFloor) {
    g_Console.ExecLine("Gimme GLauncher");
    ItemSlot* launcher = g_WeaponMgr.m_pCarried[5];
    ASSERT_NE(launcher, nullptr) << Log();
    const math::Vec3 muzzle(0.0f, 80.0f, -600.0f);
    orientation aim;
    aim.SetDirection(math::Vec3Normalize(math::Vec3(0.0f, -0.2f, -1.0f)));
    g_WeaponMgr.LaunchGrenadeShell(launcher, muzzle, aim, g_Player.m_hObject);
    FxInstance* shell = support::FirstLiveFx("granat_pocisk");
    ASSERT_NE(shell, nullptr) << Log();
    EXPECT_EQ(shell->bGrenade, 1);
    EXPECT_EQ(g_FxMgr.Cold(*shell).hOwner, g_Player.m_hObject);
    EXPECT_EQ(g_FxMgr.Cold(*shell).pItemDescription, launcher->pDescription);
    EXPECT_EQ(g_FxMgr.Cold(*shell).vStartPosition, muzzle);
    const glm::vec3 v(shell->vVelocity.x, shell->vVelocity.y, shell->vVelocity.z);
    EXPECT_NEAR(glm::length(v), 2400.0f, 0.5f);
    EXPECT_GT(glm::dot(glm::normalize(v), glm::vec3(aim.forward.x, aim.forward.y, aim.forward.z)), 0.9999f);
    ASSERT_NE(shell->hObject, nullptr);
    const uint32_t slot = shell->dwIndex;
    for (int i = 0; i < 60 && g_FxMgr.Instance(int(slot))->bInUse &&
                    std::strcmp(g_FxMgr.Cold(*g_FxMgr.Instance(int(slot))).szName, "granat_pocisk") == 0;
         ++i)
        RunFrames(1);
    EXPECT_EQ(support::LiveFx("granat_pocisk"), 0) << "it hit";
    EXPECT_EQ(LiveBlasts(), 1) << "on the floor ahead";
}

// ---- The knife -------------------------------------------------------------------------------

// Standing close before a character, the knife key: the stab's sound, and
// the stab through the blade's tip finds the body: the civilian dies (and,
// by its description, leaves no body) with the knife's blood at the hit
// point, the armed guard keeps standing.
TEST_F(HeavyWeaponsRun, TheKnifeKillsTheCivilianInFrontAndNotTheArmedGuard) {
    const struct {
        const char* name;
        bool dies;
    } cases[] = {{"arena_cast_guard", false}, {"arena_cast_civilian", true}};
    CWeaponMgr& w = g_WeaponMgr;
    // Up the way north first: its trigger boxes (the civilian's moves it)
    // have fired before anyone is measured.
    PutAt(0.0f, 0.0f);
    RunFrames(30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_FxMgr.KillAll();
        strpostac* p = g_PostacMgr.FindByName(c.name, true);
        ASSERT_NE(p, nullptr) << Log();
        ASSERT_NE(p->hObjects[0], nullptr);
        // 60 before it, looking at it.
        PutAt(p->vPosition.x, p->vPosition.z - 60.0f);
        ASSERT_LT(std::fabs(p->vPosition.z - 60.0f - g_Player.m_vPosition.z), 8.0f);
        g_Mouse.m_State.yaw = YawTo(p->vPosition);
        RunFrames(2);
        const math::Vec3 stood = p->vPosition;

        Press(CMD_KNIFE);
        EXPECT_EQ(w.m_dwKnife, uint32_t(CWeaponMgr::KNIFE_RAISING));
        EXPECT_TRUE(Playing(CWeaponMgr::KNIFE_STAB_SOUND));
        EXPECT_EQ(g_Camera.TimedShake().bOn, 1);
        for (int i = 0; i < 90 && w.m_dwKnife != CWeaponMgr::KNIFE_NONE; ++i)
            RunFrames(1);
        EXPECT_EQ(w.m_dwKnife, uint32_t(CWeaponMgr::KNIFE_NONE)) << "the stab is over";

        // The civilian's description leaves no body: the dead one's slot is
        // freed at the end of its frame.
        strpostac* after = g_PostacMgr.FindByName(c.name, true);
        if (c.dies) {
            EXPECT_EQ(after, nullptr) << "killed and removed";
        } else {
            ASSERT_EQ(after, p);
            EXPECT_FALSE(p->bDead);
        }
        const FxInstance* blood = support::FirstLiveFx("z_E_krew_1");
        ASSERT_NE(blood, nullptr) << "the blade met the body";
        EXPECT_LT(std::hypot(g_FxMgr.Cold(*blood).vStartPosition.x - stood.x,
                             g_FxMgr.Cold(*blood).vStartPosition.z - stood.z),
                  40.0f);
        EXPECT_GT(support::LiveFx("z_E_krew"), 0);
        EXPECT_LT(math::Vec3Distance(g_FxMgr.Cold(*blood).vStartPosition, g_Camera.GetPosition()),
                  CWeaponMgr::KNIFE_REACH);
    }
}

} // namespace

} // namespace heavy_weapons_run_test
