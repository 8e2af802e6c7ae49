// Death by death parameters: who cannot be killed, what a death does, the
// objects killed after it, and the destroyed mesh that replaces the dead one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "BehaviourFixture.h"
#include "actors/weapons/LaserMgr.h"
#include "app/D3DMain.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "physics/RigidBodySimulation.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "render/MeshSocketsMgr.h"
#include "render/PaneCrashMgr.h"
#include "render/RayTest.h"
#include "tests/EffectDevice.h"
#include "tests/support/Restore.h"

namespace {

class DeathTest : public BehaviourTest {
  protected:
    // Makes a mesh at (10, 0, 20) carrying a copy of dp; the effect positions expected below are
    // built on this fixed place.
    ObjectRecord* Victim(const DeathParams& dp, const char* name = "victim") {
        ObjectRecord* h = Make(OT_MESH, {10, 0, 20}, name);
        SetObjectDeathParams(h, dp);
        return h;
    }
};

// Without a death record, HandleDeath leaves the object alone: it gets no dying state and bit 128
// of its flags stays clear. A null object is accepted and does nothing.
TEST_F(DeathTest, AnObjectWithoutDeathParametersCannotBeKilled) {
    ObjectRecord* h = Make(OT_MESH, {}, "rock");
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_FALSE(h->bDying);
    EXPECT_EQ(h->dwFlags & 128u, 0u);
    g_EngineObject.HandleDeath(nullptr, nullptr, nullptr); // ignored
}

// szHandleDeathIf names a variable that gates the whole death. While it is unset nothing happens,
// not even setting the szSetWhenDead variable; once the variable is set, the same call kills.
TEST_F(DeathTest, ARequiredVariableThatIsNotSetLeavesTheObjectFullyAlive) {
    Debug = 1;
    auto dp = NewDeath();
    std::strcpy(dp->szHandleDeathIf, "fuse_lit");
    std::strcpy(dp->szSetWhenDead, "boom");
    ObjectRecord* h = Victim(*dp);
    MarkConsole();
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_TRUE(Printed("Wymagana zmienna fuse_lit ale nie ustawiona!"));
    EXPECT_FALSE(h->bDying);
    EXPECT_EQ(h->dwFlags & 128u, 0u);
    EXPECT_FALSE(g_GameAI.IsSet("boom"));

    g_GameAI.SetVariable("fuse_lit", nullptr);
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_TRUE(h->bDying);
    EXPECT_TRUE(g_GameAI.IsSet("boom"));
}

// With flag 0x2000 set on the object, the death is refused and a FATAL line naming the object is
// printed.
TEST_F(DeathTest, TheHerosStickMarkerIsNeverKilled) {
    ObjectRecord* h = Victim(*NewDeath(), "hero_stick");
    SetObjectFlags(h, 0x2000, 0x2000);
    MarkConsole();
    g_EngineObject.HandleDeath(h, nullptr, nullptr); // reported with Debug off too
    EXPECT_TRUE(Printed("FATAL! Cannot kill HeroStick! Operation aborted for hero_stick"));
    EXPECT_FALSE(h->bDying);
}

// One death undoes what the object was doing: its sound, running effect and effect name are
// dropped and both bezier states stop. It also sets bit 128, sets the named variable and prints
// the console text.
TEST_F(DeathTest, ADeathMarksTheObjectAndStopsWhatItWasDoing) {
    auto dp = NewDeath();
    std::strcpy(dp->szSetWhenDead, "crate_gone");
    std::strcpy(dp->szConsolePrint, "the crate breaks");
    dp->bPaneCrashOn = 1;
    dp->bHideAfterDeath = 1;
    ObjectRecord* h = Victim(*dp);
    SetObjectSound(h, "sounds\\machine_hum.wav", 500.0f, nullptr);
    SetObjectFxName(h, "sparks");
    // A local instance with the last index stands for a running effect; the death must clear the
    // object's pointer to it.
    FxInstance sparks; // an FX running on the object
    sparks.dwIndex = FxMgr::MAX_INSTANCES - 1;
    h->pFx = &sparks;
    h->BezierState.bMoving = 1;
    h->Bezier.bActive = 1;
    // The crash draws from a vertex buffer of its own: a device for it.
    EffectDevice device;
    ASSERT_NE(device.dev, nullptr);
    // Restore puts the previous device pointer back when the test ends. Release first empties the
    // crash slots so that slot 0 holds this death's crash.
    support::Restore<gfx::Device*> savedDevice{g_pD3DInterface};
    g_pD3DInterface = device.dev;
    g_PaneCrashMgr.Release();
    MarkConsole();
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_TRUE(h->bDying);
    EXPECT_EQ(h->dwFlags & 128u, 128u);
    EXPECT_EQ(h->pSound, nullptr);
    EXPECT_EQ(h->pFx, nullptr);
    EXPECT_EQ(h->pFxName, nullptr);
    EXPECT_FALSE(h->BezierState.bMoving);
    EXPECT_FALSE(h->Bezier.bActive);
    EXPECT_TRUE(h->bHideAfterDeath);
    EXPECT_TRUE(g_GameAI.IsSet("crate_gone"));
    // The box's glass breaks: a crash of its twelve faces, running.
    ASSERT_NE(g_PaneCrashMgr.m_pSlots[0], nullptr);
    EXPECT_TRUE(g_PaneCrashMgr.m_pSlots[0]->m_bRunning);
    EXPECT_EQ(g_PaneCrashMgr.m_pSlots[0]->m_Shards.size(), 12u);
    // The crash is released while the test device is still the current one, before savedDevice and
    // device go out of scope.
    g_PaneCrashMgr.Release();
    EXPECT_TRUE(Printed("the crate breaks"));

    // Dying is for good: a second death does nothing.
    g_GameAI.UnsetVariable("crate_gone", nullptr);
    // With bDying already set, the second call sets no variable; unsetting it first shows that the
    // call did nothing.
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_FALSE(g_GameAI.IsSet("crate_gone"));
}

// Heading (1, 0, 0) plus the added speeds (1, 64, 0) gives the launch (2, 64, 0). The flight
// timers, set to 5 beforehand, are zeroed at launch.
TEST_F(DeathTest, AThrownOffObjectFliesAlongItsHeadingPlusItsAddedSpeed) {
    auto dp = NewDeath();
    dp->bThrownOff = 1;
    dp->fAddSpeed1 = 1.0f;
    dp->fAddSpeed2 = 64.0f;
    dp->fAddSpeed3 = 0.0f;
    ObjectRecord* h = Victim(*dp);
    orientation o;
    o.SetDirection(math::Vec3{1, 0, 0});
    SetObjectOrientation(h, o);
    h->fFlightTimer1 = h->fFlightTimer2 = 5.0f;
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_TRUE(h->bFlying);
    EXPECT_NEAR(h->fLaunchX, 2.0f, 1e-5f);
    EXPECT_NEAR(h->fLaunchY, 64.0f, 1e-5f);
    EXPECT_NEAR(h->fLaunchZ, 0.0f, 1e-5f);
    EXPECT_EQ(h->fFlightTimer1, 0.0f);
    EXPECT_EQ(h->fFlightTimer2, 0.0f);
}

// bActivateObject runs the action of the object named in szActivateObjectName; the alarm is given
// an action so that bHasRun can show it ran.
TEST_F(DeathTest, ItPassesAnActionOnAtItsDeath) {
    auto dp = NewDeath();
    dp->bActivateObject = 1;
    std::strcpy(dp->szActivateObjectName, "alarm");
    ObjectRecord* h = Victim(*dp);
    ObjectRecord* alarm = Make(OT_LIGHT, {}, "alarm");
    SetObjectAction(alarm, *NewAction());
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_TRUE(alarm->bHasRun);
}

// The death FX starts at the object, or at its "laser" socket while its laser
// is on; the beam itself is switched off only for an index below 256.
struct LaserCase {
    // laserOn and beam are put on the victim. fxAt is where the death effect must start, and
    // beamsLeft is how many of the four beams stay active.
    const char* name;
    uint8_t laserOn;
    uint32_t beam;
    math::Vec3 fxAt;
    int beamsLeft;
};

// Death effects: a plain one and an explosive one that goes off in the middle
// of the 64-unit box it kills.
class DeathWithFxTest : public DeathTest {
  protected:
    // Writes a socket file for the box mesh and the effect files into dir_, then loads them;
    // LoadAll must find exactly the one socket file.
    void SetUp() override {
        DeathTest::SetUp();
        std::filesystem::create_directories(dir_ / "scripts" / "mesh_sockets");
        // z up in the file: the socket lies 32 above the box's base.
        std::ofstream(dir_ / "scripts" / "mesh_sockets" / "box.txt")
            << "mesh_filename MODELS\\BOX.X\nsocket laser 4 6 32\n";
        ASSERT_EQ(g_MeshSocketsMgr.LoadAll(), 1u);
        std::filesystem::create_directories(dir_ / "afx");
        std::ofstream(dir_ / "afx" / "e_wybuch.afx") << "Type Spark\nLife_Time 1\n";
        // e_beczka starts 32 above its object and explodes with power 1; the three mortar files
        // explode with power 2.
        std::ofstream(dir_ / "afx" / "e_beczka.afx")
            << "Type Spark\nLife_Time 1\nPos 0 32 0\nExplosion_Power 1\n";
        // The mortar's effects, whatever lies below the blast.
        for (const char* ground : {"powietrze", "cement_caly", "piasek"})
            std::ofstream(dir_ / "afx" / (std::string("z_wybuch_mozdzierz_") + ground + ".afx"))
                << "Type Spark\nLife_Time 1\nExplosion_Power 2\n";
        g_FxMgr.LoadAll();
        g_Engine.m_bWorldLoaded = 1;
    }
    // Running effects are killed before their files are removed and the managers reloaded, so
    // later tests see none of these effects, sockets or beams.
    void TearDown() override {
        g_FxMgr.KillAll();
        std::filesystem::remove_all(dir_ / "afx");
        g_FxMgr.LoadAll();
        std::filesystem::remove_all(dir_ / "scripts");
        g_MeshSocketsMgr.LoadAll();
        g_LaserMgr.ClearBeams();
        DeathTest::TearDown();
    }
};

class DeathFxTest : public DeathWithFxTest, public ::testing::WithParamInterface<LaserCase> {};

// The socket (4, 6, 32), with z up in its file, lands at y 32 and z 6 in the world, so from (10,
// 0, 20) the effect starts at (14, 32, 26). Beam 3 is switched off, leaving 3 active. Beam 256 is
// past the table, so all four stay on, though the effect still starts at the socket.
TEST_P(DeathFxTest, StartsAtTheLaserSocketWhileTheLaserIsOn) {
    const LaserCase& c = GetParam();
    auto dp = NewDeath();
    std::strcpy(dp->szFXOnDeath, "e_wybuch");
    ObjectRecord* h = Victim(*dp); // at (10, 0, 20)
    h->bLaserOn = c.laserOn;
    h->dwLaserBeam = c.beam;
    // Beams in slots 0-3: the victim's is slot 3 when its index says so.
    g_LaserMgr.ClearBeams();
    for (int i = 0; i < 4; ++i)
        g_LaserMgr.AddBeam({0, 0, 0}, {0, 0, 100}, 0xFF0000, 0);
    // Killed first so that the one instance found in use afterwards is this death's effect.
    g_FxMgr.KillAll();
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    const FxInstance* fx = nullptr;
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
        if (!g_FxMgr.Instance(i)->bInUse) continue;
        ASSERT_EQ(fx, nullptr) << "one death, one effect";
        fx = g_FxMgr.Instance(i);
    }
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(g_FxMgr.Cold(*fx).szName, "e_wybuch");
    EXPECT_NEAR(fx->vPosition.x, c.fxAt.x, 1e-3f);
    EXPECT_NEAR(fx->vPosition.y, c.fxAt.y, 1e-3f);
    EXPECT_NEAR(fx->vPosition.z, c.fxAt.z, 1e-3f);
    EXPECT_EQ(int(g_LaserMgr.NumActiveBeams()), c.beamsLeft);
    EXPECT_EQ(g_LaserMgr.m_Beams[3].bActive != 0, c.beamsLeft == 4) << "the victim's beam is slot 3";
}

