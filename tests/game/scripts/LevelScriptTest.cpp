// The level-script reader: keywords into world blocks, rules and links, the
// declarations into variables, the line discipline of its files and the
// listing of "scripts\ai".
#include "game/scripts/LevelScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/scripts/GameAI.h"
#include "tests/app/ScratchDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace level_script_test {

// Builds a fresh GameAI and feeds every line, in order, to one LevelScriptReader, so whatever the
// reader keeps between lines (the open block, the open rule) carries across the whole list; the
// reader lives only for this call.
std::unique_ptr<GameAI> Parsed(std::initializer_list<const char*> lines) {
    auto ai = std::make_unique<GameAI>();
    LevelScriptReader reader(*ai);
    for (const char* line : lines)
        reader.ParseLine(line);
    return ai;
}

// The links of a rule after its head, in the order of the lines.
std::vector<const strakcje*> Items(const strakcje* head) {
    std::vector<const strakcje*> items;
    // Starts after the head because the head is the rule itself (the tests read its szName and
    // bOnce), and its items hang off pNext; a null head gives an empty list.
    for (const strakcje* l = head ? head->pNext : nullptr; l; l = l->pNext)
        items.push_back(l);
    return items;
}

// The one item a line gives in a rule of its own.
const strakcje* ItemOf(GameAI& ai) {
    // Every test here names its world "w"; returning nullptr when the block or its rules are
    // missing lets callers ASSERT_NE instead of dereferencing.
    const strai* b = ai.FindBlock("w");
    if (!b || !b->pRules) return nullptr;
    const std::vector<const strakcje*> items = Items(b->pRules);
    // Zero items or more than one also give nullptr, so a line that produced no link, or split
    // into two, fails the test rather than checking the wrong link.
    return items.size() == 1 ? items[0] : nullptr;
}

TEST(LevelScriptKeywords, EverySynonymGivesTheSameItem) {
    const std::vector<std::pair<AiItem, std::vector<const char*>>> groups = {
        {AiItem::If, {"if", "if_set", "IF"}},
        {AiItem::IfNot, {"ifnot", "if_not", "if_not_set"}},
        {AiItem::IfDead, {"ifdead", "if_dead"}},
        {AiItem::IfMeshNearer, {"ifmeshblizejniz", "if_mesh_blizej_niz"}},
        {AiItem::IfMeshFarther, {"ifmeshdalejniz", "if_mesh_dalej_niz"}},
        {AiItem::IfPlayerNearer, {"ifgraczblizejniz", "if_gracz_blizej_niz"}},
        {AiItem::IfPlayerFarther, {"ifgraczdalejniz", "if_gracz_dalej_niz"}},
        {AiItem::IfCounterGreater, {"iflicznikwiekszyniz", "if_licznik_wiekszy_niz", "if_counter_greater"}},
        {AiItem::IfCounterLess, {"iflicznikmniejszyniz", "if_licznik_mniejszy_niz", "if_counter_less"}},
        {AiItem::IfActionHostile, {"ifactionhostile", "if_action_hostile"}},
        {AiItem::IfSeenByHostile, {"ifseenbyhostile", "if_seen_by_hostile"}},
        {AiItem::IfPlayerSeenBy, {"ifplayerseenby", "if_player_seen_by"}},
        {AiItem::IfPlayerHas, {"ifplayerhas", "if_player_has"}},
        {AiItem::IfAction, {"ifaction", "if_action"}},
        {AiItem::IfHostileNearer, {"ifhostileblizejniz", "if_hostile_blizej_niz"}},
        {AiItem::IfAlive, {"ifalive", "if_alive"}},
        {AiItem::IfWeaponDrawn, {"ifweapondrawn", "if_weapon_drawn"}},
        {AiItem::IfWeaponHidden, {"ifweaponhidden", "if_weapon_hidden"}},
        {AiItem::IfLostPrimaryWeapon, {"if_lost_primary_weapon", "iflostprimaryweapon"}},
        {AiItem::SetFaza, {"setfaza", "set_faza"}},
        {AiItem::KillEmAll, {"kill_em_all", "kill_them_all"}},
        {AiItem::DeleteEmAll, {"delete_em_all", "delete_them_all"}},
        {AiItem::StartLevel, {"startlevel", "start_level", "Start_World"}},
        {AiItem::SetAllFaza, {"setallfaza", "set_all_faza"}},
        {AiItem::HostileAttack, {"hostileattack", "hostile_attack"}},
        {AiItem::TnijItems, {"tnijitems", "tnij_items"}},
    };
    for (const auto& [item, keywords] : groups) {
        for (const char* keyword : keywords) {
            // Every keyword gets the same tail " 5 name", so only the keyword differs between
            // cases; this test checks the item only, not the slots the tail fills.
            const std::string line = std::string(keyword) + " 5 name";
            // A new GameAI for each keyword keeps a block or rule from one case out of the next.
            auto ai = Parsed({"level w", "action r", line.c_str()});
            const strakcje* l = ItemOf(*ai);
            ASSERT_NE(l, nullptr) << keyword;
            EXPECT_EQ(l->item, item) << keyword;
        }
    }
}

