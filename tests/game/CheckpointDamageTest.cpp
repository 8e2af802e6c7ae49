// A damaged save on the arena: a file cut anywhere, one that lost a write,
// a flipped byte, a wrong length, another version, the headerless files of
// earlier builds, a directory in the file's place, or an object block
// holding a position that is no number or lies beyond the world's reach, is
// refused with a line naming the file, the part and the byte, before
// anything of the running game changes: the game saved before and after is
// the same, byte for byte. A write that fails (a full disk) or is killed
// leaves the previous checkpoint, which still loads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/weapons/ItemMgr.h"
#include "app/SaveCheck.h"
#include "app/TextMgr.h"
#include "game/save/SaveMgr.h"
#include "game/ui/Panel.h"
#include "tests/FileSizeLimit.h"
#include "tests/actors/PostacArena.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/ConsoleLines.h"

namespace {

namespace fs = std::filesystem;
using savefiles::Bytes;
using savefiles::Parts;

// In the object block: the first entry's mark, then its record image with
// the position at 5808.
constexpr size_t kFirstPositionAt = 1 + 5808;

// The offset of a block's first byte (after its length) in the file.
size_t BlockAt(const Bytes& file, size_t index) {
    Parts parts;
    EXPECT_TRUE(savefiles::Split(file, &parts));
    size_t at = parts.header.size();
    for (size_t i = 0; i < index; ++i)
        at += 4 + parts.blocks[i].size();
    return at + 4;
}

// A value changed inside a block, with the CRC made to fit again, so that
// the block's own check meets it.
Bytes FloatInObjects(const Bytes& file, size_t at, float v) {
    Parts parts;
    EXPECT_TRUE(savefiles::Split(file, &parts));
    std::memcpy(parts.blocks[savefiles::kObjectBlock].data() + at, &v, 4);
    return savefiles::Join(parts);
}

Bytes Cut(const Bytes& b, size_t n) {
    return savefiles::Cut(b, n);
}

// The file with its dialogues' block replaced, its lengths and CRC made to
// fit, so that the block's own check is what refuses it.
Bytes WithDialogues(const Bytes& whole, const Bytes& block) {
    savefiles::Parts parts;
    if (!savefiles::Split(whole, &parts)) return whole;
    parts.blocks[savefiles::kDialogueBlock] = block;
    return savefiles::Join(parts);
}

struct Damage {
    const char* name;
    Bytes (*make)(const Bytes& whole);
    // What follows "Load: <file>: the " in the console; empty when it
    // depends on where the damage lands.
    std::string line;
};

const Damage kDamages[] = {
    {"empty", [](const Bytes&) { return Bytes{}; }, "version ends early"},
    {"cut_in_the_header", [](const Bytes& b) { return Cut(b, 10); }, "world name ends early"},
    {"cut_at_the_first_block", [](const Bytes& b) { return Cut(b, BlockAt(b, 0) - 4); },
     "object block ends early"},
    {"cut_in_the_first_entry", [](const Bytes& b) { return Cut(b, BlockAt(b, 0) + 100); },
     "object block is longer than the file"},
    {"cut_in_half", [](const Bytes& b) { return Cut(b, b.size() / 2); }, ""},
    {"cut_at_the_script_block",
     [](const Bytes& b) { return Cut(b, BlockAt(b, savefiles::kScriptBlock) - 4); },
     "level-script block ends early"},
    {"cut_in_the_hud_block", [](const Bytes& b) { return Cut(b, BlockAt(b, savefiles::kHudBlock) + 5); },
     "HUD block is longer than the file"},
    {"cut_in_the_mouse_state", [](const Bytes& b) { return Cut(b, BlockAt(b, savefiles::kMouseBlock) + 40); },
     "mouse block is longer than the file"},
    {"cut_before_the_crc", [](const Bytes& b) { return Cut(b, b.size() - 4); }, "CRC ends early"},
    {"cut_by_one_byte", [](const Bytes& b) { return Cut(b, b.size() - 1); }, "CRC ends early"},
    // A 4 KB write lost to a full disk: the rest of the file follows early.
    {"lost_write",
     [](const Bytes& b) {
         Bytes lost(b.begin(), b.begin() + long(b.size() / 3));
         lost.insert(lost.end(), b.begin() + long(b.size() / 3) + 4096, b.end());
         return lost;
     },
     ""},
    {"a_byte_more",
     [](const Bytes& b) {
         Bytes more = b;
         more.push_back(0);
         return more;
     },
     "CRC is followed by bytes no block holds"},
    {"flipped_byte_in_the_player_block",
     [](const Bytes& b) {
         Bytes flipped = b;
         flipped[BlockAt(b, savefiles::kPlayerBlock) + 7] ^= 0x10;
         return flipped;
     },
     "CRC does not match the file"},
    {"flipped_byte_in_the_switches",
     [](const Bytes& b) {
         Bytes flipped = b;
         flipped[BlockAt(b, savefiles::kSwitchesBlock)] ^= 0x01;
         return flipped;
     },
     "CRC does not match the file"},
    {"a_length_one_too_long",
     [](const Bytes& b) {
         Bytes wrong = b;
         ++wrong[BlockAt(b, savefiles::kCameraBlock) - 4];
         return wrong;
     },
     ""},
    {"a_length_near_4_gb",
     [](const Bytes& b) {
         Bytes wrong = b;
         const size_t at = BlockAt(b, savefiles::kItemBlock) - 4;
         for (size_t i = 0; i < 4; ++i)
             wrong[at + i] = 0xFF;
         wrong[at] = 0xF0;
         return wrong;
     },
     "item block is longer than the file"},
    {"a_name_longer_than_its_field",
     [](const Bytes& b) {
         Bytes wrong = b;
         wrong[8] = 200;
         return wrong;
     },
     "world name is longer than its field"},
    {"dialogue_present_byte_2",
     [](const Bytes& b) {
         return WithDialogues(b, {2, 0, 0, 0, 0, 0, 0});
     },
     "dialogue block holds a present byte other than 0 or 1"},
    {"dialogue_name_of_64_characters",
     [](const Bytes& b) {
         Bytes block = {1};
         savefiles::PutU32(block, 64);
         block.insert(block.end(), 64, 'n');
         block.insert(block.end(), 10, 0);
         return WithDialogues(b, block);
     },
     "dialogue block holds a name longer than its field"},
    {"dialogue_block_cut_in_a_name",
     [](const Bytes& b) {
         return WithDialogues(b, {1, 4, 0, 0, 0, 't'});
     },
     "dialogue block ends early"},
    {"nan_position", [](const Bytes& b) { return FloatInObjects(b, kFirstPositionAt + 4, std::nanf("")); },
     "object block holds a value that is no number"},
    {"huge_position", [](const Bytes& b) { return FloatInObjects(b, kFirstPositionAt, 3.4e38f); },
     "object block holds a position beyond the world's reach"},
};

// The file's version, wrong: refused with the version's own line.
const struct Version {
    const char* name;
    Bytes (*make)(const Bytes& whole);
    const char* line;
} kVersions[] = {
    {"version_15",
     [](const Bytes& b) {
         Bytes other = b;
         other[0] = 15;
         return other;
     },
     "Save version invalid: 15"},
    // The headerless checkpoints of earlier builds open with an object's
    // entry mark.
    {"headerless_checkpoint", [](const Bytes& b) { return Bytes(b.begin() + long(BlockAt(b, 0)), b.end()); },
     "Save version invalid: "},
};

class CheckpointDamage : public support::PostacArena, public ::testing::WithParamInterface<Damage> {
  protected:
    void SetUp() override {
        support::PostacArena::SetUp();
        RemoveCheckpoints();
        g_SaveMgr = CSaveMgr{};
        g_SaveMgr.m_pfnTime = [](uint8_t out[savefile::TIME_BYTES]) {
            std::memset(out, 7, savefile::TIME_BYTES);
        };
        levelFrame_ = g_MainGame.m_iLevelFrame;
    }
    void TearDown() override {
        RemoveCheckpoints();
        if (extra_ && extra_->bUsed) g_Engine.DeleteObject(extra_);
        extra_ = nullptr;
        g_SaveMgr = CSaveMgr{};
        g_MainGame.m_iLevelFrame = levelFrame_;
        support::PostacArena::TearDown();
    }
    static fs::path Save() { return data_->Dir() / "save"; }
    static fs::path File(uint32_t n) {
        char name[64];
        std::snprintf(name, sizeof name, "checkpoint%04u.sav", n);
        return Save() / name;
    }
    static void RemoveCheckpoints() {
        for (const auto& e : fs::directory_iterator(Save()))
            if (e.path().filename().string().starts_with("checkpoint")) fs::remove(e.path());
    }
    static Bytes Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }

