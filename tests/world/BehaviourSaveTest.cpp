// The behaviour layer's save block at its byte offsets, a damaged block
// refused whole, the world hooks, and a world saved in the middle of its
// actions that carries on after a load exactly as it would have.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "BehaviourFixture.h"
#include "app/FileHelpers.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"

namespace {

class BehaviourSaveTest : public BehaviourTest {
  protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        std::filesystem::create_directories(dir_ / "sounds");
        // Copies the data wind sound under the name wind.wav. Of the names these tests use, only
        // "sounds\\wind.wav" has a file behind it; the rain, next and old names are stored and
        // written but never load a sound.
        std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "sounds" /
                                       "ambient_wind.wav",
                                   dir_ / "sounds" / "wind.wav");
        // The silent backend lets Init succeed without an audio device. TearDown puts Auto back so
        // later suites get the usual backend choice.
        g_SoundMgr.SetBackend(audio::Backend::Silent);
        ASSERT_TRUE(g_SoundMgr.Init());
    }
    void TearDown() override {
        // Closing the world first drops the ambient sound and the camera finder (the hooks test
        // shows both go), so the sound is released while the sound manager still exists.
        g_EngineObject.OnWorldClose();
        g_SoundMgr.Release();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
        BehaviourTest::TearDown();
    }

    // Saves into an empty anonymous temp file, so ftell right after Save is exactly the number of
    // bytes Save wrote. The read is skipped when Save wrote nothing, because an empty vector has
    // nothing to read into.
    static std::vector<uint8_t> SaveBlock() {
        os::File fOwner(std::tmpfile());
        std::FILE* f = fOwner.get();
        g_EngineObject.Save(f);
        std::vector<uint8_t> bytes(size_t(std::ftell(f)));
        std::rewind(f);
        if (!bytes.empty()) {
            EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        fOwner.Close();
        return bytes;
    }
    // An empty vector gives an empty file. Load must treat that as a truncated block: the
    // truncation test feeds a zero-length prefix first.
    static void LoadBlock(const std::vector<uint8_t>& bytes) {
        os::File fOwner(std::tmpfile());
        std::FILE* f = fOwner.get();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        g_EngineObject.Load(f);
        fOwner.Close();
    }
    // Builds the expected block without the engine: the next name, then the current name, each as
    // a 32-bit length followed by its bytes with no terminator, then the target and current
    // volumes as their float bit patterns. Two empty names give 4 + 4 + 4 + 4 = 16 bytes.
    // "sounds\\wind.wav" is 15 characters, so it takes 19 bytes.
    static std::vector<uint8_t> Block(const std::string& next, const std::string& current, float target,
                                      float volume) {
        std::vector<uint8_t> b;
        // Writes the low byte first (little-endian), so a length of 15 becomes 0F 00 00 00.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(v >> (8 * i)));
        };
        auto str = [&](const std::string& s) {
            u32(uint32_t(s.size()));
            b.insert(b.end(), s.begin(), s.end());
        };
        str(next);
        str(current);
        u32(std::bit_cast<uint32_t>(target));
        u32(std::bit_cast<uint32_t>(volume));
        return b;
    }
    // Walks the sound manager's whole list through pNext. It counts every live sound, not only the
    // ambient one, so a leaked sound shows up in the count.
    static int LiveSounds() {
        int n = 0;
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            ++n;
        return n;
    }
};

TEST_F(BehaviourSaveTest, ASilentLayerSavesSixteenBytes) {
    g_EngineObject.m_fAmbientTargetVolume = 0.25f;
    g_EngineObject.m_fAmbientVolume = 0.125f;
    EXPECT_EQ(SaveBlock(), Block("", "", 0.25f, 0.125f));
    // Empty names cost only their two length words, so with no sound set the whole block is the 16
    // bytes traced in Block.
    EXPECT_EQ(SaveBlock().size(), 16u);
}

