// The motion-planning grid search on a 512 x 512 grid with 30 % of its cells blocked, against a
// plain breadth-first search with std::deque and a distance array of its own over the same cells,
// both from one corner region to the opposite one and both giving the route back.
#include "game/Motion_Grid.h"
#include "game/Path_Main.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kCells = 512;
constexpr int32_t kCellSize = 8;
constexpr double kBlocked = 0.3;

struct Scene
{
    CGrid* grid = nullptr;
    CPath* path = nullptr;
    int32_t xs = 0, ys = 0, xg = 0, yg = 0;
};

// Every cell of the route from the start cell to the goal cell, or nothing.
std::vector<std::pair<int32_t, int32_t>> DequeSearch(const std::vector<int32_t>& cells, int32_t hs, int32_t vs,
                                                     int32_t hg, int32_t vg)
{
    std::vector<int32_t> distance(cells);
    std::deque<int32_t> queue;
    const int32_t start = vs + hs * kCells, goal = vg + hg * kCells;
    distance[size_t(start)] = 1;
    queue.push_back(start);
    bool found = false;
    while (!queue.empty()) {
        const int32_t index = queue.front();
        queue.pop_front();
        if (index == goal) {
            found = true;
            break;
        }
        const int32_t h = index / kCells, v = index % kCells;
        const int32_t next = distance[size_t(index)] + 1;
        const int32_t around[4][2] = {{h - 1, v}, {h + 1, v}, {h, v - 1}, {h, v + 1}};
        for (const auto& [nh, nv] : around) {
            if (nh < 0 || nh >= kCells || nv < 0 || nv >= kCells)
                continue;
            const int32_t n = nv + nh * kCells;
            if (distance[size_t(n)] == 0) {
                distance[size_t(n)] = next;
                queue.push_back(n);
            }
        }
    }
    std::vector<std::pair<int32_t, int32_t>> route;
    if (!found)
        return route;
    int32_t h = hg, v = vg;
    route.emplace_back(h, v);
    while (h != hs || v != vs) {
        const int32_t want = distance[size_t(v + h * kCells)] - 1;
        const int32_t around[4][2] = {{h - 1, v}, {h + 1, v}, {h, v - 1}, {h, v + 1}};
        for (const auto& [nh, nv] : around) {
            if (nh >= 0 && nh < kCells && nv >= 0 && nv < kCells && distance[size_t(nv + nh * kCells)] == want) {
                h = nh;
                v = nv;
                break;
            }
        }
        route.emplace_back(h, v);
    }
    return route;
}

// One grid for both searches, with a start and goal that the blocked cells leave connected.
Scene& TheScene()
{
    static Scene scene = [] {
        Scene s;
        Grid_FreeAll();
        PathResetTable();
        s.grid = Grid_Get(Grid_Create(0, 0, kCells, kCells, kCellSize, kCellSize));
        s.path = PathGet(PathAdd());
        std::mt19937 random(512);
        std::bernoulli_distribution blocked(kBlocked);
        for (int32_t& cell : s.grid->m_cells)
            cell = blocked(random) ? -1 : 0;
        for (int32_t k = 0; k < kCells / 4; ++k) {
            const int32_t hs = k, vs = k, hg = kCells - 1 - k, vg = kCells - 1 - k;
            if (s.grid->Cell(hs, vs) == 0 && s.grid->Cell(hg, vg) == 0 &&
                !DequeSearch(s.grid->m_cells, hs, vs, hg, vg).empty()) {
                s.xs = hs * kCellSize + 1;
                s.ys = vs * kCellSize + 1;
                s.xg = hg * kCellSize + 1;
                s.yg = vg * kCellSize + 1;
                break;
            }
        }
        return s;
    }();
    return scene;
}

// The argument is 1 for a search with diagonals.
void BM_GridFindPath(benchmark::State& state)
{
    Scene& s = TheScene();
    const bool diagonal = state.range(0) != 0;
    for (auto _ : state) {
        const bool found = Grid_FindPath(s.grid, s.path, s.xs, s.ys, s.xg, s.yg, diagonal);
        benchmark::DoNotOptimize(found);
    }
    state.counters["route points"] = double(PathGetNumber(s.path));
}
BENCHMARK(BM_GridFindPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DequeBreadthFirst(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        auto route = DequeSearch(s.grid->m_cells, s.xs / kCellSize, s.ys / kCellSize, s.xg / kCellSize,
                                 s.yg / kCellSize);
        benchmark::DoNotOptimize(route.data());
        state.counters["route points"] = double(route.size());
    }
}
BENCHMARK(BM_DequeBreadthFirst)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
