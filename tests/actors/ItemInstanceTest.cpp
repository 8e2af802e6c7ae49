// Item slots on the demo world's movement course: adding items and their
// objects, giving, walking over pickups, what the weapon manager takes,
// lifetimes, falling, converting placed objects, held models, the throw and
// the player's pick-up probe and use key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "game/ui/Panel.h"
#include "physics/RigidBodySimulation.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/actors/PlayerCourse.h"
#include "tests/support/ObjectTablePages.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// The command index Press sends for the use key in the pick-up test below.
constexpr int32_t CMD_USE = 18;

// Glock and MP share weapon 0 and 1 with the demo file; MP2 is a second
// description under weapon 1 and, defined later, the first one whose drop
// model is the MP's.
constexpr const char* kItems = R"(item Glock
Weapon
Unique_Id 0
Ammo 15
Max_Ammo_Carried 48
Drop_Object prefabs\pickup\glock.x
item MP
Name MP5
Weapon
Unique_Id 1
Ammo 30
Max_Ammo_Carried 120
Scale 2
Carried_Pos 1 2 3
Aim_Pos 4 5 6
Ico_Currweap missing_icon.tga
Ico_Otherweap missing_other.tga
Drop_Object prefabs\pickup\mp.x
Held_Object prefabs\pickup\mp.x
item MP2
Weapon
Unique_Id 1
Ammo 20
Max_Ammo_Carried 60
Drop_Object prefabs\pickup\mp.x
item rlauncher
Weapon
Unique_Id 3
Ammo 1
Max_Ammo_Carried 5
Scale 3
Held_Object models\manekin\manekin.x
item Sniper
Weapon
Unique_Id 4
Ammo 5
Max_Ammo_Carried 20
Drop_Object prefabs\pickup\sniper.x
Held_Object models\none\missing.x
item grenade
Weapon
Grenade
Unique_Id 5
Drop_Object prefabs\pickup\grenade.x
item loose_grenade
Grenade
item PainKiller
Painkiller
Drop_Object prefabs\pickup\painkiller.x
item nomodel
Weapon
Unique_Id 2
Ammo 8
Max_Ammo_Carried 16
)";

// Adds the item file below, the pickup models and a weapon manager holding nothing to the player
// course. The player is put at (800, 0, 0), so items placed by Far lie out of walking reach.
class ItemCourse : public PlayerCourse {
  protected:
    void SetUp() override {
        PlayerCourse::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "prefabs" / "pickup");
        fs::create_directories(dir_ / "scripts");
        // All five pickup models are the same box copied under different names.
        // models\none\missing.x is never made, and the Sniper's held-model failure relies on that.
        for (const char* m : {"glock", "mp", "sniper", "grenade", "painkiller"})
            fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "models" / "box.x",
                          dir_ / "prefabs" / "pickup" / (std::string(m) + ".x"),
                          fs::copy_options::overwrite_existing);
        std::ofstream(dir_ / "scripts" / "items.txt", std::ios::binary) << kItems;
        // The descriptions are loaded before ResetWeapons, and MarkConsole runs last, so set-up
        // messages do not count as a test's output.
        g_ItemMgr.LoadDescriptions();
        ResetWeapons();
        Put(800, 0, 0);
        g_Panel.m_dwPickups = 0;
        MarkConsole();
    }
    void TearDown() override {
        // Items are destroyed before the weapon manager is emptied, so no carried pointer outlives
        // its slot.
        g_ItemMgr.Destroy();
        ResetWeapons();
        PlayerCourse::TearDown();
    }
    // Writes the manager's fields directly, for every slot up to MAX_ROZNYCH_BRONI. Fields not
    // named here, such as m_Remembered, are left as they were.
    static void ResetWeapons() {
        CWeaponMgr& w = g_WeaponMgr;
        w.m_pCurrentWeapon = nullptr;
        for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i) {
            w.m_pCarried[i] = nullptr;
            w.m_dwAmmo[i] = 0;
        }
        w.m_dwGrenades = 0;
        w.m_pPending = nullptr;
        w.m_fSwitchDirection = w.m_fSwitchProgress = 0;
        w.m_dwWeaponState = CWeaponMgr::READY;
        w.m_bHiddenForCutScene = 0;
    }
    static ItemDescription* Dsc(const char* name) { return g_ItemMgr.FindDescription(name); }
    // An item lying at the player's feet, a little ahead.
    static ItemSlot* AtFeet(const char* name) {
        // The point is 30 below the player's position and 20 along z: inside walking reach, so one
        // update picks the item up.
        const math::Vec3 p = g_Player.m_vPosition + math::Vec3(0, -30, 20);
        return g_ItemMgr.AddItemByName(name, &p, nullptr);
    }
    // With the defaults the item lies 3000 along z from the player, so updates never pick it up by
    // walking.
    static ItemSlot* Far(const char* name, float x = 800, float z = 3000) {
        const math::Vec3 p(x, 20, z);
        return g_ItemMgr.AddItemByName(name, &p, nullptr);
    }
    static int UsedSlots() {
        int n = 0;
        for (const ItemSlot& s : g_ItemMgr.m_Items)
            n += s.bUsed;
        return n;
    }
    // With the default step, 24 frames make 0.48 s, as the lifetime test counts.
    static void Updates(int frames, float dt = kFrame) {
        g_Engine.m_fFrameTime = dt;
        for (int i = 0; i < frames; ++i)
            g_ItemMgr.Update();
    }
};

