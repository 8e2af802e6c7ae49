/*
 * The player's hero, run once a frame by Update. Init and Destroy bracket a world. LoadMeshes
 * makes a standing and a crouching body; whichever is m_hObject is named "hero", and SetCrouch
 * swaps them. On a normal frame Update finds the use and pickup targets. It then runs either the
 * input (Move, through HandleInput) or a Bezier walk, and then FallDamage, which adds gravity and
 * limits the velocity. SlideStep turns that velocity into a slide-mover move and ends with the
 * ground probe. m_bGroundRing keeps the last three slide results, and m_bJustPlaced or
 * m_bMovedByWorld make the next step place the body instead of sliding it.
 */
#include "actors/player/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/PlayerShared.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "physics/MovePlayerSlide.h"
#include "platform/math/Math.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/Filters.h"
#include "world/ObeCamera.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

// Player state kept as plain globals; Update stops the hero's movement and input while PlayerDead
// or MissionFailed is set.
uint8_t WeaponsEnabled = 1;
uint8_t PlayerDead = 0;
uint8_t MissionFailed = 0;
uint32_t MissionFailedReason = 0;
// SetHealth caps this at PlayerMaxHealth unless forced, and Spawn resets it to the maximum.
float PlayerHealth = 100.0f;
float PlayerMaxHealth = 100.0f;

CPlayer g_Player;

namespace {

using namespace player;

// Level frames that gate the hero's work.
constexpr int32_t kMoveInputFromFrame = 220;
// SlideStep keeps m_bEarlyFrames set while the level frame is below this.
constexpr int32_t kEarlyFramesUntil = 302;
constexpr int32_t kNoClipFromFrame = 262; // past it a no_clip level flies the player
// FallDamage adds gravity only past this frame and deals landing damage only past
// kFallDamageFromFrame.
constexpr int32_t kGravityFromFrame = 100;
constexpr int32_t kFallDamageFromFrame = 200;
constexpr uint32_t kKindCharacter = 2, kKindOther = 32; // the look ray's characters

constexpr float kToggleInterval = 0.4f; // crouch toggles, hold-to-crouch, aim release, standing before a jump
constexpr float kCrouchAfterJump = 0.8f;
constexpr float kJumpSoundInterval = 0.2f;
constexpr float kJumpStaminaCost = 0.2f;
constexpr float kJumpNeedsStamina = 0.1f;
// Units per second squared, scaled by dt in Move; at dt 0.016 a held key adds 144 on the ground
// but only about 0.58 in the air, and FallDamage then caps the horizontal speed.
constexpr float kGroundAcceleration = 9000.0f;
constexpr float kAirAcceleration = 36.0f;
constexpr float kDazedSpeed = 0.67f;
// Landing damage is (highest point - landing height - 256) * 0.65; a 400-unit drop costs (400 -
// 256) * 0.65 = 93.6 health.
constexpr float kSafeFall = 256.0f;
constexpr float kFallDamagePerUnit = 0.65f;
constexpr float kMaxFallSpeed = -6400.0f;
// Vertical speed set when Update counts him grounded but the slide mover says he is not, so he is
// pulled down to the floor.
constexpr float kOffGroundFall = -64.0f;
// A frame longer than this does not move the body; the next frame places it instead.
constexpr float kLongFrame = 0.5f;
// SlideStep clamps each step to 18 up or down and 22 across; 3000 units/s at dt 0.016 gives 48
// across, scaled to 22.
constexpr float kMaxStepUp = 18.0f;
constexpr float kMaxStepAcross = 22.0f;
constexpr float kJumpLift = 5.0f;
// A slide result further than this from the asked target is dropped and the position kept.
constexpr float kMaxSlideMiss = 64.0f;
// Ground-object moves per frame outside 0.001..48 are not carried.
constexpr float kMinCarry = 0.001f;
constexpr float kMaxCarry = 48.0f;
constexpr float kProbeDepth = 72.0f;
constexpr float kFeetOverHit = 4.0f;
// CanStandUp tests the standing body this far above the current position.
constexpr float kStandUpRoom = 38.0f;
constexpr float kStandUpLift = 4.0f;
constexpr float kSmallRestriction = 10.0f;
constexpr float kBezierWalk = 110.0f, kBezierRun = 240.0f;
constexpr float kBezierArrival = 8.0f;
// During a Bezier walk the target's height sinks by this much a second, so the slide mover keeps
// him on the floor.
constexpr float kBezierSink = 140.0f;

// SetCrouch applies these flag words with SetObjectFlags and SetObjectFlags2 to the body it
// activates and the body it parks.
constexpr uint32_t kActiveBodyFlag = 4;
constexpr uint32_t kInertFlags = 0x80;
constexpr uint32_t kParkedFlags2 = 0x38001040;
constexpr uint32_t kPlayerKind = 128;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

math::Vec3 Horizontal(const math::Vec3& v) {
    return {v.x, 0.0f, v.z};
}

// An action that its object's touch fires: enabled, with both trigger words.
bool FiresOnContact(const ObjectRecord* h) {
    // A null object, or one without an action, never fires.
    const ObjectAction* a = h ? h->pAction : nullptr;
    return a && a->dwGeneralOpt1 && a->dwGeneralOpt2 && a->dwGeneral21;
}

// The object must not be null.
bool IsMeshOrSkin(const ObjectRecord* h) {
    return h->dwType == OT_MESH || h->dwType == OT_SKINMESH;
}

} // namespace

CPlayer::CPlayer() = default;

// ---- World open and close ---------------------------------------------------------------

