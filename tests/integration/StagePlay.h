// A level played from its start to its exit by the real game, headless, as
// a player plays it: `runworld` on a copy of the demo data at the
// difficulty the menu's ">MS3" sets (or another of the four), fixed 0.05 s
// frames, the loading
// screen's wait kept (a key released ends it), and an input script of
// walks, turns, crouches and shots; no teleport and no god mode. The sound
// is captured on the game's clock, which gives the frames the run took and
// where each log line fell. Such a run reads no picture: it draws simply.
// The script is a table of events on level
// frames (the input script's own format), sorted as the script needs.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace stageplay {

namespace fs = std::filesystem;

constexpr double kFrame = 0.05;
// The menu's difficulties, ">MS2" .. ">MS5"; the stages play at ">MS3".
constexpr int kEasy = 0, kNormal = 1, kHard = 2, kVeryHard = 3;
constexpr int kDifficulty = kNormal;

inline const char* DifficultyName(int difficulty) {
    static const char* const names[] = {"Easy", "Normal", "Hard", "VeryHard"};
    return names[difficulty];
}

// The mouse's counts up and down turn the view half as far at the easiest
// difficulty: a script gives twice as many there.
inline int PitchScale(int difficulty) {
    return difficulty == kEasy ? 2 : 1;
}

// DirectInput codes of the default keys.
namespace key {
constexpr int W = 17, A = 30, S = 31, D = 32, C = 46, G = 34, Space = 57, Shift = 42, R = 19, F8 = 66;
}

struct Event {
    int frame;
    std::string what;
};

// A press and its release on a point of the menu's 1024 x 768 screen, a
// frame at least apart (the second cursor line waits for the first); the
// menu's lines wait for the one before them.
inline std::string Click(const std::string& frame, int x, int y) {
    return frame + " cursor " + std::to_string(x) + " " + std::to_string(y) + "\n" + frame +
           " button 0 down\n" + frame + " cursor " + std::to_string(x + 2) + " " + std::to_string(y) + "\n" +
           frame + " button 0 up\n";
}

// From the start menu, once it takes the mouse (main-loop frame `from`), a
// new game at ">MS3": the main page's entry and the difficulty's, by their
// hover boxes' points.
inline std::string NewGameAtNormal(int from) {
    return Click("@" + std::to_string(from), 180, 240) + Click("@" + std::to_string(from + 8), 440, 276);
}

// Builds a script leg by leg: each call starts where the last one ended.
// With `mainLoop` its events go on "@" lines, the main loop's frames: for a
// part played after a load, whose level frames start again at 99. Given its
// world, a script opens with its world line, so that it plays the same after
// the levels before it as after a `runworld` start.
class Script {
  public:
    explicit Script(int from, bool mainLoop = false) : frame_(from), mainLoop_(mainLoop) {}
    int Frame() const { return frame_; }
    Script& At(int frame) {
        frame_ = frame;
        return *this;
    }
    Script& Wait(int frames) {
        frame_ += frames;
        return *this;
    }
    // Holds `code` down for `frames` frames, then a frame more.
    Script& Hold(int code, int frames) {
        Add(frame_, "key " + std::to_string(code) + " down");
        Add(frame_ + frames, "key " + std::to_string(code) + " up");
        frame_ += frames + 1;
        return *this;
    }
    // Two keys together (a run, a diagonal).
    Script& Hold2(int a, int b, int frames) {
        Add(frame_, "key " + std::to_string(a) + " down");
        Add(frame_, "key " + std::to_string(b) + " down");
        Add(frame_ + frames, "key " + std::to_string(a) + " up");
        Add(frame_ + frames, "key " + std::to_string(b) + " up");
        frame_ += frames + 1;
        return *this;
    }
    Script& Tap(int code) { return Hold(code, 1); }
    // Fire held down for `frames` frames (a burst), then a frame more.
    Script& Burst(int frames) {
        Add(frame_, "button 0 down");
        Add(frame_ + frames, "button 0 up");
        frame_ += frames + 1;
        return *this;
    }
    // The next (positive) or previous weapon by the wheel.
    Script& Wheel(int steps) {
        Add(frame_, "wheel " + std::to_string(steps));
        return *this;
    }
    // A key left down: a walk into an exit, which stops the level's frames
    // (a later line of them would never come); the next world's script
    // lets it up.
    Script& Down(int code) {
        Add(frame_, "key " + std::to_string(code) + " down");
        return *this;
    }
    // Turns the view: the mouse's counts (0.003 radians each at the default
    // sensitivity).
    Script& Turn(int dx, int dy = 0) {
        Add(frame_, "mouse " + std::to_string(dx) + " " + std::to_string(dy));
        frame_ += 2;
        return *this;
    }
    // Fires `shots` single shots, `gap` frames apart.
    Script& Fire(int shots, int gap = 4) {
        for (int i = 0; i < shots; ++i) {
            Add(frame_, "button 0 down");
            Add(frame_ + 1, "button 0 up");
            frame_ += gap;
        }
        return *this;
    }
    Script& Mark(const std::string& text) {
        Add(frame_, "console " + text);
        return *this;
    }
    Script& Picture() { return Tap(key::F8); }
    // The right button: the weapon's aim, on at one press, off at the next.
    Script& ToggleAim() {
        Add(frame_, "button 1 down");
        Add(frame_ + 1, "button 1 up");
        frame_ += 2;
        return *this;
    }

