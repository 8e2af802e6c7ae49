// The player's health: regeneration, damage scaled by difficulty, bullets and
// blasts, death and its hand-over to a level script, and the hero's body
// sounds (footsteps by surface, voices, the heartbeat).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/player/Player.h"
#include "actors/player/PlayerShared.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

using namespace player;

namespace {

// ChangeHealth ignores every change up to and including level frame 59, so health, regeneration
// and the pulse only start from frame 60.
constexpr int32_t kHealthFromFrame = 59;
// With God set, a fall below the death threshold of 1 is raised to this, just above it, so the
// next check passes again.
constexpr float kGodHealth = 1.01f;
constexpr float kPulseInterval = 4.5f;
// Seconds of play, counted by m_fTimeSinceWorldStart, before TakeDamage passes damage on; the hit
// direction is still shown before then.
constexpr float kDamageAfterStart = 5.0f;
// Seconds after a load in which TakeDamage cuts damage to a fifth and OnBulletHit ignores hits
// while health is under 25.
constexpr float kSoftLoadWindow = 4.0f;
// Base blast radius; a power above 1 scales it. The screen shakes out to 8 radii, but damage
// reaches only 1 radius.
constexpr float kBlastRadius = 480.0f;
constexpr float kHeartbeatHealth = 40.0f;
// Least time, in seconds, that m_fOuchTimer must reach between two ouch voices.
constexpr float kOuchInterval = 3.0f;

// Damage to the player by difficulty 0..3: of characters' shots and of blasts.
constexpr float kDamageFactor[4] = {0.9f, 1.25f, 1.65f, 2.4f};
// Both tables are read through DifficultyIndex, so a Difficulty outside 0..3 uses the nearest end
// entry.
constexpr float kBlastFactor[4] = {1.0f, 1.6f, 2.2f, 4.0f};

// Keeps the index within the four entries of both tables.
int32_t DifficultyIndex() {
    return std::clamp(Difficulty, 0, 3);
}

// Random 1..n (inclusive) or 0..n-1 by the base given.
int32_t RandomFrom(int32_t base, int32_t count) {
    // RandomFrom(1, 3) gives 1..3 and RandomFrom(0, 5) gives 0..4; count must not be zero, since
    // it is the divisor.
    return base + os::Rand() % count;
}

bool SavedGameJustLoaded() {
    return Game().JustLoaded() && Game().SecondsSinceLoad() < kSoftLoadWindow;
}

} // namespace

// True only when neither letterbox is up; damage, blasts and the heartbeat all depend on it.
bool CPlayer::NoLetterbox() {
    return !Game().Letterbox() && !Game().SecondLetterbox();
}

