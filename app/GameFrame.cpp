/*
 * Holds one file-local Hooks copy; Install overwrites it and Installed returns it.
 */
#include "app/GameFrame.h"

namespace gameframe {

namespace {
// Default-constructed, so each hook starts as its no-op default.
Hooks g_Hooks;
} // namespace

const Hooks& Installed() {
    return g_Hooks;
}

void Install(const Hooks& hooks) {
    g_Hooks = hooks;
}

} // namespace gameframe
