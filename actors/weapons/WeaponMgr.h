// The weapon in the player's hands and the weapons carried, driven by
// `CWeaponMgr` (global g_WeaponMgr): drawing and holstering, the ready,
// firing and reloading cycle, aiming with the field of view and the scope's
// zoom, the lowered pose while airborne, switching by key, wheel or
// next/previous, the carried ammunition and grenades that pickups fill.
//
// Lifetimes: the carried and current pointers point at `ItemMgr` slots of the
// running world; Init (world open, after the items) clears them and Destroy
// (world close, before the items) drops them. The grenade hand and the knife
// arm are objects of the world, made by Init and deleted by Destroy. The
// weapon sound is owned from a reload's start until it stops playing or the
// world closes.
//
// Failure policy: every entry point does nothing where it needs a weapon and
// none is in the hands, and nothing while the weapon is hidden for a
// cut-scene; weapon ids of 8 and more never index the carried slots. A shot
// traces its segment and hands what it hit to the game's hit handler (the
// actors' hooks); the bullet marks are FX instances that end by themselves.
// Main thread only; the update and the shots allocate nothing.
//
// Rockets, grenades and the knife (WeaponGrenades.cpp): a launcher's shot
// hands its projectile to the FX manager (an object that reacts to rockets
// runs its action instead); the grenade key pulls the pin and, 0.39 s into
// the hand's throw, a live grenade leaves as a rigid body that dies, and so
// explodes, 3 s later; the knife key raises the knife arm, which stabs 128
// units ahead on every frame of its stab. A missing effect, grenade object
// or knife socket is one console line and no throw or stab.
//
// The laser sight (WeaponLaser.cpp): while it is on and the weapon in hand
// has a laser, a red strip runs from the held model's light socket along
// the view to what it hits, with 32 dust sprites along it and a large one
// at its end. The sprites and the strip's vertex buffer are made on first
// use and released with the laser (off, no weapon, world close); the red
// texture is looked up at world open. A missing socket is named on the
// console and that frame shows no laser.
#pragma once

#include <cstdint>

#include "actors/weapons/ItemMgr.h"
#include "app/Orientation.h"
#include "app/Records.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

struct FxInstance;
struct ObjectRecord;
namespace savecheck {
class Walk;
}
struct SegmentHit;
struct strSound;

class CWeaponMgr {
  public:
    static constexpr uint32_t MAX_GRENADES = 6;
    static constexpr uint32_t PISTOL_BONUS = 5; // rounds of weapon 0 with each merged pickup
    static constexpr uint32_t PISTOL_CAP = 48;
    static constexpr uint32_t SNIPER_RESERVE = 10; // weapon 4's reserve after its pickup
    static constexpr uint32_t NO_WEAPON_ID = 255;  // the current weapon id while switching
    static constexpr uint32_t NO_REMEMBERED = 8;   // no remembered current weapon
    // Indexes from here on cannot be taken into the hands at once, and an
    // animated selection does not skip their empty slots.
    static constexpr int32_t FIRST_UNCHECKED_INDEX = 5;
    static constexpr float NORMAL_FOV_FACTOR = 1.0f;
    // The knife's states: out of the hands, raised, stabbing, lowered.
    enum Knife : uint32_t { KNIFE_NONE = 0, KNIFE_RAISING = 1, KNIFE_STABBING = 2, KNIFE_LOWERING = 3 };
    static constexpr const char* GRENADE_HAND_MODEL = "models\\!bronie\\granat\\granat.x";
    static constexpr const char* GRENADE_HAND_NAME = "Player grenade";
    static constexpr const char* KNIFE_ARM_MODEL = "models\\!bronie\\da\\da.x";
    static constexpr const char* KNIFE_ARM_REST = "niesie";
    static constexpr float ARM_SCALE = 0.1f;

    enum State : uint32_t {
        READY = 0,
        RELOADING = 1,
        FIRING = 2,
        SWITCHING = 3,
        DRAWING = 5,
        GRENADE_1 = 8,
        GRENADE_2 = 9,
        LOWERED = 10,
    };

