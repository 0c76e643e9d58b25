/*
 * Keeps fixture definitions in one global table under increasing ids and builds their shapes step
 * by step. SetShape picks the kind and must come first, AddPoint then collects vertices for
 * polygons and chains, and FinishShape turns those vertices into kit geometry. The table owns the
 * definitions, so a pointer from PhysicsFixture_Create or PhysicsFixture_Find is good only until
 * its id is deleted.
 */
#include "game/Physics_Fixture.h"

#include "game/Physics_Checks.h"
#include "vm/RuntimeError.h"

#include <unordered_map>

namespace {

// Ids are never reset, not by room changes and not by a restart.
int32_t s_lastFixtureId = 0;

// The entries are held by pointer, so a definition keeps its address when the table grows.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>& Table()
{
    static std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> table(1024);
    return table;
}

constexpr int32_t kPolygonPoints = 8;

// The point fails when it lies outside (right of) some directed edge: the points must run
// clockwise on the screen and stay convex; collinear points pass.
bool Convex(const std::vector<b2Vec2>& p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2& a = p[i];
        const b2Vec2& b = p[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n)
                continue;
            // A cross product with y pointing down: for the edge (0,0) to (1,0), the point (1,1)
            // gives 1 and passes, while (1,-1) gives -1 and fails. The small tolerance absorbs
            // rounding on collinear points.
            if ((p[j].y - a.y) * (b.x - a.x) - (p[j].x - a.x) * (b.y - a.y) <= -0.00001f)
                return false;
        }
    }
    return true;
}

} // namespace

CPhysicsFixture::CPhysicsFixture()
{
    m_def.friction = 0.2f;
    m_def.restitution = 0.0f;
    m_def.density = 0.0f;
    m_def.isSensor = false;
}

void CPhysicsFixture::SetShape(PhysicsShapeKind kind, std::unique_ptr<b2Shape> shape)
{
    m_kind = kind;
    m_pShape = std::move(shape);
    // The definition only borrows the shape that m_pShape owns, so the two must change together.
    m_def.shape = m_pShape.get();
    m_points.clear();
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    switch (m_kind) {
    case PhysicsShapeKind::None:
        RuntimeError("physics_fixture_add_point called without shape having been set");
        return false;
    case PhysicsShapeKind::Polygon:
        // A ninth vertex is refused without an error.
        if (int32_t(m_points.size()) >= kPolygonPoints)
            return false;
        m_points.push_back(b2Vec2(x, y));
        // Two points have no turning direction yet, so the test starts with the third.
        if (m_points.size() >= 3 && !Convex(m_points)) {
            RuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
            return false;
        }
        return true;
    case PhysicsShapeKind::Chain:
        m_points.push_back(b2Vec2(x, y));
        return true;
    default:
        return false;
    }
}

bool CPhysicsFixture::FinishShape(const char* objectName)
{
    if (m_kind == PhysicsShapeKind::Polygon) {
        if (m_points.size() <= 2) {
            RuntimeError("Too few vertices in polygon shape fixture for %s", objectName);
            return false;
        }
        // The kit keeps no polygon outside 3 to 8 hull points.
        if (!Physics_CheckPolygon(m_points.data(), int32_t(m_points.size()))) {
            RuntimeError("Too few vertices in polygon shape fixture for %s", objectName);
            return false;
        }
        static_cast<b2PolygonShape*>(m_pShape.get())->Set(m_points.data(), int32_t(m_points.size()));
    } else if (m_kind == PhysicsShapeKind::Chain) {
        auto* chain = static_cast<b2ChainShape*>(m_pShape.get());
        // The kit asserts that a chain is empty before it is created, so vertices from an earlier
        // finish are cleared first.
        chain->Clear();
        m_def.shape = nullptr;
        const int32_t n = int32_t(m_points.size());
        if (!Physics_CheckChain(m_points.data(), n, m_chainClosed))
            return true;
        if (m_chainClosed) {
            chain->CreateLoop(m_points.data(), n);
        } else {
            // Ghost vertices prolong the end edges, so the ends collide as plain edge ends.
            const b2Vec2 before = m_points[0] + (m_points[0] - m_points[1]);
            // The check above guarantees at least two points here. For (0,0), (1,0) the ghosts are
            // (-1,0) and (2,0).
            const b2Vec2 after = m_points[n - 1] + (m_points[n - 1] - m_points[n - 2]);
            chain->CreateChain(m_points.data(), n, before, after);
        }
        m_def.shape = chain;
    }
    return true;
}

CPhysicsFixture* PhysicsFixture_Create()
{
    auto fixture = std::make_unique<CPhysicsFixture>();
    // The counter is raised before use, so the first id is 1 and 0 is never handed out.
    fixture->m_id = ++s_lastFixtureId;
    CPhysicsFixture* made = fixture.get();
    Table()[made->m_id] = std::move(fixture);
    return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.get();
}

void PhysicsFixture_Delete(int32_t id) { Table().erase(id); }
