// The level start shows the world at its 205th frame: the sky and the rest
// of the world are drawn from then; a start without a world opens the start
// menu at its 202nd, which holds the world paused while it is open.
#include <gtest/gtest.h>

#include <string>

#include "app/FocusMgr.h"
#include "app/Mouse.h"
#include "game/frame/MainGame.h"
#include "game/ui/Menu.h"
#include "world/Engine.h"

namespace {

struct ShownCase {
    const char* name;
    bool worldLoaded;
    int frames;
    bool shown;
};

class WorldShown : public ::testing::TestWithParam<ShownCase> {
  protected:
    void SetUp() override {
        g_FocusMgr.m_bOnFocus = true;
        g_MainGame.m_bGameStarted = true;
    }
    void TearDown() override {
        g_FocusMgr.m_bOnFocus = false;
        g_MainGame.m_bGameStarted = false;
        if (g_Menu.IsOpen()) g_Menu.Close();
        g_Mouse.m_State = mouse_;
        g_Engine.m_bWorldLoaded = 0;
        g_Engine.m_bWorldShown = 0;
        g_MainGame.m_iLevelFrame = 0;
    }
    const EMouse::State mouse_ = g_Mouse.m_State;
};

TEST_P(WorldShown, AfterTheLevelStartsFrames) {
    g_Engine.m_bWorldLoaded = GetParam().worldLoaded;
    g_Engine.m_bWorldShown = 0;
    g_MainGame.m_iLevelFrame = 0;
    for (int i = 0; i < GetParam().frames; ++i)
        g_MainGame.Update();
    EXPECT_EQ(g_Engine.m_bWorldShown != 0, GetParam().shown);
    EXPECT_EQ(g_Menu.IsOpen(), !GetParam().worldLoaded && GetParam().frames >= 202);
}

INSTANTIATE_TEST_SUITE_P(
    LevelStart, WorldShown,
    ::testing::Values(ShownCase{"Frame204", true, 204, false}, ShownCase{"Frame205", true, 205, true},
                      ShownCase{"Frame300", true, 300, true}, ShownCase{"NoWorld201", false, 201, false},
                      ShownCase{"NoWorld202", false, 202, false}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

} // namespace
