// The automap, `PAutoMap` (global g_AutoMap): a 256 x 256 top-down picture
// of the storey around the player, redrawn from scratch before every scene
// for the HUD's map.
//
// Each frame the camera's eye is raised to just under the ceiling above it
// (FindCeiling: a probe straight up and four columns 128 units around it),
// and from there the static meshes near the camera are drawn looking
// straight down, orthographically over 3000 x 3000 units, with the
// "SimplestMesh" effect's "AutoMap" technique. The effect shades each texel
// by its world height against two levels around the player's floor
// (`fPoziom0` at the floor step above the feet, `fPoziom1` one storey below)
// and fades it out towards the map's round edge. The map turns with the
// camera: its up is the view direction laid flat.
//
// Lifetimes: the texture, its level-0 surface and a depth-stencil surface of
// the same size exist from world open (Init) to world end (Release), and are
// released before a device reset and made again after it (the focus
// manager's "AutomapTarget" hook). The map keeps no state between frames.
//
// Failure policy: a resource that cannot be made prints its line and the
// later ones are not made; without the surface or the depth-stencil nothing
// is drawn and whatever target is current stays current. Without the effect
// the target is cleared but nothing is drawn ("No simplest mesh HEFFECT",
// "No simplest mesh ID3DXEffect"). Main thread only.
#pragma once

#include <cstdint>

#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

struct ObjectRecord;

class PAutoMap {
  public:
    static constexpr uint32_t TARGET_SIZE = 256;
    // The orthographic view: its width and height, and its near plane.
    static constexpr float VIEW_SIZE = 3000.0f;
    static constexpr float NEAR_PLANE = 1.0f;
    // What the effect takes as the map's size (its edge fades at half).
    static constexpr float WORLD_SIZE = 3000.0f;
    // Floor levels are whole steps; a storey lies this far below the next.
    static constexpr int FLOOR_STEP = 64;
    static constexpr float STOREY_HEIGHT = 320.0f;
    // Objects are drawn from this radius on, up to this far beyond it.
    static constexpr int MIN_RADIUS = 128;
    static constexpr float MAX_DISTANCE = 2048.0f;
    // The ceiling probe: straight up this far (HIGH_ with the level's high
    // map), its side columns this far around, and the margin above the
    // highest ceiling found.
    static constexpr float CEILING_PROBE = 1024.0f;
    static constexpr float HIGH_CEILING_PROBE = 4096.0f;
    static constexpr float SIDE_PROBE = 128.0f;
    static constexpr float CEILING_MARGIN = 8.0f;
    // The view looks at the point this far below the camera.
    static constexpr float VIEW_DEPTH = 512.0f;
    // Flags bit 0: the object is shown.
    static constexpr uint32_t FLAG_SHOWN = 0x1;

    virtual ~PAutoMap() = default;

    // World open, and after a device reset.
    void Init() { Create(); }
    // The texture, its surface and the depth-stencil, in this order; a
    // failure prints its line and the rest is not made.
    void Create();
    // The depth-stencil, the surface and the texture.
    void Release();
    bool IsCreated() const { return m_pTex && m_pSurf && m_pDepthStencil; }

    // The renderer's pre-render step, after it set the fill mode solid.
    void PreRender();
    // Draws the map into the target.
    void RenderMap();
    // Draws the objects with the view and projection given.
    void Render(const math::Matrix& view, const math::Matrix& projection);
    // Raises the point's height to the ceiling above it (plus the margin),
    // or by the whole probe under open sky.
    void FindCeiling(math::Vec3* point);

    // The upper floor level of feet at this height: the next whole floor
    // step above them, counted toward zero.
    static float Poziom0(float feetHeight);
    // The view and projection of the map from the raised eye, for a camera
    // at `cameraHeight` looking along `viewDirection`.
    static void MapMatrices(const math::Vec3& raisedEye, float cameraHeight, const math::Vec3& viewDirection,
                            math::Matrix* view, math::Matrix* projection);
    // The object walk's test: a shown static mesh in view with a loaded
    // mesh, large enough and near enough to the eye, not excluded.
    static bool Drawn(const ObjectRecord* h, const math::Vec3& eye);
    // Where the player's feet are: the player's own reading, else the
    // camera eye less the standing (crouching) head height.
    static float FeetHeight();

    // The view and projection of the last map drawn.
    const math::Matrix& View() const { return m_mView; }
    const math::Matrix& Projection() const { return m_mProjection; }

    gfx::Texture* Texture() const { return m_pTex; }
    gfx::Surface* Surface() const { return m_pSurf; }
    gfx::Surface* DepthStencil() const { return m_pDepthStencil; }

  private:
    gfx::Ref<gfx::Surface> m_pSurf;
    gfx::Ref<gfx::Surface> m_pDepthStencil;
    gfx::Ref<gfx::Surface> m_pKeptTarget;
    gfx::Ref<gfx::Surface> m_pKeptDepthStencil;
    gfx::Ref<gfx::Texture> m_pTex;
    gfx::Viewport m_KeptViewport = {};
    math::Matrix m_mView, m_mProjection;
};

extern PAutoMap g_AutoMap;
