#include "game/story/HeliFinale.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/story/Objective.h"
#include "game/ui/HudScale.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/RayTest.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

HeliFinale g_HeliFinale;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The flight: it starts when the general is farther than this from the
// helicopter and ends this far short of him; the ends of a flight ease in.
constexpr float kFollowBeyond = 500.0f, kStopShort = 200.0f;
constexpr float kEaseLength = 200.0f, kEaseBase = 48.0f, kCruiseSpeed = 248.0f;
constexpr float kTiltPerSpeed = 1.0f / 1200.0f, kTiltRate = 0.5f, kTurnRate = 0.2f;
// The helicopter dips its base height by speed x this while flying.
constexpr float kSpeedDip = 0.1f;

// The guns: the next bursts and pauses, the muzzle off the gun, the spread.
constexpr int32_t kBurstBase = 10, kBurstSpread = 20;
constexpr float kPauseBase = 4.0f, kPauseSpread = 5.0f;
constexpr float kMuzzleAhead = 64.0f, kMuzzleUp = 24.0f, kAimSpread = 0.06f, kShotRange = 16384.0f;
constexpr const char* kFlashSocket = "blik";

constexpr const char* kGrip = "chwytak";
constexpr const char* kHead = "Bip01_HeadNub";
constexpr float kAboveHead = 32.0f, kAhead = 10.0f;
constexpr float kBarHalfWidth = 64.0f, kBarHalfHeight = 5.0f, kBarBorder = 2.0f;
constexpr uint32_t kBarFrameColour = 0xA0000000, kBarFillColour = 0xA0FFD080;

constexpr const char* kClosingActions[] = {"tp_hero", "tp_general", "camtarget_final"};

bool Finite(float v) {
    return std::isfinite(v);
}

} // namespace

HeliFinale::HeliFinale() = default;
HeliFinale::~HeliFinale() = default;

// ---- World open and close --------------------------------------------------------------------------

void HeliFinale::Init() {
    m_fLift = 0;
    m_bActive = m_bCheckpointAsked = m_bFinalCut = false;
    m_hHeli = nullptr;
    // Each world entered afresh sets the general up again (his phase, the
    // first task, the guns' first pause); a load keeps what the saved game
    // had, its general already set up.
    if (!g_SaveMgr.m_bLoadInProgress) m_bGeneralReady = false;
    if (StrCmpNoCase(g_Engine.m_szCurrentWorld, WORLD) != 0) return;

    if (!(m_hHeli = g_Engine.FindObjectByName("heli"))) return g_Console.Print("!m_hHeli");
    if (!(m_hDrabinka = g_Engine.FindObjectByName("drabinka"))) return g_Console.Print("!m_hDrabinka");
    SetObjectAnimation(m_hDrabinka, "buja", true, 0.0, 1.0);
    SetObjectFlags(m_hDrabinka, 0x80000, 0x80000);
    if (!(m_hMinigun = g_Engine.FindObjectByName("minigun"))) return g_Console.Print("!m_hMinigun");
    if (!(m_hMinigunL = g_Engine.FindObjectByName("minigun_l"))) return g_Console.Print("!m_hMinigunL");

    // The helicopter starts where the world put it: a base position left
    // from another world (or none at all) would carry it off across the map
    // at the first update. A load takes the saved one from block 16.
    if (!g_SaveMgr.m_bLoadInProgress) {
        GetObjectPosition(m_hHeli, &m_vPos);
        GetObjectOrientation(m_hHeli, &m_Orientation);
    }
    m_fSwayPhase = m_fTilt = m_fTargetTilt = 0;
    m_bFlying = false;
    m_bActive = true;
    Create("bialy.tga", 0, 0, 64, 64, 0xFFFFFFFF);
}

void HeliFinale::Destroy() {
    Release();
    m_pGeneral = nullptr;
    m_bActive = false;
    m_hHeli = m_hMinigunL = m_hMinigun = nullptr;
}

// ---- The frame ----------------------------------------------------------------------------------------

void HeliFinale::Update() {
    if (!m_bActive || g_MainGame.m_iLevelFrame < START_FRAME) return;
    if (m_bFinalCut) return FinalCutStep();
    if (WideScreen || g_Engine.m_bScriptedCamera) {
        // A cinematic flies the helicopter; the finale goes on from there.
        GetObjectPosition(m_hHeli, &m_vPos);
        GetObjectOrientation(m_hHeli, &m_Orientation);
        return;
    }
    if (!FindGeneral()) return;
    if (!m_bGeneralReady) SetUpGeneral();
    if (!m_bCheckpointAsked && !g_SaveMgr.m_bJustLoaded) {
        g_SaveMgr.m_bCheckpointRequest = 1;
        m_bCheckpointAsked = true;
    }
    m_fDt = g_Engine.m_fFrameTime;
    UpdateFlight();
    UpdateSway();
    UpdateHover();
    UpdateMinigun();
    UpdateGrabSocket();
}

