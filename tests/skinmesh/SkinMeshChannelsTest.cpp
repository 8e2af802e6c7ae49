// The animation channels of a skinned-mesh instance on the test character:
// creation's default animation, the cross-fade weights and the frame the
// playback starts on, body-part layering, the end of a non-looping
// animation, the factors of the time step, the held model, the common
// animation's fix-ups, the search that loads animations on demand, and bad
// input. Poses are checked against GLM, composed from the animation keys.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/math/Math.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/skinmesh/AnimationFiles.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/skinmesh/KeyPoses.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace skin_mesh_channels_test {

namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using keyposes::G;
using keyposes::KeysPose;
using keyposes::Near;
using keyposes::Pose;

// The same rotation (q and -q alike; a blend of close keys is a plain
// linear one, a little shorter than a unit quaternion).
bool NearRotation(const glm::quat& a, const glm::quat& b, float tolerance) {
    // Both quaternions are normalized first, so a shortened linear blend compares by direction
    // alone, and the absolute value of the dot product lets q and -q match: their dot is -1, its
    // absolute value is 1, and the difference from 1 is 0.
    return std::fabs(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))) - 1.0f) <= tolerance;
}

// Any NaN or infinity in any row makes the matrix fail; the BadNumbers cases use this to check
// that no bad input leaks into mLocal or mWorld.
bool Finite(const math::Matrix& m) {
    for (const auto& row : m.m)
        for (float f : row)
            if (!std::isfinite(f)) return false;
    return true;
}

// The character's data, plus any extra files a test writes.
class Channels : public CharacterDir {
  protected:
    // EXPECT rather than ASSERT keeps the test going with the name in the message. The reference
    // points into the base's shared animation table, so a test that changes dTimeFactor or
    // mRotation through it changes the record that the channel samples.
    static strSkinMeshAnimation& Anim(ESkinMesh& skin, const char* name) {
        const int32_t i = skin.FindAnimationAndLoadIfNotPresent(name);
        EXPECT_GE(i, 0) << name;
        return *skin.m_pSkinMeshBase->m_pAnimations[i];
    }

    // Tests take these references before calling Frame and read them afterwards, so they see each
    // update's pose for as long as the skin lives.
    static const SkinMeshNode& Node(const ESkinMesh& skin, const char* name) {
        const SkinMeshNode* n = skin.FindNode(name);
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }

    // Translation is read from row 3 of the world matrix, elements 0 to 2, which is where the
    // tests expect the node's world position to be.
    static glm::vec3 WorldPosition(const ESkinMesh& skin, uint32_t i) {
        const math::Matrix& m = skin.m_pNodes[i].mWorld;
        return {m.m[3][0], m.m[3][1], m.m[3][2]};
    }

    // Built from the global SkinMeshSpeed. TimeStep and BadNumbers overwrite that global during a
    // test, and this member is part of every Channels fixture they run in.
    support::Restore<float> skinMeshSpeed_{SkinMeshSpeed};
};

// ---- creation and the default animation ----

TEST_F(Channels, CreationPlaysTheDefaultAnimationAtOnceAndItMovesTheBody) {
    // After creation, channel 0 is expected to play the looping default "stoi" at once, and every
    // other channel is expected to be off.
    ESkinMesh& skin = Start();
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
    EXPECT_STREQ(skin.m_Channels[0].szAnimationName, "stoi");
    EXPECT_TRUE(skin.m_Channels[0].bLoop);
    for (uint32_t c = 1; c < ESkinMesh::NUM_CHANNELS; ++c)
        EXPECT_EQ(skin.m_dwChannelState[c], ESkinMesh::CHANNEL_OFF) << c;
    // ASSERT stops the test here, so the name check below never dereferences a null animation.
    ASSERT_NE(skin.ChannelAnimation(0), nullptr);
    EXPECT_STREQ(skin.ChannelAnimation(0)->szName, "stoi");

    // The idle breathes: the spine turns between two times.
    const SkinMeshNode& spine = Node(skin, "Bip01_Spine1");
    // Two half-second frames put the idle at 0.5 and then 1.0. The spine's rotation must differ
    // between them, and at 1.0 it must match the looping keys.
    Frame(skin, 0.5f);
    const glm::quat at05 = G(spine.Current.qRotation);
    Frame(skin, 0.5f);
    const glm::quat at10 = G(spine.Current.qRotation);
    EXPECT_FALSE(NearRotation(at05, at10, 1e-6f));
    EXPECT_TRUE(NearRotation(at10, KeysPose(Anim(skin, "stoi"), "Bip01_Spine1", 1.0, true).r, 1e-5f));
}

TEST_F(Channels, AModelWithoutAnimationsStartsNothing) {
    // With the animations folder gone there is no default to play. Every channel must stay
    // never-started, keep its own index in dwChannel, and have no animation (-1).
    fs::remove_all(dir_ / "models" / "manekin" / "animations");
    ESkinMesh& skin = Start();
    for (uint32_t c = 0; c < ESkinMesh::NUM_CHANNELS; ++c) {
        EXPECT_EQ(skin.m_dwChannelState[c], ESkinMesh::CHANNEL_NEVER_STARTED) << c;
        EXPECT_EQ(skin.m_Channels[c].dwChannel, c);
        EXPECT_EQ(skin.m_Channels[c].iAnimation, -1);
    }
    // The copy is compared byte for byte with memcmp, so any write that changes a bit of Bip01's
    // local matrix fails the check, even one that gives an equal value.
    const math::Matrix before = Node(skin, "Bip01").mLocal;
    Frame(skin, 0.25f);
    EXPECT_EQ(std::memcmp(&before, &Node(skin, "Bip01").mLocal, sizeof before), 0);
    EXPECT_TRUE(skin.IsAnimationFinished());
}

