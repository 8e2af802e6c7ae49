// Skeleton control on top of the channels: the trunk bending towards an
// aim angle, the hand-over of a dying character's skeleton to its ragdoll
// (with random arm, head and foot angles so that no two deaths look alike),
// and the inverse kinematics that rebuilds every local matrix each frame so
// that the bones reach the positions the ragdoll wrote, twisted towards its
// up points.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/Geometry.h"
#include "app/Options.h"
#include "app/Records.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "world/Engine.h"

using math::Matrix;
using math::Vec3;

namespace {

// The bones a death needs, in the order they are checked.
constexpr const char* kRagDollBones[] = {
    "Bip01",           "Bip01_Pelvis",    "Bip01_Spine",      "Bip01_Spine1",     "Bip01_L_Thigh",
    "Bip01_R_Thigh",   "Bip01_R_Calf",    "Bip01_R_Foot",     "Bip01_R_Toe0",     "Bip01_R_Toe0Nub",
    "Bip01_L_Calf",    "Bip01_L_Foot",    "Bip01_L_Toe0",     "Bip01_L_Toe0Nub",  "Bip01_Neck",
    "Bip01_Head",      "Bip01_HeadNub",   "Bip01_L_Clavicle", "Bip01_R_Clavicle", "Bip01_R_UpperArm",
    "Bip01_R_Forearm", "Bip01_R_Hand",    "Bip01_L_UpperArm", "Bip01_L_Forearm",  "Bip01_L_Hand",
    "Bip01_R_Finger0", "Bip01_L_Finger0",
};

// The ragdoll's activation value and world collision at a death.
constexpr float kActivationValue = 0.9f;

// Random death angles: arm limits, head pitch, foot pitches.
constexpr double kArmLimit = 1.50792, kSpareArm = 0.56547, kHeadPitch = 0.86, kHeadPitchBase = 0.5,
                 kFootPitch = 0.78;
constexpr double kRandMax = 32767.0;
// The arms swing out over this long (the right a little slower).
constexpr double kArmSwingTime = 0.3, kRightArmPace = 0.95;

// Below these the inverse kinematics treats a length or angle as none.
constexpr float kTinyOffset = 1e-5f, kTinyAngle = 0.01f, kTinyAxis = 0.01f;

Vec3 Translation(const Matrix& m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
void SetTranslation(Matrix* m, const Vec3& t) {
    m->m[3][0] = t.x;
    m->m[3][1] = t.y;
    m->m[3][2] = t.z;
}

// v / |v| with a zero length taken as 1.
Vec3 UnitOrZero(const Vec3& v) {
    const float length = math::Vec3Length(v);
    return v / (length == 0.0f ? 1.0f : length);
}

Vec3 Coord(const Vec3& v, const Matrix& m) {
    Vec3 out;
    TransformCoord(&out, v, m);
    return out;
}

// A random sign: negated when a new draw is even.
double RandomSign(double v) {
    return os::Rand() % 2 == 0 ? -v : v;
}

} // namespace

// ---- Trunk ------------------------------------------------------------------------------

void ESkinMesh::UpdateTrunkAngles() {
    SkinMeshNode* spine1 = m_pBipedBones[BIPED_SPINE1];
    const SkinMeshNode* spine = m_pBipedBones[BIPED_SPINE];
    // Spine1 is bent in the frame its parent's world matrix gives: without
    // "Bip01_Spine" there is none to read.
    if (!m_bTrunkControl || !spine1 || !spine) return;
    const double dt = double(g_Engine.m_fFrameTime) * SkinMeshSpeed;
    // Each controller steps towards its target by dSpeed * dt and is clamped there, so it never
    // overshoots: current 0.2, target 0.5, speed 2, dt 0.1 gives 0.4, and the next frame's 0.6 is
    // cut back to 0.5. Controller 1 moves first and is the only one used for the bend below.
    for (int k : {1, 0}) {
        AngleController& a = m_AngleControllers[k];
        // Equal values take this branch, where the clamp leaves the current angle at the target.
        if (!(a.dTarget > a.dCurrent)) {
            a.dCurrent -= a.dSpeed * dt;
            if (a.dCurrent < a.dTarget) a.dCurrent = a.dTarget;
        } else {
            a.dCurrent += a.dSpeed * dt;
            if (a.dCurrent > a.dTarget) a.dCurrent = a.dTarget;
        }
    }
    // The bend axis is row 0 of the character's orientation matrix, its x axis in world space.
    const Matrix& o = m_Orientation.matrix;
    Vec3 axis = {o.m[0][0], o.m[0][1], o.m[0][2]};
    Matrix inverse;
    // Inverting spine1's world matrix as it would stand this frame (its local times the spine's
    // world) carries that world axis into spine1's own frame.
    if (!math::MatrixInverse(spine1->mLocal * spine->mWorld, &inverse)) {
        g_Console.Print("FATAL INTERNAL ERROR in UpdateTrunkAngles(): D3DXMatrixInverse failed...");
        // On a singular matrix the error is printed and spine1 bends about the y axis instead.
        axis = {0, 1, 0};
    } else {
        axis = math::Vec3TransformNormal(axis, inverse);
    }
    // The rotation is appended after spine1's current local matrix, by minus controller 1's
    // current angle.
    spine1->mLocal = spine1->mLocal * math::MatrixRotationAxis(axis, float(-m_AngleControllers[1].dCurrent));
}

// ---- Up references ------------------------------------------------------------------------

void ESkinMesh::ComputeBoneUpReferences() {
    const SkinMeshNode* lThigh = m_pBipedBones[BIPED_L_THIGH];
    const SkinMeshNode* rThigh = m_pBipedBones[BIPED_R_THIGH];
    const SkinMeshNode* root = m_pBipedBones[BIPED_BIP01];
    const SkinMeshNode* neck = m_pBipedBones[BIPED_NECK];
    if (!m_pNodes || !lThigh || !rThigh || !root || !neck) return;
    // A body frame from the current pose: X runs from the left to the right thigh and Uraw from
    // the root up to the neck. Fraw is normal to both, and the third axis, Uraw × Fraw, lies
    // across the body.
    const Vec3 X = Translation(rThigh->mWorld) - Translation(lThigh->mWorld);
    const Vec3 Uraw = Translation(neck->mWorld) - Translation(root->mWorld);
    const Vec3 Fraw = math::Vec3Cross(X, Uraw);
    const Vec3 axes[3] = {UnitOrZero(Fraw), UnitOrZero(Uraw), UnitOrZero(math::Vec3Cross(Uraw, Fraw))};
    // The child used is the first child's next sibling when there is one, else the first child,
    // the same pick InverseKinematics makes.
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        const SkinMeshNode& n = m_pNodes[i];
        if (n.iFirstChildIdx < 0) continue;
        SkinMeshNode* c = &m_pNodes[size_t(n.iFirstChildIdx)];
        if (c->iNextSiblingIdx >= 0) c = &m_pNodes[size_t(c->iNextSiblingIdx)];
        const Vec3 T = c->pFrame ? Translation(c->pFrame->transformationMatrix) : Vec3{};
        // A child with no bind offset has no bone direction of its own, so it copies its parent's
        // up axis and reference.
        if (math::Vec3Length(T) == 0.0f) {
            c->dwUpAxis = n.dwUpAxis;
            c->vUpReference = n.vUpReference;
            continue;
        }
        const Vec3 P = Translation(n.mWorld), C = Translation(c->mWorld);
        const Vec3 D = UnitOrZero(C - P);
        const float d[3] = {std::fabs(math::Vec3Dot(D, axes[0])), std::fabs(math::Vec3Dot(D, axes[1])),
                            std::fabs(math::Vec3Dot(D, axes[2]))};
        // The axis the bone lies most across; of equals the later wins.
        uint32_t index = 0;
        // Picks the axis with the smallest |dot| with the bone direction: with d = {0.2, 0.2,
        // 0.9}, both k = 0 and k = 1 pass and index ends at 1.
        for (uint32_t k = 0; k < 3; ++k)
            if (d[k] <= d[(k + 1) % 3] && d[k] <= d[(k + 2) % 3]) index = k;
        Vec3 B;
        PerpendicularVector(&B, T);
        float best = 0;
        Vec3 bestQ;
        // Samples 360 points, one per degree, on a ring around the child's bind offset T in the
        // parent's frame (B turned about T, then moved out by T). Each is taken to world, and the
        // one whose direction from the child's world position lies closest to the chosen axis is
        // kept, in parent-local coordinates.
        for (int a = 0; a < 360; ++a) {
            const Vec3 Q = Coord(B, math::MatrixRotationAxis(T, float(a) * math::kPi / 180.0f)) + T;
            const Vec3 W = Coord(Q, n.mWorld);
            const float e = math::Vec3Length(UnitOrZero(W - C) - axes[index]);
            if (a == 0 || e < best) {
                best = e;
                bestQ = Q;
            }
        }
        c->vUpReference = bestQ;
        c->dwUpAxis = index;
    }
}

