// Checkpoints of the save manager: an action's request writes the next
// "save\checkpointNNNN.sav" at the next frame (the last number overwritten
// once all exist), the load takes the newest back (asked by the player, it
// is made at the next frame), and without any there is one console line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Console.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "platform/os/Os.h"
#include "render/PostProcess.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "world/Engine.h"

namespace {

namespace fs = std::filesystem;

class Checkpoints : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_checkpoints_");
        fs::create_directories(dir_ / "save");
        os::SetStartDirectory(dir_.string());
        postProcess_ = g_PostProcess;
        levelFrame_ = g_MainGame.m_iLevelFrame;
        g_SaveMgr = CSaveMgr{};
    }
    void TearDown() override {
        g_PostProcess = postProcess_;
        g_MainGame.m_iLevelFrame = levelFrame_;
        g_SaveMgr = CSaveMgr{};
        UpdateBezier = UpdateModels = true;
        os::SetStartDirectory(saved_);
        fs::remove_all(dir_);
    }
    fs::path File(uint32_t n) const {
        char name[64];
        std::snprintf(name, sizeof name, "checkpoint%04u.sav", n);
        return dir_ / "save" / name;
    }

    std::string saved_;
    fs::path dir_;
    EPostProcess postProcess_;
    int32_t levelFrame_ = 0;
};

TEST_F(Checkpoints, EachRequestWritesTheNextFileAndTheLoadTakesTheNewest) {
    g_Console.ForgetRepeatedLines();
    g_Console.Print("-- checkpoints --");
    EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint());
    EXPECT_TRUE(support::PrintedSince("-- checkpoints --",
                                      [](const std::string& l) { return l == "No checkpoints to load!"; }));

    for (float tint : {0.25f, 0.5f}) {
        g_PostProcess.m_fRedTintTime = tint;
        g_SaveMgr.m_bCheckpointRequest = 1;
        g_SaveMgr.Update();
        EXPECT_EQ(g_SaveMgr.m_bCheckpointRequest, 0);
    }
    ASSERT_TRUE(fs::exists(File(0)));
    ASSERT_TRUE(fs::exists(File(1)));
    EXPECT_FALSE(fs::exists(File(2)));

    // Asked for, the load comes with the next frame.
    g_PostProcess.m_fRedTintTime = 0.0f;
    UpdateBezier = UpdateModels = false;
    g_SaveMgr.AskLoadLastCheckpoint();
    EXPECT_EQ(g_PostProcess.m_fRedTintTime, 0.0f);
    g_SaveMgr.Update();
    EXPECT_EQ(g_PostProcess.m_fRedTintTime, 0.5f);
    EXPECT_TRUE(g_SaveMgr.m_bJustLoaded);
    EXPECT_TRUE(UpdateBezier);
    EXPECT_TRUE(UpdateModels);
}

// Once the wait for continue is over, the game frames count from the load.
TEST_F(Checkpoints, TheSecondsSinceALoadCountFromItsFourthFrame) {
    g_SaveMgr.m_bCheckpointRequest = 1;
    g_SaveMgr.Update();
    ASSERT_TRUE(g_SaveMgr.LoadLastCheckpoint());
    EXPECT_TRUE(g_SaveMgr.m_bWaitForContinue);
    const float frameTime = g_Engine.m_fFrameTime;
    g_Engine.m_fFrameTime = 0.5f;
    g_SaveMgr.Update();
    EXPECT_EQ(g_SaveMgr.m_fSecondsSinceLoad, 0.0f) << "not while waiting";
    g_SaveMgr.m_bWaitForContinue = false;
    for (int frame = 1; frame <= 5; ++frame) {
        ++g_SaveMgr.m_dwFrameCounter;
        g_SaveMgr.Update();
        EXPECT_EQ(g_SaveMgr.m_fSecondsSinceLoad, frame < 4 ? 0.0f : 0.5f * float(frame - 3)) << frame;
    }
    g_Engine.m_fFrameTime = frameTime;
    g_SaveMgr.CloseWorld();
    EXPECT_FALSE(g_SaveMgr.m_bJustLoaded);
}

TEST_F(Checkpoints, WithAllThousandFilesTheLastIsOverwritten) {
    for (uint32_t n = 0; n < CSaveMgr::MAX_CHECKPOINTS; ++n)
        std::ofstream(File(n)) << "";
    g_SaveMgr.m_bCheckpointRequest = 1;
    g_SaveMgr.Update();
    EXPECT_EQ(fs::file_size(File(998)), 0u);
    EXPECT_GT(fs::file_size(File(999)), 0u);
}

} // namespace
