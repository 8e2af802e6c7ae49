// The input recorder in the real game: the arena played headless at 320 x
// 240 on fast 0.05 s frames by a script of level frames (a walk, a turn, a
// run, a look down, two screenshots) with ZT_INPUT_RECORD set; the record
// it leaves, played alone in a fresh copy of the data at the same frame
// time, takes the same screenshots of the same view, and the record holds
// the keys by name and the turn as motion, on main-loop frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"

namespace input_record_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames: the view turns from 200 on. The walk forward, a turn and a
// look down while running, the screenshot key (F8, 66) before and after.
const char* const kScript = "201 key 66 down\n202 key 66 up\n"
                            "203 key W down\n"
                            "208 mouse 120 0\n"
                            "209 mouse 60 15\n"
                            "212 key Left Shift down\n"
                            "222 key Left Shift up\n"
                            "226 key W up\n"
                            "228 key 66 down\n229 key 66 up\n"
                            "231 console Run_done\n";

const char* const kConfig = "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows 0\n"
                            "DrawPostprocess 0\nrunworld worlds\\arena.w\n";

gamerun::SharedRun Play(const char* suite, const std::string& script, const char* record) {
    return gamerun::RunShared(
        "zt_input_record_", suite,
        [&](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app) << kConfig;
            std::ofstream(dir / "script.txt") << script;
            gamerun::Environment env{{"ZT_FRAME_TIME", "0.05"},
                                     {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
            if (record) env.emplace_back("ZT_INPUT_RECORD", (dir / record).string());
            return env;
        },
        [](const std::string& log) { return log.find("Run_done") != std::string::npos; }, 300);
}

// The scripted play, recorded; then its record played.
const gamerun::SharedRun& Recorded() {
    static const gamerun::SharedRun run = Play("InputRecordRun", kScript, "record.txt");
    return run;
}
const std::string& Record() {
    static const std::string record = Recorded().Read("record.txt");
    return record;
}
const gamerun::SharedRun& Replayed() {
    static const gamerun::SharedRun run = Play("InputRecordRun_replay", Record(), nullptr);
    return run;
}

class InputRecordRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        const bool failed = suite && suite->Failed();
        gamerun::RemoveRunDirectory(Recorded().dir, failed);
        gamerun::RemoveRunDirectory(Replayed().dir, failed);
    }
    void SetUp() override {
        ASSERT_TRUE(Recorded().reached) << Recorded().Log();
        ASSERT_TRUE(Replayed().reached) << Replayed().Log() << "\nthe record:\n" << Record();
    }
    static Bmp Shot(const gamerun::SharedRun& run, int n) {
        Bmp b;
        EXPECT_TRUE(ReadScreenshot(run.dir, n, &b)) << run.dir << " screenshot " << n;
        return b;
    }
};
GAMERUN_SHARED_SUITE(InputRecordRun);

TEST_F(InputRecordRun, TheRecordHoldsTheKeysByNameAndTheTurnOnMainLoopFrames) {
    const std::string& r = Record();
    EXPECT_EQ(r.rfind("// ZT_INPUT_RECORD: main-loop frames of 0.05 s", 0), 0u) << r;
    for (const char* part : {" key W down\n", " key W up\n", " key Left Shift down\n", " mouse 120 0\n",
                             " mouse 60 15\n", " console Run_done\n"})
        EXPECT_EQ(gamerun::Count(r, part), 1u) << part << "\n" << r;
    EXPECT_EQ(gamerun::Count(r, "\n@") + 1, gamerun::Count(r, "\n")) << "every event on a main-loop frame\n"
                                                                     << r;
    EXPECT_NE(Recorded().Log().find("Input record "), std::string::npos);
}

TEST_F(InputRecordRun, ItsPlayTakesTheSameScreenshotsOfTheSameView) {
    const Bmp before = Shot(Recorded(), 0), after = Shot(Recorded(), 1);
    ASSERT_FALSE(before.px.empty());
    ASSERT_FALSE(after.px.empty());
    EXPECT_GT(Differing(before, after, 16), 0.2) << "the walk and the turn moved the view";
    EXPECT_EQ(Differing(before, Shot(Replayed(), 0), 2), 0.0);
    EXPECT_EQ(Differing(after, Shot(Replayed(), 1), 2), 0.0) << "the record plays the same walk";
    EXPECT_FALSE(fs::exists(Replayed().dir / "zt_screen0002.bmp")) << "and no more";
}

} // namespace

} // namespace input_record_run_test
