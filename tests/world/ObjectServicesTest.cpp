// The behaviour layer's services: copies, teleports on death, shooting, the
// ambient sound, camera positioning, the direction pointer, sectors and
// action voices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BehaviourFixture.h"
#include "app/Options.h"
#include "render/DepthRender.h"
#include "render/Mesh.h"
#include "sound/SoundMgr.h"
#include "tests/support/PanelShown.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectKeys.h"

namespace {

// Tests the behaviour layer's services through the global g_EngineObject and engine: copying
// objects, moving or copying named objects onto a dying one, timed shooting, ambient sound
// switching, camera field of view and blend, the direction pointer, sector hiding and deletion,
// and action voices. Each test builds objects with the fixture's Make, attaches action or death
// blocks, then drives them with RunAction, HandleDeath, PlayActionVoice or Frame. It then checks
// record fields, object counts or console text. MarkConsole is called before the step whose
// messages Printed looks for. Globals such as FOV, CurrentFOV and g_Panel are shared, and some
// tests put them back at the end.
class ObjectServicesTest : public BehaviourTest {};

// ---- Copies ------------------------------------------------------------------------------------

TEST_F(ObjectServicesTest, OnlyMeshesAndSkinnedMeshesAreCopied) {
    // Lights and sprites are refused: CopyObject returns null and the engine's object count stays
    // the same, so nothing half-made is left behind.
    for (uint32_t type : {OT_LIGHT, OT_SPRITE}) {
        ObjectRecord* h = Make(type, {}, "thing");
        ASSERT_TRUE(h) << type;
        const int before = g_Engine.NumObjects();
        EXPECT_EQ(g_EngineObject.CopyObject(h), nullptr) << type;
        EXPECT_EQ(g_Engine.NumObjects(), before) << type;
    }
    // A null source gives a null copy.
    EXPECT_EQ(g_EngineObject.CopyObject(nullptr), nullptr);
}

// The original is loaded with distinctive values in every part (flags, scale, orientations,
// blocks, motion, run progress, respawn, death and shooting state), so each assertion below can
// tell a copied value from a default one.
TEST_F(ObjectServicesTest, ACopyHasItsOwnBlocksAndTheOriginalsStateButNotItsName) {
    ObjectRecord* h = Make(OT_MESH, {10, 20, 30}, "barrel");
    SetObjectFlags(h, 0x105, 0xFFFFFFFF);
    SetObjectFlags2(h, 0x44, 0xFFFFFFFF);
    SetObjectScale(h, {2, 2, 2});
    orientation o;
    o.SetYawPitchRoll(0.3f, 0.2f, 0.1f);
    SetObjectOrientation(h, o);
    // BaseOrientation is set directly, apart from SetObjectOrientation, so the copy is checked for
    // both orientations separately.
    h->BaseOrientation = o;
    auto a = NewAction();
    std::strcpy(a->szDefaultSet, "rolled");
    SetObjectAction(h, *a);
    auto d = NewDeath();
    d->fHealth = 40.0f;
    SetObjectDeathParams(h, *d);
    h->fHealth = 12.0f;
    RigidBodyPhysicsParams physics;
    physics.Reset();
    physics.iShape = 1;
    // The original has physics shape 1, and the copy is expected to report 0.
    SetObjectRigidBodyPhysicsParams(h, physics);
    BlinkingBlock blink;
    blink.bOn = 1;
    SetObjectExtraBlock(h, &blink);
    SetObjectSound(h, "sounds\\machine_hum.wav", 300.0f, "power");
    h->bInMotion = 1;
    h->bAtDestination = 1;
    h->fRun1264[ObjectRecord::RUN_PROGRESS] = 7.0f;
    h->iRespawnCount = 2;
    h->fDeathCountdown = 3.0f;
    h->bShooting = 1;
    h->dwShotsToFire = 9;

    // Only the name is blanked: the file name, flags and transform match, and the run, respawn,
    // death and shooting state is carried over unchanged.
    ObjectRecord* c = g_EngineObject.CopyObject(h);
    ASSERT_TRUE(c);
    EXPECT_NE(c, h);
    EXPECT_STREQ(c->szName, "");
    EXPECT_STREQ(c->szFileName, h->szFileName);
    EXPECT_EQ(c->dwFlags, 0x105u);
    EXPECT_EQ(c->dwFlags2, 0x44u);
    EXPECT_EQ(c->vPosition, h->vPosition);
    EXPECT_EQ(c->vScale, math::Vec3(2, 2, 2));
    EXPECT_FLOAT_EQ(c->Orientation.quaternion.x, o.quaternion.x);
    EXPECT_FLOAT_EQ(c->BaseOrientation.quaternion.z, o.quaternion.z);
    ASSERT_TRUE(c->pAction);
    // Different pointers with equal contents show that each block is duplicated and not shared;
    // the edit at the end proves the two are independent.
    EXPECT_NE(c->pAction, h->pAction);
    EXPECT_STREQ(c->pAction->szDefaultSet, "rolled");
    ASSERT_TRUE(c->pDeathParams);
    EXPECT_NE(c->pDeathParams, h->pDeathParams);
    EXPECT_FLOAT_EQ(c->fHealth, 12.0f);
    RigidBodyPhysicsParams copied;
    GetObjectRigidBodyPhysicsParams(c, &copied);
    EXPECT_EQ(copied.iShape, 0); // physics off on the copy
    ASSERT_TRUE(c->pBlinking);
    EXPECT_NE(c->pBlinking, h->pBlinking);
    ASSERT_TRUE(c->pSound);
    EXPECT_STREQ(c->pSound->szCondition, "power");
    EXPECT_TRUE(c->bInMotion);
    EXPECT_TRUE(c->bAtDestination);
    EXPECT_EQ(c->fRun1264[ObjectRecord::RUN_PROGRESS], 7.0f);
    EXPECT_EQ(c->iRespawnCount, 2);
    EXPECT_EQ(c->fDeathCountdown, 3.0f);
    EXPECT_TRUE(c->bShooting);
    EXPECT_EQ(c->dwShotsToFire, 9u);

    // Changing the copy's block leaves the original's alone.
    c->pAction->szDefaultSet[0] = 0;
    EXPECT_STREQ(h->pAction->szDefaultSet, "rolled");
}

TEST_F(ObjectServicesTest, ASkinnedMeshIsCopiedToo) {
    ObjectRecord* h = Make(OT_SKINMESH, {1, 2, 3}, "soldier");
    ObjectRecord* c = g_EngineObject.CopyObject(h);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dwType, uint32_t(OT_SKINMESH));
    EXPECT_EQ(c->vPosition, math::Vec3(1, 2, 3));
}

