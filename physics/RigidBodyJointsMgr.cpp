/*
 * Keeps a fixed table of ball joints between objects and, on each Update, drives the jointed
 * bodies toward each other. Update first refreshes each awake joint's world offsets, points,
 * target and direction (UpdateGeometry), then gathers the distinct objects of those joints. When
 * projection is on, it moves higher-level bodies onto their targets and cancels the anchors'
 * relative velocity; it then applies one impulse per joint, corner damping and a spin cap. Levels
 * come from AssignLevels, rerun after every add and remove, and are stored in each body's
 * m_dwLevel; each body also holds its joints in a packed m_pJoints list that the projection walks
 * up to its first null. The geometry step must run first, because the later steps read the
 * vTarget, vPoint and vDirection it writes.
 */
#include "physics/RigidBodyJointsMgr.h"

#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "physics/RigidBodyParametersMgr.h"
#include "physics/RigidBodyPhysics.h"
#include "physics/RigidBodySimulation.h"
#include "physics/RigidBodyVector.h"
#include "render/Mesh.h"
#include "render/MeshSocketsMgr.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

using rbvec::Copy;
using rbvec::Cross;
using rbvec::Dot;
using rbvec::Length;
using rbvec::MulVec3;
using rbvec::Normalise;

ERigidBodyJointsMgr g_RigidBodyJointsMgr;

namespace {

// The result starts null, so a side for which FindBody supplies no body comes back null, and the
// joint code treats that side as a fixed point.
ERigidBodyPhysics* BodyOf(ObjectRecord* h) {
    ERigidBodyPhysics* body = nullptr;
    g_RigidBodySimulation.FindBody(h, &body);
    return body;
}

// The named socket vector of the object; zero without a name or a socket.
void SocketVector(ObjectRecord* h, const char* name, double out[3]) {
    // Cleared first so an absent name leaves the anchor or axis at zero; the socket manager fills
    // floats, which are widened here to double.
    out[0] = out[1] = out[2] = 0.0;
    if (!name || !name[0]) return;
    float v[3] = {};
    g_MeshSocketsMgr.GetSocketVector(h, name, v);
    for (int k = 0; k < 3; ++k)
        out[k] = v[k];
}

// The velocity of the body's point p.
void PointVelocity(const ERigidBodyPhysics* b, const double p[3], double out[3]) {
    const RigidBodyState& s = b->m_State;
    // The velocity is v plus omega cross r, with r taken from the centre of mass; e.g. omega
    // (0,0,1), r (1,0,0) and v zero give (0,1,0).
    const double r[3] = {p[0] - s.x[0], p[1] - s.x[1], p[2] - s.x[2]};
    Cross(s.omega, r, out);
    for (int k = 0; k < 3; ++k)
        out[k] += s.v[k];
}

// Takes the joint out of the body's list; later entries move forward.
void Unlist(ERigidBodyPhysics* body, const RigidBodyJoint* joint) {
    if (!body) return;
    RigidBodyJoint** list = body->m_pJoints;
    for (int i = 0; i < ERigidBodyPhysics::MAX_JOINTS; ++i) {
        // After a match the later entries shift down one and the index steps back, so the entry
        // that moved into this slot is tested too and every copy of the joint goes; e.g.
        // [J,J,K,null] becomes [K,null,null,null].
        if (list[i] != joint) continue;
        std::memmove(list + i, list + i + 1, (ERigidBodyPhysics::MAX_JOINTS - 1 - i) * sizeof *list);
        list[ERigidBodyPhysics::MAX_JOINTS - 1] = nullptr;
        --i;
    }
}

// Puts the joint into the first free entry, then packs the list: while a
// null lies before the last entry in use, that entry moves into it.
void List(ERigidBodyPhysics* body, RigidBodyJoint* joint) {
    if (!body) return;
    RigidBodyJoint** list = body->m_pJoints;
    const int n = ERigidBodyPhysics::MAX_JOINTS;
    // A full list takes nothing here, leaving the joint reachable only through the other body and
    // the table.
    for (int i = 0; i < n; ++i)
        if (!list[i]) {
            list[i] = joint;
            break;
        }
    // ProjectPositions stops at the first null, so a gap would hide the joints after it; e.g.
    // [null,A,null,B] becomes [B,A,null,null] in one move, then firstNull 2 lies past lastUsed 1
    // and the loop ends. Packing can reorder entries.
    for (;;) {
        int firstNull = -1, lastUsed = -1;
        for (int i = 0; i < n; ++i) {
            if (!list[i] && firstNull < 0) firstNull = i;
            if (list[i]) lastUsed = i;
        }
        if (firstNull < 0 || firstNull > lastUsed) return;
        list[firstNull] = list[lastUsed];
        list[lastUsed] = nullptr;
    }
}

} // namespace

