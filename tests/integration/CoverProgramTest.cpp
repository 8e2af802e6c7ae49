// The real game headless on the arena with a script, its sound captured on
// the game's clock, watching the first cover bot (tools/gen_arena.py's cover area)
// at work: the other armed bots are taken out; the player, flying and
// unhurt, stands 546 south of the bot's end of its marker, in its view. The
// bot, respawned beside its marker, takes cover there at once and, seeing
// him, throws its grenade, which goes off on its fuse within the watch and
// is heard there. Screenshots show it at its marker's end while it fights
// and the place empty once it has been sent away.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "tests/integration/BmpFile.h"

#include "tests/integration/ArmedBots.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/ScriptListening.h"
#include "tests/platform/AudioChild.h"
#include "world/ObjectApi.h"

namespace cover_program_test {

namespace {

// At 30 frames a second (movement input counts from the level's 220th
// frame): the other armed bots out, then the watch from the view's place for
// eight seconds (the throw needs the bot to have seen him within 1.2 s;
// the grenade leaves the hand about 1.6 s into the throw and goes off 3.5 s
// later).
// A screenshot (F8, by its DirectInput code) every third of a second from
// 230 to 410 while the bot fights from its cover: its throw stands it up for
// a second or so, and the high peek and the platform's rider at times, so a
// watch this long keeps the crouched pictures the greater part whenever the
// random sequence puts those (the next throw waits 12 s, past the watch). At
// 415, its grenade long thrown, the bot is sent away as the other armed bots
// were, and two more screenshots show its place empty.
constexpr int kFirstCoverShot = 230, kCoverShots = 19, kShotEvery = 10, kBotOut = 415;
constexpr int kEmptyShots[] = {425, 435};
constexpr size_t kShots = kCoverShots + std::size(kEmptyShots);

std::string Shot(int frame) {
    return std::to_string(frame) + " key 66 down\n" + std::to_string(frame + 1) + " key 66 up\n";
}

std::string Script() {
    std::string s = armedbots::OutLines(armedbots::kOutFrame, "arena_cover_bot_a") +
                    "222 console God 1\n"
                    "222 console mucha 1\n"
                    "223 console Teleport arena_cover_view\n"
                    "226 console Cover_watch\n";
    for (int k = 0; k < kCoverShots; ++k)
        s += Shot(kFirstCoverShot + k * kShotEvery);
    s += armedbots::OutLine("arena_cover_bot_a", kBotOut);
    for (int frame : kEmptyShots)
        s += Shot(frame);
    return s + "466 console Cover_end\n";
}
const std::string kScript = Script();

constexpr int kRate = 44100;

// The script's marks and the grenade's death between them.
enum Mark { kWatch, kDeath, kEnd, kMarkCount };
const std::vector<std::string> kMarks = {"Cover_watch", "EEngineObject::HandleDeath ", "Cover_end"};

const gamerun::ListenedRun& WatchTheCover() {
    static const gamerun::ListenedRun run =
        // At 640 x 480: the arm's pixels above the wall are counted against
        // thresholds taken at that size. Without spent cases: the bot's
        // case, flying out along the line it sights the player by, hides him
        // for a frame; it then hears its own shot and, placing him there,
        // behind its cover, leaves it. Without the blood of the player's
        // wounds: the bot's shots hit him at times the random sequence
        // decides, and the red cloud each leaves at his eye covers the bot.
        gamerun::ListenToScript("zt_cover_",
                                "Debug 1\r\nscreenwidth 640\r\nscreenheight 480\r\nShellCases 0\r\n",
                                kScript.c_str(), kMarks, kShots, kRate, [](const std::filesystem::path& dir) {
                                    std::filesystem::remove(dir / "afx" / "z_E_krew_00.afx");
                                });
    return run;
}

// The real program's run is shared; a test may also run the arena in this
// process (its pose of the bot as an oracle for the pictures).
class CoverProgram : public InProcessWorld {};
GAMERUN_SHARED_SUITE(CoverProgram);

TEST_F(CoverProgram, TheRespawnedBotTakesCoverAtItsMarker) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.marks.size(), kMarks.size()) << run.log;
    const std::string& log = run.log;
    const size_t glued = log.find("Przyklejam zrespawnowany arena_cover_bot_a do sticka arena_cover_stick_a");
    ASSERT_NE(glued, std::string::npos) << log;
    const size_t stick = log.find("arena_cover_bot_a - PostacMgr.SetFaza(_Stick)", glued);
    ASSERT_NE(stick, std::string::npos);
    // The cover phase's own animation, the crouched shooting peek.
    EXPECT_NE(log.find("Ustawiam postaci arena_cover_bot_a animacje strzela_wychyl_dol", stick),
              std::string::npos);
    EXPECT_EQ(log.find("arena_cover_bot_a nie ma animacji"), std::string::npos);
    // Until it is sent away (far from its marker, it then leaves it).
    EXPECT_GT(log.find("arena_cover_bot_a - odklejam"), log.find("Action arena_cover_bot_a_out"))
        << "it stays in cover";
}

