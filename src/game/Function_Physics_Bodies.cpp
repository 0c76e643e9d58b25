// The physics built-ins that bind fixtures and work on the calling instance's body.
#include "game/Function_Physics_Routines.h"

#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Physics_Checks.h"
#include "game/Physics_Fixture.h"
#include "game/Physics_Joints.h"
#include "game/Physics_World.h"
#include "gfx/Graphics_Primitive.h"
#include "vm/Builtin_Args.h"

#include <algorithm>
#include <cmath>

namespace {

// Binds fixtures to instances, pushes and turns the caller's body, reads and changes fixture
// materials, tests overlaps and draws the body's outline. Script positions are in room units and
// are multiplied by the world's scale on the way into Box2D, and drawing divides by it on the way
// out. The built-ins on the caller's body first fetch it through a check and stop when there is
// none. Binding, removal and overlap tests instead walk a target with ForEachTarget, and the table
// at the end ties script names to routines.
constexpr const char kNoBindWorld[] = "Cannot bind a fixture if no physics world exists for the current room";

// Visits the instances a target names that are neither dead, deactivated nor destroy-deferred.
template <typename Visit> void ForEachTarget(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    WithIterator it(target, self, other, false);
    for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
        it.Advance();
        if (!(inst->m_instFlags & INST_NOT_LIVE))
            visit(inst);
    }
}

void Bind(RValue& result, CInstance* self, CInstance* other, RValue* args, float offsetX, float offsetY)
{
    // Set first, so each early return below reports -1.
    RValue_SetReal(&result, -1.0);
    CPhysicsFixture* fixture = PhysicsFixture_Find(ZqGI32(args, 0));
    if (!fixture) {
        RuntimeError("The physics fixture does not exist");
        return;
    }
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        RuntimeError(kNoBindWorld);
        return;
    }
    // Each matching instance gets the fixture, but only the key from the last one is returned. It
    // stays -1 when the target names nobody.
    int32_t key = -1;
    ForEachTarget(ZqGI32(args, 1), self, other,
                  [&](CInstance* inst) { key = world->BindFixture(fixture, inst, offsetX, offsetY, false); });
    RValue_SetReal(&result, key);
}

PHYSICS_ROUTINE(F_PhysicsFixtureBind) { Bind(result, self, other, args, 0.0f, 0.0f); }

// The offsets go to the world as the script gave them, with no scaling here.
PHYSICS_ROUTINE(F_PhysicsFixtureBindExt) { Bind(result, self, other, args, ZqGF(args, 2), ZqGF(args, 3)); }

// The world, then the caller's body: the checks of the body built-ins, in their order.
CPhysicsObject* Body(CInstance* self)
{
    // With no world the body is not looked at, so only the world check has its say.
    return Physics_RequireWorld() ? Physics_RequireBody(self) : nullptr;
}

bool FiniteArgs(const RValue* args, int count)
{
    // Stops at the first bad value. Callers run this before the values reach Box2D, where a NaN or
    // infinity would spread through the simulation.
    for (int i = 0; i < count; ++i)
        if (!Physics_CheckFinite(ZqGF(args, i)))
            return false;
    return true;
}

enum class Push { Force, Impulse };

void ApplyAt(CInstance* self, RValue* args, Push kind, bool local)
{
    CPhysicsObject* obj = Body(self);
    if (!obj || !FiniteArgs(args, 4))
        return;
    b2Body* body = obj->m_pBody;
    const float scale = obj->m_pWorld->Scale();
    // Only the point is a room position and needs scaling: at a scale of 0.1, (50, 20) becomes (5,
    // 2). The force or impulse is passed on unscaled.
    b2Vec2 point(ZqGF(args, 0) * scale, ZqGF(args, 1) * scale);
    b2Vec2 push(ZqGF(args, 2), ZqGF(args, 3));
    // A local point is turned and moved with the body, while a local push is only turned, since it
    // is a direction with a size. For an unturned body at (3, 4), the local point (5, 2) becomes
    // (8, 6).
    if (local) {
        point = body->GetWorldPoint(point);
        push = body->GetWorldVector(push);
    }
    // Box2D gathers forces and applies them over the next step, while an impulse changes the
    // velocity at once. The final true wakes a sleeping body, which would otherwise ignore the
    // push.
    if (kind == Push::Force)
        body->ApplyForce(push, point, true);
    else
        body->ApplyLinearImpulse(push, point, true);
}

PHYSICS_ROUTINE(F_PhysicsApplyForce) { ApplyAt(self, args, Push::Force, false); }
PHYSICS_ROUTINE(F_PhysicsApplyImpulse) { ApplyAt(self, args, Push::Impulse, false); }
PHYSICS_ROUTINE(F_PhysicsApplyLocalForce) { ApplyAt(self, args, Push::Force, true); }
PHYSICS_ROUTINE(F_PhysicsApplyLocalImpulse) { ApplyAt(self, args, Push::Impulse, true); }

PHYSICS_ROUTINE(F_PhysicsApplyTorque)
{
    if (CPhysicsObject* obj = Physics_RequireBody(self); obj && FiniteArgs(args, 1))
        obj->m_pBody->ApplyTorque(ZqGF(args, 0), true);
}

