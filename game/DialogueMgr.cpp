/*
 * Defines the dialogue manager's global and its script and voice handling. Voice files are
 * searched in three folders in a fixed order, and each line of a named dialogue gets its file
 * precached. The start calls only record the last request: the dialogue name, the speaker or up to
 * three actors, and the hero dialogue name.
 */
#include "game/DialogueMgr.h"

#include <cstdio>

#include "platform/os/Os.h"
#include "world/Engine.h"

DialogueMgr g_DialogueMgr;

namespace dialogue {

namespace {

// The resource kind handed to PrecacheResource for voice files.
constexpr int kSoundFile = 8;
constexpr const char* kVoiceFolders[] = {"voices\\other\\", "voices\\Hero\\", "voices\\Dialogues\\"};

void PreloadVoice(const char* key) {
    // Room for a key of NAME_LENGTH plus the folder prefix and ".wav". A longer result is cut
    // short by snprintf inside FindVoiceFile.
    char path[NAME_LENGTH + 32];
    // Lines with no voice file in any folder are skipped silently.
    if (FindVoiceFile(key, path, sizeof path)) g_Engine.PrecacheResource(path, kSoundFile);
}

} // namespace

bool FindVoiceFile(const char* key, char* path, size_t size) {
    // Folders are tried in order, so a key present in both "other" and "Hero" resolves to "other".
    // On failure `path` holds the "Dialogues" candidate.
    for (const char* folder : kVoiceFolders) {
        std::snprintf(path, size, "%s%s.wav", folder, key);
        if (os::FileExists(path)) return true;
    }
    return false;
}

} // namespace dialogue

void DialogueMgr::LoadDialogues() {
    // Old records are freed before reading so a reopened world does not keep the previous world's
    // scripts.
    m_Scripts.FreeAll();
    m_Scripts.LoadAll();
}

void DialogueMgr::PreloadDialogueSounds(const char* name) {
    // Walks the named script's lines through pNext until null, precaching each line's voice.
    for (const strdialogueline* l = dialogue::FirstLine(m_Scripts.Find(name)); l; l = l->pNext)
        dialogue::PreloadVoice(l->szKey);
}

void DialogueMgr::PreloadHeroDialogueSounds(const char* name) {
    for (const strheroline* l = dialogue::FirstLine(m_Scripts.FindHero(name)); l; l = l->pNext)
        dialogue::PreloadVoice(l->szKey);
}

void DialogueMgr::StartObjectDialogue(const char* dialogue, ObjectRecord* speaker) {
    // A null name is stored as empty. Names over 63 characters are cut to fit the 64-byte field.
    std::snprintf(m_szLastDialogue, sizeof m_szLastDialogue, "%s", dialogue ? dialogue : "");
    m_hLastSpeaker = speaker;
    // An object start clears the actor slots, so the record shows only this request.
    m_pLastActors[0] = m_pLastActors[1] = m_pLastActors[2] = nullptr;
}

void StartDialogue(const char* dialogue, const strpostac* actor0, const strpostac* actor1,
                   const strpostac* actor2) {
    DialogueMgr& d = g_DialogueMgr;
    std::snprintf(d.m_szLastDialogue, sizeof d.m_szLastDialogue, "%s", dialogue ? dialogue : "");
    // A character start clears the speaker, so the record never mixes both kinds of start.
    d.m_hLastSpeaker = nullptr;
    d.m_pLastActors[0] = actor0;
    d.m_pLastActors[1] = actor1;
    d.m_pLastActors[2] = actor2;
}

void StartHeroDialogue(const char* name) {
    std::snprintf(g_DialogueMgr.m_szLastHeroDialogue, sizeof g_DialogueMgr.m_szLastHeroDialogue, "%s",
                  name ? name : "");
}
