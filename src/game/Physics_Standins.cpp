#include "game/Physics_World.h"

#include "game/Instance.h"

// STAND-IN: the physics world makes bodies; until then no instance has one.
void Physics_DestroyInstanceBody(CInstance* inst) { inst->m_pPhysicsObject = nullptr; }
void BuildPhysicsShape(CInstance*, CRoom*) {}
