// The character manager's frame: one update per live character (the
// scripted one and the bot's here, one body with the bot's differences;
// the ladder's in PostacBot.cpp, cover in PostacStick.cpp), then the
// shooting tokens, the noise events' countdown and the removals;
// suspension of far-away characters and their waking; the small per-frame
// rules of the table (animation refresh by distance, loop-sound volume,
// solidity, the lighting of what a character carries).
//
// Nothing here allocates: every step works on the fixed tables.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::Cinematic;
using postac::Trace;

// Bits of an object's dwFlags as this file uses them: kVisible gates the drawing tests and
// ShowWith, and UpdateSolidity sets and clears kSolid.
constexpr uint32_t kVisible = 1, kSolid = 4;
// A dwFlags2 bit. When it is set, UpdateAttachedLighting takes the model's four fProbedAmbient
// values instead of vAmbient with a fourth value of 1.
constexpr uint32_t kSecondAmbientSet = 1u << 29;
// For the first 200 level frames after a load, a character that is not riding only gets its
// animation refresh in the manager's frame, not its update.
constexpr int kLoadedAnimateOnlyFrames = 200;
// Distances in world units. Below 1536 the refresh timer is zeroed every frame. From 2048 on it is
// set to (d - 2048) / 12000, capped below; for example d = 2648 gives 600 / 12000 = 0.05, which is
// the cap.
constexpr float kNearRefresh = 1536.0f, kFarRefresh = 2048.0f, kRefreshScale = 12000.0f;
constexpr float kFarRefreshMax = 0.05f, kUndrawnRefresh = 0.2f;
constexpr float kSolidMin = 256.0f, kSolidOverRadius = 128.0f;
// Once fAlertTimer passes 20, the alert count goes back to zero each frame.
constexpr float kAlertReset = 20.0f;
// A hit reaction holds the character until its animation ends, but for no longer than 4 on
// fHitTimer.
constexpr float kHitReactionMax = 4.0f;
constexpr float kHitIdle = 10.0f;
// The closer-than trigger of a phase fires only while the player is more than 16 units away.
constexpr float kCloserMin = 16.0f;
// Within 128 of its target, a scripted character may shoot even while turned away. Turned away
// means the dot of its forward with the unit direction to the target's eye is below 0.5.
constexpr float kShootNear = 128.0f, kTurnedAway = 0.5f;
constexpr float kBotShootsAfter = 0.2f; // seconds in its phase
constexpr float kWakeInterval = 0.3f;
// A bot is eligible for a shooting token only if it saw its target within the last second and has
// kept seeing it for at least 0.3.
constexpr float kSeenLately = 1.0f, kSeenLongEnough = 0.3f;
constexpr float kLightingSettled = 1.0f;
// No more than three bots hold a shooting token at the same time.
constexpr int kShooters = 3;

// Tests the visible bit and returns false on a null record.
bool Visible(const ObjectRecord* h) {
    return h && (h->dwFlags & kVisible);
}

// Sets or clears the visible bit on the model, hat and weapon together; null slots are skipped.
void ShowWith(strpostac& p, bool show) {
    for (ObjectRecord* h : {p.hObjects[0], p.hHat, p.hWeapon})
        if (h) SetObjectFlags(h, show ? kVisible : 0, kVisible);
}

// The distance rule: near models refresh every frame, far ones less often
// the farther they are, undrawn ones seldom.
void RefreshByDistance(strpostac& p, float frameTime) {
    // Callers check that the model is visible before calling, so the model here is non-null.
    ObjectRecord* model = p.hObjects[0];
    const float d = p.fDistanceToCamera;
    // Near models have their timer zeroed and then counted down. Between 1536 and 2048 the timer
    // only keeps counting down from its last value.
    if (d < kNearRefresh) p.fAnimRefresh = 0;
    p.fAnimRefresh -= frameTime;
    // The node matrices are worked out on every call, whatever the timer holds.
    if (ESkinMesh* skin = model->SkinMesh()) skin->UpdateNodeMatrices();
    // From 2048 on, the timer is reset to the distance wait. A model not drawn this frame gets 0.2
    // instead.
    if (d >= kFarRefresh) {
        p.fAnimRefresh = std::min((d - kFarRefresh) / kRefreshScale, kFarRefreshMax);
        if (!model->bVisibleNow) p.fAnimRefresh = kUndrawnRefresh;
    }
    // This flag makes the manager's reduced path skip the character for the rest of the frame.
    p.bAnimatedThisFrame = 1;
}

