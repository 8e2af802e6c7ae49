// Sharded test runs (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX, as ctest gives
// them) split by the test executable rather than by GoogleTest, which deals
// out single tests: a suite whose tests share what its set-up made (a world
// opened once, one run of the game) goes to one shard whole, so that the
// set-up runs once, not once in every shard. Units (whole suites or single
// tests) are dealt out in turn, in the order they were registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace testshards {

// Whether `name` matches one of GoogleTest's ':'-separated patterns of '*'
// and '?'.
inline bool MatchesPattern(const char* pattern, const char* name) {
    for (;; ++pattern, ++name) {
        switch (*pattern) {
        case '\0':
        case ':':
            return *name == '\0';
        case '*':
            return MatchesPattern(pattern + 1, name) || (*name != '\0' && MatchesPattern(pattern, name + 1));
        case '?':
            if (*name == '\0') return false;
            break;
        default:
            if (*pattern != *name) return false;
        }
    }
}

inline bool MatchesAny(const std::string& patterns, const std::string& name) {
    for (size_t at = 0;; ++at) {
        if (MatchesPattern(patterns.c_str() + at, name.c_str())) return true;
        at = patterns.find(':', at);
        if (at == std::string::npos) return false;
    }
}

// The filter that runs this shard's tests of those `filter` chooses. The
// suites for which `group(suite name)` gives one name stay together; an
// empty name deals the suite's tests out one by one.
template <typename Group>
std::string ShardFilter(const std::string& filter, int shards, int shard, Group group) {
    const size_t dash = filter.find('-');
    const std::string positive = dash == 0 || filter.empty() ? "*" : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    std::map<std::string, int> shardOf; // a group of suites' or a single test's
    int next = 0;
    std::string chosen;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        const std::string together = group(suite.name());
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
            if (name.find("DISABLED_") != std::string::npos || !MatchesAny(positive, name) ||
                MatchesAny(negative, name))
                continue;
            const auto [it, added] = shardOf.emplace(together.empty() ? name : together, next);
            if (added) next = (next + 1) % shards;
            if (it->second == shard) chosen += name + ":";
        }
    }
    return chosen.empty() ? "-*" : chosen;
}

// After InitGoogleTest: in a sharded run, narrows the filter to this shard's
// tests and clears the sharding variables, so that neither GoogleTest nor a
// program a test starts splits the choice again.
template <typename Group> void TakeShard(Group group) {
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (!total || !index || std::atoi(total) <= 0) return;
    const std::string filter = ShardFilter(GTEST_FLAG_GET(filter), std::atoi(total), std::atoi(index), group);
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    GTEST_FLAG_SET(filter, filter);
}

} // namespace testshards
