/*
 * Runs the characters', objects' and hero's dialogues from the loaded scripts in six slots plus
 * one hero slot. The start calls fill a slot and call StartDialogueLine, which picks the speaker
 * (in file order or drawn at random) and hands over to SpeakAsCharacter or SpeakAsObject for the
 * subtitle and voice. Each frame, Update calls UpdateDialogue for each active slot; it waits for
 * the voice to end, then moves on or stops. StopDialogue fires the end phases and action only when
 * a dialogue ends normally. HoldLines and Update together defer every line after a load; Saved
 * records names only.
 */
#include "game/story/DialogueMgr.h"

#include <cstdio>
#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/story/DialogueRules.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

// The one manager. The free StartDialogue and StartHeroDialogue at the end, and DialogueBlock, go
// through it.
DialogueMgr g_DialogueMgr;

namespace dialogue {

namespace {

constexpr int kSoundFile = 8;
// FindVoiceFile tries these in this order, and the first folder that holds the key wins.
constexpr const char* kVoiceFolders[] = {"voices\\other\\", "voices\\Hero\\", "voices\\Dialogues\\"};
constexpr const char* kTalking = "glowa_gada";
constexpr const char* kSilent = "glowa_nie_gada";
// The blend used only when ResetHeroHeads silences heads; character faces switch with a blend of
// 0.
constexpr double kHeroHeadBlend = 0.2;

void PreloadVoice(const char* key) {
    char path[NAME_LENGTH + 32];
    if (FindVoiceFile(key, path, sizeof path)) g_Engine.PrecacheResource(path, kSoundFile);
}

// While either holds, no dialogue or hero line starts, though running ones keep updating.
bool Halted() {
    return PlayerDead || MissionFailed;
}

// Skips a null character and one whose first object handle is empty.
void Face(strpostac* p, const char* animation, double blend) {
    if (p && p->hObjects[0]) SetObjectFaceAnimation(p->hObjects[0], animation, true, blend);
}

// Takes the owner's pointer by reference and nulls it, so a second call on the same owner does
// nothing.
void DeleteVoice(strSound*& sound) {
    if (!sound) return;
    g_SoundMgr.StopSound(sound);
    g_SoundMgr.DeleteSound(sound);
    sound = nullptr;
}

// The subtitle's text of a line's key.
const char* LineText(const char* key) {
    // The key gets a '>' prefix before the lookup, so key "intro_01" asks for ">intro_01". The
    // buffer is one byte longer than a name to fit the prefix.
    char label[NAME_LENGTH + 1];
    std::snprintf(label, sizeof label, ">%s", key);
    return g_TextMgr.GetText(label);
}

float DistanceToPlayer(const math::Vec3& at) {
    return math::Vec3Length(at - g_Player.m_vPosition);
}

// The voice of a line: the speaker's own file, else the first voice folder
// that holds the key, else the dialogue folder's name even though it is
// missing (the sound manager then plays nothing).
void LineVoiceFile(const strpostac* speaker, bool variant, const char* key, char* path, size_t size) {
    // An empty string means the speaker has no file of its own for this key.
    const char* own = GetDialogueVoiceFile(speaker, key, variant);
    if (*own) {
        std::snprintf(path, size, "%s", own);
        return;
    }
    FindVoiceFile(key, path, size);
}

} // namespace

// On failure, path keeps the last folder's attempt. For key "abc" it tries "voices\other\abc.wav",
// then the Hero and Dialogues folders, and it returns false while still holding
// "voices\Dialogues\abc.wav".
bool FindVoiceFile(const char* key, char* path, size_t size) {
    for (const char* folder : kVoiceFolders) {
        std::snprintf(path, size, "%s%s.wav", folder, key);
        // As a view: the null check of the pointer overload made GCC's
        // optimiser take path for null on the loop's next turn.
        if (os::FileExists(std::string_view(path))) return true;
    }
    return false;
}

} // namespace dialogue

