#include "app/Font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontPreparation.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "platform/gfx/Draw.h"

EFont g_Font;

namespace {

constexpr uint32_t kRowStep = 40;
constexpr uint32_t kFirstRowTop = 3;
constexpr uint32_t kMaxGlyphs = 255;
// A batch holds a screen of menu or credits lines.
constexpr uint32_t kBatchGlyphs = 2048;

uint32_t TextBytes(uint32_t maxChars) {
    return maxChars * 6 * uint32_t(sizeof(ScreenVertex));
}

} // namespace

void EFont::Slot::Reset() {
    bRendered = 0;
    pTexture = nullptr;
    dwWidth = 0;
    dwHeight = TEXTURE_HEIGHT;
    for (int c = 0; c < 256; ++c) {
        u0[c] = u1[c] = v0[c] = v1[c] = NO_GLYPH;
        x0[c] = x1[c] = top[c] = bottom[c] = 0;
        ink[c] = {};
    }
    dwTTFont = 0;
}

EFont::EFont()
    : m_bFontsBuilt(false), m_dwFVF(SCREEN_FVF), m_dwMaxChars(256), m_dwNumSlots(0), m_bStatesSaved(false) {
    for (Slot& s : m_Slots)
        s.Reset();
    g_Debug.AddAllocation("::EFont");
}

// At exit only memory is freed; the device may be gone.
EFont::~EFont() = default;

void EFont::CreateVertexBuffer() {
    if (m_pFontVB || !g_pD3DInterface) return;
    if (g_pD3DInterface->CreateVertexBuffer(TextBytes(m_dwMaxChars), gfx::usage::WriteOnly, m_dwFVF,
                                            gfx::Pool::Managed, m_pFontVB.put()) == gfx::Result::Ok) {
        g_Debug.AddAllocation("FontVB");
    } else {
        m_pFontVB.reset();
    }
}

void EFont::EnsureFonts() {
    if (m_bFontsBuilt) return;
    m_bFontsBuilt = true;
    CreateFont(1);
    CreateFont(2);
    for (uint32_t i = 0; i < m_dwNumSlots; ++i) {
        if (!m_Slots[i].bRendered) RenderGlyphs(i);
    }
}

void EFont::CreateFont(uint32_t ttIndex) {
    if (ttIndex >= MAX_SLOTS) return;
    if (m_dwNumSlots >= MAX_SLOTS) {
        g_Console.Print("Font not created - overflow!");
        return;
    }
    Slot& s = m_Slots[m_dwNumSlots];
    g_TTFont.SelectFont(ttIndex);
    const uint32_t width = SlotWidth(g_TTFont.CurrentFace());
    gfx::Ref<gfx::Texture> t;
    if (!g_pD3DInterface || g_pD3DInterface->CreateTexture(width, TEXTURE_HEIGHT, 1, 0, gfx::Format::A8R8G8B8,
                                                           gfx::Pool::Managed, t.put()) != gfx::Result::Ok) {
        g_Console.Print("Unable to create font target texture");
        g_TTFont.SelectFont(0);
        return;
    }
    s.Reset();
    s.pTexture = std::move(t);
    s.dwWidth = width;
    s.dwHeight = TEXTURE_HEIGHT;
    s.dwTTFont = ttIndex;
    ++m_dwNumSlots;
    g_TTFont.SelectFont(0);
}

namespace {

// The glow of a window sum: trunc(256 sqrt((S div 9) / 256)) for every
// S div 9 that 25 pixels of brightness 255 or less can give.
constexpr uint32_t kMaxWindowNinth = 25 * 255 / 9;
const std::array<uint8_t, kMaxWindowNinth + 1>& GlowOfNinth() {
    static const std::array<uint8_t, kMaxWindowNinth + 1> table = [] {
        std::array<uint8_t, kMaxWindowNinth + 1> t{};
        for (uint32_t n = 0; n <= kMaxWindowNinth; ++n)
            t[n] = uint8_t(std::min(255u, uint32_t(256.0 * std::sqrt(double(n) / 256.0))));
        return t;
    }();
    return table;
}

} // namespace

