#include "game/story/DialogueRules.h"

#include "platform/os/Os.h"

namespace dialogue {

int32_t DrawLineIndex(int32_t lineCount, int32_t current) {
    if (lineCount <= 0) return -1;
    for (int i = 0; i < MAX_DRAWS; ++i) {
        const int32_t drawn = os::Rand() % lineCount;
        if (drawn != current) return drawn;
    }
    return -1;
}

int DrawSpeaker(const bool present[3], int current) {
    const int n = 1 + (present[1] ? 1 : 0) + (present[2] ? 1 : 0);
    int drawn = 0;
    for (int i = 0; i < MAX_DRAWS; ++i) {
        drawn = os::Rand() % n;
        if (present[drawn] && drawn != current) break;
    }
    return drawn;
}

int LineSpeaker(int lineActor, const bool present[3]) {
    return (lineActor == 1 || lineActor == 2) && present[lineActor] ? lineActor : 0;
}

float ObjectVoiceFactor(float range, float distance, bool metroTrain) {
    float f = (range - distance) / range;
    if (metroTrain) f *= METRO_TRAIN_VOLUME;
    return f >= 0.0f ? f : 0.0f;
}

// A range not above 0 (which the object start refuses) would give no number
// or a factor above 1: the floor, so the sound manager is never handed one.
float CharacterVoiceFactor(float range, float distance, bool heroDouble) {
    if (heroDouble) return 1.0f;
    if (!(range > 0.0f)) return FAR_CHARACTER_VOLUME;
    const float f = (range - distance) / range;
    return f >= 0.0f ? f : FAR_CHARACTER_VOLUME;
}

bool SubtitleShown(float range, float distance, bool heroDouble) {
    return distance < range || heroDouble;
}

} // namespace dialogue
