// The real game started headless for the benchmarks that time it running:
// unattended (the logo's pause skipped), offscreen video, silent sound, in a
// copy of the demo data. The game is spawned without a copy of the
// benchmark's process (no fork of its page tables), so that what is timed is
// the game's own work.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline long long MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A fresh copy of the demo data with an empty save folder.
inline fs::path CopyDemoData(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(ZT_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
    fs::create_directories(dir / "save");
    return dir;
}

// The copy's zt.cfg starts the demo world first, at 320 x 240 (the
// drawing sets only the pace), not the start menu.
inline void UseDemoWorld(const fs::path& dir) {
    std::ifstream in(dir / "zt.cfg");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("runworld", 0) == 0 || line.rfind("screenwidth", 0) == 0 ||
            line.rfind("screenheight", 0) == 0 || line.rfind("StartMenu", 0) == 0)
            continue;
        out << line << "\n";
    }
    out << "screenwidth 320\nscreenheight 240\nrunworld worlds\\test.w\n";
    std::ofstream(dir / "zt.cfg") << out.str();
}

// Starts `binary` in `dir` with `vars` ("NAME=value") over this process's
// environment; *spawnNs is the monotonic time just before the spawn. The
// child's id, or 0 when it could not be started.
inline pid_t SpawnGame(const char* binary, const fs::path& dir, std::vector<std::string> vars,
                       long long* spawnNs) {
    for (const char* own : {"ZT_UNATTENDED=1", "ALSOFT_DRIVERS=null", "SDL_VIDEODRIVER=offscreen"})
        vars.emplace_back(own);
    vars.push_back("XDG_RUNTIME_DIR=" + dir.string());
    const size_t own = vars.size(); // the rest of this process's environment follows
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('=') + 1);
        bool set = false;
        for (size_t i = 0; i < own; ++i)
            set |= vars[i].compare(0, name.size(), name) == 0;
        if (!set) vars.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = binary;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    *spawnNs = MonotonicNs();
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// Ends the game as a closed window would and waits for it.
inline void EndGame(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace bench
