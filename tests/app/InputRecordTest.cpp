// The input recorder: what it writes is read back by the input script's
// reader as the same events on the same main-loop frames (motion summed
// between other events), whatever the frame held; its file is brought up to
// date once a second; a file it cannot open is said and nothing recorded;
// the switch wants a frame time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/InputRecord.h"
#include "app/InputScript.h"
#include "app/ScriptedPlay.h"
#include "platform/input/Input.h"
#include "tests/app/ScratchDir.h"

namespace input_record_test {

namespace {

namespace dik = input::dik;

// Names as the demo data's, and the awkward ones a text table could give: a
// name that reads as a number, one that two keys share, one with spaces in
// it; F13 has none.
void NameKeys() {
    std::memset(g_CommandMgr.m_KeyNames, 0, sizeof g_CommandMgr.m_KeyNames);
    const struct {
        uint32_t code;
        const char* name;
    } names[] = {{dik::W, "W"},
                 {dik::Space, "Space"},
                 {dik::LShift, "Left Shift"},
                 {dik::Key1, "1"},
                 {dik::A, "Same"},
                 {dik::S, "Same"},
                 {dik::Grave, " Tilde"},
                 {KEY_MOUSE_BUTTON0, "Left Mouse Button"}};
    for (const auto& n : names)
        std::snprintf(g_CommandMgr.m_KeyNames[n.code], KEY_NAME_LEN, "%s", n.name);
}

// What a script plays, each event with the main-loop frame it came on.
class Played final : public InputScriptSink {
  public:
    int32_t frame = 0;
    void Key(uint32_t code, bool down) override { Add("key " + std::to_string(code) + Ud(down)); }
    void Mouse(int32_t dx, int32_t dy) override {
        Add("mouse " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void Button(int32_t b, bool down) override { Add("button " + std::to_string(b) + Ud(down)); }
    void Wheel(int32_t steps) override { Add("wheel " + std::to_string(steps)); }
    void Console(const char* line) override { Add(std::string("console ") + line); }
    bool Cursor(int32_t, int32_t) override {
        Add("cursor");
        return true;
    }
    std::string log;

  private:
    static std::string Ud(bool down) { return down ? " down" : " up"; }
    void Add(const std::string& what) { log += "@" + std::to_string(frame) + " " + what + ";"; }
};

class InputRecordTest : public ScratchDirTest {
  protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        NameKeys();
    }
    void TearDown() override {
        g_CommandMgr.SetDefaults();
        ScratchDirTest::TearDown();
    }
    std::string Path(const char* name) const { return (root_ / name).string(); }

    // The file read back and played frame by frame up to `lastFrame`.
    static std::string PlayBack(const std::string& path, int32_t lastFrame) {
        CInputScript script;
        std::string error;
        EXPECT_TRUE(script.Load(path.c_str(), &error)) << error;
        Played played;
        for (played.frame = 0; played.frame <= lastFrame; ++played.frame)
            script.Play(nullptr, 0, played, played.frame);
        EXPECT_TRUE(script.Finished());
        return played.log;
    }
};

// ---- The round trip ------------------------------------------------------------------------

struct RoundTrip {
    const char* name;
    // Drives the recorder (opened, at frame 1).
    std::function<void(CInputRecorder&)> events;
    int32_t lastFrame;
    std::string played; // what the file plays back
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const RoundTrip kRoundTrips[] = {
    {"NoEvents", [](CInputRecorder& r) { r.SetFrame(50); }, 60, ""},
    {"AKeyHeldOverManyFrames",
     [](CInputRecorder& r) {
         r.SetFrame(2);
         r.Key(dik::W, true);
         for (int32_t f = 3; f < 900; ++f) {
             r.SetFrame(f);
             if (f % 30 == 0) r.Key(dik::W, true); // the window's repeats
         }
         r.Key(dik::W, false);
     },
     900,
     "@2 key 17 down;" +
         [] {
             std::string s;
             for (int f = 30; f < 900; f += 30)
                 s += "@" + std::to_string(f) + " key 17 down;";
             return s;
         }() +
         "@899 key 17 up;"},
    {"ManyEventsInOneFrame",
     [](CInputRecorder& r) {
         r.SetFrame(7);
         for (int i = 0; i < 1500; ++i) {
             r.Mouse(3, -1);
             r.Mouse(2, 0);
             r.Button(0, i % 2 == 0);
             r.Wheel(i % 2 ? 1 : -1);
             r.Key(dik::Space, i % 2 == 0);
         }
     },
     8,
     Repeat("@7 mouse 5 -1;@7 button 0 down;@7 wheel -1;@7 key 57 down;"
            "@7 mouse 5 -1;@7 button 0 up;@7 wheel 1;@7 key 57 up;",
            750)},
    {"MotionIsSummedPerFrameAndSplitPastALinesLimit",
     [](CInputRecorder& r) {
         r.SetFrame(3);
         r.Mouse(70000, -5);
         r.Mouse(70000, 5);
         r.Mouse(0, 1);
         r.SetFrame(4);
         r.Mouse(-1, 0);
         r.SetFrame(6);
         r.Wheel(2500);
     },
     6, "@3 mouse 100000 1;@3 mouse 40000 0;@4 mouse -1 0;@6 wheel 1000;@6 wheel 1000;@6 wheel 500;"},
    {"KeysByNameOrByCode",
     [](CInputRecorder& r) {
         r.Key(dik::LShift, true); // "Left Shift"
         r.Key(dik::Key1, true);   // named "1", which reads as Escape's code
         r.Key(dik::S, true);      // "Same", which reads as A
         r.Key(dik::Grave, true);  // a name the reader trims
         r.Key(dik::F13, false);   // no name
         r.Key(0, true);           // no key: nothing
         r.Key(300, true);
     },
     2, "@1 key 42 down;@1 key 2 down;@1 key 31 down;@1 key 41 down;@1 key 100 up;"},
    {"ConsoleLinesStayOneLine",
     [](CInputRecorder& r) {
         r.SetFrame(5);
         r.Console("Teleport 10 20 30");
         r.Console("  Gimme 3\r\n");
         r.Console("Action a\nAction b");
         r.Console(" \n ");
         r.Console(std::string(2000, 'x').c_str());
         r.Button(1, true);
     },
     5,
     "@5 console Teleport 10 20 30;@5 console Gimme 3;@5 console Action a Action b;@5 console " +
         std::string(CInputScript::MAX_LINE + 1 - 32, 'x') + ";@5 button 1 down;"},
};

class InputRecordRoundTrip : public InputRecordTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(InputRecordRoundTrip, TheFileReadsBackAsTheEventsOnTheirFrames) {
    CInputRecorder r;
    std::string error;
    ASSERT_TRUE(r.Open(Path("record.txt").c_str(), 0.05, &error)) << error;
    r.SetFrame(1);
    GetParam().events(r);
    r.Close();
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(PlayBack(Path("record.txt"), GetParam().lastFrame), GetParam().played);
    EXPECT_EQ(ReadFile("record.txt").rfind("// ZT_INPUT_RECORD: main-loop frames of 0.05 s", 0), 0u)
        << "the header names the frame time";
}

INSTANTIATE_TEST_SUITE_P(Sequences, InputRecordRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The file ------------------------------------------------------------------------------

TEST_F(InputRecordTest, TheFileIsBroughtUpToDateOnceASecondOfFrames) {
    CInputRecorder r;
    ASSERT_TRUE(r.Open(Path("record.txt").c_str(), 0.1, nullptr));
    r.SetFrame(1);
    r.Key(dik::W, true);
    r.SetFrame(5);
    EXPECT_EQ(ReadFile("record.txt").find("key W down"), std::string::npos) << "held in the buffer";
    r.SetFrame(11);
    EXPECT_NE(ReadFile("record.txt").find("@1 key W down\n"), std::string::npos) << "ten frames of 0.1 s";
    r.Key(dik::W, false);
    // A crash here loses only this second; a held buffer that fills goes
    // out at once.
    for (int i = 0; i < 2000; ++i)
        r.Wheel(1);
    EXPECT_GT(ReadFile("record.txt").size(), CInputRecorder::BUFFER_BYTES / 2);
    r.Close();
    EXPECT_EQ(PlayBack(Path("record.txt"), 20),
              "@1 key 17 down;@11 key 17 up;" + Repeat("@11 wheel 1;", 2000));
}

TEST_F(InputRecordTest, AFileThatCannotBeOpenedRecordsNothing) {
    std::filesystem::create_directories(root_ / "dir");
    for (const std::string& path : {Path("dir"), Path("none/record.txt"), std::string()}) {
        CInputRecorder r;
        std::string error;
        EXPECT_FALSE(r.Open(path.c_str(), 0.05, &error)) << path;
        EXPECT_EQ(error.rfind("cannot be written (", 0), 0u) << error;
        EXPECT_FALSE(r.IsOpen());
        r.Key(dik::W, true); // harmless
        r.SetFrame(100);
        r.Close();
    }
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "dir"));
    EXPECT_FALSE(Exists("none"));
}

// ---- The switch ----------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    const char* frameTime; // null: not set
    bool directory;        // the record named at a directory
    bool starts;
    const char* said;
};

class InputRecordSwitch : public InputRecordTest, public ::testing::WithParamInterface<SwitchCase> {
  protected:
    void TearDown() override {
        scriptedplay::Stop();
        unsetenv("ZT_INPUT_RECORD");
        unsetenv("ZT_FRAME_TIME");
        InputRecordTest::TearDown();
    }
};

TEST_P(InputRecordSwitch, WantsAFrameTimeAndGoesOnWithoutAFile) {
    const SwitchCase& c = GetParam();
    std::filesystem::create_directories(root_ / "dir");
    const std::string path = c.directory ? Path("dir") : Path("record.txt");
    setenv("ZT_INPUT_RECORD", path.c_str(), 1);
    if (c.frameTime) setenv("ZT_FRAME_TIME", c.frameTime, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(scriptedplay::Start(), c.starts);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    scriptedplay::Finish();
    EXPECT_EQ(Exists("record.txt"), c.starts && !c.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputRecordSwitch,
    ::testing::Values(SwitchCase{"NoFrameTime", nullptr, false, false,
                                 "ZT_INPUT_RECORD: needs ZT_FRAME_TIME, the time a frame advances the clock"},
                      SwitchCase{"ADirectory", "0.05", true, true,
                                 ": cannot be written (Is a directory): the game runs without recording"},
                      SwitchCase{"AFile", "0.05", false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace input_record_test