void CPlayer::Init() {
    m_fDeathTime = 0;
    m_bKillerKnown = false;
    m_fPulseCountdown = 0;
    m_bBezier = m_bBezierFast = false;
    m_vVelocity = m_vPush = m_vCarry = {};
    m_bJumping = m_bJumpStarted = false;
    m_bCrouched = false;
    m_fJumpTimer = 0;
    m_iMode = 0;
    m_fHeadHeight = 0;
    m_fBreathTimer = m_fOuchTimer = 0;
    m_fTimeSinceWorldStart = 0;
    m_fCrouchToggleTimer = m_fStandingTimer = 0;
    m_fCrouchHoldTime = m_fAimHeldTime = 0;
    m_fStamina = 1.0f;
    m_bExhausted = false;
    m_fTimeSinceHit = 1.0f;
    m_fTimeSinceExplosion = 5.0f;
    m_fFootstepCountdown = 0;
    m_bMovedByWorld = false;
    m_hGroundObject = m_hUseTarget = nullptr;
    m_fHighestPoint = NO_FALL;
    // The head at rest: a stride the last world left half done would bob a
    // standing player and turn the first walk's look (its drift follows the
    // stride) another way than a fresh start's.
    m_fBobPhase = m_fRunBobTimer = m_fHeadTilt = 0;
    // Nor does a walk the last world ended on go on: the movement input is
    // read again only some frames in, and until then the head would bob and
    // the look drift as if the player still walked.
    m_bRunning = m_bMoving = m_bMovingBack = m_bStrafeLeft = m_bStrafeRight = false;
    // LoadMeshes comes before Spawn because Spawn places m_hObject, which LoadMeshes sets.
    LoadMeshes();
    Spawn();
    // Spawn also clears this; it is cleared again in case Spawn returned early for want of a start
    // point.
    m_bOnLadder = false;
    m_hLadder = nullptr;
    m_bFirstUpdate = false;
    m_bRestricted = false;
    // Deleted in Destroy.
    m_hLaserDust = g_Engine.CreateObject(OT_SPRITE, "spr_pylek_lasera.tga", 0, 0);
    // Only when Game().LoadingBeforeStep(~0u) is false are weapons re-enabled and one drawn.
    if (!Game().LoadingBeforeStep(~0u)) {
        WeaponsEnabled = 1;
        // The weapon in hand: slot 1 (asked twice), else slot 0.
        for (int32_t slot : {1, 1, 0}) {
            if (g_WeaponMgr.m_pCurrentWeapon) break;
            g_WeaponMgr.SelectWeaponAnimated(slot);
        }
    }
    // A countdown left from the last world would otherwise fire on an object of a closed world.
    StopCountdown();
    m_fViewSmoothing = 0;
}

void CPlayer::Destroy() {
    // The sounds stop before the objects they belong to go.
    StopLadderSlide();
    StopHeartbeat();
    StopBreath();
    g_Camera.m_fFovFactor = 1.0f;
    g_Engine.DeleteObject(m_hObjectStand);
    g_Engine.DeleteObject(m_hObjectCrouch);
    g_Engine.DeleteObject(m_hLaserDust);
    // Every handle is cleared, so IsPlayerObject and later frames find none of the deleted
    // objects.
    m_hObjectStand = m_hObjectCrouch = m_hLaserDust = nullptr;
    m_hObject = m_hGroundObject = m_hUseTarget = nullptr;
    m_pPickupItem = nullptr;
    m_hCountdownObject = m_hLadder = nullptr;
}

void CPlayer::LoadMeshes() {
    // Both bodies start far outside the level until Spawn places the active one.
    const math::Vec3 parked{-9999.0f, -9999.0f, -9999.0f};
    m_hObjectStand =
        g_Engine.CreateObject(OT_MESH, "prefabs\\special\\hero.x", 2048, 0x18000040, parked.data());
    m_hObjectCrouch =
        g_Engine.CreateObject(OT_MESH, "prefabs\\special\\hero_kuca.x", 2048, 0x18000040, parked.data());
    m_hObject = m_hObjectStand;
    // Only the active body carries the name "hero"; SetCrouch passes it to the other body and
    // gives the parked one "___zz".
    SetObjectName(m_hObjectStand, "hero");
    SetObjectName(m_hObjectCrouch, "___zz");
    SetObjectFlags(m_hObject, kActiveBodyFlag, kActiveBodyFlag);
    SetObjectKindFlags(m_hObjectStand, kPlayerKind, kAllBits);
    SetObjectKindFlags(m_hObjectCrouch, kPlayerKind, kAllBits);
}

// ---- Requests of the world, the console and the game -----------------------------------

void CPlayer::SetHealth(float value, bool force) {
    // With max 100, a value of 150 gives 100 unless force is set, in which case 150 stays.
    PlayerHealth = (!force && value > PlayerMaxHealth) ? PlayerMaxHealth : value;
}

void CPlayer::StartCountdown(ObjectRecord* caller) {
    ObjectAction action;
    GetObjectAction(caller, &action);
    ObjectRecord* target = g_Engine.FindObjectByName(action.szCountdownActionOnFinish);
    // A missing target logs a line and also ends any countdown already running.
    if (!target) {
        g_Console.Print3("Can't find Countdown target action object \"", action.szCountdownActionOnFinish,
                         "\"");
        StopCountdown();
        return;
    }
    m_hCountdownObject = target;
    // UpdateCountdown fires the target once this falls to 1 s or less.
    m_fCountdownTime = action.fCountdownTimeInSeconds;
    m_bCountdown = true;
}

void CPlayer::StopCountdown() {
    m_bCountdown = false;
    m_fCountdownTime = 0;
    m_hCountdownObject = nullptr;
}

void CPlayer::StartBezier(const char* startNode, bool fast) {
    if (!startNode || !*startNode) {
        StopBezier();
        return;
    }
    const double length = g_BezierMgr.GetPathLength(startNode);
    // The negated test also rejects a NaN length; on failure a walk already running goes on
    // unchanged.
    if (!(length >= 1.0)) {
        g_Console.Print3("Player Bezier ", startNode, " too short or not existing!");
        return;
    }
    m_dBezierLength = length;
    m_dBezierDistance = 0;
    m_iBezierArrived = 0;
    m_bBezierFast = fast;
    m_bBezier = true;
    // Truncated to the buffer, which GetPointOnPath is then given each frame.
    std::snprintf(m_szBezierNode, sizeof m_szBezierNode, "%s", startNode);
}

void CPlayer::StopBezier() {
    m_bBezier = m_bBezierFast = m_bRunning = false;
}

void CPlayer::RestrictToRadius(float radius) {
    // The circle is centred where the hero stands now; below radius 10 Update also stops running
    // and walking, and below 1 ApplyRestriction pins x and z.
    m_vRestrictCentre = m_vPosition;
    m_fRestrictRadius = radius;
    m_bRestricted = true;
}

