// The non-player characters ("postacie") and their descriptions: `PostacMgr`
// (global g_PostacMgr) owns the 128 description slots read once from the
// character scripts at start-up, the 256 live character records of the
// running world, the 36 noise-event slots and the 8 hat records.
//
// Lifetimes: descriptions and their phases live from `LoadPostacie` to
// `FreeDescriptions` (shutdown); characters, hats and preloaded models live
// from `Init` (world open) to `Destroy` (world close).
//
// Failure policy: the script readers never fail: a missing or empty file
// reads nothing, lines they do not know are ignored, surplus entries are
// dropped, strings are cut to their room. Only an over-long phase name is
// reported (console and "!error.txt"). A missing description, model or
// weapon is a console line; the character lives on without it.
//
// Where PostacMgr's members are defined (the helpers these files share are
// in PostacHelpers.h):
//   PostacMgr.cpp          the table: allocation, look-ups, phase lists and picks
//   PostacScript.cpp       the reader of the character scripts
//   PostacWorld.cpp        per-world set-up: hats, the fake hero, preloaded models
//   PostacUpdate.cpp       the frame; the scripted and the bot update; suspension
//   PostacBot.cpp          the bot's decision and the finale's ladder
//   PostacStick.cpp        cover at stick markers, its update and grenade throws
//   PostacFaza.cpp         phase switching, the phase's animation, its end
//   PostacEstimate.cpp     route estimates over the path graph
//   PostacWalk.cpp         walking the path points, run styles, ordered runs, curves
//   PostacBody.cpp         facing, turning, aim, animation names, footsteps, guns, hat
//   PostacPerception.cpp   eyes, sight, hearing, the segment tests
//   PostacShoot.cpp        contact, shooting cadence and shots, sway, laser, cases, rockets
//   PostacHit.cpp          damage, reactions and death
//   PostacVoice.cpp        barks, pain shouts, death cries, scripted lines
//   PostacSave.cpp         the characters' block of a saved game
//   PostacDebug.cpp        the developer's route and text overlays
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "actors/characters/PostacDsc.h"
#include "app/CapacityLine.h"
#include "app/Orientation.h"
#include "platform/math/Types.h"
#include "platform/os/LazyTable.h"

struct ItemDescription;
struct ItemSlot;
struct ObjectRecord;
struct SegmentHit;
struct strPath;
struct strPlace;
struct strSound;
namespace savecheck {
class Walk;
}

namespace postac {
constexpr int kMaxPathPlaces = 128; // the chain of nodes one search finds
constexpr int kMaxPathPoints = 388; // the points made from it
// The laser beam table's size: no beam.
constexpr uint32_t kNoLaserBeam = 256;
// How far a character that will hit sees; no script key sets it.
constexpr float kDefaultSightRange = 1000.0f;
} // namespace postac