uint32_t ERigidBodyJointsMgr::NumInUse() const {
    uint32_t n = 0;
    // Only records below the high-water mark can be in use: AddJoint raises it past each record it
    // fills, and RemoveJoints lowers it only over free records at the end.
    for (uint32_t i = 0; i < m_dwHighWater; ++i)
        n += m_Joints[i].bInUse;
    return n;
}

RigidBodyJoint* ERigidBodyJointsMgr::AddJoint(ObjectRecord* a, const char* socketA, ObjectRecord* b,
                                              const char* socketB, uint32_t kind, double kept,
                                              const char* axisSocketA, const char* axisSocketB) {
    // Joining an object to itself, two nulls included, makes nothing.
    if (a == b) return nullptr;
    RigidBodyJoint* j = nullptr;
    // The first free record is taken, so records freed below the high-water mark are reused before
    // the table grows.
    for (RigidBodyJoint& candidate : m_Joints)
        if (!candidate.bInUse) {
            j = &candidate;
            break;
        }
    if (!j) {
        g_Console.Print("ERROR in ERigidBodyJointsMgr::AddJoint(): MAX_RIGIDBODY_JOINTS exceeded!");
        return nullptr;
    }
    // Clears what a freed record kept, including the axes, which stay zero when no axis socket is
    // named.
    std::memset(j, 0, sizeof *j);
    j->bInUse = 1;
    j->bAwake = 1;
    j->dwKind = kind;
    j->dKept = kept;
    j->hObjectA = a;
    j->hObjectB = b;
    j->pBodyA = BodyOf(a);
    j->pBodyB = BodyOf(b);
    // A joint needs at least one body; the record is freed again before the high-water mark was
    // raised, so nothing else changes.
    if (!j->pBodyA && !j->pBodyB) {
        j->bInUse = 0;
        return nullptr;
    }
    const uint32_t index = uint32_t(j - m_Joints);
    if (index + 1 > m_dwHighWater) m_dwHighWater = index + 1;

    SocketVector(a, socketA, j->vAnchorA);
    SocketVector(b, socketB, j->vAnchorB);
    // Until the first UpdateGeometry the offsets hold the raw socket vectors.
    Copy(j->vAnchorA, j->vOffsetA);
    Copy(j->vAnchorB, j->vOffsetB);
    const struct {
        ObjectRecord* h;
        const char* name;
        double* axis;
        double fallbackZ;
    } axes[2] = {{a, axisSocketA, j->vAxisA, 1.0}, {b, axisSocketB, j->vAxisB, -1.0}};
    for (const auto& s : axes) {
        if (!s.name) continue;
        SocketVector(s.h, s.name, s.axis);
        // A missing or near-zero axis socket falls back to +z for A and -z for B; e.g. a socket
        // (0.05,0,0), of length 0.05 < 0.1, becomes (0,0,1) on side A.
        if (Length(s.axis) < MIN_AXIS_LENGTH) {
            s.axis[0] = s.axis[1] = 0.0;
            s.axis[2] = s.fallbackZ;
        }
    }
    Copy(j->vAxisA, j->vWorldAxisA);
    Copy(j->vAxisB, j->vWorldAxisB);
    List(j->pBodyA, j);
    List(j->pBodyB, j);
    // A new link may join groups or hold a body by a fixed object, so every level is worked out
    // again.
    AssignLevels();
    return j;
}

