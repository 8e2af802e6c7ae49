/*
 * Forwards each world read to the installed hooks, adding the `sound` option to the fast-forward
 * check, and passes allocation tags to the debug tracker.
 */
#include "sound/SoundWorld.h"

#include "app/Debug.h"
#include "app/Options.h"

namespace soundworld {

bool SoundAllowed() {
    return sound && Installed().NotFastForwarding();
}

bool Cinematic() {
    return Installed().Cinematic();
}

uint32_t LevelFrame() {
    return Installed().LevelFrame();
}

double WorldTime() {
    return Installed().WorldTime();
}

void Track(const char* tag) {
    g_Debug.AddAllocation(tag);
}

void Untrack(const char* tag) {
    g_Debug.RemoveAllocation(tag);
}

} // namespace soundworld
