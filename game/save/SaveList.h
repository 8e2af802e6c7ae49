// The list of saved games the menu's load page shows: every "save\*.sav"
// whose header reads, with its title, date and difficulty texts, newest
// first and the quick save last. Built by `CSaveMgr::BuildList` when the
// page is built (never per frame) and held by the manager until the next
// build.
//
// Only each file's header is read (one open, one read). A file of another
// version or whose header does not read is named in the console and left
// out, never removed: it may be a save of another version of the game.
// Names starting with ".", names holding "auto" (any case), directories and
// names the load would refuse are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/save/SaveFile.h"

struct SaveListEntry {
    char szPath[256] = {};      // "save\<file>"
    char szThumbPath[256] = {}; // the same with ".bmp" in place of ".sav"
    char szName[40] = {};       // the file name without ".sav": what Load takes
    char szTitle[40] = {};
    char szDate[40] = {};       // "<month> <day>, <year>; <hour>:<mm>:<ss>"
    char szDifficulty[40] = {}; // ">MS2" .. ">MS5"'s text
    uint8_t bFlag = 0;
    // The saved SYSTEMTIME: year, month, day of week, day, hour, minute,
    // second, milliseconds.
    uint16_t Time[savefile::TIME_BYTES / 2] = {};
};

namespace savelist {

// Rebuilds `out` from the save folder; returns the number of entries.
// `longest` takes the length of the longest listed name.
uint32_t Build(std::vector<SaveListEntry>& out, uint32_t* longest);

// The texts an entry shows, from the text table (a month or difficulty
// outside the table gives "?").
void DateText(const uint16_t time[savefile::TIME_BYTES / 2], char* out, size_t room);
const char* DifficultyText(uint32_t difficulty);

} // namespace savelist
