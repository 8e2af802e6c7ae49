/*
 * Reads the dialogue script text files into two lists of heap records, one for dialogues between
 * characters or spoken by an object and one for the player's own, then finds and frees them.
 * ForEachScript hands each listed ".txt" path to a loader, and ReadScript feeds each line either
 * to a new record, when the record keyword starts it, or to the first matching entry of a keyword
 * table. Records are pushed at the head of their list and lines after a record's newest, so
 * look-ups meet the newest record first and FirstLine walks back to file order. Every new and
 * delete is paired with the allocation tracker under the record's tag; LoadAll adds to whatever
 * the lists hold, and FreeAll empties them.
 */
#include "game/story/DialogueScript.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"

namespace dialogue {

namespace {

constexpr const char* kDialogueTag = "strdialogue";
constexpr const char* kLineTag = "strdialogueline";
constexpr const char* kHeroTag = "strherodialogue";
constexpr const char* kHeroLineTag = "strheroline";

// A new record at the head of its list, named by the rest of the line.
template <class Record> Record* PushRecord(Record*& head, const char* tag, const char* text) {
    // Value-initialized, so every field not set here starts zero or null, including the new head's
    // pNewer.
    Record* d = new Record{};
    g_Debug.AddAllocation(tag);
    CopyCut(d->szName, GetArgument(text));
    // The old head becomes older than d, so walking pOlder reaches the latest record of a name
    // first.
    d->pOlder = head;
    if (head) head->pNewer = d;
    head = d;
    return d;
}

// A new line after the record's last, its key the rest of the line.
template <class Line, class Record> Line* PushLine(Record& d, const char* tag, const char* text) {
    // The new line's pNext stays null: it is the newest, and pLines points at it.
    Line* line = new Line{};
    g_Debug.AddAllocation(tag);
    CopyCut(line->szKey, GetArgument(text));
    line->pPrev = d.pLines;
    if (d.pLines) d.pLines->pNext = line;
    d.pLines = line;
    return line;
}

template <int actor> void AddLine(strdialogue& d, const char* l) {
    strdialogueline* line = PushLine<strdialogueline>(d, kLineTag, l);
    line->iActor = actor;
    // Counts lines in file order whatever their actor: after "actor1 a", "actor0 b", "actor1 c",
    // line c has index 2 and iNumLines is 3.
    line->iIndex = d.iNumLines++;
}

template <int hero> void AddHeroLine(strherodialogue& d, const char* l) {
    PushLine<strheroline>(d, kHeroLineTag, l)->iHero = hero;
}

template <int actor> void EndPhase(strdialogue& d, const char* l) {
    CopyCut(d.szEndPhase[actor], GetArgument(l));
}

struct DialogueKeyword {
    const char* word;
    void (*read)(strdialogue&, const char*);
};

// Flags are only ever set to true; a repeated "volume", "range", end phase or end action
// overwrites the earlier one, so the last in the record wins.
constexpr DialogueKeyword kDialogueKeywords[] = {
    {"random", [](strdialogue& d, const char*) { d.bRandom = true; }},
    {"no_subtitle", [](strdialogue& d, const char*) { d.bNoSubtitle = true; }},
    {"hero_subtitle", [](strdialogue& d, const char*) { d.bHeroSubtitle = true; }},
    {"volume", [](strdialogue& d, const char* l) { d.fVolume = os::ReadFloat(GetArgument(l)); }},
    {"range", [](strdialogue& d, const char* l) { d.fRange = os::ReadFloat(GetArgument(l)); }},
    {"on_end_actor0_phase", EndPhase<0>},
    {"on_end_actor1_phase", EndPhase<1>},
    {"on_end_actor2_phase", EndPhase<2>},
    {"on_end_action", [](strdialogue& d, const char* l) { CopyCut(d.szEndAction, GetArgument(l)); }},
    {"actor0", AddLine<0>},
    {"actor1", AddLine<1>},
    {"actor2", AddLine<2>},
};

struct HeroKeyword {
    const char* word;
    void (*read)(strherodialogue&, const char*);
};

constexpr HeroKeyword kHeroKeywords[] = {
    {"on_end_action", [](strherodialogue& d, const char* l) { CopyCut(d.szEndAction, GetArgument(l)); }},
    {"hero0", AddHeroLine<0>},
    {"hero1", AddHeroLine<1>},
};

// Opens a script, or names why it cannot be read; null for a path too short
// to name a script.
std::FILE* OpenScript(const char* path) {
    // A short or null path returns null without a console line.
    if (!path || std::strlen(path) < 4) return nullptr;
    if (!os::FileExists(path)) {
        g_Console.Print3("File ", path, "does not exist!");
        return nullptr;
    }
    std::FILE* f = os::OpenFile(path, "rt");
    if (!f) g_Console.Print2("Failed to read ", path);
    return f;
}

// Reads each line of the file into the record its record keyword made last
// (`start` makes one from the line); lines before the first are skipped.
template <class Keyword, size_t N, class Start>
void ReadScript(const char* path, const char* recordWord, const Start& start, const Keyword (&keywords)[N]) {
    os::File file(OpenScript(path));
    std::FILE* f = file.get();
    if (!f) return;
    char text[LINE_LENGTH + 1];
    // The record's type is whatever `start` returns; it stays null until the first record keyword,
    // so the lines before it are dropped.
    decltype(start(text)) record = nullptr;
    while (MoreLines(f, path)) {
        ReadLine(f, text, LINE_LENGTH);
        // The record keyword is tested before the table, so a record line never reaches a
        // keyword's reader.
        if (IsKeyword(text, recordWord)) {
            record = start(text);
            continue;
        }
        if (!record) continue;
        for (const Keyword& k : keywords)
            if (IsKeyword(text, k.word)) {
                k.read(*record, text);
                break;
            }
    }
}

// The first line in file order: the list holds the newest first.
template <class Line> Line* Oldest(Line* line) {
    // From the newest line back: a dialogue of n lines takes n-1 steps.
    while (line && line->pPrev)
        line = line->pPrev;
    return line;
}

template <class Record> Record* FindByName(Record* head, const char* name) {
    if (!name) return nullptr;
    // Case-insensitive; the newest record of a duplicated name hides the older ones.
    for (Record* d = head; d; d = d->pOlder)
        if (StrCmpNoCase(d->szName, name) == 0) return d;
    return nullptr;
}

template <class Record> void FreeRecords(Record*& head, const char* recordTag, const char* lineTag) {
    // The head moves on before d is deleted, and each record's lines are freed newest first
    // through pPrev.
    while (Record* d = head) {
        head = d->pOlder;
        while (auto* line = d->pLines) {
            d->pLines = line->pPrev;
            delete line;
            g_Debug.RemoveAllocation(lineTag);
        }
        delete d;
        g_Debug.RemoveAllocation(recordTag);
    }
}

template <class Visit> void ForEachScript(const char* folder, const Visit& visit) {
    // For example "scripts\dialogues\*.txt"; each hit's path is the folder joined to the entry's
    // name.
    const std::string pattern = std::string(folder) + "*.txt";
    for (const os::DirEntry& e : os::ListDirectory(pattern)) {
        if (e.isDirectory || e.name.empty() || e.name[0] == '.') continue;
        const std::string path = folder + e.name;
        visit(path.c_str());
    }
}

} // namespace

strdialogueline* FirstLine(const strdialogue* d) {
    return Oldest(d ? d->pLines : nullptr);
}

strheroline* FirstLine(const strherodialogue* d) {
    return Oldest(d ? d->pLines : nullptr);
}

// Indices are unique within a dialogue, since each AddLine takes the next count.
strdialogueline* LineAt(const strdialogue* d, int32_t index) {
    for (strdialogueline* line = d ? d->pLines : nullptr; line; line = line->pPrev)
        if (line->iIndex == index) return line;
    return nullptr;
}

void ScriptList::LoadAll() {
    // The dialogue folder is read before the hero folder.
    ForEachScript("scripts\\dialogues\\", [this](const char* path) { LoadDialogueScript(path); });
    ForEachScript("scripts\\hero_dialogues\\", [this](const char* path) { LoadHeroScript(path); });
}

void ScriptList::LoadDialogueScript(const char* path) {
    const auto start = [this](const char* l) {
        strdialogue* d = PushRecord(m_pDialogues, kDialogueTag, l);
        // The defaults are set when the record is made, so any "volume" or "range" line after it
        // overrides them.
        d->fVolume = DEFAULT_VOLUME;
        d->fRange = DEFAULT_RANGE;
        return d;
    };
    ReadScript(path, "dialogue", start, kDialogueKeywords);
}

void ScriptList::LoadHeroScript(const char* path) {
    const auto start = [this](const char* l) { return PushRecord(m_pHeroDialogues, kHeroTag, l); };
    ReadScript(path, "hero_dialogue", start, kHeroKeywords);
}

strdialogue* ScriptList::Find(const char* name) const {
    return FindByName(m_pDialogues, name);
}

strherodialogue* ScriptList::FindHero(const char* name) const {
    return FindByName(m_pHeroDialogues, name);
}

void ScriptList::FreeAll() {
    FreeRecords(m_pDialogues, kDialogueTag, kLineTag);
    FreeRecords(m_pHeroDialogues, kHeroTag, kHeroLineTag);
}

} // namespace dialogue
