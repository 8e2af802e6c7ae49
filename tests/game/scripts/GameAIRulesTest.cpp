// The level scripts at run time: when rules run, what each condition lets
// through, what each command does (through a recording reach), the object
// commands, the world selection and the services the game asks of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacDsc.h"
#include "actors/characters/PostacMgr.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "game/scripts/GameAI.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace game_ai_rules_test {

// Each update adds this much to running counters, so a counter set to 19.95 reads 20.05 when its
// rule is tested and passes a threshold of 20, while 19.8 reads 19.9 and does not.
constexpr float kFrameTime = 0.1f;

// What the rules did outside the blackboard, one line a call.
struct Recorder {
    // One formatted line per service call, in call order, compared whole against each case's
    // expected list.
    std::vector<std::string> calls;
    // Looked up by exact name through FindObject; a second Object with the same name replaces and
    // destroys the earlier record.
    std::map<std::string, std::unique_ptr<ObjectRecord>> objects;
    math::Vec3 camera;
    // 200 is above both thresholds the cases probe: hits wait for level frame 150, and rules run
    // by name wait for frame 12.
    int32_t levelFrame = 200;
    bool countersPaused = false;
};
// The reach's callbacks capture nothing and reach the recorder only through this pointer, so SetUp
// sets it before any rule runs and TearDown clears it.
Recorder* g_rec = nullptr;

void Record(const std::string& call) {
    g_rec->calls.push_back(call);
}

// %g keeps the expected strings short: 1.0f prints as "1", 0.0f as "0" and 100.0f as "100".
std::string F(float v) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v);
    return s;
}

// Turns each service into a line on the recorder, except the four queries, which read the
// recorder's fields. Tests swap single members afterwards, as the depth-limit test does with
// FireAction.
ScriptReach RecordingReach() {
    ScriptReach r;
    r.FindObject = [](const char* name) -> ObjectRecord* {
        auto it = g_rec->objects.find(name);
        return it == g_rec->objects.end() ? nullptr : it->second.get();
    };
    r.CameraPosition = [] { return g_rec->camera; };
    r.LevelFrame = [] { return g_rec->levelFrame; };
    r.CountersPaused = [] { return g_rec->countersPaused; };
    r.Precache = [](const char* file, int kind) {
        Record("Precache " + std::string(file) + " " + F(float(kind)));
    };
    r.SetAnimation = [](ObjectRecord* h, const char* animation, bool loop) {
        Record("SetAnimation " + std::string(h->szName) + " " + animation + (loop ? " loop" : " once"));
    };
    r.SetFaza = [](strpostac* p, const char* phase) {
        Record("SetFaza " + std::string(p->szName) + " " + phase);
    };
    r.Kill = [](strpostac* p) { Record("Kill " + std::string(p->szName)); };
    r.PlayMusic = [](const char* file) {
        // A null file is how the rules ask for the music to stop; "music *" reaches here as null.
        Record(file ? "PlayMusic " + std::string(file) : "PlayMusic stop");
    };
    r.PlaySound = [](const char* file) { Record("PlaySound " + std::string(file)); };
    r.AmbientSound = [](const char* file, float v) {
        Record("AmbientSound '" + std::string(file) + "' " + F(v));
    };
    r.StopDialogues = [](strpostac* p) { Record("StopDialogues " + std::string(p->szName)); };
    r.FireAction = [](const char* object) { Record("FireAction " + std::string(object)); };
    r.TieObject = [](ObjectRecord* h, const char* target, const char* socket) {
        Record("TieObject " + std::string(h->szName) + " " + target + " " + socket);
    };
    r.KillObject = [](ObjectRecord* h) { Record("KillObject " + std::string(h->szName)); };
    r.StartScene = [](const char* scene) { Record("StartScene " + std::string(scene)); };
    r.EndSequence = [](const char* world) { Record("EndSequence " + std::string(world)); };
    // The expected line carries the start position, the direction, the speed and the flight time
    // as the command worked them out.
    r.LaunchRocket = [](const math::Vec3& from, const math::Vec3& dir, float speed, float seconds) {
        Record("Rocket from " + F(from.x) + "," + F(from.y) + "," + F(from.z) + " along " + F(dir.x) + "," +
               F(dir.y) + "," + F(dir.z) + " at " + F(speed) + " for " + F(seconds));
    };
    return r;
}

// A GameAI on the recording reach, a block "w" running (level frame 200,
// enabled), and the characters it makes taken back at the end.
class Rules : public ::testing::Test {
  public:
    // SelectWorld writes the world file name and both titles, so they are copied here and put back
    // in TearDown.
    void SetUp() override {
        g_rec = &m_rec;
        std::memcpy(m_world, g_Engine.m_szCurrentWorld, sizeof m_world);
        std::memcpy(m_worldFile, WorldFileName, sizeof m_worldFile);
        std::memcpy(m_title, g_Engine.m_szWorldTitle, sizeof m_title);
        std::memcpy(m_title2, g_Engine.m_szWorldTitle2, sizeof m_title2);
        m_dsc.used = 1;
        m_playerDsc.used = 1;
    }
    void TearDown() override {
        // The fake-hero pointer is cleared before the characters are deleted, so it is never left
        // pointing at a freed character.
        g_PostacMgr.m_pFakeHero = nullptr;
        g_PostacMgr.DeleteAllCharacters();
        std::memcpy(g_Engine.m_szCurrentWorld, m_world, sizeof m_world);
        std::memcpy(WorldFileName, m_worldFile, sizeof m_worldFile);
        std::memcpy(g_Engine.m_szWorldTitle, m_title, sizeof m_title);
        std::memcpy(g_Engine.m_szWorldTitle2, m_title2, sizeof m_title2);
        g_rec = nullptr;
    }

