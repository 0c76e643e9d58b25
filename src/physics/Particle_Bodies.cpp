// Particles and the world's fixtures: stopping particles at fixtures (and carrying them along with
// moving bodies), and finding the particles close enough to a fixture to press on it. Every solid
// fixture counts, whatever its collision filter: the filters sort bodies from bodies.
#include "physics/Particle_System.h"
#include "physics/Shape_Distance.h"

#include <cfloat>

namespace {

// Calls visit(fixture) for each non-sensor fixture whose box meets the given one.
template <typename Visit> void ForFixturesIn(b2World& world, const b2AABB& box, Visit visit)
{
    struct Query : b2QueryCallback
    {
        Visit* visit;
        bool ReportFixture(b2Fixture* fixture) override
        {
            if (!fixture->IsSensor())
                (*visit)(fixture);
            return true;
        }
    } query;
    query.visit = &visit;
    world.QueryAABB(&query, box);
}

b2AABB Grown(b2AABB box, float by)
{
    box.lowerBound -= b2Vec2(by, by);
    box.upperBound += b2Vec2(by, by);
    return box;
}

} // namespace

// Visits the particles whose positions lie in the box, edges included. The runs come from binary
// searches, so the proxies must be sorted for the current positions. m_runs is shared, so a visit
// must not start another search.
template <typename Visit> void CPhysicsParticles::ForParticlesInBox(const b2AABB& box, Visit visit)
{
    FindProxyRuns(box, m_runs);
    for (const ProxyRun& run : m_runs) {
        for (size_t k = run.begin; k < run.end; ++k) {
            const int32_t a = m_proxies[k].index;
            const b2Vec2& p = m_positions[size_t(a)];
            // Rows are a whole diameter high, so a run can also hold particles above or below the
            // box.
            if (box.lowerBound.x <= p.x && p.x <= box.upperBound.x && box.lowerBound.y <= p.y &&
                p.y <= box.upperBound.y)
                visit(a);
        }
    }
}

void CPhysicsParticles::RecordBodyTransforms(const b2World& world)
{
    m_previousTransforms.clear();
    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        m_previousTransforms[body] = body->GetTransform();
}

// With the recorded pose equal to the present one, a body put somewhere new does not drag
// particles along the jump.
void CPhysicsParticles::NoteBodyPlaced(const b2Body* body) { m_previousTransforms[body] = body->GetTransform(); }

// The map is keyed by address, which a later body could reuse, so the entry has to go with the
// body.
void CPhysicsParticles::ForgetBody(const b2Body* body) { m_previousTransforms.erase(body); }

b2Transform CPhysicsParticles::PreviousTransform(const b2Body* body) const
{
    const auto found = m_previousTransforms.find(body);
    // A body without a record counts as not having moved.
    return found != m_previousTransforms.end() ? found->second : body->GetTransform();
}