// ---- Death --------------------------------------------------------------------------------

bool ESkinMesh::CheckRagDollNodes() const {
    // Checks the names in order and stops at the first one FindNode does not find, printing only
    // that one.
    for (const char* name : kRagDollBones)
        if (!FindNode(name)) {
            g_Console.Printf("ERROR in RagDoll: something wrong with node: %s", name);
            return false;
        }
    return true;
}

// The four parameters are unused; nothing changes unless the mesh is created, has a ragdoll and
// nodes, and every bone of kRagDollBones exists.
void ESkinMesh::StartPhysicsOLD(float, float, int, int) {
    if (!m_bCreated || !m_pRagDoll || !m_pNodes || !CheckRagDollNodes()) return;
    for (uint32_t& state : m_dwChannelState)
        state = CHANNEL_RAGDOLL;
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& n = m_pNodes[i];
        // Each node's world position seeds both the ragdoll position and the IK target; the pose
        // at death is kept for the reset in DeathStep.
        n.vRagDollPosition = n.vTargetPosition = Translation(n.mWorld);
        n.mDeathLocal = n.mLocal;
        n.mDeathWorld = n.mWorld;
    }
    m_pRagDoll->Activate(kActivationValue, true);

    double* v = m_dDeathValues;
    m_dTimeSinceDeath = 0.0;
    v[DEATH_LEFT_ARM_ANGLE] = v[DEATH_RIGHT_ARM_ANGLE] = v[DEATH_SPARE_1] = v[DEATH_SPARE_2] = 0.0;
    // Each limit is the constant times (draw >> 1) / kRandMax + 0.5: a draw of 16000 gives 1.50792
    // × 0.744 ≈ 1.12. Only the right limit and the second spare get a random sign below.
    v[DEATH_LEFT_ARM_LIMIT] = kArmLimit * ((os::Rand() >> 1) / kRandMax + 0.5);
    v[DEATH_RIGHT_ARM_LIMIT] = kArmLimit * ((os::Rand() >> 1) / kRandMax + 0.5);
    v[DEATH_SPARE_ARM_1] = kSpareArm * ((os::Rand() >> 1) / kRandMax + 0.5);
    v[DEATH_SPARE_ARM_2] = kSpareArm * ((os::Rand() >> 1) / kRandMax + 0.5);
    v[DEATH_RIGHT_ARM_LIMIT] = RandomSign(v[DEATH_RIGHT_ARM_LIMIT]);
    v[DEATH_SPARE_ARM_2] = RandomSign(v[DEATH_SPARE_ARM_2]);
    // The head pitch and two spares each get base + fraction × kHeadPitch with a random sign, so a
    // fraction of 0.5 gives ±0.93. A further draw divisible by 9 then sets the value to 0.
    for (uint32_t k : {uint32_t(DEATH_HEAD_PITCH), uint32_t(DEATH_SPARE_3), uint32_t(DEATH_SPARE_4)}) {
        v[k] = RandomSign(os::Rand() / kRandMax * kHeadPitch + kHeadPitchBase);
        if (os::Rand() % 9 == 0) v[k] = 0.0;
    }
    // The foot pitches have no base: a fraction of kFootPitch with a random sign, so they can be
    // near 0.
    v[DEATH_LEFT_FOOT_PITCH] = RandomSign(os::Rand() / kRandMax * kFootPitch);
    v[DEATH_RIGHT_FOOT_PITCH] = RandomSign(os::Rand() / kRandMax * kFootPitch);
}

