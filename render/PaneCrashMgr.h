// Breaking glass panes, `CPaneCrashMgr` (global g_PaneCrashMgr): a glass
// object whose death parameters switch the pane crash on breaks, when it
// dies, into thick triangular shards (`CPaneCrash`) that spin and fall under
// gravity, optionally bounce off the world's collision triangles around the
// pane, and vanish when the crash's duration is up.
//
// A crash is built once from the object's mesh (its faces in world space,
// each cut into six around its centroid per subdivision pass, at most
// MAX_SHARDS kept, each extruded into an eight-triangle wedge) and owns
// everything it uses afterwards: its shards, its vertex buffer, a copy of
// the collision triangles it gathered through its own box finder and the
// texture id; the object may go at once. The manager keeps up to
// MAX_PANECRASH_OBJECTS crashes in slots; each engine frame steps them and
// deletes those whose time is up; world open and world end release all.
//
// Failure policy: a full table, an object without a mesh and mesh data, or a
// vertex buffer the device refuses print their console line and make no
// crash; a pane whose texture is not found prints its line and draws with
// stage 0 empty; settings out of range are named with the object. Update
// and Render allocate nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

struct ObjectRecord;
struct DeathParams;
struct CollisionTriangle;
struct Finder;

// The crash's own copy of the object's pane-crash settings.
struct PaneCrashParams {
    uint32_t dwOn = 0;
    uint32_t dwPasses = 0;
    uint8_t bNoCollision = 1;
    float fThickness = 1.8f;
    float fSpeedFactor = 1.0f;
    int32_t iSpinMin = 8; // radians per second
    int32_t iSpinMax = 24;
    uint8_t bKept = 1; // read from the world file, not used by the crash
    float fKept5 = 1.0f;
    float fKept8 = 0.2f;
    float fDuration = 1.2f; // seconds

    static PaneCrashParams From(const DeathParams& dp);
    // Names each setting of the object that is out of its range on the
    // console; spin speeds are held to 0..500 and a value that is not a
    // finite number takes the default, the rest are kept.
    void Check(const char* object);
};

// One vertex of a pane's buffer (32 bytes): position, a normal slot the
// draw does not read (lighting is off), texture coordinates.
struct PaneVertex {
    math::Vec3 vPosition;
    math::Vec3 vNormal;
    math::Vec2 vTexture;
};
static_assert(sizeof(PaneVertex) == 32);

// A thick triangle: the face A, B, C and its copy A', B', C' pushed back
// along the face normal by the thickness, joined by three side walls. The
// corners are kept relative to the shard's position and turned by its spin.
struct PaneShard {
    static constexpr int CORNERS = 6; // A, B, C, A', B', C'
    static constexpr int TRIANGLES = 8;
    // The eight triangles over the corners: front, back, then the side walls.
    static constexpr uint8_t kTriangles[TRIANGLES][3] = {{0, 1, 2}, {3, 5, 4}, {0, 2, 5}, {5, 3, 0},
                                                         {1, 4, 5}, {5, 2, 1}, {3, 4, 1}, {3, 1, 0}};
    math::Vec3 vRelative[CORNERS];
    math::Vec2 vTexture[3]; // the face's; front and back carry them, the side walls carry 0
    math::Vec3 vNormal;
    uint8_t bAlive = 1;
    math::Vec3 vAcceleration;
    math::Vec3 vMotion;
    math::Vec3 vPosition; // the centre of the corners' bounding box
    math::Vec3 vSpinAxis;
    float fAngle = 0;
    float fSpinSpeed = 0;

    // The 24 vertices of the eight triangles at the shard's place and angle.
    void WriteVertices(PaneVertex* out) const;
};

class CPaneCrash {
  public:
    static constexpr uint32_t MAX_SHARDS = 2999;
    // Passes beyond this add nothing the cap would keep, only work.
    static constexpr uint32_t MAX_PASSES = 16;
    static constexpr uint32_t MAX_TRIANGLES = 500; // gathered collision triangles
    static constexpr float GRAVITY = 224.0f;
    static constexpr float SPIN_DAMPING = 4.9f; // radians per second, per second
    static constexpr float THROW_SPEED = 42.0f;
    static constexpr float BOUNCE_KEEP = 0.15f; // of the speed
    static constexpr float STOP_SPEED = 24.0f;
    static constexpr float SEGMENT_MARGIN = 0.5f;
    static constexpr float BOX_MARGIN = 100.0f;
    static constexpr float BOX_DEPTH = 999.0f;

