/*
 * Implements ECamera. Each frame, Update advances the timed and constant shakes, the timed move to
 * an object, the socket timer and the sniper zoom, then rebuilds the projection and the view, and
 * sends the sound listener. The view is built from a copy of the orientation turned by both
 * shakes' offsets, so shakes never build up in the stored orientation. Look modes and shakes keep
 * raw ObjectRecord pointers, which ForgetObject clears. Save, Load and CheckSave share one
 * templated field list (BlockFields); object pointers go into the block by name and are looked up
 * again on load.
 */
#include "world/Camera.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

ECamera g_Camera;

namespace {

// The listener is sent every frame, but it is committed and its cached front, top and eye are
// refreshed at most once per 0.25 s, and only while sound is on.
constexpr float kListenerInterval = 0.25f;
// How fast the constant shake's amplitudes return into a changed band (radians per second).
constexpr float kBandReturnSpeed = 0.2f;

// Keeps gamma in 0.5 .. 3.0: 4 gives 3, 0.2 gives 0.5. A NaN fails both tests and passes through;
// BuildGammaRamp then treats it as 0.01.
float ClampGamma(float g) {
    return g < 0.5f ? 0.5f : (g > 3.0f ? 3.0f : g);
}

// Amplitudes 1 and 3 count only when exactly zero. Amplitude 2 is tested with "not above zero", so
// a negative or NaN second amplitude also counts as none.
bool NoAmplitude(const ShakeScreenParams& p) {
    return p.fAmplitude1 == 0.0f && p.fAmplitude3 == 0.0f && !(p.fAmplitude2 > 0.0f);
}

// k must be 0..2. Amplitudes are in degrees (StepShake converts them with ToRadian) and periods
// are in seconds.
void AxisParams(const ShakeScreenParams& p, int k, float* amplitude, float* period) {
    const float a[3] = {p.fAmplitude1, p.fAmplitude2, p.fAmplitude3};
    const float t[3] = {p.fPeriod1, p.fPeriod2, p.fPeriod3};
    *amplitude = a[k];
    *period = t[k];
}

// Copies at most 63 characters and always ends the string with a terminator; a null name gives an
// empty string.
void SetName(char (&field)[64], const char* name) {
    std::strncpy(field, name ? name : "", sizeof field - 1);
    field[sizeof field - 1] = 0;
}

} // namespace

// Both shakes start with sign +1 until StartShake forces or draws one.
ECamera::ECamera() {
    m_Shake.fSign = m_ConstantShake.fSign = 1.0f;
}

// ---- Eye and orientation ----------------------------------------------------------

void ECamera::SetPosition(const math::Vec3& eye) {
    // The view is rebuilt at once, so the device has the new eye before the frame's Update.
    m_vEye = eye;
    UpdateViewMatrix();
}

void ECamera::SetOrientation(const orientation& o) {
    m_Orientation = o;
    UpdateViewMatrix();
}

void ECamera::GetOrientation(orientation* out) const {
    if (out) *out = m_Orientation;
}

void ECamera::UpdateViewMatrix() {
    // Works on a copy, so the shake turns reach only m_ViewOrientation and the matrices, never
    // m_Orientation.
    orientation o = m_Orientation;
    if (m_Shake.bOn || m_ConstantShake.bOn) {
        // Each turn uses the axes the previous one left.
        o.Rotate(o.right, m_Shake.fOffset[0] + m_ConstantShake.fOffset[0]);
        o.Rotate(o.up, m_Shake.fOffset[1] + m_ConstantShake.fOffset[1]);
        o.Rotate(o.forward, m_Shake.fOffset[2] + m_ConstantShake.fOffset[2]);
    }
    m_ViewOrientation = o;
    m_mView = math::MatrixLookAtLH(m_vEye, m_vEye + o.forward, o.up);
    // The camera's world transform: unit scale, rotation from the turned orientation, translation
    // to the eye.
    m_mCamera = math::MatrixTransformation(math::Vec3(1, 1, 1), o.quaternion, m_vEye);
    // Without a device the matrices are still computed and kept.
    if (g_pD3DInterface) g_pD3DInterface->SetTransform(gfx::TransformState::View, m_mView);
}

