// The character table and the per-world parts that need no device: taking
// slots from a description, the look-ups by name and by model, the picks
// among a phase's next phases, the hats file and the sound preload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "platform/os/Os.h"
#include "sound/SoundWave.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "world/ObjectRecord.h"

namespace postac_table_test {

namespace {

constexpr const char* kMark = "-- character table test --";

// Printed at the start of every test, so console checks such as PrintedStartSince read only the
// lines this test produced.
class PostacTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = FreshTestDir("zt_postac_table_");
        oldStart_ = os::StartDirectory();
        std::filesystem::create_directories(dir_ / "scripts");
        // Relative script paths such as "scripts\\t.txt" now resolve inside the test's own
        // directory.
        os::SetStartDirectory(dir_.string());
        mgr_ = std::make_unique<PostacMgr>();
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // The manager is destroyed, and the sound cache emptied, before the directory its files
        // came from is removed and the old start directory is restored.
        mgr_->Destroy();
        mgr_.reset();
        g_SoundCache.Clear();
        os::SetStartDirectory(oldStart_);
        std::filesystem::remove_all(dir_);
    }
    // Parent folders are made first, and binary mode writes the text's "\n" endings as they stand.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // Writes the text with forward slashes and loads it with a backslash path, then returns the
    // description named "guard", or nullptr when the text declares none.
    strPostacDsc* Script(const std::string& text) {
        Write("scripts/t.txt", text);
        mgr_->LoadPostacFile("scripts\\t.txt");
        return mgr_->FindDescription("guard");
    }

    std::filesystem::path dir_;
    std::string oldStart_;
    std::unique_ptr<PostacMgr> mgr_;
};

