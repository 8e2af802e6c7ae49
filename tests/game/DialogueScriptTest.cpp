// The dialogue and hero-dialogue scripts as read from files: keywords, lines
// in file order, which record of a name is found, and files that cannot be
// read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "game/story/DialogueMgr.h"
#include "game/story/DialogueScript.h"
#include "sound/SoundWave.h"
#include "tests/game/StoryFixture.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/ConsoleLines.h"

namespace {

namespace fs = std::filesystem;

// The keys of the dialogue's lines from the first on, following the links
// forward, and checked to lead back the same way.
std::vector<std::string> Keys(const strdialogue* d) {
    // Each line's pPrev must be the line visited before it, and its iIndex must be its position
    // counted from 0.
    std::vector<std::string> keys;
    const strdialogueline* last = nullptr;
    for (const strdialogueline* l = dialogue::FirstLine(d); l; l = l->pNext) {
        EXPECT_EQ(l->pPrev, last);
        EXPECT_EQ(l->iIndex, int32_t(keys.size()));
        keys.emplace_back(l->szKey);
        last = l;
    }
    // The record's pLines is its last line, so the forward walk from FirstLine must end on it.
    EXPECT_EQ(last, d->pLines);
    EXPECT_EQ(d->iNumLines, int32_t(keys.size()));
    return keys;
}

// Runs each case in a temporary data folder with allocation tracking on and a console marker
// printed, so each case's messages and allocation counts can be read apart from earlier output.
class DialogueFiles : public soundtest::TempDataDir {
  protected:
    void SetUp() override {
        TempDataDir::SetUp();
        g_bTrackAllocations = true;
        // support::TextSince(kMark) later returns only what was printed after this marker.
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // Records are freed while tracking is still on. Then the setting captured in tracking_,
        // when the fixture was built, comes back.
        list_.FreeAll();
        g_bTrackAllocations = tracking_;
        TempDataDir::TearDown();
    }
    // Writes the text under root_/scripts/<folder>, creating the folders first.
    void Write(const char* folder, const std::string& name, const std::string& text) {
        fs::create_directories(root_ / "scripts" / folder);
        soundtest::WriteFile(root_ / "scripts" / folder / name, soundtest::Bytes(text.begin(), text.end()));
    }
    static constexpr const char* kMark = "-- dialogue scripts --";
    dialogue::ScriptList list_;
    bool tracking_ = g_bTrackAllocations;
};

// text follows the header line "dialogue d", and check receives the record found under that name.
struct DialogueCase {
    const char* name;
    std::string text;
    std::function<void(const strdialogue&)> check;
};

class DialogueKeywords : public DialogueFiles, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(DialogueKeywords, AreStoredAsRead) {
    Write("dialogues", "one.txt", "dialogue d\n" + GetParam().text);
    list_.LoadAll();
    const strdialogue* d = list_.Find("d");
    ASSERT_NE(d, nullptr);
    GetParam().check(*d);
}

// A hundred characters, longer than the 63 that a key or an end action keeps.
const std::string kLongKey(100, 'k');

INSTANTIATE_TEST_SUITE_P(
    Scripts, DialogueKeywords,
    ::testing::Values(
        DialogueCase{"Defaults", "",
                     [](const strdialogue& d) {
                         EXPECT_EQ(d.fVolume, 1.0f);
                         // Without keywords, a record has volume 1, range 36600, no flags, no
                         // lines, and an empty last end phase and end action.
                         EXPECT_EQ(d.fRange, 36600.0f);
                         EXPECT_FALSE(d.bRandom || d.bNoSubtitle || d.bHeroSubtitle);
                         EXPECT_EQ(d.iNumLines, 0);
                         EXPECT_EQ(d.pLines, nullptr);
                         EXPECT_STREQ(d.szEndAction, "");
                         EXPECT_STREQ(d.szEndPhase[2], "");
                     }},
        DialogueCase{"FlagsValuesAndEnds",
                     "RANDOM\nno_subtitle\nHero_Subtitle\nvolume 0.5\nrange   800\n"
                     "on_end_actor0_phase kontakt_idzie\non_end_actor2_phase  sit down  \n"
                     "on_end_action contact_done\n",
                     [](const strdialogue& d) {
                         // Keywords match in any letter case, and runs of spaces after a keyword
                         // are skipped.
                         EXPECT_TRUE(d.bRandom && d.bNoSubtitle && d.bHeroSubtitle);
                         EXPECT_EQ(d.fVolume, 0.5f);
                         EXPECT_EQ(d.fRange, 800.0f);
                         EXPECT_STREQ(d.szEndPhase[0], "kontakt_idzie");
                         // An actor whose end phase is not given keeps an empty one. Trailing
                         // spaces are cut from a value, but inner spaces stay, as in "sit down".
                         EXPECT_STREQ(d.szEndPhase[1], "");
                         EXPECT_STREQ(d.szEndPhase[2], "sit down");
                         EXPECT_STREQ(d.szEndAction, "contact_done");
                     }},
        DialogueCase{"NegativeValuesAreKeptForTheStartToRefuse", "volume -1\nrange 0\n",
                     [](const strdialogue& d) {
                         // Values are stored as written, with no range check at load.
                         EXPECT_EQ(d.fVolume, -1.0f);
                         EXPECT_EQ(d.fRange, 0.0f);
                     }},
        DialogueCase{"WordsThatAreNoNumberAreZero", "volume nan\nrange inf\n",
                     [](const strdialogue& d) {
                         // Words that are not plain numbers read as 0, so "nan" and "inf" give 0
                         // rather than those special values.
                         EXPECT_EQ(d.fVolume, 0.0f);
                         EXPECT_EQ(d.fRange, 0.0f);
                     }},
        DialogueCase{"HugeValuesStayFinite", "range 1" + std::string(60, '0') + "\n",
                     [](const strdialogue& d) { EXPECT_TRUE(std::isfinite(d.fRange)); }},
        DialogueCase{
            "LinesInFileOrderWithTheirActors",
            "actor0 first\nactor2\tsecond \t\nActor1 third\nactor0 fourth\n",
            [](const strdialogue& d) {
                // Tabs and trailing blanks around a key are dropped, "Actor1" counts as actor 1,
                // and lines keep file order with indexes 0 to 3.
                EXPECT_EQ(Keys(&d), (std::vector<std::string>{"first", "second", "third", "fourth"}));
                const int actors[] = {0, 2, 1, 0};
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(dialogue::LineAt(&d, i)->iActor, actors[i]) << i;
                // LineAt gives null past the last line and for a negative index.
                EXPECT_EQ(dialogue::LineAt(&d, 4), nullptr);
                EXPECT_EQ(dialogue::LineAt(&d, -1), nullptr);
            }},
        DialogueCase{"WordsThatOnlyBeginLikeKeywordsAreNotLines",
                     "actor3 a\nactor0x b\nhero0 c\nactor0 d\nrandomly\n",
                     [](const strdialogue& d) {
                         // Only actor0 to actor2 begin a line, and only the whole word random sets
                         // the flag. actor3, actor0x, hero0 and randomly are all ignored in a
                         // dialogue file.
                         EXPECT_EQ(Keys(&d), std::vector<std::string>{"d"});
                         EXPECT_FALSE(d.bRandom);
                     }},
        DialogueCase{"LongKeysAreCutToTheField", "actor0 " + kLongKey + "\non_end_action " + kLongKey + "\n",
                     [](const strdialogue& d) {
                         // The key and the end action are each cut to their first 63 characters.
                         EXPECT_EQ(std::string(d.pLines->szKey), std::string(63, 'k'));
                         EXPECT_EQ(std::string(d.szEndAction), std::string(63, 'k'));
                     }},
        DialogueCase{"ALineWithoutKeyIsStillALine", "actor1\n",
                     [](const strdialogue& d) {
                         // A line keyword with nothing after it still adds a line, with an empty
                         // key.
                         EXPECT_EQ(Keys(&d), std::vector<std::string>{""});
                         EXPECT_EQ(d.pLines->iActor, 1);
                     }}),
    [](const ::testing::TestParamInfo<DialogueCase>& i) { return std::string(i.param.name); });

TEST_F(DialogueFiles, LinesBeforeTheFirstRecordAreSkipped) {
    // Lines and keywords before the first dialogue header belong to no record and are dropped.
    Write("dialogues", "one.txt", "actor0 stray\nrandom\non_end_action stray\ndialogue d\nactor0 kept\n");
    list_.LoadAll();
    const strdialogue* d = list_.Find("d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Keys(d), std::vector<std::string>{"kept"});
    EXPECT_FALSE(d->bRandom);
    EXPECT_STREQ(d->szEndAction, "");
    // No older record means the stray lines did not open a record of their own.
    EXPECT_EQ(d->pOlder, nullptr);
}

// Files are read in listing order and every record goes to the head: the
// latest-loaded record of a name is the one found, case ignored.
TEST_F(DialogueFiles, TheLatestRecordOfANameIsFoundFirst) {
    // a.txt adds talk and then other, and b.txt then adds TALK. The hidden file, the .dat file and
    // the folder named z.txt add nothing.
    Write("dialogues", "a.txt", "dialogue talk\nactor0 from_a\ndialogue other\nactor0 o\n");
    Write("dialogues", "b.txt", "dialogue TALK\nactor0 from_b\nactor1 more\n");
    Write("dialogues", ".hidden.txt", "dialogue talk\nactor0 hidden\n");
    Write("dialogues", "skip.dat", "dialogue talk\nactor0 not_a_script\n");
    fs::create_directories(root_ / "scripts" / "dialogues" / "z.txt");
    list_.LoadAll();
    // Find matches whole names in any case, so "Talk" finds TALK from b.txt, while "tal" finds
    // nothing.
    const strdialogue* found = list_.Find("Talk");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Keys(found), (std::vector<std::string>{"from_b", "more"}));
    std::vector<std::string> names;
    // Head is the newest record, and pOlder leads back through the older ones. Each older record's
    // pNewer points back the other way.
    for (const strdialogue* d = list_.Head(); d; d = d->pOlder) {
        names.emplace_back(d->szName);
        if (d->pOlder) {
            EXPECT_EQ(d->pOlder->pNewer, d);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"TALK", "other", "talk"}));
    EXPECT_EQ(list_.Find("tal"), nullptr);
    EXPECT_EQ(list_.Find(nullptr), nullptr);
    // A null name finds nothing, and FindHero does not search dialogue records.
    EXPECT_EQ(list_.FindHero("talk"), nullptr);
}

