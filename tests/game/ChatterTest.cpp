// Ambient chatter: which pairs of idle characters start talking (distance
// to the player and to each other, every busy state of a character), how
// the lines follow (alternating speakers, the line number's step and wrap,
// the file letter from the seeded generator), and what ends a conversation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "game/story/Chatter.h"
#include "platform/os/Os.h"
#include "tests/game/StoryFixture.h"

namespace chatter_test {

using math::Vec3;
using story_test::StoryFixture;

// Fixture for the chatter tests. It writes a voice file for every line and letter, puts the player
// at the origin, resets the chatter and seeds the generator with 7. Each slot that Put fills is
// noted in used_, so TearDown can clear it.
class ChatterTest : public StoryFixture {
  protected:
    void SetUp() override {
        StoryFixture::SetUp();
        char name[64];
        // This makes one file for each of the CChatter::LINES lines and each of the letters a, b
        // and c, so any line and letter the generator picks has a sound to load.
        for (uint32_t line = 0; line < CChatter::LINES; ++line)
            for (char letter : {'a', 'b', 'c'}) {
                CChatter::VoiceFile(line, letter, name, sizeof name);
                std::string path = name;
                // VoiceFile's name may hold backslashes. They are turned into forward slashes so
                // that root_ / path is split into directories.
                for (char& c : path)
                    if (c == '\\') c = '/';
                soundtest::WriteFile(root_ / path, soundtest::Wave16(1, 2205));
            }
        // The distances in the cases below are measured from this origin.
        g_Player.m_vPosition = Vec3(0, 0, 0);
        Chatter.Init();
        // A fixed seed makes the start line, the speaker and the letters that Drive draws the same
        // on every run.
        os::Srand(7);
    }
    void TearDown() override {
        // The sound is stopped before Init, so no "Dialogues" sound outlives the test.
        Chatter.StopSound();
        Chatter.Init();
        // Each slot a test used goes back to a default strpostac, so no flag or position leaks
        // into the next test.
        for (int slot : used_)
            g_PostacMgr.m_Postacie[size_t(slot)] = strpostac{};
        StoryFixture::TearDown();
    }
    strpostac* Put(int slot, const Vec3& at) {
        strpostac& p = g_PostacMgr.m_Postacie[size_t(slot)];
        // The whole slot is reset before bUsed and the position are set, so a flag left by an
        // earlier case (dead, alerted and so on) does not carry over.
        p = strpostac{};
        p.bUsed = true;
        p.vPosition = at;
        used_.push_back(slot);
        return &p;
    }
    // Two characters `apart` from each other, both 500 from the player.
    std::pair<strpostac*, strpostac*> Pair(float apart) {
        // x is half the gap and z is chosen so that x² + z² = 500². For apart 700: x = 350, z =
        // sqrt(250000 − 122500) ≈ 357.07, which is the first case below.
        const float x = apart / 2, z = std::sqrt(500 * 500 - x * x);
        return {Put(0, {-x, 0, z}), Put(1, {x, 0, z})};
    }

