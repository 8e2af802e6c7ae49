// The real game headless on the arena with a script, its sound captured on
// the game's clock, the characters fighting and speaking (tools/gen_arena.py,
// scripts\postacie\arena.txt, tools/gen_sounds.sh), in one run:
//   - the player at the lookout's view spot: a screenshot before it comes,
//     one once it has turned to him in its attack phase, its laser's beam
//     drawn where GLM projects it from the MP's muzzle toward him;
//   - he kills the sentry with the MP: its death cry (an armed
//     character's, 800 Hz) is heard, its file named in the log;
//   - he shoots the lookout, which lives: its pain shout (an armed
//     character's, 710 Hz) is heard after the hit only;
//   - once its first 10 s are out the lookout fires the MP at him; each
//     shot is logged (" oddal strzal." at Debug 4) and heard (the MP's shot
//     keeps to 420 Hz over its hiss), as many in the capture as in the log;
//   - the cast's bot, which sees him from across the arena, shouts as it
//     opens fire (an armed character's bark, 540 Hz);
//   - the cast's civilian, sent on its walk, says its line: the variant of
//     its slot (the seventh character brought, after the fake hero, the
//     fight's four bots, which the script brings at the level's start, and
//     the guard: slot 6, the line itself), at that variant's pitch.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "app/Options.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptListening.h"
#include "tests/integration/ScriptedShots.h"
#include "tests/platform/AudioChild.h"

