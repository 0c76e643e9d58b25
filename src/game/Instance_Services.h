#pragma once
// Services that instances call in subsystems built elsewhere: sprites, physics,
// skeletons and sequences. Until those are built they are least stand-ins
// (Instance_Standins.cpp).

#include "game/Path_Main.h"

#include <cstdint>

class CInstance;
class CRoom;

// Sprites: the fields instances read.
struct CSprite
{
    int32_t kind = 0; // 2 skeleton
    int32_t frameCount = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    float bbox[4] = {0, 0, 0, 0}; // left, top, right, bottom in frame pixels
    bool precise = false;
    bool rotatedRect = false; // collision kind: a rotated rectangle
};
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
int32_t Sprite_AddEmpty();
void Sprite_FreeTable();

// Paths: PathGet, PathGetLength, PathGetPosition, PathGetX and PathGetY (Path_Main.h).

// Physics and skeletons.
void Physics_DestroyInstanceBody(CInstance* inst);
void BuildPhysicsShape(CInstance* inst, CRoom* room);
void Skeleton_Free(void* skeleton);
// A new skeleton instance built as a copy of the given one.
void* Skeleton_Copy(void* skeleton);
