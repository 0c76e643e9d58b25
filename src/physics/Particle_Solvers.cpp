// The behaviours of particles, each a change of velocities over the contacts (or the pairs and
// triads) that the solve found. Strengths are fractions of what would undo a difference in one
// step.
#include "physics/Particle_System.h"

#include <algorithm>
#include <cmath>

namespace {

// The default strengths of the behaviours.
constexpr float kPressureStrength = 0.05f;
constexpr float kElasticStrength = 0.25f;
constexpr float kSpringStrength = 0.25f;
constexpr float kViscousStrength = 0.25f;
constexpr float kSurfaceTensionStrengthA = 0.1f;
constexpr float kSurfaceTensionStrengthB = 0.2f;
constexpr float kPowderStrength = 0.5f;
constexpr float kEjectionStrength = 0.5f;
// Half the difference crosses over, so one contact brings two colours together but for rounding.
constexpr float kColourMixingStrength = 0.5f;

// The weight (sum of a particle's contact weights) at which pressure starts, and where it stops
// growing.
constexpr float kMinPressureWeight = 1.0f;
// With the start at 1, this caps the pressure at 4 * 0.05 = 0.2 of density times the critical
// speed squared, however dense the pile.
constexpr float kMaxPressureWeight = 5.0f;

// Contacts lighter than this push no powder apart: particles a lattice step apart rest.
constexpr float kPowderMinWeight = 1.0f - 0.75f;

} // namespace

// Reduces each rigid group to one centre velocity and one spin, then overwrites its particles'
// velocities with that motion. It writes m_velocities, by particle index, where the contact
// behaviours below write m_work.
void CPhysicsParticles::SolveRigid(const Step& step)
{
    for (const auto& group : m_groups) {
        if (!(group->groupFlags & PARTICLE_GROUP_RIGID))
            continue;
        const PhysicsParticleGroupStatistics s = Statistics(*group);
        // The motion of the whole group over the step, about its centre.
        const b2Rot rotation(step.dt * s.angularVelocity);
        // Turning about the centre c takes x to R * x + (c - R * c), hence the subtraction; the
        // centre itself moves by just dt * velocity.
        const b2Transform motion(s.centre + step.dt * s.velocity - b2Mul(rotation, s.centre), rotation);
        group->transform = b2Mul(motion, group->transform);
        // Each particle takes the velocity that carries it along that motion.
        b2Transform velocity;
        velocity.p = step.invDt * motion.p;
        velocity.q.s = step.invDt * motion.q.s;
        // Taking 1 off the cosine subtracts the particle's own position, leaving invDt *
        // (motion(x) - x). For a quarter turn about the origin in a step of 1, (1, 0) gets the
        // velocity (-1, 1) and lands on (0, 1).
        velocity.q.c = step.invDt * (motion.q.c - 1.0f);
        for (int32_t i = group->first; i < group->last; ++i)
            m_velocities[size_t(i)] = b2Mul(velocity, m_positions[size_t(i)]);
    }
}

// The contact behaviours change wall particles like others, so this is what holds them still. It
// clears m_velocities, and a change made there afterwards would move them again.
void CPhysicsParticles::SolveWall()
{
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (m_flags[i] & PARTICLE_WALL)
                m_velocities[i].SetZero();
    });
}

