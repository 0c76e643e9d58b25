/*
 * Simulates particles held in parallel arrays, where one index names the same particle in each
 * array. A group describes its members as a run, first to first + count, which the group sums rely
 * on; m_groupOf gives the way back from particle to group. Remove is the one place that closes
 * gaps and recounts the runs, so destroying and joining both end there. Step moves the particles
 * against the world's fixtures but does not push the bodies.
 */
#include "game/Physics_Particles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

CPhysicsParticles::~CPhysicsParticles() = default;

// Appends to the arrays in step and gives the new index, or -1 when the limit is reached; a limit
// of 0 or less means none. The index holds only until a removal or a join moves particles. The
// group's count is left to the caller, as CreateGroup shows.
int32_t CPhysicsParticles::Create(const PhysicsParticleDef& def, PhysicsParticleGroup* group)
{
    if (m_maxCount > 0 && Count() >= m_maxCount)
        return -1;
    m_flags.push_back(def.flags);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_groupOf.push_back(group);
    return Count() - 1;
}

// Drops the marked particles, keeping the order of the rest; groups keep their runs. A group left
// empty stays until its handle is deleted, so no handle a script holds outlives its group.
void CPhysicsParticles::Remove(const std::vector<bool>& doomed)
{
    // Compacts in place: kept never passes i, so no entry is overwritten before it is read. With
    // the middle one of three particles doomed, particle 2 moves to slot 1.
    size_t kept = 0;
    for (size_t i = 0; i < doomed.size(); ++i) {
        if (doomed[i])
            continue;
        m_flags[kept] = m_flags[i];
        m_positions[kept] = m_positions[i];
        m_velocities[kept] = m_velocities[i];
        m_colours[kept] = m_colours[i];
        m_userData[kept] = m_userData[i];
        m_groupOf[kept] = m_groupOf[i];
        ++kept;
    }
    m_flags.resize(kept);
    m_positions.resize(kept);
    m_velocities.resize(kept);
    m_colours.resize(kept);
    m_userData.resize(kept);
    m_groupOf.resize(kept);
    // Runs are rebuilt from scratch, and an empty group ends with count 0 and first at the end, so
    // loops over it do nothing.
    for (auto& group : m_groups) {
        group->count = 0;
        group->first = Count();
    }
    // Going backwards leaves first at the lowest index: members at 2, 3 and 4 set it to 4, 3, then
    // 2, with a count of 3.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        if (PhysicsParticleGroup* g = m_groupOf[i]) {
            g->first = i;
            ++g->count;
        }
    }
}

void CPhysicsParticles::Destroy(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    std::vector<bool> doomed(size_t(Count()), false);
    doomed[size_t(index)] = true;
    Remove(doomed);
}

void CPhysicsParticles::DestroyInShape(const b2Shape& shape, const b2Transform& transform)
{
    std::vector<bool> doomed(size_t(Count()), false);
    bool any = false;
    // The |= does not short-circuit, so the shape test runs for each particle and fills its mark
    // even after a first hit.
    for (int32_t i = 0; i < Count(); ++i)
        any |= doomed[size_t(i)] = shape.TestPoint(transform, m_positions[size_t(i)]);
    if (any)
        Remove(doomed);
}