void CPlayer::EnableWeapons(bool on) {
    // Put away only when a weapon is in hand; enabling draws the first carried one.
    if (!on && g_WeaponMgr.m_pCurrentWeapon) g_WeaponMgr.PutAwayWeapon();
    WeaponsEnabled = on ? 1 : 0;
    if (on) g_WeaponMgr.DrawFirstCarried();
}

bool CPlayer::IsPlayerObject(const ObjectRecord* h) const {
    // A freed record (bUsed clear) never matches, even if a handle still points to it.
    return h && h->bUsed && (h == m_hObject || h == m_hObjectStand || h == m_hObjectCrouch);
}

// ---- The frame -------------------------------------------------------------------------------

void CPlayer::Update() {
    const float dt = g_Engine.m_fFrameTime;
    m_fDt = m_fDt2 = dt;
    m_fTotalTime += dt;
    // All timers advance every frame, even while paused, in a cut scene or dead.
    for (float* timer : {&m_fOuchTimer, &m_fBreathTimer, &m_fJumpTimer, &m_fCrouchToggleTimer,
                         &m_fStandingTimer, &m_fTimeSinceWorldStart, &m_fTimeSinceDamage, &m_fTimeSinceHit,
                         &m_fTimeSinceExplosion, &m_fDeathTime})
        *timer += dt;
    UpdateWeaponSway();

    if (g_Engine.m_bWorldPaused) {
        StopHeartbeat();
        StopBreath();
        return;
    }
    // The menu key opens the menu only outside the menu, quitting, a cut scene and the second
    // pause, and only when the key was not already consumed.
    if (IsCommandActive(CMD_MENU) && !Game().MenuOpen() && !g_Engine.m_bQuit && !Game().CutSceneRunning() &&
        !Game().MenuKeyConsumed() && !g_Engine.m_bWorldPaused2) {
        Game().OpenMenu();
        return;
    }
    if (LevelFrame() < kPlayerFromFrame) return;
    if (Game().CutSceneRunning()) {
        StopHeartbeat();
        StopBreath();
        return;
    }
    // Kept before any movement of this frame.
    m_vPrevPosition = m_vPosition;
    m_bFirstUpdate = true;
    // Off the ladder the ladder slide runs down to zero.
    if (!m_bOnLadder) m_fLadderSlide = std::max(m_fLadderSlide - dt, 0.0f);
    // Dazed while the view is smoothed and the picture swims: he walks slower.
    m_bDazed = m_fViewSmoothing > 0.001f && g_PostProcess.m_bDaze1 && g_PostProcess.m_bDaze2;

    // A breath that ended goes; the letterbox cuts one short and rests the hero.
    if (m_pBreath && (!g_SoundMgr.IsSoundPlaying(m_pBreath) || Game().Letterbox())) {
        // Stamina is restored only when the letterbox cut the breath short.
        if (g_SoundMgr.IsSoundPlaying(m_pBreath)) m_fStamina = 1.0f;
        g_SoundMgr.DeleteSound(m_pBreath);
        m_pBreath = nullptr;
    }

    // Exactly one regime runs: ladder, fly mode (mucha), the scripted camera, or normal walking.
    if (!PlayerDead && !MissionFailed && !Game().IntroRunning()) {
        UpdateStamina();
        if (m_bOnLadder) {
            if (m_iLadderState != 0)
                StopLadderSlide();
            else
                UpdateLadderSound();
            UpdateLadder();
            UpdateLadderView();
        } else if (mucha) {
            StopLadderSlide();
            UpdateFlyMode();
            PlaceCameraAtPlayer();
        } else if (g_ObeCamera.IsRunning()) {
            StopLadderSlide();
            g_ObeCamera.Update(dt);
        } else {
            StopLadderSlide();
            // Fades from 1 to 0 in a quarter second.
            m_fLadderBlend = std::max(m_fLadderBlend - 4.0f * dt, 0.0f);
            FindUseTarget();
            FindPickupItem();
            // A Bezier walk replaces both input and fall handling; SlideStep then moves to
            // m_vBezierTarget.
            if (m_bBezier) {
                UpdateBezier();
            } else {
                if (!Game().MenuOpen()) HandleInput();
                FallDamage();
            }
            SlideStep();
            if (m_bCountdown) UpdateCountdown();
            // A tiny restriction also counts him as grounded, so he cannot fall or jump out of it.
            if (m_bRestricted && m_fRestrictRadius < kSmallRestriction) {
                m_bRunning = m_bMoving = false;
                m_bOnGround = true;
            }
            if (!Game().MenuOpen()) UpdateHeadBob();
        }
        ChangeHealth(0.0f);
        // Crouching lowers the half height from 59 to 24.
        m_vHalfExtents = {16.0f, m_bCrouched ? 24.0f : 59.0f, 16.0f};
        // Once set, fly mode stays on for the rest of the level.
        if (LevelFrame() > kNoClipFromFrame && Game().NoClipLevel()) mucha = true;
        // So a jump needs 0.4 s standing after he gets up.
        if (m_bCrouched) m_fStandingTimer = 0;
        return;
    }
    // Dead, failed or in the intro: fire after two seconds of death, or the
    // load key, brings the last checkpoint back.
    if (PlayerDead && m_fDeathTime > 2.0f && IsCommandActive(CMD_FIRE) && !Game().IntroRunning())
        Game().LoadLastCheckpoint();
    if (FirstHeld(CMD_LOAD_CHECKPOINT, &m_bLoadHeld)) Game().LoadLastCheckpoint();
    if (PlayerDead)
        UpdateDeathView();
    else
        m_fDeathTime += dt;
}

