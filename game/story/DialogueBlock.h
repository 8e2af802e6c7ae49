// The dialogues' block of a saved game: for each of the six slots whether it
// runs, and then its dialogue's name, its three actors' names and its
// speaking object's name (each present or not), then the hero dialogue's
// name when one runs. Strings are a u32 length and the bytes without a
// terminator. Only names are kept, so a load starts every dialogue again at
// its first line.
//
// Failure policy: a block that ends early, a present byte other than 0 or 1
// or a name longer than 63 characters refuses the block whole (the reason
// goes to the Walk); reading it into a scratch record is the check the save
// manager runs before it changes anything. Names that no longer match a
// character or object of the loaded world are the console's concern, not a
// refusal.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/story/DialogueScript.h"

namespace savecheck {
class Walk;
}

namespace dialogue {

constexpr int MAX_ACTIVE_DIALOGUES = 6;

struct SavedName {
    bool bPresent;
    char szName[NAME_LENGTH];
};

struct SavedSlot {
    bool bPresent;
    char szDialogue[NAME_LENGTH];
    SavedName actors[NUM_ACTORS];
    SavedName object;
};

struct SavedDialogues {
    SavedSlot slots[MAX_ACTIVE_DIALOGUES];
    SavedName hero;
};

// Why a block is refused beyond the Walk's own reasons.
inline constexpr const char* kNotAFlag = "holds a present byte other than 0 or 1";

void WriteBlock(std::FILE* f, const SavedDialogues& block);
// The whole block into `to` (zeroed first); the Walk keeps why it was
// refused, and `to` is then not to be used.
void ReadBlock(savecheck::Walk& w, SavedDialogues& to);
// Starts what the block names, each at its first line: a slot with any of
// its characters found runs between them (absent ones null), else with its
// object found as the object's, else the console names it. Their lines are
// held until the game runs again (DialogueMgr::HoldLines).
void StartSaved(const SavedDialogues& block);

} // namespace dialogue
