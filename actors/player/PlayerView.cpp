// The player's view: the look from the mouse (smoothing, the weapon's kick,
// the scope's tremor, the sway), the eye with head height, lean and bob, the
// weapon's walk and run sway, and the falling view after death.
#include <algorithm>
#include <cmath>

#include "actors/player/Player.h"
#include "actors/player/PlayerShared.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

using namespace player;

namespace {

constexpr float kHeadSpeed = 250.0f;
constexpr float kMaxTilt = 0.04f;
constexpr float kTiltSpeed = 0.25f, kTiltReturn = 0.2f;
constexpr float kBobRate = 0.5f * 23.0f;
constexpr float kFullStride = 4.0f * float(M_PI);
// The share of the eye's bob handed to the held model's hip point.
constexpr float kHeldBob = 0.05f;
constexpr float kRunBobAfter = 0.4f;
constexpr float kSwayAfter = 0.4f;
constexpr float kSwayKeyTime = 1.0f / 30.0f;
constexpr float kDeathEyeOverGround = 24.0f;
constexpr float kMaxDeathTilt = 1.0995574f;

// The run sway's key frames: an offset of the held weapon and two angles.
struct SwayKey {
    float x, y, z, a, b;
};
constexpr SwayKey kSwayKeys[] = {
    {1.079f, -3.468f, 2.630f, -0.0149f, 0.0417f},  {0.931f, -2.198f, 1.965f, 0.0036f, 0.0216f},
    {0.862f, -0.903f, 0.934f, 0.0185f, 0.0108f},   {0.912f, 0.230f, -0.174f, 0.0396f, 0.0155f},
    {1.049f, 0.898f, -0.681f, 0.0867f, 0.0503f},   {0.761f, 0.712f, 0.075f, 0.1469f, 0.0528f},
    {0.065f, 0.219f, 1.179f, 0.1771f, 0.0158f},    {-0.972f, -0.430f, 2.335f, 0.1718f, -0.0541f},
    {-1.918f, -0.777f, 2.913f, 0.1354f, -0.1051f}, {-2.620f, -0.607f, 2.738f, 0.0877f, -0.0932f},
    {-3.133f, -0.117f, 2.041f, 0.0302f, -0.0559f}, {-3.436f, 0.589f, 0.951f, -0.0275f, -0.0108f},
    {-3.178f, 1.193f, 0.097f, -0.0225f, 0.0172f},  {-2.386f, 1.685f, -0.602f, 0.0013f, 0.0363f},
    {-1.162f, 2.082f, -1.264f, 0.0362f, 0.0427f},  {0.207f, 2.377f, -1.975f, 0.0585f, 0.0152f},
    {1.083f, 2.363f, -2.701f, 0.0824f, -0.0068f},  {1.573f, 2.107f, -3.333f, 0.1084f, -0.0023f},
    {1.731f, 1.652f, -3.764f, 0.1349f, 0.0345f},   {1.692f, 0.988f, -3.580f, 0.1443f, 0.0721f},
    {1.623f, 0.222f, -2.820f, 0.1302f, 0.0853f},   {1.543f, -0.679f, -1.546f, 0.0988f, 0.0815f},
    {1.403f, -1.728f, 0.127f, 0.0559f, 0.0682f},   {1.203f, -2.889f, 1.806f, 0.0081f, 0.0511f},
    {1.084f, -3.520f, 2.650f, -0.0157f, 0.0425f},
};
constexpr int32_t kSwayKeyCount = int32_t(sizeof kSwayKeys / sizeof kSwayKeys[0]);

// -1..1.
float RandomSigned() {
    return float(os::Rand()) / float(os::RAND_MAX_VALUE) * 2.0f - 1.0f;
}

// The weapon whose aim trembles: the scoped rifle's id.
constexpr uint32_t kScopedWeaponId = 4;

bool WeaponInHand() {
    return g_WeaponMgr.m_pCurrentWeapon != nullptr;
}

} // namespace

