// The physics built-ins that join bodies: the nine creators, the joint values, motors and
// deletion.
#include "game/Function_Physics_Routines.h"

#include "game/Instance.h"
#include "game/Physics_Checks.h"
#include "game/Physics_Joints.h"
#include "game/Physics_World.h"
#include "vm/Builtin_Args.h"

#include <cfloat>
#include <cmath>

namespace {

// Creates Box2D joints between two instances' bodies and lets scripts read, change, drive and
// delete them by id. A creator resolves its pair with Bodies, checks it with Ready, fills in a
// definition and passes it to Made, which returns the new id. Later calls find the joint by that
// id and use its recorded kind to choose the Box2D class. Creators scale room lengths to metres,
// and they convert angle limits from degrees to radians. Ready must come before a definition is
// filled in, because that step reads the bodies and the world.
constexpr float kRadians = float(M_PI / 180.0);
constexpr float kDegrees = float(180.0 / M_PI);

// The two bodies a creator joins, after its checks; null bodies when a check failed.
struct Pair
{
    // May be null even when both bodies are set, which is why Ready tests it separately. A null
    // first body is the sign that Bodies failed.
    CPhysicsWorld* world = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
};

Pair Bodies(const char* name, CInstance* self, CInstance* other, RValue* args)
{
    CInstance* a = Physics_FindInstance(ZqGR(args, 0), self, other);
    // The second lookup is skipped when the first fails, so the message below names the first
    // instance that was not found: argument 0 if a is null, otherwise argument 1.
    CInstance* b = a ? Physics_FindInstance(ZqGR(args, 1), self, other) : nullptr;
    if (!a || !b) {
        RuntimeError("Unable to find instance: %d", ZqGI32(args, a ? 1 : 0));
        return {};
    }
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!a->m_pPhysicsObject || !b->m_pPhysicsObject) {
        // A missing body is blamed on the instance only when a world exists; without one, the
        // missing world is the error to report.
        if (world)
            RuntimeError("%s: An instance does not have an associated physics representation", name);
        else
            RuntimeError(kPhysicsNoWorld);
        return {};
    }
    return {world, a->m_pPhysicsObject->m_pBody, b->m_pPhysicsObject->m_pBody};
}

// The last checks before the kit sees the definition: a world, two bodies of it, finite values.
bool Ready(const Pair& pair, std::initializer_list<float> values)
{
    // Bodies has already reported its error, so this ends quietly.
    if (!pair.a)
        return false;
    if (!pair.world) {
        RuntimeError(kPhysicsNoWorld);
        return false;
    }
    // Box2D asserts that a joint has two different bodies, so an instance can't be joined to
    // itself. Both bodies must also belong to the world that will own the joint.
    if (!Physics_Check(pair.a != pair.b, L"def->bodyA != def->bodyB") ||
        !Physics_Check(pair.a->GetWorld() == &pair.world->Kit() && pair.b->GetWorld() == &pair.world->Kit(),
                       L"bodies of this world"))
        return false;
    for (float v : values)
        if (!Physics_CheckFinite(v))
            return false;
    // Both bodies are woken, so a resting pair responds to the new joint. This happens only once
    // the checks above have passed.
    pair.a->SetAwake(true);
    pair.b->SetAwake(true);
    return true;
}

void Made(RValue& result, const Pair& pair, const b2JointDef& def, int32_t kind, float frequency = 0.0f,
          float ratio = 0.0f)
{
    CPhysicsJoint* joint = PhysicsJoint_Create(pair.world, def, kind);
    // Box2D keeps stiffness and damping, not the frequency and ratio they came from. Both are
    // stored here so that GetValue can return them and SetSpring can work out the spring again
    // when one changes.
    joint->m_frequency = frequency;
    joint->m_dampingRatio = ratio;
    RValue_SetReal(&result, joint->m_id);
}

