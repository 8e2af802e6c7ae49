// One animation frame of 1, 10 and 50 test characters: each plays "idzie"
// on the whole body with "celuje" cross-fading in on the upper body (a blend
// long enough to last the run), then recomputes its node matrices and
// skinning palettes and moves its hit zones (their bounds give the
// character's box and radius); beside Cal3D, with the same skeleton and keys built
// through its core-model API, one model per character blending the two as
// cycles, its mixer's animation and skeleton updated each frame. Both sides
// are timed in turns within every iteration (thread CPU time). Reported:
// - "ours_us", "cal3d_us": a character's frame;
// - "ours_vs_cal3d": our time over Cal3D's (good: at most 1);
// - "allocations": heap allocations per frame of our side (none);
// - "max_distance": the largest distance between a bone's world position
//   on both sides, with the walk alone at ten frame times, every tenth of a
//   second, on the keys (Cal3D rotates a vector by the conjugate of what a
//   row-vector matrix of the same quaternion does, keys in seconds, not
//   key-time units, and starts its clock one update late). Between keys the
//   two differ by up to about 0.01: our slerp blends close keys linearly
//   without normalising, Cal3D's does not;
// - "zones": hit-zone elements each of our characters moves per frame (the
//   run stops with an error when there are none).
#include <benchmark/benchmark.h>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Options.h"
#include "bench/Allocations.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Our characters: instances of the test character made by the manager on
// the demo data, each with a record of its own (no engine table).
struct OurCrowd {
    explicit OurCrowd(int n) {
        savedStart = os::StartDirectory();
        os::SetStartDirectory(std::string(ZT_SOURCE_DIR) + "/data");
        g_SkinMeshMgr.Init();
        for (int i = 0; i < n; ++i) {
            records.push_back(std::make_unique<ObjectRecord>());
            records.back()->dwType = OT_SKINMESH;
            skins.push_back(std::make_unique<ESkinMesh>());
            skins.back()->m_hObject = records.back().get();
            if (!skins.back()->Create("models\\manekin\\manekin.x")) ok = false;
        }
    }
    // The elements bound to nodes, which every node update moves.
    uint32_t Zones() const {
        if (skins.empty()) return 0;
        const SkinMeshCollisionState& s = skins[0]->m_CollisionState;
        return s.dwNumSpheres + s.dwNumCylinders + s.dwNumMeshes;
    }
    ~OurCrowd() {
        skins.clear();
        g_SkinMeshMgr.ReleaseAll();
        os::SetStartDirectory(savedStart);
    }
    void Frame() {
        g_Engine.m_fFrameTime = kFrameTime;
        for (auto& skin : skins) {
            skin->Update();
            skin->UpdateNodeMatrices();
        }
    }
    std::string savedStart;
    std::vector<std::unique_ptr<ObjectRecord>> records;
    std::vector<std::unique_ptr<ESkinMesh>> skins;
    bool ok = true;
};

CalQuaternion Cal(const math::Quat& q) {
    return CalQuaternion(-q.x, -q.y, -q.z, q.w);
}

// The skeleton of an instance and an animation of its base as a Cal3D core
// animation: one keyframe at each time any key kind of a bone has a key
// (times in seconds), translation and rotation sampled there as our keys
// give them.
int AddCoreAnimation(CalCoreModel& model, const strSkinMeshAnimation& anim, const ESkinMesh& skin) {
    auto* core = new CalCoreAnimation();
    core->setDuration(float(anim.dDuration));
    for (uint32_t i = 0; i < anim.dwNumTracks; ++i) {
        const tNodeAnim& t = anim.pTracks[i];
        const SkinMeshNode* node = skin.FindNode(t.szName);
        if (!node) continue;
        std::set<float> times(t.fTimeTranslation, t.fTimeTranslation + t.nT);
        times.insert(t.fTimeRotation, t.fTimeRotation + t.nR);
        auto* track = new CalCoreTrack();
        track->create();
        track->setCoreBoneId(int(node->dwIdx));
        for (const float keyTime : times) {
            AnimationChannel channel;
            channel.dTime = double(keyTime) / anim.dKeyTimeScale;
            // Our sampler at the key's own time gives the keys there.
            strSkinMeshAnimation one = anim;
            one.dwNumTracks = 1;
            one.pTracks = const_cast<tNodeAnim*>(&t);
            ESkinMeshAnimation::Sample(&one, &channel);
            auto* key = new CalCoreKeyframe();
            key->create();
            key->setTime(float(channel.dTime));
            const math::Vec3& v = t.pLinkField->vTranslation;
            key->setTranslation(CalVector(v.x, v.y, v.z));
            key->setRotation(Cal(t.pLinkField->qRotation));
            track->addCoreKeyframe(key);
        }
        core->addCoreTrack(track);
    }
    return model.addCoreAnimation(core);
}

