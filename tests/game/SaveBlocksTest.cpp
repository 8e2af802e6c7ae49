// The blocks of a save file in their order: the post-processing block, the
// characters' and then the environment block come after the camera's, so a load gives the
// settings back, the clear colour comes back through the camera's block,
// and "FogR/G/B" keep what the running world gave them; the mouse state
// (the view's yaw and pitch), the difficulty, the time speed and the
// drawing switches close the file.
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
#include "app/Mouse.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "platform/os/Os.h"
#include "render/EnvironmentSettings.h"
#include "render/PostProcess.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

namespace save_blocks_test {

namespace {

using savefiles::Parts;

// The whole file of the running game, taken apart.
Parts Composed() {
    Parts parts;
    EXPECT_TRUE(savefiles::Split(g_SaveMgr.Compose(false, "blocks"), &parts));
    return parts;
}

bool Load(const Parts& parts) {
    return g_SaveMgr.LoadFile("save\\blocks.sav", savefiles::Join(parts));
}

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
        savedMouse_ = g_Mouse.m_State;
        savedMouseCopy_ = g_Mouse.m_Saved;
        savedSettings_ = {Difficulty,  GlobalTimeSpeed, DrawSkylightLitObjects, DrawAmbientLitObjects,
                          UseSkyLight, DrawWater};
        levelFrame_ = g_MainGame.m_iLevelFrame;
    }
    void TearDown() override {
        g_SaveMgr = CSaveMgr{};
        g_MainGame.m_iLevelFrame = levelFrame_;
        g_Camera = savedCamera_;
        g_EnvironmentSettings = savedEnvironment_;
        g_Mouse.m_State = savedMouse_;
        g_Mouse.m_Saved = savedMouseCopy_;
        Difficulty = savedSettings_.difficulty;
        GlobalTimeSpeed = savedSettings_.timeSpeed;
        DrawSkylightLitObjects = savedSettings_.skylit;
        DrawAmbientLitObjects = savedSettings_.ambient;
        UseSkyLight = savedSettings_.sky;
        DrawWater = savedSettings_.water;
    }
    ECamera savedCamera_;
    EnvironmentSettings savedEnvironment_;
    EMouse::State savedMouse_, savedMouseCopy_;
    struct {
        int32_t difficulty;
        float timeSpeed;
        bool skylit, ambient, sky, water;
    } savedSettings_{};
    int32_t levelFrame_ = 0;
};

// Little-endian bytes of a double, by hand.
std::vector<uint8_t> DoubleBytes(uint64_t bits) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i)
        b[size_t(i)] = uint8_t(bits >> (8 * i));
    return b;
}

