// `EFont` (global g_Font): the bitmap fonts of the user interface (HUD,
// menus, subtitles, console lines, profiler). Each of up to 8 slots is made
// once from a TrueType font: its 255 characters are drawn in 16 rows of 16
// into a picture (on the CPU), brightness becomes alpha with a soft glow
// around each glyph, and the result is kept as a managed texture with a
// table of glyph rectangles. A text is an `EText`: a vertex buffer of two
// triangles per character, sized by the vertical 2D scale factor.
//
// Failure policy: console messages name the failing step; a slot that failed
// is not counted and texts asked for in it are not drawn. Slots of 8 or more
// are ignored without a message.
#pragma once

#include <cstdint>
#include <vector>

#include "app/ERect.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
namespace image {
struct Image;
}
namespace font {
class Face;
}

struct EText {
    gfx::Ref<gfx::VertexBuffer> pVB;
    uint32_t dwCount = 0;
    uint32_t dwSlot = 0;
};

class EFont {
  public:
    static constexpr uint32_t MAX_SLOTS = 8;
    static constexpr uint32_t TEXTURE_HEIGHT = 640;
    static constexpr float NO_GLYPH = 2.0f;

    struct Slot {
        uint8_t bRendered = 0;
        gfx::Ref<gfx::Texture> pTexture;
        uint32_t dwWidth = 0, dwHeight = 0;
        float u0[256], u1[256], v0[256], v1[256];
        uint32_t x0[256], x1[256], top[256], bottom[256];
        // The part of each glyph's cell that a drawing can change, in
        // texels, right and bottom excluded (empty: the cell shows nothing):
        // every texel a sample inside it could read that is not clear, one
        // texel around for linear filtering, within the cell.
        struct Ink {
            uint16_t left, top, right, bottom;
        } ink[256];
        uint32_t dwTTFont = 0;
        void Reset();
        bool HasGlyph(uint8_t c) const { return u0[c] <= 1.0f; }
    };

    EFont();
    virtual ~EFont();
    EFont(const EFont&) = delete;
    EFont& operator=(const EFont&) = delete;

    void CreateVertexBuffer();
    void EnsureFonts();
    void CreateFont(uint32_t ttIndex);
    void RenderGlyphs(uint32_t slot);
    int GetTextWidth(const char* text, float size, uint32_t slot) const;
    EText* CreateText(const char* text, float x, float y, uint32_t color, float size, uint32_t slot,
                      bool centre, bool right);
    void DrawText(const EText* text);
    void DeleteText(EText* text);
    void Print(const char* text, float x, float y, uint32_t color, float size, uint32_t slot, bool centre,
               bool right);
    void BeginText();
    void EndText();
    // Prints between BeginBatch and EndBatch are gathered and drawn in one
    // draw for each run of one slot, in their order: the picture of printing
    // each, for one draw's cost in the driver. Only prints may come between,
    // or FlushBatch before anything else is drawn; EndText, SetBlendMode and
    // a full batch draw what is gathered.
    void BeginBatch();
    void FlushBatch();
    void EndBatch();
    void SetBlendMode(bool additive);
    void ReleaseTextures();
    void Release();

    uint32_t NumSlots() const { return m_dwNumSlots; }
    const Slot& GetSlot(uint32_t i) const { return m_Slots[i]; }
    bool FontsBuilt() const { return m_bFontsBuilt; }

    // The brightness-to-alpha step with glow, on a picture of opaque glyphs
    // drawn over black (exposed for tests).
    static void GlowToAlpha(const image::Image& source, image::Image& out);
    // The texture width of a slot made from `face` (null: no glyph has width).
    static uint32_t SlotWidth(const font::Face* face);
    // A slot's glyph tables and its glowing picture, drawn from `face` at the
    // slot's width and height; needs no device (font preparation runs it on
    // its own thread).
    static void DrawSlot(const font::Face* face, Slot& slot, image::Image& glyphs);

  private:
    // Writes the glyph quads of `text` (at most `capacity`) as six vertices
    // each; the number written. Trimmed, each quad covers only its glyph's
    // ink box (same pixels, fewer of them to fill), and a glyph without ink
    // (a space) none; else whole cells.
    uint32_t WriteGlyphs(ScreenVertex* v, uint32_t capacity, const char* text, float x, float y,
                         uint32_t color, float size, uint32_t slot, bool centre, bool right,
                         bool trimmed) const;
    // Fills a text object's buffer (already created); false when its lock fails.
    bool FillText(EText& t, const char* text, float x, float y, uint32_t color, float size, uint32_t slot,
                  bool centre, bool right);

    bool m_bFontsBuilt;
    uint32_t m_dwFVF;
    uint32_t m_dwMaxChars;
    gfx::Ref<gfx::VertexBuffer> m_pFontVB;
    // Print's vertices, made once.
    std::vector<ScreenVertex> m_PrintVertices;
    // A batch's vertices (made once) and what they hold.
    std::vector<ScreenVertex> m_BatchVertices;
    uint32_t m_dwBatchGlyphs = 0, m_dwBatchSlot = 0;
    bool m_bBatching = false;
    Slot m_Slots[MAX_SLOTS];
    uint32_t m_dwNumSlots;
    Saved2DStates m_SavedStates;
    bool m_bStatesSaved;
};

extern EFont g_Font;
