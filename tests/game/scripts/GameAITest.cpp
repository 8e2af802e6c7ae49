// The script variables: what set and unset do to each type, the special names,
// the records over a world change and a load, the name cache and the log.
#include "game/scripts/GameAI.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Options.h"
#include "tests/app/ScratchDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/ObjectRecord.h"

namespace game_ai_test {

// One row of the table below: act runs on a freshly built GameAI and then check runs on that same
// instance, so check sees exactly what act left behind. The name becomes the test's suffix.
struct VariableCase {
    const char* name;
    std::function<void(GameAI&)> act;
    std::function<void(GameAI&)> check;
};

// Lets gtest print a failing case by its name rather than as raw bytes, which is all it could show
// for the std::function members.
void PrintTo(const VariableCase& c, std::ostream* os) {
    *os << c.name;
}

class VariableTest : public ::testing::TestWithParam<VariableCase> {};

// Each case gets its own heap GameAI, so no record, cache entry or hit carries over from one case
// to the next.
TEST_P(VariableTest, Holds) {
    auto ai = std::make_unique<GameAI>();
    GetParam().act(*ai);
    GetParam().check(*ai);
}

// Declares the variable with CreateVariable and then writes its flag, counter and value directly.
// This gives starting states that SetVariable alone cannot reach, such as a set counter at 5.5 or
// an int at -3. The record is returned so a case can go on editing it.
strzmienne* Declared(GameAI& ai, const char* name, strzmienne::Type type, bool set, float counter,
                     int value) {
    strzmienne* v = ai.CreateVariable(name, type);
    v->bSet = set;
    v->fCounter = counter;
    v->iValue = value;
    return v;
}

// The lookup goes through FindVariable, so every check also exercises case folding and the name
// cache. The ASSERT leaves only this helper, and the name is streamed so a failure shows which
// variable was missing.
void ExpectValues(GameAI& ai, const char* name, bool set, float counter, int value) {
    const strzmienne* v = ai.FindVariable(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->bSet, set);
    EXPECT_FLOAT_EQ(v->fCounter, counter);
    EXPECT_EQ(v->iValue, value);
}

// 80 characters, 40 'a' then 40 'b'. Cutting at 63 keeps all 40 a's and the first 23 b's, so the
// cut falls inside the second run.
const std::string kLong = std::string(40, 'a') + std::string(40, 'b');

// Cases are named through the lambda at the end, so every name field must be a unique, valid gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariableTest,
    ::testing::Values(VariableCase{"SetBoolTurnsItOn",
                                   [](GameAI& ai) {
                                       Declared(ai, "door", strzmienne::BOOL, false, 0, 0);
                                       // With no setter given, set on a declared clear BOOL turns
                                       // only the flag on; counter and value stay 0.
                                       ai.SetVariable("door", nullptr);
                                   },
                                   [](GameAI& ai) {
                                       ExpectValues(ai, "door", true, 0, 0);
                                       EXPECT_TRUE(ai.IsSet("door"));
                                   }},
                      VariableCase{"UnsetBoolTurnsItOff",
                                   [](GameAI& ai) {
                                       Declared(ai, "door", strzmienne::BOOL, true, 0, 0);
                                       ai.UnsetVariable("door", nullptr);
                                   },
                                   [](GameAI& ai) { ExpectValues(ai, "door", false, 0, 0); }},
                      VariableCase{"SetCounterRestartsTheCountAndKeepsTheFlag",
                                   [](GameAI& ai) {
                                       // On a COUNTER, set and unset only restart fCounter at 0
                                       // and never touch bSet. Here clock goes from 5.5 to 0 and
                                       // stays set, and quiet goes from 2.0 to 0 and stays clear.
                                       Declared(ai, "clock", strzmienne::COUNTER, true, 5.5f, 0);
                                       Declared(ai, "quiet", strzmienne::COUNTER, false, 2.0f, 0);
                                       ai.SetVariable("clock", nullptr);
                                       ai.SetVariable("quiet", nullptr);
                                   },
                                   [](GameAI& ai) {
                                       ExpectValues(ai, "clock", true, 0, 0);
                                       ExpectValues(ai, "quiet", false, 0, 0);
                                   }},
                      VariableCase{"UnsetCounterRestartsTheCountAndKeepsTheFlag",
                                   [](GameAI& ai) {
                                       Declared(ai, "clock", strzmienne::COUNTER, true, 5.5f, 0);
                                       ai.UnsetVariable("clock", nullptr);
                                   },
                                   [](GameAI& ai) { ExpectValues(ai, "clock", true, 0, 0); }},
                      VariableCase{"SetAndUnsetIntZeroTheValue",
                                   [](GameAI& ai) {
                                       // On an INT both actions zero iValue and leave bSet as it
                                       // was. kills goes from 7 to 0 and stays clear; shots goes
                                       // from -3 to 0 and stays set.
                                       Declared(ai, "kills", strzmienne::INT, false, 0, 7);
                                       Declared(ai, "shots", strzmienne::INT, true, 0, -3);
                                       ai.SetVariable("kills", nullptr);
                                       ai.UnsetVariable("shots", nullptr);
                                   },
                                   [](GameAI& ai) {
                                       ExpectValues(ai, "kills", false, 0, 0);
                                       ExpectValues(ai, "shots", true, 0, 0);
                                   }},
                      VariableCase{"SetOfAMissingNameMakesASetBool",
                                   [](GameAI& ai) { ai.SetVariable("new_flag", nullptr); },
                                   [](GameAI& ai) {
                                       // A name with no record is created on the spot as a BOOL,
                                       // with the action already applied.
                                       ExpectValues(ai, "new_flag", true, 0, 0);
                                       EXPECT_EQ(ai.FindVariable("new_flag")->dwType, strzmienne::BOOL);
                                   }},
                      VariableCase{"UnsetOfAMissingNameMakesAClearBool",
                                   [](GameAI& ai) { ai.UnsetVariable("new_flag", nullptr); },
                                   [](GameAI& ai) {
                                       // Unset also creates the missing record, left clear, so the
                                       // count goes from 0 to 1 rather than staying at 0.
                                       ExpectValues(ai, "new_flag", false, 0, 0);
                                       EXPECT_EQ(ai.VariableCount(), 1u);
                                   }},
                      VariableCase{"ALeadingBlankEmptyOrNullNameIsIgnored",
                                   [](GameAI& ai) {
                                       // A name beginning with a blank, an empty name and a null
                                       // pointer are all refused before any record is made. So the
                                       // count stays 0, and IsSet answers false for each of them.
                                       ai.SetVariable(" lead", nullptr);
                                       ai.UnsetVariable(" lead", nullptr);
                                       ai.SetVariable("", nullptr);
                                       ai.SetVariable(nullptr, nullptr);
                                       ai.UnsetVariable(nullptr, nullptr);
                                   },
                                   [](GameAI& ai) {
                                       EXPECT_EQ(ai.VariableCount(), 0u);
                                       EXPECT_FALSE(ai.IsSet(" lead"));
                                       EXPECT_FALSE(ai.IsSet(""));
                                       EXPECT_FALSE(ai.IsSet(nullptr));
                                   }},
                      // Names are compared whole without regard to case, whatever the case
                      // of their first letter.
                      VariableCase{"NamesDifferingInCaseAreOneVariable",
                                   [](GameAI& ai) {
                                       ai.SetVariable("Alarm", nullptr);
                                       // The second set, in another case, finds the first record
                                       // instead of adding a new one.
                                       ai.SetVariable("ALARM", nullptr);
                                   },
                                   [](GameAI& ai) {
                                       EXPECT_TRUE(ai.IsSet("alarm"));
                                       EXPECT_TRUE(ai.TestVariable("aLaRm"));
                                       EXPECT_EQ(ai.VariableCount(), 1u);
                                       // Unset under a third spelling reaches the same record.
                                       ai.UnsetVariable("alarm", nullptr);
                                       EXPECT_FALSE(ai.IsSet("Alarm"));
                                       EXPECT_FALSE(ai.IsSet("Alar"));
                                       EXPECT_FALSE(ai.IsSet("Alarms"));
                                   }},
                      VariableCase{"ADeclaredVariableNeverSetTestsFalse",
                                   [](GameAI& ai) { ai.CreateVariable("declared", strzmienne::BOOL); },
                                   [](GameAI& ai) {
                                       // CreateVariable leaves the flag clear: the record exists,
                                       // but IsSet reports false until something sets it.
                                       EXPECT_FALSE(ai.IsSet("declared"));
                                       EXPECT_NE(ai.FindVariable("declared"), nullptr);
                                   }},
                      VariableCase{"ALongNameIsKeptAsItsFirst63Characters",
                                   [](GameAI& ai) { ai.SetVariable(kLong.c_str(), nullptr); },
                                   [](GameAI& ai) {
                                       // The full 80-character name still finds the record even
                                       // though only 63 characters are stored. Setting it again
                                       // reuses that record, leaving the count at 1.
                                       const strzmienne* v = ai.FindVariable(kLong.c_str());
                                       ASSERT_NE(v, nullptr);
                                       EXPECT_EQ(std::string(v->szName), kLong.substr(0, 63));
                                       EXPECT_TRUE(ai.IsSet(kLong.substr(0, 63).c_str()));
                                       ai.SetVariable(kLong.c_str(), nullptr);
                                       EXPECT_EQ(ai.VariableCount(), 1u);
                                   }},
                      VariableCase{"ACounterDeclaredTwiceIsFoundInItsNewerRecord",
                                   [](GameAI& ai) {
                                       // The first declaration is looked up so that it sits in the
                                       // name cache.
                                       Declared(ai, "timer", strzmienne::COUNTER, false, 1.0f, 0);
                                       ASSERT_NE(ai.FindVariable("timer"), nullptr); // the older one cached
                                       // Declaring again under a case-different spelling adds a
                                       // second record rather than reusing the first. FindVariable
                                       // must then return the newer one, counter 2.0, even though
                                       // the older one was cached.
                                       Declared(ai, "TIMER", strzmienne::COUNTER, false, 2.0f, 0);
                                   },
                                   [](GameAI& ai) {
                                       EXPECT_EQ(ai.VariableCount(), 2u);
                                       EXPECT_FLOAT_EQ(ai.FindVariable("timer")->fCounter, 2.0f);
                                   }}),
    [](const ::testing::TestParamInfo<VariableCase>& info) { return std::string(info.param.name); });

