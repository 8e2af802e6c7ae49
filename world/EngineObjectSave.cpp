// The behaviour layer's block of a saved game (its ambient sound only: two
// counted strings, the next and the current sound file, then the target and
// the current volume as 32-bit floats) and its world hooks.
//
// A block that ends early or holds a name that does not fit the layer's
// fields is refused as a whole: the layer stays silent rather than take half
// of it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "app/Timer.h"
#include "physics/CollisionMgr.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/EngineObjectLog.h"
#include "world/ObjectRecord.h"

namespace objlog {
namespace {

void PrintLine(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    g_Console.Print(text);
}

} // namespace

void Logged(const char* format, ...) {
    if (!Debug) return;
    va_list args;
    va_start(args, format);
    PrintLine(format, args);
    va_end(args);
}

void Reported(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintLine(format, args);
    va_end(args);
}

} // namespace objlog

namespace {

constexpr float kFinderRange = 10000.0f;
constexpr float kFinderAngle = 1.5707964f;

void StopAndDelete(strSound** sound) {
    if (!*sound) return;
    g_SoundMgr.StopSound(*sound);
    g_SoundMgr.DeleteSound(*sound);
    *sound = nullptr;
}

// The ambient sound's state as the block holds it.
struct AmbientBlock {
    char next[EEngineObject::AMBIENT_NAME_LEN] = {};
    char current[EEngineObject::AMBIENT_NAME_LEN] = {};
    float target = 0.0f;
    float volume = 0.0f;
};

// The load takes the sound names only whole; one it refused would leave the
// rest of the file read from the wrong place, so the check refuses it too.
template <class V> void AmbientFields(V& v, AmbientBlock& b) {
    v.Name(b.next, sizeof b.next);
    v.Name(b.current, sizeof b.current);
    v.F32(b.target);
    v.F32(b.volume);
}

} // namespace

void EEngineObject::Save(std::FILE* f) {
    if (!f) return;
    AmbientBlock b;
    std::memcpy(b.next, m_szNextAmbientSound, sizeof b.next);
    std::memcpy(b.current, m_szAmbientSound, sizeof b.current);
    b.target = m_fAmbientTargetVolume;
    b.volume = m_fAmbientVolume;
    saveio::Writer out(f);
    AmbientFields(out, b);
}

void EEngineObject::CheckSave(savecheck::Walk& w) {
    AmbientBlock scratch;
    savecheck::Reader in(w);
    AmbientFields(in, scratch);
}

void EEngineObject::Load(std::FILE* f) {
    if (!f) return;
    m_pLastShaker = nullptr;
    StopAndDelete(&m_pAmbientSound);

    AmbientBlock b;
    saveio::Reader in(f);
    AmbientFields(in, b);
    if (!in.Whole()) {
        g_Console.Print("EEngineObject::Load: the behaviour block is damaged");
        m_szNextAmbientSound[0] = 0;
        m_szAmbientSound[0] = 0;
        m_fAmbientTargetVolume = 0.0f;
        m_fAmbientVolume = 0.0f;
        return;
    }
    std::memcpy(m_szNextAmbientSound, b.next, sizeof b.next);
    std::memcpy(m_szAmbientSound, b.current, sizeof b.current);
    m_fAmbientTargetVolume = b.target;
    m_fAmbientVolume = b.volume;

    if (m_szAmbientSound[0]) {
        m_pAmbientSound = g_SoundMgr.CreateSound(m_szAmbientSound);
        g_SoundMgr.SetSoundVolume(m_pAmbientSound, m_fAmbientVolume);
        g_SoundMgr.PlaySound(m_pAmbientSound, true);
        g_SoundMgr.SetSoundVolume(m_pAmbientSound, m_fAmbientVolume);
    }
}

void EEngineObject::OnWorldOpen() {
    m_pLastShaker = nullptr;
    // From the clock, as the physics seeds the shared stream at its reset.
    m_CameraRandom.Seed(uint32_t(int64_t(DXUtilTimer(TIMER_GETABSOLUTETIME) * 100.0)));

    orientation look;
    look.SetDirection(math::Vec3{1.0f, 0.0f, 0.0f});
    m_vFinderPosition = math::Vec3{1.0f, 0.0f, 0.0f};
    m_vFinderDirection = math::Vec3{1.0f, 0.0f, 0.0f};
    m_fFinderRange = kFinderRange;
    m_fFinderAngle = kFinderAngle;
    m_pCameraFinder =
        g_CollisionMgr.AddProjectorFinder(&m_vFinderPosition, &look, m_fFinderRange, m_fFinderAngle);

    CurrentFOV = FOV;
    m_CameraPositioning.fFovTarget = FOV;
    m_fCameraBlend = 0.0f;
    m_bCameraPositioning = false;

    SetDirectionPointer(nullptr);

    m_fAmbientVolume = 0.0f;
    m_fAmbientTargetVolume = 0.0f;
    m_pAmbientSound = nullptr;
    m_szNextAmbientSound[0] = 0;

    m_fVisibilityTimer = 0.0f;
    m_fStatistics[0] = 0.0f;
    PreloadWorldSounds();
    PreloadDeathMeshes();
}

// The sounds the world's objects play (their looping and repeating sounds,
// their death and hit sounds) are read into the sound cache now, so that
// none is read from disk on the frame it first plays.
void EEngineObject::PreloadWorldSounds() {
    g_Engine.ForEachSlotBelowHighWater([](int slot) {
        const ObjectRecord* h = g_Engine.Object(slot);
        if (!h->bUsed) return;
        if (h->pSound) g_Engine.PrecacheResource(h->pSound->szFileName, 8);
        g_Engine.PrecacheResource(h->szRepeatSound, 8);
        if (const DeathParams* dp = h->pDeathParams) {
            g_Engine.PrecacheResource(dp->szSoundName, 8);
            g_Engine.PrecacheResource(dp->szSoundNameWhenHit, 8);
        }
    });
}

void EEngineObject::OnWorldClose() {
    m_szAmbientSound[0] = 0;
    StopAndDelete(&m_pAmbientSound);
    StopAndDelete(&m_pFadingSound);
    m_fAmbientVolume = 0.0f;
    m_fFadingVolume = 0.0f;
    g_CollisionMgr.RemoveFinder(m_pCameraFinder);
    m_pCameraFinder = nullptr;
}
