// The sprites' step before the scene, ESpriteMgr::Update (the culling and the
// filling of the lists' buffers), in the demo world on the program's own
// device: 1024 sprites over 8 texture lists handed to the manager directly,
// and the 100 sprites of the object table's sprite range made through
// AddObject, each beside as many Irrlicht billboard scene nodes at the same
// points culled and built by its scene manager (null driver). Then
// ESpriteMgr::Render of the 100 beside one frame of the fastest pipeline of
// the same view without them. Reported: ours against theirs (good: not
// above 1), Render against the frame, and the allocations per frame. The
// manager's own code allocates nothing (culling_allocations); what is counted
// is Mesa's, inside the GL calls: one per buffer handed over at its unlock
// (upload_allocations), and a few per draw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/Records.h"
#include "bench/Allocations.h"
#include "bench/DemoWorldOnDevice.h"
#include "bench/IrrlichtParticles.h"
#include "platform/gfx/Draw.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "tests/support/SpriteObject.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace sprite_bench {

namespace {

using namespace spriteflags;

constexpr int kLists = 8;
constexpr int kDirect = kLists * int(strSprites::MAX_SPRITES);
constexpr int kTableSprites = EEngine::MAX_OBJECTS - EEngine::FIRST_SPRITE;
constexpr float kSize = 24.0f;
constexpr float kFrameTime = 0.02f;

// The i-th of n points in a box of 800 x 200 x 700 around the overview's
// target, spread evenly through it.
math::Vec3 PointOf(int i) {
    const math::Vec3 c = bench::DemoWorldOnDevice::kOverviewAt;
    return c + math::Vec3{float(i * 37 % 800 - 400), float(i * 13 % 200 - 100), float(i * 29 % 700 - 350)};
}

// Half of the sprites are tested for visibility every frame, the others when
// their distance / 5120 seconds have passed, as the manager spaces them.
uint32_t FlagsOf(int i) {
    return kShown | (i % 2 ? kRetestEveryFrame : 0u);
}

AddObjectParams SpriteParams(const char* texture, int i, uint32_t flags2) {
    return support::SpriteObject(texture, FlagsOf(i), flags2, PointOf(i), {kSize, kSize, 1});
}

class SpriteWorld : public bench::DemoWorldOnDevice {
  public:
    SpriteWorld() : DemoWorldOnDevice("sprite bench", 640, 480) {
        UpdateObjects = false;
        UpdateBezier = false;
        SimpleRender = true;
        DrawSprites = true;
        if (!Start()) return;
        // Past the level start's one-time steps.
        for (int i = 0; i < 260; ++i)
            OverviewFrame();
        g_Engine.m_fFrameTime = kFrameTime;
    }
    ~SpriteWorld() override { DrawSprites = true; }

