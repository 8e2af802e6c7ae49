// The ragdoll's particles placed from the owner's animated skeleton: every
// body segment a box of particles around its bone, four at each end, offset
// along two axes of a frame that follows the segment; the joints filled in
// afterwards from the segments they join. Dimensions are model units.
#include "app/Geometry.h"
#include "platform/math/Math.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"

using math::Vec3;

namespace {

Vec3 Unit(const Vec3& v) {
    return math::Vec3Normalize(v);
}

// The rotation that turns a's direction onto b's, applied to v.
struct Turn {
    math::Matrix m;
    Turn(const Vec3& a, const Vec3& b) { RotationBetweenVectors(a, b, &m, nullptr, nullptr); }
    Vec3 operator()(const Vec3& v) const {
        Vec3 out;
        TransformCoord(&out, v, m);
        return out;
    }
};

} // namespace

// A joint's eight particles in their roles, the fraction of the bend the
// first two joint particles turn by, its six particles, and whether the
// last two run the other way round (hips).
struct ragdoll::Joint {
    uint32_t p1, a1, b1, p2, a2, b2, k1, k2;
    float fraction;
    uint32_t first; // j1 to j6 are the slots first .. first + 5
    bool hip;
};

namespace {

using namespace ragdoll;

constexpr uint32_t Udo(uint32_t block, uint32_t n) {
    return block + UDO1 + (n < 7 ? n - 1 : n - 2);
}

// The world position of one of the skeleton's bones; zero without it.
Vec3 Bone(const ESkinMesh* skin, const char* name) {
    Vec3 v;
    if (!skin || !skin->GetNodePosition(name, &v)) return {};
    return v;
}

// Shared quantities of the trunk: shoulder and hip midpoints, hip and
// shoulder vectors.
struct Trunk {
    Vec3 M, Hm, H, S;

    explicit Trunk(const ESkinMesh* skin) {
        const Vec3 LU = Bone(skin, "Bip01_L_UpperArm"), RU = Bone(skin, "Bip01_R_UpperArm");
        const Vec3 LT = Bone(skin, "Bip01_L_Thigh"), RT = Bone(skin, "Bip01_R_Thigh");
        M = (LU + RU) * 0.5f;
        Hm = (LT + RT) * 0.5f;
        H = RT - LT;
        S = RU - LU;
    }
};

} // namespace

void ECharacterRagDoll::PlacePelvis() {
    const Trunk t(m_pSkinMesh);
    const Vec3 X = Unit(t.H + t.S), Y = Unit(t.M - t.Hm), Z = Unit(math::Vec3Cross(X, Y));
    const float w = math::Vec3Length(t.H) / 2;
    Named(LEG_P + MIEDNICA_A) = t.Hm + X * (2 * w) + Z * 7.0f; // P_miednica1
    Named(LEG_P + MIEDNICA_B) = t.Hm + X * (2 * w) - Z * 7.0f; // P_miednica4
    Named(MIEDNICA5) = t.Hm + Z * 7.0f;
    Named(MIEDNICA6) = t.Hm - Z * 7.0f;
    Named(LEG_L + MIEDNICA_A) = t.Hm - X * (2 * w) + Z * 7.0f; // L_miednica2
    Named(LEG_L + MIEDNICA_B) = t.Hm - X * (2 * w) - Z * 7.0f; // L_miednica3
}

void ECharacterRagDoll::PlaceTorso() {
    const Trunk t(m_pSkinMesh);
    const Vec3 X = Unit(t.H + t.S), Y = Unit(t.M - t.Hm), Z = Unit(math::Vec3Cross(X, Y));
    const float s = math::Vec3Length(t.S) / 2;
    // tulow1 to tulow4: down-front, up-front, up-back, down-back.
    const float corners[4][2] = {{-7, 7}, {7, 7}, {7, -7}, {-7, -7}};
    for (uint32_t i = 0; i < 4; ++i) {
        const Vec3 ring = Y * corners[i][0] + Z * corners[i][1];
        Named(LEG_L + TULOW1 + i) = t.M - X * s + ring;
        Named(LEG_P + TULOW1 + i) = t.M + X * s + ring;
    }
}