// ---- blending ----

TEST_F(Channels, ABlendOfHalfASecondInEighthsWeighsAQuarterEachFrameThenPlays) {
    ESkinMesh& skin = Start();
    // A frame of 0.3 puts the source pose between keys, so the blend starts from a pose that is
    // not a stored key.
    Frame(skin, 0.3f); // somewhere in the idle
    // The blend source is snapshotted for each node before SetAnimation, because the expected
    // poses mix from these values.
    std::vector<SkinMeshPoseKey> from(skin.m_iNumNodes);
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        from[i] = skin.m_pNodes[i].Current;
    // Blend time 0.5 and speed 1.0. The state must switch to blending at once, before any frame
    // runs.
    skin.SetAnimation("idzie", true, 0.5, 1.0);
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_BLENDING);
    const strSkinMeshAnimation& walk = Anim(skin, "idzie");

    // Each 0.125 frame adds 0.125 / 0.5 = 0.25 to the weight, giving 0.25, 0.5, 0.75 and then 1.0.
    // Even at weight 1.0 the state stays blending, and dTime stays 0, so the target is the walk's
    // frame at time 0. Translations are expected to mix linearly and rotations by slerp.
    for (const float w : {0.25f, 0.5f, 0.75f, 1.0f}) {
        Frame(skin, 0.125f);
        SCOPED_TRACE(w);
        ASSERT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_BLENDING);
        EXPECT_EQ(skin.m_Channels[0].dTime, 0.0) << "the time waits for the blend";
        for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
            const SkinMeshNode& n = skin.m_pNodes[i];
            const Pose to = KeysPose(walk, n.szName, 0.0, true);
            EXPECT_TRUE(Near(G(n.Current.vTranslation), glm::mix(G(from[i].vTranslation), to.t, w), 1e-3f))
                << n.szName;
            EXPECT_TRUE(
                NearRotation(G(n.Current.qRotation), glm::slerp(G(from[i].qRotation), to.r, w), 1e-5f))
                << n.szName;
        }
    }
    // The fifth frame ends the blend. The whole 0.125 goes to dTime and dLocalTime, so the walk
    // now plays from its first frame rather than from where the blend ended.
    Frame(skin, 0.125f);
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
    EXPECT_EQ(skin.m_Channels[0].dTime, 0.125);
    EXPECT_EQ(skin.m_Channels[0].dLocalTime, 0.125);
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        const Pose want = KeysPose(walk, n.szName, 0.125, true);
        EXPECT_TRUE(Near(G(n.Current.vTranslation), want.t, 1e-3f)) << n.szName;
        EXPECT_TRUE(NearRotation(G(n.Current.qRotation), want.r, 1e-5f)) << n.szName;
    }
}

// With no blend time, IsAnimationFinished is already false straight after SetAnimation, and a
// single update both ends the blend and advances the time.
TEST_F(Channels, ABlendOfNothingPlaysInTheSameUpdate) {
    ESkinMesh& skin = Start();
    skin.SetAnimation("idzie", true, 0.0, 1.0);
    EXPECT_FALSE(skin.IsAnimationFinished()) << "blending";
    Frame(skin, 0.2f);
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
    // The frame time is a float, so dTime is 0.2f widened to double, which is not exactly 0.2.
    // Hence double(0.2f) and DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(skin.m_Channels[0].dTime, double(0.2f));
    const SkinMeshNode& thigh = Node(skin, "Bip01_L_Thigh");
    EXPECT_TRUE(NearRotation(G(thigh.Current.qRotation),
                             KeysPose(Anim(skin, "idzie"), "Bip01_L_Thigh", double(0.2f), true).r, 1e-5f));
}

// ---- layering ----

// Whether the node's pose is the animation's at that channel time.
::testing::AssertionResult Follows(const SkinMeshNode& n, const strSkinMeshAnimation& anim, double time) {
    // Translation within 1e-3 and rotation within NearRotation's 1e-5. A failure names the node,
    // the animation and the time, which keeps the loops in the layering tests readable.
    const Pose want = KeysPose(anim, n.szName, time, true);
    if (Near(G(n.Current.vTranslation), want.t, 1e-3f) && NearRotation(G(n.Current.qRotation), want.r, 1e-5f))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << n.szName << " does not follow " << anim.szName << " at " << time;
}