    CWeaponMgr() = default;
    virtual ~CWeaponMgr() = default;
    CWeaponMgr(const CWeaponMgr&) = delete;
    CWeaponMgr& operator=(const CWeaponMgr&) = delete;

    // ---- World open, frame and close ----------------------------------------------
    void Init();
    void Update();
    void Destroy();
    // The held models of carried weapons out of the hands are hidden.
    void UpdateHeldModelVisibility();
    // New game: nothing remembered, no grenades, empty hands.
    void Reset();
    void ClearWeaponSlots();
    // The saved game's block (WeaponSave.cpp). Load takes a block only whole
    // (false otherwise): the reload sound stops, the saved animation is
    // queued, the carried weapons are found again among the carried items
    // by id, the arm is hidden, a throw becomes its last step and the
    // weapon that was in hand is drawn.
    void Save(std::FILE* f);
    bool Load(std::FILE* f);
    // Walks the block for the load's check, changing nothing.
    static void CheckSave(savecheck::Walk& w);

    // ---- Commands ---------------------------------------------------------------------
    // A shot request: fires when the weapon in hand is ready for it (the
    // trigger's rules, the shot delay, a muzzle socket, rounds left), else
    // starts a reload of an empty magazine or does nothing.
    void Fire();
    void Reload();
    void ToggleAim();
    void ToggleLaser() { m_bLaserOn = !m_bLaserOn; }
    // The knife key: raises the knife arm from ready, firing, reloading
    // (cancelled) or the lowered pose, with weapons enabled.
    void KnifeRequest();
    // The grenade key: pulls the pin of one carried grenade from ready or
    // with empty hands (a reload is cancelled) and starts the throw.
    void ThrowGrenadeRequest();
    // Lowers the weapon in hand and raises the one carried under the index;
    // 8 and above holsters. Negative indexes do nothing.
    void SelectWeaponAnimated(int32_t index);
    // Takes the weapon under the index into the hands at once; 5 and above
    // empties them.
    void SelectWeaponNow(int32_t index);
    void SelectNextWeapon();
    void SelectPreviousWeapon();
    // Empties the hands at once.
    void PutAwayWeapon();
    // Weapons enabled again: unless a weapon is being drawn or switched, or
    // busy otherwise, the weapon sound stops, laser and aim go off and the
    // first carried weapon is drawn.
    void DrawFirstCarried();
    void PlayIdleAnim();
    // Starts an animation on the held model (queued until the model exists;
    // nothing on a static held model); remembers name and loop flag.
    void PlayAnim(const char* name, bool loop, float speed = 1.0f, float blend = kAnimBlend);
    // Every carried weapon's reserve is filled to its limit.
    void FullAmmo();
    void HideForCutScene();
    void ShowAfterCutScene();
    // A weapon is in hand whose description lets it aim.
    bool CanAim() const;

    // ---- Carried weapons and pickups ------------------------------------------------
    // Whether a pickup of the slot would be accepted.
    bool CanTakeItem(const ItemSlot* slot) const;
    // Takes the item: a grenade or rounds are counted (the item is then
    // removed by the caller), a new weapon becomes carried under its id.
    bool PickUpItem(ItemSlot* slot);
    // Drops every pointer to the slot (it is being freed).
    void ForgetItem(const ItemSlot* slot);

    // ---- The held model ---------------------------------------------------------------
    // Places the held weapon's model at the eye with the view's orientation,
    // moved by the head bob's side and up offsets; the grenade hand and the
    // knife arm, shown or hidden, follow the eye and the view unbobbed.
    void PlaceHeldModel(const math::Vec3& eye, const orientation& view, float bobSide, float bobUp);
    // The held model of the weapon in hand (null without one).
    ObjectRecord* HeldWeaponModel() const {
        return m_pCurrentWeapon ? m_pCurrentWeapon->hHeldModel : nullptr;
    }

