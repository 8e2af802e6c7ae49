// The flight of the FX manager's physical particles: rockets and launcher
// grenades with their impacts and mortar explosions, shell casings and blood
// drops. Called from the instance step; nothing here allocates.
#include <cmath>

#include "app/FileHelpers.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "render/RayTest.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

// The mortar effect names SpawnMortarExplosion picks from: the first for textured ground of any
// other material, the second for sand or coal, the third when the probe finds no ground or the hit
// has no texture.
constexpr const char* kBlastCement = "z_wybuch_mozdzierz_cement_caly";
constexpr const char* kBlastSand = "z_wybuch_mozdzierz_piasek";
constexpr const char* kBlastAir = "z_wybuch_mozdzierz_powietrze";
// Spawned in this order at each TRAIL_STEP point along a rocket's flight of the frame.
constexpr const char* kTrail[] = {"rakieta_blik", "rakieta_ogien", "rakieta_dym"};
constexpr const char* kFloorBlood = "krew_na_ziemi";
constexpr const char* kCasingSound = "sounds\\weapons\\luska1.wav";

// KeepInertFlag passes this as both arguments to SetObjectFlags, and only while dwFlags is below
// 128, so an object that already has any flag from 128 up is left as it is.
constexpr uint32_t kInertFlag = 128;
// Sway phases advance at these rates, so a full sway cycle takes about 0.48 s for A and 0.57 s for
// B. The sideways and vertical offsets reach at most kRocketSwayReach times dt a frame.
constexpr float kRocketSwayA = 13.0f; // radians per second
constexpr float kRocketSwayB = 11.0f;
constexpr float kRocketSwayReach = 50.0f;
constexpr float kMortarRange = 5000.0f;
constexpr float kBloodRange = 5000.0f;
constexpr float kBloodLift = 2.0f;
constexpr float kBloodHalfSize = 16.0f;
constexpr float kBloodCornerProbe = 8.0f;
// Falling counts as steep when |vx| + |vz| is below 0.55 |vy|; for example, v = (10, -40, 5) gives
// 15 < 22, which is steep.
constexpr float kCasingSteep = 0.55f;
// The floor search runs from 8 above the casing to 504 below it. With no floor found, the floor is
// set 10240 below the search's bottom, so the casing keeps falling.
constexpr float kCasingFloorAbove = 8.0f;
constexpr float kCasingFloorBelow = 504.0f;
constexpr float kCasingNoFloor = 10240.0f;
// A bounce reverses and scales the vertical speed; for example, -200 becomes 70.
constexpr float kCasingBounce = -0.35f;

// Unit vector of v; a zero vector keeps its (zero) length.
math::Vec3 Direction(const math::Vec3& v) {
    const float len = math::Vec3Length(v);
    // A zero vector is divided by 1 rather than by 0.
    return v * (1.0f / (len != 0.0f ? len : 1.0f));
}

// The flight and mortar tests: a segment test leaving out one object.
bool TestSegment(const math::Vec3& from, const math::Vec3& to, ObjectFilterFn filter, ObjectRecord* left,
                 float range, uint8_t coarse, SegmentHit* hit) {
    SegmentQuery q;
    q.pStart = &from;
    q.pEnd = &to;
    q.pFilter = filter;
    q.pFilterArgument = left;
    q.bSeeThrough = 0;
    q.bCoarse = coarse;
    q.fCoarseDistance = range;
    return g_IntersectSegment.Test(q, hit);
}

void KeepInertFlag(ObjectRecord* object) {
    if (object->dwFlags < kInertFlag) SetObjectFlags(object, kInertFlag, kInertFlag);
}

void ShiftHistory(FxInstance* fx) {
    fx->vHistory[2] = fx->vHistory[1];
    fx->vHistory[1] = fx->vHistory[0];
    fx->vHistory[0] = fx->vPosition;
}

float WrapPhase(float phase) {
    // Subtracts 2 pi only once, which is enough while a frame's step stays below 2 pi; for
    // example, 6.5 becomes about 0.217.
    return phase > math::kTwoPi ? phase - math::kTwoPi : phase;
}

// A world ray test that leaves out FX objects, characters, bodies and the
// like: the ground and walls only.
bool GroundBelow(math::Vec3* from, math::Vec3* to) {
    // On a hit the point is written back through `from`, which the casing code reads as the floor
    // or landing point.
    return RayTestWorld(from, to, nullptr, 1, nullptr, 1, 1, 0) != 0;
}

} // namespace