void CPlayer::UpdateStamina() {
    // Clamped to 0..1 first, so later crossings are measured from a valid value.
    const float before = std::clamp(m_fStamina, 0.0f, 1.0f);
    m_fStamina = before;
    // Running on the ground drains 0.1 a second (full to empty in 10 s); standing regains 0.125 a
    // second, walking 1/15.
    if (m_bRunning && m_bMoving && m_bOnGround)
        m_fStamina -= m_fDt / 10.0f;
    else if (!m_bMoving)
        m_fStamina += m_fDt * 0.125f;
    else
        m_fStamina += m_fDt / 15.0f;
    // Dropping through 0.1 empties stamina and exhausts him until it is above 0.2 again; walking
    // from 0 to 0.2 takes 3 s.
    if (before > 0.1f && m_fStamina <= 0.1f) {
        m_fStamina = 0;
        m_bExhausted = true;
        if (m_fBreathTimer > 3.0f) {
            PlayBreathVoice(1);
            m_fBreathTimer = 0;
        }
    }
    if (m_fStamina > 0.2f) m_bExhausted = false;
    // Crossing 0.5 downward plays the lighter breath, at most once every 4 s.
    if (before > 0.5f && m_fStamina < 0.5f && m_fBreathTimer > 4.0f) {
        PlayBreathVoice(0);
        m_fBreathTimer = 0;
    }
    m_fStamina = std::min(m_fStamina, 1.0f);
}

void CPlayer::HandleInput() {
    if (g_Engine.m_bWorldPaused || !g_Engine.m_bWorldRunning || LevelFrame() < kPlayerFromFrame ||
        Game().CutSceneRunning())
        return;
    // The load key consumes the frame, so Move does not run.
    if (FirstHeld(CMD_LOAD_CHECKPOINT, &m_bLoadHeld)) {
        Game().LoadLastCheckpoint();
        return;
    }
    Move();
}

void CPlayer::Move() {
    // Returns before the movement flags are cleared below, so they keep the previous frame's
    // values.
    if (Game().HudFade() > 0.5f || LevelFrame() < kMoveInputFromFrame) return;
    const float dt = m_fDt;
    const float jumpSpeed = m_bHighJump ? HIGH_JUMP_SPEED : JUMP_SPEED;
    float speed = WALK_SPEED;

    const orientation& look = g_Camera.Orientation();
    math::Vec3 forward = Horizontal(look.forward);
    const float forwardLength = math::Vec3Length(forward);
    // Looking straight up or down leaves a zero forward, divided by 1 instead of 0.
    forward = forward / (forwardLength > 0.0f ? forwardLength : 1.0f);
    // Not flattened, so a rolled camera gives a slight vertical push.
    const math::Vec3 right = look.right;

    m_bRunning = m_bMoving = m_bMovingBack = m_bStrafeLeft = m_bStrafeRight = false;

    // Each debug toggle flips once per press through its own held flag.
    if (developer) {
        if (FirstHeld(CMD_DEBUG_MODELS, &m_bDevHeld[0])) UpdateModels = !UpdateModels;
        if (FirstHeld(CMD_DEBUG_PATHS, &m_bDevHeld[1])) DrawCharacterPaths = !DrawCharacterPaths;
        if (FirstHeld(CMD_DEBUG_CHARACTERS, &m_bDevHeld[2])) DebugCharacters = !DebugCharacters;
    }
    if (IsCommandActive(CMD_OBJECTIVE_LIST)) Game().ShowObjectiveList();
    if (IsCommandActive(CMD_TASK)) Game().ShowTask();

    const bool movementKey = IsCommandActive(CMD_FORWARD) || IsCommandActive(CMD_BACK) ||
                             IsCommandActive(CMD_LEFT) || IsCommandActive(CMD_RIGHT);
    if (IsCommandActive(CMD_RUN) && m_bSprintAllowed && !m_bExhausted) {
        speed = RUN_SPEED;
        m_bRunning = true;
    }

    // Aiming: a press toggles, releasing a long hold toggles back, and
    // running with a movement key ends it.
    if (g_WeaponMgr.CanAim()) {
        const bool held = IsCommandActive(CMD_AIM);
        // A press toggles aim; while running it can only end aiming, never start it.
        if (held && !m_bAimHeld && (!m_bRunning || g_WeaponMgr.m_bAiming)) {
            g_WeaponMgr.ToggleAim();
            m_fAimHeldTime = 0;
        }
        if (held) m_fAimHeldTime += dt;
        // Releasing a press held over 0.4 s ends aiming, giving hold-to-aim; a short tap stays
        // toggled on.
        if (!held && m_bAimHeld && m_fAimHeldTime > kToggleInterval && g_WeaponMgr.m_bAiming)
            g_WeaponMgr.ToggleAim();
        m_bAimHeld = held;
        if (m_bRunning && movementKey && g_WeaponMgr.m_bAiming) g_WeaponMgr.ToggleAim();
        if (g_WeaponMgr.m_bAiming) {
            speed = WALK_SPEED;
            m_bRunning = false;
        }
    }

    bool anySlot = false;
    // Only the first held slot of 0..9 counts, and it selects only on the press.
    for (int32_t slot = 0; slot < 10; ++slot) {
        if (!IsCommandActive(CMD_SLOT, slot)) continue;
        if (!m_bSlotHeld) g_WeaponMgr.SelectWeaponAnimated(slot);
        anySlot = true;
        break;
    }
    m_bSlotHeld = anySlot;
    if (IsCommandActive(CMD_NEXT_WEAPON)) g_WeaponMgr.SelectNextWeapon();
    if (IsCommandActive(CMD_PREVIOUS_WEAPON)) g_WeaponMgr.SelectPreviousWeapon();
    if (IsCommandActive(CMD_KNIFE)) g_WeaponMgr.KnifeRequest();
    if (IsCommandActive(CMD_GRENADE)) g_WeaponMgr.ThrowGrenadeRequest();
    if (IsCommandActive(CMD_RELOAD)) g_WeaponMgr.Reload();

    // Crouching: a press toggles; releasing a hold of more than 0.4 s stands
    // up again; the restriction keeps the hero on his feet.
    const bool jumpHeld = IsCommandActive(CMD_JUMP);
    // Jumping, or running with a movement key, also asks to stand.
    bool standRequest = jumpHeld || (m_bRunning && movementKey);
    bool crouchRequest = false;
    const bool crouchHeld = IsCommandActive(CMD_CROUCH);
    if (crouchHeld) {
        if (!m_bCrouchHeld) {
            if (m_bCrouched)
                standRequest = true;
            else
                crouchRequest = true;
            m_fCrouchHoldTime = 0;
        }
        m_fCrouchHoldTime += dt;
    } else {
        // Releasing after more than 0.4 s stands him up, so holding acts as crouch-while-held.
        if (m_bCrouchHeld && m_fCrouchHoldTime > kToggleInterval) standRequest = true;
        m_fCrouchHoldTime = 0;
    }
    m_bCrouchHeld = crouchHeld;
    if (m_bRestricted) {
        crouchRequest = false;
        standRequest = true;
    }
    if (m_bOnGround) {
        // m_iMode above 0 forces a crouch past the timers and blocks standing; Move counts it down
        // a frame at a time.
        const bool forced = m_iMode > 0;
        if (!m_bCrouched && (crouchRequest || forced) &&
            (forced || (m_fCrouchToggleTimer >= kToggleInterval && m_fJumpTimer >= kCrouchAfterJump))) {
            SetCrouch(true);
            m_fCrouchToggleTimer = 0;
        } else if (m_bCrouched && standRequest && !forced && CanStandUp()) {
            SetCrouch(false);
            m_fCrouchToggleTimer = 0;
        }
    }
    if (m_bCrouched) {
        speed = CROUCH_SPEED;
        m_bRunning = false;
    }
    // Dazed, the chosen speed is cut to 67%.
    m_fMoveSpeed = speed * (m_bDazed ? kDazedSpeed : 1.0f);

    if (jumpHeld && m_bJumpAllowed && m_fStamina > kJumpNeedsStamina && m_bOnGround && !m_bJumping &&
        g_MovePlayerSlide.IsOnGround() && !m_bJumpHeld && m_fStandingTimer > kToggleInterval) {
        m_vVelocity.y = jumpSpeed;
        m_bJumpStarted = true;
        m_fStamina -= kJumpStaminaCost;
        // Clearing the ground memory makes the next slide result alone decide whether he is
        // grounded, so old frames cannot hold him down on takeoff.
        std::fill(std::begin(m_bGroundRing), std::end(m_bGroundRing), 0);
        m_bInputVelocity = true;
        m_bJumping = true;
        // One jump per press: m_bJumpHeld clears only when the key is released.
        m_bJumpHeld = true;
        // FallDamage sets the real highest point at the jump's apex.
        m_fHighestPoint = NO_FALL;
        // The sound and voice play at most every 0.2 s; m_fJumpTimer restarts only here.
        if (m_fJumpTimer > kJumpSoundInterval) {
            g_SoundMgr.PlaySoundOnce("sounds\\hero\\skok.wav", 1.0f, 0.0f);
            PlayJumpVoice();
            m_fJumpTimer = 0;
        }
    }
    if (!jumpHeld) m_bJumpHeld = false;

    const float a = (m_bOnGround ? kGroundAcceleration : kAirAcceleration) * dt;
    struct Key {
        int32_t command;
        math::Vec3 direction;
        bool* flag;
    };
    const Key keys[] = {{CMD_FORWARD, forward, nullptr},
                        {CMD_BACK, -forward, &m_bMovingBack},
                        {CMD_LEFT, -right, &m_bStrafeLeft},
                        {CMD_RIGHT, right, &m_bStrafeRight}};
    // Each held key adds its own push, so forward with a strafe key adds both pushes; in the air
    // only velocity changes, with no walk flags set.
    for (const Key& k : keys) {
        if (!IsCommandActive(k.command)) continue;
        m_vVelocity += k.direction * a;
        m_bInputVelocity = true;
        if (!m_bOnGround) continue;
        m_bMoving = true;
        if (k.flag) *k.flag = true;
    }

    // The trigger counts as released on any frame fire is not held.
    if (IsCommandActive(CMD_FIRE))
        g_WeaponMgr.Fire();
    else
        g_WeaponMgr.m_bTriggerReleased = true;
    if (FirstHeld(CMD_USE, &m_bUseHeld)) RunUseTarget();
    if (FirstHeld(CMD_LASER, &m_bLaserHeld)) g_WeaponMgr.ToggleLaser();
    if (m_iMode > 0) --m_iMode;
    if (m_bRestricted && m_fRestrictRadius < kSmallRestriction) m_bRunning = m_bMoving = false;
}

