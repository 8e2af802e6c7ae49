// The characters' voices on the arena: which table a bark, a pain shout or
// a death cry comes from, the gates that keep them quiet, the variant of a
// scripted line each slot speaks, the subtitle and the talking head.
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "tests/actors/PostacArena.h"
#include "tests/support/PanelShown.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace {

// Checks which voice files, subtitles and head animations the global character manager produces.
// The suite writes the kVoices descriptions among the arena's scripts and reloads them before any
// test. Each test makes a speaker near the camera with its timers run out, seeds the generator and
// calls one play method. It reads the result back through Spoken, which also deletes every sound,
// so each read sees only what the last call made. The parameterised fixtures vary the distance,
// phase and timer gates, the variant each slot speaks, and where the bubble lands on screen.
constexpr const char* kVoices = R"(postac glosny
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi
loop
faza cicho
animacja stoi
loop
shut_up
faza mowi
animacja stoi
loop
say_s cywil_pyta

postac uzbrojony
model models\manekin\manekin.x
zbrojny
default_faza stoi
faza stoi
animacja stoi
loop

postac bohater
model models\manekin\manekin.x
hero
default_faza stoi
faza stoi
animacja stoi
loop
)";

// The tables as they are written down: the numbers of each, with a, b, c.
std::set<std::string> Table(std::initializer_list<const char*> numbers, const char* prefix = "En") {
    // A set, so the names come out sorted and a number given twice still counts once;
    // Table({"48"}) yields voices\other\En48a.wav, En48b.wav and En48c.wav.
    std::set<std::string> names;
    for (const char letter : {'a', 'b', 'c'})
        for (const char* n : numbers)
            names.insert(std::string("voices\\other\\") + prefix + n + letter + ".wav");
    return names;
}
// Ten numbers times three letters make 30 first-shout names; kLater has 36 and kPain 21.
const std::set<std::string> kFirst = Table({"01", "02", "03", "04", "05", "06", "07", "08", "14", "15"});
const std::set<std::string> kLater =
    Table({"18", "19", "20", "25", "26", "29", "30", "31", "32", "34", "37", "44"});
const std::set<std::string> kPain = Table({"48", "49", "50", "52", "53", "54", "55"});

// The %02d pads to two digits, so Numbered("EG", 9, 10) yields EG09.wav and EG10.wav; the 64-byte
// buffer holds these short prefixes whole.
std::set<std::string> Numbered(const char* prefix, int from, int to) {
    std::set<std::string> names;
    char file[64];
    for (int i = from; i <= to; ++i) {
        std::snprintf(file, sizeof file, "voices\\other\\%s%02d.wav", prefix, i);
        names.insert(file);
    }
    return names;
}

class PostacVoice : public support::PostacArena {
  protected:
    // The base setup runs first so the data directory exists. The temporary stream is destroyed,
    // and so flushed and closed, at the end of its statement, before the reload. Descriptions are
    // freed before LoadPostacie so the new file is read into a fresh list.
    static void SetUpTestSuite() {
        PostacArena::SetUpTestSuite();
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_glosy.txt", std::ios::binary) << kVoices;
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
    }
    // A member, so its constructor and destructor bracket every test of the fixture.
    support::TextTableLoaded texts_;
    void SetUp() override {
        PostacArena::SetUp();
        // An assertion in SetUp ends the test, so no play method runs without a device.
        ASSERT_NE(g_SoundMgr.Device(), nullptr) << "the voices need a sound device, silent or not";
        // Drops any sounds made during setup, so the first Spoken of a test returns only the
        // test's own.
        g_SoundMgr.DeleteAllSounds();
        support::ClearPanelText();
    }
    void TearDown() override {
        PostacArena::TearDown();
        // Cleared after the base teardown too, so no one-shot sound outlives the test.
        g_SoundMgr.DeleteAllSounds();
    }
    // The voice files of the one-shot sounds made since the last call.
    static std::vector<std::string> Spoken() {
        std::vector<std::string> names;
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::strstr(s->szName, "voices")) names.push_back(s->szName);
        g_SoundMgr.DeleteAllSounds();
        return names;
    }
    // A character of the description, near the camera, its bark timers run out.
    static strpostac* Speaker(const char* description) {
        strpostac* p = Make(description, description);
        // 500 is well inside the 6500 limit that the Near and TooFar gate cases bracket.
        p->fDistanceToCamera = 500.0f;
        // 4.0 is the least value at which a bark may sound; the TooSoon case shows 3.9 holds it
        // back.
        p->fBarkTimer = p->fPainTimer = 4.0f;
        return p;
    }
};