// Every call, damage or not, also applies one frame of regeneration, so this is the one path for
// health. The two unnamed arguments are ignored.
void CPlayer::ChangeHealth(float delta, int32_t, uint32_t) {
    // While any of these hold, nothing changes: not health, the pulse countdown or the heartbeat.
    if (PlayerDead || MissionFailed || LevelFrame() <= kHealthFromFrame || g_Engine.m_bWorldPaused ||
        Game().Letterbox())
        return;
    const float dt = m_fDt;
    // Taken before the delta so that the pulse can tell a crossing of 50.
    const bool wasHealthy = PlayerHealth >= 50.0f;
    PlayerHealth += delta;
    if (delta < 0.0f) m_fTimeSinceDamage = 0;

    // Regeneration per second: 4 standing, 2 walking, 1.1 running, 8 crouched and still; ×1.2 on
    // difficulty 0, ×0.7 on 3. Crouched on difficulty 0 gives 9.6 a second, or 0.16 in a 60th of a
    // second.
    if (PlayerHealth < PlayerMaxHealth) {
        float rate = 4.0f;
        if (m_bMoving)
            rate = m_bRunning ? 1.1f : 2.0f;
        else if (m_bCrouched)
            rate = 8.0f;
        if (Difficulty == 0) rate *= 1.2f;
        if (Difficulty == 3) rate *= 0.7f;
        PlayerHealth = std::min(PlayerHealth + rate * dt, PlayerMaxHealth);
    }
    // Also raises health below zero back to 0 before the death check.
    PlayerHealth = std::clamp(PlayerHealth, 0.0f, PlayerMaxHealth);

    // The low-health pulse: once on falling under 50, every 4.5 s under 20.
    m_fPulseCountdown -= dt;
    // The countdown keeps falling between pulses; a crossing of 50 while it is still positive
    // gives no pulse.
    if ((PlayerHealth < 20.0f || (wasHealthy && PlayerHealth < 50.0f)) && m_fPulseCountdown < 0.0f) {
        g_PostProcess.m_fRedTintTime = 1.0f;
        g_PostProcess.m_fMotionBlurTime = 1.0f;
        m_fPulseCountdown = kPulseInterval;
    }

    // Death comes below 1, not at 0.
    if (PlayerHealth < 1.0f) {
        StopHeartbeat();
        // A level that handles the death itself takes it over once.
        const worldhooks::Hooks& script = worldhooks::Installed();
        // The variable is unset after one use, so the next death takes the normal path; the early
        // return skips the heartbeat update.
        if (script.IsVariableSet("HandlePlayerDeath")) {
            PlayerHealth = PlayerMaxHealth;
            g_Engine.FireAction("PlayerDeathHandler", 0);
            script.UnsetVariable("HandlePlayerDeath", nullptr);
            return;
        }
        if (God)
            PlayerHealth = kGodHealth;
        else
            HandleDeath();
    }
    // After HandleDeath, PlayerDead is set, so this call stops the heartbeat rather than starting
    // it.
    UpdateHeartbeat();
}

void CPlayer::TakeDamage(float damage, const math::Vec3& source) {
    if (PlayerDead || MissionFailed || !NoLetterbox() || g_Engine.m_bWorldPaused) return;
    // For example, 10 damage on difficulty 2 becomes 16.5, and 3.3 within the window after a load.
    damage *= kDamageFactor[DifficultyIndex()];
    if (SavedGameJustLoaded()) damage *= 0.2f;
    if (m_fTimeSinceWorldStart > kDamageAfterStart) ChangeHealth(-damage);
    Game().ShowHitDirection(source);
}

void CPlayer::OnBulletHit(const ItemDescription* weapon, const SegmentHit* shot, ObjectRecord* shooter,
                          int32_t, float factor) {
    // Only a hit on this player's own object by a shooter that isn't the player counts, and none
    // while the ObeCamera runs.
    if (!shooter || IsPlayerObject(shooter) || !shot || !shot->hObject || shot->hObject != m_hObject ||
        g_ObeCamera.IsRunning())
        return;
    // This return also skips the sound, the shake and the blood.
    if (SavedGameJustLoaded() && PlayerHealth < 25.0f) return;
    if (m_bOnLadder) LeaveLadder();

    char file[64];
    std::snprintf(file, sizeof file, "sounds\\hero\\wcialo%i.wav", RandomFrom(1, 3));
    g_SoundMgr.PlaySound3DOnce(file, shot->vPoint.data(), 1024.0f);
    PlayOuchVoice();

    // Standing on a cart or in a cage softens the hit.
    const char* ground = m_hGroundObject ? m_hGroundObject->szName : "";
    const bool soft = strcasecmp(ground, "wozek") == 0 || strcasecmp(ground, "klatka") == 0;
    const float enemyHit = weapon ? weapon->fEnemyHit : 0.0f;
    // Before difficulty the damage is 0.6375 of fEnemyHit, ×0.7 on soft ground, times factor:
    // fEnemyHit 20 with factor 1 gives 12.75. Without a weapon it is zero, but the sound and shake
    // still play.
    const float damage = enemyHit * 1.5f * 0.5f * (soft ? 0.7f : 1.0f) * 0.85f * factor;
    math::Vec3 from;
    GetObjectPosition(shooter, &from);
    TakeDamage(damage, from);
    // PlayerDead can only have become set inside TakeDamage just above, so this marks this shot as
    // the killing one; the shooter's place is kept 64 higher.
    m_bKillerKnown = PlayerDead != 0;
    if (m_bKillerKnown) m_vKillerPosition = from + math::Vec3(0.0f, 64.0f, 0.0f);

    if (!soft) g_FxMgr.SpawnFxByName("z_E_krew_00", &shot->vPoint, nullptr);
    ShakeScreenParams shake;
    shake.bOn = 1;
    shake.fAmplitude1 = 0.5f, shake.fPeriod1 = 0.5f;
    shake.fAmplitude2 = 0.2f, shake.fPeriod2 = 0.3f;
    shake.fAmplitude3 = 0.05f, shake.fPeriod3 = 0.3f;
    shake.fDistance = 240.0f;
    shake.fDuration = 1.6f;
    g_Camera.ShakeScreen(shake, shot->vPoint);
    m_fTimeSinceHit = 0;
}

