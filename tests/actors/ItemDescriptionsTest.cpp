// The items file: what the reader makes of small texts (every keyword
// group, the edge cases of the format, cut strings, bad numbers, repeated
// names) and the look-ups by name and by id.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"

namespace {

// Printed into the console at the end of SetUp, so each test's checks only look at lines written
// after its own start.
constexpr const char* kMark = "-- item descriptions test --";

// True when a console line starting with text was printed after this test's mark.
bool Printed(const std::string& text) {
    return support::PrintedStartSince(kMark, text);
}

// Each test gets its own start directory holding afx with two real effect files and an empty
// scripts folder. Effect look-ups in the item file then resolve only "flash" and "spark_small".
class ItemDescriptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = FreshTestDir("zt_items_");
        // The old start directory is kept so TearDown can put it back before the test directory is
        // removed.
        oldStart_ = os::StartDirectory();
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "afx");
        fs::create_directories(dir_ / "scripts");
        for (const char* fx : {"flash.afx", "spark_small.afx"})
            fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "afx" / fx, dir_ / "afx" / fx);
        os::SetStartDirectory(dir_.string());
        // Effects are loaded after the start directory is switched, so the effect manager holds
        // exactly the two copied files.
        g_FxMgr.LoadAll();
        g_Console.Print(kMark);
    }
    void TearDown() override {
        mgr_.FreeDescriptions();
        std::filesystem::remove_all(dir_ / "afx");
        // Run after the afx folder is gone, so the effect manager is left empty and the next test
        // starts with no effects from this one.
        g_FxMgr.LoadAll(); // nothing cached after the test
        os::SetStartDirectory(oldStart_);
        std::filesystem::remove_all(dir_);
    }
    void Load(const std::string& text) {
        // Overwrites the items file on every call, then parses it into mgr_.
        std::ofstream(dir_ / "scripts" / "items.txt", std::ios::binary) << text;
        mgr_.LoadDescriptions();
    }
    // Walks the list from m_pDescriptions through pNext; with no file or an empty file the head is
    // null and the count is 0.
    int Count() const {
        int n = 0;
        for (const ItemDescription* d = mgr_.m_pDescriptions; d; d = d->pNext)
            ++n;
        return n;
    }

    std::filesystem::path dir_;
    std::string oldStart_;
    ItemMgr mgr_;
};

// ---- One block, one keyword group at a time -----------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text; // the lines after "item gun"
    // Runs on the single description named "gun" that the text makes.
    std::function<void(const ItemDescription&)> check;
};

class ItemKeywords : public ItemDescriptionsTest, public ::testing::WithParamInterface<ParseCase> {};

// Every case is one "item gun" block, found again by its key name before its fields are checked.
TEST_P(ItemKeywords, FillTheirFields) {
    Load(std::string("item gun\n") + GetParam().text);
    const ItemDescription* d = mgr_.FindDescription("gun");
    ASSERT_NE(d, nullptr);
    GetParam().check(*d);
}

// 300 characters, longer than every string field and than one line of the reader.
const std::string kLongText(300, 'x');

