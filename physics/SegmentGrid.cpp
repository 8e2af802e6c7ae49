#include "physics/SegmentGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool InRange(float v) {
    return std::isfinite(v) && std::fabs(v) <= SegmentGrid::RANGE;
}

int32_t CellOf(float v) {
    return int32_t(std::floor(v / SegmentGrid::CELL_SIZE));
}

} // namespace

SegmentGrid::SegmentGrid(int capacity)
    : capacity_(capacity), words_((capacity + 63) / 64), heads_(std::make_unique<int32_t[]>(BUCKETS)),
      nodes_(std::make_unique<Node[]>(size_t(capacity) * MAX_ENTRY_CELLS)),
      nodeBucket_(std::make_unique<uint32_t[]>(size_t(capacity) * MAX_ENTRY_CELLS)),
      slots_(std::make_unique<SlotCells[]>(size_t(capacity))),
      loose_(std::make_unique<uint64_t[]>(size_t(words_))) {
    Clear();
}

uint32_t SegmentGrid::Bucket(int32_t x, int32_t z) {
    // Mixed well enough that mirrored cells (x, z and -x, -z) part.
    uint32_t h = uint32_t(x) * 0x9E3779B1u + uint32_t(z) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h & uint32_t(BUCKETS - 1);
}

void SegmentGrid::Clear() {
    std::fill_n(heads_.get(), BUCKETS, -1);
    std::fill_n(slots_.get(), capacity_, SlotCells{});
    std::fill_n(loose_.get(), words_, uint64_t(0));
}

void SegmentGrid::Link(int node, uint32_t bucket) {
    nodeBucket_[node] = bucket;
    nodes_[node] = Node{heads_[bucket], -1};
    if (heads_[bucket] >= 0) nodes_[heads_[bucket]].prev = node;
    heads_[bucket] = node;
}

void SegmentGrid::Unlink(int slot) {
    SlotCells& s = slots_[slot];
    if (s.state == kLoose) loose_[slot / 64] &= ~(uint64_t(1) << (slot % 64));
    if (s.state == kCells) {
        const int cells = (s.x1 - s.x0 + 1) * (s.z1 - s.z0 + 1);
        for (int k = 0; k < cells; ++k) {
            const int node = slot * MAX_ENTRY_CELLS + k;
            const Node n = nodes_[node];
            if (n.prev >= 0) {
                nodes_[n.prev].next = n.next;
            } else {
                heads_[nodeBucket_[node]] = n.next;
            }
            if (n.next >= 0) nodes_[n.next].prev = n.prev;
        }
    }
    s.state = kAbsent;
}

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
    if (s.state == kLoose) {
        loose_[slot / 64] |= uint64_t(1) << (slot % 64);
        return;
    }
    int node = slot * MAX_ENTRY_CELLS;
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t z = s.z0; z <= s.z1; ++z)
            Link(node++, Bucket(x, z));
}

void SegmentGrid::Remove(int slot) {
    if (slot >= 0 && slot < capacity_) Unlink(slot);
}

void SegmentGrid::FillAll(uint64_t* marks) const {
    std::fill_n(marks, words_, ~uint64_t(0));
}

bool SegmentGrid::MarkColumn(int32_t x, int32_t z0, int32_t z1, int* visited, uint64_t* marks) const {
    *visited += z1 - z0 + 1;
    if (*visited > MAX_SEGMENT_CELLS) return false;
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t node = heads_[Bucket(x, z)]; node >= 0; node = nodes_[node].next) {
            const int slot = node / MAX_ENTRY_CELLS;
            marks[slot / 64] |= uint64_t(1) << (slot % 64);
        }
    return true;
}

bool SegmentGrid::Gather(const math::Vec3& start, const math::Vec3& end, uint64_t* marks) const {
    if (!(InRange(start.x) && InRange(start.z) && InRange(end.x) && InRange(end.z))) {
        FillAll(marks);
        return false;
    }
    std::memcpy(marks, loose_.get(), sizeof(uint64_t) * size_t(words_));
    // The margin covers the rounding of the exact tests (which grow a box
    // by a thousandth of the segment) and of coordinates far out.
    const float dx = end.x - start.x, dz = end.z - start.z;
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
    const bool steep = dx == 0.0f || !std::isfinite(slope);
    int visited = 0;
    for (int32_t x = first; x <= last; ++x) {
        float lo = zmin, hi = zmax;
        if (!steep) {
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
