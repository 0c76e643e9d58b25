// The physics built-ins that configure the world and describe fixtures.
#include "game/Function_Physics_Routines.h"

#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Physics_Checks.h"
#include "game/Physics_Fixture.h"
#include "game/Physics_World.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"

#include <algorithm>

namespace {

// Gives scripts the built-ins that create and tune the current room's physics world and describe
// fixtures, and defines the world, body and instance lookups that the shared header declares.
// World routines fetch the world, raise an error when there is none, and otherwise write their
// setting. Fixture routines find a definition by the id in argument 0 and change it in place, so a
// script creates a fixture first, then gives it a shape, then adds points where the shape starts
// empty. Sizes and points are multiplied by the world's scale as they are set, so those calls need
// the world to exist already.
constexpr const char kNoRoom[] = "No room is available to create a physics world for";

// The world of the configuring built-ins: they name a missing room apart from a missing world.
CPhysicsWorld* ConfigWorld()
{
    // Tested before the world so that a script running without a room gets the room message rather
    // than the one about a missing world.
    if (!g_pCurrentRoom) {
        RuntimeError(kNoRoom);
        return nullptr;
    }
    return Physics_RequireWorld();
}

// Builds a world only when the room has none. A repeated call keeps the same world object, so
// pointers to it stay valid, and writes just its scale and update speed.
PHYSICS_ROUTINE(F_PhysicsWorldCreate)
{
    if (!g_pCurrentRoom) {
        RuntimeError(kNoRoom);
        return;
    }
    const float scale = ZqGF(args, 0);
    // The speed comes from the room, not from an argument. A value set with
    // physics_world_update_speed is therefore overwritten when physics_world_create runs again.
    const int32_t speed = Physics_FrameRate(g_pCurrentRoom);
    if (CPhysicsWorld* world = g_pCurrentRoom->m_pPhysicsWorld) {
        world->SetScale(scale);
        world->m_updateSpeed = speed;
    } else {
        // The raw pointer is handed to the room; none of the routines here delete it.
        g_pCurrentRoom->m_pPhysicsWorld = new CPhysicsWorld(scale, speed);
    }
}

PHYSICS_ROUTINE(F_PhysicsWorldGravity)
{
    if (CPhysicsWorld* world = ConfigWorld())
        world->SetGravity(ZqGF(args, 0), ZqGF(args, 1));
}

PHYSICS_ROUTINE(F_PhysicsWorldUpdateSpeed)
{
    if (CPhysicsWorld* world = ConfigWorld())
        world->m_updateSpeed = ZqGI32(args, 0);
}

PHYSICS_ROUTINE(F_PhysicsWorldUpdateIterations)
{
    if (CPhysicsWorld* world = ConfigWorld())
        world->m_iterations = ZqGI32(args, 0);
}

PHYSICS_ROUTINE(F_PhysicsWorldDrawDebug)
{
    // Goes straight to Physics_RequireWorld, so unlike the configuring routines it has no separate
    // message for a missing room.
    if (CPhysicsWorld* world = Physics_RequireWorld())
        world->DrawDebug(ZqGU32(args, 0));
}

PHYSICS_ROUTINE(F_PhysicsPauseEnable)
{
    // Passes its own text so that the error names the built-in; the other callers here take the
    // default message.
    if (CPhysicsWorld* world =
            Physics_RequireWorld("physics_pause_enable() The current room does not have a physics world representation"))
        world->m_paused = ZqGB(args, 0);
}

// ---- fixture definitions ----

CPhysicsFixture* Fixture(const RValue* args)
{
    // Shared first step of the routines that take a fixture id. A null return means the error has
    // been raised already, so callers just skip their work.
    CPhysicsFixture* fixture = PhysicsFixture_Find(ZqGI32(args, 0));
    if (!fixture)
        RuntimeError("The physics fixture does not exist");
    return fixture;
}

// Scripts hold the fixture as a plain number; Fixture() turns it back into an int32 id on later
// calls.
PHYSICS_ROUTINE(F_PhysicsFixtureCreate) { RValue_SetReal(&result, PhysicsFixture_Create()->m_id); }

PHYSICS_ROUTINE(F_PhysicsFixtureDelete)
{
    if (CPhysicsFixture* fixture = Fixture(args))
        PhysicsFixture_Delete(fixture->m_id);
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetKinematic)
{
    // Takes no value and works one way: no routine here sets the flag back to false.
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_kinematic = true;
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetAwake)
{
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_awake = ZqGB(args, 1);
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetDensity)
{
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_def.density = ZqGF(args, 1);
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetRestitution)
{
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_def.restitution = ZqGF(args, 1);
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetFriction)
{
    // Negative friction becomes 0, so -0.5 is stored as 0 while 0.3 is kept. NaN also ends as 0,
    // because std::max returns its first argument when the comparison fails.
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_def.friction = std::max(0.0f, ZqGF(args, 1));
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetCollisionGroup)
{
    // Box2D keeps the group index in 16 bits, so values should lie between -32768 and 32767. The
    // sign matters: fixtures sharing a positive group always collide, those sharing a negative one
    // never do.
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_def.filter.groupIndex = int16_t(ZqGI32(args, 1));
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetSensor)
{
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_def.isSensor = ZqGB(args, 1);
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetLinearDamping)
{
    // Box2D damps bodies, not fixtures, so this value sits beside m_def instead of inside it. The
    // angular damping below is kept the same way.
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_linearDamping = ZqGF(args, 1);
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetAngularDamping)
{
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->m_angularDamping = ZqGF(args, 1);
}

// The fixture and the world whose scale the shape setters use.
CPhysicsFixture* ScaledFixture(const RValue* args, float& scale)
{
    // The fixture is checked before the world, so a bad id is the error reported when both are
    // missing. On a null return scale is left as the caller set it.
    CPhysicsFixture* fixture = Fixture(args);
    if (!fixture)
        return nullptr;
    CPhysicsWorld* world = Physics_RequireWorld();
    if (!world)
        return nullptr;
    scale = world->Scale();
    return fixture;
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetCircleShape)
{
    float scale = 0.0f;
    if (CPhysicsFixture* fixture = ScaledFixture(args, scale)) {
        auto circle = std::make_unique<b2CircleShape>();
        // A radius of 32 with a scale of 0.1 is stored as 3.2. The product is stored, not the
        // scale, so setting the scale later does not by itself change this number.
        circle->m_radius = ZqGF(args, 1) * scale;
        fixture->SetShape(PhysicsShapeKind::Circle, std::move(circle));
    }
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetBoxShape)
{
    float scale = 0.0f;
    CPhysicsFixture* fixture = ScaledFixture(args, scale);
    if (!fixture)
        return;
    // The arguments are half sizes: 16 and 8 at scale 0.1 give hx 1.6 and hy 0.8, a box 3.2 wide
    // and 1.6 high.
    const float hx = ZqGF(args, 1) * scale, hy = ZqGF(args, 2) * scale;
    // These corners serve only the check; SetAsBox makes its own from hx and hy.
    const b2Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    // A box without area is no shape the kit can weigh: the definition keeps no shape.
    if (!Physics_CheckPolygon(corners, 4)) {
        fixture->SetShape(PhysicsShapeKind::None, nullptr);
        return;
    }
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(hx, hy);
    fixture->SetShape(PhysicsShapeKind::Box, std::move(box));
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetEdgeShape)
{
    float scale = 0.0f;
    CPhysicsFixture* fixture = ScaledFixture(args, scale);
    if (!fixture)
        return;
    const b2Vec2 a(ZqGF(args, 1) * scale, ZqGF(args, 2) * scale);
    const b2Vec2 b(ZqGF(args, 3) * scale, ZqGF(args, 4) * scale);
    auto edge = std::make_unique<b2EdgeShape>();
    edge->SetTwoSided(a, b);
    fixture->SetShape(PhysicsShapeKind::Edge, std::move(edge));
    // The scaled ends also replace whatever the point list held, so it matches the edge just
    // built.
    fixture->m_points = {a, b};
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetPolygonShape)
{
    // Starts without points and needs no scale yet, so no world is required here;
    // physics_fixture_add_point asks for it.
    if (CPhysicsFixture* fixture = Fixture(args))
        fixture->SetShape(PhysicsShapeKind::Polygon, std::make_unique<b2PolygonShape>());
}

PHYSICS_ROUTINE(F_PhysicsFixtureSetChainShape)
{
    if (CPhysicsFixture* fixture = Fixture(args)) {
        fixture->SetShape(PhysicsShapeKind::Chain, std::make_unique<b2ChainShape>());
        fixture->m_chainClosed = ZqGB(args, 1);
    }
}

PHYSICS_ROUTINE(F_PhysicsFixtureAddPoint)
{
    float scale = 0.0f;
    CPhysicsFixture* fixture = ScaledFixture(args, scale);
    // The null test comes first, so a missing fixture or world, already reported by ScaledFixture,
    // does not raise this second message.
    if (fixture && !fixture->AddPoint(ZqGF(args, 1) * scale, ZqGF(args, 2) * scale))
        RuntimeError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

constexpr BuiltinRoutine kRoutines[] = {
    {"physics_world_create", F_PhysicsWorldCreate},
    {"physics_world_gravity", F_PhysicsWorldGravity},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug},
    {"physics_pause_enable", F_PhysicsPauseEnable},
    {"physics_fixture_create", F_PhysicsFixtureCreate},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint},
    {"physics_fixture_delete", F_PhysicsFixtureDelete},
};

} // namespace

