// The demo data's level scripts (tools/gen_level_scripts.py) as the reader
// takes them: the reader drops a line whose keyword it does not know without
// a word, so a misspelt condition would leave a rule that passes when it
// should not. Every rule the demo levels' runs drive is checked here link by
// link, with the objects and variables it names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/GameAI.h"
#include "game/scripts/LevelScript.h"
#include "platform/os/Os.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/WorldPlaces.h"

namespace demo_level_scripts_test {

namespace {

struct Link {
    AiItem item;
    std::string text; // empty: any text (a label, replaced as the text table has it)
    float value = 0;  // a distance, seconds or an int's threshold
    std::string word = {};
};

struct Rule {
    std::string name;
    bool once;
    std::vector<Link> links;
};

// The demo data directory as the start directory, for the reader's paths.
class DemoLevelScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = os::StartDirectory();
        os::SetStartDirectory(std::string(support::SourceDir()) + "/data");
    }
    void TearDown() override { os::SetStartDirectory(saved_); }

    // The rules of the world's block in the order of the file's lines.
    static std::vector<Rule> RulesOf(const strai& block) {
        std::vector<Rule> rules;
        for (const strakcje* head = block.pRules; head; head = head->pNextRule) {
            Rule r{head->szName, head->bOnce != 0, {}};
            for (const strakcje* l = head->pNext; l; l = l->pNext)
                r.links.push_back({l->item, l->szText,
                                   l->item == AiItem::IfIntGreater ? float(l->iValue) : l->fValue,
                                   l->szWord});
            rules.insert(rules.begin(), r);
        }
        return rules;
    }

    std::string saved_;
};

void ExpectRules(const std::vector<Rule>& expected, const std::vector<Rule>& read) {
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(read[i].name, expected[i].name);
        EXPECT_EQ(read[i].once, expected[i].once);
        ASSERT_EQ(read[i].links.size(), expected[i].links.size());
        for (size_t k = 0; k < expected[i].links.size(); ++k) {
            EXPECT_EQ(read[i].links[k].item, expected[i].links[k].item) << "link " << k;
            if (expected[i].links[k].text.empty())
                EXPECT_FALSE(read[i].links[k].text.empty()) << "link " << k;
            else
                EXPECT_EQ(read[i].links[k].text, expected[i].links[k].text) << "link " << k;
            EXPECT_EQ(read[i].links[k].value, expected[i].links[k].value) << "link " << k;
            EXPECT_EQ(read[i].links[k].word, expected[i].links[k].word) << "link " << k;
        }
    }
}

TEST_F(DemoLevelScripts, Level01HoldsTheGateRulesWithEveryLineRead) {
    GameAI ai;
    LevelScriptReader(ai).ReadFile("scripts\\ai\\level_01.txt");
    const strai* b = ai.FindBlock("worlds\\level_01.w");
    ASSERT_NE(b, nullptr);
    using I = AiItem;
    ExpectRules(
        {
            {"start", true, {{I::Deactivate, "bridge"}}},
            {"meet",
             true,
             {{I::IfCounterGreater, "since_start", 1.0f},
              {I::IfPlayerNearer, "kontakt", 300.0f},
              {I::ObjectAction, "talk_zone"}}},
            {"switch",
             true,
             {{I::IfHit, "gate_switch"},
              {I::ObjectAction, "gate"},
              {I::Set, "gate_open"},
              {I::Set, "since_gate"},
              {I::Activate, "bridge"},
              {I::Cutscene, "gate_scene"}}},
            {"alarm",
             true,
             {{I::If, "gate_open"},
              {I::IfCounterGreater, "since_gate", 20.0f},
              {I::SetFaza, "guard1", 0.0f, "alarm"}}},
            {"count", true, {{I::IfDead, "guard1"}, {I::Inc, "kills", 1.0f}}},
            {"praise", true, {{I::IfIntGreater, "kills", 0.0f}, {I::Print, ""}}},
            {"leave",
             true,
             {{I::If, "gate_open"},
              {I::IfMeshNearer, "exit_marker", 112.0f},
              {I::StartLevel, "worlds\\level_02.w"}}},
        },
        RulesOf(*b));
}

// The rule measures from the exit marker to the player's eye. Its reach
// must leave the bridge's far end out, or the level ends before the bridge
// is crossed (a reach of 256 took in the gate's gap), and must reach the
// eye of a player walking over the marker.
TEST_F(DemoLevelScripts, Level01sExitIsReachedOnlyOverTheBridge) {
    GameAI ai;
    LevelScriptReader(ai).ReadFile("scripts\\ai\\level_01.txt");
    const strai* b = ai.FindBlock("worlds\\level_01.w");
    ASSERT_NE(b, nullptr);
    float reach = 0;
    for (const Rule& rule : RulesOf(*b))
        for (const Link& link : rule.links)
            if (rule.name == "leave" && link.item == AiItem::IfMeshNearer) reach = link.value;
    ASSERT_GT(reach, 0.0f) << "no reach in the rule \"leave\"";
    const auto places = support::WorldPlaces(std::string(support::SourceDir()) + "/data/worlds/level_01.w");
    ASSERT_EQ(places.count("exit_marker"), 1u);
    ASSERT_EQ(places.count("bridge"), 1u);
    const glm::dvec3 marker = places.at("exit_marker"), bridge = places.at("bridge");
    // The standing eye over the ground; the deck's half length along the way
    // (tools/gen_levels.py).
    constexpr double kEye = 82.0, kDeckHalf = 64.0;
    const double height = kEye - marker.y;
    ASSERT_GT(double(reach), height) << "a walk over the marker never comes within reach";
    const double along = std::sqrt(double(reach) * reach - height * height);
    EXPECT_GT(marker.z - along, bridge.z + kDeckHalf) << "the exit is in reach before the bridge's far end";
}

// level_02 and level_10 open with their title and music; the harbour's
// block turns the water's sky specular off.
TEST_F(DemoLevelScripts, TheLaterLevelsShowTheirTitleAndStartTheirMusic) {
    struct Case {
        const char* file;
        const char* world;
        const char* music;
        bool noWaterSpecular;
    };
    for (const Case& c :
         {Case{"scripts\\ai\\level_02.txt", "worlds\\level_02.w", "music\\loop\\loopAction03.ogg", true},
          Case{"scripts\\ai\\level_10.txt", "worlds\\level_10.w", "music\\dark1_loop.ogg", false}}) {
        SCOPED_TRACE(c.file);
        GameAI ai;
        LevelScriptReader(ai).ReadFile(c.file);
        const strai* b = ai.FindBlock(c.world);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->bNoWaterSpecular != 0, c.noWaterSpecular);
        const std::vector<Rule> rules = RulesOf(*b);
        ASSERT_FALSE(rules.empty());
        EXPECT_EQ(rules[0].name, "title");
        ASSERT_EQ(rules[0].links.size(), 2u);
        EXPECT_EQ(rules[0].links[0].item, AiItem::Subtitle0);
        EXPECT_EQ(rules[0].links[0].text, b->szLevelD);
        EXPECT_EQ(rules[0].links[1].item, AiItem::Music);
        EXPECT_EQ(rules[0].links[1].text, c.music);
    }
}

} // namespace

} // namespace demo_level_scripts_test
