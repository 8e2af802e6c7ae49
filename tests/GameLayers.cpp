// Test executables that link the whole game start its layers as the game
// executable does, before any test runs: the game frame and the other hooks
// are installed and every console row reaches its handler. Between tests the
// world's fixture puts the game's level state back.
#include <gtest/gtest.h>

#include "game/GameStart.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "tests/support/GameReset.h"

namespace {

class GameLayers : public ::testing::Environment {
  public:
    void SetUp() override { StartGameLayers(); }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new GameLayers);

} // namespace

void support::ResetAboveEngine() {
    g_MainGame.m_iLevelFrame = 0;
    g_MainGame.EndSequenceOff();
    g_GameAI.ResetVariables();
}

void support::SetLevelFrame(int32_t frame) {
    g_MainGame.m_iLevelFrame = frame;
}
