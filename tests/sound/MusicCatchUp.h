// Mixing the music on a clock of a test's own: the music thread refills the
// half of its ring that the play position has left, looking at the position
// on the wall clock, so a test that mixes faster than that gives it the time
// to see each new position before mixing on; the ring then never runs dry
// and what is heard does not depend on how late the thread runs.
#pragma once

#include "sound/SoundMgr.h"

namespace musictest {

// Whether the sound manager's music thread has seen its stream's play
// position (true at once without a running thread and stream); false only
// when it did not within a minute, which keeps a hung thread from hanging
// the test.
inline bool MusicThreadCaughtUp() {
    return g_SoundMgr.MusicThreadCaughtUp();
}

} // namespace musictest