// Asks for the skeleton of a character whose frame comes next: in a crowd
// it lies cold (every other character's frame ran since its animation step)
// and its frame works out every node of it.
void PrefetchSkeleton(const strpostac& p) {
    // Free, removed and fake-hero slots do no skeleton work, so nothing is fetched for them.
    if (!p.bUsed || p.bRemoved || p.bFakeHero) return;
    const ObjectRecord* model = p.hObjects[0];
    if (const ESkinMesh* skin = model ? model->SkinMesh() : nullptr) skin->PrefetchNodes();
}

} // namespace

// ---- The manager's frame ------------------------------------------------------------------------

void PostacMgr::PostacMgrUpdate() {
    // With model updates off, nothing runs at all, not even the animation refresh.
    if (!UpdateModels) return;
    // With the manager off, only the distance refresh runs, for visible animating characters not
    // yet refreshed. m_fFrameTime keeps the value from the last full frame, because it is set only
    // below.
    if (!UpdatePostacMgr) {
        for (strpostac& p : m_Postacie) {
            ObjectRecord* model = p.hObjects[0];
            if (!p.bUsed || !Visible(model) || !model->bAnimate || p.bRemoved || p.bFakeHero ||
                p.bAnimatedThisFrame)
                continue;
            RefreshByDistance(p, m_fFrameTime);
        }
        return;
    }
    m_fFrameTime = g_Engine.m_fFrameTime;
    const actorhooks::Hooks& hooks = actorhooks::Installed();
    // This is true only while the hooks report a fresh load and the level is under 200 frames old.
    const bool justLoaded = hooks.JustLoaded() && hooks.LevelFrame() < kLoadedAnimateOnlyFrames;
    const bool cinematic = Cinematic();
    for (strpostac& p : m_Postacie) {
        // The next slot's skeleton is requested while this slot is worked on, so its nodes are
        // nearer to hand when its turn comes.
        if (&p + 1 < m_Postacie.end()) PrefetchSkeleton(*(&p + 1));
        if (!p.bUsed || p.bRemoved) continue;
        // The fake hero only follows the camera. It gets none of the steps below.
        if (p.bFakeHero) {
            if (p.hObjects[0]) SetObjectPosition(p.hObjects[0], g_Camera.GetPosition());
            continue;
        }
        // The per-frame flags are cleared before any step can set them again this frame.
        p.bAnimatedThisFrame = 0;
        p.bStepped = 0;
        // FirstUpdate is called on each frame while bFirstUpdateDone is clear.
        if (!p.bFirstUpdateDone) FirstUpdate(&p, nullptr);
        // A character counts as riding if its riding flag is set or its phase names something to
        // ride. A riding character needs no place.
        const bool riding = p.bRiding || (p.pFaza && p.pFaza->jedzie_na[0]);
        // A character that is not riding and has no place is skipped for the whole frame if the
        // path manager finds none for it.
        if (!p.pPlace && !riding) {
            g_PathMgr.FindNearestPlace(&p);
            if (!p.pPlace) continue;
        }
        UpdateLoopSoundVolume(&p);
        ObjectRecord* model = p.hObjects[0];
        if (!model) continue;
        // A character without a phase gets "estimate" and waits until the next frame for its
        // update.
        if (!p.pFaza) {
            SetFaza(&p, "estimate");
            continue;
        }
        UpdateAttachedLighting(&p);
        bool update = true;
        if (justLoaded && !riding) {
            update = false;
            UpdateAnimLod(&p, false);
        }
        // In a cinematic, living characters in a bot phase are hidden together with their hat and
        // weapon and get no update. Otherwise a hidden model is shown again.
        if (cinematic && !p.bDead && p.pFaza->bot) {
            ShowWith(p, false);
            update = false;
        } else if (!Visible(model)) {
            ShowWith(p, true);
        }
        if (ESkinMesh* skin = model->SkinMesh()) {
            // The model's own pace, unless the description's table names the
            // playing animation.
            SetAnimSpeedFromTable(&p, p.szAnimation);
            // Zero, negative, NaN or infinite speeds fall back to 1.
            if (!(p.fAnimSpeed > 0.0f && std::isfinite(p.fAnimSpeed))) p.fAnimSpeed = 1.0f;
            skin->SetAnimationSpeed(p.fAnimSpeed);
        }
        if (update) {
            // These timers count up only on frames where the character is updated. The update
            // functions count their own timers.
            for (float* t : {&p.fLightingTimer, &p.fAnimStateTimers[0], &p.fAnimStateTimers[1],
                             &p.fLadderJumpTimer, &p.fHitTimer})
                *t += m_fFrameTime;
            // Exactly one update runs, tested in this order: one-shot, hanging on a ladder, cover,
            // bot, then scripted.
            if (p.bOneShot)
                UpdateOneShotAnimation(&p);
            else if (p.hLadder && p.bHanging)
                LadderUpdatePostac(&p);
            else if (p.bStick)
                StickUpdatePostac(&p);
            else if (p.bBot)
                BotUpdatePostac(&p);
            else
                UpdatePostac(&p);
            UpdateHat(&p);
            FireStrzalHero(&p);
        }
        // With debug_position set in the description, the name and position are printed every
        // frame.
        if (p.pDsc && p.pDsc->debug_position) {
            char text[96];
            std::snprintf(text, sizeof text, "%s position: ", p.szName);
            g_Console.PrintVector(text, p.vPosition.x, p.vPosition.y, p.vPosition.z);
        }
    }
    // Tokens are handed out after every update, so they use this frame's seeing timers and
    // distances.
    AssignShootTokens();
    // An event with dwFrames 0 has no countdown. One with 3 is counted to 2, then 1, then 0, and
    // is freed on the third frame.
    for (strEvent& e : m_Events) {
        if (e.dwFrames == 0) continue;
        if (--e.dwFrames == 0) e.bUsed = 0;
    }
    // The chatter lets go of a character before its slot can be taken again.
    for (strpostac& p : m_Postacie)
        if (p.bUsed && p.bDeleteRequested) {
            actorhooks::Installed().RemoveFromChatter(&p);
            DeletePostac(&p);
        }
}

