/*
 * Cuts a message into at most three lines of a fixed Lines buffer, turning each '*' into a blank
 * and breaking a long line at a blank.
 */
#include "game/ui/MessageLines.h"

#include <algorithm>
#include <cstring>

namespace messagelines {

namespace {

constexpr size_t kSplitAt = 81;

void SplitLine(char* line, char* rest) {
    rest[0] = 0;
    if (std::strlen(line) <= kSplitAt) return;
    for (size_t i = kSplitAt; i >= 1; --i) {
        if (line[i] != ' ') continue;
        std::strcpy(rest, line + i);
        line[i] = 0;
        return;
    }
}

} // namespace

void Split(const char* text, Lines& lines) {
    std::memset(lines, 0, sizeof lines);
    if (!text) return;
    // The zeroed buffer keeps the copy terminated, since at most 255 characters are copied.
    std::strncpy(lines[0], text, kLineLen - 1);
    std::replace(lines[0], lines[0] + std::strlen(lines[0]), '*', ' ');
    SplitLine(lines[0], lines[1]);
    SplitLine(lines[1], lines[2]);
}

} // namespace messagelines
