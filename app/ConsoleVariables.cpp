// The console's variable list, its row table and dispatcher, and the files
// and lines it runs. zt.cfg, files run by "exec" or object actions, the command
// line and scripts all reach the program through SetVariable.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Console.h"
#include "app/ConsoleRows.h"
#include "app/Debug.h"
#include "app/EngineFrame.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"

// ---- The variable list ----------------------------------------------------------

ConsoleVariable* EConsole::AddVariableEntry() {
    // Value-initialised, so the name is empty, the value 0 and both links null; new entries go to
    // the head, so the list runs newest first for ReapplyVariables and CompleteName.
    ConsoleVariable* v = new ConsoleVariable();
    v->pNext = m_pZmienne;
    if (m_pZmienne) m_pZmienne->pPrev = v;
    m_pZmienne = v;
    // Each entry is counted once under this tag, and FreeVariables removes it once per entry.
    g_Debug.AddAllocation("zmienna konsoli");
    return v;
}

ConsoleVariable* EConsole::FindVariable(const char* name) {
    // Lookup goes only through the index, so an entry made by AddVariableEntry alone, never given
    // to StoreVariable, is not found.
    if (!name) return nullptr;
    // Storing and finding both key on NoCaseKey of the name, so the two always agree on which
    // names are one entry.
    auto it = m_VariableIndex.find(NoCaseKey(name));
    return it != m_VariableIndex.end() ? it->second : nullptr;
}

void EConsole::StoreVariable(const char* name, float value, uint8_t fromConfig) {
    if (!name) return;
    // An existing entry keeps its first name and its bFromConfig flag; only the value changes, so
    // a name first read from zt.cfg stays marked as from config after it is typed.
    if (ConsoleVariable* v = FindVariable(name)) {
        v->fValue = value;
        return;
    }
    ConsoleVariable* v = AddVariableEntry();
    // Names over 127 characters are cut, and the index key below is built from the stored, cut
    // name.
    std::snprintf(v->szName, sizeof v->szName, "%s", name);
    v->fValue = value;
    v->bFromConfig = fromConfig;
    m_VariableIndex[NoCaseKey(v->szName)] = v;
}

void EConsole::StoreVariable(VariableHandle* handle, float value) {
    if (!handle) return;
    // The cached pointer is used only if this console made it and no FreeVariables has run since;
    // otherwise the handle falls back to the name lookup and is refreshed.
    if (handle->pVariable && handle->pConsole == this &&
        handle->dwListGeneration == m_dwVariableListGeneration) {
        handle->pVariable->fValue = value;
        return;
    }
    // Stored with fromConfig 0, then looked up again to cache the entry, whether new or old.
    StoreVariable(handle->name, value, 0);
    handle->pVariable = FindVariable(handle->name);
    handle->pConsole = this;
    handle->dwListGeneration = m_dwVariableListGeneration;
}

void EConsole::FreeVariables() {
    // Bumping the generation first makes every VariableHandle filled before this call stale, so
    // none writes through a freed pointer.
    ++m_dwVariableListGeneration;
    // The index is cleared with the list so FindVariable cannot return a freed entry.
    m_VariableIndex.clear();
    while (m_pZmienne) {
        ConsoleVariable* next = m_pZmienne->pNext;
        delete m_pZmienne;
        // Released under the tag it was counted under, or every exit with
        // tracking on reports the whole list as leaked.
        g_Debug.RemoveAllocation("zmienna konsoli");
        m_pZmienne = next;
    }
}

// ---- The dispatcher ---------------------------------------------------------------

int32_t ConsoleInt(const char* value) {
    return os::ReadInt(value);
}

float ConsoleFloat(const char* value) {
    return os::ReadFloat(value);
}

// Reads up to three numbers split by blanks or tabs; a missing one reads as 0, so "0.5 0.2" gives
// 0.5, 0.2 and 0.
void ConsoleThreeNumbers(const char* value, float* out) {
    const char* p = value;
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        out[i] = *p ? ConsoleFloat(p) : 0.0f;
        // Skips the word just read, however much of it ConsoleFloat used.
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
}

// A name never stored reads as 0.
float ConsoleValueOrZero(EConsole& console, const char* name) {
    ConsoleVariable* v = console.FindVariable(name);
    return v ? v->fValue : 0.0f;
}

