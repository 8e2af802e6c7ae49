// The console's drawing: the open console (half-screen bar, frame, the last
// 16 lines and the input line), the closed view (the newest lines in the
// top-left corner), and the loading screen (picture, progress bar with its
// outline, caption) drawn from inside the loading code.
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/ERect.h"
#include "app/Font.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "app/TTFont.h"
#include "app/TextMgr.h"
#include "platform/gfx/Draw.h"

namespace {

constexpr uint32_t CONSOLE_TEXT_COLOR = 0xFF80FF80;
constexpr uint32_t PROGRESS_COLOR = 0xFFA6A392;
constexpr uint32_t CAPTION_COLOR = 0xFFD9D5BF;
constexpr uint32_t VERSION_COLOR = 0x80408040;

// A buffer of the four lines around a rectangle; null when it cannot be
// made or filled.
gfx::Ref<gfx::VertexBuffer> MakeOutline(float left, float top, float right, float bottom, uint32_t color) {
    gfx::Ref<gfx::VertexBuffer> vb;
    // Without a device, or when creation fails, the caller gets null; CreateConsoleBar counts the
    // buffer in the debug tracker only when one comes back.
    if (!g_pD3DInterface ||
        g_pD3DInterface->CreateVertexBuffer(8 * sizeof(LineVertex), gfx::usage::WriteOnly, LINE_FVF,
                                            gfx::Pool::Managed, vb.put()) != gfx::Result::Ok) {
        return nullptr;
    }
    void* data = nullptr;
    // If the lock fails, the buffer is dropped together with the local reference and null is
    // returned, so nothing is left half made.
    if (vb->Lock(0, 0, &data, 0) != gfx::Result::Ok) return nullptr;
    const LineVertex tl = {left, top, 0, 1, color}, tr = {right, top, 0, 1, color},
                     br = {right, bottom, 0, 1, color}, bl = {left, bottom, 0, 1, color};
    // Eight vertices, two per edge, drawn as a line list: top, right, bottom, then left back to
    // the top-left corner.
    const LineVertex lines[8] = {tl, tr, tr, br, br, bl, bl, tl};
    std::memcpy(data, lines, sizeof lines);
    vb->Unlock();
    return vb;
}

// Releasing twice is harmless: the second call finds an empty reference and touches neither the
// buffer nor the tracker, so each AddAllocation is matched by one RemoveAllocation.
void ReleaseBuffer(gfx::Ref<gfx::VertexBuffer>& vb, const char* tag) {
    if (!vb) return;
    vb.reset();
    if (tag) g_Debug.RemoveAllocation(tag);
}

} // namespace

// ---- Console bar ---------------------------------------------------------------------

void EConsole::CreateConsoleBar() {
    // These factors map the 1024x768 layout onto the real screen; ExecFile sets them to
    // screenwidth/1024 and screenheight/768, so 1920x1080 gives 1.875 and 1.40625.
    const float xs = g_f2DScaleX, ys = g_f2DScaleY;
    m_ConsoleBar.Create("czarne.tga", 0, 0, float(screenwidth), float(screenheight / 2), 0x80FFFFFF);
    // Any earlier outline is released first, so calling CreateConsoleBar again neither leaks a
    // buffer nor counts it twice.
    ReleaseBuffer(m_pVConsoleBar, "m_pVConsoleBar");
    // In layout units this traces the half screen's last column and row; on 1920x1080 the outline
    // ends at about 1918 x 539.
    m_pVConsoleBar = MakeOutline(0, 0, 1023.0f * xs, 383.0f * ys, CONSOLE_TEXT_COLOR);
    if (m_pVConsoleBar) g_Debug.AddAllocation("m_pVConsoleBar");
}

void EConsole::ReleaseConsoleBar() {
    m_ConsoleBar.Release();
    ReleaseBuffer(m_pVConsoleBar, "m_pVConsoleBar");
}

// ---- Console views ---------------------------------------------------------------------