// A power of 2 gives a radius of 960: shake out to 7680, damage within 960.
void CPlayer::OnExplosion(const math::Vec3& position, float power) {
    const float radius = power > 1.0f ? kBlastRadius * power : kBlastRadius;
    const float d = math::Vec3Distance(m_vEye, position);
    // Beyond 8 radii even m_fTimeSinceExplosion is left alone.
    if (d > 8.0f * radius) return;
    m_fTimeSinceExplosion = 0;
    ShakeScreenParams shake;
    shake.bOn = 1;
    shake.fAmplitude1 = 3.8f, shake.fPeriod1 = 0.6f;
    shake.fAmplitude2 = 1.6f, shake.fPeriod2 = 0.5f;
    shake.fAmplitude3 = 0.4f, shake.fPeriod3 = 0.4f;
    shake.fDistance = 6.0f * radius;
    shake.fDuration = 2.2f;
    g_Camera.ShakeScreen(shake, position);
    // The shake above plays even in letterbox or pause; only damage is gated below.
    if (d > radius) return;

    // Only a blast in the open reaches him.
    const math::Vec3 from = position + math::Vec3(0.0f, 16.0f, 0.0f);
    // Any hit on the segment, from 16 over the blast to 64 over the eye, blocks all damage.
    const math::Vec3 to = m_vEye + math::Vec3(0.0f, 64.0f, 0.0f);
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = ObjectFilter2;
    SegmentHit hit;
    if (g_IntersectSegment.Test(query, &hit) || !NoLetterbox() || g_Engine.m_bWorldPaused) return;
    // Linear falloff: at half the radius on difficulty 3 the damage is 0.5 × 70 × 4 = 140.
    float damage = (1.0f - d / radius) * 70.0f * kBlastFactor[DifficultyIndex()];
    if (strcasecmp(g_Engine.m_szCurrentWorld, "worlds\\level_08.w") == 0) damage *= 0.55f;
    // Going through ChangeHealth, its own gates (early frames, letterbox, death) apply as well.
    ChangeHealth(-damage);
}

void CPlayer::HandleDeath() {
    g_WeaponMgr.PutAwayWeapon();
    // The camera pose is taken before PlayerDead is set so that UpdateDeathView starts from where
    // the player was looking.
    m_DeathViewOrientation = g_Camera.Orientation();
    m_vDeathViewPosition = g_Camera.GetPosition();
    PlayerDead = 1;
    m_fDeathTime = 0;
    ::UpdateModels = false;
    ::UpdateBezier = false;
    g_Console.Print("HandleDeath");
    UpdateDeathView();
}

void CPlayer::UpdateHeartbeat() {
    // A dead heart is silent, however low the health or dazed the view.
    if (!PlayerDead && (m_bDazed || (PlayerHealth <= kHeartbeatHealth && NoLetterbox()))) {
        // A non-null handle means the loop is already playing, so it is created only once.
        if (!m_pHeartbeat) {
            m_pHeartbeat = g_SoundMgr.CreateSound("sounds\\hero\\serducho.wav");
            g_SoundMgr.PlaySound(m_pHeartbeat, true);
        }
        return;
    }
    StopHeartbeat();
}

