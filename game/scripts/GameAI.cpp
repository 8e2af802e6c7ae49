/*
 * Keeps the script variables that level scripts and object actions set and unset, the names of
 * objects hit, and the AI blocks read from "scripts\ai". A lookup folds the name to lower case and
 * hashes it into a Key. It tries a small open-addressing cache (m_CacheIndex slots that point into
 * m_Cache) and otherwise scans m_Variables newest first, then caches what it finds. SetVariable
 * and UnsetVariable both go through Change, which creates a missing name and then logs through
 * Report. Freeing or reloading clears the cache together with the records it points to.
 */
#include "game/scripts/GameAI.h"

#include <cstdio>
#include <cstring>

#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

GameAI g_GameAI;

namespace {

// Folds ASCII letters only, so both the Key text and its hash match regardless of case.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The names with a meaning of their own when an object action changes them:
// the music director's switches, logged with the object.
const char* MusicVariable(const char* name) {
    // The setter's name is logged only for these two names, matched without regard to case.
    for (const char* music : {"wymus_muzyke", "zabron_muzyke"})
        if (StrCmpNoCase(name, music) == 0) return music;
    return nullptr;
}

} // namespace

GameAI::Key::Key(const char* name) {
    // FNV-1a over the folded bytes.
    uint32_t h = 2166136261u;
    size_t i = 0;
    // A name longer than the text buffer is cut, so two names that differ only past that length
    // share one key.
    for (; i < sizeof text - 1 && name[i]; ++i) {
        text[i] = LowerAscii(name[i]);
        h = (h ^ uint8_t(text[i])) * 16777619u;
    }
    text[i] = 0;
    hash = h;
}

GameAI::GameAI() {
    ClearCache();
    InstallGameReach();
}

uint32_t GameAI::Probe(const Key& key) const {
    // The slot comes from the hash's low bits, which works only because INDEX_SIZE is a power of
    // two. A taken slot that holds another name moves the probe on by one, wrapping from the last
    // slot back to 0.
    uint32_t slot = key.hash & (INDEX_SIZE - 1);
    // The index is never more than half full, so every run ends at an empty slot.
    while (m_CacheIndex[slot] != EMPTY_SLOT) {
        const CacheEntry& e = m_Cache[m_CacheIndex[slot]];
        if (e.pVariable->dwKey == key.hash && std::strcmp(e.szName, key.text) == 0) break;
        slot = (slot + 1) & (INDEX_SIZE - 1);
    }
    // The result is either the slot that holds the key or the empty slot where the key would be
    // placed.
    return slot;
}

void GameAI::Cache(const Key& key, strzmienne* variable) {
    const uint32_t slot = Probe(key);
    if (m_CacheIndex[slot] != EMPTY_SLOT) {
        m_Cache[m_CacheIndex[slot]].pVariable = variable;
        return;
    }
    // Once all CACHE_SIZE entries are used, new names stay uncached and every lookup for them
    // scans m_Variables.
    if (m_dwCacheCount == CACHE_SIZE) return;
    CacheEntry& e = m_Cache[m_dwCacheCount];
    e.pVariable = variable;
    std::memcpy(e.szName, key.text, sizeof e.szName);
    m_CacheIndex[slot] = uint16_t(m_dwCacheCount++);
}

void GameAI::ClearCache() {
    // Setting every byte to 0xff marks each slot as EMPTY_SLOT. The entries themselves are dropped
    // only by resetting the count.
    std::memset(m_CacheIndex, 0xff, sizeof m_CacheIndex);
    m_dwCacheCount = 0;
}

strzmienne* GameAI::Find(const Key& key) {
    const uint32_t slot = Probe(key);
    if (m_CacheIndex[slot] != EMPTY_SLOT) return m_Cache[m_CacheIndex[slot]].pVariable;
    // The scan runs from the newest record, so the latest record of a repeated name wins.
    for (auto it = m_Variables.rbegin(); it != m_Variables.rend(); ++it) {
        if (it->dwKey != key.hash || StrCmpNoCase(it->szName, key.text) != 0) continue;
        Cache(key, &*it);
        return &*it;
    }
    return nullptr;
}

strzmienne* GameAI::FindVariable(const char* name) {
    if (!name || !*name) return nullptr;
    return Find(Key(name));
}

bool GameAI::IsSet(const char* name, ObjectRecord** setter) {
    const strzmienne* v = FindVariable(name);
    if (!v) return false;
    if (setter) *setter = v->pSetter;
    return v->bSet != 0;
}

strzmienne* GameAI::CreateVariable(const char* name, strzmienne::Type type) {
    const Key key(name);
    strzmienne& v = m_Variables.emplace_back();
    CopyCut(v.szName, name);
    v.dwType = type;
    v.dwKey = key.hash;
    // The new record shadows an older one of its name: a cached lookup must
    // find it too.
    const uint32_t slot = Probe(key);
    // An uncached name needs nothing here, because the next Find scans and reaches the new record
    // first.
    if (m_CacheIndex[slot] != EMPTY_SLOT) m_Cache[m_CacheIndex[slot]].pVariable = &v;
    return &v;
}

