// The sound device at the program's exit. The engine's release keeps the
// sound manager's device open (its next start opens its own); the program
// closes it when its static objects go, at exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/Audio.h"
#include "sound/SoundMgr.h"
#include "tests/support/EngineStart.h"

// An exit with OpenAL's device open and its mixer thread running, as the
// program's own exit is, is clean. The child is a program of its own here
// (threadsafe style), not a fork that lacks the mixer thread.
TEST(SoundDeviceAtExit, TheProgramsExitWithTheDeviceOpenIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_SoundMgr.SetBackend(audio::Backend::OpenAl);
            if (!g_SoundMgr.Init(nullptr) || g_SoundMgr.Device()->IsSilent()) std::exit(2);
            g_SoundMgr.Release();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A test's engine start leaves no device to the tests after it: a death
// test's fork after it has none of OpenAL's threads, and closing the device
// at its exit failed there. The exit is checked in a program of its own: a
// fork after a GL window lacks the driver's kept threads too, and the
// driver's exit handler waits on them for good.
TEST(SoundDeviceAtExit, AnExitAfterAnEngineStartIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    support::DataCopy data("sound_device_exit");
    {
        support::EngineOnDevice engine("sound device exit", 64, 48);
        ASSERT_TRUE(engine.Started()) << engine.Error();
        ASSERT_NE(g_SoundMgr.Device(), nullptr);
        ASSERT_FALSE(g_SoundMgr.Device()->IsSilent()) << "the automatic back-end opens OpenAL's null driver";
    }
    EXPECT_EQ(g_SoundMgr.Device(), nullptr);
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}