b2Vec2 Scaled(const Pair& pair, RValue* args, int index)
{
    // Reads two neighbouring arguments as a room position in metres: at a scale of 0.1, (320, 240)
    // becomes (32, 24). Without a world the result is (0, 0) rather than a null access.
    const float s = pair.world ? pair.world->Scale() : 0.0f;
    return b2Vec2(ZqGF(args, index) * s, ZqGF(args, index + 1) * s);
}

PHYSICS_ROUTINE(F_JointDistanceCreate)
{
    // Each creator sets -1 first, so that every refused joint reports it and only Made replaces it
    // with an id.
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_distance_create", self, other, args);
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5)}))
        return;
    b2DistanceJointDef def;
    // Initialize takes the rest length from the present distance between the anchors, so the joint
    // holds the bodies as far apart as they are now.
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2), Scaled(pair, args, 4));
    def.collideConnected = ZqGB(args, 6);
    Made(result, pair, def, JOINT_DISTANCE);
}

// The kit has no rope: a distance joint with no spring that holds only its longest length.
PHYSICS_ROUTINE(F_JointRopeCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_rope_distance_create", self, other, args);
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5), ZqGF(args, 6)}))
        return;
    b2DistanceJointDef def;
    def.bodyA = pair.a;
    def.bodyB = pair.b;
    // The definition is filled in by hand because Initialize would take its length from the
    // present distance. The anchors therefore have to be converted to each body's own frame here.
    def.localAnchorA = pair.a->GetLocalPoint(Scaled(pair, args, 2));
    def.localAnchorB = pair.b->GetLocalPoint(Scaled(pair, args, 4));
    def.maxLength = ZqGF(args, 6) * pair.world->Scale();
    // A shortest length of 0 lets the bodies come together freely, and with no stiffness nothing
    // pulls them. A longest length of 100 room units at a scale of 0.1 stops them at 10 metres.
    def.minLength = 0.0f;
    def.length = def.maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = ZqGB(args, 7);
    Made(result, pair, def, JOINT_ROPE);
}

PHYSICS_ROUTINE(F_JointRevoluteCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_revolute_create", self, other, args);
    // Limits come in degrees: 90 becomes about 1.571. The motor speed is passed on as given, and
    // Box2D reads it as radians per second.
    const float lower = ZqGF(args, 4) * kRadians, upper = ZqGF(args, 5) * kRadians;
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), lower, upper, ZqGF(args, 7), ZqGF(args, 8)}) ||
        !Physics_Check(lower <= upper, L"lower <= upper"))
        return;
    b2RevoluteJointDef def;
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2));
    // The limits are measured from the angle between the bodies at creation, which Initialize has
    // just stored as the reference.
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = ZqGB(args, 6);
    def.maxMotorTorque = ZqGF(args, 7);
    def.motorSpeed = ZqGF(args, 8);
    def.enableMotor = ZqGB(args, 9);
    def.collideConnected = ZqGB(args, 10);
    Made(result, pair, def, JOINT_REVOLUTE);
}

PHYSICS_ROUTINE(F_JointPrismaticCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_prismatic_create", self, other, args);
    // Worked out before Ready has checked the world, so a missing one has to be allowed for. The
    // limits are then 0, and Ready reports the error.
    const float s = pair.world ? pair.world->Scale() : 0.0f;
    const float lower = ZqGF(args, 6) * s, upper = ZqGF(args, 7) * s;
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5), lower, upper, ZqGF(args, 9),
                      ZqGF(args, 10)}) ||
        !Physics_Check(lower <= upper, L"m_lowerTranslation <= m_upperTranslation"))
        return;
    b2PrismaticJointDef def;
    // The anchor is a position and is scaled, while the axis is only a direction and is not. Box2D
    // measures the translation limits along that axis from the starting position.
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2), b2Vec2(ZqGF(args, 4), ZqGF(args, 5)));
    def.lowerTranslation = lower;
    def.upperTranslation = upper;
    def.enableLimit = ZqGB(args, 8);
    def.maxMotorForce = ZqGF(args, 9);
    def.motorSpeed = ZqGF(args, 10);
    def.enableMotor = ZqGB(args, 11);
    def.collideConnected = ZqGB(args, 12);
    Made(result, pair, def, JOINT_PRISMATIC);
}

