// What the player, characters and weapons read of the game layer and ask of
// it, gathered in one place so that those calls stay few and visible: the
// level frame, the menu, cut-scenes and the intro, the HUD's fade, letterbox
// and hints, the save manager's load steps and checkpoints, the objectives'
// keys, the HUD's pickup record, weapon bar and scope views, the script's
// variables, the dialogues and the bullets' hit handler. The actors sit
// below the game: the game fills these hooks at start-up
// (actorhooks::Install). Until then each read answers as if no level ran
// (frame 0, nothing open, nothing shown) and each request does nothing.
#pragma once

#include <cstdint>

#include "app/HookTable.h"
#include "platform/math/Types.h"

struct ItemDescription;
struct ItemSlot;
struct ObjectRecord;
struct strpostac;
struct SegmentHit;

namespace actorhooks {

struct Hooks {
    // Frames since the current world was opened.
    int32_t (*LevelFrame)() = [] { return int32_t(0); };
    bool (*MenuOpen)() = [] { return false; };
    void (*OpenMenu)() = [] {};
    bool (*CutSceneRunning)() = [] { return false; };
    // The menu key that skipped a cut-scene is still held.
    bool (*MenuKeyConsumed)() = [] { return false; };
    bool (*IntroRunning)() = [] { return false; };
    // The HUD's fade to black (0 none .. 1 black), its letterbox and the
    // flag after it.
    float (*HudFade)() = [] { return 0.0f; };
    bool (*Letterbox)() = [] { return false; };
    bool (*SecondLetterbox)() = [] { return false; };
    // The HUD's hit indicator points toward the source of a hit.
    void (*ShowHitDirection)(const math::Vec3& source) = [](const math::Vec3&) {};
    // The HUD's hints under the crosshair: all cleared, then the use hint
    // with the object's can-run state (1 ready, 2 waiting).
    void (*ClearHints)() = [] {};
    void (*ShowUseHint)(int32_t canRun) = [](int32_t) {};
    // The crosshair's colour: a character under it, friendly or not.
    void (*ShowAimTarget)(bool friendly) = [](bool) {};
    // A save game is being loaded and its step counter is below `step`.
    bool (*LoadingBeforeStep)(uint32_t step) = [](uint32_t) { return false; };
    void (*LoadLastCheckpoint)() = [] {};
    void (*QuickSave)() = [] {};
    // A save game was loaded into this world, and the seconds since.
    bool (*JustLoaded)() = [] { return false; };
    float (*SecondsSinceLoad)() = [] { return 1e9f; };
    // The HUD records an item picked up.
    void (*ShowPickup)(const ItemSlot* item) = [](const ItemSlot*) {};
    // The HUD's sniper and binocular views, the weapon bar shown at each
    // draw, and the three scope flags (sniper, MP sight, launcher sight).
    bool (*SniperView)() = [] { return false; };
    bool (*BinocularView)() = [] { return false; };
    void (*ShowWeaponBar)() = [] {};
    void (*SetScopeFlags)(bool sniper, bool mp, bool launcher) = [](bool, bool, bool) {};
    // A bullet's hit, whoever fired it, handed to the game's hit handler
    // (the weapon, the segment test's record, the shooter, two values passed
    // on, the damage factor).
    void (*OnBulletHit)(const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter, int32_t,
                        int32_t, float factor) = [](const ItemDescription*, const SegmentHit*, ObjectRecord*,
                                                    int32_t, int32_t, float) {};
    // The level's "clear_weapons" flag: nothing is carried over into it.
    bool (*ClearWeaponsLevel)() = [] { return false; };
    // The level's "no_clip" flag: the player flies once the level has run a while.
    bool (*NoClipLevel)() = [] { return false; };
    // The objective list and current task keys.
    void (*ShowObjectiveList)() = [] {};
    void (*ShowTask)() = [] {};
    // The voice files of a dialogue and of a hero dialogue, preloaded.
    void (*PreloadDialogue)(const char* name) = [](const char*) {};
    void (*PreloadHeroDialogue)(const char* name) = [](const char*) {};
    // The script's variables, set or cleared by a character's phase (the
    // setter is its model, for the log).
    void (*SetVariable)(const char* name, ObjectRecord* setter) = [](const char*, ObjectRecord*) {};
    void (*UnsetVariable)(const char* name, ObjectRecord* setter) = [](const char*, ObjectRecord*) {};
    // Dialogues a phase starts (missing co-actors null) or stops; the
    // actors are written to (their talking heads and end phases). `ended`
    // stops a dialogue as if it had reached its end.
    void (*StartDialogue)(const char* name, strpostac* actor0, strpostac* actor1,
                          strpostac* actor2) = [](const char*, strpostac*, strpostac*, strpostac*) {};
    void (*StartHeroDialogue)(const char* name) = [](const char*) {};
    void (*StopDialoguesWithActor)(strpostac* actor, bool ended) = [](strpostac*, bool) {};

    // hits and deaths: a protected character's death fails the mission
    // (with the reason), the player's kills are counted, and a script
    // variable named like a dead character keeps its body.
    void (*SetMissionFailed)(int32_t reason) = [](int32_t) {};
    void (*CountKill)() = [] {};
    bool (*VariableSet)(const char* name) = [](const char*) { return false; };
    // engagement and voices: a subtitle on the HUD with its speaker (null
    // for none), a speaker gone from the subtitles, and the HUD's marker of
    // a character's shot at its muzzle.
    void (*AddMessage)(const char* text, const strpostac* speaker) = [](const char*, const strpostac*) {};
    void (*ClearSpeaker)(const strpostac* speaker) = [](const strpostac*) {};
    void (*AddShotMarker)(const math::Vec3& muzzle) = [](const math::Vec3&) {};
    // cover, bots and the finale's ladder: the objectives' new task.
    void (*SetNewTask)(const char* key) = [](const char*) {};
    // A dying or deleted character leaves the ambient chatter; the finale's
    // final cut starts (its general dies, or lands from the ladder once too
    // often); the HUD shows the text of a key as its subtitle.
    void (*RemoveFromChatter)(const strpostac* character) = [](const strpostac*) {};
    void (*BeginFinalCut)() = [] {};
    // The finale's ladder grip, where the hanging general is pulled to;
    // false while no finale runs.
    bool (*LadderGrip)(math::Vec3* out) = [](math::Vec3*) { return false; };
    void (*ShowSubtitle)(const char* key) = [](const char*) {};
};

inline const Hooks& Installed() {
    return hooktable::g_Installed<Hooks>;
}

inline void Install(const Hooks& hooks) {
    hooktable::g_Installed<Hooks> = hooks;
}

} // namespace actorhooks