    // The lines read as a script whose block is "w", selected and running.
    GameAI& Script(const std::vector<std::string>& lines) {
        m_ai = std::make_unique<GameAI>();
        m_ai->m_Reach = RecordingReach();
        LevelScriptReader reader(*m_ai);
        reader.ParseLine("level w");
        for (const std::string& line : lines)
            reader.ParseLine(line.c_str());
        std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "W");
        m_ai->SelectWorld();
        m_ai->Init();
        m_ai->m_bEnabled = 1;
        return *m_ai;
    }
    // The record is owned by the recorder's map; the returned pointer stays valid until another
    // Object call with the same name.
    ObjectRecord* Object(const char* name, math::Vec3 position, uint32_t type = OT_MESH) {
        auto h = std::make_unique<ObjectRecord>();
        std::snprintf(h->szName, sizeof h->szName, "%s", name);
        h->vPosition = position;
        h->dwType = type;
        ObjectRecord* raw = h.get();
        m_rec.objects[name] = std::move(h);
        return raw;
    }
    // Characters come from the global manager and are freed by TearDown. The distance given is the
    // one the player-distance conditions and kill_em_all read.
    strpostac* Character(const char* name, float distance, bool dead = false) {
        strpostac* p = g_PostacMgr.AllocPostac(&m_dsc);
        std::snprintf(p->szName, sizeof p->szName, "%s", name);
        p->fDistanceToPlayer = distance;
        p->bDead = dead;
        return p;
    }
    // Uses its own description, which kill_em_all and DeleteEmAll leave alone together with every
    // character sharing it.
    strpostac* PlayerStandIn() {
        strpostac* p = g_PostacMgr.AllocPostac(&m_playerDsc);
        std::snprintf(p->szName, sizeof p->szName, "fake_hero");
        p->bFakeHero = 1;
        g_PostacMgr.m_pFakeHero = p;
        return p;
    }
    // -999 marks a missing variable; no case expects that as a count.
    int32_t Int(const char* name) {
        const strzmienne* v = m_ai->FindVariable(name);
        return v ? v->iValue : -999;
    }

    Recorder m_rec;
    std::unique_ptr<GameAI> m_ai;
    strPostacDsc m_dsc, m_playerDsc;
    char m_world[sizeof g_Engine.m_szCurrentWorld];
    char m_worldFile[sizeof WorldFileName];
    char m_title[sizeof g_Engine.m_szWorldTitle], m_title2[sizeof g_Engine.m_szWorldTitle2];
};

// ---- When rules run -----------------------------------------------------------------------------

struct LifeCase {
    const char* name;
    // The rule increments "n" once per run, so the final value of "n" is the number of runs.
    std::vector<std::string> lines; // the rule counts its runs in "n"
    // Drives the script after Script has made it enabled at level frame 200.
    std::function<void(GameAI&, Recorder&)> play;
    int32_t runs;
};
void PrintTo(const LifeCase& c, std::ostream* os) {
    *os << c.name;
}

class RuleLife : public Rules, public ::testing::WithParamInterface<LifeCase> {};

// Each case scripts a rule that counts its runs in n, plays a sequence of updates and calls
// against it, and checks how many times the rule ran.
TEST_P(RuleLife, RunsAsOften) {
    GameAI& ai = Script(GetParam().lines);
    GetParam().play(ai, m_rec);
    EXPECT_EQ(Int("n"), GetParam().runs);
}

