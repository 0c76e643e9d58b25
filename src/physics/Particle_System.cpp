// The particle buffers: settings, making and marking particles, removing the marked ones, and the
// order of one solve.
#include "physics/Particle_System.h"

#include "core/Worker_Pool.h"

#include <algorithm>
#include <cmath>

namespace {

// The lattice step of a group, in diameters.
constexpr float kStride = 0.75f;

// Work over every particle is cut into at most this many ranges of at least the least size; the
// cut depends on the count alone.
constexpr size_t kMaxParticleRanges = 16;
constexpr size_t kMinParticleRange = 512;

} // namespace

CPhysicsParticles::CPhysicsParticles() = default;
CPhysicsParticles::~CPhysicsParticles() = default;

void CPhysicsParticles::Parallel(int count, const std::function<void(int)>& piece) const
{
    if (m_workers) {
        m_workers->Run(count, piece);
        return;
    }
    for (int i = 0; i < count; ++i)
        piece(i);
}

void CPhysicsParticles::ForParticleRanges(const std::function<void(size_t begin, size_t end)>& piece) const
{
    const size_t n = m_positions.size();
    // The count over 512, held between 1 and 16. 2000 particles give 3 ranges: 0 to 666, 666 to
    // 1333 and 1333 to 2000. Neighbours share a bound, so no particle is skipped or done twice,
    // and with no particles one empty range still runs.
    const size_t ranges = std::clamp(n / kMinParticleRange, size_t(1), kMaxParticleRanges);
    Parallel(int(ranges), [&](int i) { piece(n * size_t(i) / ranges, n * size_t(i + 1) / ranges); });
}

void CPhysicsParticles::ForContactPieces(const std::function<void(const ParticleContacts&)>& piece) const
{
    for (size_t parity = 0; parity < 2; ++parity) {
        // Five pieces give three even ones (0, 2, 4), then two odd ones (1, 3). The 1 is added
        // before the parity is taken off, so an empty list gives 0 in both rounds and the unsigned
        // size cannot wrap.
        const int count = int((m_contacts.size() + 1 - parity) / 2);
        Parallel(count, [&](int i) { piece(m_contacts[2 * size_t(i) + parity]); });
    }
}

void CPhysicsParticles::GatherVelocities()
{
    // Reads m_filed, so it has to follow the contact search that fills it for the present particle
    // order.
    m_work.resize(m_velocities.size());
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            m_work[i] = m_velocities[size_t(m_filed[i].index)];
    });
}

void CPhysicsParticles::ScatterVelocities()
{
    // Each thread writes a stretch of its own, reading from across the file.
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            m_velocities[i] = m_work[PlaceOf(int32_t(i))];
    });
}

size_t CPhysicsParticles::ContactCount() const
{
    size_t count = 0;
    for (const auto& piece : m_contacts)
        count += piece.size();
    return count;
}

void CPhysicsParticles::SetRadius(float radius)
{
    m_diameter = 2.0f * radius;
    m_squaredDiameter = m_diameter * m_diameter;
    m_inverseDiameter = 1.0f / m_diameter;
    // The cells are a diameter wide: the particles' keys of the old size would send the next
    // look-up to the wrong cells.
    m_proxiesStale = true;
}

void CPhysicsParticles::SetDensity(float density)
{
    m_density = density;
    m_inverseDensity = 1.0f / density;
}

float CPhysicsParticles::Stride() const { return kStride * m_diameter; }

float CPhysicsParticles::ParticleMass() const
{
    const float stride = Stride();
    // With a diameter of 1 and a density of 1 the stride is 0.75 and the mass 0.5625.
    return m_density * stride * stride;
}

float CPhysicsParticles::ParticleInverseMass() const
{
    return 1.0f / (kStride * kStride) * m_inverseDensity * m_inverseDiameter * m_inverseDiameter;
}

int32_t CPhysicsParticles::Create(const PhysicsParticleDef& def)
{
    // Marked particles still count towards the maximum, because they stay in the buffers until the
    // next solve.
    if (m_maxCount > 0 && Count() >= m_maxCount)
        return -1;
    const int32_t index = Count();
    m_flags.push_back(def.flags);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_groupOf.push_back(nullptr);
    m_depth.push_back(0.0f);
    m_accumulation.push_back(0.0f);
    m_accumulation2.push_back(b2Vec2(0.0f, 0.0f));
    // The key is only a placeholder: the stale mark below tells that the proxies must be keyed and
    // sorted before a look-up by cell.
    m_proxies.push_back(Proxy{0, index, 0});
    m_proxiesStale = true;
    if (!def.colour.IsZero())
        m_hasColours = true;
    return index;
}

void CPhysicsParticles::Destroy(int32_t index)
{
    // An index out of range is ignored. The group's run and the count stay as they are until the
    // next solve.
    if (index >= 0 && index < Count())
        m_flags[size_t(index)] |= PARTICLE_ZOMBIE;
}

