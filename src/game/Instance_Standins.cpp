// STAND-IN: physics bodies and skeleton instances that instances call. Each answers as an empty
// subsystem would; the owners replace them.
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Instance_Services.h"

// STAND-IN: the physics world makes bodies; until then no instance has one.
void Physics_DestroyInstanceBody(CInstance* inst) { inst->m_pPhysicsObject = nullptr; }
void BuildPhysicsShape(CInstance*, CRoom*) {}
// STAND-IN: skeleton sprites come with the sprite subsystem; no instance has a skeleton yet.
void Skeleton_Free(void*) {}
// STAND-IN: the skeleton copy builds a new skeleton instance from the source's; none exist yet.
void* Skeleton_Copy(void*) { return nullptr; }

// STAND-IN: timelines read TMLN and keep their moments; until then no timeline exists.
bool TimeLine_GetMoment(int32_t, int32_t, float*, uintptr_t*)
{
    return false;
}
