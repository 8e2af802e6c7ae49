// The bot's decision between a shooting point, cover and the end of its
// phase (its update is the scripted one's, PostacUpdate.cpp), and the
// finale's ladder: the climb to the finale's grip ("chwytak"), the hang, the
// fall when shot off, the landing, and the jump onto the ladder.
//
// Nothing here allocates.
#include <algorithm>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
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

using postac::Armoured;
using postac::kBotStoi;

constexpr const char* kToShoot = "bot_do_strzalu";
constexpr const char* kHide = "bot_chowa_sie";
// Once the alert timer passes 20, the alert count is cleared in the ladder update.
constexpr float kAlertReset = 20.0f;

// The peek.
constexpr float kPeekSpeed = 0.2f, kPeekBlend = 1.0f, kPeekSlowAfter = 0.2f, kPeekSlowSpeed = 0.1f;

// The decision: its interval (on a ladder longer), how long the bot has
// seen the target, how near the camera and the target are, how many idle
// decisions it takes before its phase ends; a switch's timers.
constexpr float kDecideEvery = 2.0f, kDecideEveryOnLadder = 4.0f;
// These compare with `fSeeing`, the time the bot has been seeing the target.
constexpr float kSeenShort = 0.4f, kSeenBrief = 1.0f, kSeenWhile = 1.2f, kSeenLong = 2.5f;
constexpr float kCameraClose = 480.0f, kCameraNear = 960.0f, kCameraInRange = 2640.0f, kTargetFar = 1200.0f;
// After three idle decisions in a row the bot leaves its phase.
constexpr uint32_t kIdleDecisions = 3;
constexpr float kSwitchTimers = 10.0f;

// The finale's ladder.
constexpr float kClimbSpeed = 240.0f, kHold = 4.0f;
// The fall speed grows by 600 per unit of frame time, up to 900.
constexpr float kFallGrowth = 600.0f, kFallMax = 900.0f;
// A landing costs 100 health but never leaves less than 9.
constexpr float kLandingCost = 100.0f, kLandingHealth = 9.0f;
// Counted by the manager over all characters, not per character.
constexpr uint32_t kFinalLandings = 40;
// A jump needs the jump timer past 20 and the ladder within 128 horizontally.
constexpr float kJumpAfter = 20.0f, kJumpReach = 128.0f;

void PlayOnce(PostacMgr& mgr, strpostac* p, const char* name, bool loop, float blend, float speed) {
    // The resolved name is copied at once because `ResolveAnimationName` returns a shared static
    // buffer.
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", mgr.ResolveAnimationName(p, name));
    p->bAnimationLoop = loop;
    SetObjectAnimation(p->hObjects[0], p->szAnimation, loop, blend, speed);
}

} // namespace

// ---- The bot's decision ----------------------------------------------------------------------------

