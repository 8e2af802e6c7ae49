// What positions alone do not tell the bone write-back: how the arm bones
// are twisted about their length (frames carried from the body onto the
// upper arm and on along the forearm), and which end bones without
// particles keep their bind pose.
#include "app/Geometry.h"
#include "platform/math/Math.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"

using math::Vec3;

namespace {

// The ragdoll position the write-back gave the owner's bone; zero without it.
Vec3 RagDollPosition(const ESkinMesh* skin, const char* name) {
    const SkinMeshNode* node = skin->FindNode(name);
    return node ? node->vRagDollPosition : Vec3{};
}

Vec3 Turned(const math::Matrix& m, const Vec3& v) {
    Vec3 out;
    TransformCoord(&out, v, m);
    return out;
}

} // namespace

void ECharacterRagDoll::ComputeArmFrames(bool left, Vec3* out[6]) const {
    if (!m_pSkinMesh) return;
    const Vec3 S = RagDollPosition(m_pSkinMesh, "Bip01_Spine");
    const Vec3 L = RagDollPosition(m_pSkinMesh, "Bip01_L_UpperArm");
    const Vec3 R = RagDollPosition(m_pSkinMesh, "Bip01_R_UpperArm");
    const Vec3 F = RagDollPosition(m_pSkinMesh, left ? "Bip01_L_Forearm" : "Bip01_R_Forearm");
    const Vec3 H = RagDollPosition(m_pSkinMesh, left ? "Bip01_L_Hand" : "Bip01_R_Hand");
    // The body: side, up and forward.
    const Vec3 side = R - L;
    const Vec3 up = (L + R) * 0.5f - S;
    const Vec3 X = math::Vec3Normalize(side), Y = math::Vec3Normalize(up),
               Z = math::Vec3Normalize(math::Vec3Cross(side, up));
    // Each upper arm turns from the side it points to in the T-pose.
    const Vec3 U1 = F - (left ? L : R);
    math::Matrix q1;
    RotationBetweenVectors(left ? -X : X, U1, &q1, nullptr, nullptr);
    const Vec3 upper[3] = {Turned(q1, X), Turned(q1, Y), Turned(q1, Z)};
    const Vec3 U2 = H - F;
    math::Matrix q2;
    RotationBetweenVectors(U1, U2, &q2, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
        if (out[i]) *out[i] = upper[i];
        if (out[3 + i]) *out[3 + i] = Turned(q2, upper[i]);
    }
}

void ECharacterRagDoll::ComputeLeftArmFrames(Vec3* upperX, Vec3* upperY, Vec3* upperZ, Vec3* foreX,
                                             Vec3* foreY, Vec3* foreZ) const {
    Vec3* out[6] = {upperX, upperY, upperZ, foreX, foreY, foreZ};
    ComputeArmFrames(true, out);
}

void ECharacterRagDoll::ComputeRightArmFrames(Vec3* upperX, Vec3* upperY, Vec3* upperZ, Vec3* foreX,
                                              Vec3* foreY, Vec3* foreZ) const {
    Vec3* out[6] = {upperX, upperY, upperZ, foreX, foreY, foreZ};
    ComputeArmFrames(false, out);
}

void ECharacterRagDoll::MarkRigidSubtree(int32_t node) {
    if (!m_pSkinMesh) return;
    const int64_t count = m_pSkinMesh->m_iNumNodes;
    while (node >= 0 && node < count) {
        SkinMeshNode& n = m_pSkinMesh->m_pNodes[size_t(node)];
        n.bKeepBindPose = 1;
        if (n.iNextSiblingIdx != -1) MarkRigidSubtree(n.iNextSiblingIdx);
        node = n.iFirstChildIdx;
    }
}
