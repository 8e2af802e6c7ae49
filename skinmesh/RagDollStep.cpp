// The ragdoll's frame: fixed sub-steps of the particle solver fed by the
// engine's frame time, the per-sub-step impulses and posture roll around
// it, the early check that throws out a body that started twisted, and the
// rest test that switches a settled body off.
#include <algorithm>
#include <cmath>

#include "platform/math/Math.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "world/Engine.h"

using math::Vec3;

namespace {

using namespace ragdoll;

// The solver passes per sub-step: the world contacts need more than one.
constexpr int kIterationsWithWorld = 4, kIterationsAlone = 1;
constexpr int kMaxSubSteps = 2;

// The farthest a particle moves in one sub-step's impulse pass.
constexpr float kMaxImpulseMove = 0.8f;
// Every sub-step the legs are pushed apart by this much each.
constexpr float kLegSpread = 0.07f;
// The impulses in the order they are applied.
constexpr uint32_t kImpulseOrder[] = {HIT_HEAD,      HIT_LEFT_ARM,    HIT_RIGHT_ARM,  HIT_LEFT_LEG,
                                      HIT_RIGHT_LEG, HIT_UPPER_TORSO, HIT_LOWER_TORSO};

// The roll of a body lying on its side, per sub-step: turn and lift.
constexpr float kPostureAfter = 0.3f, kOnSideTilt = 0.5f, kRollAngle = 0.0012f, kRollLift = 0.005f;

// A start pose is judged only this long after activation.
constexpr double kStartPoseWindow = 0.4;

// Sleep: the root's moves are sampled between these times, and the body is
// switched off in any case after the last.
constexpr double kRestFrom = 2.0, kRestFirstUntil = 5.0, kRestSecondFrom = 4.0, kRestLimit = 8.0;
constexpr float kRestFirstFactor = 4.0f, kRestSecondFactor = 7.4f;

constexpr uint8_t kTulow1L = NamedSlot("L_tulow1"), kTulow1P = NamedSlot("P_tulow1");

// v / |v| with a zero length taken as 1.
Vec3 UnitOrZero(const Vec3& v) {
    const float length = math::Vec3Length(v);
    const float d = length == 0.0f ? 1.0f : length;
    return {v.x / d, v.y / d, v.z / d};
}

// The world position of a biped bone of the owner; zero without it.
Vec3 BonePosition(const ESkinMesh* skin, uint32_t bone) {
    const SkinMeshNode* n = skin->m_pBipedBones[bone];
    return n ? Vec3{n->mWorld.m[3][0], n->mWorld.m[3][1], n->mWorld.m[3][2]} : Vec3{};
}

float FrameTime() {
    return g_Engine.m_fFrameTime;
}

} // namespace

bool ECharacterRagDoll::Update() {
    if (!m_bActive) return false;
    for (int round = 0; round < 2; ++round) {
        m_dwTorsoCorrected = m_dwHeadCorrected = 0;
        Step();
        // Torso and head boxes that need righting this early mean the body
        // started inside out.
        if (!m_bWoken && m_dTimeSinceActivation <= kStartPoseWindow &&
            (m_dwTorsoCorrected || m_dwHeadCorrected))
            m_bRejected = 1;
        CheckStartPose();
    }
    return UpdateSleep();
}

void ECharacterRagDoll::Step() {
    m_fTimeAccumulator += FrameTime();
    m_bSteppedThisFrame = 0;
    if (!(m_fTimeAccumulator > 0)) return;
    if (m_bWorldCollision) GatherWorldTriangles();
    const int iterations = m_bWorldCollision ? kIterationsWithWorld : kIterationsAlone;
    for (int s = 0; s < kMaxSubSteps && m_fTimeAccumulator > 0; ++s) {
        ApplyHitImpulses();
        CheckPosture();
        m_bSteppedThisFrame = 1;
        Integrate();
        for (int i = 0; i < iterations; ++i) {
            SatisfyDistanceConstraints();
            SatisfySelfCollisionConstraints();
            SatisfyJointLimits();
            if (m_bWorldCollision) {
                StopAtSurfaces();
                CollideWithTriangles();
            }
        }
        for (int32_t i = 0; i < m_iNumParticles; ++i)
            m_Particles[i].vSubStepEndPosition = m_Particles[i].vPosition;
        m_fTimeAccumulator -= m_fStepTime;
        m_fSimulatedTime += m_fStepTime;
    }
    // A long frame does not pile up: what two sub-steps did not take is
    // dropped. A debt (negative) is kept and delays the next step.
    if (m_fTimeAccumulator > 0) m_fTimeAccumulator = 0;
    UpdateSkeleton();
}

void ECharacterRagDoll::ApplyHitImpulses() {
    for (int32_t i = 0; i < m_iNumParticles; ++i)
        m_Particles[i].vImpulseStartPosition = m_Particles[i].vPosition;
    if (m_bBound) {
        for (uint32_t e : kImpulseOrder) {
            if (!(m_fHitImpulseTime[e] > 0)) continue;
            m_fHitImpulseTime[e] -= m_fStepTime;
            PushRegion(e, &m_vHitImpulse[e]);
        }
        const Vec3 u = math::Vec3Normalize(Named(kTulow1P) - Named(kTulow1L)) * kLegSpread;
        const Vec3 v = -u;
        PushRightLeg(&u);
        PushLeftLeg(&v);
    }
    for (int32_t i = 0; i < m_iNumParticles; ++i) {
        ZParticle& p = m_Particles[i];
        const Vec3 move = p.vPosition - p.vImpulseStartPosition;
        const float length = math::Vec3Length(move);
        if (length > kMaxImpulseMove)
            p.vPosition = p.vImpulseStartPosition + move * (kMaxImpulseMove / length);
    }
}

