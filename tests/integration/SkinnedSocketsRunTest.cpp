// The demo world's characters through the real frame on the program's own
// device: the crate tied to the first one's "weapon" socket follows its
// walking hand, where GLM composes the socket from the walk's keys; the
// characters near the camera draw their model's triangles and the one in the
// yard, beyond the reach at which the behaviour layer switches, its twin's
// (until the camera comes near); a game saved and loaded between frames
// leaves the second character walking where it walked and the crate on the
// first one's hand.
//
// ZT_SOCKETS_PICTURE=DIR saves the views as DIR/sockets_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshBase.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/skinmesh/KeyPoses.h"
#include "tests/support/Restore.h"
#include "world/ObjectApi.h"

namespace skinned_sockets_run_test {

namespace {

using keyposes::G;
using keyposes::Near;
using keyposes::NearRotation;

// Before the two characters of the hall, looking at the first one's hands.
const math::Vec3 kHallEye{-80, 150, -200}, kHallAt{-80, 80, 40};

// The rotation of a world matrix, its axes made unit length.
glm::mat4 Turn(const glm::mat4& m) {
    glm::mat4 t = m;
    for (int c = 0; c < 3; ++c)
        t[c] = glm::vec4(glm::normalize(glm::vec3(t[c])), 0.0f);
    t[3] = glm::vec4(0, 0, 0, 1);
    return t;
}

// The turn of a socket's yaw-pitch-roll angles (degrees).
glm::mat4 YawPitchRoll(const math::Vec3& degrees) {
    const glm::mat4 I(1.0f);
    return glm::rotate(I, glm::radians(degrees.y), glm::vec3(0, 1, 0)) *
           glm::rotate(I, glm::radians(degrees.x), glm::vec3(1, 0, 0)) *
           glm::rotate(I, glm::radians(degrees.z), glm::vec3(0, 0, 1));
}

// The triangles of a model's meshes as loaded, the twin's or the model's.
uint32_t Faces(const ESkinMesh& skin, bool twin) {
    uint32_t n = 0;
    for (uint32_t e = 0; e < skin.m_iNumMeshes; ++e) {
        const D3DXMESHCONTAINER_DERIVED* c =
            twin ? skin.m_pMeshes[e].pMeshContainerLowPoly : skin.m_pMeshes[e].pMeshContainer;
        if (c && c->pOrigMesh) n += c->pOrigMesh->NumFaces();
    }
    return n;
}

class SkinnedSocketsRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        // What it checks is where the sockets are, not a picture.
        DrawSmallest("ZT_SOCKETS_PICTURE");
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
        UpdateModels = true;
        ASSERT_TRUE(StartShown());
        // No camera ride: the camera stays where the test puts it.
        g_Engine.DeleteObject(Find("ride_start"));
        left_ = Find("manekin_left");
        right_ = Find("manekin_right");
        far_ = Find("manekin_far");
        crate_ = Find("hand_crate");
        ASSERT_TRUE(left_ && right_ && far_ && crate_);
        ASSERT_TRUE(left_->SkinMesh() && right_->SkinMesh() && far_->SkinMesh());
        RunAt(kHallEye, kHallAt, 3);
    }

    // Every node's world matrix GLM composes from the keys of the animation
    // the character's first channel plays, at the channel's time.
    static std::vector<glm::mat4> KeysWorld(const ESkinMesh& skin) {
        const strSkinMeshAnimation* anim = skin.ChannelAnimation(0);
        EXPECT_NE(anim, nullptr);
        if (!anim) return {};
        const double time = skin.m_Channels[0].dTime;
        return keyposes::ComposeMatrices(skin, [&](uint32_t i) {
            const SkinMeshNode& n = skin.m_pNodes[i];
            return n.pLinkField ? keyposes::KeysPose(*anim, n.szName, time, true).Matrix() : glm::mat4(1);
        });
    }

    static const strSkinMeshSocket* Socket(const ESkinMesh& skin, const char* name) {
        for (const strSkinMeshSocket* s = skin.m_pSockets; s; s = s->pNext)
            if (std::strcmp(s->szName, name) == 0) return s;
        return nullptr;
    }

    static glm::vec3 PositionOf(ObjectRecord* h) {
        math::Vec3 p;
        GetObjectPosition(h, &p);
        return G(p);
    }

    support::Restore<bool> updateModels_{UpdateModels};
    ObjectRecord* left_ = nullptr;
    ObjectRecord* right_ = nullptr;
    ObjectRecord* far_ = nullptr;
    ObjectRecord* crate_ = nullptr;
};