using namespace dialogue;

// ---- Scripts ------------------------------------------------------------------------------------

void DialogueMgr::LoadDialogues() {
    // The old scripts are freed first, so a reload replaces them instead of adding to them.
    m_Scripts.FreeAll();
    m_Scripts.LoadAll();
}

void DialogueMgr::StopAll() {
    // Cleared so that the next Update runs normally and does not wait out silent frames to restart
    // slots that have already been stopped.
    m_bLinesHeld = false;
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i)
        if (m_ActiveDialogues[i].bActive) StopDialogue(i, false);
    if (m_bHeroActive) StopHeroDialogue(false);
}

void DialogueMgr::StopAllAndFree() {
    StopAll();
    // Nulled here as well because StopAll clears them only when a hero dialogue is active. No
    // pointer into the scripts freed next is left behind.
    m_pHeroDialogue = nullptr;
    m_pHeroLine = nullptr;
    m_Scripts.FreeAll();
}

void DialogueMgr::PreloadDialogueSounds(const char* name) {
    // Precaches each line's voice as FindVoiceFile finds it in the voice folders, in line order.
    for (const strdialogueline* l = FirstLine(m_Scripts.Find(name)); l; l = l->pNext)
        PreloadVoice(l->szKey);
}

void DialogueMgr::PreloadHeroDialogueSounds(const char* name) {
    for (const strheroline* l = FirstLine(m_Scripts.FindHero(name)); l; l = l->pNext)
        PreloadVoice(l->szKey);
}

// ---- Starts -------------------------------------------------------------------------------------

int DialogueMgr::FreeSlot() const {
    // The lowest inactive slot, or -1 when all six are running.
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i)
        if (!m_ActiveDialogues[i].bActive) return i;
    return -1;
}

void DialogueMgr::StartDialogue(const char* name, strpostac* actor0, strpostac* actor1, strpostac* actor2) {
    // Only the first actor is required; the other two may be null.
    if (!name || !actor0 || Halted()) return;
    strpostac* const actors[NUM_ACTORS] = {actor0, actor1, actor2};
    // Ends any dialogue that already involves one of these actors, without end phases. This also
    // frees their slots before FreeSlot looks.
    for (strpostac* a : actors)
        if (a) StopDialoguesWithActor(a, false);
    // A dead actor is only reported; the dialogue still goes on to start.
    for (strpostac* a : actors)
        if (a && a->bDead) g_Console.Print3("Dialogue halted - ", name, " is dead!");
    strdialogue* d = m_Scripts.Find(name);
    if (!d) {
        g_Console.Print3("Dialogue ", name, " NOT found!");
        return;
    }
    const int i = FreeSlot();
    if (i < 0) {
        g_Console.Print("MAX_ACTIVE_DIALOGUES used!");
        return;
    }
    if (Debug) g_Console.PrintFloat("Przypisuje dialog do slotu ", i);
    strActiveDialogue& s = m_ActiveDialogues[i];
    // Resets the timer, line, sound and object speaker left from the slot's previous use.
    s = strActiveDialogue{};
    s.bActive = true;
    s.pDialogue = d;
    for (int k = 0; k < NUM_ACTORS; ++k)
        s.pActors[k] = actors[k];
    // A dialogue without lines stays active with a null line. The next UpdateDialogue then stops
    // it.
    if (!d->pLines) {
        g_Console.Print3("Dialog ", name, " nie ma linii!");
        return;
    }
    StartDialogueLine(i, FirstLine(d));
}

