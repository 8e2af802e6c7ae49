// The arena's cast, skinned and drawn, with the character's earlier model
// (limbs of separate tubes, bench/data/manekin_tubes.x and its twin) beside
// today's (one closed body with a face, data/models/manekin/): whole frames
// of the full pipeline at 640 x 480 on the program's own device headless in
// the demo room, the cast (4, the arena's, or 20) standing 5 m ahead, each
// frame with UpdateNodeMatrices and the draws of every character. Three
// frames take turns in every iteration (the earlier cast, today's cast, and
// neither, the others waiting far below the room), so that a change of the
// machine's load meets them alike. Reported:
// - "tubes_ms", "body_ms": the cast's own cost, its frame less the frame
//   without it;
// - "cost_ratio": today's cast's cost over the earlier one's;
// - "triangle_ratio": the triangles drawn for today's cast over those of
//   the earlier one (every pass); the cost should grow no more than these;
// - "body_triangles": triangles drawn per character of today's model in
//   one frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/Options.h"
#include "app/Records.h"
#include "bench/DemoWorldOnDevice.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace cast_models_bench {

namespace {

using bench::DemoWorldOnDevice;
using bench::SecondsPerCall;

constexpr math::Vec3 kEye{0, 160, -500}, kAt{0, 90, 0};
constexpr math::Vec3 kAway{0, -5000, 0};
constexpr const char* kTubes = "models\\manekin\\manekin_tubes.x";
constexpr const char* kBody = "models\\manekin\\manekin.x";

// Where character i of n stands: rows of ten, 80 units apart, facing the eye.
math::Vec3 Spot(int i, int n) {
    const int perRow = n < 10 ? n : 10;
    const int row = i / 10, column = i % 10;
    return {(float(column) - float(perRow - 1) * 0.5f) * 80.0f, 0.0f, float(row) * 90.0f};
}

std::vector<ObjectRecord*> AddCast(const char* model, int n) {
    std::vector<ObjectRecord*> out;
    for (int i = 0; i < n; ++i) {
        AddObjectParams p;
        p.dwType = OT_SKINMESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", model);
        p.vPosition = kAway;
        p.dwFlags = 1;
        orientation turned;
        turned.SetYawPitchRoll(3.1415927f, 0.0f, 0.0f);
        p.Orientation = turned;
        if (ObjectRecord* h = g_Engine.AddObject(p)) out.push_back(h);
    }
    return out;
}

void Place(const std::vector<ObjectRecord*>& cast, bool shown) {
    for (size_t i = 0; i < cast.size(); ++i)
        SetObjectPosition(cast[i], shown ? Spot(int(i), int(cast.size())) : kAway);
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
    DemoWorldOnDevice world("cast models bench", 640, 480);
    UpdateObjects = false;
    UpdateBezier = false;
    SimpleRender = false;
    if (!CopyTubes() || !world.Start()) {
        state.SkipWithError("no device, no demo world or no earlier model");
        return;
    }
    const std::vector<ObjectRecord*> tubes = AddCast(kTubes, n), body = AddCast(kBody, n);
    if (int(tubes.size()) != n || int(body.size()) != n) {
        state.SkipWithError("the characters were not created");
        return;
    }
    const auto frameOf = [](const std::vector<ObjectRecord*>& cast) {
        return [&cast] {
            for (ObjectRecord* h : cast)
                h->SkinMesh()->UpdateNodeMatrices();
            DemoWorldOnDevice::FrameAt(kEye, kAt);
        };
    };
    const auto tubesFrame = frameOf(tubes), bodyFrame = frameOf(body);
    const auto emptyFrame = [] { DemoWorldOnDevice::FrameAt(kEye, kAt); };
    // Past the level start's one-time steps, each cast drawn a few times.
    Place(body, false);
    Place(tubes, true);
    for (int i = 0; i < 260; ++i)
        tubesFrame();
    Place(tubes, false);
    Place(body, true);
    for (int i = 0; i < 5; ++i)
        bodyFrame();

    double tubesSeconds = 0, bodySeconds = 0, emptySeconds = 0;
    uint64_t tubesFaces = 0, bodyFaces = 0;
    for (auto _ : state) {
        Place(body, false);
        Place(tubes, true);
        tubesFrame(); // the new places seen once
        const uint64_t tubesBefore = FacesDrawn(tubes);
        tubesSeconds += SecondsPerCall(1, tubesFrame);
        tubesFaces += FacesDrawn(tubes) - tubesBefore;
        Place(tubes, false);
        Place(body, true);
        bodyFrame();
        const uint64_t bodyBefore = FacesDrawn(body);
        const double frame = SecondsPerCall(1, bodyFrame);
        bodyFaces += FacesDrawn(body) - bodyBefore;
        bodySeconds += frame;
        state.SetIterationTime(frame);
        Place(body, false);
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