// ---- Adding
// ------------------------------------------------------------------------------------------------

struct AddCase {
    const char* name;
    const char* item;
    bool shadows;
    const char* model;
    uint32_t flags2;
    const char* objectName;
};

class ItemAdd : public ItemCourse, public ::testing::WithParamInterface<AddCase> {};

TEST_P(ItemAdd, MakesItsObjectAndCopiesTheDescription) {
    const AddCase& c = GetParam();
    const bool savedShadows = DrawShadows;
    // DrawShadows is restored right after the add and before any assertion, so a failing ASSERT
    // cannot leave it changed for later tests.
    DrawShadows = c.shadows;
    const math::Vec3 at(100, 20, 3000);
    orientation turned;
    turned.SetYawPitchRoll(1.0f, 0, 0);
    ItemSlot* s = g_ItemMgr.AddItemByName(c.item, &at, &turned);
    DrawShadows = savedShadows;
    ASSERT_NE(s, nullptr);
    ObjectRecord* h = s->hObject;
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->szFileName, c.model);
    EXPECT_EQ(h->dwFlags, 0x301001u);
    EXPECT_EQ(h->dwFlags2, c.flags2);
    EXPECT_EQ(h->dwKindFlags, 8u);
    EXPECT_STREQ(h->szName, c.objectName);
    EXPECT_EQ(h->bMarker, 1);
    EXPECT_FLOAT_EQ(h->vPosition.x, 100.0f);
    // A yaw of 1 radian turns forward to x = sin(1), about 0.8415.
    EXPECT_NEAR(h->Orientation.forward.x, std::sin(1.0f), 1e-5f);
    // dwIndex is the slot's position in m_Items.
    EXPECT_EQ(s->dwIndex, uint32_t(s - g_ItemMgr.m_Items));
    EXPECT_EQ(s->dwState, 0u);
    EXPECT_FLOAT_EQ(s->fLifetime, 0.0f);
    const ItemDescription* d = Dsc(c.item);
    EXPECT_EQ(s->pDescription, d);
    // The slot takes its magazine and weapon id from the description when it is added.
    EXPECT_EQ(s->dwMagazine, d->dwAmmo);
    EXPECT_EQ(s->dwWeaponId, d->dwUniqueId);
    EXPECT_FLOAT_EQ(s->vAimPos[2], d->vAimPos[2]);
    EXPECT_FLOAT_EQ(s->fReloadSpeed, 1.0f);
    EXPECT_EQ(g_ItemMgr.FindItemByObject(h), s);
}

// The nomodel case has no Drop_Object, so its object uses the marker model. It also has no Name,
// so the object name is "drop for " with nothing after it.
INSTANTIATE_TEST_SUITE_P(Items, ItemAdd,
                         ::testing::Values(AddCase{"DropModel", "MP", true, "prefabs\\pickup\\mp.x",
                                                   0x20000000u, "drop for MP5"},
                                           AddCase{"NoShadowOption", "MP", false, "prefabs\\pickup\\mp.x",
                                                   0x38000000u, "drop for MP5"},
                                           AddCase{"MarkerWithoutModel", "nomodel", true,
                                                   "prefabs\\special\\marker.x", 0x20000000u, "drop for "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Positions run 32 to a row, 8 apart, so the objects do not overlap.
TEST_F(ItemCourse, The513thItemIsRefused) {
    for (int i = 0; i < ItemMgr::MAX_ITEMS; ++i)
        ASSERT_NE(Far("nomodel", float(i % 32) * 8.0f, 3000.0f + float(i / 32) * 8.0f), nullptr) << i;
    EXPECT_FALSE(Printed("MAX_ITEMS exceeded!"));
    EXPECT_EQ(Far("nomodel"), nullptr);
    // The overflow message is printed only on the refused add, not while the slots fill.
    EXPECT_TRUE(PrintedLine("MAX_ITEMS exceeded!"));
    g_ItemMgr.RemoveItem(7);
    // Slot 7 is the lowest free slot after its removal, so the next add reuses it.
    EXPECT_EQ(Far("nomodel")->dwIndex, 7u) << "the first free slot";
}

// Icons exist only while their item does: none before it is added or after
// it is removed, so exit with allocation tracking on finds nothing unmatched.
TEST_F(ItemCourse, IconsLiveFromAddingToRemoving) {
    // Tracking is switched on so ERect allocations can be counted. The old setting is put back at
    // the end.
    const bool savedTracking = g_bTrackAllocations;
    g_bTrackAllocations = true;
    const uint32_t before = g_Debug.GetAllocationCount("::ERect");
    ItemSlot* mp = Far("MP");
    ItemSlot* glock = Far("Glock", 900);
    ASSERT_NE(mp, nullptr);
    ASSERT_NE(glock, nullptr);
    EXPECT_NE(mp->pIcoCurrweap, nullptr);
    EXPECT_NE(mp->pIcoOtherweap, nullptr);
    EXPECT_EQ(glock->pIcoCurrweap, nullptr) << "no icon named";
    EXPECT_EQ(glock->pIcoOtherweap, nullptr);
    // MP names two icons and Glock none, so the count rises by exactly 2.
    EXPECT_EQ(g_Debug.GetAllocationCount("::ERect"), before + 2);
    g_ItemMgr.RemoveItem(mp->dwIndex);
    EXPECT_EQ(mp->pIcoCurrweap, nullptr);
    EXPECT_EQ(g_Debug.GetAllocationCount("::ERect"), before);
    Far("MP");
    // Destroy frees the icons of an item still lying in the world too.
    g_ItemMgr.Destroy();
    EXPECT_EQ(g_Debug.GetAllocationCount("::ERect"), before);
    EXPECT_EQ(UsedSlots(), 0);
    g_bTrackAllocations = savedTracking;
}

TEST_F(ItemCourse, NamesWithoutADescriptionAddAndGiveNothing) {
    EXPECT_EQ(g_ItemMgr.AddItemByName("Bazooka", nullptr, nullptr), nullptr);
    EXPECT_TRUE(PrintedLine("AddItem Bazooka failed - no item description!"));
    g_ItemMgr.GiveItem("Bazooka", 10);
    EXPECT_TRUE(PrintedLine("No dsc found for Bazooka"));
    // Empty and null names give nothing and add no slot.
    g_ItemMgr.GiveItem("", 10);
    g_ItemMgr.GiveItem(nullptr, 10);
    EXPECT_EQ(UsedSlots(), 0);
}

// ---- Giving
// ------------------------------------------------------------------------------------------------

TEST_F(ItemCourse, GivingAWeaponCarriesItAndCapsItsAmmunition) {
    // Giving MP 50: the magazine comes from the description (30) and the reserve gets 50. Another
    // 100 then caps the reserve at Max_Ammo_Carried, 120. "mp" finds the same description and adds
    // to the same slot. Glock 500 caps at 48. The pickup counter ends at 2, one for each weapon
    // newly carried.
    g_ItemMgr.GiveItem("MP", 50);
    ItemSlot* mp = g_ItemMgr.FindCarriedById(1);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(g_WeaponMgr.m_pCarried[1], mp);
    EXPECT_EQ(mp->dwMagazine, 30u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], 50u);
    ASSERT_NE(mp->hHeldModel, nullptr) << "its held model is loaded at once";
    EXPECT_EQ(mp->bStaticHeldModel, 1) << "a path without \"models\" is a plain mesh";
    g_ItemMgr.GiveItem("MP", 100);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], 120u);
    g_ItemMgr.GiveItem("mp", 5);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], 120u);
    EXPECT_EQ(UsedSlots(), 1);
    g_ItemMgr.GiveItem("Glock", 500);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[0], 48u);
    EXPECT_EQ(g_Panel.m_dwPickups, 2u);
}

