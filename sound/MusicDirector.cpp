/*
 * Picks the level's music from the characters near the player and plays it through the sound
 * manager. PlayMusic is the single path that stops whatever plays, clears the director's flags and
 * starts a file. Update runs once per frame on one tally from CountNearbyEnemies: it ends calm
 * action music with the gong, cuts the dark loop when someone notices the player, waits for the
 * current music to finish, then counts down to start an action loop. The state shared across
 * frames is m_bPlaying, m_bActionLoop, m_bDark and the two timers.
 */
#include "sound/MusicDirector.h"

#include <cstring>

#include "app/CommandMgr.h"
#include "app/FileHelpers.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "sound/SoundWorld.h"

MusicDirector g_MusicDirector;

namespace {

// The keep variable holds the calm time at 0 in Update. The forbid variable resets the action
// countdown there, and lets any PlayMusic request through.
constexpr const char* kKeepAction = "wymus_muzyke";
constexpr const char* kForbidAction = "zabron_muzyke";

struct LevelLoop {
    const char* world;
    const char* loop;
};

// Rows are matched to the world file without regard to case. ActionLoopRow indexes the same rows,
// and a world with no row gets a random one.
constexpr LevelLoop kLevelLoops[] = {
    {"worlds\\level_01.w", "music\\loop\\loopAction04.ogg"},
    {"worlds\\level_02.w", "music\\loop\\loopAction05.ogg"},
    {"worlds\\level_03.w", "music\\loop\\loopAction05.ogg"},
    {"worlds\\level_04.w", "music\\loop\\loopAction02.ogg"},
    {"worlds\\level_05.w", "music\\loop\\loopAction05.ogg"},
    {"worlds\\level_06.w", "music\\loop\\loopAction05.ogg"},
    {"worlds\\level_07.w", "music\\loop\\loopAction04.ogg"},
    {"worlds\\level_08.w", "music\\loop\\loopAction02.ogg"},
    {"worlds\\level_09.w", "music\\loop\\loopAction05.ogg"},
    {"worlds\\level_10.w", "music\\loop\\loopAction04.ogg"},
    {"worlds\\test.w", "music\\loop\\loopAction03.ogg"},
};
// Bounds ActionLoopRow and is the modulus of the random row pick in Update.
constexpr int kNumLevelLoops = int(sizeof kLevelLoops / sizeof kLevelLoops[0]);

bool ScriptVariable(const char* name) {
    return soundworld::Installed().ScriptVariable(name);
}

// The tally of the characters within a range.
struct NearbyTally {
    float range = 0;
    int counted = 0;
    bool alerted = false;
    bool alarm = false;
};

// Written as !(d <= range) so a NaN distance is skipped. An alerted character sets alerted before
// the marker and fake_hero exclusions, so it can mark the tally alerted without being counted;
// only counted characters can raise the alarm.
void TallyCharacter(const soundworld::Character& p, void* context) {
    NearbyTally& t = *static_cast<NearbyTally*>(context);
    if (!p.bActive) return;
    if (!(p.fDistanceToPlayer <= t.range)) return;
    if (p.bAlerted) t.alerted = true;
    if (p.bOnMarker) return;
    if (StrCmpNoCase(p.szName, "fake_hero") == 0) return;
    ++t.counted;
    if (p.bAlarm) t.alarm = true;
}

} // namespace

const char* MusicDirector::LevelActionLoop(const char* worldFile) {
    if (!worldFile) return nullptr;
    for (const LevelLoop& l : kLevelLoops)
        if (StrCmpNoCase(l.world, worldFile) == 0) return l.loop;
    return nullptr;
}

const char* MusicDirector::ActionLoopRow(int i) {
    return i >= 0 && i < kNumLevelLoops ? kLevelLoops[i].loop : nullptr;
}

void MusicDirector::Init() {
    m_fActionCountdown = ACTION_DELAY;
    m_szCurrentFile[0] = 0;
    m_bLoop = 0;
    m_bPlaying = 0;
    m_bDark = 0;
    m_bActionLoop = 0;
    soundworld::Installed().UnsetScriptVariable(kForbidAction);
    soundworld::Installed().UnsetScriptVariable(kKeepAction);
    // Read now, with the rest of the world, not on the frame the fight starts.
    VisitChoices(soundworld::Installed().CurrentWorld(),
                 [](const char* file) { g_SoundMgr.PreloadMusic(file); });
}