const ParseCase kParseCases[] = {
    {"Defaults", "",
     [](const ItemDescription& d) {
         // A block with no keywords keeps these defaults. fReloadAnimCoef is the only field here
         // that starts at a value other than zero.
         EXPECT_FLOAT_EQ(d.fReloadAnimCoef, 1.0f);
         EXPECT_EQ(d.dwUniqueId, 0u);
         EXPECT_EQ(d.bWeapon, 0);
         EXPECT_EQ(d.bCanAim, 0);
         EXPECT_FLOAT_EQ(d.fShootDelay, 0.0f);
         EXPECT_FLOAT_EQ(d.fScale, 0.0f);
         EXPECT_STREQ(d.szDropObject, "");
         EXPECT_EQ(d.PlayerShootFx.dwCount, 0u);
     }},
    {"Identity", "Name  Heckler MP5 \nanim_add_name _mp\nUnique_Id 3\n",
     [](const ItemDescription& d) {
         EXPECT_STREQ(d.szName, "Heckler MP5");
         EXPECT_STREQ(d.szAnimAddName, "_mp");
         EXPECT_EQ(d.dwUniqueId, 3u);
     }},
    {"KindFlagsAnyCase",
     "WEAPON\npainkiller\nLethal\nSingle_Shot\nfull_ammo\npowerful_bullet\nRocket_Launcher\nGrenade_"
     "Launcher\n"
     "Bright_Bullet\nShotgun\nGrenade\nBig_Gun\nLaser\nLatarka\nSnajper_Celownik\nGLauncher_Celownik\nMP_"
     "Celownik\n",
     [](const ItemDescription& d) {
         for (uint8_t flag :
              {d.bWeapon, d.bPainkiller, d.bLethal, d.bSingleShot, d.bFullAmmo, d.bPowerfulBullet,
               d.bRocketLauncher, d.bGrenadeLauncher, d.bBrightBullet, d.bShotgun, d.bGrenade, d.bBigGun,
               d.bLaser, d.bLatarka, d.bSnajperCelownik, d.bGLauncherCelownik, d.bMPCelownik})
             EXPECT_EQ(flag, 1);
     }},
    {"Numbers",
     "rotateY 0.25\nrotateY_aim 0.5\nrotateX 1.5\nrotateX_aim 2\nslow_down 5\nreload_anim_coef 0.5\nHit "
     "7\nEnemy_Hit 8\n"
     "Partner_Hit 9\ndispersion 10\nHitBack 11\nShoot_Delay 0.125\nShoot_Delay_Last 13\nAim_Fov 1.25\nScale "
     "15\n"
     "Movement 1.75\n",
     [](const ItemDescription& d) {
         const float got[] = {d.fRotateY, d.fRotateYAim, d.fRotateX,    d.fRotateXAim,    d.fSlowDown,
                              d.fHit,     d.fEnemyHit,   d.fPartnerHit, d.fDispersion,    d.fHitBack,
                              d.fAimFov,  d.fScale,      d.fMovement,   d.fShootDelayLast};
         // Listed in the order of got, so 13 for Shoot_Delay_Last comes last, although the text
         // gives it before Aim_Fov.
         const float want[] = {0.25f, 0.5f, 1.5f, 2, 5, 7, 8, 9, 10, 11, 1.25f, 15, 1.75f, 13};
         for (size_t i = 0; i < std::size(want); ++i)
             EXPECT_FLOAT_EQ(got[i], want[i]) << i;
         EXPECT_FLOAT_EQ(d.fReloadAnimCoef, 0.5f);
         EXPECT_FLOAT_EQ(d.fShootDelay, 0.125f);
     }},
    {"NanAndGarbageReadZero", "Shoot_Delay_Last nan\nScale inf\nAmmo many\nMovement 2.5cm\nHit\n",
     [](const ItemDescription& d) {
         EXPECT_FLOAT_EQ(d.fShootDelayLast, 0.0f);
         EXPECT_FLOAT_EQ(d.fScale, 0.0f);
         EXPECT_EQ(d.dwAmmo, 0u);
         // A number followed by other characters keeps its leading digits, so "2.5cm" reads 2.5.
         // nan, inf, a word, or no value at all each read zero.
         EXPECT_FLOAT_EQ(d.fMovement, 2.5f);
         EXPECT_FLOAT_EQ(d.fHit, 0.0f);
     }},
    {"Counts", "Ammo 30\nMax_Ammo_Carried 120\n",
     [](const ItemDescription& d) {
         EXPECT_EQ(d.dwAmmo, 30u);
         EXPECT_EQ(d.dwMaxAmmoCarried, 120u);
     }},
    {"IconsModelsSocketsSounds",
     "Ico_Otherweap a.tga\nIco_Currweap b.tga\nAmmo_Icon c.tga\nTop_Icon d.tga\n"
     "Drop_Object prefabs\\pickup\\mp.x\nHeld_Object models\\!bronie\\mp\\mp.x\nEnemySocketR weapon\n"
     "EnemySocketL left hand\nLight_Socket light\nSocket_Hit hit\nShoot_Socket muzzle\nShoot_Socket_Enemy "
     "enemy\n"
     "Reload_Sound sounds\\r.wav\nDraw_Sound sounds\\d.wav\n",
     [](const ItemDescription& d) {
         EXPECT_STREQ(d.szIcoOtherweap, "a.tga");
         EXPECT_STREQ(d.szIcoCurrweap, "b.tga");
         EXPECT_STREQ(d.szAmmoIcon, "c.tga");
         EXPECT_STREQ(d.szTopIcon, "d.tga");
         EXPECT_STREQ(d.szDropObject, "prefabs\\pickup\\mp.x");
         EXPECT_STREQ(d.szHeldObject, "models\\!bronie\\mp\\mp.x");
         EXPECT_STREQ(d.szEnemySocketR, "weapon");
         EXPECT_STREQ(d.szEnemySocketL, "left hand");
         EXPECT_STREQ(d.szLightSocket, "light");
         EXPECT_STREQ(d.szSocketHit, "hit");
         EXPECT_STREQ(d.szShootSocket, "muzzle");
         EXPECT_STREQ(d.szShootSocketEnemy, "enemy");
         EXPECT_STREQ(d.szReloadSound, "sounds\\r.wav");
         EXPECT_STREQ(d.szDrawSound, "sounds\\d.wav");
     }},
    {"AnimationsInKeywordOrder",
     "Anim_Select s9\nAnim_Bieg s8\nAnim_Aim s7\nAnim_Reload s6\nAnim_Hit2 s5\nAnim_Hit s4\nAnim_Idle s3\n"
     "Anim_Last_Bullet_Shoot s2\nAnim_Shoot s1\n",
     [](const ItemDescription& d) {
         // The keywords are written from Anim_Select down to Anim_Shoot, and s1 to s9 land at
         // indices 0 to 8. Anim_Shoot is therefore index 0 and Anim_Select index 8.
         for (int i = 0; i < ItemDescription::NUM_ANIMS; ++i)
             EXPECT_EQ(std::string(d.szAnims[i]), "s" + std::to_string(i + 1));
     }},
    {"PositionsAndAiming", "Carried_Pos 1 -2 3.5\nAim_Pos 4 5 6\n",
     [](const ItemDescription& d) {
         EXPECT_FLOAT_EQ(d.vCarriedPos[0], 1.0f);
         EXPECT_FLOAT_EQ(d.vCarriedPos[1], -2.0f);
         EXPECT_FLOAT_EQ(d.vCarriedPos[2], 3.5f);
         EXPECT_FLOAT_EQ(d.vAimPos[2], 6.0f);
         EXPECT_EQ(d.bCanAim, 1);
     }},
    {"AimPosThenNoAim", "Aim_Pos 1 2 3\nno_aim\n", [](const ItemDescription& d) { EXPECT_EQ(d.bCanAim, 0); }},
    {"NoAimThenAimPos", "no_aim\nAim_Pos 1 2 3\n", [](const ItemDescription& d) { EXPECT_EQ(d.bCanAim, 1); }},
    {"RepeatedKeywordKeepsTheLast", "Ammo 5\nAmmo 7\nName a\nName b\n",
     [](const ItemDescription& d) {
         EXPECT_EQ(d.dwAmmo, 7u);
         EXPECT_STREQ(d.szName, "b");
     }},
    {"SoundListsKeepTheFirstEight",
     "Shoot_Sound s1\nShoot_Sound s2\nShoot_Sound s3\nShoot_Sound s4\nShoot_Sound s5\nShoot_Sound s6\n"
     "Shoot_Sound s7\nShoot_Sound s8\nShoot_Sound s9\nShoot_Sound_Enemy e1\n",
     [](const ItemDescription& d) {
         // Nine Shoot_Sound lines give eight names: the ninth is dropped, and the separate enemy
         // list is not affected.
         ASSERT_EQ(d.ShootSound.dwCount, 8u);
         for (int i = 0; i < 8; ++i)
             EXPECT_EQ(std::string(d.ShootSound.szNames[i]), "s" + std::to_string(i + 1));
         ASSERT_EQ(d.ShootSoundEnemy.dwCount, 1u);
         EXPECT_STREQ(d.ShootSoundEnemy.szNames[0], "e1");
     }},
    {"EffectListsHoldHandles",
     "Enemy_Shoot_FX flash\nEnemy_Shoot_FX nothing\nPlayer_After_Shoot_FX SPARK_SMALL\nHit_Metal_FX "
     "spark_small\n"
     "Hit_Body_FX flash\nCut_Wood_FX flash\nHit_Plastic_FX flash\n",
     [](const ItemDescription& d) {
         ASSERT_EQ(d.EnemyShootFx.dwCount, 2u);
         EXPECT_EQ(d.EnemyShootFx.pFx[0], g_FxMgr.FindDescription("flash"));
         EXPECT_NE(d.EnemyShootFx.pFx[0], nullptr);
         // The name "nothing" has no effect file, yet the entry is still counted, and the checks
         // below show no report is printed for it.
         EXPECT_EQ(d.EnemyShootFx.pFx[1], nullptr) << "a missing name counts as a null entry";
         ASSERT_EQ(d.PlayerAfterShootFx.dwCount, 1u);
         EXPECT_EQ(d.PlayerAfterShootFx.pFx[0], g_FxMgr.FindDescription("spark_small"));
         EXPECT_EQ(d.HitFx[ItemDescription::METAL].dwCount, 1u);
         EXPECT_EQ(d.HitFx[ItemDescription::BODY].dwCount, 1u);
         EXPECT_EQ(d.HitFx[ItemDescription::PLASTIC].dwCount, 1u);
         EXPECT_EQ(d.CutFx[ItemDescription::WOOD].dwCount, 1u);
         // The name of each effect is matched whatever its case: SPARK_SMALL and spark_small find
         // the same effect.
         EXPECT_FALSE(Printed("Weapon FX failed: ")) << "only the player's shot list reports";
     }},
    {"NoCutKeywordsForCoalGlassPlastic", "Cut_Coal_FX flash\nCut_Glass_FX flash\nCut_Plastic_FX flash\n",
     [](const ItemDescription& d) {
         for (int s : {ItemDescription::COAL, ItemDescription::GLASS, ItemDescription::PLASTIC})
             EXPECT_EQ(d.CutFx[s].dwCount, 0u) << s;
     }},
    {"PlayerShotFxReportsAMissingName", "Player_Shoot_FX flash\nPlayer_Shoot_FX no_such_fx\n",
     [](const ItemDescription& d) {
         ASSERT_EQ(d.PlayerShootFx.dwCount, 2u);
         EXPECT_NE(d.PlayerShootFx.pFx[0], nullptr);
         EXPECT_EQ(d.PlayerShootFx.pFx[1], nullptr);
         EXPECT_TRUE(Printed("Weapon FX failed: no_such_fx"));
     }},
    {"LongStringsAreCutWithTheirNul",
     ("Name " + kLongText + "\nDrop_Object " + kLongText + "\nShoot_Socket " + kLongText + "\nShoot_Sound " +
      kLongText + "\nAmmo 9\n"),
     [](const ItemDescription& d) {
         // Name keeps 63 characters and Shoot_Socket 31. Ammo on the next line still reads 9, so a
         // cut string does not spill into the next field.
         EXPECT_EQ(std::string(d.szName), std::string(63, 'x'));
         // A line holds at most 256 characters: the rest of it comes as a line of its own.
         EXPECT_EQ(std::string(d.szDropObject), std::string(256 - 12, 'x'));
         EXPECT_EQ(std::string(d.szShootSocket), std::string(31, 'x'));
         EXPECT_EQ(d.dwAmmo, 9u) << "the field after the cut string is untouched";
     }},
    {"TabsCountAsBlanksAndOtherWordsAreIgnored",
     "Ammo\t12\nAmmunition 99\n\n   \nComment about Ammo 3\n\tAmmo 4\n",
     [](const ItemDescription& d) { EXPECT_EQ(d.dwAmmo, 12u); }},
};