PHYSICS_ROUTINE(F_JointPulleyCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_pulley_create", self, other, args);
    // A pulley keeps lengthA + ratio * lengthB constant, so with a ratio of 2 the first side gives
    // 2 metres for each metre on the second. Box2D asserts that the ratio is above its epsilon,
    // hence the extra check below.
    const float ratio = ZqGF(args, 10);
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5), ZqGF(args, 6), ZqGF(args, 7),
                      ZqGF(args, 8), ZqGF(args, 9), ratio}) ||
        !Physics_Check(ratio > FLT_EPSILON, L"ratio > b2_epsilon"))
        return;
    b2PulleyJointDef def;
    // The local anchors are metres in each body's frame, not room lengths.
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2), Scaled(pair, args, 4),
                   pair.a->GetWorldPoint(b2Vec2(ZqGF(args, 6), ZqGF(args, 7))),
                   pair.b->GetWorldPoint(b2Vec2(ZqGF(args, 8), ZqGF(args, 9))), ratio);
    def.collideConnected = ZqGB(args, 11);
    Made(result, pair, def, JOINT_PULLEY);
}

PHYSICS_ROUTINE(F_JointWheelCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_wheel_create", self, other, args);
    const float frequency = ZqGF(args, 9), ratio = ZqGF(args, 10);
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5), ZqGF(args, 7), ZqGF(args, 8),
                      frequency, ratio}))
        return;
    b2WheelJointDef def;
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2), b2Vec2(ZqGF(args, 4), ZqGF(args, 5)));
    def.enableMotor = ZqGB(args, 6);
    def.maxMotorTorque = ZqGF(args, 7);
    def.motorSpeed = ZqGF(args, 8);
    // Turns frequency and damping ratio into the stiffness and damping Box2D uses, based on the
    // masses of both bodies. For 1 hertz and a combined mass of 2, the stiffness is 2 * (2 *
    // pi)^2, about 79. A frequency of 0 gives no spring.
    b2LinearStiffness(def.stiffness, def.damping, frequency, ratio, pair.a, pair.b);
    def.collideConnected = ZqGB(args, 11);
    Made(result, pair, def, JOINT_WHEEL, frequency, ratio);
}

PHYSICS_ROUTINE(F_JointGearCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_gear_create", self, other, args);
    // Stops here, so that a failed pair does not also raise an error about the joints.
    if (!pair.a)
        return;
    CPhysicsJoint* first = PhysicsJoint_Find(ZqGI32(args, 2));
    CPhysicsJoint* second = PhysicsJoint_Find(ZqGI32(args, 3));
    if (!first || !second) {
        RuntimeError("A joint does not exist");
        return;
    }
    // Box2D can gear only revolute and prismatic joints. Another kind makes the creator return -1
    // without a message of its own.
    const auto geared = [](const CPhysicsJoint* j) { return j->m_kind == JOINT_REVOLUTE || j->m_kind == JOINT_PRISMATIC; };
    // Tested ahead of Ready because the checks below would otherwise blame a wrong kind or leave
    // the missing world unreported.
    if (!pair.world) {
        RuntimeError(kPhysicsNoWorld);
        return;
    }
    // The kit turns the second body of each coupled joint by the gear: both must move.
    if (!geared(first) || !geared(second) || !Ready(pair, {ZqGF(args, 4)}) ||
        !Physics_Check(first->m_pWorld == pair.world && second->m_pWorld == pair.world, L"joints of this world") ||
        !Physics_Check(first->m_pJoint->GetBodyB()->GetType() == b2_dynamicBody,
                       L"m_bodyA->m_type == b2_dynamicBody") ||
        !Physics_Check(second->m_pJoint->GetBodyB()->GetType() == b2_dynamicBody,
                       L"m_bodyB->m_type == b2_dynamicBody"))
        return;
    b2GearJointDef def;
    def.bodyA = pair.a;
    def.bodyB = pair.b;
    // The gear keeps pointers to both Box2D joints, so they have to outlive it.
    def.joint1 = first->m_pJoint;
    def.joint2 = second->m_pJoint;
    // Box2D keeps the first joint's angle or translation plus the ratio times the second's
    // constant.
    def.ratio = ZqGF(args, 4);
    def.collideConnected = false;
    Made(result, pair, def, JOINT_GEAR);
}