void DialogueMgr::StartObjectDialogue(const char* name, ObjectRecord* object) {
    // Unlike a character dialogue, an empty name and an object record not in use are refused here.
    if (!name || !*name || !object || !object->bUsed || Halted()) return;
    strdialogue* d = m_Scripts.Find(name);
    if (!d) {
        g_Console.Print3("Dialogue ", name, " NOT found!");
        return;
    }
    // This comes before the volume and range checks, so even a refused start ends the object's
    // current dialogue.
    StopObjectDialogue(object, false);
    // Written as a negated comparison, so a NaN volume is refused too.
    if (!(d->fVolume > 0.0f)) {
        g_Console.Print("Error! Dialogue Volume must be positive!");
        return;
    }
    if (!(d->fRange > 0.0f)) {
        g_Console.Print("Error! Dialogue Range must be positive!");
        return;
    }
    const int i = FreeSlot();
    if (i < 0) {
        g_Console.Print("MAX_ACTIVE_DIALOGUES used!");
        return;
    }
    strActiveDialogue& s = m_ActiveDialogues[i];
    s = strActiveDialogue{};
    s.bActive = true;
    s.pDialogue = d;
    s.hSpeaker = object;
    if (!d->pLines) {
        g_Console.Print3("Dialog ", name, " nie ma linii!");
        return;
    }
    StartDialogueLine(i, FirstLine(d));
}

// ---- Lines --------------------------------------------------------------------------------------

bool DialogueMgr::PickSpeaker(strActiveDialogue& s, strdialogueline*& line) {
    // Tells LineSpeaker and DrawSpeaker which of the three actor places are filled.
    const bool present[NUM_ACTORS] = {s.pActors[0] != nullptr, s.pActors[1] != nullptr,
                                      s.pActors[2] != nullptr};
    if (!s.pDialogue->bRandom) {
        line->iSpeaker = LineSpeaker(line->iActor, present);
        return true;
    }
    if (Debug) g_Console.Print("Losuje kwestie.");
    // The previous line's index goes to the draw, or -1 before the first line. A negative result
    // or a missing line makes StartDialogueLine stop the slot.
    const int32_t index = DrawLineIndex(s.pDialogue->iNumLines, s.pLine ? s.pLine->iIndex : -1);
    strdialogueline* drawn = index < 0 ? nullptr : LineAt(s.pDialogue, index);
    if (!drawn) {
        g_Console.Print("FATAL: NIE znaleziono nowej linii!");
        return false;
    }
    // The previous speaker, or -1, goes to the draw as well. The speaker is stored on the drawn
    // line itself.
    drawn->iSpeaker = DrawSpeaker(present, s.pLine ? s.pLine->iSpeaker : -1);
    line = drawn;
    return true;
}

void DialogueMgr::StartDialogueLine(int slot, strdialogueline* line) {
    if (slot < 0 || slot >= MAX_ACTIVE_DIALOGUES || !m_ActiveDialogues[slot].bActive) return;
    strActiveDialogue& s = m_ActiveDialogues[slot];
    if (!s.pDialogue) {
        g_Console.Print("StartDialogueLine NIE MA pDialogue");
        return;
    }
    // For an ordered dialogue a null line means the lines have run out. A random dialogue passes
    // null to ask for a draw.
    if (!line && !s.pDialogue->bRandom) {
        StopDialogue(slot, false);
        return;
    }
    if (s.hSpeaker) {
        // An object reads its lines in file order, random or not.
        if (!line) {
            StopDialogue(slot, false);
            return;
        }
        SpeakAsObject(s, line);
    } else {
        if (!PickSpeaker(s, line)) {
            StopDialogue(slot, false);
            return;
        }
        // iSpeaker indexes the three actor places. The entry there may be null, which
        // SpeakAsCharacter handles.
        SpeakAsCharacter(s, line, s.pActors[line->iSpeaker]);
    }
    if (Debug) g_Console.Print2("Linia: ", line->szKey);
    // Set only after speaking, so PickSpeaker saw the previous line's index and speaker.
    s.pLine = line;
}

