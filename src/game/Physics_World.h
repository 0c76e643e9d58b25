#pragma once
// The physics world as instances see it: the body an instance of a physics object gets in a
// room, and its release.

class CInstance;
class CRoom;

void Physics_DestroyInstanceBody(CInstance* inst);
void BuildPhysicsShape(CInstance* inst, CRoom* room);