PHYSICS_ROUTINE(F_JointWeldCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_weld_create", self, other, args);
    const float frequency = ZqGF(args, 5), ratio = ZqGF(args, 6);
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), frequency, ratio}))
        return;
    b2WeldJointDef def;
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2));
    // Must follow Initialize, which sets this to the present angle between the bodies. The sign is
    // reversed on conversion, so 90 degrees becomes about -1.571 radians.
    def.referenceAngle = -ZqGF(args, 4) * kRadians;
    // The angular form is used because a weld's spring acts on rotation, so it is based on the
    // bodies' rotational inertia and not their mass.
    b2AngularStiffness(def.stiffness, def.damping, frequency, ratio, pair.a, pair.b);
    def.collideConnected = ZqGB(args, 7);
    Made(result, pair, def, JOINT_WELD, frequency, ratio);
}

PHYSICS_ROUTINE(F_JointFrictionCreate)
{
    RValue_SetReal(&result, -1.0);
    const Pair pair = Bodies("physics_joint_friction_create", self, other, args);
    const float force = ZqGF(args, 4), torque = ZqGF(args, 5);
    // Box2D asserts that neither limit is negative. Zero is accepted and gives no friction of that
    // sort.
    if (!Ready(pair, {ZqGF(args, 2), ZqGF(args, 3), force, torque}) ||
        !Physics_Check(force >= 0.0f && torque >= 0.0f, L"force >= 0.0f && torque >= 0.0f"))
        return;
    b2FrictionJointDef def;
    def.Initialize(pair.a, pair.b, Scaled(pair, args, 2));
    def.maxForce = force;
    def.maxTorque = torque;
    def.collideConnected = ZqGB(args, 6);
    Made(result, pair, def, JOINT_FRICTION);
}

// ---- values ----

CPhysicsJoint* Joint(const RValue* args)
{
    // Reports an unknown id itself, so callers only have to stop on null.
    CPhysicsJoint* joint = PhysicsJoint_Find(ZqGI32(args, 0));
    if (!joint)
        RuntimeError("A joint does not exist");
    return joint;
}

bool Is(const CPhysicsJoint& j, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (j.m_kind == k)
            return true;
    return false;
}

// The kit joint as its class, for a joint of one of the kinds; null otherwise.
template <class T> T* As(const CPhysicsJoint& joint, std::initializer_list<int32_t> kinds)
{
    // The cast is unchecked and relies on the recorded kind matching the class the joint was
    // created with. A rope is a b2DistanceJoint too, so its kind may be listed along with the
    // distance kind.
    return Is(joint, kinds) ? static_cast<T*>(joint.m_pJoint) : nullptr;
}

// The spring of a joint from its kept frequency and damping ratio. A distance joint springs only
// between its shortest and longest lengths, so with a frequency it may stretch freely, and
// without one it holds its length again.
void SetSpring(CPhysicsJoint& joint)
{
    b2Joint* j = joint.m_pJoint;
    float stiffness = 0.0f, damping = 0.0f;
    // A weld springs in rotation and the others along a line, so the same frequency needs a
    // different formula.
    if (joint.m_kind == JOINT_WELD)
        b2AngularStiffness(stiffness, damping, joint.m_frequency, joint.m_dampingRatio, j->GetBodyA(), j->GetBodyB());
    else
        b2LinearStiffness(stiffness, damping, joint.m_frequency, joint.m_dampingRatio, j->GetBodyA(), j->GetBodyB());
    if (auto* weld = As<b2WeldJoint>(joint, {JOINT_WELD})) {
        weld->SetStiffness(stiffness);
        weld->SetDamping(damping);
    } else if (auto* wheel = As<b2WheelJoint>(joint, {JOINT_WHEEL})) {
        wheel->SetStiffness(stiffness);
        wheel->SetDamping(damping);
    } else if (auto* d = As<b2DistanceJoint>(joint, {JOINT_DISTANCE})) {
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        if (joint.m_frequency > 0.0f) {
            d->SetMinLength(0.0f);
            d->SetMaxLength(FLT_MAX);
        } else {
            const float length = d->GetLength();
            // The order matters because Box2D clamps each length against the other. With both at 2
            // and a target of 3, setting the shortest first would leave it at 2. Opening the
            // longest first lets the shortest rise to 3, after which the longest closes on it.
            d->SetMaxLength(FLT_MAX);
            d->SetMinLength(length);
            d->SetMaxLength(length);
        }
    }
}

