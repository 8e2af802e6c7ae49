// The collision manager, `ECollisionMgr` (global g_CollisionMgr): the
// collision copy of every static-mesh object and the finders that answer
// "which triangles lie in this box?" and "is this object in view?".
//
// Collision copies. A mesh object gets an entry (its collision number, 0 for
// none) holding its vertices and faces in mesh space and in world space, a box
// and a normal per face in both spaces, and face groups of at most 100 faces
// with their own boxes, so that queries reject whole groups first, and a
// tree over those faces for the segment test, built once. The engine
// world adds the entry when it creates the object, refreshes it whenever the
// object's world matrix changes (EMesh::UpdateWorldMatrix) and deletes it with
// the object. World faces follow the object only while its flags have
// FLAG_GATHERING and its flag2 lacks FLAG2_NO_COLLISION; otherwise they keep
// their last refresh (the world box, corners and group boxes always follow).
// The world faces of a refresh are made when next read (GetEntry, or a
// gathering that reaches the object's groups), from the matrix of that
// refresh: a body moved at every step is transformed only when something
// looks at its faces. An entry pointer kept across a move shows the faces of
// before; ask GetEntry again.
// Skinned meshes have no entry; the finders use their world boxes.
//
// Finders. A finder is a box or a projector pyramid kept between frames with a
// touch list: the objects whose boxes meet the volume's box grown by
// TOUCH_MARGIN when the list was last rebuilt. The list is rebuilt only when
// the volume leaves that grown box; moving objects keep their own membership
// current (UpdateObject). Owners keep the Finder pointer and remove it at
// their end.
//
// Failure policy: a full entry table prints its message and the object gets
// no collision faces; a full finder or touch table prints its message and
// refuses (null finder, node not added). Queries never allocate: callers pass
// their own triangle buffers with a maximum count, and a full buffer simply
// stops receiving triangles. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/Orientation.h"
#include "platform/math/Types.h"
#include "platform/os/LazyTable.h"

struct ObjectRecord;

// One world-space triangle handed out by gathering.
struct CollisionTriangle {
    math::Vec3 vVertices[3];
    math::Vec3 vNormal; // unit, or zero for a degenerate triangle
    math::Vec3 vMin, vMax;
    uint32_t dwSpare = 0; // never written by gathering; callers mark triangles with it
    ObjectRecord* hObject = nullptr;
};

// A group of consecutive faces of one mesh subset.
struct CollisionBox {
    math::Vec3 vLocalMin, vLocalMax;
    math::Vec3 vWorldMin, vWorldMax;
    uint32_t dwFirstFace = 0;
    uint32_t dwNumFaces = 0;
    uint8_t bSkip = 0; // the segment test leaves the group out
    uint32_t dwAttribId = 0;
};

// A node of an entry's group tree: boxes over the faces the segment test
// reads (skipped groups are left out), so that a segment reaches its few
// faces without a look at each group. A leaf holds a run of at most eight
// consecutive faces of one group. The root is node 0; the two children of an
// inner node lie side by side from dwIndex, so that one fetch brings both.
struct alignas(32) CollisionGroupNode {
    math::Vec3 vMin, vMax;
    uint32_t dwIndex = 0; // leaf: the group; inner node: the first child
    uint32_t dwInfo = 0;  // leaf: first face << 4 | face count; inner node: split axis << 4

    bool IsLeaf() const { return (dwInfo & 15u) != 0; }
    uint32_t NumFaces() const { return dwInfo & 15u; }
    uint32_t FirstFace() const { return dwInfo >> 4; }
    // Inner node: the first child's faces lie lower along this axis.
    uint32_t Axis() const { return dwInfo >> 4; }
};

// The collision copy of one mesh object. The arrays are owned by the entry.
struct CollisionMeshEntry {
    uint8_t bUsed = 0;
    ObjectRecord* hObject = nullptr;
    math::Vec3 vLocalMin, vLocalMax;
    math::Vec3 vWorldMin, vWorldMax;
    math::Vec3 vWorldCorners[8]; // the local box through the world matrix, BoxCorners order
    uint32_t dwNumVertices = 0;
    math::Vec3* CM_vVerticesLocal = nullptr;
    math::Vec3* CM_vVerticesWorld = nullptr;
    uint32_t dwNumFaces = 0;
    uint16_t* CM_dwFaces = nullptr; // three vertex indices per face
    math::Vec3* CM_vFacesDimMin = nullptr;
    math::Vec3* CM_vFacesDimMax = nullptr;
    math::Vec3* CM_vFaceLocalNormal = nullptr;
    math::Vec3* CM_vFacesAABB_Min = nullptr;
    math::Vec3* CM_vFacesAABB_Max = nullptr;
    math::Vec3* CM_vFaceNormal = nullptr;
    uint32_t dwNumBoxes = 0;
    CollisionBox* pBoxes = nullptr;
    // One group whose local box is the entry's: its world box is the entry's.
    uint8_t bGroupIsEntryBox = 0;
    // World faces owed since a move with the faces following: made from
    // that move's matrix when they are next read.
    mutable uint8_t bWorldFacesOwed = 0;
    math::Matrix mOwedWorld;
    uint32_t dwNumGroupNodes = 0; // 0 when every group is skipped
    CollisionGroupNode* pGroupTree = nullptr;
};

