// The particle-effect manager, `FxMgr` (global g_FxMgr): every muzzle flash,
// smoke puff, spark, explosion, debris chunk and blood drop of the game.
//
// Descriptions. An effect starts from an `FxDescription`: a fixed record read
// from a text file "afx\NAME.afx" into a cache of 1024 records when a world
// opens (LoadAll), or one that game code fills itself from Reset. After
// loading, each record's After and Every names are linked to the records they
// name (ResolveSubEffects); a name that is unknown fires nothing. Records read
// from files start from zero bytes, not from Reset's defaults.
//
// Instances. Spawning copies a description into one of 2048 `FxInstance`
// slots; slot 0 is never handed out and is the dummy returned for a refused
// spawn, so callers may write to any non-null result. Update steps every live
// instance once per game frame: life, distance culling, following a socket,
// acceleration, gravity, spin, growth, hurting the player and the timed
// sub-effects. A description with an explosion power raises an explosion at
// spawn (force, a sound from a fixed table, a flash).
//
// Lifetimes: the cache and the instances live from Init (world open) to
// Destroy (world close); a saved game's load ends every instance (KillAll).
// An instance owns the world object of a mesh particle and deletes it when
// it ends.
//
// Failure policy: a refused spawn returns the dummy without a message; a full
// cache prints "MAX_FXCACHE exceeded!" and skips the file; keys beyond their
// list limits are ignored. Nothing is allocated per spawn or per frame.
//
// Drawing. Before the scene, BuildSpriteBuffers gives every sprite its colour
// and opacity of the moment and writes the drawable sprites and blood drops,
// per texture, into one vertex buffer each (a batch: 127 instances, 121 quads
// written at most a frame); a sprite with a distortion texture also writes
// its quad into that texture's distortion record. A spinning instance's
// turned axes, left pending by its step, are built there for the sprites
// and sparks written, or by whoever reads its orientation first. Streaks
// and sparks are written as additive ribbons into one shared buffer by the
// update. Light sprites test whether the camera sees them at intervals that
// grow with the distance.
//
// Projectiles. Rockets and launcher grenades (the weapon code sets the flag
// and owner on the spawned instance) fly with their owned model, test the
// segment they flew for an impact and end in a mortar explosion whose effect
// follows the ground's material. Shell casings fall, bounce once with a sound
// and rest; blood drops fall and leave floor blood on flat, fully supported
// ground. All of it runs inside the instance step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>

#include "app/Orientation.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"
#include "platform/os/LazyTable.h"

struct ObjectRecord;
struct FxInstance;
struct ItemDescription;
namespace gfx {
class VertexBuffer;
}

// A vertex of a sprite quad: position, colour, one texture coordinate pair.
struct FxSpriteVertex {
    math::Vec3 p;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FxSpriteVertex) == 24);

// A vertex of a spark ribbon: position and colour.
struct FxSparkVertex {
    math::Vec3 p;
    uint32_t color;
};
static_assert(sizeof(FxSparkVertex) == 16);

// The quads of one distortion texture of a frame, drawn by the
// post-processing distortion stage.
struct DistortionRecord {
    char szName[256];
    uint32_t dwTextureId;
    gfx::VertexBuffer* pVB;
    uint32_t dwTriangleCount;
    uint8_t bLocked;
    FxSpriteVertex* pData;
};

// The sprites of one texture of a frame (the index is the texture id).
struct SpriteBatch {
    static constexpr uint32_t MAX_INSTANCES = 127;
    static constexpr uint32_t MAX_QUADS = 121; // full for the frame at this many
    static constexpr uint32_t BUFFER_QUADS = 128;

    uint32_t dwInstanceCount = 0;
    uint32_t dwQuadCount = 0;
    FxInstance* pInstances[MAX_INSTANCES] = {};
    gfx::Ref<gfx::VertexBuffer> pVB;
    uint32_t dwBlendMode = 3; // 0 additive, 1 multiply, 2 alpha; 3 before first use
};