TEST_F(DialogueFiles, HeroScriptsHoldLinesAndAnEndAction) {
    // In a hero file, the stray line before the first header and the actor0 line are dropped. A
    // second header with the same name makes a newer record.
    Write("hero_dialogues", "level.txt",
          "hero0 stray\nhero_dialogue h_landing\nhero0 one\nactor0 not_hero\nrandom\nhero1  two  \n"
          "on_end_action landed\nhero_dialogue h_landing\nhero0 newer\n");
    list_.LoadAll();
    const strherodialogue* newer = list_.FindHero("H_LANDING");
    ASSERT_NE(newer, nullptr);
    EXPECT_STREQ(newer->pLines->szKey, "newer");
    // The older record keeps its own lines and end action and is reached through pOlder from the
    // newer one.
    const strherodialogue* d = newer->pOlder;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pNewer, newer);
    EXPECT_STREQ(d->szEndAction, "landed");
    std::vector<std::string> keys;
    std::vector<int> heroes;
    for (const strheroline* l = dialogue::FirstLine(d); l; l = l->pNext) {
        keys.emplace_back(l->szKey);
        heroes.push_back(l->iHero);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(heroes, (std::vector<int>{0, 1}));
    // Find does not search hero records.
    EXPECT_EQ(list_.Find("h_landing"), nullptr);
}