TEST_F(Channels, ALowerBodyStartFadesTheLegsWhileTheUpperBodyFollowsTheWholeBody) {
    ESkinMesh& skin = Start();
    // No blend, so after the 0.25 frame the whole body is at walk time 0.25. legFrom captures the
    // thigh in that pose.
    skin.SetAnimation("idzie", true, 0.0, 1.0);
    Frame(skin, 0.25f);
    const strSkinMeshAnimation& walk = Anim(skin, "idzie");
    const strSkinMeshAnimation& run = Anim(skin, "biegnie_2");
    const SkinMeshNode& leg = Node(skin, "Bip01_L_Thigh");
    const SkinMeshNode& arm = Node(skin, "Bip01_L_UpperArm");
    const glm::quat legFrom = G(leg.Current.qRotation);

    // The lower-body blend is expected on channel 2, and channel 1 must keep its off state.
    skin.SetLowerAnimation("biegnie_2", true, 0.5);
    EXPECT_EQ(skin.m_dwChannelState[2], ESkinMesh::CHANNEL_BLENDING);
    EXPECT_EQ(skin.m_dwChannelState[1], ESkinMesh::CHANNEL_OFF) << "the others keep what they had";
    // One 0.25 frame of a 0.5 blend gives weight 0.5: the thigh lies halfway between its walk pose
    // and the run's first frame. The arm follows channel 0 and is at walk time 0.5.
    Frame(skin, 0.25f);
    EXPECT_TRUE(NearRotation(G(leg.Current.qRotation),
                             glm::slerp(legFrom, KeysPose(run, leg.szName, 0.0, true).r, 0.5f), 1e-5f));
    EXPECT_TRUE(Follows(arm, walk, 0.5));
    // The second frame brings the weight to 1.0 and the blend is still running. The third ends it
    // and runs the run from 0 to 0.25, while channel 0 has reached 4 × 0.25 = 1.0.
    Frame(skin, 0.25f);
    Frame(skin, 0.25f); // the blend is over: the run plays from its first frame
    EXPECT_EQ(skin.m_dwChannelState[2], ESkinMesh::CHANNEL_PLAYING);
    EXPECT_TRUE(Follows(leg, run, 0.25));
    EXPECT_TRUE(Follows(arm, walk, 1.0));
    // The right calf has no blend snapshot of its own, yet it too follows the lower channel.
    EXPECT_TRUE(Follows(Node(skin, "Bip01_R_Calf"), run, 0.25));

    // A whole-body start switches the layers off: the legs walk again.
    skin.SetAnimation("idzie", true, 0.0, 1.0);
    // A whole-body SetAnimation is expected to switch channels 1 and onward off, so after one
    // frame the legs are back at walk time 0.25.
    for (uint32_t c = 1; c < ESkinMesh::NUM_CHANNELS; ++c)
        EXPECT_EQ(skin.m_dwChannelState[c], ESkinMesh::CHANNEL_OFF) << c;
    Frame(skin, 0.25f);
    EXPECT_TRUE(Follows(leg, walk, 0.25));
    EXPECT_TRUE(Follows(arm, walk, 0.25));
}

// After chosen updates of the walk with the aim on the upper body and the
// talk on the face, every node stands where the keys put it: the face bones
// from the talk, the upper body from the aim, the rest from the walk, node
// 0 turned by the walk's description matrix.
TEST_F(Channels, EveryNodeOfALayeredCharacterStandsWhereItsChannelsKeysPutIt) {
    ESkinMesh& skin = Start();
    // A yaw and a position are placed on the instance before the expected positions are composed
    // through keyposes::Compose, which receives the skin itself.
    orientation o;
    o.SetYawPitchRoll(0.7f, 0.0f, 0.0f);
    skin.SetPosition({-140.0f, 5.0f, 40.0f});
    skin.SetOrientation(o);
    strSkinMeshAnimation& walk = Anim(skin, "idzie");
    const strSkinMeshAnimation& aim = Anim(skin, "celuje");
    const strSkinMeshAnimation& talk = Anim(skin, "glowa_gada");
    // The rotation is written into the shared walk record before the channels start, and the
    // expected poses apply it to node 0 only, premultiplying that node's local matrix.
    walk.mRotation = AnimationDescEntry::RotationOf(0.0f, 30.0f, 0.0f);
    skin.SetAnimation("idzie", true, 0.0, 1.0);
    skin.SetUpperAnimation("celuje", true, 0.0);
    skin.SetFaceAnimation("glowa_gada", true, 0.0);

    // Frame times that land every channel on a key (30 a second): the
    // poses are the keys themselves, whatever the blend between two keys.
    double time = 0.0;
    // The cumulative times are 0.1, 0.4, 0.6, 1.1 and 1.5, which at 30 keys a second fall on keys
    // 3, 12, 18, 33 and 45. The sampled poses are therefore the keys themselves, whatever the
    // interpolation between keys.
    for (const float dt : {0.1f, 0.3f, 0.2f, 0.5f, 0.4f}) {
        Frame(skin, dt);
        time += double(dt);
        SCOPED_TRACE(time);
        const std::vector<glm::vec3> want = keyposes::Compose(skin, [&](uint32_t i) {
            const SkinMeshNode& n = skin.m_pNodes[i];
            // The face test comes before the upper-body test because face bones are flagged as
            // upper body too (checked below). In the other order they would take the aim.
            const strSkinMeshAnimation& from = n.bFace ? talk : n.bUpperBody ? aim : walk;
            const glm::mat4 local =
                n.pLinkField ? KeysPose(from, n.szName, time, true).Matrix() : glm::mat4(1);
            return i == 0 ? G(walk.mRotation) * local : local;
        });
        for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
            EXPECT_TRUE(Near(WorldPosition(skin, i), want[i], 1e-3f)) << skin.m_pNodes[i].szName;
    }
    // The layers cover what they should: the face bones are upper body too.
    EXPECT_TRUE(Node(skin, "Bone_szczeka").bFace && Node(skin, "Bone_szczeka").bUpperBody);
    EXPECT_TRUE(Node(skin, "Bip01_R_UpperArm").bUpperBody);
    EXPECT_TRUE(Node(skin, "Bip01_L_Calf").bLowerBody);
}

// ---- the end, the queries and the time step ----