PHYSICS_ROUTINE(F_PhysicsApplyAngularImpulse)
{
    if (CPhysicsObject* obj = Body(self); obj && FiniteArgs(args, 1))
        obj->m_pBody->ApplyAngularImpulse(ZqGF(args, 0), true);
}

PHYSICS_ROUTINE(F_PhysicsMassProperties)
{
    if (CPhysicsObject* obj = Body(self))
        obj->SetMassData(ZqGF(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3));
}

// ---- a fixture of the body by key ----

enum class Material { Density, Friction, Restitution };

void GetMaterial(RValue& result, CInstance* self, RValue* args, Material which)
{
    // Remains -1 when the world or body check fails. A key that names no fixture gives 0 instead,
    // which a script can't tell from a real value of 0.
    RValue_SetReal(&result, -1.0);
    CPhysicsObject* obj = Body(self);
    if (!obj)
        return;
    const b2Fixture* f = obj->FindFixture(ZqGI32(args, 0));
    const float value = !f                              ? 0.0f
                        : which == Material::Density    ? f->GetDensity()
                        : which == Material::Friction   ? f->GetFriction()
                                                        : f->GetRestitution();
    RValue_SetReal(&result, value);
}

void SetMaterial(RValue& result, CInstance* self, RValue* args, Material which)
{
    RValue_SetReal(&result, 0.0);
    CPhysicsObject* obj = Body(self);
    if (!obj)
        return;
    b2Fixture* f = obj->FindFixture(ZqGI32(args, 0));
    const float value = ZqGF(args, 1);
    // An unknown key is ignored, and the result is 0 whether or not a value was set.
    if (!f || !Physics_CheckFinite(value))
        return;
    if (which == Material::Density) {
        f->SetDensity(value);
        // Box2D does not update a body's mass when a fixture's density changes, so without this
        // call the new density would have no effect on motion.
        obj->m_pBody->ResetMassData();
    } else if (which == Material::Friction) {
        // Negative friction is raised to 0, so -0.5 is stored as 0. Density and restitution are
        // stored as given.
        f->SetFriction(std::max(0.0f, value));
    } else {
        f->SetRestitution(value);
    }
}

PHYSICS_ROUTINE(F_PhysicsGetDensity) { GetMaterial(result, self, args, Material::Density); }
PHYSICS_ROUTINE(F_PhysicsGetFriction) { GetMaterial(result, self, args, Material::Friction); }
PHYSICS_ROUTINE(F_PhysicsGetRestitution) { GetMaterial(result, self, args, Material::Restitution); }
PHYSICS_ROUTINE(F_PhysicsSetDensity) { SetMaterial(result, self, args, Material::Density); }
PHYSICS_ROUTINE(F_PhysicsSetFriction) { SetMaterial(result, self, args, Material::Friction); }
PHYSICS_ROUTINE(F_PhysicsSetRestitution) { SetMaterial(result, self, args, Material::Restitution); }

PHYSICS_ROUTINE(F_PhysicsRemoveFixture)
{
    // Stays -1 when no matching instance has a body. Otherwise 1 means removed and 0 means the key
    // was not found, and with several instances the last one with a body decides.
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        RuntimeError(kNoBindWorld);
        return;
    }
    // Here the target is the first argument and the key the second, the reverse of the order in
    // binding.
    const int32_t key = ZqGI32(args, 1);
    ForEachTarget(ZqGI32(args, 0), self, other, [&](CInstance* inst) {
        CPhysicsObject* obj = inst->m_pPhysicsObject;
        if (!obj)
            return;
        b2Fixture* f = obj->FindFixture(key);
        if (!f) {
            RValue_SetReal(&result, 0.0);
            return;
        }
        // The world has to drop its contacts with the fixture while the pointer is still valid,
        // because DestroyFixture frees it. The key goes last, so no later lookup can return the
        // freed fixture.
        world->ClearContactFixture(f);
        obj->m_pBody->DestroyFixture(f);
        obj->m_fixtures.erase(key);
        RValue_SetReal(&result, 1.0);
    });
}

