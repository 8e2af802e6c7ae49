// The demo world's two test characters on the program's own device: each
// stands where the world puts it, turned to face the start; held in its bind
// pose and drawn by the fastest pipeline, the pixels at the projections of
// its head, hands and feet (the joints placed by GLM from the model's frames
// and the object's place) carry the colours the model's textures give those
// regions. Walking after its switch's action, the second one's feet show
// where the walk's keys put them. In the demo world and the arena every
// character idles on its default animation from the start.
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

#include "skinmesh/SkinMesh.h"
#include "tests/integration/CharacterProbes.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/skinmesh/KeyPoses.h"
#include "tests/support/Restore.h"
#include "world/ObjectApi.h"

namespace {

using namespace probes;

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
    // Where a point of the world lands in the picture; false off it.
    static bool OnPicture(const glm::mat4& viewProjection, const glm::vec3& p, int* x, int* y) {
        const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
        if (clip.w <= 0.0f) return false;
        *x = int((clip.x / clip.w + 1.0f) * 0.5f * float(kW));
        *y = int((1.0f - clip.y / clip.w) * 0.5f * float(kH));
        return *x >= 1 && *y >= 1 && *x + 1 < int(kW) && *y + 1 < int(kH);
    }
    support::Restore<bool> drawModels_{DrawModels};
    support::Restore<bool> updateModels_{UpdateModels};
};

TEST_F(SkinnedCharactersRun, HeadHandsAndFeetShowTheirColoursWhereTheyProject) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    loadingscreen::ReleaseAKey();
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
    // The objects' own frames place the characters' nodes, in the bind pose
    // (no animation step); then the world is held still for the picture.
    UpdateModels = false;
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

    const std::map<std::string, glm::vec3>& joints = CharacterJoints();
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

