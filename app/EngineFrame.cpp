/*
 * Holds the installed engine hooks: Install copies a set in and Installed returns it.
 */
#include "app/EngineFrame.h"

namespace engineframe {

namespace {
Hooks g_Hooks;
} // namespace

const Hooks& Installed() {
    return g_Hooks;
}

void Install(const Hooks& hooks) {
    g_Hooks = hooks;
}

} // namespace engineframe