// Each case is named after its name field, so a failure shows, for example,
// Items/ItemKeywords.Numbers.
INSTANTIATE_TEST_SUITE_P(Items, ItemKeywords, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Values the weapons cannot use ------------------------------------------------------------

const std::string kNines(45, '9');

struct BadValueCase {
    const char* name;
    std::string text; // the lines after "item MP"
    const char* key;  // named in the report
    std::function<void(const ItemDescription&)> check;
};

class ItemBadValues : public ItemDescriptionsTest, public ::testing::WithParamInterface<BadValueCase> {};

// Each is reported with the file, the item and the key, and the record holds
// a value the weapon code can work with.
TEST_P(ItemBadValues, AreReportedAndClamped) {
    // Every case starts from a valid firearm block (kind, id, held model, magazine), so the only
    // report expected comes from the case's own bad value.
    const BadValueCase& c = GetParam();
    Load("item MP\nWeapon\nUnique_Id 1\nHeld_Object models\\mp.x\nAmmo 30\n" + c.text);
    const ItemDescription* d = mgr_.FindDescription("MP");
    ASSERT_NE(d, nullptr);
    // The report begins with the file as the game names it, then the item, then the key.
    EXPECT_TRUE(Printed(std::string("scripts\\items.txt: item MP: ") + c.key)) << c.key;
    c.check(*d);
    // Checked in every case, including the fields a case does not set: each must stay finite and
    // within 100.
    for (float v : {d->vCarriedPos[0], d->vCarriedPos[1], d->vCarriedPos[2], d->vAimPos[0], d->vAimPos[1],
                    d->vAimPos[2], d->fMovement, d->fRotateY, d->fShootDelay, d->fReloadAnimCoef})
        EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 100.0f) << v;
}

