/*
 * Runs the player's weapons: which carried weapon is in hand, the state machine of drawing,
 * firing, reloading, lowering and switching, aiming and its field of view, the scope, the held
 * model's placement, carry-over between worlds and pickups. Init puts everything at rest when a
 * world opens, Destroy remembers the carried weapons before it closes, and CarryOver gives them
 * back, run at Init and once more on the first Update through m_bCarryOverPending. Each frame
 * Update runs the timers, the wheel, a grenade throw, the knife (which holds the frame), a switch,
 * then the state, aim, laser and scope steps in that order; PlaceHeldModel is called apart by the
 * view code. A switch lowers the old weapon (m_fSwitchDirection 1, progress 0 to 1), swaps in
 * m_pPending, then raises the new one (direction -1, progress back to 0). m_pCarried and m_dwAmmo
 * are both indexed by weapon id, the latter holding each id's reserve outside the magazine.
 */
#include "actors/weapons/WeaponMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "app/Mouse.h"
#include "app/Records.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

CWeaponMgr g_WeaponMgr;

namespace {

// Progress 1 is fully lowered; at 3 per second a lowering takes a third of a second, a launcher's
// a full second.
constexpr float kLowerSpeed = 3.0f;         // switch progress per second
constexpr float kLauncherLowerSpeed = 1.0f; // a rocket launcher lowers slower
constexpr float kRaiseSpeed = 3.0f;
constexpr float kRotationSpeed = math::kTwoPi; // held rotation easing, radians per second
constexpr float kLandingAfter = 0.26f;         // on the ground this long before the landing eases
constexpr float kLandingSpeed = 3.0f;
constexpr int32_t kWheelStartFrame = 150; // the wheel switches nothing before this level frame
constexpr float kWheelStep = math::kPi / 8.0f;
constexpr int32_t kDrawSoundFrame = 201; // draw sounds stay quiet while the level starts
constexpr float kLoweredAfter = 1.5f;    // airborne this long lowers the weapon
constexpr float kAimInSpeed = 4.0f, kAimOutSpeed = 3.0f;
constexpr float kAimFovDrop = 0.5f; // the FOV factor lost when fully aimed
// These replace the factor outright once aim completes with a scope: 0.14 for the sniper scope,
// 0.65 for the MP or launcher sight.
constexpr float kScopeFov = 0.14f, kSightFov = 0.65f;
// Maximum circle of confusion for depth of field: 5 once aim progress exceeds 0.1 outside a
// reload, 2 otherwise.
constexpr float kDofAimed = 5.0f, kDofHip = 2.0f, kDofAimedAbove = 0.1f;
// Turning shifts the lag by 0.05 per unit of yaw change, clamped to plus or minus 0.07; after more
// than 0.15 s of frames turning less than 0.04 it eases back toward 0 at 0.2 per second.
constexpr float kLagPerYaw = 0.05f, kLagLimit = 0.07f;
constexpr float kSlowTurn = 0.04f, kSlowTurnFor = 0.15f, kLagReturn = 0.2f;
constexpr uint32_t kBackwardOnEmptyId = 2; // runs dry into the previous weapon
constexpr uint32_t kVisible = 1;
// The start kit: single rounds given this many times each, the weapon in
// hand, the grenades.
constexpr int kStartKitRounds = 500;
constexpr uint32_t kStartWeapon = 1;
constexpr uint32_t kStartGrenades = 3;
// A save being loaded at world open brings its own weapons.
constexpr uint32_t kAnyLoadStep = ~0u;
constexpr const char* kLauncherDraw = "wyjmuje";
// Held-model placement.
constexpr float kLandingDipFrom = 0.1f; // the landing blend above this dips the weapon
constexpr float kAimedBob = 0.05f;      // the bob's share at the aim point
constexpr float kSwitchDrop = 5.0f;     // how far a fully lowered weapon sinks
constexpr float kSwayRate = 6.0f, kSwayAngle = 0.01f;
constexpr float kGrenadeDrop = 6.0f, kKnifeDrop = 10.0f;
// The grenade hand and the knife arm from the eye: side, up, forward; the
// hand sinks by its arm blend.
constexpr float kHandSide = 1.03f, kHandUp = -10.9f, kHandForward = 0.5f, kHandDrop = 6.0f;
constexpr float kArmSide = 0.1f, kArmUp = -10.4f, kArmForward = -0.4f;
constexpr int kPrecacheMesh = 4, kPrecacheSound = 8;

const actorhooks::Hooks& Game() {
    return actorhooks::Installed();
}

// Moves value toward target by at most step, stopping on it.
float Approach(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

} // namespace

// ---- World open, frame and close --------------------------------------------------------------

void CWeaponMgr::Init() {
    m_pCurrentWeapon = m_pPending = nullptr;
    m_fSwitchDirection = m_fSwitchProgress = 0;
    m_bAiming = 0;
    m_fAimProgress = 0;
    ClearWeaponSlots();
    m_fHeldRotY = m_fHeldRotX = 0;
    // Both yaws start from the mouse's current yaw, so the first frame's turn is 0 and the lag
    // does not jump.
    m_fPrevYaw = m_fYaw = float(g_Mouse.m_State.yaw);
    m_fLag = m_fSlowTurnTimer = m_fFastTurnTimer = 0;
    m_fKick = m_fKickPhase = m_fKickSpeed = m_fHitBack = 0;
    m_dwWeaponState = READY;
    m_dwCurrentWeaponId = NO_WEAPON_ID;
    m_szAnim[0] = 0;
    m_bAnimQueued = 0;
    m_bLowered = 0;
    m_fLoweringTime = 0;
    m_bScopeZoom = 0;
    // A throw or a stab of the closed world ends with it.
    m_bArmVisible = 0;
    m_fArmBlend = 1.0f;
    m_fGrenadeLowerBlend = 0;
    m_fThrowTimer = 0;
    m_bGrenadeThrown = 0;
    m_dwKnife = KNIFE_NONE;
    m_fKnifeBlend = 0;
    // CarryOver runs here and, through the pending flag, once more on the first Update.
    CarryOver();
    m_bCarryOverPending = 1;
    // The texture id is fetched per world; 0 leaves RenderLaserSight's texture stage empty.
    m_dwLaserTexture = g_Renderer.GetTextureIdByName(LASER_TEXTURE, 0, 0, 0);
    CreateArms();
}

// The arms of a closed world went with it (Destroy deleted them).
void CWeaponMgr::CreateArms() {
    // Both arms are created hidden and PlaceArms shows them only during a throw or a stab; the
    // knife arm starts looping its rest animation.
    const math::Vec3 one(ARM_SCALE, ARM_SCALE, ARM_SCALE);
    m_hGrenadeHand =
        g_Engine.CreateObject(OT_SKINMESH, GRENADE_HAND_MODEL, ItemMgr::HELD_FLAGS, ItemMgr::HELD_FLAGS2);
    if (m_hGrenadeHand) {
        SetObjectName(m_hGrenadeHand, GRENADE_HAND_NAME);
        SetObjectScale(m_hGrenadeHand, one);
        SetObjectKindFlags(m_hGrenadeHand, ItemMgr::KIND_HELD, ItemMgr::KIND_HELD);
        ShowObject(m_hGrenadeHand, false);
    }
    m_hKnifeArm =
        g_Engine.CreateObject(OT_SKINMESH, KNIFE_ARM_MODEL, ItemMgr::HELD_FLAGS, ItemMgr::HELD_FLAGS2);
    if (m_hKnifeArm) {
        SetObjectScale(m_hKnifeArm, one);
        SetObjectKindFlags(m_hKnifeArm, ItemMgr::KIND_HELD, ItemMgr::KIND_HELD);
        ShowObject(m_hKnifeArm, false);
        if (ESkinMesh* skin = m_hKnifeArm->SkinMesh())
            skin->SetAnimation(KNIFE_ARM_REST, true, kAnimBlend, 1.0);
    }
    // What the grenade throw and the knife load before they are first used.
    g_Engine.PrecacheResource(THROWN_GRENADE_MODEL, kPrecacheMesh);
    g_Engine.PrecacheResource(KNIFE_STAB_SOUND, kPrecacheSound);
}

void CWeaponMgr::DeleteArms() {
    // Working through each member's address clears the member itself, so PlaceArms and a later
    // Destroy see null.
    for (ObjectRecord** h : {&m_hGrenadeHand, &m_hKnifeArm}) {
        if (*h) g_Engine.DeleteObject(*h);
        *h = nullptr;
    }
}

// RememberCarried must run before the slots are cleared below, since it reads m_pCarried and the
// weapon in hand.
void CWeaponMgr::Destroy() {
    DeleteArms();
    StopWeaponSound();
    RememberCarried();
    ReleaseLaserObjects();
    m_pCurrentWeapon = m_pPending = nullptr;
    ClearWeaponSlots();
    m_fSwitchDirection = m_fSwitchProgress = 0;
    m_dwWeaponState = READY;
}

void CWeaponMgr::Reset() {
    // Forgets everything remembered, so the next CarryOver falls through to the start kit unless
    // weapons are already carried; the grenade hand is hidden and its blends put at rest.
    std::memset(m_Remembered, 0, sizeof m_Remembered);
    std::memset(m_dwAmmoCopy, 0, sizeof m_dwAmmoCopy);
    m_dwRememberedCurrent = NO_REMEMBERED;
    m_dwGrenades = 0;
    m_pCurrentWeapon = nullptr;
    m_bArmVisible = 0;
    ShowObject(m_hGrenadeHand, false);
    m_fArmBlend = 1.0f;
    m_fGrenadeLowerBlend = 0;
}

void CWeaponMgr::ClearWeaponSlots() {
    for (ItemSlot*& carried : m_pCarried)
        carried = nullptr;
}

void CWeaponMgr::Update() {
    // The frame time is cached for all the steps below; m_fWorldTime keeps counting even on frames
    // that return early.
    m_fFrameTime = g_Engine.m_fFrameTime;
    m_fWorldTime += m_fFrameTime;
    if (m_bCarryOverPending) {
        m_bCarryOverPending = 0;
        CarryOver();
    }
    // Sprites and buffer are released on every frame the laser is off or the hands are empty, and
    // UpdateLaserSight creates them again once it is back on.
    if (!m_pCurrentWeapon || !m_bLaserOn) ReleaseLaserObjects();
    EaseHeldRotation();
    // A weapon sound that has finished playing is stopped and deleted here.
    if (m_pWeaponSound && !g_SoundMgr.IsSoundPlaying(m_pWeaponSound)) StopWeaponSound();
    // A sniper scope cannot stay aimed while the sniper or binocular view is up.
    if (m_bAiming && m_pCurrentWeapon && m_pCurrentWeapon->pDescription &&
        m_pCurrentWeapon->pDescription->bSnajperCelownik && ViewFlag())
        AimOff();
    // A cut scene drops aim and restores normal FOV at once, without easing, and skips every later
    // step.
    if (Game().CutSceneRunning()) {
        m_fAimProgress = 0;
        m_bAiming = 0;
        SetFovFactor(NORMAL_FOV_FACTOR);
        return;
    }
    if (g_Engine.m_bWeaponHalt) return;
    UpdateMovementTimers();
    UpdateWheel();
    // The throw runs before the knife check; KnifeRequest refuses both throw states and
    // ThrowGrenadeRequest refuses during a knife, so the two never overlap.
    if (m_dwWeaponState == GRENADE_1 || m_dwWeaponState == GRENADE_2) UpdateGrenadeThrow();
    // The knife holds the frame.
    if (m_dwKnife) {
        UpdateKnife();
        return;
    }
    // A switch runs even with empty hands, so a weapon can be raised from nothing.
    if (m_fSwitchDirection != 0.0f) UpdateSwitch();
    if (!m_pCurrentWeapon) {
        m_fAimProgress = 0;
        m_szAnim[0] = 0;
        m_fLoweringTime = 0;
        m_bLowered = 0;
        return;
    }
    ItemSlot* weapon = m_pCurrentWeapon;
    if (weapon->hHeldModel) weapon->hHeldModel->bMarker = 1;
    UpdateLowering();
    if (!m_szAnim[0]) PlayAnim(AnimName(ItemDescription::IDLE), false);
    // A queued animation, one set while the held model was missing, starts once the model exists,
    // but not while drawing, so the draw animation is not cut off.
    if (m_bAnimQueued && weapon->hHeldModel && m_dwWeaponState != DRAWING) StartAnim();
    weapon->fTimeSinceShot += m_fFrameTime;
    UpdateState();
    g_PostProcess.SetMaxCoC(m_fAimProgress > kDofAimedAbove && m_dwWeaponState != RELOADING ? kDofAimed
                                                                                            : kDofHip);
    UpdateTurnLag();
    // The FOV factor is reapplied only when aim progress moved or a refresh was asked for, since
    // SetFovFactor rebuilds the projection.
    const float before = m_fAimProgress;
    UpdateAimProgress();
    if (m_bFovRefresh || m_fAimProgress != before) {
        m_bFovRefresh = 0;
        SetFovFactor(NORMAL_FOV_FACTOR - m_fAimProgress * kAimFovDrop);
    }
    // Laser and scope come last so they see this frame's weapon and aim progress; both read
    // m_pCurrentWeapon, which is non-null after the early return above.
    UpdateLaserSight();
    UpdateScopeZoom();
}

// Hides every carried weapon but the one in hand, and that one too while a cut scene hides it or
// the scope takes over the view.
void CWeaponMgr::UpdateHeldModelVisibility() {
    for (ItemSlot* carried : m_pCarried)
        if (carried && carried != m_pCurrentWeapon) ShowObject(carried->hHeldModel, false);
    if (m_pCurrentWeapon && (m_bHiddenForCutScene || m_bScopeZoom))
        ShowObject(m_pCurrentWeapon->hHeldModel, false);
}

// ---- Carry-over between worlds ----------------------------------------------------------------

void CWeaponMgr::RememberCarried() {
    // Slots are remembered by weapon id with their description's key name and magazine; the
    // reserve counts are copied whole.
    std::memset(m_Remembered, 0, sizeof m_Remembered);
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i) {
        const ItemSlot* s = m_pCarried[i];
        if (!s || !s->pDescription) continue;
        Remembered& r = m_Remembered[i];
        r.bPresent = 1;
        std::snprintf(r.szKeyName, sizeof r.szKeyName, "%s", s->pDescription->szKeyName);
        r.dwMagazine = s->dwMagazine;
    }
    // A weapon in hand whose id lies outside the slots is remembered as none.
    const bool inHand = m_pCurrentWeapon && m_pCurrentWeapon->dwWeaponId < MAX_ROZNYCH_BRONI;
    m_dwRememberedCurrent = inHand ? m_pCurrentWeapon->dwWeaponId : NO_REMEMBERED;
    std::memcpy(m_dwAmmoCopy, m_dwAmmo, sizeof m_dwAmmo);
}

