// The sprite manager, `ESpriteMgr` (global g_SpriteMgr): the textured quads
// of type-5 world objects, facing the camera or keeping axes of their own,
// drawn additive, multiplied or alpha-blended.
//
// Sprites are grouped by texture: one `strSprites` list of 128 slots per
// texture id, made when the texture's first sprite arrives and kept until
// `ReleaseAll` (world end) even when all its sprites are gone. The first
// sprite fixes the list's blend mode: only that mode's vertex buffer is made,
// so a later sprite of another mode is kept but never drawn. An object record
// points at its slot while it lives.
//
// Each frame `Update` (before the scene) decides which sprites are seen,
// testing a far sprite again only after its distance / 5120 seconds, and
// writes the seen ones into their list's buffer; `Render` (inside the scene,
// after the world) draws the lists in three passes, additive, multiply,
// normal, one draw per list and pass. Nothing is allocated per frame.
//
// Failure policy: a 129th sprite of one texture gets no slot (its object is
// not made), silently; a buffer the device refuses leaves its list undrawn; a
// list whose texture file is missing draws with stage 0 empty.
#pragma once

#include <cstdint>

#include "app/Orientation.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

namespace gfx {
class VertexBuffer;
}
struct ObjectRecord;
struct AddObjectParams;
struct strSprites;

// Flag bits of the object words that the sprites read.
namespace spriteflags {
constexpr uint32_t kShown = 0x1;
constexpr uint32_t kOwnAxes = 0x2;
constexpr uint32_t kRetestEveryFrame = 0x100;
constexpr uint32_t kGrowWithDistance = 0x400;
constexpr uint32_t kNoDepthTest = 0x800;
// Second word.
constexpr uint32_t kAdditive = 0x1;
constexpr uint32_t kMultiply = 0x2;
constexpr uint32_t kSkipList = 16;
constexpr uint32_t kNoDistanceLimit = 32;
} // namespace spriteflags

// The three blend modes, in drawing order; also the index of a list's buffer.
enum SpriteBlend : uint32_t { SPRITE_ADDITIVE, SPRITE_MULTIPLY, SPRITE_NORMAL, SPRITE_BLENDS };

// A vertex of the sprite buffers: position, colour, texture coordinates.
struct SpriteVertex {
    math::Vec3 p;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 24);

struct strSingleSprite {
    ObjectRecord* hObject = nullptr;
    math::Vec3 vPosition;
    math::Vec3 vScale;
    orientation Orientation;
    uint32_t dwColor = 0xFFFFFFFF;
    uint8_t bUsed = 0;
    // The orientation's forward, up and right axes, refreshed with it.
    math::Vec3 vAxes[3];
    uint32_t dwFlags = 0;
    uint32_t dwFlags2 = 0;
    float fRetestTime = 0.0f; // seconds until visibility is decided again
    uint8_t bVisible = 0;
    strSprites* pList = nullptr;
};

struct strSprites {
    static constexpr uint32_t MAX_SPRITES = 128;
    static constexpr uint32_t VERTICES = MAX_SPRITES * 6;
    static constexpr uint32_t BUFFER_BYTES = VERTICES * sizeof(SpriteVertex);

    uint8_t bSkip = 0; // drawn by some other code, not by the manager
    uint32_t dwTextureId = 0;
    strSingleSprite Sprites[MAX_SPRITES];
    uint32_t dwUsed = 0;
    uint32_t dwDrawn[SPRITE_BLENDS] = {};           // sprites written this frame, per buffer
    gfx::Ref<gfx::VertexBuffer> pVB[SPRITE_BLENDS]; // AdditiveVB, MultiplyVB, NormalVB
    strSprites* pPrev = nullptr;
    strSprites* pNext = nullptr;
};

// While set, no sprite buffer is filled and nothing is drawn.
extern uint8_t g_bSuppressSprites;

class ESpriteMgr {
  public:
    static constexpr uint32_t MAX_TEXTURES = 1024;
    // A sprite at this distance is tested again once a second.
    static constexpr float RETEST_DISTANCE = 5120.0f;
    // The far distance of sprites without a distance limit.
    static constexpr float UNLIMITED_DISTANCE = 16000.0f;

    virtual ~ESpriteMgr() = default;

    void Init();
    // Makes the sprite of a type-5 record; on success the record's sprite
    // entry and owned-object pointer point at its slot. Nothing while the
    // console variable DrawSprites is off, for an empty file name or when the
    // texture's list is full.
    void AddSprite(ObjectRecord* h, const AddObjectParams& params);
    // Frees the record's slot; its list and buffer stay.
    void RemoveSprite(ObjectRecord* h);

    void SetSpritePosition(ObjectRecord* h, const math::Vec3& position);
    void GetSpritePosition(ObjectRecord* h, math::Vec3* out) const;
    void SetSpriteOrientation(ObjectRecord* h, const orientation& o);
    void GetSpriteOrientation(ObjectRecord* h, orientation* out) const;
    void SetSpriteScale(ObjectRecord* h, const math::Vec3& scale);
    void GetSpriteScale(ObjectRecord* h, math::Vec3* out) const;
    void SetSpriteFlags(ObjectRecord* h, uint32_t flags);
    void SetSpriteFlags2(ObjectRecord* h, uint32_t flags2);

    // Before the scene: the camera of this frame, the culling and the buffers.
    void Update();
    // Inside the scene, after the world.
    void Render();
    // World end: every list and buffer freed.
    void ReleaseAll();

    int NumSprites() const { return m_iNumSprites; }
    bool Active() const { return m_bActive != 0; }
    strSprites* FirstList() const { return m_pHead; }
    strSprites* List(uint32_t textureId) const {
        return textureId < MAX_TEXTURES ? m_pTextureLists[textureId] : nullptr;
    }

    // The blend mode of a second flag word.
    static SpriteBlend BlendOf(uint32_t flags2) {
        return flags2 & spriteflags::kAdditive   ? SPRITE_ADDITIVE
               : flags2 & spriteflags::kMultiply ? SPRITE_MULTIPLY
                                                 : SPRITE_NORMAL;
    }

  private:
    strSprites* NewList(uint32_t textureId, uint32_t flags2);
    void Cull(strSingleSprite& s) const;
    void Fill(strSprites& list);
    void WriteQuad(const strSingleSprite& s, float d, SpriteVertex* out) const;

    strSprites* m_pHead = nullptr;
    strSprites* m_pTextureLists[MAX_TEXTURES] = {};
    float m_fFrameTime = 0.0f;
    math::Vec3 m_vCameraPosition;
    math::Vec3 m_vCameraUp, m_vCameraSide, m_vCameraForward;
    float m_fFarDistance = 0.0f;
    uint8_t m_bActive = 0;
    int m_iNumSprites = 0;
};

extern ESpriteMgr g_SpriteMgr;