    // ---- Shots (WeaponShots.cpp) ---------------------------------------------------------
    // One bullet of the weapon in hand from the camera along the view,
    // spread by weapon and stance: muzzle effect and flash, recoil, the
    // view's kick, the noise for the characters, and the hit handed to the
    // game's hit handler.
    void FireShot();
    // Six bullets in a row.
    void FireShotgun();
    // A launcher's shot: muzzle effect, recoil and kick, and the aim test; a
    // wall nearer than 128 to the muzzle gets only a hit effect, else the
    // rocket or grenade leaves toward the aim point.
    void FireLauncher();
    // A bullet of any other shooter from the muzzle along the orientation's
    // forward axis, 24000 units, skipping the shooter; a tracer shows it.
    void FireBullet(const ItemDescription* weapon, const math::Vec3& muzzle, const orientation& direction,
                    ObjectRecord* shooter, int32_t target, float factor);
    // A bullet's streak from the muzzle along the orientation's forward axis
    // at 4400 units a second, owned by the shooter and its weapon; it ends
    // after the life time. The render flag word is the streak's own.
    static FxInstance* SpawnTracer(const ItemDescription* weapon, ObjectRecord* shooter,
                                   const math::Vec3& muzzle, const orientation& o, float lifeTime,
                                   uint32_t renderFlags);
    // The bullet hole of a hit: a flat sprite on the surface, at most 40 at
    // once; none on water or on anything that moves, acts or may go.
    void AddBulletMarkAtHit(const ItemDescription* weapon, const SegmentHit* hit);
    // The spread's size s of the weapon in hand (each of the shot's three
    // components lies within +-s/2).
    struct SpreadInputs {
        uint32_t dwWeaponId;
        bool bShotgun, bSingleShot, bFirstShot, bScope, bAiming, bCrouched, bPathMovement;
        float fAimProgress;
    };
    static float ShotSpread(const SpreadInputs& in);
    static constexpr uint32_t MAX_BULLET_MARKS = 40;
    static constexpr float SHOT_RANGE = 14000.0f, BULLET_RANGE = 24000.0f;
    static constexpr const char* BULLET_MARK_TEXTURE = "spr_slad_kuli.tga";

    // ---- Rockets, grenades and the knife (WeaponGrenades.cpp) ------------------------------
    // A rocket from the muzzle along the orientation: an object hit within
    // reach that reacts to rockets runs its action instead, else "rakieta"
    // flies, owned by the shooter.
    void LaunchRocket(ItemSlot* slot, const math::Vec3& muzzle, const orientation& o, ObjectRecord* shooter);
    // A launcher grenade: "granat_pocisk" flies along the orientation.
    void LaunchGrenadeShell(ItemSlot* slot, const math::Vec3& muzzle, const orientation& o,
                            ObjectRecord* shooter);
    // The throw's frame in states 8 and 9.
    void UpdateGrenadeThrow();
    // A live grenade from the hand along the view, a little raised.
    void ThrowGrenade();
    // The knife's frame while it is out.
    void UpdateKnife();
    // The stab test from the eye through the knife's tip.
    void KnifeStab();
    static constexpr float ROCKET_REACH = 10240.0f;
    static constexpr float SHELL_SPEED = 2400.0f;
    static constexpr float GRENADE_RELEASE = 0.39f; // into the throw
    static constexpr float ARM_SPEED = 8.0f;        // arm and weapon-lower blends per second
    static constexpr float KNIFE_SPEED = 12.0f;     // knife blend per second
    static constexpr float KNIFE_REACH = 128.0f;
    static constexpr float GRENADE_IMPULSE = 26000.0f, GRENADE_AHEAD = 20.0f, GRENADE_LIFT = 0.1f;
    static constexpr float GRENADE_FUSE = 3.0f, GRENADE_STRENGTH = 5.0f;
    static constexpr float GRENADE_MASS = 20.0f, GRENADE_FRICTION = 0.35f;
    static constexpr int32_t GRENADE_SHAPE = 3; // a sphere
    static constexpr uint32_t GRENADE_FLAGS = 0x200181, GRENADE_FLAGS2 = 0x38008020;
    static constexpr uint32_t KIND_LIVE_GRENADE = 4096;
    static constexpr const char* THROWN_GRENADE_MODEL = "prefabs\\pickup\\m67_low.x";
    static constexpr const char* PIN_SOUND = "sounds\\weapons\\granat_wyjecie_zawleczki.wav";
    static constexpr const char* KNIFE_STAB_SOUND = "sounds\\weapons\\knife_stab.wav";
    static constexpr const char* GRENADE_THROW_ANIM = "rzut_granat";
    static constexpr const char* KNIFE_STAB_ANIM = "dziabie";
    static constexpr const char* KNIFE_SOCKET = "dziab";

