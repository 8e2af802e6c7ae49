// A damaged checkpoint on the arena: a file cut by a kill, one that lost a
// write, one whose object block holds a position that is no number or lies
// beyond the world's reach is refused with a line naming the file and the
// block, before anything of the running game changes (the world's objects,
// the player, the characters and the items stay as they were). A write
// that fails (a full disk) or is killed leaves the previous checkpoint,
// which still loads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/weapons/ItemMgr.h"
#include "app/SaveCheck.h"
#include "game/SaveMgr.h"
#include "tests/FileSizeLimit.h"
#include "tests/actors/PostacArena.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/ConsoleLines.h"

namespace {

namespace fs = std::filesystem;
using savefiles::Bytes;

// The first entry's mark, then its record image: the position at 5808.
constexpr size_t kFirstPositionAt = 1 + 5808;
// The file's tail: the mouse state (88 bytes) and the settings (12).
constexpr size_t kSettingsBytes = 12, kMouseBytes = 88;

Bytes FloatAt(Bytes b, size_t at, float v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
}

struct Damage {
    const char* name;
    Bytes (*make)(const Bytes& whole);
    // The end of the line "Load: <file>: the <block> block ..."; empty when
    // the block depends on where the damage lands.
    std::string block;
};

const Damage kDamages[] = {
    {"empty", [](const Bytes&) { return Bytes{}; }, "object block ends early"},
    {"cut_in_the_first_entry", [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 100); },
     "object block ends early"},
    {"cut_in_half", [](const Bytes& b) { return Bytes(b.begin(), b.begin() + long(b.size() / 2)); }, ""},
    {"cut_in_the_mouse_state",
     [](const Bytes& b) { return Bytes(b.begin(), b.end() - long(kSettingsBytes + kMouseBytes / 2)); },
     "mouse block ends early"},
    {"cut_by_one_byte", [](const Bytes& b) { return Bytes(b.begin(), b.end() - 1); },
     "settings block ends early"},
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
     "settings block is followed by bytes no block holds"},
    {"nan_position", [](const Bytes& b) { return FloatAt(b, kFirstPositionAt + 4, std::nanf("")); },
     "object block holds a value that is no number"},
    {"huge_position", [](const Bytes& b) { return FloatAt(b, kFirstPositionAt, 3.4e38f); },
     "object block holds a position beyond the world's reach"},
};

class CheckpointDamage : public support::PostacArena, public ::testing::WithParamInterface<Damage> {
  protected:
    void SetUp() override {
        support::PostacArena::SetUp();
        RemoveCheckpoints();
        g_SaveMgr.ResetWorld();
    }
    void TearDown() override {
        RemoveCheckpoints();
        if (extra_ && extra_->bUsed) g_Engine.DeleteObject(extra_);
        extra_ = nullptr;
        g_SaveMgr.ResetWorld();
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

    ObjectRecord* extra_ = nullptr;
};

TEST_P(CheckpointDamage, IsRefusedBeforeAnythingChanges) {
    const Damage& d = GetParam();
    g_Player.m_vPosition = {-64, 64, 128};
    ASSERT_TRUE(g_SaveMgr.SaveCheckpoint());
    const Bytes whole = Read(File(0));
    ASSERT_GT(whole.size(), kFirstPositionAt + 12 + 4096);
    Write(File(0), d.make(whole));
    MoveOn();
    const Running before = Now();

    g_Console.Print(support::kMark);
    EXPECT_FALSE(g_SaveMgr.LoadLastCheckpoint());
    EXPECT_EQ(Now(), before);
    EXPECT_FALSE(g_SaveMgr.m_bJustLoaded);
    const std::string line = "Load: save\\checkpoint0000.sav: the " + d.block;
    EXPECT_NE(support::TextSince(support::kMark).find(line), std::string::npos) << Printed();
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckpointDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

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
    const size_t at = text.find("Checkpoint not saved: ");
    ASSERT_NE(at, std::string::npos) << Printed();
    EXPECT_NE(text.find("checkpoint0001.sav.new: File too large", at), std::string::npos) << Printed();
    EXPECT_FALSE(fs::exists(File(1)));
    EXPECT_FALSE(fs::exists(fs::path(File(1)) += ".new"));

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
        EXPECT_NE(support::TextSince(support::kMark).find("Load: save\\checkpoint0000.sav: the "),
                  std::string::npos)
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
