// The characters' voices: random barks in combat, pain shouts and death
// cries (one-shot 3-D sounds at the character), and scripted lines with a
// subtitle and a talking head.
//
// Nothing here allocates per frame: file names are formatted into fixed
// buffers. A missing voice file is a console line and silence; barks beyond
// 6500 of the camera (lines beyond 3000) neither play nor reset their timers.
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "app/TextMgr.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// Folder prefix shared by every bark and pain file name built below, and by the armed death cries;
// the other death cries use their own folder.
constexpr const char* kOther = "voices\\other\\";
// A bark or pain shout plays only once its timer has reached this value, and playing resets that
// timer to zero.
constexpr float kBarkInterval = 4.0f;
// Both are checked against fDistanceToCamera before any file is chosen; PlayPhaseVoice uses the
// second and still shows its subtitle past it.
constexpr float kBarkReach = 6500.0f, kLineReach = 3000.0f;
// Ranges handed to PlaySound3DOnce for combat barks, pain shouts and death cries.
constexpr float kCombatRange = 30000.0f, kPainRange = 20000.0f, kDeathRange = 19000.0f;
// A scripted line starts at the character's position raised by kLineHeight, with kLineRange as its
// 3-D range.
constexpr float kLineRange = 3000.0f, kLineHeight = 96.0f;
// Volume factor for a line played in a world whose file name contains metro_train.
constexpr float kMetroFactor = 0.6f;
// Blend time for the talking head's face animations; UpdateTalkHead uses zero instead.
constexpr double kHeadBlend = 0.2;
constexpr int kSoundFile = 8; // the precache kind of a sound file

// The combat tables: ten and twelve numbers, each with a, b and c.
constexpr const char* kFirstShout[] = {"01", "02", "03", "04", "05", "06", "07", "08", "14", "15"};
constexpr const char* kLaterShout[] = {"18", "19", "20", "25", "26", "29",
                                       "30", "31", "32", "34", "37", "44"};
// Rows times columns: a random index below these picks the number by i % columns and the letter a,
// b or c by i / columns.
constexpr int kFirstShouts = 3 * 10, kLaterShouts = 3 * 12;
// En52 stands twice in each row; the b and c rows put En55 before En54.
constexpr const char* kPain[24] = {"En48a", "En49a", "En50a", "En52a", "En52a", "En53a", "En54a", "En55a",
                                   "En48b", "En49b", "En50b", "En52b", "En52b", "En53b", "En55b", "En54b",
                                   "En48c", "En49c", "En50c", "En52c", "En52c", "En53c", "En55c", "En54c"};
// Death cries are numbered 1 to 37 and written with at least two digits.
constexpr int kDeathCries = 37;

// The phase's shut_up flag silences barks, pain shouts and death cries, but PlayPhaseVoice does
// not test it.
bool ShutUp(const strpostac* p) {
    return p->pFaza && p->pFaza->shut_up;
}

// The armed-variant byte is the one that arms the ladder jump.
bool ArmedVariant(const strpostac* p) {
    return p->bZbrojny && p->bLadderJumpArmed;
}

// Faces are set only on a model that exists; both callers pass hObjects[0].
void Face(ObjectRecord* model, const char* animation, bool loop, double blend) {
    if (model) SetObjectFaceAnimation(model, animation, loop, blend);
}

} // namespace

// ---- Barks ------------------------------------------------------------------------------------------

void PostacMgr::PrecacheEnemyPainVoices() {
    // Twenty pain and twenty rage files, numbered 1 to 20, are precached as sounds, reusing one
    // buffer for each name.
    char file[64];
    for (int i = 1; i <= 20; ++i) {
        std::snprintf(file, sizeof file, "%sEnOuch%i.wav", kOther, i);
        g_Engine.PrecacheResource(file, kSoundFile);
        std::snprintf(file, sizeof file, "%sEnRage%i.wav", kOther, i);
        g_Engine.PrecacheResource(file, kSoundFile);
    }
}

