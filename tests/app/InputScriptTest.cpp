// The input script: its lines read into events, bad lines refused by number,
// the events handed out on their frames and worlds, and, through a real
// window, each kind reaching the key table, the commands and the mouse on
// its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/GameFrame.h"
#include "app/Input.h"
#include "app/InputScript.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/ScriptedPlay.h"
#include "app/TextMgr.h"
#include "app/Timer.h"
#include "platform/input/Input.h"
#include "platform/window/Window.h"
#include "tests/app/ScratchDir.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace input_script_test {

namespace {

namespace dik = input::dik;
using Kind = CInputScript::Kind;

// The names the demo data gives these keys.
void NameKeys() {
    // Clearing the whole table first leaves these six as the only named keys, so a line such as "1
    // key Nope down" finds no name; TearDown's SetDefaults puts the program's own names back.
    std::memset(g_CommandMgr.m_KeyNames, 0, sizeof g_CommandMgr.m_KeyNames);
    const struct {
        uint32_t code;
        const char* name;
    } names[] = {{dik::W, "W"},
                 {dik::Space, "Space"},
                 {dik::LShift, "Left Shift"},
                 {dik::LControl, "Left Ctrl"},
                 {KEY_MOUSE_BUTTON0, "Left Mouse Button"},
                 {KEY_MOUSE_BUTTON0 + 1, "Right Mouse Button"}};
    // Each name is written into the slot indexed by its key code and cut to KEY_NAME_LEN including
    // the terminator; the two mouse entries sit at KEY_MOUSE_BUTTON0 and the slot after it, which
    // is how "Right Mouse Button" parses to button 1.
    for (const auto& n : names)
        std::snprintf(g_CommandMgr.m_KeyNames[n.code], KEY_NAME_LEN, "%s", n.name);
}

// Fixture for the tests that only parse and play: each test starts from the six names above and
// ends with the default key table, so no test's names reach the next.
class InputScriptTest : public ::testing::Test {
  protected:
    void SetUp() override { NameKeys(); }
    void TearDown() override { g_CommandMgr.SetDefaults(); }
};

// ---- Reading ----------------------------------------------------------------

struct GoodLine {
    // One single-event script line and the fields its Event must come out with; a and b carry the
    // key code, button, motion, steps or cursor point as the kind needs, and are 0 where the kind
    // has no such value.
    const char* text;
    Kind kind;
    int32_t frame, a, b;
    bool down;
    const char* words; // console and world text
};

class InputScriptLine : public InputScriptTest, public ::testing::WithParamInterface<GoodLine> {};

TEST_P(InputScriptLine, BecomesItsEvent) {
    const GoodLine& c = GetParam();
    CInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse(c.text, &error)) << error;
    ASSERT_EQ(s.Events().size(), 1u);
    const CInputScript::Event& e = s.Events()[0];
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.frame, c.frame);
    EXPECT_EQ(e.a, c.a);
    EXPECT_EQ(e.b, c.b);
    EXPECT_EQ(e.down, c.down);
    EXPECT_EQ(e.text, c.words);
    EXPECT_EQ(e.line, 1);
}

// Edge cases: "w" matches W whatever its case; tabs and repeated spaces between words are ignored;
// a bare number such as 66 is read as a key code; "Right Mouse Button" and 256 give Button events;
// motion of ±100000 and frame 100000000 are the largest accepted, one more being refused below;
// "@15" marks a main-loop frame; x 1024 is still a cursor point; console and world keep the rest
// of the line, backslash included.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InputScriptLine,
    ::testing::Values(GoodLine{"220 key W down", Kind::Key, 220, dik::W, 0, true, ""},
                      GoodLine{"0 key w up", Kind::Key, 0, dik::W, 0, false, ""},
                      GoodLine{"  7\tkey   Left Shift   down  ", Kind::Key, 7, dik::LShift, 0, true, ""},
                      GoodLine{"8 key 66 down", Kind::Key, 8, dik::F8, 0, true, ""},
                      GoodLine{"9 key Right Mouse Button down", Kind::Button, 9, 1, 0, true, ""},
                      GoodLine{"9 key 256 up", Kind::Button, 9, 0, 0, false, ""},
                      GoodLine{"10 button 4 up", Kind::Button, 10, 4, 0, false, ""},
                      GoodLine{"11 mouse -523 17", Kind::Mouse, 11, -523, 17, false, ""},
                      GoodLine{"12 mouse 100000 -100000", Kind::Mouse, 12, 100000, -100000, false, ""},
                      GoodLine{"13 wheel -3", Kind::Wheel, 13, -3, 0, false, ""},
                      GoodLine{"14 console mucha 1", Kind::Console, 14, 0, 0, false, "mucha 1"},
                      GoodLine{"0 world worlds\\arena.w", Kind::World, 0, 0, 0, false, "worlds\\arena.w"},
                      GoodLine{"@15 cursor 512 384", Kind::Cursor, 15, 512, 384, false, ""},
                      GoodLine{"16 cursor 1024 0", Kind::Cursor, 16, 1024, 0, false, ""},
                      GoodLine{"100000000 key Space up", Kind::Key, 100000000, dik::Space, 0, false, ""}));

TEST_F(InputScriptTest, CommentsBlankLinesAndEveryLineEndCount) {
    CInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("// walk\r\n\r\n1 key W down\r2 key W up\n\n  // turn\n3 mouse 5 0", &error))
        << error;
    ASSERT_EQ(s.Events().size(), 3u);
    EXPECT_EQ(s.Events()[0].line, 3);
    EXPECT_EQ(s.Events()[1].line, 4);
    EXPECT_EQ(s.Events()[2].line, 7);
}

