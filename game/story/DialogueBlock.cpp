/*
 * Writes the saved game's dialogue block, reads it back and restarts what it names. WriteBlock
 * emits the six slots in order (a present flag, then for a present slot the dialogue name, the
 * three actor names and the object name) and then the hero name. ReadBlock walks exactly that
 * order through a savecheck::Walk, so a bad byte or a short block anywhere refuses the whole
 * block. StartSaved then turns the names back into characters and objects of the loaded world and
 * holds their lines through the manager.
 */
#include "game/story/DialogueBlock.h"

#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/SaveCheck.h"
#include "game/story/DialogueMgr.h"
#include "world/Engine.h"

namespace dialogue {

namespace {

void WriteName(std::FILE* f, const SavedName& n) {
    FileWriteBool(f, n.bPresent);
    if (n.bPresent) FileWriteString(f, n.szName);
}

bool ReadFlag(savecheck::Walk& w) {
    const uint8_t b = w.Byte();
    // Only 1 reads as true, and only while the Walk is still sound, so a refused or truncated read
    // counts as absent.
    if (b > 1) w.Refuse(kNotAFlag);
    return b == 1 && w.Sound();
}

// A name is taken whole or the block refused: a cut name would start some
// other dialogue or find some other character.
void ReadName(savecheck::Walk& w, char (&to)[NAME_LENGTH]) {
    const uint32_t length = w.U32();
    if (!w.Sound()) return;
    // The longest name taken is NAME_LENGTH - 1 bytes. The field was zeroed by ReadBlock, so the
    // bytes copied in stay followed by a terminator.
    if (length >= NAME_LENGTH) {
        w.Refuse(savecheck::kNameTooLong);
        return;
    }
    w.Bytes(to, length);
}

void ReadName(savecheck::Walk& w, SavedName& to) {
    to.bPresent = ReadFlag(w);
    if (to.bPresent) ReadName(w, to.szName);
}

} // namespace

void WriteBlock(std::FILE* f, const SavedDialogues& block) {
    for (const SavedSlot& s : block.slots) {
        FileWriteBool(f, s.bPresent);
        if (!s.bPresent) continue;
        FileWriteString(f, s.szDialogue);
        for (const SavedName& a : s.actors)
            WriteName(f, a);
        WriteName(f, s.object);
    }
    WriteName(f, block.hero);
}

void ReadBlock(savecheck::Walk& w, SavedDialogues& to) {
    // Zeroing makes every slot and name not read absent with an empty string, and it supplies the
    // terminators that ReadName relies on.
    std::memset(&to, 0, sizeof to);
    for (SavedSlot& s : to.slots) {
        s.bPresent = ReadFlag(w);
        if (!s.bPresent) continue;
        ReadName(w, s.szDialogue);
        for (SavedName& a : s.actors)
            ReadName(w, a);
        ReadName(w, s.object);
    }
    ReadName(w, to.hero);
}

void StartSaved(const SavedDialogues& block) {
    for (const SavedSlot& s : block.slots) {
        if (!s.bPresent) continue;
        strpostac* actors[NUM_ACTORS] = {};
        bool any = false;
        for (int k = 0; k < NUM_ACTORS; ++k) {
            if (s.actors[k].bPresent) actors[k] = g_PostacMgr.FindByName(s.actors[k].szName, false);
            any |= actors[k] != nullptr;
        }
        ObjectRecord* object = s.object.bPresent ? g_Engine.FindObjectByName(s.object.szName) : nullptr;
        // Found characters win over the object. Any of them may be null, including the first.
        if (any)
            StartDialogue(s.szDialogue, actors[0], actors[1], actors[2]);
        else if (object)
            g_DialogueMgr.StartObjectDialogue(s.szDialogue, object);
        else
            g_Console.Print3("Dialogue load - no actors nor object for dialogue ", s.szDialogue, "!");
    }
    if (block.hero.bPresent) StartHeroDialogue(block.hero.szName);
    // Deletes the voices of the lines started just above, and defers those lines until Update's
    // silent frames have passed.
    g_DialogueMgr.HoldLines();
}

} // namespace dialogue