PHYSICS_ROUTINE(F_PhysicsTestOverlap)
{
    RValue_SetReal(&result, 0.0);
    CPhysicsObject* obj = Body(self);
    if (!obj || !FiniteArgs(args, 3))
        return;
    const float scale = obj->m_pWorld->Scale();
    // A pose for the caller's fixtures made from the arguments alone; the body itself does not
    // move. The angle comes in degrees, so 90 becomes about 1.571 radians.
    const b2Transform at(b2Vec2(ZqGF(args, 0) * scale, ZqGF(args, 1) * scale),
                         b2Rot(float(ZqGF(args, 2) * M_PI / 180.0)));
    int32_t target = ZqGI32(args, 3);
    // Turns -1 into the caller's own id, so the body is tested at the new pose against itself
    // where it now stands.
    if (target == -1)
        target = self->i_id;
    bool found = false;
    ForEachTarget(target, self, other, [&](CInstance* inst) {
        const CPhysicsObject* them = inst->m_pPhysicsObject;
        // The walk can't be broken off from inside a visit, so once an overlap is found the
        // remaining visits return at once.
        if (found || !them)
            return;
        // Each fixture of the caller is tested against each fixture of the other body until one
        // pair overlaps. The other body keeps its current pose.
        for (b2Fixture* mine = obj->m_pBody->GetFixtureList(); mine && !found; mine = mine->GetNext())
            for (b2Fixture* theirs = them->m_pBody->GetFixtureList(); theirs && !found; theirs = theirs->GetNext())
                found = b2TestOverlap(mine->GetShape(), 0, theirs->GetShape(), 0, at, them->m_pBody->GetTransform());
    });
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

// ---- the caller's own outline ----

void DrawJoint(b2Joint* joint, const b2Body* body, float scale)
{
    const CPhysicsJoint* record = PhysicsJoint_FindByKit(joint);
    const int32_t kind = record ? record->m_kind : 0;
    const b2Vec2 a = joint->GetAnchorA();
    const b2Vec2 b = joint->GetAnchorB();
    const b2Vec2 p = body->GetPosition();
    switch (kind) {
    case JOINT_REVOLUTE:
        // A cross over the anchor, 8 room units wide. The 4 is added after the division, so the
        // size does not depend on the world's scale.
        DrawLine(a.x / scale - 4.0f, a.y / scale - 4.0f, a.x / scale + 4.0f, a.y / scale + 4.0f);
        DrawLine(a.x / scale - 4.0f, a.y / scale + 4.0f, a.x / scale + 4.0f, a.y / scale - 4.0f);
        break;
    case JOINT_PRISMATIC:
        // Runs from the first anchor to the position of the body being drawn.
        DrawLine(a.x / scale, a.y / scale, p.x / scale, p.y / scale);
        break;
    case JOINT_DISTANCE:
        DrawLine(a.x / scale, a.y / scale, b.x / scale, b.y / scale);
        break;
    case JOINT_PULLEY: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        // The body may be on either side of the pulley, so its own anchor is paired with the
        // ground anchor of that same side. The second line joins the two ground anchors.
        const bool isA = joint->GetBodyA() == body;
        const b2Vec2 mine = isA ? a : b;
        const b2Vec2 ground = isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
        const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
        DrawLine(mine.x / scale, mine.y / scale, ground.x / scale, ground.y / scale);
        DrawLine(ga.x / scale, ga.y / scale, gb.x / scale, gb.y / scale);
        break;
    }
    default:
        break;
    }
}

PHYSICS_ROUTINE(F_PhysicsDrawDebug)
{
    if (!Physics_RequireWorld())
        return;
    const CPhysicsObject* obj = Physics_Object(self);
    // A caller without a body simply draws nothing.
    if (!obj)
        return;
    const float scale = obj->m_pWorld->Scale();
    b2Body* body = obj->m_pBody;
    const b2Transform& xf = body->GetTransform();
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const b2Vec2 c = body->GetPosition();
            const float r = shape->m_radius;
            DrawEllipse((c.x - r) / scale, (c.y - r) / scale, (c.x + r) / scale, (c.y + r) / scale, 1);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < polygon->m_count; ++i) {
                // Polygon vertices are stored in the body's own frame and need its transform
                // before they can be drawn.
                const b2Vec2 p = b2Mul(xf, polygon->m_vertices[i]);
                // The remainder closes the outline: with 4 vertices, i = 3 joins the last one back
                // to vertex 0.
                const b2Vec2 q = b2Mul(xf, polygon->m_vertices[(i + 1) % polygon->m_count]);
                DrawLine(p.x / scale, p.y / scale, q.x / scale, q.y / scale);
            }
        }
    }
    // The body's joint list holds the joints attached to it on either side, so each is drawn with
    // this body as the reference.
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        DrawJoint(edge->joint, body, scale);
}

// Pairs each script name with its routine. A new routine needs an entry here as well as its
// definition.
constexpr BuiltinRoutine kRoutines[] = {
    {"physics_fixture_bind", F_PhysicsFixtureBind},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt},
    {"physics_apply_force", F_PhysicsApplyForce},
    {"physics_apply_impulse", F_PhysicsApplyImpulse},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse},
    {"physics_apply_torque", F_PhysicsApplyTorque},
    {"physics_mass_properties", F_PhysicsMassProperties},
    {"physics_draw_debug", F_PhysicsDrawDebug},
    {"physics_test_overlap", F_PhysicsTestOverlap},
    {"physics_remove_fixture", F_PhysicsRemoveFixture},
    {"physics_get_friction", F_PhysicsGetFriction},
    {"physics_get_density", F_PhysicsGetDensity},
    {"physics_get_restitution", F_PhysicsGetRestitution},
    {"physics_set_friction", F_PhysicsSetFriction},
    {"physics_set_density", F_PhysicsSetDensity},
    {"physics_set_restitution", F_PhysicsSetRestitution},
};

} // namespace

// The routines have no linkage outside this source, so this table is the way to reach them.
BuiltinRoutines PhysicsBodyRoutines() { return kRoutines; }
