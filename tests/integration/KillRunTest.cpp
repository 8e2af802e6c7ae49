// The real game headless on the arena with a script, its sound captured on
// the game's clock: put in front of the arena's sentry (tools/gen_arena.py), the
// player shoots it with the start kit's MP (20 a hit, x 1.8: three hits
// kill its 100). Its hit phases and its death are logged in turn; its death
// cry (the armed set's, 800 Hz, tools/gen_sounds.sh) starts as it dies; its
// body falls by its death animation: the screenshots show its arms (red and
// green) where the same script played in this process poses them, standing
// before and lying on the floor after, and gone from where they stood; the
// body's fall is heard at its pitch (90 Hz) after the shots and never before
// them. Then the blast barrel far off in the corner is set off: its blast
// kills the bot beside it. In a run of its own, the sentry's body saved in
// its fall and at rest, each game loaded again, lies as it lay.
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/story/LoadScreen.h"
#include "physics/IntersectSegment.h"
#include "platform/image/Image.h"
#include "render/EnvironmentSettings.h"
#include "skinmesh/SkinMesh.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/ScriptListening.h"
#include "tests/integration/ScriptedShots.h"
#include "tests/platform/AudioChild.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace kill_run_test {

namespace {

constexpr int kRate = 44100;
constexpr double kFallHz = 90;

// At 30 frames a second: the armed bots but the blast barrel's taken out
// (a cover bot's grenade would kill the whole cast); in front of the sentry
// (the view starts along +z, toward it), a screenshot (F8), a single shot,
// then half a second later the trigger held for 0.4 s: its first hit takes
// the sentry past its threshold and it turns to run, the next one follows
// before it is away. A screenshot 3.5 s after; the blast barrel's fuse, and
// a mark a second later.
const std::string kScript = armedbots::OutLines(221, "arena_blast_bot") +
                            "222 console Teleport arena_sentry_south\n"
                            "258 key 66 down\n"
                            "259 key 66 up\n"
                            "260 console Listen_kill\n"
                            "262 button 0 down\n"
                            "263 button 0 up\n"
                            "277 button 0 down\n"
                            "289 button 0 up\n"
                            "400 key 66 down\n"
                            "401 key 66 up\n"
                            "410 console Listen_end\n"
                            "411 console Teleport arena_sentry_west\n"
                            "412 mouse 444 45\n"
                            "446 key 66 down\n"
                            "447 key 66 up\n"
                            "450 console Action arena_blast_fuse\n"
                            "480 console Listen_blast\n";
// The marks, in the order they are logged: the loading screen's end (its
// loop plays before it), the first shot, the sentry's death, the end of the
// listening, the blast's.
enum Mark { kLoaded, kShots, kDeath, kEnd, kBlast };
// The level frames whose screenshot key is pressed: each picture shows the
// frame before.
constexpr int32_t kShotFrames[] = {258, 400, 446};
constexpr const char* kMarks[] = {LoadScreen::UNATTENDED_LINE, "Listen_kill", "arena_cast_sentry umiera!",
                                  "Listen_end", "Listen_blast"};

const gamerun::ListenedRun& PlayTheKill() {
    static const gamerun::ListenedRun run = gamerun::ListenToScript(
        "zt_kill_", "Debug 1\r\nDrawShadows 0\r\n", kScript.c_str(),
        {kMarks[kLoaded], kMarks[kShots], kMarks[kDeath], kMarks[kEnd], kMarks[kBlast]},
        std::size(kShotFrames), kRate / 2);
    return run;
}

// The tests read the shared real-program run; the one that compares it with
// the script played in this process starts the world here itself.
struct TwinRun;
class KillRunTest : public ScriptedInProcessWorld {
  protected:
    // The kill's script played in this process, once for the suite.
    const TwinRun& Here();
};
GAMERUN_SHARED_SUITE(KillRunTest);

// The first hit sends it into its on-hit phase, the second takes it past
// its description's threshold of 30 (64 -> 28) into fleeing, the third kills
// it, each logged in turn; nothing else died or blew up meanwhile.
TEST_F(KillRunTest, TheSentryGoesThroughItsHitPhasesToItsDeath) {
    const gamerun::ListenedRun& run = PlayTheKill();
    const size_t shots = run.log.find(kMarks[kShots]);
    ASSERT_NE(shots, std::string::npos) << run.log;
    size_t at = shots;
    for (const char* line : {"arena_cast_sentry - PostacMgr.SetFaza(pilnuje_trafiony)",
                             "arena_cast_sentry - PostacMgr.SetFaza(ucieka)", "arena_cast_sentry umiera!"}) {
        at = run.log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " after the lines before it\n" << run.log;
    }
    const std::string meanwhile = run.log.substr(shots, at - shots);
    EXPECT_EQ(meanwhile.find(" umiera!"), std::string::npos) << meanwhile;
    EXPECT_EQ(meanwhile.find("HandleDeath"), std::string::npos) << meanwhile;
}

// The mean row of the arms' pixels (red or green) over the picture, and
// how many there are.
struct Arms {
    int count = 0;
    double row = 0;
};

Arms ArmsOf(const Bmp& shot) {
    Arms a;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const charactercolours::Rgb c = charactercolours::Split(shot.At(x, y));
            if (charactercolours::kRed.is(c) || charactercolours::kGreen.is(c)) {
                ++a.count;
                a.row += y;
            }
        }
    if (a.count) a.row /= a.count;
    return a;
}

