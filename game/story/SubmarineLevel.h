// The surfaced submarine of the harbour level, `SubmarineLevel` (global
// g_SubmarineLevel). The hull "l8_Submarine" shadows the player between
// pairs of marker objects, rocks on the water and leaves waves along its
// side; its deck cannon "l8_dzialko" (tied to a hull socket by the world)
// turns toward the player and, while the level script keeps
// "submarine_strzela" set, fires rockets every few seconds, never dead on.
//
// Lifetime: opened and closed with every world by the game frame; active
// only in a world holding both objects (no test of the file name), and it
// keeps no save block. Failure policy: a missing hull, cannon or marker is
// silently skipped; a missing effect, item description or socket leaves
// that step out and is named in the console once per world.
#pragma once

#include <cstdint>

#include "app/Orientation.h"
#include "platform/math/Types.h"

struct ObjectRecord;
struct FxInstance;

class SubmarineLevel {
  public:
    static constexpr int MARKERS = 10;
    static constexpr float ARRIVED_DISTANCE = 8.0f;
    static constexpr float SPEED = 60.0f;
    static constexpr float BOB_RATE = 0.5f; // radians of phase per second
    static constexpr float BOB_HEIGHT = 24.0f;
    static constexpr float PITCH_LAG = 0.5f; // radians behind the heave
    static constexpr float PITCH = 0.006f;
    static constexpr float SHOT_PAUSE = 5.0f; // shortest pause between shots
    static constexpr float SHOT_PAUSE_RAND = 8.0f;
    static constexpr float LIFT_ERROR = 0.05f;
    static constexpr float SIDE_ERROR = 0.1f;
    static constexpr float SIDE_DEAD_ZONE = 0.03f;
    static constexpr float ROCKET_SPEED = 2700.0f;
    static constexpr float ROCKET_PARAM = 24.0f;
    static constexpr float ROCKET_SOUND_RANGE = 30000.0f;
    static constexpr float WAVE_INTERVAL = 0.2f;

    static constexpr const char* VARIABLE = "submarine_strzela";
    static constexpr const char* FLASH_FX = "e_wystrzal_dzialo";
    static constexpr const char* ROCKET_FX = "rakieta_pocisk";
    static constexpr const char* ROCKET_ITEM = "glauncher";
    static constexpr const char* ROCKET_SOUND = "sounds\\weapons\\dzialo_lodzi_podwodnej.wav";
    static constexpr const char* WAVE_FX = "fala_02";

    virtual ~SubmarineLevel() = default;

    // The game frame's calls: world open, world close, every frame.
    void Init();
    void Destroy();
    void Update();

    // The steps of one update, in their order.
    void FollowPlayer();
    void UpdateBob();
    void AimCannon();
    void UpdateCannon();
    void UpdateWaves();

    // The sideways error pushed out of the dead zone around zero.
    static float SideError(float a);

    bool m_bActive = false;
    ObjectRecord* m_hSubmarine = nullptr;
    ObjectRecord* m_hDzialko = nullptr;
    ObjectRecord* m_hMarkerSubmarine[MARKERS] = {};
    ObjectRecord* m_hMarkerGracza[MARKERS] = {};
    uint32_t m_iMarker = 0;
    float m_fDt = 0.0f;
    float m_fShotTimer = 0.0f;
    math::Vec3 m_vPos{};
    orientation m_Orientation;
    float m_fBobPhase = 0.0f;
    float m_fWaveTimer = 0.0f;

  private:
    // What was already named in the console this world (one bit per lack).
    enum Lack : uint32_t {
        NO_FLASH_FX = 1u << 0,
        NO_ROCKET_ITEM = 1u << 1,
        NO_WAVE_FX = 1u << 2,
        NO_MUZZLE = 1u << 3,
        NO_WAVE_SOCKETS = 1u << 4,
    };
    void Tell(Lack lack, const char* what, const char* name);
    void Fire(const math::Vec3& player);
    uint32_t m_dwToldLacks = 0;
};

extern SubmarineLevel g_SubmarineLevel;