void PostacMgr::BotChooseAction(strpostac* p) {
    const strFaza* f = p->pFaza;
    ObjectRecord* model = p->hObjects[0];
    // Bots with no phase or no model, and those stuck to cover, make no choice here.
    if (!f || p->bStick || !model) return;
    p->bPeekDone = 0;
    // Until a peek has been chosen, a fresh one is requested.
    if (!p->bPeekChosen) p->bRePeek = 1;
    const bool onLadder = p->hLadder != nullptr;
    // A new peek animation is also picked when none is stored, and on every call while on a ladder
    // without hanging.
    if (p->bRePeek || !p->szPeekAnimation[0] || (onLadder && !p->bHanging)) {
        p->bRePeek = 0;
        // The low peek is used on a ladder or when armoured, and otherwise 7 times in 8 unless the
        // phase allows only the high one.
        const bool low = onLadder || Armoured(p) || (!f->tylko_gora && (os::Rand() & 7) != 0);
        const char* name = ResolveAnimationName(p, low ? "strzela_wychyl_dol" : "strzela_wychyl_gora");
        SetObjectAnimation(model, name, true, kPeekBlend, kPeekSpeed);
        UpdateHeadAnimation(p);
        std::snprintf(p->szPeekAnimation, sizeof p->szPeekAnimation, "%s", name);
        std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", name);
        p->bPeekAnimationLoop = p->bAnimationLoop = 1;
        p->bPeekChosen = 1;
        p->fPeekTimer = 0;
    }
    // After 0.2 of peeking the animation slows to 0.1, unless a hit is pending or the bot is
    // suspended.
    if (p->fPeekTimer > kPeekSlowAfter && !p->bHitPending && !p->bSuspended)
        if (ESkinMesh* skin = model->SkinMesh()) skin->SetAnimationSpeed(kPeekSlowSpeed);

    // A switch decides at once at the next idle moment and is not sent
    // back to standing by the phase switch.
    auto decide = [this, p](const char* phase) {
        // `dwDecisions` restarts, so the idle count begins again after any switch.
        p->fBotTimer = p->fDecisionTimer = kSwitchTimers;
        p->dwDecisions = 0;
        if (phase)
            SetFaza(p, phase);
        else
            EndOfPhase(p);
    };
    const bool stay = f->nie_odbiegaj;
    // A grenade is checked before the interval and acts at once. A bot told `nie_odbiegaj` stays,
    // but still skips this frame's decision.
    if (ShouldFleeGrenade(p)) {
        if (!stay) decide(kHide);
        return;
    }
    // Decisions come every 2, or every 4 on a ladder.
    if (p->fDecisionTimer < (onLadder ? kDecideEveryOnLadder : kDecideEvery)) return;
    const float seen = p->fSeeing, camera = p->fDistanceToCamera;
    bool idle = false;
    // The cases are tried in order. Seen for 0.5 with the camera at 400, the bot hides, or goes to
    // shoot if it must stay. Seen for 3 with the target 1500 away, it goes to shoot.
    if (seen >= kSeenShort && camera <= kCameraClose) {
        decide(stay ? kToShoot : kHide);
    } else if (seen >= kSeenLong && p->fDistanceToTarget > kTargetFar) {
        decide(kToShoot);
    } else if (seen >= kSeenWhile && camera <= kCameraNear && os::Rand() % 5 == 0) {
        if (stay)
            idle = true;
        else
            decide(kHide);
    } else if (seen < kSeenBrief && camera <= kCameraInRange && (os::Rand() & 1)) {
        decide(kToShoot);
    } else if (p->dwDecisions >= kIdleDecisions) {
        decide(nullptr);
    } else {
        idle = true;
    }
    if (!idle) return;
    // An idle decision restarts the phase time and the interval and counts one more idle decision.
    p->fTimeInPhase = 0;
    p->fDecisionTimer = 0;
    ++p->dwDecisions;
}

// ---- The finale's ladder ----------------------------------------------------------------------------

