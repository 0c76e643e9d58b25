// Particle groups: filling a shape on the lattice, the springs and triads that bind a group,
// joining two groups, and the depth of a solid group's particles below its surface.
#include "physics/Particle_System.h"
#include "physics/Particle_Triangulation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <queue>

namespace {

// A shape wider or taller than this many lattice steps is not filled.
constexpr float kMaxLatticeSteps = 4096.0f;
// Triad corners lie closer than this many diameters to each other.
constexpr float kMaxTriadDistance = 2.0f;

} // namespace

PhysicsParticleGroup* CPhysicsParticles::CreateGroup(const PhysicsParticleGroupDef& def)
{
    const float stride = Stride();
    b2Transform identity;
    identity.SetIdentity();
    b2Transform transform = identity;
    const int32_t first = Count();
    if (def.shape) {
        const b2Shape& shape = *def.shape;
        transform.Set(def.position, def.angle);
        b2AABB box;
        shape.ComputeAABB(&box, identity, 0);
        for (int32 child = 1; child < shape.GetChildCount(); ++child) {
            b2AABB childBox;
            shape.ComputeAABB(&childBox, identity, child);
            box.Combine(childBox);
        }
        const b2Vec2 extent = box.upperBound - box.lowerBound;
        if (!(stride > 0.0f) || !(extent.x / stride <= kMaxLatticeSteps) || !(extent.y / stride <= kMaxLatticeSteps))
            return nullptr;
        PhysicsParticleDef particle;
        particle.flags = def.flags;
        particle.colour = def.colour;
        particle.userData = def.userData;
        // The lattice runs from the whole step below the shape's lower bound, one stride added at a
        // time (so its points are those of every group of the same shape); the step count bounds
        // a walk whose additions no longer move it.
        const int32_t maxSteps = int32_t(kMaxLatticeSteps) + 2;
        int32_t rows = 0;
        for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y && rows < maxSteps;
             y += stride, ++rows) {
            int32_t columns = 0;
            for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x && columns < maxSteps;
                 x += stride, ++columns) {
                const b2Vec2 local(x, y);
                if (!shape.TestPoint(identity, local))
                    continue;
                particle.position = b2Mul(transform, local);
                particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
                Create(particle);
            }
        }
    }
    const int32_t last = Count();

    auto owned = std::make_unique<PhysicsParticleGroup>();
    PhysicsParticleGroup* group = owned.get();
    group->first = first;
    group->last = last;
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->userData = def.userData;
    group->transform = transform;
    group->destroyAutomatically = def.destroyAutomatically;
    m_groups.push_back(std::move(owned));
    for (int32_t i = first; i < last; ++i)
        m_groupOf[size_t(i)] = group;
    // Springs, triads and depths are taken from the contacts the group makes as it lies.
    if (first == last || (!(def.flags & (PARTICLE_SPRING | PARTICLE_ELASTIC)) && !(def.groupFlags & PARTICLE_GROUP_SOLID)))
        return group;
    FindContacts(true);
    if (def.flags & PARTICLE_SPRING)
        AddPairs(first, last, first, last, def.strength);
    if (def.flags & PARTICLE_ELASTIC)
        AddTriads(first, last, -1, def.strength);
    if (def.groupFlags & PARTICLE_GROUP_SOLID)
        ComputeDepth(*group);
    return group;
}

void CPhysicsParticles::JoinGroups(PhysicsParticleGroup* to, PhysicsParticleGroup* from)
{
    if (to == from)
        return;
    // Both runs go to the end of the buffers, to's just before from's.
    if (from->Count() > 0) {
        RotateBuffers(from->first, from->last, Count());
        if (to->Count() > 0)
            RotateBuffers(to->first, to->last, from->first);
        else
            to->first = to->last = from->first;
    }
    const int32_t splitAt = from->first, end = from->Count() > 0 ? from->last : to->last;
    uint32_t particleFlags = 0;
    for (int32_t i = to->first; i < end; ++i)
        particleFlags |= m_flags[size_t(i)];
    const bool bindsAcross = to->Count() > 0 && from->Count() > 0 && (particleFlags & (PARTICLE_SPRING | PARTICLE_ELASTIC));
    if (to->first < end && (bindsAcross || ((to->groupFlags | from->groupFlags) & PARTICLE_GROUP_SOLID)))
        FindContacts(true);
    if (bindsAcross) {
        const float strength = std::min(to->strength, from->strength);
        if (particleFlags & PARTICLE_SPRING)
            AddPairs(to->first, to->last, from->first, from->last, strength);
        if (particleFlags & PARTICLE_ELASTIC)
            AddTriads(to->first, from->last, splitAt, strength);
    }
    for (int32_t i = from->first; i < from->last; ++i)
        m_groupOf[size_t(i)] = to;
    to->groupFlags |= from->groupFlags;
    to->last = end;
    std::erase_if(m_groups, [from](const auto& g) { return g.get() == from; });
    if ((to->groupFlags & PARTICLE_GROUP_SOLID) && to->Count() > 0)
        ComputeDepth(*to);
}