// Removing the model file and releasing all loaded meshes forces the copy to reload box.x, which
// fails. The failure is printed with the original's name.
TEST_F(ObjectServicesTest, AFailedCopyIsReported) {
    ObjectRecord* h = Make(OT_MESH, {}, "barrel");
    std::filesystem::remove(dir_ / "models" / "box.x");
    g_MeshMgr.ReleaseAll();
    MarkConsole();
    EXPECT_EQ(g_EngineObject.CopyObject(h), nullptr);
    EXPECT_TRUE(Printed("Copy creation of barrel FAILED"));
}

// ---- Teleports on death --------------------------------------------------------------------------

struct TeleportCase {
    const char* name;
    bool copy;
};

class TeleportOnDeathTest : public ObjectServicesTest, public ::testing::WithParamInterface<TeleportCase> {};

TEST_P(TeleportOnDeathTest, EveryNamedObjectComesHereAndAMissingOneIsReported) {
    const TeleportCase& c = GetParam();
    Debug = 1;
    ObjectRecord* dying = Make(OT_MESH, {300, 0, 0}, "pinata");
    orientation turned;
    turned.SetYawPitchRoll(1.2f, 0.0f, 0.0f);
    SetObjectOrientation(dying, turned);
    auto dp = NewDeath();
    dp->bTeleportObjectsHereUse = 1;
    dp->bTeleportObjectsHereCopy = c.copy ? 1 : 0;
    std::strcpy(dp->szTeleportObjectsHere[0], "sweet_a");
    std::strcpy(dp->szTeleportObjectsHere[1], "sweet_b");
    // Slot 2 names no existing object and slot 3 is left empty. Slot 4 must still be handled, so
    // the list is not cut off at the first gap, and the missing name is reported without stopping
    // the others.
    std::strcpy(dp->szTeleportObjectsHere[2], "sweet_missing");
    std::strcpy(dp->szTeleportObjectsHere[4], "sweet_c"); // after a gap
    SetObjectDeathParams(dying, *dp);
    ObjectRecord* sweets[3] = {Make(OT_MESH, {-100, 0, 0}, "sweet_a"), Make(OT_MESH, {-200, 0, 0}, "sweet_b"),
                               Make(OT_MESH, {-300, 0, 0}, "sweet_c")};
    for (ObjectRecord* s : sweets)
        s->fState32 = 4.0f;
    const int before = g_Engine.NumObjects();
    MarkConsole();
    g_EngineObject.HandleDeath(dying, nullptr, nullptr);
    EXPECT_TRUE(Printed("TeleportObjectHereOnDeath from pinata can't find sweet_missing"));
    if (c.copy) {
        // Copy mode adds exactly three objects, one each for a, b and c; the missing name adds
        // none.
        EXPECT_EQ(g_Engine.NumObjects(), before + 3);
        for (ObjectRecord* s : sweets)
            EXPECT_NE(s->vPosition, dying->vPosition); // the originals stay
        int here = 0;
        // Every slot up to SEARCH_END is scanned for used objects, other than the dying one, that
        // sit exactly at its position. Each one found must take the dying object's orientation,
        // have its state cleared and its lighting unsampled.
        for (int slot = 0; slot < EEngine::SEARCH_END; ++slot) {
            ObjectRecord* o = g_Engine.Object(slot);
            if (!o->bUsed || o == dying || o->vPosition != dying->vPosition) continue;
            ++here;
            EXPECT_FLOAT_EQ(o->Orientation.quaternion.y, turned.quaternion.y);
            EXPECT_EQ(o->fState32, 0.0f);
            EXPECT_FALSE(o->bLightingSampled);
        }
        EXPECT_EQ(here, 3);
    } else {
        // Move mode creates nothing. The originals themselves arrive at the dying object's
        // position with their state cleared, but they keep their own orientation.
        EXPECT_EQ(g_Engine.NumObjects(), before);
        for (ObjectRecord* s : sweets) {
            EXPECT_EQ(s->vPosition, dying->vPosition);
            EXPECT_EQ(s->fState32, 0.0f);
            EXPECT_NE(s->Orientation.quaternion.y, turned.quaternion.y); // its own orientation kept
        }
    }
}