TEST_F(Channels, ANonLoopingAnimationOfOneSecondEndsPastOneAndKeepsItsLastFrame) {
    ESkinMesh& skin = Start();
    const strSkinMeshAnimation& walk = Anim(skin, "idzie");
    // The duration must be exactly 1.0 for the counts below: four frames of 0.25, which is exact
    // in binary, land on exactly 1.0.
    ASSERT_EQ(walk.dDuration, 1.0);
    skin.SetAnimation("idzie", false, 0.0, 1.0);
    for (int i = 0; i < 4; ++i) {
        Frame(skin, 0.25f);
        EXPECT_FALSE(skin.IsAnimationFinished()) << i;
    }
    // At exactly 1.0 the animation is not finished. The fifth frame takes dTime to 1.25, past the
    // end: it reports finished while the state stays playing and dLocalTime is clamped to 1.0.
    EXPECT_EQ(skin.m_Channels[0].dTime, 1.0) << "exactly the end is not past it";
    Frame(skin, 0.25f);
    EXPECT_TRUE(skin.IsAnimationFinished());
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
    EXPECT_EQ(skin.m_Channels[0].dLocalTime, 1.0);
    // One more frame must still hold the last frame. Only nodes bound to a pose record are
    // checked, since only they have keys to compare.
    Frame(skin, 0.25f);
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        if (skin.m_pNodes[i].pLinkField) {
            EXPECT_TRUE(Follows(skin.m_pNodes[i], walk, 1.0));
        }
}

TEST_F(Channels, FinishedFollowsTheWholeBodyChannelsState) {
    ESkinMesh& skin = Start();
    // Raw state values are written straight into channel 0. In this table, 0, 5 and 7 report
    // finished even with the flag clear, 4 reports not finished even with it set, and 1 reports
    // whatever the flag says.
    struct Case {
        uint32_t state;
        bool finishedFlag, finished;
    };
    for (const Case& k : {Case{0, false, true}, Case{4, true, false}, Case{1, false, false},
                          Case{1, true, true}, Case{5, false, true}, Case{7, false, true}}) {
        // The direct writes bypass the setters. Nothing after the loop depends on channel 0's
        // state.
        skin.m_dwChannelState[0] = k.state;
        skin.m_Channels[0].bFinished = k.finishedFlag;
        EXPECT_EQ(skin.IsAnimationFinished(), k.finished) << k.state << " " << k.finishedFlag;
    }
}

// With a factor of 2, a 0.5 frame gives dLocalTime 1.0, and progress is 1.0 / 2 = 0.5. A factor of
// 0 and an out-of-range index (9999) must both give 1.0 rather than a division or a bad lookup.
TEST_F(Channels, ProgressIsTheLocalTimeOverTheTimeFactor) {
    ESkinMesh& skin = Start();
    strSkinMeshAnimation& walk = Anim(skin, "idzie");
    walk.dTimeFactor = 2.0;
    skin.SetAnimation("idzie", false, 0.0, 1.0);
    Frame(skin, 0.5f);
    EXPECT_EQ(skin.m_Channels[0].dLocalTime, 1.0);
    EXPECT_EQ(skin.GetAnimationProgress(), 0.5);
    walk.dTimeFactor = 0.0;
    EXPECT_EQ(skin.GetAnimationProgress(), 1.0) << "a factor of 0 divides nothing";
    skin.m_Channels[0].iAnimation = 9999;
    EXPECT_EQ(skin.GetAnimationProgress(), 1.0) << "nor does a channel without a valid animation";
}

// step is the expected dTimeStep for one 0.25 frame, the product of all the factors. For "All":
// 0.25 × 2 × 3 × 0.5 × 4 = 3.0.
struct StepCase {
    const char* name;
    float skinMeshSpeed;
    double channelSpeed, instanceSpeed, timeFactor;
    double step; // for a frame of 0.25
};

class TimeStep : public Channels, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TimeStep, ScalesTheFrameTimeByEachFactor) {
    const StepCase& k = GetParam();
    ESkinMesh& skin = Start();
    // The time factor goes on the shared record before the channel starts. The global speed is set
    // after SetAnimation but before the first frame.
    Anim(skin, "idzie").dTimeFactor = k.timeFactor;
    skin.SetAnimation("idzie", true, 0.0, k.channelSpeed);
    skin.SetAnimationSpeed(k.instanceSpeed);
    SkinMeshSpeed = k.skinMeshSpeed;
    // With no blend, both frames play. dTimeStep holds the last frame's step and dTime the sum of
    // both steps.
    Frame(skin, 0.25f);
    Frame(skin, 0.25f);
    EXPECT_DOUBLE_EQ(skin.m_Channels[0].dTimeStep, k.step);
    EXPECT_DOUBLE_EQ(skin.m_Channels[0].dTime, 2 * k.step);
}

