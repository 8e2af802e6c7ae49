/*
 * Runs the scripted fly-by camera: Start records the current eye and orientation and picks the
 * character, then Update, once per frame, orbits a wanted eye point around the character's aim
 * point and slides the real eye towards it. The eye is carried by a bounding-box object created in
 * Init and removed in Destroy; every move is tested against the world with that box. While
 * running, each frame slows global time to 0.6, and once DURATION has passed, normal speed and the
 * start orientation are put back. The eye position itself is not restored.
 */
#include "world/ObeCamera.h"

#include <cmath>

#include "app/Console.h"
#include "app/Options.h"
#include "physics/MovePlayerSlide.h"
#include "platform/math/Math.h"
#include "world/ActionHooks.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/WorldHooks.h"

ObeCamera g_ObeCamera;

namespace {

constexpr float kRaise = 64.0f;     // the character's middle above its feet
constexpr float kHeadRaise = 24.0f; // aim above the head node
constexpr float kOrbitRadius = 256.0f;
constexpr float kOrbitHeight = 96.0f;
constexpr float kOrbitSpeed = -0.4f; // radians per second about the vertical
constexpr float kSlideStep = 20.0f;  // the box moves in steps of this length
constexpr float kFarMove = 320.0f;   // beyond this the eye jumps, nearer it eases in
constexpr float kFarMoveShare = 0.98f;
constexpr float kMaxFarMove = 960.0f;
constexpr float kEaseRate = 2.0f; // share of the remaining way per second

const actionhooks::Characters& Characters() {
    return actionhooks::Installed().characters;
}

// The character's first body: its skinned mesh.
ObjectRecord* CharacterBody(const strpostac* p) {
    // A null character gives no body, and the callers below treat that as "no readable position".
    return p ? Characters().Objects(p).hBodies[0] : nullptr;
}

math::Vec3 CharacterPosition(const strpostac* p) {
    math::Vec3 position;
    // Without a body the position stays as the vector's default construction leaves it.
    if (ObjectRecord* body = CharacterBody(p)) GetObjectPosition(body, &position);
    return position;
}

} // namespace

void ObeCamera::Init() {
    // When creation fails, the eye later moves with no collision test at all, since MoveEye
    // accepts every step without a box.
    m_hCameraBoundingBox = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\kamera.x", 128, 0);
    if (!m_hCameraBoundingBox) g_Console.Print("m_hCameraBoundingBox FAILED");
    m_bRunning = 0;
}

void ObeCamera::Destroy() {
    if (m_hCameraBoundingBox) g_Engine.DeleteObject(m_hCameraBoundingBox);
    m_hCameraBoundingBox = nullptr;
    m_bRunning = 0;
    m_pTarget = nullptr;
}

void ObeCamera::Start(strpostac* character) {
    // A second Start while running is ignored; the running fly-by keeps its target.
    if (m_bRunning || !character) return;
    g_Console.Print("Start OBE za skryptu");
    m_bRunning = 1;
    m_bLookAtCharacter = 1;
    m_fElapsed = 0;
    m_pTarget = character;
    m_vStartEye = g_Camera.GetPosition();
    g_Camera.GetOrientation(&m_StartOrientation);
    const math::Vec3 target = CharacterPosition(character) + math::Vec3(0, kRaise, 0);
    m_fStartDistance = math::Vec3Length(target - m_vStartEye);
    m_fCappedDistance = m_fStartDistance;
    // A far start moves the eye MAX_START_DISTANCE along the line to the target: with a target
    // 2000 away, the eye jumps 1600 towards it and m_fCappedDistance becomes 1600.
    if (m_fStartDistance > MAX_START_DISTANCE) {
        const math::Vec3 dir = (target - m_vStartEye) / m_fStartDistance;
        m_vStartEye += dir * MAX_START_DISTANCE;
        m_fCappedDistance = MAX_START_DISTANCE;
    }
    m_vEye = m_vStartEye;
    if (m_hCameraBoundingBox) SetObjectPosition(m_hCameraBoundingBox, m_vEye);
}