// Turns crowding into pressure, then pushes the two sides of each contact apart. Particle
// contacts, m_weights, m_accumulation and m_work go by place in the sorted order; body contacts
// hold particle indices and need PlaceOf. The contacts and weights must therefore come from the
// present sorting, with m_work holding the velocities in that order.
void CPhysicsParticles::SolvePressure(const Step& step)
{
    // A particle's weight tells how crowded it is, counting fixtures close by.
    // Pressure grows with the weight beyond that of a particle at rest among its neighbours;
    // powder keeps none of its own.
    const float criticalSpeed = m_diameter * step.invDt;
    const float pressurePerWeight = kPressureStrength * m_density * criticalSpeed * criticalSpeed;
    const bool powder = (m_allFlags & PARTICLE_POWDER) != 0;
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const float w = powder && (m_filed[i].flags & PARTICLE_POWDER) ? 0.0f : m_weights[i];
            // A weight of 3 gives 2 units of pressure, 9 is cut to 5 and gives 4, and 1 or less
            // gives none.
            m_accumulation[i] = pressurePerWeight * std::max(0.0f, std::min(w, kMaxPressureWeight) - kMinPressureWeight);
        }
    });
    const float velocityPerPressure = step.dt / (m_density * m_diameter);
    const float inverseMass = ParticleInverseMass();
    for (const ParticleBodyContact& c : m_bodyContacts) {
        const b2Vec2 p = m_positions[size_t(c.index)];
        // The fixture adds a pressure of its own from the contact's weight, so even a lone
        // particle or a grain of powder is pushed off.
        const float h = m_accumulation[PlaceOf(c.index)] + pressurePerWeight * c.weight;
        const b2Vec2 f = velocityPerPressure * c.weight * c.mass * h * c.normal;
        m_work[PlaceOf(c.index)] -= inverseMass * f;
        c.body->ApplyLinearImpulse(f, p, true);
    }
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            const float h = m_accumulation[size_t(c.a)] + m_accumulation[size_t(c.b)];
            const b2Vec2 f = velocityPerPressure * c.weight * h * c.normal;
            // Particles share one mass, so equal and opposite velocity changes keep the momentum.
            m_work[size_t(c.a)] -= f;
            m_work[size_t(c.b)] += f;
        }
    });
}

void CPhysicsParticles::SolveDamping()
{
    // Particles closing on each other or on a fixture lose that closing speed.
    const float inverseMass = ParticleInverseMass();
    for (const ParticleBodyContact& c : m_bodyContacts) {
        const b2Vec2 p = m_positions[size_t(c.index)];
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - m_work[PlaceOf(c.index)];
        const float vn = b2Dot(v, c.normal);
        // The normal points away from the particle, so a negative value means the two are closing;
        // parting ones are left alone.
        if (vn < 0.0f) {
            // c.mass turns a wanted change of speed into an impulse, so the closing speed falls by
            // the fraction m_damping * c.weight, split between particle and body by their inertia.
            const b2Vec2 f = m_damping * c.weight * c.mass * vn * c.normal;
            m_work[PlaceOf(c.index)] += inverseMass * f;
            c.body->ApplyLinearImpulse(-f, p, true);
        }
    }
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            const b2Vec2 v = m_work[size_t(c.b)] - m_work[size_t(c.a)];
            const float vn = b2Dot(v, c.normal);
            if (vn < 0.0f) {
                // Both sides change, so the closing speed falls by twice the fraction: with
                // m_damping 0.5, weight 0.5 and vn -4, each side gives up 1 and -2 remains.
                const b2Vec2 f = m_damping * c.weight * vn * c.normal;
                m_work[size_t(c.a)] += f;
                m_work[size_t(c.b)] -= f;
            }
        }
    });
}

// Unlike damping, this works on the whole velocity difference, sideways and parting motion
// included.
void CPhysicsParticles::SolveViscous()
{
    const float inverseMass = ParticleInverseMass();
    for (const ParticleBodyContact& c : m_bodyContacts) {
        if (!(m_flags[size_t(c.index)] & PARTICLE_VISCOUS))
            continue;
        const b2Vec2 p = m_positions[size_t(c.index)];
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - m_work[PlaceOf(c.index)];
        const b2Vec2 f = kViscousStrength * c.mass * c.weight * v;
        m_work[PlaceOf(c.index)] += inverseMass * f;
        c.body->ApplyLinearImpulse(-f, p, true);
    }
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            // A contact's flags are those of either particle, so a viscous particle also drags
            // neighbours that are not viscous.
            if (!(c.flags & PARTICLE_VISCOUS))
                continue;
            const b2Vec2 v = m_work[size_t(c.b)] - m_work[size_t(c.a)];
            const b2Vec2 f = kViscousStrength * c.weight * v;
            m_work[size_t(c.a)] += f;
            m_work[size_t(c.b)] -= f;
        }
    });
}

