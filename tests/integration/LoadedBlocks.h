// What a save written right after a load holds against the file loaded:
// the blocks whose loads set fields of their own come back with exactly
// those changed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/SaveCheck.h"
#include "tests/game/SaveFiles.h"
#include "world/Engine.h"

namespace loadedblocks {

// Fields of a saved object record the load does not bring back or sets
// itself: the segment-test slots (the tables are rebuilt from all objects),
// the per-object pass's frame count and visibility timer, the time since the
// action ran, and the matched byte.
struct Field {
    size_t at, size;
};
constexpr Field kObjectFieldsOfTheLoad[] = {{608, 12}, {656, 4}, {696, 4}, {1224, 1}, {1232, 4}};

inline void ExpectObjectsAsSaved(savefiles::Bytes a, savefiles::Bytes b) {
    ASSERT_EQ(b.size(), a.size());
    std::FILE* f = fmemopen(a.data(), a.size(), "rb");
    ASSERT_NE(f, nullptr);
    savecheck::Walk walk(f);
    const std::vector<size_t> images = EEngine::SavedImageOffsets(walk);
    std::fclose(f);
    ASSERT_TRUE(walk.Sound()) << walk.Problem();
    ASSERT_FALSE(images.empty());
    for (size_t image : images) {
        for (const Field& field : kObjectFieldsOfTheLoad) {
            std::fill_n(a.begin() + long(image + field.at), field.size, 0);
            std::fill_n(b.begin() + long(image + field.at), field.size, 0);
        }
    }
    EXPECT_EQ(savefiles::FirstDifference(b, a), SIZE_MAX) << "object block";
}

// The weapon manager's block after a load: the weapon in hand is drawn
// again, so the hands hold nothing yet, the weapon waits as the one to
// come, and the state and the switch's progress and direction are the
// draw's; every other byte as saved.
inline void ExpectWeaponDrawnAgain(savefiles::Bytes a, savefiles::Bytes b) {
    constexpr size_t kState = 29, kSwitch = 65, kCurrent = 161;
    // The pending weapon's id stands before the held model's orientation and
    // place.
    constexpr size_t kPendingFromEnd = 4 + 116 + 12;
    ASSERT_EQ(b.size(), a.size());
    ASSERT_GT(a.size(), kPendingFromEnd + kCurrent);
    const size_t pending = a.size() - kPendingFromEnd;
    uint32_t none = 65535, drawn = 0;
    std::memcpy(&drawn, a.data() + kCurrent, 4);
    if (drawn == none) {
        EXPECT_EQ(savefiles::FirstDifference(b, a), SIZE_MAX) << "weapon block, nothing in hand";
        return;
    }
    EXPECT_EQ(std::memcmp(b.data() + kCurrent, &none, 4), 0) << "nothing in the hands yet";
    EXPECT_EQ(std::memcmp(b.data() + pending, &drawn, 4), 0) << "the weapon in hand is the one to come";
    for (savefiles::Bytes* block : {&a, &b}) {
        std::fill_n(block->begin() + kState, 4, 0);
        std::fill_n(block->begin() + kSwitch, 8, 0);
        std::fill_n(block->begin() + kCurrent, 4, 0);
        std::fill_n(block->begin() + long(pending), 4, 0);
    }
    EXPECT_EQ(savefiles::FirstDifference(b, a), SIZE_MAX) << "weapon block";
}

// The HUD as the load leaves it: the soft letterbox off (byte 0) and the
// cut fade alpha 1.0 (bytes 14-17); the rest as saved.
inline void ExpectHudAsLoaded(const savefiles::Bytes& a, const savefiles::Bytes& b) {
    ASSERT_GT(a.size(), 18u);
    savefiles::Bytes hud = a;
    hud[0] = 0;
    const float one = 1.0f;
    std::memcpy(hud.data() + 14, &one, 4);
    EXPECT_EQ(b, hud) << "HUD block";
}

} // namespace loadedblocks
