// Test executables that link the engine without the actors and the game
// start the engine's layers before any test runs, as the game's start-up
// does: its device hooks are registered and its console rows reach their
// handlers. Of the hooks the game fills, only the level frame answers, with
// the frame the world's fixtures set.
#include <gtest/gtest.h>

#include "app/GameFrame.h"
#include "tests/support/GameReset.h"
#include "world/EngineLayers.h"

namespace {

int32_t g_LevelFrame = 0;

class EngineLayers : public ::testing::Environment {
  public:
    void SetUp() override {
        StartEngineLayers();
        gameframe::Hooks frame;
        frame.LevelFrame = [] { return g_LevelFrame; };
        gameframe::Install(frame);
    }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineLayers);

} // namespace

void support::ResetAboveEngine() {
    g_LevelFrame = 0;
}

void support::SetLevelFrame(int32_t frame) {
    g_LevelFrame = frame;
}