void CPlayer::RunUseTarget() {
    // One press can both run the looked-at action and pick up the item in reach.
    if (m_hUseTarget) g_EngineObject.RunActionIfObject(m_hUseTarget, true);
    if (m_pPickupItem && m_pPickupItem->bUsed) g_ItemMgr.PickUp(m_pPickupItem->hObject);
}

// ---- Body movement ---------------------------------------------------------------------------

void CPlayer::FallDamage() {
    if (!m_hObject) return;
    const float dt = m_fDt;
    const int32_t frame = LevelFrame();
    math::Vec3 body;
    // Heights come from the body object, not from m_vPosition.
    GetObjectPosition(m_hObject, &body);
    const float h = body.y;

    const float fall = m_fHighestPoint - h - kSafeFall;
    // Damage is taken only on the frame the hero goes from airborne to grounded.
    if (!m_bOnGroundLastFrame && m_bOnGround && frame > kFallDamageFromFrame && fall > 0.0f) {
        ChangeHealth(-fall * kFallDamagePerUnit);
        g_SoundMgr.PlaySoundOnce("sounds\\hero\\spad.wav", 1.0f, 0.0f);
        PlayFallVoice();
        // The landing, and each running frame below, is reported to g_PostacMgr at the player's
        // position.
        g_PostacMgr.AddEvent(m_vPosition, 140.0f, 640.0f, 0, 640.0f, 1, 1, 0);
    }
    if (m_bOnGround && m_bMoving && m_bRunning)
        g_PostacMgr.AddEvent(m_vPosition, 128.0f, 240.0f, 0, 240.0f, 1, 1, 0);
    // On leaving the ground, the fall starts from the takeoff height.
    if (m_bOnGroundLastFrame && !m_bOnGround) m_fHighestPoint = h;
    m_bOnGroundLastFrame = m_bOnGround;

    if (frame > kGravityFromFrame) m_vVelocity.y -= GRAVITY * dt;
    if (m_bOnGround) {
        // On the ground no downward speed remains, unless the slide mover says he is off it.
        m_vVelocity.y = std::max(m_vVelocity.y, 0.0f);
        if (!g_MovePlayerSlide.IsOnGround()) m_vVelocity.y = kOffGroundFall;
    }
    m_vVelocity.y = std::max(m_vVelocity.y, kMaxFallSpeed);
    // At the apex of a jump the fall is measured from there.
    if (m_bJumping && m_vVelocity.y <= 0.0f) {
        m_bJumping = false;
        m_fHighestPoint = h;
    }

    math::Vec3 horizontal = Horizontal(m_vVelocity);
    // With no input on the ground the horizontal speed decays fast: at dt 0.016 it keeps about
    // 0.42 of itself a frame.
    if (m_bOnGround && !m_bInputVelocity) horizontal *= (0.95f - dt) * 0.45f;
    float speed = math::Vec3Length(horizontal);
    // Below 1 unit/s the hero stops dead.
    if (speed < 1.0f) {
        horizontal = {};
        speed = 0;
    }
    const float cap = m_bOnGround ? m_fMoveSpeed : AIR_SPEED_CAP;
    // Above the cap, the speed is scaled to m_fMoveSpeed, in the air as on the ground.
    if (speed > cap) horizontal *= m_fMoveSpeed / speed;
    m_vVelocity = {horizontal.x, m_vVelocity.y, horizontal.z};
    // Move sets this again on the next frame if a key is held.
    m_bInputVelocity = false;

    m_fFootstepCountdown -= dt;
    if (m_bMoving && m_fFootstepCountdown < 0.0f) {
        // A footstep every 0.35 s running, every 0.6 s walking.
        m_fFootstepCountdown = m_bRunning ? 0.35f : 0.6f;
        Footstep();
    }
}

