// The engine start that tests share leaves the console as it found it: a
// world start sends every stored variable again, so a setting one test types
// ("CombatMode 1" draws the first carried weapon) would otherwise reach the
// worlds of the tests after it.
#include <gtest/gtest.h>

#include "app/Console.h"
#include "tests/support/EngineStart.h"

namespace engine_start_test {

TEST(EngineStartConsole, TheVariablesTypedUnderOneStartGoWithIt) {
    support::DataCopy data("engine_start_console");
    support::ConsoleVariablesKept outer;
    g_Console.StoreVariable("credits", 2.5f, 1);
    {
        support::EngineWithoutDevice engine;
        g_Console.ExecLine("CombatMode 1");
        g_Console.ExecLine("credits 7");
        ASSERT_NE(g_Console.FindVariable("CombatMode"), nullptr);
    }
    EXPECT_EQ(g_Console.FindVariable("CombatMode"), nullptr) << "typed under the start: gone with it";
    const ConsoleVariable* credits = g_Console.FindVariable("credits");
    ASSERT_NE(credits, nullptr) << "stored before the start: kept";
    EXPECT_EQ(credits->fValue, 2.5f);
    EXPECT_EQ(credits->bFromConfig, 1);
}

} // namespace engine_start_test
