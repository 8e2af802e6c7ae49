// The arena's cast, skinned and drawn, with the character's earlier model
// (limbs of separate tubes, bench/data/manekin_tubes.x and its twin) beside
// today's (one closed body with a face, data/models/manekin/): whole frames
// of the full pipeline at 160 x 120 (the room's own drawing kept small
// beside the cast's) on the program's own device headless in
// the demo room, the cast (4, the arena's, or 20) standing 5 m ahead, each
// frame with UpdateNodeMatrices and the draws of every character. Three
// frames take turns in every iteration (the earlier cast, today's cast, and
// neither; each cast made before its frame and deleted after it), so that a
// change of the machine's load meets them alike. Reported:
// - "tubes_ms", "body_ms": the cast's own cost, its frame less the frame
//   without it;
// - "cost_ratio": today's cast's cost over the earlier one's;
// - "triangle_ratio": the triangles drawn for today's cast over those of
//   the earlier one (every pass); the cost should grow no more than these;
// - "body_triangles": triangles drawn per character of today's model in
//   one frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "app/Options.h"
#include "app/Records.h"
#include "bench/DemoWorldOnDevice.h"
#include "bench/SkinnedCrowd.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace cast_models_bench {

namespace {

using bench::DemoWorldOnDevice;
using bench::SecondsPerCall;

constexpr math::Vec3 kEye{0, 160, -560}, kAt{0, 90, 0};
constexpr math::Vec3 kAway{0, -5000, 0};
constexpr const char* kTubes = "models\\manekin\\manekin_tubes.x";
constexpr const char* kBody = "models\\manekin\\manekin.x";

void Place(const std::vector<ObjectRecord*>& cast, bool shown) {
    for (size_t i = 0; i < cast.size(); ++i)
        SetObjectPosition(cast[i], shown ? bench::CrowdSpot(int(i), int(cast.size())) : kAway);
}

uint64_t FacesDrawn(const std::vector<ObjectRecord*>& cast) {
    uint64_t faces = 0;
    for (ObjectRecord* h : cast)
        faces += h->SkinMesh()->m_dwFacesDrawn;
    return faces;
}

// The earlier model and its twin, put beside today's in the data copy.
bool CopyTubes() {
    namespace fs = std::filesystem;
    const fs::path to = fs::path(os::StartDirectory()) / "models" / "manekin";
    std::error_code error;
    for (const char* file : {"manekin_tubes.x", "manekin_tubes_lowpoly.x"})
        fs::copy_file(fs::path(ZT_SOURCE_DIR) / "bench" / "data" / file, to / file,
                      fs::copy_options::overwrite_existing, error);
    return !error;
}

void BM_CastTubesBesideBody(benchmark::State& state) {
    const int n = int(state.range(0));
    DemoWorldOnDevice world("cast models bench", 160, 120);
    UpdateObjects = false;
    UpdateBezier = false;
    SimpleRender = false;
    if (!CopyTubes() || !world.Start()) {
        state.SkipWithError("no device, no demo world or no earlier model");
        return;
    }
    // One cast at a time in the world, made and deleted outside the timing
    // (a character far away is still updated): its frame, the frame
    // without any and the triangles it drew.
    const auto castFrame = [n](const char* model, uint64_t* faces) {
        const std::vector<ObjectRecord*> cast = bench::AddCrowd(OT_SKINMESH, model, n, kAway);
        double seconds = -1;
        if (int(cast.size()) == n) {
            Place(cast, true);
            const auto frame = [&cast] {
                for (ObjectRecord* h : cast)
                    h->SkinMesh()->UpdateNodeMatrices();
                DemoWorldOnDevice::FrameAt(kEye, kAt);
            };
            frame(); // the new places seen once
            frame();
            const uint64_t before = FacesDrawn(cast);
            seconds = SecondsPerCall(1, frame);
            *faces += FacesDrawn(cast) - before;
        }
        for (ObjectRecord* h : cast)
            g_Engine.DeleteObject(h);
        return seconds;
    };
    const auto emptyFrame = [] { DemoWorldOnDevice::FrameAt(kEye, kAt); };
    // Past the level start's one-time steps, each cast drawn a few times.
    uint64_t tubesFaces = 0, bodyFaces = 0;
    for (int i = 0; i < 200; ++i)
        emptyFrame();
    if (castFrame(kTubes, &tubesFaces) < 0 || castFrame(kBody, &bodyFaces) < 0) {
        state.SkipWithError("the characters were not created");
        return;
    }
    tubesFaces = bodyFaces = 0;

    double tubesSeconds = 0, bodySeconds = 0, emptySeconds = 0;
    for (auto _ : state) {
        tubesSeconds += castFrame(kTubes, &tubesFaces);
        const double frame = castFrame(kBody, &bodyFaces);
        bodySeconds += frame;
        state.SetIterationTime(frame);
        emptyFrame();
        emptySeconds += SecondsPerCall(1, emptyFrame);
    }
    if (tubesFaces == 0 || bodyFaces == 0) {
        state.SkipWithError("a cast drew nothing");
        return;
    }
    const double iterations = double(state.iterations());
    const double tubesCost = (tubesSeconds - emptySeconds) / iterations;
    const double bodyCost = (bodySeconds - emptySeconds) / iterations;
    state.counters["empty_ms"] = emptySeconds / iterations * 1000.0;
    state.counters["tubes_ms"] = tubesCost * 1000.0;
    state.counters["body_ms"] = bodyCost * 1000.0;
    state.counters["cost_ratio"] = bodyCost / tubesCost;
    state.counters["triangle_ratio"] = double(bodyFaces) / double(tubesFaces);
    state.counters["body_triangles"] = double(bodyFaces) / iterations / double(n);
}
BENCHMARK(BM_CastTubesBesideBody)->Arg(4)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace cast_models_bench
