/*
 * Reads radio definitions from the text files in scripts\radio and plays them as 3D sounds at game
 * objects. Each "radio" line pushes a new RadioDefinition onto the front of a linked list, and the
 * "track", "range", "loop" and "volume" lines after it fill that definition's tracks. Playing uses
 * a fixed array of MAX_PLAYING slots, each binding one object to one radio, its current track
 * index and that track's sound from g_SoundMgr. SwitchRadio starts the radio an object names, or
 * advances its track if one already plays. A track that fails to start frees its slot. Clear stops
 * every slot before it frees the definitions the slots point to.
 */
#include "sound/RadioMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "sound/SoundWorld.h"

RadioMgr g_RadioMgr;

namespace {

void LogTrackFailure(const char* file) {
    g_Console.Printf("Radio sound \"%s\" NOT created!", file);
}

} // namespace

void LoadRadios() {
    g_RadioMgr.Init();
}

RadioMgr::RadioMgr() : m_pRadios(nullptr), m_Slots{} {}

RadioMgr::~RadioMgr() {
    // The sound manager may already be gone at exit: only the definitions.
    FreeDefinitions();
}

void RadioMgr::Init() {
    LoadRadios();
}

// ---- Definitions --------------------------------------------------------------------

void RadioMgr::LoadRadios() {
    // Without the folder every radio of the world would be "not found".
    if (!os::DirectoryExists("scripts\\radio")) {
        g_Console.Print("scripts\\radio: cannot be opened (no such folder): no radio is defined");
        return;
    }
    for (const os::DirEntry& e : os::ListDirectory("scripts\\radio\\*.txt")) {
        // Directories, empty names and names beginning with a dot are skipped.
        if (e.isDirectory || e.name.empty() || e.name[0] == '.') continue;
        char path[512];
        // A name too long for the 512-byte buffer is cut, so the open fails and the failure is
        // logged.
        std::snprintf(path, sizeof path, "%s\\%s", "scripts\\radio", e.name.c_str());
        LoadRadioFile(path);
    }
}

bool RadioMgr::LoadRadioFile(const char* fileName) {
    os::File opened(fileName ? os::OpenFile(fileName, "rb") : nullptr);
    std::FILE* f = opened.get();
    if (!f) {
        g_Console.Printf("Failed to open \"%s\"", fileName ? fileName : "");
        return false;
    }
    RadioDefinition* radio = nullptr;
    uint32_t radios = 0;
    char line[LINE_LEN + 1];
    // Each line is matched by its keyword, and lines with no known keyword are ignored.
    while (MoreLines(f, fileName)) {
        ReadLine(f, line, LINE_LEN);
        // Because the count is taken before the increment, MAX_FILE_RADIOS definitions are made
        // and the next "radio" line stops the file. Each new definition goes to the front of the
        // list, so FindRadio finds the one loaded last among radios with the same name.
        if (IsKeyword(line, "radio")) {
            // A definition is a few kilobytes, its line a few bytes.
            if (radios++ == MAX_FILE_RADIOS) {
                g_Console.Printf("%s: more than %u radios, the rest of the file is ignored", fileName,
                                 MAX_FILE_RADIOS);
                break;
            }
            radio = new RadioDefinition{};
            CopyCut(radio->szName, GetArgument(line));
            radio->pNext = m_pRadios;
            if (m_pRadios) m_pRadios->pPrev = radio;
            m_pRadios = radio;
        } else if (IsKeyword(line, "track")) {
            // A track line before any radio, or past MAX_TRACKS, is dropped. The setting lines
            // after a dropped track then change the last kept track.
            if (!radio || radio->dwNumTracks >= RadioDefinition::MAX_TRACKS) continue;
            const uint32_t t = radio->dwNumTracks++;
            CopyCut(radio->szTracks[t], RadioDefinition::TRACK_LEN, GetArgument(line));
            // Each new track starts with no loop, the default range and full volume, until its own
            // setting lines change them.
            radio->bLoop[t] = 0;
            radio->fRange[t] = RadioDefinition::DEFAULT_RANGE;
            radio->fVolume[t] = 1.0f;
        } else if (!radio || radio->dwNumTracks == 0) {
            continue; // the track settings below need a track
        } else if (IsKeyword(line, "range")) {
            // Setting lines apply to the most recent track of the current radio.
            radio->fRange[radio->dwNumTracks - 1] = os::ReadFloat(GetArgument(line));
        } else if (IsKeyword(line, "loop")) {
            radio->bLoop[radio->dwNumTracks - 1] = 1;
        } else if (IsKeyword(line, "volume")) {
            radio->fVolume[radio->dwNumTracks - 1] = os::ReadFloat(GetArgument(line));
        }
    }
    // Only a read error gives false. Definitions made before the error stay in the list.
    const bool unreadable = std::ferror(f);
    opened.Close();
    return !unreadable;
}

RadioDefinition* RadioMgr::FindRadio(const char* name) {
    // Names are compared without regard to case, and a null or empty name finds nothing.
    if (!name || !*name) return nullptr;
    for (RadioDefinition* r = m_pRadios; r; r = r->pNext)
        if (StrCmpNoCase(r->szName, name) == 0) return r;
    return nullptr;
}