double GetValue(const CPhysicsJoint& joint, int32_t field)
{
    b2Joint* j = joint.m_pJoint;
    const float s = joint.m_pWorld->Scale();
    // An update speed of 0 gives a step of 0 instead of a division by zero.
    const float step = joint.m_pWorld->m_updateSpeed != 0 ? 1.0f / float(joint.m_pWorld->m_updateSpeed) : 0.0f;
    const int32_t k = joint.m_kind;
    // Each cast is null unless the joint is of that kind, so every case below tests the kind
    // before it uses one.
    auto* revolute = As<b2RevoluteJoint>(joint, {JOINT_REVOLUTE});
    auto* prismatic = As<b2PrismaticJoint>(joint, {JOINT_PRISMATIC});
    auto* wheel = As<b2WheelJoint>(joint, {JOINT_WHEEL});
    auto* distance = As<b2DistanceJoint>(joint, {JOINT_DISTANCE, JOINT_ROPE});
    auto* pulley = As<b2PulleyJoint>(joint, {JOINT_PULLEY});
    auto* friction = As<b2FrictionJoint>(joint, {JOINT_FRICTION});
    auto* weld = As<b2WeldJoint>(joint, {JOINT_WELD});
    // Field numbers mean the same here as in SetValue. A field that does not fit the joint's kind
    // gives 0, which looks the same as a real 0.
    switch (field) {
    // Positions and lengths are divided by the scale to return room units: 32 metres at a scale of
    // 0.1 is 320.
    case 0: return j->GetAnchorA().x / s;
    case 1: return j->GetAnchorA().y / s;
    case 2: return j->GetAnchorB().x / s;
    case 3: return j->GetAnchorB().y / s;
    case 4: return j->GetReactionForce(step).x;
    case 5: return j->GetReactionForce(step).y;
    case 6: return j->GetReactionTorque(step);
    case 7:
        return k == JOINT_REVOLUTE ? revolute->GetMotorSpeed()
               : k == JOINT_PRISMATIC ? prismatic->GetMotorSpeed()
               : k == JOINT_WHEEL ? wheel->GetMotorSpeed() : 0.0;
    // In radians, as Box2D gives it, while the limits in fields 19 and 20 are returned in degrees.
    case 8:
        return k == JOINT_REVOLUTE ? revolute->GetJointAngle()
               : k == JOINT_WELD ? weld->GetReferenceAngle() : 0.0;
    case 9:
        return k == JOINT_REVOLUTE ? revolute->GetMotorTorque(step) : k == JOINT_WHEEL ? wheel->GetMotorTorque(step) : 0.0;
    case 10:
        return k == JOINT_REVOLUTE ? revolute->GetMaxMotorTorque() : k == JOINT_WHEEL ? wheel->GetMaxMotorTorque() : 0.0;
    case 11:
        return k == JOINT_PRISMATIC ? prismatic->GetJointTranslation() / s
               : k == JOINT_WHEEL ? wheel->GetJointTranslation() / s : 0.0;
    case 12:
        return k == JOINT_PRISMATIC ? prismatic->GetJointSpeed() : k == JOINT_WHEEL ? wheel->GetJointLinearSpeed() : 0.0;
    case 13: return k == JOINT_PRISMATIC ? prismatic->GetMotorForce(step) : 0.0;
    case 14: return k == JOINT_PRISMATIC ? prismatic->GetMaxMotorForce() : 0.0;
    case 15:
        return k == JOINT_DISTANCE ? distance->GetLength() / s : k == JOINT_PULLEY ? pulley->GetLengthA() / s : 0.0;
    case 16: return k == JOINT_PULLEY ? pulley->GetLengthB() / s : 0.0;
    // Read from the joint's record, because Box2D holds only the stiffness and damping derived
    // from these two.
    case 17: return Is(joint, {JOINT_DISTANCE, JOINT_WHEEL, JOINT_WELD}) ? joint.m_dampingRatio : 0.0;
    case 18: return Is(joint, {JOINT_DISTANCE, JOINT_WHEEL, JOINT_WELD}) ? joint.m_frequency : 0.0;
    case 19: return k == JOINT_REVOLUTE ? revolute->GetLowerLimit() * kDegrees : 0.0;
    case 20: return k == JOINT_REVOLUTE ? revolute->GetUpperLimit() * kDegrees : 0.0;
    case 21: return k == JOINT_REVOLUTE && revolute->IsLimitEnabled() ? 1.0 : 0.0;
    // Tests for the rope kind alone, although the pointer is also set for a distance joint.
    case 22: return k == JOINT_ROPE ? distance->GetMaxLength() / s : 0.0;
    case 23: return k == JOINT_FRICTION ? friction->GetMaxTorque() : 0.0;
    case 24: return k == JOINT_FRICTION ? friction->GetMaxForce() : 0.0;
    default: return 0.0;
    }
}