// Level frames may not go back within a run of lines, but a world line starts the count again, so
// 3 after 500 is accepted past "0 world" and refused without it.
TEST_F(InputScriptTest, AWorldLineStartsItsFramesAgain) {
    CInputScript s;
    std::string error;
    EXPECT_TRUE(s.Parse("500 key W down\n0 world worlds\\a.w\n3 key W up\n", &error)) << error;
    EXPECT_FALSE(s.Parse("500 key W down\n3 key W up\n", &error));
    EXPECT_EQ(error, "line 2: frame 3 comes after frame 500");
    EXPECT_TRUE(s.Empty()) << "nothing is kept of a refused script";
}

struct BadLine {
    const char* text;
    const char* error; // the start of the message
};

class InputScriptBadLine : public InputScriptTest, public ::testing::WithParamInterface<BadLine> {};

// The good script parsed first shows that a refused Parse also drops what was loaded before; only
// the start of each message is compared, since some go on past the given prefix.
TEST_P(InputScriptBadLine, IsRefusedByNumber) {
    CInputScript s;
    ASSERT_TRUE(s.Parse("1 key W down", nullptr));
    std::string error;
    EXPECT_FALSE(s.Parse(GetParam().text, &error));
    EXPECT_EQ(error.substr(0, std::strlen(GetParam().error)), GetParam().error) << error;
    EXPECT_TRUE(s.Empty());
}

// A missing, negative, overflowing or over-100000000 frame, trailing letters, and "@" or "+" with
// no number, a sign after it or a doubled marker all read as "no level frame". Each kind checks
// its own words: a key needs a known name or code plus down or up, a button 0..4 plus down or up,
// motion two integers within ±100000, a wheel one integer (1001 is refused), console and world
// some text. World lines take plain level frames only, "+" needs a world line before it, and "@"
// and "+" frames may not go back even with other lines between.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptBadLine,
    ::testing::Values(
        BadLine{"key W down", "line 1: no level frame"},
        BadLine{"1 key W down\n-1 key W up", "line 2: no level frame"},
        BadLine{"1x key W down", "line 1: no level frame"},
        BadLine{"100000001 key W down", "line 1: no level frame"},
        BadLine{"99999999999999999999 key W down", "line 1: no level frame"},
        BadLine{"// a\n\n3 jump", "line 3: unknown event \"jump\""},
        BadLine{"1 key W", "line 1: a key needs \"down\" or \"up\""},
        BadLine{"1 key down", "line 1: no key is named \"\""},
        BadLine{"1 key Nope down", "line 1: no key is named \"Nope\""},
        BadLine{"1 key 259 down", "line 1: no key is named \"259\""},
        BadLine{"1 key 0 down", "line 1: no key is named \"0\""},
        BadLine{"1 button 5 down", "line 1: a button is its number 0..4"},
        BadLine{"1 button -1 down", "line 1: a button is its number 0..4"},
        BadLine{"1 button 1", "line 1: a button is its number 0..4"},
        BadLine{"1 mouse 5", "line 1: mouse motion is two whole numbers"},
        BadLine{"1 mouse 5 6 7", "line 1: mouse motion is two whole numbers"},
        BadLine{"1 mouse 100001 0", "line 1: mouse motion is two whole numbers"},
        BadLine{"1 mouse 1.5 0", "line 1: mouse motion is two whole numbers"},
        BadLine{"1 wheel 1001", "line 1: wheel steps are a whole number"},
        BadLine{"1 wheel", "line 1: wheel steps are a whole number"},
        BadLine{"1 console   ", "line 1: console needs its text"},
        BadLine{"1 world", "line 1: world needs its text"}, BadLine{"@ key W down", "line 1: no level frame"},
        BadLine{"@-1 key W down", "line 1: no level frame"},
        BadLine{"@@2 key W down", "line 1: no level frame"},
        BadLine{"@100000001 key W down", "line 1: no level frame"},
        BadLine{"@5 world worlds\\a.w", "line 1: a world line counts level frames"},
        BadLine{"1 cursor 1025 0", "line 1: a cursor point is x 0..1024 and y 0..768"},
        BadLine{"1 cursor 0 769", "line 1: a cursor point is x 0..1024 and y 0..768"},
        BadLine{"1 cursor -1 5", "line 1: a cursor point is x 0..1024"},
        BadLine{"1 cursor 5", "line 1: a cursor point is x 0..1024"},
        BadLine{"1 cursor 5 6 7", "line 1: a cursor point is x 0..1024"},
        BadLine{"1 cursor nan 6", "line 1: a cursor point is x 0..1024"},
        BadLine{"@9 key W down\n1 key W up\n@8 key W up", "line 3: frame @8 comes after frame @9"},
        BadLine{"+3 key W down", "line 1: a + frame counts from a world line"},
        BadLine{"+ key W down", "line 1: no level frame"},
        BadLine{"+-2 key W down", "line 1: no level frame"},
        BadLine{"0 world worlds\\a.w\n+9 key W down\n+8 key W up", "line 3: frame +8 comes after frame +9"},
        BadLine{"+5 world worlds\\a.w", "line 1: a world line counts level frames"}));

// The console line is MAX_LINE characters of text plus its 10-character prefix, so it passes the
// limit the message names; the world name is one character over MAX_WORLD_NAME, and only the
// message's first 40 characters are checked.
TEST_F(InputScriptTest, ALongLineAndALongWorldNameAreRefused) {
    CInputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse("1 console " + std::string(CInputScript::MAX_LINE, 'x'), &error));
    EXPECT_EQ(error, "line 1: longer than 1023 characters");
    EXPECT_FALSE(s.Parse("1 world " + std::string(CInputScript::MAX_WORLD_NAME + 1, 'w'), &error));
    EXPECT_EQ(error.substr(0, 40), "line 1: a world's file name is at most 1");
}

TEST_F(InputScriptTest, ZeroBytesInsideALineAreRefused) {
    CInputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(std::string("1 key W down\n2 console a\0b\n", 26), &error));
    EXPECT_EQ(error, "line 2: holds a zero byte");
}

