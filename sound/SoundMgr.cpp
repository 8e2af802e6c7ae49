/*
 * Plays the program's sound effects on one audio device. It owns the device, its listener and a
 * singly linked list of strSound records, each owning one voice. LoadSound takes wave data from
 * the sound cache or from the file, copies it into a new voice and frees any wave it loaded
 * itself. A sound's volume is built from its own volume, its factor and the master volume, and
 * mapped to hundredths of a decibel. 3D sounds also get a loudness from their distance to the
 * listener. Update runs each frame: it reapplies those distance volumes, commits the deferred 3D
 * settings and deletes one-shot sounds that have finished. Device calls are made under m_Lock,
 * which the music thread also takes.
 */
#include "sound/SoundMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "sound/MusicThread.h"
#include "sound/SoundWave.h"
#include "sound/SoundWorld.h"

CSoundMgr g_SoundMgr;

namespace {

// Listener and 3D settings are given deferred and take effect together at the next
// CommitDeferredSettings, which CommitListener makes.
constexpr audio::Apply kDeferred = audio::Apply::Deferred;
constexpr float kListenerRolloff = 0.4f;

// The names the log gives the refusals of a voice.
const char* RefusalName(audio::Result r) {
    // Results not listed here give null, and the log then prints no name for the refusal.
    switch (r) {
    case audio::Result::Allocated:
        return "DSERR_ALLOCATED";
    case audio::Result::BadFormat:
        return "DSERR_BADFORMAT";
    case audio::Result::BufferTooSmall:
        return "DSERR_BUFFERTOOSMALL";
    case audio::Result::ControlUnavailable:
        return "DSERR_CONTROLUNAVAIL";
    case audio::Result::InvalidCall:
        return "DSERR_INVALIDCALL";
    case audio::Result::InvalidParam:
        return "DSERR_INVALIDPARAM";
    case audio::Result::OutOfMemory:
        return "DSERR_OUTOFMEMORY";
    case audio::Result::Uninitialized:
        return "DSERR_UNINITIALIZED";
    case audio::Result::Unsupported:
        return "DSERR_UNSUPPORTED";
    default:
        return nullptr;
    }
}

math::Vec3 ToVec3(const float* p) {
    return {p[0], p[1], p[2]};
}

} // namespace

CSoundMgr::CSoundMgr()
    : m_pDSListener(nullptr), m_pSounds(nullptr), m_fMasterVolume(1.0f), m_pMusicThread(nullptr),
      m_fMusicVolume(1.0f) {}

CSoundMgr::~CSoundMgr() {
    // Sounds, the cache and the music are released while the device still exists. The device goes
    // last.
    Release();
    m_pDS.reset();
}

// ---- Start and end ---------------------------------------------------------------

bool CSoundMgr::Init(void* /*window*/) {
    // Sounds and music of an earlier device go with it.
    DeleteAllSounds();
    Music_Release();
    if (m_pDSListener) soundworld::Untrack("m_pDSListener");
    m_pSounds = nullptr;
    m_pDSListener = nullptr;
    m_pDS.reset();

    if (audio::OpenDevice(m_Backend, &m_pDS) != audio::Result::Ok) {
        g_Console.Print("Sound Initialize Failed... (DirectSoundCreate8)");
        Release();
        m_pDS.reset();
        return false;
    }
    // A silent device still counts as a successful start.
    if (m_pDS->IsSilent()) g_Console.Print("No audio output device: sounds play silently");

    audio::WaveFormat primary;
    primary.formatTag = audio::kFormatPcm;
    primary.channels = 2;
    // 16-bit stereo gives blockAlign = 2 channels x 2 bytes = 4, and avgBytesPerSec = 44100 x 4 =
    // 176400.
    primary.samplesPerSec = 44100;
    primary.avgBytesPerSec = 176400;
    primary.blockAlign = 4;
    primary.bitsPerSample = 16;
    if (m_pDS->SetPrimaryFormat(primary) != audio::Result::Ok) {
        g_Console.Print("Sound Initialize Failed (SetPrimaryBufferFormat)...");
        Release();
        m_pDS.reset();
        return false;
    }

    m_pDSListener = m_pDS->GetListener();
    // Without a listener, the listener calls are all skipped, including CommitListener, while the
    // voices' own 3D calls still run.
    if (m_pDSListener) {
        soundworld::Track("m_pDSListener");
        m_pDSListener->SetVelocity(math::Vec3(0, 0, 0), kDeferred);
        m_pDSListener->SetDistanceFactor(1.0f, kDeferred);
        m_pDSListener->SetRolloffFactor(kListenerRolloff, kDeferred);
        m_pDSListener->CommitDeferredSettings();
    }
    m_fMasterVolume = 1.0f;
    m_fMusicVolume = 1.0f;
    m_pMusicThread = nullptr;
    return true;
}

