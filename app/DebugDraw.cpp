// The on-screen displays of the profiler and the debug manager, and the
// performance report the debug manager prints. Each runs only while its
// console variable is set; per frame they format into stack buffers only.
#include <cstdio>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/EngineFrame.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/Profiler.h"
#include "app/TTFont.h"
#include "platform/os/Os.h"

// Draws the profiler's timings and the debug manager's counters on screen, and prints the
// manager's performance breakdown on the console. Each entry point returns at once unless its
// console variable is set. Otherwise it formats each line into a stack buffer with snprintf, which
// cuts an overlong label rather than overrunning, and hands it to a font. The figures come from
// fields that the profiler, renderer and engine frame fill beforehand.
void ProfilerReport() {
    if (g_iProfiler == 0) return;
    const float xs = g_f2DScaleX, ys = g_f2DScaleY;
    // The column sits at 512 virtual pixels, scaled with the screen, and each row is 14 virtual
    // pixels below the last.
    const float x = 512.0f * xs;
    const float step = 14.0f * ys;
    const double frame = g_Profiler.m_fFrameTime;
    float y = 32.0f * ys;
    char text[Profiler::LABEL_LEN + 32];
    g_Font.BeginText();
    for (const Profiler::Entry& e : g_Profiler.m_Entries) {
        if (!e.used) continue;
        std::snprintf(text, sizeof text, "%s:  ", e.label);
        g_Font.Print(text, x, y, 0xFFFFFFFF, 14.0f, 0, false, true);
        // Share of the frame time, with a zero frame guarded: 0.004 s of a 0.016 s frame prints
        // 25.00%.
        const double percent = frame > 0.0 ? e.seconds / frame * 100.0 : 0.0;
        std::snprintf(text, sizeof text, "  %f - %.2f%%", e.seconds, percent);
        // The time is indented 12 virtual pixels per nesting level of the entry, while its label
        // stays at the column.
        g_Font.Print(text, x + float(e.level) * 12.0f * xs, y, 0xFFFFFFFF, 14.0f, 0, false, false);
        y += step;
    }
    std::snprintf(text, sizeof text,
                  "Objects updated: %i:  ", int(engineframe::Installed().ObjectsUpdated()));
    g_Font.Print(text, x, y, 0xFFFFFFFF, 14.0f, 0, true, false);
    g_Font.EndText();
}

// ---- Debug displays -----------------------------------------------------------------------

namespace {

constexpr uint32_t kDebugTextColor = 0xFFD0D0FF;
constexpr uint32_t kShadowColor = 0xFF000000;

// One line of a debug display on the virtual 1024 x 768 screen: black
// shadow first, then the colour.
void DebugLine(const char* text, float x, float y) {
    // The shadow goes first, one pixel down and right, so the coloured text lands on top of it.
    g_TTFont.DrawTextScaled(text, x + 1.0f, y + 1.0f, kShadowColor, false, false);
    g_TTFont.DrawTextScaled(text, x, y, kDebugTextColor, false, false);
}

// Truncated integer percentage; the 64-bit product keeps part * 100 from wrapping, e.g. 50 of 200
// gives 25, and a zero whole gives 0.
int Percent(uint32_t part, uint32_t whole) {
    return whole ? int(uint64_t(part) * 100 / whole) : 0;
}

} // namespace

