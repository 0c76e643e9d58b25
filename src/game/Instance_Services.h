#pragma once
// Services that instances call in subsystems built elsewhere: sprites, physics,
// skeletons and sequences. Until those are built they are least stand-ins
// (Instance_Standins.cpp).

#include "game/Path_Main.h"

#include <cstdint>

class CInstance;
class CRoom;

// Sprites.
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

// Paths: PathGet, PathGetLength, PathGetPosition, PathGetX and PathGetY (Path_Main.h).

// Physics and skeletons.
void Physics_DestroyInstanceBody(CInstance* inst);
void BuildPhysicsShape(CInstance* inst, CRoom* room);
void Skeleton_Free(void* skeleton);
// A new skeleton instance built as a copy of the given one.
void* Skeleton_Copy(void* skeleton);