TEST_F(DialogueFiles, MissingFilesAreNamedAndShortNamesSkipped) {
    // A folder named dir.txt cannot be read as a script and gets the same message as a missing
    // file.
    fs::create_directories(root_ / "scripts" / "dialogues" / "dir.txt");
    list_.LoadDialogueScript("scripts\\dialogues\\none.txt");
    list_.LoadHeroScript("scripts\\dialogues\\dir.txt");
    // A three-character name and a null name are passed over without any message.
    list_.LoadDialogueScript("a.t");
    list_.LoadDialogueScript(nullptr);
    const std::string text = support::TextSince(kMark);
    EXPECT_NE(text.find("File scripts\\dialogues\\none.txtdoes not exist!"), std::string::npos) << text;
    EXPECT_NE(text.find("File scripts\\dialogues\\dir.txtdoes not exist!"), std::string::npos) << text;
    EXPECT_EQ(text.find("a.t"), std::string::npos) << text;
    // None of these calls adds a record to either list.
    EXPECT_EQ(list_.Head(), nullptr);
    EXPECT_EQ(list_.HeroHead(), nullptr);
}

TEST_F(DialogueFiles, FreeingReleasesEveryRecord) {
    Write("dialogues", "one.txt", "dialogue d\nactor0 a\nactor1 b\ndialogue e\n");
    // Record e has no lines, so only d's two lines add strdialogueline allocations.
    Write("hero_dialogues", "one.txt", "hero_dialogue h\nhero0 a\n");
    // The game's own lists may hold records of a world an earlier test
    // opened: counted from here.
    const char* const tags[] = {"strdialogue", "strdialogueline", "strherodialogue", "strheroline"};
    uint32_t before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = g_Debug.GetAllocationCount(tags[i]);
    list_.LoadAll();
    EXPECT_EQ(g_Debug.GetAllocationCount("strdialogueline"), before[1] + 2);
    // After FreeAll, every tag is back at the count it had before the load.
    list_.FreeAll();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g_Debug.GetAllocationCount(tags[i]), before[i]) << tags[i];
    EXPECT_EQ(list_.Head(), nullptr);
    EXPECT_EQ(list_.HeroHead(), nullptr);
}

// ---- The manager's scripts and voices ---------------------------------------------------