// Casts each nearby particle's path over the step against the fixtures and, on a hit, sets the
// velocity that ends it just outside the surface. Positions stay as they are; a later fixture
// works from the velocity an earlier one left.
void CPhysicsParticles::SolveCollision(const Step& step, b2World& world)
{
    if (m_proxiesStale)
        SortProxies();
    // Everything the particles can reach in this step.
    b2AABB reach;
    reach.lowerBound.Set(FLT_MAX, FLT_MAX);
    reach.upperBound.Set(-FLT_MAX, -FLT_MAX);
    for (size_t i = 0; i < m_positions.size(); ++i) {
        const b2Vec2 p1 = m_positions[i], p2 = p1 + step.dt * m_velocities[i];
        reach.lowerBound = b2Min(reach.lowerBound, b2Min(p1, p2));
        reach.upperBound = b2Max(reach.upperBound, b2Max(p1, p2));
    }
    const float mass = ParticleMass();
    ForFixturesIn(world, reach, [&](b2Fixture* fixture) {
        b2Body* body = fixture->GetBody();
        const b2Shape& shape = *fixture->GetShape();
        const b2Transform& xf = body->GetTransform();
        const b2Transform previous = PreviousTransform(body);
        for (int32 child = 0; child < shape.GetChildCount(); ++child) {
            ForParticlesInBox(Grown(fixture->GetAABB(child), m_diameter), [&](int32_t a) {
                const b2Vec2 ap = m_positions[size_t(a)];
                const b2Vec2 av = m_velocities[size_t(a)];
                // From where the body's motion since its last step carried the particle, to where
                // the particle's own speed takes it.
                b2RayCastInput ray;
                // If the body moved 1 to the right since its record, a particle at x = 3 starts
                // its ray at 4, on the same side of the surface as before.
                ray.p1 = b2Mul(xf, b2MulT(previous, ap));
                ray.p2 = ap + step.dt * av;
                ray.maxFraction = 1.0f;
                b2RayCastOutput hit;
                if (!Shape_RayCast(shape, xf, ray, child, &hit))
                    return;
                const b2Vec2 p = (1.0f - hit.fraction) * ray.p1 + hit.fraction * ray.p2 + b2_linearSlop * hit.normal;
                // Measured from ap and not from ray.p1, so the new velocity includes the carry of
                // the moving body.
                const b2Vec2 v = step.invDt * (p - ap);
                m_velocities[size_t(a)] = v;
                b2Vec2 f = mass * (av - v);
                // The body receives only the part of the particle's lost momentum along the
                // normal, so sliding along a surface does not drag it.
                f = b2Dot(f, hit.normal) * hit.normal;
                body->ApplyLinearImpulse(f, p, true);
            });
        }
    });
}

// FindContacts adds the weights of these contacts to the particles' own, so this list must be up
// to date before it runs.
void CPhysicsParticles::FindBodyContacts(b2World& world)
{
    m_bodyContacts.clear();
    if (m_positions.empty())
        return;
    b2AABB all;
    all.lowerBound.Set(FLT_MAX, FLT_MAX);
    all.upperBound.Set(-FLT_MAX, -FLT_MAX);
    for (const b2Vec2& p : m_positions) {
        all.lowerBound = b2Min(all.lowerBound, p);
        all.upperBound = b2Max(all.upperBound, p);
    }
    const float inverseMass = ParticleInverseMass();
    ForFixturesIn(world, Grown(all, m_diameter), [&](b2Fixture* fixture) {
        b2Body* body = fixture->GetBody();
        const b2Shape& shape = *fixture->GetShape();
        const b2Vec2 centre = body->GetWorldCenter();
        const float bodyMass = body->GetMass();
        // Box2D gives the inertia about the body's origin; this moves it to the centre of mass,
        // from which the lever arm below is measured.
        const float bodyInertia = body->GetInertia() - bodyMass * body->GetLocalCenter().LengthSquared();
        const float invBodyMass = bodyMass > 0.0f ? 1.0f / bodyMass : 0.0f;
        const float invBodyInertia = bodyInertia > 0.0f ? 1.0f / bodyInertia : 0.0f;
        for (int32 child = 0; child < shape.GetChildCount(); ++child) {
            ForParticlesInBox(Grown(fixture->GetAABB(child), m_diameter), [&](int32_t a) {
                const b2Vec2 ap = m_positions[size_t(a)];
                float d;
                b2Vec2 n;
                Shape_ComputeDistance(shape, body->GetTransform(), ap, child, &d, &n);
                if (!(d < m_diameter))
                    return;
                const float invParticleMass = (m_flags[size_t(a)] & PARTICLE_WALL) ? 0.0f : inverseMass;
                const float rpn = b2Cross(ap - centre, n);
                // The change in speed between particle and body for a unit impulse along the
                // normal. Walls and bodies without mass add nothing; if the sum is 0, so is the
                // contact's mass, and no impulse passes.
                const float invMass = invParticleMass + invBodyMass + invBodyInertia * rpn * rpn;
                ParticleBodyContact c;
                c.index = a;
                c.body = body;
                // 1 on the surface, 0.75 a quarter of a diameter away, and above 1 where the
                // distance is negative.
                c.weight = 1.0f - d * m_inverseDiameter;
                // Points from the particle to the body, as a particle contact's normal points from
                // a to b.
                c.normal = -n;
                c.mass = invMass > 0.0f ? 1.0f / invMass : 0.0f;
                m_bodyContacts.push_back(c);
            });
        }
    });
}
