// The arena's cover area (tools/gen_arena.py) running in this process: the
// two bots respawned in "bot_stoi" beside its markers take cover at once,
// the wide marker's bot at the end nearer the camera and the narrow one's
// at its middle; with the player in view across the wall the bot leans
// out and shoots, throws a grenade that explodes on its fuse and hurts a
// player standing where it lands, and leaves its cover when the player
// comes round its side.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "game/frame/MainGame.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// The wide marker's stand: 96 north of the marker at (750, 33, 870), its
// ends 24 either side; the camera at the start (x 0) is nearer the west one.
// The narrow one, 40 wide at (0, 33, -1320) facing north: its middle, 96
// south of it.
const math::Vec3 kWideStand{726, 0, 966}, kNarrowStand{0, 0, -1416};
// South-west of the wall a player the bot sees past the wall's west end.
const math::Vec3 kInView{400, 0, 400};

class CoverRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        // From the level's start the player stands where the first bot can
        // see him past its wall.
        PlayerAt(kInView);
        // The fight starts with the level (as a script starts it); the
        // arena's other armed bots go as soon as they are brought, before
        // anyone notices anything: their shots, heard behind the wall,
        // would send the cover bots out for a player at their backs.
        int frame = 0;
        while (frame < 225 && !g_PostacMgr.FindByName("arena_cover_bot_b", true)) {
            RunFrames(1);
            ++frame;
            if (g_MainGame.m_iLevelFrame >= armedbots::kFightFrame) armedbots::StartFight();
        }
        for (const char* name : armedbots::kNames)
            if (std::string_view(name).find("arena_cover_bot") != 0)
                if (strpostac* bot = g_PostacMgr.FindByName(name, true)) g_PostacMgr.DeletePostac(bot);
        RunFrames(225 - frame);
    }
    static strpostac* Bot(const char* name) {
        strpostac* p = g_PostacMgr.FindByName(name, true);
        EXPECT_NE(p, nullptr) << name << " not brought";
        return p && p->hObjects[0] ? p : nullptr;
    }
    static int LiveGrenades() {
        int n = 0;
        for (int slot : g_Engine.SlotsBelowHighWater())
            if (const ObjectRecord* h = g_Engine.Object(slot);
                h && h->bUsed && !h->bDying && (h->dwKindFlags & 4096))
                ++n;
        return n;
    }
    // The player stands (flying) at the point, his eyes 64 above it.
    static void PlayerAt(const math::Vec3& at) { g_Player.m_vPosition = at + math::Vec3{0, 37, 0}; }
};

TEST_F(CoverRun, TheRespawnedBotsTakeTheirMarkersEndNearerTheCameraOrItsMiddle) {
    strpostac* wide = Bot("arena_cover_bot_a");
    strpostac* narrow = Bot("arena_cover_bot_b");
    ASSERT_TRUE(wide && narrow) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Przyklejam zrespawnowany arena_cover_bot_a do sticka arena_cover_stick_a"),
              std::string::npos);
    EXPECT_NE(log.find("Przyklejam zrespawnowany arena_cover_bot_b do sticka arena_cover_stick_b"),
              std::string::npos);
    for (const auto& [p, stand] : {std::pair{wide, kWideStand}, std::pair{narrow, kNarrowStand}}) {
        EXPECT_EQ(p->bStick, 1) << p->szName;
        EXPECT_NEAR(p->vPosition.x, stand.x, 1.0f) << p->szName;
        EXPECT_NEAR(p->vPosition.z, stand.z, 1.0f) << p->szName;
        EXPECT_NEAR(p->vPosition.y, 0.0f, 1.0f) << p->szName;
        EXPECT_EQ(p->bHasGrenades, 1) << p->szName;
    }
    EXPECT_EQ(wide->bPeekLow, 1);
    EXPECT_EQ(narrow->bPeekLow, 0) << "its phase only peeks over the top";
}

TEST_F(CoverRun, WithThePlayerInViewTheBotShootsFromItsCover) {
    strpostac* p = Bot("arena_cover_bot_a");
    ASSERT_NE(p, nullptr);
    p->bHasGrenades = 0;
    p->bHasFired = 0;
    std::set<uint32_t> states;
    bool firedInCover = false;
    for (int i = 0; i < 300 && !firedInCover; ++i) {
        RunFrames(1);
        states.insert(p->dwStickState);
        firedInCover = p->bHasFired && p->bStick;
    }
    EXPECT_TRUE(firedInCover) << Log();
    EXPECT_TRUE(states.count(1) || states.count(5)) << "peeking or leaning out to shoot";
}