void CWeaponMgr::CarryOver() {
    if (Game().LoadingBeforeStep(kAnyLoadStep)) return;
    // A level that clears weapons also drops the remembered set, so the world after it starts from
    // nothing.
    if (Game().ClearWeaponsLevel()) {
        std::memset(m_Remembered, 0, sizeof m_Remembered);
        std::memset(m_dwAmmoCopy, 0, sizeof m_dwAmmoCopy);
        m_dwRememberedCurrent = NO_REMEMBERED;
        return;
    }
    bool any = false;
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i) {
        const Remembered& r = m_Remembered[i];
        if (!r.bPresent) continue;
        any = true;
        // When slot i holds a weapon after the give, its magazine is set to the remembered count.
        g_ItemMgr.GiveItem(r.szKeyName, 1);
        if (ItemSlot* s = m_pCarried[i]) s->dwMagazine = r.dwMagazine;
    }
    if (!any) {
        // The first update's pass finds the kit the world's open gave.
        const bool carrying = std::any_of(std::begin(m_pCarried), std::end(m_pCarried),
                                          [](const ItemSlot* s) { return s != nullptr; });
        if (!carrying) GiveStartKit();
        return;
    }
    // The reserves are restored after the gives, replacing whatever the gives did to them.
    std::memcpy(m_dwAmmo, m_dwAmmoCopy, sizeof m_dwAmmo);
    // The remembered weapon returns to hand at once; with none remembered, weapon 1 is drawn with
    // its animation.
    if (m_dwRememberedCurrent < MAX_ROZNYCH_BRONI)
        SelectWeaponNow(int32_t(m_dwRememberedCurrent));
    else
        SelectWeaponAnimated(int32_t(kStartWeapon));
}

