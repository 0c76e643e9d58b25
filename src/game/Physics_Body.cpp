// Bodies: binding fixture definitions to instances, the body operations the built-ins and
// variables call, the bodies of physics objects, and the end of a body.
#include "game/Physics_World.h"

#include "core/Console.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Physics_Checks.h"
#include "game/Physics_Fixture.h"
#include "game/Physics_Joints.h"
#include "game/Room.h"
#include "sprite/Sprite_Main.h"
#include "vm/RuntimeError.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = float(M_PI / 180.0);

const char* ObjectName(const CInstance* inst)
{
    return inst->m_pObject && inst->m_pObject->m_pName ? inst->m_pObject->m_pName : "";
}

// Density decides first: the kinematic flag counts only when the density is not above zero.
b2BodyType BodyType(const CPhysicsFixture& definition)
{
    if (definition.m_def.density > 0.0f)
        return b2_dynamicBody;
    return definition.m_kinematic ? b2_kinematicBody : b2_staticBody;
}

// Moves the definition's shape by a vector in metres (and back with the negated vector).
void MoveShape(b2Shape* shape, b2Vec2 by)
{
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        static_cast<b2CircleShape*>(shape)->m_p += by;
        break;
    case b2Shape::e_polygon: {
        // Moving a polygon leaves its normals as they are, but the centroid has to follow its
        // vertices.
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        for (int32 i = 0; i < polygon->m_count; ++i)
            polygon->m_vertices[i] += by;
        polygon->m_centroid += by;
        break;
    }
    case b2Shape::e_edge: {
        auto* edge = static_cast<b2EdgeShape*>(shape);
        // Vertices 0 and 3 are the neighbours Box2D uses for smooth collisions across joined
        // edges, so they move together with the edge itself.
        edge->m_vertex0 += by;
        edge->m_vertex1 += by;
        edge->m_vertex2 += by;
        edge->m_vertex3 += by;
        break;
    }
    case b2Shape::e_chain: {
        auto* chain = static_cast<b2ChainShape*>(shape);
        for (int32 i = 0; i < chain->m_count; ++i)
            chain->m_vertices[i] += by;
        // The chain's outer neighbours are stored apart from its vertices and need the same shift.
        chain->m_prevVertex += by;
        chain->m_nextVertex += by;
        break;
    }
    default:
        break;
    }
}

// The angle is in radians; a quarter turn takes (1, 0) to (0, 1).
b2Vec2 Rotated(float x, float y, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(x * c - y * s, x * s + y * c);
}

void Wake(b2Body* body)
{
    if (!body->IsAwake())
        body->SetAwake(true);
}

} // namespace

// Hands out rising keys that are not reused within this object. The fixture is recorded only if it
// is found on the body; otherwise the key is still used up, and FindFixture returns null for it.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture)
{
    const int32_t key = m_nextKey++;
    for (b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext())
        if (f == fixture)
            m_fixtures[key] = fixture;
    return key;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t key) const
{
    auto it = m_fixtures.find(key);
    return it == m_fixtures.end() ? nullptr : it->second;
}

// Takes the position in world units, without applying the world's scale, and keeps the angle. The
// particles are told of the move, and the body is woken because SetTransform does not do that.
void CPhysicsObject::SetPosition(float x, float y)
{
    if (!Physics_CheckVector(x, y))
        return;
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    m_pWorld->m_particles.NoteBodyPlaced(m_pBody);
    Wake(m_pBody);
}

void CPhysicsObject::SetRotation(float degrees)
{
    if (!Physics_CheckFinite(degrees))
        return;
    // The angle is converted to radians with its sign kept, unlike the image angle in BindFixture,
    // which is negated.
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * kDegreesToRadians);
    m_pWorld->m_particles.NoteBodyPlaced(m_pBody);
    Wake(m_pBody);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (!Physics_CheckVector(vx, vy))
        return;
    // Box2D ignores velocities on static bodies, so a static body given a real speed becomes
    // kinematic, and stays so. A zero speed leaves it static.
    if (m_pBody->GetType() == b2_staticBody && (vx != 0.0f || vy != 0.0f))
        m_pBody->SetType(b2_kinematicBody);
    if (m_pBody->GetType() != b2_staticBody)
        m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    Wake(m_pBody);
}

void CPhysicsObject::SetAngularVelocity(float degrees)
{
    if (!Physics_CheckFinite(degrees))
        return;
    // A static body is not converted here as it is for linear velocity; its spin request has no
    // effect.
    if (m_pBody->GetType() != b2_staticBody)
        m_pBody->SetAngularVelocity(degrees * kDegreesToRadians);
    Wake(m_pBody);
}

