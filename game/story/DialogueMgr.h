// Dialogues, `DialogueMgr` (global g_DialogueMgr): the scripts read at each
// world's open, up to six conversations running at once in slots (between
// up to three characters, or spoken by one world object) and one hero
// dialogue, the player's own unpositioned voice.
//
// A slot plays its lines one after another: each line picks its speaker,
// shows its subtitle or bubble, plays its voice and moves the speaker's jaw
// while the others look at him; the next line starts when the voice has
// finished (random dialogues pause between lines and never end). A
// dialogue that reaches its last line ends: its actors get their end
// phases and its end action fires. Every other stop (an actor walking off,
// dying or taken into another dialogue, a speaking object deleted, the
// world's close) only ends the talk.
//
// Lifetimes: the slots point at the script records, the character
// manager's records and the engine's objects. The characters' and objects'
// deletions stop their dialogues before their records go (the hooks), and
// the world's close stops everything before the records are freed. The
// voices are the slots' own sounds, deleted at each line and each stop.
//
// Failure policy: console lines as the game has always printed them; the
// dialogue or line in question does not start. A voice file that does not
// load plays nothing and the next line follows at the next frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/story/DialogueBlock.h"
#include "game/story/DialogueScript.h"

struct ObjectRecord;
struct strpostac;
struct strSound;

// One running dialogue.
struct strActiveDialogue {
    bool bActive;
    strdialogue* pDialogue;
    strdialogueline* pLine; // the line being spoken
    strpostac* pActors[dialogue::NUM_ACTORS];
    strSound* pSound;       // the line's voice, or null
    ObjectRecord* hSpeaker; // an object dialogue's speaking object
    float fTimer;           // a random dialogue's pause, seconds
};

class DialogueMgr {
  public:
    static constexpr int MAX_ACTIVE_DIALOGUES = dialogue::MAX_ACTIVE_DIALOGUES;

    virtual ~DialogueMgr() = default;

    // Every script of both folders, read again at each world's open.
    void LoadDialogues();
    // Every dialogue and the hero dialogue stopped without their endings.
    void StopAll();
    // The world's close: all stopped, then every record freed.
    void StopAllAndFree();

    void StartDialogue(const char* name, strpostac* actor0, strpostac* actor1, strpostac* actor2);
    void StartObjectDialogue(const char* name, ObjectRecord* object);
    void StartHeroDialogue(const char* name);
    // `ended`: the dialogue reached its end, so its end phases and end
    // action follow.
    void StopDialogue(int slot, bool ended);
    void StopObjectDialogue(ObjectRecord* object, bool ended);
    void StopDialoguesWithActor(strpostac* actor, bool ended);
    void StopHeroDialogue(bool ended);

    // The game frame: every running slot, then the hero dialogue.
    void Update();
    // A load's dialogues: their voices stop until the game runs again and 3D
    // voices are heard (the level frame at CSoundMgr::SILENT_FRAMES); then
    // each speaks its first line anew. Spoken while the load waits for the
    // player, held and unheard, the first line would be lost.
    void HoldLines();
    // The engine's prerender: a slot that lost its dialogue or line stops.
    void UpdateAllDialogueSoundsAndListeners();

    // Every line's voice file (the first of the voice folders that holds
    // it) loaded into the sound cache; an unknown name loads nothing.
    void PreloadDialogueSounds(const char* name);
    void PreloadHeroDialogueSounds(const char* name);

    // The save block: the running slots and hero dialogue by name.
    void Save(std::FILE* f) const;
    dialogue::SavedDialogues Saved() const;

    dialogue::ScriptList m_Scripts;
    strActiveDialogue m_ActiveDialogues[MAX_ACTIVE_DIALOGUES] = {};
    bool m_bHeroActive = false;
    strherodialogue* m_pHeroDialogue = nullptr;
    strheroline* m_pHeroLine = nullptr;
    strSound* m_pHeroSound = nullptr;
    bool m_bLinesHeld = false;

  private:
    void StartDialogueLine(int slot, strdialogueline* line);
    void UpdateDialogue(int slot);
    void StartHeroDialogueLine(strheroline* line);
    void UpdateHeroDialogue();
    // A slot's line as a character speaks it; false when the slot stopped.
    bool PickSpeaker(strActiveDialogue& s, strdialogueline*& line);
    void SpeakAsCharacter(strActiveDialogue& s, strdialogueline* line, strpostac* speaker);
    void SpeakAsObject(strActiveDialogue& s, strdialogueline* line);
    // The first inactive slot, or -1.
    int FreeSlot() const;
};

extern DialogueMgr g_DialogueMgr;

namespace dialogue {

// The first of "voices\other\KEY.wav", "voices\Hero\KEY.wav" and
// "voices\Dialogues\KEY.wav" that exists, into `path` (size bytes);
// false, with the last of them, when none does.
bool FindVoiceFile(const char* key, char* path, size_t size);

} // namespace dialogue

// A dialogue between characters (missing ones null) and one of the hero's.
void StartDialogue(const char* dialogue, strpostac* actor0, strpostac* actor1, strpostac* actor2);
void StartHeroDialogue(const char* name);