void RadioMgr::FreeDefinitions() {
    while (m_pRadios) {
        RadioDefinition* next = m_pRadios->pNext;
        delete m_pRadios;
        m_pRadios = next;
    }
}

// ---- Playing -------------------------------------------------------------------------

strSound* RadioMgr::StartTrack(const RadioDefinition* radio, uint32_t t, ObjectRecord* object) {
    math::Vec3 position;
    // The object's position is read once, when the track starts. The sound is created already
    // playing, with the track's range and loop flag.
    soundworld::Installed().ObjectPosition(object, &position);
    const float p[3] = {position.x, position.y, position.z};
    strSound* sound =
        g_SoundMgr.StartSound3D(radio->szTracks[t], p, radio->fRange[t], true, radio->bLoop[t] != 0);
    if (!sound) {
        LogTrackFailure(radio->szTracks[t]);
        return nullptr;
    }
    // SetSoundVolumeFactor only stores the factor. The volume it scales is sent at the next
    // SetSoundVolume, which the per-frame distance update of 3D sounds makes.
    g_SoundMgr.SetSoundVolumeFactor(sound, radio->fVolume[t]);
    return sound;
}

void RadioMgr::PlayRadio(ObjectRecord* object, RadioDefinition* radio) {
    if (!object || !radio) return;
    if (radio->dwNumTracks == 0) {
        g_Console.Printf("Radio \"%s\" has 0 tracks defined!", radio->szName);
        return;
    }
    uint32_t i = 0;
    // Takes the first free slot. When all MAX_PLAYING slots are busy, the request is logged and
    // dropped.
    while (i < MAX_PLAYING && m_Slots[i].bPlaying)
        ++i;
    if (i == MAX_PLAYING) {
        g_Console.Print("Radio playing limit overflow");
        return;
    }
    strSound* sound = StartTrack(radio, 0, object);
    // Nothing is recorded for a track that fails to start, so the slot stays free for the next
    // radio.
    if (!sound) return; // the slot stays free
    RadioSlot& slot = m_Slots[i];
    slot.pSound = sound;
    slot.bPlaying = 1;
    slot.dwTrack = 0;
    slot.hObject = object;
    slot.pRadio = radio;
}

void RadioMgr::SwitchRadio(ObjectRecord* object) {
    // An object that names no radio is ignored, even if a slot is already playing for it.
    const char* name = object ? soundworld::Installed().ObjectRadio(object) : nullptr;
    if (!name) return;
    // Switching an object that already plays advances its track, so repeated switches cycle
    // through the radio's tracks.
    for (uint32_t i = 0; i < MAX_PLAYING; ++i) {
        if (m_Slots[i].bPlaying && m_Slots[i].hObject == object) {
            NextTrack(i);
            return;
        }
    }
    if (RadioDefinition* radio = FindRadio(name))
        PlayRadio(object, radio);
    else
        g_Console.Printf("%s nie znalazl radia \"%s\"", soundworld::Installed().ObjectName(object), name);
}

void RadioMgr::NextTrack(uint32_t i) {
    if (i >= MAX_PLAYING || !m_Slots[i].bPlaying) return;
    RadioSlot& slot = m_Slots[i];
    if (!slot.pRadio || !slot.hObject) {
        StopSlot(i);
        return;
    }
    // The old sound is stopped and freed before the next track is started.
    g_SoundMgr.StopSound(slot.pSound);
    g_SoundMgr.DeleteSound(slot.pSound);
    slot.pSound = nullptr;
    // The track index wraps around: with 3 tracks it goes 0, 1, 2, 0.
    if (++slot.dwTrack >= slot.pRadio->dwNumTracks) slot.dwTrack = 0;
    slot.pSound = StartTrack(slot.pRadio, slot.dwTrack, slot.hObject);
    // A track that fails to start ends the radio rather than skipping to the track after it.
    if (!slot.pSound) StopSlot(i);
}

void RadioMgr::StopSlot(uint32_t i) {
    if (i >= MAX_PLAYING || !m_Slots[i].bPlaying) return;
    RadioSlot& slot = m_Slots[i];
    slot.bPlaying = 0;
    if (slot.pSound) {
        g_SoundMgr.StopSound(slot.pSound);
        g_SoundMgr.DeleteSound(slot.pSound);
        slot.pSound = nullptr;
    }
    slot.hObject = nullptr;
    slot.pRadio = nullptr;
}

void RadioMgr::StopObjectRadios(ObjectRecord* object) {
    if (!object) return;
    // Stops every slot bound to the object, not only the first one found.
    for (uint32_t i = 0; i < MAX_PLAYING; ++i)
        if (m_Slots[i].bPlaying && m_Slots[i].hObject == object) StopSlot(i);
}

void RadioMgr::Clear() {
    for (uint32_t i = 0; i < MAX_PLAYING; ++i)
        StopSlot(i);
    // The slots are stopped first because each one points at a definition that is freed here.
    FreeDefinitions();
}
