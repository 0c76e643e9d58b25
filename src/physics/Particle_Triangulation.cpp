#include "physics/Particle_Triangulation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace {

// The grid is worked in tiles of this many nodes a side, and only tiles near points are worked:
// points far apart cost no nodes between them.
constexpr int64_t kTile = 256;
// A node farther than this many nodes from every point takes none, and makes no triangle.
constexpr int64_t kReach = 8;

uint64_t TileKey(int64_t tx, int64_t ty) { return uint64_t(ty + (int64_t(1) << 31)) << 32 | uint64_t(tx + (int64_t(1) << 31)); }

} // namespace

void Particle_Triangulate(const std::vector<TriangulationPoint>& points, float spacing,
                          const std::function<void(int32_t, int32_t, int32_t)>& emit)
{
    if (points.empty() || !(spacing > 0.0f))
        return;
    b2Vec2 lower(FLT_MAX, FLT_MAX), upper(-FLT_MAX, -FLT_MAX);
    for (const TriangulationPoint& p : points) {
        lower = b2Min(lower, p.position);
        upper = b2Max(upper, p.position);
    }
    const float inverse = 1.0f / spacing;
    // Points in grid units, from the lower corner; nodes lie at whole numbers.
    // Points farther out than any grid is wide share its far edge.
    const float farthest = float(int64_t(1) << 40);
    std::vector<b2Vec2> at(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const b2Vec2 u = inverse * (points[i].position - lower);
        at[i].Set(std::min(u.x, farthest), std::min(u.y, farthest));
    }
    const auto nodesAcross = [farthest](float extent) { return 1 + int64_t(std::min(extent, farthest)); };
    const int64_t countX = nodesAcross(inverse * (upper.x - lower.x));
    const int64_t countY = nodesAcross(inverse * (upper.y - lower.y));

    std::unordered_map<uint64_t, std::vector<int32_t>> pointsByTile;
    for (size_t i = 0; i < at.size(); ++i)
        pointsByTile[TileKey(int64_t(at[i].x) / kTile, int64_t(at[i].y) / kTile)].push_back(int32_t(i));
    // The tiles holding points and those beside them, in row order.
    std::vector<std::pair<int64_t, int64_t>> tiles;
    for (const auto& [key, list] : pointsByTile) {
        const int64_t tx = int64_t(key & 0xFFFFFFFFu) - (int64_t(1) << 31);
        const int64_t ty = int64_t(key >> 32) - (int64_t(1) << 31);
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
                if (tx + dx >= 0 && ty + dy >= 0 && (tx + dx) * kTile < countX && (ty + dy) * kTile < countY)
                    tiles.emplace_back(ty + dy, tx + dx);
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());

    std::vector<int32_t> nearest;
    std::vector<float> distance;
    std::vector<int32_t> nearby;
    for (const auto& [ty, tx] : tiles) {
        // The tile's nodes, and one more row and column for the squares along its far sides.
        const int64_t x0 = tx * kTile, y0 = ty * kTile;
        const int64_t x1 = std::min(x0 + kTile, countX - 1), y1 = std::min(y0 + kTile, countY - 1);
        const int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
        nearest.assign(size_t(width * height), -1);
        distance.assign(size_t(width * height), FLT_MAX);
        nearby.clear();
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
                if (const auto found = pointsByTile.find(TileKey(tx + dx, ty + dy)); found != pointsByTile.end())
                    nearby.insert(nearby.end(), found->second.begin(), found->second.end());
        // In the points' own order, so that of two points as near the first keeps the node.
        std::sort(nearby.begin(), nearby.end());
        for (int32_t i : nearby) {
            const b2Vec2 c = at[size_t(i)];
            const int64_t cx = int64_t(c.x), cy = int64_t(c.y);
            for (int64_t y = std::max(y0, cy - kReach); y <= std::min(y1, cy + kReach); ++y) {
                for (int64_t x = std::max(x0, cx - kReach); x <= std::min(x1, cx + kReach); ++x) {
                    const float ex = c.x - float(x), ey = c.y - float(y);
                    const float d2 = ex * ex + ey * ey;
                    const size_t node = size_t((y - y0) * width + (x - x0));
                    if (d2 < distance[node]) {
                        distance[node] = d2;
                        nearest[node] = i;
                    }
                }
            }
        }
        for (int64_t y = y0; y < std::min(y0 + kTile, countY - 1); ++y) {
            for (int64_t x = x0; x < std::min(x0 + kTile, countX - 1); ++x) {
                const size_t node = size_t((y - y0) * width + (x - x0));
                const int32_t a = nearest[node], b = nearest[node + 1];
                const int32_t c = nearest[node + size_t(width)], d = nearest[node + size_t(width) + 1];
                if (a < 0 || b < 0 || c < 0 || d < 0 || b == c)
                    continue;
                if (a != b && a != c)
                    emit(points[size_t(a)].tag, points[size_t(b)].tag, points[size_t(c)].tag);
                if (d != b && d != c)
                    emit(points[size_t(b)].tag, points[size_t(d)].tag, points[size_t(c)].tag);
            }
        }
    }
}