// The drawn speaker of a random line may be an absent actor: the line then
// has no voice and no subtitle, and the pause leads to the next draw.
void DialogueMgr::SpeakAsCharacter(strActiveDialogue& s, strdialogueline* line, strpostac* speaker) {
    const strdialogue& d = *s.pDialogue;
    // The speaker stops looking around, and every other present actor looks at the speaker.
    if (speaker) g_PostacMgr.StopLookAt(speaker);
    for (strpostac* a : s.pActors)
        if (a && a != speaker && speaker) g_PostacMgr.LookAtEyes(a, speaker);
    // The previous voice is deleted even when the speaker is absent, so such a line is silent.
    DeleteVoice(s.pSound);
    if (!speaker) return;
    // A hero double gets a 2D voice, an unattributed subtitle, the non-variant voice file and no
    // talking face.
    const bool heroDouble = speaker->bFakeHero != 0;
    const float distance = DistanceToPlayer(speaker->vPosition);
    if (!d.bNoSubtitle) {
        if (SubtitleShown(d.fRange, distance, heroDouble))
            g_Panel.AddMessage(LineText(line->szKey), heroDouble || d.bHeroSubtitle ? nullptr : speaker);
        else if (Debug)
            g_Console.Print2("Poza zasiegiem: ", line->szKey);
    }
    char file[NAME_LENGTH + 32];
    LineVoiceFile(speaker, !heroDouble, line->szKey, file, sizeof file);
    if (heroDouble) {
        s.pSound = g_SoundMgr.CreateSound(file);
        if (s.pSound) g_SoundMgr.PlaySound(s.pSound, false);
    } else {
        // A positional voice at the speaker, with the dialogue's range passed to the sound
        // manager.
        s.pSound = g_SoundMgr.StartSound3D(file, speaker->vPosition.data(), d.fRange, true, false);
    }
    if (s.pSound) {
        s.pSound->bVoice = 1;
        // DialogueRules sets the loudness from the range, the player's distance and whether the
        // speaker is a hero double.
        g_SoundMgr.SetSoundVolumeFactor(s.pSound, CharacterVoiceFactor(d.fRange, distance, heroDouble));
    }
    if (!heroDouble) Face(speaker, kTalking, 0.0);
    // Set for hero doubles too. UpdateDialogue and StopDialogue clear it.
    speaker->bTalking = 1;
}

void DialogueMgr::SpeakAsObject(strActiveDialogue& s, strdialogueline* line) {
    const strdialogue& d = *s.pDialogue;
    math::Vec3 at;
    // The position when the line starts is used both for the subtitle's range test and for the
    // voice's place and loudness.
    GetObjectPosition(s.hSpeaker, &at);
    const float distance = DistanceToPlayer(at);
    if (!d.bNoSubtitle) {
        // A strict test: a player exactly at fRange gets no subtitle.
        if (distance < d.fRange)
            g_Panel.AddMessage(LineText(line->szKey), nullptr);
        else if (Debug)
            g_Console.Print2("Poza zasiegiem: ", line->szKey);
    }
    DeleteVoice(s.pSound);
    char file[NAME_LENGTH + 32];
    // Objects have no voice files of their own, so only the voice folders are searched.
    LineVoiceFile(nullptr, false, line->szKey, file, sizeof file);
    s.pSound = g_SoundMgr.StartSound3D(file, at.data(), d.fRange, true, false);
    if (!s.pSound) return;
    s.pSound->bVoice = 1;
    // A world file name containing "metro_train" switches ObjectVoiceFactor to its other rule.
    const bool metro = std::strstr(WorldFileName, "metro_train") != nullptr;
    g_SoundMgr.SetSoundVolumeFactor(s.pSound, ObjectVoiceFactor(d.fRange, distance, metro));
}

// ---- The frame ----------------------------------------------------------------------------------

void DialogueMgr::HoldLines() {
    // Only the voices go; the slots keep their dialogue and actors, so that Update can restart
    // them.
    for (strActiveDialogue& s : m_ActiveDialogues)
        DeleteVoice(s.pSound);
    DeleteVoice(m_pHeroSound);
    m_bLinesHeld = true;
}

