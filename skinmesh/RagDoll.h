// The particle ragdoll of a skinned character, `ECharacterRagDoll`: the body
// as up to 160 point particles of equal weight joined by distance
// constraints (rigid links) and self-collision constraints (upper bounds on
// a pair's distance, measured from another pair at activation).
//
// Data: the particles live in fixed slots inside the ragdoll (slot i is the
// i-th particle added; the slots are also a singly linked list in slot
// order). The two constraint kinds are linked lists of records, newest
// first. The solvers never walk the records: each list has a packed table
// whose row k belongs to the k-th record and holds the squared length and
// pointers straight at the two particles' positions. The ragdoll is
// therefore neither copyable nor movable, and only BuildSDCTable and
// BuildSSCDCTable make the tables.
//
// The inner loop (Integrate, SatisfyDistanceConstraints,
// SatisfySelfCollisionConstraints) is single precision throughout: every
// stored value is a float and the file is built without contraction, so
// the same positions give the same bits on every build.
//
// Lifetimes: the ragdoll owns its slots, both lists, both tables and the
// triangle buffer, and holds a finder of the collision manager; Destroy (or
// the destructor) gives all of them back. Every block is counted by the
// allocation tracker under its own label.
//
// Death files (RagDollLoad.cpp): a model's `death` folder holds
// particles.txt, distance_constraints.txt and selfcollision_constraints.txt,
// read through the file cache; 122 particles of fixed names are then bound
// to slots that placement, joint limits and write-back address directly. A
// set lacking any of them is refused, naming the first missing one.
// Activation (same file, placement in RagDollPlacement.cpp) places the
// particles from the owner's animated skeleton, measures rest lengths and
// limits from that pose and starts the clocks.
//
// Joint limits (RagDollLimits.cpp): sixteen members run in a fixed order
// inside every solver iteration keep hinges bending one way and limb boxes
// the right way out; they move positions only, so a correction is also a
// velocity.
//
// Hits (RagDollHits.cpp): a killing shot writes timed impulses for the
// struck regions, which the impulse pass of each sub-step applies; pushes
// move the whole body or one region at once. Arm frames and rigid subtrees
// (RagDollArms.cpp) tell the bone write-back how to twist the arm bones and
// which end bones keep their bind pose.
//
// The step (RagDollStep.cpp, RagDollWorld.cpp, RagDollSkeleton.cpp): each
// update turns the engine's frame time into fixed sub-steps, collides the
// constraint segments with the world triangles gathered around the body,
// marks a start pose that came out twisted, writes the particles back into
// the owner's bones and switches itself off once the body rests.
//
// Save block (RagDollSave.cpp): clocks, flags, impulses and rest history,
// then every particle and constraint by name; loading matches the names
// against the particles and constraints the death files made and applies a
// block only when it is whole.
//
// Failure policy: the 161st particle prints "Too Many Particles In
// RagDoll!" and is refused; a constraint naming a missing particle, or with
// a null name, and a record that cannot be allocated are refused silently
// and change nothing; an empty list has no table and its sweep does nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/math/Types.h"

class ESkinMesh;
struct SkinMeshNode;
struct CollisionTriangle;
struct Finder;

constexpr uint32_t RAGDOLL_NAME_LEN = 64;