void CPhysicsParticles::DestroyInShape(const b2Shape& shape, const b2Transform& transform)
{
    b2AABB box;
    shape.ComputeAABB(&box, transform, 0);
    for (int32_t i = 0; i < Count(); ++i) {
        const b2Vec2& p = m_positions[size_t(i)];
        // The box is a cheap first test that spares most far particles the exact one. Its bounds
        // are exclusive, so a point lying right on the box's edge is not marked.
        if (box.lowerBound.x < p.x && p.x < box.upperBound.x && box.lowerBound.y < p.y && p.y < box.upperBound.y &&
            shape.TestPoint(transform, p))
            m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
    }
}

PhysicsParticleGroupStatistics CPhysicsParticles::Statistics(const PhysicsParticleGroup& group) const
{
    PhysicsParticleGroupStatistics s;
    const float m = ParticleMass();
    for (int32_t i = group.first; i < group.last; ++i) {
        s.mass += m;
        s.centre += m * m_positions[size_t(i)];
        s.velocity += m * m_velocities[size_t(i)];
    }
    // An empty group has no mass and keeps its zero figures instead of dividing by zero.
    if (s.mass > 0.0f) {
        s.centre *= 1.0f / s.mass;
        s.velocity *= 1.0f / s.mass;
    }
    // A second pass, because the offsets need the finished centre and mean velocity.
    // angularVelocity holds angular momentum until the division below: equal masses m at (-1, 0)
    // and (1, 0) moving at (0, -2) and (0, 2) give momentum 4m over inertia 2m, so 2 radians a
    // second.
    for (int32_t i = group.first; i < group.last; ++i) {
        const b2Vec2 p = m_positions[size_t(i)] - s.centre;
        const b2Vec2 v = m_velocities[size_t(i)] - s.velocity;
        s.inertia += m * b2Dot(p, p);
        s.angularVelocity += m * b2Cross(p, v);
    }
    if (s.inertia > 0.0f)
        s.angularVelocity *= 1.0f / s.inertia;
    return s;
}

namespace {

// Drops the entries whose new index is -1 and renumbers the rest.
template <typename Items, typename Renumber> void Compact(Items& items, Renumber renumber)
{
    items.erase(std::remove_if(items.begin(), items.end(), [&](auto& item) { return !renumber(item); }), items.end());
}

} // namespace

void CPhysicsParticles::RemoveZombies()
{
    const int32_t count = Count();
    // Old index to new, -1 for a removed particle. If the second of four is marked, the map reads
    // 0, -1, 1, 2. The order of the survivors is kept, so each group still lies in one run.
    std::vector<int32_t> newIndex(size_t(count), -1);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (m_flags[size_t(i)] & PARTICLE_ZOMBIE)
            continue;
        newIndex[size_t(i)] = kept;
        // kept never runs ahead of i, so a copy only overwrites an entry already dealt with.
        // Nothing needs copying before the first gap.
        if (i != kept) {
            const size_t from = size_t(i), to = size_t(kept);
            m_flags[to] = m_flags[from];
            m_positions[to] = m_positions[from];
            m_velocities[to] = m_velocities[from];
            m_colours[to] = m_colours[from];
            m_userData[to] = m_userData[from];
            m_groupOf[to] = m_groupOf[from];
            m_depth[to] = m_depth[from];
        }
        ++kept;
    }
    m_flags.resize(size_t(kept));
    m_positions.resize(size_t(kept));
    m_velocities.resize(size_t(kept));
    m_colours.resize(size_t(kept));
    m_userData.resize(size_t(kept));
    m_groupOf.resize(size_t(kept));
    m_depth.resize(size_t(kept));
    m_accumulation.resize(size_t(kept));
    m_accumulation2.resize(size_t(kept));

    // Renumbers in place and tells whether the particle survives. It must run once per index, as a
    // second run would look up a number that is already new.
    const auto map = [&](int32_t& index) { return (index = newIndex[size_t(index)]) >= 0; };
    Compact(m_proxies, [&](Proxy& p) { return map(p.index); });
    // The contacts name places in a file that no longer holds: the next search makes them again.
    m_contacts.clear();
    Compact(m_bodyContacts, [&](ParticleBodyContact& c) { return map(c.index); });
    Compact(m_pairs, [&](ParticlePair& p) { return map(p.a) & map(p.b); });
    Compact(m_triads, [&](ParticleTriad& t) { return map(t.a) & map(t.b) & map(t.c); });

    for (const auto& group : m_groups) {
        // Starts from an inside-out run that any survivor corrects. A group at [2, 6) that loses
        // particle 3 becomes [2, 5); one that loses all of them keeps first at or above last and
        // is set to [0, 0).
        int32_t first = kept, last = 0;
        for (int32_t i = group->first; i < group->last; ++i) {
            const int32_t j = newIndex[size_t(i)];
            if (j >= 0) {
                first = std::min(first, j);
                last = std::max(last, j + 1);
            }
        }
        group->first = first < last ? first : 0;
        group->last = first < last ? last : 0;
    }
    // A group a handle still names stays, empty, so that no handle outlives its group.
    std::erase_if(m_groups, [](const auto& g) { return g->Count() == 0 && g->released && g->destroyAutomatically; });
}