void ECharacterRagDoll::CheckPosture() {
    if (!(m_dTimeSinceActivation >= kPostureAfter) || !m_pSkinMesh) return;
    const Vec3 lc = BonePosition(m_pSkinMesh, ESkinMesh::BIPED_L_CLAVICLE),
               rc = BonePosition(m_pSkinMesh, ESkinMesh::BIPED_R_CLAVICLE);
    const Vec3 lt = BonePosition(m_pSkinMesh, ESkinMesh::BIPED_L_THIGH),
               rt = BonePosition(m_pSkinMesh, ESkinMesh::BIPED_R_THIGH);
    const Vec3 c = UnitOrZero(rc - lc);
    m_bOnSide = c.y < -kOnSideTilt || c.y > kOnSideTilt;
    if (!m_bOnSide) return;
    m_bSide = c.y >= 0;
    if (math::Vec3Dot(lc - rc, lt - rt) < 0) return; // shoulders and hips twisted apart
    const Vec3 S = (lc + rc) * 0.5f, H = (lt + rt) * 0.5f;
    const Vec3 axis = math::Vec3Normalize(S - H);
    const Vec3 pivot = (S + H) * 0.5f;
    const math::Matrix m = math::MatrixRotationAxis(axis, m_bSide ? -kRollAngle : kRollAngle);
    for (int32_t i = 0; i < m_iNumParticles; ++i) {
        Vec3& p = m_Particles[i].vPosition;
        p = math::Vec3TransformCoord(p - pivot, m) + pivot;
        p.y += kRollLift;
    }
}

void ECharacterRagDoll::CheckStartPose() {
    if (m_bWoken || !(m_dTimeSinceActivation <= kStartPoseWindow) || !m_pSkinMesh) return;
    auto at = [&](uint32_t bone) { return BonePosition(m_pSkinMesh, bone); };
    const Vec3 H = UnitOrZero(at(ESkinMesh::BIPED_R_THIGH) - at(ESkinMesh::BIPED_L_THIGH));
    const Vec3 K = UnitOrZero(at(ESkinMesh::BIPED_R_CLAVICLE) - at(ESkinMesh::BIPED_L_CLAVICLE));
    const Vec3 U = UnitOrZero(at(ESkinMesh::BIPED_R_UPPERARM) - at(ESkinMesh::BIPED_L_UPPERARM));
    const Vec3 C = UnitOrZero(at(ESkinMesh::BIPED_R_CALF) - at(ESkinMesh::BIPED_L_CALF));
    const Vec3 T = UnitOrZero((at(ESkinMesh::BIPED_L_UPPERARM) + at(ESkinMesh::BIPED_R_UPPERARM)) * 0.5f -
                              (at(ESkinMesh::BIPED_L_THIGH) + at(ESkinMesh::BIPED_R_THIGH)) * 0.5f);
    const Vec3 A = UnitOrZero(at(ESkinMesh::BIPED_HEADNUB) - at(ESkinMesh::BIPED_HEAD));
    const Vec3 N = UnitOrZero(at(ESkinMesh::BIPED_HEAD) - at(ESkinMesh::BIPED_NECK));
    using math::Vec3Dot;
    if (Vec3Dot(H, K) <= 0 || Vec3Dot(H, U) <= 0 || Vec3Dot(U, K) <= 0 || Vec3Dot(K, C) <= 0 ||
        Vec3Dot(T, A) <= 0 || Vec3Dot(T, N) <= 0)
        m_bRejected = 1;
}

bool ECharacterRagDoll::UpdateSleep() {
    if (!m_bSteppedThisFrame) return m_bActive;
    const double t = m_dTimeSinceActivation;
    const float dt = FrameTime();
    if (t > kRestLimit) m_bActive = 0;
    const SkinMeshNode* root = m_pSkinMesh ? m_pSkinMesh->m_pBipedBones[ESkinMesh::BIPED_BIP01] : nullptr;
    // The root's last three samples, each move below the threshold: at rest.
    auto atRest = [&](float factor) {
        const float threshold = factor * std::min(m_fStepTime, dt);
        m_vRestHistory[0] = m_vRestHistory[1];
        m_vRestHistory[1] = m_vRestHistory[2];
        m_vRestHistory[2] = BonePosition(m_pSkinMesh, ESkinMesh::BIPED_BIP01);
        return math::Vec3Distance(m_vRestHistory[0], m_vRestHistory[1]) < threshold &&
               math::Vec3Distance(m_vRestHistory[1], m_vRestHistory[2]) < threshold;
    };
    // A body on its side is still rolling over: only the later test holds.
    if (t > kRestFrom && t < kRestFirstUntil && !m_bOnSide && root && atRest(kRestFirstFactor)) m_bActive = 0;
    if (t > kRestSecondFrom && root && atRest(kRestSecondFactor)) m_bActive = 0;
    m_dTimeSinceActivation += dt;
    return m_bActive;
}
