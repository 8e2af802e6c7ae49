// The sound manager's front to the music thread.
#include <cmath>
#include <utility>

#include "app/Console.h"
#include "platform/audio/Capture.h"
#include "platform/os/Os.h"
#include "sound/MusicStream.h"
#include "sound/MusicThread.h"
#include "sound/SoundMgr.h"
#include "sound/SoundWorld.h"

namespace {

// Writes the message and then the file name to the console, with a blank line before and after.
void LogMusicError(const char* what, const char* fileName) {
    g_Console.Print(" ");
    g_Console.Print(what);
    g_Console.Printf("Music File: %s", fileName);
    g_Console.Print(" ");
}

} // namespace

// Settings below 0.05 give silence, and so does NaN, since the negated comparison fails for it.
// Any other setting becomes its fourth root, so low settings stay audible: 0.0625 gives 0.5, and 1
// stays 1.
float CSoundMgr::MusicStreamVolume(float setting) {
    if (!(setting >= 0.05f)) return 0.0f;
    return std::sqrt(std::sqrt(setting));
}

// Case-insensitive linear search. The pointer is into m_MusicCache, so a later push_back in
// PreloadMusic can invalidate it.
const std::vector<uint8_t>* CSoundMgr::CachedMusic(const char* fileName) const {
    if (!fileName) return nullptr;
    for (const CachedMusicFile& c : m_MusicCache)
        if (os::EqualNoCase(c.name, fileName)) return &c.bytes;
    return nullptr;
}

bool CSoundMgr::IsMusicCached(const char* fileName) const {
    return CachedMusic(fileName) != nullptr;
}

bool CSoundMgr::MusicFileExists(const char* fileName) const {
    return CachedMusic(fileName) || os::FileExists(fileName);
}

// A name already cached counts as success without reading it again. The read is capped at
// MusicStream::MAX_FILE_BYTES, and an empty file is not kept.
bool CSoundMgr::PreloadMusic(const char* fileName) {
    if (!fileName || !*fileName) return false;
    if (IsMusicCached(fileName)) return true;
    CachedMusicFile file{fileName, {}};
    if (!os::ReadWholeFile(fileName, &file.bytes, size_t(MusicStream::MAX_FILE_BYTES)) || file.bytes.empty())
        return false;
    m_MusicCache.push_back(std::move(file));
    return true;
}

void CSoundMgr::Music_Play(const char* fileName, bool loop) {
    if (!fileName) return;
    // Whatever played before is stopped and its thread deleted first, so every early return below
    // leaves no music and m_pMusicThread null.
    Music_Stop();
    Music_Release();
    const std::vector<uint8_t>* cached = CachedMusic(fileName);
    if (!cached) {
        // An uncached file is only opened to check that it exists and is closed again; the thread
        // opens it by name itself.
        os::File opened(os::OpenFile(fileName, "rb"));
        if (!opened.get()) {
            LogMusicError("ERROR in CSoundMgr::Music_Play(): Music file doesn't exist!", fileName);
            return;
        }
        opened.Close();
    }
    // Without a device the call returns after the check, with nothing logged.
    if (!m_pDS) return;
    m_pMusicThread = new CMusicThread(m_pDS.get(), m_Lock);
    soundworld::Track("CMusicThread");
    // A capture of the program's sound mixes on the game's clock, faster
    // than the thread refills on the wall clock.
    audio::SetCaptureStepWait([] { g_SoundMgr.MusicThreadCaughtUp(); });
    const bool opened = cached ? m_pMusicThread->Open(fileName, cached->data(), uint32_t(cached->size()))
                               : m_pMusicThread->Open(fileName);
    if (opened) {
        m_pMusicThread->Play(MusicStreamVolume(m_fMusicVolume), loop);
    } else {
        LogMusicError("ERROR in CSoundMgr::Music_Play(): loading failed...", fileName);
        // Releasing at once puts m_pMusicThread back to null, so Music_IsPlaying reports false.
        Music_Release();
    }
}

void CSoundMgr::Music_SetVolume(float setting) {
    // Kept even without a thread, so the next Music_Play starts the stream at this setting.
    m_fMusicVolume = setting;
    if (m_pMusicThread) m_pMusicThread->SetVolume(MusicStreamVolume(setting));
}

void CSoundMgr::Music_Pause() {
    if (m_pMusicThread) m_pMusicThread->PauseMusic();
}

void CSoundMgr::Music_Resume() {
    if (m_pMusicThread) m_pMusicThread->ResumeMusic();
}

void CSoundMgr::Music_Stop() {
    if (m_pMusicThread) m_pMusicThread->StopMusic();
}

bool CSoundMgr::Music_IsPlaying() {
    return m_pMusicThread && m_pMusicThread->IsPlaying();
}

bool CSoundMgr::MusicThreadCaughtUp() {
    // Up to 60000 passes with a 1 ms sleep each, about a minute. Each pass holds the lock only
    // inside the inner block, so the thread can take it while this one sleeps.
    for (int i = 0; i < 60000; ++i) {
        {
            CSoundLock::Scoped lock(m_Lock);
            const CMusicThread* thread = m_pMusicThread;
            if (!thread || !thread->IsThreadRunning() || !thread->Stream() || !thread->Stream()->pBuffer)
                return true;
            uint32_t cursor = 0;
            thread->Stream()->pBuffer->GetCurrentPosition(&cursor);
            // A cursor at or past HALF_BYTES is in half 1. When the thread's recorded half matches
            // it, the thread has caught up; otherwise it is woken and polled again.
            if (thread->Stream()->dwPreviousHalf == (cursor >= MusicStream::HALF_BYTES ? 1u : 0u))
                return true;
            m_pMusicThread->Wake();
        }
        os::SleepMs(1);
    }
    return false;
}

void CSoundMgr::Music_Release() {
    // The capture hook is cleared even when no thread exists, so it never calls into a deleted
    // thread.
    audio::SetCaptureStepWait(nullptr);
    if (!m_pMusicThread) return;
    delete m_pMusicThread;
    m_pMusicThread = nullptr;
    soundworld::Untrack("CMusicThread");
}
