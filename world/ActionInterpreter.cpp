// The action interpreter: an object's ObjectAction runs through a fixed set
// of gates, then every filled effect applies in one fixed order, and the
// object is latched in motion until the motion update releases it.
//
// A run works on a copy of the action block: an effect may delete or replace
// the object's own block (a save loaded, a sector deleted), and the run goes
// on with what it started with. An object whose own run is in progress cannot
// be run again from inside it, so two actions that pass to each other at once
// end their cycle instead of recursing without bound.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/DeeDee.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "sound/MusicDirector.h"
#include "sound/RadioMgr.h"
#include "sound/SoundMgr.h"
#include "world/ActionHooks.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/EngineObjectLog.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

using objlog::Logged;
using objlog::Reported;

namespace {

// Passed to ChangePlayerHealth by either damage flag of an action.
constexpr float kHeroKillHealth = -1000.0f;
// The speed change handed to SwitchObjectBezierMoving when a manual run toggles an object's Bezier
// move.
constexpr float kBezierSpeedChange = 2.0f;

// An optional text field counts as set only when it is non-null and non-empty, so an empty name
// turns its effect off.
bool Named(const char* text) {
    return text && text[0];
}

const char* OnOff(uint8_t on) {
    return on ? "ON." : "OFF.";
}

// These accessors read the installed table on every call, so hooks installed after start-up take
// effect at once, and before that each request is the table's do-nothing default.
const actionhooks::Player& Player() {
    return actionhooks::Installed().player;
}

const actionhooks::Characters& Characters() {
    return actionhooks::Installed().characters;
}

const actionhooks::Hud& Hud() {
    return actionhooks::Installed().hud;
}

const actionhooks::Progress& Progress() {
    return actionhooks::Installed().progress;
}

// The unit first axis of an orientation (length 0 counts as 1).
math::Vec3 UnitForward(const orientation& o) {
    // A zero forward axis is divided by 1 and comes back as zero; forward (3,0,4) becomes
    // (0.6,0,0.8).
    const math::Vec3 f = o.forward;
    float length = math::Vec3Length(f);
    if (length == 0.0f) length = 1.0f;
    return f / length;
}

} // namespace

void EEngineObject::RunActionByName(const char* name) {
    // A manual run; an unknown name does nothing.
    if (ObjectRecord* h = g_Engine.FindObjectByName(name)) RunAction(h, false);
}

void EEngineObject::RunActionIfObject(ObjectRecord* h, bool automatic) {
    if (h) RunAction(h, automatic);
}

// Returns 0 when the action can never run now (no block, either general option off, or a one-shot
// that has run), 2 while its cooldown lasts, and for the motion and variable gates either 0 or 2
// depending on bHideIconIfActionInvalid; 1 means it would run. Unlike PassesGates it needs both
// options for every run and does not look at bActionRunning or the player's death.
int CanRunObjectAction(ObjectRecord* h) {
    if (!h || !h->pAction) return 0;
    const ObjectAction& a = *h->pAction;
    if (!a.dwGeneralOpt1 || !a.dwGeneralOpt2) return 0;
    if (a.dwGeneral22 && h->bHasRun) return 0;
    if (a.fNextRunAfter > 0.0f && h->fTimeSinceRun <= a.fNextRunAfter) return 2;
    const int waiting = a.bHideIconIfActionInvalid ? 0 : 2;
    if (h->bInMotion) return waiting;
    if (Named(a.szIfset) && !worldhooks::Installed().IsVariableSet(a.szIfset)) return waiting;
    if (Named(a.szActionIfNotSet) && worldhooks::Installed().IsVariableSet(a.szActionIfNotSet))
        return waiting;
    return 1;
}

bool EEngineObject::PassesGates(ObjectRecord* h, const ObjectAction& a, bool automatic) {
    // bActionRunning refuses an object whose own effects are still applying; dwGeneralOpt1 must be
    // set for every run.
    if (h->bInMotion || h->bActionRunning || !a.dwGeneralOpt1) return false;
    // Automatic runs also need dwGeneralOpt2 and a living player; manual runs skip both tests.
    if (automatic && (!a.dwGeneralOpt2 || Player().Dead())) return false;
    if (a.dwGeneral22 && h->bHasRun) return false;
    if (Named(a.szIfset) && !worldhooks::Installed().IsVariableSet(a.szIfset)) {
        Logged("Jest ActionIf %s a zmienna nie ustawiona, wychodze!", a.szIfset);
        return false;
    }
    if (Named(a.szActionIfNotSet) && worldhooks::Installed().IsVariableSet(a.szActionIfNotSet)) {
        Logged("Jest ActionIfNot %s a zmienna ustawiona, wychodze!", a.szActionIfNotSet);
        return false;
    }
    // The cooldown counts only when positive: with fNextRunAfter 1.5 and 1.0 seconds since the
    // last run, the run is refused and logged.
    if (a.fNextRunAfter > 0.0f && h->fTimeSinceRun < a.fNextRunAfter) {
        Logged("Czas od ost. uruchomienia: %f; wymagany: %f", double(h->fTimeSinceRun),
               double(a.fNextRunAfter));
        return false;
    }
    return true;
}