namespace {

// Case-insensitive compare used for every row, option and command name.
bool Is(const char* name, const char* row) {
    return StrCmpNoCase(name, row) == 0;
}

// The plain "set the option" rows: a name and the global it sets.
enum class Kind { Bool, Int, UInt, Float };
struct OptionRow {
    const char* name;
    Kind kind;
    void* target;
};

// Rows 3, 9, 12, 14, 21, 25, 27, 29, 39 and 41 of the dispatcher; the order
// within the table is the dispatcher's.
const OptionRow kOptions[] = {
    {"Profiler", Kind::Int, &g_iProfiler},
    {"Difficulty", Kind::Int, &Difficulty},
    {"developer", Kind::Bool, &developer},
    {"DrawPostprocess", Kind::Bool, &DrawPostprocess},
    {"DrawPhysics", Kind::Bool, &DrawPhysics},
    {"DrawTextures", Kind::Bool, &DrawTextures},
    {"RecalculateOccluders", Kind::Bool, &RecalculateOccluders},
    {"SimpleRender", Kind::Bool, &SimpleRender},
    {"God", Kind::Bool, &God},
    {"mucha", Kind::Bool, &mucha},
    {"AOEnable", Kind::Bool, &AOEnable},
    {"AORenderScene", Kind::Bool, &AORenderScene},
    {"DrawCharacterTextures", Kind::Bool, &DrawCharacterTextures},
    {"DrawGrass", Kind::Bool, &DrawGrass},
    {"RaportUndefinedTextures", Kind::Bool, &RaportUndefinedTextures},
    {"RaportDoubleTextures", Kind::Bool, &RaportDoubleTextures},
    {"DrawAmbientLitObjects", Kind::Bool, &DrawAmbientLitObjects},
    {"DrawSkylightLitObjects", Kind::Bool, &DrawSkylightLitObjects},
    {"SkinmeshLightCoef", Kind::Float, &SkinmeshLightCoef},
    {"DrawProjectors", Kind::Bool, &DrawProjectors},
    {"PrintShakeScreenDistance", Kind::Bool, &PrintShakeScreenDistance},
    {"DrawStickMarkers", Kind::Bool, &DrawStickMarkers},
    {"DrawNotImportant", Kind::Bool, &DrawNotImportant},
    {"DrawDetail", Kind::Bool, &DrawDetail},
    {"RecalculateSkyLightEveryFrame", Kind::Bool, &RecalculateSkyLightEveryFrame},
    {"Demo", Kind::Bool, &Demo},
    {"RaportVariables", Kind::Bool, &RaportVariables},
    {"LoadOneLevelTextureOnly", Kind::Bool, &LoadOneLevelTextureOnly},
    {"WideScreen", Kind::Bool, &WideScreen},
    {"AddFX", Kind::Bool, &AddFX},
    {"SkyLightPower", Kind::Float, &SkyLightPower},
    {"LightPowerMultiplier", Kind::Float, &LightPowerMultiplier},
    {"UpdateBezier", Kind::Bool, &UpdateBezier},
    {"UpdateModels", Kind::Bool, &UpdateModels},
    {"UpdatePostacMgr", Kind::Bool, &UpdatePostacMgr},
    {"DrawModels", Kind::Bool, &DrawModels},
    {"UpdateObjects", Kind::Bool, &UpdateObjects},
    {"DrawFX", Kind::Bool, &DrawFX},
    {"DrawWorld", Kind::Bool, &DrawWorld},
    {"DebugPerformance", Kind::Bool, &DebugPerformance},
    {"DebugLights", Kind::Int, &DebugLights},
    {"DebugVM", Kind::Bool, &DebugVM},
    {"DebugCharacters", Kind::Bool, &DebugCharacters},
    {"DebugHeroLights", Kind::Bool, &DebugHeroLights},
    {"RecalculateCamera", Kind::Bool, &RecalculateCamera},
    {"RecalculateSkyShadow", Kind::Bool, &RecalculateSkyShadow},
    {"UseSkyLight", Kind::Bool, &UseSkyLight},
    {"NumApprovedLights", Kind::Int, &NumApprovedLights},
    {"SkinMeshSpeed", Kind::Float, &SkinMeshSpeed},
    {"GlobalTimeSpeed", Kind::Float, &GlobalTimeSpeed},
    {"loadmodels", Kind::Bool, &loadmodels},
    {"DrawFPS", Kind::Bool, &DrawFPS},
    {"PrintPolygonCount", Kind::Bool, &PrintPolygonCount},
    {"DrawTransparent", Kind::Bool, &DrawTransparent},
    {"DrawTranslucent", Kind::Bool, &DrawTranslucent},
    {"DrawAnimatedShadows", Kind::Bool, &DrawAnimatedShadows},
    {"DrawShadows", Kind::Bool, &DrawShadows},
    {"DrawSky", Kind::Bool, &DrawSky},
    {"DrawWater", Kind::Bool, &DrawWater},
    {"raportsubsets", Kind::Bool, &raportsubsets},
    {"raporttextures", Kind::Bool, &raporttextures},
    {"sound", Kind::Bool, &sound},
    {"extractusedtextures", Kind::Bool, &extractusedtextures},
    {"raporttechs", Kind::Bool, &raporttechs},
    {"CorpseDisappearTime", Kind::Float, &CorpseDisappearTime},
    {"ShellCases", Kind::Bool, &ShellCases},
    {"DrawCharacterPaths", Kind::Bool, &DrawCharacterPaths},
    {"DrawPaths", Kind::Bool, &DrawPaths},
    {"WireFrame", Kind::Bool, &WireFrame},
    {"DrawSprites", Kind::Bool, &DrawSprites},
    {"DrawProjectors", Kind::Bool, &DrawProjectors2}, // the second flag of that name
    {"DrawLights", Kind::Bool, &DrawLights},
    {"StartMenu", Kind::Bool, &StartMenu},
    {"MuchaSpeed", Kind::Float, &MuchaSpeed},
    {"DrawCameraCoordinates", Kind::Bool, &DrawCameraCoordinates},
    {"DrawCompass", Kind::Bool, &DrawCompass},
    {"Debug", Kind::UInt, &Debug},
    {"SystemDebug", Kind::UInt, &SystemDebug},
    {"EnableAntialiasing", Kind::Bool, &EnableAntialiasing},
};

// Sets every option row of that name (a name may drive several flags).
bool SetOptions(const char* name, const char* value) {
    bool any = false;
    for (const OptionRow& row : kOptions) {
        if (!Is(name, row.name)) continue;
        any = true;
        switch (row.kind) {
        case Kind::Bool:
            *static_cast<bool*>(row.target) = ConsoleInt(value) != 0;
            break;
        case Kind::Int:
            *static_cast<int32_t*>(row.target) = ConsoleInt(value);
            break;
        case Kind::UInt:
            *static_cast<uint32_t*>(row.target) = uint32_t(ConsoleInt(value));
            break;
        case Kind::Float:
            *static_cast<float*>(row.target) = ConsoleFloat(value);
            break;
        }
    }
    // SystemDebug also switches allocation tracking, after its row has stored the new value.
    if (any && Is(name, "SystemDebug")) g_bTrackAllocations = SystemDebug != 0;
    return any;
}

// The rows in the dispatcher's order. Rows of the application core carry
// their handler here; the others are filled in by their owners.
bool StoredOnly(EConsole&, const char*, const char*, bool) {
    // Returning false lets SetVariable go on to its closing stores; a handler that returns true
    // ends the call right after it runs.
    return false;
}
bool SetScreenWidth(EConsole&, const char*, const char* value, bool) {
    // Only the global changes here; the 2D scale factors follow it at the end of a fully read
    // ExecFile.
    screenwidth = uint32_t(ConsoleInt(value));
    return false;
}
bool SetScreenHeight(EConsole&, const char*, const char* value, bool) {
    screenheight = uint32_t(ConsoleInt(value));
    return false;
}
bool SetConsoleLines(EConsole& console, const char*, const char* value, bool) {
    console.SetNumConsoleLines(ConsoleInt(value));
    return false;
}

using K = ConsoleRowKind;
// A row with a null handler is still found, so SetOptions is never tried for its name, and it does
// nothing beyond storing the value until its owner calls RegisterConsoleRow.
ConsoleRow g_Rows[] = {
    {"credits", K::FloatSetting, &StoredOnly},
    {"Intro", K::Command, nullptr},
    {"SaveGame", K::Command, nullptr},
    {"LoadGame", K::Command, nullptr},
    {"SaveList", K::Command, nullptr},
    {"CombatMode", K::IntSetting, nullptr},
    {"Teleport", K::Command, nullptr},
    {"WipeOut", K::Command, nullptr},
    {"Gimme", K::Command, nullptr},
    {"Health", K::Command, nullptr},
    {"SectorShow", K::Command, nullptr},
    {"SectorHide", K::Command, nullptr},
    {"SectorShowAll", K::Command, nullptr},
    {"AODepth", K::FloatSetting, nullptr},
    {"AOIntensity", K::FloatSetting, nullptr},
    {"HDRTargetLuminance", K::FloatSetting, nullptr},
    {"BloomCone", K::FloatSetting, nullptr},
    {"BloomPower", K::FloatSetting, nullptr},
    {"CutScene", K::Command, nullptr},
    {"BezierCamera", K::Command, nullptr},
    {"DeleteDead", K::Command, nullptr},
    {"Action", K::Command, nullptr},
    {"BronX", K::FloatSetting, nullptr},
    {"BronY", K::FloatSetting, nullptr},
    {"BronZ", K::FloatSetting, nullptr},
    {"BronAX", K::FloatSetting, nullptr},
    {"BronAY", K::FloatSetting, nullptr},
    {"BronAZ", K::FloatSetting, nullptr},
    {"BronRX", K::FloatSetting, nullptr},
    {"BronRY", K::FloatSetting, nullptr},
    {"BronRAX", K::FloatSetting, nullptr},
    {"BronRAY", K::FloatSetting, nullptr},
    {"FOV", K::FloatSetting, nullptr},
    {"screenwidth", K::IntSetting, &SetScreenWidth},
    {"screenheight", K::IntSetting, &SetScreenHeight},
    // Names a world to start (typed) or to start with (zt.cfg): re-sending it
    // would start the world again.
    {"runworld", K::Command, nullptr},
    {"DrawFog", K::IntSetting, nullptr},
    {"numconsolelines", K::IntSetting, &SetConsoleLines},
    {"farz", K::FloatSetting, nullptr},
    {"fogfar", K::FloatSetting, nullptr},
    {"fognear", K::FloatSetting, nullptr},
    {"fogr", K::FloatSetting, nullptr},
    {"fogg", K::FloatSetting, nullptr},
    {"fogb", K::FloatSetting, nullptr},
    // The three-number forms keep no value of their own (their entry is a
    // placeholder 0 that would turn the colour black), so they run once.
    {"Fog", K::Command, nullptr},
    {"ambientr", K::FloatSetting, nullptr},
    {"ambientg", K::FloatSetting, nullptr},
    {"ambientb", K::FloatSetting, nullptr},
    {"ambient", K::Command, nullptr},
    {"skylightr", K::FloatSetting, nullptr},
    {"skylightg", K::FloatSetting, nullptr},
    {"skylightb", K::FloatSetting, nullptr},
    {"SkyLight", K::Command, nullptr},
    {"SkyLightRotation", K::FloatSetting, nullptr},
    {"SkyLightPitch", K::FloatSetting, nullptr},
    {"LensFlareRotation", K::FloatSetting, nullptr},
    {"LensFlarePitch", K::FloatSetting, nullptr},
    {"Gamma", K::FloatSetting, nullptr},
    {"GammaR", K::FloatSetting, nullptr},
    {"GammaG", K::FloatSetting, nullptr},
    {"GammaB", K::FloatSetting, nullptr},
};

ConsoleRow* FindRow(const char* name) {
    // Linear and case-insensitive; the first match wins.
    for (ConsoleRow& row : g_Rows) {
        if (Is(name, row.name)) return &row;
    }
    return nullptr;
}

const OptionRow* FindOption(const char* name) {
    // First match only, so for a name listed twice the kind is that of its first row.
    for (const OptionRow& row : kOptions) {
        if (Is(name, row.name)) return &row;
    }
    return nullptr;
}

} // namespace