void SetValue(CPhysicsJoint& joint, int32_t field, float v)
{
    const int32_t k = joint.m_kind;
    auto* revolute = As<b2RevoluteJoint>(joint, {JOINT_REVOLUTE});
    auto* prismatic = As<b2PrismaticJoint>(joint, {JOINT_PRISMATIC});
    auto* wheel = As<b2WheelJoint>(joint, {JOINT_WHEEL});
    auto* distance = As<b2DistanceJoint>(joint, {JOINT_DISTANCE, JOINT_ROPE});
    auto* friction = As<b2FrictionJoint>(joint, {JOINT_FRICTION});
    // One test covers every field, so a NaN or infinity changes nothing whichever field is named.
    if (!Physics_CheckFinite(v))
        return;
    // Only the fields listed can be changed. The others, such as the anchors and reaction forces,
    // can be read but are silently ignored here.
    switch (field) {
    case 7:
        if (k == JOINT_REVOLUTE)
            revolute->SetMotorSpeed(v);
        else if (k == JOINT_PRISMATIC)
            prismatic->SetMotorSpeed(v);
        else if (k == JOINT_WHEEL)
            wheel->SetMotorSpeed(v);
        break;
    case 10:
        if (k == JOINT_REVOLUTE)
            revolute->SetMaxMotorTorque(v);
        else if (k == JOINT_WHEEL)
            wheel->SetMaxMotorTorque(v);
        break;
    case 14:
        if (k == JOINT_PRISMATIC)
            prismatic->SetMaxMotorForce(v);
        break;
    case 15:
        if (k != JOINT_DISTANCE)
            break;
        // A rigid joint holds its shortest and longest lengths: all three change together.
        if (distance->GetMinLength() >= distance->GetMaxLength()) {
            // Widens the longest length first, for the same clamping reason as in SetSpring.
            distance->SetMaxLength(FLT_MAX);
            distance->SetMinLength(v);
            distance->SetMaxLength(v);
        }
        // A springing joint skips the block above, so only its rest length changes and it may
        // still stretch freely.
        distance->SetLength(v);
        break;
    case 17:
    case 18:
        if (!Is(joint, {JOINT_DISTANCE, JOINT_WHEEL, JOINT_WELD}))
            break;
        (field == 17 ? joint.m_dampingRatio : joint.m_frequency) = v;
        // Stiffness and damping depend on both kept values, so changing either one means working
        // out the whole spring again.
        SetSpring(joint);
        break;
    case 19:
    case 20:
        if (k != JOINT_REVOLUTE)
            break;
        // Box2D takes both limits together, so the one not named is read back, already in radians.
        // A change that would cross them is refused: to move a range of 0 to 45 up to 60 to 90,
        // raise the upper limit first, since a lower limit of 60 would exceed 45.
        if (const float lower = field == 19 ? v * kRadians : revolute->GetLowerLimit(),
            upper = field == 20 ? v * kRadians : revolute->GetUpperLimit();
            Physics_Check(lower <= upper, L"lower <= upper"))
            revolute->SetLimits(lower, upper);
        break;
    case 21:
        if (k == JOINT_REVOLUTE)
            revolute->EnableLimit(v > 0.5f);
        break;
    case 22:
        if (k == JOINT_ROPE)
            distance->SetMaxLength(v);
        break;
    case 23:
        // Box2D asserts that this limit is not negative, so it is checked first, and the kind
        // before that, so other joints raise no error.
        if (k == JOINT_FRICTION && Physics_Check(v >= 0.0f, L"b2IsValid(torque) && torque >= 0.0f"))
            friction->SetMaxTorque(v);
        break;
    case 24:
        if (k == JOINT_FRICTION && Physics_Check(v >= 0.0f, L"b2IsValid(force) && force >= 0.0f"))
            friction->SetMaxForce(v);
        break;
    default:
        break;
    }
}