// What each form of argument leaves in a link's slots.
struct ItemCase {
    // line is the script line under test; the other fields are what its single link must hold.
    // value and hasValue are separate because "inc kills" gives fValue 1 with bValue unset, while
    // "inc 5 kills" sets both.
    const char* line;
    AiItem item;
    const char* text;
    const char* word;
    const char* word2;
    float value;
    bool hasValue;
};

// Lets gtest name a failing parameter by its script line instead of dumping the struct's bytes.
void PrintTo(const ItemCase& c, std::ostream* os) {
    *os << c.line;
}

class ItemSlotsTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemSlotsTest, FillsTheSlotsOfItsItem) {
    const ItemCase& c = GetParam();
    auto ai = Parsed({"level w", "action r", c.line});
    const strakcje* l = ItemOf(*ai);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->item, c.item);
    EXPECT_STREQ(l->szText, c.text);
    EXPECT_STREQ(l->szWord, c.word);
    EXPECT_STREQ(l->szWord2, c.word2);
    EXPECT_FLOAT_EQ(l->fValue, c.value);
    // bValue is compared as nonzero, so any true value passes for hasValue.
    EXPECT_EQ(l->bValue != 0, c.hasValue);
    // Items carry no name; only the rule head, made by an action line, gets szName.
    EXPECT_STREQ(l->szName, "");
}

