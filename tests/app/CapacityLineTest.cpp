// A full table's line: the world's first refusal prints it with its detail,
// the others only count, and the world's close prints the count when there
// was more than one; the next world starts again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CapacityLine.h"
#include "app/Console.h"
#include "tests/support/ConsoleLines.h"

namespace {

constexpr const char* kMark = "-- capacity line --";

TEST(CapacityLine, SaysTheFirstRefusalOfAWorldAndItsCountAtTheClose) {
    const struct {
        const char* name;
        int refusals;
        std::vector<std::string> lines;
    } cases[] = {
        {"none", 0, {}},
        {"one", 1, {"RespawnCharacter guard failed!"}},
        {"many",
         4501,
         {"RespawnCharacter guard failed!", "RespawnCharacter guard failed! (4501 times in this world)"}},
    };
    for (const auto& c : cases) {
        CapacityLine line("RespawnCharacter ", " failed!");
        for (int world = 0; world < 2; ++world) {
            g_Console.Print(kMark);
            for (int i = 0; i < c.refusals; ++i)
                line.Refused(i == 0 ? "guard" : "runner");
            EXPECT_EQ(line.Count(), uint32_t(c.refusals)) << c.name;
            line.EndWorld();
            EXPECT_EQ(support::LinesSince(kMark), c.lines) << c.name << ", world " << world;
            EXPECT_EQ(line.Count(), 0u) << c.name;
        }
    }
}

} // namespace
