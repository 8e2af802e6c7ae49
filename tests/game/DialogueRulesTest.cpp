// The rules of a dialogue's lines: the draws of random dialogues (checked
// against the generator's own sequence, so the number of draws shows), the
// speaker of a line in file order, the voice volumes and the subtitle range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/story/DialogueRules.h"
#include "platform/os/Os.h"

namespace {

// Every sequence check reseeds with this one value, so the values DrawsOf reads after a call and
// the values ValueAfter lists come from the same run of the generator.
constexpr uint32_t kSeed = 1234;

// The generator's value after `draws` draws from the seed.
int ValueAfter(int draws) {
    os::Srand(kSeed);
    // Discarding `draws` values first makes ValueAfter(0) the first value after seeding and
    // ValueAfter(47) the forty-eighth.
    for (int i = 0; i < draws; ++i)
        os::Rand();
    return os::Rand();
}

// The draws a call made: the first value after it, found in the sequence.
template <class Call> int DrawsOf(const Call& call) {
    // The call starts from the same seed as ValueAfter. If it drew k values, the next value read
    // here equals ValueAfter(k).
    os::Srand(kSeed);
    call();
    const int next = os::Rand();
    // The smallest matching n up to 200 wins. A result of -1 means the call used more than 200
    // draws. A value that repeats earlier in the sequence would give a smaller count.
    for (int n = 0; n <= 200; ++n)
        if (ValueAfter(n) == next) return n;
    return -1;
}

TEST(DialogueDraws, ALineOtherThanTheCurrentOneWithinTheCount) {
    // Fifty seeds are tried with every current index from -1 (no current line) to 3. Each time the
    // draw must land in 0..3 and differ from the current index.
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        os::Srand(seed);
        for (int32_t current = -1; current < 4; ++current) {
            const int32_t drawn = dialogue::DrawLineIndex(4, current);
            EXPECT_NE(drawn, current);
            EXPECT_GE(drawn, 0);
            EXPECT_LT(drawn, 4);
        }
    }
}

TEST(DialogueDraws, AOneLineDialogueGivesUpAfterFortyEightDraws) {
    int32_t drawn = 0;
    EXPECT_EQ(DrawsOf([&] { drawn = dialogue::DrawLineIndex(1, 0); }), 48);
    EXPECT_EQ(drawn, -1);
    // With no current line, the first draw, 0, is accepted at once. With no lines at all, nothing
    // is drawn and -1 comes back.
    EXPECT_EQ(DrawsOf([&] { drawn = dialogue::DrawLineIndex(1, -1); }), 1);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(DrawsOf([&] { drawn = dialogue::DrawLineIndex(0, -1); }), 0);
    EXPECT_EQ(drawn, -1);
}

// One row of DialogueSpeakerDraw: which of the three actors are present, the previous line's
// speaker or -1 for none, and the kind of outcome expected.
struct SpeakerCase {
    const char* name;
    bool present[3];
    int current;
    // Whether the draw always finds a present actor other than the current.
    bool finds;
};

class DialogueSpeakerDraw : public ::testing::TestWithParam<SpeakerCase> {};

TEST_P(DialogueSpeakerDraw, FindsAnotherPresentActorOrLetsTheLastDrawStand) {
    const SpeakerCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        os::Srand(seed);
        // Whatever the case, the result stays within the three actor slots.
        const int drawn = dialogue::DrawSpeaker(c.present, c.current);
        ASSERT_GE(drawn, 0);
        ASSERT_LT(drawn, 3);
        if (c.finds) {
            EXPECT_TRUE(c.present[drawn]) << seed;
            EXPECT_NE(drawn, c.current) << seed;
        }
    }
    // When no acceptable actor can come up, the draw gives up after 48 tries and keeps the last
    // value drawn.
    if (!c.finds) {
        int drawn = -1;
        EXPECT_EQ(DrawsOf([&] { drawn = dialogue::DrawSpeaker(c.present, c.current); }), 48);
        // Actor 0 always counts, and actors 1 and 2 add one each when present. For
        // AloneAfterHimself n is 1, so the result is 0. For ActorsZeroAndTwoAfterActor0 n is 2, so
        // the result is ValueAfter(47) % 2.
        const int n = 1 + c.present[1] + c.present[2];
        EXPECT_EQ(drawn, ValueAfter(47) % n);
    }
}

