// The phy_ built-in variables: an instance's body in room units (pixels, degrees, steps) and the
// contact points of the Collision event that runs.
#include "game/Game_Variables.h"

#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Physics_Checks.h"
#include "game/Physics_World.h"
#include "game/Room.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Builtin.h"

#include <cmath>
#include <iterator>

namespace {

// Eight digits only. The getters that turn radians into degrees use this value, while the world's
// write-back of the image angle uses M_PI, so the two conversions can differ slightly in the last
// digits.
constexpr double kPi = 3.1415927;

// A real is read straight out of the value; other kinds go through RValue_ToReal.
double Number(const RValue* v) { return RValue_Kind(v) == VALUE_REAL ? v->val : RValue_ToReal(v); }

// Returns true in all cases, so that a getter can end with it and report success in the same
// statement.
bool Give(RValue* out, double value)
{
    // What the slot held is released before the number is written over it; in the other order the
    // old content could no longer be freed.
    RValue_Free(out);
    RValue_SetReal(out, value);
    return true;
}

// Reading a physics variable without a body or a world counts as a successful read whose value is
// undefined. That is why this returns true and raises no error, unlike the setters' guards.
bool Undefined(RValue* out)
{
    RValue_Free(out);
    RValue_SetUndefined(out);
    return true;
}

// Null when there is no instance or when the instance has no physics object. The getters test this
// one result in place of both conditions.
b2Body* BodyOf(CInstance* self)
{
    CInstance* inst = InstanceOf(self);
    return inst && inst->m_pPhysicsObject ? inst->m_pPhysicsObject->m_pBody : nullptr;
}

// The world of the rows that need one, with the instance's body.
CPhysicsWorld* WorldOf(CInstance* self, b2Body*& body)
{
    // The body is looked up first and handed back even when it is null; the world is asked for
    // only when there is a body. A null result therefore covers both a missing body and a room
    // without physics. The world is the current room's, whereas WORLD_SETTER takes its scale from
    // the world stored in the physics object.
    body = BodyOf(self);
    return body ? Physics_CurrentWorld() : nullptr;
}

// NaN fails the comparison and positive infinity fails isfinite, so both are refused together with
// negative numbers, while zero passes. A refused value leaves the body's damping as it was, and
// the assignment still reports success.
bool Damping(double value) { return Physics_Check(value >= 0.0 && std::isfinite(value), L"damping >= 0.0f"); }

// The phy_speed rows divide by this to turn a velocity per second into one per step, and multiply
// by it on the way back. It is the same rate that the world's sub-steps are worked out from.
double StepsPerSecond() { return double(Physics_FrameRate(g_pCurrentRoom)); }

// Used only to fill the %s of the error text, so a missing instance, object or name gives an empty
// string and never a null pointer.
const char* ObjectName(CInstance* self)
{
    CInstance* inst = InstanceOf(self);
    return inst && inst->m_pObject && inst->m_pObject->m_pName ? inst->m_pObject->m_pName : "";
}

// The guard of the setters that need only a body.
CPhysicsObject* BodyToSet(CInstance* self)
{
    // Raises the error itself and returns null, so the caller only has to return false. Only the
    // physics object is tested; the setters then use its m_pBody without a further check.
    CInstance* inst = InstanceOf(self);
    CPhysicsObject* obj = inst ? inst->m_pPhysicsObject : nullptr;
    if (!obj)
        RuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                     "object.",
                     ObjectName(self));
    return obj;
}

// The guard of the setters that need the room's world: none without a room (and no error).
enum class WorldGuard { Set, Skip, Fail };
// The tests run from the outside in: no room is skipped quietly, a room without a world fails with
// its own message, and only then is the instance looked at. obj is assigned in that last case
// only, so callers start it at null and use it only after Set.
WorldGuard WorldToSet(CInstance* self, CPhysicsObject*& obj)
{
    if (!g_pCurrentRoom)
        return WorldGuard::Skip;
    if (!Physics_CurrentWorld()) {
        RuntimeError("Can not set any physics properties as physics has not been in this room.");
        return WorldGuard::Fail;
    }
    obj = BodyToSet(self);
    return obj ? WorldGuard::Set : WorldGuard::Fail;
}

// The expression is evaluated only when body is not null, so a row may use body freely. Its result
// is widened to double, which also turns the 1 or 0 of the yes-or-no rows into a real.
#define BODY_GETTER(name, expr)                                                                                        \
    bool name(CInstance* self, int, RValue* out)                                                                       \
    {                                                                                                                  \
        b2Body* body = BodyOf(self);                                                                                   \
        return body ? Give(out, double(expr)) : Undefined(out);                                                        \
    }

// Rows see body and s, the metres in one pixel, and divide lengths by s to get pixels. With a
// scale of 0.1, a body at 5 metres reads as 5 / 0.1 = 50 pixels.
#define WORLD_GETTER(name, expr)                                                                                       \
    bool name(CInstance* self, int, RValue* out)                                                                       \
    {                                                                                                                  \
        b2Body* body = nullptr;                                                                                        \
        CPhysicsWorld* world = WorldOf(self, body);                                                                    \
        if (!world)                                                                                                    \
            return Undefined(out);                                                                                     \
        const double s = world->Scale();                                                                               \
        return Give(out, double(expr));                                                                                \
    }

