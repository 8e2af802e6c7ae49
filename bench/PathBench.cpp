// The path graph: the arena's generation (time per node, with the probes
// each node costs), reading a path file of 3200 nodes beside the world
// loader reading a world file of the same size, and the search with its
// path points beside Boost.Graph's A* over the same nodes and links, each
// in one run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/detail/d_ary_heap.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "bench/Fastest.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldMgr.h"

namespace {

namespace fs = std::filesystem;

// A copy of the demo data as the start directory for the life of the object.
class DataCopy {
  public:
    DataCopy() : dir_(fs::temp_directory_path() / ("zt_bench_paths_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data", dir_, fs::copy_options::recursive);
        previous_ = os::StartDirectory();
        os::SetStartDirectory(dir_.string());
    }
    ~DataCopy() {
        wftest::ClearWorld();
        os::SetStartDirectory(previous_);
        fs::remove_all(dir_);
    }
    const fs::path& Dir() const { return dir_; }

  private:
    fs::path dir_;
    std::string previous_;
};

// The arena's paths, flooded from its generators as the level start does.
void BM_GenerateArenaPaths(benchmark::State& state) {
    DataCopy data;
    wftest::ClearWorld();
    if (!g_WorldMgr.LoadWorld("worlds\\arena.w")) {
        state.SkipWithError("the arena does not load");
        return;
    }
    CPathMgr mgr;
    mgr.Init();
    uint64_t nodes = 0, probes = 0;
    for (auto _ : state) {
        mgr.FreePaths();
        const uint64_t before = mgr.m_qwProbes;
        for (int slot = 0; slot < EEngine::MAX_OBJECTS; ++slot) {
            ObjectRecord* h = g_Engine.Object(slot);
            if (!h || !h->bUsed) continue;
            PathGenerationParams params;
            GetObjectPathGenerationParams(h, &params);
            if (params.dwOn) mgr.GeneratePath(h->vPosition, &params, h);
        }
        probes += mgr.m_qwProbes - before;
        for (const strPath* p = mgr.FirstPath(); p; p = p->pNext)
            nodes += p->dwNumPlaces;
    }
    state.SetItemsProcessed(int64_t(nodes));
    state.counters["nodes"] = double(nodes) / double(state.iterations());
    state.counters["probes_per_node"] = nodes ? double(probes) / double(nodes) : 0.0;
    state.counters["us_per_node"] =
        benchmark::Counter(double(nodes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mgr.Destroy();
}
BENCHMARK(BM_GenerateArenaPaths)->Unit(benchmark::kMillisecond);

// A path file of 64 x 50 = 3200 nodes, each linked to its neighbours, as
// the game writes one.
fs::path WriteGridFile(const fs::path& dir) {
    CPathMgr grid;
    strPath* p = grid.NewPath();
    p->fRadius = 1e6f;
    constexpr int kN = 64, kM = 50;
    strPlace* at[kM][kN];
    for (int j = 0; j < kM; ++j)
        for (int i = 0; i < kN; ++i) {
            at[j][i] = grid.NewPlace(p);
            at[j][i]->vPosition = {96.0f * i, 56.0f, 96.0f * j};
            at[j][i]->vRealPosition = {96.0f * i, 0.0f, 96.0f * j};
        }
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dz[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    for (int j = 0; j < kM; ++j)
        for (int i = 0; i < kN; ++i)
            for (int s = 0; s < paths::kSlots; ++s) {
                const int x = i + dx[s], z = j + dz[s];
                if (x >= 0 && x < kN && z >= 0 && z < kM) at[j][i]->pNeighbours[s] = at[z][x];
            }
    const fs::path file = dir / "worlds" / "grid.w.pth";
    grid.SavePaths(file.string().c_str(), 0);
    grid.FreePaths();
    return file;
}

void BM_LoadPathFile3200(benchmark::State& state) {
    DataCopy data;
    const fs::path file = WriteGridFile(data.Dir());
    CPathMgr mgr;
    for (auto _ : state) {
        mgr.FreePaths();
        mgr.LoadPaths(file.string().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
    mgr.FreePaths();
}
BENCHMARK(BM_LoadPathFile3200)->Unit(benchmark::kMillisecond);

// The reference: a world file of the same size, its objects meshes of one
// shared model with a position and an action block each.
void BM_LoadWorldFileOfThatSize(benchmark::State& state) {
    DataCopy data;
    const size_t size = fs::file_size(WriteGridFile(data.Dir()));
    std::string text = "editor_undo_pesel 0 0 40\n";
    for (int n = 0; text.size() < size; ++n) {
        text += "\nmesh models\\box.x\n\tpesel " + std::to_string(n + 1) + " 1 1\n\tname grid_object_" +
                std::to_string(n) + "\n\txpos " + std::to_string(96 * (n % 60)) + "\n\typos 0\n\tzpos " +
                std::to_string(96 * (n / 60)) +
                "\n\tflags 13\n\taction_general_opt 1 0\n\taction_console_print Grid object\n"
                "\taction_door 1 1 90 45 0\n\trotation_angles 0 90 0\n\tscaling_axis 1 1 1\n";
    }
    for (auto _ : state) {
        wftest::ClearWorld();
        g_WorldMgr.ProcessWorldData(text.data(), text.size(), "worlds\\grid.w");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["objects"] = double(g_Engine.NumObjects());
    wftest::ClearWorld();
}
BENCHMARK(BM_LoadWorldFileOfThatSize)->Unit(benchmark::kMillisecond);

// ---- The search beside Boost.Graph's A* --------------------------------------------------------

// The same nodes and links as a Boost graph: one vertex a node, one directed
// edge a filled neighbour slot, weighed by the straight distance between the
// nodes' floor points, which A*'s heuristic also measures.
using AStarGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<AStarGraph>::vertex_descriptor;

struct FoundGoal {};
// Boost's documented way to end astar_search at the goal: the visitor throws
// when the goal is examined. Kept only to check the search below against.
struct StopAtGoal : boost::default_astar_visitor {
    Vertex goal;
    explicit StopAtGoal(Vertex g) : goal(g) {}
    void examine_vertex(Vertex u, const AStarGraph&) const {
        if (u == goal) throw FoundGoal{};
    }
};
struct StraightToGoal : boost::astar_heuristic<AStarGraph, float> {
    const std::vector<math::Vec3>* at;
    Vertex goal;
    StraightToGoal(const std::vector<math::Vec3>* a, Vertex g) : at(a), goal(g) {}
    float operator()(Vertex u) const { return math::Vec3Length((*at)[u] - (*at)[goal]); }
};

class SearchGraphs {
  public:
    // The graph of the path file and a fixed list of start and goal nodes,
    // both of one path, drawn from a fixed seed.
    bool Load(const fs::path& file, int pairs) {
        if (!mgr_.LoadPaths(file.string().c_str())) return false;
        for (strPath* p = mgr_.FirstPath(); p; p = p->pNext)
            for (strPlace* q = p->pFirst; q; q = q->pNext) {
                index_[q] = int(nodes_.size());
                nodes_.push_back(q);
                path_.push_back(p);
                at_.push_back(q->vRealPosition);
            }
        if (nodes_.empty()) return false;
        graph_ = AStarGraph(nodes_.size());
        for (size_t v = 0; v < nodes_.size(); ++v)
            for (strPlace* n : nodes_[v]->pNeighbours)
                if (n) {
                    const size_t w = size_t(index_.at(n));
                    boost::add_edge(v, w, math::Vec3Length(at_[w] - at_[v]), graph_);
                    ++edges_;
                }
        std::mt19937 draw(80);
        while (int(pairs_.size()) < pairs) {
            const size_t a = draw() % nodes_.size(), b = draw() % nodes_.size();
            if (a != b && path_[a] == path_[b]) pairs_.emplace_back(a, b);
        }
        predecessor_.resize(nodes_.size());
        distance_.resize(nodes_.size());
        cost_.resize(nodes_.size());
        colour_.resize(nodes_.size());
        inHeap_.resize(nodes_.size());
        return !pairs_.empty();
    }
    ~SearchGraphs() { mgr_.FreePaths(); }

    size_t Nodes() const { return nodes_.size(); }
    size_t Edges() const { return edges_; }
    const std::vector<std::pair<size_t, size_t>>& Pairs() const { return pairs_; }

    // The game's search with its path points, as the characters call it;
    // the length of the chain's route, or a negative number when it is empty.
    float Greedy(size_t pair) {
        const auto [a, b] = pairs_[pair];
        who_.vPosition = at_[a];
        mgr_.FillPathTo(nodes_[a], at_[b], &who_, 128);
        if (!who_.dwNumPathPlaces) return -1.0f;
        float length = 0;
        for (uint32_t i = 1; i < who_.dwNumPathPlaces; ++i)
            length +=
                math::Vec3Length(who_.pPathPlaces[i]->vRealPosition - who_.pPathPlaces[i - 1]->vRealPosition);
        return length;
    }
    // The points alone, from the chain the last search left.
    void PointsAgain() { mgr_.CreatePathPoints(&who_); }
    // Boost's astar_search over the same graph, ended by its visitor's
    // exception: the route's length, negative when unreached. The check of
    // AStar's answers.
    float AStarThrowing(size_t pair) {
        const auto [a, b] = pairs_[pair];
        const auto index = boost::get(boost::vertex_index, graph_);
        try {
            boost::astar_search(
                graph_, Vertex(a), StraightToGoal(&at_, Vertex(b)),
                boost::visitor(StopAtGoal(Vertex(b)))
                    .predecessor_map(boost::make_iterator_property_map(predecessor_.begin(), index))
                    .distance_map(boost::make_iterator_property_map(distance_.begin(), index))
                    .rank_map(boost::make_iterator_property_map(cost_.begin(), index))
                    .color_map(boost::make_iterator_property_map(colour_.begin(), index)));
        } catch (const FoundGoal&) {
            return distance_[b];
        }
        return -1.0f;
    }
    // A* over the same graph with Boost's 4-ary indirect heap (the one
    // astar_search runs on), returning as the goal leaves the queue: what a
    // user who wants no exception per query writes. The route's length,
    // negative when unreached.
    float AStar(size_t pair) {
        const auto [a, b] = pairs_[pair];
        const auto index = boost::get(boost::vertex_index, graph_);
        constexpr float kFar = std::numeric_limits<float>::max();
        std::fill(distance_.begin(), distance_.end(), kFar);
        std::fill(inHeap_.begin(), inHeap_.end(), size_t(-1));
        auto cost = boost::make_iterator_property_map(cost_.begin(), index);
        boost::d_ary_heap_indirect<
            Vertex, 4, decltype(boost::make_iterator_property_map(inHeap_.begin(), index)), decltype(cost)>
            queue(cost, boost::make_iterator_property_map(inHeap_.begin(), index));
        const StraightToGoal h(&at_, Vertex(b));
        distance_[a] = 0.0f;
        cost_[a] = h(Vertex(a));
        queue.push(Vertex(a));
        while (!queue.empty()) {
            const Vertex u = queue.top();
            queue.pop();
            if (u == Vertex(b)) return distance_[b];
            for (auto [e, end] = boost::out_edges(u, graph_); e != end; ++e) {
                const Vertex v = boost::target(*e, graph_);
                const float d = distance_[u] + boost::get(boost::edge_weight, graph_, *e);
                if (!(d < distance_[v])) continue;
                distance_[v] = d;
                cost_[v] = d + h(v);
                queue.push_or_update(v);
            }
        }
        return -1.0f;
    }

  private:
    CPathMgr mgr_;
    strpostac who_;
    std::vector<strPlace*> nodes_;
    std::vector<strPath*> path_;
    std::vector<math::Vec3> at_;
    std::unordered_map<const strPlace*, int> index_;
    AStarGraph graph_;
    size_t edges_ = 0;
    std::vector<std::pair<size_t, size_t>> pairs_;
    std::vector<Vertex> predecessor_;
    std::vector<float> distance_, cost_;
    std::vector<boost::default_color_type> colour_;
    std::vector<size_t> inHeap_;
};

// Queries a second of each, the two taking turns a round of the pairs at a
// time, each side counting its fastest round (thread CPU time), so that the
// machine's load weighs on both alike: greedy_over_astar above 1 is more
// queries a second than A*. The rounds hold only the pairs both searches
// reach ("pairs_both"), so that the ratio counts the same work on each
// side. Before timing, every pair's A* length is checked against Boost's
// own astar_search. Beside them, per pair: whether each reaches the goal
// (A* reaches every pair the greedy search does: astar_missed_reached 0),
// the greedy route's length over A*'s, and the share of the greedy query
// the path points take. The pairs the greedy search misses are listed on
// stderr once.
void RunAgainstAStar(benchmark::State& state, SearchGraphs& g, const char* name) {
    const size_t n = g.Pairs().size();
    std::vector<float> greedy(n), astar(n);
    std::vector<size_t> both;
    for (size_t i = 0; i < n; ++i) {
        greedy[i] = g.Greedy(i);
        astar[i] = g.AStar(i);
        const float boost = g.AStarThrowing(i);
        if ((astar[i] < 0) != (boost < 0) || std::fabs(astar[i] - boost) > 1e-3f * std::max(1.0f, boost)) {
            const std::string error = "pair " + std::to_string(i) + ": A* " + std::to_string(astar[i]) +
                                      ", Boost's astar_search " + std::to_string(boost);
            state.SkipWithError(error.c_str());
            return;
        }
        if (greedy[i] >= 0 && astar[i] >= 0) both.push_back(i);
    }
    if (both.empty()) {
        state.SkipWithError("no pair is reached by both searches");
        return;
    }
    double greedyBest = 1e30, astarBest = 1e30, pointsBest = 1e30;
    for (auto _ : state) {
        double t0 = ThreadCpuNanos();
        for (size_t i : both)
            benchmark::DoNotOptimize(g.Greedy(i));
        double t1 = ThreadCpuNanos();
        greedyBest = std::min(greedyBest, t1 - t0);
        for (size_t i : both)
            benchmark::DoNotOptimize(g.AStar(i));
        astarBest = std::min(astarBest, ThreadCpuNanos() - t1);
        // The points alone: each pair's chain found again, its points made
        // once more under the clock (two clock reads a pair included).
        double points = 0;
        for (size_t i : both) {
            g.Greedy(i);
            const double p0 = ThreadCpuNanos();
            g.PointsAgain();
            points += ThreadCpuNanos() - p0;
        }
        pointsBest = std::min(pointsBest, points);
    }
    int greedyReached = 0, astarReached = 0, astarMissedReached = 0, greedyMissed = 0;
    double ratioSum = 0, ratioMax = 0;
    int ratios = 0;
    std::string missed;
    for (size_t i = 0; i < n; ++i) {
        greedyReached += greedy[i] >= 0;
        astarReached += astar[i] >= 0;
        astarMissedReached += greedy[i] >= 0 && astar[i] < 0;
        if (greedy[i] < 0 && astar[i] >= 0) {
            ++greedyMissed;
            missed += " " + std::to_string(g.Pairs()[i].first) + "->" + std::to_string(g.Pairs()[i].second);
        }
    }
    for (size_t i : both)
        if (astar[i] > 0) {
            ++ratios;
            ratioSum += double(greedy[i] / astar[i]);
            ratioMax = std::max(ratioMax, double(greedy[i] / astar[i]));
        }
    static std::vector<std::string> listed;
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
        listed.push_back(name);
        std::fprintf(stderr,
                     "%s: the greedy search misses %d of the %d pairs A* reaches (vertex numbers):%s\n", name,
                     greedyMissed, astarReached, missed.c_str());
    }
    const double timed = double(both.size());
    state.counters["nodes"] = double(g.Nodes());
    state.counters["links"] = double(g.Edges());
    state.counters["pairs"] = double(n);
    state.counters["pairs_both"] = timed;
    state.counters["greedy_qps"] = timed * 1e9 / greedyBest;
    state.counters["astar_qps"] = timed * 1e9 / astarBest;
    state.counters["greedy_over_astar"] = astarBest / greedyBest;
    state.counters["points_share"] = pointsBest / greedyBest;
    state.counters["greedy_reached"] = greedyReached;
    state.counters["astar_reached"] = astarReached;
    state.counters["astar_missed_reached"] = astarMissedReached;
    state.counters["length_over_astar_mean"] = ratios ? ratioSum / double(ratios) : 0;
    state.counters["length_over_astar_max"] = ratioMax;
}

// The arena's graph, the thinning's line tests against the arena itself.
void BM_PathSearchAgainstAStarArena(benchmark::State& state) {
    DataCopy data;
    wftest::ClearWorld();
    if (!g_WorldMgr.LoadWorld("worlds\\arena.w")) {
        state.SkipWithError("the arena does not load");
        return;
    }
    SearchGraphs g;
    if (!g.Load(data.Dir() / "worlds" / "arena.w.pth", 64)) {
        state.SkipWithError("the arena's path file does not load");
        return;
    }
    RunAgainstAStar(state, g, "arena");
}
BENCHMARK(BM_PathSearchAgainstAStarArena)->Unit(benchmark::kMillisecond);

// The generated 3200-node field with four walls (tools/gen_pth.py); no
// world, so the thinning's line tests find every line clear.
void BM_PathSearchAgainstAStarField3200(benchmark::State& state) {
    wftest::ClearWorld();
    SearchGraphs g;
    if (!g.Load(fs::path(ZT_SOURCE_DIR) / "tests" / "actors" / "graphs" / "field3200.pth", 64)) {
        state.SkipWithError("the field's path file does not load");
        return;
    }
    RunAgainstAStar(state, g, "field3200");
}
BENCHMARK(BM_PathSearchAgainstAStarField3200)->Unit(benchmark::kMillisecond);

} // namespace