// IsSet's optional out-parameter gives the pSetter of the last set. Unset records its own
// argument, null here, as pUnsetter and clears the flag. The out-parameter still holds &door after
// IsSet returns false.
TEST(GameAIVariables, IsSetGivesTheSetterOfTheLastSet) {
    auto ai = std::make_unique<GameAI>();
    ObjectRecord door;
    ai->SetVariable("open", &door);
    ObjectRecord* setter = nullptr;
    EXPECT_TRUE(ai->IsSet("open", &setter));
    EXPECT_EQ(setter, &door);
    ai->UnsetVariable("open", nullptr);
    EXPECT_FALSE(ai->IsSet("open", &setter));
    EXPECT_EQ(ai->FindVariable("open")->pUnsetter, nullptr);
    EXPECT_EQ(setter, &door);
}

// m_iMode belongs to the global player and other tests read it, so it is guarded before the first
// write.
TEST(GameAIVariables, CrouchMakesNoVariableAndCrouchesThePlayer) {
    support::Restore<int32_t> mode(g_Player.m_iMode);
    g_Player.m_iMode = 0;
    auto ai = std::make_unique<GameAI>();
    // "Crouch", in any case, is taken by the player rather than stored: mode 0 becomes 3 and the
    // variable count stays 0.
    ai->SetVariable("Crouch", nullptr);
    EXPECT_EQ(g_Player.m_iMode, 3);
    EXPECT_EQ(ai->VariableCount(), 0u);
    g_Player.m_iMode = 0;
    ai->SetVariable("crouch", nullptr);
    EXPECT_EQ(g_Player.m_iMode, 3);
    g_Player.m_iMode = 0;
    ai->UnsetVariable("Crouch", nullptr); // only setting it crouches
    EXPECT_EQ(g_Player.m_iMode, 0);
}

