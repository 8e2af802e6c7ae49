// A fixed table of N records whose memory comes from the system zeroed and
// untouched: the kernel hands out each page when it is first touched, so a
// big table costs nothing until its slots are used, and nothing runs over it
// before main when its owner is a global. A table held inline would be
// written whole by its owner's constructor (the records' member
// initialisers), bringing in every page at start-up.
//
// The records are not constructed: an untouched slot holds zero bytes. An
// owner keeps two rules: zero bytes read as a free slot (the used flag is 0),
// and a slot is given its default value when it is taken, before anything
// else of it is read. Records are plain (trivially copyable and destroyed),
// so that zero memory holds them and no destructor needs to run.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "platform/os/Memory.h"

namespace os {

template <class T, std::size_t N> class LazyTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "zeroed memory holds only plain records");

  public:
    LazyTable() : m_p(static_cast<T*>(AllocateZeroPages(N * sizeof(T)))) {
        if (!m_p) std::abort();
    }
    ~LazyTable() { FreeZeroPages(m_p, N * sizeof(T)); }
    LazyTable(const LazyTable&) = delete;
    LazyTable& operator=(const LazyTable&) = delete;

    T& operator[](std::size_t i) { return m_p[i]; }
    const T& operator[](std::size_t i) const { return m_p[i]; }
    T* data() { return m_p; }
    const T* data() const { return m_p; }
    T* begin() { return m_p; }
    T* end() { return m_p + N; }
    const T* begin() const { return m_p; }
    const T* end() const { return m_p + N; }
    static constexpr std::size_t size() { return N; }

  private:
    T* m_p;
};

} // namespace os

namespace os {

// A LazyTable walked only up to its high-water mark: one past the highest
// slot reached by index (the owner's slot taker finds free slots by index,
// so every slot ever taken lies below the mark). Range loops visit the slots
// below it alone, so a walk touches only the pages of slots in use, or
// once in use. LowerMark drops the mark past the trailing slots the owner
// calls free (after it freed many, at a world's end).
template <class T, std::size_t N> class MarkedTable {
  public:
    T& operator[](std::size_t i) {
        if (i >= m_mark) m_mark = i + 1;
        return m_table[i];
    }
    const T& operator[](std::size_t i) const { return m_table[i]; }
    T* begin() { return m_table.data(); }
    T* end() { return m_table.data() + m_mark; }
    const T* begin() const { return m_table.data(); }
    const T* end() const { return m_table.data() + m_mark; }
    std::size_t Mark() const { return m_mark; }
    static constexpr std::size_t size() { return N; }

    template <class InUse> void LowerMark(InUse inUse) {
        while (m_mark > 0 && !inUse(m_table[m_mark - 1]))
            --m_mark;
    }

  private:
    LazyTable<T, N> m_table;
    std::size_t m_mark = 0;
};

} // namespace os