    // The running game after the checkpoint: the player elsewhere, a
    // character and an object more than the file holds.
    void MoveOn() {
        g_Player.m_vPosition = {320, 64, -192};
        ASSERT_NE(Make("ramowy", "after_the_checkpoint", {128, 0, 384}), nullptr);
        extra_ = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0);
        ASSERT_NE(extra_, nullptr);
    }
    struct Running {
        math::Vec3 player;
        int objects;
        size_t characters, items;
        std::string world;
        bool operator==(const Running&) const = default;
    };
    static Running Now() {
        Running r{g_Player.m_vPosition, g_Engine.NumObjects(), 0, 0, g_Engine.m_szCurrentWorld};
        for (const strpostac& p : g_PostacMgr.m_Postacie)
            r.characters += p.bUsed && !p.bFakeHero;
        for (const ItemSlot& s : g_ItemMgr.m_Items)
            r.items += s.bUsed;
        return r;
    }

    // The running game as a save writes it.
    static Bytes Game() { return g_SaveMgr.Compose(false, "state"); }
    static std::string Subtitle() { return g_Panel.m_szSubtitle[0]; }
    static std::string TextOf(const char* key) { return g_TextMgr.GetText(key); }

    ObjectRecord* extra_ = nullptr;
    int32_t levelFrame_ = 0;
};

