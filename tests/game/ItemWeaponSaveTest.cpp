// The items' and the weapon manager's save blocks: their records at the
// fixed offsets (worked out by hand), what a load makes of unknown ids,
// failed creations, moving items, carried weapons, a throw and the weapon in
// hand, and cut blocks that add nothing half-read.
#include <gtest/gtest.h>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "physics/RigidBodySimulation.h"
#include "tests/game/SaveFiles.h"
#include "tests/world/WorldFixture.h"

namespace {

using savefiles::Bytes;
using savefiles::F32At;
using savefiles::TextAt;
using savefiles::U32At;

// Fixture for the item and weapon save tests. It gives each test three descriptions (pistol id 0,
// mp id 2, ammo id 6), forces weapons on and starts from a fresh rigid-body simulation. TearDown
// puts every global it touches back.
class ItemWeaponSave : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Items another suite left carried would answer the load's look-up
        // by id before this test's own.
        g_ItemMgr.RemoveAllItems();
        g_ItemMgr.FreeDescriptions();
        // Keeps the suite's WeaponsEnabled value so TearDown can restore it after forcing it to 1.
        weaponsEnabled_ = WeaponsEnabled;
        WeaponsEnabled = 1;
        g_RigidBodySimulation.Reset();
        pistol_ = Describe("pistol", 0, "models\\box.x");
        mp_ = Describe("mp", 2, "models\\box.x");
        ammo_ = Describe("ammo", 6, "models\\box.x");
    }
    // Leaves the global weapon manager with empty hands, empty slots, state READY and no queued
    // animation. It also removes every item and description, so the next suite sees none of this
    // one's state.
    void TearDown() override {
        g_WeaponMgr.PutAwayWeapon();
        g_WeaponMgr.ClearWeaponSlots();
        g_WeaponMgr.Reset();
        g_WeaponMgr.m_dwWeaponState = CWeaponMgr::READY;
        g_WeaponMgr.m_szAnim[0] = 0;
        g_WeaponMgr.m_bAnimQueued = 0;
        g_ItemMgr.RemoveAllItems();
        g_ItemMgr.FreeDescriptions();
        g_RigidBodySimulation.Destroy();
        WeaponsEnabled = weaponsEnabled_;
        WorldTest::TearDown();
    }

    // Registers a description under key. Ids below 6 are marked as weapons, so pistol (0), mp (2)
    // and broken (5) are weapons, while ammo (6) and lost (77) are not. Every description gets 10
    // ammo and the given model as its drop object, cut to the field's size by snprintf.
    static ItemDescription* Describe(const char* key, uint32_t id, const char* model) {
        ItemDescription* d = g_ItemMgr.NewDescription(key);
        d->dwUniqueId = id;
        d->bWeapon = id < 6;
        d->dwAmmo = 10;
        std::snprintf(d->szDropObject, sizeof d->szDropObject, "%s", model);
        return d;
    }
    // Places an item of description d at `at`. A failed add is recorded as a test failure and its
    // null is still returned to the caller.
    static ItemSlot* Add(ItemDescription* d, const math::Vec3& at) {
        ItemSlot* s = g_ItemMgr.AddItem(d, &at, nullptr);
        EXPECT_TRUE(s);
        return s;
    }
    // Returns the exact bytes that g_ItemMgr.Save writes to a stream. Weapons below does the same
    // for g_WeaponMgr.Save.
    static Bytes Items() {
        return savefiles::Written([](std::FILE* f) { g_ItemMgr.Save(f); });
    }
    static Bytes Weapons() {
        return savefiles::Written([](std::FILE* f) { g_WeaponMgr.Save(f); });
    }
    // Counts the slots whose bUsed flag is set. The load tests use it to see how many saved
    // records actually became items.
    static size_t UsedItems() {
        size_t n = 0;
        for (const ItemSlot& s : g_ItemMgr.m_Items)
            n += s.bUsed;
        return n;
    }
    // Returns the first used slot whose description is d, or null when there is none.
    static ItemSlot* ItemOf(const ItemDescription* d) {
        for (ItemSlot& s : g_ItemMgr.m_Items)
            if (s.bUsed && s.pDescription == d) return &s;
        return nullptr;
    }

    uint8_t weaponsEnabled_ = 1;
    ItemDescription* pistol_ = nullptr;
    ItemDescription* mp_ = nullptr;
    ItemDescription* ammo_ = nullptr;
};

