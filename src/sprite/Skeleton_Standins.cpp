#include "sprite/Skeleton_Sprite.h"

// STAND-IN: skeleton instances come with skeleton sprites; no instance has a skeleton yet.
void Skeleton_Free(void*) {}
// STAND-IN: the skeleton copy builds a new skeleton instance from the source's; none exist yet.
void* Skeleton_Copy(void*) { return nullptr; }

// STAND-IN: skeleton sprites report their atlas pages; no sprite has a skeleton yet.
int SkeletonSprite_AtlasPageCount(int) { return 0; }
// STAND-IN: see SkeletonSprite_AtlasPageCount.
int SkeletonSprite_GetAtlasTexture(int, int) { return -1; }