namespace {

// A cell's texels: kCellMargin around the glyph's box (x0 .. x1, top ..
// bottom), and its rows squeezed into 32 units of the text's height.
constexpr uint32_t kCellMargin = 2;
constexpr float kCellRows = 36.0f;

// The ink box of the glyph whose cell is [l, r) x [t, b) in `glyphs` (the
// glowing picture, clear texels 0). A bilinear sample at texel coordinate p
// reads texels floor(p - 0.5) and the one after, so a sample within the cell
// reads texels l - 1 .. r, and one outside [first - 1, last + 2) of the
// non-clear texels reads clear ones alone: a pixel there keeps the colour
// beneath (blended with alpha 0). Point sampling reads fewer.
EFont::Slot::Ink InkBox(const image::Image& glyphs, uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
    const uint32_t x0 = l > 0 ? l - 1 : 0, y0 = t > 0 ? t - 1 : 0;
    const uint32_t x1 = std::min(r + 1, glyphs.width), y1 = std::min(b + 1, glyphs.height);
    uint32_t left = UINT32_MAX, right = 0, top = UINT32_MAX, bottom = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        const uint32_t* row = glyphs.pixels.data() + size_t(y) * glyphs.width;
        for (uint32_t x = x0; x < x1; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (left == UINT32_MAX) return {};
    // First - 1 .. last + 2, within the cell.
    return {uint16_t(std::max(left, l + 1) - 1), uint16_t(std::max(top, t + 1) - 1),
            uint16_t(std::min(right + 2, r)), uint16_t(std::min(bottom + 2, b))};
}

} // namespace

uint32_t EFont::SlotWidth(const font::Face* face) {
    // The widest of the 16 rows of 16 characters, 8 pixels of room each.
    uint32_t width = 0;
    for (int row = 0; row < 16; ++row) {
        uint32_t sum = 0;
        for (int col = 0; col < 16; ++col) {
            const int c = row * 16 + col;
            if (c == 0) continue;
            const char text[2] = {char(c), 0};
            sum += uint32_t(face ? face->TextWidth(text) : 0) + 8;
        }
        width = std::max(width, sum);
    }
    return width;
}

void EFont::GlowToAlpha(const image::Image& src, image::Image& out) {
    const uint32_t w = src.width, h = src.height;
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * h, 0);
    // Each pixel's brightness once, for the window sums and its own alpha.
    std::vector<uint8_t> brightness(size_t(w) * h);
    for (size_t i = 0; i < brightness.size(); ++i) {
        const uint32_t p = src.pixels[i];
        brightness[i] = uint8_t((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
    }
    const auto bright = [&](uint32_t x, uint32_t y) { return uint32_t(brightness[size_t(y) * w + x]); };
    const std::array<uint8_t, kMaxWindowNinth + 1>& glowOf = GlowOfNinth();
    // The 5 x 5 sums from column sums over the rows of the window, kept as
    // the window slides down, and a running sum along each row: two rows of
    // memory in place of a table of the whole picture.
    std::vector<uint32_t> column(w, 0);
    std::vector<uint64_t> prefix(size_t(w) + 1, 0);
    const auto addRow = [&](uint32_t y, int sign) {
        for (uint32_t x = 0; x < w; ++x)
            column[x] += uint32_t(sign) * bright(x, y);
    };
    for (uint32_t y = 0; y < std::min(h, 2u); ++y)
        addRow(y, 1);
    for (uint32_t y = 0; y < h; ++y) {
        if (y + 2 < h) addRow(y + 2, 1);
        if (y >= 3) addRow(y - 3, -1);
        for (uint32_t x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + column[x];
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = x >= 2 ? x - 2 : 0, x1 = std::min(w, x + 3);
            const uint64_t s = prefix[x1] - prefix[x0];
            const uint32_t glow = glowOf[size_t(s / 9)];
            const uint32_t alpha = std::min<uint32_t>(255, bright(x, y) + glow);
            out.pixels[size_t(y) * w + x] = alpha << 24 | (src.pixels[size_t(y) * w + x] & 0x00FFFFFF);
        }
    }
}

void EFont::DrawSlot(const font::Face* face, Slot& s, image::Image& glyphs) {
    image::Image picture;
    picture.width = s.dwWidth;
    picture.height = s.dwHeight;
    picture.pixels.assign(size_t(s.dwWidth) * s.dwHeight, 0xFF000000);
    for (uint32_t row = 0; row < 16; ++row) {
        const uint32_t rowTop = kFirstRowTop + row * kRowStep;
        uint32_t pen = 2;
        for (uint32_t col = 0; col < 16; ++col) {
            const uint32_t c = row * 16 + col;
            if (c == 0) continue;
            const char text[2] = {char(c), 0};
            const uint32_t w = c == ' ' ? 10 : uint32_t(face ? face->TextWidth(text) : 0);
            const uint32_t x0 = pen + 2, x1 = x0 + w;
            if (face) face->Draw(picture, int(x0), int(rowTop), text, 0xFFFFFFFF);
            s.x0[c] = x0;
            s.x1[c] = x1;
            s.top[c] = rowTop;
            s.bottom[c] = rowTop + 32;
            s.u0[c] = float(pen) / float(s.dwWidth);
            s.u1[c] = float(x1 + kCellMargin) / float(s.dwWidth);
            s.v0[c] = float(rowTop - kCellMargin) / float(TEXTURE_HEIGHT);
            s.v1[c] = float(rowTop + 32 + kCellMargin) / float(TEXTURE_HEIGHT);
            pen = x1 + 4;
        }
    }
    GlowToAlpha(picture, glyphs);
    for (uint32_t c = 1; c < 256; ++c)
        s.ink[c] = InkBox(glyphs, s.x0[c] - kCellMargin, s.top[c] - kCellMargin, s.x1[c] + kCellMargin,
                          s.bottom[c] + kCellMargin);
}

void EFont::RenderGlyphs(uint32_t slotIndex) {
    if (slotIndex >= m_dwNumSlots || m_Slots[slotIndex].bRendered) return;
    Slot& s = m_Slots[slotIndex];
    g_TTFont.SelectFont(s.dwTTFont);
    const font::Face* face = g_TTFont.CurrentFace();
    // Drawn ahead on the preparation's thread when it had the same face.
    image::Image glyphs;
    if (!fontprep::TakeSlot(s.dwTTFont, face, s, &glyphs)) DrawSlot(face, s, glyphs);
    // The picture covers the texture: its level is not zeroed first.
    const bool whole = glyphs.width == s.dwWidth && glyphs.height == s.dwHeight;
    gfx::LockedRect lr;
    if (s.pTexture->LockRect(0, &lr, nullptr, whole ? gfx::lock::Discard : 0u) != gfx::Result::Ok) {
        g_Console.Print("LockRect r1 FAILED");
    } else {
        for (uint32_t y = 0; y < glyphs.height; ++y) {
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch),
                        glyphs.pixels.data() + size_t(y) * glyphs.width, size_t(glyphs.width) * 4);
        }
        s.pTexture->UnlockRect(0);
    }
    s.bRendered = 1;
    g_TTFont.SelectFont(0);
}

