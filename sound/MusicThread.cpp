/*
 * Owns one music stream and a thread that keeps refilling it. Open replaces any earlier stream,
 * creates the new one and starts the thread. Run takes the sound lock, updates the stream,
 * releases the lock and waits on m_Wake for the time rMusicStreamSleepMs gives before taking the
 * lock again. The main-thread calls each make one stream call under the same lock. Play and
 * ResumeMusic release m_Wake so the sleep is measured again from the new position.
 */
#include "sound/MusicThread.h"

#include "sound/MusicStream.h"

CMusicThread::CMusicThread(audio::Device* device, CSoundLock& lock) : m_pDS(device), m_Lock(lock) {}

CMusicThread::~CMusicThread() {
    // Joining the thread first means the loop can no longer touch the stream that is freed next.
    Stop();
    rDeleteMusicStream(&m_pStream);
    m_bStreamOpen = false;
}

bool CMusicThread::Start() {
    if (m_bThreadStarted) Stop();
    // Drains any release left from earlier Play, ResumeMusic or Stop calls, so the new thread's
    // first sleep is not cut short by it.
    while (m_Wake.Wait(0)) {
    }
    m_bRunning = true;
    m_Lock.SetActive(true);
    if (!os::Thread::Start()) {
        m_bRunning = false;
        m_Lock.SetActive(false);
        return false;
    }
    m_bThreadStarted = true;
    return true;
}

void CMusicThread::Stop() {
    if (!m_bThreadStarted) return;
    {
        // The flag is written under the lock that Run holds while it tests the flag, so the loop
        // sees the change at its next check.
        CSoundLock::Scoped lock(m_Lock);
        m_bRunning = false;
    }
    // Ends a sleep of up to MUSIC_MAX_SLEEP_MS at once, so Join does not wait it out.
    m_Wake.Release();
    Join();
    m_bThreadStarted = false;
    m_Lock.SetActive(false);
}

void CMusicThread::Run() {
    os::Semaphore& semaphore = m_Lock.Semaphore();
    // The lock is held throughout except during the sleep, so every test of m_bRunning and every
    // update happens under it.
    semaphore.Wait(-1);
    while (m_bRunning) {
        rUpdateMusicStream(m_pStream);
        const uint32_t sleepMs = rMusicStreamSleepMs(m_pStream);
        semaphore.Release();
        m_Wake.Wait(int(sleepMs));
        semaphore.Wait(-1);
    }
    semaphore.Release();
}

bool CMusicThread::Open(const char* fileName, const uint8_t* bytes, uint32_t size) {
    if (m_pStream) {
        // The old thread must be joined before its stream is deleted.
        Stop();
        rDeleteMusicStream(&m_pStream);
        m_bStreamOpen = false;
    }
    m_bStreamOpen = false;
    m_pStream = rCreateMusicStream(fileName, m_pDS, bytes, size);
    if (m_pStream) {
        m_bStreamOpen = true;
        Start();
    }
    return m_bStreamOpen;
}

void CMusicThread::Play(float volume, bool loop) {
    if (!m_bStreamOpen) return;
    {
        // The volume is set before playing, so the first refill is already heard at the new
        // volume.
        CSoundLock::Scoped lock(m_Lock);
        rSetMusicStreamVolume(m_pStream, volume);
    }
    {
        CSoundLock::Scoped lock(m_Lock);
        rPlayMusicStream(m_pStream, loop);
    }
    m_Wake.Release(); // the position starts again: the thread's sleep is measured anew
}

void CMusicThread::StopMusic() {
    if (!m_bStreamOpen) return;
    CSoundLock::Scoped lock(m_Lock);
    rStopMusicStream(m_pStream);
}

void CMusicThread::PauseMusic() {
    if (!m_bStreamOpen) return;
    CSoundLock::Scoped lock(m_Lock);
    rPauseMusicStream(m_pStream);
}

void CMusicThread::ResumeMusic() {
    if (!m_bStreamOpen) return;
    {
        CSoundLock::Scoped lock(m_Lock);
        rResumeMusicStream(m_pStream);
    }
    m_Wake.Release(); // the position moves again: the thread's sleep is measured anew
}

void CMusicThread::SetVolume(float volume) {
    if (!m_bStreamOpen) return;
    CSoundLock::Scoped lock(m_Lock);
    rSetMusicStreamVolume(m_pStream, volume);
}

bool CMusicThread::IsPlaying() {
    if (!m_bStreamOpen) return false;
    CSoundLock::Scoped lock(m_Lock);
    return rIsMusicStreamPlaying(m_pStream);
}
