/*
 * Reads the cut-scene script files into the linked lists of scenes and phases that CCutScene
 * plays. LoadScript walks each file line by line: a scene line opens a new scene, a phase line
 * opens a new phase in it, and any other line is offered first to the scene keyword tables and
 * then to the current phase's tables. Each table entry pairs a keyword with a reader that cuts
 * words out of the line and stores them in fixed fields or bounded lists. Scenes and phases are
 * heap records counted under debug tags and freed together by FreeAll.
 */
#include "game/story/CutSceneScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "world/Engine.h"

namespace cutscene {

namespace {

constexpr const char* kSceneTag = "strscene";
constexpr const char* kPhaseTag = "strphase";
constexpr int kSoundFile = 8;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line after its first `words` words and the blanks behind them.
const char* After(const char* line, int words) {
    // Skips leading blanks, then skips the given number of words, each with its following blanks;
    // with more words asked for than the line holds, it returns the terminator.
    const char* p = line;
    while (IsBlank(*p))
        ++p;
    for (int i = 0; i < words; ++i) {
        while (*p && !IsBlank(*p))
            ++p;
        while (IsBlank(*p))
            ++p;
    }
    return p;
}

// Word n of the line (the keyword is word 0), cut to the field.
void CopyWord(char* to, size_t size, const char* line, int n) {
    // Example: for "FX 3 1.5 head", n = 3 gives "head". A longer word is cut to size - 1
    // characters, and the rest of the field is zeroed.
    const char* p = After(line, n);
    size_t len = 0;
    while (p[len] && !IsBlank(p[len]))
        ++len;
    len = std::min(len, size - 1);
    std::memcpy(to, p, len);
    std::memset(to + len, 0, size - len);
}
template <size_t N> void CopyWord(char (&to)[N], const char* line, int n) {
    CopyWord(to, N, line, n);
}

// Everything from word n on, trailing blanks removed, cut to the field.
void CopyRest(char* to, size_t size, const char* line, int n) {
    // Takes the rest of the line, so a value may contain spaces. Trailing blanks are stripped from
    // the copy, not from the line.
    CopyCut(to, size, After(line, n));
    for (char* end = to + std::strlen(to); end > to && IsBlank(end[-1]); --end)
        end[-1] = 0;
}
template <size_t N> void CopyRest(char (&to)[N], const char* line, int n) {
    CopyRest(to, N, line, n);
}

// The leading digits of word n; none give 0. Large values stay large
// without overflowing, so a bound check still sees them.
int32_t IntWord(const char* line, int n) {
    // Reads digits only: "12ab" gives 12, and "-4" gives 0 because the sign is not a digit. Each
    // step is capped, so 99999999999 gives INT32_MAX and a bound check still rejects it.
    const char* p = After(line, n);
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    return int32_t(v);
}

// A number that is not finite would stall the runtime's clocks: read as 0.
float FloatWord(const char* line, int n) {
    // The buffer is a full line long plus one, so any word of the line fits uncut.
    char word[LINE_LENGTH + 1];
    CopyWord(word, line, n);
    const float v = os::ReadFloat(word);
    return std::isfinite(v) ? v : 0.0f;
}

// One line of a file, with what a refusal names.
struct Line {
    const char* text;
    const char* file;
    int number;