namespace engagement_program_test {

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 100;

// At 30 frames a second (movement input counts from the level's 220th frame),
// God mode on: a screenshot of the lookout's post from its view spot, 340
// south of it, before anyone stands there; the lookout brought (the console
// fires its post's action, as the post's trigger box does); at the sentry,
// the civilian's order (13 frames after the quiet mark, so that a mark the
// reader notices late still stands before the line), then an aimed burst of
// the MP kills the sentry before it can run (from the hip, its spread left
// the sentry alive below its flight threshold now and then, and it fled);
// back at the view spot two single shots at the lookout: the first hit, more
// than 4 s after it came, costs it a pain shout; in its attack phase (the
// noise around alerts it), turned to him, its laser on: a second screenshot;
// Debug 4 once its first 10 s are nearly out, its shots counted over the 3 s
// after, until it is sent away (its hidden marker "arena_lookout_post_out"),
// ten frames before the count ends: the window opens and closes in silence,
// however late the run's reader notices the marks in the log.
constexpr const char* kToTheSentry = "221 console God 1\n"
                                     "222 console Teleport arena_lookout_view\n"
                                     "226 key 66 down\n"
                                     "226 console Shot_empty\n"
                                     "227 key 66 up\n"
                                     "227 console Listen_quiet\n"
                                     "229 console Action arena_lookout_post\n"
                                     "232 console Teleport arena_sentry_south\n"
                                     "240 console Action arena_civilian_talk\n"
                                     "264 console Listen_sentry\n"
                                     "264 button 1 down\n"
                                     "272 button 0 down\n"
                                     "296 button 0 up\n"
                                     "298 button 1 up\n";
constexpr const char* kBackAtTheViewSpot = "380 console Teleport arena_lookout_view\n"
                                           "398 console Listen_pain\n"
                                           "400 button 0 down\n"
                                           "401 button 0 up\n"
                                           "410 button 0 down\n"
                                           "411 button 0 up\n"
                                           "480 key 66 down\n"
                                           "480 console Shot_beam\n"
                                           "481 key 66 up\n";
constexpr const char* kCount = "498 console Debug 4\n"
                               "499 console Listen_shots\n"
                               "588 console Action arena_lookout_post_out\n"
                               "598 console Listen_away\n";
enum Mark { kShotEmpty, kQuiet, kSentry, kPain, kShotBeam, kShots, kAway, kMarkCount };
constexpr const char* kMarks[kMarkCount] = {"Shot_empty", "Listen_quiet", "Listen_sentry", "Listen_pain",
                                            "Shot_beam",  "Listen_shots", "Listen_away"};

// The armed bots but the cast's one (whose bark is heard) are taken out
// first: they would shoot him and throw grenades, and the lookout hear it.
// The cast's bot, which has barked by then (from across the arena while he
// is at the sentry), goes as he comes back to the view spot: there its
// Glock's shots hit him, and the hit's red haze would cover the beam's
// picture; in the count they would pass for quiet MP shots (the Glock's
// 320 Hz spills into 420 more than into 500).
std::string FightScript() {
    return armedbots::OutLines(armedbots::kOutFrame, "arena_cast_bot") + kToTheSentry +
           armedbots::OutLine("arena_cast_bot", 379) + kBackAtTheViewSpot + kCount;
}

const gamerun::ListenedRun& PlayTheFight() {
    static const gamerun::ListenedRun run =
        gamerun::ListenToScript("zt_fight_", "Debug 1\r\n", FightScript().c_str(),
                                std::vector<std::string>(std::begin(kMarks), std::end(kMarks)), 2, kRate);
    return run;
}

class EngagementProgramTest : public ::testing::Test {};
GAMERUN_SHARED_SUITE(EngagementProgramTest);

// A tone (with its octave, as the voices are made) over 0.1 s against its
// neighbours 60 Hz either side: one of the voice tables' pitches.
bool VoiceAt(const audiotest::WaveOutput& out, size_t frame, double hz) {
    const double level = audiotest::BlockLevel(out, frame, 10 * kBlock, hz, kRate);
    const double beside = std::max(audiotest::BlockLevel(out, frame, 10 * kBlock, hz - 60, kRate),
                                   audiotest::BlockLevel(out, frame, 10 * kBlock, hz + 60, kRate));
    const double octave = audiotest::BlockLevel(out, frame, 10 * kBlock, 2 * hz, kRate);
    return level > -45.0 && level > beside + 12.0 && octave > -60.0;
}

// Whether the voice is heard anywhere from `from` to `to` (capture frames).
bool Heard(const audiotest::WaveOutput& out, size_t from, size_t to, double hz) {
    for (size_t f = from; f + 10 * kBlock <= to; f += 5 * kBlock)
        if (VoiceAt(out, f, hz)) return true;
    return false;
}

// The MP's shots from `from` to `to`: the 420 Hz of its shot over 40 ms
// steps of 10 ms, 8 dB above 500 Hz (no pistol fires then: its 320 Hz
// spills into 420 more than into 500), with its hiss: 2500 Hz no more than
// 45 dB under the tone (30 in the shot). The player's pained cry as he is hit has no hiss (80 dB and
// more under its tone), and its tone falls from about 500 through 420 to
// 340: as it leaves 420 the window still holds some 420 and the leak of
// its loud 340 reads as hiss, so 420 must not be under 340 (a shot's tone
// is 5 dB and more over it; the cry's tail was 30 dB under). A shot that
// hits him starts with his cry, whose 500 then drowns the shot's 420, and
// the cry's leak may read as a step 50 ms on: a shot begins where its hiss
// stands within 25 dB of the 420, as at every shot's first step and at no
// step of the cry's, and such a step needs neither the 500 nor the 340
// test (the cry's 340 stood 17 dB over a hit shot's first 420). When the
// cry starts in the shot's own step its tone, passing 420, stands 30 dB over
// the shot's first hiss: a shot also begins where the hiss rises 20 dB over
// the step before (from silence by 35 dB and more; the cry adds none). The shot's tone
// is loud for its first 40 ms only; a shot is a run of such steps, apart
// from the next by more than 30 ms, so that the MP's cadence of 0.1 s keeps
// its shots apart however fast the program runs.
int MpShots(const audiotest::WaveOutput& out, size_t from, size_t to) {
    int shots = 0;
    size_t last = 0;
    bool any = false;
    double hissBefore =
        from >= size_t(kBlock) ? audiotest::BlockLevel(out, from - kBlock, 4 * kBlock, 2500, kRate) : -200.0;
    for (size_t f = from; f + 4 * kBlock <= to; f += kBlock) {
        const double level = audiotest::BlockLevel(out, f, 4 * kBlock, 420, kRate);
        const double beside = audiotest::BlockLevel(out, f, 4 * kBlock, 500, kRate);
        const double hiss = audiotest::BlockLevel(out, f, 4 * kBlock, 2500, kRate);
        const double below = audiotest::BlockLevel(out, f, 4 * kBlock, 340, kRate);
        const bool onset = hiss > level - 25.0 || hiss > hissBefore + 20.0;
        hissBefore = hiss;
        if (level <= -45.0 || hiss <= level - 45.0 || ((level < below || level <= beside + 8.0) && !onset))
            continue;
        if (onset && (!any || f - last > 3 * size_t(kBlock))) ++shots;
        any = true;
        last = f;
    }
    return shots;
}

TEST_F(EngagementProgramTest, TheLookoutsShotsAreHeardAsOftenAsTheyAreLogged) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), size_t(kMarkCount));
    constexpr const char* kShot = "arena_lookout_post oddal strzal.";
    const size_t debug = run.log.find("Debug 4\n"), from = run.log.find(kMarks[kShots]),
                 out = run.log.find("Action arena_lookout_post_out\n"), to = run.log.find(kMarks[kAway]);
    ASSERT_LT(debug, from) << run.log;
    ASSERT_LT(from, out) << run.log;
    ASSERT_LT(out, to) << run.log;
    // No shot next to either mark: none logged between Debug 4 and the
    // first, none once it was sent away.
    EXPECT_EQ(gamerun::Count(run.log.substr(debug, from - debug), kShot), 0u) << "it fires later";
    EXPECT_EQ(gamerun::Count(run.log.substr(out), kShot), 0u) << "sent away, it fires no more";
    EXPECT_EQ(gamerun::Count(run.log.substr(debug), "arena_cast_bot oddal strzal."), 0u)
        << "the Glock is away";
    const int logged = int(gamerun::Count(run.log.substr(from, to - from), kShot));
    EXPECT_GE(logged, 10) << "3 s of its cadence after its first 10 s";
    // Every logged shot is heard, none more.
    EXPECT_EQ(MpShots(run.sound, run.marks[kShots], run.marks[kAway]), logged);
}