// A one-shot animation is refreshed unless a step already ran this frame. Once the animation is
// finished, the character goes back to "estimate".
void PostacMgr::UpdateOneShotAnimation(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    if (Visible(model) && model->bAnimate && !p->bRemoved && !p->bFakeHero && !p->bStepped)
        RefreshByDistance(*p, m_fFrameTime);
    UpdatePozycjeGanow(p);
    if (model && IsObjectAnimationFinished(model)) {
        p->bOneShot = 0;
        SetFaza(p, "estimate");
    }
}

// ---- The scripted character and the bot --------------------------------------------------------

void PostacMgr::UpdatePostac(strpostac* p) {
    UpdateScriptedOrBot(p, false);
}

void PostacMgr::BotUpdatePostac(strpostac* p) {
    UpdateScriptedOrBot(p, true);
}

// One body for both: a bot takes the scripted character's steps with the
// differences marked `bot` (its first-sight bark, its decision step while it
// stands, shooting whenever it sees the player).
void PostacMgr::UpdateScriptedOrBot(strpostac* p, bool bot) {
    ObjectRecord* model = p->hObjects[0];
    if (!model) return;
    // Counting decides whether this frame adds to the suspend count. Riding and Bezier movement
    // clear it below.
    bool counting = !p->bDead;
    p->fDistanceToCamera = math::Vec3Distance(g_Camera.GetPosition(), p->vPosition);
    p->fDistanceToPlayer = math::Vec3Distance(g_Player.m_vPosition, p->vPosition);
    // Without a target, the distance to the target keeps its last value.
    if (p->hTarget) p->fDistanceToTarget = DistanceToTarget(p);
    // The first-sight bark plays once per bot. It sits before the description and phase checks
    // below.
    if (bot && p->bSeesTarget && !p->bFirstSeenBark && !p->bDead) {
        PlayCombatBark(p);
        p->bFirstSeenBark = 1;
        p->bFirstSeen = 1;
    }
    if (!p->pDsc || p->bRemoved || !p->pFaza) return;
    // A dead bot loses its bot flag, so from the next frame on the manager sends it to
    // UpdatePostac.
    if (p->bDead) {
        UpdateDeadPostac(p);
        if (bot) p->bBot = 0;
        UpdateAnimLod(p, false);
        return;
    }
    if (Debug > 3) {
        g_Console.Print2(bot ? "BotUpdatePostac " : "UpdatePostac ", p->szName);
        if (p->bPartnerRun) g_Console.Print("Character running");
    }
    const float dt = m_fFrameTime;
    // These are the closing steps for early exits that still animate: the level-of-detail refresh,
    // gun positions, and the laser sight when the held item's description has one.
    auto exitSteps = [this, p] {
        UpdateAnimLod(p, false);
        UpdatePozycjeGanow(p);
        if (p->pHeldItem && p->pHeldItem->pDescription && p->pHeldItem->pDescription->bLaser)
            UpdateLaserSight(p);
    };

    // The respawn timers count down; the timers below count up.
    for (float* t : {&p->fRespawnTimers[0], &p->fRespawnTimers[1]})
        *t -= dt;
    // The shot timer is the shooting update's own.
    for (float* t : {&p->fTimeInPhase, &p->fAlertTimer, &p->fSinceSeen, &p->fRouteTimers[0],
                     &p->fRouteTimers[1], &p->fBotTimer, &p->fBarkTimer, &p->fPainTimer})
        *t += dt;
    if (bot)
        for (float* t : {&p->fDecisionTimer, &p->fPeekTimer, &p->fSinceThrow})
            *t += dt;
    if (p->fAlertTimer > kAlertReset) p->dwAlertCount = 0;
    const bool cinematic = Cinematic();
    if (cinematic && p->bAlwaysAnimate) model->bAnimate = 1;

    const strPostacDsc* dsc = p->pDsc;
    // The far-player phase fires once per character, since nothing here clears bFarPhaseFired. The
    // frame ends on the switch.
    if (dsc->global_on_gracz_dalej_niz[0] && !p->bFarPhaseFired &&
        p->fDistanceToPlayer > dsc->global_on_gracz_dalej_niz_distance) {
        p->bFarPhaseFired = 1;
        SetFaza(p, dsc->global_on_gracz_dalej_niz);
        return;
    }
    UpdateTalkHead(p);
    // A bot decides only while it is not walking a path. If the decision leaves it without a phase
    // or sends it into cover, the frame ends here.
    if (bot) {
        if (!p->bWalkingPath) BotChooseAction(p);
        if (!p->pFaza || p->bStick) return;
    }
    UpdateSolidity(p);
    UpdateTargetsAndVisParams(p, false);
    // fSeeing counts seeing without a break. Events are checked only while the target is not seen.
    if (p->bSeesTarget) {
        p->fSeeing += dt;
    } else {
        p->fSeeing = 0;
        CheckEvents(p);
    }
    const strFaza* f = p->pFaza;
    if (f->rownaj_do_podloza) ProbeFloor(p, &p->vPosition);
    // A heard shot wakes a suspended character, then picks one of the listed phases at random. The
    // count is clamped to the list size; with 3 listed, Rand % 3 picks index 0, 1 or 2.
    if (f->on_shooting_count && HearsEvent(p, true)) {
        if (p->bSuspended) StopSuspended(p);
        const uint32_t count = std::min<uint32_t>(f->on_shooting_count, postac::kMaxPhaseList);
        SetFaza(p, f->on_shooting[uint32_t(os::Rand()) % count]);
        return;
    }
    // A bot's waits leave its idle timer alone.
    if (p->bSuspended) {
        if (!bot) p->fIdleTimer += dt;
        UpdateSuspended(p);
        Trace("wychodze, bo suspended");
        exitSteps();
        return;
    }
    // Once the hit animation ends or 4 passes, idle is set to 10, the cover choice is dropped, a
    // bot is set to peek again, and the phase becomes bot_chowa_sie.
    if (p->bHitPending) {
        if (!IsObjectAnimationFinished(model) && p->fHitTimer < kHitReactionMax) {
            if (!bot) p->fIdleTimer += dt;
            UpdateAnimLod(p, false);
            UpdatePozycjeGanow(p);
            return;
        }
        p->fIdleTimer = kHitIdle;
        p->bHitPending = 0;
        p->hCoverChoice = nullptr;
        if (bot) p->bRePeek = 1;
        SetFaza(p, "bot_chowa_sie");
        return;
    }
    Trace("przed sprawdzeniem widzenia");
    // The trigger needs a name and a distance above 1. The player must stand between 16 and that
    // distance.
    if (f->on_gracz_blizej_niz[0] && f->on_gracz_blizej_niz_distance > 1.0f &&
        p->fDistanceToPlayer > kCloserMin && p->fDistanceToPlayer < f->on_gracz_blizej_niz_distance) {
        SetFaza(p, f->on_gracz_blizej_niz);
        exitSteps();
        return;
    }
    Trace("przed BotUpdate");
    const bool partner = p->bPartnerRun;
    // A partner run takes the place of riding, Bezier movement and the place search.
    if (partner) {
        Trace("przed PartnerUpdateRunTo");
        PartnerUpdateRunTo(p);
    } else {
        if (f->jedzie_na[0]) {
            Trace("przed UpdateJazde");
            UpdateJazde(p);
            counting = false;
        }
        if (p->bBezierMoving) {
            Trace("przed UpdateBezier");
            UpdateBezier(p);
            counting = false;
        }
        // Outside widescreen, a character without a place only searches for one this frame.
        if (!p->pPlace && !p->bRiding && !p->bBezierMoving && !WideScreen) {
            Trace("przed FindPlaceFor");
            g_PathMgr.FindNearestPlace(p);
            Trace("wychodze, bo !pActPlace");
            exitSteps();
            return;
        }
    }
    // A walking bot's aim does not sway.
    if (!bot || !p->bWalkingPath) UpdateAimSway(p);
    Trace("przed oddechem");
    Trace("przed skretami");
    Trace("przed kontaktem");
    p->fContactTimer += dt;
    // When the contact step reports true, the frame ends with the closing steps.
    if (!partner && UpdateKontakt(p)) {
        Trace("wychodze, bo bOnKontakt");
        exitSteps();
        return;
    }
    Trace("przed ruchem");
    bool walked = false;
    // Footsteps play for any path walker. The walk itself advances only when the character is not
    // on a partner run, not riding and not on a Bezier move.
    if (p->bWalkingPath) {
        if (!partner && !p->bRiding && !p->bBezierMoving) {
            UpdatePathWalk(p);
            walked = true;
        }
        UpdateFootsteps(p);
    }
    // The idle timer is zeroed on frames with a walk and grows by dt on every other frame.
    p->fIdleTimer = walked ? 0.0f : p->fIdleTimer + dt;
    if (bot && p->bStick) return; // the walk ended at a marker: the cover's update takes it
    Trace("przed obrotem");
    // The model is placed at vPosition raised by the phase's mod_y. vPosition itself is left
    // unchanged.
    if (!p->bRiding) {
        if (!p->bBezierMoving) UpdateRotation(p);
        if (!p->bRiding && !p->bBezierMoving && p->pFaza) {
            Trace("przed SetPosition");
            SetPosition(p, p->vPosition + math::Vec3{0.0f, p->pFaza->mod_y, 0.0f}, p->oBody);
        }
    }
    UpdateAnimLod(p, false);
    // Below half HP, health regains one point per second. For example, with HP 100, health at 30
    // reaches 50 after 20 seconds.
    if (!p->bDead && p->fHealth < dsc->HP * 0.5f) p->fHealth += dt;
    Trace("przed ganami");
    UpdatePozycjeGanow(p);
    if (p->pHeldItem && p->pHeldItem->pDescription && p->pHeldItem->pDescription->bLaser) UpdateLaserSight(p);
    Trace("przed strzalem");
    // A switch above may have changed the phase.
    f = p->pFaza;
    if (!f) return;
    // A bot shoots once it sees its target and has spent over 0.2 in its phase. A scripted
    // character follows ScriptedShotWanted.
    if (bot ? p->bSeesTarget && p->fTimeInPhase > kBotShootsAfter : ScriptedShotWanted(p, cinematic))
        UpdateStrzal(p);
    // A false result means the character is hanging from a ladder or has just been suspended.
    if (!FinishUpdate(p, f->loop, counting, cinematic, partner)) return;
    if (Debug > 3)
        g_Console.Print2(bot ? "wychodze z BotUpdatePostac " : "wychodze, z UpdatePostac ", p->szName);
}