// The 90 Hz level over tenths of a second, against its neighbours 40 Hz
// either side: the thud's tone.
bool FallAt(const audiotest::WaveOutput& out, size_t frame) {
    constexpr int kBlock = kRate / 10;
    const double level = audiotest::BlockLevel(out, frame, kBlock, kFallHz, kRate);
    const double beside = std::max(audiotest::BlockLevel(out, frame, kBlock, kFallHz - 40, kRate),
                                   audiotest::BlockLevel(out, frame, kBlock, kFallHz + 40, kRate));
    return level > -50.0 && level > beside + 10.0;
}

TEST_F(KillRunTest, TheBodysFallIsHeardAfterTheShotsOnly) {
    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.sound.channels, 2);
    ASSERT_EQ(run.marks.size(), 5u);
    ASSERT_GT(run.marks[kEnd], run.marks[kShots]);
    constexpr size_t kStep = kRate / 20;
    int before = 0, after = 0;
    for (size_t f = run.marks[kLoaded]; f + kRate / 10 <= run.marks[kShots]; f += kStep)
        before += FallAt(run.sound, f);
    for (size_t f = run.marks[kShots]; f + kRate / 10 <= run.marks[kEnd]; f += kStep)
        after += FallAt(run.sound, f);
    EXPECT_EQ(before, 0);
    EXPECT_GE(after, 1);
}

// The death cry the log names (the console shows the file chosen, the line
// before the death's), and its pitch by its set (tools/gen_sounds.sh): the
// armed set's EG15..EG20 800 Hz, the others' 900.
double CryPitch(const std::string& log, std::string* file) {
    const size_t death = log.find(kMarks[kDeath]);
    if (death == std::string::npos || death < 2) return 0;
    const size_t start = log.rfind('\n', death - 2);
    *file = log.substr(start == std::string::npos ? 0 : start + 1, death - 1 - (start + 1));
    if (!file->empty() && file->back() == '\r') file->pop_back();
    for (int n = 15; n <= 20; ++n)
        if (*file == "voices\\other\\EG" + std::to_string(n) + ".wav") return 800;
    if (file->rfind("voices\\Deaths\\0", 0) == 0) return 900;
    return 0;
}