void BuildSkeleton(CalCoreModel& model, const ESkinMesh& skin) {
    auto* skeleton = new CalCoreSkeleton();
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        auto* bone = new CalCoreBone(n.szName);
        bone->setParentId(n.iParentIdx);
        bone->setCoreSkeleton(skeleton);
        bone->setTranslation(CalVector(n.mBind.m[3][0], n.mBind.m[3][1], n.mBind.m[3][2]));
        bone->setRotation(CalQuaternion(0, 0, 0, 1)); // the test character's bind pose turns no bone
        bone->setTranslationBoneSpace(CalVector(0, 0, 0));
        bone->setRotationBoneSpace(CalQuaternion(0, 0, 0, 1));
        const int id = skeleton->addCoreBone(bone);
        if (n.iParentIdx >= 0) skeleton->getCoreBone(n.iParentIdx)->addChildId(id);
    }
    skeleton->calculateState();
    model.setCoreSkeleton(skeleton);
}

// The same characters in Cal3D.
struct CalCrowd {
    CalCrowd(int n, ESkinMesh& skin, bool walkAlone) : core("manekin") {
        BuildSkeleton(core, skin);
        walk = AddCoreAnimation(
            core, *skin.m_pSkinMeshBase->m_pAnimations[skin.FindAnimationAndLoadIfNotPresent("idzie")], skin);
        aim = AddCoreAnimation(
            core, *skin.m_pSkinMeshBase->m_pAnimations[skin.FindAnimationAndLoadIfNotPresent("celuje")],
            skin);
        for (int i = 0; i < n; ++i) {
            models.push_back(std::make_unique<CalModel>(&core));
            models.back()->getMixer()->blendCycle(walk, 1.0f, 0.0f);
            if (!walkAlone) models.back()->getMixer()->blendCycle(aim, 0.5f, 1e6f);
            // The mixer learns its cycles' length in its first update and
            // advances its clock only from the next one on.
            models.back()->getMixer()->updateAnimation(0.0f);
        }
    }
    void Frame() {
        for (auto& m : models) {
            m->getMixer()->updateAnimation(kFrameTime);
            m->getMixer()->updateSkeleton();
        }
    }
    CalCoreModel core;
    int walk = -1, aim = -1;
    std::vector<std::unique_ptr<CalModel>> models;
};

// The walk alone on both sides, at ten frame times (every sixth frame, on a
// key): the largest distance between a bone's positions.
double LargestDistance(OurCrowd& ours) {
    ESkinMesh& skin = *ours.skins[0];
    skin.PlayAnimationImmediately("idzie", true);
    CalCrowd cal(1, skin, true);
    double worst = 0;
    for (int frame = 1; frame <= 10 * 6; ++frame) {
        ours.Frame();
        cal.Frame();
        if (frame % 6) continue;
        for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
            const CalVector& c = cal.models[0]->getSkeleton()->getBone(int(i))->getTranslationAbsolute();
            const math::Matrix& w = skin.m_pNodes[i].mWorld;
            worst = std::max(worst, double(std::hypot(c.x - w.m[3][0], c.y - w.m[3][1], c.z - w.m[3][2])));
        }
    }
    return worst;
}

void BM_AnimationFrameBesideCal3D(benchmark::State& state) {
    const int n = int(state.range(0));
    const support::Restore<bool> update(UpdateModels);
    UpdateModels = true;
    OurCrowd ours(n);
    if (!ours.ok) {
        state.SkipWithError("the test character was not created");
        return;
    }
    if (ours.Zones() == 0) {
        state.SkipWithError("the test character's hit zones were not bound");
        return;
    }
    const double distance = LargestDistance(ours);
    for (auto& skin : ours.skins) {
        skin->SetAnimation("idzie", true, 0.0, 1.0);
        skin->SetUpperAnimation("celuje", true, 1e6);
    }
    CalCrowd cal(n, *ours.skins[0], false);
    for (int i = 0; i < 30; ++i) {
        ours.Frame();
        cal.Frame();
    }
    double oursSeconds = 0, calSeconds = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        double t0 = ThreadCpuSeconds();
        ours.Frame();
        double t1 = ThreadCpuSeconds();
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        oursSeconds += t1 - t0;
        t0 = ThreadCpuSeconds();
        cal.Frame();
        t1 = ThreadCpuSeconds();
        calSeconds += t1 - t0;
    }
    const double frames = double(state.iterations()) * n;
    state.counters["ours_us"] = oursSeconds / frames * 1e6;
    state.counters["cal3d_us"] = calSeconds / frames * 1e6;
    state.counters["ours_vs_cal3d"] = oursSeconds / calSeconds;
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["max_distance"] = distance;
    state.counters["zones"] = ours.Zones();
}
BENCHMARK(BM_AnimationFrameBesideCal3D)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