// The slots of the particles bound by name (ECharacterRagDoll::kNamedParticles
// holds the names in this order): the head and middle of the pelvis, then per
// side a block of trunk, pelvis, hip, thigh, knee and calf particles and a
// block of upper-arm, elbow and forearm particles.
namespace ragdoll {
inline constexpr uint32_t GLOWA1 = 0; // to glowa8 = 7
inline constexpr uint32_t MIEDNICA5 = 8, MIEDNICA6 = 9;
// The sides' leg and arm blocks.
inline constexpr uint32_t LEG_L = 10, LEG_P = 44, ARM_L = 78, ARM_P = 100;
// Within a leg block (L_miednica2 and 3, P_miednica1 and 4 are its two
// pelvis particles; the thigh numbering skips 7).
inline constexpr uint32_t TULOW1 = 0, MIEDNICA_A = 4, MIEDNICA_B = 5, POLDUPEK1 = 6, UDO1 = 12, KOLANO1 = 20,
                          LYDKA1 = 26;
// Within an arm block.
inline constexpr uint32_t RAMIE1 = 0, LOKIEC1 = 8, PRZEDRAMIE1 = 14;
struct Joint;

// The body regions a hit throws, by their slot of the pending impulses.
enum HitRegion : uint32_t {
    HIT_HEAD,
    HIT_UPPER_TORSO,
    HIT_LOWER_TORSO,
    HIT_LEFT_ARM,
    HIT_RIGHT_ARM,
    HIT_LEFT_LEG,
    HIT_RIGHT_LEG,
    NUM_HIT_REGIONS
};

// The joint limits (RagDollLimits.cpp) are data: sixteen members run in a
// fixed order, each a few planes through three bound particles with the
// pairs tested against them. A hinge pair fires when it points against the
// plane's normal, a volume pair when it points along it; a firing pair is
// collapsed to its midpoint, then pushed apart along the normal by the
// plane's nudge. Slots index the bound particles.
enum class LimitKind : uint8_t { Hinge, Volume };
enum class LimitFlag : uint8_t { None, TorsoCorrected, HeadCorrected };
struct LimitPair {
    uint8_t x, y;
};
struct LimitPlane {
    uint8_t o, a, b; // normal (A - O) x (B - O), not normalised
    uint8_t numPairs;
    LimitPair pairs[6];
    float nudge; // after the midpoint: X -= nudge n, Y += nudge n
};
struct JointLimit {
    const char* name;
    LimitKind kind;
    LimitFlag flag; // raised by every firing test
    uint8_t numPlanes;
    LimitPlane planes[3];
    // Afterwards: head and trunk particles kept at least MIN_HEAD_DISTANCE
    // apart.
    uint8_t numDistances;
    LimitPair distances[4];
};
inline constexpr uint32_t NUM_JOINT_LIMITS = 16;
inline constexpr float MIN_HEAD_DISTANCE = 30.0f;
// The sixteen members in the order every solver iteration runs them.
extern const JointLimit kJointLimits[NUM_JOINT_LIMITS];

// Whether the world collision keeps a triangle by the sums of its edges'
// coordinate differences (V0-V1, V1-V2, V2-V0): small ones and slivers, one
// edge short between two long ones, are left out.
bool KeepsTriangle(float l0, float l1, float l2);
} // namespace ragdoll

// One point of the body.
struct ZParticle {
    char szName[RAGDOLL_NAME_LEN] = {};
    SkinMeshNode* pNode = nullptr; // the skeleton node its file line names, or null
    uint8_t bFlag = 0;
    float fValue = 0;
    char szSecondName[RAGDOLL_NAME_LEN] = {};
    math::Vec3 vPosition;     // world space, y up
    math::Vec3 vPrevPosition; // one sub-step earlier: the difference is the velocity
    // Raised by the world collision when it moved the particle; the next
    // integration then starts it from rest and clears it.
    uint32_t dwContactCount = 0;
    math::Vec3 vSubStepEndPosition;
    math::Vec3 vImpulseStartPosition; // where it stood when the sub-step began
    math::Vec3 vSpare[2];             // carried in the save block
    ZParticle* pNext = nullptr;
};

// A rigid link between two particles.
struct strDistanceConstraint {
    ZParticle* pA = nullptr;
    ZParticle* pB = nullptr;
    float fRestLength = 0;
    float fRestLengthSq = 0;
    float fParams[4] = {}; // first, second, first, second
    uint8_t bFlag = 0;
    int32_t iNumber = 0;
    float fValue = 0;
    char szName[RAGDOLL_NAME_LEN] = {};
    strDistanceConstraint* pNext = nullptr;
};

// An upper bound on the distance of A and B: the distance of C and D at
// activation plus the margin.
struct strSelfCollisionConstraint {
    ZParticle* pA = nullptr;
    ZParticle* pB = nullptr;
    float fLimit = 0;
    float fLimitSq = 0;
    float fParams[2] = {};
    ZParticle* pC = nullptr;
    ZParticle* pD = nullptr;
    float fMargin = 0;
    strSelfCollisionConstraint* pNext = nullptr;
};