void DialogueMgr::Update() {
    if (m_bLinesHeld) {
        // Until the level frame count reaches SILENT_FRAMES, nothing runs: no timers, no checks,
        // no line ends.
        if (g_MainGame.m_iLevelFrame < int32_t(CSoundMgr::SILENT_FRAMES)) return;
        m_bLinesHeld = false;
        // Every slot restarts at its first line, wherever it was when the lines were held.
        for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i)
            if (m_ActiveDialogues[i].bActive && m_ActiveDialogues[i].pDialogue)
                StartDialogueLine(i, FirstLine(m_ActiveDialogues[i].pDialogue));
        if (m_bHeroActive && m_pHeroDialogue) StartHeroDialogueLine(FirstLine(m_pHeroDialogue));
        // This frame only restarts lines; regular updates begin next frame.
        return;
    }
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i)
        if (m_ActiveDialogues[i].bActive) UpdateDialogue(i);
    if (m_bHeroActive) UpdateHeroDialogue();
}

void DialogueMgr::UpdateDialogue(int slot) {
    strActiveDialogue& s = m_ActiveDialogues[slot];
    // Catches slots left without a line, such as a dialogue without lines or a failed draw.
    if (!s.pDialogue || !s.pLine) {
        StopDialogue(slot, false);
        return;
    }
    // A null sound, such as one whose file is missing, lets the line advance at once.
    if (s.pSound && g_SoundMgr.IsSoundPlaying(s.pSound)) return;
    // Null for object dialogues and for a drawn speaker who is absent.
    strpostac* speaker = s.hSpeaker ? nullptr : s.pActors[s.pLine->iSpeaker];
    if (speaker) {
        if (!speaker->bFakeHero) Face(speaker, kSilent, 0.0);
        speaker->bTalking = 0;
        g_Panel.ClearSpeaker(speaker);
    }
    // Object dialogues read in file order even when random, matching StartDialogueLine.
    const bool random = s.pDialogue->bRandom && !s.hSpeaker;
    if (!random && !s.pLine->pNext) {
        if (Debug) g_Console.PrintFloat("End of dialogue, i == ", slot);
        // Reaching the last line is the only way a character or object dialogue ends with its end
        // phases and action.
        StopDialogue(slot, true);
        return;
    }
    if (random) {
        // A timer at or below zero starts a pause. For example, with a 2-second pause and
        // 0.5-second frames, it counts 1.5, 1.0, 0.5, 0.0, and the fourth frame draws. The timer
        // stays at or below zero, so the next line's end starts a fresh pause.
        if (s.fTimer <= 0.0f) {
            s.fTimer = RANDOM_PAUSE;
            return;
        }
        s.fTimer -= float(g_MainGame.m_fFrameTime);
        if (s.fTimer > 0.0f) return;
    }
    // A speaker walking a path or riding ends every dialogue it is in, with no end phases.
    if (speaker && (speaker->bWalkingPath || speaker->bRiding)) {
        if (Debug) g_Console.Print2(speaker->szName, " is walking. Stopping dialogue!");
        StopDialoguesWithActor(speaker, false);
        return;
    }
    // Null asks StartDialogueLine to draw the next random line.
    StartDialogueLine(slot, random ? nullptr : s.pLine->pNext);
}

// Only stops active slots that lack a dialogue or a line; no sounds or listeners are touched here.
void DialogueMgr::UpdateAllDialogueSoundsAndListeners() {
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i) {
        const strActiveDialogue& s = m_ActiveDialogues[i];
        if (s.bActive && (!s.pDialogue || !s.pLine)) StopDialogue(i, false);
    }
}

// ---- Stops --------------------------------------------------------------------------------------