void EEngineObject::RunAction(ObjectRecord* h, bool automatic) {
    if (!h) return;
    // The last object and the run counter are updated before the block and gate checks, so they
    // count attempts, not only runs that happen.
    m_pLastActionObject = h;
    ++m_iActionsRun;
    if (!h->pAction) return;
    const ObjectAction a = *h->pAction;
    if (!PassesGates(h, a, automatic)) return;

    Logged("%s w srodku, uruchamiam akcje", h->szName);
    // The side is read once before any effect, and the same value goes to every group, so an
    // effect that changes bAtDestination does not switch sides during the run.
    const bool destination = h->bAtDestination != 0;
    // The timers reset and bHasRun is set before the effects, so the cooldown counts from the
    // start of this run and a one-shot action (dwGeneral22) is refused from now on.
    h->fTimeSinceFired = 0.0f;
    h->bHasRun = 1;
    h->fTimeSinceRun = 0.0f;
    // Variables are set and then cleared before the effects, so the effects and any action passed
    // on see them; if one side names the same variable in both fields it ends up unset.
    if (!destination) {
        if (Named(a.szDefaultSet)) worldhooks::Installed().SetVariable(a.szDefaultSet, h);
        if (Named(a.szDefaultUnset)) worldhooks::Installed().UnsetVariable(a.szDefaultUnset, h);
    } else {
        if (Named(a.szDestSet)) worldhooks::Installed().SetVariable(a.szDestSet, h);
        if (Named(a.szDestUnset)) worldhooks::Installed().UnsetVariable(a.szDestUnset, h);
    }

    // The flag is held only while the effects apply; a run requested during them for this same
    // object fails PassesGates.
    h->bActionRunning = 1;
    ApplyEffects(h, a, automatic, destination);
    h->bActionRunning = 0;

    // bUsed is read after the effects, which may have cleared it; only a used object is latched in
    // motion, and bInMotion then refuses further runs.
    if (!h->bUsed) return;
    h->bInMotion = 1;
    Logged("%s - wychodze z uruchomienia akcji OK.", h->szName);
}

// The countdown, the end of the game, ammunition, cockroaches, the radio.
void EEngineObject::CountdownAmmoAndRadioEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    if (a.bCountdownTurnOn) {
        Logged("Starting countdown with target %s", a.szCountdownActionOnFinish);
        // The countdown is given the calling object; with both flags set it starts and then stops
        // in the same run.
        Player().StartCountdown(h);
    }
    if (a.bCountdownTurnOff) {
        Logged("Stopping countdown");
        Player().StopCountdown();
    }
    // Ending the game only writes a log line here.
    if (a.bEndGame) Logged("End game");
    if (a.bFullAmmo) {
        Logged("Full ammo");
        actionhooks::Installed().items.FullAmmo();
    }
    // iNumCockroaches are spawned at the object's own position.
    if (a.bAddCockroaches) g_DeeDee.SpawnGroup(h->vPosition, a.iNumCockroaches);
    if (Named(a.szRadioRadio)) {
        Logged("Radio %s", a.szRadioRadio);
        // The radio manager gets the object, not the name; the name only decides whether to switch
        // and what to log.
        g_RadioMgr.SwitchRadio(h);
    }
}