INSTANTIATE_TEST_SUITE_P(Actors, DialogueSpeakerDraw,
                         ::testing::Values(SpeakerCase{"ThreeAfterActor0", {true, true, true}, 0, true},
                                           SpeakerCase{"ThreeAfterActor2", {true, true, true}, 2, true},
                                           SpeakerCase{"TwoAfterActor1", {true, true, false}, 1, true},
                                           SpeakerCase{"FirstLineOfTwo", {true, true, false}, -1, true},
                                           SpeakerCase{"AloneAfterHimself", {true, false, false}, 0, false},
                                           // Without actor 1 the draw is over 0 and 1: actor 2 is
                                           // never drawn, and actor 1 may stand though absent.
                                           SpeakerCase{
                                               "ActorsZeroAndTwoAfterActor0", {true, false, true}, 0, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Each case pairs a line's actor and the present set with the expected speaker. Actor 1 with actor
// 1 absent falls back to 0, and so does actor 2 with actor 2 absent.
TEST(DialogueSpeaker, InFileOrderTheLinesOwnActorWhenPresentElseActorZero) {
    const struct {
        int actor;
        bool present[3];
        int speaker;
    } cases[] = {
        {0, {true, true, true}, 0},  {1, {true, true, true}, 1},  {2, {true, true, true}, 2},
        {1, {true, false, true}, 0}, {2, {true, true, false}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogue::LineSpeaker(c.actor, c.present), c.speaker) << c.actor;
}

// One row of DialogueVolume. object picks ObjectVoiceFactor over CharacterVoiceFactor, volume is
// the expected factor and subtitle is the expected SubtitleShown result.
struct VolumeCase {
    const char* name;
    bool object;
    float range, distance;
    bool flag; // metro_train world for an object, hero double for a character
    float volume;
    bool subtitle;
};

class DialogueVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(DialogueVolume, ByRangeAndDistance) {
    const VolumeCase& c = GetParam();
    const float v = c.object ? dialogue::ObjectVoiceFactor(c.range, c.distance, c.flag)
                             : dialogue::CharacterVoiceFactor(c.range, c.distance, c.flag);
    EXPECT_FLOAT_EQ(v, c.volume);
    // SubtitleShown receives the flag only for a character. So the hero double counts for
    // subtitles, while the metro_train world never does.
    EXPECT_EQ(dialogue::SubtitleShown(c.range, c.distance, !c.object && c.flag), c.subtitle);
}

// Worked rows: a character 200 into a range of 800 gets 0.75 and a subtitle, while at exactly 800
// it gets 0 and none. A hero double 5000 away still gets 1.0 and a subtitle. A zero or negative
// range gives 0.001 with no subtitle. An object 400 into 800 gets 0.5, or 0.35 in the metro_train
// world. An object beyond its range gets 0 and no subtitle.
INSTANTIATE_TEST_SUITE_P(
    Speakers, DialogueVolume,
    ::testing::Values(VolumeCase{"CharacterBeyondTheDefaultRange", false, 36600, 40000, false, 0.001f, false},
                      VolumeCase{"CharacterAtAQuarter", false, 800, 200, false, 0.75f, true},
                      VolumeCase{"CharacterAtTheRange", false, 800, 800, false, 0.0f, false},
                      VolumeCase{"HeroDoubleFarAway", false, 800, 5000, true, 1.0f, true},
                      VolumeCase{"CharacterWithARangeOfZero", false, 0, 0, false, 0.001f, false},
                      VolumeCase{"CharacterWithANegativeRange", false, -5, 10, false, 0.001f, false},
                      VolumeCase{"ObjectAtHalf", true, 800, 400, false, 0.5f, true},
                      VolumeCase{"ObjectInTheMetroTrain", true, 800, 400, true, 0.35f, true},
                      VolumeCase{"ObjectBeyondItsRange", true, 800, 1000, false, 0.0f, false}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