// The cases show the splitting rules: leading and trailing spaces are trimmed ("ifnot   two words
// " gives "two words"). A leading number goes to fValue. For set_anim and setfaza, the first word
// goes to szWord and the rest to szText. rocket keeps its last word both as szWord2 and as the
// number 800.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemSlotsTest,
    ::testing::Values(
        ItemCase{"if gate_alarm", AiItem::If, "gate_alarm", "", "", 0, false},
        ItemCase{"ifnot   two words  ", AiItem::IfNot, "two words", "", "", 0, false},
        ItemCase{"if_hit crate_1", AiItem::IfHit, "crate_1", "", "", 0, false},
        ItemCase{"ifmeshblizejniz 300 big door", AiItem::IfMeshNearer, "big door", "", "", 300, true},
        ItemCase{"if_gracz_dalej_niz 2.5 guard", AiItem::IfPlayerFarther, "guard", "", "", 2.5f, true},
        // A threshold of 0 is written, so it is tested as written.
        ItemCase{"if_int_greater 0 kills", AiItem::IfIntGreater, "kills", "", "", 0, true},
        ItemCase{"if_int_less -3 kills", AiItem::IfIntLess, "kills", "", "", -3, true},
        ItemCase{"if_counter_greater 0 clock", AiItem::IfCounterGreater, "clock", "", "", 0, true},
        ItemCase{"if_hostile_blizej_niz 0.5", AiItem::IfHostileNearer, "", "", "", 0.5f, true},
        ItemCase{"if_seen_by_hostile", AiItem::IfSeenByHostile, "", "", "", 0, false},
        ItemCase{"inc kills", AiItem::Inc, "kills", "", "", 1, false},
        ItemCase{"inc 5 kills", AiItem::Inc, "kills", "", "", 5, true},
        ItemCase{"dec 2 kills", AiItem::Dec, "kills", "", "", 2, true},
        ItemCase{"rocket launcher target 800", AiItem::Rocket, "launcher", "target", "800", 800, true},
        ItemCase{"attach_object crate hook socket_1", AiItem::AttachObject, "crate", "hook", "socket_1", 0,
                 true},
        ItemCase{"set_anim door open wide", AiItem::SetAnim, "open wide", "door", "", 0, false},
        ItemCase{"set_anim_loop fan spin", AiItem::SetAnimLoop, "spin", "fan", "", 0, false},
        ItemCase{"setfaza run guard one", AiItem::SetFaza, "guard one", "run", "", 0, false},
        ItemCase{"music *", AiItem::Music, "*", "", "", 0, false},
        ItemCase{"print The gate is open.", AiItem::Print, "The gate is open.", "", "", 0, false},
        ItemCase{"start_level worlds\\level_02.w", AiItem::StartLevel, "worlds\\level_02.w", "", "", 0,
                 false},
        ItemCase{"kill_them_all", AiItem::KillEmAll, "", "", "", 0, false},
        // The keywords accepted with no effect keep what they were given.
        ItemCase{"add_primary_objective >O1", AiItem::AddPrimaryObjective, ">O1", "", "", 0, false},
        ItemCase{"zdrowie 50", AiItem::Zdrowie, "50", "", "", 0, false},
        ItemCase{"if_objective_completed O1", AiItem::IfObjectiveCompleted, "O1", "", "", 0, false},
        ItemCase{"outro", AiItem::Outro, "", "", "", 0, false}));

// Each action line starts a rule that is put in front of pRules, so rules come out newest first,
// while a rule's items are appended in line order. action_once sets bOnce, editor_action sets
// bEditor, and "set early", before any action, is dropped.
TEST(LevelScriptRules, ChainLinksInLineOrderAndRulesNewestFirst) {
    auto ai = Parsed({"level w", "set early", "action first", "if a", "set b", "action_once second",
                      "ifnot c", "editor_action third", "set d", "action fourth", "na_edytor", "print x"});
    // Looking up "W" finds the block opened as "w": block lookup ignores case.
    const strai* b = ai->FindBlock("W");
    ASSERT_NE(b, nullptr);
    std::vector<const strakcje*> rules;
    // Rules chain through pNextRule, separately from the pNext chain of each rule's items.
    for (const strakcje* r = b->pRules; r; r = r->pNextRule)
        rules.push_back(r);
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_STREQ(rules[0]->szName, "fourth");
    EXPECT_EQ(rules[0]->bEditor, 1); // na_edytor marks the rule it follows
    EXPECT_STREQ(rules[1]->szName, "third");
    EXPECT_EQ(rules[1]->bEditor, 1);
    EXPECT_EQ(rules[1]->bOnce, 0);
    EXPECT_STREQ(rules[2]->szName, "second");
    EXPECT_EQ(rules[2]->bOnce, 1);
    EXPECT_EQ(rules[2]->bEditor, 0);
    EXPECT_STREQ(rules[3]->szName, "first");
    EXPECT_EQ(rules[3]->item, AiItem::None);
    // "if a" and "set b" belong to the oldest rule; "set d" went to "third", the rule open at that
    // time.
    const std::vector<const strakcje*> first = Items(rules[3]);
    ASSERT_EQ(first.size(), 2u); // "set early" came before any rule
    EXPECT_EQ(first[0]->item, AiItem::If);
    EXPECT_EQ(first[1]->item, AiItem::Set);
    EXPECT_STREQ(first[1]->szText, "b");
}