// Many draws: every name comes from the expected table, and the draws cover it.
TEST_F(PostacVoice, AnUnarmedCharactersFirstShoutComesFromItsOwnTableEveryLaterOneFromTheOther) {
    strpostac* p = Speaker("glosny");
    std::set<std::string> first, later;
    // 600 seeds give enough draws that every one of the 30 first-shout names should turn up.
    for (int seed = 0; seed < 600; ++seed) {
        os::Srand(uint32_t(seed));
        // Clearing the flag makes each seed's bark a first shout again.
        p->bSpokeOnce = 0;
        p->fBarkTimer = 4.0f;
        g_PostacMgr.PlayCombatBark(p);
        for (const std::string& name : Spoken()) {
            EXPECT_TRUE(kFirst.count(name)) << name;
            first.insert(name);
            // A first shout sets the flag to 1 and restarts the bark timer at 0.
            EXPECT_EQ(p->bSpokeOnce, 1);
            EXPECT_EQ(p->fBarkTimer, 0.0f);
        }
        // Once spoken, one chance in ten each time, from the other table.
        for (int i = 0; p->bSpokeOnce && i < 10; ++i) {
            p->fBarkTimer = 4.0f;
            g_PostacMgr.PlayCombatBark(p);
            for (const std::string& name : Spoken()) {
                EXPECT_TRUE(kLater.count(name)) << name;
                later.insert(name);
            }
        }
    }
    // Equality proves both sides: no name came from outside a table, and every name of each table
    // was drawn at least once.
    EXPECT_EQ(first, kFirst);
    EXPECT_EQ(later, kLater);
}

TEST_F(PostacVoice, ArmedCharactersBarkAndCryFromTheirOwnTables) {
    strpostac* p = Speaker("uzbrojony");
    std::set<std::string> combat, variant, pain, death;
    // The four sets are unions over all 1000 seeds, so each expectation below checks a table's
    // whole range and nothing beyond it.
    for (int seed = 0; seed < 1000; ++seed) {
        os::Srand(uint32_t(seed));
        p->bSpokeOnce = 0; // an even draw speaks
        // With the flag at 0 the combat bark draws from EG01 to EG08; set to 1 below, it draws
        // from MCA01 to MCA10 instead.
        p->bLadderJumpArmed = 0;
        p->fBarkTimer = p->fPainTimer = 4.0f;
        g_PostacMgr.PlayCombatBark(p);
        for (const std::string& n : Spoken())
            combat.insert(n);
        g_PostacMgr.PlayPainBark(p, false);
        for (const std::string& n : Spoken())
            pain.insert(n);
        // The death cry needs no timer reset here and draws from EG15 to EG20 every time.
        g_PostacMgr.PlayDeathCry(p);
        for (const std::string& n : Spoken())
            death.insert(n);
        p->bLadderJumpArmed = 1;
        p->bSpokeOnce = 0;
        p->fBarkTimer = 4.0f;
        g_PostacMgr.PlayCombatBark(p);
        for (const std::string& n : Spoken())
            variant.insert(n);
    }
    EXPECT_EQ(combat, Numbered("EG", 1, 8));
    EXPECT_EQ(variant, Numbered("MCA", 1, 10));
    EXPECT_EQ(pain, Numbered("EG", 9, 14));
    EXPECT_EQ(death, Numbered("EG", 15, 20));
}

