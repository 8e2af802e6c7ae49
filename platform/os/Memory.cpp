#include "platform/os/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace os {

// Start-up makes and frees many blocks of a few MB (pictures decoded and
// scaled, fonts, the driver's programs). The C library would give each back
// to the system when freed and take fresh pages for the next, each page a
// fault; kept in the heap up to these sizes, they are reused instead.
// Every thread shares the one heap: a thread's own heap keeps the same freed
// tops, and the threads that allocate most (the effects worker's compiles,
// the driver's) are done with theirs after start-up, so what they kept
// would stay resident unused instead of serving the game's later blocks.
void KeepFreedBlocks() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_ARENA_MAX, 1);
}

void* AllocateZeroPages(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker scans the heap, not mappings: the records' pointers
    // to heap blocks must still count.
    __lsan_register_root_region(block, bytes);
#endif
    return block;
}

void FreeZeroPages(void* block, std::size_t bytes) {
    if (!block) return;
    if (bytes == 0) bytes = 1;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(block, bytes);
#endif
    munmap(block, bytes);
}

} // namespace os
