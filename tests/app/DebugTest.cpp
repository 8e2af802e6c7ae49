/*
 * Exercises g_Debug's allocation tracker and its numbered timers. The tracker keeps a fixed table
 * of tag slots counted without regard to case and honours the g_bTrackAllocations switch. It
 * writes unmatched removals and dumps to the console log. The tests cover slot reuse, a full table
 * and over-long tags. The timers are driven through DXUtilTimerSetClock by a fake counter, so
 * elapsed times are exact.
 */
#include "app/Debug.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Timer.h"
#include "tests/app/ScratchDir.h"

namespace debug_test {

namespace {

// The tracker with its switch on; console lines land in the scratch
// directory's "!console.txt".
class Tracker : public ScratchDirTest {
  protected:
    // The switch is saved and the table cleared before and after, so counts from one test never
    // reach the next.
    void SetUp() override {
        ScratchDirTest::SetUp();
        saved_ = g_bTrackAllocations;
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
    }
    void TearDown() override {
        g_Debug.ClearAllocations();
        g_bTrackAllocations = saved_;
        ScratchDirTest::TearDown();
    }
    std::string Console() const { return ReadFile("!console.txt"); }

    bool saved_ = false;
};

} // namespace

TEST_F(Tracker, CountsPerTagWithoutRegardToCase) {
    g_Debug.AddAllocation("strSound");
    g_Debug.AddAllocation("STRSOUND");
    g_Debug.AddAllocation("strtexture");
    EXPECT_EQ(g_Debug.GetAllocationCount("strsound"), 2u);
    EXPECT_EQ(g_Debug.GetAllocationCount("strtexture"), 1u);
    // Both spellings land in slot 0, the first slot handed out.
    EXPECT_EQ(g_Debug.m_Allocations[0].count, 2u);
    EXPECT_STREQ(g_Debug.m_Allocations[0].tag, "strSound"); // the first spelling names the slot

    g_Debug.RemoveAllocation("StrSound");
    EXPECT_EQ(g_Debug.GetAllocationCount("strSound"), 1u);
    EXPECT_EQ(Console(), "");
}

TEST_F(Tracker, SwitchedOffCountsNothing) {
    g_bTrackAllocations = false;
    g_Debug.AddAllocation("strpostac");
    g_Debug.RemoveAllocation("strFaza");
    g_Debug.DumpAllocations();
    g_bTrackAllocations = true;
    EXPECT_EQ(g_Debug.GetAllocationCount("strpostac"), 0u);
    EXPECT_EQ(Console(), "");
    // Switched on later, a release of something created before has no match.
    g_Debug.RemoveAllocation("strpostac");
    EXPECT_EQ(Console(), "Remove strpostac nie ma odpowiednika!\n");
}

TEST_F(Tracker, ASlotFreedAtZeroIsTakenByTheNextNewTag) {
    g_Debug.AddAllocation("a");
    g_Debug.AddAllocation("b");
    g_Debug.RemoveAllocation("a");
    // A count reaching zero frees the slot, and the new tag takes the freed slot 0 rather than a
    // later free one.
    EXPECT_FALSE(g_Debug.m_Allocations[0].used);
    g_Debug.AddAllocation("c");
    EXPECT_STREQ(g_Debug.m_Allocations[0].tag, "c");
    EXPECT_STREQ(g_Debug.m_Allocations[1].tag, "b");
    // With its slot gone, "a" no longer matches and the removal is logged.
    g_Debug.RemoveAllocation("a");
    EXPECT_EQ(Console(), "Remove a nie ma odpowiednika!\n");
}

TEST_F(Tracker, AFullTableCountsNoNewTag) {
    // Filling every slot leaves no room: an unseen tag is not counted, while a tag already holding
    // a slot still is.
    for (int i = 0; i < EDebug::MAX_ALLOCATIONS; ++i)
        g_Debug.AddAllocation(("tag" + std::to_string(i)).c_str());
    g_Debug.AddAllocation("one too many");
    EXPECT_EQ(g_Debug.GetAllocationCount("one too many"), 0u);
    g_Debug.AddAllocation("tag7"); // known tags still count
    EXPECT_EQ(g_Debug.GetAllocationCount("tag7"), 2u);
}

TEST_F(Tracker, LongTagsFindTheirOwnSlot) {
    std::string tag(100, 'x');
    // The tag is stored cut to TAG_LEN - 1 characters, yet adding and counting with all 100
    // characters still reach that one slot.
    g_Debug.AddAllocation(tag.c_str());
    g_Debug.AddAllocation(tag.c_str());
    EXPECT_EQ(g_Debug.GetAllocationCount(tag.c_str()), 2u);
    EXPECT_EQ(std::string(g_Debug.m_Allocations[0].tag), tag.substr(0, EDebug::TAG_LEN - 1));
}

TEST_F(Tracker, DumpListsUsedSlotsInSlotOrder) {
    g_Debug.AddAllocation("zmienna konsoli");
    g_Debug.AddAllocation("strtext");
    g_Debug.AddAllocation("strtext");
    g_Debug.AddAllocation("gone");
    g_Debug.RemoveAllocation("gone");
    // The freed "gone" slot is skipped; each used slot prints as "tag: count" after the header.
    g_Debug.DumpAllocations();
    EXPECT_EQ(Console(), "*** Current memory allocations:\nzmienna konsoli: 1\nstrtext: 2\n");
}

namespace {

uint64_t g_fakeTicks = 0;
// The counter returns g_fakeTicks at 1000 ticks a second, so 250 ticks read as 0.25 s.
uint64_t FakeCounter() {
    return g_fakeTicks;
}
uint64_t FakeFrequency() {
    return 1000;
}
uint32_t FakeMs() {
    return 0;
}

} // namespace

TEST(DebugTimers, MeasureAbsoluteTimeBySlot) {
    TimerClock clock = {FakeCounter, FakeFrequency, FakeMs};
    DXUtilTimerSetClock(&clock);
    g_fakeTicks = 5000;
    // StartTimer restarts a slot. Slot 401 runs from 5250 to 6000, 750 ticks or 0.75 s, while 511,
    // started at 5000, reads 1.0. Slots 512 and 100000 read 0.0 even after StartTimer(512).
    g_Debug.StartTimer(401);
    g_Debug.StartTimer(511);
    g_fakeTicks = 5250;
    EXPECT_DOUBLE_EQ(g_Debug.GetTimerElapsed(401), 0.25);
    g_Debug.StartTimer(401);
    g_fakeTicks = 6000;
    EXPECT_DOUBLE_EQ(g_Debug.GetTimerElapsed(401), 0.75);
    EXPECT_DOUBLE_EQ(g_Debug.GetTimerElapsed(511), 1.0);
    g_Debug.StartTimer(512);
    EXPECT_EQ(g_Debug.GetTimerElapsed(512), 0.0);
    EXPECT_EQ(g_Debug.GetTimerElapsed(100000), 0.0);
    DXUtilTimerSetClock(nullptr);
}

} // namespace debug_test