struct strpostac {
    bool bUsed = false;
    bool bDead = false;
    char szName[64] = {}; // searched without regard to case
    uint32_t dwIndex = 0; // slot number; also the seed of voice variants
    strPostacDsc* pDsc = nullptr;
    uint32_t dwSaveWord = 0;
    uint8_t bLadderJumpArmed = 0, bLadderJumpDone = 0;
    float fLadderJumpTimer = 0;
    uint8_t bFakeHero = 0; // stands for the player; never saved, drawn or aimed at
    uint8_t bCivilian = 0, bZbrojny = 0, bHero = 0, bZbrojnyExtra = 0; // from the description
    uint8_t bSetupDone = 0;                                            // a save was loaded into it
    float fHealth = 0;
    float fContactDistance = 0;
    float fFactors[2] = {}; // 1.0 from allocation; kept by the save block
    orientation oFacing, oStart, oBody;
    math::Vec3 vFacing, vLook;
    strFaza* pFaza = nullptr; // the current phase
    // The phases it was sent to that its description lacks (name hashes,
    // 0 free): each is reported once, not on every try.
    uint32_t dwMissingPhases[4] = {};
    uint32_t dwMissingPhaseNext = 0;
    uint8_t bFirstUpdateDone = 0;
    uint8_t bModelCreated = 0; // CreateCharacterModel ran
    uint8_t bStatic = 0;       // its model does not animate
    uint8_t bNoHat = 0;
    char szModel[256] = {}; // the model file chosen for it
    char szHatSocket[64] = {};
    char szWeapon[128] = {}; // its own weapon, before the description's
    ObjectRecord* hHat = nullptr;
    ItemSlot* pHeldItem = nullptr;   // the weapon it holds
    ObjectRecord* hObjects[3] = {};  // the body objects, the skinned mesh first
    ObjectRecord* hWeapon = nullptr; // the weapon object it carries
    char szDescription[64] = {};     // the description it was made from
    char szPhase[64] = {};           // its current phase
    char szRunTarget[64] = {};       // where it was told to run
    math::Vec3 vPosition;
    ObjectRecord* hRespawner = nullptr;
    uint32_t dwId = 0;      // unique id of the live character, 0 for none
    uint8_t bFacePoint = 0; // told to turn its face towards vFacePoint
    math::Vec3 vFacePoint;
    // Out of play besides bDead: the music director counts none of these.
    uint8_t bRemoved = 0;                  // takes part in nothing any more
    uint8_t bSuspended = 0;                // a far-away character parked by the update
    uint8_t bDeleteRequested = 0;          // removed at the end of the update
    float fDistanceToPlayer = 0;           // kept up to date by the character update
    uint8_t bAlerted = 0;                  // was given the player's position
    uint8_t bAlarm = 0;                    // raises the alarm (the alarm music)
    ObjectRecord* hLinkedObject = nullptr; // a marked one keeps the character out of the music's count
    // Phase switching: the orders of the active phase and what they leave.
    char szOneShotAnim[64] = {}; // a one-shot animation playing ("" none)
    char szAnimation[64] = {};   // the animation last started on the model
    uint8_t bAnimationLoop = 0;
    float fAnimStateTimers[2] = {};    // seconds in the two animation states
    uint8_t bWaitForAnimation = 0;     // another animation must end first
    uint8_t bPhaseAnimationPlayed = 0; // the model had the phase's animation
    uint8_t bWalkingPath = 0;          // path movement on
    uint8_t bPhaseByte = 0;            // cleared at each switch
    uint8_t bEstimatePending = 0;
    uint8_t bWasEstimate = 0;
    uint8_t bPartnerRun = 0;              // running with a partner: no switch takes
    ObjectRecord* hCoverChoice = nullptr; // the stick marker chosen, null for none
    float fTimeInPhase = 0;
    uint8_t bRiding = 0;
    char szRiding[64] = {};
    uint8_t bWasShooting = 0;
    uint8_t bBot = 0;
    float fBotTimer = 0;            // seconds a bot has stood still
    uint32_t dwFailedEstimates = 0; // raised by every failed route; suspends past the limit
    uint8_t bBezierMoving = 0;
    char szBezier[64] = {};
    ObjectRecord* hTarget = nullptr;
    math::Vec3 vTargetEye, vTargetPosition, vLookTarget;
    uint8_t bSeesTarget = 0;
    uint8_t bShotFired[32] = {}; // the phase's forced shots already fired
    float fShotTimer = 0;
    float fShootValue = 0; // the active phase's shooting value, the weapon's delay when it has one
    uint8_t bFreeLeft = 0, bFreeRight = 0; // free to lean out to that side
    ObjectRecord* hAttached = nullptr;     // carried at a socket of the model
    char szAttachPhase[64] = {};           // the phase that attached it
    char szSuspendedPhase[64] = {};
    float fSuspendTimer = 0;
    strSound* pLoopSound = nullptr;
    float fLoopSoundRange = 0;
    strSound* pVoice = nullptr;
    ObjectRecord* hExtraObject = nullptr; // an effect object of its own
    // The laser sight of its weapon: the beam taken at its respawn (the beam
    // table's size for none) and whether it shows.
    uint8_t bLaserOn = 0;
    uint32_t dwLaserBeam = postac::kNoLaserBeam;
    math::Vec3 vLastSetPosition, vLastFacing, vWalkTarget;
    float fExtraYaw = 0;
    float fRouteTimers[2] = {};
    float fRespawnTimers[2] = {};
    int32_t iRunStyle = -1;
    // Movement on the path graph: the current path and node, the chain the
    // last search found (walking order from the start node), its goal node
    // and position, and the points made from the chain. Point 0 is where the
    // character stood when they were made, which is also where the last
    // nearest-node search was made.
    strPath* pPath = nullptr;
    strPlace* pPlace = nullptr;
    uint32_t dwNumPathPlaces = 0;
    strPlace* pPathPlaces[postac::kMaxPathPlaces] = {};
    strPlace* pGoalPlace = nullptr;
    math::Vec3 vGoalPosition;
    uint32_t dwNumPathPoints = 0;
    uint32_t dwNextPathPoint = 0;
    math::Vec3 vPathPoints[postac::kMaxPathPoints];

    // ---- The manager's frame and the body ----------------------------------------
    uint8_t bAnimatedThisFrame = 0, bStepped = 0; // cleared at the start of its update
    uint8_t bOneShot = 0;                         // a one-shot animation plays: its own update
    ObjectRecord* hLadder = nullptr;              // the ladder it is on
    uint8_t bHanging = 0;
    uint8_t bStick = 0;         // in cover at a stick marker
    uint32_t dwStickState = 0;  // the cover's state
    uint8_t bStickLeft = 0;     // at the marker's left side
    uint8_t bHitPending = 0;    // a hit reaction plays
    uint8_t bAlwaysAnimate = 0; // keeps animating in the cinematic view
    uint8_t bFarPhaseFired = 0; // the description's far-from-the-player phase was set
    uint8_t bCanShoot = 0;      // recomputed every frame
    uint8_t bRunningToMesh = 0; // runs to an object: its facing follows the run
    float fSinceSeen = 0;       // seconds since the target was last seen
    float fSeeing = 0;          // seconds it has been seen
    float fAnimRefresh = 0;     // seconds to the next animation refresh
    uint8_t bRefreshOnlyForced = 0;
    float fDistanceToCamera = 0, fDistanceToTarget = 0;
    uint32_t dwSuspendFrames = 0; // counted frames with the target beyond the suspension distance
    float fAnimSpeed = 0;         // from the description's anim_speed table
    // Timers of the update, seconds: the phase's idle time, the alert (its
    // count is cleared past 20 s), contact, hit reaction, the attachments'
    // lighting.
    float fIdleTimer = 0, fAlertTimer = 0, fContactTimer = 0, fHitTimer = 0, fLightingTimer = 0;
    uint32_t dwAlertCount = 0;
    // The body: the turn's target direction and the facing at the last turn,
    // the walk's direction, the gun at its socket and the muzzle on it, the
    // spine's aim, the footsteps' state and the floor under the feet.
    math::Vec3 vTurnFacing{0.0f, 0.0f, 1.0f}, vMoveDirection;
    orientation oGun;
    math::Vec3 vGunPosition, vMuzzle, vMuzzleDirection;
    uint8_t bMuzzleFound = 0, bGunPlaced = 0;
    char szGunSocket[64] = {};
    uint8_t bTrunkAim = 0;
    float fTrunkAngle = 0;
    uint32_t dwStepState = 0; // 0, 1, 2: the steps of the animation's cycle made so far
    char szFloorName[64] = {};
    uint32_t dwFloorSurface = 0;

