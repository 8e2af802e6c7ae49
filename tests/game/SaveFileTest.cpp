// The save file of the save manager: its header and framed blocks at their
// byte offsets from a hand-built state, the order the owners write and read
// in, a reader that leaves or overruns its frame, a write that fails (a full
// disk, a read-only folder) leaving the old save as it was, the refused
// names and the refusals of a dead player and a cinematic, checkpoints with
// gaps, and the wait for the continue command.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/Objective.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "tests/FilePermissions.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestDir.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace save_file_test {

namespace {

namespace fs = std::filesystem;
using savefiles::Bytes;
using savefiles::Parts;

constexpr const char* kMark = "-- save file test --";

void FixedTime(uint8_t out[savefile::TIME_BYTES]) {
    for (uint32_t i = 0; i < savefile::TIME_BYTES; ++i)
        out[i] = uint8_t(0xA0 + i);
}

class SaveFile : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_save_file_");
        fs::create_directories(dir_ / "save");
        os::SetStartDirectory(dir_.string());
        levelFrame_ = g_MainGame.m_iLevelFrame;
        std::memcpy(world_, g_Engine.m_szCurrentWorld, sizeof world_);
        std::memcpy(title_, g_Engine.m_szWorldTitle, sizeof title_);
        settings_ = {Difficulty, GlobalTimeSpeed, WideScreen, PlayerDead, MissionFailed};
        mouse_ = g_Mouse.m_State;
        farZ_ = g_Camera.GetFarZ();
        g_SaveMgr = CSaveMgr{};
        g_SaveMgr.m_pfnTime = FixedTime;
        g_Panel.SetSubtitle("", nullptr, nullptr);
    }
    void TearDown() override {
        g_SaveMgr = CSaveMgr{};
        g_MainGame.m_iLevelFrame = levelFrame_;
        std::memcpy(g_Engine.m_szCurrentWorld, world_, sizeof world_);
        std::memcpy(g_Engine.m_szWorldTitle, title_, sizeof title_);
        Difficulty = settings_.difficulty;
        GlobalTimeSpeed = settings_.speed;
        WideScreen = settings_.wide;
        PlayerDead = settings_.dead;
        MissionFailed = settings_.failed;
        g_Mouse.m_State = mouse_;
        g_Camera.SetFarZ(farZ_);
        g_Panel.m_bSoftLetterbox = false;
        g_Panel.m_fGameOverTime = 0;
        g_Panel.SetSubtitle("", nullptr, nullptr);
        g_GameAI.FreeVariables();
        os::SetStartDirectory(saved_);
        fs::permissions(dir_ / "save", fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    fs::path File(const char* name) const { return dir_ / "save" / (std::string(name) + ".sav"); }
    static Bytes Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Subtitle() { return g_Panel.m_szSubtitle[0]; }
    static std::string TextOf(const char* key) { return g_TextMgr.GetText(key); }

    std::string saved_;
    fs::path dir_;
    int32_t levelFrame_ = 0;
    char world_[sizeof g_Engine.m_szCurrentWorld] = {};
    char title_[sizeof g_Engine.m_szWorldTitle] = {};
    struct {
        int32_t difficulty;
        float speed;
        int32_t wide;
        uint8_t dead, failed;
    } settings_{};
    EMouse::State mouse_;
    float farZ_ = 0;
};

// The header by hand: version 16, the difficulty, the world and the title
// as counted strings, the time; then each block behind its length; the
// blocks the manager and the HUD, the game frame and the scripts write at
// their offsets; the CRC-32 of everything before it, last.
TEST_F(SaveFile, AHandBuiltStateGivesTheGoldenFile) {
    std::strcpy(g_Engine.m_szCurrentWorld, "worlds\\gold.w");
    Difficulty = 2;
    GlobalTimeSpeed = 0.5f;
    g_Camera.SetFarZ(12000.0f); // 0x463B8000
    g_Mouse.m_State = {};
    g_Mouse.m_State.buttons[2] = 1;
    g_Mouse.m_State.yaw = 0.5; // 0x3FE0000000000000
    g_GameAI.FreeVariables();
    g_GameAI.SetVariable("gate_open", nullptr);
    g_Panel.m_bSoftLetterbox = true;
    g_Panel.m_fCutFadeAlpha = 0.25f; // 0x3E800000

    const Bytes file = g_SaveMgr.Compose(false, "Gold");
    g_Panel.m_bSoftLetterbox = false;
    Bytes header = {16, 0, 0, 0, 2, 0, 0, 0, 13, 0, 0, 0};
    for (char c : std::string("worlds\\gold.w"))
        header.push_back(uint8_t(c));
    header.insert(header.end(), {4, 0, 0, 0, 'G', 'o', 'l', 'd'});
    for (uint8_t i = 0; i < 16; ++i)
        header.push_back(uint8_t(0xA0 + i));
    ASSERT_GT(file.size(), header.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + long(header.size())), header);

    Parts parts;
    ASSERT_TRUE(savefiles::Split(file, &parts));
    EXPECT_EQ(parts.crc, savefiles::Crc32(file, file.size() - 4));
    EXPECT_EQ(parts.blocks[savefiles::kGameFrameBlock], (Bytes{0, 0, 0, 0, 0x00, 0x80, 0x3B, 0x46}))
        << "no music, then the far plane";
    EXPECT_EQ(parts.blocks[savefiles::kDialogueBlock], Bytes(7, 0));
    EXPECT_EQ(parts.blocks[savefiles::kFinaleBlock], Bytes(30, 0));
    EXPECT_EQ(parts.blocks[savefiles::kEffectsBlock], Bytes{});
    // One variable record (mark, 64-byte name, type, counter, set, value),
    // its end mark, and the end mark of no once-rules.
    const Bytes& script = parts.blocks[savefiles::kScriptBlock];
    ASSERT_EQ(script.size(), 1u + 64 + 4 + 4 + 1 + 4 + 1 + 1);
    EXPECT_EQ(script[0], 1);
    EXPECT_EQ(savefiles::TextAt(script, 1, 9), "gate_open");
    EXPECT_EQ(script[1 + 64 + 8], 1) << "set";
    EXPECT_EQ(Bytes(script.end() - 2, script.end()), (Bytes{0, 0}));
    const Bytes& hud = parts.blocks[savefiles::kHudBlock];
    ASSERT_EQ(hud.size(), CPanel::BLOCK_SIZE);
    EXPECT_EQ(hud[0], 1) << "soft letterbox";
    EXPECT_EQ(savefiles::U32At(hud, 14), 0x3E800000u) << "cut fade alpha";
    EXPECT_EQ(parts.blocks[savefiles::kObjectiveBlock].at(0), '\n') << "no task: an empty line";
    const Bytes& mouse = parts.blocks[savefiles::kMouseBlock];
    ASSERT_EQ(mouse.size(), 88u);
    EXPECT_EQ(Bytes(mouse.begin(), mouse.begin() + 4), Bytes(4, 0)) << "buttons written as 0";
    EXPECT_EQ(Bytes(mouse.begin() + 8, mouse.begin() + 16), (Bytes{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));
    EXPECT_EQ(parts.blocks[savefiles::kDifficultyBlock], (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(parts.blocks[savefiles::kTimeSpeedBlock], (Bytes{0, 0, 0, 0x3F}));
    EXPECT_EQ(parts.blocks[savefiles::kSwitchesBlock].size(), 4u);
}

TEST_F(SaveFile, TheTitleIsTheQuickSavesTheCallersOrTheWorlds) {
    std::strcpy(g_Engine.m_szWorldTitle, "Harbour");
    const struct {
        bool quick;
        const char* title;
        std::string expected;
    } cases[] = {{true, "Mine", "Quick save"},
                 {false, "Mine", "Mine"},
                 {false, nullptr, "Harbour"},
                 {false, "", "Harbour"},
                 {false, "A title far longer than the forty bytes of its field",
                  std::string("A title far longer than the forty bytes of its field").substr(0, 39)}};
    for (const auto& c : cases) {
        const Bytes file = g_SaveMgr.Compose(c.quick, c.title);
        const size_t world = savefiles::U32At(file, 8);
        const size_t at = 12 + world;
        EXPECT_EQ(savefiles::TextAt(file, at + 4, savefiles::U32At(file, at)), c.expected) << c.expected;
    }
}

// Owners that record their turns, each writing its number n + 1 times.
std::vector<std::string> g_Turns;

template <int N> void FakeSave(std::FILE* f) {
    g_Turns.push_back("w" + std::to_string(N));
    for (int i = 0; i <= N; ++i)
        std::fputc(N, f);
}
template <int N> bool FakeLoad(std::FILE* f) {
    g_Turns.push_back("r" + std::to_string(N));
    for (int i = 0; i <= N; ++i)
        if (std::fgetc(f) != N) return false;
    return true;
}

template <int... N> std::vector<SaveBlockOwner> FakeOwners(std::integer_sequence<int, N...>) {
    return {SaveBlockOwner{"fake", FakeSave<N>, FakeLoad<N>, nullptr}...};
}

TEST_F(SaveFile, OwnersWriteAndReadInTheFilesOrderEachInItsFrame) {
    const std::vector<SaveBlockOwner> owners = FakeOwners(std::make_integer_sequence<int, 20>());
    g_SaveMgr.m_Blocks = owners;
    g_Turns.clear();
    const Bytes file = g_SaveMgr.Compose(false, "order");
    Parts parts;
    ASSERT_TRUE(savefiles::Split(file, &parts));
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(parts.blocks[i], Bytes(i + 1, uint8_t(i))) << i;
    ASSERT_TRUE(g_SaveMgr.LoadFile("save\\order.sav", file));
    std::vector<std::string> expected;
    for (const char* turn : {"w", "r"})
        for (int i = 0; i < 20; ++i)
            expected.push_back(turn + std::to_string(i));
    EXPECT_EQ(g_Turns, expected);
    EXPECT_TRUE(g_SaveMgr.m_bWaitForContinue);
    EXPECT_TRUE(g_SaveMgr.m_bJustLoaded);
    EXPECT_EQ(g_MainGame.m_iLevelFrame, 99);
}

// A reader is held to its frame: one that stops short, reads past it or
// refuses a value ends the load at its block; the blocks after it are not
// read.
TEST_F(SaveFile, AReaderOutsideItsFrameEndsTheLoadAtItsBlock) {
    const std::vector<SaveBlockOwner> owners = FakeOwners(std::make_integer_sequence<int, 20>());
    g_SaveMgr.m_Blocks = owners;
    const Bytes file = g_SaveMgr.Compose(false, "frames");
    const struct {
        const char* name;
        Bytes block5;
    } cases[] = {
        {"a byte left", Bytes(7, 5)}, {"a byte short", Bytes(5, 5)}, {"a value refused", Bytes(6, 9)}};
    for (const auto& c : cases) {
        Parts parts;
        ASSERT_TRUE(savefiles::Split(file, &parts));
        parts.blocks[5] = c.block5;
        const Bytes damaged = savefiles::Join(parts);
        savefile::Layout layout;
        ASSERT_TRUE(g_SaveMgr.CheckFile(damaged.data(), damaged.size(), "save\\frames.sav", &layout))
            << c.name;
        g_Turns.clear();
        g_Console.Print(kMark);
        EXPECT_FALSE(g_SaveMgr.ApplyFile(damaged.data(), layout)) << c.name;
        EXPECT_EQ(g_Turns.back(), "r5") << c.name;
        EXPECT_NE(support::TextSince(kMark).find("Load: the fake block was refused"), std::string::npos)
            << c.name;
    }
}

// A full disk during the write, and a folder the game may not write: the
// old save stays byte for byte, no temporary file is left, ">S20" shows
// and the saved hint does not start.
TEST_F(SaveFile, AFailedWriteLeavesTheOldSave) {
    ASSERT_TRUE(g_SaveMgr.Save("slot", false, nullptr));
    EXPECT_EQ(g_Panel.m_fSavedHintTimer, 0.0f) << "the saved hint starts";
    const Bytes old = Read(File("slot"));
    Difficulty = 3;
    g_Panel.m_fSavedHintTimer = 5.0f;
    g_Console.Print(kMark);
    {
        testfs::FileSizeLimit full(old.size() / 2);
        EXPECT_FALSE(g_SaveMgr.Save("slot", false, nullptr));
    }
    EXPECT_EQ(Read(File("slot")), old);
    EXPECT_FALSE(fs::exists(fs::path(File("slot")) += ".new"));
    EXPECT_EQ(Subtitle(), TextOf(">S20"));
    EXPECT_EQ(g_Panel.m_fSavedHintTimer, 5.0f);
    EXPECT_NE(support::TextSince(kMark).find("Game not saved: save\\slot.sav.new: File too large"),
              std::string::npos)
        << support::TextSince(kMark);

    fs::permissions(dir_ / "save", fs::perms::owner_read | fs::perms::owner_exec);
    const pid_t child = fork();
    if (child == 0) {
        if (!testperm::ObeyFilePermissions()) _exit(2);
        g_Panel.SetSubtitle("", nullptr, nullptr);
        const bool refused = !g_SaveMgr.Save("slot", false, nullptr) && Subtitle() == TextOf(">S20") &&
                             g_Panel.m_fSavedHintTimer == 5.0f;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Read(File("slot")), old);
    EXPECT_FALSE(fs::exists(fs::path(File("slot")) += ".new"));
}

TEST_F(SaveFile, NamesOtherThanLettersDigitsAndDashesAreRefused) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"a", true},
                 {"Slot_2-b", true},
                 {"123456789012345678901234567890123456789", true},
                 {"1234567890123456789012345678901234567890", false},
                 {"../escape", false},
                 {"two words", false},
                 {"dot.sav", false},
                 {"back\\slash", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSaveMgr::ValidName(c.name), c.valid) << c.name;
        g_Panel.SetSubtitle("", nullptr, nullptr);
        EXPECT_EQ(g_SaveMgr.Save(c.name, false, nullptr), c.valid) << c.name;
        EXPECT_EQ(Subtitle(), c.valid ? "" : TextOf(">S20")) << c.name;
    }
    EXPECT_FALSE(g_SaveMgr.Save("", false, nullptr));
    EXPECT_FALSE(fs::exists(dir_ / "escape.sav"));
}