// The player's view: fades, blur, inertia, monochrome, panorama, movement radius, look-at, Bezier walks,
// black-and-white, field of view.
void EEngineObject::ViewEffects(const EffectContext& c) {
    const ObjectAction& a = c.a;
    // In each on/off pair the "on" request is made first, so when both flags are set the "off"
    // request wins.
    if (a.bPlayerMoveAndViewFades1) Hud().FadeIn(a.fPlayerMoveAndViewFades2);
    if (a.bPlayerMoveAndViewFades3) Hud().FadeOut(a.fPlayerMoveAndViewFades4);
    if (a.bPlayerMoveAndViewMotionBlur1) g_PostProcess.m_bForcedMotionBlur = 1;
    if (a.bPlayerMoveAndViewMotionBlur2) g_PostProcess.m_bForcedMotionBlur = 0;
    if (a.bPlayerMoveAndViewMouseInertia1) Player().SetViewSmoothing(a.fPlayerMoveAndViewMouseInertia2);
    // Turning inertia off sets the smoothing factor to 0.
    if (a.bPlayerMoveAndViewMouseInertia3) Player().SetViewSmoothing(0.0f);
    if (a.bPlayerMoveAndViewTurnOnMonochromatic) g_PostProcess.m_bMonochromatic = 1;
    if (a.bPlayerMoveAndViewTurnOffMonochromatic) g_PostProcess.m_bMonochromatic = 0;
    // A nonzero sector number deletes that sector in the middle of the view effects; the run goes
    // on with its copy of the block.
    if (a.iRenderParamsDeleteSector != 0) DeleteSector(a.iRenderParamsDeleteSector);
    if (a.bPlayerMoveAndViewTurnOnPanoramicScreen) Hud().SetLetterbox(true);
    if (a.bPlayerMoveAndViewTurnOffPanoramicScreen) Hud().SetLetterbox(false);
    if (a.bPlayerMoveAndViewTurnOnMovementRadius)
        Player().RestrictToRadius(a.fPlayerMoveAndViewMovementRadius);
    if (a.bPlayerMoveAndViewTurnOffMovementRadius) Player().EndRestriction();
    // The look-at target is looked up by name and passed on whether or not it was found.
    if (a.bPlayerMoveAndViewTurnOnLookAt)
        g_Camera.SetLookAt(g_Engine.FindObjectByName(a.szPlayerMoveAndViewObjectToLookAt),
                           a.fPlayerMoveAndViewLookAtAngleDegrees);
    if (a.bPlayerMoveAndViewTurnOffLookAt) g_Camera.SetLookAt(nullptr, 0.0f);
    if (a.bPlayerMoveAndViewTurnOnBezierWalk)
        Player().StartBezier(a.szPlayerMoveAndViewBezierToWalkOn,
                             a.bPlayerMoveAndViewTurnOnBezier2WalkUseRunningMode != 0);
    if (a.bPlayerMoveAndViewTurnOffBezierWalk) Player().StopBezier();
    if (a.bPlayerMoveAndViewTurnOnBwPostprocess) {
        // Objects collected for black-and-white are cleared before turning it on, unless it is
        // already on and held, in which case the earlier objects stay.
        if (!(g_PostProcess.m_bBWOn && g_PostProcess.m_bBWHold)) g_PostProcess.ClearBWObjects();
        g_PostProcess.TurnOnBW(true);
    }
    if (a.bPlayerMoveAndViewTurnOffBwPostprocess) g_PostProcess.TurnOffBW(true);
    if (Named(a.szPlayerMoveAndViewAddObjectToBwPostprocess))
        g_PostProcess.AddObjectToBW(g_Engine.FindObjectByName(a.szPlayerMoveAndViewAddObjectToBwPostprocess));
    if (Named(a.szPlayerMoveAndViewAddCharacterToBwPostprocess)) {
        // Only living or dead characters alike are searched (liveOnly false); every body slot is
        // added as it is, and the weapon only when it is non-null.
        if (strpostac* c = Characters().Find(a.szPlayerMoveAndViewAddCharacterToBwPostprocess, false)) {
            const actionhooks::CharacterObjects objects = Characters().Objects(c);
            for (ObjectRecord* body : objects.hBodies)
                g_PostProcess.AddObjectToBW(body);
            if (objects.hWeapon) g_PostProcess.AddObjectToBW(objects.hWeapon);
        }
    }
    // Only a positive multiplier changes the field of view; 0 leaves it as it is.
    if (a.fFovMultiplier > 0.0f) g_Camera.m_fFovFactor = a.fFovMultiplier;
}