// Until a level line opens a block, world keywords, action lines and items are all dropped; the
// later block stays empty.
TEST(LevelScriptRules, ItemsAndWorldKeywordsBeforeALevelAreIgnored) {
    auto ai = Parsed({"level_d early", "no_clip", "action stray", "set x", "level w", "if y"});
    ASSERT_EQ(ai->BlockCount(), 1u);
    const strai* b = ai->FindBlock("w");
    EXPECT_STREQ(b->szLevelD, "");
    EXPECT_EQ(b->bNoClip, 0);
    EXPECT_EQ(b->pRules, nullptr);
    // "if y" follows the level line but no action, so it becomes neither a rule nor an entry in
    // links.
    EXPECT_TRUE(b->links.empty());
}

// A repeated "level a" opens a third block instead of reopening the first, and FindBlock returns
// the newer one. "set x" in block b, with no action open, is dropped.
TEST(LevelScriptRules, ALevelLineEndsTheRuleOfTheBlockBefore) {
    auto ai = Parsed({"level a", "action r", "level b", "set x", "level a", "action s", "set y"});
    EXPECT_EQ(ai->BlockCount(), 3u);
    EXPECT_EQ(ai->FindBlock("b")->pRules, nullptr);
    const strai* a = ai->FindBlock("a"); // the newer block of that world
    ASSERT_NE(a->pRules, nullptr);
    EXPECT_STREQ(a->pRules->szName, "s");
    // The rule "r" stays with the older "a" block, so the newer block holds only "s".
    EXPECT_EQ(a->pRules->pNextRule, nullptr);
}

TEST(LevelScriptBlock, WorldKeywordsSetTheirFields) {
    // Keywords match regardless of case ("LEVEL"), and some are accepted both with and without
    // underscores.
    auto ai = Parsed({"LEVEL worlds\\level_01.w", "level_d The Gate", "loading_screen misc\\loading\\l1.bmp",
                      "level_music music\\gate.ogg", "lensflare flare_1", "map misc\\maps\\l1.bmp",
                      "wyswietlacz_strzelania 10 shots", "MnoznikWidzeniaPostaci 1.5",
                      "Light_Power_Multiplier 0.75", "no_water_specular", "no_stats", "no_clip",
                      "clear_weapons", "high_auto_map", "ex_intro", "poglos", "winter", "rain"});
    // The lookup uses a different case from the script, while szName keeps the spelling as
    // written.
    const strai* b = ai->FindBlock("worlds\\LEVEL_01.W");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->szName, "worlds\\level_01.w");
    EXPECT_STREQ(b->szLevelD, "The Gate");
    EXPECT_STREQ(b->szLoadingScreen, "misc\\loading\\l1.bmp");
    EXPECT_STREQ(b->szMusic, "music\\gate.ogg");
    EXPECT_STREQ(b->szLensFlare, "flare_1");
    EXPECT_STREQ(b->szMap, "misc\\maps\\l1.bmp");
    EXPECT_STREQ(b->szWyswietlaczStrzelania, "10 shots");
    EXPECT_FLOAT_EQ(b->fMnoznikWidzeniaPostaci, 1.5f);
    EXPECT_FLOAT_EQ(b->fLightPowerMultiplier, 0.75f);
    for (uint8_t flag : {b->bNoWaterSpecular, b->bNoStats, b->bNoClip, b->bClearWeapons, b->bHighAutoMap,
                         b->bExIntro, b->bPoglos, b->bWinter, b->bRain})
        EXPECT_EQ(flag, 1);

    // With no world keywords, a block keeps the defaults asserted below: the loading1 screen, a
    // light multiplier of 1 and cleared flags. The underscored spelling of the sight multiplier
    // also sets it.
    auto plain = Parsed({"level w", "Mnoznik_Widzenia_Postaci 2"});
    const strai* d = plain->FindBlock("w");
    EXPECT_STREQ(d->szLoadingScreen, "misc\\loading\\loading1.bmp");
    EXPECT_FLOAT_EQ(d->fLightPowerMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(d->fMnoznikWidzeniaPostaci, 2.0f);
    EXPECT_EQ(d->bWinter, 0);
}