// The grenade, a nameless object of the bot's, dies on its fuse: the blast.
TEST_F(CoverProgram, SeeingThePlayerItThrowsAGrenadeThatGoesOffOnItsFuse) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.marks.size(), kMarks.size()) << run.log;
    const std::string& log = run.log;
    const size_t watch = log.find("Cover_watch\n"), end = log.find("Cover_end\n");
    ASSERT_LT(watch, end);
    EXPECT_EQ(log.find("EEngineObject::HandleDeath \n"), log.find("EEngineObject::HandleDeath \n", watch))
        << "nothing went off before the watch";
    EXPECT_LT(log.find("EEngineObject::HandleDeath \n", watch), end) << log;
}

// The blast (tools/gen_sounds.sh: the grenade tables' near blasts, white or
// pink noise under 1800 to 3000 Hz) is a broad noise without a tone: in
// 50 ms blocks, six of eight frequencies from 500 to 2250 Hz over -60 dB
// (the pink one, under 1800, may lose the top two as it fades), with
// 320 Hz no more than 18 dB over their mean (the pink one carries it some
// 13 dB over), for two blocks on end. The bot's Glock (noise under 3500 Hz
// over a 320 Hz tone) is as broad but carries its tone 25 dB and more over
// the noise; the barks, cries and the 1400 Hz chime are tones. One blast in the watch, none
// before it, and it starts by the frame that logs the grenade's death.
TEST_F(CoverProgram, TheGrenadesBlastIsHeardAsItGoesOff) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.marks.size(), kMarks.size()) << run.log;
    const audiotest::WaveOutput& out = run.sound;
    ASSERT_EQ(out.channels, 2);
    constexpr int kBlock = kRate / 20;
    auto broad = [&](size_t f) {
        int over = 0;
        double sum = 0;
        for (double hz : {500.0, 750.0, 1000.0, 1250.0, 1500.0, 1750.0, 2000.0, 2250.0}) {
            const double level = audiotest::BlockLevel(out, f, kBlock, hz, kRate);
            over += level > -60.0;
            sum += level;
        }
        return over >= 6 && audiotest::BlockLevel(out, f, kBlock, 320.0, kRate) < sum / 8 + 18.0;
    };
    // The capture frames where such sounds start.
    std::vector<size_t> blasts;
    int onEnd = 0;
    for (size_t f = 0; f + kBlock <= out.samples.size() / 2; f += kBlock) {
        onEnd = broad(f) ? onEnd + 1 : 0;
        if (onEnd == 2) blasts.push_back(f - kBlock);
    }
    ASSERT_EQ(blasts.size(), 1u) << "one broad noise without a tone";
    EXPECT_GT(blasts[0], run.marks[kWatch]) << "in the watch";
    // The death's frame starts the sound; the mark, read once the line is in
    // the log, falls at or after it. The slack covers the mixer's queued
    // periods, the 50 ms block the onset is found in and a slow frame on a
    // loaded machine (CI once heard it 105 ms after the mark); a blast from
    // anything but this grenade would come seconds off.
    EXPECT_LE(blasts[0], run.marks[kDeath] + kRate / 4);
    EXPECT_LT(blasts[0], run.marks[kEnd]);
}

// ---- Screenshots ------------------------------------------------------------------------

// The eye the game placed: the teleport's logged point, looking along the
// view marker's facing (+z) on the level; the game's lens spans the vertical
// angle of view up and down and that angle times the aspect across.
struct Eye {
    glm::vec3 at{0.0f};
    bool placed = false;
};

Eye EyeOf(const std::string& log) {
    Eye eye;
    const size_t line = log.find("CPlayer::TeleportTo (");
    eye.placed =
        line != std::string::npos && std::sscanf(log.c_str() + line, "CPlayer::TeleportTo (%f, %f, %f)",
                                                 &eye.at.x, &eye.at.y, &eye.at.z) == 3;
    return eye;
}

