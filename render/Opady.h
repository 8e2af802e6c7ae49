// The rain, `COpady` (global g_Opady): in a level with a live world object
// named "Rain", 640 drops fall through a box around the camera and are drawn
// as two batches of camera-facing streaks added onto the scene: every drop a
// short thin streak, and up to 119 marked drops also a long wide sheet in a
// second batch (of 120 quads).
//
// The box and the fall come from the "Rain" object: its scale gives the
// box's x extent, height and z extent (DEFAULT_EXTENT, DEFAULT_HEIGHT and
// DEFAULT_EXTENT for a component of 1.0 or less, and for a light, which has
// no scale of its own), its orientation's down axis the fall (straight down,
// with a line, for one that does not go down). Each drop finds where its
// fall meets the static meshes when it is placed; at the start each drop
// is put somewhere along its whole fall, so that the drops come back spread
// over time. Each game frame (Update) moves the drops FALL_SPEED units a
// second along the fall, places again those below their ground height
// around the camera as it is now, and writes both batches; a sheet is cut
// where its drop's fall met the world, so none shows under a roof, and
// none is drawn right beside the camera.
//
// Lifetime: Init at level frame 201, Release at world close. Failure policy:
// without a "Rain" object, or when the device refuses a buffer, the rain
// stays off for the level without a message; a missing texture draws with
// stage 0 empty. Update and Render allocate nothing. Main thread only.
#pragma once

#include <cstdint>

#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

struct ObjectRecord;

class COpady {
  public:
    static constexpr int NUM_DROPS = 640;
    static constexpr uint32_t MAX_MARKED = 119;
    static constexpr uint32_t SECOND_QUADS = 120;
    static constexpr const char* DROP_TEXTURE = "tankowiec_deszcz_kropla.tga";
    static constexpr const char* SECOND_TEXTURE = "tankowiec_deszcz.tga";
    static constexpr const char* OBJECT_NAME = "Rain";
    // Drawn from this level frame on.
    static constexpr int32_t FIRST_FRAME = 120;
    // The fall probe's length, and the ground height of a drop whose probe
    // meets nothing (below the camera) or a marked one (below its hit).
    static constexpr float PROBE_LENGTH = 4524.0f;
    static constexpr float MISS_DEPTH = 340.0f;
    static constexpr float MARKED_DEPTH = 620.0f;
    // The box without a usable scale.
    static constexpr float DEFAULT_EXTENT = 1024.0f;
    static constexpr float DEFAULT_HEIGHT = 768.0f;
    static constexpr float FALL_SPEED = 1500.0f; // units per second
    // The least downward part of the fall's direction (30 degrees below
    // the horizontal); a flatter fall is taken as straight down.
    static constexpr float MIN_FALL_DOWN = 0.5f;
    // A drop's streak: width along the camera's right axis, length back
    // up against the fall; a marked drop's sheet likewise.
    static constexpr float DROP_WIDTH = 1.5f;
    static constexpr float DROP_LENGTH = 24.0f;
    static constexpr float SHEET_WIDTH = 4.0f;
    static constexpr float SHEET_LENGTH = 620.0f;
    // A sheet of a drop nearer the camera than this (across the ground)
    // is not drawn: so near, one sheet would cover much of the view.
    static constexpr float NEAR_SHEET = 128.0f;

    struct strKropla {
        math::Vec3 vPosition;
        uint8_t bMarked = 0;
    };
    // Position, diffuse colour, one texture coordinate pair (24 bytes).
    struct Vertex {
        math::Vec3 vPosition;
        uint32_t dwColor;
        float u, v;
    };

    virtual ~COpady();

    // Level frame 201: the rain of a level with a "Rain" object.
    void Init();
    // Each game frame: the drops fall and both batches are written.
    void Update();
    // Inside the scene, after the lasers.
    void Render();
    // World close.
    void Release();
    // Places drop i in the box around the camera copy (higher up the first
    // time) and finds its ground; true when the fall probe hit something.
    bool PlaceDrop(int i, bool initial);
    // The box and fall of the "Rain" object.
    void ReadRainObject(const ObjectRecord* h);

    uint32_t m_dwMarked = 0;
    uint32_t m_dwDropQuads = 0;
    uint32_t m_dwSecondQuads = 0;
    strKropla m_Drops[NUM_DROPS];
    gfx::Ref<gfx::VertexBuffer> m_pDropVB;
    gfx::Ref<gfx::VertexBuffer> m_pSecondVB;
    uint32_t m_dwDropTexture = 0;
    uint32_t m_dwSecondTexture = 0;
    uint8_t m_bReady = 0;
    float m_fGround[NUM_DROPS] = {};
    // Where each drop's fall met the world (its ground for a miss): no
    // sheet is drawn below it.
    float m_fHitY[NUM_DROPS] = {};
    float m_fExtentX = 0, m_fHeight = 0, m_fExtentZ = 0;
    math::Vec3 m_vFall;
    math::Vec3 m_vCameraPosition, m_vCameraForward, m_vCameraRight;

  private:
    void TakeCamera();
    void WriteBatches();
};

extern COpady g_Opady;