std::span<const ConsoleRow> ConsoleRows() {
    return g_Rows;
}

const ConsoleRow* FindConsoleRow(const char* name) {
    return name ? FindRow(name) : nullptr;
}

bool RegisterConsoleRow(const char* name, ConsoleRowHandler handler) {
    // A null or unknown name is logged and refused: rows cannot be added at run time, only given a
    // handler, and registering again replaces the earlier handler.
    ConsoleRow* row = name ? FindRow(name) : nullptr;
    if (!row) {
        g_Console.Print2("No console row to register: ", name);
        return false;
    }
    row->handler = handler;
    return true;
}

void EConsole::SetVariable(const char* name, const char* value, bool fromConfig) {
    // An empty name is ignored; DropDebug is tested before the value check because it takes no
    // value.
    if (!name || !*name) return;
    if (Is(name, "DropDebug")) {
        Print("............");
        g_Debug.DumpAllocations();
        return;
    }
    // Any other name without a value changes nothing: it is neither stored nor dispatched.
    if (!value || !*value) return;
    // Every value is stored as a float before dispatch, commands and integer rows included, so
    // ReapplyVariables can send settings back later.
    StoreVariable(name, ConsoleFloat(value), fromConfig ? 1 : 0);

    // A name in the row table never reaches the option table, even with no handler registered;
    // only names outside it are tried as options.
    if (const ConsoleRow* row = FindRow(name)) {
        if (row->handler && row->handler(*this, name, value, fromConfig)) return;
    } else {
        SetOptions(name, value);
    }

    // The three-number forms are never kept in the list.
    StoreVariable("Fog", 0.0f, 0);
    StoreVariable("Ambient", 0.0f, 0);
    StoreVariable("SkyLight", 0.0f, 0);
}

