// The ground-plane grid of the segment test: an entry met by a segment is
// always gathered (across cells, along cell edges, with entries moved and
// removed), far entries are not, and segments it cannot walk (outside its
// range, not finite, too long) gather everything.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "app/Geometry.h"
#include "physics/SegmentGrid.h"

using math::Vec3;

namespace {

constexpr float kCell = SegmentGrid::CELL_SIZE;
constexpr float kQuietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinite = std::numeric_limits<float>::infinity();

class Grid : public ::testing::Test {
  protected:
    static constexpr int kCapacity = 300;
    SegmentGrid grid{kCapacity};
    std::vector<uint64_t> marks = std::vector<uint64_t>(size_t(grid.Words()));

    bool Gather(const Vec3& a, const Vec3& b) { return grid.Gather(a, b, marks.data()); }
    bool Marked(int slot) const { return (marks[size_t(slot / 64)] >> (slot % 64)) & 1u; }
    int CountMarked() const {
        int n = 0;
        for (int i = 0; i < kCapacity; ++i)
            n += Marked(i);
        return n;
    }
};

struct SegmentCase {
    const char* name;
    Vec3 start, end;
    bool walked; // false: every slot gathered
    bool near;   // the box at slot 0 gathered
    bool far;    // the box at slot 1 gathered
};

class GridSegments : public Grid, public ::testing::WithParamInterface<SegmentCase> {};

// Slot 0 ends exactly on the cell edge x = kCell, slot 1 stands eight
// cells away on z.
TEST_P(GridSegments, GatherTheBoxesNearThePath) {
    const SegmentCase& c = GetParam();
    grid.Place(0, {kCell - 56, 0, 10}, {kCell, 100, 60});
    grid.Place(1, {100, 0, 8 * kCell + 10}, {150, 100, 8 * kCell + 60});
    EXPECT_EQ(Gather(c.start, c.end), c.walked);
    EXPECT_EQ(Marked(0), c.near);
    EXPECT_EQ(Marked(1), c.far);
    if (!c.walked) {
        EXPECT_EQ(CountMarked(), kCapacity);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridSegments,
    ::testing::Values(
        SegmentCase{"Through", {0, 50, 30}, {600, 50, 30}, true, true, false},
        SegmentCase{"AlongTheCellEdgeTheBoxEndsOn", {kCell, 50, -900}, {kCell, 50, 900}, true, true, false},
        SegmentCase{"AlongAFartherCellEdge", {3 * kCell, 50, -900}, {3 * kCell, 50, 900}, true, false, false},
        SegmentCase{
            "DiagonalAcrossCells", {-500, 50, -500}, {2 * (kCell - 28) + 500, 50, 570}, true, true, false},
        SegmentCase{"UpwardsThroughTheFarBox",
                    {120, -500, 8 * kCell + 30},
                    {120, 900, 8 * kCell + 30},
                    true,
                    false,
                    true},
        SegmentCase{"APoint", {kCell - 20, 50, 30}, {kCell - 20, 50, 30}, true, true, false},
        SegmentCase{"EndsOutsideTheRange", {0, 50, 30}, {2.0e7f, 50, 30}, false, true, true},
        SegmentCase{"StartsOutsideTheRange", {0, 50, -1.5e7f}, {100, 50, 30}, false, true, true},
        SegmentCase{"ANaNEnd", {kQuietNaN, 50, 30}, {100, 50, 30}, false, true, true},
        SegmentCase{"AnInfiniteEnd", {0, 50, 30}, {100, 50, kInfinite}, false, true, true},
        SegmentCase{"TooManyCells", {-9.0e6f, 50, 30}, {9.0e6f, 50, 30}, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grid, AnEntryMovedAcrossCellsIsGatheredWhereItIsNowAndARemovedOneNowhere) {
    const Vec3 here{10, 0, 10}, there{10 + 3 * kCell, 0, 10 - 2 * kCell};
    const Vec3 size{40, 100, 40};
    auto across = [&](const Vec3& at) { return Gather(at + Vec3{-300, 50, 20}, at + Vec3{300, 50, 20}); };
    grid.Place(7, here, here + size);
    ASSERT_TRUE(across(here));
    EXPECT_TRUE(Marked(7));
    grid.Place(7, there, there + size);
    ASSERT_TRUE(across(here));
    EXPECT_FALSE(Marked(7));
    ASSERT_TRUE(across(there));
    EXPECT_TRUE(Marked(7));
    // Moved within its cells.
    grid.Place(7, there + Vec3{5, 0, 5}, there + size + Vec3{5, 0, 5});
    ASSERT_TRUE(across(there));
    EXPECT_TRUE(Marked(7));
    grid.Remove(7);
    EXPECT_FALSE(grid.IsPlaced(7));
    ASSERT_TRUE(across(there));
    EXPECT_EQ(CountMarked(), 0);
    // Clear drops every entry, loose ones too.
    grid.Place(8, here, here + size);
    grid.Place(9, {-5000, 0, -5000}, {5000, 10, 5000});
    grid.Clear();
    ASSERT_TRUE(across(here));
    EXPECT_EQ(CountMarked(), 0);
}

// Entries sharing a column or a row with the crossed cell, not the cell
// itself, stay out; slots in every word of the mark set are found, a slot
// freed and taken again is found where its new box is, and after a Clear a
// slot in a later word is found again.
TEST_F(Grid, OnlyTheCrossedCellsEntriesAreGatheredInEveryWordOfTheMarks) {
    auto cell = [](int x, int z) { return Vec3{x * kCell + 20, 0, z * kCell + 20}; };
    const Vec3 size{40, 100, 40};
    auto place = [&](int slot, const Vec3& at) { grid.Place(slot, at, at + size); };
    // Along the cells' row 5, from column 5 to 6.
    auto row5 = [&] { return Gather(cell(5, 5) + Vec3{0, 50, 10}, cell(6, 5) + Vec3{30, 50, 10}); };
    place(3, cell(5, 0));   // the column, another row
    place(70, cell(0, 5));  // the row, another column
    place(140, cell(5, 5)); // the cell
    place(299, cell(6, 5)); // the next cell along the path, in the last word
    ASSERT_TRUE(row5());
    EXPECT_FALSE(Marked(3) || Marked(70));
    EXPECT_TRUE(Marked(140) && Marked(299));
    EXPECT_EQ(CountMarked(), 2);
    // 140 freed and 70 moved onto the path; 140 taken again elsewhere.
    grid.Remove(140);
    place(70, cell(6, 5));
    place(140, cell(5, 9));
    ASSERT_TRUE(row5());
    EXPECT_TRUE(Marked(70) && Marked(299));
    EXPECT_EQ(CountMarked(), 2);
    grid.Clear();
    place(260, cell(5, 5));
    ASSERT_TRUE(row5());
    EXPECT_TRUE(Marked(260));
    EXPECT_EQ(CountMarked(), 1);
}

TEST_F(Grid, BoxesOverManyCellsOrOutsideTheRangeOrNotFiniteAreGatheredByEverySegment) {
    grid.Place(0, {-5000, 0, -5000}, {5000, 10, 5000});           // many cells
    grid.Place(1, {2.0e7f, 0, 0}, {2.0e7f + 10, 10, 10});         // outside the range
    grid.Place(2, {kQuietNaN, 0, 0}, {10, 10, 10});               // not finite
    grid.Place(3, {0, 0, 0}, {kCell * 3.5f, 10, kCell * 0.5f});   // 4 x 1 cells: in cells
    grid.Place(4, {30 * kCell, 0, 0}, {30 * kCell + 10, 10, 10}); // far, in cells
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(grid.IsLoose(slot)) << slot;
    EXPECT_FALSE(grid.IsLoose(3));
    ASSERT_TRUE(Gather({-20 * kCell, 0, -20 * kCell}, {-19 * kCell, 0, -20 * kCell}));
    EXPECT_TRUE(Marked(0) && Marked(1) && Marked(2));
    EXPECT_FALSE(Marked(3) || Marked(4));
    // A loose entry placed again in one cell leaves the loose set.
    grid.Place(0, {-20 * kCell, 0, -20 * kCell}, {-20 * kCell + 10, 10, -20 * kCell + 10});
    ASSERT_TRUE(Gather({20 * kCell, 0, 20 * kCell}, {21 * kCell, 0, 20 * kCell}));
    EXPECT_FALSE(Marked(0));
}

// Random boxes (many sharing cells and buckets) and random segments, some
// along cell edges or straight up: every box a segment meets is gathered,
// and the grid gathers few of the rest. Between rounds half the boxes move
// and some leave; a box that left is never gathered.
TEST_F(Grid, EveryBoxASegmentMeetsIsGatheredWhileBoxesMoveAndLeave) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(-1500.0f, 1500.0f), size(1.0f, 300.0f);
    std::vector<std::pair<Vec3, Vec3>> boxes(static_cast<size_t>(kCapacity));
    std::vector<bool> placed(static_cast<size_t>(kCapacity));
    auto place = [&](int i) {
        const Vec3 min{where(rng), where(rng) * 0.05f, where(rng)};
        boxes[size_t(i)] = {min, min + Vec3{size(rng), size(rng) * 0.3f, size(rng)}};
        grid.Place(i, boxes[size_t(i)].first, boxes[size_t(i)].second);
        placed[size_t(i)] = true;
    };
    for (int i = 0; i < kCapacity; ++i)
        place(i);
    std::uniform_int_distribution<int> edge(-6, 6);
    int met = 0, gathered = 0, segments = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kCapacity && round > 0; ++i) {
            if (i % 2 == round % 2) place(i);
            if (i % 7 == round) {
                grid.Remove(i);
                placed[size_t(i)] = false;
            }
        }
        for (int i = 0; i < 1500; ++i) {
            const auto& [min, max] = boxes[size_t(i) % boxes.size()];
            const Vec3 through = (min + max) * 0.5f;
            Vec3 a{where(rng), where(rng) * 0.05f, where(rng)}, b = through + (through - a) * 0.3f;
            if (i % 4 == 1) a.x = b.x = float(edge(rng)) * kCell; // along a cell edge
            if (i % 4 == 2) a.z = b.z = float(edge(rng)) * kCell;
            if (i % 8 == 3) a = {b.x, -1000, b.z}; // straight up
            ASSERT_TRUE(Gather(a, b));
            ++segments;
            for (int k = 0; k < kCapacity; ++k) {
                if (!placed[size_t(k)]) {
                    ASSERT_FALSE(Marked(k)) << "round " << round << " segment " << i << " box " << k;
                    continue;
                }
                if (!SegmentAABBIntersect(a, b, boxes[size_t(k)].first, boxes[size_t(k)].second)) continue;
                ++met;
                ASSERT_TRUE(Marked(k)) << "round " << round << " segment " << i << " box " << k;
            }
            gathered += CountMarked();
        }
    }
    EXPECT_GT(met, 4000);
    EXPECT_LT(gathered, segments * kCapacity / 4);
}

} // namespace