TEST_F(CoverRun, TheBotsGrenadeExplodesOnItsFuseAndHurtsThePlayerWhereItLands) {
    strpostac* p = Bot("arena_cover_bot_a");
    strpostac* other = Bot("arena_cover_bot_b");
    ASSERT_TRUE(p && other);
    // The other cover bot goes: its rounds that miss the player come down
    // behind this one's marker, a noise that sends it out of its cover
    // (and breaks off its throw) whenever a miss falls before the throw.
    g_PostacMgr.DeletePostac(other);
    int frames = 0;
    while (p->dwStickState != 13 && frames < 600) {
        RunFrames(1);
        ++frames;
    }
    ASSERT_EQ(p->dwStickState, 13u) << "no throw in 20 s\n" << Log();
    while (!LiveGrenades() && frames < 900) {
        RunFrames(1);
        ++frames;
    }
    ASSERT_EQ(LiveGrenades(), 1) << Log();
    ObjectRecord* grenade = nullptr;
    for (int slot : g_Engine.SlotsBelowHighWater())
        if (ObjectRecord* h = g_Engine.Object(slot); h && h->bUsed && !h->bDying && (h->dwKindFlags & 4096))
            grenade = h;
    // The player waits 60 beside it wherever it flies and rolls, his eye
    // 46 over him (this run updates no player: the blast finds him by the
    // eye it is given), within the blast's reach of 480: his health just
    // before the frame it goes off.
    float health = PlayerHealth;
    g_MainGame.m_fLastExplosionPower = 0;
    for (int i = 0; i < 120 && LiveGrenades(); ++i) {
        const math::Vec3 beside{grenade->vPosition.x, 0, grenade->vPosition.z + 60};
        PlayerAt(beside);
        g_Player.m_vEye = g_Player.m_vPosition + math::Vec3{0, 46, 0};
        health = PlayerHealth;
        RunFrames(1);
    }
    EXPECT_EQ(LiveGrenades(), 0) << "exploded within 3.5 s of its throw";
    EXPECT_TRUE(grenade->bDying);
    EXPECT_GT(g_MainGame.m_fLastExplosionPower, 0.0f);
    EXPECT_LT(math::Vec3Distance(g_MainGame.m_vLastExplosion, grenade->vPosition), 64.0f);
    EXPECT_LT(math::Vec3Distance(g_MainGame.m_vLastExplosion, g_Player.m_vEye), 480.0f) << "within its reach";
    EXPECT_LT(PlayerHealth, health) << "caught by the blast";
}

TEST_F(CoverRun, ThePlayerComingRoundItsSideDrivesTheBotOutOfCover) {
    strpostac* p = Bot("arena_cover_bot_a");
    ASSERT_NE(p, nullptr);
    p->bHasGrenades = 0;
    // East, 74 degrees off the marker's facing as the bot sees him (the dot
    // 0.28), still on the marker's front side.
    PlayerAt({1300, 0, 800});
    for (int i = 0; i < 300 && p->bStick; ++i)
        RunFrames(1);
    EXPECT_EQ(p->bStick, 0);
    EXPECT_NE(Log().find("arena_cover_bot_a - odklejam, bo gracz za bardzo z boku"), std::string::npos)
        << Log();
}

} // namespace

namespace {

// Well in front of the wall, south-west of the view's place: the bot
// shoots at him and, between peeks, loses sight of him while its own shot
// still sounds at its feet. That noise is no news of him: no place in
// front sends it out as if he stood at its back. (The other cover bot goes:
// its rounds that miss him come down north of this one's marker, a noise
// behind it that it rightly heeds.)
class CoverFront : public CoverRun, public ::testing::WithParamInterface<math::Vec3> {};

TEST_P(CoverFront, APlayerInFrontIsNeverTakenForOneAtItsBack) {
    strpostac* p = Bot("arena_cover_bot_a");
    ASSERT_NE(p, nullptr);
    if (strpostac* other = g_PostacMgr.FindByName("arena_cover_bot_b", true)) g_PostacMgr.DeletePostac(other);
    p->bHasGrenades = 0;
    p->bHasFired = 0;
    PlayerAt(GetParam());
    const size_t from = Log().size();
    for (int i = 0; i < 300; ++i)
        RunFrames(1);
    EXPECT_EQ(p->bHasFired, 1) << "it fought";
    EXPECT_EQ(Log().find("arena_cover_bot_a - odklejam, bo gracz za plecami", from), std::string::npos)
        << Log().substr(from);
}

INSTANTIATE_TEST_SUITE_P(Places, CoverFront,
                         ::testing::Values(math::Vec3{300, 0, 200}, math::Vec3{500, 0, 300}),
                         [](const auto& info) {
                             return "X" + std::to_string(int(info.param.x)) + "Z" +
                                    std::to_string(int(info.param.z));
                         });

} // namespace
