// Sharded test runs (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX, as ctest gives
// them) split by the test executable rather than by GoogleTest, which deals
// out single tests: a suite whose tests share what its set-up made (a world
// opened once, one run of the game) goes to one shard whole, so that the
// set-up runs once, not once in every shard. Units (whole suites or single
// tests) are dealt out by what they cost, where that was measured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

// What each suite costs to run alone (CPU seconds), from a file of
// "<suite> <seconds>" lines as tools/test_cpu.py --costs writes them; empty
// when there is none.
inline std::map<std::string, double> ReadSuiteCosts(const char* path) {
    std::map<std::string, double> costs;
    std::ifstream in(path);
    std::string suite;
    double seconds = 0;
    while (in >> suite >> seconds)
        if (seconds >= 0) costs[suite] = seconds;
    return costs;
}

// The filter that runs this shard's tests of those `filter` chooses. The
// suites for which `group(suite name)` gives one name stay together; an
// empty name deals the suite's tests out one by one. Each unit goes, the
// costliest first, to the shard that has the least so far (a suite's cost
// from `costs`, shared evenly by its tests dealt out alone; a suite not
// there costs the median of those that are), so that the shards end about
// together; with no costs, units go round in the order they were
// registered. Each shard runs its tests in that order.
template <typename Group>
std::string ShardFilter(const std::string& filter, int shards, int shard, Group group,
                        const std::map<std::string, double>& costs = {}) {
    const size_t dash = filter.find('-');
    const std::string positive = dash == 0 || filter.empty() ? "*" : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    std::vector<double> known;
    for (const auto& [suite, seconds] : costs)
        known.push_back(seconds);
    std::sort(known.begin(), known.end());
    const double unknown = known.empty() ? 1.0 : known[known.size() / 2];

    struct Unit {
        std::string tests; // "Suite.Test:" each
        double cost = 0;
    };
    std::vector<Unit> units;
    std::map<std::string, size_t> unitOf; // a group of suites' or a single test's
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        const std::string together = group(suite.name());
        std::vector<std::string> chosen;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
            if (name.find("DISABLED_") == std::string::npos && MatchesAny(positive, name) &&
                !MatchesAny(negative, name))
                chosen.push_back(name);
        }
        const auto listed = costs.find(suite.name());
        const double perTest =
            chosen.empty() ? 0 : (listed == costs.end() ? unknown : listed->second) / double(chosen.size());
        for (const std::string& name : chosen) {
            const auto [it, added] = unitOf.emplace(together.empty() ? name : together, units.size());
            if (added) units.emplace_back();
            units[it->second].tests += name + ":";
            // With no costs every unit weighs alike: the deal goes round.
            units[it->second].cost += costs.empty() ? double(added) : perTest;
        }
    }

    std::vector<size_t> byCost(units.size());
    for (size_t i = 0; i < units.size(); ++i)
        byCost[i] = i;
    std::stable_sort(byCost.begin(), byCost.end(),
                     [&](size_t a, size_t b) { return units[a].cost > units[b].cost; });
    std::vector<double> load(size_t(std::max(shards, 1)), 0.0);
    std::vector<int> shardOf(units.size());
    for (const size_t u : byCost) {
        const size_t least = size_t(std::min_element(load.begin(), load.end()) - load.begin());
        shardOf[u] = int(least);
        load[least] += units[u].cost;
    }
    std::string chosen;
    for (size_t u = 0; u < units.size(); ++u)
        if (shardOf[u] == shard) chosen += units[u].tests;
    return chosen.empty() ? "-*" : chosen;
}

// After InitGoogleTest: in a sharded run, narrows the filter to this shard's
// tests and clears the sharding variables, so that neither GoogleTest nor a
// program a test starts splits the choice again.
template <typename Group> void TakeShard(Group group, const std::map<std::string, double>& costs = {}) {
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (!total || !index || std::atoi(total) <= 0) return;
    const std::string filter =
        ShardFilter(GTEST_FLAG_GET(filter), std::atoi(total), std::atoi(index), group, costs);
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    GTEST_FLAG_SET(filter, filter);
}

} // namespace testshards