// The checkpoint, hints and objectives, dialogues, the player's moves, the ambient sound.
void EEngineObject::ProgressAndDialogueEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    if (a.bCheckpointCheckpoint) {
        Logged("Checkpoint");
        Progress().RequestCheckpoint();
    }
    if (Named(a.szAddNewHint)) Progress().AddHint(a.szAddNewHint);
    if (Named(a.szAddNewObjective)) Progress().SetNewTask(a.szAddNewObjective);
    // A dialogue needs both its name and a first actor. That actor is tried first as a living
    // character, with the other two actors passed as Find returns them, then as an object by name,
    // and otherwise the failure is reported.
    if (Named(a.szStartDialogue0) && Named(a.szStartDialogueActor0)) {
        Logged("Start dialogue %s", a.szStartDialogue0);
        if (strpostac* actor0 = Characters().Find(a.szStartDialogueActor0, true)) {
            Progress().StartDialogue(a.szStartDialogue0, actor0,
                                     Characters().Find(a.szStartDialogueActor1, true),
                                     Characters().Find(a.szStartDialogueActor2, true));
        } else if (ObjectRecord* speaker = g_Engine.FindObjectByName(a.szStartDialogueActor0)) {
            Progress().StartObjectDialogue(a.szStartDialogue0, speaker);
        } else {
            Reported("MeshDialogue failed to find %s", a.szStartDialogueActor0);
        }
    }
    // As with the view pairs, the "forbid" or "off" request is made last and wins when both flags
    // are set.
    if (a.bCharacterAllowSprint) Player().SetSprintAllowed(true);
    if (a.bCharacterForbidSprint) Player().SetSprintAllowed(false);
    if (a.bCharacterAllowJumping) Player().SetJumpAllowed(true);
    if (a.bCharacterForbidJumping) Player().SetJumpAllowed(false);
    if (a.bCharacterHighJumpOn) Player().SetHighJump(true);
    if (a.bCharacterHighJumpOff) Player().SetHighJump(false);
    if (Named(a.szSoundAmbientSound)) {
        Logged("%s ustawia AmbientSound %s", h->szName, a.szSoundAmbientSound);
        // The ambient sound takes its volume from the same block.
        SetAmbientSound(a.szSoundAmbientSound, a.fSoundVolumeAmbientSound);
    }
    if (Named(a.szStartHeroDialogue)) {
        Progress().StartHeroDialogue(a.szStartHeroDialogue);
        Logged("Starting hero dialogue: %s", a.szStartHeroDialogue);
    }
}

// Render parameters, combat mode, time speed, map markers, lights, the direction pointer, voices, blackout.
void EEngineObject::RenderAndMarkerEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    if (a.bRenderParamsUseRenderParams) ApplyRenderParams(h, a);
    if (a.bSwitchToCombatMode) Player().EnableWeapons(true);
    if (a.bSwitchToPeacefulMode) Player().EnableWeapons(false);
    // A speed of 0.01 or less leaves the time speed unchanged; a larger one is also stored as a
    // console variable.
    if (a.fGlobalTimeSpeed > 0.01f) {
        Logged("Setting GlobalTimeSpeed to %f", double(a.fGlobalTimeSpeed));
        GlobalTimeSpeed = a.fGlobalTimeSpeed;
        g_Console.StoreVariable("GlobalTimeSpeed", a.fGlobalTimeSpeed, 0);
    }
    if (Named(a.szSwitchGreenPointFor)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szSwitchGreenPointFor)) {
            // The green point is toggled, not set, so running the action twice puts it back; a
            // missing object is only logged.
            o->bGreenPoint = o->bGreenPoint ? 0 : 1;
            Logged("Przelaczam green point dla %s w pozycje %s", a.szSwitchGreenPointFor,
                   OnOff(o->bGreenPoint));
        } else {
            Logged("Przelaczanie green point dla %s FAILED - nie ma obiektu!", a.szSwitchGreenPointFor);
        }
    }
    if (Named(a.szSwitchRedPointFor)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szSwitchRedPointFor)) {
            // The red point toggles the same way, and a missing object is not logged at all.
            o->bRedPoint = o->bRedPoint ? 0 : 1;
            Logged("Przelaczam red point dla %s w pozycje %s", a.szSwitchRedPointFor, OnOff(o->bRedPoint));
        }
    }
    // Only a light object toggles, and its FX copy is given the same state.
    if (a.dwSwitchLight && h->bIsLight) {
        h->bLightOn = h->bLightOn ? 0 : 1;
        if (h->pFx) g_FxMgr.Cold(*h->pFx).bLightOn = h->bLightOn;
    }
    if (a.dwSwitchBlinking && h->pBlinking) {
        h->pBlinking->bOn = h->pBlinking->bOn ? 0 : 1;
        // Turning blinking off puts the light back to its base power and sets the FX blink step to
        // -1.
        if (!h->pBlinking->bOn) {
            h->fLightPower = h->fLightBasePower;
            if (h->pFx) g_FxMgr.Cold(*h->pFx).iBlinkStep = -1;
        }
    }
    if (Named(a.szDirectionPointerTo)) SetDirectionPointer(a.szDirectionPointerTo);
    // Any one of the four voice names is enough; PlayActionVoice receives the object.
    if (Named(a.szVoiceHawke) || Named(a.szVoiceFletch) || Named(a.szVoiceOther) || Named(a.szVoiceEnemy))
        PlayActionVoice(h);
    // dwControlBlackout decides whether the blackout is touched, and dwBlackout gives the new
    // state.
    if (a.dwControlBlackout) Hud().SetBlackout(a.dwBlackout != 0);
}