void ERigidBodyJointsMgr::AssignLevels() {
    constexpr uint32_t kUnset = UINT32_MAX;
    // Every body of a live joint is first marked unset, so levels left by removed joints do not
    // survive.
    for (uint32_t i = 0; i < m_dwHighWater; ++i)
        for (ERigidBodyPhysics* b : {m_Joints[i].pBodyA, m_Joints[i].pBodyB})
            if (m_Joints[i].bInUse && b) b->m_dwLevel = kUnset;
    for (uint32_t i = 0; i < m_dwHighWater; ++i) {
        const RigidBodyJoint& j = m_Joints[i];
        if (!j.bInUse) continue;
        // A joint with only one body holds that body to a fixed object, which puts it at level 0.
        if (j.pBodyA && !j.pBodyB) j.pBodyA->m_dwLevel = 0;
        if (j.pBodyB && !j.pBodyA) j.pBodyB->m_dwLevel = 0;
    }
    // Down the hierarchy a level per sweep; a group held by nothing gets its
    // first body as its root once the held ones are done.
    for (;;) {
        bool changed = false;
        // Changes are seen at once within a sweep, so a chain whose joints lie in table order may
        // settle in one sweep; e.g. fixed–A, A–B, B–C gives A 0, B 1, C 2.
        for (uint32_t i = 0; i < m_dwHighWater; ++i) {
            const RigidBodyJoint& j = m_Joints[i];
            if (!j.bInUse || !j.pBodyA || !j.pBodyB) continue;
            uint32_t& a = j.pBodyA->m_dwLevel;
            uint32_t& b = j.pBodyB->m_dwLevel;
            if (a == kUnset && b != kUnset) {
                a = b + 1;
                changed = true;
            } else if (b == kUnset && a != kUnset) {
                b = a + 1;
                changed = true;
            }
        }
        if (changed) continue;
        // Nothing changed, so any body still unset belongs to a group with no fixed object; the
        // first such body in table order becomes its root at 0, and the sweeps resume until none
        // is unset.
        ERigidBodyPhysics* root = nullptr;
        for (uint32_t i = 0; i < m_dwHighWater && !root; ++i) {
            const RigidBodyJoint& j = m_Joints[i];
            if (!j.bInUse) continue;
            if (j.pBodyA && j.pBodyA->m_dwLevel == kUnset)
                root = j.pBodyA;
            else if (j.pBodyB && j.pBodyB->m_dwLevel == kUnset)
                root = j.pBodyB;
        }
        if (!root) return;
        root->m_dwLevel = 0;
    }
}

void ERigidBodyJointsMgr::RemoveJoints(ObjectRecord* h) {
    if (!h) return;
    for (uint32_t i = 0; i < m_dwHighWater; ++i) {
        RigidBodyJoint& j = m_Joints[i];
        if (!j.bInUse || (j.hObjectA != h && j.hObjectB != h)) continue;
        // Each joint leaves both body lists before its record is freed, so no body keeps a pointer
        // to a free record.
        Unlist(j.pBodyA, &j);
        Unlist(j.pBodyB, &j);
        j.bInUse = 0;
        j.bAwake = 0;
    }
    // Only trailing free records lower the mark; a free record below a used one stays under it and
    // is skipped by the in-use tests.
    while (m_dwHighWater > 0 && !m_Joints[m_dwHighWater - 1].bInUse)
        --m_dwHighWater;
    // Removing a link can cut a group off from its fixed object, so the levels are worked out
    // again.
    AssignLevels();
}

void ERigidBodyJointsMgr::SideFrame(ERigidBodyPhysics* body, ObjectRecord* h, Frame* out) {
    // With a body, its R and scale are used and m is left unset; ToWorld reads m only when pR is
    // null.
    out->pR = body ? body->m_State.R : nullptr;
    if (body) {
        for (int k = 0; k < 3; ++k)
            out->s[k] = body->m_fScale[k];
        return;
    }
    // Starts at one on each axis before the object's own scale is asked for.
    math::Vec3 scale(1, 1, 1);
    GetObjectScale(h, &scale);
    out->s[0] = scale.x;
    out->s[1] = scale.y;
    out->s[2] = scale.z;
    // Copied into the kept orientation: constructing one rebuilds its axes.
    GetObjectOrientation(h, &m_Orientation);
    std::memcpy(out->m, m_Orientation.matrix.m, sizeof out->m);
}

// A socket vector of the side in world orientation: first into body space
// (the socket files keep z up, and the side's scale applies), then turned by
// the body's R, or by the object's row-vector matrix.
void ERigidBodyJointsMgr::ToWorld(const Frame& f, const double v[3], double out[3]) {
    // The file's y and z trade places, and each is scaled by the slot of its new position; e.g. v
    // (1,2,3) with scale (1,1,1) gives (1,3,2).
    const double b[3] = {v[0] * f.s[0], v[2] * f.s[1], v[1] * f.s[2]};
    if (f.pR) {
        MulVec3(f.pR, b, out);
        return;
    }
    // Only the upper 3x3 of the matrix is used, so the result is a turned offset with no
    // translation.
    for (int c = 0; c < 3; ++c)
        out[c] = b[0] * f.m[0][c] + b[1] * f.m[1][c] + b[2] * f.m[2][c];
}

