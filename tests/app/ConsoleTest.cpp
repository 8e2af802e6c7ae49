// The console's buffer, log files, input line and loading counters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "game/frame/MainGame.h"
#include "game/story/CutScene.h"
#include "platform/os/Os.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestDir.h"
#include "tests/support/CutSceneFixture.h"
#include "world/Engine.h"

namespace fs = std::filesystem;

// A console of its own in a fresh start directory.
class ConsoleFileTest : public ::testing::Test {
  protected:
    // Each test gets a fresh start directory, so the console's !console.txt is written there and
    // not into another test's folder; the previous directory is kept in saved_.
    void SetUp() override {
        saved_ = os::StartDirectory();
        root_ = FreshTestDir("zt_console_");
        os::SetStartDirectory(root_.string());
        console_ = std::make_unique<EConsole>();
    }
    // The console goes first so its open log is closed before the folder is removed.
    void TearDown() override {
        console_.reset();
        os::SetStartDirectory(saved_);
        fs::remove_all(root_);
    }
    // Reads a file below the test's folder whole and byte for byte; a missing file reads as empty.
    std::string Read(const std::string& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Creates any missing parent folders, then replaces the file's content with bytes.
    void Write(const std::string& relative, const std::string& bytes) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    // Row 0 is the oldest and NUM_LINES - 1 the newest, as the scrolling test below shows.
    std::string Line(int i) const {
        char buf[EConsole::LINE_LEN];
        console_->CopyLine(i, buf);
        return buf;
    }
    // Only the entries directly in the test folder, in the order the directory lists them.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string saved_;
    fs::path root_;
    std::unique_ptr<EConsole> console_;
};

// ---- Print ---------------------------------------------------------------------

// A text of each length goes to the log once and whole, and into the buffer
// in lines of 79 characters, of which the buffer keeps the first 1023.
class ConsoleLongLineTest : public ConsoleFileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ConsoleLongLineTest, TheLogHoldsTheTextOnceAndTheBufferInLinesOf79) {
    const size_t length = GetParam();
    std::string text;
    // Letters cycle a to z, so a slice taken from the wrong offset differs from the expected one.
    for (size_t i = 0; i < length; ++i)
        text += char('a' + i % 26);
    console_->Print("before");
    console_->Print(text.c_str());
    EXPECT_EQ(Read("!console.txt"), "before\n" + text + "\n");

    const std::string kept = text.substr(0, 1023);
    // Rows needed, rounded up: 200 characters take (200 + 78) / 79 = 3 rows holding characters
    // 0-78, 79-157 and 158-199, with "before" just above at row 124; 1500 characters keep 1023 and
    // take 13 rows.
    const int lines = int((kept.size() + 78) / 79);
    EXPECT_EQ(Line(127 - lines), "before");
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ(Line(127 - lines + 1 + i), kept.substr(size_t(i) * 79, 79)) << i;
}

// Lengths around one 79-character row (78, 79, 80, 158), around the 1023 kept, and past both.
INSTANTIATE_TEST_SUITE_P(Lengths, ConsoleLongLineTest,
                         ::testing::Values(1, 78, 79, 80, 158, 200, 256, 257, 600, 1023, 1500));