// Each instance is named after its case's name field, so a failure reports the factor under test.
INSTANTIATE_TEST_SUITE_P(Factors, TimeStep,
                         ::testing::Values(StepCase{"None", 1.0f, 1.0, 1.0, 1.0, 0.25},
                                           StepCase{"SkinMeshSpeed", 2.0f, 1.0, 1.0, 1.0, 0.5},
                                           StepCase{"ChannelSpeed", 1.0f, 3.0, 1.0, 1.0, 0.75},
                                           StepCase{"InstanceSpeed", 1.0f, 1.0, 0.5, 1.0, 0.125},
                                           StepCase{"TimeFactor", 1.0f, 1.0, 1.0, 4.0, 1.0},
                                           StepCase{"All", 2.0f, 3.0, 0.5, 4.0, 3.0}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- unknown names and bad numbers ----

TEST_F(Channels, AnUnknownNameChangesNothing) {
    ESkinMesh& skin = Start();
    // The upper channel is left mid-blend (0.1 of 0.25), so the snapshot is a non-trivial state
    // that any stray write would disturb.
    skin.SetUpperAnimation("celuje", true, 0.25);
    Frame(skin, 0.1f);
    // Channels and states are copied as raw bytes, and later compared with memcmp.
    AnimationChannel before[ESkinMesh::NUM_CHANNELS];
    uint32_t states[ESkinMesh::NUM_CHANNELS];
    std::memcpy(before, skin.m_Channels, sizeof before);
    std::memcpy(states, skin.m_dwChannelState, sizeof states);
    // An unknown name, an empty one and a null pointer go through every setter and
    // PlayAnimationImmediately. Each must leave every byte unchanged, and the search must return
    // -1.
    for (const char* name : {"nie_ma_takiej", "", static_cast<const char*>(nullptr)}) {
        skin.SetAnimation(name, true, 0.0, 1.0);
        skin.SetUpperAnimation(name, true, 0.0);
        skin.SetLowerAnimation(name, true, 0.0);
        skin.SetFaceAnimation(name, true, 0.0);
        skin.PlayAnimationImmediately(name, true);
        EXPECT_EQ(skin.FindAnimationAndLoadIfNotPresent(name), -1);
        EXPECT_EQ(std::memcmp(before, skin.m_Channels, sizeof before), 0) << (name ? name : "null");
        EXPECT_EQ(std::memcmp(states, skin.m_dwChannelState, sizeof states), 0);
    }
}

// The speeds are passed to SetAnimation, SetAnimationSpeed and the global in that order, and
// frameTime is given to each of three frames.
struct BadCase {
    const char* name;
    double blendTime, speed, instanceSpeed;
    float skinMeshSpeed, frameTime;
};

class BadNumbers : public Channels, public ::testing::WithParamInterface<BadCase> {};

// Nothing turns into NaN and no channel is stuck: a blend of no finite
// length is none, a time step that is not finite moves nothing.
TEST_P(BadNumbers, LeaveEveryMatrixFiniteAndTheBlendEnding) {
    const BadCase& k = GetParam();
    ESkinMesh& skin = Start();
    // A non-looping walk, so the progress check also covers the end clamp.
    skin.SetAnimation("idzie", false, k.blendTime, k.speed);
    skin.SetAnimationSpeed(k.instanceSpeed);
    SkinMeshSpeed = k.skinMeshSpeed;
    for (int i = 0; i < 3; ++i)
        Frame(skin, k.frameTime);
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        EXPECT_TRUE(Finite(skin.m_pNodes[i].mLocal)) << skin.m_pNodes[i].szName;
        EXPECT_TRUE(Finite(skin.m_pNodes[i].mWorld)) << skin.m_pNodes[i].szName;
    }
    EXPECT_TRUE(std::isfinite(skin.m_Channels[0].dTime));
    EXPECT_TRUE(std::isfinite(skin.GetAnimationProgress()));
    // The end of the blend is only required when the global speed and the frame time are finite.
    // With either of them NaN the step is not finite and moves nothing, so the blend may stay
    // open.
    if (std::isfinite(k.skinMeshSpeed) && std::isfinite(k.frameTime)) {
        EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING) << "the blend ended";
    }
}

