// STAND-IN: skeleton and vector sprites, until their readers and drawers are built. Their SPRT
// payloads are left unread: a skeleton sprite holds no skeleton data and a vector sprite no frames,
// and both draw nothing.
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"

CInstance* g_pSkeletonDrawInstance = nullptr;

// STAND-IN: skeleton drawing poses the skeleton; nothing is drawn yet.
void CSkeletonSprite::DrawInstance(float, float, float, float, float, float, uint32_t, float) {}
// STAND-IN: the skeleton's slot search; no slot is found.
bool CSkeletonSprite::FindSlotsAtPoint(CInstance*, float, float, int) { return false; }

// STAND-IN: a skeleton's atlas pages come with its reader; until then it has none.
int CSkeletonSprite::GetAtlasPageCount() const { return 0; }
int CSkeletonSprite::GetAtlasTexture(int) const { return -1; }
// STAND-IN: the skeleton runtime's allocator hook; there is no runtime yet.
void Skeleton_UseMemoryManager() {}

// STAND-IN: vector sprites draw their shapes; nothing is drawn yet.
void CSprite::DrawVector(int, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawVectorTiled(int, float, float, float, float, bool, bool, float, float, float, float, uint32_t, float) {}
// STAND-IN: the bounds of a vector frame's shapes; vector sprites hold no shapes yet.
void CSprite::GetVectorFrameBoundingBox(int, float box[4]) const
{
    box[0] = box[1] = box[2] = box[3] = 0;
}
// STAND-IN: skeleton files are not read yet; no path makes a skeleton.
bool CSkeletonSprite::LoadFromFiles(const char*) { return false; }
// STAND-IN: vector payloads are not read yet; none loads.
bool CSprite::LoadVectorData(const uint8_t*, size_t, int, int) { return false; }