// A row of a solver table.
struct strConstraintRow {
    float fLengthSq = 0; // rest length squared, or limit squared
    math::Vec3* pA = nullptr;
    math::Vec3* pB = nullptr;
};

class ECharacterRagDoll {
  public:
    static constexpr int32_t MAX_PARTICLES = 160;
    static constexpr uint32_t NUM_NAMED_PARTICLES = 122;
    static constexpr uint32_t NUM_HIT_IMPULSES = 12;
    static constexpr uint32_t MAX_COLLISION_TRIANGLES = 1000;
    // The drop of one sub-step under gravity, along -y.
    static constexpr float GRAVITY_DROP = float(0.10489729046821594);
    // A span of the pelvis and trunk heights below this lies flat.
    static constexpr float LYING_FLAT_SPAN = 23.0f;
    // The fixed sub-step of the simulation, in seconds.
    static constexpr float STEP_TIME = 0.0215f;
    // The names of the bound particles, in slot order.
    static constexpr const char* kNamedParticles[NUM_NAMED_PARTICLES] = {
        "glowa1",        "glowa2",        "glowa3",        "glowa4",        "glowa5",        "glowa6",
        "glowa7",        "glowa8",        "miednica5",     "miednica6",     "L_tulow1",      "L_tulow2",
        "L_tulow3",      "L_tulow4",      "L_miednica2",   "L_miednica3",   "L_poldupek1",   "L_poldupek2",
        "L_poldupek3",   "L_poldupek4",   "L_poldupek5",   "L_poldupek6",   "L_udo1",        "L_udo2",
        "L_udo3",        "L_udo4",        "L_udo5",        "L_udo6",        "L_udo8",        "L_udo9",
        "L_kolano1",     "L_kolano2",     "L_kolano3",     "L_kolano4",     "L_kolano5",     "L_kolano6",
        "L_lydka1",      "L_lydka2",      "L_lydka3",      "L_lydka4",      "L_lydka5",      "L_lydka6",
        "L_lydka7",      "L_lydka8",      "P_tulow1",      "P_tulow2",      "P_tulow3",      "P_tulow4",
        "P_miednica1",   "P_miednica4",   "P_poldupek1",   "P_poldupek2",   "P_poldupek3",   "P_poldupek4",
        "P_poldupek5",   "P_poldupek6",   "P_udo1",        "P_udo2",        "P_udo3",        "P_udo4",
        "P_udo5",        "P_udo6",        "P_udo8",        "P_udo9",        "P_kolano1",     "P_kolano2",
        "P_kolano3",     "P_kolano4",     "P_kolano5",     "P_kolano6",     "P_lydka1",      "P_lydka2",
        "P_lydka3",      "P_lydka4",      "P_lydka5",      "P_lydka6",      "P_lydka7",      "P_lydka8",
        "L_ramie1",      "L_ramie2",      "L_ramie3",      "L_ramie4",      "L_ramie5",      "L_ramie6",
        "L_ramie7",      "L_ramie8",      "L_lokiec1",     "L_lokiec2",     "L_lokiec3",     "L_lokiec4",
        "L_lokiec5",     "L_lokiec6",     "L_przedramie1", "L_przedramie2", "L_przedramie3", "L_przedramie4",
        "L_przedramie5", "L_przedramie6", "L_przedramie7", "L_przedramie8", "P_ramie1",      "P_ramie2",
        "P_ramie3",      "P_ramie4",      "P_ramie5",      "P_ramie6",      "P_ramie7",      "P_ramie8",
        "P_lokiec1",     "P_lokiec2",     "P_lokiec3",     "P_lokiec4",     "P_lokiec5",     "P_lokiec6",
        "P_przedramie1", "P_przedramie2", "P_przedramie3", "P_przedramie4", "P_przedramie5", "P_przedramie6",
        "P_przedramie7", "P_przedramie8",
    };

