// Every world start puts up the loading screen, and while it stands the
// engine draws no world, the game's own update does not run and the level
// waits at its frame 200. A run that looks at the level as it is played
// ends the screen as a player does once the load is done: a key pressed and
// released (an unattended run would end it at frame 200, 200 frames on).
#pragma once

#include <gtest/gtest.h>

#include "app/CommandMgr.h"
#include "game/story/LoadScreen.h"
#include "platform/input/Input.h"

namespace loadingscreen {

inline void ReleaseAKey() {
    ASSERT_TRUE(g_LoadScreen.IsActive()) << "the world start puts the screen up";
    uint8_t& key = g_CommandMgr.m_KeyStates[input::dik::Space];
    key = 0x80;
    g_LoadScreen.Update();
    key = 0;
    g_LoadScreen.Update();
    ASSERT_FALSE(g_LoadScreen.IsActive()) << "a release after the load ends the screen";
}

} // namespace loadingscreen
