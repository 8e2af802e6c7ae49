// Shots at the test character through the segment test: aimed with GLM at its
// head, chest, belly, upper arms and thighs (the joints walked from the model's
// frames and placed by the object's position and turn) they report the zone,
// its code and node, at a point within the element; between the legs and
// beside the head they pass; from behind, the mess tin on the hip answers;
// after a move the old place is empty once the nodes follow; far off, the
// coarse rule answers at the position. A character placed as the only object
// of the table loads its mess tin's prefab inside its own creation.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <string>

#include "CollisionFixture.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshBase.h"
#include "tests/support/ModelJoints.h"
#include "world/ObjectApi.h"

namespace {

using math::Vec3;

class CharacterHitZones : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        CopyTestCharacter();
    }
    static ObjectRecord* Character(const Vec3& position) { return MakeCharacter(position); }
    // A point of the model's own space in the world, for a character at
    // `position` turned half round.
    static glm::vec3 World(const Vec3& position, const glm::vec3& model) {
        const glm::mat4 world =
            glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) *
            glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(0, 1, 0));
        return glm::vec3(world * glm::vec4(model, 1.0f));
    }
    static glm::vec3 Joint(const char* name) {
        const auto& joints = support::CharacterJoints();
        EXPECT_TRUE(joints.count(name)) << name;
        return joints.count(name) ? joints.at(name) : glm::vec3(0.0f);
    }
    static Vec3 V(const glm::vec3& v) { return {v.x, v.y, v.z}; }
};

// A shot along the world's z axis (from the front, where the character
// faces) through a point of the model between two joints.
struct AimCase {
    const char* name;
    const char* from;
    const char* to;
    float along;      // 0 at `from`, 1 at `to`
    float aside;      // then along the model's x
    const char* zone; // null: the shot passes
    uint32_t code;
    const char* node;
    float thickness; // the element's
};

class CharacterShots : public CharacterHitZones, public ::testing::WithParamInterface<AimCase> {};

