#pragma once
// What the physics built-ins share: their routine tables, the checks they make in their fixed
// order and the messages those raise, and the instance resolver of the joint creators.

#include "vm/Function_Table.h"

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

#define PHYSICS_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

constexpr const char kPhysicsNoWorld[] = "The current room does not have a physics world representation";
constexpr const char kPhysicsNoBody[] = "The instance does not have an associated physics representation";

// The current room's world; raises the text (kPhysicsNoWorld when null) and gives null without.
CPhysicsWorld* Physics_RequireWorld(const char* text = nullptr);
// The instance's body object; raises kPhysicsNoBody and gives null without.
CPhysicsObject* Physics_RequireBody(CInstance* inst);
// -1 self, -2 other, 100000 and up an instance id, else the first instance of an object index
// (itself or a descendant); null when none.
CInstance* Physics_FindInstance(double value, CInstance* self, CInstance* other);

BuiltinRoutines PhysicsWorldRoutines();
BuiltinRoutines PhysicsBodyRoutines();
BuiltinRoutines PhysicsJointRoutines();
BuiltinRoutines PhysicsParticleRoutines();