struct TouchNode {
    uint8_t bUsed = 0;
    ObjectRecord* hObject = nullptr;
    TouchNode* pNext = nullptr;
};

struct Finder {
    static constexpr uint32_t KIND_PROJECTOR = 1;
    static constexpr uint32_t KIND_BOX = 2;

    uint8_t bUsed = 0;
    uint32_t dwKind = 0;
    math::Vec3 vPosition; // box: centre; projector: apex
    float fRange = 0;
    orientation Frame;
    float fAngle = 0;
    math::Vec3 vLocalTriangles[8][3]; // projector volume relative to the position: 4 sides, 4 caps
    math::Vec3 vWorldTriangles[8][3];
    math::Vec3 vPlaneNormals[8]; // outward
    math::Vec3 vRelativeMin, vRelativeMax;
    math::Vec3 vMin, vMax;
    math::Vec3 vTouchMin, vTouchMax; // all zero until the first rebuild
    TouchNode* pTouchList = nullptr;
    Finder* pNext = nullptr;
};

class ECollisionMgr {
  public:
    static constexpr int MAX_OBJECTS_IN_COLLISION_MGR = 6144; // entry 0 is never given out
    static constexpr int MAX_FINDERS = 1000;
    static constexpr int MAX_TOUCH_NODES = 15000;
    static constexpr int MAX_OBJECT_SLOTS = 4000; // the engine's object table
    static constexpr uint32_t MAX_FACES_IN_GROUP = 100;
    static constexpr float TOUCH_MARGIN = 65.0f;
    // Object flag bits that collision reads.
    static constexpr uint32_t FLAG_GATHERING = 0x4;
    static constexpr uint32_t FLAG_FACES_IN_MODE0 = 0x8;
    static constexpr uint32_t FLAG_BOX_IN_MODE1 = 0x200;
    static constexpr uint32_t FLAG_BOX_IN_MODE2 = 0x1000;
    static constexpr uint32_t FLAG2_NO_COLLISION = 0x10000;
    static constexpr uint32_t FLAG2_SKIP_IN_MODE2 = 0x100000;

    ECollisionMgr();
    virtual ~ECollisionMgr();
    ECollisionMgr(const ECollisionMgr&) = delete;
    ECollisionMgr& operator=(const ECollisionMgr&) = delete;

    // ---- Collision copies -------------------------------------------------------------
    // Builds the entry of a mesh object with a loaded mesh of at least one face
    // and one vertex (and at most 65535 vertices), then refreshes it.
    void AddObject(ObjectRecord* h);
    // Takes the object out of every touch list, then frees its entry.
    void DeleteObject(ObjectRecord* h);
    // The object's world matrix changed: its finder membership and, for a mesh
    // object, its world data follow. `meshBoxCurrent`: the mesh's world box
    // and corners were just built from that matrix, so that an entry with the
    // mesh's local box takes them as they are.
    void UpdateObject(ObjectRecord* h, bool meshBoxCurrent = false);
    // Stores the box of every attribute range in the loaded mesh.
    void ComputeSubsetBoundingBoxes(ObjectRecord* h);
    // The object's entry, or null.
    const CollisionMeshEntry* GetEntry(const ObjectRecord* h) const;
    int NumEntries() const;

    // ---- Finders ---------------------------------------------------------------------
    // A box finder from its minimum and maximum corner; null when a corner is
    // missing or the table is full.
    Finder* AddBoxFinder(const math::Vec3* min, const math::Vec3* max);
    void MoveBoxFinder(Finder* finder, const math::Vec3* min, const math::Vec3* max);
    // A projector pyramid from the apex along the frame's forward axis, range
    // deep and angle (radians) wide; null when position or frame is missing
    // or the table is full.
    Finder* AddProjectorFinder(const math::Vec3* position, const orientation* frame, float range,
                               float angle);
    void MoveProjectorFinder(Finder* finder, const math::Vec3* position, const orientation* frame,
                             float range, float angle);
    void RemoveFinder(Finder* finder);

    // Appends the world triangles inside a box finder's box after the count
    // triangles already in the buffer, never past maxCount; mode picks faces
    // or box triangles per object (0, 1, 2 or any other value). True when at
    // least one triangle was added; false for a finder of another kind.
    bool GetTrianglesInBoxFinder(Finder* finder, CollisionTriangle* buffer, uint32_t* count,
                                 uint32_t maxCount, int mode);
    // The same through a box finder made and removed for this one query.
    bool GetTrianglesInBox(const math::Vec3* min, const math::Vec3* max, CollisionTriangle* buffer,
                           uint32_t* count, uint32_t maxCount, int mode);
    // Whether the object lies in a projector finder's volume. The box tests
    // are the whole answer at every exactness.
    bool IsObjectInLightFinder(const Finder* finder, ObjectRecord* h, int exactness) const;
    // True when the box meets the projector volume.
    static bool BoxInProjector(const Finder& finder, const math::Vec3& min, const math::Vec3& max);