    // An actor index the runtime's 32 slots cannot hold refuses the line.
    bool ActorIndexFits(int32_t index) const {
        // Only the upper bound is tested; IntWord never yields a negative index.
        if (index < MAX_ACTORS) return true;
        g_Console.Printf("%s: line %i: actor index %i above %i, line ignored", file, number, int(index),
                         MAX_ACTORS - 1);
        return false;
    }
};

// Appends to a list while it has room (limit entries at most).
template <typename T, size_t N> T* Append(T (&list)[N], int32_t& count, int limit) {
    // Gives the next free entry and counts it, or null once the count reaches the limit or the
    // array. Most readers pass MAX_X - 1, so those lists take one line fewer than the array holds,
    // and extra lines are dropped without a message.
    if (count < 0 || count >= limit || count >= int32_t(N)) return nullptr;
    return &list[count++];
}

template <size_t N> void AppendName(char (&list)[N][64], int32_t& count, const Line& l) {
    // Keeps the array's last row unused, so at most N - 1 names are stored. Each name is the rest
    // of the line after the keyword.
    if (count < 0 || count >= int32_t(N) - 1) return;
    CopyRest(list[count++], l.text, 1);
}

using SceneRead = void (*)(strscene&, const Line&);
using PhaseRead = void (*)(strphase&, const Line&);

struct SceneKeyword {
    const char* word;
    SceneRead read;
};

struct PhaseKeyword {
    const char* word;
    PhaseRead read;
};

constexpr SceneKeyword kSceneKeywords[] = {
    {"world_on_end", [](strscene& s, const Line& l) { CopyRest(s.szWorldOnEnd, l.text, 1); }},
    {"action_on_end", [](strscene& s, const Line& l) { CopyRest(s.szActionOnEnd, l.text, 1); }},
    {"quit_on_end", [](strscene& s, const Line&) { s.bQuitOnEnd = 1; }},
    {"scene_on_end", [](strscene& s, const Line& l) { CopyRest(s.szSceneOnEnd, l.text, 1); }},
    {"model", [](strscene& s, const Line& l) { CopyRest(s.szModel, l.text, 1); }},
    {"first_phase", [](strscene& s, const Line& l) { CopyRest(s.szFirstPhase, l.text, 1); }},
};

void ReadTimed(strphase::Timed& t, const Line& l) {
    t.bOn = true;
    t.fStart = FloatWord(l.text, 1);
    t.fDuration = FloatWord(l.text, 2);
}

// Each line is read by the first entry whose keyword IsKeyword accepts.
constexpr PhaseKeyword kPhaseKeywords[] = {
    {"black_white", [](strphase& p, const Line&) { p.bBlackWhite = true; }},
    {"special_c", [](strphase& p, const Line&) { p.bSpecial = true; }},
    {"on_screen", [](strphase& p, const Line& l) { CopyRest(p.szPicture, l.text, 1); }},
    {"Time_Speed",
     [](strphase& p, const Line& l) { p.fTimeSpeed = std::max(FloatWord(l.text, 1), MIN_TIME_SPEED); }},
    {"camera_jump_to",
     [](strphase& p, const Line& l) {
         if (strphase::CameraJump* j = Append(p.jumps, p.iNumJumps, MAX_JUMPS)) {
             CopyWord(j->szSocket, l.text, 1);
             j->fTime = FloatWord(l.text, 2);
         }
     }},
    {"AFX",
     [](strphase& p, const Line& l) {
         if (strphase::GuideFx* e = Append(p.guideFx, p.iNumGuideFx, MAX_GUIDE_FX)) {
             CopyWord(e->szEffect, l.text, 1);
             CopyWord(e->szSocket, l.text, 2);
             e->fTime = FloatWord(l.text, 3);
         }
     }},
    {"show_sector",
     [](strphase& p, const Line& l) {
         if (int32_t* s = Append(p.iShownSectors, p.iNumShownSectors, MAX_SECTORS)) *s = IntWord(l.text, 1);
     }},
    {"hide_sector",
     [](strphase& p, const Line& l) {
         if (int32_t* s = Append(p.iHiddenSectors, p.iNumHiddenSectors, MAX_SECTORS)) *s = IntWord(l.text, 1);
     }},
    {"disable_shadow_for",
     [](strphase& p, const Line& l) {
         const int32_t actor = IntWord(l.text, 1);
         if (l.ActorIndexFits(actor)) p.iNoShadowActor = actor;
     }},
    {"enable_shadow_for", [](strphase& p, const Line& l) { p.iShadowActor = IntWord(l.text, 1); }},
    {"animation_stop", [](strphase& p, const Line& l) { AppendName(p.szAnimStop, p.iNumAnimStop, l); }},
    {"animation_pause", [](strphase& p, const Line& l) { AppendName(p.szAnimPause, p.iNumAnimPause, l); }},
    {"animation_play", [](strphase& p, const Line& l) { AppendName(p.szAnimPlay, p.iNumAnimPlay, l); }},
    {"FX",
     [](strphase& p, const Line& l) {
         const int32_t actor = IntWord(l.text, 1);
         if (!l.ActorIndexFits(actor)) return;
         if (strphase::ActorFx* e = Append(p.actorFx, p.iNumActorFx, MAX_ACTOR_FX - 1)) {
             e->iActor = actor;
             e->fTime = FloatWord(l.text, 2);
             CopyWord(e->szSocket, l.text, 3);
             CopyWord(e->szEffect, l.text, 4);
         }
     }},
    {"blood",
     [](strphase& p, const Line& l) {
         const int32_t actor = IntWord(l.text, 1);
         if (!l.ActorIndexFits(actor)) return;
         if (strphase::Blood* b = Append(p.blood, p.iNumBlood, MAX_BLOOD - 1)) {
             b->iActor = actor;
             b->fTime = FloatWord(l.text, 2);
             CopyRest(b->szSocket, l.text, 3);
         }
     }},
    {"kill",
     [](strphase& p, const Line& l) {
         const int32_t victim = IntWord(l.text, 1), from = IntWord(l.text, 2);
         if (!l.ActorIndexFits(victim) || !l.ActorIndexFits(from)) return;
         if (strphase::Kill* k = Append(p.kills, p.iNumKills, MAX_KILLS - 1)) {
             k->iVictim = victim;
             k->iFromActor = from;
             k->fTime = FloatWord(l.text, 3);
         }
     }},
    {"attach",
     [](strphase& p, const Line& l) {
         const int32_t actor = IntWord(l.text, 1);
         if (!l.ActorIndexFits(actor)) return;
         if (strphase::Attachment* a = Append(p.attached, p.iNumAttached, MAX_ATTACHED - 1)) {
             a->iActor = actor;
             CopyWord(a->szObject, l.text, 2);
             CopyRest(a->szSocket, l.text, 3);
         }
     }},
    {"voice",
     [](strphase& p, const Line& l) {
         if (strphase::Voice* v = Append(p.voices, p.iNumVoices, MAX_VOICES - 1)) {
             CopyWord(v->szFile, l.text, 1);
             CopyWord(v->szSocket, l.text, 2);
             v->fTime = FloatWord(l.text, 3);
             // Voice files are precached while the script loads, not when the voice starts.
             g_Engine.PrecacheResource(v->szFile, kSoundFile);
         }
     }},
    {"subtitle",
     [](strphase& p, const Line& l) {
         if (strphase::Subtitle* s = Append(p.subtitles, p.iNumSubtitles, MAX_SUBTITLES - 1)) {
             CopyWord(s->szKey, l.text, 1);
             s->fTime = FloatWord(l.text, 2);
         }
     }},
    {"shoot",
     [](strphase& p, const Line& l) {
         const int32_t actor = IntWord(l.text, 1);
         if (!l.ActorIndexFits(actor)) return;
         if (strphase::Shot* s = Append(p.shots, p.iNumShots, MAX_SHOTS - 1)) {
             s->iActor = actor;
             s->fTime = FloatWord(l.text, 2);
             CopyWord(s->szSocket, l.text, 3);
         }
     }},
    {"black", [](strphase& p, const Line&) { p.bBlack = true; }},
    {"fade_in", [](strphase& p, const Line& l) { ReadTimed(p.fadeIn, l); }},
    {"fade_out", [](strphase& p, const Line& l) { ReadTimed(p.fadeOut, l); }},
    {"flash_in", [](strphase& p, const Line& l) { ReadTimed(p.flashIn, l); }},
    {"flash_out", [](strphase& p, const Line& l) { ReadTimed(p.flashOut, l); }},
    {"pos_x", [](strphase& p, const Line& l) { p.vGuidePosition[0] = FloatWord(l.text, 1); }},
    {"pos_y", [](strphase& p, const Line& l) { p.vGuidePosition[1] = FloatWord(l.text, 1); }},
    {"pos_z", [](strphase& p, const Line& l) { p.vGuidePosition[2] = FloatWord(l.text, 1); }},
    {"anim", [](strphase& p, const Line& l) { CopyRest(p.szGuideAnim, l.text, 1); }},
    {"music", [](strphase& p, const Line& l) { CopyRest(p.szMusic, l.text, 1); }},
    {"sound_2D", [](strphase& p, const Line& l) { CopyRest(p.szSound2D, l.text, 1); }},
    {"socket_camera", [](strphase& p, const Line& l) { CopyRest(p.szCameraSocket, l.text, 1); }},
    {"mesh",
     [](strphase& p, const Line& l) {
         if (strphase::Mesh* m = Append(p.meshes, p.iNumMeshes, MAX_MESHES - 1)) {
             CopyWord(m->szObject, l.text, 1);
             CopyRest(m->szSocket, l.text, 2);
         }
     }},
    {"time", [](strphase& p, const Line& l) { p.fDuration = FloatWord(l.text, 1); }},
    {"quit", [](strphase& p, const Line&) { p.bQuit = true; }},
    {"run_world", [](strphase& p, const Line& l) { CopyRest(p.szRunWorld, l.text, 1); }},
    {"next_phase", [](strphase& p, const Line& l) { CopyRest(p.szNextPhase, l.text, 1); }},
};

// The keywords that carry an actor index: prefix, index 0..31, suffix, and
// the field of that actor they fill.
struct ActorSceneKeyword {
    const char* prefix;
    const char* suffix;
    char* (*field)(strscene&, int);
    size_t size;
};

struct ActorPhaseKeyword {
    const char* prefix;
    const char* suffix;
    char* (*field)(strphase&, int);
};

// A line such as "actor3 name" fills the scene's actor 3 with the rest of the line, cut to the
// field's size.
const ActorSceneKeyword kActorSceneKeywords[] = {
    {"actor", "", [](strscene& s, int i) { return s.szActor[i]; }, sizeof strscene::szActor[0]},
    {"bron", "", [](strscene& s, int i) { return s.szActorWeapon[i]; }, sizeof strscene::szActorWeapon[0]},
};

// Keywords follow the pattern prefix, index, suffix, e.g. "anim_actor3_gora" fills the upper-body
// animation of actor 3.
const ActorPhaseKeyword kActorPhaseKeywords[] = {
    {"anim_actor", "", [](strphase& p, int i) { return p.szActorAnim[i]; }},
    {"anim_actor", "_gora", [](strphase& p, int i) { return p.szActorAnimUpper[i]; }},
    {"anim_actor", "_dol", [](strphase& p, int i) { return p.szActorAnimLower[i]; }},
    {"anim_actor", "_twarz", [](strphase& p, int i) { return p.szActorAnimFace[i]; }},
    {"socket_actor", "", [](strphase& p, int i) { return p.szActorSocket[i]; }},
};

// The actor index when the line's first word is prefix, i, suffix; else -1.
int ActorKeyword(const char* line, const char* prefix, const char* suffix) {
    // A cheap prefix test comes first; only a matching line is compared against all MAX_ACTORS
    // formatted words.
    if (!StartsWithNoCase(After(line, 0), prefix)) return -1;
    char word[64];
    for (int i = 0; i < MAX_ACTORS; ++i) {
        // Example: prefix "anim_actor", i = 12 and suffix "_dol" give "anim_actor12_dol".
        std::snprintf(word, sizeof word, "%s%i%s", prefix, i, suffix);
        if (IsKeyword(line, word)) return i;
    }
    return -1;
}

// Returns true when a scene keyword took the line, so LoadScript does not offer it to the phase; a
// scene keyword written inside a phase therefore still sets the scene.
bool ReadSceneLine(strscene& scene, const Line& l) {
    for (const SceneKeyword& k : kSceneKeywords)
        if (IsKeyword(l.text, k.word)) {
            k.read(scene, l);
            return true;
        }
    for (const ActorSceneKeyword& k : kActorSceneKeywords) {
        const int i = ActorKeyword(l.text, k.prefix, k.suffix);
        if (i >= 0) {
            CopyRest(k.field(scene, i), k.size, l.text, 1);
            return true;
        }
    }
    return false;
}

void ReadPhaseLine(strphase& phase, const Line& l) {
    for (const PhaseKeyword& k : kPhaseKeywords)
        if (IsKeyword(l.text, k.word)) {
            k.read(phase, l);
            return;
        }
    for (const ActorPhaseKeyword& k : kActorPhaseKeywords) {
        const int i = ActorKeyword(l.text, k.prefix, k.suffix);
        if (i >= 0) {
            // All five phase fields are copied at the size of szActorAnim[0].
            CopyRest(k.field(phase, i), sizeof phase.szActorAnim[0], l.text, 1);
            return;
        }
    }
}

} // namespace

void ScriptList::LoadAllScripts() {
    for (const os::DirEntry& e : os::ListDirectory("scripts\\cutscenes\\*.txt")) {
        // Directories and names starting with '.' are skipped; files load in the order the listing
        // returns them.
        if (e.isDirectory || e.name.empty() || e.name[0] == '.') continue;
        const std::string path = "scripts\\cutscenes\\" + e.name;
        LoadScript(path.c_str());
    }
}

void ScriptList::LoadScript(const char* path) {
    if (!path) return;
    os::File file(os::OpenFile(path, "rt"));
    std::FILE* f = file.get();
    if (!f) return;
    strscene* scene = nullptr;
    strphase* phase = nullptr;
    char text[LINE_LENGTH + 1];
    int number = 0;
    while (MoreLines(f, path)) {
        ReadLineCut(f, text, LINE_LENGTH);
        const Line line{text, path, ++number};
        if (IsKeyword(text, "scene")) {
            // A new scene drops the current phase, so the lines that follow cannot fill a phase of
            // the previous scene.
            scene = NewScene();
            phase = nullptr;
            CopyRest(scene->szName, text, 1);
            continue;
        }
        // Lines before the first scene line are ignored.
        if (!scene) continue;
        if (IsKeyword(text, "phase")) {
            phase = NewPhase(scene);
            CopyRest(phase->szName, text, 1);
            continue;
        }
        // A line that is not a scene keyword and comes before the scene's first phase line is
        // dropped.
        if (ReadSceneLine(*scene, line) || !phase) continue;
        ReadPhaseLine(*phase, line);
    }
}

strscene* ScriptList::NewScene() {
    strscene* s = new strscene{};
    g_Debug.AddAllocation(kSceneTag);
    // New scenes are pushed at the head, so with duplicate names FindScene returns the one loaded
    // last.
    s->pNext = m_pHead;
    m_pHead = s;
    return s;
}

strphase* ScriptList::NewPhase(strscene* scene) {
    if (!scene) return nullptr;
    strphase* p = new strphase{};
    g_Debug.AddAllocation(kPhaseTag);
    // Phase defaults: normal time speed, a no-shadow index that matches no actor slot, and every
    // kill time marked unset.
    p->fTimeSpeed = 1.0f;
    p->iNoShadowActor = MAX_ACTORS;
    for (strphase::Kill& k : p->kills)
        k.fTime = KILL_TIME_UNSET;
    // Phases are pushed at the head as well, so a duplicate phase name in a scene resolves to the
    // last one in the file; play order comes only from first_phase and next_phase.
    p->pNext = scene->pPhases;
    scene->pPhases = p;
    return p;
}

strscene* ScriptList::FindScene(const char* name) const {
    if (!name) return nullptr;
    for (strscene* s = m_pHead; s; s = s->pNext)
        if (StrCmpNoCase(s->szName, name) == 0) return s;
    return nullptr;
}

strphase* ScriptList::FindPhase(const strscene* scene, const char* name) {
    if (!scene || !name) return nullptr;
    for (strphase* p = scene->pPhases; p; p = p->pNext)
        if (StrCmpNoCase(p->szName, name) == 0) return p;
    return nullptr;
}

void ScriptList::FreeAll() {
    // Every phase of every scene is deleted before its scene, and each delete removes one count
    // from the debug tag that the matching new added.
    while (strscene* s = m_pHead) {
        m_pHead = s->pNext;
        while (strphase* p = s->pPhases) {
            s->pPhases = p->pNext;
            delete p;
            g_Debug.RemoveAllocation(kPhaseTag);
        }
        delete s;
        g_Debug.RemoveAllocation(kSceneTag);
    }
}

} // namespace cutscene