// The same key names and teardown as InputScriptTest, on ScratchDirTest's directory so Load can
// read real files; the base is set up first and torn down last.
class InputScriptFile : public ScratchDirTest {
  protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        NameKeys();
    }
    void TearDown() override {
        g_CommandMgr.SetDefaults();
        ScratchDirTest::TearDown();
    }
};

// Load fails the same way for a missing path and for a directory, with a message starting "cannot
// be read (" and the reason after it; the same object then loads a written file, so an earlier
// failure leaves it usable.
TEST_F(InputScriptFile, AMissingFileOrADirectoryCannotBeRead) {
    CInputScript s;
    std::string error;
    EXPECT_FALSE(s.Load((root_ / "none.txt").c_str(), &error));
    EXPECT_EQ(error.substr(0, 16), "cannot be read (");
    std::filesystem::create_directories(root_ / "dir");
    EXPECT_FALSE(s.Load((root_ / "dir").c_str(), &error));
    EXPECT_EQ(error.substr(0, 16), "cannot be read (");
    WriteFile("walk.txt", "1 key W down\n");
    EXPECT_TRUE(s.Load((root_ / "walk.txt").c_str(), &error)) << error;
    EXPECT_EQ(s.Events().size(), 1u);
}

// ---- Playing ------------------------------------------------------------------

class Recorder final : public InputScriptSink {
  public:
    // Every call the script makes is appended as "kind values;", so a test compares the whole
    // order of play as one string; Ud spells the down or up part.
    void Key(uint32_t code, bool down) override { log += "key " + std::to_string(code) + Ud(down); }
    void Mouse(int32_t dx, int32_t dy) override {
        log += "mouse " + std::to_string(dx) + " " + std::to_string(dy) + ";";
    }
    void Button(int32_t b, bool down) override { log += "button " + std::to_string(b) + Ud(down); }
    void Wheel(int32_t steps) override { log += "wheel " + std::to_string(steps) + ";"; }
    void Console(const char* line) override { log += std::string("console ") + line + ";"; }
    // A cursor point holds the lines after it for `cursorFrames` frames.
    bool Cursor(int32_t x, int32_t y) override {
        // Returning false keeps the script on this cursor line: with cursorFrames 2 the first two
        // calls give 1 > 2 and 2 > 2, both false, and the third gives 3 > 2, so the point counts
        // as reached on the third frame asked.
        log += "cursor " + std::to_string(x) + " " + std::to_string(y) + ";";
        return ++cursorAsked > cursorFrames;
    }
    // cursorAsked counts calls across every Play; with cursorFrames left at 0 the first call
    // already returns true.
    int32_t cursorFrames = 0, cursorAsked = 0;
    static std::string Ud(bool down) { return down ? " down;" : " up;"; }
    std::string log;
};

// Play at frame 2 twice reports the cursor and holds, so the frame-2 button stays unplayed; Play
// at frame 5 reaches the cursor on its third ask, then plays both button lines, as frames 2 and 3
// are both due by 5.
TEST_F(InputScriptTest, ACursorLineHoldsTheLinesAfterItUntilReached) {
    CInputScript s;
    ASSERT_TRUE(s.Parse("2 cursor 10 20\n2 button 0 down\n3 button 0 up", nullptr));
    Recorder r;
    r.cursorFrames = 2;
    s.Play(nullptr, 2, r);
    s.Play(nullptr, 2, r);
    EXPECT_EQ(r.log, "cursor 10 20;cursor 10 20;") << "the button waits";
    s.Play(nullptr, 5, r);
    EXPECT_EQ(r.log, "cursor 10 20;cursor 10 20;cursor 10 20;button 0 down;button 0 up;");
    EXPECT_TRUE(s.Finished());
}

// The steer against a cursor that moves `gain` units a count, each push
// seen `lag` frames after it was made, held at the screen's edges.
struct SteerCase {
    const char* name;
    // gainX and gainY are cursor units per mouse count on each axis, lag is how many frames a push
    // takes to show, and reached is the outcome the walk must give.
    float gainX, gainY;
    int lag;
    float startX, startY;
    int32_t targetX, targetY;
    bool reached;
};

class CursorSteerWalk : public ::testing::TestWithParam<SteerCase> {};

TEST_P(CursorSteerWalk, ReachesAReachablePointAndGivesUpOnOthers) {
    const SteerCase& c = GetParam();
    // Start resets the walker for a new target; each Next takes whether a cursor is seen, where it
    // is and the target, writes the counts to push, and says whether to go on.
    CursorSteer steer;
    steer.Start();
    float x = c.startX, y = c.startY;
    // The queue starts with lag zero pushes, so the cursor sees none of the steer's first lag
    // pushes: with lag 2, the push made on frame f moves the cursor on frame f + 2.
    std::vector<std::pair<int32_t, int32_t>> pending(size_t(c.lag), {0, 0});
    int32_t frames = 0;
    CursorSteer::Step step = CursorSteer::Step::Move;
    for (;;) {
        int32_t dx = 0, dy = 0;
        step = steer.Next(true, x, y, c.targetX, c.targetY, &dx, &dy);
        if (step != CursorSteer::Step::Move) break;
        pending.emplace_back(dx, dy);
        // The cursor moves by gain times the oldest queued push and is held within 0..1016 by
        // 0..760, so PastTheEdge's target of 1024,768 can never be met and the steer must give up.
        x = std::clamp(x + c.gainX * float(pending.front().first), 0.0f, 1016.0f);
        y = std::clamp(y + c.gainY * float(pending.front().second), 0.0f, 760.0f);
        pending.erase(pending.begin());
        ++frames;
    }
    // Whether reached or given up, the walk must end within MAX_FRAMES pushes.
    EXPECT_EQ(step == CursorSteer::Step::Reached, c.reached) << x << "," << y;
    EXPECT_LE(frames, CursorSteer::MAX_FRAMES);
    // Where a count moves more than a unit, the nearest point a count can
    // reach is as good.
    if (c.reached) {
        // With a gain of 3 each count moves 3 units, so the nearest reachable point can be 1.5
        // off; the check allows the larger of that and NEAR_ENOUGH.
        EXPECT_LE(std::fabs(x - float(c.targetX)), std::max(CursorSteer::NEAR_ENOUGH, c.gainX / 2));
        EXPECT_LE(std::fabs(y - float(c.targetY)), std::max(CursorSteer::NEAR_ENOUGH, c.gainY / 2));
    }
}

