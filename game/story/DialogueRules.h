// The rules a dialogue slot applies to each line it starts, apart from the
// slot so that the draws and the volumes are plain numbers: which line a
// random dialogue speaks next, who speaks it, how loud the voice is and
// whether the player reads the subtitle. The draws use the project's rand()
// and consume exactly the draws they make, so a seeded game repeats them.
#pragma once

#include <cstdint>

namespace dialogue {

constexpr int MAX_DRAWS = 48;
constexpr float RANDOM_PAUSE = 3.0f;
// A character beyond the range is still heard, faintly.
constexpr float FAR_CHARACTER_VOLUME = 0.001f;
constexpr float METRO_TRAIN_VOLUME = 0.7f;

// A line index of a random dialogue other than `current` (-1 for none),
// drawn as rand() modulo the count; -1 when MAX_DRAWS draws all gave the
// current line (a dialogue of one line, or no lines).
int32_t DrawLineIndex(int32_t lineCount, int32_t current);

// The speaker of a random dialogue's line: rand() modulo the actors that can
// be drawn (actor 0, plus 1 with actor 1, plus 1 with actor 2) until the
// drawn actor is present and not `current` (the last line's speaker, -1 for
// none). After MAX_DRAWS draws the last one stands, present or not.
int DrawSpeaker(const bool present[3], int current);

// The speaker of a line in file order: its own actor when that is 1 or 2
// and present, else actor 0.
int LineSpeaker(int lineActor, const bool present[3]);

// The voice's volume factor at `distance` from the player, (range -
// distance) / range. An object's is cut by METRO_TRAIN_VOLUME in a
// "metro_train" world and never below 0; a character's is never below
// FAR_CHARACTER_VOLUME (nor when the range is not above 0), and the hero
// double's is always 1.
float ObjectVoiceFactor(float range, float distance, bool metroTrain);
float CharacterVoiceFactor(float range, float distance, bool heroDouble);

// Whether the line's subtitle is shown: the speaker nearer than the range,
// or the hero double speaking.
bool SubtitleShown(float range, float distance, bool heroDouble);

} // namespace dialogue
