// Clipping by a clipping attachment: its polygon, which may be concave, is cut into convex
// pieces (ear clipping, then neighbouring triangles joined while the join stays convex), and
// every triangle drawn until the clip ends is cut against each piece, its texture coordinates
// carried over barycentrically.
#include "sprite/Skeleton_Runtime.h"

#include <algorithm>
#include <cmath>

namespace {

// Prepares the clip once and then reuses it: ClipStart poses the polygon and stores its convex
// pieces, ClipTriangles writes each batch of cut triangles to the clipped arrays, and ClipEnd
// drops the pieces and the output. One clip is active at a time, marked by a non-null
// clipAttachment. The geometry rests on the sign of this cross product, positive when a, b, c turn
// counter-clockwise with y up, so polygons and triangles are brought to that winding before any
// inside test.
float Cross(float ax, float ay, float bx, float by, float cx, float cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Positive for counter-clockwise outlines: the unit square (0,0), (1,0), (1,1), (0,1) gives 1, and
// the reverse order gives -1.
float SignedArea(const SkVector<float>& p)
{
    const size_t n = p.size() / 2;
    float area = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        area += p[j * 2] * p[i * 2 + 1] - p[i * 2] * p[j * 2 + 1];
    return area / 2;
}

// Requires a counter-clockwise triangle. Points on an edge count as inside, so a vertex that
// merely touches a candidate ear blocks it.
bool PointInTriangle(float px, float py, const float* a, const float* b, const float* c)
{
    return Cross(a[0], a[1], b[0], b[1], px, py) >= 0 && Cross(b[0], b[1], c[0], c[1], px, py) >= 0 &&
           Cross(c[0], c[1], a[0], a[1], px, py) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon into triangles of vertex indices.
void Triangulate(const SkVector<float>& p, SkVector<int>* triangles)
{
    // Holds the indices of vertices not yet cut off; the emitted triangles refer to the original
    // polygon, not to positions in this list.
    SkVector<int> left;
    for (int i = 0; i < static_cast<int>(p.size() / 2); ++i)
        left.push_back(i);
    int guard = 0;
    while (left.size() > 3 && guard < 10000) {
        ++guard;
        const int n = static_cast<int>(left.size());
        bool cut = false;
        for (int i = 0; i < n; ++i) {
            // The corner at ib is an ear when it turns left and no other remaining vertex lies in
            // the triangle. For (0,0), (4,0), (1,1), (0,4), corner 0 is blocked by (1,1), so
            // corner 1 is cut first, giving triangle 0, 1, 2.
            const int ia = left[(i + n - 1) % n], ib = left[i], ic = left[(i + 1) % n];
            const float* a = &p[ia * 2];
            const float* b = &p[ib * 2];
            const float* c = &p[ic * 2];
            if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) <= 0)
                continue;  // reflex or flat corner
            bool blocked = false;
            for (int k = 0; k < n && !blocked; ++k) {
                const int ik = left[k];
                if (ik == ia || ik == ib || ik == ic)
                    continue;
                blocked = PointInTriangle(p[ik * 2], p[ik * 2 + 1], a, b, c);
            }
            if (blocked)
                continue;
            triangles->push_back(ia);
            triangles->push_back(ib);
            triangles->push_back(ic);
            // Removing the ear's tip shifts the later positions, so the scan restarts with a fresh
            // n.
            left.erase(left.begin() + i);
            cut = true;
            break;
        }
        if (!cut) {
            // Only flat or self-touching corners remain: drop one and go on.
            left.erase(left.begin());
        }
    }
    // The last three vertices form a triangle only if they still turn counter-clockwise; a flat
    // remainder adds nothing.
    if (left.size() == 3 && Cross(p[left[0] * 2], p[left[0] * 2 + 1], p[left[1] * 2], p[left[1] * 2 + 1],
                                  p[left[2] * 2], p[left[2] * 2 + 1]) > 0) {
        triangles->push_back(left[0]);
        triangles->push_back(left[1]);
        triangles->push_back(left[2]);
    }
}

// Expects a counter-clockwise ring. Corners in a straight line pass, since only a right turn
// fails.
bool IsConvex(const SkVector<int>& ring, const SkVector<float>& p)
{
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const int a = ring[i], b = ring[(i + 1) % n], c = ring[(i + 2) % n];
        if (Cross(p[a * 2], p[a * 2 + 1], p[b * 2], p[b * 2 + 1], p[c * 2], p[c * 2 + 1]) < 0)
            return false;
    }
    return true;
}

