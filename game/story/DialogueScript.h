// The dialogue scripts: every "scripts\dialogues\*.txt" and
// "scripts\hero_dialogues\*.txt" read at each world's open into two lists,
// conversations between characters (or spoken by one world object) and the
// player's own. A dialogue holds its lines in file order, linked both ways,
// its list head being the newest line.
//
// Records are heap-allocated, zero-filled and counted by the allocation
// tracker ("strdialogue", "strdialogueline", "strherodialogue",
// "strheroline") until FreeAll. New records go to the head of their list
// (newest first), so the last loaded dialogue of a name is the one found.
//
// Failure policy: lines before the first record, unknown words and records'
// keywords out of place are skipped. A missing file prints "File <path>does
// not exist!", one that does not open "Failed to read <path>". Numbers are
// read as the project's reader reads them (never infinite or NaN: a word that
// is no number is 0), and a volume or range not above 0 is kept for the
// start to refuse. Texts longer than their field are cut to fit.
#pragma once

#include <cstdint>

namespace dialogue {

constexpr int NAME_LENGTH = 64;
constexpr int LINE_LENGTH = 256;
constexpr int NUM_ACTORS = 3;
constexpr float DEFAULT_VOLUME = 1.0f;
constexpr float DEFAULT_RANGE = 36600.0f;

} // namespace dialogue

struct strdialogueline {
    char szKey[dialogue::NAME_LENGTH];
    int32_t iIndex;   // 0 for the dialogue's first line, in file order
    int32_t iActor;   // the keyword's actor, 0..2
    int32_t iSpeaker; // the actor who spoke it last
    strdialogueline* pPrev;
    strdialogueline* pNext;
};

struct strdialogue {
    char szName[dialogue::NAME_LENGTH];
    strdialogueline* pLines; // the newest (last in the file)
    bool bRandom;
    bool bNoSubtitle;
    bool bHeroSubtitle;
    int32_t iNumLines;
    char szEndPhase[dialogue::NUM_ACTORS][dialogue::NAME_LENGTH];
    char szEndAction[dialogue::NAME_LENGTH];
    float fVolume;
    float fRange;
    strdialogue* pOlder;
    strdialogue* pNewer;
};

struct strheroline {
    char szKey[dialogue::NAME_LENGTH];
    int32_t iHero; // 0 for "hero0", 1 for "hero1"
    strheroline* pPrev;
    strheroline* pNext;
};

struct strherodialogue {
    char szName[dialogue::NAME_LENGTH];
    strheroline* pLines; // the newest (last in the file)
    char szEndAction[dialogue::NAME_LENGTH];
    strherodialogue* pOlder;
    strherodialogue* pNewer;
};

namespace dialogue {

// The first line in file order; null for a dialogue without lines. Lines
// are handed out writable: a running dialogue keeps each line's speaker.
strdialogueline* FirstLine(const strdialogue* d);
strheroline* FirstLine(const strherodialogue* d);
// The line of the given index; null when the dialogue has none such.
strdialogueline* LineAt(const strdialogue* d, int32_t index);

// Both lists: loading, look-ups and freeing.
class ScriptList {
  public:
    ScriptList() = default;
    ~ScriptList() { FreeAll(); }
    ScriptList(const ScriptList&) = delete;
    ScriptList& operator=(const ScriptList&) = delete;

    // Every file of both folders in listing order (names beginning with "."
    // and directories skipped).
    void LoadAll();
    // One file of each kind; a path shorter than 4 characters is skipped.
    void LoadDialogueScript(const char* path);
    void LoadHeroScript(const char* path);
    // Case ignored; the newest record of the name.
    strdialogue* Find(const char* name) const;
    strherodialogue* FindHero(const char* name) const;
    void FreeAll();
    strdialogue* Head() const { return m_pDialogues; }
    strherodialogue* HeroHead() const { return m_pHeroDialogues; }

  private:
    strdialogue* m_pDialogues = nullptr;
    strherodialogue* m_pHeroDialogues = nullptr;
};

} // namespace dialogue