// Each update uses the fixed frame time, so counters grow by 0.1 per call.
void Updates(GameAI& ai, int n) {
    for (int i = 0; i < n; ++i)
        ai.Update(kFrameTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleLife,
    ::testing::Values(LifeCase{"OnceRuleWhoseConditionFailsStaysEligible",
                               {"int n", "action_once r", "if door", "inc n"},
                               [](GameAI& ai, Recorder&) {
                                   // Two updates with door missing fail the condition and leave
                                   // the once-rule waiting. Of the three updates after door is
                                   // set, only the first runs it, so n ends at 1.
                                   Updates(ai, 2);
                                   ai.SetVariable("door", nullptr);
                                   Updates(ai, 3);
                               },
                               1},
                      LifeCase{"PlainRuleRunsOnEveryUpdate",
                               {"int n", "action r", "if door", "inc n"},
                               [](GameAI& ai, Recorder&) {
                                   // A plain rule has no done mark, so each of the three updates
                                   // runs it.
                                   ai.SetVariable("door", nullptr);
                                   Updates(ai, 3);
                               },
                               3},
                      LifeCase{"EditorRuleIsNotRunByTheUpdate",
                               {"int n", "editor_action r", "inc n"},
                               [](GameAI& ai, Recorder&) { Updates(ai, 2); },
                               0},
                      LifeCase{"NamelessRuleIsNotRun",
                               {"int n", "action", "inc n"},
                               [](GameAI& ai, Recorder&) { Updates(ai, 2); },
                               0},
                      LifeCase{"HitAfterTheUpdateIsSeenByTheNextOnly",
                               {"int n", "action r", "if_hit GATE", "inc n"},
                               [](GameAI& ai, Recorder&) {
                                   // The hit comes after the first update, so that update cannot
                                   // see it. The second update sees it and n becomes 1. The third
                                   // and fourth see none, so hits last one update. The test also
                                   // shows that "if_hit GATE" matches the hit "gate" without
                                   // regard to case.
                                   ai.Update(kFrameTime);
                                   ai.RegisterHit("gate");
                                   Updates(ai, 3);
                               },
                               1},
                      LifeCase{"The33rdHitOfAFrameIsDropped",
                               {"int n", "action r", "if_hit gate", "inc n"},
                               [](GameAI& ai, Recorder&) {
                                   // The first 32 hits fill the frame's list, so "gate", the 33rd,
                                   // is not kept and the rule's condition fails.
                                   for (int i = 0; i < 32; ++i)
                                       ai.RegisterHit(("other" + std::to_string(i)).c_str());
                                   ai.RegisterHit("gate");
                                   ai.Update(kFrameTime);
                               },
                               0},
                      LifeCase{"HitsBeforeLevelFrame150AreKept",
                               {"int n", "action r", "if_hit gate", "inc n"},
                               [](GameAI& ai, Recorder& rec) {
                                   // The hit is registered at level frame 149 and is still there
                                   // when rules run at frame 150.
                                   rec.levelFrame = 149;
                                   ai.RegisterHit("gate");
                                   Updates(ai, 2);
                                   rec.levelFrame = 150;
                                   Updates(ai, 2);
                               },
                               1},
                      LifeCase{"HitsWhileDisabledAreKept",
                               {"int n", "action r", "if_hit gate", "inc n"},
                               [](GameAI& ai, Recorder&) {
                                   // Updates while disabled neither run the rule nor clear the
                                   // hit, so it counts once after enabling.
                                   ai.m_bEnabled = 0;
                                   ai.RegisterHit("gate");
                                   Updates(ai, 2);
                                   ai.m_bEnabled = 1;
                                   Updates(ai, 2);
                               },
                               1},
                      LifeCase{"WorldOpenDisablesTheRules",
                               {"int n", "action r", "inc n"},
                               [](GameAI& ai, Recorder&) {
                                   // A second Init, as at world open, clears m_bEnabled. Nothing
                                   // turns it back on, so the updates run no rules.
                                   ai.Init();
                                   Updates(ai, 2);
                               },
                               0},
                      LifeCase{"ByNameRunsEditorOnceAndDoneRules",
                               {"int n", "editor_action go", "inc n", "action_once go", "inc n", "action go",
                                "if never", "inc n", "action other", "if never", "inc n"},
                               [](GameAI& ai, Recorder& rec) {
                                   // 12 is the lowest level frame at which by-name runs happen;
                                   // the next case shows 11 runs nothing. Names match without
                                   // case. Each call runs the editor rule and the once-rule, even
                                   // after the once-rule is done, for 2 increments. "action go"
                                   // stops at its failing condition, and "other" is never named.
                                   // Two calls give 4.
                                   rec.levelFrame = 12;
                                   ai.RunActionByName("GO"); // the once rule is done after it
                                   ai.RunActionByName("go");
                               },
                               4},
                      LifeCase{"ByNameRunsNothingBeforeLevelFrame12",
                               {"int n", "editor_action go", "inc n"},
                               [](GameAI& ai, Recorder& rec) {
                                   rec.levelFrame = 11;
                                   ai.RunActionByName("go");
                               },
                               0}));

// Only the unpaused update advances the counter, so it ends at 0.25 rather than 0.5. m_fFrameTime
// still takes the paused update's time.
TEST_F(Rules, CountersAdvanceByTheFrameTimeUnlessPausedAndHitsStayWithoutABlock) {
    GameAI& ai = Script({"counter clock", "action r"});
    ai.Update(0.25f);
    m_rec.countersPaused = true;
    ai.Update(0.25f);
    EXPECT_FLOAT_EQ(ai.FindVariable("clock")->fCounter, 0.25f);
    EXPECT_FLOAT_EQ(ai.m_fFrameTime, 0.25f);

    // A GameAI with no selected block returns from Update before clearing hits, so the registered
    // hit is still reported.
    GameAI none;
    none.m_Reach = RecordingReach();
    none.m_bEnabled = 1;
    none.RegisterHit("gate");
    none.Update(kFrameTime);
    EXPECT_TRUE(none.WasHit("gate")) << "no current block: the update does nothing";
}

// Lets the captureless FireAction callback reach the GameAI under test.
GameAI* g_looping = nullptr;

TEST_F(Rules, ARuleRunningItselfByNameStopsAtTheDepthLimit) {
    // Each run increments n and then fires the object action, whose callback runs "loop" again by
    // name. The chain stops at MAX_BY_NAME_DEPTH, so n equals that depth, and a console line
    // reports it.
    GameAI& ai = Script({"int n", "editor_action loop", "inc n", "object_action loop_switch"});
    g_looping = &ai;
    ai.m_Reach.FireAction = [](const char*) { g_looping->RunActionByName("loop"); };
    g_Console.Print("rules: loop");
    ai.RunActionByName("loop");
    g_looping = nullptr;
    EXPECT_EQ(Int("n"), int32_t(GameAI::MAX_BY_NAME_DEPTH));
    EXPECT_TRUE(support::PrintedStartSince("rules: loop", "GameAI: too deep a chain of actions run by name"));
}

// ---- Conditions -----------------------------------------------------------------------------------

struct ConditionCase {
    const char* name;
    std::string line;
    std::function<void(GameAI&, Rules&)> given;
    bool passes;
};
void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << c.name;
}