// Joins the triangle (a, b, c) into a piece that shares one of its edges, when the result stays
// convex.
bool JoinTriangle(SkVector<int>& ring, const int tri[3], const SkVector<float>& p)
{
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const int u = ring[i], v = ring[(i + 1) % n];
        for (int e = 0; e < 3; ++e) {
            // The piece runs u -> v; the neighbour runs the shared edge the other way.
            if (tri[e] != v || tri[(e + 1) % 3] != u)
                continue;
            // Inserts the triangle's third corner between u and v: ring 0, 1, 2 and triangle 0, 2,
            // 3 give 0, 1, 2, 3. With the outline above, that ring turns right at vertex 2, so the
            // join is refused and two pieces remain.
            SkVector<int> joined(ring.begin(), ring.begin() + static_cast<long>(i) + 1);
            joined.push_back(tri[(e + 2) % 3]);
            joined.insert(joined.end(), ring.begin() + static_cast<long>(i) + 1, ring.end());
            // The ring is left unchanged on refusal, and the triangle's other edges are not tried
            // against it.
            if (!IsConvex(joined, p))
                return false;
            ring = std::move(joined);
            return true;
        }
    }
    return false;
}

// Keeps the part of polygon `in` inside the convex counter-clockwise piece.
void ClipToPiece(const SkVector<float>& piece, SkVector<float>& in, SkVector<float>& out)
{
    const size_t n = piece.size() / 2;
    // Cuts by one edge of the piece at a time, each pass taking the previous result as input. The
    // loop stops early once nothing is left.
    for (size_t e = 0; e < n && !in.empty(); ++e) {
        const float ax = piece[e * 2], ay = piece[e * 2 + 1];
        const float bx = piece[((e + 1) % n) * 2], by = piece[((e + 1) % n) * 2 + 1];
        out.clear();
        const size_t m = in.size() / 2;
        for (size_t i = 0; i < m; ++i) {
            const float px = in[i * 2], py = in[i * 2 + 1];
            const float qx = in[((i + 1) % m) * 2], qy = in[((i + 1) % m) * 2 + 1];
            const float sp = Cross(ax, ay, bx, by, px, py), sq = Cross(ax, ay, bx, by, qx, qy);
            if (sp >= 0) {
                out.push_back(px);
                out.push_back(py);
            }
            // The edge from p to q changes sides, so the crossing is added. Differing sides keep
            // sp - sq away from zero; with sp = 3 and sq = -1, t is 0.75.
            if ((sp >= 0) != (sq >= 0)) {
                const float t = sp / (sp - sq);
                out.push_back(px + (qx - px) * t);
                out.push_back(py + (qy - py) * t);
            }
        }
        // Puts the result back into in, where the caller reads it; out is only working space.
        std::swap(in, out);
    }
}

} // namespace

SkClipping* SkClipping_Create() { return SkNew<SkClipping>(); }
void SkClipping_Dispose(SkClipping* clipping) { SkDelete(clipping); }

// Returns the number of convex pieces, or 0 when no clip was started. A second clip is ignored
// while one is active, and a polygon with too few vertices, almost no area or no usable pieces
// starts none.
int SkClipping::ClipStart(const SkSlot& slot, const SkClippingAttachment* clip)
{
    if (clipAttachment || !clip)
        return 0;
    const int n = clip->worldVerticesLength;
    // The length counts floats, so 6 is the three vertices a polygon needs at least.
    if (n < 6)
        return 0;
    clipWorld.resize(static_cast<size_t>(n));
    clip->ComputeWorldVertices(slot, 0, n, clipWorld.data(), 0, 2);
    const float area = SignedArea(clipWorld);
    if (std::fabs(area) < 1e-6f)
        return 0;
    if (area < 0) {
        // Wind counter-clockwise (a y-down pose mirrors the polygon).
        for (size_t i = 0, j = clipWorld.size() / 2 - 1; i < j; ++i, --j) {
            std::swap(clipWorld[i * 2], clipWorld[j * 2]);
            std::swap(clipWorld[i * 2 + 1], clipWorld[j * 2 + 1]);
        }
    }
    SkVector<int> triangles;
    Triangulate(clipWorld, &triangles);
    SkVector<SkVector<int>> rings;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const int tri[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        bool joined = false;
        // The triangle goes into the first ring that accepts it and otherwise starts its own.
        // Fewer rings mean fewer cuts per drawn triangle.
        for (SkVector<int>& ring : rings)
            if ((joined = JoinTriangle(ring, tri, clipWorld)))
                break;
        if (!joined)
            rings.push_back(SkVector<int>(tri, tri + 3));
    }
    // Copies coordinates out of clipWorld, so ClipTriangles needs neither the rings nor their
    // indices.
    convexPieces.clear();
    for (const SkVector<int>& ring : rings) {
        SkVector<float> piece;
        for (int index : ring) {
            piece.push_back(clipWorld[index * 2]);
            piece.push_back(clipWorld[index * 2 + 1]);
        }
        convexPieces.push_back(std::move(piece));
    }
    if (convexPieces.empty())
        return 0;
    // Set last, so an early return above leaves no clip active and the matching ClipEnd does
    // nothing.
    clipAttachment = clip;
    return static_cast<int>(convexPieces.size());
}