    // ---- hits and deaths -------------------------------------------------------------
    // The dead body: seconds since death, the time its last shots may go on
    // (0: the weapon drops at once) and their cadence, whether it lies in its
    // rag-doll, the phase's death animation, and the death's push (also where
    // the dying shots go).
    float fTimeSinceDeath = 0, fDyingFireTime = 0, fDyingShotTimer = 0;
    uint8_t bDeathPhysics = 0;
    char szAnimOnDeath[64] = {};
    math::Vec3 vDyingDirection;
    uint32_t dwLadderHits = 0; // hits taken hanging on a ladder
    uint8_t bHeadShot = 0;     // the last hit was a head shot
    float fSinceHit = 1e9f;    // seconds since the last bullet hit
    uint8_t bForcedSprint = 0; // the finale's character: no knife kills it, its death moves the finale on
    // ---- walking ---------------------------------------------------------------------
    // The segment from point dwNextPathPoint to the next: its length and the
    // distance covered on it; the distance walked since the walk began and
    // this frame's speed; the node the walk heads for.
    float fSegmentLength = 0, fSegmentProgress = 0, fRunDistance = 0, fWalkSpeed = 0;
    strPlace* pNextPlace = nullptr;
    // A bot's run: the speed of its run style (units a second), the seconds
    // since the style was chosen, and whether a style is held (a clear lock
    // makes the next choice forced).
    float fBotRunSpeed = 0, fStuckTimer = 0;
    uint8_t bRunStyleLock = 0;
    // The segment start of a bot checks the new way against the way its
    // walk last ran (fBotTimer counts the seconds since).
    math::Vec3 vThreatDirection;
    uint8_t bStopped = 0;    // a walk step switched the phase
    uint8_t bRunBlocked = 0; // another character stands in the way of a run
    // A run ordered by PostacRunTo (bPartnerRun set): 0 to the start of its
    // curve, 1 along the curve, 2 to the target object; the curve's start
    // node, the two phase names and, while on a curve, the distance along it
    // and its length. A phase's own Bezier move keeps its curve in szBezier.
    uint32_t dwRunMode = 0;
    char szRunBezier[64] = {};
    char szRunPhases[2][64] = {};
    float fBezierDistance = 0, fBezierLength = 0;
    uint8_t bBezierFlight = 0; // the model itself flies the phase's curve
    // Read by the walk, written by shots.
    uint32_t dwBlindShots = 0; // shots fired without sight of the target
    // ---- perception and estimates --------------------------------------------------
    // Sight: the eyes (socket or position + 96) and where they look, the
    // state (0 not seen, 1 close contact, 3 seen), the range of a will-hit
    // look, the countdown to taking the player again, where the target was
    // last seen; the aim point and whether a shot from the eyes reaches it;
    // whether the target stands in front.
    math::Vec3 vEyePosition, vEyeDirection{0.0f, 0.0f, 1.0f};
    uint32_t dwSightState = 0;
    float fSightRange = postac::kDefaultSightRange;
    float fRetargetTimer = 0;
    math::Vec3 vLastSeenPoint, vAimPoint;
    uint8_t bWillHit = 0;
    uint8_t bTargetInFront = 0;
    // Estimates: the last one's result (0 planned, 3 no path), the point
    // another character's estimate toward this one aimed at, heading for the
    // player, running to a stick marker, the node chosen to shoot from (the
    // dodge's forced sprint is bForcedSprint).
    uint32_t dwEstimateResult = 0;
    math::Vec3 vEstimatedPosition;
    uint8_t bHeadingForPlayer = 0;
    uint8_t bRunningToStick = 0;
    strPlace* pShootingPlace = nullptr;
    // The stick marker it holds or runs to and the one before; where it
    // stands at it; the marker's place and facing while it is stuck there;
    // the side probes there (48 and 96 high, minus side then plus side) and
    // whether it may shoot over the top.
    ObjectRecord* hStickMarker = nullptr;
    ObjectRecord* hPrevStickMarker = nullptr;
    math::Vec3 vStickStand, vStickPosition, vStickFacing{0.0f, 0.0f, 1.0f};
    uint8_t bStickSides[4] = {};
    uint8_t bOverTheTop = 0;
    // ---- engagement and voices -------------------------------------------------------
    // Barks: seconds since the last combat and pain shout (advanced by the
    // update), whether it has shouted once; talking and the talking head.
    float fBarkTimer = 0, fPainTimer = 0;
    uint8_t bSpokeOnce = 0;
    uint8_t bTalking = 0, bTalkHeadVariant = 0;
    // The aim's sway: its phase (0..2 pi) and jitter, advanced each frame;
    // the factor and steadiness a shot resets.
    float fSwayPhase = 0, fSwayJitter = 0, fSwayFactor = 0;
    uint8_t bAimSteady = 0;
    // Shots left in the burst; the spread follows it (8 straight, above 8
    // narrower, under 5 wider).
    int32_t iBurstCounter = 0;
    uint32_t dwWallShots = 0; // shots given up because a wall stood close in front
    uint8_t bHasFired = 0;
    float fBurstWait = 0;      // a burst's pause: no shot while above 0
    uint8_t bNoShoot = 0;      // holds fire unless the phase forces it
    uint8_t bEnemyFleeing = 0; // a bot does not shoot after a fleeing enemy
    // ---- cover, grenades, bots and the finale's ladder ---------------------------------
    // At the stick: the peek is the low (crouching) one; the side the
    // target is on is the far one; the marker's side vector and radius
    // (narrow under 26); the peek timer counting down, the seconds in
    // cover; how soon it gives up a target it no longer sees (below 0
    // late, above 0 early); in a fight (seen the target since it stuck);
    // a second cover byte that keeps the standing peek without a choice.
    uint8_t bPeekLow = 0;
    uint8_t bStickGraczZeZlejStrony = 0;
    uint8_t bInCombat = 0;
    uint8_t bStickStanding = 0;
    math::Vec3 vStickSide{1.0f, 0.0f, 0.0f};
    float fStickRadius = 0, fStickTimer = 0, fTimeInCover = 0;
    int32_t iCoverAggression = 0;
    // Grenades: whether it has any, the throw's side (-1 left, 1 right, 0
    // straight), stage (0 before the hand-off, 1 in hand, 2 thrown) and
    // timer, the seconds since its last throw, the grenade in its hand; the
    // flee check's own timer.
    uint8_t bHasGrenades = 0;
    int32_t iThrowSide = 0;
    uint32_t dwThrowStage = 0;
    float fThrowTimer = 0, fSinceThrow = 1e9f, fFleeTimer = 0;
    ObjectRecord* hGrenade = nullptr;
    // The bot: barked at first sight, saw the target once; the peek wanted
    // again, done, chosen; the remembered peek animation and its loop; the
    // seconds since it was chosen; the decisions' timer and count.
    uint8_t bFirstSeenBark = 0, bFirstSeen = 0;
    uint8_t bRePeek = 0, bPeekDone = 0, bPeekChosen = 0;
    char szPeekAnimation[64] = {};
    uint8_t bPeekAnimationLoop = 0;
    float fPeekTimer = 0, fDecisionTimer = 0;
    uint32_t dwDecisions = 0;
    // The marker it was put on: half its box, its foot centre moved back to
    // where the character stands, its facing and side axes, the reach along
    // the side (half width - 24, not below 0), the probe distance, the end
    // chosen (1 the end at -side).
    math::Vec3 vStickHalfExtents, vStickCentre;
    float fStickReach = 0, fStickProbe = 0;
    uint8_t bStickEndLeft = 0;
    // The finale's ladder (hLadder is the helicopter holding "chwytak"):
    // 0 climbing, 1 hanging, 2 falling, 3 landed; the fall's speed.
    uint32_t dwLadderState = 0;
    float fFallSpeed = 0;
    // ---- save ----------------------------------------------------------------------------
    // Fields of the saved game's entry that no part of the characters' frame
    // built so far reads (run styles, respawns): kept, written and read back
    // under their place in the entry. The entry's other fields are the
    // record's own, above.
    uint8_t bRunStyleB = 0, bFlagD = 0, bFlagF = 0, bFlagG = 0, bFlagH = 0, bPhaseShotI = 0, bRunFlagJ = 0;
    uint8_t bRespawnX = 0, bRespawnAH = 0, bRespawnAJ = 0;
    float fVisibilityAE = 0;
    double dRunTimeBD = 0;
    float fWalkTimerAX = 0, fRunStyleTimerAY = 0, fRunTimerBA = 0;
    uint8_t bRunFlagAZ = 0, bFlagBG = 0, bReloading = 0;
};

