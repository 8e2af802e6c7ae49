// The level-10 finale, `HeliFinale` (global g_HeliFinale): the helicopter
// hovering over the helipad, its two guns firing bursts at the player, the
// general's health bar and the final cut that hands the world over to its
// closing actions.
//
// Lifetimes: one instance for the program run; Init at every world open
// (active only in "worlds\level_10.w" with all its objects), Destroy at every
// world close. The general is found by name every frame and forgotten by the
// final cut; his one-time set-up runs once per world entered afresh (a load
// keeps it done). The character side of the ladder (jump, hang, fall,
// landing count) is the characters'; they read the grip point here.
//
// Failure policy: a missing object at open, or no general, prints its line
// and leaves the finale off for the world; a missing gun description or
// player object prints at each shot and the burst counts on. A saved block
// whose values are no numbers is refused before the load resets anything.
//
// Nothing here allocates per frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/ERect.h"
#include "app/Orientation.h"
#include "platform/math/Types.h"

struct ObjectRecord;
struct strpostac;
namespace savecheck {
class Walk;
}

class HeliFinale : public ERect {
  public:
    static constexpr const char* WORLD = "worlds\\level_10.w";
    static constexpr const char* GENERAL = "generalspawn";
    static constexpr const char* GUN_DESCRIPTION = "MiniGun";
    static constexpr float CRUISE_HEIGHT = 1240.0f;
    static constexpr float SWAY_AMPLITUDE = 64.0f, SWAY_SPEED = 0.4f, ROLL_AMPLITUDE = 0.2f;
    static constexpr float FAIL_HEIGHT = 320.0f;
    static constexpr math::Vec3 FINAL_POSITION{0.0f, 60000.0f, 0.0f};
    static constexpr int32_t START_FRAME = 230;
    static constexpr float HEIGHT_SPEED = 16.0f, LIFT_SPEED = 24.0f, SINK_SPEED = 64.0f,
                           CLIMB_OUT_SPEED = 320.0f;
    static constexpr float FIRST_PAUSE = 10.0f, SHOT_INTERVAL = 0.1f;
    static constexpr int32_t FIRST_BURST = 30;
    static constexpr float FADE_SECONDS = 1.0f, REMOVE_AT = 1.0f, CLOSE_AT = 4.0f;
    static constexpr float MAX_HEALTH = 1000.0f;
    // The save block: two flags, the lift, the base position, the two tilts
    // and the sway phase.
    static constexpr uint32_t SAVE_BYTES = 30;

    HeliFinale();
    ~HeliFinale() override;

    void Init();
    void Destroy();
    void Update();
    void Render();
    void BeginFinalCut();
    void Save(std::FILE* f) const;
    // False (nothing changed) for a block that does not hold a finale's values.
    bool Load(std::FILE* f);
    // The save manager's walk over block 16 before its reset.
    static void CheckSave(savecheck::Walk& w);

    // The steps of an update, each on its own for the tests.
    void UpdateFlight();
    void UpdateSway();
    void UpdateHover();
    void UpdateMinigun();
    math::Vec3 GetMinigunMuzzle();
    void FireMinigun(const math::Vec3& muzzle);
    void UpdateGrabSocket();
    void StartFlight(const math::Vec3* point);

    // The health bar as Render would draw it: false when nothing is drawn;
    // else the frame and the fill rectangles (left, top, right, bottom).
    struct Bar {
        float frame[4];
        float fill[4];
    };
    bool ComputeBar(Bar* out) const;
    // The fill's share of the bar for a health: health / 1000 within 0..1.
    static float BarFill(float health);

    ObjectRecord* m_hHeli = nullptr;
    ObjectRecord* m_hDrabinka = nullptr;
    ObjectRecord* m_hMinigun = nullptr;
    ObjectRecord* m_hMinigunL = nullptr;
    ObjectRecord* m_hActiveMinigun = nullptr;
    bool m_bActive = false;
    float m_fDt = 0;
    bool m_bGeneralReady = false;
    math::Vec3 m_vPos{};
    orientation m_Orientation;
    float m_fTargetTilt = 0;
    float m_fTilt = 0;
    float m_fSwayPhase = 0;
    bool m_bBurst = false;
    int32_t m_iBurstShots = 0;
    float m_fShotTimer = 0;
    float m_fBurstPause = 0;
    bool m_bFlying = false;
    float m_fSpeed = 0;
    math::Vec3 m_vFlightTarget{};
    math::Vec3 m_vFlightStart{};
    float m_fLift = 0;
    bool m_bCheckpointAsked = false;
    bool m_bFinalCut = false;
    float m_fFinalCutTime = 0;
    bool m_bFinalTeleport = false;
    math::Vec3 m_vGrabPos{};
    strpostac* m_pGeneral = nullptr;
    orientation m_GrabOrientation;

  private:
    void FinalCutStep();
    // False when the update stops here (no general).
    bool FindGeneral();
    void SetUpGeneral();
    void PlaceHeli();
};

extern HeliFinale g_HeliFinale;