int EFont::GetTextWidth(const char* text, float size, uint32_t slot) const {
    if (slot >= MAX_SLOTS || slot >= m_dwNumSlots || !text || !*text) return 0;
    const Slot& f = m_Slots[slot];
    const float s = size / 32.0f * g_f2DScaleY;
    const float h = g_f2DScaleX;
    int width = 0;
    uint32_t glyphs = 0;
    for (const char* p = text; *p && glyphs < kMaxGlyphs - 1; ++p) {
        const uint8_t c = uint8_t(*p);
        if (!f.HasGlyph(c)) continue;
        width += int(std::trunc(float(f.x1[c] - f.x0[c] + 4) * s - 4.0f * s + h));
        ++glyphs;
    }
    return width;
}

uint32_t EFont::WriteGlyphs(ScreenVertex* v, uint32_t capacity, const char* text, float x, float y,
                            uint32_t color, float size, uint32_t slot, bool centre, bool right,
                            bool trimmed) const {
    if (centre) {
        x -= float(GetTextWidth(text, size, slot) / 2);
    } else if (right) {
        x -= float(GetTextWidth(text, size, slot));
    }
    const Slot& f = m_Slots[slot];
    const float s = size / 32.0f * g_f2DScaleY;
    uint32_t count = 0;
    float pen = x;
    for (const char* p = text; *p && count < capacity; ++p) {
        const uint8_t c = uint8_t(*p);
        if (!f.HasGlyph(c)) continue;
        const float l = pen, r = pen + float(f.x1[c] - f.x0[c] + 4) * s, tp = y, b = y + 32.0f * s;
        pen = std::trunc(r - 2.0f * s);
        float ql = l, qr = r, qt = tp, qb = b, u0 = f.u0[c], u1 = f.u1[c], v0 = f.v0[c], v1 = f.v1[c];
        if (trimmed) {
            // A texel is s units across and 32 s / 36 down; each edge the
            // box moves in goes to its texel, the others stay as they are.
            const Slot::Ink& k = f.ink[c];
            if (k.left >= k.right || k.top >= k.bottom) continue;
            const uint32_t cl = f.x0[c] - kCellMargin, cr = f.x1[c] + kCellMargin,
                           ct = f.top[c] - kCellMargin, cb = f.bottom[c] + kCellMargin;
            const float w = float(f.dwWidth), h = float(f.dwHeight), down = 32.0f * s / kCellRows;
            if (k.left != cl) ql = l + float(k.left - cl) * s, u0 = float(k.left) / w;
            if (k.right != cr) qr = l + float(k.right - cl) * s, u1 = float(k.right) / w;
            if (k.top != ct) qt = y + float(k.top - ct) * down, v0 = float(k.top) / h;
            if (k.bottom != cb) qb = y + float(k.bottom - ct) * down, v1 = float(k.bottom) / h;
        }
        v[0] = {ql, qt, 1, 1, color, u0, v0};
        v[1] = {ql, qb, 1, 1, color, u0, v1};
        v[2] = {qr, qb, 1, 1, color, u1, v1};
        v[3] = v[2];
        v[4] = {qr, qt, 1, 1, color, u1, v0};
        v[5] = v[0];
        v += 6;
        ++count;
    }
    return count;
}