glm::vec2 OnScreen(const Eye& eye, const Bmp& shot, const glm::vec3& p) {
    const glm::vec4 c =
        glm::lookAtLH(eye.at, eye.at + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)) * glm::vec4(p, 1);
    const float fov = CurrentFOV * 0.7853982f, aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * fov * aspect), c.y / c.z / std::tan(0.5f * fov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

// The bot's end of its marker (tools/gen_arena.py: the marker 30 south of
// the wall at (750, 0, 900), 48 wide, the bot 96 behind it at the end
// nearer the start, 24 in from the wall's west edge), facing south, so that
// its left arm is on the picture's right. Above the wall's top (64) its
// body fills no more than 40 to either side and 180 up.
const glm::vec3 kStand{726, 0, 966};
constexpr float kWallTop = 64, kWallWest = 702, kReach = 40, kHeight = 180;

// The test character's arms (tools/gen_character.py): the left one green
// (40, 170, 60), the right one, holding the gun, red (200, 40, 40). Light
// scales the channels and keeps their order and rough ratios; the arena's
// bricks, as red as 150, 60, 40, fall short of the arm's ratio of 3.5.
bool Green(uint32_t c) {
    const charactercolours::Rgb p = charactercolours::Split(c);
    return 10 * p.g > 18 * p.r && 10 * p.g > 18 * p.b;
}
bool ArmRed(uint32_t c) {
    return charactercolours::IsArmRed(charactercolours::Split(c));
}
// Its legs, the left yellow and the right purple.
bool Leg(uint32_t c) {
    const charactercolours::Rgb p = charactercolours::Split(c);
    return charactercolours::kYellow.is(p) || charactercolours::kPurple.is(p);
}

// The pixels of a colour inside the picture of the box from `from` to `to`
// (world x and heights at the stand's depth).
int CountIn(const Eye& eye, const Bmp& shot, float fromX, float toX, float fromY, float toY,
            bool (*colour)(uint32_t)) {
    const glm::vec2 a = OnScreen(eye, shot, {fromX, toY, kStand.z}),
                    b = OnScreen(eye, shot, {toX, fromY, kStand.z});
    int n = 0;
    for (int y = std::max(0, int(a.y)); y <= std::min(shot.height - 1, int(b.y)); ++y)
        for (int x = std::max(0, int(a.x)); x <= std::min(shot.width - 1, int(b.x)); ++x)
            n += colour(shot.At(x, y));
    return n;
}

// Arm red where only the crouched bot's green arm can be: the red tint of
// the player's low health pulsing over the picture (it also blurs it), or
// the bot's gun arm raised across its body. Such a picture does not
// show the crouched peek as it stands.
bool Reddened(const Eye& eye, const Bmp& shot) {
    return CountIn(eye, shot, kStand.x, kStand.x + kReach, kWallTop, kHeight, ArmRed) > 0;
}

// Its legs just over the wall at its stand: it has stood up, to throw or
// in the high peek, or the platform's rider passes in front.
constexpr float kLegs = 20;
bool Standing(const Eye& eye, const Bmp& shot) {
    return CountIn(eye, shot, kStand.x - kReach, kStand.x + kReach, kWallTop, kWallTop + kLegs, Leg) >= 40;
}

// While it crouches in cover the bot's green left arm shows above the wall
// on its left (the picture's right) of where its stand projects, and its
// red gun arm at times beyond the wall's west edge (raised to throw or to
// shoot); once it has been sent away neither shows there. It wears no
// armour, so it draws its peek: the high one (one time in eight) stands it
// up past the edge, its left arm away from the stand. A screenshot taken
// then, as a hit shakes and blurs the player's view, or as the riding
// platform's passenger passes in front, may miss the arm: most show it.
TEST_F(CoverProgram, TheScreenshotsShowTheBotAtItsMarkersEndUntilItIsSentAway) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.shots.size(), kShots) << run.log;
    const Eye eye = EyeOf(run.log);
    ASSERT_TRUE(eye.placed) << run.log;
    ASSERT_EQ(eye.at, glm::vec3(726, 64, 420)) << "the view marker, the eye at the teleport's height";
    int shown = 0, beyond = 0;
    std::string seen;
    for (int k = 0; k < kCoverShots; ++k) {
        const Bmp& shot = run.shots[size_t(k)];
        const int left = CountIn(eye, shot, kStand.x, kStand.x + kReach, kWallTop, kHeight, Green);
        const int right = CountIn(eye, shot, kStand.x - kReach, kStand.x, kWallTop, kHeight, Green);
        const int gun =
            CountIn(eye, shot, kWallWest - 2 * kReach, kWallWest - 4, kWallTop, kHeight + 40, ArmRed);
        seen += " " + std::to_string(kFirstCoverShot + k * kShotEvery) + ": " + std::to_string(left) + "/" +
                std::to_string(right) + "/" + std::to_string(gun);
        shown += left >= 40 && right <= left / 10;
        beyond += gun >= 40 && !Reddened(eye, shot);
    }
    EXPECT_GE(10 * shown, 6 * kCoverShots) << "green left/right, red beyond the edge at each frame:" << seen;
    EXPECT_GE(beyond, 1) << seen;
    for (size_t k = 0; k < std::size(kEmptyShots); ++k) {
        SCOPED_TRACE(kEmptyShots[k]);
        const Bmp& shot = run.shots[size_t(kCoverShots) + k];
        EXPECT_EQ(CountIn(eye, shot, kStand.x - kReach, kStand.x + kReach, kWallTop, kHeight, Green), 0);
        EXPECT_EQ(CountIn(eye, shot, kWallWest - 2 * kReach, kWallWest - 4, kWallTop, kHeight + 40, ArmRed),
                  0);
    }
}