// The cry's onsets from the first shot to the end of the listening: 40 ms
// blocks every 10 ms whose level at the cry's pitch is heard and stands 10
// dB over 120 Hz either side (the shots' noise is even there), a new one
// after a fifth of a second without.
TEST_F(KillRunTest, TheDeathCryStartsAsTheSentryDies) {
    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.marks.size(), 5u);
    std::string file;
    const double hz = CryPitch(run.log, &file);
    ASSERT_GT(hz, 0) << "a death cry named before the death: \"" << file << "\"\n" << run.log;
    constexpr int kBlock = kRate / 25, kStep = kRate / 100;
    std::vector<size_t> onsets;
    size_t last = 0;
    for (size_t f = run.marks[kShots]; f + kBlock <= run.marks[kEnd]; f += kStep) {
        const double level = audiotest::BlockLevel(run.sound, f, kBlock, hz, kRate);
        const double beside = std::max(audiotest::BlockLevel(run.sound, f, kBlock, hz - 120, kRate),
                                       audiotest::BlockLevel(run.sound, f, kBlock, hz + 120, kRate));
        if (level < -50.0 || level < beside + 10.0) continue;
        if (onsets.empty() || f > last + kRate / 5) onsets.push_back(f);
        last = f;
    }
    ASSERT_EQ(onsets.size(), 1u) << file;
    // The mark is where the capture stood when the death was read in the log
    // (read every 20 ms); the cry's first block may start before it, and it
    // sounds one mixing period after.
    const double fromDeath = (double(onsets[0]) - double(run.marks[kDeath])) / kRate;
    EXPECT_GT(fromDeath, -0.25) << file;
    EXPECT_LT(fromDeath, 0.35) << file;
}

// The blast barrel set off in the corner: its bot's death comes after the
// fuse, and the blast takes nobody else.
TEST_F(KillRunTest, TheBarrelsBlastKillsTheBotBesideIt) {
    const gamerun::ListenedRun& run = PlayTheKill();
    const size_t fuse = run.log.find("Arena blast barrel");
    ASSERT_NE(fuse, std::string::npos) << run.log;
    const size_t death = run.log.find("arena_blast_bot umiera!", fuse);
    EXPECT_NE(death, std::string::npos) << run.log.substr(fuse);
    const size_t any = run.log.find(" umiera!", fuse);
    EXPECT_EQ(any, death + std::string("arena_blast_bot").size()) << run.log.substr(fuse);
    EXPECT_EQ(run.log.find(" umiera!", any + 1), std::string::npos) << run.log.substr(fuse);
}

// ---- The body where the in-process run leaves it ---------------------------------------

using screenprobe::G;
using screenprobe::OnScreen;
using screenprobe::View;

// The torso's section across the spine (tools/gen_character.py's torso):
// its place from the spine's joint to the neck's, half its width and half
// its depth there.
struct Section {
    float along, width, depth;
};
constexpr Section kSections[] = {{0.2f, 13.1f, 9.4f}, {0.5f, 14.9f, 10.5f}, {0.8f, 16.8f, 10.1f}};
// The points taken around each section: the one whose normal points toward
// the eye and those turned this far (radians) either way from it.
constexpr float kTurns[] = {-0.7f, 0.0f, 0.7f};

// A point of the torso's surface and the way it faces.
struct SurfacePoint {
    glm::vec3 at, normal;
    bool seen = false; // none of the world's meshes lies between it and the eye
};

// Whether the world's sight-blocking meshes (no character) leave the
// segment free.
bool Free(const glm::vec3& from, const glm::vec3& to) {
    const math::Vec3 a{from.x, from.y, from.z}, b{to.x, to.y, to.z};
    SegmentQuery query;
    query.pStart = &a;
    query.pEnd = &b;
    query.bSeeThrough = 1;
    query.pFilter = [](ObjectRecord* c, ObjectRecord*) { return c->dwType != OT_SKINMESH; };
    SegmentHit hit;
    return !g_IntersectSegment.Test(query, &hit);
}

