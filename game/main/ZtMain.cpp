// The game executable: the game fills the lower layers' hooks, then the
// application core runs.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "app/StartTimes.h"
#include "app/WinMain.h"
#include "game/GameStart.h"
#include "platform/os/Memory.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's heap holds freed blocks back
// The first touch of each page of fresh memory is a fault, which costs the
// start (its device, fonts, pictures and the driver's copies of them) more
// than the copies themselves. The heap's first blocks are touched ahead on a
// thread of their own, then freed into the heap, which keeps them
// (os::KeepFreedBlocks): the start's blocks are cut from pages already there.
// Their span is asked to be huge pages (a hint): a fault for each 2 MB
// instead of 512, on a machine where each costs tens of microseconds.
void TouchHeapAhead() {
    constexpr size_t kBlockBytes = size_t(4) << 20;
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    std::array<char*, 8> blocks{};
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(kBlockBytes));
        if (!block) break;
        low = std::min(low, reinterpret_cast<uintptr_t>(block));
        high = std::max(high, reinterpret_cast<uintptr_t>(block) + kBlockBytes);
    }
    const uintptr_t from = (low + kHugePage - 1) & ~(kHugePage - 1), to = high & ~(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    for (char* block : blocks) {
        if (!block) break;
        for (size_t at = 0; at < kBlockBytes; at += 4096)
            static_cast<volatile char*>(block)[at] = 0;
    }
    for (char* block : blocks)
        std::free(block);
}

// Joined at the program's end (made on first use: static constructors run
// after the one that starts it).
struct HeapToucher {
    std::thread thread;
    ~HeapToucher() {
        if (thread.joinable()) thread.join();
    }
};
HeapToucher& TheHeapToucher() {
    static HeapToucher toucher;
    return toucher;
}
#endif

// Before the other static constructors of the program (after the start
// times' first mark), and before any thread: the heap's rules; the GL
// driver's libraries, which take the longest part of making the game's
// window, load beside the program's static construction and the start
// before the window (the display connected first); the heap touched ahead.
__attribute__((constructor(102))) void PrepareTheStart() {
    os::KeepFreedBlocks();
    window::StartGlDriverLoad();
#if !defined(__SANITIZE_ADDRESS__)
    // A third processor's work: with fewer, it would take turns with the
    // start's own.
    if (os::AllowedProcessors() >= 3) TheHeapToucher().thread = std::thread(TouchHeapAhead);
#endif
}

} // namespace

int main() {
    MarkStartStep("main");
    window::CatchTerminationSignals();
    StartGameLayers();
    MarkStartStep("game_layers");
    const int result = WinMain();
    // A start that ended before its window (a second instance, a bad switch)
    // still loads the driver: the end of the program destroys the static
    // objects of the libraries loaded so far, which the loading may still use.
    window::WaitForGlDriverLoad();
    return result;
}