// Killed (a burst of the MP; each hit before the last sends it into its
// on-hit phase or past its threshold, which take the place of a pain shout), the
// sentry cries out: an armed character's death cry, named in the log and
// heard at its pitch after the shots only.
TEST_F(EngagementProgramTest, TheKilledSentrysDeathCryIsHeard) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), size_t(kMarkCount));
    const size_t shots = run.log.find(kMarks[kSentry]);
    ASSERT_NE(shots, std::string::npos) << run.log;
    const size_t dies = run.log.find("arena_cast_sentry umiera!", shots);
    ASSERT_NE(dies, std::string::npos) << run.log;
    EXPECT_LT(dies, run.log.find(kMarks[kPain])) << "dead before he leaves it";
    const size_t cry = run.log.rfind("voices\\other\\EG", dies);
    ASSERT_NE(cry, std::string::npos);
    EXPECT_GT(cry, shots) << "an armed character's death cry, named";
    // (The bots taken out before the first mark cry out as they die.)
    EXPECT_FALSE(Heard(run.sound, run.marks[kShotEmpty], run.marks[kSentry], 800)) << "no cry before it dies";
    EXPECT_TRUE(Heard(run.sound, run.marks[kSentry], run.marks[kPain], 800)) << "its death cry";
}

// Hit by him while it lives, with no on-hit phase, no health threshold and
// no hit reaction (it is no bot), the lookout shouts in pain: an armed
// character's pain shout (710 Hz), after his shots only, and no other
// table's.
TEST_F(EngagementProgramTest, TheShotLookoutShoutsInPain) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), size_t(kMarkCount));
    const size_t pain = run.log.find(kMarks[kPain]);
    ASSERT_NE(pain, std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("arena_lookout_post umiera!"), std::string::npos) << "it lives";
    EXPECT_LT(run.log.find("arena_lookout_post - PostacMgr.SetFaza(atak)"), run.log.find(kMarks[kShotBeam]))
        << "alerted, in its attack phase";
    EXPECT_FALSE(Heard(run.sound, 0, run.marks[kPain], 710)) << "no pain shout before it is hit";
    EXPECT_TRUE(Heard(run.sound, run.marks[kPain], run.marks[kShotBeam], 710)) << "its pain shout";
    EXPECT_FALSE(Heard(run.sound, run.marks[kPain], run.marks[kShotBeam], 620)) << "not an unarmed one's";
}

