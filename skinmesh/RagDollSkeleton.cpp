// The bone write-back: the particle cloud read as a skeleton. Each driven
// bone of the owner gets a world position from the means of the particle
// boxes around it and an up offset, one of three candidate directions of
// its body part picked by the bone's own up axis; the owner's inverse
// kinematics rebuilds the matrices from them. Bones a model lacks are
// skipped.
#include "platform/math/Math.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"

using math::Vec3;

namespace {

using namespace ragdoll;

// The mean of four bound particles, named by prefix and number or by name.
struct Four {
    uint8_t slot[4];
};
constexpr Four Run(std::string_view prefix, int from) {
    return {{NamedSlot(prefix, from), NamedSlot(prefix, from + 1), NamedSlot(prefix, from + 2),
             NamedSlot(prefix, from + 3)}};
}
constexpr Four Of(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    return {{NamedSlot(a), NamedSlot(b), NamedSlot(c), NamedSlot(d)}};
}

constexpr Four kTorsoBottom = Of("L_tulow1", "L_tulow4", "P_tulow1", "P_tulow4");
constexpr Four kTorsoTop = Of("L_tulow2", "L_tulow3", "P_tulow2", "P_tulow3");
constexpr Four kHeadCentre = Run("glowa", 5);
constexpr Four kLeftSide = Run("L_tulow", 1), kRightSide = Run("P_tulow", 1);
constexpr Four kLeftHip = Of("L_miednica2", "L_miednica3", "miednica5", "miednica6");
constexpr Four kRightHip = Of("P_miednica1", "P_miednica4", "miednica5", "miednica6");
constexpr Four kLeftKnee = Run("L_udo", 1), kRightKnee = Run("P_udo", 1);
constexpr Four kLeftAnkle = Run("L_lydka", 3), kRightAnkle = Run("P_lydka", 3);
constexpr Four kLeftElbow = Of("L_ramie2", "L_ramie3", "L_ramie6", "L_ramie7");
constexpr Four kRightElbow = Of("P_ramie2", "P_ramie3", "P_ramie6", "P_ramie7");
constexpr Four kLeftWrist = Run("L_przedramie", 1), kRightWrist = Run("P_przedramie", 1);
constexpr uint8_t kGlowa4 = NamedSlot("glowa4"), kGlowa5 = NamedSlot("glowa5"), kGlowa7 = NamedSlot("glowa7"),
                  kGlowa8 = NamedSlot("glowa8");

// Where the neck sits between the trunk's bottom and top, the head between
// the neck and the head's centre, the clavicles between the shoulders.
constexpr float kNeckAt = 0.73f, kHeadAt = 0.21f, kLeftClavicleAt = 0.42f, kRightClavicleAt = 0.58f;
// The spine bones up the trunk.
constexpr float kSpineAt = 0.15f, kSpine1At = 0.31f, kSpine2At = 0.62f;
// The forearm twist bones between elbow and wrist (share of the elbow).
constexpr float kTwistAt = 0.9f, kTwist1At = 0.2f;

using Frame = Vec3[3]; // candidates by up axis: forward, up, right

} // namespace

