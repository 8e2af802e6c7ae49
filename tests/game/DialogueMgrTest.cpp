// Running dialogues on the arena with the test character: who speaks each
// line and how (subtitle or bubble, voice and its loudness, the face and
// the talking byte), the slots' frame, the endings and the stops, the hero
// dialogue, and the starts that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/story/DialogueBlock.h"
#include "game/story/DialogueMgr.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "tests/actors/PostacArena.h"
#include "tests/support/PanelShown.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace dialogue_mgr_test {

namespace {

// The level's voices and texts (L1...) spoken by the tests' own dialogues.
constexpr const char* kDialogues = R"(dialogue t_talk
on_end_actor0_phase drugi
on_end_action t_end_object
actor0 L1D01
actor1 L1D02
actor0 L1D03

dialogue t_random
random
actor0 L1R01
actor0 L1R02
actor1 L1R03

dialogue t_hero_subtitle
hero_subtitle
actor0 L1D01

dialogue t_missing_voice
actor0 no_such_voice
actor0 L1D04

dialogue t_empty

dialogue t_object
random
on_end_action t_end_object
actor0 L1R01
actor0 L1R02

dialogue t_quiet
volume 0
actor0 L1R01

dialogue t_nowhere
range -5
actor0 L1R01
)";

// The hero dialogues: t_hero's end action names an object the level does not hold, so with Debug
// set its lookup is printed, and t_hero_silent opens with a voice key that neither the sound files
// nor the text table know.
constexpr const char* kHeroDialogues = R"(hero_dialogue t_hero
on_end_action t_hero_end
hero0 L1H01
hero1 L1H02

hero_dialogue t_hero_silent
hero0 no_such_voice
hero0 L1H02
)";

// Builds on the character arena: the dialogue files are written once for the suite, then reloaded
// before each test. Each test starts with the dead-player and failed-mission flags cleared and a
// fixed frame time, and TearDown stops every dialogue before the objects and characters it may
// point at are deleted.
class DialogueRun : public support::PostacArena {
  protected:
    // The base suite setup runs first, because it creates the data directory the two files are
    // written into.
    static void SetUpTestSuite() {
        PostacArena::SetUpTestSuite();
        // Binary mode writes the raw string's line ends unchanged, so the parsed text does not
        // depend on the platform's newline translation.
        std::ofstream(data_->Dir() / "scripts" / "dialogues" / "zz_test.txt", std::ios::binary) << kDialogues;
        std::ofstream(data_->Dir() / "scripts" / "hero_dialogues" / "zz_test.txt", std::ios::binary)
            << kHeroDialogues;
    }
    // The base SetUp runs first so the arena exists. The sound check comes next because the tests
    // read each slot's pSound. Leftover sounds are dropped so no earlier voice counts as playing,
    // and the files are reloaded so every test sees all the dialogues.
    void SetUp() override {
        PostacArena::SetUp();
        ASSERT_NE(g_SoundMgr.Device(), nullptr) << "the voices need a sound device, silent or not";
        g_SoundMgr.DeleteAllSounds();
        support::ClearPanelText();
        g_DialogueMgr.LoadDialogues();
        // Refusal cases raise these flags; clearing them here keeps a leftover from refusing every
        // start in the next test.
        PlayerDead = MissionFailed = 0;
        // At 0.05 s a frame, a few Update calls never run out a timed pause; the random test
        // raises it to 1.0 to count whole seconds.
        g_MainGame.m_fFrameTime = 0.05;
    }
    // Order matters: dialogues stop while their speakers still exist, the double flag that Pair
    // set is cleared, the test's markers go before the arena, and sounds are dropped last, after
    // every stop.
    void TearDown() override {
        g_DialogueMgr.StopAllAndFree();
        for (strpostac& p : g_PostacMgr.m_Postacie)
            p.bFakeHero = 0;
        for (ObjectRecord* h : objects_)
            g_Engine.DeleteObject(h);
        PostacArena::TearDown();
        g_SoundMgr.DeleteAllSounds();
    }

