#pragma once
// Skeleton sprites: the skeleton data a sprite of kind 2 holds, and its drawing.
#include <cstdint>

class CInstance;

class CSkeletonSprite
{
public:
    void DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha);
    bool FindSlotsAtPoint(CInstance* inst, float x, float y, int list);
    // The atlas pages the skeleton draws from, and the texture of each (-1 none).
    int GetAtlasPageCount() const;
    int GetAtlasTexture(int page) const;
    // The skeleton files beside a ".json" path; false when they do not make a skeleton.
    bool LoadFromFiles(const char* path);
};

// Hands the skeleton runtime the memory manager as its allocator.
void Skeleton_UseMemoryManager();
// The instance whose skeleton is being drawn or measured, or null.
extern CInstance* g_pSkeletonDrawInstance;
// Skeleton slots draw with their own blend modes (draw_enable_skeleton_blendmodes).
extern bool g_SkeletonBlendModesEnabled;

// The skeleton instance an instance of a skeleton sprite carries: freed with the instance, and
// copied into a new one when the instance is copied.
void Skeleton_Free(void* skeleton);
void* Skeleton_Copy(void* skeleton);

// The atlas pages of a sprite's skeleton (0 for a sprite without one) and the texture index of
// one page.
int SkeletonSprite_AtlasPageCount(int sprite);
int SkeletonSprite_GetAtlasTexture(int sprite, int page);