    // The loading screen's key comes up `frame` main-loop frames after the
    // world's start rather than on the level's hold: what the screen says is
    // heard out. Counted from the script's world line where it has one, from
    // the program's start where it runs the first world.
    Script& ReleaseLoadingAt(int frame) {
        release_ = frame;
        return *this;
    }
    // The world the script plays, its line opening the script: a script that
    // goes on from the worlds before it.
    Script& OfWorld(const char* world) {
        world_ = world;
        return *this;
    }
    // A picture of the loading screen `frame` main-loop frames after the
    // world's start, before a late release: the level's own lines wait for
    // the release, and those of frames it held back come all at once. The
    // release's key goes down first and stays down until the release, so
    // that the picture key's release does not end the screen. Needs the
    // script's world.
    Script& PictureWhileLoading(int frame) {
        const std::string f8 = " key " + std::to_string(key::F8);
        loading_ += "+" + std::to_string(frame - 1) + " key " + std::to_string(key::Space) + " down\n+" +
                    std::to_string(frame) + f8 + " down\n+" + std::to_string(frame + 1) + f8 + " up\n";
        return *this;
    }
    // A key the world before left down (a walk into its exit), let up as
    // this world opens.
    Script& LiftOnEntry(int code) {
        entry_ += "0 key " + std::to_string(code) + " up\n";
        return *this;
    }

    // The script's text: its world line and what comes with the world's
    // opening, then the events in frame order, those of one frame as added,
    // the loading screen's key (down on the frame before the level's hold at
    // 200, up on it, unless released later on the main loop's frames)
    // before the others of its frames; without it for a script that goes on
    // another.
    std::string Text(bool loadingKey = true) const {
        std::vector<Event> e;
        if (loadingKey && release_ < 0) e = {{199, "key 57 down"}, {200, "key 57 up"}};
        e.insert(e.end(), events_.begin(), events_.end());
        std::stable_sort(e.begin(), e.end(),
                         [](const Event& a, const Event& b) { return a.frame < b.frame; });
        std::string s = world_.empty() ? std::string() : "0 world " + world_ + "\n";
        s += entry_ + loading_;
        if (loadingKey && release_ >= 0) {
            const std::string at = world_.empty() ? "@" : "+";
            s += at + std::to_string(release_ - 2) + " key 57 down\n" + at + std::to_string(release_) +
                 " key 57 up\n";
        }
        for (const Event& x : e)
            s += (mainLoop_ ? "@" : "") + std::to_string(x.frame) + " " + x.what + "\n";
        return s;
    }

  private:
    void Add(int frame, std::string what) { events_.push_back({frame, std::move(what)}); }
    int frame_;
    bool mainLoop_;
    std::string world_;   // the world the script plays; empty: whichever runs
    std::string entry_;   // lines on the world's opening
    std::string loading_; // "+" lines of pictures before a late release
    int release_ = -1;    // the main-loop frame of a late release; -1: on the hold
    std::vector<Event> events_;
};

// What a stage run left, and what it cost.
struct StageRun {
    gamerun::SharedRun run;
    double wallSeconds = 0;
    double cpuSeconds = 0; // the game's, user and system
    size_t frames = 0;     // main-loop frames, from the captured sound

    std::string Log() const { return run.Log(); }
    fs::path Capture() const { return run.dir / "capture.wav"; }
    // The main-loop frame in whose course the first log line holding
    // `text` was printed; -1 when none was.
    int FrameOf(const std::string& text) const {
        const std::string log = Log();
        const size_t at = gamerun::CaptureMarks(Capture()).FrameOf(log, log.find(text));
        if (at == gamerun::CaptureMarks::kNever) return -1;
        return int(double(at) / 44100.0 / kFrame + 0.5);
    }
};

// Whether each of `marks` stands in the log as a line's end, each after the
// one before, the first at or after `from`.
inline ::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& marks,
                                          size_t from = 0) {
    size_t at = from;
    for (const std::string& mark : marks) {
        const size_t found = log.find(mark + "\n", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << mark << "\" after the landmarks before it";
        at = found + mark.size();
    }
    return ::testing::AssertionSuccess();
}

// The dialogue voices named by `pattern` (as "L1D%02d") from `first` to
// `last`, in the data directory `dir`.
inline std::vector<fs::path> Voices(const fs::path& dir, const char* pattern, int first, int last) {
    std::vector<fs::path> voices;
    for (int line = first; line <= last; ++line) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, line);
        voices.push_back(dir / "voices" / "Dialogues" / (std::string(name) + ".wav"));
    }
    return voices;
}