TEST_F(PostacVoice, AnUnarmedCharactersPainComesFromThePainTable) {
    strpostac* p = Speaker("glosny");
    std::set<std::string> pain;
    for (int seed = 0; seed < 300; ++seed) {
        os::Srand(uint32_t(seed));
        // An unforced bark would be held back by a timer of 0; passing true lets it speak anyway.
        p->fPainTimer = 0.0f;
        g_PostacMgr.PlayPainBark(p, true); // forced: the timer does not hold it
        for (const std::string& n : Spoken())
            pain.insert(n);
        // A forced pain bark leaves the pain timer at 0.
        EXPECT_EQ(p->fPainTimer, 0.0f);
    }
    EXPECT_EQ(pain, kPain);
}

// The draw k of the death cry, read off the generator with the same seed.
TEST_F(PostacVoice, TheDeathCrysNumberHasTwoDigitsAfterItsZero) {
    strpostac* p = Speaker("glosny");
    struct Case {
        int k;
        const char* file;
    };
    for (const Case c : {Case{0, "voices\\Deaths\\001.wav"}, Case{8, "voices\\Deaths\\009.wav"},
                         Case{9, "voices\\Deaths\\010.wav"}, Case{36, "voices\\Deaths\\037.wav"}}) {
        // Finds the smallest seed whose first Rand() % 37 equals k, then reseeds, so the cry's own
        // draw is k.
        uint32_t seed = 0;
        for (;; ++seed) {
            os::Srand(seed);
            if (os::Rand() % 37 == c.k) break;
        }
        os::Srand(seed);
        g_Console.Print(support::kMark);
        g_PostacMgr.PlayDeathCry(p);
        // The file number is k + 1 padded to three digits: k = 8 gives 009, k = 9 gives 010, k =
        // 36 gives 037.
        EXPECT_NE(Printed().find(c.file), std::string::npos) << c.k;
        const std::vector<std::string> spoken = Spoken();
        // A death cry makes exactly one sound.
        ASSERT_EQ(spoken.size(), 1u) << c.k;
        EXPECT_EQ(spoken[0], c.file);
    }
}

// One gate: the camera distance, the phase to set, the starting value of both timers, and whether
// anything should sound.
struct GateCase {
    const char* name;
    float distance;
    const char* phase;
    float timer;
    bool speaks;
};

class BarkGate : public PostacVoice, public ::testing::WithParamInterface<GateCase> {};

TEST_P(BarkGate, AQuietBarkKeepsItsTimer) {
    const GateCase& c = GetParam();
    strpostac* p = Speaker("glosny");
    g_PostacMgr.SetFaza(p, c.phase);
    p->fDistanceToCamera = c.distance;
    bool spoke = false;
    // A silent case is checked on every seed; a speaking case needs only one of the 20 seeds to
    // make a sound.
    for (int seed = 0; seed < 20; ++seed) { // an even draw speaks at the first chance
        os::Srand(uint32_t(seed));
        p->fBarkTimer = p->fPainTimer = c.timer;
        g_PostacMgr.PlayCombatBark(p);
        g_PostacMgr.PlayPainBark(p, false);
        const size_t n = Spoken().size();
        spoke = spoke || n > 0;
        if (!c.speaks) {
            EXPECT_EQ(n, 0u);
            // A bark held back by a gate must leave both timers where they were.
            EXPECT_EQ(p->fBarkTimer, c.timer);
            EXPECT_EQ(p->fPainTimer, c.timer);
        }
    }
    EXPECT_EQ(spoke, c.speaks);
}