// Object teleports, the camera, the hero's damage, screen shakes, joints, character teleports, shooting.
void EEngineObject::TeleportCameraAndDamageEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    if (Named(a.szTeleportObjectHere)) {
        Logged("Chce teleportowac tu obiekt %s", a.szTeleportObjectHere);
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szTeleportObjectHere)) {
            Logged("Obiekt znaleziony");
            // A Bezier move in progress is stopped before the object is placed at this object's
            // position.
            if (o->BezierState.bMoving) StopObjectBezierMoving(o);
            SetObjectPosition(o, h->vPosition);
            if (a.dwTeleportWithMyRotation) SetObjectOrientation(o, h->Orientation);
            o->fState32 = 0.0f;
        } else {
            Logged("Nie ma obiektu do teleportacji!");
        }
    }
    if (Named(a.szMoveCameraToObjectName)) {
        Logged("Camera.MoveToObject %s", a.szMoveCameraToObjectName);
        g_Camera.MoveToObject(a.szMoveCameraToObjectName, a.fMoveCameraToObjectTime);
    }
    if (Named(a.szCameraLookFromObject) && Named(a.szCameraLookFromSocket)) {
        Logged("Camera.LookFromObject %s, socket %s", a.szCameraLookFromObject, a.szCameraLookFromSocket);
        g_Camera.LookFromSocket(a.szCameraLookFromObject, a.szCameraLookFromSocket, a.fCameraLookFromTime,
                                a.bCameraLookFromCharacterNotObject != 0);
    }
    // Each damage flag applies the kill health on its own, so with both set the player loses it
    // twice.
    if (a.dwGeneral33) worldhooks::Installed().ChangePlayerHealth(kHeroKillHealth);
    if (a.dwGeneral32) worldhooks::Installed().ChangePlayerHealth(kHeroKillHealth);
    // The same object cannot shake the screen twice in a row; m_pLastShaker is set even when
    // neither shake kind is on, and only another shaker lets this one shake again.
    if (a.bShakeScreen && m_pLastShaker != h) {
        Logged("%s ustawia shake screen.", h->szName);
        if (a.bConstantShakeScreen) g_Camera.SetConstantShakeScreen(ConstantShakeOf(a), h);
        if (a.ShortShake.bOn) g_Camera.ShakeScreen(a.ShortShake, h->vPosition);
        m_pLastShaker = h;
    }
    if (Named(a.szRemoveJointsFor)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szRemoveJointsFor))
            g_RigidBodySimulation.RemoveJointsOfObject(o);
    }
    if (Named(a.szTeleportCharacterHere)) {
        Logged("TeleportCharacterHere %s", a.szTeleportCharacterHere);
        Characters().Teleport(a.szTeleportCharacterHere, h->vPosition);
    }
    // dwShootGeneral1 starts the shooting; ApplyShooting reads the rest of its settings.
    if (a.dwShootGeneral1) ApplyShooting(h, a);
}

