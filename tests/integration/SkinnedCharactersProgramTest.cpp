// The real game loads the demo world headless (held still: no camera ride,
// the player flying in from a start point before the two test characters and
// looking down at them) and takes a screenshot: both characters are created
// without an error line, nor a line of their hit zones, and on the picture
// each one's head, hands and feet show their colours where GLM projects them
// (the joints from the model's frames placed by the object's position and
// turn) through the eye and look of the same frame of the same script played
// in this process. In this process, a shot from the player's start through
// each character's head meets that head.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CommandMgr.h"
#include "app/InputScript.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterProbes.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/KeyTableSink.h"
#include "world/Camera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace skinned_characters_program_test {

namespace {

using namespace probes;

// The level frame whose screenshot key is pressed (F8): the picture shows
// the frame before it.
constexpr int kShotFrame = 250;
constexpr const char* kCharacters[] = {"manekin_left", "manekin_right"};

struct View {
    math::Vec3 eye, forward, up;
    float fov; // the vertical angle of view, radians
};

glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Where a point of the world falls on the picture: the lens spans the
// vertical angle of view up and down and that angle times the aspect across.
glm::vec2 OnScreen(const View& v, const Bmp& shot, const glm::vec3& p) {
    const glm::vec4 c = glm::lookAtLH(G(v.eye), G(v.eye + v.forward), G(v.up)) * glm::vec4(p, 1.0f);
    const float aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * v.fov * aspect), c.y / c.z / std::tan(0.5f * v.fov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

struct Placed {
    std::string name;
    glm::mat4 world; // the object's place and turn
};

// The demo world held still for the picture: without its camera ride, the
// player flies in from a start point of the test's own (the world's is taken
// out), above and before the two characters (the door's and the props' tops
// below his sight), then looks down at them.
std::string StillDemoWorld() {
    std::string text = gamerun::ReadFile(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "worlds" / "test.w");
    for (const char* light : {"\tname ride_start", "\tname game_start_point"}) {
        const size_t name = text.find(light);
        EXPECT_NE(name, std::string::npos) << light;
        if (name == std::string::npos) continue;
        const size_t begin = text.rfind("\nlight", name);
        const size_t end = text.find("\n\n", name);
        if (begin != std::string::npos && end != std::string::npos) text.erase(begin + 1, end - begin);
    }
    return text + "\nlight\n\tpesel 1901 901 901\n\tname game_start_point\n\txpos -80\n\typos 180\n"
                  "\tzpos -230\n\trange 0\n\tflags 0\n\trotation_angles 0 0 0\n";
}

// The player's look turned down on the way (its own weighting of the motion),
// then the screenshot key.
std::string Script() {
    return "230 mouse 0 58\n" + std::to_string(kShotFrame) + " key 66 down\n" +
           std::to_string(kShotFrame + 1) + " key 66 up\n";
}

class SkinnedCharactersProgram : public InProcessWorld {
  protected:
    // The still world in this process up to the frame the picture shows:
    // the camera's view there and each character's place.
    View PlayedView(std::vector<Placed>* characters) {
        WriteData("worlds/test.w", StillDemoWorld());
        g_CommandMgr.SetDefaults();
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = {};
        CInputScript script;
        std::string error;
        EXPECT_TRUE(script.Parse(Script().c_str(), &error)) << error;
        EXPECT_TRUE(g_Engine.StartWorld("worlds\\test.w")) << Log();
        KeyTableSink sink;
        for (int32_t frame = 1; frame < kShotFrame; ++frame) {
            script.Play("worlds\\test.w", frame, sink);
            RunFrames(1);
        }
        for (const char* name : kCharacters) {
            ObjectRecord* h = g_Engine.FindObjectByName(name);
            EXPECT_TRUE(h && h->SkinMesh()) << name;
            if (!h) continue;
            math::Vec3 p;
            GetObjectPosition(h, &p);
            orientation o;
            GetObjectOrientation(h, &o);
            const glm::mat4 turn = glm::make_mat4(&o.matrix.m[0][0]);
            characters->push_back({name, glm::translate(glm::mat4(1.0f), G(p)) * turn});
        }
        const View v{g_Camera.GetPosition(), g_Camera.Orientation().forward, g_Camera.Orientation().up,
                     CurrentFOV * g_Camera.m_fFovFactor * 0.7853982f};
        g_Mouse.m_State = {};
        return v;
    }
};

// The real game on the demo world: the screenshot and the log.
struct ProgramShot {
    Bmp shot;
    std::string log;
    bool taken = false;
};

ProgramShot RunTheGame() {
    ProgramShot out;
    const std::filesystem::path dir = gamerun::CopyDemoData("zt_skinned_program_");
    // Models not updated: the characters keep the bind pose the probes are
    // placed by, not their idle animation's.
    std::ofstream(dir / "zt.cfg") << "screenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n"
                                     "numconsolelines 0\r\nmucha 1\r\nUpdateModels 0\r\n"
                                     "runworld worlds\\test.w\r\n";
    std::ofstream(dir / "worlds" / "test.w", std::ios::binary) << StillDemoWorld();
    std::ofstream(dir / "shot.txt") << Script();
    pid_t game = gamerun::StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                          {"ZT_INPUT_SCRIPT", (dir / "shot.txt").string()},
                                          {"ZT_FRAME_TIME", "0.033333"}});
    pid_t running = game;
    out.taken = gamerun::WaitWhileRunning(
        running, [&] { return ReadBmp(dir / "zt_screen0000.bmp", &out.shot); }, 600,
        [&] { return gamerun::ReadFile(dir / "!console.txt"); });
    if (running > 0) {
        kill(game, SIGTERM);
        EXPECT_EQ(gamerun::WaitExit(game, 120), 0);
    }
    out.log = gamerun::ReadFile(dir / "!console.txt");
    // ZT_SKINNED_PROGRAM_PICTURE=FILE.bmp keeps the picture, to be looked at.
    if (const char* keep = std::getenv("ZT_SKINNED_PROGRAM_PICTURE"))
        std::filesystem::copy_file(dir / "zt_screen0000.bmp", keep,
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(dir);
    return out;
}

TEST_F(SkinnedCharactersProgram, TheRealGamesScreenshotShowsBothCharactersWhereTheyProject) {
    std::vector<Placed> characters;
    const View view = PlayedView(&characters);
    ASSERT_EQ(characters.size(), 2u);

    const ProgramShot run = RunTheGame();
    ASSERT_TRUE(run.taken) << run.log;
    for (const char* line : {"ESkinMesh::Create()", "SkinMesh Nie Created", "ERROR in SkinMesh",
                             "FillNodesTable", "MAX_NUM_ATTRIBUTE_GROUPS", "SkinMeshCollisions",
                             "ESkinMeshCollision", "Collision Element", "Skin Mesh Collisions"})
        EXPECT_EQ(run.log.find(line), std::string::npos) << line << "\n" << run.log;

    const Bmp& shot = run.shot;
    const std::map<std::string, glm::vec3>& joints = CharacterJoints();
    std::ostringstream misses;
    int probed = 0;
    for (const Placed& c : characters) {
        for (const Probe& probe : kProbes) {
            ASSERT_TRUE(joints.count(probe.from) && joints.count(probe.to)) << probe.from;
            const glm::vec3 p =
                glm::vec3(c.world * glm::vec4((joints.at(probe.from) + joints.at(probe.to)) * 0.5f, 1.0f));
            // A part nearer to the other character than to its own stands
            // within the other's outstretched arm, at the same depth: the
            // inner hands, which either arm may cover.
            const Placed& other = characters[&c == &characters[0] ? 1 : 0];
            const glm::vec3 own(c.world[3]), others(other.world[3]);
            if (glm::length(p - others) < glm::length(p - own)) continue;
            const glm::vec2 q = OnScreen(view, shot, p);
            const int x = int(q.x), y = int(q.y);
            ASSERT_TRUE(x >= 1 && y >= 1 && x + 1 < shot.width && y + 1 < shot.height)
                << c.name << " " << probe.from << " off the picture at " << q.x << "," << q.y;
            // The pixel or one of its eight neighbours (a limb a few pixels
            // wide): the region's colour.
            bool found = false;
            std::ostringstream seen;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgb px = Split(shot.At(x + dx, y + dy));
                    found = found || probe.region->is(px);
                    seen << " (" << px.r << "," << px.g << "," << px.b << ")";
                }
            ++probed;
            if (!found)
                misses << c.name << " " << probe.region->name << " at " << x << "," << y << ":" << seen.str()
                       << "\n";
        }
    }
    EXPECT_EQ(probed, 12) << "each character's head, outer hand and feet";
    EXPECT_TRUE(misses.str().empty()) << misses.str();
}