void ECharacterRagDoll::PlaceHead() {
    const Trunk t(m_pSkinMesh);
    const Vec3 SP = Bone(m_pSkinMesh, "Bip01_Spine"), N = Bone(m_pSkinMesh, "Bip01_Neck"),
               HN = Bone(m_pSkinMesh, "Bip01_HeadNub");
    const Vec3 X = Unit(t.S), Y = Unit(t.M - SP), Z = Unit(math::Vec3Cross(X, Y));
    const Turn q(Y, HN - N);
    const Vec3 Xq = q(X), Zq = q(Z);
    // The neck box is as deep and as wide as the top of the trunk.
    const float a = math::Vec3Length(Named(LEG_P + TULOW1 + 1) - Named(LEG_P + TULOW1 + 2)) / 2;
    const float b = math::Vec3Length(Named(LEG_P + TULOW1 + 1) - Named(LEG_L + TULOW1 + 1)) / 2;
    const float neck[4][2] = {{a, b}, {a, -b}, {-a, -b}, {-a, b}};
    const float skull[4][2] = {{10.8f, 9.0f}, {10.8f, -9.0f}, {-6.0f, -9.0f}, {-6.0f, 9.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        Named(GLOWA1 + i) = N + Zq * neck[i][0] + Xq * neck[i][1];
        Named(GLOWA1 + 4 + i) = HN + Zq * skull[i][0] + Xq * skull[i][1];
    }
}

void ECharacterRagDoll::PlaceLeg(uint32_t block, const char* thigh, const char* calf, const char* foot) {
    const Trunk t(m_pSkinMesh);
    const Vec3 T = Bone(m_pSkinMesh, thigh), C = Bone(m_pSkinMesh, calf), F = Bone(m_pSkinMesh, foot);
    const Vec3 X = Unit(t.H), Y = Unit(t.M - t.Hm), Z = Unit(math::Vec3Cross(X, Y));
    const float w = math::Vec3Length(t.H) / 2;
    const Turn q1(-Y, C - T);
    const Vec3 X1 = q1(X), Z1 = q1(Z);
    const Turn q2(C - T, F - C);
    const Vec3 X2 = q2(X1), Z2 = q2(Z1);
    const Vec3 T1 = T + (C - T) * 0.1f, C1 = C + (F - C) * 0.15f;

    Named(Udo(block, 5)) = T1 + X1 * w - Z1 * 7.0f;
    Named(Udo(block, 6)) = T1 - X1 * w - Z1 * 7.0f;
    Named(Udo(block, 8)) = T1 - X1 * w + Z1 * 7.0f;
    Named(Udo(block, 9)) = T1 + X1 * w + Z1 * 7.0f;
    Named(Udo(block, 1)) = C + X1 * w + Z1 * w;
    Named(Udo(block, 2)) = C - X1 * w + Z1 * w;
    Named(Udo(block, 3)) = C + X1 * w - Z1 * w;
    Named(Udo(block, 4)) = C - X1 * w - Z1 * w;
    const uint32_t lydka = block + LYDKA1 - 1; // lydka n is lydka + n
    Named(lydka + 1) = C1 + X2 * w + Z2 * w;
    Named(lydka + 2) = C1 - X2 * w + Z2 * w;
    Named(lydka + 7) = C1 - X2 * w - Z2 * w;
    Named(lydka + 8) = C1 + X2 * w - Z2 * w;
    Named(lydka + 3) = F + X2 * w + Z2 * w;
    Named(lydka + 4) = F - X2 * w + Z2 * w;
    Named(lydka + 5) = F + X2 * w - Z2 * w;
    Named(lydka + 6) = F - X2 * w - Z2 * w;
}

void ECharacterRagDoll::PlaceLeftLeg() {
    PlaceLeg(LEG_L, "Bip01_L_Thigh", "Bip01_L_Calf", "Bip01_L_Foot");
}
void ECharacterRagDoll::PlaceRightLeg() {
    PlaceLeg(LEG_P, "Bip01_R_Thigh", "Bip01_R_Calf", "Bip01_R_Foot");
}

void ECharacterRagDoll::PlaceArm(uint32_t block, bool left, const char* upperArm, const char* forearm,
                                 const char* hand) {
    const Trunk t(m_pSkinMesh);
    const Vec3 SP = Bone(m_pSkinMesh, "Bip01_Spine"), U = Bone(m_pSkinMesh, upperArm),
               F = Bone(m_pSkinMesh, forearm), D = Bone(m_pSkinMesh, hand);
    const Vec3 X = Unit(t.S), Y = Unit(t.M - SP), Z = Unit(math::Vec3Cross(X, Y));
    // The upper arm turns from the side it points to in the T-pose.
    const Turn q1(left ? -X : X, F - U);
    const Vec3 Y1 = q1(Y), Z1 = q1(Z);
    const Turn q2(F - U, D - F);
    const Vec3 Y2 = q2(Y1), Z2 = q2(Z1);
    const Vec3 F1 = F + (D - F) * 0.16f;

    const uint32_t ramie = block + RAMIE1 - 1, przedramie = block + PRZEDRAMIE1 - 1;
    Named(ramie + 1) = U - Y1 * 7.0f + Z1 * 7.0f;
    Named(ramie + 4) = U - Y1 * 7.0f - Z1 * 7.0f;
    Named(ramie + 5) = U + Y1 * 7.0f + Z1 * 7.0f;
    Named(ramie + 8) = U + Y1 * 7.0f - Z1 * 7.0f;
    Named(ramie + 2) = F - Y1 * 3.0f + Z1 * 3.0f;
    Named(ramie + 3) = F - Y1 * 3.0f - Z1 * 3.0f;
    Named(ramie + 6) = F + Y1 * 3.0f + Z1 * 3.0f;
    Named(ramie + 7) = F + Y1 * 3.0f - Z1 * 3.0f;
    Named(przedramie + 5) = F1 - Y2 * 3.0f - Z2 * 3.0f;
    Named(przedramie + 6) = F1 + Y2 * 3.0f - Z2 * 3.0f;
    Named(przedramie + 7) = F1 + Y2 * 3.0f + Z2 * 3.0f;
    Named(przedramie + 8) = F1 - Y2 * 3.0f + Z2 * 3.0f;
    Named(przedramie + 1) = D - Y2 * 3.0f + Z2 * 3.0f;
    Named(przedramie + 2) = D - Y2 * 3.0f - Z2 * 3.0f;
    Named(przedramie + 3) = D + Y2 * 3.0f - Z2 * 3.0f;
    Named(przedramie + 4) = D + Y2 * 3.0f + Z2 * 3.0f;
}

void ECharacterRagDoll::PlaceLeftArm() {
    PlaceArm(ARM_L, true, "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand");
}
void ECharacterRagDoll::PlaceRightArm() {
    PlaceArm(ARM_P, false, "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand");
}

void ECharacterRagDoll::PlaceJoint(const ragdoll::Joint& j) {
    const Vec3 P1 = Named(j.p1), A1 = Named(j.a1), B1 = Named(j.b1);
    const Vec3 P2 = Named(j.p2), A2 = Named(j.a2), B2 = Named(j.b2);
    const Vec3 K1 = Named(j.k1), K2 = Named(j.k2);
    // The first two lie on the bend, a fraction of the way from one
    // segment's direction to the other's (the second turns by the first's
    // angle).
    const Vec3 a = A1 - P1, b = B1 - P1;
    Vec3 axis;
    float angle = 0;
    RotationBetweenVectors(a, b, nullptr, &axis, &angle);
    const float theta = j.fraction * angle;
    Vec3 turned;
    TransformCoord(&turned, a, math::MatrixRotationAxis(axis, theta));
    const Vec3 j1 = P1 + turned;
    const Vec3 a2 = A2 - P2, b2 = B2 - P2;
    RotationBetweenVectors(a2, b2, nullptr, &axis, nullptr);
    TransformCoord(&turned, a2, math::MatrixRotationAxis(axis, theta));
    const Vec3 j2 = P2 + turned;
    // The other four box the inside of the joint, d wide.
    const float d = math::Vec3Length(P2 - P1);
    const Vec3 G1 = (K1 + P2) * 0.5f, G2 = (K2 + P1) * 0.5f;
    const Vec3 mid = (G1 + G2) * 0.5f;
    const Vec3 E = Unit(G2 - mid) * (d / 2);
    const Vec3 Ca = (A1 + A2 + P1 + P2) * 0.25f, Cb = (B1 + B2 + K1 + K2) * 0.25f;
    const Vec3 D = Unit(Ca + (Cb - Ca) * 0.7f - mid) * (d / 2);
    Named(j.first) = j1;
    Named(j.first + 1) = j2;
    Named(j.first + 2) = mid + D * 2.0f + E;
    Named(j.first + 3) = mid + D * 2.0f - E;
    Named(j.first + 4) = j.hip ? mid + E : mid - E;
    Named(j.first + 5) = j.hip ? mid - E : mid + E;
}

namespace {

// Elbow: ramie6, ramie7, przedramie6 | ramie2, ramie3, przedramie5 |
// przedramie8, przedramie7.
ragdoll::Joint Elbow(uint32_t arm) {
    const uint32_t r = arm + RAMIE1 - 1, f = arm + PRZEDRAMIE1 - 1;
    return {r + 6, r + 7, f + 6, r + 2, r + 3, f + 5, f + 8, f + 7, 0.333f, arm + LOKIEC1, false};
}

// Knee: udo3, udo1, lydka1 | udo4, udo2, lydka2 | lydka7, lydka8.
ragdoll::Joint Knee(uint32_t leg, float fraction) {
    const uint32_t l = leg + LYDKA1 - 1;
    return {Udo(leg, 3), Udo(leg, 1), l + 1,    Udo(leg, 4),   Udo(leg, 2), l + 2,
            l + 7,       l + 8,       fraction, leg + KOLANO1, false};
}

} // namespace

void ECharacterRagDoll::PlaceLeftElbow() {
    PlaceJoint(Elbow(ARM_L));
}
void ECharacterRagDoll::PlaceRightElbow() {
    PlaceJoint(Elbow(ARM_P));
}

void ECharacterRagDoll::PlaceLeftHip() {
    PlaceJoint({MIEDNICA5, MIEDNICA6, Udo(LEG_L, 5), LEG_L + MIEDNICA_A, LEG_L + MIEDNICA_B, Udo(LEG_L, 6),
                Udo(LEG_L, 8), Udo(LEG_L, 9), 0.333f, LEG_L + POLDUPEK1, true});
}

void ECharacterRagDoll::PlaceRightHip() {
    PlaceJoint({LEG_P + MIEDNICA_A, LEG_P + MIEDNICA_B, Udo(LEG_P, 5), MIEDNICA5, MIEDNICA6, Udo(LEG_P, 6),
                Udo(LEG_P, 8), Udo(LEG_P, 9), 0.333f, LEG_P + POLDUPEK1, true});
}

// The left knee turns by half the bend, every other joint by a third.
void ECharacterRagDoll::PlaceLeftKnee() {
    PlaceJoint(Knee(LEG_L, 0.5f));
}
void ECharacterRagDoll::PlaceRightKnee() {
    PlaceJoint(Knee(LEG_P, 0.333f));
}

void ECharacterRagDoll::PlaceParticlesFromPose() {
    if (!m_bBound) return;
    // The head reads the torso, each joint its limbs and the pelvis.
    PlacePelvis();
    PlaceTorso();
    PlaceHead();
    PlaceLeftLeg();
    PlaceRightLeg();
    PlaceLeftArm();
    PlaceRightArm();
    PlaceLeftElbow();
    PlaceRightElbow();
    PlaceLeftHip();
    PlaceRightHip();
    PlaceLeftKnee();
    PlaceRightKnee();
    // At rest: the animation's velocity is not carried over.
    for (ZParticle* p = FirstParticle(); p; p = p->pNext) {
        p->vPrevPosition = p->vPosition;
        p->vSubStepEndPosition = p->vPosition;
        p->dwContactCount = 0;
    }
}
