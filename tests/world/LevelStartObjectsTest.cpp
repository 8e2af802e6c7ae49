// The level start's clean-up of editor markers: at level frame 100 every
// object named "self_delete", in any case, goes; a name that only begins
// with it, and every other object, stays.
#include <gtest/gtest.h>

#include <iterator>

#include "game/frame/MainGame.h"
#include "tests/world/WorldFixture.h"
#include "world/ObjectApi.h"

namespace {

class LevelStartObjectsTest : public WorldTest {};

TEST_F(LevelStartObjectsTest, EveryObjectNamedSelfDeleteGoesAndNothingElse) {
    struct Case {
        const char* name;
        bool stays;
    } cases[] = {{"self_delete", false},  {"SELF_DELETE", false}, {"self_delete", false},
                 {"self_delete_2", true}, {"lamp", true},         {nullptr, true}};
    ObjectRecord* made[std::size(cases)] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        made[i] = Make(OT_MESH, {float(i) * 100.0f, 0, 0}, cases[i].name);
        ASSERT_NE(made[i], nullptr);
    }
    const int before = g_Engine.NumObjects();

    g_MainGame.DeleteSelfDeleteObjects();

    int gone = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name ? cases[i].name : "(no name)");
        EXPECT_EQ(made[i]->bUsed != 0, cases[i].stays);
        gone += !cases[i].stays;
    }
    EXPECT_EQ(g_Engine.NumObjects(), before - gone);
    EXPECT_EQ(g_Engine.FindObjectByName("self_delete"), nullptr);
}

} // namespace