    // ---- The laser sight -----------------------------------------------------------------
    static constexpr uint32_t LASER_SPECKS = 32;
    static constexpr const char* LASER_TEXTURE = "spr_laser_czerwony.tga";
    static constexpr const char* LASER_SPECK_TEXTURE = "spr_pylek_lasera.tga";
    static constexpr float LASER_REACH = 5000.0f;
    static constexpr float LASER_HALF_WIDTH = 0.15f; // of the strip
    struct LaserVertex {
        math::Vec3 p;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t LASER_VERTICES = 6;
    // The beam and its specks for this frame (the laser on, a weapon with a
    // laser in hand); otherwise the laser objects are released.
    void UpdateLaserSight();
    // Deletes the dust sprites and the strip's buffer; nothing shows.
    void ReleaseLaserObjects();
    // The laser's strip, at the end of the scene (not during a cut-scene).
    void RenderLaserSight();
    // The dust sprite of an index: its size when made, and the length of
    // its step along the beam.
    static float LaserSpeckSize(uint32_t index);
    static float LaserStepLength(uint32_t index);
    // The strip's two triangles from start to end (u 0 to 1 along, v 0 to 1
    // across), turned to face the eye.
    static void WriteLaserQuad(LaserVertex* out, const math::Vec3& start, const math::Vec3& end,
                               const math::Vec3& eye, const math::Vec3& viewRight);

    // ---- What the mouse reads ------------------------------------------------------------
    // The zoom value is the aim progress; its weight doubles while the
    // scope's zoom hides the held model; the view flag is the HUD's sniper
    // or binocular view.
    float Zoom() const { return m_fAimProgress; }
    bool ZoomDoubled() const { return m_bScopeZoom; }
    bool ViewFlag() const;

    // ---- State --------------------------------------------------------------------------
    float m_fDrawTimer = 0;
    uint32_t m_dwRememberedCurrent = NO_REMEMBERED;
    strSound* m_pWeaponSound = nullptr; // the reload sound playing now
    uint8_t m_bFovRefresh = 0;
    math::Vec3 m_vHeldPosition;
    orientation m_HeldOrientation;
    float m_fFrameTime = 0;
    float m_fLandingBlend = 0, m_fGroundTimer = 0, m_fAirTimer = 0;
    float m_fSwitchProgress = 0; // 0 up, 1 fully lowered
    // Turn lag: previous and current yaw, the lag offset, the slow- and
    // fast-turn timers.
    float m_fPrevYaw = 0, m_fYaw = 0, m_fLag = 0, m_fSlowTurnTimer = 0, m_fFastTurnTimer = 0;
    // Recoil: kick strength (the view's kick), phase and speed.
    float m_fKick = 0, m_fKickPhase = 0, m_fKickSpeed = 0;
    uint8_t m_bTriggerHeld = 0;
    char m_szAnim[64] = {};
    uint8_t m_bAnimLoop = 0;
    uint8_t m_bAnimQueued = 0; // the animation waits for the held model
    float m_fAnimSpeed = 1.0f;
    float m_fWheelReference = 0;
    struct Remembered {
        uint8_t bPresent;
        char szKeyName[67];
        uint32_t dwMagazine;
    };
    static_assert(sizeof(Remembered) == 72, "a remembered weapon is 72 bytes");
    Remembered m_Remembered[MAX_ROZNYCH_BRONI] = {};
    uint32_t m_dwAmmoCopy[MAX_ROZNYCH_BRONI] = {};
    uint8_t m_bCarryOverPending = 0; // the first update of the world repeats the carry-over
    uint8_t m_bLowered = 0;
    float m_fLoweringTime = 0;
    uint8_t m_bHiddenForCutScene = 0;
    uint8_t m_bLaserOn = 0;
    ObjectRecord* m_hLaserSprites[LASER_SPECKS] = {};
    gfx::Ref<gfx::VertexBuffer> m_pLaserVB;
    uint32_t m_dwLaserTexture = 0;
    uint8_t m_bLaserBeam = 0; // the strip was written this frame
    math::Vec3 m_vLaserStart, m_vLaserEnd;
    uint32_t m_dwGrenades = 0;
    float m_fSwitchDirection = 0; // 1 lowering the current weapon, -1 raising the new one
    uint8_t m_bAiming = 0;
    float m_fAimProgress = 0; // 0 hip, 1 fully aimed
    ItemSlot* m_pCurrentWeapon = nullptr;
    ItemSlot* m_pCarried[MAX_ROZNYCH_BRONI] = {}; // indexed by `Unique_Id`
    ItemSlot* m_pPending = nullptr;               // raised when the lowering ends
    uint32_t m_dwWeaponState = READY;
    float m_fHitBack = 0;
    uint32_t m_dwKnife = KNIFE_NONE; // the knife's state
    bool m_bTriggerReleased = true;  // a single-shot weapon may fire again
    uint32_t m_dwCurrentWeaponId = 0;
    float m_fWorldTime = 0;
    uint32_t m_dwAmmo[MAX_ROZNYCH_BRONI] = {}; // carried rounds per `Unique_Id`
    // How far the grenade throw and the knife lower the held weapon (0..1).
    float m_fGrenadeLowerBlend = 0, m_fKnifeBlend = 0;
    // The grenade hand: shown while the flag is set, sunk by the arm blend
    // (1 all the way down). The knife arm shows while it stabs and lowers.
    ObjectRecord* m_hGrenadeHand = nullptr;
    ObjectRecord* m_hKnifeArm = nullptr;
    uint8_t m_bArmVisible = 0;
    float m_fArmBlend = 1.0f;
    // The held Y and X rotations, easing toward the description's values.
    float m_fHeldRotY = 0, m_fHeldRotX = 0;
    uint8_t m_bScopeZoom = 0; // the scope's zoom hides the held model