float CPlayer::AimTremor() const {
    return std::clamp((m_fAimTime - 5.0f) * 0.03f, 0.0f, 1.0f);
}

void CPlayer::UpdateView() {
    if (!g_Engine.m_bWorldRunning || LevelFrame() < kPlayerFromFrame || Game().CutSceneRunning() ||
        PlayerDead || MissionFailed || Game().IntroRunning())
        return;
    PlaceView();
}

// The look-at mode an action switched on: the mouse's angles are drawn
// toward the object by 2 x dt a frame and held within the mode's angle of
// it, the yaw about the up axis. An object that is gone ends the mode.
void CPlayer::FollowLookAt() {
    ObjectRecord* target = g_Camera.LookAtTarget();
    if (!target) return;
    if (!target->bUsed) {
        g_Camera.SetLookAt(nullptr, 0.0f);
        return;
    }
    math::Vec3 at;
    GetObjectPosition(target, &at);
    const math::Vec3 to = at - g_Camera.GetPosition();
    const double across = std::hypot(double(to.x), double(to.z));
    if (across <= 0.0 && to.y == 0.0f) return;
    const double yaw = std::atan2(double(to.x), double(to.z));
    const double pitch = -std::atan2(double(to.y), across);
    const double pull = std::min(1.0, 2.0 * double(m_fDt));
    const double limit = double(g_Camera.LookAtAngle()) * M_PI / 180.0;
    // The yaw's difference the short way round.
    double dYaw = std::remainder(g_Mouse.m_State.yaw - yaw, 2.0 * M_PI);
    double dPitch = g_Mouse.m_State.pitch - pitch;
    dYaw = std::clamp(dYaw * (1.0 - pull), -limit, limit);
    dPitch = std::clamp(dPitch * (1.0 - pull), -limit, limit);
    g_Mouse.m_State.yaw = yaw + dYaw;
    g_Mouse.m_State.pitch = pitch + dPitch;
}

// The weapon's kick lifts the view: a turn about its right axis, smaller
// while aimed, and smaller still crouched and aimed.
void CPlayer::KickTilt(orientation* view) const {
    const float kick = g_WeaponMgr.m_fKick;
    if (kick <= 0.0f) return;
    const float z = g_WeaponMgr.m_fAimProgress;
    float k1 = 0.06f, k2 = 0.08f;
    if (z > 0.9f) {
        k1 = m_bCrouched ? 0.005f : 0.01f;
        k2 = m_bCrouched ? 0.005f : 0.02f;
    }
    view->Rotate(view->right, -kick * (z * k1 + k2));
}

void CPlayer::PlaceView() {
    if (m_bOnLadder || Game().MenuOpen()) return;
    FollowLookAt();
    g_Mouse.m_State.pitch = std::clamp(g_Mouse.m_State.pitch, -double(kMaxPitch), double(kMaxPitch));
    orientation target;
    target.InitYawPitchRoll(float(g_Mouse.m_State.yaw), float(g_Mouse.m_State.pitch), 0.0f);
    if (m_fViewSmoothing > 0.001f) {
        const float factor = std::min(m_fViewSmoothing, 0.99f);
        m_ViewOrientation.Slerp(target, std::clamp((1.0f - factor) * m_fDt, 0.024f, 0.4f));
    } else {
        m_ViewOrientation = target;
    }
    // What the camera shows: the look turned by the kick, the scope's
    // tremor and the weapon's sway.
    orientation view = m_ViewOrientation;
    KickTilt(&view);
    if (WeaponInHand() && g_WeaponMgr.m_dwCurrentWeaponId == kScopedWeaponId &&
        g_WeaponMgr.m_fAimProgress > 0.8f) {
        view.Rotate(view.up, RandomSigned() * 0.006f);
        view.Rotate(view.right, RandomSigned() * 0.001f);
    }
    const float strength = m_fSwayStrength;
    if (strength != 0.0f) {
        view.Rotate(view.right, m_fSwayAngles[0] * strength * 0.7f);
        view.Rotate(view.up, m_fSwayAngles[1] * strength);
        view.Rotate(view.forward, m_fSwayAngles[2] * strength);
    }
    g_Camera.SetOrientation(view);
    m_vViewForward = view.forward;
    m_vViewUp = view.up;
}