// Animations, Bezier moves, characters running, doors, ladders, scripts, pushes and kills.
void EEngineObject::AnimationMoveAndKillEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    // Only a skinned mesh gets its own side's animation, chosen by the same default-or-destination
    // side as the variables.
    if (h->dwType == OT_SKINMESH) {
        if (!c.destination && Named(a.szDefaultSetAnimation))
            SetObjectAnimation(h, a.szDefaultSetAnimation, a.dwSetDefaultAnimationLoop != 0, 0.0f, 1.0f);
        if (c.destination && Named(a.szDestinationSetAnimation))
            SetObjectAnimation(h, a.szDestinationSetAnimation, a.dwSetDestinationAnimationLoop != 0, 0.0f,
                               1.0f);
    }
    if (Named(a.szSetAnimForObjectName)) {
        ObjectRecord* o = g_Engine.FindObjectByName(a.szSetAnimForObjectName);
        if (!o)
            Reported("SetAnimFor %s nie ma obiektu!", a.szSetAnimForObjectName);
        else if (o->dwType != OT_SKINMESH)
            Reported("SetAnimFor %s - obiekt nie jest skinmeshem!", a.szSetAnimForObjectName);
        else
            SetObjectAnimation(o, a.szSetAnimForAnimationName, a.bLoopAnimFor != 0, 0.0f, 1.0f);
    }
    if (Named(a.szStartMovingOnDifferentBezier)) {
        Logged("StartMovingOnDifferentBezier %s", a.szStartMovingOnDifferentBezier);
        // The current parameters are read first, so only the start node and the active flag
        // change; the name is cut to fit the node buffer.
        BezierMovingParams p;
        GetObjectBezierMovingParams(h, &p);
        std::snprintf(p.szStartNode, sizeof p.szStartNode, "%s", a.szStartMovingOnDifferentBezier);
        p.bActive = 1;
        SetObjectBezierMovingParams(h, p);
        StartObjectBezierMoving(h);
    }
    if (Named(a.szMakeObjectMoveOnBezierObjectName) && Named(a.szMakeObjectMoveOnBezierBezierName)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szMakeObjectMoveOnBezierObjectName)) {
            BezierMovingParams p;
            GetObjectBezierMovingParams(o, &p);
            std::snprintf(p.szStartNode, sizeof p.szStartNode, "%s", a.szMakeObjectMoveOnBezierBezierName);
            p.bActive = 1;
            SetObjectBezierMovingParams(o, p);
            StartObjectBezierMoving(o);
            // The loop setting is applied after the move has started.
            SetObjectBezierLoop(o, a.dwMakeObjectMoveOnBezierLoop != 0);
        } else {
            Reported("Zmuszenie obiektu do ruchu na bezierze failed - nie ma obiektu!");
            Reported("%s", a.szMakeObjectMoveOnBezierObjectName);
        }
    }
    // Only the running character's name is required; the target, path, phase and animation texts
    // are passed through as they are.
    if (Named(a.szCharacterNameRunsTo))
        Characters().RunTo(a.szCharacterNameRunsTo, a.szCharacterRunsToTarget, a.szCharacterUsesBezier,
                           a.szCharacterSetPhaseOnTarget, a.szCharacterRunsToAnimationName);
    if (a.dwDoor1) StartDoor(h);
    if (a.dwLadder) Player().AttachToLadder(h);
    if (Named(a.szConsolePrint)) Reported("%s", a.szConsolePrint);
    if (Named(a.szRunScript)) {
        Logged("RunScript %s", a.szRunScript);
        g_Console.ExecFile(a.szRunScript);
    }
    if (Named(a.szPushObject)) {
        ObjectRecord* o = g_Engine.FindObjectByName(a.szPushObject);
        if (!o) {
            Reported("%s nie znalazl obiektu do kopniecia %s", h->szName, a.szPushObject);
        } else {
            Logged("Kopie obiekt %s", a.szPushObject);
            // Only a plain mesh is pushed: the pusher's unit forward axis is raised by 0.1 and
            // scaled, so forward (0,0,1) with force 50 gives (0,5,50).
            if (o->dwType == OT_MESH) {
                math::Vec3 force = UnitForward(h->Orientation);
                force.y += 0.1f;
                PutForceToObject(o, force * a.fPushObjForce);
            }
        }
    }
    if (Named(a.szKillObject)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szKillObject)) {
            // A positive delay arms the object's death countdown, otherwise it dies at once with
            // no killer given.
            if (a.fKillDelay > 0.0f) {
                Logged("Wlaczam oczekiwanie na smierc dla %s", a.szKillObject);
                o->fDeathCountdown = a.fKillDelay;
            } else {
                Logged("Zabijam obiekt %s", a.szKillObject);
                HandleDeath(o, nullptr, nullptr);
            }
        }
    }
}

// The FX and the sound of the side the action ran (default or destination).
void EEngineObject::SideFxAndSoundEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    // The default side first zeroes fRun1264 and fRotationAngle3; both sides then set their FX and
    // play their sound once at the object with fSoundsRange.
    if (!c.destination) {
        for (float& v : h->fRun1264)
            v = 0.0f;
        h->fRotationAngle3 = 0.0f;
        if (Named(a.szDefaultSetFx)) SetObjectFxName(h, a.szDefaultSetFx);
        if (Named(a.szSoundsActivate))
            g_SoundMgr.PlaySound3DOnce(a.szSoundsActivate, h->vPosition.data(), a.fSoundsRange);
    } else {
        if (Named(a.szDefaultUnsetFx)) SetObjectFxName(h, a.szDefaultUnsetFx);
        if (Named(a.szSoundsDeactivate))
            g_SoundMgr.PlaySound3DOnce(a.szSoundsDeactivate, h->vPosition.data(), a.fSoundsRange);
    }
}

