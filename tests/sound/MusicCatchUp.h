// Mixing the music on a clock of a test's own: the music thread refills the
// half of its ring that the play position has left, looking at the position
// on the wall clock, so a test that mixes faster than that gives it the time
// to see each new position before mixing on; the ring then never runs dry
// and what is heard does not depend on how late the thread runs.
#pragma once

#include "platform/os/Os.h"
#include "sound/MusicStream.h"
#include "sound/MusicThread.h"
#include "sound/SoundMgr.h"

namespace musictest {

// Whether the sound manager's music thread has seen its stream's play
// position (true at once without a running thread and stream); false only
// when it did not within a minute, which keeps a hung thread from hanging
// the test.
inline bool MusicThreadCaughtUp() {
    for (int i = 0; i < 60000; ++i) {
        {
            CSoundLock::Scoped lock(g_SoundMgr.Lock());
            const CMusicThread* thread = g_SoundMgr.m_pMusicThread;
            if (!thread || !thread->IsThreadRunning() || !thread->Stream() || !thread->Stream()->pBuffer)
                return true;
            uint32_t cursor = 0;
            thread->Stream()->pBuffer->GetCurrentPosition(&cursor);
            if (thread->Stream()->dwPreviousHalf == (cursor >= MusicStream::HALF_BYTES ? 1u : 0u))
                return true;
        }
        os::SleepMs(1);
    }
    return false;
}

} // namespace musictest