uint32_t ERigidBodyJointsMgr::UpdateGeometry() {
    uint32_t awake = 0;
    for (uint32_t i = 0; i < m_dwHighWater; ++i) {
        RigidBodyJoint& j = m_Joints[i];
        if (!j.bInUse || !j.bAwake) continue;
        ++awake;
        UpdateJointGeometry(j);
    }
    // A count of zero makes Update stop before any other step.
    return awake;
}

void ERigidBodyJointsMgr::UpdateJointGeometry(RigidBodyJoint& j) {
    ERigidBodyPhysics* A = j.pBodyA;
    ERigidBodyPhysics* B = j.pBodyB;
    Frame fa, fb;
    SideFrame(A, j.hObjectA, &fa);
    SideFrame(B, j.hObjectB, &fb);
    ToWorld(fa, j.vAnchorA, j.vOffsetA);
    ToWorld(fb, j.vAnchorB, j.vOffsetB);
    ToWorld(fa, j.vAxisA, j.vWorldAxisA);
    ToWorld(fb, j.vAxisB, j.vWorldAxisB);

    if (A && B) {
        for (int k = 0; k < 3; ++k) {
            // The direction runs from B's anchor to A's.
            j.vPointA[k] = A->m_State.x[k] + j.vOffsetA[k];
            j.vPointB[k] = B->m_State.x[k] + j.vOffsetB[k];
            j.vDirection[k] = j.vPointA[k] - j.vPointB[k];
        }
        // The lower-level side stays put and is the target of the higher one; at equal levels the
        // two meet halfway.
        for (int k = 0; k < 3; ++k) {
            if (A->m_dwLevel < B->m_dwLevel)
                j.vTarget[k] = j.vPointA[k];
            else if (B->m_dwLevel < A->m_dwLevel)
                j.vTarget[k] = j.vPointB[k];
            else
                j.vTarget[k] = 0.5 * (j.vPointA[k] + j.vPointB[k]);
        }
        // Anchors that nearly meet give no usable line, so the direction is taken from the axes
        // instead: -axis A when A is lower, else axis B. For example, points 0.4 apart take the
        // axes.
        if (Length(j.vDirection) <= MIN_ANCHOR_DISTANCE)
            for (int k = 0; k < 3; ++k)
                j.vDirection[k] = A->m_dwLevel < B->m_dwLevel ? -j.vWorldAxisA[k] : j.vWorldAxisB[k];
    } else if (A) {
        // B has no body, so its object's position plus B's offset is a fixed target, and B's axis
        // gives the direction.
        math::Vec3 pos;
        GetObjectPosition(j.hObjectB, &pos);
        const double p[3] = {pos.x, pos.y, pos.z};
        for (int k = 0; k < 3; ++k) {
            j.vTarget[k] = p[k] + j.vOffsetB[k];
            j.vDirection[k] = j.vWorldAxisB[k];
            j.vPointA[k] = A->m_State.x[k] + j.vOffsetA[k];
            j.vPointB[k] = j.vTarget[k];
        }
    } else if (B) {
        // The mirror of the case above with A fixed; A's axis is negated, as in the near-anchor
        // case.
        math::Vec3 pos;
        GetObjectPosition(j.hObjectA, &pos);
        const double p[3] = {pos.x, pos.y, pos.z};
        for (int k = 0; k < 3; ++k) {
            j.vTarget[k] = p[k] + j.vOffsetA[k];
            j.vDirection[k] = -j.vWorldAxisA[k];
            j.vPointA[k] = j.vTarget[k];
            j.vPointB[k] = B->m_State.x[k] + j.vOffsetB[k];
        }
    }
    // Keeps vDirection a unit vector for the impulse; the axis fallbacks may be any length.
    Normalise(j.vDirection);
}