// The lagged cases start away from the target and overshoot unless the steer allows for pushes not
// yet seen; AlreadyThere must stop at once.
INSTANTIATE_TEST_SUITE_P(
    InputScript, CursorSteerWalk,
    ::testing::Values(SteerCase{"UnitGain", 1.0f, 1.0f, 0, 512, 384, 100, 700, true},
                      SteerCase{"SmallGain", 0.3f, 0.45f, 0, 512, 384, 900, 10, true},
                      SteerCase{"LargeGain", 3.0f, 1.5f, 0, 0, 0, 333, 222, true},
                      SteerCase{"SeenAFrameLate", 0.98f, 1.47f, 1, 0, 0, 180, 240, true},
                      SteerCase{"SeenTwoFramesLate", 0.98f, 1.47f, 2, 445, 288, 180, 240, true},
                      SteerCase{"AlreadyThere", 1.0f, 1.0f, 0, 50, 60, 50, 60, true},
                      SteerCase{"PastTheEdge", 1.0f, 1.0f, 0, 512, 384, 1024, 768, false}),
    [](const ::testing::TestParamInfo<SteerCase>& info) { return std::string(info.param.name); });

// Frames without a cursor (the menu opening, its decoration settling) are
// waited through apart from the walk's own budget, and not for ever.
TEST(CursorSteer, WithoutACursorItWaitsThenGivesUp) {
    // Three walks from Start: no cursor for twice the walk's budget still asks to Move, and a
    // cursor then found on target is reached; no cursor for MAX_APPEAR_FRAMES and one frame more
    // gives up; a cursor on target at the first Next is reached.
    CursorSteer steer;
    steer.Start();
    // dx and dy start at 1 so the loop shows that Next writes zero counts while no cursor is seen.
    int32_t dx = 1, dy = 1;
    // The loop passes only while MAX_APPEAR_FRAMES is at least twice MAX_FRAMES, since no GaveUp
    // may come in it.
    for (int32_t i = 0; i < 2 * CursorSteer::MAX_FRAMES; ++i) {
        ASSERT_EQ(steer.Next(false, 0, 0, 5, 5, &dx, &dy), CursorSteer::Step::Move);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
    }
    EXPECT_EQ(steer.Next(true, 5, 5, 5, 5, &dx, &dy), CursorSteer::Step::Reached)
        << "the wait is not the walk's";
    steer.Start();
    for (int32_t i = 0; i < CursorSteer::MAX_APPEAR_FRAMES; ++i)
        ASSERT_EQ(steer.Next(false, 0, 0, 5, 5, &dx, &dy), CursorSteer::Step::Move);
    EXPECT_EQ(steer.Next(false, 0, 0, 5, 5, &dx, &dy), CursorSteer::Step::GaveUp);
    steer.Start();
    EXPECT_EQ(steer.Next(true, 5, 5, 5, 5, &dx, &dy), CursorSteer::Step::Reached);
    // A NaN coordinate fails every comparison, so it must count as no cursor seen: the step is
    // Move, not Reached, although y and the target agree.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    steer.Start();
    EXPECT_EQ(steer.Next(true, nan, 5, 5, 5, &dx, &dy), CursorSteer::Step::Move)
        << "a NaN cursor is no reading";
}

// Each Play plays, in file order, every event due by the frame it is given that has not played
// yet: frame 2 asked twice plays its lines once, and the jump from 4 to 7 plays both frame-5 lines
// together.
TEST_F(InputScriptTest, EventsComeOnTheirFramesInTheOrderOfTheFile) {
    CInputScript s;
    ASSERT_TRUE(s.Parse("2 key W down\n2 mouse 3 4\n5 wheel 1\n5 console Health 50\n9 button 0 up", nullptr));
    struct Step {
        int32_t frame;
        const char* played;
    } steps[] = {{0, ""},
                 {1, ""},
                 {2, "key 17 down;mouse 3 4;"},
                 {2, ""},
                 {4, ""},
                 {7, "wheel 1;console Health 50;"},
                 {9, "button 0 up;"},
                 {20, ""}};
    for (const Step& step : steps) {
        // A fresh Recorder per step makes each log hold only what that one call played.
        Recorder r;
        s.Play(nullptr, step.frame, r);
        EXPECT_EQ(r.log, step.played) << "frame " << step.frame;
    }
    EXPECT_TRUE(s.Finished());
}

// Play's last argument is the main loop's frame count, compared with "@" lines, while the second
// is the level frame, compared with plain lines.
TEST_F(InputScriptTest, MainLoopLinesGoByTheMainLoopsFrames) {
    CInputScript s;
    std::string error;
    // Each count goes its own way: a level frame may be far behind the
    // main loop's (menu, end fade, a load).
    ASSERT_TRUE(s.Parse("@300 key W down\n5 wheel 1\n0 world worlds\\a.w\n@310 key W up\n", &error)) << error;
    EXPECT_TRUE(s.Events()[0].mainLoop);
    EXPECT_FALSE(s.Events()[1].mainLoop);
    Recorder r;
    // At main 299 the first line, @300, is not due, and the frame-5 line behind it waits in file
    // order although level 400 is past it.
    s.Play(nullptr, 400, r, 299);
    EXPECT_EQ(r.log, "");
    // Main 300 plays @300; level 4 is short of 5, so the wheel waits one more call.
    s.Play(nullptr, 4, r, 300);
    EXPECT_EQ(r.log, "key 17 down;");
    s.Play(nullptr, 5, r, 301);
    EXPECT_EQ(r.log, "key 17 down;wheel 1;");
    // The world line is passed at main 309 on a.w's level frame 0, and @310, held behind it, plays
    // on the next main frame.
    s.Play("worlds\\a.w", 0, r, 309);
    s.Play("worlds\\a.w", 1, r, 310);
    EXPECT_EQ(r.log, "key 17 down;wheel 1;key 17 up;");
    EXPECT_TRUE(s.Finished());
}