// A world change, a load and a value reset: which of records, values, setters,
// hits and cache each keeps.
TEST(GameAIVariables, ResetFreeAndClearKeepWhatEachKeeps) {
    auto ai = std::make_unique<GameAI>();
    ObjectRecord door;
    // fill leaves every field that a reset should zero holding something nonzero. flag gets a
    // setter, clock is a set counter at 3.0, and count carries an unsetter. fill also registers
    // one hit and makes one cache lookup.
    auto fill = [&] {
        ai->SetVariable("flag", &door);
        Declared(*ai, "clock", strzmienne::COUNTER, true, 3.0f, 0);
        Declared(*ai, "count", strzmienne::INT, true, 0, 4);
        ai->UnsetVariable("count", &door);
        // The unset just zeroed iValue, so 4 is written back by hand.
        ai->FindVariable("count")->iValue = 4;
        ai->RegisterHit("crate");
        // This lookup guarantees the cache holds an entry for CacheCount to report.
        ASSERT_NE(ai->FindVariable("flag"), nullptr);
    };
    fill();
    const uint32_t cached = ai->CacheCount();
    EXPECT_GT(cached, 0u);
    // ClearVariableValues keeps the records, their types and the name cache. It zeroes flag,
    // counter, value, setter and unsetter on all three records.
    ai->ClearVariableValues();
    EXPECT_EQ(ai->CacheCount(), cached);
    EXPECT_EQ(ai->VariableCount(), 3u);
    for (const char* name : {"flag", "clock", "count"}) {
        const strzmienne* v = ai->FindVariable(name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bSet, 0) << name;
        EXPECT_EQ(v->fCounter, 0.0f) << name;
        EXPECT_EQ(v->iValue, 0) << name;
        EXPECT_EQ(v->pSetter, nullptr) << name;
        EXPECT_EQ(v->pUnsetter, nullptr) << name;
    }
    EXPECT_EQ(ai->FindVariable("clock")->dwType, strzmienne::COUNTER);

    // The flag is set by hand so that ResetVariables' clearing of it can be seen.
    ai->FindVariable("flag")->bSet = 1;
    // ResetVariables empties the cache and the hit list but keeps the three records and their
    // types.
    ai->ResetVariables();
    EXPECT_EQ(ai->CacheCount(), 0u);
    EXPECT_EQ(ai->HitCount(), 0u);
    EXPECT_EQ(ai->VariableCount(), 3u);
    EXPECT_FALSE(ai->IsSet("flag"));
    EXPECT_EQ(ai->FindVariable("count")->dwType, strzmienne::INT);

    fill();
    // FreeVariables drops records, cache and hits alike. The null lookup afterwards also shows no
    // cache entry still leads to a dropped record.
    ai->FreeVariables();
    EXPECT_EQ(ai->VariableCount(), 0u);
    EXPECT_EQ(ai->CacheCount(), 0u);
    EXPECT_EQ(ai->HitCount(), 0u);
    EXPECT_EQ(ai->FindVariable("flag"), nullptr);
}