// Meant to be called for each slot as it is passed; it acts only when the slot's data is the
// clip's end slot. A clip whose end slot is not met lasts until the plain ClipEnd().
void SkClipping::ClipEnd(const SkSlot& slot)
{
    if (clipAttachment && clipAttachment->endSlot == slot.data)
        ClipEnd();
}

void SkClipping::ClipEnd()
{
    clipAttachment = nullptr;
    convexPieces.clear();
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
}

// Replaces the output of the previous call, so use it before the next batch. The stride applies to
// vertices only; uvs are read as tight pairs. Without an active clip there are no pieces and the
// output is empty.
void SkClipping::ClipTriangles(const float* vertices, const unsigned short* triangles, int indexCount, const float* uvs,
                               int stride)
{
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const int i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        const float x0 = vertices[i0 * stride], y0 = vertices[i0 * stride + 1];
        const float x1 = vertices[i1 * stride], y1 = vertices[i1 * stride + 1];
        const float x2 = vertices[i2 * stride], y2 = vertices[i2 * stride + 1];
        const float area = Cross(x0, y0, x1, y1, x2, y2);
        // Skips triangles with practically no area, which would otherwise be divided by below.
        if (std::fabs(area) < 1e-12f)
            continue;
        // A triangle reaching into several pieces is emitted once for each, with separate vertices
        // for every part.
        for (const SkVector<float>& piece : convexPieces) {
            scratch.assign({x0, y0, x1, y1, x2, y2});
            if (area < 0) {
                // Keep the triangle counter-clockwise for the edge tests.
                std::swap(scratch[2], scratch[4]);
                std::swap(scratch[3], scratch[5]);
            }
            ClipToPiece(piece, scratch, scratch2);
            const int m = static_cast<int>(scratch.size() / 2);
            if (m < 3)
                continue;
            const size_t base = clippedVertices.size() / 2;
            // Indices are 16-bit. The check comes before anything is added for this part, so on
            // reaching the limit the output stays consistent and the remaining triangles are
            // dropped.
            if (base + static_cast<size_t>(m) > 65535)
                return;
            for (int k = 0; k < m; ++k) {
                const float px = scratch[k * 2], py = scratch[k * 2 + 1];
                // Barycentric weights in the source triangle give the texture coordinates.
                const float w0 = Cross(x1, y1, x2, y2, px, py) / area;
                const float w1 = Cross(x2, y2, x0, y0, px, py) / area;
                const float w2 = 1 - w0 - w1;
                clippedVertices.push_back(px);
                clippedVertices.push_back(py);
                clippedUVs.push_back(uvs[i0 * 2] * w0 + uvs[i1 * 2] * w1 + uvs[i2 * 2] * w2);
                clippedUVs.push_back(uvs[i0 * 2 + 1] * w0 + uvs[i1 * 2 + 1] * w1 + uvs[i2 * 2 + 1] * w2);
            }
            // The cut part is convex, so a fan from its first vertex covers it: five vertices give
            // (0,1,2), (0,2,3) and (0,3,4), each offset by base. Clockwise input therefore comes
            // out counter-clockwise.
            for (int k = 1; k + 1 < m; ++k) {
                clippedTriangles.push_back(static_cast<unsigned short>(base));
                clippedTriangles.push_back(static_cast<unsigned short>(base + k));
                clippedTriangles.push_back(static_cast<unsigned short>(base + k + 1));
            }
        }
    }
}
