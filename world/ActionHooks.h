// What an object's action effects and the services they use (the action
// interpreter, object services, respawners, the follow camera) reach in the
// actors and the game, one table per receiver. The dispatch (which field of
// an action calls what, in which order) stays in the world; these tables
// only carry the call across the layer. The game fills them at start-up
// (actionhooks::Install); until then each request does nothing and each read
// answers "none" (no character, no weapon, the player alive).
//
// The reads and writes the rest of the world shares with the effects (script
// variables set, cleared and tested, the player's position, object and
// health, the player moved by the world) are worldhooks' (WorldHooks.h).
#pragma once

#include <cstdint>

#include "app/HookTable.h"
#include "platform/math/Types.h"

struct FxDescription;
struct ItemDescription;
struct ObjectRecord;
struct orientation;
struct strPath;
struct strPlace;
struct strpostac;
struct strSound;

namespace actionhooks {

// Requests to the player and the setters of its flags.
struct Player {
    bool (*Dead)() = [] { return false; };
    void (*StartCountdown)(ObjectRecord* caller) = [](ObjectRecord*) {};
    void (*StopCountdown)() = [] {};
    void (*SetViewSmoothing)(float factor) = [](float) {};
    void (*RestrictToRadius)(float radius) = [](float) {};
    void (*EndRestriction)() = [] {};
    void (*StartBezier)(const char* startNode, bool running) = [](const char*, bool) {};
    void (*StopBezier)() = [] {};
    void (*SetSprintAllowed)(bool on) = [](bool) {};
    void (*SetJumpAllowed)(bool on) = [](bool) {};
    void (*SetHighJump)(bool on) = [](bool) {};
    void (*EnableWeapons)(bool on) = [](bool) {};
    void (*AttachToLadder)(ObjectRecord* ladder) = [](ObjectRecord*) {};
    void (*SetHealth)(float value, bool force) = [](float, bool) {};
    void (*HandleDeath)() = [] {};
    // A teleport: the position with the camera's copy of it, crouching in
    // the crouched movement mode, and no fall under way.
    void (*SetPosition)(const math::Vec3& position) = [](const math::Vec3&) {};
    void (*SetCrouched)() = [] {};
    void (*ResetFall)() = [] {};
    // A push added to the player's movement (a helicopter's downwash).
    void (*Push)(const math::Vec3& push) = [](const math::Vec3&) {};
};

// A character's objects: its bodies (the skinned mesh first) and the weapon
// it carries, each null where it has none.
struct CharacterObjects {
    static constexpr int BODIES = 3;
    ObjectRecord* hBodies[BODIES] = {};
    ObjectRecord* hWeapon = nullptr;
};

// The character table and the path graph of the respawners.
struct Characters {
    strpostac* (*Find)(const char* name, bool liveOnly) = [](const char*, bool) -> strpostac* {
        return nullptr;
    };
    // A used, living character with that id (never id 0) or of that name.
    strpostac* (*FindLivingById)(uint32_t id) = [](uint32_t) -> strpostac* { return nullptr; };
    bool (*LivesNamed)(const char* name) = [](const char*) { return false; };
    CharacterObjects (*Objects)(const strpostac* character) = [](const strpostac*) {
        return CharacterObjects();
    };
    void (*FacePoint)(strpostac* character, const math::Vec3& point) = [](strpostac*, const math::Vec3&) {};
    void (*Teleport)(const char* name, const math::Vec3& position) = [](const char*, const math::Vec3&) {};
    void (*RunTo)(const char* name, const char* target, const char* path, const char* phaseOnTarget,
                  const char* animation) = [](const char*, const char*, const char*, const char*,
                                              const char*) {};
    void (*Kill)(strpostac* character, const math::Vec3& blowPosition) = [](strpostac*, const math::Vec3&) {};
    void (*SetPhase)(const char* name, const char* phase) = [](const char*, const char*) {};
    void (*PlayVoiceWithSubtitle)(strSound* voice, const char* key) = [](strSound*, const char*) {};
    void (*Respawn)(const char* description, const math::Vec3& position, const orientation& o,
                    const char* phase, ObjectRecord* respawner) =
        [](const char*, const math::Vec3&, const orientation&, const char*, ObjectRecord*) {};
    void (*PreloadSounds)(const char* description) = [](const char*) {};
    // The path graph: a respawner's nearest path and place, found again by
    // the path's three identifying numbers and the place's index.
    void (*FindNearestPlace)(const math::Vec3& position, strPath** path,
                             strPlace** place) = [](const math::Vec3&, strPath** path, strPlace** place) {
        *path = nullptr;
        *place = nullptr;
    };
    strPath* (*FindPath)(int32_t a, int32_t b, int32_t c) = [](int32_t, int32_t, int32_t) -> strPath* {
        return nullptr;
    };
    strPlace* (*FindPlace)(strPath* path, int32_t index) = [](strPath*, int32_t) -> strPlace* {
        return nullptr;
    };
    static constexpr int PATH_IDS = 3;
    void (*PathIds)(const strPath* path, int32_t ids[PATH_IDS]) = [](const strPath*, int32_t ids[PATH_IDS]) {
        for (int i = 0; i < PATH_IDS; ++i)
            ids[i] = 0;
    };
    uint32_t (*PlaceIndex)(const strPlace* place) = [](const strPlace*) { return uint32_t(0); };
};

// What an object's shot reads of its weapon's description.
struct EnemyShot {
    uint32_t dwSounds = 0;
    uint32_t dwFx = 0;
    float fDelay = 0;
};

// Item descriptions and the weapons.
struct Items {
    const ItemDescription* (*FindDescription)(const char* name) = [](const char*) -> const ItemDescription* {
        return nullptr;
    };
    EnemyShot (*EnemyShotOf)(const ItemDescription* weapon) = [](const ItemDescription*) {
        return EnemyShot();
    };
    const char* (*EnemyShotSound)(const ItemDescription* weapon,
                                  uint32_t index) = [](const ItemDescription*, uint32_t) { return ""; };
    const FxDescription* (*EnemyShotFx)(const ItemDescription* weapon, uint32_t index) =
        [](const ItemDescription*, uint32_t) -> const FxDescription* { return nullptr; };
    void (*FireBullet)(const ItemDescription* weapon, const math::Vec3& muzzle, const orientation& direction,
                       ObjectRecord* shooter, int32_t target, float factor) =
        [](const ItemDescription*, const math::Vec3&, const orientation&, ObjectRecord*, int32_t, float) {};
    void (*FullAmmo)() = [] {};
};

// The HUD and the screen.
struct Hud {
    void (*FadeIn)(float seconds) = [](float) {};
    void (*FadeOut)(float seconds) = [](float) {};
    // The letterbox of cinematic views and the flag after it (no screen
    // shake while either is set).
    bool (*Letterbox)() = [] { return false; };
    bool (*SecondLetterbox)() = [] { return false; };
    void (*SetLetterbox)(bool on) = [](bool) {};
    void (*SetBlackout)(bool on) = [](bool) {};
    void (*SetBlur)(float blur) = [](float) {};
    void (*StartCutFade)() = [] {};
    void (*AddMessage)(const char* text) = [](const char*) {};
    void (*HighlightWaypoint)() = [] {};
};

// The script's actions run by name.
struct Script {
    void (*RunAction)(const char* name) = [](const char*) {};
};

// Objectives, dialogues, saves and the level's end.
struct Progress {
    void (*RequestCheckpoint)() = [] {};
    void (*AddHint)(const char* key) = [](const char*) {};
    void (*SetNewTask)(const char* key) = [](const char*) {};
    // A dialogue of characters (missing co-actors null), of an object, and
    // of the hero.
    void (*StartDialogue)(const char* name, strpostac* actor0, strpostac* actor1,
                          strpostac* actor2) = [](const char*, strpostac*, strpostac*, strpostac*) {};
    void (*StartObjectDialogue)(const char* name, ObjectRecord* speaker) = [](const char*, ObjectRecord*) {};
    void (*StartHeroDialogue)(const char* name) = [](const char*) {};
    // The level ends into the named world.
    void (*EndLevelInto)(const char* world) = [](const char*) {};
};

struct Hooks {
    Player player;
    Characters characters;
    Items items;
    Hud hud;
    Script script;
    Progress progress;
};

inline const Hooks& Installed() {
    return hooktable::g_Installed<Hooks>;
}

inline void Install(const Hooks& hooks) {
    hooktable::g_Installed<Hooks> = hooks;
}

} // namespace actionhooks