// In HugeSpeed the channel and instance speeds multiply to 1e308 × 1e308, which exceeds the double
// range. NanSkinMeshSpeed and NanFrameTime use a blend of 0.5, so a blend is left open when the
// step does not move.
INSTANTIATE_TEST_SUITE_P(Inputs, BadNumbers,
                         ::testing::Values(BadCase{"NanBlend", kNaN, 1.0, 1.0, 1.0f, 0.1f},
                                           BadCase{"InfiniteBlend", kInf, 1.0, 1.0, 1.0f, 0.1f},
                                           BadCase{"NegativeBlend", -3.0, 1.0, 1.0, 1.0f, 0.1f},
                                           BadCase{"NanSpeed", 0.0, kNaN, 1.0, 1.0f, 0.1f},
                                           BadCase{"InfiniteSpeed", 0.0, kInf, 1.0, 1.0f, 0.1f},
                                           BadCase{"HugeSpeed", 0.0, 1e308, 1e308, 1.0f, 0.1f},
                                           BadCase{"NegativeSpeed", 0.0, -2.0, 1.0, 1.0f, 0.1f},
                                           BadCase{"NanInstanceSpeed", 0.0, 1.0, kNaN, 1.0f, 0.1f},
                                           BadCase{"NanSkinMeshSpeed", 0.5, 1.0, 1.0, float(kNaN), 0.1f},
                                           BadCase{"NanFrameTime", 0.5, 1.0, 1.0, 1.0f, float(kNaN)}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the held model ----

// A folder whose animations key only a few bones: "czesc" the upper spine
// and the left calf, "inna" the right calf (so that it has a pose record the
// first does not key). Every other bone is bound to no record.
TEST_F(Channels, UnboundNodesTakeTheBindPoseOnlyWhenHeldAndOnlyOnTheWholeBody) {
    // Emptying the folder leaves only the two files written below, so every other bone is bound to
    // no pose record.
    fs::remove_all(dir_ / "models" / "manekin" / "animations");
    const math::Quat turn{0.0f, 0.0f, 0.38268343f, 0.92387953f};
    // Each record carries keys only at time 0, so every sampling time reads the same pose.
    Write("models/manekin/animations/czesc.bin",
          animfiles::Bin(30.0, 1.0,
                         {{"Bip01_Spine1", {0.0f}, {{0, 14, 0}}, {0.0f}, {turn}, {}, {}},
                          {"Bip01_L_Calf", {0.0f}, {{-10, -40, 0}}, {0.0f}, {turn}, {}, {}}}));
    Write("models/manekin/animations/inna.bin",
          animfiles::Bin(30.0, 1.0, {{"Bip01_R_Calf", {0.0f}, {{10, -40, 0}}, {}, {}, {}, {}}}));
    ESkinMesh& skin = Start();
    // "inna" must be loaded before the link-field checks, since only it keys the right calf, and
    // binding that record is what those checks observe.
    ASSERT_GE(skin.FindAnimationAndLoadIfNotPresent("inna"), 0);
    const SkinMeshNode& bip = Node(skin, "Bip01");
    const SkinMeshNode& neck = Node(skin, "Bip01_Neck");
    const SkinMeshNode& rcalf = Node(skin, "Bip01_R_Calf");
    ASSERT_EQ(bip.pLinkField, nullptr);
    ASSERT_EQ(neck.pLinkField, nullptr);
    ASSERT_NE(rcalf.pLinkField, nullptr);
    const glm::mat4 identity(1.0f);
    // Column-by-column comparison of the converted matrix with a 1e-5 tolerance.
    auto is = [](const math::Matrix& m, const glm::mat4& want) {
        return glm::all(glm::equal(G(m)[0], want[0], 1e-5f)) &&
               glm::all(glm::equal(G(m)[1], want[1], 1e-5f)) &&
               glm::all(glm::equal(G(m)[2], want[2], 1e-5f)) && glm::all(glm::equal(G(m)[3], want[3], 1e-5f));
    };

    skin.SetAnimation("czesc", true, 0.0, 1.0);
    Frame(skin, 0.1f);
    // When not held, an unbound Bip01 gets the identity. The right calf's record exists, but
    // "czesc" does not key it, so it reads the reset pose. The spine's local matrix is its
    // translation times its rotation.
    EXPECT_TRUE(is(bip.mLocal, identity)) << "not held: the identity";
    EXPECT_TRUE(is(rcalf.mLocal, identity)) << "a record the animation does not key reads the reset pose";
    EXPECT_TRUE(is(Node(skin, "Bip01_Spine1").mLocal,
                   glm::translate(glm::mat4(1), glm::vec3(0, 14, 0)) * glm::mat4_cast(G(turn))));

    // Once held, an unbound node on the whole-body pass takes its bind matrix. The check that the
    // bind matrix is not the identity makes the two cases distinguishable.
    skin.SetHeldModel();
    Frame(skin, 0.1f);
    EXPECT_TRUE(is(bip.mLocal, G(bip.mBind))) << "held: the bind matrix";
    EXPECT_FALSE(is(bip.mBind, identity));
    EXPECT_TRUE(is(rcalf.mLocal, identity)) << "bound nodes read their record, held or not";

    // The upper-body pass leaves the unbound neck at the identity even while held, while Bip01 on
    // the whole-body pass keeps its bind matrix.
    skin.SetUpperAnimation("czesc", true, 0.0);
    Frame(skin, 0.1f);
    EXPECT_TRUE(is(neck.mLocal, identity)) << "the upper body: the identity, held or not";
    EXPECT_TRUE(is(bip.mLocal, G(bip.mBind))) << "the whole body still holds it";
}

// The pose records are shared by every animation: one that the last
// sampling wrote but this animation does not key must read as the identity
// pose, never as the pose the other animation left there, both in playback
// and as the target of a blend.
TEST_F(Channels, ARecordTheLastAnimationKeyedButThisOneDoesNotReadsTheIdentity) {
    fs::remove_all(dir_ / "models" / "manekin" / "animations");
    const math::Quat turn{0.0f, 0.0f, 0.38268343f, 0.92387953f};
    Write("models/manekin/animations/czesc.bin",
          animfiles::Bin(30.0, 1.0, {{"Bip01_Spine1", {0.0f}, {{0, 14, 0}}, {0.0f}, {turn}, {}, {}}}));
    Write("models/manekin/animations/inna.bin",
          animfiles::Bin(30.0, 1.0,
                         {{"Bip01_R_Calf", {0.0f}, {{10, -40, 0}}, {0.0f}, {turn}, {0.0f}, {{2, 2, 2}}}}));
    ESkinMesh& skin = Start();
    const SkinMeshNode& rcalf = Node(skin, "Bip01_R_Calf");
    const SkinMeshNode& spine = Node(skin, "Bip01_Spine1");
    const math::Matrix identity = math::Matrix::Identity();
    // Exact equality with zero translation, the (0, 0, 0, 1) quaternion and unit scale: any
    // leftover value from "inna" fails.
    const auto expectIdentity = [](const SkinMeshPoseKey& k, const char* what) {
        EXPECT_EQ(k.vTranslation, (math::Vec3{0, 0, 0})) << what;
        EXPECT_EQ(k.qRotation, (math::Quat{0, 0, 0, 1})) << what;
        EXPECT_EQ(k.vScale, (math::Vec3{1, 1, 1})) << what;
    };

    // Playing "inna" writes the right calf's shared record first, so the later checks can tell a
    // reset from a leftover.
    skin.SetAnimation("inna", true, 0.0, 1.0);
    Frame(skin, 0.1f);
    ASSERT_EQ(rcalf.Current.vTranslation, (math::Vec3{10, -40, 0}));

    // A blend's target is taken from the new animation's first frame.
    skin.SetAnimation("czesc", true, 0.5, 1.0);
    expectIdentity(rcalf.BlendTarget, "blend target");
    EXPECT_EQ(spine.BlendTarget.vTranslation, (math::Vec3{0, 14, 0}));

    skin.SetAnimation("inna", true, 0.0, 1.0);
    Frame(skin, 0.1f);
    // An immediate switch with no blend has to reset the record that "inna" wrote just one frame
    // before.
    skin.PlayAnimationImmediately("czesc", true);
    Frame(skin, 0.1f);
    expectIdentity(rcalf.Current, "playback");
    EXPECT_EQ(rcalf.mLocal, identity);
    EXPECT_EQ(spine.Current.vTranslation, (math::Vec3{0, 14, 0}));
}

// ---- the common animation ----

TEST_F(Channels, ACommonAnimationLiftsBip01OnceAndFixesTheBonesItLacks) {
    ESkinMesh& skin = Start();
    skin.SetAnimation("machanie", true, 0.0, 1.0);
    const strSkinMeshAnimation& wave = Anim(skin, "machanie");
    ASSERT_TRUE(wave.bCommon);
    const SkinMeshNode& bip = Node(skin, "Bip01");
    // The expected height is the key at time 0 plus 1.8. The later exact comparisons at other
    // times also rely on this value.
    const float keyed = KeysPose(wave, "Bip01", 0.0, true).t.y;
    const float lifted = keyed + 1.8f;
    auto lift = [&] { return bip.mLocal.m[3][1]; };
    // On both sides each ForeTwist's local matrix must equal its Forearm's byte for byte. The
    // listed neck, head, clavicle and ForeTwist1 nodes must equal their bind matrices.
    auto fixed = [&](double time) {
        for (const char* side : {"L", "R"}) {
            const std::string b = std::string("Bip01_") + side + "_";
            EXPECT_EQ(std::memcmp(&Node(skin, (b + "ForeTwist").c_str()).mLocal,
                                  &Node(skin, (b + "Forearm").c_str()).mLocal, sizeof(math::Matrix)),
                      0)
                << side << " at " << time;
        }
        for (const char* name : {"Bip01_L_ForeTwist1", "Bip01_R_ForeTwist1", "Bip01_Neck", "Bip01_Head",
                                 "Bip01_HeadNub", "Bip01_L_Clavicle", "Bip01_R_Clavicle"}) {
            const SkinMeshNode& n = Node(skin, name);
            EXPECT_EQ(std::memcmp(&n.mLocal, &n.mBind, sizeof(math::Matrix)), 0) << name << " at " << time;
        }
    };

    Frame(skin, 0.2f);
    EXPECT_EQ(lift(), lifted);
    fixed(0.2);
    Frame(skin, 0.2f);
    EXPECT_EQ(lift(), lifted);

    // The upper-body and face steps leave Bip01 alone: no second lift.
    skin.SetUpperAnimation("celuje", true, 0.0);
    skin.SetFaceAnimation("glowa_gada", true, 0.0);
    for (int i = 0; i < 3; ++i) {
        Frame(skin, 0.1f);
        EXPECT_EQ(lift(), lifted) << i;
    }
    fixed(0.7);
    // Nor does a blend start.
    skin.SetUpperAnimation("celuje", true, 0.5);
    EXPECT_EQ(lift(), lifted);
    Frame(skin, 0.1f);
    EXPECT_EQ(lift(), lifted);

    // Blending into it from the walk lifts the blended Bip01 once a frame.
    skin.SetAnimation("idzie", true, 0.0, 1.0);
    Frame(skin, 0.1f);
    // A model's own animation gets no lift: the local height equals the sampled one.
    EXPECT_EQ(bip.mLocal.m[3][1], bip.Current.vTranslation.y) << "no lift for an animation of its own";
    skin.SetAnimation("machanie", true, 0.5, 1.0);
    // Three 0.1 frames stay inside the 0.5 blend, and on each the blended height gets exactly one
    // +1.8.
    for (int i = 0; i < 3; ++i) {
        Frame(skin, 0.1f);
        ASSERT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_BLENDING);
        EXPECT_EQ(bip.mLocal.m[3][1], bip.Current.vTranslation.y + 1.8f) << i;
    }
}

// ---- finding and loading ----

TEST_F(Channels, TheSearchLoadsOwnNamesOnDemandAndCommonNamesIntoEveryBase) {
    // A copy of the model in a second folder gives a second base, which is needed to show that a
    // common animation is shared across bases.
    fs::create_directories(dir_ / "models" / "drugi");
    fs::copy_file(dir_ / "models" / "manekin" / "manekin.x", dir_ / "models" / "drugi" / "drugi.x");
    ESkinMesh& skin = Start();
    ESkinMesh& other = Character("models\\drugi\\drugi.x");
    ESkinMeshBase& base = *skin.m_pSkinMeshBase;
    const int32_t loadedBefore = base.m_iNumAnimations;

    // The upper-case name finds the default that was loaded at creation, so the count does not
    // change. The walk is loaded on demand, adding one entry, and "Idzie" then returns the same
    // index.
    const int32_t stoi = skin.FindAnimationAndLoadIfNotPresent("STOI");
    ASSERT_GE(stoi, 0);
    EXPECT_EQ(base.m_iNumAnimations, loadedBefore) << "loaded at creation";

    const int32_t walk = skin.FindAnimationAndLoadIfNotPresent("idzie");
    ASSERT_GE(walk, 0);
    EXPECT_EQ(base.m_iNumAnimations, loadedBefore + 1);
    EXPECT_STREQ(base.m_pAnimations[walk]->szName, "idzie");
    EXPECT_EQ(skin.FindAnimationAndLoadIfNotPresent("Idzie"), walk);

    const int32_t wave = skin.FindAnimationAndLoadIfNotPresent("machanie");
    ASSERT_GE(wave, 0);
    EXPECT_TRUE(base.m_pAnimations[wave]->bCommon);
    // The second base must get the very same record pointer, and the manager must count a single
    // common animation.
    const int32_t otherWave = other.FindAnimationAndLoadIfNotPresent("machanie");
    ASSERT_GE(otherWave, 0);
    EXPECT_EQ(other.m_pSkinMeshBase->m_pAnimations[otherWave], base.m_pAnimations[wave])
        << "one record for all";
    EXPECT_EQ(g_SkinMeshMgr.m_iNumCommonAnimations, 1);

    EXPECT_EQ(skin.FindAnimationAndLoadIfNotPresent("tanczy"), -1);
    // With the second argument true, the common "machanie" is not reported while the own "celuje"
    // is. A null name reports false.
    EXPECT_TRUE(skin.HasAnimation("celuje", true));
    EXPECT_TRUE(skin.HasAnimation("machanie"));
    EXPECT_FALSE(skin.HasAnimation("machanie", true));
    EXPECT_FALSE(skin.HasAnimation("tanczy"));
    EXPECT_FALSE(skin.HasAnimation(nullptr));
}

TEST_F(Channels, AListedFileThatDoesNotLoadPrintsTheFatalLines) {
    // The file in the model's own folder is expected to print error #1 and the file in the common
    // folder #2. Neither request may change channel 0's "stoi" or the off upper channel, and the
    // next frame still plays.
    Write("models/manekin/animations/zepsuta.bin", "BINA\x02\x00\x00\x00\x05\x00\x00\x00");
    Write("models/common/zla.bin", "NIEBINA!");
    ESkinMesh& skin = Start();
    const std::vector<AnimationChannel> before(skin.m_Channels, skin.m_Channels + ESkinMesh::NUM_CHANNELS);
    skin.SetAnimation("zepsuta", true, 0.0, 1.0);
    EXPECT_TRUE(Printed("FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #1"));
    EXPECT_FALSE(Printed("FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #2"));
    skin.SetUpperAnimation("zla", true, 0.0);
    EXPECT_TRUE(Printed("FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #2"));
    EXPECT_STREQ(skin.m_Channels[0].szAnimationName, "stoi");
    EXPECT_EQ(skin.m_dwChannelState[1], ESkinMesh::CHANNEL_OFF);
    Frame(skin, 0.1f);
    EXPECT_EQ(skin.m_dwChannelState[0], ESkinMesh::CHANNEL_PLAYING);
}

// A damaged file fails every later request at once (remembered for the
// world); asked every frame, its line comes at most once a second.
TEST_F(Channels, RequestsForADamagedFileHoldTheFatalLineBack) {
    Write("models/manekin/animations/zepsuta.bin", "BINA\x02\x00\x00\x00\x05\x00\x00\x00");
    ESkinMesh& skin = Start();
    // Fifty requests within one test. The fixture's Printed() returns the output, and every
    // occurrence of the line is counted.
    for (int i = 0; i < 50; ++i)
        skin.SetAnimation("zepsuta", true, 0.0, 1.0);
    const std::string printed = Printed();
    const std::string line = "FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #1";
    size_t count = 0;
    // Searching again from at + 1 counts every occurrence, even those that overlap.
    for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1))
        ++count;
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 2u) << "the requests took under two seconds";
}

