// The real program played headless on the arena by an input script with
// its sound captured on the game's clock (ZT_SOUND_CAPTURE): its log, its
// screenshots and its sound, with the place in the sound where each of the
// script's console marks was logged.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace gamerun {

struct ListenedRun {
    std::vector<Bmp> shots;      // in order, as many as were taken of those asked
    std::string log;             // "!console.txt"
    audiotest::WaveOutput sound; // 16-bit stereo at 44100
    std::vector<size_t> marks;   // capture frames where the marks were logged
};

// Runs the program on a copy of the demo data with the script at 30 frames
// a second and the zt.cfg lines, until every mark has been logged in turn,
// then `tailFrames` more of sound; reads the first `shotCount` screenshots.
// `prepare`, when given, changes the copy first.
inline ListenedRun ListenToScript(const char* prefix, const char* config, const char* script,
                                  const std::vector<std::string>& marks, size_t shotCount, size_t tailFrames,
                                  const std::function<void(const fs::path&)>& prepare = {}) {
    ListenedRun run;
    const fs::path dir = CopyDemoData(prefix);
    if (prepare) prepare(dir);
    std::ofstream(dir / "zt.cfg") << "screenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n"
                                     "numconsolelines 0\r\nrunworld worlds\\arena.w\r\n"
                                  << config;
    std::ofstream(dir / "play.txt") << script;
    const fs::path capture = dir / "out.wav";
    pid_t pid = StartGame(dir, CaptureEnvironment(dir, capture,
                                                  {{"SDL_VIDEODRIVER", "offscreen"},
                                                   {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                                   {"ZT_FRAME_TIME", "0.033333"}}));
    GrowingFile logFile(dir / "!console.txt");
    const auto log = [&]() -> const std::string& { return logFile.Read(); };
    const auto markFrame = [&](const std::string& text, const std::string& mark) {
        return CaptureMarks(capture).FrameOf(text, text.find(mark + "\n"));
    };
    bool reached = true;
    for (size_t m = 0; m < marks.size() && reached; ++m)
        reached = WaitWhileRunning(
            pid, [&] { return log().find(marks[m] + "\n") != std::string::npos; }, 600, log);
    if (reached && !marks.empty())
        WaitWhileRunning(
            pid,
            [&] {
                const size_t last = markFrame(log(), marks.back());
                return last != CaptureMarks::kNever && CapturedFrames(capture) >= last + tailFrames;
            },
            60);
    if (pid > 0) {
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitExit(pid, 120), 0);
    }
    run.log = log();
    EXPECT_TRUE(reached) << run.log;
    for (size_t i = 0; i < shotCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "zt_screen%04u.bmp", unsigned(i));
        Bmp shot;
        if (ReadBmp(dir / name, &shot)) run.shots.push_back(shot);
    }
    run.sound = audiotest::ReadWaveOutput(capture);
    for (const std::string& mark : marks) {
        const size_t frame = markFrame(run.log, mark);
        run.marks.push_back(frame == CaptureMarks::kNever ? 0 : frame);
    }
    // ZT_LISTEN_PICTURES=DIR keeps the screenshots, the capture and the log
    // there, to be looked at (the assertions come after the folder is gone).
    if (const char* keep = std::getenv("ZT_LISTEN_PICTURES"))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".bmp" || entry.path().extension() == ".wav" ||
                entry.path().extension() == ".marks" || entry.path().filename() == "!console.txt")
                fs::copy_file(entry.path(),
                              fs::path(keep) / (std::string(prefix) + entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
    RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    return run;
}

} // namespace gamerun