bool ERigidBodyJointsMgr::ApplyJointImpulse(RigidBodyJoint* j) {
    // Only kind 0 gets an impulse; a null joint or any other kind returns false.
    if (!j || j->dwKind != 0) return false;
    double n[3];
    Copy(j->vDirection, n);
    Normalise(n);
    const double* p = j->vTarget;
    // The bodies are looked up again from the objects; a side without one adds nothing to K and
    // takes no impulse.
    ERigidBodyPhysics* bodies[2] = {BodyOf(j->hObjectA), BodyOf(j->hObjectB)};
    double vel[2][3] = {};
    double r[2][3] = {};
    double K = 0.0;
    for (int s = 0; s < 2; ++s) {
        ERigidBodyPhysics* b = bodies[s];
        if (!b) continue;
        const RigidBodyState& st = b->m_State;
        PointVelocity(b, p, vel[s]);
        for (int k = 0; k < 3; ++k)
            r[s][k] = p[k] - st.x[k];
        double rn[3], Irn[3], c[3];
        Cross(r[s], n, rn);
        MulVec3(st.Iinv, rn, Irn);
        Cross(Irn, r[s], c);
        // K is the inverse effective mass along n at the target: for each body, 1/m plus
        // n·((Iinv(r×n))×r).
        K += 1.0 / st.mass + Dot(n, c);
    }
    const double restitution = 0.0;
    const double dv[3] = {vel[0][0] - vel[1][0], vel[0][1] - vel[1][1], vel[0][2] - vel[1][2]};
    const double vrel = (1.0 + restitution) * Dot(n, dv);
    // The impulse cancels the relative velocity along n at the target; e.g. n·dv of 2 with K 0.5
    // gives -4. A zero K means no impulse.
    const double jm = K != 0.0 ? -vrel / K : 0.0;
    j->dImpulse = jm;
    for (int s = 0; s < 2; ++s) {
        ERigidBodyPhysics* b = bodies[s];
        if (!b) continue;
        // Body A takes +J, body B -J; sleeping bodies take it too.
        const double sign = s == 0 ? 1.0 : -1.0;
        const double J[3] = {sign * jm * n[0], sign * jm * n[1], sign * jm * n[2]};
        RigidBodyState& st = b->m_State;
        double rJ[3];
        Cross(r[s], J, rJ);
        for (int k = 0; k < 3; ++k) {
            st.P[k] += J[k];
            st.L[k] += rJ[k];
            // Linear velocity follows from the new momentum, and angular velocity from the new L
            // through the stored Iinv.
            st.v[k] = st.P[k] / st.mass;
        }
        MulVec3(st.Iinv, st.L, st.omega);
    }
    return true;
}

void ERigidBodyJointsMgr::MoveBodyTo(ERigidBodyPhysics* body, const double position[3]) {
    if (!body || !position) return;
    RigidBodyState& s = body->m_State;
    double old[3];
    Copy(s.x, old);
    Copy(position, s.x);
    // Called with the new centre in place, before the collision tests.
    body->GatherWorldTriangles(&s, &s, true);
    if (!body->IsCollision(&s, &s, false)) return;
    // E.g. old (0,0,0) and position (2,0,0) with a collision tries (1,0,0); if that also collides,
    // the body goes back to (0,0,0). Velocities are untouched.
    for (int k = 0; k < 3; ++k)
        s.x[k] = old[k] + (position[k] - old[k]) * 0.5;
    if (!body->IsCollision(&s, &s, false)) return;
    Copy(old, s.x);
}