// The torso's surface points facing the eye, the spine's joint to the
// neck's: on each elliptic section (its width along the shoulders), the
// point whose normal points toward the eye and those turned either way.
std::vector<SurfacePoint> TorsoPoints(const View& view, const glm::vec3& spine, const glm::vec3& neck,
                                      const glm::vec3& shoulders) {
    const glm::vec3 up = glm::normalize(neck - spine);
    const glm::vec3 right = glm::normalize(shoulders - up * glm::dot(shoulders, up));
    const glm::vec3 front = glm::cross(up, right);
    std::vector<SurfacePoint> points;
    for (const Section& section : kSections) {
        const glm::vec3 c = spine + (neck - spine) * section.along;
        const glm::vec3 toEye = view.eye - c;
        const float facing = std::atan2(glm::dot(toEye, front), glm::dot(toEye, right));
        for (float turn : kTurns) {
            // The point of the ellipse (w cos t, d sin t) whose normal is at
            // the angle a: (w^2 cos a, d^2 sin a) / sqrt(w^2 cos^2 a + d^2 sin^2 a).
            const float a = facing + turn, w = section.width, d = section.depth;
            const float k = std::sqrt(w * w * std::cos(a) * std::cos(a) + d * d * std::sin(a) * std::sin(a));
            SurfacePoint s;
            s.normal = right * std::cos(a) + front * std::sin(a);
            s.at = c + right * (w * w * std::cos(a) / k) + front * (d * d * std::sin(a) / k);
            s.seen = Free(s.at + s.normal, view.eye);
            points.push_back(s);
        }
    }
    return points;
}

// The arena's light on a skinned body outside, as the world sets it: the
// ambient colour of the body's set and the sky light's colour times its
// power (each channel 0..1 and more), and the way toward the sky light.
struct Light {
    glm::vec3 ambient, sky, toSun;
};

// One frame of the script in this process, where a screenshot stands: the
// camera's view, whether the sentry was dead, its spine's and neck's joints
// and its torso's surface points facing the eye.
struct TorsoFrame {
    View view;
    bool dead = false;
    glm::vec3 spine, neck;
    std::vector<SurfacePoint> points;
    std::vector<glm::vec3> arms; // the middles of both arms' bones
};

// The bones of the arms (red and green), each from its joint to the next.
constexpr const char* kArmJoints[2][4] = {
    {"Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand", "Bip01_L_Finger1"},
    {"Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand", "Bip01_R_Finger1"}};

// The script played in this process, once for the suite: at each
// screenshot the sentry as it stands or lies, and the arena's light.
struct TwinRun {
    std::vector<TorsoFrame> frames;
    std::string texture;
    glm::vec3 texel{0.0f};
    Light light;
    std::string log;
};

glm::vec3 Channels(uint32_t rgb) {
    return glm::vec3(float((rgb >> 16) & 0xFF), float((rgb >> 8) & 0xFF), float(rgb & 0xFF)) / 255.0f;
}

// The cosines toward the sky light that a surface point's normal may have,
// taken within kNormalSlack of the point's (the tube's facets, the
// skinning's bends).
constexpr float kNormalSlack = 0.25f; // radians
struct SkyCosines {
    float least, most;
};
SkyCosines Cosines(const SurfacePoint& s, const Light& light) {
    const float angle = std::acos(std::clamp(glm::dot(s.normal, light.toSun), -1.0f, 1.0f));
    return {std::max(0.0f, std::cos(std::min(float(M_PI), angle + kNormalSlack))),
            std::max(0.0f, std::cos(std::max(0.0f, angle - kNormalSlack)))};
}
// The points probed are those the sky light falls on at least this much:
// in the shade the torso's colour is too dark to tell from the floor's.
constexpr float kSunlit = 0.25f;

// How far a pixel lies from the colours the torso's texel takes at a
// surface point (the largest channel's difference, in levels): the texel
// times the ambient colour by the share of it the normal gets (0..1) plus
// the sky light by its cosine toward it (the run draws no shadows).
int Distance(const charactercolours::Rgb& pixel, const glm::vec3& texel, const Light& light,
             const SurfacePoint& s) {
    const auto [least, most] = Cosines(s, light);
    const glm::vec3 p(pixel.r, pixel.g, pixel.b);
    float best = 1e9f;
    for (float share = 0.0f; share <= 1.0f; share += 0.05f)
        for (float k = least; k <= most + 1e-4f; k += 0.01f) {
            const glm::vec3 c =
                glm::min(texel * (light.ambient * share + light.sky * k), glm::vec3(1.0f)) * 255.0f;
            const glm::vec3 e = glm::abs(p - c);
            best = std::min(best, std::max({e.x, e.y, e.z}));
        }
    return int(std::lround(best));
}