void PostacMgr::PlayCombatBark(strpostac* p) {
    // Null characters and timers still below the interval return without touching any state.
    if (!p || p->fBarkTimer < kBarkInterval) return;
    // A character that has barked before speaks on one call in ten, one that never has on one call
    // in two; a failed roll leaves the timer as it is, so the next call rolls again.
    const bool chance = p->bSpokeOnce ? os::Rand() % 10 == 0 : (os::Rand() & 1) == 0;
    if (!chance || p->fDistanceToCamera > kBarkReach || ShutUp(p)) return;
    char file[64];
    if (!p->bZbrojny) {
        // An unarmed character's first shout comes from its own table.
        if (!p->bSpokeOnce) {
            // Example: i = 17 takes kFirstShout[7], which is 08, and the letter 'a' + 1, giving
            // En08b.wav.
            const int i = os::Rand() % kFirstShouts;
            std::snprintf(file, sizeof file, "%sEn%s%c.wav", kOther, kFirstShout[i % 10], 'a' + i / 10);
        } else {
            // Example: i = 29 takes kLaterShout[5], which is 29, and the letter 'a' + 2, giving
            // En29c.wav.
            const int i = os::Rand() % kLaterShouts;
            std::snprintf(file, sizeof file, "%sEn%s%c.wav", kOther, kLaterShout[i % 12], 'a' + i / 12);
        }
    } else if (ArmedVariant(p)) {
        // Armed-variant characters play MCA01 to MCA10.
        std::snprintf(file, sizeof file, "%sMCA%02d.wav", kOther, os::Rand() % 10 + 1);
    } else {
        // Other armed characters play EG01 to EG08, from Rand() & 7 plus one.
        std::snprintf(file, sizeof file, "%sEG%02d.wav", kOther, (os::Rand() & 7) + 1);
    }
    g_SoundMgr.PlaySound3DOnce(file, p->vPosition.data(), kCombatRange);
    // Marks the first shout as spoken, so later barks use the later table and the one-in-ten
    // chance.
    p->bSpokeOnce = 1;
    p->fBarkTimer = 0;
}

void PostacMgr::PlayPainBark(strpostac* p, bool forced) {
    // forced skips only the timer test; the distance and shut_up tests still apply.
    if (!p || (!forced && p->fPainTimer < kBarkInterval)) return;
    if (p->fDistanceToCamera > kBarkReach || ShutUp(p)) return;
    char file[64];
    // Unarmed and armed-variant characters pick any of the 24 pain names; other armed ones play
    // EG09 to EG14.
    if (!p->bZbrojny || ArmedVariant(p))
        std::snprintf(file, sizeof file, "%s%s.wav", kOther, kPain[os::Rand() % 24]);
    else
        std::snprintf(file, sizeof file, "%sEG%02d.wav", kOther, os::Rand() % 6 + 9);
    g_SoundMgr.PlaySound3DOnce(file, p->vPosition.data(), kPainRange);
    p->fPainTimer = 0;
}

void PostacMgr::PlayDeathCry(strpostac* p) {
    if (!p || p->fDistanceToCamera > kBarkReach || ShutUp(p)) return;
    // k runs from 0 to 36 and names cry k + 1: k = 4 gives 05, k = 20 gives 21.
    const int k = os::Rand() % kDeathCries;
    char number[8];
    if (k < 9)
        std::snprintf(number, sizeof number, "0%c", char('0' + k + 1));
    else
        std::snprintf(number, sizeof number, "%d", k + 1);
    char file[64];
    // Plain armed characters play EG15 to EG20 instead of a numbered cry from the Deaths folder.
    if (p->bZbrojny && !ArmedVariant(p))
        std::snprintf(file, sizeof file, "%sEG%02d.wav", kOther, os::Rand() % 6 + 15);
    else
        std::snprintf(file, sizeof file, "voices\\Deaths\\0%s.wav", number);
    g_Console.Print(file);
    g_SoundMgr.PlaySound3DOnce(file, p->vPosition.data(), kDeathRange);
    p->fPainTimer = 0;
}

// ---- Scripted lines ---------------------------------------------------------------------------------

const char* GetDialogueVoiceFile(const strpostac* p, const char* key, bool variant) {
    // Static buffer: each call overwrites the name returned by the previous one, so a caller must
    // use or copy it before calling again.
    static char result[256];
    result[0] = 0;
    // A null or empty key returns an empty name, which callers treat as no file.
    if (!key || !*key) return result;
    // The hero folder is tried first, then the dialogue folder; whichever folder matched is kept
    // for the variant names.
    const char* folder = "voices\\Hero\\";
    std::snprintf(result, sizeof result, "%s%s.wav", folder, key);
    if (!os::FileExists(result)) {
        folder = "voices\\Dialogues\\";
        std::snprintf(result, sizeof result, "%s%s.wav", folder, key);
        if (!os::FileExists(result)) {
            g_Console.Print2("Could not find a wav file for label ", key);
            result[0] = 0;
            return result;
        }
    }
    // Without variants or without a character, the plain key file is the answer.
    if (!variant || !p) return result;
    char candidate[256];
    // n counts the takes on disk: the plain file, then key a, then key b, where b is looked for
    // only if a exists.
    uint32_t n = 1;
    std::snprintf(candidate, sizeof candidate, "%s%sa.wav", folder, key);
    if (os::FileExists(candidate)) {
        n = 2;
        std::snprintf(candidate, sizeof candidate, "%s%sb.wav", folder, key);
        if (os::FileExists(candidate)) n = 3;
    }
    // Each character keeps its own variant of a line, chosen by its slot.
    const uint32_t k = p->dwIndex % n + 1;
    const char* suffix = k == 1 ? "" : k == 2 ? "a" : "b";
    std::snprintf(result, sizeof result, "%s%s%s.wav", folder, key, suffix);
    return result;
}