// Music, the world change, script actions, respawns, character kills, Bezier speed, blockers, phases.
void EEngineObject::MusicWorldAndCharacterEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    if (Named(a.szPlayMusic)) {
        // One loop flag is passed for both looping arguments, and when it is set the director's
        // two flags are then overwritten as described.
        g_MusicDirector.PlayMusic(a.szPlayMusic, a.bLoopMusic != 0, a.bLoopMusic != 0);
        if (a.bLoopMusic) {
            // The director's first byte (loop) cleared, its second (action) set.
            g_MusicDirector.m_bLoop = 0;
            g_MusicDirector.m_bActionLoop = 1;
        }
    }
    if (Named(a.szStartWorld)) {
        Logged("Dodaje Engine.m_WorldToStart %s", a.szStartWorld);
        Progress().EndLevelInto(a.szStartWorld);
    }
    if (Named(a.szActivateAiAction)) {
        Logged("ActivateAIAction %s", a.szActivateAiAction);
        actionhooks::Installed().script.RunAction(a.szActivateAiAction);
    }
    if (Named(a.szRespawnCharacterName)) {
        Logged("Respawnuje postac z id %s", a.szRespawnCharacterName);
        RespawnCharacter(h);
    }
    if (Named(a.szKillCharacter)) {
        // "hero" in any case kills the player, forcing health to -1; the name is then still
        // searched among living characters like any other.
        if (StrCmpNoCase(a.szKillCharacter, "hero") == 0) {
            Logged("Zabijam gracza!");
            Player().SetHealth(-1.0f, true);
            Player().HandleDeath();
        }
        Logged("Zabijam postac %s", a.szKillCharacter);
        if (strpostac* c = Characters().Find(a.szKillCharacter, true)) {
            Logged("Znaleziona");
            Characters().Kill(c, h->vPosition);
        } else {
            Logged("NIE znaleziona");
        }
    }
    // Only manual runs toggle the object's Bezier move.
    if (!c.automatic && a.dwSwitchMovingOnAction) SwitchObjectBezierMoving(h, kBezierSpeedChange);
    if (Named(a.szAllowPassingBlockers)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szAllowPassingBlockers)) {
            Logged("Wlaczam PassingThroughBlockers dla %s", a.szAllowPassingBlockers);
            o->bPassesBlockers = 1;
        } else {
            Logged("Chce wlaczyc PassingThroughBlockers dla %s ale nie ma obiektu!",
                   a.szAllowPassingBlockers);
        }
    }
    // Forbid runs after allow, so if both fields name the same object it ends up unable to pass
    // blockers.
    if (Named(a.szForbidPassingBlockers)) {
        if (ObjectRecord* o = g_Engine.FindObjectByName(a.szForbidPassingBlockers)) {
            Logged("Wylaczam PassingThroughBlockers dla %s", a.szForbidPassingBlockers);
            o->bPassesBlockers = 0;
        } else {
            Logged("Chce wylaczyc PassingThroughBlockers dla %s ale nie ma obiektu!",
                   a.szForbidPassingBlockers);
        }
    }
    if (Named(a.szSetPhaseFor) && Named(a.szPhaseName)) {
        Logged("Wymuszam postaci %s faze o nazwie %s", a.szSetPhaseFor, a.szPhaseName);
        Characters().SetPhase(a.szSetPhaseFor, a.szPhaseName);
    }
}

// The player's teleport, the action passed on, camera positioning.
void EEngineObject::HandOnAndCameraEffects(const EffectContext& c) {
    ObjectRecord* h = c.h;
    const ObjectAction& a = c.a;
    if (a.dwTeleportPlayerHere) TeleportPlayerHere(h, a);
    if (Named(a.szGiveActionToMesh)) {
        // With no delay the action is fired on the named object at once; with a delay only the
        // pending flag and a zeroed timer are set, and the delayed firing is left to whatever
        // reads them.
        if (a.fGiveActionToDelay == 0.0f) {
            Logged("Mesh wola przekazanie akcji na %s", a.szGiveActionToMesh);
            g_Engine.FireAction(a.szGiveActionToMesh, 0);
        } else {
            Logged("Mesh wola spauzowane przekazanie akcji na %s", a.szGiveActionToMesh);
            Logged("Pauza: %f", double(h->fPassOnTimer));
            h->bPassOnPending = 1;
            h->fPassOnTimer = 0.0f;
        }
    }
    // The positioning flag is cleared on every run and set again only when the target object is
    // found.
    h->bCameraPositioning = 0;
    if (a.dwCameraPositionMesh1) {
        if (Debug > 2) g_Console.Print2("bUseCameraPositioning ", h->szName);
        if (ObjectRecord* at = g_Engine.FindObjectByName(a.szCameraPositionMesh2)) {
            ForceCameraToLook(h, at);
            h->bCameraPositioning = 1;
        } else {
            Reported("No object for camera positioning: %s", a.szCameraPositionMesh2);
        }
    }
    if (a.CameraPositioning.bOn) StartCameraPositioning(h);
}

void EEngineObject::ApplyEffects(ObjectRecord* h, const ObjectAction& a, bool automatic, bool destination) {
    // The groups in the order the effects apply, this one place: the side's
    // FX and sound follow the animations and moves, and the action is passed
    // on and the camera positioned last.
    using EffectGroup = void (EEngineObject::*)(const EffectContext&);
    static constexpr EffectGroup kEffectGroups[] = {
        &EEngineObject::CountdownAmmoAndRadioEffects,   &EEngineObject::ViewEffects,
        &EEngineObject::ProgressAndDialogueEffects,     &EEngineObject::RenderAndMarkerEffects,
        &EEngineObject::TeleportCameraAndDamageEffects, &EEngineObject::AnimationMoveAndKillEffects,
        &EEngineObject::SideFxAndSoundEffects,          &EEngineObject::MusicWorldAndCharacterEffects,
        &EEngineObject::HandOnAndCameraEffects,
    };
    // Every group receives the same context, so all of them see the copied block and the side
    // chosen at the start.
    const EffectContext context{h, a, automatic, destination};
    for (EffectGroup group : kEffectGroups)
        (this->*group)(context);
}

