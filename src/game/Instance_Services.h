#pragma once
// Services that instances call in subsystems built elsewhere: sprites, paths, physics,
// skeletons and sequences. Until those are built they are least stand-ins
// (Instance_Standins.cpp).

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

// Paths.
struct CPath;
CPath* PathGet(int32_t index);
float PathGetLength(CPath* path);
void PathGetPosition(CPath* path, float fraction, float* x, float* y, float* speed);
float PathGetX(CPath* path, float fraction);
float PathGetY(CPath* path, float fraction);

// Physics and skeletons.
void Physics_DestroyInstanceBody(CInstance* inst);
void BuildPhysicsShape(CInstance* inst, CRoom* room);
void Skeleton_Free(void* skeleton);
// A new skeleton instance built as a copy of the given one.
void* Skeleton_Copy(void* skeleton);
