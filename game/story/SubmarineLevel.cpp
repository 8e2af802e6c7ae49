/*
 * Drives a submarine scene object every frame while the world holds both the hull and its cannon.
 * Init looks up the hull, the cannon and MARKERS pairs of marker objects, and keeps the hull's
 * starting place and orientation as a base. Update then runs its steps in a fixed order. The hull
 * is steered toward the submarine marker paired with the player marker nearest the player, then
 * heaved and pitched around that base. The cannon is turned toward the player and, while the
 * script variable VARIABLE is set, fires rockets after random pauses with random aim errors. Each
 * missing asset is named in the console once per world, through a bit set that Init clears.
 */
#include "game/story/SubmarineLevel.h"

#include <cmath>
#include <cstdio>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "game/scripts/GameAI.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

SubmarineLevel g_SubmarineLevel;

namespace {

constexpr const char* kSubmarine = "l8_Submarine";
constexpr const char* kDzialko = "l8_dzialko";
constexpr const char* kMuzzleSocket = "blik";
constexpr const char* kWaveSockets[2] = {"fala_lp", "fala_lt"};

} // namespace

void SubmarineLevel::Init() {
    // Clearing the told bits here lets each lack be named once again in every new world.
    m_dwToldLacks = 0;
    // Unset at every world's open, with or without the submarine: a world
    // without it must not inherit a cannon's leave to fire.
    g_GameAI.UnsetVariable(VARIABLE, nullptr);
    m_hSubmarine = g_Engine.FindObjectByName(kSubmarine);
    // The early returns leave m_bActive unset, so Update does nothing in a world that lacks the
    // hull or the cannon.
    if (!m_hSubmarine) return;
    m_hDzialko = g_Engine.FindObjectByName(kDzialko);
    if (!m_hDzialko) return;
    char name[32];
    // Markers are found by name with the index appended, 0 to MARKERS - 1. A missing one stays
    // null, and FollowPlayer skips it.
    for (int i = 0; i < MARKERS; ++i) {
        std::snprintf(name, sizeof name, "l8_MarkerSubmarine%i", i);
        m_hMarkerSubmarine[i] = g_Engine.FindObjectByName(name);
        std::snprintf(name, sizeof name, "l8_MarkerGracza%i", i);
        m_hMarkerGracza[i] = g_Engine.FindObjectByName(name);
    }
    m_bActive = true;
    m_iMarker = 0;
    // m_vPos is the hull's base position without the heave. UpdateBob adds the heave to a copy, so
    // the heave never builds up in it.
    GetObjectPosition(m_hSubmarine, &m_vPos);
    GetObjectOrientation(m_hSubmarine, &m_Orientation);
    m_fWaveTimer = 0.0f;
}

void SubmarineLevel::Destroy() {
    m_bActive = false;
    m_hSubmarine = m_hDzialko = nullptr;
    for (int i = 0; i < MARKERS; ++i)
        m_hMarkerSubmarine[i] = m_hMarkerGracza[i] = nullptr;
    g_GameAI.UnsetVariable(VARIABLE, nullptr);
}

void SubmarineLevel::Update() {
    if (!m_bActive) return;
    // Every step below reads this frame time, so it is taken once before them.
    m_fDt = g_Engine.m_fFrameTime;
    FollowPlayer();
    UpdateBob();
    AimCannon();
    UpdateCannon();
    UpdateWaves();
}