// Near and TooFar show the limit is inclusive: 6500 speaks and 6501 does not. The cicho phase
// carries shut_up in kVoices, and 3.9 is just under the 4.0 the timers need.
INSTANTIATE_TEST_SUITE_P(Cases, BarkGate,
                         ::testing::Values(GateCase{"Near", 6500.0f, "stoi", 4.0f, true},
                                           GateCase{"TooFar", 6501.0f, "stoi", 4.0f, false},
                                           GateCase{"ShutUp", 100.0f, "cicho", 4.0f, false},
                                           GateCase{"TooSoon", 100.0f, "stoi", 3.9f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One slot number, the description to make and the dialogue file expected for cywil_pyta.
struct VariantCase {
    const char* name;
    uint32_t slot;
    const char* description;
    const char* file;
};

class LineVariant : public PostacVoice, public ::testing::WithParamInterface<VariantCase> {};

// For a non-hero, slots 0 and 3 give the plain file, slot 1 adds an a and slot 2 a b; a hero gets
// the plain file even at slot 1.
TEST_P(LineVariant, EachSlotKeepsItsOwnVariant) {
    const VariantCase& c = GetParam();
    strpostac* p = Speaker(c.description);
    p->dwIndex = c.slot;
    g_PostacMgr.PlayPhaseVoice(p, "cywil_pyta", false, false);
    ASSERT_NE(p->pVoice, nullptr);
    EXPECT_STREQ(p->pVoice->szName, c.file);
    // The third argument is true for a non-hero and false for a hero, so the direct lookup must
    // agree with what the phase voice played.
    EXPECT_STREQ(GetDialogueVoiceFile(p, "cywil_pyta", !p->bHero), c.file) << "a hero asks for no variant";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineVariant,
    ::testing::Values(VariantCase{"Slot0Plain", 0, "glosny", "voices\\Dialogues\\cywil_pyta.wav"},
                      VariantCase{"Slot1A", 1, "glosny", "voices\\Dialogues\\cywil_pytaa.wav"},
                      VariantCase{"Slot2B", 2, "glosny", "voices\\Dialogues\\cywil_pytab.wav"},
                      VariantCase{"Slot3Plain", 3, "glosny", "voices\\Dialogues\\cywil_pyta.wav"},
                      VariantCase{"HeroAlwaysPlain", 1, "bohater", "voices\\Dialogues\\cywil_pyta.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacVoice, AHeroLineIsFoundFirstAMissingOneIsNamed) {
    strpostac* p = Speaker("glosny");
    // A hero label resolves under voices\Hero, and an empty label resolves to an empty name.
    EXPECT_STREQ(GetDialogueVoiceFile(p, "hero0breath2", true), "voices\\Hero\\hero0breath2.wav");
    EXPECT_STREQ(GetDialogueVoiceFile(p, "", true), "");
    g_Console.Print(support::kMark);
    g_PostacMgr.PlayPhaseVoice(p, "nikt_tego_nie_nagral", false, false);
    // A label with no recording is reported on the console, and no voice is left on the character.
    EXPECT_NE(Printed().find("Could not find a wav file for label nikt_tego_nie_nagral"), std::string::npos);
    EXPECT_EQ(p->pVoice, nullptr);
    EXPECT_FALSE(support::HasBubble(p)) << "a label without a text shows nothing";
}

TEST_F(PostacVoice, ALineBeyond3000IsOnlyASubtitleWithoutItsSpeakerWhenHidden) {
    strpostac* p = Speaker("glosny");
    // One unit past 3000 gets the subtitle but no sound.
    p->fDistanceToCamera = 3001.0f;
    g_PostacMgr.PlayPhaseVoice(p, "cywil_pyta", true, false);
    EXPECT_EQ(p->pVoice, nullptr);
    EXPECT_EQ(support::SubtitleShown(), g_TextMgr.GetText(">cywil_pyta"));
    EXPECT_FALSE(support::HasBubble(p));
    // The fourth argument set to true adds the speaker's bubble that the false call left out.
    g_PostacMgr.PlayPhaseVoice(p, "cywil_pyta", true, true);
    EXPECT_TRUE(support::HasBubble(p)) << "kept";
}

TEST_F(PostacVoice, OnTheMetroTrainALineIsQuieter) {
    strpostac* p = Speaker("glosny");
    // The whole world name buffer is saved and restored, so later tests still see the arena world.
    char saved[sizeof WorldFileName];
    std::memcpy(saved, WorldFileName, sizeof saved);
    for (const auto& [world, factor] :
         {std::pair{"worlds\\metro_train.w", 0.6f}, std::pair{"worlds\\arena.w", 1.0f}}) {
        std::snprintf(WorldFileName, sizeof WorldFileName, "%s", world);
        g_PostacMgr.PlayPhaseVoice(p, "cywil_pyta", false, false);
        ASSERT_NE(p->pVoice, nullptr) << world;
        // The metro_train world plays the line at 0.6 volume; the arena plays it at 1.0.
        EXPECT_FLOAT_EQ(p->pVoice->fVolumeFactor, factor) << world;
    }
    std::memcpy(WorldFileName, saved, sizeof saved);
}

TEST_F(PostacVoice, TheHeadTalksWhileTheVoicePlaysAndStopsAfter) {
    strpostac* p = Speaker("glosny");
    ObjectRecord* model = p->hObjects[0];
    ASSERT_NE(model, nullptr);
    // The mowi phase runs its say_s line, which starts a voice, sets the head to talk and shows a
    // bubble.
    g_PostacMgr.SetFaza(p, "mowi");
    ASSERT_NE(p->pVoice, nullptr) << "the phase's say_s line";
    EXPECT_STREQ(model->szAnimation, "glowa_gada");
    EXPECT_EQ(model->bAnimationLoop, 1);
    EXPECT_TRUE(support::HasBubble(p)) << "say_s names its speaker";
    // While the voice still plays, the update keeps it.
    g_PostacMgr.UpdateTalkHead(p);
    EXPECT_NE(p->pVoice, nullptr) << "still playing";
    g_SoundMgr.StopSound(p->pVoice);
    // Once the voice has stopped, a variant of 1 gives the h_ prefixed head and clears the voice.
    p->bTalkHeadVariant = 1;
    g_PostacMgr.UpdateTalkHead(p);
    EXPECT_EQ(p->pVoice, nullptr);
    EXPECT_STREQ(model->szAnimation, "h_glowa_nie_gada");
    // The head update alone picks the plain silent head for a non-hero.
    g_PostacMgr.UpdateHeadAnimation(p);
    EXPECT_STREQ(model->szAnimation, "glowa_nie_gada") << "silent and no hero";
    p->bHero = 1;
    g_PostacMgr.UpdateHeadAnimation(p);
    EXPECT_STREQ(model->szAnimation, "glowa_gada") << "a hero's head always talks";
}

TEST_F(PostacVoice, TheHerosOwnVoiceTakesTheSubtitleWithoutSpeaker) {
    strSound* s = g_SoundMgr.CreateSound("voices\\Dialogues\\cywil_pyta.wav");
    ASSERT_NE(s, nullptr);
    // A sound made directly and handed over is set to one-shot and non-3D, and it shows the
    // subtitle.
    g_PostacMgr.PlayVoiceWithSubtitle(s, ">cywil_pyta");
    EXPECT_TRUE(g_SoundMgr.IsSoundPlaying(s));
    EXPECT_EQ(s->bOneShot, 1) << "the manager deletes it when done";
    EXPECT_EQ(s->b3D, 0);
    EXPECT_EQ(support::SubtitleShown(), g_TextMgr.GetText(">cywil_pyta"));
    // No bubble may name a speaker for the hero's own voice.
    for (const CPanel::SpeechBubble& b : g_Panel.m_Bubbles)
        EXPECT_EQ(b.pSpeaker, nullptr);
}

// ---- The speech bubble over a speaker's head ----------------------------------------------------

struct BubbleSightCase {
    const char* label;
    math::Vec3 eye;
    bool dead;
    bool blocker; // a wall stands between
    // A bubble can be visible yet out of sight, as the BeyondRange and AWallBetween cases show.
    bool visible, inSight;
};

class BubbleSight : public PostacVoice, public ::testing::WithParamInterface<BubbleSightCase> {};

TEST_P(BubbleSight, TheBubbleSitsWhereTheHeadProjectsWhenInSight) {
    const BubbleSightCase& c = GetParam();
    strpostac* p = Speaker("glosny");
    // A few frames of its animation: the head is posed.
    g_Engine.m_fFrameTime = support::kArenaDt;
    // Ten frames of kArenaDt pose the skeleton, and the node matrices are then refreshed so the
    // head node reads the posed position.
    for (int i = 0; i < 10; ++i)
        p->hObjects[0]->SkinMesh()->Update();
    UpdateObjectNodeMatrices(p->hObjects[0]);
    // Halfway along the sight line to the head, as high as it runs there.
    const math::Vec3 wallAt{0, 84, 128};
    // The wall is made only for the blocker case and deleted before the early return below.
    ObjectRecord* wall =
        c.blocker ? g_Engine.CreateObject(OT_MESH, "models\\arena_cast_trigger.x", 1, 0, wallAt.data())
                  : nullptr;
    p->bDead = c.dead;
    g_Camera.SetPosition(c.eye);
    g_Camera.SetOrientation(orientation());
    g_Camera.UpdateViewMatrix();
    g_Panel.SetSpeechBubble(p, "two words");
    // The expected screen point is worked out from the first bubble only.
    const CPanel::SpeechBubble& b = g_Panel.m_Bubbles[0];
    ASSERT_EQ(b.pSpeaker, p);
    EXPECT_EQ(b.bVisible, c.visible);
    EXPECT_EQ(CPanel::BubbleInSight(b), c.inSight);
    if (wall) g_Engine.DeleteObject(wall);
    // Only a visible bubble has a screen position worth checking.
    if (!c.visible) return;
    math::Vec3 head;
    ASSERT_TRUE(GetObjectNodePosition(p->hObjects[0], "Bip01_HeadNub", &head));
    ASSERT_GT(head.y, 150.0f) << "the head stands above the feet";
    // Row vectors times D3D matrices: GLM's column vectors times their transposes.
    const glm::mat4 view = glm::make_mat4(&g_Camera.View().m[0][0]);
    const glm::mat4 proj = glm::make_mat4(&g_Camera.Projection().m[0][0]);
    // The bubble is anchored 8 units above the head node; a positive w means that point lies in
    // front of the camera.
    const glm::vec4 clip = proj * view * glm::vec4(head.x, head.y + 8.0f, head.z, 1.0f);
    ASSERT_GT(clip.w, 0.0f);
    // Maps clip space onto a 1024 by 768 screen scaled by g_f2DScale, with y flipped and lifted 16
    // scaled units. A head straight ahead, at 0 and 0, lands at 512 * g_f2DScaleX and 368 *
    // g_f2DScaleY.
    EXPECT_NEAR(b.fScreenX, 512 * g_f2DScaleX * (1 + clip.x / clip.w), 0.01f);
    EXPECT_NEAR(b.fScreenY, 384 * g_f2DScaleY * (1 - clip.y / clip.w) - 16 * g_f2DScaleY, 0.01f);
}

// Every case keeps the same orientation and moves only the eye's z, to 0, 400 or -1500. Dead hides
// the bubble, and the wall blocks the sight line without hiding it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BubbleSight,
    ::testing::Values(BubbleSightCase{"InFront", {0, 64, 0}, false, false, true, true},
                      BubbleSightCase{"BehindTheCamera", {0, 64, 400}, false, false, false, false},
                      BubbleSightCase{"BeyondRange", {0, 64, -1500}, false, false, true, false},
                      BubbleSightCase{"Dead", {0, 64, 0}, true, false, false, false},
                      BubbleSightCase{"AWallBetween", {0, 64, 0}, false, true, true, false}),
    [](const ::testing::TestParamInfo<BubbleSightCase>& info) { return info.param.label; });

} // namespace