// The centre is scaled into world units, while mass and inertia are used as given. If a check
// fails, the body keeps its old mass data.
void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia)
{
    if (!Physics_CheckFinite(mass) || !Physics_CheckVector(centreX, centreY) || !Physics_CheckFinite(inertia))
        return;
    const float scale = m_pWorld->Scale();
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(centreX * scale, centreY * scale);
    data.I = inertia;
    // The kit takes the inertia about the body origin and keeps the part about the centre.
    if (m_pBody->GetType() == b2_dynamicBody && inertia > 0.0f && !m_pBody->IsFixedRotation()) {
        // The inertia has to exceed mass times the squared distance of the centre: mass 2 with a
        // centre 3 world units away needs more than 18. A mass of zero or less counts as 1, as in
        // Box2D.
        const float effectiveMass = mass > 0.0f ? mass : 1.0f;
        if (!Physics_Check(inertia - effectiveMass * b2Dot(data.center, data.center) > 0.0f, L"m_I > 0.0f"))
            return;
    }
    m_pBody->SetMassData(&data);
}

// Attaches a copy of the definition to the instance, creating the body on the first call and
// adding to it on later ones. Returns the fixture's key, or -1 when something is refused. The
// definition itself is left unbound, so it can be used again for other instances.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* definition, CInstance* inst, float offsetX, float offsetY,
                                   bool offsetMode)
{
    const char* name = ObjectName(inst);
    if (!definition->FinishShape(name))
        return -1;
    if (!definition->m_def.shape) {
        RuntimeError("No fixture shape data present for %s\n", name);
        return -1;
    }
    const int32_t slot = AssignCollisionCategory(inst->i_objindex);
    const uint32_t category = slot >= 0 ? m_categories[slot].categoryBits : 0;
    const uint32_t mask = slot >= 0 ? m_categories[slot].maskBits : 0;
    b2FixtureDef def = definition->m_def;
    // The 32-bit category and mask travel in the user data, category in the low half and mask in
    // the high half, which needs a 64-bit uintptr_t: category 4 and mask 3 pack to 0x300000004.
    // Box2D's own filter bits are only 16 wide and are opened fully, while the definition's group
    // index still applies.
    def.userData.pointer = uintptr_t(category) | (uintptr_t(mask) << 32);
    def.filter.categoryBits = 0xFFFF;
    def.filter.maskBits = 0xFFFF;
    const b2BodyType type = BodyType(*definition);
    b2Shape* shape = definition->m_pShape.get();

    if (CPhysicsObject* obj = inst->m_pPhysicsObject) {
        // Only the first fixture on a body may set its type; later ones join whatever type is
        // there.
        if (!obj->m_pBody->GetFixtureList())
            obj->m_pBody->SetType(type);
        const b2Vec2 by = Rotated(offsetX * m_scale, offsetY * m_scale, -inst->i_imageangle * kDegreesToRadians);
        // CreateFixture clones the shape, so the definition's shape can be shifted for the call
        // and moved back without touching the new fixture. Without the move back, offsets would
        // pile up with each binding.
        MoveShape(shape, by);
        b2Fixture* fixture = obj->m_pBody->CreateFixture(&def);
        MoveShape(shape, -by);
        return obj->AddFixture(fixture);
    }

    const float angle = -inst->i_imageangle * kDegreesToRadians;
    // These checks come before the body and its object are created, so a refusal leaves the
    // instance without either.
    if (!Physics_CheckVector(inst->i_x, inst->i_y) || !Physics_CheckFinite(angle) ||
        !Physics_Check(definition->m_linearDamping >= 0.0f && definition->m_angularDamping >= 0.0f,
                       L"bd->linearDamping >= 0.0f && bd->angularDamping >= 0.0f"))
        return -1;
    b2BodyDef bd;
    bd.type = type;
    bd.angle = angle;
    bd.linearDamping = definition->m_linearDamping;
    bd.angularDamping = definition->m_angularDamping;
    bd.awake = definition->m_awake;
    bd.allowSleep = true;
    bd.enabled = true;
    bd.gravityScale = 1.0f;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    auto obj = new CPhysicsObject();
    obj->m_pWorld = this;
    obj->m_categorySlot = slot;
    b2Vec2 moved(0.0f, 0.0f);
    // In offset mode the body's origin moves away from the instance and the offset is remembered
    // on the object, while the shape stays put. Otherwise the body sits at the instance's position
    // and the shape is shifted instead.
    if (offsetMode) {
        const b2Vec2 r = Rotated(offsetX, offsetY, angle);
        bd.position.Set((inst->i_x - r.x) * m_scale, (inst->i_y - r.y) * m_scale);
        obj->m_offsetX = offsetX;
        obj->m_offsetY = offsetY;
    } else {
        bd.position.Set(inst->i_x * m_scale, inst->i_y * m_scale);
        moved = Rotated(offsetX * m_scale, offsetY * m_scale, angle);
    }
    obj->m_pBody = m_world.CreateBody(&bd);
    MoveShape(shape, moved);
    b2Fixture* fixture = obj->m_pBody->CreateFixture(&def);
    MoveShape(shape, -moved);
    obj->m_previousX = bd.position.x;
    obj->m_previousY = bd.position.y;
    inst->m_pPhysicsObject = obj;
    const int32_t key = obj->AddFixture(fixture);
    RefreshFilters();
    return key;
}