// A scripted character shoots when it faces its aim point or stands close
// to its target, when its phase shoots, and when it sees the player or is
// told to shoot.
bool PostacMgr::ScriptedShotWanted(const strpostac* p, bool cinematic) const {
    const strFaza* f = p->pFaza;
    // A phase that names a shot target or mesh skips the facing test, and it also satisfies the
    // told-to-shoot condition.
    const bool namesTarget = f->strzal[0] || f->strzal_mesh[0];
    bool turnedAway = false;
    if (!namesTarget) {
        // The aim is measured from the muzzle when one was found, otherwise from the character's
        // position.
        const math::Vec3 from = p->bMuzzleFound ? p->vMuzzle : p->vPosition;
        const math::Vec3 to = p->vTargetEye - from;
        const float length = math::Vec3Length(to);
        // A zero-length direction counts as facing. At 60 degrees off, the dot is 0.5, so the
        // character still faces; a little more and it is turned away.
        turnedAway = length > 0 && math::Vec3Dot(p->oBody.forward, to / length) < kTurnedAway;
    }
    return (p->fDistanceToTarget < kShootNear || !turnedAway) && (f->strzal_value > 0 || f->bot) &&
           (p->bSeesTarget || f->force_shot || cinematic || g_Engine.m_bScriptedCamera || namesTarget);
}

