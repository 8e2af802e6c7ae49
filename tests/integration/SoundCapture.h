// The real program's sound as its test switch ZT_SOUND_CAPTURE writes it:
// mixed on the game's fixed clock into a wave file (so that a run may take
// fast frames), with "<file>.marks" telling where each line of the log
// stands in it.
#pragma once

#include <signal.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/GameProcess.h"
#include "tests/platform/AudioChild.h"

namespace gamerun {

constexpr size_t kCaptureHeaderBytes = 44;
constexpr size_t kCaptureFrameBytes = 4; // 16-bit stereo

// A run's environment `env` with its sound captured into `capture`, and
// OpenAL's settings for output as the voices are written (in `dir`).
inline Environment CaptureEnvironment(const fs::path& dir, const fs::path& capture, Environment env = {}) {
    const std::string conf = audiotest::OutputConf(dir);
    env.emplace_back("ZT_SOUND_CAPTURE", capture.string());
    env.emplace_back("ALSOFT_CONF", conf.substr(conf.find('=') + 1));
    return env;
}

// The frames in the capture so far.
inline size_t CapturedFrames(const fs::path& capture) {
    std::error_code e;
    const auto bytes = fs::file_size(capture, e);
    return e || bytes < kCaptureHeaderBytes ? 0 : size_t(bytes - kCaptureHeaderBytes) / kCaptureFrameBytes;
}

// The marks file: each size the log grew to, with the frames captured when
// it had grown to it. Read while the program runs too (a line still being
// written is left out).
class CaptureMarks {
  public:
    static constexpr size_t kNever = SIZE_MAX;

    explicit CaptureMarks(const fs::path& capture) {
        std::ifstream in(capture.string() + ".marks");
        uint64_t frame = 0, bytes = 0;
        std::string line;
        while (std::getline(in, line) && !in.eof())
            if (std::sscanf(line.c_str(), "%" SCNu64 " %" SCNu64, &frame, &bytes) == 2)
                marks_.emplace_back(frame, bytes);
    }

    // The capture frame at which the line holding log[at] was logged;
    // kNever when `at` is npos or the marks have not reached that line.
    size_t FrameOf(const std::string& log, size_t at) const {
        if (at == std::string::npos) return kNever;
        const size_t newline = log.find('\n', at);
        const uint64_t end = newline == std::string::npos ? log.size() : newline + 1;
        for (const auto& [frame, bytes] : marks_)
            if (bytes >= end) return size_t(frame);
        return kNever;
    }

  private:
    std::vector<std::pair<uint64_t, uint64_t>> marks_;
};

// A fresh-data run that also listens: its capture is "out.wav".
class ListeningRun : public FreshDataRun<> {
  protected:
    using FreshDataRun::FreshDataRun;
    fs::path Capture() const { return dir_ / "out.wav"; }
    Environment CaptureEnv(Environment env) const {
        return CaptureEnvironment(dir_, Capture(), std::move(env));
    }
    // The bytes OpenAL's wave back-end has written to Capture() so far, in
    // real time, for the run that still listens through it.
    size_t Captured() const {
        std::error_code e;
        const auto n = fs::file_size(Capture(), e);
        return e ? 0 : size_t(n);
    }
    // Where the line of the log holding `text` (its first) stands in the
    // capture; kNever when the log or the marks have no such line.
    size_t MarkFrame(const std::string& log, const std::string& text) const {
        return CaptureMarks(Capture()).FrameOf(log, log.find(text));
    }
    // Lets the started game run until the log line `mark` and a second of
    // sound after it are captured, then ends it with SIGTERM: whether that
    // came within `seconds` and the game ended cleanly.
    bool CaptureUntilAfter(const std::string& mark, int seconds) {
        const bool reached = gamerun::WaitWhileRunning(
            pid_,
            [&] {
                const size_t at = MarkFrame(Log(), mark + "\n");
                return at != CaptureMarks::kNever && CapturedFrames(Capture()) >= at + 44100;
            },
            seconds, [&] { return Log(); });
        if (pid_ <= 0) return false;
        kill(pid_, SIGTERM);
        const int code = gamerun::WaitExit(pid_, 120);
        pid_ = -1;
        return reached && code == 0;
    }
};

} // namespace gamerun