// The bot's left arm as this process poses it: glued to its marker at the
// level's start, it crouches in the shooting peek, whose left arm hangs
// still (tools/gen_character.py) while the right one aims; by the level's
// 220th frame the switch's blend is long over. The points of its upper arm
// that stand clear above the wall (its forearm and hand hang behind it), in
// the world.
std::vector<glm::vec3> LeftArmInCover(std::string* animation) {
    std::vector<glm::vec3> points;
    for (int frame = 0; frame < 1000 && g_MainGame.m_iLevelFrame < 220; ++frame) {
        stepclock::StepFrame();
        if (!g_Engine.EngineFrameTiming() || !g_Engine.EngineFrame()) return points;
        g_MainGame.Update();
        if (g_MainGame.m_iLevelFrame == armedbots::kFightFrame) armedbots::StartFight();
        if (g_MainGame.m_iLevelFrame == armedbots::kOutFrame)
            for (const char* name : armedbots::kNames)
                if (std::string(name) != "arena_cover_bot_a")
                    if (strpostac* bot = g_PostacMgr.FindByName(name, true)) g_PostacMgr.DeletePostac(bot);
    }
    strpostac* bot = g_PostacMgr.FindByName("arena_cover_bot_a", true);
    if (!bot || !bot->hObjects[0]) return points;
    *animation = bot->szAnimation;
    math::Vec3 upper, fore;
    if (!GetObjectNodePosition(bot->hObjects[0], "Bip01_L_UpperArm", &upper) ||
        !GetObjectNodePosition(bot->hObjects[0], "Bip01_L_Forearm", &fore))
        return points;
    for (const float t : {0.25f, 0.5f, 0.75f}) {
        const math::Vec3 p = upper + (fore - upper) * t;
        if (p.y > kWallTop + 4) points.emplace_back(p.x, p.y, p.z);
    }
    return points;
}

// Whether the colour lies within two pixels of the point's projection.
bool ColourNear(const Eye& eye, const Bmp& shot, const glm::vec3& p, bool (*colour)(uint32_t)) {
    const glm::vec2 q = OnScreen(eye, shot, p);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(q.x) + dx, y = int(q.y) + dy;
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && colour(shot.At(x, y))) return true;
        }
    return false;
}