// The switch "anim_idzie" starts the walk on the second character. Seen from
// its side at two frame times, the pixels at the GLM projections of its
// feet (placed by the walk's keys at the channel's time) show the legs'
// colours, and the points where its bind pose had them, now clear of both
// legs, show what stands behind it.
TEST_F(SkinnedCharactersRun, TheWalkingCharactersFeetShowWhereTheWalksKeysPutThem) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    loadingscreen::ReleaseAKey();
    g_Engine.DeleteObject(Find("ride_start"));
    ObjectRecord* walker = g_Engine.FindObjectByName("manekin_right");
    ObjectRecord* other = g_Engine.FindObjectByName("manekin_left");
    ASSERT_TRUE(walker && other && walker->SkinMesh());
    ESkinMesh& skin = *walker->SkinMesh();
    const math::Vec3 at{walker->vPosition.x, 30, walker->vPosition.z};
    // From its right (it faces -z, turned half round: its right side is at -x).
    const math::Vec3 eye{walker->vPosition.x - 110, 55, walker->vPosition.z - 90};
    ShowWorld(eye, at);
    other->dwState = 1024; // drawn no more: only the walker's legs are there
    EXPECT_STREQ(skin.m_Channels[0].szAnimationName, "stoi") << "the default plays first";

    g_Engine.FireAction("anim_idzie", 0);
    ASSERT_STREQ(skin.m_Channels[0].szAnimationName, "idzie");
    ASSERT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_BLENDING) << "a blend of nothing";
    const strSkinMeshAnimation* walk = skin.ChannelAnimation(0);
    ASSERT_NE(walk, nullptr);

    struct Shot {
        double time;
        std::vector<uint32_t> px;
        std::vector<glm::vec3> joints;
    };
    std::vector<Shot> shots;
    for (const int frames : {4, 6}) {
        RunAt(eye, at, frames);
        // ZT_WALKER_PICTURE=FILE saves the pictures (FILE0.bmp, FILE1.bmp).
        if (const char* file = std::getenv("ZT_WALKER_PICTURE"))
            g_pD3DInterface->SaveSurfaceToFile((file + std::to_string(shots.size()) + ".bmp").c_str(),
                                               g_pBackBufferSurface);
        Shot shot{skin.m_Channels[0].dTime, ReadBack(), {}};
        shot.joints = keyposes::Compose(skin, [&](uint32_t i) {
            const SkinMeshNode& n = skin.m_pNodes[i];
            return n.pLinkField ? keyposes::KeysPose(*walk, n.szName, shot.time, true).Matrix()
                                : glm::mat4(1);
        });
        shots.push_back(std::move(shot));
    }
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
    EXPECT_NEAR(shots[1].time - shots[0].time, 6.0 / 30.0, 1e-4) << "six frames at 30 a second";
    DrawModels = false;
    RunAt(eye, at, 2);
    const std::vector<uint32_t> behind = ReadBack();
    DrawModels = true;

    const std::vector<glm::vec3> bind =
        keyposes::Compose(skin, [&](uint32_t i) { return keyposes::G(skin.m_pNodes[i].mBind); });
    auto index = [&](const char* name) { return skin.FindNode(name)->dwIdx; };
    const glm::mat4 viewProjection =
        glm::make_mat4(&g_Camera.Projection().m[0][0]) * glm::make_mat4(&g_Camera.View().m[0][0]);
    // The shins' middles and the feet; where the bind pose had a shin's
    // middle is looked at too (a foot's place lies in the legs' shadow on
    // the floor, which the picture without the character lacks).
    struct Foot {
        const char* from;
        const char* to;
        const Region* region;
        bool bindPlace;
    };
    const Foot feet[] = {{"Bip01_L_Calf", "Bip01_L_Foot", &kYellow, true},
                         {"Bip01_L_Foot", "Bip01_L_Toe0", &kYellow, false},
                         {"Bip01_R_Calf", "Bip01_R_Foot", &kPurple, true},
                         {"Bip01_R_Foot", "Bip01_R_Toe0", &kPurple, false}};
    // The legs' segments, for the test of a point clear of them.
    const char* chains[2][5] = {
        {"Bip01_L_Thigh", "Bip01_L_Calf", "Bip01_L_Foot", "Bip01_L_Toe0", "Bip01_L_Toe0Nub"},
        {"Bip01_R_Thigh", "Bip01_R_Calf", "Bip01_R_Foot", "Bip01_R_Toe0", "Bip01_R_Toe0Nub"}};
    std::ostringstream misses;
    int legs = 0, clear = 0, moved = 0;
    for (const Shot& shot : shots) {
        for (const Foot& foot : feet) {
            const glm::vec3 p = (shot.joints[index(foot.from)] + shot.joints[index(foot.to)]) * 0.5f;
            const glm::vec3 q = (bind[index(foot.from)] + bind[index(foot.to)]) * 0.5f;
            int x = 0, y = 0, bx = 0, by = 0;
            ASSERT_TRUE(OnPicture(viewProjection, p, &x, &y)) << foot.from;
            ASSERT_TRUE(OnPicture(viewProjection, q, &bx, &by)) << foot.from;
            bool found = false;
            std::ostringstream seen;
            for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const size_t i = size_t(y + dy) * kW + size_t(x + dx);
                const Rgb c = Split(shot.px[i]);
                found = found || (foot.region->is(c) && Difference(c, Split(behind[i])) > 12);
                seen << " (" << c.r << "," << c.g << "," << c.b << ")";
            }
            ++legs;
            if (!found)
                misses << "t " << shot.time << " " << foot.region->name << " at " << x << "," << y << ":"
                       << seen.str() << "\n";
            moved += std::abs(x - bx) + std::abs(y - by) >= 6;
            if (!foot.bindPlace) continue;
            // The bind pose's point, when no leg of the walk covers it now:
            // at least 14 pixels (a leg's width) from every segment's
            // sampled points.
            bool covered = false;
            for (const auto& chain : chains)
                for (int k = 0; k + 1 < 5; ++k)
                    for (float u = 0.0f; u <= 1.0f; u += 0.125f) {
                        int sx = 0, sy = 0;
                        const glm::vec3 s =
                            glm::mix(shot.joints[index(chain[k])], shot.joints[index(chain[k + 1])], u);
                        if (OnPicture(viewProjection, s, &sx, &sy) && std::abs(sx - bx) < 6 &&
                            std::abs(sy - by) < 6)
                            covered = true;
                    }
            if (covered) continue;
            ++clear;
            // What stands behind, under at most the character's faint
            // shadow, and no longer the leg.
            const size_t i = size_t(by) * kW + size_t(bx);
            if (foot.region->is(Split(shot.px[i])) || Difference(Split(shot.px[i]), Split(behind[i])) > 32)
                misses << "t " << shot.time << " bind point of " << foot.from << " at " << bx << "," << by
                       << " is " << Split(shot.px[i]).r << "," << Split(shot.px[i]).g << ","
                       << Split(shot.px[i]).b << ", not the background " << Split(behind[i]).r << ","
                       << Split(behind[i]).g << "," << Split(behind[i]).b << "\n";
        }
    }
    EXPECT_EQ(legs, 8);
    EXPECT_GE(moved, 2) << "the walk moves the feet off their bind places";
    EXPECT_GE(clear, 1) << "a bind place left clear to look at";
    EXPECT_TRUE(misses.str().empty()) << misses.str();
}

