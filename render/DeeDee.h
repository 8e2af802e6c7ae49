// The decorative cockroaches, `DeeDee` (global g_DeeDee): up to 96 small
// mesh objects that the world's actions release in groups and that scurry
// over the floor near the camera in short straight runs with pauses between.
//
// Each cockroach is a world object of its own ("prefabs\obiekty\karaluch.x")
// made at its release and deleted at world close (Destroy). A run heads a
// random way for 64..320 units, stopping 8 short of anything in its way; each
// step of 64 units a second probes the ground ahead and takes the floor it
// finds there, and a step over an edge or a hole ends the run. Only the
// cockroaches within 1280 units of the camera are shown and moved; the
// others freeze hidden where they are.
//
// Failure policy: a full table prints "DeeDee limit overflow!" for every
// cockroach it cannot take; one whose object cannot be made is skipped
// silently; nothing is made while `DrawNotImportant` is off. Main thread only.
#pragma once

#include <cstdint>

#include "platform/math/Types.h"

struct ObjectRecord;

class DeeDee {
  public:
    static constexpr int MAX_COCKROACHES = 96;
    static constexpr const char* MESH_FILE = "prefabs\\obiekty\\karaluch.x";
    // The object's flags: shown (1), and 0x80, 0x100000 and 0x200000; its
    // second flags 0x38010000.
    static constexpr uint32_t FLAGS = 0x300081;
    static constexpr uint32_t FLAGS2 = 0x38010000;
    static constexpr uint32_t FLAG_SHOWN = 0x1;
    // Shown and moved up to this far from the camera.
    static constexpr float VIEW_DISTANCE = 1280.0f;
    static constexpr float SPEED = 64.0f;
    // A run's length: RUN_BASE plus up to RUN_SPREAD.
    static constexpr float RUN_BASE = 64.0f;
    static constexpr float RUN_SPREAD = 256.0f;
    // The obstacle probe runs this high; an obstacle nearer than
    // MIN_CLEARANCE drops the run, any other cuts it OBSTACLE_MARGIN short.
    static constexpr float PROBE_HEIGHT = 8.0f;
    static constexpr float MIN_CLEARANCE = 16.0f;
    static constexpr float OBSTACLE_MARGIN = 8.0f;
    // The pause of a dropped run, and the longest between runs.
    static constexpr float BLOCKED_PAUSE = 0.1f;
    static constexpr float MAX_PAUSE = 2.0f;
    // The ground probe from this far above the step to this far below it;
    // the body stands this far above the ground.
    static constexpr float GROUND_ABOVE = 3.0f;
    static constexpr float GROUND_BELOW = 8.0f;
    static constexpr float STANDING = 1.0f;

    struct Slot {
        bool bUsed = false;
        ObjectRecord* hObject = nullptr;
        math::Vec3 vPosition;
        math::Vec3 vDirection; // unit, horizontal
        float fRemaining = 0;  // of the current run
        bool bRunning = false;
        float fPause = 0; // seconds left
    };

    virtual ~DeeDee() = default;

    // Releases count cockroaches at the position raised by STANDING.
    void SpawnGroup(const math::Vec3& position, int count);
    // One cockroach at the position, in the first free slot.
    void Spawn(const math::Vec3& position);
    // The game's update: the ones near the camera shown and moved.
    void Update();
    // World close: every cockroach's object deleted, every slot free.
    void Destroy();

    // A new heading and run for the slot, cut short by what is ahead.
    void PickRun(Slot& s);
    // Shows (true) or hides the slot's object by its distance from the eye.
    bool UpdateVisibility(Slot& s, const math::Vec3& eye);
    // One step of the run or the pause.
    void Move(Slot& s);

    int CountInUse() const;

    Slot m_Slots[MAX_COCKROACHES];
    float m_fFrameTime = 0;
};

extern DeeDee g_DeeDee;
