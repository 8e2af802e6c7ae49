// The ragdoll's joint limits: hinges that keep knees, hips and elbows from
// bending the wrong way and boxes that keep the limbs' volumes from turning
// inside out. The members are one table, in the order every solver
// iteration runs them; the particles are resolved to their bound slots at
// compile time, so a misspelt name does not build.
#include <initializer_list>
#include <string_view>

#include "skinmesh/RagDoll.h"

using math::Vec3;

namespace {

using namespace ragdoll;

// Two particle names; the first becomes a pair's x, the point tested or moved, and the second its
// y, the point it is measured from (for distances, the head and the trunk particle).
struct Names {
    std::string_view x, y;
};
// Two corner numbers of one box, which Face turns into NamedSlot(prefix, number).
struct Numbers {
    int x, y;
};

// Builds one plane from o, a and b, whose normal is (a - o) x (b - o), plus the pairs tested
// against it; numPairs starts at zero and counts the pairs appended. The nudge defaults to 0, so a
// corrected pair collapses to one point unless a nudge is given.
constexpr LimitPlane Plane(std::string_view o, std::string_view a, std::string_view b,
                           std::initializer_list<Names> pairs, float nudge = 0) {
    LimitPlane p{NamedSlot(o), NamedSlot(a), NamedSlot(b), 0, {}, nudge};
    for (const Names& n : pairs)
        p.pairs[p.numPairs++] = {NamedSlot(n.x), NamedSlot(n.y)};
    return p;
}

// A face of a numbered box and its four edges leaving it (off, on).
constexpr LimitPlane Face(std::string_view prefix, int o, int a, int b, std::initializer_list<Numbers> edges,
                          float nudge = 0) {
    LimitPlane p{NamedSlot(prefix, o), NamedSlot(prefix, a), NamedSlot(prefix, b), 0, {}, nudge};
    for (const Numbers& e : edges)
        p.pairs[p.numPairs++] = {NamedSlot(prefix, e.x), NamedSlot(prefix, e.y)};
    return p;
}

// Takes a copy of a plane and appends more pairs after the ones it already has, so one side's face
// can gain pairs without changing the shared CalfFace.
constexpr LimitPlane With(LimitPlane p, std::initializer_list<Names> pairs) {
    for (const Names& n : pairs)
        p.pairs[p.numPairs++] = {NamedSlot(n.x), NamedSlot(n.y)};
    return p;
}

constexpr JointLimit Member(const char* name, LimitKind kind, std::initializer_list<LimitPlane> planes,
                            LimitFlag flag = LimitFlag::None, std::initializer_list<Names> distances = {}) {
    // Starts with no planes and no distances. The flag defaults to None, so a member reports its
    // corrections only when given a flag, and only the head box passes distance pairs.
    JointLimit m{name, kind, flag, 0, {}, 0, {}};
    for (const LimitPlane& p : planes)
        m.planes[m.numPlanes++] = p;
    for (const Names& n : distances)
        m.distances[m.numDistances++] = {NamedSlot(n.x), NamedSlot(n.y)};
    return m;
}

constexpr LimitKind Hinge = LimitKind::Hinge, Volume = LimitKind::Volume;
// How far a collapsed pair is pushed apart, in units of the plane's normal:
// the torso's first plane a quarter as far as its second.
constexpr float kTorsoNudge1 = 0.00125f, kTorsoNudge2 = 0.005f, kThighNudge = 0.004f;

// The calf and thigh boxes are the same on both sides but for the right
// calf's knee pairs.
constexpr LimitPlane CalfFace(std::string_view lydka, int plane) {
    // Any plane number other than 0 or 1 falls to the default and gives the third face.
    switch (plane) {
    case 0:
        return Face(lydka, 8, 7, 1, {{3, 1}, {4, 2}, {6, 7}, {5, 8}});
    case 1:
        return Face(lydka, 1, 2, 3, {{8, 1}, {7, 2}, {6, 4}, {5, 3}});
    default:
        return Face(lydka, 2, 7, 4, {{1, 2}, {8, 7}, {5, 6}, {3, 4}});
    }
}
// All three thigh faces carry kThighNudge, so a corrected thigh pair is left slightly apart, not
// at one point.
constexpr JointLimit Thigh(const char* name, std::string_view udo) {
    return Member(name, Volume,
                  {Face(udo, 5, 6, 9, {{1, 9}, {2, 8}, {4, 6}, {3, 5}}, kThighNudge),
                   Face(udo, 9, 8, 1, {{5, 9}, {6, 8}, {4, 2}, {3, 1}}, kThighNudge),
                   Face(udo, 8, 6, 2, {{9, 8}, {5, 6}, {3, 4}, {1, 2}}, kThighNudge)});
}

} // namespace