// ---- Projection ---------------------------------------------------------------------

void ECamera::SetProjection() {
    // The box is size x 4/3 wide and size high, from 1 to the far distance. For size 1024 that is
    // 1365.3 x 1024.
    if (m_bOrthographic) {
        m_mProjection = math::MatrixOrthoLH(m_fOrthoSize * 4.0f / 3.0f, m_fOrthoSize, 1.0f, m_fFarZ);
    } else {
        // In radians, CurrentFOV x factor x pi/4. With both at 1 this gives 0.785 (45 degrees).
        const float fov = CurrentFOV * m_fFovFactor * 0.7853982f;
        // A zero screen height falls back to aspect 1 rather than dividing by zero.
        const float aspect = screenheight ? float(screenwidth) / float(screenheight) : 1.0f;
        math::Matrix m;
        for (auto& row : m.m)
            for (float& v : row)
                v = 0;
        // The horizontal scale uses the angle fov x aspect. For fov 0.785 and aspect 4/3, m00 =
        // 1/tan(0.524) = 1.732 and m11 = 1/tan(0.393) = 2.414.
        m.m[0][0] = 1.0f / std::tan(0.5f * fov * aspect);
        m.m[1][1] = 1.0f / std::tan(0.5f * fov);
        // These three entries give z' = z - 1 and w = z, so depth is 1 - 1/z. That is 0 at z = 1
        // and approaches 1 with distance, with no far plane.
        m.m[2][2] = 1.0f;
        m.m[2][3] = 1.0f;
        m.m[3][2] = -1.0f;
        m_mProjection = m;
        // For fov 0.785 and far 1600: h = 2 x 0.414 x 1600 = 1325.5, and with aspect 4/3, w =
        // 1767.3. Orthographic mode leaves these corners as they were.
        const float h = 2.0f * std::tan(0.5f * fov) * m_fFarZ;
        const float w = h * aspect;
        m_vFarCorners[0] = {-w / 2, h / 2, m_fFarZ};
        m_vFarCorners[1] = {w / 2, h / 2, m_fFarZ};
        m_vFarCorners[2] = {w / 2, -h / 2, m_fFarZ};
        m_vFarCorners[3] = {-w / 2, -h / 2, m_fFarZ};
    }
    if (g_pD3DInterface) g_pD3DInterface->SetTransform(gfx::TransformState::Projection, m_mProjection);
}

void ECamera::SetFarZ(float farZ) {
    m_fFarZ = farZ;
    SetProjection();
}

// size is the box's height; the width follows at 4/3 of it.
void ECamera::SetOrthographic(bool on, float size) {
    m_bOrthographic = on;
    m_fOrthoSize = size;
    SetProjection();
}

// ---- Gamma ----------------------------------------------------------------------------

void ECamera::SetGamma(float gamma) {
    // Overwrites any per-channel factors set earlier with the one clamped value.
    m_fGamma = m_fGammaR = m_fGammaG = m_fGammaB = ClampGamma(gamma);
    ApplyGammaRamp();
}

// Per-channel factors are not clamped; BuildGammaRamp only raises values below 0.01.
void ECamera::SetGammaR(float factor) {
    m_fGammaR = factor;
    ApplyGammaRamp();
}

void ECamera::SetGammaG(float factor) {
    m_fGammaG = factor;
    ApplyGammaRamp();
}

void ECamera::SetGammaB(float factor) {
    m_fGammaB = factor;
    ApplyGammaRamp();
}

