// The console as tests read it back: the lines printed since a mark line the
// test printed itself, so lines of earlier tests in the process never count.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Console.h"

namespace support {

// The lines after the newest line equal to `mark` (every line when none is),
// oldest first.
inline std::vector<std::string> LinesSince(const char* mark) {
    std::vector<std::string> lines;
    char line[EConsole::LINE_LEN + 1] = {};
    for (int i = 0; i < EConsole::NUM_LINES; ++i) {
        g_Console.CopyLine(i, line);
        if (std::strcmp(line, mark) == 0)
            lines.clear();
        else
            lines.emplace_back(line);
    }
    return lines;
}

// Whether a line since `mark` is one that `match` accepts.
template <class Match> bool PrintedSince(const char* mark, Match match) {
    const std::vector<std::string> lines = LinesSince(mark);
    return std::any_of(lines.begin(), lines.end(), match);
}

// Whether a line since `mark` starts with `text`.
inline bool PrintedStartSince(const char* mark, const std::string& text) {
    return PrintedSince(mark,
                        [&](const std::string& line) { return line.compare(0, text.size(), text) == 0; });
}

// Whether a line since `mark` holds `text`.
inline bool PrintedSomewhereSince(const char* mark, const std::string& text) {
    return PrintedSince(mark, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The lines since `mark` joined without a separator: the console wraps a
// long line over lines of 79 characters, and this reads it whole again.
inline std::string TextSince(const char* mark) {
    std::string text;
    for (const std::string& line : LinesSince(mark))
        text += line;
    return text;
}

} // namespace support