enum : uint32_t {
    FX_SPRITE = 1,
    FX_MESH = 2,
    FX_STREAK = 3, // made by code only
    FX_SPARK = 4,
    FX_BLOOD_DROP = 5,
    FX_SHELL_CASING = 6, // made by code only
};

struct FxDescription {
    static constexpr int MAX_FILENAMES = 8;
    static constexpr int MAX_KEYS = 8;
    static constexpr int MAX_SUBEFFECTS = 8;

    char szName[256];
    uint32_t dwType;
    char szFilenames[MAX_FILENAMES][256];
    uint32_t dwFilenameCount;
    char szDistortionNormal[256];
    math::Vec3 vPos, vPosRand;
    math::Vec3 vScale, vScaleRand;
    uint8_t bMove;
    math::Vec3 vVel, vVelRand;
    math::Vec3 vAimPoint;
    uint8_t bAimAtPoint;
    math::Vec3 vColors[MAX_KEYS]; // channels 0..255
    float fAlphas[MAX_KEYS];      // 0..255
    float fColorTimes[MAX_KEYS];  // 0..1 of the life
    float fAlphaTimes[MAX_KEYS];
    uint32_t dwColorCount; // 0..8
    uint32_t dwAlphaCount; // 0..8
    float fKeySpare;       // Reset makes it 1.0; copied into instances, read by nothing here
    orientation Orientation;
    uint8_t bUseRotation;
    uint8_t bSpinning;
    float fSpinSpeed, fSpinSpeedRand; // degrees per second
    float fAccelerateAfter, fAccelerateCoef, fAccelerateFor;
    float fLifeTime, fLifeTimeRand; // seconds; below 0 never ends
    float fGravity;
    float fGrow;
    float fDisappearDistance;
    float fHurtPlayer;
    float fExplosionPower;
    uint8_t bAdditive, bMultiply, bLightSprite, bApplyPhysicsToMesh, bAnimatedTexture;
    float fAnimatedFps;
    uint8_t bBlueSpark;
    uint8_t bLimited;
    uint8_t bWarmStreak;
    uint8_t bFlatRotation;
    ObjectRecord* hOwner;
    uint32_t dwRenderFlags;
    uint32_t dwBlendFlags;
    float fAfterTimes[MAX_SUBEFFECTS], fAfterRands[MAX_SUBEFFECTS];
    char szAfterNames[MAX_SUBEFFECTS][256];
    FxDescription* pAfterDescriptions[MAX_SUBEFFECTS];
    uint32_t dwAfterCount;
    float fEveryIntervals[MAX_SUBEFFECTS], fEveryRands[MAX_SUBEFFECTS];
    char szEveryNames[MAX_SUBEFFECTS][256];
    FxDescription* pEveryDescriptions[MAX_SUBEFFECTS];
    uint32_t dwEveryCount;

    // Identity orientation, then Reset.
    FxDescription();
    // The defaults of a description made by code; the orientation is kept.
    void Reset();
    // Every byte zero (a record of the cache before a file fills it).
    void Zero();
    bool InUse() const { return szName[0] != 0; }
};