PHYSICS_ROUTINE(F_JointGetValue)
{
    // Remains the answer when the id is unknown.
    RValue_SetReal(&result, 0.0);
    if (const CPhysicsJoint* joint = Joint(args))
        RValue_SetReal(&result, GetValue(*joint, ZqGI32(args, 1)));
}

PHYSICS_ROUTINE(F_JointSetValue)
{
    if (CPhysicsJoint* joint = Joint(args))
        SetValue(*joint, ZqGI32(args, 1), ZqGF(args, 2));
}

PHYSICS_ROUTINE(F_JointEnableMotor)
{
    CPhysicsJoint* joint = Joint(args);
    if (!joint)
        return;
    const bool on = ZqGB(args, 1);
    // Only these three kinds have a motor in Box2D; for any other joint the call does nothing.
    if (joint->m_kind == JOINT_REVOLUTE)
        static_cast<b2RevoluteJoint*>(joint->m_pJoint)->EnableMotor(on);
    else if (joint->m_kind == JOINT_PRISMATIC)
        static_cast<b2PrismaticJoint*>(joint->m_pJoint)->EnableMotor(on);
    else if (joint->m_kind == JOINT_WHEEL)
        static_cast<b2WheelJoint*>(joint->m_pJoint)->EnableMotor(on);
}

PHYSICS_ROUTINE(F_JointDelete)
{
    // Without a world the id is not looked up at all.
    if (Physics_RequireWorld())
        PhysicsJoint_Delete(ZqGI32(args, 0));
}

// Connects script names to the routines above, which can't be seen outside this source. A joint
// built-in left out of this table can't be reached through PhysicsJointRoutines.
constexpr BuiltinRoutine kRoutines[] = {
    {"physics_joint_distance_create", F_JointDistanceCreate},
    {"physics_joint_rope_create", F_JointRopeCreate},
    {"physics_joint_revolute_create", F_JointRevoluteCreate},
    {"physics_joint_prismatic_create", F_JointPrismaticCreate},
    {"physics_joint_pulley_create", F_JointPulleyCreate},
    {"physics_joint_wheel_create", F_JointWheelCreate},
    {"physics_joint_gear_create", F_JointGearCreate},
    {"physics_joint_weld_create", F_JointWeldCreate},
    {"physics_joint_friction_create", F_JointFrictionCreate},
    {"physics_joint_enable_motor", F_JointEnableMotor},
    {"physics_joint_get_value", F_JointGetValue},
    {"physics_joint_set_value", F_JointSetValue},
    {"physics_joint_delete", F_JointDelete},
};

} // namespace

BuiltinRoutines PhysicsJointRoutines() { return kRoutines; }