void CWeaponMgr::GiveStartKit() {
    g_ItemMgr.GiveItem("MP", 30);
    g_ItemMgr.GiveItem("Sniper", 15);
    g_ItemMgr.GiveItem("Glock", 60);
    g_ItemMgr.GiveItem("MP", 30);
    // Data without these weapons hears of each once above, not once a round.
    const bool mp = g_ItemMgr.FindDescription("MP") != nullptr;
    const bool glock = g_ItemMgr.FindDescription("Glock") != nullptr;
    for (int i = 0; i < kStartKitRounds; ++i) {
        if (mp) g_ItemMgr.GiveItem("MP", 1);
        if (glock) g_ItemMgr.GiveItem("Glock", 1);
    }
    m_dwRememberedCurrent = kStartWeapon;
    // Weapon 1 goes to hand at once, without animation, unless a cut scene hides the weapons or
    // they are disabled; the grenades are given either way.
    if (!m_bHiddenForCutScene && WeaponsEnabled) {
        SelectWeaponNow(int32_t(kStartWeapon));
        PlayIdleAnim();
    }
    m_dwGrenades = kStartGrenades;
}

// ---- Frame steps ------------------------------------------------------------------------------

void CWeaponMgr::EaseHeldRotation() {
    // The targets are the description's hip or aim rotations, or 0 with empty hands; both axes
    // ease at 2 pi radians per second, so a 0.5 radian change takes about 0.08 s.
    float y = 0, x = 0;
    if (m_pCurrentWeapon && m_pCurrentWeapon->pDescription) {
        const ItemDescription* d = m_pCurrentWeapon->pDescription;
        y = m_bAiming ? d->fRotateYAim : d->fRotateY;
        x = m_bAiming ? d->fRotateXAim : d->fRotateX;
    }
    const float step = kRotationSpeed * m_fFrameTime;
    m_fHeldRotY = Approach(m_fHeldRotY, y, step);
    m_fHeldRotX = Approach(m_fHeldRotX, x, step);
}

void CWeaponMgr::UpdateMovementTimers() {
    const float dt = m_fFrameTime;
    // A bezier move counts as airborne; on the ground, after 0.26 s the landing blend eases down
    // at 3 per second.
    if (g_Player.m_bBezier) {
        m_fAirTimer += dt;
        m_fGroundTimer = 0;
    } else if (g_Player.m_bOnGround) {
        m_fGroundTimer += dt;
        m_fAirTimer = 0;
        if (m_fGroundTimer > kLandingAfter)
            m_fLandingBlend = std::max(0.0f, m_fLandingBlend - kLandingSpeed * dt);
    } else {
        m_fAirTimer += dt;
        m_fGroundTimer = 0;
    }
}

void CWeaponMgr::UpdateWheel() {
    // Until level frame 150 the reference follows the wheel, so later switching is measured from
    // where the wheel sat when the level started.
    const float wheel = float(g_Mouse.m_State.wheel);
    if (Game().LevelFrame() <= kWheelStartFrame) {
        m_fWheelReference = wheel;
        return;
    }
    // At a low sensitivity a notch turns the wheel by less than the step:
    // half a notch then does, so that every notch switches once.
    const float step = std::min(kWheelStep, 0.5f * float(EMouse::WheelNotch()));
    // The wheel must pass the reference by more than the step: a falling value selects next, a
    // rising one previous, and the reference then snaps to the wheel so one notch makes one
    // switch.
    if (m_fWheelReference > wheel + step) {
        SelectNextWeapon();
        m_fWheelReference = wheel;
    } else if (m_fWheelReference < wheel - step) {
        SelectPreviousWeapon();
        m_fWheelReference = wheel;
    }
}