// "+" lines count the main loop's frames from the one their world line was
// passed on, whenever that world came; each world line starts their count
// again, and "@" lines keep to the program's count beside them.
TEST_F(InputScriptTest, PlusLinesCountTheMainLoopsFramesFromTheirWorldsStart) {
    CInputScript s;
    std::string error;
    // a.w comes at main 104, so +5 plays at 109 and +20 at 124; b.w's world line needs level frame
    // 3, met at main 130, so +2 plays at 132; @140 and the level-10 console line both play at main
    // 140.
    ASSERT_TRUE(s.Parse("0 world worlds\\a.w\n+5 key W down\n+20 key W up\n3 world worlds\\b.w\n"
                        "+2 wheel 1\n@140 wheel 2\n10 console x\n",
                        &error))
        << error;
    // Index 1 is "+5", a main-loop line counted since its world; index 5 is "@140", a main-loop
    // line counted from the program's start.
    EXPECT_TRUE(s.Events()[1].mainLoop && s.Events()[1].sinceWorld);
    EXPECT_FALSE(s.Events()[5].sinceWorld);
    const struct {
        const char* world;
        int32_t level, main;
        const char* played;
    } steps[] = {{nullptr, 0, 100, ""},
                 {"worlds\\a.w", 0, 104, ""}, // the world comes on main frame 104
                 {"worlds\\a.w", 1, 108, ""},
                 {"worlds\\a.w", 2, 109, "key 17 down;"},
                 {"worlds\\a.w", 9, 123, ""},
                 {"worlds\\a.w", 10, 124, "key 17 up;"},
                 // b's level frame 3 comes on main frame 130: its "+" count starts there
                 {"worlds\\b.w", 2, 129, ""},
                 {"worlds\\b.w", 3, 130, ""},
                 {"worlds\\b.w", 4, 131, ""},
                 {"worlds\\b.w", 5, 132, "wheel 1;"},
                 {"worlds\\b.w", 9, 139, ""},
                 {"worlds\\b.w", 10, 140, "wheel 2;console x;"}};
    for (const auto& step : steps) {
        Recorder r;
        s.Play(step.world, step.level, r, step.main);
        EXPECT_EQ(r.log, step.played) << "main frame " << step.main;
    }
    EXPECT_TRUE(s.Finished());
}

TEST_F(InputScriptTest, LinesAfterAWorldWaitForThatWorld) {
    CInputScript s;
    ASSERT_TRUE(s.Parse("1 key W down\n0 world worlds\\arena.w\n0 key W up\n3 wheel 2", nullptr));
    Recorder r;
    // Lines before any world line play in whatever world runs, so "1 key W down" plays in test.w;
    // the world line then holds everything after it until arena.w runs.
    s.Play("worlds\\test.w", 1, r);
    s.Play("worlds\\test.w", 400, r);
    // A null world matches no world line, so nothing past it plays even at frame 400.
    s.Play(nullptr, 400, r);
    EXPECT_EQ(r.log, "key 17 down;");
    // The world name matches whatever the letter case and the kind of slash, and level frame 1
    // there plays the frame-0 line.
    s.Play("WORLDS/Arena.W", 1, r);
    EXPECT_EQ(r.log, "key 17 down;key 17 up;") << "letter case and slashes aside";
    s.Play("worlds\\arena.w", 3, r);
    EXPECT_EQ(r.log, "key 17 down;key 17 up;wheel 2;");
}

// ---- Through the window --------------------------------------------------------