TEST_F(EngagementProgramTest, TheBotBarksAtItsPitchAndTheCivilianSaysItsSlotsLine) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), size_t(kMarkCount));
    EXPECT_TRUE(Heard(run.sound, 0, run.marks[kShots], 540)) << "the bot's bark, before it was sent away";
    EXPECT_FALSE(Heard(run.sound, 0, run.marks[kQuiet], 1300)) << "no line before its order";
    EXPECT_TRUE(Heard(run.sound, run.marks[kQuiet], run.marks[kAway] + kRate, 1300))
        << "the civilian's line, not a variant";
    for (const double other : {1400.0, 1500.0})
        EXPECT_FALSE(Heard(run.sound, 0, run.marks[kAway] + kRate, other))
            << other << " Hz: another slot's line";
}

// ---- The laser's beam on the screenshot -------------------------------------------------

// The view spot's eye (the marker, 36.5 to the body's middle, 46 to the
// eye), looking north at the lookout's post 340 ahead.
const glm::vec3 kEye(1300.0f, 82.5f, 1140.0f);
const glm::vec3 kPost(1300.0f, 0.0f, 1480.0f);

// Where a point falls on the picture: the lens spans the vertical angle of
// view up and down and that angle times the aspect across.
glm::vec2 OnScreen(const Bmp& shot, const glm::vec3& p) {
    const glm::vec4 c = glm::lookAtLH(kEye, kEye + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)) * glm::vec4(p, 1);
    const float fov = CurrentFOV * 0.7853982f, aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * fov * aspect), c.y / c.z / std::tan(0.5f * fov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

// Red added by a thin line at the pixel: its red above that of both pixels
// 5 to either side across (a brick's edge stands redder than the mortar on
// one side only), with green not above their mean (the mortar's light lines
// and the brick's edges raise every channel).
bool RedLineAt(const Bmp& shot, int x, int y) {
    if (x < 6 || y < 0 || x + 6 >= shot.width || y >= shot.height) return false;
    const auto ch = [&](int px, int shift) { return int((shot.At(px, y) >> shift) & 0xFF); };
    const int r = ch(x, 16) - std::max(ch(x - 5, 16), ch(x + 5, 16));
    const int g = ch(x, 8) - (ch(x - 5, 8) + ch(x + 5, 8)) / 2;
    return r >= 24 && r - g >= 20;
}

// Of the points of a beam from `muzzle` along `along` (pitched by `pitch`
// radians), 110 to 260 from the eye in depth, how many show a red line
// within 2 pixels across.
int RedAlong(const Bmp& shot, const glm::vec3& muzzle, glm::vec3 along, float pitch) {
    along = glm::normalize(along + glm::vec3(0, std::tan(pitch), 0));
    int found = 0;
    for (float depth = 260.0f; depth >= 110.0f; depth -= 10.0f) {
        const float t = (muzzle.z - kEye.z - depth) / -along.z;
        const glm::vec2 at = OnScreen(shot, muzzle + along * t);
        bool any = false;
        for (int dx = -2; dx <= 2 && !any; ++dx)
            any = RedLineAt(shot, int(at.x) + dx, int(at.y));
        found += any;
    }
    return found;
}

// The best fit of the beam from a muzzle to the picture: the number of its
// points with a red line, over the heights within 10 of the muzzle (the
// arm's sway, the eye's place) and the pitches within 3 degrees (the arm's
// sway tilts the gun by 1.5).
struct Fit {
    int found = 0;
    float rise = 0.0f, pitch = 0.0f;
};
Fit BestFit(const Bmp& shot, const glm::vec3& muzzle, const glm::vec3& along) {
    Fit best;
    for (float rise = -10.0f; rise <= 10.0f; rise += 1.0f)
        for (float pitch = -0.0524f; pitch <= 0.0524f; pitch += 0.00436f) {
            const int n = RedAlong(shot, muzzle + glm::vec3(0, rise, 0), along, pitch);
            if (n > best.found) best = {n, rise, pitch};
        }
    return best;
}

// Turned to him, the lookout aims along its facing toward him: its laser's
// beam runs from the MP's muzzle (28 to its right, 67 ahead, 144.07 up, by
// hand from the generators: tools/gen_character.py's aiming arm,
// tools/gen_weapons.py's muzzle) toward him and over his shoulder, out of
// the picture's top. The best fit finds a red line along at least three
// quarters of the projected beam; none of that along the same line before
// the lookout came, nor where a gun in its left hand would put it.
TEST_F(EngagementProgramTest, TheLookoutsLaserBeamRunsFromItsMuzzleTowardThePlayer) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.shots.size(), 2u) << run.log;
    const Bmp &before = run.shots[0], &beam = run.shots[1];
    const glm::vec3 facing = glm::normalize(glm::vec3(kEye.x, 0, kEye.z) - kPost),
                    right(facing.z, 0, -facing.x);
    const glm::vec3 up(0, 144.07f, 0), muzzle = kPost + right * 28.0f + facing * 67.0f + up,
                                       leftHand = kPost - right * 28.0f + facing * 67.0f + up;
    constexpr int kPoints = 16;
    const Fit fit = BestFit(beam, muzzle, facing);
    EXPECT_GE(fit.found, kPoints * 3 / 4) << "a red line along the beam";
    EXPECT_LE(RedAlong(before, muzzle + glm::vec3(0, fit.rise, 0), facing, fit.pitch), 2)
        << "no beam there before the lookout came; the fit: " << fit.rise << " up, pitched " << fit.pitch;
    EXPECT_LE(BestFit(beam, leftHand, facing).found, 4) << "no beam from its left hand";
}