// The engine reports every move of the player's body as the world's; his own
// placements are not.
void CPlayer::PlaceBody() {
    SetObjectPosition(m_hObject, m_vPosition);
    // Cleared after the placement, so SlideStep does not take this move for the world's.
    m_bMovedByWorld = false;
}

bool CPlayer::RingOnGround() const {
    // Any of the last three slide results on the ground counts, so one airborne frame over a bump
    // does not unground him.
    return m_bGroundRing[0] || m_bGroundRing[1] || m_bGroundRing[2];
}

void CPlayer::SlideStep() {
    const float dt = m_fDt;
    if (dt > kLongFrame) {
        m_bJustPlaced = true;
        return;
    }
    if (LevelFrame() < kPlayerFromFrame) {
        // Mouse buttons held before the player frame are dropped.
        std::fill(std::begin(g_Mouse.m_State.buttons), std::end(g_Mouse.m_State.buttons), 0);
        m_vVelocity = {};
        m_bJustPlaced = true;
        return;
    }
    if (!g_Engine.m_bWorldRunning) {
        m_bJustPlaced = true;
        return;
    }
    if (!m_hObject) return;
    // A move by the world (a teleport, a lift) is taken as it stands.
    if (m_bMovedByWorld) {
        m_bMovedByWorld = false;
        m_bJustPlaced = true;
    }
    // A placing frame writes m_vPosition to the body and does not slide; the velocity is kept.
    if (m_bJustPlaced) {
        m_bJustPlaced = false;
        PlaceBody();
        return;
    }
    FollowGroundObject();
    // A push lasts one frame.
    m_vVelocity += m_vPush;
    m_vPush = {};

    math::Vec3 step = m_vCarry + m_vVelocity * dt;
    if (m_bJumpStarted) {
        // The first jump step rises at least 5 units, whatever the frame's velocity.
        step.y = std::max(step.y, 0.0f) + kJumpLift;
        m_bJumpStarted = false;
    }
    // Fly mode moves without the per-step limits.
    if (!mucha) {
        step.y = std::clamp(step.y, -kMaxStepUp, kMaxStepUp);
        const float across = math::Vec3Length(Horizontal(step));
        if (across > kMaxStepAcross) {
            step.x *= kMaxStepAcross / across;
            step.z *= kMaxStepAcross / across;
        }
    }
    math::Vec3 target = m_vPosition + step;
    if (m_bRestricted) {
        ApplyRestriction(&target);
        // The centre follows the target's height, so the restriction stays horizontal.
        m_vRestrictCentre.y = target.y;
    }
    // A Bezier walk replaces the whole target, restriction included.
    if (m_bBezier) target = m_vBezierTarget;

    math::Vec3 slid = target;
    // The slide writes its ground result into the current ring slot; the index cycles 0, 1, 2.
    g_MovePlayerSlide.MovePlayerSlide(m_hObject, &slid, &m_bGroundRing[m_iGroundRing], true);
    m_iGroundRing = (m_iGroundRing + 1) % 3;
    m_bOnGround = RingOnGround();
    m_bEarlyFrames = LevelFrame() < kEarlyFramesUntil;
    // A slide that ended more than 64 units from the target is discarded and the position kept.
    if (math::Vec3Length(slid - target) <= kMaxSlideMiss) {
        m_vPosition = slid;
        PlaceBody();
    }
    ProbeGround();
}

bool CPlayer::FollowGroundObject() {
    // Carry is reset each frame and set only by a valid move.
    m_vCarry = {};
    ObjectRecord* ground = m_hGroundObject;
    if (!ground) return false;
    // A contact action on the ground object runs on every frame he stands on it.
    if (IsMeshOrSkin(ground) && FiresOnContact(ground)) g_EngineObject.RunActionIfObject(ground, true);
    math::Vec3 now;
    GetObjectPosition(ground, &now);
    const math::Vec3 moved = now - m_vGroundObjectPosition;
    const float length = math::Vec3Length(moved);
    // Out-of-range moves, or a load before step 3, carry nothing and keep the old reference
    // position.
    if (length < kMinCarry || length > kMaxCarry || Game().LoadingBeforeStep(3)) return false;
    m_vGroundObjectPosition = now;
    m_vCarry = moved;
    return true;
}