// A real window (offscreen) with the program's keyboard and mouse on it, and
// the demo data's key names; each frame the script's events go out as the
// main loop sends them, the pump takes them, and the 2 ms poll reads the
// devices.
class ScriptedPlayWindow : public ScratchDirTest {
  protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        // The game's own hooks are put back after, for the tests that draw
        // its screens.
        savedFrame_ = gameframe::Installed();
        std::filesystem::create_directories(root_ / "scripts");
        std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data/scripts/text_keys.txt",
                                   root_ / "scripts/text_keys.txt");
        // The texts are loaded once the key-name file is in the scratch directory; TearDown loads
        // them again after that directory's teardown.
        g_TextMgr.Load();
        // The 0 leaves an SDL_VIDEODRIVER already in the environment as it is; otherwise the
        // offscreen driver is asked for, so no display is needed.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::CreateParams p;
        p.title = "scripted play";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        // DirectInput is created before the keyboard and mouse attach to the window, and TearDown
        // releases it after them.
        CreateDirectInput();
        ASSERT_NE(g_pDirectInput, nullptr);
        g_CommandMgr.SetDefaults();
        // Key states are zeroed so no key held by an earlier test reads as down on the first poll.
        std::memset(g_CommandMgr.m_KeyStates, 0, sizeof g_CommandMgr.m_KeyStates);
        g_CommandMgr.CreateKeyboard(win_.get());
        g_Mouse.Init(win_.get());
        g_FocusMgr.m_bStarted = true;
        // The program's sensitivity is kept for TearDown and set to 0.5, the factor in the yaw,
        // pitch and wheel expectations below.
        sensitivity_ = MouseSensitivity;
        MouseSensitivity = 0.5f;
        // In play: past the level start's gates of the mouse.
        gameframe::Hooks frame;
        frame.FillMouseFrame = [](MouseFrame& f) {
            f.iLevelFrame = 500;
            f.iFramesSinceCinematic = 100;
            f.iDifficulty = 1;
            f.fSensitivity = MouseSensitivity;
        };
        gameframe::Install(frame);
        // The messages from the window's creation are handled before any test frame.
        Pump();
    }
    void TearDown() override {
        // TearDown undoes SetUp in reverse: the script and its variable first, then hooks and
        // sensitivity, then the devices before DirectInput, a last pump before the window is
        // destroyed, and the queue cleared after.
        scriptedplay::Stop();
        unsetenv("ZT_INPUT_SCRIPT");
        gameframe::Install(savedFrame_);
        MouseSensitivity = sensitivity_;
        g_FocusMgr.m_bStarted = false;
        g_Mouse.Release();
        g_CommandMgr.ReleaseKeyboard();
        ReleaseDirectInput();
        Pump();
        win_.reset();
        window::ClearMessageQueue();
        ScratchDirTest::TearDown();
        // The texts and key defaults are loaded again once ScratchDirTest's teardown has run, so
        // later tests do not see this fixture's key names.
        g_TextMgr.Load();
        g_CommandMgr.SetDefaults();
    }
    // Every queued window message is dispatched until none remain.
    static void Pump() {
        window::Message m;
        while (window::PeekMessage(m))
            window::DispatchMessage(m);
    }
    // The main loop's turn from the end of frame `frame` to the game update
    // of the next: the script's events, the pump, the poll.
    void NextFrame(int32_t frame, const char* world = nullptr) {
        // The order matters: the events go into the window first, the pump delivers them, and only
        // then do the mouse and keyboard read, so an event sent after frame f is seen in frame f +
        // 1's update.
        scriptedplay::EndFrame(win_.get(), world, frame);
        Pump();
        g_Mouse.Update();
        g_CommandMgr.PollKeyboard();
    }

    std::unique_ptr<window::Window> win_;
    float sensitivity_ = 0.3f;
    gameframe::Hooks savedFrame_;
};

TEST_F(ScriptedPlayWindow, EachKindReachesTheCommandsOrTheMouseOnItsFrame) {
    // Each line sits on level frame f and NextFrame(f - 1) sends it, so a check after NextFrame(n)
    // looks at frame n + 1.
    WriteFile("play.txt", "2 key W down\n"
                          "3 mouse 100 -40\n"
                          "4 key W up\n"
                          "4 key Left Shift down\n"
                          "5 button 1 down\n"
                          "6 wheel 2\n"
                          "7 key Right Mouse Button up\n"
                          "8 console MuchaSpeed 333\n"
                          "9 console quit\n"
                          "0 world worlds\\arena.w\n"
                          "1 key Space down\n");
    // Start reads the script's path from ZT_INPUT_SCRIPT; the 1 replaces any value set outside the
    // test.
    setenv("ZT_INPUT_SCRIPT", (root_ / "play.txt").c_str(), 1);
    ASSERT_TRUE(scriptedplay::Start());
    ASSERT_TRUE(scriptedplay::ScriptActive());
    // MuchaSpeed is kept so the console line's change can be undone after it is checked.
    const float muchaSpeed = MuchaSpeed;

    NextFrame(0);
    EXPECT_FALSE(IsCommandActive(3)) << "frame 1";
    NextFrame(1);
    EXPECT_TRUE(IsCommandActive(3)) << "frame 2: forward";
    EXPECT_EQ(g_Mouse.m_State.yaw, 0.0);
    NextFrame(2);
    EXPECT_TRUE(IsCommandActive(3));
    // 100 counts across give 100 × 0.01 × 0.5 = 0.5 of yaw; the pitch expectation for 40 counts up
    // carries a factor of 2 more, -2 × 40 × 0.01 × 0.5 = -0.4.
    EXPECT_DOUBLE_EQ(g_Mouse.m_State.yaw, 100 * 0.01 * 0.5) << "frame 3: the turn";
    EXPECT_DOUBLE_EQ(g_Mouse.m_State.pitch, -2 * 40 * 0.01 * 0.5);
    NextFrame(3);
    EXPECT_FALSE(IsCommandActive(3)) << "frame 4";
    EXPECT_TRUE(IsCommandActive(1)) << "run";
    NextFrame(4);
    EXPECT_TRUE(IsCommandActive(14)) << "frame 5: aim, on the right button";
    // The press comes from a button line and the release from a key line naming the same button;
    // both act on button 1.
    EXPECT_EQ(g_Mouse.m_State.buttons[1], 1);
    NextFrame(5);
    // 2 steps × 120 × 0.01 × 0.5 give 1.2 of wheel.
    EXPECT_DOUBLE_EQ(g_Mouse.m_State.wheel, 2 * 120 * 0.01 * 0.5) << "frame 6";
    NextFrame(6);
    EXPECT_FALSE(IsCommandActive(14)) << "frame 7";
    NextFrame(7);
    EXPECT_FLOAT_EQ(MuchaSpeed, 333.0f) << "frame 8: the console line ran";
    MuchaSpeed = muchaSpeed;
    const auto quit = g_Engine.m_bQuit;
    // m_bQuit is zeroed so the "quit" line's effect shows, and put back after the check.
    g_Engine.m_bQuit = 0;
    NextFrame(8);
    EXPECT_TRUE(g_Engine.m_bQuit) << "frame 9: a command, as typed and entered";
    g_Engine.m_bQuit = quit;

    // Another world at a late frame plays nothing held behind the arena world line.
    NextFrame(600, "worlds\\test.w");
    EXPECT_FALSE(IsCommandActive(8)) << "the jump waits for its world";
    // Ending arena.w's level frame 0 makes its frame 1 see Space down.
    NextFrame(0, "worlds\\arena.w");
    EXPECT_TRUE(IsCommandActive(8)) << "its world's frame 1";
}

