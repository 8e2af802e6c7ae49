// The real program played headless by an input script on a fixed frame time:
// the screenshots its script took, for the tests that look at them.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"

namespace gamerun {

// Runs the program in `dir` (a copy of the demo data) on `world` with the
// script and the frame time; the first `count` screenshots, in order, none
// unless it took them all. The console's lines stay off the pictures; the
// log holds no error. `config` holds further lines of zt.cfg, `extra` adds
// to the run's environment.
inline std::vector<Bmp> ScriptedShots(const fs::path& dir, const char* world, const char* script,
                                      size_t count, const char* frameTime, const char* config = "",
                                      Environment extra = {}) {
    std::ofstream(dir / "zt.cfg") << "screenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n"
                                     "numconsolelines 0\r\nrunworld "
                                  << world << "\r\n"
                                  << config;
    std::ofstream(dir / "play.txt") << script;
    extra.insert(extra.begin(), {{"SDL_VIDEODRIVER", "offscreen"},
                                 {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                 {"ZT_FRAME_TIME", frameTime}});
    pid_t game = StartGame(dir, extra);
    std::vector<Bmp> shots(count);
    pid_t running = game;
    // Each screenshot is read once, when it is whole: the files stay as
    // written, and reading them all again at every poll kept this process
    // busy for as long as the game ran.
    size_t read = 0;
    const bool taken = WaitWhileRunning(
        running,
        [&] {
            for (; read < count; ++read) {
                char name[32];
                std::snprintf(name, sizeof name, "zt_screen%04u.bmp", unsigned(read));
                if (!ReadBmp(dir / name, &shots[read])) return false;
            }
            return true;
        },
        600);
    if (running > 0) {
        kill(game, SIGTERM);
        EXPECT_EQ(WaitExit(game, 120), 0);
    }
    const std::string log = ReadFile(dir / "!console.txt");
    EXPECT_TRUE(taken) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    if (!taken) shots.clear();
    return shots;
}

} // namespace gamerun