TEST_F(ItemCourse, AGivenGrenadeIsCountedAndARefusedOneLeavesNothingBehind) {
    // A given grenade only raises the counter; its slot is freed at once.
    g_ItemMgr.GiveItem("grenade", 1);
    EXPECT_EQ(g_WeaponMgr.m_dwGrenades, 1u);
    EXPECT_EQ(UsedSlots(), 0) << "consumed";
    // At 6 grenades the give is refused, and no slot is left taken for it.
    g_WeaponMgr.m_dwGrenades = 6;
    g_ItemMgr.GiveItem("grenade", 1);
    EXPECT_EQ(g_WeaponMgr.m_dwGrenades, 6u);
    EXPECT_EQ(UsedSlots(), 0) << "the far-away item is not left taking a slot";
}

// ---- Walking over pickups --------------------------------------------------------------------------------

TEST_F(ItemCourse, WalkingOverAWeaponCarriesItAndRunsItsAction) {
    ItemSlot* mp = AtFeet("MP");
    ASSERT_NE(mp, nullptr);
    // A pick-up action whose target no object has. With Debug on during the update, the test
    // expects the missing-target message.
    std::strcpy(mp->szPickupAction, "nobody_has_this_name");
    Debug = 1;
    Updates(1);
    Debug = 0;
    EXPECT_EQ(mp->dwState, 1u);
    EXPECT_EQ(g_WeaponMgr.m_pCarried[1], mp);
    EXPECT_EQ(mp->hObject->dwFlags & 1u, 0u) << "hidden once carried";
    EXPECT_TRUE(Printed("EEngine chce akcje, ale nie znaleziono obiektu nobody_has_this_name"));
    EXPECT_EQ(g_Panel.m_dwPickups, 1u);
    EXPECT_EQ(g_Panel.m_pPickupItem, mp);
}

TEST_F(ItemCourse, ASeventhGrenadeIsRefusedAndStaysLying) {
    ItemSlot* g = AtFeet("grenade");
    // At 5 the grenade is taken, making 6. The next one is refused and keeps lying, state 0 and
    // shown.
    g_WeaponMgr.m_dwGrenades = 5;
    Updates(1);
    EXPECT_EQ(g_WeaponMgr.m_dwGrenades, 6u);
    EXPECT_FALSE(g->bUsed) << "the sixth is taken and removed";
    g = AtFeet("grenade");
    Updates(3);
    EXPECT_EQ(g_WeaponMgr.m_dwGrenades, 6u);
    EXPECT_TRUE(g->bUsed);
    EXPECT_EQ(g->dwState, 0u);
    EXPECT_EQ(g->hObject->dwFlags & 1u, 1u) << "still shown";
}

