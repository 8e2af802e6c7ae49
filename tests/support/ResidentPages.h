// How many pages of a block the process holds in memory, for tests of tables
// that must leave the pages of their unused records untouched (a read of a
// page never written can take a page of its own too).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// The pages of [begin, end) in memory; SIZE_MAX when the kernel cannot tell.
inline size_t ResidentPages(const void* begin, const void* end) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = uintptr_t(begin) & ~(page - 1);
    const size_t pages = (uintptr_t(end) - first + page - 1) / page;
    std::vector<unsigned char> in(pages);
    if (mincore(reinterpret_cast<void*>(first), pages * page, in.data()) != 0) return SIZE_MAX;
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

} // namespace support