void CSoundMgr::Release() {
    DeleteAllSounds();
    ClearSoundCache();
    if (m_pDSListener) {
        m_pDSListener = nullptr;
        soundworld::Untrack("m_pDSListener");
    }
    Music_Release();
}

// ---- Creation ----------------------------------------------------------------------

void CSoundMgr::LogCreateFailure(const char* fileName, uint32_t flags, const audio::WaveFormat& format,
                                 audio::Result result) {
    g_Console.Print(" ");
    g_Console.Print("ERROR in SoundMgr.cpp:");
    g_Console.Printf("WaveFileName: %s", fileName);
    g_Console.Print("CreateSoundBuffer() failed...");
    if (const char* name = RefusalName(result)) g_Console.Print(name);
    // The mono hint is printed only for a 3D request whose format has more than one channel.
    if ((flags & audio::kFlagControl3D) && format.channels != 1)
        g_Console.Print("---> 3D Sound has to be mono!");
    g_Console.Print(" ");
}

audio::Result CSoundMgr::RestoreBuffer(audio::Voice* buffer, bool* pbRestored) {
    *pbRestored = false;
    if (!buffer) return audio::Result::NoObject;
    uint32_t status = 0;
    if (audio::Result r = buffer->GetStatus(&status); r != audio::Result::Ok) return r;
    // A buffer that was not lost returns Ok with *pbRestored still false, so callers rewrite the
    // data only after a real loss.
    if (!(status & audio::kStatusBufferLost)) return audio::Result::Ok;
    audio::Result r;
    // Repeats until Restore answers anything other than BufferLost, sleeping 10 ms after each lost
    // answer. The call then reports the buffer as restored.
    do {
        if (buffer->Restore() == audio::Result::BufferLost) os::SleepMs(10);
        r = buffer->Restore();
    } while (r == audio::Result::BufferLost);
    *pbRestored = true;
    return audio::Result::Ok;
}

bool CSoundMgr::FillBuffer(audio::Voice* buffer, const CSoundWave& wave) {
    bool restored = false;
    if (RestoreBuffer(buffer, &restored) != audio::Result::Ok) return false;
    void* data = nullptr;
    uint32_t bytes = 0;
    if (buffer->Lock(&data, &bytes) != audio::Result::Ok) return false;
    // The whole locked region is first set to silence, which is 128 for unsigned 8-bit samples and
    // 0 for 16-bit ones. The wave is then copied up to the smaller of the two sizes, so a shorter
    // wave leaves a silent tail.
    std::memset(data, wave.m_Format.bitsPerSample == 8 ? 128 : 0, bytes);
    if (wave.m_pReadedWaveData) std::memcpy(data, wave.m_pReadedWaveData, std::min(bytes, wave.m_dwSize));
    buffer->Unlock();
    return true;
}

