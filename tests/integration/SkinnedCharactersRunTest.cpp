// The demo world's two test characters on the program's own device: each
// stands where the world puts it, turned to face the start, in its bind pose;
// drawn by the fastest pipeline, the pixels at the projections of its head,
// hands and feet (the joints placed by GLM from the model's frames and the
// object's place) carry the colours the model's textures give those regions.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mesh/XFile.h"
#include "skinmesh/SkinMesh.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "world/ObjectApi.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb Split(uint32_t argb) {
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

// The regions' colours, told apart by which channels lead (the lighting
// scales them, it does not reorder them).
struct Region {
    const char* name;
    std::function<bool(Rgb)> is;
};
const Region kSkin{"head (skin tone)",
                   [](Rgb c) { return c.r > c.g && c.g > c.b && 2 * c.b > c.r && 10 * c.r > 12 * c.b; }};
const Region kGreen{"left arm (green)", [](Rgb c) { return 10 * c.g > 18 * c.r && 10 * c.g > 18 * c.b; }};
const Region kRed{"right arm (red)", [](Rgb c) { return 10 * c.r > 25 * c.g && 10 * c.r > 25 * c.b; }};
const Region kYellow{"left leg (yellow)", [](Rgb c) {
                         return c.r > 2 * c.b && c.g > 2 * c.b && 10 * c.g > 7 * c.r && 10 * c.r > 7 * c.g;
                     }};
const Region kPurple{"right leg (purple)", [](Rgb c) {
                         return 10 * c.r > 18 * c.g && 10 * c.b > 18 * c.g && 10 * c.r > 7 * c.b &&
                                10 * c.b > 7 * c.r;
                     }};

int Difference(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A probe: the point between two joints of the model (the middle of a part).
struct Probe {
    const char* from;
    const char* to;
    const Region* region;
};
const Probe kProbes[] = {
    {"Bip01_Head", "Bip01_HeadNub", &kSkin},    {"Bip01_L_Hand", "Bip01_L_Finger1", &kGreen},
    {"Bip01_R_Hand", "Bip01_R_Finger1", &kRed}, {"Bip01_L_Calf", "Bip01_L_Foot", &kYellow},
    {"Bip01_R_Calf", "Bip01_R_Foot", &kPurple}, {"Bip01_L_Foot", "Bip01_L_Toe0", &kYellow},
    {"Bip01_R_Foot", "Bip01_R_Toe0", &kPurple},
};

// The model's joints in its own space, by GLM from the .x frames.
std::map<std::string, glm::vec3> ModelJoints(const std::string& path) {
    mesh::XFile x;
    std::string error;
    std::map<std::string, glm::vec3> out;
    EXPECT_TRUE(mesh::ReadXFile(path, &x, &error)) << error;
    // Parents come before their children in the file's frame list.
    std::vector<glm::mat4> world(x.frames.size(), glm::mat4(1.0f));
    for (size_t i = 0; i < x.frames.size(); ++i) {
        const mesh::XFrame& f = x.frames[i];
        const glm::mat4 parent =
            f.parent >= 0 && size_t(f.parent) < i ? world[size_t(f.parent)] : glm::mat4(1.0f);
        world[i] = parent * glm::make_mat4(&f.transform.m[0][0]);
        out[f.name] = glm::vec3(world[i][3]);
    }
    return out;
}

class SkinnedCharactersRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
    }
    static void ShowWorld(const math::Vec3& eye, const math::Vec3& at) {
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(eye, at, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        RunAt(eye, at, 2);
    }
    support::Restore<bool> drawModels_{DrawModels};
};