// ---- Files, lines and the command line -----------------------------------------------

namespace {

// Splits a line into the name (up to the first blank or tab) and the value
// (from the second word on).
void SplitLine(const char* line, char* name, size_t nameSize, const char** value) {
    // The name is everything before the first blank or tab; the value starts at the next non-blank
    // and may be empty, so "fogr   0.4" gives "fogr" and "0.4".
    size_t n = std::strcspn(line, " \t");
    // The precision is kept below the buffer size, so a long name is cut without overrunning.
    std::snprintf(name, nameSize, "%.*s", int(n < nameSize ? n : nameSize - 1), line);
    const char* v = line + n;
    while (*v == ' ' || *v == '\t')
        ++v;
    *value = v;
}

} // namespace

void EConsole::ExecFile(const char* fileName) {
    if (!fileName) return;
    // Only a name equal to zt.cfg, ignoring case and with no path, marks the file's values as from
    // config.
    const bool fromConfig = StrCmpNoCase(fileName, "zt.cfg") == 0;
    os::File opened(os::OpenFile(fileName, "rt"));
    std::FILE* f = opened.get();
    if (!f) {
        // errno from the failed open names the reason in the log, and the caller goes on.
        Printf("%s: cannot be opened (%s)", fileName, std::strerror(errno));
        return;
    }
    char line[257];
    char name[257];
    while (MoreLines(f, fileName)) {
        ReadLine(f, line, 256);
        // Trailing blanks are trimmed so they do not end up in the value.
        TrimRight(line);
        const char* value;
        SplitLine(line, name, sizeof name, &value);
        SetVariable(name, value, fromConfig);
    }
    // A read error skips the scale update below, so a half-read file leaves the 2D scale as it
    // was.
    const bool unreadable = std::ferror(f);
    opened.Close();
    if (unreadable) return;
    // Recomputed after every fully read file because it may have set screenwidth or screenheight:
    // 1280x1024 gives 1.25 and 1.333.
    g_f2DScaleX = float(screenwidth) / 1024.0f;
    g_f2DScaleY = float(screenheight) / 768.0f;
}

