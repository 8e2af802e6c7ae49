// CWeaponMgr::Update and PlaceHeldModel, one frame each, on the arena (no
// device) with the start kit's MP in the hands: the view turns to and fro
// (the lag and the sway work), the aim goes on and off every half second
// (the aim progress, the field of view and the depth of field change), the
// head bobs. Reported in one run:
// - "weapon_vs_animation": the manager's frame over the held model's own
//   animation update (ESkinMesh::Update of the same skinned model);
// - "allocations": heap allocations per frame; good 0.
// BM_KnifeStabFrame: the manager's frame with the knife held in its stab,
// the stab test (the tip's socket and a 128-unit segment test through the
// open arena) on every frame, over the knife arm's own animation update;
// its allocations per frame (good 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "actors/weapons/WeaponMgr.h"
#include "app/Mouse.h"
#include "bench/Allocations.h"
#include "skinmesh/SkinMesh.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace weapon_bench {

namespace {

const math::Vec3 kEye(0, 82.5f, -600);
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kAimEvery = 30; // frames

void BM_WeaponFrame(benchmark::State& state) {
    support::DataCopy data("weapon bench");
    support::EngineWithoutDevice engine;
    if (!g_Engine.StartWorld("worlds\\arena.w")) {
        state.SkipWithError("no arena");
        return;
    }
    CWeaponMgr& w = g_WeaponMgr;
    ObjectRecord* held = w.HeldWeaponModel();
    ESkinMesh* skin = held ? held->SkinMesh() : nullptr;
    if (!skin) {
        state.SkipWithError("no skinned held model in the hands");
        return;
    }
    g_Engine.m_fFrameTime = kFrame;
    w.Update(); // the world's first update repeats the carry-over

    double weaponSeconds = 0, animationSeconds = 0;
    uint64_t allocations = 0, frames = 0;
    float aimSeen = 0;
    for (auto _ : state) {
        const float t = float(frames) * kFrame;
        g_Mouse.m_State.yaw = 0.6 * std::sin(t * 3.0f);
        if (frames % kAimEvery == 0) w.ToggleAim();
        orientation view;
        view.InitYawPitchRoll(float(g_Mouse.m_State.yaw), -0.1f, 0.0f);
        const float bobSide = 0.5f * std::sin(t * 5.0f), bobUp = 0.3f * std::sin(t * 10.0f);

        const uint64_t before = g_Allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        w.Update();
        w.PlaceHeldModel(kEye, view, bobSide, bobUp);
        const auto t1 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load() - before;
        skin->Update();
        const auto t2 = std::chrono::steady_clock::now();
        weaponSeconds += std::chrono::duration<double>(t1 - t0).count();
        animationSeconds += std::chrono::duration<double>(t2 - t1).count();
        aimSeen = std::max(aimSeen, w.m_fAimProgress);
        ++frames;
    }
    state.counters["weapon_vs_animation"] = weaponSeconds / animationSeconds;
    state.counters["weapon_us"] = weaponSeconds / double(frames) * 1e6;
    state.counters["animation_us"] = animationSeconds / double(frames) * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    state.counters["aim_reached"] = aimSeen;
    g_Engine.DeleteWorldObjects(true);
}
BENCHMARK(BM_WeaponFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_KnifeStabFrame(benchmark::State& state) {
    support::DataCopy data("knife bench");
    support::EngineWithoutDevice engine;
    if (!g_Engine.StartWorld("worlds\\arena.w")) {
        state.SkipWithError("no arena");
        return;
    }
    CWeaponMgr& w = g_WeaponMgr;
    ESkinMesh* skin = w.m_hKnifeArm ? w.m_hKnifeArm->SkinMesh() : nullptr;
    if (!skin) {
        state.SkipWithError("no knife arm");
        return;
    }
    g_Engine.m_fFrameTime = kFrame;
    w.Update();
    orientation view;
    view.InitYawPitchRoll(0.0f, 0.0f, 0.0f);
    w.m_dwKnife = CWeaponMgr::KNIFE_STABBING;
    w.m_fKnifeBlend = 1.0f;
    double knifeSeconds = 0, animationSeconds = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        w.m_dwKnife = CWeaponMgr::KNIFE_STABBING; // the stab never ends here
        w.PlaceHeldModel(kEye, view, 0.0f, 0.0f);
        const uint64_t before = g_Allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        w.Update();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load() - before;
        skin->Update();
        const auto t2 = std::chrono::steady_clock::now();
        knifeSeconds += std::chrono::duration<double>(t1 - t0).count();
        animationSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    math::Vec3 tip;
    state.counters["tip_read"] = ReadObjectSocket(w.m_hKnifeArm, CWeaponMgr::KNIFE_SOCKET, &tip, nullptr);
    state.counters["knife_vs_animation"] = knifeSeconds / animationSeconds;
    state.counters["knife_us"] = knifeSeconds / double(frames) * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    w.m_dwKnife = CWeaponMgr::KNIFE_NONE;
    g_Engine.DeleteWorldObjects(true);
}
BENCHMARK(BM_KnifeStabFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

} // namespace

} // namespace weapon_bench