strSound* CSoundMgr::LoadSound(const char* fileName, uint32_t flags) {
    // Finished one-shot sounds are reclaimed on every load, even when Update is not called.
    if (!soundworld::SoundAllowed()) return nullptr;
    DeleteFinishedSounds();
    if (!m_pDS || !fileName || !*fileName) return nullptr;

    CSoundLock::Scoped lock(m_Lock);
    strSound* sound = new strSound{};
    soundworld::Track("strSound");
    sound->fVolume = 1.0f;
    sound->fVolumeFactor = 1.0f;
    // The record is value-initialised, so copying at most size - 1 bytes always leaves a
    // terminating zero.
    std::strncpy(sound->szName, fileName, sizeof sound->szName - 1);

    const CSoundWave* wave = nullptr;
    CSoundWave* loaded = nullptr;
    SoundCacheSlot* slot = nullptr;
    // A cached wave is used in place and kept. A wave loaded here serves only this voice and is
    // freed after the fill.
    if (g_SoundCache.FindSlot(fileName, &slot)) {
        wave = slot->pWave;
    } else {
        loaded = new CSoundWave;
        soundworld::Track("CSoundWave");
        if (!loaded->LoadWaveFromFile(fileName)) {
            g_Console.Print("ERROR: SoundMgr.cpp  *** Sound loading problem!");
            g_Console.Printf("WaveFileName: %s", fileName);
            delete sound;
            soundworld::Untrack("strSound");
            delete loaded;
            soundworld::Untrack("CSoundWave");
            return nullptr;
        }
        wave = loaded;
    }

    audio::VoiceDesc desc;
    desc.flags = flags;
    desc.bytes = wave->m_dwSize;
    desc.format = wave->m_Format;
    sound->wfx = wave->m_Format;
    std::unique_ptr<audio::Voice> buffer;
    // If creation fails, buffer stays empty and the record is freed below. The result of
    // FillBuffer is not checked, so a voice whose fill failed is still kept.
    if (audio::Result r = m_pDS->CreateVoice(desc, &buffer); r != audio::Result::Ok)
        LogCreateFailure(fileName, flags, wave->m_Format, r);
    else
        FillBuffer(buffer.get(), *wave);

    if (loaded) {
        delete loaded; // sounds never keep their wave
        soundworld::Untrack("CSoundWave");
    }
    if (!buffer) {
        delete sound;
        soundworld::Untrack("strSound");
        return nullptr;
    }
    sound->pBuffer = buffer.release();
    // New sounds go to the head of the list.
    sound->pNext = m_pSounds;
    m_pSounds = sound;
    return sound;
}

strSound* CSoundMgr::CreateSound(const char* fileName) {
    strSound* sound = LoadSound(fileName, FLAGS_2D);
    if (sound) SetSoundVolume(sound, 1.0f);
    return sound;
}

strSound* CSoundMgr::CreateSound3D(const char* fileName) {
    strSound* sound = LoadSound(fileName, FLAGS_3D);
    if (!sound) return nullptr;
    sound->fRange = DEFAULT_RANGE;
    sound->b3D = 1;
    // The file name is searched for "voices" without regard to case. Such sounds keep at least
    // 0.95 loudness during cinematics (see ApplyDistanceVolume).
    sound->bVoice = (fileName && StrStrNoCase(fileName, "voices")) ? 1 : 0;
    sound->fVolume = 1.0f;
    sound->p3DBuffer = sound->pBuffer->Get3D();
    // The sound is returned even without a 3D interface. Position and range calls then update only
    // the stored fields and the distance volume.
    if (!sound->p3DBuffer) {
        g_Console.Print("ERROR in CSoundMgr::CreateSound3D() problems with 3D buffer...");
        return sound;
    }
    {
        CSoundLock::Scoped lock(m_Lock);
        sound->p3DBuffer->SetMode(audio::Mode3D::Normal, kDeferred);
        sound->p3DBuffer->SetVelocity(math::Vec3(0, 0, 0), kDeferred);
    }
    CommitListener();
    return sound;
}

strSound* CSoundMgr::StartSound3D(const char* fileName, const float* position, float range, bool play,
                                  bool loop) {
    // A file missing on disk gives null without the load error log, even when its wave is in the
    // cache.
    if (!fileName || !position || !os::FileExists(fileName)) return nullptr;
    strSound* sound = CreateSound3D(fileName);
    if (!sound) return nullptr;
    if (fileName && StrStrNoCase(fileName, "voices")) sound->bVoice = 1;
    SetSoundPosition(sound, position);
    SetSoundRange(sound, range);
    if (play) {
        PlaySound(sound, loop);
        CommitListener();
    }
    return sound;
}