// The change log: the music switches' lines for object actions, a console line
// at verbosity above 0 and a line of "!variables.txt" while RaportVariables is on.
void GameAI::Report(const char* name, ObjectRecord* setter, bool set) {
    // Music lines need a setting object; console and file lines are written either way.
    const char* by = setter ? setter->szName : nullptr;
    if (const char* music = by ? MusicVariable(name) : nullptr)
        g_Console.Print3(music, set ? " SET by " : " UNSET by ", by);
    if (Debug != 0) {
        if (by)
            g_Console.Print4("zmienna ", name, set ? " set by " : " unset by ", by);
        else
            g_Console.Print3("zmienna ", name, set ? " set!" : " unset!");
    }
    if (RaportVariables) {
        char line[512];
        if (by)
            std::snprintf(line, sizeof line, set ? "zmienna %s set by %s" : "zmienna %s unset by %s", name,
                          by);
        else
            std::snprintf(line, sizeof line, set ? "zmienna %s set" : "zmienna %s unset", name);
        ErrorLog(line, "!variables.txt");
    }
}

void GameAI::SetVariable(const char* name, ObjectRecord* setter) {
    // A null name, an empty one or one beginning with a space changes nothing and is not logged.
    if (!name || !*name || name[0] == ' ') return;
    if (StrCmpNoCase(name, "Crouch") == 0) {
        // Not a variable: the player's forced crouch, as a crouching teleport's.
        g_Player.m_iMode = 3;
        return;
    }
    Change(name, setter, true);
}

void GameAI::UnsetVariable(const char* name, ObjectRecord* setter) {
    if (!name || !*name || name[0] == ' ') return;
    Change(name, setter, false);
}

// Set and unset alike restart a counter's count and zero an int, leaving
// their flag; a bool takes the flag. A missing name is made a bool.
void GameAI::Change(const char* name, ObjectRecord* setter, bool set) {
    strzmienne* v = FindVariable(name);
    if (!v) v = CreateVariable(name, strzmienne::BOOL);
    // For example, setting a COUNTER restarts its count at 0 but leaves bSet unchanged. Setting or
    // unsetting a BOOL changes only bSet.
    switch (v->dwType) {
    case strzmienne::COUNTER:
        v->fCounter = 0;
        break;
    case strzmienne::INT:
        v->iValue = 0;
        break;
    default:
        v->bSet = set;
        break;
    }
    (set ? v->pSetter : v->pUnsetter) = setter;
    Report(name, setter, set);
}

// Records and their types stay, so names keep resolving to the same record after the values are
// cleared.
void GameAI::ClearVariableValues() {
    for (strzmienne& v : m_Variables) {
        v.fCounter = 0;
        v.bSet = 0;
        v.iValue = 0;
        v.pSetter = nullptr;
        v.pUnsetter = nullptr;
    }
}

void GameAI::ResetVariables() {
    ClearVariableValues();
    ClearHits();
    ClearCache();
}

void GameAI::FreeVariables() {
    // The cache is cleared right after this, so no entry points at a removed record.
    m_Variables.clear();
    ClearHits();
    ClearCache();
}

void GameAI::RegisterHit(const char* objectName) {
    if (!objectName || !*objectName) return;
    // A hit takes the first free slot and the same name can fill several slots. When every slot is
    // taken the hit is dropped, with a line only at Debug 3 and above.
    for (char(&hit)[64] : m_Hits) {
        if (hit[0]) continue;
        CopyCut(hit, objectName);
        if (Debug >= 3) g_Console.Print2("GameAI zarejestrowalo trafienie obiektu ", objectName);
        return;
    }
    if (Debug >= 3) g_Console.Print3("obiekt ", objectName, " postrzelony NIE zarejestrowany - OVERFLOW");
}

bool GameAI::WasHit(const char* objectName) const {
    if (!objectName || !*objectName) return false;
    for (const char(&hit)[64] : m_Hits)
        if (hit[0] && StrCmpNoCase(hit, objectName) == 0) return true;
    return false;
}

uint32_t GameAI::HitCount() const {
    uint32_t n = 0;
    for (const char(&hit)[64] : m_Hits)
        n += hit[0] != 0;
    return n;
}

void GameAI::ClearHits() {
    for (char(&hit)[64] : m_Hits)
        hit[0] = 0;
}

void GameAI::ReloadScripts() {
    FreeVariables();
    // Everything from earlier script files is cleared before any file is read again.
    m_Blocks.clear();
    m_pCurrent = nullptr;
    m_bEnabled = 0;
    LevelScriptReader reader(*this);
    for (const os::DirEntry& e : os::ListDirectory("scripts\\ai\\*.txt")) {
        // Entries whose name begins with '.' are skipped, and the remaining files are read in the
        // order the directory lists them.
        if (e.isDirectory || e.name.empty() || e.name[0] == '.') continue;
        const std::string file = "scripts\\ai\\" + e.name;
        reader.ReadFile(file.c_str());
    }
}

strai* GameAI::FindBlock(const char* worldFile) {
    if (!worldFile) return nullptr;
    // Blocks are searched newest first, so a later block for the same world file shadows an
    // earlier one.
    for (auto it = m_Blocks.rbegin(); it != m_Blocks.rend(); ++it)
        if (StrCmpNoCase(it->szName, worldFile) == 0) return &*it;
    return nullptr;
}

strai* GameAI::AddBlock(const char* worldFile) {
    strai& b = m_Blocks.emplace_back();
    CopyCut(b.szName, worldFile);
    return &b;
}
