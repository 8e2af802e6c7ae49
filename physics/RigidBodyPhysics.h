// The rigid body of one loose world object, `ERigidBodyPhysics`: its motion in
// double precision, a hull of welded points taken from an invisible
// construction object, and its links to the visible object and its sound.
//
// The simulation (physics/RigidBodySimulation.h) owns one body per slot,
// creates it with Create, integrates it, wakes it and puts it to rest, and
// writes it into saved games with Save and Load.
//
// The body meets the world through triangles (RigidBodyContacts.cpp): the
// world triangles around it are gathered into m_pTrojkaty through the
// simulation's shared buffer, and gathered again only when a move leaves the
// gathered box; the move test and the contact generators intersect them, as
// segments and triangles, with the hull placed at the state asked about. A
// contact list holds at most MAX_CONTACTS; a generator that would add more
// says so once and stops. A hull edge naming a particle the body lacks is
// reported and left out.
//
// Lifetimes: the body owns its particles, hull indices, world-triangle buffer
// (each counted by the allocation tracker), its box finder, its construction
// object and its sounds; Release frees them all. It owns neither the visible
// object nor the joints.
//
// Failure policy: a missing construction object, inertia record or tensor is
// logged and creation goes on; only the special mode, a missing or non-mesh
// object and shape 0 refuse. A mass of 0, below 0 or not a number gives the
// default mass 8.0 (the object's settings keep what the file says).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "app/Orientation.h"
#include "world/ObjectKeys.h"

struct ObjectRecord;
struct Finder;
struct strSound;
struct RigidBodyJoint;
class ERigidBodyRagdoll;

// The whole dynamic state, always copied as one 520-byte block. x, q, P and L
// are the primary values; R, Iinv, v and omega are derived by SetNewState.
struct RigidBodyState {
    static constexpr int NUM_PRIMARY = 13;

    double t;
    double mass;
    double Ibody[9];
    double Ibodyinv[9];
    double x[3];
    double q[4]; // x, y, z, w
    double P[3];
    double L[3];
    double R[9]; // world point = R * body point + x
    double Iinv[9];
    double v[3];
    double omega[3];
    double kept[2]; // the simulation's kinetic energies before a contact response
    double force[3];
    double torque[3];

    // x, q, P, L in that order.
    double* Primary() { return x; }
    const double* Primary() const { return x; }

    // Every value of the block, derived ones included.
    bool AllFinite() const {
        // x * 0 is a signed zero for a finite x and NaN otherwise, whose
        // exponent bits are set. Without a branch the loop runs in vector
        // registers: the check runs several times a frame for every awake body.
        // The exponent is looked at once, in the bits of all products.
        constexpr uint64_t kExponent = 0x7FF0000000000000ull;
        const double* v = &t;
        uint64_t products = 0;
#pragma GCC unroll 4
        for (size_t i = 0; i < sizeof(RigidBodyState) / sizeof(double); ++i)
            products |= std::bit_cast<uint64_t>(v[i] * 0.0);
        return (products & kExponent) == 0;
    }
};
static_assert(sizeof(RigidBodyState) == 520);
static_assert(offsetof(RigidBodyState, L) + 3 * sizeof(double) ==
              offsetof(RigidBodyState, x) + RigidBodyState::NUM_PRIMARY * sizeof(double));

struct RigidBodyParticle {
    // Where the last contact test that met world triangles placed it.
    double vWorld[3] = {};
    double vBody[3] = {};
    // Scratch of the edge contacts: the world point one unit further out
    // from the body's centre.
    double vPushed[3] = {};
    uint8_t bContact = 0;
};

// One world triangle near the body, widened to doubles.
struct RigidBodyTriangle {
    double v0[3], v1[3], v2[3];
    double n[3];
    double vMin[3], vMax[3];
    // (v1 - v0) x (v2 - v0), the plane the crossing tests take, and whether
    // they count the triangle degenerate (never crossed).
    double vPlane[3];
    ObjectRecord* hOwner;
    uint32_t dwMark;
    uint32_t bDegenerate;
};
// Held in zero pages: zero bytes are its cleared value.
static_assert(std::is_trivially_copyable_v<RigidBodyTriangle>);

// One contact of a body with the world. The normal points from the world
// (object B) towards the body (object A); the edge directions are set for
// edge/edge contacts only; the last two fields are the simulation's.
struct RigidBodyContact {
    static constexpr uint32_t VERTEX_FACE = 1;
    static constexpr uint32_t EDGE_EDGE = 2;

    uint32_t dwType;
    ObjectRecord* hObjectA; // the body's construction object
    ObjectRecord* hObjectB; // the world triangle's object, null for the static world
    double p[3];
    double n[3];
    double ea[3], eb[3];
    double dRelativeSpeed;
    double vTangent[3];
};

// The simulation's contact lists: a count and the records.
struct RigidBodyContactList {
    static constexpr uint32_t MAX_CONTACTS = 100;
    uint32_t dwNumContacts = 0;
    RigidBodyContact Contacts[MAX_CONTACTS];
};

