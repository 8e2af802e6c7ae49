// The real game headless on an untouched copy of the arena, by script at 30
// frames a second: the fight started with the level, every armed bot but the
// first cover bot sent away, the cast's runner put 276 west of the cover
// bot's view ("arena_blast_near"), the cast's guard behind the brick wall
// east of where the grenades come down ("arena_blast_covered"), and the
// player, flying and unhurt, at that view ("arena_cover_view", 546 from the
// bot, in its sight). The bot, staying
// in its cover (without spent cases, see CoverProgramTest.cpp), throws its
// grenades at him. The game's blast trace (the console's "DebugExplosions 1")
// logs each blast's centre and reach and every character's place, distance
// and what it took; "Debug 1" logs each death.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/GameProcess.h"

namespace grenade_cover_program_test {

namespace {

constexpr const char* kThrower = "arena_cover_bot_a";
constexpr const char* kNear = "arena_cast_runner";
constexpr const char* kCovered = "arena_cast_guard";
// The wall's west and east faces (tools/gen_arena.py: 16 thick about x 976,
// 256 long about z 125, 128 high): the guard stands east of it.
constexpr float kWallWest = 968.0f, kWallEast = 984.0f, kWallSouth = -3.0f, kWallNorth = 253.0f;
// The mortar effect a grenade's blast is (its power 0.5) reaches 1000 times
// that, and takes up to 300 times that off at its centre, falling to none at
// the reach.
constexpr float kReach = 500.0f, kMost = 150.0f;
constexpr int kEndFrame = 900;

std::string Script() {
    return armedbots::OutLines(armedbots::kOutFrame, kThrower) +
           "202 console Action arena_blast_near\n"
           "202 console Action arena_blast_covered\n"
           "222 console God 1\n"
           "222 console mucha 1\n"
           "222 console DebugExplosions 1\n"
           "223 console Teleport arena_cover_view\n" +
           std::to_string(kEndFrame) + " console Blast_end\n";
}

// What the trace told of one character at one blast.
struct Fate {
    std::string name;
    glm::vec3 at{0.0f};
    float distance = 0, damage = 0;
    std::string what; // "out of reach", "covered" or "damage"
};

struct Blast {
    glm::vec3 at{0.0f};
    float reach = 0;
    size_t logAt = 0, nextAt = 0; // its line, and the next blast's (or the log's end)
    std::vector<Fate> fates;
};

std::vector<Blast> Blasts(const std::string& log) {
    std::vector<Blast> blasts;
    for (size_t at = log.find("Explosion at ("); at != std::string::npos;
         at = log.find("Explosion at (", at + 1)) {
        Blast b;
        b.logAt = at;
        if (std::sscanf(log.c_str() + at, "Explosion at (%f, %f, %f), reach %f", &b.at.x, &b.at.y, &b.at.z,
                        &b.reach) != 4)
            continue;
        if (!blasts.empty()) blasts.back().nextAt = at;
        blasts.push_back(b);
    }
    if (!blasts.empty()) blasts.back().nextAt = log.size();
    for (Blast& b : blasts) {
        for (size_t at = log.find("Explosion: ", b.logAt); at < b.nextAt;
             at = log.find("Explosion: ", at + 1)) {
            Fate f;
            char name[64] = "";
            int used = 0;
            if (std::sscanf(log.c_str() + at, "Explosion: %63s at (%f, %f, %f), %f away: %n", name, &f.at.x,
                            &f.at.y, &f.at.z, &f.distance, &used) != 5 ||
                used == 0)
                continue;
            f.name = name;
            const size_t end = log.find('\n', at);
            const std::string rest = log.substr(at + size_t(used), end - at - size_t(used));
            const size_t number = rest.find_last_of(' ');
            f.what = rest.substr(0, number);
            f.damage = std::stof(rest.substr(number + 1));
            b.fates.push_back(f);
        }
    }
    return blasts;
}

const gamerun::SharedRun& TheRun() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_grenade_cover_", "arena",
        [](const std::filesystem::path& dir) {
            std::ofstream(dir / "zt.cfg") << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
                                             "numconsolelines 0\r\nrunworld worlds\\arena.w\r\nDebug 1\r\n"
                                             "ShellCases 0\r\n";
            std::ofstream(dir / "play.txt") << Script();
            return gamerun::Environment{{"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                        {"ZT_FRAME_TIME", "0.033333"}};
        },
        [](const std::string& log) { return log.find("Blast_end\n") != std::string::npos; }, 600);
    return run;
}

class GrenadeCoverProgram : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { std::filesystem::remove_all(TheRun().dir); }
    void SetUp() override {
        const gamerun::SharedRun& run = TheRun();
        log_ = run.Log();
        ASSERT_TRUE(run.reached) << log_;
        blasts_ = Blasts(log_);
        ASSERT_FALSE(blasts_.empty()) << "the bot threw no grenade that went off:\n" << log_;
    }
    // Whether the character's death is logged after the blast and before the next.
    bool DiesIn(const Blast& b, const std::string& name) const {
        const size_t death = log_.find(name + " umiera!", b.logAt);
        return death < b.nextAt;
    }
    std::string log_;
    std::vector<Blast> blasts_;
};
GAMERUN_SHARED_SUITE(GrenadeCoverProgram);

// Every blast is the thrower's grenade going off: the thrower glued to its
// cover before the first, each blast's line right after the death of a
// nameless object (the grenade; nothing else in the run explodes), and each
// reaching as far as the mortar effect. Each names every character of the
// arena, those sent away too, with the distance its place and the blast's
// give it.
TEST_F(GrenadeCoverProgram, EachBlastIsTheCoverBotsGrenadeAndTracesEveryCharacter) {
    const size_t glued = log_.find(std::string("Przyklejam zrespawnowany ") + kThrower + " do sticka");
    ASSERT_NE(glued, std::string::npos) << log_;
    EXPECT_LT(glued, blasts_[0].logAt);
    EXPECT_GE(blasts_.size(), 2u) << "a throw every 12 s of the 20 watched";
    for (const Blast& b : blasts_) {
        SCOPED_TRACE(b.logAt);
        const std::string grenade = "EEngineObject::HandleDeath \n";
        EXPECT_EQ(log_.rfind(grenade, b.logAt) + grenade.size(), b.logAt);
        EXPECT_FLOAT_EQ(b.reach, kReach);
        EXPECT_GE(b.fates.size(), 11u);
        for (const Fate& f : b.fates)
            EXPECT_NEAR(glm::distance(f.at, b.at), f.distance, 0.05f) << f.name;
    }
}

// No character farther than the reach takes anything or dies of it, the
// thrower, some 800 from where they land, among them; every death the blasts bring
// is of a character they reached, and only after its damage.
TEST_F(GrenadeCoverProgram, NoCharacterBeyondTheReachIsHurtOrKilled) {
    int beyond = 0, thrower = 0;
    for (const Blast& b : blasts_) {
        for (const Fate& f : b.fates) {
            SCOPED_TRACE(f.name + " " + f.what);
            if (f.distance < kReach) continue;
            ++beyond;
            thrower += f.name == kThrower;
            EXPECT_EQ(f.what, "out of reach");
            EXPECT_EQ(f.damage, 0.0f);
            EXPECT_FALSE(DiesIn(b, f.name));
        }
        for (size_t at = log_.find(" umiera!", b.logAt); at < b.nextAt; at = log_.find(" umiera!", at + 1)) {
            const std::string name = log_.substr(log_.rfind('\n', at) + 1, at - log_.rfind('\n', at) - 1);
            bool reached = false;
            for (const Fate& f : b.fates)
                reached = reached || (f.name == name && f.what == "damage" && f.distance < kReach);
            EXPECT_TRUE(reached) << name << " died of a blast that did not reach it";
        }
    }
    EXPECT_GT(beyond, 0);
    EXPECT_EQ(thrower, int(blasts_.size())) << "the thrower stays beyond each";
}

// The runner, 404 from where the grenades land, is within their reach: each
// takes off it what the distance leaves of the blast's most, and the second
// kills it.
TEST_F(GrenadeCoverProgram, TheRunnerWithinTheReachTakesWhatItsDistanceLeaves) {
    int hurt = 0;
    bool died = false;
    for (const Blast& b : blasts_) {
        for (const Fate& f : b.fates) {
            if (f.name != kNear) continue;
            ASSERT_LT(f.distance, kReach);
            EXPECT_EQ(f.what, "damage");
            EXPECT_NEAR(f.damage, (kReach - f.distance) * kMost / kReach, 0.01f);
            ++hurt;
            died = died || DiesIn(b, f.name);
        }
    }
    EXPECT_GE(hurt, 1);
    EXPECT_TRUE(died) << log_;
}

// The guard, behind the brick wall from where the grenades come down and
// within their reach: both of the blast's test lines, from 32 and 64 over
// its centre to 96 over the guard, meet the wall's west face within its
// length and under its top (checked here from the two places), and the
// trace says it is covered: it takes nothing and lives.
TEST_F(GrenadeCoverProgram, TheGuardBehindTheWallIsCoveredAndLives) {
    int covered = 0;
    for (const Blast& b : blasts_) {
        for (const Fate& f : b.fates) {
            if (f.name != kCovered || f.distance >= kReach) continue;
            SCOPED_TRACE(b.logAt);
            ASSERT_GT(f.at.x, kWallEast) << "the guard east of the wall";
            ASSERT_LT(b.at.x, kWallWest) << "the blast west of it";
            for (const float lift : {32.0f, 64.0f}) {
                const glm::vec3 from = b.at + glm::vec3(0.0f, lift, 0.0f),
                                to = f.at + glm::vec3(0.0f, 96.0f, 0.0f);
                const glm::vec3 cross = from + (to - from) * ((kWallWest - from.x) / (to.x - from.x));
                EXPECT_GT(cross.z, kWallSouth);
                EXPECT_LT(cross.z, kWallNorth);
                EXPECT_LT(cross.y, 128.0f) << lift;
            }
            EXPECT_GT(f.distance, 128.0f) << "a blast nearer than 128 tests no line";
            EXPECT_EQ(f.what, "covered");
            EXPECT_EQ(f.damage, 0.0f);
            EXPECT_FALSE(DiesIn(b, f.name));
            ++covered;
        }
    }
    EXPECT_GE(covered, 1) << "a grenade came down within the guard's reach\n" << log_;
    EXPECT_EQ(log_.find(std::string(kCovered) + " umiera!"), std::string::npos);
}

} // namespace

} // namespace grenade_cover_program_test
