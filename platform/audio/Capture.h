// A capture of the mixed sound on the caller's clock, for tests of the real
// program: while one runs, the automatic back-end opens OpenAL Soft's
// loopback device instead of the output device, and nothing is mixed but
// what CaptureUntil asks for, which goes to a wave file (16-bit stereo at
// kCaptureRate). Frames asked for while no loopback device is open are
// silence, so that a frame of the file is always a frame of the clock.
// Beside the file, "<file>.marks" gets one line "<frame> <tag>" for each
// MarkCapture: the caller's tag and the frames captured when it was given.
// Both files are flushed as they grow, so a test can follow them.
//
// Failure policy: a file that cannot be made fails StartCapture with the
// reason and changes nothing (the output device opens as usual). A write
// that fails later ends the capture; CaptureUntil says so once. The file's
// header gives its sizes from StopCapture on; until then they are 0 (a
// reader takes the data to the end of the file).
//
// Main thread only. CaptureUntil allocates nothing: it mixes in steps of a
// buffer of fixed size.
#pragma once

#include <cstdint>
#include <string>

namespace audio {

constexpr uint32_t kCaptureRate = 44100;

// Creates the wave file and its marks file; false with the reason when
// either cannot be made. A capture already running is stopped first.
bool StartCapture(const std::string& path, std::string* error);
bool Capturing();
// Mixes (or, without a loopback device, writes silence) until the file holds
// `frames` frames. False once a write has failed: the capture has ended and
// `error` says why.
bool CaptureUntil(uint64_t frames, std::string* error);
uint64_t CapturedFrames();
// A source that a thread of its own refills on the wall clock (the music
// stream) would run dry when the capture mixes faster than that: `wait`,
// when set, runs before each step of the mix and returns once that thread
// has seen where the play stands, so what is captured does not depend on
// how late the thread runs. Null: no wait.
void SetCaptureStepWait(void (*wait)());
// Writes "<frames captured> <tag>" to the marks file.
void MarkCapture(uint64_t tag);
// Completes the file's header and closes both files.
void StopCapture();

} // namespace audio