// The expected clamps are: positions to ±50, Movement to 10, rotations to ±3.14159, reload
// coefficient at least 0.1, carried limit 0 to 9999, shot delay at least 0.05, damage at least 0.
const BadValueCase kBadValueCases[] = {
    {"HugeCarriedPos", "Carried_Pos " + kNines + " 1 -" + kNines + "\n", "Carried_Pos",
     [](const ItemDescription& d) {
         EXPECT_FLOAT_EQ(d.vCarriedPos[0], 50.0f);
         EXPECT_FLOAT_EQ(d.vCarriedPos[1], 1.0f) << "a good component is kept";
         EXPECT_FLOAT_EQ(d.vCarriedPos[2], -50.0f);
     }},
    {"HugeAimPos", "Aim_Pos 0 " + kNines + " 3\n", "Aim_Pos",
     [](const ItemDescription& d) {
         EXPECT_FLOAT_EQ(d.vAimPos[1], 50.0f);
         EXPECT_EQ(d.bCanAim, 1);
     }},
    {"HugeMovement", "Movement " + kNines + "\n", "Movement",
     [](const ItemDescription& d) { EXPECT_FLOAT_EQ(d.fMovement, 10.0f); }},
    {"HugeRotation", "rotateY " + kNines + "\nrotateX_aim -" + kNines + "\n", "rotateY",
     [](const ItemDescription& d) {
         // rotateX_aim is out of range too, and it is reported on a line of its own, separate from
         // rotateY.
         EXPECT_NEAR(d.fRotateY, 3.14159f, 1e-4f);
         EXPECT_NEAR(d.fRotateXAim, -3.14159f, 1e-4f);
         EXPECT_TRUE(Printed("scripts\\items.txt: item MP: rotateX_aim"));
     }},
    {"ZeroReloadCoefficient", "reload_anim_coef 0\n", "reload_anim_coef",
     [](const ItemDescription& d) { EXPECT_FLOAT_EQ(d.fReloadAnimCoef, 0.1f); }},
    {"NegativeMagazine", "Ammo -5\n", "Ammo",
     [](const ItemDescription& d) { EXPECT_EQ(d.dwAmmo, 1u) << "clamped to 0, then a firearm's one round"; }},
    {"NegativeCarriedLimit", "Max_Ammo_Carried -1\n", "Max_Ammo_Carried",
     [](const ItemDescription& d) { EXPECT_EQ(d.dwMaxAmmoCarried, 0u); }},
    {"HugeCarriedLimit", "Max_Ammo_Carried 2000000000\n", "Max_Ammo_Carried",
     [](const ItemDescription& d) { EXPECT_EQ(d.dwMaxAmmoCarried, 9999u); }},
    {"NegativeShotDelay", "Shoot_Delay -1\n", "Shoot_Delay",
     [](const ItemDescription& d) { EXPECT_FLOAT_EQ(d.fShootDelay, 0.05f); }},
    {"NegativeDamage", "Hit -20\n", "Hit", [](const ItemDescription& d) { EXPECT_FLOAT_EQ(d.fHit, 0.0f); }},
};