void CSoundMgr::PlaySound3DOnce(const char* fileName, const float* position, float range) {
    if (!soundworld::SoundAllowed()) return;
    strSound* sound = CreateSound3D(fileName);
    if (!sound) return;
    // A one-shot sound is not returned to the caller. DeleteFinishedSounds frees it once it no
    // longer plays.
    sound->bOneShot = 1;
    if (position) SetSoundPosition(sound, position);
    SetSoundRange(sound, range);
    SetSoundVolume(sound, 1.0f);
    PlaySound(sound, false);
    CommitListener();
}

void CSoundMgr::PlaySoundOnce(const char* fileName, float volume, float pan) {
    if (!soundworld::SoundAllowed()) return;
    strSound* sound = LoadSound(fileName, FLAGS_2D);
    if (!sound) return;
    sound->bOneShot = 1;
    SetSoundVolume(sound, volume);
    SetSoundPan(sound, pan);
    PlaySound(sound, false);
}

void CSoundMgr::PlaySound(strSound* sound, bool loop) {
    if (!soundworld::SoundAllowed() || !sound || !sound->pBuffer) return;
    {
        CSoundLock::Scoped lock(m_Lock);
        sound->bLoop = loop ? 1 : 0;
        bool restored = false;
        const audio::Result check = RestoreBuffer(sound->pBuffer, &restored);
        // After a loss the voice is refilled from the cache slot, or else by loading the file
        // again.
        if (check == audio::Result::Ok && restored) {
            // The data went with the loss: write it again from the cache or the file.
            SoundCacheSlot* slot = nullptr;
            if (g_SoundCache.FindSlot(sound->szName, &slot)) {
                FillBuffer(sound->pBuffer, *slot->pWave);
            } else {
                CSoundWave wave;
                if (wave.LoadWaveFromFile(sound->szName)) {
                    FillBuffer(sound->pBuffer, wave);
                } else {
                    g_Console.Print("ERROR in CSoundMgr::PlaySound(): Sound loading problem!");
                    g_Console.Printf("WaveFileName: %s", sound->szName);
                }
            }
        }
        // The voice is played only when the status check succeeded.
        if (check == audio::Result::Ok) sound->pBuffer->Play(loop);
    }
    // The distance volume is applied at once, so a 3D sound does not start at whatever volume its
    // voice had before the next Update.
    if (sound->b3D) {
        ApplyDistanceVolume(sound);
        CommitListener();
    }
}

bool CSoundMgr::PreloadSound(const char* fileName) {
    if (!fileName) return false;
    return g_SoundCache.LoadToCache(fileName);
}

void CSoundMgr::ClearSoundCache() {
    g_SoundCache.Clear();
    m_MusicCache.clear();
}

// ---- One sound ---------------------------------------------------------------------

void CSoundMgr::StopSound(strSound* sound) {
    if (!sound || !sound->pBuffer) return;
    CSoundLock::Scoped lock(m_Lock);
    sound->pBuffer->Stop();
}

void CSoundMgr::Unlink(strSound* sound) {
    // Walking a pointer to each link removes the head and inner records the same way. A record not
    // in the list is left alone.
    for (strSound** p = &m_pSounds; *p; p = &(*p)->pNext) {
        if (*p == sound) {
            *p = sound->pNext;
            return;
        }
    }
}

void CSoundMgr::DeleteSound(strSound* sound) {
    if (!sound) return;
    {
        CSoundLock::Scoped lock(m_Lock);
        if (sound->pBuffer) {
            sound->pBuffer->Stop();
            delete sound->pBuffer; // the 3D side goes with it
        }
    }
    sound->pBuffer = nullptr;
    sound->p3DBuffer = nullptr;
    Unlink(sound);
    delete sound;
    soundworld::Untrack("strSound");
}