void ESkinMesh::WakeRagDoll() {
    if (m_bCreated && m_pRagDoll && CheckRagDollNodes()) m_pRagDoll->Wake();
}

void ESkinMesh::ApplyRagDollHit(const SegmentHit* hit, const Vec3* direction) {
    if (!m_pRagDoll || !hit || !direction) return;
    m_pRagDoll->ApplyHit(hit->Skinned.szHitZoneName, direction);
}

void ESkinMesh::ApplyRagDollPush(const Vec3* v) {
    if (!m_pRagDoll || !v) return;
    m_pRagDoll->Push(v);
}

void ESkinMesh::DeathStep() {
    if (!m_pRagDoll || !m_pNodes) return;
    m_bZonesOnNodes = 0; // the skeleton is rebuilt below, out of the node pass
    ECharacterRagDoll& rd = *m_pRagDoll;
    // The ragdoll steps first; its positions are read below.
    rd.Update();
    // A start the ragdoll found twisted: back to the pose of the death and
    // the model's bind pose below the root, and the ragdoll placed again,
    // once a death.
    if (rd.m_bRejected && !m_bRagDollPoseResetDone) {
        const SkinMeshNode* root = FindNode("Bip01");
        // k is one past the root's index, so nodes up to and including Bip01 take back their death
        // pose and every later node its bind local matrix. Without a root, k is 0 and all of them
        // go to bind.
        const uint32_t k = root ? root->dwIdx + 1 : 0;
        for (uint32_t i = 0; i < m_iNumNodes; ++i) {
            SkinMeshNode& n = m_pNodes[i];
            if (i < k) {
                n.mLocal = n.mDeathLocal;
                n.mWorld = n.mDeathWorld;
            } else {
                n.mLocal = n.mBind;
            }
        }
        // World matrices are rebuilt in index order from 1, each reading its parent's already
        // rebuilt matrix, so parents must come before children; node 0 keeps the matrix set above.
        for (uint32_t i = 1; i < m_iNumNodes; ++i) {
            SkinMeshNode& n = m_pNodes[i];
            n.mWorld = n.mLocal * (n.iParentIdx < 0 ? m_mWorld : m_pNodes[n.iParentIdx].mWorld);
        }
        for (uint32_t i = 0; i < m_iNumNodes; ++i)
            m_pNodes[i].vRagDollPosition = m_pNodes[i].vTargetPosition = Translation(m_pNodes[i].mWorld);
        // The ragdoll is activated and stepped again from the rebuilt positions, and the flag
        // stops this block from running again.
        rd.Activate(kActivationValue, true);
        rd.Update();
        m_bRagDollPoseResetDone = 1;
    }
    // Each frame the IK targets restart from the ragdoll's positions, before the arm swing turns
    // them.
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        m_pNodes[i].vTargetPosition = m_pNodes[i].vRagDollPosition;
    UpdateDeathArms();
    // InverseKinematics overwrites every local matrix, so the head and foot pitches must be
    // appended after it; world matrices are not rebuilt after these appends in this method.
    InverseKinematics();
    if (SkinMeshNode* head = FindNode("Bip01_Head"))
        head->mLocal = head->mLocal * math::MatrixRotationX(float(m_dDeathValues[DEATH_HEAD_PITCH]));
    ApplyDeathFootAngles();
}