TEST_F(BehaviourSaveTest, TheNamesComeFirstAsCountedStrings) {
    std::strcpy(g_EngineObject.m_szNextAmbientSound, "sounds\\rain.wav");
    std::strcpy(g_EngineObject.m_szAmbientSound, "sounds\\wind.wav");
    g_EngineObject.m_fAmbientTargetVolume = 0.7f;
    g_EngineObject.m_fAmbientVolume = 0.35f;
    // Equality with Block also fixes the order of the fields: the next name is written before the
    // current one.
    EXPECT_EQ(SaveBlock(), Block("sounds\\rain.wav", "sounds\\wind.wav", 0.7f, 0.35f));
    EXPECT_TRUE(g_SoundMgr.Device());
    // A null file must not be touched. Nothing is checked here: the calls only have to return.
    g_EngineObject.Save(nullptr); // nothing
    g_EngineObject.Load(nullptr);
}

TEST_F(BehaviourSaveTest, LoadingRestartsTheCurrentSoundAtItsSavedVolume) {
    g_EngineObject.m_pLastShaker = Make(OT_LIGHT, {}, "shaker");
    // Only the current name (wind) has a file, so only it can start a sound. The next name is
    // restored as text alone.
    LoadBlock(Block("sounds\\next.wav", "sounds\\wind.wav", 0.6f, 0.2f));
    // A load also forgets the last shaker object.
    EXPECT_EQ(g_EngineObject.m_pLastShaker, nullptr);
    EXPECT_STREQ(g_EngineObject.m_szNextAmbientSound, "sounds\\next.wav");
    EXPECT_STREQ(g_EngineObject.m_szAmbientSound, "sounds\\wind.wav");
    EXPECT_FLOAT_EQ(g_EngineObject.m_fAmbientTargetVolume, 0.6f);
    EXPECT_FLOAT_EQ(g_EngineObject.m_fAmbientVolume, 0.2f);
    ASSERT_TRUE(g_EngineObject.m_pAmbientSound);
    // The restarted sound plays at the saved current volume (0.2), not at the target (0.6) it was
    // fading toward.
    EXPECT_FLOAT_EQ(g_EngineObject.m_pAmbientSound->fVolume, 0.2f); // the current volume, not the target
    EXPECT_TRUE(g_EngineObject.m_pAmbientSound->bLoop);
}

TEST_F(BehaviourSaveTest, LoadingAnEmptyCurrentNameDropsThePlayingSound) {
    // The first load starts wind, so one sound is live.
    LoadBlock(Block("", "sounds\\wind.wav", 0.6f, 0.2f));
    ASSERT_TRUE(g_EngineObject.m_pAmbientSound);
    EXPECT_EQ(LiveSounds(), 1);
    // Loading an empty current name then releases that sound, not just the pointer: the live count
    // drops from 1 to 0.
    LoadBlock(Block("", "", 0.0f, 0.0f));
    EXPECT_EQ(g_EngineObject.m_pAmbientSound, nullptr);
    EXPECT_EQ(LiveSounds(), 0);
}