// The statement sees obj, body and value. The cast to void is there for rows that work through obj
// alone and would otherwise leave body unused. The value is converted only after the guard has
// passed, so a failed guard raises just its own error.
#define BODY_SETTER(name, stmt)                                                                                        \
    bool name(CInstance* self, int, RValue* v)                                                                         \
    {                                                                                                                  \
        CPhysicsObject* obj = BodyToSet(self);                                                                         \
        if (!obj)                                                                                                      \
            return false;                                                                                              \
        b2Body* body = obj->m_pBody;                                                                                   \
        const double value = Number(v);                                                                                \
        (void)body;                                                                                                    \
        stmt;                                                                                                          \
        return true;                                                                                                   \
    }

// Skip returns true and Fail returns false: an assignment without a room is dropped quietly, while
// one in a room without physics or on an instance without a body is reported as failed. Rows
// multiply by s to go from pixels to metres, the reverse of WORLD_GETTER.
#define WORLD_SETTER(name, stmt)                                                                                       \
    bool name(CInstance* self, int, RValue* v)                                                                         \
    {                                                                                                                  \
        CPhysicsObject* obj = nullptr;                                                                                 \
        const WorldGuard guard = WorldToSet(self, obj);                                                                \
        if (guard != WorldGuard::Set)                                                                                  \
            return guard == WorldGuard::Skip;                                                                          \
        b2Body* body = obj->m_pBody;                                                                                   \
        const double s = obj->m_pWorld->Scale();                                                                       \
        const double value = Number(v);                                                                                \
        stmt;                                                                                                          \
        return true;                                                                                                   \
    }

// Yes-or-no setters take values above 0.5 as true, so 0.5 itself is false. Rotation and angular
// velocity are handed to the physics object in degrees but read back from the kit in radians,
// hence the conversion in the getters only. A setter for one axis passes the body's present value
// for the other, because the object's methods take both together. Speeds are pixels per step: at
// scale 0.1 and 60 steps a second, setting 5 gives 5 * 0.1 * 60 = 30 metres a second, and reading
// gives 30 / 0.1 / 60 = 5.
BODY_GETTER(GetActive, body->IsEnabled() ? 1 : 0)
BODY_SETTER(SetActive, body->SetEnabled(value > 0.5))
BODY_GETTER(GetRotation, body->GetAngle() * 180.0 / kPi)
BODY_SETTER(SetRotation, obj->SetRotation(float(value)))
BODY_GETTER(GetAngularVelocity, body->GetAngularVelocity() * 180.0 / kPi)
BODY_SETTER(SetAngularVelocity, obj->SetAngularVelocity(float(value)))
BODY_GETTER(GetAngularDamping, body->GetAngularDamping())
BODY_SETTER(SetAngularDamping, if (Damping(value)) body->SetAngularDamping(float(value)))
BODY_GETTER(GetLinearDamping, body->GetLinearDamping())
BODY_SETTER(SetLinearDamping, if (Damping(value)) body->SetLinearDamping(float(value)))
BODY_GETTER(GetBullet, body->IsBullet() ? 1 : 0)
BODY_SETTER(SetBullet, body->SetBullet(value > 0.5))
BODY_GETTER(GetFixedRotation, body->IsFixedRotation() ? 1 : 0)
BODY_SETTER(SetFixedRotation, body->SetFixedRotation(value > 0.5))

WORLD_GETTER(GetLinearVelocityX, body->GetLinearVelocity().x / s)
WORLD_SETTER(SetLinearVelocityX, obj->SetLinearVelocity(float(value * s), body->GetLinearVelocity().y))
WORLD_GETTER(GetLinearVelocityY, body->GetLinearVelocity().y / s)
WORLD_SETTER(SetLinearVelocityY, obj->SetLinearVelocity(body->GetLinearVelocity().x, float(value * s)))
WORLD_GETTER(GetSpeedX, body->GetLinearVelocity().x / s / StepsPerSecond())
WORLD_SETTER(SetSpeedX,
             obj->SetLinearVelocity(float(value * s * StepsPerSecond()), body->GetLinearVelocity().y))
WORLD_GETTER(GetSpeedY, body->GetLinearVelocity().y / s / StepsPerSecond())
WORLD_SETTER(SetSpeedY,
             obj->SetLinearVelocity(body->GetLinearVelocity().x, float(value * s * StepsPerSecond())))
WORLD_GETTER(GetPositionX, body->GetPosition().x / s)
WORLD_SETTER(SetPositionX, obj->SetPosition(float(value * s), body->GetPosition().y))
WORLD_GETTER(GetPositionY, body->GetPosition().y / s)
WORLD_SETTER(SetPositionY, obj->SetPosition(body->GetPosition().x, float(value * s)))