void CPlayer::UpdateHeadBob() {
    const float dt = m_fDt;
    if (m_bCrouched)
        m_fHeadHeight = std::max(m_fHeadHeight - kHeadSpeed * dt, CROUCH_HEAD);
    else
        m_fHeadHeight = std::min(m_fHeadHeight + kHeadSpeed * dt, STAND_HEAD);
    m_vEye = m_vPosition + math::Vec3(0.0f, m_fHeadHeight, 0.0f);

    // Leaning into a strafe.
    if (m_bStrafeLeft)
        m_fHeadTilt += kTiltSpeed * dt;
    else if (m_bStrafeRight)
        m_fHeadTilt -= kTiltSpeed * dt;
    else if (m_fHeadTilt > 0.0f)
        m_fHeadTilt = std::max(m_fHeadTilt - kTiltReturn * dt, 0.0f);
    else
        m_fHeadTilt = std::min(m_fHeadTilt + kTiltReturn * dt, 0.0f);
    m_fHeadTilt = std::clamp(m_fHeadTilt, -kMaxTilt, kMaxTilt);

    // The bob: one side swing a stride (sin of half the phase), a dip a
    // step (sin of the phase).
    const float step = dt * kBobRate;
    if (m_bRunning && m_bOnGround && m_bMoving)
        m_fRunBobTimer += dt;
    else
        m_fRunBobTimer = 0;
    orientation view = g_Camera.Orientation();
    float side = 0, up = 0, roll = 0;
    const float stride = std::sin(m_fBobPhase * 0.5f), dip = std::sin(m_fBobPhase);
    // A started stride is finished to its middle or its end.
    const bool finishing = m_fBobPhase != 0.0f && m_fBobPhase <= kFullStride &&
                           (m_fBobPhase < kFullStride / 2 || m_fBobPhase > kFullStride / 2 + step);
    bool bobbing = true;
    if (m_fRunBobTimer > kRunBobAfter) {
        side = stride * 1.3f * 0.2f;
        up = dip * 1.3f * 0.125f;
    } else if (m_bMoving || finishing) {
        side = 1.5f * 1.3f * stride;
        up = 1.2f * 1.3f * dip;
        roll = 0.05f * 1.3f * stride;
    } else {
        bobbing = false;
    }
    if (bobbing) {
        m_fBobPhase += step;
        if (m_fBobPhase > kFullStride) m_fBobPhase = 0;
    }
    m_vBobOffset = view.right * side + view.up * up;
    m_vEye += m_vBobOffset;
    if (roll != 0.0f) view.Rotate(view.forward, roll);

    // The lean rolls the view; the kick lifts it again, less while aimed.
    view.Rotate(view.forward, 1.9f * m_fHeadTilt);
    const float kick = g_WeaponMgr.m_fKick;
    if (kick > 0.0f) {
        const float z = g_WeaponMgr.m_fAimProgress;
        float k1 = 0.05f, k2 = 0.04f;
        if (z >= 0.5f) {
            k1 = m_bCrouched ? 0.01f : 0.02f;
            k2 = m_bCrouched ? 0.01f : 0.015f;
        }
        view.Rotate(view.right, -kick * (z * k1 + k2));
    }
    g_Camera.SetOrientation(view);
    m_vEye += m_vSwayOffset;
    g_Camera.SetPosition(m_vEye);
    // The model rides with the eye; only a trace of the stride swings it
    // against the view, as the aim point's does.
    g_WeaponMgr.PlaceHeldModel(m_vEye, view, side * kHeldBob, up * kHeldBob);

    // The look drifts with the stride; an aimed weapon drifts more and the
    // lean pulls its pitch.
    const bool aimed = WeaponInHand() && g_WeaponMgr.m_fAimProgress > 0.5f;
    if (m_bMoving) {
        if (aimed) {
            g_Mouse.m_State.yaw += 0.5 * dt * stride;
            g_Mouse.m_State.pitch -= 0.4 * dt * m_fHeadTilt;
        } else {
            g_Mouse.m_State.yaw += (m_bRunning ? 0.06 : 0.03) * dt * stride;
        }
    }
    // An aim held for more than 5 s starts to shake.
    m_fAimTime = aimed ? m_fAimTime + dt : 0.0f;
    const float tremor = AimTremor();
    g_Mouse.m_State.pitch += std::sin(7.0 * m_fTotalTime) * tremor * 0.007 * dt;
}