TEST_F(ItemCourse, PickingUpWeaponFourLeavesExactlyTenInReserve) {
    // Whatever the reserve was before (0, 3 or 19), picking up weapon 4 leaves it at exactly 10
    // and starts switching to the Sniper.
    for (uint32_t before : {0u, 3u, 19u}) {
        g_ItemMgr.RemoveAllItems();
        ResetWeapons();
        g_WeaponMgr.m_dwAmmo[4] = before;
        ItemSlot* s = AtFeet("Sniper");
        Updates(1);
        EXPECT_EQ(s->dwState, 1u);
        EXPECT_EQ(g_WeaponMgr.m_dwAmmo[4], 10u) << before;
        EXPECT_EQ(g_WeaponMgr.m_pPending, s) << "drawn at once";
        EXPECT_EQ(g_WeaponMgr.m_dwWeaponState, uint32_t(CWeaponMgr::SWITCHING));
    }
}

TEST_F(ItemCourse, ACarriedWeaponAtFullAmmunitionStaysLying) {
    // The reserve is already at MP's limit of 120, so a second MP at the player's feet is not
    // taken.
    g_ItemMgr.GiveItem("MP", 120);
    ItemSlot* second = AtFeet("MP");
    Updates(3);
    EXPECT_TRUE(second->bUsed);
    EXPECT_EQ(second->dwState, 0u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], 120u);
}

struct MergeCase {
    const char* name;
    uint32_t magazine;
    bool inHands;
    uint32_t ammo, pistol; // before
    uint32_t wantMagazine, wantAmmo, wantPistol;
};

class ItemMerge : public ItemCourse, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ItemMerge, ASecondOfTheSameIdGivesItsRounds) {
    const MergeCase& c = GetParam();
    // The second MP's magazine is 30 and its description's limit 120. Each case sets the carried
    // magazine, the reserve and the pistol's reserve before the pick-up.
    g_ItemMgr.GiveItem("MP", 1);
    ItemSlot* carried = g_WeaponMgr.m_pCarried[1];
    ASSERT_NE(carried, nullptr);
    carried->dwMagazine = c.magazine;
    g_WeaponMgr.m_dwAmmo[1] = c.ammo;
    g_WeaponMgr.m_dwAmmo[0] = c.pistol;
    if (c.inHands) g_WeaponMgr.m_pCurrentWeapon = carried;
    ItemSlot* second = AtFeet("MP");
    Updates(1);
    EXPECT_FALSE(second->bUsed) << "the picked-up slot is removed";
    EXPECT_EQ(carried->dwMagazine, c.wantMagazine);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[1], c.wantAmmo);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[0], c.wantPistol);
    EXPECT_EQ(g_WeaponMgr.m_pCarried[1], carried);
}

// Worked cases. An empty magazine with an empty reserve takes the 30. With a 100 reserve the
// magazine is refilled and the reserve is unchanged. A magazine of 12 keeps its rounds, the
// reserve rises 50 to 80 and the pistol 10 to 15. In hands the magazine stays 0, the reserve rises
// to 80 and the pistol is capped at 48. At 100 plus 30 the reserve is capped at 120.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemMerge,
    ::testing::Values(MergeCase{"EmptyMagazineRefilled", 0, false, 0, 0, 30, 0, 0},
                      MergeCase{"EmptyMagazineFromReserve", 0, false, 100, 40, 30, 100, 40},
                      MergeCase{"RoundsAddedAndPistolGrows", 12, false, 50, 10, 12, 80, 15},
                      MergeCase{"InHandsAddsRounds", 0, true, 50, 45, 0, 80, 48},
                      MergeCase{"CappedAtTheCarriedLimit", 5, false, 100, 48, 5, 120, 48}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemCourse, ADifferentDescriptionUnderOneIdDropsTheOld) {
    g_ItemMgr.GiveItem("MP", 10);
    ItemSlot* old = g_WeaponMgr.m_pCarried[1];
    g_WeaponMgr.m_pCurrentWeapon = old;
    // MP2 shares id 1 but is another description. It is added with no position and then moved to
    // the player's feet.
    ItemSlot* other = g_ItemMgr.AddItem(Dsc("MP2"), nullptr, nullptr);
    SetObjectPosition(other->hObject, g_Player.m_vPosition + math::Vec3(0, -30, 20));
    Updates(1);
    EXPECT_EQ(g_WeaponMgr.m_pCarried[1], other);
    EXPECT_EQ(other->dwState, 1u);
    EXPECT_EQ(other->dwMagazine, 20u);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr) << "put away";
    EXPECT_EQ(old->dwState, 0u);
    EXPECT_NE(old->hObject->dwRigidBody, 0u) << "thrown with physics";
    // The old MP is dropped 16 above the player's position with a rigid body, and the weapon in
    // hand is put away.
    EXPECT_NEAR(old->hObject->vPosition.y, g_Player.m_vPosition.y + 16.0f, 0.01f);
}