// Contacts, joints and particles may still refer to the body or its fixtures, so they let go while
// it exists. Box2D destroys attached joints along with a body, which is why the joints are deleted
// first. Clearing the instance's pointer makes a second call harmless and lets BindFixture create
// a new body.
void CPhysicsWorld::DestroyBody(CInstance* inst)
{
    CPhysicsObject* obj = inst->m_pPhysicsObject;
    if (!obj)
        return;
    for (b2Fixture* f = obj->m_pBody->GetFixtureList(); f; f = f->GetNext())
        ClearContactFixture(f);
    PhysicsJoint_DeleteOnBody(obj->m_pBody);
    m_particles.ForgetBody(obj->m_pBody);
    m_world.DestroyBody(obj->m_pBody);
    delete obj;
    inst->m_pPhysicsObject = nullptr;
}

void Physics_DestroyInstanceBody(CInstance* inst)
{
    if (CPhysicsObject* obj = inst->m_pPhysicsObject)
        obj->m_pWorld->DestroyBody(inst);
}

// Builds a temporary definition from the object type's physics settings, binds it and deletes it
// again; each return after its creation has to delete it too. Instances without physics, an
// existing sprite or a room with a physics world are passed over silently.
void BuildPhysicsShape(CInstance* inst, CRoom* room)
{
    const CObjectType* type = inst->m_pObject;
    if (!type || !type->m_usesPhysics || !Sprite_Exists(inst->i_spriteindex) || !room || !room->m_pPhysicsWorld)
        return;
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    const float s = world->Scale();
    const int32_t count = type->m_vertexCount;
    const std::vector<float>& p = type->m_physicsVertices;
    if (count < 1) {
        g_pDebugConsole->Printf("Physics data with no vertices found, ignoring\n");
        return;
    }
    const float xs = inst->i_imagescalex, ys = inst->i_imagescaley;
    float offsetX = 0.0f, offsetY = 0.0f;
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    if (type->m_shape == 0) {
        if (count < 2) {
            RuntimeError("Corrupt shape data for %s\n", ObjectName(inst));
            PhysicsFixture_Delete(fixture->m_id);
            return;
        }
        // A circle cannot become an ellipse, so unequal scales are refused; after this the x scale
        // serves for both axes.
        if (std::fabs(xs - ys) > 0.0001f) {
            RuntimeError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                         ObjectName(inst));
            PhysicsFixture_Delete(fixture->m_id);
            return;
        }
        auto circle = std::make_unique<b2CircleShape>();
        // The circle's data holds the centre in the first two values and the radius in the third.
        circle->m_radius = s * p[2] * xs;
        fixture->SetShape(PhysicsShapeKind::Circle, std::move(circle));
        // The negated centre, used in offset mode, puts the body's origin on the circle's centre:
        // for an unrotated instance at x 100 and a centre at 8, the body lies at 108 before
        // scaling.
        offsetX = -p[0] * xs;
        offsetY = -p[1] * xs;
    } else {
        fixture->SetShape(PhysicsShapeKind::Polygon, std::make_unique<b2PolygonShape>());
        // One negative scale flips the winding of the points, so they are added backwards to
        // restore it: 3, 2, 1, 0 for four points. Two negative scales make a half turn, which
        // keeps the winding.
        const bool mirrored = xs * ys < 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t v = mirrored ? count - 1 - i : i;
            // Each point is added as the script would: a refused one is reported and left out.
            fixture->AddPoint(s * p[2 * v] * xs, s * p[2 * v + 1] * ys);
        }
    }
    fixture->m_def.isSensor = type->m_sensor;
    fixture->m_def.filter.groupIndex = int16_t(type->m_collisionGroup);
    fixture->m_def.density = type->m_density;
    fixture->m_def.restitution = type->m_restitution;
    fixture->m_def.friction = type->m_friction;
    fixture->m_linearDamping = type->m_linearDamping;
    fixture->m_angularDamping = type->m_angularDamping;
    fixture->m_awake = type->m_awake;
    fixture->m_kinematic = fixture->m_kinematic || type->m_kinematic;
    // The key is not needed, and if binding is refused the instance simply has no body. Deleting
    // the definition afterwards does not affect the body, whose fixture has its own copy of the
    // shape.
    world->BindFixture(fixture, inst, offsetX, offsetY, true);
    PhysicsFixture_Delete(fixture->m_id);
}

void RebuildPhysicsBody(CInstance* inst, CRoom* room)
{
    // The old body has to go first, or BindFixture would add a second fixture to it instead of
    // starting afresh. Joints on the old body are deleted with it and are not rebuilt here.
    if (inst->m_pPhysicsObject)
        Physics_DestroyInstanceBody(inst);
    if (inst->m_pObject && inst->m_pObject->m_usesPhysics)
        BuildPhysicsShape(inst, room);
}