void CPhysicsParticles::DestroyGroup(PhysicsParticleGroup* group)
{
    for (int32_t i = group->first; i < group->last; ++i)
        m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
    group->released = true;
    if (group->Count() == 0)
        std::erase_if(m_groups, [group](const auto& g) { return g.get() == group; });
}

// Springs between the touching particles of [firstA, lastA) and [firstB, lastB).
void CPhysicsParticles::AddPairs(int32_t firstA, int32_t lastA, int32_t firstB, int32_t lastB, float strength)
{
    ForEachContact([&](const ParticleContact& c) {
        const int32_t a = std::min(c.a, c.b), b = std::max(c.a, c.b);
        if (a < firstA || a >= lastA || b < firstB || b >= lastB)
            return;
        m_pairs.push_back(ParticlePair{a, b, c.flags, strength,
                                       b2Distance(m_positions[size_t(a)], m_positions[size_t(b)])});
    });
}

// Triads among the particles [first, last); with a split, only those with corners on both sides
// of it whose corners are all elastic (live particles only).
void CPhysicsParticles::AddTriads(int32_t first, int32_t last, int32_t splitAt, float strength)
{
    std::vector<TriangulationPoint> points;
    points.reserve(size_t(last - first));
    for (int32_t i = first; i < last; ++i)
        if (splitAt < 0 || !(m_flags[size_t(i)] & PARTICLE_ZOMBIE))
            points.push_back(TriangulationPoint{m_positions[size_t(i)], i});
    const float maxSquared = kMaxTriadDistance * kMaxTriadDistance * m_squaredDiameter;
    Particle_Triangulate(points, 0.5f * Stride(), [&](int32_t a, int32_t b, int32_t c) {
        const uint32_t fa = m_flags[size_t(a)], fb = m_flags[size_t(b)], fc = m_flags[size_t(c)];
        if (splitAt >= 0) {
            const int32_t onFirstSide = (a < splitAt) + (b < splitAt) + (c < splitAt);
            if (onFirstSide == 0 || onFirstSide == 3 || !(fa & fb & fc & PARTICLE_ELASTIC))
                return;
        }
        const b2Vec2 pa = m_positions[size_t(a)], pb = m_positions[size_t(b)], pc = m_positions[size_t(c)];
        if (!(b2DistanceSquared(pa, pb) < maxSquared && b2DistanceSquared(pb, pc) < maxSquared &&
              b2DistanceSquared(pc, pa) < maxSquared))
            return;
        const b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
        m_triads.push_back(ParticleTriad{a, b, c, fa | fb | fc, strength, pa - middle, pb - middle, pc - middle});
    });
}

// Each particle's distance, in contact steps weighted by how far apart the touching particles
// are, from the nearest particle on the group's surface (one with few neighbours in the group).
void CPhysicsParticles::ComputeDepth(const PhysicsParticleGroup& group)
{
    const int32_t first = group.first, last = group.last;
    const auto inGroup = [&](int32_t i) { return i >= first && i < last; };
    std::vector<std::vector<std::pair<int32_t, float>>> links(size_t(last - first));
    std::vector<float> weight(size_t(last - first), 0.0f);
    ForEachContact([&](const ParticleContact& c) {
        if (!inGroup(c.a) || !inGroup(c.b))
            return;
        weight[size_t(c.a - first)] += c.weight;
        weight[size_t(c.b - first)] += c.weight;
        links[size_t(c.a - first)].emplace_back(c.b - first, 1.0f - c.weight);
        links[size_t(c.b - first)].emplace_back(c.a - first, 1.0f - c.weight);
    });
    std::vector<float> depth(size_t(last - first), FLT_MAX);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (int32_t i = 0; i < last - first; ++i) {
        if (weight[size_t(i)] < 0.8f) {
            depth[size_t(i)] = 0.0f;
            open.emplace(0.0f, i);
        }
    }
    while (!open.empty()) {
        const auto [d, i] = open.top();
        open.pop();
        if (d > depth[size_t(i)])
            continue;
        for (const auto& [j, length] : links[size_t(i)]) {
            if (d + length < depth[size_t(j)]) {
                depth[size_t(j)] = d + length;
                open.emplace(d + length, j);
            }
        }
    }
    // A particle no surface reaches lies at no depth.
    for (int32_t i = 0; i < last - first; ++i)
        m_depth[size_t(first + i)] = depth[size_t(i)] < FLT_MAX ? depth[size_t(i)] * m_diameter : 0.0f;
}
