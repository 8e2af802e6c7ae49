// The player's block of a saved game: his fields in their fixed order, the
// 36-byte image of the status globals, and the countdown when one runs.
#include <cstring>
#include <memory>

#include "actors/player/Player.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "physics/MovePlayerSlide.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// Set on the object given up at load when the stand and crouch objects are swapped.
constexpr uint32_t kParkedFlags = 0x480, kParkedFlags2 = 0x38001040;

// The status globals as the block carries them.
struct Globals {
    uint8_t weaponsEnabled, runAllowed, jumpAllowed, highJump, playerDead, missionFailed;
    uint32_t missionFailedReason;
    float health, maxHealth, playTime;
};

// Layout: bytes 0..5 flags, 8 reason, 12 health, 16 max health, 32 play time; the memset zeroes
// the gaps at 6..7 and 20..31. Values are copied in host byte order.
void PackGlobals(const Globals& g, uint8_t* image) {
    std::memset(image, 0, CPlayer::GLOBALS_SIZE);
    image[0] = g.weaponsEnabled;
    image[1] = g.runAllowed;
    image[2] = g.jumpAllowed;
    image[3] = g.highJump;
    image[4] = g.playerDead;
    image[5] = g.missionFailed;
    std::memcpy(image + 8, &g.missionFailedReason, 4);
    std::memcpy(image + 12, &g.health, 4);
    std::memcpy(image + 16, &g.maxHealth, 4);
    std::memcpy(image + 32, &g.playTime, 4);
}

// The offsets must match PackGlobals exactly.
void UnpackGlobals(const uint8_t* image, Globals* g) {
    g->weaponsEnabled = image[0];
    g->runAllowed = image[1];
    g->jumpAllowed = image[2];
    g->highJump = image[3];
    g->playerDead = image[4];
    g->missionFailed = image[5];
    std::memcpy(&g->missionFailedReason, image + 8, 4);
    std::memcpy(&g->health, image + 12, 4);
    std::memcpy(&g->maxHealth, image + 16, 4);
    std::memcpy(&g->playTime, image + 32, 4);
}

// The block's play time is m_fTimeSinceWorldStart.
Globals LiveGlobals(const CPlayer& p) {
    return {WeaponsEnabled,
            uint8_t(p.m_bSprintAllowed),
            uint8_t(p.m_bJumpAllowed),
            uint8_t(p.m_bHighJump),
            PlayerDead,
            MissionFailed,
            MissionFailedReason,
            PlayerHealth,
            PlayerMaxHealth,
            p.m_fTimeSinceWorldStart};
}

void ApplyGlobals(const Globals& g, CPlayer* p) {
    WeaponsEnabled = g.weaponsEnabled;
    // Any non-zero byte reads as true.
    p->m_bSprintAllowed = g.runAllowed != 0;
    p->m_bJumpAllowed = g.jumpAllowed != 0;
    p->m_bHighJump = g.highJump != 0;
    PlayerDead = g.playerDead;
    MissionFailed = g.missionFailed;
    MissionFailedReason = g.missionFailedReason;
    PlayerHealth = g.health;
    PlayerMaxHealth = g.maxHealth;
    p->m_fTimeSinceWorldStart = g.playTime;
}

// The block up to the countdown, in file order.
template <class IO> void PlayerFields(CPlayer& p, uint8_t& weaponsEnabled, uint8_t* globals, IO& io) {
    io.Byte(weaponsEnabled);
    io.F32(p.m_fPulseCountdown);
    io.F32(p.m_fViewSmoothing);
    io.Bool(p.m_bRestricted);
    io.F32(p.m_fRestrictRadius);
    io.Vec(p.m_vRestrictCentre);
    io.Bool(p.m_bBezier);
    io.I32(p.m_iBezierArrived);
    io.String(p.m_szBezierNode, sizeof p.m_szBezierNode);
    io.F64(p.m_dBezierLength);
    io.F64(p.m_dBezierDistance);

    io.Bool(p.m_bUseHeld);
    io.Bool(p.m_bAimHeld);
    io.Bool(p.m_bRunning);
    io.Byte(p.m_bSaveReserved[0]);
    io.Byte(p.m_bSaveReserved[1]);
    io.Bool(p.m_bFirstUpdate);
    io.Bool(p.m_bEarlyFrames);
    io.Byte(p.m_bSaveReserved[2]);
    io.Bool(p.m_bStrafeLeft);
    io.Bool(p.m_bMoving);
    io.Bool(p.m_bStrafeRight);
    io.Bool(p.m_bMovingBack);
    io.Bool(p.m_bCrouched);
    io.Bool(p.m_bJumping);
    io.Bool(p.m_bLaserHeld);
    io.Bool(p.m_bInputVelocity);
    io.Bool(p.m_bOnLadder);
    io.Bool(p.m_bOnGround);
    io.Bool(p.m_bRightFootNext);
    io.Bool(p.m_bOnGroundLastFrame);
    io.Bool(p.m_bLoadHeld);
    io.Bool(p.m_bLadderSaveHeld);
    io.Bool(p.m_bJustPlaced);
    io.Bool(p.m_bSlotHeld);

    // Total time is stored as 64-bit; each listed float is 32-bit, in list order.
    io.F64(p.m_fTotalTime);
    for (float* v :
         {&p.m_fSaveReserved, &p.m_fBobPhase, &p.m_fGripHeight, &p.m_fFootstepCountdown, &p.m_fJumpTimer,
          &p.m_fAimTime, &p.m_fDeathTime, &p.m_fLadderSlide, &p.m_fLadderTop, &p.m_fLadderBottom,
          &p.m_fLookDistance, &p.m_fMoveSpeed, &p.m_fHighestPoint, &p.m_fHeadHeight, &p.m_fHeadTilt,
          &p.m_fLadderBlend, &p.m_fTimeSinceExplosion, &p.m_fTimeSinceHit})
        io.F32(*v);
    io.I32(p.m_iLadderState);
    io.I32(p.m_iMaterial);
    io.Orient(p.m_DeathViewOrientation);
    io.Orient(p.m_LadderViewOrientation);
    io.Orient(p.m_LadderObjectOrientation);
    io.Orient(p.m_ViewOrientation);
    for (math::Vec3* v :
         {&p.m_vDeathViewPosition, &p.m_vHalfExtents, &p.m_vLadderPosition, &p.m_vJumpOffTarget,
          &p.m_vViewForward, &p.m_vLookPoint, &p.m_vGroundHit, &p.m_vPrevPosition, &p.m_vGroundObjectPosition,
          &p.m_vPosition, &p.m_vCarry, &p.m_vViewUp, &p.m_vVelocity})
        io.Vec(*v);
    // The 36-byte globals image closes this part of the block.
    io.Raw(globals, CPlayer::GLOBALS_SIZE);
}

} // namespace

