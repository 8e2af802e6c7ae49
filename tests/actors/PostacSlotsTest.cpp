// The character table's slots: a manager holds none of its 256 records in
// memory until a slot is taken, its walks stop at the highest slot taken,
// and a world's end lowers that mark again.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "actors/characters/PostacMgr.h"
#include "tests/support/ResidentPages.h"

namespace {

TEST(PostacSlots, OnlyTakenSlotsAreInMemoryAndWalkedAndAWorldsEndLowersTheMark) {
    auto mgr = std::make_unique<PostacMgr>();
    const strpostac* first = &std::as_const(*mgr).m_Postacie[0];
    const strpostac* last = first + PostacMgr::MAX_POSTACIE;
    const size_t made = support::ResidentPages(first, last);
    ASSERT_NE(made, SIZE_MAX);
    EXPECT_LE(made, 2u) << "a new manager holds no character record";
    EXPECT_EQ(mgr->m_Postacie.Mark(), 0u);

    strPostacDsc dsc{};
    dsc.used = true;
    dsc.HP = 50.0f;
    strpostac* taken[3] = {};
    for (strpostac*& p : taken) {
        p = mgr->AllocPostac(&dsc);
        ASSERT_NE(p, nullptr);
    }
    std::snprintf(taken[2]->szName, sizeof taken[2]->szName, "last");
    EXPECT_EQ(mgr->FindByName("LAST", true), taken[2]);
    EXPECT_EQ(mgr->FindByName("nobody", false), nullptr);
    mgr->DeleteDeadCharacters();
    EXPECT_EQ(mgr->m_Postacie.Mark(), 3u);
    // Three records of about 11 KB each, and the pages they straddle.
    const size_t recordPages = (3 * sizeof(strpostac)) / 4096 + 3;
    EXPECT_LE(support::ResidentPages(first, last), made + recordPages);

    // A freed slot below the mark is taken again first, fresh.
    taken[1]->iRunStyle = 7;
    mgr->DeletePostac(taken[1]);
    strpostac* again = mgr->AllocPostac(&dsc);
    EXPECT_EQ(again, taken[1]);
    EXPECT_EQ(again->dwIndex, 1u);
    EXPECT_EQ(again->iRunStyle, -1);
    EXPECT_EQ(mgr->m_Postacie.Mark(), 3u);

    mgr->DeleteAllCharacters();
    EXPECT_EQ(mgr->m_Postacie.Mark(), 0u);
    size_t walked = 0;
    for (const strpostac& p : mgr->m_Postacie)
        walked += p.bUsed ? 100 : 1;
    EXPECT_EQ(walked, 0u);
    strpostac* p = mgr->AllocPostac(&dsc);
    ASSERT_EQ(p, first);
    EXPECT_EQ(p->dwLaserBeam, postac::kNoLaserBeam) << "a slot taken is given its defaults";
    EXPECT_FLOAT_EQ(p->fHealth, 50.0f);
    EXPECT_EQ(mgr->m_Postacie.Mark(), 1u);
    mgr->Destroy();
}

} // namespace