bool PostacMgr::FinishUpdate(strpostac* p, bool loops, bool counting, bool cinematic, bool partner) {
    if (!loops && !partner) {
        Trace("przed sprawdzeniem konca animacji");
        // Only an animation that has run out ends its phase: checked every
        // frame without it, a phase without a duration ended on its first
        // update, a walking phase before its walk and a bot's run at once.
        if (IsObjectAnimationFinished(p->hObjects[0])) EndOfAnimation(p);
    }
    // Frames spent farther than m_dwSuspendDistance from the target add to the suspend count, but
    // only while counting.
    if (p->fDistanceToTarget > float(m_dwSuspendDistance) && counting) ++p->dwSuspendFrames;
    if (p->hLadder) {
        UpdateLadderJump(p);
        // While hanging from a ladder, the rest of the finish is skipped.
        if (p->bHanging) return false;
    }
    // Phases with contact steps never count toward suspension.
    bool countable = counting && !HasContactPhases(p);
    // A scripted camera or a cinematic zeroes the suspend count. Otherwise, a count past
    // m_dwSuspendFrameLimit suspends a countable character that is not on a partner run.
    if (g_Engine.m_bScriptedCamera) {
        countable = false;
        p->dwSuspendFrames = 0;
    } else if (cinematic) {
        p->dwSuspendFrames = 0;
    } else if (countable && !partner && p->dwSuspendFrames > m_dwSuspendFrameLimit) {
        Suspend(p);
        Trace("wychodze, bo StartSuspended");
        return false;
    }
    if (p->bFacePoint) UpdateLookAt(p);
    return true;
}