INSTANTIATE_TEST_SUITE_P(Items, ItemBadValues, ::testing::ValuesIn(kBadValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A firearm block with nothing but its kind and id would be carried unseen
// and never fire: both gaps are reported, and the magazine holds a round.
TEST_F(ItemDescriptionsTest, AFirearmWithoutModelOrMagazineIsReported) {
    // Three blocks. MP is a weapon with neither Held_Object nor Ammo. The grenade is a weapon with
    // the Grenade flag. The box is not a weapon and has Ammo 0. Only MP should be reported.
    Load("item MP\nWeapon\nUnique_Id 1\nitem grenade\nWeapon\nGrenade\nUnique_Id 6\nitem box\nAmmo 0\n");
    EXPECT_TRUE(Printed("scripts\\items.txt: item MP: Held_Object missing"));
    EXPECT_TRUE(Printed("scripts\\items.txt: item MP: Ammo missing, taking 1"));
    // A firearm with no Ammo line gets a magazine of 1 instead of 0.
    EXPECT_EQ(mgr_.FindDescription("MP")->dwAmmo, 1u);
    for (const char* other : {"grenade", "box"}) {
        // Neither the grenade nor the plain item is reported, and both keep a magazine of 0.
        EXPECT_FALSE(Printed(std::string("scripts\\items.txt: item ") + other)) << other;
        EXPECT_EQ(mgr_.FindDescription(other)->dwAmmo, 0u) << other;
    }
}

TEST_F(ItemDescriptionsTest, GoodDataIsTakenWithoutAReport) {
    // The real game data is copied in as a whole, so any report from it fails this test.
    std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "scripts" / "items.txt",
                               dir_ / "scripts" / "items.txt");
    mgr_.LoadDescriptions();
    EXPECT_GT(Count(), 0);
    EXPECT_FALSE(Printed("scripts\\items.txt: "));
}

// A save names each item by its description's id, and the load takes the
// first description with that id: in the demo data every description must
// be found again by its own, or a carried pistol comes back as another item.
TEST_F(ItemDescriptionsTest, EveryDemoItemIsFoundAgainByItsId) {
    std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "scripts" / "items.txt",
                               dir_ / "scripts" / "items.txt");
    mgr_.LoadDescriptions();
    ASSERT_GT(Count(), 0);
    // Each description is looked up by its own id and must return itself, not an earlier
    // description in the list that shares the id.
    for (const ItemDescription* d = mgr_.m_pDescriptions; d; d = d->pNext)
        EXPECT_EQ(mgr_.FindDescriptionById(d->dwUniqueId), d)
            << d->szKeyName << " (id " << d->dwUniqueId << ") comes back as "
            << mgr_.FindDescriptionById(d->dwUniqueId)->szKeyName;
}