namespace ragdoll {

// constinit fixes the table at compile time. The hinges come first and the volume boxes after
// them, so each box works on positions the hinges have already moved in the same pass.
constinit const JointLimit kJointLimits[NUM_JOINT_LIMITS] = {
    Member("LimitLeftKnee", Hinge,
           {Plane("L_udo4", "L_udo3", "L_udo2", {{"L_kolano1", "L_udo1"}, {"L_kolano2", "L_udo2"}}),
            Plane("L_udo4", "L_udo3", "L_kolano2", {{"L_kolano3", "L_kolano1"}, {"L_kolano4", "L_kolano2"}}),
            Plane("L_kolano5", "L_kolano6", "L_kolano4",
                  {{"L_lydka1", "L_kolano3"}, {"L_lydka2", "L_kolano4"}})}),
    Member("LimitRightKnee", Hinge,
           {Plane("P_udo4", "P_udo3", "P_udo2", {{"P_kolano1", "P_udo1"}, {"P_kolano2", "P_udo2"}}),
            Plane("P_udo4", "P_udo3", "P_kolano2", {{"P_kolano3", "P_kolano1"}, {"P_kolano4", "P_kolano2"}}),
            Plane("P_kolano5", "P_kolano6", "P_kolano4",
                  {{"P_lydka1", "P_kolano3"}, {"P_lydka2", "P_kolano4"}})}),
    Member("LimitLeftHip", Hinge,
           {Plane("L_miednica3", "miednica6", "L_miednica2",
                  {{"L_poldupek2", "L_miednica3"}, {"L_poldupek1", "miednica6"}, {"L_udo9", "miednica5"}}),
            Plane("L_poldupek4", "L_poldupek3", "L_udo8",
                  {{"L_udo6", "L_poldupek4"}, {"L_udo5", "L_poldupek3"}})}),
    // Not the left hip's mirror: it tests udo8 where the left tests udo9.
    Member("LimitRightHip", Hinge,
           {Plane("miednica6", "P_miednica4", "miednica5",
                  {{"P_poldupek2", "miednica6"}, {"P_poldupek1", "P_miednica4"}, {"P_udo8", "miednica5"}}),
            Plane("P_poldupek4", "P_poldupek3", "P_udo8",
                  {{"P_udo6", "P_poldupek4"}, {"P_udo5", "P_poldupek3"}})}),
    Member(
        "LimitLeftElbow", Hinge,
        {Plane("L_ramie6", "L_lokiec1", "L_ramie2", {{"L_lokiec1", "L_ramie7"}, {"L_lokiec2", "L_ramie3"}}),
         Plane("L_lokiec2", "L_ramie2", "L_lokiec1",
               {{"L_lokiec3", "L_lokiec1"}, {"L_lokiec4", "L_lokiec2"}}),
         Plane("L_lokiec4", "L_lokiec5", "L_lokiec3",
               {{"L_przedramie6", "L_lokiec3"}, {"L_przedramie5", "L_lokiec4"}})}),
    Member(
        "LimitRightElbow", Hinge,
        {Plane("P_ramie6", "P_ramie2", "P_lokiec1", {{"P_lokiec1", "P_ramie7"}, {"P_lokiec2", "P_ramie3"}}),
         Plane("P_lokiec2", "P_lokiec1", "P_ramie2",
               {{"P_lokiec3", "P_lokiec1"}, {"P_lokiec4", "P_lokiec2"}}),
         Plane("P_lokiec4", "P_lokiec3", "P_lokiec5",
               {{"P_przedramie6", "P_lokiec3"}, {"P_przedramie5", "P_lokiec4"}})}),
    Member("KeepTorsoBox", Volume,
           {Plane("P_tulow4", "P_tulow1", "L_tulow4",
                  {{"P_tulow2", "P_tulow1"},
                   {"P_tulow3", "P_tulow4"},
                   {"L_tulow2", "L_tulow1"},
                   {"L_tulow3", "L_tulow4"}},
                  kTorsoNudge1),
            Plane("P_tulow2", "L_tulow2", "P_tulow1",
                  {{"P_tulow4", "P_tulow1"},
                   {"P_tulow3", "P_tulow2"},
                   {"L_tulow3", "L_tulow2"},
                   {"L_tulow4", "L_tulow1"}},
                  kTorsoNudge2)},
           LimitFlag::TorsoCorrected),
    Member("KeepHeadBox", Volume,
           {Face("glowa", 4, 1, 3, {{5, 1}, {6, 2}, {7, 3}, {8, 4}}),
            Face("glowa", 5, 6, 1, {{8, 5}, {7, 6}, {3, 2}, {4, 1}}),
            Face("glowa", 6, 7, 2, {{5, 6}, {8, 7}, {4, 3}, {1, 2}})},
           LimitFlag::HeadCorrected,
           {{"glowa5", "P_tulow1"}, {"glowa6", "L_tulow1"}, {"glowa7", "L_tulow4"}, {"glowa8", "P_tulow4"}}),
    Member("KeepLeftCalfBox", Volume,
           {CalfFace("L_lydka", 0), CalfFace("L_lydka", 1), CalfFace("L_lydka", 2)}),
    Thigh("KeepLeftThighBox", "L_udo"),
    // Only the right calf holds its knee's box too.
    Member("KeepRightCalfBox", Volume,
           {CalfFace("P_lydka", 0),
            With(CalfFace("P_lydka", 1), {{"P_kolano6", "P_kolano3"}, {"P_kolano5", "P_kolano4"}}),
            CalfFace("P_lydka", 2)}),
    Thigh("KeepRightThighBox", "P_udo"),
    Member("KeepLeftForearmBox", Volume,
           {Face("L_przedramie", 7, 8, 6, {{4, 7}, {3, 6}, {2, 5}, {1, 8}}),
            Face("L_przedramie", 3, 6, 2, {{4, 3}, {7, 6}, {8, 5}, {1, 2}}),
            Face("L_przedramie", 7, 6, 4, {{1, 4}, {2, 3}, {5, 6}, {8, 7}})}),
    Member("KeepLeftUpperArmBox", Volume,
           {Face("L_ramie", 5, 1, 8, {{6, 5}, {7, 8}, {3, 4}, {2, 1}}),
            Face("L_ramie", 5, 6, 1, {{8, 5}, {7, 6}, {3, 2}, {4, 1}}),
            Face("L_ramie", 8, 7, 5, {{1, 5}, {2, 6}, {3, 7}, {4, 8}})}),
    Member("KeepRightForearmBox", Volume,
           {Face("P_przedramie", 6, 5, 7, {{4, 7}, {3, 6}, {2, 5}, {1, 8}}),
            Face("P_przedramie", 4, 7, 1, {{3, 4}, {6, 7}, {5, 8}, {2, 1}}),
            Face("P_przedramie", 6, 7, 3, {{1, 4}, {2, 3}, {5, 6}, {8, 7}})}),
    Member("KeepRightUpperArmBox", Volume,
           {Face("P_ramie", 5, 8, 1, {{6, 5}, {7, 8}, {3, 4}, {2, 1}}),
            Face("P_ramie", 6, 5, 2, {{8, 5}, {7, 6}, {3, 2}, {4, 1}}),
            Face("P_ramie", 7, 8, 6, {{1, 5}, {2, 6}, {3, 7}, {4, 8}})}),
};

} // namespace ragdoll

