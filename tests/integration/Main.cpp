// The integration tests' main: the tests of a suite, or of a group of
// suites, that share one run of the game (GAMERUN_SHARED_SUITE,
// GAMERUN_SHARED_RUN_OF) go to one shard together, so that the game runs
// once for them; every other test is dealt out alone, in turn, as
// GoogleTest would.
#include "tests/integration/GameProcess.h"
#include "tests/support/Shards.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testshards::TakeShard([](const char* suite) { return gamerun::ShardGroup(suite); });
    return RUN_ALL_TESTS();
}