// Replaces the pressure that SolvePressure withholds from powder with a push that depends on each
// contact alone, not on how crowded the particle is.
void CPhysicsParticles::SolvePowder(const Step& step)
{
    const float strength = kPowderStrength * m_diameter * step.invDt;
    const float inverseMass = ParticleInverseMass();
    for (const ParticleBodyContact& c : m_bodyContacts) {
        if (!(m_flags[size_t(c.index)] & PARTICLE_POWDER) || !(c.weight > kPowderMinWeight))
            continue;
        const b2Vec2 f = strength * c.mass * (c.weight - kPowderMinWeight) * c.normal;
        m_work[PlaceOf(c.index)] -= inverseMass * f;
        c.body->ApplyLinearImpulse(f, m_positions[size_t(c.index)], true);
    }
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            if (!(c.flags & PARTICLE_POWDER) || !(c.weight > kPowderMinWeight))
                continue;
            // At a quarter of a diameter apart the weight is 0.75, so each side gets 0.5 * (0.75 -
            // 0.25) = 0.25 diameters per step.
            const b2Vec2 f = strength * (c.weight - kPowderMinWeight) * c.normal;
            m_work[size_t(c.a)] -= f;
            m_work[size_t(c.b)] += f;
        }
    });
}

// Needs two passes over the contacts: the force on a pair uses the full sums of both particles.
// The sums reuse m_accumulation, so the pressures left there by SolvePressure are lost.
void CPhysicsParticles::SolveTensile(const Step& step)
{
    // A particle on the surface has fewer neighbours, and they all lie to one side of it.
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            m_accumulation[i] = 0.0f;
            m_accumulation2[i].SetZero();
        }
    });
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            if (!(c.flags & PARTICLE_TENSILE))
                continue;
            // The factor is zero both at full overlap and at a diameter apart, and greatest, 0.25,
            // halfway.
            const b2Vec2 lean = (1.0f - c.weight) * c.weight * c.normal;
            m_accumulation[size_t(c.a)] += c.weight;
            m_accumulation[size_t(c.b)] += c.weight;
            m_accumulation2[size_t(c.a)] -= lean;
            m_accumulation2[size_t(c.b)] += lean;
        }
    });
    const float criticalSpeed = m_diameter * step.invDt;
    const float strengthA = kSurfaceTensionStrengthA * criticalSpeed;
    const float strengthB = kSurfaceTensionStrengthB * criticalSpeed;
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            if (!(c.flags & PARTICLE_TENSILE))
                continue;
            const float h = m_accumulation[size_t(c.a)] + m_accumulation[size_t(c.b)];
            const b2Vec2 s = m_accumulation2[size_t(c.b)] - m_accumulation2[size_t(c.a)];
            // The first term draws together pairs whose summed weights stay below 2; the second
            // pushes apart where the leans differ along the normal. A lone pair of weight 0.5 has
            // h = 1 and a lean difference of 0.5, so 0.1 * -1 + 0.2 * 0.5 = 0 and it rests;
            // farther apart it attracts, closer it repels.
            const float fn = (strengthA * (h - 2.0f) + strengthB * b2Dot(s, c.normal)) * c.weight;
            const b2Vec2 f = fn * c.normal;
            m_work[size_t(c.a)] -= f;
            m_work[size_t(c.b)] += f;
        }
    });
}