// Whether a pixel within kReach world units of where a point projects is
// of a colour: a little slack for where the real program's body comes to
// rest against this process's.
constexpr float kReach = 10.0f;
bool ShownNear(const Bmp& shot, const View& view, const glm::vec3& p,
               const std::function<bool(const charactercolours::Rgb&)>& is) {
    const glm::vec2 q = OnScreen(view, shot, p);
    const glm::vec3 across = glm::normalize(glm::cross(view.up, view.forward));
    const float reach = glm::length(OnScreen(view, shot, p + across * kReach) - q);
    for (int y = int(q.y - reach); y <= int(q.y + reach); ++y)
        for (int x = int(q.x - reach); x <= int(q.x + reach); ++x)
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height &&
                glm::length(glm::vec2(x, y) - q) <= reach && is(charactercolours::Split(shot.At(x, y))))
                return true;
    return false;
}

// Whether the picture shows the torso at a surface point: near it, a pixel
// within kTolerance levels of a colour the texel takes there.
constexpr int kTolerance = 12; // the texel's and the picture's rounding, the filtering
bool Shows(const Bmp& shot, const View& view, const SurfacePoint& s, const glm::vec3& texel,
           const Light& light) {
    return ShownNear(shot, view, s.at, [&](const charactercolours::Rgb& px) {
        return Distance(px, texel, light, s) <= kTolerance;
    });
}

void SeenHere(TwinRun* run, TorsoFrame* f);

const TwinRun& KillRunTest::Here() {
    static TwinRun run;
    static bool played = false;
    if (played) return run;
    played = true;
    StartInProcess();
    run.frames.resize(std::size(kShotFrames));
    PlayScript(kScript.c_str(), "worlds\\arena.w", {std::begin(kShotFrames), std::end(kShotFrames)},
               [&](size_t i) { SeenHere(&run, &run.frames[i]); });
    run.log = Log();
    // The torso's texel: the first cell of the texture this body wears
    // (the model's or a variant of it, tools/gen_character.py).
    if (run.texture.empty()) return run;
    image::Picture picture;
    std::string error;
    EXPECT_TRUE(image::LoadFile("models\\manekin\\" + run.texture, &picture, &error)) << error;
    if (picture.surfaces.empty()) return run;
    const image::Image& pixels = picture.surfaces.at(0);
    run.texel = Channels(pixels.At(pixels.width / 8, pixels.height / 4));
    return run;
}

void SeenHere(TwinRun* run, TorsoFrame* f) {
    strpostac* p = g_PostacMgr.FindByName("arena_cast_sentry", false);
    ASSERT_TRUE(p && p->hObjects[0]);
    ObjectRecord* h = p->hObjects[0];
    // Its ambient colour is its set's, not one sampled from the ground.
    ASSERT_EQ(h->dwFlags2 & objflags::kFlag2FixedColour, 0u);
    uint32_t sky = 0;
    g_EnvironmentSettings.GetSkyLightColor(&sky);
    const float* d = g_EnvironmentSettings.SkyLightDirection();
    run->light = {Channels(g_EnvironmentSettings.GetAmbientColor(h->iAmbientLightIdx)),
                  Channels(sky) * SkyLightPower * SkinmeshLightCoef,
                  -glm::normalize(glm::vec3(d[0], d[1], d[2]))};
    ESkinMesh* mesh = h->SkinMesh();
    ASSERT_NE(mesh, nullptr);
    for (uint32_t t = 0; t < mesh->m_dwNumTextureSubstitutions; ++t)
        if (std::string(mesh->m_szTextureNames[t]) == "manekin.tga")
            run->texture = mesh->m_szTextureVariants[t];
    const auto node = [&](const char* name) {
        math::Vec3 v;
        EXPECT_TRUE(GetObjectNodePosition(h, name, &v)) << name;
        return G(v);
    };
    f->view = screenprobe::CameraView();
    f->dead = p->bDead;
    f->spine = node("Bip01_Spine");
    f->neck = node("Bip01_Neck");
    f->points = TorsoPoints(f->view, f->spine, f->neck, node("Bip01_R_UpperArm") - node("Bip01_L_UpperArm"));
    for (const auto& arm : kArmJoints)
        for (size_t j = 0; j + 1 < std::size(arm); ++j)
            f->arms.push_back((node(arm[j]) + node(arm[j + 1])) * 0.5f);
}

