// The list of saves over fixture folders: the order (newest first by the
// stamp's six fields, the quick save last whatever its date), the names it
// passes over (holding "auto", dot names, directories, names the load
// refuses), files it does not list and leaves on disk (another version, an
// empty file, a cut header, a headerless file), the count it returns, the
// date and difficulty texts; and CheckVersion's answers for missing, other
// and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/TextMgr.h"
#include "game/save/SaveMgr.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "tests/TestDir.h"
#include "tests/game/SaveFiles.h"
#include "tests/support/ConsoleLines.h"

namespace save_list_test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using savefiles::SaveBytes;
using savefiles::Stamp;

// Printed at each SetUp, so the console checks read only lines printed after it and not those left
// by earlier tests.
constexpr const char* kMark = "-- save list test --";
// Written to scripts/text_keys.txt: month names for S01 to S12, difficulty names for MS2 to MS5
// (difficulty 0 shows as Easy, 3 as Very hard), and the subtitles S13 and S14 that the missing and
// damaged cases expect.
constexpr const char* kTexts = ">S01 Jan\r\n>S02 Feb\r\n>S03 Mar\r\n>S04 Apr\r\n>S05 May\r\n>S06 Jun\r\n"
                               ">S07 Jul\r\n>S08 Aug\r\n>S09 Sep\r\n>S10 Oct\r\n>S11 Nov\r\n>S12 Dec\r\n"
                               ">MS2 Easy\r\n>MS3 Normal\r\n>MS4 Hard\r\n>MS5 Very hard\r\n"
                               ">S13 missing\r\n>S14 damaged\r\n";