void EConsole::Render() {
    // While the installed game frame reports level frame 0, only the loading caption is drawn, and
    // that draws nothing unless a loading screen is shown.
    if (gameframe::Installed().LevelFrame() == 0) {
        DrawLoadingCaption();
        return;
    }
    // Font 0 is selected before and after, so the rest of the frame starts from font 0 whichever
    // view ran.
    g_TTFont.SelectFont(0);
    if (m_bOpen) {
        DrawOpenConsole();
    } else {
        DrawShortView();
    }
    g_TTFont.SelectFont(0);
}

void EConsole::DrawOpenConsole() {
    const float xs = g_f2DScaleX, ys = g_f2DScaleY;
    m_ConsoleBar.BeginRender2D(false);
    m_ConsoleBar.Render(true);
    m_ConsoleBar.EndRender2D();
    DrawLineList(m_pVConsoleBar);

    // Row spacing of 21 layout pixels cut to whole pixels: with ys = 1.40625 the step is 29, so
    // the 16 rows span 464 pixels down from y = 8.
    const int lineStep = int(21.0f * ys);
    char line[LINE_LEN + 1] = {};
    // The newest 16 of the 128 buffer lines (indices 112 to 127), each copied under the print
    // mutex so a print from the music thread cannot change a line while it is drawn.
    for (int i = 0; i < 16; ++i) {
        CopyLine(NUM_LINES - 16 + i, line);
        g_TTFont.DrawText(line, float(int(14.0f * xs)), float(8 + i * lineStep), CONSOLE_TEXT_COLOR, false,
                          false);
    }
    // The input row sits below the 16 log rows plus a gap of 8 layout pixels: with step 29 and ys
    // 1.40625, 8 + 464 + 11.25 = 483.25, cut to 483.
    const float inputY = float(int(8.0f + float(16 * lineStep) + 8.0f * ys));
    g_TTFont.DrawText(">", 14.0f * xs, inputY, CONSOLE_TEXT_COLOR, false, false);
    char input[LINE_LEN + 2] = {};
    const size_t len = std::strlen(m_szCommandLine);
    // A cursor past the end is drawn right after the last character; the two extra bytes of the
    // buffer hold the cursor mark and the terminator.
    const size_t cursor = m_iCursor < len ? m_iCursor : len;
    // Text before the cursor, then '|', then the rest: "abc" with the cursor at 1 draws "a|bc".
    std::memcpy(input, m_szCommandLine, cursor);
    input[cursor] = '|';
    std::memcpy(input + cursor + 1, m_szCommandLine + cursor, len - cursor);
    g_TTFont.DrawText(input, 26.0f * xs, inputY, CONSOLE_TEXT_COLOR, false, false);
    g_TTFont.DrawText(" ver 1.00, 12 II 2010.", 780.0f * xs, float(screenheight / 2) - 36.0f * ys,
                      VERSION_COLOR, false, false);
}

void EConsole::DrawShortView() {
    // Zero lines hides the closed view; SetNumConsoleLines keeps the count within 0 to 128.
    if (m_iNumConsoleLines == 0) return;
    int first = 0, count = 0;
    ShortView(&first, &count);
    char line[LINE_LEN + 1] = {};
    for (int k = 0; k < count; ++k) {
        CopyLine(first + k, line);
        // Each line is drawn twice: a black copy one pixel right and down as its shadow, then the
        // coloured text on top; rows are 21 unscaled pixels apart.
        g_TTFont.DrawTextScaled(line, 3.0f, float(21 * k + 1), 0xFF000000, false, false);
        g_TTFont.DrawTextScaled(line, 2.0f, float(21 * k), CONSOLE_TEXT_COLOR, false, false);
    }
}

// ---- Loading screen ----------------------------------------------------------------------

