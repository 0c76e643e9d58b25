/*
 * Works out what part of the room a view shows and tests points and boxes against it.
 * View_GetBounds fills a ViewBounds by one of three routes: the camera's matrix for version-2
 * data, a rounded rectangle for an unturned view, or four rotated corners. The tests take that
 * result, try the bounding rectangle first and look at the slanted edges only when turned is set.
 */
#include "game/View_Bounds.h"

#include "core/Game_Data.h"
#include "game/Room.h"
#include "game/Room_Hooks.h"

#include <algorithm>
#include <cmath>

namespace {

void BoundCorners(ViewBounds& b)
{
    b.left = std::min({b.corners[0], b.corners[2], b.corners[4], b.corners[6]});
    b.right = std::max({b.corners[0], b.corners[2], b.corners[4], b.corners[6]});
    b.top = std::min({b.corners[1], b.corners[3], b.corners[5], b.corners[7]});
    b.bottom = std::max({b.corners[1], b.corners[3], b.corners[5], b.corners[7]});
}

// A point is outside an edge when it lies on the outer side of the edge from corner i to i + 1.
bool OutsideEdge(const ViewBounds& b, int i, float x, float y)
{
    const float cx = b.corners[2 * i], cy = b.corners[2 * i + 1];
    const int n = (i + 1) % 4;
    const float ex = b.corners[2 * n] - cx, ey = b.corners[2 * n + 1] - cy;
    // The cross product of the edge and the point's offset from corner i. With y running down and
    // the corners in ViewBounds order it is negative outside: for a top edge from (0,0) to (10,0),
    // y = -1 gives -10. A point on the edge gives 0 and is not outside. Reversing the corner order
    // would flip every answer.
    return (y - cy) * ex - (x - cx) * ey < 0.0f;
}

bool OutsideRect(const ViewBounds& b, float x, float y)
{
    return x < b.left || x > b.right || y < b.top || y > b.bottom;
}

bool BoxMissesRect(const ViewBounds& b, const float* box)
{
    return box[2] < b.left || box[0] > b.right || box[3] < b.top || box[1] > b.bottom;
}

} // namespace

ViewBounds View_GetBounds(CRoom* room, int view)
{
    ViewBounds b{};
    const RoomView& v = room->m_views[view];
    if (g_IsVersion2Data) {
        const float* m = g_RoomHooks.cameraInverseViewProjection(v.camera);
        if (!m)
            return b;
        // Elements 12 and 13 are where the centre of clip space lands in the room; the a and b
        // pairs are its unit steps in x and y.
        const float cx = m[12], cy = m[13];
        const float ax = m[0], ay = m[1], bx = m[4], by = m[5];
        const float corners[8] = {cx - ax - bx, cy - ay - by, cx + ax - bx, cy + ay - by,
                                  cx + ax + bx, cy + ay + by, cx - ax + bx, cy - ay + by};
        std::copy(corners, corners + 8, b.corners);
        b.turned = true;
        BoundCorners(b);
        return b;
    }
    if (v.angle <= 0.0001f) {
        b.left = std::round(v.x);
        b.top = std::round(v.y);
        b.right = std::round(v.x + v.width);
        b.bottom = std::round(v.y + v.height);
        const float corners[8] = {b.left, b.top, b.right, b.top, b.right, b.bottom, b.left, b.bottom};
        std::copy(corners, corners + 8, b.corners);
        return b;
    }
    const float cx = v.x + v.width * 0.5f, cy = v.y + v.height * 0.5f;
    // Degrees to radians, negated. A 200 by 100 view at (0,0) turned by 90 has s = -1, so its
    // top-left corner lands near (50,150).
    const float r = -v.angle * 0.017453292f, c = std::cos(r), s = std::sin(r);
    const float local[8] = {-v.width * 0.5f, -v.height * 0.5f, v.width * 0.5f, -v.height * 0.5f,
                            v.width * 0.5f,  v.height * 0.5f,  -v.width * 0.5f, v.height * 0.5f};
    for (int i = 0; i < 4; ++i) {
        const float x = local[2 * i], y = local[2 * i + 1];
        b.corners[2 * i] = std::trunc(cx + x * c - y * s);
        b.corners[2 * i + 1] = std::trunc(cy + x * s + y * c);
    }
    b.turned = true;
    BoundCorners(b);
    return b;
}

bool View_PointOutside(const ViewBounds& b, float x, float y)
{
    if (OutsideRect(b, x, y))
        return true;
    if (b.turned)
        for (int i = 0; i < 4; ++i)
            if (OutsideEdge(b, i, x, y))
                return true;
    return false;
}

bool View_BoxOutside(const ViewBounds& b, const float* box)
{
    if (BoxMissesRect(b, box))
        return true;
    if (!b.turned)
        return false;
    // A turned view: the box is outside when all four of its corners lie beyond one view edge.
    const float xs[4] = {box[0], box[2], box[2], box[0]}, ys[4] = {box[1], box[1], box[3], box[3]};
    // The rectangle test covered the box's own directions; these edges add the view's, which
    // catches a box just off a slanted corner.
    for (int i = 0; i < 4; ++i) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k)
            all = OutsideEdge(b, i, xs[k], ys[k]);
        if (all)
            return true;
    }
    return false;
}

bool View_BoxOnBoundary(const ViewBounds& b, const float* box)
{
    if (View_BoxOutside(b, box))
        return false;
    // Flush counts here: a box whose left equals b.left is on the boundary.
    if (!b.turned)
        return box[0] <= b.left || box[2] >= b.right || box[1] <= b.top || box[3] >= b.bottom;
    // A turned view: some corner of the box reaches beyond an edge.
    const float xs[4] = {box[0], box[2], box[2], box[0]}, ys[4] = {box[1], box[1], box[3], box[3]};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            if (OutsideEdge(b, i, xs[k], ys[k]))
                return true;
    return false;
}