void EConsole::ExecFileIfNamed(const char* fileName) {
    // Null or empty names are skipped without a log line, unlike a failed open in ExecFile.
    if (fileName && *fileName) ExecFile(fileName);
}

void EConsole::ExecLine(const char* line) {
    if (!line) return;
    char name[1024];
    const char* value;
    SplitLine(line, name, sizeof name, &value);
    // Unlike ExecCommandLine, quit, exec and close are not recognised here; every line goes to
    // SetVariable, never as from config.
    SetVariable(name, value, false);
}

void EConsole::EnterLine(const char* line) {
    if (!line) return;
    // The line is cut to 79 characters and a terminator before it runs.
    std::snprintf(m_szCommandLine, sizeof m_szCommandLine, "%s", line);
    ExecCommandLine();
}

void EConsole::ExecCommandLine() {
    char line[LINE_LEN];
    // The line is copied out because the command line is cleared before the command runs, and the
    // echo and SetVariable use the copy.
    std::memcpy(line, m_szCommandLine, LINE_LEN);
    // Empty lines are not added to the history.
    if (line[0]) PushHistory(line);
    char name[LINE_LEN];
    const char* value;
    SplitLine(line, name, sizeof name, &value);
    // Cleared with the cursor at 0 before the command runs, so the input line is empty whatever
    // the command does.
    std::memset(m_szCommandLine, 0, sizeof m_szCommandLine);
    m_iCursor = 0;

    // These words are handled here and never reach SetVariable or the variable list.
    if (Is(name, "quit")) {
        engineframe::Installed().Quit();
    } else if (Is(name, "VersionFor")) {
        Print(" ");
        Print("Final release.");
    } else if (Is(name, "exec")) {
        // "exec" with no file name does nothing.
        if (*value) ExecFile(value);
    } else if (Is(name, "close")) {
        Close();
    } else if (*value) {
        // The typed line is echoed before it runs, so any output of its row appears after it.
        Print(line);
        SetVariable(name, value, false);
    } else if (ConsoleVariable* v = FindVariable(name)) {
        Printf("%s == %f", v->szName, double(v->fValue));
    } else {
        // An unknown bare name is only echoed.
        Print(line);
    }
}