void CWeaponMgr::UpdateSwitch() {
    const float dt = m_fFrameTime;
    // Lowering: progress climbs to 1 at the old weapon's speed, and only then is the pending
    // weapon swapped in.
    if (m_fSwitchDirection > 0.0f) {
        const ItemDescription* old = m_pCurrentWeapon ? m_pCurrentWeapon->pDescription : nullptr;
        m_fSwitchProgress += (old && old->bRocketLauncher ? kLauncherLowerSpeed : kLowerSpeed) * dt;
        if (m_fSwitchProgress < 1.0f) return;
        m_fSwitchProgress = 1.0f;
        if (m_pCurrentWeapon) {
            ShowObject(m_pCurrentWeapon->hHeldModel, false);
            ShowObject(m_pCurrentWeapon->hObject, false);
        }
        m_pCurrentWeapon = m_pPending;
        m_pPending = nullptr;
        m_dwCurrentWeaponId = NO_WEAPON_ID;
        m_bAiming = 0;
        m_fAimProgress = 0;
        ItemSlot* weapon = m_pCurrentWeapon;
        // An empty or description-less pending slot ends the switch with empty hands.
        if (!weapon || !weapon->pDescription) {
            m_pCurrentWeapon = nullptr;
            m_fSwitchProgress = 0;
            m_fSwitchDirection = 0;
            return;
        }
        const ItemDescription* d = weapon->pDescription;
        ShowObject(weapon->hHeldModel, true);
        m_dwWeaponState = DRAWING;
        m_dwCurrentWeaponId = weapon->dwWeaponId;
        m_fDrawTimer = 0;
        Game().ShowWeaponBar();
        m_fWheelReference = float(g_Mouse.m_State.wheel);
        // A launcher has no raising phase: its draw animation and reload sound play at once, and
        // an empty one takes a round from reserve, so drawing it also loads it.
        if (d->bRocketLauncher) {
            m_fSwitchProgress = 0;
            m_fSwitchDirection = 0;
            PlayAnim(kLauncherDraw, false);
            if (d->szReloadSound[0]) g_SoundMgr.PlaySoundOnce(d->szReloadSound, 1.0f, 0.0f);
            uint32_t& ammo = m_dwAmmo[weapon->dwWeaponId];
            if (weapon->dwMagazine == 0 && ammo > 0) {
                --ammo;
                weapon->dwMagazine = 1;
            }
            return;
        }
        // Other weapons now raise: progress falls from 1 at kRaiseSpeed in the branch below, a
        // third of a second in all.
        PlayAnim(AnimName(ItemDescription::SELECT), false);
        if (d->szDrawSound[0] && Game().LevelFrame() > kDrawSoundFrame)
            g_SoundMgr.PlaySoundOnce(d->szDrawSound, 1.0f, 0.0f);
        m_fSwitchDirection = -1.0f;
        return;
    }
    // Raising: aim stays off until the weapon is fully up.
    m_bAiming = 0;
    m_fAimProgress = 0;
    m_fSwitchProgress = std::max(0.0f, m_fSwitchProgress - kRaiseSpeed * dt);
    if (m_fSwitchProgress <= 0.0f) m_fSwitchDirection = 0;
}

void CWeaponMgr::UpdateLowering() {
    const CPlayer& p = g_Player;
    // Airborne means off the ground or on a bezier move; ladders, fast beziers, sniper view and
    // socket views are excused. After 1.5 s the weapon is lowered and ToggleAim is asked to drop
    // the aim.
    const bool airborne = !p.m_bOnGround || p.m_bBezier;
    const bool excused =
        p.m_bOnLadder || p.m_bBezierFast || Game().SniperView() || g_Camera.IsLookingFromSocket();
    m_fLoweringTime = airborne && !excused ? m_fLoweringTime + m_fFrameTime : 0.0f;
    m_bLowered = m_fLoweringTime > kLoweredAfter;
    if (m_bLowered && m_bAiming) ToggleAim();
}

void CWeaponMgr::UpdateState() {
    ItemSlot* weapon = m_pCurrentWeapon;
    const ItemDescription* d = weapon->pDescription;
    if (!d) return;
    // Only a READY weapon is lowered, with the run animation; LOWERED returns to READY with idle
    // once the lowering timer is reset, and other states wait.
    if (m_dwWeaponState == LOWERED || (m_bLowered && m_dwWeaponState == READY)) {
        if (m_bLowered && m_dwWeaponState == READY) {
            m_dwWeaponState = LOWERED;
            PlayAnim(AnimName(ItemDescription::BIEG), false);
        } else if (!m_bLowered) {
            m_dwWeaponState = READY;
            PlayIdleAnim();
        }
        m_bTriggerHeld = 0;
        return;
    }
    switch (m_dwWeaponState) {
    case DRAWING:
        m_fDrawTimer += m_fFrameTime;
        // PlayIdleAnim also sets READY, which ends the draw.
        if (AnimationEnded()) PlayIdleAnim();
        break;
    case FIRING:
        // A launcher leaves FIRING only when its shot animation ends; a reserve round then goes
        // straight into the magazine, and with no reserve the state turns READY and the previous
        // weapon is chosen.
        if (d->bRocketLauncher) {
            AimOff();
            if (!AnimationEnded()) break;
            uint32_t& ammo = m_dwAmmo[weapon->dwWeaponId];
            if (ammo > 0) {
                // Reloading a launcher is lowering and raising it again.
                m_pPending = weapon;
                m_fSwitchDirection = 1.0f;
                m_fSwitchProgress = 0;
                m_dwWeaponState = SWITCHING;
                --ammo;
                weapon->dwMagazine = 1;
            } else {
                m_dwWeaponState = READY;
                SelectPreviousWeapon();
            }
            break;
        }
        // Other weapons leave FIRING only once the trigger is released, the shoot delay has passed
        // since the last shot, and, for single-shot weapons, the animation has ended.
        if (!m_bTriggerReleased) break;
        if (weapon->fTimeSinceShot < d->fShootDelay || (d->bSingleShot && !AnimationEnded())) break;
        if (!m_bAiming) PlayAnim(AnimName(ItemDescription::IDLE), true);
        m_dwWeaponState = READY;
        // The state is already READY, which Reload requires, so an empty magazine starts its
        // reload at once; otherwise a random after-shot effect spawns on the shoot socket.
        if (weapon->dwMagazine == 0) {
            Reload();
        } else {
            const ItemDescription::FxList& after = d->PlayerAfterShootFx;
            FxDescription* fx =
                after.dwCount > 0 ? after.pFx[uint32_t(os::Rand()) % after.dwCount] : after.pFx[0];
            if (fx && weapon->hHeldModel) g_FxMgr.SpawnFx(fx, weapon->hHeldModel, d->szShootSocket, 0);
        }
        break;
    case RELOADING:
        if (AnimationEnded()) {
            uint32_t& ammo = m_dwAmmo[weapon->dwWeaponId];
            // The magazine takes what fits from reserve: capacity 30, magazine 12 and reserve 10
            // move 10, leaving 22 and 0; bFullAmmo weapons fill without drawing down the reserve.
            const uint32_t room = d->dwAmmo > weapon->dwMagazine ? d->dwAmmo - weapon->dwMagazine : 0;
            const uint32_t moved = std::min(room, ammo);
            if (!weapon->bFullAmmo) ammo -= moved;
            weapon->dwMagazine += moved;
            PlayIdleAnim();
        }
        break;
    default:
        break;
    }
    // Cleared after every state, so a held trigger has to be reported again each frame.
    m_bTriggerHeld = 0;
}

