// Items and weapons, owned by `ItemMgr` (global g_ItemMgr): the descriptions
// read from "scripts\items.txt" and the 512 item slots of the running world.
//
// Descriptions: one heap record per "item" block, zero-filled, linked at the
// head of a list (so the block defined last is found first by name; by
// `Unique_Id` the first in list order wins). They live from Init (world open)
// to Destroy (world close): every pointer to one, held by a slot, the weapon
// manager, a character or an object, is valid within one world only.
//
// Slots: a dropped, placed or converted item lies in the world (state 0)
// with a mesh object of its "Drop_Object"; a weapon the player carries
// (state 1) keeps its slot and gets a held model. Update moves falling items,
// picks up the items the player walks over, shows the world objects of the
// lying ones, loads missing held models and runs lifetimes.
//
// Failure policy: a missing items file gives no descriptions (silently);
// names without a description, a full table and a held model that cannot be
// made print their console line and create nothing (a held model is tried
// again on the next update). A weapon id of 8 or more is reported at Init and
// never indexes the weapon manager's carried slots. Main thread only; the
// update allocates nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/CapacityLine.h"
#include "app/Orientation.h"
#include "platform/math/Types.h"

class ERect;
struct FxDescription;
struct ObjectRecord;
namespace savecheck {
class Walk;
}

// `MAX_ROZNYCH_BRONI`: the different weapons the player can carry, indexed
// by the description's `Unique_Id`.
constexpr uint32_t MAX_ROZNYCH_BRONI = 8;

struct ItemDescription {
    static constexpr int MAX_LIST = 8;
    static constexpr int NUM_ANIMS = 9;
    // The surface lists: the renderer's texture kinds 1-8 index themselves,
    // any other kind is concrete (0), hits on characters use the body list.
    enum Surface { CONCRETE, METAL, WOOD, SAND, SNOW, WATER, COAL, GLASS, PLASTIC, BODY, NUM_SURFACES };
    static int SurfaceOfTextureKind(int kind) { return kind >= METAL && kind <= PLASTIC ? kind : CONCRETE; }
    // The animation names, in the order of their keywords.
    enum Anim { SHOOT, LAST_BULLET_SHOOT, IDLE, HIT, HIT2, RELOAD, AIM, BIEG, SELECT };

    // Effects named in the file, resolved to FX description handles while
    // the file is read (null where no description has the name).
    struct FxList {
        FxDescription* pFx[MAX_LIST];
        uint32_t dwCount;
    };
    struct SoundList {
        char szNames[MAX_LIST][256];
        uint32_t dwCount;
    };

    char szKeyName[32];
    uint32_t dwUniqueId;
    char szName[64]; // the display name
    char szAnimAddName[64];
    char szIcoCurrweap[64];
    char szIcoOtherweap[64];
    char szEnemySocketR[64]; // the socket of a character carrying it
    char szEnemySocketL[64];
    // About Y, about Y aimed, about X, about X aimed: four consecutive values.
    float fRotateY, fRotateYAim, fRotateX, fRotateXAim;
    uint8_t bWeapon, bSingleShot, bLethal, bFullAmmo, bBigGun, bPowerfulBullet;
    float fHit, fEnemyHit, fPartnerHit; // plain, a character's shot at the player, a partner's
    float fSlowDown;
    uint8_t bCanAim; // set by "Aim_Pos", cleared by "no_aim"
    float fAimFov;
    float fDispersion;
    float fHitBack;
    uint8_t bLaser, bLatarka, bSnajperCelownik, bGLauncherCelownik, bMPCelownik, bBrightBullet;
    char szLightSocket[64];
    char szDropObject[256];
    char szHeldObject[256];
    char szTopIcon[256];
    char szAmmoIcon[256];
    uint32_t dwAmmo;           // rounds in a full magazine
    uint32_t dwMaxAmmoCarried; // the carried-ammunition limit
    char szAnims[NUM_ANIMS][32];
    FxList EnemyShootFx, PlayerShootFx, PlayerAfterShootFx;
    SoundList ShootSoundEnemy, ShootSound;
    char szShootSocket[32];
    char szShootSocketEnemy[32];
    float fShootDelay;
    float fShootDelayLast;
    char szReloadSound[256];
    char szDrawSound[256];
    char szSocketHit[32];
    FxList HitFx[NUM_SURFACES];
    FxList CutFx[NUM_SURFACES]; // coal, glass and plastic have no keyword: always empty
    float fReloadAnimCoef;      // 1.0 unless given
    uint8_t bShotgun, bRocketLauncher, bGrenadeLauncher, bGrenade, bPainkiller;
    float vCarriedPos[3];
    float vAimPos[3];
    float fMovement;
    float fScale;
    ItemDescription* pPrev;
    ItemDescription* pNext;
};