    CPaneCrash();
    virtual ~CPaneCrash();
    CPaneCrash(const CPaneCrash&) = delete;
    CPaneCrash& operator=(const CPaneCrash&) = delete;

    // Builds the crash from the object; false when the object is not a mesh
    // object with faces and vertices, its crash is off or the device refuses
    // the buffer. Active on success.
    bool Init(ObjectRecord* h);
    // Frees the shards, the buffer, the triangles and the finder.
    void Release();
    // One engine frame of dt seconds: sets the engine flag of its kind, moves
    // the shards, refills the buffer, counts the time.
    void Step(float dt);
    // One frame of one shard's motion (with the gathered triangles when the
    // collision is on).
    void MoveShard(PaneShard& s, float dt) const;
    // Files the gathered triangles by the cells of a GRID x GRID division of
    // their box across x and z, so that a shard's move looks at the few of
    // its cell; without it every triangle is looked at.
    void IndexTriangles();
    static constexpr int GRID = 16;

    uint8_t m_bActive = 0;
    uint8_t m_bRunning = 0;
    float m_fElapsed = 0;
    PaneCrashParams m_Params;
    std::vector<PaneShard> m_Shards;
    gfx::Ref<gfx::VertexBuffer> m_pVB;
    uint32_t m_dwTriangleCount = 0;
    std::unique_ptr<CollisionTriangle[]> m_pTriangles;
    uint32_t m_dwNumTriangles = 0;
    // The triangles' box, and per cell (x major) its first entry in
    // m_CellTriangles, which lists each cell's triangles in gathered order.
    math::Vec3 m_vTrianglesMin, m_vTrianglesMax;
    std::vector<uint32_t> m_CellStart;
    std::vector<uint16_t> m_CellTriangles;
    math::Vec3 m_vBoxMin, m_vBoxMax;
    Finder* m_pFinder = nullptr;
    uint32_t m_dwTextureId = 0;
    // Set for an object whose pane-kind byte is 0: the second engine flag.
    uint8_t m_bKind = 0;

  private:
    void ReleaseShape();
    bool ReadFaces(ObjectRecord* h, std::vector<PaneVertex>* faces) const;
    // The first texture of the renderer's list that this object's mesh uses.
    static bool FindTexture(const ObjectRecord* h, uint32_t* id);
    void BuildShards(const std::vector<PaneVertex>& faces);
    void ThrowShards();
    void GatherTriangles();
    void FillBuffer();
    // The cell range of a box across x and z, clamped to the grid.
    void Cells(const math::Vec3& lo, const math::Vec3& hi, int* x0, int* z0, int* x1, int* z1) const;
    // The move a..b against the triangles it may meet: the first one met
    // against the motion bounces the shard; true then.
    bool Bounce(PaneShard& s, const math::Vec3& old, const math::Vec3& motion, const math::Vec3& a,
                const math::Vec3& b) const;
};

// Cuts the faces (three vertices each) `passes` times into six around each
// centroid, keeping the first `cap` triangles of the full subdivision.
// Pure: the pane crash's subdivision, open to tests.
void SubdivideFaces(std::vector<PaneVertex>* faces, uint32_t passes, uint32_t cap);

class CPaneCrashMgr {
  public:
    static constexpr int MAX_PANECRASH_OBJECTS = 80;
    // Bytes of the engine's shared flags set while a pane of each kind breaks.
    static constexpr int FLAG_BYTE_KIND0 = 18;
    static constexpr int FLAG_BYTE_KIND1 = 19;

    virtual ~CPaneCrashMgr();

    // The death handler's call: adds the crash and sets it running. Null
    // (with its console line) when it cannot be made.
    CPaneCrash* Start(ObjectRecord* h);
    CPaneCrash* Add(ObjectRecord* h);
    // Per engine frame: clears both flags, steps every crash, deletes the
    // ones whose time is up.
    void Update();
    // Inside the scene: the running crashes' shards.
    void Render();
    // World end and world open: every crash goes.
    void Release();
    void Init() { Release(); }

    uint32_t m_dwUsed = 0;
    std::unique_ptr<CPaneCrash> m_pSlots[MAX_PANECRASH_OBJECTS];
};

extern CPaneCrashMgr g_PaneCrashMgr;