// A quick save while dead writes nothing and shows nothing; a named save
// then shows ">S16"; a cinematic shows ">S19". None writes a file.
TEST_F(SaveFile, TheDeadAndACinematicAreNotSaved) {
    const struct {
        const char* name;
        void (*set)();
        bool quick;
        const char* key; // null: nothing shown
    } cases[] = {
        {"quick while dead", [] { PlayerDead = 1; }, true, nullptr},
        {"named while dead", [] { PlayerDead = 1; }, false, ">S16"},
        {"named after the mission failed", [] { MissionFailed = 1; }, false, ">S16"},
        {"named while the game-over shows", [] { g_Panel.m_fGameOverTime = 1.0f; }, false, ">S16"},
        {"quick in a cinematic", [] { g_Panel.m_bSoftLetterbox = true; }, true, ">S19"},
        {"named in a cinematic", [] { WideScreen = 1; }, false, ">S19"},
    };
    for (const auto& c : cases) {
        c.set();
        g_Panel.SetSubtitle("", nullptr, nullptr);
        if (c.quick)
            g_SaveMgr.QuickSave();
        else
            EXPECT_FALSE(g_SaveMgr.Save("named", false, nullptr)) << c.name;
        EXPECT_EQ(Subtitle(), c.key ? TextOf(c.key) : "") << c.name;
        EXPECT_TRUE(fs::is_empty(dir_ / "save")) << c.name;
        PlayerDead = MissionFailed = 0;
        WideScreen = 0;
        g_Panel.m_fGameOverTime = 0;
        g_Panel.m_bSoftLetterbox = false;
    }
    g_SaveMgr.QuickSave();
    EXPECT_TRUE(fs::exists(File("_quick")));
}