    // A reference straight into the manager's slot array; the index is not checked, and the tests
    // use 0 to 5.
    static strActiveDialogue& Slot(int i) { return g_DialogueMgr.m_ActiveDialogues[i]; }
    // The slot's voice ends as if it had played out, and a frame follows.
    static void LineEnds(int i) {
        if (Slot(i).pSound) g_SoundMgr.StopSound(Slot(i).pSound);
        g_DialogueMgr.Update();
    }
    // The same for the single hero voice, which lives outside the slots.
    static void HeroLineEnds() {
        if (g_DialogueMgr.m_pHeroSound) g_SoundMgr.StopSound(g_DialogueMgr.m_pHeroSound);
        g_DialogueMgr.Update();
    }
    // The text table keys a line by its key prefixed with ">", so this gives the exact text a
    // bubble or subtitle should show.
    static std::string Text(const char* key) { return g_TextMgr.GetText((std::string(">") + key).c_str()); }
    // An empty string stands in for a missing line, so the string checks never receive a null
    // pointer.
    static const char* Key(int i) { return Slot(i).pLine ? Slot(i).pLine->szKey : ""; }
    // The current animation of the character's first object, which the dialogue switches between
    // its talking and silent faces.
    static const char* Face(const strpostac* p) { return p->hObjects[0]->szAnimation; }
    // Makes a marker mesh at the given point (by default 300 along z) to speak object dialogues.
    // It is kept in objects_ so TearDown deletes it, and it returns null after a failed creation
    // so callers can stop early.
    ObjectRecord* Radio(const char* name, const math::Vec3& at = {0, 64, 300}) {
        ObjectRecord* h = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data());
        EXPECT_NE(h, nullptr);
        if (!h) return nullptr;
        SetObjectName(h, name);
        objects_.push_back(h);
        return h;
    }
    // Two characters near the player: the contact and the hero's double.
    void Pair() {
        // The contact stands at z 256 and the double 64 to its side, both close enough to the
        // player for full-volume voices.
        contact_ = Make("ramowy", "kontakt", {0, 0, 256});
        double_ = Make("ramowy", "fake_hero", {64, 0, 256});
        ASSERT_TRUE(contact_ && double_);
        // The double flag makes this character's lines flat, full-volume subtitles, as the first
        // test checks.
        double_->bFakeHero = 1;
    }

    // texts_ keeps the text table loaded for the test. kept_ is built on the frame time and Debug,
    // the two globals these tests overwrite.
    support::TextTableLoaded texts_;
    support::Restore<double, uint32_t> kept_{g_MainGame.m_fFrameTime, Debug};
    // The markers Radio made. A test that deletes one itself erases it here, so TearDown does not
    // delete it twice.
    std::vector<ObjectRecord*> objects_;
    // Set by Pair or directly by a test; otherwise null, and the parameterised stops receive them
    // as they are.
    strpostac* contact_ = nullptr;
    strpostac* double_ = nullptr;
};

// ---- A dialogue from its first line to its end -------------------------------------------

TEST_F(DialogueRun, EachLineSpeaksInTurnAndTheEndSetsThePhasesAndFiresTheAction) {
    // The listener stands on the other side of the contact and takes part only as actor 2, with no
    // lines of its own.
    Pair();
    strpostac* listener = Make("ramowy", "sluchacz", {-64, 0, 256});
    Debug = 1; // the end action's missing object is named then
    // The three characters fill actor0, actor1 and actor2; t_talk's lines alternate between actor0
    // and actor1.
    StartDialogue("t_talk", contact_, double_, listener);
    ASSERT_TRUE(Slot(0).bActive);

    // The contact: a bubble over his head, a 3D voice, his jaw moving.
    EXPECT_STREQ(Key(0), "L1D01");
    EXPECT_EQ(support::BubbleShown(contact_), Text("L1D01"));
    ASSERT_NE(Slot(0).pSound, nullptr);
    EXPECT_STREQ(Slot(0).pSound->szName, "voices\\Dialogues\\L1D01.wav");
    EXPECT_EQ(Slot(0).pSound->b3D, 1);
    EXPECT_EQ(Slot(0).pSound->bVoice, 1);
    EXPECT_STREQ(Face(contact_), "glowa_gada");
    EXPECT_EQ(contact_->bTalking, 1);
    EXPECT_EQ(contact_->bFacePoint, 0) << "the speaker looks at no one";
    EXPECT_EQ(listener->bFacePoint, 1) << "the others look at his eyes";
    EXPECT_EQ(double_->bFacePoint, 0) << "the hero's double turns to no one";

    // With the voice still playing, a frame leaves the line in place: a line changes when its
    // voice ends, not after a time.
    g_DialogueMgr.Update();
    EXPECT_STREQ(Key(0), "L1D01") << "nothing moves on while the voice plays";

    // The hero's double: a subtitle without speaker, a flat voice at full
    // loudness, no jaw.
    LineEnds(0);
    // L1D02 belongs to actor1, the double, so its manner of speech differs from the contact's.
    EXPECT_STREQ(Key(0), "L1D02");
    EXPECT_STREQ(Face(contact_), "glowa_nie_gada");
    EXPECT_EQ(contact_->bTalking, 0);
    EXPECT_FALSE(support::HasBubble(contact_)) << "the finished speaker leaves the HUD";
    EXPECT_EQ(support::SubtitleShown(), Text("L1D02"));
    ASSERT_NE(Slot(0).pSound, nullptr);
    EXPECT_EQ(Slot(0).pSound->b3D, 0);
    EXPECT_FLOAT_EQ(Slot(0).pSound->fVolumeFactor, 1.0f);
    EXPECT_EQ(double_->bTalking, 1);
    // The double is marked as talking, yet its face is never switched to the talking animation.
    EXPECT_STRNE(Face(double_), "glowa_gada");

    LineEnds(0);
    // Back to actor0; the phase is still the default here, so the end phase comes only with the
    // end.
    EXPECT_STREQ(Key(0), "L1D03");
    EXPECT_EQ(Slot(0).pLine->iSpeaker, 0);
    EXPECT_STREQ(contact_->szPhase, "stoi");

    // Marks the console so the search below reads only what the last line's end prints.
    g_Console.Print(support::kMark);
    // The last voice ends: the slot frees, actor 0 takes the end phase, and the end action looks
    // for t_end_object, which is absent and is therefore named on the console.
    LineEnds(0);
    EXPECT_FALSE(Slot(0).bActive);
    EXPECT_STREQ(contact_->szPhase, "drugi") << "actor 0's end phase";
    EXPECT_STREQ(listener->szPhase, "stoi") << "actor 2 has none";
    EXPECT_EQ(contact_->bTalking, 0);
    EXPECT_NE(Printed().find("nie znaleziono obiektu t_end_object"), std::string::npos) << Printed();
}