// ---- The file as a whole --------------------------------------------------------------------------

TEST_F(ItemDescriptionsTest, LinesBeforeTheFirstItemAreIgnored) {
    // The lines above "item first" fill nothing, so the block keeps Ammo 6 and is not a weapon.
    Load("Ammo 5\nWeapon\nName stray\n\nitem first\nAmmo 6\n");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(mgr_.m_pDescriptions->dwAmmo, 6u);
    EXPECT_EQ(mgr_.m_pDescriptions->bWeapon, 0);
}

TEST_F(ItemDescriptionsTest, TheListRunsNewestFirstAndTheLaterNameWins) {
    // Blocks are pushed at the head of the list. Reading the list, then, gives mp, Glock, MP, the
    // reverse of the file.
    Load("item MP\nUnique_Id 1\nAmmo 30\nitem Glock\nUnique_Id 0\nitem mp\nUnique_Id 1\nAmmo 40\n");
    ASSERT_EQ(Count(), 3);
    EXPECT_STREQ(mgr_.m_pDescriptions->szKeyName, "mp");
    EXPECT_STREQ(mgr_.m_pDescriptions->pNext->szKeyName, "Glock");
    // The list is doubly linked: the second entry's pPrev points back at the head.
    EXPECT_EQ(mgr_.m_pDescriptions->pNext->pPrev, mgr_.m_pDescriptions);
    // By name, any case: the block defined later in the file.
    EXPECT_EQ(mgr_.FindDescription("MP")->dwAmmo, 40u);
    EXPECT_EQ(mgr_.FindDescription("glock")->dwUniqueId, 0u);
    EXPECT_EQ(mgr_.FindDescription("Sniper"), nullptr);
    EXPECT_EQ(mgr_.FindDescription(""), nullptr);
    // Empty and null names find nothing, and the null name causes no failure.
    EXPECT_EQ(mgr_.FindDescription(nullptr), nullptr);
    // By id: the first in list order.
    EXPECT_EQ(mgr_.FindDescriptionById(1)->dwAmmo, 40u);
    // An id that no block uses gives null.
    EXPECT_EQ(mgr_.FindDescriptionById(7), nullptr);
}