// The cases are named Moved and Copied in the test output.
INSTANTIATE_TEST_SUITE_P(Cases, TeleportOnDeathTest,
                         ::testing::Values(TeleportCase{"Moved", false}, TeleportCase{"Copied", true}),
                         [](const ::testing::TestParamInfo<TeleportCase>& info) { return info.param.name; });

// ---- Shooting ------------------------------------------------------------------------------------------

TEST_F(ObjectServicesTest, AShootingObjectFiresItsShotsOnePerIntervalThenStops) {
    // The weapon description gives a 0.5 s delay between shots. The turret and target are far from
    // the origin, 500 units apart.
    g_ItemMgr.NewDescription("ColtM4")->fShootDelay = 0.5f;
    ObjectRecord* turret = Make(OT_LIGHT, {5000, 0, 0}, "turret");
    Make(OT_LIGHT, {5000, 0, 500}, "target");
    auto a = NewAction();
    a->dwShootGeneral1 = 1;
    std::strcpy(a->szShootTarget, "target");
    a->iShootGeneral2 = 3;
    a->iShootGeneral3 = 0;
    SetObjectAction(turret, *a);
    // The counter is reset so that it counts only this turret's bullets.
    g_WeaponMgr.m_dwBulletsFired = 0;
    g_EngineObject.RunAction(turret, false);
    ASSERT_TRUE(turret->bShooting);
    EXPECT_EQ(turret->dwShotsToFire, 3u);

    // With 0.25 s frames and a 0.5 s delay, shots land on frames 1, 3 and 5, giving counts of 1,
    // 1, 2, 2, 3 and 3. Once the three shots are spent the count stays at 3 and shooting ends.
    const uint32_t expected[] = {1, 1, 2, 2, 3, 3, 3, 3};
    for (uint32_t shots : expected) {
        Frame(0.25f);
        EXPECT_EQ(g_WeaponMgr.m_dwBulletsFired, shots);
    }
    EXPECT_FALSE(turret->bShooting);
    EXPECT_EQ(g_WeaponMgr.m_hLastShooter, turret);
}