void PostacMgr::PlayPhaseVoice(strpostac* p, const char* key, bool hideSpeaker, bool keepSpeaker) {
    if (!p || !key) return;
    const actorhooks::Hooks& hooks = actorhooks::Installed();
    // Any dialogue the character is in is stopped and its previous line stopped and deleted before
    // the new one starts, so pVoice holds only the new line.
    hooks.StopDialoguesWithActor(p, false);
    if (p->pVoice) {
        g_SoundMgr.StopSound(p->pVoice);
        g_SoundMgr.DeleteSound(p->pVoice);
        p->pVoice = nullptr;
    }
    // Past kLineReach no sound starts and pVoice stays null, but the head and the subtitle below
    // still update.
    if (p->fDistanceToCamera <= kLineReach) {
        // Non-hero characters get their own take of the line; the hero always uses the plain file.
        const char* file = GetDialogueVoiceFile(p, key, !p->bHero);
        if (*file) {
            const math::Vec3 at = p->vPosition + math::Vec3{0.0f, kLineHeight, 0.0f};
            p->pVoice = g_SoundMgr.StartSound3D(file, at.data(), kLineRange, true, false);
            if (p->pVoice && std::strstr(WorldFileName, "metro_train"))
                g_SoundMgr.SetSoundVolumeFactor(p->pVoice, kMetroFactor);
        }
    }
    // Runs after pVoice is set, so the face reflects whether a line is now playing.
    UpdateHeadAnimation(p);
    char label[80];
    // The subtitle text is looked up under the key prefixed with >.
    std::snprintf(label, sizeof label, ">%s", key);
    // The subtitle shows at any distance.
    hooks.AddMessage(g_TextMgr.GetText(label), hideSpeaker && !keepSpeaker ? nullptr : p);
}

void PostacMgr::PlayVoiceWithSubtitle(strSound* sound, const char* key) {
    if (sound) {
        // The sound is marked one-shot and played at full volume, centred and without 3-D
        // placement; the subtitle is added even when sound is null, with no speaker.
        sound->bOneShot = 1;
        g_SoundMgr.SetSoundVolume(sound, 1.0f);
        g_SoundMgr.SetSoundPan(sound, 0.0f);
        g_SoundMgr.PlaySound(sound, false);
    }
    actorhooks::Installed().AddMessage(g_TextMgr.GetText(key ? key : ""), nullptr);
}

// ---- The talking head -------------------------------------------------------------------------------

void PostacMgr::UpdateHeadAnimation(strpostac* p) {
    ObjectRecord* model = p ? p->hObjects[0] : nullptr;
    // The phase's ignore_glowa_gada flag leaves the face untouched.
    if (!model || (p->pFaza && p->pFaza->ignore_glowa_gada)) return;
    if (p->bDead) {
        // A dead character's death face plays once and only if the model has it; no talking face
        // is set for the dead.
        if (ObjectHasAnimation(model, "glowa_smierc")) Face(model, "glowa_smierc", false, kHeadBlend);
        return;
    }
    // The hero always gets the talking face; others talk while they hold a voice or while bTalking
    // is set.
    const bool silent = !p->pVoice && !p->bTalking && !p->bHero;
    Face(model, silent ? "glowa_nie_gada" : "glowa_gada", true, kHeadBlend);
}

void PostacMgr::UpdateTalkHead(strpostac* p) {
    // Returns while the line still plays; after that the finished handle is deleted and the face
    // snaps to not talking with no blend.
    if (!p || !p->pVoice || g_SoundMgr.IsSoundPlaying(p->pVoice)) return;
    g_SoundMgr.DeleteSound(p->pVoice);
    p->pVoice = nullptr;
    // bTalkHeadVariant selects the h_ version of the silent face.
    Face(p->hObjects[0], p->bTalkHeadVariant ? "h_glowa_nie_gada" : "glowa_nie_gada", true, 0.0);
}