class Condition : public Rules, public ::testing::WithParamInterface<ConditionCase> {};

// The case's setup runs before "n" is created, so any variable it declares comes first. Each case
// passes when the rule's single increment happens.
TEST_P(Condition, PassesOrStopsTheRule) {
    // Declared ones are made by the case; the rule's own count is made last.
    GameAI& ai = Script({"action r", GetParam().line, "inc n"});
    GetParam().given(ai, *this);
    ai.CreateVariable("n", strzmienne::INT);
    ai.Update(kFrameTime);
    EXPECT_EQ(Int("n"), GetParam().passes ? 1 : 0) << GetParam().line;
}

// Creates the variable or reuses it, and sets its flag.
void Bool(GameAI& ai, const char* name, bool set) {
    ai.CreateVariable(name, strzmienne::BOOL)->bSet = set;
}
void IntVar(GameAI& ai, const char* name, int32_t value) {
    ai.CreateVariable(name, strzmienne::INT)->iValue = value;
}
// The update adds one frame time before the rules test it.
void Clock(GameAI& ai, float before) {
    ai.CreateVariable("clock", strzmienne::COUNTER)->fCounter = before;
}
// Leaves the named variable, object or character absent.
auto Nothing = [](GameAI&, Rules&) {};
// Places a mesh named "crate" on the z axis; the cases vary only that coordinate for the
// mesh-distance conditions.
auto MeshAt = [](float z) { return [z](GameAI&, Rules& t) { t.Object("crate", {0, 0, z}); }; };
// Makes a character "guard" with the given distance to the player, alive unless dead is set.
auto GuardAt = [](float d, bool dead = false) {
    return [d, dead](GameAI&, Rules& t) { t.Character("guard", d, dead); };
};