// Moves the particles [mid, end) in front of [start, mid), renumbering everything that names them.
void CPhysicsParticles::RotateBuffers(int32_t start, int32_t mid, int32_t end)
{
    if (start == mid || mid == end)
        return;
    const auto renumber = [=](int32_t i) {
        if (i < start || i >= end)
            return i;
        // With start 2, mid 5 and end 9, particles 2 to 4 go up by 4 to 6 to 8, and 5 to 8 go down
        // by 3 to 2 to 5.
        return i < mid ? i + end - mid : i + start - mid;
    };
    const auto rotate = [=](auto& buffer) {
        std::rotate(buffer.begin() + start, buffer.begin() + mid, buffer.begin() + end);
    };
    rotate(m_flags);
    rotate(m_positions);
    rotate(m_velocities);
    rotate(m_colours);
    rotate(m_userData);
    rotate(m_groupOf);
    rotate(m_depth);
    // Only the index changes: the particle keeps its position, so its key and the sorted order
    // still hold.
    for (Proxy& p : m_proxies)
        p.index = renumber(p.index);
    m_contacts.clear();
    for (ParticleBodyContact& c : m_bodyContacts)
        c.index = renumber(c.index);
    for (ParticlePair& p : m_pairs) {
        p.a = renumber(p.a);
        p.b = renumber(p.b);
    }
    for (ParticleTriad& t : m_triads) {
        t.a = renumber(t.a);
        t.b = renumber(t.b);
        t.c = renumber(t.c);
    }
    for (const auto& group : m_groups) {
        if (group->Count() == 0)
            continue;
        group->first = renumber(group->first);
        // The end goes through the group's last particle, since the index one past it may belong
        // to the other half. In the example above, [2, 5) becomes [6, 9), while renumbering 5
        // itself would give 2. The group must lie wholly on one side of mid.
        group->last = renumber(group->last - 1) + 1;
    }
}

void CPhysicsParticles::Solve(float dt, b2World& world)
{
    if (Count() == 0)
        return;
    const Step step{dt, 1.0f / dt};
    m_allFlags = 0;
    for (uint32_t f : m_flags)
        m_allFlags |= f;
    // Removal comes first, so that the passes below work on the final indices and the group bits
    // are gathered from the groups that remain.
    if (m_allFlags & PARTICLE_ZOMBIE) {
        RemoveZombies();
        m_allFlags &= ~PARTICLE_ZOMBIE;
    }
    m_allGroupFlags = 0;
    for (const auto& group : m_groups)
        m_allGroupFlags |= group->groupFlags;

    // Gravity, then no particle moves more than a diameter in the step.
    const b2Vec2 gravity = dt * m_gravityScale * world.GetGravity();
    const float criticalSpeed = m_diameter * step.invDt;
    const float criticalSquared = criticalSpeed * criticalSpeed;
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            b2Vec2& v = m_velocities[i];
            v += gravity;
            const float v2 = b2Dot(v, v);
            // A diameter of 0.1 and a step of 1/60 allow a speed of 6; a speed of 12 is scaled by
            // the root of 36/144, one half. The test also keeps a zero speed out of the division.
            if (v2 > criticalSquared)
                v *= std::sqrt(criticalSquared / v2);
        }
    });
    SolveCollision(step, world);
    if (m_allGroupFlags & PARTICLE_GROUP_RIGID)
        SolveRigid(step);
    if (m_allFlags & PARTICLE_WALL)
        SolveWall();
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            m_positions[i] += dt * m_velocities[i];
    });

    // The order matters: the proxies are sorted from the moved positions, the fixtures' contacts
    // begin each particle's weight, and the particle contacts add to it.
    SortProxies();
    FindBodyContacts(world);
    FindContacts(false);
    // From here until the velocities are scattered, the current ones are in m_work, in file order;
    // m_velocities holds the values from before the contacts.
    GatherVelocities();
    if (m_allFlags & PARTICLE_VISCOUS)
        SolveViscous();
    if (m_allFlags & PARTICLE_POWDER)
        SolvePowder(step);
    if (m_allFlags & PARTICLE_TENSILE)
        SolveTensile(step);
    if (m_allFlags & PARTICLE_ELASTIC)
        SolveElastic(step);
    if (m_allFlags & PARTICLE_SPRING)
        SolveSpring(step);
    if (m_allGroupFlags & PARTICLE_GROUP_SOLID)
        SolveSolid(step);
    if (m_allFlags & PARTICLE_COLOUR_MIXING)
        SolveColourMixing();
    SolvePressure(step);
    SolveDamping();
    // The positions have already moved, so the integration above sees these changes only in the
    // next solve.
    ScatterVelocities();
}