// No ColtM4 description exists in this test, although the action names no weapon and the message
// names ColtM4. The target "nobody" is not an object either, so both problems are printed and
// shooting never starts.
TEST_F(ObjectServicesTest, ShootingWithoutAWeaponOrATargetIsReported) {
    ObjectRecord* turret = Make(OT_LIGHT, {}, "turret");
    auto a = NewAction();
    a->dwShootGeneral1 = 1;
    std::strcpy(a->szShootTarget, "nobody");
    SetObjectAction(turret, *a);
    MarkConsole();
    g_EngineObject.RunAction(turret, false);
    EXPECT_FALSE(turret->bShooting);
    EXPECT_TRUE(Printed("turret nie moze znalezc broni ColtM4"));
    EXPECT_TRUE(Printed("turret nie moze znalezc targetu nobody"));
}

// ---- Ambient sound
// -----------------------------------------------------------------------------------------

TEST_F(ObjectServicesTest, TheAmbientVolumeIsCappedAndTheSameNameOnlyChangesIt) {
    // A requested volume of 1.0 is capped at 0.7, and the name is queued as the next sound, not
    // made current.
    g_EngineObject.SetAmbientSound("sounds\\ambient_wind.wav", 1.0f);
    EXPECT_FLOAT_EQ(g_EngineObject.m_fAmbientTargetVolume, 0.7f);
    EXPECT_STREQ(g_EngineObject.m_szNextAmbientSound, "sounds\\ambient_wind.wav");
    // With the current sound set to the same name in upper case, the comparison ignores case: only
    // the target volume changes and nothing is queued.
    std::strcpy(g_EngineObject.m_szAmbientSound, "SOUNDS\\AMBIENT_WIND.WAV");
    g_EngineObject.m_szNextAmbientSound[0] = 0;
    g_EngineObject.SetAmbientSound("sounds\\ambient_wind.wav", 0.3f);
    EXPECT_FLOAT_EQ(g_EngineObject.m_fAmbientTargetVolume, 0.3f);
    EXPECT_STREQ(g_EngineObject.m_szNextAmbientSound, "");
    // A null name changes nothing, not even the volume.
    g_EngineObject.SetAmbientSound(nullptr, 0.1f); // nothing
    EXPECT_FLOAT_EQ(g_EngineObject.m_fAmbientTargetVolume, 0.3f);
}

TEST_F(ObjectServicesTest, ANextAmbientSoundBecomesCurrentOnlyWhenItsFileExists) {
    // A queued file that does not exist is dropped on the next frame, and the current sound stays
    // empty.
    g_EngineObject.SetAmbientSound("sounds\\missing.wav", 0.5f);
    Frame(0.1f);
    EXPECT_STREQ(g_EngineObject.m_szNextAmbientSound, "");
    EXPECT_STREQ(g_EngineObject.m_szAmbientSound, "");

    std::filesystem::create_directories(dir_ / "sounds");
    // Once a real wav exists at that path, the next frame makes it current, and its volume starts
    // at 0.0 while the target is 0.5.
    std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "sounds" / "ambient_wind.wav",
                               dir_ / "sounds" / "ambient_wind.wav");
    g_EngineObject.SetAmbientSound("sounds\\ambient_wind.wav", 0.5f);
    Frame(0.1f);
    EXPECT_STREQ(g_EngineObject.m_szAmbientSound, "sounds\\ambient_wind.wav");
    EXPECT_FLOAT_EQ(g_EngineObject.m_fAmbientVolume, 0.0f);
}

// ---- Camera positioning --------------------------------------------------------------------------------