void FxMgr::SpawnMortarExplosion(ObjectRecord* object, const math::Vec3* point) {
    if (!object || !point) return;
    const math::Vec3 below{point->x, point->y - MORTAR_PROBE, point->z};
    SegmentHit hit;
    const char* name = kBlastAir;
    // The mortar's own object is passed as the filter argument so it does not count as ground.
    if (TestSegment(*point, below, ObjectFilter10, object, kMortarRange, 0, &hit)) {
        if (const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId)) {
            const uint32_t m = t->desc.dwMaterial;
            name = m == MATERIAL_SAND || m == MATERIAL_COAL ? kBlastSand : kBlastCement;
        }
    }
    // The flag is only set around this one spawn, so the explosion it raises takes grenade sounds
    // and later spawns do not.
    m_bGrenadeSound = 1;
    SpawnFxByName(name, point, nullptr);
    m_bGrenadeSound = 0;
}

bool FxMgr::StepRocket(FxInstance* fx) {
    ObjectRecord* object = fx->hObject;
    if (!object) return false;
    const float dt = m_fFrameTime;
    KeepInertFlag(object);
    const math::Vec3 old = fx->vPosition;
    // Gravity here comes from the description, unlike a grenade's fixed gravity.
    fx->vVelocity.y -= fx->fGravity * dt;
    fx->vPosition += fx->vVelocity * dt;
    // The impact test uses this unswayed point, so the sway below shows in the drawing and the
    // object only.
    const math::Vec3 flight = fx->vPosition;

    FxInstanceCold& cold = Cold(*fx);
    cold.fWobbleA = WrapPhase(cold.fWobbleA + kRocketSwayA * dt);
    cold.fWobbleB = WrapPhase(cold.fWobbleB + kRocketSwayB * dt);
    // Reading the orientation builds any pending spin first, so forward, right and up include this
    // frame's turn.
    const orientation& o = CurrentOrientation(fx);
    fx->vPosition += o.forward * dt + o.right * (dt * kRocketSwayReach * std::sin(cold.fWobbleA)) +
                     o.up * (dt * kRocketSwayReach * std::sin(cold.fWobbleB));

    ShiftHistory(fx);
    // The trail runs back from the new position towards last frame's; for example, 100 units gives
    // s = 0, 32, 64 and 96, so four points and twelve spawns.
    const math::Vec3 back = fx->vHistory[1] - fx->vPosition;
    const float len = math::Vec3Length(back);
    const math::Vec3 d = Direction(back);
    // The trail's spawns never take this slot: rockets are not replaceable.
    for (float s = 0.0f; s < len; s += TRAIL_STEP) {
        const math::Vec3 at = fx->vPosition + d * s;
        for (const char* name : kTrail)
            SpawnFxByName(name, &at, nullptr);
    }

    SegmentHit hit;
    // The owner is left out of the test. The blast is placed at the segment's start, not at the
    // hit point.
    if (TestSegment(old, flight, ObjectFilter10, cold.hOwner, IMPACT_RANGE, 1, &hit)) {
        SpawnMortarExplosion(object, &old);
        return true;
    }
    // Only reached without a hit: an exploding rocket's object is not moved.
    SetObjectPosition(object, fx->vPosition);
    return false;
}

bool FxMgr::StepGrenade(FxInstance* fx) {
    ObjectRecord* object = fx->hObject;
    if (!object) return false;
    const float dt = m_fFrameTime;
    KeepInertFlag(object);
    const math::Vec3 old = fx->vPosition;
    // Fixed gravity, whatever the description's fGravity is.
    fx->vVelocity.y -= GRENADE_GRAVITY * dt;
    fx->vPosition += fx->vVelocity * dt;
    ShiftHistory(fx);

    SegmentHit hit;
    if (TestSegment(old, fx->vPosition, ObjectFilter10, Cold(*fx).hOwner, IMPACT_RANGE, 1, &hit)) {
        // A hit object marked bNoDamage still explodes the grenade; it only shows the hint as
        // well.
        if (hit.hObject && hit.hObject->bNoDamage) worldhooks::Installed().ShowNoDamageHint();
        SpawnMortarExplosion(object, &old);
        return true;
    }
    SetObjectPosition(object, fx->vPosition);
    return false;
}

