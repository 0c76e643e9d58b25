// The contact stack: the kit's contacts of a frame, one record per fixture pair, read back as
// Collision events and by the collision variables while those run.
#include "game/Physics_World.h"

#include "core/Console.h"

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_pWorld->PushContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_pWorld->PushContact(contact); }

void CPhysicsWorld::PushContact(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    world.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                     b->GetBody()->GetTransform(), b->GetShape()->m_radius);
    const PhysicsContactRecord::WorldManifold entry{world.normal, {world.points[0], world.points[1]}};
    for (int32_t i = 0; i < m_recordCount; ++i) {
        PhysicsContactRecord& r = m_records[i];
        if (!((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)))
            continue;
        if (r.manifoldCount >= PhysicsContactRecord::kMaxManifolds) {
            g_pDebugConsole->Printf("WARNING: Too many manifolds in collision\n");
            return;
        }
        r.manifolds[r.manifoldCount] = *contact->GetManifold();
        r.world[r.manifoldCount] = entry;
        ++r.manifoldCount;
        return;
    }
    if (m_recordCount == int32_t(m_records.size()))
        m_records.resize(m_records.size() + 10);
    PhysicsContactRecord& r = m_records[m_recordCount++];
    r.manifoldCount = 1;
    r.fixtureA = a;
    r.fixtureB = b;
    r.manifolds[0] = *contact->GetManifold();
    r.world[0] = entry;
}

bool CPhysicsWorld::PopContact()
{
    if (m_recordCount == 0)
        return false;
    m_current = m_records[--m_recordCount];
    return true;
}

void CPhysicsWorld::ClearContactFixture(b2Fixture* fixture)
{
    const auto clear = [fixture](PhysicsContactRecord& r) {
        if (r.fixtureA == fixture)
            r.fixtureA = nullptr;
        if (r.fixtureB == fixture)
            r.fixtureB = nullptr;
    };
    // The pair whose events are running is cleared too: a later read must not reach the fixture.
    clear(m_current);
    for (int32_t i = 0; i < m_recordCount; ++i)
        clear(m_records[i]);
}

namespace {

bool InPair(const PhysicsContactRecord& r, const CInstance* inst)
{
    return (r.fixtureA && Physics_BodyInstance(r.fixtureA->GetBody()) == inst) ||
           (r.fixtureB && Physics_BodyInstance(r.fixtureB->GetBody()) == inst);
}

// The manifold that holds point n of the pair, and the point's place in it; -1 when none.
int32_t FindPoint(const PhysicsContactRecord& r, int32_t n, int32_t& point)
{
    int32_t before = 0;
    for (int32_t i = 0; i < r.manifoldCount; ++i) {
        const int32_t count = r.manifolds[i].pointCount;
        if (n >= 0 && before + count > n) {
            point = n - before;
            return i;
        }
        before += count;
    }
    return -1;
}

} // namespace

int32_t CPhysicsWorld::GetContactCount(CInstance* inst) const
{
    if (!m_hasCurrent || !InPair(m_current, inst))
        return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < m_current.manifoldCount; ++i)
        total += m_current.manifolds[i].pointCount;
    return total;
}

// The world manifold that holds point n of the current pair, and the point's place in it.
const PhysicsContactRecord::WorldManifold* CPhysicsWorld::FindContact(CInstance* inst, int32_t n, int32_t& point) const
{
    const int32_t m = m_hasCurrent && InPair(m_current, inst) ? FindPoint(m_current, n, point) : -1;
    return m < 0 ? nullptr : &m_current.world[m];
}

bool CPhysicsWorld::GetContactPoint(CInstance* inst, int32_t n, float& x, float& y) const
{
    int32_t point = 0;
    const PhysicsContactRecord::WorldManifold* found = FindContact(inst, n, point);
    if (found) {
        x = found->points[point].x / m_scale;
        y = found->points[point].y / m_scale;
    }
    return found != nullptr;
}

bool CPhysicsWorld::GetContactNormal(CInstance* inst, int32_t n, float& x, float& y) const
{
    int32_t point = 0;
    const PhysicsContactRecord::WorldManifold* found = FindContact(inst, n, point);
    if (found) {
        x = found->normal.x;
        y = found->normal.y;
    }
    return found != nullptr;
}