// ---- A silent player in its sight ---------------------------------------------------------

class LookoutSightProgram : public gamerun::FreshDataRun<> {
  protected:
    LookoutSightProgram() : FreshDataRun("zt_lookout_sight_") {}
};

// He stands at the view spot, 340 straight south of the post, and does
// nothing; the lookout is brought to its post facing him. Within a second it
// takes him as its contact by sight alone (it sees as far as 1000; no shot,
// step or other noise is made): its attack phase, which turns it to him, is
// set before the mark a second after it came.
TEST_F(LookoutSightProgram, TheLookoutTurnsToASilentPlayer340Ahead) {
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir_, "worlds\\arena.w",
                                                          "221 console God 1\n"
                                                          "222 console Teleport arena_lookout_view\n"
                                                          "230 console Action arena_lookout_post\n"
                                                          "260 console Lookout_second\n"
                                                          "262 key 66 down\n"
                                                          "263 key 66 up\n",
                                                          1, "0.033333", "Debug 1\r\n");
    ASSERT_EQ(shots.size(), 1u);
    const std::string log = Log();
    const size_t came = log.find("Action arena_lookout_post\n"), second = log.find("Lookout_second"),
                 attack = log.find("arena_lookout_post - PostacMgr.SetFaza(atak)");
    ASSERT_NE(came, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(came, attack) << log;
    EXPECT_LT(attack, second) << "no contact within a second\n" << log;
}

} // namespace

} // namespace engagement_program_test