// English, Polish and run-together spellings of each condition are all read. Comparisons are
// strict: 2 is not greater than 2, and 0 is not less than 0. A missing variable, mesh or character
// fails its test, except a missing counter, which passes. A player distance of 0.5 counts as
// unmeasured and passes. Names match without case. The hostile, seen, has, shot and action
// conditions fail here, while the alive, weapon and objective ones let the rule through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Condition,
    ::testing::Values(
        ConditionCase{"IfSet", "if door", [](GameAI& ai, Rules&) { Bool(ai, "door", true); }, true},
        ConditionCase{"IfClear", "if_set door", [](GameAI& ai, Rules&) { Bool(ai, "door", false); }, false},
        ConditionCase{"IfMissing", "if door", Nothing, false},
        ConditionCase{"IfNotClear", "ifnot door", [](GameAI& ai, Rules&) { Bool(ai, "door", false); }, true},
        ConditionCase{"IfNotSet", "if_not door", [](GameAI& ai, Rules&) { Bool(ai, "door", true); }, false},
        ConditionCase{"IfNotMissing", "if_not_set door", Nothing, false},
        ConditionCase{"IntGreaterZeroWithNoKill", "if_int_greater 0 kills",
                      [](GameAI& ai, Rules&) { IntVar(ai, "kills", 0); }, false},
        ConditionCase{"IntGreaterZeroWithAKill", "if_int_greater 0 kills",
                      [](GameAI& ai, Rules&) { IntVar(ai, "kills", 1); }, true},
        ConditionCase{"IntGreaterEqual", "if_int_greater 2 kills",
                      [](GameAI& ai, Rules&) { IntVar(ai, "kills", 2); }, false},
        ConditionCase{"IntGreaterMissing", "if_int_greater 2 kills", Nothing, false},
        ConditionCase{"IntLessZero", "if_int_less 0 kills",
                      [](GameAI& ai, Rules&) { IntVar(ai, "kills", 0); }, false},
        ConditionCase{"IntLessBelow", "if_int_less 0 kills",
                      [](GameAI& ai, Rules&) { IntVar(ai, "kills", -1); }, true},
        ConditionCase{"IntLessMissing", "if_int_less 5 kills", Nothing, false},
        ConditionCase{"CounterGreaterPast", "if_counter_greater 20 clock",
                      [](GameAI& ai, Rules&) { Clock(ai, 19.95f); }, true},
        ConditionCase{"CounterGreaterNotYet", "iflicznikwiekszyniz 20 clock",
                      [](GameAI& ai, Rules&) { Clock(ai, 19.8f); }, false},
        ConditionCase{"CounterGreaterTinyThreshold", "if_counter_greater 0.0005 clock",
                      [](GameAI& ai, Rules& t) {
                          // The counter stays at 0 because counters are paused. 0 is not greater
                          // than 0.0005, so the tiny threshold is not treated as zero.
                          Clock(ai, 0.0f);
                          // Set through the fixture, because the pause is read through the
                          // recording reach.
                          t.m_rec.countersPaused = true;
                      },
                      false},
        ConditionCase{"CounterLessZero", "if_counter_less 0 clock",
                      [](GameAI& ai, Rules&) { Clock(ai, 0.0f); }, false},
        ConditionCase{"CounterLessBelow", "if_licznik_mniejszy_niz 1 clock",
                      [](GameAI& ai, Rules&) { Clock(ai, 0.5f); }, true},
        ConditionCase{"CounterMissingIsNoTest", "if_counter_greater 20 clock", Nothing, true},
        ConditionCase{"MeshNearer", "if_mesh_blizej_niz 300 crate", MeshAt(200), true},
        ConditionCase{"MeshNearerTooFar", "ifmeshblizejniz 300 crate", MeshAt(400), false},
        ConditionCase{"MeshNearerZero", "if_mesh_blizej_niz 0 crate", MeshAt(0), false},
        ConditionCase{"MeshNearerMissing", "if_mesh_blizej_niz 300 crate", Nothing, false},
        ConditionCase{"MeshFarther", "if_mesh_dalej_niz 300 crate", MeshAt(400), true},
        ConditionCase{"MeshFartherTooNear", "if_mesh_dalej_niz 300 crate", MeshAt(200), false},
        ConditionCase{"MeshFartherHalf", "if_mesh_dalej_niz 0.5 crate", MeshAt(0), false},
        ConditionCase{"MeshFartherMissing", "ifmeshdalejniz 300 crate", Nothing, false},
        ConditionCase{"PlayerNearer", "if_gracz_blizej_niz 300 guard", GuardAt(200), true},
        ConditionCase{"PlayerNearerTooFar", "ifgraczblizejniz 300 guard", GuardAt(400), false},
        ConditionCase{"PlayerNearerHalf", "if_gracz_blizej_niz 0.5 guard", GuardAt(200), false},
        ConditionCase{"PlayerNearerUnmeasuredIsNoTest", "if_gracz_blizej_niz 300 guard", GuardAt(1.0f), true},
        ConditionCase{"PlayerNearerMissing", "if_gracz_blizej_niz 300 guard", Nothing, false},
        ConditionCase{"PlayerFarther", "if_gracz_dalej_niz 300 guard", GuardAt(400), true},
        ConditionCase{"PlayerFartherTooNear", "ifgraczdalejniz 300 guard", GuardAt(200), false},
        ConditionCase{"PlayerFartherUnmeasuredIsNoTest", "if_gracz_dalej_niz 300 guard", GuardAt(0.5f), true},
        ConditionCase{"DeadCharacter", "if_dead GUARD", GuardAt(100, true), true},
        ConditionCase{"LivingCharacter", "ifdead guard", GuardAt(100), false},
        ConditionCase{"DeadMissing", "if_dead guard", Nothing, false},
        ConditionCase{"HitRegistered", "if_hit Gate", [](GameAI& ai, Rules&) { ai.RegisterHit("gATE"); },
                      true},
        ConditionCase{"HitNotRegistered", "if_hit gate", [](GameAI& ai, Rules&) { ai.RegisterHit("other"); },
                      false},
        ConditionCase{"HostileNearer", "if_hostile_blizej_niz 500", Nothing, false},
        ConditionCase{"HostileNearerZero", "ifhostileblizejniz 0", Nothing, false},
        ConditionCase{"SeenByHostile", "if_seen_by_hostile", Nothing, false},
        ConditionCase{"ActionHostile", "ifactionhostile", Nothing, false},
        ConditionCase{"PlayerSeenBy", "if_player_seen_by guard", GuardAt(100), false},
        ConditionCase{"PlayerHas", "ifplayerhas key", Nothing, false},
        ConditionCase{"Postrzal", "if_postrzal guard", GuardAt(100), false},
        ConditionCase{"Action", "if_action door", Nothing, false},
        ConditionCase{"AliveIsNoTest", "if_alive guard", Nothing, true},
        ConditionCase{"WeaponDrawnIsNoTest", "if_weapon_drawn", Nothing, true},
        ConditionCase{"ObjectiveIsNoTest", "if_objective_completed o1", Nothing, true},
        ConditionCase{"NotSecondaryIsNoTest", "if_is_not_secondary_objective o1", Nothing, true}));

// Commands before a failing condition still run: n is 1. Lines after the condition, including the
// print, do not run.
TEST_F(Rules, TheFirstFailingConditionEndsTheRuleBeforeLaterCommands) {
    GameAI& ai = Script({"int n", "action r", "inc n", "if door", "inc n", "print after"});
    g_Console.Print("rules: first failing");
    ai.Update(kFrameTime);
    EXPECT_EQ(Int("n"), 1) << "the command before the condition ran";
    EXPECT_FALSE(support::PrintedStartSince("rules: first failing", "after"));
}

// ---- Commands -------------------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    // The rule's command lines, added after "action r".
    std::vector<std::string> lines; // after "action r"
    // Places the objects and characters the commands name, after the script is made.
    std::function<void(Rules&)> given;
    // The exact sequence of service calls expected; an empty list means no service was called.
    std::vector<std::string> calls;
    // Lines that must appear among those printed; other printed lines are not checked.
    std::vector<std::string> console; // lines expected among those printed
};
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class Command : public Rules, public ::testing::WithParamInterface<CommandCase> {};

// Each case places its objects and characters, runs one update, and checks the service calls and
// printed lines that update produced.
TEST_P(Command, ReachesItsReceiver) {
    std::vector<std::string> lines = {"action r"};
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    GameAI& ai = Script(lines);
    GetParam().given(*this);
    // Init has already recorded its preloads, so they are dropped to compare only what the
    // update's commands called.
    m_rec.calls.clear(); // Init's preloads
    g_Console.Print("rules: command case");
    ai.Update(kFrameTime);
    EXPECT_EQ(m_rec.calls, GetParam().calls);
    const std::vector<std::string> printed = support::LinesSince("rules: command case");
    for (const std::string& line : GetParam().console)
        EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end()) << line;
}