// With 0000 and 0002 present the next checkpoint is 0001 and the last
// loaded is 0002.
TEST_F(SaveFile, CheckpointNumbersFillTheFirstGapAndTheLastLoads) {
    Difficulty = 0;
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    Difficulty = 2;
    ASSERT_TRUE(g_SaveMgr.Save("checkpoint0002", false, nullptr));
    Difficulty = 1;
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    EXPECT_EQ(Read(File("checkpoint0001"))[4], 1);
    Difficulty = 3;
    ASSERT_TRUE(g_SaveMgr.LoadLastCheckpoint());
    EXPECT_EQ(Difficulty, 2);
}

// The shipped texts make the wait's line one sentence: the HUD's "Press"
// and the fire command's label (a second ">G01" would take the HUD's place).
TEST_F(SaveFile, TheWaitsLineReadsAsOneSentence) {
    fs::create_directories(dir_ / "scripts");
    fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data/scripts/text_keys.txt", dir_ / "scripts/text_keys.txt");
    ETextMgr texts;
    char line[512];
    CSaveMgr::ContinuePrompt(texts, line, sizeof line);
    EXPECT_STREQ(line, "Game loaded. Press Fire.");
}

// The wait after a load: only the continue command ends it, its press
// consumed, and only once the level start has passed its restart's last
// stage. An earlier press ends nothing and is left as it was.
struct ContinueCase {
    int32_t levelFrame;
    bool pressed;
    bool ends;
};