    // The object table's sprite range filled (the player's laser dust
    // holds one of its 100 slots), over the demo data's four sprite
    // textures and their blends; the dust's texture keeps the normal blend
    // of the dust's list. True when the range is full.
    static bool FillSpriteRange() {
        static constexpr struct {
            const char* texture;
            uint32_t flags2;
        } kKinds[] = {{"textures\\spr_glow.tga", kAdditive},
                      {"textures\\spr_smudge.tga", kMultiply},
                      {"textures\\spr_sign.tga", 0},
                      {"textures\\spr_pylek_lasera.tga", 0}};
        for (int i = 0; g_Engine.AddObject(SpriteParams(kKinds[i % 4].texture, i, kKinds[i % 4].flags2));
             ++i) {
        }
        return g_SpriteMgr.NumSprites() == kTableSprites;
    }
};

struct Timing {
    double seconds = 0;
    uint64_t allocations = 0;
};

template <class Step> Timing Measure(benchmark::State& state, Step step) {
    Timing t;
    for (auto _ : state) {
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        step();
        t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        t.allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    }
    t.seconds /= double(state.iterations());
    return t;
}

uint32_t WrittenQuads() {
    uint32_t n = 0;
    for (const strSprites* list = g_SpriteMgr.FirstList(); list; list = list->pNext)
        for (uint32_t drawn : list->dwDrawn)
            n += drawn;
    return n;
}

// The allocations of `calls` calls of `step`, per call.
template <class Step> double AllocationsPerCall(int calls, Step step) {
    const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
    for (int i = 0; i < calls; ++i)
        step();
    return double(g_Allocations.load(std::memory_order_relaxed) - before) / calls;
}

// Our Update from the overview beside Irrlicht's drawAll over billboards at
// the first `count` of the points (ours also holds the player's laser dust).
// The allocations are told apart: the culling alone (the buffers' filling
// suppressed), and one buffer's lock and unlock, which hands its bytes to the
// GL driver.
void MeasureUpdate(benchmark::State& state, int count) {
    bench::DemoWorldOnDevice::Place(bench::DemoWorldOnDevice::kOverviewEye,
                                    bench::DemoWorldOnDevice::kOverviewAt);
    g_SpriteMgr.Update();
    const Timing ours = Measure(state, [] { g_SpriteMgr.Update(); });
    g_bSuppressSprites = 1;
    state.counters["culling_allocations"] = AllocationsPerCall(100, [] { g_SpriteMgr.Update(); });
    g_bSuppressSprites = 0;
    gfx::VertexBuffer* vb = nullptr;
    for (strSprites* list = g_SpriteMgr.FirstList(); list && !vb; list = list->pNext)
        for (gfx::VertexBuffer* b : list->pVB)
            vb = vb ? vb : b;
    if (vb) {
        state.counters["upload_allocations"] = AllocationsPerCall(100, [vb] {
            void* data = nullptr;
            if (vb->Lock(0, 0, &data, gfx::lock::Discard | gfx::lock::NoOverwrite) == gfx::Result::Ok)
                vb->Unlock();
        });
    }
    int buffers = 0;
    for (const strSprites* list = g_SpriteMgr.FirstList(); list; list = list->pNext)
        for (const auto& b : list->pVB)
            buffers += list->dwUsed && b;
    state.counters["buffers_filled"] = double(buffers);
    state.counters["sprites"] = double(g_SpriteMgr.NumSprites());
    state.counters["quads_written"] = double(WrittenQuads());
    state.counters["ours_ms"] = ours.seconds * 1000.0;
    state.counters["allocations"] =
        benchmark::Counter(double(ours.allocations), benchmark::Counter::kAvgIterations);
#ifdef ZT_HAVE_IRRLICHT
    std::vector<float> xyz;
    for (int i = 0; i < count; ++i) {
        const math::Vec3 p = PointOf(i);
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    }
    const math::Vec3 e = bench::DemoWorldOnDevice::kOverviewEye, a = bench::DemoWorldOnDevice::kOverviewAt;
    const float eye[3] = {e.x, e.y, e.z}, at[3] = {a.x, a.y, a.z};
    const double theirs = IrrlichtBillboardFrame(200, xyz.data(), count, kSize, eye, at, g_Camera.GetFarZ());
    state.counters["irrlicht_ms"] = theirs * 1000.0;
    if (theirs > 0.0) state.counters["ours_vs_irrlicht"] = ours.seconds / theirs;
#endif
}

// 1024 sprites handed to the manager directly, 128 on each of 8 textures,
// each list in one of the three blends.
void BM_SpriteUpdate1024Over8Lists(benchmark::State& state) {
    SpriteWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    std::vector<ObjectRecord> records(kDirect);
    const int before = g_SpriteMgr.NumSprites();
    for (int list = 0; list < kLists; ++list) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_sprite_%d.tga", list);
        strtexture* t = g_Renderer.AddTextureRecord(name);
        if (!t) {
            state.SkipWithError("no texture record");
            return;
        }
        const uint32_t flags2 = list % 3 == 0 ? kAdditive : list % 3 == 1 ? kMultiply : 0u;
        for (int i = list; i < kDirect; i += kLists)
            g_SpriteMgr.AddSprite(&records[size_t(i)], SpriteParams(name, i, flags2));
    }
    if (g_SpriteMgr.NumSprites() != before + kDirect) {
        state.SkipWithError("not every sprite was made");
        return;
    }
    MeasureUpdate(state, kDirect);
    for (ObjectRecord& h : records)
        g_SpriteMgr.RemoveSprite(&h);
}
BENCHMARK(BM_SpriteUpdate1024Over8Lists)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The object table's 100 sprites, made as code makes them.
void BM_SpriteUpdateObjectTable(benchmark::State& state) {
    SpriteWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    if (!SpriteWorld::FillSpriteRange()) {
        state.SkipWithError("the sprite range was not filled");
        return;
    }
    MeasureUpdate(state, kTableSprites);
}
BENCHMARK(BM_SpriteUpdateObjectTable)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The three passes over the 100 sprites inside a scene, beside the fastest
// pipeline's whole frame of the same view without them; and the frames'
// allocations with the sprites and without.
void BM_SpriteRenderBesideFastestFrame(benchmark::State& state) {
    SpriteWorld world;
    if (!world.Ready() || !SpriteWorld::FillSpriteRange()) {
        state.SkipWithError("no device, no demo world or no sprites");
        return;
    }
    constexpr int kCalls = 30;
    DrawSprites = false;
    for (int i = 0; i < 5; ++i)
        SpriteWorld::OverviewFrame();
    uint64_t before = g_Allocations.load(std::memory_order_relaxed);
    const double fastest = bench::SecondsPerCall(kCalls, SpriteWorld::OverviewFrame);
    const double fastestAllocations = double(g_Allocations.load(std::memory_order_relaxed) - before) / kCalls;
    DrawSprites = true;
    for (int i = 0; i < 5; ++i)
        SpriteWorld::OverviewFrame();
    before = g_Allocations.load(std::memory_order_relaxed);
    const double withSprites = bench::SecondsPerCall(kCalls, SpriteWorld::OverviewFrame);
    const double frameAllocations = double(g_Allocations.load(std::memory_order_relaxed) - before) / kCalls;

    gfx::Device* d = g_pD3DInterface;
    const Timing ours = Measure(state, [d] {
        d->BeginScene();
        g_SpriteMgr.Render();
        d->EndScene();
    });
    state.counters["quads_drawn"] = double(WrittenQuads());
    state.counters["render_ms"] = ours.seconds * 1000.0;
    state.counters["fastest_frame_ms"] = fastest * 1000.0;
    state.counters["frame_with_sprites_ms"] = withSprites * 1000.0;
    state.counters["render_vs_fastest_frame"] = ours.seconds / fastest;
    state.counters["render_allocations"] =
        benchmark::Counter(double(ours.allocations), benchmark::Counter::kAvgIterations);
    // The whole frame's allocations (the driver's among them) with the
    // sprites and without.
    state.counters["frame_allocations"] = frameAllocations;
    state.counters["fastest_frame_allocations"] = fastestAllocations;
}
BENCHMARK(BM_SpriteRenderBesideFastestFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace sprite_bench
