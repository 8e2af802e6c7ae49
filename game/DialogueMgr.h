// Dialogues, `DialogueMgr` (global g_DialogueMgr). The scripts are read at
// each world's open and freed at its close, and their voices preloaded; the
// slots that play them are not built yet: starts record the last request,
// and stopping an object's dialogue and moving the voices and listeners with
// the camera do nothing (no voices play yet).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/story/DialogueScript.h"

struct ObjectRecord;
struct strpostac;

class DialogueMgr {
  public:
    virtual ~DialogueMgr() = default;
    void StopObjectDialogue(ObjectRecord*) {}
    void UpdateAllDialogueSoundsAndListeners() {}

    // A dialogue spoken by an object: the last request of each kind of start
    // is kept until the slots play them.
    void StartObjectDialogue(const char* dialogue, ObjectRecord* speaker);
    // Every line's voice file (the first of the voice folders that holds
    // it) loaded into the sound cache; an unknown name loads nothing.
    void PreloadDialogueSounds(const char* name);
    void PreloadHeroDialogueSounds(const char* name);
    // Every dialogue the character speaks in ends (none run yet: counted).
    void StopDialoguesWithActor(const strpostac* actor) {
        ++m_dwActorStops;
        m_pLastStoppedActor = actor;
    }

    char m_szLastDialogue[64] = {};
    ObjectRecord* m_hLastSpeaker = nullptr;
    const strpostac* m_pLastActors[3] = {};
    char m_szLastHeroDialogue[64] = {};
    uint32_t m_dwActorStops = 0;
    const strpostac* m_pLastStoppedActor = nullptr;
    // Every script of both folders, read again at each world's open.
    void LoadDialogues();
    void Update() {}
    // The world's close: every record freed.
    void Close() { m_Scripts.FreeAll(); }

    dialogue::ScriptList m_Scripts;
};

extern DialogueMgr g_DialogueMgr;

namespace dialogue {

// The first of "voices\other\KEY.wav", "voices\Hero\KEY.wav" and
// "voices\Dialogues\KEY.wav" that exists, into `path` (size bytes);
// false, with the last of them, when none does.
bool FindVoiceFile(const char* key, char* path, size_t size);

} // namespace dialogue

// A dialogue between characters (missing ones null) and one of the hero's.
void StartDialogue(const char* dialogue, const strpostac* actor0, const strpostac* actor1,
                   const strpostac* actor2);
void StartHeroDialogue(const char* name);