bool CSoundMgr::IsSoundPlaying(strSound* sound) {
    if (!sound || !sound->pBuffer) return false;
    uint32_t status = 0;
    CSoundLock::Scoped lock(m_Lock);
    // A failed status query counts as not playing, so a one-shot sound in that state is deleted by
    // DeleteFinishedSounds.
    if (sound->pBuffer->GetStatus(&status) != audio::Result::Ok) return false;
    return (status & audio::kStatusPlaying) != 0;
}

int32_t CSoundMgr::LoudnessToHundredthsDb(float x) {
    // NaN is treated as silence.
    if (std::isnan(x)) x = 0.0f;
    // Attenuation in decibels, linear between (1, 0), (0.5, 20), (0.25, 45),
    // (0.125, 70) and (0, 100).
    float a;
    // Worked values: 0.75 gives 20 x (1 - 0.5) = 10 dB of attenuation, 0.375 gives 20 + 25 x 0.5 =
    // 32.5 dB, and 0 or any negative value gives 100 dB.
    if (x > 0.5f)
        a = std::clamp(20.0f * (1.0f - 2.0f * (x - 0.5f)), 0.0f, 20.0f);
    else if (x > 0.25f)
        a = std::clamp(20.0f + 25.0f * (1.0f - 4.0f * (x - 0.25f)), 20.0f, 45.0f);
    else if (x > 0.125f)
        a = std::clamp(45.0f + 25.0f * (1.0f - 8.0f * (x - 0.125f)), 45.0f, 70.0f);
    else
        a = std::clamp(70.0f + 30.0f * (1.0f - 8.0f * x), 70.0f, 100.0f);
    // The attenuation a in decibels becomes -100 x a hundredths: 10 dB gives -1000, 100 dB gives
    // -10000. The result is then kept within the device's range.
    const int32_t value = static_cast<int32_t>(-10000.0f * a / 100.0f);
    return std::clamp(value, audio::kVolumeMin, audio::kVolumeMax);
}

void CSoundMgr::SetSoundVolume(strSound* sound, float volume) {
    if (!sound) return;
    sound->fVolume = volume;
    // Example: volume 0.8, factor 0.5 and master 1 give x = 0.4, which is 20 + 25 x 0.4 = 30 dB of
    // attenuation, sent as -3000.
    float x = volume * sound->fVolumeFactor;
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    x = m_fMasterVolume * x;
    const int32_t value = LoudnessToHundredthsDb(x);
    // 3D sounds have their distance volume set every frame: the voice hears
    // of it only when it changed.
    if (!sound->pBuffer || value == sound->iSentVolume) return;
    CSoundLock::Scoped lock(m_Lock);
    // iSentVolume changes only when the device accepts the value, so a refused value is sent again
    // on the next call.
    if (sound->pBuffer->SetVolume(value) == audio::Result::Ok) sound->iSentVolume = value;
}

void CSoundMgr::SetSoundVolumeFactor(strSound* sound, float factor) {
    if (!sound) return;
    // The clamped factor only takes effect at the next SetSoundVolume.
    sound->fVolumeFactor = std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 1.0f);
}

void CSoundMgr::SetSoundPan(strSound* sound, float pan) {
    if (!sound || !sound->pBuffer) return;
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    CSoundLock::Scoped lock(m_Lock);
    // Pan -1..1 becomes -10000..10000.
    sound->pBuffer->SetPan(static_cast<int32_t>(pan * 10000.0f));
}

void CSoundMgr::SetSoundPosition(strSound* sound, const float* position) {
    if (!sound || !position || !sound->b3D) return;
    if (sound->p3DBuffer) {
        CSoundLock::Scoped lock(m_Lock);
        sound->p3DBuffer->SetPosition(ToVec3(position), kDeferred);
    }
    sound->vPosition = ToVec3(position);
    ApplyDistanceVolume(sound);
}

