// What the player's source files share: the commands he reads, the level
// frames that gate him and the game layer's hooks.
#pragma once

#include <cstdint>

#include "actors/ActorHooks.h"
#include "app/CommandMgr.h"

namespace player {

// Commands of the key bindings the hero reads.
enum Command : int32_t {
    CMD_RUN = 1,
    CMD_FORWARD = 3,
    CMD_BACK = 4,
    CMD_LEFT = 5,
    CMD_RIGHT = 6,
    CMD_JUMP = 8,
    CMD_LASER = 9,
    CMD_MENU = 11,
    CMD_AIM = 14,
    CMD_SLOT = 15, // and the nine keys after it
    CMD_GRENADE = 16,
    CMD_KNIFE = 17,
    CMD_USE = 18,
    CMD_FIRE = 19,
    CMD_NEXT_WEAPON = 23,
    CMD_PREVIOUS_WEAPON = 24,
    CMD_RELOAD = 25,
    CMD_CROUCH = 34,
    CMD_DEBUG_CHARACTERS = 37,
    CMD_QUICK_SAVE = 66,
    CMD_LOAD_CHECKPOINT = 67,
    CMD_DEBUG_MODELS = 68,
    CMD_DEBUG_PATHS = 69,
    CMD_OBJECTIVE_LIST = 70,
    CMD_TASK = 71,
};

// The level frame from which the player acts.
constexpr int32_t kPlayerFromFrame = 150;
constexpr float kMaxPitch = 1.5358899f; // 88 degrees

inline const actorhooks::Hooks& Game() {
    return actorhooks::Installed();
}

inline int32_t LevelFrame() {
    return Game().LevelFrame();
}

// Whether the command is held now and was not the frame before; `held`
// keeps the state for the next frame.
inline bool FirstHeld(int32_t command, bool* held, int32_t offset = 0) {
    const bool now = IsCommandActive(command, offset);
    const bool first = now && !*held;
    *held = now;
    return first;
}

} // namespace player