// An instance is split in two records kept in two tables indexed alike:
// `FxInstance`, what the frame's step and drawing read of every live slot,
// packed so that the walks over the table stay in a few cache lines a slot,
// and `FxInstanceCold` (FxMgr::Cold), what is set at spawn and read rarely
// or by a few kinds only: names, colour keys, sub-effects, the orientation,
// projectile and casing state.
struct FxInstance {
    // What the frame's drawing reads of every slot comes first: the sprite
    // batching and the spark ribbons walk the whole table each frame.
    uint8_t bInUse;
    uint8_t bVisibleEnabled, bVisible;
    uint8_t bLightSprite, bLimited, bFlatRotation, bAnimatedTexture;
    uint32_t dwType;
    float fCameraDistance, fCullDistance;
    uint32_t dwTextureId;
    uint32_t dwRenderFlags; // 0x2 oriented quad, 0x800 no depth test (light sprites)
    uint32_t dwBlendFlags;  // 0x1 additive, 0x2 multiply
    uint32_t dwColor;       // 0xAARRGGBB of this frame
    float fLifeFraction;
    float fFrameTime, fCycleTime, fAnimTime; // animated texture
    DistortionRecord* pDistortion;
    math::Vec3 vRenderPosition;
    math::Vec3 vSize;
    math::Vec3 vQuadUp, vQuadRight;
    // Then what the spark ribbons read besides.
    math::Vec3 vPosition;
    math::Vec3 vDirection;
    math::Vec3 vHistory[3]; // newest first
    math::Vec3 vAimPoint;
    uint8_t bAimAtPoint;
    uint8_t bBlueSpark, bWarmStreak;

    // Then what the step of every live instance reads and writes.
    uint8_t bUseRotation;
    uint8_t bReplaceable;
    uint8_t bSpinning;
    uint8_t bMove;
    uint8_t bApplyPhysicsToMesh;
    uint8_t bRocket, bGrenade;
    uint8_t bFollowSocket;
    // A spin's turn of the frame is in the direction and quad axes, not yet
    // in the orientation (FxMgr::CurrentOrientation builds it).
    uint8_t bSpinAxesOnly;
    // The spin's turned look of the last step is not built yet: it is made
    // from vSpinView and fSpinAngle when the drawing or a reader of the
    // orientation needs it, so a sprite that is not drawn never builds it.
    uint8_t bSpinPending;
    // Spawned with an after or every entry: the step looks at them only then.
    uint8_t bSubEffects;
    uint32_t dwIndex; // own slot (0 for the dummy)
    uint32_t dwStepCount;
    float fSpinSpeed, fSpinAngle; // radians per second; radians
    math::Vec3 vSpinView;         // from the eye to the position at the last step
    float fLifeTotal, fLifeLeft;
    float fGravity, fGrow, fDisappearDistance;
    float fHurtPlayer;
    float fAccelerateAfter, fAccelerateCoef, fAccelerateFor;
    math::Vec3 vVelocity;
    math::Vec3 vScale;
    ObjectRecord* hObject; // world object owned by the instance, or null
    ObjectRecord* hParent;

    FxInstance() { Zero(); }
    void Zero();
};

struct FxInstanceCold {
    static constexpr int SOCKET_LEN = 64;

    // The colour keys the drawing blends over the life.
    uint32_t dwColorCount, dwAlphaCount;
    float fAlphas[FxDescription::MAX_KEYS];
    float fAlphaTimes[FxDescription::MAX_KEYS];
    float fColorTimes[FxDescription::MAX_KEYS];
    // The colour keys as the drawing blends them (0x00RRGGBB), packed once
    // at spawn by PackColorKeys rather than every frame.
    uint32_t dwColorKeys[FxDescription::MAX_KEYS];
    math::Vec3 vColors[FxDescription::MAX_KEYS]; // channels 0..255, as the description gave them

    FxDescription* pEveryDescription[FxDescription::MAX_SUBEFFECTS];
    FxDescription* pAfterDescription[FxDescription::MAX_SUBEFFECTS];
    float fEveryInterval[FxDescription::MAX_SUBEFFECTS];
    float fEveryRand[FxDescription::MAX_SUBEFFECTS];
    float fEveryTimer[FxDescription::MAX_SUBEFFECTS];
    uint32_t dwEveryCount;
    float fAfterDelay[FxDescription::MAX_SUBEFFECTS];
    uint32_t dwAfterCount;
    orientation Orientation;

