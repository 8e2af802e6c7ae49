/*
 * Draws text with rasterised TrueType faces. Create fills the first three slots, each with a face
 * (taken from the font preparation when it made a matching one ahead, else created here) and a
 * managed-pool texture holding that face's glyph atlas, then selects font 0. SelectFont points
 * m_pCurrent at a slot, and GetTextWidth and DrawText work only through that pointer, doing
 * nothing while it is null. DrawText saves the device states it changes, draws each glyph as a
 * textured screen-space quad in batches, and puts the states back. Release empties every slot and
 * clears the current font.
 */
#include "app/TTFont.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/ERect.h"
#include "app/FocusMgr.h"
#include "app/FontPreparation.h"
#include "app/Options.h"
#include "platform/gfx/Draw.h"

TTFont g_TTFont;

namespace {

// Glyph quads of one draw call; longer texts go in several calls.
constexpr uint32_t kBatchGlyphs = 256;
// Six vertices (two triangles) per glyph; every DrawText call reuses this buffer and flushes it
// each time 256 glyphs fill it.
ScreenVertex g_Batch[kBatchGlyphs * 6];

struct FontDesc {
    const char* family;
};
const FontDesc kFaces[3] = {{"Tahoma"}, {"Trebuchet MS"}, {"Palatino linotype"}};
constexpr int kWeight = TTFont::WEIGHT;

} // namespace

void RegisterTTFontDeviceHook() {
    RegisterDeviceHook(
        DeviceHook::TTFonts, [] { g_TTFont.OnLostDevice(); }, [] { g_TTFont.OnResetDevice(); });
}

TTFont::~TTFont() {
    // At exit the device may be gone already; the atlas textures then only
    // free memory.
    Release();
}

int TTFont::FontHeight(uint32_t index, float scaleY) {
    // Only font 0 follows the vertical 2D scale: scaleY 1.25 gives trunc(22.5) = 22 pixels. Fonts
    // 1 and 2 are always 32, and any other index is 0.
    if (index == 0) return int(std::trunc(18.0f * scaleY));
    return index < 3 ? 32 : 0;
}

const char* TTFont::Family(uint32_t index) {
    return index < std::size(kFaces) ? kFaces[index].family : nullptr;
}

bool TTFont::CreateFontSlot(uint32_t index, const char* family, int height) {
    Slot& s = m_Fonts[index];
    // Made ahead on the preparation's thread when it had the same face.
    fontprep::PreparedFace prepared;
    image::Image atlas;
    // The prepared atlas may come back empty; the face then rasterises it below.
    if (fontprep::TakeFace(index, family, height, &prepared)) {
        s.face = std::move(prepared.face);
        atlas = std::move(prepared.atlas);
    } else {
        s.face = font::Face::Create(family, height, kWeight);
    }
    // With no device no texture can be made, so the face goes too and the slot stays empty;
    // IsCreated and SelectFont then treat it as missing.
    if (!s.face || !g_pD3DInterface) {
        s.face.reset();
        return false;
    }
    if (atlas.Empty()) atlas = s.face->AtlasImage();
    if (g_pD3DInterface->CreateTexture(atlas.width, atlas.height, 1, 0, gfx::Format::A8R8G8B8,
                                       gfx::Pool::Managed, s.atlas.put()) != gfx::Result::Ok) {
        s.atlas.reset();
        s.face.reset();
        return false;
    }
    gfx::LockedRect lr;
    if (s.atlas->LockRect(0, &lr, nullptr, 0) == gfx::Result::Ok) {
        // Rows are copied one by one because the locked pitch can be wider than the image row: at
        // width 256, 1024 bytes go to each row start y * Pitch.
        for (uint32_t y = 0; y < atlas.height; ++y) {
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch),
                        atlas.pixels.data() + size_t(y) * atlas.width, size_t(atlas.width) * 4);
        }
        s.atlas->UnlockRect(0);
    }
    return true;
}

void TTFont::Create() {
    static const char* const kFailed[3] = {"TTFont[0] creation failed!", "TTFont[1] creation failed!",
                                           "TTFont[2] creation failed!"};
    for (uint32_t i = 0; i < 3; ++i) {
        // Slots that already hold a face are kept, so a second Create remakes nothing; only a
        // Release first makes them again at a new scale.
        if (m_Fonts[i].face) continue;
        if (!CreateFontSlot(i, kFaces[i].family, FontHeight(i, g_f2DScaleY))) g_Console.Print(kFailed[i]);
    }
    // Font 0 becomes current, or no font at all if its creation failed.
    SelectFont(0);
}

void TTFont::Release() {
    for (Slot& s : m_Fonts) {
        s.atlas.reset();
        s.face.reset();
    }
    m_pCurrent = nullptr;
}

void TTFont::SelectFont(uint32_t index) {
    m_dwCurrent = index;
    // The index is recorded even when the slot is empty or out of range, so CurrentIndex returns
    // what was asked while m_pCurrent stays null.
    m_pCurrent = index < MAX_FONTS && m_Fonts[index].face ? &m_Fonts[index] : nullptr;
}

