// The blocks of a save file in their order: the post-processing block, the
// characters' and then the environment block come after the camera's, so a load gives the
// settings back, the clear colour comes back through the camera's block,
// and "FogR/G/B" keep what the running world gave them; the mouse state
// (the view's yaw and pitch) and the settings tail close the file.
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
#include "game/SaveMgr.h"
#include "game/frame/MainGame.h"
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

// What follows the environment block: the 88-byte mouse state, then the
// difficulty (4), the time speed (4) and four switches (1 each).
constexpr size_t kMouseBytes = 88, kSettingsBytes = 12, kTail = kMouseBytes + kSettingsBytes;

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
    }
    void TearDown() override {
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
    const savefiles::Bytes file = savefiles::Written([](std::FILE* f) { g_SaveMgr.WriteBlocks(f); });
    ASSERT_GT(file.size(), kTail);
    const savefiles::Bytes tail(file.end() - long(kTail), file.end());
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
    EXPECT_EQ(savefiles::U32At(tail, 88), 2u);
    EXPECT_EQ(savefiles::U32At(tail, 92), 0x3F000000u);
    EXPECT_EQ(savefiles::Bytes(tail.begin() + 96, tail.end()), (std::vector<uint8_t>{1, 0, 1, 0}));

    g_Mouse.m_State = {};
    g_Mouse.m_State.yaw = -1.0;
    g_Mouse.m_State.buttons[1] = 1;
    Difficulty = 0;
    GlobalTimeSpeed = 1.0f;
    DrawSkylightLitObjects = false;
    DrawAmbientLitObjects = true;
    UseSkyLight = false;
    DrawWater = true;
    os::File in = savefiles::Stream(file);
    EXPECT_TRUE(g_SaveMgr.ReadBlocks(in.get()));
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
    const savefiles::Bytes file = savefiles::Written([](std::FILE* f) { g_SaveMgr.WriteBlocks(f); });
    const size_t yawAt = file.size() - kTail + 8, speedAt = file.size() - kSettingsBytes + 4;
    const struct {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"NaN yaw", yawAt, DoubleBytes(0x7FF8000000000000u),
         "Load: the mouse state holds no number; the view stays"},
        {"infinite yaw", yawAt, DoubleBytes(0x7FF0000000000000u),
         "Load: the mouse state holds no number; the view stays"},
        {"NaN speed", speedAt, {0x00, 0x00, 0xC0, 0x7F}, "Load: the time speed is no speed; it stays"},
        {"speed -1", speedAt, {0x00, 0x00, 0x80, 0xBF}, "Load: the time speed is no speed; it stays"},
    };
    for (const auto& c : cases) {
        savefiles::Bytes bad = file;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        g_Mouse.m_State.yaw = 1.25;
        GlobalTimeSpeed = 0.75f;
        g_Console.Print("-- bad save --");
        os::File in = savefiles::Stream(bad);
        EXPECT_TRUE(g_SaveMgr.ReadBlocks(in.get())) << c.name;
        const std::vector<std::string> lines = support::LinesSince("-- bad save --");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.name;
        EXPECT_EQ(g_Mouse.m_State.yaw, c.at == yawAt ? 1.25 : 0.0) << c.name;
        EXPECT_EQ(GlobalTimeSpeed, c.at == speedAt ? 0.75f : 1.0f) << c.name;
    }
}

TEST_F(SaveBlocks, TheEnvironmentComesBackAfterTheCamera) {
    g_EnvironmentSettings.SetFogColor(0x00204060u, 0);
    g_EnvironmentSettings.SetFogFar(3000.0f, 0);
    g_EnvironmentSettings.SetAmbientColor(0x00112233u, 2);
    g_EnvironmentSettings.EnableFog();
    const std::vector<uint8_t> environment = EnvironmentBlock();

    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    g_SaveMgr.WriteBlocks(f);
    // The settings close the file, counted on their own.
    EXPECT_EQ(g_BytesWritten, kSettingsBytes);
    const std::vector<uint8_t> file = Bytes(f);
    ASSERT_GT(file.size(), environment.size() + kTail);
    const auto environmentEnd = file.end() - long(kTail);
    EXPECT_EQ(std::vector<uint8_t>(environmentEnd - long(environment.size()), environmentEnd), environment);

    // The running world changes its fog; the load restores the saved one.
    g_EnvironmentSettings.SetFogColor(0x00A0B0C0u, 0);
    g_EnvironmentSettings.SetFogFar(100.0f, 0);
    g_EnvironmentSettings.SetAmbientColor(0, 2);
    g_EnvironmentSettings.DisableFog();
    std::rewind(f);
    g_SaveMgr.ReadBlocks(f);
    EXPECT_EQ(std::ftell(f), long(file.size()));
    EXPECT_EQ(g_BytesRead, kSettingsBytes);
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
    const size_t characters = file.size() - kTail - environment.size() - 1;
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
    const size_t frame = Written([](std::FILE* f) { g_MainGame.Save(f); }).size();
    const size_t items = Written([](std::FILE* f) { g_ItemMgr.Save(f); }).size();
    const size_t weapons = Written([](std::FILE* f) { g_WeaponMgr.Save(f); }).size();
    const savefiles::Bytes file = Written([](std::FILE* f) { g_SaveMgr.WriteBlocks(f); });
    const size_t itemsAt = objects + layer + frame;
    const struct {
        size_t cut;
        const char* line;
    } cases[] = {
        {objects + layer + 2, "Load: the game-frame block ends early"},
        {itemsAt, "Load: the item block ends early"},
        {itemsAt + items + 5, "Load: the weapon block ends early"},
        {itemsAt + items + weapons + 100, "Load: the player block ends early"},
        {file.size() - kTail - 2, "Load: the environment block ends early"},
        {file.size() - kSettingsBytes - 40, "Load: the mouse block ends early"},
        {file.size() - 2, "Load: the settings block ends early"},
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

} // namespace save_blocks_test