void CPhysicsParticles::SolveElastic(const Step& step)
{
    // Each triad is pulled towards its first shape, turned to the way it now faces.
    const float strengthPerStep = step.invDt * kElasticStrength;
    for (const ParticleTriad& t : m_triads) {
        if (!(t.flags & PARTICLE_ELASTIC))
            continue;
        const b2Vec2 pa = m_positions[size_t(t.a)], pb = m_positions[size_t(t.b)], pc = m_positions[size_t(t.c)];
        const b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
        b2Rot r;
        // These sums are the sine and cosine of the best fitting turn, times a common length. The
        // stored corners are relative to their middle and add up to zero, so the present middle
        // need not be subtracted here.
        r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float length = std::sqrt(r.s * r.s + r.c * r.c);
        // Corners that give no direction, such as all three on one point, would divide by zero
        // below.
        if (!(length > 0.0f))
            continue;
        r.s /= length;
        r.c /= length;
        const float strength = strengthPerStep * t.strength;
        // At strength 1 a corner recovers a quarter of its offset per step. The three pulls add up
        // to zero, so the triad as a whole is not pushed along.
        m_work[PlaceOf(t.a)] += strength * (b2Mul(r, t.pa) - (pa - middle));
        m_work[PlaceOf(t.b)] += strength * (b2Mul(r, t.pb) - (pb - middle));
        m_work[PlaceOf(t.c)] += strength * (b2Mul(r, t.pc) - (pc - middle));
    }
}

void CPhysicsParticles::SolveSpring(const Step& step)
{
    const float strengthPerStep = step.invDt * kSpringStrength;
    for (const ParticlePair& pair : m_pairs) {
        if (!(pair.flags & PARTICLE_SPRING))
            continue;
        const b2Vec2 d = m_positions[size_t(pair.b)] - m_positions[size_t(pair.a)];
        const float length = d.Length();
        // Two ends on one point give no direction to push in.
        if (!(length > 0.0f))
            continue;
        // A spring of rest length 1 stretched to 2, at strength 1, moves each end 0.25 inwards per
        // step, taking up half the stretch.
        const b2Vec2 f = strengthPerStep * pair.strength * (pair.distance - length) / length * d;
        m_work[PlaceOf(pair.a)] -= f;
        m_work[PlaceOf(pair.b)] += f;
    }
}

void CPhysicsParticles::SolveSolid(const Step& step)
{
    // Particles of different groups that overlap are pushed apart by how deep they lie in a solid
    // group.
    const float ejection = step.invDt * kEjectionStrength;
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            if (m_groupOf[ParticleAt(c.a)] == m_groupOf[ParticleAt(c.b)])
                continue;
            // Depths come from ComputeDepth and are zero on a group's surface, so the push grows
            // the farther one group has sunk into the other.
            const float h = m_depth[ParticleAt(c.a)] + m_depth[ParticleAt(c.b)];
            const b2Vec2 f = ejection * h * c.weight * c.normal;
            m_work[size_t(c.a)] -= f;
            m_work[size_t(c.b)] += f;
        }
    });
}

// Colours are changed in place, so a particle with several contacts passes on what it has just
// taken up, and the result depends on contact order.
void CPhysicsParticles::SolveColourMixing()
{
    m_hasColours = true;
    const int32_t share = int32_t(256 * kColourMixingStrength);
    const auto mix = [share](uint8_t& a, uint8_t& b) {
        // What moves from b to a, rounded towards minus infinity on both sides, so that the sum
        // of the two stays.
        const int32_t d = (share * (int32_t(b) - int32_t(a))) >> 8;
        // The amount moved never exceeds the difference, so both values stay within a byte: 10 and
        // 13 become 11 and 12.
        a = uint8_t(int32_t(a) + d);
        b = uint8_t(int32_t(b) - d);
    };
    ForContactPieces([&](const ParticleContacts& contacts) {
        for (const ParticleContact& c : contacts) {
            // Both particles must mix. c.flags would not do here, as it holds the flags of either
            // one.
            if (!(m_filed[size_t(c.a)].flags & m_filed[size_t(c.b)].flags & PARTICLE_COLOUR_MIXING))
                continue;
            PhysicsParticleColour& a = m_colours[ParticleAt(c.a)];
            PhysicsParticleColour& b = m_colours[ParticleAt(c.b)];
            mix(a.r, b.r);
            mix(a.g, b.g);
            mix(a.b, b.b);
            mix(a.a, b.a);
        }
    });
}