    ECharacterRagDoll();
    ~ECharacterRagDoll();
    ECharacterRagDoll(const ECharacterRagDoll&) = delete;
    ECharacterRagDoll& operator=(const ECharacterRagDoll&) = delete;

    // ---- Particles ----------------------------------------------------------
    // Takes the next slot: the name (cut to 63 characters), the owner's node
    // of that name (none without an owner), flag, value and second name.
    // False with its console line when all 160 slots are in use.
    bool AddParticle(const char* name, const char* nodeName, bool flag, float value, const char* secondName);
    // The first particle of the list with that name (case ignored), or null.
    ZParticle* FindParticle(const char* name) const;
    // The head of the particle list, null while there is none.
    ZParticle* FirstParticle() const { return m_iNumParticles > 0 ? m_pFirstParticle : nullptr; }

    // ---- Constraints --------------------------------------------------------
    bool AddDistanceConstraint(const char* nameA, const char* nameB, float first, float second, bool flag,
                               int32_t number, float value, const char* name);
    // The first record joining the two particles, in either order.
    strDistanceConstraint* FindDistanceConstraint(const char* nameA, const char* nameB) const;
    void FreeDistanceConstraints();
    bool AddSelfCollisionConstraint(const char* nameA, const char* nameB, float first, float second,
                                    const char* nameC, const char* nameD, float margin);
    // The first record bounding the pair A-B, in either order.
    strSelfCollisionConstraint* FindSelfCollisionConstraint(const char* nameA, const char* nameB) const;
    void FreeSelfCollisionConstraints();

    // Rest lengths (limits) from the particles' positions now.
    void ComputeRestLengths();
    void ComputeSelfCollisionDistances();

    // One row per record of the list, pointing at its two positions; the
    // squared lengths are copied in by StoreTableLengths. A rebuild frees the
    // table it replaces.
    void BuildSDCTable();
    void BuildSSCDCTable();
    // Copies each record's squared rest length (squared limit) into its
    // row, in list order, as far as list and table both reach.
    void StoreTableLengths();

    // The buffer the world collision gathers triangles into (count 0);
    // false when it cannot be allocated.
    bool CreateTriangleBuffer();

    // ---- Death files and activation (RagDollLoad.cpp) ------------------------
    // Reads the three files of the folder (backslash-separated) for the
    // owner, binds the named particles and builds the tables. False for a
    // null argument, a missing particles.txt or a set lacking a named
    // particle (its line printed); missing constraint files give none.
    bool Load(const char* folder, ESkinMesh* owner);
    // Each reader: false only for a null path or a file that cannot be
    // opened; lines whose particles do not all exist add nothing.
    bool LoadParticles(const char* path);
    bool LoadDistanceConstraints(const char* path);
    bool LoadSelfCollisionConstraints(const char* path);
    // Binds the 122 named slots; the first missing name, or null when every
    // one is there.
    const char* BindParticles();
    // Starts the simulation from the owner's animated pose: placement, rest
    // lengths and limits into the tables, clocks, impulses, the head's start
    // position, the lying-flat test and the rest history. Nothing without an
    // owner or before the named particles are bound.
    void Activate(float value, bool worldCollision);
    bool IsBound() const { return m_bBound; }

    // ---- Placement from the skeleton (RagDollPlacement.cpp) -------------------
    // The named particles from the owner's bones' world positions, region by
    // region, then every particle at rest (no contact).
    void PlaceParticlesFromPose();

    // ---- Inner loop -----------------------------------------------------------
    // One sub-step of position Verlet with the gravity drop for every slot
    // in use; a particle with contacts restarts from rest.
    void Integrate();
    // One Gauss-Seidel sweep over each table, rows in order, each applied
    // at once.
    void SatisfyDistanceConstraints();
    void SatisfySelfCollisionConstraints();

    // ---- Joint limits (RagDollLimits.cpp) --------------------------------------
    // The sixteen members in their order; each moves positions only, never
    // previous positions. Nothing before the named particles are bound.
    void SatisfyJointLimits();
    // One member, by the routine of its kind.
    void ApplyJointLimit(const ragdoll::JointLimit& limit);