// ---- Suspension ----------------------------------------------------------------------------------

void PostacMgr::UpdateSuspended(strpostac* p) {
    // Removed, dead and widescreen cases do nothing while suspended.
    if (p->bRemoved || p->bDead || WideScreen) return;
    if (!p->hTarget) {
        UpdateTargetsAndVisParams(p, false);
        if (!p->hTarget) return;
    }
    // The direction to the target is flattened onto the ground. A zero length is divided by 1,
    // which leaves a zero vector rather than NaN.
    math::Vec3 to = p->vTargetPosition - p->vPosition;
    to.y = 0;
    const float length = math::Vec3Length(to);
    to = to / (length > 0 ? length : 1.0f);
    // The facing and body orientations snap straight to the target, with no turning while
    // suspended.
    orientation o;
    o.InitDirection(to);
    p->oFacing = o;
    p->oBody = o;
    if (p->hObjects[0]) SetObjectOrientation(p->hObjects[0], o);
    p->vFacing = to;
    p->vTurnFacing = to;
    // The phase's animation is replayed whenever it finishes, so a suspended character keeps
    // moving on screen.
    if (p->hObjects[0] && IsObjectAnimationFinished(p->hObjects[0])) PlayPhaseAnimation(p, false);
    p->fSuspendTimer += m_fFrameTime;
    // The wake checks run once every 0.3 of accumulated frame time.
    if (p->fSuspendTimer < kWakeInterval) return;
    p->fSuspendTimer = 0;
    UpdateTargetsAndVisParams(p, false);
    p->fDistanceToTarget = DistanceToTarget(p);
    if (p->fDistanceToTarget > float(m_dwSuspendDistance)) return;
    // Within the suspend distance, each check has a one-in-four chance of waking the character.
    // Seeing the target wakes it as well.
    if ((os::Rand() & 3) == 0) {
        if (Debug > 0) g_Console.Print2(p->szName, " budzi sie z bSuspended - los");
        StopSuspended(p);
    }
    // The bSuspended test stops a second wake when the random draw has already woken the
    // character.
    if (p->bSeesTarget && p->bSuspended) {
        if (Debug > 0) g_Console.Print2(p->szName, " budzi sie z bSuspended");
        StopSuspended(p);
    }
}

