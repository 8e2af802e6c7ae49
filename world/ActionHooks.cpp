/*
 * Keeps one Hooks table here; Install copies a table in and Installed returns it.
 */
#include "world/ActionHooks.h"

namespace actionhooks {

namespace {
Hooks g_Hooks;
} // namespace

const Hooks& Installed() {
    return g_Hooks;
}

void Install(const Hooks& hooks) {
    g_Hooks = hooks;
}

} // namespace actionhooks