void ECamera::BuildGammaRamp(gfx::GammaRamp* ramp) const {
    if (!ramp) return;
    const float factors[3] = {m_fGammaR, m_fGammaG, m_fGammaB};
    uint16_t* tables[3] = {ramp->red, ramp->green, ramp->blue};
    for (int c = 0; c < 3; ++c) {
        // Zero, negative and NaN factors all fail the test and become 0.01.
        const float g = factors[c] >= 0.01f ? factors[c] : 0.01f; // not a number: the least
        for (int i = 0; i < 256; ++i) {
            // For g = 2 and i = 128: 65535 x (0.502)^0.5 = about 46431. ClampToInt keeps results
            // within 0..65535.
            const float value = 65535.0f * std::pow(float(i) / 255.0f, 1.0f / g);
            tables[c][i] = uint16_t(os::ClampToInt(value, 0, 65535));
        }
    }
}

void ECamera::ApplyGammaRamp() {
    if (!g_pD3DInterface) return;
    gfx::GammaRamp ramp;
    BuildGammaRamp(&ramp);
    g_pD3DInterface->SetGammaRamp(0, gfx::gamma::Calibrate, &ramp);
}

// ---- Shakes -----------------------------------------------------------------------------

void ECamera::StartShake(Shake& s, const ShakeScreenParams& params, const math::Vec3& source) {
    // Phases start at 2 pi, so the first StepShake wraps at once, even with dt 0, and draws
    // amplitude and period. Until then amplitude 0 keeps the offsets at 0.
    s.bOn = 1;
    s.vSource = source;
    for (int k = 0; k < 3; ++k) {
        s.fPhase[k] = math::kTwoPi;
        s.fAmplitude[k] = 0;
        s.fPeriod[k] = 1.0f;
        s.fOffset[k] = 0;
    }
    s.fRemaining = params.fDuration;
    // Without the forced negative start, the low bit of os::Rand picks the direction.
    if (params.bNegativeStart)
        s.fSign = -1.0f;
    else
        s.fSign = (os::Rand() & 1) ? 1.0f : -1.0f;
}

void ECamera::ShakeScreen(const ShakeScreenParams& params, const math::Vec3& source) {
    // The parameters are stored even when they stop the shake.
    m_Shake.Params = params;
    // Zeroing the offsets returns the view to the unshaken orientation at the next
    // UpdateViewMatrix.
    if (NoAmplitude(params)) {
        m_Shake.bOn = 0;
        for (float& o : m_Shake.fOffset)
            o = 0;
        return;
    }
    // A non-positive duration does not restart. A running shake then continues under the new
    // parameters with fade 0, so it shows nothing until its remaining time runs out.
    if (params.fDuration > 0.0f) StartShake(m_Shake, params, source);
}

void ECamera::SetConstantShakeScreen(const ShakeScreenParams& params, ObjectRecord* cause) {
    // Printed on every call, including calls that stop the shake.
    g_Console.Print2("ConstantShakeScreen set by ", cause ? cause->szName : "");
    m_ConstantShake.Params = params;
    // The cause is kept even when the shake stops; ForgetObject and StopShakes clear it.
    m_hShakeObject = cause;
    if (NoAmplitude(params)) {
        m_ConstantShake.bOn = 0;
        for (float& o : m_ConstantShake.fOffset)
            o = 0;
        return;
    }
    // A running constant shake keeps its swing; its amplitudes drift into
    // the new band in the step.
    if (!m_ConstantShake.bOn && params.fDuration > 0.0f) {
        // Without a cause the source stays default-constructed, and Update refreshes it only while
        // a cause is set.
        math::Vec3 source;
        if (cause) GetObjectPosition(cause, &source);
        StartShake(m_ConstantShake, params, source);
    }
}

// The parameters are kept; only the running state, the cause and the offsets are cleared.
void ECamera::StopShakes() {
    m_Shake.bOn = 0;
    m_ConstantShake.bOn = 0;
    m_hShakeObject = nullptr;
    for (int k = 0; k < 3; ++k)
        m_Shake.fOffset[k] = m_ConstantShake.fOffset[k] = 0;
}