INSTANTIATE_TEST_SUITE_P(Cases, DeathFxTest,
                         ::testing::Values(LaserCase{"LaserOff", 0, 3, {10, 0, 20}, 4},
                                           LaserCase{"LaserOn", 1, 3, {14, 32, 26}, 3},
                                           LaserCase{
                                               "LaserOnWithABeamPastTheTable", 1, 256, {14, 32, 26}, 4}),
                         [](const ::testing::TestParamInfo<LaserCase>& info) { return info.param.name; });

// The blast reaches what stands beyond the exploding box's own walls: the
// dead mark, set before the death effect starts, lets shots and blasts
// through it, so a neighbour 100 from the blast takes its share.
TEST_F(DeathWithFxTest, AnExplodingObjectDoesNotShieldItsNeighboursFromItsBlast) {
    // The living box blocks the ray from the blast point to the neighbour. After the death, the
    // neighbour, 100 away, loses 600 × (1 − 100 / 320) = 412.5 of its 1000 health and is left with
    // 587.5.
    auto dp = NewDeath();
    std::strcpy(dp->szFXOnDeath, "e_beczka");
    ObjectRecord* barrel = Victim(*dp); // at (10, 0, 20): the blast at (10, 32, 20)
    auto neighbourDeath = NewDeath();
    neighbourDeath->fHealth = 1000;
    ObjectRecord* neighbour = Make(OT_LIGHT, {10, 32, 120}, "neighbour");
    SetObjectDeathParams(neighbour, *neighbourDeath);
    ASSERT_EQ(neighbour->fHealth, 1000);
    math::Vec3 from{10, 32, 20}, to{10, 32, 120};
    ASSERT_EQ(RayTestWorld(&from, &to, nullptr, 0, nullptr, 0, 0, 0), 1u) << "the living box stops a ray";

    g_EngineObject.HandleDeath(barrel, nullptr, nullptr);
    EXPECT_EQ(g_MainGame.m_fLastExplosionPower, 1.0f) << "the effect exploded";
    EXPECT_NEAR(neighbour->fHealth, 1000 - (1 - 100.0f / 320) * 600, 1e-3);
}