TEST_F(ScriptedPlayWindow, ABadScriptStopsTheStartNamingItsLine) {
    WriteFile("bad.txt", "1 key W down\n2 key Q sideways\n");
    setenv("ZT_INPUT_SCRIPT", (root_ / "bad.txt").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(scriptedplay::Start());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("bad.txt: line 2: a key needs \"down\" or \"up\""), std::string::npos) << said;
    EXPECT_FALSE(scriptedplay::ScriptActive());
}

// Played through the window with ZT_INPUT_RECORD set, the script comes back
// from the record as the window took it: on the same main-loop frames, the
// motion of a frame summed, the console line the script entered as a line.
TEST_F(ScriptedPlayWindow, TheRecordOfAPlayPlaysTheSameEventsOnTheSameFrames) {
    WriteFile("play.txt", "@3 key W down\n"
                          "@3 mouse 10 0\n"
                          "@3 mouse 5 2\n"
                          "4 button 0 down\n"
                          "4 key Left Shift up\n"
                          "@6 wheel -2\n"
                          "@6 console MuchaSpeed 333\n"
                          "@9 key 100 down\n");
    const std::string record = (root_ / "record.txt").string();
    setenv("ZT_INPUT_SCRIPT", (root_ / "play.txt").c_str(), 1);
    // ZT_INPUT_RECORD names the file the played input is written to; the frame time and fast
    // frames keep the 12 frames short.
    setenv("ZT_INPUT_RECORD", record.c_str(), 1);
    setenv("ZT_FRAME_TIME", "0.05", 1);
    setenv("ZT_FAST_FRAMES", "1", 1);
    const float muchaSpeed = MuchaSpeed;
    ASSERT_TRUE(scriptedplay::Start());
    for (int32_t frame = 0; frame < 12; ++frame)
        NextFrame(frame);
    // Finish ends play, and the record file is read only after it.
    scriptedplay::Finish();
    MuchaSpeed = muchaSpeed;
    unsetenv("ZT_INPUT_RECORD");
    unsetenv("ZT_FRAME_TIME");
    unsetenv("ZT_FAST_FRAMES");

    CInputScript played;
    std::string error;
    ASSERT_TRUE(played.Load(record.c_str(), &error)) << error;
    Recorder r;
    std::string log;
    for (int32_t frame = 0; frame < 12; ++frame) {
        r.log.clear();
        // With level frame 0 and no world only main-loop lines can play, and each main frame is
        // asked once, so the log groups the record's lines by the frame they came on.
        played.Play(nullptr, 0, r, frame);
        if (!r.log.empty()) log += "@" + std::to_string(frame) + " " + r.log;
    }
    // Level frame 4 is main-loop frame 5 here (the level frame given is one
    // behind the main loop's count).
    EXPECT_EQ(log, "@3 key 17 down;mouse 15 2;"
                   "@5 button 0 down;key 42 up;"
                   "@6 console MuchaSpeed 333;wheel -2;"
                   "@9 key 100 down;");
    // The record writes the key by its name, so the file holds "Left Shift" where the replay logs
    // the code.
    const std::string text = ReadFile("record.txt");
    EXPECT_NE(text.find("@5 key Left Shift up\n"), std::string::npos) << text;
}

// ---- The fixed frame time ---------------------------------------------------------

// The clock steps exactly a frame either way; a frame lasts its time in
// wall time, or with fast frames only just over the 2 ms input poll (three
// frames of a second each then pass in far less than one).
struct FrameTimeCase {
    const char* name;
    const char* frameTime;
    const char* fastFrames; // null: not set
    // step is the clock's expected advance per BeginFrame; minWall and maxWall bound the wall time
    // of three frames.
    double step;
    double minWall, maxWall; // of three frames, in seconds
};

class FixedFrameTime : public ::testing::TestWithParam<FrameTimeCase> {};