// Linear falloff: with range 100 and the eye 25 away the coefficient is 0.75; at 100 or more it is
// 0. A range of 0 or less means no falloff.
void ECamera::StepShake(Shake& s, float dt, const math::Vec3& source, bool timed) {
    const ShakeScreenParams& p = s.Params;
    float coefficient = 1.0f;
    if (p.fDistance > 0.0f) {
        const float d = math::Vec3Length(m_vEye - source);
        if (d >= p.fDistance) {
            coefficient = 0.0f;
            if (PrintShakeScreenDistance) g_Console.Print("ConstantShakeScreen distance coefficient == ZERO");
        } else {
            coefficient = 1.0f - d / p.fDistance;
            if (PrintShakeScreenDistance)
                g_Console.PrintFloat("ConstantShakeScreen distance coefficient == ", coefficient);
        }
    }
    // A timed shake shrinks linearly (0.5 s left of 2 s gives 0.25); the constant shake keeps fade
    // 1.
    const float fade = timed ? (p.fDuration > 0.0f ? s.fRemaining / p.fDuration : 0.0f) : 1.0f;
    for (int k = 0; k < 3; ++k) {
        float amplitude, period;
        AxisParams(p, k, &amplitude, &period);
        // Once a drawn period is not positive (or NaN), that axis stops advancing and its offset
        // stays 0.
        if (!(s.fPeriod[k] > 0.0f)) {
            s.fOffset[k] = 0;
            continue;
        }
        // With period 0.5 s and dt 0.1, the phase grows by 1.257 rad.
        s.fPhase[k] += dt * math::kTwoPi / s.fPeriod[k];
        // One wrap per period. The new amplitude is half the parameter plus RandomFloat of the
        // other half, converted to radians; the new period is drawn the same way.
        if (s.fPhase[k] >= math::kTwoPi) {
            s.fPhase[k] -= math::kTwoPi;
            s.fAmplitude[k] = math::ToRadian(RandomFloat(amplitude / 2) + amplitude / 2);
            s.fPeriod[k] = RandomFloat(period / 2) + period / 2;
        }
        if (!timed) {
            // After a change of parameters the amplitude returns into the band.
            const float high = math::ToRadian(amplitude), low = high / 2;
            if (s.fAmplitude[k] > high)
                s.fAmplitude[k] = std::fmax(high, s.fAmplitude[k] - kBandReturnSpeed * dt);
            else if (s.fAmplitude[k] < low && s.fAmplitude[k] > 0.0f)
                s.fAmplitude[k] = std::fmin(low, s.fAmplitude[k] + kBandReturnSpeed * dt);
        }
        s.fOffset[k] = std::sin(s.fPhase[k]) * s.fAmplitude[k] * coefficient * fade * s.fSign;
    }
    // On the frame the time runs out, the offsets just computed are discarded and the shake ends.
    if (timed) {
        s.fRemaining -= dt;
        if (s.fRemaining < 0.0f) {
            s.fRemaining = 0;
            s.bOn = 0;
            for (float& o : s.fOffset)
                o = 0;
        }
    }
}

// ---- Look modes ------------------------------------------------------------------------------

void ECamera::LookFromObject(const char* name, float fov) {
    // A null, empty or unknown name switches the mode off without a console line.
    ObjectRecord* h = name && *name ? g_Engine.FindObjectByName(name) : nullptr;
    if (!h) {
        m_bLookFromObject = 0;
        m_hLookFromObject = nullptr;
        return;
    }
    m_bLookFromObject = 1;
    m_hLookFromObject = h;
    SetName(m_szLookFromObject, name);
    // The field of view is capped at 88 but has no lower bound.
    m_fLookFromObjectFov = fov > MAX_LOOK_FOV ? MAX_LOOK_FOV : fov;
    // The view orientation at the moment the mode starts is kept in the second saved slot.
    m_SavedOrientation[1] = m_ViewOrientation;
}