// Each of `voices` heard in `capture` between `from` and `to` seconds, each
// after the one before: its shape stands there, correlated over 0.7.
inline void ExpectHeardInTurn(const fs::path& capture, const std::vector<fs::path>& voices, double from,
                              double to) {
    const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(capture);
    ASSERT_GT(sound.rate, 0) << capture;
    from = std::max(0.0, from);
    ASSERT_GT(to, from);
    const std::vector<double> heard = envelope::Envelope(sound, size_t(from * sound.rate), to - from);
    double after = 0;
    for (const fs::path& name : voices) {
        const audiotest::WaveOutput voice = audiotest::ReadWaveOutput(name);
        ASSERT_GT(voice.rate, 0) << name;
        const envelope::Fit fit =
            envelope::BestFit(heard, voice, after, to - from - envelope::Seconds(voice));
        EXPECT_GT(fit.r, 0.7) << name.filename() << " at " << fit.seconds + from << " s";
        after = fit.seconds + envelope::Seconds(voice) * 0.9;
    }
}

inline double ChildrenCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Plays `world` by the script text `script` until the log holds `end`, then
// ends the game; `config` adds lines to zt.cfg, `prepare` files to the copy,
// `more` to the game's environment (a display of its own). The picture is
// small, as the log and the sound are what a stage run is read by; a suite
// that reads its screenshots names its size in `config`.
inline StageRun PlayStage(const std::string& suite, const char* world, const std::string& script,
                          const std::string& end, int seconds, int difficulty = kDifficulty,
                          const std::string& config = "",
                          const std::function<void(const fs::path&)>& prepare = nullptr,
                          const gamerun::Environment& more = {}) {
    StageRun stage;
    const double cpu = ChildrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    stage.run = gamerun::RunShared(
        "zt_stage_", suite,
        [&](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "\nStartMenu 0\nscreenwidth 64\nscreenheight 48\nDifficulty " << difficulty
                << "\nrunworld " << world << "\nSimpleRender 1\nDrawShadows 0\nDrawPostprocess 0\n"
                << config;
            std::ofstream(dir / "script.txt") << script;
            if (prepare) prepare(dir);
            gamerun::Environment env = {{"ZT_FRAME_TIME", "0.05"},
                                        {"ZT_LOADING_WAIT", "1"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
            env.insert(env.end(), more.begin(), more.end());
            return gamerun::CaptureEnvironment(dir, dir / "capture.wav", env);
        },
        [&](const std::string& log) { return log.find(end) != std::string::npos; }, seconds);
    stage.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stage.cpuSeconds = ChildrenCpuSeconds() - cpu;
    stage.frames = size_t(double(gamerun::CapturedFrames(stage.Capture())) / 44100.0 / kFrame + 0.5);
    std::printf("%s: %.1f s wall, %.1f CPU s, %zu frames\n", suite.c_str(), stage.wallSeconds,
                stage.cpuSeconds, stage.frames);
    return stage;
}

// The fixture of a suite played at one difficulty, its parameter: each
// instantiation is a suite of its own, whose tests share the run
// `Stage(difficulty)` makes once; each test needs it to have reached its
// end, and its files go with the suite (kept when a test failed and
// ZT_KEEP_FAILED_RUNS says so).
template <const StageRun& (*Stage)(int)> class StageAt : public ::testing::TestWithParam<int> {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (difficulty_ >= 0)
            gamerun::RemoveRunDirectory(Stage(difficulty_).run.dir, suite && suite->Failed());
        difficulty_ = -1;
    }
    void SetUp() override {
        difficulty_ = GetParam();
        ASSERT_TRUE(Run().run.reached) << Run().Log();
    }
    const StageRun& Run() const { return Stage(GetParam()); }

  private:
    static inline int difficulty_ = -1;
};

// The fixture of a suite whose tests share the one run `Stage()` makes.
template <const StageRun& (*Stage)()> class SharedStage : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        gamerun::RemoveRunDirectory(Stage().run.dir, suite && suite->Failed());
    }
    void SetUp() override { ASSERT_TRUE(Stage().run.reached) << Stage().Log(); }
};

// One run of a stage per difficulty, played on its first use.
class StageRuns {
  public:
    explicit StageRuns(std::function<StageRun(int)> play) : play_(std::move(play)) {}
    const StageRun& At(int difficulty) {
        if (!played_[difficulty]) {
            played_[difficulty] = true;
            runs_[difficulty] = play_(difficulty);
        }
        return runs_[difficulty];
    }

  private:
    std::function<StageRun(int)> play_;
    StageRun runs_[4];
    bool played_[4] = {};
};

// The name of a suite's instantiation at a difficulty: the difficulty's.
inline std::string DifficultyParamName(const ::testing::TestParamInfo<int>& info) {
    return DifficultyName(info.param);
}

} // namespace stageplay
