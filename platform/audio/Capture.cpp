/*
 * Records the loopback mix into a 16-bit stereo wave file and writes a marks file beside it, both
 * held by one function-local static Capture. StartCapture opens both files and writes a header
 * with zero sizes. CaptureUntil then fills a fixed step buffer from RenderLoopback (silence when
 * that fails) and appends it. StopCapture, or the static's destructor at exit, rewrites the header
 * with the real sizes and closes both files. The frame count is the capture's clock: it is the
 * target of CaptureUntil and the first field of each mark line.
 */
#include "platform/audio/Capture.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/audio/Audio.h"

namespace audio {
namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kBytesPerFrame = kChannels * sizeof(int16_t);
// The step buffer is 4096 frames × 2 channels × 2 bytes = 16 KiB, so CaptureUntil needs no
// allocation.
constexpr uint32_t kStepFrames = 4096;
constexpr long kHeaderBytes = 44;
// A RIFF size field cannot count past this; longer captures keep it there.
constexpr uint64_t kMaxDataBytes = UINT32_MAX - (kHeaderBytes - 8);

struct Capture {
    std::FILE* wave = nullptr;
    std::FILE* marks = nullptr;
    std::string path;
    uint64_t frames = 0;
    int16_t step[kStepFrames * kChannels] = {};

    ~Capture() { Stop(); }

    void Stop() {
        if (wave) {
            // Past about 4 GiB of data the size fields stay at kMaxDataBytes, which makes the RIFF
            // size exactly UINT32_MAX.
            WriteHeader(std::min(frames * kBytesPerFrame, kMaxDataBytes));
            std::fclose(wave);
        }
        if (marks) std::fclose(marks);
        // Clearing the pointers makes Capturing false, and clearing the frame count makes the next
        // capture start its clock at 0.
        wave = marks = nullptr;
        frames = 0;
    }

    // The canonical 44-byte header of 16-bit PCM; `dataBytes` 0 while open.
    bool WriteHeader(uint64_t dataBytes) {
        uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        const auto put = [&h](size_t at, uint32_t v, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i)
                h[at + i] = uint8_t(v >> (8 * i));
        };
        // The RIFF size counts everything after its own 8 bytes, so it is the data plus 36. With
        // dataBytes 0 both size fields stay 0, as they are while the file is open.
        put(4, dataBytes ? uint32_t(dataBytes + kHeaderBytes - 8) : 0, 4);
        put(16, 16, 4);
        put(20, 1, 2); // PCM
        put(22, kChannels, 2);
        put(24, kCaptureRate, 4);
        put(28, kCaptureRate * kBytesPerFrame, 4);
        put(32, kBytesPerFrame, 2);
        put(34, 16, 2);
        std::memcpy(h + 36, "data", 4);
        put(40, uint32_t(dataBytes), 4);
        // The header is rewritten in place and the file position returns to the end, so later
        // frames keep appending after the data.
        return std::fseek(wave, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, wave) == sizeof h &&
               std::fseek(wave, 0, SEEK_END) == 0;
    }
};

Capture& TheCapture() {
    static Capture capture;
    return capture;
}

std::string Reason(const std::string& file) {
    // A failure that left errno at 0 is reported as an input/output error, so the message always
    // gives a reason.
    return file + ": " + std::strerror(errno ? errno : EIO);
}

} // namespace

bool StartCapture(const std::string& path, std::string* error) {
    Capture& c = TheCapture();
    // Any running capture is finished first: its header gets its sizes and its files close.
    c.Stop();
    errno = 0;
    c.wave = std::fopen(path.c_str(), "wb");
    if (!c.wave || !c.WriteHeader(0)) {
        if (error) *error = Reason(path);
        // Stop closes whatever did open, so a failed start leaves no capture running.
        c.Stop();
        return false;
    }
    const std::string marks = path + ".marks";
    errno = 0;
    c.marks = std::fopen(marks.c_str(), "w");
    if (!c.marks) {
        if (error) *error = Reason(marks);
        c.Stop();
        return false;
    }
    // The path is kept for the message of a write that fails later in CaptureUntil.
    c.path = path;
    return true;
}

bool Capturing() {
    return TheCapture().wave != nullptr;
}

namespace {
void (*g_StepWait)() = nullptr;
} // namespace

void SetCaptureStepWait(void (*wait)()) {
    g_StepWait = wait;
}

bool CaptureUntil(uint64_t frames, std::string* error) {
    Capture& c = TheCapture();
    // No capture running is not a failure: there is nothing to mix.
    if (!c.wave) return true;
    while (c.frames < frames) {
        // For example, a target of 10000 frames from 0 runs three steps of 4096, 4096 and 1808
        // frames.
        const uint32_t n = uint32_t(std::min<uint64_t>(frames - c.frames, kStepFrames));
        if (g_StepWait) g_StepWait();
        // Without a loopback device (not open yet, or closed) the clock goes
        // on in silence.
        if (RenderLoopback(c.step, n) != Result::Ok) std::memset(c.step, 0, n * kBytesPerFrame);
        errno = 0;
        if (std::fwrite(c.step, kBytesPerFrame, n, c.wave) != n) {
            if (error) *error = Reason(c.path);
            c.Stop();
            return false;
        }
        c.frames += n;
    }
    // In the file as soon as mixed, for a test that waits for it to grow.
    std::fflush(c.wave);
    return true;
}

uint64_t CapturedFrames() {
    return TheCapture().frames;
}

void MarkCapture(uint64_t tag) {
    Capture& c = TheCapture();
    if (!c.marks) return;
    // Each mark records the frames already in the file, which is the capture clock at the moment
    // of the mark.
    std::fprintf(c.marks, "%" PRIu64 " %" PRIu64 "\n", c.frames, tag);
    std::fflush(c.marks);
}

void StopCapture() {
    TheCapture().Stop();
}

} // namespace audio