// The actors are kept until the end phases are set: they are who the phases
// go to.
void DialogueMgr::StopDialogue(int slot, bool ended) {
    // Only the range is checked: an inactive slot is still cleared and the panel still gets the
    // empty message.
    if (slot < 0 || slot >= MAX_ACTIVE_DIALOGUES) return;
    strActiveDialogue& s = m_ActiveDialogues[slot];
    DeleteVoice(s.pSound);
    s.bActive = false;
    for (strpostac* a : s.pActors) {
        if (!a) continue;
        // A record no longer in use keeps no model to animate.
        if (!a->bUsed)
            g_Console.Print2(a->szName, " NOT USED!");
        else if (!a->bFakeHero)
            Face(a, kSilent, 0.0);
        a->bTalking = 0;
        g_PostacMgr.StopLookAt(a);
    }
    // Copied before the slot is reset, because the end phases go to these actors.
    strpostac* actors[NUM_ACTORS] = {s.pActors[0], s.pActors[1], s.pActors[2]};
    strdialogue* d = s.pDialogue;
    s = strActiveDialogue{};
    if (ended) {
        if (!d) {
            g_Console.Print("FATAL: !m_ActiveDialogues[iActiveDialogue].pDialogue");
        } else {
            if (Debug) g_Console.Print("Dialog zakonczony sukcesem, odpala fazy");
            // Each actor place has its own end phase. It is skipped for an absent actor or an
            // empty phase name.
            for (int k = 0; k < NUM_ACTORS; ++k)
                if (actors[k] && d->szEndPhase[k][0]) g_PostacMgr.SetFaza(actors[k], d->szEndPhase[k]);
            if (Debug) g_Console.Print("Po odpaleniu faz z dialogu.");
            if (d->szEndAction[0]) g_Engine.FireAction(d->szEndAction, 0);
        }
    }
    g_Panel.AddMessage("", nullptr);
}

void DialogueMgr::StopObjectDialogue(ObjectRecord* object, bool ended) {
    if (!object) return;
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i)
        if (m_ActiveDialogues[i].bActive && m_ActiveDialogues[i].hSpeaker == object) StopDialogue(i, ended);
}

void DialogueMgr::StopDialoguesWithActor(strpostac* actor, bool ended) {
    // Matches only the three actor places, so object dialogues are never stopped here. The panel's
    // speaker is cleared even when no slot matched.
    if (!actor) return;
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i) {
        const strActiveDialogue& s = m_ActiveDialogues[i];
        if (!s.bActive) continue;
        for (const strpostac* a : s.pActors)
            if (a == actor) {
                StopDialogue(i, ended);
                break;
            }
    }
    g_Panel.ClearSpeaker(actor);
}

// ---- The hero's dialogue ------------------------------------------------------------------------

namespace {

// Every living character whose hero byte holds the talking head stops
// talking when the player speaks or stops.
void ResetHeroHeads() {
    // Walks every character record. Clearing bHero after the reset means each head is silenced
    // only once until something else sets the byte again.
    for (strpostac& p : g_PostacMgr.m_Postacie) {
        if (!p.bUsed || p.bDead || !p.bHero) continue;
        Face(&p, kSilent, kHeroHeadBlend);
        p.bHero = 0;
    }
}

} // namespace

void DialogueMgr::StartHeroDialogue(const char* name) {
    if (!name || Halted()) return;
    // Only one hero dialogue runs at a time. The old one stops without its end action.
    if (m_bHeroActive) StopHeroDialogue(false);
    strherodialogue* d = m_Scripts.FindHero(name);
    if (!d) {
        g_Console.Print3("Dialogue ", name, " NOT found!");
        return;
    }
    m_bHeroActive = true;
    m_pHeroDialogue = d;
    m_pHeroLine = nullptr;
    // An empty hero dialogue stays active with a null line, and the next UpdateHeroDialogue stops
    // it.
    if (!d->pLines) {
        g_Console.Print3("HeroDialog ", name, " nie ma linii!");
        return;
    }
    StartHeroDialogueLine(FirstLine(d));
}