    char szName[256];
    // The socket on the parent, kept as a copy: the caller's text may be
    // gone or changed by the time the instance reads it again. Empty: none.
    char szSocket[SOCKET_LEN];
    math::Vec3 vStartPosition;
    float fKeySpare;
    uint8_t bAdditive, bMultiply;
    float fExplosionPower;
    float fVisibilityTimer;
    float fWobbleA, fWobbleB; // rocket sway phases, 0..2 pi
    // Shell casings: the floor below was searched once the fall turned steep
    // or hit something, and lies at this height.
    uint8_t bLanded;
    float fFloorHeight;
    ObjectRecord* hOwner;
    // The weapon that launched a rocket or grenade (set by the weapon code).
    const ItemDescription* pItemDescription;
    // Written by the actions of the object the effect was started for: the
    // light switch and the end of blinking.
    uint8_t bLightOn;
    int32_t iBlinkStep; // -1: not blinking

    // Zero bytes with the identity orientation.
    FxInstanceCold();
    void Zero();
};

class FxMgr {
  public:
    static constexpr int MAX_INSTANCES = 2048;
    static constexpr int MAX_FXCACHE = 1024;
    static constexpr int FREE_LIST = 32;
    static constexpr uint32_t MAX_LIMITED = 40;
    static constexpr int BLOOD_DROPS = 32;
    static constexpr int BLOOD_DROP_NAME = 64;
    static constexpr uint32_t SPARK_BUFFER_BYTES = 36864;
    // Hurting reaches this far from the instance (less while crouching).
    static constexpr float HURT_DISTANCE = 72.0f;
    static constexpr float HURT_DISTANCE_CROUCHED = 48.0f;
    // An explosion at spawn needs the level to be past this frame.
    static constexpr int32_t FIRST_EXPLOSION_FRAME = 200;
    static constexpr float EXPLOSION_SOUND_RANGE = 69000.0f;

    FxMgr();
    virtual ~FxMgr();
    FxMgr(const FxMgr&) = delete;
    FxMgr& operator=(const FxMgr&) = delete;

    // ---- Descriptions ------------------------------------------------------
    // Empties the cache, loads every "afx\*.afx", links the sub-effects and
    // reads the blood-drop lists.
    void LoadAll();
    // Forgets every description read so far.
    void ClearDescriptions();
    // Parses one file into the first free record of the cache.
    void LoadFxDescription(const char* path);
    void ResolveSubEffects();
    // The first cached record of that name (case ignored); null for a null
    // or empty name or none.
    FxDescription* FindDescription(const char* name);
    // Writes "!fx_bugs.txt" with the textures used both additively and
    // normally by sprite effects, or deletes it when there are none.
    void WriteTextureConflictReport();
    void LoadBloodDrops();
    void PreloadBloodDropTextures();
    // Loads the textures (and distortion textures) of every cached sprite
    // effect and the models of the mesh effects, so that a spawn during play
    // finds them loaded and reads no file.
    void PreloadEffectResources();

    // ---- Instances ---------------------------------------------------------
    // Null for a null description, the dummy for a refused spawn, else the
    // new instance. The socket text is copied.
    FxInstance* SpawnFx(FxDescription* description, ObjectRecord* parent, const char* socket,
                        uint8_t followSocket);
    // A copy of the description moved by position and, when given, turned
    // to the orientation.
    FxInstance* SpawnFxAt(const FxDescription* description, const math::Vec3* position, const orientation* o);
    FxInstance* SpawnFxByName(const char* name, const math::Vec3* position, const orientation* o);
    FxInstance* SpawnFxOnSocket(const char* name, ObjectRecord* parent, const char* socket,
                                uint8_t followSocket);
    // Ends a live instance (index below MAX_INSTANCES), deleting its world object.
    void KillFx(uint32_t index);
    void KillAll();