TEST_P(FixedFrameTime, TheClockStepsExactlyAFrameAndAFrameLastsItsWallTime) {
    const FrameTimeCase& c = GetParam();
    // No script is needed for a fixed frame time; Start reads the variables, so they are unset
    // before any assertion can return early and leave them set.
    unsetenv("ZT_INPUT_SCRIPT");
    setenv("ZT_FRAME_TIME", c.frameTime, 1);
    if (c.fastFrames) setenv("ZT_FAST_FRAMES", c.fastFrames, 1);
    const bool started = scriptedplay::Start();
    unsetenv("ZT_FRAME_TIME");
    unsetenv("ZT_FAST_FRAMES");
    ASSERT_TRUE(started);
    ASSERT_TRUE(scriptedplay::FixedFrameTime());
    // The start is read before the first BeginFrame, so after frame n the clock must be n × step
    // ahead, to within 1e-9.
    const double start = DXUtilTimer(TIMER_GETABSOLUTETIME);
    const auto wallStart = std::chrono::steady_clock::now();
    for (int frame = 1; frame <= 3; ++frame) {
        scriptedplay::BeginFrame();
        EXPECT_NEAR(DXUtilTimer(TIMER_GETABSOLUTETIME) - start, c.step * frame, 1e-9);
        scriptedplay::EndFrame(nullptr, nullptr, frame);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    // Waiting: three frames of 0.05 s take at least 0.149 s; FastFrames: three one-second frames
    // take at least 0.006 s, three 2 ms polls, yet under one second.
    EXPECT_GE(wall.count(), c.minWall);
    EXPECT_LT(wall.count(), c.maxWall);
    scriptedplay::Stop();
    // Stop turns the fixed frame time off again.
    EXPECT_FALSE(scriptedplay::FixedFrameTime());
}

// Waiting leaves ZT_FAST_FRAMES unset and FastFramesOff sets it to "0"; both must wait out each
// frame.
INSTANTIATE_TEST_SUITE_P(Clocks, FixedFrameTime,
                         ::testing::Values(FrameTimeCase{"Waiting", "0.05", nullptr, 0.05, 0.149, 1e9},
                                           FrameTimeCase{"FastFramesOff", "0.05", "0", 0.05, 0.149, 1e9},
                                           FrameTimeCase{"FastFrames", "1", "1", 1.0, 0.006, 1.0}),
                         [](const ::testing::TestParamInfo<FrameTimeCase>& i) { return i.param.name; });

// Under ZT_SAME_SEEDS a world's start is seeded as on the first frame,
// however late it comes; without it the seed is left to the clock; the
// switch is refused without a frame time or with a value other than 0 or 1.
TEST(SameSeeds, AWorldStartedLateGetsTheFirstFramesSeed) {
    setenv("ZT_FRAME_TIME", "0.05", 1);
    setenv("ZT_SAME_SEEDS", "1", 1);
    const bool started = scriptedplay::Start();
    unsetenv("ZT_SAME_SEEDS");
    ASSERT_TRUE(started);
    scriptedplay::BeginFrame();
    // The seed is the clock × 100 truncated, so 40 more frames of 0.05 s move it by 200 and it
    // must differ from the first.
    const uint32_t first = uint32_t(int64_t(DXUtilTimer(TIMER_GETABSOLUTETIME) * 100.0));
    for (int frame = 0; frame < 40; ++frame)
        scriptedplay::BeginFrame();
    uint32_t seed = uint32_t(int64_t(DXUtilTimer(TIMER_GETABSOLUTETIME) * 100.0));
    ASSERT_NE(seed, first);
    // SameWorldSeed replaces the late seed with the first frame's and reports true.
    EXPECT_TRUE(scriptedplay::SameWorldSeed(&seed));
    EXPECT_EQ(seed, first);
    scriptedplay::Stop();

    // ZT_FRAME_TIME is still set but ZT_SAME_SEEDS is not, so Start succeeds and SameWorldSeed
    // leaves the seed as given.
    ASSERT_TRUE(scriptedplay::Start());
    seed = 7;
    EXPECT_FALSE(scriptedplay::SameWorldSeed(&seed));
    EXPECT_EQ(seed, 7u);
    scriptedplay::Stop();
    unsetenv("ZT_FRAME_TIME");

    // The refused cases: ZT_SAME_SEEDS 1 with no frame time (the empty entry sets none), and the
    // values 2 and "yes"; Stop follows each failed Start and the variables are cleared, so each
    // case starts clean.
    for (const auto& [frameTime, same] :
         {std::pair{"", "1"}, std::pair{"0.05", "2"}, std::pair{"0.05", "yes"}}) {
        if (*frameTime) setenv("ZT_FRAME_TIME", frameTime, 1);
        setenv("ZT_SAME_SEEDS", same, 1);
        EXPECT_FALSE(scriptedplay::Start()) << frameTime << " " << same;
        scriptedplay::Stop();
        unsetenv("ZT_FRAME_TIME");
        unsetenv("ZT_SAME_SEEDS");
    }
}

} // namespace

} // namespace input_script_test

namespace input_script_test {
namespace {

// The size ZT_SCREEN asks for stands after the launcher's, and again after
// the console's rows come back at a world's start (which once gave the
// launcher's 640 x 480 back to a 320 x 240 back buffer).
TEST(ScreenSwitch, TheSizeOutlastsTheLaunchersAndTheConsolesReapply) {
    // kept is given the four screen globals this test changes.
    support::Restore<uint32_t, uint32_t, float, float> kept{screenwidth, screenheight, g_f2DScaleX,
                                                            g_f2DScaleY};
    // The console's rows start and end empty, as in a fresh program.
    g_Console.FreeVariables();
    // These two console rows give the launcher's size.
    g_Console.ExecLine("ScreenWidth 640");
    g_Console.ExecLine("ScreenHeight 480");
    setenv("ZT_SCREEN", "320x240", 1);
    const bool started = scriptedplay::Start();
    unsetenv("ZT_SCREEN");
    ASSERT_TRUE(started);
    // ApplyScreenSize takes the size read from ZT_SCREEN at Start and scales the 2D layer from
    // 1024 × 768: 320 / 1024 and 240 / 768 are both 0.3125.
    scriptedplay::ApplyScreenSize();
    EXPECT_EQ(screenwidth, 320u);
    EXPECT_EQ(screenheight, 240u);
    EXPECT_FLOAT_EQ(g_f2DScaleX, 320.0f / 1024.0f);
    EXPECT_FLOAT_EQ(g_f2DScaleY, 240.0f / 768.0f);
    // Reapplying the console's rows, with 640 x 480 still in them, must not undo the switch.
    g_Console.ReapplyVariables();
    EXPECT_EQ(screenwidth, 320u);
    EXPECT_EQ(screenheight, 240u);
    scriptedplay::Stop();

    // Without the switch, the launcher's size stands.
    g_Console.ExecLine("ScreenWidth 640");
    // After Stop no switch stands, so the console's 640 applies.
    scriptedplay::ApplyScreenSize();
    EXPECT_EQ(screenwidth, 640u);
    // Each value is refused at Start: 63 wide and 4097 wide are out of range, a number missing on
    // either side, a trailing space and no "x" all fail.
    for (const char* bad : {"63x48", "4097x100", "320x", "x240", "320x240 ", "abc"}) {
        setenv("ZT_SCREEN", bad, 1);
        EXPECT_FALSE(scriptedplay::Start()) << bad;
    }
    unsetenv("ZT_SCREEN");
    // Stop follows the failed starts, and the console rows are freed so they end empty as they
    // began.
    scriptedplay::Stop();
    g_Console.FreeVariables();
}

} // namespace
} // namespace input_script_test