// A noise or alert the characters may notice: where, the radius within
// which it is heard without a line to it, the one within which a free line
// is needed, the one within which it is seen; whether a shot made it, whether
// it is active (only active ones are noticed by the checks of the frame; any
// is heard), its kind and the frames left.
struct strEvent {
    uint8_t bUsed = 0;
    math::Vec3 vPosition;
    float fRadiusNoLine = 0;
    float fRadiusLine = 0;
    float fRadiusSeen = 0;
    uint8_t bShot = 0;
    uint8_t bActive = 0;
    uint8_t bKind = 0;
    uint32_t dwFrames = 0; // the count given plus one
    // The character whose own noise it is (its shot): it does not take its
    // own shot for the player's whereabouts. None for any other noise.
    const strpostac* pSource = nullptr;
};

class PostacMgr {
  public:
    static constexpr int MAX_POSTACIE = 256;
    static constexpr int MAX_EVENTS = 36;
    static constexpr int MAX_DESCRIPTIONS = postac::kMaxDescriptions;
    static constexpr int MAX_HATS = 8;
    static constexpr int MAX_PRELOADED = 8;
    PostacMgr();
    virtual ~PostacMgr();

    // ---- Descriptions (the character scripts) ----------------------------------
    // "scripts\postacie.txt", the fake hero's description, then every
    // "scripts\postacie\*.txt" in the listing's order.
    void LoadPostacie();
    void LoadPostacFile(const char* path);
    // The first free slot, cleared, with its defaults and the built-in phases
    // "_Stick" and "_control_"; null when all 128 are taken.
    strPostacDsc* AllocPostacDsc();
    // The first used description of that name (case ignored); null for none.
    strPostacDsc* FindDescription(const char* name);
    // A cleared phase at the head of the description's list, numbered in
    // creation order.
    strFaza* NewFaza(strPostacDsc* dsc);
    strFaza* FindFaza(strPostacDsc* dsc, const char* name);
    void FreeDescriptions();
    // The next phase name of the current phase's list, at random; "" when
    // there is no phase or the list is empty.
    const char* PickOnKoniec(const strpostac* p);
    const char* PickOnKoniecWidzi(const strpostac* p);
    const char* PickOnCloser(const strpostac* p);
    const char* PickOnCloserWidzi(const strpostac* p);
    bool HasContactPhases(const strpostac* p) const;