    // ---- Explosions and projectiles ---------------------------------------
    static constexpr float MORTAR_PROBE = 48.0f;     // how far below the point the ground counts
    static constexpr float IMPACT_RANGE = 2000.0f;   // coarse distance of the flight tests
    static constexpr float GRENADE_GRAVITY = 296.0f; // whatever the description says
    static constexpr float TRAIL_STEP = 32.0f;       // rocket trail spacing
    static constexpr float CASING_BOUNCE_SPEED = 126.0f;
    static constexpr float CASING_SOUND_RANGE = 640.0f;
    static constexpr float BLOOD_FLAT_NORMAL_Y = 0.75f;
    // The effect of the ground's material 48 units below the point (air when
    // there is none or it has no texture), spawned with grenade sounds;
    // `object` is left out of the test. Nothing for a null object or point.
    // The blast is as strong as that effect says, whoever threw it.
    void SpawnMortarExplosion(ObjectRecord* object, const math::Vec3* point);
    // One flight step of a rocket or grenade with its model; true when it hit
    // something and exploded (the instance is to end).
    bool StepRocket(FxInstance* fx);
    bool StepGrenade(FxInstance* fx);
    // One fall step of a moving shell casing.
    void StepShellCasing(FxInstance* fx);
    // One fall step of a blood drop; true when it hit something (floor blood
    // where the ground is flat and supports the whole decal).
    bool StepBloodDrop(FxInstance* fx);

    // ---- The game's frame and the world's lifetime -------------------------
    void Update();
    void Init();
    void Destroy();

    // ---- Drawing -----------------------------------------------------------
    static constexpr int MAX_BATCHES = 1024;
    static constexpr int MAX_DISTORTION_NORMALS = 16;
    static constexpr uint32_t MAX_SPARKS = 128;
    static constexpr uint32_t SPARK_VERTICES = 18;
    static constexpr uint32_t SPRITE_BUFFER_BYTES = SpriteBatch::BUFFER_QUADS * 6 * sizeof(FxSpriteVertex);
    // Limited instances are drawn no farther than this.
    static constexpr float LIMITED_DISTANCE = 960.0f;
    // Beyond this a light sprite keeps about the same size on the screen.
    static constexpr float LIGHT_SPRITE_NEAR = 100.0f;

    // Gathers the live sprite instances into their batches before the scene
    // (frame driver).
    void BuildSpriteBuffers();
    // Inside the scene, with DrawFX on: the sparks, then the batches in
    // three passes (multiply, alpha, additive).
    void Render();
    // The quads of the distortion records, with the distortion target bound;
    // the records are empty afterwards.
    void DrawDistortion();
    // Writes the ribbons of the live streaks and sparks into the spark buffer.
    void BuildSparks();
    // The record of a distortion texture (case ignored), made on first use;
    // null for a null or empty name and when all 16 are taken (a console
    // message says so).
    DistortionRecord* GetDistortionRecord(const char* name);

    // Opacity over life in bits 24..31 (the rest zero), at the fraction of
    // the life still left.
    static uint32_t CurrentAlpha(const FxInstanceCold& keys, float lifeFraction);
    // Colour over life, 0x00RRGGBB, from the packed keys.
    static uint32_t CurrentColor(const FxInstanceCold& keys, float lifeFraction);
    // Packs the colour keys (vColors) into dwColorKeys; spawning does it,
    // code that changes an instance's keys afterwards calls it again.
    static void PackColorKeys(FxInstanceCold* keys);
    // Steps an animated sprite's clock by dt and gives its frame of the 8 x 4
    // atlas as uLo, vLo, uHi, vHi; the whole texture when not animated.
    static void StepAtlas(FxInstance* fx, float dt, float uv[4]);
    // The eighteen vertices of a streak (type 3) or spark (type 4) ribbon.
    static void WriteSparkRibbon(const FxInstance& fx, FxSparkVertex* out);