    // ---- Hits and pushes (RagDollHits.cpp) ---------------------------------------
    // A killing shot on the named hit zone (case ignored): replaces every
    // pending impulse with those of the zone's row, scaled by the unit
    // direction and chosen by the time simulated so far; a body lying at
    // activation reacts weakly in its first three seconds. Nothing for a
    // null direction.
    void ApplyHit(const char* zone, const math::Vec3* direction);
    // Moves every particle at once by the vector, cut to 2.5 long.
    void Push(const math::Vec3* v);
    // Move their region's particles by the vector (a particle in two
    // regions moves twice when both act). Nothing for a null vector or
    // before the named particles are bound.
    void PushHead(const math::Vec3* v) { PushRegion(ragdoll::HIT_HEAD, v); }
    void PushUpperTorso(const math::Vec3* v) { PushRegion(ragdoll::HIT_UPPER_TORSO, v); }
    void PushLowerTorso(const math::Vec3* v) { PushRegion(ragdoll::HIT_LOWER_TORSO, v); }
    void PushLeftArm(const math::Vec3* v) { PushRegion(ragdoll::HIT_LEFT_ARM, v); }
    void PushRightArm(const math::Vec3* v) { PushRegion(ragdoll::HIT_RIGHT_ARM, v); }
    void PushLeftLeg(const math::Vec3* v) { PushRegion(ragdoll::HIT_LEFT_LEG, v); }
    void PushRightLeg(const math::Vec3* v) { PushRegion(ragdoll::HIT_RIGHT_LEG, v); }
    void PushRegion(uint32_t region, const math::Vec3* v);

    // ---- Arm frames and rigid subtrees (RagDollArms.cpp) --------------------------
    // The frames of the upper arm and the forearm from the owner's bones'
    // ragdoll positions: the body's side, up and forward axes turned onto
    // the upper arm, then on along the forearm. The left arm turns from the
    // outward side -X, so its first axis points from the elbow to the
    // shoulder. Nothing is written without an owner.
    void ComputeLeftArmFrames(math::Vec3* upperX, math::Vec3* upperY, math::Vec3* upperZ, math::Vec3* foreX,
                              math::Vec3* foreY, math::Vec3* foreZ) const;
    void ComputeRightArmFrames(math::Vec3* upperX, math::Vec3* upperY, math::Vec3* upperZ, math::Vec3* foreX,
                               math::Vec3* foreY, math::Vec3* foreZ) const;
    // Keeps the owner's node, its following siblings and everything below
    // them in their bind pose; nothing for an index outside the node table.
    void MarkRigidSubtree(int32_t node);

    // ---- The step (RagDollStep.cpp) ------------------------------------------------
    // One frame of a dead body: two rounds, each adding the engine's frame
    // time and running up to two fixed sub-steps, each round followed by
    // the start-pose checks; then the rest test. Returns whether the ragdoll
    // still simulates (nothing while inactive).
    bool Update();
    // One round: the world gathered once, the sub-steps (impulses, posture,
    // integration, the solver iterations), time beyond two sub-steps
    // dropped, then the bone write-back. Nothing while no time is owed.
    void Step();
    // First in every sub-step: the pending hit impulses, the leg spread and
    // the cut of every particle's move to 0.8 since the sub-step began.
    void ApplyHitImpulses();
    // Second: a body lying on its side with shoulders and hips facing alike
    // rolls slowly about its trunk and rises a little.
    void CheckPosture();
    // A start pose whose hips, shoulders, calves, trunk, neck and head do not
    // face alike is rejected (only early after activation and unless woken).
    void CheckStartPose();
    // Switches the ragdoll off once its root has come to rest or after 8 s;
    // the clock advances only when the last round stepped.
    bool UpdateSleep();