void EDebug::FormatPolygonStats(char (&lines)[10][96]) const {
    const PolygonStats& s = m_PolygonStats;
    const uint32_t n = s.switchedSubsets;
    // Subsets outside the three classes count as 1000 faces and above, clamped at 0: 10 switched
    // with 7 classed leaves 3.
    const uint32_t classed = s.subsetsUnder100 + s.subsetsUnder500 + s.subsetsUnder1000;
    const uint32_t large = n > classed ? n - classed : 0;
    std::snprintf(lines[0], sizeof lines[0], "Visible mesh polygons: %i", int(s.visiblePolygons));
    std::snprintf(lines[1], sizeof lines[1], "Rendered mesh polygons: %i", int(s.renderedPolygons));
    std::snprintf(lines[2], sizeof lines[2], "Visible mesh shadow polygons: %i",
                  int(s.visibleShadowPolygons));
    std::snprintf(lines[3], sizeof lines[3], "Switched subsets: %i", int(n));
    std::snprintf(lines[4], sizeof lines[4], "Average faces per subset: %i",
                  n ? int(s.visiblePolygons / n) : 0);
    std::snprintf(lines[5], sizeof lines[5], "Subsets with less than 100 faces: %i (%i%%)",
                  int(s.subsetsUnder100), Percent(s.subsetsUnder100, n));
    std::snprintf(lines[6], sizeof lines[6], "Subsets 100-499 faces: %i (%i%%)", int(s.subsetsUnder500),
                  Percent(s.subsetsUnder500, n));
    std::snprintf(lines[7], sizeof lines[7], "Subsets 500-999 faces: %i (%i%%)", int(s.subsetsUnder1000),
                  Percent(s.subsetsUnder1000, n));
    std::snprintf(lines[8], sizeof lines[8], "Subsets 1000 faces and above: %i (%i%%)", int(large),
                  Percent(large, n));
    std::snprintf(lines[9], sizeof lines[9], "Technique switches: %i", int(s.techniqueSwitches));
}

void EDebug::DrawPolygonStats() const {
    if (!PrintPolygonCount) return;
    char lines[10][96];
    FormatPolygonStats(lines);
    // Ten rows 20 virtual pixels apart from y = 120, ending at 300, above the render counts at
    // 340.
    for (int i = 0; i < 10; ++i)
        DebugLine(lines[i], 20.0f, 120.0f + 20.0f * float(i));
}

void EDebug::DrawRenderCounts() const {
    if (DebugLights == 0) return;
    char line[96];
    std::snprintf(line, sizeof line, "Total FX rendered: %i", int(m_dwFxRendered));
    DebugLine(line, 20.0f, 340.0f);
    std::snprintf(line, sizeof line, "Total lights rendered: %i", int(m_dwLightsRendered));
    DebugLine(line, 20.0f, 360.0f);
}

void EDebug::DrawPerformance() const {
    if (!DebugPerformance) return;
    const double update = m_fUpdateTotal, render = m_fRenderTotal, engine = m_fEngineUpdate;
    const double total = update + render;
    if (total == 0.0) {
        g_Console.Print("fTotal==0");
        return;
    }
    // Every later line divides by update, engine or total, so any of them at zero or below prints
    // this message instead of the report.
    if (update <= 0.0 || render <= 0.0 || engine <= 0.0) {
        g_Console.Print("Szczatkowe == 0");
        return;
    }
    // Engine time outside the three measured parts, the ---- line: engine 0.010 with parts 0.004,
    // 0.003 and 0.002 leaves 0.001, or 10%.
    const double rest = engine - m_fObjectUpdate - m_fRendererUpdate - m_fMovableUpdate;
    g_Console.Print("Debug performance");
    // Top-level lines are shares of update plus render, indented ones shares of their parent:
    // update 0.006 and render 0.004 print 60 and 40.
    g_Console.PrintFloat("Update: ", update / total * 100.0);
    g_Console.PrintFloat("  MainGame: ", m_fGameUpdate / update * 100.0);
    g_Console.PrintFloat("  Engine: ", engine / update * 100.0);
    g_Console.PrintFloat("    EngineObject: ", m_fObjectUpdate / engine * 100.0);
    g_Console.PrintFloat("    Renderer: ", m_fRendererUpdate / engine * 100.0);
    g_Console.PrintFloat("    Movable: ", m_fMovableUpdate / engine * 100.0);
    g_Console.PrintFloat("    ----: ", rest / engine * 100.0);
    g_Console.PrintFloat("Render: ", render / total * 100.0);
    // The performance counter is always there on this platform.
    g_Console.PrintFloat("Using QPF with timer ", double(os::PerformanceFrequency()));
}
