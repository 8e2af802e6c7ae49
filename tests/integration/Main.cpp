// The integration tests' main: the tests of a suite, or of a group of
// suites, that share one run of the game (GAMERUN_SHARED_SUITE,
// GAMERUN_SHARED_RUN_OF) go to one shard together, so that the game runs
// once for them; every other test is dealt out alone. The suites' costs
// (shard_costs.txt, measured with tools/test_cpu.py --suites --costs) deal
// them so that the shards end about together: dealt in turn, one shard
// ran 384 s on eight cores, the next longest 280.
#include <string>

#include "tests/integration/GameProcess.h"
#include "tests/support/Shards.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testshards::TakeShard([](const char* suite) { return gamerun::ShardGroup(suite); },
                          testshards::ReadSuiteCosts(
                              (std::string(ZT_SOURCE_DIR) + "/tests/integration/shard_costs.txt").c_str()));
    return RUN_ALL_TESTS();
}