TEST_F(ItemWeaponSave, AnItemRecordHoldsItsEighteenFieldsAndTheBlockEndsWithZero) {
    ItemSlot* s = Add(mp_, {10, 20, 30});
    s->bCanAim = 1;
    s->dwMagazine = 13;
    s->fAimFov = 0.5f;
    s->fReserved = 2.5f;
    s->fLifetime = 60.0f;
    // The pickup action is saved as a 4-byte length (6 at offset 42) followed by its six
    // characters with no terminator (offsets 46 to 51).
    std::snprintf(s->szPickupAction, sizeof s->szPickupAction, "door_1");
    // An item of state 2 is not written.
    Add(ammo_, {0, 0, 0})->dwState = 2;
    // The object's two flag words are read before the save so they can be compared with the words
    // at offsets 180 and 184.
    const uint32_t flags = s->hObject->dwFlags, flags2 = s->hObject->dwFlags2;

    const Bytes b = Items();
    savefiles::Seed("item_block", "lying.bin", b);
    // 183 bytes of fixed fields, plus the 6 text bytes of door_1, plus one end byte. A record
    // opens with a 1 (b[0]) and the block closes with a 0 (b[189]).
    ASSERT_EQ(b.size(), 183u + 6u + 1u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(U32At(b, 1), 2u);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(U32At(b, 6), 13u);
    EXPECT_EQ(U32At(b, 10), 0u);
    EXPECT_EQ(F32At(b, 14), 0.5f);
    EXPECT_EQ(F32At(b, 22), 2.5f);
    EXPECT_EQ(F32At(b, 38), 60.0f);
    EXPECT_EQ(U32At(b, 42), 6u);
    EXPECT_EQ(TextAt(b, 46, 6), "door_1");
    EXPECT_EQ(F32At(b, 52), 10.0f);
    EXPECT_EQ(F32At(b, 60), 30.0f);
    EXPECT_EQ(F32At(b, 64 + 12), 1.0f); // the identity's w
    EXPECT_EQ(U32At(b, 180), flags);
    EXPECT_EQ(U32At(b, 184), flags2);
    EXPECT_EQ(b[188], 0); // no body
    EXPECT_EQ(b[189], 0); // the end marker
}

// Saves four items and then breaks two of them for the load. Changing lost's id to 78 leaves the
// saved 77 with no description. Pointing broken's model at a missing file makes its creation fail.
// The load must still succeed and report both. The pistol and mp records, one on each side of the
// bad ones, must come back with their magazine, pickup action and position.
TEST_F(ItemWeaponSave, UnknownIdsAndFailedCreationsAreNamedAndTheItemsAfterThemLoad) {
    ItemDescription* lost = Describe("lost", 77, "models\\box.x");
    ItemDescription* broken = Describe("broken", 5, "models\\box.x");
    Add(pistol_, {1, 0, 0})->dwMagazine = 4;
    Add(lost, {2, 0, 0});
    Add(broken, {3, 0, 0});
    ItemSlot* last = Add(mp_, {4, 0, 0});
    last->dwMagazine = 9;
    std::snprintf(last->szPickupAction, sizeof last->szPickupAction, "alarm");
    const Bytes b = Items();
    savefiles::Seed("item_block", "four_items.bin", b);
    // RemoveAllItems drops the items but keeps the descriptions, which the load then looks up by
    // id.
    g_ItemMgr.RemoveAllItems();
    lost->dwUniqueId = 78;
    std::snprintf(broken->szDropObject, sizeof broken->szDropObject, "models\\missing.x");

    MarkConsole();
    os::File in = savefiles::Stream(b);
    ASSERT_TRUE(g_ItemMgr.Load(in.get()));
    // The load consumes the skipped records too, so the stream ends exactly at the block's end.
    EXPECT_EQ(std::ftell(in.get()), long(b.size()));
    EXPECT_TRUE(PrintedLine("Brak dsc 77"));
    EXPECT_TRUE(PrintedLine("Nie dodano broken"));
    EXPECT_EQ(UsedItems(), 2u);
    ASSERT_TRUE(ItemOf(pistol_) && ItemOf(mp_));
    EXPECT_EQ(ItemOf(pistol_)->dwMagazine, 4u);
    EXPECT_EQ(ItemOf(mp_)->dwMagazine, 9u);
    EXPECT_STREQ(ItemOf(mp_)->szPickupAction, "alarm");
    EXPECT_EQ(ItemOf(mp_)->hObject->vPosition, math::Vec3(4, 0, 0));
}

// An item dropped with physics is saved with its body's active flag. The flag is the record's last
// byte, just before the end marker (the b[188] of the first test). On load, only the record saved
// with 1 gets a rigid body again.
TEST_F(ItemWeaponSave, AnItemSavedMovingIsThrownWithPhysicsAgain) {
    ItemSlot* s = Add(mp_, {0, 100, 0});
    g_ItemMgr.DropWithPhysics(s);
    ERigidBodyPhysics* body = nullptr;
    ASSERT_TRUE(g_RigidBodySimulation.FindBody(s->hObject, &body));
    body->m_bActive = 1;
    const Bytes moving = Items();
    savefiles::Seed("item_block", "moving.bin", moving);
    EXPECT_EQ(moving[moving.size() - 2], 1);
    body->m_bActive = 0;
    const Bytes resting = Items();
    EXPECT_EQ(resting[resting.size() - 2], 0);

    for (const Bytes* b : {&moving, &resting}) {
        g_ItemMgr.RemoveAllItems();
        os::File in = savefiles::Stream(*b);
        ASSERT_TRUE(g_ItemMgr.Load(in.get()));
        ASSERT_TRUE(ItemOf(mp_));
        EXPECT_EQ(ItemOf(mp_)->hObject->dwRigidBody != 0, b == &moving);
    }
}

// A block of two equal records plus the end byte, so record is one record's length. A cut at n
// loads 0 items below one record and 1 item from record up to 2*record-1. At b.size()-1 (=
// 2*record, only the end byte missing) it loads 2 items. Every cut still makes Load return false.
TEST_F(ItemWeaponSave, ACutItemBlockAddsNoHalfReadItem) {
    Add(pistol_, {1, 0, 0});
    Add(mp_, {2, 0, 0});
    const Bytes b = Items();
    const size_t record = (b.size() - 1) / 2;
    for (size_t n : {size_t(0), size_t(3), record, record + 100, b.size() - 1}) {
        g_ItemMgr.RemoveAllItems();
        MarkConsole();
        os::File in = savefiles::Stream(savefiles::Cut(b, n));
        EXPECT_FALSE(g_ItemMgr.Load(in.get())) << n;
        EXPECT_EQ(UsedItems(), n >= record && n < b.size() ? (n >= 2 * record ? 2u : 1u) : 0u) << n;
    }
}

// The weapon block of a manager holding a pistol (id 0) and the MP (id 2,
// in hand), reloading with three grenades.
class WeaponBlock : public ItemWeaponSave {
  protected:
    // Both items are set to state 1 and put into carried slots 0 and 2, matching their ids. The MP
    // is also the weapon in hand, reloading.
    void SetUp() override {
        ItemWeaponSave::SetUp();
        pistolSlot_ = Add(pistol_, {0, 0, 0});
        mpSlot_ = Add(mp_, {0, 0, 0});
        pistolSlot_->dwState = mpSlot_->dwState = 1;
        CWeaponMgr& w = g_WeaponMgr;
        w.m_pCarried[0] = pistolSlot_;
        w.m_pCarried[2] = mpSlot_;
        w.m_pCurrentWeapon = mpSlot_;
        w.m_pPending = nullptr;
        w.m_fDrawTimer = 0.125f;
        w.m_fKnifeBlend = 0;
        std::snprintf(w.m_szAnim, sizeof w.m_szAnim, "reload");
        w.m_bAnimLoop = 0;
        w.m_bTriggerReleased = true;
        w.m_bAiming = w.m_bFovRefresh = w.m_bHiddenForCutScene = w.m_bLaserOn = w.m_bTriggerHeld = 0;
        w.m_dwGrenades = 3;
        w.m_dwWeaponState = CWeaponMgr::RELOADING;
        w.m_fYaw = 0.5f;
        w.m_fLandingBlend = 0.75f;
        w.m_Remembered[1] = {1, "m4", 30};
        w.m_dwAmmo[2] = 90;
        w.m_HeldOrientation = orientation();
        w.m_vHeldPosition = {5, 6, 7};
    }
    ItemSlot* pistolSlot_ = nullptr;
    ItemSlot* mpSlot_ = nullptr;
};

// 933 fixed bytes plus the 6 text bytes of reload, which follow its length at offset 9. Carried
// slots start at 167 and are 76 bytes each: a 4-byte id (65535 for an empty slot) and a 72-byte
// remembered block. In that block the flag is at +4, the name at +5 and the magazine at +68. The
// eight slots end at 775, where the ammo counts start, 4 bytes each, so ammo[2] is at 783.
TEST_F(WeaponBlock, HoldsItsThirtySevenFieldsWithIdsAndTheRememberedBlocks) {
    const Bytes b = Weapons();
    savefiles::Seed("weapon_block", "reloading.bin", b);
    ASSERT_EQ(b.size(), 933u + 6u);
    EXPECT_EQ(F32At(b, 0), 0.125f);
    EXPECT_EQ(U32At(b, 9), 6u);
    EXPECT_EQ(TextAt(b, 13, 6), "reload");
    EXPECT_EQ(b[20], 1); // trigger released
    EXPECT_EQ(U32At(b, 27), 3u);
    EXPECT_EQ(U32At(b, 31), 1u);
    EXPECT_EQ(F32At(b, 35), 0.5f);
    EXPECT_EQ(F32At(b, 35 + 15 * 4), 0.75f);
    // Besides the length-prefixed copy at 13, the animation name is written again as a fixed
    // 64-byte field padded with zeros.
    EXPECT_EQ(TextAt(b, 99, 64), std::string("reload") + std::string(58, '\0'));
    EXPECT_EQ(U32At(b, 163), 2u);
    // The carried ids with the remembered blocks between them.
    const uint32_t ids[8] = {0, 65535, 2, 65535, 65535, 65535, 65535, 65535};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(U32At(b, 167 + 76 * i), ids[i]) << i;
    EXPECT_EQ(b[167 + 76 + 4], 1);
    EXPECT_EQ(TextAt(b, 167 + 76 + 5, 3), std::string("m4\0", 3));
    EXPECT_EQ(U32At(b, 167 + 76 + 4 + 68), 30u);
    EXPECT_EQ(U32At(b, 775 + 8), 90u);
    EXPECT_EQ(U32At(b, 807), 65535u);
    EXPECT_EQ(F32At(b, 811 + 12), 1.0f);
    EXPECT_EQ(F32At(b, 927), 5.0f);
    EXPECT_EQ(F32At(b, 935), 7.0f);
}

// Scrambles the slots, animation, grenades and remembered block before loading. The load must then
// resolve the saved ids back to the same item slots and restore the counts. It must also queue the
// saved animation instead of playing it at once.
TEST_F(WeaponBlock, ALoadFindsTheCarriedWeaponsQueuesTheAnimationAndDrawsTheWeaponInHand) {
    const Bytes b = Weapons();
    CWeaponMgr& w = g_WeaponMgr;
    w.PutAwayWeapon();
    w.ClearWeaponSlots();
    std::snprintf(w.m_szAnim, sizeof w.m_szAnim, "idle");
    w.m_dwGrenades = 0;
    w.m_Remembered[1] = {};

    os::File in = savefiles::Stream(b);
    ASSERT_TRUE(w.Load(in.get()));
    EXPECT_EQ(std::ftell(in.get()), long(b.size()));
    EXPECT_EQ(w.m_pCarried[0], pistolSlot_);
    EXPECT_EQ(w.m_pCarried[2], mpSlot_);
    EXPECT_EQ(w.m_pCarried[1], nullptr);
    EXPECT_STREQ(w.m_szAnim, "reload");
    EXPECT_EQ(w.m_bAnimQueued, 1);
    EXPECT_EQ(w.m_dwGrenades, 3u);
    EXPECT_EQ(w.m_dwAmmo[2], 90u);
    EXPECT_STREQ(w.m_Remembered[1].szKeyName, "m4");
    EXPECT_EQ(w.m_Remembered[1].dwMagazine, 30u);
    // The MP is raised: the switch runs toward it from empty hands.
    EXPECT_EQ(w.m_pCurrentWeapon, nullptr);
    EXPECT_EQ(w.m_pPending, mpSlot_);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::SWITCHING));
}