void CPlayer::ProbeGround() {
    if (LevelFrame() < kPlayerFromFrame) {
        m_hGroundObject = nullptr;
        return;
    }
    // Without a floor hit the feet are set from the head height.
    m_fFeetHeight = m_vPosition.y - (m_bCrouched ? CROUCH_HEAD : STAND_HEAD);
    const math::Vec3 below = m_vPosition - math::Vec3(0.0f, kProbeDepth, 0.0f);
    SegmentQuery query;
    query.pStart = &m_vPosition;
    query.pEnd = &below;
    query.pFilter = ObjectFilter2;
    SegmentHit hit;
    // A hit on something other than a mesh still sets the feet height but leaves no ground object.
    if (!g_IntersectSegment.Test(query, &hit) || !hit.hObject || !IsMeshOrSkin(hit.hObject)) {
        if (hit.bHit) {
            m_vGroundHit = hit.vPoint;
            m_fFeetHeight = hit.vPoint.y + kFeetOverHit;
        }
        m_hGroundObject = nullptr;
        return;
    }
    m_vGroundHit = hit.vPoint;
    m_fFeetHeight = hit.vPoint.y + kFeetOverHit;
    if (const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId))
        m_iMaterial = int32_t(t->desc.dwMaterial);
    // A new ground object takes its position as the carry reference, so it carries nothing on the
    // first frame.
    if (hit.hObject != m_hGroundObject) {
        m_hGroundObject = hit.hObject;
        GetObjectPosition(hit.hObject, &m_vGroundObjectPosition);
    }
}

void CPlayer::ApplyRestriction(math::Vec3* target) {
    const float r = m_fRestrictRadius;
    if (r < 1.0f) {
        // Pinned: the hero keeps his height (he may still fall or land).
        target->x = m_vRestrictCentre.x;
        target->z = m_vRestrictCentre.z;
        return;
    }
    const math::Vec3 toCentre = Horizontal(m_vRestrictCentre - *target);
    const float d = math::Vec3Length(toCentre);
    const float half = r * 0.5f;
    const math::Vec3 step = Horizontal(*target - m_vPosition);
    const float length = math::Vec3Length(step);
    // Inside half the radius, or with no horizontal step, the move is free.
    if (d < half || length < 0.00001f) return;
    // The cosine between the step and the direction to the centre; a target exactly at the centre
    // counts as moving toward it.
    const float c = d > 0.0f ? math::Vec3Dot(step, toCentre) / (length * d) : 1.0f;
    if (c > 0.0f) return;
    // With r 200 and d 150, a step straight away (c -1) is scaled by 0.6 * 0.5 = 0.3 and a
    // sideways one by 0.5; at d 200 the scale is 0, and past it the step turns back.
    const float scale = ((1.0f + c) * 0.4f + 0.6f) * (1.0f - (d - half) / half);
    target->x = m_vPosition.x + step.x * scale;
    target->z = m_vPosition.z + step.z * scale;
}

void CPlayer::SetCrouch(bool on) {
    // Does nothing unless both bodies exist.
    if (!m_hObjectStand || !m_hObjectCrouch) return;
    ObjectRecord* const from = on ? m_hObjectStand : m_hObjectCrouch;
    ObjectRecord* const to = on ? m_hObjectCrouch : m_hObjectStand;
    // The body left is made inert and parked; the new one becomes active and takes the name
    // "hero".
    SetObjectFlags(from, kInertFlags, kAllBits);
    SetObjectFlags2(m_hObject ? m_hObject : from, kParkedFlags2, kAllBits);
    SetObjectFlags(to, kActiveBodyFlag, kAllBits);
    SetObjectName(to, "hero");
    SetObjectName(from, "___zz");
    // Standing up lifts him 4 units so the taller body starts clear of the floor.
    if (!on) m_vPosition.y += kStandUpLift;
    m_hObject = to;
    PlaceBody();
    m_bCrouched = on;
    // Marking him moving makes the swap count as movement for the frame.
    m_bEarlyFrames = true;
    m_bMoving = true;
}

bool CPlayer::CanStandUp() {
    if (!m_bCrouched) return true;
    // Tests the standing body 38 units up, not the crouched one.
    return g_MovePlayerSlide.IsPositionFree(m_hObjectStand,
                                            m_vPosition + math::Vec3(0.0f, kStandUpRoom, 0.0f));
}

void CPlayer::TeleportTo(const float* position) {
    // A null position is ignored.
    if (!position) return;
    if (Debug > 0) g_Console.PrintVector("CPlayer::TeleportTo ", position);
    m_vPosition = {position[0], position[1], position[2]};
    PlaceBody();
    m_vVelocity = {};
    m_bEarlyFrames = true;
    // The drop after a teleport is not counted as a fall.
    m_fHighestPoint = NO_FALL;
}

void CPlayer::Spawn() {
    ObjectRecord* start = g_Engine.FindObjectByName("game_start_point");
    // Without "game_start_point" nothing is placed and the health is not reset.
    if (!start) return;
    GetObjectPosition(start, &m_vPosition);
    m_fTimeSinceDamage = 10.0f;
    PlaceBody();
    m_vVelocity = {};
    m_vPositionCopy = m_vPosition;
    m_fHighestPoint = NO_FALL;
    m_hGroundObject = nullptr;
    // One slide step settles the body at once.
    SlideStep();
    orientation o;
    GetObjectOrientation(start, &o);
    const math::Vec3 facing = Horizontal(o.forward);
    const float across = math::Vec3Length(facing);
    // The yaw is the angle from +z, signed by x: facing +x gives pi/2, -x gives -pi/2, and -z
    // gives pi.
    double yaw = across > 0.0f ? std::acos(std::clamp(facing.z / across, -1.0f, 1.0f)) : 0.0;
    if (facing.x < 0.0f) yaw = -yaw;
    g_Mouse.m_State.yaw = yaw;
    g_Mouse.m_State.pitch = 0;
    PlayerHealth = PlayerMaxHealth;
    m_bOnLadder = false;
    UpdateHeadBob();
}