    // ---- The world around the body (RagDollWorld.cpp) -------------------------------
    // The world triangles in the owner's bounds grown by a tenth, without
    // the player's own (its gathering flag is cleared meanwhile) and without
    // slivers and small ones, into the ragdoll's buffer.
    void GatherWorldTriangles();
    // Every distance constraint against the gathered triangles: a segment
    // crossing one is moved along its normal until it is out, then backed
    // off by halves towards where it came from.
    void CollideWithTriangles();
    // Whether the segment crosses one of the gathered triangles.
    bool RayTest(const math::Vec3& p0, const math::Vec3& p1) const;
    // What came through a gathered triangle from its front since the
    // sub-step began (each particle's move from its impulse start) stops
    // where it met it, a little off the surface, with a contact counted: a
    // particle where its move met the triangle's plane; a link that swept
    // over one of the triangle's edges at its point nearest the edge, its
    // ends moved as little as that takes, so it can still tip over the
    // edge. A nearly level link sinking a sub-step's fall pierces nothing
    // at its end positions, so without this it slips under a box's top.
    void StopAtSurfaces();

    // ---- Bone write-back (RagDollSkeleton.cpp) ----------------------------------------
    // The owner's nodes from the particles: each driven node's ragdoll
    // position and, chosen by its up axis, its up offset; the end bones and
    // what hangs below them keep their bind pose.
    void UpdateSkeleton();

    // Whether the fourteen pelvis and trunk particles span less than 23
    // units in height (false when none of them exists).
    bool IsLyingFlat() const;
    // A body struck while lying: simulate again from now. Returns true.
    bool Wake();
    // Frees both lists, both tables and the triangle buffer, gives the
    // finder back to the collision manager and retires the particle slots.
    void Destroy();

    // ---- Save block (RagDollSave.cpp) --------------------------------------------------
    // Fixed fields through the particle count, then 128 bytes a particle, a
    // count and 136 bytes a distance constraint, a count and 136 bytes a
    // self-collision constraint.
    static constexpr size_t SAVE_FIXED_SIZE = 297;
    static constexpr size_t SAVE_PARTICLE_SIZE = 128;
    static constexpr size_t SAVE_CONSTRAINT_SIZE = 136;
    size_t SaveBlockSize() const;
    // Writes the block; nothing for a null file.
    void SaveState(std::FILE* f);
    // Reads a whole block (ragdoll::ReadBlock) and applies it; false, with a
    // console line and nothing applied, when the block is not whole.
    bool LoadState(std::FILE* f);
    // A whole block into the ragdoll: the finder dropped, the fixed fields,
    // each record into the particle or constraint of its names (case
    // ignored; unknown names skipped), the rest values into the tables.
    void ApplyState(const std::vector<uint8_t>& block);

    // ---- Members ----------------------------------------------------------------
    ESkinMesh* m_pSkinMesh = nullptr;
    float m_fActivationParam = 0;
    float m_fSpareFactor = 0;
    float m_fTimeAccumulator = 0;
    uint8_t m_bSpareByte = 0;
    float m_fSpare[2] = {};
    uint8_t m_bWorldCollision = 1;
    float m_fStepTime = 0;
    float m_fSimulatedTime = 0;
    uint8_t m_bSteppedThisFrame = 0;
    ZParticle* m_pFirstParticle = nullptr;
    int32_t m_iNumParticles = 0;
    ZParticle m_Particles[MAX_PARTICLES];
    strDistanceConstraint* m_pDistanceConstraints = nullptr;
    int32_t m_iNumSDC = 0;
    strConstraintRow* m_SDCTable = nullptr;
    strSelfCollisionConstraint* m_pSelfCollisionConstraints = nullptr;
    int32_t m_iNumSSCDC = 0;
    strConstraintRow* m_SSCDCTable = nullptr;
    Finder* m_pCollisionFinder = nullptr;
    uint8_t m_bSpareByte2 = 0;
    uint32_t m_iNumCollisionTriangles = 0;
    CollisionTriangle* m_pCharacterCollisionTrojkaty = nullptr;
    uint32_t m_dwCollisionStamp = 0;
    ZParticle* m_pNamedParticles[NUM_NAMED_PARTICLES] = {};
    math::Vec3* m_pNamedPositions[NUM_NAMED_PARTICLES] = {};
    uint32_t m_dwTorsoCorrected = 0, m_dwHeadCorrected = 0;
    float m_fSpare2 = 0;
    math::Vec3 m_vHitImpulse[NUM_HIT_IMPULSES];
    float m_fHitImpulseTime[NUM_HIT_IMPULSES] = {};
    uint8_t m_bHeadStartFlag = 0; // cleared at activation; carried in the save block
    math::Vec3 m_vHeadStartPosition;
    uint8_t m_bLyingAtStart = 0;
    uint8_t m_bOnSide = 0, m_bSide = 0; // the posture check's state
    uint8_t m_bRejected = 0;            // the start pose was found twisted
    uint8_t m_bWoken = 0;
    uint8_t m_bActive = 0;
    math::Vec3 m_vRestHistory[3]; // oldest first
    double m_dTimeSinceActivation = 0;