PhysicsParticleGroup* CPhysicsParticles::CreateGroup(const PhysicsParticleGroupDef& def)
{
    if (!def.shape)
        return nullptr;
    auto group = std::make_unique<PhysicsParticleGroup>();
    group->groupFlags = def.groupFlags;
    group->transform.Set(def.position, def.angle);
    group->strength = def.strength;
    group->userData = def.userData;
    group->destroyAutomatically = def.destroyAutomatically;
    // New particles are appended, so the group's run begins at the present end of the arrays.
    group->first = Count();
    // Lattice points lie one particle diameter apart.
    const float stride = 2.0f * m_radius;
    // The shape is sampled in its own space, and only accepted points are turned and moved by the
    // group's transform.
    b2Transform identity;
    identity.SetIdentity();
    PhysicsParticleDef particle;
    particle.flags = def.flags;
    particle.colour = def.colour;
    particle.userData = def.userData;
    for (int32_t child = 0; child < def.shape->GetChildCount(); ++child) {
        b2AABB box;
        def.shape->ComputeAABB(&box, identity, child);
        // A lattice too fine to fill is no group.
        if (!(stride > 0.0f) || (box.upperBound.x - box.lowerBound.x) / stride > 4096.0f ||
            (box.upperBound.y - box.lowerBound.y) / stride > 4096.0f)
            return nullptr;
        // Whole lattice steps, so that no sum of strides drifts across the shape's edge.
        for (int32_t iy = int32_t(std::floor(box.lowerBound.y / stride)); float(iy) * stride < box.upperBound.y; ++iy) {
            // The lattice is anchored at the shape's origin, not at its box: with a stride of 1
            // and a box from 0.5 to 3, ix runs over 0, 1, 2, and TestPoint rejects those outside.
            for (int32_t ix = int32_t(std::floor(box.lowerBound.x / stride)); float(ix) * stride < box.upperBound.x;
                 ++ix) {
                const b2Vec2 local(float(ix) * stride, float(iy) * stride);
                if (!def.shape->TestPoint(identity, local))
                    continue;
                particle.position = b2Mul(group->transform, local);
                // Adds the spin about the group's position: an angular velocity of 2 at offset
                // (1,0) contributes (0,2).
                particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
                // The break leaves only this row, but later rows fail on their first accepted
                // point too, so a full system yields a group with as many particles as fitted.
                if (Create(particle, group.get()) < 0)
                    break;
                ++group->count;
            }
        }
    }
    if (group->count == 0) {
        return nullptr;
    }
    // Moving the owner leaves the group's address as it was, which matters because the particles
    // already point to it.
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

void CPhysicsParticles::JoinGroups(PhysicsParticleGroup* to, PhysicsParticleGroup* from)
{
    if (to == from)
        return;
    // Gathers every particle of the two groups into one run at to's place.
    std::vector<int32_t> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    // Moves from's particles to the end while keeping the order within both parts, so they can be
    // cut off as one block.
    std::stable_partition(order.begin(), order.end(), [&](int32_t i) {
        const PhysicsParticleGroup* g = m_groupOf[size_t(i)];
        return g != from;
    });
    const auto fromStart = std::find_if(order.begin(), order.end(), [&](int32_t i) { return m_groupOf[size_t(i)] == from; });
    std::vector<int32_t> moved(fromStart, order.end());
    order.erase(fromStart, order.end());
    // Searching backwards, base() is the place just after to's last particle. For owners [to,
    // other, from] the order becomes 0, 2, 1. When to has no particles, it is the front of the
    // list.
    const auto toEnd = std::find_if(order.rbegin(), order.rend(), [&](int32_t i) { return m_groupOf[size_t(i)] == to; });
    order.insert(toEnd.base(), moved.begin(), moved.end());
    // order[i] is the old index of the particle that belongs in slot i. The copy is needed because
    // a slot may be overwritten before its old value is wanted.
    const auto permute = [&order](auto& buffer) {
        auto copy = buffer;
        for (size_t i = 0; i < order.size(); ++i)
            buffer[i] = copy[size_t(order[i])];
    };
    permute(m_flags);
    permute(m_positions);
    permute(m_velocities);
    permute(m_colours);
    permute(m_userData);
    permute(m_groupOf);
    // The particles must be handed over before from is freed below, or they would point to a dead
    // group.
    for (PhysicsParticleGroup*& g : m_groupOf)
        if (g == from)
            g = to;
    to->groupFlags |= from->groupFlags;
    std::erase_if(m_groups, [from](const auto& g) { return g.get() == from; });
    // Nothing is marked, so this drops no particle and only recomputes the groups' runs.
    Remove(std::vector<bool>(size_t(Count()), false));
}

void CPhysicsParticles::DestroyGroup(PhysicsParticleGroup* group)
{
    std::vector<bool> doomed(size_t(Count()), false);
    for (int32_t i = 0; i < Count(); ++i)
        doomed[size_t(i)] = m_groupOf[size_t(i)] == group;
    // Remove still compares and updates groups, so the group itself is freed afterwards; the
    // caller's pointer is dead from then on.
    Remove(doomed);
    std::erase_if(m_groups, [group](const auto& g) { return g.get() == group; });
}

// Each particle counts as a square one diameter wide: radius 0.5 and density 2 give a mass of 2.
float CPhysicsParticles::ParticleMass() const
{
    const float stride = 2.0f * m_radius;
    return m_density * stride * stride;
}

float CPhysicsParticles::GroupMass(const PhysicsParticleGroup& group) const { return ParticleMass() * float(group.count); }

// The plain mean of the positions, since particles share one mass; an empty group gives (0,0) and
// avoids the division by zero.
b2Vec2 CPhysicsParticles::GroupCentre(const PhysicsParticleGroup& group) const
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = group.first; i < group.first + group.count; ++i)
        sum += m_positions[size_t(i)];
    return group.count ? (1.0f / float(group.count)) * sum : sum;
}

