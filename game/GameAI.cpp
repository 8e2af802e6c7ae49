/*
 * Keeps the script variables as named flags, each with the object that last changed it, in a
 * vector searched linearly. Setting or unsetting an unknown name first appends it, then logs the
 * change to the console and, when enabled, to a file. Hit names and run action names are only
 * collected in lists. ResetVariables clears every flag, setter and hit but keeps the names and the
 * action list.
 */
#include "game/GameAI.h"

#include <cstdio>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "world/ObjectRecord.h"

GameAI g_GameAI;

// An entry matches only when its first character is exactly equal and StrCmpNoCase finds the whole
// names equal. Entries with empty names are skipped. `name` must not be null, since its first
// character is read.
const GameAI::strzmienne* GameAI::Find(const char* name) const {
    for (const strzmienne& v : m_Variables)
        if (!v.name.empty() && v.name[0] == name[0] && StrCmpNoCase(v.name.c_str(), name) == 0) return &v;
    return nullptr;
}

GameAI::strzmienne* GameAI::Find(const char* name) {
    // The non-const overload reuses the const search and drops the const from its result.
    return const_cast<strzmienne*>(static_cast<const GameAI*>(this)->Find(name));
}

bool GameAI::IsSet(const char* name, ObjectRecord** setter) const {
    // A null or empty name reads as unset and leaves `*setter` untouched, as does a name never set
    // or unset.
    if (!name || !*name) return false;
    const strzmienne* v = Find(name);
    if (!v) return false;
    // The setter is reported even when the variable is currently unset, i.e. the object that last
    // unset it.
    if (setter) *setter = v->setter;
    return v->bSet != 0;
}

namespace {

// The change log of the script variables: a console line at verbosity above 0,
// and a line of "!variables.txt" while the console option RaportVariables is on.
void ReportChange(const char* name, ObjectRecord* setter, bool set) {
    // With no setter, the shorter "set!" or "unset!" console form and file line are used.
    const char* by = setter ? setter->szName : nullptr;
    if (Debug != 0) {
        if (by)
            g_Console.Print4("zmienna ", name, set ? " set by " : " unset by ", by);
        else
            g_Console.Print3("zmienna ", name, set ? " set!" : " unset!");
    }
    if (RaportVariables) {
        // Log lines are cut at 511 characters by snprintf.
        char line[512];
        if (by)
            std::snprintf(line, sizeof line, set ? "zmienna %s set by %s" : "zmienna %s unset by %s", name,
                          by);
        else
            std::snprintf(line, sizeof line, set ? "zmienna %s set" : "zmienna %s unset", name);
        ErrorLog(line, "!variables.txt");
    }
}

} // namespace

void GameAI::SetVariable(const char* name, ObjectRecord* setter) {
    // Null, empty and space-led names are ignored entirely: no entry is created and nothing is
    // logged.
    if (!name || !*name || name[0] == ' ') return;
    strzmienne* v = Find(name);
    // An unknown name is appended as unset first, then set below, so the list only grows.
    if (!v) v = &m_Variables.emplace_back(strzmienne{name, 0, nullptr});
    v->bSet = 1;
    v->setter = setter;
    ReportChange(name, setter, true);
}

void GameAI::UnsetVariable(const char* name, ObjectRecord* setter) {
    if (!name || !*name || name[0] == ' ') return;
    strzmienne* v = Find(name);
    // Unsetting an unknown name still creates its entry, so afterwards it is known with bSet 0 and
    // this setter.
    if (!v) v = &m_Variables.emplace_back(strzmienne{name, 0, nullptr});
    v->bSet = 0;
    v->setter = setter;
    ReportChange(name, setter, false);
}

void GameAI::RegisterHit(const char* objectName) {
    // Empty names are dropped. Repeats are kept, so one object can appear many times.
    if (objectName && *objectName) m_Hits.emplace_back(objectName);
}

void GameAI::ResetVariables() {
    // Names stay in the list with their flags and setters cleared, so later look-ups find them
    // unset.
    for (strzmienne& v : m_Variables) {
        v.bSet = 0;
        v.setter = nullptr;
    }
    // Hits are emptied too. The list of run actions is left as it is.
    m_Hits.clear();
}

void GameAI::RunActionByName(const char* name) {
    // Only the name is recorded; an empty or null name is ignored.
    if (name && *name) m_ActionsRun.emplace_back(name);
}