void CPlayer::UpdateWeaponSway() {
    const float dt = m_fDt;
    const bool active = m_bRunning && m_bMoving && (m_bOnGround || m_bOnGroundLastFrame) && !m_bCrouched &&
                        !g_Engine.m_bWorldPaused && !Game().Letterbox() && !Game().CutSceneRunning();
    if (!active) {
        m_fSwayActiveTime = 0;
        const float length = math::Vec3Length(m_vSwayOffset);
        const float shorter = length - 16.0f * dt;
        m_vSwayOffset = shorter < 0.1f ? math::Vec3() : m_vSwayOffset * (shorter / length);
        const float back = std::min(6.0f * dt, 1.0f);
        for (float& angle : m_fSwayAngles)
            angle -= angle * back;
        m_iSwayFrame = 0;
        m_fSwayFraction = 0;
        m_fSwayStrength = 0;
        return;
    }
    m_fSwayActiveTime += dt;
    if (m_fSwayActiveTime < kSwayAfter) return;
    const SwayKey& a = kSwayKeys[m_iSwayFrame];
    const SwayKey& b = kSwayKeys[(m_iSwayFrame + 1) % kSwayKeyCount];
    const float t = m_fSwayFraction / kSwayKeyTime;
    m_vSwayOffset = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    m_fSwayAngles[0] = a.a + (b.a - a.a) * t;
    m_fSwayAngles[1] = 2.0f * (a.b + (b.b - a.b) * t);
    m_fSwayFraction += dt * 0.5f;
    while (m_fSwayFraction >= kSwayKeyTime) {
        m_fSwayFraction -= kSwayKeyTime;
        m_iSwayFrame = (m_iSwayFrame + 1) % kSwayKeyCount;
    }
    const float cap = (m_fStamina < 0.3f ? 0.3f : 0.2f) * (WeaponsEnabled ? 1.0f : 0.6f);
    m_fSwayStrength = std::min(m_fSwayStrength + 4.0f * dt, cap);
}

void CPlayer::UpdateDeathView() {
    m_fDeathTime += m_fDt;
    PlaceDeathCamera();
}

// He falls: the eye drops to 24 over the ground, the view tilts back and
// rolls, and turns toward a known killer.
void CPlayer::PlaceDeathCamera() {
    const float t = m_fDeathTime;
    math::Vec3 eye = m_vDeathViewPosition;
    eye.y = std::max(eye.y - (8.0f * t) * (8.0f * t), m_vGroundHit.y + kDeathEyeOverGround);
    orientation view = m_DeathViewOrientation;
    const float tilt = std::min(t * 0.7f, kMaxDeathTilt);
    view.Rotate(view.right, -1.3f * tilt);
    view.Rotate(view.forward, 0.8f * tilt);
    if (m_bKillerKnown) {
        const math::Vec3 to = m_vKillerPosition - eye;
        if (math::Vec3Length(to) > 0.0f) {
            orientation toward;
            toward.SetDirection(math::Vec3Normalize(to));
            view.Slerp(toward, std::clamp(t, 0.01f, 0.95f));
        }
        view.Rotate(view.right, std::clamp(t * 1.2f, 0.01f, 1.5707964f));
    }
    g_Camera.SetPosition(eye);
    g_Camera.SetOrientation(view);
}

void CPlayer::PlaceCameraAtPlayer() {
    g_Camera.SetPosition(m_vPosition);
    g_Camera.SetOrientation(m_ViewOrientation);
}