// True when enabled and some contact of the list lies closer than 1.5 to the
// point.
bool IsNearContact(bool enabled, const RigidBodyContactList* list, const double point[3]);

class ERigidBodyPhysics {
  public:
    static constexpr uint32_t MAX_TRIANGLES = 1000;
    static constexpr size_t TRIANGLE_TABLE_BYTES = MAX_TRIANGLES * sizeof(RigidBodyTriangle);
    static constexpr int MAX_JOINTS = 50;
    static constexpr int MAX_EXCLUDED = 25;
    static constexpr size_t SAVE_BLOCK_SIZE = 3044;
    static constexpr double GRAVITY = -9.81 * 64.0;
    static constexpr double MAX_INTEGRATION_ERROR = 0.08;
    static constexpr float DEFAULT_MASS = 8.0f;
    // An active body younger than this is not woken again by KeepAwake.
    static constexpr double KEEP_AWAKE_AGE = 3.0;
    // A not-important body is not woken while this many bodies are awake.
    static constexpr uint32_t NOT_IMPORTANT_ACTIVE_LIMIT = 6;
    // The margins of triangle gathering: the first gathered box and the
    // swept box whose leaving makes a gathering again.
    static constexpr float GATHER_MARGIN = 4.0f;
    static constexpr float REFRESH_MARGIN = 1.0f;

    ERigidBodyPhysics();
    virtual ~ERigidBodyPhysics() { Release(); }
    ERigidBodyPhysics(const ERigidBodyPhysics&) = delete;
    ERigidBodyPhysics& operator=(const ERigidBodyPhysics&) = delete;

    bool Create(ObjectRecord* h);
    bool Init();
    void Release();

    void GetObject(ObjectRecord** out) const;
    void GetConstructionObject(ObjectRecord** out) const;
    void GetFinder(Finder** out) const;

    void Activate();
    void KeepAwake();
    void Deactivate();
    // Puts the state's pose on the construction object and, with
    // `visibleToo`, on the visible object; otherwise the visible object's
    // write waits for WritePendingVisible, which places it at the pose of
    // the last call. An object that has the pose already is left alone.
    void UpdateObject(bool visibleToo = true);
    // UpdateObject again for a body whose state has not changed since its
    // last call: only what that call left owed (the visible object's write
    // when `visibleToo`) and the sound's timers.
    void UpdateUnmoved(bool visibleToo);
    void WritePendingVisible();
    bool IsVisiblePending() const { return m_bVisiblePending != 0; }
    void StopMomentum();

    // The 3044-byte block, raw on the stream.
    void Save(std::FILE* f) const;
    void Load(std::FILE* f);
    // The same block in memory. ReadBlock takes any bytes; IsBlockSound tells
    // whether they are a body that can move: in use, every number finite and
    // a mass above 0.
    void WriteBlock(uint8_t* block) const;
    void ReadBlock(const uint8_t* block);
    static bool IsBlockSound(const uint8_t* block);

    // R and Iinv as the last derivation made them from the unit q and Ibodyinv
    // compared bit for bit: a body that does not turn derives the same ones
    // at every step.
    struct DerivedRotation {
        uint8_t bValid = 0;
        double q[4];
        double Ibodyinv[9];
        double R[9];
        double Iinv[9];
    };
    // Derives v, the unit q, R, Iinv and omega of any state; with a memo,
    // R and Iinv come from it when its q and Ibodyinv are the state's.
    static void SetNewState(RigidBodyState* s, DerivedRotation* memo = nullptr);
    void ComputeDerivative(double time, double out[RigidBodyState::NUM_PRIMARY]);
    // The same of any state: its force and torque are set on the way.
    static void Derivative(RigidBodyState* s, double out[RigidBodyState::NUM_PRIMARY]);
    // The state reached from t0 towards t1 in out (two half steps, or one
    // shorter step when adaptive and the error estimate is too large); the
    // body's own state is unchanged. False, out untouched, for a body not in
    // use or t1 before t0.
    bool Integrate(double t0, double t1, RigidBodyState* out, bool adaptive);
    void GetState(RigidBodyState* out) const;
    void SetState(const RigidBodyState* in, bool derive);
    void ApplyImpulse(const double point[3], const double impulse[3]);

    // The hull edge list from the hull's indices (again after they change).
    void BuildHullEdges();