// 300 names are more than the 256 entries the cache holds. Every one must still be found, looked
// up in upper case, and return its stored lower-case spelling.
TEST(GameAIVariables, ThreeHundredNamesAreAllFoundPastAFullCache) {
    auto ai = std::make_unique<GameAI>();
    for (int i = 0; i < 300; ++i)
        ai->SetVariable(("var_" + std::to_string(i)).c_str(), nullptr);
    EXPECT_EQ(ai->VariableCount(), 300u);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "VAR_" + std::to_string(i);
        const strzmienne* v = ai->FindVariable(name.c_str());
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(std::string(v->szName), "var_" + std::to_string(i));
    }
    // After all 300 lookups the cache stays at its limit of 256.
    EXPECT_EQ(ai->CacheCount(), 256u);
    // var_300 was never created, so it tests false.
    EXPECT_FALSE(ai->IsSet("var_300"));
}

TEST(GameAIHits, KeepThirtyTwoNamesAndDropTheRest) {
    auto ai = std::make_unique<GameAI>();
    // Empty and null names are not counted as hits.
    ai->RegisterHit("");
    ai->RegisterHit(nullptr);
    EXPECT_EQ(ai->HitCount(), 0u);
    // 33 names, one more than the list holds. The first MAX_HITS are kept, looked up without
    // regard to case, and target_32 is dropped rather than replacing an older entry.
    for (int i = 0; i < 33; ++i)
        ai->RegisterHit(("target_" + std::to_string(i)).c_str());
    EXPECT_EQ(ai->HitCount(), GameAI::MAX_HITS);
    EXPECT_TRUE(ai->WasHit("TARGET_31"));
    EXPECT_FALSE(ai->WasHit("target_32"));
    ai->ClearHits();
    EXPECT_FALSE(ai->WasHit("target_0"));
}