void CPlayer::StopHeartbeat() {
    // Null means nothing is playing; clearing the handle lets a later call create the sound again.
    if (!m_pHeartbeat) return;
    g_SoundMgr.StopSound(m_pHeartbeat);
    g_SoundMgr.DeleteSound(m_pHeartbeat);
    m_pHeartbeat = nullptr;
}

void CPlayer::StopBreath() {
    // Same pattern as StopHeartbeat: only one breath handle is ever held.
    if (!m_pBreath) return;
    g_SoundMgr.StopSound(m_pBreath);
    g_SoundMgr.DeleteSound(m_pBreath);
    m_pBreath = nullptr;
}

void CPlayer::Footstep() {
    // When crouched or dazed no sound plays and the feet don't alternate.
    if (m_bCrouched || m_bDazed) return;
    struct Surface {
        int32_t material;
        const char* prefix;
    };
    static constexpr Surface kSurfaces[] = {{0, "sounds\\steps\\concrete"},
                                            {1, "sounds\\steps\\metal"},
                                            {2, "sounds\\steps\\wood"},
                                            {3, "sounds\\steps\\sand"},
                                            {7, "sounds\\steps\\glass"}};
    // A material not in the table uses the first entry's prefix.
    const char* prefix = kSurfaces[0].prefix;
    for (const Surface& s : kSurfaces) {
        if (s.material == m_iMaterial) prefix = s.prefix;
    }
    char file[64];
    // Material 2 with the right foot next and a roll of 3 gives the wood prefix followed by
    // R3.wav.
    std::snprintf(file, sizeof file, "%s%c%i.wav", prefix, m_bRightFootNext ? 'R' : 'L', RandomFrom(1, 5));
    // The foot alternates before the pause check, so it still switches while paused or in
    // letterbox.
    m_bRightFootNext = !m_bRightFootNext;
    if (g_Engine.m_bWorldPaused || Game().Letterbox()) return;
    // A running step carries to 1024 units, a walking one to 160.
    g_SoundMgr.PlaySound3DOnce(file, m_vPosition.data(), m_bRunning ? 1024.0f : 160.0f);
}

void CPlayer::PlayJumpVoice() {
    char file[64];
    // Index 0..2 here; the fall voice below takes 0..3.
    std::snprintf(file, sizeof file, "voices\\Hero\\hero0jump%i.wav", RandomFrom(0, 3));
    g_SoundMgr.PlaySoundOnce(file, 1.0f, 0.0f);
}

void CPlayer::PlayFallVoice() {
    char file[64];
    std::snprintf(file, sizeof file, "voices\\Hero\\hero0fall%i.wav", RandomFrom(0, 4));
    g_SoundMgr.PlaySoundOnce(file, 1.0f, 0.0f);
}

void CPlayer::PlayBreathVoice(int kind) {
    char file[64];
    // kind 0 plays breath1; the earlier breath is stopped first, and a failed create leaves
    // m_pBreath null.
    std::snprintf(file, sizeof file, "voices\\Hero\\hero0breath%i.wav", kind + 1);
    StopBreath();
    m_pBreath = g_SoundMgr.CreateSound(file);
    if (!m_pBreath) return;
    g_SoundMgr.SetSoundVolume(m_pBreath, 1.0f);
    g_SoundMgr.SetSoundPan(m_pBreath, 0.0f);
    g_SoundMgr.PlaySound(m_pBreath, false);
}

void CPlayer::PlayOuchVoice() {
    // The timer is reset only here, so a voice plays once it has reached 3 s since the last one.
    if (m_fOuchTimer < kOuchInterval) return;
    m_fOuchTimer = 0;
    char file[64];
    std::snprintf(file, sizeof file, "voices\\Hero\\hero0ouch%i.wav", RandomFrom(0, 5));
    g_SoundMgr.PlaySoundOnce(file, 1.0f, 0.0f);
}