TEST_F(ItemCourse, CanPickUpNeedsAClearSightAndAWeaponOrAGrenade) {
    ItemSlot* mp = Far("MP", 800, 400);
    EXPECT_TRUE(g_ItemMgr.CanPickUp(mp));
    // A flattened box at z 200, between the camera and the item at z 400.
    ObjectRecord* wall = MakeMesh("models\\box.x", {800, 40, 200}, 1);
    SetObjectScale(wall, {4, 4, 0.5f});
    EXPECT_FALSE(g_ItemMgr.CanPickUp(mp)) << "a mesh between the camera and the item";
    g_Engine.DeleteObject(wall);
    EXPECT_TRUE(g_ItemMgr.CanPickUp(mp));

    // loose_grenade is marked Grenade but not Weapon. The check passes while fewer than 6 grenades
    // are carried.
    ItemSlot* loose = Far("loose_grenade", 800, 400);
    EXPECT_TRUE(g_ItemMgr.CanPickUp(loose));
    g_WeaponMgr.m_dwGrenades = 6;
    EXPECT_FALSE(g_ItemMgr.CanPickUp(loose));
    g_WeaponMgr.m_dwGrenades = 0;
    // Accepted by the check but refused by the weapon manager: not a weapon.
    SetObjectPosition(loose->hObject, g_Player.m_vPosition + math::Vec3(0, -30, 20));
    Updates(2);
    EXPECT_TRUE(loose->bUsed);
    EXPECT_EQ(g_WeaponMgr.m_dwGrenades, 0u);
    // The painkiller is neither a weapon nor a grenade, so the check refuses it.
    EXPECT_FALSE(g_ItemMgr.CanPickUp(Far("PainKiller", 800, 400)));
}

// ---- Lifetimes and falling ---------------------------------------------------------------------------

// The update shows a lying item's object and hides a carried one's; the
// gun a character holds keeps what its phase or its cover set, shown or
// hidden.
struct ShowCase {
    const char* name;
    uint32_t state;
    bool shownBefore;
    bool shownAfter;
};

// Makes gtest print the case's name in failure messages instead of the struct's bytes.
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemShow : public ItemCourse, public ::testing::WithParamInterface<ShowCase> {};