// The first character walks; at four frame times the crate stands at the
// weapon socket's place: the socket's offset through the right hand's world
// matrix, composed by GLM from the walk's keys. The world's tie takes the
// place only, so the crate keeps its own turn; a tie that takes the socket's
// rotation turns it as the hand turns, after the socket's own angles.
TEST_F(SkinnedSocketsRun, TheCrateFollowsTheWalkingHandAtTheSocketsPlace) {
    ESkinMesh& skin = *left_->SkinMesh();
    EXPECT_TRUE(crate_->bTied);
    EXPECT_EQ(crate_->pTiedTo, left_);
    skin.PlayAnimationImmediately("idzie", true);
    const strSkinMeshSocket* weapon = Socket(skin, "weapon");
    ASSERT_NE(weapon, nullptr);
    const SkinMeshNode* hand = skin.FindNode("Bip01_R_Hand");
    ASSERT_NE(hand, nullptr);
    orientation kept;
    GetObjectOrientation(crate_, &kept);

    std::vector<glm::vec3> places;
    std::vector<double> times;
    for (int shot = 0; shot < 4; ++shot) {
        const bool takesRotation = shot >= 2;
        crate_->bTieTakesSocketRotation = takesRotation;
        RunAt(kHallEye, kHallAt, 3);
        SCOPED_TRACE("at " + std::to_string(skin.m_Channels[0].dTime) + " s");
        ASSERT_STREQ(skin.m_Channels[0].szAnimationName, "idzie");
        const std::vector<glm::mat4> world = KeysWorld(skin);
        ASSERT_EQ(world.size(), size_t(skin.m_iNumNodes));
        const glm::mat4& handWorld = world[hand->dwIdx];
        const glm::vec3 socket = glm::vec3(handWorld * glm::vec4(G(weapon->vOffset), 1.0f));
        const glm::mat4 socketTurn = Turn(handWorld) * YawPitchRoll(weapon->vAngles);

        const glm::vec3 at = PositionOf(crate_);
        EXPECT_TRUE(Near(at, socket, 0.01f)) << at.x << "," << at.y << "," << at.z << " for " << socket.x
                                             << "," << socket.y << "," << socket.z;
        // The object API reads the same socket.
        math::Vec3 read;
        orientation readTurn;
        ASSERT_TRUE(ReadObjectSocket(left_, "weapon", &read, &readTurn));
        EXPECT_TRUE(Near(G(read), socket, 0.01f));
        EXPECT_TRUE(NearRotation(G(readTurn.matrix), socketTurn, 1e-4f));

        orientation turn;
        GetObjectOrientation(crate_, &turn);
        EXPECT_TRUE(NearRotation(G(turn.matrix), takesRotation ? socketTurn : G(kept.matrix), 1e-4f))
            << (takesRotation ? "the socket's turn" : "its own turn");
        places.push_back(at);
        times.push_back(skin.m_Channels[0].dTime);
        SavePicture("ZT_SOCKETS_PICTURE", "sockets_hand" + std::to_string(shot));
    }
    // The hand swings: the shots find the crate in other places.
    float farthest = 0.0f;
    for (size_t k = 1; k < places.size(); ++k) {
        EXPECT_GT(times[k], times[k - 1]);
        farthest = std::max(farthest, glm::length(places[k] - places[0]));
    }
    EXPECT_GT(farthest, 2.0f);
}

// From the hall, the two characters there (a few hundred units away) draw
// the model's triangles while the one in the yard, over 800 away, is in its
// twin's mode; from the yard's west end the far one draws the twin's
// triangles, and from its middle, within reach, the model's again. A frame's
// draws of a character are whole passes over the meshes it draws.
TEST_F(SkinnedSocketsRun, NearCharactersDrawTheirModelAndTheFarOneItsTwin) {
    const ESkinMesh& sample = *left_->SkinMesh();
    ASSERT_TRUE(sample.m_bHasLowPoly);
    const uint32_t model = Faces(sample, false), twin = Faces(sample, true);
    ASSERT_GT(twin, 0u);
    ASSERT_LT(twin, model);
    ASSERT_NE(model % twin, 0u) << "the counts tell the meshes apart";

    struct View {
        const char* name;
        const char* file;
        math::Vec3 eye, at;
        std::vector<ObjectRecord*> inView;
        bool twinDrawn; // by those in view
    };
    const math::Vec3 farChest = far_->vPosition + math::Vec3{0, 90, 0};
    const View views[] = {
        {"the hall", "hall", kHallEye, kHallAt, {left_, right_}, false},
        {"the yard's west end", "far", farChest + math::Vec3{-880, 60, 0}, farChest, {far_}, true},
        {"the yard's middle", "near", farChest + math::Vec3{-300, 60, 0}, farChest, {far_}, false},
    };
    ObjectRecord* characters[] = {left_, right_, far_};
    uint32_t passes = 0;
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        RunAt(v.eye, v.at, 3);
        for (ObjectRecord* h : characters)
            h->SkinMesh()->m_dwFacesDrawn = 0;
        Place(v.eye, v.at);
        Frame();
        SavePicture("ZT_SOCKETS_PICTURE", std::string("sockets_") + v.file);
        // Every character's mode follows its distance from the camera.
        for (ObjectRecord* h : characters) {
            const float distance = math::Vec3Distance(g_Camera.GetPosition(), h->vPosition);
            EXPECT_EQ(h->SkinMesh()->IsLowPoly(), distance > 800.0f) << h->szName << " at " << distance;
        }
        // Those in view draw whole passes of their mesh, as many as every
        // other character in view.
        for (ObjectRecord* h : v.inView) {
            SCOPED_TRACE(h->szName);
            const ESkinMesh& skin = *h->SkinMesh();
            EXPECT_EQ(skin.IsLowPoly(), v.twinDrawn);
            const uint32_t faces = skin.m_dwFacesDrawn, per = v.twinDrawn ? twin : model;
            ASSERT_GT(faces, 0u);
            EXPECT_EQ(faces % per, 0u) << faces << " faces, " << per << " a pass";
            if (!passes) passes = faces / per;
            EXPECT_EQ(faces / per, passes) << faces << " faces, " << per << " a pass";
        }
    }
}