// The view the player had comes back with the file: the mouse state at its
// layout (buttons as 0, padding, ten doubles), the settings after it, and
// a load puts both back with no button held.
TEST_F(SaveBlocks, TheMouseStateAndTheSettingsCloseTheFileAndComeBack) {
    g_Mouse.m_State = {};
    g_Mouse.m_State.buttons[0] = g_Mouse.m_State.buttons[3] = 1;
    g_Mouse.m_State.yaw = 0.5;      // 0x3FE0000000000000
    g_Mouse.m_State.pitch = -0.25;  // 0xBFD0000000000000
    g_Mouse.m_State.wheel = 240.0;  // 0x406E000000000000
    g_Mouse.m_State.constant = 2.0; // 0x4000000000000000
    Difficulty = 2;
    GlobalTimeSpeed = 0.5f; // 0x3F000000
    DrawSkylightLitObjects = true;
    DrawAmbientLitObjects = false;
    UseSkyLight = true;
    DrawWater = false;
    const Parts parts = Composed();
    const savefiles::Bytes& tail = parts.blocks[savefiles::kMouseBlock];
    ASSERT_EQ(tail.size(), 88u);
    const std::vector<uint8_t> zeros8(8, 0);
    EXPECT_EQ(savefiles::Bytes(tail.begin(), tail.begin() + 8), zeros8) << "buttons as 0, then padding";
    const struct {
        size_t at;
        uint64_t bits;
    } doubles[] = {{8, 0x3FE0000000000000u},
                   {16, 0xBFD0000000000000u},
                   {24, 0x406E000000000000u},
                   {32, 0},
                   {40, 0},
                   {48, 0},
                   {56, 0},
                   {64, 0},
                   {72, 0},
                   {80, 0x4000000000000000u}};
    for (const auto& d : doubles)
        EXPECT_EQ(savefiles::Bytes(tail.begin() + long(d.at), tail.begin() + long(d.at) + 8),
                  DoubleBytes(d.bits))
            << "double at " << d.at;
    EXPECT_EQ(parts.blocks[savefiles::kDifficultyBlock], (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(parts.blocks[savefiles::kTimeSpeedBlock], (std::vector<uint8_t>{0, 0, 0, 0x3F}));
    EXPECT_EQ(parts.blocks[savefiles::kSwitchesBlock], (std::vector<uint8_t>{1, 0, 1, 0}));

    g_Mouse.m_State = {};
    g_Mouse.m_State.yaw = -1.0;
    g_Mouse.m_State.buttons[1] = 1;
    Difficulty = 0;
    GlobalTimeSpeed = 1.0f;
    DrawSkylightLitObjects = false;
    DrawAmbientLitObjects = true;
    UseSkyLight = false;
    DrawWater = true;
    EXPECT_TRUE(Load(parts));
    EXPECT_EQ(g_Mouse.m_State.yaw, 0.5);
    EXPECT_EQ(g_Mouse.m_State.pitch, -0.25);
    EXPECT_EQ(g_Mouse.m_State.wheel, 240.0);
    EXPECT_EQ(g_Mouse.m_State.constant, 2.0);
    for (uint8_t b : g_Mouse.m_State.buttons)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(g_Mouse.m_Saved.yaw, 0.5) << "the state read is the mouse's saved copy too";
    EXPECT_EQ(Difficulty, 2);
    EXPECT_EQ(GlobalTimeSpeed, 0.5f);
    EXPECT_TRUE(DrawSkylightLitObjects);
    EXPECT_FALSE(DrawAmbientLitObjects);
    EXPECT_TRUE(UseSkyLight);
    EXPECT_FALSE(DrawWater);
}

// A yaw that is no number and a time speed below 0 or no number are refused
// with a line; the running values stay and the load goes on.
TEST_F(SaveBlocks, AViewOrTimeSpeedThatIsNoNumberIsRefused) {
    g_Mouse.m_State = {};
    GlobalTimeSpeed = 1.0f;
    const Parts parts = Composed();
    constexpr size_t yawAt = 8, speedAt = 0;
    const struct {
        const char* name;
        size_t block;
        size_t at;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"NaN yaw", savefiles::kMouseBlock, yawAt, DoubleBytes(0x7FF8000000000000u),
         "Load: the mouse state holds no number; the view stays"},
        {"infinite yaw", savefiles::kMouseBlock, yawAt, DoubleBytes(0x7FF0000000000000u),
         "Load: the mouse state holds no number; the view stays"},
        {"NaN speed",
         savefiles::kTimeSpeedBlock,
         speedAt,
         {0x00, 0x00, 0xC0, 0x7F},
         "Load: the time speed is no speed; it stays"},
        {"speed -1",
         savefiles::kTimeSpeedBlock,
         speedAt,
         {0x00, 0x00, 0x80, 0xBF},
         "Load: the time speed is no speed; it stays"},
    };
    for (const auto& c : cases) {
        Parts bad = parts;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.blocks[c.block].begin() + long(c.at));
        g_Mouse.m_State.yaw = 1.25;
        GlobalTimeSpeed = 0.75f;
        g_Console.Print("-- bad save --");
        EXPECT_TRUE(Load(bad)) << c.name;
        const std::vector<std::string> lines = support::LinesSince("-- bad save --");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.name;
        EXPECT_EQ(g_Mouse.m_State.yaw, c.block == savefiles::kMouseBlock ? 1.25 : 0.0) << c.name;
        EXPECT_EQ(GlobalTimeSpeed, c.block == savefiles::kTimeSpeedBlock ? 0.75f : 1.0f) << c.name;
    }
}

TEST_F(SaveBlocks, TheEnvironmentComesBackAfterTheCamera) {
    g_EnvironmentSettings.SetFogColor(0x00204060u, 0);
    g_EnvironmentSettings.SetFogFar(3000.0f, 0);
    g_EnvironmentSettings.SetAmbientColor(0x00112233u, 2);
    g_EnvironmentSettings.EnableFog();
    const std::vector<uint8_t> environment = EnvironmentBlock();

    const Parts parts = Composed();
    // The drawing switches close the file, counted on their own.
    EXPECT_EQ(g_BytesWritten, 4u);
    EXPECT_EQ(parts.blocks[savefiles::kEnvironmentBlock], environment);

    // The running world changes its fog; the load restores the saved one.
    g_EnvironmentSettings.SetFogColor(0x00A0B0C0u, 0);
    g_EnvironmentSettings.SetFogFar(100.0f, 0);
    g_EnvironmentSettings.SetAmbientColor(0, 2);
    g_EnvironmentSettings.DisableFog();
    EXPECT_TRUE(Load(parts));
    EXPECT_EQ(g_BytesRead, 4u);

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

    const Parts parts = Composed();
    // The characters' block (a world without characters: its end byte 0)
    // follows the post-processing; the environment comes later.
    EXPECT_EQ(parts.blocks[savefiles::kCharacterBlock], (std::vector<uint8_t>{0}));
    EXPECT_EQ(parts.blocks[savefiles::kPostProcessBlock], postProcess);
    EXPECT_EQ(parts.blocks[savefiles::kEnvironmentBlock], environment);

    g_PostProcess.m_bBWOn = 0;
    g_PostProcess.m_fRedTintTime = 0.0f;
    g_PostProcess.SetAODepth(0.0f);
    EXPECT_TRUE(Load(parts));
    EXPECT_EQ(g_PostProcess.m_bBWOn, 1);
    EXPECT_EQ(g_PostProcess.m_fRedTintTime, 0.25f);
    EXPECT_EQ(g_PostProcess.m_fAODepth, 12.0f);
    g_PostProcess = saved;
}

} // namespace

} // namespace save_blocks_test