// Every way a dialogue is cut short ends the talk without its endings.
struct StopCase {
    // The name becomes the test's suffix; stop cuts the running t_talk short in one way.
    const char* name;
    void (*stop)(strpostac* contact, strpostac* other);
};

class DialogueStops : public DialogueRun, public ::testing::WithParamInterface<StopCase> {};

// Each case starts t_talk with the contact and the double, cuts it short, and checks that the slot
// is cleared with none of the dialogue's endings applied.
TEST_P(DialogueStops, EndTheTalkWithoutEndPhasesOrEndAction) {
    Pair();
    Debug = 1;
    StartDialogue("t_talk", contact_, double_, nullptr);
    ASSERT_TRUE(Slot(0).bActive);
    // Only what the stop prints is searched for the end action's name.
    g_Console.Print(support::kMark);
    GetParam().stop(contact_, double_);
    EXPECT_FALSE(Slot(0).bActive);
    EXPECT_EQ(Slot(0).pDialogue, nullptr);
    EXPECT_EQ(Slot(0).pSound, nullptr);
    EXPECT_STRNE(contact_->szPhase, "drugi");
    EXPECT_EQ(double_->bTalking, 0);
    EXPECT_EQ(Printed().find("t_end_object"), std::string::npos) << Printed();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, DialogueStops,
    ::testing::Values(
        StopCase{"StoppedWithTheActor",
                 [](strpostac* c, strpostac*) { g_DialogueMgr.StopDialoguesWithActor(c, false); }},
        StopCase{"TheSpeakerWalksOff",
                 [](strpostac* c, strpostac*) {
                     // The speaker walks only across the frame in which his voice ends; that frame
                     // stops the dialogue instead of moving on to L1D02. The flag is cleared
                     // afterwards so the character is left standing.
                     c->bWalkingPath = 1;
                     if (g_DialogueMgr.m_ActiveDialogues[0].pSound)
                         g_SoundMgr.StopSound(g_DialogueMgr.m_ActiveDialogues[0].pSound);
                     g_DialogueMgr.Update();
                     c->bWalkingPath = 0;
                 }},
        StopCase{"TheSpeakerRidesOff",
                 [](strpostac* c, strpostac*) {
                     // The same as walking off, with the riding flag across the frame in which the
                     // voice ends.
                     c->bRiding = 1;
                     if (g_DialogueMgr.m_ActiveDialogues[0].pSound)
                         g_SoundMgr.StopSound(g_DialogueMgr.m_ActiveDialogues[0].pSound);
                     g_DialogueMgr.Update();
                     c->bRiding = 0;
                 }},
        StopCase{"AnActorJoinsAnotherDialogue",
                 [](strpostac*, strpostac* d) {
                     // The double starting t_random on its own takes it out of t_talk, whose freed
                     // slot 0 the new dialogue reuses. That one is then stopped so the checks find
                     // the slot empty.
                     StartDialogue("t_random", d, nullptr, nullptr);
                     EXPECT_TRUE(g_DialogueMgr.m_ActiveDialogues[0].bActive) << "the freed slot taken again";
                     EXPECT_STREQ(g_DialogueMgr.m_ActiveDialogues[0].pDialogue->szName, "t_random");
                     g_DialogueMgr.StopDialogue(0, false);
                 }},
        StopCase{"TheActorsPhaseStopsIt",
                 [](strpostac* c, strpostac*) { g_PostacMgr.PlayPhaseVoice(c, "L1D04", false, false); }},
        StopCase{
            "TheActorDies",
            [](strpostac* c, strpostac*) { g_PostacMgr.Zabij(c, nullptr, nullptr, nullptr, false, false); }},
        StopCase{"TheWorldCloses", [](strpostac*, strpostac*) { g_DialogueMgr.StopAll(); }}),
    [](const auto& i) { return std::string(i.param.name); });

// Every stop of a dialogue, ended or cut short, of characters, of an object
// or of the hero, adds one empty HUD message line; a start adds none.
enum class Talk { Pair, Object, Hero, All };
// Each case starts one kind of talk, or all three, then stops it. It checks how much the panel's
// empty-message count grew and how many talks are still running.
struct EmptyLineCase {
    const char* name;
    Talk talk;
    // Stops what was started; sets `radio` to null when it deleted it.
    void (*stop)(strpostac* contact, strpostac* other, ObjectRecord*& radio);
    uint32_t stops;                   // dialogues stopped
    int running = 0;                  // dialogues running after
    const char* talk_name = "t_talk"; // the pair's dialogue
};

class DialogueEmptyLine : public DialogueRun, public ::testing::WithParamInterface<EmptyLineCase> {};

