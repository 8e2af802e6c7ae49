// The blocks of a save file in their order: the post-processing block, the
// characters' and then the environment block come after the camera's, so a load gives the
// settings back, the clear colour comes back through the camera's block,
// and "FogR/G/B" keep what the running world gave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "game/SaveMgr.h"
#include "platform/os/Os.h"
#include "render/EnvironmentSettings.h"
#include "render/PostProcess.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

namespace {

std::vector<uint8_t> Bytes(std::FILE* f) {
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    return bytes;
}

std::vector<uint8_t> EnvironmentBlock() {
    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    g_EnvironmentSettings.Save(f);
    std::vector<uint8_t> bytes = Bytes(f);
    fOwner.Close();
    return bytes;
}

class SaveBlocks : public ::testing::Test {
  protected:
    void SetUp() override {
        savedCamera_ = g_Camera;
        savedEnvironment_ = g_EnvironmentSettings;
    }
    void TearDown() override {
        g_Camera = savedCamera_;
        g_EnvironmentSettings = savedEnvironment_;
    }
    ECamera savedCamera_;
    EnvironmentSettings savedEnvironment_;
};

TEST_F(SaveBlocks, TheEnvironmentComesBackAfterTheCamera) {
    g_EnvironmentSettings.SetFogColor(0x00204060u, 0);
    g_EnvironmentSettings.SetFogFar(3000.0f, 0);
    g_EnvironmentSettings.SetAmbientColor(0x00112233u, 2);
    g_EnvironmentSettings.EnableFog();
    const std::vector<uint8_t> environment = EnvironmentBlock();

    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    g_SaveMgr.WriteBlocks(f);
    // The environment block closes the file, counted on its own.
    EXPECT_EQ(g_BytesWritten, EnvironmentSettings::SAVE_BLOCK_SIZE);
    const std::vector<uint8_t> file = Bytes(f);
    ASSERT_GT(file.size(), environment.size());
    EXPECT_EQ(std::vector<uint8_t>(file.end() - long(environment.size()), file.end()), environment);

    // The running world changes its fog; the load restores the saved one.
    g_EnvironmentSettings.SetFogColor(0x00A0B0C0u, 0);
    g_EnvironmentSettings.SetFogFar(100.0f, 0);
    g_EnvironmentSettings.SetAmbientColor(0, 2);
    g_EnvironmentSettings.DisableFog();
    std::rewind(f);
    g_SaveMgr.ReadBlocks(f);
    EXPECT_EQ(std::ftell(f), long(file.size()));
    EXPECT_EQ(g_BytesRead, EnvironmentSettings::SAVE_BLOCK_SIZE);
    fOwner.Close();

    EXPECT_EQ(EnvironmentBlock(), environment);
    EXPECT_EQ(g_Camera.GetBackgroundColor(), 0x00204060u);
    EXPECT_FLOAT_EQ(g_Console.FindVariable("FogR")->fValue, 160.0f);
    EXPECT_FLOAT_EQ(g_Console.FindVariable("FogG")->fValue, 176.0f);
    EXPECT_FLOAT_EQ(g_Console.FindVariable("FogB")->fValue, 192.0f);
}

TEST_F(SaveBlocks, ThePostProcessingBlockLiesBetweenTheCameraAndTheEnvironment) {
    const EPostProcess saved = g_PostProcess;
    g_PostProcess.m_bBWOn = 1;
    g_PostProcess.m_fRedTintTime = 0.25f;
    g_PostProcess.SetAODepth(12.0f);
    os::File blockOwner(std::tmpfile());
    std::FILE* block = blockOwner.get();
    g_PostProcess.Save(block);
    const std::vector<uint8_t> postProcess = Bytes(block);
    blockOwner.Close();
    ASSERT_EQ(postProcess.size(), EPostProcess::SaveBlockBytes(g_PostProcess.m_dwNumBWObjects));
    const std::vector<uint8_t> environment = EnvironmentBlock();

    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    g_SaveMgr.WriteBlocks(f);
    const std::vector<uint8_t> file = Bytes(f);
    // The characters' block (a world without characters: its end byte 0)
    // lies between the post-processing and the environment.
    const size_t characters = file.size() - environment.size() - 1;
    EXPECT_EQ(file[characters], 0);
    const size_t at = characters - postProcess.size();
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(characters)), postProcess);

    g_PostProcess.m_bBWOn = 0;
    g_PostProcess.m_fRedTintTime = 0.0f;
    g_PostProcess.SetAODepth(0.0f);
    std::rewind(f);
    g_SaveMgr.ReadBlocks(f);
    EXPECT_EQ(std::ftell(f), long(file.size()));
    EXPECT_EQ(g_PostProcess.m_bBWOn, 1);
    EXPECT_EQ(g_PostProcess.m_fRedTintTime, 0.25f);
    EXPECT_EQ(g_PostProcess.m_fAODepth, 12.0f);
    fOwner.Close();
    g_PostProcess = saved;
}

// A file cut inside a block ends the load there, with a line naming the
// block; nothing after it is read.
TEST_F(SaveBlocks, ACutFileEndsTheLoadNamingTheBlockItEndsIn) {
    using savefiles::Written;
    const size_t objects = Written([](std::FILE* f) { g_Engine.Save(f); }).size();
    const size_t layer = Written([](std::FILE* f) { g_EngineObject.Save(f); }).size();
    const size_t items = Written([](std::FILE* f) { g_ItemMgr.Save(f); }).size();
    const size_t weapons = Written([](std::FILE* f) { g_WeaponMgr.Save(f); }).size();
    const savefiles::Bytes file = Written([](std::FILE* f) { g_SaveMgr.WriteBlocks(f); });
    const size_t itemsAt = objects + layer;
    const struct {
        size_t cut;
        const char* line;
    } cases[] = {
        {itemsAt, "Load: the item block ends early"},
        {itemsAt + items + 5, "Load: the weapon block ends early"},
        {itemsAt + items + weapons + 100, "Load: the player block ends early"},
        {file.size() - 2, "Load: the environment block ends early"},
    };
    const EnvironmentSettings environment = g_EnvironmentSettings;
    for (const auto& c : cases) {
        g_Console.Print("-- cut save --");
        os::File in = savefiles::Stream(savefiles::Cut(file, c.cut));
        EXPECT_FALSE(g_SaveMgr.ReadBlocks(in.get())) << c.line;
        const std::vector<std::string> lines = support::LinesSince("-- cut save --");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) {
                                    return l.find("ends early") != std::string::npos &&
                                           l.rfind("Load: the ", 0) == 0;
                                }),
                  1)
            << c.line;
    }
    g_EnvironmentSettings = environment;
    os::File whole = savefiles::Stream(file);
    EXPECT_TRUE(g_SaveMgr.ReadBlocks(whole.get()));
}

} // namespace