    // ---- World triangles and contacts (RigidBodyContacts.cpp) -----------------------
    // Copies the world triangles around the body placed at both states into
    // m_pTrojkaty: first sets the gathered box anew (grown by GATHER_MARGIN),
    // otherwise it only grows to take both placements.
    void GatherWorldTriangles(const RigidBodyState* a, const RigidBodyState* b, bool first);
    // Gathers again only when the move leaves the gathered box.
    void RefreshWorldTriangles(const RigidBodyState* previous, const RigidBodyState* next);
    void ClearWorldTriangles() { m_dwNumTriangles = 0; }
    // Whether the move, or the body at the new state, meets a world triangle.
    bool IsCollision(const RigidBodyState* previous, const RigidBodyState* next, bool verbose);
    // Vertex/face and edge/edge contacts of the body at the new state.
    void TestCollisions_NOWA_KONCEPCJA(const RigidBodyState* previous, const RigidBodyState* next,
                                       bool* found, RigidBodyContactList* list, bool verbose);
    // Contacts from the crossings of hull and world edges with the other
    // side's triangles; the fallback of the generator above.
    void TestCollisions(const RigidBodyState* previous, const RigidBodyState* next, bool* found,
                        RigidBodyContactList* list, bool verbose);
    // The normal of the first crossing of the body at the state with the world.
    bool Get_First_Collision_Normal(const RigidBodyState* state, double normal[3], bool verbose);

    // The step-doubling error of two states: the absolute value of one signed
    // sum of the differences of their primary values (not a norm).
    static double IntegrationError(const RigidBodyState& a, const RigidBodyState& b);
    // The error estimate of the last adaptive Integrate (a test and tuning
    // seam); NaN after a call without adaptation, which does not measure it.
    double LastIntegrationError() const { return m_dLastError; }

    uint8_t m_bInUse = 0;
    RigidBodyPhysicsParams m_Params;
    ObjectRecord* m_hObject = nullptr;
    ObjectRecord* m_hConstructionObj = nullptr;
    uint32_t m_dwSlot = 0; // slot index + 1, 0 for none
    uint8_t m_bActive = 0;
    double m_dAge = 0;
    double m_dSleepCountdown = 0;
    uint32_t m_dwSteps = 0;
    uint8_t m_bSoundWaiting = 0;
    double m_dSilenceTimer = 0;
    strSound* m_pSound = nullptr;
    strSound* m_pSound2 = nullptr;
    strSound* m_pSound3 = nullptr;
    double m_dTimers[4] = {}; // the third runs the sound's position, the fourth the simulation's
    RigidBodyState m_State{};
    uint8_t m_bRagdollMember = 0;
    ERigidBodyRagdoll* m_pRagdoll = nullptr;
    RigidBodyJoint* m_pJoints[MAX_JOINTS] = {};
    uint32_t m_dwLevel = 0;
    float m_fScale[3] = {};
    uint32_t m_iNumParticles = 0;
    RigidBodyParticle* m_pParticles = nullptr;
    uint32_t m_dwNumIndices = 0; // hull triangles
    uint32_t* m_pIndices = nullptr;
    // The hull edges the contact tests walk, by their place e in m_pIndices
    // (from corner e to the next corner of its triangle), rising: an edge
    // that two triangles share is walked once, at its first place, since
    // the other place is the same segment the other way round. Each edge is
    // two numbers, its place and the place of its other end. Built with the
    // hull; null walks every place.
    uint32_t m_dwNumHullEdges = 0;
    uint32_t* m_pHullEdges = nullptr;
    double m_vLocalMin[3] = {}, m_vLocalMax[3] = {};
    // The box of the particles where the contact tests last placed them.
    double m_vPlacedMin[3] = {}, m_vPlacedMax[3] = {};
    uint32_t m_dwNumTriangles = 0;
    RigidBodyTriangle* m_pTrojkaty = nullptr;
    float m_vGatheredMin[3] = {}, m_vGatheredMax[3] = {};
    Finder* m_pFinder = nullptr;
    uint8_t m_bExclusionPending = 0;
    uint32_t m_dwNumExcluded = 0;
    ObjectRecord* m_hExcluded[MAX_EXCLUDED] = {};

  private:
    void BuildHull(const char* prefab, uint32_t numVertices, const void* vertices, uint32_t numFaces,
                   const uint16_t* faces, const double size[3]);
    void ComputeInertia(const double size[3]);
    void CheckHull() const;
    void FreeArrays();
    void MarkAwake();
    void SetJointsAwake(uint8_t awake);
    void WritePose(ObjectRecord* h);
    // The body's sound: played again after its silence, and following the
    // body every 0.15 s of its timer.
    void UpdateSound();
    // Contact tests (RigidBodyContacts.cpp).
    void PlaceParticles(const RigidBodyState& s);
    // Whether a world triangle of the object is left out of the body's own.
    bool IsExcludedFromGathering(ObjectRecord* h, ObjectRecord* const player[3]) const;

    double m_dLastError = 0;
    DerivedRotation m_Derived;
    // The pose UpdateObject last derived, and the R and x it came from: a
    // state that has not turned or moved since gives it again unchanged.
    uint8_t m_bPoseCached = 0;
    uint8_t m_bVisiblePending = 0;
    uint8_t m_bPoseOrientation = 0; // m_PoseOrientation built for the pose
    double m_dPoseR[9] = {};
    double m_dPoseX[3] = {};
    float m_fPosePosition[3] = {};
    float m_fPoseQuaternion[4] = {};
    orientation m_PoseOrientation;
};