// Every voice ends as if played out, and a frame follows.
void VoicesEnd() {
    // One call ends the current voice in every slot and the hero's at once, so each running talk
    // moves one line per call.
    for (const strActiveDialogue& s : g_DialogueMgr.m_ActiveDialogues)
        if (s.pSound) g_SoundMgr.StopSound(s.pSound);
    if (g_DialogueMgr.m_pHeroSound) g_SoundMgr.StopSound(g_DialogueMgr.m_pHeroSound);
    g_DialogueMgr.Update();
}

TEST_P(DialogueEmptyLine, IsAddedOnceForEachStoppedDialogue) {
    const EmptyLineCase& c = GetParam();
    // Read before any start, so the check after the starts shows that starting shows lines and
    // adds no empty one.
    const uint32_t before = g_Panel.m_dwEmptyMessages;
    ObjectRecord* radio = nullptr;
    // With Talk::All the pair takes slot 0, the object the next free slot, and the hero runs
    // outside the slots.
    if (c.talk == Talk::Pair || c.talk == Talk::All) {
        Pair();
        StartDialogue(c.talk_name, contact_, double_, nullptr);
        ASSERT_TRUE(Slot(0).bActive);
    }
    if (c.talk == Talk::Object || c.talk == Talk::All) {
        radio = Radio("t_radio");
        g_DialogueMgr.StartObjectDialogue("t_object", radio);
    }
    if (c.talk == Talk::Hero || c.talk == Talk::All) {
        StartHeroDialogue("t_hero");
        ASSERT_TRUE(g_DialogueMgr.m_bHeroActive);
    }
    ASSERT_EQ(g_Panel.m_dwEmptyMessages, before) << "the starts show their lines";
    // The case may delete the marker and null radio; the copy lets the test drop the deleted one
    // from objects_ before TearDown.
    ObjectRecord* const started = radio;
    c.stop(contact_, double_, radio);
    if (started && !radio) std::erase(objects_, started);
    // Running talks are the hero flag plus every active slot, so TheWorldClosesOnAllThree goes
    // from 3 running to 0 and adds 3 empty lines.
    int running = g_DialogueMgr.m_bHeroActive;
    for (const strActiveDialogue& s : g_DialogueMgr.m_ActiveDialogues)
        running += s.bActive;
    EXPECT_EQ(running, c.running);
    EXPECT_EQ(g_Panel.m_dwEmptyMessages, before + c.stops);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, DialogueEmptyLine,
    ::testing::Values(
        EmptyLineCase{"TheLastLineEnds", Talk::Pair,
                      [](strpostac*, strpostac*, ObjectRecord*&) {
                          // t_talk has three lines, so the third voice end is its natural end: one
                          // stop.
                          for (int line = 0; line < 3; ++line)
                              VoicesEnd();
                      },
                      1},
        EmptyLineCase{"TheSpeakerWalksOff", Talk::Pair,
                      [](strpostac* c, strpostac*, ObjectRecord*&) {
                          c->bWalkingPath = 1;
                          VoicesEnd();
                          c->bWalkingPath = 0;
                      },
                      1},
        EmptyLineCase{
            "StoppedWithTheActor", Talk::Pair,
            [](strpostac*, strpostac* d, ObjectRecord*&) { g_DialogueMgr.StopDialoguesWithActor(d, false); },
            1},
        EmptyLineCase{"ANewDialogueTakesTheActor", Talk::Pair,
                      [](strpostac*, strpostac* d, ObjectRecord*&) {
                          // The new dialogue stops t_talk (one empty line) and keeps running,
                          // hence 1 running.
                          StartDialogue("t_random", d, nullptr, nullptr);
                          EXPECT_STREQ(g_DialogueMgr.m_ActiveDialogues[0].pDialogue->szName, "t_random");
                      },
                      1, 1},
        EmptyLineCase{"ThePrerenderFindsNoLine", Talk::Pair,
                      [](strpostac*, strpostac*, ObjectRecord*&) {
                          // t_empty has no line to speak, so the prerender pass stops it on its
                          // first run.
                          g_DialogueMgr.UpdateAllDialogueSoundsAndListeners();
                      },
                      1, 0, "t_empty"},
        EmptyLineCase{"TheObjectsLastLineEnds", Talk::Object,
                      [](strpostac*, strpostac*, ObjectRecord*&) {
                          // t_object's two lines are read in order, so the second end finishes it
                          // even though it is random.
                          for (int line = 0; line < 2; ++line)
                              VoicesEnd();
                      },
                      1},
        EmptyLineCase{"TheSpeakingObjectIsDeleted", Talk::Object,
                      [](strpostac*, strpostac*, ObjectRecord*& radio) {
                          // Deleting the speaking object stops its dialogue. radio is nulled so
                          // the test drops it from objects_.
                          g_Engine.DeleteObject(radio);
                          radio = nullptr;
                      },
                      1},
        EmptyLineCase{"TheHerosLastLineEnds", Talk::Hero,
                      [](strpostac*, strpostac*, ObjectRecord*&) {
                          // t_hero has two lines, so the second end is its natural end.
                          for (int line = 0; line < 2; ++line)
                              VoicesEnd();
                      },
                      1},
        EmptyLineCase{"TheHeroIsStopped", Talk::Hero,
                      [](strpostac*, strpostac*, ObjectRecord*&) { g_DialogueMgr.StopHeroDialogue(false); },
                      1},
        EmptyLineCase{"TheWorldClosesOnAllThree", Talk::All,
                      [](strpostac*, strpostac*, ObjectRecord*&) { g_DialogueMgr.StopAllAndFree(); }, 3}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(DialogueRun, AStopWithTheActorClearsHisBubble) {
    // The contact's first line is up as a bubble before the stop.
    Pair();
    StartDialogue("t_talk", contact_, double_, nullptr);
    ASSERT_TRUE(support::HasBubble(contact_));
    g_DialogueMgr.StopDialoguesWithActor(contact_, false);
    EXPECT_FALSE(support::HasBubble(contact_));
}

// The natural end is the only one with endings; a stop that says it ended
// fires them too (what the hooks' callers never ask).
TEST_F(DialogueRun, AStopMarkedEndedSetsTheEndPhase) {
    Pair();
    StartDialogue("t_talk", contact_, double_, nullptr);
    // The double, actor 1, is passed, yet actor 0 takes its end phase: the ended flag decides the
    // endings for the whole dialogue, not for the actor named.
    g_DialogueMgr.StopDialoguesWithActor(double_, true);
    EXPECT_STREQ(contact_->szPhase, "drugi");
}

// ---- Random dialogues --------------------------------------------------------------------

TEST_F(DialogueRun, ARandomDialoguePausesThreeSecondsNeverRepeatsItsLineAndNeverEnds) {
    Pair();
    // Three seeds, so the never-repeat and never-end checks do not rest on one random sequence.
    for (uint32_t seed : {1u, 7u, 12345u}) {
        os::Srand(seed);
        StartDialogue("t_random", contact_, double_, nullptr);
        ASSERT_TRUE(Slot(0).bActive) << seed;
        // From here each Update advances one second, so the pause can be counted frame by frame.
        g_MainGame.m_fFrameTime = 1.0;
        for (int line = 0; line < 12; ++line) {
            const strdialogueline* spoken = Slot(0).pLine;
            ASSERT_NE(spoken, nullptr);
            const int speaker = spoken->iSpeaker;
            // t_random's lines belong to actor0 and actor1 only, and actor 2 was not given.
            ASSERT_TRUE(speaker == 0 || speaker == 1) << "actor 2 is absent";
            LineEnds(0); // the pause starts at 3 s
            EXPECT_FLOAT_EQ(Slot(0).fTimer, 3.0f);
            // 3.0 becomes 2.0, then 1.0; the third Update below runs the pause out and picks a
            // line other than the one just spoken.
            g_DialogueMgr.Update();
            g_DialogueMgr.Update();
            EXPECT_EQ(Slot(0).pLine, spoken) << "still waiting at 1 s";
            g_DialogueMgr.Update();
            ASSERT_TRUE(Slot(0).bActive) << seed << " line " << line;
            EXPECT_NE(Slot(0).pLine, spoken) << seed << " line " << line;
        }
        // Freed before the next seed so its start takes slot 0 again.
        g_DialogueMgr.StopDialogue(0, false);
    }
}

// An object reads a random dialogue in file order and ends after the last.
TEST_F(DialogueRun, AnObjectsRandomDialogueReadsInOrderAndEnds) {
    // Debug set so the missing end object is named when the last line ends.
    Debug = 1;
    ObjectRecord* radio = Radio("t_radio");
    g_DialogueMgr.StartObjectDialogue("t_object", radio);
    EXPECT_STREQ(Key(0), "L1R01");
    EXPECT_EQ(support::SubtitleShown(), Text("L1R01"));
    LineEnds(0);
    EXPECT_STREQ(Key(0), "L1R02");
    g_Console.Print(support::kMark);
    LineEnds(0);
    EXPECT_FALSE(Slot(0).bActive);
    EXPECT_NE(Printed().find("nie znaleziono obiektu t_end_object"), std::string::npos) << Printed();
}

// ---- A load's dialogues ------------------------------------------------------------------

// A load waits for the player with the world held and 3D voices silent
// until the level frame reaches CSoundMgr::SILENT_FRAMES: the loaded talk
// and the hero's words speak their first lines once they can be heard.
TEST_F(DialogueRun, ALoadedDialogueSpeaksItsFirstLineOnceItCanBeHeard) {
    Pair();
    // The level frame is changed below and given back at the end of the test.
    support::Restore<int32_t> frame{g_MainGame.m_iLevelFrame};
    // A zeroed block: only what the lambda and the lines below mark present is started.
    dialogue::SavedDialogues block{};
    // Marks a name present and copies it bounded by the field, so a long name is cut short rather
    // than overflowing.
    const auto name = [](dialogue::SavedName& n, const char* text) {
        n.bPresent = 1;
        std::snprintf(n.szName, sizeof n.szName, "%s", text);
    };
    block.slots[0].bPresent = 1;
    std::snprintf(block.slots[0].szDialogue, sizeof block.slots[0].szDialogue, "t_talk");
    // The same names Pair gave its characters, so the saved actors are found among the arena's
    // characters.
    name(block.slots[0].actors[0], "kontakt");
    name(block.slots[0].actors[1], "fake_hero");
    name(block.hero, "t_hero");
    g_MainGame.m_iLevelFrame = 99; // a load's first level frame
    dialogue::StartSaved(block);
    ASSERT_TRUE(Slot(0).bActive);
    ASSERT_TRUE(g_DialogueMgr.m_bHeroActive);
    // Until SILENT_FRAMES the talk and the hero hold their first lines with no voice, so nothing
    // is skipped while it cannot be heard.
    for (const int32_t level : {99, 204, int32_t(CSoundMgr::SILENT_FRAMES) - 1}) {
        SCOPED_TRACE(level);
        g_MainGame.m_iLevelFrame = level;
        g_DialogueMgr.Update();
        EXPECT_STREQ(Key(0), "L1D01");
        EXPECT_EQ(Slot(0).pSound, nullptr) << "no voice while it cannot be heard";
        EXPECT_EQ(g_DialogueMgr.m_pHeroSound, nullptr);
        EXPECT_STREQ(g_DialogueMgr.m_pHeroLine->szKey, "L1H01");
    }
    // The first frame at SILENT_FRAMES creates both voices and shows the bubble.
    g_MainGame.m_iLevelFrame = int32_t(CSoundMgr::SILENT_FRAMES);
    g_DialogueMgr.Update();
    EXPECT_STREQ(Key(0), "L1D01");
    ASSERT_NE(Slot(0).pSound, nullptr);
    EXPECT_STREQ(Slot(0).pSound->szName, "voices\\Dialogues\\L1D01.wav");
    EXPECT_TRUE(g_SoundMgr.IsSoundPlaying(Slot(0).pSound));
    EXPECT_EQ(support::BubbleShown(contact_), Text("L1D01"));
    ASSERT_NE(g_DialogueMgr.m_pHeroSound, nullptr);
    EXPECT_STREQ(g_DialogueMgr.m_pHeroSound->szName, "voices\\Hero\\L1H01.wav");
    // From there the talk goes on as any other.
    LineEnds(0);
    EXPECT_STREQ(Key(0), "L1D02");
}

// ---- Loudness and subtitles by distance --------------------------------------------------

struct RangeCase {
    // factor is the expected voice volume factor; shown says whether the line's text appears on
    // the HUD.
    const char* name;
    float distance;  // from the player, along z
    bool heroDouble; // the speaker is the hero's double
    float factor;
    bool shown;
};

class DialogueRange : public DialogueRun, public ::testing::WithParamInterface<RangeCase> {};

// Only actor0 is given, so the first line, L1D01, is the contact's: a 3D voice scaled by its
// distance from the player, unless he is the double. At 40000 an ordinary character keeps a faint
// 0.001 and his text is hidden, while the double stays at 1.0 and shown.
TEST_P(DialogueRange, ACharactersVoiceAndSubtitle) {
    const RangeCase& c = GetParam();
    contact_ = Make("ramowy", "kontakt");
    ASSERT_NE(contact_, nullptr);
    contact_->bFakeHero = c.heroDouble;
    // Moved after Make, along z from the player, so the distance is exactly c.distance.
    contact_->vPosition = g_Player.m_vPosition + math::Vec3(0, 0, c.distance);
    StartDialogue("t_talk", contact_, nullptr, nullptr);
    ASSERT_NE(Slot(0).pSound, nullptr);
    EXPECT_NEAR(Slot(0).pSound->fVolumeFactor, c.factor, 1e-5f);
    // Looked up anywhere on the HUD, since a character shows a bubble and the double a subtitle.
    EXPECT_EQ(support::TextShown(Text("L1D01")), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, DialogueRange,
                         ::testing::Values(RangeCase{"Near", 0.0f, false, 1.0f, true},
                                           RangeCase{"HalfTheRange", 18300.0f, false, 0.5f, true},
                                           RangeCase{"BeyondTheRangeFaintAndUnread", 40000.0f, false, 0.001f,
                                                     false},
                                           RangeCase{"TheHeroDoubleAnywhere", 40000.0f, true, 1.0f, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(DialogueRun, AnObjectBeyondItsRangeIsSilentAndUnread) {
    // The same 40000 that leaves a character faint makes an object fully silent.
    ObjectRecord* radio = Radio("t_radio", g_Player.m_vPosition + math::Vec3(0, 0, 40000.0f));
    g_DialogueMgr.StartObjectDialogue("t_object", radio);
    ASSERT_NE(Slot(0).pSound, nullptr);
    // Compared exactly because the factor is set to zero, not scaled down to it.
    EXPECT_EQ(Slot(0).pSound->fVolumeFactor, 0.0f);
    EXPECT_EQ(support::SubtitleShown(), "");
}

TEST_F(DialogueRun, HeroSubtitleShowsTheLineWithoutItsSpeaker) {
    contact_ = Make("ramowy", "kontakt");
    // hero_subtitle turns the contact's line into a subtitle with no bubble over him.
    StartDialogue("t_hero_subtitle", contact_, nullptr, nullptr);
    EXPECT_FALSE(support::HasBubble(contact_));
    EXPECT_EQ(support::SubtitleShown(), Text("L1D01"));
}

// ---- Slots and objects -------------------------------------------------------------------

TEST_F(DialogueRun, SixSlotsRunAtOnceAndASeventhIsRefused) {
    // Seven markers for six slots; each start below takes the next free slot.
    std::vector<ObjectRecord*> radios;
    for (int i = 0; i < 7; ++i)
        radios.push_back(Radio(("t_radio" + std::to_string(i)).c_str()));
    for (int i = 0; i < 6; ++i)
        g_DialogueMgr.StartObjectDialogue("t_object", radios[size_t(i)]);
    g_Console.Print(support::kMark);
    // The seventh start finds every slot busy and is refused with a message.
    g_DialogueMgr.StartObjectDialogue("t_object", radios[6]);
    EXPECT_NE(Printed().find("MAX_ACTIVE_DIALOGUES used!"), std::string::npos);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Slot(i).bActive) << i;
        // Slots fill in start order, so slot i speaks for radios[i].
        EXPECT_EQ(Slot(i).hSpeaker, radios[size_t(i)]) << i;
    }
    // Deleting a speaking object stops its dialogue and no other.
    g_Engine.DeleteObject(radios[2]);
    objects_.erase(objects_.begin() + 2);
    EXPECT_FALSE(Slot(2).bActive);
    EXPECT_TRUE(Slot(3).bActive);
    // An object starting again replaces its own dialogue.
    g_DialogueMgr.StartObjectDialogue("t_object", radios[0]);
    int speaking = 0;
    for (const strActiveDialogue& s : g_DialogueMgr.m_ActiveDialogues)
        speaking += s.bActive && s.hSpeaker == radios[0];
    EXPECT_EQ(speaking, 1);
}

TEST_F(DialogueRun, ASlotThatLostItsLineIsStoppedByThePrerender) {
    // A dialogue with no lines still takes a slot at its start.
    StartDialogue("t_empty", Make("ramowy", "kontakt"), nullptr, nullptr);
    ASSERT_TRUE(Slot(0).bActive) << "a dialogue without lines takes its slot";
    // The pass over sounds and listeners finds the slot with no line and stops it.
    g_DialogueMgr.UpdateAllDialogueSoundsAndListeners();
    EXPECT_FALSE(Slot(0).bActive);
}

// ---- Starts that are refused or go on without a part -------------------------------------

struct RefusalCase {
    // printed is the message looked for after the start; runs says whether slot 0 is active after
    // it.
    const char* name;
    void (*start)(strpostac* actor, ObjectRecord* object);
    const char* printed; // "" for a silent refusal
    bool runs;           // a slot runs after it
};

class DialogueStarts : public DialogueRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DialogueStarts, PrintWhyAndStartOnlyWhatCan) {
    const RefusalCase& c = GetParam();
    // Both an actor and a marker exist, so each case uses whichever its start needs.
    strpostac* actor = Make("ramowy", "kontakt");
    ObjectRecord* radio = Radio("t_radio");
    g_Console.Print(support::kMark);
    c.start(actor, radio);
    // Cleared straight after the start so only the start sees the flags, and TearDown's stops run
    // with them clear.
    PlayerDead = MissionFailed = 0;
    if (*c.printed) {
        EXPECT_NE(Printed().find(c.printed), std::string::npos) << Printed();
    }
    EXPECT_EQ(Slot(0).bActive, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, DialogueStarts,
    ::testing::Values(
        RefusalCase{"UnknownName",
                    [](strpostac* a, ObjectRecord*) { StartDialogue("no_such", a, nullptr, nullptr); },
                    "Dialogue no_such NOT found!", false},
        RefusalCase{"UnknownObjectDialogue",
                    [](strpostac*, ObjectRecord* h) { g_DialogueMgr.StartObjectDialogue("no_such", h); },
                    "Dialogue no_such NOT found!", false},
        RefusalCase{"NoFirstActor",
                    [](strpostac*, ObjectRecord*) { StartDialogue("t_talk", nullptr, nullptr, nullptr); }, "",
                    false},
        RefusalCase{"PlayerDead",
                    [](strpostac* a, ObjectRecord*) {
                        // A dead player refuses the start without a message.
                        PlayerDead = 1;
                        StartDialogue("t_talk", a, nullptr, nullptr);
                    },
                    "", false},
        RefusalCase{"MissionFailed",
                    [](strpostac*, ObjectRecord* h) {
                        // A failed mission refuses an object's start as well, also silently.
                        MissionFailed = 1;
                        g_DialogueMgr.StartObjectDialogue("t_object", h);
                    },
                    "", false},
        RefusalCase{"VolumeNotPositive",
                    [](strpostac*, ObjectRecord* h) { g_DialogueMgr.StartObjectDialogue("t_quiet", h); },
                    "Error! Dialogue Volume must be positive!", false},
        RefusalCase{"RangeNotPositive",
                    [](strpostac*, ObjectRecord* h) { g_DialogueMgr.StartObjectDialogue("t_nowhere", h); },
                    "Error! Dialogue Range must be positive!", false},
        RefusalCase{"NoLines",
                    [](strpostac* a, ObjectRecord*) { StartDialogue("t_empty", a, nullptr, nullptr); },
                    "Dialog t_empty nie ma linii!", true},
        RefusalCase{"ADeadActorIsNamedButTheStartGoesOn",
                    [](strpostac* a, ObjectRecord*) {
                        // The dead actor is named on the console, but the start goes on. The flag
                        // is reset so the character is alive again for TearDown.
                        a->bDead = true;
                        StartDialogue("t_talk", a, nullptr, nullptr);
                        a->bDead = false;
                    },
                    "Dialogue halted - t_talk is dead!", true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(DialogueRun, ALineWithoutAVoiceGivesWayToTheNextAtTheNextFrame) {
    // The missing voice leaves the line current with no sound, and the next frame moves on.
    StartDialogue("t_missing_voice", Make("ramowy", "kontakt"), nullptr, nullptr);
    EXPECT_STREQ(Key(0), "no_such_voice");
    EXPECT_EQ(Slot(0).pSound, nullptr);
    g_DialogueMgr.Update();
    EXPECT_STREQ(Key(0), "L1D04");

    StartHeroDialogue("t_hero_silent");
    // No hero voice, and no subtitle, since no_such_voice has no text either.
    EXPECT_EQ(g_DialogueMgr.m_pHeroSound, nullptr);
    EXPECT_EQ(support::SubtitleShown(), "") << "a label missing from the text table shows nothing";
    g_DialogueMgr.Update();
    ASSERT_NE(g_DialogueMgr.m_pHeroLine, nullptr);
    EXPECT_STREQ(g_DialogueMgr.m_pHeroLine->szKey, "L1H02");
}

// ---- The hero's dialogue -----------------------------------------------------------------

TEST_F(DialogueRun, TheHeroSpeaksFlatLineByLineAndFiresItsEndAction) {
    strpostac* hero = Make("ramowy", "bohater");
    // The hero flag and a talking face are set first so the test can see the hero dialogue reset
    // both.
    hero->bHero = 1;
    SetObjectFaceAnimation(hero->hObjects[0], "glowa_gada", true, 0.0);
    Debug = 1;
    StartHeroDialogue("t_hero");
    ASSERT_TRUE(g_DialogueMgr.m_bHeroActive);
    EXPECT_EQ(support::SubtitleShown(), Text("L1H01"));
    ASSERT_NE(g_DialogueMgr.m_pHeroSound, nullptr);
    EXPECT_STREQ(g_DialogueMgr.m_pHeroSound->szName, "voices\\Hero\\L1H01.wav");
    EXPECT_EQ(g_DialogueMgr.m_pHeroSound->b3D, 0);
    EXPECT_EQ(g_DialogueMgr.m_pHeroSound->bVoice, 1);
    EXPECT_EQ(hero->bHero, 0) << "the player's line resets a hero's talking head";
    EXPECT_STREQ(Face(hero), "glowa_nie_gada");

    // With the voice still playing the line stays; only its end moves the hero on.
    g_DialogueMgr.Update();
    EXPECT_STREQ(g_DialogueMgr.m_pHeroLine->szKey, "L1H01");
    HeroLineEnds();
    EXPECT_STREQ(g_DialogueMgr.m_pHeroLine->szKey, "L1H02");
    EXPECT_EQ(support::SubtitleShown(), Text("L1H02"));
    g_Console.Print(support::kMark);
    // The second end finishes t_hero: its sound is cleared and the absent t_hero_end is named.
    HeroLineEnds();
    EXPECT_FALSE(g_DialogueMgr.m_bHeroActive);
    EXPECT_EQ(g_DialogueMgr.m_pHeroSound, nullptr);
    EXPECT_NE(Printed().find("nie znaleziono obiektu t_hero_end"), std::string::npos) << Printed();
}

TEST_F(DialogueRun, AStoppedOrReplacedHeroDialogueFiresNothing) {
    Debug = 1;
    // The mark comes first so the final search covers every start and stop below.
    g_Console.Print(support::kMark);
    StartHeroDialogue("t_hero");
    // Starting the running hero dialogue again restarts it at its first line.
    StartHeroDialogue("t_hero");
    EXPECT_TRUE(g_DialogueMgr.m_bHeroActive);
    EXPECT_STREQ(g_DialogueMgr.m_pHeroLine->szKey, "L1H01") << "started again";
    g_DialogueMgr.StopHeroDialogue(false);
    EXPECT_FALSE(g_DialogueMgr.m_bHeroActive);
    EXPECT_EQ(g_DialogueMgr.m_pHeroSound, nullptr);
    // An unknown name is refused with a message and leaves nothing running.
    StartHeroDialogue("nothing");
    EXPECT_NE(Printed().find("Dialogue nothing NOT found!"), std::string::npos);
    EXPECT_EQ(Printed().find("t_hero_end"), std::string::npos) << Printed();
    // A dead player refuses the hero's start; the flag is cleared at once so only this start sees
    // it.
    PlayerDead = 1;
    StartHeroDialogue("t_hero");
    PlayerDead = 0;
    EXPECT_FALSE(g_DialogueMgr.m_bHeroActive);
}

} // namespace

} // namespace dialogue_mgr_test