  private:
    template <class Field> void ExchangeSaveFields(const Field& field);
    // The position of a named slot (bound).
    math::Vec3& Named(uint32_t slot) const { return *m_pNamedPositions[slot]; }
    // The thirteen placement routines, each writing only its own particles.
    void PlacePelvis();
    void PlaceTorso();
    void PlaceHead();
    void PlaceLeftLeg();
    void PlaceRightLeg();
    void PlaceLeftArm();
    void PlaceRightArm();
    void PlaceLeftElbow();
    void PlaceRightElbow();
    void PlaceLeftHip();
    void PlaceRightHip();
    void PlaceLeftKnee();
    void PlaceRightKnee();
    void PlaceLeg(uint32_t block, const char* thigh, const char* calf, const char* foot);
    void PlaceArm(uint32_t block, bool left, const char* upperArm, const char* forearm, const char* hand);
    void PlaceJoint(const ragdoll::Joint& joint);
    // The joint limits, one routine per kind.
    void LimitHinge(const ragdoll::JointLimit& limit);
    void KeepVolume(const ragdoll::JointLimit& limit);
    void ComputeArmFrames(bool left, math::Vec3* out[6]) const;

    bool m_bBound = false;
    // Whether the slots are still counted by the tracker (until Destroy).
    bool m_bSlotsLive = false;
};

namespace ragdoll {
// What reading a ragdoll's save block from a stream came to.
enum class BlockRead { Whole, EndsEarly, TooManyParticles };
// The block's bytes, delimited by its own counts, read whole into `block`;
// never further than `*left` bytes when `left` is given (and then less what
// was taken). A block the stream or the bound cuts short is not whole.
BlockRead ReadBlock(std::FILE* f, uint64_t* left, std::vector<uint8_t>& block);
const char* BlockReadText(BlockRead r);

// Whether the table's name s begins with `prefix`; it stops at the first
// difference, so that resolving the whole limits table stays well inside the
// compilers' step limits for a constant initialiser.
constexpr bool NameStartsWith(const char* s, std::string_view prefix) {
    for (size_t i = 0; i < prefix.size(); ++i)
        if (s[i] != prefix[i]) return false;
    return true;
}
// The bound slot of a particle name; in a constant table a name that is
// not bound does not build.
constexpr uint8_t NamedSlot(std::string_view name) {
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_NAMED_PARTICLES; ++i) {
        const char* s = ECharacterRagDoll::kNamedParticles[i];
        if (NameStartsWith(s, name) && s[name.size()] == '\0') return uint8_t(i);
    }
    throw "not a bound particle";
}
// The same for a numbered particle, ("L_lydka", 3) for L_lydka3.
constexpr uint8_t NamedSlot(std::string_view prefix, int n) {
    for (uint32_t i = 0; i < ECharacterRagDoll::NUM_NAMED_PARTICLES; ++i) {
        const char* s = ECharacterRagDoll::kNamedParticles[i];
        const size_t k = prefix.size();
        if (NameStartsWith(s, prefix) && s[k] == char('0' + n) && s[k + 1] == '\0') return uint8_t(i);
    }
    throw "not a bound particle";
}
} // namespace ragdoll