bool HeliFinale::FindGeneral() {
    m_pGeneral = g_PostacMgr.FindByName(GENERAL, true);
    if (!m_pGeneral) {
        g_Console.Print("!m_pGeneral");
        m_bActive = false;
        return false;
    }
    // He is the finale's character: his jump measures itself against the
    // helicopter, he sprints, and his death moves the finale on.
    m_pGeneral->bLadderJumpArmed = 1;
    m_pGeneral->hLadder = m_hHeli;
    m_pGeneral->bForcedSprint = 1;
    return true;
}

void HeliFinale::SetUpGeneral() {
    g_PostacMgr.SetFaza(m_pGeneral, "bot_stoi");
    m_fBurstPause = FIRST_PAUSE;
    m_fShotTimer = 0;
    m_bBurst = false;
    m_iBurstShots = FIRST_BURST;
    g_Objective.SetNewTask("L10O1");
    m_bGeneralReady = true;
}

// ---- Flight, sway and hover ----------------------------------------------------------------------------

void HeliFinale::StartFlight(const math::Vec3* point) {
    if (!point) return;
    m_vFlightTarget = {point->x, CRUISE_HEIGHT, point->z};
    m_vFlightStart = m_vPos;
    m_bFlying = true;
}

void HeliFinale::UpdateFlight() {
    if (!m_bFlying) {
        const strpostac* g = m_pGeneral;
        if (!g || (g->bWalkingPath && !g->bStick) || g->bHanging) return;
        const math::Vec3 p{g->vPosition.x, m_vPos.y, g->vPosition.z};
        const float d = math::Vec3Distance(p, m_vPos);
        if (d - kStopShort > kFollowBeyond - kStopShort) {
            const math::Vec3 point = m_vPos + math::Vec3Normalize(p - m_vPos) * (d - kStopShort);
            StartFlight(&point);
        }
        return;
    }
    const float a = math::Vec3Distance(m_vPos, m_vFlightStart),
                b = math::Vec3Distance(m_vPos, m_vFlightTarget);
    const float speed = a < kEaseLength ? a + kEaseBase : b < kEaseLength ? b + kEaseBase : kCruiseSpeed;
    m_fSpeed = speed;
    m_fTargetTilt = speed * kTiltPerSpeed;
    const math::Vec3 to = m_vFlightTarget - m_vPos;
    const float remaining = math::Vec3Length(to);
    float step = m_fDt * speed;
    const bool arrives = remaining < step;
    if (arrives) step = remaining;
    m_vPos = m_vPos + math::Vec3Normalize(to) * step;
    if (!arrives) return;
    m_fSpeed = 0;
    m_fTargetTilt = 0;
    m_bFlying = false;
}

void HeliFinale::UpdateSway() {
    if (m_bFlying) {
        orientation heading = m_Orientation;
        heading.InitDirection(
            math::Vec3Normalize({m_vFlightTarget.x - m_vPos.x, 0.0f, m_vFlightTarget.z - m_vPos.z}));
        m_Orientation.Slerp(heading, m_fDt * kTurnRate);
    }
    StepTowards(&m_fTilt, m_fTargetTilt, m_fDt * kTiltRate);
    orientation shown = m_Orientation;
    shown.Rotate(shown.forward, std::sin(m_fSwayPhase) * ROLL_AMPLITUDE);
    shown.Rotate(shown.right, m_fTilt);
    SetObjectOrientation(m_hHeli, shown);
}

void HeliFinale::UpdateHover() {
    StepTowards(&m_vPos.y, CRUISE_HEIGHT, m_fDt * HEIGHT_SPEED);
    m_fSwayPhase += m_fDt * SWAY_SPEED;
    if (m_fSwayPhase > kTwoPi) m_fSwayPhase -= kTwoPi;
    // Only a living general on the ladder lifts it: one killed there would
    // otherwise fail the mission during his own final cut.
    const strpostac* g = m_pGeneral;
    if (g && !g->bDead && g->bHanging && g->dwLadderState < 2) {
        m_fLift += m_fDt * LIFT_SPEED;
        if (m_fLift > FAIL_HEIGHT) {
            g_MainGame.SetMissionFailed(1);
            return;
        }
    } else if (!m_bFinalCut) {
        m_fLift = std::max(m_fLift - m_fDt * SINK_SPEED, 0.0f);
    }
    if (m_bFinalCut) m_fLift += m_fDt * CLIMB_OUT_SPEED;
    PlaceHeli();
}