math::Vec3 ObeCamera::AimPoint() const {
    ObjectRecord* body = CharacterBody(m_pTarget);
    math::Vec3 aim;
    if (m_bLookAtCharacter) {
        // With m_bLookAtCharacter set, the spine node is aimed at; otherwise the head node is
        // aimed at, raised by kHeadRaise.
        if (GetObjectNodePosition(body, "Bip01_Spine1", &aim)) return aim;
    } else if (GetObjectNodePosition(body, "Bip01_Head", &aim)) {
        return aim + math::Vec3(0, kHeadRaise, 0);
    }
    // A body without readable nodes: its middle.
    return CharacterPosition(m_pTarget) + math::Vec3(0, kRaise, 0);
}

void ObeCamera::MoveEye(const math::Vec3& wanted, float frameTime) {
    const math::Vec3 way = wanted - m_vEye;
    const float remaining = math::Vec3Length(way);
    if (remaining <= 0.0f) return;
    float move;
    // Far away, most of the way is covered in one frame: with 1000 left, the move is min(980, 960)
    // = 960, taken as 48 steps of 20. Near, it eases: with 100 left and a 0.02 s frame, the move
    // is 100 × 0.04 = 4.
    if (remaining > kFarMove) {
        move = std::fmin(remaining * kFarMoveShare, kMaxFarMove);
    } else {
        move = remaining * std::fmin(1.0f, kEaseRate * frameTime);
    }
    const math::Vec3 dir = way / remaining;
    // Steps of the box: a blocked step keeps only its free components, so
    // the eye slides along a wall.
    while (move > 0.0f) {
        const float length = std::fmin(move, kSlideStep);
        move -= length;
        const math::Vec3 step = dir * length;
        const math::Vec3 next = m_vEye + step;
        if (!m_hCameraBoundingBox || g_MovePlayerSlide.IsPositionFree(m_hCameraBoundingBox, next)) {
            m_vEye = next;
        } else {
            // The axes are tried in order x, y, z, each from the eye as already moved, so a wall
            // across x still lets the y and z parts through.
            const math::Vec3 axes[3] = {{step.x, 0, 0}, {0, step.y, 0}, {0, 0, step.z}};
            for (const math::Vec3& a : axes)
                if (g_MovePlayerSlide.IsPositionFree(m_hCameraBoundingBox, m_vEye + a)) m_vEye += a;
        }
        // The box is kept at the eye after every step, so the next step's test starts from where
        // the eye really is.
        if (m_hCameraBoundingBox) SetObjectPosition(m_hCameraBoundingBox, m_vEye);
    }
}

void ObeCamera::Update(float frameTime) {
    if (!m_bRunning) return;
    // Time is forced to 0.6 on every running frame, so other code that changes GlobalTimeSpeed
    // meanwhile is overridden.
    GlobalTimeSpeed = 0.6f;
    m_fElapsed += frameTime;

    const math::Vec3 aim = AimPoint();
    const math::Vec3 player = worldhooks::Installed().PlayerPosition();
    // The orbit starts on the line from the player through the aim point, taken flat; if the
    // player stands right on it, +z is used.
    math::Vec3 dir(aim.x - player.x, 0, aim.z - player.z);
    const float length = math::Vec3Length(dir);
    dir = length > 0.0f ? dir / length : math::Vec3(0, 0, 1);
    // The start direction turns by kOrbitSpeed × elapsed: after the full 2.5 s it has turned -1
    // radian.
    dir = math::Vec3TransformNormal(dir, math::MatrixRotationY(kOrbitSpeed * m_fElapsed));
    // The wanted eye lies 256 beyond the aim point, as seen from the player, and 96 above it.
    const math::Vec3 wanted = aim + dir * kOrbitRadius + math::Vec3(0, kOrbitHeight, 0);
    MoveEye(wanted, frameTime);

    const math::Vec3 look = aim - m_vEye;
    orientation o;
    // A zero look vector leaves the orientation as default-constructed.
    if (math::Vec3LengthSq(look) > 0.0f) o.SetDirection(math::Vec3Normalize(look));
    g_Camera.SetPosition(m_vEye);
    g_Camera.SetOrientation(o);
    if (m_bLookAtCharacter) Characters().FacePoint(m_pTarget, m_vEye);

    // Only the orientation is restored; the camera stays where the fly-by left it until other code
    // moves it.
    if (m_fElapsed > DURATION) {
        m_bRunning = 0;
        GlobalTimeSpeed = 1.0f;
        g_Camera.SetOrientation(m_StartOrientation);
    }
}

strpostac* ObeCamera::FindPostacById(uint32_t id) {
    // Id 0 is answered with null without asking the character list.
    return id == 0 ? nullptr : Characters().FindLivingById(id);
}