    // ---- Read by tests, the drawing step and the debug displays ------------
    // A slot handed out here may be filled by its caller (tests place
    // instances by hand), so the frame's walks reach it from now on.
    FxInstance* Instance(int index) {
        if (index < 0 || index >= MAX_INSTANCES) return nullptr;
        if (uint32_t(index) >= m_dwHighWater) m_dwHighWater = uint32_t(index) + 1;
        m_dwWrittenHighWater = std::max(m_dwWrittenHighWater, m_dwHighWater);
        return &m_Instances[index];
    }
    // The rest of an instance of this table (slot 0 for the dummy).
    FxInstanceCold& Cold(const FxInstance& fx) {
        const std::ptrdiff_t index = &fx - m_Instances.data();
        if (index < 0 || index >= MAX_INSTANCES) std::abort(); // not a slot of this table
        return m_Cold[std::size_t(index)];
    }
    FxInstanceCold& Cold(int index) {
        FxInstance* fx = Instance(index);
        if (!fx) std::abort();
        return Cold(*fx);
    }
    // The instance's orientation with its spin's turn of this frame in it.
    const orientation& CurrentOrientation(FxInstance* fx);
    // Gives the instance an orientation from outside its step; the drawing
    // keeps the axes its last step left.
    void SetOrientation(FxInstance* fx, const orientation& o);
    FxDescription* Description(int index) {
        if (index < 0 || index >= MAX_FXCACHE) return nullptr;
        // The caller may fill it: the next LoadAll must clear it, and its
        // files may change.
        m_dwDescriptionHighWater = std::max(m_dwDescriptionHighWater, uint32_t(index) + 1);
        std::fill(std::begin(m_TextureMemo[index]), std::end(m_TextureMemo[index]), TextureMemo{});
        return &m_Descriptions[index];
    }
    uint32_t LiveCount() const { return m_dwLiveCount; }
    uint32_t LimitedCount() const { return m_dwLimitedCount; }
    uint32_t FreeListEntry(int i) const { return m_dwFreeList[i]; }
    uint32_t BloodDropCount() const { return m_dwBloodDropCount; }
    uint32_t BloodDropOFCount() const { return m_dwBloodDropOFCount; }
    const char* BloodDrop(int i) const { return m_szBloodDrops[i]; }
    const char* BloodDropOF(int i) const { return m_szBloodDropsOF[i]; }
    float FrameTime() const { return m_fFrameTime; }
    uint32_t SparkCount() const { return m_dwSparkCount; }
    gfx::VertexBuffer* SparkBuffer() const { return m_pSparkVB; }
    const SpriteBatch& Batch(int i) const { return m_Batches[i]; }
    const DistortionRecord& Distortion(int i) const { return m_Distortion[i]; }
    uint32_t DistortionCount() const { return m_dwDistortionCount; }
    bool SparksThisFrame() const { return m_bSparksThisFrame != 0; }

    // Statistics of the last spawns (cleared at the end of every update).
    uint32_t m_dwStatReplaceable = 0;
    uint32_t m_dwStatSpawned = 0;
    uint32_t m_dwStatFromFreeList = 0;
    uint32_t m_dwStatRecycled = 0;
    // Set while a mortar explosion spawns its effect: grenade sounds.
    uint8_t m_bGrenadeSound = 0;

  private:
    // Sets bVisible from a segment test towards the camera, at intervals
    // that grow with the distance.
    void TestLightVisibility(FxInstance* fx);
    void DrawSprites();
    void DrawSparks();
    // Releases the batch and distortion buffers and forgets the records.
    void ReleaseDrawing();
    void StepInstance(FxInstance* fx);
    // Moves the spin's angle and leaves the turned look pending for the
    // drawing; a mesh takes it at once.
    void UpdateSpin(FxInstance* fx);
    // Builds the look still pending for the instance now, and its
    // orientation where only the axes were built (a reader wants it).
    void FinishSpin(FxInstance* fx);
    // The drawing axes of those of the instances whose look is pending,
    // four at a time.
    void TurnPendingSpins(std::span<FxInstance* const> instances);
    void TurnFourSpins(FxInstance* const fx[4], int count);
    void RefillFreeList();
    void ExplodeAtSpawn(const FxInstance& fx);
    // A free slot: the free list, a scan, or the replaceable instance with
    // the least life left; 0 when there is none.
    uint32_t TakeSlot();
    void PlaceOnParent(FxInstance* fx, ObjectRecord* parent, const char* socket);
    void SetUpByType(FxInstance* fx, const FxDescription& d);
    // The texture id of the description's file (GetTextureIdByName's
    // answer), kept per cached description: a spawn then looks up no name.
    uint32_t SpriteTexture(const FxDescription& d, uint32_t file);
    // Spawns from a description placed at `position` and turned to `turn`
    // (a sub-effect or a spawn at a point), without copying the record.
    FxInstance* Spawn(const FxDescription& description, const math::Vec3& position, const orientation& turn,
                      ObjectRecord* parent, const char* socket, uint8_t followSocket);
    void FireSubEffect(FxInstance& fx, const FxDescription& d);
    bool SubEffectsActive(const FxInstance& fx) const;
    // The records below the high-water mark, the only ones that can hold a byte.
    std::span<FxDescription> FilledDescriptions();