void HeliFinale::PlaceHeli() {
    math::Vec3 at = m_vPos + m_Orientation.right * (SWAY_AMPLITUDE * std::sin(m_fSwayPhase));
    at.y += m_fLift - m_fSpeed * kSpeedDip;
    SetObjectPosition(m_hHeli, at, false);
}

// ---- The guns ------------------------------------------------------------------------------------------

void HeliFinale::UpdateMinigun() {
    if (!m_bBurst) {
        m_fBurstPause -= m_fDt;
        if (m_fBurstPause > 0) return;
        m_bBurst = true;
    }
    m_fShotTimer -= m_fDt;
    if (m_fShotTimer > 0) return;
    // Set, not added: at most one shot a frame.
    m_fShotTimer = SHOT_INTERVAL;
    FireMinigun(GetMinigunMuzzle());
    if (--m_iBurstShots > 0) return;
    m_iBurstShots = os::Rand() % kBurstSpread + kBurstBase;
    m_bBurst = false;
    m_fBurstPause = RandomFloat(kPauseSpread) + kPauseBase;
}

math::Vec3 HeliFinale::GetMinigunMuzzle() {
    const math::Vec3 eye = g_Camera.GetPosition();
    math::Vec3 right, left;
    GetObjectPosition(m_hMinigun, &right);
    GetObjectPosition(m_hMinigunL, &left);
    // At equal distances the left gun fires.
    m_hActiveMinigun =
        math::Vec3Distance(right, eye) < math::Vec3Distance(left, eye) ? m_hMinigun : m_hMinigunL;
    math::Vec3 at;
    orientation o;
    GetObjectPosition(m_hActiveMinigun, &at);
    GetObjectOrientation(m_hActiveMinigun, &o);
    return at + o.forward * kMuzzleAhead + o.up * kMuzzleUp;
}

void HeliFinale::FireMinigun(const math::Vec3& muzzle) {
    const ItemDescription* d = g_ItemMgr.FindDescription(GUN_DESCRIPTION);
    if (!d) return g_Console.Print("Can't find idsc for MiniGun!");
    ObjectRecord* player = g_Player.m_hObject;
    if (!player) return g_Console.Print("Can't find Player.m_hObject!");
    math::Vec3 target;
    GetObjectPosition(player, &target);
    orientation aim;
    aim.InitDirection(math::Vec3Normalize(target - muzzle));
    aim.Rotate(aim.right, RandomFloat(kAimSpread));
    aim.Rotate(aim.up, RandomFloat(kAimSpread));
    g_WeaponMgr.FireBullet(d, muzzle, aim, m_hActiveMinigun, 0, 1.0f);
    if (const uint32_t sounds = std::min<uint32_t>(d->ShootSoundEnemy.dwCount, ItemDescription::MAX_LIST))
        g_SoundMgr.PlaySound3DOnce(d->ShootSoundEnemy.szNames[uint32_t(os::Rand()) % sounds], muzzle.data(),
                                   kShotRange);
    if (const uint32_t flashes = std::min<uint32_t>(d->EnemyShootFx.dwCount, ItemDescription::MAX_LIST))
        if (FxDescription* fx = d->EnemyShootFx.pFx[uint32_t(os::Rand()) % flashes])
            g_FxMgr.SpawnFx(fx, m_hActiveMinigun, kFlashSocket, 0);
}

void HeliFinale::UpdateGrabSocket() {
    ESkinMesh* skin = m_hDrabinka ? m_hDrabinka->SkinMesh() : nullptr;
    if (!skin) return;
    skin->UpdateNodeMatrices();
    math::Vec3 at;
    orientation o;
    if (!ReadObjectSocket(m_hDrabinka, kGrip, &at, &o)) return;
    m_vGrabPos = at;
    m_GrabOrientation = o;
}

// ---- The final cut -------------------------------------------------------------------------------------

void HeliFinale::BeginFinalCut() {
    // Once per world with the finale on: a second start (the general killed
    // after his last landing) would fire the closing actions again, and one
    // in a world without the finale would leave the screen black.
    if (!m_bActive || m_bFinalCut) return;
    m_bFinalCut = true;
    m_fFinalCutTime = 0;
    m_bFinalTeleport = false;
    PlayerHealth = PlayerMaxHealth;
    g_Panel.FadeOut(FADE_SECONDS);
}