CPhysicsWorld* Physics_RequireWorld(const char* text)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    // The text goes in as an argument of "%s", so a percent sign in a caller's message is printed
    // rather than read as a format.
    if (!world)
        RuntimeError("%s", text ? text : kPhysicsNoWorld);
    return world;
}

CPhysicsObject* Physics_RequireBody(CInstance* inst)
{
    CPhysicsObject* obj = Physics_Object(inst);
    if (!obj)
        RuntimeError(kPhysicsNoBody);
    return obj;
}

CInstance* Physics_FindInstance(double value, CInstance* self, CInstance* other)
{
    // The fraction is dropped toward zero: 3.9 becomes 3 and -1.5 becomes -1, which means self.
    // The value must fit an int32.
    const int32_t id = int32_t(value);
    if (id == -1)
        return self;
    if (id == -2)
        return other;
    if (id >= 100000)
        return GetInstanceFromID(id);
    // Every other number below 100000 lands here, including negatives such as -4. A type without
    // instances gives null, just as an unknown type does.
    CObjectType* type = GetObjectTypeFromIndex(id);
    return type && type->m_inclusiveInstances.first ? type->m_inclusiveInstances.first->inst : nullptr;
}

BuiltinRoutines PhysicsWorldRoutines() { return kRoutines; }
