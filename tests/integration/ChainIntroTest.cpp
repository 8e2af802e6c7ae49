// The intro played through from the start menu, under the label "chain"
// (about two minutes of game time): the real game headless with the
// bundled zt.cfg, its sound captured on the game's clock at 0.05 s a frame.
//   - New game at ">MS3" opens the intro world; its first scene's clock
//     starts at level frame 250 (marked in the log by a console line);
//   - scene 1 speaks "IT01" .. "IT08" at their scene times, and scene 2's
//     lines "it09" .. "it19" each its stage's threshold after the line
//     before (a frame at most later, as stages change on frames);
//   - the music: "intro01" in scene 1, "intro02" from scene 2, "the_danger"
//     from the line "it15" (stage 7), each heard by its own tone;
//   - two screenshots on the dollies of stage 3 ("cam1" looking at
//     "target1") and stage 9 ("cam5" at "target5", field of view 0.5): the
//     red marker where the dolly's camera projects the target's box, the
//     camera placed from the intro world's objects, the dolly's speed and
//     the frames since its line;
//   - then level_01 starts (its "level_start" lamp).
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/IntroScenes.h"
#include "tests/integration/SoundCapture.h"
#include "tests/integration/StagePlay.h"
#include "tests/platform/AudioChild.h"
#include "tests/support/WorldPlaces.h"

namespace chain_intro_test {

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 0.05;
constexpr int kRate = 44100;
constexpr int kWidth = 320, kHeight = 240;
using introscenes::kSceneStart;
constexpr const char* kMark = "ChainIntroFrom 1";
constexpr const char* kLamp = "level_01 lamp lit";
// Scene 1's third stage lasts as long as "hero_scene_1" plays "scena_1"
// (tools/gen_character.py's INTRO_HERO_SECONDS), the fourth 2.0 s.
constexpr double kHeroSeconds = 39.0;
// A line's onset as the envelope finds it: a frame either way, and a block.
constexpr double kOnset = kFrame + 1.0 / envelope::kBlocksPerSecond;

using introscenes::kScene1;
using introscenes::Line;
// "it09" comes 1.0 s into scene 2; "it17" two stages (4.0 and 4.5) after "it16".
constexpr Line kScene2[] = {{"it09", 1.0}, {"it10", 7.0}, {"it11", 6.0}, {"it12", 11.0},
                            {"it13", 8.5}, {"it14", 3.0}, {"it15", 3.0}, {"it16", 8.5},
                            {"it17", 8.5}, {"it18", 4.8}, {"it19", 2.0}};
// Frames a stage may run past its threshold: the one it is crossed on, and
// the first of the next stage, which starts its clock at 0.
constexpr int StagesBetween(const char* key) {
    return key[3] == '7' ? 2 : 1;
}

// The music's tones (tools/gen_music.sh), none another track has.
constexpr double kIntro01 = 165.0, kIntro02 = 233.0, kDanger = 392.0;

// The dollies the screenshots are taken on: the line that sets each, its
// objects, speed and field of view, and how many frames after the line the
// screenshot key goes down.
struct Shot {
    const char* line;
    const char *start, *end, *target;
    double speed, fov;
    int framesAfter;
};
constexpr Shot kShots[] = {{"it10", "cam1_0", "cam1_1", "target1", 24.0, 1.0, 60},
                           {"it16", "cam5_0", "cam5_1", "target5", 22.0, 0.5, 40}};

// The level frame each scene-2 line is played on, had every stage taken its
// threshold's frames and one more: where the screenshots are planned.
int PlannedFrame(const char* key) {
    double seconds = kHeroSeconds + 2.0 + kFrame; // the frame scene 2 starts on
    for (const Line& l : kScene2) {
        seconds += l.after + StagesBetween(l.key) * kFrame;
        if (std::string(l.key) == key) break;
    }
    return kSceneStart + int(std::lround(seconds / kFrame));
}

std::string Script() {
    std::string s = stageplay::NewGameAtNormal(362);
    s += "0 world worlds\\intro.w\n" + std::to_string(kSceneStart) + " console " + kMark + "\n";
    for (const Shot& shot : kShots) {
        const int at = PlannedFrame(shot.line) + shot.framesAfter;
        s += std::to_string(at) + " key 66 down\n" + std::to_string(at + 1) + " key 66 up\n";
    }
    return s + "0 world worlds\\level_01.w\n";
}

struct Box {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    void Add(double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool Empty() const { return x1 < x0; }
};

// The target's marker (tools/gen_meshes.py's box: 12 wide, 12 high, standing
// on its place) on the screen of the camera at `eye` looking at it.
Box Projected(const glm::dvec3& eye, const glm::dvec3& at, double fov) {
    Box box;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::dvec3 p = at + glm::dvec3(corner & 1 ? 6 : -6, corner & 2 ? 12 : 0, corner & 4 ? 6 : -6);
        const glm::dvec3 ndc = support::ViewNdc(eye, at, fov, double(kWidth) / kHeight, p);
        box.Add((ndc.x + 1.0) / 2.0 * kWidth, (1.0 - ndc.y) / 2.0 * kHeight);
    }
    return box;
}

// The marker's red pixels (its texture is pure red, lit) within `margin` of
// the box, as pixel centres.
Box RedAround(const Bmp& b, const Box& near, int margin) {
    Box red;
    for (int y = std::max(0, int(near.y0) - margin); y < std::min(b.height, int(near.y1) + margin); ++y)
        for (int x = std::max(0, int(near.x0) - margin); x < std::min(b.width, int(near.x1) + margin); ++x) {
            const uint32_t c = b.At(x, y);
            const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), bl = int(c & 0xFF);
            if (r > 24 && g * 4 < r && bl * 4 < r) red.Add(x + 0.5, y + 0.5);
        }
    return red;
}

