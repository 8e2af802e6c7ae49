/*
 * Keeps, for each slot, the cell range it was placed in, so that the slot's bits can later be
 * cleared from exactly the column and row lines that Place set. Gather copies the loose set, then
 * walks the columns the path spans. In each column it ANDs the column's bits with the OR of the
 * bits of the rows the path covers there. That intersection marks exactly the slots whose
 * rectangles hold one of those cells, folding aside.
 */
#include "physics/SegmentGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// NaN and infinities fail isfinite, so such a coordinate never reaches floor or the cell
// arithmetic.
bool InRange(float v) {
    return std::isfinite(v) && std::fabs(v) <= SegmentGrid::RANGE;
}

// floor rounds toward minus infinity, so cells stay 128 wide across zero: -0.5 gives cell -1,
// 127.9 gives 0, 128 gives 1.
int32_t CellOf(float v) {
    return int32_t(std::floor(v / SegmentGrid::CELL_SIZE));
}

} // namespace

// words_ rounds the capacity up to whole 64-bit words: a capacity of 100 gives 2 words.
SegmentGrid::SegmentGrid(int capacity)
    : capacity_(capacity), words_((capacity + 63) / 64),
      columns_(std::make_unique<uint64_t[]>(size_t(LINES) * size_t(words_))),
      rows_(std::make_unique<uint64_t[]>(size_t(LINES) * size_t(words_))),
      slots_(std::make_unique<SlotCells[]>(size_t(capacity))),
      loose_(std::make_unique<uint64_t[]>(size_t(words_))) {
    Clear();
}

void SegmentGrid::Clear() {
    std::fill_n(columns_.get(), size_t(LINES) * size_t(words_), uint64_t(0));
    std::fill_n(rows_.get(), size_t(LINES) * size_t(words_), uint64_t(0));
    std::fill_n(slots_.get(), capacity_, SlotCells{});
    std::fill_n(loose_.get(), words_, uint64_t(0));
    usedWords_ = 0;
}

// Because an entry spans at most MAX_ENTRY_CELLS of LINES lines, no two of its cells fold onto one
// line, so clearing its lines touches only its own bit.
void SegmentGrid::Unlink(int slot) {
    SlotCells& s = slots_[slot];
    const int word = slot / 64;
    const uint64_t bit = uint64_t(1) << (slot % 64);
    if (s.state == kLoose) loose_[word] &= ~bit;
    if (s.state == kCells) {
        for (int32_t x = s.x0; x <= s.x1; ++x)
            Column(x)[word] &= ~bit;
        for (int32_t z = s.z0; z <= s.z1; ++z)
            Row(z)[word] &= ~bit;
    }
    s.state = kAbsent;
}

// A negative or too large slot is ignored. Example: x 0..300 and z 0..500 give cells 0..2 by 0..3,
// which is 12 cells and keeps them. Widening x to 0..600 gives 5 by 4, which is 20 cells and makes
// the entry loose.
void SegmentGrid::Place(int slot, const math::Vec3& min, const math::Vec3& max) {
    if (slot < 0 || slot >= capacity_) return;
    SlotCells cells;
    cells.state = kLoose;
    if (InRange(min.x) && InRange(min.z) && InRange(max.x) && InRange(max.z) && min.x <= max.x &&
        min.z <= max.z) {
        cells = {CellOf(min.x), CellOf(min.z), CellOf(max.x), CellOf(max.z), kCells};
        if ((cells.x1 - cells.x0 + 1) * (cells.z1 - cells.z0 + 1) > MAX_ENTRY_CELLS)
            cells = {0, 0, 0, 0, kLoose};
    }
    SlotCells& s = slots_[slot];
    if (s.state == cells.state && s.x0 == cells.x0 && s.z0 == cells.z0 && s.x1 == cells.x1 &&
        s.z1 == cells.z1)
        return;
    Unlink(slot);
    s = cells;
    const int word = slot / 64;
    const uint64_t bit = uint64_t(1) << (slot % 64);
    // usedWords_ only grows until Clear, and it bounds the word loop of MarkColumn, so slots never
    // placed cost nothing there.
    usedWords_ = std::max(usedWords_, word + 1);
    if (s.state == kLoose) {
        loose_[word] |= bit;
        return;
    }
    for (int32_t x = s.x0; x <= s.x1; ++x)
        Column(x)[word] |= bit;
    for (int32_t z = s.z0; z <= s.z1; ++z)
        Row(z)[word] |= bit;
}