void ECamera::LookFromSocket(const char* name, const char* socket, float duration, bool character) {
    if (!name) name = "";
    ObjectRecord* h = nullptr;
    if (character) {
        if (!worldhooks::Installed().CharacterBody(name, &h)) {
            g_Console.Print3("Character ", name, " not found!");
            return;
        }
    } else {
        h = g_Engine.FindObjectByName(name);
        if (!h) {
            g_Console.Print2("No object to look from: ", name);
            return;
        }
    }
    // Catches a body the hook returned as null and a record whose slot is unused.
    if (!h || !h->bUsed) {
        g_Console.Print2(name, " not used!");
        return;
    }
    math::Vec3 position;
    orientation o;
    if (!ReadObjectSocket(h, socket, &position, &o)) {
        g_Console.Print2("Socket to look from read failed: ", socket ? socket : "");
        return;
    }
    // A non-positive duration only checks the object and the socket; nothing changes. Otherwise
    // the eye is placed at once, so the first frame already shows the socket's view.
    if (duration > 0.0f) {
        worldhooks::Installed().StartCutFade();
        m_bSocketMode = 1;
        m_hSocketObject = h;
        SetName(m_szSocket, socket);
        m_fSocketTime = duration;
        m_vEye = position;
        m_Orientation = o;
    }
}

void ECamera::MoveToObject(const char* name, float duration) {
    ObjectRecord* h = name && *name ? g_Engine.FindObjectByName(name) : nullptr;
    if (!h) {
        g_Console.Print2("No object to move the camera to: ", name ? name : "");
        return;
    }
    // A non-positive duration returns silently after the name was found.
    if (!(duration > 0.0f)) return;
    worldhooks::Installed().StartCutFade();
    m_hMoveObject = h;
    m_fMoveDuration = duration;
    m_fMoveProgress = 0;
    m_vMoveStartEye = m_vEye;
    m_MoveStartOrientation = m_Orientation;
}

// The socket mode is applied after the look-from-object mode, so when both are on, the socket
// wins. A failing socket read prints on every call but keeps the mode.
bool ECamera::ApplyLookModes() {
    bool placed = false;
    if (m_bLookFromObject && m_hLookFromObject) {
        GetObjectPosition(m_hLookFromObject, &m_vEye);
        GetObjectOrientation(m_hLookFromObject, &m_Orientation);
        placed = true;
    }
    if (m_bSocketMode && m_hSocketObject) {
        math::Vec3 position;
        orientation o;
        if (ReadObjectSocket(m_hSocketObject, m_szSocket, &position, &o)) {
            m_vEye = position;
            m_Orientation = o;
            placed = true;
        } else {
            g_Console.Print2("No socket ", m_szSocket);
        }
    }
    return placed;
}

// Must run before the record is freed: handles are compared by pointer.
void ECamera::ForgetObject(ObjectRecord* h) {
    if (!h) return;
    if (m_hShakeObject == h) m_hShakeObject = nullptr;
    if (m_hMoveObject == h) m_hMoveObject = nullptr;
    if (m_hSocketObject == h) {
        m_hSocketObject = nullptr;
        m_bSocketMode = 0;
    }
    if (m_hLookFromObject == h) {
        m_hLookFromObject = nullptr;
        m_bLookFromObject = 0;
    }
    // Clears both the target and the angle.
    if (m_hLookAt == h) SetLookAt(nullptr, 0.0f);
}

// Slot 0 holds the menu's orientation; slot 1 is set by LookFromObject.
void ECamera::StoreOrientation() {
    m_SavedOrientation[0] = m_Orientation;
}

void ECamera::RestoreOrientation() {
    m_Orientation = m_SavedOrientation[0];
    UpdateViewMatrix();
}

// ---- Per frame ---------------------------------------------------------------------------------