// The lag builds against each frame's yaw change; PlaceHeldModel scales it out as aim completes.
void CWeaponMgr::UpdateTurnLag() {
    const float dt = m_fFrameTime;
    m_fPrevYaw = m_fYaw;
    m_fYaw = float(g_Mouse.m_State.yaw);
    const float turn = m_fYaw - m_fPrevYaw;
    m_fLag = std::clamp(m_fLag - turn * kLagPerYaw, -kLagLimit, kLagLimit);
    // Fast-turn time also drives the held model's sway.
    if (std::fabs(turn) < kSlowTurn) {
        m_fSlowTurnTimer += dt;
        m_fFastTurnTimer = 0;
        if (m_fSlowTurnTimer > kSlowTurnFor) m_fLag = Approach(m_fLag, 0.0f, kLagReturn * dt);
    } else {
        m_fFastTurnTimer += dt;
        m_fSlowTurnTimer = 0;
    }
}

void CWeaponMgr::UpdateAimProgress() {
    const float dt = m_fFrameTime;
    if (m_bAiming) {
        m_fAimProgress = std::min(1.0f, m_fAimProgress + kAimInSpeed * dt);
        return;
    }
    // Aiming in takes 0.25 s at 4 per second and out a third of a second at 3; once fully out,
    // idle resumes unless a reload or a switch owns the animation.
    if (m_fAimProgress <= 0.0f) return;
    m_fAimProgress = std::max(0.0f, m_fAimProgress - kAimOutSpeed * dt);
    if (m_fAimProgress > 0.0f || m_dwWeaponState == RELOADING || m_dwWeaponState == SWITCHING) return;
    PlayIdleAnim();
}

void CWeaponMgr::UpdateScopeZoom() {
    // Scope flags, held-model visibility and m_bScopeZoom are reset every frame and set again only
    // when the tests below pass.
    Game().SetScopeFlags(false, false, false);
    ObjectRecord* held = m_pCurrentWeapon->hHeldModel;
    ShowObject(held, true);
    m_bScopeZoom = 0;
    const ItemDescription* d = m_pCurrentWeapon->pDescription;
    // An engine or mouse override forces normal FOV and hides the held model.
    if (g_Engine.m_bScopeOverride || g_Mouse.m_bScopeOverride) {
        SetFovFactor(NORMAL_FOV_FACTOR);
        ShowObject(held, false);
        return;
    }
    // The scope takes over only at full aim with a sniper-sight description; m_bFovRefresh makes
    // the next frame's aim step reapply the aim FOV, so the normal view returns once the scope no
    // longer holds.
    if (m_fAimProgress < 1.0f || !d || !d->bSnajperCelownik) return;
    ShowObject(held, false);
    m_bScopeZoom = 1;
    Game().SetScopeFlags(d->bSnajperCelownik, d->bMPCelownik, d->bGLauncherCelownik);
    SetFovFactor(d->bMPCelownik || d->bGLauncherCelownik ? kSightFov : kScopeFov);
    m_bFovRefresh = 1;
}

// ---- Commands ---------------------------------------------------------------------------------

bool CWeaponMgr::Gated() const {
    // Only the cut scene's hiding gates commands.
    return m_bHiddenForCutScene != 0;
}

// A throw runs with empty hands too: a switch then would leave the hand up
// and the throw unfinished.
bool CWeaponMgr::Throwing() const {
    return m_dwWeaponState == GRENADE_1 || m_dwWeaponState == GRENADE_2;
}

void CWeaponMgr::Reload() {
    ItemSlot* weapon = m_pCurrentWeapon;
    // Only a READY weapon with a description and an id inside the slots reloads, and not on a
    // bezier move; a full magazine, or an empty reserve with rounds still loaded, does nothing.
    if (Gated() || !weapon || !weapon->pDescription || m_dwWeaponState != READY || g_Player.m_bBezier) return;
    const ItemDescription* d = weapon->pDescription;
    if (weapon->dwWeaponId >= MAX_ROZNYCH_BRONI) return;
    const uint32_t ammo = m_dwAmmo[weapon->dwWeaponId];
    if (weapon->dwMagazine == d->dwAmmo || (ammo == 0 && weapon->dwMagazine != 0)) return;
    m_bAiming = 0;
    m_dwWeaponState = RELOADING;
    // Empty magazine and empty reserve: switch away instead.
    if (ammo == 0) {
        m_dwWeaponState = READY;
        OutOfAmmunition();
        return;
    }
    // The animation runs at the slot's reload speed; the rounds move when it ends, in UpdateState.
    PlayAnim(AnimName(ItemDescription::RELOAD), false, weapon->fReloadSpeed);
    StopWeaponSound();
    if (d->szReloadSound[0]) {
        // Kept in m_pWeaponSound so Update deletes it when it ends and a cancel can stop it early.
        m_pWeaponSound = g_SoundMgr.CreateSound(d->szReloadSound);
        if (m_pWeaponSound) g_SoundMgr.PlaySound(m_pWeaponSound, false);
    }
}

void CWeaponMgr::ToggleAim() {
    ItemSlot* weapon = m_pCurrentWeapon;
    if (Gated() || !weapon || !weapon->pDescription || m_dwKnife) return;
    // Aim can only start from READY, but once progress is above 0 it can also be toggled while
    // drawing, firing or lowered, so an aim can be dropped mid-fire.
    if (m_fAimProgress == 0.0f && m_dwWeaponState != READY) return;
    switch (m_dwWeaponState) {
    case RELOADING:
    case SWITCHING:
    case GRENADE_1:
    case GRENADE_2:
        return;
    default:
        break;
    }
    // A sniper scope cannot be aimed while the sniper or binocular view is up.
    if (!m_bAiming && weapon->pDescription->bSnajperCelownik && ViewFlag()) return;
    // The aim animation plays only when starting from fully out.
    if (!m_bAiming && m_fAimProgress == 0.0f) PlayAnim(AnimName(ItemDescription::AIM), false);
    m_bAiming = !m_bAiming;
}