class DialogueVoices : public story_test::StoryFixture {
  protected:
    // The sound cache is emptied before and after each case, so IsCached reflects only that case's
    // preloads.
    void SetUp() override {
        StoryFixture::SetUp();
        g_SoundCache.Clear();
    }
    void TearDown() override {
        // The manager's scripts are freed before the cache is cleared and the story fixture is
        // torn down.
        g_DialogueMgr.StopAllAndFree();
        g_SoundCache.Clear();
        StoryFixture::TearDown();
    }
    void Put(const std::string& path, const std::string& text) {
        fs::create_directories((root_ / path).parent_path());
        soundtest::WriteFile(root_ / path, Bytes(text));
    }
    // Writes a short 16-bit wave at the path for the voice search to find.
    void Voice(const std::string& path) {
        fs::create_directories((root_ / path).parent_path());
        soundtest::WriteFile(root_ / path, soundtest::Wave16(1, 2205));
    }
};

// The voice folders in the order they are searched; the last is named even
// when it holds nothing.
TEST_F(DialogueVoices, TheFirstFolderHoldingTheKeyGivesTheFile) {
    // all is in all three folders, hero_and_dialogues is in Dialogues and Hero, and dialogues is
    // only in Dialogues.
    Voice("voices/Dialogues/all.wav");
    Voice("voices/Hero/all.wav");
    Voice("voices/other/all.wav");
    Voice("voices/Dialogues/hero_and_dialogues.wav");
    Voice("voices/Hero/hero_and_dialogues.wav");
    Voice("voices/Dialogues/dialogues.wav");
    const struct {
        const char* key;
        bool found;
        const char* path;
    } cases[] = {
        {"all", true, "voices\\other\\all.wav"},
        {"HERO_and_dialogues", true, "voices\\Hero\\HERO_and_dialogues.wav"},
        {"dialogues", true, "voices\\Dialogues\\dialogues.wav"},
        {"none", false, "voices\\Dialogues\\none.wav"},
    };
    // The results give the search order other, Hero, Dialogues. The key keeps its letter case in
    // the path, and a miss returns false with the Dialogues path still written.
    for (const auto& c : cases) {
        char path[128];
        EXPECT_EQ(dialogue::FindVoiceFile(c.key, path, sizeof path), c.found) << c.key;
        EXPECT_STREQ(path, c.path);
    }
}

TEST_F(DialogueVoices, AWorldsOpenReadsTheScriptsAndItsCloseFreesThem) {
    Put("scripts/dialogues/level.txt", "dialogue talk\nactor0 a\n");
    Put("scripts/hero_dialogues/level.txt", "hero_dialogue h\nhero0 b\n");
    // Loading twice leaves one record of talk, with no older copy behind it.
    g_DialogueMgr.LoadDialogues();
    g_DialogueMgr.LoadDialogues();
    ASSERT_NE(g_DialogueMgr.m_Scripts.Find("talk"), nullptr);
    EXPECT_EQ(g_DialogueMgr.m_Scripts.Find("talk")->pOlder, nullptr);
    EXPECT_NE(g_DialogueMgr.m_Scripts.FindHero("h"), nullptr);
    g_DialogueMgr.StopAllAndFree();
    // StopAllAndFree empties both the dialogue list and the hero list.
    EXPECT_EQ(g_DialogueMgr.m_Scripts.Head(), nullptr);
    EXPECT_EQ(g_DialogueMgr.m_Scripts.HeroHead(), nullptr);
}

TEST_F(DialogueVoices, PreloadingCachesEveryLinesVoiceThatExists) {
    Put("scripts/dialogues/level.txt", "dialogue talk\nactor0 one\nactor1 missing\nactor0 two\n");
    Put("scripts/hero_dialogues/level.txt", "hero_dialogue h\nhero0 three\n");
    Voice("voices/other/one.wav");
    Voice("voices/Dialogues/two.wav");
    Voice("voices/Hero/three.wav");
    g_DialogueMgr.LoadDialogues();
    // An unknown name and a null hero name cache nothing.
    g_DialogueMgr.PreloadDialogueSounds("nothing");
    g_DialogueMgr.PreloadHeroDialogueSounds(nullptr);
    EXPECT_FALSE(g_SoundCache.IsCached("voices\\other\\one.wav"));
    // Names match in any case. The line named missing has no voice and is passed over, while one
    // and two are cached from their folders.
    g_DialogueMgr.PreloadDialogueSounds("TALK");
    EXPECT_TRUE(g_SoundCache.IsCached("voices\\other\\one.wav"));
    EXPECT_TRUE(g_SoundCache.IsCached("voices\\Dialogues\\two.wav"));
    // The hero voice is cached only by the hero preload.
    EXPECT_FALSE(g_SoundCache.IsCached("voices\\Hero\\three.wav"));
    g_DialogueMgr.PreloadHeroDialogueSounds("h");
    EXPECT_TRUE(g_SoundCache.IsCached("voices\\Hero\\three.wav"));
}

} // namespace
