// The real program played headless on the arena by an input script with
// OpenAL's wave back-end: its log, its screenshots and its sound, with the
// place in the sound where each of the script's console marks was logged
// (the wave back-end writes in real time, so the capture's size when a mark
// appears in the log is where the mark stands).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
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
inline ListenedRun ListenToScript(const char* prefix, const char* config, const char* script,
                                  const std::vector<std::string>& marks, size_t shotCount,
                                  size_t tailFrames) {
    constexpr size_t kBytesPerFrame = 4;
    ListenedRun run;
    const fs::path dir = CopyDemoData(prefix);
    std::ofstream(dir / "zt.cfg") << "screenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n"
                                     "numconsolelines 0\r\nrunworld worlds\\arena.w\r\n"
                                  << config;
    std::ofstream(dir / "play.txt") << script;
    const fs::path capture = dir / "out.wav";
    const std::string conf = audiotest::OutputConf(dir, "[wave]\nfile = " + capture.string() + "\n");
    pid_t pid = StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                {"ZT_FRAME_TIME", "0.033333"},
                                // The capture is written in real time.
                                {"ZT_FAST_FRAMES", "0"},
                                {"ALSOFT_DRIVERS", "wave"},
                                {"ALSOFT_CONF", conf.substr(conf.find('=') + 1)}});
    const auto captured = [&] {
        std::error_code e;
        const auto n = fs::file_size(capture, e);
        return e ? size_t(0) : size_t(n);
    };
    const auto log = [&] { return ReadFile(dir / "!console.txt"); };
    std::vector<size_t> markBytes(marks.size(), 0);
    bool reached = true;
    for (size_t m = 0; m < marks.size() && reached; ++m)
        reached = WaitWhileRunning(
            pid,
            [&] {
                markBytes[m] = captured();
                return log().find(marks[m] + "\n") != std::string::npos;
            },
            600, log);
    if (reached && !marks.empty())
        WaitWhileRunning(
            pid, [&] { return captured() >= markBytes.back() + tailFrames * kBytesPerFrame; }, 60);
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
    const size_t header = captured() - run.sound.samples.size() * sizeof(int16_t);
    for (size_t bytes : markBytes)
        run.marks.push_back(bytes > header ? (bytes - header) / kBytesPerFrame : 0);
    // ZT_LISTEN_PICTURES=DIR keeps the screenshots there, to be looked at.
    if (const char* keep = std::getenv("ZT_LISTEN_PICTURES"))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".bmp")
                fs::copy_file(entry.path(),
                              fs::path(keep) / (std::string(prefix) + entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
    RemoveRunDirectory(dir, ::testing::Test::HasFailure());
    return run;
}

} // namespace gamerun