void ESkinMesh::ApplyDeathFootAngles() {
    SkinMeshNode* left = m_pBipedBones[BIPED_L_FOOT];
    SkinMeshNode* right = m_pBipedBones[BIPED_R_FOOT];
    if (!left || !right) return;
    left->mLocal = left->mLocal * math::MatrixRotationX(float(m_dDeathValues[DEATH_LEFT_FOOT_PITCH]));
    right->mLocal = right->mLocal * math::MatrixRotationX(float(m_dDeathValues[DEATH_RIGHT_FOOT_PITCH]));
}

void ESkinMesh::UpdateDeathArms() {
    SkinMeshNode* lu = m_pBipedBones[BIPED_L_UPPERARM];
    SkinMeshNode* ru = m_pBipedBones[BIPED_R_UPPERARM];
    const SkinMeshNode* lt = m_pBipedBones[BIPED_L_THIGH];
    const SkinMeshNode* rt = m_pBipedBones[BIPED_R_THIGH];
    const SkinMeshNode* lh = m_pBipedBones[BIPED_L_HAND];
    const SkinMeshNode* rh = m_pBipedBones[BIPED_R_HAND];
    if (!m_pRagDoll || !lu || !ru || !lt || !rt || !lh || !rh) return;
    double* v = m_dDeathValues;
    const double t = m_dTimeSinceDeath;
    // A linear ramp to the limit over kArmSwingTime: at t = 0.15 the left arm is at half its limit
    // and at full by 0.3, while the right reaches full at about 0.316. The time is read here, not
    // advanced.
    v[DEATH_LEFT_ARM_ANGLE] = std::clamp(t / kArmSwingTime, 0.0, 1.0) * v[DEATH_LEFT_ARM_LIMIT];
    v[DEATH_RIGHT_ARM_ANGLE] =
        std::clamp(kRightArmPace * t / kArmSwingTime, 0.0, 1.0) * v[DEATH_RIGHT_ARM_LIMIT];

    // M is the hips' midpoint and S the shoulders'. F, normal to the shoulder line and the trunk,
    // is the swing axis, and Xs = U × F lies across the body and is used to push an arm.
    const Vec3 M = (Translation(lt->mWorld) + Translation(rt->mWorld)) * 0.5f;
    const Vec3 S = (Translation(lu->mWorld) + Translation(ru->mWorld)) * 0.5f;
    const Vec3 X = Translation(ru->mWorld) - Translation(lu->mWorld);
    const Vec3 U = S - M;
    const Vec3 Fraw = math::Vec3Cross(X, U);
    const Vec3 F = UnitOrZero(Fraw), Xs = UnitOrZero(math::Vec3Cross(U, Fraw));
    // The pivot refers to the upper arm's own target, which maps onto itself under the turn, so it
    // stays fixed while the rest of the subtree turns.
    RotateSubtreeTargets(int32_t(lu->dwIdx), lu->vTargetPosition,
                         math::MatrixRotationAxis(F, float(v[DEATH_LEFT_ARM_ANGLE])));
    RotateSubtreeTargets(int32_t(ru->dwIdx), ru->vTargetPosition,
                         math::MatrixRotationAxis(F, float(v[DEATH_RIGHT_ARM_ANGLE])));

    // Rays run from each upper arm's target to its hand's. When only one test is true, the other
    // arm is pushed: the right along Xs or the left along -Xs.
    const bool left = m_pRagDoll->RayTest(lu->vTargetPosition, lh->vTargetPosition);
    const bool right = m_pRagDoll->RayTest(ru->vTargetPosition, rh->vTargetPosition);
    if (left && !right) {
        m_pRagDoll->PushRightArm(&Xs);
    } else if (right && !left) {
        const Vec3 back = -Xs;
        m_pRagDoll->PushLeftArm(&back);
    } else if (left && right) {
        // Both arms against the world: they stop swinging out.
        const double shrink = 2.0 * double(g_Engine.m_fFrameTime) * SkinMeshSpeed;
        v[DEATH_LEFT_ARM_LIMIT] = std::max(v[DEATH_LEFT_ARM_LIMIT] - shrink, 0.0);
        v[DEATH_RIGHT_ARM_LIMIT] = std::max(v[DEATH_RIGHT_ARM_LIMIT] - shrink, 0.0);
    }
}