TEST_P(CharacterShots, ReportTheZoneAimedAt) {
    const AimCase& k = GetParam();
    const Vec3 position{40, 0, 300};
    ObjectRecord* h = Character(position);
    ASSERT_TRUE(h);
    const glm::vec3 aim =
        World(position, glm::mix(Joint(k.from), Joint(k.to), k.along) + glm::vec3(k.aside, 0, 0));
    const Vec3 start{aim.x, aim.y, 0}, end{aim.x, aim.y, 600};
    const SegmentHit hit = Shoot(start, end);
    if (!k.zone) {
        EXPECT_FALSE(hit.bHit) << hit.Skinned.szHitZoneName << " " << hit.szNodeName;
        return;
    }
    ASSERT_TRUE(hit.bHit);
    EXPECT_EQ(hit.hObject, h);
    EXPECT_EQ(hit.bSkinned, 1u);
    EXPECT_STREQ(hit.Skinned.szHitZoneName, k.zone);
    EXPECT_EQ(hit.dwHitZone, k.code);
    EXPECT_STREQ(hit.szNodeName, k.node);
    EXPECT_EQ(hit.vNormal, Vec3(0, 0, -1));
    // The capsule's point: where the shot passes its axis nearest, within
    // its thickness of the aimed point.
    EXPECT_LE(math::Vec3Distance(hit.vPoint, V(aim)), k.thickness);
    EXPECT_NEAR(hit.fDistance, hit.vPoint.z, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Aims, CharacterShots,
    ::testing::Values(
        AimCase{"Head", "Bip01_Head", "Bip01_HeadNub", 0.5f, 0, "glowa", 1, "Bip01_Head", 10},
        AimCase{"Chest", "Bip01_Spine2", "Bip01_Neck", 0.5f, 0, "tulow", 0, "Bip01_Spine2", 16},
        // Low on the belly, out of the chest's reach.
        AimCase{"Belly", "Bip01_Pelvis", "Bip01_Spine2", 0.2f, 0, "dolny_tulow", 0, "Bip01_Pelvis", 15},
        AimCase{"LeftUpperArm", "Bip01_L_UpperArm", "Bip01_L_Forearm", 0.5f, 0, "lewa_reka", 2,
                "Bip01_L_UpperArm", 6},
        AimCase{"RightUpperArm", "Bip01_R_UpperArm", "Bip01_R_Forearm", 0.5f, 0, "prawa_reka", 3,
                "Bip01_R_UpperArm", 6},
        AimCase{"LeftThigh", "Bip01_L_Thigh", "Bip01_L_Calf", 0.5f, 0, "lewa_noga", 4, "Bip01_L_Thigh", 6},
        AimCase{"RightThigh", "Bip01_R_Thigh", "Bip01_R_Calf", 0.5f, 0, "prawa_noga", 5, "Bip01_R_Thigh", 6},
        // Between the thighs (each 7 off the middle, 6 thick).
        AimCase{"BetweenTheLegs", "Bip01_L_Thigh", "Bip01_R_Calf", 0.5f, 0, nullptr, 0, "", 0},
        // Over the left shoulder, clear of the chest's and the arm's reach.
        AimCase{"BesideTheHead", "Bip01_Head", "Bip01_HeadNub", 0.5f, -24, nullptr, 0, "", 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(CharacterHitZones, FromBehindTheMessTinOnTheHipAnswers) {
    const Vec3 position{40, 0, 300};
    ObjectRecord* h = Character(position);
    ASSERT_TRUE(h);
    const SkinMeshCollisionState& state = h->SkinMesh()->m_CollisionState;
    ASSERT_EQ(state.dwNumMeshes, 1u);
    ASSERT_EQ(state.pMeshes[0].dwNumTriangles, 12u) << "the tin's box from its prefab";
    // The tin's middle: its translation in the pelvis's space.
    const glm::vec3 tin = World(position, Joint("Bip01_Pelvis") + glm::vec3(-12, -6, -11));
    // Behind the character is +z in the world.
    const SegmentHit hit = Shoot({tin.x, tin.y, 600}, {tin.x, tin.y, 0});
    ASSERT_TRUE(hit.bHit);
    EXPECT_EQ(hit.hObject, h);
    EXPECT_STREQ(hit.Skinned.szHitZoneName, "menazka");
    EXPECT_STREQ(hit.szNodeName, "Bip01_Pelvis");
    // On the tin's back face: between 1 and 3 behind its middle (4 deep, turned 20 degrees).
    EXPECT_GT(hit.vPoint.z, tin.z + 1.0f);
    EXPECT_LT(hit.vPoint.z, tin.z + 3.0f);
}

TEST_F(CharacterHitZones, AfterAMoveTheOldPlaceIsEmptyOnceTheNodesFollow) {
    const Vec3 from{40, 0, 300}, to{-160, 0, 340};
    ObjectRecord* h = Character(from);
    ASSERT_TRUE(h);
    auto head = [&](const Vec3& at) {
        const glm::vec3 aim = World(at, glm::mix(Joint("Bip01_Head"), Joint("Bip01_HeadNub"), 0.5f));
        return Shoot({aim.x, aim.y, 0}, {aim.x, aim.y, 600});
    };
    ASSERT_TRUE(head(from).bHit);
    SetObjectPosition(h, to);
    UpdateObjectNodeMatrices(h);
    EXPECT_FALSE(head(from).bHit);
    const SegmentHit hit = head(to);
    ASSERT_TRUE(hit.bHit);
    EXPECT_EQ(hit.hObject, h);
    EXPECT_STREQ(hit.Skinned.szHitZoneName, "glowa");
}

TEST_F(CharacterHitZones, BeyondTheCoarseDistanceTheCoarseRuleAnswersAtThePosition) {
    const Vec3 position{40, 0, 300};
    ObjectRecord* h = Character(position);
    ASSERT_TRUE(h);
    const glm::vec3 aim = World(position, glm::mix(Joint("Bip01_Head"), Joint("Bip01_HeadNub"), 0.5f));
    const Vec3 start{aim.x, aim.y, 0}, end{aim.x, aim.y, 600};
    SegmentQuery coarse;
    coarse.bCoarse = 1;
    coarse.fCoarseDistance = 200.0f;
    SegmentHit hit = Shoot(start, end, coarse);
    ASSERT_TRUE(hit.bHit);
    EXPECT_EQ(hit.hObject, h);
    EXPECT_EQ(hit.vPoint, position);
    EXPECT_STREQ(hit.szNodeName, "Bip01");
    EXPECT_STREQ(hit.Skinned.szHitZoneName, "tulow");
    EXPECT_FLOAT_EQ(hit.fDistance, math::Vec3Distance(position, start));
    // Within the coarse distance the zones answer.
    coarse.fCoarseDistance = 1000.0f;
    hit = Shoot(start, end, coarse);
    ASSERT_TRUE(hit.bHit);
    EXPECT_STREQ(hit.Skinned.szHitZoneName, "glowa");
}

TEST_F(CharacterHitZones, ACharacterAloneInTheTableLoadsItsPrefabInsideItsCreation) {
    // No other object before or after it: the tin's prefab is the only mesh
    // made and deleted while the character is being created.
    ObjectRecord* h = Character({0, 0, 0});
    ASSERT_TRUE(h);
    EXPECT_EQ(g_Engine.NumObjects(), 1);
    EXPECT_EQ(g_Engine.m_iMeshHighWater, EEngine::FIRST_MESH);
    const SkinMeshCollisionSet& set = h->SkinMesh()->m_pSkinMeshBase->m_CollisionSet;
    ASSERT_EQ(set.iNumCollisionElements, 16u);
    EXPECT_EQ(set.Elements[15].pMesh->dwNumVertices, 36u);
    EXPECT_STREQ(set.szSkinMeshName, "manekin.x");
    EXPECT_EQ(g_IntersectSegment.IntersectTable().iCount, 0) << "the prefab left no entry";
    EXPECT_EQ(g_IntersectSegment.SkinMeshTable().iCount, 1);
    // Its bounds: the elements' (the feet's spheres on the floor, the head's
    // capsule at the top).
    math::Vec3 lo, hi;
    h->SkinMesh()->GetWorldBox(&lo, &hi);
    EXPECT_NEAR(lo.y, Joint("Bip01_L_Foot").y - 7.0f, 1e-3f);
    EXPECT_NEAR(hi.y, Joint("Bip01_HeadNub").y + 10.0f, 1e-3f);
    EXPECT_EQ(h->iRange, int32_t(std::lround(h->SkinMesh()->GetRadius())));
    g_Engine.DeleteObject(h);
    EXPECT_EQ(g_Engine.NumObjects(), 0);
}

} // namespace