TEST_F(SkinnedCharactersRun, HeadHandsAndFeetShowTheirColoursWhereTheyProject) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    // No camera ride: the camera stays where the test puts it.
    g_Engine.DeleteObject(Find("ride_start"));
    ObjectRecord* characters[] = {g_Engine.FindObjectByName("manekin_left"),
                                  g_Engine.FindObjectByName("manekin_right")};
    ASSERT_TRUE(characters[0] && characters[1]);
    ASSERT_TRUE(characters[0]->SkinMesh() && characters[1]->SkinMesh());
    const glm::vec3 a(characters[0]->vPosition.x, 0, characters[0]->vPosition.z);
    const glm::vec3 b(characters[1]->vPosition.x, 0, characters[1]->vPosition.z);
    EXPECT_FLOAT_EQ(glm::length(a - b), 120.0f) << "the two stand 120 apart";

    // From before them (they face -z) and above the door between, both in view.
    const glm::vec3 middle = (a + b) * 0.5f;
    const math::Vec3 at{middle.x, 80, middle.z}, eye{middle.x, 200, middle.z - 240};
    // The objects' own frames place the characters' nodes; then the world
    // is held still for the picture.
    ShowWorld(eye, at);
    HoldStill(true);
    RunAt(eye, at, 3);
    // ZT_SKINNED_PICTURE=FILE.bmp saves the picture, to be looked at.
    if (const char* file = std::getenv("ZT_SKINNED_PICTURE"))
        g_pD3DInterface->SaveSurfaceToFile(file, g_pBackBufferSurface);
    // Each character alone (their stretched arms cross in the picture), and
    // the same frame without either: what they stand before.
    std::vector<uint32_t> alone[2];
    for (int i = 0; i < 2; ++i) {
        characters[1 - i]->dwState = 1024; // drawn no more
        RunAt(eye, at, 2);
        alone[i] = ReadBack();
        characters[1 - i]->dwState = 0;
    }
    DrawModels = false;
    RunAt(eye, at, 2);
    const std::vector<uint32_t> behind = ReadBack();
    DrawModels = true;

    const std::map<std::string, glm::vec3> joints =
        ModelJoints(std::string(ZT_SOURCE_DIR) + "/data/models/manekin/manekin.x");
    // The camera's own view and projection: the place of the picture.
    const glm::mat4 viewProjection =
        glm::make_mat4(&g_Camera.Projection().m[0][0]) * glm::make_mat4(&g_Camera.View().m[0][0]);
    std::ostringstream misses;
    int probed = 0;
    for (int k = 0; k < 2; ++k) {
        ObjectRecord* h = characters[k];
        const std::vector<uint32_t>& px = alone[k];
        // The object's world: turned half round about y, then placed.
        const glm::mat4 world =
            glm::translate(glm::mat4(1.0f), glm::vec3(h->vPosition.x, h->vPosition.y, h->vPosition.z)) *
            glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(0, 1, 0));
        for (const Probe& probe : kProbes) {
            ASSERT_TRUE(joints.count(probe.from) && joints.count(probe.to)) << probe.from;
            const glm::vec3 p =
                glm::vec3(world * glm::vec4((joints.at(probe.from) + joints.at(probe.to)) * 0.5f, 1));
            // The instance's own nodes agree with GLM's walk.
            math::Vec3 node;
            ASSERT_TRUE(GetObjectNodePosition(h, probe.from, &node));
            const glm::vec3 expected = glm::vec3(world * glm::vec4(joints.at(probe.from), 1));
            EXPECT_LT(glm::length(glm::vec3(node.x, node.y, node.z) - expected), 0.01f)
                << h->szName << " " << probe.from;

            const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
            ASSERT_GT(clip.w, 0.0f);
            const int x = int((clip.x / clip.w + 1.0f) * 0.5f * float(kW));
            const int y = int((1.0f - clip.y / clip.w) * 0.5f * float(kH));
            ASSERT_TRUE(x >= 1 && y >= 1 && x + 1 < int(kW) && y + 1 < int(kH))
                << probe.from << " off the picture";
            // The pixel or one of its four neighbours (a limb a few pixels
            // wide): the region's colour, drawn over what was there.
            bool found = false;
            std::ostringstream seen;
            for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const size_t i = size_t(y + dy) * kW + size_t(x + dx);
                const Rgb c = Split(px[i]);
                found = found || (probe.region->is(c) && Difference(c, Split(behind[i])) > 12);
                seen << " (" << c.r << "," << c.g << "," << c.b << ")";
            }
            ++probed;
            if (!found)
                misses << h->szName << " " << probe.region->name << " at " << x << "," << y << ":"
                       << seen.str() << "\n";
        }
    }
    EXPECT_EQ(probed, 14);
    EXPECT_TRUE(misses.str().empty()) << misses.str();
}

} // namespace