// The second character walks; the game is saved between two frames, the
// world goes on, changes, and the save is loaded. The walker is back where
// it walked (its animation, time and every node), and over the next frames
// it walks and the crate rides the first one's hand exactly as in the run
// that went on from the save.
TEST_F(SkinnedSocketsRun, ASaveLoadedBetweenFramesLeavesTheWalkAndTheCrateOnTheHand) {
    ESkinMesh& walker = *right_->SkinMesh();
    g_Engine.FireAction("anim_idzie", 0);
    ASSERT_STREQ(walker.m_Channels[0].szAnimationName, "idzie");
    RunAt(kHallEye, kHallAt, 10);
    ASSERT_EQ(walker.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);

    struct State {
        double time = 0;
        std::vector<math::Matrix> nodes;
        glm::vec3 crate{0.0f};
    };
    const auto Now = [&] {
        State s;
        s.time = walker.m_Channels[0].dTime;
        for (uint32_t i = 0; i < walker.m_iNumNodes; ++i)
            s.nodes.push_back(walker.m_pNodes[i].mWorld);
        s.crate = PositionOf(crate_);
        return s;
    };
    const auto Same = [](const std::vector<math::Matrix>& a, const std::vector<math::Matrix>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(math::Matrix)) == 0;
    };

    const State saved = Now();
    const std::string save = (dir_ / "characters.sav").string();
    {
        os::File f(std::fopen(save.c_str(), "wb"));
        ASSERT_TRUE(f);
        g_Engine.Save(f.get());
    }
    std::vector<State> goneOn;
    for (int i = 0; i < 8; ++i) {
        RunAt(kHallEye, kHallAt, 1);
        goneOn.push_back(Now());
    }
    // The walker falls, the crate is knocked off the hand.
    g_Engine.FireAction("anim_umiera", 0);
    RunAt(kHallEye, kHallAt, 5);
    g_Engine.TieObject(crate_, false, nullptr, nullptr);
    SetObjectPosition(crate_, math::Vec3{300, 0, 300});
    RunAt(kHallEye, kHallAt, 2);
    ASSERT_STREQ(walker.m_Channels[0].szAnimationName, "umiera");

    {
        os::File f(std::fopen(save.c_str(), "rb"));
        ASSERT_TRUE(f);
        g_Engine.Load(f.get());
    }
    const State loaded = Now();
    EXPECT_STREQ(walker.m_Channels[0].szAnimationName, "idzie");
    EXPECT_EQ(walker.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
    EXPECT_EQ(loaded.time, saved.time);
    EXPECT_TRUE(Same(loaded.nodes, saved.nodes)) << "every node where it was";
    EXPECT_EQ(loaded.crate, saved.crate);
    EXPECT_TRUE(crate_->bTied);

    for (size_t i = 0; i < goneOn.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1) + " after the load");
        RunAt(kHallEye, kHallAt, 1);
        const State now = Now();
        EXPECT_EQ(now.time, goneOn[i].time);
        EXPECT_TRUE(Same(now.nodes, goneOn[i].nodes));
        EXPECT_EQ(now.crate, goneOn[i].crate);
        math::Vec3 socket;
        ASSERT_TRUE(ReadObjectSocket(left_, "weapon", &socket, nullptr));
        EXPECT_TRUE(Near(now.crate, G(socket), 1e-4f)) << "on the hand";
    }
}

} // namespace

} // namespace skinned_sockets_run_test
