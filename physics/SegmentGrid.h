// A grid of a table's boxes over the ground plane (x and z), so that a
// segment test visits the entries near its path instead of every entry:
// a crowd then costs each segment the few characters it passes, not all.
//
// Entries are a table's slot numbers. Each covers the cells its box spans;
// a box over more than MAX_ENTRY_CELLS cells, or reaching beyond RANGE, or
// not finite, is loose instead, and every segment visits it. The grid keeps
// one bit set per slot for each column of cells (x) and each row (z): an
// entry covers a cell exactly when its bit is in both the cell's column and
// its row, so a segment gathers a column's slots with a few word operations
// instead of a walk of lists. Columns and rows fold into LINES lines, so the
// grid needs no bounds of its own: an entry far away on a folded line may be
// visited too, and the caller's exact tests decide, as they do for every
// entry visited. Gathering is conservative (the path is grown by a margin,
// and cells are closed at both edges), so an entry the exact tests meet is
// never left out.
//
// Memory is fixed at construction: placing, moving, removing and gathering
// allocate nothing. Moving an entry within its cells costs a compare.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/math/Types.h"

class SegmentGrid {
  public:
    static constexpr float CELL_SIZE = 128.0f;
    static constexpr int MAX_ENTRY_CELLS = 16;
    // A segment whose path crosses more cells visits every entry instead.
    static constexpr int MAX_SEGMENT_CELLS = 256;
    // Boxes and segments beyond this distance from the origin on x or z
    // stay out of the cells (loose entries, segments visiting everything).
    static constexpr float RANGE = 1.0e7f;
    // Columns and rows of cells fold into this many lines each.
    static constexpr int LINES = 256;

    explicit SegmentGrid(int capacity);
    SegmentGrid(const SegmentGrid&) = delete;
    SegmentGrid& operator=(const SegmentGrid&) = delete;

    // Words of a mark set: one bit per slot, slot 0 the lowest bit of word 0.
    int Words() const { return words_; }

    // Puts the slot (0 <= slot < capacity) at the box, moving it when it
    // is placed already.
    void Place(int slot, const math::Vec3& min, const math::Vec3& max);
    void Remove(int slot);
    void Clear();

    // Marks in `marks` (Words() words, cleared first) every slot the segment
    // from `start` to `end` may meet: those in the cells its path crosses,
    // grown by the rounding margins, and the loose ones. False, with every
    // bit set, when the path is not walked cell by cell: an end not finite
    // or beyond RANGE, or more than MAX_SEGMENT_CELLS cells crossed.
    bool Gather(const math::Vec3& start, const math::Vec3& end, uint64_t* marks) const;

    // Whether the slot is placed, and loose (test seams).
    bool IsPlaced(int slot) const { return slots_[slot].state != kAbsent; }
    bool IsLoose(int slot) const { return slots_[slot].state == kLoose; }

  private:
    enum State : uint8_t { kAbsent, kCells, kLoose };
    struct SlotCells {
        int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0; // the cells covered, inclusive
        State state = kAbsent;
    };

    static uint32_t Line(int32_t cell) { return uint32_t(cell) & uint32_t(LINES - 1); }
    uint64_t* Column(int32_t x) const { return columns_.get() + size_t(Line(x)) * size_t(words_); }
    uint64_t* Row(int32_t z) const { return rows_.get() + size_t(Line(z)) * size_t(words_); }
    void Unlink(int slot);
    // Marks the slots of the cells x, z0..z1; false past MAX_SEGMENT_CELLS.
    bool MarkColumn(int32_t x, int32_t z0, int32_t z1, int* visited, uint64_t* marks) const;
    void FillAll(uint64_t* marks) const;

    int capacity_;
    int words_;
    int usedWords_ = 0;                   // words up to the highest slot placed since the last Clear
    std::unique_ptr<uint64_t[]> columns_; // LINES mark sets of words_ words
    std::unique_ptr<uint64_t[]> rows_;
    std::unique_ptr<SlotCells[]> slots_;
    std::unique_ptr<uint64_t[]> loose_; // mark set of the loose slots
};