    // ---- The character table -------------------------------------------------
    // The first free record filled from the description; null for no
    // description or a full table.
    strpostac* AllocPostac(strPostacDsc* dsc);
    // A character of the named description at the position, facing along
    // the orientation; null (and "Nie ma description " on the console when
    // the description is missing) otherwise.
    strpostac* CreatePostac(const char* description, const math::Vec3& position, const orientation& o);
    // The first character in use whose model is the object; null for none.
    strpostac* FindByObject(const ObjectRecord* h);

    // ---- Per world -----------------------------------------------------------------
    // World open: events and preloads cleared, hats read, the fake hero made.
    void Init();
    void LoadCharacterHats();
    // The first update of a character: marks it set up and makes its model,
    // static when its starting phase says so.
    void FirstUpdate(strpostac* p, const char* modelName);
    // Once per character: its model (one of the description's at random, a
    // given name winning), a hat that fits it, and its weapon.
    void CreateCharacterModel(strpostac* p, bool isStatic, const char* modelName);

    // Releases every character in use whose dead flag is set.
    void DeleteDeadCharacters();
    // World close: every character goes with its world (the slots hold the
    // world's objects, and the music director counts whoever is in one).
    void Destroy();
    // The character of that name (ignoring case); with liveOnly a dead one
    // does not count. Null when none.
    strpostac* FindByName(const char* name, bool liveOnly);
    // The character asked to face a point (a camera looking at it).
    void FacePoint(strpostac* p, const math::Vec3& point);

    // What the world's actions ask of the characters.
    // The first live character of that name (in use, not dead or removed)
    // takes the phase.
    void SetFazaByName(const char* name, const char* phase);
    void RunToByName(const char* name, const char* target, const char* path, const char* phaseOnTarget,
                     const char* animation);
    // A character of the description comes back at the respawner, named
    // after it, in the phase; null when every slot is taken.
    strpostac* RespawnCharacter(const char* description, const math::Vec3& position, const orientation& o,
                                const char* phase, ObjectRecord* respawner);
    // Once per description: its models and their hats, and each phase's
    // voice line, sounds and dialogues.
    void PreloadCharacterSounds(const char* description);
    void TeleportCharacter(const char* name, const math::Vec3& position);
    // Kills the character; the blow comes from the position (the shot's
    // origin).
    void Zabij(strpostac* p, const math::Vec3& blowPosition) {
        Zabij(p, &blowPosition, nullptr, nullptr, false, false);
    }
    // Debug drawing of the characters at the end of the scene: their routes
    // and the bots' text; nothing while a saved game is still loading.
    void DrawDebug();

    // Fills the first free event slot; nothing when all are used. Callers
    // that give only radii and a kind pass frames 1 and active 1. (The
    // countdown and the noticing come with the characters' frame.)
    void AddEvent(const math::Vec3& position, float radiusNoLine, float radiusLine, int32_t shot,
                  float radiusSeen, int32_t frames, int32_t active, int32_t kind,
                  const strpostac* source = nullptr);
    void ClearEvents();

    // ---- Phases -------------------------------------------------------------------------
    // Switches the character into the named phase and carries out its orders
    // in their fixed order. A chain of switches started from inside a switch
    // (a failed route falling back, characters setting each other's phases)
    // ends at depth kMaxSetFazaDepth with one console line; the innermost
    // switch is dropped and so is every switch the chain still asks for.
    static constexpr int kMaxSetFazaDepth = 16;
    void SetFaza(strpostac* p, const char* phase);
    // The phase's animation on the model: one of its names at random, the
    // look-around while suspended; the upper and lower ones when the model
    // lacks it.
    void PlayPhaseAnimation(strpostac* p, bool loop);
    // The unarmed run names, then the character's own mapping.
    void ResolveRunAnimation(const strpostac* p, char* out, size_t size, const char* wanted);
    void EndOfAnimation(strpostac* p);
    void EndOfPhase(strpostac* p);
    // Suspended past the failure limit (true), else "bot_stoi" (true) or the
    // description's default phase (false).
    bool GiveUpOrIdle(strpostac* p);
    void Suspend(strpostac* p);
    // The model placed at the position, facing along the orientation's
    // horizontal forward (turned by the extra yaw), each only when it changed.
    void SetPosition(strpostac* p, const math::Vec3& position, const orientation& o);
    // No path: the walk starts where the character stands, from its nearest node.
    void ResetPath(strpostac* p);
    void StartLoopSound(strpostac* p, const char* file, float range);
    void StopLoopSound(strpostac* p);
    void StrikePlayer(strpostac* p);

    // ---- Release -----------------------------------------------------------------------
    // Frees the slot and everything the character holds in the world.
    void DeletePostac(strpostac* p);
    void DeleteAllCharacters();