void CWeaponMgr::AimOff() {
    m_bAiming = 0;
}

void CWeaponMgr::SelectWeaponAnimated(int32_t index) {
    // Refused for a negative index, a switch under way, gated or disabled weapons, or a throw; a
    // weapon in hand must also be READY or RELOADING.
    if (index < 0 || m_fSwitchDirection != 0.0f || Gated() || !WeaponsEnabled || Throwing()) return;
    if (m_pCurrentWeapon && m_dwWeaponState != READY && m_dwWeaponState != RELOADING) return;
    const bool inSlots = index < int32_t(MAX_ROZNYCH_BRONI);
    // An index from MAX_ROZNYCH_BRONI up lowers toward empty hands.
    if (index < FIRST_UNCHECKED_INDEX && !m_pCarried[index]) return;
    StopWeaponSound();
    // Every accepted switch turns the laser off.
    m_bLaserOn = 0;
    if (!inSlots) {
        StartLowering(nullptr);
        return;
    }
    m_bAiming = 0;
    m_fAimProgress = 0;
    SetFovFactor(NORMAL_FOV_FACTOR);
    // Choosing the weapon already in hand stops here, after aim and FOV were reset.
    if (m_pCarried[index] == m_pCurrentWeapon) return;
    StartLowering(m_pCarried[index]);
}

void CWeaponMgr::StartLowering(ItemSlot* target) {
    m_pPending = target;
    m_fSwitchDirection = 1.0f;
    m_dwWeaponState = SWITCHING;
    // With empty hands the new weapon is raised at once.
    m_fSwitchProgress = m_pCurrentWeapon ? 0.0f : 1.0f;
    m_dwCurrentWeaponId = NO_WEAPON_ID;
}

// Swaps at once without animation and leaves READY; an index out of range or without a described
// weapon puts the weapon away instead.
void CWeaponMgr::SelectWeaponNow(int32_t index) {
    if (index < 0 || index >= FIRST_UNCHECKED_INDEX || !m_pCarried[index] ||
        !m_pCarried[index]->pDescription) {
        PutAwayWeapon();
        return;
    }
    if (m_pCurrentWeapon && m_pCurrentWeapon != m_pCarried[index])
        ShowObject(m_pCurrentWeapon->hHeldModel, false);
    m_pCurrentWeapon = m_pCarried[index];
    m_pPending = nullptr;
    m_fSwitchDirection = m_fSwitchProgress = 0;
    m_dwCurrentWeaponId = m_pCurrentWeapon->dwWeaponId;
    ShowObject(m_pCurrentWeapon->hHeldModel, true);
    m_dwWeaponState = READY;
}

void CWeaponMgr::SelectNextWeapon() {
    if (Gated() || Throwing() ||
        (m_pCurrentWeapon && m_dwWeaponState != READY && m_dwWeaponState != RELOADING))
        return;
    m_fWheelReference = float(g_Mouse.m_State.wheel);
    // With empty hands the search starts after the last slot, so slot 0 is tried first; it wraps
    // modulo MAX_ROZNYCH_BRONI and skips slots with neither reserve nor magazine rounds.
    const uint32_t from = m_pCurrentWeapon ? m_pCurrentWeapon->dwWeaponId : MAX_ROZNYCH_BRONI - 1;
    for (uint32_t step = 1; step <= MAX_ROZNYCH_BRONI; ++step) {
        const uint32_t i = (from + step) % MAX_ROZNYCH_BRONI;
        const ItemSlot* s = m_pCarried[i];
        if (!s || s == m_pCurrentWeapon || (m_dwAmmo[i] == 0 && s->dwMagazine == 0)) continue;
        // Next passes through SelectWeaponAnimated's checks, while previous goes straight to
        // StartLowering.
        SelectWeaponAnimated(int32_t(i));
        m_bFovRefresh = 1;
        return;
    }
}

void CWeaponMgr::SelectPreviousWeapon() {
    if (Gated() || Throwing() ||
        (m_pCurrentWeapon && m_dwWeaponState != READY && m_dwWeaponState != RELOADING))
        return;
    m_fWheelReference = float(g_Mouse.m_State.wheel);
    // With empty hands the search starts from slot 0, so the last slot is tried first.
    const uint32_t from = m_pCurrentWeapon ? m_pCurrentWeapon->dwWeaponId % MAX_ROZNYCH_BRONI : 0;
    for (uint32_t step = 1; step <= MAX_ROZNYCH_BRONI; ++step) {
        const uint32_t i = (from + MAX_ROZNYCH_BRONI - step) % MAX_ROZNYCH_BRONI;
        ItemSlot* s = m_pCarried[i];
        if (!s || s == m_pCurrentWeapon || (m_dwAmmo[i] == 0 && s->dwMagazine == 0)) continue;
        StartLowering(s);
        return;
    }
}

void CWeaponMgr::OutOfAmmunition() {
    if (m_pCurrentWeapon && m_pCurrentWeapon->dwWeaponId == kBackwardOnEmptyId)
        SelectPreviousWeapon();
    else
        SelectNextWeapon();
}

void CWeaponMgr::PutAwayWeapon() {
    if (m_pCurrentWeapon) ShowObject(m_pCurrentWeapon->hHeldModel, false);
    m_pCurrentWeapon = m_pPending = nullptr;
    m_fSwitchDirection = m_fSwitchProgress = 0;
    m_bAiming = 0;
    m_dwWeaponState = READY;
}

void CWeaponMgr::DrawFirstCarried() {
    // Only with no switch running and the state READY or RELOADING; the lowest carried slot is
    // drawn.
    if (m_fSwitchDirection != 0.0f || (m_dwWeaponState != READY && m_dwWeaponState != RELOADING)) return;
    int32_t first = -1;
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI && first < 0; ++i)
        if (m_pCarried[i]) first = int32_t(i);
    if (first < 0) return;
    StopWeaponSound();
    m_bLaserOn = 0;
    m_bAiming = 0;
    m_fAimProgress = 0;
    SetFovFactor(NORMAL_FOV_FACTOR);
    SelectWeaponAnimated(first);
}

void CWeaponMgr::PlayIdleAnim() {
    m_dwWeaponState = READY;
    PlayAnim(AnimName(ItemDescription::IDLE), true);
}

const char* CWeaponMgr::AnimName(int anim) const {
    if (!m_pCurrentWeapon || !m_pCurrentWeapon->pDescription) return "";
    return m_pCurrentWeapon->pDescription->szAnims[anim];
}