bool EFont::FillText(EText& t, const char* text, float x, float y, uint32_t color, float size, uint32_t slot,
                     bool centre, bool right) {
    // Only the bytes of this text's glyphs go to the buffer.
    const uint32_t glyphs = uint32_t(std::min<size_t>(std::strlen(text), kMaxGlyphs));
    const uint32_t bytes = std::min(glyphs * 6 * uint32_t(sizeof(ScreenVertex)), t.pVB->Length());
    void* data = nullptr;
    if (bytes == 0 || t.pVB->Lock(0, bytes, &data, 0) != gfx::Result::Ok) {
        g_Console.Print("Failed to lock text");
        return false;
    }
    t.dwCount = WriteGlyphs(static_cast<ScreenVertex*>(data), glyphs, text, x, y, color, size, slot, centre,
                            right, false);
    t.pVB->Unlock();
    t.dwSlot = slot;
    return true;
}

EText* EFont::CreateText(const char* text, float x, float y, uint32_t color, float size, uint32_t slot,
                         bool centre, bool right) {
    if (slot >= MAX_SLOTS || slot >= m_dwNumSlots || !text || !*text || !g_pD3DInterface) return nullptr;
    EText* t = new EText;
    g_Debug.AddAllocation("::EText");
    if (g_pD3DInterface->CreateVertexBuffer(TextBytes(m_dwMaxChars), gfx::usage::WriteOnly, m_dwFVF,
                                            gfx::Pool::Managed, t->pVB.put()) != gfx::Result::Ok) {
        t->pVB.reset();
        DeleteText(t);
        return nullptr;
    }
    g_Debug.AddAllocation("ETextVB");
    if (!FillText(*t, text, x, y, color, size, slot, centre, right)) {
        DeleteText(t);
        return nullptr;
    }
    return t;
}