TEST(LevelScriptDeclarations, MakeVariablesOfTheirTypes) {
    // Declarations need no level line. "bool door" and "bool DOOR" give one variable, but "counter
    // clock" and "licznik Clock" give two records, and the newer one is found. A bare "bool" and
    // the unknown line add nothing, blyski_postaci sets a GameAI flag, and "if door" with no level
    // makes no block.
    auto ai = Parsed({"bool door", "bool DOOR", "counter clock", "licznik Clock", "int kills",
                      "blyski_postaci", "bool", "nonsense line here", "if door"});
    EXPECT_EQ(ai->VariableCount(), 4u); // one bool, two counters, one int
    EXPECT_EQ(ai->FindVariable("door")->dwType, strzmienne::BOOL);
    EXPECT_STREQ(ai->FindVariable("clock")->szName, "Clock"); // the newer record
    EXPECT_EQ(ai->FindVariable("clock")->dwType, strzmienne::COUNTER);
    EXPECT_EQ(ai->FindVariable("kills")->dwType, strzmienne::INT);
    // A declared bool starts unset.
    EXPECT_FALSE(ai->IsSet("door"));
    EXPECT_EQ(ai->m_bBlyskiPostaci, 1);
    EXPECT_EQ(ai->BlockCount(), 0u);
}

TEST(LevelScriptKeywords, ALongArgumentIsReportedTooLong) {
    // A 512-character argument fed straight to ParseLine is stored as the marker text, not cut;
    // files read through ReadFile are cut to 255 characters first (see the file test below).
    const std::string line = "print " + std::string(512, 'x');
    auto ai = Parsed({"level w", "action r", line.c_str()});
    const strakcje* l = ItemOf(*ai);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->szText, "_string too long!");
}

// The files: lines, labels, the listing of the folder.
class LevelScriptFiles : public ScratchDirTest {
  protected:
    // The label table is written after the base SetUp, so it exists when g_TextMgr loads;
    // g_TextMgr is process-wide, so TearDown must load it again.
    void SetUp() override {
        ScratchDirTest::SetUp();
        WriteFile("scripts/text_keys.txt", ">L1Name The Gate\n>Hint Crouch here\n");
        g_TextMgr.Load();
    }
    void TearDown() override {
        // The base TearDown runs before the reload, so the reload does not read this test's label
        // table.
        ScratchDirTest::TearDown();
        g_TextMgr.Load(); // the table of the process's own start directory
    }
};

TEST_F(LevelScriptFiles, LinesHaveLabelsReplacedTabsTurnedAndEndsCut) {
    // 520 characters of argument followed by " set dropped" on the same line: the file reader
    // keeps 255 of them and drops the rest of the line, so "set dropped" never becomes an item.
    const std::string longPrint = "print " + std::string(520, 'p') + " set dropped\n";
    // The file mixes tabs, trailing spaces, "\r\n", a lone "\r" ending a line, a known label, an
    // unknown label and the over-long line.
    WriteFile("scripts/ai/level_01.txt", "level\tworlds\\level_01.w  \r\n"
                                         "level_d >L1Name\n"
                                         "action\t\tgate \n"
                                         "print >Hint now\t \n"
                                         "print >NoSuchLabel\r" +
                                             longPrint + "set after\n");
    auto ai = std::make_unique<GameAI>();
    // The path uses backslashes, although the file was written with forward slashes.
    LevelScriptReader(*ai).ReadFile("scripts\\ai\\level_01.txt");
    const strai* b = ai->FindBlock("worlds\\level_01.w");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->szLevelD, "The Gate");
    ASSERT_NE(b->pRules, nullptr);
    EXPECT_STREQ(b->pRules->szName, "gate");
    const std::vector<const strakcje*> items = Items(b->pRules);
    ASSERT_EQ(items.size(), 4u); // the rest of the long line is no line of its own
    EXPECT_STREQ(items[0]->szText, "Crouch here now");
    EXPECT_STREQ(items[1]->szText, ">NoSuchLabel"); // a label not in the table stays as written
    EXPECT_EQ(std::strlen(items[2]->szText), 255u);
    EXPECT_EQ(items[3]->item, AiItem::Set);
    EXPECT_STREQ(items[3]->szText, "after");
}

