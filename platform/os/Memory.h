// The heap's rules of the game and zeroed memory for big tables.
#pragma once

#include <cstddef>

namespace os {

// The game's heap rules, set once before anything is allocated: freed blocks
// of a few MB stay in the one heap for reuse instead of going back to the
// system (start-up makes and frees many: pictures, fonts, the driver's).
void KeepFreedBlocks();

// Zeroed memory for a big table, straight from the system: its pages stay
// untouched, and out of the process, until the table's slots are used.
// calloc promises no such thing: under the game's heap rules a block of any
// start-up size is cut from memory the heap keeps and cleared by writing it,
// every page. Null when the system has no memory; freed with the same size.
void* AllocateZeroPages(std::size_t bytes);
void FreeZeroPages(void* block, std::size_t bytes);

} // namespace os