void EEngineObject::ApplyRenderParams(ObjectRecord* h, const ObjectAction& a) {
    if (a.fRenderParamsFarz != 0.0f) g_Camera.SetFarZ(a.fRenderParamsFarz);
    // Each on request comes after its off request here, so the on state wins when both flags are
    // set.
    if (a.bRenderParamsStates6) DrawWater = false;
    if (a.bRenderParamsStates5) DrawWater = true;
    if (a.bRenderParamsStates4) {
        DrawAmbientLitObjects = false;
        Logged("%s wylacza render obiektow Shadowcasted", h->szName);
    }
    if (a.bRenderParamsStates3) {
        DrawAmbientLitObjects = true;
        Logged("%s wlacza render obiektow Shadowcasted", h->szName);
    }
    if (a.bRenderParamsStates2) {
        DrawSkylightLitObjects = false;
        Logged("%s wylacza render obiektow SkyLight", h->szName);
    }
    if (a.bRenderParamsStates1) {
        DrawSkylightLitObjects = true;
        Logged("%s wlacza render obiektow Skylight", h->szName);
    }
    // Showing and hiding are always requested, show first, whatever the sector values are.
    ShowSectors(a.iRenderParamsShowSectors);
    HideSectors(a.iRenderParamsHideSectors);
}

void EEngineObject::ApplyShooting(ObjectRecord* h, const ObjectAction& a) {
    const ItemDescription* weapon = actionhooks::Installed().items.FindDescription(a.szShootWeapon);
    // A target of "hero", in any case, means the player's object; any other name is looked up
    // among objects.
    ObjectRecord* target = StrCmpNoCase(a.szShootTarget, "hero") == 0
                               ? worldhooks::Installed().PlayerObject()
                               : g_Engine.FindObjectByName(a.szShootTarget);
    if (weapon && target) {
        h->bShooting = 1;
        h->fShotTimer = 0.0f;
        h->dwShotsFired = 0;
        // The shot count is iShootGeneral2 plus a random 0..iShootGeneral3-1 when the latter is
        // nonzero: 3 and 4 give 3 to 6 shots.
        h->dwShotsToFire =
            uint32_t(a.iShootGeneral2 + (a.iShootGeneral3 != 0 ? os::Rand() % a.iShootGeneral3 : 0));
        return;
    }
    // If either lookup fails, shooting in progress stops and each missing part is reported on its
    // own.
    h->bShooting = 0;
    if (!weapon) Reported("%s nie moze znalezc broni %s", h->szName, a.szShootWeapon);
    if (!target) Reported("%s nie moze znalezc targetu %s", h->szName, a.szShootTarget);
}

void EEngineObject::TeleportPlayerHere(ObjectRecord* h, const ObjectAction& a) {
    if (Debug) g_Console.PrintVector("TeleportPlayerHere ", h->vPosition.data());
    // The frame counter restarts on every player teleport.
    m_dwFrameCounter = 0;
    // The player hook and the player's object both get the position before the world is told the
    // player was moved, then crouch and fall state are set.
    Player().SetPosition(h->vPosition);
    SetObjectPosition(worldhooks::Installed().PlayerObject(), h->vPosition);
    worldhooks::Installed().PlayerMovedByWorld();
    if (a.bCrouchingTeleportPlayerHere) Player().SetCrouched();
    Player().ResetFall();

    // The yaw comes from the horizontal part of the forward axis: acos of z over its length,
    // negated when x is negative; forward (1,0,0) gives +pi/2 and (0,0,-1) gives pi.
    math::Vec3 heading = h->Orientation.forward;
    heading.y = 0.0f;
    float length = std::sqrt(heading.x * heading.x + heading.z * heading.z);
    if (length == 0.0f) length = 1.0f;
    // The clamp keeps rounding from pushing the ratio outside [-1,1].
    float yaw = std::acos(std::clamp(heading.z / length, -1.0f, 1.0f));
    if (heading.x / length < 0.0f) yaw = -yaw;
    // Both the live and the saved mouse yaw get the new value, and the camera takes the object's
    // full orientation.
    g_Mouse.m_State.yaw = yaw;
    g_Mouse.m_Saved.yaw = yaw;
    g_Camera.SetOrientation(h->Orientation);
}