b2Vec2 CPhysicsParticles::GroupVelocity(const PhysicsParticleGroup& group) const
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = group.first; i < group.first + group.count; ++i)
        sum += m_velocities[size_t(i)];
    return group.count ? (1.0f / float(group.count)) * sum : sum;
}

// Treats particles as point masses about the group's centre, so a single particle has no inertia.
float CPhysicsParticles::GroupInertia(const PhysicsParticleGroup& group) const
{
    const b2Vec2 c = GroupCentre(group);
    float inertia = 0.0f;
    for (int32_t i = group.first; i < group.first + group.count; ++i)
        inertia += ParticleMass() * b2DistanceSquared(m_positions[size_t(i)], c);
    return inertia;
}

float CPhysicsParticles::GroupAngularVelocity(const PhysicsParticleGroup& group) const
{
    const float inertia = GroupInertia(group);
    // An empty group, a single particle or particles all on one spot have no inertia to divide by,
    // so the spin is 0.
    if (inertia <= 0.0f)
        return 0.0f;
    const b2Vec2 c = GroupCentre(group), v = GroupVelocity(group);
    float momentum = 0.0f;
    // Positions and velocities are taken relative to the group's means, so that shared drift does
    // not count as spin.
    for (int32_t i = group.first; i < group.first + group.count; ++i)
        momentum += ParticleMass() * b2Cross(m_positions[size_t(i)] - c, m_velocities[size_t(i)] - v);
    return momentum / inertia;
}

namespace {

// The nearest solid fixture a particle's path crosses.
class FirstHit : public b2RayCastCallback
{
public:
    bool hit = false;
    b2Vec2 point, normal;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& p, const b2Vec2& n, float fraction) override
    {
        // To the kit, -1 means to ignore this fixture and carry on, so particles pass through
        // sensors.
        if (fixture->IsSensor())
            return -1.0f;
        hit = true;
        point = p;
        normal = n;
        // Returning the fraction clips the ray at this hit. Later reports can only be nearer, so
        // the last one stored is the nearest.
        return fraction;
    }
};

} // namespace

void CPhysicsParticles::Step(float dt, const b2Vec2& gravity, b2World& world)
{
    const b2Vec2 pull = dt * m_gravityScale * gravity;
    for (int32_t i = 0; i < Count(); ++i) {
        b2Vec2& v = m_velocities[size_t(i)];
        b2Vec2& p = m_positions[size_t(i)];
        // Velocity is updated before position, so this step's gravity already affects the move.
        v += pull;
        const b2Vec2 to = p + dt * v;
        FirstHit first;
        // The kit asserts that a ray has some length, so a particle at rest casts none.
        if (b2DistanceSquared(p, to) > 0.0f)
            world.RayCast(&first, p, to);
        if (!first.hit) {
            p = to;
            continue;
        }
        // Stopped at the surface, a particle keeps only its speed along it, slowed by the damping.
        p = first.point + (0.5f * b2_linearSlop) * first.normal;
        // With velocity (3,-4) and normal (0,1), the dot product is -4 and (3,0) remains.
        v -= b2Dot(v, first.normal) * first.normal;
        // A dt of 0.5 with damping 2 halves the speed. Negative damping counts as 0, so the factor
        // never exceeds 1.
        v *= 1.0f / (1.0f + dt * std::max(0.0f, m_damping));
    }
}