    // ---- The manager's frame ---------------------------------------------------------
    // Once per game frame while a world runs: one update per live character,
    // then the shooting tokens, the events' countdown and the removals.
    void PostacMgrUpdate();
    void UpdatePostac(strpostac* p);
    // The scripted and the bot update's one body (PostacUpdate.cpp).
    void UpdateScriptedOrBot(strpostac* p, bool bot);
    bool ScriptedShotWanted(const strpostac* p, bool cinematic) const;
    // The scripted and bot updates' common end: the phase's end by its
    // animation, the suspension count, the ladder jump, the suspension and the
    // look-at. False when the update ends early (hanging or suspended).
    bool FinishUpdate(strpostac* p, bool loops, bool counting, bool cinematic, bool partner);
    void UpdateOneShotAnimation(strpostac* p);
    void UpdateSuspended(strpostac* p);
    void StopSuspended(strpostac* p);
    // The three nearest bots that saw the target lately may shoot; everyone else always.
    void AssignShootTokens();
    // The node matrices refreshed, and the countdown to the next by the distance.
    void UpdateAnimLod(strpostac* p, bool force);
    void UpdateLoopSoundVolume(strpostac* p);
    void UpdateSolidity(strpostac* p);
    void UpdateAttachedLighting(strpostac* p);
    float DistanceToTarget(const strpostac* p) const;

    // ---- The body ----------------------------------------------------------------------
    void UpdateRotation(strpostac* p);
    void UpdateFacingTarget(strpostac* p);
    void TurnTowardsFacing(strpostac* p);
    // The blend of one turn step toward the facing, within [0.02, 0.59].
    float TurnFactor(const strpostac* p) const;
    void UpdateTrunkAim(strpostac* p);
    // The name with the held weapon's variant, in a shared buffer.
    const char* ResolveAnimationName(const strpostac* p, const char* name);
    void SetAnimSpeedFromTable(strpostac* p, const char* animation);
    bool IsOneShotAnimFinished(strpostac* p);
    // The distance to walk this frame by the current animation's name.
    float GetRunSpeed(const strpostac* p) const;
    void UpdateFootsteps(strpostac* p);
    void GetGunSocket(strpostac* p);
    void UpdatePozycjeGanow(strpostac* p);
    void UpdateHat(strpostac* p);
    void SetLookAt(strpostac* p, const math::Vec3& point);
    void LookAtEyes(strpostac* p, const strpostac* listener);
    void StopLookAt(strpostac* p);
    void UpdateLookAt(strpostac* p);
    // The floor under the point: its name kept, the point moved onto it; the
    // surface code of its material (0 none).
    uint32_t ProbeFloor(strpostac* p, math::Vec3* point);
    bool IsBodyNearObstacle(strpostac* p);
    // Pushes the object away from the character.
    void PushObject(strpostac* p, ObjectRecord* h, float force);
    // Riding: the character takes the place of the object its phase names.
    void UpdateJazde(strpostac* p);
    void PreloadModel(const char* file);
    void PreloadHats(const char* model);
    void ReleasePreloadedModels();

    // ---- What later parts of the characters' frame do (the least until then) ----
    void LadderUpdatePostac(strpostac* p);
    void StickUpdatePostac(strpostac* p);
    void BotUpdatePostac(strpostac* p);
    void UpdateDeadPostac(strpostac* p);
    void CheckEvents(strpostac* p);
    bool HearsEvent(strpostac* p, bool shotsOnly);
    void PartnerUpdateRunTo(strpostac* p);
    void UpdateBezier(strpostac* p);
    void UpdatePathWalk(strpostac* p);
    void UpdateLadderJump(strpostac* p);
    void UpdateTargetsAndVisParams(strpostac* p, bool forced);
    void SetFazaBiegi(strpostac* p, strFaza* f);
    // Its steps 2-4: the stick-marker runs and the phase's estimate.
    void LaunchPhaseOrders(strpostac* p, strFaza* f);
    void EndOfBezierAnimation(strpostac* p);
    void StartBezierMove(strpostac* p);
    void PostacRunTo(strpostac* p, const char* target, const char* bezier, const char* phase0,
                     const char* phase1);
    void BotPickNextNode(strpostac* p);
    void AttachToStick(strpostac* p, ObjectRecord* marker);

    // ---- walking ---------------------------------------------------------------------
    // Walking starts from path point 0 toward the next node of the node list;
    // with `check` a bot that would turn its back on its threat stands.
    void StartPathSegment(strpostac* p, bool check);
    // One of the five run styles: its animation and the bot's run speed.
    void ChooseRunStyle(strpostac* p, bool forced);
    // The checks of a running bot: true when it was stopped ("bot_stoi").
    bool CheckRunAndPickStyle(strpostac* p, bool forced);
    // The stretches of a run ordered by PostacRunTo: along the path points
    // and along the run's curve.
    void PartnerUpdatePathRun(strpostac* p);
    void PartnerUpdateBezierRun(strpostac* p);
    // The path step's parts: whether the player's sight or nearness breaks
    // the walk off, the end of a walk choosing the next phase, the set-up of
    // the segment from a point along a vector, the stop into "bot_stoi", a
    // running bot's checks (true when stopped) and the end of a run.
    bool BreakOffTests(strpostac* p);
    void EndWalk(strpostac* p);
    void SetUpSegment(strpostac* p, const math::Vec3& from, const math::Vec3& v);
    void StopIntoBotStoi(strpostac* p);
    bool RunCheck(strpostac* p, bool styleAtFirstPoint);
    void EndRun(strpostac* p);
    // Debug drawing: the routes (DrawCharacterPaths) and the bots' text (DebugCharacters).
    void DrawPaths();
    void DrawPathNodes(const strpostac* p);
    void DrawPathPoints(const strpostac* p);
    void DrawBotDebugText();