// Whether the picture shows an arm (red, told from the bricks, or green)
// near a point.
bool ArmShows(const Bmp& shot, const View& view, const glm::vec3& p) {
    return ShownNear(shot, view, p, [](const charactercolours::Rgb& c) {
        return charactercolours::IsArmRed(c) || charactercolours::kGreen.is(c);
    });
}

// The real program's screenshots of the sentry, standing before the kill
// (from the south) and lying after it (from the west, its side): its arms'
// colours show where the arms' bones of the body this process leaves
// project, at all their points but one at most; where they stood, once it
// lies, at one at most. The bones lie on the floor, well below where they
// stood.
TEST_F(KillRunTest, TheBodyLiesWhereItStood) {
    const TwinRun& here = Here();
    const std::vector<TorsoFrame>& frames = here.frames;
    ASSERT_EQ(frames.size(), std::size(kShotFrames));
    ASSERT_FALSE(frames[0].dead);
    ASSERT_TRUE(frames[2].dead) << here.log;
    ASSERT_EQ(frames[0].arms.size(), 6u);
    ASSERT_EQ(frames[2].arms.size(), 6u);
    float lowestStanding = 1e9f, highestLying = -1e9f;
    for (const glm::vec3& p : frames[0].arms)
        lowestStanding = std::min(lowestStanding, p.y);
    for (const glm::vec3& p : frames[2].arms)
        highestLying = std::max(highestLying, p.y);
    EXPECT_GT(lowestStanding, 60.0f) << "hanging at its sides";
    EXPECT_LT(highestLying, 30.0f) << "on the floor";

    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.shots.size(), std::size(kShotFrames)) << run.log;
    // How many of a pose's arm points a picture shows the arms at.
    const auto shown = [&](size_t shot, const TorsoFrame& pose) {
        int n = 0;
        for (const glm::vec3& p : pose.arms)
            n += ArmShows(run.shots[shot], frames[shot].view, p);
        return n;
    };
    const int arms = int(frames[0].arms.size());
    EXPECT_GE(shown(0, frames[0]), arms - 1) << "standing";
    EXPECT_LE(shown(1, frames[0]), 1) << "where it stood, once it lies";
    EXPECT_GE(shown(2, frames[2]), arms - 1) << "lying";
}

// The real program's screenshots of the kill: the sentry standing before
// it, from the south; lying after it, from the south and then from the west
// (its side, in full light). The same script played here gives each
// picture's view and the torso's surface points: the colour the torso's
// texture takes there under the arena's light shows at them, and neither
// where it stood once it lies nor a body's width beside where it lies; by
// the second of them the body has come to rest.
TEST_F(KillRunTest, TheBodysTorsoShowsItsColourWhereTheInProcessRunLeavesIt) {
    const TwinRun& here = Here();
    const std::vector<TorsoFrame>& frames = here.frames;
    const Light& light = here.light;
    ASSERT_EQ(frames.size(), std::size(kShotFrames));
    ASSERT_FALSE(frames[0].dead);
    ASSERT_TRUE(frames[1].dead && frames[2].dead) << here.log;
    EXPECT_LT(std::max(frames[2].spine.y, frames[2].neck.y), 40.0f) << "lying on the floor";
    // 3.7 s after its death the body is at rest: the last picture finds its
    // trunk where the one before did. A ragdoll whose limits fight its links
    // never settles and crawls across the floor until its 8 s run out.
    EXPECT_LT(glm::distance(frames[1].spine, frames[2].spine), 1.0f) << "at rest";
    EXPECT_LT(glm::distance(frames[1].neck, frames[2].neck), 1.0f) << "at rest";
    ASSERT_FALSE(here.texture.empty());
    const glm::vec3 texel = here.texel;

    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.shots.size(), std::size(kShotFrames)) << run.log;
    // How many of a frame's sunlit points, moved by `offset`, a picture
    // shows the torso at; `seen` of them are in sight.
    const auto count = [&](size_t shot, const TorsoFrame& f, const glm::vec3& offset, int* seen) {
        int shown = 0;
        *seen = 0;
        for (SurfacePoint s : f.points) {
            if (!s.seen || Cosines(s, light).least < kSunlit) continue;
            s.at += offset;
            ++*seen;
            shown += Shows(run.shots[shot], frames[shot].view, s, texel, light);
        }
        return shown;
    };
    // Two of each section's three points face the sky light in either pose.
    int seen = 0;
    const int standing = count(0, frames[0], {}, &seen);
    EXPECT_EQ(seen, 6) << "sunlit points in sight, standing";
    EXPECT_GE(standing, seen - 1) << "standing";
    EXPECT_LE(count(1, frames[0], {}, &seen), 1) << "where it stood, once it lies";
    const int lying = count(2, frames[2], {}, &seen);
    EXPECT_EQ(seen, 6) << "sunlit points in sight, lying";
    EXPECT_GE(lying, seen - 1) << "lying";
    // Above and below the lying torso on the picture, past its half-width
    // and the reach.
    for (float side : {-1.0f, 1.0f})
        EXPECT_LE(count(2, frames[2], frames[2].view.up * (40.0f * side), &seen), 1)
            << "beside the body, side " << side;
}