// One item of the running world; zeroed whole when freed. The icons are made
// when the item is added (for the icons its description names) and deleted
// when it is removed, so that no rectangle outlives the world that made it.
struct ItemSlot {
    uint8_t bUsed;
    uint8_t bWeapon;
    uint8_t bCanAim;
    float fAimFov;
    float fDispersion;
    uint8_t bFullAmmo;        // reloads take nothing from the carried ammunition
    uint8_t bStaticHeldModel; // the held model is a plain mesh: no weapon animations
    ERect* pIcoCurrweap;      // 64 x 64, null when not named
    ERect* pIcoOtherweap;     // 64 x 64, null when not named
    uint32_t dwIndex;         // own index 0-511
    uint32_t dwWeaponId;      // copy of `Unique_Id`
    uint32_t dwState;         // 0 in the world, 1 carried by the player, 2 and above not saved
    uint8_t bFalling;         // falls without a rigid body
    float vFallStep[3];       // movement per frame while falling
    ObjectRecord* hObject;    // the model lying in the world
    ObjectRecord* hHeldModel; // the model in the player's hands
    ItemDescription* pDescription;
    uint32_t dwMagazine;
    uint8_t bPainkiller, bShotgun;
    float fTimeSinceShot;
    float fReserved; // saved and restored; no other use
    float fReloadSpeed;
    float vCarriedPos[3];
    float vAimPos[3];
    float fMovement;
    float fScale;
    float fLifetime;         // seconds left; 0 = unlimited
    char szPickupAction[64]; // the object whose action runs when it is picked up

    // Deletes the icons and zeroes the record.
    void Clear();
};

class ItemMgr {
  public:
    static constexpr int MAX_ITEMS = 512;
    static constexpr uint32_t NUM_HELD_MODELS = 16;
    static constexpr int LINE_LENGTH = 256;
    static constexpr int CONVERTED_OBJECTS = 3400; // the mesh range of the object table
    static constexpr float GRAVITY = 6.0f;         // per second, on the fall step
    static constexpr float REST_HEIGHT = 4.0f;     // above the hit where a fall ends
    static constexpr float FAR_AWAY = 1e8f;        // where given items are made
    // The flag words and the kind bit of models held in the player's hands.
    static constexpr uint32_t HELD_FLAGS = 0x320180, HELD_FLAGS2 = 0x38009040, KIND_HELD = 256;

    ItemMgr();
    virtual ~ItemMgr();
    ItemMgr(const ItemMgr&) = delete;
    ItemMgr& operator=(const ItemMgr&) = delete;

    // ---- World open, frame and close ---------------------------------------------
    void Init();
    void Update();
    void Destroy();

    // ---- Descriptions -----------------------------------------------------------------
    // Reads the file (by default "scripts\items.txt") onto the list; a file
    // that cannot be opened adds nothing and says nothing. A number outside
    // what the weapons can use is clamped, a firearm without a magazine gets
    // one round; each is a console line naming the file, item and key.
    void LoadDescriptions(const char* fileName = "scripts\\items.txt");
    // A zeroed record with its key name and "reload_anim_coef" 1.0, linked at
    // the head of the list.
    ItemDescription* NewDescription(const char* keyName);
    void FreeDescriptions();
    // The first record from the head whose key name equals the name (case
    // ignored); null for none, a null or an empty name.
    ItemDescription* FindDescription(const char* name) const;
    ItemDescription* FindDescriptionById(uint32_t id) const;
    // Prints the "FATAL" line for each weapon whose id the carried slots
    // cannot hold.
    void CheckWeaponIds() const;
    ItemDescription* m_pDescriptions = nullptr;

    // ---- Instances --------------------------------------------------------------------
    ItemSlot* AddItem(ItemDescription* dsc, const math::Vec3* position, const orientation* o);
    ItemSlot* AddItemByName(const char* name, const math::Vec3* position, const orientation* o);
    void GiveItem(const char* name, int ammunition);
    ItemSlot* FindItemByObject(const ObjectRecord* h);
    bool HasItemWithObject(const ObjectRecord* h) { return FindItemByObject(h) != nullptr; }
    ItemSlot* FindCarriedById(uint32_t id);
    void RemoveItem(uint32_t index);
    void RemoveAllItems();
    // The saved game's block (ItemSave.cpp). Load adds the saved items (an
    // id without a description or an item that cannot be added is a console
    // line and the next record is read); false when the block ends early,
    // whose cut record is not added.
    void Save(std::FILE* f);
    bool Load(std::FILE* f);
    // Walks the block for the load's check, changing nothing.
    static void CheckSave(savecheck::Walk& w);
    // A rigid body (box preset, mass 16) thrown from 16 above the object.
    void DropWithPhysics(ItemSlot* slot);
    // The throw's speed: each axis rand() x 64 / 65536 with a random sign.
    static math::Vec3 RandomThrow();
    void LoadHeldModel(ItemSlot* slot);
    // Placed objects whose model is a description's "Drop_Object" become items.
    void ConvertPlacedItems();
    void PreloadHeldModels();
    void DeleteHeldModels();
    // The segment from the camera to 4 above the object meets nothing.
    bool IsVisible(const ItemSlot* slot) const;
    bool CanPickUp(const ItemSlot* slot) const;
    // Gives the item of the object to the weapon manager; what it takes is
    // removed, unless it became a carried weapon.
    void PickUp(ObjectRecord* h);

    float m_fFrameTime = 0;
    uint8_t m_bConverted = 0; // the placed item objects were converted this world
    ObjectRecord* m_hHeldModels[NUM_HELD_MODELS] = {};
    ItemSlot m_Items[MAX_ITEMS] = {};
    // One past the highest slot in use (every used slot lies below it): the
    // per-frame walks stop there rather than read every cold slot.
    int ItemsHighWater() const { return m_iItemsHighWater; }

  private:
    int m_iItemsHighWater = 0;
    // A full table is said once a world, with its count at the close.
    CapacityLine m_TableFull{"MAX_ITEMS exceeded!", ""};
    void ParseLine(ItemDescription* d, const char* line, const char* fileName);
    void UpdateSlot(ItemSlot* slot);
    bool TouchesPlayer(const ItemSlot* slot) const;
};

extern ItemMgr g_ItemMgr;