void EConsole::PrepareLoadingScreen() {
    const float xs = g_f2DScaleX, ys = g_f2DScaleY;
    // A level that names its own loading picture replaces the stored file name; otherwise the last
    // name is kept.
    if (const char* level = gameframe::Installed().LevelLoadingPicture()) {
        std::snprintf(m_szLoadingPicture, sizeof m_szLoadingPicture, "%s", level);
    }
    const Placement& p = m_LoadingPlacement;
    // The picture is loaded at the placement's size, and only when Load returns 0 is its rectangle
    // set from the placement's edges, cut to integers.
    if (m_LoadingImage.Load(m_szLoadingPicture, uint32_t(p.fWidth), uint32_t(p.fHeight)) == 0) {
        m_LoadingImage.SetRect(int32_t(p.fLeft), int32_t(p.fTop), int32_t(p.fRight), int32_t(p.fBottom));
    }
    // The old outline is dropped first; this buffer is not counted in the debug tracker (no tag),
    // unlike the console bar's.
    ReleaseBuffer(m_pProgressBarVB, nullptr);
    // The outline lies one pixel outside the bar's 80..380 by 728..736 layout rectangle on the
    // left, top and right, and two pixels below its bottom.
    m_pProgressBarVB = MakeOutline(80.0f * xs - 1.0f, 728.0f * ys - 1.0f, 380.0f * xs + 1.0f,
                                   728.0f * ys + 8.0f * ys + 2.0f, PROGRESS_COLOR);
    // The bar starts with no width (left and right both at 80); DrawProgressBar widens it on each
    // frame.
    m_ProgressBar.Create("hud_progress_bar.tga", 80.0f * xs, 728.0f * ys, 80.0f * xs, 736.0f * ys,
                         PROGRESS_COLOR);
}

void EConsole::LoadingFrame() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // A cleared target and a begun scene that PresentLoadingFrame ends; BeginScene and EndScene
    // must stay paired.
    d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    DrawLoadingFrame(true);
    PresentLoadingFrame();
}

void EConsole::PresentLoadingFrame() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    d->EndScene();
    d->Present();
}

void EConsole::DrawLoadingFrame(bool step) {
    DrawLoadingImage();
    DrawProgressBar();
    DrawLoadingCaption();
    // Only the console's own frames pass step and so advance the game's loading; a caller drawing
    // inside its own scene passes false and this frame draws without advancing it.
    if (step) gameframe::Installed().UpdateLoading();
    gameframe::Installed().DrawBriefing();
}

void EConsole::DrawLoadingImage() {
    m_LoadingImage.Draw(int32_t(m_fLoadingX), int32_t(m_fLoadingY));
}

void EConsole::DrawProgressBar() {
    const float xs = g_f2DScaleX, ys = g_f2DScaleY;
    // The fraction is capped at 1, so the bar never outgrows its outline: 160 of 321 steps gives
    // 0.498 and a bar about 150 layout pixels wide.
    const float fraction = LoadingFraction();
    // The outline is drawn even when the bar's texture was not created.
    DrawLineList(m_pProgressBarVB);
    if (!m_ProgressBar.IsCreated()) return;
    const float left = 80.0f * xs, top = 728.0f * ys;
    m_ProgressBar.SetRect(left, top, left + (380.0f - 80.0f) * xs * fraction, top + 8.0f * ys);
    m_ProgressBar.SetColor(PROGRESS_COLOR);
    m_ProgressBar.BeginRender2D(false);
    m_ProgressBar.Render(true);
    m_ProgressBar.EndRender2D();
}

void EConsole::DrawLoadingCaption() {
    // Nothing while no loading screen is shown; ReleaseProgressBar clears the flag.
    if (!m_bLoadingShown) return;
    char caption[512];
    // With a level title the caption is the text for ">LD" followed by the title, otherwise the
    // text for ">S22" alone; snprintf cuts it at 511 characters.
    if (const char* title = gameframe::Installed().LevelTitle()) {
        std::snprintf(caption, sizeof caption, "%s %s", g_TextMgr.GetText(">LD"), title);
    } else {
        std::snprintf(caption, sizeof caption, "%s", g_TextMgr.GetText(">S22"));
    }
    g_Font.BeginText();
    g_Font.Print(caption, 80.0f * g_f2DScaleX, 698.0f * g_f2DScaleY, CAPTION_COLOR, 18.0f, 0, false, false);
    g_Font.EndText();
}

void EConsole::ReleaseLoadingImage() {
    m_LoadingImage.Release();
}

void EConsole::ReleaseProgressBar() {
    ReleaseBuffer(m_pProgressBarVB, nullptr);
    m_ProgressBar.Release();
    // Clearing the flag also ends DrawLoadingCaption, so the caption drawn from Render disappears
    // with the bar.
    m_bLoadingShown = false;
}