void CPlayer::Save(std::FILE* f) {
    if (!f) return;
    saveio::Writer out(f);
    uint8_t globals[GLOBALS_SIZE];
    const Globals live = LiveGlobals(*this);
    PackGlobals(live, globals);
    uint8_t weaponsEnabled = WeaponsEnabled;
    PlayerFields(*this, weaponsEnabled, globals, out);
    out.Bool(m_bCountdown);
    // The target name and time are written only while a countdown runs; a null target is written
    // as an empty name.
    if (!m_bCountdown) return;
    char target[ObjectRecord::NAME_LEN] = {};
    if (m_hCountdownObject) std::snprintf(target, sizeof target, "%s", m_hCountdownObject->szName);
    out.String(target, sizeof target);
    out.F32(m_fCountdownTime);
}

void CPlayer::CheckSave(savecheck::Walk& w) const {
    savecheck::Reader in(w);
    // Read into a heap copy so that this const player stays as it is; the globals image is read
    // and dropped.
    auto saved = std::make_unique<CPlayer>(*this);
    uint8_t globals[GLOBALS_SIZE] = {};
    uint8_t weaponsEnabled = 0;
    PlayerFields(*saved, weaponsEnabled, globals, in);
    w.CheckPosition(saved->m_vPosition);
    // Mirrors Save's tail: the countdown flag, then the name and time only when it is set.
    if (w.Byte()) {
        w.String();
        w.F32();
    }
}

bool CPlayer::Load(std::FILE* f, bool* loaded) {
    if (!f) return false;
    // These are reset even if the read below fails.
    m_bKillerKnown = false;
    StopLadderSlide();
    StopHeartbeat();

    // Everything goes into a copy first; the player takes it only whole.
    CPlayer saved = *this;
    saveio::Reader in(f);
    uint8_t globals[GLOBALS_SIZE] = {};
    uint8_t weaponsEnabled = WeaponsEnabled;
    PlayerFields(saved, weaponsEnabled, globals, in);
    in.Bool(saved.m_bCountdown);
    char target[ObjectRecord::NAME_LEN] = {};
    if (saved.m_bCountdown) {
        in.String(target, sizeof target);
        in.F32(saved.m_fCountdownTime);
    }
    // On a short or failed read the player keeps his own fields and the globals are untouched.
    if (!in.Whole()) return false;

    *this = saved;
    Globals g;
    UnpackGlobals(globals, &g);
    // The globals' copy of the weapons switch stands over the block's first byte.
    ApplyGlobals(g, this);
    m_vPositionCopy = m_vPosition;

    // The countdown target is found by name again; a missing object or no countdown stops it.
    m_hCountdownObject = m_bCountdown ? g_Engine.FindObjectByName(target) : nullptr;
    if (!m_hCountdownObject) StopCountdown();

    // The object that was active is parked, and the one matching the crouched state becomes the
    // hero, placed at the loaded position.
    if (m_hObjectStand && m_hObjectCrouch) {
        if (m_hObject) {
            SetObjectFlags(m_hObject, kParkedFlags, kAllBits);
            SetObjectFlags2(m_hObject, kParkedFlags2, kAllBits);
        }
        ObjectRecord* const active = m_bCrouched ? m_hObjectCrouch : m_hObjectStand;
        ObjectRecord* const other = m_bCrouched ? m_hObjectStand : m_hObjectCrouch;
        m_hObject = active;
        SetObjectName(active, "hero");
        SetObjectName(other, "___zz");
        SetObjectPosition(active, m_vPosition);
        SetObjectFlags(active, 0, kAllBits);
    }
    // The slide mover gathers its triangles again at the new place.
    g_MovePlayerSlide.ReleaseFinder(true);
    // Set only on success; it is not touched on failure.
    if (loaded) *loaded = true;
    return true;
}