TEST_F(ObjectServicesTest, CameraPositioningMovesFieldOfViewAndBlendToTheirTargets) {
    // The base FOV is saved before anything changes it.
    const float fov = FOV;
    ObjectRecord* h = Make(OT_LIGHT, {}, "lookout");
    auto a = NewAction();
    a->CameraPositioning.bOn = 1;
    a->CameraPositioning.fFovTarget = 0.5f;
    a->CameraPositioning.fFovSpeed = 0.2f;
    a->CameraPositioning.fBlendTarget = 1.0f;
    // A blend speed of zero makes the blend reach its target of 1.0 within the first frame.
    a->CameraPositioning.fBlendSpeed = 0.0f; // jumps
    a->CameraPositioning.bBlur = 1;
    SetObjectAction(h, *a);
    g_Panel.m_fBlur = 0.0f;
    // CurrentFOV is set away from the base to show that RunAction restarts it from FOV.
    CurrentFOV = 0.9f;
    g_EngineObject.RunAction(h, false);
    EXPECT_TRUE(g_EngineObject.m_bCameraPositioning);
    EXPECT_FLOAT_EQ(CurrentFOV, FOV); // starts from the base
    EXPECT_FLOAT_EQ(g_Panel.m_fBlur, 1.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(g_EngineObject.m_fCameraBlend, 1.0f);
    // At 0.2 per second, one 1 s frame lowers the FOV by exactly 0.2. Twenty more seconds bring it
    // to 0.5 and hold it there exactly, without overshoot.
    EXPECT_FLOAT_EQ(CurrentFOV, fov - 0.2f);
    Frames(20, 1.0f);
    EXPECT_EQ(CurrentFOV, 0.5f);
    // The shared global is restored for later tests.
    CurrentFOV = FOV;
}

// ---- Direction pointer ---------------------------------------------------------------------------------

TEST_F(ObjectServicesTest, TheDirectionPointerTargetsAnExistingObjectOnly) {
    ObjectRecord* exit = Make(OT_LIGHT, {}, "exit");
    // A highlight of 8 beforehand shows that setting a pointer raises it to 48.
    g_Panel.m_fWaypointHighlight = 8.0f;
    g_EngineObject.SetDirectionPointer("exit");
    EXPECT_EQ(g_EngineObject.m_hDirectionPointer, exit);
    EXPECT_STREQ(g_EngineObject.m_szDirectionPointer, "exit");
    EXPECT_EQ(g_Panel.m_fWaypointHighlight, 48.0f);
    // An unknown name clears both the handle and the stored name, not just one of them.
    g_EngineObject.SetDirectionPointer("nowhere");
    EXPECT_EQ(g_EngineObject.m_hDirectionPointer, nullptr);
    EXPECT_STREQ(g_EngineObject.m_szDirectionPointer, "");
}

// ---- Sectors
// -----------------------------------------------------------------------------------------------

TEST_F(ObjectServicesTest, SectorsHideShowAndDeleteTheirObjects) {
    ObjectRecord* a = Make(OT_MESH, {}, "a");
    ObjectRecord* b = Make(OT_MESH, {}, "b");
    ObjectRecord* lamp = Make(OT_LIGHT, {}, "lamp");
    // a and lamp share sector 3, while b sits in sector 4 and must be unaffected.
    a->iSector = 3;
    b->iSector = 4;
    lamp->iSector = 3;
    lamp->dwFlags |= objflags::kFlagCubeShadow;
    // Init provides the cube shadow slots, so the lamp can take one and be seen giving it up.
    g_DepthRender.Init(); // the world's slot count
    g_DepthRender.AssignCubeSlot(lamp);
    ASSERT_TRUE(lamp->bHasCubeShadow);

    // The array holds sector numbers, not flags by index: entry 7 holding 3 hides sector 3, and
    // the zero entries hide nothing.
    int32_t hide[ObjectAction::NUM_SECTORS] = {};
    hide[7] = 3;
    g_EngineObject.HideSectors(hide);
    EXPECT_TRUE(a->bHiddenBySector);
    EXPECT_FALSE(b->bHiddenBySector);
    EXPECT_FALSE(lamp->bHasCubeShadow); // a hidden light gives its slot back
    // The flag is cleared first to prove that ShowSectors sets it.
    g_EngineObject.m_bSectorVisibilityChanged = false;
    g_EngineObject.ShowSectors(hide);
    EXPECT_FALSE(a->bHiddenBySector);
    EXPECT_TRUE(g_EngineObject.m_bSectorVisibilityChanged);

    // Sector 0 counts as no sector, so deleting it removes nothing, even while it is marked
    // hidden.
    SetSectorHidden(0, true); // sector 0 is no sector
    g_EngineObject.DeleteSector(0);
    EXPECT_TRUE(a->bUsed);
    // Deleting sector 3 frees both the mesh and the light in it, and leaves sector 4 alone.
    g_EngineObject.DeleteSector(3);
    EXPECT_FALSE(a->bUsed);
    EXPECT_FALSE(lamp->bUsed);
    EXPECT_TRUE(b->bUsed);
}

// A 0.01 s death countdown would expire in one 0.1 s frame. While sector 5 is hidden the object is
// skipped and does not start dying; once the sector is shown, the next frame starts its death.
TEST_F(ObjectServicesTest, HiddenObjectsAreLeftOutOfThePasses) {
    ObjectRecord* h = Make(OT_LIGHT, {}, "bomb");
    SetObjectDeathParams(h, *NewDeath());
    h->fDeathCountdown = 0.01f;
    h->iSector = 5;
    SetSectorHidden(5, true);
    Frame(0.1f);
    EXPECT_FALSE(h->bDying);
    SetSectorHidden(5, false);
    Frame(0.1f);
    EXPECT_TRUE(h->bDying);
}

// ---- Voices
// ---------------------------------------------------------------------------------------------------

struct VoiceCase {
    const char* name;
    int field; // 0 hero0, 1 hero1, 2 other, 3 enemy
    bool heroVoice;
};

class ActionVoiceTest : public ObjectServicesTest, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(ActionVoiceTest, TheFirstFilledFieldSpeaks) {
    const VoiceCase& c = GetParam();
    std::filesystem::create_directories(dir_ / "voices" / "Dialogues");
    // A real wav is copied in as line_7 under voices\Dialogues, the path the voices are looked up
    // in.
    std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "sounds" / "menu_click.wav",
                               dir_ / "voices" / "Dialogues" / "line_7.wav");
    // The hero's lines play once and stay listed until an update: an earlier
    // case's sound must not be taken for this one's.
    for (strSound* s = g_SoundMgr.FirstSound(); s;) {
        // The next pointer is taken before DeleteSound, since the deleted node cannot be followed
        // afterwards.
        strSound* next = s->pNext;
        if (std::strstr(s->szName, "line_7")) g_SoundMgr.DeleteSound(s);
        s = next;
    }
    ObjectRecord* h = Make(OT_LIGHT, {}, "speaker");
    auto a = NewAction();
    char* fields[4] = {a->szVoiceHawke, a->szVoiceFletch, a->szVoiceOther, a->szVoiceEnemy};
    std::strcpy(fields[c.field], "line_7");
    // Every field after the chosen one names a file that does not exist. Had any of them been
    // played, the missing-file message would appear, so its absence shows that the first filled
    // field wins.
    for (int i = c.field + 1; i < 4; ++i)
        std::strcpy(fields[i], "never_said");
    SetObjectAction(h, *a);
    std::filesystem::create_directories(dir_ / "scripts");
    // The text table maps line_7 to the subtitle "Line seven".
    std::ofstream(dir_ / "scripts" / "text_keys.txt", std::ios::binary) << ">line_7 Line seven\r\n";
    support::TextTableLoaded texts;
    support::ClearPanelText();
    MarkConsole();
    g_EngineObject.RunAction(h, false);
    EXPECT_FALSE(Printed("nie istnieje!"));
    // The hero's voices bring their subtitle themselves: shown once all the same.
    EXPECT_EQ(support::SubtitleShown(), "Line seven");
    // With a device the hero's line plays flat, the others placed.
    for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
        if (std::strstr(s->szName, "line_7")) {
            // Hero voices must be non-3D and the others 3D, checked on every listed sound whose
            // name contains line_7.
            EXPECT_EQ(s->b3D != 0, !c.heroVoice) << s->szName;
        }
}

