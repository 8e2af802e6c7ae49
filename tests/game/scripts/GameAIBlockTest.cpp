// The script block of saved games: what a save carries back, its bytes, and
// the blocks a load refuses whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/FileHelpers.h"
#include "game/scripts/GameAI.h"
#include "platform/os/Os.h"
#include "tests/support/ConsoleLines.h"
#include "world/Engine.h"

namespace game_ai_block_test {

// A GameAI holding the lines as the block of the world being started.
std::unique_ptr<GameAI> Script(const std::vector<const char*>& lines) {
    auto ai = std::make_unique<GameAI>();
    LevelScriptReader reader(*ai);
    reader.ParseLine("level w");
    for (const char* line : lines)
        reader.ParseLine(line);
    char saved[sizeof g_Engine.m_szCurrentWorld];
    std::memcpy(saved, g_Engine.m_szCurrentWorld, sizeof saved);
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "w");
    ai->SelectWorld();
    std::memcpy(g_Engine.m_szCurrentWorld, saved, sizeof saved);
    return ai;
}

const std::vector<const char*> kRules = {"action_once open", "action_once other", "action plain"};
// The world's script changed since the save: two once-rules of one name.
const std::vector<const char*> kNewerRules = {"action_once open", "action_once OPEN", "action_once other",
                                              "action plain"};

std::vector<uint8_t> Saved(const GameAI& ai) {
    os::File f(std::tmpfile());
    ai.Save(f.get());
    std::vector<uint8_t> bytes(size_t(std::ftell(f.get())));
    std::rewind(f.get());
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
    return bytes;
}

bool Loaded(GameAI& ai, const std::vector<uint8_t>& bytes) {
    os::File f(std::tmpfile());
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return ai.Load(f.get());
}

// The variables of the round trip, oldest first.
std::unique_ptr<GameAI> Written() {
    auto ai = Script(kRules);
    ai->CreateVariable("door", strzmienne::BOOL)->bSet = 1;
    ai->CreateVariable("clock", strzmienne::COUNTER)->fCounter = 2.5f;
    ai->CreateVariable("kills", strzmienne::INT)->iValue = -7;
    ai->CreateVariable(std::string(63, 'n').c_str(), strzmienne::INT)->iValue = 3;
    for (strakcje* r = ai->FindBlock("w")->pRules; r; r = r->pNextRule)
        r->bExecuted = std::strcmp(r->szName, "open") == 0;
    return ai;
}

TEST(GameAIBlock, ARoundTripBringsBackValuesTypesAndDoneOnceRules) {
    const std::vector<uint8_t> bytes = Saved(*Written());
    // The first record at its offsets: 1, the name and its zeros, the type.
    ASSERT_GT(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), "door");
    EXPECT_EQ(bytes[64], 0);
    EXPECT_EQ(bytes[65], strzmienne::BOOL);
    EXPECT_EQ(bytes[73], 1) << "set";

    auto read = Script(kNewerRules);
    read->CreateVariable("door", strzmienne::BOOL);
    g_Console.Print("block: round trip");
    ASSERT_TRUE(Loaded(*read, bytes));
    const strzmienne* door = read->FindVariable("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->bSet, 1);
    const strzmienne* clock = read->FindVariable("clock");
    ASSERT_NE(clock, nullptr) << "a missing variable is made";
    EXPECT_EQ(clock->dwType, strzmienne::COUNTER);
    EXPECT_FLOAT_EQ(clock->fCounter, 2.5f);
    EXPECT_EQ(read->FindVariable("kills")->iValue, -7);
    EXPECT_EQ(read->FindVariable(std::string(63, 'n').c_str())->iValue, 3);
    EXPECT_EQ(read->VariableCount(), 4u);
    for (const strakcje* r = read->CurrentBlock()->pRules; r; r = r->pNextRule)
        EXPECT_EQ(r->bExecuted, r->bOnce && StrCmpNoCase(r->szName, "open") == 0) << r->szName;
    EXPECT_TRUE(support::PrintedStartSince("block: round trip", "Oznaczam akcje open jako executed."));
    EXPECT_TRUE(support::PrintedStartSince("block: round trip", "Oznaczam akcje other jako NIE executed"));
    EXPECT_EQ(Saved(*read).size(), bytes.size() + 1 + 4 + 4 + 1) << "one once-rule more";
}

TEST(GameAIBlock, WithoutACurrentBlockOnlyTheClosingByteFollowsTheVariables) {
    GameAI ai;
    ai.CreateVariable("door", strzmienne::BOOL);
    const std::vector<uint8_t> bytes = Saved(ai);
    ASSERT_EQ(bytes.size(), 1u + 64 + 4 + 4 + 1 + 4 + 1 + 1);
    EXPECT_EQ(bytes.back(), 0);
}

struct Refusal {
    const char* name;
    size_t offset; // into the round trip's bytes
    std::vector<uint8_t> bytes;
};
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class GameAIBlockRefusal : public ::testing::TestWithParam<Refusal> {};

std::vector<uint8_t> F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

// Offsets of the first record ("door"): name 1, type 65, counter 69.
TEST_P(GameAIBlockRefusal, LeavesEverythingAsItWas) {
    std::vector<uint8_t> bytes = Saved(*Written());
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), bytes.begin() + long(GetParam().offset));
    auto read = Script(kRules);
    EXPECT_FALSE(Loaded(*read, bytes));
    EXPECT_EQ(read->VariableCount(), 0u);
    for (const strakcje* r = read->CurrentBlock()->pRules; r; r = r->pNextRule)
        EXPECT_EQ(r->bExecuted, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GameAIBlockRefusal,
                         ::testing::Values(Refusal{"TypeAbove2", 65, {3, 0, 0, 0}},
                                           Refusal{"NameWithoutAZero", 1, std::vector<uint8_t>(64, 'x')},
                                           Refusal{"CounterNaN", 69,
                                                   F32(std::numeric_limits<float>::quiet_NaN())},
                                           Refusal{"CounterInfinite", 69, F32(INFINITY)}));

TEST(GameAIBlock, ALongRuleNameAndEveryCutAreRefused) {
    auto written = Script({"action_once open"});
    std::vector<uint8_t> bytes = Saved(*written);
    ASSERT_EQ(bytes.size(), 1u + 1 + 4 + 4 + 1 + 1);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto read = Script({"action_once open"});
        EXPECT_FALSE(Loaded(*read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    }
    // A name of 64 characters: its length, then the characters.
    std::vector<uint8_t> longName = {0, 1, 64, 0, 0, 0};
    longName.insert(longName.end(), 64, 'a');
    longName.insert(longName.end(), {1, 0});
    auto read = Script({});
    EXPECT_FALSE(Loaded(*read, longName));
    longName[2] = 63;
    longName.erase(longName.begin() + 6);
    EXPECT_TRUE(Loaded(*read, longName)) << "63 characters fit";
}

} // namespace game_ai_block_test