    // ---- perception and estimates --------------------------------------------------
    // Sight: true when the segment from the start (the point given, else the
    // eye socket, the aim socket, the position + 64) to the aim point is
    // free of all but the character's model and the target; never before
    // level frame 150 or in a scripted scene.
    bool CanSeePoint(strpostac* p, ObjectRecord* target, const math::Vec3* from);
    bool IsPlayerCloseAhead(const strpostac* p) const;
    void UpdateTargetEyePoint(strpostac* p);
    void UpdateAimPoint(strpostac* p);
    // Nearer to the stick's place than to its front point (place + 10 x
    // facing); outside cover the character's own place and facing stand in.
    bool IsBehindStick(const strpostac* p, const math::Vec3& point) const;
    // True when something stands between the point and the object (whose
    // point is raised by 96 unless it is the player's).
    bool SegmentTestToObject(strpostac* p, const math::Vec3& from, ObjectRecord* object,
                             const math::Vec3& objectPoint);
    // True when nothing but the excluded object stands between the points.
    bool IsLineClear(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded);

    // Route estimates: each leaves a node list and points in the record.
    void LaunchEstimated(strpostac* p);
    void EstimateDoMesha(strpostac* p);
    void EstimateDoMeshaPoint(strpostac* p, const math::Vec3& point);
    void EstimateDoPostaci(strpostac* p);
    void EstimatePrzod(strpostac* p);
    void EstimateOdGracza(strpostac* p);
    void EstimateDoGracza(strpostac* p);
    bool EstimateKluczy(strpostac* p);
    void EstimateBok(strpostac* p, int nodes);
    void EstimateKroczek(strpostac* p, int side);
    void EstimateKryjowka(strpostac* p);
    void EstimateDoStrzalu(strpostac* p);
    void EstimateDoStrzaluSciezkami(strpostac* p);
    void EstimateDoStickMarker(strpostac* p, ObjectRecord* marker);
    void EstimatePatrolStick(strpostac* p, int sign);
    bool ProbeStickSides(strpostac* p);
    bool CanSidestepLeft(strpostac* p);
    bool CanSidestepRight(strpostac* p);
    // The nearest free stick marker of the character's path to the point;
    // null for none.
    ObjectRecord* FindNearestStickMarker(strpostac* p, const math::Vec3& point);
    // Up to three free markers ahead (sign > 0) or behind (sign < 0) facing
    // the target, the nearest kept; true when one was taken.
    bool FindStickMarkers(strpostac* p, strPath* path, int sign, ObjectRecord* markers[3], float distances[3],
                          ObjectRecord* excluded);

    // ---- cover, grenades, bots and the finale's ladder ---------------------------------
    // Cover at a stick marker: the animation (weapon-aware through the
    // character's mapping), the peek and its shooting state, the side the
    // target is on, the nine reasons to leave, the throw's permission,
    // start and run, and any character's flight from a live grenade.
    void StickSetAnimation(strpostac* p, const char* name, bool loop, float blend, bool weaponAware);
    void StickStartShooting(strpostac* p);
    void StickChooseSide(strpostac* p);
    bool StickShouldUnstick(strpostac* p, uint8_t* wrongSide);
    bool StickCanThrowGrenade(strpostac* p);
    void StickStartGrenadeThrow(strpostac* p);
    void StickUpdateGrenadeThrow(strpostac* p);
    bool ShouldFleeGrenade(strpostac* p);
    float AngleTargetToStick(const strpostac* p) const;
    void GetTargetPosition(const strpostac* p, math::Vec3* out) const;
    // The cover's state machine, each frame at the stick, and the way out
    // of it (idle: "bot_stoi"; else another marker or "bot_do_strzalu").
    void StickPeek(strpostac* p);
    void StickPhaseSelect(strpostac* p, bool idle);
    // Puts the character in cover at its marker (the "_Stick" phase).
    void StickStart(strpostac* p);
    // The bot's choice between a shooting point, cover and the phase's end.
    void BotChooseAction(strpostac* p);
    // Characters that came down from the finale's ladder.
    uint32_t m_dwLadderLandings = 0;
    int m_iSetFazaDepth = 0;
    uint8_t m_bSetFazaChainCut = 0;

    strPostacDsc m_Dsc[MAX_DESCRIPTIONS];
    // Walked up to the highest slot ever taken (about 11 KB a record: the
    // untaken ones stay out of memory and out of the frame's walks).
    os::MarkedTable<strpostac, MAX_POSTACIE> m_Postacie;
    // A respawn that cannot make its character is said once a world, with
    // its count at the close.
    CapacityLine m_RespawnFailed{"RespawnCharacter ", " failed!"};
    strEvent m_Events[MAX_EVENTS];
    strHat m_Hats[MAX_HATS];
    // save: the characters' block of a saved game (PostacSave.cpp). The load
    // re-creates each entry; one whose description is gone or that finds the
    // table full is skipped by its skinned state's length. False when the
    // block ends early (the entry cut short is not made).
    void SavePostacie(std::FILE* f);
    bool LoadPostacieSave(std::FILE* f);
    // Walks the block for the load's check, changing nothing.
    static void CheckSave(savecheck::Walk& w);
    uint32_t m_dwHatCount = 0;
    ObjectRecord* m_hPreloaded[MAX_PRELOADED] = {};
    char m_szPreloaded[MAX_PRELOADED][256] = {};
    uint8_t m_bFlag = 0;                  // cleared at construction and world open
    uint32_t m_dwSuspendDistance = 36000; // a character whose target is farther may be suspended
    uint32_t m_dwFailureLimit = 3;
    uint32_t m_dwSuspendFrameLimit = 3;
    float m_fFrameTime = 0;
    float m_fWorldFactors[6] = {};         // 0, 0, 0, 1, 1, 1 at world open
    math::Vec3 m_vScale{1.0f, 1.0f, 1.0f}; // every character's model and weapon
    strpostac* m_pFakeHero = nullptr;