TEST_P(CheckpointDamage, IsRefusedBeforeAnythingChanges) {
    const Damage& d = GetParam();
    g_Player.m_vPosition = {-64, 64, 128};
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const Bytes whole = Read(File(0));
    ASSERT_GT(whole.size(), BlockAt(whole, 0) + kFirstPositionAt + 12 + 4096);
    Write(File(0), d.make(whole));
    MoveOn();
    const Running before = Now();
    const Bytes game = Game();
    g_Panel.SetSubtitle("", nullptr, nullptr);

    g_Console.Print(support::kMark);
    EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint());
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(savefiles::FirstDifference(Game(), game), SIZE_MAX);
    EXPECT_FALSE(g_SaveMgr.m_bJustLoaded);
    EXPECT_FALSE(g_SaveMgr.m_bWaitForContinue);
    EXPECT_FALSE(g_SaveMgr.m_bLoadInProgress);
    EXPECT_EQ(Subtitle(), TextOf(">S14"));
    const std::string line = "Load: save\\checkpoint0000.sav: the " + d.line;
    EXPECT_NE(support::TextSince(support::kMark).find(line), std::string::npos) << Printed();
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckpointDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

class CheckpointVersion : public CheckpointDamage {};

TEST_F(CheckpointVersion, AnotherVersionIsRefusedWithItsNumber) {
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const Bytes whole = Read(File(0));
    MoveOn();
    const Bytes game = Game();
    for (const Version& v : kVersions) {
        Write(File(0), v.make(whole));
        g_Panel.SetSubtitle("", nullptr, nullptr);
        g_Console.Print(support::kMark);
        EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint()) << v.name;
        EXPECT_EQ(savefiles::FirstDifference(Game(), game), SIZE_MAX) << v.name;
        EXPECT_EQ(Subtitle(), TextOf(">S14")) << v.name;
        EXPECT_NE(support::TextSince(support::kMark).find(v.line), std::string::npos) << v.name << Printed();
        EXPECT_TRUE(fs::exists(File(0))) << "never deleted: " << v.name;
    }
}

// A name that is no file, and a folder where the file should be.
TEST_F(CheckpointVersion, AMissingFileOrAFolderIsRefused) {
    const Bytes game = Game();
    fs::create_directory(Save() / "x.sav");
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"nothing", ">S13"}, {"x", ">S14"}};
    for (const auto& c : cases) {
        g_Panel.SetSubtitle("", nullptr, nullptr);
        EXPECT_FALSE(g_SaveMgr.Load(c.name)) << c.name;
        EXPECT_EQ(Subtitle(), TextOf(c.key)) << c.name;
        EXPECT_EQ(savefiles::FirstDifference(Game(), game), SIZE_MAX) << c.name;
    }
    fs::remove(Save() / "x.sav");
}

// A file whole to its CRC whose HUD block holds a flag no game writes: the
// check passes, the HUD's reader refuses it after the reset, and the load is
// abandoned: the world closed as at a start without one (the start menu
// opens at its level frame), ">S14".
TEST_F(CheckpointVersion, ARefusedValueClosesTheWorld) {
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    Parts parts;
    ASSERT_TRUE(savefiles::Split(Read(File(0)), &parts));
    parts.blocks[savefiles::kHudBlock][0] = 7;
    Write(File(0), savefiles::Join(parts));
    g_Console.Print(support::kMark);
    EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint());
    const std::string text = support::TextSince(support::kMark);
    EXPECT_NE(text.find("Load: the HUD block was refused"), std::string::npos) << Printed();
    EXPECT_FALSE(g_Engine.m_bWorldLoaded);
    EXPECT_STREQ(g_Engine.m_szCurrentWorld, "");
    EXPECT_EQ(g_MainGame.m_iLevelFrame, 0);
    EXPECT_FALSE(g_SaveMgr.m_bWaitForContinue);
    EXPECT_FALSE(g_SaveMgr.m_bJustLoaded);
    EXPECT_EQ(Subtitle(), TextOf(">S14"));
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w"));
}

// The same file whole is taken: the refusals above are the damage's.
class CheckpointWrite : public CheckpointDamage {};