void ECamera::UpdateCameraMove(float dt) {
    // The target is read every frame, so a moving object is followed. With duration 2, after 0.5 s
    // t is 0.25 and the eye is a quarter of the way. On the last frame the eye lands exactly on
    // the target and the move ends.
    if (!m_hMoveObject) return;
    m_fMoveProgress += dt;
    if (m_fMoveProgress > m_fMoveDuration) m_fMoveProgress = m_fMoveDuration;
    const float t = m_fMoveDuration > 0.0f ? m_fMoveProgress / m_fMoveDuration : 1.0f;
    math::Vec3 target;
    GetObjectPosition(m_hMoveObject, &target);
    m_vEye = m_vMoveStartEye + (target - m_vMoveStartEye) * t;
    orientation o = m_MoveStartOrientation;
    orientation targetOrientation;
    GetObjectOrientation(m_hMoveObject, &targetOrientation);
    o.Slerp(targetOrientation, t);
    m_Orientation = o;
    if (m_fMoveProgress >= m_fMoveDuration) m_hMoveObject = nullptr;
}

void ECamera::UpdateSocketMode(float dt) {
    // The mode ends when its time reaches 0, dropping the object as well.
    if (!m_bSocketMode) return;
    m_fSocketTime -= dt;
    if (m_fSocketTime <= 0.0f) {
        m_fSocketTime = 0;
        m_bSocketMode = 0;
        m_hSocketObject = nullptr;
    }
}

// The zoom rises at 1 per second while held and falls at 2 per second, so from 1 back to 0 takes
// 0.5 s.
void ECamera::UpdateSniperZoom(float dt) {
    if (m_bSniperView)
        m_fSniperZoom += dt;
    else
        m_fSniperZoom -= 2.0f * dt;
    if (m_fSniperZoom < 0.0f) m_fSniperZoom = 0.0f;
    if (m_fSniperZoom > 1.0f) m_fSniperZoom = 1.0f;
    if (!worldhooks::Installed().IntroHoldsFov()) CurrentFOV = FOV + m_fSniperZoom * 0.25f;
    // Cleared every frame, so the player must call SetSniperView on each frame the scope is up.
    m_bSniperView = 0;
    // The variable overrides both the zoom and the intro hold.
    if (worldhooks::Installed().IsVariableSet("sniper_view")) CurrentFOV = 0.35f;
}

void ECamera::UpdateListener(float dt) {
    const float* eye = m_vEye.data();
    g_SoundMgr.SetListenerPosition(eye);
    g_SoundMgr.SetListenerOrientation(m_ViewOrientation.forward.data(), m_ViewOrientation.up.data());
    m_fListenerTimer += dt;
    // The timer keeps growing while sound is off, so the first frame with sound commits at once.
    if (sound && m_fListenerTimer >= kListenerInterval) {
        m_fListenerTimer = 0;
        m_vListenerFront = m_ViewOrientation.forward;
        m_vListenerTop = m_ViewOrientation.up;
        m_vListenerEye = m_vEye;
        g_SoundMgr.CommitListener();
    }
}

// Shakes step first, so their offsets are current when UpdateViewMatrix runs near the end. The
// projection is rebuilt each frame because the sniper zoom changes CurrentFOV. The listener comes
// last, so it uses the view orientation just built.
void ECamera::Update(float frameTime) {
    m_fFrameTime = frameTime;
    if (m_Shake.bOn) StepShake(m_Shake, frameTime, m_Shake.vSource, true);
    if (m_ConstantShake.bOn) {
        // The constant shake's source follows its cause every frame.
        if (m_hShakeObject) GetObjectPosition(m_hShakeObject, &m_ConstantShake.vSource);
        StepShake(m_ConstantShake, frameTime, m_ConstantShake.vSource, false);
    }
    UpdateCameraMove(frameTime);
    UpdateSocketMode(frameTime);
    UpdateSniperZoom(frameTime);
    SetProjection();
    UpdateViewMatrix();
    UpdateListener(frameTime);
}

// ---- Save block ------------------------------------------------------------------------------------