void DialogueMgr::StartHeroDialogueLine(strheroline* line) {
    // While halted, the current line is kept and the dialogue is not stopped.
    if (Halted()) return;
    if (!m_pHeroDialogue) {
        g_Console.Print("StartHeroDialogueLine NIE MA pDialogue");
        return;
    }
    if (!line) {
        StopHeroDialogue(false);
        return;
    }
    // Hero subtitles have no range test and no speaker.
    g_Panel.AddMessage(LineText(line->szKey), nullptr);
    DeleteVoice(m_pHeroSound);
    // Only GetDialogueVoiceFile with no speaker is asked, not the voice folders. With no sound,
    // the next update moves on at once.
    m_pHeroSound = g_SoundMgr.CreateSound(GetDialogueVoiceFile(nullptr, line->szKey, false));
    if (m_pHeroSound) {
        m_pHeroSound->bVoice = 1;
        g_SoundMgr.PlaySound(m_pHeroSound, false);
    }
    ResetHeroHeads();
    m_pHeroLine = line;
}

void DialogueMgr::UpdateHeroDialogue() {
    if (!m_pHeroLine) {
        StopHeroDialogue(false);
        return;
    }
    if (m_pHeroSound && g_SoundMgr.IsSoundPlaying(m_pHeroSound)) return;
    // The next line, or, after the last one, a stop that fires the end action.
    if (m_pHeroLine->pNext)
        StartHeroDialogueLine(m_pHeroLine->pNext);
    else
        StopHeroDialogue(true);
}

void DialogueMgr::StopHeroDialogue(bool ended) {
    // Heads are reset on every stop, whether or not it ended normally.
    ResetHeroHeads();
    m_bHeroActive = false;
    DeleteVoice(m_pHeroSound);
    strherodialogue* d = m_pHeroDialogue;
    m_pHeroDialogue = nullptr;
    m_pHeroLine = nullptr;
    if (ended) {
        if (!d)
            g_Console.Print("FATAL: !m_ActiveHeroDialogue.pDialogue");
        else if (d->szEndAction[0])
            g_Engine.FireAction(d->szEndAction, 0);
    }
    g_Panel.AddMessage("", nullptr);
}

// ---- Saves --------------------------------------------------------------------------------------

namespace {

// snprintf cuts a name that is too long to fit the field, leaving it terminated.
void Name(SavedName& to, const char* name) {
    to.bPresent = true;
    std::snprintf(to.szName, sizeof to.szName, "%s", name);
}

} // namespace

// Each slot is saved at its own index, and an inactive slot stays zeroed, that is, absent. Only
// names are saved, never the current line.
SavedDialogues DialogueMgr::Saved() const {
    SavedDialogues block{};
    for (int i = 0; i < MAX_ACTIVE_DIALOGUES; ++i) {
        const strActiveDialogue& s = m_ActiveDialogues[i];
        SavedSlot& to = block.slots[i];
        if (!s.bActive || !s.pDialogue) continue;
        to.bPresent = true;
        std::snprintf(to.szDialogue, sizeof to.szDialogue, "%s", s.pDialogue->szName);
        for (int k = 0; k < NUM_ACTORS; ++k)
            if (s.pActors[k]) Name(to.actors[k], s.pActors[k]->szName);
        // The object's name is saved through the same name field and length limit as a
        // character's.
        if (s.hSpeaker) Name(to.object, s.hSpeaker->szName);
    }
    if (m_bHeroActive && m_pHeroDialogue) Name(block.hero, m_pHeroDialogue->szName);
    return block;
}

void DialogueMgr::Save(std::FILE* f) const {
    WriteBlock(f, Saved());
}

// ---- The callers' entry points ------------------------------------------------------------------

void StartDialogue(const char* dialogue, strpostac* actor0, strpostac* actor1, strpostac* actor2) {
    // Forwards to the one manager; DialogueBlock's StartSaved goes through here.
    g_DialogueMgr.StartDialogue(dialogue, actor0, actor1, actor2);
}

void StartHeroDialogue(const char* name) {
    g_DialogueMgr.StartHeroDialogue(name);
}