// States 0 and 1 force the object shown or hidden. State 2 keeps the visibility the case set.
TEST_P(ItemShow, TheUpdateShowsOnlyWhatItOwns) {
    const ShowCase& c = GetParam();
    ItemSlot* slot = Far("nomodel");
    ASSERT_NE(slot, nullptr);
    slot->dwState = c.state;
    // Sets bit 0 of the object's flags to the case's starting visibility before the updates run.
    SetObjectFlags(slot->hObject, c.shownBefore ? 1u : 0u, 1u);
    Updates(2);
    EXPECT_EQ(slot->hObject->dwFlags & 1u, c.shownAfter ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Items, ItemShow,
                         ::testing::Values(ShowCase{"LyingHidden", 0, false, true},
                                           ShowCase{"CarriedShown", 1, true, false},
                                           ShowCase{"CharactersGunShown", 2, true, true},
                                           ShowCase{"CharactersGunHidden", 2, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemCourse, LifetimesRunOutAndZeroNeverDoes) {
    ItemSlot* brief = Far("nomodel", 800, 3000);
    ItemSlot* lasting = Far("nomodel", 900, 3000);
    // With 0.5 s of life the item is still used after 24 frames (0.48 s) and freed by 26 (0.52 s).
    // lasting keeps lifetime 0 and survives 500 frames.
    brief->fLifetime = 0.5f;
    Updates(24); // 0.48 s
    EXPECT_TRUE(brief->bUsed);
    Updates(2);
    EXPECT_FALSE(brief->bUsed);
    Updates(500);
    EXPECT_TRUE(lasting->bUsed);
}

// The per-frame walks stop at the highest slot in use: a slot above a freed
// one, and a slot taken again after the top ones were freed, are still met.
TEST_F(ItemCourse, TheWalksMeetTheTopSlotAfterSlotsAreFreedAndTakenAgain) {
    ItemSlot* low = Far("nomodel", 800, 3000);
    ItemSlot* middle = Far("nomodel", 900, 3000);
    ItemSlot* top = Far("nomodel", 1000, 3000);
    ASSERT_TRUE(low && middle && top);
    ASSERT_LT(low->dwIndex, middle->dwIndex);
    ASSERT_LT(middle->dwIndex, top->dwIndex);
    const uint32_t freed = middle->dwIndex;
    // Freeing the middle slot leaves a gap below top. Look-ups and the lifetime walk must still
    // reach top.
    g_ItemMgr.RemoveItem(freed);
    EXPECT_EQ(g_ItemMgr.FindItemByObject(top->hObject), top);
    top->fLifetime = 0.1f;
    Updates(6); // 0.12 s
    EXPECT_FALSE(top->bUsed) << "the top slot's lifetime ran out past the free one below it";
    // Once both the middle and top slots are free, the high water drops to just above low.
    EXPECT_EQ(g_ItemMgr.ItemsHighWater(), int(low->dwIndex) + 1);

    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 ahead = eye + g_Camera.Orientation().forward * 100.0f;
    // Placed 100 along the look direction, within the probe's reach, so FindPickupItem must meet
    // the slot taken again.
    ItemSlot* again = g_ItemMgr.AddItemByName("nomodel", &ahead, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->dwIndex, freed) << "the lowest free slot is taken";
    EXPECT_EQ(g_ItemMgr.FindItemByObject(again->hObject), again);
    g_Player.FindPickupItem();
    EXPECT_EQ(g_Player.m_pPickupItem, again);
    SetObjectPosition(again->hObject, {1100, 200, 0});
    // Lifted to y 200 and set falling, the item must move down in one update if the walk reaches
    // its slot.
    again->bFalling = 1;
    Updates(1);
    EXPECT_LT(again->hObject->vPosition.y, 200.0f) << "the frame's walk moved the slot taken again";
}

TEST_F(ItemCourse, AFallingItemRestsFourAboveWhatItHits) {
    const math::Vec3 top(1100, 200, 0), bottom(1100, -200, 0);
    // The floor height under x 1100, found by a segment from y 200 to y -200.
    const SegmentHit floor = Shoot(top, bottom);
    ASSERT_TRUE(floor.bHit);
    ItemSlot* s = Far("nomodel", 1100, 0);
    SetObjectPosition(s->hObject, {1100, 200, 0});
    s->bFalling = 1;
    // 120 frames let the item land; it then rests 4 above the hit point, with x unchanged.
    Updates(120);
    EXPECT_FALSE(s->bFalling);
    EXPECT_NEAR(s->hObject->vPosition.y, floor.vPoint.y + 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ(s->hObject->vPosition.x, 1100.0f);
}

// ---- Converting placed objects ------------------------------------------------------------------------

TEST_F(ItemCourse, PlacedModelsOfADescriptionBecomeItems) {
    // The file name is written in another case than the description's Drop_Object and is still
    // matched. The action's target name becomes the item's pick-up action.
    ObjectRecord* placed = MakeMesh("PREFABS\\Pickup\\MP.X", {700, 10, 2500}, 1);
    SetObjectScale(placed, {2, 3, 4});
    auto action = std::make_unique<ObjectAction>();
    action->dwGeneralOpt1 = 1;
    std::strcpy(action->szTargetName, "door_after_pickup");
    SetObjectAction(placed, *action);
    ObjectRecord* pain = MakeMesh("prefabs\\pickup\\painkiller.x", {600, 10, 2500}, 1);
    ObjectRecord* other = MakeMesh("models\\box.x", {500, 10, 2500}, 1);
    const int usedBefore = UsedSlots();
    g_ItemMgr.ConvertPlacedItems();
    EXPECT_EQ(UsedSlots(), usedBefore + 1) << "one item, its new object not converted again";
    // The placed record may be freed or reused for another file, so both bUsed and the name are
    // checked.
    EXPECT_FALSE(placed->bUsed && std::strcmp(placed->szFileName, "PREFABS\\Pickup\\MP.X") == 0);
    EXPECT_FALSE(pain->bUsed && std::strcmp(pain->szFileName, "prefabs\\pickup\\painkiller.x") == 0)
        << "the painkiller is only deleted";
    EXPECT_TRUE(other->bUsed);
    ItemSlot* item = nullptr;
    for (ItemSlot& s : g_ItemMgr.m_Items)
        if (s.bUsed) item = &s;
    ASSERT_NE(item, nullptr);
    // Glock, MP and MP2 appear in that file order; the list runs newest first, so MP2 comes before
    // MP with the same drop model.
    EXPECT_STREQ(item->pDescription->szKeyName, "MP2") << "the first description in list order";
    EXPECT_STREQ(item->szPickupAction, "door_after_pickup");
    EXPECT_FLOAT_EQ(item->hObject->vPosition.z, 2500.0f);
    EXPECT_FLOAT_EQ(item->hObject->vScale.y, 3.0f);
    EXPECT_EQ(g_ItemMgr.m_bConverted, 1);
}

// A world's objects sit at the start of the mesh range: converting them reads
// no record past the highest slot taken (each record is more than a page:
// walking the whole range held 13 MB of the table).
TEST_F(ItemCourse, ConvertingReadsNoUntakenRecord) {
    ObjectRecord* placed = MakeMesh("PREFABS\\Pickup\\MP.X", {700, 10, 2500}, 1);
    // Object table pages above the high water are dropped first, so any record read past it would
    // show as new pages.
    support::DropObjectPagesAboveHighWater(g_Engine);
    const size_t before = support::ObjectTablePages(g_Engine);
    ASSERT_NE(before, SIZE_MAX);
    // Growth is allowed for one new record and the pages at its two ends.
    g_ItemMgr.ConvertPlacedItems();
    EXPECT_FALSE(placed->bUsed && std::strcmp(placed->szFileName, "PREFABS\\Pickup\\MP.X") == 0);
    // The item's new record and the pages it straddles.
    EXPECT_LE(support::ObjectTablePages(g_Engine), before + sizeof(ObjectRecord) / 4096 + 2);
}

// ---- Held models
// -------------------------------------------------------------------------------------------

TEST_F(ItemCourse, HeldModelsAreSkinnedUnderModelsAndScaled) {
    // rlauncher's held path lies under models, so it loads as a skinned mesh. The expected scales
    // follow from the description's Scale 3.
    g_ItemMgr.GiveItem("rlauncher", 1);
    ItemSlot* r = g_WeaponMgr.m_pCarried[3];
    ASSERT_NE(r, nullptr);
    ObjectRecord* held = r->hHeldModel;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->dwType, uint32_t(OT_SKINMESH));
    EXPECT_EQ(r->bStaticHeldModel, 0);
    ASSERT_NE(held->SkinMesh(), nullptr);
    EXPECT_EQ(held->SkinMesh()->m_bHeldModel, 1) << "weapon 3's skin is marked held";
    EXPECT_FLOAT_EQ(held->vScale.x, 0.1f);
    EXPECT_FLOAT_EQ(held->vScale.y, 0.1f);
    EXPECT_FLOAT_EQ(held->vScale.z, 0.3f);
    EXPECT_EQ(held->dwFlags, 0x320180u);
    EXPECT_EQ(held->dwFlags2, 0x38009040u);
    EXPECT_NE(held->dwKindFlags & 256u, 0u);
    EXPECT_EQ(held->bMarker, 1);
}

TEST_F(ItemCourse, AHeldModelThatFailsIsTriedAgainNextFrame) {
    // The Sniper's held model file does not exist. The failure is printed and is tried again on
    // the next frame, so MarkConsole shows it printed a second time.
    ItemSlot* s = AtFeet("Sniper");
    Updates(1);
    ASSERT_EQ(s->dwState, 1u);
    EXPECT_EQ(s->hHeldModel, nullptr);
    EXPECT_TRUE(PrintedLine("Sniper held model FAILED."));
    MarkConsole();
    Updates(1);
    EXPECT_TRUE(PrintedLine("Sniper held model FAILED."));
}

// ---- The throw
// ---------------------------------------------------------------------------------------------

TEST_F(ItemCourse, TheThrowIsWithinThirtyTwoEachWay) {
    // The classic generator by hand: x = x * 214013 + 2531011, (x >> 16) & 0x7fff.
    uint32_t x = 1234;
    // Each component takes two draws: the magnitude r * 64 / 65536, then the sign from the next
    // draw's low bit. Since r is at most 32767, the magnitude is at most about 31.999, as when r =
    // 32767 gives 31.998.
    auto next = [&x] {
        x = x * 214013u + 2531011u;
        return int((x >> 16) & 0x7fff);
    };
    os::Srand(1234);
    for (int round = 0; round < 50; ++round) {
        const math::Vec3 v = ItemMgr::RandomThrow();
        for (float c : {v.x, v.y, v.z}) {
            float want = float(next()) * 64.0f / 65536.0f;
            if (next() & 1) want = -want;
            EXPECT_FLOAT_EQ(c, want);
            EXPECT_LE(std::fabs(c), 32.0f);
        }
    }
}

// ---- The player's probe and use key --------------------------------------------------------------------

TEST_F(ItemCourse, TheProbeTakesTheItemNearestTheCrosshairWithinReach) {
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 look = g_Camera.Orientation().forward;
    const math::Vec3 side = g_Camera.Orientation().right;
    // Offsets from the look ray at 100 units: cosines 0.995, 0.97, 0.8.
    auto at = [&](float distance, float cosine) {
        const float s = std::sqrt(1.0f - cosine * cosine);
        const math::Vec3 p = eye + (look * cosine + side * s) * distance;
        return g_ItemMgr.AddItemByName("nomodel", &p, nullptr);
    };
    ItemSlot* wide = at(100, 0.97f);
    ItemSlot* best = at(100, 0.995f);
    at(100, 0.8f);
    at(140, 1.0f); // beyond reach
    g_Player.FindPickupItem();
    EXPECT_EQ(g_Player.m_pPickupItem, best);
    // Marked as carried, the best item is skipped, and the next nearest to the crosshair is taken.
    best->dwState = 1;
    g_Player.FindPickupItem();
    EXPECT_EQ(g_Player.m_pPickupItem, wide) << "only items lying in the world";
    // A flat box 50 ahead hides every item from the probe.
    ObjectRecord* wall = MakeMesh("models\\box.x", eye + look * 50.0f, 1);
    SetObjectScale(wall, {6, 6, 0.5f});
    g_Player.FindPickupItem();
    EXPECT_EQ(g_Player.m_pPickupItem, nullptr) << "none is seen";
}

TEST_F(ItemCourse, TheUseKeyPicksUpTheItemUnderTheCrosshair) {
    // 110 ahead: in the probe's reach but out of walking reach, so only the use key picks the item
    // up.
    const math::Vec3 p = g_Camera.GetPosition() + g_Camera.Orientation().forward * 110.0f;
    ItemSlot* mp = g_ItemMgr.AddItemByName("MP", &p, nullptr);
    Step();
    EXPECT_EQ(g_Player.m_pPickupItem, mp);
    EXPECT_EQ(mp->dwState, 0u) << "out of the walking box";
    // The key is held through one Step and then released, as a press in play would be.
    Press(CMD_USE);
    Step();
    Press(CMD_USE, false);
    EXPECT_EQ(mp->dwState, 1u);
    EXPECT_EQ(g_WeaponMgr.m_pCarried[1], mp);
}

// ---- World close
// -------------------------------------------------------------------------------------------

TEST_F(ItemCourse, DestroyLeavesNothing) {
    const int objectsBefore = g_Engine.NumObjects();
    // The preload fills held-model slot 3 (rlauncher's model), and Destroy must delete it with the
    // item objects.
    g_ItemMgr.PreloadHeldModels();
    ASSERT_NE(g_ItemMgr.m_hHeldModels[3], nullptr);
    g_ItemMgr.GiveItem("MP", 10);
    Far("Glock");
    g_ItemMgr.Destroy();
    EXPECT_EQ(g_ItemMgr.m_pDescriptions, nullptr);
    EXPECT_EQ(UsedSlots(), 0);
    for (ObjectRecord* h : g_ItemMgr.m_hHeldModels)
        EXPECT_EQ(h, nullptr);
    EXPECT_EQ(g_Engine.NumObjects(), objectsBefore) << "the preloads, held models and item objects are gone";
    EXPECT_EQ(g_WeaponMgr.m_pCarried[1], nullptr) << "no pointer to a freed slot";
}

// ---- Carry-over between worlds -----------------------------------------------------------------

// A world opened with nothing remembered gives the start kit: each grant
// capped at the carried limit, the MP in hand, three grenades. The first
// update's second pass leaves the kit as the open gave it.
TEST_F(ItemCourse, WithNothingRememberedTheStartKitIsGivenCapped) {
    CWeaponMgr& w = g_WeaponMgr;
    // Reset clears anything remembered, so Init gives the start kit: MP, Glock and weapon 4, three
    // slots in all.
    w.Reset();
    w.Init();
    ItemSlot* mp = g_ItemMgr.FindCarriedById(1);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(w.m_pCurrentWeapon, mp);
    EXPECT_EQ(w.m_dwRememberedCurrent, 1u);
    EXPECT_EQ(w.m_dwAmmo[1], 120u) << "30 + 30 + 500, capped";
    EXPECT_EQ(w.m_dwAmmo[0], 48u) << "60 + 500, capped";
    EXPECT_EQ(w.m_dwAmmo[4], 15u);
    EXPECT_EQ(w.m_dwGrenades, 3u);
    EXPECT_STREQ(w.m_szAnim, "") << "the MP's held model is static: no animation";
    const uint32_t mpMagazine = mp->dwMagazine;
    // The first update after the open runs the carry-over pass again, and it must not grant the
    // kit a second time.
    g_WeaponMgr.Update();
    EXPECT_EQ(w.m_pCurrentWeapon, mp);
    EXPECT_EQ(mp->dwMagazine, mpMagazine);
    EXPECT_EQ(w.m_dwAmmo[1], 120u);
    EXPECT_EQ(w.m_dwAmmo[0], 48u);
    EXPECT_EQ(w.m_dwAmmo[4], 15u) << "not given twice";
    EXPECT_EQ(w.m_dwGrenades, 3u);
    EXPECT_EQ(UsedSlots(), 3);
    w.Reset();
}

// Closing a world remembers the carried weapons, magazines, reserves and
// the weapon in hand; the next world gives them again, at its open and at
// its first update alike.
TEST_F(ItemCourse, TheNextWorldGetsTheCarriedWeaponsBack) {
    CWeaponMgr& w = g_WeaponMgr;
    w.Reset();
    g_ItemMgr.GiveItem("Glock", 30);
    g_ItemMgr.GiveItem("MP", 50);
    // The Glock's magazine is 4, the MP's magazine 0 and the MP's reserve 7, with the Glock in
    // hand. Destroy remembers these for the next Init.
    g_ItemMgr.FindCarriedById(0)->dwMagazine = 4;
    g_ItemMgr.FindCarriedById(1)->dwMagazine = 0;
    w.m_dwAmmo[1] = 7;
    w.SelectWeaponNow(0);
    w.Destroy();
    EXPECT_EQ(w.m_dwRememberedCurrent, 0u);
    EXPECT_STREQ(w.m_Remembered[1].szKeyName, "MP");
    g_ItemMgr.Destroy();
    EXPECT_EQ(UsedSlots(), 0);

    // The descriptions are loaded again, as a new world would; the remembered weapons are matched
    // by key name.
    g_ItemMgr.LoadDescriptions();
    auto expectRestored = [&](const char* when) {
        ItemSlot* glock = g_ItemMgr.FindCarriedById(0);
        ItemSlot* mp = g_ItemMgr.FindCarriedById(1);
        ASSERT_NE(glock, nullptr) << when;
        ASSERT_NE(mp, nullptr) << when;
        EXPECT_EQ(glock->dwMagazine, 4u) << when;
        EXPECT_EQ(mp->dwMagazine, 0u) << when;
        EXPECT_EQ(w.m_dwAmmo[0], 30u) << when;
        EXPECT_EQ(w.m_dwAmmo[1], 7u) << when;
        EXPECT_EQ(w.m_pCurrentWeapon, glock) << when;
        EXPECT_EQ(w.m_pCarried[4], nullptr) << when << ": no start kit";
        EXPECT_EQ(UsedSlots(), 2) << when;
    };
    w.Init();
    expectRestored("at the open");
    g_WeaponMgr.Update();
    expectRestored("after the first update");
    w.Reset();
}

TEST_F(ItemCourse, AClearWeaponsLevelForgetsWhatWasCarried) {
    CWeaponMgr& w = g_WeaponMgr;
    w.Reset();
    g_ItemMgr.GiveItem("MP", 50);
    w.Destroy();
    g_ItemMgr.Destroy();
    g_ItemMgr.LoadDescriptions();
    // The installed hooks are saved so ClearWeaponsLevel can return true for this Init only. They
    // are put back before the checks, so later tests see the normal hooks.
    const actorhooks::Hooks saved = actorhooks::Installed();
    actorhooks::Hooks clear = saved;
    clear.ClearWeaponsLevel = [] { return true; };
    actorhooks::Install(clear);
    w.Init();
    actorhooks::Install(saved);
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(w.m_pCurrentWeapon, nullptr);
    // The level clears the remembered entries and the reserve copy, so nothing carries over past
    // it.
    EXPECT_EQ(w.m_Remembered[1].bPresent, 0);
    EXPECT_EQ(w.m_dwAmmoCopy[1], 0u);
    w.Reset();
}

} // namespace