namespace {

// The kind of a stored name: its row's, or its option's type; false for a
// name that is no row (stored only).
bool KindOf(const char* name, ConsoleRowKind* kind) {
    // Rows first, as in SetVariable, so a name in both tables takes its row's kind; option types
    // other than Float count as integer settings.
    if (const ConsoleRow* row = FindRow(name)) {
        *kind = row->kind;
        return true;
    }
    if (const OptionRow* option = FindOption(name)) {
        *kind = option->kind == Kind::Float ? ConsoleRowKind::FloatSetting : ConsoleRowKind::IntSetting;
        return true;
    }
    // Names in neither table were stored only, and ReapplyVariables skips them.
    return false;
}

// A stored value as its row reads it: an integer row gets the integer it
// was given (the stored number cut toward zero), a number row the number
// itself in the shortest plain decimal form that reads back the same (the
// console's reader takes no exponent).
void FormatStoredValue(float stored, ConsoleRowKind kind, char* out, size_t size) {
    if (kind == ConsoleRowKind::IntSetting) {
        std::snprintf(out, size, "%d", int(os::ClampToInt(double(stored))));
        return;
    }
    // The last byte is kept for the terminator; 0.4 prints as "0.4". If the number does not fit,
    // the value is left empty, and SetVariable then ignores it.
    const std::to_chars_result r = std::to_chars(out, out + size - 1, stored, std::chars_format::fixed);
    *(r.ec == std::errc() ? r.ptr : out) = 0;
}

} // namespace

void EConsole::ReapplyVariables() {
    // Walks newest first, so settings are sent again in the reverse order of their first store.
    for (ConsoleVariable* v = m_pZmienne; v; v = v->pNext) {
        // Only settings come back; commands ran once, when typed or read.
        ConsoleRowKind kind;
        if (!KindOf(v->szName, &kind) || kind == ConsoleRowKind::Command) continue;
        char name[sizeof v->szName];
        char value[64];
        std::memcpy(name, v->szName, sizeof name);
        FormatStoredValue(v->fValue, kind, value, sizeof value);
        // Each setting goes through the full dispatcher again, handler or option included, with
        // the from-config flag it was first stored with.
        SetVariable(name, value, v->bFromConfig != 0);
    }
}

void EConsole::CompleteName() {
    const size_t typed = std::strlen(m_szCommandLine);
    ConsoleVariable* only = nullptr;
    int matches = 0;
    // First pass counts the names that start with the typed text, ignoring case; an empty line
    // matches every entry.
    for (ConsoleVariable* v = m_pZmienne; v; v = v->pNext) {
        if (std::strlen(v->szName) < typed) continue;
        bool prefix = true;
        for (size_t i = 0; i < typed && prefix; ++i)
            prefix = CharEqualNoCase(v->szName[i], m_szCommandLine[i]);
        if (!prefix) continue;
        ++matches;
        only = v;
    }
    // Exactly one match replaces the line with the full name, cut to 79 characters, and puts the
    // cursor at its end.
    if (matches == 1) {
        size_t n = strnlen(only->szName, LINE_LEN - 1);
        std::memcpy(m_szCommandLine, only->szName, n);
        m_szCommandLine[n] = 0;
        m_iCursor = uint32_t(std::strlen(m_szCommandLine));
        return;
    }
    // No match leaves the line as typed.
    if (matches < 2) return;
    // Several matches are each listed with their value, and the line is left as typed.
    for (ConsoleVariable* v = m_pZmienne; v; v = v->pNext) {
        bool prefix = std::strlen(v->szName) >= typed;
        for (size_t i = 0; i < typed && prefix; ++i)
            prefix = CharEqualNoCase(v->szName[i], m_szCommandLine[i]);
        if (prefix) Printf("%s %f", v->szName, double(v->fValue));
    }
}