// A setup that places nothing.
auto None = [](Rules&) {};
// Places a character named "guard1", for commands that look up a character.
auto Guard1 = [](Rules& t) { t.Character("guard1", 500); };

// start_level ends the rule, so "after.wav" never plays. An ambient sound of "*" is passed as an
// empty name at volume 0, and a named one at volume 1. Commands whose object or character is
// missing make no call, and several print a console line instead. set_anim works only on
// OT_SKINMESH objects. Some commands are read but call no service.
INSTANTIATE_TEST_SUITE_P(
    Cases, Command,
    ::testing::Values(
        CommandCase{"SeveralRunInLineOrder",
                    {"sound a.wav", "object_action talk_zone", "set_faza alarm guard1", "cutscene gate_scene",
                     "music m.ogg"},
                    Guard1,
                    {"PlaySound a.wav", "FireAction talk_zone", "SetFaza guard1 alarm",
                     "StartScene gate_scene", "PlayMusic m.ogg"},
                    {}},
        CommandCase{"StartLevelEndsTheRule",
                    {"sound before.wav", "start_level worlds\\level_02.w", "sound after.wav"},
                    None,
                    {"PlaySound before.wav", "EndSequence worlds\\level_02.w"},
                    {}},
        CommandCase{"MusicStarStops", {"music *"}, None, {"PlayMusic stop"}, {}},
        CommandCase{"AmbientSound",
                    {"ambient_sound wind.wav", "ambient_sound *"},
                    None,
                    {"AmbientSound 'wind.wav' 1", "AmbientSound '' 0"},
                    {}},
        CommandCase{"SetFazaOfAMissingCharacter", {"setfaza alarm nobody"}, None, {}, {}},
        CommandCase{
            "KillCharacter",
            {"kill_character guard1", "kill_character nobody"},
            Guard1,
            {"Kill guard1"},
            {"Zabijam z AI postac guard1", "Znaleziona", "Zabijam z AI postac nobody", "NIE znaleziona"}},
        CommandCase{"StopDialogue",
                    {"stop_dialogue guard1", "stop_dialogue nobody"},
                    Guard1,
                    {"StopDialogues guard1"},
                    {"Zatrzymuje dialog w ktorym udzial bierze guard1",
                     "Nie ma postaci do zatrzymania dialogu: nobody"}},
        CommandCase{"AttachAndKillObject",
                    {"attach_object lamp crate hand", "attach_object nothing crate hand", "kill_object crate",
                     "kill_object nothing"},
                    [](Rules& t) {
                        // The lamp is tied to the crate, and then the crate is removed; the lines
                        // naming "nothing" make no call.
                        t.Object("lamp", {});
                        t.Object("crate", {});
                    },
                    {"TieObject lamp crate hand", "KillObject crate"},
                    {"Nie znaleziono obiektu do attachowania!"}},
        CommandCase{"SetAnim",
                    {"set_anim dancer wave", "set_anim_loop dancer spin", "set_anim crate wave",
                     "set_anim nothing wave"},
                    [](Rules& t) {
                        // Only the skinned mesh gets animations; the plain crate and the missing
                        // object produce the two printed complaints instead.
                        t.Object("dancer", {}, OT_SKINMESH);
                        t.Object("crate", {});
                    },
                    {"SetAnimation dancer wave once", "SetAnimation dancer spin loop"},
                    {"Object to set anim crate is NOT a skinmesh!", "Object to set anim nothing NOT found!"}},
        CommandCase{"Rocket",
                    {"rocket tower target 100", "rocket tower target 0", "rocket nothing target 100",
                     "rocket tower nothing 100"},
                    [](Rules& t) {
                        // From (0,100,0) to (0,100,500) the direction is (0,0,1). 500 units at
                        // speed 100 take 5 seconds. A speed of 0 launches nothing, and a missing
                        // start or target prints a line instead of launching.
                        t.Object("tower", {0, 100, 0});
                        t.Object("target", {0, 100, 500});
                    },
                    {"Rocket from 0,100,0 along 0,0,1 at 100 for 5"},
                    {"Brak obiektu startowego rakiety: nothing", "Brak obiektu docelowego rakiety: nothing"}},
        CommandCase{"Print", {"print Hello there"}, None, {}, {"Hello there"}},
        CommandCase{"AcceptedWithoutEffect",
                    {"add_primary_objective o1", "subtitle0 x", "tnij_items", "outro", "zdrowie 5"},
                    None,
                    {},
                    {}}));

// "inc 5 n" takes n from 0 to 5, and the plain "inc n" adds 1 to make 6. "dec m" takes m to -1.
// "set door" sets door although no line declares it, and "unset lamp" clears a lamp that was set.
TEST_F(Rules, IncDecSetAndUnsetChangeTheBlackboard) {
    GameAI& ai =
        Script({"int n", "int m", "action r", "inc 5 n", "dec m", "inc n", "set door", "unset lamp"});
    ai.CreateVariable("lamp", strzmienne::BOOL)->bSet = 1;
    ai.Update(kFrameTime);
    EXPECT_EQ(Int("n"), 6);
    EXPECT_EQ(Int("m"), -1);
    EXPECT_TRUE(ai.IsSet("door"));
    EXPECT_FALSE(ai.IsSet("lamp"));
}