// Shake image: the timed shake at 0 (params 0, on 40, source 44, phases 56,
// amplitudes 68, periods 80, offsets 92, remaining 104, sign 108), the
// constant shake at 112 (params 112, on 152, phases 156, amplitudes 168,
// periods 180, offsets 192), the causing object at 204 (a pointer slot,
// written 0) and the constant shake's sign at 208.
#define ZT_CAMERA_SHAKE_IMAGE(X)                                                                             \
    ZT_SHAKE_SCREEN_PARAMS_IMAGE(X, 0, m_Shake.Params)                                                       \
    X(40, m_Shake.bOn)                                                                                       \
    X(44, m_Shake.vSource)                                                                                   \
    X(56, m_Shake.fPhase)                                                                                    \
    X(68, m_Shake.fAmplitude)                                                                                \
    X(80, m_Shake.fPeriod)                                                                                   \
    X(92, m_Shake.fOffset)                                                                                   \
    X(104, m_Shake.fRemaining)                                                                               \
    X(108, m_Shake.fSign)                                                                                    \
    ZT_SHAKE_SCREEN_PARAMS_IMAGE(X, 112, m_ConstantShake.Params)                                             \
    X(152, m_ConstantShake.bOn)                                                                              \
    X(156, m_ConstantShake.fPhase)                                                                           \
    X(168, m_ConstantShake.fAmplitude)                                                                       \
    X(180, m_ConstantShake.fPeriod)                                                                          \
    X(192, m_ConstantShake.fOffset)                                                                          \
    X(208, m_ConstantShake.fSign)

void ECamera::WriteShakeImage(uint8_t* image) const {
    // The zeroing fills what the list leaves out, such as the pointer slot at 204.
    std::memset(image, 0, SHAKE_IMAGE_SIZE);
    const saveio::ImageWriter field{image};
    ZT_CAMERA_SHAKE_IMAGE(ZT_IMAGE_FIELD)
}

void ECamera::ReadShakeImage(const uint8_t* image) {
    const saveio::ImageReader field{image};
    ZT_CAMERA_SHAKE_IMAGE(ZT_IMAGE_FIELD)
    // The causing object is not saved: the constant shake stays where it was.
    m_hShakeObject = nullptr;
}

// An object the block names: a presence byte, then its name.
struct NamedObject {
    // The name is written or read only when present is nonzero.
    uint8_t present = 0;
    char name[ObjectRecord::NAME_LEN] = {};
};

// What the block holds beside the camera's own fields: the shake image, the
// field of view (a global), the objects by name and the values a load passes
// over (the move's and look's flags, which the objects found tell again, the
// shake's cause, the menu orientation written twice and the look target).
struct ECamera::BlockExtra {
    uint8_t shake[SHAKE_IMAGE_SIZE] = {};
    float fov = 0;
    uint8_t moveActive = 0, lookFromSet = 0, shakeCause = 0;
    NamedObject moveObject, socketObject;
    orientation menuAgain;
    math::Vec3 target;
};

namespace {

template <class IO> void ObjectName(IO& io, NamedObject& o) {
    io.Byte(o.present);
    if (o.present) io.String(o.name, sizeof o.name);
}

NamedObject NameOf(const ObjectRecord* h) {
    NamedObject o;
    if (h) {
        o.present = 1;
        // Names longer than NAME_LEN - 1 are cut.
        std::snprintf(o.name, sizeof o.name, "%s", h->szName);
    }
    return o;
}

ObjectRecord* FindNamed(const NamedObject& o) {
    return o.present ? g_Engine.FindObjectByName(o.name) : nullptr;
}

} // namespace