void SubmarineLevel::FollowPlayer() {
    const math::Vec3& player = g_Player.m_vPosition;
    int nearest = -1;
    float best = 0.0f;
    for (int i = 0; i < MARKERS; ++i) {
        if (!m_hMarkerGracza[i]) continue;
        math::Vec3 at;
        GetObjectPosition(m_hMarkerGracza[i], &at);
        const float d = math::Vec3Distance(at, player);
        // Strictly nearer: on equal distances the lower index keeps it.
        if (nearest < 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    // With no player marker found, or with its paired submarine marker missing, the hull holds its
    // place this frame.
    if (nearest < 0 || !m_hMarkerSubmarine[nearest]) return;
    m_iMarker = uint32_t(nearest);
    math::Vec3 goal;
    GetObjectPosition(m_hMarkerSubmarine[nearest], &goal);
    // The goal takes the hull's own height, so the hull moves only across the water and never
    // climbs toward a marker.
    goal.y = m_vPos.y;
    const math::Vec3 way = goal - m_vPos;
    const float d = math::Vec3Length(way);
    // Within ARRIVED_DISTANCE the hull stops. This also keeps d well away from zero in the
    // division below.
    if (d < ARRIVED_DISTANCE) return;
    // The step is SPEED times the frame time, cut to the remaining distance so the hull cannot
    // overshoot. For example, 100 units away with dt 0.05, it moves 3 units along the unit
    // direction.
    m_vPos += way / d * std::fmin(d, m_fDt * SPEED);
}

void SubmarineLevel::UpdateBob() {
    m_fBobPhase += m_fDt * BOB_RATE;
    // Wrapping keeps the phase small, so sin keeps its precision over a long stay in the level.
    if (m_fBobPhase > math::kTwoPi) m_fBobPhase -= math::kTwoPi;
    math::Vec3 at = m_vPos;
    at.y += std::sin(m_fBobPhase) * BOB_HEIGHT;
    orientation o = m_Orientation;
    // The pitch follows the same wave PITCH_LAG radians later, about the hull's right axis, by at
    // most PITCH. It is applied to a copy of the stored orientation, so rotations never
    // accumulate.
    o.Rotate(o.right, std::sin(m_fBobPhase + PITCH_LAG) * PITCH);
    SetObjectPositionAndOrientation(m_hSubmarine, at, o, false);
}

void SubmarineLevel::AimCannon() {
    math::Vec3 at;
    GetObjectPosition(m_hDzialko, &at);
    // Only the horizontal direction to the player is used, so the cannon turns about the vertical
    // and never tilts.
    const math::Vec3 flat = math::Vec3FlatNormalize(g_Player.m_vPosition - at);
    // Straight above or below there is no heading to turn to: the cannon keeps its own.
    if (math::Vec3LengthSq(flat) == 0.0f) return;
    orientation o;
    o.InitDirection(flat);
    SetObjectOrientation(m_hDzialko, o);
}

void SubmarineLevel::UpdateCannon() {
    // Under the letterbox there are no shots, and the timer is frozen rather than counted down.
    if (WideScreen || g_Panel.m_bSoftLetterbox) return;
    m_fShotTimer -= m_fDt;
    // The timer keeps running below zero while VARIABLE is unset, so the first frame the script
    // sets it brings a shot at once.
    if (m_fShotTimer > 0.0f) return;
    if (!g_GameAI.IsSet(VARIABLE)) return;
    // The next pause is SHOT_PAUSE plus a random draw bounded by SHOT_PAUSE_RAND.
    m_fShotTimer = RandomFloat(SHOT_PAUSE_RAND) + SHOT_PAUSE;
    Fire(g_Player.m_vPosition);
}

// A value within SIDE_DEAD_ZONE of zero goes to the zone's edge on its own side, with zero
// counting as positive. For example, 0.01 gives 0.03, -0.02 gives -0.03, and 0.07 stays 0.07.
float SubmarineLevel::SideError(float a) {
    if (a >= 0.0f && a < SIDE_DEAD_ZONE) return SIDE_DEAD_ZONE;
    if (a < 0.0f && a > -SIDE_DEAD_ZONE) return -SIDE_DEAD_ZONE;
    return a;
}

void SubmarineLevel::Fire(const math::Vec3& player) {
    math::Vec3 muzzle;
    orientation socket;
    if (!ReadObjectSocket(m_hDzialko, kMuzzleSocket, &muzzle, &socket)) {
        // Without its socket the shot leaves from the cannon's own place.
        Tell(NO_MUZZLE, "no socket blik on", kDzialko);
        GetObjectPosition(m_hDzialko, &muzzle);
    }
    const math::Vec3 toPlayer = math::Vec3Normalize(player - muzzle);
    orientation aim;
    if (math::Vec3LengthSq(toPlayer) > 0.0f)
        aim.InitDirection(toPlayer);
    else
        GetObjectOrientation(m_hDzialko, &aim);
    // The flash is spawned before the error rotations, so it points straight at the player while
    // the rocket does not.
    if (!g_FxMgr.SpawnFxByName(FLASH_FX, &muzzle, &aim)) Tell(NO_FLASH_FX, "no effect", FLASH_FX);
    aim.Rotate(aim.right, -RandomFloat(LIFT_ERROR));
    const float side = RandomFloat(SIDE_ERROR);
    // The side error is the difference of two draws, so it can fall either way. SideError then
    // keeps it clear of zero.
    aim.Rotate(aim.up, SideError(side - RandomFloat(SIDE_ERROR)));
    // A missing item description is only reported; the launch is still tried.
    if (!g_ItemMgr.FindDescription(ROCKET_ITEM)) Tell(NO_ROCKET_ITEM, "no item description", ROCKET_ITEM);
    FxInstance* fx = LaunchScriptRocket(muzzle, aim, ROCKET_SPEED);
    // With no rocket there is nothing to give a sound, an owner or a parameter.
    if (!fx) return;
    if (fx->hObject) SetObjectSound(fx->hObject, ROCKET_SOUND, ROCKET_SOUND_RANGE, "");
    g_FxMgr.Cold(*fx).hOwner = m_hDzialko;
    g_FxMgr.Cold(*fx).fKeySpare = ROCKET_PARAM;
}

void SubmarineLevel::UpdateWaves() {
    m_fWaveTimer += m_fDt;
    // At most one wave is spawned per frame. The timer restarts from zero, dropping any time past
    // WAVE_INTERVAL.
    if (m_fWaveTimer < WAVE_INTERVAL) return;
    m_fWaveTimer = 0.0f;
    math::Vec3 a, b;
    orientation unused;
    if (!ReadObjectSocket(m_hSubmarine, kWaveSockets[0], &a, &unused) ||
        !ReadObjectSocket(m_hSubmarine, kWaveSockets[1], &b, &unused)) {
        Tell(NO_WAVE_SOCKETS, "no sockets fala_lp and fala_lt on", kSubmarine);
        return;
    }
    const math::Vec3 side = b - a;
    const float length = math::Vec3Length(side);
    // This picks a random point on the segment between the two sockets. Sockets at one place give
    // that place without a division by zero.
    const math::Vec3 at = length > 0.0f ? a + side / length * RandomFloat(length) : a;
    if (!g_FxMgr.SpawnFxByName(WAVE_FX, &at, nullptr)) Tell(NO_WAVE_FX, "no effect", WAVE_FX);
}

void SubmarineLevel::Tell(Lack lack, const char* what, const char* name) {
    // Each lack is printed once per world; Init clears the bits.
    if (m_dwToldLacks & lack) return;
    m_dwToldLacks |= lack;
    char line[128];
    std::snprintf(line, sizeof line, "SubmarineLevel: %s %s", what, name);
    g_Console.Print(line);
}