// ---- Objects and characters -----------------------------------------------------------------------

TEST_F(Rules, DeactivateHidesAndActivateGivesTheFirstFlagsBackAlsoAfterASave) {
    // Deactivate keeps the object's first flags (0x25) and sets DEACTIVATED_FLAGS. A second
    // Deactivate on a hidden object changes nothing, so 0x40 survives and the kept word is still
    // 0x25. The object image carries both the kept word and the hidden state. A new record with
    // the same name replaces the first in the recorder, so Activate finds the loaded one, gives it
    // 0x25 back and clears its hidden mark.
    GameAI& ai = Script({});
    ObjectRecord* bridge = Object("bridge", {});
    bridge->dwFlags = 0x25;
    ai.Deactivate("bridge");
    EXPECT_EQ(bridge->dwFlags, GameAI::DEACTIVATED_FLAGS);
    bridge->dwFlags = 0x40; // changed while hidden: a second deactivate keeps the first word
    ai.Deactivate("bridge");
    EXPECT_EQ(bridge->dwFlags, 0x40u);

    // The kept flags and the hidden mark travel through this image, as they would through a save.
    std::vector<uint8_t> image(ObjectRecord::IMAGE_SIZE);
    WriteObjectImage(*bridge, image.data());
    ObjectRecord* loaded = Object("bridge", {});
    ReadObjectImage(image.data(), loaded);
    ai.Activate("bridge");
    EXPECT_EQ(loaded->dwFlags, 0x25u);
    EXPECT_EQ(loaded->bDeactivated, 0);
    loaded->dwFlags = 0x7;
    ai.Activate("bridge");
    EXPECT_EQ(loaded->dwFlags, 0x7u) << "an active object is left alone";

    // Missing objects are reported on the console and change nothing.
    g_Console.Print("rules: missing objects");
    ai.Deactivate("nothing");
    ai.Activate("nothing");
    EXPECT_TRUE(
        support::PrintedStartSince("rules: missing objects", "GameAI.Deactivate can't find object nothing"));
    EXPECT_TRUE(
        support::PrintedStartSince("rules: missing objects", "GameAI.Activate can't find object nothing"));
}

TEST_F(Rules, KillEmAllWithinRangeAndDeleteEmAllLeaveThePlayersDescription) {
    GameAI& ai = Script({"action r", "kill_em_all"});
    strpostac* near = Character("near", 2999);
    strpostac* far = Character("far", 3000);
    strpostac* dead = Character("dead", 10, true);
    strpostac* player = PlayerStandIn();
    strpostac* sameDsc = g_PostacMgr.AllocPostac(&m_playerDsc);
    std::snprintf(sameDsc->szName, sizeof sameDsc->szName, "double");
    strpostac* removed = Character("removed", 10);
    removed->bRemoved = 1;
    ai.Update(kFrameTime);
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"Kill near", "Kill removed"}));

    ai.DeleteEmAll();
    for (const strpostac* p : {near, far, dead})
        EXPECT_EQ(p->bDeleteRequested, 1) << p->szName;
    for (const strpostac* p : {player, sameDsc, removed})
        EXPECT_EQ(p->bDeleteRequested, 0) << p->szName;
}

// ---- World selection, world open and the services ------------------------------------------------

TEST_F(Rules, SelectWorldTakesTheBlockOfTheWorldBeingStarted) {
    // Puts LightPowerMultiplier back when the test ends, since the block's Light_Power_Multiplier
    // line changes it.
    support::Restore<float> light(LightPowerMultiplier);
    // Lines after "level worlds\\other.w" go to a second block, so its title "Other" never reaches
    // the selected world.
    GameAI& ai =
        Script({"level_d The Yard", "loading_screen misc\\loading\\yard.bmp", "Light_Power_Multiplier 1.5",
                "winter", "no_water_specular", "level worlds\\other.w", "level_d Other"});
    ASSERT_NE(ai.CurrentBlock(), nullptr);
    EXPECT_STREQ(ai.CurrentBlock()->szName, "w");
    // The file name takes the block's spelling "w", not the engine's "W".
    EXPECT_STREQ(WorldFileName, "w") << "the block's own spelling";
    EXPECT_STREQ(g_Engine.m_szWorldTitle, "The Yard");
    EXPECT_STREQ(g_Engine.m_szWorldTitle2, "The Yard");
    EXPECT_STREQ(ai.CurrentBlock()->szLoadingScreen, "misc\\loading\\yard.bmp");
    EXPECT_FLOAT_EQ(LightPowerMultiplier, 1.5f);
    EXPECT_EQ(ai.m_bWinter, 1);
    EXPECT_TRUE(ai.BlockFlag(&strai::bNoWaterSpecular));
    EXPECT_FALSE(ai.BlockFlag(&strai::bHighAutoMap));

    // With no block for the new world, the current block is null, block flags read false, and the
    // multiplier keeps the value the earlier selection gave it.
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\none.w");
    ai.SelectWorld();
    EXPECT_EQ(ai.CurrentBlock(), nullptr);
    EXPECT_FALSE(ai.BlockFlag(&strai::bNoWaterSpecular));
    EXPECT_FLOAT_EQ(LightPowerMultiplier, 1.5f) << "a world without a block changes nothing";
}