TEST_F(SaveFile, TheContinueCommandEndsTheWaitOnlyAfterTheRestart) {
    ASSERT_TRUE(g_SaveMgr.Save("wait", false, nullptr));
    const uint32_t binding = g_CommandMgr.m_Bindings[CSaveMgr::CONTINUE_COMMAND][0];
    const uint8_t key = 57;
    g_CommandMgr.m_Bindings[CSaveMgr::CONTINUE_COMMAND][0] = key;
    const ContinueCase cases[] = {
        {CSaveMgr::LAST_RESTART_FRAME + 1, false, false},
        {160, true, false},
        {200, true, false},
        {CSaveMgr::LAST_RESTART_FRAME, true, false},
        {CSaveMgr::LAST_RESTART_FRAME + 1, true, true},
    };
    for (const ContinueCase& c : cases) {
        ASSERT_TRUE(g_SaveMgr.Load("wait"));
        ASSERT_TRUE(g_SaveMgr.m_bWaitForContinue);
        g_MainGame.m_iLevelFrame = c.levelFrame;
        g_CommandMgr.m_bCommand19Latch = false;
        g_CommandMgr.m_KeyStates[key] = c.pressed ? 1 : 0;
        const std::string at = "level frame " + std::to_string(c.levelFrame) + (c.pressed ? ", pressed" : "");
        EXPECT_EQ(g_SaveMgr.UpdateWaitForContinue(), c.ends) << at;
        EXPECT_EQ(g_SaveMgr.m_bWaitForContinue, !c.ends) << at;
        EXPECT_EQ(g_CommandMgr.m_bCommand19Latch, c.ends) << "consumed only when it ends the wait; " << at;
        EXPECT_EQ(IsCommandActive(CSaveMgr::CONTINUE_COMMAND), c.pressed && !c.ends) << at;
    }
    g_CommandMgr.m_KeyStates[key] = 0;
    g_CommandMgr.m_bCommand19Latch = false;
    g_CommandMgr.m_Bindings[CSaveMgr::CONTINUE_COMMAND][0] = binding;
}

} // namespace

} // namespace save_file_test