    uint32_t GetTouchCount(const Finder* finder) const;
    // The object of the node at index from the front, or null.
    ObjectRecord* GetTouchObject(const Finder* finder, uint32_t index) const;
    int NumFinders() const { return m_Finders.iInUse; }
    int NumTouchNodes() const { return m_Touches.iInUse; }

  private:
    // A fixed table of records with a used byte: a new record takes the first
    // free slot below the count, else the next one at the end.
    template <class T, int N> struct SlotTable {
        os::LazyTable<T, N> slots;
        int iCount = 0; // one past the last slot in use
        int iFirstFree = 0;
        int iInUse = 0;
        T* Take();
        void Free(T* record);
    };

    void FreeEntry(CollisionMeshEntry& e);
    static void BuildGroupTree(CollisionMeshEntry& e);
    void ComputeWorldFaces(CollisionMeshEntry& e, bool meshBoxCurrent);
    // The object's entry as it stands (world faces perhaps owed), or null.
    CollisionMeshEntry* FindEntry(const ObjectRecord* h);
    void UpdateObjectInFinders(ObjectRecord* h);
    // Rebuilds the touch list when the volume left its touch box; true when
    // it did.
    bool RefreshTouchList(Finder* finder);
    void ClearTouchList(Finder* finder);
    bool AddTouch(Finder* finder, ObjectRecord* h);
    void RemoveTouch(Finder* finder, ObjectRecord* h);
    void SetBox(Finder* finder, const math::Vec3& min, const math::Vec3& max);
    void SetProjector(Finder* finder, const math::Vec3& position, const orientation& frame, float range,
                      float angle);
    static void BuildProjectorVolume(Finder* finder);
    bool IsTouched(const Finder* finder, const ObjectRecord* h) const;
    int FinderIndex(const Finder* finder) const { return int(finder - m_Finders.slots.data()); }
    // Mirrors the finder's touch box into the table UpdateObjectInFinders
    // scans; a free slot's box is NaN and meets nothing.
    void StoreTouchBox(const Finder* finder);
    void ClearTouchBox(const Finder* finder);

    // Entry, slot and membership tables come zeroed from the system, their
    // pages brought in as slots are used.
    os::LazyTable<CollisionMeshEntry, MAX_OBJECTS_IN_COLLISION_MGR> m_Entries;
    int m_iNumEntries = 0;
    int m_iFirstFreeEntry = 1; // every entry from 1 up to it is used
    SlotTable<Finder, MAX_FINDERS> m_Finders;
    SlotTable<TouchNode, MAX_TOUCH_NODES> m_Touches;
    Finder* m_pFirstFinder = nullptr; // the most recently added
    // A move out of its room tests the object against every finder: their
    // touch boxes lie side by side (minimum x, y, z, maximum x, y, z by
    // finder slot), and
    // membership is a row of finder bits per object slot, so that the test
    // runs four finders at a time and compares 64 of them at once.
    static constexpr int FINDER_WORDS = (MAX_FINDERS + 63) / 64;
    alignas(16) float m_fTouchBoxes[6][MAX_FINDERS];
    os::LazyTable<std::array<uint64_t, FINDER_WORDS>, MAX_OBJECT_SLOTS> m_qwTouchedBy;
    // What an object's box may do without a change of membership: while
    // each of its six bounds (minimum x, y, z, maximum x, y, z) stays within
    // its range, every touch box meets it as it did when the range was set,
    // so most moves cost six comparisons, not a test of every finder. A
    // rebuilt touch box narrows the ranges of the objects it tests; a room
    // of another stamp is void, and a touch box set without the rooms
    // following voids them all.
    struct TouchRoom {
        float fLow[6], fHigh[6];
        uint32_t dwStamp;
    };
    // Narrows the room so that the touch box (minimum x, y, z, maximum x, y,
    // z) meets every box within it as it meets `bounds`, which lie within it.
    static void NarrowRoom(TouchRoom& room, const float bounds[6], const float touch[6], bool meets);
    void VoidRooms() { m_dwRoomStamp = m_dwRoomStamp + 1 == 0 ? 1 : m_dwRoomStamp + 1; }
    os::LazyTable<TouchRoom, MAX_OBJECT_SLOTS> m_Rooms;
    uint32_t m_dwRoomStamp = 1;
    // Finders in the order of their adding: changes of membership are made in
    // list order (newest first), as a walk of the list makes them.
    uint64_t m_qwFinderOrder[MAX_FINDERS] = {};
    uint64_t m_qwNextFinderOrder = 0;
};

extern ECollisionMgr g_CollisionMgr;