// Two things are checked here. A save taken during GRENADE_1 loads as GRENADE_2 with the arm
// hidden. A save with no weapon in hand writes 65535 at offset 163 and loads to READY with nothing
// current or pending.
TEST_F(WeaponBlock, AThrowLoadsAsItsLastStepAndNoneDrawsNothing) {
    CWeaponMgr& w = g_WeaponMgr;
    w.m_dwWeaponState = CWeaponMgr::GRENADE_1;
    const Bytes throwing = Weapons();
    w.m_dwWeaponState = CWeaponMgr::READY;
    w.m_pCurrentWeapon = nullptr;
    const Bytes empty = Weapons();
    savefiles::Seed("weapon_block", "throwing.bin", throwing);
    savefiles::Seed("weapon_block", "empty_hands.bin", empty);
    EXPECT_EQ(U32At(empty, 163), 65535u);

    os::File in = savefiles::Stream(throwing);
    ASSERT_TRUE(w.Load(in.get()));
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_2));
    EXPECT_EQ(w.m_bArmVisible, 0);

    os::File none = savefiles::Stream(empty);
    ASSERT_TRUE(w.Load(none.get()));
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(w.m_pCurrentWeapon, nullptr);
    EXPECT_EQ(w.m_pPending, nullptr);
}

// Cuts at 0, 10, 170 (inside the first carried id) and one byte short must all fail without
// touching grenades, ammo or carried slots.
TEST_F(WeaponBlock, ACutBlockChangesNothing) {
    const Bytes b = Weapons();
    CWeaponMgr& w = g_WeaponMgr;
    w.m_dwGrenades = 5;
    w.m_dwAmmo[2] = 1;
    for (size_t n : {size_t(0), size_t(10), size_t(170), b.size() - 1}) {
        os::File in = savefiles::Stream(savefiles::Cut(b, n));
        EXPECT_FALSE(w.Load(in.get())) << n;
        EXPECT_EQ(w.m_dwGrenades, 5u) << n;
        EXPECT_EQ(w.m_dwAmmo[2], 1u) << n;
        EXPECT_EQ(w.m_pCarried[2], mpSlot_) << n;
    }
}

} // namespace