namespace {

// (A - O) x (B - O), single precision.
Vec3 Normal(const Vec3& o, const Vec3& a, const Vec3& b) {
    // The normal is not normalized: its length is twice the area of triangle o, a, b, so Along and
    // the nudge scale with the triangle's size. For o = (0,0,0), a = (2,0,0) and b = (0,3,0) the
    // result is (0,0,6).
    const float ax = a.x - o.x, ay = a.y - o.y, az = a.z - o.z;
    const float bx = b.x - o.x, by = b.y - o.y, bz = b.z - o.z;
    return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

// The signed distance from y to x along n, multiplied by n's length; positive when x lies on the
// side n points to.
float Along(const Vec3& x, const Vec3& y, const Vec3& n) {
    return (x.x - y.x) * n.x + (x.y - y.y) * n.y + (x.z - y.z) * n.z;
}

Vec3 Midpoint(const Vec3& x, const Vec3& y) {
    return {(x.x + y.x) * 0.5f, (x.y + y.y) * 0.5f, (x.z + y.z) * 0.5f};
}

} // namespace

void ECharacterRagDoll::SatisfyJointLimits() {
    // BindParticles sets m_bBound only when every named particle was found, so an unbound ragdoll
    // skips all limits instead of reading empty slots.
    if (!m_bBound) return;
    for (const JointLimit& limit : kJointLimits)
        ApplyJointLimit(limit);
}

void ECharacterRagDoll::ApplyJointLimit(const JointLimit& limit) {
    // Checks again so that a direct call for a single member on an unbound ragdoll also does
    // nothing.
    if (!m_bBound) return;
    if (limit.kind == LimitKind::Hinge)
        LimitHinge(limit);
    else
        KeepVolume(limit);
}

void ECharacterRagDoll::LimitHinge(const JointLimit& limit) {
    for (uint32_t i = 0; i < limit.numPlanes; ++i) {
        const LimitPlane& plane = limit.planes[i];
        // Each test sees the moves of the earlier ones, the plane does not.
        const Vec3 n = Normal(Named(plane.o), Named(plane.a), Named(plane.b));
        for (uint32_t k = 0; k < plane.numPairs; ++k) {
            Vec3& x = Named(plane.pairs[k].x);
            Vec3& y = Named(plane.pairs[k].y);
            // A hinge pair must keep x on the normal's side of y (Along at least 0). When x falls
            // behind, both go to their midpoint: for n = (0,0,1), x = (0,0,-1) and y = (0,0,1),
            // Along is -2 and both become (0,0,0). A NaN Along fails the test and leaves the pair
            // alone.
            if (Along(x, y, n) < 0) x = y = Midpoint(x, y);
        }
    }
}

void ECharacterRagDoll::KeepVolume(const JointLimit& limit) {
    bool corrected = false;
    for (uint32_t i = 0; i < limit.numPlanes; ++i) {
        const LimitPlane& plane = limit.planes[i];
        const Vec3 n = Normal(Named(plane.o), Named(plane.a), Named(plane.b));
        // The nudge vector grows with the unnormalized normal, so the gap left depends on the
        // face's size as well as on plane.nudge.
        const Vec3 nudge = n * plane.nudge;
        for (uint32_t k = 0; k < plane.numPairs; ++k) {
            Vec3& x = Named(plane.pairs[k].x);
            Vec3& y = Named(plane.pairs[k].y);
            // The rule is the opposite of the hinge's: a box pair must keep x behind y (Along at
            // most 0). A pair exactly on the plane, or one with a NaN Along, is skipped.
            if (!(Along(x, y, n) > 0)) continue;
            const Vec3 mid = Midpoint(x, y);
            // x and y end up on either side of the midpoint. For n = (0,0,2), nudge 0.004, x =
            // (0,0,1) and y = (0,0,0): Along is 2 and mid is (0,0,0.5), so x becomes (0,0,0.492),
            // y becomes (0,0,0.508), and Along is now -0.032.
            x = mid - nudge;
            y = mid + nudge;
            corrected = true;
        }
    }
    // The flags are only ever set to 1 here, never cleared, and only when at least one pair of
    // this member moved.
    if (corrected) {
        if (limit.flag == LimitFlag::TorsoCorrected) m_dwTorsoCorrected = 1;
        if (limit.flag == LimitFlag::HeadCorrected) m_dwHeadCorrected = 1;
    }
    // The check compares squared lengths, so no square root is taken.
    constexpr float kMinSq = MIN_HEAD_DISTANCE * MIN_HEAD_DISTANCE;
    for (uint32_t i = 0; i < limit.numDistances; ++i) {
        Vec3& head = Named(limit.distances[i].x);
        Vec3& trunk = Named(limit.distances[i].y);
        const Vec3 d = head - trunk;
        const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
        // Only pairs closer than MIN_HEAD_DISTANCE are pushed; a NaN distance fails the test.
        if (!(dd < kMinSq)) continue;
        // Each end moves k·d away from the other, with k between 0 near the limit and 0.5 at zero
        // distance, so the gap becomes |d|·2·kMinSq/(dd + kMinSq). For dd = kMinSq/3, k is 0.25
        // and the gap grows by half. Coincident points have d = 0 and do not move.
        const float k = kMinSq / (dd + kMinSq) - 0.5f;
        const Vec3 move = d * k;
        trunk -= move;
        head += move;
    }
}