BODY_GETTER(GetMass, body->GetMass())
BODY_GETTER(GetInertia, body->GetInertia())
WORLD_GETTER(GetComX, body->GetWorldCenter().x / s)
WORLD_GETTER(GetComY, body->GetWorldCenter().y / s)
WORLD_GETTER(GetSpeed, float(std::hypot(body->GetLinearVelocity().x / s / StepsPerSecond(),
                                        body->GetLinearVelocity().y / s / StepsPerSecond())))
BODY_GETTER(GetDynamic, body->GetType() == b2_dynamicBody ? 1 : 0)
BODY_GETTER(GetKinematic, body->GetType() == b2_kinematicBody ? 1 : 0)
BODY_GETTER(GetSleeping, body->IsAwake() ? 0 : 1)
WORLD_GETTER(GetXPrevious, InstanceOf(self)->m_pPhysicsObject->m_previousX / s)
WORLD_GETTER(GetYPrevious, InstanceOf(self)->m_pPhysicsObject->m_previousY / s)

bool GetCollisionPoints(CInstance* self, int, RValue* out)
{
    // Needs a world but no body of the instance's own: the count is left to the world's contact
    // record.
    CPhysicsWorld* world = Physics_CurrentWorld();
    return world ? Give(out, world->GetContactCount(InstanceOf(self))) : Undefined(out);
}

// The contact reads: which coordinate of the point or of the normal.
template <bool Normal, int Axis> bool GetContact(CInstance* self, int index, RValue* out)
{
    // The template arguments double as table indices, false being 0 and true 1, so kNames[true][0]
    // is phy_col_normal_x. The table serves only the error text and has to stay in step with the
    // rows of kPhysicsRoutines.
    static constexpr const char* kNames[2][2] = {{"phy_collision_x", "phy_collision_y"},
                                                 {"phy_col_normal_x", "phy_col_normal_y"}};
    CPhysicsWorld* world = Physics_CurrentWorld();
    // Tested before the index, so in a room without physics even a negative index reads as
    // undefined and raises no error.
    if (!world)
        return Undefined(out);
    // Only negative indices are an error here. Whether an index is too high is for the world to
    // say, through the result of the lookup below.
    if (index < 0) {
        RuntimeError("Invalid index passed to %s %d", kNames[Normal][Axis], index);
        return false;
    }
    float x = 0.0f, y = 0.0f;
    // Both coordinates are fetched whichever one the row wants; Axis picks between them
    // afterwards.
    const bool found = Normal ? world->GetContactNormal(InstanceOf(self), index, x, y)
                              : world->GetContactPoint(InstanceOf(self), index, x, y);
    // When the world finds no such contact, out keeps what the caller put there and the read still
    // counts as successful.
    if (found)
        Give(out, Axis == 0 ? x : y);
    return true;
}

// Each row ties a script name to its getter and setter; a null setter marks a variable that has no
// routine for assignment. The contact rows are four instances of one template, so the arguments
// have to match the name: GetContact<true, 1> is the y of the normal.
const BuiltinVariableRoutines kPhysicsRoutines[] = {
    {"phy_rotation", GetRotation, SetRotation},
    {"phy_position_x", GetPositionX, SetPositionX},
    {"phy_position_y", GetPositionY, SetPositionY},
    {"phy_angular_velocity", GetAngularVelocity, SetAngularVelocity},
    {"phy_linear_velocity_x", GetLinearVelocityX, SetLinearVelocityX},
    {"phy_linear_velocity_y", GetLinearVelocityY, SetLinearVelocityY},
    {"phy_speed_x", GetSpeedX, SetSpeedX},
    {"phy_speed_y", GetSpeedY, SetSpeedY},
    {"phy_angular_damping", GetAngularDamping, SetAngularDamping},
    {"phy_linear_damping", GetLinearDamping, SetLinearDamping},
    {"phy_bullet", GetBullet, SetBullet},
    {"phy_fixed_rotation", GetFixedRotation, SetFixedRotation},
    {"phy_active", GetActive, SetActive},
    {"phy_mass", GetMass, nullptr},
    {"phy_inertia", GetInertia, nullptr},
    {"phy_com_x", GetComX, nullptr},
    {"phy_com_y", GetComY, nullptr},
    {"phy_speed", GetSpeed, nullptr},
    {"phy_dynamic", GetDynamic, nullptr},
    {"phy_kinematic", GetKinematic, nullptr},
    {"phy_sleeping", GetSleeping, nullptr},
    {"phy_position_xprevious", GetXPrevious, nullptr},
    {"phy_position_yprevious", GetYPrevious, nullptr},
    {"phy_collision_points", GetCollisionPoints, nullptr},
    {"phy_collision_x", GetContact<false, 0>, nullptr},
    {"phy_collision_y", GetContact<false, 1>, nullptr},
    {"phy_col_normal_x", GetContact<true, 0>, nullptr},
    {"phy_col_normal_y", GetContact<true, 1>, nullptr},
};

} // namespace

// The row count is taken from the array itself, so a new row needs no other change here.
void PhysicsVariables_Bind() { BindBuiltinVariables(kPhysicsRoutines, std::size(kPhysicsRoutines)); }