void SegmentGrid::Remove(int slot) {
    if (slot >= 0 && slot < capacity_) Unlink(slot);
}

void SegmentGrid::FillAll(uint64_t* marks) const {
    std::fill_n(marks, words_, ~uint64_t(0));
}

// visited sums the cells of every column of one Gather, so the limit applies to the whole path,
// not to each column.
bool SegmentGrid::MarkColumn(int32_t x, int32_t z0, int32_t z1, int* visited, uint64_t* marks) const {
    *visited += z1 - z0 + 1;
    if (*visited > MAX_SEGMENT_CELLS) return false;
    const uint64_t* column = Column(x);
    for (int word = 0; word < usedWords_; ++word) {
        if (!column[word]) continue;
        uint64_t rows = 0;
        for (int32_t z = z0; z <= z1; ++z)
            rows |= Row(z)[word];
        marks[word] |= column[word] & rows;
    }
    return true;
}

bool SegmentGrid::Gather(const math::Vec3& start, const math::Vec3& end, uint64_t* marks) const {
    if (!(InRange(start.x) && InRange(start.z) && InRange(end.x) && InRange(end.z))) {
        FillAll(marks);
        return false;
    }
    // Copying the loose set clears the marks and adds the loose entries in one step.
    std::memcpy(marks, loose_.get(), sizeof(uint64_t) * size_t(words_));
    // The margin covers the rounding of the exact tests (which grow a box
    // by a thousandth of the segment) and of coordinates far out.
    const float dx = end.x - start.x, dz = end.z - start.z;
    // Far from the origin, float spacing grows: at x = 1e6 the reach term alone adds 10 units of
    // margin.
    const float reach =
        std::max({std::fabs(start.x), std::fabs(start.z), std::fabs(end.x), std::fabs(end.z)});
    const float margin =
        1e-3f * (std::fabs(dx) + std::fabs(end.y - start.y) + std::fabs(dz) + 1.0f) + 1e-5f * reach;
    const float xmin = std::min(start.x, end.x) - margin, xmax = std::max(start.x, end.x) + margin;
    const float zmin = std::min(start.z, end.z) - margin, zmax = std::max(start.z, end.z) + margin;
    const int32_t first = CellOf(xmin), last = CellOf(xmax);
    if (last - first >= MAX_SEGMENT_CELLS) {
        FillAll(marks);
        return false;
    }
    // Column by column, the rows the path's z spans over the column's x.
    const float slope = dx != 0.0f ? dz / dx : 0.0f;
    // A vertical path, or one whose slope overflows, takes the full grown z range in each column.
    const bool steep = dx == 0.0f || !std::isfinite(slope);
    int visited = 0;
    for (int32_t x = first; x <= last; ++x) {
        float lo = zmin, hi = zmax;
        if (!steep) {
            // The column's x extent is clipped to the path's, so the path's z is evaluated only
            // where it actually is.
            const float xa = std::max(float(x) * CELL_SIZE, xmin),
                        xb = std::min(float(x + 1) * CELL_SIZE, xmax);
            // A slope near the vertical may run far past the path's rows.
            const float za = std::clamp(start.z + (xa - start.x) * slope, zmin, zmax);
            const float zb = std::clamp(start.z + (xb - start.x) * slope, zmin, zmax);
            lo = std::max(std::min(za, zb) - margin, zmin);
            hi = std::min(std::max(za, zb) + margin, zmax);
        }
        if (!MarkColumn(x, CellOf(lo), CellOf(hi), &visited, marks)) {
            FillAll(marks);
            return false;
        }
    }
    return true;
}
