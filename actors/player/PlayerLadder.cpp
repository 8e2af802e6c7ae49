// The player on a ladder: he takes hold of it, climbs at 64 a second with a
// step sound each 0.8 s, slides down at 256 with its looping sound, and
// leaves it at the top onto the ledge, at the bottom or by jumping off.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/player/Player.h"
#include "actors/player/PlayerShared.h"
#include "app/Mouse.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

using namespace player;

namespace {

constexpr float kGripOffset = 32.0f;     // the grip line in front of the ladder
constexpr float kBottomProbe = 64.0f;    // below the ladder's foot
constexpr float kApproachSpeed = 128.0f; // onto the grip line and off it
// MoveToward snaps onto its target from this distance.
constexpr float kArrival = 8.0f;
constexpr float kClimbSpeed = 64.0f;
constexpr float kSlideSpeed = 256.0f;
constexpr float kLedgeStep = 48.0f, kLedgeLift = 16.0f;
constexpr float kStepInterval = 0.8f;
// m_fLadderBlend grows by 4 a second, so it reaches this cap after one second.
constexpr float kMaxBlend = 4.0f;
// Units per second by which the head height rises back toward STAND_HEAD.
constexpr float kHeadSpeed = 250.0f;
// m_fLadderSlide wraps here so the shake's sine stays continuous.
constexpr float kTwoPi = 2.0f * float(M_PI);
constexpr const char* kSlideSound = "sounds\\hero\\drabina_zjazd.wav";

// Moves `from` toward `to` by at most `step`; true once within the arrival
// distance (then it is there).
bool MoveToward(math::Vec3* from, const math::Vec3& to, float step) {
    const math::Vec3 d = to - *from;
    const float length = math::Vec3Length(d);
    if (length <= kArrival) {
        *from = to;
        return true;
    }
    *from += d * (std::min(step, length) / length);
    return false;
}

} // namespace

void CPlayer::AttachToLadder(ObjectRecord* ladder) {
    // Ignored with no ladder, when already on one, or in letterbox.
    if (!ladder || m_bOnLadder || !NoLetterbox()) return;
    const EMesh* mesh = ladder->Mesh();
    // The ladder's height comes from its mesh, so a ladder without a valid mesh can't be taken.
    if (!mesh || mesh->m_iMeshId < 0) return;
    math::Vec3 at;
    GetObjectPosition(ladder, &at);
    const math::Vec3 facing = ladder->Orientation.forward;
    // The grip line lies 32 behind the ladder's origin along its forward.
    m_vLadderPosition = at - facing * kGripOffset;
    const float half = mesh->Height() * 0.5f;

    // The bottom: 64 over the floor under the grip line when it is near,
    // else the ladder's foot.
    const math::Vec3 below = m_vLadderPosition - math::Vec3(0.0f, half + kBottomProbe, 0.0f);
    SegmentQuery query;
    query.pStart = &m_vLadderPosition;
    query.pEnd = &below;
    query.pFilter = ObjectFilter2;
    SegmentHit hit;
    // A ladder 200 high centred at y 100 probes down to 164 below the grip point; a floor hit at y
    // 0 gives a bottom of 64, no hit gives 0.
    m_fLadderBottom = g_IntersectSegment.Test(query, &hit) ? hit.vPoint.y + kBottomProbe : at.y - half;
    m_fLadderTop = at.y + half;
    // He takes hold at his own height, kept within the ladder's span.
    m_fGripHeight = std::clamp(m_vPosition.y, m_fLadderBottom, m_fLadderTop);
    m_LadderViewOrientation = g_Camera.Orientation();
    m_LadderObjectOrientation = ladder->Orientation;
    m_hLadder = ladder;
    m_fLadderBlend = 0;
    // The state runs -1 while moving onto the grip line, 0 while climbing, and 1 while moving to
    // the jump-off target.
    m_iLadderState = -1;
    m_bOnLadder = true;
}

void CPlayer::UpdateLadder() {
    const float dt = m_fDt;
    m_fLadderBlend = std::min(m_fLadderBlend + 4.0f * dt, kMaxBlend);
    m_vPositionCopy = m_vPosition;
    // Each command keeps its own held flag; both flags are kept in the save block.
    if (FirstHeld(CMD_LOAD_CHECKPOINT, &m_bLoadHeld)) Game().LoadLastCheckpoint();
    if (FirstHeld(CMD_QUICK_SAVE, &m_bLadderSaveHeld) && !PlayerDead && !MissionFailed) Game().QuickSave();

    if (m_iLadderState == -1) {
        // While approaching, the highest point stays at the grip height; on letting go it is reset
        // to where he ends up.
        m_fHighestPoint = m_fGripHeight;
        const math::Vec3 grip(m_vLadderPosition.x, m_fGripHeight, m_vLadderPosition.z);
        if (MoveToward(&m_vPosition, grip, kApproachSpeed * dt)) m_iLadderState = 0;
    } else if (m_iLadderState == 1) {
        if (MoveToward(&m_vPosition, m_vJumpOffTarget, kApproachSpeed * dt)) {
            // On arrival at the jump-off target he lets go with a push of 16 away from the ladder
            // and is no longer tied to it.
            m_vVelocity = m_LadderObjectOrientation.forward * -16.0f;
            m_bEarlyFrames = true;
            m_bOnLadder = false;
            m_hLadder = nullptr;
            m_fHighestPoint = m_vPosition.y;
        }
    }
    // The object follows the ladder position every frame.
    if (m_hObject) {
        SetObjectPosition(m_hObject, m_vPosition);
        m_bMovedByWorld = false;
    }
}