// The four cases cover each voice field once.
INSTANTIATE_TEST_SUITE_P(Cases, ActionVoiceTest,
                         ::testing::Values(VoiceCase{"Hero0", 0, true}, VoiceCase{"Hero1", 1, true},
                                           VoiceCase{"Other", 2, false}, VoiceCase{"Enemy", 3, false}),
                         [](const ::testing::TestParamInfo<VoiceCase>& info) { return info.param.name; });

// A voice whose file is missing reports its full path. An action with no voice field, played
// directly through PlayActionVoice, reports both the missing key and the missing path.
TEST_F(ObjectServicesTest, AVoiceWithoutAFileOrAFieldIsReported) {
    ObjectRecord* h = Make(OT_LIGHT, {}, "speaker");
    auto a = NewAction();
    std::strcpy(a->szVoiceOther, "unrecorded");
    SetObjectAction(h, *a);
    MarkConsole();
    g_EngineObject.RunAction(h, false);
    EXPECT_TRUE(Printed("voices\\Dialogues\\unrecorded.wav nie istnieje!"));

    ObjectRecord* mute = Make(OT_LIGHT, {}, "mute");
    SetObjectAction(mute, *NewAction());
    g_EngineObject.PlayActionVoice(mute);
    EXPECT_TRUE(Printed("Nie ma klucza"));
    EXPECT_TRUE(Printed("Nie ma path"));
}

} // namespace