TEST_F(CheckpointWrite, AWholeFileLoads) {
    g_Player.m_vPosition = {-64, 64, 128};
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    MoveOn();
    const Running before = Now();
    g_Console.Print(support::kMark);
    EXPECT_TRUE(g_SaveMgr.LoadLastCheckpoint()) << Printed();
    EXPECT_EQ(g_Player.m_vPosition, (math::Vec3{-64, 64, 128}));
    EXPECT_LT(Now().characters, before.characters);
}

// A full disk during the next checkpoint's write: a line naming the file and
// the reason, no file of that number, and the load takes the previous one.
// A kill during the write leaves only the temporary file, which no load reads.
TEST_F(CheckpointWrite, AFailedOrKilledWriteLeavesThePreviousCheckpoint) {
    g_Player.m_vPosition = {-64, 64, 128};
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const uintmax_t size = fs::file_size(File(0));
    g_Player.m_vPosition = {256, 64, 256};
    g_Console.Print(support::kMark);
    {
        testfs::FileSizeLimit full(size / 2);
        EXPECT_FALSE(g_SaveMgr.SaveCheckpoint());
    }
    const std::string text = support::TextSince(support::kMark);
    const size_t at = text.find("Game not saved: ");
    ASSERT_NE(at, std::string::npos) << Printed();
    EXPECT_NE(text.find("checkpoint0001.sav.new: File too large", at), std::string::npos) << Printed();
    EXPECT_FALSE(fs::exists(File(1)));
    EXPECT_FALSE(fs::exists(fs::path(File(1)) += ".new"));
    EXPECT_EQ(Subtitle(), TextOf(">S20"));

    Bytes cut = Read(File(0));
    cut.resize(cut.size() / 2);
    Write(fs::path(File(1)) += ".new", cut);
    EXPECT_TRUE(g_SaveMgr.LoadLastCheckpoint());
    EXPECT_EQ(g_Player.m_vPosition, (math::Vec3{-64, 64, 128}));
}

// Where a lost write falls decides what the blocks read in its place: an
// end mark in an object's image, a short count, a string. Wherever it falls,
// the file is refused and the game goes on.
TEST_F(CheckpointWrite, ALostWriteAnywhereIsRefused) {
    g_Player.m_vPosition = {-64, 64, 128};
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const Bytes whole = Read(File(0));
    MoveOn();
    const Running before = Now();
    constexpr size_t kPlaces = 16;
    for (size_t i = 0; i < kPlaces; ++i) {
        const size_t at = (whole.size() - 4096) * i / kPlaces;
        Bytes lost(whole.begin(), whole.begin() + long(at));
        lost.insert(lost.end(), whole.begin() + long(at + 4096), whole.end());
        Write(File(0), lost);
        g_Console.Print(support::kMark);
        EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint()) << "4096 bytes lost at " << at;
        const std::string text = support::TextSince(support::kMark);
        EXPECT_TRUE(text.find("Load: save\\checkpoint0000.sav: the ") != std::string::npos ||
                    text.find("Save version invalid: ") != std::string::npos)
            << Printed();
        ASSERT_EQ(Now(), before) << "4096 bytes lost at " << at;
    }
}

// The walk reads what the encodings say and nothing more: a string's length
// beyond the block ends it, values that are no number and positions past the
// reach are refused, and the first problem stays.
TEST(SaveCheckWalk, KeepsTheFirstProblem) {
    const struct {
        const char* name;
        Bytes bytes;
        void (*walk)(savecheck::Walk& w);
        const char* problem;
    } cases[] = {
        {"whole",
         {2, 0, 0, 0, 'a', 'b', 0, 0, 0x80, 0x3F},
         [](savecheck::Walk& w) {
             w.String();
             w.F32();
         },
         nullptr},
        {"string past the end",
         {9, 0, 0, 0, 'a'},
         [](savecheck::Walk& w) { w.String(); },
         savecheck::kEndsEarly},
        {"huge string length",
         {0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         [](savecheck::Walk& w) { w.String(); },
         savecheck::kEndsEarly},
        {"infinity", {0, 0, 0x80, 0x7F}, [](savecheck::Walk& w) { w.F32(); }, savecheck::kNoNumber},
        {"position beyond reach",
         {0, 0, 0x80, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0},
         [](savecheck::Walk& w) {
             math::Vec3 v;
             w.Position(v);
         },
         savecheck::kBeyondReach},
        {"first problem kept",
         {0, 0, 0xC0, 0x7F},
         [](savecheck::Walk& w) {
             w.F32();
             w.Skip(100);
         },
         savecheck::kNoNumber},
    };
    for (const auto& c : cases) {
        os::File in = savefiles::Stream(c.bytes);
        savecheck::Walk w(in.get());
        c.walk(w);
        if (c.problem)
            EXPECT_STREQ(w.Problem(), c.problem) << c.name;
        else
            EXPECT_EQ(w.Problem(), nullptr) << c.name;
    }
}

} // namespace