void ECharacterRagDoll::UpdateSkeleton() {
    if (!m_pSkinMesh || !m_bBound || !m_pSkinMesh->m_pNodes) return;
    ESkinMesh& skin = *m_pSkinMesh;
    auto mean = [&](const Four& f) {
        return (Named(f.slot[0]) + Named(f.slot[1]) + Named(f.slot[2]) + Named(f.slot[3])) * 0.25f;
    };
    // A bone the model lacks is left out.
    auto place = [&](uint32_t bone, const Vec3& at) {
        if (SkinMeshNode* n = skin.m_pBipedBones[bone]) n->vRagDollPosition = at;
    };
    auto up = [&](uint32_t bone, const Frame& frame) {
        if (SkinMeshNode* n = skin.m_pBipedBones[bone])
            n->vUpOffset = frame[n->dwUpAxis < 3 ? n->dwUpAxis : 0];
    };
    auto position = [&](uint32_t bone) {
        const SkinMeshNode* n = skin.m_pBipedBones[bone];
        return n ? n->vRagDollPosition : Vec3{};
    };

    const Vec3 T1 = mean(kTorsoBottom), T2 = mean(kTorsoTop), C = mean(kHeadCentre);
    const Vec3 neck = T1 + (T2 - T1) * kNeckAt;
    const Vec3 LU = mean(kLeftSide), RU = mean(kRightSide), LT = mean(kLeftHip), RT = mean(kRightHip);

    // Bones without a place of their own stay at the trunk's centre, and
    // none keeps its bind pose but the ends marked below.
    const Vec3 centre = (LU + RU + LT + RT) * 0.25f;
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        skin.m_pNodes[i].vRagDollPosition = centre;
        skin.m_pNodes[i].bKeepBindPose = 0;
    }
    place(ESkinMesh::BIPED_NECK, neck);
    place(ESkinMesh::BIPED_L_UPPERARM, LU);
    place(ESkinMesh::BIPED_R_UPPERARM, RU);
    place(ESkinMesh::BIPED_L_THIGH, LT);
    place(ESkinMesh::BIPED_R_THIGH, RT);

    // The trunk: up its length from between the hips.
    const Vec3 B = (LT + RT) * 0.5f, S = (LU + RU) * 0.5f, V = S - B, X = RU - LU;
    const Vec3 XV = math::Vec3Cross(X, V);
    const Frame upper = {math::Vec3Normalize(XV), math::Vec3Normalize(V),
                         math::Vec3Normalize(math::Vec3Cross(V, XV))};
    SkinMeshNode& first = skin.m_pNodes[0];
    first.vRagDollPosition = B;
    first.vUpOffset = upper[first.dwUpAxis < 3 ? first.dwUpAxis : 0];
    place(ESkinMesh::BIPED_BIP01, B);
    place(ESkinMesh::BIPED_PELVIS, B);
    place(ESkinMesh::BIPED_SPINE, B + V * kSpineAt);
    place(ESkinMesh::BIPED_SPINE1, B + V * kSpine1At);
    place(ESkinMesh::BIPED_SPINE2, B + V * kSpine2At);
    for (uint32_t bone : {ESkinMesh::BIPED_BIP01, ESkinMesh::BIPED_PELVIS, ESkinMesh::BIPED_SPINE,
                          ESkinMesh::BIPED_SPINE1, ESkinMesh::BIPED_SPINE2, ESkinMesh::BIPED_NECK,
                          ESkinMesh::BIPED_L_CLAVICLE, ESkinMesh::BIPED_R_CLAVICLE})
        up(bone, upper);
    const Vec3 Xh = RT - LT;
    const Frame lower = {math::Vec3Normalize(math::Vec3Cross(Xh, V)), math::Vec3Normalize(V),
                         math::Vec3Normalize(Xh)};
    for (uint32_t bone : {ESkinMesh::BIPED_L_THIGH, ESkinMesh::BIPED_R_THIGH, ESkinMesh::BIPED_L_CALF,
                          ESkinMesh::BIPED_R_CALF, ESkinMesh::BIPED_L_FOOT, ESkinMesh::BIPED_R_FOOT})
        up(bone, lower);

    // The head.
    place(ESkinMesh::BIPED_HEAD, neck + (C - neck) * kHeadAt);
    place(ESkinMesh::BIPED_HEADNUB, C);
    const Frame head = {Named(kGlowa5) - Named(kGlowa8), Named(kGlowa8) - Named(kGlowa4),
                        Named(kGlowa8) - Named(kGlowa7)};
    up(ESkinMesh::BIPED_HEAD, head);
    up(ESkinMesh::BIPED_HEADNUB, head);

    place(ESkinMesh::BIPED_L_CLAVICLE, LU + (RU - LU) * kLeftClavicleAt);
    place(ESkinMesh::BIPED_R_CLAVICLE, LU + (RU - LU) * kRightClavicleAt);

    place(ESkinMesh::BIPED_L_CALF, mean(kLeftKnee));
    place(ESkinMesh::BIPED_L_FOOT, mean(kLeftAnkle));
    place(ESkinMesh::BIPED_R_CALF, mean(kRightKnee));
    place(ESkinMesh::BIPED_R_FOOT, mean(kRightAnkle));

    // The arms. The frames are read from the elbow and wrist just placed:
    // read before, they would see both at the trunk's centre.
    place(ESkinMesh::BIPED_L_FOREARM, mean(kLeftElbow));
    place(ESkinMesh::BIPED_L_HAND, mean(kLeftWrist));
    place(ESkinMesh::BIPED_R_FOREARM, mean(kRightElbow));
    place(ESkinMesh::BIPED_R_HAND, mean(kRightWrist));
    struct Arm {
        bool left;
        uint32_t upperArm, forearm, hand, twist, twist1;
    };
    for (const Arm& arm :
         {Arm{true, ESkinMesh::BIPED_L_UPPERARM, ESkinMesh::BIPED_L_FOREARM, ESkinMesh::BIPED_L_HAND,
              ESkinMesh::BIPED_L_FORETWIST, ESkinMesh::BIPED_L_FORETWIST1},
          Arm{false, ESkinMesh::BIPED_R_UPPERARM, ESkinMesh::BIPED_R_FOREARM, ESkinMesh::BIPED_R_HAND,
              ESkinMesh::BIPED_R_FORETWIST, ESkinMesh::BIPED_R_FORETWIST1}}) {
        Frame upperArm, forearm;
        if (arm.left)
            ComputeLeftArmFrames(&upperArm[0], &upperArm[1], &upperArm[2], &forearm[0], &forearm[1],
                                 &forearm[2]);
        else
            ComputeRightArmFrames(&upperArm[0], &upperArm[1], &upperArm[2], &forearm[0], &forearm[1],
                                  &forearm[2]);
        up(arm.upperArm, upperArm);
        up(arm.forearm, forearm);
        up(arm.hand, forearm);
        const Vec3 F = position(arm.forearm), H = position(arm.hand);
        place(arm.twist, F * kTwistAt + H * (1.0f - kTwistAt));
        place(arm.twist1, F * kTwist1At + H * (1.0f - kTwist1At));
        up(arm.twist, forearm);
        up(arm.twist1, forearm);
    }

    // The ends have no particles: they keep their bind pose.
    for (uint32_t bone : {ESkinMesh::BIPED_L_HAND, ESkinMesh::BIPED_R_HAND, ESkinMesh::BIPED_HEADNUB,
                          ESkinMesh::BIPED_L_FOOT, ESkinMesh::BIPED_R_FOOT})
        if (const SkinMeshNode* n = skin.m_pBipedBones[bone]) MarkRigidSubtree(int32_t(n->dwIdx));
}
