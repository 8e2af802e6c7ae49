// The game executable: the game fills the lower layers' hooks, then the
// application core runs.
#include <malloc.h>

#include "app/StartTimes.h"
#include "app/WinMain.h"
#include "game/GameStart.h"
#include "platform/window/Window.h"

namespace {

// Start-up makes and frees many blocks of a few MB (pictures decoded and
// scaled, fonts, the driver's programs). The C library would give each back
// to the system when freed and take fresh pages for the next, each page a
// fault; kept in the heap up to these sizes, they are reused instead.
// Every thread shares the one heap: a thread's own heap keeps the same
// freed tops, and the threads that allocate most (the effects worker's
// compiles, the driver's) are done with theirs after start-up, so what they
// kept would stay resident unused instead of serving the game's later blocks.
void KeepFreedBlocks() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_ARENA_MAX, 1);
}

// The GL driver's libraries take the longest part of making the game's
// window: they load beside the program's static construction and the start
// before the window. Runs before the other static constructors of the
// program (after the start times' first mark).
__attribute__((constructor(102))) void StartLoadingGlDriver() {
    window::StartGlDriverLoad();
}

} // namespace

int main() {
    MarkStartStep("main");
    KeepFreedBlocks();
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