void CPlayer::UpdateLadderSound() {
    // Despite its name, this also moves him up and down, and only while climbing (state 0).
    if (m_iLadderState != 0) return;
    const float dt = m_fDt;
    bool moving = false;
    if (IsCommandActive(CMD_FORWARD)) {
        moving = true;
        m_fGripHeight += kClimbSpeed * dt;
        m_vPosition.y = m_fGripHeight;
        PlayLadderStep();
        // Passing the top puts him 1 above it, so LeaveLadder picks the ledge target.
        if (m_fGripHeight > m_fLadderTop) {
            m_vPosition.y = m_fGripHeight = m_fLadderTop + 1.0f;
            LeaveLadder();
        }
    } else if (IsCommandActive(CMD_BACK)) {
        moving = true;
        m_fGripHeight -= kSlideSpeed * dt;
        m_vPosition.y = m_fGripHeight;
        if (!m_pLadderSlide) {
            m_pLadderSlide = g_SoundMgr.CreateSound(kSlideSound);
            g_SoundMgr.PlaySound(m_pLadderSlide, true);
        }
        // At the bottom he ends 1 above it, which is below the top, so LeaveLadder steps him back
        // from the ladder.
        if (m_fGripHeight < m_fLadderBottom) {
            m_vPosition.y = m_fGripHeight = m_fLadderBottom + 1.0f;
            LeaveLadder();
            StopLadderSlide();
        }
    } else {
        StopLadderSlide();
    }
    // Jumping lets go at any height, unless he already let go this frame.
    if (IsCommandActive(CMD_JUMP) && m_iLadderState == 0) LeaveLadder();
    // m_fLadderSlide runs while he moves and decays to 0 when he stops; it drives the view shake
    // in UpdateLadderView.
    if (moving) {
        m_fLadderSlide += dt;
        if (m_fLadderSlide > kTwoPi) m_fLadderSlide -= kTwoPi;
    } else {
        m_fLadderSlide = std::max(m_fLadderSlide - dt, 0.0f);
    }
}

void CPlayer::StopLadderSlide() {
    if (!m_pLadderSlide) return;
    g_SoundMgr.StopSound(m_pLadderSlide);
    g_SoundMgr.DeleteSound(m_pLadderSlide);
    m_pLadderSlide = nullptr;
}

void CPlayer::LeaveLadder() {
    const math::Vec3 facing = m_LadderObjectOrientation.forward;
    // Ladder position (0, y, 0), facing +z, top 300: the ledge target is (0, 316, 48), 16 past the
    // ladder's origin.
    if (m_vPosition.y > m_fLadderTop) {
        m_vJumpOffTarget =
            math::Vec3(m_vLadderPosition.x, m_fLadderTop, m_vLadderPosition.z) + facing * kLedgeStep;
        m_vJumpOffTarget.y += kLedgeLift;
    } else {
        // Below the top he moves a further 32 back from where he is.
        m_vJumpOffTarget = m_vPosition - facing * kGripOffset;
    }
    m_iLadderState = 1;
}

void CPlayer::PlayLadderStep() {
    // The timer grows only while climbing, so the first step sounds 0.8 s after starting up.
    m_fLadderStepTimer += m_fDt;
    if (m_fLadderStepTimer < kStepInterval) return;
    m_fLadderStepTimer = 0;
    char file[64];
    std::snprintf(file, sizeof file, "sounds\\hero\\drabina%c%i.wav", m_bLadderLeftFoot ? 'L' : 'R',
                  1 + os::Rand() % 3);
    m_bLadderLeftFoot = !m_bLadderLeftFoot;
    g_SoundMgr.PlaySoundOnce(file, 1.0f, 0.0f);
}

void CPlayer::UpdateLadderView() {
    const float dt = m_fDt;
    // The view turns by 4·dt of the way each frame, capped at all of it: 8% at a dt of 0.02.
    const float pull = std::min(4.0f * dt, 1.0f);
    if (m_iLadderState == 1) {
        // The clamp is written back into the mouse state, so the look can't drift past kMaxPitch
        // while he lets go.
        g_Mouse.m_State.pitch = std::clamp(g_Mouse.m_State.pitch, -double(kMaxPitch), double(kMaxPitch));
        orientation look;
        look.InitYawPitchRoll(float(g_Mouse.m_State.yaw), float(g_Mouse.m_State.pitch), 0.0f);
        m_LadderViewOrientation.Slerp(look, pull);
    } else {
        m_LadderViewOrientation.Slerp(m_LadderObjectOrientation, pull);
    }
    m_fHeadHeight = std::min(m_fHeadHeight + kHeadSpeed * dt, STAND_HEAD);
    orientation view = m_LadderViewOrientation;
    KickTilt(&view);
    // The hands' rhythm on the rungs shakes the eye and the pitch.
    const float shake = std::sin(6.0f * m_fLadderSlide);
    view.Rotate(view.right, 0.05f * shake);
    m_vEye = m_vPosition + math::Vec3(0.0f, m_fHeadHeight - 8.0f * shake, 0.0f);
    // The stored orientation stays free of kick and shake; only the camera gets the shaken view.
    m_ViewOrientation = m_LadderViewOrientation;
    g_Camera.SetPosition(m_vEye);
    g_Camera.SetOrientation(view);
    m_vViewForward = view.forward;
    m_vViewUp = view.up;
}