// A grenade's blast is the mortar effect of its ground, as strong as that
// effect says: the grenade's own strength does not widen it.
TEST_F(DeathWithFxTest, AGrenadesBlastHasTheMortarEffectsOwnPower) {
    // Strengths 5, 0.5 and 1 all give power 2, the mortar file's Explosion_Power. The last power
    // is zeroed before each death so a stale value cannot pass, and effects are killed between
    // rounds.
    for (float strength : {5.0f, 0.5f, 1.0f}) {
        auto dp = NewDeath();
        dp->bExplosionDebris = 1;
        dp->fExplosionPowerCoef = strength;
        ObjectRecord* grenade = Victim(*dp, "grenade");
        g_MainGame.m_fLastExplosionPower = 0;
        g_EngineObject.HandleDeath(grenade, nullptr, nullptr);
        EXPECT_EQ(g_MainGame.m_fLastExplosionPower, 2.0f) << strength;
        g_FxMgr.KillAll();
    }
}

// pause goes into fDestroyOtherPause; deadNow says whether the other object dies within the same
// HandleDeath call.
struct DestroyCase {
    const char* name;
    float pause;
    bool deadNow;
};

class DestroyOtherTest : public DeathTest, public ::testing::WithParamInterface<DestroyCase> {};

// With pause 0, the named object dies at once and its countdown stays 0. With 0.5, the countdown
// is set to 0.5, and one frame of 0.5 seconds runs it out and kills the object.
TEST_P(DestroyOtherTest, KillsTheOtherNowOrSetsItsCountdown) {
    const DestroyCase& c = GetParam();
    auto dp = NewDeath();
    dp->bDestroyObject = 1;
    std::strcpy(dp->szDestroyObjectName, "neighbour");
    dp->fDestroyOtherPause = c.pause;
    ObjectRecord* h = Victim(*dp);
    ObjectRecord* other = Victim(*NewDeath(), "neighbour");
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_EQ(other->bDying != 0, c.deadNow);
    EXPECT_FLOAT_EQ(other->fDeathCountdown, c.deadNow ? 0.0f : c.pause);
    if (!c.deadNow) {
        Frame(c.pause);
        EXPECT_TRUE(other->bDying);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyOtherTest,
                         ::testing::Values(DestroyCase{"NoPause", 0.0f, true},
                                           DestroyCase{"HalfASecond", 0.5f, false}),
                         [](const ::testing::TestParamInfo<DestroyCase>& info) { return info.param.name; });

// a names b and b names a. The death of a kills b, and b's step back to a meets an object already
// dying, which a death leaves alone, so the call ends with both dying.
TEST_F(DeathTest, AChainLeadingBackToADyingObjectEndsThere) {
    auto first = NewDeath();
    first->bDestroyObject = 1;
    std::strcpy(first->szDestroyObjectName, "b");
    auto second = NewDeath();
    second->bDestroyObject = 1;
    std::strcpy(second->szDestroyObjectName, "a");
    ObjectRecord* a = Victim(*first, "a");
    ObjectRecord* b = Victim(*second, "b");
    g_EngineObject.HandleDeath(a, nullptr, nullptr);
    EXPECT_TRUE(a->bDying);
    EXPECT_TRUE(b->bDying);
}

// ---- The destroyed mesh ------------------------------------------------------------------------------

TEST_F(DeathTest, TheReplacementKeepsPlaceFlagsAndTieButNotTheDeadMarks) {
    // The replacement takes the dead object's position, scale, orientation, disappear range,
    // lighting and fog indices and tie, but not bit 128 of dwFlags or 0x400000 of dwFlags2. It is
    // created at run time, is not a world object, and its mesh disappears after 12.5.
    auto dp = NewDeath();
    std::strcpy(dp->szCreateMeshOnDeath, "models\\plane.x");
    std::strcpy(dp->szCreatedMeshName, "wreck");
    dp->bCreatedMeshDisappears = 1;
    dp->fTimeToDisappearCreatedMesh = 12.5f;
    ObjectRecord* h = Victim(*dp);
    SetObjectFlags(h, 0x1005, 0xFFFFFFFF);
    SetObjectFlags2(h, 0x400000 | 0x30, 0xFFFFFFFF);
    SetObjectScale(h, {2, 3, 4});
    orientation o;
    o.SetYawPitchRoll(0.5f, 0.0f, 0.0f);
    SetObjectOrientation(h, o);
    SetObjectDisappearRange(h, 900.0f);
    h->iAmbientLightIdx = 2;
    h->iFogIdx = 3;
    h->bTied = 1;
    std::strcpy(h->szTieObject, "holder");
    std::strcpy(h->szTieSocket, "hook");
    g_Engine.m_bWorldLoaded = 0; // the tie is kept as pending names then

    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    ObjectRecord* wreck = g_Engine.FindObjectByName("wreck");
    ASSERT_TRUE(wreck);
    EXPECT_NE(wreck, h);
    EXPECT_STREQ(wreck->szFileName, "models\\plane.x");
    EXPECT_EQ(wreck->vPosition, h->vPosition);
    EXPECT_EQ(wreck->dwFlags, 0x1005u);    // 128 cleared again
    EXPECT_EQ(wreck->dwFlags2, 0x30u);     // 0x400000 cleared
    EXPECT_EQ(h->dwFlags, 0x1005u | 128u); // the dead one keeps its mark
    EXPECT_EQ(wreck->vScale, math::Vec3(2, 3, 4));
    EXPECT_NEAR(wreck->Orientation.quaternion.y, o.quaternion.y, 1e-6f);
    EXPECT_EQ(wreck->iDisappearRange, 900);
    EXPECT_EQ(wreck->iAmbientLightIdx, 2);
    EXPECT_EQ(wreck->iFogIdx, 3);
    EXPECT_TRUE(wreck->bRunTimeCreated);
    EXPECT_FALSE(wreck->bWorldObject);
    ASSERT_TRUE(wreck->pPendingTieObject);
    EXPECT_STREQ(wreck->pPendingTieObject, "holder");
    EXPECT_STREQ(wreck->pPendingTieSocket, "hook");
    ASSERT_TRUE(wreck->Mesh());
    EXPECT_TRUE(wreck->Mesh()->m_bDisappear);
    EXPECT_FLOAT_EQ(wreck->Mesh()->m_fDisappearTime, 12.5f);
}

// length is that of the whole file name; message is the console line the refusal prints.
struct ReplacementNameCase {
    const char* name;
    size_t length; // of a file name that does not exist
    const char* message;
};

class ReplacementNameTest : public DeathTest, public ::testing::WithParamInterface<ReplacementNameCase> {};

// The creation record holds the file name in 128 bytes: a name that does
// not fit is refused, never copied past the field.
TEST_P(ReplacementNameTest, ANameTooLongForTheCreationFieldIsRefused) {
    // The seven-character folder prefix and the two-character extension plus length − 9 fillers
    // make a name exactly length long: 127, 128 or 255. No object is added, yet the death goes on:
    // bDying is set, and so is went_on.
    const ReplacementNameCase& c = GetParam();
    auto dp = NewDeath();
    const std::string file = "models\\" + std::string(c.length - 9, 'x') + ".x";
    ASSERT_EQ(file.size(), c.length);
    std::strcpy(dp->szCreateMeshOnDeath, file.c_str());
    std::strcpy(dp->szSetWhenDead, "went_on");
    ObjectRecord* h = Victim(*dp);
    const int before = g_Engine.NumObjects();
    MarkConsole();
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_EQ(g_Engine.NumObjects(), before);
    EXPECT_TRUE(Printed(c.message));
    EXPECT_TRUE(Printed("Failed to create mesh"));
    EXPECT_TRUE(h->bDying);
    EXPECT_TRUE(g_GameAI.IsSet("went_on"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacementNameTest,
    ::testing::Values(ReplacementNameCase{"OneTooLongForTheTable", 127, "AddObject FileName>126"},
                      ReplacementNameCase{"FillsTheField", 128, "!!! 6"},
                      ReplacementNameCase{"FarTooLong", 255, "!!! 6"}),
    [](const ::testing::TestParamInfo<ReplacementNameCase>& info) { return info.param.name; });

// A mesh file that cannot be loaded is reported, and the rest of the death still runs: the loot
// named in teleport entry 0 moves from (500, 0, 0) to the victim's place.
TEST_F(DeathTest, AMissingReplacementMeshIsReportedAndTheDeathGoesOn) {
    auto dp = NewDeath();
    std::strcpy(dp->szCreateMeshOnDeath, "models\\missing.x");
    dp->bTeleportObjectsHereUse = 1;
    std::strcpy(dp->szTeleportObjectsHere[0], "loot");
    ObjectRecord* h = Victim(*dp);
    ObjectRecord* loot = Make(OT_LIGHT, {500, 0, 0}, "loot");
    MarkConsole();
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_TRUE(Printed("Failed to create mesh"));
    EXPECT_EQ(loot->vPosition, h->vPosition);
}

// A 31-character object name fits: no refusal line is printed, and the wreck is found under the
// full name.
TEST_F(DeathTest, ALongReplacementObjectNameIsReported) {
    auto dp = NewDeath();
    std::strcpy(dp->szCreateMeshOnDeath, "models\\plane.x");
    std::strcpy(dp->szCreatedMeshName, "a_wreck_with_a_name_of_31_chars"); // 31: fits
    ObjectRecord* h = Victim(*dp);
    MarkConsole();
    g_EngineObject.HandleDeath(h, nullptr, nullptr);
    EXPECT_FALSE(Printed("!!! 6"));
    EXPECT_TRUE(g_Engine.FindObjectByName("a_wreck_with_a_name_of_31_chars"));
}

} // namespace