// The change log: the console by verbosity, "!variables.txt" by
// RaportVariables, the music switches' lines for object actions only.
struct LogCase {
    const char* name;
    // Value written into the global Debug verbosity for the case.
    uint32_t debug;
    // Value written into RaportVariables, which controls whether anything reaches
    // "!variables.txt".
    bool report;
    // Whether gate_zone is passed as setter or unsetter, or null is passed instead.
    bool withSetter;
    const char* variable;
    bool set;
    // Console lines expected after the mark, in order; empty means nothing was printed.
    std::vector<std::string> console;
    // Expected whole contents of "!variables.txt" as ReadFile returns them.
    std::string file;
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

class VariableLogTest : public ScratchDirTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(VariableLogTest, WritesItsLines) {
    const LogCase& c = GetParam();
    // Debug and RaportVariables are globals shared with other tests, so both are guarded before
    // being overwritten.
    support::Restore<uint32_t, bool> options(Debug, RaportVariables);
    support::Restore<int32_t> mode(g_Player.m_iMode);
    Debug = c.debug;
    RaportVariables = c.report;
    auto ai = std::make_unique<GameAI>();
    ObjectRecord trigger;
    // This name is what the "by" part of each log line prints.
    std::snprintf(trigger.szName, sizeof trigger.szName, "gate_zone");
    const char* mark = "-- variable log test --";
    // The mark is printed first so that LinesSince returns only the lines caused by this case's
    // set or unset.
    g_Console.Print(mark);
    if (c.set)
        ai->SetVariable(c.variable, c.withSetter ? &trigger : nullptr);
    else
        ai->UnsetVariable(c.variable, c.withSetter ? &trigger : nullptr);
    EXPECT_EQ(support::LinesSince(mark), c.console);
    EXPECT_EQ(ReadFile("!variables.txt"), c.file);
}

// At verbosity 1 or 2 the console gets "zmienna <name> set by <setter>", or "set!"/"unset!" when
// there is no setter, and at 0 it gets nothing. The file gets the same text only when
// RaportVariables is on, without the "!" and ending in a newline. With a setter, wymus_muzyke and
// zabron_muzyke print an upper-case SET or UNSET line even at verbosity 0, ahead of the general
// line. Without a setter they print no such line, and Crouch logs nothing anywhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariableLogTest,
    ::testing::Values(
        LogCase{"SetBySetterToConsole",
                1,
                false,
                true,
                "Gate_Alarm",
                true,
                {"zmienna Gate_Alarm set by gate_zone"},
                ""},
        LogCase{"SetWithoutSetterToConsole",
                2,
                false,
                false,
                "Gate_Alarm",
                true,
                {"zmienna Gate_Alarm set!"},
                ""},
        LogCase{"UnsetBySetterToConsole",
                1,
                false,
                true,
                "Gate_Alarm",
                false,
                {"zmienna Gate_Alarm unset by gate_zone"},
                ""},
        LogCase{"UnsetWithoutSetterToConsole",
                1,
                false,
                false,
                "Gate_Alarm",
                false,
                {"zmienna Gate_Alarm unset!"},
                ""},
        LogCase{"QuietAtVerbosityZero", 0, false, true, "Gate_Alarm", true, {}, ""},
        LogCase{"SetBySetterToFile",
                0,
                true,
                true,
                "Gate_Alarm",
                true,
                {},
                "zmienna Gate_Alarm set by gate_zone\n"},
        LogCase{"SetWithoutSetterToFile", 0, true, false, "Gate_Alarm", true, {}, "zmienna Gate_Alarm set\n"},
        LogCase{"UnsetBySetterToFile",
                0,
                true,
                true,
                "Gate_Alarm",
                false,
                {},
                "zmienna Gate_Alarm unset by gate_zone\n"},
        LogCase{"UnsetWithoutSetterToFile",
                0,
                true,
                false,
                "Gate_Alarm",
                false,
                {},
                "zmienna Gate_Alarm unset\n"},
        LogCase{"ForcedMusicBySetter",
                0,
                false,
                true,
                "wymus_muzyke",
                true,
                {"wymus_muzyke SET by gate_zone"},
                ""},
        LogCase{"ForbiddenMusicUnsetBySetter",
                1,
                true,
                true,
                "zabron_muzyke",
                false,
                {"zabron_muzyke UNSET by gate_zone", "zmienna zabron_muzyke unset by gate_zone"},
                "zmienna zabron_muzyke unset by gate_zone\n"},
        LogCase{"MusicWithoutSetterHasNoMusicLine", 0, false, false, "wymus_muzyke", true, {}, ""},
        LogCase{"CrouchIsNotLogged", 1, true, true, "Crouch", true, {}, ""}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

} // namespace game_ai_test