void CWeaponMgr::PlayAnim(const char* name, bool loop, float speed, float blend) {
    ItemSlot* weapon = m_pCurrentWeapon;
    // A static held model plays nothing; the name is copied (cut to the buffer) and starts at once
    // when the model exists, otherwise it waits in the queue for Update. The blend argument is not
    // used; StartAnim passes kAnimBlend.
    if (!weapon || !name || !name[0] || weapon->bStaticHeldModel) return;
    std::snprintf(m_szAnim, sizeof m_szAnim, "%s", name);
    m_bAnimLoop = loop;
    m_fAnimSpeed = speed;
    m_bAnimQueued = 1;
    (void)blend;
    if (weapon->hHeldModel) StartAnim();
}

void CWeaponMgr::StartAnim() {
    m_bAnimQueued = 0;
    // Callers reach this only with a current weapon that has a held model.
    ESkinMesh* skin = m_pCurrentWeapon->hHeldModel->SkinMesh();
    if (skin) skin->SetAnimation(m_szAnim, m_bAnimLoop != 0, kAnimBlend, m_fAnimSpeed);
}

// A missing weapon, model or skin counts as ended, so states waiting on it move on.
bool CWeaponMgr::AnimationEnded() const {
    const ObjectRecord* held = m_pCurrentWeapon ? m_pCurrentWeapon->hHeldModel : nullptr;
    const ESkinMesh* skin = held ? held->SkinMesh() : nullptr;
    return !skin || skin->IsAnimationFinished();
}

// Each carried description's reserve is filled to its maximum; magazines stay as they are.
void CWeaponMgr::FullAmmo() {
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i)
        if (m_pCarried[i] && m_pCarried[i]->pDescription)
            m_dwAmmo[i] = m_pCarried[i]->pDescription->dwMaxAmmoCarried;
}

// The laser is switched off here and ShowAfterCutScene does not switch it back on.
void CWeaponMgr::HideForCutScene() {
    m_bHiddenForCutScene = 1;
    m_bLaserOn = 0;
    if (m_pCurrentWeapon) ShowObject(m_pCurrentWeapon->hHeldModel, false);
}

void CWeaponMgr::ShowAfterCutScene() {
    m_bHiddenForCutScene = 0;
    if (m_pCurrentWeapon) ShowObject(m_pCurrentWeapon->hHeldModel, true);
}

bool CWeaponMgr::CanAim() const {
    return m_pCurrentWeapon && m_pCurrentWeapon->pDescription && m_pCurrentWeapon->pDescription->bCanAim;
}

bool CWeaponMgr::ViewFlag() const {
    return Game().SniperView() || Game().BinocularView();
}

void CWeaponMgr::SetFovFactor(float factor) {
    // Equal values return early, so the projection is rebuilt only on a change and only while the
    // world runs.
    if (g_Camera.m_fFovFactor == factor) return;
    g_Camera.m_fFovFactor = factor;
    if (g_Engine.m_bWorldRunning) g_Camera.SetProjection();
}

void CWeaponMgr::StopWeaponSound() {
    if (!m_pWeaponSound) return;
    g_SoundMgr.StopSound(m_pWeaponSound);
    // Deleting too means every path that stops the sound also frees it.
    g_SoundMgr.DeleteSound(m_pWeaponSound);
    m_pWeaponSound = nullptr;
}

void CWeaponMgr::ShowObject(ObjectRecord* h, bool visible) {
    // Only the kVisible bit changes; the mask leaves the object's other flags alone.
    if (h) SetObjectFlags(h, visible ? kVisible : 0, kVisible);
}

// ---- The held model ---------------------------------------------------------------------------

void CWeaponMgr::PlaceHeldModel(const math::Vec3& eye, const orientation& view, float bobSide, float bobUp) {
    // Eye and view are stored first, so with empty hands the held pose is the camera's; the arms
    // are placed whether or not a weapon is held.
    m_vHeldPosition = eye;
    m_HeldOrientation = view;
    PlaceArms(eye, view);
    ItemSlot* weapon = m_pCurrentWeapon;
    if (!weapon) return;
    const math::Vec3& forward = view.forward;
    const math::Vec3& side = view.right;
    const math::Vec3& up = view.up;
    const float* carried = weapon->vCarriedPos;
    const float* aimed = weapon->vAimPos;
    const float z = m_fAimProgress;

    // The landing blend dips the hip position once above 0.1: a blend of 0.3 lowers it by 0.2.
    const float dip = std::max(0.0f, m_fLandingBlend - kLandingDipFrom);
    // Hip and aim points are offsets from the eye along side, up and forward, with the walk bob
    // scaled by the slot's movement or by 0.05, then blended by aim progress: at 0.25 the weapon
    // is a quarter of the way to the aim point.
    const math::Vec3 hip = eye + side * (carried[0] + bobSide * weapon->fMovement) +
                           up * (carried[1] + bobUp * weapon->fMovement - dip) + forward * carried[2];
    const math::Vec3 aim = eye + side * (aimed[0] + bobSide * kAimedBob) +
                           up * (aimed[1] + bobUp * kAimedBob) + forward * aimed[2];
    math::Vec3 position = hip + (aim - hip) * z;
    // A switch sinks the weapon by up to 5 units at full progress.
    position -= up * (m_fSwitchProgress * kSwitchDrop);

    orientation o = view;
    // Yaw adds the fast-turn sway, 0.01 rad swinging with the turn timer, to the turn lag, which
    // fades out as aiming completes.
    o.Rotate(o.up, std::sin(m_fFastTurnTimer * kSwayRate) * kSwayAngle + (1.0f - z) * m_fLag);
    if (m_fHeldRotY != 0.0f) o.Rotate(o.up, m_fHeldRotY);
    if (m_fHeldRotX != 0.0f) o.Rotate(o.right, m_fHeldRotX);

    const float dt = m_fFrameTime;
    m_fHitBack = std::max(0.0f, m_fHitBack - m_fKickPhase * dt);
    // The kick pushes back along the view, halved once aim is past half, and decays at
    // m_fKickSpeed per second.
    if (m_fKick > 0.0f) {
        position -= forward * (z > 0.5f ? m_fKick * 0.5f : m_fKick);
        m_fKick = std::max(0.0f, m_fKick - m_fKickSpeed * dt);
    }
    // Aim tremor moves the weapon three times as far sideways as up or back.
    const float h = g_Player.AimTremor();
    position += up * -h + side * (3.0f * h) + forward * -h;
    // Throw and knife drops come last and add on top of everything else.
    if (m_fGrenadeLowerBlend != 0.0f) position -= up * (kGrenadeDrop * m_fGrenadeLowerBlend);
    position -= up * (kKnifeDrop * m_fKnifeBlend);

    m_vHeldPosition = position;
    m_HeldOrientation = o;
    ObjectRecord* held = weapon->hHeldModel;
    if (!held) return;
    SetObjectPositionAndOrientation(held, position, o, true);
    if (ESkinMesh* skin = held->SkinMesh()) skin->UpdateNodeMatrices();
}