// With allocation tracking on (SystemDebug 1), the members the console owns
// report their unmatched releases while the console itself is torn down at
// exit; the console takes no line then, and the exit is clean. The child
// is a program of its own (a fork after another test's GL window would lack
// the driver's threads, whose exit handler then waits for good); it logs
// into this test's folder, named to it by the environment (the child runs
// the test from its start again, so it keeps the name it was given).
TEST_F(ConsoleFileTest, ExitWithAllocationTrackingIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An overwrite flag of 0 leaves the parent's value in place when the child runs this line
    // again.
    setenv("ZT_CONSOLE_EXIT_DIR", root_.c_str(), 0);
    // The child removes the folder its own SetUp made, switches to the parent's folder, prints one
    // line, turns tracking on and exits with code 0.
    EXPECT_EXIT(
        {
            fs::remove_all(root_);
            os::SetStartDirectory(std::getenv("ZT_CONSOLE_EXIT_DIR"));
            g_Console.Print("before the exit");
            g_bTrackAllocations = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Unset so no later death test's child finds this folder.
    unsetenv("ZT_CONSOLE_EXIT_DIR");
    // Exactly one line: nothing printed during the tear-down at exit reached the log.
    EXPECT_EQ(Read("!console.txt"), "before the exit\n");
}

// A full disk stops the log mid-line: the first write that fails is said
// once on standard error.
TEST_F(ConsoleFileTest, AFullDiskIsSaidOnceOnStandardError) {
    // The limit stands for every file: the log is past it, standard error's
    // capture file below it.
    const std::string first(300, 'f');
    // 300 characters and a newline make a 301-byte log, so under the limit of 310 set next, each
    // 32-byte line fails.
    console_->Print(first.c_str());
    ASSERT_EQ(Read("!console.txt"), first + "\n");
    ::testing::internal::CaptureStderr();
    {
        testfs::FileSizeLimit full(first.size() + 10);
        for (int i = 0; i < 3; ++i)
            console_->Print("a line the disk has no room for");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Three failed prints give a single message.
    EXPECT_EQ(err, "!console.txt: cannot be written (File too large); log lines are being lost\n");
    // Once the limit's scope has ended, the log takes lines again.
    console_->Print("room again");
    EXPECT_NE(Read("!console.txt").find("room again\n"), std::string::npos);
}

TEST_F(ConsoleFileTest, EmptyOrMissingTextScrollsABlankLineAndLogsNothing) {
    console_->Print("first");
    console_->Print("");
    // A null text behaves like an empty one: each takes a blank buffer row and neither writes to
    // the log.
    console_->Print(nullptr);
    EXPECT_EQ(Line(125), "first");
    EXPECT_EQ(Line(126), "");
    EXPECT_EQ(Line(127), "");
    EXPECT_EQ(Read("!console.txt"), "first\n");
}

// The log stays open between lines; a line still reaches the file of that
// name in the current start directory after the file was deleted or rewritten
// and after the start directory moved.
TEST_F(ConsoleFileTest, EachLineIsInTheLogFileAsSoonAsPrintedEvenAfterTheFileWentAway) {
    console_->Print("one");
    EXPECT_EQ(Read("!console.txt"), "one\n");
    // After the file is deleted, the next line creates it anew, holding only that line.
    fs::remove(root_ / "!console.txt");
    console_->Print("two");
    EXPECT_EQ(Read("!console.txt"), "two\n");
    // The console appends to whatever file now has that name, so the rewritten content stays ahead
    // of the new line.
    Write("!console.txt", "rewritten\n");
    console_->Print("three");
    EXPECT_EQ(Read("!console.txt"), "rewritten\nthree\n");

    // After the start directory changes, lines go to the log in the new directory and the old log
    // is left as it was.
    const fs::path other = FreshTestDir("zt_console_moved_");
    os::SetStartDirectory(other.string());
    console_->Print("four");
    std::ifstream in(other / "!console.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "four\n");
    EXPECT_EQ(Read("!console.txt"), "rewritten\nthree\n");
    os::SetStartDirectory(root_.string());
    console_.reset(); // closes the file before its directory goes
    fs::remove_all(other);
}

// 130 prints into 128 rows push out "0" and "1", leaving "2" oldest and "129" newest.
TEST_F(ConsoleFileTest, ShortTextsScrollOldestOut) {
    for (int i = 0; i < EConsole::NUM_LINES + 2; ++i)
        console_->Print(std::to_string(i).c_str());
    EXPECT_EQ(Line(0), "2");
    EXPECT_EQ(Line(127), "129");
}

// The float variants print six decimals whether a float, double or int is passed; each case is
// checked on the newest row.
TEST_F(ConsoleFileTest, FormattedVariantsUseTheirFormats) {
    struct Case {
        void (*print)(EConsole&);
        const char* expected;
    } cases[] = {
        {[](EConsole& c) { c.PrintVector("v", 1.0f, 2.5f, -3.0f); }, "v(1.000000, 2.500000, -3.000000)"},
        {[](EConsole& c) { c.Print2("a", "b"); }, "ab"},
        {[](EConsole& c) { c.Print3("a", "b", "c"); }, "abc"},
        {[](EConsole& c) { c.Print4("a", "b", "c", "d"); }, "abcd"},
        {[](EConsole& c) { c.Print5("a", "b", "c", "d", "e"); }, "abcde"},
        {[](EConsole& c) { c.PrintFloat("f", 0.5f); }, "f0.500000"},
        {[](EConsole& c) { c.PrintFloat("d", 0.25); }, "d0.250000"},
        {[](EConsole& c) { c.PrintFloat("i", 3); }, "i3.000000"},
        {[](EConsole& c) { c.PrintInt("n", -7); }, "n-7"},
        {[](EConsole& c) { c.PrintInteger("n", 42); }, "n42"},
        {[](EConsole& c) { c.Print2Float("a", "b", 1.5f); }, "ab1.500000"},
        {[](EConsole& c) { c.Print2Int("a", "b", 9); }, "ab9"},
    };
    for (const Case& c : cases) {
        c.print(*console_);
        EXPECT_EQ(Line(127), c.expected);
    }
}

// Prints from a second thread (the music thread) and the main thread at once
// must neither lose nor tear lines.
TEST_F(ConsoleFileTest, PrintsFromTwoThreadsKeepEveryLineWhole) {
    // 600 lines in all, more than four times the 128 rows, so every row has been overwritten by
    // the time of the check.
    constexpr int kLines = 300;
    auto run = [this](char tag) {
        std::string text(60, tag);
        for (int i = 0; i < kLines; ++i)
            console_->Print(text.c_str());
    };
    std::thread music(run, 'm');
    run('g');
    music.join();
    std::istringstream log(Read("!console.txt"));
    std::string line;
    int counts[2] = {};
    while (std::getline(log, line)) {
        ASSERT_TRUE(line == std::string(60, 'm') || line == std::string(60, 'g')) << line;
        // Index 1 counts the music thread's lines and index 0 the main thread's; a torn or merged
        // line stops the test at the assert.
        ++counts[line[0] == 'm'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
    for (int i = 0; i < EConsole::NUM_LINES; ++i) {
        std::string l = Line(i);
        EXPECT_TRUE(l == std::string(60, 'm') || l == std::string(60, 'g')) << i;
    }
}

// ---- Log files -------------------------------------------------------------------

TEST_F(ConsoleFileTest, LogStepsKeepADatedCopyOnlyWithBackupConsole) {
    // Each case starts from an empty folder, a new console and an old log. BeginLogFile removes
    // the old log in both its cases; EndLogFile keeps it unless a copy is made; a dated copy
    // appears only when BackupConsole is 1.
    struct Case {
        bool backup;
        bool atEnd; // EndLogFile instead of BeginLogFile
        bool logKept;
        bool copyMade;
    } cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, true, true, false},
        {true, true, false, true},
    };
    for (const Case& c : cases) {
        for (const auto& f : Files())
            fs::remove(root_ / f);
        console_ = std::make_unique<EConsole>();
        if (c.backup) console_->StoreVariable("BackupConsole", 1.0f, 1);
        Write("!console.txt", "previous run\n");
        if (c.atEnd)
            console_->EndLogFile();
        else
            console_->BeginLogFile();
        std::string copy;
        for (const auto& f : Files()) {
            // A copy is any file whose name starts with "!Console "; if several were listed, the
            // last one would be kept.
            if (f.rfind("!Console ", 0) == 0) copy = f;
        }
        EXPECT_EQ(fs::exists(root_ / "!console.txt"), c.logKept) << c.backup << c.atEnd;
        EXPECT_EQ(!copy.empty(), c.copyMade) << c.backup << c.atEnd;
        if (!copy.empty()) {
            // The copy's name must carry six numbers in the date-and-time pattern, and its content
            // must be the old log unchanged.
            int y, mo, d, h, mi, s;
            EXPECT_EQ(
                std::sscanf(copy.c_str(), "!Console %d-%d-%d at %d-%d-%d.txt", &y, &mo, &d, &h, &mi, &s), 6)
                << copy;
            EXPECT_EQ(Read(copy), "previous run\n");
        }
    }
}

// With BackupConsole at 0 the old log is removed and no copy is made, and BeginLogFile leaves no
// new log before a line is printed.
TEST_F(ConsoleFileTest, BackupConsoleSetToZeroMakesNoCopy) {
    console_->StoreVariable("BackupConsole", 0.0f, 1);
    Write("!console.txt", "x\n");
    console_->BeginLogFile();
    EXPECT_TRUE(Files().empty());
}

// What start-up prints before the log step goes to this run's log, first,
// and not to the previous run's, which the log step removes.
TEST_F(ConsoleFileTest, LinesHeldBeforeTheLogStepOpenThisRunsLog) {
    Write("!console.txt", "previous run\n");
    // While the log is held, lines go to the buffer but not to the file, and the previous run's
    // log stays untouched.
    console_->HoldLogFile();
    console_->Print("zt.cfg: cannot be opened (No such file or directory)");
    EXPECT_EQ(Read("!console.txt"), "previous run\n");
    // BeginLogFile removes the old log and writes the held line first, ahead of the lines that
    // follow.
    console_->BeginLogFile();
    console_->Print("Welcome to Brakmoor.");
    EXPECT_EQ(Read("!console.txt"),
              "zt.cfg: cannot be opened (No such file or directory)\nWelcome to Brakmoor.\n");
    EXPECT_EQ(Line(EConsole::NUM_LINES - 2), "zt.cfg: cannot be opened (No such file or directory)");
}

TEST_F(ConsoleFileTest, AFileToRunThatCannotBeOpenedIsNamedInTheLog) {
    fs::create_directories(root_ / "scripts");
    // A missing file and a missing folder both put the file's name and the system's reason in the
    // log.
    for (const char* name : {"scripts\\missing.cfg", "no_folder\\x.cfg"})
        console_->ExecFile(name);
    EXPECT_EQ(Read("!console.txt"), "scripts\\missing.cfg: cannot be opened (No such file or directory)\n"
                                    "no_folder\\x.cfg: cannot be opened (No such file or directory)\n");
}

// ---- Input line ------------------------------------------------------------------

namespace {
constexpr uint32_t kBack = 8, kTab = 9, kEnter = 13, kLeft = 37, kUp = 38, kRight = 39, kDown = 40,
                   kDelete = 46;

// Lower-case letters become their upper-case codes, '.', '-' and '\' become 190, 189 and 220, and
// digits and space stay as they are.
void Type(EConsole& c, const char* keys) {
    for (const char* p = keys; *p; ++p) {
        char k = *p;
        uint32_t code = (k >= 'a' && k <= 'z') ? uint32_t(k - 'a' + 'A') : uint32_t(k);
        if (k == '.') code = 190;
        if (k == '-') code = 189;
        if (k == '\\') code = 220;
        c.OnKey(code);
    }
}
} // namespace

// The cursor stays between 0 and the line's length; Back removes the character before it and
// Delete the one at it; a key typed after Left goes in before the cursor's character. Each case
// uses a new console so nothing carries over.
TEST_F(ConsoleFileTest, EditingKeysMoveTheCursorAndChangeTheLine) {
    struct Case {
        const char* typed;
        std::vector<uint32_t> keys;
        const char* line;
        uint32_t cursor;
    } cases[] = {
        {"abc", {}, "abc", 3},
        {"abc", {kLeft, 'X'}, "abxc", 3},
        {"abc", {kLeft, kLeft, kLeft, kLeft, 'Z'}, "zabc", 1}, // not below 0
        {"abc", {kRight, 'D'}, "abcd", 4},                     // not past the end
        {"abc", {kBack}, "ab", 2},
        {"abc", {kLeft, kBack}, "ac", 1},
        {"abc", {kLeft, kLeft, kLeft, kBack}, "abc", 0}, // nothing before the cursor
        {"abc", {kLeft, kLeft, kDelete}, "ac", 1},
        {"abc", {kDelete}, "abc", 3}, // nothing at the end
        {"", {'1', '9', ' ', 190, 189, 220}, "19 .-\\", 6},
        // Insert (45) and the right Windows key (92) type nothing; nor does F1.
        {"a", {45, 92, 112}, "a", 1},
    };
    for (const Case& c : cases) {
        console_ = std::make_unique<EConsole>();
        Type(*console_, c.typed);
        for (uint32_t k : c.keys)
            console_->OnKey(k);
        EXPECT_STREQ(console_->CommandLine(), c.line) << c.typed;
        EXPECT_EQ(console_->Cursor(), c.cursor) << c.typed;
    }
}

// Of 85 letter keys, 79 are kept, all lower case, with the cursor after the last one; the rest are
// refused.
TEST_F(ConsoleFileTest, The80thCharacterIsRefusedAndLettersArriveLowerCase) {
    for (int i = 0; i < 85; ++i)
        console_->OnKey('A' + i % 26);
    EXPECT_EQ(std::strlen(console_->CommandLine()), 79u);
    EXPECT_EQ(console_->Cursor(), 79u);
    for (const char* p = console_->CommandLine(); *p; ++p)
        EXPECT_TRUE(*p >= 'a' && *p <= 'z');
}

// Entry 0 is the blank line being typed and entry 1 the newest command.
TEST_F(ConsoleFileTest, HistoryWalksOlderAndNewerCommands) {
    Type(*console_, "one");
    console_->OnKey(kEnter);
    Type(*console_, "two");
    console_->OnKey(kEnter);
    EXPECT_STREQ(console_->HistoryEntry(1), "two");
    EXPECT_STREQ(console_->HistoryEntry(2), "one");

    // Up copies the older entry into the line and puts the cursor at its end.
    console_->OnKey(kUp);
    EXPECT_STREQ(console_->CommandLine(), "two");
    EXPECT_EQ(console_->Cursor(), 3u);
    console_->OnKey(kUp);
    EXPECT_STREQ(console_->CommandLine(), "one");
    console_->OnKey(kUp); // the oldest stored command: nothing happens
    EXPECT_STREQ(console_->CommandLine(), "one");
    EXPECT_EQ(console_->HistoryIndex(), 2u);
    console_->OnKey(kDown);
    EXPECT_STREQ(console_->CommandLine(), "two");
    console_->OnKey(kDown); // back to the blank entry 0
    EXPECT_STREQ(console_->CommandLine(), "");
    EXPECT_EQ(console_->Cursor(), 0u);
    console_->OnKey(kDown); // at entry 0 nothing happens
    EXPECT_EQ(console_->HistoryIndex(), 0u);
}

// Of 70 commands the newest 63 remain, c69 at entry 1 down to c7 at entry 63; c0 to c6 are gone,
// and Up cannot go past entry 63.
TEST_F(ConsoleFileTest, HistoryKeepsTheLatest63Commands) {
    for (int i = 0; i < 70; ++i) {
        Type(*console_, ("c" + std::to_string(i)).c_str());
        console_->OnKey(kEnter);
    }
    EXPECT_STREQ(console_->HistoryEntry(0), "");
    EXPECT_STREQ(console_->HistoryEntry(1), "c69");
    EXPECT_STREQ(console_->HistoryEntry(63), "c7");
    for (int i = 0; i < 80; ++i)
        console_->OnKey(kUp);
    EXPECT_EQ(console_->HistoryIndex(), 63u);
    EXPECT_STREQ(console_->CommandLine(), "c7");
}

// An empty line is not stored, so entry 1 stays blank.
TEST_F(ConsoleFileTest, EnterOnAnEmptyLineAddsNoHistory) {
    console_->OnKey(kEnter);
    EXPECT_STREQ(console_->HistoryEntry(1), "");
}

// Opening takes the keyboard from the engine (the flag reads 0); the back-quote key, 192, closes
// the console, gives the keyboard back (1) and is not added to the line.
TEST_F(ConsoleFileTest, BackQuoteClosesAndGivesTheKeyboardBack) {
    console_->Open();
    EXPECT_TRUE(console_->IsOpen());
    EXPECT_EQ(g_Engine.m_bKeyboardCreated, 0);
    Type(*console_, "ab");
    console_->OnKey(192);
    EXPECT_FALSE(console_->IsOpen());
    EXPECT_EQ(g_Engine.m_bKeyboardCreated, 1);
    EXPECT_STREQ(console_->CommandLine(), "ab"); // the key is not typed
}

// Matching ignores case: "drawsh" completes to "DrawShadows" as stored. One match replaces the
// line and moves the cursor to its end; several leave the line as it is and log each name with its
// value in six decimals; no match leaves it alone.
TEST_F(ConsoleFileTest, TabCompletesOneNameOrListsSeveral) {
    console_->StoreVariable("DrawShadows", 1.0f, 0);
    console_->StoreVariable("DrawSky", 0.0f, 0);
    console_->StoreVariable("farz", 9000.0f, 0);
    Type(*console_, "fa");
    console_->OnKey(kTab);
    EXPECT_STREQ(console_->CommandLine(), "farz");
    EXPECT_EQ(console_->Cursor(), 4u);

    // Empties the line between cases, so each completion starts from the typed text alone.
    console_->ResetState();
    Type(*console_, "drawsh");
    console_->OnKey(kTab);
    EXPECT_STREQ(console_->CommandLine(), "DrawShadows");

    console_->ResetState();
    Type(*console_, "draws");
    console_->OnKey(kTab);
    EXPECT_STREQ(console_->CommandLine(), "draws");
    std::string log = Read("!console.txt");
    EXPECT_NE(log.find("DrawShadows 1.000000\n"), std::string::npos);
    EXPECT_NE(log.find("DrawSky 0.000000\n"), std::string::npos);
    EXPECT_EQ(log.find("farz"), std::string::npos);

    console_->ResetState();
    Type(*console_, "zz");
    console_->OnKey(kTab);
    EXPECT_STREQ(console_->CommandLine(), "zz");
}

// ResetState also turns off the loading screen, which a world with one mesh had turned on.
TEST_F(ConsoleFileTest, ResetStateClearsTheLineAndTheLoadingScreen) {
    Write("w.w", "mesh a.x\n");
    console_->BeginLoadingScreen("w.w");
    Type(*console_, "abc");
    console_->ResetState();
    EXPECT_STREQ(console_->CommandLine(), "");
    EXPECT_EQ(console_->Cursor(), 0u);
    EXPECT_FALSE(console_->LoadingShown());
}

// ---- Closed view -------------------------------------------------------------------

TEST_F(ConsoleFileTest, ClosedViewShowsTheNewestLinesInsideTheBuffer) {
    // The value is how many of the newest rows show while closed: 5 starts at row 123 (128 - 5); 0
    // and negative values show none; anything above 128 shows all 128 from row 0.
    struct Case {
        const char* value;
        int first, count;
    } cases[] = {
        {"5", 123, 5}, {"0", 128, 0}, {"128", 0, 128}, {"500", 0, 128}, {"-3", 128, 0},
    };
    for (const Case& c : cases) {
        console_->SetVariable("numconsolelines", c.value, false);
        int first = -1, count = -1;
        console_->ShortView(&first, &count);
        EXPECT_EQ(count, c.count) << c.value;
        // The first row is checked only when rows are shown, but it must stay inside the buffer in
        // every case.
        if (count) {
            EXPECT_EQ(first, c.first) << c.value;
        }
        EXPECT_GE(first, 0);
        EXPECT_LE(first + count, EConsole::NUM_LINES);
    }
}

// ---- Loading counters ----------------------------------------------------------------

namespace {
// The timer's clock, driven by hand in milliseconds.
uint64_t g_fakeMs = 0;
// With a frequency of 1000, each counter tick is a millisecond, so the timer reads g_fakeMs / 1000
// seconds.
uint64_t FakeCounter() {
    return g_fakeMs;
}
uint64_t FakeFrequency() {
    return 1000;
}
uint32_t FakeMilliseconds() {
    return uint32_t(g_fakeMs);
}
} // namespace

class ConsoleLoadingTest : public ConsoleFileTest {
  protected:
    void SetUp() override {
        ConsoleFileTest::SetUp();
        // The time is set before the fake clock goes in, so the clock reads 10 s from the moment
        // it is installed.
        SetNow(10.0);
        TimerClock clock = {FakeCounter, FakeFrequency, FakeMilliseconds};
        DXUtilTimerSetClock(&clock);
    }
    void TearDown() override {
        DXUtilTimerSetClock(nullptr);
        ConsoleFileTest::TearDown();
    }
    // Rounds to the nearest millisecond, so 10.49 s is 10490 ms and not 10489.
    static void SetNow(double seconds) { g_fakeMs = uint64_t(seconds * 1000.0 + 0.5); }
};

// ---- Lines repeated every frame -------------------------------------------------

// The same line for the same resource goes out at most once a second, with
// the count held back since; another resource or another text is a line of
// its own; a clock that went back prints at once.
TEST_F(ConsoleLoadingTest, RepeatedLinesGoOutAtMostOnceASecondWithTheCountHeldBack) {
    // Trace: 10.0 prints; 10.5 and 10.9 are held; b is its own resource; a's new text prints at
    // once; at 11.0, a full second after 10.0, it prints with the 2 held; 11.2 is held; a null
    // resource prints the text alone; 5.0 is earlier than 11.2, so it prints with that 1 held; 5.9
    // is held and 6.0 prints.
    static const char kMissing[] = " - missing", kBroken[] = " broken";
    // Both are 0 but are distinct objects, so their addresses differ and they count as two
    // resources.
    const int a = 0, b = 0; // two resources, told apart by address
    struct Step {
        double time;
        const void* resource;
        const char* name;
        const char* text;
        const char* printed; // null: nothing
    } steps[] = {
        {10.0, &a, "a.tga", kMissing, "a.tga - missing"},
        {10.5, &a, "a.tga", kMissing, nullptr},
        {10.9, &a, "a.tga", kMissing, nullptr},
        {10.5, &b, "b.tga", kMissing, "b.tga - missing"},
        {10.6, &a, "a.tga", kBroken, "a.tga broken"},
        {11.0, &a, "a.tga", kMissing, "a.tga - missing (2 more held back)"},
        {11.2, &a, "a.tga", kMissing, nullptr},
        {11.3, nullptr, nullptr, kBroken, " broken"},
        {5.0, &a, "a.tga", kMissing, "a.tga - missing (1 more held back)"},
        {5.9, &a, "a.tga", kMissing, nullptr},
        {6.0, &a, "a.tga", kMissing, "a.tga - missing (1 more held back)"},
    };
    for (const Step& step : steps) {
        SetNow(step.time);
        // A "-" before each step makes the newest row read "-" when the step printed nothing.
        console_->Print("-");
        console_->PrintRepeated(step.resource, step.name, step.text);
        EXPECT_EQ(Line(EConsole::NUM_LINES - 1), step.printed ? step.printed : "-")
            << step.time << " " << (step.name ? step.name : "") << step.text;
    }
    // The log holds the same sequence the buffer showed, from the 11.0 line through the null
    // resource's line.
    EXPECT_NE(Read("!console.txt").find("-\na.tga - missing (2 more held back)\n-\n-\n b"), std::string::npos)
        << "the log holds what the buffer shows";
}

// A new resource takes the place of the one printed longest ago.
TEST_F(ConsoleLoadingTest, RepeatedLinesOfManyResourcesForgetTheOldest) {
    static const char kText[] = " - missing";
    int resources[40] = {};
    for (int i = 0; i < 40; ++i) {
        // Each resource comes 1 ms after the one before, so their order of age is fixed.
        SetNow(30.0 + 0.001 * i);
        console_->PrintRepeated(&resources[i], "t", kText);
    }
    // The first eight went to make room; the last 32 are still held, until
    // one of the first comes back and pushes out the oldest of them.
    SetNow(30.5);
    // At 30.5, less than a second later, 39 and 8 are still held and print nothing, while 0 and 7
    // were forgotten and print as new.
    for (int i : {39, 8, 0, 7}) {
        console_->Print("-");
        console_->PrintRepeated(&resources[i], "t", kText);
        EXPECT_EQ(Line(EConsole::NUM_LINES - 1), i < 8 ? "t - missing" : "-") << i;
    }
}

TEST_F(ConsoleLoadingTest, CountsTheMeshLinesOfTheWorldFile) {
    // The seven lines mix case, indentation, a tab, a CRLF ending and words that only contain
    // mesh; three of them are counted.
    Write("worlds/test.w", "mesh models\\a.x\r\nMESH models\\b.x\n  mesh indented.x\nmeshes x\nskinmesh m.x\n"
                           "mesh\tmodels\\c.x\nname mesh\n");
    // The backslashed name finds the file written at worlds/test.w in the start directory.
    console_->BeginLoadingScreen("worlds\\test.w");
    EXPECT_TRUE(console_->LoadingShown());
    EXPECT_EQ(console_->NumMeshes(), 3u);
    // The total is TOTAL_LOADING_STEPS plus one step per mesh; no step is done yet and the stage
    // reads -1.
    EXPECT_EQ(console_->TotalSteps(), EConsole::TOTAL_LOADING_STEPS + 3);
    EXPECT_EQ(console_->StepsDone(), 0u);
    EXPECT_EQ(console_->LoadingStage(), -1);
    EXPECT_EQ(console_->AnimationFrame(), 0u); // the first frame was drawn
    EXPECT_STREQ(console_->LoadingPictureFile(), "misc\\loading\\loading1.bmp");
}

TEST_F(ConsoleLoadingTest, AMissingWorldFileLeavesTheLoadingScreenOff) {
    console_->BeginLoadingScreen("worlds\\missing.w");
    EXPECT_FALSE(console_->LoadingShown());
    EXPECT_EQ(console_->TotalSteps(), EConsole::TOTAL_LOADING_STEPS);
    // The frame reads 255 rather than the 0 that a drawn first frame leaves, and the total has no
    // mesh steps.
    EXPECT_EQ(console_->AnimationFrame(), 255u);
}

TEST_F(ConsoleLoadingTest, StagesFollowTheMeshesLoaded) {
    std::string world;
    for (int i = 0; i < 7; ++i)
        world += "mesh m.x\n";
    Write("w.w", world);
    console_->BeginLoadingScreen("w.w");
    // stage = 8 * loaded / (meshes + 1), at most 7
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 7, 7};
    for (int s : expected) {
        console_->StepLoadingProgress();
        EXPECT_EQ(console_->LoadingStage(), s);
    }
}

TEST_F(ConsoleLoadingTest, RedrawsAtMostTwiceASecond) {
    Write("w.w", "mesh a.x\n");
    console_->BeginLoadingScreen("w.w");
    EXPECT_EQ(console_->AnimationFrame(), 0u);
    // A frame needs 0.5 s since the last one drawn: 10.49 is too early, 10.5 draws frame 1, 11.2
    // draws frame 2, so the next is at 11.7 and not 11.5; after frame 7 it wraps to 0.
    struct Step {
        double now;
        uint32_t frame;
    } steps[] = {{10.1, 0}, {10.49, 0}, {10.5, 1}, {10.6, 1}, {11.2, 2}, {11.7, 3},
                 {12.2, 4}, {12.7, 5},  {13.2, 6}, {13.7, 7}, {14.2, 0}};
    for (const Step& s : steps) {
        SetNow(s.now);
        console_->AddLoadingProgress(1);
        EXPECT_EQ(console_->AnimationFrame(), s.frame) << s.now;
    }
}

TEST_F(ConsoleLoadingTest, NoFrameWhileACutSceneRunsLateInTheLevelOrAfterRelease) {
    Write("w.w", "mesh a.x\n");
    console_->BeginLoadingScreen("w.w");
    // While the fixture's cut scene runs, progress draws no frame, even 10 s after the first.
    support::FixtureScene scene;
    scene.Run();
    SetNow(20.0);
    console_->AddLoadingProgress(1);
    scene.Stop();
    EXPECT_EQ(console_->AnimationFrame(), 0u);

    // Nor once the level has run 199 frames.
    g_MainGame.m_iLevelFrame = 199;
    // At level frame 199 nothing is drawn; at 198 a frame is, so frame 1 first appears at 26.0.
    SetNow(25.0);
    console_->AddLoadingProgress(1);
    g_MainGame.m_iLevelFrame = 198;
    SetNow(26.0);
    console_->AddLoadingProgress(1);
    // Reset so later tests see the level at frame 0.
    g_MainGame.m_iLevelFrame = 0;
    EXPECT_EQ(console_->AnimationFrame(), 1u);

    // After release the screen is off, and progress still counts steps, four in all, but draws no
    // frame.
    console_->ReleaseProgressBar();
    EXPECT_FALSE(console_->LoadingShown());
    SetNow(30.0);
    console_->AddLoadingProgress(1);
    EXPECT_EQ(console_->AnimationFrame(), 1u);
    EXPECT_EQ(console_->StepsDone(), 4u);
}

TEST_F(ConsoleLoadingTest, ProgressFractionIsCappedAtTheTotal) {
    Write("w.w", "mesh a.x\n");
    console_->BeginLoadingScreen("w.w");
    EXPECT_FLOAT_EQ(console_->LoadingFraction(), 0.0f);
    console_->AddLoadingProgress(161);
    // With one mesh the total is 322, so 161 steps make one half; past the total the fraction
    // stays at 1.
    EXPECT_FLOAT_EQ(console_->LoadingFraction(), 161.0f / 322.0f);
    console_->AddLoadingProgress(1000);
    EXPECT_FLOAT_EQ(console_->LoadingFraction(), 1.0f);
}

TEST_F(ConsoleLoadingTest, PictureFillsTheHeightCentredAndCroppedOnTheLeft) {
    // The picture fills the height at a 1600:1024 shape: at 1920x1024 it is 1600 wide and centred
    // at x 160; at 1024x768 it is 768 × 1600 / 1024 = 1200 wide, 176 too many, and 88, half of
    // them, are cut on the left.
    struct Case {
        uint32_t w, h;
        float x, width, cropLeft;
    } cases[] = {
        {1600, 1024, 0.0f, 1600.0f, 0.0f},
        {1920, 1024, 160.0f, 1600.0f, 0.0f},
        {1024, 768, 0.0f, 1200.0f, 88.0f},
    };
    // BeginLoadingScreen reads these globals, so they are saved here and restored after the cases.
    const uint32_t savedW = screenwidth, savedH = screenheight;
    Write("w.w", "mesh a.x\n");
    for (const Case& c : cases) {
        screenwidth = c.w;
        screenheight = c.h;
        console_->BeginLoadingScreen("w.w");
        EXPECT_FLOAT_EQ(console_->LoadingPictureX(), c.x) << c.w;
        EXPECT_FLOAT_EQ(console_->LoadingPictureY(), 0.0f);
        EXPECT_FLOAT_EQ(console_->LoadingPicturePlacement().fWidth, c.width) << c.w;
        EXPECT_FLOAT_EQ(console_->LoadingPicturePlacement().fHeight, float(c.h));
        EXPECT_FLOAT_EQ(console_->LoadingPicturePlacement().fLeft, c.cropLeft) << c.w;
    }
    screenwidth = savedW;
    screenheight = savedH;
}
