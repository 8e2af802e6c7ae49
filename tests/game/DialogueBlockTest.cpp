// The dialogues' block of saved games: what it writes byte by byte, that
// every block it writes reads back the same, the blocks it refuses, and the
// dialogues a loaded block starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "app/SaveCheck.h"
#include "game/story/DialogueBlock.h"
#include "game/story/DialogueMgr.h"
#include "tests/support/ConsoleLines.h"
#include "tests/world/WorldFixture.h"
#include "world/ObjectApi.h"

namespace {

using dialogue::SavedDialogues;
using Bytes = std::vector<uint8_t>;

// The block is written to a temporary file, and ftell after the write gives its length, because
// the write leaves the position at the end. The file is then rewound and read back in full, so the
// result is exactly the bytes WriteBlock produced.
Bytes Write(const SavedDialogues& block) {
    std::FILE* f = std::tmpfile();
    dialogue::WriteBlock(f, block);
    Bytes out(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

// The bytes read as a block: the Walk's problem (null when taken), with
// whether bytes were left over.
const char* Read(const Bytes& bytes, SavedDialogues& to, bool* rest = nullptr) {
    std::FILE* f = std::tmpfile();
    // Empty input writes nothing, so the reader meets the end of the file at once.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    savecheck::Walk w(f);
    dialogue::ReadBlock(w, to);
    // One more fgetc after ReadBlock shows whether the block stopped short of the end of the
    // bytes. The flag is only set when the caller passes a place for it.
    if (rest) *rest = std::fgetc(f) != EOF;
    std::fclose(f);
    return w.Problem();
}

// snprintf cuts a name that is too long to fit the buffer and always ends it with a terminator.
void Name(dialogue::SavedName& n, const char* name) {
    n.bPresent = true;
    std::snprintf(n.szName, sizeof n.szName, "%s", name);
}

// Marks the slot present and returns it, so the caller can go on to name its actors or its object.
dialogue::SavedSlot& Slot(SavedDialogues& b, int i, const char* name) {
    b.slots[i].bPresent = true;
    std::snprintf(b.slots[i].szDialogue, sizeof b.slots[i].szDialogue, "%s", name);
    return b.slots[i];
}

// Appends a four-byte length, low byte first, then the characters with no terminator. For example,
// "talk" becomes 4,0,0,0,'t','a','l','k'.
void Append(Bytes& b, const std::string& s) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(s.size() >> (8 * i)));
    b.insert(b.end(), s.begin(), s.end());
}

TEST(DialogueBlock, AnIdleManagerWritesSevenZeroBytes) {
    // There is one zero flag for each of the six slots and one for the hero, as the NoHeroByte
    // refusal also shows.
    EXPECT_EQ(Write(SavedDialogues{}), Bytes(7, 0));
}

TEST(DialogueBlock, APresentSlotCarriesItsNamesInOrder) {
    SavedDialogues b{};
    dialogue::SavedSlot& s = Slot(b, 1, "talk");
    Name(s.actors[0], "kontakt");
    Name(s.actors[2], "fake_hero");
    Name(b.hero, "h_landing");
    // Slot 0 is absent and gives only its zero flag; slot 1 is present and its dialogue name
    // follows.
    Bytes want = {0, 1};
    Append(want, "talk");
    // Each actor gets a flag of its own, with its name only when the flag is set. Here actor 0 is
    // present, actor 1 is absent and actor 2 is present.
    want.push_back(1);
    Append(want, "kontakt");
    want.push_back(0);
    want.push_back(1);
    Append(want, "fake_hero");
    // The object flag comes after the actors, then the absent flags of the four later slots, then
    // the hero flag.
    want.insert(want.end(), {0, 0, 0, 0, 0}); // no object, slots 2-5
    want.push_back(1);
    Append(want, "h_landing");
    EXPECT_EQ(Write(b), want);
}

// name becomes the gtest parameter name; make builds the block to write.
struct RoundTripCase {
    const char* name;
    SavedDialogues (*make)();
};

class DialogueBlockRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(DialogueBlockRoundTrip, ReadsBackWhatItWrote) {
    const SavedDialogues written = GetParam().make();
    SavedDialogues read;
    // The read block is filled with 0xAB first, so any field the reader fails to set cannot match
    // the written block by chance through zeros.
    std::memset(&read, 0xAB, sizeof read);
    bool rest = true;
    ASSERT_EQ(Read(Write(written), read, &rest), nullptr);
    EXPECT_FALSE(rest);
    for (int i = 0; i < dialogue::MAX_ACTIVE_DIALOGUES; ++i) {
        const dialogue::SavedSlot &w = written.slots[i], &r = read.slots[i];
        ASSERT_EQ(r.bPresent, w.bPresent) << i;
        // For an absent slot only its flag is compared; none of its other fields are checked.
        if (!w.bPresent) continue;
        EXPECT_STREQ(r.szDialogue, w.szDialogue);
        for (int k = 0; k < dialogue::NUM_ACTORS; ++k) {
            EXPECT_EQ(r.actors[k].bPresent, w.actors[k].bPresent) << i << " " << k;
            // Names are compared even for absent actors, whose written names are empty. So the
            // reader must leave an empty name there, not the 0xAB fill.
            EXPECT_STREQ(r.actors[k].szName, w.actors[k].szName) << i << " " << k;
        }
        EXPECT_EQ(r.object.bPresent, w.object.bPresent);
        EXPECT_STREQ(r.object.szName, w.object.szName);
    }
    EXPECT_EQ(read.hero.bPresent, written.hero.bPresent);
    EXPECT_STREQ(read.hero.szName, written.hero.szName);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DialogueBlockRoundTrip,
                         ::testing::Values(RoundTripCase{"Idle", [] { return SavedDialogues{}; }},
                                           RoundTripCase{"CharactersObjectAndHero",
                                                         [] {
                                                             SavedDialogues b{};
                                                             dialogue::SavedSlot& s =
                                                                 Slot(b, 0, "contact_talk");
                                                             Name(s.actors[0], "kontakt");
                                                             Name(s.actors[1], "fake_hero");
                                                             Name(Slot(b, 3, "radio_chat").object, "radio");
                                                             Name(b.hero, "h_landing");
                                                             return b;
                                                         }},
                                           RoundTripCase{"EverySlotWithLongestNames",
                                                         [] {
                                                             SavedDialogues b{};
                                                             // A 63-character name reads back, while the NameOf64
                                                             // refusal shows that one character more is refused.
                                                             const std::string n(63, 'n');
                                                             for (int i = 0; i < 6; ++i) {
                                                                 dialogue::SavedSlot& s =
                                                                     Slot(b, i, n.c_str());
                                                                 for (auto& a : s.actors)
                                                                     Name(a, n.c_str());
                                                                 Name(s.object, n.c_str());
                                                             }
                                                             return b;
                                                         }},
                                           RoundTripCase{"EmptyNames",
                                                         [] {
                                                             SavedDialogues b{};
                                                             // An empty name is written as a zero length with no
                                                             // characters, and it must still come back as present
                                                             // and empty. Slot 5 is the last slot.
                                                             Name(Slot(b, 5, "").actors[1], "");
                                                             Name(b.hero, "");
                                                             return b;
                                                         }}),
                         [](const auto& i) { return std::string(i.param.name); });

struct RefusalCase {
    const char* name;
    Bytes (*make)();
    // why is the exact problem text that the Walk must report.
    const char* why;
};

class DialogueBlockRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DialogueBlockRefusal, IsRefusedWhole) {
    SavedDialogues read;
    const char* why = Read(GetParam().make(), read);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, GetParam().why);
}