void FxMgr::StepShellCasing(FxInstance* fx) {
    if (!fx->bMove) return;
    const float dt = m_fFrameTime;
    FxInstanceCold& cold = Cold(*fx);
    // A ray hit writes its point over prev: the casing lands there.
    math::Vec3 prev = fx->vPosition;
    // The move uses last frame's velocity, since gravity is applied after next is computed.
    math::Vec3 next = fx->vPosition + fx->vVelocity * dt;
    fx->vVelocity.y -= fx->fGravity * dt;
    const math::Vec3& v = fx->vVelocity;
    const bool steep =
        !cold.bLanded && v.y < 0.0f && std::fabs(v.x) + std::fabs(v.z) < kCasingSteep * std::fabs(v.y);

    // Free flight: not landed, not falling steeply, and the ray finds nothing between prev and
    // next.
    if (!cold.bLanded && !steep && !RayTestWorld(&prev, &next, nullptr, 1, nullptr, 1, 0, 0)) {
        fx->vPosition = next;
        if (fx->hObject) SetObjectPosition(fx->hObject, fx->vPosition);
        return;
    }
    if (!cold.bLanded) {
        fx->vVelocity.x = fx->vVelocity.z = 0.0f;
        math::Vec3 top{fx->vPosition.x, fx->vPosition.y + kCasingFloorAbove, fx->vPosition.z};
        math::Vec3 bottom{fx->vPosition.x, fx->vPosition.y - kCasingFloorBelow, fx->vPosition.z};
        // top.y holds the hit point when ground is found; the casing then rests 1 unit above it.
        cold.fFloorHeight = GroundBelow(&top, &bottom) ? top.y + 1.0f : bottom.y - kCasingNoFloor;
        cold.bLanded = 1;
    }

    // Recomputed from prev, which may now be the ray's hit point instead of the old position.
    next = prev + fx->vVelocity * dt;
    if (cold.fFloorHeight < next.y) {
        fx->vPosition = next;
    } else if (fx->vVelocity.y < -CASING_BOUNCE_SPEED) {
        fx->vPosition = {prev.x, prev.y + 1.0f, prev.z};
        fx->vVelocity.y *= kCasingBounce;
        g_SoundMgr.PlaySound3DOnce(kCasingSound, prev.data(), CASING_SOUND_RANGE);
    } else {
        fx->vPosition = {prev.x, cold.fFloorHeight, prev.z};
        fx->bMove = 0; // rests, and lives on until its life ends
    }
    if (fx->hObject) SetObjectPosition(fx->hObject, fx->vPosition);
}

bool FxMgr::StepBloodDrop(FxInstance* fx) {
    const float dt = m_fFrameTime;
    const math::Vec3 prev = fx->vPosition;
    fx->vVelocity.y -= fx->fGravity * dt;
    fx->vPosition += fx->vVelocity * dt;
    SegmentHit hit;
    if (!TestSegment(prev, fx->vPosition, ObjectFilter7, nullptr, kBloodRange, 0, &hit)) return false;

    // Any hit ends the drop. Floor blood needs a normal within about 41 degrees of up and a
    // non-empty OF list.
    if (Direction(hit.vNormal).y < BLOOD_FLAT_NORMAL_Y || !m_dwBloodDropOFCount) return true;
    const math::Vec3 point{hit.vPoint.x, hit.vPoint.y + kBloodLift, hit.vPoint.z};
    // The decal's square lies flat: its up axis turned into the horizontal,
    // then a random turn about the vertical.
    orientation o;
    const math::Vec3 right = o.right;
    o.Rotate(right, math::kPi / 2.0f);
    o.Rotate(math::Vec3{0.0f, 1.0f, 0.0f}, RandomFloat(math::kTwoPi) - math::kTwoPi);
    // Each of the four corners, at ±16 along the turned up and right axes, must find ground within
    // 8 units below it, or no decal is made.
    for (const float a : {-kBloodHalfSize, kBloodHalfSize})
        for (const float b : {-kBloodHalfSize, kBloodHalfSize}) {
            math::Vec3 corner = point + o.up * a + o.right * b;
            math::Vec3 below{corner.x, corner.y - kBloodCornerProbe, corner.z};
            if (!GroundBelow(&corner, &below)) return true;
        }
    SpawnFxByName(kFloorBlood, &point, nullptr);
    return true;
}