TEST_F(BehaviourSaveTest, EveryTruncationOfABlockIsRefusedWhole) {
    const std::vector<uint8_t> whole = Block("sounds\\next.wav", "sounds\\wind.wav", 0.6f, 0.2f);
    // The whole block is 19 + 19 + 8 = 46 bytes, so n runs over every prefix from 0 to 45 bytes.
    // Each prefix cuts the block inside a length, a name or a volume.
    for (size_t n = 0; n < whole.size(); ++n) {
        // Non-empty old values set before each load show that a refused block clears the fields to
        // empty and zero, rather than leaving the old values or a half-read mix.
        std::strcpy(g_EngineObject.m_szAmbientSound, "sounds\\old.wav");
        g_EngineObject.m_fAmbientVolume = 0.5f;
        MarkConsole();
        LoadBlock(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
        EXPECT_TRUE(Printed("the behaviour block is damaged")) << n;
        EXPECT_STREQ(g_EngineObject.m_szAmbientSound, "") << n;
        EXPECT_STREQ(g_EngineObject.m_szNextAmbientSound, "") << n;
        EXPECT_EQ(g_EngineObject.m_fAmbientVolume, 0.0f) << n;
        EXPECT_EQ(g_EngineObject.m_pAmbientSound, nullptr) << n;
    }
}

// The fixed seed makes the 2000 rounds the same on every run. Any outcome is allowed except names
// that overrun their fields: a strlen below AMBIENT_NAME_LEN means the terminator lies inside the
// array.
TEST_F(BehaviourSaveTest, FuzzedBlocksAreTakenWholeOrRefused) {
    const std::vector<uint8_t> whole = Block("sounds\\next.wav", "sounds\\wind.wav", 0.6f, 0.2f);
    os::Srand(1234);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b = whole;
        // Rand() % 4 is 0 to 3, so each round changes 1 to 4 bytes. The same byte may be hit
        // twice, or get its old value back.
        const int flips = 1 + os::Rand() % 4;
        for (int i = 0; i < flips; ++i)
            b[size_t(os::Rand()) % b.size()] = uint8_t(os::Rand());
        LoadBlock(b);
        // Whatever came in fits the fields and is terminated.
        EXPECT_LT(std::strlen(g_EngineObject.m_szAmbientSound), size_t(EEngineObject::AMBIENT_NAME_LEN));
        EXPECT_LT(std::strlen(g_EngineObject.m_szNextAmbientSound), size_t(EEngineObject::AMBIENT_NAME_LEN));
    }
    // A length that claims more than the field holds is refused.
    std::vector<uint8_t> huge = whole;
    // Bytes 0 and 1 are the low bytes of the first name's length, so 15 becomes 0xFFFF (65535). No
    // name field can hold that.
    huge[0] = 0xFF;
    huge[1] = 0xFF;
    MarkConsole();
    LoadBlock(huge);
    EXPECT_TRUE(Printed("the behaviour block is damaged"));
}

TEST_F(BehaviourSaveTest, TheWorldHooksResetTheLayerAndItsFinder) {
    g_EngineObject.m_pLastShaker = Make(OT_LIGHT, {}, "shaker");
    g_EngineObject.m_fAmbientVolume = 0.4f;
    std::strcpy(g_EngineObject.m_szNextAmbientSound, "sounds\\wind.wav");
    g_EngineObject.SetDirectionPointer("shaker");
    g_EngineObject.m_bCameraPositioning = true;
    g_EngineObject.m_fCameraBlend = 0.5f;
    // Every value set above is a leftover from a previous world, and opening a world resets each
    // one. It also creates the camera finder with its fixed range, angle and position.
    g_EngineObject.OnWorldOpen();
    EXPECT_EQ(g_EngineObject.m_pLastShaker, nullptr);
    EXPECT_NE(g_EngineObject.m_pCameraFinder, nullptr);
    EXPECT_FLOAT_EQ(g_EngineObject.m_fFinderRange, 10000.0f);
    EXPECT_FLOAT_EQ(g_EngineObject.m_fFinderAngle, 1.5707964f);
    EXPECT_EQ(g_EngineObject.m_vFinderPosition, math::Vec3(1, 0, 0));
    EXPECT_EQ(g_EngineObject.m_fAmbientVolume, 0.0f);
    EXPECT_STREQ(g_EngineObject.m_szNextAmbientSound, "");
    EXPECT_EQ(g_EngineObject.m_hDirectionPointer, nullptr);
    EXPECT_FALSE(g_EngineObject.m_bCameraPositioning);
    EXPECT_EQ(g_EngineObject.m_fCameraBlend, 0.0f);
    EXPECT_FLOAT_EQ(CurrentFOV, FOV);

    // Loading wind gives the world a live sound, so the close below has something to drop.
    LoadBlock(Block("", "sounds\\wind.wav", 0.6f, 0.2f));
    ASSERT_TRUE(g_EngineObject.m_pAmbientSound);
    g_EngineObject.OnWorldClose();
    EXPECT_EQ(g_EngineObject.m_pAmbientSound, nullptr);
    EXPECT_STREQ(g_EngineObject.m_szAmbientSound, "");
    EXPECT_EQ(g_EngineObject.m_pCameraFinder, nullptr);
    // A count of zero shows that closing frees the sound in the manager too, not only the layer's
    // pointer to it.
    EXPECT_EQ(LiveSounds(), 0);
}