namespace {

// Adds to K what a unit impulse at r from the body's centre, along each
// axis in turn, does to the speed of the body's point there.
void AddPointResponse(const RigidBodyState& s, const double r[3], double K[9]) {
    for (int c = 0; c < 3; ++c) {
        // Column c is the point's speed change for a unit impulse along axis c: e/m plus
        // (Iinv(r×e))×r. Summing this for two bodies gives their relative response.
        const double e[3] = {c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
        double re[3], Ire[3], turn[3];
        Cross(r, e, re);
        MulVec3(s.Iinv, re, Ire);
        Cross(Ire, r, turn);
        for (int k = 0; k < 3; ++k)
            K[k * 3 + c] += e[k] / s.mass + turn[k];
    }
}

// The impulse J at the point p of the body.
void Push(ERigidBodyPhysics* b, const double p[3], const double J[3]) {
    RigidBodyState& s = b->m_State;
    // The same update as in ApplyJointImpulse: momentum, then angular momentum about the centre,
    // then v and omega derived from them.
    const double r[3] = {p[0] - s.x[0], p[1] - s.x[1], p[2] - s.x[2]};
    double rJ[3];
    Cross(r, J, rJ);
    for (int k = 0; k < 3; ++k) {
        s.P[k] += J[k];
        s.L[k] += rJ[k];
        s.v[k] = s.P[k] / s.mass;
    }
    MulVec3(s.Iinv, s.L, s.omega);
}

} // namespace

void ERigidBodyJointsMgr::StopAnchor(ERigidBodyPhysics* body, const double anchor[3],
                                     ERigidBodyPhysics* holder) {
    // A body without positive mass, NaN included, is left alone.
    if (!(body->m_State.mass > 0.0)) return;
    // An inactive or massless holder counts as fixed: its held velocity stays zero and it adds no
    // response.
    if (holder && !(holder->m_bActive && holder->m_State.mass > 0.0)) holder = nullptr;
    double v[3], held[3] = {};
    PointVelocity(body, anchor, v);
    if (holder) PointVelocity(holder, anchor, held);
    const double dv[3] = {v[0] - held[0], v[1] - held[1], v[2] - held[2]};
    double K[9] = {}, Kinv[9];
    const double* x = body->m_State.x;
    const double r[3] = {anchor[0] - x[0], anchor[1] - x[1], anchor[2] - x[2]};
    AddPointResponse(body->m_State, r, K);
    if (holder) {
        const double* y = holder->m_State.x;
        const double rh[3] = {anchor[0] - y[0], anchor[1] - y[1], anchor[2] - y[2]};
        AddPointResponse(holder->m_State, rh, K);
    }
    // A singular K gives no stop.
    if (!InvertMatrix3(K, Kinv)) return;
    double J[3];
    // J solves K J = dv, so -J on the body and +J on the holder bring the relative anchor velocity
    // to zero; e.g. r zero, mass 2, no holder: K is 0.5I, dv (0,-3,0) gives J (0,-6,0), and the
    // body takes (0,6,0) and stops.
    MulVec3(Kinv, dv, J);
    const double back[3] = {J[0], J[1], J[2]};
    for (double& c : J)
        c = -c;
    Push(body, anchor, J);
    if (holder) Push(holder, anchor, back);
}

void ERigidBodyJointsMgr::ProjectPositions(ObjectRecord* const* objects, ERigidBodyPhysics* const* bodies,
                                           uint32_t count) {
    // Lower levels go first, so the bodies they hold follow targets already moved; bodies at level
    // NUM_LEVELS or above are not projected.
    for (uint32_t level = 0; level < NUM_LEVELS; ++level)
        for (uint32_t i = 0; i < count; ++i) {
            ERigidBodyPhysics* body = bodies[i];
            if (!objects[i] || !body || !body->m_bActive || body->m_dwLevel != level) continue;
            int moved = 0;
            // Stops at the first null, relying on the packed list.
            for (int e = 0; e < ERigidBodyPhysics::MAX_JOINTS && body->m_pJoints[e]; ++e) {
                RigidBodyJoint& j = *body->m_pJoints[e];
                if (j.dwKind != 0 || !j.bAwake) continue;
                const double* point = nullptr;
                if (body == j.pBodyA) {
                    // A side moves only when it is strictly above the other body; at equal levels
                    // neither moves, and a side joined to a bodiless object always moves.
                    if (j.pBodyB && j.pBodyA->m_dwLevel <= j.pBodyB->m_dwLevel) continue;
                    point = j.vPointA;
                } else if (body == j.pBodyB) {
                    if (j.pBodyA && j.pBodyB->m_dwLevel <= j.pBodyA->m_dwLevel) continue;
                    point = j.vPointB;
                } else {
                    continue;
                }
                // Only the first qualifying joint moves the body, by translation alone; e.g.
                // centre (5,0,0), point (6,0,0) and target (6,1,0) give (5,1,0). Later joints only
                // refresh geometry.
                if (moved == 0) {
                    double to[3];
                    for (int k = 0; k < 3; ++k)
                        to[k] = body->m_State.x[k] + (j.vTarget[k] - point[k]);
                    MoveBodyTo(body, to);
                }
                ++moved;
                // Only the joints of the moved body see a change.
                for (int f = 0; f < ERigidBodyPhysics::MAX_JOINTS && body->m_pJoints[f]; ++f)
                    if (body->m_pJoints[f]->bAwake) UpdateJointGeometry(*body->m_pJoints[f]);
            }
        }
}

void ERigidBodyJointsMgr::StopAnchors() {
    // Each stop disturbs the joints of the holder it pushes back: a few
    // sweeps settle a chain.
    for (int sweep = 0; sweep < STOP_SWEEPS; ++sweep)
        for (uint32_t i = 0; i < m_dwHighWater; ++i) {
            RigidBodyJoint& j = m_Joints[i];
            if (!j.bInUse || !j.bAwake || j.dwKind != 0) continue;
            ERigidBodyPhysics* A = j.pBodyA;
            ERigidBodyPhysics* B = j.pBodyB;
            // The side the projection moves (both at equal levels).
            const bool movesA = A && (!B || A->m_dwLevel >= B->m_dwLevel);
            ERigidBodyPhysics* body = movesA ? A : B;
            if (!body || !body->m_bActive) continue;
            // The holder is the other side's body, or null for a fixed object, which StopAnchor
            // treats as still.
            StopAnchor(body, j.vTarget, movesA ? B : A);
        }
}

uint32_t ERigidBodyJointsMgr::ListObjects() {
    // Each pass takes a new stamp, so older stamps stop counting without the array being cleared.
    if (++m_dwPass == 0) { // the stamps wrapped: none may look listed
        std::memset(m_dwListedInPass, 0, sizeof m_dwListedInPass);
        m_dwPass = 1;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_dwHighWater; ++i) {
        const RigidBodyJoint& j = m_Joints[i];
        if (!j.bInUse || !j.bAwake) continue;
        for (ObjectRecord* h : {j.hObjectA, j.hObjectB}) {
            // Objects without a valid slot index are not listed.
            if (!h || h->iIndex < 0 || h->iIndex >= EEngine::MAX_OBJECTS) continue;
            uint32_t& stamp = m_dwListedInPass[h->iIndex];
            if (stamp == m_dwPass) continue;
            stamp = m_dwPass;
            // Each awake joint adds at most two entries, so n stays within MAX_LISTED.
            m_hListed[n] = h;
            // This may be null for a bodiless side; Update skips those entries.
            m_pListed[n] = BodyOf(h);
            ++n;
        }
    }
    return n;
}

void ERigidBodyJointsMgr::Update() {
    if (UpdateGeometry() == 0) return;
    const uint32_t n = ListObjects();
    // Projection and stops run only when switched on; the joint impulses follow either way.
    if (m_bProjectionOn) {
        ProjectPositions(m_hListed, m_pListed, n);
        StopAnchors();
    }
    for (uint32_t i = 0; i < m_dwHighWater; ++i) {
        RigidBodyJoint& j = m_Joints[i];
        if (j.bInUse && j.bAwake && j.dwKind == 0) ApplyJointImpulse(&j);
    }
    for (uint32_t i = 0; i < n; ++i) {
        ERigidBodyPhysics* body = m_pListed[i];
        const EMesh* mesh = m_hListed[i]->Mesh();
        if (!body) continue;
        RigidBodyState& s = body->m_State;
        if (mesh)
            for (const math::Vec3& corner : mesh->m_vWorldCorners) {
                const double c[3] = {corner.x, corner.y, corner.z};
                double vc[3];
                PointVelocity(body, c, vc);
                const double speed = Length(vc);
                // Each mesh corner takes an impulse against its velocity, scaled by DAMPING and by
                // the speed capped at the body's fJointDamping; e.g. speed 10 with fJointDamping 2
                // gives J = -0.002·vc, of size 0.02.
                const double limit = std::fmin(speed, double(body->m_Params.fJointDamping));
                const double J[3] = {-DAMPING * limit * vc[0], -DAMPING * limit * vc[1],
                                     -DAMPING * limit * vc[2]};
                body->ApplyImpulse(c, J);
            }
        const double spin = Length(s.omega);
        // E.g. a spin of 10 is halved to MAX_SPIN 5; L is rebuilt from the capped omega, because
        // otherwise the next omega derived from L would undo the cap.
        if (spin > MAX_SPIN) {
            for (double& w : s.omega)
                w *= MAX_SPIN / spin;
            // L = R Ibody R^T omega.
            double RtW[3], IRtW[3];
            for (int r = 0; r < 3; ++r)
                RtW[r] = s.R[r] * s.omega[0] + s.R[3 + r] * s.omega[1] + s.R[6 + r] * s.omega[2];
            MulVec3(s.Ibody, RtW, IRtW);
            MulVec3(s.R, IRtW, s.L);
        }
    }
}
