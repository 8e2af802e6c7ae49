/*
 * Keeps a fixed table of cockroach slots, each owning one world object. Spawn fills the first free
 * slot and PickRun gives it a heading and a run length. Update, once a frame, takes the engine's
 * frame time, frees slots whose object the world deleted, and lets UpdateVisibility show the near
 * ones, which Move then advances, while the far ones are hidden and left unmoved. Move alternates
 * a run, which follows the ground step by step, with a pause whose end calls PickRun again.
 */
#include "render/DeeDee.h"

#include <algorithm>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "platform/math/Math.h"
#include "render/RayTest.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

DeeDee g_DeeDee;

namespace {

// The world ray test as the cockroaches ask it: never their own object,
// leaving out objects of kinds 4, 2, 32 and 16. A hit writes its point over
// `from`.
bool Probe(math::Vec3* from, math::Vec3* to, ObjectRecord* self) {
    return RayTestWorld(from, to, self, 1, nullptr, 1, 1, 0) != 0;
}

} // namespace

void DeeDee::SpawnGroup(const math::Vec3& position, int count) {
    const math::Vec3 raised = position + math::Vec3{0.0f, STANDING, 0.0f};
    // No group can hold more than the table: a larger count only repeats the
    // overflow line.
    const int attempts = std::min(count, MAX_COCKROACHES);
    // A count of zero or less spawns none.
    for (int i = 0; i < attempts; ++i)
        Spawn(raised);
}

void DeeDee::Spawn(const math::Vec3& position) {
    if (!DrawNotImportant) return;
    Slot* free = nullptr;
    for (Slot& s : m_Slots) {
        if (!s.bUsed) {
            free = &s;
            break;
        }
    }
    if (!free) {
        g_Console.Print("DeeDee limit overflow!");
        return;
    }
    const float at[3] = {position.x, position.y, position.z};
    ObjectRecord* h = g_Engine.CreateObject(0, MESH_FILE, FLAGS, FLAGS2, at, nullptr);
    // A null object leaves the slot free for the next spawn.
    if (!h) return;
    *free = Slot();
    free->hObject = h;
    free->vPosition = position;
    free->bUsed = true;
    PickRun(*free);
}

void DeeDee::PickRun(Slot& s) {
    orientation o;
    o.SetDirection(math::Vec3{0.0f, 0.0f, 1.0f});
    o.Rotate(o.up, RandomFloat(math::kTwoPi));
    SetObjectOrientation(s.hObject, o);
    s.vDirection = o.forward;
    // A RandomFloat of 100 gives a run of 164 units.
    float distance = RandomFloat(RUN_SPREAD) + RUN_BASE;
    const math::Vec3 raised = s.vPosition + math::Vec3{0.0f, PROBE_HEIGHT, 0.0f};
    math::Vec3 from = raised, to = raised + s.vDirection * distance;
    // Probe writes the hit point into from: a wall 50 away leaves a 42-unit run, while one 10 away
    // drops the run and Move calls PickRun again after the 0.1-second pause.
    if (Probe(&from, &to, s.hObject)) {
        const float clearance = math::Vec3Distance(raised, from);
        if (clearance < MIN_CLEARANCE) {
            s.bRunning = false;
            s.fPause = BLOCKED_PAUSE;
            return;
        }
        distance = clearance - OBSTACLE_MARGIN;
    }
    s.fRemaining = distance;
    s.bRunning = true;
}

bool DeeDee::UpdateVisibility(Slot& s, const math::Vec3& eye) {
    ObjectRecord* h = s.hObject;
    const bool shown = (h->dwFlags & FLAG_SHOWN) != 0;
    if (math::Vec3Distance(eye, s.vPosition) <= VIEW_DISTANCE) {
        if (!shown) SetObjectFlags(h, FLAG_SHOWN, FLAG_SHOWN);
        return true;
    }
    if (shown) SetObjectFlags(h, 0, FLAG_SHOWN);
    return false;
}

void DeeDee::Move(Slot& s) {
    if (!s.bRunning) {
        s.fPause -= m_fFrameTime;
        if (s.fPause < 0.0f) PickRun(s);
        return;
    }
    // At 64 units a second, a 0.02-second frame steps 1.28 units.
    const float step = m_fFrameTime * SPEED;
    const math::Vec3 candidate = s.vPosition + s.vDirection * step;
    math::Vec3 ground = candidate + math::Vec3{0.0f, GROUND_ABOVE, 0.0f};
    math::Vec3 below = candidate - math::Vec3{0.0f, GROUND_BELOW, 0.0f};
    bool goesOn = false;
    // Floor found between 3 above and 8 below the step puts the body 1 above it; no hit leaves the
    // position unchanged and ends the run.
    if (Probe(&ground, &below, s.hObject)) {
        s.vPosition = ground + math::Vec3{0.0f, STANDING, 0.0f};
        SetObjectPosition(s.hObject, s.vPosition);
        // An overrunning last step is still taken: with 1.0 left and a step of 1.28 the cockroach
        // moves, then pauses.
        if (step <= s.fRemaining) {
            s.fRemaining -= step;
            goesOn = true;
        }
    }
    if (!goesOn) {
        s.bRunning = false;
        s.fPause = RandomFloat(MAX_PAUSE);
    }
}

void DeeDee::Update() {
    m_fFrameTime = g_Engine.m_fFrameTime;
    const math::Vec3 eye = g_Camera.GetPosition();
    for (Slot& s : m_Slots) {
        if (!s.bUsed) continue;
        // The world may have deleted the object (a wipe-out): the slot goes.
        if (!s.hObject || !s.hObject->bUsed) {
            s = Slot();
            continue;
        }
        if (UpdateVisibility(s, eye)) Move(s);
    }
}

void DeeDee::Destroy() {
    for (Slot& s : m_Slots) {
        if (s.hObject && s.hObject->bUsed) g_Engine.DeleteObject(s.hObject);
        s = Slot();
    }
}

int DeeDee::CountInUse() const {
    return int(std::count_if(std::begin(m_Slots), std::end(m_Slots), [](const Slot& s) { return s.bUsed; }));
}