// Where GLM projects the left arm of the bot as this process poses it in
// cover, the real program's screenshots show its green: on most of those
// taken while it crouches (green above the wall at its stand, not
// reddened: the low health's tint and blur hide the arm, the raised gun
// arm is no crouch; no legs over the wall: it stands up to throw and in
// the high peek it draws at times; the throw's end moves the arm, and the
// platform's rider passes in front), at all its points but one at most; on
// none of those after it has been sent away, at no point.
TEST_F(CoverProgram, TheBotsLeftArmShowsWhereItsJointsProject) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
    std::string animation;
    const std::vector<glm::vec3> arm = LeftArmInCover(&animation);
    ASSERT_EQ(animation, "strzela_wychyl_dol") << "the crouched shooting peek";
    ASSERT_GE(arm.size(), 2u) << "points of the arm above the wall";
    for (const glm::vec3& p : arm) {
        EXPECT_GT(p.x, kStand.x) << "its left, the picture's right";
        EXPECT_NEAR(p.z, kStand.z, 40.0f);
    }
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.shots.size(), kShots) << run.log;
    const Eye eye = EyeOf(run.log);
    ASSERT_TRUE(eye.placed);
    int shown = 0, crouched = 0;
    std::string seen;
    for (int k = 0; k < kCoverShots; ++k) {
        const Bmp& shot = run.shots[size_t(k)];
        seen += " " + std::to_string(kFirstCoverShot + k * kShotEvery) + ": ";
        if (CountIn(eye, shot, kStand.x, kStand.x + kReach, kWallTop, kHeight, Green) < 40) {
            seen += "no crouch";
            continue;
        }
        if (Reddened(eye, shot)) {
            seen += "reddened";
            continue;
        }
        if (Standing(eye, shot)) {
            seen += "standing";
            continue;
        }
        ++crouched;
        int at = 0;
        for (const glm::vec3& p : arm)
            at += ColourNear(eye, shot, p, Green);
        shown += at + 1 >= int(arm.size());
        seen += std::to_string(at) + "/" + std::to_string(arm.size());
    }
    EXPECT_GE(2 * crouched, kCoverShots) << "of " << kCoverShots << ":" << seen;
    EXPECT_GE(shown, crouched - 2) << "of " << crouched << " crouched:" << seen;
    for (size_t k = 0; k < std::size(kEmptyShots); ++k)
        for (const glm::vec3& p : arm)
            EXPECT_FALSE(ColourNear(eye, run.shots[size_t(kCoverShots) + k], p, Green)) << kEmptyShots[k];
}

// ---- Closing in ---------------------------------------------------------------------------

// Another run: the player, flying and unhurt, is put on the top of the
// bot's wall (the wall's own place, its eye 64 up), 95 from the bot: too
// near for its cover and for a throw (under 240). The bot leaves its marker
// for that reason, stands, and, seeing him that near, falls back: it takes
// cover elsewhere ("bot_chowa_sie") and runs its route there, all within
// four seconds of his arrival, with no grenade.
TEST(CoverCloseInProgram, ThePlayerClosingInSendsTheBotBackToOtherCover) {
    const std::string script = armedbots::OutLines(armedbots::kOutFrame, "arena_cover_bot_a") +
                               "222 console God 1\n"
                               "222 console mucha 1\n"
                               "223 console Teleport arena_cover_low_a\n"
                               "224 console Close_in\n"
                               "344 console Close_end\n";
    const gamerun::SharedRun run = gamerun::RunShared(
        "zt_cover_close_", "arena",
        [&](const std::filesystem::path& dir) {
            std::ofstream(dir / "zt.cfg") << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
                                             "numconsolelines 0\r\nrunworld worlds\\arena.w\r\nDebug 1\r\n";
            std::ofstream(dir / "play.txt") << script;
            return gamerun::Environment{{"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                        {"ZT_FRAME_TIME", "0.033333"}};
        },
        [](const std::string& log) { return log.find("Close_end\n") != std::string::npos; }, 600);
    const std::string log = run.Log();
    std::filesystem::remove_all(run.dir);
    ASSERT_TRUE(run.reached) << log;
    EXPECT_EQ(run.exitCode, 0);
    const size_t arrived = log.find("CPlayer::TeleportTo (750.000000, 64.000000, 900.000000)");
    ASSERT_NE(arrived, std::string::npos) << log;
    const size_t end = log.find("Close_end\n", arrived);
    const size_t left = log.find("arena_cover_bot_a - odklejam, bo gracz za blisko", arrived);
    ASSERT_LT(left, end) << log.substr(arrived);
    EXPECT_EQ(log.find("arena_cover_bot_a - odklejam"), left) << "in cover until he came";
    const size_t back = log.find("arena_cover_bot_a - PostacMgr.SetFaza(bot_chowa_sie)", left);
    ASSERT_LT(back, end) << log.substr(arrived);
    const size_t route = log.find("Launch estimated arena_cover_bot_a", back);
    EXPECT_LT(route, end);
    EXPECT_LT(log.find("Puszczam na sciezke", route), end) << "a route to the cover";
    EXPECT_EQ(log.find("EEngineObject::HandleDeath"), std::string::npos) << "no grenade that near";
}

} // namespace

} // namespace cover_program_test