// ---- A world saved in the middle of its actions ----------------------------------------------------

class MidActionSaveTest : public BehaviourSaveTest {
  protected:
    // Holds every compared value as floats in one flat list: flags and counters are cast, so a
    // defaulted == compares the whole world state exactly.
    struct Snapshot {
        std::vector<float> values;
        bool operator==(const Snapshot&) const = default;
    };

    // Five world objects, each exercising one kind of saved progress. The lift moves 200 units at
    // 40 a second and turns, then passes its action to the bell after 3 s. The door swings with a
    // knob. The bomb counts 4 s to death. The spawner respawns "grunt". The player stands far off
    // at (5000, 0, 5000), so he is away from every object while the actions run.
    void BuildWorld() {
        lift_ = World(Make(OT_MESH, {0, 0, 0}, "lift"));
        auto lift = NewAction();
        lift->fMoving2 = 1;
        lift->fMoving4 = 40;
        lift->fMoving5 = 200;
        lift->fRotation1 = 1.5f;
        lift->fRotation4 = 0.2f;
        lift->fRotationAcceleration = 0.3f;
        std::strcpy(lift->szGiveActionToMesh, "bell");
        lift->fGiveActionToDelay = 3.0f;
        SetObjectAction(lift_, *lift);

        door_ = World(Make(OT_MESH, {400, 0, 0}, "door"));
        auto door = NewAction();
        door->dwDoor1 = 1;
        door->dwDoor2 = 0;
        door->fDoor3 = 90;
        door->fDoor4 = 30;
        door->dwKnobGeneral1 = 1;
        door->fKnobGeneral2 = 40;
        door->fKnobGeneral3 = 80;
        SetObjectAction(door_, *door);

        bell_ = World(Make(OT_LIGHT, {0, 0, 900}, "bell"));
        SetObjectAction(bell_, *NewAction());

        bomb_ = World(Make(OT_MESH, {-400, 0, 0}, "bomb"));
        SetObjectDeathParams(bomb_, *NewDeath());

        spawner_ = World(Make(OT_LIGHT, {0, 0, -900}, "spawner"));
        auto spawn = NewAction();
        std::strcpy(spawn->szRespawnCharacterName, "grunt");
        spawn->fRespawnParams1 = 2.0f;
        spawn->iRespawnParams2 = 5;
        SetObjectAction(spawner_, *spawn);

        SetPlayer({5000, 0, 5000});
        g_EngineObject.RunAction(lift_, false);
        g_EngineObject.RunAction(door_, false);
        g_EngineObject.RunAction(spawner_, false);
        // The countdown is set after the runs. After 1.2 s the bomb still lives, and after 4 more
        // seconds it must be dying.
        bomb_->fDeathCountdown = 4.0f;
        g_EngineObject.SetAmbientSound("sounds\\wind.wav", 0.5f);
    }
    // Sets bWorldObject on each object that the mid-action tests build and compare.
    static ObjectRecord* World(ObjectRecord* h) {
        h->bWorldObject = 1;
        return h;
    }
    // Marks every used character slot dead. Run calls it before each frame, so any character the
    // spawner brought back in the last frame is dead before the next one runs.
    static void KillCharacters() {
        for (strpostac& p : g_PostacMgr.m_Postacie)
            if (p.bUsed) p.bDead = true;
    }
    // Frames with the characters killed as soon as they come back.
    static void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            KillCharacters();
            Frame(0.1f);
        }
    }
    // Reads twenty fields and the whole fRun1264 array of each object, always in the order lift,
    // door, bell, bomb, spawner, then the two ambient volumes. Equal snapshots therefore mean the
    // same values in the same places.
    Snapshot Take() const {
        Snapshot s;
        for (const ObjectRecord* h : {lift_, door_, bell_, bomb_, spawner_}) {
            s.values.insert(s.values.end(), {h->vPosition.x,
                                             h->vPosition.y,
                                             h->vPosition.z,
                                             h->Orientation.quaternion.x,
                                             h->Orientation.quaternion.y,
                                             h->Orientation.quaternion.z,
                                             h->Orientation.quaternion.w,
                                             float(h->bInMotion),
                                             float(h->bAtDestination),
                                             float(h->bHasRun),
                                             float(h->bPassOnPending),
                                             h->fPassOnTimer,
                                             h->fTimeSinceFired,
                                             float(h->bKnobPhase),
                                             h->fKnobAngle,
                                             h->fDoorTarget,
                                             float(h->bDying),
                                             h->fDeathCountdown,
                                             float(h->iRespawnCount),
                                             h->fRespawnTimer});
            s.values.insert(s.values.end(), std::begin(h->fRun1264), std::end(h->fRun1264));
        }
        s.values.push_back(g_EngineObject.m_fAmbientVolume);
        s.values.push_back(g_EngineObject.m_fAmbientTargetVolume);
        return s;
    }

    ObjectRecord* lift_ = nullptr;
    ObjectRecord* door_ = nullptr;
    ObjectRecord* bell_ = nullptr;
    ObjectRecord* bomb_ = nullptr;
    ObjectRecord* spawner_ = nullptr;
};