TEST_F(ItemDescriptionsTest, TheKeyNameIsCutToItsField) {
    // A 40-character key name keeps 31 characters, and the block's other fields are still read.
    Load("item " + std::string(40, 'k') + "\nAmmo 3\n");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(std::string(mgr_.m_pDescriptions->szKeyName), std::string(31, 'k'));
    EXPECT_EQ(mgr_.m_pDescriptions->dwAmmo, 3u);
}

TEST_F(ItemDescriptionsTest, AWeaponIdOfEightOrMoreIsReportedAndKept) {
    Load("item big\nWeapon\nUnique_Id 8\nitem ok\nWeapon\nUnique_Id 7\nitem notweapon\nUnique_Id 9\n");
    // Only blocks marked Weapon are checked. A non-weapon with id 9 passes, and "big" stays in the
    // list after its report.
    mgr_.CheckWeaponIds();
    EXPECT_TRUE(Printed("FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for big"));
    EXPECT_FALSE(Printed("FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for ok"));
    EXPECT_FALSE(Printed("FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for notweapon"));
    EXPECT_NE(mgr_.FindDescription("big"), nullptr);
}

TEST_F(ItemDescriptionsTest, AMissingFileGivesNothingSilently) {
    mgr_.LoadDescriptions();
    EXPECT_EQ(Count(), 0);
    // A missing items file prints no line at all after the mark.
    EXPECT_TRUE(support::LinesSince(kMark).empty());
}

TEST_F(ItemDescriptionsTest, ADirectoryInPlaceOfTheFileGivesNothing) {
    // A directory with the file's name cannot be read as the file, and the list stays empty.
    std::filesystem::create_directories(dir_ / "scripts" / "items.txt");
    mgr_.LoadDescriptions();
    EXPECT_EQ(Count(), 0);
}

TEST_F(ItemDescriptionsTest, CrLfAndCrLineEndsReadAlike) {
    // "\r\n" and a lone "\r" both end a line, so block b is read as its own block after a bare CR.
    Load("item a\r\nAmmo 4\r\nitem b\rAmmo 5\r");
    EXPECT_EQ(mgr_.FindDescription("a")->dwAmmo, 4u);
    EXPECT_EQ(mgr_.FindDescription("b")->dwAmmo, 5u);
}

} // namespace