    uint8_t m_bFirstShot = 0; // the shot being fired opened a burst
    math::Vec3 m_vLastSpread; // the last bullet's spread, added to the view before normalising
    // The live bullet marks; a slot whose instance ended or was reused
    // counts as free.
    const FxInstance* m_pMarks[MAX_BULLET_MARKS] = {};
    // The throw: seconds since the pin was pulled, and whether the grenade
    // has left the hand.
    float m_fThrowTimer = 0;
    uint8_t m_bGrenadeThrown = 0;
    // Fire requests, and the last bullet's shooter and muzzle.
    uint32_t m_dwFireRequests = 0;
    uint32_t m_dwBulletsFired = 0;
    ObjectRecord* m_hLastShooter = nullptr;
    math::Vec3 m_vLastMuzzle;

  private:
    static constexpr float kAnimBlend = 0.1f;
    bool Gated() const;
    bool Throwing() const;
    // The first object the segment meets that the filter lets through (the
    // excluded object handed to it); false when it meets none.
    static bool TraceSegment(const math::Vec3& from, const math::Vec3& to, ObjectFilterFn filter,
                             ObjectRecord* excluded, SegmentHit* hit);
    const char* AnimName(int anim) const;
    bool AnimationEnded() const;
    void StartAnim();
    bool ReadyToFire(const ItemSlot* weapon, const ItemDescription* d) const;
    void PlayShootSound(const ItemDescription* d);
    void KickView(float strength, float yawShare);
    bool Muzzle(math::Vec3* at) const;
    uint32_t LiveMarks();
    void StartLowering(ItemSlot* target);
    void AimOff();
    void SetFovFactor(float factor);
    void OutOfAmmunition();
    void StopWeaponSound();
    void EaseHeldRotation();
    void UpdateMovementTimers();
    void UpdateWheel();
    void UpdateSwitch();
    void UpdateLowering();
    void UpdateState();
    void UpdateTurnLag();
    void UpdateAimProgress();
    void UpdateScopeZoom();
    void CreateArms();
    void DeleteArms();
    void PlaceArms(const math::Vec3& eye, const orientation& view);
    void RememberCarried();
    void CarryOver();
    void GiveStartKit();
    static void ShowObject(ObjectRecord* h, bool visible);
};

extern CWeaponMgr g_WeaponMgr;