void PostacMgr::StopSuspended(strpostac* p) {
    // A far, removed or dead character stays suspended even when a caller asks for a wake.
    if (p->bRemoved || p->bDead || p->fDistanceToTarget > float(m_dwSuspendDistance)) return;
    // The saved phase name is copied before its field is cleared, so SetFaza receives the name
    // rather than an empty string.
    char resume[sizeof p->szSuspendedPhase];
    std::snprintf(resume, sizeof resume, "%s", p->szSuspendedPhase);
    p->dwSuspendFrames = 0;
    p->bSuspended = 0;
    p->szSuspendedPhase[0] = 0;
    if (resume[0]) {
        SetFaza(p, resume);
        return;
    }
    g_Console.Print2(p->szName, " StopSuspended ustawia estimate");
    SetFaza(p, "estimate");
}

// ---- The table's per-frame rules --------------------------------------------------------------------

void PostacMgr::AssignShootTokens() {
    // Every flag is cleared first. Non-bots with a phase always get one; eligible bots compete for
    // three slots.
    strpostac* kept[kShooters] = {};
    int count = 0;
    for (strpostac& p : m_Postacie) {
        p.bCanShoot = 0;
        if (!p.bUsed || p.bDead || p.bRemoved || !p.pFaza) continue;
        if (!p.bBot) {
            p.bCanShoot = 1;
            continue;
        }
        if (p.fSinceSeen > kSeenLately || p.fSeeing < kSeenLongEnough) continue;
        if (count < kShooters) {
            kept[count++] = &p;
            continue;
        }
        // Once full, the farthest kept bot is replaced by a nearer one. For example, with bots
        // kept at 300, 500 and 400, a new bot at 450 takes the slot of the one at 500.
        int farthest = 0;
        for (int i = 1; i < kShooters; ++i)
            if (kept[i]->fDistanceToPlayer > kept[farthest]->fDistanceToPlayer) farthest = i;
        if (p.fDistanceToPlayer < kept[farthest]->fDistanceToPlayer) kept[farthest] = &p;
    }
    for (int i = 0; i < count; ++i)
        kept[i]->bCanShoot = 1;
}