// ---- The body after a load ----------------------------------------------------------------

class CorpseLoadProgram : public gamerun::FreshDataRun<> {
  protected:
    CorpseLoadProgram() : FreshDataRun("zt_corpse_load_") {}
};

// The same kill, the armed bots taken out; the game saved as the body falls
// (the burst ends at 289) and again once it rests, with a screenshot
// between. Then (by the main loop's frames: a load sends the level frame
// back) each save is loaded and continued by the fire button once the
// level's restart is over: the one saved in the fall 3 s after the
// continue, the one saved at rest a second after. On both the arms lie
// where they lay at rest, well below where they stood: no body stands up.
TEST_F(CorpseLoadProgram, ABodySavedInItsFallOrAtRestLiesAsItLayAfterTheLoad) {
    const std::string script = armedbots::OutLines(221) + "222 console Teleport arena_sentry_south\n"
                                                          "258 key 66 down\n259 key 66 up\n"
                                                          "262 button 0 down\n263 button 0 up\n"
                                                          "277 button 0 down\n289 button 0 up\n"
                                                          "300 console SaveGame fall\n"
                                                          "400 key 66 down\n401 key 66 up\n"
                                                          "405 console SaveGame rest\n"
                                                          "@460 console LoadGame fall\n"
                                                          "@600 button 0 down\n@601 button 0 up\n"
                                                          "@700 key 66 down\n@701 key 66 up\n"
                                                          "@720 console LoadGame rest\n"
                                                          "@860 button 0 down\n@861 button 0 up\n"
                                                          "@890 key 66 down\n@891 key 66 up\n";
    const std::vector<Bmp> shots = gamerun::ScriptedShots(dir_, "worlds\\arena.w", script.c_str(), 4,
                                                          "0.033333", "Debug 1\r\nDrawShadows 0\r\n");
    ASSERT_EQ(shots.size(), 4u);
    const std::string log = Log();
    ASSERT_TRUE(gamerun::Before(log, "arena_cast_sentry umiera!", "SaveGame fall"));
    ASSERT_TRUE(gamerun::Before(log, "SaveGame rest", "LoadGame fall"));
    ASSERT_TRUE(gamerun::Before(log, "LoadGame fall", "LoadGame rest"));
    const Arms standing = ArmsOf(shots[0]), lying = ArmsOf(shots[1]);
    const double height = shots[1].height;
    ASSERT_GE(standing.count, 40);
    ASSERT_GE(lying.count, 10) << "the body in view";
    ASSERT_GT(lying.row, standing.row + 0.15 * height);
    for (size_t i : {2u, 3u}) {
        SCOPED_TRACE(i == 2 ? "loaded from its fall" : "loaded at rest");
        const Arms loaded = ArmsOf(shots[i]);
        EXPECT_GE(loaded.count, 10) << "the body in view";
        EXPECT_NEAR(loaded.row, lying.row, 0.05 * height) << "standing at row " << standing.row;
    }
}

} // namespace

} // namespace kill_run_test