// Each BIPED slot constant must index kBipedBoneNames at the bone name that the common-animation
// fix-ups test above looks up.
TEST(SkinMeshBipedSlots, NameTheBonesTheFixUpsUse) {
    const struct {
        uint32_t slot;
        const char* name;
    } slots[] = {{ESkinMesh::BIPED_BIP01, "Bip01"},
                 {ESkinMesh::BIPED_NECK, "Bip01_Neck"},
                 {ESkinMesh::BIPED_HEAD, "Bip01_Head"},
                 {ESkinMesh::BIPED_HEADNUB, "Bip01_HeadNub"},
                 {ESkinMesh::BIPED_L_CLAVICLE, "Bip01_L_Clavicle"},
                 {ESkinMesh::BIPED_R_CLAVICLE, "Bip01_R_Clavicle"},
                 {ESkinMesh::BIPED_R_FOREARM, "Bip01_R_Forearm"},
                 {ESkinMesh::BIPED_L_FOREARM, "Bip01_L_Forearm"},
                 {ESkinMesh::BIPED_L_FORETWIST, "Bip01_L_ForeTwist"},
                 {ESkinMesh::BIPED_L_FORETWIST1, "Bip01_L_ForeTwist1"},
                 {ESkinMesh::BIPED_R_FORETWIST, "Bip01_R_ForeTwist"},
                 {ESkinMesh::BIPED_R_FORETWIST1, "Bip01_R_ForeTwist1"}};
    for (const auto& s : slots)
        EXPECT_STREQ(ESkinMesh::kBipedBoneNames[s.slot], s.name);
}

} // namespace

} // namespace skin_mesh_channels_test
