// The main of the sharded unit-test executables: each suite runs in one
// shard whole. Most suites open the arena or a device once for their tests;
// dealt out test by test, a suite of six was set up in six shards.
#include "tests/support/Shards.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testshards::TakeShard([](const char* suite) { return std::string(suite); });
    return RUN_ALL_TESTS();
}