void HeliFinale::FinalCutStep() {
    m_fDt = g_Engine.m_fFrameTime;
    m_fFinalCutTime += m_fDt;
    if (m_fFinalCutTime > REMOVE_AT && m_pGeneral) {
        m_pGeneral->bDeleteRequested = 1;
        m_pGeneral = nullptr;
    }
    if (m_fFinalCutTime < CLOSE_AT) UpdateHover();
    if (!(m_fFinalCutTime > CLOSE_AT)) return;
    if (!m_bFinalTeleport) {
        m_bFinalTeleport = true;
        g_Panel.FadeIn(FADE_SECONDS);
        for (const char* action : kClosingActions)
            g_Engine.FireAction(action, 0);
    }
    SetObjectPosition(m_hHeli, FINAL_POSITION, false);
}

// ---- The general's health bar --------------------------------------------------------------------------

float HeliFinale::BarFill(float health) {
    // A stronger general, or one already dead, stays inside the frame.
    return std::clamp(health / MAX_HEALTH, 0.0f, 1.0f);
}

bool HeliFinale::ComputeBar(Bar* out) const {
    if (!m_bActive || !m_pGeneral) return false;
    ObjectRecord* model = m_pGeneral->hObjects[0];
    const ESkinMesh* skin = model ? model->SkinMesh() : nullptr;
    math::Vec3 head;
    if (!skin || !skin->GetNodePosition(kHead, &head)) return false;
    head.y += kAboveHead;
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 ahead = eye + g_Camera.ViewOrientation().forward * kAhead;
    if (math::Vec3Distance(ahead, head) > math::Vec3Distance(eye, head)) return false;
    // His own body does not hide the bar (seen from under the ladder).
    math::Vec3 from = eye, to = head;
    if (RayTestWorld(&from, &to, g_Player.m_hObject, 0, model, 0, 0, 0) != 0) return false;
    const float sx = hudscale::Sx(), sy = hudscale::Sy();
    const math::Vec2 c = CPanel::ProjectToScreen(head, g_Camera.View(), g_Camera.Projection(), sx, sy);
    const float hw = kBarHalfWidth * sx, hh = kBarHalfHeight * sy;
    const float left = c.x - hw, top = c.y - hh, right = c.x + hw, bottom = c.y + hh;
    *out = {{left - kBarBorder, top - kBarBorder, right + kBarBorder, bottom + kBarBorder},
            {left, top, left + (right - left) * BarFill(m_pGeneral->fHealth), bottom}};
    return true;
}

void HeliFinale::Render() {
    Bar bar;
    if (!ComputeBar(&bar)) return;
    BeginRender2D(false);
    m_dwColor = kBarFrameColour;
    SetRect(bar.frame[0], bar.frame[1], bar.frame[2], bar.frame[3]);
    ERect::Render(true);
    m_dwColor = kBarFillColour;
    SetRect(bar.fill[0], bar.fill[1], bar.fill[2], bar.fill[3]);
    ERect::Render(true);
    EndRender2D();
}

// ---- The save block ------------------------------------------------------------------------------------

void HeliFinale::Save(std::FILE* f) const {
    if (!f) return;
    FileWriteBool(f, m_bFinalCut);
    FileWriteBool(f, m_bFinalTeleport);
    FileWrite32(f, m_fLift);
    FileWriteVector(f, m_vPos.data());
    FileWrite32(f, m_fTargetTilt);
    FileWrite32(f, m_fTilt);
    FileWrite32(f, m_fSwayPhase);
}

void HeliFinale::CheckSave(savecheck::Walk& w) {
    const uint8_t finalCut = w.Byte(), teleport = w.Byte();
    if (finalCut > 1 || teleport > 1) w.Refuse(savecheck::kNoNumber);
    w.F32();
    math::Vec3 at;
    w.Position(at);
    w.F32();
    w.F32();
    w.F32();
}

bool HeliFinale::Load(std::FILE* f) {
    if (!f) return true;
    bool finalCut = false, teleport = false;
    float lift = 0, targetTilt = 0, tilt = 0, sway = 0;
    math::Vec3 at;
    FileReadBool(f, &finalCut);
    FileReadBool(f, &teleport);
    FileRead32(f, &lift);
    FileReadVector(f, at.data());
    FileRead32(f, &targetTilt);
    FileRead32(f, &tilt);
    FileRead32(f, &sway);
    if (std::feof(f) || std::ferror(f)) return false;
    if (!Finite(lift) || !Finite(at.x) || !Finite(at.y) || !Finite(at.z) || !Finite(targetTilt) ||
        !Finite(tilt) || !Finite(sway))
        return false;
    m_bFinalCut = finalCut;
    m_bFinalTeleport = teleport;
    m_fLift = lift;
    m_vPos = at;
    m_fTargetTilt = targetTilt;
    m_fTilt = tilt;
    m_fSwayPhase = sway;
    // The load has made the characters anew: the general is found again
    // by name rather than through a record that may now hold another.
    m_pGeneral = nullptr;
    return true;
}