// AllocPostac(nullptr) refuses; each later call takes the next free slot in order, with dwIndex
// equal to its slot. The slot copies the description: "HP 80" becomes fHealth 80, the three flag
// lines each give 1, and the contact distance is 900. Both factors start at 1, and there is no
// phase because the script defines none.
TEST_F(PostacTableTest, AllocationCopiesTheDescriptionAndTheFullTableChangesNothing) {
    strPostacDsc* d = Script("postac guard\nHP 80\nhero\ncivilian\nzbrojny\nodleglosc_kontaktu 900\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(mgr_->AllocPostac(nullptr), nullptr);
    for (int i = 0; i < PostacMgr::MAX_POSTACIE; ++i) {
        strpostac* p = mgr_->AllocPostac(d);
        ASSERT_EQ(p, &mgr_->m_Postacie[i]);
        EXPECT_EQ(p->dwIndex, uint32_t(i));
        // Each slot is stamped with a name, so that a refused allocation on the full table that
        // overwrote a slot would show in the final loop.
        snprintf(p->szName, sizeof p->szName, "c%d", i);
    }
    const strpostac& first = mgr_->m_Postacie[0];
    EXPECT_TRUE(first.bUsed);
    EXPECT_EQ(first.pDsc, d);
    EXPECT_FLOAT_EQ(first.fHealth, 80.0f);
    EXPECT_EQ(first.bHero + first.bCivilian + first.bZbrojny, 3);
    EXPECT_FLOAT_EQ(first.fContactDistance, 900.0f);
    EXPECT_FLOAT_EQ(first.fFactors[0], 1.0f);
    EXPECT_FLOAT_EQ(first.fFactors[1], 1.0f);
    EXPECT_EQ(first.pFaza, nullptr);

    // With all MAX_POSTACIE slots used, allocation returns nullptr, and every stamped name is left
    // as it was.
    EXPECT_EQ(mgr_->AllocPostac(d), nullptr);
    for (int i = 0; i < PostacMgr::MAX_POSTACIE; ++i)
        EXPECT_EQ(std::string(mgr_->m_Postacie[i].szName), "c" + std::to_string(i));
}

// The description lookup ignores case, so "GUARD" finds "guard". A yaw of about a quarter turn
// puts forward off the z axis, and facing, body and start orientation all take that forward.
TEST_F(PostacTableTest, CreatePostacPlacesTheCharacterOrNamesTheMissingDescription) {
    Script("postac guard\n");
    orientation o;
    o.InitYawPitchRoll(1.5707964f, 0, 0);
    strpostac* p = mgr_->CreatePostac("GUARD", {1, 2, 3}, o);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->vPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(p->vPosition.z, 3.0f);
    EXPECT_NEAR(p->vFacing.x, o.forward.x, 1e-6f);
    EXPECT_NEAR(p->vFacing.z, o.forward.z, 1e-6f);
    EXPECT_NEAR(p->oBody.forward.x, o.forward.x, 1e-6f);
    EXPECT_NEAR(p->oStart.forward.x, o.forward.x, 1e-6f);

    // An unknown description gives nullptr and a console line naming it.
    EXPECT_EQ(mgr_->CreatePostac("ghost", {}, o), nullptr);
    EXPECT_TRUE(support::PrintedStartSince(kMark, "Nie ma description ghost"));
}

// Two slots have names that differ only in case. Without skipping the dead, the first slot ("jan",
// dead) matches; with skipping, the second matches. An empty name, a null name and an absent name
// all give nullptr.
TEST_F(PostacTableTest, NameLookupsIgnoreCaseAndMaySkipTheDead) {
    strPostacDsc* d = Script("postac guard\n");
    strpostac* dead = mgr_->AllocPostac(d);
    strpostac* alive = mgr_->AllocPostac(d);
    snprintf(dead->szName, sizeof dead->szName, "jan");
    snprintf(alive->szName, sizeof alive->szName, "Jan");
    dead->bDead = true;
    EXPECT_EQ(mgr_->FindByName("JAN", false), dead);
    EXPECT_EQ(mgr_->FindByName("JAN", true), alive);
    EXPECT_EQ(mgr_->FindByName("", false), nullptr);
    EXPECT_EQ(mgr_->FindByName(nullptr, false), nullptr);
    EXPECT_EQ(mgr_->FindByName("piotr", false), nullptr);
}

// Only hObjects[0] identifies a character: its weapon object does not, a null object does not, and
// neither does a slot whose bUsed is cleared.
TEST_F(PostacTableTest, FindByObjectFindsOnlyAModel) {
    strPostacDsc* d = Script("postac guard\n");
    ObjectRecord model, weapon;
    strpostac* p = mgr_->AllocPostac(d);
    p->hObjects[0] = &model;
    p->hWeapon = &weapon;
    EXPECT_EQ(mgr_->FindByObject(&model), p);
    EXPECT_EQ(mgr_->FindByObject(&weapon), nullptr);
    EXPECT_EQ(mgr_->FindByObject(nullptr), nullptr);
    p->bUsed = false;
    EXPECT_EQ(mgr_->FindByObject(&model), nullptr);
    p->bUsed = true;
}

// Phase "one" lists one on_koniec and three on_closer names, and phase "none" lists none. A
// character with no phase, a null character and an empty list all pick "". The fixed seed makes
// the 60 draws repeat from run to run, and every one of a, b and c turns up.
TEST_F(PostacTableTest, PicksComeFromTheCurrentPhasesLists) {
    strPostacDsc* d = Script("postac guard\nfaza one\non_koniec only\non_closer a\non_closer b\non_closer c\n"
                             "faza none\n");
    strpostac* p = mgr_->AllocPostac(d);
    EXPECT_STREQ(mgr_->PickOnKoniec(p), "");
    EXPECT_STREQ(mgr_->PickOnKoniec(nullptr), "");
    p->pFaza = mgr_->FindFaza(d, "none");
    EXPECT_STREQ(mgr_->PickOnKoniec(p), "");
    EXPECT_STREQ(mgr_->PickOnCloserWidzi(p), "");
    EXPECT_FALSE(mgr_->HasContactPhases(p));
    p->pFaza = mgr_->FindFaza(d, "one");
    os::Srand(7);
    bool seen[3] = {};
    for (int i = 0; i < 60; ++i) {
        EXPECT_STREQ(mgr_->PickOnKoniec(p), "only");
        const std::string c = mgr_->PickOnCloser(p);
        ASSERT_TRUE(c == "a" || c == "b" || c == "c") << c;
        // c[0] - 'a' maps "a", "b" and "c" to 0, 1 and 2.
        seen[c[0] - 'a'] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// The hat and socket lines before the first model line leave no record: record 0 is m0.x. Nine
// models with nine hats each are written, but only 8 records of 8 hats are kept. The model name
// stops at its first word, "trailing" is dropped, and "HAT" in capitals is still read. Hat names
// are model index then hat index, so h07.x is model 0's eighth hat.
TEST_F(PostacTableTest, HatsFileFillsAtMostEightRecordsOfEightHats) {
    std::string text = "hat early.x\nsocket early\n";
    for (int m = 0; m < 9; ++m) {
        text += "model m" + std::to_string(m) + ".x trailing\nsocket hat\n";
        for (int h = 0; h < 9; ++h)
            text += "HAT h" + std::to_string(m) + std::to_string(h) + ".x\n";
    }
    Write("scripts/character_hats.txt", text);
    mgr_->LoadCharacterHats();
    EXPECT_EQ(mgr_->m_dwHatCount, 8u);
    EXPECT_STREQ(mgr_->m_Hats[0].model, "m0.x");
    EXPECT_STREQ(mgr_->m_Hats[0].socket, "hat");
    EXPECT_EQ(mgr_->m_Hats[0].hat_count, 8u);
    EXPECT_STREQ(mgr_->m_Hats[0].hat[7], "h07.x");
    EXPECT_STREQ(mgr_->m_Hats[7].model, "m7.x");
    EXPECT_STREQ(mgr_->m_Hats[7].hat[0], "h70.x");

    // With the file gone, a reload leaves the count at 0 and record 0 empty.
    std::filesystem::remove(dir_ / "scripts" / "character_hats.txt");
    mgr_->LoadCharacterHats();
    EXPECT_EQ(mgr_->m_dwHatCount, 0u);
    EXPECT_STREQ(mgr_->m_Hats[0].model, "");
    EXPECT_EQ(mgr_->m_Hats[0].hat_count, 0u);
}

// Init runs with no device, so the view-lines vertex buffer cannot be made. It prints that, and no
// "fake_hero" character is created, either in the pointer or in the table.
TEST_F(PostacTableTest, WorldOpenWithoutViewLinesSaysSoAndMakesNoFakeHero) {
    Write("scripts/postacie.txt", "postac guard\n");
    mgr_->LoadPostacie();
    mgr_->Init();
    EXPECT_TRUE(support::PrintedStartSince(kMark, "Failed to create VB for View Lines"));
    EXPECT_EQ(mgr_->m_pFakeHero, nullptr);
    EXPECT_EQ(mgr_->FindByName("fake_hero", false), nullptr);
}

// One wave from the source tree is copied to guile/v1, Hero/v1 and Hero/v2. "guard" says v1 in
// phase a and v2 (say_s) in phase b. Preloading an unknown description caches nothing. For guard,
// v1 is taken from guile and not from Hero, while v2 exists only under Hero. sounds_preloaded then
// marks the description, so after the cache is cleared a second preload loads nothing.
TEST_F(PostacTableTest, VoicePreloadTakesTheFirstFolderThatHasTheLineOncePerDescription) {
    const auto wav = std::filesystem::path(ZT_SOURCE_DIR) / "data" / "voices" / "Hero" / "hero0jump0.wav";
    for (const char* to : {"voices/guile/v1.wav", "voices/Hero/v1.wav", "voices/Hero/v2.wav"}) {
        std::filesystem::create_directories((dir_ / to).parent_path());
        std::filesystem::copy_file(wav, dir_ / to);
    }
    Script("postac guard\nfaza a\nsay v1\nfaza b\nsay_s v2\n");
    mgr_->PreloadCharacterSounds("nobody");
    EXPECT_FALSE(g_SoundCache.IsCached("voices\\guile\\v1.wav"));
    mgr_->PreloadCharacterSounds("guard");
    EXPECT_TRUE(g_SoundCache.IsCached("voices\\guile\\v1.wav"));
    EXPECT_FALSE(g_SoundCache.IsCached("voices\\Hero\\v1.wav"));
    EXPECT_TRUE(g_SoundCache.IsCached("voices\\Hero\\v2.wav"));
    EXPECT_EQ(mgr_->FindDescription("guard")->sounds_preloaded, 1);
    g_SoundCache.Clear();
    mgr_->PreloadCharacterSounds("guard");
    EXPECT_FALSE(g_SoundCache.IsCached("voices\\guile\\v1.wav"));
}

} // namespace

} // namespace postac_table_test
