/*
 * Builds the menu's list of saved games from the save folder. For each file, the name is checked,
 * its header alone is read and parsed, and the entry's texts are made from the header's title,
 * time stamp and difficulty. The entries are then sorted newest first, and the first quick save is
 * moved to the end. DateText and DifficultyText turn a stamp or a difficulty into shown text
 * through the text table, giving "?" for a value the table lacks.
 */
#include "game/save/SaveList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/TextMgr.h"
#include "game/save/SaveMgr.h"
#include "platform/os/Os.h"

namespace savelist {

namespace {

// Text-table keys indexed by month minus one: month 3 looks up kMonths[2].
constexpr const char* kMonths[] = {">S01", ">S02", ">S03", ">S04", ">S05", ">S06",
                                   ">S07", ">S08", ">S09", ">S10", ">S11", ">S12"};
constexpr const char* kDifficulties[] = {">MS2", ">MS3", ">MS4", ">MS5"};
constexpr std::string_view kSuffix = ".sav";

enum TimeField { kYear, kMonth, kDayOfWeek, kDay, kHour, kMinute, kSecond };

// Newest first by the stamp's six fields.
bool Newer(const SaveListEntry& a, const SaveListEntry& b) {
    // Day of week and milliseconds are not compared, so two saves within the same second compare
    // equal and the stable sort keeps their order.
    for (TimeField f : {kYear, kMonth, kDay, kHour, kMinute, kSecond})
        if (a.Time[f] != b.Time[f]) return a.Time[f] > b.Time[f];
    return false;
}

// The file's header read from its first bytes; false when the file cannot
// be opened, true with `read` false when it opened but the header does not
// read.
bool ReadHeader(const char* path, savefile::Header* header, bool* read) {
    os::File f(os::Open(path, "rb"));
    if (!f.get()) return false;
    uint8_t bytes[savefile::HEADER_MAX_BYTES];
    // A file shorter than the buffer gives a smaller n, and ParseHeader then reports that it ends
    // early.
    const size_t n = std::fread(bytes, 1, sizeof bytes, f.get());
    savefile::Problem problem;
    *read = !std::ferror(f.get()) && savefile::ParseHeader(bytes, n, header, &problem);
    return true;
}

} // namespace

void DateText(const uint16_t time[savefile::TIME_BYTES / 2], char* out, size_t room) {
    const uint16_t month = time[kMonth];
    // Months outside 1 to 12, including 0 from a zeroed stamp, show as "?".
    const char* monthText =
        month >= 1 && month <= std::size(kMonths) ? g_TextMgr.GetText(kMonths[month - 1]) : "?";
    char minute[8], second[8];
    std::snprintf(minute, sizeof minute, "%02i", int(time[kMinute]));
    std::snprintf(second, sizeof second, "%02i", int(time[kSecond]));
    std::snprintf(out, room, "%s %i, %i; %i:%s:%s", monthText, int(time[kDay]), int(time[kYear]),
                  int(time[kHour]), minute, second);
}

const char* DifficultyText(uint32_t difficulty) {
    return difficulty < std::size(kDifficulties) ? g_TextMgr.GetText(kDifficulties[difficulty]) : "?";
}

uint32_t Build(std::vector<SaveListEntry>& out, uint32_t* longest) {
    out.clear();
    *longest = 0;
    // Each entry is judged alone: a directory does not hide the entry after it.
    for (const os::DirEntry& file : os::ListDirectory("save\\*.sav")) {
        const std::string& fileName = file.name;
        if (file.isDirectory || fileName.empty() || fileName[0] == '.' ||
            ContainsNoCase(fileName.c_str(), "auto"))
            continue;
        // Drops as many trailing characters as ".sav" holds.
        const std::string name = fileName.substr(0, fileName.size() - kSuffix.size());
        // The load takes the name back; one it would refuse is no entry.
        if (!CSaveMgr::ValidName(name.c_str())) {
            g_Console.Printf("Save list: %s is not a save name", fileName.c_str());
            continue;
        }
        SaveListEntry e;
        std::snprintf(e.szPath, sizeof e.szPath, "save\\%s", fileName.c_str());
        savefile::Header h;
        bool read = false;
        // A file that cannot be opened is skipped without a console message.
        if (!ReadHeader(e.szPath, &h, &read)) continue;
        if (!read) {
            g_Console.Print2("Tworzenie listy - zla wersja pliku ", fileName.c_str());
            continue;
        }
        std::snprintf(e.szThumbPath, sizeof e.szThumbPath, "save\\%s.bmp", name.c_str());
        CopyCut(e.szName, name.c_str());
        CopyCut(e.szTitle, h.title.c_str());
        for (size_t i = 0; i < std::size(e.Time); ++i)
            e.Time[i] = uint16_t(h.time[2 * i] | h.time[2 * i + 1] << 8);
        DateText(e.Time, e.szDate, sizeof e.szDate);
        CopyCut(e.szDifficulty, DifficultyText(h.difficulty));
        *longest = std::max(*longest, uint32_t(name.size()));
        out.push_back(e);
    }
    // Stable, so entries with equal stamps keep the directory's order.
    std::stable_sort(out.begin(), out.end(), Newer);
    const auto quick = std::find_if(out.begin(), out.end(),
                                    [](const SaveListEntry& e) { return std::strstr(e.szName, "quick"); });
    // Only the first name holding "quick" moves to the end; any others keep their places.
    if (quick != out.end()) std::rotate(quick, quick + 1, out.end());
    return uint32_t(out.size());
}

} // namespace savelist