// Building the script reports problems on the console. Once-rules whose names differ only in case
// are compared and reported as identical. A name used again by any rule is reported as repeated,
// while a name used once, like "other", is not.
TEST_F(Rules, EqualOnceRuleNamesAndRepeatedRuleNamesAreReported) {
    g_Console.Print("rules: names");
    Script({"action_once open", "action_once OPEN", "action close", "action other", "action close"});
    const std::string text = support::TextSince("rules: names");
    EXPECT_NE(text.find("Swiat: w"), std::string::npos) << text;
    EXPECT_NE(text.find("Porownuje OPEN z open *** Identyczne!"), std::string::npos) << text;
    EXPECT_NE(text.find("*** Error! Repeated AI action name close"), std::string::npos) << text;
    EXPECT_NE(text.find("*** Error! Repeated AI action name OPEN"), std::string::npos) << text;
    EXPECT_EQ(text.find("Repeated AI action name other"), std::string::npos) << text;
}

// Only the .wav music line is preloaded: the .ogg one and "*x.wav" are not. The sounds of every
// rule are preloaded, in line order, each with the kind 8 the recorder prints.
TEST_F(Rules, InitPreloadsTheRulesWaveMusicAndSounds) {
    Script({"action r", "music music\\theme.ogg", "music music\\sting.wav", "music *x.wav", "sound s\\a.wav",
            "action q", "sound s\\b.wav"});
    std::vector<std::string> expected = {"Precache music\\sting.wav 8", "Precache s\\a.wav 8",
                                         "Precache s\\b.wav 8"};
    EXPECT_EQ(m_rec.calls, expected);
}

// Only an if_dead condition in the current block counts, and names match without case. if_hit does
// not count. An empty name and a GameAI with no block report nothing.
TEST_F(Rules, DeathIsWatchedByAnIfDeadOfTheCurrentBlock) {
    GameAI& ai = Script({"action r", "if_dead Guard1", "if_hit guard2"});
    EXPECT_TRUE(ai.IsDeathWatched("GUARD1"));
    EXPECT_FALSE(ai.IsDeathWatched("guard2"));
    EXPECT_FALSE(ai.IsDeathWatched(""));
    GameAI none;
    EXPECT_FALSE(none.IsDeathWatched("guard1"));
}

} // namespace game_ai_rules_test

namespace game_ai_rules_test {

// The running level's block, as the layers below the game read it through
// their hooks (installed for every test of this executable).
TEST(LevelFlags, ReachTheLayersThroughTheirHooks) {
    // This test uses the global g_GameAI rather than the fixture, so it saves and puts back the
    // engine's world, file name and titles itself.
    support::Restore<float> light(LightPowerMultiplier);
    char world[sizeof g_Engine.m_szCurrentWorld], file[sizeof WorldFileName];
    char title[sizeof g_Engine.m_szWorldTitle], title2[sizeof g_Engine.m_szWorldTitle2];
    std::memcpy(world, g_Engine.m_szCurrentWorld, sizeof world);
    std::memcpy(file, WorldFileName, sizeof file);
    std::memcpy(title, g_Engine.m_szWorldTitle, sizeof title);
    std::memcpy(title2, g_Engine.m_szWorldTitle2, sizeof title2);

    // The block is read into the global GameAI, because the installed hooks read that object's
    // current block.
    LevelScriptReader reader(g_GameAI);
    for (const char* line :
         {"level worlds\\level_flags_test.w", "level_d Flag Level", "loading_screen misc\\loading\\flags.bmp",
          "no_water_specular", "High_Auto_Map", "clear_weapons", "no_clip"})
        reader.ParseLine(line);
    // Selecting the world makes the block current. Each flag line and the title and loading
    // picture become visible through the world, actor and frame hooks.
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\level_flags_test.w");
    g_GameAI.SelectWorld();
    EXPECT_TRUE(worldhooks::Installed().NoWaterSpecular());
    EXPECT_TRUE(worldhooks::Installed().HighAutoMap());
    EXPECT_TRUE(actorhooks::Installed().ClearWeaponsLevel());
    EXPECT_TRUE(actorhooks::Installed().NoClipLevel());
    ASSERT_NE(gameframe::Installed().LevelTitle(), nullptr);
    EXPECT_STREQ(gameframe::Installed().LevelTitle(), "Flag Level");
    ASSERT_NE(gameframe::Installed().LevelLoadingPicture(), nullptr);
    EXPECT_STREQ(gameframe::Installed().LevelLoadingPicture(), "misc\\loading\\flags.bmp");

    // A world with no block leaves no current block, so the hooks report false and null again.
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\no_script_here.w");
    g_GameAI.SelectWorld();
    EXPECT_FALSE(worldhooks::Installed().NoWaterSpecular());
    EXPECT_FALSE(actorhooks::Installed().NoClipLevel());
    EXPECT_EQ(gameframe::Installed().LevelTitle(), nullptr);
    EXPECT_EQ(gameframe::Installed().LevelLoadingPicture(), nullptr);

    // Restores the engine strings the two selections overwrote.
    std::memcpy(g_Engine.m_szCurrentWorld, world, sizeof world);
    std::memcpy(WorldFileName, file, sizeof file);
    std::memcpy(g_Engine.m_szWorldTitle, title, sizeof title);
    std::memcpy(g_Engine.m_szWorldTitle2, title2, sizeof title2);
}

} // namespace game_ai_rules_test