// Walks first children in the loop and recurses into each visited node's next sibling, so the
// start node's later siblings turn too. An index outside the node array ends the walk.
void ESkinMesh::RotateSubtreeTargets(int32_t node, const Vec3& pivot, const Matrix& r) {
    while (node >= 0 && uint32_t(node) < m_iNumNodes) {
        SkinMeshNode& n = m_pNodes[size_t(node)];
        n.vTargetPosition = pivot + Coord(n.vTargetPosition - pivot, r);
        if (n.iNextSiblingIdx >= 0) RotateSubtreeTargets(n.iNextSiblingIdx, pivot, r);
        node = n.iFirstChildIdx;
    }
}

// ---- Inverse kinematics ---------------------------------------------------------------------

void ESkinMesh::InverseKinematics() {
    if (!m_pNodes) return;
    m_bZonesOnNodes = 0;
    // Everything is reset first, so a node skipped for lacking a frame is left with identity
    // matrices.
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        m_pNodes[i].mLocal = m_pNodes[i].mWorld = Matrix();
    // Nodes are solved in index order and each reads its parent's finished mWorld, so parents must
    // precede children.
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& n = m_pNodes[i];
        if (!n.pFrame) {
            g_Console.Print("ERROR in InverseKinematics(): pMirrorFrame is NULL!");
            continue;
        }
        if (n.iParentIdx < 0) {
            n.mLocal = Matrix();
            SetTranslation(&n.mLocal, n.vTargetPosition);
            n.mWorld = n.mLocal;
            continue;
        }
        const SkinMeshNode& parent = m_pNodes[size_t(n.iParentIdx)];
        const Matrix& B = n.pFrame->transformationMatrix;
        uint32_t children = n.dwNumChildren;
        // An unnamed first child is not counted, so a node whose only child is unnamed takes the
        // plain stretched bind matrix like a leaf.
        if (n.iFirstChildIdx >= 0 && m_pNodes[size_t(n.iFirstChildIdx)].szName[0] == '\0' && children > 0)
            --children;
        // The bone's own offset, stretched to reach its target from the
        // parent.
        Vec3 t = Translation(B);
        float L = math::Vec3Length(t);
        // With no usable bind offset the translation is zero whatever the distance, and L = 1
        // avoids dividing by zero.
        if (L <= kTinyOffset) {
            t = {};
            L = 1.0f;
        }
        const float D = math::Vec3Distance(n.vTargetPosition, Translation(parent.mWorld));
        Matrix Bs = B;
        // The offset is scaled to the target's distance from the parent: a bind offset of length 2
        // with the target 3 away is scaled by 1.5, keeping its direction.
        SetTranslation(&Bs, t * (D / L));
        if (n.bKeepBindPose) {
            n.mLocal = B;
        } else if (children > 0) {
            // W is the node's world matrix before any turn; its inverse takes the child's target
            // into the node's frame, where it is compared with the child's bind offset u.
            const Matrix W = Bs * parent.mWorld;
            Matrix Wi;
            math::MatrixInverse(W, &Wi);
            const SkinMeshNode* c = &m_pNodes[size_t(n.iFirstChildIdx)];
            if (c->iNextSiblingIdx >= 0) c = &m_pNodes[size_t(c->iNextSiblingIdx)];
            const Vec3 u = c->pFrame ? Translation(c->pFrame->transformationMatrix) : Vec3{};
            const Vec3 v = Coord(c->vTargetPosition, Wi);
            // Turn the child's offset onto its target...
            Vec3 axis = math::Vec3Cross(u, v);
            const float theta = std::acos(
                std::clamp(math::Vec3Dot(math::Vec3Normalize(u), math::Vec3Normalize(v)), -1.0f, 1.0f));
            Matrix R1;
            // Below kTinyAngle there is no turn. When u and v are nearly parallel or opposite,
            // their cross product is too short, so an axis perpendicular to the longer vector is
            // used.
            if (theta <= kTinyAngle) {
                R1 = Matrix();
            } else if (math::Vec3Length(axis) > kTinyAxis) {
                R1 = math::MatrixRotationAxis(axis, theta);
            } else if (math::Vec3Length(u) >= kTinyAxis && math::Vec3Length(v) >= kTinyAxis) {
                PerpendicularVector(&axis, math::Vec3Length(u) <= math::Vec3Length(v) ? v : u);
                R1 = math::MatrixRotationAxis(axis, theta);
            }
            // ...then twist it about that line so that its up reference
            // faces the ragdoll's up point.
            Matrix R2;
            if (math::Vec3Length(axis) > 0) {
                // a is the ragdoll's up point for the child and b the child's up reference after
                // R1, both in the node's frame. p1 and p2 are their directions perpendicular to v,
                // and R2 turns one onto the other.
                const Vec3 a = Coord(c->vTargetPosition + c->vUpOffset, Wi);
                const Vec3 b = Coord(c->vUpReference, R1);
                const Vec3 p1 = math::Vec3Normalize(math::Vec3Cross(b - v, v));
                const Vec3 p2 = math::Vec3Normalize(math::Vec3Cross(a - v, v));
                // An up point on the bone's own line gives no direction to
                // twist towards: a rotation about no axis would flatten
                // the bone's matrix.
                if (math::Vec3LengthSq(p1) > 0 && math::Vec3LengthSq(p2) > 0)
                    R2 = math::MatrixRotationAxis(math::Vec3Cross(p1, p2),
                                                  std::acos(std::clamp(math::Vec3Dot(p1, p2), -1.0f, 1.0f)));
            }
            // In row-vector order R1, then R2, then the stretched bind matrix, so both turns act
            // in the node's own frame before it is placed under its parent.
            n.mLocal = R1 * R2 * Bs;
        } else {
            n.mLocal = Bs;
        }
        n.mWorld = n.mLocal * parent.mWorld;
    }
}