void PostacMgr::LadderUpdatePostac(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    // Without a model nothing is moved, and the timers do not tick either.
    if (!model) return;
    const float dt = m_fFrameTime;
    p->fDistanceToCamera = math::Vec3Distance(g_Camera.GetPosition(), p->vPosition);
    p->fDistanceToPlayer = math::Vec3Distance(g_Player.m_vPosition, p->vPosition);
    // With a description, the timers tick as the regular update would: respawn timers count down
    // and the rest count up.
    if (p->pDsc) {
        if (Debug > 3) g_Console.Print2("UpdatePostac ", p->szName);
        for (float* t : {&p->fRespawnTimers[0], &p->fRespawnTimers[1]})
            *t -= dt;
        for (float* t : {&p->fTimeInPhase, &p->fAlertTimer, &p->fSinceSeen, &p->fRouteTimers[0],
                         &p->fRouteTimers[1], &p->fBotTimer, &p->fBarkTimer, &p->fPainTimer})
            *t += dt;
        if (p->fAlertTimer > kAlertReset) p->dwAlertCount = 0;
        UpdateSolidity(p);
        UpdateAnimLod(p, false);
        UpdatePozycjeGanow(p);
    }
    ObjectRecord* helicopter = p->hLadder;
    // State 0 climbs, 1 hangs, 2 falls, and any higher state plays the landing.
    switch (p->dwLadderState) {
    case 0:
    case 1: {
        math::Vec3 grip;
        // Without a grip from the hooks, the character stays where it is.
        if (actorhooks::Installed().LadderGrip(&grip)) {
            const math::Vec3 to = grip - p->vPosition;
            // At 240 per unit time and a frame of 1/60, the step is 4; from 100 away the character
            // moves 4 closer.
            const float d = math::Vec3Length(to), step = kClimbSpeed * dt;
            // Once within reach it holds at the grip, moving with it.
            p->vPosition = d <= kHold || step >= d ? grip : p->vPosition + to * (step / d);
        }
        // When the climb animation ends, the hanging loop starts.
        if (p->dwLadderState == 0 && IsObjectAnimationFinished(model)) {
            p->dwLadderState = 1;
            PlayOnce(*this, p, "wisi_na_drabince", true, 0.2f, 1.0f);
        }
        // `hLadder` is the helicopter; the body turns towards its orientation by the frame time,
        // clamped to 1.
        if (helicopter) p->oBody.Slerp(helicopter->Orientation, std::clamp(dt, 0.0f, 1.0f));
        // A second hit while climbing or hanging makes the character fall; the hit count is reset
        // by the jump.
        if (p->dwLadderHits > 1) {
            p->fFallSpeed = 0;
            p->dwLadderState = 2;
            PlayOnce(*this, p, "spada_z_drabinki", false, 0.2f, 1.0f);
        }
        break;
    }
    case 2: {
        // At 1/60 the first frame reaches a speed of 10, so the character drops about 0.17.
        p->fFallSpeed = std::min(p->fFallSpeed + kFallGrowth * dt, kFallMax);
        const float fall = p->fFallSpeed * dt;
        math::Vec3 floor = p->vPosition;
        ProbeFloor(p, &floor);
        // `ProbeFloor` moves the point only on a hit, so an unchanged height is read as no floor
        // found.
        const bool found = floor.y != p->vPosition.y;
        // The character lands when the floor lies within this frame's fall; otherwise it keeps
        // dropping.
        if (found && floor.y >= p->vPosition.y - fall) {
            p->vPosition = floor;
            p->dwLadderState = 3;
        } else {
            p->vPosition.y -= fall;
        }
        break;
    }
    default:
        // While the landing animation plays, the body turns back towards `oStart`.
        if (!IsObjectAnimationFinished(model)) {
            p->oBody.Slerp(p->oStart, std::clamp(dt, 0.0f, 1.0f));
            break;
        }
        // Worked example: 150 health becomes 50, and 50 becomes 9 rather than -50.
        p->fHealth = std::max(p->fHealth - kLandingCost, kLandingHealth);
        ++m_dwLadderLandings;
        p->bHanging = 0;
        p->bStick = 0;
        p->bPeekLow = p->bStickLeft = p->bStickGraczZeZlejStrony = p->bRunningToStick = 0;
        // The fortieth landing over all characters starts the final cut. Earlier landings return
        // the bot to standing, with a new peek to choose.
        if (m_dwLadderLandings >= kFinalLandings) {
            actorhooks::Installed().BeginFinalCut();
            actorhooks::Installed().ShowSubtitle(">L10T01");
            g_SoundMgr.PlaySoundOnce("voices\\Dialogues\\L10T01.wav", 1.0f, 0.0f);
        } else {
            p->bWalkingPath = 0;
            p->bRePeek = 1;
            p->bPeekChosen = 0;
            SetFaza(p, kBotStoi);
            actorhooks::Installed().SetNewTask("L10O3");
        }
        break;
    }
    SetObjectPositionAndOrientation(model, p->vPosition, p->oBody);
}

void PostacMgr::UpdateLadderJump(strpostac* p) {
    const ObjectRecord* helicopter = p->hLadder;
    // The jump happens once, only when armed, not done yet, and with the jump timer past 20.
    if (!helicopter || !p->bLadderJumpArmed || p->bLadderJumpDone || p->fLadderJumpTimer < kJumpAfter) return;
    const math::Vec3 apart = helicopter->vPosition - p->vPosition;
    // Only the horizontal distance to the helicopter counts.
    if (math::Vec3Length(math::Vec3{apart.x, 0.0f, apart.z}) >= kJumpReach) return;
    p->bLadderJumpDone = 1;
    PlayOnce(*this, p, "skacze_na_drabinke", false, 0.1f, 3.0f);
    // The hits and fall speed restart so that the new climb cannot fall at once.
    p->dwLadderHits = 0;
    p->fFallSpeed = 0;
    // The jump is the climb: the ladder's update takes the character.
    p->bHanging = 1;
    // State 0 holds until the jump animation finishes and only then starts the hanging loop.
    p->dwLadderState = 0;
    actorhooks::Installed().SetNewTask("L10O2");
}