    // ---- engagement and voices ------------------------------------------------------
    // Contact: a live character of a phase with contact phases that sees the
    // player within its range (and angle) or hears a noise switches to one of
    // them; true when it did.
    bool UpdateKontakt(strpostac* p);
    // Whether this frame brings the character's next shot (its cadence, its
    // token, the gates of the phase and the level), and the shot.
    void UpdateStrzal(strpostac* p);
    // One shot: forced fires without sight of the player, at his position,
    // and on an empty magazine.
    void StrzalWlasciwy(strpostac* p, bool forced);
    // The phase's timetable of forced shots: each time reached fires once.
    void FireStrzalHero(strpostac* p);
    void UpdateAimSway(strpostac* p);
    void ResetAimSway(strpostac* p);
    // The weapon's laser beam from its muzzle along the swaying aim.
    void UpdateLaserSight(strpostac* p);
    void EjectShell(strpostac* p);
    // A rocket from the model's socket at a character, "hero" or an object.
    void LaunchRocket(strpostac* p, const char* socket, const char* target);

    // Voices: barks, pain and death, and scripted lines with subtitles.
    void PrecacheEnemyPainVoices();
    void PlayCombatBark(strpostac* p);
    void PlayPainBark(strpostac* p, bool forced);
    void PlayDeathCry(strpostac* p);
    // A scripted line: the character's voice within 3000 of the camera and
    // its subtitle, with the character as speaker unless hidden.
    void PlayPhaseVoice(strpostac* p, const char* key, bool hideSpeaker, bool keepSpeaker);
    // A sound already made, once and flat, with the key's text on the HUD.
    void PlayVoiceWithSubtitle(strSound* sound, const char* key);
    void UpdateTalkHead(strpostac* p);
    void UpdateHeadAnimation(strpostac* p);
    // Shots fired since start (each one line " oddal strzal." at Debug 4).
    uint32_t m_dwShotsFired = 0;

    // ---- hits and deaths ---------------------------------------------------------------
    // A bullet's hit handed on by the game's hit handler: true when it hit a
    // character (even a dead one, which only bleeds). Damage by zone, weapon,
    // shooter and stance; health thresholds, the on-hit phase, reactions,
    // barks; death below 1.
    bool OnPlayerShotHit(const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter,
                         bool quiet);
    // An explosion of the strength (reach strength x 1000) at the position
    // hurts every character in reach that two lines from it do not both miss.
    void ExplosionDamage(const math::Vec3& position, float strength);
    // Death: cry, drops, death actions and noises, the death animation or
    // the rag-doll pushed by the shot, the dead-body flags. Nothing for a
    // character already dying. The origin, hit position and hit record may
    // each be null.
    void Zabij(strpostac* p, const math::Vec3* origin, const math::Vec3* hitPosition, const SegmentHit* hit,
               bool noBodyPhysics, bool extraPush);
    // The live character of that name dies unless its phase is immortal, it
    // is armed or it is the finale's character.
    void KillByName(const char* name);
    // The hit-reaction animation of the zone, from the front or the back;
    // false (none) for the head, another zone or an animation the model lacks.
    bool PlayHitReaction(strpostac* p, uint32_t zone);
    // The held weapon falls at its socket and lies 600 s, or goes with
    // `nie_zostawiaj_gana`; the character holds nothing after.
    void DropWeapon(strpostac* p);
    void UpdateDyingShots(strpostac* p);
    // A segment against the world, no character's body (the excluded one's
    // least of all), tested within 5000: the probes' and the cover's lines.
    static bool WorldSegment(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded,
                             SegmentHit* hit);

  private:
    void ParseLine(const char* line, strPostacDsc*& dsc, strFaza*& faza);
    strFaza* OpenFaza(strPostacDsc* dsc, const char* name);
    void PutHatOn(strpostac* p);
    void FreeCharacter(strpostac& p);
    void SwitchFaza(strpostac* p, const char* name);
    void MoveModelTo(strpostac* p, const math::Vec3& at);
    void GoToCenter(strpostac* p);
    void GoToSocket(strpostac* p, const char* socket);
    void AttachPhaseObject(strpostac* p, strFaza* f);
    // A held weapon with a laser sight gets a beam from its socket.
    void TakeLaserBeam(strpostac* p);
};

extern PostacMgr g_PostacMgr;

// ---- perception and estimates: angles between directions ----------------------------
// The signed turn about the vertical from a to b (radians, asin of the
// horizontal cross product); 0 when it is not inside (-pi, pi).
float YawAngleBetween(const math::Vec3& a, const math::Vec3& b);
// The same between their vertical parts, as an absolute value.
float PitchAngleBetween(const math::Vec3& a, const math::Vec3& b);
// acos of the unit vectors' dot product, 2 pi less it when their sum is
// longer than 1.
float AngleBetweenVectors(const math::Vec3& a, const math::Vec3& b);

// engagement and voices: the voice file of a line's key ("voices\Hero\",
// else "voices\Dialogues\"), with the variant of the character's slot when
// asked; "" for none. The text lives until the next call.
const char* GetDialogueVoiceFile(const strpostac* p, const char* key, bool variant);