    char m_szBloodDrops[BLOOD_DROPS][BLOOD_DROP_NAME] = {};
    uint32_t m_dwBloodDropCount = 0;
    char m_szBloodDropsOF[BLOOD_DROPS][BLOOD_DROP_NAME] = {};
    uint32_t m_dwBloodDropOFCount = 0;

    // Zeroed memory, the state Init leaves a slot in: pages of slots never
    // spawned into are not touched (held inline, the records' constructors
    // wrote all 2.7 MB before main).
    os::LazyTable<FxInstance, MAX_INSTANCES> m_Instances;
    os::LazyTable<FxInstanceCold, MAX_INSTANCES> m_Cold;

    gfx::Ref<gfx::VertexBuffer> m_pSparkVB;
    uint32_t m_dwSparkCount = 0;
    uint8_t m_bSparksThisFrame = 0;

    uint32_t m_dwFreeList[FREE_LIST] = {};
    uint32_t m_dwScanFrom = 1; // every slot from 1 below it is in use
    // One past the last slot in use: the frame's walks stop here rather
    // than read a byte of each of the 2048 records.
    uint32_t m_dwHighWater = 1;
    // One past the last slot written since Init (never lowered by a kill):
    // Init clears only below it.
    uint32_t m_dwWrittenHighWater = 1;
    float m_fFrameTime = 0.0f;
    // MAX_FXCACHE records in zeroed memory, the empty state of a record: the
    // pages of records no file filled are never touched. Records from the
    // high-water mark on are all zero bytes.
    FxDescription* m_Descriptions;
    uint32_t m_dwDescriptionHighWater = 0;
    // The texture of each file of the cached descriptions, taken while the
    // renderer has not released its records since; id 0: not asked yet, or
    // missing (asked again, as the renderer answers and logs it).
    struct TextureMemo {
        uint32_t dwId;
        uint32_t dwGeneration;
    };
    TextureMemo m_TextureMemo[MAX_FXCACHE][FxDescription::MAX_FILENAMES] = {};
    // The same for the blood-drop list, read again by LoadBloodDrops.
    TextureMemo m_BloodDropMemo[BLOOD_DROPS] = {};
    // The memo's texture while still current, else the renderer's answer for
    // the name, kept in the memo.
    static uint32_t MemoTexture(TextureMemo* memo, const char* name);
    uint32_t m_dwLimitedCount = 0;
    uint32_t m_dwLiveCount = 0;

    SpriteBatch m_Batches[MAX_BATCHES];
    // The batches holding instances this frame, one bit each in texture id
    // order: the frame's steps visit these rather than all 1024.
    static constexpr int BATCH_WORDS = MAX_BATCHES / 64;
    uint64_t m_qwBatchesInUse[BATCH_WORDS] = {};
    template <class Visit> void ForEachBatchInUse(Visit visit);
    DistortionRecord m_Distortion[MAX_DISTORTION_NORMALS] = {};
    uint32_t m_dwDistortionCount = 0;
};

extern FxMgr g_FxMgr;