TEST_F(MidActionSaveTest, ALoadedWorldCarriesOnAsTheSavedOneWould) {
    BuildWorld();
    // Twelve frames of 0.1 s make 1.2 s: short of the bell's 3 s delay and the bomb's 4 s.
    Run(12); // the lift and the door half way, the bell's pass-on waiting, the bomb ticking
    ASSERT_TRUE(lift_->bInMotion);
    ASSERT_TRUE(lift_->bPassOnPending);
    ASSERT_TRUE(door_->bInMotion);
    ASSERT_FALSE(bomb_->bDying);
    ASSERT_GE(spawner_->iRespawnCount, 1);
    const Snapshot saved = Take();

    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    // The engine and the layer write into one file with nothing between them, so the load further
    // down must read them back in the same order.
    g_Engine.Save(f);
    g_EngineObject.Save(f);

    // Another 4 s brings the total to 5.2 s. That passes the 3 s pass-on and the 4 s countdown,
    // which the next lines check.
    Run(40);
    const Snapshot expected = Take();
    // The world has to differ from the saved one here; otherwise a load that restores nothing
    // would still pass the check below.
    ASSERT_NE(expected, saved);
    EXPECT_TRUE(bomb_->bDying);
    EXPECT_TRUE(bell_->bHasRun);

    std::rewind(f);
    g_Engine.Load(f);
    g_EngineObject.Load(f);
    fOwner.Close();
    // Right after the load, every compared value is back to its saved value.
    EXPECT_EQ(Take(), saved);
    // Character slots are cleared before the replay; they are not among the compared values.
    for (strpostac& p : g_PostacMgr.m_Postacie)
        p = strpostac{};
    bell_->bHasRun = 0;

    Run(40);
    // Replaying the same 40 frames from the loaded state must reach the very same floats as the
    // first run, so the load left nothing behind that changes the outcome.
    EXPECT_EQ(Take(), expected);
    EXPECT_TRUE(bomb_->bDying);
    EXPECT_TRUE(bell_->bHasRun);
}

TEST_F(MidActionSaveTest, ADeadObjectStaysDeadAcrossALoad) {
    BuildWorld();
    // The death is started directly rather than by the countdown. bDying is then cleared after the
    // save, so only the load can set it again.
    g_EngineObject.HandleDeath(bomb_, nullptr, nullptr);
    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    g_Engine.Save(f);
    g_EngineObject.Save(f);
    bomb_->bDying = 0;
    std::rewind(f);
    g_Engine.Load(f);
    g_EngineObject.Load(f);
    fOwner.Close();
    EXPECT_TRUE(bomb_->bDying);
}

} // namespace