// The characters of the demo world and of the arena idle on their default
// animation from the start: after the worlds' first frames and again a
// second later, every node of each stands where the idle's keys put it at
// the channel's time, and the head's end has moved between the two.
TEST_F(SkinnedCharactersRun, EveryWorldsCharactersIdleOnTheirDefaultAnimation) {
    struct Case {
        const char* world;
        std::vector<const char*> characters;
    };
    for (const Case& k : {Case{"worlds\\test.w", {"manekin_left", "manekin_right"}},
                          Case{"worlds\\arena.w", {"arena_manekin"}}}) {
        SCOPED_TRACE(k.world);
        ASSERT_TRUE(g_Engine.StartWorld(k.world));
        loadingscreen::ReleaseAKey();
        std::vector<glm::vec3> heads[2];
        for (int pass = 0; pass < 2; ++pass) {
            RunAt({0, 300, -600}, {0, 0, 0}, pass == 0 ? 10 : 30);
            for (const char* name : k.characters) {
                SCOPED_TRACE(name);
                ObjectRecord* h = g_Engine.FindObjectByName(name);
                ASSERT_TRUE(h && h->SkinMesh());
                const ESkinMesh& skin = *h->SkinMesh();
                ASSERT_STREQ(skin.m_Channels[0].szAnimationName, "stoi");
                const strSkinMeshAnimation* idle = skin.ChannelAnimation(0);
                ASSERT_NE(idle, nullptr);
                const double time = skin.m_Channels[0].dTime;
                const std::vector<glm::vec3> want = keyposes::Compose(skin, [&](uint32_t i) {
                    const SkinMeshNode& n = skin.m_pNodes[i];
                    return n.pLinkField ? keyposes::KeysPose(*idle, n.szName, time, true).Matrix()
                                        : glm::mat4(1);
                });
                for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
                    const math::Matrix& w = skin.m_pNodes[i].mWorld;
                    EXPECT_LT(glm::length(glm::vec3(w.m[3][0], w.m[3][1], w.m[3][2]) - want[i]), 0.01f)
                        << skin.m_pNodes[i].szName << " at " << time;
                }
                math::Vec3 head;
                ASSERT_TRUE(GetObjectNodePosition(h, "Bip01_HeadNub", &head));
                heads[pass].push_back(glm::vec3(head.x, head.y, head.z));
            }
        }
        for (size_t c = 0; c < k.characters.size(); ++c)
            EXPECT_GT(glm::length(heads[1][c] - heads[0][c]), 0.2f) << k.characters[c] << "'s head moved";
    }
}

// Each switch of the demo world starts its animation on the second
// character, loaded on demand from the model's folder or, for the wave,
// from the common folder; the fall plays once and ends.
TEST_F(SkinnedCharactersRun, EachSwitchStartsItsAnimationLoadedOnDemand) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    loadingscreen::ReleaseAKey();
    ObjectRecord* walker = g_Engine.FindObjectByName("manekin_right");
    ASSERT_TRUE(walker && walker->SkinMesh());
    const ESkinMesh& skin = *walker->SkinMesh();
    RunAt({0, 300, -600}, {0, 0, 0}, 3);
    struct Case {
        const char* action;
        const char* animation;
        bool loop, common;
    };
    for (const Case& k :
         {Case{"anim_biegnie", "biegnie_2", true, false}, Case{"anim_machanie", "machanie", true, true},
          Case{"anim_idzie", "idzie", true, false}, Case{"anim_umiera", "umiera", false, false}}) {
        SCOPED_TRACE(k.action);
        g_Engine.FireAction(k.action, 0);
        EXPECT_STREQ(skin.m_Channels[0].szAnimationName, k.animation);
        EXPECT_EQ(skin.m_Channels[0].bLoop, k.loop);
        RunAt({0, 300, -600}, {0, 0, 0}, 2);
        ASSERT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
        const strSkinMeshAnimation* anim = skin.ChannelAnimation(0);
        ASSERT_NE(anim, nullptr);
        EXPECT_STREQ(anim->szName, k.animation);
        EXPECT_EQ(anim->bCommon != 0, k.common);
        EXPECT_FALSE(IsObjectAnimationFinished(walker));
    }
    // The fall lasts 1.2 s: 40 frames at 30 a second see it end.
    RunAt({0, 300, -600}, {0, 0, 0}, 40);
    EXPECT_TRUE(IsObjectAnimationFinished(walker));
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING) << "it keeps its last frame";
}

} // namespace