int TTFont::GetTextWidth(const char* text) const {
    if (!text || !m_pCurrent) return 0;
    return m_pCurrent->face->TextWidth(text);
}

void TTFont::DrawText(const char* text, float x, float y, uint32_t color, bool centre, bool right) {
    if (!text || !m_pCurrent || !g_pD3DInterface) return;
    const font::Face& face = *m_pCurrent->face;
    // Centre wins when both flags are set: x 100.7 with a text width of 41 gives left = 100 - 20 =
    // 80.
    int left = int(std::trunc(x)), top = int(std::trunc(y));
    if (centre) {
        left -= face.TextWidth(text) / 2;
    } else if (right) {
        left -= face.TextWidth(text);
    }
    gfx::Device* d = g_pD3DInterface;
    // The states a text draw needs, put back afterwards.
    Saved2DStates saved;
    // The FVF, the three stage-0 filters and stage 1's colour op are read here and written back
    // after drawing, next to saved.Restore.
    saved.Save();
    uint32_t fvf = 0, samplers[3] = {};
    d->GetFVF(&fvf);
    const gfx::SamplerState filters[3] = {gfx::SamplerState::MagFilter, gfx::SamplerState::MinFilter,
                                          gfx::SamplerState::MipFilter};
    for (int i = 0; i < 3; ++i)
        d->GetSamplerState(0, filters[i], &samplers[i]);
    uint32_t stage1 = 0;
    d->GetTextureStageState(1, gfx::TextureStageState::ColorOp, &stage1);

    // Point filtering with no mips keeps glyph texels sharp; blending and the disabled depth test
    // and write lay the text over whatever is already drawn.
    const uint32_t point = gfx::StateValue(gfx::TextureFilter::Point);
    d->SetSamplerState(0, gfx::SamplerState::MagFilter, point);
    d->SetSamplerState(0, gfx::SamplerState::MinFilter, point);
    d->SetSamplerState(0, gfx::SamplerState::MipFilter, gfx::StateValue(gfx::TextureFilter::None));
    d->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(gfx::RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    d->SetRenderState(gfx::RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    d->SetRenderState(gfx::RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
    d->SetRenderState(gfx::RenderState::AlphaTestEnable, 0);
    d->SetRenderState(gfx::RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
    d->SetRenderState(gfx::RenderState::ZEnable, 0);
    d->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
    SetStage0Modulate(false);
    d->SetTextureStageState(1, gfx::TextureStageState::ColorOp, gfx::StateValue(gfx::TextureOp::Disable));
    d->SetFVF(SCREEN_FVF);
    d->SetTexture(0, m_pCurrent->atlas);

    const float aw = float(face.AtlasWidth()), ah = float(face.AtlasHeight());
    uint32_t n = 0;
    // The alignment offset comes from the whole text, so every line after a newline starts at the
    // same left edge.
    int penX = left, lineY = top;
    auto flush = [&] {
        if (n) d->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, n * 2, g_Batch, sizeof(ScreenVertex));
        n = 0;
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            penX = left;
            lineY += face.LineHeight();
            continue;
        }
        const font::Glyph& g = face.GlyphOf(uint8_t(*p));
        // A zero-width glyph, such as a space, adds no quad but still moves the pen.
        if (g.w > 0) {
            // Texels land on pixels one to one.
            const float l = float(penX + g.left) - 0.5f, t = float(lineY + g.top) - 0.5f;
            const float r = l + float(g.w), b = t + float(g.h);
            const float u0 = float(g.x) / aw, v0 = float(g.y) / ah, u1 = float(g.x + g.w) / aw,
                        v1 = float(g.y + g.h) / ah;
            ScreenVertex* v = g_Batch + n * 6;
            v[0] = {l, t, 1, 1, color, u0, v0};
            v[1] = {l, b, 1, 1, color, u0, v1};
            v[2] = {r, b, 1, 1, color, u1, v1};
            v[3] = v[2];
            v[4] = {r, t, 1, 1, color, u1, v0};
            v[5] = v[0];
            // A full batch of 256 glyphs is drawn as 512 triangles.
            if (++n == kBatchGlyphs) flush();
        }
        penX += g.advance;
    }
    flush();

    // The atlas is unbound so it does not stay on stage 0 for later draws.
    d->SetTexture(0, nullptr);
    d->SetFVF(fvf);
    for (int i = 0; i < 3; ++i)
        d->SetSamplerState(0, filters[i], samplers[i]);
    d->SetTextureStageState(1, gfx::TextureStageState::ColorOp, stage1);
    saved.Restore();
}

void TTFont::DrawTextScaled(const char* text, float x, float y, uint32_t color, bool centre, bool right) {
    // Virtual coordinates become pixels: x 512 at scaleX 1.25 gives 640.
    DrawText(text, std::trunc(x * g_f2DScaleX), std::trunc(y * g_f2DScaleY), color, centre, right);
}