void CPlayer::UpdateFlyMode() {
    // Same as a level frame below kPlayerFromFrame.
    if (!g_Engine.m_bWorldRunning || LevelFrame() <= kPlayerFromFrame - 1) return;
    // Moves along the full look, pitch included, so flying goes up and down too.
    m_ViewOrientation.InitYawPitchRoll(float(g_Mouse.m_State.yaw), float(g_Mouse.m_State.pitch), 0.0f);
    const float s = MuchaSpeed * m_fDt;
    if (IsCommandActive(CMD_FORWARD)) m_vPosition += m_ViewOrientation.forward * s;
    if (IsCommandActive(CMD_BACK)) m_vPosition -= m_ViewOrientation.forward * s;
    if (IsCommandActive(CMD_RIGHT)) m_vPosition += m_ViewOrientation.right * s;
    if (IsCommandActive(CMD_LEFT)) m_vPosition -= m_ViewOrientation.right * s;
    if (FirstHeld(CMD_USE, &m_bUseHeld)) RunUseTarget();
    m_vPositionCopy = m_vPosition;
}

void CPlayer::UpdateCountdown() {
    ObjectRecord* target = m_hCountdownObject;
    // A target that is gone or nameless ends the countdown without firing.
    if (target && target->bUsed && target->szName[0]) {
        m_fCountdownTime -= m_fDt;
        // Fires once 1 s or less remains: a 5 s countdown fires after about 4 s.
        if (m_fCountdownTime > 1.0f) return;
        g_EngineObject.RunActionIfObject(target, false);
    }
    StopCountdown();
}

void CPlayer::UpdateBezier() {
    const float speed = m_bBezierFast ? kBezierRun : kBezierWalk;
    const float dt = m_fDt;
    math::Vec3 point, direction;
    bool ended = false;
    // First he walks horizontally to the path's start, arriving within 8 units.
    if (!m_iBezierArrived) {
        g_BezierMgr.GetPointOnPath(m_szBezierNode, 0.0, &point, &direction);
        const math::Vec3 toStart = Horizontal(point - m_vPosition);
        const float d = math::Vec3Length(toStart);
        if (d <= kBezierArrival) {
            m_iBezierArrived = 1;
            point = m_vPosition;
        } else {
            // He walks at most speed * dt a frame: 2.2 units at walking speed and dt 0.02, never
            // past the start.
            point = m_vPosition + toStart * (std::min(speed * dt, d) / d);
        }
    } else {
        // Distance is clamped to length - 1, and reaching that ends the walk.
        m_dBezierDistance = std::min(m_dBezierDistance + double(speed * dt), m_dBezierLength - 1.0);
        g_BezierMgr.GetPointOnPath(m_szBezierNode, m_dBezierDistance, &point, &direction);
        ended = m_dBezierDistance >= m_dBezierLength - 1.0;
    }
    m_vBezierTarget = {point.x, m_vPosition.y - kBezierSink * dt, point.z};
    if (ended) {
        StopBezier();
        // A restriction is re-centred where the walk ended.
        if (m_bRestricted) m_vRestrictCentre = m_vPosition;
    }
    m_bMoving = true;
    m_bRunning = m_bBezierFast;
    m_bMovingBack = m_bStrafeLeft = m_bStrafeRight = false;
    // A walk always stands him up and takes him off a ladder.
    if (m_bCrouched) SetCrouch(false);
    m_bOnLadder = false;
}

void CPlayer::FindUseTarget() {
    // Hints are cleared every frame, before any early return.
    Game().ClearHints();
    if (Game().LoadingBeforeStep(5)) return;
    m_hUseTarget = nullptr;
    // m_pPickupItem still holds the previous frame's pick, since FindPickupItem runs after this.
    if (m_bOnLadder || m_pPickupItem) return;
    const math::Vec3 start = g_Camera.GetPosition();
    // The look ray runs to the camera's far plane.
    const math::Vec3 end = start + g_Camera.Orientation().forward * g_Camera.GetFarZ();
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    query.pFilter = ObjectFilter2;
    SegmentHit hit;
    if (!g_IntersectSegment.Test(query, &hit)) {
        m_vLookPoint = end;
        return;
    }
    m_vLookPoint = hit.vPoint;
    m_fLookDistance = hit.fDistance;
    if (g_WeaponMgr.m_pCurrentWeapon && g_WeaponMgr.m_bLaserOn)
        g_PostacMgr.AddEvent(hit.vPoint, 0.0f, 120.0f, 0, 240.0f, 1, 0, 0);
    ObjectRecord* h = hit.hObject;
    if (h && (h->dwKindFlags == kKindCharacter || h->dwKindFlags == kKindOther)) {
        // Civilians are the ones the player must not shoot.
        if (const strpostac* p = g_PostacMgr.FindByObject(h)) Game().ShowAimTarget(p->bCivilian != 0);
    }
    // Actions without the first option word, or ones fired by contact, are not used by looking.
    if (!h || !h->pAction || !h->pAction->dwGeneralOpt1 || FiresOnContact(h)) return;
    const int canRun = CanRunObjectAction(h);
    // Look-triggered actions run at once and set no use target.
    if (h->pAction->bActionOnLook && canRun == 1) {
        g_EngineObject.RunActionIfObject(h, true);
        return;
    }
    Game().ShowUseHint(canRun);
    // The hint shows at any distance, but a use target is set only within USE_REACH and when the
    // action can run.
    if (canRun == 1 && hit.fDistance <= USE_REACH) m_hUseTarget = h;
}

void CPlayer::FindPickupItem() {
    m_pPickupItem = nullptr;
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3& look = g_Camera.Orientation().forward;
    // Only items closer to the look direction than PICKUP_MIN_COSINE can be chosen.
    float best = PICKUP_MIN_COSINE;
    for (int i = 0; i < g_ItemMgr.ItemsHighWater(); ++i) {
        ItemSlot& slot = g_ItemMgr.m_Items[i];
        if (!slot.bUsed || slot.dwState != 0 || !slot.hObject) continue;
        const math::Vec3 to = slot.hObject->vPosition - eye;
        const float distance = math::Vec3Length(to);
        // A zero distance is skipped because the cosine divides by it.
        if (distance > PICKUP_REACH || distance <= 0.0f) continue;
        const float cosine = math::Vec3Dot(to, look) / distance;
        // Ties keep the earlier item; visibility is tested only for a new best.
        if (cosine < best || (m_pPickupItem && cosine == best)) continue;
        if (!g_ItemMgr.IsVisible(&slot)) continue;
        best = cosine;
        m_pPickupItem = &slot;
    }
}