// After the world's first frames, a shot from the player's eye at the start
// through each character's head (its middle placed by GLM) meets that head.
TEST_F(SkinnedCharactersProgram, AShotFromTheStartThroughEachHeadMeetsThatHead) {
    WriteData("worlds/test.w", StillDemoWorld());
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w")) << Log();
    RunFrames(160);
    const std::map<std::string, glm::vec3>& joints = CharacterJoints();
    const glm::vec3 head = (joints.at("Bip01_Head") + joints.at("Bip01_HeadNub")) * 0.5f;
    const math::Vec3 eye = g_Camera.GetPosition();
    for (const char* name : kCharacters) {
        SCOPED_TRACE(name);
        ObjectRecord* h = g_Engine.FindObjectByName(name);
        ASSERT_TRUE(h && h->SkinMesh());
        math::Vec3 p;
        GetObjectPosition(h, &p);
        orientation o;
        GetObjectOrientation(h, &o);
        const glm::vec3 at = glm::vec3(glm::translate(glm::mat4(1.0f), G(p)) *
                                       glm::make_mat4(&o.matrix.m[0][0]) * glm::vec4(head, 1));
        const math::Vec3 target{at.x, at.y, at.z};
        const math::Vec3 end = eye + (target - eye) * 1.2f;
        SegmentQuery query;
        query.pStart = &eye;
        query.pEnd = &end;
        // Past the player's own body.
        query.pFilter = [](ObjectRecord* c, ObjectRecord* hero) { return c != hero; };
        query.pFilterArgument = g_Engine.FindObjectByName("hero");
        SegmentHit hit;
        ASSERT_TRUE(g_IntersectSegment.Test(query, &hit));
        EXPECT_EQ(hit.hObject, h) << (hit.hObject ? hit.hObject->szName : "");
        EXPECT_STREQ(hit.Skinned.szHitZoneName, "glowa");
        EXPECT_EQ(hit.dwHitZone, 1u);
    }
}

} // namespace

} // namespace skinned_characters_program_test