TEST_F(LevelScriptFiles, ReloadReadsTheTextFilesOfTheFolderInNameOrder) {
    WriteFile("scripts/ai/Level.TXT", "level a\nlevel_d upper\nbool from_upper\n");
    WriteFile("scripts/ai/b.txt", "level_d not_for_a\nlevel a\nlevel_d newer\n");
    WriteFile("scripts/ai/.hidden.txt", "level hidden\n");
    WriteFile("scripts/ai/notes.dat", "level dat\n");
    WriteFile("scripts/ai/x.txt/inner.txt", "level inner\n");
    WriteFile("scripts/ai/bytes.txt", std::string("\0\xff\x01level\0 q\n\x80\x81\n", 15));
    auto ai = std::make_unique<GameAI>();
    // A variable seeded before the reload shows that the reload clears it.
    ai->SetVariable("before", nullptr);
    ai->ReloadScripts();
    EXPECT_EQ(ai->FindVariable("before"), nullptr);
    EXPECT_NE(ai->FindVariable("from_upper"), nullptr);
    // The two blocks are both "a"; the hidden file, the .dat file, the subfolder and the file of
    // stray bytes add none.
    EXPECT_EQ(ai->BlockCount(), 2u);
    EXPECT_STREQ(ai->FindBlock("a")->szLevelD, "newer");
    for (const char* skipped : {"hidden", "dat", "inner", "x.txt"})
        EXPECT_EQ(ai->FindBlock(skipped), nullptr) << skipped;
}

// The scratch folder has no scripts\ai: the reload gives no blocks and prints nothing. The mark is
// printed first, so LinesSince sees only lines printed after it.
TEST_F(LevelScriptFiles, AMissingFolderGivesNoBlocksAndNoMessage) {
    auto ai = std::make_unique<GameAI>();
    const char* mark = "-- missing script folder --";
    g_Console.Print(mark);
    ai->ReloadScripts();
    EXPECT_EQ(ai->BlockCount(), 0u);
    EXPECT_TRUE(support::LinesSince(mark).empty());
}

// SelectWorld matches g_Engine.m_szCurrentWorld against block names regardless of case. It copies
// the block's name, as written in the script, into WorldFileName, and applies the block's light
// multiplier and winter flag; a world with no block leaves CurrentBlock null. All four globals are
// saved and put back.
TEST_F(LevelScriptFiles, SelectWorldTakesTheBlockOfTheRunningWorld) {
    WriteFile("scripts/ai/levels.txt", "level worlds\\Level_01.w\nLight_Power_Multiplier 0.5\nwinter\n");
    support::Restore<float> light(LightPowerMultiplier);
    // The buffers are sized from the globals themselves, so each memcpy copies exactly one whole
    // array.
    char savedFile[sizeof WorldFileName], savedWorld[sizeof g_Engine.m_szCurrentWorld];
    std::memcpy(savedFile, WorldFileName, sizeof savedFile);
    std::memcpy(savedWorld, g_Engine.m_szCurrentWorld, sizeof savedWorld);
    auto ai = std::make_unique<GameAI>();
    ai->ReloadScripts();

    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "WORLDS\\LEVEL_01.W");
    ai->SelectWorld();
    ASSERT_NE(ai->CurrentBlock(), nullptr);
    EXPECT_STREQ(WorldFileName, "worlds\\Level_01.w");
    EXPECT_FLOAT_EQ(LightPowerMultiplier, 0.5f);
    EXPECT_EQ(ai->m_bWinter, 1);

    // The world being started decides, not the configured first world.
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\other.w");
    ai->SelectWorld();
    EXPECT_EQ(ai->CurrentBlock(), nullptr);
    std::memcpy(WorldFileName, savedFile, sizeof savedFile);
    std::memcpy(g_Engine.m_szCurrentWorld, savedWorld, sizeof savedWorld);
}

} // namespace level_script_test