void EFont::DrawText(const EText* t) {
    if (!t || !t->pVB || !g_pD3DInterface || t->dwSlot >= m_dwNumSlots) return;
    g_pD3DInterface->SetTexture(0, m_Slots[t->dwSlot].pTexture);
    g_pD3DInterface->SetStreamSource(0, t->pVB, 0, sizeof(ScreenVertex));
    g_pD3DInterface->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, t->dwCount * 2);
}

void EFont::DeleteText(EText* t) {
    if (!t) return;
    if (t->pVB) {
        if (g_pD3DInterface) g_pD3DInterface->SetStreamSource(0, nullptr, 0, 0);
        t->pVB.reset();
        g_Debug.RemoveAllocation("ETextVB");
    }
    delete t;
    g_Debug.RemoveAllocation("::EText");
}

void EFont::Print(const char* text, float x, float y, uint32_t color, float size, uint32_t slot, bool centre,
                  bool right) {
    // Every print is drawn from user memory: the device copies its vertices
    // after the last ones drawn, where refilling one buffer per print made
    // the driver allocate (and, for a buffer still drawn from, wait) every
    // time; the HUD and the credits print dozens of texts a frame.
    if (slot >= MAX_SLOTS || slot >= m_dwNumSlots || !text || !*text || !g_pD3DInterface) return;
    if (m_bBatching) {
        if (m_BatchVertices.empty()) m_BatchVertices.resize(size_t(kBatchGlyphs) * 6);
        if (m_dwBatchGlyphs > 0 && (slot != m_dwBatchSlot || kBatchGlyphs - m_dwBatchGlyphs < kMaxGlyphs))
            FlushBatch();
        m_dwBatchSlot = slot;
        m_dwBatchGlyphs += WriteGlyphs(m_BatchVertices.data() + size_t(m_dwBatchGlyphs) * 6, kMaxGlyphs, text,
                                       x, y, color, size, slot, centre, right, true);
        return;
    }
    if (m_PrintVertices.empty()) m_PrintVertices.resize(size_t(kMaxGlyphs) * 6);
    const uint32_t count =
        WriteGlyphs(m_PrintVertices.data(), kMaxGlyphs, text, x, y, color, size, slot, centre, right, true);
    if (count == 0) return;
    g_pD3DInterface->SetTexture(0, m_Slots[slot].pTexture);
    g_pD3DInterface->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, count * 2, m_PrintVertices.data(),
                                     sizeof(ScreenVertex));
}

void EFont::BeginText() {
    if (m_bStatesSaved || !g_pD3DInterface) return;
    m_SavedStates.Save();
    m_bStatesSaved = true;
    // The rectangles' 2D states, with the alpha test off.
    SetScreenQuadStates(false, false, m_dwFVF);
}

void EFont::BeginBatch() {
    m_bBatching = true;
}

void EFont::FlushBatch() {
    const uint32_t count = m_dwBatchGlyphs;
    m_dwBatchGlyphs = 0;
    if (count == 0 || !g_pD3DInterface || m_dwBatchSlot >= m_dwNumSlots) return;
    g_pD3DInterface->SetTexture(0, m_Slots[m_dwBatchSlot].pTexture);
    g_pD3DInterface->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, count * 2, m_BatchVertices.data(),
                                     sizeof(ScreenVertex));
}

void EFont::EndBatch() {
    FlushBatch();
    m_bBatching = false;
}

void EFont::EndText() {
    FlushBatch();
    if (!m_bStatesSaved) return;
    m_SavedStates.Restore();
    m_bStatesSaved = false;
}

void EFont::SetBlendMode(bool additive) {
    FlushBatch();
    if (!g_pD3DInterface) return;
    g_pD3DInterface->SetRenderState(gfx::RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    g_pD3DInterface->SetRenderState(gfx::RenderState::DestBlend,
                                    gfx::StateValue(additive ? gfx::Blend::One : gfx::Blend::InvSrcAlpha));
}

void EFont::ReleaseTextures() {
    for (Slot& s : m_Slots)
        s.Reset();
    m_dwNumSlots = 0;
}

void EFont::Release() {
    ReleaseTextures();
    if (m_pFontVB) {
        m_pFontVB.reset();
        g_Debug.RemoveAllocation("FontVB");
    }
    m_bFontsBuilt = false;
}