// One list serves writing, loading and the check, so their order cannot drift apart; changing the
// order or a field's type changes the save format. m_vListenerTop is listed twice, and on load the
// later value is the one kept.
template <class IO> void ECamera::BlockFields(IO& io, BlockExtra& x) {
    io.Raw(x.shake, SHAKE_IMAGE_SIZE);
    io.Byte(m_bSniperView);
    io.F32(m_fSniperZoom);
    io.F32(x.fov);
    // Camera move.
    io.Byte(x.moveActive);
    io.Vec(m_vMoveStartEye);
    io.Orient(m_MoveStartOrientation);
    io.F32(m_fMoveDuration);
    io.F32(m_fMoveProgress);
    ObjectName(io, x.moveObject);
    // Look from a socket.
    io.Byte(m_bSocketMode);
    ObjectName(io, x.socketObject);
    io.String(m_szSocket, sizeof m_szSocket);
    io.F32(m_fSocketTime);
    // Look from an object.
    io.Byte(x.lookFromSet);
    io.Byte(m_bLookFromObject);
    io.String(m_szLookFromObject, sizeof m_szLookFromObject);
    io.F32(m_fLookFromObjectFov);
    // Projection and colours.
    io.Byte(x.shakeCause);
    io.Byte(m_bOrthographic);
    io.U32(m_dwClearColor);
    io.F32(m_fOrthoSize);
    io.F32(m_fFarZ);
    io.F32(m_fNear);
    io.F32(m_fFrameTime);
    // Orientations: current, menu (twice), look mode, last view.
    io.Orient(m_Orientation);
    io.Orient(m_SavedOrientation[0]);
    io.Orient(x.menuAgain);
    io.Orient(m_SavedOrientation[1]);
    io.Orient(m_ViewOrientation);
    io.Vec(m_vListenerTop);
    io.Vec(x.target);
    io.Vec(m_vListenerEye);
    io.Vec(m_vEye);
    io.Vec(m_vListenerFront);
    io.Vec(m_vListenerTop);
}

// Pointers go out as names. The move, look and cause flags and the target (eye + forward) are
// written, and a load reads past them.
void ECamera::Save(std::FILE* f) {
    if (!f) return;
    auto x = std::make_unique<BlockExtra>();
    WriteShakeImage(x->shake);
    x->fov = CurrentFOV;
    x->moveActive = m_hMoveObject != nullptr;
    x->moveObject = NameOf(m_hMoveObject);
    x->socketObject = NameOf(m_hSocketObject);
    x->lookFromSet = m_hLookFromObject != nullptr;
    x->shakeCause = m_hShakeObject != nullptr;
    x->menuAgain = m_SavedOrientation[0];
    x->target = m_vEye + m_Orientation.forward;
    saveio::Writer out(f);
    BlockFields(out, *x);
}

// Static: the block is read into a heap scratch camera, so the live camera is untouched.
void ECamera::CheckSave(savecheck::Walk& w) {
    // Read into a scratch camera: the check changes nothing.
    auto scratch = std::make_unique<ECamera>();
    auto x = std::make_unique<BlockExtra>();
    savecheck::Reader in(w);
    scratch->BlockFields(in, *x);
}

// After the fields, the shake image is decoded and the shake's cause dropped; CurrentFOV is
// restored; then the objects are looked up by name. The look-from-object name comes from
// m_szLookFromObject, not from a NamedObject.
void ECamera::Load(std::FILE* f) {
    if (!f) return;
    auto x = std::make_unique<BlockExtra>();
    saveio::Reader in(f);
    BlockFields(in, *x);
    ReadShakeImage(x->shake);
    CurrentFOV = x->fov;
    // A move object whose name is no longer found ends the move.
    m_hMoveObject = FindNamed(x->moveObject);
    m_hSocketObject = FindNamed(x->socketObject);
    if (!m_hSocketObject) m_bSocketMode = 0;
    m_hLookFromObject = m_bLookFromObject ? g_Engine.FindObjectByName(m_szLookFromObject) : nullptr;
    if (!m_hLookFromObject) m_bLookFromObject = 0;
    // Rebuilds the projection and view from the restored fields, sending them to the device if
    // there is one.
    SetProjection();
    UpdateViewMatrix();
}