void PostacMgr::UpdateAnimLod(strpostac* p, bool force) {
    ObjectRecord* model = p->hObjects[0];
    if (!Visible(model) || !model->bAnimate || p->bDead || p->bFakeHero) return;
    // Passing force goes past bRefreshOnlyForced.
    if (p->bRefreshOnlyForced && !force) return;
    RefreshByDistance(*p, m_fFrameTime);
}

void PostacMgr::UpdateLoopSoundVolume(strpostac* p) {
    if (!p->pLoopSound) return;
    const float d = p->fDistanceToCamera;
    // Volume falls off linearly, is doubled and capped at 1. With range 1000, d 600 gives 0.4,
    // doubled to 0.8; anything closer than 500 plays at full volume.
    const float volume = p->fLoopSoundRange > d ? 1.0f - d / p->fLoopSoundRange : 0.0f;
    g_SoundMgr.SetSoundVolume(p->pLoopSound, std::min(volume * 2.0f, 1.0f));
}

void PostacMgr::UpdateSolidity(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    if (!model) return;
    const ESkinMesh* skin = model->SkinMesh();
    // The radius comes from the skin mesh, or from iRange when there is none.
    const float radius = skin ? skin->GetRadius() : float(model->iRange);
    // The threshold is the larger of 256 and radius plus 128; for example, a radius of 200 gives
    // 328.
    const float threshold = std::max(kSolidMin, radius + kSolidOverRadius);
    const float d = std::round(p->fDistanceToCamera);
    const bool notSolid = p->pFaza && p->pFaza->not_solid;
    // A solid model loses solidity beyond the threshold or in a not_solid phase. At a distance
    // exactly equal to the threshold, nothing changes.
    if (model->dwFlags & kSolid) {
        if (d > threshold || notSolid) SetObjectFlags(model, 0, kSolid);
    } else if (d < threshold && !notSolid) {
        // A not_solid phase stays so: setting it again here would have the
        // body block the player every other frame.
        SetObjectFlags(model, kSolid, kSolid);
    }
}

void PostacMgr::UpdateAttachedLighting(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    if (!model) return;
    // After 1 on the lighting timer, the model is marked as probed.
    if (p->fLightingTimer > kLightingSettled) model->bAmbientProbed = 1;
    math::Vec3 colour = model->vAmbient;
    float fourth = 1.0f;
    if (model->dwFlags2 & kSecondAmbientSet) {
        colour = {model->fProbedAmbient[0], model->fProbedAmbient[1], model->fProbedAmbient[2]};
        fourth = model->fProbedAmbient[3];
    }
    ObjectRecord* held = p->pHeldItem ? p->pHeldItem->hObject : nullptr;
    // The held item and the hat copy the model's colour and fourth value, and take their own
    // position as the lighting position.
    for (ObjectRecord* h : {held, p->hHat}) {
        if (!h) continue;
        h->vAmbient = colour;
        h->fProbedAmbient[0] = colour.x;
        h->fProbedAmbient[1] = colour.y;
        h->fProbedAmbient[2] = colour.z;
        h->fProbedAmbient[3] = fourth;
        h->vLightingPosition = h->vPosition;
        h->bAmbientProbed = 1;
    }
}

// Returns 0 when there is no target.
float PostacMgr::DistanceToTarget(const strpostac* p) const {
    return p->hTarget ? math::Vec3Distance(p->vTargetPosition, p->vPosition) : 0.0f;
}