// The view is the camera's: the player's view code sets it on the camera
// before it places the held models.
void CWeaponMgr::PlaceArms(const math::Vec3& eye, const orientation& view) {
    // Both stay by the eye, so they are in view whenever shown: drawn from
    // the frame they show, not from the world's next visibility pass.
    if (m_hGrenadeHand) {
        ShowObject(m_hGrenadeHand, m_bArmVisible != 0);
        m_hGrenadeHand->bVisibleNow = m_bArmVisible;
        if (m_bArmVisible) {
            // The arm blend sinks the hand by kHandDrop: not at all at the start of a throw, the
            // full 6 units once GRENADE_2 has eased it down.
            const math::Vec3 at = eye + view.right * kHandSide +
                                  view.up * (kHandUp - kHandDrop * m_fArmBlend) + view.forward * kHandForward;
            // The hand's offset from the eye is stored on the camera, where ThrowGrenade starts
            // the grenade from it.
            g_Camera.m_vHandOffset = at - eye;
            SetObjectPositionAndOrientation(m_hGrenadeHand, at, view, true);
            if (ESkinMesh* skin = m_hGrenadeHand->SkinMesh()) skin->UpdateNodeMatrices();
        }
    }
    if (m_hKnifeArm) {
        // The arm shows only while stabbing and lowering; during raising it stays hidden while the
        // held weapon sinks.
        const bool out = m_dwKnife == KNIFE_STABBING || m_dwKnife == KNIFE_LOWERING;
        ShowObject(m_hKnifeArm, out);
        m_hKnifeArm->bVisibleNow = out ? 1 : 0;
        if (out) {
            const math::Vec3 at = eye + view.right * kArmSide + view.up * kArmUp + view.forward * kArmForward;
            SetObjectPositionAndOrientation(m_hKnifeArm, at, view, true);
            if (ESkinMesh* skin = m_hKnifeArm->SkinMesh()) skin->UpdateNodeMatrices();
        }
    }
}

// ---- Carried weapons and pickups --------------------------------------------------------------

namespace {
// Picked-up sounds stay quiet while the level starts (placed items are
// converted and the start kit is given then).
constexpr int32_t kPickupSoundFrame = 252;
constexpr uint32_t kDroppedFlags = 0x301001;
} // namespace

bool CWeaponMgr::CanTakeItem(const ItemSlot* slot) const {
    // Grenades are taken below MAX_GRENADES; a weapon is taken when its id is inside the slots and
    // it is either not carried or below its maximum reserve.
    if (!slot || !slot->bUsed || !slot->bWeapon || !slot->pDescription) return false;
    if (slot->pDescription->bGrenade) return m_dwGrenades < MAX_GRENADES;
    const uint32_t id = slot->dwWeaponId;
    if (id >= MAX_ROZNYCH_BRONI) return false;
    const ItemSlot* carried = m_pCarried[id];
    return !carried || !carried->pDescription || m_dwAmmo[id] < carried->pDescription->dwMaxAmmoCarried;
}

bool CWeaponMgr::PickUpItem(ItemSlot* slot) {
    if (!slot || !slot->bWeapon || !slot->pDescription) return false;
    const ItemDescription* dsc = slot->pDescription;
    // The pickup sound plays only after level frame 252; the item's world and held objects are
    // then hidden.
    if (actorhooks::Installed().LevelFrame() > kPickupSoundFrame)
        g_SoundMgr.PlaySoundOnce("sounds\\pickup\\ammo.wav", 1.0f, 0.0f);
    SetObjectFlags(slot->hObject, 0, 1);
    SetObjectFlags(slot->hHeldModel, 0, 1);
    if (dsc->bGrenade) {
        if (m_dwGrenades >= MAX_GRENADES) return false;
        ++m_dwGrenades;
        actorhooks::Installed().ShowPickup(slot);
        return true;
    }
    actorhooks::Installed().ShowPickup(slot);
    const uint32_t id = slot->dwWeaponId;
    if (id >= MAX_ROZNYCH_BRONI) return false;
    uint32_t& ammo = m_dwAmmo[id];
    ItemSlot* carried = m_pCarried[id];
    // Same weapon carried, holstered and empty: the pickup's load fills the magazine and the rest,
    // up to the cap, goes to reserve; capacity 30 with reserve 5 gives 35, a magazine of 30 and a
    // reserve of 5.
    if (carried && carried->pDescription == dsc) {
        if (carried != m_pCurrentWeapon && carried->dwMagazine == 0) {
            ammo += dsc->dwAmmo;
            const uint32_t refill = std::min(ammo, dsc->dwAmmo);
            carried->dwMagazine = refill;
            ammo -= refill;
            ammo = std::min(ammo, dsc->dwMaxAmmoCarried);
            return true;
        }
        // Otherwise the pickup's magazine goes to reserve up to the cap, and id 0's reserve gains
        // PISTOL_BONUS up to PISTOL_CAP; a reserve already at its cap refuses the pickup.
        if (ammo >= dsc->dwMaxAmmoCarried) return false;
        ammo = std::min(ammo + dsc->dwAmmo, dsc->dwMaxAmmoCarried);
        m_dwAmmo[0] = std::min(m_dwAmmo[0] + PISTOL_BONUS, PISTOL_CAP);
        return true;
    }
    if (carried) {
        // Another description under the same id: the old one goes back to the world.
        if (carried == m_pCurrentWeapon) PutAwayWeapon();
        // The displaced slot is marked not carried, moved to the player's position and handed to
        // the item manager's physics.
        carried->dwState = 0;
        SetObjectFlags(carried->hObject, kDroppedFlags, ~0u);
        SetObjectPosition(carried->hObject, g_Player.m_vPosition);
        g_ItemMgr.DropWithPhysics(carried);
        m_pCarried[id] = nullptr;
    }
    // A new weapon arrives with a full magazine and its slot is marked carried.
    slot->dwMagazine = dsc->dwAmmo;
    slot->dwState = 1;
    slot->fLifetime = 0.0f;
    m_pCarried[id] = slot;
    // Ids 3 and 4 are drawn as soon as they are picked up, and id 4's reserve is set to
    // SNIPER_RESERVE.
    if (id == 3 || id == 4) SelectWeaponAnimated(int32_t(id));
    if (id == 4) ammo = SNIPER_RESERVE;
    return true;
}

void CWeaponMgr::ForgetItem(const ItemSlot* slot) {
    // Clears every reference held here to the slot: current, pending and any carried entry.
    if (m_pCurrentWeapon == slot) m_pCurrentWeapon = nullptr;
    if (m_pPending == slot) m_pPending = nullptr;
    for (ItemSlot*& carried : m_pCarried)
        if (carried == slot) carried = nullptr;
}
