// What the tests that run the real game binary share: a copy of the demo data
// directory per test, the game started there as an unattended child process,
// its files read back, and waiting on it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/CharacterRegions.h"
#include "tests/support/FileBytes.h"

namespace gamerun {

namespace fs = std::filesystem;

// A fresh copy of the demo data with an empty save folder, named after the
// process and `name` so that parallel runs never share one.
inline fs::path CopyDemoData(const std::string& prefix, std::string name) {
    for (char& c : name)
        if (c == '/') c = '_';
    const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::copy(fs::path(ZT_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
    support::WearRegionColours(dir);
    fs::create_directories(dir / "save");
    return dir;
}

// The same named after the running test ("Test/Case" for a parameterised one).
inline fs::path CopyDemoData(const std::string& prefix) {
    return CopyDemoData(prefix, ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Starts the game in `dir`: unattended, silent, with the test's leak check
// and with its instance lock in `dir`, away from any other run. `env` names
// the display settings of the run and may replace those defaults. A run on
// a fixed frame time draws its frames as fast as it can (ZT_FAST_FRAMES):
// its script, screenshots and game all go by frames, so waiting out each
// frame's time would only cost the test; so does a run that listens, as it
// captures the sound on the game's clock (SoundCapture.h). A run that names
// ZT_FAST_FRAMES in `env` keeps what it names.
// `inChild`, when given, runs in the child just before the game starts.
using Environment = std::vector<std::pair<const char*, std::string>>;

inline bool FixedClock(const Environment& env) {
    bool fixed = false;
    for (const auto& [name, value] : env)
        if (std::string_view(name) == "ZT_FRAME_TIME") fixed = !value.empty();
    return fixed;
}

inline bool FastFramesByDefault(const Environment& env) {
    for (const auto& [name, value] : env)
        if (std::string_view(name) == "ZT_FAST_FRAMES") return false;
    return FixedClock(env);
}

// The seeded runs were derived without the idle characters' chatter, which
// draws from the shared random generator: it is off in this process (the
// in-process replays) and in every game it starts, unless a test gives
// ZT_NO_CHATTER=0.
inline const bool kChatterOffInRuns = setenv("ZT_NO_CHATTER", "1", 0) == 0;

// The size the run's zt.cfg asks for, as the game reads it (the last line
// of each key wins), when it is smaller than every size the launcher
// offers: the launcher would draw it at 640 x 480, so the run names it to
// the game as ZT_SCREEN. Empty otherwise.
inline std::string SmallScreen(const fs::path& dir) {
    std::ifstream cfg(dir / "zt.cfg");
    unsigned width = 0, height = 0;
    for (std::string line; std::getline(cfg, line);) {
        char key[32] = "";
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "%31s %u", key, &value) != 2) continue;
        if (!strcasecmp(key, "screenwidth")) width = value;
        if (!strcasecmp(key, "screenheight")) height = value;
    }
    // Below what the game's switch takes, the launcher's size stands.
    if (width < 64 || height < 48 || width >= 640 || height >= 480) return "";
    return std::to_string(width) + "x" + std::to_string(height);
}

inline pid_t StartGame(const fs::path& dir, const Environment& env,
                       const std::function<void()>& inChild = {}) {
    const std::string small = SmallScreen(dir);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("ZT_UNATTENDED", "1", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // A run on a fixed frame time draws on the cores the test was given
        // (LP_NUM_THREADS, which ctest sets to one for tests that run side
        // by side): more drawing threads than cores only cost switching
        // between them. A run on the real clock draws with every core
        // llvmpipe finds, as what it shows depends on how fast it draws.
        if (!FixedClock(env)) unsetenv("LP_NUM_THREADS");
        unsetenv("ZT_FAST_FRAMES");
        if (!small.empty()) setenv("ZT_SCREEN", small.c_str(), 1);
        for (const auto& [name, value] : env)
            setenv(name, value.c_str(), 1);
        if (FastFramesByDefault(env)) setenv("ZT_FAST_FRAMES", "1", 1);
        if (inChild) inChild();
        execl(ZT_BINARY, ZT_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

inline std::string ReadFile(const fs::path& file) {
    return support::ReadFileBytes(file);
}

// A file that only grows while the game runs (a log), read on from where the
// last read ended: a test polls it every 20 ms, and copying all of a long
// log each time cost a tenth of a long run's CPU. The file stays open between
// reads, so its inode cannot be reused: a file replaced or removed (another
// inode at the name) or cut shorter is read anew from its start.
class GrowingFile {
  public:
    explicit GrowingFile(fs::path file) : file_(std::move(file)) {}
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;
    ~GrowingFile() { Close(); }

    // All of the file as it stands now; empty while it does not exist.
    const std::string& Read() {
        struct stat named {};
        if (::stat(file_.c_str(), &named) != 0) {
            Close();
            return text_;
        }
        struct stat open {};
        if (fd_ >= 0 &&
            (::fstat(fd_, &open) != 0 || open.st_ino != named.st_ino || open.st_dev != named.st_dev))
            Close();
        if (fd_ < 0) {
            fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) return text_;
        }
        if (::fstat(fd_, &open) == 0 && uintmax_t(open.st_size) < text_.size()) text_.clear();
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::pread(fd_, chunk, sizeof chunk, off_t(text_.size()));
            if (n <= 0) break;
            text_.append(chunk, size_t(n));
        }
        return text_;
    }

  private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        text_.clear();
    }

    fs::path file_;
    int fd_ = -1;
    std::string text_;
};

// Growing files by their paths, each read on from where its last read ended.
class GrowingFiles {
  public:
    const std::string& Read(const fs::path& file) {
        auto at = files_.find(file.native());
        if (at == files_.end()) at = files_.try_emplace(file.native(), file).first;
        return at->second.Read();
    }

  private:
    std::map<std::string, GrowingFile, std::less<>> files_;
};

// How often `part` stands in `text`, overlapping ones included.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Where `first` stands in the log before `then` (both present).
inline ::testing::AssertionResult Before(const std::string& log, const std::string& first,
                                         const std::string& then) {
    const size_t a = log.find(first), b = log.find(then);
    if (a == std::string::npos) return ::testing::AssertionFailure() << "no \"" << first << "\"";
    if (b == std::string::npos) return ::testing::AssertionFailure() << "no \"" << then << "\"";
    if (a < b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << then << "\" before \"" << first << "\"";
}

// The game's exit code (128 + the signal when one ended it), or -1 when it
// is still running after `seconds`.
inline int WaitExit(pid_t pid, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Polls `done` until it holds (true) or `seconds` pass (false). The game
// ending first fails the test, with `log` when one is given, and answers
// false; `pid` is then -1.
inline bool WaitWhileRunning(pid_t& pid, const std::function<bool()>& done, int seconds,
                             const std::function<std::string()>& log = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            ADD_FAILURE() << "the game ended early with status " << status << (log ? ":\n" + log() : "");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One run of the game that the tests of a suite share, each checking its
// own part of what the run left: its log and the files it wrote.
struct SharedRun {
    fs::path dir;
    bool reached = false; // the run logged what it was run for
    int exitCode = -1;    // after SIGTERM, as WaitExit gives it

    std::string Read(const std::string& name) const { return ReadFile(dir / name); }
    std::string Log() const { return Read("!console.txt"); }
};

// Runs the game once, offscreen unless the environment `prepare` gives
// names another video driver, in a fresh copy of the demo data that
// `prepare` changes and whose extra environment it gives, until `reached`
// holds for the log, then ends it with SIGTERM. Meant for a suite's
// SetUpTestSuite; the suite's TearDownTestSuite removes `dir`.
inline SharedRun RunShared(const std::string& prefix, const std::string& suite,
                           const std::function<Environment(const fs::path&)>& prepare,
                           const std::function<bool(const std::string& log)>& reached, int seconds = 120) {
    SharedRun run;
    run.dir = CopyDemoData(prefix, suite);
    Environment env = prepare(run.dir);
    if (std::none_of(env.begin(), env.end(),
                     [](const auto& e) { return std::string_view(e.first) == "SDL_VIDEODRIVER"; }))
        env.emplace_back("SDL_VIDEODRIVER", "offscreen");
    pid_t pid = StartGame(run.dir, env);
    GrowingFile log(run.dir / "!console.txt");
    run.reached = WaitWhileRunning(
        pid, [&] { return reached(log.Read()); }, seconds, [&] { return run.Log(); });
    if (pid > 0) {
        kill(pid, SIGTERM);
        run.exitCode = WaitExit(pid, 120);
        if (run.exitCode < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    return run;
}

// The suites whose tests share a run, named by GAMERUN_SHARED_SUITE beside
// their fixture: a sharded run of the tests keeps each suite in one shard
// (tests/integration/Main.cpp), where the game runs once for it. Suites of
// other fixtures that read the same run name it as their group
// (GAMERUN_SHARED_RUN_OF), and go to the shard of that group.
inline std::map<std::string, std::string>& SharedSuites() {
    static std::map<std::string, std::string> groups; // fixture -> group, empty: its own
    return groups;
}

// The name of the tests that go to one shard with `suite` (as GoogleTest
// names it: "Prefix/Fixture" for a parameterised one): the suite's own
// unless it joins a group; empty for a suite whose tests go one by one.
inline std::string ShardGroup(const std::string& suite) {
    const auto at = SharedSuites().find(suite.substr(suite.rfind('/') + 1));
    if (at == SharedSuites().end()) return "";
    return at->second.empty() ? suite : at->second;
}

// A run's copy of the data goes when its test ends; with ZT_KEEP_FAILED_RUNS
// set, a failed test's copy stays (its log, screenshots and sound capture:
// the faults that come only under load are found from those).
inline void RemoveRunDirectory(const fs::path& dir, bool failed) {
    if (failed && std::getenv("ZT_KEEP_FAILED_RUNS")) {
        std::fprintf(stderr, "kept the failed run's files in %s\n", dir.c_str());
        return;
    }
    fs::remove_all(dir);
}

// A test that runs the game on a fresh copy of the demo data named after
// `prefix` and the test; the game is killed if the test ends while it runs.
// `Base` is the GoogleTest fixture type (a parameterised one for tables).
template <class Base = ::testing::Test> class FreshDataRun : public Base {
  protected:
    explicit FreshDataRun(const char* prefix) : prefix_(prefix) {}
    void SetUp() override { dir_ = CopyDemoData(prefix_); }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        RemoveRunDirectory(dir_, Base::HasFailure());
    }
    // All of a log the game writes, as it stands now (read on from the last
    // call's end: tests poll it).
    const std::string& Log(const char* file = "!console.txt") const { return logs_.Read(dir_ / file); }

    const char* prefix_;
    fs::path dir_;
    pid_t pid_ = -1;

  private:
    mutable GrowingFiles logs_;
};

} // namespace gamerun

#define GAMERUN_SHARED_SUITE(fixture)                                                                        \
    [[maybe_unused]] const bool fixture##IsShared = ::gamerun::SharedSuites().emplace(#fixture, "").second
#define GAMERUN_SHARED_RUN_OF(fixture, group)                                                                \
    [[maybe_unused]] const bool fixture##IsShared = ::gamerun::SharedSuites().emplace(#fixture, #group).second