// Whether the tone stands 10 dB over its neighbours in the second from `at`.
double ToneOverNeighbours(const audiotest::WaveOutput& out, double at, double hz) {
    const size_t frame = size_t(std::max(0.0, at) * kRate);
    const double level = audiotest::BlockLevel(out, frame, kRate, hz, kRate);
    const double beside = std::max(audiotest::BlockLevel(out, frame, kRate, hz - 20, kRate),
                                   audiotest::BlockLevel(out, frame, kRate, hz + 20, kRate));
    return level - beside;
}

class ChainIntro : public gamerun::ListeningRun {
  protected:
    ChainIntro() : ListeningRun("zt_chain_intro_") {}

    audiotest::WaveOutput Voice(const char* key) const {
        return audiotest::ReadWaveOutput(dir_ / "voices" / "Dialogues" / (std::string(key) + ".wav"));
    }
};

TEST_F(ChainIntro, FromTheStartMenuThroughScenesOneAndTwoIntoLevel01) {
    // The bundled zt.cfg as it is, but for the size.
    std::ofstream(dir_ / "zt.cfg", std::ios::app)
        << "screenwidth " << kWidth << "\r\nscreenheight " << kHeight << "\r\nBackupConsole 0\r\n";
    std::ofstream(dir_ / "script.txt") << Script();
    const std::map<std::string, glm::dvec3> places = support::WorldPlaces(dir_ / "worlds" / "intro.w");
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_FRAME_TIME", "0.05"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "script.txt").string()}}));
    ASSERT_TRUE(CaptureUntilAfter(kLamp, 1500)) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("not reached"), std::string::npos) << log;
    EXPECT_TRUE(gamerun::Before(log, "Intro.OnEnterWorld", kLamp)) << log;
    EXPECT_EQ(log.find("Intro: no "), std::string::npos)
        << "the intro world lacks an object or a file: " << log;
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.rate, kRate);
    const size_t mark = MarkFrame(log, std::string(kMark) + "\n");
    ASSERT_NE(mark, gamerun::CaptureMarks::kNever) << log;
    const double start = double(mark) / kRate;
    const std::vector<double> heard = envelope::Envelope(out, mark, double(out.samples.size()) / 2 / kRate);

    // Scene 1 on its clock.
    for (const Line& line : kScene1) {
        const envelope::Fit fit =
            envelope::BestFit(heard, Voice(line.key), line.after - 1.0, line.after + 1.0);
        EXPECT_GT(fit.r, 0.8) << line.key << " at " << fit.seconds;
        EXPECT_NEAR(fit.seconds, line.after, kOnset) << line.key;
    }
    // Scene 2, each line after the one before; the first after scene 1's end.
    std::map<std::string, double> onset;
    double before = kHeroSeconds + 2.0;
    for (const Line& line : kScene2) {
        const double expected = before + line.after + StagesBetween(line.key) * kFrame / 2;
        // Scene 1's end waits for the hero's animation: a second more for the first.
        const double slack = StagesBetween(line.key) * kFrame / 2 + kOnset + (&line == kScene2 ? 1.0 : 0.0);
        const envelope::Fit fit = envelope::BestFit(heard, Voice(line.key), expected - 1.5, expected + 1.5);
        // "it09" comes a second into scene 2, while its caption still types:
        // a key click every frame, louder than the line's envelope.
        EXPECT_GT(fit.r, &line == kScene2 ? 0.6 : 0.8) << line.key << " at " << fit.seconds;
        EXPECT_NEAR(fit.seconds, expected, slack) << line.key << " after the line before";
        before = onset[line.key] = fit.seconds;
    }

    // The music: each track's tone over its neighbours in its own stretch,
    // 20 dB under that in the others'.
    const auto after = [&](const char* key) {
        return start + onset[key] + envelope::Seconds(Voice(key)) + 0.3;
    };
    const double scene1 = start + 3.0, scene2 = after("it09"), danger = after("it15");
    ASSERT_LT(scene2 + 1.0, start + onset["it10"]);
    ASSERT_LT(danger + 1.0, start + onset["it16"]);
    const struct {
        double hz, at;
        const char* track;
    } kMusic[] = {
        {kIntro01, scene1, "intro01"}, {kIntro02, scene2, "intro02"}, {kDanger, danger, "the_danger"}};
    for (const auto& m : kMusic) {
        const double own = ToneOverNeighbours(out, m.at, m.hz);
        EXPECT_GT(own, 10.0) << m.track << " at " << m.at - start << " s";
        for (const auto& other : kMusic)
            if (&other != &m) {
                EXPECT_LT(ToneOverNeighbours(out, other.at, m.hz), own - 20.0)
                    << m.track << " heard at " << other.at - start << " s";
            }
    }
    // The change at stage 7 comes with its line.
    const double changed = start + onset["it15"];
    EXPECT_LT(ToneOverNeighbours(out, changed - 1.1, kDanger), 0.0) << "the_danger before it15";
    EXPECT_GT(ToneOverNeighbours(out, changed - 1.1, kIntro02), 10.0) << "intro02 until it15";

    // The markers on the dollies.
    for (int i = 0; i < 2; ++i) {
        const Shot& shot = kShots[i];
        Bmp picture;
        ASSERT_TRUE(ReadScreenshot(dir_, i, &picture)) << i;
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_TRUE(places.count(shot.start) && places.count(shot.end) && places.count(shot.target));
        // The line's frame as heard, on the scene's clock from its first
        // frame; the dolly moves from that frame on, the picture the key's.
        const int lineFrame = kSceneStart - 1 + int(std::lround(onset[shot.line] / kFrame));
        const int planned = PlannedFrame(shot.line) + shot.framesAfter;
        ASSERT_LT(std::abs(lineFrame + shot.framesAfter - planned), shot.framesAfter / 2)
            << shot.line << " heard far from its planned frame";
        const double progress = shot.speed * kFrame * (planned - lineFrame + 1);
        const glm::dvec3 from = places.at(shot.start), to = places.at(shot.end);
        const glm::dvec3 eye = from + glm::normalize(to - from) * progress;
        const Box expected = Projected(eye, places.at(shot.target), shot.fov);
        const Box red = RedAround(picture, expected, 12);
        ASSERT_FALSE(red.Empty()) << shot.target << " not near " << expected.x0 << "," << expected.y0;
        // Pixel centres inside the projected edges: half a pixel, and one
        // for the dolly's frame either way.
        const double seen[] = {red.x0, red.y0, red.x1, red.y1},
                     want[] = {expected.x0, expected.y0, expected.x1, expected.y1};
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_NEAR(seen[edge], want[edge], 1.5)
                << shot.target << " on " << shot.start << ", edge " << edge;
    }
}

} // namespace
} // namespace chain_intro_test