void MusicDirector::PlayMusic(const char* fileName, bool loop, bool force) {
    // A refused request leaves the current action music untouched, because it returns before
    // anything is stopped.
    if (m_bPlaying && m_bActionLoop && !force && !ScriptVariable(kForbidAction)) return;

    // The music is stopped and the flags cleared before the file is checked, so a rejected file
    // name leaves silence.
    m_szCurrentFile[0] = 0;
    m_bPlaying = 0;
    m_bActionLoop = 0;
    g_SoundMgr.Music_Stop();
    g_SoundMgr.Music_Release();
    g_SoundMgr.Music_SetVolume(MusicVolume);
    g_SoundMgr.SetVolume(SoundVolume);

    if (!fileName || !*fileName || !MusicEnabled || !g_SoundMgr.MusicFileExists(fileName) ||
        std::strlen(fileName) < 4)
        return;
    // Names longer than FILE_LEN - 1 characters are kept truncated, but the full name is what gets
    // played.
    std::strncpy(m_szCurrentFile, fileName, FILE_LEN - 1);
    m_szCurrentFile[FILE_LEN - 1] = 0;
    g_SoundMgr.Music_Play(fileName, loop);
    g_SoundMgr.Music_SetVolume(MusicVolume);
    m_bLoop = loop ? 1 : 0;
    m_fCalmTime = 0;
    m_bPlaying = 1;
}

void MusicDirector::StopMusic() {
    // The file and m_bPlaying are kept, so ResumeMusic can start the same file again from its
    // beginning.
    if (!m_szCurrentFile[0]) return;
    g_SoundMgr.Music_Stop();
    g_SoundMgr.Music_Release();
}

void MusicDirector::ResumeMusic() {
    if (!m_szCurrentFile[0]) return;
    g_SoundMgr.Music_Play(m_szCurrentFile, m_bLoop != 0);
    g_SoundMgr.Music_Resume();
    g_SoundMgr.Music_SetVolume(MusicVolume);
}

void MusicDirector::Destroy() {
    PlayMusic(nullptr, false, false);
    soundworld::Installed().UnsetScriptVariable(kForbidAction);
    soundworld::Installed().UnsetScriptVariable(kKeepAction);
}

int MusicDirector::CountNearbyEnemies(float range, int* count) {
    // Returns before the tally, so *count is not written in these cases.
    if (soundworld::Installed().IntroRunning() || soundworld::Cinematic()) return 0;
    NearbyTally t;
    t.range = range;
    soundworld::Installed().VisitCharacters(&TallyCharacter, &t);
    if (count) *count = t.counted;
    // Checked before the alarm: counted enemies with no alerted character give -1 even when one of
    // them raises the alarm.
    if (t.counted > 0 && !t.alerted) return -1;
    if (t.alarm) return 2;
    return t.counted > 0 ? 1 : 0;
}

void MusicDirector::Update() {
    const float dt = soundworld::Installed().FrameTime();
    // One tally of the characters a frame: nothing below changes them.
    const int near = CountNearbyEnemies(NEAR_RANGE, nullptr);

    if (m_bPlaying && m_bActionLoop) {
        // Calm time grows only on frames with nobody near. Frames with enemies near leave it
        // unchanged rather than resetting it, so calm frames add up across interruptions.
        if (near == 0) m_fCalmTime = ScriptVariable(kKeepAction) ? 0.0f : m_fCalmTime + dt;
        if (m_fCalmTime > CALM_SECONDS) {
            // Forced and not looping. PlayMusic clears m_bActionLoop, so the following frames only
            // wait for the gong to end.
            PlayMusic(GONG, false, true);
            return;
        }
    }

    if (m_bPlaying) {
        if (m_bDark && near > 0) {
            // Someone noticed the player: the dark loop gives way at once.
            g_SoundMgr.Music_Stop();
            g_SoundMgr.Music_Release();
            // A zero countdown lets the action music start without a further delay once the checks
            // below pass.
            m_fActionCountdown = 0;
            m_bPlaying = 0;
        }
        // No new choice is made while any music is still playing.
        if (g_SoundMgr.Music_IsPlaying()) return;
        g_SoundMgr.Music_Stop();
        g_SoundMgr.Music_Release();
        m_bPlaying = 0;
    }

    // Before this frame the countdown is neither reset nor run.
    if (soundworld::LevelFrame() < ACTION_FRAME) return;
    if (near == 0 || ScriptVariable(kForbidAction)) {
        // Reset on every frame with nobody near, so enemies must stay near for the whole delay.
        m_fActionCountdown = ACTION_DELAY;
        return;
    }
    m_fActionCountdown -= dt;
    if (m_fActionCountdown > 0) return;

    const char* file = LevelActionLoop(soundworld::Installed().CurrentWorld());
    if (!file) file = ActionLoopRow(os::Rand() % kNumLevelLoops);
    m_bDark = 0;
    // The alarm loop and the dark loop take the place of the level's loop.
    if (near == 2) {
        file = ALARM_LOOP;
    } else if (near == -1) {
        file = DARK_LOOP;
        m_bDark = 1;
    }
    // The action music loops, and ends whatever else was playing.
    PlayMusic(file, true, true);
    // Set after the call because PlayMusic clears it.
    m_bActionLoop = 1;
}