    std::vector<int> used_;
    support::Restore<Vec3> player_{g_Player.m_vPosition};
};

// 700 apart starts a talk and 900 apart does not, so the pair's limit lies between the two. Toward
// the player, 9 is too close, 10 is enough and 2001 is too far.
TEST_F(ChatterTest, APairStartsWithinItsDistances) {
    struct Case {
        const char* name;
        Vec3 a, b;
        bool chat;
    } cases[] = {
        {"700 apart, 500 from the player", {-350, 0, 357.07f}, {350, 0, 357.07f}, true},
        {"900 apart, 500 from the player", {-450, 0, 217.95f}, {450, 0, 217.95f}},
        {"one closer than 10 to the player", {0, 0, 9}, {300, 0, 0}},
        {"one just at 10", {0, 0, 10}, {300, 0, 0}, true},
        {"one beyond 2000", {0, 0, 2001}, {0, 0, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Init between cases drops any talk from the previous case. Put then overwrites slots 0
        // and 1.
        Chatter.Init();
        strpostac* a = Put(0, c.a);
        strpostac* b = Put(1, c.b);
        Chatter.Drive();
        EXPECT_EQ(Chatter.m_bActive, c.chat);
        if (c.chat) {
            // The lower slot becomes the first speaker, the higher one the second.
            EXPECT_EQ(Chatter.m_pFirst, a);
            EXPECT_EQ(Chatter.m_pSecond, b);
            EXPECT_EQ(SoundsNamed("Dialogues"), 1);
        }
        // Stopping the sound keeps the Dialogues count of the next case from including this one.
        Chatter.StopSound();
    }
}

// Only b gets the flag, and a stays eligible. If Drive then finds no pair, that one flag is what
// excluded b.
TEST_F(ChatterTest, EachBusyStateKeepsACharacterOut) {
    struct Case {
        const char* name;
        void (*set)(strpostac&);
    } cases[] = {
        {"not in use", [](strpostac& p) { p.bUsed = false; }},
        {"dead", [](strpostac& p) { p.bDead = true; }},
        {"walking a path", [](strpostac& p) { p.bWalkingPath = 1; }},
        {"riding", [](strpostac& p) { p.bRiding = 1; }},
        {"in cover", [](strpostac& p) { p.bStick = 1; }},
        {"on a ladder", [](strpostac& p) { p.hLadder = reinterpret_cast<ObjectRecord*>(&p); }},
        {"talking", [](strpostac& p) { p.bTalking = 1; }},
        {"on a curve", [](strpostac& p) { p.bBezierMoving = 1; }},
        {"running with a partner", [](strpostac& p) { p.bPartnerRun = 1; }},
        {"alerted", [](strpostac& p) { p.bAlerted = 1; }},
        {"hanging", [](strpostac& p) { p.bHanging = 1; }},
        {"suspended", [](strpostac& p) { p.bSuspended = 1; }},
        {"removed", [](strpostac& p) { p.bRemoved = 1; }},
        {"the player's double", [](strpostac& p) { p.bFakeHero = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chatter.Init();
        auto [a, b] = Pair(700);
        // Eligible is checked before the change, so it is the flag, not the placement, that makes
        // the difference.
        EXPECT_TRUE(CChatter::Eligible(*b));
        c.set(*b);
        EXPECT_FALSE(CChatter::Eligible(*b));
        Chatter.Drive();
        EXPECT_FALSE(Chatter.m_bActive);
        b->hLadder = nullptr;
    }
}

// Seeding with 11 twice makes the draws taken here the very ones that Drive then takes.
TEST_F(ChatterTest, SpeakersAlternateAndTheLetterComesFromTheGenerator) {
    auto [a, b] = Pair(700);
    // The draws, in order: at the start the line (& 3) and the speaker
    // (& 1); at each line the step (% 5 + 1), then the letter (% 3).
    os::Srand(11);
    // 14 draws: two at the start, then two for each of six lines.
    std::vector<int> draws(2 + 2 * 6);
    for (int& d : draws)
        d = os::Rand();
    os::Srand(11);
    Chatter.Drive();
    ASSERT_TRUE(Chatter.m_bActive);
    // With draws[0] & 3 the first line is one of 0 to 3. With draws[1] & 1 the speaker is 0 or 1.
    uint32_t line = uint32_t(draws[0] & 3);
    uint32_t speaker = uint32_t(draws[1] & 1);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        speaker ^= 1;
        line = (line + uint32_t(draws[size_t(2 + 2 * i)] % 5 + 1)) % CChatter::LINES;
        char file[64];
        CChatter::VoiceFile(line, char('a' + draws[size_t(3 + 2 * i)] % 3), file, sizeof file);
        ASSERT_NE(Chatter.m_pSound, nullptr);
        EXPECT_STREQ(Chatter.m_pSound->szName, file);
        EXPECT_EQ(Chatter.m_dwLine, line);
        EXPECT_EQ(Chatter.m_dwSpeaker, speaker);
        // The voice stands at the speaker's mouth.
        const strpostac* speaking = speaker ? b : a;
        EXPECT_EQ(Chatter.m_pSound->vPosition, speaking->vPosition + Vec3(0, CChatter::MOUTH, 0));
        // When its sound has ended the next line follows at once.
        g_SoundMgr.StopSound(Chatter.m_pSound);
        Chatter.Drive();
    }
}

TEST_F(ChatterTest, TheLineNumberWrapsPastNineteen) {
    auto [a, b] = Pair(700);
    // A seed whose first draw steps by 4.
    uint32_t seed = 1;
    // This searches for a seed whose first draw gives 3 at % 5, which makes a step of 3 + 1 = 4.
    for (;; ++seed) {
        os::Srand(seed);
        if (os::Rand() % 5 == 3) break;
    }
    // The conversation is set up by hand rather than through Drive, so the start draws are not
    // used up and NextLine's first draw is the step.
    Chatter.m_pFirst = a;
    Chatter.m_pSecond = b;
    Chatter.m_bActive = true;
    Chatter.m_dwLine = 18;
    os::Srand(seed);
    Chatter.NextLine();
    // 18 + 4 = 22, and 22 % 20 = 2.
    EXPECT_EQ(Chatter.m_dwLine, 2u);
}

// Each action alone must end the talk at the next Drive and stop its sound. The third Drive shows
// that, with the cause still present, the same pair does not start again.
TEST_F(ChatterTest, WhatEndsAConversation) {
    struct Case {
        const char* name;
        void (*act)(strpostac& first, strpostac& second);
    } cases[] = {
        {"WideScreen", [](strpostac&, strpostac&) { WideScreen = true; }},
        {"the soft letterbox", [](strpostac&, strpostac&) { g_Panel.m_bSoftLetterbox = true; }},
        {"the first killed", [](strpostac& f, strpostac&) { f.bDead = true; }},
        {"the second walks a path", [](strpostac&, strpostac& s) { s.bWalkingPath = 1; }},
        {"the first rides", [](strpostac& f, strpostac&) { f.bRiding = 1; }},
        {"the second alerted", [](strpostac&, strpostac& s) { s.bAlerted = 1; }},
        {"the second in a dialogue", [](strpostac&, strpostac& s) { s.bTalking = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chatter.Init();
        auto [a, b] = Pair(700);
        Chatter.Drive();
        ASSERT_TRUE(Chatter.m_bActive);
        c.act(*a, *b);
        Chatter.Drive();
        EXPECT_FALSE(Chatter.m_bActive);
        EXPECT_EQ(Chatter.m_pSound, nullptr);
        EXPECT_EQ(SoundsNamed("Dialogues"), 0);
        Chatter.Drive(); // and no new one
        EXPECT_FALSE(Chatter.m_bActive);
        // Init and Put do not touch these two globals, so they are cleared here by hand.
        WideScreen = g_Panel.m_bSoftLetterbox = false;
    }
}

TEST_F(ChatterTest, ARemovedCharacterEndsItAndItsSlotIsNotTalkedTo) {
    auto [a, b] = Pair(700);
    // Slot 2 lies 2500 from the player, beyond 2000, so it never joins the pair.
    Put(2, {2500, 0, 0});
    Chatter.Drive();
    ASSERT_TRUE(Chatter.m_bActive);
    // Put returns slot 2 again, which is neither speaker, so its removal leaves the talk going.
    Chatter.OnCharacterRemoved(Put(2, {2500, 0, 0})); // not one of the two
    EXPECT_TRUE(Chatter.m_bActive);
    Chatter.OnCharacterRemoved(b);
    EXPECT_FALSE(Chatter.m_bActive);
    EXPECT_EQ(Chatter.m_pFirst, nullptr);
    EXPECT_EQ(Chatter.m_pSecond, nullptr);
    EXPECT_EQ(SoundsNamed("Dialogues"), 0);
    // A new character in the slot, far away: nothing speaks to it.
    Put(1, {0, 0, 3000});
    Chatter.Drive();
    EXPECT_FALSE(Chatter.m_bActive);
    (void)a;
}

} // namespace chatter_test