void CSoundMgr::SetSoundRange(strSound* sound, float range) {
    if (!sound || !sound->b3D) return;
    // A range of at least 1 keeps the divisor in DistanceLoudness positive. The minimum and
    // maximum distances are both set to it.
    range = std::max(range, 1.0f);
    if (sound->p3DBuffer) {
        CSoundLock::Scoped lock(m_Lock);
        sound->p3DBuffer->SetMaxDistance(range, kDeferred);
        sound->p3DBuffer->SetMinDistance(range, kDeferred);
    }
    sound->fRange = range;
}

void CSoundMgr::SetSoundMinDistance(strSound*, float) {}

float CSoundMgr::DistanceLoudness(float distance, float range) {
    // Loudness is 1.1 x (1 - d/r), capped at 1 and set to 0 below 0.1. With r = 100, d = 0 gives
    // 1, d = 50 gives 0.55, d = 90 gives 0.11 and d = 91 gives 0. So a sound is at full loudness
    // within r/11 and silent beyond about 10r/11.
    float v = 1.1f * (1.0f - distance / range);
    if (v < 0.1f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    return v;
}

void CSoundMgr::ApplyDistanceVolume(strSound* sound) {
    const math::Vec3 d = m_vListenerPosition - sound->vPosition;
    const float distance = math::Vec3Length(d);
    float v = DistanceLoudness(distance, sound->fRange);
    // Voices in cinematics stay at least 0.95 loud, and every 3D sound is silent during the first
    // SILENT_FRAMES frames of a level.
    if (sound->bVoice && soundworld::Cinematic()) v = std::max(v, 0.95f);
    if (soundworld::LevelFrame() < SILENT_FRAMES) v = 0.0f;
    // This stores the distance loudness as the sound's own fVolume, which a later SetVolume
    // reapplies.
    SetSoundVolume(sound, v);
}

// ---- The whole manager -------------------------------------------------------------

void CSoundMgr::SetListenerPosition(const float* position) {
    if (!position) return;
    // The position is kept even without a listener, because the distance volumes are measured from
    // it.
    m_vListenerPosition = ToVec3(position);
    if (!m_pDSListener) return;
    CSoundLock::Scoped lock(m_Lock);
    m_pDSListener->SetPosition(m_vListenerPosition, kDeferred);
}

void CSoundMgr::SetListenerOrientation(const float* front, const float* top) {
    if (!m_pDSListener || !front || !top) return;
    CSoundLock::Scoped lock(m_Lock);
    m_pDSListener->SetOrientation(ToVec3(front), ToVec3(top), kDeferred);
}

void CSoundMgr::CommitListener() {
    if (!m_pDSListener) return;
    CSoundLock::Scoped lock(m_Lock);
    m_pDSListener->CommitDeferredSettings();
}

void CSoundMgr::SetVolume(float setting) {
    // The master volume is the square root of the setting (0.25 gives 0.5, a negative setting
    // gives 0). It is then reapplied to every sound.
    m_fMasterVolume = std::sqrt(std::max(setting, 0.0f));
    for (strSound* s = m_pSounds; s; s = s->pNext)
        SetSoundVolume(s, s->fVolume);
}

void CSoundMgr::StopAllSounds() {
    // Looping sounds are left playing.
    for (strSound* s = m_pSounds; s; s = s->pNext)
        if (!s->bLoop) StopSound(s);
}

void CSoundMgr::DeleteAllSounds() {
    // Each DeleteSound unlinks the head, so the loop ends when the list is empty.
    while (m_pSounds)
        DeleteSound(m_pSounds);
}

void CSoundMgr::Update() {
    // Distance volumes are applied first, then the deferred settings are committed, and only then
    // are finished one-shot sounds deleted.
    for (strSound* s = m_pSounds; s; s = s->pNext)
        if (s->b3D) ApplyDistanceVolume(s);
    CommitListener();
    DeleteFinishedSounds();
}

void CSoundMgr::DeleteFinishedSounds() {
    strSound* s = m_pSounds;
    while (s) {
        // The next record is read before s may be freed by DeleteSound.
        strSound* next = s->pNext;
        if (s->bOneShot && !IsSoundPlaying(s)) DeleteSound(s);
        s = next;
    }
}