// Byte 0 is slot 0's flag, bytes 1 to 4 hold the length of "talk", bytes 5 to 8 hold its
// characters and byte 9 is actor 0's flag. The later refusals cut or change this block at those
// offsets.
Bytes OneSlot() {
    SavedDialogues b{};
    dialogue::SavedSlot& s = Slot(b, 0, "talk");
    Name(s.actors[0], "kontakt");
    Name(b.hero, "h");
    return Write(b);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DialogueBlockRefusal,
    ::testing::Values(RefusalCase{"Empty", [] { return Bytes{}; }, savecheck::kEndsEarly},
                      RefusalCase{"NoHeroByte", [] { return Bytes(6, 0); }, savecheck::kEndsEarly},
                      RefusalCase{"SlotByteTwo",
                                  [] {
                                      Bytes b(7, 0);
                                      // Byte 2 is slot 2's flag; 2 is neither 0 nor 1.
                                      b[2] = 2;
                                      return b;
                                  },
                                  dialogue::kNotAFlag},
                      RefusalCase{"HeroByteOf255",
                                  [] {
                                      Bytes b(7, 0);
                                      // Byte 6 is the hero flag, after the six slot flags.
                                      b[6] = 255;
                                      return b;
                                  },
                                  dialogue::kNotAFlag},
                      RefusalCase{"ActorByteTwo",
                                  [] {
                                      Bytes b = OneSlot();
                                      // 1 + 4 + 4 = 9 lands on actor 0's flag.
                                      b[1 + 4 + 4] = 2; // after the slot byte and "talk"
                                      return b;
                                  },
                                  dialogue::kNotAFlag},
                      RefusalCase{"NameOf64",
                                  [] {
                                      Bytes b = {1};
                                      Append(b, std::string(64, 'n'));
                                      // The ten trailing zeros give enough bytes for the rest of
                                      // the block, so the only thing that can trip the read is the
                                      // length of 64.
                                      b.insert(b.end(), 10, 0);
                                      return b;
                                  },
                                  savecheck::kNameTooLong},
                      RefusalCase{"HugeLength",
                                  [] { return Bytes{0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}; },
                                  savecheck::kNameTooLong},
                      RefusalCase{"CutInsideAName",
                                  [] {
                                      Bytes b = OneSlot();
                                      // Twelve bytes keep actor 0's flag at byte 9 and only two of
                                      // the four length bytes of "kontakt".
                                      b.resize(12);
                                      return b;
                                  },
                                  savecheck::kEndsEarly},
                      RefusalCase{"CutBeforeTheHeroName",
                                  [] {
                                      Bytes b = OneSlot();
                                      // Dropping the last byte removes the hero name's only
                                      // character, so its length of 1 has nothing to read.
                                      b.resize(b.size() - 1);
                                      return b;
                                  },
                                  savecheck::kEndsEarly}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- What a loaded block starts ----------------------------------------------------------

class DialogueBlockStart : public WorldTest {
  protected:
    // Writes the dialogue and hero dialogue scripts that the tests start by name, and loads them
    // into the global manager. kMark is printed last, so TextSince sees only console lines written
    // by the test itself.
    void SetUp() override {
        WorldTest::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "scripts" / "dialogues");
        fs::create_directories(dir_ / "scripts" / "hero_dialogues");
        std::ofstream(dir_ / "scripts" / "dialogues" / "block.txt")
            << "dialogue contact_talk\nactor0 c1\nactor1 c2\nactor0 c3\n"
               "dialogue radio_chat\nactor0 r1\nactor0 r2\n";
        std::ofstream(dir_ / "scripts" / "hero_dialogues" / "block.txt")
            << "hero_dialogue h_landing\nhero0 h1\n";
        g_DialogueMgr.LoadDialogues();
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // The manager and the character table are global, so the dialogues are stopped and freed.
        // The slots this test filled are reset before the world goes down.
        g_DialogueMgr.StopAllAndFree();
        for (int slot : used_)
            g_PostacMgr.m_Postacie[size_t(slot)] = strpostac{};
        WorldTest::TearDown();
    }
    // Clears the table slot before naming it, and records the index so TearDown resets it.
    strpostac* Put(int slot, const char* name) {
        strpostac& p = g_PostacMgr.m_Postacie[size_t(slot)];
        p = strpostac{};
        p.bUsed = true;
        std::snprintf(p.szName, sizeof p.szName, "%s", name);
        used_.push_back(slot);
        return &p;
    }
    static const strActiveDialogue& Running(int i) { return g_DialogueMgr.m_ActiveDialogues[i]; }
    static constexpr const char* kMark = "-- dialogue block --";
    std::vector<int> used_;
};

// Names no world of the other tests gives a character, which may stay in
// the table after them.
TEST_F(DialogueBlockStart, CharactersFoundByNameSpeakWithTheMissingOnesNull) {
    // The stored names differ in case from the saved ones, so a match shows that character lookup
    // ignores case.
    strpostac* contact = Put(3, "Block_Contact");
    strpostac* hero = Put(4, "block_double");
    // An object named like the saved one exists, yet hSpeaker stays null, because found characters
    // take precedence over the object.
    Make(OT_LIGHT, {}, "radio");
    SavedDialogues b{};
    dialogue::SavedSlot& s = Slot(b, 2, "contact_talk");
    Name(s.actors[0], "block_contact");
    Name(s.actors[1], "block_gone");
    Name(s.actors[2], "BLOCK_DOUBLE");
    Name(s.object, "radio");
    dialogue::StartSaved(b);
    // The dialogue was saved in slot 2 but starts in slot 0.
    ASSERT_TRUE(Running(0).bActive) << "the first free slot, whatever the saved one";
    EXPECT_STREQ(Running(0).pDialogue->szName, "contact_talk");
    EXPECT_EQ(Running(0).pActors[0], contact);
    EXPECT_EQ(Running(0).pActors[1], nullptr);
    EXPECT_EQ(Running(0).pActors[2], hero);
    EXPECT_EQ(Running(0).hSpeaker, nullptr);
    EXPECT_EQ(Running(0).pLine->iIndex, 0);
    EXPECT_FALSE(Running(1).bActive);
    // The block has no hero name, so no hero dialogue starts.
    EXPECT_FALSE(g_DialogueMgr.m_bHeroActive);
}

TEST_F(DialogueBlockStart, WithoutCharactersTheObjectSpeaks) {
    ObjectRecord* radio = Make(OT_LIGHT, {}, "radio");
    SavedDialogues b{};
    dialogue::SavedSlot& s = Slot(b, 0, "radio_chat");
    Name(s.actors[0], "block_nobody");
    // The saved actor is not found. "Radio" still finds the object made as "radio", which then
    // becomes the speaker.
    Name(s.object, "Radio");
    Name(b.hero, "h_landing");
    dialogue::StartSaved(b);
    ASSERT_TRUE(Running(0).bActive);
    EXPECT_STREQ(Running(0).pDialogue->szName, "radio_chat");
    EXPECT_EQ(Running(0).hSpeaker, radio);
    ASSERT_TRUE(g_DialogueMgr.m_bHeroActive);
    EXPECT_STREQ(g_DialogueMgr.m_pHeroDialogue->szName, "h_landing");
}

// Neither saved dialogue has a character or object that exists, so nothing starts and each one
// gets its own console line.
TEST_F(DialogueBlockStart, NeitherCharactersNorObjectIsNamed) {
    SavedDialogues b{};
    Name(Slot(b, 0, "lost").actors[0], "block_nobody");
    Name(Slot(b, 5, "orphan").object, "no_object");
    dialogue::StartSaved(b);
    for (const strActiveDialogue& d : g_DialogueMgr.m_ActiveDialogues)
        EXPECT_FALSE(d.bActive);
    const std::string text = support::TextSince(kMark);
    EXPECT_NE(text.find("Dialogue load - no actors nor object for dialogue lost!"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Dialogue load - no actors nor object for dialogue orphan!"), std::string::npos)
        << text;
}

// What a running game saves is what a load starts again: the slots by name,
// each from its first line.
TEST_F(DialogueBlockStart, RunningDialoguesSaveByNameAndLoadFromTheirFirstLine) {
    strpostac* contact = Put(3, "block_contact");
    strpostac* hero = Put(4, "block_double");
    ObjectRecord* radio = Make(OT_LIGHT, {}, "radio");
    StartDialogue("contact_talk", contact, hero, nullptr);
    g_DialogueMgr.StartObjectDialogue("radio_chat", radio);
    StartHeroDialogue("h_landing");
    strActiveDialogue& talk = g_DialogueMgr.m_ActiveDialogues[0];
    // The dialogue is moved two lines ahead, so the restart at index 0 below shows that the line
    // position is not saved.
    talk.pLine = talk.pLine->pNext->pNext; // into its third line
    const SavedDialogues saved = g_DialogueMgr.Saved();
    SavedDialogues read{};
    ASSERT_EQ(Read(Write(saved), read), nullptr);
    // Writing the read block again gives the same bytes, so a save that is loaded and saved again
    // does not drift.
    EXPECT_EQ(Write(read), Write(saved));
    EXPECT_STREQ(read.slots[0].szDialogue, "contact_talk");
    // StartDialogue's second character is saved as actor 1; the null third argument leaves actor 2
    // absent.
    EXPECT_STREQ(read.slots[0].actors[1].szName, "block_double");
    EXPECT_FALSE(read.slots[0].actors[2].bPresent);
    EXPECT_FALSE(read.slots[0].object.bPresent);
    EXPECT_STREQ(read.slots[1].object.szName, "radio");
    EXPECT_FALSE(read.slots[1].actors[0].bPresent);
    EXPECT_TRUE(read.hero.bPresent);

    // Everything is stopped first, so whatever runs afterward was started by StartSaved.
    g_DialogueMgr.StopAll();
    dialogue::StartSaved(read);
    ASSERT_TRUE(Running(0).bActive);
    EXPECT_EQ(Running(0).pLine->iIndex, 0) << "a load starts again at line 1";
    EXPECT_EQ(Running(0).pActors[1], hero);
    EXPECT_EQ(Running(1).hSpeaker, radio);
    EXPECT_TRUE(g_DialogueMgr.m_bHeroActive);
}

} // namespace