class SaveList : public ::testing::Test {
  protected:
    // The order matters: the text file and the start directory must be in place before
    // g_TextMgr.Load, so the texts come from this fresh folder, and the save manager and subtitle
    // are reset so no earlier test's list or line shows.
    void SetUp() override {
        saved_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_save_list_");
        fs::create_directories(dir_ / "save");
        fs::create_directories(dir_ / "scripts");
        std::ofstream(dir_ / "scripts" / "text_keys.txt", std::ios::binary) << kTexts;
        os::SetStartDirectory(dir_.string());
        g_TextMgr.Load();
        g_SaveMgr = CSaveMgr{};
        g_Panel.SetSubtitle("", nullptr, nullptr);
        g_Console.Print(kMark);
    }
    // Restores the start directory saved in SetUp before removing the folder, and clears the
    // global managers, so the next test starts empty.
    void TearDown() override {
        g_SaveMgr = CSaveMgr{};
        g_Panel.SetSubtitle("", nullptr, nullptr);
        g_TextMgr.Clear();
        os::SetStartDirectory(saved_);
        fs::remove_all(dir_);
    }
    fs::path PathOf(const std::string& file) const { return dir_ / "save" / file; }
    void Write(const std::string& file, const Bytes& bytes) const {
        std::ofstream(PathOf(file), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes Read(const std::string& file) const {
        std::ifstream in(PathOf(file), std::ios::binary);
        // Reads the whole file; a missing file gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The entries' names in the order List holds them.
    static std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (const SaveListEntry& e : g_SaveMgr.List())
            names.emplace_back(e.szName);
        return names;
    }
    static std::string Subtitle() { return g_Panel.m_szSubtitle[0]; }

    std::string saved_;
    fs::path dir_;
};

using Names = std::vector<std::string>;

TEST_F(SaveList, NewestFirstAndTheQuickSaveLastWhateverItsDate) {
    Write("a.sav", SaveBytes({2026, 3, 5, 14, 7, 9}));
    Write("b.sav", SaveBytes({2026, 3, 5, 14, 7, 10}));
    Write("c.sav", SaveBytes({2025, 12, 31, 23, 59, 59}));
    Write("_quick.sav", SaveBytes({2030, 1, 1, 0, 0, 0}));
    Write("d.sav", SaveBytes({2026, 3, 5, 14, 7, 9})); // a's stamp
    EXPECT_EQ(g_SaveMgr.BuildList(), 5u);
    const Names names = Listed();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(names[3], "c");
    EXPECT_EQ(names[4], "_quick");
    EXPECT_TRUE((names[1] == "a" && names[2] == "d") || (names[1] == "d" && names[2] == "a")) << names[1];

    // Built again from a changed folder, the list holds only what is there.
    fs::remove(PathOf("b.sav"));
    // With b gone, the list holds a and d, then c at index 2, then the quick save.
    EXPECT_EQ(g_SaveMgr.BuildList(), 4u);
    EXPECT_EQ(Listed()[2], "c");
    EXPECT_EQ(Listed().back(), "_quick");
}

// Each field outranks all after it: the newer stamp is later in one field
// and earlier in every later one.
struct OrderCase {
    const char* field;
    Stamp newer, older;
};

// Runs one order case per field, each in a fresh SaveList folder.
class SaveListOrder : public SaveList, public ::testing::WithParamInterface<OrderCase> {};

// By name alone a_older would come first, so b_newer leading shows the stamp decides.
TEST_P(SaveListOrder, TheMoreSignificantFieldDecides) {
    // The older file comes first by name, as the folder lists it.
    Write("a_older.sav", SaveBytes(GetParam().older));
    Write("b_newer.sav", SaveBytes(GetParam().newer));
    ASSERT_EQ(g_SaveMgr.BuildList(), 2u);
    EXPECT_EQ(Listed(), (Names{"b_newer", "a_older"}));
}

// For example, minute: the newer 1:01:00 has the larger minute but a smaller second than the older
// 1:00:59.
INSTANTIATE_TEST_SUITE_P(
    Fields, SaveListOrder,
    ::testing::Values(OrderCase{"year", {2026, 1, 1, 0, 0, 0}, {2025, 12, 31, 23, 59, 59}},
                      OrderCase{"month", {2026, 2, 1, 0, 0, 0}, {2026, 1, 31, 23, 59, 59}},
                      OrderCase{"day", {2026, 2, 2, 0, 0, 0}, {2026, 2, 1, 23, 59, 59}},
                      OrderCase{"hour", {2026, 2, 2, 1, 0, 0}, {2026, 2, 2, 0, 59, 59}},
                      OrderCase{"minute", {2026, 2, 2, 1, 1, 0}, {2026, 2, 2, 1, 0, 59}},
                      OrderCase{"second", {2026, 2, 2, 1, 1, 1}, {2026, 2, 2, 1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.field); });

// The date reads "month day, year; h:mm:ss": the hour is not padded, minutes and seconds are
// padded to two digits, as in 7:03:00.
TEST_F(SaveList, AnEntryShowsItsTitleDateAndDifficulty) {
    struct Case {
        const char* file;
        Stamp stamp;
        uint32_t difficulty;
        const char* date;
        const char* difficultyText;
    } cases[] = {
        {"s0.sav", {2026, 3, 5, 14, 7, 9}, 0, "Mar 5, 2026; 14:07:09", "Easy"},
        {"s1.sav", {2025, 12, 31, 23, 59, 59}, 1, "Dec 31, 2025; 23:59:59", "Normal"},
        {"s2.sav", {2024, 1, 1, 7, 3, 0}, 2, "Jan 1, 2024; 7:03:00", "Hard"},
        {"s3.sav", {2023, 10, 19, 0, 0, 5}, 3, "Oct 19, 2023; 0:00:05", "Very hard"},
        // Stamps and difficulties no game writes show as "?", not past the tables.
        {"s4.sav", {2022, 13, 1, 0, 0, 0}, 4, "? 1, 2022; 0:00:00", "?"},
        {"s5.sav",
         {2021, 0, 65535, 65535, 65535, 65535},
         0xFFFFFFFF,
         "? 65535, 2021; 65535:65535:65535",
         "?"},
    };
    for (const Case& c : cases)
        Write(c.file, SaveBytes(c.stamp, c.difficulty, std::string("T ") + c.file));
    ASSERT_EQ(g_SaveMgr.BuildList(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SaveListEntry& e = g_SaveMgr.List()[i];
        const std::string name = std::string(cases[i].file).substr(0, 2);
        EXPECT_EQ(e.szName, name);
        EXPECT_EQ(e.szPath, "save\\" + name + ".sav");
        EXPECT_EQ(e.szThumbPath, "save\\" + name + ".bmp");
        EXPECT_EQ(e.szTitle, "T " + name + ".sav");
        // The expected date is cut to szDate's size less its terminator, so a date longer than the
        // field, as s5's may be, is compared as the field holds it.
        EXPECT_EQ(e.szDate, std::string(cases[i].date).substr(0, sizeof e.szDate - 1)) << name;
        EXPECT_EQ(e.szDifficulty, std::string(cases[i].difficultyText)) << name;
        // Time[1] is the stored month, kept as written (13 or 0) even when its text is "?".
        EXPECT_EQ(e.Time[1], cases[i].stamp[1]) << name;
        EXPECT_EQ(e.bFlag, 0);
    }
    // Every name, s0 to s5, is two characters long.
    EXPECT_EQ(g_SaveMgr.m_dwLongestName, 2u);
}

// A 60-character title is kept as its first 39 characters.
TEST_F(SaveList, TheGamesTitleIsCutToItsFieldAtTheSave) {
    const std::string longTitle(60, 'x');
    ASSERT_TRUE(g_SaveMgr.Save("titled", false, longTitle.c_str()));
    ASSERT_EQ(g_SaveMgr.BuildList(), 1u);
    EXPECT_EQ(g_SaveMgr.List()[0].szTitle, longTitle.substr(0, 39));
    // No picture was captured for this save: none is written beside it.
    EXPECT_FALSE(fs::exists(PathOf("titled.bmp")));
}

// Skipped: names holding "auto" in any case, names starting with a dot, names with a space or a
// second dot, and other extensions; LOUD.SAV is still listed.
TEST_F(SaveList, NamesItPassesOver) {
    const Bytes good = SaveBytes({2026, 1, 1, 0, 0, 0});
    for (const char* file : {"AutoSave.sav", "my_auto.sav", "xAUTOx.sav", ".hidden.sav", "two words.sav",
                             "a.b.sav", "listed.sav.new", "listed.bmp", "listed.sav~"})
        Write(file, good);
    // A directory named like a save is passed over, and the entries after it are still read.
    fs::create_directories(PathOf("dir.sav"));
    // The entries after the directory by name, each listed.
    Write("dir_after.sav", good);
    Write("e.sav", good);
    Write("LOUD.SAV", good);
    EXPECT_EQ(g_SaveMgr.BuildList(), 3u);
    Names names = Listed();
    // All the files share one stamp, so they are sorted here before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"LOUD", "dir_after", "e"}));
    // The name with a space is reported in the console.
    EXPECT_TRUE(support::PrintedSomewhereSince(kMark, "two words.sav is not a save name"));
}

struct UnlistedCase {
    const char* name;
    Bytes bytes;
};

// Keeps the first n bytes; a larger n would pad with zero bytes.
Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}
// Overwrites the version, the file's first four bytes, in the host's byte order.
Bytes WithVersion(uint32_t v) {
    Bytes b = SaveBytes({2026, 1, 1, 0, 0, 0});
    std::memcpy(b.data(), &v, 4);
    return b;
}
// b[8] is the low byte of the world's length; with the 17-character world, the title's length
// starts at 12 + 17 = 29.
Bytes LongTitle() {
    Bytes b = SaveBytes({2026, 1, 1, 0, 0, 0});
    const uint32_t worldLength = b[8];
    b[12 + worldLength] = 200; // the title's length, past its field
    return b;
}

class SaveListUnlisted : public SaveList, public ::testing::WithParamInterface<UnlistedCase> {};

// Not listed, named in the console, and still on disk as it was: a save of
// another version is the player's even when this game cannot read it.
TEST_P(SaveListUnlisted, IsReportedAndKept) {
    // The bad file sits beside a good one, so the count shows that only the bad one is dropped.
    Write("bad.sav", GetParam().bytes);
    Write("good.sav", SaveBytes({2026, 1, 1, 0, 0, 0}));
    EXPECT_EQ(g_SaveMgr.BuildList(), 1u);
    EXPECT_EQ(Listed(), (Names{"good"}));
    EXPECT_TRUE(support::PrintedSomewhereSince(kMark, "Tworzenie listy - zla wersja pliku bad.sav"));
    // The refused file is still on disk, byte for byte.
    EXPECT_EQ(Read("bad.sav"), GetParam().bytes);
    // The same file refused by CheckVersion sets the damaged subtitle.
    EXPECT_FALSE(g_SaveMgr.CheckVersion("bad"));
    EXPECT_EQ(Subtitle(), "damaged");
}

// With the 17-byte world and the 5-byte title, the time starts at byte 38, so a cut at 40 ends
// inside it; in the headerless case the first four bytes are read as a version of 42.
INSTANTIATE_TEST_SUITE_P(
    Files, SaveListUnlisted,
    ::testing::Values(UnlistedCase{"AnotherVersion", WithVersion(15)}, UnlistedCase{"Empty", {}},
                      UnlistedCase{"VersionOnly", Cut(SaveBytes({2026, 1, 1, 0, 0, 0}), 4)},
                      UnlistedCase{"CutInTheDate", Cut(SaveBytes({2026, 1, 1, 0, 0, 0}), 40)},
                      UnlistedCase{"TitleLongerThanItsField", LongTitle()},
                      // A checkpoint of the time before the header: the
                      // objects' block from its first byte.
                      UnlistedCase{"Headerless", Bytes{0x2A, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}}),
    [](const auto& info) { return std::string(info.param.name); });

// Years run from 2000 to 2299, so s299 is newest and s0 oldest, and s299 is the longest name at 4
// characters; the file of version 17 is not counted.
TEST_F(SaveList, ManySavesAreAllListedAndCounted) {
    for (int i = 0; i < 300; ++i)
        Write("s" + std::to_string(i) + ".sav", SaveBytes({uint16_t(2000 + i), 1, 1, 0, 0, 0}));
    Write("bad.sav", WithVersion(17));
    EXPECT_EQ(g_SaveMgr.BuildList(), 300u);
    ASSERT_EQ(g_SaveMgr.List().size(), 300u);
    EXPECT_EQ(Listed().front(), "s299");
    EXPECT_EQ(Listed().back(), "s0");
    EXPECT_EQ(g_SaveMgr.m_dwLongestName, 4u);
}

// The quick save prints after the older save even though its date is later, then the count.
TEST_F(SaveList, TheConsoleRowPrintsEachEntryAndTheCount) {
    Write("older.sav", SaveBytes({2025, 1, 1, 9, 5, 3}, 2, "First"));
    Write("_quick.sav", SaveBytes({2027, 1, 1, 0, 0, 0}, 0, "Quick save"));
    RegisterSaveConsoleRows();
    g_Console.ExecLine("SaveList 1");
    const std::vector<std::string> lines = support::LinesSince(kMark);
    const Names expected = {"SaveList: older | First | Jan 1, 2025; 9:05:03 | Hard",
                            "SaveList: _quick | Quick save | Jan 1, 2027; 0:00:00 | Easy",
                            "SaveList: 2 saves"};
    ASSERT_GE(lines.size(), expected.size());
    // Only the last three console lines are compared.
    EXPECT_EQ(Names(lines.end() - 3, lines.end()), expected);
}

// How slot.sav comes to be there, if at all, before the check.
enum class Slot { SavedByTheGame, Missing, Written, Directory };

struct VersionCase {
    const char* name;
    Slot slot;
    Bytes bytes;
    bool loads;
    const char* subtitle;
};

// Flips one bit in the middle of a well-framed file, so its CRC no longer fits.
Bytes Damaged() {
    Bytes b = SaveBytes({2026, 1, 1, 0, 0, 0});
    b[b.size() / 2] ^= 0x40;
    return b;
}

class CheckVersion : public SaveList, public ::testing::WithParamInterface<VersionCase> {};

// After a real save the subtitle is cleared, so only what CheckVersion sets is compared.
TEST_P(CheckVersion, AnswersAsTheLoadWould) {
    switch (GetParam().slot) {
    case Slot::SavedByTheGame:
        ASSERT_TRUE(g_SaveMgr.Save("slot", false, nullptr));
        g_Panel.SetSubtitle("", nullptr, nullptr);
        break;
    case Slot::Missing:
        break;
    case Slot::Written:
        Write("slot.sav", GetParam().bytes);
        break;
    case Slot::Directory:
        fs::create_directories(PathOf("slot.sav"));
        break;
    }
    EXPECT_EQ(g_SaveMgr.CheckVersion("slot"), GetParam().loads);
    EXPECT_EQ(Subtitle(), GetParam().subtitle);
}

// Only the game's own save loads and leaves the subtitle empty; a missing file gives "missing",
// and every other case gives "damaged", even a whole header with empty blocks, which the blocks'
// walks refuse.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckVersion,
    ::testing::Values(
        VersionCase{"Good", Slot::SavedByTheGame, {}, true, ""},
        VersionCase{"Missing", Slot::Missing, {}, false, "missing"},
        VersionCase{"AnotherVersion", Slot::Written, WithVersion(15), false, "damaged"},
        VersionCase{"CrcBroken", Slot::Written, Damaged(), false, "damaged"},
        VersionCase{"EmptyBlocks", Slot::Written, SaveBytes({2026, 1, 1, 0, 0, 0}), false, "damaged"},
        VersionCase{"Cut", Slot::Written, Cut(SaveBytes({2026, 1, 1, 0, 0, 0}), 60), false, "damaged"},
        VersionCase{"ADirectory", Slot::Directory, {}, false, "damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace save_list_test
