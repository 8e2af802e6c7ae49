// A text shown on up to three lines: the HUD's message lines and the
// briefing's text are cut the same way.
#pragma once

#include <cstddef>

namespace messagelines {

constexpr size_t kLines = 3;
constexpr size_t kLineLen = 256; // a line holds at most 255 characters

using Lines = char[kLines][kLineLen];

// Every '*' shown as a blank; a line of 82 characters or more is cut at its
// last blank at index 81 or lower, the rest (that blank first) going on to
// the next line, the second line cut the same way into the third. A line
// with no blank in that range stays whole. Null gives three empty lines.
void Split(const char* text, Lines& lines);

} // namespace messagelines
