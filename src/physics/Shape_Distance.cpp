#include "physics/Shape_Distance.h"

#include <cfloat>
#include <cmath>

namespace {

void SegmentDistance(const b2Vec2& v1, const b2Vec2& v2, const b2Vec2& p, float* distance, b2Vec2* normal)
{
    const b2Vec2 s = v2 - v1;
    b2Vec2 d = p - v1;
    const float along = b2Dot(d, s);
    if (along > 0.0f) {
        const float s2 = b2Dot(s, s);
        if (along > s2)
            d = p - v2;
        else
            d -= along / s2 * s;
    }
    const float length = d.Length();
    *distance = length;
    *normal = length > 0.0f ? (1.0f / length) * d : b2Vec2(0.0f, 0.0f);
}

b2EdgeShape EdgeOf(const b2Shape& shape, int32 child)
{
    if (shape.GetType() == b2Shape::e_chain) {
        b2EdgeShape edge;
        static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
        return edge;
    }
    return static_cast<const b2EdgeShape&>(shape);
}

// A segment met from either side: the crossing's fraction along the ray and the segment's normal
// facing the ray's start.
bool SegmentRayCast(const b2Vec2& v1, const b2Vec2& v2, const b2RayCastInput& input, b2RayCastOutput* output)
{
    const b2Vec2 d = input.p2 - input.p1;
    const b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    if (normal.Normalize() < FLT_EPSILON)
        return false;
    // The ray's point p1 + t d lies on the segment's line where dot(normal, p - v1) = 0.
    const float numerator = b2Dot(normal, v1 - input.p1);
    const float denominator = b2Dot(normal, d);
    if (denominator == 0.0f)
        return false;
    const float t = numerator / denominator;
    if (t < 0.0f || input.maxFraction < t)
        return false;
    // Where along the segment it crosses.
    const b2Vec2 q = input.p1 + t * d;
    const float ee = b2Dot(e, e);
    if (ee == 0.0f)
        return false;
    const float s = b2Dot(q - v1, e) / ee;
    if (s < 0.0f || 1.0f < s)
        return false;
    output->fraction = t;
    output->normal = numerator > 0.0f ? -normal : normal;
    return true;
}

} // namespace

void Shape_ComputeDistance(const b2Shape& shape, const b2Transform& xf, const b2Vec2& p, int32 child,
                           float* distance, b2Vec2* normal)
{
    switch (shape.GetType()) {
    case b2Shape::e_circle: {
        const auto& circle = static_cast<const b2CircleShape&>(shape);
        const b2Vec2 d = p - b2Mul(xf, circle.m_p);
        const float length = d.Length();
        *distance = length - circle.m_radius;
        // At the very centre any direction leads out.
        *normal = length > 0.0f ? (1.0f / length) * d : b2Vec2(0.0f, 1.0f);
        return;
    }
    case b2Shape::e_polygon: {
        // The separation from the face plane the point lies farthest out of: exact inside and
        // off a face, and short of the true distance off a corner.
        const auto& polygon = static_cast<const b2PolygonShape&>(shape);
        const b2Vec2 local = b2MulT(xf, p);
        float farthest = -FLT_MAX;
        b2Vec2 faceNormal(0.0f, 1.0f);
        for (int32 i = 0; i < polygon.m_count; ++i) {
            const float separation = b2Dot(polygon.m_normals[i], local - polygon.m_vertices[i]);
            if (separation > farthest) {
                farthest = separation;
                faceNormal = polygon.m_normals[i];
            }
        }
        *distance = farthest;
        *normal = b2Mul(xf.q, faceNormal);
        return;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
        const b2EdgeShape edge = EdgeOf(shape, child);
        SegmentDistance(b2Mul(xf, edge.m_vertex1), b2Mul(xf, edge.m_vertex2), p, distance, normal);
        return;
    }
    default:
        *distance = FLT_MAX;
        *normal = b2Vec2(0.0f, 1.0f);
        return;
    }
}

bool Shape_RayCast(const b2Shape& shape, const b2Transform& xf, const b2RayCastInput& input, int32 child,
                   b2RayCastOutput* output)
{
    if (shape.GetType() != b2Shape::e_edge && shape.GetType() != b2Shape::e_chain)
        return shape.RayCast(output, input, xf, child);
    const b2EdgeShape edge = EdgeOf(shape, child);
    return SegmentRayCast(b2Mul(xf, edge.m_vertex1), b2Mul(xf, edge.m_vertex2), input, output);
}
