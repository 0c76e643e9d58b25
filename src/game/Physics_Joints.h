#pragma once
// The joint table: every joint scripts made, by id. A joint leaves the table whichever way it
// goes (deleted, with one of its bodies, or with its world), so no id outlives its kit joint.

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The joint kinds as scripts number them; a rope is a distance joint in the kit, told apart here.
enum PhysicsJointKind : int32_t {
    JOINT_REVOLUTE = 1,
    JOINT_PRISMATIC = 2,
    JOINT_DISTANCE = 3,
    JOINT_PULLEY = 4,
    JOINT_GEAR = 6,
    JOINT_WHEEL = 7,
    JOINT_WELD = 8,
    JOINT_FRICTION = 9,
    JOINT_ROPE = 10,
};

struct CPhysicsJoint
{
    CPhysicsWorld* m_pWorld = nullptr;
    b2Joint* m_pJoint = nullptr;
    int32_t m_id = 0;
    int32_t m_kind = 0;
    // Kept for the joints whose spring the kit describes by stiffness and damping.
    float m_frequency = 0.0f;
    float m_dampingRatio = 0.0f;
};

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByKit(const b2Joint* joint);
// Deletes the joint and, first, the gear joints built on it; false when the id is unknown.
bool PhysicsJoint_Delete(int32_t id);
// Every joint on the body, through the table.
void PhysicsJoint_DeleteOnBody(b2Body* body);
// A world that goes: every record of its joints leaves the table (the kit frees the joints).
void PhysicsJoint_DropWorld(CPhysicsWorld* world);
